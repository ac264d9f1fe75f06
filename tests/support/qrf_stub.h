// A services record for the raster pass engine's tests: a zero-filling
// allocator that counts leaks and double frees and can fail on the n-th call,
// a byte sink that records bytes and unit ends and can fail, and a resource
// map handing out private copies of engine resources.
#ifndef QRELL_TEST_SUPPORT_QRF_STUB_H
#define QRELL_TEST_SUPPORT_QRF_STUB_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "irac.h"
#include "support/fail_counter.h"

namespace qrtest {

class QrfStub {
public:
    QrfStub(); // becomes the current stub (the allocator has no context word)
    ~QrfStub();
    QrfStub(const QrfStub &) = delete;
    QrfStub &operator=(const QrfStub &) = delete;

    // The host's record, with every service set and the contexts pointing here.
    const QRF_COMMON &common() const { return common_; }
    QRF_COMMON &common() { return common_; }

    // Allocator.
    // The n-th allocation or reallocation from now (1 = the next one) fails; 0 = none.
    void fail_alloc_at(long n) { alloc_failures_.fail_at(n); }
    // Requests of more bytes than this return null, as a host's allocator may answer them.
    void set_alloc_limit(size_t bytes) { alloc_limit_ = bytes; }
    long allocations() const { return alloc_failures_.calls(); }
    size_t live_blocks() const { return live_.size(); }
    long double_frees() const { return double_frees_; }
    long zero_size_requests() const { return zero_size_; }

    // Sink.
    void fail_sink(bool fail) { sink_fails_ = fail; }
    // The n-th send from now (1 = the next one) fails, and only that one; 0 = none.
    void fail_send_at(long n) { send_failures_.fail_at(n); }
    // Calls of send_data so far, failed ones and empty ones included.
    long sends() const { return send_failures_.calls(); }
    const std::vector<uint8_t> &bytes() const { return bytes_; }
    // Byte offsets (into bytes()) at which a unit ended.
    const std::vector<size_t> &unit_ends() const { return unit_ends_; }
    void clear_output()
    {
        bytes_.clear();
        unit_ends_.clear();
    }

    // Resource map: get_resource hands out a private copy of exactly these bytes.
    void set_resource(int32_t id, std::vector<uint8_t> bytes) { resources_[id] = std::move(bytes); }
    void remove_resource(int32_t id) { resources_.erase(id); }
    size_t resources_out() const { return resources_out_.size(); }
    long resource_requests() const { return resource_requests_; }

private:
    static void *alloc(int32_t size);
    static void *realloc_fn(void *p, uint32_t size);
    static int32_t free_fn(void *p);
    static void copy(void *d, const void *s, int32_t n);
    static void move(void *d, const void *s, uint32_t n);
    static void fill(void *d, int32_t v, uint32_t n);
    static int32_t memsearch(const void *p, int32_t n);
    static int32_t memrsearch(const void *p, int32_t n);
    static int32_t send(void *ctx, const uint8_t *b, uint32_t n, int32_t unit_end);
    static void *get_resource(void *ctx, int32_t id);
    static int32_t free_resource(void *ctx, void *p);
    static void debug_log(const char *, ...);

    QRF_COMMON common_{};
    FailCounter alloc_failures_;
    size_t alloc_limit_ = SIZE_MAX;
    long double_frees_ = 0;
    long zero_size_ = 0;
    std::map<void *, size_t> live_;
    std::set<void *> freed_;
    bool sink_fails_ = false;
    FailCounter send_failures_;
    std::vector<uint8_t> bytes_;
    std::vector<size_t> unit_ends_;
    std::map<int32_t, std::vector<uint8_t>> resources_;
    std::set<void *> resources_out_;
    long resource_requests_ = 0;
};

} // namespace qrtest

#endif
