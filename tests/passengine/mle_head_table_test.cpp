// The head table of every pass of small hand-made schedules, one for each
// section the sample model's modes never reach: MW/SW, F-trans, the footer
// with positioning, and repeat mode.  Every table below was worked out by hand
// from the layers, pass by pass; where the passes tile a page the coverage
// check confirms that each raster is printed once or by one mask pair.
#include "passengine/mle_head_table.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "passengine/mle_schedule.h"
#include "support/coverage_check.h"
#include "support/qrf_stub.h"

using namespace irac;

namespace {

// A layer over vectors the test keeps alive.
struct Layer {
    std::vector<int16_t> feeds, hpos, hpos2, mask;
    std::vector<MwRange> ranges;
    MwLayer l{};
    Layer(int16_t kind, int32_t first_top, int32_t last_top, std::vector<int16_t> f, MwRange range,
          std::vector<int16_t> h2 = {1}, std::vector<int16_t> m = {})
        : feeds(std::move(f)),
          hpos{1},
          hpos2(std::move(h2)),
          mask(std::move(m)),
          ranges(feeds.size(), range)
    {
        l.kind = kind;
        l.first_top = first_top;
        l.last_top = last_top;
        l.step_count = static_cast<int16_t>(feeds.size());
        l.feeds = feeds.data();
        l.ranges = ranges.data();
        l.hpos_count = 1;
        l.hpos = hpos.data();
        l.hpos2_count = static_cast<int16_t>(hpos2.size());
        l.hpos2 = hpos2.data();
        l.mask_index_given = mask.empty() ? 0 : 1;
        l.mask_index = mask.empty() ? nullptr : mask.data();
        int32_t sum = 0;
        for (int16_t x : feeds) sum += x;
        l.cycle_feed = static_cast<int16_t>(sum);
    }
};

// What one build left in the table, nozzle by nozzle as digits (mask -1 as '-').
struct Expected {
    int32_t head_top;
    const char *codes, *rows, *masks;
    int16_t used_first, used_end;
    int32_t pol_pass_no, pol_pass_no2;
    int16_t pol_parity;
    int16_t nozzle_shift = 0;
};

// One head of N nozzles and a schedule made by hand: the layers in array
// order and the section pass counts.
class HeadTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mle.services = &services;
        mle.resource = &resource;
        resource.head_count = 1;
        resource.head_nozzles = &head_nozzles;
        resource.repeat_period = 1;
        HeadTable &h = mle.head_table;
        h.head_pass_entries = &entry;
        h.head_first_nozzle = &first_nozzle;
        h.head_pol_count = &pol_count;
        h.pol_pass_no = h.pol_pass_no2 = -1;
        mle.lht = &no_lht; // a scheduler always holds one, mostly switched off
    }
    // Lays out the schedule over the layers; each pass layer of kinds 0, 9,
    // 1, 6, 10 and 2 is recorded as the builder does.
    void schedule(int16_t n, std::deque<Layer> &layers, std::vector<int32_t> passes, int16_t pass_cycle = 1)
    {
        Schedule &s = mle.schedule;
        s.nozzle_count = n;
        head_nozzles = n;
        row.assign(size_t(n), 0);
        head.assign(size_t(n), 0);
        mask.assign(size_t(n), -1);
        code.assign(size_t(n), 0);
        HeadTable &h = mle.head_table;
        h.nozzle_row = row.data();
        h.nozzle_head = head.data();
        h.nozzle_mask = mask.data();
        h.nozzle_code = code.data();
        array.clear();
        for (Layer &l : layers) array.push_back(l.l);
        s.layer_array = array.data();
        s.unit.layers = array.data();
        s.unit.layer_count = static_cast<int16_t>(array.size());
        s.unit.pitch = 1;
        for (MwLayer &l : array) {
            switch (l.kind) {
            case 0: s.layer_0 = &l; break;
            case 9: s.layer_9 = &l; break;
            case 1: s.layer_1 = &l; break;
            case 6: s.layer_6 = &l; break;
            case 10: s.layer_10 = &l; break;
            case 2: s.layer_2 = &l; break;
            default: break;
            }
        }
        passes.resize(6, 0);
        s.first_upper_passes = passes[0];
        s.second_upper_passes = passes[1];
        s.normal_passes = passes[2];
        s.mwsw_passes = passes[3];
        s.ftrans_passes = passes[4];
        s.footer_passes = passes[5];
        s.pass_cycle = pass_cycle;
    }
    // Builds the passes in order and compares each with its expected table;
    // with a page length, also feeds the check with what they print.
    void expect_passes(const std::vector<Expected> &expected, int32_t page_length = 0)
    {
        qrtest::CoverageCheck check(1, page_length);
        const HeadTable &h = mle.head_table;
        for (size_t a = 0; a < expected.size(); ++a) {
            SCOPED_TRACE(testing::Message() << "pass " << a);
            const Expected &e = expected[a];
            ASSERT_EQ(MLE_BuildHeadTable(mle, int32_t(a)), 1);
            std::string codes, rows, masks;
            for (int32_t n = 0; n < mle.schedule.nozzle_count; ++n) {
                codes += char('0' + h.nozzle_code[n]);
                rows += char('0' + h.nozzle_row[n]);
                masks += h.nozzle_mask[n] < 0 ? '-' : char('0' + h.nozzle_mask[n]);
                if (page_length > 0)
                    check.add_code(int32_t(a), 0, h.pass_head_top + n, h.nozzle_code[n], h.nozzle_mask[n],
                                   h.nozzle_row[n]);
            }
            EXPECT_EQ(h.pass_head_top, e.head_top);
            EXPECT_EQ(codes, e.codes);
            EXPECT_EQ(rows, e.rows);
            EXPECT_EQ(masks, e.masks);
            EXPECT_EQ(h.used_first, e.used_first);
            EXPECT_EQ(h.used_end, e.used_end);
            EXPECT_EQ(h.pol_pass_no, e.pol_pass_no);
            EXPECT_EQ(h.pol_pass_no2, e.pol_pass_no2);
            EXPECT_EQ(h.pol_parity, e.pol_parity);
            EXPECT_EQ(h.nozzle_shift, e.nozzle_shift);
        }
        if (page_length > 0) {
            const auto faults = check.faults();
            EXPECT_TRUE(faults.empty()) << faults[0];
        }
    }
    qrtest::QrfStub stub;
    IracServices services = make_services(stub.common());
    MleResourceData resource{};
    MleScheduler mle{};
    int16_t head_nozzles = 0, first_nozzle = 0, pol_count = 0;
    HeadPassEntry entry{};
    LhtRecord no_lht{};
    std::vector<int32_t> row;
    std::vector<int16_t> head, mask;
    std::vector<uint8_t> code;
    std::vector<MwLayer> array;
};

} // namespace

