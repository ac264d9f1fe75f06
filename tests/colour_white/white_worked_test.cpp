// Worked values of the white-ink kernels typed in by hand: the white-ink rule, the output info,
// the reduction's curve index and its bound, the generator sequence from one seed, and the
// under-white clear cell by cell; then the converters made from the real tables.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "colour/color_cvt_clr.h"
#include "colour/color_cvt_controller.h"
#include "colour/intermediate_data.h"
#include "colour/lut4d_kernels.h"
#include "colour/lut_white_kernels.h"
#include "colour/wprint_param.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"
#include "tests/colour/lut_walk_harness.h"
#include "tests/colour/lut_walk_model.h"

namespace {

using namespace qrtest;
using namespace lutwalk;

// A LUT whose every node is the same words (or the words node(index) gives), with linear double
// gamma: code b decodes to b x 256 (x 128 when halved), and amount a encodes to a / 256.
struct FlatLut {
    std::vector<uint32_t> nodes;
    ZRKPRCL2LutColorData rec{};
    const ZRKPRCL2LutColorData *pair[2] = {&rec, &rec};

    FlatLut(int channels, std::vector<uint32_t> node, bool halfDecode = false, uint32_t encodeStep = 32)
    {
        const size_t count = channels == 3 ? size_t{64} * 64 * 64 : size_t{32} * 32 * 32 * 32;
        for (size_t i = 0; i < count; ++i) nodes.insert(nodes.end(), node.begin(), node.end());
        rec.node_table = nodes.data();
        for (uint32_t b = 0; b < 256; ++b) rec.decode_table[b] = halfDecode ? b * 128 : b * 256;
        for (uint32_t i = 0; i < 257; ++i) rec.encode_table[i] = std::min<uint32_t>(i * encodeStep, 255 * encodeStep);
    }
};

// Settings of the white-ink rule: weight 4096 for inks 0-2, caps 0xFF00000, maximum 0xFF00000,
// minimum 0x1000000, the given multiplier; white slot 3.
ZRKColorCvtWPrintParam RuleBlock(int32_t outputInfo, int32_t multiplier = 1)
{
    ZRKColorCvtWPrintParam wp{};
    wp.output_info = outputInfo;
    wp.flags = kWPrintFlagWeights;
    wp.white_slot = 3;
    for (int k = 0; k < 3; ++k) {
        wp.weight[k] = 4096;
        wp.cap[k] = 0xFF00000;
    }
    wp.maximum = 0xFF00000;
    wp.minimum = 0x1000000;
    wp.multiplier = multiplier;
    wp.scaled_maximum = std::min<int64_t>(int64_t{wp.maximum} * multiplier, 0xFF00000);
    wp.scaled_minimum = std::min<int64_t>(int64_t{wp.minimum} * multiplier, 0xFF00000);
    return wp;
}

// One pixel on both lines through the Normal kernel at scale 2: one uniform column pair. Returns
// the N inks of column 0 of line 0 after checking that all four cells hold them.
template <int C>
std::vector<int> OnePixel(ZRKColorConvertKernel kernel, const ZRKPRCL2LutColorData *const *luts, const void *second,
                          int inks, std::vector<int> level, uint8_t attr = 0, int32_t clearPos = -1)
{
    InputOf<C> in;
    PixelOf<C> p{};
    std::copy(level.begin(), level.end(), p.level);
    p.attr = attr;
    in.line[0] = in.line[1] = {p};
    std::mt19937 rng(1);
    const Layout layout{1, 1, 1};
    PlanesOf<C> planes(in, layout, rng);
    Buffer buf(inks, 3, true, clearPos);
    planes.Call(kernel, luts, second, buf.get(), 0x5A5A5A5A, 2, 0, 1);
    std::vector<int> out;
    for (int k = 0; k < inks; ++k) {
        const std::vector<uint8_t> l0 = buf.Line(k, 0), l1 = buf.Line(k, 1);
        EXPECT_EQ(l0[0], l0[1]) << k;
        if (l1[0] != kUntouched) { // else line 0 alone: the expansion form
            EXPECT_TRUE(l0[0] == l1[0] && l0[0] == l1[1]) << k;
        }
        out.push_back(l0[0]);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// White print.

TEST(WhitePrintWorked, WhiteInkRule)
{
    // Node bytes of inks 0-2 (ink 3, the white slot, holds 0x77 in the LUT) and the white code.
    const struct {
        uint8_t b0, b1, b2;
        int32_t multiplier;
        int white; // amount / 256
    } cases[] = {
        {0x40, 0x20, 0x10, 1, 0x8F}, // total 0x7000000: raw 0x8F00000, white amount 0x8F00
        {0xFF, 0xFF, 0xFF, 1, 0x10}, // total at least 0xEF00000: raw = minimum, white 0x1000
        {0x80, 0x6F, 0x00, 1, 0x10}, // total exactly 0xEF00000
        {0x40, 0x20, 0x10, 2, 0xFF}, // 0x11E00000 is above the upper clamp 0xFF00000
        {0x00, 0x00, 0x00, 0, 0x00}, // multiplier 0: both clamps are 0, and so is the white
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int{c.b0} << " " << int{c.b1} << " " << int{c.b2} << " x"
                                        << c.multiplier);
        const FlatLut lut(3, {uint32_t{c.b0} | uint32_t{c.b1} << 16 | uint32_t{c.b2} << 8 | 0x77u << 24});
        const ZRKColorCvtWPrintParam wp = RuleBlock(2, c.multiplier);
        EXPECT_EQ(OnePixel<3>(ZRKColorConvert3D4CWpNormal, lut.pair, &wp, 4, {10, 20, 30}),
                  (std::vector<int>{c.b0, c.b1, c.b2, c.white}));
    }
}

TEST(WhitePrintWorked, OutputInfoChoosesTheInks)
{
    const FlatLut lut(3, {0x40u | 0x20u << 16 | 0x10u << 8 | 0x77u << 24});
    const struct {
        int32_t outputInfo;
        std::vector<int> inks;
    } cases[] = {
        {0, {0, 0, 0, 0x8F}},
        {1, {0x40, 0x20, 0x10, 0}},
        {2, {0x40, 0x20, 0x10, 0x8F}},
    };
    for (const auto &c : cases) {
        const ZRKColorCvtWPrintParam wp = RuleBlock(c.outputInfo);
        EXPECT_EQ(OnePixel<3>(ZRKColorConvert3D4CWpNormal, lut.pair, &wp, 4, {0, 0, 0}), c.inks) << c.outputInfo;
        EXPECT_EQ(OnePixel<3>(ZRKColorConvert3D4CWpExpandH2NxV2, lut.pair, &wp, 4, {0, 0, 0}), c.inks) << c.outputInfo;
    }
    // Without the rule and the reduction the node bytes pass undecoded (a decode-encode round trip
    // would halve them here), and output info 1 still clears the white ink.
    const FlatLut halving(3, {0x40u | 0x20u << 16 | 0x10u << 8 | 0x77u << 24}, true);
    ZRKColorCvtWPrintParam plain = RuleBlock(1);
    plain.flags = 0;
    EXPECT_EQ(OnePixel<3>(ZRKColorConvert3D4CWpNormal, halving.pair, &plain, 4, {9, 9, 9}),
              (std::vector<int>{0x40, 0x20, 0x10, 0}));
}

TEST(WhitePrintWorked, OneInkMemberPrintsTheUpperClamp)
{
    // Maximum 0x10000 (stored 0x1000000), minimum 0, multiplier 2: white amount 0x2000.
    const FlatLut lut(3, {0x99});
    ZRKColorCvtWPrintParam wp{};
    const int32_t record[kWPrintWInfoWords] = {4096, 4096, 4096, 4096, 4096, 4096, 4096,    4096, 4096,
                                               4096, 4096, 4096, 0,    0,    0,    0,       0,    0,
                                               0,    0,    0,    0,    0,    0,    0x10000, 0,    2};
    ASSERT_EQ(ZRKSetColorCvtWPrintWInfo(&wp, record), 1);
    wp.output_info = 0;
    wp.white_slot = 0;
    wp.weight[0] = wp.cap[0] = 0;
    EXPECT_EQ(wp.scaled_maximum, 0x2000000);
    EXPECT_EQ(OnePixel<3>(ZRKColorConvert3D1CWpNormal, lut.pair, &wp, 1, {200, 100, 50}), std::vector<int>{0x20});
    EXPECT_EQ(OnePixel<3>(ZRKColorConvert3D1CWpExpandH2NxV2, lut.pair, &wp, 1, {200, 100, 50}), std::vector<int>{0x20});
}

// Reduction only (output info 1): every ink byte 0x10 decodes to 0x1000; the colour factor of index
// i is 256 i, so a reduced ink reads i and an untouched one 0x10.
TEST(WhitePrintWorked, ReductionIndexFromTheLargestChannel)
{
    const FlatLut lut(3, {0x10101010});
    std::vector<int32_t> colour(256), white(256, 4096);
    for (int i = 0; i < 256; ++i) colour[i] = 256 * i;
    const struct {
        int32_t threshold;
        int largest;
        int ink; // 0x10: left alone
    } cases[] = {
        {60, 30, 128}, {60, 60, 255}, {60, 1, 4}, {60, 0, 0}, {60, 61, 0x10}, {0, 0, 0}, {0, 1, 0x10},
    };
    for (const auto &c : cases) {
        ZRKColorCvtWPrintParam wp{};
        wp.output_info = 1;
        wp.flags = kWPrintFlagReduction;
        wp.white_slot = 3;
        wp.threshold = c.threshold;
        wp.colour_curve = colour.data();
        wp.white_curve = white.data();
        const std::vector<int> inks =
            OnePixel<3>(ZRKColorConvert3D4CWpNormal, lut.pair, &wp, 4, {c.largest / 2, c.largest, 0});
        EXPECT_EQ(inks, (std::vector<int>{c.ink, c.ink, c.ink, 0})) << c.threshold << " " << c.largest;
    }
}

TEST(WhitePrintWorked, RaisedAmountsStayInsideTheEncodeTableAndTheirInk)
{
    std::vector<int32_t> big(256, 0xFFFF), unit(256, 4096);
    ZRKColorCvtWPrintParam wp{};
    wp.output_info = 1;
    wp.flags = kWPrintFlagReduction;
    wp.white_slot = 3;
    wp.threshold = 255;
    wp.colour_curve = big.data();
    wp.white_curve = big.data();
    // 0xFF00 x 0xFFFF / 4096 is far past the table: the amount is held at 0xFFFF, code 255.
    const FlatLut lut(3, {0x000000FF});
    EXPECT_EQ(OnePixel<3>(ZRKColorConvert3D4CWpNormal, lut.pair, &wp, 4, {5, 5, 5}), (std::vector<int>{255, 0, 0, 0}));
    // An encode table that climbs past code 255 (0xFF00 encodes to 0x13F): the code keeps its low
    // byte and ink 2, packed next to ink 0, stays 0.
    wp.colour_curve = unit.data();
    const FlatLut steep(3, {0x000000FF}, false, 40);
    EXPECT_EQ(OnePixel<3>(ZRKColorConvert3D4CWpNormal, steep.pair, &wp, 4, {5, 5, 5}),
              (std::vector<int>{0x3F, 0, 0, 0}));
}

// Scale 2 from pixel 1 with seed 0x13572468. The probe LUT makes ink 0 twice the red node and ink 1
// twice the green node, ink 2 the green node; each pixel's levels sit just below a node so that
// the offsets show: pixel 1 red 183 and green 182 above node 5 (offsets 73 and 201: red moves up
// on both lookups, green on one), pixel 2 red 249 and green 248 (offsets 7 and 135).
TEST(WhitePrintWorked, SeedSequenceOfTheIdenticalLinesForm)
{
    EXPECT_EQ(Step(0x13572468), 0x0E0A617Bu);
    std::vector<uint32_t> nodes(size_t{64} * 64 * 64);
    for (uint32_t r = 0; r < 64; ++r)
        for (uint32_t g = 0; g < 64; ++g)
            for (uint32_t b = 0; b < 64; ++b) nodes[r << 12 | g << 6 | b] = 2 * r | (2 * g) << 16 | g << 8;
    ZRKPRCL2LutColorData lut{};
    lut.node_table = nodes.data();
    lut.pre_table[10] = 5 << 8 | 183;
    lut.pre_table[20] = 5 << 8 | 182;
    lut.pre_table[100] = 5 << 8 | 249;
    lut.pre_table[110] = 5 << 8 | 248;
    const ZRKPRCL2LutColorData *pair[2] = {&lut, &lut};
    ZRKColorCvtWPrintParam wp{};
    wp.output_info = 1;
    wp.white_slot = 3;

    InputOf<3> in;
    in.line[0] = {{{0, 0, 0}, 0}, {{10, 20, 0}, 0}, {{100, 110, 0}, 0}};
    in.line[1] = in.line[0];
    std::mt19937 rng(2);
    PlanesOf<3> planes(in, Layout{1, 1, 0}, rng);
    planes.DropLineOne();
    Buffer buf(4, 8, false);
    planes.Call(ZRKColorConvert3D4CWpExpandH2NxV2, pair, &wp, buf.get(), 0x13572468, 2, 1, 3);
    // Pair 1: t = 0x92, u = 73, r = 1: red node 6 twice, green nodes 5 and 6, (5 + 6 + 1) / 2 = 6.
    // Pair 2: t = 0x0E, u = 7, r = 0, not smoothed: red 6 twice, green 5 and 6, (5 + 6) / 2 = 5.
    const int expected[4][4] = {{12, 12, 12, 12}, {11, 11, 11, 11}, {6, 6, 5, 5}, {0, 0, 0, 0}};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(buf.Line(k, 0)[2 + j], expected[k][j]) << "ink " << k << " col " << j;
}

// ---------------------------------------------------------------------------------------------
// Under-white: a one-pair call at scale 1 (two pixels a line), every node 0x11, 0xAB, 0x33, 0x44 for
// inks 0-3, clear position 1.

struct Cell {
    int level[4];
    uint8_t attr;
};

std::vector<int> UnderWhiteInk1(ZRKColorConvertKernel kernel, const void *user, const Cell (&cells)[4], uint32_t seed,
                                int32_t clearPos = 1, int elementSize = 1)
{
    static const FlatLut lut(4, {0x11u | 0xABu << 16 | 0x33u << 8 | 0x44u << 24});
    InputOf<4> in;
    for (int j = 0; j < 4; ++j) {
        PixelOf<4> p{};
        std::copy(cells[j].level, cells[j].level + 4, p.level);
        p.attr = cells[j].attr;
        in.line[j / 2].push_back(p);
    }
    std::mt19937 rng(3);
    PlanesOf<4> planes(in, Layout{1, elementSize, 1}, rng);
    Buffer buf(4, 8, true, clearPos);
    planes.Call(kernel, lut.pair, user, buf.get(), seed, 1, 0, 2);
    return {buf.Line(1, 0)[0], buf.Line(1, 0)[1], buf.Line(1, 1)[0], buf.Line(1, 1)[1]};
}

constexpr uint32_t kRound0 = 0, kRound3 = 3u << 23; // seeds whose mean rounding is 0 and 3
#define BLANK(a)                                                                                                       \
    {                                                                                                                  \
        {0, 0, 0, 0}, a                                                                                                \
    }

TEST(UnderWhiteWorked, ClearCellByCell)
{
    const Cell colour{{200, 10, 0, 0}, 0};
    const struct {
        const char *what;
        Cell cells[4];
        uint32_t seed;
        int32_t clearPos;
        std::vector<int> ink1; // cells 00, 01, 10, 11
    } cases[] = {
        {"blank, unprotected", {BLANK(0), BLANK(0), BLANK(0), BLANK(0)}, kRound0, 1, {0, 0, 0, 0}},
        {"clear position -1", {BLANK(0), BLANK(0), BLANK(0), BLANK(0)}, kRound0, -1, {0xAB, 0xAB, 0xAB, 0xAB}},
        {"0x10 protects", {BLANK(0x10), BLANK(0x10), BLANK(0x10), BLANK(0x10)}, kRound0, 1, {0xAB, 0xAB, 0xAB, 0xAB}},
        {"0x04 protects", {BLANK(0x04), BLANK(0x04), BLANK(0x04), BLANK(0x04)}, kRound0, 1, {0xAB, 0xAB, 0xAB, 0xAB}},
        {"0x01 selects LUT 1 only", {BLANK(1), BLANK(1), BLANK(1), BLANK(1)}, kRound0, 1, {0, 0, 0, 0}},
        {"0x15", {BLANK(0x15), BLANK(0x15), BLANK(0x15), BLANK(0x15)}, kRound0, 1, {0xAB, 0xAB, 0xAB, 0xAB}},
        {"uniform: only a00 counts", {BLANK(0), BLANK(0), BLANK(0), BLANK(0x10)}, kRound0, 1, {0, 0, 0, 0}},
        {"uniform: a00 protects all",
         {BLANK(0x10), BLANK(0), BLANK(0), BLANK(0)},
         kRound0,
         1,
         {0xAB, 0xAB, 0xAB, 0xAB}},
        {"mixed: each cell its own byte", {colour, colour, BLANK(0), BLANK(0x10)}, kRound0, 1, {0xAB, 0xAB, 0, 0xAB}},
        {"level 1, mean 0", {{{1, 0, 0, 0}, 0}, BLANK(0), BLANK(0), BLANK(0)}, kRound0, 1, {0, 0, 0, 0}},
        {"level 1, mean 1", {{{1, 0, 0, 0}, 0}, BLANK(0), BLANK(0), BLANK(0)}, kRound3, 1, {0xAB, 0xAB, 0xAB, 0xAB}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UnderWhiteInk1(ZRKColorConvert4D4CUnderWhiteNormal, nullptr, c.cells, c.seed, c.clearPos), c.ink1)
            << c.what;
    }
    // 16-bit samples: the high byte is the level, so 0x00FF and any low byte read as blank.
    EXPECT_EQ(UnderWhiteInk1(ZRKColorConvert4D4CUnderWhiteNormal, nullptr, {BLANK(0), BLANK(0), BLANK(0), BLANK(0)},
                             kRound0, 1, 2),
              (std::vector<int>{0, 0, 0, 0}));
}

TEST(UnderWhiteWorked, UserCellsKeepTheirEntry)
{
    // Entry 0 gives ink 1 the value 0x77; a user cell is protected even when blank, its blank
    // unprotected neighbour is cleared, and a coloured cell keeps the LUT's value.
    std::vector<uint32_t> user(256, 0x01770000);
    const Cell cells[4] = {BLANK(0x04), BLANK(0), {{90, 90, 90, 90}, 0}, BLANK(0x05)};
    EXPECT_EQ(UnderWhiteInk1(ZRKColorConvert4D4CUserUnderWhiteNormal, user.data(), cells, kRound0),
              (std::vector<int>{0x77, 0, 0xAB, 0x77}));
    EXPECT_EQ(UnderWhiteInk1(ZRKColorConvert4D4CUserUnderWhitePdNormal, user.data(), cells, kRound0),
              (std::vector<int>{0x77, 0, 0xAB, 0x77}));
}
#undef BLANK

// The kernels index with the block's white slot, its curves and the buffer's clear position
// without per-pixel checks; each is checked once per call. A block that would lead outside the
// inks or the curves is not used (nothing is written); a clear position outside the inks names no
// ink of the conversion, so nothing is cleared.
TEST(WhiteKernelChecks, BlocksAndClearPositionsOutsideTheInks)
{
    const FlatLut lut3(3, {0x10101010});
    std::vector<int32_t> curve(256, 4096);
    const struct {
        const char *what;
        int32_t slot, threshold;
        bool curves;
    } bad[] = {
        {"white slot past the inks", 4, 10, true},
        {"negative white slot", -1, 10, true},
        {"threshold above 255", 3, 256, true},
        {"negative threshold", 3, -1, true},
        {"no curves", 3, 10, false},
    };
    for (const auto &c : bad) {
        ZRKColorCvtWPrintParam wp = RuleBlock(2);
        wp.flags |= kWPrintFlagReduction;
        wp.white_slot = c.slot;
        wp.threshold = c.threshold;
        wp.colour_curve = wp.white_curve = c.curves ? curve.data() : nullptr;
        EXPECT_EQ(OnePixel<3>(ZRKColorConvert3D4CWpNormal, lut3.pair, &wp, 4, {1, 1, 1}),
                  (std::vector<int>(4, kUntouched)))
            << c.what;
    }
    const Cell blank[4] = {{{0, 0, 0, 0}, 0}, {{0, 0, 0, 0}, 0}, {{0, 0, 0, 0}, 0}, {{0, 0, 0, 0}, 0}};
    for (int32_t clear : {4, 12, 1000})
        EXPECT_EQ(UnderWhiteInk1(ZRKColorConvert4D4CUnderWhiteNormal, nullptr, blank, kRound0, clear),
                  (std::vector<int>{0xAB, 0xAB, 0xAB, 0xAB}))
            << clear;
}

// ---------------------------------------------------------------------------------------------
// The converters made from the real tables.

TEST(WhiteConverters, UnderWhiteBindsEveryScale)
{
    ZRKJobValues jv = DefaultJobValues();
    jv.under_white = 1;
    const ZRKPRCL2LutColorData *lut = Lut<4>(4, 0).record();
    {
        SCOPED_TRACE("under-white");
        ExpectRealTablesBind<4>(ZRKColorConvert4D4CUnderWhiteNormal, ZRKColorConvert4D4CUnderWhiteExpandH2NxV2,
                                &ZRKColorConvertDummy, ZRKColorConvert4D4CUserUnderWhiteNormal, jv, lut,
                                FlatRunsInput<4>);
    }
    jv.pattern_dither_upper1[0] = 30;
    {
        SCOPED_TRACE("under-white with pattern dither");
        ExpectRealTablesBind<4>(ZRKColorConvert4D4CUnderWhitePdNormal, ZRKColorConvert4D4CUnderWhitePdExpandH2NxV2,
                                &ZRKColorConvertDummy, ZRKColorConvert4D4CUserUnderWhitePdNormal, jv, lut,
                                FlatRunsInput<4>);
    }
}

// A 9-ink white-print job: white slot 8; the white-print pair by the scale rule, no main pair, and
// a line through the converter equals the bound kernel given the converter's block.
TEST(WhiteConverters, WhitePrintBindsEveryScale)
{
    const struct {
        int32_t scale;
        ZRKColorConvertKernel wp0, wp1;
    } cases[] = {
        {1, ZRKColorConvert3D9CWpNormal, ZRKColorConvert3D9CWpNormal},
        {2, ZRKColorConvert3D9CWpNormal, ZRKColorConvert3D9CWpExpandH2NxV2},
        {8, ZRKColorConvert3D9CWpNormal, ZRKColorConvert3D9CWpExpandH2NxV2},
        {0x20001, &ZRKColorConvertDummyWp, &ZRKColorConvertDummyWp},
    };
    const ZRKPRCL2LutColorData *lut = Lut<3>(9, 0).record();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        ColourMem mem;
        ZRKJobValues jv = DefaultJobValues();
        jv.wprint_param = RuleBlock(2, 3);
        ZRK_IMAGE_INFO image = ImageInfo(3, 1, 1, 0, 16);
        ZRK_HALFTONE_INFO ht = HalftoneInfo(0, c.scale);
        ZRKColorCvtController *ctrl =
            ZRKCreateColorCvtController(&image, &ht, &jv, ZRKCreateClrMgr(ColourSetWithInks(9), 2, 0, mem), mem);
        ASSERT_NE(ctrl, nullptr);
        const auto *cvt = static_cast<const ZRKColorCvtClr *>(ctrl->converter);
        EXPECT_EQ(cvt->mainPair[0], nullptr);
        EXPECT_EQ(cvt->wprintPair[0], c.wp0);
        EXPECT_EQ(cvt->wprintPair[1], c.wp1);
        EXPECT_EQ(cvt->wprint.white_slot, 8);
        EXPECT_EQ(cvt->wprint.weight[8], 0);
        ZRKColorCvtLutSet luts{};
        luts.lut3D[0] = lut;
        ASSERT_EQ(ZRKSetColorCvtData(ctrl, &luts), 0);

        std::mt19937 rng(c.scale);
        const Layout layout{1, 1, 0};
        const InputOf<3> in = FlatRunsInput<3>(rng, 16, true, layout, {0});
        PlanesOf<3> planes(in, layout, rng);
        const int width = c.scale > 8 ? 8 : 16 * c.scale;
        Buffer via(9, width + 1, false), alone(9, width + 1, false);
        ZRKRandNum rnd{};
        ASSERT_EQ(ZRKColorConvert(ctrl, via.get(), &rnd, planes.lines(), nullptr, 16, 0, 1, 6), 0);
        ZRKSetVExpansion(alone.get(), 1);
        const ZRKPRCL2LutColorData *pair[2] = {lut, lut};
        planes.Call(c.wp1, pair, &cvt->wprint, alone.get(), ZRKGetRandNum(&rnd, 3), c.scale, 0, 16);
        for (int k = 0; k < 9; ++k) EXPECT_EQ(via.Line(k, 0), alone.Line(k, 0)) << k;
    }
}

// With an attribute plane and a user-colour table a 4D under-white job runs the under-white user
// kernel: blank, unprotected pixels lose their underbase, which the plain user kernel would keep.
TEST(WhiteConverters, UnderWhiteUserPairClearsTheUnderbase)
{
    ColourMem mem;
    ZRKJobValues jv = DefaultJobValues();
    jv.under_white = 1;
    ZRK_IMAGE_INFO image = ImageInfo(4, 1, 1, 1, 16);
    ZRK_HALFTONE_INFO ht = HalftoneInfo(0, 1);
    ZRKColorCvtController *ctrl =
        ZRKCreateColorCvtController(&image, &ht, &jv, ZRKCreateClrMgr(ColourSetWithInks(4), 2, 0, mem), mem);
    ASSERT_NE(ctrl, nullptr);
    const FlatLut lut(4, {0x11u | 0xABu << 16 | 0x33u << 8 | 0x44u << 24});
    const std::vector<uint32_t> user = UserTable(4, 5);
    ZRKColorCvtLutSet luts{};
    luts.lut4D[0] = &lut.rec;
    luts.userTable = user.data();
    ASSERT_EQ(ZRKSetColorCvtData(ctrl, &luts), 0);

    const uint8_t zero[16] = {}, attr[16] = {};
    const uint8_t *planes[8] = {zero, zero, zero, zero, zero, zero, zero, zero};
    const uint8_t *attrs[2] = {attr, attr};
    Buffer buf(4, 17, true, 1);
    ZRKRandNum rnd{};
    ASSERT_EQ(ZRKColorConvert(ctrl, buf.get(), &rnd, planes, attrs, 16, 0, 1, 0), 0);
    const std::vector<uint8_t> ink1 = buf.Line(1, 0);
    EXPECT_EQ(std::vector<uint8_t>(ink1.begin(), ink1.begin() + 16), std::vector<uint8_t>(16, 0));
    EXPECT_EQ(buf.Line(0, 0)[0], 0x11);
}

// The white-print kernels check their block once per call and convert nothing with one they cannot
// use, before they record the columns they write: the call would pass and leave the previous
// call's columns to be halftoned as its own. Such a block is refused with the job's tables, and
// the calls then fail; a usable block converts and records its columns.
TEST(WhiteConverters, UnusableBlocksAreRefusedWithTheTables)
{
    std::vector<int32_t> curve(256, 4096);
    const struct {
        const char *what;
        int32_t outputInfo;
        bool reduction;
        int32_t threshold;
        bool colourCurve, whiteCurve;
        int32_t result;
    } cases[] = {
        {"rule only", 2, false, -1, false, false, 0},
        {"output info 3", 3, false, -1, false, false, 1},
        {"reduction", 2, true, 255, true, true, 0},
        {"reduction threshold 256", 2, true, 256, true, true, 1},
        {"reduction without a white curve", 2, true, 10, true, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ColourMem mem;
        ZRKJobValues jv = DefaultJobValues();
        ZRKColorCvtWPrintParam &wp = jv.wprint_param;
        wp = RuleBlock(c.outputInfo);
        if (c.reduction) {
            wp.flags |= kWPrintFlagReduction;
            wp.threshold = c.threshold;
            wp.colour_curve = c.colourCurve ? curve.data() : nullptr;
            wp.white_curve = c.whiteCurve ? curve.data() : nullptr;
        }
        ZRK_IMAGE_INFO image = ImageInfo(3, 1, 1, 0, 16);
        ZRK_HALFTONE_INFO ht = HalftoneInfo(0, 1);
        ZRKColorCvtController *ctrl =
            ZRKCreateColorCvtController(&image, &ht, &jv, ZRKCreateClrMgr(ColourSetWithInks(9), 2, 0, mem), mem);
        ASSERT_NE(ctrl, nullptr);
        ZRKColorCvtLutSet luts{};
        luts.lut3D[0] = Lut<3>(9, 0).record();
        EXPECT_EQ(ZRKSetColorCvtData(ctrl, &luts), c.result);

        const uint8_t grey[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
        const uint8_t *planes[3] = {grey, grey, grey};
        Buffer buf(9, 17, false);
        ASSERT_EQ(ZRKSetWritingArea(buf.get(), 0, 16), 0); // an earlier call's columns
        ZRKRandNum rnd{};
        EXPECT_EQ(ZRKColorConvert(ctrl, buf.get(), &rnd, planes, nullptr, 8, 4, 1, 0), c.result);
        int32_t start = -1, length = -1;
        ASSERT_EQ(ZRKGetWrittenArea(buf.get(), &start, &length), 0);
        if (c.result == 0) {
            EXPECT_EQ(start, 4);
            EXPECT_EQ(length, 8);
            EXPECT_NE(buf.Line(0, 0)[4], kUntouched);
        }
    }
}

// A white-print job whose calls carry an attribute plane cannot take a user-colour table: the user
// pair would print without white. The tables are refused with a code; without the plane they are not.
TEST(WhiteConverters, WhitePrintWithAUserTableIsRefused)
{
    for (int32_t attrStep : {1, 0}) {
        ColourMem mem;
        ZRKSetErrorInfo(0);
        ZRKJobValues jv = DefaultJobValues();
        jv.wprint_param = RuleBlock(2);
        ZRK_IMAGE_INFO image = ImageInfo(3, 1, 1, attrStep, 16);
        ZRK_HALFTONE_INFO ht = HalftoneInfo(0, 1);
        ZRKColorCvtController *ctrl =
            ZRKCreateColorCvtController(&image, &ht, &jv, ZRKCreateClrMgr(ColourSetWithInks(9), 2, 0, mem), mem);
        ASSERT_NE(ctrl, nullptr);
        const std::vector<uint32_t> user = UserTable(9, 5);
        ZRKColorCvtLutSet luts{};
        luts.lut3D[0] = Lut<3>(9, 0).record();
        luts.userTable = user.data();
        EXPECT_EQ(ZRKSetColorCvtData(ctrl, &luts), attrStep ? 1 : 0);
        EXPECT_EQ(ZRKGetErrorInfo(nullptr), attrStep ? kColorCvtErrWhitePrintUser : 0);
    }
    ZRKSetErrorInfo(0);
}

} // namespace
