// qrchart: writes the sample colour test chart (ramps, primaries, text-like edges) as a PNM page.
//   qrchart [--grey] WIDTH HEIGHT OUT.pnm
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/sample_chart.h"

int main(int argc, char **argv)
{
    int first = 1;
    int channels = 3;
    if (argc > 1 && std::strcmp(argv[1], "--grey") == 0) {
        channels = 1;
        first = 2;
    }
    if (argc - first != 3) {
        std::fprintf(stderr, "usage: qrchart [--grey] WIDTH HEIGHT OUT.pnm\n");
        return 2;
    }
    const long width = std::strtol(argv[first], nullptr, 10);
    const long height = std::strtol(argv[first + 1], nullptr, 10);
    if (width < 1 || height < 1 || width > 100000 || height > 1000000) {
        std::fprintf(stderr, "qrchart: width and height must be 1 to 100000 and 1 to 1000000\n");
        return 2;
    }
    const qrtest::Chart chart = qrtest::sample_chart(static_cast<int>(width), static_cast<int>(height), channels);
    if (!qrtest::write_pnm(chart, argv[first + 2])) {
        std::fprintf(stderr, "qrchart: cannot write %s\n", argv[first + 2]);
        return 1;
    }
    return 0;
}
