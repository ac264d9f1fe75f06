#include "halftone/runtime_sml.h"

#include <gtest/gtest.h>

#include <vector>

#include "ht_job_fixture.h"

namespace {

class RuntimeSmlTest : public HtJobFixture {};

// The working table of a line: the dot-size rates of every level scaled by the head's SML rate
// (x r / 255, truncated) and made cumulative from the largest dot; rebuilt only when {set, rate}
// changes.
TEST_F(RuntimeSmlTest, ScaledCumulativeAndCached)
{
    ZRKHtController *hc = Start();
    ASSERT_NE(hc, nullptr);
    ZRKRuntimeSml *rs = hc->bnrz->everyColor->runtimeSml;
    const int32_t code = ZRKGetHalftoneColorCode(clr_, 1);
    ZRKSmlColorData *w = ZRKGetRnrzSmlTable(rs, code, 0, 0, 255, 1, nullptr, clr_);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->dot_num, 3);
    ASSERT_EQ(w->grad_num, 256);
    const std::vector<int32_t> full(w->rates, w->rates + 3 * 256);
    for (int32_t l = 0; l < 256; ++l) {
        EXPECT_GE(full[3 * l], full[3 * l + 1]);
        EXPECT_GE(full[3 * l + 1], full[3 * l + 2]);
    }
    // The sample's level 100 holds {1360, 240, 0}: cumulative {1600, 240, 0}.
    EXPECT_EQ(full[300], 1600);
    EXPECT_EQ(full[301], 240);
    EXPECT_EQ(full[302], 0);
    // Same key: the cached table comes back untouched.
    w->rates[0] = 12345;
    EXPECT_EQ(ZRKGetRnrzSmlTable(rs, code, 0, 0, 255, 1, nullptr, clr_), w);
    EXPECT_EQ(w->rates[0], 12345);
    // Another rate rebuilds it from the job's tables.
    ASSERT_EQ(ZRKGetRnrzSmlTable(rs, code, 0, 0, 128, 1, nullptr, clr_), w);
    for (int32_t l = 0; l < 256; ++l) {
        const int32_t u[3] = {full[3 * l] - full[3 * l + 1], full[3 * l + 1] - full[3 * l + 2], full[3 * l + 2]};
        const int32_t s[3] = {u[0] * 128 / 255, u[1] * 128 / 255, u[2] * 128 / 255};
        EXPECT_EQ(w->rates[3 * l + 2], s[2]) << l;
        EXPECT_EQ(w->rates[3 * l + 1], s[1] + s[2]) << l;
        EXPECT_EQ(w->rates[3 * l], s[0] + s[1] + s[2]) << l;
    }
    EXPECT_EQ(4080 * 128 / 255, 2048);
    ASSERT_EQ(ZRKGetRnrzSmlTable(rs, code, 0, 0, 255, 1, nullptr, clr_), w);
    EXPECT_EQ(std::vector<int32_t>(w->rates, w->rates + 3 * 256), full);
    // Intent 1 falls back to intent 0's data and has its own record.
    ZRKSmlColorData *w1 = ZRKGetRnrzSmlTable(rs, code, 1, 0, 255, 1, nullptr, clr_);
    ASSERT_NE(w1, nullptr);
    EXPECT_NE(w1, w);
    EXPECT_EQ(std::vector<int32_t>(w1->rates, w1->rates + 3 * 256), full);
}

TEST_F(RuntimeSmlTest, Refusals)
{
    ZRKHtController *hc = Start();
    ASSERT_NE(hc, nullptr);
    ZRKRuntimeSml *rs = hc->bnrz->everyColor->runtimeSml;
    const int32_t code = ZRKGetHalftoneColorCode(clr_, 0);
    EXPECT_EQ(ZRKGetRnrzSmlTable(nullptr, code, 0, 0, 255, 1, nullptr, clr_), nullptr);
    EXPECT_EQ(ZRKGetRnrzSmlTable(rs, code, 0, 2, 255, 1, nullptr, clr_), nullptr);
    EXPECT_EQ(ZRKGetRnrzSmlTable(rs, code, 2, 0, 255, 1, nullptr, clr_), nullptr);
    EXPECT_EQ(ZRKGetRnrzSmlTable(rs, 9, 0, 0, 255, 1, nullptr, clr_), nullptr); // not a halftone colour
    // Monochrome-photo merging needs the LUT.
    EXPECT_EQ(ZRKGetRnrzSmlTable(rs, code, 0, 0, 200, 4, nullptr, clr_), nullptr);
    EXPECT_EQ(ZRKPrepareEveryLineSml(rs, 0, 2), 1);
    EXPECT_EQ(ZRKPrepareEveryLineSml(nullptr, 0, 0), 1);
    EXPECT_EQ(ZRKPrepareEveryLineSml(rs, 0, 0), 0);
    EXPECT_EQ(ZRKCorrectBrs(rs, code, 0, 0, 0), 0);
    EXPECT_EQ(ZRKCorrectBrs(nullptr, code, 0, 0, 0), 1);
    EXPECT_EQ(ZRKBrsGetCorrection(rs, 0, nullptr), 0);
    EXPECT_EQ(ZRKBrsGetCorrection(nullptr, 0, nullptr), 1);
    // Intent 1 has no SML data of its own in the sample: it was installed with intent 0's.
    const ZRKSmlColorData *org = ZRKGetRnrzOrgSmlTable(rs, code, 0, 0, clr_);
    EXPECT_NE(org, nullptr);
    EXPECT_EQ(ZRKGetRnrzOrgSmlTable(rs, code, 1, 0, clr_), org);
    EXPECT_EQ(ZRKGetRnrzOrgSmlTable(rs, 9, 0, 0, clr_), nullptr);
    EXPECT_EQ(ZRKSetSmlData(rs, nullptr, 0, 2, 1, clr_, mgr_), 1);
}

TEST_F(RuntimeSmlTest, OnlyAnEmptyBrsSettingIsAccepted)
{
    const ZRK_BRS_FUNC empty{nullptr, this}, set{[](void *, void *) { return 0; }, nullptr};
    ZRKRuntimeSml *rs = ZRKCreateRuntimeSml(nullptr, mgr_);
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->cacheKey[1][11][0], -1);
    EXPECT_EQ(ZRKSetBrsRuntimeSml(rs, &empty), 0);
    EXPECT_EQ(ZRKSetBrsRuntimeSml(rs, &set), 1);
    EXPECT_EQ(ZRKSetBrsRuntimeSml(nullptr, nullptr), 1);
    EXPECT_EQ(ZRKCreateRuntimeSml(&set, mgr_), nullptr);
}

} // namespace
