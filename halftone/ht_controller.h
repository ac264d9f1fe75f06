// Halftone controller: the per-job object that turns bands of input pixels into dot planes. It
// owns the random state, the ink-quantity buffer, the colour-conversion controller and the
// binarisation controller, runs conversion, binarisation and text enhancement for every band, and
// answers the per-job data builders' questions about the tables the job needs.
#ifndef QRELL_HALFTONE_HT_CONTROLLER_H
#define QRELL_HALFTONE_HT_CONTROLLER_H

#include <cstdint>

#include "halftone/bnrz_controller.h"
#include "htlib/zrk_prcl2_data.h"
#include "zrk.h"

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKJobValues;
struct ZRKRandNum;
struct ZRKIntermediateData;
struct ZRKColorCvtController;

struct ZRKHtController {
    ZRKRandNum *rand;
    ZRKIntermediateData *buffer;
    ZRKColorCvtController *colorCvt;
    ZRKBnrzCtrl *bnrz;
};

#if defined(__i386__)
static_assert(sizeof(ZRKHtController) == 16);
#endif

enum : int32_t {
    kZRKHtHybridFailed = 8200,
    kZRKHtHybridNoCtrl = 8201,
    kZRKHtBrsRefused = 8202,
    kZRKHtDataShiftNoCtrl = 8211,
    kZRKHtDataShiftRefused = 8212,
    kZRKHtResNoCtrl = 8221,
    kZRKHtResColour = 8222,
    kZRKHtResBinarize = 8223,
    kZRKHtResetNoCtrl = 8231,
    kZRKHtResetRefused = 8232,
    kZRKHtPageNoCtrl = 8241,
    kZRKHtPagePositions = 8242,
    kZRKHtPageErrorLines = 8243,
    kZRKHtBandNoCtrl = 8251,
    kZRKHtBandArgs = 8252,
    kZRKHtBandConvert = 8253,
    kZRKHtBandBinarize = 8254,
    kZRKHtBandTextEnhance = 8255,
    kZRKHtInkNoCtrl = 8261,
    kZRKHtInkArgs = 8262,
    kZRKHtInkNoLut = 8263,
    kZRKHtInkConvert = 8264,
    kZRKHtInkOutput = 8265,
};

ZRKHtController *ZRKCreateHtController(const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *ht,
                                       const ZRK_OPTION_INFO *opt, ZRKJobValues *job, const ZRKClrMgr *clr,
                                       ZRKMemMgr *mem);
int32_t ZRKSetResourceData(ZRKHtController *hc, const ZRKPRCL2Data *data, const ZRKClrMgr *clr, ZRKMemMgr *mem);
int32_t ZRKSetHybridED(ZRKHtController *hc, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *ht,
                       const ZRK_OPTION_INFO *opt, const ZRKClrMgr *clr, ZRKMemMgr *mem);
int32_t ZRKSetBrs(ZRKHtController *hc, const ZRK_BRS_FUNC *brs);
// setting: two words, or null.
int32_t ZRKSetDataShift(ZRKHtController *hc, const int32_t *setting, const ZRKClrMgr *clr);

// array: the host's switching-position array {count, positions...}, or null.
int32_t ZRKStartPage(ZRKHtController *hc, const int32_t *array, ZRKMemMgr *mem);
int32_t ZRKResetSwitchingPos(ZRKHtController *hc, const int32_t *array, ZRKMemMgr *mem);
int32_t ZRKHalftone(ZRKHtController *hc, uint8_t *const *outPlanes, int32_t *anyDot, const uint8_t *const *planes,
                    const uint8_t *const *attrLines, int32_t width, int32_t startX, int32_t lineCount,
                    int32_t lineNumber);
int32_t ZRKConvertColor(ZRKHtController *hc, uint8_t *const *inkPlanes, int32_t *start, int32_t *length,
                        const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width, int32_t startX,
                        int32_t lineCount, int32_t lineNumber);
int32_t ZRKEndPage(ZRKHtController *hc);

int32_t ZRKNeedLut(const ZRKHtController *hc);
int32_t ZRKGetLutType(const ZRKHtController *hc);
int32_t ZRKIfLutType3D4D(const ZRKHtController *hc);
int32_t ZRKGetLutGridNum(const ZRKHtController *hc);
int32_t ZRKGetLutGridInfoType(const ZRKHtController *hc);
int32_t ZRKGetHtCtrlSmlGradNum(const ZRKHtController *hc);
int32_t ZRKIfAddBiggerDotRate(const ZRKHtController *hc);
int32_t ZRKNeedDth(const ZRKHtController *hc);
int32_t ZRKGetDthOrder(const ZRKHtController *hc);
int32_t ZRKGetDthThreshAddition(const ZRKHtController *hc);
int32_t ZRKGetDthDataBytes(const ZRKHtController *hc);
int32_t ZRKGetDthDataType(const ZRKHtController *hc);
int32_t ZRKGetDthThreshUpdatePixel(const ZRKHtController *hc);
int32_t ZRKGetWriteOutBufSize(const ZRKHtController *hc, int32_t colour);
int32_t ZRKGetWriteInkBufSize(const ZRKHtController *hc);
int32_t ZRKResetHtCtrlErrorBuffer(ZRKHtController *hc);
// destination: three {low, high} counts per real output colour; reading clears the counts.
int32_t ZRKGetHtCtrlDotCounter(ZRKHtController *hc, ZRKDotCount64 *destination);
int32_t ZRKNeedUBEC(const ZRKHtController *hc);
int32_t ZRKGetUBECBlockSize(const ZRKHtController *hc);
int32_t ZRKGetUBECEncodeStep(const ZRKHtController *hc);
int32_t ZRKNeedUBECSmlCalib(const ZRKHtController *hc);
int32_t ZRKGetUBECTableType(const ZRKHtController *hc);
int32_t ZRKGetColorConvertMode(const ZRKHtController *hc);
// The colour conversion's single-pixel query (ZRKGetColorConvertColorConvertData); 8251 without a
// controller.
int32_t ZRKGetHalftoneColorConvertData(const ZRKHtController *hc, uint8_t *out, const uint8_t *pixel,
                                       int32_t colourType, int32_t pixelCount, int32_t attrFlag, int32_t inkCount);
int32_t ZRKGetHtCtrlTextEnhance(const ZRKHtController *hc);
int32_t ZRKGetHtCtrlInkQtElementSize(const ZRKHtController *hc);
int32_t ZRKGetHtCtrlOutputColorOrder(const ZRKHtController *hc, int32_t code);
int32_t ZRKGetHtCtrlHalftoneColorNum(const ZRKHtController *hc);
int32_t ZRKGetHtCtrlPixelOffset(const ZRKHtController *hc);
// Bytes per input sample (1 or 2) of a 3D or 4D conversion, 0 otherwise.
int32_t ZRKGetHtCtrlInputElementSize(const ZRKHtController *hc);

// The answers of the getters above in the form the per-job data builder takes them.
int32_t ZRKGetHtTableNeeds(const ZRKHtController *hc, ZRKHtTableNeeds *needs);

#endif
