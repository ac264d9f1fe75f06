// The ink-weight correction engine of this library: it corrects nothing. Out parameters are
// cleared so that a host sees "no instance" rather than whatever its variable held.
#include "brscore.h"

extern "C" int32_t BRSCore_Start(void **instance, BRSCORES_CORRECTION_KIND_INFO_tag *, BRSCORES_INIT_INFO_tag *,
                                 BRSCORES_MODE_SELECTION_INFO_tag *, const QRF_COMMON *)
{
    if (instance != nullptr) *instance = nullptr;
    return 0;
}

extern "C" void BRSCore_End(void *) {}

extern "C" int32_t BRSCore_GetCorrection(void *, void *)
{
    return 0;
}

extern "C" int32_t BRSCore_GetCorrectionEx(void *, void *, int32_t)
{
    return 0;
}

extern "C" int32_t BRSCore_PageInit(void *)
{
    return 0;
}

extern "C" int32_t BRSCore_ResetPageInfo(void *, BRSCORES_INIT_INFO_tag *)
{
    return 0;
}

extern "C" int32_t BRSCore_TblExpansion(void)
{
    return 0;
}

extern "C" int32_t BRSCore_GetMemorySize(void)
{
    return 0;
}
