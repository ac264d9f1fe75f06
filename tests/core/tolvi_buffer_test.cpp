/*
 * Builds CTolviBuffer objects from tables of source and printer resolutions and compares their
 * getters with values worked out by hand. The two resolutions give a ratio for each axis, the
 * horizontal ratio turns margin and width into printer dots, and those dots with the depth and
 * plane count decide the line layout and buffer size. The ratio tests pass 0 as the last
 * constructor argument, because their results need no buffer. Refused parameters are checked as
 * exception text through thrown_text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/tolvi_buffer.h"
#include "support/thrown_text.h"

namespace {

using qrtest::thrown_text;

tagPOINT pt(int x, int y)
{
    return tagPOINT{x, y};
}

// The codes for thirds hold numerator x 256 + denominator: 8/3 gives 8 x 256 + 3 = 2051 and 4/3
// gives 1027. When reducing, round_up adds one source dot before the division, so 301 at half
// resolution is 302 / 2 = 151 instead of 150.
TEST(TolviBuffer, HorizontalConversionExamples)
{
    struct Case {
        int source, printer;
        unsigned x;
        int round_up;
        unsigned expected;
        int code;
    };
    const Case cases[] = {
        {270, 720, 300, 0, 800, 2051},                           // x 8 / 3
        {270, 720, 300, 1, 800, 2051},                           // rounding only applies when reducing
        {540, 720, 300, 0, 400, 1027},                           // x 4 / 3
        {720, 360, 301, 1, 151, -1},                             // width: rounded up
        {720, 360, 301, 0, 150, -1},                             // position: truncated
        {360, 720, 301, 0, 602, 1},                              // doubling
        {360, 360, 77, 1, 77, 0},      {1440, 360, 6, 1, 1, -3}, // (6 + 1) / 4
        {300, 720, 10, 0, 20, 1},                                // no special code: whole factor 2, truncated
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << "->" << c.printer << " x " << c.x);
        CTolviBuffer b(1, 1, 0, 8, pt(c.source, 360), pt(c.printer, 360), 2, 0);
        EXPECT_EQ(b.HConversionCode(), c.code);
        EXPECT_EQ(b.GetHConversionValue(c.x, c.round_up), c.expected);
    }
}

// The expected values follow y x multiplier for the ratio, then (ratio + 1) / divisor, truncated,
// for the conversion. At 720 to 360, 101 gives 102 / 2 = 51, but at 1440 to 360, 10 gives 11 / 4 =
// 2, so this is not a full round-up.
TEST(TolviBuffer, VerticalRatioAndConversion)
{
    struct Case {
        int source, printer;
        int code, divisor, multiplier;
        unsigned y, ratio, conversion;
    };
    const Case cases[] = {
        {360, 720, 0, 2, 2, 100, 200, 100},
        {360, 360, 0, 1, 1, 100, 100, 100},
        {720, 360, -1, 2, 1, 101, 101, 51},
        {1440, 360, -3, 4, 1, 10, 10, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.source << "->" << c.printer);
        CTolviBuffer b(1, 1, 0, 8, pt(360, c.source), pt(360, c.printer), 2, 0);
        EXPECT_EQ(b.VConversionCode(), c.code);
        EXPECT_EQ(b.VDivisor(), c.divisor);
        EXPECT_EQ(b.VMultiplier(), c.multiplier);
        EXPECT_EQ(b.GetVRatioValue(c.y), c.ratio);
        EXPECT_EQ(b.GetVConversionValue(c.y), c.conversion);
    }
}

TEST(TolviBuffer, HorizontalExpansionFraction)
{
    struct Case {
        int source, printer;
        uint32_t expected;
    };
    // The numerator sits in the low 16 bits and the denominator in the high 16 bits; a whole
    // factor leaves the high half 0, so doubling is plain 2 while halving is 1 | (2 << 16).
    const Case cases[] = {
        {360, 720, 2},
        {360, 360, 1},
        {270, 720, 8 | (3u << 16)},
        {720, 360, 1 | (2u << 16)},
        {540, 720, 4 | (3u << 16)},
    };
    for (const auto &c : cases) {
        CTolviBuffer b(1, 1, 0, 8, pt(c.source, 360), pt(c.printer, 360), 2, 0);
        EXPECT_EQ(b.HExpansion(), c.expected) << c.source << "->" << c.printer;
    }
}

TEST(TolviBuffer, LineLayoutAndBuffer)
{
    // 360 -> 720 doubles: margin 13 -> 26 dots (offset 2 in its byte), width 100 -> 200 dots.
    CTolviBuffer b(4, 2, 13, 100, pt(360, 360), pt(720, 720), 2, 1);
    EXPECT_EQ(b.MarginDots(), 26u);
    EXPECT_EQ(b.WidthDots(), 200u);
    EXPECT_EQ(b.BitOffset(), 2u);
    EXPECT_EQ(b.WidthWithOffset(), 202u);
    // At two bits per dot the offset of 2 dots takes 4 bits and the 202 dots take 404, which round
    // up to 51 bytes with 4 bits of padding. Four planes make 204 bytes, and two lines make 408.
    EXPECT_EQ(b.BitsBeforeMargin(), 4u);
    EXPECT_EQ(b.BitsPerPlaneLine(), 404u);
    EXPECT_EQ(b.BytesPerPlaneLine(), 51u);
    EXPECT_EQ(b.PaddingBits(), 4u);
    EXPECT_EQ(b.BytesPerRasterLine(), 204u);
    EXPECT_EQ(b.BufferSize(), 408u);
    ASSERT_NE(b.Buffer(), nullptr);
    for (unsigned i = 0; i < b.BufferSize(); ++i) ASSERT_EQ(b.Buffer()[i], 0) << i;
    // Marking the first and last byte shows that the clear reaches both ends of the 408 bytes.
    b.Buffer()[0] = 1;
    b.Buffer()[407] = 2;
    b.ClearBuffer();
    EXPECT_EQ(b.Buffer()[0], 0);
    EXPECT_EQ(b.Buffer()[407], 0);

    CTolviBuffer none(4, 2, 13, 100, pt(360, 360), pt(720, 720), 2, 0);
    EXPECT_EQ(none.BytesPerPlaneLine(), 51u);
    EXPECT_EQ(none.BytesPerRasterLine(), 0u);
    EXPECT_EQ(none.BufferSize(), 0u);
    EXPECT_EQ(none.Buffer(), nullptr);
    // Clearing without a buffer has to return quietly; a crash here is the only way this step can
    // fail.
    none.ClearBuffer();
}

TEST(TolviBuffer, IllegalParametersAreRefused)
{
    struct Case {
        const char *what;
        int planes, bpp;
        unsigned width;
        tagPOINT src, prt;
    };
    const Case cases[] = {
        {"no planes", 0, 1, 8, pt(360, 360), pt(720, 720)},
        {"zero width", 1, 1, 0, pt(360, 360), pt(720, 720)},
        {"source x 0", 1, 1, 8, pt(0, 360), pt(720, 720)},
        {"source y 0", 1, 1, 8, pt(360, 0), pt(720, 720)},
        {"printer x 0", 1, 1, 8, pt(360, 360), pt(0, 720)},
        {"printer y 0", 1, 1, 8, pt(360, 360), pt(720, 0)},
        {"negative resolution", 1, 1, 8, pt(-1, 360), pt(INT32_MIN, 720)},
        {"factor over 256", 1, 1, 8, pt(1, 360), pt(257, 720)},
        {"negative depth", 1, -1, 8, pt(360, 360), pt(720, 720)},
        {"dots over 32 bits", 1, 1, 0x80000000u, pt(360, 360), pt(720, 720)},
        {"bits over 32 bits", 1, 3, 0x60000000u, pt(360, 360), pt(360, 720)},
    };
    // The two size rows fail in the arithmetic, not in the ratio: 0x80000000 dots doubled are
    // 2^32, and 0x60000000 dots of 3 bits are 0x120000000 bits.
    for (const auto &c : cases) {
        EXPECT_EQ(thrown_text([&] { CTolviBuffer b(c.planes, c.bpp, 0, c.width, c.src, c.prt, 2, 1); }),
                  "Illegal Parameter Exception")
            << c.what;
    }
    // The setters must refuse bad values on an object that was built from good ones, so the
    // constructor's checks alone are not enough.
    CTolviBuffer b(1, 1, 0, 8, pt(360, 360), pt(720, 720), 2, 0);
    EXPECT_EQ(thrown_text([&] { b.SetHConversion(0, 720); }), "Illegal Parameter Exception");
    EXPECT_EQ(thrown_text([&] { b.SetVRatio(360, 0); }), "Illegal Parameter Exception");
    EXPECT_EQ(thrown_text([&] { b.SetHExpansion(0, 0); }), "Illegal Parameter Exception");
}

} // namespace
