// CBRS: runs the ink-weight correction engine for a job. Built from the job's set-up record, it
// keeps the records the engine is started with, starts and ends it, and runs its page steps.
#ifndef QRELL_CORE_BRS_ADAPTER_H
#define QRELL_CORE_BRS_ADAPTER_H

#include <cstdint>

#include "brscore.h"
#include "core/file_ctrl.h"

class CBRSDLL;

// The correction set-up record (13 words), built by the job object.
struct tagBRSINITSTRUCT {
    CBRSDLL *brs_dll;
    int32_t media_index;
    int32_t mw_type_hs;   // mw_type bit 2
    int32_t continuous;   // ex_option bit 0
    int32_t ex_option_t4; // ex_option bit 16
    int32_t tray_279;
    int32_t banner;
    int32_t top_margin;    // the top-margin switch
    const char *file_name; // correction file, read when there is no correction data
    void *correction_data; // the raster calibration, or null
    int32_t page_length;   // printer lines
    IRAC_INSTANCE_DEF *irac_handle;
    int32_t (*irac_get_value)(IRAC_INSTANCE_DEF *instance, int32_t id, void *record);
};

#if defined(__i386__)
static_assert(sizeof(tagBRSINITSTRUCT) == 52, "tagBRSINITSTRUCT is 13 words");
#endif

class CBRS {
public:
    static constexpr int32_t kContinuousPageLength = 21543311;
    static constexpr int kFileNotOpened = -100;
    static constexpr int kFileEmpty = -101;
    static constexpr int kNoRasterEngine = -102;
    static constexpr int kNoInstance = -104;

    // Throws "Illegal Parameter Exception" without a set-up record or binding.
    explicit CBRS(const tagBRSINITSTRUCT *init);
    virtual ~CBRS();
    CBRS(const CBRS &) = delete;
    CBRS &operator=(const CBRS &) = delete;

    int StartBRS();
    int StartPageBRS();
    int ResetPageBRS(int skipped_lines);
    int EndBRS();
    static int ConvertBRSError(int code) { return code > 0 ? -(5000 + code) : code; }

    void *Instance() const { return instance_; }
    CBRSDLL *Binding() const { return dll_; }
    const BRSCORES_CORRECTION_KIND_INFO_tag &CorrectionKind() const { return kind_; }
    const BRSCORES_INIT_INFO_tag &InitInfo() const { return init_; }
    const BRSCORES_MODE_SELECTION_INFO_tag &ModeSelection() const { return mode_; }
    const BRSCORES_IRAC_INFO_tag &IracInfo() const { return irac_; }
    const QRF_COMMON &Services() const { return services_; }

private:
    CBRSDLL *dll_;
    void *instance_ = nullptr;
    int32_t continuous_;
    int32_t ex_option_t4_;
    int32_t tray_279_;
    int32_t banner_;
    int32_t top_margin_;
    const char *file_name_;
    CFILECTRL file_;
    BRSCORES_CORRECTION_KIND_INFO_tag kind_{};
    BRSCORES_INIT_INFO_tag init_{};
    BRSCORES_MODE_SELECTION_INFO_tag mode_{};
    BRSCORES_IRAC_INFO_tag irac_{};
    QRF_COMMON services_{};
};

#endif
