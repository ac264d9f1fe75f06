// The calibration-data generator of this library: it generates nothing. Out parameters are cleared
// so that a host sees "no instance" and "no data" rather than whatever its variables held.
#include "cdg.h"

extern "C" int32_t CDG_CreateInstance(void **instance, const _CDG_CALLBACK_FUNC *)
{
    if (instance != nullptr) *instance = nullptr;
    return 0;
}

extern "C" void CDG_DeleteInstance(void *) {}

extern "C" int32_t CDG_GenerateData(void *, int32_t, int32_t, void *)
{
    return 0;
}

extern "C" int32_t CDG_GetData(void *, void **data, int32_t *size)
{
    if (data != nullptr) *data = nullptr;
    if (size != nullptr) *size = 0;
    return 0;
}

extern "C" void CDG_ReleaseData(void *) {}

extern "C" int32_t CDG_Option(void *, int32_t, int32_t, void *, void *)
{
    return 0;
}
