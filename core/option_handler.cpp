// Print-option handler. Choices are stored as table values and converted into the engine records
// only at job start, in a fixed order, because later options depend on earlier ones (the colour
// choice changes the medium's code, the medium decides the source resolution the page size uses).
#include "core/option_handler.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/option_tables.h"

namespace {

using qr::ChoiceTable;

// Stands for an option that was never set or whose choice was not recognised. The conversion
// handlers receive it like any other value and decide themselves what it means.
constexpr int32_t kUnset = -1;
constexpr int32_t kErrArgument = -1200;
constexpr int32_t kErrConvert = -1000;
constexpr int32_t kErrMemory = -1001;
constexpr int32_t kDutyUnchanged = 1024;
// Longest custom-size text accepted; it also sizes the stack buffer that holds the lower-case
// copy.
constexpr size_t kMaxCustomText = 255;

// Custom-size limits in 1/360 inch: 3.5 to 36 inches wide.
constexpr int32_t kCustomMinWidth = 1261;
constexpr int32_t kCustomMaxWidth = 12960;
// Five inches: 5 x 360 = 1800.
constexpr int32_t kCustomMinHeight = 1800;
// Eighteen metres: 18000 mm x 0.03937 x 360 = 255117.6, which rounds to 255118.
constexpr int32_t kCustomMaxHeight = 255118;

// Unprintable border of the paper-size table, in 1/300 inch (35 on each side).
constexpr int32_t kBorder = 70;
// Half of kBorder, since the border is 35 on each side.
constexpr int32_t kTopMargin = 35;

// Compared with the stored Color value, so these numbers must match the values in the Color choice
// table.
enum ColorChoice : int32_t { kColor = 1, kBlack = 2, kBlack2 = 3, kYellowBack = 4 };
// The "on" value shared by the HighSpeed and AutoCut choices; their handlers treat every other
// value, kUnset included, as off.
constexpr int32_t kOn = 2;

using ValueLookup = int32_t (*)(const char *);
using ConvertHandler = int32_t (*)(int32_t, tagPRTSTRUCT3_12 *, tagHTSTRUCT3_5 *, qrcgPageRecord *);

// Ties an option name to the choices it lists and to the function that turns a choice into its
// value. The two are separate because PageSize also accepts custom sizes that its table does not
// list.
struct KeywordHandler {
    const char *keyword;
    const ChoiceTable *choices;
    ValueLookup lookup;
};

// Keeps the choice's table value, not its text, so the host's string is not needed after the set
// call.
struct StoredValue {
    const char *keyword;
    int32_t value;
};

struct ParamHandler {
    const char *keyword;
    ConvertHandler handler;
};

// Sizes all three tables below. A new option needs a row in each of them.
constexpr int kKeywords = 8;

// The row order is also the order in which kq_GetOptionList returns the names.
const KeywordHandler kq_KeywordHandlers[kKeywords] = {
    {"MediaType", &qr::kq_MediaType, kq_get_value_MediaType},
    {"Color", &qr::kq_Color, kq_get_value_Color},
    {"HighSpeed", &qr::kq_HighSpeed, kq_get_value_HighSpeed},
    {"Mode", &qr::kq_Mode, kq_get_value_Mode},
    {"PageSize", &qr::kq_PageSize, kq_get_value_PageSize},
    {"AutoCut", &qr::kq_AutoCut, kq_get_value_AutoCut},
    {"BlackDensity", &qr::kq_BlackDensity, kq_get_value_BlackDensity},
    {"ColorDensity", &qr::kq_ColorDensity, kq_get_value_ColorDensity},
};

// Stored choices in conversion order; they live as long as the process.
StoredValue kq_ParamDepOrders[kKeywords] = {
    {"MediaType", kUnset}, {"Color", kUnset},   {"HighSpeed", kUnset},    {"Mode", kUnset},
    {"PageSize", kUnset},  {"AutoCut", kUnset}, {"BlackDensity", kUnset}, {"ColorDensity", kUnset},
};

// Rows are found by keyword, so their order has no effect; the conversion order is that of
// kq_ParamDepOrders.
const ParamHandler kq_ParamHandlers[kKeywords] = {
    {"MediaType", kq_check_and_set_MediaType},       {"Color", kq_check_and_set_Color},
    {"HighSpeed", kq_check_and_set_HighSpeed},       {"Mode", kq_check_and_set_Mode},
    {"PageSize", kq_check_and_set_PageSize},         {"AutoCut", kq_check_and_set_AutoCut},
    {"BlackDensity", kq_check_and_set_BlackDensity}, {"ColorDensity", kq_check_and_set_ColorDensity},
};

// Width and height in 1/360 inch from the last custom text that could be converted. They carry the
// size from kq_get_value_PageSize to the PageSize handler, because the stored choice has room for
// just the paper id.
int32_t kq_CustomPageSizeWidth = 0;
int32_t kq_CustomPageSizeHeight = 0;

char ascii_lower(char c)
{
    // Bytes outside A to Z pass through unchanged, including those of multi-byte characters.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-blind comparison independent of the host's locale.
bool same_text(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (ascii_lower(*a) != ascii_lower(*b)) return false;
    // The loop ends with the shorter text, so this holds only if both ended together: "Mode" and
    // "Model" differ.
    return *a == *b;
}

bool starts_with_text(const char *text, const char *prefix)
{
    // Text that ends before the prefix does is no match.
    for (; *prefix != '\0'; ++text, ++prefix)
        if (*text == '\0' || ascii_lower(*text) != ascii_lower(*prefix)) return false;
    return true;
}

const KeywordHandler *find_keyword(const char *keyword)
{
    if (keyword == nullptr) return nullptr;
    for (const KeywordHandler &k : kq_KeywordHandlers)
        if (same_text(k.keyword, keyword)) return &k;
    return nullptr;
}

StoredValue *find_stored(const char *keyword)
{
    // Returns the entry itself, not a copy, so kq_SetOptionChoiceByOrder can write the new value
    // through it.
    for (StoredValue &s : kq_ParamDepOrders)
        if (same_text(s.keyword, keyword)) return &s;
    return nullptr;
}

int32_t stored(const char *keyword)
{
    // Lets a handler look at another option's choice before that option has been converted, as the
    // MediaType handler does with Color.
    const StoredValue *s = find_stored(keyword);
    return s != nullptr ? s->value : kUnset;
}

// How many names a list call writes: all of them, or as many as the caller's list holds.
int32_t names_to_write(int32_t capacity, int32_t count)
{
    // A capacity of 3 for 8 names gives 3; zero or a negative capacity gives 0, so nothing is
    // written.
    return capacity < count ? (capacity > 0 ? capacity : 0) : count;
}

// Reads one number as the host's "%f" would (blanks and a sign allowed), locale-independently.
const char *read_float(const char *p, const char *end, float *out)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
    // std::from_chars accepts a minus sign but no plus, so the plus is skipped by hand.
    if (p < end && *p == '+') ++p;
    // The general format also accepts "inf" and "nan"; to_units turns those away later.
    const auto result = std::from_chars(p, end, *out, std::chars_format::general);
    if (result.ec != std::errc()) return nullptr;
    // Points at the first unread character, which read_two_numbers expects to be the separator
    // after the width.
    return result.ptr;
}

// "<width>x<height>" with anything after the height.
bool read_two_numbers(const char *text, float *w, float *h)
{
    const char *end = text + std::strlen(text);
    const char *p = read_float(text, end, w);
    // Matches a lower-case x only, so the text must be lower-cased first, as
    // convert_custom_pagesize_to_360dpi does.
    if (p == nullptr || p == end || *p != 'x') return false;
    return read_float(p + 1, end, h) != nullptr;
}

// trunc(dots(n) + 0.5) in extended precision; false when the result is no 32-bit integer, so
// "inf", "nan" and huge numbers never reach an integer conversion.
bool to_units(float n, long double (*dots)(long double), int32_t *out)
{
    const long double v = dots(static_cast<long double>(n)) + 0.5L;
    // The limits lie one past the integer range because truncation follows: 2147483647.9 still
    // becomes 2147483647, while 2147483648.0 would not fit.
    if (!std::isfinite(v) || v <= -2147483649.0L || v >= 2147483648.0L) return false;
    *out = static_cast<int32_t>(std::trunc(v));
    return true;
}

int32_t convert_with(const char *text, long double (*dots)(long double), int32_t *width, int32_t *height)
{
    float w = 0, h = 0;
    if (!read_two_numbers(text, &w, &h)) return 1;
    int32_t wi = 0, hi = 0;
    // Both numbers are converted into locals first, so a failure leaves the caller's width and
    // height untouched for the next converter.
    if (!to_units(w, dots, &wi) || !to_units(h, dots, &hi)) return 1;
    *width = wi;
    *height = hi;
    return 0;
}

// A length in 1/360 inch. Each unit keeps its own order of operations: folding the constants
// into one factor rounds differently, and sizes that land on .5 then move by one dot.
long double inch_dots(long double n)
{
    // 8.5 inches give 3060 dots; to_units adds 0.5 and truncates, so the result stays 3060.
    return n * 360.0L;
}
long double cm_dots(long double n)
{
    // 21 cm give 21 x 0.3937 x 360 = 2976.372, which becomes 2976.
    return n * 0.3937L * 360.0L;
}
long double mm_dots(long double n)
{
    return n * 0.03937L * 360.0L;
}
long double point_dots(long double n)
{
    // 612 points give 612 / 72 x 360 = 3060, the same as 8.5 inches.
    return n / 72.0L * 360.0L;
}

int32_t density_duty(int32_t v)
{
    // An unset density leaves the ink unchanged, as 100 would.
    if (v < 0) return kDutyUnchanged;
    // A percentage becomes a duty in 1/1024: 50 gives 512, 100 gives 1024 and 150 gives 1536.
    return static_cast<int32_t>(std::trunc(v / 100.0 * 1024.0));
}

int32_t trunc_scaled(double value)
{
    return static_cast<int32_t>(std::trunc(value));
}

} // namespace

