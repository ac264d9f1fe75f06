/*
 * Checks colour managers against typed-in ink tables. A manager is created from a colour set id, a
 * bits code and a black code, and then answers for four lists: output inks, real output inks, LUT
 * planes and halftone colours. The table-driven tests walk each list forwards by index and, in the
 * detailed cases, backwards by code, so the two directions must agree. The remaining tests pin the
 * refused inputs, the null answers and the layout of the raw tables behind the lists.
 */
#include "htlib/zrk_clr_mgr.h"

#include <gtest/gtest.h>

#include <vector>

#include "htlib/zrk_mem_mgr.h"
#include "zrk_fixture.h"

namespace {

using V = std::vector<int32_t>;

// One manager's inputs and expected answers. With bits 1 each ink expects dot number 1 and with
// bits 2 it expects 3, while 0x22 gives the first two inks 5 and the rest 3.
struct Case {
    // The black code takes the place of ink 0 in the real list only. Id 3 with black 6 turns
    // output 1, 2, 3, 0, 4, 5 into real 1, 2, 3, 6, 4, 5. Id 10 has no ink 0, so its black value
    // changes nothing.
    int32_t id, bits, black;
    // The first three lists run in parallel, one entry per output ink, and must have equal lengths
    // because one loop indexes them together. The other three have their own lengths: id 25 has 7
    // output inks but 5 LUT planes, and id 11 has 4 output inks but 6 real ones.
    V output, dots, dth_off, real, lut, halftone;
};

// Expectations typed from the ink-set tables.
const Case kCases[] = {
    {0, 1, 0, {0}, {1}, {0}, {0}, {0}, {0}},
    {0, 2, 9, {0}, {3}, {0}, {9}, {0}, {0}},
    {1, 2, 12, {1, 2, 3, 0}, {3, 3, 3, 3}, {1, 2, 3, 0}, {1, 2, 3, 12}, {1, 2, 3, 0}, {1, 2, 3, 0}},
    {2, 1, 5, {1, 2, 3}, {1, 1, 1}, {0, 1, 2}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}},
    {3,
     1,
     6,
     {1, 2, 3, 0, 4, 5},
     {1, 1, 1, 1, 1, 1},
     {1, 2, 3, 0, 4, 5},
     {1, 2, 3, 6, 4, 5},
     {1, 4, 2, 5, 3, 0},
     {1, 2, 3, 0, 4, 5}},
    {10,
     2,
     0,
     {1, 2, 3, 12, 8, 9, 10, 13},
     {3, 3, 3, 3, 3, 3, 3, 3},
     {1, 2, 3, 0, 4, 5, 6, 7},
     {1, 2, 3, 12, 8, 9, 10, 13},
     {1, 8, 2, 9, 3, 12, 10, 13},
     {1, 2, 3, 12, 8, 9, 10, 13}},
    {11, 0x22, 12, {1, 2, 3, 0}, {5, 5, 3, 3}, {1, 2, 3, 0}, {1, 2, 3, 12, 4, 5}, {1, 2, 3, 0}, {1, 2, 3, 0, 257, 258}},
    {25,
     1,
     0,
     {1, 2, 3, 0, 4, 5, 17},
     {1, 1, 1, 1, 1, 1, 1},
     {1, 2, 3, 0, 4, 5, 6},
     {1, 2, 3, 0, 4, 5, 17},
     {1, 2, 3, 0, 17},
     {1, 2, 3, 0, 4, 5, 17}},
    {38,
     2,
     0,
     {1, 2, 3, 12, 4, 5, 7, 11, 14, 15, 9, 13},
     V(12, 3),
     {1, 2, 3, 0, 4, 5, 6, 7, 8, 9, 10, 11},
     {1, 2, 3, 12, 4, 5, 7, 11, 14, 15, 9, 13},
     {1, 4, 2, 5, 3, 12, 7, 11, 14, 15, 9, 13},
     {1, 2, 3, 12, 4, 5, 7, 11, 14, 15, 9, 13}},
    {44,
     0x22,
     12,
     {1, 2, 3, 0, 8, 7},
     {5, 5, 3, 3, 3, 3},
     {1, 2, 3, 0, 4, 5},
     {1, 2, 3, 12, 4, 5, 8, 7},
     {1, 8, 2, 7, 3, 0},
     {1, 2, 3, 0, 257, 258, 8, 7}},
    {49,
     1,
     12,
     {1, 2, 3, 0, 4, 5, 22},
     V(7, 1),
     {1, 2, 3, 0, 4, 5, 6},
     {1, 2, 3, 12, 4, 5, 22},
     {1, 4, 2, 5, 3, 0, 22},
     {1, 2, 3, 0, 4, 5, 22}},
};

