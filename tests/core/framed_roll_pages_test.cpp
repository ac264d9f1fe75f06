// Roll pages (continuous mode: the job's pages print one below the other as one long page) sent in
// framed bands (ImageFrameSize L) with clips, in bands shorter than the page. The host's image is
// each page inside a black frame of L pixels on every side, cut into bands from the frame's top
// row, so a page's last band reaches into the bottom frame, below the page's end, where the job
// object leaves a roll's band uncut. Every page takes its whole length whatever its clips leave
// out: the roll's page k starts where page k - 1 ended, its row y on the f printer lines from
// raster (k P + y) f (P page rows, f printer lines a source row), and only the rows the clips send
// print. The reference walks the rows from the rules alone: the clips' rows of the page (with empty
// band mode every row of a band sent), at one printer line a row the row that shares a pair with a
// clip's row (pairs counted from the band's first page row), at dot scale s every s-th row of each
// band from its first page row; a black row prints every dot, a white row and the frame none. The
// roll's pages print alike (each as the first, one below the other), on one thread and on the
// per-ink and pipelined paths of 3, 4 and 8 usable cores, whose streams equal the one-thread
// stream. The same bands on pages of their own (which the job object cuts at the page's end) print
// each page as the roll's first, with the top skip (SP) from its first dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/band_driver.h"
#include "core/intent_x.h"
#include "qre_resource.h"
#include "qrell.h"
#include "support/band_paths.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_roll.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;

// A clip's rows in band rows [top, bottom); kWholeBand for every row of the band.
struct ClipRows {
    int top, bottom;
};
constexpr ClipRows kWholeBand{0, 1 << 20};

struct RollCase {
    const char *name;
    int rows;                    // P, each page's rows
    int band;                    // rows of a band, frame rows included (the last one may be shorter)
    int frame;                   // L
    std::vector<ClipRows> clips; // of the bands in turn, on every page (past the list: the whole band)
    int resolution = 1;          // R::kResolutions index
    int source_y = 300;          // source rows (and pixels) an inch
    int pages = 2;
    int halftone = 3; // 3 ordered dither, 6 hybrid error diffusion
    bool empty_band = false;
    int dot_scale = 1;
    // A page of white rows only below this row (its last rows white); -1 none.
    int white_from = -1;
    // A fault this case shows that is not mended yet (the case is skipped).
    const char *open = nullptr;
    // Pages of their own on the sample's paper, not a roll (each is cut at its end by the job
    // object); with the top skip (SP), at two printer lines a row or more.
    bool sheets = false, top_skip = false;
};

// `bands` clips, the cycle's in turn.
std::vector<ClipRows> Cycle(const std::vector<ClipRows> &cycle, int bands)
{
    std::vector<ClipRows> clips;
    for (int b = 0; b < bands; ++b) clips.push_back(cycle[static_cast<size_t>(b) % cycle.size()]);
    return clips;
}

constexpr int kWidth = 20;

// Page row y is black where bit y of this pattern is (rows 0 to 63, repeating): runs of one to
// four black and white rows, so that a page one row higher or lower prints otherwise.
bool BlackRow(const RollCase &c, int y)
{
    constexpr uint64_t kPattern = 0xB3C6'1E9D'5A27'C8F1ull;
    if (c.white_from >= 0 && y >= c.white_from) return false;
    return ((kPattern >> (y % 64)) & 1) != 0;
}

ClipRows ClipOf(const RollCase &c, size_t band)
{
    return band < c.clips.size() ? c.clips[band] : kWholeBand;
}

// The framed bands of a page: top (framed rows from the frame's top) and rows; a band that starts
// below the page holds frame rows only and is not sent (the driver refuses it).
std::vector<std::pair<int, int>> Bands(const RollCase &c)
{
    std::vector<std::pair<int, int>> bands;
    const int framed = c.rows + 2 * c.frame;
    for (int top = 0; top < framed && top - c.frame < c.rows; top += c.band)
        bands.push_back({top, std::min(c.band, framed - top)});
    return bands;
}

struct RollRun {
    std::vector<int32_t> results; // every call's
    qrtest::Bytes stream;
};

