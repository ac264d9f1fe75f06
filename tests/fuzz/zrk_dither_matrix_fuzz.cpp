// The threshold matrix over any bytes, plain or block-coded: every threshold of a plain matrix
// (up to a bound) and every entry of every block. Input: the resource.
#include <cstdint>
#include <cstring>

#include "fuzz/zrk_fuzz.h"
#include "htlib/zrk_dth_res.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact res(data, size);
    qrfuzz::ZrkHeap heap;
    ZRKDthResParser *p = ZRKCreateDthResParser(res.data(), res.size(), &std::strncmp, heap.mgr);
    if (p == nullptr) return 0;
    ZRKGetDthShiftH(p);
    ZRKGetDthShiftV(p);
    if (ZRKGetDthResType(p) == 0) {
        const int32_t w = ZRKGetDthSizeH(p), h = ZRKGetDthSizeV(p);
        // Every row's ends and, for matrices of a sane size, every threshold.
        const bool all = int64_t{w} * h <= 1 << 16;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; x = all || x + 1 == w ? x + 1 : w - 1) ZRKGetDthThresh(p, x, y);
        ZRKGetDthThresh(p, w, h);
    } else {
        ZRKGetDthUBECBlockNumH(p);
        ZRKGetDthUBECBlockNumV(p);
        ZRKGetDthUBECBlockSizeH(p);
        ZRKGetDthUBECBlockSizeV(p);
        const int32_t blocks = ZRKGetDthUBECBlockNum(p), entries = ZRKGetDthUBECBlockSize(p);
        for (int32_t b = 0; b < blocks && b < 4096; ++b)
            for (int32_t e = 0; e < entries; ++e) {
                ZRKGetDthUBECThresh(p, b, e);
                ZRKGetDthUBECOrder(p, b, e);
            }
    }
    ZRKDeleteDthResParser(p, heap.mgr);
    return 0;
}
