// What a decoded page shows on paper, for the tools' previews and the tests that hold the page
// against the picture it was printed from: the light a dot of each printer colour takes from white
// paper, and how closely the page's region means follow the picture's.
#ifndef QRELL_TEST_SUPPORT_PAPER_COLOUR_H
#define QRELL_TEST_SUPPORT_PAPER_COLOUR_H

#include <cstdint>
#include <vector>

namespace qrtest {

// What a full dot of a colour code takes from white (red, green, blue); a smaller dot takes its
// share of it.
struct Absorb {
    int r, g, b;
};
Absorb absorb_of(uint8_t code);

// The correlation of two series of the same length; 0 when either is constant.
double correlation(const std::vector<double> &a, const std::vector<double> &b);

} // namespace qrtest

#endif
