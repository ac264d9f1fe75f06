// The rate resource over any bytes: every gain line of the first ink codes in every column, at
// every input level. Input: the resource.
#include <cstdint>
#include <cstring>

#include "fuzz/zrk_fuzz.h"
#include "htlib/zrk_rate_res.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact res(data, size);
    qrfuzz::ZrkHeap heap;
    ZRKRateResParser *p = ZRKCreateRateResParser(res.data(), res.size(), &std::strncmp, heap.mgr);
    if (p == nullptr) return 0;
    for (int32_t code = 0; code < 16; ++code) {
        for (int32_t column = -1; column <= p->column_count && column < 8; ++column) {
            int32_t points[4];
            if (ZRKGetRateData2Point(p, points, code, column) != 0) continue;
            for (int32_t level = 0; level < 256; level += 17) ZRKGetCorrectValue(p, code, column, level);
            ZRKGetCorrectValue(p, code, column, 255);
        }
    }
    ZRKDeleteRateResParser(p, heap.mgr);
    return 0;
}
