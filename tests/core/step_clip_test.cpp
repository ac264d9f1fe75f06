// A source of twice the printer's lines (1200 down on the 600 x 600 mode) goes to the halftone
// library in steps of four lines, and a step's rows may come from bands of different clips: the
// step is halftoned over the widest work area of its rows. A row prints what it prints alone, at
// both edges of its clip: at dot scale 2 a column is two source pixels and prints only when both
// lie inside the clip (a clip holding no whole column prints nothing, one ending inside a column
// leaves that column out), and where the width is halved (1200 pixels across on 600 dots) two
// columns make a dot, an odd first column taking its partner in and an odd last one left out.
// The pages are held against the same page whose step rows all take the tested row's clip, and
// against the dots the clip alone gives by those rules, typed here from the text. So are flipped
// pages: upside down (FV) each band is walked from its last row up, every s-th row at dot scale s,
// so its pairs and steps count from there; mirrored (FH) each band and its clip are mirrored across
// the page's width before the band driver has them, so a clip [left, right) prints as
// [width - right, width - left) does, its columns and pairs counted from the page's other edge.
// Beside a partner line near white the halftone library may print a few dots outside a row's clip
// (the README's exception): ordered dither is held to the bound the README gives for it
// (NearWhiteBound), and NearWhiteMeasure, a measurement run by hand, gives the README's figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/band_paths.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;
using qrtest::DotSet;

// A clip's pixels [left, right).
struct Clip {
    int left, right;
};

// The source on the 600 x 600 mode, 1200 rows an inch down: its pixels an inch across (1200: two
// columns a printer dot) and the model's dot scale (a column is that many pixels, every such row
// of a band walked).
struct Source {
    int across, dot_scale;
    bool Halved() const { return across == 1200; }
};

// How the page is flipped (the job's FV and FH).
enum class Flip { kNone, kUpsideDown, kMirrored, kBoth };

bool UpsideDown(Flip f)
{
    return f == Flip::kUpsideDown || f == Flip::kBoth;
}

bool Mirrored(Flip f)
{
    return f == Flip::kMirrored || f == Flip::kBoth;
}

// Bands from the page's top, each with its clip; a row is of one grey level across its whole band
// row (inside and outside the clip): 0 black, 255 white.
struct StepPage {
    Source source{600, 2};
    int halftone = 3;
    int width = 16;
    std::vector<int> heights;
    std::vector<Clip> clips;
    std::vector<uint8_t> level; // a row each
    Flip flip = Flip::kNone;
    bool colour = false; // the colour mode (an RGB source of grey pixels), else the black mode
};

// The inked dots of every plane together, by raster: a byte a printer dot, non-zero where one prints.
using InkedRows = std::map<int64_t, std::vector<uint8_t>>;

// The page through the engine API on the black mode (or the colour mode), on one thread (the only
// path of four-line steps), each band in an allocation of exactly its bytes so that the sanitizer
// sees a read past it.
InkedRows PrintedRows(const StepPage &page)
{
    const int rows = static_cast<int>(page.level.size());
    const int channels = page.colour ? 3 : 1;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[page.colour ? 0 : 1], R::kResolutions[0], true, &media);
    ps.src_format = page.colour ? 1 : 0;
    ps.src_resolution = {page.source.across, 1200};
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {page.width, rows};
    // 36/300 inch: the page format's bottom cuts none of the page's rasters.
    ps.src_margin = {0, 144};
    if (UpsideDown(page.flip)) ps.ex_option |= QR_EXO_FV;
    if (Mirrored(page.flip)) ps.ex_option |= QR_EXO_FH;
    qrtest::FakeSpool spool;
    HTOLVI3 job = nullptr;
    const qrtest::BandPathSettings one_thread(qrtest::BandPath::kOneThread);
    EXPECT_EQ(0,
              qrtest::init_sample_job(&job, &ps, qrtest::sample_model_file_at_dot_scale(page.source.dot_scale), spool));
    if (job != nullptr) {
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        // The sample model's print modes dither; its page table diffuses for colour correction 90.
        if (page.halftone == 6) ht.color_correction = 90;
        ht.halftone_type = page.halftone;
        EXPECT_EQ(0, InitPage(job, &ht));
        int top = 0;
        for (size_t b = 0; b < page.heights.size(); ++b) {
            const int h = page.heights[b];
            const int row_bytes = page.width * channels;
            std::vector<uint8_t> bits(static_cast<size_t>(h) * row_bytes, 255);
            for (int y = 0; y < h; ++y)
                std::fill_n(bits.begin() + static_cast<ptrdiff_t>(y) * row_bytes, row_bytes,
                            page.level[static_cast<size_t>(top + y)]);
            tagBANDBMP bmp{row_bytes, bits.data()};
            tagRECT clip{page.clips[b].left, 0, page.clips[b].right, h};
            tagRECT rect{0, top, page.width, top + h};
            EXPECT_EQ(0, BandOut(job, &clip, &bmp, nullptr, &rect, nullptr)) << "band " << b;
            top += h;
        }
        EXPECT_EQ(0, TerminatePage(job));
        EXPECT_EQ(0, DestroyJob(job));
    }
    qre_resUnLoadFile();
    qrtest::DecoderOptions options;
    options.nozzle_pitch = R::kWeaves[R::weave_of(0, 1)].passes;
    options.start_position = R::kHeadTopPosition;
    qrtest::StreamDecoder decoder(options);
    EXPECT_TRUE(decoder.decode(spool.bytes())) << decoder.error();
    InkedRows inked;
    for (const auto &[colour, plane] : decoder.planes())
        for (const auto &[y, row] : plane.rows) {
            std::vector<uint8_t> &to = inked[y];
            to.resize(std::max(to.size(), row.size()));
            for (size_t x = 0; x < row.size(); ++x) to[x] |= row[x];
        }
    return inked;
}

