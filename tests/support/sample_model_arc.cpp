/*
 * Derives one further mode from the model's high-speed colour mode, leaving the model untouched
 * when that source is absent.
 */
#include "support/sample_model_arc.h"

#include "support/sample_model_copy.h"

namespace qrtest {

void add_arc_mode(ModelDesc &m)
{
    using R = SampleResource;
    using A = SampleArc;
    ModeDesc d;
    CommandDesc c;
    if (!copy_sample_mode(m, R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[A::kResolution].engine_key_1, 1),
                          A::key(), d, c))
        return;
    // OR-ing keeps the flag bits each paper source brought from the copy.
    for (PerSourceDesc &source : d.sources) source.mode_flags |= A::kFeatureBit;
    d.arc_denominator = A::kDenominator;
    d.arc_corrections = {0};
    m.modes.push_back(d);
    m.commands.push_back(c);
}

} // namespace qrtest
