/*
 * Exercises the memory manager against a fake host that counts live blocks and can be told to fail
 * an allocation. The manager keeps its blocks in a linked list in order of allocation, and
 * deleting the manager frees whatever is still on it. Sizes and frees are looked up by the exact
 * address that was handed out, so other pointers are reported or give 0.
 */
#include "htlib/zrk_mem_mgr.h"

#include <gtest/gtest.h>

#include "support/zrk_fake_host.h"

namespace {

using qrtest::ZrkFakeHost;

TEST(ZrkMemMgr, CreateNeedsBothCallbacks)
{
    ZrkFakeHost host;
    EXPECT_EQ(ZRKCreateMemMgr(nullptr, host.callbacks().free), nullptr);
    EXPECT_EQ(ZRKCreateMemMgr(host.callbacks().alloc, nullptr), nullptr);
    host.fail_alloc_at(1);
    EXPECT_EQ(ZRKCreateMemMgr(host.callbacks().alloc, host.callbacks().free), nullptr);
}

TEST(ZrkMemMgr, BlocksAreZeroFilledSizedAndAllFreedOnDelete)
{
    ZrkFakeHost host;
    ZRKMemMgr *mgr = ZRKCreateMemMgr(host.callbacks().alloc, host.callbacks().free);
    ASSERT_NE(mgr, nullptr);
    auto *a = static_cast<uint8_t *>(ZRKAllocMem(mgr, 100));
    auto *b = static_cast<uint8_t *>(ZRKAllocMem(mgr, 7));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(a[i], 0);
    EXPECT_EQ(ZRKGetMemSize(mgr, a), 100);
    EXPECT_EQ(ZRKGetMemSize(mgr, b), 7);
    EXPECT_EQ(ZRKGetMemSize(mgr, a + 1), 0);
    EXPECT_EQ(ZRKGetMemSize(nullptr, a), 0);
    // The total includes the overhead: the manager itself, the 107 bytes asked for and one header
    // per block.
    EXPECT_EQ(ZRKGetAllMemSize(mgr), sizeof(ZRKMemMgr) + 100 + 7 + 2 * sizeof(ZRKMemBlock));
#if defined(__i386__)
    EXPECT_EQ(ZRKGetAllMemSize(mgr), 12u + 116 + 23);
#endif
    // One block for the manager and one for each allocation, so header and data share a single
    // host block.
    EXPECT_EQ(host.live_blocks(), 3u);
    EXPECT_EQ(ZRKDeleteMemMgr(mgr), 0);
    EXPECT_EQ(host.live_blocks(), 0u);
    EXPECT_EQ(ZRKDeleteMemMgr(nullptr), kZRKMemNullManager);
}

TEST(ZrkMemMgr, FreeingTheMiddleBlockKeepsTheOthersInOrder)
{
    ZrkFakeHost host;
    ZRKMemMgr *mgr = ZRKCreateMemMgr(host.callbacks().alloc, host.callbacks().free);
    void *a = ZRKAllocMem(mgr, 1);
    void *b = ZRKAllocMem(mgr, 2);
    void *c = ZRKAllocMem(mgr, 3);
    EXPECT_EQ(ZRKFreeMem(mgr, b), 0);
    ASSERT_NE(mgr->first, nullptr);
    EXPECT_EQ(mgr->first->data, a);
    ASSERT_NE(mgr->first->next, nullptr);
    EXPECT_EQ(mgr->first->next->data, c);
    EXPECT_EQ(mgr->first->next->next, nullptr);
    void *d = ZRKAllocMem(mgr, 4); // new blocks go to the tail
    EXPECT_EQ(mgr->first->next->next->data, d);
    // Freeing the head must move first on to the next block, here c.
    EXPECT_EQ(ZRKFreeMem(mgr, a), 0);
    EXPECT_EQ(mgr->first->data, c);
    EXPECT_EQ(ZRKDeleteMemMgr(mgr), 0);
    EXPECT_EQ(host.live_blocks(), 0u);
}

TEST(ZrkMemMgr, FreeErrors)
{
    ZrkFakeHost host;
    ZRKMemMgr *mgr = ZRKCreateMemMgr(host.callbacks().alloc, host.callbacks().free);
    auto *a = static_cast<uint8_t *>(ZRKAllocMem(mgr, 8));
    int local = 0;
    EXPECT_EQ(ZRKFreeMem(mgr, &local), kZRKMemUnknownBlock);
    // A pointer into the middle of a block is as unknown as a foreign one.
    EXPECT_EQ(ZRKFreeMem(mgr, a + 1), kZRKMemUnknownBlock);
    EXPECT_EQ(ZRKGetMemSize(mgr, a), 8); // unchanged
    EXPECT_EQ(ZRKFreeMem(mgr, nullptr), 0);
    // A null pointer is accepted even without a manager; the null manager is reported only when
    // there is something to free.
    EXPECT_EQ(ZRKFreeMem(nullptr, nullptr), 0);
    EXPECT_EQ(ZRKFreeMem(nullptr, a), kZRKMemNullManager);
    ZRKDeleteMemMgr(mgr);
}

TEST(ZrkMemMgr, FailedHostAllocationChangesNothing)
{
    ZrkFakeHost host;
    ZRKMemMgr *mgr = ZRKCreateMemMgr(host.callbacks().alloc, host.callbacks().free);
    void *a = ZRKAllocMem(mgr, 5);
    // The count starts at this call, so 1 fails the very next allocation.
    host.fail_alloc_at(1);
    EXPECT_EQ(ZRKAllocMem(mgr, 5), nullptr);
    EXPECT_EQ(mgr->first->data, a);
    EXPECT_EQ(mgr->first->next, nullptr);
    EXPECT_EQ(ZRKAllocMem(nullptr, 5), nullptr);
    // A size that cannot be recorded (or would overflow with the header) is refused, not wrapped.
    EXPECT_EQ(ZRKAllocMem(mgr, SIZE_MAX), nullptr);
    // SIZE_MAX / 4 elements of eight bytes need about twice what size_t can hold, so the
    // multiplication itself has to be checked.
    EXPECT_EQ(ZRKAllocArray<uint64_t>(mgr, SIZE_MAX / 4), nullptr);
    ZRKDeleteMemMgr(mgr);
}

} // namespace
