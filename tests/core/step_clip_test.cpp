// A source of twice the printer's lines (1200 down on the 600 x 600 mode) goes to the halftone
// library in steps of four lines, and a step's rows may come from bands of different clips: the
// step is halftoned over the widest work area of its rows. A row prints what it prints alone, at
// both edges of its clip: at dot scale 2 a column is two source pixels and prints only when both
// lie inside the clip (a clip holding no whole column prints nothing, one ending inside a column
// leaves that column out), and where the width is halved (1200 pixels across on 600 dots) two
// columns make a dot, an odd first column taking its partner in and an odd last one left out.
// The pages are held against the same page whose step rows all take the tested row's clip, and
// against the dots the clip alone gives by those rules, typed here from the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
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

// Bands from the page's top, each with its clip; a row is of one grey level across its whole band
// row (inside and outside the clip): 0 black, 255 white.
struct StepPage {
    Source source{600, 2};
    int halftone = 3;
    int width = 16;
    std::vector<int> heights;
    std::vector<Clip> clips;
    std::vector<uint8_t> level; // a row each
};

// The page through the engine API on the black mode, on one thread (the only path of four-line
// steps), each band in an allocation of exactly its bytes so that the sanitizer sees a read past it.
DotSet PrintedDots(const StepPage &page)
{
    const int rows = static_cast<int>(page.level.size());
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[1], R::kResolutions[0], true, &media);
    ps.src_format = 0;
    ps.src_resolution = {page.source.across, 1200};
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {page.width, rows};
    // 36/300 inch: the page format's bottom cuts none of the page's rasters.
    ps.src_margin = {0, 144};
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
            std::vector<uint8_t> bits(static_cast<size_t>(h) * page.width, 255);
            for (int y = 0; y < h; ++y)
                std::fill_n(bits.begin() + static_cast<ptrdiff_t>(y) * page.width, page.width,
                            page.level[static_cast<size_t>(top + y)]);
            tagBANDBMP bmp{page.width, bits.data()};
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
    return qrtest::decoded_dots(decoder);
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
        StepPage page{c.source, halftone, c.width, c.heights, c.clips, {}};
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
        ExampleCase{"EndInsideAColumn", {600, 2}, 20, {1, 1, 1, 1}, {{0, 20}, {0, 20}, {0, 19}, {0, 20}}, 2, 1, 0, 9}),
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
};

std::string CaseName(const StepClipCase &c)
{
    return std::string(c.source.Halved() ? "Halved" : "Source600") + "_Scale" + std::to_string(c.source.dot_scale) +
           "_Width" + std::to_string(c.width) + (c.halftone == 6 ? "_Diffused" : "_Dither");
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
TEST_P(StepClips, EachRowPrintsWhatItsOwnClipGives)
{
    const StepClipCase &c = GetParam();
    std::vector<Tested> tested;
    for (int layout = 0; layout < kLayouts; ++layout)
        for (int left = 0; left < 8; ++left)
            for (int right = left + 1; right <= c.width; ++right)
                for (int position : {0, 2, 1 + 2 * ((left + right) % 2)})
                    tested.push_back({static_cast<Layout>(layout), position, {left, right}});
    StepPage page{c.source, c.halftone, c.width, {}, {}, {}};
    StepPage alone = page;
    DotSet want;
    for (size_t k = 0; k < tested.size(); ++k) {
        const Tested &t = tested[k];
        const std::vector<Clip> others = Neighbours(t.layout, t.clip, c.width);
        for (int j = 0, o = 0; j < 4; ++j) {
            page.heights.push_back(1);
            page.clips.push_back(j == t.position ? t.clip : others[static_cast<size_t>(o++)]);
            page.level.push_back(j == t.position ? 0 : 255);
            alone.clips.push_back(t.clip);
        }
        // Only the first row of a pair prints: walked row 4k + p on raster 2k + p / 2.
        if (t.position % 2 == 0) {
            const DotSet row = RuleDots(c.source, t.clip, c.width, static_cast<int64_t>(2 * k) + t.position / 2);
            want.insert(row.begin(), row.end());
        }
    }
    alone.heights = page.heights;
    alone.level = page.level;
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
    DotSet want_inked;
    for (size_t k = 0; k < tested.size(); ++k)
        for (int p : {0, 2}) {
            const DotSet row = RuleDots(c.source, inked.clips[4 * k + static_cast<size_t>(p)], c.width,
                                        static_cast<int64_t>(2 * k) + p / 2);
            want_inked.insert(row.begin(), row.end());
        }
    const DotSet got_inked = PrintedDots(inked);
    EXPECT_TRUE(want_inked == got_inked) << "every row black: " << qrtest::dot_differences(got_inked, want_inked);
}

// The halftone library couples the two lines it halftones in a step: the colour conversion gives
// a block of two pixels on each line their mean where its four levels lie within 25 of one
// another, and hybrid diffusion places the step's dots on either line. A row's pixels outside its
// clip read white, so beside a step row within 25 of white it may print a few dots there (the
// exception the README names); beside rows of level 229 or darker it prints none, whatever its own
// level. Each step here holds a row of each level on a clip from an odd pixel to one inside a
// column, its pair's partner on the next line at each level far from white across the page.
TEST_P(StepClips, RowsBesideLevelsFarFromWhitePrintNothingOutsideTheClip)
{
    const StepClipCase &c = GetParam();
    const Clip own{5, 13}, wide{0, c.width};
    StepPage page{c.source, c.halftone, c.width, {}, {}, {}};
    for (int other : {229, 200, 128, 64, 0})
        for (int level : {254, 250, 240, 230, 200, 128, 0})
            for (int j = 0; j < 4; ++j) {
                page.heights.push_back(1);
                page.clips.push_back(j == 0 ? own : wide);
                page.level.push_back(static_cast<uint8_t>(j == 0 ? level : j == 2 ? other : 255));
            }
    const DotSet allowed = RuleDots(c.source, own, c.width, 0);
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
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Clips, StepClips, ::testing::ValuesIn(StepClipCases()),
                         [](const ::testing::TestParamInfo<StepClipCase> &info) { return CaseName(info.param); });

} // namespace
