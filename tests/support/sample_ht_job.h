// A halftone controller set up as the library's job start sets it up for the sample model's colour
// mode: the mode's resources read, the colour manager built, the controller created, the per-job
// table set built from the controller's answers and installed. Tests change the request records
// before start(); the benchmarks use it as it is.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_HT_JOB_H
#define QRELL_TEST_SUPPORT_SAMPLE_HT_JOB_H

#include <cstdint>

#include "htlib/zrk_job_values.h"
#include "htlib/zrk_prcl2_data.h"
#include "support/zrk_fake_host.h"
#include "zrk.h"

struct ZRKClrMgr;
struct ZRKHtController;
struct ZRKMemMgr;

namespace qrtest {

class SampleHtJob {
public:
    explicit SampleHtJob(int32_t maxWidth);
    ~SampleHtJob();
    SampleHtJob(const SampleHtJob &) = delete;
    SampleHtJob &operator=(const SampleHtJob &) = delete;

    // Null when any step fails. The read controller is gone again when the table set is built, as
    // at job start.
    ZRKHtController *start();

    ZrkFakeHost host;
    ZRKMemMgr *mgr = nullptr;
    ZRK_HALFTONE_INFO ht{};
    ZRK_IMAGE_INFO image{};
    ZRK_OPTION_INFO opt{};
    ZRKJobValues job{};
    ZRKHtTableNeeds needs{};
    ZRKClrMgr *clr = nullptr;
    ZRKPRCL2Data *data = nullptr;
};

} // namespace qrtest

#endif
