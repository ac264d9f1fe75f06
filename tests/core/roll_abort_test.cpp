// A page of a roll job (continuous mode: the job's pages are one long page) ended by
// TerminatePageEx with bAbort set, through the exported engine API of the sample model's roll, on
// every back end: the abort ends the roll there, as it ends a sheet, and the job takes no further
// page. The page-language stream holds the roll up to the last whole strip of the aborted page,
// equal to the pages sent, then the terminate command and no image after it; the raster stream
// holds the rasters the pass engine had put out by the abort, each dot as the whole job prints it,
// and nothing past the aborted page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/aborted_page.h"
#include "support/engine_chart.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/sample_model_roll.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;
using qrtest::SampleBackEnd;

constexpr int kWidth = 64, kHeight = 61, kBand = 16, kPages = 3;
constexpr int kStrip = 8; // rows of the page language's image strips

qrtest::ChartRun PrintRoll(SampleBackEnd back_end, const std::vector<qrtest::Chart> &charts, int aborted_page)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::ChartJob job;
    job.resource = file.path();
    job.back_end = back_end;
    job.band = kBand;
    job.pages = kPages;
    job.page_charts = &charts;
    job.aborted_page = aborted_page;
    job.keep_going = true;
    job.ex_option = QR_EXO_BR;
    job.paper_ID = qrtest::SampleRoll::kPaperId;
    return qrtest::print_chart_through_engine(charts[0], job);
}

// The pages up to the aborted one and its end succeed; every later page is refused at its start
// (`refused`: the back end's code), its bands and end find no page; the job ends cleanly.
void ExpectCalls(const qrtest::ChartRun &run, int aborted, int32_t refused)
{
    for (const qrtest::ChartCall &c : run.calls) {
        SCOPED_TRACE(c.name + " of page " + std::to_string(c.page));
        if (c.page <= aborted)
            EXPECT_EQ(c.status, 0);
        else if (c.name == "InitPage")
            EXPECT_EQ(c.status, refused);
        else
            EXPECT_EQ(c.status, -2);
    }
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls.back().name, "DestroyJob");
}

class RollAbort : public ::testing::TestWithParam<int> {};

TEST_P(RollAbort, PageLanguageRollEndsAtTheAbortedPage)
{
    const int aborted = GetParam();
    const std::vector<qrtest::Chart> charts = qrtest::sample_chart_pages(kWidth, kHeight, 3, kPages);
    const qrtest::ChartRun run = PrintRoll(SampleBackEnd::page_language_rhv2, charts, aborted);
    ExpectCalls(run, aborted, -2);

    qrtest::Prcl3Decoder decoder;
    uint32_t bottom = 0;
    qrtest::expect_aborted_page(run.stream, decoder, &bottom);
    if (HasFatalFailure()) return;
    const qrtest::Prcl3Page &page = decoder.pages()[0];
    ASSERT_TRUE(page.complete);
    // Rows held back for a strip the aborted page did not fill are dropped with it.
    const uint32_t sent = static_cast<uint32_t>((aborted + 1) * kHeight);
    const uint32_t kept = sent / kStrip * kStrip;
    EXPECT_EQ(bottom, kept);
    ASSERT_GE(page.height, kept);
    for (uint32_t y = 0; y < kept; ++y) {
        const qrtest::Chart &chart = charts[y / kHeight];
        const uint8_t *in = chart.row(static_cast<int>(y % kHeight));
        for (uint32_t x = 0; x < page.width; ++x)
            for (unsigned k = 0; k < 3; ++k) ASSERT_EQ(page.at(x, y, k), in[x * 3 + k]) << x << "," << y;
    }
}

TEST_P(RollAbort, RasterRollEndsAtTheAbortedPage)
{
    const int aborted = GetParam();
    const std::vector<qrtest::Chart> charts = qrtest::sample_chart_pages(kWidth, kHeight, 3, kPages);
    const qrtest::ChartRun whole = PrintRoll(SampleBackEnd::raster, charts, -1);
    ASSERT_EQ(whole.status, 0) << whole.failed_in;
    const qrtest::ChartRun run = PrintRoll(SampleBackEnd::raster, charts, aborted);
    // A later page finds the raster engine's job abandoned, as after a sheet's abort.
    const qrtest::ChartRun sheet = [&] {
        static const qrtest::TempFile file(qrtest::sample_model_resource());
        qrtest::ChartJob job;
        job.resource = file.path();
        job.back_end = SampleBackEnd::raster;
        job.pages = 2;
        job.aborted_page = 0;
        job.keep_going = true;
        return qrtest::print_chart_through_engine(charts[0], job);
    }();
    const auto init = std::find_if(sheet.calls.begin(), sheet.calls.end(),
                                   [](const qrtest::ChartCall &c) { return c.name == "InitPage" && c.page == 1; });
    ASSERT_NE(init, sheet.calls.end());
    ASSERT_NE(init->status, 0);
    ExpectCalls(run, aborted, init->status);

    qrtest::DecoderOptions from_stream;
    from_stream.nozzle_pitch = from_stream.dot_step = 0;
    from_stream.start_position = R::kHeadTopPosition; // rasters count from the page's top
    qrtest::StreamDecoder all(from_stream), cut(from_stream);
    ASSERT_TRUE(all.decode(whole.stream)) << all.error();
    ASSERT_TRUE(cut.decode(run.stream)) << cut.error();
    ASSERT_EQ(all.pages().size(), 1u);
    ASSERT_LE(cut.pages().size(), 1u);
    const int64_t rasters_per_page = int64_t{kHeight} * R::kResolutions[0].y / 300;
    const int64_t end = (aborted + 1) * rasters_per_page;
    uint64_t dots = 0;
    for (const auto &[colour, plane] : cut.planes()) {
        SCOPED_TRACE("colour " + std::to_string(colour));
        ASSERT_EQ(all.planes().count(colour), 1u);
        const qrtest::DotPlane &full = all.planes().at(colour);
        EXPECT_EQ(plane.collisions, 0u);
        for (const auto &[y, row] : plane.rows) {
            const bool any = std::any_of(row.begin(), row.end(), [](uint8_t d) { return d != 0; });
            if (any) {
                EXPECT_LT(y, end);
            }
            for (size_t x = 0; x < row.size(); ++x) {
                if (row[x] != 0) {
                    ASSERT_EQ(row[x], full.get(static_cast<int64_t>(x), y)) << x << "," << y;
                }
            }
        }
        dots += plane.dots;
    }
    // The pages before the aborted one went out whole: the aborted page sent all its rows, a page
    // longer than the head's reach, and so completed their last passes before the abort (passes
    // that still wait for rows below them are dropped with the roll's one open page).
    const qrtest::DotPlane none;
    for (const auto &[colour, full] : all.planes()) {
        SCOPED_TRACE("colour " + std::to_string(colour));
        const qrtest::DotPlane &plane = cut.planes().count(colour) != 0 ? cut.planes().at(colour) : none;
        for (const auto &[y, row] : full.rows) {
            if (y >= aborted * rasters_per_page) break;
            for (size_t x = 0; x < row.size(); ++x)
                ASSERT_EQ(plane.get(static_cast<int64_t>(x), y), row[x]) << x << "," << y;
        }
    }
    if (aborted > 0) {
        EXPECT_GT(dots, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(EachPage, RollAbort, ::testing::Range(0, kPages));

} // namespace
