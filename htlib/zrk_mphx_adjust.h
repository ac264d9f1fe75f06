// Monochrome-photo tone adjustment: the host's tone curve (brightness, contrast, tonality, maximum
// density, highlight point, gamma) is composed with the monochrome-photo LUT, the toning inks are
// scaled by a colour-circle position, and a total-ink limit is enforced.
#ifndef QRELL_HTLIB_ZRK_MPHX_ADJUST_H
#define QRELL_HTLIB_ZRK_MPHX_ADJUST_H

#include <cstdint>

struct ZRKMemMgr;
struct ZRKLutMPHXInfo;

// Option-info words 7 to 15.
struct ZRKMPHXParams {
    int32_t circle_x, circle_y;
    int32_t mono_gamma;
    int32_t brightness, contrast;
    int32_t shadow_tonality, highlight_tonality;
    int32_t max_od;
    int32_t highlight_point;
};

// 0, or 1 for a null argument, a setting out of range, a bad control rate, missing toning inks, a
// negative toning factor or no memory; nothing is changed on failure.
int32_t ZRKAdjustColorMPHX(ZRKLutMPHXInfo *lut, const ZRKMPHXParams *params, ZRKMemMgr *mem);

// Sorts six positions ascending and applies every exchange to the values as well.
void ZRKMPHXSort(int32_t *positions, int32_t *values);

// The tone curve of the settings (256 values, 0 to 1) and whether any of its steps ran.
bool ZRKMPHXToneCurve(const ZRKMPHXParams *params, int32_t lutGamma, double *curve);

#endif
