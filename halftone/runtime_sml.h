// Runtime SML tables: per halftone colour and intent the working dot-rate record of a line, built
// from the job's SML data managers, scaled by the head's SML rate, merged with the monochrome LUT
// where the conversion is monochrome, made cumulative and split into lower and upper colours. A
// record is rebuilt only when its cache key {set, rate} changes.
#ifndef QRELL_HALFTONE_RUNTIME_SML_H
#define QRELL_HALFTONE_RUNTIME_SML_H

#include <cstdint>

#include "htlib/zrk_sml_data.h"
#include "zrk.h"

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKPRCL2LutMPHXData;

// The working SML record handed to the binarisers is the SML colour record of the job's data
// (htlib/zrk_sml_data.h): gradation count, dot-size count, six weights, rates level by level.
using ZRKWorkSmlRecord = ZRKSmlColorData;

struct ZRKRuntimeSml {
    int32_t brsOn;                 // always 0: only an empty BRS setting is accepted
    int32_t brsWord;               // cleared with the flag
    ZRKPRCL2SmlDataMgr *mgr[4];    // intent x 2 + set
    ZRKSmlColorData work[2][12];   // [intent][halftone colour]: the binarisers' tables
    ZRKSmlColorData second[2][12]; // direct monochrome photo: the uncorrected copy the 16-bit table comes from
    int32_t cacheKey[2][12][2];    // {set, SML rate}; -1 until built
};

#if defined(__i386__)
static_assert(sizeof(ZRKRuntimeSml) == (2 + 4 + 2 * 2 * 12 * 9 + 2 * 12 * 2) * 4);
#endif

ZRKRuntimeSml *ZRKCreateRuntimeSml(const ZRK_BRS_FUNC *brs, ZRKMemMgr *mem);
int32_t ZRKSetBrsRuntimeSml(ZRKRuntimeSml *rs, const ZRK_BRS_FUNC *brs);
int32_t ZRKSetSmlData(ZRKRuntimeSml *rs, ZRKPRCL2SmlDataMgr *mgr, int32_t intent, int32_t set, int32_t mode,
                      const ZRKClrMgr *clr, ZRKMemMgr *mem);
int32_t ZRKPrepareEveryLineSml(ZRKRuntimeSml *rs, int32_t intent, int32_t set);
int32_t ZRKCorrectBrs(ZRKRuntimeSml *rs, int32_t code, int32_t nozzle, int32_t intent, int32_t set);
// pairs: pairCount {ink code, nozzle number} pairs; not read while BRS correction is off.
int32_t ZRKBrsGetCorrection(const ZRKRuntimeSml *rs, int32_t pairCount, const int32_t *pairs);
// The working record of a halftone colour code and intent for the line, or null. mphxLut is the
// monochrome LUT of intent 0 in conversion mode 4, else null.
ZRKSmlColorData *ZRKGetRnrzSmlTable(ZRKRuntimeSml *rs, int32_t code, int32_t intent, int32_t set, int32_t smlRate,
                                    int32_t mode, const ZRKPRCL2LutMPHXData *mphxLut, const ZRKClrMgr *clr);
// The uncorrected record of the code's output ink in the manager of (intent, set), or null.
ZRKSmlColorData *ZRKGetRnrzOrgSmlTable(const ZRKRuntimeSml *rs, int32_t code, int32_t intent, int32_t set,
                                       const ZRKClrMgr *clr);

#endif