// ---- interface ----------------------------------------------------------------------------------

int32_t kqEnableOptionHander(OptionHandlerInterface *handler)
{
    // Fills the caller's function table; the host then reaches the option code through these
    // pointers.
    if (handler == nullptr) return kErrArgument;
    handler->init = kq_InitOptionHander;
    handler->init_param = kq_InitPrintParam;
    handler->free_param = kq_FreePrintParam;
    handler->convert = kq_ConvertPrintParam;
    handler->get_option_list = kq_GetOptionList;
    handler->get_choice_list = kq_GetChoiceList;
    handler->set_choice = kq_SetOptionChoiceByOrder;
    return 0;
}

int32_t converter_enable_model_option_handler(const char *model, OptionHandlerInterface *handler)
{
    // The same functions are installed whatever the model name is.
    return kqEnableOptionHander(handler);
}

int32_t kq_InitOptionHander()
{
    // Leaves the stored choices alone, so choices made before this call still apply.
    return 0;
}

int32_t kq_InitPrintParam(tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record)
{
    // Each record is optional and is set up only when given. This has to run before
    // kq_ConvertPrintParam: the handlers change single bits of ex_option and mw_type, and the
    // density handlers need the media record allocated here.
    if (print != nullptr) {
        print->version = 9;
        print->src_format = 1;
        print->prt_format = 101;
        print->num_copy = 0;
        print->mw_type = 0;
        print->ex_option = 0;
        print->printer_ID = 0;
        print->head_ID = -1;
        print->lpRemoteCmd = nullptr;
        print->lut_format = 101;
        print->lpCutCmdData = nullptr;
        print->trim_left_margin = 0;
        print->lpSBString = nullptr;
        print->lpJobData = nullptr;
        print->lpTrimInfo = nullptr;
        print->out_tray_ID = 0;
        print->lpHeadInfo = nullptr;
        print->ex_option2 = 0;
        print->lpszHMM_File = nullptr;
        print->lpBRSData = nullptr;
        // The density options live in this record: a job without it would take them and print at
        // full density, so its allocation failing fails the initialisation.
        auto *media = static_cast<tagMEDIAOPT_8 *>(qrcg_malloc(sizeof(tagMEDIAOPT_8)));
        print->lpMediaOpt = media;
        // The pointer is stored before this test, so after a failure the print record holds null
        // rather than an old address. The page and page-size records are not set up in that case.
        if (media == nullptr) return kErrMemory;
        media->version = 8;
        // Flags just the per-ink duties as set. CMediaOpt checks the mask, so it reports the other
        // options as not set.
        media->field = QR_MOF_DUTY_MULTI;
        // Starts all the inks at the neutral duty; the density handlers then change the first four
        // entries.
        for (int32_t &duty : media->multi_duty) duty = kDutyUnchanged;
    }
    if (page != nullptr) {
        page->version = 3;
        page->color_correction = 0;
        page->doRotation = 0;
        page->brightness = page->contrast = page->saturation = 0;
        page->r_strength = page->g_strength = page->b_strength = 0;
        page->gamma = 220;
        page->OsCMM = 0;
        page->lpID_Tbl = page->lpCalibratePro = page->lpIwf_Tbl = page->lpSMBidx_Tbl = nullptr;
        page->lpSMBCalibrate_Tbl = nullptr;
        page->lpMPHX_params = nullptr;
    }
    if (record != nullptr) {
        record->print_width = record->print_height = 0;
        record->release_job = 0;
        record->alternate_page = 0;
    }
    return 0;
}

