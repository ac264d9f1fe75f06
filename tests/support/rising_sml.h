// A working SML record for the binariser benchmarks: 256 levels whose rates rise with the ink
// value, one rate a level for one-bit output or three cumulative ones for two-bit output.
#ifndef QRELL_TEST_SUPPORT_RISING_SML_H
#define QRELL_TEST_SUPPORT_RISING_SML_H

#include <cstdint>
#include <vector>

#include "htlib/zrk_sml_data.h"

namespace qrtest {

struct RisingSml {
    std::vector<int32_t> rates;
    ZRKSmlColorData rec{};
    ZRKSmlColorData *pair[2] = {&rec, &rec};

    explicit RisingSml(int32_t bits) : rates(256 * 3)
    {
        for (int32_t v = 0; v < 256; ++v) {
            if (bits == 1) {
                rates[size_t(v)] = v * 16;
            } else {
                rates[3 * size_t(v)] = v * 16;
                rates[3 * size_t(v) + 1] = v * 16 * 2 / 3;
                rates[3 * size_t(v) + 2] = v * 16 / 3;
            }
        }
        rec = {256, bits == 1 ? 1 : 3, {}, rates.data()};
    }
    RisingSml(const RisingSml &) = delete;
    RisingSml &operator=(const RisingSml &) = delete;
};

} // namespace qrtest

#endif
