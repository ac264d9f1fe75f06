// The per-ink parallel path against the one-instance path on the same pages, for hybrid error
// diffusion and ordered dither: the lines handed on are identical, also with random delays in the
// workers; failures of a worker or of the output end the band with their own code and every worker
// is joined. These tests also run under
// ThreadSanitizer in the test command.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "core/intent_x.h"
#include "core/zrk_dll.h"
#include "support/band_rig.h"

namespace {

using qrtest::BandRig;
using qrtest::BandRigOptions;
using qrtest::FirstDifference;
using qrtest::RecordingOutput;
using qrtest::TestBand;

struct Page {
    std::vector<std::pair<int, std::vector<int>>> bands; // top, content flags
    bool clip_whole_band = false;                        // white rows inside the clip, not only between content rows
};

// Bands of 16 rows with random content, some rows white inside the clip, and some bands missing.
Page RandomPage(const BandRigOptions &o, uint32_t seed)
{
    std::mt19937 random(seed);
    Page page;
    for (int top = 0; top < o.length; top += 16) {
        const int height = std::min(16, o.length - top);
        if (random() % 5 == 0) continue;
        std::vector<int> content(static_cast<size_t>(height));
        const int first = static_cast<int>(random() % 4);
        for (int r = first; r < height; ++r) content[static_cast<size_t>(r)] = random() % 4 != 0;
        page.bands.emplace_back(top, content);
    }
    return page;
}

struct PageRun {
    int result = 0;
    std::vector<RecordingOutput::Line> lines;
    size_t conversions = 0;
    int lowest_line = 0; // the lowest line number the main instance was given
    // By first line of each main-instance call (halftoning or conversion): its two lines were one
    // source row given twice.
    std::map<int, bool> same_rows;
};

// How many threads convert colour while it lives (0: as the cores give).
struct Converters {
    explicit Converters(int n) : saved(CIntentX::SetConvertersForTests(n)) {}
    ~Converters() { CIntentX::SetConvertersForTests(saved); }
    const int saved;
};

// A conversion failure on one instance: the fake library behind a table whose conversion, on the
// instance asked for (the main one or any other), answers 7001 for the first call; the other
// instances' conversions are slowed down meanwhile, so that the instance asked for gets steps.
struct FailingConversion {
    enum Where { kNone, kMain, kOther };
    static inline std::mutex mu;
    static inline ZrkEntryPoints inner{};
    static inline ZRKInstance *main = nullptr;
    static inline Where where = kNone;
    static inline bool failed = false;
    static inline ZrkEntryPoints table{};

