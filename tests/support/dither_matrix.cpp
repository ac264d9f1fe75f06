/*
 * Builds the packed threshold words of a matrix from its plain values and points the info record
 * at them. Both constructors and the assignment end in Store, since the record holds a pointer
 * into the object's own words.
 */
#include "support/dither_matrix.h"

#include <utility>

namespace qrtest {

DitherMatrix::DitherMatrix(int32_t width, int32_t height, int32_t shiftH, int32_t shiftV, std::vector<int32_t> values)
    : values_(std::move(values))
{
    info_.width = width;
    info_.height = height;
    info_.shift_h = shiftH;
    info_.shift_v = shiftV;
    // The even stride leaves at least three padding columns: widths 4 and 5 both give 8.
    info_.stride = (width + 4) & ~1;
    Store();
}

DitherMatrix DitherMatrix::Random(int32_t width, int32_t height, int32_t shiftH, int32_t shiftV, std::mt19937 &rng)
{
    std::uniform_int_distribution<int32_t> value(0, 4095);
    std::vector<int32_t> v(size_t(width) * size_t(height));
    for (int32_t &x : v) x = value(rng);
    return DitherMatrix(width, height, shiftH, shiftV, std::move(v));
}

// Packing again replaces the copied pointer, which still leads to the other object's words.
DitherMatrix::DitherMatrix(const DitherMatrix &other) : values_(other.values_), info_(other.info_)
{
    Store();
}

DitherMatrix &DitherMatrix::operator=(const DitherMatrix &other)
{
    values_ = other.values_;
    info_ = other.info_;
    Store();
    return *this;
}

void DitherMatrix::Store()
{
    const int32_t w = info_.width, h = info_.height, stride = info_.stride;
    stored_.assign((size_t(h) * size_t(stride) + 1) / 2, 0);
    for (int32_t r = 0; r < h; ++r)
        for (int32_t c = 0; c < stride; ++c) {
            // The column wraps too, for matrices narrower than their padding.
            const int32_t v = c < w ? value(c, r) : value((c - w) % w, (r + info_.shift_v) % h);
            const size_t k = size_t(r) * size_t(stride) + size_t(c);
            stored_[k / 2] |= uint32_t(v + 8192) << (16 * (k % 2));
        }
    info_.thresholds = stored_.data();
}

} // namespace qrtest
