// The normal engine end to end: pages of halftoned planes through the entry
// points, decoded by the independent stream decoder, every dot of every plane
// printed exactly once at its place and nothing else, for every sample mode;
// then the engine's page, band and value rules.
#include "passengine/icm_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "passengine/irac_entry.h"
#include "passengine/mle_queries.h"
#include "passengine/mle_scheduler.h"
#include "engine_job.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/sample_model_hpass.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

using Page = qrtest::DotPage;

using Pattern = std::function<void(Page &, std::mt19937 &)>;

Page make_page(int planes, int rasters, int dots, const Pattern &fill, uint32_t seed)
{
    Page pg(planes, rasters, dots);
    std::mt19937 rng(seed);
    fill(pg, rng);
    return pg;
}

const Pattern kRandom = [](Page &pg, std::mt19937 &rng) {
    for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
};
const Pattern kOneDot = [](Page &pg, std::mt19937 &) { pg.at(pg.planes - 1, pg.rasters / 2, pg.dots / 3) = 3; };
const Pattern kDiagonal = [](Page &pg, std::mt19937 &) {
    for (int p = 0; p < pg.planes; ++p)
        for (int y = 0; y < pg.rasters; ++y) pg.at(p, y, (y + p) % pg.dots) = static_cast<uint8_t>(1 + (y % 3));
};
const Pattern kSolid = [](Page &pg, std::mt19937 &) {
    for (int p = 0; p < pg.planes; ++p)
        for (int y = pg.rasters / 4; y < pg.rasters * 3 / 4; ++y)
            for (int x = pg.dots / 5; x < pg.dots; ++x) pg.at(p, y, x) = 3;
};
// Printed rasters, a blank band of more than a head, printed rasters again.
const Pattern kBlankBand = [](Page &pg, std::mt19937 &rng) {
    for (int p = 0; p < pg.planes; ++p)
        for (int y = 0; y < pg.rasters; ++y) {
            if (y >= 20 && y < pg.rasters - 20) continue;
            for (int x = 0; x < pg.dots; ++x) pg.at(p, y, x) = static_cast<uint8_t>(rng() % 4);
        }
};

struct SampleMode {
    const R::Mode *mode;
    size_t resolution;
    int speed;
    uint32_t key() const { return R::engine_key(mode->engine_key_0, R::kResolutions[resolution].engine_key_1, speed); }
    const R::Weave &weave() const { return R::kWeaves[R::weave_of(static_cast<int>(resolution), speed)]; }
};

std::vector<SampleMode> sample_modes()
{
    std::vector<SampleMode> out;
    for (const R::Mode &m : R::kModes)
        for (size_t r = 0; r < std::size(R::kResolutions); ++r)
            for (int speed : R::kHighSpeedValues) out.push_back({&m, r, speed});
    return out;
}

} // namespace

// The oracle: every sample mode (one-pass, two- and four-pass interleaving,
// each with and without an overlap printed through a pass mask), random dots
// and the patterns, pages shorter than a head and of several heads, left
// offsets inside and across bytes, bands of one and two rasters.
TEST(IcmEngineEndToEnd, EveryDotOfEverySampleModeIsPrintedOnceAtItsPlace)
{
    const Bytes model = qrtest::sample_engine_model();
    struct Case {
        const char *name;
        const Pattern *fill;
        int rasters, dots, left, band;
    };
    const Case cases[] = {
        {"random", &kRandom, 400, 52, 0, 2},
        {"random, offset 37", &kRandom, 300, 45, 37, 1},
        {"one dot", &kOneDot, 7, 40, 3, 2},
        {"diagonal", &kDiagonal, 300, 33, 16, 2},
        {"solid block", &kSolid, 400, 40, 5, 2},
        {"blank band", &kBlankBand, 500, 24, 0, 2},
        {"one raster", &kRandom, 1, 20, 0, 1},
        // The last dots shifted into the last byte of an odd sub-raster line:
        // the graphic is padded to an even width past the line's end.
        {"random, offset 15", &kRandom, 200, 48, 15, 2},
    };
    uint32_t seed = 1;
    for (const SampleMode &sm : sample_modes())
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "mode key " << std::hex << sm.key() << std::dec << ", " << c.name);
            const Page pg = make_page(sm.mode->planes, c.rasters, c.dots, *c.fill, seed++);
            qrtest::EngineJobSetup j;
            j.key = sm.key();
            j.left_offset = c.left;
            j.band = c.band;
            const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, sm.mode->halftone_inks);
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.leaked, 0u);
            qrtest::DecoderOptions opt;
            opt.nozzle_pitch = sm.weave().passes;
            opt.start_position = run.start;
            qrtest::StreamDecoder d(opt);
            ASSERT_TRUE(d.decode(run.stream)) << d.error();
            for (const qrtest::RasterHead &h : d.heads()) ASSERT_EQ(h.bytes_per_raster % 2, 0u) << "an odd graphic";
            uint8_t colours[4];
            for (int p = 0; p < sm.mode->planes; ++p)
                for (const R::InkChange &ic : R::kInkChange)
                    if (ic.halftone_ink == sm.mode->halftone_inks[p]) colours[p] = ic.printer_code;
            const std::string fault = qrtest::page_differences(d, pg, colours, c.left);
            EXPECT_EQ(fault, "");
        }
}

