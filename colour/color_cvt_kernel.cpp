#include "colour/color_cvt_kernel.h"

// Both stand in the reduction column of tables whose jobs the library refuses at job start, so
// they are never reached through it; they write nothing and record no range.
int32_t ZRKColorConvertDummy(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                             int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t, int32_t)
{
    return 0;
}

int32_t ZRKColorConvertDummyWp(const ZRKPRCL2LutColorData *const *, const void *, ZRKIntermediateData *, uint32_t,
                               int32_t, int32_t, int32_t, const uint8_t ***, const uint8_t **, int32_t, int32_t,
                               int32_t)
{
    return 0;
}
