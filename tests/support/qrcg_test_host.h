// A host of the qrcg API for tests, tools and benchmarks: a counting allocator, a fixed clock and a
// stream that records every write, can take short writes, fail at a chosen call or only count.
// The library's host callbacks are plain functions, so there is one host per process at a time.
#ifndef QRELL_TEST_SUPPORT_QRCG_TEST_HOST_H
#define QRELL_TEST_SUPPORT_QRCG_TEST_HOST_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qrcg.h"
#include "support/byte_writer.h"
#include "support/fail_counter.h"

namespace qrtest {

class QrcgTestHost {
public:
    QrcgTestHost();
    ~QrcgTestHost();
    QrcgTestHost(const QrcgTestHost &) = delete;
    QrcgTestHost &operator=(const QrcgTestHost &) = delete;

    // The callback record of this host (all seven callbacks set).
    const qrcgCallbacks &callbacks() const { return callbacks_; }
    static qrcgStreamFn stream() { return &Stream; }

    // The local time every header reads.
    qrcgLocalTime now{2026, 1, 14, 9, 30, 12, {0, 0, 0}};

    // Stream behaviour: the n-th write from now fails (returns -1); every write takes at most
    // `take_at_most` bytes (0 = all); with `count_only` nothing is stored.
    FailCounter failures;
    int32_t take_at_most = 0;
    bool count_only = false;

    // Recorded: each call's taken bytes, all bytes, offered lengths.
    std::vector<Bytes> writes;
    Bytes bytes;
    std::vector<int32_t> offered;
    uint64_t byte_count = 0;

    // Host allocations still outstanding, and the largest total at any time.
    long live_blocks() const { return live_blocks_; }
    size_t peak_bytes() const { return peak_bytes_; }
    // The n-th allocation from now fails.
    FailCounter alloc_failures;

    void clear_stream();

private:
    static void *Allocate(size_t size);
    static void Release(void *block);
    static void LocalTime(qrcgLocalTime *now);
    static int32_t Stream(const uint8_t *data, int32_t length);

    qrcgCallbacks callbacks_{};
    long live_blocks_ = 0;
    size_t live_bytes_ = 0;
    size_t peak_bytes_ = 0;
};

// The choices of a small job on the sample model: the medium, "Color", "Mode" ("" unsets a mode
// an earlier job of the process chose) and "HighSpeed"; the page is 3.6 x 5 in.
struct SampleJobOptions {
    const char *media;
    const char *colour;
    const char *mode;
    bool high_speed;
};

// Initialises the library as the sample model on `host`, sets `resource` as its resource file and
// sets the options, adding each call's result to `results` (all but that of unsetting the mode).
// False when the library did not initialise; release it either way.
bool begin_sample_job(const QrcgTestHost &host, const char *resource, const SampleJobOptions &options,
                      std::vector<int32_t> &results);

} // namespace qrtest

#endif
