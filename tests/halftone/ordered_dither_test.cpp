#include "halftone/ordered_dither.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dither_matrix_fixture.h"
#include "support/colour_fixtures.h"

namespace {

using qrtest::ColourMem;

// A working SML record over a caller-owned rate table.
struct Rates {
    std::vector<int32_t> table;
    ZRKSmlColorData record{};
    Rates(int32_t levels, int32_t dots) : table(size_t(levels) * dots)
    {
        record.grad_num = levels;
        record.dot_num = dots;
        record.rates = table.data();
    }
};

// The hand-worked case: a 4 x 2 matrix and an 8-pixel ramp.
//   row 0: 0 1000 2000 3000      row 1: 3500 500 1500 2500
//   ink:   0 40 80 120 160 200 240 255, one-bit rate 16 v, two-bit rates {16 v, 10 v, 4 v}
class OrderedDitherHandWorked : public ::testing::Test {
protected:
    ColourMem mem;
    DitherMatrixFixture m{4, 2, 0, 0, {0, 1000, 2000, 3000, 3500, 500, 1500, 2500}};
    const int32_t off[2] = {0, 0};
    const uint8_t ink[8] = {0, 40, 80, 120, 160, 200, 240, 255};
    Rates one{256, 1}, two{256, 3};
    void SetUp() override
    {
        for (int v = 0; v < 256; ++v) {
            one.table[v] = 16 * v;
            two.table[3 * v] = 16 * v;
            two.table[3 * v + 1] = 10 * v;
            two.table[3 * v + 2] = 4 * v;
        }
    }
};

TEST_F(OrderedDitherHandWorked, OneBit)
{
    ZRKBnrzDither *bd = ZRKCreateBinarizeDither(1, 1, 1, mem);
    ASSERT_NE(bd, nullptr);
    ZRKSmlColorData *pair[2] = {&one.record, &one.record};
    const struct {
        int32_t nozzle;
        uint8_t byte;
    } cases[] = {{0, 0x0F}, {1, 0x47}, {2, 0x0F}};
    for (const auto &c : cases) {
        uint8_t out[1] = {0xAA};
        int32_t dots[7] = {};
        ASSERT_EQ(ZRKBinarizeDither(bd, out, dots, ink, nullptr, 0, 8, &m.info, off, pair, c.nozzle), 0);
        EXPECT_EQ(out[0], c.byte) << c.nozzle;
        const int32_t set = __builtin_popcount(c.byte);
        EXPECT_EQ(dots[1], set);
        EXPECT_EQ(dots[0], 8 - set);
    }
}

TEST_F(OrderedDitherHandWorked, TwoBit)
{
    ZRKBnrzDither *bd = ZRKCreateBinarizeDither(1, 1, 2, mem);
    ASSERT_NE(bd, nullptr);
    ZRKSmlColorData *pair[2] = {&two.record, &two.record};
    uint8_t out[2] = {};
    int32_t dots[7] = {};
    ASSERT_EQ(ZRKBinarizeDither(bd, out, dots, ink, nullptr, 0, 8, &m.info, off, pair, 0), 0);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xE9); // codes 3 2 2 1
    EXPECT_EQ(dots[0], 4);
    EXPECT_EQ(dots[1], 1);
    EXPECT_EQ(dots[2], 2);
    EXPECT_EQ(dots[3], 1);
    ASSERT_EQ(ZRKBinarizeDither(bd, out, dots, ink, nullptr, 0, 8, &m.info, off, pair, 1), 0);
    EXPECT_EQ(out[0], 0x10); // codes 0 1 0 0
    EXPECT_EQ(out[1], 0x3A); // codes 0 3 2 2
}

