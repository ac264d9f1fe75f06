/*
 * Checks the adjustment of a monochrome-photo LUT, which is changed in place: a tone curve picks
 * the rows to read, toning scales the inks by the circle position, and an ink limit lowers rows
 * that sum too high. MphxLut builds a small LUT with its info record, and Neutral gives the
 * settings that leave it as it is, so each test changes only what it studies. The tone steps are
 * compared with formulas written out here, the other steps with values worked out by hand. Refused
 * settings must leave the values untouched.
 */
#include "htlib/zrk_mphx_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "htlib/zrk_lut_info.h"
#include "zrk_fixture.h"

namespace {

// A monochrome-photo LUT of `grid` rows; inks in plane order codes 1, 2, 3 (+ 4, 5 when asked).
struct MphxLut {
    // The info record points into this vector and into ctrl, so a copied MphxLut would still refer
    // to the original's storage. After anything that may reallocate the vector, info.values has to
    // be set again.
    std::vector<int32_t> values;
    // Eighteen positions followed by eighteen values, six for each of three control sets.
    int32_t ctrl[36] = {};
    ZRKLutMPHXInfo info{};

    MphxLut(int grid, bool light, int32_t (*value)(int row, int ink))
    {
        const int inks = light ? 5 : 3;
        for (int i = 0; i < grid; ++i)
            for (int k = 0; k < inks; ++k) values.push_back(value(i, k));
        info.values = values.data();
        info.grid = grid;
        info.inks = inks;
        info.dim = 1;
        info.gamma = 220;
        info.total_ink_duty = 1000;
        info.max_value = 65535; // limit far above every sum
        info.ctcn_num = 4;
        info.ctcn_rate = 1;
        for (int k = 0; k < 3; ++k) {
            info.ctrl_pos[k] = ctrl + 6 * k;
            info.ctrl_val[k] = ctrl + 18 + 6 * k;
            // Unsorted positions; the value at each position is the position itself.
            const int32_t pos[6] = {45, -75, 15, 75, -45, -15};
            // Because value and position are equal, the amount looked up is the circle coordinate
            // itself, and toning factors can be computed from geometry alone.
            for (int v = 0; v < 6; ++v) info.ctrl_pos[k][v] = info.ctrl_val[k][v] = pos[v];
        }
        // A plane of -1 marks an ink as absent. This has to run before the assignments below,
        // which would otherwise be wiped.
        for (int32_t &p : info.plane) p = -1;
        info.plane[kZRKMPHXCode1] = 0;
        info.plane[kZRKMPHXCode2] = 1;
        info.plane[kZRKMPHXCode3] = 2;
        if (light) {
            info.plane[kZRKMPHXCode4] = 3;
            info.plane[kZRKMPHXCode5] = 4;
        }
    }
};

// Zero is neutral for every field but mono_gamma, which must equal the LUT's own 220; any other
// value bends the curve by the ratio of the two.
ZRKMPHXParams Neutral()
{
    ZRKMPHXParams p{};
    p.mono_gamma = 220;
    return p;
}

// The value names its origin: 24502 is row 245, ink 2. A wrong row or a swapped ink can be read
// from the number.
int32_t Rows(int row, int ink)
{
    return row * 100 + ink;
}

class ZrkMphxAdjustTest : public ZrkFixture {};

TEST_F(ZrkMphxAdjustTest, NeutralSettingsKeepTheLut)
{
    MphxLut lut(256, true, Rows);
    const std::vector<int32_t> before = lut.values;
    const ZRKMPHXParams p = Neutral();
    ASSERT_EQ(ZRKAdjustColorMPHX(&lut.info, &p, mgr_), 0);
    EXPECT_EQ(lut.values, before);
    double curve[256];
    // False says that the curve changes nothing, yet the array is still filled with the identity,
    // 51 / 255 = 0.2.
    EXPECT_FALSE(ZRKMPHXToneCurve(&p, 220, curve));
    EXPECT_EQ(curve[51], 0.2);
}

TEST_F(ZrkMphxAdjustTest, ToneCurveWorkedValues)
{
    double curve[256];
    ZRKMPHXParams p = Neutral();
    p.brightness = 25; // c = 0.2: P = ((-1.5101 c + 0.3422) c + 1.9059) c, T = P
    ASSERT_TRUE(ZRKMPHXToneCurve(&p, 220, curve));
    EXPECT_NEAR(curve[51], 0.3827872, 1e-12);
    p = Neutral();
    p.contrast = -25; // T = the target 0.5 c + 0.251 where no arc applies
    ASSERT_TRUE(ZRKMPHXToneCurve(&p, 220, curve));
    // Target 51 is exactly 0.2, where the lower arc has just ended, so the straight line applies
    // alone: 0.5 * 0.2 + 0.251 = 0.351.
    EXPECT_NEAR(curve[51], 0.351, 1e-12);
    // Target 17 lies inside the lower arc. Here a is about 0.465, so the line's 0.284 is reduced
    // by 1 - a * a to about 0.223.
    const double c = 17 / 255.0, a = 2 * std::asin(1 - 5 * c) / 3.14159265358979323846;
    EXPECT_NEAR(curve[17], (1 - a * a) * (0.5 * c + 0.251), 1e-12);
    EXPECT_EQ(curve[0], 0.0);
    p = Neutral();
    p.highlight_point = 1;
    ASSERT_TRUE(ZRKMPHXToneCurve(&p, 220, curve));
    EXPECT_NEAR(curve[255], 0.9608, 1e-15);
    p = Neutral();
    p.mono_gamma = 110; // square root of the LUT's gamma 220
    ASSERT_TRUE(ZRKMPHXToneCurve(&p, 220, curve));
    EXPECT_NEAR(curve[64], std::sqrt(64 / 255.0), 1e-12);
}

// Each tone step alone, both signs, against the step's formula written out here: every target of
// the curve from the identity. Shadow acts below 60/255, highlight above 192/255.
double ToneStepReference(const char *step, int v, int i)
{
    const double c = i / 255.0;
    auto clamp01 = [](double x) { return x < 0 ? 0 : x > 1 ? 1 : x; };
    const std::string s = step;
    if (s == "brightness") {
        const double p = v > 0 ? (c <= 0.502 ? ((-1.5101 * c + 0.3422) * c + 1.9059) * c
                                             : ((1.3267 * c - 3.7487) * c + 3.6008) * c - 0.1787)
                               : (c <= 0.502 ? ((1.5101 * c - 0.3422) * c + 0.0941) * c
                                             : ((-1.3267 * c + 3.7487) * c - 1.6008) * c + 0.1787);
        // The curve moves from c towards the full-strength target p by |v| / 25, and dividing by
        // -25 keeps that share positive for negative settings. For v = -9 and c = 0.2, p is 0.0172
        // and the share 0.36, which gives about 0.134.
        return clamp01(c + v * (p - c) / (v > 0 ? 25 : -25));
    }
    if (s == "contrast" && v > 0) {
        const double p = c <= 0.5 ? ((2.9941 * c + 0.3343) * c + 0.0833) * c
                                  : (1 - c) * ((1 - c) * ((1 - c) * -2.9941 - 0.3343)) + 0.0833 * c + 0.9167;
        return clamp01(c + v * (p - c) / 25);
    }
    if (s == "contrast") {
        // The two ends are pinned to 0 and 1, as the line alone would turn them into 0.251 and
        // 0.751.
        const double t = c < 0.000001 ? 0 : c > 0.999999 ? 1 : 0.5 * c + 0.251;
        const double f = c + v * (t - c) / -25;
        const double pi = 3.14159265358979323846;
        // The arcs join the flattened line to the pinned ends. At c = 0.2 and c = 0.8 a is 0 and
        // the line is unchanged; towards either end a approaches 1 and the result approaches 0 or
        // 1.
        if (c > 0.000001 && c < 0.2) {
            const double a = 2 * std::asin(1 - 5 * c) / pi;
            return clamp01((1 - a * a) * f);
        }
        if (c > 0.8 && c < 0.999999) {
            const double a = 2 * std::asin(5 * c - 4) / pi;
            return clamp01(a * a + (1 - a * a) * f);
        }
        return clamp01(f);
    }
    if (s == "shadow") {
        if (i >= 60) return c;
        // Stretches the shadow range to 0..1, and the result is clamped there before it is scaled
        // back, so the step can't push a target beyond 60 / 255. For i = 30 and v = 25, e = 0.5
        // becomes 0.604, or 0.142 on the full scale.
        const double e = c / (60 / 255.0);
        const double p = v < 0 ? ((-0.9551 * e + 1.8544) * e + 0.1006) * e : ((0.9631 * e - 1.8606) * e + 1.8977) * e;
        const double e2 = e + v * (p - e) / (v < 0 ? -25 : 25);
        return e2 > 1 ? 60 / 255.0 : e2 < 0 ? 0 : e2 * 60 / 255.0;
    }
    // highlight
    if (i <= 192) return c;
    // The same stretching for the highlights, whose range is 63 targets wide and starts at 192.
    const double f = (c - 192 / 255.0) / (63 / 255.0);
    const double p = v < 0 ? (f <= 0.6349 ? ((0.9806 * f - 0.8906) * f + 0.8059) * f
                                          : ((-6.2314 * f + 16.601) * f - 12.807) * f + 3.4372)
                           : (f <= 0.6349 ? ((-1.0175 * f + 0.9372) * f + 1.1909) * f
                                          : ((4.3528 * f - 11.956) * f + 11.02) * f - 2.4163);
    const double f2 = f + v * (p - f) / (v < 0 ? -25 : 25);
    return f2 > 1 ? 1 : f2 < 0 ? 192 / 255.0 : f2 * 63 / 255.0 + 192 / 255.0;
}

TEST_F(ZrkMphxAdjustTest, EachToneStepFollowsItsFormulaWithEitherSign)
{
    struct Case {
        const char *step;
        // A pointer to member lets one loop set a different field in each case.
        int32_t ZRKMPHXParams::*field;
        int value;
    };
    const Case cases[] = {
        {"brightness", &ZRKMPHXParams::brightness, 25},
        {"brightness", &ZRKMPHXParams::brightness, -25},
        {"brightness", &ZRKMPHXParams::brightness, -9},
        {"contrast", &ZRKMPHXParams::contrast, 25},
        {"contrast", &ZRKMPHXParams::contrast, 11},
        {"contrast", &ZRKMPHXParams::contrast, -25},
        {"shadow", &ZRKMPHXParams::shadow_tonality, 25},
        {"shadow", &ZRKMPHXParams::shadow_tonality, -25},
        {"highlight", &ZRKMPHXParams::highlight_tonality, 25},
        {"highlight", &ZRKMPHXParams::highlight_tonality, 14},
        {"highlight", &ZRKMPHXParams::highlight_tonality, -25},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.step << " " << k.value);
        ZRKMPHXParams p = Neutral();
        p.*k.field = k.value;
        double curve[256];
        ASSERT_TRUE(ZRKMPHXToneCurve(&p, 220, curve));
        // Counts the targets that left the identity. A step that did nothing would already miss
        // the formula, and this also guards against a formula that is itself flat.
        int moved = 0;
        for (int i = 0; i < 256; ++i) {
            ASSERT_NEAR(curve[i], ToneStepReference(k.step, k.value, i), 1e-9) << "target " << i;
            moved += std::fabs(curve[i] - i / 255.0) > 1e-6;
        }
        EXPECT_GT(moved, 10); // the step did act
    }
}

