// Per-instance memory manager of the halftone library: every block of an instance hangs in one
// list, so deleting the manager frees the whole instance at once.
#ifndef QRELL_HTLIB_ZRK_MEM_MGR_H
#define QRELL_HTLIB_ZRK_MEM_MGR_H

#include <cstddef>
#include <cstdint>

using ZRKAllocFunc = void *(*)(size_t count, size_t size);
using ZRKFreeFunc = void (*)(void *p);

// Header placed directly before the caller's data. Aligned so that the data that follow it are
// aligned like memory from the host's allocator (16 bytes on i386, 32 on x86_64).
struct alignas(16) ZRKMemBlock {
    ZRKMemBlock *next;
    void *data;
    int32_t size;
    int32_t reserved;
};

struct ZRKMemMgr {
    ZRKMemBlock *first;
    ZRKAllocFunc alloc;
    ZRKFreeFunc free;
};

#if defined(__i386__)
static_assert(sizeof(ZRKMemBlock) == 16);
static_assert(sizeof(ZRKMemMgr) == 12);
#endif

enum : int32_t {
    kZRKMemNullManager = 3101,
    kZRKMemUnknownBlock = 3102,
};

ZRKMemMgr *ZRKCreateMemMgr(ZRKAllocFunc alloc, ZRKFreeFunc free);
void *ZRKAllocMem(ZRKMemMgr *mgr, size_t size);
int32_t ZRKFreeMem(ZRKMemMgr *mgr, void *data);
int32_t ZRKDeleteMemMgr(ZRKMemMgr *mgr);
int32_t ZRKGetMemSize(const ZRKMemMgr *mgr, const void *data);
size_t ZRKGetAllMemSize(const ZRKMemMgr *mgr);
// Host allocations refused so far on this thread. Builders that may leave an optional part out
// compare it before and after, so running out of memory is never taken for a part that is absent.
uint32_t ZRKAllocFailureCount();

// Typed helper: n zero-filled objects of T (null on overflow or when the host has no memory).
template <typename T>
T *ZRKAllocArray(ZRKMemMgr *mgr, size_t n = 1)
{
    if (n > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T *>(ZRKAllocMem(mgr, n * sizeof(T)));
}

#endif
