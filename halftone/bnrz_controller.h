// Binarisation controller: the halftone controller's handle on binarisation. It owns the
// every-colour binariser, forwards the set-up, page and band calls to it and answers the per-job
// data builders' questions about the tables the binarisers need.
#ifndef QRELL_HALFTONE_BNRZ_CONTROLLER_H
#define QRELL_HALFTONE_BNRZ_CONTROLLER_H

#include <cstdint>

#include "halftone/bnrz_every_color.h"
#include "zrk.h"

enum : int32_t {
    kZRKBnrzErrOutBitMono = 8401,   // output-bit code 0x22 with a monochrome-photo conversion
    kZRKBnrzErrOutBitHtType = 8402, // output-bit code 0x22 without ordered dither
};

struct ZRKBnrzCtrl {
    int32_t kind; // always 1
    ZRKBnrzEvrClr *everyColor;
    int32_t bitsPerColor; // output-bit code & 0xF
    int32_t pixelSize;    // scaled line width raised to a multiple of 8
};

#if defined(__i386__)
static_assert(sizeof(ZRKBnrzCtrl) == 16);
#endif

ZRKBnrzCtrl *ZRKCreateBinarizeController(const ZRK_HALFTONE_INFO *ht, const ZRK_OPTION_INFO *opt, int32_t mode,
                                         int32_t scaledWidth, int32_t elementSize, const ZRKClrMgr *clr,
                                         ZRKMemMgr *mem);
int32_t ZRKSetHybridEDBinarize(ZRKBnrzCtrl *bc, const ZRK_HALFTONE_INFO *ht, int32_t mode, int32_t elementSize,
                               const ZRKClrMgr *clr, ZRKIntermediateData *buffer, ZRKRandNum *rand, ZRKMemMgr *mem);
int32_t ZRKSetBrsBinarize(ZRKBnrzCtrl *bc, const ZRK_BRS_FUNC *brs);
int32_t ZRKSetDataShiftBinarize(ZRKBnrzCtrl *bc, const int32_t *setting, const ZRKClrMgr *clr);
int32_t ZRKSetBinarizeData(ZRKBnrzCtrl *bc, const ZRKPRCL2Data *data, const ZRKClrMgr *clr, ZRKMemMgr *mem);
int32_t ZRKSetHtSwitchPos(ZRKBnrzCtrl *bc, const int32_t *array, int32_t mode, ZRKMemMgr *mem);
int32_t ZRKBinarize(ZRKBnrzCtrl *bc, ZRKIntermediateData *buffer, ZRKRandNum *rand, uint8_t *const *planes,
                    int32_t *anyDot, int32_t lineCount, int32_t lineNumber, const ZRKPRCL2LutMPHXData *mphxLut);
int32_t ZRKResetBnrzErrorBuffer(ZRKBnrzCtrl *bc, ZRKRandNum *rand);
int32_t ZRKGetBnrzCtrlDotCounter(ZRKBnrzCtrl *bc, ZRKDotCount64 *destination);

int32_t ZRKGetBnrzBitPerColor(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzPixelSize(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzDthThreshAddition(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzDthDataType(const ZRKBnrzCtrl *bc);
int32_t ZRKIfUseUBEC(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzOutputColorOrder(const ZRKBnrzCtrl *bc, int32_t code);
int32_t ZRKGetBnrzHalftoneColorNum(const ZRKBnrzCtrl *bc);
int32_t ZRKBnrzIfAddBiggerDotRate(const ZRKBnrzCtrl *bc);
int32_t ZRKIfExecUBECSmlCalib(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzSmlGradNum(const ZRKBnrzCtrl *bc);
int32_t ZRKIfUseDth(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzDthOrder(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzDthDataBytes(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzDthThreshUpdatePixel(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzUBECBlockSize(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzUBECEncodeStep(const ZRKBnrzCtrl *bc);
int32_t ZRKGetBnrzUBECTableType(const ZRKBnrzCtrl *bc);

#endif
