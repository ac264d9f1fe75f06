/*
 * Maps a printer colour code to the light it takes from white, and computes a Pearson correlation
 * in two passes.
 */
#include "support/paper_colour.h"

#include <cmath>
#include <cstddef>

namespace qrtest {

Absorb absorb_of(uint8_t code)
{
    switch (code) {
    case 0: return {255, 255, 255};
    case 1: return {255, 0, 0};
    case 2: return {0, 255, 0};
    case 3: return {0, 0, 255};
    case 4: return {100, 0, 0};     // light cyan
    case 5: return {0, 100, 0};     // light magenta
    case 7: return {130, 130, 130}; // grey
    case 11: return {60, 60, 60};   // light grey
    default: return {90, 90, 90};
    }
}

double correlation(const std::vector<double> &a, const std::vector<double> &b)
{
    const double n = static_cast<double>(a.size());
    double sa = 0, sb = 0;
    for (size_t i = 0; i < a.size(); ++i) sa += a[i], sb += b[i];
    double cov = 0, va = 0, vb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        cov += (a[i] - sa / n) * (b[i] - sb / n);
        va += (a[i] - sa / n) * (a[i] - sa / n);
        vb += (b[i] - sb / n) * (b[i] - sb / n);
    }
    // An empty series, or one whose deviations are all 0, gives 0 instead of a division by zero;
    // {1, 2, 3} with {2, 4, 6} gives 4 / sqrt(2 * 8) = 1.
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0.0;
}

} // namespace qrtest
