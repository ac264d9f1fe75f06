// The raster engine's side of the fuzz targets. The engine's resource service hands a block
// without its size: the host guarantees that a plain model resource holds the whole container its
// header states (the library's own host refuses a shorter one before the engine sees it). The
// targets keep that promise by padding a short input with zeros up to the stated length.
#ifndef QRELL_TESTS_FUZZ_ENGINE_FUZZ_H
#define QRELL_TESTS_FUZZ_ENGINE_FUZZ_H

#include <cstdint>
#include <optional>

#include "passengine/rdm_decoder.h"
#include "support/byte_writer.h"

namespace qrfuzz {

constexpr uint64_t kEngineHeaderBytes = 9;
constexpr uint64_t kMaxEngineResource = uint64_t{1} << 20;

// The resource as the host would hand it, or nothing when no host would offer it.
inline std::optional<qrtest::Bytes> engine_resource(const uint8_t *data, size_t size)
{
    if (size < kEngineHeaderBytes) return std::nullopt;
    const uint64_t stated = kEngineHeaderBytes + irac::RDM_PayloadLength(data);
    if (stated > kMaxEngineResource && stated > size) return std::nullopt;
    qrtest::Bytes out(data, data + size);
    if (out.size() < stated) out.resize(stated, 0);
    return out;
}

} // namespace qrfuzz

#endif