// Highlight point alone: the last grid point takes row 245's values (towards row 246 by 0.004).
TEST_F(ZrkMphxAdjustTest, HighlightPointScalesTheCurve)
{
    MphxLut lut(256, false, Rows);
    ZRKMPHXParams p = Neutral();
    p.highlight_point = 1;
    ASSERT_EQ(ZRKAdjustColorMPHX(&lut.info, &p, mgr_), 0);
    // The last target is 0.9608 * 255 = 245.004, so ink 0 is 24500 plus 0.4, stored as 24500.
    EXPECT_EQ(lut.values[255 * 3 + 0], 24500);
    EXPECT_EQ(lut.values[255 * 3 + 2], 24502);
    EXPECT_EQ(lut.values[0], 0);
}

TEST_F(ZrkMphxAdjustTest, ToningScalesByTheCirclePosition)
{
    // A constant LUT gives the same amount whichever row is read, so only the toning factors can
    // show.
    MphxLut lut(256, true, [](int, int) { return 1000; });
    ZRKMPHXParams p = Neutral();
    p.circle_x = 75; // g0 = |75 sqrt 3 - 150| / 2 - 75, g1 = (75 sqrt 3 + 150) / 2 - 75, g2 = 0
    ASSERT_EQ(ZRKAdjustColorMPHX(&lut.info, &p, mgr_), 0);
    const double root3 = std::sqrt(3.0);
    const double g0 = std::fabs(75 * root3 - 150) / 2 - 75, g1 = (75 * root3 + 150) / 2 - 75;
    EXPECT_NEAR(g0, -64.95, 0.01);
    // The factors are about 0.3505 and 1.6495, and truncation gives 350 and 1649. The light inks,
    // codes 4 and 5, share the factors of codes 1 and 2.
    const int32_t w0 = static_cast<int32_t>(1000 * (1 + g0 * 0.01)), w1 = static_cast<int32_t>(1000 * (1 + g1 * 0.01));
    for (int row : {0, 128, 255}) {
        const int32_t *v = &lut.values[row * 5];
        EXPECT_EQ(v[0], w0); // code 1
        EXPECT_EQ(v[3], w0); // code 4
        EXPECT_EQ(v[1], w1); // code 2
        EXPECT_EQ(v[4], w1); // code 5
        EXPECT_EQ(v[2], 1000);
    }
}

