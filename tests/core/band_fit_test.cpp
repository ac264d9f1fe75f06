// Bands that do not fit, through the engine API on every back end of the sample model: a band whose
// rows are shorter than its width is refused before anything reads it, and the rows of a band
// outside the page are cut away, so the stream is the one of a host that sent only the page's rows.
#include <gtest/gtest.h>

#include <algorithm>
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

class BandFit : public ::testing::TestWithParam<BackEndCase> {
protected:
    // One page of the chart sent as the given bands; rows of a band outside the chart are black, so
    // that any of them reaching the stream changes it.
    BandRun Print(const std::vector<Band> &bands)
    {
        const BackEndCase &c = GetParam();
        const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, R::kModes[c.mode].colour ? 3 : 1);
        const int32_t chart_row = chart.width * chart.channels;
        BandRun run;
        tagMEDIAOPT_8 media{};
        media.version = 8;
        tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[c.mode], R::kResolutions[0], c.back_end, &media);
        ps.src_paper_size = {kWidth, kHeight};
        ps.src_print_area = {kWidth, kHeight};
        ps.src_print_area_ex = {kWidth, kHeight};
        qrtest::FakeSpool spool;
        std::string resource = file_.path();
        char *files[] = {resource.data()};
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
                if (y >= 0 && y < kHeight)
                    std::memcpy(bits.data() + static_cast<size_t>(y - b.top) * row_bytes, chart.row(y),
                                static_cast<size_t>(std::min(row_bytes, chart_row)));
            tagBANDBMP bmp{row_bytes, bits.data()};
            tagRECT clip{0, 0, kWidth, rows};
            tagRECT rect{0, b.top, kWidth, b.bottom};
            run.results.push_back(BandOut(handle, &clip, &bmp, nullptr, &rect, nullptr));
        }
        run.page_end = TerminatePage(handle);
        run.job_end = DestroyJob(handle);
        qre_resUnLoadFile();
        run.stream = spool.bytes();
        qrtest::clear_time_stamp(run.stream);
        return run;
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

} // namespace
