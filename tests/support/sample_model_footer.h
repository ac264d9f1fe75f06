// The sample model's footer mode: the four-ink colour mode at 600 x 600 (high speed, one pass a
// raster, 180 nozzles fed 180 rasters) ending its page with a footer section. The footer phase
// table (one row spanning the normal feed) puts the first footer pass on the weave's grid, on the
// normal pass that would follow the last one whose head top lies 315 rasters or more above the
// page end; a dummy-head layer continues the weave to the page end, and footer passes fed
// kFooterFeed rasters printing the nozzles [0, 90) take the rest of the page from its rows: the
// first prints its nozzles [0, 90), every later one its nozzles [45, 90), 45 new rasters a pass.
// Pages must be at least 315 rasters long.
// The F-trans mode: the same weave ending with an F-trans section before the footer. The F-trans
// phase table (one row spanning the normal feed) puts the first F-trans pass on the grid, a whole
// feed above the last multiple of 180 not above the page end; the normal passes end one pass
// above it. Three F-trans passes fed kTransFeed rasters printing the nozzles [0, 120) take the
// dummy-head rows from there (the first its nozzles [0, 120), the later ones [60, 120)), and
// footer passes fed kTransFeed from the grid point after them (the footer phase table's offset)
// take what is left, nozzles [60, 120). Pages must be at least 360 rasters long.
// No host request reaches either mode.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_FOOTER_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_FOOTER_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"

namespace qrtest {

struct SampleFooter {
    static constexpr int kEngineKey = 0x68; // engine key byte 0
    static constexpr int kResolution = 0;   // SampleResource::kResolutions index
    static constexpr uint32_t kUnitKey = 0x68;
    static constexpr int16_t kFeed = SampleResource::kHeadNozzles;
    static constexpr int16_t kFooterFeed = 45;
    static constexpr int16_t kFooterNozzles = 90;
    static constexpr int32_t kFooterTop = -135; // from the page-end anchor
    static constexpr int kTransEngineKey = 0x69;
    static constexpr uint32_t kTransUnitKey = 0x69;
    static constexpr int16_t kTransFeed = 60;
    static constexpr int16_t kTransNozzles = 120;
    static constexpr uint32_t key(int key0 = kEngineKey)
    {
        return SampleResource::engine_key(key0, SampleResource::kResolutions[kResolution].engine_key_1, 1);
    }
};

// Adds the two modes, their command blocks and their MW units to the sample engine model (after
// its colour modes are in place, which they copy).
void add_footer_mode(ModelDesc &m);

} // namespace qrtest

#endif
