#include "htlib/zrk_rh_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_prcl2_data.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_sml_data.h"
#include "support/zrk_dither_writer.h"
#include "support/zrk_lut_writer.h"
#include "support/zrk_sample_resources.h"
#include "zrk_fixture.h"

namespace {

constexpr char kDutyId[] = "DUTY_FACTOR_MODE";

// A 16 x 2 matrix whose thresholds are 100 + 7 x position, row by row.
qrtest::ZrkPlainMatrix Matrix(int width)
{
    qrtest::ZrkPlainMatrix m;
    m.width = width;
    m.height = 2;
    for (int i = 0; i < width * 2; ++i) m.values.push_back(static_cast<uint16_t>(100 + 7 * i));
    return m;
}

class ZrkRHDataTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        host_.reset_resources();
        for (auto &[id, bytes] : qrtest::ZrkSampleResources()) host_.add_resource(id, bytes);
        // The record carries the source LUT as a 17-point cube.
        clut_ = qrtest::ZrkSampleClut(3, 17, {1, 2, 3, 0}, 5);
        qrtest::ZrkLutResource lut;
        lut.add(qrtest::ZrkClutBlock(clut_));
        lut.add(qrtest::ZrkDbgBlock("cdbg", 100, 100))
            .add(qrtest::ZrkDbgBlock("mdbg", 100, 100))
            .add(qrtest::ZrkGamaBlock(220));
        host_.add_resource(qrtest::kZrkSampleLut, qrtest::WriteZrkLutResource(lut));
        // Every ink on one 16 x 2 matrix, placed with horizontal offsets only.
        UseMatrix(16);
        qrtest::ZrkDitherOffset off;
        off.entries = {{{0, 1, 0, 0, 1, 0}}, {{1, 2, 0, 0, 1, 0}}, {{1, 4, 1, 0, 1, 0}}, {{3, 4, 0, 0, 1, 0}}};
        host_.add_resource(qrtest::kZrkSampleOffset, qrtest::WriteZrkDitherOffset(off));
        qrtest::ZrkSampleRequest r;
        ht_ = {r.color_set_id, r.media, r.doc_type, r.sub_type, r.halftone, r.h_res, r.v_res, r.out_bit, 0, 1, 0};
        opt_.second_doc_type = -1;
        opt_.gamma = -1;
        opt_.mono_gamma = 220;
        for (int i = 0; i < 12; ++i) job_.duty0[i] = job_.duty1[i] = 1024;
    }
    void UseMatrix(int width)
    {
        qrtest::ZrkDitherSwitch sw;
        sw.areas = {{qrtest::kZrkSamplePlainMatrix, qrtest::kZrkSamplePlainMatrix, qrtest::kZrkSamplePlainMatrix,
                     qrtest::kZrkSamplePlainMatrix}};
        host_.add_resource(qrtest::kZrkSampleSwitch, qrtest::WriteZrkDitherSwitch(sw));
        host_.add_resource(qrtest::kZrkSamplePlainMatrix, qrtest::WriteZrkPlainMatrix(Matrix(width)));
    }
    ZRKResReadController *Read()
    {
        ZRKResReadController *rc = ZRKCreateResReadController(host_.callbacks_ptr(), mgr_);
        EXPECT_EQ(ZRKFindPrintMode(rc, &ht_, &opt_), 0);
        clr_ = ZRKCreateClrMgr(ht_.color_set_id, ht_.out_bit, ZRKGetBlackInkCode(rc), mgr_);
        EXPECT_EQ(ZRKReadAllResource(rc, clr_), 0);
        return rc;
    }
    ZRKRHData *Build()
    {
        ZRKResReadController *rc = Read();
        ZRKRHData *rh = ZRKCreateRHData(rc, &ht_, &opt_, &job_, host_.callbacks_ptr(), 0, clr_, mgr_, kDutyId);
        ZRKDeleteResReadController(rc);
        return rh;
    }
    int32_t Size(const void *p) const { return p ? ZRKGetMemSize(mgr_, p) : 0; }
    static uint16_t LE16(const uint8_t *p, size_t i) { return qr::LoadLE16(p + 2 * i); }

    qrtest::ZrkClut clut_;
    ZRK_HALFTONE_INFO ht_{};
    ZRK_OPTION_INFO opt_{};
    ZRKJobValues job_{};
    ZRKClrMgr *clr_ = nullptr;
};

