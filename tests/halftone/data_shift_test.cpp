/*
 * Checks the data shift table that is built when no settings are given, then queries outside it
 * and the replacing of its settings. The built-in table gives each line one head at full rate,
 * 255, with the nozzle number equal to the line, and a second head gets rate 0 and nozzle -1.
 */
#include "halftone/data_shift.h"

#include <gtest/gtest.h>

#include <climits>

#include "htlib/zrk_error.h"
#include "support/colour_fixtures.h"

namespace {

using qrtest::ColourMem;

TEST(DataShift, BuiltInTableForEveryLineAndColour)
{
    ColourMem mem;
    ZRKSetErrorInfo(0);
    ZRKDataShift *t = ZRKCreateDataShift(nullptr, nullptr, mem);
    ASSERT_NE(t, nullptr);
    // INT_MAX is itself a valid line, so the upper bound is inclusive and code that computes line
    // + 1 would overflow.
    for (int32_t line : {0, 1, 4097, INT_MAX - 1, INT_MAX})
        for (int32_t colour : {0, 5, 11}) {
            EXPECT_EQ(ZRKDataShiftGetCorrection(t, line), 0);
            EXPECT_EQ(ZRKGetUseHeadNum(t, line, colour), 1);
            EXPECT_EQ(ZRKGetUseSmlRate(t, line, colour, 0), 255);
            EXPECT_EQ(ZRKGetUseSmlRate(t, line, colour, 1), 0);
            EXPECT_EQ(ZRKGetUseNozzleNumber(t, line, colour, 0), line);
            EXPECT_EQ(ZRKGetUseNozzleNumber(t, line, colour, 1), -1);
        }
    EXPECT_EQ(ZRKIsDataShiftCorrection(t), 0);
    EXPECT_EQ(ZRKGetErrorInfo(nullptr), 0);
    EXPECT_EQ(t->builtin[0], 0x00);
    EXPECT_EQ(t->builtin[2], 0xFF);
    EXPECT_EQ(t->builtin[3], 0xFF);
    EXPECT_EQ(t->builtin[4], 0xFF);
    EXPECT_EQ(t->builtin[5], 0x00);
}

TEST(DataShift, LineOutsideTheTable)
{
    ColourMem mem;
    ZRKDataShift *t = ZRKCreateDataShift(nullptr, nullptr, mem);
    // Cleared after creation, so the codes compared below can come only from the queries.
    ZRKSetErrorInfo(0);
    EXPECT_EQ(ZRKDataShiftGetCorrection(t, -1), 1);
    EXPECT_EQ(ZRKGetErrorInfo(nullptr), 0); // the correction query records nothing
    EXPECT_EQ(ZRKGetUseHeadNum(t, -1, 0), 0);
    EXPECT_EQ(ZRKGetErrorInfo(nullptr), 10105);
    EXPECT_EQ(ZRKGetUseSmlRate(t, -1, 0, 0), 0);
    EXPECT_EQ(ZRKGetUseNozzleNumber(t, -1, 0, 0), -1);
    EXPECT_EQ(ZRKGetUseHeadNum(nullptr, 0, 0), 0);
    EXPECT_EQ(ZRKGetUseNozzleNumber(nullptr, 0, 0, 0), -1);
    EXPECT_EQ(ZRKDataShiftGetCorrection(nullptr, 0), 1);
    EXPECT_EQ(ZRKIsDataShiftCorrection(nullptr), -1);
}

TEST(DataShift, Settings)
{
    ColourMem mem;
    // The first value decides: 0 is accepted and 3 is refused, although the second value is the
    // same.
    const int32_t empty[2] = {0, 5}, filled[2] = {3, 5};
    EXPECT_NE(ZRKCreateDataShift(empty, nullptr, mem), nullptr);
    EXPECT_EQ(ZRKCreateDataShift(filled, nullptr, mem), nullptr);
    ZRKDataShift *t = ZRKCreateDataShift(nullptr, nullptr, mem);
    // The built-in table answers up to INT_MAX, so 100 is a marker that would be lost if the
    // refused setting rebuilt the table.
    t->lastLine = 100;
    EXPECT_EQ(ZRKSetDataShiftDataShift(t, filled, nullptr), 1);
    EXPECT_EQ(t->lastLine, 100); // a refused setting leaves the table
    EXPECT_EQ(ZRKIsDataShiftCorrection(t), 1);
    EXPECT_EQ(ZRKSetDataShiftDataShift(t, empty, nullptr), 0);
    EXPECT_EQ(ZRKIsDataShiftCorrection(t), 0);
    EXPECT_EQ(ZRKSetDataShiftDataShift(nullptr, empty, nullptr), 1);
}

} // namespace
