#include "htlib/zrk_rh_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "colour/color_cvt_controller.h"
#include "halftone/runtime_sml.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_prcl2_data.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_sml_data.h"
#include "htlib/zrk_ubec_data.h"
#include "support/byte_writer.h"
#include "support/zrk_dither_writer.h"
#include "support/zrk_lut_writer.h"
#include "support/zrk_sample_resources.h"
#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"
#include "zrk_rh_fixture.h"

namespace {

using qrtest::kDutyId;
using qrtest::ZrkRHDataTest;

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

// The monochrome-photo record: the photo LUT part, then one dot-size table per distinct LUT plane,
// each the ink's rates merged through its plane of the photo LUT and stored cumulative from the
// large dot. Rates R[l] = {l x 15/4, l x 10/4, l x 5/4}; a LUT value v picks c = v >> 8 and
// f = v & 255 and gives R[c] + round((R[c + 1] - R[c]) x f / 256).
TEST_F(ZrkRHDataTest, MonochromePhotoDotSizeAndCalibrationTables)
{
    UsePhotoMode();
    ZRKRHData *rh = Build();
    ASSERT_NE(rh, nullptr) << Slot();
    const ZRKRHHeader *h = rh->header;
    EXPECT_EQ(h->ink_num, 6);
    EXPECT_EQ(h->intent_num, 1);
    EXPECT_EQ(h->grid_num, 256);
    ASSERT_EQ(Size(h->mphx_lut[0]), 256);
    EXPECT_EQ(h->mphx_lut[0][200], 200);
    EXPECT_EQ(h->mphx_lut[1], nullptr);
    EXPECT_EQ(h->lut[0], nullptr);
    EXPECT_EQ(h->pre_lut[0], nullptr);
    EXPECT_EQ(h->pre_pos, nullptr);

    // Halftone colours 1, 2, 3, 0, 4, 5 read LUT planes 0, 2, 4, 5, 1, 3; planes 4 and 5 are equal,
    // so codes 3 and 0 share a table.
    EXPECT_EQ(h->sml_num, 5);
    const uint8_t numbers[8] = {0, 1, 2, 2, 3, 4, 0, 0};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(h->sml_no[0][k], numbers[k]) << k;
        EXPECT_EQ(h->sml_no[1][k], numbers[k]) << k;
    }
    for (int j = 0; j < 5; ++j) ASSERT_EQ(Size(h->sml[j]), 256 * 6) << j;
    EXPECT_EQ(h->sml[5], nullptr);
    struct Level {
        int table;
        size_t level;
        uint32_t small, medium, large; // cumulative
    };
    const Level levels[] = {
        {0, 100, 750, 375, 125},  // plane 0, v = 256 l: R[100] = {375, 250, 125}
        {0, 255, 1911, 955, 318}, // R[255] = {956, 637, 318}
        {2, 3, 7, 3, 1},          // plane 4, v = 288: R[1] + round({4, 3, 1} x 32 / 256) = {4, 2, 1}
        {2, 255, 717, 358, 119},  // v = 24480: R[95] + round({4, 3, 2} x 160 / 256) = {359, 239, 119}
        {4, 1, 4, 2, 1},          // plane 3, v = 128: R[0] + round({3, 2, 1} / 2), halves up = {2, 1, 1}
        {4, 100, 374, 187, 62},   // v = 12800: c = 50, f = 0, R[50] = {187, 125, 62}
    };
    for (const Level &l : levels) {
        SCOPED_TRACE(testing::Message() << "table " << l.table << " level " << l.level);
        EXPECT_EQ(LE16(h->sml[l.table], 3 * l.level), l.small);
        EXPECT_EQ(LE16(h->sml[l.table], 3 * l.level + 1), l.medium);
        EXPECT_EQ(LE16(h->sml[l.table], 3 * l.level + 2), l.large);
    }
    // One calibration table per LUT plane: 16 x entry.
    for (int p = 0; p < 6; ++p) {
        ASSERT_EQ(Size(h->cal_table[p]), 512) << p;
        for (size_t i = 0; i < 256; i += 51) EXPECT_EQ(LE16(h->cal_table[p], i), 16 * i) << p;
    }
    EXPECT_EQ(h->cal_table[6], nullptr);
    for (uint8_t d : h->min_dot) EXPECT_EQ(d, 0);

