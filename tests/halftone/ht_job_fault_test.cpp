// Fault injection over the halftone library's job start for the sample model: with the host's
// allocator failing at each call in turn, the start fails, every block and every resource goes
// back to the host with the memory manager, and the next job starts. (The code a failed start
// reports is the exported API's to give; these are its internal builders.)
#include <gtest/gtest.h>

#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"
#include "support/sample_ht_job.h"

namespace {

// Allocations a clean start makes; -1 when it does not start.
long CleanStartAllocations()
{
    qrtest::SampleHtJob job(64);
    const long before = job.host.allocations();
    if (job.start() == nullptr) return -1;
    return job.host.allocations() - before;
}

TEST(HtJobFault, EveryFailedAllocationFailsTheStartCleanly)
{
    const long total = CleanStartAllocations();
    ASSERT_GT(total, 0);
    // Each failing start repeats every step the previous one completed, so a step that broke
    // shared state shows in the next start; the clean start after the sweep closes it.
    for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << total);
        qrtest::SampleHtJob job(64);
        job.host.fail_alloc_at(n);
        EXPECT_EQ(job.start(), nullptr);
        ZRKDeleteMemMgr(job.mgr);
        job.mgr = nullptr;
        EXPECT_EQ(job.host.live_blocks(), 0u);
        EXPECT_EQ(job.host.outstanding_resources(), 0);
    }
    ZRKSetErrorInfo(0);
    qrtest::SampleHtJob next(64);
    EXPECT_NE(next.start(), nullptr);
}

} // namespace
