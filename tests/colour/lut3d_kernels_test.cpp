/*
 * Pins the Normal 3D LUT kernels to ink values worked out by hand. A Harness fills an ink buffer
 * with 0xEE, lays two lines of three-channel pixels out as planes and runs one kernel call; At and
 * Intent then read single output columns. The kernels work on blocks of two columns by two lines:
 * a block of similar pixels gets one averaged and perhaps smoothed set of inks, while other blocks
 * are looked up pixel by pixel. Two tests go through the controller instead, for the seed it
 * passes on and for the tables it refuses, and a typed test repeats the lookup over the ink
 * counts.
 */
#include "colour/lut3d_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "colour/color_cvt_controller.h"
#include "colour/intermediate_data.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"
#include "support/lut3d_fixture.h"

namespace {

using namespace qrtest;

struct Pix {
    uint8_t c[3];
};
using Line = std::vector<Pix>;
using Inks = std::vector<uint8_t>;

// The cache is indexed by ink count, hence 13 entries for counts up to 12. A fixture is built on
// first use and never freed, so the reference stays valid for later tests. With this pre-table a
// level lands on node level / 4 with fraction 0, as 100 on 25 and 255 on 63, and ink 3 of a node
// reads 64 plus its first coordinate.
const Lut3DFixture &FlatLut(int inks)
{
    static Lut3DFixture *luts[13] = {};
    if (!luts[inks]) luts[inks] = new Lut3DFixture(inks, CoordinateInk, FlatPreTable);
    return *luts[inks];
}
// Pre-table entries here do have fractions, so the offset taken from the seed can move a level to
// the next node. Tests that expect the effect of an exact offset need this table, not the flat
// one.
const Lut3DFixture &SpreadLut4()
{
    static Lut3DFixture lut(4, CoordinateInk, SpreadPreTable);
    return lut;
}
// Second intent: every ink 200 + q0.
const Lut3DFixture &SecondIntentLut4()
{
    static Lut3DFixture lut(
        4, [](int q0, int, int, int) { return static_cast<uint8_t>(200 + q0); }, FlatPreTable);
    return lut;
}

// Runs one kernel call on planes of 8-bit samples (pixel step 1) into a fresh buffer.
class Harness {
public:
    Harness(int inks, int scale, int width, bool intent = false) : inks_(inks), scale_(scale)
    {
        const int32_t off[12] = {};
        buf_ = ZRKCreateIntermediateData(inks, width * scale, 1, intent ? 1 : 0, off, -1, mem_);
        // 0xEE marks columns that no kernel wrote. The size covers two lines per ink plus two
        // attribute lines, at one byte per column because the element size is 1.
        std::memset(buf_->data, 0xEE, static_cast<size_t>(buf_->lineWidth) * (2 * inks + (intent ? 2 : 0)));
    }

    // startX and endX are source pixels counted from the beginning of l0 and l1, end exclusive.
    // attr1 is dereferenced whenever attr0 is given, so pass both or neither. Without lut1 both
    // attribute classes read lut0.
    int32_t Run(ZRKColorConvertKernel kernel, uint32_t seed, const Line &l0, const Line &l1, int startX, int endX,
                const ZRKPRCL2LutColorData *lut0, const ZRKPRCL2LutColorData *lut1 = nullptr,
                const std::vector<uint8_t> *attr0 = nullptr, const std::vector<uint8_t> *attr1 = nullptr)
    {
        for (int l = 0; l < 2; ++l)
            for (int c = 0; c < 3; ++c) {
                const Line &line = l ? l1 : l0;
                planes_[l][c].clear();
                for (const Pix &p : line) planes_[l][c].push_back(p.c[c]);
                ptrs_[l * 3 + c] = planes_[l][c].data();
            }
        const uint8_t *attrs[2] = {&zero_, &zero_};
        // With step 0 each pixel reads the same zero byte, which is how a call without an
        // attribute plane looks to the kernel.
        int32_t attrStep = 0;
        if (attr0) {
            attrs[0] = attr0->data();
            attrs[1] = attr1->data();
            attrStep = 1;
        }
        const ZRKPRCL2LutColorData *pair[2] = {lut0, lut1 ? lut1 : lut0};
        const uint8_t **holder = ptrs_;
        return kernel(pair, nullptr, buf_, seed, 1, 1, scale_, &holder, attrs, attrStep, startX, endX);
    }

