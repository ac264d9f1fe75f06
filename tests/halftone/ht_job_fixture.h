// A halftone controller set up as a library job start sets it up for a sample print mode: the
// sample model's resources read, the colour manager built, the controller created, the per-job
// table set built from the controller's answers and installed.
#ifndef QRELL_TESTS_HALFTONE_HT_JOB_FIXTURE_H
#define QRELL_TESTS_HALFTONE_HT_JOB_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>

#include "halftone/ht_controller.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_res_read_controller.h"
#include "support/colour_fixtures.h"
#include "support/sample_model.h"
#include "support/zrk_fake_host.h"

class HtJobFixture : public ::testing::Test {
protected:
    using R = qrtest::SampleResource;

    void SetUp() override
    {
        ZRKSetErrorInfo(0);
        mgr_ = ZRKCreateMemMgr(host_.callbacks().alloc, host_.callbacks().free);
        host_.add_resource(R::kIndexTableId, qrtest::sample_index_table());
        host_.add_resource(R::kLutId, qrtest::sample_lut_resource());
        host_.add_resource(R::kSmlId, qrtest::sample_sml_resource());
        host_.add_resource(R::kRateId, qrtest::sample_rate_resource());
        host_.add_resource(R::kDitherSwitchId, qrtest::sample_dither_switch());
        host_.add_resource(R::kDitherMatrixId, qrtest::sample_dither_matrix());
        host_.add_resource(R::kDitherOffsetId, qrtest::sample_dither_offset());
        const R::Mode &mode = R::kModes[0];
        const R::Resolution &res = R::kResolutions[0];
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
        image_ = qrtest::ImageInfo(3, 1, 1, 0, kWidth);
        opt_.second_doc_type = -1;
        opt_.gamma = -1;
        opt_.mono_gamma = 220;
        job_ = qrtest::DefaultJobValues();
        for (int i = 0; i < 12; ++i) job_.duty0[i] = job_.duty1[i] = 1024;
    }
    void TearDown() override
    {
        ZRKDeleteMemMgr(mgr_);
        ZRKSetErrorInfo(0);
    }
    static int32_t Slot() { return ZRKGetErrorInfo(nullptr); }

    // Reads the mode's resources and makes the controller; the read controller is gone again when
    // the table set is built, as at job start. Null when any step fails.
    ZRKHtController *Start()
    {
        ZRKResReadController *rc = ZRKCreateResReadController(host_.callbacks_ptr(), mgr_);
        if (rc == nullptr || ZRKFindPrintMode(rc, &ht_, &opt_) != 0) return nullptr;
        clr_ = ZRKCreateClrMgr(ht_.color_set_id, ht_.out_bit, ZRKGetBlackInkCode(rc), mgr_);
        if (clr_ == nullptr || ZRKReadAllResource(rc, clr_) != 0) return nullptr;
        ZRKHtController *hc = ZRKCreateHtController(&image_, &ht_, &opt_, &job_, clr_, mgr_);
        if (hc == nullptr || ZRKGetHtTableNeeds(hc, &needs_) != 0) return nullptr;
        const ZRKPRCL2Inputs in{rc, &needs_, &ht_, &opt_, &job_, host_.callbacks_ptr(), 0, "DUTY_FACTOR_MODE"};
        data_ = ZRKCreatePRCL2Data(&in, clr_, mgr_);
        ZRKDeleteResReadController(rc);
        if (data_ == nullptr || ZRKSetResourceData(hc, data_, clr_, mgr_) != 0) return nullptr;
        return hc;
    }

    static constexpr int32_t kWidth = 64;
    qrtest::ZrkFakeHost host_;
    ZRKMemMgr *mgr_ = nullptr;
    ZRK_HALFTONE_INFO ht_{};
    ZRK_IMAGE_INFO image_{};
    ZRK_OPTION_INFO opt_{};
    ZRKJobValues job_{};
    ZRKHtTableNeeds needs_{};
    ZRKClrMgr *clr_ = nullptr;
    ZRKPRCL2Data *data_ = nullptr;
};

#endif
