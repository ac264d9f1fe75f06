// The halftone library's side of the fuzz targets: a memory manager on the C heap that must be
// empty again when a parser has been deleted, and the host's string routines.
#ifndef QRELL_TESTS_FUZZ_ZRK_FUZZ_H
#define QRELL_TESTS_FUZZ_ZRK_FUZZ_H

#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace qrfuzz {

// The host's allocator refuses requests above this, as a real host may: a resource's stated sizes
// must not make the library's failure paths unreachable.
constexpr size_t kZrkAllocLimit = size_t{64} << 20;

class ZrkHeap {
public:
    ZrkHeap() : mgr(ZRKCreateMemMgr(&alloc, &std::free)) { ZRKSetErrorInfo(0); }
    ~ZrkHeap()
    {
        if (ZRKGetAllMemSize(mgr) != 0) fail("a deleted parser left blocks with the memory manager");
        ZRKDeleteMemMgr(mgr);
    }
    ZrkHeap(const ZrkHeap &) = delete;
    ZrkHeap &operator=(const ZrkHeap &) = delete;
    ZRKMemMgr *const mgr;

private:
    static void *alloc(size_t count, size_t size)
    {
        return count != 0 && size <= kZrkAllocLimit / count ? std::calloc(count, size) : nullptr;
    }
};

} // namespace qrfuzz

#endif