int32_t kq_FreePrintParam(tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record)
{
    // Releases the media record from kq_InitPrintParam and the trim record, which must therefore
    // come from the matching allocator. Both pointers are cleared so that a second call does not
    // release them again. The other two records have nothing to release here.
    if (print != nullptr) {
        qrcg_free(print->lpMediaOpt);
        print->lpMediaOpt = nullptr;
        qrcg_free(print->lpTrimInfo);
        print->lpTrimInfo = nullptr;
    }
    return 0;
}

int32_t kq_ConvertPrintParam(tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *record)
{
    // Unlike initialisation, conversion needs all three records.
    if (print == nullptr || page == nullptr || record == nullptr) return kErrConvert;
    // The outer loop fixes the order: MediaType supplies the resolution for PageSize and the
    // QR_EXO_CB bit for Color, and Color supplies the print format for both densities.
    for (const StoredValue &s : kq_ParamDepOrders) {
        for (const ParamHandler &h : kq_ParamHandlers) {
            if (!same_text(h.keyword, s.keyword)) continue;
            // The first failing handler ends the conversion, and whatever the earlier handlers
            // wrote stays in the records.
            if (h.handler(s.value, print, page, record) != 0) return kErrConvert;
            break;
        }
    }
    return 0;
}

int32_t kq_GetOptionList(int32_t *count, const char **list)
{
    if (count == nullptr) return kErrArgument;
    // A null list asks for the number of names, so the caller can size its list and call again.
    if (list == nullptr) {
        *count = kKeywords;
        return 0;
    }
    // On this path count is read as the list's capacity and is not updated.
    const int32_t n = names_to_write(*count, kKeywords);
    for (int32_t i = 0; i < n; ++i) list[i] = kq_KeywordHandlers[i].keyword;
    return 0;
}

