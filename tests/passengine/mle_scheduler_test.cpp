// The pass scheduler's page start and the schedule builder: hand-derived
// schedules, the coverage of every sample print mode, and the refusals.
#include "passengine/mle_scheduler.h"

#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <random>
#include <vector>

#include "passengine/mle_head_table.h"
#include "passengine/mle_queries.h"
#include "passengine/mle_schedule.h"
#include "passengine/mle_fixture.h"
#include "support/coverage_check.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/sample_model_hpass.h"

using namespace irac;
using qrtest::Bytes;
using qrtest::LayerDesc;
using qrtest::ModelDesc;
using qrtest::UnitDesc;

using namespace mletest;
using R = qrtest::SampleResource;

// Two-pass interleaving, 8 nozzles, pitch 2, feeds 9 and 7: the passes of the
// two raster classes alternate, and the head starts one feed above the page so
// that the first odd rasters have their pass.  Page of 40 rasters.
TEST_F(SchedulerTest, TwoPassWeaveMatchesHandDerivedSchedule)
{
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, weave(2, 9, {9, 7}, 8, 0)))), 0);
    int32_t head_top = -1;
    ASSERT_EQ(page(40, {1}, &head_top), 0);
    EXPECT_EQ(head_top, 0); // head_top_mode 0: the mode's head top position
    ASSERT_EQ(MLE_BuildSchedule(mle, 0), 0);
    const Schedule &s = mle->schedule;
    EXPECT_EQ(s.layer_1->first_top, -9); // raw 0 less the top offset
    EXPECT_EQ(s.layer_1->last_top, 39);  // raw 0: the last raster
    EXPECT_EQ(s.layer_1->cycle_feed, 16);
    EXPECT_EQ(s.nozzle_count, 8);
    expect_normal_passes(*mle, {{-9, 0}, {0, 1}, {7, 0}, {16, 1}, {23, 0}, {32, 1}, {39, 0}});
    EXPECT_EQ(MLE_TotalPasses(mle), 7); // the normal section only
    EXPECT_EQ(MLE_IsLastPass(mle), 0);

    // Evens: passes at 0, 16, 32; odds: passes at -9, 7, 23, 39.
    qrtest::CoverageCheck check(1, 40);
    ASSERT_EQ(qrtest::add_pass_walk(mle, check), "");
    EXPECT_TRUE(check.faults().empty()) << check.faults()[0];

    // Every normal pass prints all 8 nozzles whole, rows 0 to 7; without a pass-cycle
    // layer the cycle is 1, so the overlap pass numbers are m and m + 1 and
    // the parity is m mod 2.
    const char *all = "11111111", *none = "--------", *zero = "01234567";
    expect_head_tables(mle, {{-9, all, none, zero, 0, 8, 0, 1, 0},
                             {0, all, none, zero, 0, 8, 1, 2, 1},
                             {7, all, none, zero, 0, 8, 2, 3, 0},
                             {16, all, none, zero, 0, 8, 3, 4, 1},
                             {23, all, none, zero, 0, 8, 4, 5, 0},
                             {32, all, none, zero, 0, 8, 5, 6, 1},
                             {39, all, none, zero, 0, 8, 6, 7, 0}});

    // A page of one raster: the pass above the page and the one on raster 0.
    MLE_EndPage(mle);
    ASSERT_EQ(page(1, {1}), 0);
    ASSERT_EQ(MLE_BuildSchedule(mle, 0), 0);
    expect_normal_passes(*mle, {{-9, 0}, {0, 1}});
}

// The same weave with 2 overlap nozzles: the class spacing shrinks to
// 2 x (8 - 2) = 12 (feeds 7 and 5); nozzles 6 and 7 of a pass share rasters
// with nozzles 0 and 1 of the next pass of its class through the two masks.
// The head starts 7 + 2 x 2 rasters up, so the first passes' shared top rows
// lie above the page.  Page of 30 rasters.
TEST_F(SchedulerTest, OverlapWeaveMatchesHandDerivedSchedule)
{
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, weave(2, 11, {7, 5}, 8, 2)))), 0);
    ASSERT_EQ(page(30, {1}), 0);
    ASSERT_EQ(MLE_BuildSchedule(mle, 0), 0);
    const Schedule &s = mle->schedule;
    EXPECT_EQ(s.layer_1->first_top, -11);
    EXPECT_EQ(s.layer_1->last_top, 29);
    EXPECT_EQ(s.layer_3->first_top, -11);
    EXPECT_EQ(s.layer_4->last_top, 29);
    EXPECT_EQ(s.pass_cycle, 2); // the next pass of the same class and offset
    expect_normal_passes(*mle, {{-11, 0}, {-4, 1}, {1, 0}, {8, 1}, {13, 0}, {20, 1}, {25, 0}});

    // Rasters 1 and 3: pass -11 nozzles 6 and 7 (second mask) with pass 1
    // nozzles 0 and 1 (first mask); 8 and 10: pass -4 with pass 8; 13 and 15:
    // pass 1 with pass 13; 25 and 27: pass 13 with pass 25.
    qrtest::CoverageCheck check(1, 30);
    ASSERT_EQ(qrtest::add_pass_walk(mle, check), "");
    EXPECT_TRUE(check.faults().empty()) << check.faults()[0];

    // Each pass: nozzles 0, 1 through the first mask (rows 0, 1), 2 to 5
    // whole (rows as the normal range gave them), 6, 7 through the second
    // mask (rows 0, 1), both pairs of mask index 0.
    // The pass cycle is 2: second numbers m + 2, parity of (m mod 2) + (m div 2).
    const char *c = "22111133", *k = "00----00", *r = "01234501";
    expect_head_tables(mle, {{-11, c, k, r, 0, 8, 0, 2, 0},
                             {-4, c, k, r, 0, 8, 1, 3, 1},
                             {1, c, k, r, 0, 8, 2, 4, 1},
                             {8, c, k, r, 0, 8, 3, 5, 0},
                             {13, c, k, r, 0, 8, 4, 6, 0},
                             {20, c, k, r, 0, 8, 5, 7, 1},
                             {25, c, k, r, 0, 8, 6, 8, 1}});
}