class ZrkClrMgrTest : public ZrkFixture {};

TEST_F(ZrkClrMgrTest, ListsCountsAndOrdersFromTheTables)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " bits " << c.bits);
        ZRKClrMgr *m = ZRKCreateClrMgr(c.id, c.bits, c.black, mgr_);
        ASSERT_NE(m, nullptr);
        const auto n = static_cast<int32_t>(c.output.size());
        // A wrong count ends the test here, since the per-ink checks below would only repeat the
        // same failure.
        ASSERT_EQ(ZRKGetOutputColorNum(m), n);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(ZRKGetOutputColorCode(m, i), c.output[i]);
            // The reverse lookup can return exactly i because no code occurs twice within a list.
            // A row with a repeated ink would break this check.
            EXPECT_EQ(ZRKGetOutputColorOrder(m, c.output[i]), i);
            EXPECT_EQ(ZRKGetOutputDotNum(m, i), c.dots[i]);
            EXPECT_EQ(ZRKGetOutputDthOffOrder(m, i), c.dth_off[i]);
            // This undoes the lookup above it. For id 3, output 3 has dither-off position 0, and
            // asking for position 0 must give output 3 back.
            EXPECT_EQ(ZRKGetOutputColorOrderByDthOff(m, c.dth_off[i]), i);
        }
        // Indexes just outside the list answer -1 for codes, but a dot number answers 0 there.
        EXPECT_EQ(ZRKGetOutputColorCode(m, n), -1);
        EXPECT_EQ(ZRKGetOutputColorCode(m, -1), -1);
        EXPECT_EQ(ZRKGetOutputDotNum(m, n), 0);
        // With a full list of kZRKMaxInks inks the index past the end is not tested, so no answer
        // is pinned for that case.
        if (n < kZRKMaxInks) {
            EXPECT_EQ(ZRKGetOutputDthOffOrder(m, n), -1);
        }

        ASSERT_EQ(ZRKGetRealOutputColorNum(m), static_cast<int32_t>(c.real.size()));
        for (size_t i = 0; i < c.real.size(); ++i) {
            EXPECT_EQ(ZRKGetRealOutputColorCode(m, static_cast<int32_t>(i)), c.real[i]);
            // The search uses the substituted code: for id 3 with black 6, code 6 is found at
            // index 3.
            EXPECT_EQ(ZRKGetRealOutputColorOrder(m, c.real[i]), static_cast<int32_t>(i));
        }
        EXPECT_EQ(ZRKGetRealOutputColorCode(m, static_cast<int32_t>(c.real.size())), -1);

        ASSERT_EQ(ZRKGetLutColorNum(m), static_cast<int32_t>(c.lut.size()));
        for (size_t i = 0; i < c.lut.size(); ++i) {
            EXPECT_EQ(ZRKGetLutColorCode(m, static_cast<int32_t>(i)), c.lut[i]);
            EXPECT_EQ(ZRKGetLutColorOrder(m, c.lut[i]), static_cast<int32_t>(i));
        }

        ASSERT_EQ(ZRKGetHalftoneColorNum(m), static_cast<int32_t>(c.halftone.size()));
        for (size_t i = 0; i < c.halftone.size(); ++i) {
            const auto idx = static_cast<int32_t>(i);
            const int32_t code = c.halftone[i];
            EXPECT_EQ(ZRKGetHalftoneColorCode(m, idx), code);
            EXPECT_EQ(ZRKGetHalftoneColorOrder(m, code), idx);
            EXPECT_EQ(ZRKIsV6UpperColor(m, code), code >= 256 ? 1 : 0);
            // The low byte of a halftone code names the ink it prints with, so 257 leads to the
            // output position of ink 1. Codes below 256 are unchanged by the mask.
            EXPECT_EQ(ZRKGetOutputColorOrderByHalftoneIndex(m, idx), ZRKGetOutputColorOrder(m, code & 0xFF));
        }
        EXPECT_EQ(ZRKGetOutputColorOrderByHalftoneIndex(m, static_cast<int32_t>(c.halftone.size())), -1);
    }
}

