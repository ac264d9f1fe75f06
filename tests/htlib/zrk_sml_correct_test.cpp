#include "htlib/zrk_sml_correct.h"

#include <gtest/gtest.h>

#include <vector>

#include "htlib/zrk_clr_mgr.h"
#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"

namespace {

using ZrkSmlCorrectTest = ZrkFixture;

// Curve 10 x level over 256 levels.
std::vector<uint32_t> Linear()
{
    std::vector<uint32_t> c(256);
    for (uint32_t l = 0; l < 256; ++l) c[l] = 10 * l;
    return c;
}

TEST_F(ZrkSmlCorrectTest, CurveArithmeticByHand)
{
    EXPECT_EQ(ZRKSmlPositionShift(256), 8);
    EXPECT_EQ(ZRKSmlPositionShift(512), 7);
    EXPECT_EQ(ZRKSmlPositionShift(1), 16);
    const std::vector<uint32_t> c = Linear();
    // Eight times the rise per level on a straight stretch.
    EXPECT_EQ(ZRKSmlGetSlope(c.data(), 255), 80u);
    // Fewer than eight levels of rise read the first entry for the missing ones:
    // (32 x 20 + 6 x 40 + 40) / 12.
    EXPECT_EQ(ZRKSmlGetSlope(c.data(), 4), 76u);
    // Equal values at the end are stepped over.
    std::vector<uint32_t> flat_end = c;
    flat_end[255] = flat_end[254];
    EXPECT_EQ(ZRKSmlGetSlope(flat_end.data(), 255), 80u);

    EXPECT_EQ(ZRKSmlInterpolation(c.data(), 256, (3 << 8) + 128), 35u);
    EXPECT_EQ(ZRKSmlInterpolation(c.data(), 256, -5), 0u);
    // Beyond the last level: extended with the slope, 10 per level.
    EXPECT_EQ(ZRKSmlInterpolation(c.data(), 256, 257 << 8), 2570u);

    EXPECT_EQ(ZRKSmlGetIndex(c.data(), 256, 35, 0), 896u); // 3.5 levels
    EXPECT_EQ(ZRKSmlGetIndex(c.data(), 256, 35, 200), 896u);
    EXPECT_EQ(ZRKSmlGetIndex(c.data(), 256, 0, 0), 0u);
    // Above the curve's end, starting there: extrapolated two levels past 255.
    EXPECT_EQ(ZRKSmlGetIndex(c.data(), 256, 2570, 255), 257u << 8);
    // A curve that never rises has no slope; the position stays finite.
    const std::vector<uint32_t> zero(256, 0);
    EXPECT_GT(ZRKSmlGetIndex(zero.data(), 256, 100, 255), 255u << 8);
}

TEST_F(ZrkSmlCorrectTest, DutyScalingAndStates)
{
    ZRKClrMgr *clr = ZRKCreateClrMgr(1, 2, 12, mgr_);
    const int32_t n = ZRKGetOutputColorNum(clr);
    ASSERT_GT(n, 1);
    std::vector<uint32_t> tables(size_t(n) * 3 * 4);
    ZRKPRCL2SmlCorrectData d{};
    for (int32_t i = 0; i < n; ++i) {
        for (int t = 0; t < 3; ++t) d.table[i][t] = tables.data() + (i * 3 + t) * 4;
        for (int l = 0; l < 4; ++l) d.table[i][1][l] = 1000 + l;
        d.src_state[i] = d.dst_state[i] = kZRKSmlStateCorrected;
    }
    d.grad_num = 4;
    d.clr = clr;
    std::vector<int32_t> duty(12, 1024);
    duty[1] = 1536;
    ASSERT_EQ(ZRKControlInkWeightPRCL2SmlByRate(&d, duty.data()), 0);
    EXPECT_EQ(d.table[0][1][3], 1003u); // 1024 leaves every value alone
    EXPECT_EQ(d.table[1][1][0], 1500u);
    // BRS needs the final table prepared first.
    EXPECT_EQ(ZRKSetBrsExcutedInkWeight(&d, duty.data(), ZRKGetOutputColorCode(clr, 0)), 1);
    ASSERT_EQ(ZRKPrepareFinalWeightTable(&d), 0);
    EXPECT_EQ(d.dst_state[0], kZRKSmlStateFinal);
    EXPECT_EQ(ZRKControlInkWeightPRCL2SmlByRate(nullptr, duty.data()), 1);

    EXPECT_EQ(ZRKCheckMDFParam(nullptr, clr), 0);
    EXPECT_EQ(ZRKCheckMDFParam(duty.data(), clr), 0);
    duty[0] = 4097;
    EXPECT_EQ(ZRKCheckMDFParam(duty.data(), clr), 1);
    duty[0] = -1; // taken unsigned
    EXPECT_EQ(ZRKCheckMDFParam(duty.data(), clr), 1);
}

TEST_F(ZrkSmlCorrectTest, UncorrectedCurvesMustRiseAndStayBelowTheLimit)
{
    ZRKClrMgr *clr = ZRKCreateClrMgr(1, 2, 12, mgr_);
    const int32_t n = ZRKGetOutputColorNum(clr);
    std::vector<std::vector<int32_t>> rates(size_t(n), std::vector<int32_t>(4 * 3));
    ZRKPRCL2SmlData set{};
    for (int32_t i = 0; i < n; ++i) {
        for (int l = 0; l < 4; ++l) rates[i][l * 3] = 100 * l;
        set.color[i] = {4, 3, {1, 2, 4}, rates[i].data()};
    }
    const ZRKSmlCorrectSources none{};
    ZRKPRCL2SmlCorrectData *d = ZRKCreatePRCL2SmlCorrectData(&set, &none, clr, mgr_);
    ASSERT_NE(d, nullptr);
    // Weight x rate summed over the sizes.
    EXPECT_EQ(d->table[0][0][3], 300u);
    EXPECT_EQ(d->table[0][1][3], 300u);
    EXPECT_EQ(d->src_state[0], kZRKSmlStateCorrected);
    EXPECT_EQ(ZRKDeletePRCL2SmlCorrectData(d, mgr_), 0);
    EXPECT_EQ(ZRKDeletePRCL2SmlCorrectData(nullptr, mgr_), kZRKSmlCorrectNull);

    rates[1][2 * 3] = 50; // falls from 100 to 50
    const size_t before = ZRKGetAllMemSize(mgr_);
    EXPECT_EQ(ZRKCreatePRCL2SmlCorrectData(&set, &none, clr, mgr_), nullptr);
    EXPECT_EQ(Slot(), kZRKSmlCorrectBadCurve);
    EXPECT_EQ(ZRKGetAllMemSize(mgr_), before);
}

} // namespace

