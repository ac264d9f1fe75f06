#include "colour/color_cvt_direct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "colour/color_cvt_controller.h"
#include "colour/intermediate_data.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"

namespace {

using namespace qrtest;

class DirectTest : public ::testing::Test {
protected:
    ZRKColorCvtController *Create(int32_t inks, int32_t element, int32_t scale, int32_t attrStep = 0, int32_t doc = 0,
                                  int32_t pixelStep = 1)
    {
        ZRK_IMAGE_INFO image = ImageInfo(100 + inks, element, pixelStep, attrStep, 16);
        ZRK_HALFTONE_INFO ht = HalftoneInfo(doc, scale);
        return ZRKCreateColorCvtController(&image, &ht, &jv, ZRKCreateClrMgr(ColourSetWithInks(inks), 2, 0, mem), mem);
    }

    ColourMem mem;
    ZRKJobValues jv = DefaultJobValues();
    ZRKRandNum rnd{};
};

TEST_F(DirectTest, OneLineWithAMissingPlane)
{
    ZRKColorCvtController *c = Create(4, 1, 2, 1);
    ASSERT_NE(c, nullptr);
    const int32_t off[12] = {};
    ZRKIntermediateData *b = ZRKCreateIntermediateData(4, 32, 1, 1, off, -1, mem);
    uint8_t k0[3] = {1, 2, 3}, k1[3] = {4, 5, 6}, k3[3] = {7, 8, 9}, attr[3] = {0x11, 0x22, 0x33};
    const uint8_t *planes[4] = {k0, k1, nullptr, k3};
    const uint8_t *attrs[1] = {attr};
    ASSERT_EQ(ZRKColorConvert(c, b, &rnd, planes, attrs, 2, 1, 1, 0), 0);
    EXPECT_EQ(ZRKGetInkQuantityBuf(b, 2, 0), nullptr);
    EXPECT_EQ(ZRKGetInkQuantityBuf(b, 2, 1), nullptr);
    const uint8_t *l0 = ZRKGetInkQuantityBuf(b, 3, 0);
    ASSERT_NE(l0, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(l0 + 2, l0 + 6), (std::vector<uint8_t>{8, 8, 9, 9}));
    EXPECT_EQ(ZRKGetInkQuantityBuf(b, 3, 1), l0); // one line: line 1 answers line 0
    const uint8_t *i0 = ZRKGetIntentBuf(b, 0);
    EXPECT_EQ(std::vector<uint8_t>(i0 + 2, i0 + 6), (std::vector<uint8_t>{0x22, 0x22, 0x33, 0x33}));
    int32_t start, count;
    ZRKGetWrittenArea(b, &start, &count);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(count, 4);
}

TEST_F(DirectTest, InkOffAlsoFor16BitInput)
{
    ZRKColorCvtController *c = Create(5, 2, 1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ZRKGetInkQuantityElementSize(c), 2);
    const int32_t off[12] = {0, 0, 0, 1, 0};
    ZRKIntermediateData *b = ZRKCreateIntermediateData(5, 16, 2, 0, off, -1, mem);
    uint16_t a0[2] = {0x1234, 0xFFFF}, a1[2] = {0x0102, 0x0304}, other[2] = {7, 7};
    const uint8_t *planes[10];
    for (int i = 0; i < 5; ++i) {
        planes[i] = reinterpret_cast<const uint8_t *>(i == 3 ? a0 : other);
        planes[5 + i] = reinterpret_cast<const uint8_t *>(i == 3 ? a1 : (i == 0 ? a0 : other));
    }
    ASSERT_EQ(ZRKColorConvert(c, b, &rnd, planes, nullptr, 2, 0, 2, 0), 0);
    const uint16_t *off0 = ZRKGetInkQuantityBuf16(b, 3, 0), *off1 = ZRKGetInkQuantityBuf16(b, 3, 1);
    EXPECT_EQ(off0[0], 0);
    EXPECT_EQ(off0[1], 0);
    EXPECT_EQ(off1[1], 0);
    const uint16_t *ink0line1 = ZRKGetInkQuantityBuf16(b, 0, 1);
    EXPECT_EQ(ink0line1[0], 0x1234); // whole 16-bit values are copied
    EXPECT_EQ(ink0line1[1], 0xFFFF);
}

// Unscaled lines, from planes of one ink (pixel step 1) and from interleaved inks (pixel step 4):
// each ink's pixels startX .. startX + width - 1 land at the same columns, an ink switched off
// reads 0, and the columns around them are left alone.
TEST_F(DirectTest, UnscaledLinesCopyTheirColumnsAtAnyPixelStep)
{
    for (const int32_t step : {1, 4}) {
        ZRKColorCvtController *c = Create(4, 1, 1, 0, 0, step);
        ASSERT_NE(c, nullptr) << step;
        const int32_t off[12] = {0, 0, 1, 0};
        ZRKIntermediateData *b = ZRKCreateIntermediateData(4, 16, 1, 0, off, -1, mem);
        uint8_t data[4][16];
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 16; ++k) data[i][k] = static_cast<uint8_t>(16 * i + k + 1);
        const uint8_t *planes[4];
        for (int i = 0; i < 4; ++i) planes[i] = step == 1 ? data[i] : &data[0][0] + i;
        for (int i = 0; i < 4; ++i) std::fill_n(ZRKGetInkQuantityBuf(b, i, 0), 16, 0xEE);
        ASSERT_EQ(ZRKColorConvert(c, b, &rnd, planes, nullptr, 3, 2, 1, 0), 0) << step;
        for (int i = 0; i < 4; ++i) {
            const uint8_t *line = ZRKGetInkQuantityBuf(b, i, 0);
            std::vector<uint8_t> want{0xEE, 0xEE, 0, 0, 0, 0xEE};
            for (int x = 2; x < 5; ++x) want[x] = i == 2 ? 0 : (step == 1 ? data[i][x] : (&data[0][0])[x * 4 + i]);
            EXPECT_EQ(std::vector<uint8_t>(line, line + 6), want) << "pixel step " << step << ", ink " << i;
        }
    }
}

