// Binding of the raster pass engine: its ten entry points, stored at construction and called
// through forwarders of the same names.
#ifndef QRELL_CORE_IRAC_DLL_H
#define QRELL_CORE_IRAC_DLL_H

#include "core/cdll.h"
#include "irac.h"

struct IracEntryPoints {
    decltype(&::IRAC_StartJob) StartJob;
    decltype(&::IRAC_EndJob) EndJob;
    decltype(&::IRAC_StartPage) StartPage;
    decltype(&::IRAC_EndPage) EndPage;
    decltype(&::IRAC_DrawData) DrawData;
    decltype(&::IRAC_AbortJob) AbortJob;
    decltype(&::IRAC_GetValue) GetValue;
    decltype(&::IRAC_SetValue) SetValue;
    decltype(&::IRAC_DecompressResource) DecompressResource;
    decltype(&::IRAC_GetResourceDataSize) GetResourceDataSize;

    static IracEntryPoints Library();
    bool complete() const;
};

// Throws the integer -401 when the entry points cannot be stored.
class CIRACDLL : public CLibraryDLL<IracEntryPoints, -401> {
public:
    // The name is only passed on to the base, which takes the table type and the error code -401
    // as its template arguments.
    explicit CIRACDLL(const char *file_name) : CLibraryDLL(file_name) {}

    // Inside this class the plain name means the member, which hides the engine's global function,
    // so the engine is reached through the table. Of the records, only value is passed without
    // const, so the engine may write to it.
    int32_t IRAC_StartJob(IRAC_INSTANCE_DEF **instance, const IRACS_IDENTIFIER *identifier,
                          const IRACS_PRINTDATA_INFO *print_data, const IRACS_OPTION *option, IRACS_VALUE *value,
                          const QRF_COMMON *services);
    // Gives no status, so a caller cannot learn from it whether the end succeeded.
    void IRAC_EndJob(IRAC_INSTANCE_DEF *instance);
    int32_t IRAC_StartPage(IRAC_INSTANCE_DEF *instance, int32_t left_offset, const int8_t *colours);
    int32_t IRAC_EndPage(IRAC_INSTANCE_DEF *instance);
    int32_t IRAC_DrawData(IRAC_INSTANCE_DEF *instance, const IRACS_RASTERDATA *band);
    void IRAC_AbortJob(IRAC_INSTANCE_DEF *instance);
    int32_t IRAC_GetValue(IRAC_INSTANCE_DEF *instance, int32_t id, void *record);
    int32_t IRAC_SetValue(IRAC_INSTANCE_DEF *instance, int32_t id, const void *value);
    int32_t IRAC_DecompressResource(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                                    uint32_t destination_length, void *reserved, const QRF_COMMON *services);
    int32_t IRAC_GetResourceDataSize(const uint8_t *source, uint32_t source_length, uint32_t *size);
};

#endif
