// NLM: head kind of each nozzle line and, once the chips in use are set, a
// vertical shift per nozzle line in head positions.
#ifndef QRELL_PASSENGINE_NOZZLE_LINE_MAP_H
#define QRELL_PASSENGINE_NOZZLE_LINE_MAP_H

#include "passengine/irac_services.h"

namespace irac {

enum : int32_t {
    NLM_ERR_RECORD = 980, // record allocation
    NLM_ERR_HEAD_KINDS = 981,
    NLM_ERR_CHIP_LIST = 982,
    NLM_ERR_LINE_SHIFTS = 983,
    NLM_ERR_COLOUR_CODES = 984,
    NLM_ERR_CODE_COUNT = 985,
    NLM_ERR_SPLIT_NO_GROUPS = 986,
    NLM_ERR_SPLIT_CODE_COUNT = 987,
};

struct NlmRecord {
    uint8_t valid;
    int16_t head_count;
    int16_t line_count;
    int16_t *head_kinds;
    uint8_t present;
    uint8_t *colour_codes;
    uint8_t chips_set;
    int16_t chip_count[2];
    int16_t *chips[2];
    int16_t kind_shift[2];
    int16_t *line_shifts;
    uint8_t has_kind2;
    int16_t base_line;
    IracServices services;
};

int32_t NLM_Allocate(NlmRecord **out, const IracServices &s);
void NLM_Free(NlmRecord **rec, const IracServices &s);
int32_t NLM_PrepareBeforeLoadingResource(int16_t heads, int16_t lines, uint8_t present, NlmRecord *rec);
void NLM_SetArrayOfHeadKindOfNozzleLineExistence(uint8_t flag, NlmRecord *rec);
int32_t NLM_LoadHeadKindOfNozzleLine(ResourceCursor &cur, NlmRecord *rec);
const int16_t *NLM_GetHeadKindOfNozzleLinePointer(int16_t *count, uint8_t *present, const NlmRecord *rec);
int32_t NLM_SetPrclColorCodeInOrderOfNozzleLine(int32_t n, const uint8_t *codes, NlmRecord *rec);
int32_t NLM_SetPrclColorCodeInOrderOfNozzleLineForSplit(int32_t groups, int32_t size, const uint8_t *codes,
                                                        NlmRecord *rec);
int32_t NLM_SetChipUsed(int32_t kind, int32_t count, const int16_t *chips, NlmRecord *rec);
int32_t NLM_IsValid(const NlmRecord *rec);
int16_t NLM_GetHeadVerticalShiftAmount(uint8_t colour, const NlmRecord *rec);
int16_t NLM_GetBaseHeadVerticalShiftAmount(const NlmRecord *rec);
int16_t NLM_GetHeadTopShiftAmount(uint8_t colour, const NlmRecord *rec);
int16_t NLM_GetUseHeadRange(uint8_t colour, int16_t *first, int16_t *last, const NlmRecord *rec);

// Index of the first line carrying the colour code; 0 when none.  Shared by
// the nozzle-line tables, which all look lines up this way.
int32_t first_line_with_code(const uint8_t *codes, int32_t lines, uint8_t colour);

// The two colour-code orders of the nozzle-line tables: plain (the last code
// belongs to line 0) and split (groups of size codes in reverse group order).
// Return 0, or the module's "too few codes" / "no groups" status.
int32_t store_codes_reversed(uint8_t *table, int32_t lines, int32_t n, const uint8_t *codes, int32_t too_few);
int32_t store_codes_split(uint8_t *table, int32_t lines, int32_t groups, int32_t size, const uint8_t *codes,
                          int32_t no_groups, int32_t too_few);

} // namespace irac

#endif
