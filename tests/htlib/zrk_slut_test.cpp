#include "htlib/zrk_slut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_prcl2_data.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_sml_data.h"
#include "support/byte_writer.h"
#include "support/sample_model.h"
#include "support/slut_reader.h"
#include "support/zrk_sample_resources.h"
#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;
using qrtest::hex;
using qrtest::to_hex;

constexpr char kDutyId[] = "DUTY_FACTOR_MODE";
using R = qrtest::SampleResource;

class ZrkSlutTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        UseSampleResources();
        opt_.second_doc_type = -1;
        opt_.gamma = -1;
        opt_.mono_gamma = 220;
        for (int i = 0; i < 12; ++i) job_.duty0[i] = job_.duty1[i] = 1024;
        needs_ = ZRKBuiltInHtTableNeeds(kZRKLutSlcType3D, 0);
    }
    void UseSampleResources()
    {
        host_.reset_resources();
        for (auto &[id, bytes] : qrtest::ZrkSampleResources()) host_.add_resource(id, bytes);
        qrtest::ZrkSampleRequest r;
        ht_ = {r.color_set_id, r.media, r.doc_type, r.sub_type, r.halftone, r.h_res, r.v_res, r.out_bit, 0, 1, 0};
    }
    void UseSampleModel(const R::Mode &mode, const R::Resolution &res) { ht_ = UseSampleModelResources(mode, res); }
    // The sample's monochrome-photo mode, with a halftone controller asking for the photo LUT.
    void UsePhotoMode()
    {
        host_.reset_resources();
        for (auto &[id, bytes] : qrtest::ZrkSamplePhotoResources()) host_.add_resource(id, bytes);
        qrtest::ZrkSamplePhotoRequest r;
        ht_ = {r.color_set_id, r.media, r.doc_type, r.sub_type, r.halftone, r.h_res, r.v_res, r.out_bit, 0, 1, 0};
        needs_ = ZRKBuiltInHtTableNeeds(kZRKLutSlcTypeMPHX, 1);
    }
    // Reads the print mode's resources into a fresh controller (deleted by the caller).
    ZRKResReadController *Read()
    {
        ZRKResReadController *rc = ZRKCreateResReadController(host_.callbacks_ptr(), mgr_);
        if (rc == nullptr || ZRKFindPrintMode(rc, &ht_, &opt_) != 0) return rc;
        clr_ = ZRKCreateClrMgr(ht_.color_set_id, ht_.out_bit, ZRKGetBlackInkCode(rc), mgr_);
        EXPECT_EQ(ZRKReadAllResource(rc, clr_), 0);
        return rc;
    }
    ZRKPRCL2Inputs Inputs(const ZRKResReadController *rc)
    {
        return {rc, &needs_, &ht_, &opt_, &job_, host_.callbacks_ptr(), calibration_size_, kDutyId};
    }
    // Reads the mode's resources (the controller is the caller's to delete) and builds the job's
    // table set and the stream from them.
    void BuildJobAndStream(ZRKResReadController **rc, ZRKPRCL2Data **job, ZRKPRCL3Data **slut)
    {
        *rc = Read();
        ASSERT_NE(clr_, nullptr);
        const ZRKPRCL2Inputs in = Inputs(*rc);
        *job = ZRKCreatePRCL2Data(&in, clr_, mgr_);
        ASSERT_NE(*job, nullptr) << Slot();
        *slut = ZRKCreatePRCL3Data(&in, clr_, mgr_);
        ASSERT_NE(*slut, nullptr) << Slot();
    }
    ZRKPRCL3Data *BuildStream()
    {
        ZRKResReadController *rc = Read();
        const ZRKPRCL2Inputs in = Inputs(rc);
        ZRKPRCL3Data *d = ZRKCreatePRCL3Data(&in, clr_, mgr_);
        ZRKDeleteResReadController(rc);
        return d;
    }

    ZRK_HALFTONE_INFO ht_{};
    ZRK_OPTION_INFO opt_{};
    ZRKJobValues job_{};
    ZRKHtTableNeeds needs_{};
    ZRKClrMgr *clr_ = nullptr;
    size_t calibration_size_ = 0;
    void ExpectJobDither(const qrtest::SlutStream &s, const ZRKPRCL2DthDataMgr *dth);
    void ExpectSmlBlock(const qrtest::SlutSml &b, const ZRKSmlColorData &c, int32_t code);
};