DotSet PrintedDots(const StepPage &page)
{
    DotSet dots;
    for (const auto &[y, row] : PrintedRows(page))
        for (size_t x = 0; x < row.size(); ++x)
            if (row[x] != 0) dots.insert({y, static_cast<int64_t>(x)});
    return dots;
}

// Whether printer dot d of a black row clipped [left, right) prints, from the text alone: column x
// stands for the pixels [s x, s x + s) and prints only when all of them lie inside the clip. Where
// two columns make a dot (2d and 2d + 1), the library takes whole pairs: an odd first column takes
// its partner, the column before it outside the clip, in (the partner's pixels are black too), and
// an odd last column, whose partner lies outside, is left out.
bool DotPrints(const Source &source, Clip clip, int d)
{
    const int s = source.dot_scale;
    const auto inside = [&](int x) { return s * x >= clip.left && s * x + s <= clip.right; };
    if (!source.Halved()) return inside(d);
    const int first = 2 * d, second = 2 * d + 1;
    if (inside(first)) return inside(second);
    return inside(second) && !inside(second - 1); // the clip's first column, odd
}

// The dots a black row prints on raster `raster` by those rules.
DotSet RuleDots(const Source &source, Clip clip, int width, int64_t raster)
{
    DotSet dots;
    for (int d = 0; d < width; ++d)
        if (DotPrints(source, clip, d)) dots.insert({raster, d});
    return dots;
}

// A row as the band driver walks it: its page row (its band's top plus its row in the band) and its
// band's clip as the driver has it, mirrored on a mirrored page.
struct WalkedRow {
    int row;
    Clip clip;
};

// The rows the band driver walks, in order, from the rules: rows 0, s, 2s ... of each band (s the
// dot scale), or on a page upside down rows h - 1, h - 1 - s ... of a band of h rows. Walked row w
// lies on place w % 4 of step w / 4, and only the first row of a pair prints: an even w, on raster
// w / 2. (A band whose clip holds no pixel is not sent: the pages here are made so that its rows
// take what the same band sent white takes, AddStep.)
std::vector<WalkedRow> Walk(const StepPage &page)
{
    const int s = page.source.dot_scale;
    std::vector<WalkedRow> walk;
    int top = 0;
    for (size_t b = 0; b < page.heights.size(); top += page.heights[b], ++b) {
        const int h = page.heights[b];
        const Clip c = page.clips[b];
        const Clip clip = Mirrored(page.flip) ? Clip{page.width - c.right, page.width - c.left} : c;
        for (int i = 0; i * s < h; ++i) walk.push_back({top + (UpsideDown(page.flip) ? h - 1 - i * s : i * s), clip});
    }
    return walk;
}

// The dots the page's black rows print by the rules.
DotSet BlackRowDots(const StepPage &page)
{
    DotSet dots;
    const std::vector<WalkedRow> walk = Walk(page);
    for (size_t w = 0; w < walk.size(); w += 2) {
        if (page.level[static_cast<size_t>(walk[w].row)] != 0) continue;
        const DotSet row = RuleDots(page.source, walk[w].clip, page.width, static_cast<int64_t>(w / 2));
        dots.insert(row.begin(), row.end());
    }
    return dots;
}

// One walked row of a step: its band's clip and its level.
struct StepRow {
    Clip clip;
    uint8_t level;
};

