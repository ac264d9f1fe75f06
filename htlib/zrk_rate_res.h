// Rate resource: per ink and dot size a two-point gain line that maps an input level to a
// 16.16 fixed-point gain (a y of 128 is a gain of 1.0).
#ifndef QRELL_HTLIB_ZRK_RATE_RES_H
#define QRELL_HTLIB_ZRK_RATE_RES_H

#include <cstddef>
#include <cstdint>

#include "htlib/zrk_host_funcs.h"

struct ZRKMemMgr;

struct ZRKRateResParser {
    const uint8_t *resource;
    int32_t value16;      // the signed word at 16, kept for completeness
    int32_t format;       // byte 20 (1)
    int32_t entry_count;  // E
    int32_t column_count; // D
    uint32_t size;
};

enum : int32_t {
    kZRKRateNullParser = 4601,
    kZRKRateBadSignature = 4651,
    kZRKRateBadVersion = 4652,
    kZRKRateBadFormat = 4653,
    kZRKRateBadColumn = 4654,
    kZRKRateFlatLine = 4655,
};

ZRKRateResParser *ZRKCreateRateResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr);
int32_t ZRKDeleteRateResParser(ZRKRateResParser *p, ZRKMemMgr *mgr);
int32_t ZRKGetCorrectValue(const ZRKRateResParser *p, int32_t ink_code, int32_t column, int32_t level);
int32_t ZRKGetRateData2Point(const ZRKRateResParser *p, int32_t out[4], int32_t ink_code, int32_t column);

#endif
