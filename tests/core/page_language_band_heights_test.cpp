// Pages of the page-language back end cut into bands of any height, through the exported engine API
// on the sample model: upright or turned a quarter, mirrored top to bottom by the host's FV flag or
// not, lossless (RHV2) or JPEG, colour or grey, with bands the host leaves out, the top skip (SP),
// empty-band mode (white objects for the rows no band sent) and band frames. The stream is decoded
// with the independent page-language decoder, and a reference written here from the host's rules
// gives every page row: the host's row it shows (white where its band was left out), moved by the
// mirror, the quarter turn and the top skip. Every page row must be covered by exactly one object
// (rows no band sent at most once, and exactly once in empty-band mode), no object may reach past
// the page, and the pixels must be the reference's: exactly for RHV2, within the quantiser's error
// for JPEG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "qrell_records.h"
#include "support/engine_chart.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"

namespace {

using qrtest::SampleBackEnd;

// The page: 40 pixels wide and 61 rows long, so no band height used here divides it.
constexpr int kWidth = 40, kLength = 61;
// JPEG of the smooth chart below: the largest difference of one sample measured over every JPEG
// case of the table was 3 on colour pages and 0 on grey ones (mean below 0.4). A grey row one
// place off differs by 4; any row out of place breaks the coverage count besides.
constexpr int kJpegWorstColour = 5, kJpegWorstGrey = 1;

struct Case {
    int band = 16;
    bool flip = false;   // FV
    bool turned = false; // the page record's quarter turn
    bool jpeg = false;
    bool grey = false;
    std::vector<int> left_out; // indexes of the bands the host does not send
    bool sp = false;           // the top skip
    bool empty_band = false;   // a monochrome-photo highlight point
    int frame = 0;             // ImageFrameSize
};

std::string NameOf(const Case &c)
{
    std::string n = "Band" + std::to_string(c.band) + (c.turned ? "Turned" : "Upright") + (c.flip ? "Flipped" : "") +
                    (c.jpeg ? "Jpeg" : "Rhv2") + (c.grey ? "Grey" : "Colour");
    if (!c.left_out.empty()) {
        n += "LeftOut";
        for (int b : c.left_out) n += b < 0 ? std::string("Last") : "_" + std::to_string(b);
    }
    if (c.sp) n += "TopSkip";
    if (c.empty_band) n += "EmptyBand";
    if (c.frame != 0) n += "Frame" + std::to_string(c.frame);
    return n;
}

std::string Name(const ::testing::TestParamInfo<Case> &i)
{
    return NameOf(i.param);
}

void PrintTo(const Case &c, std::ostream *os)
{
    *os << NameOf(c);
}

// A chart whose every row differs from its neighbours and which JPEG keeps closely: smooth ramps
// down and across.
qrtest::Chart SmoothChart(int width, int height, int channels)
{
    qrtest::Chart chart;
    chart.width = width;
    chart.height = height;
    chart.channels = channels;
    chart.pixels.resize(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = chart.pixels.data() + (static_cast<size_t>(y) * width + x) * channels;
            if (channels == 1) {
                p[0] = static_cast<uint8_t>(std::min(250, 4 * y + x / 8));
            } else {
                p[0] = static_cast<uint8_t>(std::min(250, 4 * y));
                p[1] = static_cast<uint8_t>(std::min(250, 4 * x));
                p[2] = static_cast<uint8_t>(std::min(250, 2 * (x + y)));
            }
        }
    return chart;
}

// Band tops the host skips: indexes of the bands over the framed rows.
std::vector<int> LeftOutTops(const Case &c)
{
    const int framed = kLength + 2 * c.frame;
    const int last = (framed - 1) / c.band;
    std::vector<int> tops;
    for (int b : c.left_out) tops.push_back((b < 0 ? last + 1 + b : b) * c.band);
    return tops;
}

class PageLanguageBandHeights : public ::testing::TestWithParam<Case> {};

TEST_P(PageLanguageBandHeights, EveryPageRowOnceAtItsPlace)
{
    const Case &c = GetParam();
    const int channels = c.grey ? 1 : 3;
    // The host's chart: the page itself, or the page turned (its rows are the page's columns).
    const qrtest::Chart chart =
        c.turned ? SmoothChart(kLength, kWidth, channels) : SmoothChart(kWidth, kLength, channels);
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    MPHX_PARAMS mphx{};
    mphx.highlight_point = 1;
    qrtest::ChartJob job;
    job.resource = file.path();
    job.mode = c.grey ? 1 : 0;
    job.back_end = c.jpeg ? SampleBackEnd::page_language_jpeg : SampleBackEnd::page_language_rhv2;
    job.band = c.band;
    job.rotation = c.turned ? 1 : 0;
    job.ex_option = (c.flip ? QR_EXO_FV : 0u) | (c.sp ? QR_EXO_SP : 0u);
    job.frame = c.frame;
    job.left_out = LeftOutTops(c);
    if (c.empty_band) job.mphx = &mphx;
    const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job);
    ASSERT_EQ(run.status, 0) << run.failed_in;