// Every sample print mode, on pages of 1 and 7 rasters, one head height and a
// few thousand rasters: each raster of each plane printed exactly once.
TEST_F(SchedulerTest, SampleModesCoverEveryRasterOnce)
{
    const Bytes model = qrtest::sample_engine_model();
    for (const R::Mode &mode : R::kModes)
        for (size_t r = 0; r < std::size(R::kResolutions); ++r)
            for (int speed : R::kHighSpeedValues)
                for (int32_t length : {1, 7, R::kHeadNozzles, 3001}) {
                    const uint32_t key = R::engine_key(mode.engine_key_0, R::kResolutions[r].engine_key_1, speed);
                    SCOPED_TRACE(testing::Message()
                                 << "mode key " << std::hex << key << std::dec << " length " << length);
                    close();
                    ASSERT_EQ(open(model, key, R::kPaperSources[0]), 0);
                    std::vector<uint8_t> codes;
                    for (int p = 0; p < mode.planes; ++p) codes.push_back(R::kLineCodes[p]);
                    ASSERT_EQ(page(length, codes), 0);
                    qrtest::CoverageCheck check(mode.planes, length);
                    ASSERT_EQ(qrtest::add_pass_walk(mle, check), "");
                    const R::Weave &w = R::kWeaves[R::weave_of(static_cast<int>(r), speed)];
                    EXPECT_EQ(mle->schedule.unit.pitch, w.passes);
                    const auto faults = check.faults();
                    EXPECT_TRUE(faults.empty()) << faults[0];
                    MLE_EndPage(mle);
                }
}

// The horizontal-pass mode: each sub-raster of each raster printed exactly
// once, by the pass whose offset names it.
TEST_F(SchedulerTest, HorizontalPassModeCoversEverySubRasterOnce)
{
    using H = qrtest::SampleHorizontalPasses;
    const Bytes model = qrtest::sample_engine_model();
    const R::Mode &mode = R::kModes[0];
    for (int32_t length : {1, 7, 89, 90, 91, R::kHeadNozzles, 3001}) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        close();
        ASSERT_EQ(open(model, H::key(), R::kPaperSources[0]), 0);
        std::vector<uint8_t> codes;
        for (int p = 0; p < mode.planes; ++p) codes.push_back(R::kLineCodes[p]);
        ASSERT_EQ(page(length, codes), 0);
        qrtest::CoverageCheck check(mode.planes, length, H::kOverlapCount);
        ASSERT_EQ(qrtest::add_pass_walk(mle, check), "");
        const auto faults = check.faults();
        EXPECT_TRUE(faults.empty()) << faults[0];
        MLE_EndPage(mle);
    }
}

// The coverage check itself catches a raster printed twice, a mask pair of
// two different mask rows, a half-printed raster and a raster below the page.
TEST(CoverageCheckTest, ReportsEveryKindOfFault)
{
    qrtest::CoverageCheck good(1, 3);
    good.add(0, 0, 0, qrtest::Print::whole);
    good.add(0, 0, 1, qrtest::Print::second_mask, 4, 1);
    good.add(1, 0, 1, qrtest::Print::first_mask, 4, 1);
    good.add(1, 0, 2, qrtest::Print::whole);
    EXPECT_TRUE(good.faults().empty());

    qrtest::CoverageCheck bad(1, 4);
    bad.add(0, 0, 0, qrtest::Print::whole);
    bad.add(1, 0, 0, qrtest::Print::whole);             // twice
    bad.add(0, 0, 1, qrtest::Print::second_mask, 4, 0); // rows differ
    bad.add(1, 0, 1, qrtest::Print::first_mask, 4, 1);
    bad.add(0, 0, 2, qrtest::Print::first_mask, 4, 0); // half
    bad.add(0, 0, 4, qrtest::Print::whole);            // below the page
    EXPECT_EQ(bad.faults().size(), 5u);                // rasters 0, 1, 2, 3 (none) and 4

    // Two sub-rasters: each raster needs both, once each.
    qrtest::CoverageCheck halves(1, 2, 2);
    halves.add(0, 0, 0, qrtest::Print::whole, -1, 0, 0);
    halves.add(1, 0, 0, qrtest::Print::whole, -1, 0, 1);
    halves.add(0, 0, 1, qrtest::Print::whole, -1, 0, 1);
    halves.add(1, 0, 1, qrtest::Print::whole, -1, 0, 1); // sub-raster 1 twice, sub-raster 0 never
    halves.add(1, 0, 1, qrtest::Print::whole, -1, 0, 2); // no such sub-raster
    EXPECT_EQ(halves.faults().size(), 3u);
}

// Page of 22 rasters.  Normal passes at 0 and 8 (rasters 0 to 15); the weave
// would go on with a pass at 16 (the one dummy row, nozzles 0 to 8).  Footer
// pass at 16 takes nozzles 0 to 3 of that row (rasters 16 to 19); the pass at
// 18 finds the rest of the row starting on its nozzle 2 and takes it up to its
// range end (rasters 20, 21); the pass at 20 would start on raster 22, below
// the page, and is cut by the recount.
TEST_F(SchedulerTest, FooterTableMatchesHandDerivedEntries)
{
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, footer_unit()))), 0);
    ASSERT_EQ(page(22, {1}), 0);
    ASSERT_EQ(MLE_BuildSchedule(mle, 0), 0);
    const Schedule &s = mle->schedule;
    expect_normal_passes(*mle, {{0, 0}, {8, 0}});
    EXPECT_EQ(s.dummy_head_passes, 1);
    EXPECT_EQ(s.layer_2->first_top, 16);
    EXPECT_EQ(s.layer_2->last_top, 21);
    ASSERT_EQ(s.footer_passes, 2);
    const FooterEntry expected[] = {{0, 4, 1, 1}, {2, 4, 1, 1}};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s.footer_table[i].first, expected[i].first) << i;
        EXPECT_EQ(s.footer_table[i].end, expected[i].end) << i;
        EXPECT_EQ(s.footer_table[i].hpos, expected[i].hpos) << i;
        EXPECT_EQ(s.footer_table[i].hpos2, expected[i].hpos2) << i;
    }
    EXPECT_EQ(s.dummy_head_table, nullptr); // work table gone with the build
    EXPECT_EQ(s.dummy_head_layers, nullptr);
    EXPECT_EQ(MLE_TotalPasses(mle), 4);

    qrtest::CoverageCheck check(1, 22);
    ASSERT_EQ(qrtest::add_pass_walk(mle, check), "");
    EXPECT_TRUE(check.faults().empty()) << check.faults()[0];

    // The footer passes print their table ranges whole at the footer layer's
    // head tops; their closing turns the overlap pass number of the pass
    // before into its parity complement and adds the cycle (1).
    // Footer passes keep the reset rows.
    const char *all = "11111111", *none = "--------", *zero = "00000000", *rows = "01234567";
    expect_head_tables(mle, {{0, all, none, rows, 0, 8, 0, 1, 0},
                             {8, all, none, rows, 0, 8, 1, 2, 1},
                             {16, "11110000", none, zero, 0, 4, 2, 2, 0},
                             {18, "00110000", none, zero, 2, 4, 3, 2, 1}});
}

