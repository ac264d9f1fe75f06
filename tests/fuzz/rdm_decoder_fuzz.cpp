// The raster engine's resource decoder over any container: the decoded size, then the decoding
// into a buffer of exactly that size. Input: the container.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "irac.h"
#include "support/qrf_stub.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact source(data, size);
    uint32_t decoded = 0;
    if (IRAC_GetResourceDataSize(source.data(), static_cast<uint32_t>(size), &decoded) != 0) return 0;
    if (decoded > (1u << 20)) return 0; // a host would not offer more
    qrtest::QrfStub stub;
    std::vector<uint8_t> out(decoded);
    IRAC_DecompressResource(source.data(), static_cast<uint32_t>(size), out.data(), decoded, nullptr, &stub.common());
    if (stub.live_blocks() != 0 || stub.double_frees() != 0) qrfuzz::fail("the decoder's work area was not freed");
    return 0;
}
