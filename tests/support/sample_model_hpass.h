// The sample model's horizontal-pass mode: the four-ink colour mode at 600 x 600 (high speed) with
// every raster printed in two horizontal halves by two passes. The raster buffer splits each line
// into two sub-rasters (overlap count 2) at the full pass resolution: sub-raster 0 holds the even
// page columns counted from the left offset, sub-raster 1 the odd ones, printed one column further
// right. The weave advances the head by half its nozzles and takes the sub-rasters in turn, so the
// two passes over a raster print one sub-raster each. No host request reaches it (the linked tables
// name none of its keys); the engine's tests print it through the raster engine's entry points.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_HPASS_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_HPASS_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"

namespace qrtest {

struct SampleHorizontalPasses {
    static constexpr int kEngineKey = 0x48; // engine key byte 0
    static constexpr uint32_t kUnitKey = 0x48;
    static constexpr int kResolution = 0; // SampleResource::kResolutions index
    static constexpr int16_t kOverlapCount = 2;
    static constexpr int16_t kFeed = SampleResource::kHeadNozzles / 2;
    static constexpr int kPitch = 1;
    static constexpr uint32_t key()
    {
        return SampleResource::engine_key(kEngineKey, SampleResource::kResolutions[kResolution].engine_key_1, 1);
    }
};

// Adds the mode, its command block and its MW unit to the sample engine model (after its colour
// modes are in place, which it copies).
void add_horizontal_pass_mode(ModelDesc &m);

} // namespace qrtest

#endif
