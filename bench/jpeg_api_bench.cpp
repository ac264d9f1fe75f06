// The band JPEG encoder on a 7200 x 64-row RGBX band, coded as one image object the way the
// image-object senders do: 8-bit and 12-bit-DC parameters, photo-like and white content.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "output/jpeg_api.h"

namespace {

// Each iteration codes the same band with a fresh encoder: it opens the image, feeds eight rows at
// a time, drains the coder after each feed and then closes. The stages share one output buffer
// that is overwritten as they go, so only the lengths are added up, giving the bytes per band.
constexpr int kWidth = 7200;
constexpr int kRows = 64;
constexpr int kStride = kWidth * 4;
constexpr int kBuffer = 32768;

std::vector<uint8_t> Band(bool white)
{
    // The fill also sets the fourth byte of each pixel, which the loop below leaves at 255.
    std::vector<uint8_t> px(static_cast<size_t>(kStride) * kRows, 0xFF);
    if (white) return px;
    std::mt19937 rng(5);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t *p = px.data() + static_cast<size_t>(y) * kStride + static_cast<size_t>(x) * 4;
            const int noise = static_cast<int>(rng() % 17) - 8;
            // Noise of -8 to 8 can push a ramp out of byte range, so the sums are clamped rather
            // than left to wrap: in row 63 the second channel can reach 128 + 126 + 8 = 262 and
            // becomes 255.
            p[0] = static_cast<uint8_t>(std::clamp((x / 28) % 256 + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(128 + (y * 2) + noise, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(255 - (x / 40) % 256 + noise, 0, 255));
        }
    }
    return px;
}

void BM_JpegBand(benchmark::State &state)
{
    const bool twelveBit = state.range(0) != 0;
    const auto px = Band(state.range(1) != 0);
    std::vector<uint8_t> buf(kBuffer);
    uint64_t bytes = 0;
    for (auto _ : state) {
        auto api = std::make_unique<CJpegAPI>();
        // The two parameter sets differ only in the seventh and tenth values: 0 and 1, or 1 and 16
        // for the 12-bit case.
        SDataPattern p{0, 2, 0, 1, 2, 1, twelveBit ? 1 : 0, 1, 0, twelveBit ? 16 : 1};
        int len = 0;
        api->Open(buf.data(), &len, kBuffer, kWidth, kRows, &p, kStride, nullptr, 0);
        bytes += static_cast<uint64_t>(len);
        for (int y = 0; y < kRows; y += 8) {
            // One feed of eight rows may take several Compress calls; a return of 3 ends the
            // drain, and the lengths of the calls before it are counted.
            api->SetData(px.data() + static_cast<size_t>(y) * kStride, kBuffer);
            while (api->Compress(buf.data(), &len) != 3) bytes += static_cast<uint64_t>(len);
        }
        api->Close(buf.data(), &len, kBuffer);
        bytes += static_cast<uint64_t>(len);
        benchmark::DoNotOptimize(buf.data());
    }
    const double pixels = static_cast<double>(state.iterations()) * kWidth * kRows;
    state.counters["Mpx/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsRate);
    state.counters["bytes/band"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_JpegBand)->ArgNames({"12bit", "white"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1});

} // namespace

BENCHMARK_MAIN();
