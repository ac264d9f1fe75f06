/*
 * Derives the horizontal-shift mode by copying the horizontal-pass mode and command block already
 * in the model, rekeying both and adding the shift table; if either source is absent, the model
 * stays unchanged.
 */
#include "support/sample_model_hshift.h"

#include <algorithm>

namespace qrtest {

void add_horizontal_shift_mode(ModelDesc &m)
{
    using H = SampleHorizontalShift;
    const uint32_t from = SampleHorizontalPasses::key();
    const auto mode = std::find_if(m.modes.begin(), m.modes.end(), [&](const ModeDesc &d) { return d.key == from; });
    const auto command =
        std::find_if(m.commands.begin(), m.commands.end(), [&](const CommandDesc &c) { return c.key == from; });
    if (mode == m.modes.end() || command == m.commands.end()) return;

    ModeDesc d = *mode;
    d.key = H::key();
    for (PerSourceDesc &source : d.sources) source.mode_flags |= 1u << 13;
    d.hshift_number = H::kUnitsPerInch;
    d.hshift_counts.assign(std::begin(H::kPassCounts), std::end(H::kPassCounts));
    d.hshift_positions.clear();
    // Flattens the pairs in index order: {{0, 2}, {1, 3}} is stored as 0, 2, 1, 3.
    for (const auto &index : H::kPositions) d.hshift_positions.insert(d.hshift_positions.end(), index, index + 2);
    CommandDesc c = *command;
    c.key = H::key();
    m.modes.push_back(d);
    m.commands.push_back(c);
}

} // namespace qrtest
