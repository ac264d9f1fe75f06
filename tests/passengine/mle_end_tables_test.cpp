// The pieces of the end-of-page tables on small hand-made schedules: the
// positioning split, the footer flags, the offset patterns and the dummy
// entry search.
#include "passengine/mle_end_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "passengine/mle_schedule.h"
#include "support/qrf_stub.h"

using namespace irac;

namespace {

// A layer over vectors the test keeps alive.
struct Layer {
    std::vector<int16_t> feeds, hpos, hpos2;
    std::vector<MwRange> ranges;
    MwLayer l{};
    Layer(int16_t kind, std::vector<int16_t> f, MwRange range, std::vector<int16_t> h = {1})
        : feeds(std::move(f)),
          hpos(std::move(h)),
          hpos2{1},
          ranges(feeds.size(), range)
    {
        l.kind = kind;
        l.step_count = static_cast<int16_t>(feeds.size());
        l.feeds = feeds.data();
        l.ranges = ranges.data();
        l.hpos_count = static_cast<int16_t>(hpos.size());
        l.hpos = hpos.data();
        l.hpos2_count = 1;
        l.hpos2 = hpos2.data();
        int32_t sum = 0;
        for (int16_t x : feeds) sum += x;
        l.cycle_feed = static_cast<int16_t>(sum);
        l.last_top = 1000;
    }
};

class EndTablesTest : public ::testing::Test {
protected:
    EndTablesTest()
    {
        mle.services = &services;
        mle.resource = &resource;
        resource.repeat_period = 1;
    }
    void TearDown() override
    {
        if (mle.schedule.positioning) release(services, mle.schedule.positioning->footer_flags);
        release(services, mle.schedule.positioning);
        EXPECT_EQ(stub.live_blocks(), 0u);
    }
    qrtest::QrfStub stub;
    IracServices services = make_services(stub.common());
    MleResourceData resource{};
    MleScheduler mle{};
};

} // namespace

// Pitch 4, reference range [0, 10): v = (4 x 10 - feed sum) / 4, truncated.
TEST_F(EndTablesTest, PositioningSplitsTheReferenceRange)
{
    struct Case {
        int16_t sum, split, rest;
        uint8_t kind;
    };
    const Case cases[] = {{30, 2, 8, 2}, {40, 10, 0, 3}, {46, 9, 1, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sum);
        Layer y(1, {c.sum}, {0, 10});
        mle.schedule.unit.pitch = 4;
        mle.schedule.unit.layer_count = 1;
        mle.schedule.layer_array = &y.l;
        resource.positioning_enable = 1;
        resource.positioning_kind = 2;
        ASSERT_EQ(MLE_MakePositioningRecord(mle), 0);
        const PositioningRecord &p = *mle.schedule.positioning;
        EXPECT_EQ(p.cycle_length, 2);
        EXPECT_EQ(p.split_size, c.split);
        EXPECT_EQ(p.rest, c.rest);
        EXPECT_EQ(p.split_kind, c.kind);
        release(services, mle.schedule.positioning);
    }
}

// Successive footer passes that share their offset and raster phase count
// 1, 2, 0, ... with cycle length 2 and 1, 2, 3, 0, ... with 3; a pass is
// flagged while its count is below the cycle length - 1.
TEST_F(EndTablesTest, FooterFlagsFollowTheCycleLength)
{
    struct Case {
        int8_t cycle;
        uint8_t flags[6];
    };
    const Case cases[] = {{2, {0, 0, 1, 0, 0, 1}}, {3, {1, 0, 0, 1, 1, 0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.cycle));
        Layer l2(2, {1}, {0, 1});
        l2.l.first_top = 0;
        std::vector<FooterEntry> table(6, FooterEntry{0, 1, 1, 1});
        PositioningRecord rec{};
        rec.cycle_length = c.cycle;
        Schedule &s = mle.schedule;
        s.unit.pitch = 1;
        s.layer_2 = &l2.l;
        s.footer_table = table.data();
        s.footer_passes = 6;
        s.page_length = 100;
        s.positioning = &rec;
        ASSERT_EQ(MLE_CloseFooter(mle), 0);
        EXPECT_EQ(s.footer_passes, 6);
        ASSERT_NE(rec.footer_flags, nullptr);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(rec.footer_flags[j], c.flags[j]) << j;
        release(services, rec.footer_flags);
        s.positioning = nullptr;
    }
}