// The roll through the engine API on the black mode (grey bands, 0 black): every band with the
// clip of the case's rows and of the page's columns.
RollRun PrintRoll(const RollCase &c)
{
    RollRun run;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[1], R::kResolutions[c.resolution], true, &media);
    ps.src_format = 0;
    ps.src_resolution = {c.source_y, c.source_y};
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kWidth, c.rows};
    ps.src_margin = {0, 36 * c.source_y / 300};
    if (!c.sheets) {
        ps.ex_option |= QR_EXO_BR;
        ps.paper_ID = qrtest::SampleRoll::kPaperId;
    }
    if (c.top_skip) ps.ex_option |= QR_EXO_SP;
    qrtest::FakeSpool spool;
    std::string file = qrtest::sample_model_file_at_dot_scale(c.dot_scale);
    char *files[] = {file.data()};
    tagOPTION opt{nullptr, nullptr, files, 1, &qrtest::FakeSpool::spool, spool.param()};
    HTOLVI3 job = nullptr;
    run.results.push_back(InitJob(&job, &ps, &opt));
    if (run.results.back() == 0) {
        MPHX_PARAMS mphx{};
        mphx.version = 1;
        mphx.highlight_point = 1;
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        // The sample model's print modes dither; its page table diffuses for colour correction 90.
        if (c.halftone == 6) ht.color_correction = 90;
        ht.halftone_type = c.halftone;
        if (c.empty_band) ht.lpMPHX_params = &mphx;
        const int L = c.frame, span = kWidth + 2 * L;
        tagOSDEP3 extra{};
        extra.ImageFrameSize = static_cast<uint32_t>(L);
        const std::vector<std::pair<int, int>> bands = Bands(c);
        for (int p = 0; p < c.pages; ++p) {
            run.results.push_back(InitPage(job, &ht));
            for (size_t b = 0; b < bands.size(); ++b) {
                const auto [top, rows] = bands[b];
                // Exactly the band's bytes: the frame black, the page's rows black or white.
                std::vector<uint8_t> bits(static_cast<size_t>(rows) * span, 0);
                for (int r = 0; r < rows; ++r) {
                    const int y = top + r - L;
                    if (y < 0 || y >= c.rows || BlackRow(c, y)) continue;
                    std::fill_n(bits.begin() + static_cast<ptrdiff_t>(r) * span + L, kWidth, 255);
                }
                const ClipRows clip_rows = ClipOf(c, b);
                tagBANDBMP bmp{span, bits.data()};
                tagRECT clip{L, std::min(clip_rows.top, rows), L + kWidth, std::min(clip_rows.bottom, rows)};
                tagRECT rect{0, top, span, top + rows};
                run.results.push_back(BandOut(job, &clip, &bmp, nullptr, &rect, &extra));
            }
            run.results.push_back(TerminatePage(job));
        }
        run.results.push_back(DestroyJob(job));
    }
    qre_resUnLoadFile();
    run.stream = spool.bytes();
    qrtest::clear_time_stamp(run.stream);
    return run;
}

// Printed dot positions of the roll: raster from the roll's top, dot.
using DotSet = qrtest::DotSet;

// The dots of every page of the stream (a roll is one page; the printer may be fed blank pages to
// the roll's end after it).
std::vector<DotSet> DecodedPages(const RollCase &c, const qrtest::Bytes &stream)
{
    qrtest::DecoderOptions options;
    options.nozzle_pitch = R::kWeaves[R::weave_of(c.resolution, 1)].passes;
    options.start_position = R::kHeadTopPosition;
    qrtest::StreamDecoder decoder(options);
    EXPECT_TRUE(decoder.decode(stream)) << decoder.error();
    std::vector<DotSet> pages;
    for (const auto &planes : decoder.pages()) {
        DotSet &dots = pages.emplace_back();
        for (const auto &[colour, plane] : planes)
            for (const auto &[y, row] : plane.rows)
                for (size_t x = 0; x < row.size(); ++x)
                    if (row[x] != 0) dots.insert({y, static_cast<int64_t>(x)});
    }
    return pages;
}

// Whether a band row (of the band at framed row `top`, `rows` rows) prints by the rules: a row of
// the page inside the band's clip (in empty-band mode any page row of the band), and at one
// printer line a source row the partner of such a row in its pair, the pairs counted from the
// band's first page row down to its last page row.
std::vector<bool> PrintedBandRows(const RollCase &c, int top, int rows, ClipRows clip, bool pairs)
{
    const int L = c.frame;
    const int first = std::max(0, L - top), end = std::clamp(c.rows + L - top, first, rows);
    std::vector<bool> printed(static_cast<size_t>(rows), false);
    for (int r = first; r < end; ++r)
        printed[static_cast<size_t>(r)] = c.empty_band || (r >= clip.top && r < clip.bottom);
    if (pairs && !c.empty_band)
        for (int r = first; r + 1 < end; r += 2)
            if (printed[static_cast<size_t>(r)] || printed[static_cast<size_t>(r) + 1])
                printed[static_cast<size_t>(r)] = printed[static_cast<size_t>(r) + 1] = true;
    return printed;
}