// Refusals of the page start and the build, each from a model that differs
// from a working one in one place.
TEST_F(SchedulerTest, BrokenUnitsAndPagesAreRefused)
{
    struct Case {
        const char *what;
        void (*change)(ModelDesc &);
        int32_t status;
    };
    const Case cases[] = {
        {"no unit for the normal schedule",
         [](ModelDesc &m) {
             m.modes[0].variant_mask = 0;
             m.units.clear();
         },
         MLE_ERR_NO_UNIT},
        {"footer phase table empty", [](ModelDesc &m) { m.units[0].footer = {}; }, MLE_ERR_PHASE_TABLE},
        {"footer spans add up to 0", [](ModelDesc &m) { m.units[0].footer.span = {0}; }, MLE_ERR_PHASE_TABLE},
        {"normal layer starts below the page end anchor", [](ModelDesc &m) { m.units[0].layers[0].first_top = 100000; },
         MLE_ERR_ANCHOR},
        {"empty offset cycle", [](ModelDesc &m) { m.units[0].layers[0].hpos.clear(); }, MLE_ERR_UNIT},
        {"negative nozzle range", [](ModelDesc &m) { m.units[0].layers[0].ranges[1].first = -1; }, MLE_ERR_UNIT},
        {"layer of a second head on a one-head model", [](ModelDesc &m) { m.units[0].layers[0].kind = 21; },
         MLE_ERR_UNIT},
        {"feeds that do not advance",
         [](ModelDesc &m) {
             m.units[0].layers[0].feeds = {5, -5};
         },
         MLE_ERR_UNIT},
        {"no normal layer", [](ModelDesc &m) { m.units[0].layers[0].kind = 0; }, MLE_ERR_UNIT},
        // Units that printed wrong pages: dots twice, the paper driven back,
        // blank pages, hundreds of millions of passes.
        {"a feed of 0",
         [](ModelDesc &m) {
             m.units[0].layers[0].feeds = {16, 0};
         },
         MLE_ERR_UNIT},
        {"a feed that drives the paper back",
         [](ModelDesc &m) {
             m.units[0].layers[0].feeds = {20, -4};
         },
         MLE_ERR_UNIT},
        {"a fixed F-trans footer feed of 0 once the normal feeds are added",
         [](ModelDesc &m) {
             m.units[0] = footer_unit();
             m.units[0].key1 = 1;
             m.units[0].flags = 0x40;
             m.units[0].feed_bias = 10; // the normal feed 8 adds -2
             m.units[0].layers[2].feeds = {2, 6};
             m.units[0].layers[2].ranges.assign(2, {0, 4});
         },
         MLE_ERR_UNIT},
        {"a nozzle range that ends before it begins",
         [](ModelDesc &m) {
             m.units[0].layers[0].ranges[0] = {6, 2};
         },
         MLE_ERR_UNIT},
        {"horizontal offset 0", [](ModelDesc &m) { m.units[0].layers[0].hpos = {0}; }, MLE_ERR_UNIT},
        {"a horizontal offset beyond the sub-rasters",
         [](ModelDesc &m) {
             m.units[0].layers[0].hpos = {1, 2};
         },
         MLE_ERR_UNIT},
        {"a second horizontal offset beyond the sub-rasters", [](ModelDesc &m) { m.units[0].layers[0].hpos2 = {2}; },
         MLE_ERR_UNIT},
        {"first head top near the 32-bit limit", [](ModelDesc &m) { m.units[0].layers[0].first_top = INT32_MIN + 9; },
         MLE_ERR_UNIT},
        {"last head top near the 32-bit limit", [](ModelDesc &m) { m.units[0].layers[0].last_top = INT32_MAX; },
         MLE_ERR_UNIT},
        {"footer layer without dummy-head layers",
         [](ModelDesc &m) {
             LayerDesc footer = layer(2, {2}, 0, 4);
             footer.first_top = -6;
             m.units[0].layers.push_back(footer);
         },
         MLE_ERR_NO_DUMMY_HEAD},
        {"fixed F-trans footer steps not a multiple of the normal steps",
         [](ModelDesc &m) {
             m.units[0].flags = 0x40;
             LayerDesc footer = layer(2, {2, 2, 2}, 0, 4);
             footer.first_top = -6;
             m.units[0].layers.push_back(footer);
         },
         MLE_ERR_FIXED_FTRANS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        close();
        ModelDesc m = one_unit_model(8, weave(2, 9, {9, 7}, 8, 0));
        c.change(m);
        ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
        ASSERT_EQ(page(40, {1}), 0);
        EXPECT_EQ(MLE_BuildSchedule(mle, 0), c.status);
        EXPECT_EQ(MLE_IsInsertNullPass(mle, 0), 0);
        MLE_EndPage(mle);
    }
    EXPECT_EQ(page(40, {9}), MLE_ERR_LINE_CODE);
    EXPECT_EQ(page(40, {}), MLE_ERR_PLANES);
    EXPECT_EQ(page(40, std::vector<uint8_t>(33, 1)), MLE_ERR_PLANES);
    EXPECT_EQ(MLE_BuildSchedule(mle, 4), MLE_ERR_NO_UNIT); // variants are 0 to 3
}

// A repeat period of 0 would be the divisor of the footer tables: the model
// is refused when it is read.
TEST_F(SchedulerTest, RepeatPeriodZeroIsRefusedWhenTheModelIsRead)
{
    ModelDesc m = one_unit_model(8, footer_unit());
    m.modes[0].repeat_period = 0;
    EXPECT_EQ(open(qrtest::write_model_resource(m)), RSC_ERR_MALFORMED);
}

// Every allocation of the constructor, the page start and a build with
// footer tables and a positioning record can fail: the status is the one of
// the step, and nothing stays allocated.
TEST_F(SchedulerTest, AllocationFailureAtEveryStepLeavesNothing)
{
    ModelDesc m = one_unit_model(8, footer_unit());
    m.modes[0].sources[0].mode_flags = 1u << 5;
    m.modes[0].positioning_kind = 2;
    stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::write_model_resource(m));
    id = {0, 1};
    ASSERT_EQ(RSC_Constructor(&parser, &id, services, 0), 0);
    const size_t parser_blocks = stub.live_blocks();
    const std::vector<uint8_t> codes = {1};
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        // The table modules move to the scheduler: a fresh parser each round.
        RSC_Destructor(parser);
        parser = nullptr;
        ASSERT_EQ(RSC_Constructor(&parser, &id, services, 0), 0);
        stub.fail_alloc_at(n);
        int32_t st = MLE_Constructor(&mle, 0, &services, parser);
        if (st == 0) st = page(22, codes);
        if (st == 0) st = MLE_BuildSchedule(mle, 0);
        stub.fail_alloc_at(0);
        if (st == 0) {
            ASSERT_NE(mle->schedule.positioning, nullptr);
            EXPECT_NE(mle->schedule.positioning->footer_flags, nullptr);
            break;
        }
        EXPECT_TRUE(st == MLE_ERR_RECORD || st == MLE_ERR_LAYER_COPY || st == MLE_ERR_BUILD_ALLOC ||
                    st == MLE_ERR_HEAD_ENTRIES || st == MLE_ERR_HEAD_GEOMETRY || st == LHT_ERR_NOZZLE_ARRAYS)
            << st;
        MLE_Destructor(mle);
        mle = nullptr;
        RSC_Destructor(parser);
        parser = nullptr;
        EXPECT_EQ(stub.live_blocks(), 0u);
        ASSERT_EQ(RSC_Constructor(&parser, &id, services, 0), 0);
        EXPECT_EQ(stub.live_blocks(), parser_blocks);
    }
}

