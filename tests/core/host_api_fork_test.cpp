// A host process forked between two pages of a job: the child cannot go on with the job (its
// per-ink workers stayed in the parent) and every call that reaches the job answers -1200 at once
// instead of waiting for them; the parent's job goes on and its stream is whole. A job started in
// the child after the parent's job ended is the child's own and prints.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_api.h"
#include "core/intent_x.h"
#include "qrcg.h"
#include "support/child_process.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

constexpr int kLines = 24;

class HostApiFork : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        qrcg_reset_stream_error_for_tests();
        ASSERT_EQ(0, qrcgInitialize(nullptr, &host_.callbacks()));
        ASSERT_EQ(0, qrcgSetResource(QRCG_RESOURCE_FILE, file_.c_str()));
        ASSERT_EQ(0, qrcgSetPrintOption("MediaType", "PlainPaper_Std_Speed"));
        ASSERT_EQ(0, qrcgSetPrintOption("Color", "Color"));
        ASSERT_EQ(0, qrcgSetPrintOption("Mode", "GIS"));
        ASSERT_EQ(0, qrcgSetPrintOption("HighSpeed", "On"));
        ASSERT_EQ(0, qrcgSetPrintOption("PageSize", "custom.3.6x5in"));
    }
    void TearDown() override
    {
        EXPECT_EQ(0, qrcgRelease());
        EXPECT_EQ(0, host_.live_blocks());
        qrcgSetPrintOption("Mode", "");
        qrcg_reset_stream_error_for_tests();
    }

    // A page of chart lines; the first non-zero result.
    static int32_t Page()
    {
        int32_t width = 0;
        int32_t r = qrcgGetPageAttribute(0, &width);
        if (r == 0) r = qrcgStartPage();
        std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
        for (int y = 0; r == 0 && y < kLines; ++y) {
            qrtest::sample_chart_row(width, kLines, 3, y, row.data());
            r = qrcgRasterOut(row.data(), width * 3, 0);
        }
        return r == 0 ? qrcgEndPage(0) : r;
    }

    qrtest::QrcgTestHost host_;
    qrtest::TempFile file_{qrtest::sample_model_resource()};
};

// Parameter: the per-ink path (true) or one thread.
TEST_P(HostApiFork, AChildGetsAnErrorForTheParentsJob)
{
    struct Path {
        const int policy;
        explicit Path(bool per_ink) : policy(CIntentX::SetPerInkPolicyForTests(per_ink ? 1 : 0)) {}
        ~Path() { CIntentX::SetPerInkPolicyForTests(policy); }
    } path(GetParam());
    ASSERT_EQ(0, qrcgStartJob(qrtest::QrcgTestHost::stream(), "FORK"));
    ASSERT_EQ(0, Page());

    const qrtest::ChildResult child = qrtest::run_in_child(
        [] {
            const uint8_t line[6] = {0, 0, 0, 255, 255, 255};
            const int32_t got[] = {
                qrcgStartPage(), qrcgRasterOut(line, sizeof line, 0),
                qrcgEndPage(0),  qrcgStartJob(qrtest::QrcgTestHost::stream(), "CHILD"),
                qrcgEndJob(),    qrcgRelease(),
            };
            // 0 when every call gave -1200, else the first that did not, from 1.
            for (size_t i = 0; i < sizeof got / sizeof got[0]; ++i)
                if (got[i] != QRCG_ERR_ARGUMENT) return static_cast<int>(i + 1);
            return 0;
        },
        10);
    EXPECT_EQ("exit 0", child.text());

    // The parent's job goes on from where it was: its second page and its end.
    EXPECT_EQ(0, Page());
    EXPECT_EQ(0, qrcgEndJob());
    qrtest::StreamDecoder decoder;
    ASSERT_TRUE(decoder.decode(host_.bytes)) << decoder.error();
    EXPECT_FALSE(decoder.truncated()) << decoder.truncation();
    EXPECT_EQ(2u, decoder.pages().size());

    // Once the parent's job has ended, a child may run a job of its own.
    const qrtest::ChildResult own = qrtest::run_in_child(
        [] {
            if (qrcgStartJob(qrtest::QrcgTestHost::stream(), "CHILD") != 0) return 1;
            if (Page() != 0) return 2;
            if (qrcgEndJob() != 0) return 3;
            return qrcgRelease() != 0 ? 4 : 0;
        },
        10);
    EXPECT_EQ("exit 0", own.text());
}

INSTANTIATE_TEST_SUITE_P(Paths, HostApiFork, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "PerInk" : "OneThread");
                         });

} // namespace