// The ids of every ink code as the id tables list them.
TEST(ZrkSlutIds, EveryInkCodeOfTheIdTables)
{
    struct Case {
        int32_t code;
        uint32_t sml, area0, offset;
    };
    const Case cases[] = {
        {1, 0x10001, 0x40110, 0x50001},  {2, 0x10002, 0x40120, 0x50002},  {3, 0x10003, 0x40130, 0x50003},
        {12, 0x10004, 0x40140, 0x50004}, {4, 0x10005, 0x40150, 0x50005},  {5, 0x10006, 0x40160, 0x50006},
        {7, 0x10007, 0x40170, 0x50007},  {11, 0x10008, 0x40180, 0x50008}, {14, 0x10009, 0x40190, 0x50009},
        {15, 0x1000A, 0x401A0, 0x5000A}, {9, 0x1000B, 0x401B0, 0x5000B},  {13, 0x1000C, 0x401C0, 0x5000C},
        {0, 0x10004, 0x40140, 0x50004},  {21, 0x1000D, 0x401D0, 0x5000D},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZRKSlutSmlId(c.code), c.sml) << c.code;
        for (int a = 0; a < 3; ++a) EXPECT_EQ(ZRKSlutAreaId(c.code, a), c.area0 + a) << c.code;
        EXPECT_EQ(ZRKSlutDitherOffsetId(c.code), c.offset) << c.code;
    }
    // Codes the colour manager knows but the tables do not, and the table's end marker.
    for (int32_t code : {6, 8, 10, 16, 17, 18, 19, 20, 22, -1}) {
        EXPECT_EQ(ZRKSlutSmlId(code), 0u) << code;
        EXPECT_EQ(ZRKSlutAreaId(code, 0), 0u) << code;
        EXPECT_EQ(ZRKSlutDitherOffsetId(code), 0u) << code;
    }
    EXPECT_EQ(ZRKSlutAreaId(1, 3), 0u);
}

TEST(ZrkSlutBytes, WritersSizeWithoutACursorAndNeverPassItsEnd)
{
    EXPECT_EQ(ZRKWriteLe4Byte(nullptr, 7), 4);
    EXPECT_EQ(ZRKWrite0(nullptr, 5), 5);
    EXPECT_EQ(ZRKWriteSlutHeader(nullptr, 1, 2), 8);
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(ZRKGetBurySizeAlign4(n), (4 - n % 4) % 4) << n;
        EXPECT_EQ(ZRKGetBurySizeAlign2(n), n % 2) << n;
    }
    uint8_t buf[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    ZRKSlutCursor c{buf, buf + 6, false};
    ZRKWriteLe4Byte(&c, 0x04030201);
    ZRKWriteLe2Byte(&c, 0x0605);
    EXPECT_FALSE(c.overflow);
    ZRKWrite1Byte(&c, 0x77); // one past the end
    EXPECT_TRUE(c.overflow);
    EXPECT_EQ(to_hex(buf, 8), "01 02 03 04 05 06 AA AA");
}

