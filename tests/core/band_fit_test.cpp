// Bands that do not fit, through the engine API on every back end of the sample model: a band whose
// rows are shorter than its width is refused before anything reads it, and the rows of a band
// outside the page are cut away, so the stream is the one of a host that sent only the page's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;
using qrtest::SampleBackEnd;

constexpr int kWidth = 96;
constexpr int kHeight = 40;

// Rows [top, bottom) of the band rectangle, `row_bytes` a row (0: the chart's own row length).
struct Band {
    int32_t top, bottom;
    int32_t row_bytes = 0;
};

struct BandRun {
    std::vector<int32_t> results; // of each BandOut
    int32_t page_end = 0, job_end = 0;
    qrtest::Bytes stream;
};

struct BackEndCase {
    const char *name;
    SampleBackEnd back_end;
    int mode; // 0 colour (RGB bands), 1 black (grey bands)
};

// One page of `chart` sent as the given bands; rows of a band outside the chart are black, so that
// any of them reaching the stream changes it.
BandRun PrintBands(const std::string &resource, const BackEndCase &c, const qrtest::Chart &chart,
                   const std::vector<Band> &bands, int32_t top_margin = 0)
{
    const int32_t chart_row = chart.width * chart.channels;
    BandRun run;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[c.mode], R::kResolutions[0], c.back_end, &media);
    ps.src_paper_size = {chart.width, chart.height + top_margin};
    ps.src_print_area = {chart.width, chart.height};
    ps.src_print_area_ex = {chart.width, chart.height};
    ps.src_margin = {0, top_margin};
    qrtest::FakeSpool spool;
    std::string file = resource;
    char *files[] = {file.data()};
    tagOPTION opt{nullptr, nullptr, files, 1, &qrtest::FakeSpool::spool, spool.param()};
    HTOLVI3 handle = nullptr;
    EXPECT_EQ(0, InitJob(&handle, &ps, &opt));
    tagHTSTRUCT3_5 ht{};
    ht.version = 5;
    ht.color_correction = 2;
    ht.halftone_type = qrtest::SampleModel::kHalftoneType;
    ht.gamma = 100;
    EXPECT_EQ(0, InitPage(handle, &ht));
    for (const Band &b : bands) {
        const int32_t row_bytes = b.row_bytes != 0 ? b.row_bytes : chart_row;
        const int32_t rows = b.bottom - b.top;
        // Exactly the band's bytes, so that the sanitizer sees any read past them.
        std::vector<uint8_t> bits(static_cast<size_t>(rows) * static_cast<size_t>(row_bytes), 0x00);
        for (int32_t y = b.top; y < b.bottom; ++y)
            if (y >= 0 && y < chart.height)
                std::memcpy(bits.data() + static_cast<size_t>(y - b.top) * row_bytes, chart.row(y),
                            static_cast<size_t>(std::min(row_bytes, chart_row)));
        tagBANDBMP bmp{row_bytes, bits.data()};
        tagRECT clip{0, 0, chart.width, rows};
        tagRECT rect{0, b.top, chart.width, b.bottom};
        run.results.push_back(BandOut(handle, &clip, &bmp, nullptr, &rect, nullptr));
    }
    run.page_end = TerminatePage(handle);
    run.job_end = DestroyJob(handle);
    qre_resUnLoadFile();
    run.stream = spool.bytes();
    qrtest::clear_time_stamp(run.stream);
    return run;
}

class BandFit : public ::testing::TestWithParam<BackEndCase> {
protected:
    BandRun Print(const std::vector<Band> &bands)
    {
        const BackEndCase &c = GetParam();
        const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, R::kModes[c.mode].colour ? 3 : 1);
        return PrintBands(file_.path(), c, chart, bands);
    }

    qrtest::TempFile file_{qrtest::sample_model_resource()};
};

// A row one byte short of the band's width is refused (-1) on every back end; the page goes on
// with the bands that fit and ends as the page of those bands alone.
TEST_P(BandFit, ARowShorterThanTheBandIsRefused)
{
    const int pixel = R::kModes[GetParam().mode].colour ? 3 : 1;
    const BandRun refused = Print({{0, 8, kWidth * pixel - 1}, {0, 8}, {8, 40}});
    ASSERT_EQ(3u, refused.results.size());
    EXPECT_EQ(-1, refused.results[0]);
    EXPECT_EQ(0, refused.results[1]);
    EXPECT_EQ(0, refused.results[2]);
    EXPECT_EQ(0, refused.page_end);
    EXPECT_EQ(0, refused.job_end);
    EXPECT_TRUE(refused.stream == Print({{0, 8}, {8, 40}}).stream);
}

