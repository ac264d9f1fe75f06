/*
 * Turns an arbitrary byte string into image parameters and pixels, codes them with the library,
 * then decodes the object twice: with the library and with DecodeRhv2Object. The library's result
 * is checked against the source first, and the independent result is then compared with it, so
 * agreement ties both to the source. The first failed check ends the run.
 */
#include "support/rhv2_round_trip.h"

#include <algorithm>
#include <vector>

#include "output/rhv2_codec.h"
#include "support/rhv2_decoder.h"

namespace qrtest {

// Returns null on success, otherwise a string literal the caller must not free. Empty input is
// valid and gives the smallest width and line count.
const char *Rhv2ObjectRoundTrip(const uint8_t *data, size_t size)
{
    size_t used = 0;
    // Yields 0 once the input is used up. `used` never passes `size`, so `size - used` below
    // cannot wrap.
    const auto u8 = [&]() -> uint8_t { return used < size ? data[used++] : 0; };
    const unsigned type = u8() % 3;
    const unsigned low = u8();
    // Width is 1 to 2048: bytes FF 07 give 2047 % 2048 + 1 = 2048. `low` is read in its own
    // statement because the operands of | have no fixed evaluation order.
    const unsigned width = (low | unsigned{u8()} << 8) % 2048 + 1;
    const int lines = u8() % 16 + 1;
    const unsigned channels = Rhv2GetColorSize(type);
    const int stride = static_cast<int>(width * channels) + u8() % 8;
    std::vector<uint8_t> src(static_cast<size_t>(stride) * lines);
    // Missing pixel bytes stay zero and surplus input is ignored.
    std::copy_n(data + used, std::min(src.size(), size - used), src.begin());

    const int object_size = Rhv2GetRhv2BufSize(0, static_cast<int>(type), width, lines, stride);
    const int image_size = Rhv2GetRhv2BufSize(1, static_cast<int>(type), width, lines, stride);
    const int work_size = Rhv2GetWorkBufSize(static_cast<int>(type), width, lines);
    if (object_size <= 0 || image_size <= 0 || work_size <= 0) return "no buffer sizes for a valid object";
    std::vector<uint8_t> object(static_cast<size_t>(object_size)), work(static_cast<size_t>(work_size));
    int length = -1;
    if (Rhv2CompDecomp(0, type, width, lines, stride, src.data(), object.data(), work.data(), &length) != 0)
        return "a valid block of lines was not coded";
    if (length <= 0 || length > object_size) return "the object length is outside its buffer";
    object.resize(static_cast<size_t>(length)); // a read past the object shows

    // The library's decoder: the lines, and zeros behind each line up to the stride.
    std::vector<uint8_t> image(static_cast<size_t>(image_size), 0xA5), decode_work(static_cast<size_t>(work_size));
    int image_length = -1;
    if (Rhv2CompDecomp(1, type, width, lines, stride, object.data(), image.data(), decode_work.data(), &image_length,
                       object.size()) != 0)
        return "the library does not decode the object";
    if (image_length != image_size) return "the decoded size is not lines x stride";
    const size_t line_bytes = size_t{width} * channels;
    for (int y = 0; y < lines; ++y) {
        const uint8_t *want = src.data() + static_cast<size_t>(y) * stride;
        const uint8_t *got = image.data() + static_cast<size_t>(y) * stride;
        if (!std::equal(want, want + line_bytes, got)) return "a line the library decoded differs from its source";
        // The image buffer was filled with 0xA5, so a padding byte the library never wrote shows
        // up here.
        if (std::any_of(got + line_bytes, got + stride, [](uint8_t b) { return b != 0; }))
            return "the library left bytes behind a line unset";
    }

    const unsigned coded_width = std::max(width, 3u);
    const auto independent = DecodeRhv2Object(object.data(), object.size(), coded_width);
    if (!independent || independent->channels != channels || independent->lines != static_cast<uint32_t>(lines))
        return "the object does not decode independently";
    for (int y = 0; y < lines; ++y) {
        const uint8_t *mine = image.data() + static_cast<size_t>(y) * stride;
        // Independent rows have no stride padding. At width 1 they are 3 pixels apart, and only
        // the first is compared.
        const uint8_t *theirs = independent->pixels.data() + static_cast<size_t>(y) * coded_width * channels;
        if (!std::equal(mine, mine + line_bytes, theirs)) return "the two decoders differ";
    }
    return nullptr;
}

} // namespace qrtest
