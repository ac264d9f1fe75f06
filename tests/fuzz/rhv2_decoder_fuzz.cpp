// The RHV2 decoder over any data, in buffers of exactly the sizes it is documented to use, so that
// any read or write outside them shows. Input: a selector byte, then
// - selector even: an object. Codec type (selector / 2 mod 3), width (LE16, from 1 to 2048), line
//   count (1 to 16) and extra bytes between lines (0 to 7), then the object's bytes. Whenever the
//   independent decoder accepts the object, the library's decoder must give the same pixels.
// - selector odd: coded plane lines. Input kind (mod 16), width (LE16, from 3 to 514), line count
//   (1 to 8), flags (bit 0 source advance 1, bit 1 output padding, bit 2 previous-line mode, bit 3
//   raw fallback), shift bits (0 to 8), extra bytes between lines (0 to 7), then the row address
//   table (lines x channels x 4 bytes, zeros where the input ends) and the coded data.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "output/rhv2_codec.h"
#include "support/rhv2_decoder.h"

namespace {

void DecodeObject(qrfuzz::Front &in, unsigned selector)
{
    const unsigned type = selector / 2 % 3;
    const unsigned width = in.u16() % 2048 + 1;
    const int lines = in.u8() % 16 + 1;
    const unsigned channels = Rhv2GetColorSize(type);
    const int stride = static_cast<int>(width * channels) + in.u8() % 8;
    const qrfuzz::Exact object(in.rest(), in.rest_size());
    const int image_size = Rhv2GetRhv2BufSize(1, static_cast<int>(type), width, lines, stride);
    const int work_size = Rhv2GetWorkBufSize(static_cast<int>(type), width, lines);
    if (image_size <= 0 || work_size <= 0) qrfuzz::fail("no buffer sizes for a valid object");
    qrfuzz::Exact image(nullptr, static_cast<size_t>(image_size));
    qrfuzz::Exact work(nullptr, static_cast<size_t>(work_size));
    int length = -1;
    const int r =
        Rhv2CompDecomp(1, type, width, lines, stride, object.data(), image.data(), work.data(), &length, object.size());
    if (r != 0 && r != -1) qrfuzz::fail("the decoder returned neither 0 nor -1");

    const unsigned coded_width = std::max(width, 3u);
    const auto independent = qrtest::DecodeRhv2Object(object.data(), object.size(), coded_width);
    if (!independent || independent->lines != static_cast<uint32_t>(lines) || independent->channels != channels) return;
    if (r != 0) qrfuzz::fail("the library refused an object the independent decoder reads");
    if (length != image_size) qrfuzz::fail("the decoded size is not lines x stride");
    for (int y = 0; y < lines; ++y) {
        const uint8_t *mine = image.data() + static_cast<size_t>(y) * stride;
        const uint8_t *theirs = independent->pixels.data() + static_cast<size_t>(y) * coded_width * channels;
        if (!std::equal(mine, mine + width * channels, theirs)) qrfuzz::fail("the two decoders differ");
    }
}

void DecodePlanes(qrfuzz::Front &in)
{
    // Channels per input kind; kind 2 is refused.
    static const int kChannels[16] = {4, 4, 4, 4, 1, 1, 1, 1, 1, 1, 5, 5, 5, 5, 4, 3};
    Rhv2Param p{};
    p.kind = in.u8() % 16;
    p.width = in.u16() % 512 + 3;
    p.lines = in.u8() % 8 + 1;
    const unsigned flags = in.u8();
    p.source_advance = flags & 1 ? 1 : 2;
    p.output_padding = flags >> 1 & 1;
    p.previous_line = flags >> 2 & 1;
    p.raw_fallback = flags >> 3 & 1;
    p.shift_bits = in.u8() % 9;
    p.bounds_mode = 2;
    const size_t channels = static_cast<size_t>(kChannels[p.kind]);
    const size_t line_bytes = static_cast<size_t>(p.width) * channels;
    p.stride = static_cast<int32_t>(line_bytes + in.u8() % 8);
    const size_t row = p.source_advance == 1 ? (line_bytes + 7) / 8 * 8 : static_cast<size_t>(p.stride);

    const size_t table_size = static_cast<size_t>(p.lines) * channels * 4;
    qrfuzz::Exact table(nullptr, table_size);
    std::copy_n(in.rest(), std::min(table_size, in.rest_size()), table.data());
    const size_t skip = std::min(table_size, in.rest_size());
    const qrfuzz::Exact coded(in.rest() + skip, in.rest_size() - skip);
    qrfuzz::Exact out(nullptr, row * static_cast<size_t>(p.lines));
    qrfuzz::Exact work(nullptr, line_bytes);
    const int r = Vip2Rhv2Decompress(coded.data(), coded.size(), out.data(), table.data(), work.data(), &p);
    if (r != 0 && r != -1) qrfuzz::fail("the decoder returned neither 0 nor -1");
    if (p.kind == 2 && r != -1) qrfuzz::fail("kind 2 was not refused");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qrfuzz::Front in(data, size);
    const unsigned selector = in.u8();
    if (selector % 2 == 0)
        DecodeObject(in, selector);
    else
        DecodePlanes(in);
    return 0;
}
