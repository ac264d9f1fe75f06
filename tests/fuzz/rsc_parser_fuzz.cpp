// The raster engine's model resource parser over any resource, for a mode key and paper source
// from the input. Everything it allocates and every resource it takes is given back. Input: the
// mode key (LE32), the paper source (one byte), then the resource.
#include <cstdint>

#include "fuzz/engine_fuzz.h"
#include "fuzz/fuzz_support.h"
#include "passengine/rsc_parser.h"
#include "support/byte_writer.h"
#include "support/qrf_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qrfuzz::Front in(data, size);
    irac::EngineIdentifier id{};
    id.mode_key = in.u32();
    id.paper_source = in.u8();
    qrtest::QrfStub stub;
    stub.set_alloc_limit(size_t{64} << 20);
    const auto resource = qrfuzz::engine_resource(in.rest(), in.rest_size());
    if (!resource) return 0;
    stub.set_resource(IRAC_RESOURCE_MODEL, *resource);
    irac::RscParser *parser = nullptr;
    if (irac::RSC_Constructor(&parser, &id, irac::make_services(stub.common()), 0) == 0) {
        irac::IcmResourceData *icm = nullptr;
        irac::MleResourceData *mle = nullptr;
        irac::EscResourceData *esc = nullptr;
        irac::RbmResourceData *rbm = nullptr;
        irac::RSC_GetICMResourceData(parser, &icm);
        irac::RSC_GetMLEResourceData(parser, &mle);
        irac::RSC_GetESCResourceData(parser, &esc);
        irac::RSC_GetRBMResourceData(parser, &rbm);
        irac::RSC_Destructor(parser);
    }
    if (stub.live_blocks() != 0 || stub.double_frees() != 0) qrfuzz::fail("the parser's blocks were not given back");
    if (stub.resources_out() != 0) qrfuzz::fail("the parser kept the resource");
    return 0;
}
