// SML data of a job: per output ink the dot-size rates of every input level on the 12-bit scale
// (4080 = a dot on every pixel) with the ink weight of each dot size, and the manager that joins
// them with the ink-weight correction and, for monochrome photo, the resampled table set.
#ifndef QRELL_HTLIB_ZRK_SML_DATA_H
#define QRELL_HTLIB_ZRK_SML_DATA_H

#include <cstddef>
#include <cstdint>

#include "zrk.h"

// Pointers are all this header needs of these types. ZRKPRCL2SmlCorrectData is defined in
// zrk_sml_correct.h, which includes this header, so including that one here would be circular.
struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKResReadController;
struct ZRKSmlResParser;
struct ZRKPRCL2SmlCorrectData;

// One ink's table, also used as the callers' working record.
struct ZRKSmlColorData {
    // Levels in use; in the resampled set the array may have room for more.
    int32_t grad_num;
    int32_t dot_num;
    // Indexed like the rates of one level. Some functions copy all six entries and others only
    // dot_num of them, so values past dot_num may be left over from an earlier state.
    int32_t weight[6];
    int32_t *rates; // grad_num x dot_num, level by level
};

// Rows follow the colour manager's output order, not the colour codes. Rows past the ink count
// must have null rates, which copying and deletion skip.
struct ZRKPRCL2SmlData {
    ZRKSmlColorData color[12];
};

// Owns its parts: ZRKDeletePRCL2SmlDataMgr releases them along with the manager.
struct ZRKPRCL2SmlDataMgr {
    ZRKPRCL2SmlData *base;
    ZRKPRCL2SmlCorrectData *correct;
    // Null unless the document type is 7.
    ZRKPRCL2SmlData *mphx;
};

#if defined(__i386__)
// Checked for 32-bit x86 only, where a pointer takes four bytes: 4 + 4 + 24 + 4 = 36.
static_assert(sizeof(ZRKSmlColorData) == 36);
static_assert(sizeof(ZRKPRCL2SmlData) == 12 * 36);
static_assert(sizeof(ZRKPRCL2SmlDataMgr) == 12);
#endif

// The two null codes are returned by the delete functions, and kZRKSmlMgrFailed goes out through
// failed. The codes from 6751 on stand for parser data that broke a rule and are passed to
// ZRKFail.
enum : int32_t {
    kZRKSmlMgrFailed = 6601,
    kZRKSmlMgrNull = 6611,
    kZRKSmlDataNull = 6701,
    kZRKSmlNoGradation = 6751,
    kZRKSmlGradationMismatch = 6752,
    kZRKSmlBadMaxValue = 6753,
    kZRKSmlDotCount = 6754,
    kZRKSmlWeightsDecrease = 6755,
    kZRKSmlZeroWeightRates = 6756,
    kZRKSmlDblGammaDiffers = 6758,
};

// Calibration blob as the halftone front hands it on, with the size it really holds.
struct ZRKCalibBlob {
    const uint8_t *data;
    size_t size;
};

// A null result is an error only if *failed is nonzero, so the caller has to look at both; failed
// itself may be null.
ZRKPRCL2SmlDataMgr *ZRKCreatePRCL2SmlDataMgr(const ZRKResReadController *rc, int32_t intent, int32_t set,
                                             int32_t requiredGradation, int32_t needLut,
                                             const ZRK_HALFTONE_INFO *halftoneInfo, ZRKCalibBlob calibration,
                                             const uint8_t *correctionIdList, const ZRK_CALLBACK_FUNC *callbacks,
                                             const ZRKClrMgr *clr, ZRKMemMgr *mem, int32_t *failed);
ZRKPRCL2SmlData *ZRKCreatePRCL2SmlData(const ZRKSmlResParser *parser, int32_t requiredGradation, const ZRKClrMgr *clr,
                                       ZRKMemMgr *mem);
ZRKPRCL2SmlData *ZRKCreatePRCL2SmlMPHXData(const ZRKPRCL2SmlData *sml, int32_t needLut, const ZRKClrMgr *clr,
                                           ZRKMemMgr *mem);
int32_t ZRKDeletePRCL2SmlDataMgr(ZRKPRCL2SmlDataMgr *mgr, ZRKMemMgr *mem);
int32_t ZRKDeletePRCL2SmlData(ZRKPRCL2SmlData *set, ZRKMemMgr *mem);

