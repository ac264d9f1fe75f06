// The page's orientation on the page-language back end: the host's mirror flags (FH, FV of the
// print structure's ex_option) and the page record's quarter turn (doRotation), through the
// exported engine API on the sample model, band by band. The decoded page is compared pixel for
// pixel with the chart moved as the flags ask, by a reference written here.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qrell_records.h"
#include "support/engine_chart.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::SampleBackEnd;

// Where the page's pixel (x, y) comes from in the chart, for a page of width w and length h.
using Source = std::function<void(int x, int y, int w, int h, int *cx, int *cy)>;

struct Case {
    const char *name;
    uint32_t ex_option;
    int rotation;
    int mode; // 0 colour (RGB chart), 1 black (grey chart)
    Source source;
};

void Same(int x, int y, int, int, int *cx, int *cy)
{
    *cx = x, *cy = y;
}
void MirrorH(int x, int y, int w, int, int *cx, int *cy)
{
    *cx = w - 1 - x, *cy = y;
}
void MirrorV(int x, int y, int, int h, int *cx, int *cy)
{
    *cx = x, *cy = h - 1 - y;
}
void MirrorBoth(int x, int y, int w, int h, int *cx, int *cy)
{
    *cx = w - 1 - x, *cy = h - 1 - y;
}
// A quarter turn: the page's rows are the chart's columns, and the page's column x the chart's
// row w - 1 - x (the chart's last row lands at the page's left edge).
void Turn(int x, int y, int w, int, int *cx, int *cy)
{
    *cx = y, *cy = w - 1 - x;
}
// The quarter turn mirrored across the page's width.
void TurnMirrorH(int x, int y, int, int, int *cx, int *cy)
{
    *cx = y, *cy = x;
}

// One page of the chart on the page-language back end (lossless), decoded; null when it is not
// one whole decoded page (the failure is recorded).
const qrtest::Prcl3Page *PrintAndDecode(const qrtest::Chart &chart, qrtest::ChartJob job, qrtest::Prcl3Decoder &decoder)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    job.resource = file.path();
    job.back_end = SampleBackEnd::page_language_rhv2;
    const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job);
    EXPECT_EQ(run.status, 0) << run.failed_in;
    EXPECT_TRUE(decoder.decode(run.stream)) << decoder.error();
    if (run.status != 0 || decoder.pages().size() != 1 || !decoder.pages()[0].complete) {
        ADD_FAILURE() << decoder.pages().size() << " pages, or an undecoded one";
        return nullptr;
    }
    return &decoder.pages()[0];
}

class PageOrientation : public ::testing::TestWithParam<Case> {};

TEST_P(PageOrientation, DecodedPageIsTheChartMoved)
{
    const Case &c = GetParam();
    // Several bands each way; neither side a whole number of bands or of 8-row strips.
    const int chart_w = c.rotation != 0 ? 150 : 120, chart_h = c.rotation != 0 ? 60 : 91;
    const qrtest::Chart chart = qrtest::sample_chart(chart_w, chart_h, c.mode == 0 ? 3 : 1);
    qrtest::ChartJob job;
    job.mode = c.mode;
    job.band = 16;
    job.ex_option = c.ex_option;
    job.rotation = c.rotation;
    qrtest::Prcl3Decoder decoder;
    const qrtest::Prcl3Page *page = PrintAndDecode(chart, job, decoder);
    ASSERT_NE(page, nullptr);
    const int w = c.rotation != 0 ? chart_h : chart_w, h = c.rotation != 0 ? chart_w : chart_h;
    ASSERT_EQ(page->width, static_cast<uint32_t>(w));
    ASSERT_EQ(page->height, static_cast<uint32_t>(h));
    EXPECT_EQ(qrtest::chart_page_differences(*page, chart,
                                             [&](int x, int y, int *cx, int *cy) { c.source(x, y, w, h, cx, cy); }),
              "");
}