// The header of the sample mode (4 inks, one intent, 3D LUT) against the job's tables and values
// worked from the resources: its sizes, the pointers a single intent leaves empty, and the total.
TEST_F(ZrkRHDataTest, SampleModeHeader)
{
    ZRKRHData *rh = Build();
    ASSERT_NE(rh, nullptr) << Slot();
    ZRKRHHeader *h = nullptr;
    int32_t size = 0;
    ASSERT_EQ(ZRKGetRHData(rh, &h, &size), 0);
    EXPECT_EQ(h->ink_num, 4);
    EXPECT_EQ(h->intent_num, 1);
    EXPECT_EQ(h->grid_num, 64);
    for (uint8_t d : h->min_dot) EXPECT_EQ(d, 0); // ordered dither

    EXPECT_EQ(Size(h->lut[0]), 64 * 64 * 64 * 4);
    EXPECT_EQ(Size(h->pre_lut[0]), 17 * 17 * 17 * 4);
    EXPECT_EQ(Size(h->enc[0]), 514);
    EXPECT_EQ(Size(h->dec[0]), 512);
    EXPECT_EQ(Size(h->grid_pos[0]), 128);
    EXPECT_EQ(Size(h->pre_pos), 512);
    for (uint8_t *const *pair :
         {h->pre_lut, h->additional_lut, h->gray, h->enc, h->dec, h->grid_pos, h->lut, h->mphx_lut})
        EXPECT_EQ(pair[1], nullptr);
    EXPECT_EQ(h->additional_lut[0], nullptr);
    EXPECT_EQ(h->mphx_lut[0], nullptr);

    // The pre-LUT is the resource's own cube, bytes in output order (output index k on LUT plane k here).
    for (size_t i = 0; i < 17 * 17 * 17; i += 13)
        for (size_t k = 0; k < 4; ++k) ASSERT_EQ(h->pre_lut[0][i * 4 + k], clut_.nodes[i * 4 + k]) << i;
    // Double gamma (100, 100) is the identity: decode 256 x level, encode 32 x index.
    for (size_t i = 0; i < 256; i += 17) EXPECT_EQ(LE16(h->dec[0], i), 256 * i) << i;
    // The pre-position of level 255 lies on the last of 64 nodes.
    EXPECT_EQ(LE16(h->pre_pos, 0), 0);
    EXPECT_EQ(LE16(h->pre_pos, 255), 63 * 256);

    // One matrix for every ink, row by row as the resource gives it.
    EXPECT_EQ(h->dth_num, 1);
    EXPECT_EQ(h->dth_width[0], 16);
    EXPECT_EQ(h->dth_height[0], 2);
    ASSERT_EQ(Size(h->mask[0]), 16 * 2 * 2);
    for (size_t i = 0; i < 32; ++i) EXPECT_EQ(LE16(h->mask[0], i), 100 + 7 * i) << i;
    for (int k = 0; k < 4; ++k) EXPECT_EQ(h->dth_no[k], 0);

    // All inks share one SML table: level l has rates l x 15/4, 10/4, 5/4 (rounded down),
    // stored cumulative from the large dot.
    EXPECT_EQ(h->sml_num, 1);
    ASSERT_EQ(Size(h->sml[0]), 256 * 6);
    EXPECT_EQ(h->sml[1], nullptr);
    for (size_t l = 0; l < 256; l += 5) {
        const uint32_t r0 = l * 15 / 4, r1 = l * 10 / 4, r2 = l * 5 / 4;
        EXPECT_EQ(LE16(h->sml[0], 3 * l), r0 + r1 + r2) << l;
        EXPECT_EQ(LE16(h->sml[0], 3 * l + 1), r1 + r2) << l;
        EXPECT_EQ(LE16(h->sml[0], 3 * l + 2), r2) << l;
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(h->sml_no[0][k], 0);
        ASSERT_EQ(Size(h->cal_table[k]), 512);
    }
    // No correction: the index table is the identity, so entry i calibrates to (256 i + 8) / 16.
    for (size_t i = 0; i < 256; i += 15) EXPECT_EQ(LE16(h->cal_table[0], i), 16 * i);
    EXPECT_EQ(h->cal_table[4], nullptr);
    EXPECT_EQ(h->ubec_num, 0);

    int64_t total = 368;
    for (uint8_t *const *group : {h->lut, h->pre_lut, h->enc, h->dec, h->grid_pos, h->gray}) total += Size(group[0]);
    total += Size(h->pre_pos) + Size(h->mask[0]) + Size(h->sml[0]);
    for (uint8_t *cal : h->cal_table) total += Size(cal);
    EXPECT_EQ(size, total);
    EXPECT_EQ(rh->summary->ink_num, 4);
    EXPECT_EQ(rh->summary->duty[7], 1024);
}

