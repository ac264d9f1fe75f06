// Every-colour binariser: for each band line, halftone colour and head it picks the ink line, the
// matrix and offsets of the line's print area, the working SML records and the nozzle row, and
// hands them to the ordered-dither binariser or the colour's hybrid error-diffusion binariser;
// it adds every call's dots to the dot counter and reports whether any dot was set.
#ifndef QRELL_HALFTONE_BNRZ_EVERY_COLOR_H
#define QRELL_HALFTONE_BNRZ_EVERY_COLOR_H

#include <cstdint>

#include "halftone/data_shift.h"
#include "halftone/dot_counter.h"
#include "halftone/ordered_dither.h"
#include "halftone/runtime_dither.h"
#include "halftone/runtime_sml.h"
#include "zrk.h"

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKRandNum;
struct ZRKIntermediateData;
struct ZRKPRCL2Data;
struct ZRKPRCL2LutMPHXData;
struct ZRKBnrzHybridED;

constexpr int kZRKBnrzColours = 12;

// Binarisation mode of a halftone colour.
enum : int32_t {
    kZRKBnrzModeNone = 0,
    kZRKBnrzModeDither = 1,
    kZRKBnrzModeHybridED = 2,
    kZRKBnrzModeBlockCode = 4,
};

// Dot-count block: zeroed before every binariser call for one line, colour and head; word c
// counts the pixels given dot code c (0 none, 1 small, 2 medium, 3 large; one-bit dots in 1).
constexpr int kZRKDotCountWords = 7;
using ZRKDotCountBlock = int32_t[kZRKDotCountWords];

// The SML table pair a binariser receives: the colour's working records of the line,
// [0] intent 0, [1] intent 1.
using ZRKSmlTablePair = ZRKSmlColorData *[2];

// Binarised output plane array: the line of head k, band line i and halftone colour j of a band of
// L lines and H halftone colours.
inline uint8_t *ZRKBnrzOutputLine(uint8_t *const *planes, int32_t head, int32_t line, int32_t lineCount,
                                  int32_t htColours, int32_t colour)
{
    return planes[(head * lineCount + line) * htColours + colour];
}

struct ZRKBnrzEvrClr {
    int32_t mode[kZRKBnrzColours];
    ZRKBnrzDither *dither; // shared by every mode-1 colour
    ZRKBnrzHybridED *hybrid[kZRKBnrzColours];
    ZRKRuntimeDither *runtimeDither;
    ZRKRuntimeSml *runtimeSml;
    const ZRKClrMgr *clrMgr; // not owned
    ZRKDataShift *dataShift;
    ZRKCountDot *dotCounter;
};

#if defined(__i386__)
static_assert(sizeof(ZRKBnrzEvrClr) == 30 * 4);
#endif

int32_t ZRKCheckHtType(int32_t halftoneType);
int32_t ZRKGetBinarizeMode(int32_t colorSetId, int32_t halftoneType, int32_t colour);

ZRKBnrzEvrClr *ZRKCreateBinarizeEveryColor(int32_t halftoneType, int32_t colorSetId, int32_t hRes, int32_t vRes,
                                           int32_t outBit, int32_t mode, int32_t elementSize, const ZRKClrMgr *clr,
                                           ZRKMemMgr *mem);
int32_t ZRKSetBrsBinarizeEveryColor(ZRKBnrzEvrClr *ec, const ZRK_BRS_FUNC *brs);
int32_t ZRKSetDataShiftBinarizeEveryColor(ZRKBnrzEvrClr *ec, const int32_t *setting, const ZRKClrMgr *clr);
int32_t ZRKSetBinarizeEveryColorData(ZRKBnrzEvrClr *ec, const ZRKPRCL2Data *data, const ZRKClrMgr *clr, ZRKMemMgr *mem);
// mode 0 builds the page's list, mode 1 rewrites the positions of the existing one.
int32_t ZRKSetBnrzEvrClrSwitchPos(ZRKBnrzEvrClr *ec, const int32_t *array, int32_t mode, ZRKMemMgr *mem);
int32_t ZRKBinarizeEveryColor(ZRKBnrzEvrClr *ec, ZRKIntermediateData *buffer, ZRKRandNum *rand, uint8_t *const *planes,
                              int32_t *anyDot, int32_t lineCount, int32_t lineNumber,
                              const ZRKPRCL2LutMPHXData *mphxLut);
int32_t ZRKResetErrorBufferBinarizeEveryColor(ZRKBnrzEvrClr *ec, ZRKRandNum *rand);
// destination: three {low, high} counts per real output colour.
int32_t ZRKGetBnrzEvrClrDotCounter(ZRKBnrzEvrClr *ec, ZRKDotCount64 *destination);

int32_t ZRKGetBnrzEvrClrDthThreshAddition(const ZRKBnrzEvrClr *ec);
int32_t ZRKGetBnrzEvrClrDthDataType(const ZRKBnrzEvrClr *ec);
int32_t ZRKGetBnrzEvrClrUsingUBECTable(const ZRKBnrzEvrClr *ec);
int32_t ZRKGetBnrzEvrClrOutputColorOrder(const ZRKBnrzEvrClr *ec, int32_t code);
int32_t ZRKGetBnrzEvrClrHalftoneColorNum(const ZRKBnrzEvrClr *ec);

#endif
