// A fake host for the halftone library: the callback block with standard string routines, a heap
// that counts live blocks and can fail the n-th allocation, and a resource store keyed by id that
// counts how often each id is asked for.
#ifndef QRELL_TEST_SUPPORT_ZRK_FAKE_HOST_H
#define QRELL_TEST_SUPPORT_ZRK_FAKE_HOST_H

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "support/byte_writer.h"
#include "support/fail_counter.h"
#include "zrk.h"

namespace qrtest {

class ZrkFakeHost {
public:
    // The allocator callbacks carry no context, so one fake host is current at a time.
    ZrkFakeHost();
    ~ZrkFakeHost();
    ZrkFakeHost(const ZrkFakeHost &) = delete;
    ZrkFakeHost &operator=(const ZrkFakeHost &) = delete;

    const ZRK_CALLBACK_FUNC &callbacks() const { return cb_; }
    ZRK_CALLBACK_FUNC *callbacks_ptr() { return &cb_; }

    // Resources handed out by get_resource; the kind is recorded but not used for the lookup.
    void add_resource(int32_t id, Bytes data) { resources_[id] = std::move(data); }
    // Forgets every resource and the request counts.
    void reset_resources();
    int get_calls(int32_t id) const;
    int total_get_calls() const { return total_gets_; }
    const std::vector<std::pair<int32_t, int32_t>> &requests() const { return requests_; }
    int outstanding_resources() const { return static_cast<int>(lent_.size()); }

    // The n-th allocation from now (1 = the next one) returns null; 0 switches failing off.
    void fail_alloc_at(long n) { alloc_failures_.fail_at(n); }
    // Requests of more bytes than this return null, as a host's allocator may answer them.
    void set_alloc_limit(size_t bytes) { alloc_limit_ = bytes; }
    size_t live_blocks() const { return live_.size(); }
    // Allocation calls so far, failed ones included.
    long allocations() const { return alloc_failures_.calls(); }

    static ZrkFakeHost *current();

private:
    static void *Alloc(size_t count, size_t size);
    static void Free(void *p);
    static void *GetResource(void *ctx, uint32_t *size, int32_t id, int32_t kind);
    static void FreeResource(void *ctx, void *bytes);

    ZRK_CALLBACK_FUNC cb_{};
    std::map<int32_t, Bytes> resources_;
    std::map<int32_t, int> gets_;
    std::vector<std::pair<int32_t, int32_t>> requests_;
    std::set<void *> lent_;
    std::set<void *> live_;
    int total_gets_ = 0;
    FailCounter alloc_failures_;
    size_t alloc_limit_ = SIZE_MAX;
};

} // namespace qrtest

#endif
