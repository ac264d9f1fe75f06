/*
 * Keeps a record that tells, for each nozzle line, its head kind, its colour code and how far it
 * is shifted by the chips in use. The record is allocated, sized by
 * NLM_PrepareBeforeLoadingResource, filled from the resource and given its colour codes;
 * NLM_SetChipUsed then turns chip lists into line shifts, for which the head kinds must already be
 * loaded. Queries by colour find the first line with that code and read its shift or head kind.
 */
#include "passengine/nozzle_line_map.h"

namespace irac {

int32_t first_line_with_code(const uint8_t *codes, int32_t lines, uint8_t colour)
{
    if (!codes) return 0;
    for (int32_t i = 0; i < lines; ++i)
        if (codes[i] == colour) return i;
    return 0;
}

int32_t store_codes_reversed(uint8_t *table, int32_t lines, int32_t n, const uint8_t *codes, int32_t too_few)
{
    if (lines <= 0 || !table) return 0;
    if (n < lines || !codes) return too_few;
    // With three lines and five codes the table takes codes 4, 3 and 2; codes 0 and 1 are left
    // out.
    for (int32_t i = 0; i < lines; ++i) table[i] = codes[n - 1 - i];
    return 0;
}

int32_t store_codes_split(uint8_t *table, int32_t lines, int32_t groups, int32_t size, const uint8_t *codes,
                          int32_t no_groups, int32_t too_few)
{
    if (lines <= 0 || !table) return 0;
    if (groups <= 0) return no_groups;
    // The product is taken in 64 bits, so large counts cannot overflow and pass the test.
    if (size <= 0 || static_cast<int64_t>(groups) * size < lines || !codes) return too_few;
    // Codes past the table's lines are cut: the table holds exactly `lines`.
    for (int32_t i = 0; i < groups; ++i) {
        // Two groups of three, a b c d e f, are stored as d e f a b c: groups change places but
        // keep their inner order. A table of four lines gets d e f a.
        const uint8_t *group = codes + static_cast<int64_t>(groups - 1 - i) * size;
        for (int32_t k = 0; k < size; ++k) {
            const int64_t line = static_cast<int64_t>(i) * size + k;
            if (line >= lines) return 0;
            table[line] = group[k];
        }
    }
    return 0;
}

int32_t NLM_Allocate(NlmRecord **out, const IracServices &s)
{
    *out = alloc_array<NlmRecord>(s, 1);
    if (!*out) return NLM_ERR_RECORD;
    (*out)->services = s;
    return 0;
}

void NLM_Free(NlmRecord **rec, const IracServices &s)
{
    if (!rec || !*rec) return;
    NlmRecord *r = *rec;
    release(s, r->head_kinds);
    release(s, r->colour_codes);
    release(s, r->chips[0]);
    release(s, r->chips[1]);
    release(s, r->line_shifts);
    release(s, *rec);
}

int32_t NLM_PrepareBeforeLoadingResource(int16_t heads, int16_t lines, uint8_t present, NlmRecord *rec)
{
    rec->head_count = heads;
    rec->line_count = lines;
    rec->present = present;
    if (lines > 0) {
        rec->head_kinds = alloc_array<int16_t>(rec->services, lines);
        if (!rec->head_kinds) return NLM_ERR_HEAD_KINDS;
        rec->colour_codes = alloc_array<uint8_t>(rec->services, lines);
        if (!rec->colour_codes) return NLM_ERR_COLOUR_CODES;
    }
    rec->valid = present;
    return 0;
}

void NLM_SetArrayOfHeadKindOfNozzleLineExistence(uint8_t flag, NlmRecord *rec)
{
    // Changes present alone: valid keeps the flag given to NLM_PrepareBeforeLoadingResource, so
    // NLM_IsValid does not follow this call.
    rec->present = flag;
}

int32_t NLM_LoadHeadKindOfNozzleLine(ResourceCursor &cur, NlmRecord *rec)
{
    // Without the section nothing is read, so the cursor stays where it is.
    if (!rec->present || rec->line_count <= 0 || !rec->head_kinds) return 0;
    cur.i16s(rec->head_kinds, rec->line_count);
    for (int32_t i = 0; i < rec->line_count; ++i)
        if (rec->head_kinds[i] == 2) rec->has_kind2 = 1;
    return 0;
}

const int16_t *NLM_GetHeadKindOfNozzleLinePointer(int16_t *count, uint8_t *present, const NlmRecord *rec)
{
    if (count) *count = rec->line_count;
    if (present) *present = rec->present;
    return rec->head_kinds;
}

int32_t NLM_SetPrclColorCodeInOrderOfNozzleLine(int32_t n, const uint8_t *codes, NlmRecord *rec)
{
    return store_codes_reversed(rec->colour_codes, rec->line_count, n, codes, NLM_ERR_CODE_COUNT);
}

int32_t NLM_SetPrclColorCodeInOrderOfNozzleLineForSplit(int32_t groups, int32_t size, const uint8_t *codes,
                                                        NlmRecord *rec)
{
    return store_codes_split(rec->colour_codes, rec->line_count, groups, size, codes, NLM_ERR_SPLIT_NO_GROUPS,
                             NLM_ERR_SPLIT_CODE_COUNT);
}

// Works on one head kind per call: only the lines of that kind get a new shift, the others keep
// theirs.
int32_t NLM_SetChipUsed(int32_t kind, int32_t count, const int16_t *chips, NlmRecord *rec)
{
    if (kind != 1 && kind != 2) return 0; // outside the interface: nothing to do
    const IracServices &s = rec->services;
    if (!rec->line_shifts && rec->line_count > 0) {
        rec->line_shifts = alloc_array<int16_t>(s, rec->line_count);
        if (!rec->line_shifts) return NLM_ERR_LINE_SHIFTS;
    }
    const int k = kind - 1;
    release(s, rec->chips[k]);
    // The count is zeroed before the new list is allocated, so a failure leaves
    // NLM_GetUseHeadRange an empty list and not a count without chips.
    rec->chip_count[k] = 0;
    int16_t largest = 0;
    if (count > 0 && chips) {
        if (count > INT16_MAX) count = INT16_MAX;
        rec->chips[k] = alloc_array<int16_t>(s, static_cast<uint64_t>(count));
        if (!rec->chips[k]) return NLM_ERR_CHIP_LIST;
        largest = chips[0];
        for (int32_t i = 0; i < count; ++i) {
            rec->chips[k][i] = chips[i];
            if (chips[i] > largest) largest = chips[i];
        }
        rec->chip_count[k] = static_cast<int16_t>(count);
        // With four heads and chips 0, 1 and 2 the shift is 4 - 1 - 2 = 1; it is 0 when the last
        // head is in use.
        rec->kind_shift[k] = static_cast<int16_t>(rec->head_count - 1 - largest);
    } else {
        rec->kind_shift[k] = 0;
    }
    for (int32_t i = 0; i < rec->line_count; ++i) {
        const int16_t line_kind = rec->head_kinds ? rec->head_kinds[i] : 0;
        if (line_kind == kind) {
            rec->line_shifts[i] = rec->kind_shift[k];
            // Lines of kind 2 supply the base line if there are any, otherwise those of kind 1.
            // Later lines overwrite earlier ones, so the last match stays.
            if ((kind == 1 && !rec->has_kind2) || (kind == 2 && rec->has_kind2))
                rec->base_line = static_cast<int16_t>(i);
        }
    }
    rec->chips_set = 1;
    return 0;
}

int32_t NLM_IsValid(const NlmRecord *rec)
{
    return rec && rec->valid && rec->chips_set ? 1 : 0;
}

int16_t NLM_GetHeadVerticalShiftAmount(uint8_t colour, const NlmRecord *rec)
{
    // Until NLM_SetChipUsed has made the shifts, every line counts as unshifted.
    if (rec->line_count <= 0 || !rec->line_shifts) return 0;
    return rec->line_shifts[first_line_with_code(rec->colour_codes, rec->line_count, colour)];
}

int16_t NLM_GetBaseHeadVerticalShiftAmount(const NlmRecord *rec)
{
    if (rec->line_count <= 0 || !rec->line_shifts || rec->base_line >= rec->line_count) return 0;
    return rec->line_shifts[rec->base_line];
}

int16_t NLM_GetHeadTopShiftAmount(uint8_t colour, const NlmRecord *rec)
{
    // A base shift of 1 and a colour shift of 3 give -2.
    return static_cast<int16_t>(NLM_GetBaseHeadVerticalShiftAmount(rec) - NLM_GetHeadVerticalShiftAmount(colour, rec));
}

int16_t NLM_GetUseHeadRange(uint8_t colour, int16_t *first, int16_t *last, const NlmRecord *rec)
{
    int16_t kind = 1;
    if (rec->line_count > 0 && rec->head_kinds)
        kind = rec->head_kinds[first_line_with_code(rec->colour_codes, rec->line_count, colour)];
    // Any kind other than 2 is answered from the list of kind 1.
    const int k = kind == 2 ? 1 : 0;
    // An empty chip list is outside the interface; answer an empty range.
    int16_t f = 0, l = 0;
    if (rec->chip_count[k] > 0) {
        // The bounds are the first and last entries as given, without sorting, so they span the
        // chips only if the list is in ascending order.
        f = rec->chips[k][0];
        l = rec->chips[k][rec->chip_count[k] - 1];
    }
    if (first) *first = f;
    if (last) *last = l;
    return l;
}

} // namespace irac
