// qrcg calls made from inside the host's own callbacks (the stream, the clock, allocate and
// release): each is refused with -1200 and changes nothing, at every moment a callback runs, and
// the job around it prints the stream it prints without them. The reads of constant data answer
// as they do outside.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/host_api.h"
#include "qrcg.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

// Which callback makes the nested calls, and at its n-th call of the job (0: never).
struct NestAt {
    long stream = 0;
    long allocate = 0;
    long release = 0;
    long clock = 0;
};

struct Nesting {
    qrtest::QrcgTestHost *host = nullptr;
    NestAt at;
    long streams = 0, allocations = 0, releases = 0, clocks = 0;
    int rounds = 0;                 // times the nested calls were made
    std::vector<std::string> wrong; // nested calls that did not answer as they should
    int32_t options_outside = 0;    // qrcgGetOptionList's count outside any call
    int32_t choices_outside = 0;    // qrcgGetChoiceList("Color")'s count outside any call
};
Nesting *g_nesting = nullptr;

void Expect(const char *what, int32_t got, int32_t want)
{
    if (got != want) g_nesting->wrong.push_back(std::string(what) + " gave " + std::to_string(got));
}

// Every call of the host API, made from inside a callback.
void NestedCalls()
{
    Nesting &n = *g_nesting;
    ++n.rounds;
    // The calls that read or change the library's state: refused, whatever the state.
    const uint8_t line[12] = {0, 40, 80, 120, 160, 200, 240, 0, 0, 0, 0, 0};
    int32_t value = -7;
    Expect("qrcgEndJob", qrcgEndJob(), QRCG_ERR_ARGUMENT);
    Expect("qrcgRelease", qrcgRelease(), QRCG_ERR_ARGUMENT);
    Expect("qrcgEndPage(0)", qrcgEndPage(0), QRCG_ERR_ARGUMENT);
    Expect("qrcgEndPage(1)", qrcgEndPage(1), QRCG_ERR_ARGUMENT);
    Expect("qrcgStartPage", qrcgStartPage(), QRCG_ERR_ARGUMENT);
    Expect("qrcgRasterOut", qrcgRasterOut(line, sizeof line, 0), QRCG_ERR_ARGUMENT);
    Expect("qrcgStartJob", qrcgStartJob(qrtest::QrcgTestHost::stream(), "INNER"), QRCG_ERR_ARGUMENT);
    Expect("qrcgStartJobExt", qrcgStartJobExt(qrtest::QrcgTestHost::stream(), "INNER", nullptr), QRCG_ERR_ARGUMENT);
    Expect("qrcgSetPrintOption", qrcgSetPrintOption("Color", "Black"), QRCG_ERR_ARGUMENT);
    Expect("qrcgSetResource", qrcgSetResource(QRCG_RESOURCE_FILE, "/nonexistent"), QRCG_ERR_ARGUMENT);
    Expect("qrcgGetPageAttribute", qrcgGetPageAttribute(0, &value), QRCG_ERR_ARGUMENT);
    Expect("page attribute value", value, -7);
    Expect("qrcgInitialize", qrcgInitialize(nullptr, &n.host->callbacks()), QRCG_ERR_ARGUMENT);
    // The reads of constant data answer as outside.
    int32_t major = 0, minor = -1;
    qrcgGetVersion(&major, &minor);
    Expect("qrcgGetVersion major", major, 1);
    Expect("qrcgGetVersion minor", minor, 0);
    int32_t count = -1;
    Expect("qrcgGetOptionList", qrcgGetOptionList(&count, nullptr), 0);
    Expect("option count", count, n.options_outside);
    const char *first = nullptr;
    count = 1;
    Expect("qrcgGetOptionList with a list", qrcgGetOptionList(&count, &first), 0);
    if (first == nullptr) n.wrong.push_back("no option name");
    count = -1;
    Expect("qrcgGetChoiceList", qrcgGetChoiceList("Color", &count, nullptr), 0);
    Expect("choice count", count, n.choices_outside);
}

int32_t NestingStream(const uint8_t *data, int32_t length)
{
    if (++g_nesting->streams == g_nesting->at.stream) NestedCalls();
    return qrtest::QrcgTestHost::stream()(data, length);
}
void *NestingAllocate(size_t size)
{
    if (++g_nesting->allocations == g_nesting->at.allocate) NestedCalls();
    return g_nesting->host->callbacks().allocate(size);
}
void NestingRelease(void *block)
{
    if (++g_nesting->releases == g_nesting->at.release) NestedCalls();
    g_nesting->host->callbacks().release(block);
}
void NestingClock(qrcgLocalTime *now)
{
    if (++g_nesting->clocks == g_nesting->at.clock) NestedCalls();
    g_nesting->host->callbacks().local_time(now);
}

class HostApiNestedCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        qrcg_reset_stream_error_for_tests();
        nesting_.host = &host_;
        g_nesting = &nesting_;
        callbacks_ = host_.callbacks();
        callbacks_.allocate = NestingAllocate;
        callbacks_.release = NestingRelease;
        callbacks_.local_time = NestingClock;
        // The counts the listings give outside any call.
        ASSERT_EQ(0, qrcgInitialize(nullptr, &host_.callbacks()));
        ASSERT_EQ(0, qrcgGetOptionList(&nesting_.options_outside, nullptr));
        ASSERT_EQ(0, qrcgGetChoiceList("Color", &nesting_.choices_outside, nullptr));
        ASSERT_EQ(0, qrcgRelease());
    }
    void TearDown() override
    {
        g_nesting = nullptr;
        qrcg_reset_stream_error_for_tests();
    }

    // A job of one colour page from the initialisation to the release: every outer call's result
    // must be 0; the stream with its time stamps cleared.
    qrtest::Bytes Job(NestAt at)
    {
        nesting_.at = at;
        nesting_.streams = nesting_.allocations = nesting_.releases = nesting_.clocks = 0;
        host_.clear_stream();
        std::vector<int32_t> results;
        results.push_back(qrcgInitialize(nullptr, &callbacks_));
        results.push_back(qrcgSetResource(QRCG_RESOURCE_FILE, file_.c_str()));
        results.push_back(qrcgSetPrintOption("MediaType", "PlainPaper_Std_Speed"));
        results.push_back(qrcgSetPrintOption("Color", "Color"));
        results.push_back(qrcgSetPrintOption("HighSpeed", "On"));
        results.push_back(qrcgSetPrintOption("PageSize", "custom.3.6x5in"));
        results.push_back(qrcgStartJob(NestingStream, "NEST"));
        int32_t width = 0;
        results.push_back(qrcgGetPageAttribute(0, &width));
        results.push_back(qrcgStartPage());
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        for (int y = 0; y < kLines; ++y) {
            qrtest::sample_chart_row(width, kLines, 3, y, row.data());
            results.push_back(qrcgRasterOut(row.data(), width * 3, 0));
        }
        results.push_back(qrcgEndPage(0));
        results.push_back(qrcgEndJob());
        results.push_back(qrcgRelease());
        EXPECT_EQ(std::vector<int32_t>(results.size(), 0), results);
        EXPECT_EQ(0, host_.live_blocks());
        qrtest::Bytes stream = host_.bytes;
        qrtest::clear_time_stamp(stream);
        return stream;
    }

    static constexpr int kLines = 12;
    qrtest::QrcgTestHost host_;
    Nesting nesting_;
    qrcgCallbacks callbacks_{};
    qrtest::TempFile file_{qrtest::sample_model_resource()};
};

// Nested calls at every write of the stream (the job's header, its page's bands and page end, its
// trailer), at every allocation and release of the front end's heap, and in the clock: each is
// refused and the job prints what it prints without them.
TEST_F(HostApiNestedCalls, AreRefusedAtEveryCallbackOfAJob)
{
    const qrtest::Bytes reference = Job({});
    const long writes = nesting_.streams, allocations = nesting_.allocations, releases = nesting_.releases;
    ASSERT_GT(writes, 15);
    ASSERT_GT(allocations, 3);
    ASSERT_EQ(allocations, releases);
    ASSERT_EQ(1, nesting_.clocks);
    qrtest::StreamDecoder decoder;
    ASSERT_TRUE(decoder.decode(reference)) << decoder.error();
    ASSERT_FALSE(decoder.truncated()) << decoder.truncation();
    ASSERT_EQ(1u, decoder.pages().size());
    ASSERT_EQ(0, nesting_.rounds);

    // Job n nests at the n-th call of every callback that has one.
    const long jobs = std::max(writes, allocations);
    for (long n = 1; n <= jobs; ++n) {
        SCOPED_TRACE(testing::Message() << "stream write, allocation, release and clock call " << n);
        nesting_.rounds = 0;
        nesting_.wrong.clear();
        const qrtest::Bytes stream = Job({n, n, n, n});
        EXPECT_EQ((n <= writes) + (n <= allocations) + (n <= releases) + (n == 1), nesting_.rounds);
        EXPECT_TRUE(nesting_.wrong.empty()) << nesting_.wrong.size() << ", first: " << nesting_.wrong.front();
        EXPECT_TRUE(stream == reference);
    }
}

} // namespace