// Horizontal passes: the sample mode whose two passes over a raster print
// its even and its odd page columns (counted from the left offset), for left
// offsets inside and across bytes.  Every dot reaches its page column once,
// and a raster inked in both halves is printed by two lines of two passes.
TEST(IcmEngineEndToEnd, HorizontalPassesPrintEveryDotAtItsPageColumn)
{
    using H = qrtest::SampleHorizontalPasses;
    const Bytes model = qrtest::sample_engine_model();
    const R::Mode &colour = R::kModes[0];
    uint8_t colours[4];
    for (int p = 0; p < colour.planes; ++p)
        for (const R::InkChange &ic : R::kInkChange)
            if (ic.halftone_ink == colour.halftone_inks[p]) colours[p] = ic.printer_code;
    for (int32_t left = 0; left <= 17; ++left) {
        SCOPED_TRACE(testing::Message() << "left offset " << left);
        // Random dots, and one raster of every plane inked from end to end.
        Page pg = make_page(colour.planes, 420, 45, kRandom, 4600 + uint32_t(left));
        for (int p = 0; p < pg.planes; ++p)
            for (int x = 0; x < pg.dots; ++x) pg.at(p, 200, x) = 3;
        qrtest::EngineJobSetup j;
        j.key = H::key();
        j.left_offset = left;
        const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, colour.halftone_inks);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(run.leaked, 0u);
        qrtest::DecoderOptions opt;
        opt.nozzle_pitch = H::kPitch;
        opt.start_position = run.start;
        opt.record_lines = true;
        qrtest::StreamDecoder d(opt);
        ASSERT_TRUE(d.decode(run.stream)) << d.error();
        EXPECT_EQ(qrtest::page_differences(d, pg, colours, left), "");
        for (int p = 0; p < pg.planes; ++p) {
            int lines = 0;
            for (const qrtest::PrintedLine &l : d.printed_lines()) lines += l.colour == colours[p] && l.raster == 200;
            EXPECT_EQ(lines, 2) << "plane " << p;
        }
    }
}

