/*
 * Checks the default functions: some accept or return fixed values, and the memory, resource and
 * send functions are called with small inputs, including zero sizes and a null context.
 */
#include "passengine/qrf_defaults.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(QrfDefaults, SendMWInfoAcceptsOnlyZeroAndOne)
{
    struct Case {
        int32_t info;
        int32_t expected;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 0}, Case{-1, 0}, Case{INT32_MIN, 0}}) {
        EXPECT_EQ(QRF_SendMWInfo(c.info), c.expected) << c.info;
    }
    EXPECT_EQ(QRF_GetMWParam(), 0);
}

TEST(QrfDefaults, MemoryFunctionsPassThrough)
{
    auto *p = static_cast<uint8_t *>(QRF_malloc(8));
    ASSERT_NE(p, nullptr);
    QRF_memset(p, 0x5A, 8);
    const uint8_t src[4] = {1, 2, 3, 4};
    QRF_memcpy(p, src, 4);
    // Bytes 1 2 3 4 move up by one place and give 1 1 2 3 4; a plain forward copy would spread the
    // first 1 over all of them.
    QRF_memmove(p + 1, p, 4); // overlapping
    const uint8_t expected[8] = {1, 1, 2, 3, 4, 0x5A, 0x5A, 0x5A};
    EXPECT_EQ(std::memcmp(p, expected, 8), 0);
    EXPECT_EQ(QRF_realloc(p, 0), nullptr); // the block stays allocated
    p = static_cast<uint8_t *>(QRF_realloc(p, 16));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[4], 4);
    EXPECT_EQ(QRF_free(p), 1);
    EXPECT_EQ(QRF_malloc(0), nullptr);
    int ctx = 0;
    EXPECT_EQ(QRF_GetResource(&ctx, 256), &ctx);
    EXPECT_EQ(QRF_SendData(nullptr, src, 4, 1), 1);
}