// MW/SW section of two passes, 4 nozzles, pitch 1, feed 2: the second horizontal
// offset alternates 1, 2, so the two passes share rasters 2 and 3.  The MW/SW
// layer's update turns the shared nozzles pending (5); the overlap layer of
// kind 7 (range [0, 1)) marks the first of them with the second MW/SW mask
// against the other pass; the kind-8 layer (range [2, 4)) marks in the first
// pass nothing (the other pass's nozzles 2 and 3 lie below the head) and
// then resolves its own pending nozzle 3 to the second mask; in the second
// pass it marks nozzles 0 and 1 with the first mask, rows 0 and 1 of the
// other pass's range.  The section keeps the overlap pass numbers.
TEST_F(HeadTableTest, MwSwSectionSharesRastersOfTheOtherSecondOffset)
{
    std::deque<Layer> layers;
    layers.emplace_back(6, 0, 2, std::vector<int16_t>{2}, MwRange{0, 4}, std::vector<int16_t>{1, 2});
    layers.emplace_back(7, 0, 2, std::vector<int16_t>{2}, MwRange{0, 1}, std::vector<int16_t>{1, 2},
                        std::vector<int16_t>{6});
    layers.emplace_back(8, 0, 2, std::vector<int16_t>{2}, MwRange{2, 4}, std::vector<int16_t>{1, 2},
                        std::vector<int16_t>{6});
    schedule(4, layers, {0, 0, 0, 2});
    expect_passes({{0, "1177", "0101", "--66", 0, 4, -1, -1, 0}, {2, "6611", "0123", "66--", 0, 4, -1, -1, 0}}, 6);
    EXPECT_EQ(mle.head_table.head_pass_entries[0].hpos2, 2);
    EXPECT_EQ(MLE_BuildHeadTable(mle, 2), 0); // past the schedule
    EXPECT_EQ(mle.head_table.used_first, 4);
    EXPECT_EQ(mle.head_table.used_end, 0);
}

