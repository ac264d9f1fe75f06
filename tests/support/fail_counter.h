// Decides which calls of a fake collaborator fail. Every fake that can fail on the n-th call (the
// allocators of the service records and of the halftone library's host, the spool function) counts
// with this one class, so "the n-th call from now" means the same thing in every test.
#ifndef QRELL_TEST_SUPPORT_FAIL_COUNTER_H
#define QRELL_TEST_SUPPORT_FAIL_COUNTER_H

namespace qrtest {

class FailCounter {
public:
    // The n-th call from now (1 = the next one) fails, and only that one; 0 switches failing off.
    void fail_at(long n) { arm(n, false); }
    // The n-th call from now and every later one fail; 0 switches failing off.
    void fail_from(long n) { arm(n, true); }

    // Counts one call; true when that call is to fail.
    bool next()
    {
        ++calls_;
        if (target_ == 0 || calls_ < target_) return false;
        if (!sticky_) target_ = 0;
        return true;
    }

    // Calls counted since construction, failed ones included.
    long calls() const { return calls_; }

private:
    void arm(long n, bool sticky)
    {
        target_ = n > 0 ? calls_ + n : 0;
        sticky_ = sticky;
    }

    long calls_ = 0;
    long target_ = 0; // number of the first call to fail; 0 = none
    bool sticky_ = false;
};

} // namespace qrtest

#endif
