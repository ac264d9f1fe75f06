// The raster engine's page path on the sample model: a job of one of the sample print modes (or in
// stream mode) starts with a fuzzed line size, plane count, page length and options, then pages,
// bands, settings and queries follow in the order the input gives, with band geometry and dots
// from the input. Calls out of order must answer with a code; every band's lines are blocks of
// exactly the size the stated geometry needs. At the end every block and resource is back.
// Input: the job byte (mode, resolution, speed, stream mode), planes, line bytes, page length
// (LE16), then one operation byte after another with its arguments.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "irac.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"

namespace {

using R = qrtest::SampleResource;

constexpr int kMaxOps = 64;

// The rest of the input as dot bytes, repeated; zeros when there is none.
class Dots {
public:
    Dots(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t next() { return size_ == 0 ? 0 : data_[at_++ % size_]; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qrfuzz::Front in(data, size);
    const uint8_t pick = in.u8();
    const R::Mode &mode = R::kModes[pick & 1];
    const int resolution = (pick >> 1 & 3) % 3;
    const bool stream_mode = (pick & 0x10) != 0;

    qrtest::QrfStub stub;
    stub.set_alloc_limit(size_t{64} << 20);
    stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::sample_engine_model());
    IRACS_IDENTIFIER id{};
    id.version = 1;
    id.sub_version = 4;
    id.mode_key = R::engine_key(mode.engine_key_0, R::kResolutions[resolution].engine_key_1, pick >> 3 & 1);
    id.mode_key_byte = static_cast<uint8_t>(id.mode_key);
    id.paper_source = (pick & 0x20) ? 3 : 1;
    IRACS_PRINTDATA_INFO pd{};
    const uint8_t planes = in.u8();
    pd.plane_count = static_cast<int16_t>((planes & 0x80) ? static_cast<int8_t>(planes) : mode.planes + planes % 3);
    pd.line_bytes = static_cast<int8_t>(in.u8());
    pd.page_length = static_cast<int16_t>(in.u16());
    int8_t shifts[256] = {}; // one per plane, for any plane count
    IRACS_OPTION opt{};
    opt.pixel_shift = shifts;
    opt.flags = IRAC_OPT_STREAM_LOAD_MODEL;
    if (stream_mode) {
        stub.set_resource(IRAC_RESOURCE_STREAM, qrtest::sample_stream_resource());
        opt.flags |= IRAC_OPT_STREAM_MODE;
    }
    if (pick & 0x40) opt.head_correction = static_cast<int8_t>(in.u8());
    if (pick & 0x80) opt.flags |= in.u8() & (IRAC_OPT_ESCD_WITH_PAGE_START | IRAC_OPT_NO_AUTO_BOTTOM);
    IRACS_VALUE value{};
    IRAC_INSTANCE_DEF *h = nullptr;
    if (IRAC_StartJob(&h, &id, &pd, &opt, &value, &stub.common()) != 0) {
        if (stub.live_blocks() != 0 || stub.resources_out() != 0) qrfuzz::fail("a refused job kept blocks");
        return 0;
    }

    const size_t plane_count = size_t(std::max<int16_t>(pd.plane_count, 1));
    const size_t line_bytes = size_t(std::max<int32_t>(pd.line_bytes, 1));
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t *> lines;
    for (int op = 0; op < kMaxOps && in.rest_size() > 0; ++op) {
        const uint8_t code = in.u8();
        switch (code % 8) {
        case 0: { // a page start with the planes' ink codes
            int8_t codes[32];
            for (int8_t &c : codes) c = static_cast<int8_t>(in.u8() % 40);
            IRAC_StartPage(h, static_cast<int16_t>(in.u16()), (code & 0x80) ? nullptr : codes);
            break;
        }
        case 1:
        case 2: { // a band of one or two rasters, its planes `stride` apart
            // One or two rasters, or (bit 3) a count the engine must refuse.
            const int16_t count = static_cast<int16_t>((code & 0x08) ? 3 * (code >> 7) : 1 + (code >> 7));
            const uint32_t stride = uint32_t(line_bytes) + (in.u8() & 7);
            const int32_t first = (code & 0x40) ? static_cast<int16_t>(in.u16()) : in.u16() % 64;
            Dots dots(in.rest(), std::min<size_t>(in.rest_size(), 64));
            const size_t row_bytes = (plane_count - 1) * stride + line_bytes;
            rows.assign(size_t(std::max<int16_t>(count, 1)), std::vector<uint8_t>(row_bytes));
            lines.clear();
            for (auto &row : rows) {
                for (uint8_t &b : row) b = (code & 0x20) ? 0 : dots.next();
                lines.push_back(row.data());
            }
            IRACS_RASTERDATA band{};
            band.lines = lines.data();
            band.stride = stride;
            band.count = count;
            band.first_raster = first;
            IRAC_DrawData(h, (code & 0x10) && code % 8 == 2 ? nullptr : &band);
            break;
        }
        case 3: IRAC_EndPage(h); break;
        case 4: { // settings
            const int32_t v = static_cast<int16_t>(in.u16());
            const int8_t form = static_cast<int8_t>(v);
            static constexpr int32_t kIds[] = {IRAC_SET_UNITRASTER, IRAC_SET_LENGTH, IRAC_SET_BITLEN,
                                               IRAC_SET_ESCiFORM};
            const int32_t which = kIds[code >> 6];
            IRAC_SetValue(h, which, which == IRAC_SET_ESCiFORM ? static_cast<const void *>(&form) : &v);
            break;
        }
        case 5: { // queries
            IRACS_BRS_STARTJOB brs_job{};
            int16_t gaps[256] = {};
            IRACS_BRS_STARTPAGE brs_page{0, 0, gaps};
            int32_t word = 0;
            int32_t positions[2] = {};
            IRACS_SWITCHING_POSITION switching{2, positions};
            IRACS_USE_HEAD *use_head = nullptr;
            IRACS_SSS_INFO sss{};
            switch (code >> 5) {
            case 0: IRAC_GetValue(h, IRAC_VALUE_BRS_STARTJOB, &brs_job); break;
            case 1: IRAC_GetValue(h, IRAC_VALUE_BRS_STARTPAGE, &brs_page); break;
            case 2: IRAC_GetValue(h, IRAC_VALUE_MINIMUM_LENGTH, &word); break;
            case 3: IRAC_GetValue(h, IRAC_VALUE_SWITCHING_POSITION, &switching); break;
            case 4: IRAC_GetValue(h, IRAC_VALUE_USE_HEAD, &use_head); break;
            case 5: IRAC_GetValue(h, IRAC_VALUE_PREBUFF_RASTER, &word); break;
            case 6: IRAC_GetValue(h, IRAC_VALUE_SSS_ENABLE, &sss); break;
            default: IRAC_GetValue(h, 1000 + in.u8(), &word); break; // no such value
            }
            break;
        }
        case 6: // ends the job as well
            IRAC_AbortJob(h);
            h = nullptr;
            break;
        default: break;
        }
        if (h == nullptr) break;
    }
    if (h != nullptr) IRAC_EndJob(h);
    if (stub.live_blocks() != 0 || stub.double_frees() != 0) qrfuzz::fail("the job's blocks were not given back");
    if (stub.resources_out() != 0) qrfuzz::fail("the job kept a resource");
    return 0;
}
