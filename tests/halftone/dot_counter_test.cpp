/*
 * Exercises a counter that keeps, for each colour, 64-bit dot totals split into two 32-bit words.
 * Counts go in six at a time for one colour, are read back the same way and are cleared together.
 * Calls with a bad colour or a null argument must be refused.
 */
#include "halftone/dot_counter.h"

#include <gtest/gtest.h>

#include "support/colour_fixtures.h"

namespace {

using qrtest::ColourMem;

TEST(DotCounter, CarriesIntoTheHighWord)
{
    ColourMem mem;
    ZRKCountDot *c = ZRKCreateCountDot(mem);
    ASSERT_NE(c, nullptr);
    const int32_t first[6] = {-1, 5, 0, 0, 0, 7}; // 0xFFFFFFFF for dot code 1
    const int32_t second[6] = {1, 0, 0, 0, 0, 1};
    ASSERT_EQ(ZRKAddDotCounter(c, first, 11), 0);
    // The low word for dot code 1 stands at 0xFFFFFFFF, so adding 1 wraps it to 0 and carries into
    // the high word.
    ASSERT_EQ(ZRKAddDotCounter(c, second, 11), 0);
    ZRKDotCount64 out[6];
    ASSERT_EQ(ZRKGetDotCounter(c, out, 11), 0);
    EXPECT_EQ(out[0].low, 0u);
    EXPECT_EQ(out[0].high, 1u);
    EXPECT_EQ(out[1].low, 5u);
    EXPECT_EQ(out[5].low, 8u);
    EXPECT_EQ(out[5].high, 0u);
    ASSERT_EQ(ZRKGetDotCounter(c, out, 0), 0);
    EXPECT_EQ(out[0].low, 0u); // other colours untouched
    ASSERT_EQ(ZRKClearDotCounter(c), 0);
    ASSERT_EQ(ZRKGetDotCounter(c, out, 11), 0);
    EXPECT_EQ(out[0].high, 0u);
    EXPECT_EQ(out[5].low, 0u);
}

TEST(DotCounter, Refusals)
{
    ColourMem mem;
    ZRKCountDot *c = ZRKCreateCountDot(mem);
    const int32_t counts[6] = {};
    ZRKDotCount64 out[6];
    // Colour 11 is accepted above, so these are the nearest values outside the range.
    for (int32_t colour : {12, -1}) {
        EXPECT_EQ(ZRKAddDotCounter(c, counts, colour), 1);
        EXPECT_EQ(ZRKGetDotCounter(c, out, colour), 1);
    }
    EXPECT_EQ(ZRKAddDotCounter(nullptr, counts, 0), 1);
    EXPECT_EQ(ZRKAddDotCounter(c, nullptr, 0), 1);
    EXPECT_EQ(ZRKGetDotCounter(c, nullptr, 0), 1);
    EXPECT_EQ(ZRKClearDotCounter(nullptr), 1);
    EXPECT_EQ(ZRKCreateCountDot(nullptr), nullptr);
}

} // namespace
