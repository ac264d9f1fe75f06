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

    qrtest::ZrkFakeHost host_;
    ZRKMemMgr *mgr_ = nullptr;
    std::vector<std::unique_ptr<uint8_t[]>> copies_;
};

#endif
