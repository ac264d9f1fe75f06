/*
 * Implements the engine's service record with functions that check and count what the engine does.
 * The allocator functions find their stub through g_current, so a stub must exist whenever they
 * are called, while the sink and resource functions receive it as their context. Blocks and
 * resource copies are tracked in separate sets, so each must go back through its own release
 * function.
 */
#include "support/qrf_stub.h"

#include <cstdlib>
#include <cstring>

namespace qrtest {
namespace {
QrfStub *g_current = nullptr;
}

QrfStub::QrfStub()
{
    g_current = this;
    common_.alloc = &QrfStub::alloc;
    common_.realloc = &QrfStub::realloc_fn;
    common_.free = &QrfStub::free_fn;
    common_.copy = &QrfStub::copy;
    common_.move = &QrfStub::move;
    common_.fill = &QrfStub::fill;
    common_.memsearch = &QrfStub::memsearch;
    common_.memrsearch = &QrfStub::memrsearch;
    common_.send_data = &QrfStub::send;
    common_.send_context = this;
    common_.get_resource = &QrfStub::get_resource;
    common_.model_resource_context = this;
    common_.free_resource = &QrfStub::free_resource;
    common_.debug_log = &QrfStub::debug_log;
    common_.stream_resource_context = this;
}

QrfStub::~QrfStub()
{
    // Whatever the engine did not give back is freed here, so a test has to read live_blocks() and
    // resources_out() before the stub goes.
    for (auto &[p, size] : live_) std::free(p);
    for (void *p : resources_out_) std::free(p);
    if (g_current == this) g_current = nullptr;
}

void *QrfStub::alloc(int32_t size)
{
    QrfStub *s = g_current;
    // Zero and negative sizes are counted apart and return before the failure counter, so they do
    // not use up a step of fail_alloc_at.
    if (size <= 0) {
        ++s->zero_size_;
        return nullptr;
    }
    if (s->alloc_failures_.next() || static_cast<size_t>(size) > s->alloc_limit_) return nullptr;
    void *p = std::calloc(1, static_cast<size_t>(size));
    if (p) {
        s->live_[p] = static_cast<size_t>(size);
        s->freed_.erase(p);
    }
    return p;
}

void *QrfStub::realloc_fn(void *p, uint32_t size)
{
    QrfStub *s = g_current;
    if (size == 0) return nullptr;
    if (s->alloc_failures_.next() || size > s->alloc_limit_) return nullptr;
    // An address that is not live is counted and refused, because passing it to std::realloc would
    // be undefined. A null p passes and acts as a new allocation.
    if (p && !s->live_.count(p)) {
        ++s->double_frees_;
        return nullptr;
    }
    void *q = std::realloc(p, size);
    // When std::realloc fails the old block is still valid, so it stays in live_.
    if (!q) return nullptr;
    if (p) s->live_.erase(p);
    s->live_[q] = size;
    return q;
}

// Returns 1 in every case, so a bad free shows up in double_frees() and not in the result.
int32_t QrfStub::free_fn(void *p)
{
    QrfStub *s = g_current;
    if (!p) return 1;
    auto it = s->live_.find(p);
    if (it == s->live_.end()) {
        ++s->double_frees_; // never handed out, or already freed: not released again
        return 1;
    }
    s->live_.erase(it);
    s->freed_.insert(p);
    std::free(p);
    return 1;
}

void QrfStub::copy(void *d, const void *src, int32_t n)
{
    // The check keeps a negative n from turning into a huge size_t.
    if (n > 0) std::memcpy(d, src, static_cast<size_t>(n));
}

void QrfStub::move(void *d, const void *src, uint32_t n)
{
    if (n > 0) std::memmove(d, src, n);
}

void QrfStub::fill(void *d, int32_t v, uint32_t n)
{
    if (n > 0) std::memset(d, v, n);
}

// Counts the zero bytes at the start: 00 00 05 00 gives 2, and a run of n zeros gives n.
int32_t QrfStub::memsearch(const void *p, int32_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    int32_t i = 0;
    while (i < n && b[i] == 0) ++i;
    return i;
}

// Counts the zero bytes at the end, so 00 05 00 00 gives 2.
int32_t QrfStub::memrsearch(const void *p, int32_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    int32_t i = 0;
    while (i < n && b[n - 1 - i] == 0) ++i;
    return i;
}

int32_t QrfStub::send(void *ctx, const uint8_t *b, uint32_t n, int32_t unit_end)
{
    auto *s = static_cast<QrfStub *>(ctx);
    // Asked before sink_fails_ is tested, so that sends made while the whole sink fails are
    // counted too.
    const bool fails = s->send_failures_.next();
    if (s->sink_fails_ || fails) return 0;
    s->bytes_.insert(s->bytes_.end(), b, b + n);
    // The offset lies just past the unit: units of 10 and then 5 bytes are recorded as 10 and 15.
    if (unit_end == 1) s->unit_ends_.push_back(s->bytes_.size());
    return 1;
}

void *QrfStub::get_resource(void *ctx, int32_t id)
{
    auto *s = static_cast<QrfStub *>(ctx);
    ++s->resource_requests_;
    auto it = s->resources_.find(id);
    // An unknown id and an empty resource both give null, though the request has been counted.
    if (it == s->resources_.end() || it->second.empty()) return nullptr;
    // Exactly the bytes, so a read past them is caught by the sanitizer.
    void *p = std::malloc(it->second.size());
    std::memcpy(p, it->second.data(), it->second.size());
    s->resources_out_.insert(p);
    return p;
}

int32_t QrfStub::free_resource(void *ctx, void *p)
{
    auto *s = static_cast<QrfStub *>(ctx);
    if (!p) return 0;
    if (!s->resources_out_.erase(p)) {
        ++s->double_frees_;
        return 0;
    }
    std::free(p);
    return 1;
}

void QrfStub::debug_log(const char *, ...) {}

} // namespace qrtest
