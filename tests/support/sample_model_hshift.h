// The sample model's horizontal-shift mode: the horizontal-pass mode (sample_model_hpass.h) with
// the horizontal-position switch on. Its horizontal positions are stated in units of
// kUnitsPerInch (twice the page's dots per inch): the left offset is scaled to that unit and
// the pass's position is taken from the horizontal-shift pass table, whose index moves on
// after a given number of passes. Table index 0 places the two sub-rasters at their page
// columns (units 0 and 2); index 1 places both half a page dot (one unit) further right, so a
// decoder sees which passes the table shifted. No host request reaches it; the engine's tests
// print it through the raster engine's entry points.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_HSHIFT_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_HSHIFT_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_hpass.h"

namespace qrtest {

struct SampleHorizontalShift {
    static constexpr int kEngineKey = 0xD3; // engine key byte 0
    static constexpr int16_t kUnitsPerInch = 2 * SampleResource::kResolutions[SampleHorizontalPasses::kResolution].x;
    static constexpr int16_t kUnitsPerDot = 2;
    // Passes per table index, and per index the position of sub-raster 0 and of sub-raster 1.
    static constexpr int16_t kPassCounts[] = {3, 2};
    static constexpr int16_t kPositions[][2] = {{0, 2}, {1, 3}};
    static constexpr uint32_t key()
    {
        return SampleResource::engine_key(
            kEngineKey, SampleResource::kResolutions[SampleHorizontalPasses::kResolution].engine_key_1, 1);
    }
};

// Adds the mode and its command block to the sample engine model (after the horizontal-pass mode,
// whose MW unit it shares).
void add_horizontal_shift_mode(ModelDesc &m);

} // namespace qrtest

#endif