// Head-column correction: 100 um, four columns, the line in column 0 at
// 1440 dpi moves trunc(1440 x 1000 / 25400) = 56 tenths, (56 + 5) / 10 = 6
// rasters; the line in the last column does not move.  Nozzle offsets 3 and 1
// then give offsets 3 and -1, normalised 0 and -4; ranks follow the raw
// offsets.  Head top mode 7: position + min(0, -3, -1) - (-4).
TEST_F(SchedulerTest, PageStartMapsPlanesToCorrectedNozzleLines)
{
    for (int16_t correction : {100, -100}) {
        SCOPED_TRACE(correction);
        close();
        ModelDesc m = one_unit_model(8, weave(2, 9, {9, 7}, 8, 0));
        m.line_column = {0, 4};
        qrtest::ModeDesc &mode = m.modes[0];
        mode.vertical_resolution = 1440;
        mode.nozzle_lines = 2;
        mode.pol_colours = {1, 2};
        mode.nozzle_offset = {3, 1};
        mode.sources[0].mode_flags = 1u << 12;
        mode.sources[0].head_top_mode = 7;
        mode.sources[0].head_top_position = 100;
        ASSERT_EQ(open(qrtest::write_model_resource(m), 0, 1, correction), 0);
        int32_t head_top = 0;
        ASSERT_EQ(page(50, {2, 1}, &head_top), 0);
        // With -100 the column-0 line moves up by 6 instead: offsets -9, -1.
        const int16_t line_of_code_1 = correction > 0 ? 0 : -8;
        const int16_t line_of_code_2 = correction > 0 ? -4 : 0;
        EXPECT_EQ(mle->used_line_count, 2);
        EXPECT_EQ(mle->plane_line[0], 0);
        EXPECT_EQ(mle->plane_line[1], 1);
        EXPECT_EQ(mle->used_line_offset[0], line_of_code_2);
        EXPECT_EQ(mle->used_line_offset[1], line_of_code_1);
        EXPECT_EQ(mle->used_line_rank[0], 0); // raw offset 1
        EXPECT_EQ(mle->used_line_rank[1], 1); // raw offset 3
        EXPECT_EQ(mle->offset_floor, -3);
        EXPECT_EQ(head_top, 100 - 3 - (correction > 0 ? -4 : -8));
        EXPECT_EQ(mle->page_planes->line_index[0], 0); // code 2 is the last line
        EXPECT_EQ(mle->page_planes->line_index[1], 1);
        EXPECT_EQ(mle->highest_plane, correction > 0 ? 1 : 0);
        EXPECT_EQ(mle->lowest_plane, correction > 0 ? 0 : 1);
    }
}

// Null passes are counted in the footer section of the first unit's list.
TEST_F(SchedulerTest, NullPassesOfTheFooterSection)
{
    UnitDesc u = footer_unit();
    u.null_passes = {{2, 1}};
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, u))), 0);
    ASSERT_EQ(page(22, {1}), 0);
    ASSERT_EQ(MLE_BuildSchedule(mle, 0), 0);
    // Normal passes 0 and 1, footer passes 2 and 3 (footer pass 1 is null).
    const int32_t expected[] = {0, 0, 0, 1, 0, 0};
    for (int32_t a = 0; a < 6; ++a) EXPECT_EQ(MLE_IsInsertNullPass(mle, a), expected[a]) << a;
    EXPECT_EQ(MLE_GetInsertNullPassNum(mle, 0, 10), 1);
    EXPECT_EQ(MLE_GetInsertNullPassNum(mle, 0, 3), 0);
}

// Two heads of 8 and 6 nozzles overlapping by 2: head 1 starts on virtual
// nozzle 6 and the pair shares nozzles [6, 8).  An overlap larger than the
// head above it cannot be stacked.
TEST_F(SchedulerTest, ConstructorStacksTheHeads)
{
    ModelDesc m = one_unit_model(8, weave(2, 9, {9, 7}, 8, 0));
    m.head_nozzles = {8, 6};
    m.head_overlap = {2};
    m.modes[0].use_head = {1, 1};
    m.modes[0].pol_colours = {1, 1};
    ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
    const HeadTable &h = mle->head_table;
    EXPECT_EQ(h.head_first_nozzle[0], 0);
    EXPECT_EQ(h.head_first_nozzle[1], 6);
    EXPECT_EQ(h.overlap_range[0].first, 6);
    EXPECT_EQ(h.overlap_range[0].end, 8);
    EXPECT_NE(h.overlap_buffer[0], nullptr);

    close();
    m.head_overlap = {9};
    EXPECT_EQ(open(qrtest::write_model_resource(m)), MLE_ERR_UNIT);
}

