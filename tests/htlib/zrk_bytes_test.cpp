/*
 * Checks that the little-endian and big-endian readers assemble 16-bit and 32-bit values and keep
 * the sign.
 */
#include "htlib/zrk_bytes.h"

#include <gtest/gtest.h>

namespace {

TEST(ZrkBytes, ReadersOfBothOrders) {
    const uint8_t ff[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(LeToInt16(ff), -1);
    EXPECT_EQ(LeToUint16(ff), 65535);
    EXPECT_EQ(LeToInt32(ff), -1);
    EXPECT_EQ(LeToUint32(ff), 0xFFFFFFFFu);
    // The 0x80 comes last, so the 32-bit value is negative only when read little-endian.
    const uint8_t b[] = {0x12, 0x34, 0x56, 0x80};
    EXPECT_EQ(LeToUint16(b), 0x3412);
    EXPECT_EQ(BeToUint16(b), 0x1234);
    EXPECT_EQ(BeToInt16(b + 2), static_cast<int16_t>(0x5680));
    EXPECT_EQ(LeToUint32(b), 0x80563412u);
    EXPECT_EQ(LeToInt32(b), static_cast<int32_t>(0x80563412u));
    EXPECT_EQ(BeToUint32(b), 0x12345680u);
    EXPECT_EQ(BeToInt32(b), 0x12345680);
}

}  // namespace
