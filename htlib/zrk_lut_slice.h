// LUT slices: the colour table of one intent in the form the colour-conversion kernels read. The
// LUT resource is matched against the colour manager, adjusted by the host's colour and duty
// settings, and rebuilt onto the fixed grid with its double-gamma tables and pre-table.
#ifndef QRELL_HTLIB_ZRK_LUT_SLICE_H
#define QRELL_HTLIB_ZRK_LUT_SLICE_H

#include <cstdint>

#include "htlib/zrk_records.h"
#include "zrk.h"

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKLutResParser;
struct ZRKMPHXParams;

// The type is tied to a grid: GridFitsKernels accepts 64 nodes for type 3, 32 for type 4 and 256
// for type 17, and a build with another pairing is refused.
enum : int32_t {
    kZRKLutSlcType3D = 3,
    kZRKLutSlcType4D = 4,
    kZRKLutSlcTypeMPHX = 17,
};

// The data pointer carries no type of its own, so read the type field before casting it; a record
// read under the wrong type would be misinterpreted memory.
struct ZRKPRCL2LutSlc {
    void *data; // ZRKPRCL2LutColorData (types 3, 4) or ZRKPRCL2LutMPHXData (type 17)
    int32_t type;
};

#if defined(__i386__)
// Checked on i386 alone, where the pointer and the int32_t take 4 bytes each; with 8-byte pointers
// the struct grows and the figure would not hold.
static_assert(sizeof(ZRKPRCL2LutSlc) == 8);
#endif

// Each value is written out, so adding or moving a name does not renumber the others.
enum : int32_t {
    kZRKSlcNull = 6201,
    kZRKSlcBadType = 6202,
    kZRKColorDataNull = 6301,
    kZRKSlcInkCount = 6351,
    kZRKSlcInkCode = 6352,
    kZRKSlcDimension = 6353,
    kZRKSlcGridCount = 6354,
    kZRKSlcGamma = 6355,
    kZRKSlcMonoInkCount = 6356,
    kZRKSlcMonoInkCode = 6357,
    kZRKSlcMonoDimension = 6358,
    kZRKSlcMonoGridCount = 6359,
    kZRKSlcGrayInkCount = 6360,
    kZRKSlcGrayInkCode = 6361,
    kZRKSlcGrayDimension = 6362,
    kZRKSlcGrayGridCount = 6363,
    kZRKSlcGrayMaxValue = 6364,
    kZRKSlcGrayGamma = 6365,
    kZRKSlcTypeMismatch = 6366,
    kZRKSlcNoDblGamma0 = 6367,
    kZRKSlcNoDblGamma255 = 6368,
    kZRKMPHXDataNull = 7401,
    kZRKUserLutInkCount = 6551,
    kZRKAdditionalLutLength = 20403,
};

// ZRKCreatePRCL2Data makes one slice per intent that has a LUT parser and abandons the whole build
// when this returns null. It passes ink10_lut_mode0 for intent 0 and ink10_lut_mode1 for intent 1.
ZRKPRCL2LutSlc *ZRKCreatePRCL2LutSlc(const ZRKLutResParser *lut, int32_t lutType, int32_t rebuildGridCount,
                                     int32_t gridInfoType, const ZRK_HALFTONE_INFO *halftoneInfo,
                                     const ZRK_OPTION_INFO *optionInfo, const char *dutyId, int32_t ink10Mode,
                                     const ZRKClrMgr *clr, ZRKMemMgr *mem);
ZRKPRCL2LutColorData *ZRKCreatePRCL2LutColorData(const ZRKLutResParser *lut, int32_t lutType, int32_t rebuildGridCount,
                                                 int32_t colorSetId, int32_t docType, const ZRK_OPTION_INFO *optionInfo,
                                                 const int32_t *dutyBlock, const char *dutyId, int32_t ink10Mode,
                                                 const ZRKClrMgr *clr, ZRKMemMgr *mem);
