#include "colour/lut_kernel.h"

#include "htlib/zrk_lut_pre_table.h"

namespace lutk {

// The same check the slice builder ran when it made the record.
bool PreTableFits(const uint32_t *pre, uint32_t lastNode)
{
    return ZRKLutPreTableFits(pre, lastNode);
}

bool DecodeTableFits(const uint32_t *decode)
{
    for (int i = 0; i < 256; ++i)
        if (decode[i] > 0xFFFF) return false;
    return true;
}

} // namespace lutk