    int64_t total = 368 + Size(h->mphx_lut[0]) + Size(h->mask[0]);
    for (int j = 0; j < 8; ++j) total += Size(h->sml[j]) + Size(h->cal_table[j]);
    EXPECT_EQ(rh->size, total);

    ZRKRHLutData *lut = nullptr;
    int32_t size = 0;
    ASSERT_EQ(ZRKGetRHLutData(rh, &lut, &size, 2, mgr_), 0);
    EXPECT_EQ(lut->grid_num, 256);
    EXPECT_EQ(lut->pre_pos, nullptr);
    EXPECT_EQ(lut->tables[0], h->mphx_lut[0]);
    EXPECT_EQ(lut->cal_table[5], h->cal_table[5]);
    EXPECT_EQ(ZRKGetRHLutData(rh, &lut, &size, 1, mgr_), kZRKRHLutNoColourLut);
    EXPECT_EQ(ZRKGetRHLutData(rh, &lut, &size, 0, mgr_), kZRKRHLutNoPreLut);
}

// Two-bit output of five dot sizes (code 0x22, colour set 11): cyan and magenta print five sizes
// and are halftoned as two colours each, a lower one (codes 1, 2) with dot sizes 4 and 5 and an
// upper one (codes 257, 258) with sizes 1 to 3; yellow and black print three. Every table is the
// ink's rates made cumulative from the largest dot and cut to three sizes, worked here by hand from
// the resource, and the one the binariser halftones the same colour with.
TEST_F(ZrkRHDataTest, FiveDotSizeOutputTakesTheBinarisersHalves)
{
    qrtest::ZrkIndexTable table = qrtest::ZrkSampleIndexTable();
    const auto column = std::find(table.columns.begin(), table.columns.end(), "OUT_BIT") - table.columns.begin();
    for (auto &row : table.rows) row[size_t(column)] = "34";
    host_.add_resource(qrtest::kZrkSampleIndex, qrtest::WriteZrkIndexTable(table));
    // Five sizes: size d at level l has rate l x (d + 1) / 4; three sizes: l x (3 - d) x 5 / 4.
    auto rate5 = [](int d, int l) { return l * (d + 1) / 4; };
    auto rate3 = [](int d, int l) { return l * (3 - d) * 5 / 4; };
    qrtest::ZrkSml sml;
    sml.grad = 256;
    for (int code : {1, 2, 3, 0}) {
        qrtest::ZrkSmlInk ink;
        ink.code = code;
        const int sizes = code == 1 || code == 2 ? 5 : 3;
        for (int d = 0; d < sizes; ++d) {
            ink.weights_x10.push_back(10 * (d + 1));
            std::vector<uint16_t> rates(256);
            for (int l = 0; l < 256; ++l) rates[size_t(l)] = uint16_t(sizes == 5 ? rate5(d, l) : rate3(d, l));
            ink.rates.push_back(rates);
        }
        sml.inks.push_back(ink);
    }
    host_.add_resource(qrtest::kZrkSampleSml, qrtest::WriteZrkSml(sml));
    host_.add_resource(qrtest::kZrkSampleSml2, qrtest::WriteZrkSml(sml));
    ht_.color_set_id = 11;
    ht_.out_bit = 0x22;

    ZRKResReadController *rc = Read();
    ZRKRHData *rh = ZRKCreateRHData(rc, &ht_, &opt_, &job_, host_.callbacks_ptr(), 0, clr_, mgr_, kDutyId);
    ASSERT_NE(rh, nullptr) << Slot();
    const ZRKRHHeader *h = rh->header;
    ASSERT_EQ(ZRKGetHalftoneColorNum(clr_), 6);
    // The binariser's working tables of the same job.
    int32_t failed = 0;
    ZRKPRCL2SmlDataMgr *smlMgr = ZRKCreatePRCL2SmlDataMgr(rc, 0, 0, 256, 1, &ht_, ZRKCalibBlob{nullptr, 0}, nullptr,
                                                          host_.callbacks_ptr(), clr_, mgr_, &failed);
    ZRKDeleteResReadController(rc);
    ASSERT_NE(smlMgr, nullptr);
    ZRKRuntimeSml *rs = ZRKCreateRuntimeSml(nullptr, mgr_);
    ASSERT_EQ(ZRKSetSmlData(rs, smlMgr, 0, 0, kColorCvtMode3D, clr_, mgr_), 0);

    for (int32_t k = 0; k < 6; ++k) {
        const int32_t code = ZRKGetHalftoneColorCode(clr_, k);
        SCOPED_TRACE(testing::Message() << "halftone colour " << code);
        const uint8_t *rhTable = h->sml[h->sml_no[0][k]];
        ASSERT_EQ(Size(rhTable), 256 * 6);
        const ZRKSmlColorData *bin = ZRKGetRnrzSmlTable(rs, code, 0, 0, 255, kColorCvtMode3D, nullptr, clr_);
        ASSERT_NE(bin, nullptr);
        ASSERT_EQ(bin->dot_num, 3);
        for (int l = 0; l < 256; ++l) {
            int32_t want[3];
            if (code == 257 || code == 258) { // sizes 1 to 3 of five, cumulative
                for (int j = 0; j < 3; ++j) {
                    want[j] = 0;
                    for (int d = j; d < 5; ++d) want[j] += rate5(d, l);
                }
            } else if (code == 1 || code == 2) { // sizes 4 and 5 of five, cumulative
                want[0] = rate5(3, l) + rate5(4, l);
                want[1] = rate5(4, l);
                want[2] = 0;
            } else {
                want[0] = rate3(0, l) + rate3(1, l) + rate3(2, l);
                want[1] = rate3(1, l) + rate3(2, l);
                want[2] = rate3(2, l);
            }
            for (int j = 0; j < 3; ++j) {
                ASSERT_EQ(LE16(rhTable, size_t(3 * l + j)), uint32_t(want[j])) << "RH level " << l << " size " << j;
                ASSERT_EQ(bin->rates[3 * l + j], want[j]) << "binariser level " << l << " size " << j;
            }
        }
    }
    // Three distinct tables: lower cyan and magenta, yellow and black, upper cyan and magenta.
    EXPECT_EQ(h->sml_num, 3);
    EXPECT_EQ(h->sml_no[0][0], h->sml_no[0][1]);
    EXPECT_EQ(h->sml_no[0][2], h->sml_no[0][3]);
    EXPECT_EQ(h->sml_no[0][4], h->sml_no[0][5]);
}