int32_t kq_GetChoiceList(const char *keyword, int32_t *count, const char **list)
{
    // An unknown keyword is an error here, while kq_SetOptionChoiceByOrder ignores one.
    const KeywordHandler *k = find_keyword(keyword);
    if (k == nullptr || count == nullptr) return kErrArgument;
    if (list == nullptr) {
        *count = k->choices->count;
        return 0;
    }
    const int32_t n = names_to_write(*count, k->choices->count);
    // Hands out pointers to the table's own names, not copies, so the caller must not free them.
    for (int32_t i = 0; i < n; ++i) list[i] = k->choices->rows[i].name;
    return 0;
}

int32_t kq_SetOptionChoiceByOrder(const char *keyword, const char *choice)
{
    if (keyword == nullptr) return 0;
    StoredValue *s = find_stored(keyword);
    // An option this handler does not know is skipped with success, so a host can pass its whole
    // option list.
    if (s == nullptr) return 0;
    const KeywordHandler *k = find_keyword(keyword);
    // A null or unrecognised choice replaces an earlier valid one with kUnset; the return value
    // does not report it. Options may be set in whatever order suits the host, because conversion
    // uses its own.
    s->value = (choice == nullptr || k == nullptr || k->lookup == nullptr) ? kUnset : k->lookup(choice);
    return 0;
}

