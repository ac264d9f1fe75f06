/*
 * Checks a generator that maps an index to a 32-bit value, against fixed vectors and a second
 * implementation of its formula kept here. The state holds three intermediate products and the
 * last result, and nothing left in it may affect the next value.
 */
#include "htlib/zrk_rand_num.h"

#include <gtest/gtest.h>

#include "htlib/zrk_mem_mgr.h"
#include "support/zrk_fake_host.h"

namespace {

// The formula written out independently: the four products, then the two shifted pairs.
uint32_t ReferenceRand(uint32_t n)
{
    // Both quotients round down: index 8 gives 2 and 0, so A's multiplier is 11; index 9 gives 3
    // and 1, so it is 13.
    const uint64_t q3 = n / 3, q9 = n / 9;
    const uint32_t A = static_cast<uint32_t>((uint64_t{n} + 1 + q3) * 3224089234ull);
    const uint32_t B = static_cast<uint32_t>((uint64_t{n} + 1 + q3) * 406269333ull);
    const uint32_t C = static_cast<uint32_t>((uint64_t{n} + 1) * 977509087ull);
    const uint32_t D = static_cast<uint32_t>((q3 + q9 + 1) * 3961567922ull);
    // Each pair takes the top bit of its second product into bit 0: for index 0, A is 0xC02BB292
    // and brings in a 1, C is 0x3A439ADF and brings in a 0.
    return ((D << 1) | (A >> 31)) ^ ((B << 1) | (C >> 31));
}

TEST(ZrkRandNum, KnownVectors)
{
    ZRKRandNum state{};
    EXPECT_EQ(ZRKGetRandNum(&state, 0), 0xE82F2E4Fu);
    EXPECT_EQ(state.r, 0xE82F2E4Fu);
    EXPECT_EQ(state.w0, 0xC02BB292u);
    EXPECT_EQ(state.w1, 0x18372D95u);
    EXPECT_EQ(state.w2, 0x3A439ADFu);
    EXPECT_EQ(ZRKGetRandNum(&state, 1), 0xB89DC331u);
}

TEST(ZrkRandNum, MatchesTheFormulaAndDependsOnTheIndexOnly)
{
    ZRKRandNum a{}, b{};
    const uint32_t samples[] = {2, 3, 8, 9, 26, 27, 1000, 123456789, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (uint32_t n : samples) {
        EXPECT_EQ(ZRKGetRandNum(&a, n), ReferenceRand(n)) << n;
        ZRKGetRandNum(&b, n ^ 0x5555); // a different history must not change the value
        EXPECT_EQ(ZRKGetRandNum(&b, n), ReferenceRand(n)) << n;
    }
    for (uint32_t n = 0; n < 5000; ++n) ASSERT_EQ(ZRKGetRandNum(&a, n), ReferenceRand(n)) << n;
    ZRKGetRandNum(&a, 0xFFFFFFFFu);
    EXPECT_EQ(a.w2, 0u); // n + 1 wraps to 0
}

TEST(ZrkRandNum, NullStateAndLifecycle)
{
    EXPECT_EQ(ZRKGetRandNum(nullptr, 5), 0u);
    qrtest::ZrkFakeHost host;
    ZRKMemMgr *mgr = ZRKCreateMemMgr(host.callbacks().alloc, host.callbacks().free);
    ZRKRandNum *state = ZRKCreateRandNum(mgr);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->r, 0u);
    EXPECT_EQ(ZRKDeleteRandNum(state, mgr), 0);
    EXPECT_EQ(ZRKDeleteRandNum(nullptr, mgr), kZRKRandNumNull);
    // The manager goes last because deleting the state needs it.
    ZRKDeleteMemMgr(mgr);
}

} // namespace
