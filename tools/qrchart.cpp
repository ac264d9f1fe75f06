// qrchart: writes the sample colour test chart (ramps, primaries, text-like edges) as a PNM page.
//   qrchart [--grey] WIDTH HEIGHT OUT.pnm
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "remove_partial_output.h"
#include "support/sample_chart.h"

int main(int argc, char **argv)
{
    qrtool::remove_partial_outputs_on_signal();
    constexpr const char *kUsage = "usage: qrchart [--grey] WIDTH HEIGHT OUT.pnm\n";
    if (const int status = qrtool::answer_help(argc, argv, "qrchart", kUsage); status >= 0) return status;
    int first = 1;
    int channels = 3;
    if (argc > 1 && std::strcmp(argv[1], "--grey") == 0) {
        channels = 1;
        first = 2;
    }
    if (argc - first != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    char *end_w = nullptr, *end_h = nullptr;
    const long width = std::strtol(argv[first], &end_w, 10);
    const long height = std::strtol(argv[first + 1], &end_h, 10);
    if (*end_w != '\0' || *end_h != '\0' || width < 1 || height < 1 || width > 100000 || height > 1000000) {
        std::fprintf(stderr, "qrchart: width and height must be 1 to 100000 and 1 to 1000000\n");
        return 2;
    }
    // The chart is made whole before it is written.
    std::string why;
    if (!qrtest::chart_fits_in_memory(width, height, channels, 1, &why)) {
        std::fprintf(stderr, "qrchart: too large: %s\n", why.c_str());
        return 1;
    }
    // The file is made first, so that one that cannot be written fails before the chart is drawn;
    // a failed or interrupted run removes it.
    const char *path = argv[first + 2];
    qrtool::PartialOutput out;
    if (!out.open(path)) {
        std::fprintf(stderr, "qrchart: cannot write %s: %s\n", path, out.error().c_str());
        return 1;
    }
    qrtest::Chart chart;
    try {
        chart = qrtest::sample_chart(static_cast<int>(width), static_cast<int>(height), channels);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "qrchart: out of memory for a chart of %ld x %ld pixels\n", width, height);
        return 1;
    }
    char header[64];
    const int header_size =
        std::snprintf(header, sizeof header, "P%d\n%ld %ld\n255\n", channels == 1 ? 5 : 6, width, height);
    if (!out.write(header, static_cast<size_t>(header_size)) || !out.write(chart.pixels.data(), chart.pixels.size()) ||
        !out.commit()) {
        std::fprintf(stderr, "qrchart: cannot write %s: %s\n", path, out.error().c_str());
        return 1;
    }
    return 0;
}
