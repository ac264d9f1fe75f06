// Host API calls out of their order: each answers with its code, and nothing the front end
// allocated for them outlives the release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/host_api.h"
#include "qrcg.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

// The library for the host, on the sample model's black mode and a small page; the first failing
// call's result, or 0.
int32_t InitializeBlackSample(const qrtest::QrcgTestHost &host, const qrtest::TempFile &file)
{
    int32_t r = qrcgInitialize("sample", &host.callbacks());
    if (r == 0) r = qrcgSetResource(QRCG_RESOURCE_FILE, file.c_str());
    if (r == 0) r = qrcgSetPrintOption("MediaType", "PlainPaper_Std_Speed");
    if (r == 0) r = qrcgSetPrintOption("Color", "Black");
    if (r == 0) r = qrcgSetPrintOption("PageSize", "custom.3.6x5in");
    return r;
}

// A page started after a job's end is refused by the engine, and so are its lines; the next job
// start finds nothing of that page to give back.
TEST(HostApiCallOrder, LinesOfAPageBetweenJobsLeaveNothingBehind)
{
    qrtest::QrcgTestHost host;
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    qrcg_reset_stream_error_for_tests();
    ASSERT_EQ(0, InitializeBlackSample(host, file));

    // A job converts the options for the page; after its end the page has no job.
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "FIRST"));
    ASSERT_EQ(0, qrcgEndJob());
    EXPECT_EQ(QRCG_ERR_ENGINE, qrcgStartPage());
    int32_t width = 0;
    ASSERT_EQ(0, qrcgGetPageAttribute(0, &width));
    const std::vector<uint8_t> line(static_cast<size_t>(width), 0x40);
    EXPECT_EQ(QRCG_ERR_ENGINE, qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0));
    EXPECT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "ORDER"));
    EXPECT_EQ(0, qrcgEndJob());
    EXPECT_EQ(0, qrcgRelease());
    EXPECT_EQ(0, host.live_blocks());
    qrcg_reset_stream_error_for_tests();
}

// However a page start fails (no job open, a page after an aborted one, the page's pipeline not
// made), every line of that page answers -1000 from the first on and sends nothing, so a host
// learns at its first line that the page does not print; the refusals end with the page: a line
// after qrcgEndPage is outside a page again (0), and the job's next page takes its lines.
TEST(HostApiCallOrder, EveryLineOfAPageWhoseStartFailedIsRefused)
{
    enum class Failure { no_job, after_an_aborted_page, no_pipeline };
    struct Case {
        const char *what;
        Failure failure;
    };
    const Case cases[] = {
        {"no job open", Failure::no_job},
        {"a page after an aborted page", Failure::after_an_aborted_page},
        {"the pipeline not made", Failure::no_pipeline},
    };
    qrtest::QrcgTestHost host;
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qrcg_reset_stream_error_for_tests();
        host.clear_stream();
        ASSERT_EQ(0, InitializeBlackSample(host, file));
        ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "FAILED PAGE"));
        int32_t width = 0;
        ASSERT_EQ(0, qrcgGetPageAttribute(0, &width));
        const std::vector<uint8_t> line(static_cast<size_t>(width), 0x40);
        const auto send = [&] { return qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0); };
        switch (c.failure) {
        case Failure::no_job: ASSERT_EQ(0, qrcgEndJob()); break;
        case Failure::after_an_aborted_page:
            ASSERT_EQ(0, qrcgStartPage());
            ASSERT_EQ(0, send());
            ASSERT_EQ(0, qrcgEndPage(1));
            break;
        case Failure::no_pipeline: host.alloc_failures.fail_at(1); break;
        }
        EXPECT_EQ(QRCG_ERR_ENGINE, qrcgStartPage());
        host.alloc_failures.fail_at(0);
        const size_t sent = host.bytes.size();
        // Five lines: on a page that had started, the third and the fifth would each send a band.
        for (int y = 0; y < 5; ++y) EXPECT_EQ(QRCG_ERR_ENGINE, send()) << "line " << y;
        EXPECT_EQ(sent, host.bytes.size());
        EXPECT_EQ(QRCG_ERR_ENGINE, qrcgEndPage(0));
        EXPECT_EQ(0, send()); // outside a page
        if (c.failure == Failure::no_pipeline) {
            ASSERT_EQ(0, qrcgStartPage());
            for (int y = 0; y < 5; ++y) EXPECT_EQ(0, send()) << "line " << y << " of the next page";
            EXPECT_EQ(0, qrcgEndPage(0));
        }
        if (c.failure != Failure::no_job) qrcgEndJob();
        EXPECT_EQ(0, qrcgRelease());
        EXPECT_EQ(0, host.live_blocks());
    }
    qrcg_reset_stream_error_for_tests();
}

// A line refused for memory (-1001: the band buffer could not be allocated) is not counted: sent
// again, it gives the stream of a job whose allocation never failed, line for line.
TEST(HostApiCallOrder, ALineRefusedForMemoryIsNotCountedAndIsSentAgain)
{
    qrtest::QrcgTestHost host;
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    const auto print = [&](bool refuse) {
        qrcg_reset_stream_error_for_tests();
        host.clear_stream();
        EXPECT_EQ(0, InitializeBlackSample(host, file));
        EXPECT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "MEMORY"));
        EXPECT_EQ(0, qrcgStartPage());
        int32_t width = 0;
        EXPECT_EQ(0, qrcgGetPageAttribute(0, &width));
        std::vector<uint8_t> line(static_cast<size_t>(width));
        for (int y = 0; y < 9; ++y) {
            for (size_t x = 0; x < line.size(); ++x) line[x] = static_cast<uint8_t>(x * 7 + y * 40);
            if (refuse && y == 0) {
                host.alloc_failures.fail_at(1);
                EXPECT_EQ(QRCG_ERR_MEMORY, qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0));
            }
            EXPECT_EQ(0, qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0));
        }
        EXPECT_EQ(0, qrcgEndPage(0));
        EXPECT_EQ(0, qrcgEndJob());
        EXPECT_EQ(0, qrcgRelease());
        EXPECT_EQ(0, host.live_blocks());
        qrtest::Bytes stream = host.bytes;
        qrtest::clear_time_stamp(stream);
        return stream;
    };
    const qrtest::Bytes whole = print(false);
    EXPECT_TRUE(whole == print(true));
    qrcg_reset_stream_error_for_tests();
}

