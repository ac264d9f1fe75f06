// White-print settings: the defaults of the block the white-ink kernels read, the setters behind
// set-value keys 1024 to 1026, and the consistency check made at job start.
#ifndef QRELL_COLOUR_WPRINT_PARAM_H
#define QRELL_COLOUR_WPRINT_PARAM_H

#include <cstddef>
#include <cstdint>

#include "htlib/zrk_records.h"

struct ZRKMemMgr;

void ZRKSetZRKColorCvtWPrintParamDefaultValue(ZRKColorCvtWPrintParam *block);
// 1 accepted, 0 rejected.
int32_t ZRKSetColorCvtWPrintOutputInfo(ZRKColorCvtWPrintParam *block, const int32_t *record);
int32_t ZRKSetColorCvtWPrintWInfo(ZRKColorCvtWPrintParam *block, const int32_t *record);
int32_t ZRKSetColorCvtWPrintReductionInfo(ZRKColorCvtWPrintParam *block, const intptr_t *record, ZRKMemMgr *mem);
// 1 consistent (flags possibly adjusted), 0 inconsistent.
int32_t ZRKCheckColorCvtWPrintParam(ZRKColorCvtWPrintParam *block);
// Whether a white-print kernel of `inks` inks can convert with the block: an output choice, a white
// slot among the inks and, with the reduction, a threshold of 0 to 255 and both curves. The kernels
// index with these without per-pixel checks.
bool ZRKWPrintParamUsable(const ZRKColorCvtWPrintParam *block, int32_t inks);

// One curve of a reduction-curve resource of `size` bytes as 256 zero-extended values; null when
// the index or the curve's bytes lie outside the resource or memory runs out.
int32_t *GetReductionCurve(const uint8_t *resource, size_t size, int32_t count, int32_t values, int32_t bytes,
                           int32_t index, ZRKMemMgr *mem);

#endif
