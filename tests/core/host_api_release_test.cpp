// The host API's release: when the page record asks for it, qrcgRelease runs an empty job on the
// stream of the last job (its header, an engine job opened and destroyed, its trailer); a job the
// host left open is ended first.
#include <gtest/gtest.h>

#include <vector>

#include "core/host_api.h"
#include "qrcg.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"

namespace {

using qrtest::Bytes;

class HostApiRelease : public ::testing::Test {
protected:
    void SetUp() override
    {
        qrcg_reset_stream_error_for_tests();
        ASSERT_EQ(0, qrcgInitialize("sample", &host_.callbacks()));
        ASSERT_EQ(0, qrcgSetResource(1, file_.c_str()));
        ASSERT_EQ(0, qrcgSetPrintOption("MediaType", "PlainPaper_Std_Speed"));
        ASSERT_EQ(0, qrcgSetPrintOption("Color", "Color"));
        ASSERT_EQ(0, qrcgSetPrintOption("PageSize", "custom.4x5in"));
    }
    void TearDown() override
    {
        EXPECT_EQ(0, qrcgRelease());
        EXPECT_EQ(0, host_.live_blocks());
        qrcg_reset_stream_error_for_tests();
    }

    qrtest::QrcgTestHost host_;
    qrtest::TempFile file_{qrtest::sample_model_resource()};
};

TEST_F(HostApiRelease, RunsAnEmptyJobOnTheLastJobsStream)
{
    // A job without pages: its header, then its trailer.
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "AB"));
    const std::vector<Bytes> header = host_.writes;
    ASSERT_FALSE(header.empty());
    host_.clear_stream();
    ASSERT_EQ(0, qrcgEndJob());
    const std::vector<Bytes> end = host_.writes;
    constexpr size_t kTrailerWrites = 5;
    ASSERT_GE(end.size(), kTrailerWrites);
    const std::vector<Bytes> trailer(end.end() - kTrailerWrites, end.end());

    host_.clear_stream();
    qrcg_request_release_job_for_tests();
    ASSERT_EQ(0, qrcgRelease());
    // The same header (the stored name, the host's clock), the engine's empty job, the trailer.
    const std::vector<Bytes> &release = host_.writes;
    ASSERT_GE(release.size(), header.size() + kTrailerWrites);
    EXPECT_EQ(std::vector<Bytes>(release.begin(), release.begin() + static_cast<long>(header.size())), header);
    EXPECT_EQ(std::vector<Bytes>(release.end() - kTrailerWrites, release.end()), trailer);
    EXPECT_EQ(0, host_.live_blocks());
}

TEST_F(HostApiRelease, SkippedWhenTheHeaderCannotBeWritten)
{
    // The stream fails the release job's first write: nothing after it is tried, no engine job.
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "AB"));
    ASSERT_EQ(0, qrcgEndJob());
    host_.clear_stream();
    host_.failures.fail_at(1);
    qrcg_request_release_job_for_tests();
    ASSERT_EQ(0, qrcgRelease());
    EXPECT_TRUE(host_.writes.empty());
    EXPECT_EQ(host_.offered.size(), 1u);
    EXPECT_EQ(0, host_.live_blocks());
    host_.failures.fail_at(0);
    qrcg_reset_stream_error_for_tests();
    ASSERT_EQ(0, qrcgInitialize("sample", &host_.callbacks()));
}

// A job the host leaves open is ended by the release; when that end fails (its trailer cannot be
// written) the release says so, and frees everything all the same.
TEST_F(HostApiRelease, ReportsAFailedEndOfTheJobItCloses)
{
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "AB"));
    ASSERT_EQ(0, qrcgStartPage());
    const std::vector<uint8_t> line(64 * 3, 0);
    ASSERT_EQ(0, qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0));
    host_.failures.fail_from(1);
    EXPECT_EQ(QRCG_ERR_ENGINE, qrcgRelease());
    EXPECT_EQ(0, host_.live_blocks());
    host_.failures.fail_at(0);
    qrcg_reset_stream_error_for_tests();
    ASSERT_EQ(0, qrcgInitialize("sample", &host_.callbacks()));
}

} // namespace
