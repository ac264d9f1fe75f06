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
#include <string>
#include <vector>

#include "core/intent_x.h"
#include "support/band_rig.h"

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

} // namespace