// Pixels of the first byte before the segment keep what they held, those of the last byte after
// it are cleared, and the kernel's dots on either are taken back; the segment's own pixels hold
// the kernel's result.
TEST_F(OrderedDitherHandWorked, EdgeBytesKeepWhatPrecedesTheSegmentAndClearWhatFollows)
{
    ZRKBnrzDither *bd1 = ZRKCreateBinarizeDither(1, 1, 1, mem);
    ZRKBnrzDither *bd2 = ZRKCreateBinarizeDither(1, 1, 2, mem);
    std::vector<uint8_t> full(16, 255); // every pixel well above every threshold
    for (int v = 0; v < 256; ++v) one.table[v] = two.table[3 * v] = two.table[3 * v + 1] = two.table[3 * v + 2] = 4080;
    ZRKSmlColorData *p1[2] = {&one.record, &one.record}, *p2[2] = {&two.record, &two.record};
    const struct {
        int32_t bits, x0, count;
        uint8_t expect[4];
        int32_t dots;
    } cases[] = {
        {1, 0, 16, {0xFF, 0xFF, 0xEE, 0xEE}, 16}, // aligned: written byte for byte
        {1, 5, 10, {0xEF, 0xFE, 0xEE, 0xEE}, 10}, // pixels 0-4 kept (11101), 15 cleared
        {1, 2, 3, {0xF8, 0xEE, 0xEE, 0xEE}, 3},   // inside one byte: 0, 1 kept, 5-7 cleared
        {1, 3, 0, {0xE0, 0xEE, 0xEE, 0xEE}, 0},   // empty segment inside a byte: 0-2 kept, the rest cleared
        {1, 8, 0, {0xEE, 0xEE, 0xEE, 0xEE}, 0},   // empty segment on a byte edge: nothing written
        {2, 1, 6, {0xFF, 0xFC, 0xEE, 0xEE}, 6},   {2, 4, 4, {0xEE, 0xFF, 0xEE, 0xEE}, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, x0 " << c.x0 << ", count " << c.count);
        uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        int32_t dots[7] = {};
        ASSERT_EQ(ZRKBinarizeDither(c.bits == 1 ? bd1 : bd2, out, dots, full.data(), nullptr, c.x0, c.count, &m.info,
                                    off, c.bits == 1 ? p1 : p2, 0),
                  0);
        for (int b = 0; b < 4; ++b) EXPECT_EQ(out[b], c.expect[b]) << b;
        EXPECT_EQ(dots[c.bits == 1 ? 1 : 3], c.dots);
    }
}

TEST(OrderedDither, RateEdges)
{
    ColourMem mem;
    // Matrix values 0, 1, 4079 and 4080..4095.
    DitherMatrixFixture m{4, 1, 0, 0, {0, 1, 4079, 4080}};
    const int32_t off[2] = {0, 0};
    ZRKBnrzDither *bd = ZRKCreateBinarizeDither(1, 1, 1, mem);
    Rates r{256, 1};
    r.table[1] = 1;    // equals matrix value 1: no dot there, a dot on 0
    r.table[2] = 0;    // never a dot
    r.table[3] = 4080; // a dot wherever the value is at most 4079
    ZRKSmlColorData *pair[2] = {&r.record, &r.record};
    const struct {
        uint8_t v;
        uint8_t byte;
    } cases[] = {{1, 0x88}, {2, 0x00}, {3, 0xEE}};
    for (const auto &c : cases) {
        const std::vector<uint8_t> ink(8, c.v);
        uint8_t out[1] = {};
        int32_t dots[7] = {};
        ASSERT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, &m.info, off, pair, 0), 0);
        EXPECT_EQ(out[0], c.byte) << int(c.v);
    }
}

// The plain kernels skip groups of four zero values without counting them; the monochrome-photo
// kernels compare them with entry 0 and count them.
TEST(OrderedDither, ZeroGroups)
{
    ColourMem mem;
    DitherMatrixFixture m{4, 1, 0, 0, {0, 0, 0, 0}};
    const int32_t off[2] = {0, 0};
    Rates r{256, 1};
    r.table[0] = 100; // entry 0 would give a dot everywhere
    ZRKSmlColorData *pair[2] = {&r.record, &r.record};
    const std::vector<uint8_t> ink(8, 0);
    for (int32_t mode : {1, 4}) {
        ZRKBnrzDither *bd = ZRKCreateBinarizeDither(mode, 1, 1, mem);
        uint8_t out[1] = {};
        int32_t dots[7] = {};
        ASSERT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, &m.info, off, pair, 0), 0);
        EXPECT_EQ(out[0], mode == 1 ? 0x00 : 0xFF) << mode;
        EXPECT_EQ(dots[0], 0) << mode;
        EXPECT_EQ(dots[1], mode == 1 ? 0 : 8) << mode;
    }
}

