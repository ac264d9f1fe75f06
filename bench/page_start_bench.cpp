// Page start to the first byte of the printer stream, against the page's length: the model check
// at page start walks the schedule's start, one period and its end, so its time and the engine's
// memory stay those of a short page. Each run starts pages of 1,500, 56,000 and 472,440 rasters
// (10 m at 1,200 an inch) on the heaviest modes and reports the time to the first byte of each
// (ms_1500, ...), each longer page's time as a ratio against the 1,500-raster page of the same
// run (x_56000, x_472440), and the engine's peak heap from the job start to the first byte
// (heap_MB_...). A page sends lines of its own width (12 in at the mode's resolution), random
// dots. BM_RollAgainstSheet sets a roll page's start beside the same page's on a sheet, and
// BM_GrownRollAgainstSheet a whole roll page that grows beside a sheet of its final length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <unordered_map>
#include <vector>

#include "irac.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/sample_model_head_overlap.h"

namespace {

using R = qrtest::SampleResource;
using Clock = std::chrono::steady_clock;

// The engine's heap, counted through the allocation services the stub gives.
struct Heap {
    QRF_AllocFn alloc = nullptr;
    QRF_ReallocFn realloc = nullptr;
    QRF_FreeFn free = nullptr;
    std::unordered_map<void *, size_t> live;
    size_t held = 0, peak = 0;
};
Heap g_heap;

void *counted_alloc(int32_t size)
{
    void *p = g_heap.alloc(size);
    if (p) {
        g_heap.live[p] = size_t(size);
        g_heap.held += size_t(size);
        g_heap.peak = std::max(g_heap.peak, g_heap.held);
    }
    return p;
}

void *counted_realloc(void *p, uint32_t size)
{
    const auto it = p ? g_heap.live.find(p) : g_heap.live.end();
    const size_t old = it == g_heap.live.end() ? 0 : it->second;
    void *q = g_heap.realloc(p, size);
    if (!q) return q;
    if (it != g_heap.live.end()) g_heap.live.erase(it);
    g_heap.live[q] = size;
    g_heap.held = g_heap.held - old + size;
    g_heap.peak = std::max(g_heap.peak, g_heap.held);
    return q;
}

int32_t counted_free(void *p)
{
    if (const auto it = g_heap.live.find(p); it != g_heap.live.end()) {
        g_heap.held -= it->second;
        g_heap.live.erase(it);
    }
    return g_heap.free(p);
}

// When the first byte reached the stream.
bool g_sent = false;
Clock::time_point g_first;

int32_t first_byte(void *, const uint8_t *, uint32_t, int32_t)
{
    if (!g_sent) {
        g_first = Clock::now();
        g_sent = true;
    }
    return 1;
}

struct Mode {
    qrtest::Bytes model;
    uint32_t key;
    int dots; // a 12 in line at the mode's resolution
};

Mode mode_of(int which)
{
    if (which == 0)
        return {qrtest::sample_engine_model(),
                R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[2].engine_key_1, 0),
                12 * R::kResolutions[2].x};
    const uint32_t key = which == 1 ? qrtest::SampleHeadOverlapMasks::key(qrtest::SampleHeadOverlapMasks::kModes[1])
                                    : qrtest::SampleUpperSections::key();
    return {qrtest::write_model_resource(qrtest::sample_head_overlap_model_desc()), key, 12 * R::kResolutions[0].x};
}

struct Start {
    double seconds = 0;
    double heap_mb = 0;
};

// Starts the page in the sample mode's inks and sends `rasters` rasters in bands of two, each band
// `data` (two lines of every plane); with `until_sent`, only until the first byte is sent.
int32_t send_page(IRAC_INSTANCE_DEF *h, std::vector<uint8_t> &data, int line, int rasters, bool until_sent)
{
    const int planes = R::kModes[0].planes;
    int8_t codes[32] = {};
    for (int p = 0; p < planes; ++p) codes[p] = static_cast<int8_t>(R::kModes[0].halftone_inks[p]);
    int32_t st = IRAC_StartPage(h, 0, codes);
    for (int y = 0; st == 0 && !(until_sent && g_sent) && y < rasters; y += 2) {
        uint8_t *lines[2] = {data.data(), data.data() + size_t(planes) * line};
        IRACS_RASTERDATA band{};
        band.lines = lines;
        band.stride = static_cast<uint32_t>(line);
        band.first_raster = y;
        band.count = static_cast<int16_t>(std::min(2, rasters - y));
        st = IRAC_DrawData(h, &band);
    }
    return st;
}

// One page of `rasters` started and fed bands of two rasters until its first byte is sent.
Start time_to_first_byte(const Mode &m, int rasters, int32_t paper_source, benchmark::State &state)
{
    qrtest::QrfStub stub;
    stub.set_resource(IRAC_RESOURCE_MODEL, m.model);
    QRF_COMMON common = stub.common();
    g_heap = Heap{};
    g_heap.alloc = common.alloc;
    g_heap.realloc = common.realloc;
    g_heap.free = common.free;
    common.alloc = counted_alloc;
    common.realloc = counted_realloc;
    common.free = counted_free;
    common.send_data = first_byte;
    const int planes = R::kModes[0].planes, line = (m.dots + 3) / 4;
    qrtest::EngineJobRecords records(m.key, paper_source, line, rasters, planes);
    std::mt19937 rng(9);
    std::vector<uint8_t> data(size_t(2) * planes * line);
    for (uint8_t &b : data) b = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 0);
    Start out;
    IRAC_INSTANCE_DEF *h = nullptr;
    if (records.start(&h, common) != 0) {
        state.SkipWithError("the job did not start");
        IRAC_EndJob(h);
        return out;
    }
    g_sent = false;
    const Clock::time_point t0 = Clock::now();
    const int32_t st = send_page(h, data, line, rasters, true);
    if (st != 0 || !g_sent) state.SkipWithError("the page sent nothing");
    out.seconds = std::chrono::duration<double>(g_first - t0).count();
    out.heap_mb = double(g_heap.peak) / 1e6;
    IRAC_EndJob(h);
    return out;
}