const Case kCases[] = {
    {"Upright", 0, 0, 0, &Same},
    {"MirroredAcross", QR_EXO_FH, 0, 0, &MirrorH},
    {"MirroredAcrossGrey", QR_EXO_FH, 0, 1, &MirrorH},
    {"UpsideDown", QR_EXO_FV, 0, 0, &MirrorV},
    {"MirroredBothWays", QR_EXO_FH | QR_EXO_FV, 0, 0, &MirrorBoth},
    {"Turned", 0, 1, 0, &Turn},
    {"TurnedGrey", 0, 1, 1, &Turn},
    {"TurnedAndMirrored", QR_EXO_FH, 1, 0, &TurnMirrorH},
};
INSTANTIATE_TEST_SUITE_P(SampleChart, PageOrientation, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace

namespace {

// On the page-language back end the trim layout offsets move the page's margins (with T4 or TB
// only); the image itself is placed as without them.
TEST(PageLanguageTrim, LayoutOffsetsMoveTheMarginsWithT4OrTB)
{
    const qrtest::Chart chart = qrtest::sample_chart(64, 40, 3);
    tagTRIMINFO trim{1, 0, {60, 38}, {64, 40}, {12, 30}};
    struct Case {
        const char *name;
        uint32_t ex_option;
        bool with_trim;
        uint32_t left, top;
    } cases[] = {
        {"TB", QR_EXO_TB, true, 20 + 12, 36 + 30},
        {"T4", QR_EXO_T4, true, 20 + 12, 36 + 30},
        {"neither", 0, true, 20, 36},
        {"TB without trim", QR_EXO_TB, false, 20, 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::ChartJob job;
        job.ex_option = c.ex_option;
        job.trim = c.with_trim ? &trim : nullptr;
        job.margin = {20, 36};
        qrtest::Prcl3Decoder decoder;
        const qrtest::Prcl3Page *page = PrintAndDecode(chart, job, decoder);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->make.denominator, 300); // source units
        EXPECT_EQ(page->make.left_margin, c.left);
        EXPECT_EQ(page->make.top_margin, c.top);
        EXPECT_EQ(qrtest::chart_page_differences(*page, chart), "");
    }
}

} // namespace

namespace {

// Mirrored across the page by the host's FH flag on the raster back end: the printer gets the
// stream it gets for the chart mirrored by the host (the dither depends on the dot's place, so the
// dots of a mirrored page are not the page's dots mirrored); FH switches nothing else.
TEST(RasterMirror, FlagPrintsWhatTheMirroredChartPrints)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const int channels = mode == 0 ? 3 : 1;
        const qrtest::Chart chart = qrtest::sample_chart(96, 40, channels);
        qrtest::Chart mirrored = chart;
        for (int y = 0; y < chart.height; ++y)
            for (int x = 0; x < chart.width; ++x)
                for (int k = 0; k < channels; ++k)
                    mirrored.pixels[(static_cast<size_t>(y) * chart.width + x) * channels + k] =
                        chart.row(y)[(chart.width - 1 - x) * channels + k];
        qrtest::ChartJob job;
        job.resource = file.path();
        job.mode = mode;
        job.back_end = SampleBackEnd::raster;
        job.band = 16;
        job.margin = {0, 36}; // a raster page keeps every row from 35/300 inch on
        qrtest::ChartRun host_mirrored = qrtest::print_chart_through_engine(mirrored, job);
        job.ex_option = QR_EXO_FH;
        qrtest::ChartRun flag_mirrored = qrtest::print_chart_through_engine(chart, job);
        qrtest::clear_time_stamp(host_mirrored.stream);
        qrtest::clear_time_stamp(flag_mirrored.stream);
        ASSERT_EQ(host_mirrored.status, 0) << host_mirrored.failed_in;
        ASSERT_EQ(flag_mirrored.status, 0) << flag_mirrored.failed_in;
        EXPECT_GT(flag_mirrored.stream.size(), 1000u);
        EXPECT_TRUE(flag_mirrored.stream == host_mirrored.stream);
        job.ex_option = 0;
        qrtest::ChartRun upright = qrtest::print_chart_through_engine(chart, job);
        qrtest::clear_time_stamp(upright.stream);
        EXPECT_FALSE(upright.stream == host_mirrored.stream);
    }
}

} // namespace
