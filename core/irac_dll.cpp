#include "core/irac_dll.h"

namespace {

const IracEntryPoints kEngine = {
    ::IRAC_StartJob,           ::IRAC_EndJob,
    ::IRAC_StartPage,          ::IRAC_EndPage,
    ::IRAC_DrawData,           ::IRAC_AbortJob,
    ::IRAC_GetValue,           ::IRAC_SetValue,
    ::IRAC_DecompressResource, ::IRAC_GetResourceDataSize,
};

const IracEntryPoints *g_test_table = nullptr;

} // namespace

CIRACDLL::CIRACDLL(const char *file_name) : CDLL(&name_, 1), name_(file_name)
{
    if (SetProcAddress() == 0) throw kBindFailed;
}

void CIRACDLL::SetEntryPointsForTests(const IracEntryPoints *table)
{
    g_test_table = table;
}

int CIRACDLL::SetProcAddress()
{
    GetInstanceHandle(1);
    fn_ = g_test_table != nullptr ? *g_test_table : kEngine;
    const bool complete = fn_.StartJob && fn_.EndJob && fn_.StartPage && fn_.EndPage && fn_.DrawData && fn_.AbortJob &&
                          fn_.GetValue && fn_.SetValue && fn_.DecompressResource && fn_.GetResourceDataSize;
    return complete ? 1 : 0;
}

int32_t CIRACDLL::IRAC_StartJob(IRAC_INSTANCE_DEF **instance, const IRACS_IDENTIFIER *identifier,
                                const IRACS_PRINTDATA_INFO *print_data, const IRACS_OPTION *option, IRACS_VALUE *value,
                                const QRF_COMMON *services)
{
    return fn_.StartJob(instance, identifier, print_data, option, value, services);
}

void CIRACDLL::IRAC_EndJob(IRAC_INSTANCE_DEF *instance)
{
    fn_.EndJob(instance);
}

int32_t CIRACDLL::IRAC_StartPage(IRAC_INSTANCE_DEF *instance, int32_t left_offset, const int8_t *colours)
{
    return fn_.StartPage(instance, left_offset, colours);
}

int32_t CIRACDLL::IRAC_EndPage(IRAC_INSTANCE_DEF *instance)
{
    return fn_.EndPage(instance);
}

int32_t CIRACDLL::IRAC_DrawData(IRAC_INSTANCE_DEF *instance, const IRACS_RASTERDATA *band)
{
    return fn_.DrawData(instance, band);
}

void CIRACDLL::IRAC_AbortJob(IRAC_INSTANCE_DEF *instance)
{
    fn_.AbortJob(instance);
}

int32_t CIRACDLL::IRAC_GetValue(IRAC_INSTANCE_DEF *instance, int32_t id, void *record)
{
    return fn_.GetValue(instance, id, record);
}

int32_t CIRACDLL::IRAC_SetValue(IRAC_INSTANCE_DEF *instance, int32_t id, const void *value)
{
    return fn_.SetValue(instance, id, value);
}

int32_t CIRACDLL::IRAC_DecompressResource(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                                          uint32_t destination_length, void *reserved, const QRF_COMMON *services)
{
    return fn_.DecompressResource(source, source_length, destination, destination_length, reserved, services);
}

int32_t CIRACDLL::IRAC_GetResourceDataSize(const uint8_t *source, uint32_t source_length, uint32_t *size)
{
    return fn_.GetResourceDataSize(source, source_length, size);
}
