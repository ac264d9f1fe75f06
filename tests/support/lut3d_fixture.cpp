/*
 * Builds a lookup record from callbacks: the constructor packs the ink bytes of each node into
 * 32-bit words, then fills and checks the pre-table. The record points into the node vector of the
 * same object, so it is valid only while the fixture lives.
 */
#include "support/lut3d_fixture.h"

#include <stdexcept>

namespace qrtest {

Lut3DFixture::Lut3DFixture(int inks, const NodeInkFn &ink, const PreTableFn &pre)
{
    const int words = (inks + 3) / 4;
    nodes_.assign(static_cast<size_t>(64 * 64 * 64) * words, 0);
    // Ink 1 goes to bits 16 to 23 and ink 2 to bits 8 to 15; ink 5 lands in word 1 at shift 16.
    constexpr int kShift[4] = {0, 16, 8, 24};
    for (int q0 = 0; q0 < 64; ++q0)
        for (int q1 = 0; q1 < 64; ++q1)
            for (int q2 = 0; q2 < 64; ++q2) {
                uint32_t *node = &nodes_[static_cast<size_t>((q0 << 12) | (q1 << 6) | q2) * words];
                for (int k = 0; k < inks; ++k)
                    node[k / 4] |= static_cast<uint32_t>(ink(q0, q1, q2, k)) << kShift[k % 4];
            }
    record_.node_table = nodes_.data();
    for (int y = 0; y < 256; ++y) {
        record_.pre_table[y] = pre(y);
        if (y > 0 && record_.pre_table[y] < record_.pre_table[y - 1])
            throw std::invalid_argument("pre-table decreases");
    }
    if (record_.pre_table[0] != 0 || record_.pre_table[255] != 63u << 8)
        throw std::invalid_argument("pre-table ends off their nodes");
}

uint8_t CoordinateInk(int q0, int q1, int q2, int ink)
{
    const int q[3] = {q0, q1, q2};
    return static_cast<uint8_t>(q[ink % 3] + 64 * ((ink / 3) % 4));
}

uint32_t FlatPreTable(int level)
{
    const int node = level / 4 > 63 ? 63 : level / 4;
    return static_cast<uint32_t>(node) << 8;
}

uint32_t SpreadPreTable(int level)
{
    // Level 128 gives 8095, which is node 31 with fraction 159; level 255 gives exactly 63 << 8.
    return static_cast<uint32_t>(level * 63 * 256 / 255);
}

} // namespace qrtest
