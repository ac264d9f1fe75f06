// Print-option handler: the stored choices of the eight print options, their lists, the default
// engine records and the conversion of the choices into them at every job start.
#ifndef QRELL_CORE_OPTION_HANDLER_H
#define QRELL_CORE_OPTION_HANDLER_H

#include <cstdint>

#include "qrcg.h"
#include "qrell_records.h"

// The host API reaches the handler only through these seven operations.
struct OptionHandlerInterface {
    int32_t (*init)();
    int32_t (*init_param)(tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
    int32_t (*free_param)(tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
    int32_t (*convert)(tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
    int32_t (*get_option_list)(int32_t *count, const char **list);
    int32_t (*get_choice_list)(const char *keyword, int32_t *count, const char **list);
    int32_t (*set_choice)(const char *keyword, const char *choice);
};

// There is one handler; the model string selects nothing.
int32_t kqEnableOptionHander(OptionHandlerInterface *handler);
int32_t converter_enable_model_option_handler(const char *model, OptionHandlerInterface *handler);

int32_t kq_InitOptionHander();
int32_t kq_InitPrintParam(tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
int32_t kq_FreePrintParam(tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
// 0, or -1000 when a conversion handler fails (an unset media type or page size).
int32_t kq_ConvertPrintParam(tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);

// List calls: with a null list the number of entries goes to *count; with a list, *count is the
// list's capacity and that many entries at most are written (the count itself is left as it is).
int32_t kq_GetOptionList(int32_t *count, const char **list);
int32_t kq_GetChoiceList(const char *keyword, int32_t *count, const char **list);
int32_t kq_SetOptionChoiceByOrder(const char *keyword, const char *choice);

namespace qr {
struct ChoiceTable;
}
int32_t kq_find_symbol_value(const qr::ChoiceTable &table, const char *name);

int32_t kq_get_value_MediaType(const char *choice);
int32_t kq_get_value_Color(const char *choice);
int32_t kq_get_value_HighSpeed(const char *choice);
int32_t kq_get_value_Mode(const char *choice);
int32_t kq_get_value_PageSize(const char *choice);
int32_t kq_get_value_AutoCut(const char *choice);
int32_t kq_get_value_BlackDensity(const char *choice);
int32_t kq_get_value_ColorDensity(const char *choice);

// Custom sizes in 1/360 inch: 0, or -1200 when the text names no size.
int32_t convert_custom_pagesize_to_360dpi(const char *text, int32_t *width, int32_t *height);
// 0 when the (lower-case) text was converted, 1 otherwise.
int32_t unit_convert_inch_to_dot(const char *text, int32_t *width, int32_t *height);
int32_t unit_convert_cm_to_dot(const char *text, int32_t *width, int32_t *height);
int32_t unit_convert_mm_to_dot(const char *text, int32_t *width, int32_t *height);
int32_t unit_convert_72dpi_to_dot(const char *text, int32_t *width, int32_t *height);

// Conversion handlers, in conversion order: (stored value, print, page, page record) -> 0 or -1.
int32_t kq_check_and_set_MediaType(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
int32_t kq_check_and_set_Color(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
int32_t kq_check_and_set_HighSpeed(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
int32_t kq_check_and_set_Mode(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
int32_t kq_check_and_set_PageSize(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
int32_t kq_check_and_set_AutoCut(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
int32_t kq_check_and_set_BlackDensity(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);
int32_t kq_check_and_set_ColorDensity(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record);

namespace qr {

// The stored value of a keyword (-1 unset or unknown keyword).
int32_t stored_option_value(const char *keyword);
// The last parsed custom size in 1/360 inch.
int32_t custom_page_width();
int32_t custom_page_height();

} // namespace qr

#endif
