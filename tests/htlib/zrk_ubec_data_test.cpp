#include "htlib/zrk_ubec_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_sml_correct.h"
#include "htlib/zrk_sml_data.h"
#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"

namespace {

using ZrkUbecDataTest = ZrkFixture;

TEST_F(ZrkUbecDataTest, PostDecodeTableOfEightPixelBlocks)
{
    std::vector<uint32_t> post(256, 0xDEAD);
    std::vector<int32_t> index(9 * 9 * 9, -1);
    ZRKUbecPostDecodeTable(8, post.data(), index.data());
    auto at = [&](int a, int m, int s) { return index[(a * 9 + m) * 9 + s]; };
    EXPECT_EQ(post[0], 0u);           // empty block
    EXPECT_EQ(post[1], 1u);           // one small dot
    EXPECT_EQ(post[at(0, 0, 2)], 5u); // two small dots: base 4 "11"
    EXPECT_EQ(post[at(0, 1, 1)], 6u); // small then medium: "12"
    EXPECT_EQ(post[at(1, 0, 0)], 3u);
    EXPECT_EQ(post[at(8, 0, 0)], 0xFFFFu);
    EXPECT_EQ(at(8, 0, 0), 164); // the last of 165 populations
    EXPECT_EQ(at(4, 4, 1), 0);   // more dots than pixels
    EXPECT_EQ(post[165], 0xDEADu);
}

TEST_F(ZrkUbecDataTest, ThinningKeepsExactlyKEntries)
{
    std::vector<uint32_t> dec(256), enc(257);
    ASSERT_EQ(ZRKGetDbgDecTable(dec.data(), 100, 100), 0);
    ASSERT_EQ(ZRKGetDbgEncTable(enc.data(), 100, 100), 0);
    for (int entries : {40, 62, 100, 255}) {
        SCOPED_TRACE(entries);
        std::vector<uint8_t> levels(256, 0);
        std::vector<uint16_t> codes(256, 0);
        for (int p = 0; p < entries; ++p) {
            levels[p] = static_cast<uint8_t>(p * 254 / entries);
            codes[p] = static_cast<uint16_t>(p + 1);
        }
        levels[entries] = 255;
        codes[entries] = static_cast<uint16_t>(entries);
        ZRKUbecThinOut(levels.data(), codes.data(), entries, 32, enc.data(), dec.data());
        EXPECT_EQ(levels[31], 255);
        for (int p = 1; p < 31; ++p) EXPECT_LE(levels[p - 1], levels[p]) << p;
        // Nothing past the row of K entries was touched beyond the list itself.
        for (int p = std::max(32, entries + 1); p < 256; ++p) EXPECT_EQ(levels[p], 0) << p;
    }
    // 40 entries: the first 2 x 32 - 40 - 2 = 22 stay, the next 18 merge pairwise into 9.
    std::vector<uint8_t> levels(256, 0);
    std::vector<uint16_t> codes(256, 0);
    for (int p = 0; p < 40; ++p) levels[p] = static_cast<uint8_t>(2 * p), codes[p] = static_cast<uint16_t>(p);
    levels[40] = 255;
    ZRKUbecThinOut(levels.data(), codes.data(), 40, 32, enc.data(), dec.data());
    EXPECT_EQ(levels[21], 42);
    EXPECT_EQ(codes[21], 21);
    EXPECT_EQ(levels[22], 45); // mean of 44 and 46 through the linear double gamma
    EXPECT_EQ(codes[22], 22);
    EXPECT_EQ(levels[30], 77); // mean of 76 and 78
}

// Four halftone colours on one 4 x 2 block with thresholds 100 to 800 and one dot size whose
// rate is 20 per level, under a linear double gamma.
class ZrkUbecOneBlockTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        clr_ = ZRKCreateClrMgr(1, 2, 12, mgr_);
        ASSERT_EQ(ZRKGetHalftoneColorNum(clr_), 4);
        ASSERT_EQ(ZRKGetDbgDecTable(colour_.decode_table, 100, 100), 0);
        ASSERT_EQ(ZRKGetDbgEncTable(colour_.encode_table, 100, 100), 0);
        for (int l = 0; l < 256; ++l) rates_[l] = 20 * l > 4080 ? 4080 : 20 * l;
        for (int i = 0; i < 4; ++i) {
            base_.color[i] = {256, 1, {10}, rates_};
            area_.ubec[i] = &block_;
        }
        dth_.area_count = 1;
        dth_.areas[0] = &area_;
    }

    ZRKClrMgr *clr_ = nullptr;
    ZRKPRCL2LutColorData colour_{};
    ZRKPRCL2LutSlc slice_{&colour_, kZRKLutSlcType3D};
    int32_t rates_[256];
    ZRKPRCL2SmlData base_{};
    int32_t thresholds_[8] = {100, 200, 300, 400, 500, 600, 700, 800};
    int32_t orders_[8] = {7, 6, 5, 4, 3, 2, 1, 0};
    ZRKDthUBECSingleInfo block_{4, 2, 1, 1, 0, 0, thresholds_, orders_};
    ZRKPRCL2DthAreaBlock area_{};
    ZRKPRCL2DthDataMgr dth_{};
};

