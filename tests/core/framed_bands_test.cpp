// Bands in a frame (the band extras' ImageFrameSize): the host's image is the page inside a frame
// of that many pixels on every side, cut into bands from the frame's top row. With a frame at
// least as tall as the first band, a later band starts inside the top frame: its rows above the
// page are frame, not image. On the page-language back end the decoded page equals the page the
// host framed, inside the printable area, with no object placed above the page; the band driver
// hands only page rows to the encoder and to the dot count. On the raster back end, on one thread
// and on the per-ink workers, the framed page prints as the page sent without a frame, and the
// raster driver's blank lines for bands left out count page rows, not frame rows. With bands left
// out, the page-language driver's white objects (empty-band mode) fill page rows only, none above
// the page, up to the page's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/intent_x.h"
#include "core/prcl3_band_rig.h"
#include "support/band_rig.h"
#include "support/engine_chart.h"
#include "support/fake_zrk.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;

constexpr int kWidth = 64, kHeight = 61, kBand = 16;

struct Case {
    int mode; // 0 colour (RGB), 1 black (grey)
    int frame;
    bool clip_frame_rows;
};

std::string Name(const ::testing::TestParamInfo<Case> &i)
{
    return std::string(i.param.mode == 0 ? "Colour" : "Black") + "Frame" + std::to_string(i.param.frame) +
           (i.param.clip_frame_rows ? "ClipOfPageRows" : "ClipOfBandRows");
}

class FramedBands : public ::testing::TestWithParam<Case> {};

TEST_P(FramedBands, PageLanguagePageEqualsTheFramedPage)
{
    const Case &c = GetParam();
    const int channels = R::kModes[c.mode].colour ? 3 : 1;
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, channels);
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::ChartJob job;
    job.resource = file.path();
    job.mode = c.mode;
    job.band = kBand;
    job.frame = c.frame;
    job.clip_frame_rows = c.clip_frame_rows;
    const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job);
    ASSERT_EQ(run.status, 0) << run.failed_in;

    // The decoder refuses an object outside its page; a row below 0 wraps to a place far below.
    qrtest::Prcl3Decoder decoder;
    ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
    ASSERT_EQ(decoder.pages().size(), 1u);
    const qrtest::Prcl3Page &page = decoder.pages()[0];
    EXPECT_TRUE(page.ended);
    ASSERT_TRUE(page.complete);
    ASSERT_EQ(page.width, static_cast<uint32_t>(kWidth));
    ASSERT_EQ(page.height, static_cast<uint32_t>(kHeight));
    ASSERT_EQ(page.channels, static_cast<unsigned>(channels));
    for (const qrtest::Prcl3Object &o : page.objects) {
        EXPECT_LT(o.y, page.height);
        EXPECT_LT(o.data_y, page.height);
        EXPECT_LE(o.data_y + o.rows, page.height);
    }
    // The frame is black: any frame row or column on the page shows.
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x)
            for (unsigned k = 0; k < page.channels; ++k)
                ASSERT_EQ(page.at(x, y, k), chart.row(static_cast<int>(y))[x * page.channels + k])
                    << x << "," << y << " channel " << k;
}

// Frames below, at and above the first band's height (16 rows), up to past the second band.
const Case kCases[] = {
    {0, 3, false},  {0, 16, false}, {0, 17, false}, {0, 19, false}, {0, 20, false}, {0, 33, false},
    {0, 37, false}, {0, 19, true},  {0, 37, true},  {1, 20, false}, {1, 37, true},
};
INSTANTIATE_TEST_SUITE_P(SampleModel, FramedBands, ::testing::ValuesIn(kCases), Name);

// The raster back end, on a page long enough for a frame of 37 to reach into the third band.
constexpr int kRasterHeight = 90;

struct RasterCase {
    Case framed;
    int per_ink; // the band driver's per-ink policy: 0 one thread, 1 the per-ink workers
};

std::string RasterName(const ::testing::TestParamInfo<RasterCase> &i)
{
    return Name({i.param.framed, i.index}) + (i.param.per_ink != 0 ? "PerInk" : "OneThread");
}

class RasterFramedBands : public ::testing::TestWithParam<RasterCase> {
protected:
    void SetUp() override { saved_policy_ = CIntentX::SetPerInkPolicyForTests(GetParam().per_ink); }
    void TearDown() override { CIntentX::SetPerInkPolicyForTests(saved_policy_); }

private:
    int saved_policy_ = -1;
};

