/*
 * Passes when the table's largest entry, rounded up to a whole node, is at most lastNode.
 */
#include "htlib/zrk_lut_pre_table.h"

bool ZRKLutPreTableFits(const uint32_t *pre, uint32_t lastNode)
{
    if (pre == nullptr) return false;
    uint32_t top = 0;
    for (int y = 0; y < 256; ++y)
        if (pre[y] > top) top = pre[y];
    return ((static_cast<uint64_t>(top) + 255) >> 8) <= lastNode;
}
