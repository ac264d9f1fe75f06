// The pass masks: the masking functions, the generated tables, the row
// generators and the word patterns, against values worked by hand.
#include "passengine/pmm_masks.h"

#include <gtest/gtest.h>

#include <vector>

#include "passengine/icm_engine.h"
#include "support/qrf_stub.h"

using namespace irac;

namespace {

std::vector<uint8_t> mask_with(const std::vector<uint8_t> &src, const std::vector<uint8_t> &mask, int16_t start)
{
    MaskSet set{};
    set.mask_slot[0] = {mask.data(), static_cast<int32_t>(mask.size()), start};
    std::vector<uint8_t> out(src.size(), 0xEE);
    PMM_Masking_RasterData_pol(src.data(), static_cast<int32_t>(src.size()), &set, out.data());
    return out;
}

} // namespace

// 7 bytes with an 8-byte mask from byte 6: mask bytes 6, 7, 0, 1, 2, 3, 4.
TEST(PassMasks, MaskingStartsInsideTheMaskAndWraps)
{
    const std::vector<uint8_t> src(7, 0xFF);
    const std::vector<uint8_t> mask = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    EXPECT_EQ(mask_with(src, mask, 6), (std::vector<uint8_t>{0x16, 0x17, 0x10, 0x11, 0x12, 0x13, 0x14}));
    // The word loop and the byte loops agree with a byte-by-byte reference.
    std::vector<uint8_t> long_src(53), long_mask(12);
    for (size_t i = 0; i < long_src.size(); ++i) long_src[i] = static_cast<uint8_t>(i * 37 + 5);
    for (size_t i = 0; i < long_mask.size(); ++i) long_mask[i] = static_cast<uint8_t>(i * 91 + 3);
    for (int16_t start = 0; start < 12; ++start) {
        std::vector<uint8_t> expected(long_src.size());
        for (size_t i = 0; i < long_src.size(); ++i)
            expected[i] = static_cast<uint8_t>(long_src[i] & long_mask[(start + i) % 12]);
        EXPECT_EQ(mask_with(long_src, long_mask, start), expected) << "start " << start;
    }
}

TEST(PassMasks, TwoMasksAreAndedWithTheirOwnStarts)
{
    const std::vector<uint8_t> a = {0xF0, 0xFF, 0xFF, 0x0F}, b = {0xFF, 0x3C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xC3};
    MaskSet set{};
    set.mask_slot[0] = {a.data(), 4, 3};
    set.mask_slot[1] = {b.data(), 8, 7};
    const std::vector<uint8_t> src(3, 0xFF);
    std::vector<uint8_t> out(3);
    PMM_Masking_RasterData_polpol(src.data(), 3, &set, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{0x0F & 0xC3, 0xF0 & 0xFF, 0xFF & 0x3C}));
}

// M_(j+1) = (13 x M_j + 7) mod 32 from 31: 26, 25, 12, ...; the 63-value table
// mod 64 from 63: 58, 57, 44, ... without the one 0.
TEST(PassMasks, GeneratedTables)
{
    int8_t hshift[32];
    PMM_MakeHshiftTable(hshift);
    EXPECT_EQ(hshift[0], 26);
    EXPECT_EQ(hshift[1], 25);
    EXPECT_EQ(hshift[2], 12);
    uint8_t rot64[63], rot32[31];
    PMM_MakeRotationTable(rot64, 64);
    PMM_MakeRotationTable(rot32, 32);
    EXPECT_EQ(rot64[0], 58);
    EXPECT_EQ(rot64[1], 57);
    EXPECT_EQ(rot64[2], 44);
    EXPECT_EQ(rot32[0], 26);
    // A full-period generator: every nonzero value once.
    std::vector<int> seen(64, 0);
    for (uint8_t v : rot64) ++seen[v];
    for (int v = 1; v < 64; ++v) EXPECT_EQ(seen[v], 1) << v;
}

TEST(PassMasks, EachBitBecomesATwoBitDot)
{
    uint8_t out[2];
    PMM_Expand_BitFlagTwice(0xA5, out);
    EXPECT_EQ(out[0], 0xCC);
    EXPECT_EQ(out[1], 0x33);
}

