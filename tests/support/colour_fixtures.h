// Small fixtures for colour-conversion tests: a memory manager on the process heap, request
// records and job values with the library's defaults.
#ifndef QRELL_TEST_SUPPORT_COLOUR_FIXTURES_H
#define QRELL_TEST_SUPPORT_COLOUR_FIXTURES_H

#include <cstdint>

#include "htlib/zrk_job_values.h"
#include "zrk.h"

struct ZRKMemMgr;

namespace qrtest {

// A memory manager that frees everything when the fixture goes.
class ColourMem {
public:
    ColourMem();
    ~ColourMem();
    ColourMem(const ColourMem &) = delete;
    ColourMem &operator=(const ColourMem &) = delete;
    ZRKMemMgr *get() const { return mgr_; }
    operator ZRKMemMgr *() const { return mgr_; }

private:
    ZRKMemMgr *mgr_;
};

ZRK_IMAGE_INFO ImageInfo(int32_t kind, int32_t elementSize = 1, int32_t pixelStep = 1, int32_t attrStep = 0,
                         int32_t maxWidth = 64);
ZRK_HALFTONE_INFO HalftoneInfo(int32_t docType = 0, int32_t scale = 1);
// Job values as a freshly created instance holds them.
ZRKJobValues DefaultJobValues();

// Colour-set ids of the ink-set tables with the given number of output inks (1, 3 to 10, 12).
int32_t ColourSetWithInks(int32_t inks);

} // namespace qrtest

#endif
