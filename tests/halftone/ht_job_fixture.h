// The sample colour mode's halftone job as a test fixture, with an error slot that starts and ends
// empty.
#ifndef QRELL_TESTS_HALFTONE_HT_JOB_FIXTURE_H
#define QRELL_TESTS_HALFTONE_HT_JOB_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdint>

#include "halftone/ht_controller.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_error.h"
#include "support/colour_fixtures.h"
#include "support/sample_ht_job.h"

// Holds the sample job and gives tests short names for its parts. Clearing the error slot on both
// sides of a test keeps one test's code from being read by the next.
class HtJobFixture : public ::testing::Test {
protected:
    void SetUp() override { ZRKSetErrorInfo(0); }
    void TearDown() override { ZRKSetErrorInfo(0); }
    static int32_t Slot() { return ZRKGetErrorInfo(nullptr); }
    // Until this has run, clr_ and data_ are null.
    ZRKHtController *Start()
    {
        ZRKHtController *hc = job.start();
        clr_ = job.clr;
        data_ = job.data;
        return hc;
    }

    static constexpr int32_t kWidth = 64;
    // Must stay declared before the references below, which are bound to its members in
    // declaration order.
    qrtest::SampleHtJob job{kWidth};
    qrtest::ZrkFakeHost &host_ = job.host;
    ZRKMemMgr *&mgr_ = job.mgr;
    ZRK_HALFTONE_INFO &ht_ = job.ht;
    ZRK_IMAGE_INFO &image_ = job.image;
    ZRK_OPTION_INFO &opt_ = job.opt;
    ZRKJobValues &job_ = job.job;
    ZRKClrMgr *clr_ = nullptr;
    ZRKPRCL2Data *data_ = nullptr;
};

#endif
