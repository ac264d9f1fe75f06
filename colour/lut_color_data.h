// The LUT tables one job hands to its colour conversion. The records themselves are built by the
// halftone library (htlib/zrk_records.h); colour conversion only reads them.
#ifndef QRELL_COLOUR_LUT_COLOR_DATA_H
#define QRELL_COLOUR_LUT_COLOR_DATA_H

#include <cstdint>

#include "htlib/zrk_records.h"

// The tables one job hands to its colour conversion: what the per-job data set answers for the
// 3D, 4D and monochrome LUT of each intent (null where it has none) and the packed user-colour
// table (256 nodes, or null).
struct ZRKColorCvtLutSet {
    const ZRKPRCL2LutColorData *lut3D[2];
    const ZRKPRCL2LutColorData *lut4D[2];
    const ZRKPRCL2LutMPHXData *lutMPHX[2];
    const uint32_t *userTable;
};

#endif
