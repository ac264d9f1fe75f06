// Decoder-checked cases of the band JPEG encoder, shared by the 8-bit test program (linked with
// Debian's libjpeg-turbo) and the 12-bit one (linked with a 12-bit build of the same source).
// The including file defines kTwelveBit, the suite name JPEG_ORACLE_SUITE and, when its decoder is linked, QR_HAVE_JPEG_ORACLE.
//
// Error bound. The DCT of T.81 is orthonormal, so a block's squared error in the samples equals the
// squared error of its coefficients; rounding each coefficient to a divisor q errs by at most q/2.
// With the quality-1 tables the worst case is sum(q^2)/4/64 = 177/256 for Y and 468/256 for Cb and
// Cr (RMS 0.832 and 1.352). Through the inverse colour conversion the worst channel is
// B = Y + 1.772 Cb: RMS <= 0.832 + 1.772 x 1.352 = 3.23, plus the decoder's rounding of Y, Cb
// (0.5 + 1.772 x 0.5) and of the output (0.5): RMS <= 5.11, MSE <= 26.2, PSNR >= 33.9 dB. The
// 12-bit streams quantise DC finer and round in 1/16 steps, so the same bound holds in 8-bit units.
#ifndef QRELL_TESTS_OUTPUT_JPEG_ORACLE_CASES_H
#define QRELL_TESTS_OUTPUT_JPEG_ORACLE_CASES_H

#include "output/jpeg_oracle.h"
#include "output/jpeg_test_util.h"

#include <gtest/gtest.h>

