#include "htlib/zrk_prcl2_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_sml_correct.h"
#include "htlib/zrk_ubec_data.h"
#include "support/sample_model.h"
#include "support/zrk_dither_writer.h"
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
    EXPECT_NE(d, nullptr) << Slot();
    ZRKDeletePRCL2Data(d, mgr_);
    return host_.allocations() - before;
}

// What a halftone controller that binarises with block codes asks for: no colour LUT, so only the
// double-gamma tables of the LUT, and block-code matrices in place of threshold matrices.
ZRKHtTableNeeds BlockCodeNeeds()
{
    ZRKHtTableNeeds n = ZRKBuiltInHtTableNeeds(0, 0);
    n.need_ubec = 1;
    n.dth.data_type = 2;
    return n;
}

ZRKHtTableNeeds DirectNeeds()
{
    return ZRKBuiltInHtTableNeeds(0, 0);
}

ZRKHtTableNeeds Lut3DNeeds()
{
    return ZRKBuiltInHtTableNeeds(kZRKLutSlcType3D, 0);
}

// Configurations a sweep builds for; the default resources have four inks and two SML sets.
struct Sweep {
    const char *name;
    bool block_code_matrices; // every ink takes the block-code matrix
    ZRKHtTableNeeds (*needs)();
    long shard, shards; // this test fails the n with n % shards == shard
};

class ZrkPrcl2SweepTest : public ZrkPrcl2DataTest, public testing::WithParamInterface<Sweep> {
protected:
    void SetUp() override
    {
        ZrkPrcl2DataTest::SetUp();
        if (!GetParam().block_code_matrices) return;
        qrtest::ZrkDitherSwitch sw;
        sw.areas = {std::vector<uint16_t>(4, qrtest::kZrkSampleUbecMatrix)};
        host_.add_resource(qrtest::kZrkSampleSwitch, qrtest::WriteZrkDitherSwitch(sw));
    }
};

// Every allocation of a whole build fails once, each in its own build, and every such build
// reports the failure and gives back all it took.
TEST_P(ZrkPrcl2SweepTest, EveryAllocationFailureIsReportedAndLeaksNothing)
{
    const Sweep &sweep = GetParam();
    needs_under_test_ = needs_ = sweep.needs();
    const long total = CountAllocations();
    ASSERT_GT(total, 10);
    for (long n = 1; n <= total + 1; ++n) {
        if (n % sweep.shards != sweep.shard) continue;
        FailAt(n);
        if (HasFailure()) return;
    }
}

// A build with the 3D LUT rebuilds its 64-point table before every later allocation, which takes
// about a tenth of a second under the sanitizer; that sweep is cut into shards, which CTest runs
// side by side, and together they fail every n. The four-ink set rebuilds the cheapest of the
// sample sources, so it is the one swept.
constexpr long kLutShards = 6;

INSTANTIATE_TEST_SUITE_P(Builds, ZrkPrcl2SweepTest,
                         testing::Values(Sweep{"Direct", false, DirectNeeds, 0, 1},
                                         Sweep{"BlockCodes", true, BlockCodeNeeds, 0, 1},
                                         Sweep{"Lut3D_0", false, Lut3DNeeds, 0, kLutShards},
                                         Sweep{"Lut3D_1", false, Lut3DNeeds, 1, kLutShards},
                                         Sweep{"Lut3D_2", false, Lut3DNeeds, 2, kLutShards},
                                         Sweep{"Lut3D_3", false, Lut3DNeeds, 3, kLutShards},
                                         Sweep{"Lut3D_4", false, Lut3DNeeds, 4, kLutShards},
                                         Sweep{"Lut3D_5", false, Lut3DNeeds, 5, kLutShards}),
                         [](const testing::TestParamInfo<Sweep> &info) { return std::string(info.param.name); });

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
            ht_ = UseSampleModelResources(mode, res);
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

