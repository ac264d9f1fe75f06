// YDS: head column of each nozzle line and, once correction arrays are set,
// a vertical shift per nozzle line and column.
#ifndef QRELL_PASSENGINE_VERTICAL_CORRECTION_H
#define QRELL_PASSENGINE_VERTICAL_CORRECTION_H

#include "passengine/irac_services.h"

namespace irac {

// Results of the YDS functions other than 0, which means success. The allocation codes tell which
// array could not be obtained.
enum : int32_t {
    YDS_ERR_RECORD = 970, // record allocation
    YDS_ERR_HEAD_COLUMNS = 971,
    YDS_ERR_VALUE_LIST = 972,
    YDS_ERR_DIVISOR_LIST = 973,
    YDS_ERR_VALUE_ARRAY = 974,
    YDS_ERR_DIVISOR_ARRAY = 975,
    YDS_ERR_SHIFT_TABLE = 976,
    YDS_ERR_COLOUR_CODES = 977,
    YDS_ERR_CODE_COUNT = 1001,
    YDS_ERR_SPLIT_NO_GROUPS = 1002,
    YDS_ERR_SPLIT_CODE_COUNT = 1003,
    YDS_ERR_BAD_CORRECTION = 978, // column outside the arrays or a zero divisor
};

struct YdsRecord {
    // Tells only that the resource had both parts; YDS_IsValid also asks for correction_set.
    uint8_t valid;
    int16_t line_count;
    int16_t resolution;
    uint8_t resolution_present;
    // One entry per nozzle line, used as the first index into values and divisors.
    int16_t *head_columns;
    uint8_t column_present;
    uint8_t *colour_codes;
    // Set at the end of YDS_SetCorrectionArray, also when it was given zero columns or values.
    uint8_t correction_set;
    // Length of the values and divisors lists; each array in them holds value_count entries.
    int16_t column_count;
    int16_t value_count;
    int16_t **values;
    int16_t **divisors;
    // Row length of shifts, equal to the value_count of the last accepted correction.
    int16_t stride;
    // line_count rows of stride entries, in the order of the nozzle lines.
    int16_t *shifts;
    // Starts as resolution and is multiplied by the group size of a split; the shifts are computed
    // from this one.
    int16_t working_resolution;
    IracServices services;
};

int32_t YDS_Allocate(YdsRecord **out, const IracServices &s);
void YDS_Free(YdsRecord **rec, const IracServices &s);
void YDS_FreeArrayOfInputCorrection(YdsRecord *rec);
int32_t YDS_PrepareBeforeLoadingResource(int16_t lines, uint8_t resolution_present, uint8_t column_present,
                                         YdsRecord *rec);
int32_t YDS_LoadResolutionBetweenNozzles(ResourceCursor &cur, YdsRecord *rec);
int32_t YDS_LoadHeadColumnOfNozzleLine(ResourceCursor &cur, YdsRecord *rec);
int32_t YDS_SetPrclColorCodeInOrderOfNozzleLine(int32_t n, const uint8_t *codes, YdsRecord *rec);
int32_t YDS_SetPrclColorCodeInOrderOfNozzleLineForSplit(int32_t groups, int32_t size, const uint8_t *codes,
                                                        YdsRecord *rec);
int32_t YDS_SetCorrectionArray(int16_t n, int16_t c, const int16_t *const *values, const int16_t *const *divisors,
                               YdsRecord *rec);
int32_t YDS_IsValid(const YdsRecord *rec);
int16_t YDS_GetShiftAmount(uint8_t colour, int32_t head, const YdsRecord *rec);

} // namespace irac

#endif
