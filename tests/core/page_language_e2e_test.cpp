// Pages of the sample chart through the exported engine API on the page-language back end of the
// sample model, decoded back by the independent page-language decoder: RHV2 pages equal the input
// exactly, JPEG pages lie within the quantiser's error, and the tone-table upload precedes the
// first image and carries the job's tone-table stream as the halftone library made it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/zrk_dll.h"
#include "support/aborted_page.h"
#include "support/engine_chart.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/slut_reader.h"

namespace {

using R = qrtest::SampleResource;
using qrtest::SampleBackEnd;

// The halftone library as it is, except that the tone-table streams it hands out are kept.
std::vector<qrtest::Bytes> g_sluts;
decltype(&::A_QrhtZRK_GetSlut) g_real_slut = nullptr;
int32_t RecordingSlut(ZRKInstance *handle, uint8_t **data, int32_t *size)
{
    const int32_t r = g_real_slut(handle, data, size);
    if (r == 0 && *data != nullptr && *size > 0) g_sluts.emplace_back(*data, *data + *size);
    return r;
}

constexpr int kWidth = 200;
constexpr int kHeight = 123; // not a whole number of 8-line strips

qrtest::ChartRun PrintChart(const qrtest::Chart &chart, int mode, SampleBackEnd back_end)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::ChartJob job;
    job.resource = file.path();
    job.mode = mode;
    job.back_end = back_end;
    return qrtest::print_chart_through_engine(chart, job);
}

struct Case {
    const char *name;
    int mode; // 0 colour (RGB input), 1 black (grey input)
    SampleBackEnd back_end;
};

class PageLanguageEndToEnd : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        table_ = ZrkEntryPoints::Library();
        g_real_slut = table_.GetSlut;
        table_.GetSlut = &RecordingSlut;
        g_sluts.clear();
        CZRKDLL::SetEntryPointsForTests(&table_);
    }
    void TearDown() override { CZRKDLL::SetEntryPointsForTests(nullptr); }
    ZrkEntryPoints table_{};
};

