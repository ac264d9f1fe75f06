// A page-printer page (the printer hears no image data, only the dot counts) with the top skip mode
// (SP), through the exported engine API on the sample model, on every path of the band driver. The
// page printer has no output module, so its page never counts as printed: once the skip has ended,
// every blank line (a band's rows outside its clip, a band left out) is dropped, and the next rows
// take the line numbers the dropped ones would have had. The page's halftone lines, and with them
// its dots, are then those of the page of its clipped rows alone, one below the other, sent without
// SP: that page, printed on one thread, is the reference for the raw counts (per ink and dot size,
// before they are rounded to thousands) of every path, each run twice, once with its workers held
// up at random points. The first band is sent whole: blank lines above the skip's end count towards
// the skip, and where it ends among them (the page printer's ends at the first line handed on, or
// at hybrid diffusion's scan of the band) is not what these pages hold.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/intent_x.h"
#include "core/tolvi.h"
#include "qre_resource.h"
#include "qrell.h"
#include "support/band_paths.h"
#include "support/fake_spool.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"

namespace {

using R = qrtest::SampleResource;
using qrtest::BandPath;
using Sums = std::array<uint64_t, ZRK_DOT_COUNT_ENTRIES>;

struct Case {
    const char *name;
    int mode;       // R::kModes: 0 colour (RGB rows), 1 black (grey rows)
    int resolution; // R::kResolutions
    int source;     // the source's resolution (both directions)
    int correction; // the page's colour correction: 2 ordered dither, 90 hybrid error diffusion
    int width, height;
    int band;     // rows a band
    int clip_top; // each band after the first is clipped to [clip_top, rows - clip_bottom)
    int clip_bottom;
    int left_out; // a band after the first left out (-1: none)
};

// A band as the host sends it: its rectangle's rows, and its clip's rows inside it.
struct Band {
    int top = 0, rows = 0;
    int clip_top = 0, clip_bottom = 0;
    std::vector<int> chart_rows; // the chart row each band row carries
};

struct PageRun {
    std::vector<int32_t> results; // InitJob, InitPage, every BandOut, TerminatePage, DestroyJob
    Sums sums{};
    bool per_ink = false; // the band driver took the per-ink path
};

// One page of the chart's rows as the given bands, with or without SP, on a path; `delay` holds
// the per-ink workers up for up to that many microseconds at random points.
PageRun PrintPage(const Case &c, const std::vector<Band> &bands, int length, bool sp, BandPath path, unsigned delay)
{
    const qrtest::BandPathSettings settings(path);
    const int channels = R::kModes[c.mode].colour ? 3 : 1;
    const qrtest::Chart chart = qrtest::sample_chart(c.width, c.height, channels);
    static const qrtest::TempFile file{qrtest::sample_model_resource()};
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[c.mode], R::kResolutions[c.resolution],
                                                         qrtest::SampleBackEnd::page_printer, &media);
    ps.src_paper_size = {c.width, length};
    ps.src_print_area = {c.width, length};
    ps.src_print_area_ex = {c.width, length};
    ps.src_resolution = {c.source, c.source};
    if (sp) ps.ex_option |= QR_EXO_SP;
    qrtest::FakeSpool spool;
    std::string resource = file.path();
    char *files[] = {resource.data()};
    tagOPTION opt{nullptr, nullptr, files, 1, &qrtest::FakeSpool::spool, spool.param()};
    PageRun run;
    HTOLVI3 handle = nullptr;
    run.results.push_back(InitJob(&handle, &ps, &opt));
    if (run.results.back() != 0) return run;
    tagHTSTRUCT3_5 ht{};
    ht.version = 5;
    ht.color_correction = c.correction;
    ht.halftone_type = qrtest::SampleModel::kHalftoneType;
    ht.gamma = 100;
    run.results.push_back(InitPage(handle, &ht));
    auto *job = static_cast<CTolvi *>(handle);
    if (auto *driver = dynamic_cast<CIntentX *>(job->BandDriver())) {
        driver->SetWorkerDelayForTests(delay);
        run.per_ink = driver->UsesParallelPath();
    }
    const int row_bytes = c.width * channels;
    for (const Band &b : bands) {
        std::vector<uint8_t> bits(static_cast<size_t>(b.rows) * row_bytes);
        for (int r = 0; r < b.rows; ++r)
            std::memcpy(bits.data() + static_cast<size_t>(r) * row_bytes, chart.row(b.chart_rows[r]), row_bytes);
        tagBANDBMP bmp{row_bytes, bits.data()};
        tagRECT clip{0, b.clip_top, c.width, b.clip_bottom};
        tagRECT rect{0, b.top, c.width, b.top + b.rows};
        run.results.push_back(BandOut(handle, &clip, &bmp, nullptr, &rect, nullptr));
    }
    run.results.push_back(TerminatePage(handle));
    if (auto *front = dynamic_cast<CHalftone *>(job->BandDriver()))
        std::copy(front->LastDotSums(), front->LastDotSums() + ZRK_DOT_COUNT_ENTRIES, run.sums.begin());
    run.results.push_back(DestroyJob(handle));
    qre_resUnLoadFile();
    return run;
}

