// Colour-conversion controller: the single entry through which the halftone controller turns one
// input line pair into ink quantities. It picks the conversion mode once per job, builds that
// mode's converter and dispatches every call and query to it.
#ifndef QRELL_COLOUR_COLOR_CVT_CONTROLLER_H
#define QRELL_COLOUR_COLOR_CVT_CONTROLLER_H

#include <cstdint>

#include "colour/color_cvt_func_tables.h"
#include "colour/lut_color_data.h"
#include "zrk.h"

struct ZRKClrMgr;
struct ZRKIntermediateData;
struct ZRKJobValues;
struct ZRKMemMgr;
struct ZRKRandNum;

enum ZRKColorCvtMode : int32_t {
    kColorCvtMode3D = 1,
    kColorCvtMode4D = 2,
    kColorCvtModeMPHX = 4,
    kColorCvtModeDirect = 5,
    kColorCvtModeDirectMPHX = 6,
};

struct ZRKColorCvtController {
    int32_t mode;
    void *converter;
};

#if defined(__i386__)
static_assert(sizeof(ZRKColorCvtController) == 8);
#endif

enum : int32_t {
    kColorCvtErrImageInfo = 9001,
    kColorCvtErrInputKind = 9002,
    kColorCvtErrDirectInks = 9003,
    kColorCvtErrScale = 9011,
};

ZRKColorCvtController *ZRKCreateColorCvtController(const ZRK_IMAGE_INFO *imageInfo,
                                                   const ZRK_HALFTONE_INFO *halftoneInfo, ZRKJobValues *jobValues,
                                                   const ZRKClrMgr *clrMgr, ZRKMemMgr *mem,
                                                   const ZRKColorCvtFuncTables *tables = &kZRKColorCvtFuncTables);
// Installs the job's LUTs (what the per-job data set answers for this job); 0 installed, 1 failed.
int32_t ZRKSetColorCvtData(ZRKColorCvtController *ctrl, const ZRKColorCvtLutSet *luts);
int32_t ZRKColorConvert(ZRKColorCvtController *ctrl, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                        const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width, int32_t startX,
                        int32_t lineCount, int32_t lineNumber);

// One pixel through the job's LUT (colour type 3: a 3D controller, 4: a 4D one); 0 converted, 1
// refused. See ZRKGetColorConvert3DData for the pixel and the ink count.
int32_t ZRKGetColorConvertColorConvertData(const ZRKColorCvtController *ctrl, uint8_t *out, const uint8_t *pixel,
                                           int32_t colourType, int32_t pixelCount, int32_t attrFlag, int32_t inkCount);

int32_t ZRKGeColorCvtMode(const ZRKColorCvtController *ctrl);
int32_t ZRKGetColorCvtLutType(const ZRKColorCvtController *ctrl);
int32_t ZRKIfUseLut(const ZRKColorCvtController *ctrl);
int32_t ZRKGetColorCvtLutGridInfoType(const ZRKColorCvtController *ctrl);
int32_t ZRKGetColorCvtLutGridNum(const ZRKColorCvtController *ctrl);
int32_t ZRKGetInkQuantityElementSize(const ZRKColorCvtController *ctrl);
int32_t ZRKGetColorCvtTextEnhance(const ZRKColorCvtController *ctrl);
int32_t ZRKGetColorCvtPixelOffset(const ZRKColorCvtController *ctrl);
// Bytes per input sample of a 3D or 4D conversion (1 or 2); 0 for the other modes.
int32_t ZRKGetColorCvtInputElementSize(const ZRKColorCvtController *ctrl);
const ZRKPRCL2LutMPHXData *ZRKGetMPHXLutInfo(const ZRKColorCvtController *ctrl, int32_t index);
const int32_t *ZRKGetMPHXLutData(const ZRKColorCvtController *ctrl, int32_t index);

#endif
