/*
 * Checks the buffer that holds two lines of amounts per ink and, on request, two attribute lines
 * behind them. Each test creates a buffer from a ColourMem, sets state through the setters and
 * reads it back through the getters, which pins the layout, the refused arguments and the answers
 * for a null buffer. Setters answer 0 on success and 1 on refusal, and a line getter answers null
 * for a line that does not exist or was not given as input. The vertical expansion flag and the
 * valid-input flags together decide what the line getters return.
 */
#include "colour/intermediate_data.h"

#include <gtest/gtest.h>

#include "support/colour_fixtures.h"

namespace {

using qrtest::ColourMem;

const int32_t kNoOff[12] = {};

TEST(IntermediateData, LineWidthAndLayout)
{
    ColourMem mem;
    // The line width is the next multiple of 8 above the width, so at least one column is spare: 7
    // gives 8, but 8 gives 16 and 100 gives 104.
    struct {
        int32_t width, lineWidth;
    } cases[] = {{1, 8}, {7, 8}, {8, 16}, {100, 104}};
    for (auto c : cases) {
        ZRKIntermediateData *b = ZRKCreateIntermediateData(3, c.width, 1, 1, kNoOff, -1, mem);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(ZRKGet1Color1LinePixelSize(b), c.lineWidth);
        // Ink lines ink-major, attribute lines after them.
        for (int ink = 0; ink < 3; ++ink)
            for (int line = 0; line < 2; ++line)
                EXPECT_EQ(ZRKGetInkQuantityBuf(b, ink, line), b->data + (2 * ink + line) * c.lineWidth);
        EXPECT_EQ(ZRKGetIntentBuf(b, 0), b->data + 6 * c.lineWidth);
        EXPECT_EQ(ZRKGetIntentBuf(b, 1), b->data + 7 * c.lineWidth);
    }
    ZRKIntermediateData *wide = ZRKCreateIntermediateData(2, 8, 2, 0, kNoOff, 4, mem);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(ZRKGetInkQuantityBuf(wide, 0, 0), nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(ZRKGetInkQuantityBuf16(wide, 1, 1)), wide->data + 3 * 16 * 2);
    EXPECT_EQ(ZRKGetIntentBuf(wide, 0), nullptr);
    EXPECT_EQ(ZRKGetIntermClearPos(wide), 4);
    EXPECT_EQ(ZRKGetInkElementSize(wide), 2);
    ZRKIntermediateData *narrow = ZRKCreateIntermediateData(2, 8, 1, 0, kNoOff, -1, mem);
    EXPECT_EQ(ZRKGetInkQuantityBuf16(narrow, 0, 0), nullptr);
}

TEST(IntermediateData, CreationRefusals)
{
    ColourMem mem;
    // Ink counts run from 1 to 12, the element size is 1 or 2 and the intent argument 0 or 1; each
    // row breaks one of these or the width.
    struct {
        int32_t inks, width, element, intent;
    } bad[] = {
        {0, 8, 1, 0}, {13, 8, 1, 0}, {4, 0, 1, 0}, {4, -5, 1, 0},
        {4, 8, 0, 0}, {4, 8, 3, 0},  {4, 8, 1, 2}, {4, INT32_MAX, 1, 0}, // the rounded width does not fit
    };
    for (auto c : bad)
        EXPECT_EQ(ZRKCreateIntermediateData(c.inks, c.width, c.element, c.intent, kNoOff, -1, mem), nullptr);
    EXPECT_EQ(ZRKCreateIntermediateData(4, 8, 1, 0, kNoOff, -1, nullptr), nullptr);
}

TEST(IntermediateData, FlagsAndDefaults)
{
    ColourMem mem;
    // Entries from 4 on are set although the buffer has four inks, so a getter that read past the
    // ink count would answer 1.
    const int32_t off[12] = {0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    ZRKIntermediateData *b = ZRKCreateIntermediateData(4, 20, 1, 0, off, -1, mem);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ZRKGetInkNum(b), 4);
    EXPECT_EQ(ZRKGetInkDirectInkOffFlag(b, 1), 1);
    EXPECT_EQ(ZRKGetInkDirectInkOffFlag(b, 2), 0);
    EXPECT_EQ(ZRKGetInkDirectInkOffFlag(b, 4), 0); // beyond the ink count
    EXPECT_EQ(ZRKGetInkDirectInkOffFlag(b, -1), 0);
    EXPECT_EQ(ZRKGetInkQuantityBuf(b, 4, 0), nullptr);
    EXPECT_EQ(ZRKGetInkQuantityBuf(b, 0, 2), nullptr);
    EXPECT_EQ(ZRKGetReductionMethod(b), 0);
    EXPECT_EQ(ZRKSetReductionMethod(b, -1), 1);
    EXPECT_EQ(ZRKSetReductionMethod(b, 1), 0);
    EXPECT_EQ(ZRKGetReductionMethod(b), 1);

    EXPECT_EQ(ZRKSetVExpansion(b, 2), 1);
    EXPECT_EQ(ZRKSetVExpansion(b, 1), 0);
    for (int ink = 0; ink < 4; ++ink) EXPECT_EQ(ZRKGetInkQuantityBuf(b, ink, 1), ZRKGetInkQuantityBuf(b, ink, 0));

    // Null-buffer answers.
    EXPECT_EQ(ZRKGetIntermClearPos(nullptr), 0);
    EXPECT_EQ(ZRKGetInkElementSize(nullptr), -1);
    EXPECT_EQ(ZRKGetInkNum(nullptr), 0);
    EXPECT_EQ(ZRKGet1Color1LinePixelSize(nullptr), 0);
    EXPECT_EQ(ZRKGetReductionMethod(nullptr), 0);
    EXPECT_EQ(ZRKSetVExpansion(nullptr, 0), 1);
}

TEST(IntermediateData, WritingArea)
{
    ColourMem mem;
    ZRKIntermediateData *b = ZRKCreateIntermediateData(1, 8, 1, 0, kNoOff, -1, mem); // 16 per line
    int32_t start = -1, count = -1;
    ASSERT_EQ(ZRKGetWrittenArea(b, &start, &count), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ZRKSetWritingArea(b, 4, 16), 0);
    // The end is exclusive, so 16 is allowed and 17 is not. Refused calls leave the earlier area
    // in place, hence the count 16 - 4 = 12 below.
    struct {
        int32_t start, end;
    } bad[] = {{4, 17}, {5, 4}, {-1, 3}};
    for (auto c : bad) EXPECT_EQ(ZRKSetWritingArea(b, c.start, c.end), 1);
    ASSERT_EQ(ZRKGetWrittenArea(b, &start, &count), 0);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(ZRKGetWrittenArea(b, nullptr, &count), 1);
    EXPECT_EQ(ZRKSetWritingArea(nullptr, 0, 0), 1);
}

TEST(IntermediateData, ValidInput)
{
    ColourMem mem;
    ZRKIntermediateData *b = ZRKCreateIntermediateData(3, 8, 1, 0, kNoOff, -1, mem);
    int dummy = 0;
    const void *planes[6] = {&dummy, nullptr, &dummy, &dummy, &dummy, &dummy};
    ASSERT_EQ(ZRKSetValidInput(b, planes, 1), 0);
    for (int ink = 0; ink < 3; ++ink) EXPECT_EQ(ZRKGetInkQuantityBuf(b, ink, 1), nullptr) << ink;
    EXPECT_NE(ZRKGetInkQuantityBuf(b, 0, 0), nullptr);
    EXPECT_EQ(ZRKGetInkQuantityBuf(b, 1, 0), nullptr);
    ASSERT_EQ(ZRKSetValidInput(b, planes, 2), 0);
    EXPECT_EQ(ZRKGetInkQuantityBuf(b, 1, 0), nullptr);
    EXPECT_NE(ZRKGetInkQuantityBuf(b, 1, 1), nullptr);
    // Under vertical expansion line 1 is valid exactly when line 0 is.
    ZRKSetVExpansion(b, 1);
    EXPECT_EQ(ZRKGetInkQuantityBuf(b, 1, 1), nullptr);
    EXPECT_EQ(ZRKSetValidInput(b, planes, 3), 1);
    EXPECT_EQ(ZRKSetValidInput(b, nullptr, 1), 1);
    EXPECT_EQ(ZRKSetValidInput(nullptr, planes, 1), 1);
}

} // namespace
