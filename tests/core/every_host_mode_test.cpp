// Every host mode of the sample model on every path the band driver can take: each medium the model
// prints, with each colour choice and each "Mode" choice that changes the halftoning, printed
// through the host API's production wiring (the engine's own band driver and output, nothing
// recorded in between) on one thread and as a machine of 3, 4 and 8 usable cores runs it (the
// per-ink workers or the dithering pipeline, with the conversion threads and ink groups those
// cores give). Every path must give the one-thread stream byte for byte (the clock bytes
// cleared), and the decoded page must show the chart it was sent region by region. The pages
// start below a blank top (the skip of blank lines ends at the first content row) and are long
// enough to wrap the workers' rings several times; a path that loses the page fails both checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/band_driver.h"
#include "core/host_api.h"
#include "core/intent_x.h"
#include "qrcg.h"
#include "support/band_paths.h"
#include "support/paper_colour.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

struct HostMode {
    std::string media;
    const char *colour; // the "Color" choice
    const char *mode;   // the "Mode" choice, or "" for none
    bool high_speed;
};

bool Grey(const HostMode &m)
{
    return std::string(m.colour) == "Black" || std::string(m.colour) == "Black2";
}

// Whether a machine with the cores for it halftones the mode on the per-ink path: every mode but
// the all-error-diffusion choice of the colour modes, which has one instance.
bool PerInkMode(const HostMode &m)
{
    return Grey(m) || std::string(m.mode) != "CAD";
}

std::vector<HostMode> AllHostModes()
{
    std::vector<HostMode> modes;
    const char *const kQualities[] = {"Speed", "Quality", "Max"};
    for (const char *paper : {"PlainPaper", "Tracing"})
        for (int q = 0; q < 3; ++q) {
            // Both weaves of each resolution: high speed on and off alternate between the media.
            const bool fast = (q + (std::string(paper) == "Tracing" ? 1 : 0)) % 2 == 0;
            const std::string std_media = std::string(paper) + "_Std_" + kQualities[q];
            const std::string cad_media = std::string(paper) + "_CAD_" + kQualities[q];
            for (const char *colour : {"Color", "YellowBack"})
                for (const char *mode : {"", "CAD", "GIS"}) modes.push_back({std_media, colour, mode, fast});
            modes.push_back({std_media, "Black", "", fast});
            modes.push_back({std_media, "Black2", "", !fast});
            // The CAD media print black only, by hybrid error diffusion.
            modes.push_back({cad_media, "Black", "", fast});
            modes.push_back({cad_media, "Black2", "", !fast});
        }
    return modes;
}

std::string ModeName(const ::testing::TestParamInfo<HostMode> &info)
{
    const HostMode &m = info.param;
    std::string name = m.media + "_" + m.colour + (m.mode[0] != 0 ? std::string("_") + m.mode : "") +
                       (m.high_speed ? "_Fast" : "_Interleaved");
    for (char &c : name)
        if (c == '-') c = '_';
    return name;
}

// The paths: one thread, and the machine of that many cores with the driver's own choices.
using Path = qrtest::BandPath;
constexpr auto &kPaths = qrtest::kBandPaths;
const char *PathName(Path p)
{
    return qrtest::band_path_name(p);
}
using PathSettings = qrtest::BandPathSettings;

// Printer lines per source row: the host sends colour and black pages at 300 dpi, and black on the
// CAD tables (Black2, the CAD media) at the printer's horizontal resolution.
int LinesPerRow(const HostMode &m)
{
    using R = qrtest::SampleResource;
    const int quality = m.media.ends_with("_Speed") ? 0 : m.media.ends_with("_Quality") ? 1 : 2;
    const bool cad = std::string(m.colour) == "Black2" || m.media.find("_CAD_") != std::string::npos;
    return R::kResolutions[quality].y / (cad ? R::kResolutions[quality].x : 300);
}

// The chart spans two and a half lengths of the workers' rings in printer lines, below blank rows
// (an odd number, so the skip of blank lines ends inside a two-line step).
int ChartRows(const HostMode &m)
{
    return 5 * CIntentX::kRingLines / 2 / LinesPerRow(m);
}
constexpr int kBlankTop = 7;

struct JobRun {
    std::vector<int32_t> results;
    qrtest::Bytes stream;
    bool per_ink = false;
    int width = 0;
};