// From here to ZRKPRCL2SmlMPHXExpandDotRate the result is 0 on success and 1 on bad arguments or
// failure; the two checks return 0 for a match.
int32_t ZRKCopyPRCL2SmlData(const ZRKPRCL2SmlData *src, ZRKPRCL2SmlData *dst, ZRKMemMgr *mem);
int32_t ZRKCopyPRCL2SmlDataEveryColor(const ZRKPRCL2SmlData *set, ZRKSmlColorData *record, int32_t row, ZRKMemMgr *mem);
// Puts back the dot count and weights that a split changed; grad_num and the rates are not
// touched.
int32_t ZRKResetPRCL2SmlDot(const ZRKPRCL2SmlData *set, ZRKSmlColorData *record, int32_t row);
// Compares level counts, dot counts and weights of all twelve rows, but not the rates.
int32_t ZRKCheckCoordinationPRCL2Sml(const ZRKPRCL2SmlData *a, const ZRKPRCL2SmlData *b);
int32_t ZRKCheckSamePRCL2SmlDataEveryColor(const ZRKSmlColorData *records, int32_t rowA, int32_t rowB);
int32_t ZRKCopyPRCL2SmlDotRate(const ZRKSmlColorData *src, ZRKSmlColorData *dst);
int32_t ZRKAddRatePRCL2SmlDataEveryColor(ZRKSmlColorData *record);
// Leaves records of three sizes or fewer unchanged and refuses more than six.
int32_t ZRKSplitPRCL2SmlDataEveryColor(ZRKSmlColorData *record, int32_t half);
int32_t ZRKResetPRCL2SmlMPHX(ZRKSmlColorData *record, int32_t row, ZRKPRCL2SmlData *mphx);
int32_t ZRKGetPRCL2SmlMPHXMergeLut(ZRKSmlColorData *record, int32_t row, const int32_t *const *lutValues,
                                   int32_t lutPlane, int32_t step, ZRKPRCL2SmlData *mphx);
int32_t ZRKGetPRCL2SmlMPHXExpand(const ZRKSmlColorData *record, int32_t row, ZRKPRCL2SmlData *mphx);
int32_t ZRKPRCL2SmlMPHXExpandDotRate(const ZRKPRCL2SmlData *base, ZRKPRCL2SmlData *mphx, const ZRKClrMgr *clr,
                                     ZRKMemMgr *mem);

// This getter and the next lend the manager's own set, which the caller must neither free nor use
// after the manager is deleted.
ZRKPRCL2SmlData *ZRKGetSDMOrgSmlTable(const ZRKPRCL2SmlDataMgr *mgr);
ZRKPRCL2SmlData *ZRKGetSDMOrgMPHXSmlTable(const ZRKPRCL2SmlDataMgr *mgr);
int32_t ZRKCopySDMSmlDataEveryColor(const ZRKPRCL2SmlDataMgr *mgr, ZRKSmlColorData *record, int32_t row,
                                    ZRKMemMgr *mem);
int32_t ZRKCopySDMSmlMPHXDataEveryColor(const ZRKPRCL2SmlDataMgr *mgr, ZRKSmlColorData *record, int32_t row,
                                        ZRKMemMgr *mem);
int32_t ZRKResetPRCL2SmlMgrDot(const ZRKPRCL2SmlDataMgr *mgr, ZRKSmlColorData *record, int32_t row);
int32_t ZRKCopySDMSmlData(const ZRKPRCL2SmlDataMgr *mgr, ZRKPRCL2SmlData *dst, ZRKMemMgr *mem);
int32_t ZRKCheckSDMCoordinationSml(const ZRKPRCL2SmlDataMgr *a, const ZRKPRCL2SmlDataMgr *b);
int32_t ZRKMergeLutInSml(const ZRKPRCL2SmlDataMgr *mgr, ZRKSmlColorData *record, const int32_t *const *lutValues,
                         int32_t row, int32_t lutInkCount, int32_t lutPlane);
int32_t ZRKExpandMPHXDrtSml(const ZRKPRCL2SmlDataMgr *mgr, const ZRKSmlColorData *record, int32_t row);
int32_t ZRKResetPRCL2SmlMgrMPHXSml(const ZRKPRCL2SmlDataMgr *mgr, ZRKSmlColorData *record, int32_t row);
int32_t ZRKExpandPRCL2SmlMgrMPHXDotRate(const ZRKPRCL2SmlDataMgr *mgr, const ZRKClrMgr *clr, ZRKMemMgr *mem);
int32_t ZRKExecMultyDutyFactor(const ZRKPRCL2SmlDataMgr *mgr, const int32_t *dutyFactors);
int32_t ZRKExecBrs(const ZRKPRCL2SmlDataMgr *mgr, const int32_t *brsTable, int32_t code);
int32_t ZRKGetSDMSmlIndexTable(const ZRKPRCL2SmlDataMgr *mgr, int32_t *out, int32_t code);
int32_t ZRKGetSDMSmlTable(const ZRKPRCL2SmlDataMgr *mgr, int32_t *dst, int32_t code);
int32_t ZRKPrepareEveryLineCorrection(const ZRKPRCL2SmlDataMgr *mgr);
int32_t ZRK8CheckPRCL2SmlMDFParam(const int32_t *dutyFactors, const ZRKClrMgr *clr);
// The level of the corrected table whose rate sum comes nearest the base sum at `level`; -1 on failure.
int32_t ZRKCalibPatternDitherUpperValue(const ZRKPRCL2SmlDataMgr *mgr, int32_t level, int32_t row, int32_t code,
                                        const ZRKClrMgr *clr, ZRKMemMgr *mem);

#endif
