// A dither matrix in the stored form the binarisers walk: 16-bit values (matrix value + 8192) two
// to a word, first in the low half, each row padded so that four values can be read from any
// column; the padding continues the row that lies shift V rows further down.
#ifndef QRELL_TEST_SUPPORT_DITHER_MATRIX_H
#define QRELL_TEST_SUPPORT_DITHER_MATRIX_H

#include <cstdint>
#include <random>
#include <vector>

#include "htlib/zrk_dth_data.h"

namespace qrtest {

class DitherMatrix {
public:
    // values: width x height matrix values (0 to 4095), row by row.
    DitherMatrix(int32_t width, int32_t height, int32_t shiftH, int32_t shiftV, std::vector<int32_t> values);
    // Every value drawn from 0 to 4095.
    static DitherMatrix Random(int32_t width, int32_t height, int32_t shiftH, int32_t shiftV, std::mt19937 &rng);
    DitherMatrix(const DitherMatrix &other);
    DitherMatrix &operator=(const DitherMatrix &other);

    const ZRKDthSingleInfo *info() const { return &info_; }
    ZRKDthSingleInfo *info() { return &info_; }
    int32_t value(int32_t col, int32_t row) const { return values_[size_t(row) * size_t(info_.width) + size_t(col)]; }

private:
    void Store();

    std::vector<int32_t> values_;
    std::vector<uint32_t> stored_;
    ZRKDthSingleInfo info_{};
};

} // namespace qrtest

#endif
