// Fault injection over a whole one-page job of the sample model through the host API. One
// collaborator at a time fails at its n-th call, for every n the undisturbed job makes: the host's
// allocator, the raster engine's services allocator, the halftone library's allocation callback,
// and the host's stream (failing, or taking only part of what it is offered). Each n must end the
// job with the documented code, give every block back (the fakes count them; LeakSanitizer sees the
// rest) and leave the library able to print the next job byte for byte as an undisturbed run does.
// The back end is a parameter of the sweep. The host API's options reach only the raster back end;
// the page-language and page-printer back ends are chosen by the engine API's print records, so
// their job is the sample chart through the engine API, with the halftone library's allocator and
// the host's spool function failing (the engine API takes no allocator of its own, and its spool
// function either takes a whole buffer or fails, so it has no short writes).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/host_api.h"
#include "core/irac_dll.h"
#include "core/zrk_dll.h"
#include "qrcg.h"
#include "support/engine_chart.h"
#include "support/fail_counter.h"
#include "support/fake_spool.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::Bytes;

// ---- the two bound libraries' memory, behind counting allocators -------------------------------

// A heap whose n-th allocation fails and which knows its live blocks. The halftone library may
// call it from its per-ink workers, hence the lock.
class SweepHeap {
public:
    void *allocate(size_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failures_.next()) return Struck();
        void *p = std::calloc(1, bytes);
        if (p != nullptr) live_.insert(p);
        return p;
    }
    void *reallocate(void *p, size_t bytes)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failures_.next()) return Struck();
        void *q = std::realloc(p, bytes);
        if (q != nullptr) {
            live_.erase(p);
            live_.insert(q);
        }
        return q;
    }
    void release(void *p)
    {
        if (p == nullptr) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            live_.erase(p);
        }
        std::free(p);
    }
    // The n-th call from now fails, or (sticky) every call from the n-th on; 0 switches it off.
    void fail_at(long n, bool sticky = false)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (sticky)
            failures_.fail_from(n);
        else
            failures_.fail_at(n);
    }
    long calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failures_.calls();
    }
    size_t live()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return live_.size();
    }

private:
    static void *Struck();

    std::mutex mutex_;
    qrtest::FailCounter failures_;
    std::set<void *> live_;
};

// The host call during which a fault struck decides the documented code.
enum class Call {
    none,
    initialize,
    set_resource,
    set_option,
    start_job,
    start_page,
    raster_out,
    end_page,
    end_job,
    release,
    engine_job // any call of a job through the engine API
};
const char *const kCallNames[] = {"none",      "Initialize", "SetResource", "SetPrintOption", "StartJob",  "StartPage",
                                  "RasterOut", "EndPage",    "EndJob",      "Release",        "engine API"};

std::atomic<Call> g_call{Call::none};
std::atomic<Call> g_struck{Call::none}; // the call during which the armed fault happened

void *SweepHeap::Struck()
{
    g_struck = g_call.load();
    return nullptr;
}

SweepHeap g_zrk_heap;
SweepHeap g_irac_heap;

void *ZrkAlloc(size_t count, size_t size)
{
    if (count == 0 || size == 0 || count > SIZE_MAX / size) return nullptr;
    return g_zrk_heap.allocate(count * size);
}
void ZrkFree(void *p)
{
    g_zrk_heap.release(p);
}

void *IracAlloc(int32_t size)
{
    return size > 0 ? g_irac_heap.allocate(static_cast<size_t>(size)) : nullptr;
}
void *IracRealloc(void *p, uint32_t size)
{
    return size != 0 ? g_irac_heap.reallocate(p, size) : nullptr;
}
int32_t IracFree(void *p)
{
    g_irac_heap.release(p);
    return 1;
}

// The halftone library keeps a copy of the service block; the raster engine may keep the record's
// address for the job, so each of its records lives as long as the process.
ZRK_CALLBACK_FUNC WithSweepHeap(const void *callbacks)
{
    ZRK_CALLBACK_FUNC cb = *static_cast<const ZRK_CALLBACK_FUNC *>(callbacks);
    cb.alloc = &ZrkAlloc;
    cb.free = &ZrkFree;
    return cb;
}

const QRF_COMMON *WithSweepHeap(const QRF_COMMON *services, QRF_COMMON &slot)
{
    if (services == nullptr) return nullptr;
    slot = *services;
    slot.alloc = &IracAlloc;
    slot.realloc = &IracRealloc;
    slot.free = &IracFree;
    return &slot;
}

