// Ordered dither in pixels per second: the dither of one 7200-pixel line to 4 and 8 inks, one-bit
// and two-bit output, on noisy ink values through a 64 x 64 matrix (the kernels alone); and the
// whole band path of the sample colour mode (colour conversion and ordered dither of a two-line
// band of 7200 noisy RGB pixels) on one core.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "halftone/ht_controller.h"
#include "halftone/ordered_dither.h"
#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_mem_mgr.h"
#include "support/sample_ht_job.h"

namespace {

constexpr int32_t kWidth = 7200;

// A 64 x 64 matrix of random values in the stored layout: value + 8192, rows padded by four
// values of the row below.
struct Matrix {
    std::vector<uint16_t> values;
    ZRKDthSingleInfo info{};
    Matrix()
    {
        constexpr int32_t w = 64, h = 64, stride = w + 4;
        std::mt19937 rng(7);
        std::vector<uint16_t> m(size_t(w) * h);
        for (uint16_t &v : m) v = static_cast<uint16_t>(rng() % 4096);
        values.resize(size_t(h) * stride);
        for (int32_t r = 0; r < h; ++r)
            for (int32_t c = 0; c < stride; ++c)
                values[size_t(r) * stride + c] =
                    static_cast<uint16_t>(8192 + m[size_t(c < w ? r : (r + 1) % h) * w + size_t(c % w)]);
        info = {w, h, 0, 1, reinterpret_cast<uint32_t *>(values.data()), stride};
    }
};

void BM_OrderedDitherLine(benchmark::State &state)
{
    const int32_t inks = static_cast<int32_t>(state.range(0)), bits = static_cast<int32_t>(state.range(1));
    static Matrix matrix;
    const int32_t off[2] = {3, 5};
    std::mt19937 rng(11);
    // Rates that rise with the ink value: one rate, or three cumulative ones.
    std::vector<int32_t> rates(256 * 3);
    for (int32_t v = 0; v < 256; ++v) {
        if (bits == 1) {
            rates[size_t(v)] = v * 16;
        } else {
            rates[3 * size_t(v)] = v * 16;
            rates[3 * size_t(v) + 1] = v * 16 * 2 / 3;
            rates[3 * size_t(v) + 2] = v * 16 / 3;
        }
    }
    ZRKSmlColorData rec{256, bits == 1 ? 1 : 3, {}, rates.data()};
    ZRKSmlColorData *pair[2] = {&rec, &rec};
    std::vector<std::vector<uint8_t>> ink(static_cast<size_t>(inks), std::vector<uint8_t>(size_t{kWidth}));
    for (auto &line : ink)
        for (uint8_t &v : line) v = static_cast<uint8_t>(rng());
    std::vector<uint8_t> out(kWidth / 4);
    ZRKMemMgr *mem = ZRKCreateMemMgr(&std::calloc, &std::free);
    ZRKBnrzDither *bd = ZRKCreateBinarizeDither(1, 1, bits, mem);
    int32_t line = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < inks; ++i) {
            int32_t dots[7] = {};
            ZRKBinarizeDither(bd, out.data(), dots, ink[size_t(i)].data(), nullptr, 0, kWidth, &matrix.info, off, pair,
                              line);
        }
        ++line;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kWidth);
    state.counters["ink_px_per_s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * inks, benchmark::Counter::kIsRate);
    ZRKDeleteMemMgr(mem);
}
BENCHMARK(BM_OrderedDitherLine)->ArgNames({"inks", "bits"})->Args({4, 1})->Args({4, 2})->Args({8, 1})->Args({8, 2});

// Colour conversion and ordered dither of the sample colour mode (4 inks, two-bit dots), per band
// of two lines.
void BM_BandPath(benchmark::State &state)
{
    qrtest::SampleHtJob job(kWidth);
    ZRKHtController *hc = job.start();
    if (hc == nullptr || ZRKStartPage(hc, nullptr, job.mgr) != 0) {
        state.SkipWithError("sample job did not start");
        return;
    }
    std::mt19937 rng(5);
    std::vector<uint8_t> planes[6];
    const uint8_t *in[6];
    for (int i = 0; i < 6; ++i) {
        planes[i].resize(kWidth);
        // Smooth gradients with noise, so conversion meets both uniform and varied blocks.
        for (int32_t x = 0; x < kWidth; ++x)
            planes[i][size_t(x)] = static_cast<uint8_t>((x * (i + 1) / 29 + rng() % 8) & 255);
        in[i] = planes[i].data();
    }
    const int32_t colours = ZRKGetHtCtrlHalftoneColorNum(hc), bytes = ZRKGetWriteOutBufSize(hc, 0);
    std::vector<std::vector<uint8_t>> lines(size_t(2 * colours), std::vector<uint8_t>(size_t(bytes)));
    std::vector<uint8_t *> out;
    for (auto &l : lines) out.push_back(l.data());
    int32_t y = 0, any = 0;
    for (auto _ : state) {
        if (ZRKHalftone(hc, out.data(), &any, in, nullptr, kWidth, 0, 2, y) != 0) {
            state.SkipWithError("band failed");
            break;
        }
        y += 2;
    }
    state.SetItemsProcessed(state.iterations() * 2 * kWidth);
}
BENCHMARK(BM_BandPath);

} // namespace

BENCHMARK_MAIN();
