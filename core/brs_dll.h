// Binding of the ink-weight correction engine: six of its entry points, stored at construction
// and called through forwarders of the same names.
#ifndef QRELL_CORE_BRS_DLL_H
#define QRELL_CORE_BRS_DLL_H

#include "brscore.h"
#include "core/cdll.h"

struct BrsEntryPoints {
    decltype(&::BRSCore_Start) Start;
    decltype(&::BRSCore_End) End;
    decltype(&::BRSCore_GetCorrection) GetCorrection;
    decltype(&::BRSCore_GetCorrectionEx) GetCorrectionEx;
    decltype(&::BRSCore_PageInit) PageInit;
    decltype(&::BRSCore_ResetPageInfo) ResetPageInfo;

    static BrsEntryPoints Library();
    bool complete() const;
};

// Throws the integer -103 when the entry points cannot be stored.
class CBRSDLL : public CLibraryDLL<BrsEntryPoints, -103> {
public:
    explicit CBRSDLL(const char *file_name) : CLibraryDLL(file_name) {}

    int32_t BRSCore_Start(void **instance, BRSCORES_CORRECTION_KIND_INFO_tag *kind, BRSCORES_INIT_INFO_tag *init,
                          BRSCORES_MODE_SELECTION_INFO_tag *mode, const QRF_COMMON *services);
    void BRSCore_End(void *instance);
    int32_t BRSCore_GetCorrection(void *instance, void *request);
    int32_t BRSCore_GetCorrectionEx(void *instance, void *request, int32_t value);
    int32_t BRSCore_PageInit(void *instance);
    int32_t BRSCore_ResetPageInfo(void *instance, BRSCORES_INIT_INFO_tag *init);
};

#endif