// A release while a job is open ends the job as qrcgEndJob does, with the open page abandoned as
// qrcgEndPage(1) abandons it: the stream is the one of the host that made those calls, it decodes
// and it closes with the job's trailer.
TEST(HostApiCallOrder, AReleaseEndsTheOpenJobAndAbandonsItsPage)
{
    qrtest::QrcgTestHost host;
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    // lines < 0: no page; explicit: the host ends page and job itself.
    const auto print = [&](int lines, bool explicit_end) {
        qrcg_reset_stream_error_for_tests();
        host.clear_stream();
        EXPECT_EQ(0, InitializeBlackSample(host, file));
        EXPECT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "OPEN"));
        if (lines >= 0) {
            EXPECT_EQ(0, qrcgStartPage());
            int32_t width = 0;
            EXPECT_EQ(0, qrcgGetPageAttribute(0, &width));
            std::vector<uint8_t> line(static_cast<size_t>(width));
            for (int y = 0; y < lines; ++y) {
                for (size_t x = 0; x < line.size(); ++x) line[x] = static_cast<uint8_t>(x * 5 + y * 30);
                EXPECT_EQ(0, qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0));
            }
            if (explicit_end) {
                EXPECT_EQ(0, qrcgEndPage(1));
            }
        }
        if (explicit_end) {
            EXPECT_EQ(0, qrcgEndJob());
        }
        EXPECT_EQ(0, qrcgRelease());
        EXPECT_EQ(0, host.live_blocks());
        qrtest::Bytes stream = host.bytes;
        qrtest::clear_time_stamp(stream);
        return stream;
    };
    static constexpr char kTrailer[] =
        "\x1B\x40\x1B\x28\x52\x08\x00\x00REMOTE1LD\x00\x00JE\x01\x00\x00\x1B\x00\x00\x00";
    const std::string trailer(kTrailer, sizeof kTrailer - 1);
    for (const int lines : {-1, 0, 9}) {
        SCOPED_TRACE(testing::Message() << lines << " lines");
        const qrtest::Bytes ended = print(lines, true);
        const qrtest::Bytes released = print(lines, false);
        EXPECT_TRUE(ended == released);
        const std::string text(released.begin(), released.end());
        ASSERT_GE(text.size(), trailer.size());
        EXPECT_EQ(trailer, text.substr(text.size() - trailer.size()));
        qrtest::StreamDecoder decoder;
        EXPECT_TRUE(decoder.decode(released)) << decoder.error();
    }
    qrcg_reset_stream_error_for_tests();
}

// A job ended while its page is still open (the host forgot qrcgEndPage): the page is abandoned as
// qrcgEndPage(1) abandons it, so the stream is the one of the host that made that call, its page
// ends and the stream decodes whole; the call answers 0 and the next job starts.
TEST(HostApiCallOrder, AJobEndWithAPageOpenEndsThePage)
{
    qrtest::QrcgTestHost host;
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    // With `end_page` the host ends the page itself before the job.
    const auto print = [&](int lines, bool end_page) {
        qrcg_reset_stream_error_for_tests();
        host.clear_stream();
        EXPECT_EQ(0, InitializeBlackSample(host, file));
        EXPECT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "OPEN"));
        EXPECT_EQ(0, qrcgStartPage());
        int32_t width = 0;
        EXPECT_EQ(0, qrcgGetPageAttribute(0, &width));
        std::vector<uint8_t> line(static_cast<size_t>(width));
        for (int y = 0; y < lines; ++y) {
            for (size_t x = 0; x < line.size(); ++x) line[x] = static_cast<uint8_t>(x * 3 + y * 50);
            EXPECT_EQ(0, qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0));
        }
        if (end_page) {
            EXPECT_EQ(0, qrcgEndPage(1));
        }
        EXPECT_EQ(0, qrcgEndJob());
        // The job is closed: another starts and ends.
        EXPECT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "NEXT"));
        EXPECT_EQ(0, qrcgEndJob());
        EXPECT_EQ(0, qrcgRelease());
        EXPECT_EQ(0, host.live_blocks());
        qrtest::Bytes stream = host.bytes;
        qrtest::clear_time_stamp(stream);
        return stream;
    };
    for (const int lines : {0, 1, 9, 120}) {
        SCOPED_TRACE(testing::Message() << lines << " lines");
        const qrtest::Bytes left_open = print(lines, false);
        const qrtest::Bytes ended = print(lines, true);
        EXPECT_TRUE(left_open == ended);
        qrtest::StreamDecoder decoder;
        EXPECT_TRUE(decoder.decode(left_open)) << decoder.error();
        EXPECT_FALSE(decoder.truncated()) << decoder.truncation();
        EXPECT_EQ(1u, decoder.pages().size());
    }
    qrcg_reset_stream_error_for_tests();
}

} // namespace