    // col is an output column, so at scale 2 source pixel 1 is found at columns 2 and 3.
    Inks At(int line, int col) const
    {
        Inks v;
        for (int k = 0; k < inks_; ++k) v.push_back(ZRKGetInkQuantityBuf(buf_, k, line)[col]);
        return v;
    }
    uint8_t Intent(int line, int col) const { return ZRKGetIntentBuf(buf_, line)[col]; }
    ZRKIntermediateData *buffer() const { return buf_; }

private:
    ColourMem mem_;
    int inks_, scale_;
    ZRKIntermediateData *buf_;
    std::vector<uint8_t> planes_[2][3];
    const uint8_t *ptrs_[6] = {};
    const uint8_t zero_ = 0;
};

Pix P(int a, int b, int c)
{
    return Pix{{static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c)}};
}

// One step of the kernels' generator, modulo 2^32. A call takes one step for each two-column
// block.
uint32_t Next(uint32_t s)
{
    return s * 69069u + 62003u;
}

TEST(Lut3DNormal, PerPixelLookupOnFractionZeroLutIgnoresTheSeed)
{
    // The pixels of each pair differ by more than 25, so they are looked up one by one. Level 200
    // sits at 50 << 8, and an offset of at most 254 cannot carry it to node 51, which is why the
    // seeds agree.
    const Line l0 = {P(0, 0, 0), P(100, 100, 100), P(200, 40, 8), P(255, 255, 255)};
    for (uint32_t seed : {0u, 0xFFFFFFFFu, 12345u, 0x80000000u}) {
        Harness h(4, 1, 4);
        h.Run(ZRKColorConvert3D4CNormal, seed, l0, l0, 0, 4, FlatLut(4).record());
        for (int line = 0; line < 2; ++line) {
            EXPECT_EQ(h.At(line, 0), (Inks{0, 0, 0, 64})) << seed;
            EXPECT_EQ(h.At(line, 1), (Inks{25, 25, 25, 89})) << seed;
            EXPECT_EQ(h.At(line, 2), (Inks{50, 10, 2, 114})) << seed;
            EXPECT_EQ(h.At(line, 3), (Inks{63, 63, 63, 127})) << seed;
        }
    }
}

TEST(Lut3DNormal, FlatUniformAreaReadsTheNodeOfItsLevels)
{
    // Equal levels keep their mean whatever the rounding term, (4 x 100 + 3) / 4 = 100, and both
    // averaged lookups hit the same node because the fraction is 0.
    const Line l(6, P(100, 40, 200));
    for (uint32_t seed : {0u, 0xDEADBEEFu}) {
        Harness h(4, 1, 6);
        h.Run(ZRKColorConvert3D4CNormal, seed, l, l, 0, 6, FlatLut(4).record());
        for (int col = 0; col < 6; ++col)
            for (int line = 0; line < 2; ++line) EXPECT_EQ(h.At(line, col), (Inks{25, 10, 50, 89}));
    }
}