// A hand-made dither manager: one area, one 2 x 2 matrix without shift, ink code 1 offset 3, 0.
TEST_F(ZrkSlutTest, DitherBlocksByteByByte)
{
    const int32_t row[] = {1, 1};
    ZRKClrMgr clr{};
    clr.base_row = row;
    clr.lut_row = row;
    uint32_t thresholds[2] = {0x00020001, 0x00040003};
    ZRKDthSingleInfo m{2, 2, 0, 0, thresholds, 2};
    ZRKPRCL2DthAreaBlock area{};
    area.dth[0] = &m;
    ZRKPRCL2DthOffBlock off{};
    off.pair[0][0] = 3;
    ZRKPRCL2DthDataMgr dth{};
    dth.area_count = 1;
    dth.desc_count = 1;
    dth.areas[0] = &area;
    dth.offsets[0] = &off;

    const Bytes expected = hex("00 00 04 00 08 00 00 00  01 00 00 00 01 00 00 00"   // header, M = 1
                               "10 00 04 00 18 00 00 00  01 00 00 00 02 00 02 00"   // matrix 0, 2 x 2
                               "01 01 00 00 00 00 00 00  01 00 02 00 03 00 04 00"   // shift byte 1, LE16 0
                               "10 01 04 00 08 00 00 00  01 00 00 00 00 00 00 00"   // area 0: matrix 0
                               "11 01 04 00 08 00 00 00  01 00 00 00 00 00 00 00"   // areas 1 and 2 repeat it
                               "12 01 04 00 08 00 00 00  01 00 00 00 00 00 00 00"); // (one area only)
    ASSERT_EQ(ZRKGetSlutDither(nullptr, &dth, &clr), static_cast<int32_t>(expected.size()));
    Bytes out(expected.size());
    ZRKSlutCursor c{out.data(), out.data() + out.size(), false};
    ASSERT_EQ(ZRKGetSlutDither(&c, &dth, &clr), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(to_hex(out), to_hex(expected));

    const Bytes offset = hex("01 00 05 00 08 00 00 00 01 00 00 00 03 00 00 00");
    Bytes out2(offset.size());
    ZRKSlutCursor c2{out2.data(), out2.data() + out2.size(), false};
    ASSERT_EQ(ZRKGetSlutDitherOffset(&c2, &dth, &clr), 16);
    EXPECT_EQ(to_hex(out2), to_hex(offset));

    // A horizontal shift with no vertical one is written as kind 2; with both there is no shift part.
    m.shift_h = 5;
    Bytes out3(ZRKGetSlutDither(nullptr, &dth, &clr));
    ZRKSlutCursor c3{out3.data(), out3.data() + out3.size(), false};
    ASSERT_GT(ZRKGetSlutDither(&c3, &dth, &clr), 0);
    EXPECT_EQ(to_hex(out3.data() + 24 + 8, 8), "01 02 05 00 00 00 00 00");
    m.shift_v = 1;
    c3 = {out3.data(), out3.data() + out3.size(), false};
    ASSERT_EQ(ZRKGetSlutDither(&c3, &dth, &clr), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(to_hex(out3.data() + 24, 24), "01 00 00 00 02 00 02 00 01 00 00 00 00 01 00 02 00 03 00 04 00 00 00 00");

    // An ink code outside the id tables fails both dither writers.
    const int32_t unknown[] = {1, 6};
    clr.base_row = unknown;
    EXPECT_EQ(ZRKGetSlutDither(nullptr, &dth, &clr), 0);
    EXPECT_EQ(ZRKGetSlutDitherOffset(nullptr, &dth, &clr), 0);
}

// Monochrome-photo LUT (type 17): 256 rows of LE16 values cut from the slice's 32-bit values; a
// photo LUT of fewer points repeats its last row. Its grid block carries the bytes 0 to 255.
TEST(ZrkSlutMonochromePhoto, LutAndGridBlocks)
{
    const int32_t row[] = {2, 1, 2};
    ZRKClrMgr clr{};
    clr.base_row = row;
    clr.lut_row = row;
    int32_t values[4] = {0x12345, 7, 300, 9};
    ZRKPRCL2LutMPHXData rec{values, 2};
    ZRKPRCL2LutSlc slice{&rec, kZRKLutSlcTypeMPHX};
    const int32_t size = ZRKGetSlutLut(nullptr, &slice, 256, &clr, 3, kZRKLutSlcTypeMPHX, 0);
    ASSERT_EQ(size, 8 + 16 + 256 * 2 * 2);
    Bytes out(static_cast<size_t>(size));
    ZRKSlutCursor c{out.data(), out.data() + out.size(), false};
    ASSERT_EQ(ZRKGetSlutLut(&c, &slice, 256, &clr, 3, kZRKLutSlcTypeMPHX, 0), size);
    EXPECT_EQ(to_hex(out.data(), 36), "20 00 00 00 10 04 00 00 01 00 00 00 02 03 00 01 "
                                      "00 00 00 00 00 00 00 00 45 23 07 00 2C 01 09 00 2C 01 09 00");
    EXPECT_EQ(to_hex(out.data() + size - 4, 4), "2C 01 09 00");
    EXPECT_EQ(ZRKGetSlutLut(nullptr, &slice, 64, &clr, 3, kZRKLutSlcTypeMPHX, 0), 0);
    EXPECT_EQ(ZRKGetSlutLut(nullptr, &slice, 256, &clr, 3, kZRKLutSlcType3D, 0), 0);

    ASSERT_EQ(ZRKGetSlutGrid(nullptr, &slice, 256, kZRKLutSlcTypeMPHX), 8 + 264);
    Bytes grid(8 + 264);
    ZRKSlutCursor g{grid.data(), grid.data() + grid.size(), false};
    ASSERT_EQ(ZRKGetSlutGrid(&g, &slice, 256, kZRKLutSlcTypeMPHX), 8 + 264);
    EXPECT_EQ(to_hex(grid.data(), 16), "01 00 02 00 08 01 00 00 01 00 00 00 00 01 00 01");
    EXPECT_EQ(to_hex(grid.data() + 8 + 6 + 254, 4), "FE FF 00 00");
}

// The sample mode's stream against the job's own tables: the LUT of the in-memory data set, its
// uncorrected SML records, and its row-by-row dither matrices (stored with 8192 added).
TEST_F(ZrkSlutTest, SampleModeStreamEqualsTheJobTables)
{
    for (const R::Mode &mode : R::kModes) {
        SCOPED_TRACE(mode.colour_set);
        TearDown();
        SetUp();
        UseSampleModel(mode, R::kResolutions[0]);
        ZRKResReadController *rc = nullptr;
        ZRKPRCL2Data *job = nullptr;
        ZRKPRCL3Data *slut = nullptr;
        ASSERT_NO_FATAL_FAILURE(BuildJobAndStream(&rc, &job, &slut));
        const ZRKPRCL2Inputs in = Inputs(rc);
        // The size pass over the same private tables gives the stream's size.
        ZRKPRCL2Data *tables = ZRKCreateSlutTables(&in, clr_, mgr_);
        ASSERT_NE(tables, nullptr);
        EXPECT_EQ(CreateSlutResource(nullptr, tables, rc, 64, clr_, ht_.color_set_id, ht_.out_bit, 3,
                                     host_.callbacks().strncmp),
                  slut->size);
        EXPECT_EQ(ZRKDeletePRCL2Data(tables, mgr_), 0);
        ZRKDeleteResReadController(rc);

        unsigned char *bytes = nullptr;
        int size = 0;
        ASSERT_EQ(ZRKGetSlut(slut, &bytes, &size), 0);
        std::string error;
        const auto s = qrtest::ReadSlut(bytes, static_cast<size_t>(size), false, &error);
        ASSERT_TRUE(s.has_value()) << error;
        EXPECT_EQ(to_hex(bytes + size - 8, 8), "00 00 00 00 00 00 00 00");

        const int32_t n = ZRKGetOutputColorNum(clr_);
        ASSERT_EQ(n, mode.planes);
        ASSERT_EQ(s->luts.size(), 1u);
        const qrtest::SlutLut &lut = s->luts[0];
        EXPECT_EQ(lut.id, 0x10u);
        EXPECT_EQ(lut.inks, n);
        EXPECT_EQ(lut.colour_set, ht_.color_set_id);
        ASSERT_EQ(lut.grid, 64);
        const ZRKPRCL2LutColorData *rec = ZRKGetLut3DData(job, 0);
        const size_t words = static_cast<size_t>(ZRKGetLutUnitSizeU32(ZRKGetLutColorNum(clr_)));
        for (size_t node = 0; node < 64u * 64u * 64u; node += 97) {
            const auto *packed = reinterpret_cast<const uint8_t *>(rec->node_table + node * words);
            for (int32_t k = 0; k < n; ++k)
                ASSERT_EQ(lut.values[node * n + k], packed[ZRKSortIndexLutResToRebuildLut(k)]) << node << " " << k;
        }
        // The fixed 64-point grid runs from level 0 to 255 and never goes back.
        ASSERT_EQ(s->grid.size(), 64u);
        EXPECT_EQ(s->grid.front(), 0);
        EXPECT_EQ(s->grid.back(), 255);
        for (size_t i = 1; i < 64; ++i) EXPECT_LT(s->grid[i - 1], s->grid[i]);

        const ZRKPRCL2SmlDataMgr *sml = ZRKGetSmlDataMgr(job, 0, 0);
        ASSERT_EQ(s->sml.size(), static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const ZRKSmlColorData &c = sml->base->color[i];
            ExpectSmlBlock(s->sml[i], c, ZRKGetOutputColorCode(clr_, i));
            ASSERT_EQ(s->sml[i].levels, c.grad_num);
            for (size_t r = 0; r < s->sml[i].rates.size(); ++r) ASSERT_EQ(s->sml[i].rates[r], c.rates[r]) << r;
        }
        ExpectJobDither(*s, ZRKGetDthDataMgr(job, 0));
        EXPECT_EQ(ZRKDeletePRCL2Data(job, mgr_), 0);
    }
}

// The monochrome-photo mode's stream against its job tables: the photo LUT's rows (LE16, in LUT
// plane order, as the sample wrote them), the grid bytes 0 to 255, each ink's photo SML table (its
// 256 uncorrected levels expanded to 512) and the dither blocks.
TEST_F(ZrkSlutTest, MonochromePhotoStreamEqualsTheJobTables)
{
    UsePhotoMode();
    ZRKResReadController *rc = nullptr;
    ZRKPRCL2Data *job = nullptr;
    ZRKPRCL3Data *slut = nullptr;
    ASSERT_NO_FATAL_FAILURE(BuildJobAndStream(&rc, &job, &slut));
    ZRKDeleteResReadController(rc);
    std::string error;
    const auto s = qrtest::ReadSlut(slut->bytes, static_cast<size_t>(slut->size), true, &error);
    ASSERT_TRUE(s.has_value()) << error;

    const int32_t n = ZRKGetOutputColorNum(clr_);
    ASSERT_EQ(n, 6);
    ASSERT_EQ(s->luts.size(), 1u);
    const qrtest::SlutLut &lut = s->luts[0];
    EXPECT_EQ(lut.id, kZRKSlutIdLutMPHX);
    EXPECT_EQ(lut.inks, 6);
    EXPECT_EQ(lut.colour_set, 3);
    ASSERT_EQ(lut.grid, 256);
    const ZRKPRCL2LutMPHXData *photo = ZRKGetLutMPHXData(job, 0);
    ASSERT_NE(photo, nullptr);
    ASSERT_EQ(photo->grid_count, 256);
    for (int g = 0; g < 256; ++g)
        for (int p = 0; p < 6; ++p) {
            ASSERT_EQ(lut.values[g * 6 + p], photo->values[g * 6 + p] & 0xFFFF) << g << " " << p;
            ASSERT_EQ(lut.values[g * 6 + p], qrtest::ZrkSamplePhotoValue(g, p)) << g << " " << p;
        }
    ASSERT_EQ(s->grid.size(), 256u);
    for (size_t i = 0; i < 256; ++i) EXPECT_EQ(s->grid[i], i);

    // 512 levels from 256: even levels repeat level l / 2, odd ones lie halfway (rounded down)
    // unless that loses exactly one count of the level's sum; levels 510 and 511 repeat level 255.
    const ZRKPRCL2SmlDataMgr *sml = ZRKGetSmlDataMgr(job, 0, 0);
    ASSERT_EQ(s->sml.size(), 6u);
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const ZRKSmlColorData &c = sml->base->color[i];
        ExpectSmlBlock(s->sml[i], c, ZRKGetOutputColorCode(clr_, i));
        ASSERT_EQ(s->sml[i].levels, 512);
        const int d = c.dot_num;
        auto base = [&](int l, int k) { return c.rates[l * d + k]; };
        for (int l = 0; l < 512; ++l) {
            const int r = l < 510 ? l / 2 : 255;
            int sum = 0, halfway = 0;
            for (int k = 0; k < d; ++k) {
                sum += base(r, k);
                if (l % 2 == 1 && l < 510) halfway += (base(r, k) + base(r + 1, k)) / 2;
            }
            const bool repeat = l % 2 == 0 || l >= 510 || halfway + 1 == sum;
            for (int k = 0; k < d; ++k)
                ASSERT_EQ(s->sml[i].rates[l * d + k], repeat ? base(r, k) : (base(r, k) + base(r + 1, k)) / 2)
                    << l << " " << k;
        }
        // Level 201 lies between R[100] = {375, 250, 125} and R[101] = {378, 252, 126}.
        EXPECT_EQ(s->sml[i].rates[201 * 3], 376);
        EXPECT_EQ(s->sml[i].rates[201 * 3 + 1], 251);
        EXPECT_EQ(s->sml[i].rates[201 * 3 + 2], 125);
    }
    ExpectJobDither(*s, ZRKGetDthDataMgr(job, 0));
    EXPECT_EQ(ZRKDeletePRCL2Data(job, mgr_), 0);
}

// The dither blocks of a stream against the job's matrices (stored row by row with 8192 added)
// and area-0 offsets; every ink of the sample modes takes matrix 0 in all three areas.
void ZrkSlutTest::ExpectJobDither(const qrtest::SlutStream &s, const ZRKPRCL2DthDataMgr *dth)
{
    const int32_t n = ZRKGetOutputColorNum(clr_);
    ASSERT_EQ(s.offsets.size(), static_cast<size_t>(n));
    EXPECT_EQ(s.matrix_count, ZRKGetPRCL2DthDataNum(dth));
    for (int32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        const int32_t code = ZRKGetOutputColorCode(clr_, i);
        EXPECT_EQ(s.offset_ids[i], ZRKSlutDitherOffsetId(code));
        const int32_t *pair = ZRKGetPRCL2DthDataMgrDthOffSingleInfo(dth, 0, i);
        EXPECT_EQ(s.offsets[i][0], pair[0]);
        EXPECT_EQ(s.offsets[i][1], pair[1]);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(s.area_ids[i][a], ZRKSlutAreaId(code, a));
            EXPECT_EQ(s.area_matrix[i][a], 0);
        }
        const ZRKDthSingleInfo *m = ZRKGetPRCL2DthDataMgrDthSingleInfo(dth, 0, i);
        const qrtest::SlutMatrix &sm = s.matrices[s.area_matrix[i][0]];
        ASSERT_EQ(sm.width, m->width);
        ASSERT_EQ(sm.height, m->height);
        const auto *stored = reinterpret_cast<const uint16_t *>(m->thresholds);
        for (int y = 0; y < m->height; ++y)
            for (int x = 0; x < m->width; ++x)
                ASSERT_EQ(sm.thresholds[y * m->width + x], stored[y * m->stride + x] - 8192) << x << "," << y;
    }
}

