// The halftone library's job start over the sample model's resources with one of them replaced:
// the read controller finds the print mode and parses every resource, and the builders make the
// per-job tables from them. Afterwards every block and every resource is given back. Input: a
// byte that picks the resource (index table, LUT, SML, rate, dither switch, matrix, offsets), then
// the resource as the host hands it (plain or packed).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "halftone/ht_controller.h"

#include "fuzz/zrk_fuzz.h"
#include "support/sample_ht_job.h"
#include "support/sample_model.h"

namespace {

// Two lines of ramps in every colour through the tables the job built: the kernels index them
// without checks, so whatever the resource held must have been validated when they were built.
void halftone_band(ZRKHtController *hc, ZRKMemMgr *mgr)
{
    constexpr int32_t kWidth = 64;
    if (ZRKStartPage(hc, nullptr, mgr) != 0) return;
    std::vector<uint8_t> planes[6];
    const uint8_t *in[6];
    for (int i = 0; i < 6; ++i) {
        for (int32_t x = 0; x < kWidth; ++x) planes[i].push_back(static_cast<uint8_t>(x * (4 + i) + 37 * i));
        in[i] = planes[i].data();
    }
    const int32_t colours = ZRKGetHtCtrlHalftoneColorNum(hc);
    int32_t bytes = 0;
    for (int32_t c = 0; c < colours && c < 32; ++c) bytes = std::max(bytes, ZRKGetWriteOutBufSize(hc, c));
    if (colours > 0 && colours <= 32 && bytes > 0 && bytes <= 4 * kWidth) {
        std::vector<std::vector<uint8_t>> lines(size_t(2 * colours), std::vector<uint8_t>(size_t(bytes)));
        std::vector<uint8_t *> out;
        for (auto &l : lines) out.push_back(l.data());
        int32_t any = 0;
        for (int32_t y : {0, 2, 5}) ZRKHalftone(hc, out.data(), &any, in, nullptr, kWidth, 0, 2, y);
    }
    ZRKEndPage(hc);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using R = qrtest::SampleResource;
    static constexpr int32_t kIds[] = {R::kIndexTableId,   R::kLutId,          R::kSmlId,         R::kRateId,
                                       R::kDitherSwitchId, R::kDitherMatrixId, R::kDitherOffsetId};
    if (size < 1) return 0;
    qrtest::SampleHtJob job(64);
    job.host.set_alloc_limit(qrfuzz::kZrkAllocLimit);
    job.host.add_resource(kIds[data[0] % 7], qrtest::Bytes(data + 1, data + size));
    if (ZRKHtController *hc = job.start()) halftone_band(hc, job.mgr);
    ZRKDeleteMemMgr(job.mgr);
    job.mgr = nullptr;
    if (job.host.live_blocks() != 0) qrfuzz::fail("the job start left blocks behind");
    if (job.host.outstanding_resources() != 0) qrfuzz::fail("the job start kept a host resource");
    ZRKSetErrorInfo(0);
    return 0;
}
