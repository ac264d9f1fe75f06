/*
 * Hands out memory through the host's allocate and free functions and chains each block onto a
 * list held by its manager. A header in front of the data keeps the link, data pointer and size,
 * so freeing and size queries walk the list looking for an exact pointer match. Deleting the
 * manager releases the blocks still listed, then the manager itself.
 */
#include "htlib/zrk_mem_mgr.h"

#include <cstdint>

namespace {
// Counts host refusals alone: a null manager or an oversized request also yields null but leaves
// this unchanged.
thread_local uint32_t allocFailures = 0;
}

uint32_t ZRKAllocFailureCount()
{
    return allocFailures;
}

ZRKMemMgr *ZRKCreateMemMgr(ZRKAllocFunc alloc, ZRKFreeFunc free)
{
    if (alloc == nullptr || free == nullptr) return nullptr;
    auto *mgr = static_cast<ZRKMemMgr *>(alloc(sizeof(ZRKMemMgr), 1));
    if (mgr == nullptr) return nullptr;
    mgr->first = nullptr;
    mgr->alloc = alloc;
    mgr->free = free;
    return mgr;
}

void *ZRKAllocMem(ZRKMemMgr *mgr, size_t size)
{
    if (mgr == nullptr) return nullptr;
    // The block records its size as a 32-bit word; larger requests cannot be represented.
    if (size > static_cast<size_t>(INT32_MAX) - sizeof(ZRKMemBlock)) return nullptr;
    ZRKMemBlock **link = &mgr->first;
    while (*link != nullptr) link = &(*link)->next;
    // The block is linked in only after this succeeds, so a refusal leaves the list intact. The
    // zero fill callers rely on has to come from the host function, since just the header is
    // written here.
    auto *block = static_cast<ZRKMemBlock *>(mgr->alloc(size + sizeof(ZRKMemBlock), 1));
    if (block == nullptr) {
        ++allocFailures;
        return nullptr;
    }
    block->next = nullptr;
    block->data = reinterpret_cast<uint8_t *>(block) + sizeof(ZRKMemBlock);
    block->size = static_cast<int32_t>(size);
    block->reserved = 0;
    *link = block;
    return block->data;
}

int32_t ZRKFreeMem(ZRKMemMgr *mgr, void *data)
{
    // Tested before the manager, so freeing null succeeds even without one.
    if (data == nullptr) return 0;
    if (mgr == nullptr) return kZRKMemNullManager;
    for (ZRKMemBlock **link = &mgr->first; *link != nullptr; link = &(*link)->next) {
        ZRKMemBlock *block = *link;
        if (block->data == data) {
            *link = block->next;
            mgr->free(block);
            return 0;
        }
    }
    return kZRKMemUnknownBlock;
}

int32_t ZRKDeleteMemMgr(ZRKMemMgr *mgr)
{
    if (mgr == nullptr) return kZRKMemNullManager;
    ZRKMemBlock *block = mgr->first;
    while (block != nullptr) {
        ZRKMemBlock *next = block->next;
        mgr->free(block);
        block = next;
    }
    // The function pointer lives inside the memory about to be released, so it is copied out
    // first.
    ZRKFreeFunc free = mgr->free;
    free(mgr);
    return 0;
}

int32_t ZRKGetMemSize(const ZRKMemMgr *mgr, const void *data)
{
    if (mgr == nullptr || data == nullptr) return 0;
    for (const ZRKMemBlock *block = mgr->first; block != nullptr; block = block->next)
        if (block->data == data) return block->size;
    return 0;
}

size_t ZRKGetAllMemSize(const ZRKMemMgr *mgr)
{
    if (mgr == nullptr) return 0;
    size_t total = sizeof(ZRKMemMgr);
    for (const ZRKMemBlock *block = mgr->first; block != nullptr; block = block->next)
        total += static_cast<size_t>(block->size) + sizeof(ZRKMemBlock);
    return total;
}
