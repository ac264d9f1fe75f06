// Dot counter: per halftone colour and dot code (1 to 6) a 64-bit count of the dots the
// binarisers set, running across bands and pages until it is read and cleared.
#ifndef QRELL_HALFTONE_DOT_COUNTER_H
#define QRELL_HALFTONE_DOT_COUNTER_H

#include <cstdint>

#include "htlib/zrk_records.h"

struct ZRKMemMgr;

constexpr int kDotCounterColours = 12;
constexpr int kDotCounterCodes = 6;

struct ZRKCountDot {
    ZRKDotCount64 count[kDotCounterColours][kDotCounterCodes];
};

#if defined(__i386__)
static_assert(sizeof(ZRKCountDot) == 12 * 6 * 8);
#endif

ZRKCountDot *ZRKCreateCountDot(ZRKMemMgr *mem);
int32_t ZRKClearDotCounter(ZRKCountDot *counter);
// counts: six values, dot codes 1 to 6.
int32_t ZRKAddDotCounter(ZRKCountDot *counter, const int32_t *counts, int32_t colour);
// destination: six {low, high} pairs.
int32_t ZRKGetDotCounter(const ZRKCountDot *counter, ZRKDotCount64 *destination, int32_t colour);

#endif
