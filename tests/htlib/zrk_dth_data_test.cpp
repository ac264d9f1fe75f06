/*
 * Checks how dither thresholds are laid out in 32-bit words and how their descriptors are shared
 * between inks and areas. Each test registers matrices with the fake host, lets ResMgr build the
 * switch and offset resources around them, and hands the resulting manager to the creation calls.
 * Expected words come from reading the same thresholds back through that manager. The matrices
 * have to be registered before ResMgr runs, because a matrix that cannot be found makes the
 * manager's creation fail.
 */
#include "htlib/zrk_dth_data.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_res_mgr.h"
#include "htlib/zrk_res_mgr.h"
#include "support/zrk_dither_writer.h"
#include "zrk_fixture.h"

namespace {

constexpr int32_t kSwitch = 40, kMatrixA = 41, kMatrixB = 42, kOffset = 50;

class ZrkDthDataTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        host_.reset_resources();
        clr_ = ZRKCreateClrMgr(1, 2, 12, mgr_);
        // The helper below relies on four output inks: it writes four offset entries, and each
        // area has to list four matrices. When this assertion fails, GoogleTest skips the test
        // body.
        ASSERT_EQ(ZRKGetOutputColorNum(clr_), 4);
    }
    // Matrix value at (x, y): y x width + x, on the 12-bit scale.
    static qrtest::Bytes Matrix(int w, int h, int shift = 0)
    {
        // All values in a matrix differ, so a misplaced threshold shows. A 64 x 64 matrix ends at
        // 4095, the largest 12-bit value; more than 4096 values would be refused by the matrix
        // parser.
        qrtest::ZrkPlainMatrix m;
        m.width = w;
        m.height = h;
        m.shift = shift;
        for (int i = 0; i < w * h; ++i) m.values.push_back(static_cast<uint16_t>(i));
        return qrtest::WriteZrkPlainMatrix(m);
    }
    ZRKDthResMgr *ResMgr(const std::vector<std::vector<uint16_t>> &areas)
    {
        // Each inner list gives one area's matrix ids by dither-off position, which need not equal
        // the output ink's index. Type 1 holds a single area, type 2 several.
        qrtest::ZrkDitherSwitch sw;
        sw.type = areas.size() > 1 ? 2 : 1;
        sw.areas = areas;
        host_.add_resource(kSwitch, qrtest::WriteZrkDitherSwitch(sw));
        qrtest::ZrkDitherOffset off;
        // An entry is numerator, denominator and addend of the horizontal offset, then the same
        // for the vertical one: entry 2 gives 2 x width / 1 + 0 across and 0 down.
        for (int i = 0; i < 4; ++i) off.entries.push_back({uint8_t(i), 1, 0, 0, 1, 0});
        host_.add_resource(kOffset, qrtest::WriteZrkDitherOffset(off));
        const ZRK_CALLBACK_FUNC &cb = host_.callbacks();
        cache_ = ZRKCreateResMgr(cb.get_resource, cb.free_resource, cb.context, cb.memcpy, mgr_);
        return ZRKCreateDthResMgr(kSwitch, kOffset, clr_, host_.callbacks().strncmp, cache_, mgr_);
    }
    ZRKClrMgr *clr_ = nullptr;
    ZRKResMgr *cache_ = nullptr;
};

// Order 1, 64 x 64, four-pixel fetches: rows of 68 thresholds, the last four from the row
// shift V further down; 16-bit thresholds pack two to a word, 34 words a row.
TEST_F(ZrkDthDataTest, RowByRowLayoutWithExtensionColumns)
{
    host_.add_resource(kMatrixA, Matrix(64, 64, 3));
    ZRKDthResMgr *res = ResMgr({{kMatrixA, kMatrixA, kMatrixA, kMatrixA}});
    ASSERT_NE(res, nullptr);
    const int32_t sv = ZRKGetDthResMgrShiftV(res, 0, 0);
    ZRKDthLayout layout{1, 8192, 2, 4, 1, 1};
    ZRKDthSingleInfo *d = ZRKCreateDthSingleInfo(res, &layout, 0, 0, mgr_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->stride, 68);
    EXPECT_EQ(ZRKGetMemSize(mgr_, d->thresholds), 64 * 34 * 4);
    auto at = [&](int row, int k) {
        // The stride is even, so the parity of k picks the half: row 1, column 5 is threshold 68 +
        // 5 = 73, the high half of word 36.
        const uint32_t w = d->thresholds[(row * 68 + k) / 2];
        return (k % 2 == 0 ? w : w >> 16) & 0xFFFF;
    };
    for (int row : {0, 63}) {
        EXPECT_EQ(at(row, 0), 8192u + ZRKGetDthResMgrThresh(res, 0, 0, 0, row));
        EXPECT_EQ(at(row, 63), 8192u + ZRKGetDthResMgrThresh(res, 0, 0, 63, row));
        // Row 63 tests the wrap: with a shift of 3 its extra columns come from row (63 + 3) % 64 =
        // 2.
        const int below = (row + sv) % 64;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(at(row, 64 + k), 8192u + ZRKGetDthResMgrThresh(res, 0, 0, k, below));
    }
    // Four-byte thresholds without fetch extension.
    layout = {1, 0, 4, 1, 1, 1};
    // With base 0 and a whole word per threshold, index 64 + 5 is row 1, column 5, whose value is
    // 69.
    d = ZRKCreateDthSingleInfo(res, &layout, 0, 0, mgr_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->stride, 64);
    EXPECT_EQ(d->thresholds[64 + 5], uint32_t(ZRKGetDthResMgrThresh(res, 0, 0, 5, 1)));
}

