// At one printer line per source row the rows go to the halftone library in pairs counted from the
// band's top, and a pair with one row inside the clip is halftoned whole (the row outside the clip
// with it); only pairs wholly outside the clip are blank lines. Clips that start or end inside a
// pair must give that page on every path of the band driver: the one-thread lines, line for line,
// on 3, 4 and 8 usable cores (the per-ink workers of hybrid error diffusion, the dithering
// pipeline). The sample model's colour mode, halftoned by the library itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/intent_x.h"
#include "support/band_paths.h"
#include "support/band_rig.h"
#include "support/loaded_sample_model.h"
#include "support/sample_model.h"

namespace {

constexpr int kWidth = 64;
constexpr int kBand = 8;
constexpr int kLength = 4 * kBand;

struct PageRun {
    int result = 0;
    bool parallel = false;
    std::vector<qrtest::RecordingOutput::Line> lines;
};

// Bands of kBand rows of one mid colour everywhere (inside and outside the clip), each band's clip
// rows [top, bottom).
PageRun RunPage(int cores, int halftone_type, int top, int bottom)
{
    const qrtest::BandPathSettings path(cores);
    qrtest::SampleColourRecord record(kWidth, kLength, halftone_type);
    PageRun run;
    try {
        qrtest::TestIntentX driver(&record.init);
        driver.sequential = cores == 0;
        run.parallel = driver.UsesParallelPath();
        run.result = driver.StartPage();
        std::vector<uint8_t> bits(static_cast<size_t>(kWidth) * 4 * kBand);
        for (size_t p = 0; p < bits.size(); p += 4) {
            bits[p] = 120, bits[p + 1] = 90, bits[p + 2] = 60, bits[p + 3] = 0;
        }
        for (int y = 0; run.result == 0 && y < kLength; y += kBand) {
            tagBANDBMP band{kWidth * 4, bits.data()};
            tagRECT rect{0, y, kWidth, y + kBand};
            tagRECT clip{0, top, kWidth, bottom};
            run.result = driver.BandOut(&clip, &band, nullptr, &rect, nullptr);
        }
        if (run.result == 0) run.result = driver.EndPage();
    } catch (int code) {
        run.result = code;
    }
    run.lines = record.out.lines;
    return run;
}

struct Case {
    const char *name;
    int halftone_type;
    int top, bottom; // clip rows of every band
};

class ClippedPairs : public qrtest::LoadedSampleModel, public ::testing::WithParamInterface<Case> {};

TEST_P(ClippedPairs, EveryPathHalftonesTheOneThreadPairs)
{
    const Case &c = GetParam();
    const PageRun one = RunPage(0, c.halftone_type, c.top, c.bottom);
    ASSERT_EQ(0, one.result);
    ASSERT_EQ(static_cast<size_t>(kLength), one.lines.size());
    // The text's pairs: a line prints where its pair (band rows 2k, 2k + 1) reaches into the clip.
    for (const auto &line : one.lines) {
        const int r = static_cast<int>(line.position) % kBand, pair = r - r % 2;
        EXPECT_EQ(pair + 2 <= c.top || pair >= c.bottom, line.blank) << "line " << line.position;
    }
    for (const int cores : {3, 4, 8}) {
        SCOPED_TRACE(testing::Message() << cores << " cores");
        const PageRun run = RunPage(cores, c.halftone_type, c.top, c.bottom);
        ASSERT_EQ(0, run.result);
        EXPECT_TRUE(run.parallel);
        ASSERT_EQ(one.lines.size(), run.lines.size());
        for (size_t i = 0; i < one.lines.size(); ++i)
            EXPECT_TRUE(one.lines[i] == run.lines[i]) << "line " << i << " at " << one.lines[i].position;
    }
}

INSTANTIATE_TEST_SUITE_P(SampleModel, ClippedPairs,
                         ::testing::Values(Case{"HybridOddTop", 6, 1, 6}, Case{"HybridOddEnd", 6, 2, 5},
                                           Case{"HybridOddBoth", 6, 3, 7},
                                           Case{"DitherOddTop", qrtest::SampleModel::kHalftoneType, 1, 6},
                                           Case{"DitherOddBoth", qrtest::SampleModel::kHalftoneType, 3, 7}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