// The first place (up to five) where two decoded pages differ, dot by dot; "" when they agree.
std::string DotDifferences(const std::map<uint8_t, qrtest::DotPlane> &got,
                           const std::map<uint8_t, qrtest::DotPlane> &want)
{
    std::string out;
    int wrong = 0;
    std::set<uint8_t> colours;
    for (const auto &[colour, plane] : got) colours.insert(colour);
    for (const auto &[colour, plane] : want) colours.insert(colour);
    const qrtest::DotPlane none;
    for (const uint8_t colour : colours) {
        const qrtest::DotPlane &a = got.count(colour) != 0 ? got.at(colour) : none;
        const qrtest::DotPlane &b = want.count(colour) != 0 ? want.at(colour) : none;
        std::set<int64_t> rasters;
        size_t width = 0;
        for (const auto &[y, row] : a.rows) rasters.insert(y), width = std::max(width, row.size());
        for (const auto &[y, row] : b.rows) rasters.insert(y), width = std::max(width, row.size());
        for (const int64_t y : rasters)
            for (size_t x = 0; x < width; ++x) {
                const int dot = a.get(static_cast<int64_t>(x), y), wanted = b.get(static_cast<int64_t>(x), y);
                if (dot != wanted && ++wrong <= 5)
                    out += "colour " + std::to_string(colour) + " at " + std::to_string(x) + "," + std::to_string(y) +
                           ": " + std::to_string(dot) + ", unframed " + std::to_string(wanted) + "\n";
            }
    }
    if (wrong > 5) out += std::to_string(wrong) + " differences\n";
    return out;
}

// Every call of the framed job succeeds and the printer prints the page the host framed: the dots
// of the page sent without a frame, no frame row among them and nothing moved down.
TEST_P(RasterFramedBands, RasterPageEqualsTheUnframedPage)
{
    const Case &c = GetParam().framed;
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kRasterHeight, R::kModes[c.mode].colour ? 3 : 1);
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::ChartJob job;
    job.resource = file.path();
    job.mode = c.mode;
    job.back_end = qrtest::SampleBackEnd::raster;
    job.band = kBand;
    job.margin = {0, 36}; // a raster page keeps every row from 35/300 inch on
    job.keep_going = true;
    qrtest::ChartRun plain = qrtest::print_chart_through_engine(chart, job);
    ASSERT_EQ(plain.status, 0) << plain.failed_in;
    job.frame = c.frame;
    job.clip_frame_rows = c.clip_frame_rows;
    qrtest::ChartRun framed = qrtest::print_chart_through_engine(chart, job);
    for (const qrtest::ChartCall &call : framed.calls) EXPECT_EQ(call.status, 0) << call.name << " " << call.page;

    qrtest::DecoderOptions from_stream;
    from_stream.nozzle_pitch = from_stream.dot_step = 0;
    qrtest::StreamDecoder want(from_stream), got(from_stream);
    ASSERT_TRUE(want.decode(plain.stream)) << want.error();
    ASSERT_TRUE(got.decode(framed.stream)) << got.error();
    ASSERT_EQ(want.pages().size(), 1u);
    ASSERT_EQ(got.pages().size(), 1u);
    uint64_t dots = 0;
    for (const auto &[colour, plane] : want.planes()) dots += plane.dots;
    ASSERT_GT(dots, 1000u);
    EXPECT_EQ(DotDifferences(got.planes(), want.planes()), "");
    // Nothing else differs either: the feeds, the page's format and the job's dot count.
    qrtest::clear_time_stamp(plain.stream);
    qrtest::clear_time_stamp(framed.stream);
    EXPECT_TRUE(framed.stream == plain.stream);
}

// The page-language table's frames, on one thread and on the per-ink workers.
std::vector<RasterCase> RasterCases()
{
    std::vector<RasterCase> cases;
    for (const int per_ink : {0, 1})
        for (const Case &c : kCases) cases.push_back({c, per_ink});
    return cases;
}
INSTANTIATE_TEST_SUITE_P(SampleModel, RasterFramedBands, ::testing::ValuesIn(RasterCases()), RasterName);