// Worked by hand with the generator: seed 0xE82F2E4F gives offset 232 (r 0, t 0) for the first
// pair and, after one step to state 0x81720A76, offset 232 ^ 128 = 104 with r 2, t 1, h 1.
TEST(Lut3DNormal, AveragedLookupAndSmoothingWorkedExample)
{
    Harness h(4, 2, 2);
    const Line l0 = {P(10, 20, 30), P(15, 26, 45)};
    const Line l1 = {P(12, 22, 32), P(15, 26, 45)};
    const uint32_t seed = 0xE82F2E4Fu;
    const int32_t result = h.Run(ZRKColorConvert3D4CNormal, seed, l0, l1, 0, 2, SpreadLut4().record());
    // The return value is the generator state after the call, two steps on for two blocks.
    EXPECT_EQ(static_cast<uint32_t>(result), Next(Next(seed)));
    for (int line = 0; line < 2; ++line) {
        // Means (11, 21, 31): nodes (3, 5, 8) and (3, 6, 8), averaged with t = 0.
        EXPECT_EQ(h.At(line, 0), (Inks{3, 5, 8, 67}));
        EXPECT_EQ(h.At(line, 1), (Inks{3, 5, 8, 67}));
        // Nodes (3, 6, 11) and (4, 7, 11) give 4, 7, 11, 68; smoothed with the block before: 4, 6, 10, 68.
        EXPECT_EQ(h.At(line, 2), (Inks{4, 6, 10, 68}));
        EXPECT_EQ(h.At(line, 3), (Inks{4, 6, 10, 68}));
    }
}

TEST(Lut3DNormal, FirstPairOnColumnWithBitOneSetFlipsTheSeedOffset)
{
    Harness h(4, 2, 2);
    const Line l0 = {P(0, 0, 0), P(0, 128, 255)};
    const Line l1 = {P(0, 0, 0), P(60, 60, 60)};
    // Starting at pixel 1 of scale 2 makes column 2 the first one written. Its bit 1 is set, so it
    // takes the second offset of a pair although no first block ran.
    h.Run(ZRKColorConvert3D4CNormal, 0xE82F2E4Fu, l0, l1, 1, 2, SpreadLut4().record());
    // Offset (0xE8 & 0xFE) ^ 0x80 = 104; the lines differ by more than 25: each pixel alone.
    EXPECT_EQ(h.At(0, 2), (Inks{0, 32, 63, 64}));
    EXPECT_EQ(h.At(0, 3), (Inks{0, 32, 63, 64}));
    EXPECT_EQ(h.At(1, 2), (Inks{15, 15, 15, 79}));
    EXPECT_EQ(h.At(1, 3), (Inks{15, 15, 15, 79}));
    // Columns before 2 x startX keep their fill, and the recorded area counts output columns, not
    // source pixels.
    EXPECT_EQ(h.At(0, 1), (Inks{0xEE, 0xEE, 0xEE, 0xEE}));
    int32_t start, count;
    ZRKGetWrittenArea(h.buffer(), &start, &count);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(count, 2);
}

TEST(Lut3DNormal, PerPixelTwoPixelBlockAtFullOffset)
{
    Harness h(4, 1, 2);
    // Adding 128, half a node, before the shift by 8 rounds each level to its nearest node. Ink 3
    // then adds 64 to the first coordinate, as in 2 + 64 = 66.
    const Line l0 = {P(10, 200, 77), P(90, 90, 90)};
    const Line l1 = {P(250, 3, 128), P(33, 66, 99)};
    h.Run(ZRKColorConvert3D4CNormal, 0x80000000u, l0, l1, 0, 2, SpreadLut4().record()); // offset 128
    EXPECT_EQ(h.At(0, 0), (Inks{2, 49, 19, 66}));
    EXPECT_EQ(h.At(0, 1), (Inks{22, 22, 22, 86}));
    EXPECT_EQ(h.At(1, 0), (Inks{62, 1, 32, 126}));
    EXPECT_EQ(h.At(1, 1), (Inks{8, 16, 24, 72}));
}

