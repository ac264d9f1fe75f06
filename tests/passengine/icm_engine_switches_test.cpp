// The normal engine's page-start switches and queries that a model turns on: the automatic
// bottom range, colour/mono switching's buffering end, and the band-correction start-page value,
// each worked by hand from the sample model's weaves and checked through the entry points.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine_job.h"
#include "passengine/icm_engine.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_footer.h"
#include "support/stream_decoder.h"

namespace {

using icmtest::EngineJob;
using qrtest::Bytes;
using R = qrtest::SampleResource;

qrtest::DotPage random_page(int rasters, int dots, uint32_t seed)
{
    qrtest::DotPage pg(R::kModes[0].planes, rasters, dots);
    std::mt19937 rng(seed);
    for (uint8_t &v : pg.v) v = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    return pg;
}

// Every mode's sources with the mode-flag bits added.
qrtest::ModelDesc with_flags(qrtest::ModelDesc m, uint32_t flags)
{
    for (qrtest::ModeDesc &mode : m.modes)
        for (qrtest::PerSourceDesc &source : mode.sources) source.mode_flags |= flags;
    return m;
}

// A page of the colour mode `key`, whose weave prints `passes` passes a raster, decoded: empty
// when every dot is printed once at its place.
std::string printed_page(const Bytes &model, uint32_t key, int passes, const qrtest::DotPage &pg,
                         qrtest::EnginePageRun *out)
{
    qrtest::EngineJobSetup j;
    j.key = key;
    *out = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
    if (out->status != 0) return "status " + std::to_string(out->status);
    qrtest::DecoderOptions opt;
    opt.start_position = out->start;
    opt.nozzle_pitch = passes;
    qrtest::StreamDecoder d(opt);
    if (!d.decode(out->stream)) return d.error();
    const std::vector<uint8_t> colours = qrtest::sample_plane_codes(R::kModes[0]);
    return qrtest::page_differences(d, pg, colours.data(), 0);
}

uint32_t colour_key(int weave)
{
    return R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[weave / 2].engine_key_1, weave % 2 ? 0 : 1);
}

} // namespace

// Mode flag bit 1 asks for the automatic bottom range at every page start. On the one-pass
// weave at 600 dpi (180 nozzles, one pass every 180 rasters from raster 0, margin unit 1/1200
// inch) with a range of 100 and a fixed bottom of 30, a page of P rasters gives
// d = P + (1200 + 600 x 100 - 1) / 1200 = P + 50, a bottom end d + 30 and
// d2 = d + (1 - 180) = P - 129: the range starts at the first pass whose head top is at or below
// d2 (nozzle 0 printing), and is as long as from there to the bottom end.
//   P = 489: d2 = 360, the pass at 360 (the page's third): start 360, length 569 - 360 = 209.
//   P = 500: d2 = 371, the pass at 540 is beyond the page's three passes: the page start fails
//   with 240 (and nothing is printed); a job that refuses the range starts the page.
// The range changes nothing printed: every dot once at its place, and the switch disarms once
// the page's last raster is stored.
TEST(IcmEngineSwitches, AutomaticBottomRangeIsTakenAtPageStart)
{
    qrtest::ModelDesc m = with_flags(qrtest::sample_engine_model_desc(), 0x2);
    m.auto_bottom_range = 100;
    // The fixed bottom comes with the bottom schedule (variant 3), here the mode's own weave.
    for (qrtest::ModeDesc &mode : m.modes) {
        mode.variant_mask |= 0x8;
        mode.fixed_bottom = 30;
        for (qrtest::PerSourceDesc &source : mode.sources) source.unit_refs.push_back(source.unit_refs.at(0));
    }
    {
        EngineJob job(m, 1, 489);
        ASSERT_EQ(job.start(), 0);
        ASSERT_EQ(job.page(), 0);
        ASSERT_NE(job.icm().bottom, nullptr);
        EXPECT_EQ(job.icm().bottom->start, 360);
        EXPECT_EQ(job.icm().bottom->length, 209);
        EXPECT_EQ(job.icm().bottom->armed, 1);
        for (int32_t y = 0; y + 1 < 489; y += 2) ASSERT_EQ(job.band(y, 2), 0);
        EXPECT_EQ(job.icm().bottom->armed, 1);
        ASSERT_EQ(job.band(488, 1), 0);
        EXPECT_EQ(job.icm().bottom->armed, 0);
        EXPECT_EQ(IRAC_EndPage(job.handle), 0);
    }
    {
        EngineJob job(m, 1, 500);
        ASSERT_EQ(job.start(), 0);
        EXPECT_EQ(job.page(), 240);
        EXPECT_TRUE(job.command_names().empty());
        EXPECT_EQ(job.icm().state, 4);
    }
    {
        EngineJob job(m, 1, 500);
        job.opt.flags = IRAC_OPT_NO_AUTO_BOTTOM;
        ASSERT_EQ(job.start(), 0);
        EXPECT_EQ(job.page(), 0);
        EXPECT_EQ(IRAC_EndPage(job.handle), 0);
    }
    const Bytes model = qrtest::write_model_resource(m);
    const qrtest::DotPage pg = random_page(489, 24, 610);
    qrtest::EnginePageRun run;
    EXPECT_EQ(printed_page(model, colour_key(0), 1, pg, &run), "");
    EXPECT_EQ(run.leaked, 0u);
}