// Random units over every layer kind, anchoring flag and phase table shape:
// each build ends with a documented status, reads nothing out of bounds and
// leaves nothing behind.
TEST_F(SchedulerTest, RandomUnitsBuildOrAreRefused)
{
    std::mt19937 rng(27);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto values = [&](int n, int lo, int hi) {
        std::vector<int16_t> v;
        for (int i = 0; i < n; ++i) v.push_back(static_cast<int16_t>(pick(lo, hi)));
        return v;
    };
    const int16_t kinds[] = {0, 9, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 17, 19, 21};
    const uint16_t flag_bits[] = {0x1, 0x2, 0x4, 0x10, 0x20, 0x40, 0x100, 0x4000, 0x8000};
    int built = 0, ftrans_tables = 0, mwsw_footers = 0, flagged = 0, head_tables = 0;
    int64_t nozzle_sum = 0;
    for (int round = 0; round < 1200; ++round) {
        SCOPED_TRACE(round);
        UnitDesc u;
        // Mostly a normal weave that prints every raster once: at pitch 1, feeds as long as its
        // nozzle range (a weave that leaves rasters unprinted, or prints them twice, is refused).
        const bool covering = pick(0, 3) != 0;
        u.pitch = static_cast<int16_t>(covering ? 1 : pick(1, 3));
        u.top_offset = static_cast<int16_t>(pick(0, 20));
        for (uint16_t bit : flag_bits) {
            if (pick(0, 2) == 0) u.flags = static_cast<uint16_t>(u.flags | bit);
        }
        u.feed_bias = static_cast<int16_t>(pick(0, 3));
        u.ftrans_steps = static_cast<int16_t>(pick(0, 3));
        for (qrtest::PhaseDesc *p : {&u.footer, &u.ftrans, &u.mw_sw}) {
            const int rows = pick(0, 3);
            p->span = values(rows, -1, 6);
            p->relative = values(rows, 0, 1);
            p->offset = values(rows, -2, 5);
            p->phase = values(rows, 0, 3);
        }
        u.mw_sw.relative.clear();
        const int layers = pick(1, 6);
        for (int i = 0; i < layers; ++i) {
            const int steps = pick(1, 3);
            const int16_t first = static_cast<int16_t>(pick(0, 4));
            const int nozzles = covering && i == 0 ? pick(1, 4) : pick(0, 4);
            LayerDesc l = layer(i == 0 ? 1 : kinds[pick(0, 15)],
                                covering && i == 0 ? values(steps, nozzles, nozzles) : values(steps, 1, 9), first,
                                static_cast<int16_t>(first + nozzles));
            l.first_top = pick(-40, 20);
            l.last_top = pick(-40, 40);
            // Horizontal offsets name one of the mode's three sub-rasters.
            l.hpos = values(pick(1, 3), 1, 3);
            l.hpos2 = values(pick(1, 2), 1, 2);
            if (pick(0, 1)) l.mask_index = values(steps, 0, 3);
            u.layers.push_back(l);
        }
        // Usually a dummy-head layer that continues the normal weave and a
        // footer layer at the page end, which the end-of-page tables need.
        if (pick(0, 3) != 0) {
            LayerDesc dummy = u.layers[0];
            dummy.kind = 5;
            dummy.last_top = -pick(0, 2);
            LayerDesc footer = layer(2, values(pick(1, 2), 1, 4), 0, static_cast<int16_t>(pick(1, 8)));
            footer.first_top = -pick(1, 12);
            footer.last_top = -pick(0, 2);
            u.layers.push_back(dummy);
            u.layers.push_back(footer);
            if (u.footer.span.empty()) u.footer = {{3}, {1}, {0}, {0}};
        }
        if (pick(0, 3) == 0) std::swap(u.layers[0], u.layers[size_t(pick(0, layers - 1))]);
        if (pick(0, 3) == 0) u.null_passes = {{2, pick(0, 3)}, {10, pick(0, 3)}};
        ModelDesc m = one_unit_model(8, u);
        m.modes[0].overlap_count = 3;
        m.modes[0].repeat_period = static_cast<int16_t>(pick(1, 8));
        if (pick(0, 1)) {
            m.modes[0].sources[0].mode_flags = 1u << 5;
            m.modes[0].positioning_kind = static_cast<uint8_t>(pick(1, 3));
        }
        close();
        ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
        for (int32_t length : {1, 13, 60}) {
            ASSERT_EQ(page(length, {1}), 0);
            const int32_t st = MLE_BuildSchedule(mle, 0);
            EXPECT_TRUE(st == 0 || st == MLE_ERR_NO_DUMMY_HEAD || st == MLE_ERR_ANCHOR || st == MLE_ERR_PHASE_TABLE ||
                        st == MLE_ERR_FIXED_FTRANS || st == MLE_ERR_UNIT)
                << st;
            if (st == 0) {
                const Schedule &s = mle->schedule;
                ++built;
                for (int32_t n : {s.first_upper_passes, s.second_upper_passes, s.normal_passes, s.mwsw_passes,
                                  s.ftrans_passes, s.footer_passes})
                    EXPECT_GE(n, 0);
                const bool tables = s.footer_passes > 0 && !(s.unit.unit_flags & 0x100);
                EXPECT_TRUE(!tables || s.footer_table);
                ftrans_tables += s.ftrans_table != nullptr;
                mwsw_footers += tables && s.layer_6 && !s.layer_10;
                flagged += s.positioning && s.positioning->footer_flags;
                MLE_GetInsertNullPassNum(mle, 0, MLE_TotalPasses(mle) + 4);
                FeedList *feeds = nullptr;
                const int32_t mir = MLE_GetMIR(mle, &feeds);
                EXPECT_TRUE(mir == 0 || mir == MLE_ERR_FEED_TABLE) << mir;
                // Every pass's head table and nozzle info stay inside their arrays.
                for (int32_t a = 0; a <= MLE_TotalPasses(mle); ++a) {
                    head_tables += MLE_BuildHeadTable(*mle, a);
                    NozzleInfo *ni = nullptr;
                    MLE_GetNozzleInfo(mle, 0, 0, &ni);
                    for (int32_t i = ni->first_nozzle; i < ni->end_nozzle; ++i)
                        nozzle_sum += ni->codes[i - ni->first_nozzle] + ni->offsets[i - ni->first_nozzle];
                }
            }
            MLE_EndPage(mle);
        }
    }
    // Many random units still make a schedule, with each kind of end-of-page table.
    EXPECT_GT(built, 100);
    EXPECT_GT(ftrans_tables, 0);
    EXPECT_GT(mwsw_footers, 0);
    EXPECT_GT(flagged, 0);
    EXPECT_GT(head_tables, built);
    EXPECT_NE(nozzle_sum, 0);
}