class EveryHostMode : public ::testing::TestWithParam<HostMode> {
protected:
    void SetUp() override
    {
        qrcg_reset_stream_error_for_tests();
        SetBandDriverFactoryForTests(&qrtest::make_production_driver);
    }
    void TearDown() override
    {
        SetBandDriverFactoryForTests(nullptr);
        qrcg_reset_stream_error_for_tests();
    }

    JobRun Print(const HostMode &m, Path path)
    {
        const PathSettings settings(path);
        qrtest::production_driver_per_ink() = false;
        JobRun run;
        qrtest::QrcgTestHost host;
        auto keep = [&run](int32_t r) {
            run.results.push_back(r);
            return r;
        };
        if (qrtest::begin_sample_job(host, file_.c_str(), {m.media.c_str(), m.colour, m.mode, m.high_speed},
                                     run.results)) {
            if (keep(qrcgStartJob(qrtest::QrcgTestHost::stream(), "EM")) == 0) {
                qrcgGetPageAttribute(0, &run.width);
                const int channels = Grey(m) ? 1 : 3;
                std::vector<uint8_t> row(static_cast<size_t>(run.width) * channels);
                if (keep(qrcgStartPage()) == 0) {
                    std::fill(row.begin(), row.end(), 255);
                    for (int y = 0; y < kBlankTop; ++y)
                        if (keep(qrcgRasterOut(row.data(), static_cast<int32_t>(row.size()), 0)) != 0) break;
                    const int rows = ChartRows(m);
                    for (int y = 0; y < rows; ++y) {
                        qrtest::sample_chart_row(run.width, rows, channels, y, row.data());
                        if (keep(qrcgRasterOut(row.data(), static_cast<int32_t>(row.size()), 0)) != 0) break;
                    }
                    keep(qrcgEndPage(0));
                }
                keep(qrcgEndJob());
            }
        }
        keep(qrcgRelease());
        run.stream = host.bytes;
        qrtest::clear_time_stamp(run.stream);
        run.per_ink = qrtest::production_driver_per_ink();
        return run;
    }

    qrtest::TempFile file_{qrtest::sample_model_resource()};
};

constexpr uint8_t kYellow = 3; // the printer's colour code for yellow

