// Pages of a model whose dot scale is 2 (every second pixel and row is printed, each dot standing
// for four), through the engine API on the sample model with that scale: the library reads only
// the band's pixels inside the clip, and the page prints as the same page sampled by hand (every
// second pixel and row from the page's first) and printed at dot scale 1, on one thread, on the
// per-ink and pipelined paths of 3, 4 and 8 usable cores, and with the scalar and the vector
// kernels alike. Every band lies in an allocation that ends at its last byte, so that the sanitizer
// sees any read past it. Pages of several bands (BandedPages, at dot scale 2 and 1, and at twice the
// printer's lines) are held raster by raster against the rows and pixels the rules walk from each
// band, placed from the resolutions alone (a page one raster higher or lower fails): bands of odd and
// of mixed heights, bands left out (which print as the same bands sent white, byte for byte, where
// the bands have one height), empty-band mode, the top skip, flipped pages and roll pages, the first
// ink on every phase of the four-line steps of halved lines, on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "core/band_driver.h"
#include "core/cpu_vector.h"
#include "core/intent_x.h"
#include "htlib/zrk_lut_cache.h"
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

// One band of pixels of `pixel` bytes: rows x width, with its clip.
struct Page {
    int src_format = 0; // 0 grey on the black mode, 7 RGBX on the colour mode
    int width = 0, rows = 0;
    std::vector<uint8_t> bits;
    tagRECT clip{};
    int Pixel() const { return src_format == 0 ? 1 : 4; }
    uint8_t *At(int x, int y) { return bits.data() + (static_cast<size_t>(y) * width + x) * Pixel(); }
};

// The paths a band driver can take.
enum class Path { kOneThread, kCores3, kCores4, kCores8 };

class PathSettings {
public:
    PathSettings(Path p, bool scalar)
    {
        const int cores = p == Path::kCores3 ? 3 : p == Path::kCores4 ? 4 : p == Path::kCores8 ? 8 : 0;
        policy_ = CIntentX::SetPerInkPolicyForTests(p == Path::kOneThread ? 0 : -1);
        cores_ = CIntentX::SetUsableCoresForTests(cores);
        converters_ = CIntentX::SetConvertersForTests(0);
        inks_ = CIntentX::SetInksPerWorkerForTests(0);
        qr::SetCpuVectorLevelForTests(scalar ? qr::VectorLevel::Scalar : qr::CpuVectorLevelDetected());
    }
    ~PathSettings()
    {
        CIntentX::SetPerInkPolicyForTests(policy_);
        CIntentX::SetUsableCoresForTests(cores_);
        CIntentX::SetConvertersForTests(converters_);
        CIntentX::SetInksPerWorkerForTests(inks_);
        qr::ResetCpuVectorLevelForTests();
        ZRKClearLutCache();
    }
    PathSettings(const PathSettings &) = delete;
    PathSettings &operator=(const PathSettings &) = delete;

private:
    int policy_, cores_, converters_, inks_;
};

// Long enough for every row to print (the engine keeps the last rows of a short page blank).
constexpr int kPaperRows = 240;

struct PageRun {
    std::vector<int32_t> results; // job start, page start, band, page end, job end
    qrtest::Bytes stream;
};

// A job through the engine API on the model of the given dot scale: `pages(job, results)` prints
// its pages, noting every call's result.
template <typename Pages>
PageRun RunJob(const tagPRTSTRUCT3_12 &print, int dot_scale, Pages pages)
{
    PageRun run;
    tagPRTSTRUCT3_12 ps = print;
    qrtest::FakeSpool spool;
    std::string file = qrtest::sample_model_file_at_dot_scale(dot_scale);
    char *files[] = {file.data()};
    tagOPTION opt{nullptr, nullptr, files, 1, &qrtest::FakeSpool::spool, spool.param()};
    HTOLVI3 job = nullptr;
    run.results.push_back(InitJob(&job, &ps, &opt));
    if (run.results.back() == 0) {
        pages(job, run.results);
        run.results.push_back(DestroyJob(job));
    }
    qre_resUnLoadFile();
    run.stream = spool.bytes();
    qrtest::clear_time_stamp(run.stream);
    return run;
}

// The paper is the one of the page at dot scale 2 (`paper_width` x `paper_rows` source pixels).
PageRun Print(const Page &page, int dot_scale, int halftone_type, int paper_width, int paper_rows)
{
    const bool colour = page.src_format != 0;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[colour ? 0 : 1], R::kResolutions[0], true, &media);
    ps.src_format = page.src_format;
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {paper_width, paper_rows};
    return RunJob(ps, dot_scale, [&](HTOLVI3 job, std::vector<int32_t> &results) {
        tagHTSTRUCT3_5 ht{};
        ht.version = 5;
        ht.color_correction = 2;
        ht.halftone_type = halftone_type;
        ht.gamma = 100;
        results.push_back(InitPage(job, &ht));
        // Exactly the band's bytes.
        std::vector<uint8_t> bits(page.bits);
        tagBANDBMP bmp{page.width * page.Pixel(), bits.data()};
        tagRECT clip = page.clip;
        tagRECT rect{0, 0, page.width, page.rows};
        results.push_back(BandOut(job, &clip, &bmp, nullptr, &rect, nullptr));
        results.push_back(TerminatePage(job));
    });
}

std::map<uint8_t, qrtest::DotPlane> Planes(const qrtest::Bytes &stream)
{
    qrtest::DecoderOptions from_stream;
    from_stream.nozzle_pitch = from_stream.dot_step = 0;
    qrtest::StreamDecoder decoder(from_stream);
    EXPECT_TRUE(decoder.decode(stream)) << decoder.error();
    return decoder.planes();
}

uint64_t Dots(const std::map<uint8_t, qrtest::DotPlane> &planes)
{
    uint64_t n = 0;
    for (const auto &[colour, plane] : planes) n += plane.dots;
    return n;
}

// The page a dot scale of 2 prints: every second pixel and row from the page's first.
Page SampledByHand(const Page &page)
{
    Page out;
    out.src_format = page.src_format;
    out.width = (page.width + 1) / 2;
    out.rows = (page.rows + 1) / 2;
    out.bits.resize(static_cast<size_t>(out.width) * out.rows * out.Pixel());
    Page source = page;
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int k = 0; k < out.Pixel(); ++k) out.At(x, y)[k] = source.At(2 * x, 2 * y)[k];
    // A sampled pixel stands for two source pixels: the clip keeps the pixels whose pair lies inside
    // it. Every sampled row inside the clip is kept.
    out.clip = {(page.clip.left + 1) / 2, (page.clip.top + 1) / 2, page.clip.right / 2, (page.clip.bottom + 1) / 2};
    return out;
}

struct ScaleCase {
    const char *name;
    int src_format;
    int halftone_type;
    int width, rows;
    tagRECT clip;
    bool white_clip; // the clip white and the rest of the band black; else random pixels everywhere
};

class DotScaleTwo : public ::testing::TestWithParam<ScaleCase> {
protected:
    void SetUp() override { SetBandDriverFactoryForTests(&qrtest::make_production_driver); }
    void TearDown() override { SetBandDriverFactoryForTests(nullptr); }
    Page MakePage() const
    {
        const ScaleCase &c = GetParam();
        Page page;
        page.src_format = c.src_format;
        page.width = c.width;
        page.rows = c.rows;
        page.clip = c.clip;
        page.bits.resize(static_cast<size_t>(c.width) * c.rows * page.Pixel());
        std::mt19937 random(7);
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool inside = x >= c.clip.left && x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
                for (int k = 0; k < page.Pixel(); ++k) {
                    uint8_t v = static_cast<uint8_t>(random());
                    if (c.white_clip) v = inside ? 255 : 0;
                    if (k == 3) v = 0; // the X byte of RGBX
                    page.At(x, y)[k] = v;
                }
            }
        return page;
    }
};