// An SML block's header fields against the job's record; the sample modes have no correction
// mode and identity index tables, so no optional part follows the rates.
void ZrkSlutTest::ExpectSmlBlock(const qrtest::SlutSml &b, const ZRKSmlColorData &c, int32_t code)
{
    EXPECT_EQ(b.id, ZRKSlutSmlId(code));
    ASSERT_EQ(b.dots, c.dot_num);
    for (int d = 0; d < b.dots; ++d) EXPECT_EQ(b.weights_x10[d], c.weight[d] * 10);
    EXPECT_EQ(b.correct_at, 0u);
    EXPECT_EQ(b.points_at, 0u);
    EXPECT_EQ(b.index_at, 0u);
}

} // namespace

namespace {

// With the correction-mode entry ("MW", "12": every entry e holds e and an unused 255) and the
// rate resource (points 0, 128, 255, 128), ink code 1's SML block carries both optional parts.
TEST_F(ZrkSlutTest, SmlBlockWithCorrectionOffsetsAndRatePoints)
{
    ZRKPRCL3Data *d = BuildStream();
    ASSERT_NE(d, nullptr) << Slot();
    std::string error;
    const auto blocks = qrtest::ReadSlutBlocks(d->bytes, static_cast<size_t>(d->size), &error);
    ASSERT_TRUE(blocks.has_value()) << error;
    const qrtest::SlutBlock *sml = nullptr;
    for (const auto &b : *blocks)
        if (b.id == 0x10001) sml = &b;
    ASSERT_NE(sml, nullptr);
    // 3 dot sizes, 256 levels: rates at 28 + 6 = 34, offsets at 34 + 1536 = 1570, their part is
    // 2 + 3 x 1 x 1 = 5 bytes and ends odd, so the rate points start at 1576; 1602 padded to 1604.
    ASSERT_EQ(sml->body.size(), 1604u);
    EXPECT_EQ(to_hex(sml->body.data(), 34), "02 00 00 00 03 02 00 00 F0 0F 00 01 22 00 00 00 "
                                            "22 06 00 00 28 06 00 00 00 00 00 00 0A 00 14 00 28 00");
    EXPECT_EQ(to_hex(sml->body.data() + 1570, 34), "01 01 03 04 05 00 01 00 "
                                                   "00 00 80 00 FF 00 80 00 00 00 80 00 FF 00 80 00 "
                                                   "00 00 80 00 FF 00 80 00 00 00");
    const auto s = qrtest::ReadSlut(d->bytes, static_cast<size_t>(d->size), false, &error);
    ASSERT_TRUE(s.has_value()) << error;
    for (const qrtest::SlutSml &b : s->sml) {
        EXPECT_EQ(b.entries, 1);
        EXPECT_EQ(b.points.size(), 3u);
    }
}

// The curve arithmetic of the ink-weight correction, written out from its description: positions
// in 1/256 of a level (256 gradations), unsigned 32-bit values.
namespace curve {

constexpr int kShift = 8, kLast = 255;

uint32_t Slope(const std::vector<uint32_t> &c, int k)
{
    while (c[k] == c[k - 1]) --k;
    return (32 * (c[k] - c[k - 2]) + 6 * (c[k] - c[k - 4]) + (c[k] - c[k - 8])) / 12;
}

uint32_t At(const std::vector<uint32_t> &c, int32_t x)
{
    const int i = x < 0 ? 0 : x >> kShift;
    const uint32_t frac = static_cast<uint32_t>(x) & 255;
    if (i < kLast) return c[i] + (((c[i + 1] - c[i]) * frac + 128) >> kShift);
    const uint32_t s = Slope(c, kLast);
    return c[kLast] + ((static_cast<uint32_t>(i - kLast) * s) >> 3) + ((frac * s) >> (kShift + 3));
}

uint32_t PositionOf(const std::vector<uint32_t> &c, uint32_t target, int hint)
{
    int i = 0;
    if (hint > 0)
        i = std::min(hint, kLast);
    else if (c[0] >= target)
        return 0;
    if (i == kLast && target >= c[kLast]) {
        const uint32_t s = Slope(c, kLast);
        const uint32_t q = ((target - c[kLast]) * 8) / s, r = ((target - c[kLast]) * 8) % s;
        return ((kLast + q) << kShift) + ((r << kShift) / s);
    }
    int k = i;
    if (target > c[i]) {
        do ++k;
        while (k <= kLast && target > c[k]);
        if (k > kLast) return kLast << kShift;
    } else {
        while (k > 0 && !(c[k - 1] < target)) --k;
        if (k == 0) return 0;
    }
    return (static_cast<uint32_t>(k) << kShift) - ((c[k] - target) << kShift) / (c[k] - c[k - 1]);
}

} // namespace curve

// A calibration table moves ink 1's curve: its SML block carries the position table of the corrected
// curve on the uncorrected one (worked out here from the block's own rates and the calibration
// values). An ink the rate resource has no points for gets the default points.
TEST_F(ZrkSlutTest, CalibratedInkCarriesItsPositionTableAndMissingRatePointsTakeTheDefault)
{
    host_.reset_resources();
    for (auto &[id, bytes] : qrtest::ZrkSampleResources()) {
        if (id != qrtest::kZrkSampleRate) {
            host_.add_resource(id, bytes);
            continue;
        }
        qrtest::ZrkRate rate; // no points for ink 2
        rate.columns = 3;
        for (int code : {1, 3, 0})
            rate.entries.push_back({code, {{3, 100, 250, 90}, {4, 110, 251, 91}, {5, 120, 252, 92}}});
        host_.add_resource(id, qrtest::WriteZrkRate(rate));
    }
    qrtest::ZrkCalib calib;
    qrtest::ZrkCalibTable table{1, {}};
    // Level l reads the curve at l + 0.5 + l / 512 levels: ahead by a growing part of a level.
    for (int l = 0; l < 256; ++l) table.values[l] = static_cast<int16_t>(16 * l + 8 + l / 32);
    calib.tables = {table};
    const Bytes blob = qrtest::WriteZrkCalib(calib);
    opt_.calibration_table = const_cast<uint8_t *>(blob.data());
    calibration_size_ = blob.size();

    ZRKPRCL3Data *d = BuildStream();
    ASSERT_NE(d, nullptr) << Slot();
    std::string error;
    const auto s = qrtest::ReadSlut(d->bytes, static_cast<size_t>(d->size), false, &error);
    ASSERT_TRUE(s.has_value()) << error;
    const qrtest::SlutSml *ink1 = nullptr, *ink2 = nullptr;
    for (const qrtest::SlutSml &b : s->sml) {
        if (b.id == ZRKSlutSmlId(1)) ink1 = &b;
        if (b.id == ZRKSlutSmlId(2)) ink2 = &b;
        if (&b != ink1) {
            EXPECT_EQ(b.index_at, 0u) << "block " << b.id; // uncalibrated inks: identity
        }
    }
    ASSERT_NE(ink1, nullptr);
    ASSERT_NE(ink2, nullptr);

    ASSERT_EQ(ink2->points.size(), 3u);
    for (const auto &p : ink2->points) EXPECT_EQ(p, (std::array<int16_t, 4>{0, 128, 255, 128}));
    ASSERT_EQ(ink1->points.size(), 3u);
    EXPECT_EQ(ink1->points[1], (std::array<int16_t, 4>{4, 110, 251, 91}));

    // Uncorrected curve: weight x rate summed over the dot sizes; corrected: it at the calibration's
    // positions; the block's index table: where each corrected value lies on the uncorrected curve.
    ASSERT_EQ(ink1->levels, 256);
    ASSERT_NE(ink1->index_at, 0u);
    ASSERT_EQ(ink1->index.size(), 256u);
    std::vector<uint32_t> plain(256), corrected(256);
    for (int l = 0; l < 256; ++l)
        for (int k = 0; k < ink1->dots; ++k)
            plain[l] += ink1->weights_x10[k] / 10u * ink1->rates[static_cast<size_t>(l) * ink1->dots + k];
    for (int l = 0; l < 256; ++l) corrected[l] = curve::At(plain, table.values[l] * 16);
    int hint = 0, moved = 0;
    for (int k = 0; k < 256; ++k) {
        uint32_t x = curve::PositionOf(plain, corrected[k], hint);
        hint = static_cast<int>(x >> curve::kShift);
        if (hint > 254) x = 255u << curve::kShift;
        ASSERT_EQ(ink1->index[k], x) << "level " << k;
        moved += x != static_cast<uint32_t>(k) << curve::kShift;
    }
    EXPECT_GT(moved, 200);
}

// The second intent adds its own LUT block; a 4D LUT cannot have one.
TEST_F(ZrkSlutTest, TwoIntentsNeedTheThreeDimensionalLut)
{
    opt_.second_doc_type = 3;
    ZRKPRCL3Data *d = BuildStream();
    ASSERT_NE(d, nullptr) << Slot();
    std::string error;
    const auto s = qrtest::ReadSlut(d->bytes, static_cast<size_t>(d->size), false, &error);
    ASSERT_TRUE(s.has_value()) << error;
    ASSERT_EQ(s->luts.size(), 2u);
    EXPECT_EQ(s->luts[0].id, 0x10u);
    EXPECT_EQ(s->luts[1].id, 0x11u);
    EXPECT_NE(s->luts[0].values, s->luts[1].values);

    needs_ = ZRKBuiltInHtTableNeeds(kZRKLutSlcType4D, 0);
    const size_t kept = ZRKGetAllMemSize(mgr_);
    EXPECT_EQ(BuildStream(), nullptr);
    EXPECT_GE(ZRKGetAllMemSize(mgr_), kept); // the new colour manager stays; nothing else does
}

TEST_F(ZrkSlutTest, RefusalsAndTheirCodes)
{
    unsigned char *bytes = nullptr;
    int size = 0;
    ZRKPRCL3Data empty{};
    EXPECT_EQ(ZRKGetSlut(nullptr, &bytes, &size), kZRKSlutNullArgument);
    EXPECT_EQ(ZRKGetSlut(&empty, nullptr, &size), kZRKSlutNullArgument);
    EXPECT_EQ(ZRKGetSlut(&empty, &bytes, nullptr), kZRKSlutNullArgument);
    EXPECT_EQ(ZRKCreatePRCL3Data(nullptr, nullptr, mgr_), nullptr);

    // Duty factors above 4096 need a duty-factor block in the option words.
    job_.duty1[0] = 5000;
    EXPECT_EQ(BuildStream(), nullptr);
    EXPECT_EQ(Slot(), kZRKSlutDutyRange);
    ZRKSetErrorInfo(0);
    opt_.duty_factor[0] = 1; // not a block
    EXPECT_EQ(BuildStream(), nullptr);
    EXPECT_EQ(Slot(), kZRKSlutDutyRange);

    // Without dither or a LUT there is nothing to upload.
    ZRKSetErrorInfo(0);
    job_.duty1[0] = 1024;
    needs_.need_dth = 0;
    EXPECT_EQ(BuildStream(), nullptr);
    needs_ = ZRKBuiltInHtTableNeeds(0, 0);
    EXPECT_EQ(BuildStream(), nullptr);
}

// The stream's block framing as the reader takes it, from bytes typed after the layout: one 3D
// LUT of grid 2 and 1 ink, a grid block, one SML block with every optional part, a matrix with a
// vertical shift, the three area blocks and the offset block of ink code 1.
TEST(ZrkSlutReader, HandWrittenStream)
{
    qrtest::ByteWriter w;
    w.u32le(0x10).u32le(24).u32le(1).u8(1).u8(5).u16le(2).zeros(8).bytes(hex("00 11 22 33 44 55 66 77"));
    w.u32le(0x20001).u32le(8).u32le(1).u16le(2).u8(0).u8(255);
    // SML: D 1, G 2; rates at 30, offsets at 34 (E 2, P 2: 2 + 4 = 6 bytes, even), points at 40
    // (2 + 8), index at 50 (516 bytes): 566 bytes, padded to 568.
    w.u32le(0x10001).u32le(568).u32le(2).u8(1).u8(2).u8(0).u8(0).u16le(4080).u16le(2);
    w.u32le(30).u32le(34).u32le(40).u32le(50).u16le(250).u16le(100).u16le(4080);
    w.u8(2).u8(2).u16le(7).u16le(0xFFFF);
    w.u8(1).u8(0).u16le(0).u16le(128).u16le(255).i16le(-3);
    w.u16le(256).u8(16).u8(0);
    for (int i = 0; i < 256; ++i) w.u16le(static_cast<uint32_t>(i * 256 + 1));
    w.zeros(2);
    w.u32le(0x40000).u32le(8).u32le(1).u8(1).zeros(3);
    w.u32le(0x40010).u32le(24).u32le(1).u16le(2).u16le(2).u8(1).u8(1).u16le(1).zeros(4);
    w.u16le(10).u16le(30).u16le(11).u16le(31); // rows 0 and 1, column by column
    for (int a = 0; a < 3; ++a) w.u32le(0x40110u + a).u32le(8).u32le(1).u8(0).zeros(3);
    w.u32le(0x50001).u32le(8).u32le(1).i16le(-2).u16le(0);
    w.u32le(0).u32le(0);
    const Bytes stream = w.take();

    std::string error;
    const auto s = qrtest::ReadSlut(stream.data(), stream.size(), false, &error);
    ASSERT_TRUE(s.has_value()) << error;
    ASSERT_EQ(s->luts.size(), 1u);
    EXPECT_EQ(s->luts[0].colour_set, 5);
    EXPECT_EQ(s->luts[0].values[7], 0x77);
    EXPECT_EQ(s->grid, (std::vector<uint8_t>{0, 255}));
    ASSERT_EQ(s->sml.size(), 1u);
    const qrtest::SlutSml &sml = s->sml[0];
    EXPECT_EQ(sml.weights_x10, (std::vector<uint16_t>{250}));
    EXPECT_EQ(sml.rates, (std::vector<uint16_t>{100, 4080}));
    EXPECT_EQ(sml.offsets, (std::vector<std::vector<uint32_t>>{{7, 0xFFFF}}));
    EXPECT_EQ(sml.points[0][3], -3);
    EXPECT_EQ(sml.index[255], 255 * 256 + 1);
    ASSERT_EQ(s->matrices.size(), 1u);
    EXPECT_EQ(s->matrices[0].shift_kind, 1);
    EXPECT_EQ(s->matrices[0].thresholds, (std::vector<uint16_t>{10, 11, 30, 31}));
    EXPECT_EQ(s->offsets[0][0], -2);

    // Broken variants: each is refused, none read past the end.
    struct Broken {
        const char *what;
        size_t at;
        int value; // -1 cuts the stream at `at`
    };
    const Broken broken[] = {
        {"no terminator", stream.size() - 8, -1},    {"cut inside a body", 40, -1},
        {"non-zero padding", 56 + 566, 1},           {"odd body size", 4, 25},
        {"wrong SML full scale", 40 + 8 + 8 + 8, 0}, {"unknown block id", 0, 0x12},
    };
    for (const Broken &b : broken) {
        Bytes bad = stream;
        if (b.value < 0)
            bad.resize(b.at);
        else
            bad[b.at] = static_cast<uint8_t>(b.value);
        std::string e;
        EXPECT_FALSE(qrtest::ReadSlut(bad.data(), bad.size(), false, &e).has_value()) << b.what;
    }
    Bytes longer = stream;
    longer.push_back(0);
    EXPECT_FALSE(qrtest::ReadSlut(longer.data(), longer.size(), false, &error).has_value());
}

} // namespace