// Plain anchoring of a unit without F-trans and MW/SW layers, page of 30,
// top offset 2, footer phase rows {span 4, offset 10} and {span 3, relative,
// offset 20, phase 1}: X = 2 + 30 = 32, x = 32 mod 7 = 4 passes row 0 and
// stops in row 1 (O = 4, W = 20 + 0, phase 1).  So a1 = 30 - 4 = 26,
// a2 = 26 + 4 = 30, a3 = 50, and e = f = 30.
TEST_F(SchedulerTest, AnchorsResolveAgainstThePageEnd)
{
    UnitDesc u = weave(1, 2, {4}, 4, 0);
    u.footer = {{4, 3}, {0, 1}, {10, 20}, {0, 1}};
    u.layers[0].last_top = -5; // a2 - 5
    LayerDesc upper = layer(0, {3}, 0, 4);
    upper.first_top = -3; // a1 - 3
    upper.last_top = -1;  // a2 - 1
    LayerDesc heads_footer = layer(17, {1, 1, 1}, 0, 4);
    LayerDesc mwsw_overlap = layer(7, {2}, 0, 4);
    mwsw_overlap.first_top = -4; // f - 4
    mwsw_overlap.last_top = -2;  // a2 - 2
    u.layers.push_back(upper);
    u.layers.push_back(heads_footer);
    u.layers.push_back(mwsw_overlap);
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(4, u))), 0);
    ASSERT_EQ(page(30, {1}), 0);
    ASSERT_EQ(MLE_BuildSchedule(mle, 0), 0);
    const Schedule &s = mle->schedule;
    struct Resolved {
        int32_t first_top, last_top;
        int16_t step_start;
    };
    const Resolved expected[] = {{-2, 25, 0}, {23, 29, 0}, {-2, 29, 1}, {26, 28, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s.layer_array[i].first_top, expected[i].first_top) << i;
        EXPECT_EQ(s.layer_array[i].last_top, expected[i].last_top) << i;
        EXPECT_EQ(s.layer_array[i].step_start, expected[i].step_start) << i;
    }
    // Upper passes at 23, 26 and 29.  Normal passes at -2, 2, ..., 22 up to
    // the last head top 25; the recount adds the pass at 26, whose first
    // nozzle still lies on the page.
    EXPECT_EQ(s.first_upper_passes, 3);
    EXPECT_EQ(s.normal_passes, 8);
    EXPECT_EQ(MLE_TotalPasses(mle), 11);
}

// The value queries on the footer schedule (normal passes at 0 and 8, footer
// passes at 16 and 18 printing nozzles [0, 4) and [2, 4)), page of 22, with
// band correction on and the mode's page values set.
TEST_F(SchedulerTest, ValueQueriesAnswerFromTheSchedule)
{
    UnitDesc u = footer_unit();
    u.flags2 = 1u << 15;
    ModelDesc m = one_unit_model(8, u);
    qrtest::PerSourceDesc &src = m.modes[0].sources[0];
    src.minimum_length = 5;
    src.prebuffer_raster_position = 3;
    src.mask_switch_position = 4;
    src.mask_switch_offset = 2;
    // The same unit as the automatic-bottom schedule (variant 3).
    m.modes[0].variant_mask = 0x9;
    src.unit_refs = {{1, 0}, {1, 0}};
    ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
    ASSERT_EQ(page(22, {1}), 0);
    int32_t v_pos = -1;
    ASSERT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), 0);

    int32_t a = -1, b = -1;
    uint8_t flag = 9;
    struct Row {
        const char *query;
        int32_t status, value;
    };
    std::vector<Row> rows;
    rows.push_back({"head top", 0, MLE_GetHeadTopPosition(mle)});
    rows.push_back({"minimum length", MLE_GetMinLength(mle, &a), a});
    rows.push_back({"pre-buffering raster", MLE_GetPreBuffringRasterPos(mle, &a), a});
    // Pass 2 (first footer pass, head top 16) prints from its nozzle 0:
    // 1 x 0 + 16 + offset 2.
    rows.push_back({"mask switching, second", MLE_GetHTMaskSwitchingPosition(mle, &a, &b), b});
    rows.push_back({"mask switching, first", 0, a});
    rows.push_back({"footer top", MLE_GetFooterTopPosition(mle, &a, &flag), a});
    rows.push_back({"has footer", 0, flag});
    rows.push_back({"band correction", 0, MLE_BRS(mle)});
    rows.push_back({"upper correction", 0, MLE_BRSUpper(mle)});
    rows.push_back({"lower correction", 0, MLE_BRSLower(mle)});
    rows.push_back({"automatic lower", 0, MLE_BRSAutoLower(mle)});
    rows.push_back({"positioning", 0, MLE_BRSPositioning(mle)});
    rows.push_back({"calculation method", 0, MLE_IsBRSCalculationMethod(mle)});
    // With an automatic-bottom schedule the lower position is not corrected.
    rows.push_back({"corrected lower position", MLE_BRSCorrectLowerPosition(mle, &a), a});
    a = -1;
    rows.push_back({"positioning gap", MLE_BRSPositioningGap(mle, &a), a});
    // One line at offset 0: 0 + (8 - 1) x 1 + 1.
    rows.push_back({"head height", 0, MLE_GetHeadheight(mle)});
    rows.push_back({"normal max feed", 0, MLE_GetNormalMaxFeed(mle)});
    rows.push_back({"virtual nozzles", 0, MLE_GetVirtualNozzleNum(mle)});
    // d = 22 + (360 - 1) / 360 = 22; the variant-3 footer layer's raw
    // positions -6 and -1 give the bottom end 22 + (-6 - -1) = 17.
    // d2 = 22 - 7 = 15: the normal walk reaches it only at its third pass,
    // beyond the two.
    a = b = -1;
    rows.push_back({"automatic bottom range", MLE_GetAutoBottomRange(mle, &a, &b), mle->bottom_end});
    int32_t head_top = -1, used = -1;
    int16_t hpos = -1;
    rows.push_back(
        {"look-ahead 1, valid", MLE_GetHeadPosAfterPass(mle, 1, &flag, &v_pos, &head_top, &used, &hpos), flag});
    rows.push_back({"look-ahead 1, head top", 0, head_top});
    rows.push_back({"look-ahead 1, vertical position", 0, v_pos});
    // Pass 1 prints nozzles 0 to 7 from raster 8: its last raster is 15.
    rows.push_back({"nozzle end position", 0, MLE_GetNozzleEndPosition(mle, 0)});
    rows.push_back(
        {"look-ahead 4, valid", MLE_GetHeadPosAfterPass(mle, 4, &flag, &v_pos, &head_top, &used, &hpos), flag});

    const Row expected[] = {
        {"head top", 0, 0},
        {"minimum length", 0, 5},
        {"pre-buffering raster", 0, 3},
        {"mask switching, second", 0, 18},
        {"mask switching, first", 0, 4},
        {"footer top", 0, 16},
        {"has footer", 0, 1},
        {"band correction", 0, 1},
        {"upper correction", 0, 0},
        {"lower correction", 0, 1},
        {"automatic lower", 0, 1},
        {"positioning", 0, 0},
        {"calculation method", 0, 0},
        {"corrected lower position", 0, 0},
        {"positioning gap", 0, 0},
        {"head height", 0, 8},
        {"normal max feed", 0, 8},
        {"virtual nozzles", 0, 8},
        {"automatic bottom range", MLE_ERR_BOTTOM_PASSES, 17},
        {"look-ahead 1, valid", 0, 1},
        {"look-ahead 1, head top", 0, 8},
        {"look-ahead 1, vertical position", 0, 8},
        {"nozzle end position", 0, 15},
        {"look-ahead 4, valid", 0, 0},
    };
    ASSERT_EQ(rows.size(), std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_STREQ(rows[i].query, expected[i].query);
        EXPECT_EQ(rows[i].status, expected[i].status) << expected[i].query;
        EXPECT_EQ(rows[i].value, expected[i].value) << expected[i].query;
    }

    // A job without a page has no schedule: the queries that look at a pass
    // say so with their codes.
    MLE_EndPage(mle);
    EXPECT_EQ(MLE_GetHTMaskSwitchingPosition(mle, &a, &b), MLE_ERR_SWITCH_TABLE);
    EXPECT_EQ(MLE_MakeHeadTable(mle), MLE_ERR_REBUILD_TABLE);
}