// Every kernel against a per-pixel reference written from the matrix walk: random matrices (shift
// H or shift V), offsets, nozzles, segments, inks and rates.
TEST(OrderedDither, KernelsMatchThePerPixelReference)
{
    ColourMem mem;
    std::mt19937 rng(2311);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 300; ++trial) {
        const int32_t w = uni(4, 13), h = uni(1, 7);
        const bool by_v = uni(0, 1) == 1;
        const int32_t sh = by_v ? 0 : uni(0, 2 * w), sv = by_v ? uni(0, h) : 0;
        std::vector<int32_t> vals(size_t(w) * h);
        for (int32_t &v : vals) v = uni(0, 4095);
        DitherMatrixFixture m{w, h, sh, sv, vals};
        const int32_t off[2] = {uni(0, 40), uni(0, 40)};
        const int32_t nozzle = uni(0, 1000), x0 = uni(0, 40), count = uni(0, 80);
        const int32_t mode = uni(0, 2) == 0 ? 4 : 1;
        const int32_t bits = uni(1, 2), element = mode == 4 ? 1 : uni(1, 2);
        const int32_t levels = element == 2 && uni(0, 1) ? 0xFFFF : 256;
        SCOPED_TRACE(testing::Message() << "trial " << trial << " w " << w << " h " << h << " sh " << sh << " sv " << sv
                                        << " x0 " << x0 << " count " << count << " bits " << bits << " element "
                                        << element << " mode " << mode);
        Rates r{levels, bits == 1 ? 1 : 3};
        for (int32_t l = 0; l < levels; ++l) {
            if (bits == 1) {
                r.table[l] = uni(0, 4080);
            } else {
                const int32_t a = uni(0, 4080), b = uni(0, a), c = uni(0, b);
                r.table[3 * size_t(l)] = a, r.table[3 * size_t(l) + 1] = b, r.table[3 * size_t(l) + 2] = c;
            }
        }
        ZRKSmlColorData *pair[2] = {&r.record, &r.record};
        const int32_t pixels = 128;
        std::vector<uint16_t> ink16(pixels);
        std::vector<uint8_t> ink8(pixels);
        for (int32_t x = 0; x < pixels; ++x) {
            const bool zero = uni(0, 2) == 0;
            ink16[x] = zero ? 0 : static_cast<uint16_t>(uni(0, 65535));
            ink8[x] = zero ? 0 : static_cast<uint8_t>(uni(0, 255));
        }
        std::vector<uint8_t> out(pixels / 4, 0x5A), want(out);
        const int32_t per = 8 / bits;
        for (int32_t x = x0 / per * per; x < (x0 + count + per - 1) / per * per; ++x) {
            uint32_t code = 0;
            // The plain kernels give no dot to a group of four zero values (groups start at
            // multiples of 4); the monochrome-photo kernels compare every pixel.
            const int32_t g = x & ~3;
            const bool zero_group = element == 1 ? (ink8[g] | ink8[g + 1] | ink8[g + 2] | ink8[g + 3]) == 0
                                                 : (ink16[g] | ink16[g + 1] | ink16[g + 2] | ink16[g + 3]) == 0;
            const bool skips = mode != 4 || element == 2;
            if (x >= x0 && x < x0 + count && !(skips && zero_group)) {
                const uint32_t idx = element == 1    ? ink8[x]
                                     : levels == 256 ? ink16[x] >> 8
                                                     : std::min(ink16[x], uint16_t(65534));
                const int32_t t = m.At(x, nozzle, off);
                for (int k = 0; k < (bits == 1 ? 1 : 3); ++k) code += t < r.table[idx * (bits == 1 ? 1 : 3) + k];
            }
            // Pixels before the segment keep what the line held.
            if (x < x0) continue;
            const int32_t shift = 8 - bits * (x % per + 1);
            want[x / per] = static_cast<uint8_t>((want[x / per] & ~(((1 << bits) - 1) << shift)) | (code << shift));
        }
        ZRKBnrzDither *bd = ZRKCreateBinarizeDither(mode, element, bits, mem);
        ASSERT_NE(bd, nullptr);
        int32_t dots[7] = {};
        const int32_t rc = element == 1 ? ZRKBinarizeDither(bd, out.data(), dots, ink8.data(), nullptr, x0, count,
                                                            &m.info, off, pair, nozzle)
                                        : ZRKBinarizeDither16bit(bd, out.data(), dots, ink16.data(), nullptr, x0, count,
                                                                 &m.info, off, pair, nozzle);
        ASSERT_EQ(rc, 0);
        for (size_t b = 0; b < out.size(); ++b) ASSERT_EQ(out[b], want[b]) << "byte " << b;
        // Dot words count exactly the segment's dots.
        int32_t counted[4] = {};
        for (int32_t x = x0; x < x0 + count; ++x)
            ++counted[(out[x / per] >> (8 - bits * (x % per + 1))) & ((1 << bits) - 1)];
        for (int c = 1; c < 4; ++c) EXPECT_EQ(dots[c], counted[c]) << c;
    }
}