// Arguments: mode 0 the colour mode at 1200 x 1200 (four passes with overlap masks), 1 the
// two-head model's head-overlap gradation rows, 2 its upper sections (0xE4); paper 1 a sheet, 3 a
// roll (a page that may grow past its length, its schedule built far below it).
void BM_PageStartToFirstByte(benchmark::State &state)
{
    const Mode m = mode_of(static_cast<int>(state.range(0)));
    const auto paper = static_cast<int32_t>(state.range(1));
    constexpr int kLengths[] = {1500, 56000, 472440};
    double total[3] = {}, heap[3] = {};
    for (auto _ : state) {
        double spent = 0;
        for (int i = 0; i < 3; ++i) {
            const Start s = time_to_first_byte(m, kLengths[i], paper, state);
            total[i] += s.seconds;
            heap[i] = std::max(heap[i], s.heap_mb);
            spent += s.seconds;
        }
        state.SetIterationTime(spent);
    }
    const double n = static_cast<double>(state.iterations());
    for (int i = 0; i < 3; ++i) {
        const std::string len = std::to_string(kLengths[i]);
        state.counters["ms_" + len] = total[i] / n * 1e3;
        state.counters["heap_MB_" + len] = heap[i];
        if (i > 0) state.counters["x_" + len] = total[0] > 0 ? total[i] / total[0] : 0;
    }
}
BENCHMARK(BM_PageStartToFirstByte)
    ->ArgNames({"mode", "paper"})
    ->ArgsProduct({{0, 1, 2}, {1, 3}})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The same page started on a sheet and on a roll, one after the other in each iteration, so that
// both meet the same load: the fastest start of each (ms_sheet, ms_roll) and the roll's as a ratio
// against the sheet's (roll_x). Arguments: the mode as above, and the page's length in rasters.
void BM_RollAgainstSheet(benchmark::State &state)
{
    const Mode m = mode_of(static_cast<int>(state.range(0)));
    const int rasters = static_cast<int>(state.range(1));
    double sheet = 1e9, roll = 1e9;
    for (auto _ : state) {
        const Start s = time_to_first_byte(m, rasters, 1, state);
        const Start r = time_to_first_byte(m, rasters, 3, state);
        sheet = std::min(sheet, s.seconds);
        roll = std::min(roll, r.seconds);
        state.SetIterationTime(s.seconds + r.seconds);
    }
    state.counters["ms_sheet"] = sheet * 1e3;
    state.counters["ms_roll"] = roll * 1e3;
    state.counters["roll_x"] = sheet > 0 ? roll / sheet : 0;
}
BENCHMARK(BM_RollAgainstSheet)
    ->ArgNames({"mode", "rasters"})
    ->ArgsProduct({{0, 1, 2}, {1500, 56000}})
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

// A whole page of 56,000 rasters: on a sheet of that length, and on a roll named 1,500 rasters long
// that grows to it with its data (its schedule judged again as the data passes the length judged at
// its start). Each iteration prints both, one after the other; the fastest of each (s_sheet, s_roll)
// and the roll's as a ratio against the sheet's (roll_x). The lines are almost white: the engine's
// own work, not the encoder's, is what the roll could add.
int32_t take_all(void *, const uint8_t *, uint32_t, int32_t)
{
    return 1;
}

double whole_page(const Mode &m, int rasters, int32_t paper_source, int named, benchmark::State &state)
{
    qrtest::QrfStub stub;
    stub.set_resource(IRAC_RESOURCE_MODEL, m.model);
    QRF_COMMON common = stub.common();
    common.send_data = take_all;
    const int planes = R::kModes[0].planes, line = (m.dots + 3) / 4;
    qrtest::EngineJobRecords records(m.key, paper_source, line, named, planes);
    std::vector<uint8_t> data(size_t(2) * planes * line, 0);
    for (size_t i = 0; i < data.size(); i += 997) data[i] = 0x40;
    IRAC_INSTANCE_DEF *h = nullptr;
    double seconds = 0;
    if (records.start(&h, common) != 0) {
        state.SkipWithError("the job did not start");
    } else {
        const Clock::time_point t0 = Clock::now();
        int32_t st = send_page(h, data, line, rasters, false);
        if (st == 0) st = IRAC_EndPage(h);
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (st != 0) state.SkipWithError("the page failed");
    }
    IRAC_EndJob(h);
    return seconds;
}

void BM_GrownRollAgainstSheet(benchmark::State &state)
{
    const Mode m = mode_of(static_cast<int>(state.range(0)));
    constexpr int kRasters = 56000, kNamed = 1500;
    double sheet = 1e9, roll = 1e9;
    for (auto _ : state) {
        const double s = whole_page(m, kRasters, 1, kRasters, state);
        const double r = whole_page(m, kRasters, 3, kNamed, state);
        sheet = std::min(sheet, s);
        roll = std::min(roll, r);
        state.SetIterationTime(s + r);
    }
    state.counters["s_sheet"] = sheet;
    state.counters["s_roll"] = roll;
    state.counters["roll_x"] = sheet > 0 ? roll / sheet : 0;
}
BENCHMARK(BM_GrownRollAgainstSheet)
    ->ArgName("mode")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
