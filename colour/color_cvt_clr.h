// The 3D/4D converter: binds its three kernel pairs once from the kernel tables, then checks each
// call, detects identical input lines, seeds the kernel from the line pair and calls one kernel.
#ifndef QRELL_COLOUR_COLOR_CVT_CLR_H
#define QRELL_COLOUR_COLOR_CVT_CLR_H

#include <cstdint>

#include "colour/color_cvt_func_tables.h"
#include "colour/color_cvt_kernel.h"
#include "colour/lut_color_data.h"
#include "colour/wprint_param.h"
#include "zrk.h"

struct ZRKClrMgr;
struct ZRKIntermediateData;
struct ZRKJobValues;
struct ZRKMemMgr;
struct ZRKRandNum;

struct ZRKColorCvtClr {
    ZRKColorConvertKernel mainPair[2];   // slot 0: lines differ, slot 1: lines identical
    ZRKColorConvertKernel userPair[2];   // calls with an attribute plane while a user table exists
    ZRKColorConvertKernel wprintPair[2]; // 3D white print only
    const ZRKPRCL2LutColorData *lutPair[2];
    const uint32_t *userTable;
    int32_t pixelStep;
    int32_t elementSize;
    int32_t attrStep;
    int32_t maxWidth;
    int32_t scaleMode;
    int32_t textEnhance;
    ZRKColorCvtWPrintParam wprint;
    int32_t inkCount; // output inks: the lines every kernel of the pairs writes
};

#if defined(__i386__)
static_assert(sizeof(ZRKColorCvtClr) == 59 * 4);
#endif

constexpr int32_t kScaleHalve = 0x20001;

// Recorded when a white-print job has an attribute plane and a user-colour table.
constexpr int32_t kColorCvtErrWhitePrintUser = 9004;

ZRKColorCvtClr *ZRKCreateColorCvt3D(const _ZRK_IMAGE_INFO *imageInfo, ZRKJobValues *jobValues, int32_t scale,
                                    const ZRKClrMgr *clrMgr, ZRKMemMgr *mem,
                                    const ZRKColorCvtFuncTables *tables = &kZRKColorCvtFuncTables);
ZRKColorCvtClr *ZRKCreateColorCvt4D(const _ZRK_IMAGE_INFO *imageInfo, ZRKJobValues *jobValues, int32_t scale,
                                    const ZRKClrMgr *clrMgr, ZRKMemMgr *mem,
                                    const ZRKColorCvtFuncTables *tables = &kZRKColorCvtFuncTables);
// Fills both slots from the table row of inkCount by the scale rule; 0 when both are set.
int32_t GetColorCvtColorFunc(ZRKColorConvertKernel pair[2], int32_t inkCount, int32_t scale,
                             const ColorCvtFuncEntry *table);

// Refuses (1) a LUT without a node table, a LUT 0 whose pre-table could lead a kernel past the
// last node, decode tables a reducing converter's average could lead out of the encode table, and
// a white-print block its kernels cannot use: the kernels index the tables without checks, and one
// that refused a call would leave the previous call's columns in the buffer. A white-print
// converter with an attribute plane is also refused a user-colour table (recording
// kColorCvtErrWhitePrintUser).
int32_t ZRKSetColorCvt3DData(ZRKColorCvtClr *cvt, const ZRKColorCvtLutSet *luts);
int32_t ZRKSetColorCvt4DData(ZRKColorCvtClr *cvt, const ZRKColorCvtLutSet *luts);

// planes: per given line one pointer per channel, line 0 first; attrLines: one per given line.
// A buffer that lacks a line of one of the output inks is refused: the kernel would leave the
// previous call's values in it.
int32_t ZRKColorConvert3D(ZRKColorCvtClr *cvt, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                          const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width, int32_t startX,
                          int32_t lineCount, int32_t lineNumber);
int32_t ZRKColorConvert4D(ZRKColorCvtClr *cvt, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                          const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width, int32_t startX,
                          int32_t lineCount, int32_t lineNumber);

// One pixel through the installed LUT, without a kernel: inkCount 8-bit amounts in the LUT's ink
// order. pixel holds the channels (3 or 4 bytes) and, read only when attrFlag is 1, the attribute
// byte after them. 1 for a converter without LUTs, a pixel count other than 1 or an ink count
// outside 1 to the converter's output ink count (the node table is laid out for that count).
int32_t ZRKGetColorConvert3DData(const ZRKColorCvtClr *cvt, uint8_t *out, const uint8_t *pixel, int32_t pixelCount,
                                 int32_t attrFlag, int32_t inkCount);
int32_t ZRKGetColorConvert4DData(const ZRKColorCvtClr *cvt, uint8_t *out, const uint8_t *pixel, int32_t pixelCount,
                                 int32_t attrFlag, int32_t inkCount);

int32_t ZRKGetColorCvtClrTextEnhance(const ZRKColorCvtClr *cvt);
int32_t ZRKGetColorCvtClrPixelOffset(const ZRKColorCvtClr *cvt);
int32_t ZRKGetColorCvt3DLutGridNum(const ZRKColorCvtClr *cvt);
int32_t ZRKGetColorCvt4DLutGridNum(const ZRKColorCvtClr *cvt);

#endif