int32_t kq_find_symbol_value(const ChoiceTable &table, const char *name)
{
    if (name == nullptr) return kUnset;
    // The first row whose name matches wins, ignoring ASCII case.
    for (int32_t i = 0; i < table.count; ++i)
        if (same_text(table.rows[i].name, name)) return table.rows[i].value;
    return kUnset;
}

int32_t kq_get_value_MediaType(const char *choice)
{
    return kq_find_symbol_value(qr::kq_MediaType, choice);
}
int32_t kq_get_value_Color(const char *choice)
{
    return kq_find_symbol_value(qr::kq_Color, choice);
}
int32_t kq_get_value_HighSpeed(const char *choice)
{
    return kq_find_symbol_value(qr::kq_HighSpeed, choice);
}
int32_t kq_get_value_Mode(const char *choice)
{
    return kq_find_symbol_value(qr::kq_Mode, choice);
}
int32_t kq_get_value_AutoCut(const char *choice)
{
    return kq_find_symbol_value(qr::kq_AutoCut, choice);
}
int32_t kq_get_value_BlackDensity(const char *choice)
{
    return kq_find_symbol_value(qr::kq_BlackDensity, choice);
}
int32_t kq_get_value_ColorDensity(const char *choice)
{
    return kq_find_symbol_value(qr::kq_ColorDensity, choice);
}

int32_t kq_get_value_PageSize(const char *choice)
{
    // Named sizes are tried first; just a name missing from the table is examined as a custom
    // size.
    const int32_t value = kq_find_symbol_value(qr::kq_PageSize, choice);
    if (value != kUnset || choice == nullptr) return value;

    static const char kPrefix[] = "custom.";
    if (!starts_with_text(choice, kPrefix)) return kUnset;
    int32_t width = 0, height = 0;
    // sizeof counts the terminator, so subtracting 1 skips exactly the seven characters of the
    // prefix. "Custom.8.5x11in" passes on "8.5x11in" and yields 3060 by 3960.
    if (convert_custom_pagesize_to_360dpi(choice + sizeof kPrefix - 1, &width, &height) != 0) return kUnset;
    // The size is kept before the range check, so qr::custom_page_width and qr::custom_page_height
    // can show a size that was then refused with kUnset.
    kq_CustomPageSizeWidth = width;
    kq_CustomPageSizeHeight = height;
    if (width < kCustomMinWidth || width > kCustomMaxWidth) return kUnset;
    if (height < kCustomMinHeight || height > kCustomMaxHeight) return kUnset;
    // Every accepted custom size shares this id; the dimensions travel in the two variables set
    // above.
    return qr::kCustomPaperId;
}

int32_t convert_custom_pagesize_to_360dpi(const char *text, int32_t *width, int32_t *height)
{
    if (text == nullptr || width == nullptr || height == nullptr) return kErrArgument;
    const size_t length = std::strlen(text);
    // 255 characters plus the terminator exactly fill the buffer.
    if (length > kMaxCustomText) return kErrArgument;
    char lower[kMaxCustomText + 1];
    // The loop includes position length, which copies the terminator too.
    for (size_t i = 0; i <= length; ++i) lower[i] = ascii_lower(text[i]);

    // Order matters: the last converter checks for no unit and would read "210x297mm" as points.
    // It therefore serves as the default for sizes without a unit.
    int32_t (*const converters[])(const char *, int32_t *, int32_t *) = {
        unit_convert_inch_to_dot, unit_convert_cm_to_dot, unit_convert_mm_to_dot, unit_convert_72dpi_to_dot};
    // The converters return 0 on success and do not touch the outputs otherwise, so the next one
    // can be tried.
    for (auto convert : converters)
        if (convert(lower, width, height) == 0) return 0;
    return kErrArgument;
}