    // After the fake is installed (it puts itself behind the bindings made from then on).
    explicit FailingConversion(Where w)
    {
        const CZRKDLL fake("fake");
        inner = fake.Entries();
        table = inner;
        table.ConvertColor = &Convert;
        where = w;
        failed = false;
        CZRKDLL::SetEntryPointsForTests(&table);
        binding = std::make_unique<CZRKDLL>("failing");
    }
    ~FailingConversion()
    {
        where = kNone;
        main = nullptr;
    }
    static int32_t Convert(ZRKInstance *handle, uint8_t **ink, int32_t *start, int32_t *length, const void **in,
                           const uint8_t **attributes, int32_t width, int32_t first, int32_t lines, int32_t line)
    {
        {
            std::lock_guard<std::mutex> lock(mu);
            const bool on_main = handle == main;
            if (!failed && where != kNone && on_main == (where == kMain)) {
                failed = true;
                return 7001;
            }
        }
        // The instances that are not to fail are slowed down, so that the one that is gets steps.
        if (where != kNone && (handle == main) != (where == kMain))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return inner.ConvertColor(handle, ink, start, length, in, attributes, width, first, lines, line);
    }
    // A binding on that table, for the driver (which goes before it).
    std::unique_ptr<CZRKDLL> binding;
};

PageRun RunPage(BandRigOptions o, const Page &page, bool sequential, unsigned delay_us, int fail_ink_call = -1,
                int fail_output = -1, FailingConversion::Where fail_conversion = FailingConversion::kNone)
{
    BandRig rig(o);
    const FailingConversion conversion(fail_conversion);
    rig.init.zrk_dll = conversion.binding.get();
    rig.fake.fail_ink_call = fail_ink_call;
    rig.out.fail_at = fail_output;
    PageRun run;
    run.result = rig.Start();
    if (run.result == 0) FailingConversion::main = rig.driver->Slot(0);
    rig.driver->sequential = sequential;
    rig.driver->SetWorkerDelayForTests(delay_us);
    rig.driver->SetMinimumLength(8);
    for (const auto &[top, content] : page.bands) {
        if (run.result != 0) break;
        TestBand band = rig.Band(top, content);
        if (page.clip_whole_band) band.clip = {0, 0, o.width, static_cast<int>(content.size())};
        run.result = rig.Out(band);
    }
    if (run.result == 0) run.result = rig.End();
    run.lines = rig.out.lines;
    run.conversions = rig.fake.conversions.size();
    for (const auto &step : rig.fake.steps) run.lowest_line = std::min(run.lowest_line, step.line);
    for (const auto &step : rig.fake.steps) run.same_rows[step.line] = step.same_rows;
    for (const auto &step : rig.fake.conversions) run.same_rows[step.line] = step.same_rows;
    rig.driver.reset();
    return run;
}

struct ModeCase {
    const char *name;
    int inks, f, format, layout, top_skip, upper_skip, flip_v, sub_step;
    int ht_type = 6;
    int inks_per_worker = 0; // ordered dither: 0 as the cores give
};

// Forces the workers' grouping of inks while it lives.
struct InksPerWorker {
    explicit InksPerWorker(int inks) : saved(CIntentX::SetInksPerWorkerForTests(inks)) {}
    ~InksPerWorker() { CIntentX::SetInksPerWorkerForTests(saved); }
    const int saved;
};

class ParallelPath : public ::testing::TestWithParam<ModeCase> {
protected:
    BandRigOptions Options() const
    {
        const ModeCase &c = GetParam();
        BandRigOptions o;
        o.inks = c.inks;
        o.f = c.f;
        o.format = c.format;
        o.layout = c.layout;
        o.top_skip = c.top_skip;
        o.upper_skip = c.upper_skip;
        o.flip_v = c.flip_v;
        o.sub_step = c.sub_step;
        o.ht_type = c.ht_type;
        o.dither_pipeline = true;
        o.width = 21;
        o.length = 90;
        return o;
    }
};

TEST_P(ParallelPath, HandsOnTheLinesOfTheOneInstancePath)
{
    const BandRigOptions o = Options();
    const InksPerWorker grouping(GetParam().inks_per_worker);
    for (uint32_t seed : {1u, 2u, 3u}) {
        const Page page = RandomPage(o, seed);
        const PageRun sequential = RunPage(o, page, true, 0);
        ASSERT_EQ(sequential.result, 0);
        ASSERT_EQ(sequential.conversions, 0u);
        // White rows above the first dots set the skip before the one-instance path reaches them.
        EXPECT_EQ(sequential.lowest_line, 0) << "seed " << seed;
        // Conversion threads as the cores give, one, and several converting different steps at once.
        for (const auto &[converters, delay] :
             {std::pair{0, 0u}, std::pair{0, 300u}, std::pair{1, 0u}, std::pair{3, 0u}, std::pair{3, 300u}}) {
            const Converters forced(converters);
            const PageRun parallel = RunPage(o, page, false, delay);
            ASSERT_EQ(parallel.result, 0) << "seed " << seed;
            // Direct inks go to the workers as they are; everything else is converted first.
            EXPECT_EQ(parallel.conversions > 0, o.format < 101);
            EXPECT_EQ(FirstDifference(parallel.lines, sequential.lines), "")
                << "seed " << seed << " delay " << delay << " converters " << converters;
        }
    }
}

// The conversion thread gives the library each step's rows as the one-instance path does: the
// copies of one source row as that row twice, which the library converts once for both lines.
// With an odd number of copies a step may also pair the last copy of a row with the next row, which
// the ring does not tell apart from two copies of one row: there it converts both lines, and never
// gives one row twice where the one-instance path gives two.
TEST_P(ParallelPath, ConvertsTheRowsOfEachStepAsTheOneInstancePathGivesThem)
{
    const BandRigOptions o = Options();
    if (o.format >= 101) {
        GTEST_SKIP() << "direct inks are not converted";
    }
    for (uint32_t seed : {1u, 2u}) {
        const Page page = RandomPage(o, seed);
        const PageRun sequential = RunPage(o, page, true, 0);
        const PageRun parallel = RunPage(o, page, false, 0);
        ASSERT_EQ(sequential.result, 0);
        ASSERT_EQ(parallel.result, 0);
        int twice = 0;
        for (const auto &[line, same] : parallel.same_rows) {
            twice += same;
            const auto one = sequential.same_rows.find(line);
            // Steps of rows with white rows between them may start elsewhere on one thread.
            if (one == sequential.same_rows.end()) continue;
            const bool expected = o.f % 2 == 0 ? one->second : same && one->second;
            EXPECT_EQ(same, expected) << "seed " << seed << " line " << line;
        }
        if (o.f % 2 == 0) {
            EXPECT_GT(twice, 0) << "seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BandDriver, ParallelPath,
                         ::testing::Values(ModeCase{"FourInksRGBX", 4, 1, 7, 7, 0, 0, 0, 1},
                                           ModeCase{"OneInk", 1, 1, 7, 7, 0, 0, 0, 1},
                                           ModeCase{"SevenInksDoubled", 7, 2, 7, 7, 0, 0, 0, 1},
                                           ModeCase{"EightInksQuadrupled", 8, 4, 7, 7, 0, 0, 0, 1},
                                           ModeCase{"FourInksDoubledWithTopSkip", 4, 2, 7, 7, 1, 1, 0, 1},
                                           ModeCase{"TripledWithTopSkip", 4, 3, 7, 7, 1, 1, 0, 1},
                                           ModeCase{"UpperSkipCMYK", 4, 1, 4, 4, 0, 1, 0, 1},
                                           ModeCase{"FlippedEverySecondRow", 4, 1, 7, 7, 0, 0, 1, 2},
                                           ModeCase{"DirectInks", 4, 2, 104, 104, 0, 0, 0, 1},
                                           ModeCase{"DitherFourInksRGBX", 4, 1, 7, 7, 0, 0, 0, 1, 3},
                                           ModeCase{"DitherOneInk", 1, 1, 7, 7, 0, 0, 0, 1, 3},
                                           ModeCase{"DitherEightInksDoubled", 8, 2, 7, 7, 0, 0, 0, 1, 3},
                                           ModeCase{"DitherTripledWithTopSkip", 4, 3, 7, 7, 1, 1, 0, 1, 3},
                                           ModeCase{"DitherUpperSkipCMYK", 4, 1, 4, 4, 0, 1, 0, 1, 3},
                                           ModeCase{"DitherFlippedEverySecondRow", 4, 1, 7, 7, 0, 0, 1, 2, 3},
                                           ModeCase{"DitherDirectInks", 4, 2, 104, 104, 0, 0, 0, 1, 3},
                                           ModeCase{"DitherEightInksThreeAWorker", 8, 2, 7, 7, 0, 0, 0, 1, 3, 3},
                                           ModeCase{"DitherTopSkipOneWorker", 4, 1, 7, 7, 1, 1, 0, 1, 3, 4}),
                         [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

// White rows at the top of the clip end the upper skip before either path reaches them: the
// one-instance path must drop them as the per-ink path does, not hand the library negative lines.
TEST(ParallelPathUpperSkip, WhiteRowsAtTheTopOfTheClipAreSkippedByBothPaths)
{
    for (int ht_type : {3, 6})
        for (int top_skip : {0, 1})
            for (int f : {1, 2, 3}) {
                SCOPED_TRACE(testing::Message() << "halftone type " << ht_type);
                BandRigOptions o;
                o.ht_type = ht_type;
                o.dither_pipeline = true;
                o.f = f;
                o.top_skip = top_skip;
                o.upper_skip = 1;
                o.length = 32;
                Page page;
                page.clip_whole_band = true;
                std::vector<int> content(16, 1);
                for (int r = 0; r < 5; ++r) content[static_cast<size_t>(r)] = 0;
                page.bands = {{0, content}, {16, std::vector<int>(16, 1)}};
                const PageRun sequential = RunPage(o, page, true, 0);
                ASSERT_EQ(sequential.result, 0) << "top skip " << top_skip << " f " << f;
                EXPECT_EQ(sequential.lowest_line, 0) << "top skip " << top_skip << " f " << f;
                const PageRun parallel = RunPage(o, page, false, 0);
                ASSERT_EQ(parallel.result, 0);
                EXPECT_FALSE(sequential.lines.empty());
                EXPECT_EQ(FirstDifference(parallel.lines, sequential.lines), "")
                    << "top skip " << top_skip << " f " << f;
            }
}

TEST(ParallelPathFailures, AWorkersFailureIsTheBandsResult)
{
    // Ordered dither also with three inks to a worker: a failure on the worker's second ink.
    for (const auto &[ht_type, grouping] : {std::pair{6, 0}, std::pair{3, 0}, std::pair{3, 3}}) {
        const InksPerWorker forced(grouping);
        BandRigOptions o;
        o.ht_type = ht_type;
        o.dither_pipeline = true;
        o.length = 64;
        const Page page = RandomPage(o, 9);
        for (int call : {0, 3, 17}) {
            const PageRun run = RunPage(o, page, false, 100, call);
            EXPECT_EQ(run.result, -3002) << "halftone type " << ht_type << ", " << grouping << " inks a worker, call "
                                         << call; // 5001, mapped
        }
    }
}

// A conversion failure, on the main instance's thread or on another conversion thread's instance
// while the others convert the steps around it, is the band's result; every thread is joined and
// every instance given back (the memory checkers see what is left).
TEST(ParallelPathFailures, AConversionFailureOfAnyConverterIsTheBandsResult)
{
    for (int ht_type : {3, 6})
        for (auto where : {FailingConversion::kMain, FailingConversion::kOther}) {
            const Converters forced(3);
            BandRigOptions o;
            o.ht_type = ht_type;
            o.dither_pipeline = true;
            o.length = 64;
            const Page page = RandomPage(o, 5);
            // Which thread converts which step is the scheduler's choice: a page on which the
            // instance never converted prints whole, and is run again.
            bool failed = false;
            for (int attempt = 0; attempt < 8 && !failed; ++attempt) {
                const PageRun run = RunPage(o, page, false, 100, -1, -1, where);
                failed = FailingConversion::failed;
                EXPECT_EQ(run.result, failed ? -3003 : 0) // 7001, mapped
                    << "halftone type " << ht_type << ", instance " << where;
            }
            EXPECT_TRUE(failed) << "halftone type " << ht_type << ", instance " << where;
        }
}

TEST(ParallelPathFailures, AnOutputFailureStopsTheWorkersAndIsReturned)
{
    for (int ht_type : {3, 6}) {
        BandRigOptions o;
        o.ht_type = ht_type;
        o.dither_pipeline = true;
        o.length = 64;
        const Page page = RandomPage(o, 4);
        for (int at : {0, 5})
            EXPECT_EQ(RunPage(o, page, false, 100, -1, at).result, -2001) << "halftone type " << ht_type << ", " << at;
    }
}

// The end of the top skip moves the main instance's switching positions (which dither area a line
// takes); the per-ink dithering instances get them too before they dither a line after the skip.
TEST(ParallelPathUpperSkip, DitherInstancesTakeTheSwitchingPositionsOfTheSkipsEnd)
{
    for (bool sequential : {true, false}) {
        BandRigOptions o;
        o.ht_type = 3;
        o.dither_pipeline = true;
        o.upper_skip = 1;
        o.length = 48;
        BandRig rig(o);
        ASSERT_EQ(0, rig.Start());
        rig.driver->sequential = sequential;
        rig.driver->SetMinimumLength(8);
        TestBand white = rig.Band(0, 16, 0, 0);
        ASSERT_EQ(0, rig.Out(white));
        for (int top : {16, 32}) {
            TestBand band = rig.Band(top, 16, 0, 16);
            ASSERT_EQ(0, rig.Out(band));
        }
        ASSERT_EQ(0, rig.End());
        const auto resets = std::count(rig.fake.calls.begin(), rig.fake.calls.end(), "ResetSwitchingPos");
        EXPECT_EQ(sequential ? 1 : 1 + o.inks, resets) << (sequential ? "one thread" : "pipelined");
        EXPECT_FALSE(rig.out.lines.empty());
    }
}

TEST(ParallelPathFailures, ABlankBandMakesNoLibraryCall)
{
    BandRigOptions o;
    o.ht_type = 6;
    BandRig rig(o);
    ASSERT_EQ(rig.Start(), 0);
    TestBand band = rig.Band(0, std::vector<int>(12, 0));
    band.clip = {0, 0, o.width, 12};
    std::fill(band.bits.begin(), band.bits.end(), 255);
    // White rows inside the clip are content; rows outside it are blank lines.
    band.clip.top = band.clip.bottom = 6;
    ASSERT_EQ(rig.Out(band), 0);
    // Lines may stay in the ring across band calls; the page end hands them on.
    ASSERT_EQ(rig.driver->EndPage(), 0);
    EXPECT_TRUE(rig.fake.conversions.empty());
    EXPECT_EQ(rig.out.lines.size(), 12u);
    for (const auto &line : rig.out.lines) EXPECT_TRUE(line.blank);
}

} // namespace
