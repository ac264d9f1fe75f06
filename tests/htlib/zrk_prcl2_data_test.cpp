#include "htlib/zrk_prcl2_data.h"

#include <gtest/gtest.h>

#include <cstring>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_sml_correct.h"
#include "support/sample_model.h"
#include "support/zrk_sample_resources.h"
#include "zrk_fixture.h"

namespace {

constexpr char kDutyId[] = "DUTY_FACTOR_MODE";

class ZrkPrcl2DataTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        host_.reset_resources();
        for (auto &[id, bytes] : qrtest::ZrkSampleResources()) host_.add_resource(id, bytes);
        qrtest::ZrkSampleRequest r;
        ht_ = {r.color_set_id, r.media, r.doc_type, r.sub_type, r.halftone, r.h_res, r.v_res, r.out_bit, 0, 1, 0};
        opt_.second_doc_type = -1;
        opt_.gamma = -1;
        opt_.mono_gamma = 220;
        for (int i = 0; i < 12; ++i) job_.duty0[i] = job_.duty1[i] = 1024;
        needs_ = ZRKBuiltInHtTableNeeds(kZRKLutSlcType3D, 0);
    }
    // Reads the sample mode's resources; the controller is gone again when the set is built,
    // as at job start.
    ZRKPRCL2Data *Build()
    {
        ZRKResReadController *rc = ZRKCreateResReadController(host_.callbacks_ptr(), mgr_);
        if (rc == nullptr || ZRKFindPrintMode(rc, &ht_, &opt_) != 0) return nullptr;
        clr_ = ZRKCreateClrMgr(ht_.color_set_id, ht_.out_bit, ZRKGetBlackInkCode(rc), mgr_);
        if (clr_ == nullptr || ZRKReadAllResource(rc, clr_) != 0) return nullptr;
        const ZRKPRCL2Inputs in{rc, &needs_, &ht_, &opt_, &job_, host_.callbacks_ptr(), 0, kDutyId};
        ZRKPRCL2Data *d = ZRKCreatePRCL2Data(&in, clr_, mgr_);
        ZRKDeleteResReadController(rc);
        return d;
    }

    ZRK_HALFTONE_INFO ht_{};
    ZRK_OPTION_INFO opt_{};
    ZRKJobValues job_{};
    ZRKHtTableNeeds needs_{};
    ZRKClrMgr *clr_ = nullptr;
    void FailAt(long n);
    long CountAllocations();
    ZRKHtTableNeeds needs_under_test_{};
};

TEST_F(ZrkPrcl2DataTest, OneIntentFillsTheIntentZeroSlots)
{
    ZRKPRCL2Data *d = Build();
    ASSERT_NE(d, nullptr) << Slot();
    EXPECT_NE(ZRKGetLut3DData(d, 0), nullptr);
    EXPECT_EQ(ZRKGetLut4DData(d, 0), nullptr);
    EXPECT_NE(ZRKGetSmlDataMgr(d, 0, 0), nullptr);
    EXPECT_NE(ZRKGetSmlDataMgr(d, 0, 1), nullptr);
    EXPECT_EQ(ZRKGetSmlDataMgr(d, 0, 2), nullptr);
    EXPECT_NE(ZRKGetDthDataMgr(d, 0), nullptr);
    EXPECT_EQ(ZRKGetUBECDataMgr(d, 0), nullptr);
    EXPECT_EQ(ZRKGetLutUserData(d), nullptr);
    // Intent 1 does not exist; a negative intent counts as out of range.
    for (uint32_t intent : {1u, 2u, static_cast<uint32_t>(-1)}) {
        EXPECT_EQ(ZRKGetLut3DData(d, intent), nullptr);
        EXPECT_EQ(ZRKGetSmlDataMgr(d, intent, 0), nullptr);
        EXPECT_EQ(ZRKGetDthDataMgr(d, intent), nullptr);
    }
    EXPECT_EQ(ZRKCheckCoordinationSml(d, 2), 1);
    EXPECT_EQ(ZRKCheckCoordinationSml(nullptr, 0), 1);
    EXPECT_EQ(ZRKDeletePRCL2Data(d, mgr_), 0);
}

TEST_F(ZrkPrcl2DataTest, PerInkDutyScalesTheCorrectedCurve)
{
    job_.duty0[0] = 1536;
    ZRKPRCL2Data *d = Build();
    ASSERT_NE(d, nullptr);
    const ZRKPRCL2SmlDataMgr *sml = ZRKGetSmlDataMgr(d, 0, 0);
    const uint32_t *t0 = sml->correct->table[0][0], *t1 = sml->correct->table[0][1];
    for (int l = 0; l < 256; l += 51) EXPECT_EQ(t1[l], (6 * t0[l] + 2) >> 2) << l;
    EXPECT_EQ(sml->correct->table[1][1][200], sml->correct->table[1][0][200]);
}

TEST_F(ZrkPrcl2DataTest, DutyFactorsOutOfRangeNeedADutyBlock)
{
    job_.duty0[2] = 4097;
    EXPECT_EQ(Build(), nullptr);
    EXPECT_EQ(Slot(), kZRKPRCL2DutyRange);
}

TEST_F(ZrkPrcl2DataTest, GridCountsTheKernelsCannotReadAreRefused)
{
    needs_.lut_grid_num = 32; // a 3D table on the 4D grid
    EXPECT_EQ(Build(), nullptr);
}