// One normal pass at 0 and two F-trans passes at 4 and 6 (feed 2), 4
// nozzles.  F-trans entry 0 prints nozzles 0, 1 whole and 2, 3 through the
// second mask of index 7; entry 1 prints all four whole, and the F-trans
// overlap step gives its nozzles 0, 1 (rasters 6, 7) the first mask against
// entry 0's overlap range, rows 0 and 1.  The overlap pass numbers: the
// normal pass m, m + 1; F-trans pass 0 sets the second to K + 0 + 1 = 2 and
// closes the first (still the normal pass's 0) to 1 with parity 1; F-trans
// pass 1 finds the overlap in F-trans pass 0 (0 + 1 normal pass) and closes
// it to 2 with parity 0.
TEST_F(HeadTableTest, FtransPassesShareTheOverlapRangeOfTheEntryBefore)
{
    std::deque<Layer> layers;
    layers.emplace_back(1, 0, 0, std::vector<int16_t>{4}, MwRange{0, 4});
    layers.emplace_back(10, 4, 6, std::vector<int16_t>{2}, MwRange{0, 4});
    schedule(4, layers, {0, 0, 1, 0, 2});
    FtransEntry table[] = {{4, 0, 2, 2, 4, 1, 1, 7}, {6, 0, 4, 0, 0, 1, 1, -1}};
    mle.schedule.ftrans_table = table;
    expect_passes({{0, "1111", "0123", "----", 0, 4, 0, 1, 0},
                   {4, "1133", "0001", "--77", 0, 4, 1, 2, 1},
                   {6, "2211", "0100", "77--", 0, 4, 2, 2, 0}},
                  10);
    mle.schedule.ftrans_table = nullptr; // an F-trans pass needs its table
    EXPECT_EQ(MLE_BuildHeadTable(mle, 1), 0);
}

// One normal pass at 0 printing nozzles 0 to 2 (the footer overlap layer
// gives nozzle 2 the second mask of index 3) and one footer pass at 2 over
// all 4 nozzles, with a positioning record.  The positioning step finds the
// overlap layer's pass at 0 covering the footer pass's nozzle 0 (its row 0):
// the nozzle takes the layer's mask 3 and the limit becomes 1; the one nozzle
// before the limit gets the first mask, row 0.  With the footer pass's flag
// set the nozzles from the limit to the range end are switched off.
TEST_F(HeadTableTest, PositioningFooterSplitsAtTheOverlapLimit)
{
    std::deque<Layer> layers;
    layers.emplace_back(1, 0, 0, std::vector<int16_t>{4}, MwRange{0, 3});
    layers.emplace_back(2, 2, 2, std::vector<int16_t>{4}, MwRange{0, 4});
    layers.emplace_back(4, 0, 4, std::vector<int16_t>{4}, MwRange{2, 3}, std::vector<int16_t>{1},
                        std::vector<int16_t>{3});
    schedule(4, layers, {0, 0, 1, 0, 0, 1});
    FooterEntry table[] = {{0, 4, 1, 1}};
    uint8_t flags[] = {0};
    PositioningRecord positioning{};
    positioning.footer_flags = flags;
    mle.schedule.footer_table = table;
    mle.schedule.positioning = &positioning;
    expect_passes({{0, "1130", "0100", "--3-", 0, 3, 0, 1, 0}, {2, "2111", "0000", "3---", 0, 4, 1, 0, 1}}, 6);
    EXPECT_EQ(positioning.limit, 1);
    EXPECT_EQ(positioning.limit_step, 0);
    EXPECT_EQ(mle.head_table.head_pol_count[0], 1);

    flags[0] = 1;
    expect_passes({{0, "1130", "0100", "--3-", 0, 3, 0, 1, 0}, {2, "2000", "0000", "3---", 0, 1, 1, 0, 1}});
}

