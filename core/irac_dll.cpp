/*
 * Gathers the addresses of the raster engine's ten functions into one table and sends calls
 * through it. Library() fills the table and complete() tells whether it can be used; each CIRACDLL
 * method fetches the table with Entries() and passes its arguments on unchanged. The instance that
 * IRAC_StartJob yields through its first argument is not kept here, so the caller holds it and
 * hands it to the later calls. Status codes come back raw.
 */
#include "core/irac_dll.h"

IracEntryPoints IracEntryPoints::Library()
{
    // Filled by position, so this order must follow the member order of the struct. Two functions
    // of the same type could be swapped here without a compile error.
    return {
        ::IRAC_StartJob,           ::IRAC_EndJob,
        ::IRAC_StartPage,          ::IRAC_EndPage,
        ::IRAC_DrawData,           ::IRAC_AbortJob,
        ::IRAC_GetValue,           ::IRAC_SetValue,
        ::IRAC_DecompressResource, ::IRAC_GetResourceDataSize,
    };
}

bool IracEntryPoints::complete() const
{
    // One null entry makes the whole table unusable. A member added to the struct needs a term
    // here too, or its absence goes unnoticed.
    return StartJob && EndJob && StartPage && EndPage && DrawData && AbortJob && GetValue && SetValue &&
           DecompressResource && GetResourceDataSize;
}

int32_t CIRACDLL::IRAC_StartJob(IRAC_INSTANCE_DEF **instance, const IRACS_IDENTIFIER *identifier,
                                const IRACS_PRINTDATA_INFO *print_data, const IRACS_OPTION *option, IRACS_VALUE *value,
                                const QRF_COMMON *services)
{
    return Entries().StartJob(instance, identifier, print_data, option, value, services);
}

void CIRACDLL::IRAC_EndJob(IRAC_INSTANCE_DEF *instance)
{
    Entries().EndJob(instance);
}

int32_t CIRACDLL::IRAC_StartPage(IRAC_INSTANCE_DEF *instance, int32_t left_offset, const int8_t *colours)
{
    return Entries().StartPage(instance, left_offset, colours);
}

int32_t CIRACDLL::IRAC_EndPage(IRAC_INSTANCE_DEF *instance)
{
    return Entries().EndPage(instance);
}

int32_t CIRACDLL::IRAC_DrawData(IRAC_INSTANCE_DEF *instance, const IRACS_RASTERDATA *band)
{
    return Entries().DrawData(instance, band);
}

void CIRACDLL::IRAC_AbortJob(IRAC_INSTANCE_DEF *instance)
{
    Entries().AbortJob(instance);
}

int32_t CIRACDLL::IRAC_GetValue(IRAC_INSTANCE_DEF *instance, int32_t id, void *record)
{
    return Entries().GetValue(instance, id, record);
}

int32_t CIRACDLL::IRAC_SetValue(IRAC_INSTANCE_DEF *instance, int32_t id, const void *value)
{
    return Entries().SetValue(instance, id, value);
}

int32_t CIRACDLL::IRAC_DecompressResource(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                                          uint32_t destination_length, void *reserved, const QRF_COMMON *services)
{
    return Entries().DecompressResource(source, source_length, destination, destination_length, reserved, services);
}

int32_t CIRACDLL::IRAC_GetResourceDataSize(const uint8_t *source, uint32_t source_length, uint32_t *size)
{
    return Entries().GetResourceDataSize(source, source_length, size);
}
