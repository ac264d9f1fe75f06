// Whole jobs through the host API on the sample model: the stream decodes, its dot planes equal the
// planes the halftone library handed to the raster engine, the job header and trailer frame it,
// and a stream failing at any write ends the job with the documented code and nothing leaked.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/band_driver.h"
#include "core/host_api.h"
#include "core/intent_x.h"
#include "core/mw_output.h"
#include "core/tolvi_buffer.h"
#include "qrcg.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;
using E = qrtest::SampleEightInk;

// The test hook on the raster engine's input: forwards every halftoned line to the job's output
// module and keeps a copy, by page line and plane.
class RecordingOutput : public COutModule {
public:
    COutModule *inner = nullptr;
    int planes = 0;
    unsigned bytes_per_line = 0;                    // of one plane's dots
    std::map<unsigned, std::vector<uint8_t>> lines; // page line -> planes x bytes_per_line

    int RasterOut(unsigned count, unsigned position, unsigned char **rows, unsigned stride) override
    {
        for (unsigned i = 0; i < count; ++i) {
            std::vector<uint8_t> &line = lines[position + i];
            line.assign(static_cast<size_t>(planes) * bytes_per_line, 0);
            for (int p = 0; p < planes; ++p)
                std::copy(rows[i] + size_t(p) * stride, rows[i] + size_t(p) * stride + bytes_per_line,
                          line.begin() + static_cast<long>(size_t(p) * bytes_per_line));
        }
        return inner->RasterOut(count, position, rows, stride);
    }
    int EmptyRasterOut(unsigned count, unsigned position) override { return inner->EmptyRasterOut(count, position); }
};

RecordingOutput *g_recorder = nullptr;
int g_halftone_type = 0;     // 0: the print mode's own
int g_job_halftone_type = 0; // what the job asked the band driver for

// Counts the bands each halftoning path takes.
class PathCountingIntentX : public CIntentX {
public:
    using CIntentX::CIntentX;
    static inline int parallel_bands = 0, normal_bands = 0;
    int ExecBandOutHybridParallel() override
    {
        ++parallel_bands;
        return CIntentX::ExecBandOutHybridParallel();
    }
    int ExecBandOutNormal() override
    {
        ++normal_bands;
        return CIntentX::ExecBandOutNormal();
    }
};

CBandDriver *MakeRecordedDriver(tagHTINITSTRUCT *record)
{
    g_recorder->inner = record->output;
    g_recorder->planes = record->buffer->Planes();
    g_recorder->bytes_per_line = record->buffer->BytesPerPlaneLine();
    tagHTINITSTRUCT copy = *record;
    copy.output = g_recorder;
    // The print modes fix ordered dither; error diffusion is asked for through the page record
    // (the driver keeps its own copy).
    tagHTSTRUCT3_5 page = *record->page;
    g_job_halftone_type = page.halftone_type;
    if (g_halftone_type != 0) page.halftone_type = g_halftone_type;
    copy.page = &page;
    return new PathCountingIntentX(&copy);
}

struct ModeCase {
    int mode;       // R::kModes
    int resolution; // R::kResolutions
    bool high_speed;
    bool eight_ink = false; // the colour mode on the eight-ink medium (mode 0 then)
    int halftone_type = 0;  // forced by the test: 0: the job's own; 6: hybrid error diffusion
    // The host's choices of halftoning: a "Mode" choice (colour), or "Black2" (black on the CAD
    // tables of the medium).
    const char *mode_choice = nullptr;
    bool black2 = false;
};

// The halftone type the host's options give the job (black printing takes no "Mode" choice).
int JobHalftoneType(const ModeCase &c)
{
    if (c.black2) return qrtest::SampleModel::kCadHalftoneType;
    if (c.mode_choice != nullptr && R::kModes[c.mode].colour)
        for (const qrtest::SampleModel::ModeHalftone &m : qrtest::SampleModel::kModeHalftones)
            if (std::string(m.mode_choice) == c.mode_choice) return m.halftone_type;
    return qrtest::SampleModel::kHalftoneType;
}

std::string CaseName(const ModeCase &c)
{
    const bool colour = R::kModes[c.mode].colour;
    return std::string(!colour       ? (c.eight_ink ? "BlackTracing" : "Black")
                       : c.eight_ink ? "EightInk"
                                     : "Colour") +
           std::to_string(R::kResolutions[c.resolution].x) + "x" + std::to_string(R::kResolutions[c.resolution].y) +
           (c.high_speed ? "Fast" : "Interleaved") + (c.halftone_type == 6 ? "HybridED" : "") +
           (c.mode_choice != nullptr ? std::string("Mode") + c.mode_choice : "") + (c.black2 ? "Black2" : "");
}

