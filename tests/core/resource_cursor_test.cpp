/*
 * Checks a bounded little-endian reader over a byte block. Successful reads move one position
 * forward; the first request that does not fit puts the cursor into a failed state, after which
 * calls yield zero, null or false. The blocks are a few bytes long so that the tests can probe
 * exactly at and just past the end, and the range check is also tried with values near the 64-bit
 * limit.
 */
#include "core/resource_cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using qr::RangeFits;
using qr::ResourceCursor;

TEST(ResourceCursor, ReadsLittleEndianFieldsInSequence)
{
    const std::vector<uint8_t> d = {0x80, 0xFE, 0xFF, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12};
    ResourceCursor c(d.data(), d.size());
    EXPECT_EQ(c.s8(), -128);
    EXPECT_EQ(c.i16(), -2);
    EXPECT_EQ(c.u16(), 0x1234);
    EXPECT_EQ(c.i32(), -1);
    // One, two, two and four bytes have been read, which makes 9 and leaves the last four for u32.
    EXPECT_EQ(c.pos(), 9u);
    EXPECT_EQ(c.here(), d.data() + 9);
    EXPECT_EQ(c.u32(), 0x12345678u);
    EXPECT_FALSE(c.failed());
    EXPECT_TRUE(c.has(0));
    EXPECT_FALSE(c.has(1));
}

// One check per section is enough only if nothing after the first short read can succeed.
TEST(ResourceCursor, AShortReadFailsAndEveryLaterReadFailsToo)
{
    const std::vector<uint8_t> d = {1, 2, 3};
    ResourceCursor c(d.data(), d.size());
    EXPECT_EQ(c.u32(), 0u);
    EXPECT_TRUE(c.failed());
    EXPECT_EQ(c.pos(), 0u);
    EXPECT_EQ(c.u8(), 0u);
    EXPECT_EQ(c.u16(), 0u);
    // Even requests for zero bytes fail now, although they would fit at any valid position.
    EXPECT_EQ(c.view(0), nullptr);
    EXPECT_FALSE(c.skip(0));
    EXPECT_FALSE(c.seek(0));
    EXPECT_FALSE(c.has(0));
    uint8_t b = 9;
    EXPECT_FALSE(c.bytes(&b, 1));
    EXPECT_EQ(b, 9);
    // A fresh cursor over the same block does not inherit the failure.
    ResourceCursor again = c.at(1);
    EXPECT_EQ(again.u16(), 0x0302);
    EXPECT_FALSE(again.failed());
}

TEST(ResourceCursor, ArraysAreAllOrNothingAndCountsCannotWrap)
{
    const std::vector<uint8_t> d = {1, 0, 2, 0, 3, 0, 0xFF, 0xFF};
    int16_t words[4] = {7, 7, 7, 7};
    ResourceCursor c(d.data(), d.size());
    EXPECT_TRUE(c.i16s(words, 4));
    EXPECT_EQ(words[3], -1);
    EXPECT_EQ(words[0], 1);

    uint32_t longs[3] = {7, 7, 7};
    ResourceCursor s(d.data(), d.size());
    // Three longs need 12 bytes and the block has 8. The two that would fit are not delivered
    // either.
    EXPECT_FALSE(s.u32s(longs, 3));
    EXPECT_EQ(longs[0], 7u);
    EXPECT_TRUE(s.failed());

    // n * 2 or n * 4 wrapping to a small byte count must not pass the bound.
    ResourceCursor w16(d.data(), d.size());
    // The count is 2^63 + 1, and doubled it wraps to 2, which would fit the block and lead to a
    // write through null.
    EXPECT_FALSE(w16.u16s(nullptr, (UINT64_MAX / 2) + 2));
    EXPECT_TRUE(w16.failed());
    ResourceCursor w32(d.data(), d.size());
    EXPECT_FALSE(w32.i32s(nullptr, (UINT64_MAX / 4) + 2));
    EXPECT_TRUE(w32.failed());
}

TEST(ResourceCursor, PositionsAreBoundedByTheBlock)
{
    const std::vector<uint8_t> d = {1, 2, 3, 4};
    // A start at the end, 4, is valid; one past it is not.
    EXPECT_TRUE(ResourceCursor(d.data(), d.size(), 5).failed());
    EXPECT_FALSE(ResourceCursor(d.data(), d.size(), 4).failed());

    ResourceCursor c(d.data(), d.size());
    EXPECT_TRUE(c.seek(4));
    EXPECT_TRUE(c.has(0));
    EXPECT_EQ(c.view(0), d.data() + 4);
    EXPECT_TRUE(c.seek(1));
    const uint8_t *v = c.view(2);
    EXPECT_EQ(v, d.data() + 1);
    EXPECT_EQ(c.pos(), 3u);
    EXPECT_FALSE(c.skip(UINT64_MAX));
    EXPECT_TRUE(c.failed());

    ResourceCursor far(d.data(), d.size());
    EXPECT_FALSE(far.seek(5));
    EXPECT_TRUE(far.failed());
}

TEST(ResourceCursor, RangeFitsNeverWraps)
{
    EXPECT_TRUE(RangeFits(0, 4, 4));
    EXPECT_TRUE(RangeFits(4, 0, 4));
    EXPECT_FALSE(RangeFits(5, 0, 4));
    EXPECT_FALSE(RangeFits(1, 4, 4));
    // The sum wraps to 1, so comparing offset plus length with 10 would wrongly accept it.
    EXPECT_FALSE(RangeFits(2, UINT64_MAX, 10));
    EXPECT_FALSE(RangeFits(UINT64_MAX, 2, 10));
    EXPECT_TRUE(RangeFits(UINT64_MAX - 1, 1, UINT64_MAX));
}

} // namespace