namespace {

using icmtest::EngineJob;

qrtest::ModelDesc sample_with(const std::function<void(qrtest::ModelDesc &)> &edit)
{
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    edit(m);
    return m;
}

int count_of(const std::vector<std::string> &names, const std::string &name)
{
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

} // namespace

// Bands against the printed part of the page: rows above `ignore_top` are
// dropped, gaps are stored blank, and the next band may not start earlier.
TEST(IcmEngine, BandsAreStoredByTheirPageRasters)
{
    struct Band {
        int32_t first;
        int16_t count;
        int32_t stored, next_input; // after the band
    };
    struct Case {
        const char *name;
        int32_t ignore_top;
        std::vector<Band> bands;
    };
    const Case cases[] = {
        {"rasters 9 and 10 below ignore_top 10", 10, {{9, 2, 1, 11}}},
        {"rasters 3 and 4 above it", 10, {{3, 2, 0, 5}}},
        {"a gap of three rasters", 0, {{0, 2, 2, 2}, {5, 2, 7, 7}}},
        {"one raster, then the next", 0, {{0, 1, 1, 1}, {1, 1, 2, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineJob job(sample_with([&](qrtest::ModelDesc &m) {
            for (qrtest::ModeDesc &mode : m.modes)
                for (qrtest::PerSourceDesc &s : mode.sources) s.ignore_top = c.ignore_top;
        }));
        ASSERT_EQ(job.start(), 0);
        ASSERT_EQ(job.page(), 0);
        EXPECT_EQ(job.icm().page_rasters, 100 - c.ignore_top);
        for (const Band &b : c.bands) {
            ASSERT_EQ(job.band(b.first, b.count), 0);
            EXPECT_EQ(job.icm().stored, b.stored);
            EXPECT_EQ(job.icm().next_input, b.next_input);
        }
        EXPECT_EQ(IRAC_EndPage(job.handle), 0);
        EXPECT_EQ(job.icm().stored, 100 - c.ignore_top);
    }
}

// The page states: a band out of order leaves the page open but failed; page
// end then gives up the page, and only the release remains.
TEST(IcmEngine, FailedBandLeavesThePageToBeEndedAndTheJobReleased)
{
    EngineJob job(qrtest::sample_engine_model_desc());
    ASSERT_EQ(job.start(), 0);
    EXPECT_EQ(IRAC_EndPage(job.handle), irac::ICM_ERR_PAGE_END_ORDER);
    EXPECT_EQ(job.band(0, 2), irac::ICM_ERR_BAND_ORDER);
    ASSERT_EQ(job.page(), 0);
    EXPECT_EQ(job.page(), irac::ICM_ERR_PAGE_START_ORDER);
    ASSERT_EQ(job.band(0, 2), 0);
    EXPECT_EQ(job.band(1, 2), irac::ICM_ERR_BAND);
    EXPECT_EQ(job.icm().state, 3);
    EXPECT_EQ(job.band(2, 2), irac::ICM_ERR_BAND_ORDER);
    EXPECT_EQ(job.band(4, 3), irac::ICM_ERR_BAND_ORDER);
    EXPECT_EQ(IRAC_EndPage(job.handle), 0);
    EXPECT_EQ(job.icm().state, 4);
    EXPECT_EQ(job.page(), irac::ICM_ERR_PAGE_START_ORDER);
    int32_t length = 50;
    EXPECT_EQ(IRAC_SetValue(job.handle, IRAC_SET_LENGTH, &length), irac::ICM_ERR_SETTING_ORDER);
}

TEST(IcmEngine, BadBandsAndPageStarts)
{
    {
        EngineJob job(qrtest::sample_engine_model_desc());
        ASSERT_EQ(job.start(), 0);
        ASSERT_EQ(job.page(), 0);
        EXPECT_EQ(job.band(0, 3), irac::ICM_ERR_BAND);
    }
    {
        EngineJob job(qrtest::sample_engine_model_desc());
        ASSERT_EQ(job.start(), 0);
        const int8_t unknown[4] = {1, 2, 9, 0}; // 9 is no ink of the ink-change table
        EXPECT_EQ(job.page(unknown), irac::ICM_ERR_INK_CHANGE);
        EXPECT_EQ(job.icm().state, 4);
        EXPECT_EQ(job.page(), irac::ICM_ERR_PAGE_START_ORDER);
    }
    {
        EngineJob job(qrtest::sample_engine_model_desc());
        ASSERT_EQ(job.start(), 0);
        const int8_t colour[4] = {1, 2, 3, 0};
        EXPECT_EQ(IRAC_StartPage(job.handle, -1, colour), irac::ICM_ERR_PAGE_START);
    }
}

// A schedule the unit cannot make ends the job with the scheduler's code,
// for units that printed wrong pages: the paper fed by 0 or backwards, no
// nozzle or no sub-raster in a pass, or a first pass far above the page.
TEST(IcmEngine, UnitsThatCannotPrintThePageAreRefused)
{
    const std::pair<const char *, std::function<void(qrtest::LayerDesc &)>> cases[] = {
        {"feed 0",
         [](qrtest::LayerDesc &l) {
             l.feeds = {180, 0};
             l.ranges.assign(2, l.ranges[0]);
         }},
        {"feed -20",
         [](qrtest::LayerDesc &l) {
             l.feeds = {200, -20};
             l.ranges.assign(2, l.ranges[0]);
         }},
        {"range 180 to 0",
         [](qrtest::LayerDesc &l) {
             l.ranges = {{180, 0}};
         }},
        {"horizontal offset 2 of one sub-raster", [](qrtest::LayerDesc &l) { l.hpos = {2}; }},
        {"second horizontal offset 0", [](qrtest::LayerDesc &l) { l.hpos2 = {0}; }},
        {"first head top near the 32-bit limit", [](qrtest::LayerDesc &l) { l.first_top = INT32_MIN + 7; }},
    };
    for (const auto &[what, edit] : cases) {
        SCOPED_TRACE(what);
        // Weave 0: the colour mode at 600 x 600, high speed.
        const qrtest::ModelDesc m = sample_with([&](qrtest::ModelDesc &d) { edit(d.units[0].layers[0]); });
        const Page pg = make_page(R::kModes[0].planes, 60, 24, kRandom, 9);
        qrtest::EngineJobSetup j;
        j.key = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 1);
        const qrtest::EnginePageRun run =
            qrtest::run_engine_page(qrtest::write_model_resource(m), j, pg, R::kModes[0].halftone_inks);
        EXPECT_EQ(run.status, irac::MLE_ERR_UNIT);
        EXPECT_EQ(run.leaked, 0u);
    }
}

// Paper source 3 grows the page by whole page lengths; the next pass loop
// tells the scheduler first.
TEST(IcmEngine, PaperSource3GrowsThePageWithTheData)
{
    EngineJob job(qrtest::sample_engine_model_desc(), 3, 100);
    ASSERT_EQ(job.start(), 0);
    ASSERT_EQ(job.page(), 0);
    ASSERT_EQ(job.band(0, 2), 0);
    ASSERT_EQ(job.band(149, 2), 0);
    EXPECT_EQ(job.icm().page_rasters, 200);
    EXPECT_EQ(job.icm().stored, 151);
    EXPECT_EQ(IRAC_EndPage(job.handle), 0);
    EXPECT_EQ(job.icm().stored, 200);
}

// ESC ( d goes out once, after the first raster with a dot is stored and before
// its passes; a page without dots sends none.
TEST(IcmEngine, EscDFollowsTheFirstPrintedRaster)
{
    const qrtest::ModelDesc model = sample_with([](qrtest::ModelDesc &m) {
        for (qrtest::ModeDesc &mode : m.modes)
            for (qrtest::PerSourceDesc &s : mode.sources) s.mode_flags |= 1u << 2;
    });
    for (bool dots : {true, false}) {
        EngineJob job(model);
        ASSERT_EQ(job.start(), 0);
        ASSERT_EQ(job.page(), 0);
        ASSERT_EQ(job.band(0, 2, false), 0);
        ASSERT_EQ(job.band(2, 2, dots), 0);
        ASSERT_EQ(IRAC_EndPage(job.handle), 0);
        const std::vector<std::string> names = job.command_names();
        EXPECT_EQ(count_of(names, "ESC ( d"), dots ? 1 : 0);
        EXPECT_EQ(count_of(names, "ESC i") > 0, dots);
        if (dots) {
            const auto d = std::find(names.begin(), names.end(), "ESC ( d");
            EXPECT_EQ(std::find(names.begin(), d, "ESC i"), d); // no raster before it
        }
    }
}

// A page without dots sends the page-start commands and nothing else: every
// pass is blank.
TEST(IcmEngine, BlankPageSendsNoPass)
{
    EngineJob job(qrtest::sample_engine_model_desc());
    ASSERT_EQ(job.start(), 0);
    ASSERT_EQ(job.page(), 0);
    ASSERT_EQ(job.band(0, 2, false), 0);
    ASSERT_EQ(IRAC_EndPage(job.handle), 0);
    EXPECT_EQ(job.command_names(), (std::vector<std::string>{"ESC ( D", "ESC ( m", "ESC ( e"}));
}

// Values of an open page: the mask switching positions through the unit
// rule, the minimum length, the page length before the first pass.
TEST(IcmEngine, PageValuesAnswerFromTheOpenPage)
{
    const qrtest::ModelDesc model = sample_with([](qrtest::ModelDesc &m) {
        for (qrtest::ModeDesc &mode : m.modes)
            for (qrtest::PerSourceDesc &s : mode.sources) {
                s.mask_switch_position = 6;
                s.mask_switch_mode = -1;
                s.minimum_length = 50;
            }
    });
    EngineJob job(model);
    ASSERT_EQ(job.start(), 0);
    IRACS_SWITCHING_POSITION sw{};
    IRACS_BRS_STARTPAGE brs{};
    int32_t v = 0;
    EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_SWITCHING_POSITION, &sw), irac::ICM_ERR_QUERY_ORDER);
    EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_BRS_STARTPAGE, &brs), irac::ICM_ERR_QUERY_ORDER);
    ASSERT_EQ(job.page(), 0);
    EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_BRS_STARTPAGE, &brs), irac::ICM_ERR_NO_BRS);
    EXPECT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_MINIMUM_LENGTH, &v), 0);
    EXPECT_EQ(v, 50);
    struct Unit {
        int32_t unit, first;
    };
    for (const Unit &u : {Unit{0, 6}, Unit{4, 8}, Unit{5, 5}, Unit{12, 12}}) {
        if (u.unit) {
            ASSERT_EQ(IRAC_SetValue(job.handle, IRAC_SET_UNITRASTER, &u.unit), 0);
        }
        ASSERT_EQ(IRAC_GetValue(job.handle, IRAC_VALUE_SWITCHING_POSITION, &sw), 0);
        EXPECT_EQ(sw.count, 2);
        EXPECT_EQ(sw.positions[0], u.first) << "unit " << u.unit;
        EXPECT_EQ(sw.positions[1], INT_MAX);
    }
    v = 49;
    EXPECT_EQ(IRAC_SetValue(job.handle, IRAC_SET_LENGTH, &v), irac::ICM_ERR_MIN_LENGTH);
    v = 60;
    EXPECT_EQ(IRAC_SetValue(job.handle, IRAC_SET_LENGTH, &v), 0);
    EXPECT_EQ(job.icm().page_rasters, 60);
    for (int32_t y = 0; y < 60 && job.icm().pass_count == 0; y += 2) ASSERT_EQ(job.band(y, 2), 0);
    EXPECT_GT(job.icm().pass_count, 0);
    v = 70;
    EXPECT_EQ(IRAC_SetValue(job.handle, IRAC_SET_LENGTH, &v), irac::ICM_ERR_SETTING_ORDER);
    EXPECT_EQ(IRAC_EndPage(job.handle), 0);
    EXPECT_EQ(job.icm().stored, 60);
}