const char *MediaFor(const ModeCase &c)
{
    static const char *const kMedia[] = {"PlainPaper_Std_Speed", "PlainPaper_Std_Quality", "PlainPaper_Std_Max"};
    return c.eight_ink ? E::kMediaChoices[c.resolution] : kMedia[c.resolution];
}

// The ink of each plane the halftone library hands to the raster engine.
std::vector<uint8_t> InksOf(const ModeCase &c)
{
    const R::Mode &mode = R::kModes[c.mode];
    if (c.eight_ink && mode.colour) return std::vector<uint8_t>(std::begin(E::kInks), std::end(E::kInks));
    return std::vector<uint8_t>(mode.halftone_inks, mode.halftone_inks + mode.planes);
}

// A region of the chart: rows [row0, row1) at 192 rows, where the chart's grey ramp takes rows 0 to
// 31 and the colour ramps rows 32 to 63 with cyan at rows 48 to 55 and magenta at 56 to 63; and
// positions [f0, f1) along the ramps, as fractions of the page width. `inked`: the ink must have
// dots there; otherwise it must have none.
struct ChartRegion {
    const char *what;
    uint8_t ink;
    int row0, row1;
    double f0, f1;
    bool inked;
};

class HostPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        qrcg_reset_stream_error_for_tests();
        PathCountingIntentX::parallel_bands = PathCountingIntentX::normal_bands = 0;
    }
    void TearDown() override
    {
        SetBandDriverFactoryForTests(nullptr);
        g_halftone_type = 0;
        g_job_halftone_type = 0;
        qrcg_reset_stream_error_for_tests();
    }

    // One host call of a job: its name, its result and the stream's writes when it returned.
    struct Call {
        const char *name;
        int32_t result;
        size_t writes;
    };

    // One job of `pages` pages of `lines` chart lines each; returns the first failing result (0
    // when all succeeded), each call in calls_. The host is released afterwards.
    int32_t PrintJob(const ModeCase &c, int lines, int pages = 1)
    {
        int32_t first = 0;
        calls_.clear();
        auto keep = [&](int32_t r) {
            if (first == 0) first = r;
            calls_.push_back({call_name_, r, host_.writes.size()});
            return r;
        };
        if (qrcgInitialize("sample", &host_.callbacks()) != 0) return -1;
        qrcgSetResource(1, file_.c_str());
        qrcgSetPrintOption("MediaType", MediaFor(c));
        qrcgSetPrintOption("Color", R::kModes[c.mode].colour ? "Color" : c.black2 ? "Black2" : "Black");
        // Choices last as long as the process; an unknown one unsets the option again.
        qrcgSetPrintOption("Mode", c.mode_choice != nullptr ? c.mode_choice : "");
        qrcgSetPrintOption("HighSpeed", c.high_speed ? "On" : "Off");
        qrcgSetPrintOption("PageSize", "custom.4x5in");
        int32_t width = 0;
        call_name_ = "StartJob";
        if (keep(qrcgStartJob(qrtest::QrcgTestHost::stream(), "AB")) == 0) {
            qrcgGetPageAttribute(0, &width);
            for (int page = 0; page < pages && first == 0; ++page) {
                call_name_ = "StartPage";
                if (keep(qrcgStartPage()) == 0) {
                    const int channels = R::kModes[c.mode].colour ? 3 : 1;
                    std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
                    call_name_ = "RasterOut";
                    for (int y = 0; y < lines; ++y) {
                        qrtest::sample_chart_row(width, lines, channels, y, row.data());
                        if (keep(qrcgRasterOut(row.data(), static_cast<int32_t>(row.size()), 0)) != 0) break;
                    }
                    call_name_ = "EndPage";
                    keep(qrcgEndPage(0));
                }
            }
            call_name_ = "EndJob";
            keep(qrcgEndJob());
        }
        qrcgRelease();
        return first;
    }

    void CheckChartRegions(const ModeCase &c, const std::vector<ChartRegion> &regions);

    qrtest::QrcgTestHost host_;
    qrtest::TempFile file_{qrtest::sample_model_resource()};
    std::vector<Call> calls_;
    const char *call_name_ = "";
};

