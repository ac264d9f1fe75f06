/*
 * Builds raster print jobs as bytes from a list of image objects, and measures how far a region of
 * a page strays from expected pixels.
 */
#include "support/prcl3_job_writer.h"

#include <algorithm>
#include <cstdlib>

#include "support/wire_text.h"

namespace qrtest {

Bytes Prcl3Job(uint32_t areaWidth, uint32_t areaHeight, const std::vector<Prcl3ObjectInput> &objects)
{
    ByteWriter b;
    // The 2B counts the parameter bytes after "make": 4 for D:, six 6-byte fields and 3 for A:, 43
    // in all. Adding or resizing a field means changing it.
    b.bytes(wire("1B 28 52 03 00 00 \"L3\" 1B 70 00 2B \"make\" \"D:\" 01 68"));
    b.text("M:").u32be(areaWidth).text("N:").u32be(areaHeight).text("T:").u32be(0).text("L:").u32be(0);
    b.text("W:").u32be(areaWidth).text("H:").u32be(areaHeight).text("A:").u8(2);
    for (const Prcl3ObjectInput &o : objects) {
        // Likewise 26 is 38 bytes: two 4-byte fields plus five of 6.
        b.bytes(wire("1B 6F 00 26 \"mkim\" \"#:\" 00 00 \"D:\" 01 68"));
        b.text("X:").u32be(o.x).text("Y:").u32be(o.y).text("W:").u32be(o.width).text("H:").u32be(o.height);
        b.text("J:").u32be(o.data_y);
        b.bytes(wire("1B 70 00 00 \"proc\""));
        for (size_t k = 0; k < o.chunks.size(); ++k) {
            b.bytes(wire("1B 64 00 0E \"dsnd\" \"#:\" 00 00"));
            // S: is 1 on the object's last chunk only; an object without chunks gets no "dsnd" at
            // all.
            b.text("S:").u16be(k + 1 == o.chunks.size() ? 1 : 0);
            // The chunk's size travels here, since 0E (14) covers just the three fields.
            b.text("+:").u32be(static_cast<uint32_t>(o.chunks[k].size()));
            b.bytes(o.chunks[k]);
        }
    }
    b.bytes(wire("1B 70 00 03 \"endp\" \"E:\" 01 1B 40"));
    return b.take();
}

int Prcl3WorstDifference(const Prcl3Page &page, uint32_t x0, uint32_t y0, const Bytes &pixels, int width, int height,
                         int stride, int bpp)
{
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                // Bytes past the third in a pixel are ignored, so bpp may be 4.
                const int want = pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bpp + c];
                worst = std::max(worst, std::abs(page.at(x0 + x, y0 + y, c) - want));
            }
    return worst;
}

} // namespace qrtest