TEST_F(ZrkMphxAdjustTest, InkLimit)
{
    // Limit trunc(255 / 255 x 300) = 300. Row 1 sums 370: d = 70, w = 30; F1 = 1 - 30 / 200,
    // F2 = 1 - 30 / 100, F3 = 1 - 10 / 70, applied to every row; then the sum is 300 and it stops.
    MphxLut lut(2, false, [](int row, int ink) {
        return row == 0 ? (ink == 0 ? 100 : ink == 1 ? 50 : 20) : (ink == 0 ? 200 : ink == 1 ? 100 : 70);
    });
    lut.info.total_ink_duty = 255;
    lut.info.max_value = 300;
    const ZRKMPHXParams p = Neutral();
    ASSERT_EQ(ZRKAdjustColorMPHX(&lut.info, &p, mgr_), 0);
    // Row 1 becomes 170 + 70 + 60 = 300, exactly the limit. Row 0 was never over it but is scaled
    // by the same factors, with 20 * 6 / 7 = 17.14 truncated to 17.
    EXPECT_EQ(lut.values, (std::vector<int32_t>{85, 35, 17, 170, 70, 60}));

    // A LUT whose largest sum equals the limit is left alone.
    MphxLut exact(2, false, [](int row, int ink) { return row == 1 ? 100 : ink; });
    exact.info.total_ink_duty = 255;
    exact.info.max_value = 300;
    ASSERT_EQ(ZRKAdjustColorMPHX(&exact.info, &p, mgr_), 0);
    EXPECT_EQ(exact.values, (std::vector<int32_t>{0, 1, 2, 100, 100, 100}));

    // An ink that is 0 at the fullest point cannot lower it: it keeps its amounts elsewhere.
    MphxLut zero(2, false, [](int row, int ink) { return ink == 2 ? (row == 0 ? 50 : 0) : (row == 0 ? 100 : 200); });
    zero.info.total_ink_duty = 255;
    zero.info.max_value = 300;
    ASSERT_EQ(ZRKAdjustColorMPHX(&zero.info, &p, mgr_), 0);
    // The fullest row is 200 + 200 + 0, so only the first two inks are lowered and the third keeps
    // its 50 in row 0.
    EXPECT_EQ(zero.values[2], 50);
    EXPECT_LE(zero.values[3] + zero.values[4], 300);
}

