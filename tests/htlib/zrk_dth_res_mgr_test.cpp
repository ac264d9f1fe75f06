#include "htlib/zrk_dth_res_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_res_mgr.h"
#include "support/zrk_dither_writer.h"
#include "support/zrk_sample_resources.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;

class ZrkDthResMgrTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        for (auto &[id, bytes] : qrtest::ZrkSampleResources()) host_.add_resource(id, bytes);
        const ZRK_CALLBACK_FUNC &cb = host_.callbacks();
        cache_ = ZRKCreateResMgr(cb.get_resource, cb.free_resource, cb.context, cb.memcpy, mgr_);
        clr_ = ZRKCreateClrMgr(1, 2, 12, mgr_);
    }
    ZRKDthResMgr *Create(int32_t switch_id, int32_t offset_id = qrtest::kZrkSampleOffset)
    {
        return ZRKCreateDthResMgr(switch_id, offset_id, clr_, host_.callbacks().strncmp, cache_, mgr_);
    }
    ZRKResMgr *cache_ = nullptr;
    ZRKClrMgr *clr_ = nullptr;
};

TEST_F(ZrkDthResMgrTest, SwitchTableSharesMatrices)
{
    ZRKDthResMgr *m = Create(qrtest::kZrkSampleSwitch);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ZRKGetDthResAreaNum(m), 1);
    // Switch list in dither-off order: 41, 41, 42, 41. Output 1 (code 2) is dither-off 2: the UBEC matrix.
    EXPECT_EQ(ZRKIsSameDth(m, 0, 0, 0, 3), 1);
    EXPECT_EQ(ZRKIsSameDth(m, 0, 0, 0, 1), 0);
    EXPECT_EQ(ZRKIsSameDth(m, 0, 0, 0, 4), -1);
    EXPECT_EQ(ZRKGetDthResMgrUBECBlockSize(m, 0, 1), 8);
    EXPECT_EQ(ZRKGetDthResMgrUBECBlockSize(m, 0, 0), -1);
    EXPECT_EQ(ZRKGetDthResMgrSizeH(m, 0, 0), 8);
    EXPECT_EQ(ZRKGetDthResMgrSizeV(m, 0, 1), 4);
    EXPECT_EQ(ZRKGetDthResMgrSizeH(m, 1, 0), -1); // no second area
    EXPECT_EQ(host_.get_calls(qrtest::kZrkSamplePlainMatrix), 1);
    // Offsets by dither-off position: output 0 (code 1) is position 1 {1/2, 0; 1/4, 0} on 8 x 4.
    EXPECT_EQ(ZRKGetDthResMgrOffsetH(m, 0, 0), 4);
    EXPECT_EQ(ZRKGetDthResMgrOffsetV(m, 0, 0), 1);
    EXPECT_EQ(ZRKGetDthResMgrOffsetH(m, 0, 2), 6); // position 3 {3/4, 0}: 8 x 3 / 4
    EXPECT_EQ(Slot(), 0);
    EXPECT_EQ(ZRKDeleteDthResMgr(m, mgr_), 0); // each shared parser once (ASan sees a second free)
    EXPECT_EQ(ZRKDeleteDthResMgr(nullptr, mgr_), kZRKDthResMgrNull);
}

TEST_F(ZrkDthResMgrTest, PlainMatrixAsSwitchIdGivesOneAreaAndClearsTheSlot)
{
    ZRKSetErrorInfo(4242);
    ZRKDthResMgr *m = Create(qrtest::kZrkSamplePlainMatrix);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Slot(), 0);
    EXPECT_EQ(ZRKGetDthResAreaNum(m), 1);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(ZRKIsSameDth(m, 0, 0, 0, i), 1);
    EXPECT_EQ(host_.get_calls(qrtest::kZrkSamplePlainMatrix), 1);
}

