/*
 * Adds a copy of the colour mode whose overlap rows go through a shifted rotation mask, or nothing
 * if the copy fails.
 */
#include "support/sample_model_mask_shift.h"

#include "support/sample_model_copy.h"

namespace qrtest {

void add_mask_shift_mode(ModelDesc &m)
{
    using R = SampleResource;
    using M = SampleMaskShift;
    ModeDesc d;
    CommandDesc c;
    if (!copy_sample_mode(
            m, R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[M::kResolution].engine_key_1, M::kSpeed),
            M::key(), d, c))
        return;
    const int16_t overlap = static_cast<int16_t>(R::kWeaves[R::weave_of(M::kResolution, M::kSpeed)].overlap);
    MaskDefDesc def;
    // 0x8008 exceeds int16_t's positive range; the cast keeps the bits, sign flag included.
    def.kind = static_cast<int16_t>(M::kRotationKind | M::kSignShift);
    def.value_count = overlap;
    d.mask_defs = {def};
    d.pol_index_table = {0};
    d.colour_values.clear();
    // Stored as raw bytes, so -3 becomes 0xFD.
    for (int8_t v : M::kColourValues) d.colour_values.push_back(static_cast<uint8_t>(v));
    m.modes.push_back(d);
    m.commands.push_back(c);
}

} // namespace qrtest