TEST_P(PageLanguageEndToEnd, ChartDecodesBack)
{
    const Case &c = GetParam();
    const R::Mode &mode = R::kModes[c.mode];
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, mode.colour ? 3 : 1);
    const qrtest::ChartRun run = PrintChart(chart, c.mode, c.back_end);
    ASSERT_EQ(run.status, 0);

    qrtest::Prcl3Options options;
    options.jpeg8 = &qrtest::DecodeJpeg8;
    qrtest::Prcl3Decoder decoder(options);
    ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
    EXPECT_EQ(decoder.page_language_entries(), 1);

    // The tone tables go before the first image object and are the library's stream, whole.
    const std::vector<qrtest::Prcl3Command> &commands = decoder.prcl3();
    const auto named = [&](const char *name) {
        return std::find_if(commands.begin(), commands.end(),
                            [&](const qrtest::Prcl3Command &k) { return k.name == name; });
    };
    ASSERT_NE(named("slut"), commands.end());
    ASSERT_NE(named("mkim"), commands.end());
    EXPECT_LT(named("slut") - commands.begin(), named("mkim") - commands.begin());
    ASSERT_EQ(g_sluts.size(), 1u);
    ASSERT_EQ(decoder.tone_tables().size(), 1u);
    EXPECT_EQ(decoder.tone_tables()[0], g_sluts[0]);
    std::string error;
    EXPECT_TRUE(qrtest::ReadSlut(g_sluts[0].data(), g_sluts[0].size(), false, &error).has_value()) << error;

    ASSERT_EQ(decoder.pages().size(), 1u);
    const qrtest::Prcl3Page &page = decoder.pages()[0];
    EXPECT_TRUE(page.ended);
    ASSERT_EQ(page.width, static_cast<uint32_t>(kWidth));
    ASSERT_EQ(page.height, static_cast<uint32_t>(kHeight));
    for (const qrtest::Prcl3Object &o : page.objects)
        EXPECT_EQ(o.coding, c.back_end == SampleBackEnd::page_language_rhv2 ? qrtest::Prcl3Object::Coding::rhv2
                                                                            : qrtest::Prcl3Object::Coding::jpeg);
    if (!page.complete) GTEST_SKIP() << "no JPEG decoder in this build: " << page.objects[0].note;

    // Channel k of the chart's pixel (grey pixels are read as three equal channels by a JPEG page).
    const int in_channels = chart.channels;
    const auto input = [&](uint32_t x, uint32_t y, unsigned k) {
        return chart.row(static_cast<int>(y))[x * in_channels + (in_channels == 3 ? k : 0)];
    };
    if (c.back_end == SampleBackEnd::page_language_rhv2) {
        ASSERT_EQ(page.channels, static_cast<unsigned>(in_channels));
        for (uint32_t y = 0; y < page.height; ++y)
            for (uint32_t x = 0; x < page.width; ++x)
                for (unsigned k = 0; k < page.channels; ++k)
                    ASSERT_EQ(page.at(x, y, k), input(x, y, k)) << x << "," << y << " channel " << k;
        return;
    }
    // JPEG: the mean error stays at the quantiser's level, and no pixel is far off. A shifted,
    // mirrored or mixed-up strip gives errors of tens of levels on the chart's ramps and edges.
    ASSERT_EQ(page.channels, 3u);
    uint64_t sum = 0;
    int worst = 0;
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            for (unsigned k = 0; k < 3; ++k) {
                const int d = std::abs(int(page.at(x, y, k)) - int(input(x, y, k)));
                sum += static_cast<uint64_t>(d);
                worst = std::max(worst, d);
            }
    const double mean = double(sum) / (double(page.width) * page.height * 3);
    EXPECT_LT(mean, 1.0);
    EXPECT_LE(worst, 16);
    RecordProperty("mean_error", std::to_string(mean));
    RecordProperty("worst_error", worst);
}

const Case kCases[] = {
    {"ColourRhv2", 0, SampleBackEnd::page_language_rhv2},
    {"ColourJpeg", 0, SampleBackEnd::page_language_jpeg},
    {"BlackRhv2", 1, SampleBackEnd::page_language_rhv2},
    {"BlackJpeg", 1, SampleBackEnd::page_language_jpeg},
};
INSTANTIATE_TEST_SUITE_P(SampleChart, PageLanguageEndToEnd, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace

namespace {

// The page-printer back end sends no image: the mode switch, the page's set-up group and one form
// feed per page, and no page-language command.
TEST(PagePrinterEndToEnd, ChartPageSendsTheSetUpGroupAndAFormFeed)
{
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, 3);
    const qrtest::ChartRun run = PrintChart(chart, 0, SampleBackEnd::page_printer);
    ASSERT_EQ(run.status, 0);
    qrtest::Prcl3Decoder decoder;
    ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
    const qrtest::PagePrinterSummary &pp = decoder.page_printer();
    EXPECT_EQ(pp.mode_switches, 1);
    EXPECT_EQ(pp.mode_ends, 1);
    EXPECT_EQ(pp.form_feeds, 1);
    EXPECT_FALSE(pp.gs.empty());
    EXPECT_TRUE(decoder.prcl3().empty());
    EXPECT_EQ(decoder.page_language_entries(), 0);
}

} // namespace

