// The band driver on a fake halftone library: the placement of bands on the page, the grouping of
// rows into library steps for every vertical scale, blank rows, gaps and page ends, the flip, the
// 4-line steps across band ends, and the upper skip.
#include "core/intent_x.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "support/band_rig.h"

namespace {

using qrtest::BandRig;
using qrtest::BandRigOptions;
using qrtest::TestBand;

std::string Joined(const std::vector<std::string> &events)
{
    std::string s;
    for (const std::string &e : events) s += (s.empty() ? "" : " ") + e;
    return s;
}

struct BandSpec {
    int top, height, first, end;
};

struct StepCase {
    const char *name;
    BandRigOptions options;
    std::vector<BandSpec> bands;
    const char *events; // main-instance steps (H and the page rows of their lines), hand-overs
};

BandRigOptions With(int f, int halve = 0, int sub_step = 1, int top_skip = 0)
{
    BandRigOptions o;
    o.f = f;
    o.halve = halve;
    o.sub_step = sub_step;
    o.top_skip = top_skip;
    return o;
}

class StepTable : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTable, RowsReachTheLibraryInTheseSteps)
{
    const StepCase &c = GetParam();
    BandRig rig(c.options);
    ASSERT_EQ(rig.Start(), 0);
    for (const BandSpec &b : c.bands) {
        TestBand band = rig.Band(b.top, b.height, b.first, b.end);
        ASSERT_EQ(rig.Out(band), 0);
    }
    ASSERT_EQ(rig.driver->EndPage(), 0);
    EXPECT_EQ(Joined(rig.fake.events), c.events);
}

// Worked by hand from the band driver's rules. A group of n rows with one content row is a content
// group (its white row reads -1); a row printed f times fills steps of two lines.
INSTANTIATE_TEST_SUITE_P(
    BandDriver, StepTable,
    ::testing::Values(
        StepCase{"PairsThenOneBlankRow", With(1), {{0, 5, 1, 4}}, "H-1,1 R2@0 H2,3 R2@2 E1"},
        StepCase{"OddLastRowIsAOneLineStep", With(1), {{0, 3, 0, 3}}, "H0,1 R2@0 H2 R1@2"},
        StepCase{"DoubledRowIsOneStep", With(2), {{0, 3, 0, 2}}, "H0,0 R2@0 H1,1 R2@2 E2"},
        StepCase{"TripledRowsPairAcrossRows", With(3), {{0, 2, 0, 2}}, "H0,0 R2@0 H0,1 R2@2 H1,1 R2@4"},
        StepCase{"HeldCopyGoesAloneBeforeABlankRow", With(3), {{0, 2, 0, 1}}, "H0,0 R2@0 H0 R1@2 E3"},
        StepCase{
            "GapBetweenBandsIsKTimesFBlankLines", With(2), {{0, 1, 0, 1}, {4, 1, 0, 1}}, "H0,0 R2@0 E3 E3 H4,4 R2@8"},
        StepCase{"EverySecondRowWithStepTwo", With(1, 0, 2), {{0, 5, 0, 5}}, "H0,2 R2@0 H4 R1@2"},
        StepCase{"ClipWithoutRowsSendsBlankLinesOnly", With(1), {{0, 4, 2, 2}}, "E2 E2"},
        StepCase{"ClipWithoutRowsSendsNothingWhileTopSkipHolds", With(1, 0, 1, 1), {{0, 4, 2, 2}}, ""},
        // The step of four lines (blank, blank, 6, 7) makes two printer lines, halftoned from the
        // first line of each pair.
        StepCase{"FourLineStepAtLineSixTakesTwoBlankRowsFirst", With(1, 1), {{6, 4, 0, 4}}, "E4 H-1,6 R2@2 H8 R1@4"},
        // Every second row at twice the printer's lines: groups of four rows two apart, two printer
        // lines each (rows 0 and 4 of rows 0, 2, 4, 6), the rows of the next band completing the
        // group of the band before, the blank rows of a gap (bands of 4: two rows each) counted in
        // with them, and an odd last row a line of its own.
        StepCase{"EverySecondRowOfHalvedLinesInGroupsOfFour", With(1, 1, 2), {{0, 16, 0, 16}}, "H0,4 R2@0 H8,12 R2@2"},
        StepCase{"EverySecondRowOfHalvedLinesAcrossABandEnd",
                 With(1, 1, 2),
                 {{0, 6, 0, 6}, {6, 10, 0, 10}},
                 "H0,4 R2@0 H8,12 R2@2"},
        StepCase{"EverySecondRowOfHalvedLinesAcrossAGap",
                 With(1, 1, 2),
                 {{0, 4, 0, 4}, {12, 4, 0, 4}},
                 "H0,-1 R2@0 H-1,12 R2@2"},
        StepCase{"EverySecondRowOfHalvedLinesOddLastRow", With(1, 1, 2), {{0, 5, 0, 5}}, "H0,4 R2@0"}),
    [](const ::testing::TestParamInfo<StepCase> &info) { return std::string(info.param.name); });