int32_t SweepCreateInstance(ZRKInstance **handle, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                            const ZRK_OPTION_INFO *option, const void *callbacks, int32_t output_kinds)
{
    if (callbacks == nullptr) return A_QrhtZRK_CreateInstance(handle, image, halftone, option, nullptr, output_kinds);
    const ZRK_CALLBACK_FUNC cb = WithSweepHeap(callbacks);
    return A_QrhtZRK_CreateInstance(handle, image, halftone, option, &cb, output_kinds);
}

int32_t SweepColorOrderRough(int32_t colour_set, int8_t *codes, const void *callbacks)
{
    if (callbacks == nullptr) return A_QrhtZRK_GetOutputColorOrderRough(colour_set, codes, nullptr);
    const ZRK_CALLBACK_FUNC cb = WithSweepHeap(callbacks);
    return A_QrhtZRK_GetOutputColorOrderRough(colour_set, codes, &cb);
}

int32_t SweepStartJob(IRAC_INSTANCE_DEF **instance, const IRACS_IDENTIFIER *identifier,
                      const IRACS_PRINTDATA_INFO *print_data, const IRACS_OPTION *option, IRACS_VALUE *value,
                      const QRF_COMMON *services)
{
    static QRF_COMMON slot;
    return IRAC_StartJob(instance, identifier, print_data, option, value, WithSweepHeap(services, slot));
}

int32_t SweepDecompress(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                        uint32_t destination_length, void *reserved, const QRF_COMMON *services)
{
    QRF_COMMON slot;
    return IRAC_DecompressResource(source, source_length, destination, destination_length, reserved,
                                   WithSweepHeap(services, slot));
}

const ZrkEntryPoints kZrkTable = [] {
    ZrkEntryPoints t = ZrkEntryPoints::Library();
    t.CreateInstance = &SweepCreateInstance;
    t.GetOutputColorOrderRough = &SweepColorOrderRough;
    return t;
}();

const IracEntryPoints kIracTable = [] {
    IracEntryPoints t = IracEntryPoints::Library();
    t.StartJob = &SweepStartJob;
    t.DecompressResource = &SweepDecompress;
    return t;
}();

// ---- the job ------------------------------------------------------------------------------------

// A back end is chosen by host print options (the raster back end is the sample model's default)
// or, for a job through the engine API, by the print record.
struct Backend {
    const char *name;
    std::vector<std::pair<const char *, const char *>> options;
    bool engine_api = false;
    qrtest::SampleBackEnd engine_back_end = qrtest::SampleBackEnd::raster;
};

const Backend kRaster{"Raster", {}};
// Black on the CAD tables is halftoned by hybrid error diffusion: the per-ink workers' path.
const Backend kRasterPerInk{"RasterPerInk", {{"Color", "Black2"}}};
// Colour in the print mode's ordered dither: four inks through the pipeline of conversion, per-ink
// dithering and output (black alone, the raster sweep's, runs it with one ink).
const Backend kRasterDitherPerInk{"RasterDitherPerInk", {{"Color", "Color"}}};
const Backend kPageLanguageRhv2{"PageLanguageRhv2", {}, true, qrtest::SampleBackEnd::page_language_rhv2};
const Backend kPageLanguageJpeg{"PageLanguageJpeg", {}, true, qrtest::SampleBackEnd::page_language_jpeg};
const Backend kPagePrinter{"PagePrinter", {}, true, qrtest::SampleBackEnd::page_printer};

// The halftone library's allocations fail from the n-th on: a single failure while the library
// instance is made is absorbed by the halftone front, which tries again with other document types
// (and then prints the same page), so only failing the retries as well reaches the failure path.
enum class Fault { host_alloc, engine_alloc, htlib_alloc_from, stream_fail, stream_short };

const char *FaultName(Fault f)
{
    static const char *const kNames[] = {"HostAlloc", "EngineAlloc", "HtlibAllocFrom", "StreamFail", "StreamShort"};
    return kNames[static_cast<int>(f)];
}

void PrintTo(const Backend &b, std::ostream *os)
{
    *os << b.name;
}
void PrintTo(Fault f, std::ostream *os)
{
    *os << FaultName(f);
}

qrtest::QrcgTestHost *g_host = nullptr;
qrtest::FailCounter g_short_writes;