// With every ink on one block-code matrix the record carries its block-code tables: their layout
// worked by hand from the matrix (geometry, order numbers, dot patterns) and their contents against
// the block-code record a block-code job builds from the same resources. As a threshold matrix it
// is 8 wide, too narrow for a mask, so the masks stay out.
TEST_F(ZrkRHDataTest, BlockCodeTables)
{
    UseBlockCodeMatrix();
    ZRKRHData *rh = Build();
    ASSERT_NE(rh, nullptr) << Slot();
    EXPECT_EQ(Slot(), kZRKRHDthWidth);
    const ZRKRHHeader *h = rh->header;
    EXPECT_EQ(h->dth_num, 0);
    ASSERT_EQ(h->ubec_num, 1);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(h->ubec_no[k], 0) << k;
    EXPECT_EQ(h->blocks_h[0], 2);
    EXPECT_EQ(h->blocks_v[0], 2);
    EXPECT_EQ(h->block_w[0], 4);
    EXPECT_EQ(h->block_h[0], 2);
    EXPECT_EQ(h->ubec_shift[0], 0);
    ASSERT_EQ(Size(h->ubec_enc[0]), 4 * 32);
    ASSERT_EQ(Size(h->ubec_pre_dec[0]), 4 * 64);
    ASSERT_EQ(Size(h->ubec_post_dec[0]), 256 * 4);
    ASSERT_EQ(Size(h->ubec_order[0]), 4 * 8);
    EXPECT_EQ(h->ubec_enc[1], nullptr);
    // Orders 7, 6, ..., 0 at three bits per pixel, least significant first: 0x53977 (LE).
    for (int b = 0; b < 4; ++b) EXPECT_EQ(qrtest::to_hex(h->ubec_order[0] + 8 * b, 8), "77 39 05 00 00 00 00 00") << b;
    // Dot patterns as (low LE16, high LE16): no dot; one small (1); two small (11 in base 4 = 5);
    // one medium (entry 9, the first with m = 1: 2); one large (entry 45, after the 45 populations
    // without large dots: 3); eight large (the last population, entry 164: 0xFFFF).
    const struct {
        size_t entry;
        uint32_t pattern;
    } patterns[] = {{0, 0}, {1, 1}, {2, 5}, {9, 2}, {45, 3}, {164, 0xFFFF}, {165, 0}, {255, 0}};
    for (const auto &p : patterns) {
        EXPECT_EQ(LE16(h->ubec_post_dec[0], 2 * p.entry), p.pattern & 0xFFFF) << p.entry;
        EXPECT_EQ(LE16(h->ubec_post_dec[0], 2 * p.entry + 1), p.pattern >> 16) << p.entry;
    }

    // The contents are those of the block-code record a block-code job builds.
    ZRKHtTableNeeds needs = ZRKBuiltInHtTableNeeds(0, 0);
    needs.need_ubec = 1;
    needs.dth.data_type = 2;
    ZRKResReadController *rc = Read();
    const ZRKPRCL2Inputs in{rc, &needs, &ht_, &opt_, &job_, host_.callbacks_ptr(), 0, kDutyId};
    ZRKPRCL2Data *job = ZRKCreatePRCL2Data(&in, clr_, mgr_);
    ZRKDeleteResReadController(rc);
    ASSERT_NE(job, nullptr) << Slot();
    const ZRKUBECDblDecSingleInfo *u = ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(ZRKGetUBECDataMgr(job, 0), 0, 0);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->codes, 32);
    EXPECT_EQ(std::memcmp(h->ubec_enc[0], u->encode, 128), 0);
    EXPECT_EQ(std::memcmp(h->ubec_order[0], u->order, 32), 0);
    for (size_t i = 0; i < 128; ++i) ASSERT_EQ(LE16(h->ubec_pre_dec[0], i), u->pre_decode[i]) << i;
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(LE16(h->ubec_post_dec[0], 2 * i), u->post_decode[i] & 0xFFFF) << i;
        ASSERT_EQ(LE16(h->ubec_post_dec[0], 2 * i + 1), u->post_decode[i] >> 16) << i;
    }
    // The encode rows end with level 255: the first row's entries are ascending up to it.
    EXPECT_NE(std::memchr(h->ubec_enc[0], 255, 32), nullptr);
    EXPECT_EQ(ZRKDeletePRCL2Data(job, mgr_), 0);

    ZRKRHUBECData *ubec = nullptr;
    int32_t size = 0;
    ASSERT_EQ(ZRKGetRHUBECData(rh, &ubec, &size, 0, mgr_), 0);
    EXPECT_EQ(ubec->ubec_num, 1);
    EXPECT_EQ(ubec->block_w[0], 4);
    EXPECT_EQ(ubec->tables[0], h->ubec_enc[0]);
    EXPECT_EQ(ubec->tables[4], h->ubec_pre_dec[0]);
    EXPECT_EQ(ubec->tables[8], h->ubec_post_dec[0]);
    EXPECT_EQ(ubec->tables[12], h->ubec_order[0]);
    EXPECT_EQ(size, static_cast<int32_t>(sizeof(ZRKRHUBECData)) + 128 + 256 + 1024 + 32);
    ZRKRHDitherData *dth = nullptr;
    EXPECT_EQ(ZRKGetRHDitherData(rh, &dth, &size, 0, mgr_), kZRKRHDitherNoMatrix);
}

