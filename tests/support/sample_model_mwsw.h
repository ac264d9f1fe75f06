// The sample model's MW/SW mode: the horizontal-pass mode (sample_model_hpass.h: two sub-rasters,
// the head advanced by half its nozzles, the passes taking the sub-rasters in turn) ending its page
// with an MW/SW section. The MW/SW passes keep the feed and the sub-raster cycle but stand half a
// feed off the normal passes' grid and carry the second horizontal offset 2 where the normal passes
// carry 1. With G the largest multiple of kFeed not above the page length:
//   - normal passes have the head tops -kFeed, 0, ..., G - kFeed;
//   - MW/SW passes have the head tops G - kHalfFeed, G + kHalfFeed, ... as long as they lie on the
//     page;
//   - the rasters [G - kHalfFeed, G) and [G + kHalfFeed, G + kFeed) are printed on one sub-raster
//     by a normal pass and an MW/SW pass both: the MW/SW pass's first kHalfFeed nozzles share them
//     with the last kHalfFeed nozzles of the normal pass two (or one) passes above it. Of those,
//     the MW/SW overlap layer's range (the MW/SW pass's first kOverlapNozzles) goes through its
//     masks, the first on the MW/SW pass and the second on the normal pass; the rest through the
//     word pattern that each pass's two horizontal offsets choose (the word where they are equal,
//     its complement where not).
// A second mode has the other MW/SW overlap layer (kind 8), which gives the first mask to the
// normal pass and the second to the MW/SW pass.
// The masks are word patterns: kWordPattern for the first mask and its complement for the second.
// The footer layer that the page-end anchoring needs prints nothing (an empty range), and the
// dummy-head layer it reads starts a feed above the MW/SW layer. No host request reaches the mode;
// the engine's tests print it through the raster engine's entry points.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_MWSW_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_MWSW_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_hpass.h"

namespace qrtest {

struct SampleMwSw {
    struct Mode {
        const char *name;
        int engine_key_0;
        int16_t overlap_kind; // of the MW/SW overlap layer: 7 or 8
        uint32_t unit_key;
    };
    static constexpr Mode kModes[] = {
        {"MW/SW overlap layer of kind 7", 0x6A, 7, 0x6A},
        {"MW/SW overlap layer of kind 8", 0x6B, 8, 0x6B},
    };
    static constexpr int16_t kFeed = SampleHorizontalPasses::kFeed;
    static constexpr int16_t kHalfFeed = kFeed / 2;
    static constexpr int16_t kOverlapNozzles = 20; // the MW/SW overlap layer's range [0, 20)
    static constexpr uint8_t kWordPattern = 0xC0;  // the first of every four dot places
    static constexpr int16_t kNormalHpos2 = 1, kMwSwHpos2 = 2;
    static constexpr uint32_t key(const Mode &m)
    {
        return SampleResource::engine_key(
            m.engine_key_0, SampleResource::kResolutions[SampleHorizontalPasses::kResolution].engine_key_1, 1);
    }
};

// Adds the modes, their command blocks and their MW units to the sample engine model (after the
// horizontal-pass mode, which it copies).
void add_mwsw_modes(ModelDesc &m);

} // namespace qrtest

#endif
