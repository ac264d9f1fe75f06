#include "support/sample_model_masks.h"

#include <algorithm>
#include <iterator>

namespace qrtest {

namespace {

MaskDefDesc mask_def(SamplePassMasks::Kind kind, int rows)
{
    using M = SamplePassMasks;
    MaskDefDesc d;
    switch (kind) {
    case M::Kind::word_first_second:
    case M::Kind::word_parity:
        d.kind = kind == M::Kind::word_parity ? 0x10 : 0x20;
        d.values = {M::kWordPattern};
        break;
    default:
        d.kind = 0x2; // gradation dispersion, doubled rotation amounts
        if (kind == M::Kind::gradation_shift) d.kind |= 0x2000;
        if (kind == M::Kind::gradation_pass_shift) d.kind = static_cast<int16_t>(d.kind | 0x8000);
        d.values.assign(std::begin(M::kGradRowLevels), std::end(M::kGradRowLevels));
        d.values.resize(static_cast<size_t>(rows), M::kGradRowLevels[0]);
        break;
    }
    return d;
}

} // namespace

void add_pass_mask_modes(ModelDesc &m)
{
    using R = SampleResource;
    using M = SamplePassMasks;
    for (const M::Mode &mm : M::kModes) {
        const R::Weave &w = R::kWeaves[mm.weave];
        const uint32_t colour =
            R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[mm.weave / 2].engine_key_1, mm.weave % 2 ? 0 : 1);
        const auto mode =
            std::find_if(m.modes.begin(), m.modes.end(), [&](const ModeDesc &d) { return d.key == colour; });
        const auto command =
            std::find_if(m.commands.begin(), m.commands.end(), [&](const CommandDesc &c) { return c.key == colour; });
        if (mode == m.modes.end() || command == m.commands.end()) return;
        ModeDesc d = *mode;
        d.key = M::key(mm);
        d.mask_defs = {mask_def(mm.kind, w.overlap)};
        d.pol_index_table = {0};
        if (mm.kind == M::Kind::gradation_shift || mm.kind == M::Kind::gradation_pass_shift)
            d.colour_values.assign(std::begin(M::kColourShifts), std::end(M::kColourShifts));
        CommandDesc c = *command;
        c.key = d.key;
        m.modes.push_back(d);
        m.commands.push_back(c);
    }
    m.presence = static_cast<uint16_t>(m.presence | 0x0001 | 0x0020);
    m.grad_level_patterns.assign(std::begin(M::kGradLevels), std::end(M::kGradLevels));
    m.grad_variant_offsets.assign(std::begin(M::kGradVariants), std::end(M::kGradVariants));
}

} // namespace qrtest
