/*
 * Decides whether a layer of a colour is barred from printing in the current discharge timing,
 * using tables kept in one record. The record is allocated, sized by nozzle line count, then
 * filled with head kinds, colour codes and per-timing layer lists; sizing comes first because the
 * fill steps use its arrays and count. The judgement maps the colour to a nozzle line, tests that
 * line against the kind 2 list, then searches the timing's layers. Failed allocations return
 * RLS_ERR codes, while malformed resource data is flagged on the cursor.
 */
#include "passengine/discharge_timing.h"

#include "passengine/nozzle_line_map.h"

namespace irac {

int32_t RLS_Allocate(RlsRecord **out, const IracServices &s)
{
    *out = alloc_array<RlsRecord>(s, 1);
    if (!*out) return RLS_ERR_RECORD;
    (*out)->services = s;
    return 0;
}

void RLS_Free(RlsRecord **rec, const IracServices &s)
{
    if (!rec || !*rec) return;
    RlsRecord *r = *rec;
    if (r->areas)
        for (int32_t i = 0; i < r->area_count; ++i) release(s, r->areas[i].layers);
    release(s, r->areas);
    release(s, r->head_kinds);
    release(s, r->colour_codes);
    release(s, r->kind2_lines);
    release(s, *rec);
}

int32_t RLS_PrepareBeforeLoadingModelResource(int16_t lines, uint8_t present, RlsRecord *rec)
{
    rec->line_count = lines;
    rec->present = present;
    if (lines > 0) {
        rec->head_kinds = alloc_array<int16_t>(rec->services, lines);
        if (!rec->head_kinds) return RLS_ERR_HEAD_KINDS;
        rec->colour_codes = alloc_array<uint8_t>(rec->services, lines);
        if (!rec->colour_codes) return RLS_ERR_COLOUR_CODES;
    }
    // Set last, so a failed allocation above returns before the record is marked valid.
    rec->valid = present;
    return 0;
}

int32_t RLS_CopyHeadKindOfNozzleLine(const int16_t *kinds, int16_t count, uint8_t present, RlsRecord *rec)
{
    if (!present || !kinds || !rec->head_kinds) return 0;
    // A shorter source leaves the remaining lines' kinds untouched; a longer one is cut to the
    // size of head_kinds.
    const int32_t n = count < rec->line_count ? count : rec->line_count;
    int32_t kind2 = 0;
    for (int32_t i = 0; i < n; ++i) {
        rec->head_kinds[i] = kinds[i];
        if (kinds[i] == 2) ++kind2;
    }
    // Dropping the old list and count first lets a repeated call rebuild the list instead of
    // appending to it.
    release(rec->services, rec->kind2_lines);
    rec->kind2_count = 0;
    if (kind2 > 0) {
        rec->kind2_lines = alloc_array<int16_t>(rec->services, kind2);
        if (!rec->kind2_lines) return RLS_ERR_KIND2_LIST;
        for (int32_t i = 0; i < n; ++i)
            if (rec->head_kinds[i] == 2) rec->kind2_lines[rec->kind2_count++] = static_cast<int16_t>(i);
    }
    return 0;
}

void RLS_SetArrayOfNozzleAreaOfDischargeTimingExistence(uint8_t flag, RlsRecord *rec)
{
    rec->areas_present = flag;
}

int32_t RLS_LoadNozzleAreaOfEachDischargeTiming(ResourceCursor &cur, RlsRecord *rec)
{
    if (!rec->areas_present) return 0;
    const int16_t t = cur.i16();
    // Malformed data returns 0 just as success does, so the caller has to look at the cursor's
    // failed state.
    if (cur.failed() || t < 0) return (cur.fail(), 0);
    if (t == 0) return 0;
    rec->areas = alloc_array<RlsArea>(rec->services, t);
    if (!rec->areas) return RLS_ERR_AREAS;
    // Set before the lists are loaded, so RLS_Free also reaches those already allocated when a
    // later one fails.
    rec->area_count = t;
    for (int32_t i = 0; i < t; ++i) {
        const int16_t k = cur.i16();
        // Requiring k two-byte entries to remain before allocating keeps a bad count from sizing
        // the list.
        if (cur.failed() || k < 0 || !cur.has(uint64_t(k) * 2)) return (cur.fail(), 0);
        if (k > 0) {
            rec->areas[i].layers = alloc_array<int16_t>(rec->services, k);
            if (!rec->areas[i].layers) return RLS_ERR_AREA_LIST;
            cur.i16s(rec->areas[i].layers, k);
        }
        rec->areas[i].count = k;
    }
    return 0;
}

int32_t RLS_SetPrclColorCodeInOrderOfNozzleLine(int32_t n, const uint8_t *codes, RlsRecord *rec)
{
    return store_codes_reversed(rec->colour_codes, rec->line_count, n, codes, RLS_ERR_CODE_COUNT);
}

int32_t RLS_SetPrclColorCodeInOrderOfNozzleLineForSplit(int32_t groups, int32_t size, const uint8_t *codes,
                                                        RlsRecord *rec)
{
    return store_codes_split(rec->colour_codes, rec->line_count, groups, size, codes, RLS_ERR_SPLIT_NO_GROUPS,
                             RLS_ERR_SPLIT_CODE_COUNT);
}

int32_t RLS_SetDischargeTiming(int16_t timing, RlsRecord *rec)
{
    rec->timing = timing;
    rec->timing_set = 1;
    return 0;
}

int32_t RLS_IsValid(const RlsRecord *rec)
{
    return rec && rec->valid && rec->timing_set ? 1 : 0;
}

int32_t RLS_JudgedDisableNozzleArea(uint8_t colour, int16_t layer, const RlsRecord *rec)
{
    int32_t area;
    // With timing 2 and area 1 listing layers 3 and 5, a colour on a kind 2 line gets 0 for layer
    // 5 and 1 for layer 4. Timings other than 1 and 2 disable nothing.
    if (rec->timing == 1)
        area = 0;
    else if (rec->timing == 2)
        area = 1;
    else
        return 0;
    const int32_t line = first_line_with_code(rec->colour_codes, rec->line_count, colour);
    bool kind2_line = false;
    for (int32_t i = 0; i < rec->kind2_count; ++i)
        if (rec->kind2_lines[i] == line) kind2_line = true;
    if (rec->kind2_count <= 0 || !kind2_line) return 0;
    // A kind 2 line without a layer list for this timing is disabled for every layer.
    if (area >= rec->area_count || !rec->areas || rec->areas[area].count <= 0) return 1;
    const RlsArea &a = rec->areas[area];
    for (int32_t i = 0; i < a.count; ++i)
        if (a.layers[i] == layer) return 0;
    return 1;
}

} // namespace irac
