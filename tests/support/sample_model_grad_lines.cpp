/*
 * Derives a staggered-line variant of the gradation pass-mask mode, and adds nothing when the copy
 * fails.
 */
#include "support/sample_model_grad_lines.h"

#include <iterator>

#include "support/sample_model_copy.h"

namespace qrtest {

void add_gradation_lines_mode(ModelDesc &m)
{
    using G = SampleGradationLines;
    ModeDesc d;
    CommandDesc c;
    if (!copy_sample_mode(m, SamplePassMasks::key(G::kFrom), G::key(), d, c)) return;
    d.nozzle_offset.assign(std::begin(G::kNozzleOffsets), std::end(G::kNozzleOffsets));
    // The largest line offset, 6, lengthens the pass by six rasters.
    for (uint32_t &height : c.head_height) height = G::kSpan;
    m.modes.push_back(d);
    m.commands.push_back(c);
}

} // namespace qrtest