ZRKPRCL2LutMPHXData *ZRKCreatePRCL2LutMPHXData(const ZRKLutResParser *lut, int32_t dimension, int32_t rebuildGridCount,
                                               int32_t docType, const ZRKMPHXParams *params, const ZRKClrMgr *clr,
                                               ZRKMemMgr *mem);

// Used in place of ZRKCreatePRCL2LutSlc when no LUT is needed but the UBEC tables are. The result
// goes into the same per-intent entries and is handed on to the UBEC builder.
ZRKPRCL2LutSlc *ZRKCreatePRCL2LutSlcOnlyDbg(const ZRKLutResParser *lut, int32_t colourConversionMode,
                                            const ZRK_HALFTONE_INFO *halftoneInfo, ZRKMemMgr *mem);
ZRKPRCL2LutColorData *ZRKCreatePRCL2LutColorDataOnlyDbg(const ZRKLutResParser *lut, int32_t colourFlag, ZRKMemMgr *mem);

// 256 entries of ceil(inks / 4) words, packed like rebuilt nodes; entries the blob lacks are zero.
uint32_t *ZRKCreatePRCL2LutUserData(const uint8_t *blob, int32_t ink10Mode, const ZRKClrMgr *clr, ZRKMemMgr *mem);

int32_t ZRK8SetPRCL2LutSlcCopyAdditionalLUT(ZRKPRCL2LutSlc *slice, const ZRKPRCL2AdditionalLut *hostLut,
                                            int32_t entries, const ZRK_OPTION_INFO *optionInfo, const char *dutyId,
                                            const ZRKClrMgr *clr, ZRKMemMgr *mem);
ZRKPRCL2AdditionalLut *ZRK8SetPRCL2LutColorCopyAdditionalLUT(const ZRKPRCL2AdditionalLut *hostLut, int32_t entries,
                                                             const int32_t *dutyBlock, const char *dutyId,
                                                             const ZRKClrMgr *clr, ZRKMemMgr *mem);
// Success is 1 here, not 0: the caller treats anything else as a failure. It passes a non-negative
// value and a plane from ZRKGetLutColorOrder, having skipped colours whose plane is -1.
int32_t ZRKSetPRCL2LUTSlcPatternDitherUpperValue(ZRKPRCL2LutSlc *slice, int32_t value, int32_t lutPlane);
// Zero lets the build go on. ZRKCreatePRCL2Data reports 1 as a duty range error and 2 as a duty
// block error, and asks only when the per-ink duties of the job are not usable.
int32_t ZRKCheckPRCL2LutSlcDutyFactorParam(const int32_t *words, const char *dutyId);
int32_t ZRKCheckPRCL2LutColorDataDutyFactorParam(const int32_t *words, const char *dutyId);

// ZRKGetLut3DData and its siblings pass data->lut[intent] unchecked, so the slice arrives here
// null for an intent that has no LUT parser.
ZRKPRCL2LutColorData *ZRKGetPRCL2Lut3DColor(const ZRKPRCL2LutSlc *slice);
ZRKPRCL2LutColorData *ZRKGetPRCL2Lut4DColor(const ZRKPRCL2LutSlc *slice);
ZRKPRCL2LutMPHXData *ZRKGetPRCL2LutMPHX(const ZRKPRCL2LutSlc *slice);
uint32_t *ZRKGetPRCL2LutDbgDecTable(const ZRKPRCL2LutSlc *slice);
uint32_t *ZRKGetPRCL2LutDbgEncTable(const ZRKPRCL2LutSlc *slice);
int32_t *ZRKGetPRCL2LutGridPosTable(const ZRKPRCL2LutSlc *slice);

// ZRKDeletePRCL2Data takes a non-zero result as an error code. Pass the manager the slice was
// created with, because ZRKFreeMem searches the list of that one manager.
int32_t ZRKDeletePRCL2LutSlc(ZRKPRCL2LutSlc *slice, ZRKMemMgr *mem);
int32_t ZRKDeletePRCL2LutColorData(ZRKPRCL2LutColorData *record, ZRKMemMgr *mem);
int32_t ZRKDeletePRCL2LutMPHXData(ZRKPRCL2LutMPHXData *record, ZRKMemMgr *mem);

#endif