// Every colour set of the ink-set tables: output inks in output order, LUT planes in plane order.
struct ColourSet {
    int32_t id;
    V output, lut;
};
// The LUT list is not always a reordering of the output list. Sets 25 and 28 have no planes for
// inks 4 and 5, and set 26 has none for ink 18.
const ColourSet kAllColourSets[] = {
    {0, {0}, {0}},
    {1, {1, 2, 3, 0}, {1, 2, 3, 0}},
    {2, {1, 2, 3}, {1, 2, 3}},
    {3, {1, 2, 3, 0, 4, 5}, {1, 4, 2, 5, 3, 0}},
    {4, {1, 2, 3, 0, 4, 5, 6}, {1, 4, 2, 5, 3, 0, 6}},
    {5, {1, 2, 3, 0}, {1, 2, 3, 0}},
    {6, {1, 2, 3, 0, 4, 5, 7}, {1, 4, 2, 5, 3, 0, 7}},
    {7, {1, 2, 3, 0, 8, 9, 10}, {1, 8, 2, 9, 3, 0, 10}},
    {8, {1, 2, 3, 0, 8, 9}, {1, 8, 2, 9, 3, 0}},
    {9, {1, 2, 3, 0, 4, 5, 7, 11}, {1, 4, 2, 5, 3, 0, 7, 11}},
    {10, {1, 2, 3, 12, 8, 9, 10, 13}, {1, 8, 2, 9, 3, 12, 10, 13}},
    {11, {1, 2, 3, 0}, {1, 2, 3, 0}},
    {12, {1, 2, 3, 0, 8, 14, 10}, {1, 8, 2, 14, 3, 0, 10}},
    {13, {1, 2, 3, 0, 8, 14}, {1, 8, 2, 14, 3, 0}},
    {14, {1, 2, 3, 12, 8, 14, 10, 13}, {1, 8, 2, 14, 3, 12, 10, 13}},
    {15, {1, 2, 3, 0, 4, 5, 14, 15}, {1, 4, 2, 5, 3, 0, 14, 15}},
    {16, {1, 2, 3, 0, 4, 5, 7, 11, 14, 15}, {1, 4, 2, 5, 3, 0, 7, 11, 14, 15}},
    {17, {1, 2, 3, 0, 15, 14, 10}, {1, 15, 2, 14, 3, 0, 10}},
    {18, {1, 2, 3, 12, 13}, {1, 2, 3, 12, 13}},
    {19, {1, 2, 3, 12, 15, 14, 10, 13}, {1, 15, 2, 14, 3, 12, 10, 13}},
    {20, {1, 2, 3, 0, 4, 5, 14, 15, 16}, {1, 4, 2, 5, 3, 0, 14, 15, 16}},
    {24, {1, 2, 3, 0, 17}, {1, 2, 3, 0, 17}},
    {25, {1, 2, 3, 0, 4, 5, 17}, {1, 2, 3, 0, 17}},
    {26, {1, 2, 3, 0, 18}, {1, 2, 3, 0}},
    {27, {1, 2, 3, 0, 8, 14, 9, 10}, {1, 8, 2, 14, 3, 0, 9, 10}},
    {28, {1, 2, 3, 12, 4, 5, 13}, {1, 2, 3, 12, 13}},
    {29, {1, 2, 3, 0, 4, 5, 14, 7}, {1, 4, 2, 5, 3, 0, 14, 7}},
    {30, {1, 2, 3, 0, 4, 5, 14, 7, 19}, {1, 4, 2, 5, 3, 0, 14, 7, 19}},
    {31, {1, 2, 3, 0, 4, 5, 14, 7, 16, 19}, {1, 4, 2, 5, 3, 0, 14, 7, 16, 19}},
    {33, {1, 2, 3, 0, 15, 14, 10, 16}, {1, 15, 2, 14, 3, 0, 10, 16}},
    {34, {1, 2, 3, 0, 16}, {1, 2, 3, 0, 16}},
    {35, {1, 2, 3, 0, 16, 10}, {1, 2, 3, 0, 16, 10}},
    {36, {1, 2, 3, 0, 16, 20, 10}, {1, 2, 3, 0, 16, 20, 10}},
    {37, {1, 2, 3, 12, 4, 5, 7, 13}, {1, 4, 2, 5, 3, 12, 7, 13}},
    {38, {1, 2, 3, 12, 4, 5, 7, 11, 14, 15, 9, 13}, {1, 4, 2, 5, 3, 12, 7, 11, 14, 15, 9, 13}},
    {39, {1, 2, 3, 0, 4, 5, 7, 16}, {1, 4, 2, 5, 3, 0, 7, 16}},
    {40, {1, 2, 3, 12, 4, 5, 7, 11, 13}, {1, 4, 2, 5, 3, 12, 7, 11, 13}},
    {41, {1, 2, 3, 12, 4, 5, 14, 15, 9, 13}, {1, 4, 2, 5, 3, 12, 14, 15, 9, 13}},
    {42, {1, 2, 3, 12, 4, 5, 7, 21, 11, 13}, {1, 4, 2, 5, 3, 12, 7, 21, 11, 13}},
    {43, {1, 2, 3, 0, 8, 7}, {1, 8, 2, 7, 3, 0}},
    {44, {1, 2, 3, 0, 8, 7}, {1, 8, 2, 7, 3, 0}},
    {45, {1, 2, 3, 0, 8, 14, 9, 7}, {1, 8, 2, 14, 3, 0, 9, 7}},
    {46, {1, 2, 3, 0, 14, 15}, {1, 14, 2, 15, 3, 0}},
    {47, {1, 2, 3, 0, 8, 15, 16}, {1, 8, 2, 15, 3, 0, 16}},
    {48, {1, 2, 3, 0, 4, 5, 7, 14, 8, 16}, {1, 4, 2, 5, 3, 0, 7, 14, 8, 16}},
    {49, {1, 2, 3, 0, 4, 5, 22}, {1, 4, 2, 5, 3, 0, 22}},
};