class HostPageModes : public HostPage, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(HostPageModes, DecodedPlanesEqualTheHalftonedPlanes)
{
    const ModeCase c = GetParam();
    RecordingOutput recorder;
    g_recorder = &recorder;
    g_halftone_type = c.halftone_type;
    SetBandDriverFactoryForTests(&MakeRecordedDriver);
    constexpr int kLines = 24;
    ASSERT_EQ(0, PrintJob(c, kLines));
    EXPECT_EQ(JobHalftoneType(c), g_job_halftone_type);
    const std::vector<uint8_t> inks = InksOf(c);
    ASSERT_EQ(static_cast<int>(inks.size()), recorder.planes);
    EXPECT_EQ(0, host_.live_blocks());
    ASSERT_FALSE(recorder.lines.empty());

    qrtest::DecoderOptions options;
    options.nozzle_pitch = R::kWeaves[R::weave_of(c.resolution, c.high_speed ? 1 : 0)].passes;
    qrtest::StreamDecoder decoder(options);
    ASSERT_TRUE(decoder.decode(host_.bytes)) << decoder.error();

    // ESC ( D tells the printer its nozzle rows lie `passes` rasters apart and its dots one dot
    // apart, in units of 1/1200 inch (the decoder has checked them against ESC ( U and the
    // spacings above).
    static const char *const kEscD[] = {"1B 28 44 04 00 B0 04 02 02",  // 600 x 600, one pass
                                        "1B 28 44 04 00 B0 04 02 02",  // 600 x 1200, two passes
                                        "1B 28 44 04 00 B0 04 04 01"}; // 1200 x 1200, four passes
    const qrtest::Bytes esc_d_head = qrtest::hex("1B 28 44 04 00");
    const auto esc_d = std::search(host_.bytes.begin(), host_.bytes.end(), esc_d_head.begin(), esc_d_head.end());
    ASSERT_LE(esc_d + 9, host_.bytes.end());
    EXPECT_EQ(kEscD[c.resolution], qrtest::to_hex(qrtest::Bytes(esc_d, esc_d + 9)));

    // Header first, trailer last, page commands between them.
    const auto &cmds = decoder.commands();
    ASSERT_GE(cmds.size(), 4u);
    EXPECT_EQ(0u, cmds.front().offset);
    size_t last_raster = 0, first_raster = cmds.size();
    for (size_t i = 0; i < cmds.size(); ++i)
        if (cmds[i].name.find("ESC i") != std::string::npos) {
            first_raster = std::min(first_raster, i);
            last_raster = i;
        }
    ASSERT_LT(first_raster, cmds.size());
    const std::string stream(host_.bytes.begin(), host_.bytes.end());
    const size_t header_end = stream.find("HD\x03\x00\x00\x03\x04", 0);
    const size_t trailer = stream.rfind(std::string("LD\x00\x00", 4));
    ASSERT_NE(std::string::npos, header_end);
    ASSERT_NE(std::string::npos, trailer);
    EXPECT_LT(header_end, cmds[first_raster].offset);
    EXPECT_GT(trailer, cmds[last_raster].offset);
    EXPECT_EQ(std::string("JE\x01\x00\x00\x1B\x00\x00\x00", 9), stream.substr(stream.size() - 9));

    // Every dot of every halftoned plane reaches the decoded plane of its colour, once, at its
    // place; the offsets of the page on the paper are taken from the first inked line.
    const unsigned bpl = recorder.bytes_per_line;
    uint64_t recorded_dots = 0;
    std::map<uint8_t, uint64_t> per_colour;
    for (const auto &[line, data] : recorder.lines)
        for (int p = 0; p < recorder.planes; ++p)
            for (unsigned k = 0; k < bpl; ++k)
                for (int t = 0; t < 4; ++t)
                    if ((data[size_t(p) * bpl + k] >> (6 - 2 * t)) & 3) {
                        ++recorded_dots;
                        ++per_colour[inks[p]];
                    }
    ASSERT_GT(recorded_dots, 0u);
    uint64_t decoded_dots = 0;
    for (const auto &[colour, plane] : decoder.planes()) {
        EXPECT_EQ(0u, plane.collisions) << int(colour);
        EXPECT_EQ(per_colour[colour], plane.dots) << "colour " << int(colour);
        decoded_dots += plane.dots;
    }
    EXPECT_EQ(recorded_dots, decoded_dots);

