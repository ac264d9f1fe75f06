/*
 * Pins down the byte-order helpers: loads must agree on order and sign, and stores must leave the
 * bytes around their target untouched.
 */
#include "core/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qr;

TEST(ByteOrder, LoadsOfBothOrders)
{
    const uint8_t ff[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(LoadSignedLE16(ff), -1);
    EXPECT_EQ(LoadLE16(ff), 65535);
    EXPECT_EQ(LoadSignedLE32(ff), -1);
    EXPECT_EQ(LoadLE32(ff), 0xFFFFFFFFu);
    const uint8_t b[] = {0x12, 0x34, 0x56, 0x80};
    EXPECT_EQ(LoadLE16(b), 0x3412);
    EXPECT_EQ(LoadBE16(b), 0x1234);
    // Bytes 0x56 0x80 read big-endian give 0x5680, which stays positive as int16_t; the
    // little-endian 32-bit load above the same bytes has its top bit set and turns negative when
    // signed.
    EXPECT_EQ(static_cast<int16_t>(LoadBE16(b + 2)), static_cast<int16_t>(0x5680));
    EXPECT_EQ(LoadLE32(b), 0x80563412u);
    EXPECT_EQ(LoadSignedLE32(b), static_cast<int32_t>(0x80563412u));
    EXPECT_EQ(LoadBE32(b), 0x12345680u);
    EXPECT_EQ(static_cast<int32_t>(LoadBE32(b)), 0x12345680);
}

TEST(ByteOrder, StoresWriteExactlyTheirBytes)
{
    uint8_t out[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    StoreLE16(out + 1, 0x1234);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0x34);
    EXPECT_EQ(out[2], 0x12);
    EXPECT_EQ(out[3], 0xAA);
    // Overwrites the two bytes of the 16-bit store; the 0xAA at both ends must survive.
    StoreLE32(out + 1, 0x80563412u);
    const uint8_t le[6] = {0xAA, 0x12, 0x34, 0x56, 0x80, 0xAA};
    EXPECT_EQ(0, std::memcmp(out, le, 6));
    StoreBE32(out + 1, 0x80563412u);
    const uint8_t be[6] = {0xAA, 0x80, 0x56, 0x34, 0x12, 0xAA};
    EXPECT_EQ(0, std::memcmp(out, be, 6));
}

} // namespace