namespace {

// Photo as the second document type: its row names another LUT, everything else is shared.
TEST_F(ZrkPrcl2DataTest, TwoIntentsGetTablesOfTheirOwn)
{
    ht_.doc_type = 2;
    opt_.second_doc_type = 3;
    for (int i = 0; i < 12; ++i) {
        job_.duty1[i] = 2048;
        job_.pattern_dither_upper0[i] = 50;
        job_.pattern_dither_upper1[i] = 100;
    }
    ZRKPRCL2Data *d = Build();
    ASSERT_NE(d, nullptr) << Slot();
    const ZRKPRCL2LutColorData *lut0 = ZRKGetLut3DData(d, 0), *lut1 = ZRKGetLut3DData(d, 1);
    ASSERT_NE(lut0, nullptr);
    ASSERT_NE(lut1, nullptr);
    EXPECT_NE(lut0, lut1);
    for (int32_t set = 0; set < 2; ++set) {
        ASSERT_NE(ZRKGetSmlDataMgr(d, 1, set), nullptr);
        EXPECT_NE(ZRKGetSmlDataMgr(d, 1, set), ZRKGetSmlDataMgr(d, 0, set));
    }
    ASSERT_NE(ZRKGetDthDataMgr(d, 1), nullptr);
    EXPECT_EQ(ZRKGetUBECDataMgr(d, 1), nullptr);
    // The two SML resources weigh their dot sizes 1, 2, 4 and 2, 4, 8: they do not agree.
    EXPECT_EQ(ZRKCheckCoordinationSml(d, 0), 1);
    EXPECT_EQ(ZRKCheckCoordinationSml(d, 1), 1);

    // Duty factors of 2048 double intent 1's corrected curves and leave intent 0's alone.
    const int32_t inks = ZRKGetOutputColorNum(clr_);
    for (int32_t i = 0; i < inks; ++i) {
        const ZRKPRCL2SmlCorrectData *c0 = ZRKGetSmlDataMgr(d, 0, 0)->correct;
        const ZRKPRCL2SmlCorrectData *c1 = ZRKGetSmlDataMgr(d, 1, 0)->correct;
        EXPECT_EQ(c0->table[i][1][100], c0->table[i][0][100]) << i;
        EXPECT_EQ(c1->table[i][1][100], 2 * c1->table[i][0][100]) << i;
    }
    // Intent 0 is uncorrected and its ink amounts rise with every level, so level 50 is its own
    // upper value; intent 1 lays twice the ink, so level 100's amount comes at about level 50.
    for (int32_t m = 0; m < ZRKGetLutColorNum(clr_); ++m) {
        EXPECT_EQ(lut0->pattern_dither_upper[m], 50) << m;
        EXPECT_NEAR(lut1->pattern_dither_upper[m], 50, 1) << m;
    }
    EXPECT_EQ(ZRKDeletePRCL2Data(d, mgr_), 0);
}

// A block-code binariser gets double-gamma slices, block descriptors and the block-code tables.
TEST_F(ZrkPrcl2DataTest, BlockCodeBinariserGetsBlockCodeTables)
{
    qrtest::ZrkDitherSwitch sw;
    sw.areas = {std::vector<uint16_t>(4, qrtest::kZrkSampleUbecMatrix)};
    host_.add_resource(qrtest::kZrkSampleSwitch, qrtest::WriteZrkDitherSwitch(sw));
    needs_ = BlockCodeNeeds();
    ZRKPRCL2Data *d = Build();
    ASSERT_NE(d, nullptr) << Slot();
    const ZRKPRCL2UBECDataMgr *ubec = ZRKGetUBECDataMgr(d, 0);
    ASSERT_NE(ubec, nullptr);
    EXPECT_EQ(ZRKGetPRCL2DthDataMgrDthSingleInfo(ZRKGetDthDataMgr(d, 0), 0, 0), nullptr);
    EXPECT_NE(ZRKGetPRCL2DthDataMgrUBECSingleInfo(ZRKGetDthDataMgr(d, 0), 0, 0), nullptr);
    // Every ink has the same matrix and the same rates: one record serves all four.
    EXPECT_EQ(ubec->built, 1);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(ubec, 0, i),
                  ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(ubec, 0, 0));
    EXPECT_NE(ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(ubec, 0, 0), nullptr);
    EXPECT_EQ(ZRKDeletePRCL2Data(d, mgr_), 0);
}

} // namespace
