// Monochrome-photo converter: one gray value per pixel by fixed luminance weights, horizontally
// scaled into ink 0 of the ink-quantity buffer; the MPHX LUT maps it to inks later.
#ifndef QRELL_COLOUR_COLOR_CVT_MPHX_H
#define QRELL_COLOUR_COLOR_CVT_MPHX_H

#include <cstdint>

#include "colour/lut_color_data.h"
#include "zrk.h"

struct ZRKClrMgr;
struct ZRKIntermediateData;
struct ZRKMemMgr;
struct ZRKRandNum;

// inkBuffer, pixelStep, elementSize, scaleMode, planeHolder (six planes: line 0 then line 1),
// attribute pair (not read), startX, endX.
using ZRKMPHXConvertKernel = void (*)(ZRKIntermediateData *inkBuffer, int32_t pixelStep, int32_t elementSize,
                                      int32_t scaleMode, const uint8_t ***planeHolder, const uint8_t **attrLines,
                                      int32_t startX, int32_t endX);

struct ZRKColorCvtMPHX {
    ZRKMPHXConvertKernel pair[2]; // slot 0: lines differ, slot 1: lines identical
    const ZRKPRCL2LutMPHXData *lut[2];
    int32_t pixelStep;
    int32_t elementSize;
    int32_t attrStep;
    int32_t maxWidth;
    int32_t scaleMode;
};

#if defined(__i386__)
static_assert(sizeof(ZRKColorCvtMPHX) == 9 * 4);
#endif

void ZRKMPHXConvertNormal(ZRKIntermediateData *inkBuffer, int32_t pixelStep, int32_t elementSize, int32_t scaleMode,
                          const uint8_t ***planeHolder, const uint8_t **attrLines, int32_t startX, int32_t endX);
void ZRKMPHXConvertExpandH2NxV2(ZRKIntermediateData *inkBuffer, int32_t pixelStep, int32_t elementSize,
                                int32_t scaleMode, const uint8_t ***planeHolder, const uint8_t **attrLines,
                                int32_t startX, int32_t endX);

ZRKColorCvtMPHX *ZRKCreateColorCvtMPHX(const ZRK_IMAGE_INFO *imageInfo, int32_t scale, const ZRKClrMgr *clrMgr,
                                       ZRKMemMgr *mem);
int32_t ZRKSetColorCvtMPHXData(ZRKColorCvtMPHX *cvt, const ZRKColorCvtLutSet *luts);
int32_t ZRKColorConvertMPHX(ZRKColorCvtMPHX *cvt, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                            const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width,
                            int32_t startX, int32_t lineCount, int32_t lineNumber);
const ZRKPRCL2LutMPHXData *ZRKGetColorCvtMPHXLutInfo(const ZRKColorCvtMPHX *cvt, int32_t index);
const int32_t *ZRKGetColorCvtMPHXLUTData(const ZRKColorCvtMPHX *cvt, int32_t index);
int32_t ZRKGetColorCvtMPHXLutGridNum(const ZRKColorCvtMPHX *cvt);

// Gray value of one pixel from its three samples (the high byte of 16-bit samples).
inline uint8_t ZRKMPHXGray(uint32_t c0, uint32_t c1, uint32_t c2)
{
    return static_cast<uint8_t>((30 * c0 + 59 * c1 + 11 * c2) / 100);
}

#endif