// Builds with the n-th allocation failing: a failed build reports null and gives back every block
// it took; a build that needed fewer allocations succeeds.
void ZrkPrcl2DataTest::FailAt(long n)
{
    TearDown();
    SetUp();
    needs_ = needs_under_test_;
    ZRKResReadController *rc = ZRKCreateResReadController(host_.callbacks_ptr(), mgr_);
    ASSERT_EQ(ZRKFindPrintMode(rc, &ht_, &opt_), 0);
    clr_ = ZRKCreateClrMgr(ht_.color_set_id, ht_.out_bit, ZRKGetBlackInkCode(rc), mgr_);
    ASSERT_EQ(ZRKReadAllResource(rc, clr_), 0);
    const size_t kept = ZRKGetAllMemSize(mgr_);
    const size_t blocks = host_.live_blocks();
    const ZRKPRCL2Inputs in{rc, &needs_, &ht_, &opt_, &job_, host_.callbacks_ptr(), 0, kDutyId};
    const long start = host_.allocations();
    host_.fail_alloc_at(n);
    ZRKPRCL2Data *d = ZRKCreatePRCL2Data(&in, clr_, mgr_);
    host_.fail_alloc_at(0);
    if (host_.allocations() - start < n) {
        ASSERT_NE(d, nullptr) << n;
        ZRKDeletePRCL2Data(d, mgr_);
    } else {
        EXPECT_EQ(d, nullptr) << n;
    }
    EXPECT_EQ(ZRKGetAllMemSize(mgr_), kept) << n;
    EXPECT_EQ(host_.live_blocks(), blocks) << n;
    ZRKDeleteResReadController(rc);
}

long ZrkPrcl2DataTest::CountAllocations()
{
    const long before = host_.allocations();
    ZRKPRCL2Data *d = Build();
    EXPECT_NE(d, nullptr);
    ZRKDeletePRCL2Data(d, mgr_);
    return host_.allocations() - before;
}

TEST_F(ZrkPrcl2DataTest, EveryAllocationFailureIsReportedAndLeaksNothing)
{
    // Without a LUT every stage is cheap: fail each allocation of the whole build in turn.
    needs_under_test_ = needs_ = ZRKBuiltInHtTableNeeds(0, 0);
    const long direct = CountAllocations();
    ASSERT_GT(direct, 10);
    for (long n = 1; n <= direct + 1; ++n) FailAt(n);

    // With the 3D LUT the same stages follow the slice, and the pattern-dither values come last;
    // the 64-point rebuild is slow, so only the allocations the LUT adds are failed.
    needs_under_test_ = needs_ = ZRKBuiltInHtTableNeeds(kZRKLutSlcType3D, 0);
    const long with_lut = CountAllocations();
    const long lut_stage = with_lut - direct;
    ASSERT_GT(lut_stage, 0);
    for (long n = 1; n <= lut_stage + 1; ++n) FailAt(n);
    for (long n = with_lut - 2 * 4; n <= with_lut + 1; ++n) FailAt(n);
}

} // namespace

namespace {

using R = qrtest::SampleResource;

// Every sample print mode at every resolution reads all its resources and gets its table set.
TEST_F(ZrkPrcl2DataTest, EverySampleModeGetsItsTableSet)
{
    for (const R::Mode &mode : R::kModes)
        for (const R::Resolution &res : R::kResolutions) {
            SCOPED_TRACE(testing::Message() << "colour " << mode.colour << ", " << res.x << " x " << res.y);
            TearDown();
            SetUp();
            host_.reset_resources();
            host_.add_resource(R::kIndexTableId, qrtest::sample_index_table());
            host_.add_resource(R::kLutId, qrtest::sample_lut_resource());
            host_.add_resource(R::kSmlId, qrtest::sample_sml_resource());
            host_.add_resource(R::kRateId, qrtest::sample_rate_resource());
            host_.add_resource(R::kDitherSwitchId, qrtest::sample_dither_switch());
            host_.add_resource(R::kDitherMatrixId, qrtest::sample_dither_matrix());
            host_.add_resource(R::kDitherOffsetId, qrtest::sample_dither_offset());
            ht_ = {mode.colour_set,
                   qrtest::SampleModel::kMediaIndex,
                   R::kDocType,
                   R::kSubType,
                   qrtest::SampleModel::kHalftoneType,
                   res.x,
                   res.y,
                   qrtest::SampleModel::kOutputBits,
                   0,
                   1,
                   0};
            ZRKPRCL2Data *d = Build();
            ASSERT_NE(d, nullptr) << Slot();
            EXPECT_NE(ZRKGetLut3DData(d, 0), nullptr);
            const ZRKPRCL2SmlDataMgr *sml = ZRKGetSmlDataMgr(d, 0, 0);
            ASSERT_NE(sml, nullptr);
            EXPECT_EQ(ZRKGetSmlDataMgr(d, 0, 1), nullptr); // no second SML resource
            EXPECT_EQ(ZRKCheckCoordinationSml(d, 0), 0);
            const int32_t inks = ZRKGetOutputColorNum(clr_);
            EXPECT_EQ(inks, mode.planes);
            // Level 100 covers 1600 of 4080: a full third of small dots and 240 medium ones.
            for (int32_t i = 0; i < inks; ++i) {
                const ZRKSmlColorData &c = sml->base->color[i];
                ASSERT_EQ(c.dot_num, 3);
                EXPECT_EQ(c.rates[100 * 3 + 0], 1360);
                EXPECT_EQ(c.rates[100 * 3 + 1], 240);
                EXPECT_EQ(c.rates[100 * 3 + 2], 0);
                const ZRKDthSingleInfo *m = ZRKGetPRCL2DthDataMgrDthSingleInfo(ZRKGetDthDataMgr(d, 0), 0, i);
                ASSERT_NE(m, nullptr);
                EXPECT_EQ(m->stride, 12); // 8 columns and 4 of the row below, for four-pixel fetches
            }
            // Every ink shares the one matrix.
            EXPECT_EQ(ZRKGetPRCL2DthDataNum(ZRKGetDthDataMgr(d, 0)), 1);
        }
}

} // namespace
