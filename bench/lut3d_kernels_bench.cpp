// Throughput of the 3D LUT Normal kernels: 4 and 12 inks, flat input (every block uniform and
// smoothed) and noisy input (most blocks converted pixel by pixel), in source pixels per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "colour/intermediate_data.h"
#include "colour/lut3d_kernels.h"
#include "htlib/zrk_mem_mgr.h"
#include "support/lut3d_fixture.h"

namespace {

constexpr int kWidth = 4096;

template <int N>
void BM_Lut3DNormal(benchmark::State &state)
{
    const bool noisy = state.range(0) != 0;
    static qrtest::Lut3DFixture lut(N, qrtest::CoordinateInk, qrtest::SpreadPreTable);
    ZRKMemMgr *mem = ZRKCreateMemMgr(&std::calloc, &std::free);
    const int32_t off[12] = {};
    ZRKIntermediateData *buf = ZRKCreateIntermediateData(N, kWidth, 1, 0, off, -1, mem);

    std::mt19937 rng(42);
    std::vector<uint8_t> planes[6];
    for (int p = 0; p < 6; ++p) {
        planes[p].resize(kWidth);
        for (int x = 0; x < kWidth; ++x)
            planes[p][x] = noisy ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(60 + 40 * (p % 3));
    }
    const uint8_t *ptrs[6];
    for (int p = 0; p < 6; ++p) ptrs[p] = planes[p].data();
    const uint8_t zero = 0;
    const uint8_t *attrs[2] = {&zero, &zero};
    const ZRKPRCL2LutColorData *pair[2] = {lut.record(), lut.record()};
    uint32_t seed = 1;
    for (auto _ : state) {
        const uint8_t **holder = ptrs;
        benchmark::DoNotOptimize(ZRKLut3DNormal<N>(pair, nullptr, buf, seed++, 1, 1, 1, &holder, attrs, 0, 0, kWidth));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * 2); // two lines per call
    state.SetLabel(noisy ? "noisy" : "flat");
    ZRKDeleteMemMgr(mem);
}

BENCHMARK_TEMPLATE(BM_Lut3DNormal, 4)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_Lut3DNormal, 12)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