// Repeat mode, period 2: one first upper pass (head top -6), four normal
// passes (0, 4, 8, 12) and two footer passes (15, 19).  Passes outside the
// normal section are built as a normal pass of the folded schedule (a = 0 as
// pass 1 + 2 - 1 = 2, a = 5 as 1 + 0 = 1, a = 6 as 1 + 1 = 2), their pass
// numbers moved by a - b, and the head top moved to the real pass: the
// folded top (-4, 16, 20) is 2, 1 and 1 nozzles below it.  The used range is
// not tightened.  The pass after the last one is not built.
TEST_F(HeadTableTest, RepeatModeFoldsPassesOntoTheNormalSection)
{
    std::deque<Layer> layers;
    layers.emplace_back(0, -6, -6, std::vector<int16_t>{4}, MwRange{0, 4});
    layers.emplace_back(1, 0, 12, std::vector<int16_t>{4}, MwRange{0, 4});
    layers.emplace_back(2, 15, 19, std::vector<int16_t>{4}, MwRange{0, 4});
    schedule(4, layers, {1, 0, 4, 0, 0, 2});
    FooterEntry table[] = {{0, 4, 1, 1}, {0, 4, 1, 1}};
    mle.schedule.footer_table = table;
    mle.schedule.unit.unit_flags = 0x100;
    resource.repeat_period = 2;
    const char *all = "1111", *rows = "0123", *none = "----";
    expect_passes({{-6, all, rows, none, 0, 4, -1, 0, 1, 2},
                   {0, all, rows, none, 0, 4, 0, 1, 0},
                   {4, all, rows, none, 0, 4, 1, 2, 1},
                   {8, all, rows, none, 0, 4, 2, 3, 0},
                   {12, all, rows, none, 0, 4, 3, 4, 1},
                   {15, all, rows, none, 0, 4, 4, 5, 0, 1},
                   {19, all, rows, none, 0, 4, 5, 6, 1, 1}});
    EXPECT_EQ(MLE_BuildHeadTable(mle, 7), 0);

    // A real head top not a whole number of nozzles away cannot be reached.
    mle.schedule.unit.pitch = 3;
    EXPECT_EQ(MLE_BuildHeadTable(mle, 0), 0); // -4 from -6 is not 3k
}

// Two 4-nozzle heads stacked with one nozzle of overlap (virtual nozzles 0-3
// and 3-6) and one normal pass over all 7 at head top 0, in which head 1's
// overlap layer serves nozzle 3 with mask 2.
class TwoHeadTableTest : public HeadTableTest {
protected:
    void two_heads(std::deque<Layer> &layers)
    {
        layers.emplace_back(1, 0, 0, std::vector<int16_t>{7}, MwRange{0, 7});
        layers.emplace_back(36, 0, 0, std::vector<int16_t>{7}, MwRange{3, 4}, std::vector<int16_t>{1},
                            std::vector<int16_t>{2});
        schedule(7, layers, {0, 0, 1});
        resource.head_count = 2;
        resource.head_nozzles = nozzles;
        resource.head_overlap = overlap;
        HeadTable &h = mle.head_table;
        h.head_pass_entries = entries;
        h.head_first_nozzle = first;
        h.head_pol_count = pol_counts;
        h.overlap_buffer = buffers;
        h.overlap_range = ranges;
    }
    // Vertical correction of the colours' lines, per line one shift a head.
    void correct(std::vector<uint8_t> codes, std::vector<int16_t> shifts)
    {
        yds_codes = std::move(codes);
        yds_shifts = std::move(shifts);
        yds = YdsRecord{};
        yds.valid = yds.correction_set = 1;
        yds.line_count = static_cast<int16_t>(yds_codes.size());
        yds.colour_codes = yds_codes.data();
        yds.stride = 2;
        yds.shifts = yds_shifts.data();
        mle.yds = &yds;
    }
    void TearDown() override { mle.yds = nullptr; }
    std::vector<uint8_t> yds_codes;
    std::vector<int16_t> yds_shifts;
    YdsRecord yds{};
    int16_t nozzles[2] = {4, 4}, overlap[1] = {1}, first[2] = {0, 3}, pol_counts[2] = {};
    int16_t buffer[1] = {-1};
    int16_t *buffers[1] = {buffer};
    OverlapRange ranges[1] = {{3, 4}};
    HeadPassEntry entries[2] = {};
};

