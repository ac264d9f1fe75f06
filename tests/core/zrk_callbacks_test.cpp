/*
 * Calls the ZrkFn callbacks directly and checks their results, edge cases included. The resource
 * test writes a small container to a temporary file and loads it with qre_resLoadFile first,
 * because the lookup takes no file argument and reads the loaded one. The last test compares the
 * pointers in the service block with the same functions, so a callback in the wrong slot shows.
 */
#include "core/zrk_callbacks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "qre_resource.h"
#include "support/res_container_writer.h"

namespace {

using qrtest::Bytes;
using qrtest::hex;

TEST(ZrkCallbacks, CallocRefusesZeroCountOrSizeAndZeroFills)
{
    EXPECT_EQ(ZrkFn_calloc(0, 16), nullptr);
    EXPECT_EQ(ZrkFn_calloc(16, 0), nullptr);
    auto *p = static_cast<uint8_t *>(ZrkFn_calloc(4, 16));
    ASSERT_NE(p, nullptr);
    // 4 x 16 asks for 64 bytes, and each one is read, so a block cleared only in part fails.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0) << i;
    ZrkFn_free(p);
    ZrkFn_free(nullptr);
}

TEST(ZrkCallbacks, StringRoutinesPassResultsThrough)
{
    char buffer[8] = {};
    EXPECT_EQ(ZrkFn_strcpy(buffer, "ink"), buffer);
    EXPECT_STREQ(buffer, "ink");
    EXPECT_EQ(ZrkFn_strlen("cyan"), 4u);
    EXPECT_LT(ZrkFn_strcmp("abc", "abd"), 0);
    // The strings differ at the third character, which a limit of 2 never reaches.
    EXPECT_EQ(ZrkFn_strncmp("abc", "abd", 2), 0);
    EXPECT_EQ(ZrkFn_atoi("-42x"), -42);
    EXPECT_EQ(ZrkFn_memset(buffer, 7, 3), buffer);
    EXPECT_EQ(ZrkFn_memcmp(buffer, "\7\7\7", 3), 0);
    EXPECT_EQ(ZrkFn_memcpy(buffer, "xyz", 3), buffer);
    EXPECT_EQ(std::memcmp(buffer, "xyz", 3), 0);
}

// Library resource id n is entry n + 100 of type 2000; the other entries are decoys.
TEST(ZrkCallbacks, GetResourceReadsEntryIdPlus100OfType2000)
{
    // Id 5 would find the first entry if the 100 were not added, and the second if the type were
    // ignored.
    qrtest::TempFile file(qrtest::ResContainerWriter()
                              .add(2000, 5, hex("BA D0"))
                              .add(3000, 105, hex("BA D1"))
                              .add(2000, 105, hex("01 02 03"))
                              .add(2000, 0, hex("0A"))
                              .build());
    ASSERT_EQ(qre_resLoadFile(file.c_str()), 0);
    uint32_t size = 0;
    auto *p = static_cast<uint8_t *>(ZrkFn_GetResource(nullptr, &size, 5, 77));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + size), hex("01 02 03"));
    ZrkFn_FreeResource(nullptr, p);

    // Entry ids are 16-bit: id 65436 names entry 0.
    p = static_cast<uint8_t *>(ZrkFn_GetResource(nullptr, &size, 65436, 0));
    // 65436 + 100 is 65536, which wraps to 0 in 16 bits.
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Bytes(p, p + size), hex("0A"));
    ZrkFn_FreeResource(nullptr, p);

    // Capture starts before the lookup so that its message is caught; id 6 asks for entry 106,
    // which the container lacks.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZrkFn_GetResource(nullptr, &size, 6, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RES MGR : Failed to locate [2000, 106]\n");
    qre_resUnLoadFile();
}

TEST(ZrkCallbacks, ServiceBlockHoldsTheCallbacksInTheirSlots)
{
    const ZRK_CALLBACK_FUNC block = ZrkCallbackFunc();
    EXPECT_EQ(block.alloc, &ZrkFn_calloc);
    EXPECT_EQ(block.free, &ZrkFn_free);
    EXPECT_EQ(block.get_resource, &ZrkFn_GetResource);
    EXPECT_EQ(block.free_resource, &ZrkFn_FreeResource);
    EXPECT_EQ(block.context, nullptr);
    EXPECT_EQ(block.memcpy, &ZrkFn_memcpy);
    EXPECT_EQ(block.memset, &ZrkFn_memset);
    EXPECT_EQ(block.memcmp, &ZrkFn_memcmp);
    EXPECT_EQ(block.strcpy, &ZrkFn_strcpy);
    EXPECT_EQ(block.strcmp, &ZrkFn_strcmp);
    EXPECT_EQ(block.strncmp, &ZrkFn_strncmp);
    EXPECT_EQ(block.strlen, &ZrkFn_strlen);
    EXPECT_EQ(block.atoi, &ZrkFn_atoi);
}

} // namespace
