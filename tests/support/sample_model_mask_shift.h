// The sample model's mask-shift mode: the four-ink colour mode at 600 x 600 without high speed
// (one pass a raster, the last 4 nozzles of a pass sharing their rasters with the first 4 of the
// next) whose overlap mask is a rotation pattern (64-byte rows, sample_model.cpp's rotated bytes)
// read from a horizontal start that the mask's flag takes from the horizontal shift table (none in
// the model: the engine makes its 32-entry table) at the index the colour table gives each plane's
// colour: the sign bit shifts the first and the second mask by the entries of their own overlap
// passes, 0x2000 both by the colour's entry. No host request reaches it (the linked tables name
// none of its keys); tests print it through the raster engine's entry points.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_MASK_SHIFT_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_MASK_SHIFT_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"

namespace qrtest {

struct SampleMaskShift {
    static constexpr int kEngineKey = 0x65; // engine key byte 0
    static constexpr int kResolution = 0;   // SampleResource::kResolutions index
    static constexpr int kSpeed = 0;        // the overlapping one-pass weave
    static constexpr uint16_t kSignShift = 0x8000;
    static constexpr uint16_t kColourShift = 0x2000;
    static constexpr int16_t kRotationKind = 0x8; // the 31-value rotation table
    // The colour table: one row, a signed index offset per nozzle line (printer codes 1, 2, 3, 0).
    static constexpr int8_t kColourValues[SampleResource::kNozzleLines] = {0, -3, 7, 12};
    static constexpr uint32_t key()
    {
        return SampleResource::engine_key(kEngineKey, SampleResource::kResolutions[kResolution].engine_key_1, kSpeed);
    }
};

// Adds the mode and its command block (copies of the colour mode's) to the sample engine model.
void add_mask_shift_mode(ModelDesc &m);

} // namespace qrtest

#endif