// The nozzle-info query on one normal pass of two 4-nozzle heads stacked with
// one nozzle of overlap (virtual nozzles 0-3 and 3-6; head 1's overlap layer
// serves nozzle 3 with mask 2).  The plane's colour (2) sits on the second
// nozzle line, which the line map shifts down one head from the base line:
// the head top moves up by head 1's first nozzle (3 rasters) and head h is
// served by head h + 1 mod 2.  The vertical correction then moves head 1's
// share of that colour by one nozzle, and layered halftoning switches off
// the nozzle whose halftone index is negative.
TEST_F(TwoHeadTableTest, NozzleInfoFollowsTheLineMapVerticalShiftAndLayers)
{
    std::deque<Layer> layers;
    two_heads(layers);
    const HeadTable &h = mle.head_table;
    uint8_t codes[] = {2};
    int16_t line_index[] = {0};
    PagePlanes planes{1, codes, line_index};
    mle.page_planes = &planes;
    mle.plane_count = 1;
    mle.nozzle_info.pitch = 1;
    mle.schedule.end_print_raster = 7;
    mle.schedule.nozzle_capacity = 7;
    ASSERT_EQ(MLE_BuildHeadTable(mle, 0), 1);
    EXPECT_EQ(buffer[0], 2);
    EXPECT_EQ(entries[1].overlap_first, 3);
    EXPECT_EQ(entries[1].overlap_end, 4);

    struct Query {
        int16_t head;
        int16_t served_by, first, end;
        int32_t first_raster;
        int16_t upper_first, upper_end, lower_first, lower_end, yds_shift;
        int32_t entry; // of the per-nozzle arrays the answer starts at
    };
    auto expect = [&](const Query &q) {
        SCOPED_TRACE(testing::Message() << "head " << q.head);
        NozzleInfo *ni = nullptr;
        MLE_GetNozzleInfo(&mle, q.head, 0, &ni);
        EXPECT_EQ(ni->head, q.served_by);
        EXPECT_EQ(ni->first_nozzle, q.first);
        EXPECT_EQ(ni->end_nozzle, q.end);
        EXPECT_EQ(ni->first_raster, q.first_raster);
        EXPECT_EQ(ni->upper_overlap_first, q.upper_first);
        EXPECT_EQ(ni->upper_overlap_end, q.upper_end);
        EXPECT_EQ(ni->lower_overlap_first, q.lower_first);
        EXPECT_EQ(ni->lower_overlap_end, q.lower_end);
        EXPECT_EQ(ni->yds_shift, q.yds_shift);
        EXPECT_EQ(ni->offsets, h.nozzle_row + q.entry);
        return ni;
    };
    // Without the tables: head 0 prints virtual 0-3 from raster 0, head 1
    // virtual 3-6 from raster 3 (its overlap nozzle 0 against head 0's 3).
    mle.nozzle_info.head = -1;
    expect({0, 0, 0, 4, 0, 0, 0, 3, 4, 0, 0});
    expect({1, 1, 0, 4, 3, 0, 1, 0, 0, 0, 3});

    // Line map: colour 2 on line 1 shifted by 1 head, base line 0 by none.
    uint8_t nlm_codes[] = {1, 2};
    int16_t line_shifts[] = {0, 1};
    NlmRecord nlm{};
    nlm.valid = nlm.chips_set = 1;
    nlm.line_count = 2;
    nlm.colour_codes = nlm_codes;
    nlm.line_shifts = line_shifts;
    mle.nlm = &nlm;
    // Head 0 -> head 1: base -3, t = 3 is the first nozzle at or below raster
    // 0, so the run starts at virtual 3 (head 1's nozzle 0) on raster 0.
    NozzleInfo *ni = expect({0, 1, 0, 4, 0, 0, 1, 0, 0, 0, 3});
    EXPECT_EQ(ni->upper_overlap_masks, buffer);
    // Head 1 -> head 0: nozzles 3 only (raster 0); with head 1's correction
    // of 1 for colour 2 the run and the lower overlap move up by one nozzle.
    correct({2}, {0, 1});
    ni = expect({1, 0, 2, 3, -3, 0, 0, 2, 3, 1, 3});
    EXPECT_EQ(ni->lower_overlap_masks, buffer);
    EXPECT_EQ(ni->upper_overlap_masks, nullptr);

    // Layered halftoning: the nozzle of virtual 4 has no halftone index.
    int16_t layer_of[7] = {0, 0, 0, 1, 1, 1, 1}, index_of[7] = {0, 0, 0, 0, -1, 0, 0};
    int16_t *layer_arrays[] = {layer_of}, *index_arrays[] = {index_of};
    uint8_t filtered[7] = {};
    LhtRecord lht{};
    lht.enable = 1;
    lht.array_count = 1;
    lht.layer_per_nozzle = layer_arrays;
    lht.index_per_nozzle = index_arrays;
    mle.lht = &lht;
    mle.filtered_codes = filtered;
    ni = expect({0, 1, 0, 4, 0, 0, 1, 0, 0, 0, 3});
    EXPECT_EQ(std::string(ni->codes, ni->codes + 4), std::string("\1\0\1\1", 4));
    EXPECT_EQ(ni->lht_indexes, index_of + 3);
    EXPECT_EQ(ni->lht_layers, layer_of + 3);
    EXPECT_EQ(h.nozzle_code[4], 1); // the table itself keeps the code

    // The pass's vertical position is that of the base line's head: with the
    // base on line 1 (shifted one head) it lies 3 rasters below the head top.
    MLE_SetVPos(mle);
    EXPECT_EQ(mle.v_pos, 0);
    nlm.base_line = 1;
    MLE_SetVPos(mle);
    EXPECT_EQ(mle.v_pos, 3);
    mle.lht = &no_lht;
    mle.nlm = nullptr;
    mle.yds = nullptr;
    mle.filtered_codes = nullptr;
}

