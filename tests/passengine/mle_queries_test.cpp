// The scheduler's queries that no part of the engine asks yet: head and
// nozzle counts, the nozzle lines' offsets and colour codes, the line-sharing
// level of a shift, the layered-halftone switch, the printed-raster window and
// the pass-throughs to the nozzle tables; each against values worked out by
// hand, the line-sharing level against a short reading of its definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "mle_fixture.h"
#include "passengine/discharge_timing.h"
#include "passengine/icm_engine.h"
#include "passengine/layered_halftone.h"
#include "passengine/mle_queries.h"
#include "passengine/nozzle_line_map.h"
#include "passengine/vertical_correction.h"

using namespace mletest;

namespace {

ModelDesc two_heads(std::vector<int16_t> nozzles)
{
    ModelDesc m = one_unit_model(nozzles[0], weave(1, 0, {12}, 12, 0));
    m.head_nozzles = std::move(nozzles);
    m.head_overlap = {2};
    m.modes[0].use_head = {1, 1};
    m.modes[0].pol_colours = {1, 1};
    return m;
}

// The level of a shift in a line-sharing table of n levels (n its first word):
// 0 below the second level's shift, else the level before the first later
// one whose shift is above it, else the last level.
uint8_t level_of(int32_t n, const std::vector<int16_t> &shifts, int16_t shift)
{
    if (n < 2) return 0;
    if (shift < shifts[1]) return 0;
    for (int32_t j = 2; j <= n - 1; ++j)
        if (shifts[j] > shift) return static_cast<uint8_t>(j - 1);
    return static_cast<uint8_t>(n - 1);
}

std::vector<uint8_t> colour_codes(const MleScheduler *mle)
{
    int32_t count = -1;
    uint8_t codes[32] = {};
    MLE_GetPRCLColorCode(mle, &count, codes);
    if (count < 0 || count > 32) return {};
    return std::vector<uint8_t>(codes, codes + count);
}

ModelDesc sharing_model(int16_t levels, const Bytes &plane_codes, const std::vector<int16_t> &shifts)
{
    ModelDesc m = one_unit_model(8, weave(1, 0, {8}, 8, 0));
    qrtest::ModeDesc &mode = m.modes[0];
    mode.nozzle_lines = 2;
    mode.pol_colours = {1, 2};
    mode.nozzle_offset = {0, 0};
    mode.sources[0].mode_flags = 1u << 6;
    mode.sharing_value = levels;
    mode.sharing_plane = plane_codes;
    mode.sharing_mapped.assign(plane_codes.size(), 1);
    mode.sharing_shifts = shifts;
    return m;
}

} // namespace

TEST_F(SchedulerTest, HeadAndNozzleCounts)
{
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, weave(1, 0, {8}, 8, 0)))), 0);
    EXPECT_EQ(MLE_GetHeadNum(mle), 1);
    EXPECT_EQ(MLE_GetNozzleMax(mle), 8);
    close();
    struct Case {
        std::vector<int16_t> nozzles;
        int16_t largest;
    };
    for (const Case &c : {Case{{8, 6}, 8}, Case{{6, 9}, 9}}) {
        SCOPED_TRACE(c.largest);
        ASSERT_EQ(open(qrtest::write_model_resource(two_heads(c.nozzles))), 0);
        EXPECT_EQ(MLE_GetHeadNum(mle), 2);
        EXPECT_EQ(MLE_GetNozzleMax(mle), c.largest);
        EXPECT_EQ(MLE_GetNozzleNum(mle, 0, 1), c.nozzles[0]);
        EXPECT_EQ(MLE_GetNozzleNum(mle, 1, 2), c.nozzles[1] / 2);
        EXPECT_EQ(MLE_GetNozzleNum(mle, 2, 1), 0);
        EXPECT_EQ(MLE_GetNozzleNum(mle, -1, 1), 0);
        close();
    }
}