    // Dot for dot: find the vertical offset from the first line of plane 0 with dots.
    const uint8_t colour0 = inks[0];
    auto it = decoder.planes().find(colour0);
    ASSERT_NE(decoder.planes().end(), it);
    const int64_t decoded_top = it->second.rows.begin()->first;
    int64_t recorded_top = -1;
    for (const auto &[line, data] : recorder.lines) {
        bool inked = false;
        for (unsigned k = 0; k < bpl && !inked; ++k) inked = data[k] != 0;
        if (inked) {
            recorded_top = line;
            break;
        }
    }
    ASSERT_GE(recorded_top, 0);
    const int64_t dy = decoded_top - recorded_top;
    uint64_t mismatches = 0;
    for (const auto &[line, data] : recorder.lines)
        for (int p = 0; p < recorder.planes; ++p) {
            const auto &plane = decoder.planes().at(inks[p]);
            for (unsigned k = 0; k < bpl; ++k)
                for (int t = 0; t < 4; ++t) {
                    const uint8_t want = (data[size_t(p) * bpl + k] >> (6 - 2 * t)) & 3;
                    if (plane.get(int64_t(k) * 4 + t, int64_t(line) + dy) != want) ++mismatches;
                }
        }
    EXPECT_EQ(0u, mismatches);
}

INSTANTIATE_TEST_SUITE_P(SampleModes, HostPageModes,
                         ::testing::Values(ModeCase{0, 0, true}, ModeCase{0, 0, false}, ModeCase{0, 1, true},
                                           ModeCase{0, 1, false}, ModeCase{0, 2, true}, ModeCase{0, 2, false},
                                           ModeCase{1, 0, true}, ModeCase{1, 1, false}, ModeCase{1, 2, true},
                                           ModeCase{0, 0, true, true}, ModeCase{0, 1, false, true},
                                           ModeCase{0, 2, true, true}, ModeCase{0, 0, false, true, 6},
                                           ModeCase{0, 1, true, true, 6}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return CaseName(info.param); });

// The host's error-diffusion choices: both types in the four-ink and eight-ink colour modes, and
// black on the CAD tables of both media.
const ModeCase kErrorDiffusionCases[] = {
    {.mode = 0, .resolution = 0, .high_speed = true, .mode_choice = "CAD"},
    {.mode = 0, .resolution = 1, .high_speed = false, .mode_choice = "GIS"},
    {.mode = 0, .resolution = 0, .high_speed = false, .eight_ink = true, .mode_choice = "GIS"},
    {.mode = 0, .resolution = 2, .high_speed = true, .eight_ink = true, .mode_choice = "CAD"},
    {.mode = 1, .resolution = 0, .high_speed = true, .black2 = true},
    {.mode = 1, .resolution = 1, .high_speed = false, .eight_ink = true, .black2 = true},
};
INSTANTIATE_TEST_SUITE_P(HostErrorDiffusion, HostPageModes, ::testing::ValuesIn(kErrorDiffusionCases),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return CaseName(info.param); });

// Every page of a job is a sheet of its own: decoded page by page (the nozzle and dot spacing taken
// from the stream), each page of a job of two or three pages equals the page of a one-page job,
// and no dot lands twice.
TEST_F(HostPage, EveryPageOfAJobDecodesOnItsOwn)
{
    constexpr int kLines = 96;
    for (const ModeCase &c : {ModeCase{0, 0, true}, ModeCase{0, 2, false}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", resolution " + std::to_string(c.resolution));
        qrtest::DecoderOptions from_stream;
        from_stream.nozzle_pitch = from_stream.dot_step = 0;
        host_.clear_stream();
        ASSERT_EQ(0, PrintJob(c, kLines));
        qrtest::StreamDecoder one(from_stream);
        ASSERT_TRUE(one.decode(host_.bytes)) << one.error();
        ASSERT_EQ(1u, one.pages().size());
        EXPECT_EQ(R::kWeaves[R::weave_of(c.resolution, c.high_speed ? 1 : 0)].passes, one.nozzle_pitch());
        const auto &sheet = one.pages()[0];
        ASSERT_FALSE(sheet.empty());
        for (int pages : {2, 3}) {
            SCOPED_TRACE(std::to_string(pages) + " pages");
            host_.clear_stream();
            ASSERT_EQ(0, PrintJob(c, kLines, pages));
            qrtest::StreamDecoder job(from_stream);
            ASSERT_TRUE(job.decode(host_.bytes)) << job.error();
            ASSERT_EQ(static_cast<size_t>(pages), job.pages().size());
            for (int page = 0; page < pages; ++page) {
                const auto &planes = job.pages()[static_cast<size_t>(page)];
                ASSERT_EQ(sheet.size(), planes.size()) << "page " << page + 1;
                for (const auto &[colour, plane] : planes) {
                    EXPECT_EQ(0u, plane.collisions) << "page " << page + 1 << ", colour " << int(colour);
                    EXPECT_EQ(sheet.at(colour).dots, plane.dots) << "page " << page + 1 << ", colour " << int(colour);
                    EXPECT_TRUE(sheet.at(colour).rows == plane.rows)
                        << "page " << page + 1 << ", colour " << int(colour);
                }
            }
        }
    }
}

