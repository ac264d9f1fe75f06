// The RHV2 object writer on 8-line blocks of 7200-pixel lines, grey and colour, as the image sender
// codes a page: a smooth gradient with fine noise, flat white margins and sharp-edged bars.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "output/rhv2_codec.h"

namespace {

constexpr unsigned kWidth = 7200;
constexpr int kLines = 8;

std::vector<uint8_t> Block(unsigned channels, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> src(size_t{kWidth} * channels * kLines);
    for (int y = 0; y < kLines; ++y) {
        for (unsigned x = 0; x < kWidth; ++x) {
            for (unsigned c = 0; c < channels; ++c) {
                uint8_t v = 255;                                                                   // white margin
                if (x >= 600 && x < 4800) v = static_cast<uint8_t>((x + 40 * c) / 20 + rng() % 4); // gradient
                if (x >= 4800 && x < 6600) v = (x / 90) % 2 ? static_cast<uint8_t>(30 * c) : 220;  // bars
                src[(size_t{kWidth} * y + x) * channels + c] = v;
            }
        }
    }
    return src;
}

void BM_Rhv2Object(benchmark::State &state)
{
    const unsigned type = static_cast<unsigned>(state.range(0));
    const unsigned channels = Rhv2GetColorSize(type);
    const int stride = static_cast<int>(kWidth * channels);
    const std::vector<uint8_t> src = Block(channels, 42);
    std::vector<uint8_t> object(
        static_cast<size_t>(Rhv2GetRhv2BufSize(0, static_cast<int>(type), kWidth, kLines, stride)));
    std::vector<uint8_t> work(static_cast<size_t>(Rhv2GetWorkBufSize(static_cast<int>(type), kWidth, kLines)));
    int length = 0;
    for (auto _ : state) {
        if (Rhv2CompDecomp(0, type, kWidth, kLines, stride, src.data(), object.data(), work.data(), &length) != 0) {
            state.SkipWithError("coding failed");
            break;
        }
        benchmark::DoNotOptimize(object.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
    state.counters["coded/input"] = static_cast<double>(length) / static_cast<double>(src.size());
}

} // namespace

// 0: grey, 1: four channels, 2: three channels
BENCHMARK(BM_Rhv2Object)->Arg(0)->Arg(1)->Arg(2);

BENCHMARK_MAIN();
