/*
 * Holds the data for shifting nozzle lines vertically in one YdsRecord and answers shift queries
 * from it. YDS_PrepareBeforeLoadingResource sizes the per-line arrays, the two load functions read
 * the resource into the record, and the colour code setters label the lines.
 * YDS_SetCorrectionArray then turns the caller's values into a shift table that YDS_GetShiftAmount
 * reads. The resolution must be loaded, and a split applied, before the correction arrays are set,
 * because the shifts are computed there with the working resolution of that moment.
 */
#include "passengine/vertical_correction.h"

#include "passengine/nozzle_line_map.h"

namespace irac {

int32_t YDS_Allocate(YdsRecord **out, const IracServices &s)
{
    *out = alloc_array<YdsRecord>(s, 1);
    if (!*out) return YDS_ERR_RECORD;
    (*out)->services = s;
    // The record carries its own copy of the services, and the later calls allocate and release
    // through that copy.
    return 0;
}

// column_count is the length of both pointer lists, so this has to run before that count is
// overwritten. Either list can be null, for example when the second list allocation in
// YDS_SetCorrectionArray failed.
void YDS_FreeArrayOfInputCorrection(YdsRecord *rec)
{
    const IracServices &s = rec->services;
    for (int32_t k = 0; k < rec->column_count; ++k) {
        if (rec->values) release(s, rec->values[k]);
        if (rec->divisors) release(s, rec->divisors[k]);
    }
    release(s, rec->values);
    release(s, rec->divisors);
}

void YDS_Free(YdsRecord **rec, const IracServices &s)
{
    if (!rec || !*rec) return;
    YdsRecord *r = *rec;
    YDS_FreeArrayOfInputCorrection(r);
    release(s, r->head_columns);
    release(s, r->colour_codes);
    release(s, r->shifts);
    // The record goes last, since the releases above read their pointers, the column count and the
    // services out of it.
    release(s, *rec);
}

int32_t YDS_PrepareBeforeLoadingResource(int16_t lines, uint8_t resolution_present, uint8_t column_present,
                                         YdsRecord *rec)
{
    rec->line_count = lines;
    rec->resolution_present = resolution_present;
    rec->column_present = column_present;
    // With zero or fewer lines nothing is allocated and the call still succeeds.
    if (lines > 0) {
        rec->head_columns = alloc_array<int16_t>(rec->services, lines);
        if (!rec->head_columns) return YDS_ERR_HEAD_COLUMNS;
        rec->colour_codes = alloc_array<uint8_t>(rec->services, lines);
        if (!rec->colour_codes) return YDS_ERR_COLOUR_CODES;
    }
    // A resource that lacks either part leaves the record not valid, whatever corrections are set
    // later.
    rec->valid = resolution_present && column_present ? 1 : 0;
    return 0;
}

int32_t YDS_LoadResolutionBetweenNozzles(ResourceCursor &cur, YdsRecord *rec)
{
    // An absent resolution is no error: nothing is read from the cursor and the call succeeds.
    if (!rec->resolution_present) return 0;
    rec->resolution = cur.i16();
    rec->working_resolution = rec->resolution;
    return 0;
}

int32_t YDS_LoadHeadColumnOfNozzleLine(ResourceCursor &cur, YdsRecord *rec)
{
    if (!rec->column_present || rec->line_count <= 0 || !rec->head_columns) return 0;
    cur.i16s(rec->head_columns, rec->line_count);
    return 0;
}

int32_t YDS_SetPrclColorCodeInOrderOfNozzleLine(int32_t n, const uint8_t *codes, YdsRecord *rec)
{
    return store_codes_reversed(rec->colour_codes, rec->line_count, n, codes, YDS_ERR_CODE_COUNT);
}

int32_t YDS_SetPrclColorCodeInOrderOfNozzleLineForSplit(int32_t groups, int32_t size, const uint8_t *codes,
                                                        YdsRecord *rec)
{
    const int32_t st = store_codes_split(rec->colour_codes, rec->line_count, groups, size, codes,
                                         YDS_ERR_SPLIT_NO_GROUPS, YDS_ERR_SPLIT_CODE_COUNT);
    // Scaled only after the codes were accepted. A resolution of 300 with size 2 becomes 600,
    // while rec->resolution keeps 300.
    if (st == 0) rec->working_resolution = static_cast<int16_t>(rec->working_resolution * size);
    return st;
}

int32_t YDS_SetCorrectionArray(int16_t n, int16_t c, const int16_t *const *values, const int16_t *const *divisors,
                               YdsRecord *rec)
{
    const IracServices &s = rec->services;
    // Refuse what would index outside the arrays or divide by zero before
    // touching the stored state.
    if (n < 0 || c < 0 || (n > 0 && c > 0 && (!values || !divisors))) return YDS_ERR_BAD_CORRECTION;
    if (n > 0 && c > 0) {
        for (int32_t k = 0; k < n; ++k) {
            if (!values[k] || !divisors[k]) return YDS_ERR_BAD_CORRECTION;
            for (int32_t j = 0; j < c; ++j)
                if (divisors[k][j] == 0) return YDS_ERR_BAD_CORRECTION;
        }
        // A line's head column later indexes the copied arrays, so with n = 3 only the columns 0
        // to 2 pass.
        for (int32_t i = 0; i < rec->line_count; ++i) {
            const int16_t col = rec->head_columns ? rec->head_columns[i] : 0;
            if (col < 0 || col >= n) return YDS_ERR_BAD_CORRECTION;
        }
    }
    // Must stay ahead of the new counts below, because the old column_count tells how many arrays
    // to free. A call with the same sizes reuses the arrays.
    if (n != rec->column_count || c != rec->value_count) YDS_FreeArrayOfInputCorrection(rec);
    if (c != rec->stride || !rec->shifts) release(s, rec->shifts);
    rec->column_count = n;
    rec->value_count = c;
    rec->stride = c;
    if (n > 0 && c > 0) {
        if (!rec->values) {
            rec->values = alloc_array<int16_t *>(s, n);
            if (!rec->values) return YDS_ERR_VALUE_LIST;
        }
        if (!rec->divisors) {
            rec->divisors = alloc_array<int16_t *>(s, n);
            if (!rec->divisors) return YDS_ERR_DIVISOR_LIST;
        }
        for (int32_t k = 0; k < n; ++k) {
            if (!rec->values[k] && !(rec->values[k] = alloc_array<int16_t>(s, c))) return YDS_ERR_VALUE_ARRAY;
            if (!rec->divisors[k] && !(rec->divisors[k] = alloc_array<int16_t>(s, c))) return YDS_ERR_DIVISOR_ARRAY;
            for (int32_t j = 0; j < c; ++j) {
                rec->values[k][j] = values[k][j];
                rec->divisors[k][j] = divisors[k][j];
            }
        }
    }
    const int64_t cells = static_cast<int64_t>(rec->line_count) * c;
    if (cells > 0) {
        if (!rec->shifts && !(rec->shifts = alloc_array<int16_t>(s, cells))) return YDS_ERR_SHIFT_TABLE;
        if (n > 0) {
            for (int32_t i = 0; i < rec->line_count; ++i) {
                const int16_t col = rec->head_columns ? rec->head_columns[i] : 0;
                for (int32_t j = 0; j < c; ++j) {
                    // The product of two 16-bit values fits 32 bits, and the division truncates
                    // toward zero: 3 * 600 / 1200 gives 1, and -3 gives -1.
                    const int32_t v =
                        static_cast<int32_t>(rec->values[col][j]) * rec->working_resolution / rec->divisors[col][j];
                    rec->shifts[static_cast<int64_t>(i) * c + j] = static_cast<int16_t>(v);
                }
            }
        }
    }
    rec->correction_set = 1;
    return 0;
}

int32_t YDS_IsValid(const YdsRecord *rec)
{
    // Needs both resource parts and one completed YDS_SetCorrectionArray call; a null record
    // answers 0.
    return rec && rec->valid && rec->correction_set ? 1 : 0;
}

int16_t YDS_GetShiftAmount(uint8_t colour, int32_t head, const YdsRecord *rec)
{
    if (!rec->shifts) return 0;
    const int32_t line = rec->line_count > 0 ? first_line_with_code(rec->colour_codes, rec->line_count, colour) : 0;
    const int64_t index = static_cast<int64_t>(line) * rec->stride + head;
    // A position outside the table yields 0, the same answer as a real shift of zero; with no
    // lines the limit is 0 and nothing is read.
    if (index < 0 || index >= static_cast<int64_t>(rec->line_count) * rec->stride) return 0;
    return rec->shifts[index];
}

} // namespace irac
