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
