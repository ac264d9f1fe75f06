/*
 * Runs a whole print job through the raster pass engine for a test and compares the decoded dots
 * with the page that went in. run_engine_page starts the job on stub services, applies the
 * settings, sends each page as start, bands and end, then ends the job and collects bytes and
 * counters. The first nonzero status skips the engine calls after it, except the job end, which
 * follows once the start has succeeded. page_differences works apart from a run, on planes a
 * decoder has already produced.
 */
#include "support/engine_page.h"

#include <algorithm>

#include "irac.h"
#include "passengine/icm_engine.h"
#include "support/qrf_stub.h"

namespace qrtest {

void DotPage::pack(int p, int y, uint8_t *out) const
{
    // Dot 5 goes to byte 1, shifted left by 4. Because bits are only ORed in, the caller must
    // clear the row first, and a value above 3 would spill into neighbouring dots.
    for (int x = 0; x < dots; ++x) out[x / 4] = static_cast<uint8_t>(out[x / 4] | get(p, y, x) << (6 - 2 * (x % 4)));
}

int32_t draw_page_bands(IRAC_INSTANCE_DEF *h, const DotPage &pg, size_t stride, int band_rasters, int32_t sent)
{
    // One buffer serves all bands. A line holds its planes one after the other, plane p starting
    // at p * stride, so stride must be at least the packed width of a plane.
    std::vector<uint8_t> rows(size_t(band_rasters) * pg.planes * stride);
    std::vector<uint8_t *> lines(static_cast<size_t>(band_rasters));
    for (int32_t y = 0; y < sent; y += band_rasters) {
        // Five rasters in bands of two go out as 2, 2 and 1.
        const int32_t n = std::min(band_rasters, sent - y);
        // Without this the dots of the previous band would show through, since pack never clears a
        // bit.
        std::fill(rows.begin(), rows.end(), 0);
        for (int32_t r = 0; r < n; ++r) {
            lines[size_t(r)] = rows.data() + size_t(r) * pg.planes * stride;
            for (int p = 0; p < pg.planes; ++p) pg.pack(p, y + r, lines[size_t(r)] + p * stride);
        }
        IRACS_RASTERDATA band{};
        band.lines = lines.data();
        band.stride = static_cast<uint32_t>(stride);
        band.first_raster = y;
        band.count = static_cast<int16_t>(n);
        if (const int32_t st = IRAC_DrawData(h, &band)) return st;
    }
    return 0;
}

EnginePageRun run_engine_page(const Bytes &model, const EngineJobSetup &j, const DotPage &pg, const uint8_t *ink_codes)
{
    QrfStub stub;
    stub.set_resource(IRAC_RESOURCE_MODEL, model);
    stub.set_alloc_limit(j.alloc_limit);
    stub.fail_send_at(j.fail_send);
    EngineJobRecords records(j.key, j.paper_source, pg.line_bytes(), pg.rasters, pg.planes);
    const bool stream = !j.stream_resource.empty();
    if (stream) {
        stub.set_resource(IRAC_RESOURCE_STREAM, j.stream_resource);
        records.opt.flags = IRAC_OPT_STREAM_MODE | j.stream_flags;
    }
    IRAC_INSTANCE_DEF *h = nullptr;
    EnginePageRun run;
    run.status = records.start(&h, stub.common());
    // After a failed start only the status is filled in; the job is not ended and no counters are
    // read.
    if (run.status) return run;
    if (stream) {
        run.status = IRAC_SetValue(h, IRAC_SET_BITLEN, &j.bits);
        if (run.status == 0) run.status = IRAC_SetValue(h, IRAC_SET_ESCiFORM, &j.long_form);
    }
    if (run.status == 0 && j.before_start_page) run.status = j.before_start_page(h);
    int8_t codes[32];
    for (int p = 0; p < pg.planes && p < 32; ++p) codes[p] = static_cast<int8_t>(ink_codes[p]);
    const size_t stride = size_t(records.pd.line_bytes);
    for (int page = 0; page < j.pages && run.status == 0; ++page) {
        run.status = IRAC_StartPage(h, j.left_offset, codes);
        // Read again at each page, so a job of several pages reports the position of the last one
        // started.
        if (!stream) run.start = reinterpret_cast<irac::IcmInstance *>(h)->page_start_position;
        if (run.status == 0 && j.after_start_page) run.status = j.after_start_page(h);
        if (run.status == 0) run.status = draw_page_bands(h, pg, stride, j.band, pg.rasters);
        if (run.status == 0) run.status = IRAC_EndPage(h);
        // A page that failed gets an entry too, so the list has one for each page begun.
        run.page_ends.push_back(stub.bytes().size());
    }
    IRAC_EndJob(h);
    // Counted after the job end, when blocks still live are ones the engine did not give back.
    run.leaked = stub.live_blocks();
    run.sends = stub.sends();
    run.stream = stub.bytes();
    return run;
}

std::string page_differences(const std::map<uint8_t, DotPlane> &planes, const DotPage &pg, const uint8_t *colours,
                             int left)
{
    uint64_t expected = 0;
    for (uint8_t v : pg.v) expected += v != 0;
    uint64_t decoded = 0, collisions = 0;
    for (const auto &[colour, plane] : planes) {
        decoded += plane.dots;
        collisions += plane.collisions;
    }
    for (int p = 0; p < pg.planes; ++p) {
        auto it = planes.find(colours[p]);
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) {
                // A colour without a decoded plane reads as all zero, which is right for a plane
                // that has no dots on the page.
                const uint8_t got = it == planes.end() ? 0 : it->second.get(left + x, y);
                if (got != pg.get(p, y, x))
                    return "plane " + std::to_string(p) + " raster " + std::to_string(y) + " dot " + std::to_string(x) +
                           ": " + std::to_string(got) + " for " + std::to_string(pg.get(p, y, x));
            }
    }
    if (collisions) return std::to_string(collisions) + " dots printed twice";
    // The loops above look only inside the page and only at its own colours. The totals catch dots
    // that landed outside that area or in another colour.
    if (decoded != expected)
        return std::to_string(decoded) + " dots decoded for " + std::to_string(expected) + " on the page";
    return "";
}

} // namespace qrtest
