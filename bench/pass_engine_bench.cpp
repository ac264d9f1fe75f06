// Raster pass engine hot paths: run-length coding of raster lines (sparse,
// dense and incompressible) and storing rasters into the raster buffer with
// its table-driven split, in input bytes per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "passengine/qrc_encoder.h"
#include "passengine/rbm_buffer.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"

namespace {

constexpr int kLine = 6480;

std::vector<uint8_t> make_line(int kind)
{
    std::mt19937 rng(5);
    std::vector<uint8_t> line(kLine);
    for (int i = 0; i < kLine; ++i) {
        if (kind == 0)
            line[i] = rng() % 16 == 0 ? static_cast<uint8_t>(rng()) : 0; // sparse
        else if (kind == 1)
            line[i] = rng() % 4 == 0 ? static_cast<uint8_t>(rng()) : 0xFF; // dense
        else
            line[i] = static_cast<uint8_t>(i * 7 + 1); // incompressible
    }
    return line;
}

void BM_RunLength(benchmark::State &state)
{
    qrtest::QrfStub stub;
    const irac::IracServices s = irac::make_services(stub.common());
    const auto line = make_line(static_cast<int>(state.range(0)));
    const int8_t m = static_cast<int8_t>(state.range(1));
    std::vector<uint8_t> out(irac::QRC_WorstCaseSize(kLine, m));
    for (auto _ : state) {
        const int32_t n = m > 0 ? irac::QRC_RunLengthEncoding_Plus(s, line.data(), out.data(), kLine, m)
                                : irac::QRC_RunLengthEncoding_Minus(s, line.data(), out.data(), kLine, m);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLine);
}
BENCHMARK(BM_RunLength)->ArgsProduct({{0, 1, 2}, {1, 3, -3}});

void BM_StoreRaster(benchmark::State &state)
{
    qrtest::QrfStub stub;
    const irac::IracServices s = irac::make_services(stub.common());
    const int16_t r = static_cast<int16_t>(state.range(0)), ol = static_cast<int16_t>(state.range(1));
    qrtest::ModelDesc m = qrtest::ModelDesc::minimal();
    m.modes[0].horizontal_resolution = static_cast<int16_t>(360 * r);
    m.modes[0].bits_per_dot = 2;
    m.modes[0].overlap_count = ol;
    stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::write_model_resource(m));
    irac::EngineIdentifier id{0, 1};
    irac::RscParser *parser = nullptr;
    if (irac::RSC_Constructor(&parser, &id, s, 0) != 0) return;
    irac::RbmBuffer *b = nullptr;
    int32_t sub = 0;
    if (irac::RBM_Constructor(&b, kLine, 1, 1, 64, parser, &sub, s) != 0) return;
    irac::RBM_StartPage(b, 5, 0, 0, 0, 0, nullptr);
    auto line = make_line(1);
    uint8_t *row = line.data();
    int32_t raster = 0, printed = 0;
    for (auto _ : state) {
        irac::RBM_SetRasterdata(b, raster++, kLine, &row, 0, 0, &printed);
        benchmark::DoNotOptimize(printed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kLine);
    irac::RBM_Destructor(b);
    irac::RSC_Destructor(parser);
}
BENCHMARK(BM_StoreRaster)->Args({1, 1})->Args({1, 2})->Args({2, 2})->Args({2, 8})->Args({16, 16});

} // namespace

BENCHMARK_MAIN();