// A LUT shorter than 256 rows: the curve never reads a row past the grid (ASan watches).
TEST_F(ZrkMphxAdjustTest, ShortLutReadsOnlyItsRows)
{
    MphxLut lut(17, false, Rows);
    // Removes spare capacity, behind which a read past the last row could go unnoticed. This may
    // move the storage, so the pointer in info is set again right after.
    lut.values.shrink_to_fit();
    lut.info.values = lut.values.data();
    ZRKMPHXParams p = Neutral();
    p.brightness = 10;
    ASSERT_EQ(ZRKAdjustColorMPHX(&lut.info, &p, mgr_), 0);
    EXPECT_EQ(lut.values[16 * 3], 1600); // its curve value is above 16: the last row
}

TEST_F(ZrkMphxAdjustTest, RefusalsChangeNothing)
{
    struct Case {
        int32_t ZRKMPHXParams::*field;
        int32_t value;
    } cases[] = {
        {&ZRKMPHXParams::circle_x, 76},
        {&ZRKMPHXParams::circle_y, -76},
        {&ZRKMPHXParams::mono_gamma, -1},
        {&ZRKMPHXParams::brightness, 26},
        {&ZRKMPHXParams::contrast, -26},
        {&ZRKMPHXParams::shadow_tonality, 26},
        {&ZRKMPHXParams::highlight_tonality, -26},
        {&ZRKMPHXParams::max_od, 1},
        {&ZRKMPHXParams::max_od, -51},
        {&ZRKMPHXParams::highlight_point, 2},
    };
    for (const Case &c : cases) {
        MphxLut lut(256, true, Rows);
        const std::vector<int32_t> before = lut.values;
        ZRKMPHXParams p = Neutral();
        // A valid change sits beside the bad setting, so a LUT adjusted before the checks are
        // complete would differ from its copy. In the brightness case the bad value replaces it.
        p.brightness = 5;
        p.*c.field = c.value;
        EXPECT_EQ(ZRKAdjustColorMPHX(&lut.info, &p, mgr_), 1) << c.value;
        EXPECT_EQ(lut.values, before);
    }
    ZRKMPHXParams p = Neutral();
    // Each coordinate is within 75 on its own, but the point lies outside the circle of that
    // radius, 75 * 75 = 5625.
    p.circle_x = p.circle_y = 60; // 7200 > 5625
    MphxLut lut(256, true, Rows);
    EXPECT_EQ(ZRKAdjustColorMPHX(&lut.info, &p, mgr_), 1);
    // Puts the point back inside the circle, so that the rate is the only reason left for
    // refusing.
    p.circle_y = 0;
    lut.info.ctcn_rate = 3;
    EXPECT_EQ(ZRKAdjustColorMPHX(&lut.info, &p, mgr_), 1);
    lut.info.ctcn_rate = 1;
    // The factor would be 1 - 1000 * 0.01 = -9, a negative ink amount.
    for (int v = 0; v < 6; ++v) lut.info.ctrl_val[0][v] = -1000; // toning factor below 0
    EXPECT_EQ(ZRKAdjustColorMPHX(&lut.info, &p, mgr_), 1);
    MphxLut halfLight(256, true, Rows);
    halfLight.info.plane[kZRKMPHXCode5] = -1; // code 4 without code 5
    const ZRKMPHXParams n = Neutral();
    EXPECT_EQ(ZRKAdjustColorMPHX(&halfLight.info, &n, mgr_), 1);
    MphxLut noCyan(256, false, Rows);
    // Code 2 is required even in a LUT without light inks.
    noCyan.info.plane[kZRKMPHXCode2] = -1;
    EXPECT_EQ(ZRKAdjustColorMPHX(&noCyan.info, &n, mgr_), 1);
    EXPECT_EQ(ZRKAdjustColorMPHX(nullptr, &n, mgr_), 1);
}