// Prints the chart at 600 x 600 and checks each region's dots in the planes the halftone library
// produced (the decoded planes equal them, see above).
void HostPage::CheckChartRegions(const ModeCase &c, const std::vector<ChartRegion> &regions)
{
    RecordingOutput recorder;
    g_recorder = &recorder;
    SetBandDriverFactoryForTests(&MakeRecordedDriver);
    constexpr int kRows = 192;
    ASSERT_EQ(0, PrintJob(c, kRows));
    const std::vector<uint8_t> inks = InksOf(c);
    ASSERT_EQ(static_cast<int>(inks.size()), recorder.planes);
    ASSERT_FALSE(recorder.lines.empty());

    // Two page lines per 300-dpi chart row; the first inked line is row 0.
    const int64_t top = recorder.lines.begin()->first;
    const unsigned dots = recorder.bytes_per_line * 4;
    for (const ChartRegion &r : regions) {
        const auto plane = std::find(inks.begin(), inks.end(), r.ink) - inks.begin();
        ASSERT_LT(plane, recorder.planes) << r.what;
        uint64_t n = 0;
        for (const auto &[line, data] : recorder.lines) {
            const int64_t row = (int64_t(line) - top) / 2;
            if (row < r.row0 || row >= r.row1) continue;
            const uint8_t *p = data.data() + size_t(plane) * recorder.bytes_per_line;
            for (unsigned x = unsigned(r.f0 * dots); x < unsigned(r.f1 * dots) && x < dots; ++x)
                if (((p[x / 4] >> (6 - 2 * (x % 4))) & 3) != 0) ++n;
        }
        if (r.inked)
            EXPECT_GT(n, 100u) << r.what;
        else
            EXPECT_EQ(0u, n) << r.what;
    }
}

// The colour modes put each colour of the chart on its own inks: the cyan and magenta ramps take
// nothing of the other inks. A pixel layout that does not match the job's RGBX rows mixes the
// channels of neighbouring pixels and fails this.
const std::vector<ChartRegion> kFourInkRamps = {{"cyan along the cyan ramp", 1, 48, 56, 0.3, 1.0, true},
                                                {"no magenta in the cyan ramp", 2, 48, 56, 0.0, 1.0, false},
                                                {"no yellow in the cyan ramp", 3, 48, 56, 0.0, 1.0, false},
                                                {"magenta along the magenta ramp", 2, 56, 64, 0.3, 1.0, true},
                                                {"no cyan in the magenta ramp", 1, 56, 64, 0.0, 1.0, false},
                                                {"no yellow in the magenta ramp", 3, 56, 64, 0.0, 1.0, false}};

// The eight-ink mode lays each tone down with the inks its separation gives it: along the grey ramp
// light grey, then grey, then black; along the cyan and magenta ramps the light ink first and the
// dark ink only from half strength on.
const std::vector<ChartRegion> kEightInkRamps = {
    {"light grey in the light greys", E::kLightGrey, 0, 32, 0.05, 0.35, true},
    {"no light grey in the dark greys", E::kLightGrey, 0, 32, 0.78, 1.0, false},
    {"grey in the middle greys", E::kGrey, 0, 32, 0.4, 0.75, true},
    {"no grey in the lightest greys", E::kGrey, 0, 32, 0.0, 0.22, false},
    {"black in the dark greys", 0, 0, 32, 0.75, 1.0, true},
    {"no black below the middle greys", 0, 0, 32, 0.0, 0.6, false},
    {"light cyan in the light cyans", E::kLightCyan, 48, 56, 0.05, 0.45, true},
    {"cyan in the strong cyans", 1, 48, 56, 0.6, 1.0, true},
    {"no cyan in the light cyans", 1, 48, 56, 0.0, 0.45, false},
    {"no magenta in the cyan ramp", 2, 48, 56, 0.0, 1.0, false},
    {"light magenta in the light magentas", E::kLightMagenta, 56, 64, 0.05, 0.45, true},
    {"magenta in the strong magentas", 2, 56, 64, 0.6, 1.0, true},
    {"no magenta in the light magentas", 2, 56, 64, 0.0, 0.45, false},
    {"no light cyan in the magenta ramp", E::kLightCyan, 56, 64, 0.0, 1.0, false}};

