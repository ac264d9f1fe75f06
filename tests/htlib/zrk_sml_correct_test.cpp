#include "htlib/zrk_sml_correct.h"

#include <gtest/gtest.h>

#include <vector>

#include "htlib/zrk_cfg_res.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_rate_res.h"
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

namespace {

// Correction through the ID list. Every output ink has three dot sizes of weights 1, 2 and 4 with
// rate l at level l, so its uncorrected curve is 7 x l. The correction mode (colour set 1, two-bit
// output, Micro "MW", ink set "12") gives every (ink, dot size) two positions in the ID list; the
// rate resource turns the mean ID at those positions into a gain.
class ZrkSmlCorrectIdTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        clr_ = ZRKCreateClrMgr(1, 2, 12, mgr_);
        ASSERT_EQ(ZRKGetOutputColorNum(clr_), 4);
        for (int l = 0; l < 256; ++l)
            for (int d = 0; d < 3; ++d) rates_[l * 3 + d] = l;
        for (int32_t i = 0; i < 4; ++i) {
            ASSERT_EQ(ZRKGetOutputDotNum(clr_, i), 3);
            set_.color[i] = {256, 3, {1, 2, 4}, rates_};
            code_[i] = ZRKGetOutputColorCode(clr_, i);
        }
        // IDs 10 and 21 at positions 1 and 2, 7 at position 3.
        ids_ = {0, 10, 21, 7};
        // Ink 0 maps every size to position 1; ink 1's smallest size to positions 1 and 2 (mean
        // 15), its others to position 3; inks 2 and 3 to position 1.
        for (int32_t i = 0; i < 4; ++i)
            for (int d = 0; d < 3; ++d) positions_[i][d] = {1, 255};
        positions_[1][0] = {1, 2};
        positions_[1][1] = positions_[1][2] = {3, 255};

        // Gains: a flat line at y gives 256 y + 32768 at every level. Ink 0: y = -1 (32512, raised
        // to 32768), y = 300 (109568, lowered to 98048), y = 64 (49152). Ink 1: the line through
        // (0, 0) and (255, 255) for its smallest size, 256 c + 32768 at the mean c; 1.0 for the
        // others. Ink 2 has no entry (no gain), ink 3 gains 1.0.
        rate_.columns = 3;
        rate_.entries = {{code_[0], {{0, -1, 255, -1}, {0, 300, 255, 300}, {0, 64, 255, 64}}},
                         {code_[1], {{0, 0, 255, 255}, {0, 128, 255, 128}, {0, 128, 255, 128}}},
                         {code_[3], {{0, 128, 255, 128}, {0, 128, 255, 128}, {0, 128, 255, 128}}}};
    }
    // Builds the correction with the current IDs, positions and configuration version.
    ZRKPRCL2SmlCorrectData *Build(bool long_list = false)
    {
        qrtest::ZrkCfg cfg;
        cfg.version = version_;
        cfg.names1 = {{"MW", 1}};
        cfg.names2 = {{"12", 1}};
        qrtest::ZrkCfgBlock block;
        block.values_per_entry = 2;
        // One entry per dot size, inks in dither-off order.
        for (int32_t q = 0; q < 4; ++q) {
            const int32_t o = ZRKGetOutputColorOrderByDthOff(clr_, q);
            for (int d = 0; d < 3; ++d) {
                std::vector<int> e = positions_[o][d];
                if (version_ == 3)
                    for (int &v : e) v = v == 255 ? 0xFFFF : v;
                block.entries.push_back(e);
            }
        }
        cfg.blocks = {block};
        cfg.records = {{1, 2, 1, 1, 0}};
        const qrtest::Bytes cfg_bytes = qrtest::WriteZrkCfg(cfg);
        const qrtest::Bytes rate_bytes = qrtest::WriteZrkRate(rate_);
        const qrtest::Bytes id_bytes = qrtest::WriteZrkCrctIds(ids_, long_list);
        const ZRK_CALLBACK_FUNC &cb = host_.callbacks();
        ZRKCfgResParser *cfg_parser = ZRKCreateCfgResParser(Exact(cfg_bytes), cfg_bytes.size(), cb.strncmp, mgr_);
        ZRKRateResParser *rate_parser = ZRKCreateRateResParser(Exact(rate_bytes), rate_bytes.size(), cb.strncmp, mgr_);
        EXPECT_NE(cfg_parser, nullptr);
        EXPECT_NE(rate_parser, nullptr);
        ZRKSmlCorrectSources src{{nullptr, 0}, Exact(id_bytes), cfg_parser, micro_, "12", 1, 2,
                                 cb.strncmp,   rate_parser};
        before_ = ZRKGetAllMemSize(mgr_);
        return ZRKCreatePRCL2SmlCorrectData(&set_, &src, clr_, mgr_);
    }

    ZRKClrMgr *clr_ = nullptr;
    int32_t rates_[256 * 3];
    ZRKPRCL2SmlData set_{};
    int32_t code_[4];
    std::vector<uint8_t> ids_;
    std::vector<int> positions_[4][3];
    qrtest::ZrkRate rate_;
    int version_ = 2;
    const char *micro_ = "MW";
    size_t before_ = 0;
};