enum class RHMode { kColour, kBlockCodes, kPhoto };

struct RHSweep {
    const char *name;
    RHMode mode;
    long shard, shards; // this test fails the shard-th of every `shards` allocations it sweeps
};

class ZrkRHSweepTest : public ZrkRHDataTest, public testing::WithParamInterface<RHSweep> {
protected:
    void SetUp() override
    {
        ZrkRHDataTest::SetUp();
        if (GetParam().mode == RHMode::kBlockCodes) UseBlockCodeMatrix();
        if (GetParam().mode == RHMode::kPhoto) UsePhotoMode();
    }
};

// The header fill's own allocations, the last of a build: one per table block, a working SML copy
// per halftone colour, the header, the summary and the record.
long HeaderFillAllocations(const ZRKRHData *rh, const ZRKClrMgr *clr)
{
    const ZRKRHHeader &h = *rh->header;
    long count = 3 + ZRKGetHalftoneColorNum(clr) + (h.pre_pos != nullptr);
    for (uint8_t *const *group : {h.cal_table, h.sml})
        for (int k = 0; k < 8; ++k) count += group[k] != nullptr;
    for (uint8_t *const *group : {h.pre_lut, h.additional_lut, h.gray, h.enc, h.dec, h.grid_pos, h.lut, h.mphx_lut})
        for (int k = 0; k < 2; ++k) count += group[k] != nullptr;
    for (uint8_t *const *group : {h.mask, h.ubec_enc, h.ubec_pre_dec, h.ubec_post_dec, h.ubec_order})
        for (int k = 0; k < 4; ++k) count += group[k] != nullptr;
    return count;
}