namespace {

using namespace jpegtest;

constexpr double kMinPsnr = 33.9;
constexpr int kScale = kTwelveBit ? 16 : 1;

#ifdef QR_HAVE_JPEG_ORACLE
#define REQUIRE_ORACLE()
#else
#define REQUIRE_ORACLE() GTEST_SKIP() << "libjpeg-turbo decoder for this precision is not built for this target"
#endif

struct ImageCase {
    const char *name;
    Pattern pattern;
    int width, height;
    int layout, order, sampling;
    int floatConversion = 1;
};

int PixelBytes(const ImageCase &c)
{
    if (c.order == 2) return c.layout == 0 ? 1 : 2;
    return c.layout == 0 ? 3 : 4;
}

TEST(JPEG_ORACLE_SUITE, StreamsDecodeWithinTheQuantiserError)
{
    REQUIRE_ORACLE();
    const ImageCase cases[] = {
        {"white", Pattern::White, 100, 8, 2, 0, 0},
        {"flat bgr partial", Pattern::Flat, 37, 21, 2, 1, 0},
        {"ramp 7200", Pattern::Ramp, 7200, 20, 2, 0, 0},
        {"random bgr partial", Pattern::Random, 333, 13, 2, 1, 0},
        {"random packed", Pattern::Random, 64, 16, 0, 0, 0},
        {"random integer matrix", Pattern::Random, 45, 17, 2, 1, 0, 0},
        {"random pad first", Pattern::Random, 40, 9, 1, 0, 0},
        {"grey ramp 2x1 vertical", Pattern::GreyRamp, 100, 40, 2, 0, 1},
        {"grey ramp 2x1 horizontal", Pattern::GreyRamp, 100, 40, 2, 1, 2},
        {"grey ramp 2x2", Pattern::GreyRamp, 99, 37, 2, 0, 3},
        {"mono ramp", Pattern::GreyRamp, 50, 11, 0, 2, 0},
        {"mono random", Pattern::Random, 70, 19, 2, 2, 0},
        {"mono white", Pattern::White, 20, 8, 1, 2, 0},
    };
    for (const ImageCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int bpp = PixelBytes(c), stride = c.width * bpp + 3;
        const auto px = MakeImage(c.pattern, c.width, c.height, stride, bpp, 11);
        SDataPattern p = SenderParams(kTwelveBit, c.order);
        p.pixel_layout = c.layout;
        p.sampling = c.sampling;
        p.float_conversion = c.floatConversion;
        const auto stream = Encode(px, c.width, c.height, stride, p);
        const Decoded d = Decode(stream);
        ASSERT_TRUE(d.ok) << d.message;
        EXPECT_EQ(d.precision, kTwelveBit ? 12 : 8);
        EXPECT_EQ(d.height, c.height);
        ASSERT_GE(d.width, c.width);
        const int comps = c.order == 2 ? 1 : 3;
        ASSERT_EQ(d.components, comps);
        // With layout 1 the samples start at a pixel's second byte.
        const int first = c.layout == 1 ? 1 : 0;
        std::vector<uint8_t> shifted(px.begin() + first, px.end());
        shifted.resize(px.size(), 0);
        const double psnr =
            Psnr(shifted, c.width, c.height, stride, bpp, c.order == 1 ? 1 : 0, d.samples, d.width, comps, kScale);
        EXPECT_GT(psnr, kMinPsnr);
        if (c.pattern == Pattern::White) {
            for (int y = 0; y < d.height; ++y) {
                for (int x = 0; x < d.width; ++x) {
                    for (int k = 0; k < comps; ++k) {
                        const int v = d.samples[(static_cast<size_t>(y) * d.width + x) * comps + k];
                        if (x < c.width)
                            ASSERT_EQ(v, 255 * kScale) << x << "," << y;
                        else
                            ASSERT_GE(v, 255 * kScale) << "padding at " << x << "," << y;
                    }
                }
            }
        }
    }
}

// The columns of a partial MCU lie inside the widened frame: they must print white, not black.
TEST(JPEG_ORACLE_SUITE, PartialMcuColumnsAreWhite)
{
    REQUIRE_ORACLE();
    const auto px = MakeImage(Pattern::Flat, 13, 8, 52, 4);
    const Decoded d = Decode(Encode(px, 13, 8, 52, SenderParams(kTwelveBit)));
    ASSERT_TRUE(d.ok) << d.message;
    ASSERT_GT(d.width, 16);
    for (int y = 0; y < 8; ++y) {
        for (int x = 13; x < 16; ++x) {
            for (int k = 0; k < 3; ++k)
                EXPECT_GE(d.samples[(static_cast<size_t>(y) * d.width + x) * 3 + k], 245 * kScale);
        }
    }
}

// The 16-bit blocks and the integer DCTs (conversion modes 0 and 1, reached by selecting the mode
// after Open). Bound: the integer DCTs divide by integers in the flowgraph's scaled domain, so for
// the quality-1 tables' entries of 1 to 3 at high frequencies the effective divisor moves by up to
// 40 % (entry 1 at frequency (7, 7) becomes divisor 1 for a scale of 0.61). Noise, the content
// richest in high frequencies, then decodes at about 38 dB (36 dB with the truncating mode 0)
// against 46 dB on the floating-point path: 34 dB is required. Where chroma subsampling makes the
// error (colour ramps at samplings 1 to 3) every converter must come within 0.5 dB of the
// floating-point path, and grey ramps, which subsampling does not touch, reach 50 dB.
TEST(JPEG_ORACLE_SUITE, IntegerPathStreamsDecode)
{
    REQUIRE_ORACLE();
    struct Case {
        ImageCase image;
        double minPsnr;   // absolute bound
        double maxLossDb; // against the floating-point path, or < 0 for none
    } cases[] = {
        {{"random", Pattern::Random, 333, 13, 2, 0, 0}, 34, -1},
        {{"random bgr", Pattern::Random, 64, 16, 2, 1, 0}, 34, -1},
        {{"random packed integer matrix", Pattern::Random, 64, 16, 0, 0, 0, 0}, 34, -1},
        {{"random pad first bgr", Pattern::Random, 40, 9, 1, 1, 0}, 34, -1},
        {{"ramp 2x1 vertical", Pattern::Ramp, 100, 40, 2, 0, 1}, 20, 0.5},
        {{"ramp 2x1 vertical bgr", Pattern::Ramp, 100, 40, 2, 1, 1}, 20, 0.5},
        {{"ramp 2x1 horizontal", Pattern::Ramp, 100, 40, 2, 0, 2}, 20, 0.5},
        {{"ramp 2x1 horizontal bgr", Pattern::Ramp, 100, 40, 2, 1, 2}, 20, 0.5},
        {{"ramp 2x2", Pattern::Ramp, 99, 37, 2, 0, 3}, 20, 0.5},
        {{"ramp 2x2 bgr integer matrix", Pattern::Ramp, 99, 37, 2, 1, 3, 0}, 20, 0.5},
        {{"grey ramp 2x1 vertical", Pattern::GreyRamp, 100, 40, 2, 1, 1}, 50, -1},
        {{"grey ramp 2x1 horizontal", Pattern::GreyRamp, 100, 40, 2, 0, 2}, 50, -1},
        {{"grey ramp 2x2", Pattern::GreyRamp, 99, 37, 2, 1, 3}, 50, -1},
    };
    for (const Case &k : cases) {
        const ImageCase &c = k.image;
        const int bpp = PixelBytes(c), stride = c.width * bpp + 3;
        const auto px = MakeImage(c.pattern, c.width, c.height, stride, bpp, 11);
        // With layout 1 the samples start at a pixel's second byte.
        const int first = c.layout == 1 ? 1 : 0;
        std::vector<uint8_t> shifted(px.begin() + first, px.end());
        shifted.resize(px.size(), 0);
        double psnr[3] = {};
        for (int mode : {2, 1, 0}) {
            SCOPED_TRACE(testing::Message() << c.name << ", mode " << mode);
            SDataPattern p = SenderParams(kTwelveBit, c.order);
            p.pixel_layout = c.layout;
            p.sampling = c.sampling;
            p.float_conversion = c.floatConversion;
            const Decoded d = Decode(Encode(px, c.width, c.height, stride, p, 32768, mode));
            ASSERT_TRUE(d.ok) << d.message;
            ASSERT_EQ(d.height, c.height);
            ASSERT_EQ(d.components, 3);
            psnr[mode] = Psnr(shifted, c.width, c.height, stride, bpp, c.order, d.samples, d.width, 3, kScale);
            if (mode == 2) continue;
            EXPECT_GT(psnr[mode], k.minPsnr);
            if (k.maxLossDb >= 0) {
                EXPECT_GT(psnr[mode], psnr[2] - k.maxLossDb);
            }
        }
    }
}

// The 16-bit blocks round the level-shifted components to the nearest integer, negative ones too:
// (60, 110, 160) gives Y -27.25, Cb 33.44, Cr -29.07, and (61, 110, 160) Y -26.95, Cb 33.27,
// Cr -28.57. Rounded: Y -27, Cb 33, Cr -29 for every pixel, so the DC values (divisor 8 for the
// quality-1 DC entry 1) are the sums / 8: -216, 264, -232 (times 16 with the 12-bit DC).
TEST(JPEG_ORACLE_SUITE, IntegerPathRoundsNegativeComponents)
{
    REQUIRE_ORACLE();
    std::vector<uint8_t> px(8 * 8 * 4, 0);
    for (size_t i = 0; i < 64; ++i) {
        px[4 * i] = 60;
        px[4 * i + 1] = 110;
        px[4 * i + 2] = 160;
    }
    px[4 * 63] = 61; // not a uniform MCU: it goes through the converter
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const Decoded d = Decode(Encode(px, 8, 8, 32, SenderParams(kTwelveBit), 32768, mode), true);
        ASSERT_TRUE(d.ok) << d.message;
        ASSERT_EQ(d.firstBlockRow.size(), 3u);
        EXPECT_EQ(d.firstBlockRow[0][0], -216 * kScale);
        EXPECT_EQ(d.firstBlockRow[1][0], 264 * kScale);
        EXPECT_EQ(d.firstBlockRow[2][0], -232 * kScale);
    }
}

