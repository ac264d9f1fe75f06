// The packed resource form over any bytes: the container header, the coded stream and the
// ink-planar LUT layout. Input: the resource as the host hands it.
#include <cstdint>

#include "fuzz/zrk_fuzz.h"
#include "htlib/zrk_decompress.h"
#include "htlib/zrk_res_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact res(data, size);
    qrfuzz::ZrkHeap heap;
    ZRKDecompState *state = nullptr;
    if (ZRKDeCompNew(&state, heap.mgr) != 0) qrfuzz::fail("no decoder state");
    const uint8_t *out = nullptr;
    uint32_t out_size = 0;
    if (ZRKDeComp(state, res.data(), static_cast<uint32_t>(res.size()), &out, &out_size, heap.mgr) == 0 &&
        out != res.data()) {
        // The decoded resource and its zero tail are readable to the end.
        volatile uint8_t last = out[out_size + 23];
        (void)last;
        ZRKFreeMem(heap.mgr, const_cast<uint8_t *>(out));
    }
    ZRKDeCompDelete(state, heap.mgr);
    return 0;
}