// The n-th allocation of the build fails: no record, and every block of the build given back. The
// optional parts (masks, block-code tables) are left out only where the data cannot give them,
// never because memory ran out.
// With the colour LUT every failure after the slice repeats the 64-point rebuild: there the header
// fill's allocations are each failed and the table builders' before them (swept with their own
// failures) every fourth; the photo slice is cheap and all its build's allocations fail. Each
// sweep is cut into shards, which CTest runs side by side.
TEST_P(ZrkRHSweepTest, EveryAllocationFailureIsReportedAndLeaksNothing)
{
    const RHSweep &sweep = GetParam();
    ZRKResReadController *rc = Read();
    const long start = host_.allocations();
    ZRKRHData *ok = ZRKCreateRHData(rc, &ht_, &opt_, &job_, host_.callbacks_ptr(), 0, clr_, mgr_, kDutyId);
    ASSERT_NE(ok, nullptr) << Slot();
    const long total = host_.allocations() - start;
    const long header = total - HeaderFillAllocations(ok, clr_);
    long swept = 0;
    for (long n = 1; n <= total; ++n) {
        if (sweep.mode != RHMode::kPhoto && n <= header && n % 4 != 1) continue;
        if (swept++ % sweep.shards != sweep.shard) continue;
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
        ADD_FAILURE() << "allocation " << n << " failed, yet a record of " << rh->size << " bytes was made";
    }
    ZRKDeleteResReadController(rc);
}

constexpr long kRHShards = 4;

INSTANTIATE_TEST_SUITE_P(Builds, ZrkRHSweepTest,
                         testing::Values(RHSweep{"Colour_0", RHMode::kColour, 0, kRHShards},
                                         RHSweep{"Colour_1", RHMode::kColour, 1, kRHShards},
                                         RHSweep{"Colour_2", RHMode::kColour, 2, kRHShards},
                                         RHSweep{"Colour_3", RHMode::kColour, 3, kRHShards},
                                         RHSweep{"BlockCodes_0", RHMode::kBlockCodes, 0, kRHShards},
                                         RHSweep{"BlockCodes_1", RHMode::kBlockCodes, 1, kRHShards},
                                         RHSweep{"BlockCodes_2", RHMode::kBlockCodes, 2, kRHShards},
                                         RHSweep{"BlockCodes_3", RHMode::kBlockCodes, 3, kRHShards},
                                         RHSweep{"Photo", RHMode::kPhoto, 0, 1}),
                         [](const testing::TestParamInfo<RHSweep> &info) { return std::string(info.param.name); });

} // namespace