// Every step at once, in extended precision: the x86_64 and the i386 builds produce the same table.
TEST_F(ZrkMphxAdjustTest, AllStepsAgreeOnEveryTarget)
{
    MphxLut lut(256, true, [](int row, int ink) { return row * 90 + ink * 7 + (row * row) % 13; });
    lut.info.total_ink_duty = 300;
    lut.info.max_value = 65280;
    ZRKMPHXParams p{};
    p.circle_x = -30;
    p.circle_y = 41;
    p.mono_gamma = 185;
    p.brightness = 13;
    p.contrast = -17;
    p.shadow_tonality = 9;
    p.highlight_tonality = -21;
    p.max_od = -33;
    p.highlight_point = 1;
    ASSERT_EQ(ZRKAdjustColorMPHX(&lut.info, &p, mgr_), 0);
    uint64_t hash = 1469598103934665603u;
    // Each value is folded in by order, so a single changed value alters the result. The one value
    // checked below gives a readable hint when the hash differs: it starts at 18019 and ends at
    // 990.
    for (int32_t v : lut.values) hash = (hash ^ static_cast<uint32_t>(v)) * 1099511628211u;
    EXPECT_EQ(hash, 3894795780713919241u);
    EXPECT_EQ(lut.values[200 * 5 + 1], 990);
}

TEST_F(ZrkMphxAdjustTest, SortCarriesTheValues)
{
    // The values number the original places, so the result shows where each position came from: 45
    // stood first and carries its 1 to the fifth place.
    int32_t pos[6] = {45, -75, 15, 75, -45, -15}, val[6] = {1, 2, 3, 4, 5, 6};
    ZRKMPHXSort(pos, val);
    EXPECT_EQ(std::vector<int32_t>(pos, pos + 6), (std::vector<int32_t>{-75, -45, -15, 15, 45, 75}));
    EXPECT_EQ(std::vector<int32_t>(val, val + 6), (std::vector<int32_t>{2, 5, 6, 3, 1, 4}));
}

} // namespace
