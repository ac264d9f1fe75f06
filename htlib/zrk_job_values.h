// Per-job values of a halftone-library instance: set at creation and through the set-value entry,
// read by pointer by the colour-conversion controller and the per-job data set.
#ifndef QRELL_HTLIB_ZRK_JOB_VALUES_H
#define QRELL_HTLIB_ZRK_JOB_VALUES_H

#include <cstdint>

#include "htlib/zrk_records.h"

struct ZRKJobValues {
    int32_t duty0[12];                   // intent 0 duty factors (1/1024) or a DUTY_FACTOR_MODE block
    int32_t duty1[12];                   // the same for intent 1
    ZRKColorCvtWPrintParam wprint_param; // the white-print block, owned by colour conversion
    int32_t pattern_dither_upper0[12];   // per output ink, 0 to 255
    int32_t pattern_dither_upper1[12];
    int32_t under_white; // 0 or 1
    int32_t additional_lut0_length;
    uint8_t *additional_lut0; // private copy
    int32_t additional_lut1_length;
    uint8_t *additional_lut1;
    int32_t reduction_method; // -1 unset, 0 plain average, 1 through the double-gamma tables
    int32_t text_enhance;     // 0 off, 3 on
};

#if defined(__i386__)
static_assert(sizeof(ZRKJobValues) == 98 * 4);
#endif

#endif
