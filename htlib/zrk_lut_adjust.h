// Colour and duty adjustment of a source LUT before its rebuild: the host's gamma, brightness,
// contrast, saturation and channel strengths resample the LUT at adjusted input levels; a
// DUTY_FACTOR_MODE block scales its ink amounts and those of the host's additional LUT.
#ifndef QRELL_HTLIB_ZRK_LUT_ADJUST_H
#define QRELL_HTLIB_ZRK_LUT_ADJUST_H

#include <cstdint>

#include "zrk.h"

struct ZRKMemMgr;
struct ZRKLutSrcInfo;
struct ZRKLutGrayInfo;
struct ZRKPRCL2AdditionalLut;

// The 16 bytes that open a DUTY_FACTOR_MODE block (no terminator in the block).
constexpr char kZRKDutyFactorModeId[] = "DUTY_FACTOR_MODE";
constexpr int32_t kZRKDutyBlockWords = 12;

enum : int32_t {
    kZRKAdjustOutOfRange = 9031,
    kZRKAdjustBadGamma = 9032,
    kZRKAdjustMonoColor = 9033,
};

int32_t ZRKAdjustColor(ZRKLutSrcInfo *src, ZRKLutGrayInfo *gray, const ZRK_OPTION_INFO *option, int32_t monochrome,
                       ZRKMemMgr *mem);
// 0 valid block, 1 no block (or a trailing word not -1, or no id), 2 factor outside 128 to 8192;
// 0 for a null block.
int32_t ZRKCheckDutyFactorParam(const int32_t *block, const char *dutyId);
int32_t ZRKAdjustDuty(ZRKLutSrcInfo *src, ZRKLutGrayInfo *gray, const int32_t *block, const char *dutyId);
int32_t ZRKAdjsutDutyAdditionalLUT(ZRKPRCL2AdditionalLut *lut, const int32_t *block, const char *dutyId);

// The integer tone curves, open for tests: 5000 x ln(n) from the table of the primes up to 509.
int32_t ZRKLogInteger(int32_t n);
void ZRKAdjustBrightness(int32_t *curve, int32_t b);
void ZRKAdjustContrast(int32_t *curve, int32_t c);
void ZRKAdjustStrengthAndGamma(int32_t *const *curves, const int32_t *strength, int32_t target, int32_t lutGamma);

#endif
