// The host API printing a page of the sample chart on the sample model (600 x 600, one pass) into a
// stream that only counts: four inks (plain paper) and eight inks (the eight-ink medium), ordered
// dither and hybrid error diffusion, the one-instance path and the per-ink threads. Lines are as
// wide as the page the host API reports (wider lines would be cut to it). Reported: source pixels,
// printed dot positions (pixels x inks x the mode's dots per source pixel) and stream bytes per
// second, the front end's peak heap and the process's peak resident size; the long-page variant
// shows memory does not grow with length. BM_JobSetup times the set-up of a job (job and page
// start) for the first job of a library session and for a second one of the same settings.
// The per-ink variant (1) lets the band driver choose its path from the cores the process may use
// (one thread below three); QR_BENCH_PER_INK=1 forces the workers to show what they would cost there.
// Real time and the process's CPU time (every thread) are reported side by side.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <vector>

#include "core/band_driver.h"
#include "core/host_api.h"
#include "core/intent_x.h"
#include "htlib/zrk_lut_cache.h"
#include "qrcg.h"
#include "support/band_rig.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"

namespace {

struct DriverChoice {
    int halftone_type = 3; // 3 ordered dither, 6 hybrid error diffusion
    bool sequential = true;
    // From the job's halftone record: source and printer resolutions.
    tagPOINT src_resolution{0, 0}, prt_resolution{0, 0};
};
DriverChoice g_choice;

CBandDriver *MakeDriver(tagHTINITSTRUCT *record)
{
    g_choice.src_resolution = record->src_resolution;
    g_choice.prt_resolution = record->prt_resolution;
    tagHTINITSTRUCT copy = *record;
    tagHTSTRUCT3_5 page = *record->page;
    page.halftone_type = g_choice.halftone_type;
    copy.page = &page;
    static const bool forced = std::getenv("QR_BENCH_PER_INK") != nullptr;
    if (forced) CIntentX::SetPerInkPolicyForTests(1);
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

const char *Media(int inks)
{
    return inks == 8 ? qrtest::SampleEightInk::kMediaChoices[0] : "PlainPaper_Std_Speed";
}

// A library session with the bench's options; false when it could not be opened.
bool OpenSession(const qrtest::QrcgTestHost &host, const char *resource, int inks)
{
    qrcg_reset_stream_error_for_tests();
    if (qrcgInitialize("sample", &host.callbacks()) != 0) return false;
    qrcgSetResource(1, resource);
    qrcgSetPrintOption("MediaType", Media(inks));
    qrcgSetPrintOption("Color", "Color");
    qrcgSetPrintOption("HighSpeed", "On");
    // Long enough for the longest variant: lines past the page's end would be dropped uncounted.
    qrcgSetPrintOption("PageSize", "custom.12x80in");
    return true;
}

// The page width in source pixels, which the host API knows once a job has converted the options;
// 0 when the job cannot start.
int32_t PageWidth(const qrtest::QrcgTestHost &host, const char *resource, int inks)
{
    int32_t width = 0;
    if (OpenSession(host, resource, inks) && qrcgStartJob(qrtest::QrcgTestHost::stream(), "width") == 0) {
        if (qrcgGetPageAttribute(0, &width) != 0) width = 0;
        qrcgEndJob();
    }
    qrcgRelease();
    return width;
}

// Printed dot positions per source pixel and ink, as the job's mode says.
double Scale()
{
    const tagPOINT s = g_choice.src_resolution, p = g_choice.prt_resolution;
    if (s.x <= 0 || s.y <= 0) return 0;
    return double(p.x) / s.x * (double(p.y) / s.y);
}

// `blank`: white lines at the top of the page (of its `lines`), as most pages begin.
void HostPage(benchmark::State &state, int blank)
{
    g_choice.halftone_type = static_cast<int>(state.range(0));
    g_choice.sequential = state.range(1) == 0;
    const int lines = static_cast<int>(state.range(2));
    const int inks = static_cast<int>(state.range(3));
    qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::QrcgTestHost host;
    host.count_only = true;
    SetBandDriverFactoryForTests(&MakeDriver);
    const int32_t width = PageWidth(host, file.c_str(), inks);
    if (width <= 0) return state.SkipWithError("page width");

    // A band of chart rows repeated down the page keeps the input's own memory small.
    constexpr int kRows = 64;
    std::vector<std::vector<uint8_t>> rows(kRows, std::vector<uint8_t>(size_t(width) * 3));
    for (int y = 0; y < kRows; ++y) qrtest::sample_chart_row(width, kRows, 3, y, rows[size_t(y)].data());
    const std::vector<uint8_t> white(size_t(width) * 3, 255);

    host.byte_count = 0;
    // The calling thread's own CPU time: with the per-ink workers it bounds the page's time on any
    // number of cores, whatever else the machine runs.
    timespec cpu0{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    for (auto _ : state) {
        // Each page is a process's first job: colour tables kept from an earlier one go first.
        ZRKClearLutCache();
        if (!OpenSession(host, file.c_str(), inks)) return state.SkipWithError("init");
        int32_t r = qrcgStartJob(qrtest::QrcgTestHost::stream(), "bench");
        if (r == 0) r = qrcgStartPage();
        for (int y = 0; y < lines && r == 0; ++y)
            r = qrcgRasterOut(y < blank ? white.data() : rows[size_t(y % kRows)].data(), width * 3, 0);
        if (r == 0) r = qrcgEndPage(0);
        if (r == 0) r = qrcgEndJob();
        qrcgRelease();
        if (r != 0) return state.SkipWithError("the job failed");
    }
    timespec cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    SetBandDriverFactoryForTests(nullptr);
    state.counters["caller_cpu_ms"] =
        (double(cpu1.tv_sec - cpu0.tv_sec) * 1e3 + double(cpu1.tv_nsec - cpu0.tv_nsec) / 1e6) /
        double(state.iterations());
    const double pixels = double(width) * lines * double(state.iterations());
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
    state.counters["dots/s"] = benchmark::Counter(pixels * inks * Scale(), benchmark::Counter::kIsRate);
    state.counters["bytes/s"] = benchmark::Counter(double(host.byte_count), benchmark::Counter::kIsRate);
    state.counters["width"] = width;
    state.counters["scale"] = Scale();
    state.counters["front_heap_MB"] = double(host.peak_bytes()) / 1e6;
    state.counters["peak_rss_MB"] = double(PeakRssKb()) / 1e3;
    state.counters["stream_MB"] = double(host.byte_count) / 1e6 / double(state.iterations());
}

void BM_HostPage(benchmark::State &state)
{
    HostPage(state, 0);
}

// The same with a blank top: the skip of blank lines runs until the first inked line.
void BM_HostPageBlankTop(benchmark::State &state)
{
    HostPage(state, static_cast<int>(state.range(4)));
}

// Job and page start of the first job of a session (0) or of a second job of the same settings (1);
// only that part is timed. Each job prints one line so that it is a whole job.
void BM_JobSetup(benchmark::State &state)
{
    const int which = static_cast<int>(state.range(0));
    const int inks = static_cast<int>(state.range(1));
    qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::QrcgTestHost host;
    host.count_only = true;
    const int32_t width = PageWidth(host, file.c_str(), inks);
    if (width <= 0) return state.SkipWithError("page width");
    std::vector<uint8_t> row(size_t(width) * 3);
    qrtest::sample_chart_row(width, 1, 3, 0, row.data());

    for (auto _ : state) {
        // Colour tables kept from earlier iterations would make the first job a second one.
        ZRKClearLutCache();
        if (!OpenSession(host, file.c_str(), inks)) return state.SkipWithError("init");
        int32_t r = 0;
        for (int job = 0; job <= which && r == 0; ++job) {
            const auto start = std::chrono::steady_clock::now();
            r = qrcgStartJob(qrtest::QrcgTestHost::stream(), "setup");
            if (r == 0) r = qrcgStartPage();
            const auto end = std::chrono::steady_clock::now();
            if (job == which) state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            if (r == 0) r = qrcgRasterOut(row.data(), width * 3, 0);
            if (r == 0) r = qrcgEndPage(0);
            if (r == 0) r = qrcgEndJob();
        }
        qrcgRelease();
        if (r != 0) return state.SkipWithError("the job failed");
    }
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
// halftone type, per-ink threads, lines, inks, blank lines at the top: a 12 in page (3530 pixels) with
// and without a one-inch white top, each path measured in the same run.
BENCHMARK(BM_HostPageBlankTop)
    ->ArgsProduct({{3, 6}, {0, 1}, {2400}, {8}, {0, 300}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
// first or second job of a session, inks
BENCHMARK(BM_JobSetup)->ArgsProduct({{0, 1}, {4, 8}})->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