// Adds a step of four walked rows to the page. Unflipped, each row is a band of one row. Upside
// down, bands are walked from their last row up and the rows the walk passes over are black: the
// pair of places `pair` (0: places 0 and 1, 1: places 2 and 3) is one band of the first place's
// clip, of 2s rows or, on `shorter` steps, s + 1 (at dot scale 2 rows 3 and 1 of 4 are walked, or
// rows 2 and 0 of 3; at dot scale 1 both rows of 2), and every other place is a band of s rows (at
// dot scale 2 its row 1 is walked). A band whose clip holds no pixel is not sent and its rows become
// a gap: bands of s rows take one walked row each there, whichever height the driver takes the
// page's bands to have, as the same bands sent white do.
void AddStep(StepPage &page, const std::array<StepRow, 4> &rows, int pair, bool shorter)
{
    const bool flipped = UpsideDown(page.flip);
    const int s = page.source.dot_scale;
    for (size_t j = 0; j < 4; ++j) {
        const bool paired = flipped && static_cast<int>(j / 2) == pair;
        const int h = !flipped ? 1 : !paired ? s : shorter ? s + 1 : 2 * s;
        std::vector<uint8_t> band(static_cast<size_t>(h), 0);
        band[static_cast<size_t>(h - 1)] = rows[j].level;
        if (paired) band[static_cast<size_t>(h - 1 - s)] = rows[j + 1].level;
        page.heights.push_back(h);
        page.clips.push_back(rows[j].clip);
        page.level.insert(page.level.end(), band.begin(), band.end());
        if (paired) ++j;
    }
}

// ---- the examples of the fault, typed by hand ----------------------------------------------------

struct ExampleCase {
    const char *name;
    Source source;
    int width;
    std::vector<int> heights;
    std::vector<Clip> clips;
    int inked_row;
    int64_t raster;         // the inked row's raster
    int first_dot, end_dot; // the dots [first, end) it prints there
    Flip flip = Flip::kNone;
};

void PrintTo(const ExampleCase &c, std::ostream *os)
{
    *os << c.name;
}

class StepClipExamples : public ::testing::TestWithParam<ExampleCase> {};

