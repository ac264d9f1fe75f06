// Jobs of two and three pages through the exported engine API on the real band drivers of the
// raster and the page-language back ends, on sheets and on the sample model's roll: later pages
// of a sheet job reset the band driver (ResetPage), those of a roll job (continuous mode) reset its
// page length and the image encoder's page height. Each page is a different cut of the chart, and
// every page of the job, decoded on its own by the independent decoders, equals the page that a
// one-page job of its chart prints: a sheet job gives one decoded page per page, a roll job one long
// page whose k-th page length holds page k.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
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

using R = qrtest::SampleResource;
using qrtest::SampleBackEnd;

constexpr int kWidth = 64;

struct Case {
    const char *name;
    SampleBackEnd back_end;
    bool roll;
    int height; // source lines per page: the raster back end cuts 35 lines off a sheet's end
};

// Page k: the chart with its rows turned k x 13 rows down, so no two pages are alike.
std::vector<qrtest::Chart> PageCharts(int pages, int height)
{
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, height, 3);
    std::vector<qrtest::Chart> all;
    for (int k = 0; k < pages; ++k) {
        qrtest::Chart c = chart;
        const size_t row = static_cast<size_t>(kWidth) * 3;
        for (int y = 0; y < height; ++y) {
            const int from = (y + height - (13 * k) % height) % height;
            std::copy(chart.row(from), chart.row(from) + row, c.pixels.begin() + static_cast<ptrdiff_t>(y * row));
        }
        all.push_back(std::move(c));
    }
    return all;
}

qrtest::Bytes Print(const Case &c, const std::vector<qrtest::Chart> &charts)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::ChartJob job;
    job.resource = file.path();
    job.back_end = c.back_end;
    job.band = 16;
    job.pages = static_cast<int>(charts.size());
    job.page_charts = &charts;
    if (c.roll) {
        job.ex_option = QR_EXO_BR;
        job.paper_ID = qrtest::SampleRoll::kPaperId;
    }
    const qrtest::ChartRun run = qrtest::print_chart_through_engine(charts[0], job);
    EXPECT_EQ(run.status, 0) << run.failed_in;
    return run.stream;
}

// The dots of rasters [first, first + count) of a plane, counted from `first`, without blank rows
// or trailing blank dots.
using Rows = std::map<int64_t, std::vector<uint8_t>>;
Rows Segment(const qrtest::DotPlane &plane, int64_t first, int64_t count)
{
    Rows out;
    for (const auto &[y, dots] : plane.rows) {
        if (y < first || y >= first + count) continue;
        std::vector<uint8_t> d = dots;
        while (!d.empty() && d.back() == 0) d.pop_back();
        if (!d.empty()) out[y - first] = d;
    }
    return out;
}

// All pages as one: the charts one below the other.
qrtest::Chart Stacked(const std::vector<qrtest::Chart> &charts)
{
    qrtest::Chart all = charts[0];
    all.height = 0;
    all.pixels.clear();
    for (const qrtest::Chart &c : charts) {
        all.height += c.height;
        all.pixels.insert(all.pixels.end(), c.pixels.begin(), c.pixels.end());
    }
    return all;
}

using RasterPages = std::vector<std::map<uint8_t, qrtest::DotPlane>>;
RasterPages DecodeRaster(const qrtest::Bytes &stream)
{
    qrtest::DecoderOptions from_stream;
    from_stream.nozzle_pitch = from_stream.dot_step = 0;
    from_stream.start_position = R::kHeadTopPosition;
    qrtest::StreamDecoder d(from_stream);
    EXPECT_TRUE(d.decode(stream)) << d.error();
    return d.pages();
}

// Sheets: page k of the job equals the one-page job of chart k (`sheets`). Roll: the job's one long
// page equals a one-page roll job of all charts stacked (the halftoning runs on down the roll), and
// each page length of it holds dots.
void CheckRaster(const Case &c, const std::vector<qrtest::Chart> &charts, const qrtest::Bytes &stream,
                 const RasterPages &sheets)
{
    const RasterPages job = DecodeRaster(stream);
    const int pages = static_cast<int>(charts.size());
    ASSERT_EQ(job.size(), c.roll ? 1u : static_cast<size_t>(pages));
    const int64_t rasters = int64_t(c.height) * R::kResolutions[0].y / 300;
    RasterPages tall;
    if (c.roll) {
        tall = DecodeRaster(Print(c, {Stacked(charts)}));
        ASSERT_EQ(tall.size(), 1u);
    }
    for (int k = 0; k < pages; ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const auto &want = c.roll ? tall[0] : sheets.at(static_cast<size_t>(k));
        const auto &got = job[c.roll ? 0 : static_cast<size_t>(k)];
        const int64_t first = c.roll ? k * rasters : 0;
        ASSERT_EQ(got.size(), want.size());
        for (const auto &[colour, plane] : want) {
            EXPECT_EQ(plane.collisions, 0u);
            ASSERT_EQ(got.count(colour), 1u) << int(colour);
            EXPECT_EQ(got.at(colour).collisions, 0u);
            const Rows expected = Segment(plane, first, rasters);
            EXPECT_FALSE(expected.empty()) << int(colour);
            EXPECT_TRUE(Segment(got.at(colour), first, rasters) == expected) << "colour " << int(colour);
        }
    }
    for (const auto &[colour, plane] : job.back())
        EXPECT_TRUE(Segment(plane, (c.roll ? pages : 1) * rasters, 1 << 20).empty()) << "colour " << int(colour);
}