TEST_P(DotScaleTwo, PrintsThePageSampledByHandOnEveryPath)
{
    const ScaleCase &c = GetParam();
    const Page page = MakePage();
    PageRun reference;
    {
        const PathSettings one(Path::kOneThread, true);
        reference = Print(SampledByHand(page), 1, c.halftone_type, page.width, kPaperRows);
    }
    for (int32_t r : reference.results) ASSERT_EQ(0, r);
    const auto expected = Planes(reference.stream);
    if (c.white_clip) {
        EXPECT_EQ(0u, Dots(expected));
    } else {
        EXPECT_GT(Dots(expected), 0u);
    }

    const qrtest::Bytes *first = nullptr;
    PageRun one_thread;
    for (Path path : {Path::kOneThread, Path::kCores3, Path::kCores4, Path::kCores8})
        for (bool scalar : {true, false}) {
            SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path) << (scalar ? " scalar" : " vector"));
            PageRun run;
            qrtest::production_driver_per_ink() = false;
            {
                const PathSettings settings(path, scalar);
                run = Print(page, 2, c.halftone_type, page.width, kPaperRows);
            }
            // Eight cores take the per-ink workers or the dithering pipeline.
            if (path == Path::kCores8) {
                EXPECT_TRUE(qrtest::production_driver_per_ink());
            }
            if (path == Path::kOneThread) {
                EXPECT_FALSE(qrtest::production_driver_per_ink());
            }
            for (int32_t r : run.results) EXPECT_EQ(0, r);
            const auto planes = Planes(run.stream);
            EXPECT_EQ(Dots(expected), Dots(planes));
            for (const auto &[colour, plane] : expected) {
                ASSERT_TRUE(planes.count(colour) != 0) << int(colour);
                EXPECT_TRUE(planes.at(colour).rows == plane.rows) << "colour " << int(colour);
            }
            EXPECT_EQ(expected.size(), planes.size());
            if (first == nullptr) {
                one_thread = run;
                first = &one_thread.stream;
            } else {
                EXPECT_TRUE(run.stream == *first);
            }
        }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DotScaleTwo,
    ::testing::Values(
        // The clip ends at the band's last pixel: a read of the clip's width from the first pixel's
        // sampled place runs past the band.
        ScaleCase{"GreyWhiteClipAtTheBandEnd", 0, 3, 50, 4, {6, 0, 50, 4}, true},
        ScaleCase{"GreyWhiteClipInsideBlack", 0, 3, 128, 1, {8, 0, 26, 1}, true},
        ScaleCase{"GreyWhiteClipDiffused", 0, 6, 128, 2, {8, 0, 26, 2}, true},
        ScaleCase{"GreyRandomOddClip", 0, 3, 61, 7, {5, 1, 61, 6}, false},
        ScaleCase{"GreyRandomDiffused", 0, 6, 61, 7, {5, 1, 61, 6}, false},
        ScaleCase{"RgbxWhiteClipAtTheBandEnd", 7, 3, 50, 4, {6, 0, 50, 4}, true},
        ScaleCase{"RgbxWhiteClipInsideBlack", 7, 3, 64, 2, {9, 0, 27, 2}, true},
        ScaleCase{"RgbxRandomOddClip", 7, 3, 45, 5, {3, 0, 45, 5}, false},
        ScaleCase{"RgbxRandomDiffused", 7, 6, 45, 5, {3, 0, 45, 5}, false},
        ScaleCase{"RgbxRandomFromTheFirstPixel", 7, 3, 33, 3, {0, 0, 33, 3}, false}),
    [](const ::testing::TestParamInfo<ScaleCase> &info) { return std::string(info.param.name); });

// ---- pages of several bands ----------------------------------------------------------------------

// A black and white grey page (0 black, 255 white) on the black mode, cut into bands from its top
// row; a band is sent, sent white (every pixel 255) or left out.
enum class BandKind { kSent, kWhite, kLeftOut };

struct BandedPage {
    int width = 0, rows = 0;
    std::vector<uint8_t> grey; // rows x width
    std::vector<int> heights;  // from the page's top, summing to rows
    std::vector<BandKind> kinds;
    int resolution = 1; // R::kResolutions index
    int halftone = 3;
    bool empty_band = false;      // the page record's MPHX highlight point
    bool top_skip = false;        // ex_option SP
    int pages = 1;                // the page printed this many times, the last time with every band sent
    bool roll = false;            // ex_option BR on the roll paper: the pages one under the other
    int dot_scale = 2;            // the model's: every dot_scale-th row and pixel is printed
    int source_y = 300;           // source rows an inch (1200: two rows a printer line on the 600-line modes)
    std::vector<int> clip_lefts;  // per band, the clip's first pixel (none: 0)
    std::vector<int> clip_rights; // per band, the pixel past the clip's last (none: the page's width)
    bool flip = false;            // ex_option FV: each band walked from its last row up
    int margin = -1;              // the top margin in source rows (-1: 36/300 inch, which cuts nothing)
    int ClipLeft(size_t b) const { return b < clip_lefts.size() ? clip_lefts[b] : 0; }
    int ClipRight(size_t b) const { return b < clip_rights.size() ? clip_rights[b] : width; }
    // Band b of page p: a roll's last page has every band sent.
    BandKind Kind(int p, size_t b) const { return p > 0 && p + 1 == pages ? BandKind::kSent : kinds[b]; }
    uint8_t At(int x, int y) const { return grey[static_cast<size_t>(y) * width + x]; }
    bool LeavesOut() const { return std::count(kinds.begin(), kinds.end(), BandKind::kLeftOut) != 0; }
    // The same page with every band left out sent white.
    BandedPage SentWhite() const
    {
        BandedPage white = *this;
        std::replace(white.kinds.begin(), white.kinds.end(), BandKind::kLeftOut, BandKind::kWhite);
        return white;
    }
};

// The page through the engine API at the page's dot scale. The top margin of 36/300 inch cuts no
// row at the page's end.
PageRun PrintBanded(const BandedPage &page)
{
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[1], R::kResolutions[page.resolution], true, &media);
    ps.src_format = 0;
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {page.width, page.rows};
    ps.src_margin = {0, 36};
    if (page.source_y != 300) {
        ps.src_resolution = {600, page.source_y};
        ps.src_margin = {0, 36 * page.source_y / 300};
    }
    if (page.margin >= 0) ps.src_margin.y = page.margin;
    if (page.top_skip) ps.ex_option |= QR_EXO_SP;
    if (page.flip) ps.ex_option |= QR_EXO_FV;
    if (page.roll) {
        ps.ex_option |= QR_EXO_BR;
        ps.paper_ID = qrtest::SampleRoll::kPaperId;
    }
    return RunJob(ps, page.dot_scale, [&](HTOLVI3 job, std::vector<int32_t> &results) {
        MPHX_PARAMS mphx{};
        mphx.version = 1;
        mphx.highlight_point = 1;
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        // The sample model's print modes dither; its page table diffuses for colour correction 90.
        if (page.halftone == 6) ht.color_correction = 90;
        ht.halftone_type = page.halftone;
        if (page.empty_band) ht.lpMPHX_params = &mphx;
        for (int p = 0; p < page.pages; ++p) {
            results.push_back(InitPage(job, &ht));
            int top = 0;
            for (size_t b = 0; b < page.heights.size(); ++b) {
                const int h = page.heights[b];
                const BandKind kind = page.Kind(p, b);
                if (kind != BandKind::kLeftOut) {
                    // Exactly the band's bytes.
                    std::vector<uint8_t> bits(static_cast<size_t>(h) * page.width, 255);
                    if (kind == BandKind::kSent)
                        std::copy_n(page.grey.begin() + static_cast<ptrdiff_t>(top) * page.width, bits.size(),
                                    bits.begin());
                    tagBANDBMP bmp{page.width, bits.data()};
                    tagRECT clip{page.ClipLeft(b), 0, page.ClipRight(b), h};
                    tagRECT rect{0, top, page.width, top + h};
                    results.push_back(BandOut(job, &clip, &bmp, nullptr, &rect, nullptr));
                }
                top += h;
            }
            results.push_back(TerminatePage(job));
        }
    });
}

// Inked dot positions of a page: raster (from the page format's top), dot.
using DotSet = qrtest::DotSet;

DotSet DecodedDots(const BandedPage &page, const qrtest::Bytes &stream)
{
    qrtest::DecoderOptions options;
    options.nozzle_pitch = R::kWeaves[R::weave_of(page.resolution, 1)].passes;
    options.start_position = R::kHeadTopPosition;
    qrtest::StreamDecoder decoder(options);
    EXPECT_TRUE(decoder.decode(stream)) << decoder.error();
    return qrtest::decoded_dots(decoder);
}

constexpr int kBlankRow = -1;

// One row of the walk: the page row it takes (kBlankRow for a blank row of a band sent white or
// of a gap) and the walk index of its band's first walked row (a gap's rows: their own).
struct WalkedRow {
    int row;
    size_t band_first;
};

// A gap of bands left out, or the page's rest below its last band: where it starts in the walk of
// the same page sent white, the rows its bands take there, and the fewest and most rows the rules
// let it take left out.
struct GapTake {
    size_t at = 0;
    int white = 0, least = 0, most = 0;
};

int Sampled(int rows, int s)
{
    return (rows + s - 1) / s;
}

