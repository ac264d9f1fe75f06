// A 7200 x 2000 RGB page through the band driver, in source pixels per second with the process's
// peak memory:
//   - BM_SampleJob: the sample model's colour mode (4 inks) through the job object, the halftone
//     library's hybrid error diffusion and the raster engine to the printer stream, on the
//     one-instance path and with one worker per ink;
//   - BM_PipelineInks: the band driver on a fake library (trivial conversion and halftoning) with
//     1, 2, 4 and 8 inks, so the figures show what the per-ink path itself costs and gains.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/band_driver.h"
#include "core/tolvi.h"
#include "qre_resource.h"
#include "support/band_rig.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"

namespace {

// Both benchmarks send a page to a driver as 64-row bands that share one pixel buffer, refilled
// with the clock stopped before each band goes out. The first runs a whole job, whose driver comes
// from the factory set here and takes its choice of path from a global; the second keeps its
// driver in a rig and sets the choice on it directly. Both drop the output at the far end, and
// each iteration starts and ends its own page, so that set-up is part of the time.
constexpr int kWidth = 7200;
constexpr int kLength = 2000;
constexpr int kBand = 64;

// On Linux ru_maxrss is in kilobytes, hence the division by 1024. It is a high-water mark of the
// whole process and does not fall, so a benchmark that runs later also reports the peak of those
// before it.
double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One band of RGBX pixels: smooth ramps with a white stripe every 50 rows.
void FillBand(std::vector<uint8_t> &bits, int top)
{
    for (int y = 0; y < kBand; ++y) {
        // Rows are counted from the top of the page, so stripes and ramps run on across band
        // borders: with top 64, page rows 100 to 102 are white, at y 36 to 38.
        const bool white = (top + y) % 50 < 3;
        uint8_t *row = &bits[static_cast<size_t>(y) * kWidth * 4];
        for (int x = 0; x < kWidth; ++x) {
            uint8_t *p = row + static_cast<size_t>(x) * 4;
            // This ramp wraps at 256 through the cast. The other two stay in range: the second
            // falls from 255 to 23 across the line, and the third reaches 255 at row 2047.
            p[0] = white ? 255 : static_cast<uint8_t>(x / 29 + top + y);
            p[1] = white ? 255 : static_cast<uint8_t>(255 - x / 31);
            p[2] = white ? 255 : static_cast<uint8_t>((top + y) / 8);
            p[3] = 0;
        }
    }
}

// The factory receives nothing but the record, so the choice of path reaches it through this
// global, which must be set before the job creates its driver.
bool g_sequential = false;

CBandDriver *MakeDriver(tagHTINITSTRUCT *record)
{
    // Record and page are copied so that the changed halftone type applies to this driver alone
    // and the job's own record keeps its mode.
    tagHTINITSTRUCT hybrid = *record;
    tagHTSTRUCT3_5 page = *record->page;
    page.halftone_type = 6; // the sample model's modes fix ordered dither
    hybrid.page = &page;
    auto *driver = new qrtest::TestIntentX(&hybrid);
    driver->sequential = g_sequential;
    return driver;
}

int32_t Discard(void *, const uint8_t *, uint32_t)
{
    return 1;
}

void BM_SampleJob(benchmark::State &state)
{
    using R = qrtest::SampleResource;
    qrtest::TempFile file(qrtest::sample_model_resource());
    if (qre_resLoadFile(file.c_str()) != 0) {
        state.SkipWithError("sample model not loaded");
        return;
    }
    g_sequential = state.range(0) == 0;
    // The factory setting outlives this function, so it is made only once the resource has loaded
    // and is cleared after the loop; the early return above has nothing to undo.
    SetBandDriverFactoryForTests(&MakeDriver);
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[0], R::kResolutions[0], true, &media);
    ps.src_format = 7;
    ps.src_paper_size = {kWidth + 100, kLength + 100};
    ps.src_print_area = ps.src_print_area_ex = {kWidth, kLength};
    char rsc[] = "sample.res", ht_file[] = "ht", mw_file[] = "mw";
    char *files[] = {rsc};
    tagOPTION opt{ht_file, mw_file, files, 1, &Discard, nullptr};
    std::vector<uint8_t> bits(static_cast<size_t>(kWidth) * 4 * kBand);
    for (auto _ : state) {
        CTolvi job(0);
        tagHTSTRUCT3_5 ht{};
        ht.version = 5;
        ht.color_correction = 2;
        ht.gamma = -1;
        if (job.InitJob(&ps, &opt) != 0 || job.InitPage(&ht) != 0) {
            state.SkipWithError("job did not start");
            break;
        }
        // 2000 rows make 32 bands. The last one starts at 1984 and is still a full 64 rows, so the
        // buffer keeps one size.
        for (int top = 0; top < kLength; top += kBand) {
            state.PauseTiming();
            FillBand(bits, top);
            state.ResumeTiming();
            tagBANDBMP bmp{kWidth * 4, bits.data()};
            const tagRECT r{0, top, kWidth, top + kBand};
            if (const int code = job.BandOut(&r, &bmp, nullptr, &r, nullptr); code != 0) {
                state.SkipWithError(("band failed: " + std::to_string(code)).c_str());
                break;
            }
        }
        job.TerminatePage();
        job.DestroyJob();
        // The break inside the band loop leaves only that loop, so page and job are still ended
        // before this one leaves the iteration loop.
        if (state.error_occurred()) break;
    }
    SetBandDriverFactoryForTests(nullptr);
    qre_resUnLoadFile();
    state.counters["px/s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * kLength, benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes();
}
// Wall-clock time is used because work done on the ink workers would not show in the calling
// thread's CPU time.
BENCHMARK(BM_SampleJob)
    ->ArgNames({"per_ink"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

class DiscardOutput : public COutModule {
public:
    int RasterOut(unsigned, unsigned, unsigned char **, unsigned) override { return 0; }
    int EmptyRasterOut(unsigned, unsigned) override { return 0; }
};

void BM_PipelineInks(benchmark::State &state)
{
    qrtest::BandRigOptions o;
    o.inks = static_cast<int>(state.range(0));
    o.width = kWidth;
    o.length = kLength;
    o.ht_type = 6;
    qrtest::BandRig rig(o);
    DiscardOutput discard;
    rig.init.output = &discard;
    std::vector<uint8_t> bits(static_cast<size_t>(kWidth) * 4 * kBand);
    for (auto _ : state) {
        if (rig.Start() != 0) {
            state.SkipWithError("no driver");
            break;
        }
        // The driver is touched only after Start has returned 0, and the choice is made again in
        // each iteration because each one starts the rig anew.
        rig.driver->sequential = state.range(1) == 0;
        for (int top = 0; top < kLength; top += kBand) {
            state.PauseTiming();
            FillBand(bits, top);
            state.ResumeTiming();
            qrtest::TestBand band;
            band.bmp = {kWidth * 4, bits.data()};
            band.rect = {0, top, kWidth, top + kBand};
            // The clip stays the same for each band while rect moves down the page: at top 128
            // rect covers rows 128 to 192 and the clip still 0 to 64.
            band.clip = {0, 0, kWidth, kBand};
            if (rig.Out(band) != 0) {
                state.SkipWithError("band failed");
                break;
            }
        }
        rig.End();
        if (state.error_occurred()) break;
    }
    state.counters["px/s"] =
        benchmark::Counter(double(state.iterations()) * kWidth * kLength, benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_PipelineInks)
    ->ArgNames({"inks", "per_ink"})
    ->ArgsProduct({{1, 2, 4, 8}, {0, 1}})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