// A segment far longer than a line, so the kernels' dot counts pass through several flushes of
// their register tally: every dot of the output is counted once.
TEST(OrderedDither, LongSegmentsCountEveryDot)
{
    ColourMem mem;
    std::mt19937 rng(77);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<int32_t> vals(7 * 5);
    for (int32_t &v : vals) v = uni(0, 4095);
    DitherMatrixFixture m{7, 5, 3, 0, vals};
    const int32_t off[2] = {3, 9};
    const int32_t x0 = 5, count = 200000;
    std::vector<uint8_t> ink(size_t(x0 + count + 8));
    for (uint8_t &v : ink) v = static_cast<uint8_t>(uni(1, 255)); // no group of four zeros
    for (int32_t bits : {1, 2}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        Rates r{256, bits == 1 ? 1 : 3};
        for (int32_t l = 0; l < 256 * (bits == 1 ? 1 : 3); ++l) r.table[size_t(l)] = uni(0, 4080);
        ZRKSmlColorData *pair[2] = {&r.record, &r.record};
        ZRKBnrzDither *bd = ZRKCreateBinarizeDither(1, 1, bits, mem);
        ASSERT_NE(bd, nullptr);
        const int32_t per = 8 / bits;
        std::vector<uint8_t> out(ink.size() / size_t(per) + 1);
        int32_t dots[7] = {};
        ASSERT_EQ(ZRKBinarizeDither(bd, out.data(), dots, ink.data(), nullptr, x0, count, &m.info, off, pair, 11), 0);
        int32_t counted[4] = {};
        for (int32_t x = x0; x < x0 + count; ++x)
            ++counted[(out[size_t(x / per)] >> (8 - bits * (x % per + 1))) & ((1 << bits) - 1)];
        for (int c = 1; c < 4; ++c) EXPECT_EQ(dots[c], counted[c]) << c;
    }
}

TEST(OrderedDither, CreationPicksTheTable)
{
    ColourMem mem;
    const struct {
        int32_t mode, element, outBit;
        ZRKDitherKernel k8, k16;
    } cases[] = {
        {1, 1, 1, ZRKBinarizeDitherIn8BitOut1Bit, nullptr},
        {2, 1, 2, ZRKBinarizeDitherIn8BitOut2Bit, nullptr},
        {5, 2, 0x22, nullptr, ZRKBinarizeDitherIn16BitOut2Bit},
        {4, 1, 1, ZRKBinarizeMPHXDitherIn8BitOut1Bit, nullptr},
        {6, 1, 0x22, ZRKBinarizeMPHXDitherIn8BitOut2Bit, nullptr},
        {6, 2, 1, nullptr, ZRKBinarizeDitherIn16BitOut1Bit},
    };
    for (const auto &c : cases) {
        ZRKBnrzDither *bd = ZRKCreateBinarizeDither(c.mode, c.element, c.outBit, mem);
        ASSERT_NE(bd, nullptr) << c.mode << " " << c.outBit;
        EXPECT_EQ(bd->kernel8, c.k8);
        EXPECT_EQ(bd->kernel16, c.k16);
        EXPECT_EQ(ZRKGetBnrzDitheMode(bd), c.mode);
        EXPECT_EQ(ZRKGetBnrzDitherDthThreshAddition(bd), 8192);
    }
    EXPECT_EQ(ZRKCreateBinarizeDither(1, 1, 3, mem), nullptr);
    EXPECT_EQ(ZRKCreateBinarizeDither(1, 1, 0x42, mem), nullptr);
    EXPECT_EQ(ZRKCreateBinarizeDither(1, 4, 1, mem), nullptr);
    EXPECT_EQ(ZRKCreateBinarizeDither(1, 1, 1, nullptr), nullptr);
    EXPECT_EQ(ZRKGetBnrzDitheMode(nullptr), -1);
    EXPECT_EQ(ZRKGetBnrzDitherDthThreshAddition(nullptr), 0);
}

