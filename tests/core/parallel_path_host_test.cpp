// The per-ink workers through the host API, which hands the band driver two-line bands: lines
// stay in the workers' ring across band calls, yet every host call returns what it returns on one
// thread and the printer stream is the one-thread stream byte for byte, for four- and eight-ink
// pages of hybrid error diffusion and of ordered dither (conversion, dithering per ink and the
// output pipelined) of 1, 2, 3 and 64 lines, for a page aborted after any of its lines, and with
// the workers delayed at random. Also the choice of the path from the cores the process may use. These
// tests run under ThreadSanitizer in the test command (their names hold "ParallelPath").
#include <gtest/gtest.h>
#include <sched.h>

#include <random>
#include <string>
#include <vector>

#include "core/band_driver.h"
#include "core/host_api.h"
#include "core/intent_x.h"
#include "qrcg.h"
#include "support/band_rig.h"
#include "support/qrcg_test_host.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"
#include "support/stream_decoder.h"

namespace {

// Every hybrid or dithered page of this test program runs the per-ink workers whatever cores the machine has,
// so that the tests are the same on every machine; the policy test below sets it back for itself.
// Three conversion threads convert different steps at once on every machine too.
const bool g_forced = [] {
    CIntentX::SetPerInkPolicyForTests(1);
    CIntentX::SetConvertersForTests(3);
    return true;
}();

qrtest::DriverChoice g_choice;

CBandDriver *MakeDriver(tagHTINITSTRUCT *record)
{
    return qrtest::MakeChosenDriver(record, g_choice);
}

struct HostRun {
    std::vector<int32_t> results; // every host call's result, in order
    qrtest::Bytes stream;
};

class ParallelPathHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_forced);
        qrcg_reset_stream_error_for_tests();
        SetBandDriverFactoryForTests(&MakeDriver);
    }
    void TearDown() override
    {
        SetBandDriverFactoryForTests(nullptr);
        qrcg_reset_stream_error_for_tests();
    }

    struct Page {
        int lines;
        int abort_after; // >= 0: the page is aborted after that many lines
    };

    // One job of chart pages on four or eight inks, of hybrid error diffusion (the "GIS" mode) or of
    // the print mode's ordered dither ("Q-Std"), at the medium's resolution 0 (600 x 600), 1
    // (600 x 1200) or 2 (1200 x 1200).
    HostRun Print(const char *mode, int inks, const std::vector<Page> &pages, bool sequential, unsigned delay_us = 0,
                  int resolution = 0)
    {
        g_choice = {sequential, delay_us, false};
        HostRun run;
        qrtest::QrcgTestHost host;
        auto keep = [&run](int32_t r) {
            run.results.push_back(r);
            return r;
        };
        static const char *const kPlain[] = {"PlainPaper_Std_Speed", "PlainPaper_Std_Quality", "PlainPaper_Std_Max"};
        const char *media = inks == 8 ? qrtest::SampleEightInk::kMediaChoices[resolution] : kPlain[resolution];
        if (qrtest::begin_sample_job(host, file_.c_str(), {media, "Color", mode, true}, run.results)) {
            if (keep(qrcgStartJob(qrtest::QrcgTestHost::stream(), "PI")) == 0) {
                int32_t width = 0;
                qrcgGetPageAttribute(0, &width);
                std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
                for (const Page &page : pages) {
                    if (keep(qrcgStartPage()) != 0) break;
                    const int sent = page.abort_after >= 0 ? std::min(page.abort_after, page.lines) : page.lines;
                    for (int y = 0; y < sent; ++y) {
                        qrtest::sample_chart_row(width, page.lines, 3, y, row.data());
                        if (keep(qrcgRasterOut(row.data(), width * 3, 0)) != 0) break;
                    }
                    keep(qrcgEndPage(page.abort_after >= 0 ? 1 : 0));
                }
                keep(qrcgEndJob());
            }
        }
        keep(qrcgRelease());
        run.stream = host.bytes;
        qrtest::clear_time_stamp(run.stream);
        return run;
    }

    qrtest::TempFile file_{qrtest::sample_model_resource()};
};

constexpr const char *kHybrid = "GIS";
// Named: a mode chosen by an earlier test of the process would stay.
constexpr const char *kDither = "Q-Std";

struct Halftoning {
    const char *mode;
    int inks;
};

class ParallelPathHostInks : public ParallelPathHost, public ::testing::WithParamInterface<Halftoning> {};

// Pages of 1, 2, 3 and 64 lines in one job (the ring starts empty on each page).
TEST_P(ParallelPathHostInks, TwoLineBandsGiveTheOneThreadStream)
{
    const auto [mode, inks] = GetParam();
    const std::vector<Page> pages = {{1, -1}, {2, -1}, {3, -1}, {64, -1}};
    const HostRun one = Print(mode, inks, pages, true);
    ASSERT_FALSE(one.stream.empty()) << testing::PrintToString(one.results);
    const HostRun per_ink = Print(mode, inks, pages, false);
    EXPECT_TRUE(g_choice.per_ink_used);
    EXPECT_EQ(per_ink.results, one.results);
    EXPECT_TRUE(per_ink.stream == one.stream) << per_ink.stream.size() << " / " << one.stream.size();
}

std::string InksName(const ::testing::TestParamInfo<Halftoning> &info)
{
    return std::to_string(info.param.inks) + "Inks";
}

INSTANTIATE_TEST_SUITE_P(HybridED, ParallelPathHostInks,
                         ::testing::Values(Halftoning{kHybrid, 4}, Halftoning{kHybrid, 8}), InksName);
