// SendData with raster units of the sizes the pass engine produces, into a sink that only counts.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "core/tolvi_spooler.h"

namespace {

int32_t counting_sink(void *param, const uint8_t *, uint32_t len)
{
    *static_cast<uint64_t *>(param) += len;
    return 1;
}

void BM_SendData(benchmark::State &state)
{
    const int packet = static_cast<int>(state.range(0));
    const unsigned unit = static_cast<unsigned>(state.range(1));
    std::vector<char> data(unit, 0x55);
    uint64_t sunk = 0;
    CTolviSpooler spooler(packet, counting_sink, &sunk);
    for (auto _ : state) {
        spooler.SendData(data.data(), unit);
        benchmark::DoNotOptimize(sunk);
    }
    spooler.Flush();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * unit);
}

// Units ending with a flush, as the engine's data sink sends each pass.
void BM_SinkUnit(benchmark::State &state)
{
    const unsigned unit = static_cast<unsigned>(state.range(0));
    std::vector<uint8_t> data(unit, 0x55);
    uint64_t sunk = 0;
    CTolviSpooler spooler(1, counting_sink, &sunk);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TVSpoolerSendDataIRAC(&spooler, data.data(), unit, 1));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * unit);
}

} // namespace

BENCHMARK(BM_SendData)->ArgsProduct({{0, 1}, {512, 8 << 10, 64 << 10, 1 << 20, 8 << 20}});
BENCHMARK(BM_SinkUnit)->Arg(4 << 10)->Arg(100 << 10)->Arg(2 << 20);

BENCHMARK_MAIN();
