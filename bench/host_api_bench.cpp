// The host API printing a 7200-pixel-wide RGB page of the sample chart on the sample model (600 x
// 600, one pass) into a stream that only counts: four inks (plain paper) and eight inks (the
// eight-ink medium), ordered dither and hybrid error diffusion, the one-instance path and the
// per-ink threads. Input pixels per second, the front end's peak heap and
// the process's peak resident size; the long-page variant shows memory does not grow with length.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <vector>

#include "core/band_driver.h"
#include "core/host_api.h"
#include "qrcg.h"
#include "support/band_rig.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"

namespace {

constexpr int kWidth = 7200;

struct DriverChoice {
    int halftone_type = 3; // 3 ordered dither, 6 hybrid error diffusion
    bool sequential = true;
};
DriverChoice g_choice;

CBandDriver *MakeDriver(tagHTINITSTRUCT *record)
{
    tagHTINITSTRUCT copy = *record;
    tagHTSTRUCT3_5 page = *record->page;
    page.halftone_type = g_choice.halftone_type;
    copy.page = &page;
    auto *driver = new qrtest::TestIntentX(&copy);
    driver->sequential = g_choice.sequential;
    return driver;
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_HostPage(benchmark::State &state)
{
    g_choice.halftone_type = static_cast<int>(state.range(0));
    g_choice.sequential = state.range(1) == 0;
    const int lines = static_cast<int>(state.range(2));
    const char *media = state.range(3) == 8 ? qrtest::SampleEightInk::kMediaChoices[0] : "PlainPaper_Std_Speed";
    qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::QrcgTestHost host;
    host.count_only = true;
    SetBandDriverFactoryForTests(&MakeDriver);

    // A band of chart rows repeated down the page keeps the input's own memory small.
    constexpr int kRows = 64;
    std::vector<std::vector<uint8_t>> rows(kRows, std::vector<uint8_t>(size_t{kWidth} * 3));
    for (int y = 0; y < kRows; ++y) qrtest::sample_chart_row(kWidth, kRows, 3, y, rows[size_t(y)].data());

    for (auto _ : state) {
        qrcg_reset_stream_error_for_tests();
        if (qrcgInitialize("sample", &host.callbacks()) != 0) return state.SkipWithError("init");
        qrcgSetResource(1, file.c_str());
        qrcgSetPrintOption("MediaType", media);
        qrcgSetPrintOption("Color", "Color");
        qrcgSetPrintOption("HighSpeed", "On");
        // Long enough for the longest variant: lines past the page's end would be dropped uncounted.
        qrcgSetPrintOption("PageSize", "custom.12x80in");
        int32_t r = qrcgStartJob(qrtest::QrcgTestHost::stream(), "bench");
        if (r == 0) r = qrcgStartPage();
        for (int y = 0; y < lines && r == 0; ++y) r = qrcgRasterOut(rows[size_t(y % kRows)].data(), kWidth * 3, 0);
        if (r == 0) r = qrcgEndPage(0);
        if (r == 0) r = qrcgEndJob();
        qrcgRelease();
        if (r != 0) return state.SkipWithError("the job failed");
    }
    SetBandDriverFactoryForTests(nullptr);
    state.counters["pixels/s"] =
        benchmark::Counter(double(kWidth) * lines * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["front_heap_MB"] = double(host.peak_bytes()) / 1e6;
    state.counters["peak_rss_MB"] = double(PeakRssKb()) / 1e3;
    state.counters["stream_MB"] = double(host.byte_count) / 1e6 / double(state.iterations());
}

} // namespace

// halftone type, per-ink threads, lines, inks
// The CPU time counts every thread of the process, the workers included.
BENCHMARK(BM_HostPage)
    ->ArgsProduct({{3, 6}, {0, 1}, {2000}, {4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_HostPage)
    ->Args({3, 0, 20000, 4})
    ->Args({6, 1, 20000, 4})
    ->Args({3, 0, 20000, 8})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