// Whether the page's bands (sent, sent white and left out alike) have one height: every band but
// the last, which may be shorter.
bool OneHeight(const BandedPage &page)
{
    const int h = page.heights.front();
    for (size_t b = 0; b < page.heights.size(); ++b)
        if (page.heights[b] != h && !(b + 1 == page.heights.size() && page.heights[b] < h)) return false;
    return true;
}

// The one height the bands a driver sees around a gap at page rows [gap_top, gap_end) admit, or 0
// where they admit none or leave it open. Bands of one height H start at the multiples of H from
// the page's first row, and only the last, which reaches the page's end, may be shorter. The
// height is that of the first band sent before the gap or, with none, of the band after it,
// unless that band reaches the page's end (it may then be a shorter last band).
int AdmittedHeight(const BandedPage &page, int p, int gap_top, int gap_end)
{
    std::vector<std::pair<int, int>> seen; // top and height of the bands sent up to the band after the gap
    int top = 0, height = 0;
    for (size_t b = 0; b < page.heights.size(); top += page.heights[b], ++b) {
        if (top >= gap_top && top < gap_end) continue;
        if (top > gap_end) break;
        if (page.Kind(p, b) == BandKind::kLeftOut) continue;
        seen.push_back({top, page.heights[b]});
        if (top < gap_top && height == 0) height = page.heights[b];
    }
    const bool after = !seen.empty() && seen.back().first == gap_end;
    if (height == 0) {
        if (!after || gap_end + seen.back().second >= page.rows) return 0;
        height = seen.back().second;
    }
    for (const auto &[t, h] : seen)
        if (t % height != 0 || (h != height && !(h < height && t + h >= page.rows))) return 0;
    return height;
}

// The rows of page p in the order the walk takes them at dot scale s, with the bands left out sent
// white: per band its rows 0, s, 2s ... (flipped: its last row, last - s, ...), a band sent white
// as blank rows. Each run of bands left out (and the page's rest below its last band sent) is noted
// in `gaps`, with what the rules let it take left out: at least one band of its rows (every s-th
// row of the gap); where the bands have one height exactly the rows of its bands sent white; where
// the bands seen admit one height H but have another, no more than bands of H take (the bound the
// rules give for bands the driver cannot tell); elsewhere no more rows than sent white.
std::vector<WalkedRow> WhiteWalk(const BandedPage &page, int p, int s, std::vector<GapTake> *gaps)
{
    std::vector<WalkedRow> walk;
    const size_t n = page.heights.size();
    const bool one_height = OneHeight(page);
    int top = 0;
    for (size_t b = 0; b < n;) {
        if (page.Kind(p, b) == BandKind::kLeftOut) {
            GapTake gap;
            gap.at = walk.size();
            int rows = 0;
            size_t e = b;
            for (; e < n && page.Kind(p, e) == BandKind::kLeftOut; ++e) {
                const int h = page.heights[e];
                for (int r = 0; r < h; r += s) walk.push_back({kBlankRow, walk.size()});
                rows += h;
                gap.white += Sampled(h, s);
            }
            gap.least = Sampled(rows, s);
            const int H = AdmittedHeight(page, p, top, top + rows);
            if (H > 0 && one_height) {
                gap.least = gap.most = gap.white;
            } else if (H > 0) {
                for (int at = top; at < top + rows; at = (at / H + 1) * H)
                    gap.most += Sampled(std::min((at / H + 1) * H, top + rows) - at, s);
            } else {
                gap.most = gap.white;
            }
            gaps->push_back(gap);
            top += rows;
            b = e;
            continue;
        }
        const int h = page.heights[b];
        const size_t first = walk.size();
        for (int r = 0; r < h; r += s)
            walk.push_back(
                {page.Kind(p, b) == BandKind::kSent ? (page.flip ? top + h - 1 - r : top + r) : kBlankRow, first});
        top += h;
        b++;
    }
    return walk;
}

// The band that holds page row y.
size_t BandOf(const BandedPage &page, int y)
{
    size_t b = 0;
    for (int top = page.heights[0]; top <= y; top += page.heights[++b]) {
    }
    return b;
}

// Whether column j of page row y, in band b, prints black at dot scale s: the column stands for the
// pixels [j s, j s + s) and prints only when every one of them lies inside the band's clip (each row
// as it prints alone, whatever the clips of the rows halftoned with it), black where its first
// pixel, the one the scale samples, is black.
bool ColumnPrints(const BandedPage &page, size_t b, int y, int j, int s)
{
    return j * s >= page.ClipLeft(b) && j * s + s <= page.ClipRight(b) && page.At(j * s, y) == 0;
}

// Whether page row y of a band sent has ink on a column it prints at dot scale s.
bool Inked(const BandedPage &page, int y, int s)
{
    const size_t b = BandOf(page, y);
    for (int j = 0; j < page.width / s; ++j)
        if (ColumnPrints(page, b, y, j, s)) return true;
    return false;
}

// The rasters the page format of a page of its own holds (its bottom less its top, from the top
// margin and the page's rows): nothing may print below it.
int64_t FormatRasters(const BandedPage &page)
{
    const R::Resolution &res = R::kResolutions[page.resolution];
    const int64_t margin = page.margin >= 0 ? page.margin : 36 * page.source_y / 300;
    return (int64_t{page.rows} + margin) * (res.y * 10 / page.source_y) / 10 - 35 * res.y / 300;
}

// What the page prints at dot scale s by the rules, for a walk in which every gap takes the rows
// `takes` gives it. Where a source row makes f printer lines (f = printer / source lines) a taken
// row prints on the next f lines from the page's first raster. A source of twice the printer's lines
// (1200 on the 600-line mode) pairs the taken rows, counted from the page's top across bands and
// gaps: raster k carries walked row 2k, a last odd row a raster of its own. A row's column j prints
// on the h dots from dot j x h (h = printer / source dots) where its s pixels lie inside its band's
// clip; black prints every dot, white none. The pages of a roll follow one another. With the top
// skip (SP) the page's lines before those holding the first dots are not sent: at two printer lines
// a row the page starts at the first inked row's lines; at one a step is two walked rows, paired
// from the first row its band walks, and the page starts at the first line of the step that holds
// the first inked row; at twice the printer's lines it starts at the first pair whose first row
// has ink.
DotSet WalkedDots(const BandedPage &page, const std::vector<std::vector<WalkedRow>> &walks,
                  const std::vector<std::vector<GapTake>> &gaps, const std::vector<int> &takes)
{
    const R::Resolution &res = R::kResolutions[page.resolution];
    const int s = page.dot_scale;
    const int source_x = page.source_y == 300 ? 300 : 600;
    const bool paired = page.source_y > res.y;
    // Walked rows a raster, and printer lines a printed row.
    const size_t step = paired ? 2 : 1;
    const int f = paired ? 1 : res.y / page.source_y, h = res.x / source_x;
    std::vector<WalkedRow> walk;
    size_t g = 0;
    for (size_t p = 0; p < walks.size(); ++p) {
        size_t from = 0;
        for (const GapTake &gap : gaps[p]) {
            for (size_t i = from; i < gap.at; ++i)
                walk.push_back({walks[p][i].row, walks[p][i].band_first + walk.size() - i});
            for (int k = 0; k < takes[g]; ++k) walk.push_back({kBlankRow, walk.size()});
            from = gap.at + static_cast<size_t>(gap.white);
            ++g;
        }
        for (size_t i = from; i < walks[p].size(); ++i)
            walk.push_back({walks[p][i].row, walks[p][i].band_first + walk.size() - i});
    }
    int64_t skipped = 0;
    if (page.top_skip) {
        size_t i = 0;
        while (i < walk.size() && (walk[i].row == kBlankRow || !Inked(page, walk[i].row, s))) i += step;
        if (i < walk.size())
            skipped = paired  ? static_cast<int64_t>(i / 2)
                      : f > 1 ? int64_t{f} * static_cast<int64_t>(i)
                              : static_cast<int64_t>(walk[i].band_first + ((i - walk[i].band_first) & ~size_t{1}));
    }
    // A page of its own prints above its page format's bottom only (counted after the top skip; a
    // page that holds no raster keeps its first).
    const int64_t fit = page.roll ? INT64_MAX : std::max<int64_t>(1, FormatRasters(page));
    DotSet dots;
    for (size_t line = 0; line < walk.size(); line += step) {
        const int y = walk[line].row;
        if (y == kBlankRow) continue;
        const size_t b = BandOf(page, y);
        for (int j = 0; j < page.width / s; ++j)
            if (ColumnPrints(page, b, y, j, s))
                for (int dy = 0; dy < f; ++dy)
                    for (int dx = 0; dx < h; ++dx) {
                        const int64_t raster = static_cast<int64_t>(line / step) * f + dy - skipped;
                        if (raster < fit) dots.insert({raster, int64_t{j} * h + dx});
                    }
    }
    return dots;
}