namespace {

// The n-th allocation of the stream's build fails: the build reports null and gives back every
// block it took (the colour manager and the read controller were made before). With the colour
// LUT every failure after the slice repeats its 64-point rebuild, so that sweep is cut into
// shards, which CTest runs side by side; together they fail every n.
struct SlutSweep {
    const char *name;
    bool photo;
    long shard, shards;
};

class ZrkSlutSweepTest : public ZrkSlutTest, public testing::WithParamInterface<SlutSweep> {
protected:
    void SetUp() override
    {
        ZrkSlutTest::SetUp();
        if (!GetParam().photo) return;
        UsePhotoMode();
    }
};

TEST_P(ZrkSlutSweepTest, EveryAllocationFailureIsReportedAndLeaksNothing)
{
    const SlutSweep &sweep = GetParam();
    ZRKResReadController *rc = Read();
    const ZRKPRCL2Inputs in = Inputs(rc);
    const size_t kept = ZRKGetAllMemSize(mgr_);
    const size_t blocks = host_.live_blocks();
    const long start = host_.allocations();
    ZRKPRCL3Data *ok = ZRKCreatePRCL3Data(&in, clr_, mgr_);
    ASSERT_NE(ok, nullptr);
    const long total = host_.allocations() - start;
    ZRKFreeMem(mgr_, ok->bytes);
    ZRKFreeMem(mgr_, ok);
    ASSERT_EQ(host_.live_blocks(), blocks);
    for (long n = 1; n <= total; ++n) {
        if (n % sweep.shards != sweep.shard) continue;
        host_.fail_alloc_at(n);
        EXPECT_EQ(ZRKCreatePRCL3Data(&in, clr_, mgr_), nullptr) << n;
        host_.fail_alloc_at(0);
        EXPECT_EQ(ZRKGetAllMemSize(mgr_), kept) << n;
        EXPECT_EQ(host_.live_blocks(), blocks) << n;
    }
    ZRKDeleteResReadController(rc);
}

constexpr long kSlutShards = 4;

INSTANTIATE_TEST_SUITE_P(Builds, ZrkSlutSweepTest,
                         testing::Values(SlutSweep{"Colour_0", false, 0, kSlutShards},
                                         SlutSweep{"Colour_1", false, 1, kSlutShards},
                                         SlutSweep{"Colour_2", false, 2, kSlutShards},
                                         SlutSweep{"Colour_3", false, 3, kSlutShards}, SlutSweep{"Photo", true, 0, 1}),
                         [](const testing::TestParamInfo<SlutSweep> &info) { return std::string(info.param.name); });

} // namespace