TEST_F(ZrkClrMgrTest, EveryColourSetOfTheTables)
{
    // Ids 0 to 49 without 21, 22, 23 and 32 make 46 rows, so a row dropped or added by mistake is
    // noticed.
    ASSERT_EQ(sizeof kAllColourSets / sizeof kAllColourSets[0], 46u);
    // A 23 in the real list can therefore come only from the black substitution.
    constexpr int32_t kBlack = 23; // a code no table uses
    for (const ColourSet &c : kAllColourSets) {
        SCOPED_TRACE(testing::Message() << "colour set " << c.id);
        // Sets 11 and 44 print more inks than they output and take the two-bit code 0x22 only.
        const bool special = c.id == 11 || c.id == 44;
        ZRKClrMgr *m = ZRKCreateClrMgr(c.id, special ? 0x22 : 2, kBlack, mgr_);
        ASSERT_NE(m, nullptr);
        // The bits code of the other group must be refused, which shows that the two groups do not
        // overlap.
        EXPECT_EQ(ZRKCreateClrMgr(c.id, special ? 2 : 0x22, kBlack, mgr_), nullptr);

        const auto n = static_cast<int32_t>(c.output.size());
        ASSERT_EQ(ZRKGetOutputColorNum(m), n);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(ZRKGetOutputColorCode(m, i), c.output[i]) << i;
            // More than three inks: 1, 2, 3, 0, then 4, 5, ...; up to three: 0, 1, 2.
            const int32_t dthOff = n > 3 ? (i < 4 ? (i + 1) % 4 : i) : i;
            EXPECT_EQ(ZRKGetOutputDthOffOrder(m, i), dthOff) << i;
            // Sets 11 and 44 have uneven dot numbers, which the detailed cases above list ink by
            // ink.
            if (!special) {
                EXPECT_EQ(ZRKGetOutputDotNum(m, i), 3) << i;
            }
        }
        ASSERT_EQ(ZRKGetLutColorNum(m), static_cast<int32_t>(c.lut.size()));
        for (size_t i = 0; i < c.lut.size(); ++i) {
            EXPECT_EQ(ZRKGetLutColorCode(m, static_cast<int32_t>(i)), c.lut[i]) << i;
            EXPECT_EQ(ZRKGetLutColorOrder(m, c.lut[i]), static_cast<int32_t>(i)) << i;
        }

        // Both lists start as copies of the output inks. Only the two special sets add colours: 4
        // and 5 in the real list appear as 257 and 258 in the halftone list.
        V real = c.output, halftone = c.output;
        if (c.id == 11) {
            real = {1, 2, 3, 0, 4, 5};
            halftone = {1, 2, 3, 0, 257, 258};
        } else if (c.id == 44) {
            real = {1, 2, 3, 0, 4, 5, 8, 7};
            halftone = {1, 2, 3, 0, 257, 258, 8, 7};
        }
        // Only the real list is changed. The halftone copy was made earlier and must keep its 0.
        for (int32_t &code : real)
            if (code == 0) code = kBlack;
        ASSERT_EQ(ZRKGetRealOutputColorNum(m), static_cast<int32_t>(real.size()));
        for (size_t i = 0; i < real.size(); ++i)
            EXPECT_EQ(ZRKGetRealOutputColorCode(m, static_cast<int32_t>(i)), real[i]) << i;
        ASSERT_EQ(ZRKGetHalftoneColorNum(m), static_cast<int32_t>(halftone.size()));
        for (size_t i = 0; i < halftone.size(); ++i)
            EXPECT_EQ(ZRKGetHalftoneColorCode(m, static_cast<int32_t>(i)), halftone[i]) << i;
    }
    // The ids between and after the rows.
    for (int32_t id : {21, 22, 23, 32, 50}) {
        // Both bits codes are tried, so the refusal must come from the id itself.
        EXPECT_EQ(ZRKCreateClrMgr(id, 2, kBlack, mgr_), nullptr) << id;
        EXPECT_EQ(ZRKCreateClrMgr(id, 0x22, kBlack, mgr_), nullptr) << id;
    }
}