namespace {

// An aborted page keeps none of its held-back rows (the chart's last band leaves 3 rows short of a
// strip), and the job takes no page after it: the printer was reset out of the page language.
// The stream holds the aborted page up to its last whole strip, its terminate command, and no
// image command after it.
TEST(PageLanguageEndToEnd, AbortedPageEndsTheJobsPages)
{
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, 3);
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::ChartJob job;
    job.resource = file.path();
    job.pages = 2;
    job.aborted_page = 0;
    const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job);
    EXPECT_EQ(run.status, -2);
    EXPECT_STREQ(run.failed_in, "InitPage");

    qrtest::Prcl3Decoder decoder;
    uint32_t bottom = 0;
    qrtest::expect_aborted_page(run.stream, decoder, &bottom);
    if (HasFatalFailure()) return;
    const qrtest::Prcl3Page &page = decoder.pages()[0];
    const uint32_t whole_strips = kHeight / 8 * 8;
    EXPECT_EQ(bottom, whole_strips);
    ASSERT_TRUE(page.complete);
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            for (unsigned k = 0; k < 3; ++k)
                ASSERT_EQ(page.at(x, y, k), y < whole_strips ? chart.row(static_cast<int>(y))[x * 3 + k] : 0xFF)
                    << x << "," << y;
}

} // namespace

namespace {

// The pages an aborted page leaves out are those of its own job: a ResetJob that ends it and
// starts another job (another mode or back end on the handle) starts one that takes pages, and
// that job's page is what it prints alone.
TEST(PageLanguageEndToEnd, JobAfterAnAbortedPageTakesPages)
{
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, 3);
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    const auto job_of = [&](SampleBackEnd back_end, int resolution) {
        qrtest::ChartJob job;
        job.resource = file.path();
        job.back_end = back_end;
        job.resolution = resolution;
        return job;
    };
    qrtest::ChartJob aborted = job_of(SampleBackEnd::page_language_rhv2, 0);
    aborted.aborted_page = 0;
    struct Case {
        const char *name;
        qrtest::ChartJob next;
    };
    const Case cases[] = {
        {"the page language at 1200 x 1200", job_of(SampleBackEnd::page_language_rhv2, 2)},
        {"the raster back end", job_of(SampleBackEnd::raster, 0)},
    };
    qrtest::DecoderOptions from_stream;
    from_stream.dot_step = from_stream.nozzle_pitch = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qrtest::ChartRun run = qrtest::print_chart_through_reset_jobs(chart, {aborted, c.next});
        const auto init = std::find_if(run.calls.begin(), run.calls.end(),
                                       [](const qrtest::ChartCall &k) { return k.name == "ResetJob"; });
        ASSERT_NE(init, run.calls.end());
        EXPECT_EQ(0, init->status);
        ASSERT_NE(init + 1, run.calls.end());
        EXPECT_EQ("InitPage", (init + 1)->name);
        ASSERT_EQ(0, run.status) << run.failed_in;
        // The next job's page, decoded from the joined stream, is the one it prints alone.
        const qrtest::ChartRun alone = qrtest::print_chart_through_engine(chart, c.next);
        ASSERT_EQ(0, alone.status) << alone.failed_in;
        qrtest::Prcl3Decoder joined({}, from_stream), single({}, from_stream);
        ASSERT_TRUE(joined.decode(run.stream)) << joined.error();
        ASSERT_TRUE(single.decode(alone.stream)) << single.error();
        const qrtest::StreamDecoder &joined_raster = joined, &single_raster = single;
        if (c.next.back_end == SampleBackEnd::raster) {
            ASSERT_EQ(1u, single_raster.pages().size());
            ASSERT_EQ(1u, joined_raster.pages().size());
            uint64_t dots = 0;
            for (const auto &[colour, plane] : single_raster.pages()[0]) {
                dots += plane.dots;
                const auto it = joined_raster.pages()[0].find(colour);
                ASSERT_NE(it, joined_raster.pages()[0].end()) << "colour " << int(colour);
                EXPECT_TRUE(it->second.rows == plane.rows) << "colour " << int(colour);
            }
            EXPECT_NE(0u, dots);
        } else {
            ASSERT_EQ(2u, joined.pages().size());
            EXPECT_TRUE(joined.pages()[0].terminated);
            EXPECT_EQ("", qrtest::chart_page_differences(joined.pages()[1], chart));
        }
    }
}

} // namespace
