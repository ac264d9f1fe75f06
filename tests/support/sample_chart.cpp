/*
 * Computes a test chart from pixel coordinates alone, so a row can be made without its neighbours
 * or a whole-page buffer. Pixel picks the colour at one point, sample_chart_row turns a line of
 * such colours into RGB or grey bytes, and sample_chart stacks those lines into one tightly packed
 * buffer. The page set is built by rotating the rows of a single finished chart, and a chart can
 * be written out as a binary PNM file. The size check is separate: nothing here calls it before
 * allocating.
 */
#include "support/sample_chart.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>

namespace qrtest {

namespace {

// 5 x 7 block letters of "QRELL 0123" for the text-like rows.
constexpr uint8_t kGlyphs[][7] = {
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, // Q
    {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}, // R
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, // E
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, // L
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, // L
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // space
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}, // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}, // 3
};
constexpr int kGlyphCount = sizeof(kGlyphs) / sizeof(kGlyphs[0]);

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kPrimaries[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0},
                              {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 255}};

Rgb Pixel(int width, int height, int x, int y)
{
    // Six horizontal zones: grey ramp, colour ramps, primaries, strokes, letters, checker.
    const int zone = std::min(5, y * 6 / std::max(1, height));
    // Runs from 0 at the left edge to exactly 255 at the right; a width of 1 would divide by zero,
    // so it gets 0.
    const int ramp = width > 1 ? x * 255 / (width - 1) : 0;
    const auto v = static_cast<uint8_t>(ramp);
    const auto inv = static_cast<uint8_t>(255 - ramp);
    switch (zone) {
    case 0: return {inv, inv, inv};
    case 1: {
        // Cyan, magenta, yellow, red, green and blue ramps side by side in thin bands.
        const int band = (y % 48) / 8;
        const Rgb ends[] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
        const Rgb e = ends[band];
        // Fades from white at the left to the end colour at the right. For an end of 0, ramp 51
        // gives 255 - 255 * 51 / 255 = 204; an end of 255 stays 255 throughout.
        auto mix = [&](uint8_t end) { return static_cast<uint8_t>(255 - (255 - end) * ramp / 255); };
        return {mix(e.r), mix(e.g), mix(e.b)};
    }
    case 2: return kPrimaries[std::min(7, x * 8 / std::max(1, width))];
    case 3: {
        // Vertical strokes 1, 2, 3 and 4 pixels wide with equal gaps, then a diagonal.
        const int cell = x % 40;
        // Stroke widths repeat every 160 pixels: x = 81 lies in the third cell, so w is 3 and cell
        // is 1, which is black.
        const int w = 1 + (x / 40) % 4;
        if (cell < w) return {0, 0, 0};
        if ((x + y) % 23 == 0) return {0, 0, 0};
        return {255, 255, 255};
    }
    case 4: {
        const int scale = 3;
        // A letter cell is 6 x 9 glyph dots, each 3 pixels square, hence 18 x 27 pixels. The sixth
        // column and the last two rows stay white as spacing.
        const int gx = x / (6 * scale);
        const int col = (x / scale) % 6;
        const int row = (y / scale) % 9;
        if (col < 5 && row < 7) {
            const uint8_t bits = kGlyphs[gx % kGlyphCount][row];
            // Bit 4 is the leftmost of the five columns: 0x0E, the top of the Q, sets columns 1 to
            // 3.
            if ((bits >> (4 - col)) & 1)
                return gx % 3 == 0 ? Rgb{0, 0, 0} : (gx % 3 == 1 ? Rgb{200, 0, 0} : Rgb{0, 0, 160});
        }
        return {255, 255, 255};
    }
    default: return ((x ^ y) & 1) != 0 ? Rgb{0, 0, 0} : Rgb{v, 255, inv};
    }
}

} // namespace

bool chart_fits_in_memory(long width, long height, int channels, int copies, std::string *why)
{
    // Negative sizes count as zero. The arithmetic is in 64 bits so that it does not depend on the
    // width of size_t.
    const uint64_t bytes = uint64_t(std::max(0L, width)) * uint64_t(std::max(0L, height)) * uint64_t(channels);
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    const uint64_t memory = pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : 0;
    const uint64_t need = bytes * uint64_t(std::max(1, copies));
    constexpr uint64_t kMiB = 1 << 20;
    // Dividing back by the copies exposes a product that wrapped. When sysconf gives no answer
    // memory is 0, and the comparison with it is skipped.
    if (need / uint64_t(std::max(1, copies)) != bytes || need > std::numeric_limits<size_t>::max() / 2 ||
        (memory != 0 && need > memory)) {
        *why = std::to_string(width) + " x " + std::to_string(height) + " pixels need " + std::to_string(need / kMiB) +
               " MiB of memory; the machine has " + std::to_string(memory / kMiB) + " MiB";
        return false;
    }
    return true;
}

// The caller provides width * channels bytes at out; any channel count other than 1 writes three
// bytes a pixel.
void sample_chart_row(int width, int height, int channels, int y, uint8_t *out)
{
    for (int x = 0; x < width; ++x) {
        const Rgb p = Pixel(width, height, x, y);
        if (channels == 1) {
            // The weights add up to 256, so white stays 255 after the shift; pure red gives 255 *
            // 77 >> 8 = 76.
            out[x] = static_cast<uint8_t>((p.r * 77 + p.g * 150 + p.b * 29) >> 8);
        } else {
            out[3 * x] = p.r;
            out[3 * x + 1] = p.g;
            out[3 * x + 2] = p.b;
        }
    }
}

Chart sample_chart(int width, int height, int channels)
{
    Chart c;
    c.width = width;
    c.height = height;
    c.channels = channels;
    c.pixels.resize(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        sample_chart_row(width, height, channels, y, c.pixels.data() + static_cast<size_t>(y) * width * channels);
    return c;
}

std::vector<Chart> sample_chart_pages(int width, int height, int channels, int pages)
{
    const Chart chart = sample_chart(width, height, channels);
    const size_t row = static_cast<size_t>(width) * channels;
    std::vector<Chart> all;
    for (int k = 0; k < pages; ++k) {
        Chart c = chart;
        for (int y = 0; y < height; ++y) {
            // The inner remainder keeps the sum from going negative on later pages. With height
            // 100 and k = 1, row 0 comes from row 83 and row 17 from row 0.
            const int from = (y + height - (17 * k) % height) % height;
            std::copy(chart.row(from), chart.row(from) + row, c.pixels.begin() + static_cast<ptrdiff_t>(y * row));
        }
        all.push_back(std::move(c));
    }
    return all;
}

bool write_pnm(const Chart &chart, const std::string &path)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P%d\n%d %d\n255\n", chart.channels == 1 ? 5 : 6, chart.width, chart.height);
    const bool ok = std::fwrite(chart.pixels.data(), 1, chart.pixels.size(), f) == chart.pixels.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

} // namespace qrtest
