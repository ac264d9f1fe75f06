/*
 * Checks how a runtime dither object picks the matrix and the offset pair for a line from a list
 * of switch positions. The fixture builds a manager in which both carry the index of their area,
 * so a lookup shows which area answered. Tests install a list with ZRKCreatDthSwitchInfo or
 * rewrite it with ZRKResetDthSwitchInfo; both return 1 on success and take an array whose first
 * element is the count. A refusal returns 0, and the error slot tells the reasons apart.
 */
#include "halftone/runtime_dither.h"

#include <gtest/gtest.h>

#include <vector>

#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_error.h"
#include "support/colour_fixtures.h"

namespace {

using qrtest::ColourMem;

// A dither data manager with `areas` print areas; area a gives every ink the matrix mats[a].
class RuntimeDitherTest : public ::testing::Test {
protected:
    // The error slot belongs to no fixture object, so it is cleared on both sides of a test to
    // keep a code from reaching the next one.
    void SetUp() override { ZRKSetErrorInfo(0); }
    void TearDown() override { ZRKSetErrorInfo(0); }
    // The manager points into the fixture's own arrays, which hold six areas at most. A second
    // call rewrites them, so only the object returned last should be used.
    ZRKRuntimeDither *Make(int32_t areas)
    {
        mgr_ = {};
        mgr_.area_count = areas;
        for (int32_t a = 0; a < areas; ++a) {
            // Area 2, for example, gets width 12 and the offset pair {2, 102}.
            mats_[a].width = 10 + a;
            for (int32_t i = 0; i < 12; ++i) {
                blocks_[a].dth[i] = &mats_[a];
                offs_[a].pair[i][0] = a;
                offs_[a].pair[i][1] = 100 + a;
            }
            mgr_.areas[a] = &blocks_[a];
            mgr_.offsets[a] = &offs_[a];
        }
        ZRKRuntimeDither *rd = ZRKCreateRuntimeDither(mem_);
        EXPECT_EQ(ZRKSetDthMgr(rd, &mgr_), 0);
        return rd;
    }
    // Returns -1 when either lookup has no data. Otherwise the matrix and the offset must name the
    // same area: width 12 less 10 has to equal offset 2. Ink 3 stands for all, since Make gives
    // every ink the same data.
    int32_t AreaOf(const ZRKRuntimeDither *rd, int32_t line)
    {
        const ZRKDthSingleInfo *m = ZRKGetDthDataSingleInfo(rd, line, 3);
        const int32_t *off = ZRKGetDthOffDataSingleInfo(rd, line, 3);
        if (m == nullptr || off == nullptr) return -1;
        EXPECT_EQ(m->width - 10, off[0]);
        return off[0];
    }
    static int32_t Slot() { return ZRKGetErrorInfo(nullptr); }

