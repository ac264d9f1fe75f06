// RLS: for the nozzle lines of head kind 2, the layer numbers that may print
// in each of two discharge timings.
#ifndef QRELL_PASSENGINE_DISCHARGE_TIMING_H
#define QRELL_PASSENGINE_DISCHARGE_TIMING_H

#include "passengine/irac_services.h"

namespace irac {

// Each failure has its own value, and 0 means success, so a returned code identifies the step that
// failed.
enum : int32_t {
    RLS_ERR_RECORD = 990, // record allocation
    RLS_ERR_HEAD_KINDS = 991,
    RLS_ERR_AREAS = 992,
    RLS_ERR_AREA_LIST = 993,
    RLS_ERR_KIND2_LIST = 994,
    RLS_ERR_COLOUR_CODES = 995,
    RLS_ERR_CODE_COUNT = 996,
    RLS_ERR_SPLIT_NO_GROUPS = 997,
    RLS_ERR_SPLIT_CODE_COUNT = 998,
};

// Layers allowed in one timing; the list belongs to the record and is not allocated when count is
// 0.
struct RlsArea {
    int16_t count;
    int16_t *layers;
};

struct RlsRecord {
    // Copy of present, made once the line arrays exist; RLS_IsValid also wants timing_set.
    uint8_t valid;
    int16_t line_count;
    int16_t *head_kinds;
    uint8_t present;
    uint8_t *colour_codes;
    int16_t area_count;
    // Indexed by timing minus 1: timing 1 reads areas[0], timing 2 reads areas[1].
    RlsArea *areas;
    uint8_t areas_present;
    int16_t timing;
    uint8_t timing_set;
    int16_t kind2_count;
    // Indexes of the lines whose head kind is 2, in ascending order; kinds 1, 2, 2 give 1, 2.
    int16_t *kind2_lines;
    IracServices services;
};

int32_t RLS_Allocate(RlsRecord **out, const IracServices &s);
void RLS_Free(RlsRecord **rec, const IracServices &s);
int32_t RLS_PrepareBeforeLoadingModelResource(int16_t lines, uint8_t present, RlsRecord *rec);
int32_t RLS_CopyHeadKindOfNozzleLine(const int16_t *kinds, int16_t count, uint8_t present, RlsRecord *rec);
void RLS_SetArrayOfNozzleAreaOfDischargeTimingExistence(uint8_t flag, RlsRecord *rec);
int32_t RLS_LoadNozzleAreaOfEachDischargeTiming(ResourceCursor &cur, RlsRecord *rec);
int32_t RLS_SetPrclColorCodeInOrderOfNozzleLine(int32_t n, const uint8_t *codes, RlsRecord *rec);
int32_t RLS_SetPrclColorCodeInOrderOfNozzleLineForSplit(int32_t groups, int32_t size, const uint8_t *codes,
                                                        RlsRecord *rec);
int32_t RLS_SetDischargeTiming(int16_t timing, RlsRecord *rec);
int32_t RLS_IsValid(const RlsRecord *rec);
// Returns 1 when the layer must not print, 0 otherwise; it does not check RLS_IsValid itself.
int32_t RLS_JudgedDisableNozzleArea(uint8_t colour, int16_t layer, const RlsRecord *rec);

} // namespace irac

#endif