// The test host's allocator and stream, noting the call during which they failed; one write of
// the stream may take only half of what it is offered.
void *HostAllocate(size_t size)
{
    void *p = g_host->callbacks().allocate(size);
    if (p == nullptr) g_struck = g_call.load();
    return p;
}

int32_t HostStream(const uint8_t *data, int32_t length)
{
    const bool armed = g_short_writes.next();
    if (armed) g_struck = g_call.load();
    const bool short_write = armed && length > 1;
    const int32_t taken = qrtest::QrcgTestHost::stream()(data, short_write ? length / 2 : length);
    if (taken < 0) g_struck = g_call.load();
    return taken;
}

// A page of a few lines of the monochrome mode (its job start is the cheapest of the sample
// model's), each n in one of eight shards so that the test runner spreads the work.
constexpr int kLines = 5;
constexpr int kShards = 8;

// The host API's code for a fault that struck during `call`: out of memory where the front end
// allocates for itself, else a failed engine call (or stream).
int32_t ExpectedCode(Fault fault, Call call)
{
    if (fault != Fault::host_alloc) return QRCG_ERR_ENGINE;
    switch (call) {
    case Call::initialize:
    case Call::set_resource:
    case Call::raster_out: return QRCG_ERR_MEMORY;
    default: return QRCG_ERR_ENGINE; // the page's pipeline
    }
}

// Whether an engine API job whose first failing call was `call` ended with the documented code.
// The halftone library's out-of-memory code is mapped to -3001 (its failures in a band's dot
// counts are not reported). A failing spool function is a thrown text: -10 while the first page
// makes its band driver (the quality command, the tone tables), -15 while the document and page
// commands are sent, -203 when the image encoder cannot send a band.
bool DocumentedEngineCode(Fault fault, const std::string &call, int32_t code)
{
    if (fault == Fault::htlib_alloc_from) return call == "InitPage" && code == -3001;
    if (call == "InitPage") return code == -10 || code == -15;
    if (call == "BandOut") return code == -203;
    if (call == "TerminatePage" || call == "DestroyJob") return code == -15;
    return false;
}

Bytes WithoutClock(Bytes stream)
{
    qrtest::clear_time_stamp(stream);
    return stream;
}

class JobFault : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_host = &host_;
        callbacks_ = host_.callbacks();
        callbacks_.allocate = &HostAllocate;
        qrcg_reset_stream_error_for_tests();
        CZRKDLL::SetEntryPointsForTests(&kZrkTable);
        CIRACDLL::SetEntryPointsForTests(&kIracTable);
    }
    void TearDown() override
    {
        CZRKDLL::SetEntryPointsForTests(nullptr);
        CIRACDLL::SetEntryPointsForTests(nullptr);
        qrcg_reset_stream_error_for_tests();
        g_host = nullptr;
    }

    // One job of one page, from qrcgInitialize to qrcgRelease or from InitJob to DestroyJob; the first
    // failing result, 0 when every call succeeded. The stream it printed is left in stream_.
    int32_t PrintJob(const Backend &backend)
    {
        if (backend.engine_api) return PrintEngineJob(backend);
        const int32_t first = PrintHostJob(backend);
        stream_ = host_.bytes;
        return first;
    }

    // The black mode's grey chart, a few rows in two bands.
    int32_t PrintEngineJob(const Backend &backend)
    {
        static const qrtest::Chart chart = qrtest::sample_chart(48, 12, 1);
        qrtest::ChartJob job;
        job.resource = file_.path();
        job.mode = 1;
        job.back_end = backend.engine_back_end;
        job.band = 8;
        job.spool = &spool_;
        spool_.clear();
        g_call = Call::engine_job;
        const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job);
        g_call = Call::none;
        failed_in_ = run.failed_in;
        stream_ = run.stream;
        spool_calls_ += static_cast<long>(spool_.offered().size());
        return run.status;
    }

    // Calls of the stream or spool function so far.
    long StreamCalls() const { return host_.failures.calls() + spool_calls_; }

    int32_t PrintHostJob(const Backend &backend)
    {
        int32_t first = 0;
        auto step = [&first](Call call, auto fn) {
            g_call = call;
            const int32_t r = fn();
            if (first == 0) first = r;
            g_call = Call::none;
            return r;
        };
        host_.clear_stream();
        if (step(Call::initialize, [&] { return qrcgInitialize("sample", &callbacks_); }) == 0) {
            step(Call::set_resource, [&] { return qrcgSetResource(QRCG_RESOURCE_FILE, file_.c_str()); });
            step(Call::set_option, [&] {
                int32_t r = qrcgSetPrintOption("MediaType", "PlainPaper_Std_Speed");
                if (r == 0) r = qrcgSetPrintOption("Color", "Black");
                if (r == 0) r = qrcgSetPrintOption("HighSpeed", "On");
                if (r == 0) r = qrcgSetPrintOption("PageSize", "custom.3.6x5in");
                for (const auto &[keyword, choice] : backend.options)
                    if (r == 0) r = qrcgSetPrintOption(keyword, choice);
                return r;
            });
            if (step(Call::start_job, [] { return qrcgStartJob(&HostStream, "SWEEP"); }) == 0) {
                int32_t width = 0;
                qrcgGetPageAttribute(0, &width);
                if (step(Call::start_page, [] { return qrcgStartPage(); }) == 0) {
                    std::vector<uint8_t> row(static_cast<size_t>(width));
                    for (int y = 0; y < kLines; ++y) {
                        for (size_t x = 0; x < row.size(); ++x) row[x] = static_cast<uint8_t>(x * 7 + y * 40);
                        if (step(Call::raster_out,
                                 [&] { return qrcgRasterOut(row.data(), static_cast<int32_t>(row.size()), 0); }) != 0)
                            break;
                    }
                }
                step(Call::end_page, [] { return qrcgEndPage(0); });
                step(Call::end_job, [] { return qrcgEndJob(); });
            }
        }
        step(Call::release, [] { return qrcgRelease(); });
        return first;
    }

    qrtest::QrcgTestHost host_;
    qrtest::FakeSpool spool_;
    Bytes stream_;
    std::string failed_in_; // the engine API call that failed first
    long spool_calls_ = 0;  // calls of the engine API's spool function, failed ones included
    qrcgCallbacks callbacks_{};
    qrtest::TempFile file_{qrtest::sample_model_resource()};
};