TEST_F(ZrkRHDataTest, GetterRecords)
{
    ZRKRHData *rh = Build();
    ASSERT_NE(rh, nullptr) << Slot();
    const ZRKRHHeader *h = rh->header;
    uint8_t *common = nullptr;
    int32_t size = 0;
    ASSERT_EQ(ZRKGetRHCommonData(rh, &common, &size, 0, mgr_), 0);
    EXPECT_EQ(size, 26);
    EXPECT_EQ(std::memcmp(common, h, 26), 0);

    ZRKRHLutData *lut = nullptr;
    ASSERT_EQ(ZRKGetRHLutData(rh, &lut, &size, 0, mgr_), 0);
    EXPECT_EQ(lut->intent_num, 1);
    EXPECT_EQ(lut->grid_num, 64);
    EXPECT_EQ(lut->pre_pos, h->pre_pos);
    EXPECT_EQ(lut->tables[0], h->pre_lut[0]);
    EXPECT_EQ(lut->tables[6], h->enc[0]);
    EXPECT_EQ(lut->tables[10], h->grid_pos[0]);
    int64_t expected = sizeof(ZRKRHLutData) + Size(h->pre_pos) + Size(h->pre_lut[0]) + Size(h->enc[0]) +
                       Size(h->dec[0]) + Size(h->grid_pos[0]);
    for (uint8_t *cal : h->cal_table) expected += Size(cal);
    EXPECT_EQ(size, expected);
    ASSERT_EQ(ZRKGetRHLutData(rh, &lut, &size, 1, mgr_), 0);
    EXPECT_EQ(lut->tables[0], h->lut[0]);
    EXPECT_EQ(lut->tables[2], nullptr);
    // A colour-LUT record has no monochrome-photo LUT; the failure clears the outputs.
    EXPECT_EQ(ZRKGetRHLutData(rh, &lut, &size, 2, mgr_), kZRKRHLutNoMPHXLut);
    EXPECT_EQ(lut, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(ZRKGetRHLutData(rh, &lut, &size, 3, mgr_), kZRKRHLutBadType);
    EXPECT_EQ(ZRKGetRHLutData(nullptr, &lut, &size, 0, mgr_), kZRKRHLutNull);

    ZRKRHDitherData *dth = nullptr;
    ASSERT_EQ(ZRKGetRHDitherData(rh, &dth, &size, 0, mgr_), 0);
    EXPECT_EQ(dth->dth_num, 1);
    EXPECT_EQ(dth->width[0], 16);
    EXPECT_EQ(dth->mask[0], h->mask[0]);
    EXPECT_EQ(dth->sml_num, 1);
    EXPECT_EQ(dth->sml[0], h->sml[0]);
    EXPECT_EQ(size, static_cast<int32_t>(sizeof(ZRKRHDitherData)) + Size(h->mask[0]) + Size(h->sml[0]));
    EXPECT_EQ(ZRKGetRHDitherData(rh, &dth, &size, 1, mgr_), kZRKRHDitherFlag);

    ZRKRHUBECData *ubec = nullptr;
    EXPECT_EQ(ZRKGetRHUBECData(rh, &ubec, &size, 0, mgr_), kZRKRHUBECNone);
    EXPECT_EQ(ZRKGetRHUBECData(rh, &ubec, &size, 2, mgr_), kZRKRHUBECFlag);
    EXPECT_EQ(ZRKGetRHUBECData(nullptr, &ubec, &size, 0, mgr_), kZRKRHUBECNull);
    EXPECT_EQ(ZRKGetRHCommonData(nullptr, &common, &size, 0, mgr_), kZRKRHCommonNull);
    EXPECT_EQ(ZRKGetRHData(nullptr, nullptr, &size), kZRKRHInkNum);
    EXPECT_EQ(ZRKSetABR(rh, 5), 0);
}

// A 64-wide matrix cannot be described: the record is made without masks.
TEST_F(ZrkRHDataTest, SixtyFourWideMatrixLeavesTheMasksOut)
{
    UseMatrix(64);
    ZRKRHData *rh = Build();
    ASSERT_NE(rh, nullptr);
    EXPECT_EQ(Slot(), kZRKRHDthWidth);
    EXPECT_EQ(rh->header->dth_num, 0);
    EXPECT_EQ(rh->header->mask[0], nullptr);
    ZRKRHDitherData *dth = nullptr;
    int32_t size = 0;
    EXPECT_EQ(ZRKGetRHDitherData(rh, &dth, &size, 0, mgr_), kZRKRHDitherNoMatrix);
}

// The host's additional LUT (64 entries of the 4 LUT inks) is copied into its own table block;
// one of another length is refused by the slice's bound and no record is made.
TEST_F(ZrkRHDataTest, AdditionalLutCopy)
{
    std::vector<uint8_t> extra(64 * 4);
    for (size_t i = 0; i < extra.size(); ++i) extra[i] = static_cast<uint8_t>(i * 3);
    job_.additional_lut0 = extra.data();
    job_.additional_lut0_length = static_cast<int32_t>(extra.size());
    ZRKRHData *rh = Build();
    ASSERT_NE(rh, nullptr) << Slot();
    const uint8_t *copy = rh->header->additional_lut[0];
    ASSERT_EQ(Size(copy), 256);
    EXPECT_EQ(std::memcmp(copy, extra.data(), extra.size()), 0);
    EXPECT_EQ(rh->header->additional_lut[1], nullptr);

    job_.additional_lut0_length = 64 * 4 + 4;
    EXPECT_EQ(Build(), nullptr);
    EXPECT_EQ(Slot(), kZRKAdditionalLutLength);
}

// The source LUT must be the 17-point cube the pre-LUT block describes.
TEST_F(ZrkRHDataTest, SourceLutOfAnotherGridIsRefused)
{
    host_.reset_resources();
    for (auto &[id, bytes] : qrtest::ZrkSampleResources()) host_.add_resource(id, bytes); // a 5-point LUT
    UseMatrix(16);
    EXPECT_EQ(Build(), nullptr);
}

TEST_F(ZrkRHDataTest, DutyFactorsOutOfRange)
{
    job_.duty0[1] = 4097;
    EXPECT_EQ(Build(), nullptr);
    EXPECT_EQ(Slot(), kZRKRHDutyRange);
}

// Tables with the same dot count, weights, gradations and rates are one table.
TEST(ZrkRHSml, SameTablesAndSmallestDotCodes)
{
    int32_t a[6] = {30, 20, 10, 20, 20, 10}, b[6] = {30, 20, 10, 20, 20, 10};
    ZRKSmlColorData x{2, 3, {1, 2, 4}, a}, y{2, 3, {1, 2, 4}, b};
    EXPECT_EQ(ZRKCheckSMLDotRate(&x, &y), 0);
    b[5] = 11;
    EXPECT_EQ(ZRKCheckSMLDotRate(&x, &y), 1);
    b[5] = 10;
    y.weight[2] = 5;
    EXPECT_EQ(ZRKCheckSMLDotRate(&x, &y), 1);
    // Small minus medium sums to 20 over the levels: code 1.
    EXPECT_EQ(ZRKRHSmallestDotCode(&x), 1);
    int32_t c[6] = {20, 20, 10, 10, 10, 0}; // no small-only dots; medium-only dots exist
    int32_t d[6] = {5, 5, 5, 0, 0, 0};      // large dots only
    int32_t e[6] = {};
    ZRKSmlColorData cc{2, 3, {1, 2, 4}, c}, dd{2, 3, {1, 2, 4}, d}, ee{2, 3, {1, 2, 4}, e};
    EXPECT_EQ(ZRKRHSmallestDotCode(&cc), 2);
    EXPECT_EQ(ZRKRHSmallestDotCode(&dd), 3);
    EXPECT_EQ(ZRKRHSmallestDotCode(&ee), 0);
}

// The n-th allocation of the build fails: either no record, with every block of the build given
// back, or (for an optional part: masks, block-code tables, the second SML set) a record without
// that part whose size still adds up.
TEST_F(ZrkRHDataTest, EveryAllocationFailureIsReportedAndLeaksNothing)
{
    ZRKResReadController *rc = Read();
    long start = host_.allocations();
    ZRKRHData *ok = ZRKCreateRHData(rc, &ht_, &opt_, &job_, host_.callbacks_ptr(), 0, clr_, mgr_, kDutyId);
    ASSERT_NE(ok, nullptr);
    const long total = host_.allocations() - start;
    // After the LUT slice every failed build repeats the 64-point rebuild: the header fill's own
    // allocations (the last ones) are each failed, the table builders' (tested with their own
    // failures) every fourth.
    for (long n = 1; n <= total; ++n) {
        if (n < total - 14 && n % 4 != 1) continue;
        const size_t before = ZRKGetAllMemSize(mgr_);
        const size_t liveBefore = host_.live_blocks();
        host_.fail_alloc_at(n);
        ZRKRHData *rh = ZRKCreateRHData(rc, &ht_, &opt_, &job_, host_.callbacks_ptr(), 0, clr_, mgr_, kDutyId);
        host_.fail_alloc_at(0);
        if (rh == nullptr) {
            EXPECT_EQ(ZRKGetAllMemSize(mgr_), before) << n;
            EXPECT_EQ(host_.live_blocks(), liveBefore) << n;
            continue;
        }
        EXPECT_LE(rh->size, ok->size) << n;
    }
    ZRKDeleteResReadController(rc);
}

} // namespace
