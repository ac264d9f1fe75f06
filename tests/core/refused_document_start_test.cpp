// A host that refuses the write of a job's document start (the job's first write) and then goes on
// with the job's pages, through the exported engine API on every back end. The refused bytes stay
// with the spooler and go out with the next write, so the document starts once: the stream is the
// stream of the job without its first page, byte for byte, and only the calls' results tell of the
// refusal. A second start would repeat the printer's set-up in the middle of the job (and made a
// second command generator, which LeakSanitizer reports).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::SampleBackEnd;

constexpr int kWidth = 48, kHeight = 40, kBand = 16;
constexpr int kBands = (kHeight + kBand - 1) / kBand;
constexpr int kPages = 3;
constexpr int32_t kOutOfOrder = -2, kCommandFailed = -15;

struct Case {
    const char *name;
    SampleBackEnd back_end;
};

qrtest::ChartRun Print(SampleBackEnd back_end, const std::vector<qrtest::Chart> &charts, qrtest::FakeSpool &spool)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::ChartJob job;
    job.resource = file.path();
    job.back_end = back_end;
    job.band = kBand;
    job.pages = static_cast<int>(charts.size());
    job.page_charts = &charts;
    job.spool = &spool;
    job.keep_going = true;
    return qrtest::print_chart_through_engine(charts[0], job);
}

class RefusedDocumentStart : public ::testing::TestWithParam<Case> {};

TEST_P(RefusedDocumentStart, IsSentOnceAndTheLaterPagesPrint)
{
    const SampleBackEnd back_end = GetParam().back_end;
    const std::vector<qrtest::Chart> charts = qrtest::sample_chart_pages(kWidth, kHeight, 3, kPages);

    qrtest::FakeSpool refusing;
    refusing.fail_call_at(1);
    qrtest::ChartRun run = Print(back_end, charts, refusing);

    // The first page is refused with the failed write, its bands and its end find no page; the
    // later pages go out, and their ends and the job's end report the refused write.
    std::vector<qrtest::ChartCall> want{{"InitJob", -1, 0}};
    for (int page = 0; page < kPages; ++page) {
        want.push_back({"InitPage", page, page == 0 ? kCommandFailed : 0});
        for (int b = 0; b < kBands; ++b) want.push_back({"BandOut", page, page == 0 ? kOutOfOrder : 0});
        want.push_back({"TerminatePage", page, page == 0 ? kOutOfOrder : kCommandFailed});
    }
    want.push_back({"DestroyJob", -1, kCommandFailed});
    ASSERT_EQ(run.calls.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.calls[i].name, want[i].name);
        EXPECT_EQ(run.calls[i].page, want[i].page);
        EXPECT_EQ(run.calls[i].status, want[i].status);
    }
    ASSERT_EQ(refusing.offered().size(), refusing.calls().size() + 1);

    // The job of the later pages alone, undisturbed.
    qrtest::FakeSpool taking;
    qrtest::ChartRun clean = Print(back_end, std::vector<qrtest::Chart>(charts.begin() + 1, charts.end()), taking);
    ASSERT_EQ(clean.status, 0) << clean.failed_in;
    qrtest::clear_time_stamp(run.stream);
    qrtest::clear_time_stamp(clean.stream);
    ASSERT_FALSE(clean.stream.empty());
    EXPECT_TRUE(run.stream == clean.stream) << run.stream.size() << " bytes against " << clean.stream.size();
}

const Case kCases[] = {
    {"Raster", SampleBackEnd::raster},
    {"PageLanguage", SampleBackEnd::page_language_rhv2},
    {"PagePrinter", SampleBackEnd::page_printer},
};
INSTANTIATE_TEST_SUITE_P(SampleModel, RefusedDocumentStart, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
