/*
 * Forwards each generator call, arguments and result unchanged, through the address table the base
 * class filled at construction. A test table set before then stands in for the real functions.
 */
#include "core/cdg_dll.h"

CdgEntryPoints CdgEntryPoints::Library()
{
    // Filled by position, so this order must follow the member order of the struct.
    return {::CDG_CreateInstance, ::CDG_DeleteInstance, ::CDG_GenerateData,
            ::CDG_GetData,        ::CDG_ReleaseData,    ::CDG_Option};
}

bool CdgEntryPoints::complete() const
{
    // One null address gives false, and the base constructor then throws -601.
    return CreateInstance && DeleteInstance && GenerateData && GetData && ReleaseData && Option;
}

int32_t CCDGDLL::CDG_CreateInstance(void **instance, const _CDG_CALLBACK_FUNC *services)
{
    return Entries().CreateInstance(instance, services);
}

void CCDGDLL::CDG_DeleteInstance(void *instance)
{
    Entries().DeleteInstance(instance);
}

int32_t CCDGDLL::CDG_GenerateData(void *instance, int32_t mode, int32_t kind, void *parameters)
{
    return Entries().GenerateData(instance, mode, kind, parameters);
}

int32_t CCDGDLL::CDG_GetData(void *instance, void **data, int32_t *size)
{
    return Entries().GetData(instance, data, size);
}

void CCDGDLL::CDG_ReleaseData(void *instance)
{
    Entries().ReleaseData(instance);
}

int32_t CCDGDLL::CDG_Option(void *instance, int32_t option, int32_t value, void *input, void *output)
{
    return Entries().Option(instance, option, value, input, output);
}
