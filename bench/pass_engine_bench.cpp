// Raster pass engine hot paths: run-length coding of raster lines (sparse,
// dense and incompressible), storing rasters into the raster buffer with its
// table-driven split, and whole pages through the engine's entry points (the
// pass output loop with its masks and coders), in input bytes and pixels per
// second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "irac.h"
#include "passengine/qrc_encoder.h"
#include "passengine/rbm_buffer.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"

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

// The sample model with its colour modes widened to `planes` nozzle lines (the
// first four codes of the sample, then more), for the 8-plane page.
qrtest::Bytes model_with_planes(int planes)
{
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    m.line_column.clear();
    m.ink_change_input.clear();
    m.ink_change_output.clear();
    std::vector<uint8_t> codes;
    for (int i = 0; i < planes; ++i) {
        const uint8_t code = static_cast<uint8_t>(i < 4 ? qrtest::SampleResource::kLineCodes[i] : 0x40 + i);
        codes.push_back(code);
        m.line_column.push_back(static_cast<int16_t>(i));
        m.ink_change_input.push_back(code);
        m.ink_change_output.push_back(code);
    }
    for (qrtest::ModeDesc &mode : m.modes) {
        mode.nozzle_lines = static_cast<int16_t>(planes);
        mode.pol_colours = codes;
        mode.nozzle_offset.assign(planes, 0);
    }
    return qrtest::write_model_resource(m);
}

int32_t discard(void *, const uint8_t *, uint32_t, int32_t)
{
    return 1;
}

// A page of 7200 x 2000 two-bit dots (a third of the dots set, of random
// sizes) through StartPage, DrawData in bands of two rasters and EndPage.
// Arguments: planes, weave of the sample model (0 one pass, 5 four passes
// with overlap and masks).
void BM_PassEnginePage(benchmark::State &state)
{
    using R = qrtest::SampleResource;
    constexpr int kDots = 7200, kRasters = 2000, kLine = kDots / 4;
    const int planes = static_cast<int>(state.range(0));
    const int weave = static_cast<int>(state.range(1));
    qrtest::QrfStub stub;
    stub.set_resource(IRAC_RESOURCE_MODEL, model_with_planes(planes));
    QRF_COMMON common = stub.common();
    common.send_data = discard;
    // Weave w is resolution w / 2 with high speed off for odd w.
    const int resolution = weave / 2, speed = weave % 2 ? 0 : 1;
    IRACS_IDENTIFIER id{};
    id.version = 1;
    id.sub_version = 4;
    id.mode_key = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[resolution].engine_key_1, speed);
    id.paper_source = 1;
    IRACS_PRINTDATA_INFO pd{};
    pd.line_bytes = kLine;
    pd.page_length = kRasters;
    pd.plane_count = static_cast<int16_t>(planes);
    int8_t shifts[32] = {};
    IRACS_OPTION opt{};
    opt.pixel_shift = shifts;
    IRACS_VALUE value{};
    // 64 different rasters, used in turn.
    std::mt19937 rng(9);
    std::vector<uint8_t> data(size_t(64) * planes * kLine);
    for (uint8_t &b : data) {
        uint8_t v = 0;
        for (int t = 0; t < 4; ++t) v = static_cast<uint8_t>(v << 2 | (rng() % 3 == 0 ? 1 + rng() % 3 : 0));
        b = v;
    }
    int8_t codes[32];
    for (int p = 0; p < planes; ++p) codes[p] = static_cast<int8_t>(p < 4 ? R::kLineCodes[p] : 0x40 + p);
    for (auto _ : state) {
        IRAC_INSTANCE_DEF *h = nullptr;
        if (IRAC_StartJob(&h, &id, &pd, &opt, &value, &common) != 0 || IRAC_StartPage(h, 0, codes) != 0) {
            state.SkipWithError("the job did not start");
            IRAC_EndJob(h);
            return;
        }
        for (int y = 0; y < kRasters; y += 2) {
            uint8_t *lines[2] = {data.data() + size_t(y % 64) * planes * kLine,
                                 data.data() + size_t((y + 1) % 64) * planes * kLine};
            IRACS_RASTERDATA band{};
            band.lines = lines;
            band.stride = kLine;
            band.first_raster = y;
            band.count = 2;
            IRAC_DrawData(h, &band);
        }
        IRAC_EndPage(h);
        IRAC_EndJob(h);
    }
    const int64_t pages = static_cast<int64_t>(state.iterations());
    state.SetBytesProcessed(pages * kRasters * planes * kLine);
    state.counters["pixels/s"] =
        benchmark::Counter(static_cast<double>(pages) * kDots * kRasters, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PassEnginePage)->ArgsProduct({{4, 8}, {0, 5}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
