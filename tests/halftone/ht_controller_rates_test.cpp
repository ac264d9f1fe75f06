// The controller's answer to whether the job's SML tables get the bigger dot sizes' rates added:
// the built-in binarisers make their rates cumulative themselves, so never.
#include <gtest/gtest.h>

#include "halftone/ht_controller.h"
#include "support/sample_ht_job.h"

namespace {

TEST(HtControllerRates, NoBiggerDotRatesAreAdded)
{
    qrtest::SampleHtJob job(64);
    ZRKHtController *hc = job.start();
    ASSERT_NE(hc, nullptr);
    EXPECT_EQ(ZRKIfAddBiggerDotRate(hc), 0);
    EXPECT_EQ(ZRKIfAddBiggerDotRate(nullptr), 0);
}

} // namespace