// What the roll prints by the rules, and the raster each page starts on. Each band takes every
// s-th page row from its first (s the dot scale), each taken row f printer lines; the pages follow
// one another (pages of their own print each as the first). A taken black row that prints has a dot at every position of the page's sampled
// columns (h printer dots a source pixel, every s-th pixel from the first), any other row none.
DotSet ExpectedDots(const RollCase &c, std::vector<int64_t> *page_starts)
{
    const R::Resolution &res = R::kResolutions[c.resolution];
    const int f = res.y / c.source_y, h = res.x / c.source_y, s = c.dot_scale;
    const bool pairs = f == 1;
    const std::vector<std::pair<int, int>> bands = Bands(c);
    DotSet dots;
    int64_t line = 0;
    for (int p = 0; p < c.pages; ++p) {
        page_starts->push_back(line * f);
        for (size_t b = 0; b < bands.size(); ++b) {
            const auto [top, rows] = bands[b];
            const std::vector<bool> printed = PrintedBandRows(c, top, rows, ClipOf(c, b), pairs);
            const int first = std::max(0, c.frame - top), end = std::clamp(c.rows + c.frame - top, first, rows);
            for (int r = first; r < end; r += s, ++line) {
                if (!printed[static_cast<size_t>(r)] || !BlackRow(c, top + r - c.frame)) continue;
                for (int dy = 0; dy < f; ++dy)
                    for (int j = 0; j < kWidth / s; ++j)
                        for (int dx = 0; dx < h; ++dx) dots.insert({line * f + dy, int64_t{j} * h + dx});
            }
        }
    }
    page_starts->push_back(line * f);
    return dots;
}

// The blank pages a roll's end feeds after it (LF FF each), as the raster back end's page end counts
// them: n = (N A u - L) / (A u) whole page lengths between L, the end of the last raster sent, and
// the end of the roll's N pages of A rows at u printer lines a row (the sample's print mode adds
// no page length), the first left out when n = N; with SP none is fed. The rasters sent are those
// of the rows a band prints by the rules, white or not; at dot scale s they take every s-th row of
// the pages, so the roll's rasters reach about 1 / s of its pages' length and the rest is fed
// blank, as the paper of N sheets would be.
int BlankPagesFed(const RollCase &c)
{
    if (c.sheets || c.top_skip) return 0;
    const R::Resolution &res = R::kResolutions[c.resolution];
    const int f = res.y / c.source_y;
    const std::vector<std::pair<int, int>> bands = Bands(c);
    int64_t line = 0, sent = 0;
    for (int p = 0; p < c.pages; ++p)
        for (size_t b = 0; b < bands.size(); ++b) {
            const auto [top, rows] = bands[b];
            const std::vector<bool> printed = PrintedBandRows(c, top, rows, ClipOf(c, b), f == 1);
            const int first = std::max(0, c.frame - top), end = std::clamp(c.rows + c.frame - top, first, rows);
            for (int r = first; r < end; r += c.dot_scale, ++line)
                if (printed[static_cast<size_t>(r)]) sent = line + 1;
        }
    const int64_t page = int64_t{c.rows} * f, total = page * c.pages, last = sent * f;
    if (total <= last) return 0;
    const int64_t n = (total - last) / page;
    return static_cast<int>(n == c.pages ? n - 1 : n);
}

// Page k's dots, moved up to the page's own first raster.
DotSet PageDots(const DotSet &all, int64_t from, int64_t end)
{
    DotSet page;
    for (const auto &[y, x] : all)
        if (y >= from && y < end) page.insert({y - from, x});
    return page;
}

class FramedRollPages : public ::testing::TestWithParam<RollCase> {
protected:
    void SetUp() override { SetBandDriverFactoryForTests(&qrtest::make_production_driver); }
    void TearDown() override { SetBandDriverFactoryForTests(nullptr); }
};

