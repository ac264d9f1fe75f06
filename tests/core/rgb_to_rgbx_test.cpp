#include "core/rgb_to_rgbx.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "core/cpu_vector.h"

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

// Widths around the vector step of sixteen pixels (and one page-wide row), rows at every byte
// alignment, seeded contents: both forms give what the widening means, R G B then a zero byte.
// Source and result are exactly their size on the heap, so a read or write past either end is
// caught by the sanitizer build.
TEST(RGBtoRGBX, VectorAndScalarRowsMatchTheReference)
{
    std::mt19937 random(51);
    std::vector<int32_t> widths;
    for (int32_t w = 0; w <= 50; ++w) widths.push_back(w);
    for (int32_t w : {63, 64, 65, 3530}) widths.push_back(w);
    for (const qr::VectorLevel level : {qr::VectorLevel::Scalar, qr::CpuVectorLevelDetected()}) {
        qr::SetCpuVectorLevelForTests(level);
        for (const int32_t pixels : widths) {
            for (const size_t offset : {0u, 1u, 2u, 3u}) {
                SCOPED_TRACE(testing::Message()
                             << "level " << static_cast<int>(level) << " pixels " << pixels << " offset " << offset);
                Bytes src(offset + 3 * static_cast<size_t>(pixels));
                for (uint8_t &b : src) b = static_cast<uint8_t>(random());
                Bytes expected;
                for (int32_t i = 0; i < pixels; ++i) {
                    const uint8_t *p = src.data() + offset + 3 * static_cast<size_t>(i);
                    expected.insert(expected.end(), {p[0], p[1], p[2], 0});
                }
                Bytes wide(offset + 4 * static_cast<size_t>(pixels), 0xA5);
                qr::RgbToRgbxRow(src.data() + offset, wide.data() + offset, pixels);
                EXPECT_EQ(Bytes(wide.begin() + static_cast<std::ptrdiff_t>(offset), wide.end()), expected);
                EXPECT_EQ(Bytes(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(offset)), Bytes(offset, 0xA5));
                Bytes scalar(4 * static_cast<size_t>(pixels));
                qr::RgbToRgbxRowScalar(src.data() + offset, scalar.data(), pixels);
                EXPECT_EQ(scalar, expected);
            }
        }
    }
    qr::ResetCpuVectorLevelForTests();
}

} // namespace
