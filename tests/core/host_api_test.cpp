#include <gtest/gtest.h>

#include "qrcg.h"

TEST(HostApi, VersionIsOneZeroAndNullPointersAreSkipped)
{
    int32_t major = -1;
    int32_t minor = -1;
    qrcgGetVersion(&major, &minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    qrcgGetVersion(nullptr, &minor);
    qrcgGetVersion(&major, nullptr);
}
