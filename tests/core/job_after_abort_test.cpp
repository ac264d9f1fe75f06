// A job that a ResetJob starts after a page of the job before it was aborted (TerminatePageEx with
// bAbort set), its pages ended by plain TerminatePage, through the exported engine API on the
// sample model: the abort belonged to the job it ended, and each page of the next job prints as
// that job prints alone. Raster pages are held by their decoded dots, page-language pages by their
// decoded objects and pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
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

namespace {

// A raster job whose first page is aborted, then a ResetJob with `next_format` as the source format
// of a structure otherwise the job's own, and the next page start. The job's own source format is
// the host's: 0 (grey) on the black mode, 1 (3-byte RGB) on the colour mode, which the job stores
// widened to 7 (RGBX).
int32_t PageStartAfterResetJob(int mode, int32_t next_format)
{
    using R = qrtest::SampleResource;
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, mode == kColour ? 3 : 1);
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps =
        qrtest::sample_back_end_struct(R::kModes[mode], R::kResolutions[0], SampleBackEnd::raster, &media);
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kWidth, kHeight};
    tagPRTSTRUCT3_12 next = ps;
    next.src_format = next_format;
    qrtest::FakeSpool spool;
    HTOLVI3 job = nullptr;
    int32_t result = 1;
    if (qrtest::init_sample_job(&job, &ps, ModelFile(), spool) == 0) {
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        EXPECT_EQ(0, InitPage(job, &ht));
        const size_t row = static_cast<size_t>(kWidth) * chart.channels;
        std::vector<uint8_t> bits(chart.row(0), chart.row(0) + kBand * row);
        tagBANDBMP bmp{static_cast<int32_t>(row), bits.data()};
        tagRECT clip{0, 0, kWidth, kBand}, band{0, 0, kWidth, kBand};
        EXPECT_EQ(0, BandOut(job, &clip, &bmp, nullptr, &band, nullptr));
        tagTPINFOSTRUCT end{1, 1};
        EXPECT_EQ(0, TerminatePageEx(job, &end));
        std::string name = ModelFile();
        char *files[] = {name.data()};
        tagOPTION opt{nullptr, nullptr, files, 1, &qrtest::FakeSpool::spool, spool.param()};
        EXPECT_EQ(0, ResetJob(&job, &next, &opt));
        result = InitPage(job, &ht);
        if (result == 0) {
            EXPECT_EQ(0, TerminatePage(job));
        }
    } else {
        ADD_FAILURE() << "InitJob";
    }
    EXPECT_EQ(0, DestroyJob(job));
    qre_resUnLoadFile();
    return result;
}

// A ResetJob whose structure equals the job's keeps the job, and the job an aborted page ended
// takes no further page: its next page start fails in the raster engine (-2001). On the colour
// mode the job keeps the host's 3-byte RGB widened, so the host's own structure never equals it
// and the job is rebuilt (its page starts); the structure given in the widened format is equal.
TEST(JobAfterAbortedPage, AnEqualStructureKeepsTheJobTheAbortEnded)
{
    EXPECT_EQ(-2001, PageStartAfterResetJob(kBlack, 0));
    EXPECT_EQ(0, PageStartAfterResetJob(kColour, 1));
    EXPECT_EQ(-2001, PageStartAfterResetJob(kColour, 7));
}

} // namespace
