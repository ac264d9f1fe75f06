// Stream mode with the model loaded: the unit raster and the page length a host sets reach the
// scheduler that answers the band-correction and mask-switching queries, though the stream
// itself does not depend on them.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine_job.h"
#include "passengine/icm_engine.h"
#include "passengine/mle_scheduler.h"
#include "passengine/stm_stream.h"
#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_footer.h"

namespace {

using icmtest::EngineJob;
using R = qrtest::SampleResource;
using F = qrtest::SampleFooter;

// The sample model with the footer mode's second mask-switching position at its first footer
// pass plus 5.
qrtest::ModelDesc switching_model()
{
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    for (qrtest::ModeDesc &mode : m.modes)
        for (qrtest::PerSourceDesc &source : mode.sources) {
            source.mask_switch_mode = 0;
            source.mask_switch_position = 7;
            source.mask_switch_offset = 5;
        }
    return m;
}

// A stream-mode job of the footer mode, loading the model, on a page of `rasters`.
void start_stream_job(EngineJob &job, int32_t rasters)
{
    job.stub.set_resource(IRAC_RESOURCE_STREAM, qrtest::sample_stream_resource());
    job.opt.flags = IRAC_OPT_STREAM_MODE | IRAC_OPT_STREAM_LOAD_MODEL;
    job.id.mode_key = F::key();
    job.pd.page_length = rasters;
    ASSERT_EQ(job.start(), 0);
    int32_t bits = 2;
    ASSERT_EQ(IRAC_SetValue(job.handle, IRAC_SET_BITLEN, &bits), 0);
}

struct Positions {
    int32_t status, first, second;
};

Positions switching(EngineJob &job)
{
    IRACS_SWITCHING_POSITION rec{};
    const int32_t st = IRAC_GetValue(job.handle, IRAC_VALUE_SWITCHING_POSITION, &rec);
    if (st != 0 || rec.count != 2 || !rec.positions) return {st, -1, -1};
    return {st, rec.positions[0], rec.positions[1]};
}

} // namespace

// The switching positions are the mode's first position (7) and the first raster under the
// page's first footer pass plus 5: the footer mode's first footer pass stands at 360 on a page of
// 500 rasters and at 540 on one of 700 (nozzle 0 printing). A unit raster u brings both to
// u x ((p + u / 2) / u): with 4, 7 becomes 8, 365 becomes 364 and 545 becomes 544; without one
// they stay (the mode has no band correction, so the second is not raised to an even value).
// LENGTH rebuilds the scheduler's table for the new page length before the first unit: from 500
// to 700 the second position follows the footer down; a length below the mode's minimum (1) is
// refused with 82; one whose footer cannot be placed (10 rasters) fails the rebuild with the
// scheduler's code and leaves the page failed (bands refused with 618); after a unit has been sent
// LENGTH is refused with 59.
TEST(StmSettings, UnitRasterAndLengthReachTheScheduler)
{
    {
        EngineJob job(switching_model());
        start_stream_job(job, 500);
        ASSERT_EQ(job.page(), 0);
        Positions p = switching(job);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.first, 7);
        EXPECT_EQ(p.second, 365);
        int32_t length = 700;
        ASSERT_EQ(IRAC_SetValue(job.handle, IRAC_SET_LENGTH, &length), 0);
        p = switching(job);
        EXPECT_EQ(p.first, 7);
        EXPECT_EQ(p.second, 545);
        const int32_t unit = 4;
        ASSERT_EQ(IRAC_SetValue(job.handle, IRAC_SET_UNITRASTER, &unit), 0);
        p = switching(job);
        EXPECT_EQ(p.first, 8);
        EXPECT_EQ(p.second, 544);
        length = 0;
        EXPECT_EQ(IRAC_SetValue(job.handle, IRAC_SET_LENGTH, &length), irac::ICM_ERR_MIN_LENGTH);
        EXPECT_EQ(switching(job).second, 544);
        // A whole unit (16 rasters) sends it; LENGTH then comes too late.
        for (int32_t y = 0; y < int32_t(R::kStreamUnitLines); y += 2) ASSERT_EQ(job.band(y, 2), 0);
        length = 500;
        EXPECT_EQ(IRAC_SetValue(job.handle, IRAC_SET_LENGTH, &length), irac::ICM_ERR_SETTING_ORDER);
        EXPECT_EQ(IRAC_EndPage(job.handle), 0);
    }
    {
        EngineJob job(switching_model());
        start_stream_job(job, 500);
        const int32_t unit = 4;
        ASSERT_EQ(IRAC_SetValue(job.handle, IRAC_SET_UNITRASTER, &unit), 0);
        ASSERT_EQ(job.page(), 0);
        const Positions p = switching(job);
        EXPECT_EQ(p.first, 8);
        EXPECT_EQ(p.second, 364);
        int32_t length = 10;
        EXPECT_EQ(IRAC_SetValue(job.handle, IRAC_SET_LENGTH, &length), irac::MLE_ERR_ANCHOR);
        EXPECT_EQ(job.band(0, 2), irac::STM_ERR_BAND_ORDER);
        EXPECT_EQ(IRAC_EndPage(job.handle), 0);
    }
}
