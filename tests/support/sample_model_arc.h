// The sample model's ARC mode: the four-ink colour mode at 600 x 600 (high speed, one pass a
// raster) with its feeds converted through an ARC table. The table's denominator is twice the
// vertical resolution, so every feed goes out in units of 1/1200 inch, and its one correction is
// 0: the commanded positions stay those of the plain mode, at twice the count. No host request
// reaches it (the linked tables name none of its keys); tests print it through the raster engine's
// entry points and vary the table.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_ARC_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_ARC_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"

namespace qrtest {

struct SampleArc {
    static constexpr int kEngineKey = 0x61; // engine key byte 0
    static constexpr int kResolution = 0;   // SampleResource::kResolutions index
    static constexpr int16_t kDenominator = 2 * 600;
    static constexpr uint32_t kFeatureBit = 1u << 8;
    static constexpr uint32_t key()
    {
        return SampleResource::engine_key(kEngineKey, SampleResource::kResolutions[kResolution].engine_key_1, 1);
    }
};

// Adds the mode and its command block (copies of the colour mode's) to the sample engine model.
void add_arc_mode(ModelDesc &m);

} // namespace qrtest

#endif
