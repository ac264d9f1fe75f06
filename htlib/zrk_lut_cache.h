// Rebuilt LUTs kept across jobs of one process. A job whose rebuild inputs (source nodes after the
// colour and duty adjustments, gray LUT, double-gamma tables, grid coordinates, rebuild grid count)
// equal an earlier job's gets a copy of that job's node table instead of a new rebuild.
//
// The cache owns its copies in memory of its own (never an instance's memory manager, which is
// freed at job end), holds at most kZRKLutCacheEntries tables and kZRKLutCacheBytes bytes, and is
// guarded by a mutex. Running out of memory for a copy only means the table is not kept.
#ifndef QRELL_HTLIB_ZRK_LUT_CACHE_H
#define QRELL_HTLIB_ZRK_LUT_CACHE_H

#include <cstddef>
#include <cstdint>

struct ZRKMemMgr;
struct ZRKLutSrcInfo;
struct ZRKLutGrayInfo;

constexpr size_t kZRKLutCacheEntries = 4;
constexpr size_t kZRKLutCacheBytes = size_t{64} << 20;

// ZRKRebuildLut with the same arguments and result; the table is always a block of `mem`.
uint32_t *ZRKRebuildLutCached(const ZRKLutSrcInfo *src, const ZRKLutGrayInfo *gray, const uint32_t *dec,
                              const uint32_t *enc, const int32_t *srcCoord, int32_t count, ZRKMemMgr *mem,
                              uint8_t *grayOut);

// Frees every kept table. The engine reaches the halftone library only through its public API, which
// has no release call: the tables stay for the process's later jobs and go when the library is
// unloaded. Tests and benchmarks clear them to start from an empty cache.
void ZRKClearLutCache();

struct ZRKLutCacheStats {
    uint32_t hits;
    uint32_t misses;
    uint32_t entries;
    size_t bytes;
};
ZRKLutCacheStats ZRKGetLutCacheStats();

// For tests only: the key hash (null restores the real one), so that a collision can be forced.
using ZRKLutCacheHashFunc = uint64_t (*)(const uint8_t *key, size_t size);
void ZRKSetLutCacheHashForTests(ZRKLutCacheHashFunc hash);

#endif
