// A dither matrix in the layout the job's dither data have: 16-bit thresholds (matrix value plus
// 8192) two to a 32-bit word, the first in the low half, rows padded to W + 4 (lowest bit cleared)
// with the leading columns of the row shift V further down. Written value by value here, so that
// the kernels are checked against the layout and not against the library's own builder.
#ifndef QRELL_TESTS_HALFTONE_DITHER_MATRIX_FIXTURE_H
#define QRELL_TESTS_HALFTONE_DITHER_MATRIX_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "htlib/zrk_dth_data.h"

struct DitherMatrixFixture {
    int32_t w, h, shift_h, shift_v;
    std::vector<int32_t> values; // h rows of w matrix values, 0 to 4095
    std::vector<uint32_t> words;
    ZRKDthSingleInfo info{};

    DitherMatrixFixture(int32_t width, int32_t height, int32_t sh, int32_t sv, std::vector<int32_t> v)
        : w(width),
          h(height),
          shift_h(sh),
          shift_v(sv),
          values(std::move(v))
    {
        const int32_t stride = (w + 4) & ~1;
        std::vector<uint16_t> t(size_t(h) * stride);
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < stride; ++c) {
                const int32_t row = c < w ? r : (r + sv) % h;
                t[size_t(r) * stride + c] = static_cast<uint16_t>(values[size_t(row) * w + (c < w ? c : c - w)] + 8192);
            }
        words.assign((t.size() + 1) / 2, 0);
        for (size_t i = 0; i < t.size(); ++i) words[i / 2] |= uint32_t(t[i]) << (16 * (i % 2));
        info = {w, h, sh, sv, words.data(), stride};
    }

    // The matrix value a pixel meets: the column runs on with x and the row steps by shift V each
    // time the column wraps; shift H moves the columns of each repetition of the matrix downwards.
    int32_t At(int64_t x, int64_t nozzle, const int32_t *offsets) const
    {
        const int64_t ny = nozzle + offsets[1];
        const int64_t col = (offsets[0] + int64_t(shift_h) * (ny / h) + x) % w;
        const int64_t row = (ny + int64_t(shift_v) * ((offsets[0] + x) / w)) % h;
        return values[size_t(row) * w + size_t(col)];
    }
};

#endif
