// The skip of blank lines at the top of a page when the band's rows are not walked one by one from
// the top: bands walked bottom-up (vertical flip) and bands of which only every s-th row and pixel
// is used (sub-sampling). The skip is the number of printer lines before the first line that
// prints, so it counts the lines walked before that line, not the band rows above it. The page
// printed on one thread and on the per-ink path is checked against a reference built here from the
// input rows: every line at its place on the page (the skip plus the line's position), with the
// dots the fake library makes of its source row, and no other line with dots.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/intent_x.h"
#include "support/band_paths.h"
#include "support/band_rig.h"
#include "support/loaded_sample_model.h"
#include "support/sample_model.h"

namespace {

using qrtest::BandRig;
using qrtest::BandRigOptions;
using qrtest::FakeZrk;
using qrtest::RecordingOutput;
using qrtest::TestBand;

constexpr int kBandRows = 16;
constexpr int kWidth = 16;

// Per band, which rows carry content (1). A blank band, then a band whose content starts and
// ends inside it (blank rows above and below), then bands with blank rows between content rows.
std::vector<std::vector<int>> BlankTopPage()
{
    std::vector<std::vector<int>> bands;
    bands.push_back(std::vector<int>(kBandRows, 0));
    std::vector<int> second(kBandRows, 0);
    for (int r = 9; r < 14; ++r) second[static_cast<size_t>(r)] = 1;
    bands.push_back(second);
    for (int b = 2; b < 6; ++b) {
        std::vector<int> rows(kBandRows, 1);
        rows[static_cast<size_t>(b)] = rows[static_cast<size_t>(b + 7)] = 0;
        bands.push_back(rows);
    }
    return bands;
}

// Forces one path while it lives.
struct PerInkPolicy {
    explicit PerInkPolicy(bool per_ink) : saved(CIntentX::SetPerInkPolicyForTests(per_ink ? 1 : 0)) {}
    ~PerInkPolicy() { CIntentX::SetPerInkPolicyForTests(saved); }
    const int saved;
};

using Page = std::map<int, std::vector<uint8_t>>; // page line -> the line's plane bytes

bool Inked(const std::vector<uint8_t> &bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; });
}

// The position of the first line handed on with dots, or -1.
int FirstInkedPosition(const RecordingOutput &out)
{
    for (const RecordingOutput::Line &line : out.lines)
        if (!line.blank && Inked(line.bytes)) return static_cast<int>(line.position);
    return -1;
}

struct PageRun {
    int result = 0;
    int skip = 0;
    bool per_ink_used = false;
    Page printed;   // lines with dots, at skip + position
    Page reference; // what the input rows give, placed as they are walked
};

