#include "htlib/zrk_lut_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_records.h"
#include "support/zrk_lut_writer.h"
#include "zrk_fixture.h"
#include "zrk_lut_gray_fixture.h"

namespace {

// A 3D LUT whose ink k is the level of input k: interpolating it anywhere gives the levels back,
// so a node's values show the coordinates it was looked up at.
struct LevelLut {
    std::vector<int32_t> pos;
    std::vector<uint8_t> nodes;
    ZRKLutSrcInfo src{};

    explicit LevelLut(std::vector<int32_t> positions = {0, 50, 100, 150, 200, 250, 255}) : pos(std::move(positions))
    {
        const int g = static_cast<int>(pos.size());
        for (int i1 = 0; i1 < g; ++i1)
            for (int i2 = 0; i2 < g; ++i2)
                for (int i3 = 0; i3 < g; ++i3)
                    for (int i : {i1, i2, i3}) nodes.push_back(static_cast<uint8_t>(pos[i]));
        src.nodes = nodes.data();
        src.grid = g;
        for (int i = 0; i < 32; ++i) src.grid_pos[i] = i < g ? pos[i] : -1;
        src.inks = 3;
        src.dim = 3;
        src.gamma = 220;
        src.ink10_plane = -1;
        src.duty_factor = 1024;
    }
    int Index(int level) const { return static_cast<int>(std::find(pos.begin(), pos.end(), level) - pos.begin()); }
    const uint8_t *Node(int x1, int x2, int x3) const
    {
        const int g = src.grid;
        return src.nodes + ((Index(x1) * g + Index(x2)) * g + Index(x3)) * 3;
    }
};

ZRK_OPTION_INFO Neutral()
{
    ZRK_OPTION_INFO o{};
    o.gamma = -1;
    return o;
}

class ZrkLutAdjustTest : public ZrkFixture {};

TEST_F(ZrkLutAdjustTest, LogIntegerIsTheSumOfPrimeLogs)
{
    auto log5000 = [](int p) { return static_cast<int32_t>(std::lround(5000 * std::log(p))); };
    for (int32_t n = 1; n <= 510; ++n) {
        int32_t want = 0, r = n;
        for (int p = 2; p <= r; ++p)
            while (r % p == 0) {
                r /= p;
                want += log5000(p);
            }
        ASSERT_EQ(ZRKLogInteger(n), want) << n;
    }
    EXPECT_EQ(ZRKLogInteger(255), 27706);
    EXPECT_EQ(ZRKLogInteger(2 * 521), log5000(2)); // a prime remainder of 511 or more adds nothing
}

// Saturation 50 and -50 at nodes of the level LUT: (X1, X2, X3) -> the levels after the move.
TEST_F(ZrkLutAdjustTest, SaturationMovesAwayFromTheSmallestLevel)
{
    struct Case {
        int32_t s;
        int x[3];
        int want[3];
    } cases[] = {
        {50, {100, 150, 200}, {100, 175, 250}},
        {50, {200, 150, 100}, {240, 170, 100}}, // smallest is X3: f = 100 + 80 x 50 / 100
        {50, {100, 100, 200}, {100, 100, 250}}, // tie: X1 stays
        {50, {150, 100, 100}, {175, 100, 100}}, // tie between X2 and X3: X2 stays
        {50, {150, 150, 150}, {150, 150, 150}}, // gray nodes do not move
        {50, {0, 200, 250}, {0, 255, 255}},     // clipped at 255
        {-50, {100, 150, 200}, {100, 125, 150}},
        {-50, {250, 0, 0}, {125, 0, 0}},
    };
    for (const Case &c : cases) {
        LevelLut lut;
        ZRK_OPTION_INFO o = Neutral();
        o.saturation = c.s;
        ASSERT_EQ(ZRKAdjustColor(&lut.src, nullptr, &o, 0, mgr_), 0);
        const uint8_t *node = lut.Node(c.x[0], c.x[1], c.x[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(node[k], c.want[k]) << c.s << " at " << c.x[0] << "," << c.x[1] << "," << c.x[2] << " ink " << k;
    }
}

TEST_F(ZrkLutAdjustTest, NeutralSettingsKeepEveryNode)
{
    for (int32_t gamma : {-1, 220}) {
        LevelLut lut({0, 0, 30, 90, 200, 255}); // a repeated level 0 as well
        const std::vector<uint8_t> before = lut.nodes;
        ZRK_OPTION_INFO o = Neutral();
        o.gamma = gamma;
        ASSERT_EQ(ZRKAdjustColor(&lut.src, nullptr, &o, 0, mgr_), 0);
        EXPECT_EQ(std::vector<uint8_t>(lut.src.nodes, lut.src.nodes + before.size()), before) << gamma;
    }
}

// Strength and brightness act through the channel curves; the corner nodes keep their values.
TEST_F(ZrkLutAdjustTest, CurvesMoveTheLookupLevels)
{
    LevelLut lut;
    ZRK_OPTION_INFO o = Neutral();
    o.red = 20;   // channel 1 looks up 20 levels higher
    o.blue = -30; // channel 3 looks up 30 levels lower
    ASSERT_EQ(ZRKAdjustColor(&lut.src, nullptr, &o, 0, mgr_), 0);
    const uint8_t *node = lut.Node(100, 150, 200);
    EXPECT_EQ(node[0], 120);
    EXPECT_EQ(node[1], 150);
    EXPECT_EQ(node[2], 170);
    EXPECT_EQ(lut.Node(0, 0, 0)[0], 0);
    EXPECT_EQ(lut.Node(255, 255, 255)[2], 255);
    EXPECT_EQ(lut.Node(0, 0, 255)[2], 225); // other nodes on the border move
}

TEST_F(ZrkLutAdjustTest, BrightnessAndContrastCurves)
{
    // Brightness 50: k = 200, c = 64, d = 118; below level 64 v = 2v, above it the cubic.
    int32_t curve[256];
    for (int i = 0; i < 256; ++i) curve[i] = i;
    ZRKAdjustBrightness(curve, 50);
    EXPECT_EQ(curve[10], 20);
    EXPECT_EQ(curve[100], 188); // 118 x (-156)^3 / 6553600 + 256
    EXPECT_EQ(curve[255], 255);
    // Contrast -50: v = (6400 + 50 v) / 100.
    for (int i = 0; i < 256; ++i) curve[i] = i;
    ZRKAdjustContrast(curve, -50);
    EXPECT_EQ(curve[0], 64);
    EXPECT_EQ(curve[255], 191);
    // Contrast 50: k = 200, g = 96, h = 474, l = 160, f = 474; clamped to 0..255.
    for (int i = 0; i < 256; ++i) curve[i] = i;
    ZRKAdjustContrast(curve, 50);
    EXPECT_EQ(curve[50], 9);    // 474 x 125000 / 6553600
    EXPECT_EQ(curve[128], 128); // (200 x 0 + 12800) / 100
    EXPECT_EQ(curve[200], 244); // 474 x (-56)^3 / 6553600 + 256
}

// The integer power law follows 255 x (i / 255)^(target / lutGamma) closely.
TEST_F(ZrkLutAdjustTest, GammaOffsetFollowsThePowerLaw)
{
    for (auto [target, lut] : {std::pair{180, 220}, {300, 100}, {50, 200}}) {
        std::vector<int32_t> c[3];
        int32_t *curves[3];
        for (int k = 0; k < 3; ++k) {
            c[k].resize(256);
            for (int i = 0; i < 256; ++i) c[k][i] = i;
            curves[k] = c[k].data();
        }
        const int32_t none[3] = {0, 0, 0};
        ZRKAdjustStrengthAndGamma(curves, none, target, lut);
        EXPECT_EQ(c[0][0], 0);
        EXPECT_EQ(c[0][255], 255);
        const double ratio = (target * 100 / lut) * 2048 / 100 / 2048.0;
        for (int i = 1; i < 255; ++i) {
            const double want = 255 * std::pow(i / 255.0, ratio);
            EXPECT_NEAR(c[0][i], want, 1.5) << target << "/" << lut << " at " << i;
            EXPECT_EQ(c[1][i], c[0][i]);
        }
    }
}

TEST_F(ZrkLutAdjustTest, RefusedSettingsRecordTheirCodes)
{
    struct Case {
        int32_t ZRK_OPTION_INFO::*field;
        int32_t value;
        int32_t monochrome;
        int32_t code;
    } cases[] = {
        {&ZRK_OPTION_INFO::brightness, 51, 0, kZRKAdjustOutOfRange},
        {&ZRK_OPTION_INFO::contrast, -51, 0, kZRKAdjustOutOfRange},
        {&ZRK_OPTION_INFO::saturation, 60, 0, kZRKAdjustOutOfRange},
        {&ZRK_OPTION_INFO::green, -51, 0, kZRKAdjustOutOfRange},
        {&ZRK_OPTION_INFO::gamma, 49, 0, kZRKAdjustBadGamma},
        {&ZRK_OPTION_INFO::gamma, 301, 0, kZRKAdjustBadGamma},
        {&ZRK_OPTION_INFO::gamma, 0, 0, kZRKAdjustBadGamma},
        {&ZRK_OPTION_INFO::saturation, 10, 1, kZRKAdjustMonoColor},
        {&ZRK_OPTION_INFO::blue, -1, 1, kZRKAdjustMonoColor},
    };
    for (const Case &c : cases) {
        ZRKSetErrorInfo(0);
        LevelLut lut;
        ZRK_OPTION_INFO o = Neutral();
        o.*c.field = c.value;
        EXPECT_EQ(ZRKAdjustColor(&lut.src, nullptr, &o, c.monochrome, mgr_), 1) << c.code;
        EXPECT_EQ(Slot(), c.code);
    }
    // Brightness on a monochrome LUT is allowed; a 4D LUT takes no colour adjustment at all.
    LevelLut mono;
    ZRK_OPTION_INFO o = Neutral();
    o.brightness = 20;
    EXPECT_EQ(ZRKAdjustColor(&mono.src, nullptr, &o, 1, mgr_), 0);
    LevelLut fourD;
    fourD.src.dim = 4;
    EXPECT_EQ(ZRKAdjustColor(&fourD.src, nullptr, &o, 0, mgr_), 0);
    EXPECT_EQ(fourD.src.nodes, fourD.nodes.data());
    EXPECT_EQ(ZRKAdjustColor(nullptr, nullptr, &o, 0, mgr_), 1);
}

TEST_F(ZrkLutAdjustTest, GrayValuesFollowTheCurve)
{
    LevelLut lut;
    std::vector<int32_t> values = {0, 0, 0, 60, 70, 80, 250, 251, 252};
    ZRKLutGrayInfo gray = GrayInfo(values, 3, {0, 128, 255});
    ZRK_OPTION_INFO o = Neutral();
    o.brightness = -50; // level 128 looks up 37: 118 x 128^3 / 6553600, kept by the smoothing
    ASSERT_EQ(ZRKAdjustColor(&lut.src, &gray, &o, 0, mgr_), 0);
    EXPECT_EQ(values[0], 0); // first and last points keep their position
    EXPECT_EQ(values[7], 251);
    // M = 37 in the cell 0..128: (37 x v1 + 91 x v0) / 128.
    EXPECT_EQ(values[3], 17);
    EXPECT_EQ(values[4], 20);
    EXPECT_EQ(values[5], 23);
}

TEST_F(ZrkLutAdjustTest, DutyBlockCheck)
{
    const auto valid = qrtest::ZrkDutyFactorBlock(2048);
    EXPECT_EQ(ZRKCheckDutyFactorParam(valid.data(), kZRKDutyFactorModeId), 0);
    EXPECT_EQ(ZRKCheckDutyFactorParam(valid.data(), nullptr), 1);
    EXPECT_EQ(ZRKCheckDutyFactorParam(nullptr, kZRKDutyFactorModeId), 0);
    struct Case {
        int word;
        int32_t value;
        int32_t result;
    } cases[] = {{4, 128, 0}, {4, 8192, 0}, {4, 127, 2}, {4, 8193, 2}, {7, 0, 1}, {11, 5, 1}, {0, 0x54554458, 1}};
    for (const Case &c : cases) {
        auto b = valid;
        b[c.word] = c.value;
        EXPECT_EQ(ZRKCheckDutyFactorParam(b.data(), kZRKDutyFactorModeId), c.result) << c.word << "=" << c.value;
    }
}

TEST_F(ZrkLutAdjustTest, DutyScalesThe3DLutAndHandsThe4DFactorOn)
{
    LevelLut lut;
    std::vector<int32_t> gray = {0, 0, 0, 100, 130, 127, 255, 255, 255};
    ZRKLutGrayInfo g = GrayInfo(gray, 3, {0, 128, 255});
    const auto doubled = qrtest::ZrkDutyFactorBlock(2048);
    ASSERT_EQ(ZRKAdjustDuty(&lut.src, &g, doubled.data(), kZRKDutyFactorModeId), 0);
    EXPECT_EQ(lut.Node(50, 100, 150)[0], 100);
    EXPECT_EQ(lut.Node(50, 100, 150)[1], 200);
    EXPECT_EQ(lut.Node(50, 100, 150)[2], 255); // 300 capped
    EXPECT_EQ(gray[3], 200);
    EXPECT_EQ(gray[4], 255);
    EXPECT_EQ(gray[5], 254);
    EXPECT_EQ(lut.src.duty_factor, 1024);

    LevelLut fourD;
    fourD.src.dim = 4;
    const std::vector<uint8_t> before = fourD.nodes;
    ASSERT_EQ(ZRKAdjustDuty(&fourD.src, nullptr, doubled.data(), kZRKDutyFactorModeId), 0);
    EXPECT_EQ(fourD.nodes, before);
    EXPECT_EQ(fourD.src.duty_factor, 2048);

    // No block (word 7 is 0): unchanged and 0; a factor out of range: 1; both leave the factor 1.0.
    auto notBlock = doubled;
    notBlock[7] = 0;
    LevelLut other;
    other.src.duty_factor = 77;
    EXPECT_EQ(ZRKAdjustDuty(&other.src, nullptr, notBlock.data(), kZRKDutyFactorModeId), 0);
    EXPECT_EQ(other.Node(50, 100, 150)[2], 150);
    EXPECT_EQ(other.src.duty_factor, 1024);
    const auto tooLarge = qrtest::ZrkDutyFactorBlock(9000);
    EXPECT_EQ(ZRKAdjustDuty(&other.src, nullptr, tooLarge.data(), kZRKDutyFactorModeId), 1);
    EXPECT_EQ(ZRKAdjustDuty(nullptr, nullptr, doubled.data(), kZRKDutyFactorModeId), 1);
}

TEST_F(ZrkLutAdjustTest, DutyOfTheAdditionalLut)
{
    uint8_t bytes[4] = {3, 100, 200, 0};
    ZRKPRCL2AdditionalLut lut{4, bytes};
    const auto block = qrtest::ZrkDutyFactorBlock(1536);
    ASSERT_EQ(ZRKAdjsutDutyAdditionalLUT(&lut, block.data(), kZRKDutyFactorModeId), 0);
    EXPECT_EQ(bytes[0], 5); // (1536 x 3 + 512) >> 10
    EXPECT_EQ(bytes[1], 150);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[3], 0);
    EXPECT_EQ(ZRKAdjsutDutyAdditionalLUT(&lut, nullptr, kZRKDutyFactorModeId), 0); // no block: unchanged
    EXPECT_EQ(bytes[1], 150);
    EXPECT_EQ(ZRKAdjsutDutyAdditionalLUT(&lut, qrtest::ZrkDutyFactorBlock(100).data(), kZRKDutyFactorModeId), 1);
    ZRKPRCL2AdditionalLut empty{4, nullptr};
    EXPECT_EQ(ZRKAdjsutDutyAdditionalLUT(&empty, block.data(), kZRKDutyFactorModeId), 1);
}

} // namespace
