// A job that a ResetJob starts after a page of the job before it was aborted (TerminatePageEx with
// bAbort set), its pages ended by plain TerminatePage, through the exported engine API on the
// sample model: the abort belonged to the job it ended, and each page of the next job prints as
// that job prints alone. Raster pages are held by their decoded dots, page-language pages by their
// decoded objects and pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/engine_chart.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/sample_model_roll.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::SampleBackEnd;

constexpr int kWidth = 64, kHeight = 61, kBand = 16;
constexpr int kColour = 0, kBlack = 1; // SampleResource::kModes
const char *const kResolutionNames[] = {"600 x 600", "600 x 1200", "1200 x 1200"};

const std::string &ModelFile()
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    return file.path();
}

struct Kind {
    const char *name;
    bool roll;
    bool diffusion;
};
constexpr Kind kKinds[] = {
    {"sheet, dither", false, false},
    {"sheet, diffusion", false, true},
    {"roll, dither", true, false},
    {"roll, diffusion", true, true},
};

qrtest::ChartJob Job(SampleBackEnd back_end, int mode, int resolution, const Kind &kind, int pages)
{
    qrtest::ChartJob job;
    job.resource = ModelFile();
    job.back_end = back_end;
    job.mode = mode;
    job.resolution = resolution;
    job.band = kBand;
    job.pages = pages;
    job.diffusion = kind.diffusion;
    if (kind.roll) {
        job.ex_option = QR_EXO_BR;
        job.paper_ID = qrtest::SampleRoll::kPaperId;
    }
    return job;
}

qrtest::DecoderOptions FromStream()
{
    qrtest::DecoderOptions options;
    options.dot_step = options.nozzle_pitch = 0;
    return options;
}

// Every call of the joined jobs passed, and the one after the ResetJob is the next job's page start.
void ExpectEveryCallPassed(const qrtest::ChartRun &run)
{
    EXPECT_EQ(0, run.status) << run.failed_in;
    bool reset = false;
    for (const qrtest::ChartCall &c : run.calls) {
        EXPECT_EQ(0, c.status) << c.name << " of page " << c.page;
        reset = reset || c.name == "ResetJob";
    }
    EXPECT_TRUE(reset);
}

// The next job's raster pages, decoded from the joined stream (after the aborted page), against
// the pages it prints alone.
void ExpectRasterPagesAsAlone(const qrtest::ChartRun &run, const qrtest::ChartRun &alone, size_t pages)
{
    ASSERT_EQ(0, alone.status) << alone.failed_in;
    qrtest::StreamDecoder joined(FromStream()), single(FromStream());
    ASSERT_TRUE(joined.decode(run.stream)) << joined.error();
    ASSERT_TRUE(single.decode(alone.stream)) << single.error();
    EXPECT_FALSE(joined.truncated()) << joined.truncation();
    const size_t n = single.pages().size();
    ASSERT_EQ(pages, n);
    // The aborted page, then the next job's.
    ASSERT_EQ(n + 1, joined.pages().size());
    for (size_t p = 0; p < n; ++p) {
        SCOPED_TRACE("the next job's page " + std::to_string(p));
        const auto &want = single.pages()[p];
        const auto &got = joined.pages()[p + 1];
        uint64_t dots = 0;
        ASSERT_EQ(want.size(), got.size());
        for (const auto &[code, plane] : want) {
            dots += plane.dots;
            const auto it = got.find(code);
            ASSERT_NE(it, got.end()) << "colour " << int(code);
            EXPECT_EQ(plane.dots, it->second.dots) << "colour " << int(code);
            EXPECT_TRUE(plane.rows == it->second.rows) << "colour " << int(code);
        }
        EXPECT_NE(0u, dots);
    }
}

// Raster back end: a job of each kind aborted at its first page, then a job of the same kind at each
// resolution (600 x 600 on the colour mode, the others on the black mode; the aborted job on the
// same mode at another resolution, so that the structure differs and the job is rebuilt), two pages
// each (one roll page of two charts on a roll). The next job's pages, decoded from the joined
// stream, are the pages it prints alone, dot for dot.
TEST(JobAfterAbortedPage, RasterPagesEndedByTerminatePagePrintAsTheJobAlone)
{
    const qrtest::Chart colour = qrtest::sample_chart(kWidth, kHeight, 3);
    const qrtest::Chart grey = qrtest::sample_chart(kWidth, kHeight, 1);
    for (const Kind &kind : kKinds)
        for (int resolution = 0; resolution < 3; ++resolution) {
            SCOPED_TRACE(std::string(kind.name) + ", the next job at " + kResolutionNames[resolution]);
            const int mode = resolution == 0 ? kColour : kBlack;
            const qrtest::Chart &chart = mode == kColour ? colour : grey;
            qrtest::ChartJob aborted = Job(SampleBackEnd::raster, mode, (resolution + 1) % 3, kind, 2);
            aborted.aborted_page = 0;
            const qrtest::ChartJob next = Job(SampleBackEnd::raster, mode, resolution, kind, 2);
            const qrtest::ChartRun run = qrtest::print_chart_through_reset_jobs(chart, {aborted, next});
            ExpectEveryCallPassed(run);
            ExpectRasterPagesAsAlone(run, qrtest::print_chart_through_engine(chart, next), kind.roll ? 1 : 2);
        }
}

// Page-language back end: the page-language job after an aborted raster page, and after an aborted
// page-language page (at another resolution, so that the job is rebuilt). Its page, decoded from
// the joined stream, is the page it prints alone: every object, every pixel, ended as a page.
TEST(JobAfterAbortedPage, PageLanguagePageEndedByTerminatePagePrintsAsTheJobAlone)
{
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, 3);
    const Kind sheet = kKinds[0];
    struct Case {
        const char *name;
        SampleBackEnd aborted;
    };
    const Case cases[] = {{"after an aborted raster page", SampleBackEnd::raster},
                          {"after an aborted page-language page", SampleBackEnd::page_language_rhv2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::ChartJob aborted = Job(c.aborted, kColour, 0, sheet, 2);
        aborted.aborted_page = 0;
        const qrtest::ChartJob next = Job(SampleBackEnd::page_language_rhv2, kColour, 2, sheet, 1);
        const qrtest::ChartRun run = qrtest::print_chart_through_reset_jobs(chart, {aborted, next});
        ExpectEveryCallPassed(run);
        const qrtest::ChartRun alone = qrtest::print_chart_through_engine(chart, next);
        ASSERT_EQ(0, alone.status) << alone.failed_in;

        qrtest::Prcl3Decoder joined({}, FromStream()), single({}, FromStream());
        ASSERT_TRUE(joined.decode(run.stream)) << joined.error();
        ASSERT_TRUE(single.decode(alone.stream)) << single.error();
        ASSERT_EQ(1u, single.pages().size());
        ASSERT_FALSE(joined.pages().empty());
        const qrtest::Prcl3Page &want = single.pages()[0];
        const qrtest::Prcl3Page &got = joined.pages().back();
        EXPECT_EQ("", qrtest::chart_page_differences(want, chart));
        EXPECT_TRUE(got.ended);
        EXPECT_FALSE(got.terminated) << "the page was ended as aborted";
        EXPECT_EQ(want.objects.size(), got.objects.size());
        EXPECT_EQ(want.width, got.width);
        EXPECT_EQ(want.height, got.height);
        EXPECT_TRUE(want.pixels == got.pixels) << "the page differs from the job's page alone";
    }
}

} // namespace