PageRun PrintPage(const BandRigOptions &o, bool per_ink, const std::vector<std::vector<int>> &bands = BlankTopPage())
{
    const PerInkPolicy policy(per_ink);
    BandRig rig(o);
    PageRun run;
    run.result = rig.Start();
    if (run.result != 0) return run;
    // The page is longer than the engine's shortest page: the skip runs until the first dots.
    rig.driver->SetMinimumLength(8);
    run.per_ink_used = rig.driver->UsesParallelPath();
    const int s = o.sub_step, f = o.f;
    const int bytes_per_plane = static_cast<int>(rig.buffer.BytesPerPlaneLine());
    const int pixel = rig.PixelBytes();
    // Lines of the page in the order they are walked: each band's rows top-down, or bottom-up when
    // flipped, every s-th row from the first walked, each row f printer lines.
    std::vector<std::vector<uint8_t>> walked;
    int top = 0;
    for (const std::vector<int> &content : bands) {
        const int rows = static_cast<int>(content.size());
        TestBand band = rig.Band(top, content);
        band.clip = {0, 0, o.width, rows};
        const std::vector<uint8_t> input = band.bits;
        run.result = rig.Out(band);
        if (run.result != 0) return run;
        for (int i = 0; i * s < rows; ++i) {
            const int r = o.flip_v != 0 ? rows - 1 - i * s : i * s;
            for (int copy = 0; copy < f; ++copy) {
                std::vector<uint8_t> line;
                if (content[static_cast<size_t>(r)] != 0) {
                    line.assign(static_cast<size_t>(o.inks) * bytes_per_plane, 0);
                    const uint8_t *row = input.data() + static_cast<size_t>(r) * o.width * pixel;
                    // Every s-th pixel; the line number is filled in once the skip is known.
                    for (int c = 0; c < o.inks; ++c)
                        for (int x = 0; x < o.width / s; ++x)
                            line[static_cast<size_t>(c) * bytes_per_plane + x] =
                                FakeZrk::InkValue(3, row + static_cast<size_t>(x) * s * pixel, c);
                }
                walked.push_back(line);
            }
        }
        top += rows;
    }
    run.result = rig.End();
    run.skip = rig.driver->UpperSkipCounter();
    for (const RecordingOutput::Line &line : rig.out.lines)
        if (!line.blank && Inked(line.bytes)) {
            const int at = run.skip + static_cast<int>(line.position);
            EXPECT_TRUE(run.printed.emplace(at, line.bytes).second) << "page line " << at << " printed twice";
        }
    for (int y = 0; y < static_cast<int>(walked.size()); ++y) {
        std::vector<uint8_t> line = walked[static_cast<size_t>(y)];
        if (line.empty()) continue;
        // The library halftones a value to a dot that depends on the line number it is given:
        // the page line less the lines skipped.
        for (int c = 0; c < o.inks; ++c)
            for (int x = 0; x < o.width / s; ++x) {
                uint8_t &v = line[static_cast<size_t>(c) * bytes_per_plane + x];
                v = FakeZrk::Dot(v, y - run.skip, x, c);
            }
        if (Inked(line)) run.reference.emplace(y, line);
    }
    return run;
}

// The first page line where two pages differ, or "".
std::string FirstDifference(const Page &printed, const Page &reference)
{
    for (const auto &[y, bytes] : reference) {
        const auto at = printed.find(y);
        if (at == printed.end()) return "page line " + std::to_string(y) + " not printed";
        if (at->second != bytes) return "page line " + std::to_string(y) + " has other dots";
    }
    for (const auto &[y, bytes] : printed)
        if (reference.count(y) == 0) return "page line " + std::to_string(y) + " printed, blank in the input";
    return "";
}

struct WalkCase {
    const char *name;
    int flip_v, sub_step, f;
};

class TopSkipOfWalkedRows : public ::testing::TestWithParam<WalkCase> {};

TEST_P(TopSkipOfWalkedRows, EveryInputLinePrintsOnceAtItsPlaceOnEveryPath)
{
    const WalkCase &c = GetParam();
    BandRigOptions o;
    o.ht_type = 6;
    o.upper_skip = 1;
    o.flip_v = c.flip_v;
    o.sub_step = c.sub_step;
    o.f = c.f;
    o.width = kWidth;
    o.length = 6 * kBandRows;
    for (bool per_ink : {false, true}) {
        SCOPED_TRACE(per_ink ? "per-ink path" : "one thread");
        const PageRun run = PrintPage(o, per_ink);
        ASSERT_EQ(0, run.result);
        EXPECT_EQ(per_ink, run.per_ink_used);
        ASSERT_FALSE(run.reference.empty());
        // The skip ends no lower than the first line that prints.
        EXPECT_LE(run.skip, run.reference.begin()->first);
        EXPECT_EQ("", FirstDifference(run.printed, run.reference)) << "skip " << run.skip;
    }
}