// A footer section in which no pass found a dummy entry keeps one pass.
TEST_F(EndTablesTest, FooterWithoutEntriesKeepsOnePass)
{
    Layer l2(2, {4}, {0, 4});
    std::vector<FooterEntry> table(3, FooterEntry{0, 0, 0, 0});
    mle.schedule.unit.pitch = 1;
    mle.schedule.layer_2 = &l2.l;
    mle.schedule.footer_table = table.data();
    mle.schedule.footer_passes = 3;
    mle.schedule.page_length = 100;
    ASSERT_EQ(MLE_CloseFooter(mle), 0);
    EXPECT_EQ(mle.schedule.footer_passes, 1);
}

// Q = 4: one entry per group and two blocks; Q = 8: groups of two.  The
// grouped pattern puts head 0's block before head 1's, the alternating
// pattern interleaves the groups; both repeat after Q entries.  Head 0's
// offsets are its cycle read from phase Q - Q / 2.
TEST_F(EndTablesTest, OffsetPatternsFillTheEntries)
{
    struct Case {
        int32_t period;
        uint16_t flag;
        int8_t expected[10];
    };
    const Case cases[] = {
        {4, 0x8000, {3, 4, 11, 12, 3, 4, 11, 12, 3, 4}},  {4, 0x4000, {3, 11, 4, 12, 3, 11, 4, 12, 3, 11}},
        {8, 0x8000, {5, 6, 7, 8, 13, 14, 15, 16, 5, 6}},  {8, 0x4000, {5, 6, 13, 14, 7, 8, 15, 16, 5, 6}},
        {2, 0x8000, {2, 10, 2, 10, 2, 10, 2, 10, 2, 10}}, {4, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    Layer l1(1, {1}, {0, 1}, {1, 2, 3, 4, 5, 6, 7, 8});
    Layer l21(21, {1}, {0, 1}, {9, 10, 11, 12, 13, 14, 15, 16});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " " << c.flag);
        Schedule s{};
        s.layer_1 = &l1.l;
        s.layer_21 = &l21.l;
        s.unit.unit_flags = c.flag;
        // The F-trans table's layout: offsets 12 bytes apart.
        std::vector<FtransEntry> entries(10, FtransEntry{});
        MLE_SetOffsetPatterns(s, c.period, &entries[0].hpos, sizeof(FtransEntry), 10);
        for (int j = 0; j < 10; ++j) EXPECT_EQ(entries[j].hpos, c.expected[j]) << j;
    }
}

// Dummy rows of one column 4 rasters apart, nozzles [0, 4) each.  A search
// from raster 0 up to raster 6 uses row 0 up (rasters 0 to 3) and goes on
// with row 1, which starts on raster 4, up to raster 6; it answers row 0.
TEST_F(EndTablesTest, SearchContinuesOnTheEntryStartingWhereOneEnds)
{
    Layer x(5, {4}, {0, 4});
    x.l.first_top = 0;
    x.l.last_top = 100;
    MwLayer *list[] = {&x.l};
    std::vector<DummyEntry> table(3);
    Schedule &s = mle.schedule;
    s.unit.pitch = 1;
    s.dummy_head_layers = list;
    s.dummy_head_table = table.data();
    MLE_MakeDummyHeadTable(table.data(), 3, list, 1, 0);
    for (const DummyEntry &e : table) {
        EXPECT_EQ(e.first, 0);
        EXPECT_EQ(e.end, 4);
        EXPECT_EQ(e.hpos, 1);
    }
    int32_t row = -1;
    EXPECT_EQ(MLE_SearchNozzle(s, 3, 1, 0, 0, 6, 0, 0, &row), 0);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(table[0].first, 4); // used up
    EXPECT_EQ(table[1].first, 2); // rasters 4 and 5 taken
    EXPECT_EQ(table[2].first, 0);
    // Nothing starts on raster 1 any more; an offset key that no entry has
    // finds nothing either.
    EXPECT_EQ(MLE_SearchNozzle(s, 3, 1, 0, 1, 6, 0, 0, &row), -1);
    EXPECT_EQ(MLE_SearchNozzle(s, 3, 1, 0, 8, 10, 2, 0, &row), -1);
    s.dummy_head_layers = nullptr;
    s.dummy_head_table = nullptr;
}