TEST_F(HostPage, ColourRampsPrintTheirOwnInks)
{
    CheckChartRegions(ModeCase{0, 0, true}, kFourInkRamps);
}

TEST_F(HostPage, EightInkPlanesFollowTheChart)
{
    CheckChartRegions(ModeCase{0, 0, true, true}, kEightInkRamps);
}

// The same regions with the host's error-diffusion choices: the job's halftone type is the
// choice's, and each ramp still prints in its own inks.
class HostErrorDiffusionChart : public HostPage, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(HostErrorDiffusionChart, RampsPrintTheirOwnInks)
{
    const ModeCase c = GetParam();
    CheckChartRegions(c, c.eight_ink ? kEightInkRamps : kFourInkRamps);
    EXPECT_EQ(JobHalftoneType(c), g_job_halftone_type);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, HostErrorDiffusionChart,
    ::testing::Values(ModeCase{.mode = 0, .resolution = 0, .high_speed = true, .mode_choice = "CAD"},
                      ModeCase{.mode = 0, .resolution = 0, .high_speed = true, .mode_choice = "GIS"},
                      ModeCase{.mode = 0, .resolution = 0, .high_speed = true, .eight_ink = true, .mode_choice = "CAD"},
                      ModeCase{
                          .mode = 0, .resolution = 0, .high_speed = true, .eight_ink = true, .mode_choice = "GIS"}),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return CaseName(info.param); });

// The halftoning path each host choice takes: the per-ink workers for hybrid error diffusion with
// the per-ink filter set (type 6), for four, eight and one ink, and for ordered dither (type 3, the
// print modes' own), whose bands run on one thread only until the first dots end the top skip;
// every other choice runs the one-instance path.
TEST_F(HostPage, PerInkPathFollowsTheHostChoice)
{
    enum Path { kOneThread, kPerInk, kAfterTheSkip };
    struct PathCase {
        ModeCase c;
        Path path;
    };
    const PathCase cases[] = {
        {{.mode = 0, .resolution = 0, .high_speed = true}, kAfterTheSkip},
        {{.mode = 0, .resolution = 0, .high_speed = true, .mode_choice = "Q-Std"}, kAfterTheSkip},
        {{.mode = 0, .resolution = 0, .high_speed = true, .mode_choice = "CAD"}, kOneThread},
        {{.mode = 0, .resolution = 0, .high_speed = true, .mode_choice = "GIS"}, kPerInk},
        {{.mode = 0, .resolution = 0, .high_speed = true, .eight_ink = true, .mode_choice = "GIS"}, kPerInk},
        {{.mode = 1, .resolution = 0, .high_speed = true}, kAfterTheSkip},
        {{.mode = 1, .resolution = 0, .high_speed = true, .mode_choice = "GIS"}, kAfterTheSkip},
        {{.mode = 1, .resolution = 0, .high_speed = true, .black2 = true}, kPerInk},
    };
    for (const PathCase &p : cases) {
        SCOPED_TRACE(CaseName(p.c));
        RecordingOutput recorder;
        g_recorder = &recorder;
        SetBandDriverFactoryForTests(&MakeRecordedDriver);
        PathCountingIntentX::parallel_bands = PathCountingIntentX::normal_bands = 0;
        host_.clear_stream();
        ASSERT_EQ(0, PrintJob(p.c, 48));
        EXPECT_EQ(JobHalftoneType(p.c), g_job_halftone_type);
        switch (p.path) {
        case kOneThread:
            EXPECT_EQ(0, PathCountingIntentX::parallel_bands);
            EXPECT_GT(PathCountingIntentX::normal_bands, 0);
            break;
        case kPerInk:
            EXPECT_GT(PathCountingIntentX::parallel_bands, 0);
            EXPECT_EQ(0, PathCountingIntentX::normal_bands);
            break;
        case kAfterTheSkip:
            // The chart has dots on its first line: the skip ends in the first two-line band.
            EXPECT_EQ(23, PathCountingIntentX::parallel_bands);
            EXPECT_EQ(1, PathCountingIntentX::normal_bands);
            break;
        }
    }
}

