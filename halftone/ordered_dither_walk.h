// What the ordered-dither kernels' scalar and vector forms share: the rate-table index of an ink
// value and the walk of the threshold matrix, four columns at a time.
#ifndef QRELL_HALFTONE_ORDERED_DITHER_WALK_H
#define QRELL_HALFTONE_ORDERED_DITHER_WALK_H

#include <algorithm>
#include <cstdint>

#include "htlib/zrk_dth_data.h"

namespace odk {

// The matrix stores its 16-bit thresholds two to a 32-bit word, the first in the low half; on the
// little-endian target that is a plain array of 16-bit values.
typedef uint16_t __attribute__((__may_alias__)) Thresh16;

// The rate-table index of an ink value. A table of up to 256 levels is in 8-bit levels: 8-bit
// values index it directly and 16-bit values by their high byte. The table of direct
// monochrome-photo input is the 256-level table expanded to 16-bit levels, level 256 k + j being
// 8-bit level k plus j / 256, and filled up to level 255 x 256 only: on that scale an 8-bit value v
// is level 256 v, and a 16-bit value is its own level, full ink (0xFF00 to 0xFFFF) on the last
// filled one, just as both widths print full ink on a 256-level table.
constexpr int32_t kExpandedLevels = 0xFFFF;
constexpr uint32_t kExpandedLast = 255u * 256u;

template <typename T>
struct LevelIndex {
    uint32_t shift;
    explicit LevelIndex(int32_t levels) : shift(levels == kExpandedLevels ? 8u : 0u) {}
    uint32_t operator()(T v) const { return uint32_t(v) << shift; }
};

template <>
struct LevelIndex<uint16_t> {
    uint32_t shift, last;
    explicit LevelIndex(int32_t levels)
        : shift(levels < kExpandedLevels ? 8u : 0u),
          last(levels == kExpandedLevels ? kExpandedLast : static_cast<uint32_t>(levels) - 1u)
    {}
    uint32_t operator()(uint16_t v) const { return std::min(uint32_t(v) >> shift, last); }
};

// The matrix position of the group of four pixels about to be binarised: column c of the row that
// starts at s. The padded rows make the group's four thresholds contiguous.
struct MatrixWalk {
    const Thresh16 *th;
    int32_t w, h, c, s, step_v, wrap;

    // The walk from the group at pixel xa (a multiple of four) of nozzle row `nozzle`. The start
    // position is computed once per call, in 64 bits: line numbers run up to INT32_MAX.
    MatrixWalk(const ZRKDthSingleInfo *m, const int32_t *offsets, int64_t xa, int32_t nozzle)
        : th(reinterpret_cast<const Thresh16 *>(m->thresholds)),
          w(m->width),
          h(m->height),
          step_v(m->shift_v * m->stride),
          wrap(m->height * m->stride)
    {
        const int64_t ny = int64_t(nozzle) + offsets[1];
        c = static_cast<int32_t>((offsets[0] + int64_t(m->shift_h) * (ny / m->height) + xa) % w);
        s = static_cast<int32_t>((ny + int64_t(m->shift_v) * ((offsets[0] + xa) / w)) % m->height) * m->stride;
    }

    // The current group's four thresholds; moves on to the next group.
    const Thresh16 *Next()
    {
        const Thresh16 *t = th + s + c;
        c += 4;
        if (c >= w) {
            c -= w;
            s += step_v;
            if (s >= wrap) s -= wrap;
        }
        return t;
    }

    // Moves on past `groups` groups at once: the column wraps as often as the group walk would
    // wrap it, and each wrap moves the row on by shift V, as one step of that walk does.
    void Skip(int64_t groups)
    {
        const int64_t column = c + 4 * groups;
        if (column < w) {
            c = static_cast<int32_t>(column);
            return;
        }
        c = static_cast<int32_t>(column % w);
        s = static_cast<int32_t>((s + column / w % h * step_v) % wrap);
    }
};

} // namespace odk

#endif