// The pass walk and the rebuilds on the two-pass weave of 8 nozzles (head
// tops -9, 0, 7, 16, 23, 32, 39 on a page of 40).
TEST_F(SchedulerTest, PassWalkAndRebuildsMoveThePassNumber)
{
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, weave(2, 9, {9, 7}, 8, 0)))), 0);
    ASSERT_EQ(page(40, {1}), 0);
    int32_t v_pos = 0, top = -1;
    uint8_t finished = 0;
    ASSERT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), 0);
    EXPECT_EQ(v_pos, -9);
    EXPECT_EQ(MLE_ChangeSpecification(mle, &top, &v_pos, 40, 1), MLE_ERR_SHIFT);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(MLE_Next(mle, &v_pos, &finished), 0);
    EXPECT_EQ(v_pos, 16);
    EXPECT_EQ(MLE_GetVPos(mle), 16);

    // Back by one pass: the head top answered is the pass before (pass 1).
    ASSERT_EQ(MLE_ChangeSpecification(mle, &top, &v_pos, 40, 1), 0);
    EXPECT_EQ(mle->pass_index, 2);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(v_pos, 7);
    // Back to pass 0: the page's head top position.
    ASSERT_EQ(MLE_ChangeSpecification(mle, &top, &v_pos, 40, 2), 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(v_pos, -9);

    // A restart at raster 10 moves the layer's first head top 10 down and
    // numbers the passes from 0 again.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(MLE_Next(mle, &v_pos, &finished), 0);
    ASSERT_EQ(MLE_ChangeVorlaneLogic(mle, 0, 10, &v_pos), 0);
    EXPECT_EQ(mle->pass_index, 0);
    EXPECT_EQ(mle->mw_change_position, 10);
    EXPECT_EQ(v_pos, 1);

    // A shorter page keeps the pass number and builds from the unit as it
    // is, without the restart; a shift that lands beyond the
    // shorter schedule is refused.
    ASSERT_EQ(MLE_ChangeVorlaneLogic(mle, -1, 20, &v_pos), 0);
    EXPECT_EQ(MLE_TotalPasses(mle), 4); // a fresh copy of the unit: -9, 0, 7, 16
    ASSERT_EQ(MLE_ReCreateSchedulingTable(mle, 40), 0);
    EXPECT_EQ(MLE_TotalPasses(mle), 7);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(MLE_Next(mle, &v_pos, &finished), 0);
    EXPECT_EQ(MLE_ChangeSpecification(mle, &top, &v_pos, 20, 0), MLE_ERR_SHIFTED_PASS);
    MLE_EndPage(mle);

    // The last pass: finished, the number still moves once, then stays.
    ASSERT_EQ(page(40, {1}), 0);
    ASSERT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), 0);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(MLE_Next(mle, &v_pos, &finished), 0);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(MLE_IsLastPass(mle), 1);
    ASSERT_EQ(MLE_Next(mle, &v_pos, &finished), 0);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(mle->pass_index, 7);
    ASSERT_EQ(MLE_Next(mle, &v_pos, &finished), 0);
    EXPECT_EQ(mle->pass_index, 7);
    int32_t first = 0, second = 0;
    MLE_GetPOLPassNo(mle, &first, &second);
    EXPECT_EQ(first, 6);
    EXPECT_EQ(second, 7);
}