// A band of one row before the first ink starts the next band's steps of two lines at an odd line:
// the skip ends at the first line of the step that holds the first dots, not inside it, where the
// step's line below the skip would be lost.
TEST(TopSkipAfterAnOddBand, EndsAtTheFirstLineOfTheStepWithTheFirstDots)
{
    std::vector<int> second(kBandRows, 1);
    second[0] = 0;
    for (const int top_skip : {0, 1})
        for (const int flip_v : {0, 1}) {
            BandRigOptions o;
            o.ht_type = 6;
            o.upper_skip = 1;
            o.top_skip = top_skip;
            o.flip_v = flip_v;
            o.width = kWidth;
            o.length = 2 * kBandRows;
            std::vector<int> inked = second;
            // Flipped, the band is walked from its last row: its first walked row is blank.
            if (flip_v != 0) std::reverse(inked.begin(), inked.end());
            for (bool per_ink : {false, true}) {
                SCOPED_TRACE(testing::Message() << (per_ink ? "per-ink path" : "one thread") << ", top skip "
                                                << top_skip << ", flipped " << flip_v);
                const PageRun run = PrintPage(o, per_ink, {{0}, inked});
                ASSERT_EQ(0, run.result);
                ASSERT_FALSE(run.reference.empty());
                EXPECT_EQ(2, run.reference.begin()->first);
                EXPECT_EQ("", FirstDifference(run.printed, run.reference)) << "skip " << run.skip;
            }
        }
}

// With SP the blank lines of a gap before the band that ends the skip are never handed on: the
// band's steps start at the lines handed on so far, and the skip ends on the line of the first ink.
TEST(TopSkipAfterAGap, WithSPEndsAtTheFirstInkedLine)
{
    for (const int gap : {1, 3, 4})
        for (bool per_ink : {false, true}) {
            SCOPED_TRACE(testing::Message() << (per_ink ? "per-ink path" : "one thread") << ", gap " << gap);
            BandRigOptions o;
            o.ht_type = 6;
            o.upper_skip = 1;
            o.top_skip = 1;
            o.width = kWidth;
            o.length = gap + kBandRows;
            const PerInkPolicy policy(per_ink);
            BandRig rig(o);
            ASSERT_EQ(0, rig.Start());
            rig.driver->SetMinimumLength(8);
            std::vector<int> content(kBandRows, 1);
            for (int r = 0; r < 4; ++r) content[static_cast<size_t>(r)] = 0;
            TestBand band = rig.Band(gap, content);
            band.clip = {0, 0, o.width, kBandRows};
            ASSERT_EQ(0, rig.Out(band));
            ASSERT_EQ(0, rig.End());
            EXPECT_EQ(4, rig.driver->UpperSkipCounter());
            const int first = FirstInkedPosition(rig.out);
            EXPECT_EQ(0, first) << "the page's first line has the first dots";
        }
}

// A skip made even would end above a white line already passed over (a one-row band, then a gap,
// then the first ink): it ends at the first line not handed on yet, on both paths alike.
TEST(TopSkipAfterAGap, NeverEndsAboveTheLinesPassedOver)
{
    for (const int top_skip : {0, 1})
        for (bool per_ink : {false, true}) {
            SCOPED_TRACE(testing::Message() << (per_ink ? "per-ink path" : "one thread") << ", SP " << top_skip);
            BandRigOptions o;
            o.ht_type = 6;
            o.upper_skip = 1;
            o.top_skip = top_skip;
            o.width = kWidth;
            o.length = 2 + kBandRows;
            const PerInkPolicy policy(per_ink);
            BandRig rig(o);
            ASSERT_EQ(0, rig.Start());
            rig.driver->SetMinimumLength(8);
            TestBand white = rig.Band(0, std::vector<int>{0});
            white.clip = {0, 0, o.width, 1};
            ASSERT_EQ(0, rig.Out(white));
            TestBand inked = rig.Band(2, std::vector<int>(kBandRows, 1));
            inked.clip = {0, 0, o.width, kBandRows};
            ASSERT_EQ(0, rig.Out(inked));
            ASSERT_EQ(0, rig.End());
            EXPECT_GE(rig.driver->UpperSkipCounter(), 1);
            const int first = FirstInkedPosition(rig.out) + rig.driver->UpperSkipCounter();
            // The first ink is page line 2 with the gap's line counted (without SP), line 1 without it.
            EXPECT_EQ(top_skip != 0 ? 1 : 2, first);
        }
}

