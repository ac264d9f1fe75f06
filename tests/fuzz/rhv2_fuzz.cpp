// The RHV2 object writer over any lines: an object of each codec type in buffers of exactly the
// sizes the size functions give, decoded again by the independent decoder to the same pixels.
// Input: the codec type, the width (LE16, from 1 to 2048), the line count (1 to 16) and the extra
// bytes between lines (0 to 7), then the pixels (zeros where the input ends).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "output/rhv2_codec.h"
#include "support/rhv2_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qrfuzz::Front in(data, size);
    const unsigned type = in.u8() % 3;
    const unsigned width = in.u16() % 2048 + 1;
    const int lines = in.u8() % 16 + 1;
    const unsigned channels = Rhv2GetColorSize(type);
    const int stride = static_cast<int>(width * channels) + in.u8() % 8;
    std::vector<uint8_t> src(static_cast<size_t>(stride) * lines);
    std::copy_n(in.rest(), std::min(src.size(), in.rest_size()), src.begin());

    const int object_size = Rhv2GetRhv2BufSize(0, static_cast<int>(type), width, lines, stride);
    const int work_size = Rhv2GetWorkBufSize(static_cast<int>(type), width, lines);
    if (object_size <= 0 || work_size <= 0) qrfuzz::fail("no buffer sizes for a valid object");
    qrfuzz::Exact object(nullptr, static_cast<size_t>(object_size));
    qrfuzz::Exact work(nullptr, static_cast<size_t>(work_size));
    int length = -1;
    if (Rhv2CompDecomp(0, type, width, lines, stride, src.data(), object.data(), work.data(), &length) != 0)
        qrfuzz::fail("a valid block of lines was not coded");
    if (length <= 0 || length > object_size) qrfuzz::fail("the object length is outside its buffer");

    const unsigned coded_width = std::max(width, 3u);
    const auto image = qrtest::DecodeRhv2Object(object.data(), static_cast<size_t>(length), coded_width);
    if (!image || image->channels != channels || image->lines != static_cast<uint32_t>(lines))
        qrfuzz::fail("the object does not decode");
    const size_t line_bytes = size_t{width} * channels;
    for (int y = 0; y < lines; ++y) {
        const uint8_t *want = src.data() + static_cast<size_t>(y) * stride;
        const uint8_t *got = image->pixels.data() + static_cast<size_t>(y) * coded_width * channels;
        if (!std::equal(want, want + line_bytes, got)) qrfuzz::fail("a decoded line differs from its source");
    }
    return 0;
}
