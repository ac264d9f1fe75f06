/*
 * Keeps a running 64-bit total per colour and dot code, split into two 32-bit words, that callers
 * add to, copy out and reset; copying out leaves the totals in place.
 */
#include "halftone/dot_counter.h"

#include "htlib/zrk_mem_mgr.h"

ZRKCountDot *ZRKCreateCountDot(ZRKMemMgr *mem)
{
    ZRKCountDot *counter = ZRKAllocArray<ZRKCountDot>(mem);
    if (counter) ZRKClearDotCounter(counter);
    return counter;
}

int32_t ZRKClearDotCounter(ZRKCountDot *counter)
{
    if (!counter) return 1;
    *counter = ZRKCountDot{};
    return 0;
}

int32_t ZRKAddDotCounter(ZRKCountDot *counter, const int32_t *counts, int32_t colour)
{
    if (!counter || !counts || colour < 0 || colour >= kDotCounterColours) return 1;
    for (int code = 0; code < kDotCounterCodes; ++code) {
        ZRKDotCount64 &c = counter->count[colour][code];
        const uint32_t add = static_cast<uint32_t>(counts[code]);
        c.low += add;
        // Unsigned wraparound shows as a sum smaller than the addend, and then one carries into
        // the high word: low 0xFFFFFFFF plus 2 gives 1, which is below 2.
        if (c.low < add) ++c.high;
    }
    return 0;
}

int32_t ZRKGetDotCounter(const ZRKCountDot *counter, ZRKDotCount64 *destination, int32_t colour)
{
    if (!counter || !destination || colour < 0 || colour >= kDotCounterColours) return 1;
    for (int code = 0; code < kDotCounterCodes; ++code) destination[code] = counter->count[colour][code];
    return 0;
}
