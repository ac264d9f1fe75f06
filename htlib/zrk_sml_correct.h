// Ink-weight correction of the SML tables: per ink the ink-weight curve (weight x rate summed over
// the dot sizes at every level), corrected by calibration, per-dot correction values, duty factors
// and the BRS curve, and turned back into rates by inverse lookup in the uncorrected curve.
#ifndef QRELL_HTLIB_ZRK_SML_CORRECT_H
#define QRELL_HTLIB_ZRK_SML_CORRECT_H

#include <cstdint>

#include "htlib/zrk_host_funcs.h"
#include "htlib/zrk_sml_data.h"

struct ZRKCfgResParser;
struct ZRKRateResParser;

enum : int32_t {
    kZRKSmlStateCorrected = 2, // table 1
    kZRKSmlStateFinal = 3,     // table 2
};

struct ZRKPRCL2SmlCorrectData {
    uint32_t *table[12][3]; // uncorrected, corrected, final curve of each output ink
    int32_t src_state[12];
    int32_t dst_state[12];
    int32_t invalid_bits;
    int32_t grad_num;
    const ZRKPRCL2SmlData *sml;
    const ZRKClrMgr *clr;
};

#if defined(__i386__)
static_assert(sizeof(ZRKPRCL2SmlCorrectData) == 64 * 4);
#endif

enum : int32_t {
    kZRKSmlCorrectNull = 6801,
    kZRKSmlCorrectNoId = 6851,
    kZRKSmlCorrectBadCurve = 6852,
    kZRKSmlCorrectManyIds = 6857,
};

struct ZRKSmlCorrectSources {
    ZRKCalibBlob calibration;
    const uint8_t *correction_ids;
    const ZRKCfgResParser *cfg;
    const char *micro;
    const char *ink_set;
    int32_t colour_set_id;
    int32_t out_bit;
    ZRKStrncmpFunc strncmp_fn;
    const ZRKRateResParser *rate;
};

ZRKPRCL2SmlCorrectData *ZRKCreatePRCL2SmlCorrectData(const ZRKPRCL2SmlData *sml, const ZRKSmlCorrectSources *src,
                                                     const ZRKClrMgr *clr, ZRKMemMgr *mem);
int32_t ZRKDeletePRCL2SmlCorrectData(ZRKPRCL2SmlCorrectData *data, ZRKMemMgr *mem);
int32_t ZRKControlInkWeightPRCL2SmlByRate(ZRKPRCL2SmlCorrectData *data, const int32_t *dutyFactors);
int32_t ZRKSetBrsExcutedInkWeight(ZRKPRCL2SmlCorrectData *data, const int32_t *brsTable, int32_t code);
int32_t ZRKControlInkWeightPRCL2SmlByIndex(ZRKPRCL2SmlCorrectData *data, const int32_t *brsTable, int32_t code);
int32_t ZRKPrepareFinalWeightTable(ZRKPRCL2SmlCorrectData *data);
int32_t ZRKGetSmlIndexTable(int32_t *out, const ZRKPRCL2SmlCorrectData *data, int32_t code);
int32_t ZRKGetSmlTable(int32_t *dst, const ZRKPRCL2SmlCorrectData *data, int32_t code);
int32_t ZRKCheckMDFParam(const int32_t *dutyFactors, const ZRKClrMgr *clr);

// The curve arithmetic, shared with the tests.
int32_t ZRKSmlPositionShift(int32_t grad);
void ZRKMakeInkWeightTable(uint32_t *out, const ZRKSmlColorData *record, const int32_t *factors);
uint32_t ZRKSmlGetSlope(const uint32_t *curve, int32_t k);
uint32_t ZRKSmlGetIndex(const uint32_t *curve, int32_t grad, uint32_t target, int32_t hint);
uint32_t ZRKSmlInterpolation(const uint32_t *curve, int32_t grad, int32_t x);

#endif
