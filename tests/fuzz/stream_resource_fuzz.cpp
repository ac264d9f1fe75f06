// The stream-mode job over any stream-mode resource: the job starts in stream mode (with or
// without the sample model), a small page goes through it and the job ends. The resource service
// hands the block without its size and the engine takes the 12-byte head and the two ink-code
// lists of the count in bytes 10 and 11; the host promises that many bytes, so a short input is
// padded with zeros up to them. Input: a flag byte (bit 0 also loads the model, bit 1 the long
// raster head, bit 2 one bit a dot), the host's two ink codes, then the resource.
#include <cstdint>

#include "core/byte_order.h"
#include "fuzz/fuzz_support.h"
#include "support/engine_page.h"
#include "support/sample_model.h"

namespace {

constexpr size_t kHeadBytes = 12;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qrfuzz::Front in(data, size);
    const uint8_t flags = in.u8();
    const uint8_t inks[2] = {in.u8(), in.u8()};
    qrtest::EngineJobSetup job;
    job.stream_resource.assign(in.rest(), in.rest() + in.rest_size());
    if (job.stream_resource.size() < kHeadBytes) job.stream_resource.resize(kHeadBytes, 0);
    const int16_t n = qr::LoadSignedLE16(job.stream_resource.data() + 10);
    if (n > 0 && job.stream_resource.size() < kHeadBytes + 2 * size_t(n))
        job.stream_resource.resize(kHeadBytes + 2 * size_t(n), 0);
    job.stream_flags = (flags & 1) ? 0x10 : 0;
    job.long_form = (flags & 2) ? 1 : 0;
    job.bits = (flags & 4) ? 1 : 2;
    job.band = 3;
    // A unit of many lines asks for large plane buffers: refused above this.
    job.alloc_limit = size_t{1} << 20;
    job.key = qrtest::SampleResource::engine_key(qrtest::SampleModel::kEngineKeyColour, 0, 0);
    static const qrtest::Bytes model = qrtest::sample_engine_model();
    qrtest::DotPage page(2, 9, 21);
    for (size_t i = 0; i < page.v.size(); ++i) page.v[i] = static_cast<uint8_t>((i * 7 + i / 5) % 4);
    const qrtest::EnginePageRun run = qrtest::run_engine_page(model, job, page, inks);
    if (run.leaked != 0) qrfuzz::fail("the stream job's blocks were not given back");
    return 0;
}
