// The constant kernel tables of the 3D/4D converters. A converter binds its kernel pairs once, at
// creation, from the row of its output ink count; a row without a kernel for a slot (pattern dither
// for one ink) holds null there, and a converter that would need it cannot be created.
#ifndef QRELL_COLOUR_COLOR_CVT_FUNC_TABLES_H
#define QRELL_COLOUR_COLOR_CVT_FUNC_TABLES_H

#include "colour/color_cvt_kernel.h"

extern const ColorCvtFuncEntry Color3DFuncTable[];
extern const ColorCvtFuncEntry Color3DPatternDFuncTable[];
extern const ColorCvtFuncEntry Color3DWprintFuncTable[];
extern const ColorCvtFuncEntry Color4DFuncTable[];
extern const ColorCvtFuncEntry Color4DPatternDFuncTable[];
extern const ColorCvtFuncEntry Color4DUnderWhiteFuncTable[];
extern const ColorCvtFuncEntry Color4DUnderWhitePatternDFuncTable[];
extern const ColorCvtFuncEntry Color3DUserSpecFuncTable[];
extern const ColorCvtFuncEntry Color3DUserSpecPatternDFuncTable[];
extern const ColorCvtFuncEntry Color4DUserSpecFuncTable[];
extern const ColorCvtFuncEntry Color4DUserSpecPatternDFuncTable[];
extern const ColorCvtFuncEntry Color4DUserSpecUnderWhiteFuncTable[];
extern const ColorCvtFuncEntry Color4DUserSpecUnderWhitePatternDFuncTable[];

// The set a converter is built from; tests hand in their own set to watch the dispatch.
struct ZRKColorCvtFuncTables {
    const ColorCvtFuncEntry *color3D;
    const ColorCvtFuncEntry *color3DPatternD;
    const ColorCvtFuncEntry *color3DWprint;
    const ColorCvtFuncEntry *color4D;
    const ColorCvtFuncEntry *color4DPatternD;
    const ColorCvtFuncEntry *color4DUnderWhite;
    const ColorCvtFuncEntry *color4DUnderWhitePatternD;
    const ColorCvtFuncEntry *color3DUserSpec;
    const ColorCvtFuncEntry *color3DUserSpecPatternD;
    const ColorCvtFuncEntry *color4DUserSpec;
    const ColorCvtFuncEntry *color4DUserSpecPatternD;
    const ColorCvtFuncEntry *color4DUserSpecUnderWhite;
    const ColorCvtFuncEntry *color4DUserSpecUnderWhitePatternD;
};

extern const ZRKColorCvtFuncTables kZRKColorCvtFuncTables;

#endif
