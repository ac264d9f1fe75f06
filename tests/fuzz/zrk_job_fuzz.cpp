// The halftone library's job start over the sample model's resources with one of them replaced:
// the read controller finds the print mode and parses every resource, and the builders make the
// per-job tables from them. Afterwards every block and every resource is given back. Input: a
// byte that picks the resource (index table, LUT, SML, rate, dither switch, matrix, offsets), then
// the resource as the host hands it (plain or packed).
#include <cstdint>

#include "fuzz/zrk_fuzz.h"
#include "support/sample_ht_job.h"
#include "support/sample_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using R = qrtest::SampleResource;
    static constexpr int32_t kIds[] = {R::kIndexTableId,   R::kLutId,           R::kSmlId,          R::kRateId,
                                       R::kDitherSwitchId, R::kDitherMatrixId, R::kDitherOffsetId};
    if (size < 1) return 0;
    qrtest::SampleHtJob job(64);
    job.host.set_alloc_limit(qrfuzz::kZrkAllocLimit);
    job.host.add_resource(kIds[data[0] % 7], qrtest::Bytes(data + 1, data + size));
    job.start();
    ZRKDeleteMemMgr(job.mgr);
    job.mgr = nullptr;
    if (job.host.live_blocks() != 0) qrfuzz::fail("the job start left blocks behind");
    if (job.host.outstanding_resources() != 0) qrfuzz::fail("the job start kept a host resource");
    ZRKSetErrorInfo(0);
    return 0;
}
