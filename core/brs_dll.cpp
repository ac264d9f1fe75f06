/*
 * Routes the correction engine's calls through a table of function pointers. Library fills such a
 * table with the engine functions linked into the program, complete tells whether none of its
 * entries is null, and the CBRSDLL forwarders fetch the table with Entries() and pass arguments
 * and results through unchanged.
 */
#include "core/brs_dll.h"

BrsEntryPoints BrsEntryPoints::Library()
{
    // The values are matched by position, so they must follow the member order of BrsEntryPoints.
    return {::BRSCore_Start,           ::BRSCore_End,      ::BRSCore_GetCorrection,
            ::BRSCore_GetCorrectionEx, ::BRSCore_PageInit, ::BRSCore_ResetPageInfo};
}

bool BrsEntryPoints::complete() const
{
    return Start && End && GetCorrection && GetCorrectionEx && PageInit && ResetPageInfo;
}

int32_t CBRSDLL::BRSCore_Start(void **instance, BRSCORES_CORRECTION_KIND_INFO_tag *kind, BRSCORES_INIT_INFO_tag *init,
                               BRSCORES_MODE_SELECTION_INFO_tag *mode, const QRF_COMMON *services)
{
    return Entries().Start(instance, kind, init, mode, services);
}

void CBRSDLL::BRSCore_End(void *instance)
{
    Entries().End(instance);
}

int32_t CBRSDLL::BRSCore_GetCorrection(void *instance, void *request)
{
    return Entries().GetCorrection(instance, request);
}

int32_t CBRSDLL::BRSCore_GetCorrectionEx(void *instance, void *request, int32_t value)
{
    return Entries().GetCorrectionEx(instance, request, value);
}

int32_t CBRSDLL::BRSCore_PageInit(void *instance)
{
    return Entries().PageInit(instance);
}

int32_t CBRSDLL::BRSCore_ResetPageInfo(void *instance, BRSCORES_INIT_INFO_tag *init)
{
    return Entries().ResetPageInfo(instance, init);
}
