/*
 * Routes calls to the halftone library through a table of function pointers, so callers use
 * CZRKDLL methods instead of the library's symbols. Library() builds the table and complete()
 * tells whether any pointer is missing; each ZRK_ method fetches it with Entries() and returns the
 * library's result code unchanged. The service block in services_ is shared by the two methods
 * that take a context: both store it there just before the call. ZRK_CreateInstance comes before
 * the methods that take a handle.
 */
#include "core/zrk_dll.h"

#include "core/zrk_callbacks.h"

// Entries are matched by position, so this list must follow the member order of the struct.
// StartPage and ResetSwitchingPos are called with the same argument types, so the compiler might
// not notice if the two were swapped.
ZrkEntryPoints ZrkEntryPoints::Library()
{
    return {::A_QrhtZRK_GetDefaultValue,
            ::A_QrhtZRK_GetOutputColorOrderRough,
            ::A_QrhtZRK_CreateInstance,
            ::A_QrhtZRK_DeleteInstance,
            ::A_QrhtZRK_SetBRSFunc,
            ::A_QrhtZRK_StartPage,
            ::A_QrhtZRK_Halftone,
            ::A_QrhtZRK_ConvertColor,
            ::A_QrhtZRK_EndPage,
            ::A_QrhtZRK_GetOutputColorOrder,
            ::A_QrhtZRK_GetOutputBufferSize,
            ::A_QrhtZRK_GetDotCount,
            ::A_QrhtZRK_GetSlut,
            ::A_QrhtZRK_ResetSwitchingPos,
            ::ZRK_GetDotCount64};
}

// A member added to the struct must be added here too; a new last member left out of both lists
// would be null and still pass.
bool ZrkEntryPoints::complete() const
{
    return GetDefaultValue && GetOutputColorOrderRough && CreateInstance && DeleteInstance && SetBRSFunc && StartPage &&
           Halftone && ConvertColor && EndPage && GetOutputColorOrder && GetOutputBufferSize && GetDotCount &&
           GetSlut && ResetSwitchingPos && GetDotCount64;
}

CZRKDLL::CZRKDLL(const char *file_name) : CLibraryDLL(file_name), services_(ZrkCallbackFunc()) {}

int32_t CZRKDLL::ZRK_GetDefaultValue(ZRK_OPTION_INFO *option)
{
    return Entries().GetDefaultValue(option);
}

int32_t CZRKDLL::ZRK_GetOutputColorOrderRough(int32_t colour_set_id, int8_t *order, void *context)
{
    // The library gets a real array even when the caller wants only the result code.
    int8_t scratch[ZRK_MAX_INKS] = {};
    // The context stays in services_ after the call, until either this method or
    // ZRK_CreateInstance stores another.
    services_.context = context;
    return Entries().GetOutputColorOrderRough(colour_set_id, order != nullptr ? order : scratch, &services_);
}

int32_t CZRKDLL::ZRK_CreateInstance(ZRKInstance **slot, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                                    const ZRK_OPTION_INFO *option, void *context, int32_t output_kinds)
{
    services_.context = context;
    return Entries().CreateInstance(slot, image, halftone, option, &services_, output_kinds);
}

int32_t CZRKDLL::ZRK_DeleteInstance(ZRKInstance *handle)
{
    return Entries().DeleteInstance(handle);
}

int32_t CZRKDLL::ZRK_SetBRSFunc(ZRKInstance *handle, const ZRK_BRS_FUNC *function)
{
    return Entries().SetBRSFunc(handle, function);
}

int32_t CZRKDLL::ZRK_StartPage(ZRKInstance *handle, const int32_t *positions)
{
    return Entries().StartPage(handle, positions);
}

int32_t CZRKDLL::ZRK_Halftone(ZRKInstance *handle, uint8_t **out_planes, int32_t *dot_flag, const void **in_planes,
                              const uint8_t **attribute_lines, int32_t pixels, int32_t first_dot, int32_t lines,
                              int32_t line)
{
    return Entries().Halftone(handle, out_planes, dot_flag, in_planes, attribute_lines, pixels, first_dot, lines, line);
}

int32_t CZRKDLL::ZRK_ConvertColor(ZRKInstance *handle, uint8_t **ink_lines, int32_t *start, int32_t *length,
                                  const void **in_planes, const uint8_t **attribute_lines, int32_t pixels,
                                  int32_t first_dot, int32_t lines, int32_t line)
{
    return Entries().ConvertColor(handle, ink_lines, start, length, in_planes, attribute_lines, pixels, first_dot,
                                  lines, line);
}

int32_t CZRKDLL::ZRK_EndPage(ZRKInstance *handle)
{
    return Entries().EndPage(handle);
}

int32_t CZRKDLL::ZRK_GetOutputColorOrder(ZRKInstance *handle, int8_t *order)
{
    int8_t scratch[ZRK_MAX_INKS] = {};
    return Entries().GetOutputColorOrder(handle, order != nullptr ? order : scratch);
}

int32_t CZRKDLL::ZRK_GetOutputBufferSize(ZRKInstance *handle, int32_t *sizes)
{
    int32_t scratch[ZRK_MAX_INKS] = {};
    // The library fills the zeroed scratch array; the copy runs whatever the result, so after a
    // failure entries it did not write read 0 instead of keeping the caller's old values.
    int32_t result = Entries().GetOutputBufferSize(handle, scratch);
    if (sizes != nullptr)
        for (int i = 0; i < ZRK_MAX_INKS; ++i) sizes[i] = scratch[i];
    return result;
}

int32_t CZRKDLL::ZRK_GetDotCount(ZRKInstance *handle, uint32_t *counts, uint32_t scale_exponent)
{
    return Entries().GetDotCount(handle, counts, scale_exponent);
}

int32_t CZRKDLL::ZRK_GetDotCount64(ZRKInstance *handle, uint64_t *counts)
{
    return Entries().GetDotCount64(handle, counts);
}

int32_t CZRKDLL::ZRK_GetSlut(ZRKInstance *handle, uint8_t **stream, int32_t *size)
{
    return Entries().GetSlut(handle, stream, size);
}

int32_t CZRKDLL::ZRK_ResetSwitchingPos(ZRKInstance *handle, const int32_t *positions)
{
    return Entries().ResetSwitchingPos(handle, positions);
}
