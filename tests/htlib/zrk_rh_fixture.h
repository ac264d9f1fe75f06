// The RH record's test fixture: the sample resources with dither matrices and offsets the record
// can describe (one 16 x 2 matrix, horizontal offsets only) and the source LUT as a 17-point cube.
#ifndef QRELL_TESTS_HTLIB_ZRK_RH_FIXTURE_H
#define QRELL_TESTS_HTLIB_ZRK_RH_FIXTURE_H

#include <cstdint>

#include "core/byte_order.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_rh_data.h"
#include "support/zrk_dither_writer.h"
#include "support/zrk_lut_writer.h"
#include "support/zrk_sample_resources.h"
#include "zrk_fixture.h"

namespace qrtest {

inline constexpr char kDutyId[] = "DUTY_FACTOR_MODE";

// A 16 x 2 matrix whose thresholds are 100 + 7 x position, row by row.
inline qrtest::ZrkPlainMatrix Matrix(int width)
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
    // Every ink on the sample's block-code matrix: 8 x 4 in four 4 x 2 blocks, entry e of block b
    // at threshold 512 b + 64 e with order number 7 - e.
    void UseBlockCodeMatrix()
    {
        qrtest::ZrkDitherSwitch sw;
        sw.areas = {std::vector<uint16_t>(4, qrtest::kZrkSampleUbecMatrix)};
        host_.add_resource(qrtest::kZrkSampleSwitch, qrtest::WriteZrkDitherSwitch(sw));
    }
    // The sample's monochrome-photo mode with its own resources.
    void UsePhotoMode()
    {
        host_.reset_resources();
        for (auto &[id, bytes] : qrtest::ZrkSamplePhotoResources()) host_.add_resource(id, bytes);
        qrtest::ZrkSamplePhotoRequest r;
        ht_ = {r.color_set_id, r.media, r.doc_type, r.sub_type, r.halftone, r.h_res, r.v_res, r.out_bit, 0, 1, 0};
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

} // namespace qrtest

#endif