// Only one row inked: the step's other rows reach further than its clip, and the row prints the
// dots its own clip gives, as it does where every band takes its clip.
TEST_P(StepClipExamples, PrintOnlyTheRowsOwnColumns)
{
    const ExampleCase &c = GetParam();
    for (int halftone : {3, 6}) {
        SCOPED_TRACE(testing::Message() << "halftone " << halftone);
        StepPage page{c.source, halftone, c.width, c.heights, c.clips, {}, c.flip};
        for (int h : c.heights)
            for (int y = 0; y < h; ++y)
                page.level.push_back(static_cast<int>(page.level.size()) == c.inked_row ? 0 : 255);
        DotSet want;
        for (int d = c.first_dot; d < c.end_dot; ++d) want.insert({c.raster, d});
        const DotSet got = PrintedDots(page);
        EXPECT_EQ(want, got) << qrtest::dot_differences(got, want);
        // Every band in the inked row's clip.
        int top = 0;
        for (size_t b = 0; b < c.heights.size(); top += c.heights[b], ++b)
            if (c.inked_row >= top && c.inked_row < top + c.heights[b])
                std::fill(page.clips.begin(), page.clips.end(), c.clips[b]);
        EXPECT_EQ(want, PrintedDots(page)) << "every band in the row's clip";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepClipExamples,
    ::testing::Values(
        // 1200 x 1200 on 600 x 600: the clip [2, 3) of row 2 holds no whole column (column 1 is
        // pixels 2 and 3), so the row prints nothing, though its step reaches from pixel 0.
        ExampleCase{"NoWholeColumnHalved",
                    {1200, 2},
                    16,
                    {1, 1, 1, 1, 4},
                    {{0, 16}, {0, 16}, {2, 3}, {15, 16}, {1, 2}},
                    2,
                    1,
                    0,
                    0},
        // 600 x 1200 on 600 x 600: the clip [0, 19) of row 2 ends inside column 9 (pixels 18 and
        // 19), so the row prints columns 0 to 8, though the rows around it reach pixel 19.
        ExampleCase{"EndInsideAColumn", {600, 2}, 20, {1, 1, 1, 1}, {{0, 20}, {0, 20}, {0, 19}, {0, 20}}, 2, 1, 0, 9},
        // Upside down, 1200 x 1200 on 600 x 600 at dot scale 1: the band of rows 1 to 4 is walked
        // 4, 3, 2 (places 1 to 3 of step 0) and then 1, which starts step 1 beside the rows of the
        // wider band below it (walked 7, 6, 5), and prints on raster 2. Its clip [5, 13) takes
        // column 4, the partner of its odd first column, in and holds pairs 2 to 5.
        ExampleCase{"UpsideDownBandAcrossSteps",
                    {1200, 1},
                    16,
                    {1, 4, 3},
                    {{0, 16}, {5, 13}, {0, 16}},
                    1,
                    2,
                    2,
                    6,
                    Flip::kUpsideDown},
        // Upside down, 600 x 1200 on 600 x 600 at dot scale 2: of the band of rows 1 to 4 only rows
        // 4 and 2 are walked (places 1 and 2), so row 2 prints on raster 1, its clip [0, 19) ending
        // inside column 9: columns 0 to 8. (Walked from the top it would be rows 1 and 3.)
        ExampleCase{"UpsideDownEveryOtherRow",
                    {600, 2},
                    20,
                    {1, 4, 1},
                    {{0, 20}, {0, 19}, {0, 20}},
                    2,
                    1,
                    0,
                    9,
                    Flip::kUpsideDown},
        // Mirrored, 1200 x 1200 on 600 x 600 at dot scale 2, 17 pixels across: the clip [2, 13) of
        // row 2 prints as [4, 15), which ends inside column 7 (pixels 14 and 15): columns 2 to 6,
        // the pairs (2, 3) and (4, 5), dots 1 and 2, and the odd last column 6 left out, though the
        // rows around it reach pixel 17. Unmirrored it would print dots 0 to 2.
        ExampleCase{"MirroredEndInsideAColumn",
                    {1200, 2},
                    17,
                    {1, 1, 1, 1},
                    {{0, 17}, {0, 17}, {2, 13}, {0, 17}},
                    2,
                    1,
                    1,
                    3,
                    Flip::kMirrored}),
    [](const ::testing::TestParamInfo<ExampleCase> &info) { return std::string(info.param.name); });

// ---- every clip start against every end ----------------------------------------------------------

// The clips of a step's other rows around the tested row's [L, R) on a page W pixels wide: wider on
// both sides, on the left only, on the right only, clips of no whole column spread to both edges,
// and narrower ones (empty where the tested clip holds a pixel or two).
enum Layout { kWider, kWiderLeft, kWiderRight, kNoWholeColumns, kNarrower, kLayouts };
const char *const kLayoutNames[] = {"wider", "wider on the left", "wider on the right", "no whole columns", "narrower"};

std::vector<Clip> Neighbours(Layout layout, Clip c, int width)
{
    switch (layout) {
    case kWider: return {{0, width}, {0, width}, {0, width}};
    case kWiderLeft: return {{0, c.right}, {0, c.right}, {0, c.right}};
    case kWiderRight: return {{c.left, width}, {c.left, width}, {c.left, width}};
    case kNoWholeColumns: return {{1, 2}, {width - 1, width}, {2, 3}};
    default: {
        const int left = std::min(c.left + 1, c.right), right = std::max(left, c.right - 1);
        return {{left, c.right}, {c.left, std::max(c.left, c.right - 1)}, {left, right}};
    }
    }
}

struct StepClipCase {
    Source source;
    int halftone;
    int width;
    Flip flip = Flip::kNone;
};

std::string CaseName(const StepClipCase &c)
{
    static const char *const kFlipNames[] = {"", "_UpsideDown", "_Mirrored", "_UpsideDownMirrored"};
    return std::string(c.source.Halved() ? "Halved" : "Source600") + "_Scale" + std::to_string(c.source.dot_scale) +
           "_Width" + std::to_string(c.width) + (c.halftone == 6 ? "_Diffused" : "_Dither") +
           kFlipNames[static_cast<int>(c.flip)];
}

// One step a tested row: its layout, its place in the step, its clip.
struct Tested {
    Layout layout;
    int position;
    Clip clip;
};

void PrintTo(const StepClipCase &c, std::ostream *os)
{
    *os << CaseName(c);
}

class StepClips : public ::testing::TestWithParam<StepClipCase> {};

// Every clip start L = 0 to 7 against every end R up to the page's width, each tested row alone
// inked (black inside and outside its clip) in a step of four one-row bands whose other rows take
// the layout's clips: on the first row of either pair (places 0 and 2, rasters 2k and 2k + 1 of
// step k) and on a second row (place 1 or 3), which prints nothing. The steps lie one under the
// other on one page, each inked row apart from the others, and the page is held dot for dot
// against the same page with every row of each step in its tested row's clip (the other steps
// print nothing either way), and against the rules' dots of each tested row's clip alone. The same
// page with every row black is held against the rules' dots of each step's first rows of pairs.
// Upside down, the tested row's pair is one band of its clip, walked from its last row up (AddStep).
TEST_P(StepClips, EachRowPrintsWhatItsOwnClipGives)
{
    const StepClipCase &c = GetParam();
    std::vector<Tested> tested;
    for (int layout = 0; layout < kLayouts; ++layout)
        for (int left = 0; left < 8; ++left)
            for (int right = left + 1; right <= c.width; ++right)
                for (int position : {0, 2, 1 + 2 * ((left + right) % 2)})
                    tested.push_back({static_cast<Layout>(layout), position, {left, right}});
    StepPage page{c.source, c.halftone, c.width, {}, {}, {}, c.flip};
    StepPage alone = page;
    for (size_t k = 0; k < tested.size(); ++k) {
        const Tested &t = tested[k];
        const std::vector<Clip> others = Neighbours(t.layout, t.clip, c.width);
        std::array<StepRow, 4> rows{}, own{};
        for (int j = 0, o = 0; j < 4; ++j) {
            // Upside down the pair's other place shares the tested row's band.
            const bool with_tested = j == t.position || (UpsideDown(c.flip) && j / 2 == t.position / 2);
            const Clip clip = with_tested ? t.clip : others[static_cast<size_t>(o++)];
            const uint8_t level = j == t.position ? 0 : 255;
            rows[static_cast<size_t>(j)] = {clip, level};
            own[static_cast<size_t>(j)] = {t.clip, level};
        }
        AddStep(page, rows, t.position / 2, k % 2 != 0);
        AddStep(alone, own, t.position / 2, k % 2 != 0);
    }
    // Only the first row of a pair prints: walked row 4k + p on raster 2k + p / 2.
    const DotSet want = BlackRowDots(page);
    const DotSet got = PrintedDots(page);
    const DotSet reference = PrintedDots(alone);
    // The tested rows whose step prints otherwise than the rules or the clip alone give.
    int shown = 0;
    for (size_t k = 0; k < tested.size() && shown < 12; ++k) {
        const auto step = [&](const DotSet &dots) {
            DotSet in;
            for (auto it = dots.lower_bound({2 * static_cast<int64_t>(k), INT64_MIN});
                 it != dots.end() && it->first < 2 * static_cast<int64_t>(k) + 2; ++it)
                in.insert(*it);
            return in;
        };
        const Tested &t = tested[k];
        const DotSet g = step(got), w = step(want), a = step(reference);
        if (g == w && g == a) continue;
        ++shown;
        ADD_FAILURE() << "clip [" << t.clip.left << ", " << t.clip.right << ") on place " << t.position << " of step "
                      << k << ", the other rows " << kLayoutNames[t.layout] << ": against the rules "
                      << qrtest::dot_differences(g, w) << "; against the clip alone " << qrtest::dot_differences(g, a);
    }
    EXPECT_TRUE(want == got) << qrtest::dot_differences(got, want);
    EXPECT_TRUE(reference == got) << qrtest::dot_differences(got, reference);

    // Every row black: a row beside rows of full ink (far from white, so that the halftoning
    // couples no dot of theirs to it) still prints its own clip's dots only, on both pairs of each
    // step.
    StepPage inked = page;
    std::fill(inked.level.begin(), inked.level.end(), uint8_t{0});
    const DotSet want_inked = BlackRowDots(inked);
    const DotSet got_inked = PrintedDots(inked);
    EXPECT_TRUE(want_inked == got_inked) << "every row black: " << qrtest::dot_differences(got_inked, want_inked);
}

// The halftone library couples the two lines it halftones in a step: the colour conversion gives
// a block of two pixels on each line their mean where its four levels lie within 25 of one
// another, and hybrid diffusion places the step's dots on either line. A row's pixels outside its
// clip read white, so beside a step row within 25 of white it may print a few dots there (the
// exception the README names); beside rows of level 229 or darker it prints none, whatever its own
// level. Each step here holds a row of each level on a clip that prints from an odd pixel to one
// inside a column (on a mirrored page the clip mirrored to it), its pair's partner on the next line
// at each level far from white across the page (upside down, the row's pair is one band of its
// clip, walked from its last row up).
TEST_P(StepClips, RowsBesideLevelsFarFromWhitePrintNothingOutsideTheClip)
{
    const StepClipCase &c = GetParam();
    const Clip printed{5, 13}, wide{0, c.width};
    const Clip own = Mirrored(c.flip) ? Clip{c.width - printed.right, c.width - printed.left} : printed;
    StepPage page{c.source, c.halftone, c.width, {}, {}, {}, c.flip};
    bool shorter = false;
    for (int other : {229, 200, 128, 64, 0})
        for (int level : {254, 250, 240, 230, 200, 128, 0}) {
            const std::array<StepRow, 4> rows{StepRow{own, static_cast<uint8_t>(level)},
                                              StepRow{UpsideDown(c.flip) ? own : wide, 255},
                                              StepRow{wide, static_cast<uint8_t>(other)}, StepRow{wide, 255}};
            AddStep(page, rows, 0, shorter);
            shorter = !shorter;
        }
    const DotSet allowed = RuleDots(c.source, printed, c.width, 0);
    int inked = 0;
    for (const auto &[raster, dot] : PrintedDots(page)) {
        if (raster % 2 != 0) continue;
        EXPECT_TRUE(allowed.count({0, dot}) != 0)
            << "a dot at " << dot << " on raster " << raster << " of step " << raster / 2 << ", outside the clip";
        ++inked;
    }
    EXPECT_GT(inked, 0);
}

std::vector<StepClipCase> StepClipCases()
{
    std::vector<StepClipCase> cases;
    for (const Source source : {Source{600, 2}, Source{1200, 2}, Source{1200, 1}})
        for (int width : {16, 17})
            for (int halftone : {3, 6}) cases.push_back({source, halftone, width});
    // Flipped pages: each flip on every source and width, on either halftoning.
    for (const Source source : {Source{600, 2}, Source{1200, 2}, Source{1200, 1}})
        for (int width : {16, 17}) {
            cases.push_back({source, width == 16 ? 3 : 6, width, Flip::kUpsideDown});
            cases.push_back({source, width == 16 ? 6 : 3, width, Flip::kMirrored});
        }
    // Both at once, on the halved width at dot scale 2 and an odd width.
    cases.push_back({Source{1200, 2}, 3, 17, Flip::kBoth});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Clips, StepClips, ::testing::ValuesIn(StepClipCases()),
                         [](const ::testing::TestParamInfo<StepClipCase> &info) { return CaseName(info.param); });

// ---- beside a light partner: what a row prints outside its clip ---------------------------------

// The printer dot of pixel x: a column is s pixels, and where the width is halved two columns
// make a dot.
int DotOfPixel(const Source &source, int x)
{
    return x / (source.dot_scale * (source.Halved() ? 2 : 1));
}

// How far dot d lies from the clip: 0 on a dot that holds one of its pixels, else the dots from
// the nearest such dot.
int DotsFromClip(const Source &source, Clip clip, int d)
{
    const int first = DotOfPixel(source, clip.left), last = DotOfPixel(source, clip.right - 1);
    return d < first ? first - d : d > last ? d - last : 0;
}

// One step of a near-white page: the tested row (its clip and level) on place `position` (0 or
// 2: the first row of either pair, the rows the halftone library takes), its partner line (the
// other pair's first row) at `partner` across the page, the pairs' second rows white.
void AddPartnerStep(StepPage &page, int position, Clip clip, int level, int partner)
{
    const Clip wide{0, page.width};
    std::array<StepRow, 4> rows{StepRow{wide, 255}, StepRow{wide, 255}, StepRow{wide, 255}, StepRow{wide, 255}};
    rows[static_cast<size_t>(position)] = {clip, static_cast<uint8_t>(level)};
    rows[static_cast<size_t>(2 - position)] = {wide, static_cast<uint8_t>(partner)};
    AddStep(page, rows, 0, false);
}

// The dots step k's tested row prints on its raster (2k + position / 2) outside what its clip
// gives a black row by the rules (DotPrints), with their distance from the clip.
std::vector<std::pair<int, int>> DotsOutside(const InkedRows &printed, const Source &source, Clip clip, int64_t step,
                                             int position)
{
    std::vector<std::pair<int, int>> outside;
    const auto it = printed.find(2 * step + position / 2);
    if (it == printed.end()) return outside;
    for (size_t d = 0; d < it->second.size(); ++d)
        if (it->second[d] != 0 && !DotPrints(source, clip, static_cast<int>(d)))
            outside.push_back({static_cast<int>(d), DotsFromClip(source, clip, static_cast<int>(d))});
    return outside;
}

struct NearWhiteCase {
    bool colour;
    Source source;
    int halftone;
    int width;
};

std::string NearWhiteName(const NearWhiteCase &c)
{
    return std::string(c.colour ? "Colour" : "Black") + (c.source.Halved() ? "_Halved" : "_Source600") + "_Scale" +
           std::to_string(c.source.dot_scale) + "_Width" + std::to_string(c.width) +
           (c.halftone == 6 ? "_Diffused" : "_Dither");
}

void PrintTo(const NearWhiteCase &c, std::ostream *os)
{
    *os << NearWhiteName(c);
}

// A tested row: its own level and clip, its place (0 or 2), its partner line's level.
struct PartnerCase {
    int level, partner, position;
    Clip clip;
};

// The cases in an order drawn from `seed` (Fisher-Yates on a 64-bit Mersenne twister, whose
// sequence the standard fixes): what a row prints outside its clip depends on the rows halftoned
// before it, ordered dither too (a page whose steps repeat one pattern showed other rows than the
// same steps mixed).
void Mix(std::vector<PartnerCase> &cases, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    for (size_t i = cases.size(); i > 1; --i) std::swap(cases[i - 1], cases[static_cast<size_t>(rng() % i)]);
}

// Each case's dots outside what its clip gives, the cases printed a step each in their order, on
// pages of up to 16384 steps.
std::vector<std::vector<std::pair<int, int>>> DotsOutsideOfEach(const NearWhiteCase &c,
                                                                const std::vector<PartnerCase> &cases)
{
    constexpr size_t kPage = 16384;
    std::vector<std::vector<std::pair<int, int>>> outside;
    for (size_t from = 0; from < cases.size(); from += kPage) {
        const size_t end = std::min(cases.size(), from + kPage);
        StepPage page{c.source, c.halftone, c.width, {}, {}, {}, Flip::kNone, c.colour};
        for (size_t k = from; k < end; ++k)
            AddPartnerStep(page, cases[k].position, cases[k].clip, cases[k].level, cases[k].partner);
        const InkedRows printed = PrintedRows(page);
        for (size_t k = from; k < end; ++k)
            outside.push_back(
                DotsOutside(printed, c.source, cases[k].clip, static_cast<int64_t>(k - from), cases[k].position));
    }
    return outside;
}

class NearWhiteBound : public ::testing::TestWithParam<NearWhiteCase> {};

// Ordered dither, beside a partner line within 25 of white (230 to 254): the conversion gives a
// block of two pixels on each line their mean, so the row's pixels outside its clip, which read
// white, may take a light level and print a dot anywhere along the row, whatever the row's own
// level. The README's bound, as measured: at most one such dot among printer dots 8m to 8m + 7 of
// the row; none beside a partner of 229 or darker; and beside a white one none on a row of 229 or
// darker (its pixels inside the clip lie more than 25 from white). Own levels and partners at both
// edges of those ranges, clips from every start 0 to 11 (one pixel, three, and to the page's
// edge), on either pair's first row, the steps mixed, on rows of one, two and four such groups.
TEST_P(NearWhiteBound, AtMostOneDotOutsideTheClipInEightDots)
{
    const NearWhiteCase &c = GetParam();
    std::vector<PartnerCase> cases;
    for (int partner : {229, 230, 244, 253, 254, 255})
        for (int level : {0, 128, 229, 230, 254, 255})
            for (int position : {0, 2})
                for (int left = 0; left < 12; ++left)
                    for (int right : {left + 1, left + 3, c.width})
                        cases.push_back({level, partner, position, {left, std::min(right, c.width)}});
    Mix(cases, 93);
    const std::vector<std::vector<std::pair<int, int>>> outside = DotsOutsideOfEach(c, cases);
    int rows_outside = 0, shown = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
        const PartnerCase &t = cases[k];
        const std::vector<std::pair<int, int>> &dots = outside[k];
        if (dots.empty()) continue;
        ++rows_outside;
        std::map<int, int> in_eight;
        for (const auto &d : dots) ++in_eight[d.first / 8];
        const bool crowded = std::any_of(in_eight.begin(), in_eight.end(), [](const auto &g) { return g.second > 1; });
        const bool none = t.partner <= 229 || (t.partner == 255 && t.level <= 229);
        if ((none || crowded) && ++shown <= 8)
            ADD_FAILURE() << "level " << t.level << " clipped [" << t.clip.left << ", " << t.clip.right << ") on place "
                          << t.position << " of step " << k << " beside " << t.partner << ": " << dots.size()
                          << " dots outside, the first at " << dots[0].first << ", " << dots[0].second
                          << " dots from the clip";
    }
    RecordProperty("rows_outside", rows_outside);
}