class JobFaultSweep : public JobFault, public ::testing::WithParamInterface<std::tuple<Backend, Fault, int>> {};

TEST_P(JobFaultSweep, EveryCallFailing)
{
    const auto &[backend, fault, shard] = GetParam();
    // The first job loads what the process keeps for later jobs; the second is the reference.
    ASSERT_EQ(0, PrintJob(backend));
    const long host0 = host_.alloc_failures.calls(), irac0 = g_irac_heap.calls(), zrk0 = g_zrk_heap.calls();
    const long writes0 = StreamCalls();
    ASSERT_EQ(0, PrintJob(backend));
    const Bytes reference = WithoutClock(stream_);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(0, host_.live_blocks());
    EXPECT_EQ(0u, g_irac_heap.live());
    EXPECT_EQ(0u, g_zrk_heap.live());
    long total = 0;
    switch (fault) {
    case Fault::host_alloc: total = host_.alloc_failures.calls() - host0; break;
    case Fault::engine_alloc: total = g_irac_heap.calls() - irac0; break;
    case Fault::htlib_alloc_from: total = g_zrk_heap.calls() - zrk0; break;
    case Fault::stream_fail:
    case Fault::stream_short: total = StreamCalls() - writes0; break;
    }
    ASSERT_GT(total, 0);
    RecordProperty("calls", static_cast<int>(total));

    for (long n = 1 + shard; n <= total; n += kShards) {
        SCOPED_TRACE(testing::Message() << FaultName(fault) << " call " << n << " of " << total);
        g_struck = Call::none;
        switch (fault) {
        case Fault::host_alloc: host_.alloc_failures.fail_at(n); break;
        case Fault::engine_alloc: g_irac_heap.fail_at(n); break;
        case Fault::htlib_alloc_from: g_zrk_heap.fail_at(n, true); break;
        case Fault::stream_fail:
            if (backend.engine_api)
                spool_.fail_call_at(n);
            else
                host_.failures.fail_at(n);
            break;
        case Fault::stream_short: g_short_writes.fail_at(n); break;
        }
        const int32_t result = PrintJob(backend);
        host_.alloc_failures.fail_at(0);
        g_irac_heap.fail_at(0);
        g_zrk_heap.fail_at(0);
        host_.failures.fail_at(0);
        spool_.fail_call_at(0);
        g_short_writes.fail_at(0);
        if (spool_.offered().size() != spool_.calls().size()) g_struck = Call::engine_job;
        const Call struck = g_struck;
        const bool same = reference == WithoutClock(stream_);

        SCOPED_TRACE(testing::Message() << "struck in " << kCallNames[static_cast<int>(struck)]);
        ASSERT_NE(Call::none, struck);
        if (fault == Fault::stream_short) {
            EXPECT_EQ(0, result);
            EXPECT_TRUE(same) << "a short write lost or repeated bytes";
        } else if (result == 0) {
            // Only a documented fallback may absorb a failure, and then nothing may change.
            EXPECT_TRUE(same) << "a failure was reported as success";
        } else if (backend.engine_api) {
            EXPECT_TRUE(DocumentedEngineCode(fault, failed_in_, result)) << result << " from " << failed_in_;
        } else {
            EXPECT_EQ(ExpectedCode(fault, struck), result);
        }
        EXPECT_EQ(0, host_.live_blocks());
        EXPECT_EQ(0u, g_irac_heap.live());
        EXPECT_EQ(0u, g_zrk_heap.live());

        // The stream error of a failed header or trailer stays until the library is unloaded.
        qrcg_reset_stream_error_for_tests();
        ASSERT_EQ(0, PrintJob(backend));
        EXPECT_TRUE(reference == WithoutClock(stream_)) << "the next job printed differently";
        if (HasFailure()) break;
    }
}