// The decoded page against the chart: the dots span the chart's rows (no row lost at either end),
// and in each of 6 x 8 cells the paper's colour follows the chart's (correlation of the cell means
// over the cells, per channel).
void ExpectPageShowsTheChart(const qrtest::Bytes &stream, const HostMode &m, int width)
{
    qrtest::DecoderOptions from_stream;
    from_stream.nozzle_pitch = from_stream.dot_step = 0;
    qrtest::StreamDecoder decoder(from_stream);
    ASSERT_TRUE(decoder.decode(stream)) << decoder.error();
    ASSERT_EQ(1u, decoder.pages().size());
    const auto &planes = decoder.pages()[0];
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    size_t dots_wide = 1;
    for (const auto &[colour, plane] : planes) {
        EXPECT_EQ(0u, plane.collisions) << "colour " << int(colour);
        for (const auto &[y, row] : plane.rows) {
            dots_wide = std::max(dots_wide, row.size());
            if (std::none_of(row.begin(), row.end(), [](uint8_t v) { return v != 0; })) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    ASSERT_LE(top, bottom) << "no dots on the page";
    const int64_t span = bottom - top + 1;
    const int rows = ChartRows(m), per_row = LinesPerRow(m);
    EXPECT_LE(std::llabs(span - int64_t{per_row} * rows), per_row) << span << " rasters";

    // The cell (zone x 8 + column) of each column and row, given as positions across n, or -1 in
    // the strips left out between the cells.
    auto columns = [](int64_t n) {
        std::vector<int> cell(static_cast<size_t>(n));
        for (int64_t x = 0; x < n; ++x) {
            const double f = (double(x) + 0.5) / double(n) * 8;
            const int column = std::min(7, int(f));
            cell[static_cast<size_t>(x)] = f - column < 0.08 || f - column > 0.92 ? -1 : column;
        }
        return cell;
    };
    auto zones = [](int64_t n) {
        std::vector<int> cell(static_cast<size_t>(n));
        for (int64_t y = 0; y < n; ++y) {
            const double f = (double(y) + 0.5) / double(n) * 6;
            const int zone = std::min(5, int(f));
            cell[static_cast<size_t>(y)] = f - zone < 0.06 || f - zone > 0.94 ? -1 : zone * 8;
        }
        return cell;
    };
    constexpr int kCells = 48;
    const int channels = Grey(m) ? 1 : 3;
    double want[kCells][3] = {}, absorbed[kCells][3] = {};
    int64_t chart_pixels[kCells] = {}, paper_dots[kCells] = {};
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
    const std::vector<int> chart_columns = columns(width), chart_zones = zones(rows);
    for (int y = 0; y < rows; ++y) {
        qrtest::sample_chart_row(width, rows, channels, y, row.data());
        for (int x = 0; x < width; ++x) {
            if (chart_zones[size_t(y)] < 0 || chart_columns[size_t(x)] < 0) continue;
            const int cell = chart_zones[size_t(y)] + chart_columns[size_t(x)];
            ++chart_pixels[cell];
            for (int c = 0; c < channels; ++c) want[cell][c] += row[static_cast<size_t>(x) * channels + c];
        }
    }
    const std::vector<int> paper_columns = columns(int64_t(dots_wide)), paper_zones = zones(span);
    for (int64_t y = 0; y < span; ++y)
        for (size_t x = 0; x < dots_wide; ++x)
            if (paper_zones[size_t(y)] >= 0 && paper_columns[x] >= 0)
                ++paper_dots[paper_zones[size_t(y)] + paper_columns[x]];
    // Each dot takes its colour's share of the light, a large dot all of it.
    for (const auto &[colour, plane] : planes) {
        const qrtest::Absorb a = qrtest::absorb_of(colour);
        for (const auto &[y, dots] : plane.rows)
            for (size_t x = 0; x < dots.size(); ++x) {
                if (dots[x] == 0 || paper_zones[size_t(y - top)] < 0 || paper_columns[x] < 0) continue;
                const int cell = paper_zones[size_t(y - top)] + paper_columns[x];
                absorbed[cell][0] += a.r * dots[x] / 3.0;
                absorbed[cell][1] += a.g * dots[x] / 3.0;
                absorbed[cell][2] += a.b * dots[x] / 3.0;
            }
    }
    std::vector<double> printed[3], wanted[3];
    for (int cell = 0; cell < kCells; ++cell)
        for (int c = 0; c < channels; ++c) {
            ASSERT_GT(chart_pixels[cell], 0);
            ASSERT_GT(paper_dots[cell], 0);
            wanted[c].push_back(want[cell][c] / double(chart_pixels[cell]));
            const double light =
                channels == 1 ? (absorbed[cell][0] + absorbed[cell][1] + absorbed[cell][2]) / 3 : absorbed[cell][c];
            printed[c].push_back(255.0 - light / double(paper_dots[cell]));
        }
    // "YellowBack" prints without yellow: the paper keeps the blue light the chart's yellows take.
    const bool yellow = std::string(m.colour) != "YellowBack";
    if (!yellow) {
        EXPECT_EQ(0u, planes.contains(kYellow) ? planes.at(kYellow).dots : 0);
    }
    for (int c = 0; c < channels; ++c) {
        if (yellow || c != 2) {
            EXPECT_GT(qrtest::correlation(printed[c], wanted[c]), 0.9) << "channel " << c;
        }
    }
}

size_t FirstDifferentByte(const qrtest::Bytes &a, const qrtest::Bytes &b)
{
    return static_cast<size_t>(
        std::mismatch(a.begin(), a.begin() + static_cast<ptrdiff_t>(std::min(a.size(), b.size())), b.begin()).first -
        a.begin());
}

TEST_P(EveryHostMode, EveryPathPrintsTheOneThreadPageOfTheChart)
{
    const HostMode m = GetParam();
    const JobRun one = Print(m, Path::kOneThread);
    for (int32_t r : one.results) ASSERT_EQ(0, r) << testing::PrintToString(one.results);
    EXPECT_FALSE(one.per_ink);
    ExpectPageShowsTheChart(one.stream, m, one.width);
    for (Path path : kPaths) {
        if (path == Path::kOneThread) continue;
        SCOPED_TRACE(PathName(path));
        const JobRun run = Print(m, path);
        EXPECT_EQ(one.results, run.results);
        EXPECT_EQ(PerInkMode(m), run.per_ink);
        // The same stream shows the same page; another one is decoded to tell what it lost.
        if (run.stream == one.stream) continue;
        ADD_FAILURE() << "the stream is not the one-thread stream: " << run.stream.size() << " / " << one.stream.size()
                      << " bytes, first difference at byte " << FirstDifferentByte(run.stream, one.stream);
        ExpectPageShowsTheChart(run.stream, m, run.width);
    }
}

INSTANTIATE_TEST_SUITE_P(SampleModel, EveryHostMode, ::testing::ValuesIn(AllHostModes()), ModeName);

} // namespace