// Every send of a page fails in turn: the failing call's code comes back,
// nothing more is sent, the page can be ended and the job released.
TEST(IcmEngine, EverySendFailureEndsThePassWithItsCode)
{
    const qrtest::ModelDesc model = qrtest::sample_engine_model_desc();
    long sends = 0;
    {
        EngineJob job(model, 1, 30);
        ASSERT_EQ(job.start(), 0);
        ASSERT_EQ(job.page(), 0);
        for (int32_t y = 0; y < 30; y += 2) ASSERT_EQ(job.band(y, 2), 0);
        ASSERT_EQ(IRAC_EndPage(job.handle), 0);
        sends = job.stub.sends();
    }
    ASSERT_GT(sends, 10);
    // Every send of the page start and the first lines of a block, then a
    // sample of the rest, each block's CR included.
    for (long n = 1; n <= sends; n += n < 200 ? 1 : 181) {
        EngineJob job(model, 1, 30);
        ASSERT_EQ(job.start(), 0);
        job.stub.fail_send_at(n);
        int32_t st = job.page();
        for (int32_t y = 0; st == 0 && y < 30; y += 2) st = job.band(y, 2);
        if (st == 0) st = IRAC_EndPage(job.handle);
        EXPECT_GE(st, 331) << n;
        EXPECT_LE(st, 346) << n;
        EXPECT_EQ(job.stub.sends(), n) << "nothing is sent after the failure";
        IRAC_EndPage(job.handle);
        EXPECT_EQ(job.page(), irac::ICM_ERR_PAGE_START_ORDER);
    }
}