// What the page prints by the rules (every way its gaps may take their rows, at most 256), and
// whether a band left out must print as the same band sent white, byte for byte (where every gap
// takes exactly the rows of its bands sent white).
std::vector<DotSet> ExpectedDots(const BandedPage &page, bool *same_as_white)
{
    *same_as_white = true;
    std::vector<std::vector<WalkedRow>> walks;
    std::vector<std::vector<GapTake>> gaps(static_cast<size_t>(page.pages));
    for (int p = 0; p < page.pages; ++p)
        walks.push_back(WhiteWalk(page, p, page.dot_scale, &gaps[static_cast<size_t>(p)]));
    std::vector<GapTake> all;
    for (const auto &g : gaps) all.insert(all.end(), g.begin(), g.end());
    for (const GapTake &g : all) *same_as_white = *same_as_white && g.least == g.white && g.most == g.white;
    std::vector<DotSet> out;
    std::vector<int> takes;
    for (const GapTake &g : all) takes.push_back(g.least);
    for (;;) {
        out.push_back(WalkedDots(page, walks, gaps, takes));
        size_t i = 0;
        while (i < takes.size() && takes[i] == all[i].most) takes[i] = all[i].least, ++i;
        if (i == takes.size() || out.size() >= 256) break;
        ++takes[i];
    }
    return out;
}

// Where two streams' commands first differ (their names and parameters), or "".
std::string FirstCommandDifference(const qrtest::Bytes &got, const qrtest::Bytes &want)
{
    qrtest::StreamDecoder a, b;
    a.decode(got);
    b.decode(want);
    const auto &x = a.commands();
    const auto &y = b.commands();
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const std::string p = i < x.size() ? x[i].name + " " + x[i].text : "(end)";
        const std::string q = i < y.size() ? y[i].name + " " + y[i].text : "(end)";
        if (p != q) return "command " + std::to_string(i) + ": " + p + ", want " + q;
    }
    return "";
}

struct BandedCase {
    std::string name;
    int width;
    std::vector<int> heights;
    std::string kinds; // a band each: 's' sent, 'w' sent white, '-' left out
    int white_rows;    // white rows at the page's top (flipped: walked first), the rest random black and white
    int resolution;
    int halftone;
    bool empty_band, top_skip;
    bool roll = false; // two pages one under the other, the second with every band sent
    int dot_scale = 2;
    int source_y = 300;
    std::vector<int> clip_lefts = {};
    std::vector<int> clip_rights = {};
    bool flip = false;
    int margin = -1;
    int paths = 4; // 2: one thread and one other path, chosen by the name
};

constexpr Path kOtherPaths[] = {Path::kCores3, Path::kCores4, Path::kCores8};
// The i386 build may run under user-mode emulation, many times slower, where these tables are most
// of its time: there each page takes half its paths (the one thread, and one other where it had
// four). The native builds hold every path, ThreadSanitizer's the threads.
#if defined(__i386__)
constexpr int kPathsDivisor = 2;
#else
constexpr int kPathsDivisor = 1;
#endif

BandedPage MakeBandedPage(const BandedCase &c)
{
    BandedPage page;
    page.width = c.width;
    for (int h : c.heights) page.rows += h;
    page.heights = c.heights;
    for (char k : c.kinds)
        page.kinds.push_back(k == 's' ? BandKind::kSent : k == 'w' ? BandKind::kWhite : BandKind::kLeftOut);
    page.resolution = c.resolution;
    page.halftone = c.halftone;
    page.empty_band = c.empty_band;
    page.top_skip = c.top_skip;
    page.roll = c.roll;
    page.dot_scale = c.dot_scale;
    page.source_y = c.source_y;
    page.clip_lefts = c.clip_lefts;
    page.clip_rights = c.clip_rights;
    page.pages = c.roll ? 2 : 1;
    page.flip = c.flip;
    page.margin = c.margin;
    page.grey.assign(static_cast<size_t>(page.width) * page.rows, 255);
    std::mt19937 random(11);
    int top = 0;
    for (int h : c.heights) {
        for (int y = top; y < top + h; ++y) {
            // A flipped band is walked from its last row up.
            const int walked = c.flip ? 2 * top + h - 1 - y : y;
            if (walked < c.white_rows) continue;
            for (int x = 0; x < page.width; ++x)
                page.grey[static_cast<size_t>(y) * page.width + x] = random() % 3 == 0 ? 255 : 0;
        }
        top += h;
    }
    return page;
}

class BandedPages : public ::testing::TestWithParam<BandedCase> {
protected:
    void SetUp() override { SetBandDriverFactoryForTests(&qrtest::make_production_driver); }
    void TearDown() override { SetBandDriverFactoryForTests(nullptr); }
};

TEST_P(BandedPages, PrintTheirRowsSampledBandByBandOnEveryPath)
{
    const BandedPage page = MakeBandedPage(GetParam());
    ASSERT_EQ(page.heights.size(), page.kinds.size());
    bool same_as_white = true;
    const std::vector<DotSet> expected = ExpectedDots(page, &same_as_white);
    const R::Resolution &res = R::kResolutions[page.resolution];

    PageRun one_thread;
    const int paths = GetParam().paths / kPathsDivisor;
    for (Path path : {Path::kOneThread, Path::kCores3, Path::kCores4, Path::kCores8}) {
        if (paths == 1 && path != Path::kOneThread) continue;
        if (paths == 2 && path != Path::kOneThread && path != kOtherPaths[GetParam().name.size() % 3]) continue;
        SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path));
        PageRun run;
        qrtest::production_driver_per_ink() = false;
        {
            const PathSettings settings(path, false);
            run = PrintBanded(page);
        }
        // Eight cores take the per-ink workers or the dithering pipeline.
        // (Steps of four source lines, and error diffusion in empty-band mode, stay on one thread.)
        if (path == Path::kCores8 || path == Path::kOneThread) {
            EXPECT_EQ(path == Path::kCores8 && page.source_y <= res.y && !(page.empty_band && page.halftone == 6),
                      qrtest::production_driver_per_ink());
        }
        for (int32_t r : run.results) EXPECT_EQ(0, r);
        const DotSet got = DecodedDots(page, run.stream);
        EXPECT_TRUE(std::find(expected.begin(), expected.end(), got) != expected.end())
            << qrtest::dot_differences(got, expected.front());
        if (!got.empty()) {
            EXPECT_GE(got.begin()->first, 0) << "a dot above the page";
            if (!page.roll) {
                EXPECT_LT(got.rbegin()->first, std::max<int64_t>(1, FormatRasters(page)))
                    << "a dot below the page's end";
            }
        }
        if (path == Path::kOneThread)
            one_thread = run;
        else
            EXPECT_TRUE(run.stream == one_thread.stream);
    }
    // A band left out prints as the same band sent white, byte for byte, where the bands have one
    // height.
    if (page.LeavesOut() && same_as_white) {
        const PathSettings one(Path::kOneThread, false);
        const PageRun white = PrintBanded(page.SentWhite());
        for (int32_t r : white.results) EXPECT_EQ(0, r);
        EXPECT_TRUE(white.stream == one_thread.stream) << FirstCommandDifference(one_thread.stream, white.stream);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DotScaleTwo, BandedPages,
    ::testing::Values(
        // A black page in three bands of 12 rows, the middle one left out: the last band's rows go
        // where they go with the middle band sent white.
        BandedCase{"BlackPageMiddleBandLeftOut", 16, {12, 12, 12}, "s-s", 0, 1, 3, false, false},
        // Bands of an odd height: each is walked from its own first row, so two bands left out take
        // two rows more than their rows taken every second row from the first.
        BandedCase{"OddBandsLeftOutTwoInARow", 15, {7, 7, 7, 7, 7, 5}, "s--s-s", 0, 1, 3, false, false},
        BandedCase{"OddBandsLeftOutDiffused", 15, {7, 7, 7, 7, 7, 5}, "s-w--s", 0, 0, 6, false, false},
        // Bands of one row: every row is the first of its band and prints.
        BandedCase{"OneRowBandsLeftOut", 9, std::vector<int>(14, 1), "s-s--s-s---ss-", 0, 1, 3, false, false},
        // The page's first bands and its last ones left out (the rest of the page at its end).
        BandedCase{"FirstBandsLeftOut", 12, {5, 5, 5, 5, 3}, "--s-s", 0, 0, 3, false, false},
        BandedCase{"LastBandsLeftOut", 12, {9, 9, 9, 9, 9, 6}, "ss-s--", 0, 1, 3, false, false},
        // Only the page's last band sent, shorter than the rest: its height says nothing of the
        // bands left out, and the gap takes one band of its rows (never more than sent white).
        BandedCase{"OnlyTheShortLastBandSent", 12, {7, 7, 7, 7, 7, 5}, "-----s", 0, 1, 3, false, false},
        BandedCase{"EmptyBandModeOnlyTheShortLastBandSent", 12, {7, 7, 7, 5}, "---s", 0, 0, 6, true, false},
        // Empty-band mode sends the gaps and the page's rest through the library as white lines.
        BandedCase{"EmptyBandModeOddBandsLeftOut", 15, {7, 7, 7, 7, 7, 5}, "s--s-s", 0, 1, 3, true, false},
        BandedCase{"EmptyBandModeDiffused", 15, {5, 5, 5, 5, 3}, "-s-s-", 0, 0, 6, true, false},
        // The blank top ends at the first row taken with ink: the band's first inked row 5 is not
        // taken, row 6 is. With the top skip (SP) the lines before it are not sent at all.
        BandedCase{"TopSkipFirstInkOnARowNotTaken", 16, {12, 12, 12}, "sss", 5, 1, 3, false, true},
        BandedCase{"TopSkipFirstInkOnARowNotTakenDiffused", 16, {12, 12, 12}, "sss", 5, 1, 6, false, true},
        BandedCase{"TopSkipAfterBandsLeftOutDiffused", 16, {7, 7, 7, 7, 7}, "-w-ss", 17, 0, 6, false, true},
        BandedCase{"UpperSkipAfterBandsLeftOutDiffused", 16, {7, 7, 7, 7, 7}, "-w-ss", 17, 1, 6, false, false},
        // On a roll the next page starts below the rest of the page before it.
        BandedCase{"RollPageEndsWithBandsLeftOut", 12, {7, 7, 7, 7, 7}, "s-s--", 0, 1, 3, false, false, true},
        BandedCase{"RollEmptyBandModePageEndsWithBandsLeftOut", 12, {7, 7, 7, 7}, "ss--", 0, 0, 3, true, false, true}),
    [](const ::testing::TestParamInfo<BandedCase> &info) { return info.param.name; });

