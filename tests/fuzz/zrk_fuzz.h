// The halftone library's side of the fuzz targets: a memory manager on the C heap. A parser that
// refuses its resource may leave its block with the manager, which gives every block back when it
// is deleted (at job end); LeakSanitizer sees anything that outlives the manager.
#ifndef QRELL_TESTS_FUZZ_ZRK_FUZZ_H
#define QRELL_TESTS_FUZZ_ZRK_FUZZ_H

#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace qrfuzz {

// The host's allocator refuses requests above this, as a real host may; a model's resources are
// far smaller. It also bounds the work a packed resource's stated length asks for (its code bits
// past the end read as zeros, so a few bytes may state megabytes).
constexpr size_t kZrkAllocLimit = size_t{4} << 20;

class ZrkHeap {
public:
    ZrkHeap() : mgr(ZRKCreateMemMgr(&alloc, &std::free)) { ZRKSetErrorInfo(0); }
    ~ZrkHeap() { ZRKDeleteMemMgr(mgr); }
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