// A band whose top lies above the rows the bands before it reached (a host that sends a band
// again, or bands that overlap): its lines follow those handed on so far, and a skip counted from
// its top would end above lines it has already passed over. It ends no higher than the first line
// not handed on yet, so every path places the band's lines alike, each once, below the white
// lines passed over.
TEST(TopSkipOverABandSentAgain, NeverEndsAboveTheLinesPassedOver)
{
    for (const int top_skip : {0, 1})
        for (const int first_ink : {1, 3, 4}) {
            std::vector<int> content(kBandRows, 1);
            for (int r = 0; r < first_ink; ++r) content[static_cast<size_t>(r)] = 0;
            std::map<int, std::vector<uint8_t>> lines[2];
            for (bool per_ink : {false, true}) {
                SCOPED_TRACE(testing::Message() << (per_ink ? "per-ink path" : "one thread") << ", SP " << top_skip
                                                << ", first ink " << first_ink);
                BandRigOptions o;
                o.ht_type = 6;
                o.upper_skip = 1;
                o.top_skip = top_skip;
                o.width = kWidth;
                o.length = 2 * kBandRows;
                const PerInkPolicy policy(per_ink);
                BandRig rig(o);
                ASSERT_EQ(0, rig.Start());
                rig.driver->SetMinimumLength(8);
                TestBand white = rig.Band(0, std::vector<int>(kBandRows, 0));
                white.clip = {0, 0, o.width, kBandRows};
                ASSERT_EQ(0, rig.Out(white));
                TestBand again = rig.Band(0, content);
                again.clip = {0, 0, o.width, kBandRows};
                ASSERT_EQ(0, rig.Out(again));
                ASSERT_EQ(0, rig.End());
                // The white band's lines were passed over by the skip (without SP its one move over
                // the blank top covers them), and the first ink keeps its line, the band's row
                // first_ink below them.
                EXPECT_GE(rig.driver->UpperSkipCounter(), kBandRows);
                EXPECT_EQ(kBandRows + first_ink, FirstInkedPosition(rig.out) + rig.driver->UpperSkipCounter());
                for (const RecordingOutput::Line &line : rig.out.lines) {
                    if (line.blank || !Inked(line.bytes)) continue;
                    EXPECT_TRUE(lines[per_ink].emplace(static_cast<int>(line.position), line.bytes).second)
                        << "line " << line.position << " handed on twice";
                }
            }
            EXPECT_TRUE(lines[0] == lines[1]) << "the paths place the band's lines apart";
        }
}

INSTANTIATE_TEST_SUITE_P(BandDriver, TopSkipOfWalkedRows,
                         ::testing::Values(WalkCase{"TopDown", 0, 1, 1}, WalkCase{"TopDownDoubled", 0, 1, 2},
                                           WalkCase{"Flipped", 1, 1, 1}, WalkCase{"FlippedDoubled", 1, 1, 2},
                                           WalkCase{"FlippedTripled", 1, 1, 3}, WalkCase{"EverySecondRow", 0, 2, 1},
                                           WalkCase{"EveryThirdRowDoubled", 0, 3, 2},
                                           WalkCase{"FlippedEverySecondRow", 1, 2, 1},
                                           WalkCase{"FlippedEveryThirdRow", 1, 3, 1}),
                         [](const ::testing::TestParamInfo<WalkCase> &info) { return std::string(info.param.name); });