    ColourMem mem_;
    ZRKPRCL2DthDataMgr mgr_{};
    ZRKDthSingleInfo mats_[6]{};
    ZRKPRCL2DthAreaBlock blocks_[6]{};
    ZRKPRCL2DthOffBlock offs_[6]{};
};

TEST_F(RuntimeDitherTest, PositionsChooseTheArea)
{
    ZRKRuntimeDither *rd = Make(3);
    EXPECT_EQ(AreaOf(rd, 500), 0); // no list yet
    const int32_t positions[] = {2, 100, 200};
    ASSERT_EQ(ZRKCreatDthSwitchInfo(rd, positions, mem_), 1);
    // A position is the first line of the next area, so 99 still reads area 0 and 100 reads area
    // 1.
    const struct {
        int32_t line, area;
    } cases[] = {{0, 0}, {99, 0}, {100, 1}, {199, 1}, {200, 2}, {0x7FFFFFFF, 2}};
    for (const auto &c : cases) EXPECT_EQ(AreaOf(rd, c.line), c.area) << c.line;
    // Equal positions are accepted and leave area 1 without lines: 49 reads area 0 and 50 goes
    // straight to area 2.
    const int32_t equal[] = {2, 50, 50};
    ASSERT_EQ(ZRKCreatDthSwitchInfo(rd, equal, mem_), 1);
    EXPECT_EQ(AreaOf(rd, 49), 0);
    EXPECT_EQ(AreaOf(rd, 50), 2);
    // A null array at page start keeps the last list.
    ASSERT_EQ(ZRKCreatDthSwitchInfo(rd, nullptr, mem_), 1);
    EXPECT_EQ(AreaOf(rd, 50), 2);
    // Unlike a null array, a count of 0 replaces the list, and every line falls back to area 0.
    const int32_t none[] = {0};
    ASSERT_EQ(ZRKCreatDthSwitchInfo(rd, none, mem_), 1);
    EXPECT_EQ(AreaOf(rd, 50), 0);
    EXPECT_EQ(Slot(), 0);
}

TEST_F(RuntimeDitherTest, PageStartRefusals)
{
    // With several areas the count must stay below the number of areas, and positions may be
    // neither negative nor decreasing.
    const struct {
        int32_t areas;
        std::vector<int32_t> array;
        int32_t code;
    } cases[] = {
        {2, {2, 100, 200}, kZRKSwitchPosCount},
        {3, {3, 1, 2, 3}, kZRKSwitchPosCount},
        {3, {1, -3}, kZRKSwitchPosOrder},
        {3, {2, 10, 9}, kZRKSwitchPosOrder},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        ZRKRuntimeDither *rd = Make(c.areas);
        const int32_t kept[] = {1, 7};
        ASSERT_EQ(ZRKCreatDthSwitchInfo(rd, kept, mem_), 1);
        EXPECT_EQ(ZRKCreatDthSwitchInfo(rd, c.array.data(), mem_), 0);
        EXPECT_EQ(Slot(), c.code);
        EXPECT_EQ(AreaOf(rd, 7), 1); // the previous list stays
    }
    // A single-area manager takes any count, and every line reads area 0.
    ZRKRuntimeDither *rd = Make(1);
    const int32_t many[] = {5, 1, 2, 3, 4, 5};
    EXPECT_EQ(ZRKCreatDthSwitchInfo(rd, many, mem_), 1);
    EXPECT_EQ(AreaOf(rd, 4), 0);
    EXPECT_EQ(ZRKCreatDthSwitchInfo(nullptr, many, mem_), 0);
}

// A reset rewrites the positions of the list in place; a refused reset leaves every position as it
// was, so the list never holds positions that decrease.
TEST_F(RuntimeDitherTest, Reset)
{
    ZRKRuntimeDither *rd = Make(3);
    EXPECT_EQ(ZRKResetDthSwitchInfo(rd, nullptr), 1); // no list, no array
    const int32_t one[] = {1, 5};
    EXPECT_EQ(ZRKResetDthSwitchInfo(rd, one), 0); // an array without a list
    const int32_t start[] = {2, 10, 20};
    ASSERT_EQ(ZRKCreatDthSwitchInfo(rd, start, mem_), 1);
    // Once a list exists a null array is refused, but without an error code.
    EXPECT_EQ(ZRKResetDthSwitchInfo(rd, nullptr), 0);
    EXPECT_EQ(Slot(), 0);
    // The count must equal that of the list: 1 against 2 is a mismatch.
    EXPECT_EQ(ZRKResetDthSwitchInfo(rd, one), 0);
    EXPECT_EQ(Slot(), kZRKSwitchPosMismatch);
    ZRKSetErrorInfo(0);
    const int32_t falling[] = {2, 30, 25};
    EXPECT_EQ(ZRKResetDthSwitchInfo(rd, falling), 0);
    EXPECT_EQ(Slot(), kZRKSwitchPosOrder);
    // 30 alone would have been a valid first position, so finding 10 here shows that nothing was
    // written before the whole array was checked.
    EXPECT_EQ(rd->switchInfo->positions[0], 10);
    EXPECT_EQ(rd->switchInfo->positions[1], 20);
    ZRKSetErrorInfo(0);
    const int32_t moved[] = {2, 30, 40};
    EXPECT_EQ(ZRKResetDthSwitchInfo(rd, moved), 1);
    EXPECT_EQ(AreaOf(rd, 29), 0);
    EXPECT_EQ(AreaOf(rd, 35), 1);
    EXPECT_EQ(AreaOf(rd, 40), 2);
}

TEST_F(RuntimeDitherTest, LookupsWithoutData)
{
    EXPECT_EQ(ZRKCreateRuntimeDither(nullptr), nullptr);
    // Here 1 means failure, the reverse of the switch list calls.
    EXPECT_EQ(ZRKSetDthMgr(nullptr, &mgr_), 1);
    EXPECT_EQ(ZRKGetDthDataSingleInfo(nullptr, 0, 0), nullptr);
    EXPECT_EQ(ZRKGetDthOffDataSingleInfo(nullptr, 0, 0), nullptr);
    // This object never gets a manager, so its lookup has nothing to return.
    ZRKRuntimeDither *rd = ZRKCreateRuntimeDither(mem_);
    EXPECT_EQ(ZRKGetDthDataSingleInfo(rd, 0, 0), nullptr);
    ZRKRuntimeDither *three = Make(3);
    EXPECT_EQ(ZRKGetDthDataSingleInfo(three, 0, 13), nullptr);
}

} // namespace
