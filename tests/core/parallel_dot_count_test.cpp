// The job's dot counts on the dithering pipeline: the band that ends the top skip is dithered by
// the main instance and the rest of the page by the per-ink instances, so one ink's dots lie in two
// instances. Their raw counts are added before they are rounded to thousands: the totals (which the
// job-end record and the engine API's ink amounts are made from) are the one-thread totals, and
// those of the dots the page holds. The sample model's colour mode, halftoned by the library
// itself. These tests also run under ThreadSanitizer in the test command.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/intent_x.h"
#include "core/tolvi_buffer.h"
#include "core/zrk_dll.h"
#include "support/band_rig.h"
#include "support/loaded_sample_model.h"
#include "support/sample_model.h"

namespace {

using R = qrtest::SampleResource;
constexpr int kWidth = 300;
constexpr int kBand = 8;
constexpr int kLength = 96;
constexpr int kPlanes = R::kModes[0].planes;

struct CountRun {
    int result = 0;
    tagSMLDATA totals[kPlanes] = {};
    tagSMLDATA second[kPlanes] = {};
    // Dots of each plane by size (1 small, 2 medium, 3 large) in the lines handed on: of the first
    // band, and of the rest of the page.
    std::array<std::array<uint64_t, 4>, kPlanes> first{}, rest{};
};

// Forces the per-ink policy while it lives.
struct Policy {
    explicit Policy(int p) : saved(CIntentX::SetPerInkPolicyForTests(p)) {}
    ~Policy() { CIntentX::SetPerInkPolicyForTests(saved); }
    const int saved;
};

// A page of the colour mode in bands of 8 rows: the first band a flat colour whose dots the main
// instance counts, the rest another flat colour, with the top skip running.
CountRun RunPage(bool sequential, const uint8_t (&first)[3], const uint8_t (&rest)[3])
{
    const Policy pipeline(1);
    qrtest::SampleColourRecord record(kWidth, kLength, qrtest::SampleModel::kHalftoneType);
    record.init.upper_skip = 1;
    CountRun run;
    try {
        qrtest::TestIntentX driver(&record.init);
        driver.sequential = sequential;
        driver.SetMinimumLength(8);
        run.result = driver.StartPage();
        std::vector<uint8_t> bits(static_cast<size_t>(kWidth) * 4 * kBand);
        for (int top = 0; run.result == 0 && top < kLength; top += kBand) {
            const uint8_t(&rgb)[3] = top == 0 ? first : rest;
            for (size_t p = 0; p < bits.size(); p += 4) std::copy(rgb, rgb + 3, &bits[p]);
            tagBANDBMP band{kWidth * 4, bits.data()};
            tagRECT rect{0, top, kWidth, top + kBand};
            tagRECT clip{0, 0, kWidth, kBand};
            run.result = driver.BandOut(&clip, &band, nullptr, &rect, nullptr);
        }
        if (run.result == 0) run.result = driver.EndPage();
        if (run.result == 0) run.result = driver.GetDotCount(run.totals, run.second, sizeof run.totals, kPlanes);
    } catch (int code) {
        run.result = code;
    }
    const size_t b = record.buffer.BytesPerPlaneLine();
    for (const qrtest::RecordingOutput::Line &line : record.out.lines) {
        if (line.blank) continue;
        auto &counts = line.position < kBand ? run.first : run.rest;
        for (int p = 0; p < kPlanes; ++p)
            for (size_t k = 0; k < b; ++k)
                for (int t = 0; t < 4; ++t) ++counts[p][(line.bytes[p * b + k] >> (6 - 2 * t)) & 3];
    }
    return run;
}

uint32_t Thousands(uint64_t dots)
{
    return static_cast<uint32_t>(dots / 1000 + (dots % 1000 >= 500 ? 1 : 0));
}

class ParallelPathDotCounts : public qrtest::LoadedSampleModel {};

TEST_F(ParallelPathDotCounts, InstancesCountsAreAddedBeforeTheyAreRounded)
{
    // The two colours are chosen so that rounding each part of the page by itself gives a total
    // other than rounding the page's count: checked below, so the test cannot pass by chance.
    const uint8_t first[3] = {220, 35, 4}, rest[3] = {150, 90, 230};
    const CountRun one = RunPage(true, first, rest);
    ASSERT_EQ(0, one.result);
    const CountRun pipelined = RunPage(false, first, rest);
    ASSERT_EQ(0, pipelined.result);
    int rounded_apart = 0;
    for (int p = 0; p < kPlanes; ++p)
        for (int size = 1; size <= 3; ++size) {
            SCOPED_TRACE(testing::Message() << "plane " << p << ", size " << size);
            // Both paths hand on the same dots.
            ASSERT_EQ(one.first[p][size], pipelined.first[p][size]);
            ASSERT_EQ(one.rest[p][size], pipelined.rest[p][size]);
            const uint64_t a = pipelined.first[p][size], b = pipelined.rest[p][size];
            rounded_apart += Thousands(a) + Thousands(b) != Thousands(a + b);
            const uint32_t want = Thousands(a + b);
            const uint32_t tagSMLDATA::*field = size == 1   ? &tagSMLDATA::small
                                                : size == 2 ? &tagSMLDATA::medium
                                                            : &tagSMLDATA::large;
            EXPECT_EQ(want, one.totals[p].*field);
            EXPECT_EQ(want, pipelined.totals[p].*field);
            EXPECT_EQ(want, pipelined.second[p].*field);
        }
    EXPECT_GT(rounded_apart, 0);
}

} // namespace