// Two planes printed by head 1 whose colours the vertical correction moves
// differently (1 and 0 nozzles): each answer's overlap range carries its own
// plane's shift, also when the head asked does not change between them.
// Printing starts at raster 4, so head 1's run starts at its nozzle 1.
TEST_F(TwoHeadTableTest, NozzleInfoOverlapFollowsEachPlanesCorrection)
{
    std::deque<Layer> layers;
    two_heads(layers);
    uint8_t codes[] = {1, 2};
    int16_t line_index[] = {0, 0};
    PagePlanes planes{2, codes, line_index};
    mle.page_planes = &planes;
    mle.plane_count = 2;
    mle.plane_line[1] = 1;
    mle.nozzle_info.pitch = 1;
    mle.schedule.first_print_raster = 4;
    mle.schedule.end_print_raster = 7;
    mle.schedule.nozzle_capacity = 7;
    ASSERT_EQ(MLE_BuildHeadTable(mle, 0), 1);
    correct({1, 2}, {0, 1, 0, 0}); // (colour 1, head 1) moves by 1

    struct Row {
        int16_t plane, first, end, yds_shift, upper_first, upper_end;
    };
    // Plane 0: nozzles 1-3 of head 1 (from raster 4), moved up by 1: 0-2, the
    // overlap nozzle 0 moved to -1.  Plane 1: unmoved.  Then plane 0 again.
    const Row rows[] = {{0, 0, 3, 1, -1, 0}, {1, 1, 4, 0, 0, 1}, {0, 0, 3, 1, -1, 0}};
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << "plane " << r.plane);
        NozzleInfo *ni = nullptr;
        MLE_GetNozzleInfo(&mle, 1, r.plane, &ni);
        EXPECT_EQ(ni->head, 1);
        EXPECT_EQ(ni->first_nozzle, r.first);
        EXPECT_EQ(ni->end_nozzle, r.end);
        EXPECT_EQ(ni->yds_shift, r.yds_shift);
        EXPECT_EQ(ni->upper_overlap_first, r.upper_first);
        EXPECT_EQ(ni->upper_overlap_end, r.upper_end);
    }
    mle.yds = nullptr;
}

// Two normal passes (0, 2; second offsets 1, 2) and two MW/SW passes (4, 6;
// second offsets 2, 1), 4 nozzles.  In the normal section the MW/SW layer
// leaves the normal passes alone (its pass at 4 is out of reach of pass 0
// and has pass 1's own second offset).  MW/SW pass 0 (offset 2): the normal
// pass at 2 has the same second offset and prints rasters 4, 5 already, so
// those nozzles drop out (0); the MW/SW pass at 6 has the other offset and
// makes rasters 6, 7 pending (5).  MW/SW pass 1 (offset 1): the normal layer
// is out of reach; the MW/SW pass at 4 makes its nozzles 0, 1 pending.  The
// MW/SW section keeps the normal section's overlap pass numbers.
TEST_F(HeadTableTest, NormalPassesOfTheSameSecondOffsetTakeMwSwRasters)
{
    std::deque<Layer> layers;
    layers.emplace_back(1, 0, 2, std::vector<int16_t>{2}, MwRange{0, 4}, std::vector<int16_t>{1, 2});
    layers.emplace_back(6, 4, 6, std::vector<int16_t>{2}, MwRange{0, 4}, std::vector<int16_t>{2, 1});
    schedule(4, layers, {0, 0, 2, 2});
    const char *rows = "0123", *none = "----";
    expect_passes({{0, "1111", rows, none, 0, 4, 0, 1, 0},
                   {2, "1111", rows, none, 0, 4, 1, 2, 1},
                   {4, "0055", rows, none, 2, 4, 1, 2, 1},
                   {6, "5511", rows, none, 0, 4, 1, 2, 1}});
}
