// A fake host spool function: records every byte it takes, one entry per call, and can refuse a
// chosen call.
#ifndef QRELL_TEST_SUPPORT_FAKE_SPOOL_H
#define QRELL_TEST_SUPPORT_FAKE_SPOOL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/byte_writer.h"
#include "support/fail_counter.h"

namespace qrtest {

class FakeSpool {
public:
    // The spool function; its parameter is the FakeSpool.
    static int32_t spool(void *param, const uint8_t *data, uint32_t len);
    void *param() { return this; }

    // The n-th call from now (1 = the next one) returns 0 and takes nothing; 0 switches it off.
    void fail_call_at(long n) { failures_.fail_at(n); }
    // From now on every call fails.
    void fail_always() { failures_.fail_from(1); }
    // Each successful call returns this value instead of the byte count (e.g. 1 for a host that
    // answers only "success"); 0 = report the count. Takes all bytes regardless.
    void report_value(int v) { report_value_ = v; }

    // All bytes taken, in order.
    const Bytes &bytes() const { return bytes_; }
    // Bytes taken per successful call.
    const std::vector<Bytes> &calls() const { return calls_; }
    // Lengths offered per call, failed calls included.
    const std::vector<unsigned> &offered() const { return offered_; }
    void clear();

private:
    int32_t call(const uint8_t *data, uint32_t len);

    Bytes bytes_;
    std::vector<Bytes> calls_;
    std::vector<unsigned> offered_;
    FailCounter failures_;
    int report_value_ = 0;
};

} // namespace qrtest

#endif
