// The model's option tables: the choice tables of the eight print options, the paper-size table and
// the media-to-resolution table, with the row lookup they share.
#ifndef QRELL_CORE_OPTION_TABLES_H
#define QRELL_CORE_OPTION_TABLES_H

#include <cstddef>
#include <cstdint>

namespace qr {

struct OptionChoice {
    const char *name;
    int32_t value;
};

struct ChoiceTable {
    const OptionChoice *rows;
    int32_t count;
};

extern const ChoiceTable kq_MediaType;
extern const ChoiceTable kq_Color;
extern const ChoiceTable kq_HighSpeed;
extern const ChoiceTable kq_Mode;
extern const ChoiceTable kq_PageSize;
extern const ChoiceTable kq_AutoCut;
extern const ChoiceTable kq_BlackDensity;
extern const ChoiceTable kq_ColorDensity;

// Paper-size row; sizes in 1/300 inch.
struct PaperSizeRow {
    int32_t paper_id;
    int32_t kind;
    int32_t width;
    int32_t height;
};

// Media-to-resolution row, keyed by media code.
struct ResourceParameterRow {
    int32_t media_code;
    int32_t src_res_x, src_res_y;
    int32_t prt_res_x, prt_res_y;
    int32_t mw_type_bits;
    int32_t bit_p_color;
    int32_t black_capable;
};

// A table of rows whose first 32-bit value is the key.
struct TableDescriptor {
    const void *first_row;
    int32_t row_count;
    int32_t row_size; // bytes
};

extern const TableDescriptor TablePaperSize;
extern const TableDescriptor TableResourceParameter;

// The custom-size row of TablePaperSize.
constexpr int32_t kCustomPaperId = 256;

// Every bit a TableResourceParameter row can set in mw_type.
constexpr uint32_t kResourceParameterMwBits = 0x7;

// The first row whose first 32-bit value equals key, or null.
const void *resource_select_from(const TableDescriptor &table, int32_t key);

} // namespace qr

#endif