// The block gains a dot every five levels, the last at level 40.
TEST_F(ZrkUbecOneBlockTest, RecordsOfOneBlockByHand)
{
    ZRKPRCL2SmlDataMgr sml{&base_, nullptr, nullptr};
    ZRKPRCL2UBECDataMgr *mgr = ZRKCreatePRCL2UBECDataMgr(&slice_, &sml, &dth_, 1, 0, 1, clr_, mgr_);
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(ZRKGetPRCL2UBECAreaNum(mgr), 1);
    EXPECT_EQ(mgr->built, 1); // equal inputs share one record
    const ZRKUBECDblDecSingleInfo *r = ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(mgr, 0, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(mgr, 0, 3), r);
    EXPECT_EQ(ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(mgr, 0, 4), nullptr);
    EXPECT_EQ(r->codes, 32);
    EXPECT_EQ(r->patterns, 256);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(r->encode[k], 5 * (k + 1)) << k;
        EXPECT_EQ(r->pre_decode[k], k + 1) << k; // population of k + 1 small dots
    }
    EXPECT_EQ(r->encode[8], 255);
    EXPECT_EQ(r->encode[9], 0);
    // Orders 7, 6, ..., 0 at three bits each: 0x53977.
    EXPECT_EQ(std::vector<uint8_t>(r->order, r->order + 8), (std::vector<uint8_t>{0x77, 0x39, 0x05, 0, 0, 0, 0, 0}));

    const size_t before = host_.live_blocks();
    EXPECT_EQ(ZRKDeletePRCL2UBECDataMgr(mgr, mgr_), 0);
    EXPECT_EQ(before - host_.live_blocks(), 4u + 1 + 1 + 1); // one record's four tables, record, array, manager
    EXPECT_EQ(ZRKDeletePRCL2UBECDataMgr(nullptr, mgr_), kZRKUbecMgrNull);

    // Two areas and a slice without double gamma are refused with their codes.
    dth_.area_count = 2;
    EXPECT_EQ(ZRKCreatePRCL2UBECDataMgr(&slice_, &sml, &dth_, 1, 0, 1, clr_, mgr_), nullptr);
    EXPECT_EQ(Slot(), kZRKUbecAreaCount);
    ZRKSetErrorInfo(0);
    dth_.area_count = 1;
    EXPECT_EQ(ZRKCreatePRCL2UBECDataMgr(nullptr, &sml, &dth_, 1, 0, 1, clr_, mgr_), nullptr);
    EXPECT_EQ(Slot(), kZRKUbecNoDblGamma);
}

// The same block through calibrated rates: every ink's calibration table reads the curve at twice
// the level (32 units per level), so the rate at level l becomes that of level 2l, 40 x l. The
// block then gains a dot every two and a half levels: at the first l with 40 (l + 1) above
// 100, 200, ..., 800.
TEST_F(ZrkUbecOneBlockTest, CalibratedRatesMoveTheSteps)
{
    qrtest::ZrkCalib calib;
    for (int i = 0; i < 4; ++i) {
        qrtest::ZrkCalibTable t{ZRKGetOutputColorCode(clr_, i), {}};
        for (int l = 0; l < 256; ++l) t.values[l] = static_cast<int16_t>(32 * l);
        calib.tables.push_back(t);
    }
    const qrtest::Bytes blob = qrtest::WriteZrkCalib(calib);
    ZRKSmlCorrectSources src{};
    src.calibration = {Exact(blob), blob.size()};
    ZRKPRCL2SmlCorrectData *correct = ZRKCreatePRCL2SmlCorrectData(&base_, &src, clr_, mgr_);
    ASSERT_NE(correct, nullptr);
    ZRKPRCL2SmlDataMgr sml{&base_, correct, nullptr};

    const std::vector<uint8_t> steps[2] = {{5, 10, 15, 20, 25, 30, 35, 40, 255}, {2, 5, 7, 10, 12, 15, 17, 20, 255}};
    for (int32_t calibrated : {0, 1}) {
        SCOPED_TRACE(calibrated);
        ZRKPRCL2UBECDataMgr *mgr = ZRKCreatePRCL2UBECDataMgr(&slice_, &sml, &dth_, 1, calibrated, 1, clr_, mgr_);
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->built, 1);
        const ZRKUBECDblDecSingleInfo *r = ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(mgr, 0, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(r->encode, r->encode + 10), [&] {
            std::vector<uint8_t> row = steps[calibrated];
            row.push_back(0);
            return row;
        }());
        for (int k = 0; k < 8; ++k) EXPECT_EQ(r->pre_decode[k], k + 1) << k;
        EXPECT_EQ(ZRKDeletePRCL2UBECDataMgr(mgr, mgr_), 0);
    }
}

} // namespace
