#include "core/rgb_to_rgbx.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(RGBtoRGBX, FormatOneArmsTheExpanderAndBecomesSeven)
{
    CRGBtoRGBX x;
    EXPECT_EQ(x.GetSrcFormat(1), 7);
    EXPECT_TRUE(x.IsActive());
    for (int32_t other : {0, 2, 7, 8, 132}) {
        EXPECT_EQ(x.GetSrcFormat(other), other);
        EXPECT_FALSE(x.IsActive());
    }
}

TEST(RGBtoRGBX, DisarmedPassesTheBandThrough)
{
    CRGBtoRGBX x;
    uint8_t bits[6] = {1, 2, 3, 4, 5, 6};
    tagBANDBMP in{8, bits}, out{};
    EXPECT_EQ(x.Convert(2, 2, &in, &out), 1);
    EXPECT_EQ(out.WidthBytes, 8);
    EXPECT_EQ(out.Bits, bits);
    EXPECT_EQ(x.Buffer(), nullptr);
}

// Two rows of two pixels in a band whose rows are 8 bytes apart (2 bytes of row padding).
TEST(RGBtoRGBX, ArmedWidensEveryRowAndReusesItsBuffer)
{
    CRGBtoRGBX x;
    x.GetSrcFormat(1);
    Bytes band = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    tagBANDBMP in{8, band.data()}, out{};
    ASSERT_EQ(x.Convert(2, 2, &in, &out), 1);
    EXPECT_EQ(out.WidthBytes, 8);
    ASSERT_EQ(out.Bits, x.Buffer());
    EXPECT_EQ(Bytes(out.Bits, out.Bits + 16), (Bytes{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}));

    // The same size keeps the buffer; every pixel is written again.
    const uint8_t *first = x.Buffer();
    band[0] = 99;
    ASSERT_EQ(x.Convert(2, 2, &in, &out), 1);
    EXPECT_EQ(x.Buffer(), first);
    EXPECT_EQ(out.Bits[0], 99);

    // One row of one pixel: a new buffer of that size.
    ASSERT_EQ(x.Convert(1, 1, &in, &out), 1);
    EXPECT_EQ(out.WidthBytes, 4);
    EXPECT_EQ(Bytes(out.Bits, out.Bits + 4), (Bytes{99, 2, 3, 0}));

    EXPECT_EQ(x.End(), 1);
    EXPECT_EQ(x.Buffer(), nullptr);
    EXPECT_FALSE(x.IsActive());
}

TEST(RGBtoRGBX, ABufferThatCannotBeMadeFailsTheBand)
{
    CRGBtoRGBX x;
    x.GetSrcFormat(1);
    uint8_t bits[3] = {};
    tagBANDBMP in{3, bits}, out{};
    EXPECT_EQ(x.Convert(2, INT32_MAX / 4, &in, &out), 0);
    EXPECT_EQ(x.Convert(0, 4, &in, &out), 0);
    EXPECT_EQ(x.CreateBuf(-1, 4), 0);
    EXPECT_EQ(x.Buffer(), nullptr);
    EXPECT_EQ(x.CreateBuf(1, 4), 1);
}

} // namespace