// Every allocation of a page start (schedule, head tables) fails in turn: the
// page is unusable and the job releases everything.
TEST(IcmEngine, AllocationFailureAtPageStart)
{
    const qrtest::ModelDesc model = sample_with([](qrtest::ModelDesc &) {});
    long allocations = 0;
    {
        EngineJob job(model);
        ASSERT_EQ(job.start(), 0);
        const long before = job.stub.allocations();
        ASSERT_EQ(job.page(), 0);
        allocations = job.stub.allocations() - before;
    }
    ASSERT_GT(allocations, 0);
    for (long n = 1; n <= allocations; ++n) {
        EngineJob job(model);
        ASSERT_EQ(job.start(), 0);
        job.stub.fail_alloc_at(n);
        EXPECT_NE(job.page(), 0) << n;
        EXPECT_EQ(job.icm().state, 4) << n;
    }
}

// A rotation-pattern definition whose rotation table sums to a multiple of 64
// repeats after one pass of the table: it has as many rows as the table has
// values, even when more are asked for.
TEST(IcmEngine, RotationPatternRowsStopAtTheirPeriod)
{
    struct Case {
        std::vector<uint8_t> table;
        int32_t rows; // of 4 asked for
    };
    for (const Case &c : {Case{{32, 32}, 2}, Case{{16, 16, 32}, 3}, Case{{1, 2}, 4}}) {
        const qrtest::ModelDesc model = sample_with([&](qrtest::ModelDesc &m) {
            m.presence = static_cast<uint16_t>(m.presence | 0x0002 | 0x0008);
            m.rot_pattern_64 = {0xF0F0F0F0u, 0x0F0F0F0Fu};
            m.rot_table_64 = c.table;
            for (qrtest::ModeDesc &mode : m.modes)
                if (!mode.mask_defs.empty()) mode.mask_defs[0].kind = 0x4;
        });
        EngineJob job(model, 1, 100, 5);
        ASSERT_EQ(job.start(), 0);
        const irac::MaskSet &set = job.icm().masks;
        ASSERT_EQ(set.entry_count, 1);
        EXPECT_EQ(set.dispol_entries[0].rows, c.rows);
        EXPECT_EQ(set.dispol_entries[0].row_bytes, 64);
        // The second mask is the first one's complement, row by row.
        for (int32_t i = 0; i < c.rows * 64; ++i)
            ASSERT_EQ(set.dispol_entries[0].second_mask[i], static_cast<uint8_t>(~set.dispol_entries[0].first_mask[i]));
    }
}

