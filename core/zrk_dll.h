// Binding of the halftone library: the entry points the band pipeline uses, and the block of host
// services the library reaches memory, strings and resources through.
#ifndef QRELL_CORE_ZRK_DLL_H
#define QRELL_CORE_ZRK_DLL_H

#include "core/cdll.h"
#include "zrk.h"

struct ZrkEntryPoints {
    decltype(&::A_QrhtZRK_GetDefaultValue) GetDefaultValue;
    decltype(&::A_QrhtZRK_GetOutputColorOrderRough) GetOutputColorOrderRough;
    decltype(&::A_QrhtZRK_CreateInstance) CreateInstance;
    decltype(&::A_QrhtZRK_DeleteInstance) DeleteInstance;
    decltype(&::A_QrhtZRK_SetBRSFunc) SetBRSFunc;
    decltype(&::A_QrhtZRK_StartPage) StartPage;
    decltype(&::A_QrhtZRK_Halftone) Halftone;
    decltype(&::A_QrhtZRK_ConvertColor) ConvertColor;
    decltype(&::A_QrhtZRK_EndPage) EndPage;
    decltype(&::A_QrhtZRK_GetOutputColorOrder) GetOutputColorOrder;
    decltype(&::A_QrhtZRK_GetOutputBufferSize) GetOutputBufferSize;
    decltype(&::A_QrhtZRK_GetDotCount) GetDotCount;
    decltype(&::A_QrhtZRK_GetSlut) GetSlut;
    decltype(&::A_QrhtZRK_ResetSwitchingPos) ResetSwitchingPos;
    // The raw counts: the band driver adds those of its instances before it rounds them.
    decltype(&::ZRK_GetDotCount64) GetDotCount64;

    static ZrkEntryPoints Library();
    bool complete() const;
};

// Throws the integer -206 when the entry points cannot be stored.
class CZRKDLL : public CLibraryDLL<ZrkEntryPoints, -206> {
public:
    explicit CZRKDLL(const char *file_name);

    int32_t ZRK_GetDefaultValue(ZRK_OPTION_INFO *option);
    // A null order gets a scratch array.
    int32_t ZRK_GetOutputColorOrderRough(int32_t colour_set_id, int8_t *order, void *context);
    // The library copies the service block into the instance, with context in its context word.
    int32_t ZRK_CreateInstance(ZRKInstance **slot, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                               const ZRK_OPTION_INFO *option, void *context, int32_t output_kinds);
    int32_t ZRK_DeleteInstance(ZRKInstance *handle);
    int32_t ZRK_SetBRSFunc(ZRKInstance *handle, const ZRK_BRS_FUNC *function);
    int32_t ZRK_StartPage(ZRKInstance *handle, const int32_t *positions);
    int32_t ZRK_Halftone(ZRKInstance *handle, uint8_t **out_planes, int32_t *dot_flag, const void **in_planes,
                         const uint8_t **attribute_lines, int32_t pixels, int32_t first_dot, int32_t lines,
                         int32_t line);
    int32_t ZRK_ConvertColor(ZRKInstance *handle, uint8_t **ink_lines, int32_t *start, int32_t *length,
                             const void **in_planes, const uint8_t **attribute_lines, int32_t pixels, int32_t first_dot,
                             int32_t lines, int32_t line);
    int32_t ZRK_EndPage(ZRKInstance *handle);
    // A null order gets a scratch array; order holds ZRK_MAX_INKS entries.
    int32_t ZRK_GetOutputColorOrder(ZRKInstance *handle, int8_t *order);
    // sizes (ZRK_MAX_INKS entries) may be null.
    int32_t ZRK_GetOutputBufferSize(ZRKInstance *handle, int32_t *sizes);
    int32_t ZRK_GetDotCount(ZRKInstance *handle, uint32_t *counts, uint32_t scale_exponent);
    int32_t ZRK_GetDotCount64(ZRKInstance *handle, uint64_t *counts);
    int32_t ZRK_GetSlut(ZRKInstance *handle, uint8_t **stream, int32_t *size);
    int32_t ZRK_ResetSwitchingPos(ZRKInstance *handle, const int32_t *positions);

    const ZRK_CALLBACK_FUNC &Services() const { return services_; }

private:
    ZRK_CALLBACK_FUNC services_;
};

#endif