// Three nozzle lines with codes 1, 2, 3 at offsets 4, 0, 2: the line of code 2
// has the largest offset (0 after the offsets are negated), so it is the
// upper line and the offsets are not moved; each code answers its own
// offset, and without line sharing the codes are the nozzle lines' own.
TEST_F(SchedulerTest, NozzleLineOffsetsAndCodes)
{
    ModelDesc m = one_unit_model(8, weave(1, 0, {8}, 8, 0));
    m.modes[0].nozzle_lines = 3;
    m.modes[0].pol_colours = {1, 2, 3};
    m.modes[0].nozzle_offset = {4, 0, 2};
    ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
    ASSERT_EQ(page(24, {1, 2, 3}), 0);
    EXPECT_EQ(MLE_GetUpperColumnIndex(mle), 1);
    EXPECT_EQ(MLE_GetOffsetNozzleMax(mle), 0);
    EXPECT_EQ(MLE_GetNozzleOffsetPRCL(mle, 1), 4);
    EXPECT_EQ(MLE_GetNozzleOffsetPRCL(mle, 2), 0);
    EXPECT_EQ(MLE_GetNozzleOffsetPRCL(mle, 3), 2);
    EXPECT_EQ(MLE_GetNozzleOffsetPRCL(mle, 9), 0); // no line carries it
    EXPECT_EQ(colour_codes(mle), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(MLE_GetUNDIndex(mle, 5), 0); // no line sharing
    // Ranks by raw offset: 0 (code 2), 2 (code 3), 4 (code 1).
    EXPECT_EQ(MLE_GetIndexNozzle(mle, 0), 2);
    EXPECT_EQ(MLE_GetIndexNozzle(mle, 1), 0);
    EXPECT_EQ(MLE_GetIndexNozzle(mle, 2), 1);
    MLE_EndPage(mle);
}

// With line sharing the colour codes are the table's plane codes without the
// 0xFF gaps; the level of a shift follows its definition on the table of the
// documented example's shape and on random tables; a one-level table answers 0.
TEST_F(SchedulerTest, LineSharingLevelsAndCodes)
{
    const std::vector<int16_t> shifts = {0, 2, 5, 9};
    ASSERT_EQ(open(qrtest::write_model_resource(sharing_model(4, {5, 0xFF, 6, 7}, shifts))), 0);
    EXPECT_EQ(colour_codes(mle), (std::vector<uint8_t>{5, 6, 7}));
    struct Case {
        int16_t shift;
        uint8_t level;
    };
    for (const Case &c :
         {Case{-3, 0}, Case{1, 0}, Case{2, 1}, Case{4, 1}, Case{5, 2}, Case{8, 2}, Case{9, 3}, Case{300, 3}})
        EXPECT_EQ(MLE_GetUNDIndex(mle, c.shift), c.level) << c.shift;
    close();

    std::mt19937 rng(48);
    for (int t = 0; t < 12; ++t) {
        const int16_t n = static_cast<int16_t>(t < 2 ? t : 2 + rng() % 6);
        std::vector<int16_t> s(std::max<int16_t>(n, 1));
        for (int16_t &v : s) v = static_cast<int16_t>(int(rng() % 40) - 10);
        if (t % 2) std::sort(s.begin(), s.end());
        SCOPED_TRACE(testing::Message() << "table " << t << ", levels " << n);
        ASSERT_EQ(open(qrtest::write_model_resource(sharing_model(n, Bytes(s.size(), 5), s))), 0);
        for (int16_t shift = -15; shift <= 35; ++shift)
            ASSERT_EQ(MLE_GetUNDIndex(mle, shift), level_of(n, s, shift)) << shift;
        close();
    }

    // One level: 0 for every shift, the second entry's shift included.
    ASSERT_EQ(open(qrtest::write_model_resource(sharing_model(1, {5, 6}, {0, 3}))), 0);
    for (int16_t shift : {int16_t(-32768), int16_t(0), int16_t(3), int16_t(4), int16_t(32767)})
        EXPECT_EQ(MLE_GetUNDIndex(mle, shift), 0) << shift;
    close();
    // A level count above the table's entries reads only the entries there are.
    ASSERT_EQ(open(qrtest::write_model_resource(sharing_model(6, {5, 6, 7}, {0, 3, 8}))), 0);
    for (int16_t shift = -2; shift <= 12; ++shift)
        EXPECT_EQ(MLE_GetUNDIndex(mle, shift), level_of(3, {0, 3, 8}, shift)) << shift;
}

// Mode flag bit 16 switches layered halftoning on; the section's last byte
// is the stacked-halftone-per-line flag.
TEST_F(SchedulerTest, LayeredHalftoneSwitchAndStackedFlag)
{
    ModelDesc m = one_unit_model(8, weave(1, 0, {8}, 8, 0));
    ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
    EXPECT_EQ(MLE_GetLayeredHTEnable(mle), 0);
    close();
    m.modes[0].sources[0].mode_flags = 1u << 16;
    m.modes[0].lht_layers = 2;
    m.modes[0].lht_boundaries = {{0, 4}};
    m.modes[0].lht_indexes = {{1, 2}};
    m.modes[0].lht_stacked = 1;
    ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
    EXPECT_EQ(MLE_GetLayeredHTEnable(mle), 1);
    EXPECT_EQ(LHT_IsValidStackedHTEachNozzleLine(mle->lht), 1);
}

// The printed-raster window: a value of 0 or more replaces its end, a negative
// one leaves it; the nozzle query of the page's first pass then prints only the
// nozzles inside the window.
TEST_F(SchedulerTest, NotPrintedRastersNarrowTheNozzleRange)
{
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, weave(1, 0, {8}, 8, 0)))), 0);
    ASSERT_EQ(page(24, {1}), 0);
    int32_t v_pos = 0;
    ASSERT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), 0);
    EXPECT_EQ(mle->schedule.first_print_raster, 0);
    EXPECT_EQ(mle->schedule.end_print_raster, 24);
    MLE_SetNotPrintRaster(mle, 2, -1);
    EXPECT_EQ(mle->schedule.first_print_raster, 2);
    EXPECT_EQ(mle->schedule.end_print_raster, 24);
    MLE_SetNotPrintRaster(mle, -5, 6);
    EXPECT_EQ(mle->schedule.first_print_raster, 2);
    EXPECT_EQ(mle->schedule.end_print_raster, 6);
    // Pitch 1: nozzle n of the pass prints raster head top + n.
    const int32_t top = mle->head_table.pass_head_top;
    ASSERT_GE(top, -2);
    ASSERT_LE(top, 2);
    NozzleInfo *ni = nullptr;
    MLE_GetNozzleInfo(mle, 0, 0, &ni);
    EXPECT_EQ(ni->first_nozzle, 2 - top);
    EXPECT_EQ(ni->end_nozzle, 6 - top);
    MLE_SetNotPrintRaster(mle, 0, 24);
    MLE_GetNozzleInfo(mle, 0, 0, &ni);
    EXPECT_EQ(ni->first_nozzle, std::max(0, -top));
    EXPECT_EQ(ni->end_nozzle, 8);
    MLE_EndPage(mle);
}