TEST(OrderedDither, SegmentCallChecks)
{
    ColourMem mem;
    DitherMatrixFixture m{4, 2, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7}};
    const int32_t off[2] = {0, 0};
    ZRKBnrzDither *bd = ZRKCreateBinarizeDither(1, 1, 2, mem);
    Rates r{256, 3};
    ZRKSmlColorData *pair[2] = {&r.record, &r.record};
    ZRKSmlColorData *half[2] = {&r.record, nullptr};
    const std::vector<uint8_t> ink(16, 200);
    uint8_t out[4] = {0x77, 0x77, 0x77, 0x77};
    int32_t dots[7] = {};
    EXPECT_EQ(ZRKBinarizeDither(nullptr, out, dots, ink.data(), nullptr, 0, 8, &m.info, off, pair, 0), 1);
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, nullptr, nullptr, 0, 8, &m.info, off, pair, 0), 0);
    EXPECT_EQ(ZRKBinarizeDither(bd, nullptr, dots, ink.data(), nullptr, 0, 8, &m.info, off, pair, 0), 0);
    EXPECT_EQ(out[0], 0x77); // untouched
    EXPECT_EQ(ZRKBinarizeDither(bd, out, nullptr, ink.data(), nullptr, 0, 8, &m.info, off, pair, 0), 1);
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, nullptr, off, pair, 0), 1);
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, &m.info, nullptr, pair, 0), 1);
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, &m.info, off, nullptr, 0), 1);
    // The intent-1 record is required although no dither kernel reads it.
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, &m.info, off, half, 0), 1);
    // The 16-bit entry of an 8-bit binariser has no kernel.
    const std::vector<uint16_t> ink16(16, 200);
    EXPECT_EQ(ZRKBinarizeDither16bit(bd, out, dots, ink16.data(), nullptr, 0, 8, &m.info, off, pair, 0), 1);
    // Tables and matrices the kernels cannot index safely.
    Rates narrow{256, 1}, short_table{255, 3};
    ZRKSmlColorData *bad1[2] = {&narrow.record, &narrow.record}, *bad2[2] = {&short_table.record, &short_table.record};
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, &m.info, off, bad1, 0), 1);
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, &m.info, off, bad2, 0), 1);
    DitherMatrixFixture thin{3, 2, 0, 0, {0, 1, 2, 3, 4, 5}};
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, &thin.info, off, pair, 0), 1);
    ZRKDthSingleInfo far_shift = m.info;
    far_shift.shift_v = 3;
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, &far_shift, off, pair, 0), 1);
    const int32_t negative[2] = {-1, 0};
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, 0, 8, &m.info, negative, pair, 0), 1);
    EXPECT_EQ(ZRKBinarizeDither(bd, out, dots, ink.data(), nullptr, -4, 8, &m.info, off, pair, 0), 1);
    EXPECT_EQ(out[0], 0x77);
}

// 16-bit direct values: a 256-level table is indexed by the high byte. The longer table of direct
// monochrome-photo input holds 8-bit level k at 256 k and is filled up to level 255 x 256 only:
// a 16-bit value is its own level, from 0xFF00 up the last filled one, and an 8-bit value v is
// level 256 v. No table is read past its end (ASan watches the exact-size tables).
TEST(OrderedDither, DirectValuesStayOnTheFilledLevels)
{
    ColourMem mem;
    DitherMatrixFixture m{4, 1, 0, 0, {2000, 2000, 2000, 2000}};
    const int32_t off[2] = {0, 0};
    ZRKBnrzDither *bd16 = ZRKCreateBinarizeDither(5, 2, 1, mem);
    for (int32_t levels : {256, 0xFFFF}) {
        Rates r{levels, 1};
        const int32_t top = levels == 256 ? 255 : 255 * 256;
        r.table[size_t(top)] = 4080;             // full ink: a dot
        r.table[levels == 256 ? 1 : 256] = 4080; // value 256 (or 0x1FF): a dot only through the right index
        if (levels != 256) r.table[size_t(levels - 1)] = 4080; // the unfilled tail must not be reached
        ZRKSmlColorData *pair[2] = {&r.record, &r.record};
        const uint16_t ink[8] = {65535, 65280, 256, 255, 511, 65281, 65279, 0};
        uint8_t out[1] = {};
        int32_t dots[7] = {};
        ASSERT_EQ(ZRKBinarizeDither16bit(bd16, out, dots, ink, nullptr, 0, 8, &m.info, off, pair, 0), 0);
        // 256 levels: 65535, 65280, 65281 and 65279 -> 255, 256 and 511 -> 1. 65535 levels:
        // 65535, 65280 and 65281 -> 65280, 256 -> 256, 65279 -> 65279.
        EXPECT_EQ(out[0], levels == 256 ? 0xEC : 0xE4) << levels;
    }
    ZRKBnrzDither *bd8 = ZRKCreateBinarizeDither(6, 1, 1, mem);
    Rates r{0xFFFF, 1};
    r.table[255 * 256] = 4080;
    r.table[256] = 4080;
    r.table[2] = r.table[254] = 4080; // the raw 8-bit values as levels: never read
    ZRKSmlColorData *pair[2] = {&r.record, &r.record};
    const uint8_t ink[8] = {255, 1, 0, 2, 254, 255, 1, 0};
    uint8_t out[1] = {};
    int32_t dots[7] = {};
    ASSERT_EQ(ZRKBinarizeDither(bd8, out, dots, ink, nullptr, 0, 8, &m.info, off, pair, 0), 0);
    EXPECT_EQ(out[0], 0xC6); // 255 and 1 print: 1100 0110
}

} // namespace
