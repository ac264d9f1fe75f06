// 3D LUT records for kernel tests and benchmarks: a 64 x 64 x 64 node table packed like the real
// one, from a per-node ink function, and a pre-table from a per-level function. The builder
// refuses a pre-table that breaks the record's invariant (non-decreasing, level 0 on node 0 and
// level 255 on node 63, both with fraction 0).
#ifndef QRELL_TEST_SUPPORT_LUT3D_FIXTURE_H
#define QRELL_TEST_SUPPORT_LUT3D_FIXTURE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "colour/lut_color_data.h"

namespace qrtest {

using NodeInkFn = std::function<uint8_t(int q0, int q1, int q2, int ink)>;
using PreTableFn = std::function<uint32_t(int level)>;

class Lut3DFixture {
public:
    Lut3DFixture(int inks, const NodeInkFn &ink, const PreTableFn &pre);
    Lut3DFixture(const Lut3DFixture &) = delete;
    Lut3DFixture &operator=(const Lut3DFixture &) = delete;

    const ZRKPRCL2LutColorData *record() const { return &record_; }
    ZRKPRCL2LutColorData *mutable_record() { return &record_; }

private:
    std::vector<uint32_t> nodes_;
    ZRKPRCL2LutColorData record_{};
};

// Ink k of node (q0, q1, q2) = q[k % 3] + 64 * (k / 3): every node tells its own coordinates.
uint8_t CoordinateInk(int q0, int q1, int q2, int ink);
// Level y on node y / 4 (63 from 252 on) with fraction 0: no offset moves a lookup.
uint32_t FlatPreTable(int level);
// Level y at y x 63 / 255 grid cells: fractions spread over the cell.
uint32_t SpreadPreTable(int level);

} // namespace qrtest

#endif