TEST_F(ZrkClrMgrTest, UpperColoursLandOnTheInksOfCodesOneAndTwo)
{
    ZRKClrMgr *m = ZRKCreateClrMgr(11, 0x22, 12, mgr_);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ZRKGetOutputColorOrderByHalftoneIndex(m, 4), 0); // 257 -> code 1 at output 0
    EXPECT_EQ(ZRKGetOutputColorOrderByHalftoneIndex(m, 5), 1); // 258 -> code 2 at output 1
    // 0x101 is 257, and the output lookup treats it as ink 1.
    EXPECT_EQ(ZRKGetOutputColorOrder(m, 0x101), 0);
    EXPECT_EQ(ZRKIsV6UpperColor(m, 1), 0);
    // 259 is not in this set's halftone list, so the answer is -1 rather than the 0 given for a
    // listed code below 256.
    EXPECT_EQ(ZRKIsV6UpperColor(m, 259), -1);
    // Here the full code counts: 257 is found at index 4, while plain 1 sits at index 0.
    EXPECT_EQ(ZRKGetHalftoneColorOrder(m, 1 + 256), 4);
    EXPECT_EQ(ZRKGetHalftoneColorOrder(m, 12), -1); // halftone list keeps the placeholder 0
}

TEST_F(ZrkClrMgrTest, RefusedCombinations)
{
    // Three reasons for refusal are mixed here: a special set without 0x22 or an ordinary set with
    // it, the code 0x42 for either kind, and ids that have no row.
    const struct {
        int32_t id, bits;
    } refused[] = {{11, 2}, {44, 1}, {3, 0x22}, {1, 0x42}, {22, 1}, {-1, 1}, {50, 2}, {11, 0x42}};
    for (auto r : refused) EXPECT_EQ(ZRKCreateClrMgr(r.id, r.bits, 0, mgr_), nullptr) << r.id << " " << r.bits;
    EXPECT_EQ(ZRKCreateClrMgr(1, 1, 0, nullptr), nullptr);
}

