// The host API and threads: of two threads starting a job at once exactly one gets it, and every
// host callback runs on the host's own thread inside one of its calls, on the one-thread path and
// on the per-ink workers alike. These tests run under ThreadSanitizer in the test command (the file
// name holds "thread").
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/band_driver.h"
#include "core/host_api.h"
#include "core/intent_x.h"
#include "qrcg.h"
#include "support/band_rig.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"

namespace {

// Number of times `needle` occurs in `hay`.
size_t Occurrences(const qrtest::Bytes &hay, const std::string &needle)
{
    size_t n = 0;
    for (auto it = hay.begin();; ++it) {
        it = std::search(it, hay.end(), needle.begin(), needle.end());
        if (it == hay.end()) return n;
        ++n;
    }
}

class HostApiThreads : public ::testing::Test {
protected:
    void SetUp() override { qrcg_reset_stream_error_for_tests(); }
    void TearDown() override { qrcg_reset_stream_error_for_tests(); }

    qrtest::TempFile file_{qrtest::sample_model_resource()};
};

// Two threads released together both call qrcgStartJob: one job starts, the other call is refused
// with -1200 and writes nothing, and the job that started ends cleanly from a third thread.
TEST_F(HostApiThreads, TwoThreadsStartingAJobAtOnceGetOneJob)
{
    qrtest::QrcgTestHost host;
    ASSERT_EQ(0, qrcgInitialize(nullptr, &host.callbacks()));
    ASSERT_EQ(0, qrcgSetResource(1, file_.c_str()));
    ASSERT_EQ(0, qrcgSetPrintOption("MediaType", "PlainPaper_Std_Speed"));
    ASSERT_EQ(0, qrcgSetPrintOption("Color", "Black"));
    ASSERT_EQ(0, qrcgSetPrintOption("PageSize", "custom.4x5in"));
    constexpr int kTrials = 24;
    int refused = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        host.clear_stream();
        std::atomic<int> ready{0};
        int32_t results[2] = {1, 1};
        auto start = [&](int i) {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            results[i] = qrcgStartJob(qrtest::QrcgTestHost::stream(), i == 0 ? "FirstJob" : "SecondJob");
        };
        std::thread a(start, 0);
        std::thread b(start, 1);
        a.join();
        b.join();
        const int winner = results[0] == 0 ? 0 : 1;
        EXPECT_EQ(0, results[winner]);
        EXPECT_EQ(-1200, results[1 - winner]);
        refused += results[1 - winner] == -1200 ? 1 : 0;
        // One header, naming the job that started.
        EXPECT_EQ(1u, Occurrences(host.bytes, "@QJL 1284.4"));
        EXPECT_EQ(1u, Occurrences(host.bytes, winner == 0 ? "FirstJob" : "SecondJob"));
        EXPECT_EQ(0u, Occurrences(host.bytes, winner == 0 ? "SecondJob" : "FirstJob"));
        EXPECT_EQ(0, qrcgEndJob());
    }
    EXPECT_EQ(kTrials, refused);
    // With no job open, the next start is taken again.
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "After"));
    EXPECT_EQ(0, qrcgEndJob());
    EXPECT_EQ(0, qrcgRelease());
    EXPECT_EQ(0, host.live_blocks());
}

// ---- which thread the callbacks run on ------------------------------------------------------------

// Every callback of the host below checks that it runs on the host's thread while one of the host's
// calls is in progress, and forwards to the test host.
struct CallbackWatch {
    std::thread::id host_thread;
    std::atomic<bool> inside{false};
    std::atomic<long> stream_calls{0};
    std::atomic<long> time_calls{0};
    std::atomic<long> alloc_calls{0};
    std::mutex mutex;
    std::vector<std::string> strays;
    qrcgCallbacks inner{};

    void Check(const char *what)
    {
        const bool other_thread = std::this_thread::get_id() != host_thread;
        const bool outside = !inside.load();
        if (!other_thread && !outside) return;
        const std::lock_guard<std::mutex> lock(mutex);
        strays.push_back(std::string(what) + (other_thread ? " on another thread" : " outside a host call"));
    }
};
CallbackWatch *g_watch = nullptr;

int32_t WatchedStream(const uint8_t *data, int32_t length)
{
    g_watch->Check("stream");
    g_watch->stream_calls.fetch_add(1);
    return qrtest::QrcgTestHost::stream()(data, length);
}
void *WatchedAllocate(size_t size)
{
    g_watch->Check("allocate");
    g_watch->alloc_calls.fetch_add(1);
    return g_watch->inner.allocate(size);
}
void WatchedRelease(void *block)
{
    g_watch->Check("release");
    g_watch->inner.release(block);
}
void WatchedLocalTime(qrcgLocalTime *now)
{
    g_watch->Check("local time");
    g_watch->time_calls.fetch_add(1);
    g_watch->inner.local_time(now);
}

qrtest::DriverChoice g_choice;