struct RectCase {
    const char *name;
    tagRECT clip, rect;
    tagOSDEP3 extra;
    bool with_extra;
    int page_width, page_length;
    int first_dot, end_dot, first_row, end_row, height;
};

class RectTable : public ::testing::TestWithParam<RectCase> {};

TEST_P(RectTable, WorkArea)
{
    const RectCase &c = GetParam();
    BandRigOptions o;
    o.width = c.page_width;
    o.length = c.page_length;
    BandRig rig(o);
    ASSERT_EQ(rig.Start(), 0);
    const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
    std::vector<uint8_t> bits(static_cast<size_t>(w) * h * 4, 255);
    tagBANDBMP bmp{w * 4, bits.data()};
    tagOSDEP3 extra = c.extra;
    ASSERT_EQ(rig.driver->BandOut(&c.clip, &bmp, nullptr, &c.rect, c.with_extra ? &extra : nullptr), 0);
    EXPECT_EQ(rig.driver->WorkFirstDot(), c.first_dot);
    EXPECT_EQ(rig.driver->WorkEndDot(), c.end_dot);
    EXPECT_EQ(rig.driver->FirstContentRow(), c.first_row);
    EXPECT_EQ(rig.driver->EndContentRow(), c.end_row);
    EXPECT_EQ(rig.driver->BandHeight(), c.height);
}

INSTANTIATE_TEST_SUITE_P(
    BandDriver, RectTable,
    ::testing::Values(
        RectCase{"ClipAsGiven", {2, 1, 10, 5}, {0, 0, 12, 6}, {}, false, 12, 40, 2, 10, 1, 5, 6},
        RectCase{"ClipLimitedToTheBand", {0, 0, 20, 9}, {0, 0, 12, 6}, {}, false, 12, 40, 0, 12, 0, 6, 6},
        RectCase{"EndDotLimitedToThePageWidth", {0, 0, 12, 6}, {0, 0, 12, 6}, {}, false, 9, 40, 0, 9, 0, 6, 6},
        // Frame 2: the first band of a page loses the frame rows; columns shift by the frame.
        RectCase{
            "FrameOnTheFirstBand", {3, 3, 12, 8}, {0, 0, 16, 10}, {0, 0, 0, 2, 0, 0}, true, 16, 40, 1, 10, 1, 6, 8},
        // A later band reaching past the page: rows cut to page length - (top - frame) = 12 - 8.
        RectCase{"FrameOnABandPastThePageEnd",
                 {0, 0, 16, 10},
                 {0, 10, 16, 20},
                 {0, 0, 0, 2, 0, 0},
                 true,
                 16,
                 12,
                 0,
                 12,
                 0,
                 4,
                 4},
        // wCMD 64 adds the extra offsets: origin (2 + 1, 2 + 3).
        RectCase{"ExtraOffsets", {4, 5, 10, 9}, {0, 0, 16, 10}, {0, 64, 0, 2, 1, 3}, true, 16, 40, 1, 7, 0, 4, 5}),
    [](const ::testing::TestParamInfo<RectCase> &info) { return std::string(info.param.name); });

TEST(BandDriver, BandStartingPastThePageOrMissingIsRefused)
{
    BandRig rig(BandRigOptions{});
    ASSERT_EQ(rig.Start(), 0);
    TestBand band = rig.Band(50, 2, 0, 2);
    tagOSDEP3 extra{0, 0, 0, 2, 0, 0};
    EXPECT_EQ(rig.driver->BandOut(&band.clip, &band.bmp, nullptr, &band.rect, &extra), -203);
    tagBANDBMP none{64, nullptr};
    band = rig.Band(0, 2, 0, 2);
    EXPECT_EQ(rig.driver->BandOut(&band.clip, &none, nullptr, &band.rect, nullptr), -203);
    // A band row narrower than the work area would be read past its end.
    band.bmp.WidthBytes = 8;
    EXPECT_EQ(rig.Out(band), -203);
    EXPECT_TRUE(rig.fake.steps.empty());
}

TEST(BandDriver, ThePagesOnlyBlankBandsBecomeBlankLines)
{
    BandRigOptions o;
    o.length = 12;
    BandRig rig(o);
    ASSERT_EQ(rig.Start(), 0);
    for (int top : {0, 4, 8}) {
        TestBand band = rig.Band(top, 4, 0, 0);
        ASSERT_EQ(rig.Out(band), 0);
    }
    ASSERT_EQ(rig.End(), 0);
    EXPECT_TRUE(rig.fake.steps.empty());
    ASSERT_EQ(rig.out.lines.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_TRUE(rig.out.lines[i].blank);
        EXPECT_EQ(rig.out.lines[i].position, i);
    }
}