// A stream failing at its n-th write, for every write of a one-page job: the job reports -1000,
// nothing is left allocated, and nothing crashes. A stream taking 7 bytes at a time gets the
// bytes of the whole job once.
TEST_F(HostPage, StreamFailingAtEveryWrite)
{
    const ModeCase c{0, 0, true};
    constexpr int kLines = 5;
    ASSERT_EQ(0, PrintJob(c, kLines));
    const qrtest::Bytes whole = host_.bytes;
    const size_t writes = host_.writes.size();
    ASSERT_GT(writes, 12u);

    host_.clear_stream();
    host_.take_at_most = 7;
    ASSERT_EQ(0, PrintJob(c, kLines));
    EXPECT_EQ(whole.size(), host_.bytes.size());
    // The job header reads the host's fixed clock; the engine's remote time stamp reads the real
    // one, so it is cleared before the two jobs are compared.
    qrtest::Bytes first = whole, second = host_.bytes;
    qrtest::clear_time_stamp(first);
    qrtest::clear_time_stamp(second);
    EXPECT_TRUE(first == second);
    host_.take_at_most = 0;

    for (size_t n = 1; n <= writes; ++n) {
        qrcg_reset_stream_error_for_tests();
        host_.clear_stream();
        host_.failures.fail_at(static_cast<long>(n));
        EXPECT_EQ(-1000, PrintJob(c, kLines)) << "write " << n;
        EXPECT_EQ(0, host_.live_blocks()) << "write " << n;
    }
}

// The stream refuses one write, for every write of a one-page job whose bands go out while its
// lines arrive: the call during which it happened fails with -1000, so do the page end and the job
// end after it (a refused page-end flush included, whose bytes go out with a later write), and the
// job's trailer does not follow the hole (a failure inside the trailer leaves it partial).
TEST_F(HostPage, AWriteRefusedOnceFailsThePageEndAndTheJobEnd)
{
    // The call a write falls in is the one-thread path's: the workers' path hands lines on in a
    // later call (the fault sweeps cover its failures).
    struct OneThread {
        const int saved = CIntentX::SetPerInkPolicyForTests(0);
        ~OneThread() { CIntentX::SetPerInkPolicyForTests(saved); }
    } one_thread;
    const ModeCase c{0, 0, true};
    constexpr int kLines = 160;
    ASSERT_EQ(0, PrintJob(c, kLines));
    const std::vector<Call> reference = calls_;
    const size_t writes = host_.writes.size();
    const std::string trailer_end("JE\x01\x00\x00\x1B\x00\x00\x00", 9);
    std::map<std::string, int> struck_in;
    for (size_t n = 1; n <= writes; ++n) {
        size_t k = 0;
        while (reference[k].writes < n) ++k;
        SCOPED_TRACE(testing::Message() << "write " << n << " of " << writes << ", in " << reference[k].name);
        ++struck_in[reference[k].name];
        qrcg_reset_stream_error_for_tests();
        host_.clear_stream();
        host_.failures.fail_at(static_cast<long>(n));
        EXPECT_EQ(-1000, PrintJob(c, kLines));
        ASSERT_GT(calls_.size(), k);
        EXPECT_EQ(-1000, calls_[k].result) << calls_[k].name;
        for (size_t i = k; i < calls_.size(); ++i) {
            if (std::string(calls_[i].name) == "EndPage" || std::string(calls_[i].name) == "EndJob") {
                EXPECT_EQ(-1000, calls_[i].result) << calls_[i].name;
            }
        }
        const std::string stream(host_.bytes.begin(), host_.bytes.end());
        EXPECT_FALSE(stream.size() >= trailer_end.size() &&
                     stream.compare(stream.size() - trailer_end.size(), trailer_end.size(), trailer_end) == 0);
        EXPECT_EQ(0, host_.live_blocks());
    }
    // The sweep reached the writes of every kind of call.
    for (const char *name : {"StartJob", "StartPage", "RasterOut", "EndPage", "EndJob"})
        EXPECT_GT(struck_in[name], 0) << name;
}

} // namespace
