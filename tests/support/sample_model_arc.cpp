#include "support/sample_model_arc.h"

#include <algorithm>

namespace qrtest {

void add_arc_mode(ModelDesc &m)
{
    using R = SampleResource;
    using A = SampleArc;
    const uint32_t colour = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[A::kResolution].engine_key_1, 1);
    const auto mode = std::find_if(m.modes.begin(), m.modes.end(), [&](const ModeDesc &d) { return d.key == colour; });
    const auto command =
        std::find_if(m.commands.begin(), m.commands.end(), [&](const CommandDesc &c) { return c.key == colour; });
    if (mode == m.modes.end() || command == m.commands.end()) return;
    ModeDesc d = *mode;
    d.key = A::key();
    for (PerSourceDesc &source : d.sources) source.mode_flags |= A::kFeatureBit;
    d.arc_denominator = A::kDenominator;
    d.arc_corrections = {0};
    CommandDesc c = *command;
    c.key = A::key();
    m.modes.push_back(d);
    m.commands.push_back(c);
}

} // namespace qrtest
