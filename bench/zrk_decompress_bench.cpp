// Decoding speed of the packed resource form on multi-megabyte streams: mostly matches (table-like
// data) and mostly literals (noise), the two ends of what resources hold.
#include <benchmark/benchmark.h>

#include <random>

#include "htlib/zrk_decompress.h"
#include "htlib/zrk_mem_mgr.h"
#include "support/zrk_compressor.h"
#include "support/zrk_fake_host.h"

namespace {

// Bytes in one run of 64 share a base of three times the run number, plus noise of 0 to 3: bytes
// 64 to 127 lie between 3 and 6. The cast wraps the base at 256, so the bases repeat after 256
// runs, or 16,384 bytes.
qrtest::Bytes TableLike(size_t size)
{
    std::mt19937 rng(1);
    qrtest::Bytes data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>((i / 64) * 3 + (rng() % 4));
    return data;
}

qrtest::Bytes Noise(size_t size)
{
    std::mt19937 rng(2);
    qrtest::Bytes data(size);
    for (auto &b : data) b = static_cast<uint8_t>(rng());
    return data;
}

// The stream is packed once before the timed loop and one decoder state serves every iteration, so
// neither packing nor setup is measured. Throughput counts unpacked bytes, not the packed ones
// read.
void Decode(benchmark::State &state, const qrtest::Bytes &data)
{
    qrtest::ZrkFakeHost host;
    ZRKMemMgr *mgr = ZRKCreateMemMgr(host.callbacks().alloc, host.callbacks().free);
    ZRKDecompState *s = nullptr;
    ZRKDeCompNew(&s, mgr);
    const qrtest::Bytes stream = qrtest::ZrkCompressStream(data);
    qrtest::Bytes out(data.size());
    for (auto _ : state) {
        const uint32_t n = ZRKDecompress(stream.data(), static_cast<uint32_t>(stream.size()), out.data(),
                                         static_cast<uint32_t>(out.size()), s);
        benchmark::DoNotOptimize(n);
        // The noise and the table data must both come back at full length; a shorter count would
        // make the reported speed meaningless.
        if (n != data.size()) state.SkipWithError("decode failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    ZRKDeleteMemMgr(mgr);
}

void BM_DecompressTableLike(benchmark::State &state)
{
    Decode(state, TableLike(static_cast<size_t>(state.range(0))));
}
void BM_DecompressNoise(benchmark::State &state)
{
    Decode(state, Noise(static_cast<size_t>(state.range(0))));
}

BENCHMARK(BM_DecompressTableLike)->Arg(4 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressNoise)->Arg(4 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
