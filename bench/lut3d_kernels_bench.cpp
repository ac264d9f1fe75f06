// Throughput of the 3D and 4D LUT kernels in source pixels per second, on flat input (every block
// uniform and smoothed) and noisy input (most blocks converted pixel by pixel). 3D: the Normal
// kernels at scale 1 for 4 and 12 inks; the expansion kernels (one line, scale 2) and the 2:1
// reduction kernels (plain and decode-encode merge) for 4 and 8 inks. 4D: Normal, expansion and
// plain reduction for 4 and 8 inks. Pattern dither: the Normal kernel of each dimension for 4 inks,
// every tone of LUT inks 0 and 2 light (upper values 255). White ink: the 3D white-print Normal
// kernel for 4 inks with the white-ink rule and the reduction on, writing every ink, and the 4D
// under-white Normal kernel for 4 inks with a clear position.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "colour/intermediate_data.h"
#include "colour/lut3d_kernels.h"
#include "colour/lut4d_kernels.h"
#include "colour/lut_pd_kernels.h"
#include "colour/lut_white_kernels.h"
#include "colour/wprint_param.h"
#include "htlib/zrk_mem_mgr.h"
#include "support/lut3d_fixture.h"
#include "support/lut4d_fixture.h"

namespace {

constexpr int kWidth = 4096;

ZRKPRCL2LutColorData *LutRecord(int dims, int N)
{
    static std::unique_ptr<qrtest::Lut3DFixture> luts3[13];
    static std::unique_ptr<qrtest::Lut4DFixture> luts4[13];
    ZRKPRCL2LutColorData *rec;
    if (dims == 3) {
        if (!luts3[N])
            luts3[N] = std::make_unique<qrtest::Lut3DFixture>(N, qrtest::CoordinateInk, qrtest::SpreadPreTable);
        rec = luts3[N]->mutable_record();
    } else {
        if (!luts4[N])
            luts4[N] = std::make_unique<qrtest::Lut4DFixture>(N, qrtest::CoordinateInk4D, qrtest::SpreadPreTable4D);
        rec = luts4[N]->mutable_record();
    }
    // Linear double-gamma tables for the decode-encode merge.
    for (int i = 0; i < 257; ++i) {
        if (i < 256) rec->decode_table[i] = 256u * i;
        rec->encode_table[i] = 32u * (i < 256 ? i : 255);
    }
    // Only the pattern-dither kernels read them.
    rec->pattern_dither_upper[0] = rec->pattern_dither_upper[2] = 255;
    return rec;
}

// White print with the rule and the reduction (threshold 128, curves at 3/4), white in slot 3.
const ZRKColorCvtWPrintParam *WhitePrintBlock()
{
    static ZRKColorCvtWPrintParam wp = [] {
        static int32_t curve[256];
        for (int32_t &f : curve) f = 3072;
        ZRKColorCvtWPrintParam b{};
        b.output_info = 2;
        b.flags = kWPrintFlagWeights | kWPrintFlagReduction;
        b.white_slot = 3;
        for (int k = 0; k < 3; ++k) {
            b.weight[k] = 4096;
            b.cap[k] = 0xFF00000;
        }
        b.maximum = b.scaled_maximum = 0xFF00000;
        b.minimum = b.scaled_minimum = 0x1000000;
        b.multiplier = 1;
        b.threshold = 128;
        b.colour_curve = b.white_curve = curve;
        return b;
    }();
    return &wp;
}

// Runs one kernel over a line pair of kWidth source pixels per iteration; second: the kernel's
// second argument (white-print block); clearPos: the buffer's under-white ink.
void BM_Lut(benchmark::State &state, ZRKColorConvertKernel kernel, int dims, int N, int32_t scale,
            int32_t reductionMethod, int linesRead, const void *second = nullptr, int32_t clearPos = -1)
{
    const bool noisy = state.range(0) != 0;
    const ZRKPRCL2LutColorData *lut = LutRecord(dims, N);
    ZRKMemMgr *mem = ZRKCreateMemMgr(&std::calloc, &std::free);
    const int32_t off[12] = {};
    const int32_t outWidth = scale > 0x10000 ? kWidth / 2 : kWidth * scale;
    ZRKIntermediateData *buf = ZRKCreateIntermediateData(N, outWidth + 1, 1, 0, off, clearPos, mem);
    ZRKSetReductionMethod(buf, reductionMethod);

    std::mt19937 rng(42);
    std::vector<uint8_t> planes[8];
    const uint8_t *ptrs[8];
    for (int p = 0; p < 2 * dims; ++p) {
        planes[p].resize(kWidth);
        for (int x = 0; x < kWidth; ++x)
            planes[p][x] = noisy ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(60 + 40 * (p % dims));
        ptrs[p] = planes[p].data();
    }
    const uint8_t zero = 0;
    const uint8_t *attrs[2] = {&zero, &zero};
    const ZRKPRCL2LutColorData *pair[2] = {lut, lut};
    uint32_t seed = 1;
    for (auto _ : state) {
        const uint8_t **holder = ptrs;
        benchmark::DoNotOptimize(kernel(pair, second, buf, seed++, 1, 1, scale, &holder, attrs, 0, 0, kWidth));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * linesRead);
    state.SetLabel(noisy ? "noisy" : "flat");
    ZRKDeleteMemMgr(mem);
}

// (kernel, dimensions, inks, scale, reduction method, lines read per call)
BENCHMARK_CAPTURE(BM_Lut, Lut3D_Normal_4C, &ZRKLut3DNormal<4>, 3, 4, 1, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut3D_Normal_12C, &ZRKLut3DNormal<12>, 3, 12, 1, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut3D_ExpandH2NxV2_4C, &ZRKLut3DExpandH2NxV2<4>, 3, 4, 2, 0, 1)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut3D_ExpandH2NxV2_8C, &ZRKLut3DExpandH2NxV2<8>, 3, 8, 2, 0, 1)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut3D_ReduceH_4C, &ZRKLut3DReduceH<4>, 3, 4, 0x20001, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut3D_ReduceH_8C, &ZRKLut3DReduceH<8>, 3, 8, 0x20001, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut3D_ReduceHDecodeEncode_4C, &ZRKLut3DReduceH<4>, 3, 4, 0x20001, 1, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut3D_ReduceHDecodeEncode_8C, &ZRKLut3DReduceH<8>, 3, 8, 0x20001, 1, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut4D_Normal_4C, &ZRKLut4DNormal<4>, 4, 4, 1, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut4D_Normal_8C, &ZRKLut4DNormal<8>, 4, 8, 1, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut4D_ExpandH2NxV2_4C, &ZRKLut4DExpandH2NxV2<4>, 4, 4, 2, 0, 1)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut4D_ExpandH2NxV2_8C, &ZRKLut4DExpandH2NxV2<8>, 4, 8, 2, 0, 1)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut4D_ReduceH_4C, &ZRKLut4DReduceH<4>, 4, 4, 0x20001, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut4D_ReduceH_8C, &ZRKLut4DReduceH<8>, 4, 8, 0x20001, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut3D_PdNormal_4C, &ZRKLut3DPdNormal<4>, 3, 4, 1, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut4D_PdNormal_4C, &ZRKLut4DPdNormal<4>, 4, 4, 1, 0, 2)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut3D_WpNormal_4C, &ZRKLut3DWpNormal<4>, 3, 4, 1, 0, 2, WhitePrintBlock())->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_Lut, Lut4D_UnderWhiteNormal_4C, &ZRKLut4DUnderWhiteNormal<4>, 4, 4, 1, 0, 2, nullptr, 1)
    ->Arg(0)
    ->Arg(1);

} // namespace

BENCHMARK_MAIN();