    // The reference, row by row of the upright page before the mirror: whether its band was sent.
    std::vector<bool> sent(kLength, true);
    for (const int top : job.left_out)
        for (int y = std::max(0, top - c.frame); y < std::min(kLength, top + c.band - c.frame); ++y) sent[y] = false;
    // The top skip starts the page at its first sent row; a mirrored page's first row comes last,
    // so it is placed without a skip.
    int skip = 0;
    if (c.sp && !c.flip) {
        skip = kLength;
        for (int y = 0; y < kLength; ++y)
            if (sent[y]) {
                skip = y;
                break;
            }
        if (skip == kLength) skip = 0;
    }
    // Page row y shows upright row Source(y) (-1: no row, past the skipped page's end).
    const auto source = [&](int y) {
        const int r = y + skip;
        if (r >= kLength) return -1;
        return c.flip ? kLength - 1 - r : r;
    };
    // The chart's sample for channel k of page pixel (x, upright row r).
    const auto input = [&](int x, int r, unsigned k) -> int {
        if (!sent[r]) return 255;
        const int cx = c.turned ? r : x, cy = c.turned ? kWidth - 1 - x : r;
        return chart.row(cy)[cx * channels + (channels == 3 ? static_cast<int>(k) : 0)];
    };

    qrtest::Prcl3Options options;
    options.jpeg8 = &qrtest::DecodeJpeg8;
    qrtest::Prcl3Decoder decoder(options);
    // The decoder refuses an object that reaches past the page.
    ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
    ASSERT_EQ(decoder.pages().size(), 1u);
    const qrtest::Prcl3Page &page = decoder.pages()[0];
    ASSERT_EQ(page.make.area_width, static_cast<uint32_t>(kWidth));
    ASSERT_EQ(page.make.area_height, static_cast<uint32_t>(kLength));
    if (c.jpeg && !page.complete) GTEST_SKIP() << "no JPEG decoder in this build";
    ASSERT_TRUE(page.complete);

    // How often each page pixel is printed: every object's printing area, which its data rows fill.
    std::vector<int> covered(static_cast<size_t>(kWidth) * kLength, 0);
    for (const qrtest::Prcl3Object &o : page.objects) {
        ASSERT_LE(o.x + o.width, static_cast<uint32_t>(kWidth));
        ASSERT_LE(o.y + o.height, static_cast<uint32_t>(kLength));
        EXPECT_LE(o.data_y, o.y) << "object at " << o.offset;
        EXPECT_GE(o.data_y + o.rows, o.y + o.height) << "object at " << o.offset;
        for (uint32_t y = o.y; y < o.y + o.height; ++y)
            for (uint32_t x = o.x; x < o.x + o.width; ++x) ++covered[static_cast<size_t>(y) * kWidth + x];
    }
    int wrong = 0;
    for (int y = 0; y < kLength; ++y) {
        const int r = source(y);
        for (int x = 0; x < kWidth; ++x) {
            const int n = covered[static_cast<size_t>(y) * kWidth + x];
            const bool must = r >= 0 && (sent[r] || c.empty_band);
            const bool ok = r < 0 ? n == 0 : (must ? n == 1 : n <= 1);
            if (!ok && ++wrong <= 3) ADD_FAILURE() << "page pixel " << x << "," << y << " printed " << n << " times";
        }
    }
    ASSERT_EQ(wrong, 0);
    if (page.objects.empty()) return;

