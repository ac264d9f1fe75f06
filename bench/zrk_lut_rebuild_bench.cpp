// Throughput of the LUT rebuild: a 17-point 3D LUT resampled onto 64 nodes per axis and a 9-point
// 4D LUT onto 32 nodes per axis, through a non-trivial double gamma, in rebuilt nodes per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

void BM_RebuildLut(benchmark::State &state)
{
    const int dim = static_cast<int>(state.range(0)), inks = static_cast<int>(state.range(1));
    const int grid = dim == 3 ? 17 : 9, count = dim == 3 ? 64 : 32;
    std::mt19937 rng(7);
    // Starting from the ink count makes this a byte count, one byte per ink and node: 17 points, 3
    // axes and 6 inks give 17 * 17 * 17 * 6 = 29,478.
    size_t nodes = inks;
    for (int a = 0; a < dim; ++a) nodes *= grid;
    std::vector<uint8_t> bytes(nodes);
    for (auto &b : bytes) b = static_cast<uint8_t>(rng());
    ZRKLutSrcInfo src{};
    src.nodes = bytes.data();
    src.grid = grid;
    // Spreads the grid over 0..255 with truncating division: 17 points give 0, 15, 31 and so on,
    // and the last is exactly 255.
    for (int i = 0; i < grid; ++i) src.grid_pos[i] = i * 255 / (grid - 1);
    src.inks = inks;
    src.dim = dim;
    src.gamma = 220;
    src.ink10_plane = -1;
    src.duty_factor = dim == 4 ? 1280 : 1024;
    uint32_t dec[256], enc[257];
    int32_t coord[256];
    if (ZRKGetDbgDecTable(dec, 180, 100) != 0 || ZRKGetDbgEncTable(enc, 180, 100) != 0 ||
        ZRKGetSrcLutGridPosIndex(coord, grid, src.grid_pos) != 0) {
        state.SkipWithError("tables");
        return;
    }
    ZRKMemMgr *mem = ZRKCreateMemMgr(&std::calloc, &std::free);
    // Counts nodes without the inks, so rates for different ink counts compare per node: 64^3 is
    // 262,144 and 32^4 is 1,048,576.
    size_t rebuilt = 1;
    for (int a = 0; a < dim; ++a) rebuilt *= count;
    for (auto _ : state) {
        uint32_t *table = ZRKRebuildLut(&src, nullptr, dec, enc, coord, count, mem, nullptr);
        benchmark::DoNotOptimize(table);
        // Freeing within the loop keeps tables from piling up across iterations, and its cost is
        // part of the measured time.
        ZRKFreeMem(mem, table);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rebuilt));
    state.SetLabel(dim == 3 ? "3D 64^3" : "4D 32^4");
    ZRKDeleteMemMgr(mem);
}

BENCHMARK(BM_RebuildLut)->Args({3, 6})->Args({3, 12})->Args({4, 4})->Args({4, 8})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