// The driver on its own: a frame of 6 over bands of 4 and 8 rows. The first band is all frame;
// the second starts 2 rows above the page and carries page rows 0 to 5. Only those reach the
// encoder, from page row 0, and only they are halftoned for the dot count (the fake library reads
// each line's page row back from its first sample; frame pixels read as row -50).
TEST(FramedBandDriver, RowsAboveThePageReachNeitherTheEncoderNorTheDotCount)
{
    constexpr int L = 6, kPageWidth = 8, kSpan = kPageWidth + 2 * L;
    prcl3rig::Rig rig(prcl3rig::Page(kPageWidth, 40));
    ASSERT_EQ(rig.Start(), 0);
    tagOSDEP3 extra{};
    extra.ImageFrameSize = L;
    const auto fill = [](int top) {
        return [top](int x, int y, uint8_t *p) {
            const int row = top + y - L;
            const bool page = row >= 0 && x >= L && x < L + kPageWidth;
            p[0] = static_cast<uint8_t>(page ? 200 - row : 250);
            p[1] = static_cast<uint8_t>(x);
            p[2] = 77;
            p[3] = 0;
        };
    };
    for (const int top : {0, 4}) {
        SCOPED_TRACE(top);
        const int rows = top == 0 ? 4 : 8;
        prcl3rig::Rig::Band b = prcl3rig::Rig::Make(top, kSpan, rows, 4, fill(top));
        b.clip = {L, 0, L + kPageWidth, rows};
        ASSERT_EQ(rig.driver->BandOut(&b.clip, &b.bmp, nullptr, &b.rect, &extra), 0);
    }
    ASSERT_EQ(rig.encoder.writes.size(), 1u);
    const prcl3rig::RecordingEncoder::Write &w = rig.encoder.writes[0];
    EXPECT_EQ(w.target.vertical_position, 0);
    EXPECT_EQ(w.target.height, 6);
    EXPECT_EQ(w.target.data_vertical_position, 0);
    EXPECT_EQ(w.target.row_count, 6);
    EXPECT_EQ(w.target.horizontal_position, 0u);
    EXPECT_EQ(w.target.width, static_cast<uint32_t>(kPageWidth));
    EXPECT_EQ(w.source.first_row, 0);
    ASSERT_EQ(w.source.end_row, 6);
    ASSERT_EQ(w.rows.size(), static_cast<size_t>(6 * w.row_length));
    for (int y = 0; y < 6; ++y) EXPECT_EQ(w.rows[static_cast<size_t>(y * w.row_length + L * 4)], 200 - y) << y;

    std::vector<int> halftoned;
    for (const std::string &event : rig.band.fake.events) {
        ASSERT_EQ(event[0], 'H');
        size_t at = 1;
        while (at < event.size()) {
            size_t used = 0;
            halftoned.push_back(std::stoi(event.substr(at), &used));
            at += used + 1;
        }
    }
    EXPECT_EQ(halftoned, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// The raster driver on its own: a frame of 6 over a page 8 pixels wide and 12 rows long, in bands
// of 4 rows, some of them left out by the host (a blank band needs no call). Rows of a band inside
// the frame are halftoned only from the page's first row (frame pixels read as row -50), the gaps
// and the page's end add blank lines for page rows only, and the page gets exactly its 12 lines.
struct RasterDriverCase {
    const char *name;
    std::vector<int> tops; // of the bands sent
    const char *events;    // halftoning steps (the page rows of their lines) and hand-overs
    int frame = 6, page_length = 12, rows = 4;
};

class RasterFramedBandDriver : public ::testing::TestWithParam<RasterDriverCase> {};

TEST_P(RasterFramedBandDriver, OnlyPageRowsReachTheLibraryAndThePageKeepsItsLength)
{
    const int L = GetParam().frame, kPageLength = GetParam().page_length, kRows = GetParam().rows;
    constexpr int kPageWidth = 8;
    const int kSpan = kPageWidth + 2 * L;
    qrtest::BandRigOptions o;
    o.width = kPageWidth;
    o.length = kPageLength;
    qrtest::BandRig rig(o);
    ASSERT_EQ(rig.Start(), 0);
    tagOSDEP3 extra{};
    extra.ImageFrameSize = L;
    for (const int top : GetParam().tops) {
        SCOPED_TRACE(top);
        std::vector<uint8_t> bits(static_cast<size_t>(kRows) * kSpan * 4);
        for (int r = 0; r < kRows; ++r)
            for (int x = 0; x < kSpan; ++x) {
                const int row = top + r - L, column = x - L;
                const bool page = row >= 0 && row < kPageLength && column >= 0 && column < kPageWidth;
                uint8_t *p = bits.data() + (static_cast<size_t>(r) * kSpan + x) * 4;
                p[0] = static_cast<uint8_t>(page ? 200 - row : 250);
                p[1] = static_cast<uint8_t>(page ? (13 * column + 7 * row) & 0x7f : 0);
                p[2] = 77;
                p[3] = 0;
            }
        tagBANDBMP bmp{kSpan * 4, bits.data()};
        tagRECT clip{L, 0, L + kPageWidth, kRows}, rect{0, top, kSpan, top + kRows};
        ASSERT_EQ(rig.driver->BandOut(&clip, &bmp, nullptr, &rect, &extra), 0);
    }
    ASSERT_EQ(rig.End(), 0);
    std::string events;
    for (const std::string &e : rig.fake.events) events += (events.empty() ? "" : " ") + e;
    EXPECT_EQ(events, GetParam().events);
    ASSERT_EQ(rig.out.lines.size(), static_cast<size_t>(kPageLength));
    for (size_t i = 0; i < rig.out.lines.size(); ++i) EXPECT_EQ(rig.out.lines[i].position, i);
}

// Worked by hand: page row y is row y + 6 - top of the band at `top`.
INSTANTIATE_TEST_SUITE_P(
    BandDriver, RasterFramedBandDriver,
    ::testing::Values(
        // Every band down to the page's end: the second starts 2 rows above the page and carries
        // page rows 0 and 1; the last carries rows 10 and 11 and two rows of the bottom frame.
        RasterDriverCase{
            "EveryBand", {0, 4, 8, 12, 16}, "H0,1 R2@0 H2,3 R2@2 H4,5 R2@4 H6,7 R2@6 H8,9 R2@8 H10,11 R2@10"},
        // The band holding page rows 0 and 1 left out: two blank lines, not four.
        RasterDriverCase{"BandInsideTheFrameLeftOut", {0, 8, 12}, "E2 H2,3 R2@2 H4,5 R2@4 H6,7 R2@6 H8,9 R2@8 E2"},
        // Only the band that is all frame: the rest of the page is the whole page.
        RasterDriverCase{"OnlyFrameRowsSent", {0}, "E12"},
        // No band before the one reaching into the page: its frame rows are skipped as well.
        RasterDriverCase{"FirstBandSentStartsInsideTheFrame", {4, 8}, "H0,1 R2@0 H2,3 R2@2 H4,5 R2@4 E6"},
        // One band holding the whole page of 3 rows in a frame of 2, and 3 rows below it: the rows
        // below the page are frame, not page rows (a roll page has no end to cut them).
        RasterDriverCase{"FirstBandReachesBelowThePage", {0}, "H0,1 R2@0 H2 R1@2", 2, 3, 8}),
    [](const ::testing::TestParamInfo<RasterDriverCase> &info) { return std::string(info.param.name); });

// Bands left out by the host (a blank band needs no call) on the page-language back end, with
// empty-band mode (the page has a monochrome-photo highlight point) off and on. Left-out page rows
// are white; no object lies above or below the page; in empty-band mode white objects fill every
// page row no band sent, so the objects cover each page row exactly once, none a frame row; without
// it only the bands' rows have objects.
struct LeftOutCase {
    const char *name;
    int frame;
    std::vector<int> left_out; // framed tops of the bands not sent (bands of 16 rows)
    int mode = 0;              // 0 colour (RGB), 1 black (grey)
};

class FramedBandsLeftOut : public ::testing::TestWithParam<std::tuple<LeftOutCase, bool>> {};

TEST_P(FramedBandsLeftOut, PageLanguagePageHasTheSentRowsAndBlankObjectsOnlyOnThePage)
{
    const auto &[c, empty_band] = GetParam();
    const int channels = R::kModes[c.mode].colour ? 3 : 1;
    const qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, channels);
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    MPHX_PARAMS mphx{};
    mphx.highlight_point = 1;
    qrtest::ChartJob job;
    job.resource = file.path();
    job.mode = c.mode;
    job.band = kBand;
    job.frame = c.frame;
    job.left_out = c.left_out;
    if (empty_band) job.mphx = &mphx;
    const qrtest::ChartRun run = qrtest::print_chart_through_engine(chart, job);
    ASSERT_EQ(run.status, 0) << run.failed_in;

    // The page rows each band holds; rows of bands left out stay white.
    std::vector<bool> sent(kHeight, false);
    for (int top = 0; top < kHeight + 2 * c.frame; top += kBand) {
        if (std::find(c.left_out.begin(), c.left_out.end(), top) != c.left_out.end()) continue;
        for (int y = std::max(0, top - c.frame); y < std::min(kHeight, top + kBand - c.frame); ++y) sent[y] = true;
    }
    qrtest::Prcl3Decoder decoder;
    ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
    ASSERT_EQ(decoder.pages().size(), 1u);
    const qrtest::Prcl3Page &page = decoder.pages()[0];
    ASSERT_TRUE(page.complete);
    ASSERT_EQ(page.make.area_height, static_cast<uint32_t>(kHeight));
    std::vector<int> covered(kHeight, 0);
    for (const qrtest::Prcl3Object &o : page.objects) {
        ASSERT_LT(o.y, static_cast<uint32_t>(kHeight));
        ASSERT_LE(o.y + o.height, static_cast<uint32_t>(kHeight));
        ASSERT_LE(o.data_y + o.rows, static_cast<uint32_t>(kHeight));
        for (uint32_t y = o.y; y < o.y + o.height; ++y) ++covered[y];
    }
    for (int y = 0; y < kHeight; ++y) EXPECT_EQ(covered[y], empty_band || sent[y] ? 1 : 0) << "page row " << y;
    if (page.objects.empty()) return;
    ASSERT_EQ(page.height, static_cast<uint32_t>(kHeight));
    ASSERT_EQ(page.channels, static_cast<unsigned>(channels));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (unsigned k = 0; k < page.channels; ++k)
                ASSERT_EQ(page.at(x, y, k), sent[y] ? chart.row(y)[static_cast<unsigned>(x) * page.channels + k] : 255)
                    << x << "," << y << " channel " << k;
}

// The page is 61 rows. In frames of 8, 24 and 40 every object starts on a page row that is a
// multiple of 8; in the others band rows and white rows share 8-row strips. Framed bands start
// at 0, 16, 32, 48, ...
const LeftOutCase kLeftOut[] = {
    {"NoFrameOneBandLeftOut", 0, {16}},
    {"NoFrameMiddleBandsLeftOut", 0, {16, 32}},
    // A frame smaller than a band: the first band left out held frame rows and page rows 0 to 7.
    {"SmallFrameFirstBandLeftOut", 8, {0}},
    {"SmallFrameMiddleBandsLeftOut", 8, {16, 32}},
    // The page's last rows (56 to 60) were in the band left out.
    {"SmallFrameLastBandLeftOut", 8, {64}},
    // The band left out held frame rows and page rows 0 to 7, after a band all frame.
    {"LargeFrameBandAfterTheFrameBandLeftOut", 24, {16}},
    {"LargeFrameFirstBandLeftOut", 24, {0}},
    {"LargerFrameTwoBandsLeftOut", 40, {16, 32}},
    // Only bands all frame sent: the page is blank.
    {"OnlyTheFrameBandSent", 24, {16, 32, 48, 64, 80, 96}},
    {"OnlyTheFrameBandsSent", 40, {32, 48, 64, 80, 96, 112, 128}},
    // Frames that are no multiple of 8: bands start on page rows off the 8-row strips.
    {"OddFrameFirstBandLeftOut", 5, {0}},
    {"OddFrameMiddleBandsLeftOut", 5, {16, 32}},
    {"OddFrameLastBandLeftOut", 5, {64}},
    {"OddFrameNoBandLeftOut", 5, {}},
    {"TinyFrameFirstBandLeftOut", 3, {0}},
    {"TinyFrameMiddleBandLeftOut", 3, {32}},
    {"OddLargeFrameBandAfterTheFrameBandLeftOut", 21, {16}},
    {"OddLargeFrameMiddleBandLeftOut", 13, {32}},
    {"BlackOddFrameFirstBandLeftOut", 5, {0}, 1},
    {"BlackOddFrameMiddleBandsLeftOut", 5, {16, 32}, 1},
};
INSTANTIATE_TEST_SUITE_P(SampleModel, FramedBandsLeftOut,
                         ::testing::Combine(::testing::ValuesIn(kLeftOut), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<LeftOutCase, bool>> &i) {
                             return std::string(std::get<0>(i.param).name) +
                                    (std::get<1>(i.param) ? "EmptyBandMode" : "");
                         });

} // namespace