TEST_F(DirectTest, CreationByInkCountModeAndScale)
{
    struct {
        int32_t inks, doc, scale;
        bool created;
    } cases[] = {
        {7, 7, 1, true},  {9, 7, 1, false},       {4, 7, 1, false},       {9, 0, 1, true},
        {12, 0, 8, true}, {4, 0, 0x20001, false}, {6, 7, 0x20001, false},
    };
    for (auto c : cases)
        EXPECT_EQ(Create(c.inks, 1, c.scale, 0, c.doc) != nullptr, c.created) << c.inks << " " << c.doc;
}

TEST_F(DirectTest, Refusals)
{
    ZRKColorCvtController *c = Create(4, 1, 1, 1);
    const int32_t off[12] = {};
    ZRKIntermediateData *b = ZRKCreateIntermediateData(4, 16, 1, 1, off, -1, mem);
    uint8_t p[16] = {};
    const uint8_t *planes[8] = {p, p, p, p, p, p, p, p};
    const uint8_t *attrs[2] = {p, nullptr};
    EXPECT_EQ(ZRKColorConvert(c, b, &rnd, planes, attrs, 4, 0, 2, 0), 1);
    EXPECT_EQ(ZRKColorConvert(c, b, &rnd, planes, nullptr, 4, 0, 1, 0), 1);
    EXPECT_EQ(ZRKColorConvert(c, b, &rnd, nullptr, attrs, 4, 0, 1, 0), 1);
    EXPECT_EQ(ZRKColorConvert(c, b, &rnd, planes, attrs, 4, 13, 1, 0), 1);
    EXPECT_EQ(ZRKColorConvert(c, b, &rnd, planes, attrs, 4, 0, 1, 0), 0);
}

} // namespace
