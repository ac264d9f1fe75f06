// A fake host spool function: records every byte it takes, one entry per call, and can refuse a
// chosen call or take only part of what it is offered.
#ifndef QRELL_TEST_SUPPORT_FAKE_SPOOL_H
#define QRELL_TEST_SUPPORT_FAKE_SPOOL_H

#include <cstddef>
#include <vector>

#include "support/byte_writer.h"
#include "support/fail_counter.h"

namespace qrtest {

class FakeSpool {
public:
    // The spool function; its parameter is the FakeSpool.
    static int spool(void *param, char *data, unsigned len);
    void *param() { return this; }

    // The n-th call from now (1 = the next one) returns 0 and takes nothing; 0 switches it off.
    void fail_call_at(long n) { failures_.fail_at(n); }
    // From now on every call fails.
    void fail_always() { failures_.fail_from(1); }
    // Each call takes at most this many bytes and reports how many it took; 0 = no limit.
    void take_at_most(unsigned n) { take_limit_ = n; }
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
    int call(char *data, unsigned len);

    Bytes bytes_;
    std::vector<Bytes> calls_;
    std::vector<unsigned> offered_;
    FailCounter failures_;
    unsigned take_limit_ = 0;
    int report_value_ = 0;
};

} // namespace qrtest

#endif
