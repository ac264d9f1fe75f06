// Throughput of the 3D LUT kernels in source pixels per second, on flat input (every block uniform
// and smoothed) and noisy input (most blocks converted pixel by pixel): the Normal kernels at scale 1
// for 4 and 12 inks; the expansion kernels (one line, scale 2) and the 2:1 reduction kernels (plain
// and decode-encode merge) for 4 and 8 inks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "colour/intermediate_data.h"
#include "colour/lut3d_kernels.h"
#include "htlib/zrk_mem_mgr.h"
#include "support/lut3d_fixture.h"

namespace {

constexpr int kWidth = 4096;

// Runs one kernel over a line pair of kWidth source pixels per iteration.
void BM_Lut3D(benchmark::State &state, ZRKColorConvertKernel kernel, int N, int32_t scale, int32_t reductionMethod,
              int linesRead)
{
    const bool noisy = state.range(0) != 0;
    static std::unique_ptr<qrtest::Lut3DFixture> luts[13];
    if (!luts[N]) luts[N] = std::make_unique<qrtest::Lut3DFixture>(N, qrtest::CoordinateInk, qrtest::SpreadPreTable);
    qrtest::Lut3DFixture &lut = *luts[N];
    // Linear double-gamma tables for the decode-encode merge.
    for (int i = 0; i < 257; ++i) {
        if (i < 256) lut.mutable_record()->decode_table[i] = 256u * i;
        lut.mutable_record()->encode_table[i] = 32u * (i < 256 ? i : 255);
    }
    ZRKMemMgr *mem = ZRKCreateMemMgr(&std::calloc, &std::free);
    const int32_t off[12] = {};
    const int32_t outWidth = scale > 0x10000 ? kWidth / 2 : kWidth * scale;
    ZRKIntermediateData *buf = ZRKCreateIntermediateData(N, outWidth + 1, 1, 0, off, -1, mem);
    ZRKSetReductionMethod(buf, reductionMethod);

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
        benchmark::DoNotOptimize(kernel(pair, nullptr, buf, seed++, 1, 1, scale, &holder, attrs, 0, 0, kWidth));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * linesRead);
    state.SetLabel(noisy ? "noisy" : "flat");
    ZRKDeleteMemMgr(mem);
}

// (kernel, inks, scale, reduction method, lines read per call)
BENCHMARK_CAPTURE(BM_Lut3D, Normal_4C, &ZRKLut3DNormal<4>, 4, 1, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut3D, Normal_12C, &ZRKLut3DNormal<12>, 12, 1, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut3D, ExpandH2NxV2_4C, &ZRKLut3DExpandH2NxV2<4>, 4, 2, 0, 1)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut3D, ExpandH2NxV2_8C, &ZRKLut3DExpandH2NxV2<8>, 8, 2, 0, 1)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut3D, ReduceH_4C, &ZRKLut3DReduceH<4>, 4, 0x20001, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut3D, ReduceH_8C, &ZRKLut3DReduceH<8>, 8, 0x20001, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut3D, ReduceHDecodeEncode_4C, &ZRKLut3DReduceH<4>, 4, 0x20001, 1, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut3D, ReduceHDecodeEncode_8C, &ZRKLut3DReduceH<8>, 8, 0x20001, 1, 2)->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