TEST_P(FramedRollPages, EveryPageTakesItsWholeLengthOnEveryPath)
{
    const RollCase &c = GetParam();
    if (c.open != nullptr) GTEST_SKIP() << "open fault: " << c.open;
    std::vector<int64_t> starts;
    const DotSet want = ExpectedDots(c, &starts);
    ASSERT_FALSE(want.empty());
    RollRun one_thread;
    for (const qrtest::BandPath path : qrtest::kBandPaths) {
        SCOPED_TRACE(qrtest::band_path_name(path));
        RollRun run;
        qrtest::production_driver_per_ink() = false;
        {
            const qrtest::BandPathSettings settings(path);
            run = PrintRoll(c);
        }
        // Eight cores take the per-ink workers or the dithering pipeline (error diffusion in
        // empty-band mode stays on one thread).
        if (path == qrtest::BandPath::kOneThread || path == qrtest::BandPath::kCores8) {
            EXPECT_EQ(qrtest::production_driver_per_ink(),
                      path == qrtest::BandPath::kCores8 && !(c.empty_band && c.halftone == 6));
        }
        for (const int32_t r : run.results) EXPECT_EQ(r, 0);
        const std::vector<DotSet> got = DecodedPages(c, run.stream);
        if (c.sheets) {
            // Each page prints as the roll's first; with the top skip it starts at its first dot.
            DotSet page = PageDots(want, starts[0], starts[1]);
            if (c.top_skip && !page.empty()) page = PageDots(page, page.begin()->first, INT64_MAX);
            ASSERT_EQ(got.size(), static_cast<size_t>(c.pages));
            for (size_t p = 0; p < got.size(); ++p)
                EXPECT_EQ(got[p], page) << "page " << p << ": " << qrtest::dot_differences(got[p], page);
        } else {
            ASSERT_EQ(got.size(), static_cast<size_t>(1 + BlankPagesFed(c)));
            EXPECT_EQ(got[0], want) << qrtest::dot_differences(got[0], want);
            for (size_t p = 1; p < got.size(); ++p)
                EXPECT_TRUE(got[p].empty()) << "dots on page " << p << " of the stream";
            // Every page of the roll prints as the first one does, below the one before.
            const DotSet first = PageDots(got[0], starts[0], starts[1]);
            for (int p = 1; p < c.pages; ++p)
                EXPECT_EQ(PageDots(got[0], starts[static_cast<size_t>(p)], starts[static_cast<size_t>(p) + 1]), first)
                    << "page " << p;
        }
        if (path == qrtest::BandPath::kOneThread)
            one_thread = run;
        else
            EXPECT_TRUE(run.stream == one_thread.stream);
    }
}

INSTANTIATE_TEST_SUITE_P(
    SampleModel, FramedRollPages,
    ::testing::Values(
        // Bands of 23 rows over a page of 45 in a frame of 9: the last band holds page rows 37 to
        // 44 and the bottom frame, its clip band rows 2 to 4 (page rows 39 to 41); page rows 42 to
        // 44, below the clip, are the page's all the same, and the next page starts below them.
        RollCase{"LastClipEndsAbovePageEnd", 45, 23, 9, {{14, 22}, {19, 23}, {2, 5}}},
        // The same at two printer lines a row, and at one, where the clip's last row 41 shares its
        // pair (page rows 41 and 42) with the row below it.
        RollCase{"LastClipEndsAbovePageEndTwoLinesARow", 45, 23, 9, {{14, 22}, {19, 23}, {2, 5}}, 0},
        RollCase{"LastClipEndsAbovePageEndPairs", 45, 23, 9, {{14, 22}, {19, 23}, {2, 5}}, 0, 600},
        // Three pages, with hybrid error diffusion (the per-ink workers).
        RollCase{"ThreePagesDiffused", 45, 23, 9, {{1, 18}, {19, 20}, {5, 6}}, 1, 300, 3, 6},
        // The last band's clip ends inside the bottom frame (cut at the page's end), or exactly at
        // the page's end.
        RollCase{"LastClipEndsInTheBottomFrame", 45, 23, 9, {{14, 22}, {19, 23}, {2, 15}}},
        RollCase{"LastClipEndsAtThePageEnd", 45, 23, 9, {{14, 22}, {19, 23}, {2, 8}}},
        // No clip on the last band: the page's last rows black, printed whole.
        RollCase{"LastBandWhole", 45, 23, 9, {{14, 22}, {19, 23}}},
        // A frame taller than a band: the second band starts inside the top frame; the last band
        // holds page rows 39 to 41, its clip row 39 only.
        RollCase{"FrameTallerThanABand", 42, 7, 10, {{0, 7}, {2, 6}, {0, 3}, {1, 4}, {0, 7}, {3, 5}, {1, 2}, {0, 1}}},
        // Bands of two rows in a frame of 12, each clipped to one row or both; the last band
        // holds the page's last row 90 and a frame row.
        RollCase{"TwoRowBands", 91, 2, 12, Cycle({{1, 2}, {0, 1}, {0, 2}}, 52), 0},
        // The same on a page of 90 rows, 180 rasters, the sample head's height: the page's last
        // raster has dots and fills the raster engine's one pass over the page's length, and the
        // next page's rasters come after it.
        RollCase{"TwoRowBandsHeadLongPage", 90, 2, 12, Cycle({{1, 2}, {0, 1}, {0, 2}}, 51), 0},
        // Empty-band mode works on the whole band, whatever its clip.
        RollCase{"EmptyBandMode", 45, 23, 9, {{14, 22}, {19, 23}, {2, 5}}, 1, 300, 2, 3, true},
        // The top skip (SP) does not move a roll's pages: the roll keeps its blank tops.
        RollCase{.name = "TopSkip",
                 .rows = 45,
                 .band = 23,
                 .frame = 9,
                 .clips = {{14, 22}, {19, 23}, {2, 5}},
                 .top_skip = true},
        // The same bands on pages of their own: every page prints as the first, with the top skip
        // from its first dot, diffused too.
        RollCase{.name = "Sheets",
                 .rows = 45,
                 .band = 23,
                 .frame = 9,
                 .clips = {{14, 22}, {19, 23}, {2, 5}},
                 .sheets = true},
        RollCase{.name = "SheetsTopSkip",
                 .rows = 45,
                 .band = 23,
                 .frame = 9,
                 .clips = {{14, 22}, {19, 23}, {2, 5}},
                 .halftone = 6,
                 .sheets = true,
                 .top_skip = true},
        RollCase{.name = "SheetsEmptyBandMode",
                 .rows = 45,
                 .band = 23,
                 .frame = 9,
                 .clips = {{14, 22}, {19, 23}, {2, 5}},
                 .empty_band = true,
                 .sheets = true},
        // At dot scale 2 each band takes every second row from its first page row: the last band
        // rows 37, 39, 41 and 43 of the page. The two pages' rasters end at 180, half of their
        // 2 x 45 rows at 4 lines a row: the roll's end feeds (360 - 180) / 180 = 1 blank page.
        RollCase{"DotScaleTwo", 45, 23, 9, {{14, 22}, {19, 23}, {2, 5}}, 1, 300, 2, 3, false, 2},
        // Five such pages end at raster 5 x 92 - 4 = 456: (900 - 456) / 180 = 2 blank pages.
        RollCase{"DotScaleTwoFivePages", 45, 23, 9, {{14, 22}, {19, 23}, {2, 5}}, 1, 300, 5, 3, false, 2}),
    [](const ::testing::TestParamInfo<RollCase> &info) { return std::string(info.param.name); });