TEST(Lut3DNormal, UniformBoundIsInclusiveAndComparesThreePairs)
{
    struct Case {
        Pix a, b, c, d;
        Inks colA, colB; // line 0 columns 0 and 1 (seed 0: r = 0)
    } cases[] = {
        {P(100, 100, 100), P(125, 100, 100), P(100, 100, 100), P(100, 100, 100), {26, 25, 25, 90}, {26, 25, 25, 90}},
        {P(100, 100, 100), P(126, 100, 100), P(100, 100, 100), P(100, 100, 100), {25, 25, 25, 89}, {31, 25, 25, 95}},
        {P(100, 100, 100), P(100, 100, 100), P(100, 100, 100), P(100, 100, 126), {25, 25, 25, 89}, {25, 25, 25, 89}},
        // A and C are not compared: 30 apart, the block is still uniform (mean 111).
        {P(100, 100, 100), P(115, 100, 100), P(130, 100, 100), P(100, 100, 100), {27, 25, 25, 91}, {27, 25, 25, 91}},
    };
    for (const Case &c : cases) {
        Harness h(4, 1, 2);
        h.Run(ZRKColorConvert3D4CNormal, 0, {c.a, c.b}, {c.c, c.d}, 0, 2, FlatLut(4).record());
        EXPECT_EQ(h.At(0, 0), c.colA);
        EXPECT_EQ(h.At(0, 1), c.colB);
    }
    // The per-pixel case above writes D alone: node of (100, 100, 126).
    Harness h(4, 1, 2);
    h.Run(ZRKColorConvert3D4CNormal, 0, {P(100, 100, 100), P(100, 100, 100)}, {P(100, 100, 100), P(100, 100, 126)}, 0,
          2, FlatLut(4).record());
    EXPECT_EQ(h.At(1, 1), (Inks{25, 25, 31, 89}));
}

TEST(Lut3DNormal, RunSmoothingLimits)
{
    // Two flat uniform blocks; seed 0 makes the second pair's state 62003, so h = 0.
    struct Case {
        // The second block is compared with the first, within 8 levels for the first two channels
        // and 20 for the third. Level 108 is averaged down to 26, while 109 is 9 away and keeps
        // its own node 27.
        Pix second;
        Inks expect;
    } cases[] = {
        {P(108, 108, 120), {26, 26, 27, 90}}, // within 8, 8, 20: (25 + 27) / 2, (25 + 30) / 2
        {P(109, 100, 100), {27, 25, 25, 91}},
        {P(100, 109, 100), {25, 27, 25, 89}},
        {P(100, 100, 121), {25, 25, 30, 89}},
        {P(92, 92, 80), {24, 24, 22, 88}}, // the limits hold downwards too: (25 + 23) / 2, (25 + 20) / 2
    };
    for (const Case &c : cases) {
        Harness h(4, 1, 4);
        const Line l = {P(100, 100, 100), P(100, 100, 100), c.second, c.second};
        h.Run(ZRKColorConvert3D4CNormal, 0, l, l, 0, 4, FlatLut(4).record());
        EXPECT_EQ(h.At(0, 0), (Inks{25, 25, 25, 89}));
        EXPECT_EQ(h.At(1, 3), c.expect);
    }
}

TEST(Lut3DNormal, PerPixelBlockEndsTheRun)
{
    Harness h(4, 1, 6);
    // The last block is within 8 levels of the first, but the pair 0 and 200 between them is
    // converted per pixel and ends the run. Smoothing across it would give (25 + 27) / 2 = 26
    // instead of 27.
    const Line l = {P(100, 100, 100), P(100, 100, 100), P(0, 0, 0),
                    P(200, 200, 200), P(108, 108, 108), P(108, 108, 108)};
    h.Run(ZRKColorConvert3D4CNormal, 0, l, l, 0, 6, FlatLut(4).record());
    EXPECT_EQ(h.At(0, 2), (Inks{0, 0, 0, 64}));
    EXPECT_EQ(h.At(0, 4), (Inks{27, 27, 27, 91})); // not smoothed with the first block
}