// Mode flag bit 10 (colour/mono switching) buffers per pass group: with no switch made every
// pass is its own group, and a pass is sent once the rasters of a head height from its position
// are stored, as without the switch (the sample's nozzle lines have no offsets). On every sample
// weave, on pages several raster rings long, the stream equals the one without the switch byte
// for byte and prints every dot once at its place.
TEST(IcmEngineSwitches, ColourMonoSwitchingBuffersAHeadFromEveryPass)
{
    const Bytes plain = qrtest::sample_engine_model();
    const Bytes switching = qrtest::write_model_resource(with_flags(qrtest::sample_engine_model_desc(), 1u << 10));
    for (int weave = 0; weave < int(std::size(R::kWeaves)); ++weave) {
        SCOPED_TRACE(testing::Message() << "weave " << weave);
        const int rasters = 3 * R::head_span(R::kWeaves[weave]) + 17;
        const qrtest::DotPage pg = random_page(rasters, 16, 620 + uint32_t(weave));
        qrtest::EnginePageRun off, on;
        EXPECT_EQ(printed_page(plain, colour_key(weave), R::kWeaves[weave].passes, pg, &off), "");
        EXPECT_EQ(printed_page(switching, colour_key(weave), R::kWeaves[weave].passes, pg, &on), "");
        EXPECT_EQ(on.leaked, 0u);
        EXPECT_TRUE(on.stream == off.stream);
    }
}

// The band-correction start-page value of the normal engine, on the footer mode with the band
// correction flag on its unit. Without the calculation method it is the second mask-switching
// position: the first raster under the first footer pass (its head top, 360 on a 500-raster page,
// nozzle 0 printing) plus the offset 5: 365, raised to the even 366 without a unit raster, and
// 4 x ((365 + 2) / 4) = 364 with a unit raster of 4; no gap table. With switching mode -1 there is
// no position (2147483647, never raised). The blank-skipping switch (mode flag bit 0) refuses it
// with 62, and a mode without band correction with 61.
TEST(IcmEngineSwitches, BandCorrectionStartPageGivesTheLowerPosition)
{
    using F = qrtest::SampleFooter;
    struct Case {
        const char *name;
        bool brs;
        uint32_t flags;
        int32_t switch_mode;
        int32_t unit_raster;
        int32_t status;
        int32_t position;
    };
    const Case cases[] = {
        {"no unit raster", true, 0, 0, 0, 0, 366},
        {"unit raster 4", true, 0, 0, 4, 0, 364},
        {"no switching", true, 0, -1, 4, 0, INT32_MAX},
        {"blank skipping", true, 0x1, 0, 0, irac::ICM_ERR_BRS_SKIP, 7},
        {"no band correction", false, 0, 0, 0, irac::ICM_ERR_NO_BRS, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::ModelDesc m = with_flags(qrtest::sample_engine_model_desc(), c.flags);
        for (qrtest::ModeDesc &mode : m.modes)
            for (qrtest::PerSourceDesc &source : mode.sources) {
                source.mask_switch_mode = c.switch_mode;
                source.mask_switch_position = 0;
                source.mask_switch_offset = 5;
            }
        if (c.brs)
            for (qrtest::UnitDesc &u : m.units)
                if (u.key1 == F::kUnitKey) u.flags2 = static_cast<uint16_t>(u.flags2 | 0x8000);
        EngineJob job(m, 1, 500);
        job.id.mode_key = F::key();
        ASSERT_EQ(job.start(), 0);
        if (c.unit_raster) {
            ASSERT_EQ(IRAC_SetValue(job.handle, IRAC_SET_UNITRASTER, &c.unit_raster), 0);
        }
        ASSERT_EQ(job.page(), 0);
        IRACS_BRS_STARTPAGE page{};
        page.lower_position = 7;
        int16_t sentinel = 0;
        page.gap_table = &sentinel;
        EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_BRS_STARTPAGE, &page), c.status);
        EXPECT_EQ(page.lower_position, c.position);
        if (c.status == 0) {
            EXPECT_EQ(page.gap_table, nullptr);
        }
        EXPECT_EQ(IRAC_EndPage(job.handle), 0);
    }
}