INSTANTIATE_TEST_SUITE_P(OrderedDither, ParallelPathHostInks,
                         ::testing::Values(Halftoning{kDither, 4}, Halftoning{kDither, 8}), InksName);

// A page aborted after each of its lines in turn, every band and every half band: the lines still
// in the workers' ring were handed over before the abort and print as on one thread.
TEST_F(ParallelPathHost, AbortInEveryBandGivesTheOneThreadStream)
{
    constexpr int kLines = 7;
    std::vector<Page> pages;
    for (int abort_after = 0; abort_after <= kLines; ++abort_after) pages.push_back({kLines, abort_after});
    pages.push_back({kLines, -1});
    for (const char *mode : {kHybrid, kDither})
        for (int inks : {4, 8}) {
            SCOPED_TRACE(testing::Message() << inks << " inks, " << mode);
            const HostRun one = Print(mode, inks, pages, true);
            const HostRun per_ink = Print(mode, inks, pages, false);
            EXPECT_TRUE(g_choice.per_ink_used);
            EXPECT_EQ(per_ink.results, one.results);
            EXPECT_TRUE(per_ink.stream == one.stream) << per_ink.stream.size() << " / " << one.stream.size();
        }
}

// Workers delayed at random points, many small pages: no ordering of the threads changes a byte.
TEST_F(ParallelPathHost, RandomDelaysKeepTheStream)
{
    std::mt19937 random(50);
    const std::vector<Page> pages(1, Page{9, -1});
    for (const char *mode : {kHybrid, kDither})
        for (int inks : {4, 8}) {
            SCOPED_TRACE(testing::Message() << inks << " inks, " << mode);
            const HostRun one = Print(mode, inks, pages, true);
            for (int run = 0; run < 2; ++run) {
                const unsigned delay = 50 + random() % 400;
                const HostRun per_ink = Print(mode, inks, pages, false, delay);
                EXPECT_TRUE(g_choice.per_ink_used);
                EXPECT_EQ(per_ink.results, one.results) << "delay " << delay;
                EXPECT_TRUE(per_ink.stream == one.stream) << "delay " << delay;
            }
        }
}

// Two and four printer lines per source row, at two and four dots per source pixel: the copies of
// a row are converted once for all of them, as on one thread, and every ink's dots are the same.
TEST_F(ParallelPathHost, EveryResolutionGivesTheOneThreadStream)
{
    const std::vector<Page> pages = {{3, -1}, {10, -1}};
    for (const auto &[inks, resolution] : {std::pair{4, 1}, std::pair{8, 2}}) {
        SCOPED_TRACE(testing::Message() << inks << " inks, resolution " << resolution);
        const HostRun one = Print(kHybrid, inks, pages, true, 0, resolution);
        ASSERT_FALSE(one.stream.empty()) << testing::PrintToString(one.results);
        const HostRun per_ink = Print(kHybrid, inks, pages, false, 0, resolution);
        EXPECT_TRUE(g_choice.per_ink_used);
        EXPECT_EQ(per_ink.results, one.results);
        EXPECT_TRUE(per_ink.stream == one.stream) << per_ink.stream.size() << " / " << one.stream.size();
    }
}

// The path follows the cores the process may run on: one thread below three, the workers from
// three on. The test narrows its own thread's affinity, which is what a new driver reads.
TEST(ParallelPathPolicy, OneThreadBelowThreeCores)
{
    cpu_set_t saved;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof saved, &saved));
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &saved)) cpus.push_back(i);
    CIntentX::SetPerInkPolicyForTests(-1);
    // Ordered dither makes its per-ink instances only for the workers; hybrid error diffusion always.
    auto instances = [](const qrtest::BandRigOptions &o, bool workers) {
        return static_cast<size_t>(1 + (o.ht_type == 6 || workers ? o.inks : 0));
    };
    for (int ht_type : {3, 6}) {
        SCOPED_TRACE(testing::Message() << "halftone type " << ht_type);
        qrtest::BandRigOptions o;
        o.ht_type = ht_type;
        o.dither_pipeline = true;
        for (int cores = 1; cores <= std::min<int>(4, static_cast<int>(cpus.size())); ++cores) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int i = 0; i < cores; ++i) CPU_SET(cpus[static_cast<size_t>(i)], &set);
            ASSERT_EQ(0, sched_setaffinity(0, sizeof set, &set));
            EXPECT_EQ(cores, CIntentX::UsableCores());
            qrtest::BandRig rig(o);
            ASSERT_EQ(0, rig.Start());
            const bool workers = cores >= CIntentX::kPerInkMinCores;
            EXPECT_EQ(workers, rig.driver->UsesParallelPath()) << cores << " cores";
            EXPECT_EQ(instances(o, workers), rig.fake.creates.size()) << cores << " cores";
        }
        ASSERT_EQ(0, sched_setaffinity(0, sizeof saved, &saved));
        for (int policy : {0, 1}) {
            CIntentX::SetPerInkPolicyForTests(policy);
            qrtest::BandRig rig(o);
            ASSERT_EQ(0, rig.Start());
            EXPECT_EQ(policy == 1, rig.driver->UsesParallelPath());
            EXPECT_EQ(instances(o, policy == 1), rig.fake.creates.size());
        }
        CIntentX::SetPerInkPolicyForTests(-1);
    }
    CIntentX::SetPerInkPolicyForTests(1);
}

} // namespace
