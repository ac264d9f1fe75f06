// Common fixture of the halftone-library tests: a fake host, a memory manager on it, and an
// error slot that starts and ends empty.
#ifndef QRELL_TESTS_HTLIB_ZRK_FIXTURE_H
#define QRELL_TESTS_HTLIB_ZRK_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "htlib/zrk_error.h"
#include "htlib/zrk_lut_adjust.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_res_read_controller.h"
#include "support/sample_model.h"
#include "support/zrk_fake_host.h"

class ZrkFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZRKSetErrorInfo(0);
        mgr_ = ZRKCreateMemMgr(host_.callbacks().alloc, host_.callbacks().free);
    }
    void TearDown() override
    {
        ZRKDeleteMemMgr(mgr_);
        ZRKSetErrorInfo(0);
    }
    static int32_t Slot() { return ZRKGetErrorInfo(nullptr); }
    // A copy of resource data in a fresh heap block of exactly its size, so that a read past its end
    // shows under ASan. Earlier copies stay valid until the test ends, as a parser may still hold them.
    const uint8_t *Exact(const std::vector<uint8_t> &b)
    {
        copies_.push_back(std::make_unique<uint8_t[]>(b.size()));
        std::copy(b.begin(), b.end(), copies_.back().get());
        return copies_.back().get();
    }

    // The host serves the sample model's halftone resources (nothing else); the answer is the
    // halftone record of one of its print modes at one resolution.
    ZRK_HALFTONE_INFO UseSampleModelResources(const qrtest::SampleResource::Mode &mode,
                                              const qrtest::SampleResource::Resolution &res)
    {
        using R = qrtest::SampleResource;
        host_.reset_resources();
        host_.add_resource(R::kIndexTableId, qrtest::sample_index_table());
        host_.add_resource(R::kLutId, qrtest::sample_lut_resource());
        host_.add_resource(R::kSmlId, qrtest::sample_sml_resource());
        host_.add_resource(R::kRateId, qrtest::sample_rate_resource());
        host_.add_resource(R::kDitherSwitchId, qrtest::sample_dither_switch());
        host_.add_resource(R::kDitherMatrixId, qrtest::sample_dither_matrix());
        host_.add_resource(R::kDitherOffsetId, qrtest::sample_dither_offset());
        return {mode.colour_set,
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
    }

    qrtest::ZrkFakeHost host_;
    ZRKMemMgr *mgr_ = nullptr;
    std::vector<std::unique_ptr<uint8_t[]>> copies_;
};

#endif