CBandDriver *MakeDriver(tagHTINITSTRUCT *record)
{
    return qrtest::MakeChosenDriver(record, g_choice);
}

struct CallbackCase {
    const char *mode; // "GIS": hybrid error diffusion, "Q-Std": ordered dither
    int inks;
    bool per_ink;
};

class HostCallbackThreads : public HostApiThreads, public ::testing::WithParamInterface<CallbackCase> {};

// A job of two chart pages, the second left open halfway for the release to end: the stream, the clock and the allocator are called only from the host's thread, inside
// its calls, also while the per-ink workers and conversion threads run.
TEST_P(HostCallbackThreads, CallbacksRunOnTheHostThreadInsideItsCalls)
{
    const CallbackCase c = GetParam();
    const int saved_policy = CIntentX::SetPerInkPolicyForTests(c.per_ink ? 1 : 0);
    const int saved_converters = CIntentX::SetConvertersForTests(c.per_ink ? 3 : 0);
    g_choice = {!c.per_ink, 0, false};
    SetBandDriverFactoryForTests(&MakeDriver);

    qrtest::QrcgTestHost host;
    CallbackWatch watch;
    watch.host_thread = std::this_thread::get_id();
    watch.inner = host.callbacks();
    g_watch = &watch;
    qrcgCallbacks callbacks = host.callbacks();
    callbacks.allocate = WatchedAllocate;
    callbacks.release = WatchedRelease;
    callbacks.local_time = WatchedLocalTime;
    auto call = [&watch](auto f) {
        watch.inside.store(true);
        const int32_t r = f();
        watch.inside.store(false);
        return r;
    };

    ASSERT_EQ(0, call([&] { return qrcgInitialize(nullptr, &callbacks); }));
    ASSERT_EQ(0, call([&] { return qrcgSetResource(1, file_.c_str()); }));
    const char *medium = c.inks == 8 ? qrtest::SampleEightInk::kMediaChoices[0] : "PlainPaper_Std_Speed";
    ASSERT_EQ(0, call([&] { return qrcgSetPrintOption("MediaType", medium); }));
    ASSERT_EQ(0, call([&] { return qrcgSetPrintOption("Color", "Color"); }));
    ASSERT_EQ(0, call([&] { return qrcgSetPrintOption("Mode", c.mode); }));
    ASSERT_EQ(0, call([&] { return qrcgSetPrintOption("HighSpeed", "On"); }));
    ASSERT_EQ(0, call([&] { return qrcgSetPrintOption("PageSize", "custom.3.6x5in"); }));
    ASSERT_EQ(0, call([&] { return qrcgStartJob(WatchedStream, "T"); }));
    int32_t width = 0;
    ASSERT_EQ(0, call([&] { return qrcgGetPageAttribute(0, &width); }));
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    constexpr int kLines = 40;
    for (int page = 0; page < 2; ++page) {
        ASSERT_EQ(0, call([&] { return qrcgStartPage(); }));
        const int sent = page == 0 ? kLines : kLines / 2;
        for (int y = 0; y < sent; ++y) {
            qrtest::sample_chart_row(width, kLines, 3, y, row.data());
            ASSERT_EQ(0, call([&] { return qrcgRasterOut(row.data(), width * 3, 0); }));
        }
        if (page == 0) {
            EXPECT_EQ(0, call([&] { return qrcgEndPage(0); }));
        }
    }
    EXPECT_EQ(0, call([&] { return qrcgRelease(); }));
    g_watch = nullptr;
    SetBandDriverFactoryForTests(nullptr);
    CIntentX::SetPerInkPolicyForTests(saved_policy);
    CIntentX::SetConvertersForTests(saved_converters);

    EXPECT_EQ(c.per_ink, g_choice.per_ink_used);
    EXPECT_TRUE(watch.strays.empty()) << watch.strays.size() << " calls, first: " << watch.strays.front();
    // The page's data went through the stream, and the job's header read the clock once.
    EXPECT_GT(host.bytes.size(), 2000u);
    EXPECT_GT(watch.stream_calls.load(), 10);
    EXPECT_EQ(1, watch.time_calls.load());
    EXPECT_GT(watch.alloc_calls.load(), 0);
    EXPECT_EQ(0, host.live_blocks());
}

std::string CaseName(const ::testing::TestParamInfo<CallbackCase> &info)
{
    return std::string(info.param.mode[0] == 'G' ? "Hybrid" : "Dither") + std::to_string(info.param.inks) +
           (info.param.per_ink ? "PerInk" : "OneThread");
}

INSTANTIATE_TEST_SUITE_P(Paths, HostCallbackThreads,
                         ::testing::Values(CallbackCase{"GIS", 4, false}, CallbackCase{"GIS", 4, true},
                                           CallbackCase{"GIS", 8, true}, CallbackCase{"Q-Std", 4, false},
                                           CallbackCase{"Q-Std", 4, true}, CallbackCase{"Q-Std", 8, true}),
                         CaseName);

} // namespace
