// Host API calls out of their order: each answers with its code, and nothing the front end
// allocated for them outlives the release.
#include <gtest/gtest.h>

#include <vector>

#include "core/host_api.h"
#include "qrcg.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"

namespace {

// A page started after a job's end still gets its pipeline (the engine then refuses the page), and
// its lines the band buffer; the next job start must give that buffer back rather than forget it.
TEST(HostApiCallOrder, LinesOfAPageBetweenJobsLeaveNothingBehind)
{
    qrtest::QrcgTestHost host;
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    qrcg_reset_stream_error_for_tests();
    ASSERT_EQ(0, qrcgInitialize("sample", &host.callbacks()));
    ASSERT_EQ(0, qrcgSetResource(QRCG_RESOURCE_FILE, file.c_str()));
    ASSERT_EQ(0, qrcgSetPrintOption("MediaType", "PlainPaper_Std_Speed"));
    ASSERT_EQ(0, qrcgSetPrintOption("Color", "Black"));
    ASSERT_EQ(0, qrcgSetPrintOption("PageSize", "custom.3.6x5in"));

    // A job converts the options for the page; after its end the page has no job.
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "FIRST"));
    ASSERT_EQ(0, qrcgEndJob());
    EXPECT_EQ(QRCG_ERR_ENGINE, qrcgStartPage());
    int32_t width = 0;
    ASSERT_EQ(0, qrcgGetPageAttribute(0, &width));
    const std::vector<uint8_t> line(static_cast<size_t>(width), 0x40);
    EXPECT_EQ(0, qrcgRasterOut(line.data(), static_cast<int32_t>(line.size()), 0));
    EXPECT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "ORDER"));
    EXPECT_EQ(0, qrcgEndJob());
    EXPECT_EQ(0, qrcgRelease());
    EXPECT_EQ(0, host.live_blocks());
    qrcg_reset_stream_error_for_tests();
}

} // namespace