// At dot scale 1 every row prints. With the top skip (SP) the white bands sent before the first
// ink are passed over as its blank rows are: the first ink prints on the page's first raster,
// with ordered dither and with hybrid error diffusion alike, after bands sent white, left out or
// both, and whether the first ink is a band's first row or lies inside it.
INSTANTIATE_TEST_SUITE_P(
    DotScaleOne, BandedPages,
    ::testing::Values(
        BandedCase{"TopSkipAfterWhiteBands", 16, {7, 7, 7, 7, 7}, "wwsss", 17, 1, 3, false, true, false, 1},
        BandedCase{"TopSkipAfterWhiteBandsDiffused", 16, {7, 7, 7, 7, 7}, "wwsss", 17, 1, 6, false, true, false, 1},
        BandedCase{
            "TopSkipAfterTwoWhiteBandsDiffusedFromABandTop", 16, {14, 14, 14}, "wws", 28, 0, 6, false, true, false, 1},
        BandedCase{"TopSkipAfterBandsLeftOutDiffused", 16, {7, 7, 7, 7, 7}, "-w-ss", 23, 0, 6, false, true, false, 1},
        BandedCase{"TopSkipInFirstBandDiffused", 16, {12, 12, 12}, "sss", 5, 1, 6, false, true, false, 1},
        BandedCase{"UpperSkipAfterWhiteBandsDiffused", 16, {7, 7, 7, 7, 7}, "wwsss", 17, 1, 6, false, false, false, 1}),
    [](const ::testing::TestParamInfo<BandedCase> &info) { return info.param.name; });

// Bands of 3, 5, 7, 1, 6 and 9 rows at twice the printer's lines, each with its clip's first pixel
// (and its end, none: the page's width).
BandedCase ClippedHalvedPage(std::string name, int halftone, std::vector<int> clip_lefts,
                             std::vector<int> clip_rights = {}, int dot_scale = 1)
{
    BandedCase c{std::move(name), 13,    {3, 5, 7, 1, 6, 9}, "ssssss", 0, 0, halftone, false,
                 false,           false, dot_scale,          1200};
    c.clip_lefts = std::move(clip_lefts);
    c.clip_rights = std::move(clip_rights);
    return c;
}

// A source of twice the printer's lines (1200 on the 600-line mode) is taken in steps of four lines
// that make two printer lines: rows 0, 2, 4 ... of the page print, each on its raster, in bands of
// odd heights that split the steps, with bands left out or sent white, in empty-band mode, with the
// top skip and on a roll, with ordered dither and hybrid error diffusion, and a last odd row prints
// on a raster of its own.
INSTANTIATE_TEST_SUITE_P(
    HalvedLines, BandedPages,
    ::testing::Values(
        BandedCase{"OddBands", 13, {3, 5, 7, 1, 6, 9}, "ssssss", 0, 0, 3, false, false, false, 1, 1200},
        BandedCase{"OddBandsDiffused", 13, {3, 5, 7, 1, 6, 9}, "ssssss", 0, 0, 6, false, false, false, 1, 1200},
        BandedCase{"BandsLeftOut", 13, {3, 5, 7, 1, 6, 9}, "s-w-ss", 0, 0, 3, false, false, false, 1, 1200},
        BandedCase{"EmptyBandModeBandsLeftOut", 13, {3, 5, 7, 1, 6, 9}, "s-w-ss", 0, 0, 3, true, false, false, 1, 1200},
        BandedCase{"TopSkipAfterBandsLeftOut", 13, {5, 5, 5, 5, 7}, "-w-ss", 13, 0, 3, false, true, false, 1, 1200},
        BandedCase{"TopSkipDiffused", 13, {5, 5, 5, 5, 7}, "wwsss", 11, 0, 6, false, true, false, 1, 1200},
        BandedCase{"TopSkipFromAnEvenRowDiffused", 13, {5, 5, 5, 5, 7}, "w-sss", 12, 0, 6, false, true, false, 1, 1200},
        BandedCase{"UpperSkipDiffused", 13, {5, 5, 5, 5, 7}, "wwsss", 11, 0, 6, false, false, false, 1, 1200},
        BandedCase{"RollPages", 12, {7, 7, 7, 6}, "s-ss", 0, 0, 3, false, false, true, 1, 1200},
        // Steps of rows of two bands whose clips start apart: each row prints only its own clip's
        // pixels, and the steps around them none of theirs.
        ClippedHalvedPage("ClipsOfTheirOwn", 3, {0, 5, 2, 7, 0, 3}),
        ClippedHalvedPage("ClipsOfTheirOwnDiffused", 6, {6, 0, 4, 1, 9, 2}),
        // And at both edges: clips ending before the page's width, at dot scale 1 and at 2, where a
        // column is two pixels and a clip ending inside one leaves it out.
        ClippedHalvedPage("ClipsOfTheirOwnBothEdges", 3, {0, 5, 2, 7, 0, 3}, {13, 10, 9, 12, 5, 11}),
        ClippedHalvedPage("ClipsOfTheirOwnBothEdgesDiffused", 6, {6, 0, 4, 1, 9, 2}, {11, 7, 13, 10, 12, 5}),
        ClippedHalvedPage("ClipsOfTheirOwnBothEdgesScale2", 3, {0, 5, 2, 7, 0, 3}, {13, 10, 9, 12, 5, 11}, 2),
        ClippedHalvedPage("ClipsOfTheirOwnBothEdgesScale2Diffused", 6, {6, 0, 4, 1, 9, 2}, {11, 7, 13, 10, 12, 5}, 2)),
    [](const ::testing::TestParamInfo<BandedCase> &info) { return info.param.name; });

