// A gray LUT working record over values the test owns.
#ifndef QRELL_TESTS_HTLIB_ZRK_LUT_GRAY_FIXTURE_H
#define QRELL_TESTS_HTLIB_ZRK_LUT_GRAY_FIXTURE_H

#include <vector>

#include "htlib/zrk_lut_info.h"

// The record points into values and copies nothing, so that vector must outlive it and must not
// reallocate. A later change to an element shows through the record.
inline ZRKLutGrayInfo GrayInfo(std::vector<int32_t> &values, int32_t inks, const std::vector<int32_t> &pos)
{
    ZRKLutGrayInfo gray{};
    gray.values = values.data();
    gray.grid = static_cast<int32_t>(pos.size());
    // Slots past the grid hold -1.
    for (int32_t i = 0; i < kZRKLutMaxGrayGrid; ++i) gray.grid_pos[i] = i < gray.grid ? pos[i] : -1;
    gray.inks = inks;
    gray.gamma = 220;
    gray.ink10_plane = -1;
    return gray;
}

#endif