int32_t unit_convert_inch_to_dot(const char *text, int32_t *width, int32_t *height)
{
    // The unit may stand anywhere in the text. A nonzero result means "not this unit" as well as
    // "unreadable numbers".
    if (std::strstr(text, "in") == nullptr) return 1;
    return convert_with(text, inch_dots, width, height);
}

int32_t unit_convert_cm_to_dot(const char *text, int32_t *width, int32_t *height)
{
    if (std::strstr(text, "cm") == nullptr) return 1;
    return convert_with(text, cm_dots, width, height);
}

int32_t unit_convert_mm_to_dot(const char *text, int32_t *width, int32_t *height)
{
    if (std::strstr(text, "mm") == nullptr) return 1;
    return convert_with(text, mm_dots, width, height);
}

int32_t unit_convert_72dpi_to_dot(const char *text, int32_t *width, int32_t *height)
{
    return convert_with(text, point_dots, width, height);
}

// ---- conversion handlers ------------------------------------------------------------------------

int32_t kq_check_and_set_MediaType(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *page, qrcgPageRecord *)
{
    print->ex_option |= QR_EXO_DM;

    int32_t code = v;
    // Color is converted after this option, so its raw choice is read here instead of a record
    // field.
    const int32_t color = stored("Color");
    if (color == kBlack2) {
        // Black2 prints the plain media with the CAD tables of the same paper.
        struct Remap {
            int32_t from, to;
        };
        static constexpr Remap remap[] = {{12, 3321},   {13, 3323},   {14, 3324},   {3302, 3341}, {3303, 3342},
                                          {3304, 3344}, {4222, 4231}, {4223, 4232}, {4224, 4234}};
        // No code on the right of the table also appears on the left, so at most one replacement
        // happens even though the loop runs on. A new pair must keep that property.
        for (const Remap &r : remap)
            if (r.from == code) code = r.to;
    }
    // The last digit of the code is a variant of the medium and is dropped here: 3321 gives 332.
    // The resource lookup below uses the full code.
    print->media_type = code / 10;

    const auto *row =
        static_cast<const qr::ResourceParameterRow *>(qr::resource_select_from(qr::TableResourceParameter, code));
    // A code without a row fails the whole conversion.
    if (row == nullptr) return -1;

    // The PageSize handler scales its dimensions by this source resolution, which is why the
    // medium is converted first.
    print->src_resolution = {row->src_res_x, row->src_res_y};
    print->prt_resolution = {row->prt_res_x, row->prt_res_y};
    // A medium of an earlier job must not leave its speed bits behind.
    print->mw_type = (print->mw_type & ~qr::kResourceParameterMwBits) | static_cast<uint32_t>(row->mw_type_bits);
    print->bit_p_color = row->bit_p_color;
    page->halftone_type = 16;

    // The bit is cleared first so that a record converted earlier with a black choice does not
    // keep it.
    print->ex_option &= ~QR_EXO_CB;
    print->ex_option |= QR_EXO_BS;
    // Set when a black choice meets a medium that allows it; the Color handler reads the bit to
    // choose the print format.
    if ((color == kBlack || color == kBlack2) && row->black_capable != 0) print->ex_option |= QR_EXO_CB;
    return 0;
}

int32_t kq_check_and_set_Color(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *, qrcgPageRecord *)
{
    // Both choices use the same formats. The yellow-back choice differs later, in the ColorDensity
    // handler.
    if (v == kColor || v == kYellowBack) {
        print->src_format = 1;
        print->prt_format = 101;
        print->lut_format = 101;
    } else if (v == kBlack || v == kBlack2) {
        print->src_format = 0;
        // A monochrome source is still printed in format 101 when the medium's handler set
        // QR_EXO_CB, and in format 0 otherwise. The density handlers follow this format, not the
        // colour choice.
        const int32_t format = (print->ex_option & QR_EXO_CB) != 0 ? 101 : 0;
        print->prt_format = format;
        print->lut_format = format;
    }
    return 0;
}

int32_t kq_check_and_set_HighSpeed(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *, qrcgPageRecord *)
{
    // Can only take the high-speed bit away. Choosing "on" keeps whatever the medium's row
    // supplied, so a medium without the bit does not gain it.
    if (v != kOn) print->mw_type &= ~QR_MWT_HS;
    return 0;
}