TEST_F(ZrkDthResMgrTest, FailuresGiveNull)
{
    // Seven areas: the switch parser refuses (5156), the fallback to a matrix fails with 4951.
    qrtest::ZrkDitherSwitch seven;
    seven.type = 2;
    seven.areas.assign(7, {41, 41, 41, 41});
    host_.add_resource(60, qrtest::WriteZrkDitherSwitch(seven));
    EXPECT_EQ(Create(60), nullptr);
    EXPECT_EQ(Slot(), kZRKDthBadSignature);

    qrtest::ZrkDitherSwitch short_list;
    short_list.areas = {{41, 41, 41}}; // fewer inks than the colour set's four
    host_.add_resource(61, qrtest::WriteZrkDitherSwitch(short_list));
    EXPECT_EQ(Create(61), nullptr);

    qrtest::ZrkDitherSwitch missing;
    missing.areas = {{41, 41, 99, 41}};
    host_.add_resource(62, qrtest::WriteZrkDitherSwitch(missing));
    EXPECT_EQ(Create(62), nullptr);

    EXPECT_EQ(Create(qrtest::kZrkSampleSwitch, 77), nullptr); // no offset resource
    EXPECT_EQ(Create(70), nullptr);                           // no switch resource
    EXPECT_EQ(ZRKCreateDthResMgr(40, 50, nullptr, host_.callbacks().strncmp, cache_, mgr_), nullptr);
}

TEST_F(ZrkDthResMgrTest, BlockViewOfAPlainMatrix)
{
    ZRKDthResMgr *m = Create(qrtest::kZrkSampleSwitch);
    ASSERT_NE(m, nullptr);
    // The sample plain matrix is 8 x 4 with value (i x 19 mod 32) x 128 at index i = x + 8y.
    auto value = [](int x, int y) { return ((x + 8 * y) * 19) % 32 * 128; };
    // Block 1 of 4 x 2 blocks: columns 4 to 7 of rows 0 and 1.
    std::vector<int> block;
    for (int y = 0; y < 2; ++y)
        for (int x = 4; x < 8; ++x) block.push_back(value(x, y));
    std::vector<int> sorted = block;
    std::sort(sorted.begin(), sorted.end());
    for (int q = 0; q < 8; ++q) {
        int32_t order = -1;
        EXPECT_EQ(ZRKGetDthResMgrUBECThresh(m, 0, 0, 1, q, 4, 2, &order), sorted[q]) << q;
        EXPECT_EQ(order, std::find(sorted.begin(), sorted.end(), block[q]) - sorted.begin()) << q;
    }
    int32_t order = 0;
    EXPECT_EQ(ZRKGetDthResMgrUBECThresh(m, 0, 0, 4, 0, 4, 2, &order), -1); // rows 4 and 5 do not exist
    EXPECT_EQ(ZRKGetDthResMgrUBECThresh(m, 0, 0, 0, 8, 4, 2, &order), -1);
    EXPECT_EQ(ZRKGetDthResMgrUBECThresh(m, 0, 0, 0, 0, 0, 2, &order), -1);
    EXPECT_EQ(ZRKGetDthResMgrUBECThresh(m, 0, 0, 0, 0, 4, 2, nullptr), -1);
    EXPECT_EQ(ZRKGetDthResMgrUBECThresh(m, 0, 0, 0, 0, 16, 16, &order), -1);
    EXPECT_EQ(ZRKGetDthResMgrThresh(m, 0, 0, 5, 3), value(5, 3));

    // The block-code matrix: only its own block size; thresholds through the stored orders.
    EXPECT_EQ(ZRKGetDthResMgrUBECThresh(m, 0, 1, 3, 2, 4, 2, &order), 3 * 512 + 2 * 64);
    EXPECT_EQ(order, 5);
    EXPECT_EQ(ZRKGetDthResMgrUBECThresh(m, 0, 1, 3, 2, 2, 4, &order), -1);
    // (x, y) = (5, 3): block 2 x (3 / 2) + 5 / 4 = 3, entry 1 + 4 x 1 = 5 with order 2: entry 2.
    EXPECT_EQ(ZRKGetDthResMgrThresh(m, 0, 1, 5, 3), 3 * 512 + 2 * 64);
    EXPECT_EQ(ZRKGetDthResMgrThresh(m, 0, 1, 13, 3), 3 * 512 + 2 * 64); // wraps horizontally
    EXPECT_EQ(ZRKGetDthResMgrThresh(m, 0, 1, 5, 4), -1);
}

} // namespace