TEST(Lut3DNormal, AttributeClassesChooseTheLut)
{
    const Line l(2, P(100, 100, 100));
    struct Case {
        // A pixel is class 1 when the low two bits of its attribute are 1, so 1 and 5 count and 3
        // does not. Class 1 reads the second LUT, 200 + 25 = 225. The intent lines receive the raw
        // attribute byte, not the class.
        std::vector<uint8_t> a0, a1;
        Inks A, D;
    } cases[] = {
        {{1, 1}, {1, 5}, {225, 225, 225, 225}, {225, 225, 225, 225}}, // classes 1, 1, 1, 1: uniform, LUT 1
        {{1, 1}, {1, 3}, {225, 225, 225, 225}, {25, 25, 25, 89}},     // class 0 in D: per pixel
        {{0, 2}, {4, 8}, {25, 25, 25, 89}, {25, 25, 25, 89}},         // all class 0
    };
    for (const Case &c : cases) {
        Harness h(4, 1, 2, true);
        h.Run(ZRKColorConvert3D4CNormal, 0, l, l, 0, 2, FlatLut(4).record(), SecondIntentLut4().record(), &c.a0, &c.a1);
        EXPECT_EQ(h.At(0, 0), c.A);
        EXPECT_EQ(h.At(1, 1), c.D);
        EXPECT_EQ(h.Intent(0, 0), c.a0[0]);
        EXPECT_EQ(h.Intent(0, 1), c.a0[1]);
        EXPECT_EQ(h.Intent(1, 0), c.a1[0]);
        EXPECT_EQ(h.Intent(1, 1), c.a1[1]);
    }
    // Without an attribute plane the intent lines receive 0.
    Harness h(4, 1, 2, true);
    h.Run(ZRKColorConvert3D4CNormal, 0, l, l, 0, 2, FlatLut(4).record(), SecondIntentLut4().record());
    EXPECT_EQ(h.At(0, 0), (Inks{25, 25, 25, 89}));
    for (int col = 0; col < 2; ++col) EXPECT_EQ(h.Intent(1, col), 0);
}