namespace {

// Every output ink: one dot size of weight 10 with rate 10 x level over 256 levels, so the
// uncorrected curve is 100 x level.
class ZrkSmlCorrectSetTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        clr_ = ZRKCreateClrMgr(1, 2, 12, mgr_);
        for (int l = 0; l < 256; ++l) rates_[l] = 10 * l;
        for (int32_t i = 0; i < ZRKGetOutputColorNum(clr_); ++i) set_.color[i] = {256, 1, {10}, rates_};
    }
    ZRKClrMgr *clr_ = nullptr;
    int32_t rates_[256];
    ZRKPRCL2SmlData set_{};
};

TEST_F(ZrkSmlCorrectSetTest, PatternDitherUpperValueThroughTheCorrectedRates)
{
    const ZRKSmlCorrectSources none{};
    ZRKPRCL2SmlCorrectData *d = ZRKCreatePRCL2SmlCorrectData(&set_, &none, clr_, mgr_);
    ASSERT_NE(d, nullptr);
    // Twice the ink: corrected level i has the rate of level 2i, 20 x i.
    const std::vector<int32_t> duty(12, 2048);
    ASSERT_EQ(ZRKControlInkWeightPRCL2SmlByRate(d, duty.data()), 0);
    ZRKPRCL2SmlDataMgr mgr{&set_, d, nullptr};
    const int32_t code = ZRKGetOutputColorCode(clr_, 0);
    std::vector<int32_t> corrected(256);
    ASSERT_EQ(ZRKGetSDMSmlTable(&mgr, corrected.data(), code), 0);
    EXPECT_EQ(corrected[7], 140);
    EXPECT_EQ(corrected[200], 2550); // past the table's end: its last level
    // Base level 8 (sum 80) is reached exactly at corrected level 4; base level 7 (sum 70) lies
    // halfway between corrected levels 3 and 4, and the higher one is taken.
    EXPECT_EQ(ZRKCalibPatternDitherUpperValue(&mgr, 8, 0, code, clr_, mgr_), 4);
    EXPECT_EQ(ZRKCalibPatternDitherUpperValue(&mgr, 7, 0, code, clr_, mgr_), 4);
    EXPECT_EQ(ZRKCalibPatternDitherUpperValue(&mgr, 256, 0, code, clr_, mgr_), -1);
}

TEST_F(ZrkSmlCorrectSetTest, CalibrationTableMovesTheCorrectedCurve)
{
    const int32_t code = ZRKGetOutputColorCode(clr_, 1);
    qrtest::ZrkCalib calib;
    qrtest::ZrkCalibTable table{code, {}};
    // Each level reads the curve half a level further up (16 units per level).
    for (int l = 0; l < 256; ++l) table.values[l] = static_cast<int16_t>(16 * l + 8);
    calib.tables = {table};
    const qrtest::Bytes blob = qrtest::WriteZrkCalib(calib);
    ZRKSmlCorrectSources src{};
    src.calibration = {Exact(blob), blob.size()};
    ZRKPRCL2SmlCorrectData *d = ZRKCreatePRCL2SmlCorrectData(&set_, &src, clr_, mgr_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->table[1][1][10], 1050u);
    EXPECT_EQ(d->table[0][1][10], 1000u); // no table for this ink
    // The blob's own size word is checked against what the host really handed over.
    src.calibration.size = blob.size() - 1;
    EXPECT_EQ(ZRKCreatePRCL2SmlCorrectData(&set_, &src, clr_, mgr_), nullptr);
}

} // namespace
