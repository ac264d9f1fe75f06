// SSS: an enable byte, a shift resolution and a table of shifts, reported to
// the host through value queries.
#ifndef QRELL_PASSENGINE_SHIFT_SETTINGS_H
#define QRELL_PASSENGINE_SHIFT_SETTINGS_H

#include "passengine/irac_services.h"

namespace irac {

enum : int32_t {
    SSS_ERR_RECORD = 921, // record allocation
    SSS_ERR_TABLE = 922,
};

struct SssRecord {
    uint8_t enable;
    int16_t resolution;
    int16_t count;
    int16_t *shifts;
    IracServices services;
};

int32_t SSS_Allocate(SssRecord **out, const IracServices &s);
void SSS_Free(SssRecord **rec, const IracServices &s);
void SSS_SetOnOff(uint8_t flag, SssRecord *rec);
int32_t SSS_LoadFromResource(ResourceCursor &cur, SssRecord *rec);
uint8_t SSS_GetEnable(const SssRecord *rec);
int16_t SSS_GetShiftResolution(const SssRecord *rec);
uint16_t SSS_GetShiftNum(const SssRecord *rec);
int16_t SSS_GetShift(int32_t index, const SssRecord *rec);

} // namespace irac

#endif