// Pages of twice the printer's lines on every phase of the library's four-line steps: the first
// ink on each of 16 walked rows, in bands of 5, 5, 5, 5, 7 rows (sent; the first two sent white or
// left out) and of 16, 16 (sent; the first left out), upright and flipped, with and without the top
// skip, with ordered dither and hybrid error diffusion. Raster k carries the walked row 2k; with the
// top skip the page starts at the first pair whose first row has ink.
std::vector<BandedCase> HalvedPhaseCases()
{
    struct Shape {
        std::vector<int> heights;
        std::string kinds;
        int unsent; // rows walked before the first band sent
    };
    const Shape shapes[] = {{{5, 5, 5, 5, 7}, "sssss", 0},
                            {{5, 5, 5, 5, 7}, "wwsss", 10},
                            {{5, 5, 5, 5, 7}, "--sss", 10},
                            {{16, 16}, "ss", 0},
                            {{16, 16}, "-s", 16}};
    std::vector<BandedCase> cases;
    for (const Shape &shape : shapes)
        for (int ink = 0; ink < 16; ++ink)
            for (bool top_skip : {false, true})
                for (bool flip : {false, true})
                    for (int halftone : {3, 6}) {
                        std::string name = "Bands";
                        for (int h : shape.heights) name += "_" + std::to_string(h);
                        name += "_";
                        for (char k : shape.kinds) name += k == 's' ? 'S' : k == 'w' ? 'W' : 'L';
                        name += "_Ink" + std::to_string(shape.unsent + ink);
                        name += top_skip ? "_SP" : "";
                        name += flip ? "_Flipped" : "";
                        name += halftone == 6 ? "_Diffused" : "_Dither";
                        const int first = shape.unsent + ink;
                        BandedCase c{name, 13, shape.heights, shape.kinds, first, 0, halftone, false, top_skip};
                        c.flip = flip;
                        c.dot_scale = 1;
                        c.source_y = 1200;
                        cases.push_back(std::move(c));
                    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(HalvedPhases, BandedPages, ::testing::ValuesIn(HalvedPhaseCases()),
                         [](const ::testing::TestParamInfo<BandedCase> &info) { return info.param.name; });

// Tables of bands of mixed heights (1 to 8 rows; sent, sent white and left out) at both ratios of
// source rows to printer lines of the steps of two lines: two printer lines a row (300 dpi on the
// 600-line mode) and one (600 dpi on 600 lines, 1200 on 1200), at dot scale 1 and 2, the first ink
// on every row of the first bands (on each phase of the two-line steps), with and without the top
// skip, upright and flipped, with ordered dither and hybrid error diffusion; and at two rows a line
// (1200 dpi on 600 lines, in four-line steps) at dot scale 2, the first ink on each of the same
// rows, in half the combinations. A band left out prints as the same band sent white where the
// bands have one height; elsewhere a gap takes at least one band of its rows and no more than its
// bands sent white, or, where the bands seen admit one height, than bands of that height; nothing
// prints below the page format's bottom. Each case runs on one thread and one other path.
//
// Then the layouts where the height the bands seen tell decides how a gap is sampled, at dot scale
// 2 only (at 1 every gap takes its rows whatever the heights), at every ratio and in half the
// combinations: a band shorter than the first, at a multiple of its height but above the page's end
// (bands of two heights, which the page's last band alone may not show), before a gap, after one
// and before the page's rest; gaps that are a whole number of bands of the band below them, and
// gaps that are not, where that band's height differs from the bands' before (bands of 1 row among
// them) and where it is the shorter last band of a page of one height; several gaps on a page; a
// gap above a last band of another height (longer than the first, or starting at no multiple of
// its height), which reaches the page's end and still tells bands of two heights.
//
// And bands of their own clips, at every ratio and dot scale 1 and 2, in half the combinations:
// clips from odd and from even pixels, clips holding no whole column at dot scale 2 ([1, 2),
// [2, 3)), and clips ending inside a column, in bands of one to four rows, so that at two rows a
// line a four-line step holds rows of several clips; each row prints the columns its own clip
// holds whole, and nothing of the pixels outside it.
std::vector<BandedCase> BandTableCases()
{
    struct Layout {
        std::vector<int> heights;
        std::string kinds;
        bool roll = false; // the rest below a page's last band shows only in where a roll's next page starts
        std::vector<int> lefts = {}, rights = {}; // the bands' clips (none: the page's width)
    };
    const Layout layouts[] = {{{1, 1, 4, 6}, "w-ss"},
                              {{1, 4, 1, 6}, "w-ss"},
                              {{8, 7, 6}, "-ss"},
                              {{3, 5, 2, 8, 4}, "s-w-s"},
                              {{4, 4, 4, 4, 3}, "-w-ss"}};
    const Layout heights_told[] = {{{4, 3, 8, 8, 1, 1}, "s---ss"},
                                   {{3, 6, 1, 8, 3}, "s-ss-"},
                                   {{3, 1, 8, 3, 3}, "ss-ss"},
                                   {{3, 3, 1, 8}, "sss-", true},
                                   {{2, 6, 3, 3}, "s-ss"},
                                   {{5, 5, 5, 5, 2}, "s---s"},
                                   {{6, 6, 6, 3}, "s--s"},
                                   {{3, 6, 1, 1, 1, 1, 1, 2}, "s-s--ss-"},
                                   {{3, 3, 3, 3, 3, 3, 3, 2}, "s-s--s-s"},
                                   {{1, 4, 5, 7}, "s--s"},
                                   {{3, 4, 4, 2}, "s--s"},
                                   {{3, 5, 5, 8}, "s--s"}};
    // (One-row bands make steps of four clips, each row on the same place of its step upright and
    // flipped: clips ending inside a column or holding none on the first rows of pairs, among rows
    // reaching further.)
    const Layout clipped[] = {
        {std::vector<int>(12, 1),
         "ssssssssssss",
         false,
         {3, 0, 2, 0, 1, 1, 4, 0, 0, 2, 1, 0},
         {11, 13, 3, 13, 9, 12, 5, 13, 7, 13, 3, 12}},
        {{1, 2, 1, 3, 2, 1, 1, 3}, "ss-swsss", false, {1, 0, 0, 3, 0, 2, 0, 5}, {11, 13, 13, 9, 13, 3, 13, 11}},
        {{1, 1, 1, 1, 4, 1, 3}, "sssssss", false, {0, 7, 2, 1, 3, 0, 6}, {13, 9, 3, 2, 8, 11, 12}}};
    struct Ratio {
        int resolution, source_y;
    };
    const std::vector<Ratio> lines_a_row = {{0, 300}, {0, 600}, {1, 1200}};
    const std::vector<Ratio> every_ratio = {{0, 300}, {0, 600}, {1, 1200}, {0, 1200}};
    std::vector<BandedCase> cases;
    // `half`: diffused where just one of the top skip and the flip is on, so that every pair of the
    // three takes all its values; `inks_by_skip` besides: the first ink on row 3 with the top skip,
    // on row 0 without.
    const auto add = [&](const Layout &layout, std::initializer_list<int> inks, std::initializer_list<int> scales,
                         const std::vector<Ratio> &ratios, bool half, bool inks_by_skip) {
        for (int ink : inks)
            for (const Ratio &ratio : ratios)
                for (int scale : scales)
                    for (bool top_skip : {false, true})
                        for (bool flip : {false, true})
                            for (int halftone : {3, 6}) {
                                // (A roll page keeps its blank top: a continuous job takes no top skip, as FramedRollPages holds.)
                                if (top_skip && layout.roll) continue;
                                if (half && halftone != (top_skip != flip ? 6 : 3)) continue;
                                if (inks_by_skip && ink != (top_skip ? 3 : 0)) continue;
                                std::string name = "Bands";
                                for (int h : layout.heights) name += "_" + std::to_string(h);
                                name += "_";
                                for (char k : layout.kinds) name += k == 's' ? 'S' : k == 'w' ? 'W' : 'L';
                                name += "_Ink" + std::to_string(ink) + "_Source" + std::to_string(ratio.source_y) +
                                        "On" + std::to_string(R::kResolutions[ratio.resolution].y) + "_Scale" +
                                        std::to_string(scale);
                                name += top_skip ? "_SP" : "";
                                name += flip ? "_Flipped" : "";
                                name += halftone == 6 ? "_Diffused" : "_Dither";
                                name += layout.roll ? "_Roll" : "";
                                name += layout.lefts.empty() ? "" : "_Clipped";
                                BandedCase c{name,     13,    layout.heights, layout.kinds, ink, ratio.resolution,
                                             halftone, false, top_skip,       layout.roll};
                                c.clip_lefts = layout.lefts;
                                c.clip_rights = layout.rights;
                                c.flip = flip;
                                c.dot_scale = scale;
                                c.source_y = ratio.source_y;
                                c.paths = 2;
                                cases.push_back(std::move(c));
                            }
    };
    for (const Layout &layout : layouts) {
        add(layout, {0, 1, 2, 3, 4, 5}, {1, 2}, lines_a_row, false, false);
        // (At two rows a line and dot scale 1, HalvedPhases puts the first ink on every phase.)
        add(layout, {0, 1, 2, 3, 4, 5}, {2}, {{0, 1200}}, true, false);
    }
    for (const Layout &layout : heights_told) add(layout, {0, 3}, {2}, every_ratio, true, true);
    for (const Layout &layout : clipped) add(layout, {0, 3}, {1, 2}, every_ratio, true, true);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BandTables, BandedPages, ::testing::ValuesIn(BandTableCases()),
                         [](const ::testing::TestParamInfo<BandedCase> &info) { return info.param.name; });

BandedCase Flipped(BandedCase c)
{
    c.flip = true;
    return c;
}

// Bands of 5, 8 and 5 rows at twice the printer's lines (1200 on the 600-line mode), with the top
// margin in source rows.
BandedCase HalvedMarginCut(std::string name, std::string kinds, int white_rows, bool flip, int margin, int halftone,
                           bool top_skip = false)
{
    BandedCase c{std::move(name), 13, {5, 8, 5}, std::move(kinds), white_rows, 0, halftone, false, top_skip};
    c.dot_scale = 1;
    c.source_y = 1200;
    c.flip = flip;
    c.margin = margin;
    return c;
}

// Bands at dot scale 2 on 600 x 600 with the top margin in source rows.
BandedCase DotScaleMarginCut(std::string name, std::vector<int> heights, std::string kinds, int white_rows, int margin,
                             int source_y, bool flip, bool top_skip)
{
    BandedCase c{std::move(name), 16, std::move(heights), std::move(kinds), white_rows, 0, 3, false, top_skip};
    c.source_y = source_y;
    c.flip = flip;
    c.margin = margin;
    return c;
}

// Dot scale 2 on bands of mixed heights: a gap of bands left out takes no more rows than its bands
// sent white where the bands seen tell that their heights differ (a height that changes, or a gap
// that is no whole number of bands of the height), and nothing prints below the page format's
// bottom; where the bands have one height, a band left out prints as sent white.
INSTANTIATE_TEST_SUITE_P(
    MixedHeights, BandedPages,
    ::testing::Values(
        // Bands of 8, 7 and 6 rows, the first left out: 8 rows are no whole number of bands of 7,
        // and the gap takes 4 rows, as sent white (bands of 7 would take 5 and move the page's
        // dots to rasters 10 to 23, below its rows sent white).
        BandedCase{"GapNoWholeNumberOfBands", 16, {8, 7, 6}, "-ss", 0, 0, 3, false, false},
        BandedCase{"GapNoWholeNumberOfBandsDiffused", 16, {8, 7, 6}, "-ss", 0, 0, 6, false, false},
        // Bands of 4, 6, 3, 5, 3 and 9 rows on 600 x 1200, the first three and the last left out:
        // 13 rows before a band of 5, and the rest after bands of two heights.
        BandedCase{"FirstThreeAndLastLeftOut", 16, {4, 6, 3, 5, 3, 9}, "---ss-", 0, 1, 3, false, false},
        // A white band of one row, a band of 4 left out, bands of 1 and 6: the bands seen before the
        // gap admit bands of one row, so the gap may take up to 4 rows (2 sent white), the most
        // the rules allow where the driver cannot tell.
        BandedCase{"GapTheBandsCannotTell", 16, {1, 4, 1, 6}, "w-ss", 0, 0, 3, false, false},
        // Bands 4, 3, 8, 8, 1, 1 on 600 x 1200, the middle three left out: the band of one row below
        // the gap starts at row 23, no multiple of 4, so the bands seen have two heights and the 19
        // rows take 10, as sent white; the last two rows print at rasters 48 to 55. Taken as 19
        // bands of one row (a whole number of the band below) the gap would move them to 84 to 91.
        BandedCase{"GapOfOneRowBandsBelowAnotherHeight", 16, {4, 3, 8, 8, 1, 1}, "s---ss", 0, 1, 3, false, false},
        BandedCase{
            "GapOfOneRowBandsBelowAnotherHeightDiffused", 16, {4, 3, 8, 8, 1, 1}, "s---ss", 0, 1, 6, false, false},
        BandedCase{
            "GapOfOneRowBandsBelowAnotherHeightEmptyBandMode", 16, {4, 3, 8, 8, 1, 1}, "s---ss", 0, 1, 6, true, false},
        // Bands 3, 6, 1, 8, 3 on 600 x 600, the second and the last left out: the band of one row
        // starts at row 9, a multiple of 3, but ends above the page's end, so the bands have two
        // heights and the 6 rows take 3: rows 9 to 16 print at rasters 10 to 19, as sent white.
        // Bands of 3 would take 4 and print them at 12 to 21.
        BandedCase{"ShortBandAboveThePageEnd", 16, {3, 6, 1, 8, 3}, "s-ss-", 0, 0, 3, false, false},
        BandedCase{"ShortBandAboveThePageEndDiffused", 16, {3, 6, 1, 8, 3}, "s-ss-", 0, 0, 6, false, false},
        BandedCase{"ShortBandAboveThePageEndEmptyBandMode", 16, {3, 6, 1, 8, 3}, "s-ss-", 0, 0, 6, true, false},
        Flipped({"ShortBandAboveThePageEndFlippedTopSkip", 16, {3, 6, 1, 8, 3}, "s-ss-", 2, 0, 6, false, true}),
        // The 6- and 9-row bands left out after bands of four heights: 15 rows take 8 sampled rows,
        // as sent white; the page ends at raster 84.
        BandedCase{"GapAfterMixedBands", 16, {3, 5, 7, 1, 6, 9, 2, 4}, "ssss--ss", 0, 1, 3, false, false},
        BandedCase{"GapAfterMixedBandsSentWhite", 16, {3, 5, 7, 1, 6, 9, 2, 4}, "sssswwss", 0, 1, 3, false, false},
        BandedCase{"GapAfterMixedBandsDiffused", 16, {3, 5, 7, 1, 6, 9, 2, 4}, "ssss--ss", 0, 1, 6, false, false},
        Flipped({"GapAfterMixedBandsFlippedTopSkip", 16, {3, 5, 7, 1, 6, 9, 2, 4}, "s-ss--ss", 3, 1, 6, false, true}),
        // Bands of one height, then a gap before a band of another: one band of 10 rows takes 5.
        BandedCase{"GapBeforeAnotherHeight", 16, {5, 5, 5, 5, 2, 5}, "ss--ss", 0, 1, 3, false, false},
        // A gap between two bands of one height after bands of another: one band.
        BandedCase{"GapBetweenEqualBandsAfterOthers", 16, {3, 5, 5, 5, 5}, "ss--s", 0, 0, 6, false, false},
        // The first bands left out: 8 rows before a band of 7, no whole number of bands: one band.
        BandedCase{"FirstBandsLeftOut", 16, {3, 5, 7, 1, 6, 9, 2, 4}, "--ssssss", 0, 1, 3, false, false},
        BandedCase{"FirstBandsLeftOutTopSkip", 16, {3, 5, 7, 1, 6, 9, 2, 4}, "--ssssss", 9, 1, 3, false, true},
        // The page's rest below its last band, after bands of mixed heights: one band.
        BandedCase{"RestAfterMixedBands", 16, {3, 5, 7, 1, 6, 9, 3, 3}, "ssssss--", 0, 1, 3, false, false},
        BandedCase{"RestAfterMixedBandsEmptyBandMode", 16, {3, 5, 7, 1, 6, 9, 3, 3}, "ss-sss--", 0, 0, 3, true, false},
        // Twice the printer's lines on bands of 5 and 8 rows with a top margin under 35/300 inch
        // (138 of 140 rows): the page format holds 8 of the 9 rasters, so raster 7 (walked row 14)
        // is the last to print and row 16 is cut. Flipped, the last band is walked from its last
        // row up, and the cut takes the last rasters as they print, never rows from its middle.
        // With 135 rows of margin 6 rasters fit and the cut falls in the 8-row band.
        HalvedMarginCut("HalvedFlippedMarginCut", "sss", 7, true, 138, 3),
        HalvedMarginCut("HalvedFlippedMarginCutBandLeftOut", "s-s", 7, true, 138, 3),
        HalvedMarginCut("HalvedFlippedMarginCutDiffused", "sss", 0, true, 138, 6),
        HalvedMarginCut("HalvedFlippedMarginCutInTheMiddleBand", "sss", 0, true, 135, 3),
        HalvedMarginCut("HalvedFlippedMarginCutTopSkip", "-ss", 13, true, 138, 3, true),
        HalvedMarginCut("HalvedMarginCut", "s-s", 7, false, 138, 3),
        // Dot scale 2 with a top margin under 35/300 inch: the page format's bottom lies at the
        // margin plus the page's (unsampled) rows, and the rasters of the sampled rows below it are
        // cut, those above it all print (a margin of 20 rows: every one of the 48 rasters fits; of
        // none, 26 of them). At one printer line a row the same.
        DotScaleMarginCut("DotScaleMarginCutEverySampledRowFits", {12, 12, 12, 12}, "ssss", 0, 20, 300, false, false),
        DotScaleMarginCut("DotScaleMarginCut", {12, 12, 12, 12}, "ssss", 0, 0, 300, false, false),
        DotScaleMarginCut("DotScaleMarginCutBandLeftOut", {12, 12, 12, 12}, "s-ss", 0, 0, 300, false, false),
        DotScaleMarginCut("DotScaleMarginCutFlipped", {12, 12, 12, 12}, "ssss", 0, 0, 300, true, false),
        DotScaleMarginCut("DotScaleMarginCutTopSkip", {12, 12, 12, 12}, "ssss", 9, 0, 300, false, true),
        DotScaleMarginCut("DotScaleMarginCutOneLineARow", std::vector<int>(8, 12), "ssssssss", 0, 0, 600, false,
                          false)),
    [](const ::testing::TestParamInfo<BandedCase> &info) { return info.param.name; });

// Black pages whose gaps the bands seen size, by the rasters that carry dots, worked out by hand
// from the same bands sent white: at dot scale 2 a band sends its rows 0, 2, 4 ... and each such
// row takes printer / source lines rasters (2 on 600 x 600, 4 on 600 x 1200 from 300 dpi); a band
// left out leaves the blank rasters it takes sent white.
struct GapRasterCase {
    const char *name;
    std::vector<int> heights;
    std::string kinds;
    int resolution;
    std::vector<std::pair<int64_t, int64_t>> inked; // raster runs [first, last] with dots
};

class GapRasters : public ::testing::TestWithParam<GapRasterCase> {
protected:
    void SetUp() override { SetBandDriverFactoryForTests(&qrtest::make_production_driver); }
    void TearDown() override { SetBandDriverFactoryForTests(nullptr); }
};

TEST_P(GapRasters, AsTheSameBandsSentWhite)
{
    const GapRasterCase &c = GetParam();
    BandedPage page = MakeBandedPage({c.name, 16, c.heights, c.kinds, 0, c.resolution, 3, false, false});
    std::fill(page.grey.begin(), page.grey.end(), uint8_t{0});
    std::set<int64_t> want;
    for (const auto &[first, last] : c.inked)
        for (int64_t k = first; k <= last; ++k) want.insert(k);
    for (Path path : {Path::kOneThread, Path::kCores8}) {
        SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path));
        PageRun run;
        {
            const PathSettings settings(path, false);
            run = PrintBanded(page);
        }
        for (int32_t r : run.results) EXPECT_EQ(0, r);
        std::set<int64_t> got;
        for (const auto &[raster, dot] : DecodedDots(page, run.stream)) got.insert(raster);
        EXPECT_EQ(want, got);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GapRasters,
    ::testing::Values(
        // Bands of one row below 19 rows left out, after a band of 4: the band of one row starts at
        // row 23, no multiple of 4, and the gap takes its 10 rows sent white (2 + 4 + 4).
        GapRasterCase{"GapOfOneRowBandsBelowAnotherHeight", {4, 3, 8, 8, 1, 1}, "s---ss", 1, {{0, 7}, {48, 55}}},
        // A band of one row at row 9, a multiple of 3, above the page's end: the gap before it takes
        // the 3 rows of its band of 6.
        GapRasterCase{"ShortBandAboveThePageEnd", {3, 6, 1, 8, 3}, "s-ss-", 0, {{0, 3}, {10, 19}}},
        // One height with a shorter last band: 15 rows left out take 9 (three bands of 5), 12 take
        // 6 (two bands of 6), whether or not they are a whole number of bands of the last one.
        GapRasterCase{"GapNoWholeNumberOfTheShortLastBand", {5, 5, 5, 5, 2}, "s---s", 0, {{0, 5}, {24, 25}}},
        GapRasterCase{"GapAWholeNumberOfTheShortLastBand", {6, 6, 6, 3}, "s--s", 0, {{0, 5}, {18, 21}}},
        // A gap above a last band of another height, which reaches the page's end: the bands have
        // two heights, and the gap takes one band of its rows. Bands 1, 4, 5, 7 on 600 x 1200 with
        // the middle two left out: the 9 rows take 5 (as sent white, 2 + 3), and the last band's 4
        // rows print at rasters 24 to 39 (as bands of one row the gap would take 9, 40 to 55).
        GapRasterCase{"GapAboveALongerLastBand", {1, 4, 5, 7}, "s--s", 1, {{0, 3}, {24, 39}}},
        // Bands 3, 4, 4, 2 on 600 x 600, the middle two left out: the last band starts at row 11,
        // no multiple of 3, and the gap's 8 rows take 4 (rasters 4 to 11), so its row prints at 12
        // and 13 (as bands of 3 the gap would take 2 + 2 + 1).
        GapRasterCase{"GapAboveALastBandOffTheHeight", {3, 4, 4, 2}, "s--s", 0, {{0, 3}, {12, 13}}}),
    [](const ::testing::TestParamInfo<GapRasterCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// A page that prints nothing ends as the same page with its bands left out sent white: the rows
// below its last band count towards the skip (which the page's shortest length ends) as the white
// bands' lines do, and the page's last lines reach the printer alike, on every path, at dot scale
// 1 and 2, at one and at two printer lines per source row, dithered and diffused, with and without
// SP.
struct BlankCase {
    std::vector<int> heights;
    std::string kinds; // 'w' sent white, '-' left out
    int dot_scale;
    int source_y; // 300: two printer lines a row on the 600-line mode; 600: one
    int halftone;
    bool top_skip;
};

std::string BlankCaseName(const BlankCase &c)
{
    std::string name = "Bands";
    for (int h : c.heights) name += "_" + std::to_string(h);
    name += "_";
    for (char k : c.kinds) name += k == 'w' ? 'W' : 'L';
    name += "_Scale" + std::to_string(c.dot_scale) + "_Source" + std::to_string(c.source_y);
    name += c.halftone == 6 ? "_Diffused" : "_Dither";
    return name + (c.top_skip ? "_SP" : "");
}

std::vector<BlankCase> BlankCases()
{
    const std::pair<std::vector<int>, std::string> layouts[] = {
        {{8, 7, 6}, "ww-"}, {{8, 7, 6}, "w--"}, {{8, 7, 6}, "---"}, {{5, 5, 5, 5}, "-w--"}, {{6, 6, 6}, "w-w"}};
    std::vector<BlankCase> cases;
    for (const auto &[heights, kinds] : layouts)
        for (int scale : {1, 2})
            for (int source : {300, 600})
                for (int halftone : {3, 6})
                    for (bool sp : {false, true}) cases.push_back({heights, kinds, scale, source, halftone, sp});
    return cases;
}

class BlankPageEnds : public ::testing::TestWithParam<BlankCase> {
protected:
    void SetUp() override { SetBandDriverFactoryForTests(&qrtest::make_production_driver); }
    void TearDown() override { SetBandDriverFactoryForTests(nullptr); }
};

TEST_P(BlankPageEnds, AsTheSameBandsSentWhite)
{
    const BlankCase &c = GetParam();
    BandedCase bc{"blank", 16, c.heights, c.kinds, 1000, 0, c.halftone, false, c.top_skip};
    bc.dot_scale = c.dot_scale;
    bc.source_y = c.source_y;
    const BandedPage page = MakeBandedPage(bc);
    PageRun white;
    {
        const PathSettings one(Path::kOneThread, false);
        white = PrintBanded(page.SentWhite());
    }
    for (int32_t r : white.results) ASSERT_EQ(0, r);
    for (Path path : {Path::kOneThread, Path::kCores3, Path::kCores4, Path::kCores8}) {
        SCOPED_TRACE(testing::Message() << "path " << static_cast<int>(path));
        PageRun run;
        {
            const PathSettings settings(path, false);
            run = PrintBanded(page);
        }
        for (int32_t r : run.results) EXPECT_EQ(0, r);
        EXPECT_TRUE(run.stream == white.stream) << FirstCommandDifference(run.stream, white.stream);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlankPageEnds, ::testing::ValuesIn(BlankCases()),
                         [](const ::testing::TestParamInfo<BlankCase> &info) { return BlankCaseName(info.param); });

} // namespace
