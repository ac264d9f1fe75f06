// The dither switch table over any bytes: the matrix number of every area and ink. Input: the
// resource.
#include <cstdint>
#include <cstring>

#include "fuzz/zrk_fuzz.h"
#include "htlib/zrk_dth_res.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact res(data, size);
    qrfuzz::ZrkHeap heap;
    ZRKDthSwcResParser *p = ZRKCreateDthSwcResParser(res.data(), res.size(), &std::strncmp, heap.mgr);
    if (p == nullptr) return 0;
    for (int32_t area = -1; area <= ZRKGetDthSwcResAreaNum(p); ++area)
        for (int32_t ink = -1; ink <= p->ink_count; ++ink) ZRKGetDthResNo(p, area, ink);
    ZRKDeleteDthSwcResParser(p, heap.mgr);
    return 0;
}