// Through the engine API a roll page runs on past its length only within the band that straddles
// it, where the host hands band extras: a band whose top row, counted from the page's first row,
// lies past the length is refused (-203), and one that starts at or above it is taken whole, its
// rows past the length printed without a frame and cut there (as the bottom frame) with one.
// Without band extras no band is refused and the page takes every band's rows. A black page of
// 600 rows in bands from the frame's top, at two printer lines a row; the rasters it prints end
// where the rules above say.
TEST(RollPageBands, RunOnPastTheLengthOnlyWithinTheBandThatStraddlesIt)
{
    constexpr int kRows = 600, kSent = 640;
    struct Case {
        const char *name;
        bool extras;
        int frame, band;
    };
    const Case cases[] = {{"ExtrasBandsOf8", true, 0, 8},
                          {"ExtrasStraddlingBandOf16", true, 0, 16},
                          {"ExtrasBandAtTheLength", true, 0, 6},
                          {"ExtrasFramed", true, 4, 8},
                          {"NoExtras", false, 0, 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tagMEDIAOPT_8 media{};
        media.version = 8;
        tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[1], R::kResolutions[0], true, &media);
        ps.src_format = 0;
        ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kWidth, kRows};
        ps.src_margin = {0, 36};
        ps.ex_option |= QR_EXO_BR;
        ps.paper_ID = qrtest::SampleRoll::kPaperId;
        qrtest::FakeSpool spool;
        const qrtest::TempFile model(qrtest::sample_model_resource());
        std::string resource = model.path();
        char *files[] = {resource.data()};
        tagOPTION opt{nullptr, nullptr, files, 1, &qrtest::FakeSpool::spool, spool.param()};
        HTOLVI3 job = nullptr;
        ASSERT_EQ(InitJob(&job, &ps, &opt), 0);
        tagHTSTRUCT3_5 ht{};
        ht.version = 5;
        ht.color_correction = 2;
        ht.halftone_type = qrtest::SampleModel::kHalftoneType;
        ht.gamma = 100;
        ASSERT_EQ(InitPage(job, &ht), 0);
        std::vector<uint8_t> black(size_t(kWidth) * c.band, 0);
        int last_row = -1; // the page's last row the rules print
        for (int top = 0; top < kSent + c.frame; top += c.band) {
            tagBANDBMP bmp{kWidth, black.data()};
            tagRECT clip{0, 0, kWidth, c.band};
            tagRECT rect{0, top, kWidth, top + c.band};
            tagOSDEP3 extra{};
            extra.ImageFrameSize = static_cast<uint32_t>(c.frame);
            const int32_t got = BandOut(job, &clip, &bmp, nullptr, &rect, c.extras ? &extra : nullptr);
            const bool refused = c.extras && top - c.frame > kRows;
            ASSERT_EQ(got, refused ? -203 : 0) << "band from " << top;
            if (refused) break;
            last_row = c.frame > 0 ? std::min(kRows, top + c.band - c.frame) - 1 : top + c.band - 1;
        }
        ASSERT_EQ(TerminatePage(job), 0);
        ASSERT_EQ(DestroyJob(job), 0);
        qre_resUnLoadFile();
        qrtest::DecoderOptions o;
        o.start_position = R::kHeadTopPosition;
        qrtest::StreamDecoder d(o);
        ASSERT_TRUE(d.decode(spool.bytes())) << d.error();
        ASSERT_EQ(d.pages().size(), 1u);
        int64_t first = INT64_MAX, last = INT64_MIN;
        for (const auto &[colour, plane] : d.pages()[0])
            if (!plane.rows.empty()) {
                first = std::min(first, plane.rows.begin()->first);
                last = std::max(last, plane.rows.rbegin()->first);
            }
        EXPECT_EQ(first, 0);
        EXPECT_EQ(last, 2 * (last_row + 1) - 1);
    }
}