int32_t kq_check_and_set_Mode(int32_t v, tagPRTSTRUCT3_12 *, tagHTSTRUCT3_5 *page, qrcgPageRecord *)
{
    const int32_t color = stored("Color");
    // The mode matters just for the colour choices: mode 2 gives correction 12. Both black choices
    // use 13 whatever the mode is.
    if (color == kColor || color == kYellowBack) {
        static constexpr int32_t correction[] = {4, 0, 12, 14, 90}; // by mode value 0..4
        // A mode outside the table, kUnset included, leaves the correction at its previous value.
        if (v >= 0 && v <= 4) page->color_correction = correction[v];
    } else if (color == kBlack || color == kBlack2) {
        page->color_correction = 13;
    }
    return 0;
}

int32_t kq_check_and_set_PageSize(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *, qrcgPageRecord *record)
{
    int32_t paper = 0;
    // The custom id is compared whole, before the split below, because it carries no feed digit.
    if (v == qr::kCustomPaperId) {
        paper = qr::kCustomPaperId;
        print->bin_ID = 530;
    } else {
        // A table value is the paper id times ten plus a feed digit: 12 means paper 1 with feed 2,
        // which selects bin 7. Feed 3 selects bin 4, and other digits select 530.
        paper = v / 10;
        const int32_t feed = v % 10;
        print->bin_ID = feed == 2 ? 7 : feed == 3 ? 4 : 530;
    }
    const auto *row = static_cast<const qr::PaperSizeRow *>(qr::resource_select_from(qr::TablePaperSize, paper));
    // Paper the table does not know fails the conversion before the size fields are written.
    if (row == nullptr) return -1;

    print->paper_ID = paper;
    print->src_margin = {0, kTopMargin};
    record->custom_size = paper == qr::kCustomPaperId ? 1 : 0;

    int32_t w = row->width;
    int32_t h = row->height;
    // For 8.5 by 11 inches, 3060 becomes 2550 and 3960 becomes 3300.
    if (paper == qr::kCustomPaperId) {
        // Custom sizes are kept in 1/360 inch; the table and the scaling below work in 1/300.
        w = static_cast<int32_t>(std::lround(kq_CustomPageSizeWidth * 300.0 / 360.0));
        h = static_cast<int32_t>(std::lround(kq_CustomPageSizeHeight * 300.0 / 360.0));
    }

    record->print_width = w - kBorder;
    record->print_height = h - kBorder;
    print->src_paper_size = {w, h};
    print->src_print_area = print->src_print_area_ex = {w - kBorder, h - kBorder};

    // Factors from 1/300 inch to source dots: 360 dpi gives 1.2 and 600 dpi gives 2.0. They rely
    // on the resolution written by the MediaType handler.
    const double sx = print->src_resolution.x / 300.0;
    const double sy = print->src_resolution.y / 300.0;
    // Added before truncation, 0.5 rounds to the nearest dot; with QR_EXO_QR set the area is cut
    // off instead.
    const double r = (print->ex_option & QR_EXO_QR) != 0 ? 0.0 : 0.5;
    record->print_width = trunc_scaled((w - kBorder) * sx);
    record->print_height = trunc_scaled((h - kBorder) * sy);
    print->src_paper_size = {trunc_scaled(w * sx), trunc_scaled(h * sy)};
    print->src_margin = {0, trunc_scaled(kTopMargin * sy)};
    // The page record's size above is truncated without r, so the two can differ by a dot: 2483 x
    // 1.2 = 2979.6 gives 2979 there and 2980 here.
    print->src_print_area = {trunc_scaled((w - kBorder) * sx + r), trunc_scaled((h - kBorder) * sy + r)};
    print->src_print_area_ex = print->src_print_area;
    record->page_width = record->print_width;
    record->page_height = record->print_height;

    // With trim data the printed size comes from the trim area instead of the paper. The areas are
    // scaled in place, so they must hold 1/300 inch values on entry and a trim record must be
    // converted once only.
    if (print->lpTrimInfo != nullptr) {
        tagTRIMINFO *trim = print->lpTrimInfo;
        trim->src_t4base_parea = {trunc_scaled(trim->src_t4base_parea.x * sx),
                                  trunc_scaled(trim->src_t4base_parea.y * sy)};
        trim->src_t4base_parea_ex = {trunc_scaled(trim->src_t4base_parea_ex.x * sx),
                                     trunc_scaled(trim->src_t4base_parea_ex.y * sy)};
        record->print_width = trim->src_t4base_parea_ex.x;
        record->print_height = trim->src_t4base_parea_ex.y;
        record->page_width = record->print_width;
        record->page_height = record->print_height;
    }
    return 0;
}

