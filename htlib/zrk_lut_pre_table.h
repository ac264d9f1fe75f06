// The one check that lets the LUT kernels index node tables without per-pixel tests. The slice
// builder runs it on every record it makes; the kernels run it again at their entry.
#ifndef QRELL_HTLIB_ZRK_LUT_PRE_TABLE_H
#define QRELL_HTLIB_ZRK_LUT_PRE_TABLE_H

#include <cstdint>

// True when every level of the 256-entry pre-table, moved by any offset up to 255, stays on a
// node up to lastNode.
bool ZRKLutPreTableFits(const uint32_t *pre, uint32_t lastNode);

#endif