// The three pass-throughs reach the scheduler's own nozzle-table records.
TEST_F(SchedulerTest, PassThroughsReachTheNozzleTables)
{
    ASSERT_EQ(open(qrtest::write_model_resource(two_heads({8, 6}))), 0);
    EXPECT_EQ(MLE_SetRlsDischargeTiming(mle, 2), 0);
    EXPECT_EQ(mle->rls->timing, 2);
    EXPECT_EQ(mle->rls->timing_set, 1);
    const int16_t chips[] = {0};
    EXPECT_EQ(MLE_SetNlmChipUsed(mle, 1, 1, chips), 0);
    EXPECT_EQ(mle->nlm->chips_set, 1);
    EXPECT_EQ(mle->nlm->chip_count[0], 1);
    EXPECT_EQ(mle->nlm->kind_shift[0], 1); // two heads: 2 - 1 - chip 0
    EXPECT_EQ(MLE_SetYdsCorrectionArray(mle, -1, 0, nullptr, nullptr), YDS_ERR_BAD_CORRECTION);
    EXPECT_EQ(MLE_SetYdsCorrectionArray(mle, 0, 0, nullptr, nullptr), 0);
}

// The F-trans queries read the schedule's F-trans table only when the unit's
// flag bit 4 asks for the calculation: the pass count, the first entry's mask
// as an unsigned 16-bit value (-1 without a table), and the overlap width of
// the first entry with a given mask; numbering the masks from a first value
// leaves entry 0 alone.
TEST_F(SchedulerTest, FtransQueriesReadTheTableWhenAsked)
{
    ASSERT_EQ(open(qrtest::write_model_resource(one_unit_model(8, weave(1, 0, {8}, 8, 0)))), 0);
    Schedule &s = mle->schedule;
    EXPECT_EQ(MLE_GetFtransCalcPassNum(mle), 0);
    EXPECT_EQ(MLE_GetFtransCalcPOLIndex(mle), -1);
    FtransEntry entries[3] = {};
    entries[0].mask = -1;
    entries[1].mask = 4;
    entries[1].overlap_first = 2;
    entries[1].overlap_end = 7;
    entries[2].mask = 4;
    entries[2].overlap_end = 1;
    s.ftrans_table = entries;
    s.ftrans_passes = 3;
    EXPECT_EQ(MLE_GetFtransCalcPassNum(mle), 0); // bit 4 clear
    EXPECT_EQ(MLE_GetFtransCalcPOLIndex(mle), -1);
    EXPECT_EQ(MLE_GetFtransCalcPOL(mle, 4), 0);
    s.unit.unit_flags |= 1u << 4;
    EXPECT_EQ(MLE_GetFtransCalcPassNum(mle), 3);
    EXPECT_EQ(MLE_GetFtransCalcPOLIndex(mle), 65535);
    EXPECT_EQ(MLE_GetFtransCalcPOL(mle, 4), 5);
    EXPECT_EQ(MLE_GetFtransCalcPOL(mle, 9), 0);
    MLE_SetFtransCalcPOLIndex(mle, 7);
    EXPECT_EQ(entries[0].mask, -1);
    EXPECT_EQ(entries[1].mask, 7);
    EXPECT_EQ(entries[2].mask, 8);
    EXPECT_EQ(MLE_GetFtransCalcPOL(mle, 8), 1);
    entries[0].mask = 3;
    EXPECT_EQ(MLE_GetFtransCalcPOLIndex(mle), 3);
    s.ftrans_table = nullptr;
    s.ftrans_passes = 0;
    MLE_SetFtransCalcPOLIndex(mle, 7); // no table: nothing to number
}