std::string SweepName(const ::testing::TestParamInfo<std::tuple<Backend, Fault, int>> &info)
{
    return std::string(std::get<0>(info.param).name) + FaultName(std::get<1>(info.param)) + "Shard" +
           std::to_string(std::get<2>(info.param));
}

// The page-language band driver's base makes the halftone library's instances and sends the tone
// tables in its constructor; a spooler failure there must not keep the instances or the rows.
TEST_F(JobFault, PageLanguageSpoolFailureWhileTheBandDriverIsMadeGivesEverythingBack)
{
    ASSERT_EQ(0, PrintJob(kPageLanguageRhv2));
    const long calls = static_cast<long>(spool_.offered().size());
    bool reached = false;
    for (long n = 1; n <= calls && !reached; ++n) {
        spool_.fail_call_at(n);
        const int32_t result = PrintJob(kPageLanguageRhv2);
        spool_.fail_call_at(0);
        if (failed_in_ != "InitPage" || result != -10) continue;
        reached = true;
        EXPECT_EQ(0u, g_zrk_heap.live()) << "spool call " << n;
    }
    EXPECT_TRUE(reached);
    EXPECT_EQ(0, PrintJob(kPageLanguageRhv2));
}

// The engine API's job has no host allocator of its own, nor short writes.
INSTANTIATE_TEST_SUITE_P(EngineApi, JobFaultSweep,
                         ::testing::Combine(::testing::Values(kPageLanguageRhv2, kPageLanguageJpeg, kPagePrinter),
                                            ::testing::Values(Fault::htlib_alloc_from, Fault::stream_fail),
                                            ::testing::Range(0, kShards)),
                         SweepName);

INSTANTIATE_TEST_SUITE_P(Sample, JobFaultSweep,
                         ::testing::Combine(::testing::Values(kRaster),
                                            ::testing::Values(Fault::host_alloc, Fault::engine_alloc,
                                                              Fault::htlib_alloc_from, Fault::stream_fail,
                                                              Fault::stream_short),
                                            ::testing::Range(0, kShards)),
                         SweepName);

// The per-ink workers of the raster back end (this program forces them whatever the cores): the
// faults that strike their instances and the lines they hold back (the host's allocator and short
// writes meet them nowhere the raster sweep does not).
INSTANTIATE_TEST_SUITE_P(SamplePerInk, JobFaultSweep,
                         ::testing::Combine(::testing::Values(kRasterPerInk),
                                            ::testing::Values(Fault::engine_alloc, Fault::htlib_alloc_from,
                                                              Fault::stream_fail),
                                            ::testing::Range(0, kShards)),
                         SweepName);

// The dithering pipeline on four inks: the faults that strike its per-ink instances and the lines
// it holds back (the engine's allocations it meets as the raster sweep does).
INSTANTIATE_TEST_SUITE_P(SampleDitherPerInk, JobFaultSweep,
                         ::testing::Combine(::testing::Values(kRasterDitherPerInk),
                                            ::testing::Values(Fault::htlib_alloc_from, Fault::stream_fail),
                                            ::testing::Range(0, kShards)),
                         SweepName);

} // namespace
