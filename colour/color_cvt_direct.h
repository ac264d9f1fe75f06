// Direct converter: input that already carries one plane per ink is copied into the ink lines,
// horizontally scaled, with per-ink switch-off.
#ifndef QRELL_COLOUR_COLOR_CVT_DIRECT_H
#define QRELL_COLOUR_COLOR_CVT_DIRECT_H

#include <cstdint>

#include "zrk.h"

struct ZRKClrMgr;
struct ZRKIntermediateData;
struct ZRKMemMgr;
struct ZRKRandNum;

// inkCount, identical-lines flag, inkBuffer, pixelStep, elementSize, scaleMode, planeHolder
// (inkCount planes per line, line 0 first; null = not given), attribute pair, attrStep, startX, endX.
using ZRKDirectConvertKernel = void (*)(int32_t inkCount, int32_t identical, ZRKIntermediateData *inkBuffer,
                                        int32_t pixelStep, int32_t elementSize, int32_t scaleMode,
                                        const uint8_t ***planeHolder, const uint8_t **attrLines, int32_t attrStep,
                                        int32_t startX, int32_t endX);

// Row of a direct table; inkCount -1 ends the table.
struct DirectFuncEntry {
    int32_t inkCount;
    ZRKDirectConvertKernel plain;  // scales 1, 2, 4, 8
    ZRKDirectConvertKernel reduce; // scale 0x20001
};

extern const DirectFuncEntry DirectFuncTable[];
extern const DirectFuncEntry MPHXDirectFuncTable[];

struct ZRKColorCvtDirect {
    ZRKDirectConvertKernel kernel;
    int32_t inkCount;
    int32_t pixelStep;
    int32_t elementSize;
    int32_t attrStep;
    int32_t maxWidth;
    int32_t scaleMode;
};

#if defined(__i386__)
static_assert(sizeof(ZRKColorCvtDirect) == 7 * 4);
#endif

void ZRKColorConvertDirectExpand(int32_t inkCount, int32_t identical, ZRKIntermediateData *inkBuffer, int32_t pixelStep,
                                 int32_t elementSize, int32_t scaleMode, const uint8_t ***planeHolder,
                                 const uint8_t **attrLines, int32_t attrStep, int32_t startX, int32_t endX);

ZRKColorCvtDirect *ZRKCreateColorCvtDirect(const ZRK_IMAGE_INFO *imageInfo, int32_t scale, const ZRKClrMgr *clrMgr,
                                           ZRKMemMgr *mem);
ZRKColorCvtDirect *ZRKCreateColorCvtDirectMPHX(const ZRK_IMAGE_INFO *imageInfo, int32_t scale, const ZRKClrMgr *clrMgr,
                                               ZRKMemMgr *mem);
int32_t ZRKColorConvertDirect(ZRKColorCvtDirect *cvt, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                              const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width,
                              int32_t startX, int32_t lineCount, int32_t lineNumber);
int32_t ZRKGetColorCvtDirectElementSize(const ZRKColorCvtDirect *cvt);
int32_t ZRKGetColorCvtDirectColorNum(const ZRKColorCvtDirect *cvt);

#endif