TEST(BandDriver, APageWhoseLastBandIsOneLine)
{
    BandRigOptions o;
    o.length = 9;
    BandRig rig(o);
    ASSERT_EQ(rig.Start(), 0);
    for (auto [top, height] : {std::pair{0, 4}, {4, 4}, {8, 1}}) {
        TestBand band = rig.Band(top, height, 0, height);
        ASSERT_EQ(rig.Out(band), 0);
    }
    ASSERT_EQ(rig.End(), 0);
    EXPECT_EQ(Joined(rig.fake.events), "H0,1 R2@0 H2,3 R2@2 H4,5 R2@4 H6,7 R2@6 H8 R1@8");
    // Every dot is the fake's dot of its own row, line and position.
    ASSERT_EQ(rig.out.lines.size(), 9u);
    const auto &last = rig.out.lines.back();
    const unsigned bytes = rig.buffer.BytesPerPlaneLine();
    const uint8_t pixel[4] = {200 - 8, (13 * 5 + 7 * 8) & 0x7f, 255 - 40, 0};
    EXPECT_EQ(last.bytes[1 * bytes + 5], qrtest::FakeZrk::Dot(qrtest::FakeZrk::InkValue(3, pixel, 1), 8, 5, 1));
    EXPECT_EQ(rig.driver->FirstOutputLine(), 0);
    EXPECT_EQ(rig.driver->LastOutputLine(), 8);
}

TEST(BandDriver, RowsAreConvertedInPrivateCopiesNotInTheCallersBand)
{
    BandRigOptions o;
    o.format = 8; // BGRX: the converter swaps the bytes of every pixel
    o.layout = 3;
    BandRig rig(o);
    ASSERT_EQ(rig.Start(), 0);
    TestBand band = rig.Band(0, 4, 0, 4);
    const std::vector<uint8_t> before = band.bits;
    ASSERT_EQ(rig.Out(band), 0);
    EXPECT_EQ(band.bits, before);
    EXPECT_EQ(rig.fake.steps.size(), 2u);
}

TEST(BandDriver, HorizontalFlipMirrorsPixelsAndClip)
{
    BandRig rig(BandRigOptions{});
    ASSERT_EQ(rig.Start(), 0);
    std::vector<uint8_t> bits(10 * 4);
    std::iota(bits.begin(), bits.end(), 0);
    tagBANDBMP bmp{40, bits.data()};
    tagRECT rect{0, 0, 10, 1}, clip{2, 0, 5, 1};
    rig.driver->GetFlipHBand(&bmp, nullptr, &rect, &clip);
    EXPECT_EQ(clip.left, 5);
    EXPECT_EQ(clip.right, 8);
    EXPECT_EQ(bits[0], 36); // pixel 9 is now pixel 0, bytes kept in order
    EXPECT_EQ(bits[3], 39);
    EXPECT_EQ(bits[36], 0);
}

TEST(BandDriver, UpperSkipSendsNothingForBlankLinesAndCapsAtTheMinimumLength)
{
    BandRigOptions o;
    o.length = 600;
    o.upper_skip = 1;
    BandRig rig(o);
    ASSERT_EQ(rig.Start(), 0);
    rig.driver->SetMinimumLength(50);
    // 500 blank lines inside the clip, then content.
    for (int top = 0; top < 500; top += 100) {
        TestBand band = rig.Band(top, 100, 0, 100);
        std::fill(band.bits.begin(), band.bits.end(), 255);
        ASSERT_EQ(rig.Out(band), 0);
    }
    EXPECT_TRUE(rig.out.lines.empty());
    EXPECT_EQ(rig.driver->UpperSkipCounter(), 500);
    TestBand band = rig.Band(500, 2, 0, 2);
    ASSERT_EQ(rig.Out(band), 0);
    EXPECT_TRUE(rig.driver->UpperSkipDone());
    ASSERT_EQ(rig.out.lines.size(), 2u);
    EXPECT_EQ(rig.out.lines[0].position, 0u); // counted from the end of the skip

    // A page that would end before anything is printed: the skip stops at length - minimum.
    BandRig short_rig(o);
    ASSERT_EQ(short_rig.Start(), 0);
    short_rig.driver->SetMinimumLength(580);
    TestBand blank = short_rig.Band(0, 40, 0, 40);
    std::fill(blank.bits.begin(), blank.bits.end(), 255);
    ASSERT_EQ(short_rig.Out(blank), 0);
    EXPECT_TRUE(short_rig.driver->UpperSkipDone());
    EXPECT_EQ(short_rig.driver->UpperSkipCounter(), 20);
    // The lines the capped skip gives back are handed on as blank lines, the rest as they come.
    EXPECT_EQ(short_rig.out.lines.size(), 20u);
    EXPECT_EQ(short_rig.out.lines.front().position, 0u);
}

TEST(BandDriver, EmptyBandModeSendsGapsAndThePageRestThroughTheLibrary)
{
    BandRigOptions o;
    o.length = 10;
    o.empty_band = 1;
    BandRig rig(o);
    ASSERT_EQ(rig.Start(), 0);
    TestBand band = rig.Band(3, 2, 0, 2);
    ASSERT_EQ(rig.Out(band), 0);
    ASSERT_EQ(rig.driver->EmptyPageEndOut(1), 0);
    ASSERT_EQ(rig.driver->EmptyPageEndFlush(1), 0);
    ASSERT_EQ(rig.driver->EndPage(), 0);
    EXPECT_EQ(Joined(rig.fake.events), "H-1,-1 R2@0 H-1 R1@2 H3,4 R2@3 H-1,-1 R2@5 H-1,-1 R2@7 H-1 R1@9");
}

} // namespace