// Ink on a pixel that a sub-sampled row passes over never prints: a row whose only ink lies there
// does not end the skip, the first walked row with ink on a sampled pixel does.
struct SampledPixelCase {
    const char *name;
    int flip_v, sub_step;
};

class TopSkipOfSampledPixels : public ::testing::TestWithParam<SampledPixelCase> {};

TEST_P(TopSkipOfSampledPixels, InkOnlyOnPixelsPassedOverDoesNotEndTheSkip)
{
    const SampledPixelCase &c = GetParam();
    BandRigOptions o;
    o.ht_type = 6;
    o.upper_skip = 1;
    o.top_skip = 1; // the skip counts the lines walked before the first dots
    o.flip_v = c.flip_v;
    o.sub_step = c.sub_step;
    o.width = kWidth;
    o.length = 6 * kBandRows;
    const int s = c.sub_step;
    const auto walked_row = [&](int i) { return c.flip_v != 0 ? kBandRows - 1 - i * s : i * s; };
    for (bool per_ink : {false, true}) {
        SCOPED_TRACE(per_ink ? "per-ink path" : "one thread");
        const PerInkPolicy policy(per_ink);
        BandRig rig(o);
        ASSERT_EQ(0, rig.Start());
        rig.driver->SetMinimumLength(8);
        TestBand band = rig.Band(0, std::vector<int>(kBandRows, 0));
        band.clip = {0, 0, o.width, kBandRows};
        const int pixel = rig.PixelBytes();
        const auto ink = [&](int row, int x) {
            uint8_t *p = band.bits.data() + (static_cast<size_t>(row) * o.width + x) * pixel;
            p[0] = p[1] = p[2] = 0;
        };
        // The second walked row has ink between sampled pixels only (the odd pixels, every one of
        // them), the fifth on its first pixel, which prints.
        for (int x = 0; x < o.width; ++x)
            if (x % s != 0) ink(walked_row(1), x);
        ink(walked_row(4), 0);
        ASSERT_EQ(0, rig.Out(band));
        ASSERT_EQ(0, rig.End());
        EXPECT_EQ(4, rig.driver->UpperSkipCounter());
        const int first = FirstInkedPosition(rig.out);
        EXPECT_EQ(0, first) << "the page's first line has the first dots";
    }
}

INSTANTIATE_TEST_SUITE_P(
    BandDriver, TopSkipOfSampledPixels,
    ::testing::Values(SampledPixelCase{"EverySecondPixel", 0, 2}, SampledPixelCase{"FlippedEverySecondPixel", 1, 2},
                      SampledPixelCase{"EveryThirdPixel", 0, 3}, SampledPixelCase{"FlippedEveryThirdPixel", 1, 3}),
    [](const ::testing::TestParamInfo<SampledPixelCase> &info) { return std::string(info.param.name); });

// The halftone library itself (the sample model's colour mode) on a page whose first band is sent
// white and whose next band has its first dots below rows the clip leaves out. The main instance
// halftones the white band's steps at the skip's first lines; where the inked band's first step
// continues their line numbers, hybrid diffusion carries their error into it, so the per-ink path
// must not start that step afresh. Every path hands on the one-thread lines, and without SP (the
// lines keep their places) the skip ends where the rules put it.
struct SkipBandCase {
    std::string name;
    int halftone;
    int flip_v, top_skip;
    std::string bands;   // a band each: 'w' sent white, '-' left out, 'i' the inked band (last)
    int first_band_rows; // rows of the first band (0: 8, as the others)
    int clip_top, clip_bottom;
    int ink_first, ink_end; // the inked band's rows with ink (band rows, before the walk)
};

void PrintTo(const SkipBandCase &c, std::ostream *out)
{
    *out << c.name;
}

constexpr int kSkipWidth = 256;
constexpr int kSkipBandRows = 8;