// The case's page: the first band whole, each later one clipped, one of them left out.
std::vector<Band> ClippedBands(const Case &c)
{
    std::vector<Band> bands;
    for (int top = 0, i = 0; top < c.height; top += c.band, ++i) {
        Band b;
        b.top = top;
        b.rows = std::min(c.band, c.height - top);
        b.clip_top = i == 0 ? 0 : std::min(c.clip_top, b.rows);
        b.clip_bottom = i == 0 ? b.rows : std::max(b.clip_top, b.rows - c.clip_bottom);
        for (int r = 0; r < b.rows; ++r) b.chart_rows.push_back(top + r);
        if (i != c.left_out) bands.push_back(b);
    }
    return bands;
}

// The clipped rows of those bands alone, one below the other, in bands without clips.
std::vector<Band> ClippedRowsAlone(const std::vector<Band> &clipped, int *length)
{
    std::vector<Band> bands;
    int top = 0;
    for (const Band &c : clipped) {
        Band b;
        b.top = top;
        b.rows = c.clip_bottom - c.clip_top;
        if (b.rows == 0) continue;
        b.clip_top = 0;
        b.clip_bottom = b.rows;
        b.chart_rows.assign(c.chart_rows.begin() + c.clip_top, c.chart_rows.begin() + c.clip_bottom);
        bands.push_back(b);
        top += b.rows;
    }
    *length = top;
    return bands;
}

std::string Show(const Sums &s, int planes)
{
    std::string out;
    for (int p = 0; p < planes; ++p)
        out += " ink " + std::to_string(p) + ": " + std::to_string(s[3 * p]) + "/" + std::to_string(s[3 * p + 1]) +
               "/" + std::to_string(s[3 * p + 2]);
    return out;
}

void PrintTo(const Case &c, std::ostream *out)
{
    *out << c.name;
}

class PagePrinterTopSkip : public ::testing::TestWithParam<Case> {};

TEST_P(PagePrinterTopSkip, EveryPathHalftonesTheClippedRowsAsOnePageWithoutSkip)
{
    const Case &c = GetParam();
    const int planes = R::kModes[c.mode].planes;
    const std::vector<Band> clipped = ClippedBands(c);
    int alone_length = 0;
    const std::vector<Band> alone = ClippedRowsAlone(clipped, &alone_length);
    const PageRun want = PrintPage(c, alone, alone_length, false, BandPath::kOneThread, 0);
    for (const int32_t r : want.results) ASSERT_EQ(0, r);
    uint64_t dots = 0;
    for (const uint64_t n : want.sums) dots += n;
    ASSERT_GT(dots, 0u) << "the reference page has no dots";
    for (const BandPath path : qrtest::kBandPaths)
        for (const unsigned delay : {0u, 150u}) {
            // (One thread has no workers to hold up.)
            if (path == BandPath::kOneThread && delay != 0) continue;
            SCOPED_TRACE(std::string(qrtest::band_path_name(path)) + ", workers held up to " + std::to_string(delay) +
                         " us");
            const PageRun got = PrintPage(c, clipped, c.height, true, path, delay);
            for (const int32_t r : got.results) EXPECT_EQ(0, r);
            EXPECT_EQ(path != BandPath::kOneThread, got.per_ink);
            EXPECT_TRUE(got.sums == want.sums) << "small/medium/large dots:" << Show(got.sums, planes)
                                               << "\n  the clipped rows alone without SP:" << Show(want.sums, planes);
        }
}

const Case kCases[] = {
    // Black at 1200 x 1200 from 300 dpi (four printer lines a row), 14-row bands clipped from 2 rows
    // down and 2 rows up: the grey chart by ordered dither, and by hybrid error diffusion.
    {"BlackDither", 1, 2, 300, 2, 107, 86, 14, 2, 2, -1},
    {"BlackHybridDiffusion", 1, 2, 300, 90, 107, 86, 14, 2, 2, -1},
    // Colour at 600 x 600 from 600 dpi (two-row steps from each band's top): clips on step
    // boundaries, so that a step holds the clip's rows or none; a band left out.
    {"ColourDither", 0, 0, 600, 2, 64, 120, 16, 4, 2, 3},
    {"ColourHybridDiffusion", 0, 0, 600, 90, 64, 120, 16, 2, 4, 2},
    // Black at 600 x 1200 from 600 dpi (two printer lines a row), odd clips.
    {"BlackTwoLinesDither", 1, 1, 600, 2, 80, 70, 10, 3, 1, 4},
};
INSTANTIATE_TEST_SUITE_P(SampleModel, PagePrinterTopSkip, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