// Rows in the upper half read matrix row k with "threshold below the level";
// rows in the lower half read row n - k with "threshold at least 255 - level";
// the second mask is the complement of the first.
TEST(PassMasks, ThresholdRowsMirrorInTheLowerHalf)
{
    uint8_t cells[8] = {10, 200, 60, 250, 100, 5, 180, 30}; // 4 x 2
    ThresholdMatrix m{4, 2, cells};
    struct Case {
        int32_t k, level;
        uint8_t first; // 1-bit dots, 8 pixels: row (step 0) repeated
    };
    // n = 4 rows. k = 1: row 1 (100 5 180 30) below 100: 0 1 0 1.
    // k = 3: row (4 - 3) mod 2 = 1, at least 255 - 100 = 155: 0 0 1 0.
    for (const Case &c : {Case{1, 100, 0x55}, Case{3, 100, 0x22}, Case{0, 61, 0xAA}, Case{0, 60, 0x88}}) {
        uint8_t first = 0, second = 0;
        d_mask(1, c.k, 8, 4, c.level, m, 0, &first, &second);
        EXPECT_EQ(first, c.first) << "row " << c.k << " level " << c.level;
        EXPECT_EQ(second, static_cast<uint8_t>(~c.first));
    }
    // Two-bit dots: a dot is 3; the step moves one matrix row down after every
    // matrix width (row 0 then row 1).
    uint8_t two[2] = {}, inverse[2] = {};
    d_mask(2, 0, 8, 4, 61, m, 1, two, inverse);
    EXPECT_EQ(two[0], 0xCC); // 10 200 60 250 below 61: 1 0 1 0
    EXPECT_EQ(two[1], 0x33); // 100 5 180 30: 0 1 0 1
}

TEST(PassMasks, WordPatternRepeatsItsByteAndShiftsByDots)
{
    qrtest::QrfStub stub;
    const IracServices s = make_services(stub.common());
    int16_t level = 0x5A;
    MaskDef defs[2] = {};
    defs[1].mask_kind = 0x10;
    defs[1].value_count = 1;
    defs[1].values = &level;
    MaskSet set{};
    ASSERT_EQ(PMM_Alloc_POLMaskWork(&set, 2, defs, 4, s), 0);
    EXPECT_EQ(set.word_rows, 1);
    EXPECT_EQ(set.pol_words[3], 0x5A5A5A5Au);
    EXPECT_EQ(set.pol_words_inverse[3], 0xA5A5A5A5u);
    // Two-bit dots, repeat 2, overlap 4, start 3: sub-rasters 0 to 2 take
    // the dots 1 to 3 of each group of four and move them right by 4 bits
    // (two pass dots, four page columns); sub-raster 3 takes dot 0 where it
    // is.  Each word turns with its sub-raster's dots.
    PMM_ShiftPOLMaskPattern(&set, 4, 2, 2, 3);
    EXPECT_EQ(set.pol_words[0], 0xA5A5A5A5u);
    EXPECT_EQ(set.pol_words[1], 0xA5A5A5A5u);
    EXPECT_EQ(set.pol_words[2], 0xA5A5A5A5u);
    EXPECT_EQ(set.pol_words[3], 0x5A5A5A5Au);
    EXPECT_EQ(set.pol_words_inverse[1], ~0xA5A5A5A5u);
    PMM_Free(&set, s);
    EXPECT_EQ(stub.live_blocks(), 0u);

    int16_t two[2] = {1, 2};
    defs[1].value_count = 2;
    defs[1].values = two;
    MaskSet bad{};
    EXPECT_EQ(PMM_Alloc_POLMaskWork(&bad, 2, defs, 4, s), PMM_ERR_WORD_ROWS);
}

// The similar-colour masking functions belong to a switch no model turns on: they neither read nor
// write the line.
TEST(PassMasks, SimilarColourMaskingLeavesTheLineAlone)
{
    using Masking = void (*)(const uint8_t *, int32_t, const MaskSet *, uint8_t *);
    for (Masking f : {ICM_Masking_RasterData_similar4color1, ICM_Masking_RasterData_similar4color2,
                      ICM_Masking_RasterData_similar4color3}) {
        const std::vector<uint8_t> src(8, 0xFF);
        std::vector<uint8_t> dst(8, 0x5A);
        MaskSet set{};
        f(src.data(), 8, &set, dst.data());
        EXPECT_EQ(std::vector<uint8_t>(8, 0x5A), dst);
    }
}
