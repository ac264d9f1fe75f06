// Hybrid error diffusion in pixels per second: one 7200-pixel line to 4 and 8 inks, one-bit and
// two-bit output, on noisy ink values through a 64 x 64 matrix (one binariser per ink, the calls
// the every-colour driver makes per line). The whole band path with error diffusion is
// BM_BandPath/halftone:5 and :6 of ordered_dither_bench.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "colour/intermediate_data.h"
#include "halftone/dither_matrix_fixture.h"
#include "halftone/hybrid_ed.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_rand_num.h"
#include "htlib/zrk_sml_data.h"
#include "support/rising_sml.h"

namespace {

// Each iteration takes one line through the inks in turn. Each ink has its own binariser, while
// the intermediate buffer, the random source, the matrix and the output line are shared. The line
// number keeps rising across iterations, so a run resembles one long page rather than the same
// line repeated.
constexpr int32_t kWidth = 7200;

DitherMatrixFixture &Matrix()
{
    // Built on first use and kept for the later benchmarks; the fixed seed gives the same values,
    // 0 to 4095, in each run.
    static DitherMatrixFixture m = [] {
        std::mt19937 rng(7);
        std::vector<int32_t> v(64 * 64);
        for (int32_t &x : v) x = static_cast<int32_t>(rng() % 4096);
        return DitherMatrixFixture(64, 64, 0, 1, std::move(v));
    }();
    return m;
}

void BM_HybridEDLine(benchmark::State &state)
{
    const int32_t inks = static_cast<int32_t>(state.range(0)), bits = static_cast<int32_t>(state.range(1));
    const int32_t type = static_cast<int32_t>(state.range(2));
    const DitherMatrixFixture &matrix = Matrix();
    const int32_t off[2] = {3, 5};
    std::mt19937 rng(11);
    const qrtest::RisingSml sml(bits);
    ZRKSmlColorData *const *pair = sml.pair;
    const ZRKSmlColorData *org[4] = {&sml.rec, &sml.rec, &sml.rec, &sml.rec};
    std::vector<std::vector<uint8_t>> ink(static_cast<size_t>(inks), std::vector<uint8_t>(size_t{kWidth}));
    for (auto &line : ink)
        for (uint8_t &v : line) v = static_cast<uint8_t>(rng());
    // Two-bit dots pack four pixels into a byte, so 7200 pixels need 1800 bytes, and one-bit
    // output fits in half of that. Each ink overwrites the same line, as the dots are not kept.
    std::vector<uint8_t> out(kWidth / 4);
    ZRKMemMgr *mem = ZRKCreateMemMgr(&std::calloc, &std::free);
    const int32_t inkOff[12] = {};
    ZRKIntermediateData *buffer = ZRKCreateIntermediateData(inks, kWidth, 1, 0, inkOff, -1, mem);
    ZRKRandNum *random = ZRKCreateRandNum(mem);
    std::vector<ZRKBnrzHybridED *> bnrz;
    for (int32_t i = 0; i < inks; ++i)
        bnrz.push_back(ZRKCreateBinarizeHybridED(0, 720, 720, 1, 1, bits, type, i, org, buffer, random, mem));
    if (bnrz.back() == nullptr) {
        state.SkipWithError("no binariser");
        ZRKDeleteMemMgr(mem);
        return;
    }
    int32_t line = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < inks; ++i) {
            int32_t dots[7] = {};
            ZRKBnrzHybridED *b = bnrz[size_t(i)];
            ZRKSwitchHybridEDErrorBuff(b, 1);
            // The error pointer is fetched for each ink and line after the switch call, since the
            // binarising call below takes it; the line position is set last, when the line is
            // done.
            int32_t *e = ZRKGetHybridEDErrorBuffer(b, random, line, 0);
            ZRKBinarizeHybridED(b, out.data(), dots, ink[size_t(i)].data(), nullptr, e, 0, kWidth, &matrix.info, off,
                                pair, line);
            ZRKSetHybridEDVPostion(b, line);
        }
        ++line;
        benchmark::DoNotOptimize(out.data());
    }
    // Items are source pixels whatever the ink count. The counter below also multiplies by the
    // inks, so with 8 inks it shows eight times the item rate.
    state.SetItemsProcessed(state.iterations() * kWidth);
    state.counters["ink_px_per_s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * inks, benchmark::Counter::kIsRate);
    // The buffer, the random source and the binarisers were created with this manager and are not
    // released one by one, so this must come after their last use.
    ZRKDeleteMemMgr(mem);
}
BENCHMARK(BM_HybridEDLine)
    ->ArgNames({"inks", "bits", "type"})
    ->Args({4, 1, 6})
    ->Args({4, 2, 6})
    ->Args({8, 1, 6})
    ->Args({8, 2, 6})
    ->Args({4, 2, 5})
    ->Args({8, 2, 5});

} // namespace

BENCHMARK_MAIN();
