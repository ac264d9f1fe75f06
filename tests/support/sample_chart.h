// The sample colour test chart: grey and colour ramps, blocks of the primaries and secondaries,
// and text-like edges (strokes one to four pixels wide, small block letters, a fine checker), as
// RGB or grey pixels of any size. The command-line host's sample page, the end-to-end tests and
// the benchmarks print it.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_CHART_H
#define QRELL_TEST_SUPPORT_SAMPLE_CHART_H

#include <cstdint>
#include <string>
#include <vector>

namespace qrtest {

struct Chart {
    int width = 0;
    int height = 0;
    int channels = 3; // 3 RGB, 1 grey
    std::vector<uint8_t> pixels;
    const uint8_t *row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * channels; }
};

Chart sample_chart(int width, int height, int channels = 3);
// Charts for the pages of a job, no two alike: page k is the chart with its rows turned k x 17
// rows down.
std::vector<Chart> sample_chart_pages(int width, int height, int channels, int pages);
// One row of the chart, for pages too long to hold whole.
void sample_chart_row(int width, int height, int channels, int y, uint8_t *out);

// Whether a chart of this size, held `copies` times over (the tools hold it once, or with the
// stream printed from it), fits in the machine's memory and the address space; otherwise a
// message that names the bytes it needs.
bool chart_fits_in_memory(long width, long height, int channels, int copies, std::string *why);

// Binary PNM (P6 for 3 channels, P5 for 1).
bool write_pnm(const Chart &chart, const std::string &path);

} // namespace qrtest

#endif
