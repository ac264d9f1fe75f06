#include "colour/lut_kernel.h"

namespace lutk {

bool PreTableFits(const uint32_t *pre, uint32_t lastNode)
{
    uint32_t top = 0;
    for (int y = 0; y < 256; ++y)
        if (pre[y] > top) top = pre[y];
    return ((static_cast<uint64_t>(top) + 255) >> 8) <= lastNode;
}

bool DecodeTableFits(const uint32_t *decode)
{
    for (int i = 0; i < 256; ++i)
        if (decode[i] > 0xFFFF) return false;
    return true;
}

} // namespace lutk
