/*
 * Serves the halftone library's callbacks from a test-owned heap and resource store, and records
 * what the library asks for. The constructor fills the callback block and makes the new object
 * current; the allocation callbacks find it through that global, the resource callbacks through
 * the context pointer. Blocks stay in the live or lent set until they are released, and the
 * destructor frees the rest.
 */
#include "support/zrk_fake_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qrtest {

namespace {
ZrkFakeHost *g_current = nullptr;
}

ZrkFakeHost::ZrkFakeHost()
{
    cb_.alloc = &Alloc;
    cb_.free = &Free;
    cb_.get_resource = &GetResource;
    cb_.free_resource = &FreeResource;
    cb_.context = this;
    cb_.memcpy = &std::memcpy;
    cb_.memset = &std::memset;
    cb_.memcmp = &std::memcmp;
    cb_.strcpy = &std::strcpy;
    cb_.strcmp = &std::strcmp;
    cb_.strncmp = &std::strncmp;
    cb_.strlen = &std::strlen;
    cb_.atoi = &std::atoi;
    g_current = this;
}

ZrkFakeHost::~ZrkFakeHost()
{
    for (void *p : lent_) delete[] static_cast<uint8_t *>(p);
    for (void *p : live_) std::free(p);
    if (g_current == this) g_current = nullptr;
}

ZrkFakeHost *ZrkFakeHost::current()
{
    return g_current;
}

void ZrkFakeHost::reset_resources()
{
    resources_.clear();
    gets_.clear();
    requests_.clear();
    total_gets_ = 0;
}

int ZrkFakeHost::get_calls(int32_t id) const
{
    auto it = gets_.find(id);
    return it == gets_.end() ? 0 : it->second;
}

void *ZrkFakeHost::Alloc(size_t count, size_t size)
{
    ZrkFakeHost *host = g_current;
    // A zero-size request returns before the failure counter is consulted, so it can't use up a
    // planned failure.
    if (count == 0 || size == 0) return nullptr;
    if (host != nullptr && host->alloc_failures_.next()) return nullptr;
    // Dividing the limit avoids overflow in count x size: with a limit of 100 and size 8, 12 items
    // pass and 13 fail.
    if (host != nullptr && count > host->alloc_limit_ / size) return nullptr;
    void *p = std::calloc(count, size);
    if (p != nullptr && host != nullptr) host->live_.insert(p);
    return p;
}

void ZrkFakeHost::Free(void *p)
{
    ZrkFakeHost *host = g_current;
    if (p == nullptr) return;
    if (host != nullptr) host->live_.erase(p);
    std::free(p);
}

void *ZrkFakeHost::GetResource(void *ctx, uint32_t *size, int32_t id, int32_t kind)
{
    auto *host = static_cast<ZrkFakeHost *>(ctx);
    ++host->gets_[id];
    ++host->total_gets_;
    host->requests_.emplace_back(id, kind);
    auto it = host->resources_.find(id);
    // An unknown id is still counted and recorded, and *size keeps the caller's value.
    if (it == host->resources_.end()) return nullptr;
    // A block of exactly the resource's size (none at all for an empty one), so that any read past
    // it shows up under ASan.
    const Bytes &data = it->second;
    auto *copy = new uint8_t[data.size()];
    std::copy(data.begin(), data.end(), copy);
    host->lent_.insert(copy);
    *size = static_cast<uint32_t>(data.size());
    return copy;
}

void ZrkFakeHost::FreeResource(void *ctx, void *bytes)
{
    auto *host = static_cast<ZrkFakeHost *>(ctx);
    // Only a pointer still on loan is deleted; others are ignored.
    if (host->lent_.erase(bytes) != 0) delete[] static_cast<uint8_t *>(bytes);
}

} // namespace qrtest