TEST_F(ZrkSmlCorrectIdTest, GainsOfTheMeanIdsClampedPerDotSize)
{
    ZRKPRCL2SmlCorrectData *d = Build();
    ASSERT_NE(d, nullptr) << Slot();
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(d->table[i][0][100], 700u) << i;
    // Ink 0: gains 0.5, 383/256 and 0.75: (128 x 100 + 383 x 2 x 100 + 192 x 4 x 100 + 128) >> 8.
    EXPECT_EQ(d->table[0][1][100], 649u);
    EXPECT_EQ(d->table[0][1][255], 1656u);
    EXPECT_EQ(d->table[0][1][1], 6u);
    // Ink 1: mean (10 + 21) / 2 = 15 gives 36608, so 143 / 256 for the smallest size.
    EXPECT_EQ(d->table[1][1][100], 656u);
    // No rate entry keeps 1.0; a gain of 1.0 changes nothing.
    EXPECT_EQ(d->table[2][1][100], 700u);
    EXPECT_EQ(d->table[3][1][100], 700u);
    EXPECT_EQ(ZRKDeletePRCL2SmlCorrectData(d, mgr_), 0);

    // Two-byte positions read the same list.
    version_ = 3;
    d = Build();
    ASSERT_NE(d, nullptr) << Slot();
    EXPECT_EQ(d->table[1][1][100], 656u);
    EXPECT_EQ(ZRKDeletePRCL2SmlCorrectData(d, mgr_), 0);
}

TEST_F(ZrkSmlCorrectIdTest, NothingToCorrect)
{
    // Every ID zero, or a configuration without a mode for this Micro text: tables 0 and 1 agree.
    ids_.assign(4, 0);
    ZRKPRCL2SmlCorrectData *d = Build();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->table[0][1][100], 700u);
    ids_ = {0, 10, 21, 7};
    micro_ = "UW";
    d = Build();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->table[0][1][100], 700u);
}

TEST_F(ZrkSmlCorrectIdTest, UnreadableIdsAndLongListsAreRefused)
{
    // Position 4 lies past the four IDs.
    positions_[2][1] = {1, 4};
    EXPECT_EQ(Build(), nullptr);
    EXPECT_EQ(Slot(), kZRKSmlCorrectNoId);
    EXPECT_EQ(ZRKGetAllMemSize(mgr_), before_);

    // 255 IDs cannot all be named by one-byte positions; two-byte positions can.
    ZRKSetErrorInfo(0);
    positions_[2][1] = {1, 255};
    ids_.assign(255, 0);
    ids_[1] = 10;
    EXPECT_EQ(Build(true), nullptr);
    EXPECT_EQ(Slot(), kZRKSmlCorrectManyIds);
    EXPECT_EQ(ZRKGetAllMemSize(mgr_), before_);
    ZRKSetErrorInfo(0);
    version_ = 3;
    ZRKPRCL2SmlCorrectData *d = Build(true);
    ASSERT_NE(d, nullptr) << Slot();
    EXPECT_EQ(d->table[0][1][100], 649u);
}

} // namespace
