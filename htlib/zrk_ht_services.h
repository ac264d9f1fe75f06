// What the library's entry points call in the colour-conversion and halftoning modules. Those
// modules come after the library in the build order and implement these functions; the library
// reaches them only through the declarations here, and the halftone controller stays opaque.
#ifndef QRELL_HTLIB_ZRK_HT_SERVICES_H
#define QRELL_HTLIB_ZRK_HT_SERVICES_H

#include <cstdint>

#include "htlib/zrk_prcl2_data.h"
#include "htlib/zrk_records.h"
#include "zrk.h"

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKJobValues;
struct ZRKHtController;

// White-print block (colour conversion): setters answer 1 accepted, 0 refused.
void ZRKSetZRKColorCvtWPrintParamDefaultValue(ZRKColorCvtWPrintParam *block);
int32_t ZRKSetColorCvtWPrintOutputInfo(ZRKColorCvtWPrintParam *block, const int32_t *record);
int32_t ZRKSetColorCvtWPrintWInfo(ZRKColorCvtWPrintParam *block, const int32_t *record);
int32_t ZRKSetColorCvtWPrintReductionInfo(ZRKColorCvtWPrintParam *block, const intptr_t *record, ZRKMemMgr *mem);
int32_t ZRKCheckColorCvtWPrintParam(ZRKColorCvtWPrintParam *block);

// Halftone controller: creation and set-up.
ZRKHtController *ZRKCreateHtController(const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *ht,
                                       const ZRK_OPTION_INFO *opt, ZRKJobValues *job, const ZRKClrMgr *clr,
                                       ZRKMemMgr *mem);
int32_t ZRKGetHtTableNeeds(const ZRKHtController *hc, ZRKHtTableNeeds *needs);
int32_t ZRKSetResourceData(ZRKHtController *hc, const ZRKPRCL2Data *data, const ZRKClrMgr *clr, ZRKMemMgr *mem);
int32_t ZRKSetHybridED(ZRKHtController *hc, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *ht,
                       const ZRK_OPTION_INFO *opt, const ZRKClrMgr *clr, ZRKMemMgr *mem);
int32_t ZRKSetBrs(ZRKHtController *hc, const ZRK_BRS_FUNC *brs);
int32_t ZRKSetDataShift(ZRKHtController *hc, const int32_t *setting, const ZRKClrMgr *clr);
int IsTextEdge07Condition(const ZRK_HALFTONE_INFO *ht, const ZRKClrMgr *clr);

// Pages and bands.
int32_t ZRKStartPage(ZRKHtController *hc, const int32_t *array, ZRKMemMgr *mem);
int32_t ZRKResetSwitchingPos(ZRKHtController *hc, const int32_t *array, ZRKMemMgr *mem);
int32_t ZRKHalftone(ZRKHtController *hc, uint8_t *const *outPlanes, int32_t *anyDot, const uint8_t *const *planes,
                    const uint8_t *const *attrLines, int32_t width, int32_t startX, int32_t lineCount,
                    int32_t lineNumber);
int32_t ZRKConvertColor(ZRKHtController *hc, uint8_t *const *inkPlanes, int32_t *start, int32_t *length,
                        const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width, int32_t startX,
                        int32_t lineCount, int32_t lineNumber);
int32_t ZRKEndPage(ZRKHtController *hc);

// Queries.
int32_t ZRKIfLutType3D4D(const ZRKHtController *hc);
int32_t ZRKGetWriteOutBufSize(const ZRKHtController *hc, int32_t colour);
int32_t ZRKGetWriteInkBufSize(const ZRKHtController *hc);
// destination: three {low, high} counts per real output colour; reading clears the counts.
int32_t ZRKGetHtCtrlDotCounter(ZRKHtController *hc, ZRKDotCount64 *destination);

#endif
