// The SML resource over any bytes: every rate, weight and double gamma of every ink it accepts.
// Input: the resource.
#include <cstdint>
#include <cstring>

#include "fuzz/zrk_fuzz.h"
#include "htlib/zrk_sml_res.h"

// Parses the input as an SML resource and walks up to 12 ink codes from the parser's own list,
// using the counts it reports for each code as the bounds of the dot and level loops.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact res(data, size);
    qrfuzz::ZrkHeap heap;
    ZRKSmlResParser *p = ZRKCreateSmlResParser(res.data(), res.size(), &std::strncmp, heap.mgr);
    if (p == nullptr) return 0;
    for (int32_t i = 0; i < p->ink_count && i < 12; ++i) {
        const int32_t code = p->codes[i];
        const int32_t grad = ZRKGetSmlGradNum(p, code);
        const int32_t dots = ZRKGetSmlDotNum(p, code);
        ZRKGetSmlMaxValue(p, code);
        ZRKGetSmlDoubleGamma0(p, code);
        ZRKGetSmlDoubleGamma255(p, code);
        // With 3 dots this runs from -1 to 3, so both ends are overstepped by one.
        for (int32_t dot = -1; dot <= dots; ++dot) {
            ZRKGetSmlDotWeight(p, code, dot);
            for (int32_t level = -1; level <= grad && level < 4096; ++level) ZRKGetSmlGenerateRate(p, code, dot, level);
        }
    }
    ZRKGetSmlGradNum(p, -1);
    ZRKDeleteSmlResParser(p, heap.mgr);
    return 0;
}
