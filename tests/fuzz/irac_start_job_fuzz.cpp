// The raster engine's job start over any model resource: the resource is parsed and the job's
// tables (schedule, head table, masks, buffers) are built from it, then the job ends. Input: the
// mode key (LE32), the paper source, the plane count and the line bytes (one byte each, the last
// in units of 8), then the resource.
#include <cstdint>

#include "fuzz/engine_fuzz.h"
#include "fuzz/fuzz_support.h"
#include "irac.h"
#include "support/byte_writer.h"
#include "support/qrf_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qrfuzz::Front in(data, size);
    IRACS_IDENTIFIER id{};
    id.version = 1;
    id.sub_version = 4;
    id.mode_key = in.u32();
    id.mode_key_byte = static_cast<uint8_t>(id.mode_key);
    id.paper_source = in.u8();
    IRACS_PRINTDATA_INFO pd{};
    pd.plane_count = in.u8();
    pd.line_bytes = 8 * (in.u8() + 1);
    pd.page_length = 1000;
    int8_t shifts[256] = {}; // one per plane, for any plane count
    IRACS_OPTION opt{};
    opt.pixel_shift = shifts;
    opt.flags = IRAC_OPT_STREAM_LOAD_MODEL;
    IRACS_VALUE value{};
    qrtest::QrfStub stub;
    stub.set_alloc_limit(size_t{64} << 20);
    const auto resource = qrfuzz::engine_resource(in.rest(), in.rest_size());
    if (!resource) return 0;
    stub.set_resource(IRAC_RESOURCE_MODEL, *resource);
    IRAC_INSTANCE_DEF *handle = nullptr;
    if (IRAC_StartJob(&handle, &id, &pd, &opt, &value, &stub.common()) == 0) IRAC_EndJob(handle);
    if (stub.live_blocks() != 0 || stub.double_frees() != 0) qrfuzz::fail("the job's blocks were not given back");
    if (stub.resources_out() != 0) qrfuzz::fail("the job kept the resource");
    return 0;
}