// A page-language job's stream that holds one roll, decoded whole: the roll is decoder->pages()[0].
void DecodeOneRoll(const qrtest::Bytes &stream, qrtest::Prcl3Decoder *decoder)
{
    ASSERT_TRUE(decoder->decode(stream)) << decoder->error();
    ASSERT_EQ(decoder->pages().size(), 1u);
    ASSERT_TRUE(decoder->pages()[0].complete);
}

// The page language takes every band of a roll page, past the length too: a band whose top row
// lies past the length returns 0, where the raster back end refuses it (above). Where the band's
// extras name a frame the band's rows past the length are cut there, as the bottom frame, so a band
// that starts below it sends nothing; without a frame every row sent is placed, past the length
// too, and the page grows. The next page lies one page unit below the one before, over a grown
// page's rows past its length. The roll ends with one white filler object, 8 pixels wide, that
// ends where the last page's unit ends: as high as the lines from the line after the last band's
// rows, counted within a unit, to the unit's end, at most 8, and none where that line is on a
// unit's boundary. On a last page grown past its length by less than a unit it so lies over the
// page's own rows just above the length. Pages of 40 rows in bands of 8 rows; every row a grey
// level of its own, so that a row placed a line higher or lower, or a row of the other page,
// differs.
TEST(RollPageBands, PageLanguageTakesBandsPastTheLength)
{
    constexpr int kRows = 40, kBand = 8, kPages = 2, kFiller = 8;
    struct Case {
        const char *name;
        bool extras;
        int frame;
        int sent[kPages]; // page rows sent (frame rows not counted), in bands from the frame's top
        // The roll as the rules above place it: its height, and the filler's lines (0: none) at
        // the last page unit's end.
        int height, filler;
    };
    const Case cases[] = {
        // Page 0 grows to 56 rows, under page 1 from row 40; page 1 to 60, 20 past its length:
        // the line after it is 100, 20 into a unit, and the filler takes the unit's last 8 lines.
        {"Extras", true, 0, {56, 60}, 100, 8},
        {"NoExtras", false, 0, {56, 60}, 100, 8},
        // Grown by 36 rows: 4 lines to the unit's boundary, the filler 4 lines high.
        {"ExtrasLastPageGrownNearAUnit", true, 0, {40, 76}, 116, 4},
        // Grown by a whole unit: no filler.
        {"ExtrasLastPageGrownAWholeUnit", true, 0, {48, 80}, 120, 0},
        // A frame cuts every page at its length: bands from the frame's top to 64 rows below the
        // page's top, whose last ones start past the length.
        {"ExtrasFramed", true, 4, {64, 64}, 80, 0},
    };
    const auto level = [](int page, int row) { return static_cast<uint8_t>(20 + (page * 97 + row * 3) % 211); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tagMEDIAOPT_8 media{};
        media.version = 8;
        tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[1], R::kResolutions[0],
                                                             qrtest::SampleBackEnd::page_language_rhv2, &media);
        ps.src_format = 0;
        ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kWidth, kRows};
        ps.ex_option |= QR_EXO_BR;
        ps.paper_ID = qrtest::SampleRoll::kPaperId;
        qrtest::FakeSpool spool;
        const qrtest::TempFile model(qrtest::sample_model_resource());
        HTOLVI3 job = nullptr;
        ASSERT_EQ(qrtest::init_sample_job(&job, &ps, model.path(), spool), 0);
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        const int L = c.frame, span = kWidth + 2 * L;
        for (int p = 0; p < kPages; ++p) {
            ASSERT_EQ(InitPage(job, &ht), 0);
            for (int top = 0; top < c.sent[p] + L; top += kBand) {
                // The frame black.
                const int rows = std::min(kBand, c.sent[p] + L - top);
                std::vector<uint8_t> bits(static_cast<size_t>(rows) * span, 0);
                for (int r = 0; r < rows; ++r)
                    if (top + r >= L)
                        std::fill_n(bits.begin() + static_cast<ptrdiff_t>(r) * span + L, kWidth, level(p, top + r - L));
                tagBANDBMP bmp{span, bits.data()};
                tagRECT clip{L, 0, L + kWidth, rows};
                tagRECT rect{0, top, span, top + rows};
                tagOSDEP3 extra{};
                extra.ImageFrameSize = static_cast<uint32_t>(L);
                EXPECT_EQ(BandOut(job, &clip, &bmp, nullptr, &rect, c.extras ? &extra : nullptr), 0)
                    << "page " << p << ", band from " << top;
            }
            ASSERT_EQ(TerminatePage(job), 0);
        }
        ASSERT_EQ(DestroyJob(job), 0);
        qre_resUnLoadFile();
        qrtest::Prcl3Decoder decoder;
        ASSERT_NO_FATAL_FAILURE(DecodeOneRoll(spool.bytes(), &decoder));
        const qrtest::Prcl3Page &roll = decoder.pages()[0];
        ASSERT_EQ(roll.channels, 1u);
        ASSERT_EQ(roll.width, static_cast<uint32_t>(kWidth));
        ASSERT_EQ(roll.height, static_cast<uint32_t>(c.height));
        // Each line shows the last page that placed a row there: page p's row y on line 40 p + y,
        // a framed page's rows up to its length only.
        const int last = (kPages - 1) * kRows;
        int wrong = 0;
        for (int line = 0; line < c.height; ++line) {
            const int p = std::min(line / kRows, kPages - 1), y = line - p * kRows;
            const int placed = L > 0 ? std::min(c.sent[p], kRows) : c.sent[p];
            for (int x = 0; x < kWidth; ++x) {
                const bool filler = x < kFiller && line >= last + kRows - c.filler && line < last + kRows;
                const int want = filler || y >= placed ? 255 : level(p, y);
                const int got = roll.at(static_cast<uint32_t>(x), static_cast<uint32_t>(line));
                if (got != want && ++wrong <= 5)
                    ADD_FAILURE() << "line " << line << " pixel " << x << ": " << got << ", want " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
        // The filler is one object of its own, 8 pixels wide, ending at the unit's boundary.
        const auto filler = std::find_if(roll.objects.begin(), roll.objects.end(), [&](const qrtest::Prcl3Object &o) {
            return o.x == 0 && o.width == static_cast<uint32_t>(kFiller) &&
                   o.y + o.height == static_cast<uint32_t>(last + kRows);
        });
        if (c.filler > 0) {
            ASSERT_NE(filler, roll.objects.end());
            EXPECT_EQ(filler->height, static_cast<uint32_t>(c.filler));
        } else {
            EXPECT_EQ(filler, roll.objects.end());
        }
    }
}

