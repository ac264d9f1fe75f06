/*
 * Carries one job's correction settings to the engine and steers the engine through the job. The
 * constructor turns the set-up record into the engine's records, StartBRS passes them over and
 * receives the instance, and the page steps work on that instance. A page step that fails ends the
 * instance itself, and the destructor ends one that is still open.
 */
#include "core/brs_adapter.h"

#include "core/brs_dll.h"
#include "core/brs_records.h"
#include "core/engine_errors.h"
#include "core/engine_services.h"

namespace {

constexpr int32_t kPaperSourceTopMargin = 3;
constexpr int32_t kPaperSourceDefault = 1;

// Runs in the initialiser of dll_, the first member, so a null record throws before the later
// initialisers read through init.
const tagBRSINITSTRUCT &Checked(const tagBRSINITSTRUCT *init)
{
    if (init == nullptr || init->brs_dll == nullptr) throw ENGINE_ILLEGAL_PARAMETER;
    return *init;
}

} // namespace

CBRS::CBRS(const tagBRSINITSTRUCT *init)
    : dll_(Checked(init).brs_dll),
      continuous_(init->continuous),
      ex_option_t4_(init->ex_option_t4),
      tray_279_(init->tray_279),
      banner_(init->banner),
      top_margin_(init->top_margin),
      file_name_(init->file_name)
{
    kind_.correction_data = init->correction_data;
    kind_.media_index = init->media_index;
    kind_.kind_flag = init->mw_type_hs == 0 ? 1 : 0;
    kind_.reserved = 0;
    kind_.paper_source = init->top_margin == 1 ? kPaperSourceTopMargin : kPaperSourceDefault;

    init_.page_length = continuous_ != 0 ? kContinuousPageLength : init->page_length;

    irac_.irac_handle = init->irac_handle;
    irac_.irac_get_value = init->irac_get_value;
    mode_.mode = 1;
    mode_.irac = &irac_;

    // The correction engine gets no reallocation, data output or resources.
    services_ = QRF_MemoryServices();
    services_.realloc = nullptr;
}

CBRS::~CBRS()
{
    if (instance_ != nullptr) EndBRS();
    file_.Close();
}

int CBRS::StartBRS()
{
    // Data taken from the file stays in kind_, so a repeated start does not open the file again.
    if (kind_.correction_data == nullptr) {
        if (file_.Open(file_name_) == 0) return kFileNotOpened;
        if (file_.GetData() == nullptr) return kFileEmpty;
        kind_.correction_data = file_.GetData();
    }
    DebugExportRecord(DEBUG_BRS_CORRECTION_KIND, &kind_);
    DebugExportRecord(DEBUG_BRS_INIT, &init_);
    if (irac_.irac_handle == nullptr || irac_.irac_get_value == nullptr) return kNoRasterEngine;
    return ConvertBRSError(dll_->BRSCore_Start(&instance_, &kind_, &init_, &mode_, &services_));
}

int CBRS::StartPageBRS()
{
    if (instance_ == nullptr) return kNoInstance;
    const int32_t result = dll_->BRSCore_PageInit(instance_);
    if (result != 0) EndBRS();
    return ConvertBRSError(result);
}

int CBRS::ResetPageBRS(int skipped_lines)
{
    // Counts from the full length in init_, which stays unchanged: 6000 lines with 200 skipped
    // give 5800, and a later call with 500 gives 5500.
    BRSCORES_INIT_INFO_tag page{static_cast<int32_t>(static_cast<int64_t>(init_.page_length) - skipped_lines)};
    const int32_t result = dll_->BRSCore_ResetPageInfo(instance_, &page);
    if (result != 0) EndBRS();
    return ConvertBRSError(result);
}

int CBRS::EndBRS()
{
    dll_->BRSCore_End(instance_);
    // Cleared so that the destructor does not end the same instance again.
    instance_ = nullptr;
    return 0;
}