namespace {

// The job in each state the value rules name: 1 job open, 2 before and after the first pass, 3 a
// failed band, 4 a failed page.
enum class At { job, page, after_pass, failed_band, failed_page };

void bring_to(EngineJob &job, At at)
{
    ASSERT_EQ(job.start(), 0);
    if (at == At::job) return;
    ASSERT_EQ(job.page(), 0);
    if (at == At::after_pass) {
        for (int32_t y = 0; y < 100 && job.icm().pass_count == 0; y += 2) ASSERT_EQ(job.band(y, 2), 0);
        ASSERT_GT(job.icm().pass_count, 0);
    }
    if (at == At::failed_band || at == At::failed_page) {
        ASSERT_EQ(job.band(0, 3), irac::ICM_ERR_BAND);
        ASSERT_EQ(job.icm().state, 3);
    }
    if (at == At::failed_page) {
        ASSERT_EQ(IRAC_EndPage(job.handle), 0);
        ASSERT_EQ(job.icm().state, 4);
    }
}

} // namespace

// The values without an id against the states they are answered in: 55 out of order, 63 once a
// pass has gone, 66 for the pass-mask set count, which the mask module never gives.
TEST(IcmEngineValues, StatesAndRefusals)
{
    using namespace irac;
    using Query = std::function<int32_t(IcmInstance *)>;
    struct Case {
        const char *name;
        Query query;
        int32_t job, page, after_pass, failed_band, failed_page;
    };
    MaskEntry entry{};
    const Case cases[] = {
        {"MIR",
         [](IcmInstance *i) {
             FeedList *f = nullptr;
             return ICM_GetValue_MIR(i, &f);
         },
         55, 0, 63, 55, 55},
        {"LOSS_NOZZLE_COMPLEMENT", [](IcmInstance *i) { return ICM_GetValue_LOSS_NOZZLE_COMPLEMENT(i, nullptr); }, 0, 0,
         0, 55, 55},
        {"DOTSIZE",
         [](IcmInstance *i) {
             uint8_t v;
             return ICM_GetValue_DOTSIZE(i, &v);
         },
         0, 0, 0, 55, 55},
        {"COLORCODE",
         [](IcmInstance *i) {
             IcmColourCodeValue v;
             return ICM_GetValue_COLORCODE(i, &v);
         },
         0, 0, 0, 55, 55},
        {"OFFAREA",
         [](IcmInstance *i) {
             IcmOffAreaValue v;
             return ICM_GetValue_OFFAREA(i, &v);
         },
         0, 0, 0, 55, 55},
        {"POLMASKNUM",
         [](IcmInstance *i) {
             uint8_t v;
             return ICM_GetValue_POLMASKNUM(i, &v);
         },
         66, 66, 66, 55, 55},
        {"POLMASKSET",
         [&](IcmInstance *i) {
             IcmPolMaskSetValue v{-1, &entry, 0, 0};
             return ICM_GetValue_POLMASKSET(i, &v);
         },
         0, 0, 0, 55, 55},
        {"POLMASKSET, count 0",
         [&](IcmInstance *i) {
             IcmPolMaskSetValue v{0, &entry, 0, 0};
             return ICM_GetValue_POLMASKSET(i, &v);
         },
         22, 22, 22, 55, 55},
        {"POLMASKSET, no entries",
         [](IcmInstance *i) {
             IcmPolMaskSetValue v{-1, nullptr, 0, 0};
             return ICM_GetValue_POLMASKSET(i, &v);
         },
         22, 22, 22, 55, 55},
        {"IGNORERASTER",
         [](IcmInstance *i) {
             IcmIgnoreRasterValue v;
             return ICM_GetValue_IGNORERASTER(i, &v);
         },
         0, 0, 0, 55, 55},
        {"CURING",
         [](IcmInstance *i) {
             IcmCuringValue v;
             return ICM_GetValue_CURING(i, &v);
         },
         55, 0, 63, 55, 55},
        {"VERTICAL_DENOMI",
         [](IcmInstance *i) {
             int16_t v;
             return ICM_GetValue_VERTICAL_DENOMI(i, &v);
         },
         0, 0, 0, 55, 55},
        {"NEXTMW_SCHEDULE",
         [](IcmInstance *i) {
             IcmNextMwScheduleValue v;
             return ICM_GetValue_NEXTMW_SCHEDULE(i, &v);
         },
         55, 0, 0, 55, 55},
    };
    const std::pair<At, const char *> states[] = {{At::job, "job open"},
                                                  {At::page, "page open"},
                                                  {At::after_pass, "after the first pass"},
                                                  {At::failed_band, "failed band"},
                                                  {At::failed_page, "failed page"}};
    for (const auto &[at, state] : states) {
        EngineJob job(qrtest::sample_engine_model_desc());
        bring_to(job, at);
        for (const Case &c : cases) {
            const int32_t want[] = {c.job, c.page, c.after_pass, c.failed_band, c.failed_page};
            EXPECT_EQ(c.query(&job.icm()), want[static_cast<int>(at)]) << c.name << ", " << state;
        }
    }
}

