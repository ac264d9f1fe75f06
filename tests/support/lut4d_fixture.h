// 4D LUT records for kernel tests and benchmarks: a 32 x 32 x 32 x 32 node table packed like the
// real one, from a per-node ink function, and a pre-table from a per-level function, under the same
// invariant as the 3D fixture (non-decreasing, level 0 on node 0 and level 255 on node 31, both
// with fraction 0).
#ifndef QRELL_TEST_SUPPORT_LUT4D_FIXTURE_H
#define QRELL_TEST_SUPPORT_LUT4D_FIXTURE_H

#include <cstdint>
#include <functional>
#include <vector>

#include "colour/lut_color_data.h"
#include "support/lut3d_fixture.h"

namespace qrtest {

using NodeInk4DFn = std::function<uint8_t(const int q[4], int ink)>;

class Lut4DFixture {
public:
    Lut4DFixture(int inks, const NodeInk4DFn &ink, const PreTableFn &pre);
    Lut4DFixture(const Lut4DFixture &) = delete;
    Lut4DFixture &operator=(const Lut4DFixture &) = delete;

    const ZRKPRCL2LutColorData *record() const { return &record_; }
    ZRKPRCL2LutColorData *mutable_record() { return &record_; }

private:
    std::vector<uint32_t> nodes_;
    ZRKPRCL2LutColorData record_{};
};

// Ink k of node q = q[k % 4] + 32 * (k / 4): every node tells its own coordinates.
uint8_t CoordinateInk4D(const int q[4], int ink);
// Level y at y x 31 / 255 grid cells: fractions spread over the cell.
uint32_t SpreadPreTable4D(int level);

} // namespace qrtest

#endif
