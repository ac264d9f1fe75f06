#include "colour/color_cvt_mphx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/color_cvt_controller.h"
#include "colour/intermediate_data.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"

namespace {

using namespace qrtest;

TEST(MPHX, GrayValues)
{
    const struct {
        uint32_t c0, c1, c2;
        uint8_t gray;
    } cases[] = {{255, 255, 255, 255}, {255, 0, 0, 76}, {0, 255, 0, 150}, {0, 0, 255, 28}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    for (auto c : cases) EXPECT_EQ(ZRKMPHXGray(c.c0, c.c1, c.c2), c.gray);
}

class MPHXTest : public ::testing::Test {
protected:
    ZRKColorCvtController *Create(int32_t scale, int32_t element = 1, int32_t step = 1)
    {
        ZRK_IMAGE_INFO image = ImageInfo(3, element, step, 0, 16);
        ZRK_HALFTONE_INFO ht = HalftoneInfo(7, scale);
        ZRKColorCvtController *c = ZRKCreateColorCvtController(&image, &ht, &jv, ZRKCreateClrMgr(1, 2, 0, mem), mem);
        ZRKColorCvtLutSet luts{};
        luts.lutMPHX[0] = &lut;
        if (c) {
            EXPECT_EQ(ZRKSetColorCvtData(c, &luts), 0);
        }
        return c;
    }
    ZRKIntermediateData *Buffer(int32_t width)
    {
        const int32_t off[12] = {};
        return ZRKCreateIntermediateData(4, width, 1, 0, off, -1, mem);
    }
    std::vector<uint8_t> Line(ZRKIntermediateData *b, int line, int n)
    {
        const uint8_t *p = ZRKGetInkQuantityBuf(b, 0, line);
        return std::vector<uint8_t>(p, p + n);
    }

    ColourMem mem;
    ZRKJobValues jv = DefaultJobValues();
    ZRKPRCL2LutMPHXData lut{nullptr, 256};
    ZRKRandNum rnd{};
};

TEST_F(MPHXTest, ScaleOneOddWidthRepeatsTheLastPixel)
{
    ZRKColorCvtController *c = Create(1);
    ASSERT_NE(c, nullptr);
    ZRKIntermediateData *b = Buffer(16);
    // Line 0 pixels: red, green, blue; line 1: white, (1,1,1), black.
    uint8_t r0[3] = {255, 0, 0}, g0[3] = {0, 255, 0}, b0[3] = {0, 0, 255};
    uint8_t r1[3] = {255, 1, 0}, g1[3] = {255, 1, 0}, b1[3] = {255, 1, 0};
    const uint8_t *planes[6] = {r0, g0, b0, r1, g1, b1};
    std::memset(ZRKGetInkQuantityBuf(b, 0, 0), 0xAA, 16);
    ASSERT_EQ(ZRKColorConvert(c, b, &rnd, planes, nullptr, 3, 0, 2, 5), 0);
    EXPECT_EQ(Line(b, 0, 5), (std::vector<uint8_t>{76, 150, 28, 28, 0xAA}));
    EXPECT_EQ(Line(b, 1, 5), (std::vector<uint8_t>{255, 1, 0, 0, 0}));
    int32_t start, count;
    ZRKGetWrittenArea(b, &start, &count);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(count, 3);
    // Scale 1 uses the Normal kernel also for identical lines.
    EXPECT_EQ(static_cast<ZRKColorCvtMPHX *>(c->converter)->pair[1], &ZRKMPHXConvertNormal);
}

TEST_F(MPHXTest, ScaleFourFillsFourColumnsPerPixelOnEachLine)
{
    ZRKColorCvtController *c = Create(4);
    ZRKIntermediateData *b = Buffer(64);
    uint8_t red[2] = {0, 255}, zero[2] = {0, 0}, green[2] = {0, 255};
    const uint8_t *planes[6] = {red, zero, zero, zero, green, zero};
    ASSERT_EQ(ZRKColorConvert(c, b, &rnd, planes, nullptr, 1, 1, 2, 0), 0);
    EXPECT_EQ(Line(b, 0, 8), (std::vector<uint8_t>{0, 0, 0, 0, 76, 76, 76, 76}));
    EXPECT_EQ(Line(b, 1, 8), (std::vector<uint8_t>{0, 0, 0, 0, 150, 150, 150, 150}));
}

TEST_F(MPHXTest, IdenticalLinesAtScaleTwoWriteLineZeroOnly)
{
    ZRKColorCvtController *c = Create(2);
    EXPECT_EQ(static_cast<ZRKColorCvtMPHX *>(c->converter)->pair[1], &ZRKMPHXConvertExpandH2NxV2);
    ZRKIntermediateData *b = Buffer(32);
    uint8_t *rawLine1 = b->data + b->lineWidth;
    std::memset(rawLine1, 0x55, b->lineWidth);
    uint8_t ch[2] = {255, 1};
    const uint8_t *planes[3] = {ch, ch, ch};
    ASSERT_EQ(ZRKColorConvert(c, b, &rnd, planes, nullptr, 2, 0, 1, 0), 0);
    EXPECT_EQ(Line(b, 0, 4), (std::vector<uint8_t>{255, 255, 1, 1}));
    EXPECT_EQ(ZRKGetInkQuantityBuf(b, 0, 1), ZRKGetInkQuantityBuf(b, 0, 0));
    EXPECT_EQ(rawLine1[0], 0x55);
}

TEST_F(MPHXTest, SixteenBitInputUsesTheHighByte)
{
    ZRKColorCvtController *c = Create(1, 2, 3); // interleaved 16-bit RGB
    ZRKIntermediateData *b = Buffer(16);
    uint16_t px[6] = {0xFF00, 0x0012, 0x0034, 0xFFFF, 0x00FF, 0x0000};
    const uint8_t *base = reinterpret_cast<const uint8_t *>(px);
    const uint8_t *planes[3] = {base, base + 2, base + 4};
    ASSERT_EQ(ZRKColorConvert(c, b, &rnd, planes, nullptr, 2, 0, 1, 0), 0);
    EXPECT_EQ(Line(b, 0, 2), (std::vector<uint8_t>{76, 76}));
}

TEST_F(MPHXTest, RefusalsAndLutQueries)
{
    ZRKColorCvtController *c = Create(1);
    ZRKIntermediateData *b = Buffer(16);
    uint8_t ch[16] = {};
    const uint8_t *planes[6] = {ch, ch, ch, ch, nullptr, ch};
    EXPECT_EQ(ZRKColorConvert(c, b, &rnd, planes, nullptr, 4, 0, 2, 0), 1);
    EXPECT_EQ(ZRKColorConvert(c, b, &rnd, planes, nullptr, 17, 0, 1, 0), 1);
    EXPECT_EQ(ZRKColorConvert(c, b, nullptr, planes, nullptr, 4, 0, 1, 0), 1);
    EXPECT_EQ(ZRKColorConvert(c, b, &rnd, planes, nullptr, 4, 0, 3, 0), 1);
    EXPECT_EQ(ZRKColorConvert(c, Buffer(4), &rnd, planes, nullptr, 16, 0, 1, 0), 1); // buffer too short
    EXPECT_EQ(ZRKGetMPHXLutInfo(c, 0), &lut);
    EXPECT_EQ(ZRKGetMPHXLutInfo(c, 1), &lut);
    EXPECT_EQ(ZRKGetMPHXLutData(c, 0), nullptr); // the fixture's value table
    EXPECT_EQ(ZRKGetColorCvtMPHXLutGridNum(static_cast<ZRKColorCvtMPHX *>(c->converter)), 256);
    EXPECT_EQ(ZRKGetColorCvtMPHXLutGridNum(nullptr), 0);
    EXPECT_EQ(ZRKGetColorCvtMPHXLutInfo(nullptr, 0), nullptr);
}

} // namespace