// Rows of 8, 16 and 32 printer dots (the 1200-pixel rows two columns a dot, at dot scale 2 two
// pixels a column); the colour mode, whose page is grey, as the black mode.
INSTANTIATE_TEST_SUITE_P(Clips, NearWhiteBound,
                         ::testing::Values(NearWhiteCase{false, {600, 2}, 3, 32},
                                           NearWhiteCase{false, {1200, 2}, 3, 33},
                                           NearWhiteCase{false, {1200, 1}, 3, 64},
                                           NearWhiteCase{true, {600, 2}, 3, 17}),
                         [](const ::testing::TestParamInfo<NearWhiteCase> &info) { return NearWhiteName(info.param); });

class NearWhiteMeasure : public ::testing::TestWithParam<NearWhiteCase> {};

// A measurement, not a check (--gtest_also_run_disabled_tests --gtest_filter='*NearWhiteMeasure*'):
// every own level of kLevels beside every partner of 229 to 255 across the page, on either pair's
// first row, with 126 clips (every start 0 to 11 against every end on a 16-pixel row; on wider
// rows as many drawn from those), the steps mixed (Mix). It prints, for each own level and group
// of partners, the cases whose row printed a dot outside what its clip gives, of the cases; how
// many dots such rows printed, and the most among eight printer dots from a multiple of 8; and how
// far from their clips the dots lay.
TEST_P(NearWhiteMeasure, DISABLED_DotsOutsideTheClip)
{
    const NearWhiteCase &c = GetParam();
    static constexpr int kLevels[] = {0, 64, 128, 192, 220, 229, 230, 234, 238, 244, 250, 254, 255};
    struct Group {
        int first, last;
    };
    static constexpr Group kPartners[] = {{229, 229}, {230, 237}, {238, 244}, {245, 253}, {254, 254}, {255, 255}};
    std::vector<Clip> all;
    for (int left = 0; left < 12 && left < c.width; ++left)
        for (int right = left + 1; right <= c.width; ++right) all.push_back({left, right});
    std::mt19937_64 rng(0x4E57 + static_cast<uint64_t>(c.width));
    std::vector<PartnerCase> cases;
    for (int level : kLevels)
        for (int partner = 229; partner <= 255; ++partner)
            for (int position : {0, 2})
                for (size_t i = 0; i < 126; ++i)
                    cases.push_back({level, partner, position,
                                     all.size() == 126 ? all[i] : all[static_cast<size_t>(rng() % all.size())]});
    Mix(cases, rng());
    const std::vector<std::vector<std::pair<int, int>>> outside = DotsOutsideOfEach(c, cases);
    std::map<std::pair<int, int>, std::pair<int, int>> tally; // (level, group) -> (cases outside, cases)
    std::map<int, int> by_distance;                           // dots outside by dots from the clip
    std::map<int, int> by_count;                              // rows by their dots outside
    int most_in_eight = 0; // the most dots outside a row printed among printer dots 8m to 8m + 7
    for (size_t k = 0; k < cases.size(); ++k) {
        size_t g = 0;
        while (cases[k].partner > kPartners[g].last) ++g;
        auto &[hit, of] = tally[{cases[k].level, static_cast<int>(g)}];
        ++of;
        if (outside[k].empty()) continue;
        ++hit;
        ++by_count[static_cast<int>(outside[k].size())];
        std::map<int, int> in_eight;
        for (const auto &o : outside[k]) {
            ++by_distance[o.second];
            most_in_eight = std::max(most_in_eight, ++in_eight[o.first / 8]);
        }
    }
    std::ostringstream out;
    out << NearWhiteName(c) << ": rows outside / rows, by own level (rows) and partner (columns)\n      ";
    for (const Group &g : kPartners) out << std::setw(12) << (std::to_string(g.first) + "-" + std::to_string(g.last));
    for (int level : kLevels) {
        out << "\n  " << std::setw(3) << level << " ";
        for (size_t g = 0; g < std::size(kPartners); ++g) {
            const auto &[hit, of] = tally[{level, static_cast<int>(g)}];
            out << std::setw(12) << (std::to_string(hit) + "/" + std::to_string(of));
        }
    }
    out << "\n  rows by dots outside:";
    for (const auto &[n, rows] : by_count) out << " " << rows << " with " << n << ";";
    out << " at most " << most_in_eight << " among dots 8m to 8m + 7";
    out << "\n  dots by dots from the clip:";
    for (const auto &[d, n] : by_distance) out << " " << n << " at " << d << ";";
    std::printf("%s\n", out.str().c_str());
}

std::vector<NearWhiteCase> NearWhiteCases()
{
    std::vector<NearWhiteCase> cases;
    for (int halftone : {3, 6})
        for (bool colour : {false, true})
            for (const Source source : {Source{600, 2}, Source{1200, 2}, Source{1200, 1}})
                for (int width : {16, 17, 32, 64}) cases.push_back({colour, source, halftone, width});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Measure, NearWhiteMeasure, ::testing::ValuesIn(NearWhiteCases()),
                         [](const ::testing::TestParamInfo<NearWhiteCase> &info) { return NearWhiteName(info.param); });

} // namespace
