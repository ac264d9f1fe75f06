// The sample model's MW/SW modes: the horizontal-pass mode (sample_model_hpass.h: two sub-rasters,
// the head advanced by half its nozzles, the passes taking the sub-rasters in turn) ending its page
// with an MW/SW section. The MW/SW passes go on with the sub-raster cycle but stand half a feed off
// the normal passes' grid; a normal pass carries the second horizontal offset 1. With G the largest
// multiple of kFeed not above the page length:
//   - normal passes have the head tops -kFeed, 0, ..., G - kFeed;
//   - MW/SW passes have the head tops G - kHalfFeed and on, fed kFeed (second offset 2) or, in the
//     doubled modes, kHalfFeed (second offsets 2, 2, 1, 1 in turn), as long as they lie on the page;
//   - a raster that two passes print on one sub-raster with different second offsets is shared:
//     a normal pass shares its last kHalfFeed nozzles with the first of the MW/SW pass
//     kFeed + kHalfFeed below it (in the doubled modes the last normal pass its last kFeed
//     nozzles with the MW/SW pass at G), and in the doubled modes two MW/SW passes a feed apart
//     share the upper one's last and the lower one's first kFeed nozzles. Where a shared raster lies
//     in the MW/SW overlap layer's range (the first kOverlapNozzles) of the lower pass of the two,
//     it goes through the overlap layer's masks (with a layer of kind 7 the first mask on the lower
//     pass and the second on the upper one, with kind 8 the other way round); the other shared
//     rasters go through the word pattern that each pass's two horizontal offsets choose (the word
//     where they are equal, its complement where not).
// The masks are word patterns: kWordPattern for the first mask and its complement for the second.
// In the modes without footer passes the footer layer that the page-end anchoring needs prints
// nothing (an empty range), and the dummy-head layer it reads starts a feed above the MW/SW layer.
// The footer modes are doubled modes whose last pass on the page is a footer pass: the MW/SW
// passes stop above F, the last multiple of kHalfFeed below the page length, where the doubled
// weave's next pass would stand (the dummy-head layer goes on from the MW/SW layer's first pass).
// The footer pass stands kFooterRaise rasters above F and takes over that pass's rasters with its
// offsets, so it prints from its nozzle kFooterRaise on. It shares the rasters of its sub-raster
// with the MW/SW or normal pass a feed above F like any doubled pass, but has no overlap-layer
// range of its own, so its shared rasters and those of its partner are pending. Where a normal
// pass that ends below the footer pass's head top has no MW/SW pass of its offset and another
// second offset (a page whose MW/SW section is one pass), the footer pass starts at its head top
// (nozzle 0) and shares that normal pass's rasters above F too.
// The footer anchor needs an MW/SW pass above F: a footer mode refuses a page whose length is a
// multiple of kFeed (the MW/SW layer would end above its first pass).
// No host request reaches the modes; the engine's tests print them through the raster engine's
// entry points.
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
        int engine_key_0;     // also the key of its MW unit
        int16_t overlap_kind; // of the MW/SW overlap layer: 7 or 8
        bool doubled;         // MW/SW passes fed half a feed
        bool footer;          // the last pass on the page a footer pass (doubled modes only)
    };
    static constexpr Mode kModes[] = {
        {"MW/SW overlap layer of kind 7", 0x6A, 7, false, false},
        {"MW/SW overlap layer of kind 8", 0x6B, 8, false, false},
        {"doubled MW/SW passes, overlap layer of kind 7", 0x6C, 7, true, false},
        {"doubled MW/SW passes, overlap layer of kind 8", 0x6D, 8, true, false},
        {"doubled MW/SW passes and a footer pass, overlap layer of kind 7", 0x6E, 7, true, true},
        {"doubled MW/SW passes and a footer pass, overlap layer of kind 8", 0x6F, 8, true, true},
    };
    static constexpr int16_t kFeed = SampleHorizontalPasses::kFeed;
    static constexpr int16_t kHalfFeed = kFeed / 2;
    static constexpr int16_t kOverlapNozzles = 20;
    static constexpr int16_t kFooterRaise = 20;
    static constexpr uint8_t kWordPattern = 0xC0; // the first of every four dot places
    static constexpr int16_t kNormalHpos2 = 1;
    static constexpr int16_t kMwSwHpos2[] = {2};                 // fed kFeed
    static constexpr int16_t kDoubledMwSwHpos2[] = {2, 2, 1, 1}; // fed kHalfFeed
    static constexpr uint32_t key(const Mode &m)
    {
        return SampleResource::engine_key(
            m.engine_key_0, SampleResource::kResolutions[SampleHorizontalPasses::kResolution].engine_key_1, 1);
    }
};

// Adds the modes, their command blocks and their MW units to the sample engine model (after the
// horizontal-pass mode, which they copy).
void add_mwsw_modes(ModelDesc &m);

} // namespace qrtest

#endif