TEST_F(ZrkDthDataTest, RowPairLayoutNeedsEvenSides)
{
    host_.add_resource(kMatrixA, Matrix(4, 4));
    host_.add_resource(kMatrixB, Matrix(4, 3));
    ZRKDthResMgr *res = ResMgr({{kMatrixA, kMatrixB, kMatrixA, kMatrixA}});
    ASSERT_NE(res, nullptr);
    // Order 2 pairs rows, the upper one in the low half of the word: for the 4 x 4 matrix, word 1
    // is 1 | 5 << 16.
    ZRKDthLayout layout{2, 0, 2, 0, 1, 1};
    const int32_t even = ZRKGetOutputColorOrderByDthOff(clr_, 0);
    ZRKDthSingleInfo *d = ZRKCreateDthSingleInfo(res, &layout, 0, even, mgr_);
    ASSERT_NE(d, nullptr);
    // Column 1 of rows 0 and 1 share the second word.
    EXPECT_EQ(d->thresholds[1], uint32_t(ZRKGetDthResMgrThresh(res, 0, even, 1, 0)) |
                                    uint32_t(ZRKGetDthResMgrThresh(res, 0, even, 1, 1)) << 16);
    // Position 1 names the 4 x 3 matrix, whose last row has no partner.
    const int32_t odd = ZRKGetOutputColorOrderByDthOff(clr_, 1);
    EXPECT_EQ(ZRKCreateDthSingleInfo(res, &layout, 0, odd, mgr_), nullptr);
    EXPECT_EQ(Slot(), kZRKDthOddMatrix);
}

TEST_F(ZrkDthDataTest, SharedMatricesAndAreaRules)
{
    host_.add_resource(kMatrixA, Matrix(8, 8));
    host_.add_resource(kMatrixB, Matrix(4, 4));
    ZRKDthResMgr *res = ResMgr({{kMatrixA, kMatrixA, kMatrixB, kMatrixA}, {kMatrixB, kMatrixA, kMatrixB, kMatrixB}});
    ASSERT_NE(res, nullptr);
    ASSERT_EQ(ZRKGetDthResAreaNum(res), 2);
    ZRKPRCL2DthDataMgr mgr{};
    mgr.area_count = 2;
    const ZRKDthLayout layout{1, 8192, 2, 4, 1, 1};
    int32_t count = 0;
    for (int a = 0; a < 2; ++a) {
        // Both calls get the whole area array and the running count, so area 1 reuses the
        // descriptors area 0 made and the count stays at 2.
        ASSERT_NE(ZRKCreatePRCL2DthData(res, mgr.areas, a, &layout, &count, clr_, mgr_), nullptr);
        mgr.offsets[a] = ZRKCreatePRCL2DthOffData(res, a, clr_, mgr_);
    }
    mgr.desc_count = count;
    EXPECT_EQ(count, 2); // two distinct matrices over both areas
    ZRKDthSingleInfo *list[24] = {};
    EXPECT_EQ(ZRKGetPRCL2DthSingleInfoDataList(&mgr, list), 2);
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i < 4; ++i) {
            ZRKDthSingleInfo *d = ZRKGetPRCL2DthDataMgrDthSingleInfo(&mgr, a, i);
            ASSERT_NE(d, nullptr);
            const int32_t pos = ZRKSherchPRCL2DthSingleInfoData(&mgr, list, 2, a, i);
            ASSERT_GE(pos, 0);
            EXPECT_EQ(list[pos], d);
        }
    EXPECT_EQ(ZRKGetPRCL2DthDataMgrDthInfo(&mgr, 2), nullptr);
    EXPECT_EQ(ZRKGetPRCL2DthDataMgrDthSingleInfo(&mgr, 0, 12), nullptr);
    EXPECT_EQ(ZRKGetPRCL2DthDataMgrDthSingleInfo(&mgr, 0, 4), nullptr); // past the output inks
    EXPECT_EQ(ZRKGetPRCL2DthDataMgrDthOffSingleInfo(&mgr, -1, 0), nullptr);
    const int32_t *pair = ZRKGetPRCL2DthDataMgrDthOffSingleInfo(&mgr, 0, 0);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair[0], ZRKGetDthResMgrOffsetH(res, 0, 0));
    // With one area every area argument gives area 0.
    mgr.area_count = 1;
    EXPECT_EQ(ZRKGetPRCL2DthDataMgrDthInfo(&mgr, 5), mgr.areas[0]);

    // Shared descriptors are freed once.
    const size_t before = host_.live_blocks();
    // This takes the area array, not the manager, so the area_count of 1 set above does not keep
    // area 1 from being freed.
    EXPECT_EQ(ZRKDeletePRCL2DthData(mgr.areas, mgr_), 0);
    EXPECT_EQ(before - host_.live_blocks(), 2u * 2 + 2); // two descriptors with buffers, two blocks
    EXPECT_EQ(ZRKDeletePRCL2DthData(nullptr, mgr_), kZRKDthDataNull);
    EXPECT_EQ(ZRKDeletePRCL2DthOffData(nullptr, mgr_), kZRKDthOffDataNull);
    EXPECT_EQ(ZRKDeletePRCL2DthDataMgr(nullptr, mgr_), kZRKDthDataMgrNull);
}

} // namespace