    ASSERT_EQ(page.width, static_cast<uint32_t>(kWidth));
    ASSERT_EQ(page.height, static_cast<uint32_t>(kLength));
    ASSERT_EQ(page.channels, c.jpeg ? 3u : static_cast<unsigned>(channels));
    int worst = 0;
    uint64_t sum = 0;
    for (int y = 0; y < kLength; ++y) {
        const int r = source(y);
        for (int x = 0; x < kWidth; ++x)
            for (unsigned k = 0; k < page.channels; ++k) {
                const int want = r < 0 ? 255 : input(x, r, k);
                const int d = std::abs(int(page.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y), k)) - want);
                if (!c.jpeg && d != 0 && ++wrong <= 3)
                    ADD_FAILURE() << "page " << x << "," << y << " channel " << k << ": "
                                  << int(page.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y), k)) << ", want "
                                  << want;
                worst = std::max(worst, d);
                sum += static_cast<uint64_t>(d);
            }
    }
    if (!c.jpeg) return;
    const double mean = double(sum) / (double(kWidth) * kLength * page.channels);
    EXPECT_LE(worst, c.grey ? kJpegWorstGrey : kJpegWorstColour);
    EXPECT_LT(mean, 1.0);
    RecordProperty("worst_error", worst);
    RecordProperty("mean_error", std::to_string(mean));
}

// Every band height from 1 to 17 and some larger ones each way up; turned pages, the codings and
// grey on fewer heights (each case is a whole job: the table stays small enough for the sanitizer
// build).
std::vector<Case> HeightCases()
{
    std::vector<Case> cases;
    const auto add = [&cases](int band, bool turned, bool jpeg, bool grey) {
        for (const bool flip : {false, true}) {
            Case c;
            c.band = band, c.turned = turned, c.flip = flip, c.jpeg = jpeg, c.grey = grey;
            cases.push_back(c);
        }
    };
    for (const int band : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 21, 29, 37})
        add(band, false, false, false);
    for (const int band : {1, 3, 5, 12, 13, 21}) add(band, true, false, false);
    // JPEG colour, RHV2 grey and JPEG grey.
    for (const int coding : {1, 2, 3}) {
        add(5, false, coding != 2, coding != 1);
        add(5, true, coding != 2, coding != 1);
        add(13, false, coding != 2, coding != 1);
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(SampleModel, PageLanguageBandHeights, ::testing::ValuesIn(HeightCases()), Name);

// Bands the host leaves out (the first, the first and one in the middle, two in the middle, the
// last), the top skip and empty-band mode, each way up, in bands of 5 rows; band frames and bands
// of 12 rows on the patterns that leave out the first band.
std::vector<Case> GapCases()
{
    std::vector<Case> cases;
    const auto add = [&cases](int band, const std::vector<int> &out, int frame) {
        for (const bool flip : {false, true})
            for (const bool sp : {false, true})
                for (const bool empty_band : {false, true}) {
                    if (out.empty() && !sp && !empty_band && frame == 0) continue; // a height case
                    Case c;
                    c.band = band, c.flip = flip, c.left_out = out, c.sp = sp, c.empty_band = empty_band;
                    c.frame = frame;
                    cases.push_back(c);
                }
    };
    for (const std::vector<int> &out : std::vector<std::vector<int>>{{}, {0}, {0, 3}, {2, 3}, {-1}}) add(5, out, 0);
    for (const std::vector<int> &out : std::vector<std::vector<int>>{{0}, {0, 3}}) add(5, out, 3);
    add(12, {0, 3}, 0);
    // The other codings on one of them.
    for (const int coding : {1, 2, 3})
        for (const bool flip : {false, true}) {
            Case c;
            c.band = 5, c.flip = flip, c.left_out = {0, 3}, c.sp = true, c.empty_band = true, c.frame = 3;
            c.jpeg = coding != 2;
            c.grey = coding != 1;
            cases.push_back(c);
        }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(Gaps, PageLanguageBandHeights, ::testing::ValuesIn(GapCases()), Name);

} // namespace
