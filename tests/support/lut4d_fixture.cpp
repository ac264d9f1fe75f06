/*
 * Builds a four-axis lookup record from callbacks, packing up to four inks into each node word and
 * rejecting a pre-table that decreases or misses its end nodes.
 */
#include "support/lut4d_fixture.h"

#include <stdexcept>

namespace qrtest {

Lut4DFixture::Lut4DFixture(int inks, const NodeInk4DFn &ink, const PreTableFn &pre)
{
    const int words = (inks + 3) / 4;
    constexpr size_t kNodes = size_t{32} * 32 * 32 * 32;
    nodes_.assign(kNodes * words, 0);
    constexpr int kShift[4] = {0, 16, 8, 24};
    for (size_t i = 0; i < kNodes; ++i) {
        // The flat index holds five bits per axis with q[0] on top, so i = 32768 is node (1, 0, 0,
        // 0).
        const int q[4] = {static_cast<int>(i >> 15), static_cast<int>(i >> 10) & 31, static_cast<int>(i >> 5) & 31,
                          static_cast<int>(i) & 31};
        for (int k = 0; k < inks; ++k) nodes_[i * words + k / 4] |= static_cast<uint32_t>(ink(q, k)) << kShift[k % 4];
    }
    record_.node_table = nodes_.data();
    for (int y = 0; y < 256; ++y) {
        record_.pre_table[y] = pre(y);
        if (y > 0 && record_.pre_table[y] < record_.pre_table[y - 1])
            throw std::invalid_argument("pre-table decreases");
    }
    if (record_.pre_table[0] != 0 || record_.pre_table[255] != 31u << 8)
        throw std::invalid_argument("pre-table ends off their nodes");
}

uint8_t CoordinateInk4D(const int q[4], int ink)
{
    return static_cast<uint8_t>(q[ink % 4] + 32 * (ink / 4));
}

uint32_t SpreadPreTable4D(int level)
{
    // Level 128 gives 3983, which is node 15 with fraction 143.
    return static_cast<uint32_t>(level * 31 * 256 / 255);
}

} // namespace qrtest