// Grey pixels go through the tone curve and decode to its value exactly, with either conversion.
TEST(JPEG_ORACLE_SUITE, ToneCurvesMapGreyExactly)
{
    REQUIRE_ORACLE();
    struct Case {
        int curve, value, expect;
    } cases[] = {{1, 77, 77},   {2, 0, 32}, {2, 1, 65}, {2, 128, 128}, {2, 254, 191},
                 {2, 255, 223}, {3, 0, 0},  {3, 1, 33}, {3, 254, 222}, {3, 255, 255}};
    for (const Case &c : cases) {
        for (int floatConversion : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << "curve " << c.curve << " value " << c.value << " float " << floatConversion);
            std::vector<uint8_t> px(8 * 8 * 4, static_cast<uint8_t>(c.value));
            SDataPattern p = SenderParams(kTwelveBit);
            p.tone_curve = c.curve;
            p.float_conversion = floatConversion;
            const Decoded d = Decode(Encode(px, 8, 8, 32, p));
            ASSERT_TRUE(d.ok) << d.message;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(d.samples[static_cast<size_t>(k)], c.expect * kScale);
        }
    }
}

// White image blocks and white padding blocks, as quantised coefficients.
TEST(JPEG_ORACLE_SUITE, WhiteAndPaddingDcValues)
{
    REQUIRE_ORACLE();
    const auto px = MakeImage(Pattern::White, 8, 8, 32, 4);
    const Decoded d = Decode(Encode(px, 8, 8, 32, SenderParams(kTwelveBit)), true);
    ASSERT_TRUE(d.ok) << d.message;
    ASSERT_EQ(d.firstBlockRow.size(), 3u);
    ASSERT_EQ(d.firstBlockRow[0].size(), 1441u);
    EXPECT_EQ(d.firstBlockRow[0][0], 1016 * kScale);
    EXPECT_EQ(d.firstBlockRow[0][1], 1020 * kScale);
    EXPECT_EQ(d.firstBlockRow[0][1440], 1020 * kScale);
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(d.firstBlockRow[static_cast<size_t>(k)][0], 0);
        EXPECT_EQ(d.firstBlockRow[static_cast<size_t>(k)][1], 0);
    }
}

} // namespace

#endif // QRELL_TESTS_OUTPUT_JPEG_ORACLE_CASES_H
