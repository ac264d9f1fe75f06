// One page of two-bit dot planes through the raster pass engine's entry
// points, band by band, with the services of the test stub; the printer
// stream comes back with what a decoder needs to place it (the head's raster
// position before the first feed).  The end-to-end tests, the test-page tool
// and the decoder's pictures use it.
#ifndef QRELL_TEST_SUPPORT_ENGINE_PAGE_H
#define QRELL_TEST_SUPPORT_ENGINE_PAGE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include <map>
#include <string>

#include "irac.h"
#include "support/byte_writer.h"
#include "support/stream_decoder.h"

namespace qrtest {

// Planes x rasters x dots, one value 0 to 3 per dot.
struct DotPage {
    int planes = 0, rasters = 0, dots = 0;
    std::vector<uint8_t> v;

    DotPage() = default;
    DotPage(int p, int r, int d) : planes(p), rasters(r), dots(d), v(size_t(p) * r * d, 0) {}
    uint8_t &at(int p, int y, int x) { return v[(size_t(p) * rasters + y) * dots + x]; }
    uint8_t get(int p, int y, int x) const { return v[(size_t(p) * rasters + y) * dots + x]; }
    int line_bytes() const { return (dots + 3) / 4; }
    // Row y of plane p packed, four dots a byte from the high bits, ORed into out.
    void pack(int p, int y, uint8_t *out) const;
};

// The records a job start takes for a page of `planes` planes of `line_bytes` bytes a line and
// `page_length` rasters on the mode of `key` (record version 1.4, no pixel shift, no options).
struct EngineJobRecords {
    EngineJobRecords(uint32_t key, int32_t paper_source, int32_t line_bytes, int32_t page_length, int planes)
    {
        id.version = 1;
        id.sub_version = 4;
        id.mode_key = key;
        id.paper_source = paper_source;
        pd.line_bytes = line_bytes;
        pd.page_length = page_length;
        pd.plane_count = static_cast<int16_t>(planes);
        opt.pixel_shift = shifts;
    }
    EngineJobRecords(const EngineJobRecords &) = delete;
    EngineJobRecords &operator=(const EngineJobRecords &) = delete;
    int32_t start(IRAC_INSTANCE_DEF **handle, const QRF_COMMON &services)
    {
        return IRAC_StartJob(handle, &id, &pd, &opt, &value, &services);
    }
    IRACS_IDENTIFIER id{};
    IRACS_PRINTDATA_INFO pd{};
    int8_t shifts[32] = {};
    IRACS_OPTION opt{};
    IRACS_VALUE value{};
};

struct EngineJobSetup {
    uint32_t key = 0; // the four-byte print-mode key
    int32_t paper_source = 1;
    int32_t left_offset = 0;
    int band = 2; // rasters per band
    // Stream mode: the stream-mode resource (empty: a normal job), the option
    // flags added to the stream-mode bit, bits per dot and the head form.
    Bytes stream_resource;
    uint32_t stream_flags = 0x10;
    int32_t bits = 2;
    int8_t long_form = 1;
    // Runs after the page start (a nonzero result ends the run with it): a
    // test switches engine features on here that no entry point reaches.
    std::function<int32_t(void *instance)> after_start_page;
    // Runs between the job start and the page start, for the settings made before a page.
    std::function<int32_t(void *instance)> before_start_page;
    // The page is sent this many times, each a page of its own in the one job.
    int pages = 1;
    size_t alloc_limit = SIZE_MAX; // bytes the engine may hold at once
    long fail_send = 0;            // the n-th send of the job fails (0: none)
};

struct EnginePageRun {
    int32_t status = 0;
    Bytes stream;
    int32_t start = 0; // head position before the first pass (0 in stream mode)
    size_t leaked = 0; // blocks the job left allocated
    long sends = 0;    // calls of the send service, the failed one included
    // Stream bytes after each page's end.
    std::vector<size_t> page_ends;
};

// Hands the engine the page's rasters 0 to `sent` - 1 in bands of `band_rasters` (the last one
// shorter), each line `stride` bytes a plane; the first failing band's status, or 0.
int32_t draw_page_bands(IRAC_INSTANCE_DEF *h, const DotPage &pg, size_t stride, int band_rasters, int32_t sent);

// `ink_codes`: the host's code of each plane.
EnginePageRun run_engine_page(const Bytes &model, const EngineJobSetup &job, const DotPage &page,
                              const uint8_t *ink_codes);

// Every dot of plane p of the page at its place (shifted by `left`) in the
// decoded plane of colours[p], once, and no other dot: empty when so, else
// the first difference.
std::string page_differences(const std::map<uint8_t, DotPlane> &planes, const DotPage &pg, const uint8_t *colours,
                             int left);
inline std::string page_differences(const StreamDecoder &d, const DotPage &pg, const uint8_t *colours, int left)
{
    return page_differences(d.planes(), pg, colours, left);
}

} // namespace qrtest

#endif
