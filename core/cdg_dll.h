// Binding of the calibration-data generator: its six entry points, stored at construction and
// called through forwarders of the same names.
#ifndef QRELL_CORE_CDG_DLL_H
#define QRELL_CORE_CDG_DLL_H

#include "cdg.h"
#include "core/cdll.h"

struct CdgEntryPoints {
    decltype(&::CDG_CreateInstance) CreateInstance;
    decltype(&::CDG_DeleteInstance) DeleteInstance;
    decltype(&::CDG_GenerateData) GenerateData;
    decltype(&::CDG_GetData) GetData;
    decltype(&::CDG_ReleaseData) ReleaseData;
    decltype(&::CDG_Option) Option;

    static CdgEntryPoints Library();
    bool complete() const;
};

// Throws the integer -601 when the entry points cannot be stored.
class CCDGDLL : public CLibraryDLL<CdgEntryPoints, -601> {
public:
    explicit CCDGDLL(const char *file_name) : CLibraryDLL(file_name) {}

    int32_t CDG_CreateInstance(void **instance, const _CDG_CALLBACK_FUNC *services);
    void CDG_DeleteInstance(void *instance);
    int32_t CDG_GenerateData(void *instance, int32_t mode, int32_t kind, void *parameters);
    int32_t CDG_GetData(void *instance, void **data, int32_t *size);
    void CDG_ReleaseData(void *instance);
    int32_t CDG_Option(void *instance, int32_t option, int32_t value, void *input, void *output);
};

#endif