TEST(Lut3DNormal, SixteenBitSamplesUseTheHighByte)
{
    ColourMem mem;
    const int32_t off[12] = {};
    std::vector<std::vector<uint8_t>> results;
    for (uint16_t low : {0x00, 0xFF, 0x5A}) {
        ZRKIntermediateData *b = ZRKCreateIntermediateData(4, 4, 1, 0, off, -1, mem);
        // Interleaved 16-bit RGB, pixel step 3.
        uint16_t px[12] = {};
        const uint8_t levels[12] = {10, 200, 77, 90, 90, 90, 250, 3, 128, 33, 66, 99};
        for (int i = 0; i < 12; ++i) px[i] = static_cast<uint16_t>(levels[i] << 8 | low);
        const uint8_t *base = reinterpret_cast<const uint8_t *>(px);
        const uint8_t *planes[6] = {base, base + 2, base + 4, base + 12, base + 14, base + 16};
        const uint8_t **holder = planes;
        const uint8_t zero = 0;
        const uint8_t *attrs[2] = {&zero, &zero};
        const ZRKPRCL2LutColorData *pair[2] = {SpreadLut4().record(), SpreadLut4().record()};
        ZRKColorConvert3D4CNormal(pair, nullptr, b, 0x80000000u, 3, 2, 1, &holder, attrs, 0, 0, 2);
        // Keeps the eight ink lines of this run. The runs differ only in the low bytes of the
        // samples, so the copies must be equal.
        results.emplace_back(b->data, b->data + 2 * 4 * b->lineWidth);
        if (low == 0x5A) {
            // The same pixels as the 8-bit worked example.
            EXPECT_EQ(ZRKGetInkQuantityBuf(b, 1, 0)[0], 49);
            EXPECT_EQ(ZRKGetInkQuantityBuf(b, 3, 1)[1], 72);
        }
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST(Lut3DNormal, LevelTopReadsTheLastNodeForEveryOffset)
{
    // The top byte of the seed supplies the offset. Level 255 lies on node 63 with fraction 0, so
    // even offset 254 stays there; a carry would leave the 64-node axis.
    for (uint32_t seed = 0; seed < 256; seed += 3) {
        Harness h(4, 1, 2);
        h.Run(ZRKColorConvert3D4CNormal, seed << 24, {P(255, 255, 255), P(0, 0, 0)}, {P(255, 255, 255), P(0, 0, 0)}, 0,
              2, SpreadLut4().record());
        EXPECT_EQ(h.At(0, 0), (Inks{63, 63, 63, 127})) << seed;
        EXPECT_EQ(h.At(1, 1), (Inks{0, 0, 0, 64})) << seed;
    }
}

TEST(Lut3DNormal, OddColumnCountRepeatsTheLastPixelPastTheArea)
{
    Harness h(4, 1, 3);
    // Columns 0 and 1 form the first block and column 2 has no partner. Its pixel is repeated into
    // column 3, while the recorded length stays 3. The buffer's line width exceeds the requested
    // width, which makes room for the extra column.
    const Line l = {P(0, 0, 0), P(200, 200, 200), P(100, 40, 200)};
    h.Run(ZRKColorConvert3D4CNormal, 7, l, l, 0, 3, FlatLut(4).record());
    EXPECT_EQ(h.At(0, 2), (Inks{25, 10, 50, 89}));
    EXPECT_EQ(h.At(0, 3), (Inks{25, 10, 50, 89}));
    EXPECT_EQ(h.At(1, 3), (Inks{25, 10, 50, 89}));
    int32_t start, count;
    ZRKGetWrittenArea(h.buffer(), &start, &count);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(count, 3);
}

TEST(Lut3DNormal, EmptyCallRecordsAnEmptyArea)
{
    for (int scale : {1, 2, 8}) {
        Harness h(4, scale, 8);
        // A leftover area, which the empty call has to replace.
        ZRKSetWritingArea(h.buffer(), 1, 2);
        const Line l(8, P(1, 2, 3));
        // With no block to convert the kernel returns a fixed value, 2 at scale 1 and 1 at the
        // larger scales, instead of a generator state.
        EXPECT_EQ(h.Run(ZRKColorConvert3D4CNormal, 99, l, l, 5, 5, FlatLut(4).record()), scale == 1 ? 2 : 1);
        int32_t start, count;
        ZRKGetWrittenArea(h.buffer(), &start, &count);
        EXPECT_EQ(start, 5 * scale);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(h.At(0, 5 * scale), (Inks{0xEE, 0xEE, 0xEE, 0xEE}));
    }
}

TEST(Lut3DNormal, IdenticalLinesUnderVerticalExpansion)
{
    const Line l = {P(10, 200, 77), P(90, 90, 90), P(3, 3, 3), P(30, 30, 30), P(250, 3, 128)};
    Harness plain(4, 1, 5), expanded(4, 1, 5);
    ZRKSetVExpansion(expanded.buffer(), 1);
    plain.Run(ZRKColorConvert3D4CNormal, 0xABCDEF01u, l, l, 0, 5, SpreadLut4().record());
    expanded.Run(ZRKColorConvert3D4CNormal, 0xABCDEF01u, l, l, 0, 5, SpreadLut4().record());
    for (int col = 0; col < 6; ++col) EXPECT_EQ(expanded.At(0, col), plain.At(0, col)) << col;
}

TEST(Lut3DNormal, ScaleTwoJoinsEachPixelsTwoLines)
{
    // Per-pixel: line 0 keeps the line-0 pixel, line 1 the line-1 pixel, each over two columns.
    Harness h(4, 2, 2);
    // The first pixel differs by 200 between the lines and is looked up per line; the second
    // differs by 4 and is averaged.
    h.Run(ZRKColorConvert3D4CNormal, 0, {P(0, 0, 0), P(100, 100, 100)}, {P(200, 0, 0), P(104, 100, 100)}, 0, 2,
          FlatLut(4).record());
    EXPECT_EQ(h.At(0, 1), (Inks{0, 0, 0, 64}));
    EXPECT_EQ(h.At(1, 1), (Inks{50, 0, 0, 114}));
    // Uniform: the mean (2 x 100 + 2 x 104 + r) / 4 = 102 for both lines.
    EXPECT_EQ(h.At(0, 2), (Inks{25, 25, 25, 89}));
    EXPECT_EQ(h.At(1, 3), (Inks{25, 25, 25, 89}));
}

TEST(Lut3DNormal, RefusesAPreTableThatLeavesTheGrid)
{
    // A fixture of its own, because changing a shared one would spoil other tests. The entry is
    // set after construction, where the constructor's check no longer applies.
    Lut3DFixture lut(4, CoordinateInk, FlatPreTable);
    lut.mutable_record()->pre_table[200] = 63u << 8 | 1; // + 255 would reach node 64
    Harness h(4, 1, 2);
    h.Run(ZRKColorConvert3D4CNormal, 0, {P(200, 0, 0), P(0, 0, 0)}, {P(0, 0, 0), P(0, 0, 0)}, 0, 2, lut.record());
    // A refused call leaves the buffer as it was.
    EXPECT_EQ(h.At(0, 0), (Inks{0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_THROW(Lut3DFixture(4, CoordinateInk, [](int y) { return y == 255 ? 64u << 8 : 0u; }), std::invalid_argument);
}

TEST(Lut3DNormal, BoundIntoTheControllerWithTheLinePairSeed)
{
    ColourMem mem;
    ZRKJobValues jv = DefaultJobValues();
    ZRK_IMAGE_INFO image = ImageInfo(3, 1, 1, 0, 8);
    ZRK_HALFTONE_INFO ht = HalftoneInfo(0, 1);
    // The user-colour kernels are not built yet, and a 3D converter needs a user pair: stand the
    // Normal kernels in for them.
    ZRKColorCvtFuncTables tables = kZRKColorCvtFuncTables;
    tables.color3DUserSpec = Color3DFuncTable;
    ZRKColorCvtController *ctrl =
        ZRKCreateColorCvtController(&image, &ht, &jv, ZRKCreateClrMgr(1, 2, 0, mem), mem, &tables);
    ASSERT_NE(ctrl, nullptr);
    ZRKColorCvtLutSet luts{};
    luts.lut3D[0] = SpreadLut4().record();
    ASSERT_EQ(ZRKSetColorCvtData(ctrl, &luts), 0);
    const int32_t off[12] = {};
    ZRKIntermediateData *b = ZRKCreateIntermediateData(4, 8, 1, 0, off, -1, mem);
    const uint8_t c0[2] = {10, 90}, c1[2] = {200, 90}, c2[2] = {77, 90}, d0[2] = {250, 33}, d1[2] = {3, 66},
                  d2[2] = {128, 99};
    const uint8_t *planes[6] = {c0, c1, c2, d0, d1, d2};
    ZRKRandNum rnd{};
    // Line number 7 with two lines to a pair is line pair 7 / 2 = 3, so the controller must seed
    // the kernel with random number 3. The harness run below passes that seed directly and has to
    // give the same inks.
    ASSERT_EQ(ZRKColorConvert(ctrl, b, &rnd, planes, nullptr, 2, 0, 2, 7), 0);

    Harness h(4, 1, 2);
    h.Run(ZRKColorConvert3D4CNormal, ZRKGetRandNum(&rnd, 3), {P(10, 200, 77), P(90, 90, 90)},
          {P(250, 3, 128), P(33, 66, 99)}, 0, 2, SpreadLut4().record());
    for (int line = 0; line < 2; ++line)
        for (int col = 0; col < 2; ++col)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(ZRKGetInkQuantityBuf(b, k, line)[col], h.At(line, col)[k]);
}

// A reducing converter may average two pixels' amounts through the decode tables of both LUTs and
// encode the mean, so its kernels refuse a decode table past 16 bits, which would lead out of the
// encode table, and do so before they record the columns they write: the call would pass and leave
// the previous call's columns to be halftoned as its own. Such a LUT is refused when it is
// installed and the calls then fail; linear tables convert and record the reduced columns.
TEST(Lut3DReduce, DecodeTablesPastSixteenBitsAreRefusedWhenInstalled)
{
    for (const bool bad : {false, true}) {
        SCOPED_TRACE(bad);
        ColourMem mem;
        ZRKJobValues jv = DefaultJobValues();
        ZRK_IMAGE_INFO image = ImageInfo(3, 1, 1, 0, 16);
        ZRK_HALFTONE_INFO ht = HalftoneInfo(0, 0x20001);
        ZRKColorCvtController *ctrl = ZRKCreateColorCvtController(&image, &ht, &jv, ZRKCreateClrMgr(1, 2, 0, mem), mem);
        ASSERT_NE(ctrl, nullptr);
        Lut3DFixture lut(4, CoordinateInk, FlatPreTable);
        ZRKPRCL2LutColorData *rec = lut.mutable_record();
        // Linear tables: decoding goes up to 256 x 255 = 65280, within 16 bits, and the last
        // encode entry repeats the one before it. The bad run raises a single decode entry to
        // 0x10000, the first value past 16 bits.
        for (uint32_t b = 0; b < 256; ++b) rec->decode_table[b] = 256 * b;
        for (uint32_t i = 0; i < 257; ++i) rec->encode_table[i] = 32 * std::min<uint32_t>(i, 255);
        if (bad) rec->decode_table[200] = 0x10000;
        ZRKColorCvtLutSet luts{};
        luts.lut3D[0] = lut.record();
        EXPECT_EQ(ZRKSetColorCvtData(ctrl, &luts), bad ? 1 : 0);

        const int32_t off[12] = {};
        ZRKIntermediateData *b = ZRKCreateIntermediateData(4, 16, 1, 0, off, -1, mem);
        ASSERT_EQ(ZRKSetReductionMethod(b, 1), 0);
        ASSERT_EQ(ZRKSetWritingArea(b, 0, 16), 0); // an earlier call's columns
        uint8_t plane[16];
        for (int x = 0; x < 16; ++x) plane[x] = uint8_t(16 * x);
        const uint8_t *planes[6] = {plane, plane, plane, plane, plane, plane};
        ZRKRandNum rnd{};
        // Eight source pixels from pixel 4 on are reduced two to one, so a good run records start
        // 4 / 2 = 2 and length 8 / 2 = 4 in place of the 0 to 16 set above.
        EXPECT_EQ(ZRKColorConvert(ctrl, b, &rnd, planes, nullptr, 8, 4, 2, 0), bad ? 1 : 0);
        int32_t start = -1, length = -1;
        ASSERT_EQ(ZRKGetWrittenArea(b, &start, &length), 0);
        if (!bad) {
            EXPECT_EQ(start, 2);
            EXPECT_EQ(length, 4);
        }
    }
}

// Every ink count: the per-pixel and the averaged lookup put ink k of the node in lane order.
template <int N>
struct InkCount {
    // Typed tests are parameterised by types, so the ink count is wrapped in one. The kernel
    // template needs it at compile time.
    static constexpr int kInks = N;
};
template <typename T>
class Lut3DInkCounts : public ::testing::Test {};
using AllInkCounts = ::testing::Types<InkCount<1>, InkCount<4>, InkCount<5>, InkCount<6>, InkCount<7>, InkCount<8>,
                                      InkCount<9>, InkCount<10>, InkCount<12>>;
TYPED_TEST_SUITE(Lut3DInkCounts, AllInkCounts);

TYPED_TEST(Lut3DInkCounts, EveryInkInItsLane)
{
    constexpr int N = TypeParam::kInks;
    Harness h(N, 1, 4);
    // The first two pixels lie far apart and are looked up singly; the last two are equal and take
    // the averaged path. With the flat table 8, 100 and 252 become node (2, 25, 63).
    const Line l0 = {P(8, 100, 252), P(200, 4, 60), P(100, 40, 200), P(100, 40, 200)};
    const Line l1 = {P(8, 100, 252), P(200, 4, 60), P(100, 40, 200), P(100, 40, 200)};
    h.Run(&ZRKLut3DNormal<N>, 0x13572468u, l0, l1, 0, 4, FlatLut(N).record());
    for (int k = 0; k < N; ++k) {
        EXPECT_EQ(h.At(0, 0)[k], CoordinateInk(2, 25, 63, k)) << k; // per pixel
        EXPECT_EQ(h.At(1, 1)[k], CoordinateInk(50, 1, 15, k)) << k;
        EXPECT_EQ(h.At(0, 2)[k], CoordinateInk(25, 10, 50, k)) << k; // averaged
        EXPECT_EQ(h.At(1, 3)[k], CoordinateInk(25, 10, 50, k)) << k;
    }
}

} // namespace