// Rows above the page (a band top of -4) and rows past its end are cut away, and bands wholly
// outside it send nothing: the stream is the one of the bands cut to the page by the host.
TEST_P(BandFit, RowsOutsideThePageAreCutAway)
{
    const BandRun cut = Print({{-8, -2}, {-4, 12}, {12, 28}, {28, 44}, {44, 52}});
    for (int32_t r : cut.results) EXPECT_EQ(0, r);
    EXPECT_EQ(0, cut.page_end);
    EXPECT_EQ(0, cut.job_end);
    const BandRun inside = Print({{0, 12}, {12, 28}, {28, 40}});
    EXPECT_TRUE(cut.stream == inside.stream);
    EXPECT_FALSE(inside.stream.empty());
}

const BackEndCase kBackEnds[] = {
    {"RasterColour", SampleBackEnd::raster, 0},
    {"RasterBlack", SampleBackEnd::raster, 1},
    {"PageLanguageRhv2Colour", SampleBackEnd::page_language_rhv2, 0},
    {"PageLanguageRhv2Black", SampleBackEnd::page_language_rhv2, 1},
    {"PageLanguageJpegColour", SampleBackEnd::page_language_jpeg, 0},
    {"PagePrinterColour", SampleBackEnd::page_printer, 0},
};
INSTANTIATE_TEST_SUITE_P(SampleBackEnds, BandFit, ::testing::ValuesIn(kBackEnds),
                         [](const ::testing::TestParamInfo<BackEndCase> &i) { return std::string(i.param.name); });

// The page format of a raster page states its top (at least 35/300 inch, whatever the top margin)
// and its bottom (the top margin plus the page), and the page's first raster goes to that top: with
// a top margin below 35/300 inch the rows that would fall past the bottom are cut from the page, and
// every raster of the decoded stream lies between the two. A margin of 35/300 inch cuts nothing.
TEST(PrintableArea, RasterRowsStayInsideThePageFormat)
{
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    const BackEndCase black{"RasterBlack", SampleBackEnd::raster, 1};
    qrtest::Chart grey;
    grey.width = kWidth;
    grey.height = 200; // 400 rasters at 600 dpi, in 16-line bands
    grey.channels = 1;
    grey.pixels.assign(static_cast<size_t>(grey.width) * grey.height, 0x30);
    std::vector<Band> bands;
    for (int32_t top = 0; top < grey.height; top += 16) bands.push_back({top, std::min(top + 16, grey.height)});
    const R::Resolution &res = R::kResolutions[0];
    for (const int32_t margin : {0, 10, 35, 60}) {
        SCOPED_TRACE(testing::Message() << "top margin " << margin);
        const BandRun run = PrintBands(file.path(), black, grey, bands, margin);
        for (int32_t r : run.results) EXPECT_EQ(0, r);
        EXPECT_EQ(0, run.page_end);
        EXPECT_EQ(0, run.job_end);

        // ESC ( c 08 00 {top LE32} {bottom LE32}, in printer rasters from the paper's top.
        static const uint8_t kFormat[] = {0x1B, 0x28, 0x63, 0x08, 0x00};
        const auto at = std::search(run.stream.begin(), run.stream.end(), std::begin(kFormat), std::end(kFormat));
        ASSERT_NE(run.stream.end(), at);
        const auto le32 = [](auto p) {
            return int64_t{p[0]} | int64_t{p[1]} << 8 | int64_t{p[2]} << 16 | int64_t{p[3]} << 24;
        };
        const int64_t top = le32(at + 5), bottom = le32(at + 9);
        EXPECT_GE(top, 70);
        EXPECT_EQ((grey.height + margin) * 2, bottom);

        qrtest::DecoderOptions options;
        options.nozzle_pitch = R::kWeaves[R::weave_of(0, (res.mw_type & QR_MWT_HS) != 0 ? 1 : 0)].passes;
        options.start_position = R::kHeadTopPosition;
        qrtest::StreamDecoder decoder(options);
        ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
        ASSERT_FALSE(decoder.planes().empty());
        // Rasters count from the format's top; the page's rows reach exactly to its bottom, or to
        // the page's end when that comes first.
        int64_t last = -1;
        for (const auto &[colour, plane] : decoder.planes())
            if (!plane.rows.empty()) last = std::max(last, plane.rows.rbegin()->first);
        EXPECT_EQ(std::min<int64_t>(bottom - top, 2 * grey.height) - 1, last);
    }
}

} // namespace
