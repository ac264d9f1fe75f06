/*
 * Serves the library's allocation, clock and output callbacks from the object g_host points at,
 * since the callbacks carry no context of their own. Allocations pass through a size header that
 * lets the release undo the count, and stream writes pass through the failure and short-write
 * settings before they are recorded. The resource callbacks just report failure.
 */
#include "support/qrcg_test_host.h"

#include <cstdlib>
#include <cstring>

namespace qrtest {

namespace {

QrcgTestHost *g_host = nullptr;

// Each block carries its size in front so the host can count what is live.
constexpr size_t kHeader = 16;

void *NoOpen(const char *)
{
    return nullptr;
}
int32_t NoRead(void *, void *, int32_t)
{
    return -1;
}
int32_t NoSeek(void *, int32_t, int32_t)
{
    return -1;
}
int32_t NoClose(void *)
{
    return -1;
}

} // namespace

QrcgTestHost::QrcgTestHost()
{
    g_host = this;
    callbacks_.allocate = &Allocate;
    callbacks_.release = &Release;
    callbacks_.local_time = &LocalTime;
    callbacks_.res_open = &NoOpen;
    callbacks_.res_read = &NoRead;
    callbacks_.res_seek = &NoSeek;
    callbacks_.res_close = &NoClose;
}

QrcgTestHost::~QrcgTestHost()
{
    // A host constructed later may have taken over g_host; its registration must survive this
    // one's end.
    if (g_host == this) g_host = nullptr;
}

// Resets what was recorded; the failure counters, take_at_most, count_only and the allocation
// counts stay as they are.
void QrcgTestHost::clear_stream()
{
    writes.clear();
    bytes.clear();
    offered.clear();
    byte_count = 0;
}

void *QrcgTestHost::Allocate(size_t size)
{
    if (g_host == nullptr || g_host->alloc_failures.next()) return nullptr;
    auto *block = static_cast<unsigned char *>(std::malloc(size + kHeader));
    if (block == nullptr) return nullptr;
    // A request for 100 bytes takes 116 from malloc: the size goes at the start, the caller gets
    // the address 16 bytes on, and 100 is what counts towards the peak.
    std::memcpy(block, &size, sizeof(size));
    ++g_host->live_blocks_;
    g_host->live_bytes_ += size;
    if (g_host->live_bytes_ > g_host->peak_bytes_) g_host->peak_bytes_ = g_host->live_bytes_;
    return block + kHeader;
}

void QrcgTestHost::Release(void *block)
{
    if (block == nullptr) return;
    auto *start = static_cast<unsigned char *>(block) - kHeader;
    size_t size = 0;
    std::memcpy(&size, start, sizeof(size));
    // A block released after its host has gone is still freed; just the counting is skipped.
    if (g_host != nullptr) {
        --g_host->live_blocks_;
        g_host->live_bytes_ -= size;
    }
    std::free(start);
}

void QrcgTestHost::LocalTime(qrcgLocalTime *now)
{
    if (g_host != nullptr) *now = g_host->now;
}

int32_t QrcgTestHost::Stream(const uint8_t *data, int32_t length)
{
    QrcgTestHost *h = g_host;
    if (h == nullptr) return -1;
    // Recorded before the failure check, so a failed call leaves an entry in offered but none in
    // writes.
    if (!h->count_only) h->offered.push_back(length);
    if (h->failures.next()) return -1;
    // With take_at_most 10, an offer of 25 bytes takes 10 and returns 10; with 0 it takes all 25.
    const int32_t taken = h->take_at_most > 0 && length > h->take_at_most ? h->take_at_most : length;
    h->byte_count += static_cast<uint64_t>(taken);
    if (!h->count_only) {
        h->writes.emplace_back(data, data + taken);
        h->bytes.insert(h->bytes.end(), data, data + taken);
    }
    return taken;
}

bool begin_sample_job(const QrcgTestHost &host, const char *resource, const SampleJobOptions &options,
                      std::vector<int32_t> &results)
{
    results.push_back(qrcgInitialize("sample", &host.callbacks()));
    if (results.back() != 0) return false;
    results.push_back(qrcgSetResource(1, resource));
    results.push_back(qrcgSetPrintOption("MediaType", options.media));
    results.push_back(qrcgSetPrintOption("Color", options.colour));
    // The call is made for an empty mode too, to unset an earlier one, but its result is then left
    // out of the list.
    const int32_t mode = qrcgSetPrintOption("Mode", options.mode);
    if (options.mode[0] != 0) results.push_back(mode);
    results.push_back(qrcgSetPrintOption("HighSpeed", options.high_speed ? "On" : "Off"));
    results.push_back(qrcgSetPrintOption("PageSize", "custom.3.6x5in"));
    return true;
}

} // namespace qrtest