// Every level of red across the row, green falling down the band: some pixels of every row lie
// close to a threshold of the diffusion, where a carried error of a few units moves a dot.
void PaintGradient(uint8_t *p, int x, int row)
{
    p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(255 - x / 2 - 20 * row);
    p[2] = static_cast<uint8_t>(160 + x / 4), p[3] = 0;
}

struct SkipRun {
    int result = 0;
    int skip = 0;
    bool parallel = false;
    std::vector<RecordingOutput::Line> lines;
};

int BandRows(const SkipBandCase &c, size_t b)
{
    return b == 0 && c.first_band_rows > 0 ? c.first_band_rows : kSkipBandRows;
}

SkipRun RunSkipPage(const SkipBandCase &c, int cores)
{
    const qrtest::BandPathSettings path(cores);
    int length = 0;
    for (size_t b = 0; b < c.bands.size(); ++b) length += BandRows(c, b);
    qrtest::SampleColourRecord record(kSkipWidth, length, c.halftone);
    record.init.upper_skip = 1;
    record.init.flip_v = c.flip_v;
    record.init.top_skip_mode = c.top_skip;
    SkipRun run;
    try {
        qrtest::TestIntentX driver(&record.init);
        driver.sequential = cores == 0;
        run.result = driver.StartPage();
        // The page is longer than the engine's shortest page: the skip runs until the first dots.
        driver.SetMinimumLength(1);
        int top = 0;
        for (size_t b = 0; run.result == 0 && b < c.bands.size(); top += BandRows(c, b), ++b) {
            const int h = BandRows(c, b);
            if (c.bands[b] == '-') continue;
            std::vector<uint8_t> bits(static_cast<size_t>(kSkipWidth) * 4 * h, 255);
            for (size_t at = 3; at < bits.size(); at += 4) bits[at] = 0;
            tagRECT clip{0, 0, kSkipWidth, h};
            if (c.bands[b] == 'i') {
                for (int r = c.ink_first; r < c.ink_end; ++r)
                    for (int x = 0; x < kSkipWidth; ++x)
                        PaintGradient(bits.data() + (static_cast<size_t>(r) * kSkipWidth + x) * 4, x, r);
                clip.top = c.clip_top, clip.bottom = c.clip_bottom;
            }
            tagBANDBMP band{kSkipWidth * 4, bits.data()};
            tagRECT rect{0, top, kSkipWidth, top + h};
            run.result = driver.BandOut(&clip, &band, nullptr, &rect, nullptr);
        }
        run.parallel = driver.UsesParallelPath();
        if (run.result == 0) run.result = driver.EndPage();
        run.skip = driver.UpperSkipCounter();
    } catch (int code) {
        run.result = code;
    }
    run.lines = record.out.lines;
    return run;
}

// From the rules, without SP: the page's lines in the order walked (each band from its first row,
// flipped from its last, a band left out as its rows); the inked band's steps of two lines paired
// from its first walked line, a step with a row inside the clip halftoned whole, the others blank.
// Ordered dither ends the skip at the first step with dots. Hybrid diffusion scans the clip's rows
// from its top for the first with ink, r, and ends the skip at the band's line r, no later than the
// line of the first inked clip row as walked (flipped, the walk reaches it first), at the first
// line of that line's step. Returns the skip; `inked` gets the lines with ink, from the page's top.
int ExpectedSkip(const SkipBandCase &c, std::set<int> *inked)
{
    int before = 0;
    for (size_t b = 0; b + 1 < c.bands.size(); ++b) before += BandRows(c, b);
    const int h = kSkipBandRows;
    const auto row_of = [&](int i) { return c.flip_v != 0 ? h - 1 - i : i; };
    const auto in_clip = [&](int r) { return r >= c.clip_top && r < c.clip_bottom; };
    const auto has_ink = [&](int r) { return r >= c.ink_first && r < c.ink_end; };
    const auto printed = [&](int i) {
        const int g = i - i % 2;
        return in_clip(row_of(g)) || (g + 1 < h && in_clip(row_of(g + 1)));
    };
    for (int i = 0; i < h; ++i)
        if (printed(i) && has_ink(row_of(i))) inked->insert(before + i);
    int line = -1;
    if (c.halftone == 6) {
        int top_row = -1, walked = -1;
        for (int r = c.clip_top; r < c.clip_bottom && top_row < 0; ++r)
            if (has_ink(r)) top_row = r;
        for (int i = 0; i < h && walked < 0; ++i)
            if (in_clip(row_of(i)) && has_ink(row_of(i))) walked = i;
        if (top_row >= 0) line = std::min(top_row, walked);
    } else {
        for (int i = 0; i < h && line < 0; ++i)
            if (printed(i) && has_ink(row_of(i))) line = i;
    }
    return line < 0 ? -1 : before + line - line % 2;
}