// A page-language roll page whose band prints nothing (its clip lies wholly in the band's frame)
// has still reached the band's rows: the roll's white filler pads from the line after them, as it
// does after a band that prints a row. Pages of 40 rows in a frame of 4: page 0 sent whole in
// bands of 8, page 1 as one band of 20 rows. Upright, the band from the frame's top holds page
// rows 0 to 15, its clip the top frame (or page row 0): the line after it is 56, 16 into the
// second unit, and the filler takes that unit's last 8 lines, 72 to 79. Flipped upside down (FV),
// the band from band row 28 holds page rows 24 to 39 and the bottom frame, which its clip holds:
// turned, the band lies at the page's top, page rows 0 to 15 as printed, and the filler is the
// same. Without the filler the roll ended with page 0, and page 1's unit was never fed.
TEST(RollPageBands, PageLanguageBandThatPrintsNothingStillReachesItsRows)
{
    constexpr int kRows = 40, kFrame = 4, kBand = 8, kFiller = 8;
    struct Case {
        const char *name;
        bool fv;
        int top;         // the last page's band, from the frame's top: [top, top + 20)
        ClipRows clip;   // its clip's rows
        int printed_row; // the page row it prints (as the page prints: flips made), -1 none
    };
    const Case cases[] = {
        {"TopFrame", false, 0, {0, 4}, -1},
        {"BottomFrameFlipped", true, 28, {16, 20}, -1},
        {"FirstRowPrinted", false, 0, {0, 5}, 0},
    };
    const auto level = [](int page, int row) { return static_cast<uint8_t>(20 + (page * 97 + row * 3) % 211); };
    const int span = kWidth + 2 * kFrame;
    // (Each case on its own: a failed assertion ends only its case.)
    const auto print = [&](const Case &c) {
        tagMEDIAOPT_8 media{};
        media.version = 8;
        tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[1], R::kResolutions[0],
                                                             qrtest::SampleBackEnd::page_language_rhv2, &media);
        ps.src_format = 0;
        ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kWidth, kRows};
        ps.ex_option |= QR_EXO_BR;
        if (c.fv) ps.ex_option |= QR_EXO_FV;
        ps.paper_ID = qrtest::SampleRoll::kPaperId;
        qrtest::FakeSpool spool;
        const qrtest::TempFile model(qrtest::sample_model_resource());
        HTOLVI3 job = nullptr;
        ASSERT_EQ(qrtest::init_sample_job(&job, &ps, model.path(), spool), 0);
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        tagOSDEP3 extra{};
        extra.ImageFrameSize = kFrame;
        // Image rows of page p inside a black frame, in bands [top, top + rows) from the frame's top.
        const auto send = [&](int p, int top, int rows, ClipRows clip) {
            std::vector<uint8_t> bits(static_cast<size_t>(rows) * span, 0);
            for (int r = 0; r < rows; ++r)
                if (top + r >= kFrame && top + r < kFrame + kRows)
                    std::fill_n(bits.begin() + static_cast<ptrdiff_t>(r) * span + kFrame, kWidth,
                                level(p, top + r - kFrame));
            tagBANDBMP bmp{span, bits.data()};
            tagRECT band_clip{kFrame, clip.top, kFrame + kWidth, std::min(clip.bottom, rows)};
            tagRECT rect{0, top, span, top + rows};
            return BandOut(job, &band_clip, &bmp, nullptr, &rect, &extra);
        };
        ASSERT_EQ(InitPage(job, &ht), 0);
        for (int top = 0; top < kRows + 2 * kFrame; top += kBand)
            ASSERT_EQ(send(0, top, kBand, kWholeBand), 0) << "page 0, band from " << top;
        ASSERT_EQ(TerminatePage(job), 0);
        ASSERT_EQ(InitPage(job, &ht), 0);
        ASSERT_EQ(send(1, c.top, 20, c.clip), 0);
        ASSERT_EQ(TerminatePage(job), 0);
        ASSERT_EQ(DestroyJob(job), 0);
        qre_resUnLoadFile();
        qrtest::Prcl3Decoder decoder;
        ASSERT_NO_FATAL_FAILURE(DecodeOneRoll(spool.bytes(), &decoder));
        const qrtest::Prcl3Page &roll = decoder.pages()[0];
        // The roll ends where the filler ends, with page 1's unit.
        ASSERT_EQ(roll.height, static_cast<uint32_t>(2 * kRows));
        int wrong = 0;
        for (int line = 0; line < 2 * kRows; ++line) {
            const int p = line / kRows, y = line % kRows;
            const int image_row = c.fv ? kRows - 1 - y : y;
            const bool shown = p == 0 || y == c.printed_row;
            for (int x = 0; x < kWidth; ++x) {
                const int want = shown ? level(p, image_row) : 255;
                const int got = roll.at(static_cast<uint32_t>(x), static_cast<uint32_t>(line));
                if (got != want && ++wrong <= 5)
                    ADD_FAILURE() << "line " << line << " pixel " << x << ": " << got << ", want " << want;
            }
        }
        EXPECT_EQ(wrong, 0);
        const auto filler = std::find_if(roll.objects.begin(), roll.objects.end(), [&](const qrtest::Prcl3Object &o) {
            return o.x == 0 && o.width == static_cast<uint32_t>(kFiller) &&
                   o.y == static_cast<uint32_t>(2 * kRows - kFiller);
        });
        ASSERT_NE(filler, roll.objects.end());
        EXPECT_EQ(filler->height, static_cast<uint32_t>(kFiller));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        print(c);
    }
}

} // namespace
