// Drives the band JPEG encoder the way the image-object senders do and checks its output
// discipline on every chunk; shared by the 8-bit and the 12-bit oracle tests.
#ifndef QRELL_TESTS_OUTPUT_JPEG_TEST_UTIL_H
#define QRELL_TESTS_OUTPUT_JPEG_TEST_UTIL_H

#include "output/jpeg_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace jpegtest {

// The parameters of the two senders: 12-bit DC with multiplier 16, or plain 8-bit.
inline SDataPattern SenderParams(bool twelveBit, int colourOrder = 0)
{
    SDataPattern p{};
    p.colour_order = colourOrder;
    p.pixel_layout = 2;
    p.sampling = 0;
    p.quality = 1;
    p.conversion_mode = 2;
    p.tone_curve = 1;
    p.dc12 = twelveBit ? 1 : 0;
    p.float_conversion = 1;
    p.ac12 = 0;
    p.quant_multiplier = twelveBit ? 16 : 1;
    return p;
}

// Open forces conversion mode 2; the 16-bit-block converters and the integer DCTs are reached by
// selecting the mode after Open.
class SelectableApi : public CJpegAPI {
public:
    using CJpegAPI::SelectConverter;
};

inline int McuHeight(const SDataPattern &p)
{
    return p.colour_order != 2 && (p.sampling == 1 || p.sampling == 3) ? 16 : 8;
}

// Encodes an image of `height` rows at `stride` bytes; every chunk is appended to the stream.
// A conversion mode other than 2 is selected after Open.
inline std::vector<uint8_t> Encode(const std::vector<uint8_t> &pixels, int width, int height, int stride,
                                   SDataPattern p, int bufferSize = 32768, int conversionMode = 2)
{
    auto api = std::make_unique<SelectableApi>();
    std::vector<uint8_t> buf(static_cast<size_t>(std::max(bufferSize, 4096)));
    std::vector<uint8_t> out;
    int len = -1;
    EXPECT_EQ(api->Open(buf.data(), &len, std::max(bufferSize, 3072), width, height, &p, static_cast<unsigned>(stride),
                        nullptr, 0),
              0);
    EXPECT_EQ(len % 16, 0);
    if (conversionMode != 2) api->SelectConverter(conversionMode);
    out.insert(out.end(), buf.begin(), buf.begin() + len);
    const int mcuHeight = McuHeight(p);
    for (int y = 0; y < height; y += mcuHeight) {
        EXPECT_EQ(api->SetData(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride), bufferSize), 0);
        for (int guard = 0; guard < 100000; ++guard) {
            const int r = api->Compress(buf.data(), &len);
            if (r == 3) {
                EXPECT_EQ(len, 0);
                break;
            }
            if (r == 0) {
                EXPECT_EQ(len, bufferSize);
            } else {
                EXPECT_EQ(len % 16, 0);
            }
            out.insert(out.end(), buf.begin(), buf.begin() + len);
        }
    }
    EXPECT_EQ(api->Close(buf.data(), &len, static_cast<int>(buf.size())), 0);
    EXPECT_EQ(len % 16, 0);
    out.insert(out.end(), buf.begin(), buf.begin() + len);
    return out;
}

enum class Pattern { White, Flat, Ramp, GreyRamp, Random };

// Pixels of `bpp` bytes whose first three bytes are the colour samples (the rest is 0x5A, which the
// encoder must ignore).
inline std::vector<uint8_t> MakeImage(Pattern pattern, int width, int height, int stride, int bpp, int seed = 1)
{
    std::vector<uint8_t> px(static_cast<size_t>(stride) * static_cast<size_t>(height), 0x5A);
    std::mt19937 rng(static_cast<unsigned>(seed));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t *p =
                px.data() + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * bpp;
            for (int c = 0; c < std::min(bpp, 3); ++c) {
                int v = 255;
                switch (pattern) {
                case Pattern::White: v = 255; break;
                case Pattern::Flat: v = 60 + 50 * c; break;
                case Pattern::Ramp: v = (x * (c + 1) + y * 3 * (3 - c)) % 256; break;
                case Pattern::GreyRamp: v = (x + 2 * y) % 256; break;
                case Pattern::Random: v = static_cast<int>(rng() & 0xFF); break;
                }
                p[c] = static_cast<uint8_t>(v);
            }
        }
    }
    return px;
}

// Offsets of the marker segments of a stream, up to and including SOS.
struct Segment {
    size_t at;
    uint8_t marker;
    size_t size; // whole segment, marker included
};
inline std::vector<Segment> Segments(const std::vector<uint8_t> &s)
{
    std::vector<Segment> segs{{0, 0xD8, 2}};
    size_t at = 2;
    while (at + 4 <= s.size() && s[at] == 0xFF) {
        const size_t size = 2 + (static_cast<size_t>(s[at + 2]) << 8 | s[at + 3]);
        segs.push_back({at, s[at + 1], size});
        at += size;
        if (segs.back().marker == 0xDA) break;
    }
    return segs;
}

// PSNR over the image region of decoded samples (`scale` maps input samples to decoded ones).
inline double Psnr(const std::vector<uint8_t> &px, int width, int height, int stride, int bpp, int order,
                   const std::vector<int> &decoded, int frameWidth, int components, int scale)
{
    double se = 0;
    long n = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                const int src = order == 1 ? 2 - c : c;
                const int in = px[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * bpp + src] * scale;
                const int out = decoded[(static_cast<size_t>(y) * frameWidth + x) * components + c];
                se += double(in - out) * (in - out);
                ++n;
            }
        }
    }
    const double mse = se / static_cast<double>(n) / (double(scale) * scale);
    return mse == 0 ? 200.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace jpegtest

#endif // QRELL_TESTS_OUTPUT_JPEG_TEST_UTIL_H