std::set<int> InkedPositions(const std::vector<RecordingOutput::Line> &lines)
{
    std::set<int> at;
    for (const RecordingOutput::Line &line : lines)
        if (!line.blank && Inked(line.bytes)) at.insert(static_cast<int>(line.position));
    return at;
}

class SkipOfTheLibrary : public qrtest::LoadedSampleModel, public ::testing::WithParamInterface<SkipBandCase> {};

TEST_P(SkipOfTheLibrary, EndsWhereTheRulesSayAndEveryPathHandsOnTheOneThreadLines)
{
    const SkipBandCase &c = GetParam();
    const SkipRun one = RunSkipPage(c, 0);
    ASSERT_EQ(0, one.result);
    if (c.top_skip == 0) {
        std::set<int> inked;
        const int skip = ExpectedSkip(c, &inked);
        ASSERT_GE(skip, 0);
        EXPECT_EQ(skip, one.skip);
        // (The lines handed on count from the skip's end.)
        std::set<int> want;
        for (const int line : inked) want.insert(line - skip);
        EXPECT_EQ(want, InkedPositions(one.lines)) << "skip " << one.skip;
    }
    for (const int cores : {3, 8}) {
        SCOPED_TRACE(testing::Message() << cores << " cores");
        const SkipRun run = RunSkipPage(c, cores);
        ASSERT_EQ(0, run.result);
        EXPECT_TRUE(run.parallel);
        EXPECT_EQ(one.skip, run.skip);
        EXPECT_EQ("", qrtest::FirstDifference(one.lines, run.lines));
    }
}

std::vector<SkipBandCase> SkipBandCases()
{
    struct Rows {
        int first, end;
    };
    std::vector<SkipBandCase> cases;
    for (const int halftone : {6, 3})
        for (const int flip : {0, 1})
            for (const int sp : {0, 1})
                for (const char *bands : {"wi", "w-i", "-wi"})
                    for (const int first_rows : {0, 1, 3})
                        for (const Rows clip : {Rows{0, 8}, Rows{1, 6}, Rows{2, 7}})
                            for (const Rows ink : {Rows{0, 6}, Rows{3, 8}, Rows{1, 8}}) {
                                std::string name = std::string(halftone == 6 ? "Hybrid" : "Dither") +
                                                   (flip ? "Flipped" : "") + (sp ? "SP" : "") + "_";
                                for (const char *b = bands; *b != '\0'; ++b)
                                    name += *b == 'w' ? 'W' : *b == '-' ? 'L' : 'I';
                                name += "_First" + std::to_string(first_rows) + "_Clip" + std::to_string(clip.first) +
                                        std::to_string(clip.end) + "_Ink" + std::to_string(ink.first) +
                                        std::to_string(ink.end);
                                cases.push_back({name, halftone, flip, sp, bands, first_rows, clip.first, clip.end,
                                                 ink.first, ink.end});
                            }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SampleModel, SkipOfTheLibrary, ::testing::ValuesIn(SkipBandCases()),
                         [](const ::testing::TestParamInfo<SkipBandCase> &info) { return info.param.name; });

} // namespace