int32_t kq_check_and_set_AutoCut(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *, qrcgPageRecord *)
{
    // Sets or clears the bit outright, so an earlier conversion of the same record has no
    // influence.
    if (v == kOn)
        print->ex_option |= QR_EXO_AC;
    else
        print->ex_option &= ~QR_EXO_AC;
    return 0;
}

int32_t kq_check_and_set_BlackDensity(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *, qrcgPageRecord *)
{
    tagMEDIAOPT_8 *media = print->lpMediaOpt;
    if (media == nullptr) return kErrConvert;
    const int32_t d = density_duty(v);
    // In format 0 the black ink is entry 0 and the next three entries go back to neutral. In
    // format 101 black is entry 3, and entries 0 to 2 are left to the ColorDensity handler.
    if (print->prt_format == 0) {
        media->multi_duty[0] = d;
        media->multi_duty[1] = media->multi_duty[2] = media->multi_duty[3] = kDutyUnchanged;
    } else if (print->prt_format == 101) {
        media->multi_duty[3] = d;
    }
    return 0;
}

int32_t kq_check_and_set_ColorDensity(int32_t v, tagPRTSTRUCT3_12 *print, tagHTSTRUCT3_5 *, qrcgPageRecord *)
{
    tagMEDIAOPT_8 *media = print->lpMediaOpt;
    if (media == nullptr) return kErrConvert;
    // Entry 0 is left alone here because it holds the black density in this format.
    if (print->prt_format == 0) {
        media->multi_duty[1] = media->multi_duty[2] = media->multi_duty[3] = kDutyUnchanged;
    } else if (print->prt_format == 101) {
        const int32_t d = density_duty(v);
        media->multi_duty[0] = media->multi_duty[1] = media->multi_duty[2] = d;
        // Must follow the assignment above, which would otherwise overwrite the zero. It switches
        // entry 2 off whatever density was chosen.
        if (stored("Color") == kYellowBack) media->multi_duty[2] = 0;
    }
    return 0;
}

// ---- page attributes ----------------------------------------------------------------------------

extern "C" int32_t converter_get_page_attribute(int32_t attribute, int32_t *value, const qrcgPageRecord *page)
{
    if (value == nullptr || page == nullptr) return -1;
    int32_t flag = 0;
    // For a job with release_job set, the flag is 1 on even page counters (0, 2, 4) unless
    // alternate_page is set. Other jobs take it from fixed_page.
    if (page->release_job != 0)
        flag = (page->alternate_page == 0 && page->page_counter % 2 == 0) ? 1 : 0;
    else
        flag = page->fixed_page != 0 ? 1 : 0;
    switch (attribute) {
    case 0: *value = page->page_width; return 0;
    case 1: *value = page->page_height; return 0;
    case 2: *value = flag; return 0;
    // Page mode 1 forces the answer to 1; otherwise it equals attribute 2.
    case 3: *value = page->page_mode == 1 ? 1 : flag; return 0;
    // An unknown attribute leaves the caller's value unchanged.
    default: return -1;
    }
}

namespace qr {

int32_t stored_option_value(const char *keyword)
{
    // Null gives the same answer as an unknown keyword or an option that was never set.
    return keyword != nullptr ? stored(keyword) : kUnset;
}
int32_t custom_page_width()
{
    // In 1/360 inch, and 0 until a custom size has been converted.
    return kq_CustomPageSizeWidth;
}
int32_t custom_page_height()
{
    return kq_CustomPageSizeHeight;
}

} // namespace qr
