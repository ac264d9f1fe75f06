// The library instance behind the handle: the request records and host services it was created
// with, the per-job value block, and the objects job start makes. Everything in it, the record
// included, comes from the instance's own memory manager.
#ifndef QRELL_HTLIB_ZRK_INSTANCE_H
#define QRELL_HTLIB_ZRK_INSTANCE_H

#include <cstddef>
#include <cstdint>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_job_values.h"
#include "zrk.h"

struct ZRKMemMgr;
struct ZRKHtController;
struct ZRKPRCL2Data;
struct ZRKPRCL3Data;
struct ZRKRHData;

struct ZRKInstance {
    ZRKMemMgr *mem;
    ZRKClrMgr *clr;       // before job start the one set-value builds, then the job's
    ZRKHtController *ht;  // null unless output kind 1 was asked for
    ZRKPRCL3Data *slut;   // tone-table stream, output kind 2
    ZRKRHData *rh;        // RH record, output kind 4
    int32_t lut_gamma[2]; // intent-0 LUT's double gamma 0 and 255, -1 when unknown
    int32_t sml_gamma[kZRKMaxInks][2];
    ZRKPRCL2Data *data; // per-job table set, output kind 1
    ZRK_IMAGE_INFO image;
    ZRK_HALFTONE_INFO halftone;
    ZRK_OPTION_INFO option; // the blob pointers point at private copies until job start ends
    ZRK_CALLBACK_FUNC callbacks;
    int32_t output_kinds;
    ZRKJobValues job;
    int32_t state;
};

#if defined(__i386__)
static_assert(sizeof(ZRKInstance) == 195 * 4);
static_assert(offsetof(ZRKInstance, data) == 31 * 4);
static_assert(offsetof(ZRKInstance, image) == 32 * 4);
static_assert(offsetof(ZRKInstance, option) == 48 * 4);
static_assert(offsetof(ZRKInstance, callbacks) == 82 * 4);
static_assert(offsetof(ZRKInstance, job) == 96 * 4);
static_assert(offsetof(ZRKInstance, state) == 194 * 4);
#endif

// State bits.
enum : int32_t {
    kZRKStateMadeWhole = 1, // made by ZRK_CreateInstance: no set-value, no second job start
    kZRKStateCreated = 2,
    kZRKStateValueSet = 4,
    kZRKStateStarted = 8,
};

inline bool ZRKJobStarted(const ZRKInstance *h)
{
    return (h->state & kZRKStateStarted) != 0;
}

#endif
