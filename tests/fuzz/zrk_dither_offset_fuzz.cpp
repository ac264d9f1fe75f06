// The dither placement offsets over any bytes: every position of every area, for a few matrix
// sizes. Input: the resource.
#include <cstdint>
#include <cstring>

#include "fuzz/zrk_fuzz.h"
#include "htlib/zrk_dth_res.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact res(data, size);
    qrfuzz::ZrkHeap heap;
    ZRKDthOffResParser *p = ZRKCreateDthOffResParser(res.data(), res.size(), &std::strncmp, heap.mgr);
    if (p == nullptr) return 0;
    for (int32_t area = -1; area <= kZRKDthMaxAreas; ++area)
        for (int32_t position = -1; position <= p->entry_count && position < 4096; ++position)
            for (int32_t matrix : {0, 64, 0x7FFFFFFF}) {
                ZRKGetDthOffsetH(p, area, position, matrix);
                ZRKGetDthOffsetV(p, area, position, matrix);
            }
    ZRKDeleteDthOffResParser(p, heap.mgr);
    return 0;
}
