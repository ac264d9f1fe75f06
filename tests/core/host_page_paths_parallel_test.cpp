// Pages through the host API's production wiring, on one thread and as machines of 3, 4 and 8
// usable cores run them (the per-ink workers or the dithering pipeline): a stream write refused in
// the middle of a page stops every path at the line where the one-thread path stops, so the stream,
// with the page's dot count in the job's end record, is the one-thread stream byte for byte; and a
// page with a one-inch blank top prints the one-thread stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/band_driver.h"
#include "core/host_api.h"
#include "core/intent_x.h"
#include "qrcg.h"
#include "support/band_paths.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

struct Mode {
    const char *name;
    const char *mode; // the "Mode" choice: "" ordered dither, "GIS" hybrid error diffusion
};

// The cores the band driver sees (0: one thread), set for a scope.
using Cores = qrtest::BandPathSettings;

struct Call {
    std::string name;
    int32_t result;
    long writes; // stream writes when it returned
};

struct JobRun {
    std::vector<Call> calls;
    qrtest::Bytes stream;
    bool per_ink = false;
};

// Chart rows below a blank top: the page wraps the workers' ring several times.
constexpr int kBlankTop = 9;
constexpr int kRows = 2 * CIntentX::kRingLines;

class HostPagePaths : public ::testing::TestWithParam<Mode> {
protected:
    void SetUp() override
    {
        qrcg_reset_stream_error_for_tests();
        SetBandDriverFactoryForTests(&qrtest::make_production_driver);
    }
    void TearDown() override
    {
        SetBandDriverFactoryForTests(nullptr);
        qrcg_reset_stream_error_for_tests();
    }

    // One job of one page of `blank` white rows and `rows` chart rows; `refuse`: the write refused
    // (0: none).
    JobRun Print(int cores, long refuse, int blank = kBlankTop, int rows = kRows)
    {
        const Cores settings(cores);
        qrcg_reset_stream_error_for_tests();
        qrtest::production_driver_per_ink() = false;
        JobRun run;
        qrtest::QrcgTestHost host;
        const long writes0 = host.failures.calls();
        host.failures.fail_at(refuse);
        auto keep = [&](const char *name, int32_t r) {
            run.calls.push_back({name, r, host.failures.calls() - writes0});
            return r;
        };
        std::vector<int32_t> setup;
        if (qrtest::begin_sample_job(host, file_.c_str(), {"PlainPaper_Std_Speed", "Color", GetParam().mode, true},
                                     setup) &&
            keep("StartJob", qrcgStartJob(qrtest::QrcgTestHost::stream(), "RW")) == 0) {
            int32_t width = 0;
            qrcgGetPageAttribute(0, &width);
            std::vector<uint8_t> row(static_cast<size_t>(width) * 3, 255);
            if (keep("StartPage", qrcgStartPage()) == 0) {
                for (int y = 0; y < blank + rows; ++y) {
                    if (y >= blank) qrtest::sample_chart_row(width, rows, 3, y - blank, row.data());
                    keep("RasterOut", qrcgRasterOut(row.data(), static_cast<int32_t>(row.size()), 0));
                }
                keep("EndPage", qrcgEndPage(0));
            }
            keep("EndJob", qrcgEndJob());
        }
        qrcgRelease();
        run.stream = host.bytes;
        qrtest::clear_time_stamp(run.stream);
        run.per_ink = qrtest::production_driver_per_ink();
        return run;
    }

    qrtest::TempFile file_{qrtest::sample_model_resource()};
};

// The first call that failed, or the number of calls.
size_t FirstFailure(const std::vector<Call> &calls)
{
    size_t i = 0;
    while (i < calls.size() && calls[i].result == 0) ++i;
    return i;
}

TEST_P(HostPagePaths, EveryPathStopsAtTheOneThreadLine)
{
    const JobRun whole = Print(0, 0);
    for (const Call &c : whole.calls) ASSERT_EQ(0, c.result) << c.name;
    // The writes made while the page's lines arrive: the refused write falls among them.
    long first = 0, last = 0;
    for (const Call &c : whole.calls) {
        if (c.name == "StartPage") first = c.writes + 1;
        if (c.name == "RasterOut") last = c.writes;
    }
    ASSERT_GT(last, first + 1);
    for (long refuse : {first, (first + last) / 2, last}) {
        SCOPED_TRACE(testing::Message() << "write " << refuse << " refused");
        const JobRun one = Print(0, refuse);
        EXPECT_FALSE(one.per_ink);
        for (int cores : {3, 4, 8}) {
            SCOPED_TRACE(testing::Message() << cores << " cores");
            const JobRun run = Print(cores, refuse);
            EXPECT_TRUE(run.per_ink);
            // The same page (every line up to the refused one, no line after it) and the same dot
            // count in the job's end record.
            EXPECT_TRUE(one.stream == run.stream) << run.stream.size() << " / " << one.stream.size() << " bytes";
            // The workers' path hands lines on while later lines arrive, so the call during which
            // the write is refused may come later, by at most the lines its ring holds; from it on
            // every call fails as on one thread, and no line is taken again.
            ASSERT_EQ(one.calls.size(), run.calls.size());
            const size_t failed = FirstFailure(one.calls), seen = FirstFailure(run.calls);
            ASSERT_LT(failed, one.calls.size());
            EXPECT_GE(seen, failed);
            EXPECT_LE(seen, failed + CIntentX::kRingLines);
            for (size_t i = 0; i < run.calls.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "call " << i << " " << run.calls[i].name);
                EXPECT_EQ(i < seen ? 0 : one.calls[i].result, run.calls[i].result);
            }
        }
    }
}

// A one-inch white top: the skip of blank lines passes over 300 rows before the chart, on every path.
TEST_P(HostPagePaths, APageWithAOneInchBlankTopPrintsTheOneThreadStream)
{
    constexpr int kOneInch = 300;
    const JobRun one = Print(0, 0, kOneInch, CIntentX::kRingLines);
    for (const Call &c : one.calls) ASSERT_EQ(0, c.result) << c.name;
    for (int cores : {3, 4, 8}) {
        SCOPED_TRACE(testing::Message() << cores << " cores");
        const JobRun run = Print(cores, 0, kOneInch, CIntentX::kRingLines);
        EXPECT_TRUE(run.per_ink);
        for (const Call &c : run.calls) EXPECT_EQ(0, c.result) << c.name;
        EXPECT_TRUE(one.stream == run.stream) << run.stream.size() << " / " << one.stream.size() << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(SampleModel, HostPagePaths,
                         ::testing::Values(Mode{"OrderedDither", ""}, Mode{"HybridErrorDiffusion", "GIS"}),
                         [](const ::testing::TestParamInfo<Mode> &info) { return std::string(info.param.name); });

} // namespace