TEST_F(ZrkClrMgrTest, NullManagerAnswers)
{
    // Counts answer 0 for a null manager, so a loop bounded by one runs no passes. The lookups
    // below answer -1 instead, because 0 is a valid index and a valid ink code.
    EXPECT_EQ(ZRKGetOutputColorNum(nullptr), 0);
    EXPECT_EQ(ZRKGetLutColorNum(nullptr), 0);
    EXPECT_EQ(ZRKGetRealOutputColorNum(nullptr), 0);
    EXPECT_EQ(ZRKGetHalftoneColorNum(nullptr), 0);
    EXPECT_EQ(ZRKGetOutputDotNum(nullptr, 0), 0);
    // The braced list compiles only while these functions share one signature.
    for (auto f :
         {ZRKGetOutputColorCode, ZRKGetOutputColorOrder, ZRKGetOutputDthOffOrder, ZRKGetOutputColorOrderByDthOff,
          ZRKGetLutColorCode, ZRKGetLutColorOrder, ZRKGetRealOutputColorCode, ZRKGetRealOutputColorOrder,
          ZRKGetHalftoneColorCode, ZRKIsV6UpperColor, ZRKGetOutputColorOrderByHalftoneIndex, ZRKGetHalftoneColorOrder})
        EXPECT_EQ(f(nullptr, 0), -1);
    EXPECT_EQ(ZRKDeleteClrMgr(nullptr, mgr_), kZRKClrMgrNull);
}

TEST_F(ZrkClrMgrTest, TableLookups)
{
    const int32_t *row = ZRKGetBaseOutputTable(26);
    ASSERT_NE(row, nullptr);
    // Element 0 holds the number of codes and the codes follow it, so the last of five is at index
    // 5.
    EXPECT_EQ(row[0], 5);
    EXPECT_EQ(row[5], 18);
    EXPECT_EQ(ZRKGetLutTable(26)[0], 4);
    EXPECT_EQ(ZRKGetBaseOutputTable(21), nullptr);
    EXPECT_EQ(ZRKGetBaseOutputTable(-1), nullptr);
    EXPECT_EQ(ZRKGetSpecialOutputTable(1), nullptr);
    EXPECT_EQ(ZRKGetSpecialHalftoneTable(44)[0], 8);
    // The special dot table counts the 6 output inks, not the 8 halftone colours checked above.
    EXPECT_EQ(ZRKGetSpecialDotTable(44, 0x22)[0], 6);
    EXPECT_EQ(ZRKGetSpecialDotTable(44, 2), nullptr);
}

} // namespace
