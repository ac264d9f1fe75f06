/*
 * Reads an optional table of shifts from a resource cursor into an owned record and serves it
 * through getters. SSS_SetOnOff has to run before SSS_LoadFromResource, which consumes nothing
 * while the enable byte is zero.
 */
#include "passengine/shift_settings.h"

namespace irac {

int32_t SSS_Allocate(SssRecord **out, const IracServices &s)
{
    *out = alloc_array<SssRecord>(s, 1);
    if (!*out) return SSS_ERR_RECORD;
    (*out)->services = s;
    return 0;
}

void SSS_Free(SssRecord **rec, const IracServices &s)
{
    if (!rec || !*rec) return;
    release(s, (*rec)->shifts);
    release(s, *rec);
}

void SSS_SetOnOff(uint8_t flag, SssRecord *rec)
{
    rec->enable = flag;
}

int32_t SSS_LoadFromResource(ResourceCursor &cur, SssRecord *rec)
{
    if (!rec->enable) return 0;
    rec->resolution = cur.i16();
    const int16_t n = cur.i16();
    // A bad count or short table is signalled by failing the cursor while 0 is returned, so
    // callers must check the cursor too.
    if (cur.failed() || n < 0 || !cur.has(uint64_t(n) * 2)) return (cur.fail(), 0);
    if (n > 0) {
        rec->shifts = alloc_array<int16_t>(rec->services, n);
        if (!rec->shifts) return SSS_ERR_TABLE;
        cur.i16s(rec->shifts, n);
    }
    rec->count = n;
    return 0;
}

uint8_t SSS_GetEnable(const SssRecord *rec)
{
    return rec->enable;
}
int16_t SSS_GetShiftResolution(const SssRecord *rec)
{
    return rec->resolution;
}
uint16_t SSS_GetShiftNum(const SssRecord *rec)
{
    return static_cast<uint16_t>(rec->count);
}

int16_t SSS_GetShift(int32_t index, const SssRecord *rec)
{
    // Out-of-range indexes yield 0, the same as a stored shift of 0.
    if (index < 0 || index >= rec->count || !rec->shifts) return 0;
    return rec->shifts[index];
}

} // namespace irac