// Every page within the quantiser's error of its chart (the lossless page equals it); `earlier`, the
// decoded pages of a shorter job of the same charts, are equal to this job's first pages.
std::vector<qrtest::Prcl3Page> CheckPageLanguage(const Case &c, const std::vector<qrtest::Chart> &charts,
                                                 const qrtest::Bytes &stream,
                                                 const std::vector<qrtest::Prcl3Page> &earlier)
{
    qrtest::Prcl3Options options;
    options.jpeg8 = &qrtest::DecodeJpeg8;
    qrtest::Prcl3Decoder job(options);
    EXPECT_TRUE(job.decode(stream)) << job.error();
    const int pages = static_cast<int>(charts.size());
    EXPECT_EQ(job.pages().size(), c.roll ? 1u : static_cast<size_t>(pages));
    EXPECT_EQ(job.qualities().size(), 1u); // the quality command goes once per job
    if (job.pages().size() != (c.roll ? 1u : static_cast<size_t>(pages))) return {};
    const uint32_t h = static_cast<uint32_t>(c.height);
    for (const qrtest::Prcl3Page &page : job.pages()) {
        EXPECT_TRUE(page.ended);
        EXPECT_EQ(page.height, c.roll ? h * static_cast<uint32_t>(pages) : h);
        EXPECT_EQ(page.channels, 3u);
        if (!page.complete) return {};
    }
    const bool lossless = c.back_end == SampleBackEnd::page_language_rhv2;
    for (int k = 0; k < pages; ++k) {
        SCOPED_TRACE("page " + std::to_string(k + 1));
        const qrtest::Prcl3Page &page = job.pages()[c.roll ? 0 : static_cast<size_t>(k)];
        const uint32_t top = c.roll ? h * static_cast<uint32_t>(k) : 0;
        const qrtest::Chart &chart = charts[static_cast<size_t>(k)];
        int worst = 0;
        uint64_t sum = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < page.width; ++x)
                for (unsigned ch = 0; ch < 3; ++ch) {
                    const int d = std::abs(int(page.at(x, top + y, ch)) - int(chart.row(int(y))[x * 3 + ch]));
                    worst = std::max(worst, d);
                    sum += static_cast<uint64_t>(d);
                }
        EXPECT_LE(worst, lossless ? 0 : 16);
        EXPECT_LT(double(sum) / (double(page.width) * h * 3), lossless ? 0.001 : 1.0);
    }
    for (size_t k = 0; !c.roll && k < earlier.size(); ++k)
        EXPECT_TRUE(earlier[k].pixels == job.pages()[k].pixels) << "page " << k + 1;
    return job.pages();
}

class LaterPages : public ::testing::TestWithParam<Case> {};

TEST_P(LaterPages, EveryPageDecodesOnItsOwn)
{
    const Case &c = GetParam();
    const std::vector<qrtest::Chart> all = PageCharts(3, c.height);
    RasterPages sheets;
    if (c.back_end == SampleBackEnd::raster && !c.roll)
        for (const qrtest::Chart &chart : all) {
            const RasterPages one = DecodeRaster(Print(c, {chart}));
            ASSERT_EQ(one.size(), 1u);
            sheets.push_back(one[0]);
        }
    std::vector<qrtest::Prcl3Page> earlier;
    for (int pages : {2, 3}) {
        SCOPED_TRACE(std::to_string(pages) + " pages");
        const std::vector<qrtest::Chart> charts(all.begin(), all.begin() + pages);
        const qrtest::Bytes stream = Print(c, charts);
        if (c.back_end == SampleBackEnd::raster)
            CheckRaster(c, charts, stream, sheets);
        else
            earlier = CheckPageLanguage(c, charts, stream, earlier);
        if (HasFatalFailure()) return;
    }
}

const Case kCases[] = {
    {"RasterSheet", SampleBackEnd::raster, false, 90},
    {"RasterRoll", SampleBackEnd::raster, true, 40},
    {"PageLanguageRhv2Sheet", SampleBackEnd::page_language_rhv2, false, 40},
    {"PageLanguageRhv2Roll", SampleBackEnd::page_language_rhv2, true, 40},
    {"PageLanguageJpegSheet", SampleBackEnd::page_language_jpeg, false, 40},
    {"PageLanguageJpegRoll", SampleBackEnd::page_language_jpeg, true, 40},
};
INSTANTIATE_TEST_SUITE_P(SampleModel, LaterPages, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