// Band correction on the footer schedule of a 22-raster page (normal passes
// at 0 and 8, footer passes from 16), no automatic lower part: the lower
// position is the first raster of the last normal pass (8), or with the
// positioning flag that of the first footer pass less one (15), and then the
// gap is the normal feed 8 less the head-top step 16 - 8.  The start-page
// record reports the position by the unit rule; the start-job record has a
// lower part (the footer layer) and no upper one, and the ignored top rasters
// on paper source 2 only.
TEST_F(SchedulerTest, BandCorrectionOnTheFooterSchedule)
{
    struct Case {
        uint16_t unit_flags;
        int32_t lower, gap;
        uint32_t unit_raster;
        int32_t reported;
    };
    for (const Case &c : {Case{0, 8, 0, 0, 8}, Case{1, 15, 0, 0, 16}, Case{1, 15, 0, 4, 16}, Case{1, 15, 0, 5, 15}}) {
        SCOPED_TRACE(testing::Message() << "flags " << c.unit_flags << ", unit " << c.unit_raster);
        UnitDesc u = footer_unit();
        u.flags = c.unit_flags;
        u.flags2 = 1u << 15;
        ModelDesc m = one_unit_model(8, u);
        m.modes[0].sources[0].mask_switch_mode = 1;
        ASSERT_EQ(open(qrtest::write_model_resource(m)), 0);
        ASSERT_EQ(page(22, {1}), 0);
        int32_t v_pos = 0;
        ASSERT_EQ(MLE_CreateSchedulingTable(mle, 0, &v_pos), 0);
        EXPECT_EQ(MLE_BRS(mle), 1);
        EXPECT_EQ(MLE_BRSPositioning(mle), c.unit_flags & 1);
        int32_t lower = -1;
        EXPECT_EQ(MLE_BRSCorrectLowerPosition(mle, &lower), 0);
        EXPECT_EQ(lower, c.lower);
        int16_t gap = -1;
        IRACS_BRS_STARTPAGE page_rec{};
        EXPECT_EQ(IRAC_BrsStartPage(mle, c.unit_raster, &gap, &page_rec), 0);
        EXPECT_EQ(page_rec.lower_position, c.reported);
        EXPECT_EQ(page_rec.gap_table, &gap);
        EXPECT_EQ(gap, c.gap);
        IcmResourceData r{};
        r.ignore_top = 10;
        for (int32_t source : {1, 2, 3}) {
            IRACS_BRS_STARTJOB job_rec{};
            IRAC_BrsStartJob(mle, r, source, &job_rec);
            EXPECT_EQ(job_rec.upper, 0);
            EXPECT_EQ(job_rec.lower, 1);
            EXPECT_EQ(job_rec.auto_lower, 0);
            EXPECT_EQ(job_rec.ignore_top, source == 2 ? 10 : 0) << source;
        }
        MLE_EndPage(mle);
        close();
    }
}