// The values on the sample model with margins of 120 and 60 (in 1/1200 inch), 10 and 4 ignored
// rasters and a head top of 7, before the first pass of a 400-raster page.
TEST(IcmEngineValues, SampleModelValuesWorkedByHand)
{
    using namespace irac;
    const auto variant = [](uint32_t extra_flags) {
        return sample_with([&](qrtest::ModelDesc &m) {
            m.margin_top = 120;
            m.margin_bottom = 60;
            for (qrtest::ModeDesc &mode : m.modes)
                for (qrtest::PerSourceDesc &s : mode.sources) {
                    s.ignore_top = 10;
                    s.ignore_bottom = 4;
                    s.head_top_position = 7;
                    s.mode_flags |= extra_flags;
                }
        });
    };
    struct Case {
        const char *name;
        int weave;
        int32_t paper_source, page_length;
        uint32_t flags;
        int16_t denominator, top, bottom;
        int32_t vpos, buffer_end, last_raster;
        uint8_t report;
        int16_t span;
    };
    // Weave 0 (600 x 600, one pass) starts on raster 0; its head spans 180 rasters, so the first
    // pass waits for rasters 0 to 179. Weave 2 (600 x 1200, two passes 2 rasters apart) starts one
    // feed of 181 above the page, its nozzles on the odd rasters -181 to 177 (359 rasters). The
    // page keeps 400 - 10 - 4 = 386 rasters; paper source 3 does not cut the wait at the page end.
    const Case cases[] = {
        {"600 x 600", 0, 1, 400, 0, 600, 60, 30, 0, 180, 179, 0, 1},
        {"600 x 1200", 2, 1, 400, 0, 1200, 120, 60, -181, 178, 177, 0, 2},
        {"curing report", 0, 1, 400, 1u << 14, 600, 60, 30, 0, 180, 179, 1, 1},
        {"a page shorter than the head", 0, 1, 100, 0, 600, 60, 30, 0, 86, 85, 0, 1},
        {"paper source 3", 0, 3, 100, 0, 600, 60, 30, 0, 180, 99, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EngineJob job(variant(c.flags), c.paper_source, c.page_length, c.weave);
        ASSERT_EQ(job.start(), 0);
        ASSERT_EQ(job.page(), 0);
        IcmInstance *i = &job.icm();

        int16_t denominator = 0;
        ASSERT_EQ(ICM_GetValue_VERTICAL_DENOMI(i, &denominator), 0);
        EXPECT_EQ(denominator, c.denominator);
        IcmOffAreaValue off{};
        ASSERT_EQ(ICM_GetValue_OFFAREA(i, &off), 0);
        EXPECT_EQ(off.top, c.top); // denominator x 120 / 1200
        EXPECT_EQ(off.bottom, c.bottom);
        EXPECT_EQ(off.top, job.value.off_area_top); // what the job start reported
        IcmIgnoreRasterValue ignore{};
        ASSERT_EQ(ICM_GetValue_IGNORERASTER(i, &ignore), 0);
        EXPECT_EQ(ignore.top, 10);
        EXPECT_EQ(ignore.bottom, 4);
        uint8_t dot_size = 0;
        ASSERT_EQ(ICM_GetValue_DOTSIZE(i, &dot_size), 0);
        EXPECT_EQ(dot_size, 2); // two-bit dots
        IcmColourCodeValue codes{};
        ASSERT_EQ(ICM_GetValue_COLORCODE(i, &codes), 0);
        ASSERT_EQ(codes.count, 8); // CMYK, then the eight-ink mode's four further inks
        const uint8_t inks[8] = {1, 2, 3, 0, 4, 5, 7, 11};
        EXPECT_EQ(std::vector<uint8_t>(codes.input, codes.input + 8), std::vector<uint8_t>(inks, inks + 8));
        EXPECT_EQ(std::vector<uint8_t>(codes.output, codes.output + 8), std::vector<uint8_t>(inks, inks + 8));

        IcmCuringValue curing{};
        ASSERT_EQ(ICM_GetValue_CURING(i, &curing), 0);
        EXPECT_EQ(curing.head_offset, c.vpos - 7);
        EXPECT_EQ(curing.buffer_end, c.buffer_end);
        EXPECT_EQ(curing.report, c.report);
        EXPECT_EQ(curing.nozzle_span, c.span); // nozzle pitch, one split
        IcmNextMwScheduleValue next{};
        ASSERT_EQ(ICM_GetValue_NEXTMW_SCHEDULE(i, &next), 0);
        EXPECT_EQ(next.position, c.vpos); // no nozzle line is offset
        EXPECT_EQ(next.last_raster, c.last_raster);
    }
}

// The pass-mask set record: the fixed mask is the one-row word pattern of the mask set and its
// complement, 0xFF and 0 without one. (The sample modes have no word pattern: the test lends the
// set one for the call.)
TEST(IcmEngineValues, PassMaskSetReportsTheFixedMask)
{
    using namespace irac;
    EngineJob job(qrtest::sample_engine_model_desc());
    ASSERT_EQ(job.start(), 0);
    MaskEntry entry{};
    IcmPolMaskSetValue v{-1, &entry, 0x11, 0x22};
    ASSERT_EQ(ICM_GetValue_POLMASKSET(&job.icm(), &v), 0);
    EXPECT_EQ(v.fixed, 0xFF);
    EXPECT_EQ(v.fixed_invert, 0);

    MaskSet &set = job.icm().masks;
    const MaskSet kept = set;
    int16_t level = 0x5A, inverse = static_cast<int16_t>(~0x5A);
    set.word_rows = 1;
    set.word_levels = &level;
    set.word_inverse = &inverse;
    const int32_t st = ICM_GetValue_POLMASKSET(&job.icm(), &v);
    set = kept;
    ASSERT_EQ(st, 0);
    EXPECT_EQ(v.fixed, 0x5A);
    EXPECT_EQ(v.fixed_invert, 0xA5);
}

// The feed lists of the page's schedule before its first pass; asking for them leaves the printed
// stream as it is.
TEST(IcmEngineValues, FeedListBeforeTheFirstPassLeavesTheStream)
{
    using namespace irac;
    for (int weave : {0, 2, 4}) {
        Bytes streams[2];
        for (const bool ask : {false, true}) {
            EngineJob job(qrtest::sample_engine_model_desc(), 1, 100, weave);
            ASSERT_EQ(job.start(), 0);
            ASSERT_EQ(job.page(), 0);
            if (ask) {
                FeedList *list = nullptr;
                ASSERT_EQ(ICM_GetValue_MIR(&job.icm(), &list), 0);
                // The sample weaves have their normal section only, of one value (the repeat period):
                // the feed before its first step, the last feed of the weave's cycle.
                ASSERT_NE(list, nullptr);
                ASSERT_EQ(list->count, 1);
                EXPECT_EQ(list->entries[0].section, 3);
                EXPECT_EQ(list->entries[0].passes, R::kWeaves[weave].passes);
                ASSERT_EQ(list->entries[0].length, 1);
                const R::Weave &w = R::kWeaves[weave];
                EXPECT_EQ(list->entries[0].feeds[0], w.feeds[w.passes - 1]);
            }
            for (int32_t y = 0; y < 100; y += 2) ASSERT_EQ(job.band(y, 2), 0);
            ASSERT_EQ(IRAC_EndPage(job.handle), 0);
            streams[ask] = job.stub.bytes();
        }
        EXPECT_EQ(streams[0], streams[1]) << "weave " << weave;
    }
}