// Two heads of 8 and 6 nozzles sharing virtual nozzles 6 and 7; head 0's
// normal layer prints all 12, head 1's head-overlap layer serves [6, 8)
// with mask index 3.  Each head prints its own nozzles; the shared pair is
// its lower zone for head 0 and its upper zone for head 1, both reading the
// pair's mask indexes.  A head-overlap range outside the zone is refused.
TEST_F(SchedulerTest, HeadOverlapZoneBetweenTwoHeads)
{
    UnitDesc u = weave(1, 0, {12}, 12, 0);
    u.layers.push_back(layer(36, {12}, 6, 8, {3}));
    ModelDesc m = one_unit_model(8, u);
    m.head_nozzles = {8, 6};
    m.head_overlap = {2};
    m.modes[0].use_head = {1, 1};
    m.modes[0].pol_colours = {1, 1};
    ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
    ASSERT_EQ(page(24, {1}), 0);
    int32_t v_pos = 0;
    ASSERT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), 0);
    ASSERT_EQ(MLE_MakeHeadTable(mle), 0);
    const HeadTable &h = mle->head_table;
    EXPECT_EQ(h.head_pass_entries[1].overlap_first, 6);
    EXPECT_EQ(h.head_pass_entries[1].overlap_end, 8);
    EXPECT_EQ(h.overlap_buffer[0][0], 3);
    EXPECT_EQ(h.overlap_buffer[0][1], 3);
    struct Expected {
        int16_t first, end;
        int32_t first_raster;
        int16_t upper_first, upper_end, lower_first, lower_end;
        bool upper_masks, lower_masks;
    };
    const Expected expected[] = {{0, 8, 0, 0, 0, 6, 8, false, true}, {0, 6, 6, 0, 2, 0, 0, true, false}};
    for (int16_t head = 0; head < 2; ++head) {
        SCOPED_TRACE(head);
        NozzleInfo *ni = nullptr;
        MLE_GetNozzleInfo(mle, head, 0, &ni);
        const Expected &e = expected[head];
        EXPECT_EQ(ni->first_nozzle, e.first);
        EXPECT_EQ(ni->end_nozzle, e.end);
        EXPECT_EQ(ni->first_raster, e.first_raster);
        EXPECT_EQ(ni->upper_overlap_first, e.upper_first);
        EXPECT_EQ(ni->upper_overlap_end, e.upper_end);
        EXPECT_EQ(ni->lower_overlap_first, e.lower_first);
        EXPECT_EQ(ni->lower_overlap_end, e.lower_end);
        EXPECT_EQ(ni->upper_overlap_masks, e.upper_masks ? h.overlap_buffer[0] : nullptr);
        EXPECT_EQ(ni->lower_overlap_masks, e.lower_masks ? h.overlap_buffer[0] : nullptr);
        EXPECT_EQ(ni->codes, h.nozzle_code + (head == 0 ? 0 : 6));
    }

    MLE_EndPage(mle);
    close();
    m.units[0].layers[1].ranges[0].first = 5;
    ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
    ASSERT_EQ(page(24, {1}), 0);
    EXPECT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), MLE_ERR_UNIT);
}

// A mode without MW units has no schedule and no band correction: the
// queries that read the normal unit answer "none" instead of reading it.
TEST_F(SchedulerTest, ModeWithoutUnitsHasNoScheduleAndNoBandCorrection)
{
    ModelDesc m = one_unit_model(8, weave(2, 9, {9, 7}, 8, 0));
    m.modes[0].variant_mask = 0;
    m.modes[0].sources[0].unit_refs.clear();
    ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
    ASSERT_EQ(page(40, {1}), 0);
    int32_t v_pos = 0, a = -1;
    EXPECT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), MLE_ERR_NO_UNIT);
    EXPECT_EQ(MLE_BRS(mle), 0);
    EXPECT_EQ(MLE_BRSUpper(mle), 0);
    EXPECT_EQ(MLE_BRSLower(mle), 0);
    EXPECT_EQ(MLE_BRSPositioning(mle), 0);
    EXPECT_EQ(MLE_BRSPositioningGap(mle, &a), 0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(MLE_IsInsertNullPass(mle, 0), 0);
    EXPECT_EQ(MLE_TotalPasses(mle), 0);
    MLE_EndPage(mle);
}

// The feed lists of the footer schedule (repeat period 1): the normal
// section's feed 8 and the footer section's feed 2, each the feed that leads
// into the section's first pass; a second call refills the same record.
TEST_F(SchedulerTest, FeedListsOfTheSections)
{
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, footer_unit()))), 0);
    ASSERT_EQ(page(22, {1}), 0);
    int32_t v_pos = 0;
    ASSERT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), 0);
    for (int call = 0; call < 2; ++call) {
        FeedList *fl = nullptr;
        ASSERT_EQ(MLE_GetMIR(mle, &fl), 0);
        ASSERT_EQ(fl->count, 2); // the normal section and one footer layer
        EXPECT_EQ(fl->special_section, 0);
        const int32_t expected[2][4] = {{3, 2, 1, 8}, {6, 2, 1, 2}}; // section, passes, length, feed
        for (int i = 0; i < 2; ++i) {
            const FeedListEntry &e = fl->entries[i];
            EXPECT_EQ(e.section, expected[i][0]);
            EXPECT_EQ(e.passes, expected[i][1]);
            ASSERT_EQ(e.length, expected[i][2]);
            EXPECT_EQ(e.feeds[0], expected[i][3]);
        }
    }
}

// The memory estimate: the largest variant's end-of-page tables, per-nozzle
// arrays (row, head, mask, code: 9 bytes a nozzle) and layer copies, plus
// the head geometry and the record.  The footer unit on a page of 22 counts
// its footer passes at 16, 18 and 20 (the build without tables does not cut
// the last); a two-head model with an overlap of 2 takes the larger of a
// one-layer and a three-layer unit.  A variant whose build fails answers its
// code; either way no schedule is left.
TEST_F(SchedulerTest, MemoryEstimateTakesTheLargestVariant)
{
    const int32_t record = int32_t(sizeof(MleScheduler)), layer_size = int32_t(sizeof(MwLayer));
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, footer_unit()))), 0);
    ASSERT_EQ(page(22, {1}), 0);
    int32_t bytes = -1;
    ASSERT_EQ(MLE_SumAllocateMemorySize(mle, &bytes), 0);
    EXPECT_EQ(bytes, 3 * int32_t(sizeof(FooterEntry)) + 8 * 9 + 3 * layer_size + record + 1 * (8 + 2));
    EXPECT_EQ(mle->schedule.layer_array, nullptr);
    EXPECT_EQ(mle->head_table.nozzle_code, nullptr);

    ModelDesc m = one_unit_model(8, weave(2, 9, {9, 7}, 8, 0));
    UnitDesc overlap = weave(2, 11, {7, 5}, 8, 2);
    overlap.key1 = 2;
    m.units.push_back(overlap);
    m.modes[0].variant_mask = 0x3;
    m.modes[0].sources[0].unit_refs = {{1, 0}, {2, 0}};
    m.head_nozzles = {8, 6};
    m.head_overlap = {2};
    m.modes[0].use_head = {1, 1};
    m.modes[0].pol_colours = {1, 1};
    close();
    ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
    ASSERT_EQ(page(40, {1}), 0);
    ASSERT_EQ(MLE_SumAllocateMemorySize(mle, &bytes), 0);
    const int32_t heads = 2 * (8 + 2) + int32_t(sizeof(int16_t *)) + 4 + 2 * 2;
    EXPECT_EQ(bytes, 8 * 9 + 3 * layer_size + record + heads);

    m.units[1].layers[0].feeds = {5, -5};
    close();
    ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
    ASSERT_EQ(page(40, {1}), 0);
    bytes = -1;
    EXPECT_EQ(MLE_SumAllocateMemorySize(mle, &bytes), MLE_ERR_UNIT);
    EXPECT_EQ(bytes, -1);
    EXPECT_EQ(mle->schedule.layer_array, nullptr);
}
