// The skip of blank lines at the top of a page on the per-ink path: the band's blank-row scan ends
// it at the first row with something to print in every input format (one-byte grey, three-byte
// RGB, four-byte BGRX whose fourth byte is no colour, 16-bit samples, direct inks), and where the library finds dots in rows the scan took for
// blank, the main instance's report ends it as on one thread. Either way every line of the page is
// handed on, with the dots of the one-instance path. These tests also run under ThreadSanitizer in
// the test command.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/intent_x.h"
#include "support/band_rig.h"

namespace {

using qrtest::BandRig;
using qrtest::BandRigOptions;
using qrtest::RecordingOutput;
using qrtest::TestBand;

struct Bands {
    std::vector<std::vector<int>> content; // per band of 16 rows, the rows with content
};

// A page of six 16-row bands: the first blank, the second blank in its first five rows. The clip
// spans every band, so the blank rows are rows of the band, not gaps between bands.
Bands BlankTopPage()
{
    Bands page;
    for (int band = 0; band < 6; ++band) {
        std::vector<int> rows(16, band == 0 ? 0 : 1);
        if (band == 1) std::fill(rows.begin(), rows.begin() + 5, 0);
        page.content.push_back(rows);
    }
    return page;
}

struct PageRun {
    int result = 0;
    std::vector<RecordingOutput::Line> lines;
    size_t printed = 0; // lines with dots
    int skip = 0;       // the lines the skip took
};

PageRun RunPage(const BandRigOptions &o, const Bands &page, bool sequential, uint8_t white_ink = 0)
{
    BandRig rig(o);
    rig.fake.white_ink = white_ink;
    rig.fake.carry = o.ht_type == 6;
    PageRun run;
    run.result = rig.Start();
    if (run.result != 0) return run;
    rig.driver->sequential = sequential;
    // The page is longer than the engine's shortest page, so the skip may run until the first dots.
    rig.driver->SetMinimumLength(8);
    int top = 0;
    for (const std::vector<int> &rows : page.content) {
        TestBand band = rig.Band(top, rows);
        band.clip = {0, 0, o.width, static_cast<int>(rows.size())};
        run.result = rig.Out(band);
        if (run.result != 0) return run;
        top += static_cast<int>(rows.size());
    }
    run.result = rig.End();
    run.skip = rig.driver->UpperSkipCounter();
    run.lines = rig.out.lines;
    for (const RecordingOutput::Line &line : run.lines)
        run.printed += std::any_of(line.bytes.begin(), line.bytes.end(), [](uint8_t b) { return b != 0; });
    return run;
}

struct FormatCase {
    const char *name;
    int format, layout, sixteen_bit, inks, f, ht_type;
};

class ParallelPathTopSkip : public ::testing::TestWithParam<FormatCase> {
protected:
    BandRigOptions Options() const
    {
        const FormatCase &c = GetParam();
        BandRigOptions o;
        o.format = c.format;
        o.layout = c.layout;
        o.sixteen_bit = c.sixteen_bit;
        o.inks = c.inks;
        o.f = c.f;
        o.ht_type = c.ht_type;
        o.dither_pipeline = true;
        o.upper_skip = 1;
        o.width = 19;
        o.length = 96;
        return o;
    }
};

TEST_P(ParallelPathTopSkip, EveryContentRowPrintsAsOnOneThread)
{
    const BandRigOptions o = Options();
    const Bands page = BlankTopPage();
    size_t content_rows = 0;
    for (const auto &band : page.content) content_rows += static_cast<size_t>(std::count(band.begin(), band.end(), 1));
    const PageRun one = RunPage(o, page, true);
    ASSERT_EQ(0, one.result);
    const PageRun per_ink = RunPage(o, page, false);
    ASSERT_EQ(0, per_ink.result);
    // Every content row has pixels that take ink: its f lines print, and nothing above it.
    EXPECT_EQ(content_rows * static_cast<size_t>(o.f), one.printed);
    EXPECT_EQ(content_rows * static_cast<size_t>(o.f), per_ink.printed);
    EXPECT_EQ("", qrtest::FirstDifference(per_ink.lines, one.lines));
    // The skip takes the lines of the blank rows above the first content row (row 21), an even
    // number of them: the white rows of every format are blank.
    const int skip = 21 * o.f / 2 * 2;
    EXPECT_EQ(skip, one.skip);
    EXPECT_EQ(skip, per_ink.skip);
}

INSTANTIATE_TEST_SUITE_P(
    InputFormats, ParallelPathTopSkip,
    ::testing::Values(FormatCase{"Grey", 0, 0, 0, 1, 1, 6}, FormatCase{"GreyDoubled", 0, 0, 0, 1, 2, 6},
                      FormatCase{"Grey16", 0, 0, 1, 1, 1, 6}, FormatCase{"RGB", 1, 1, 0, 4, 1, 6},
                      FormatCase{"BGR", 2, 1, 0, 4, 2, 6}, FormatCase{"RGBX", 7, 7, 0, 4, 1, 6},
                      FormatCase{"RGBX16", 7, 7, 1, 4, 1, 6}, FormatCase{"BGRX", 8, 7, 0, 4, 1, 6},
                      FormatCase{"CMYK", 4, 4, 0, 4, 1, 6}, FormatCase{"OneDirectInk", 101, 101, 0, 1, 1, 6},
                      FormatCase{"SixDirectInks", 106, 106, 0, 6, 1, 6}, FormatCase{"DitherGrey", 0, 0, 0, 1, 1, 3},
                      FormatCase{"DitherRGB", 1, 1, 0, 4, 2, 3}),
    [](const ::testing::TestParamInfo<FormatCase> &info) { return std::string(info.param.name); });

// White paper that takes ink: the scan finds the top rows blank, the library finds dots in them.
// The main instance halftones the bands until its report of dots ends the skip, and keeps the
// page after it (error diffusion carries on from the lines it halftoned, which the per-ink
// instances never saw): the page prints every row, as on one thread.
TEST(ParallelPathTopSkipDots, DotsInRowsTheScanTakesForBlankEndTheSkip)
{
    for (int ht_type : {3, 6}) {
        SCOPED_TRACE(testing::Message() << "halftone type " << ht_type);
        BandRigOptions o;
        o.ht_type = ht_type;
        o.dither_pipeline = true;
        o.upper_skip = 1;
        o.length = 96;
        const Bands page = BlankTopPage();
        const PageRun one = RunPage(o, page, true, 9);
        ASSERT_EQ(0, one.result);
        const PageRun per_ink = RunPage(o, page, false, 9);
        ASSERT_EQ(0, per_ink.result);
        EXPECT_EQ(96u, one.printed);
        EXPECT_EQ(96u, per_ink.printed);
        EXPECT_EQ("", qrtest::FirstDifference(per_ink.lines, one.lines));
    }
}

// A blank top of four 16-row bands on the per-ink path runs on the main instance, one step at a time.
// A step the same as one the library found no dots in (the same private rows and position, at the
// skip's line 0, where each step starts afresh) is passed over without halftoning; a step that
// differs in any byte the library reads is halftoned, even where the blank-row scan calls the rows
// blank (the fourth byte of RGBX is not colour): here white rows whose fourth byte changes from row
// to row, and a band whose clip moves the halftone position. Either way the page is the one-thread
// page.
struct PassedCase {
    const char *name;
    int ht_type;
    bool varied_fourth_byte; // each white row's fourth byte differs from the row before
    bool narrow_band;        // the third blank band is clipped narrower
    size_t halftoned;        // blank steps the main instance halftones
};

class ParallelPathTopSkipPassedSteps : public ::testing::TestWithParam<PassedCase> {};

TEST_P(ParallelPathTopSkipPassedSteps, OnlyStepsUnlikeTheLastDotlessOneAreHalftoned)
{
    const PassedCase &c = GetParam();
    BandRigOptions o;
    o.ht_type = c.ht_type;
    o.dither_pipeline = true;
    o.upper_skip = 1;
    o.width = 19;
    o.length = 96;
    constexpr int kBlankBands = 4, kRows = 16;
    auto run = [&](bool sequential, size_t *blank_steps) {
        BandRig rig(o);
        rig.fake.carry = o.ht_type == 6;
        PageRun page;
        page.result = rig.Start();
        if (page.result != 0) return page;
        rig.driver->sequential = sequential;
        rig.driver->SetMinimumLength(8);
        for (int band = 0; band < o.length / kRows; ++band) {
            const bool blank = band < kBlankBands;
            TestBand b = rig.Band(band * kRows, std::vector<int>(kRows, blank ? 0 : 1));
            b.clip = {0, 0, o.width, kRows};
            if (blank && c.narrow_band && band == 2) b.clip.right = o.width - 3;
            if (blank && c.varied_fourth_byte)
                for (int r = 0; r < kRows; ++r)
                    for (int x = 0; x < o.width; ++x) b.bits[static_cast<size_t>(r * o.width + x) * 4 + 3] = uint8_t(r);
            page.result = rig.Out(b);
            if (page.result != 0) return page;
            if (blank) *blank_steps = rig.fake.steps.size();
        }
        page.result = rig.End();
        page.lines = rig.out.lines;
        return page;
    };
    size_t one_steps = 0, per_ink_steps = 0;
    const PageRun one = run(true, &one_steps);
    ASSERT_EQ(0, one.result);
    const PageRun per_ink = run(false, &per_ink_steps);
    ASSERT_EQ(0, per_ink.result);
    // The one-thread path halftones every blank step.
    EXPECT_EQ(static_cast<size_t>(kBlankBands * kRows / 2), one_steps);
    EXPECT_EQ(c.halftoned, per_ink_steps);
    EXPECT_EQ("", qrtest::FirstDifference(per_ink.lines, one.lines));
}

INSTANTIATE_TEST_SUITE_P(
    BlankTops, ParallelPathTopSkipPassedSteps,
    ::testing::Values(PassedCase{"ErrorDiffusion", 6, false, false, 1}, PassedCase{"Dither", 3, false, false, 1},
                      // The narrow band's steps, and the next band's first one (back to the full width).
                      PassedCase{"ErrorDiffusionNarrowBand", 6, false, true, 3},
                      PassedCase{"DitherNarrowBand", 3, false, true, 3},
                      PassedCase{"ErrorDiffusionFourthByte", 6, true, false, 32},
                      PassedCase{"DitherFourthByte", 3, true, false, 32}),
    [](const ::testing::TestParamInfo<PassedCase> &info) { return std::string(info.param.name); });

} // namespace
