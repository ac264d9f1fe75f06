/*
 * Pins the notation: quotes may touch hex, blanks inside them count, and an open quote or lone
 * digit throws.
 */
#include "tests/support/wire_text.h"

#include <gtest/gtest.h>

TEST(WireText, HexAndQuotedText)
{
    EXPECT_EQ(qrtest::Bytes({0x53, 0x4E, 0x03, 0x00}), qrtest::wire("\"SN\" 03 00"));
    EXPECT_EQ(qrtest::Bytes({0x1B, 0x40, 0x20, 0x31, 0x0A}), qrtest::wire("1B40\" 1\"0A"));
    EXPECT_THROW(qrtest::wire("\"open"), std::invalid_argument);
    EXPECT_THROW(qrtest::wire("1"), std::invalid_argument);
}
