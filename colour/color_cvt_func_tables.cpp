#include "colour/color_cvt_func_tables.h"

#include "colour/lut3d_kernels.h"

// Columns: ink count, ExpandH2NxV2, Normal, ReduceH. A null slot is a kernel not built yet.

const ColorCvtFuncEntry Color3DFuncTable[] = {
    {1, nullptr, ZRKColorConvert3D1CNormal, nullptr},
    {4, nullptr, ZRKColorConvert3D4CNormal, nullptr},
    {5, nullptr, ZRKColorConvert3D5CNormal, nullptr},
    {6, nullptr, ZRKColorConvert3D6CNormal, nullptr},
    {7, nullptr, ZRKColorConvert3D7CNormal, nullptr},
    {8, nullptr, ZRKColorConvert3D8CNormal, nullptr},
    {9, nullptr, ZRKColorConvert3D9CNormal, nullptr},
    {10, nullptr, ZRKColorConvert3D10CNormal, nullptr},
    {12, nullptr, ZRKColorConvert3D12CNormal, nullptr},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color3DPatternDFuncTable[] = {
    {1, nullptr, nullptr, nullptr},
    {4, nullptr, nullptr, nullptr},
    {5, nullptr, nullptr, nullptr},
    {6, nullptr, nullptr, nullptr},
    {7, nullptr, nullptr, nullptr},
    {8, nullptr, nullptr, nullptr},
    {9, nullptr, nullptr, nullptr},
    {10, nullptr, nullptr, nullptr},
    {12, nullptr, nullptr, nullptr},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color3DWprintFuncTable[] = {
    {1, nullptr, nullptr, &ZRKColorConvertDummyWp},
    {4, nullptr, nullptr, &ZRKColorConvertDummyWp},
    {5, nullptr, nullptr, &ZRKColorConvertDummyWp},
    {6, nullptr, nullptr, &ZRKColorConvertDummyWp},
    {7, nullptr, nullptr, &ZRKColorConvertDummyWp},
    {8, nullptr, nullptr, &ZRKColorConvertDummyWp},
    {9, nullptr, nullptr, &ZRKColorConvertDummyWp},
    {10, nullptr, nullptr, &ZRKColorConvertDummyWp},
    {12, nullptr, nullptr, &ZRKColorConvertDummyWp},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color4DFuncTable[] = {
    {4, nullptr, nullptr, nullptr},
    {5, nullptr, nullptr, nullptr},
    {6, nullptr, nullptr, nullptr},
    {7, nullptr, nullptr, nullptr},
    {8, nullptr, nullptr, nullptr},
    {9, nullptr, nullptr, nullptr},
    {10, nullptr, nullptr, nullptr},
    {12, nullptr, nullptr, nullptr},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color4DPatternDFuncTable[] = {
    {4, nullptr, nullptr, nullptr},
    {5, nullptr, nullptr, nullptr},
    {6, nullptr, nullptr, nullptr},
    {7, nullptr, nullptr, nullptr},
    {8, nullptr, nullptr, nullptr},
    {9, nullptr, nullptr, nullptr},
    {10, nullptr, nullptr, nullptr},
    {12, nullptr, nullptr, nullptr},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color4DUnderWhiteFuncTable[] = {
    {4, nullptr, nullptr, &ZRKColorConvertDummy},
    {5, nullptr, nullptr, &ZRKColorConvertDummy},
    {6, nullptr, nullptr, &ZRKColorConvertDummy},
    {7, nullptr, nullptr, &ZRKColorConvertDummy},
    {8, nullptr, nullptr, &ZRKColorConvertDummy},
    {9, nullptr, nullptr, &ZRKColorConvertDummy},
    {10, nullptr, nullptr, &ZRKColorConvertDummy},
    {12, nullptr, nullptr, &ZRKColorConvertDummy},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color4DUnderWhitePatternDFuncTable[] = {
    {4, nullptr, nullptr, &ZRKColorConvertDummy},
    {5, nullptr, nullptr, &ZRKColorConvertDummy},
    {6, nullptr, nullptr, &ZRKColorConvertDummy},
    {7, nullptr, nullptr, &ZRKColorConvertDummy},
    {8, nullptr, nullptr, &ZRKColorConvertDummy},
    {9, nullptr, nullptr, &ZRKColorConvertDummy},
    {10, nullptr, nullptr, &ZRKColorConvertDummy},
    {12, nullptr, nullptr, &ZRKColorConvertDummy},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color3DUserSpecFuncTable[] = {
    {1, nullptr, nullptr, &ZRKColorConvertDummy},
    {4, nullptr, nullptr, &ZRKColorConvertDummy},
    {5, nullptr, nullptr, &ZRKColorConvertDummy},
    {6, nullptr, nullptr, &ZRKColorConvertDummy},
    {7, nullptr, nullptr, &ZRKColorConvertDummy},
    {8, nullptr, nullptr, &ZRKColorConvertDummy},
    {9, nullptr, nullptr, &ZRKColorConvertDummy},
    {10, nullptr, nullptr, &ZRKColorConvertDummy},
    {12, nullptr, nullptr, &ZRKColorConvertDummy},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color3DUserSpecPatternDFuncTable[] = {
    {1, nullptr, nullptr, nullptr},
    {4, nullptr, nullptr, &ZRKColorConvertDummy},
    {5, nullptr, nullptr, &ZRKColorConvertDummy},
    {6, nullptr, nullptr, &ZRKColorConvertDummy},
    {7, nullptr, nullptr, &ZRKColorConvertDummy},
    {8, nullptr, nullptr, &ZRKColorConvertDummy},
    {9, nullptr, nullptr, &ZRKColorConvertDummy},
    {10, nullptr, nullptr, &ZRKColorConvertDummy},
    {12, nullptr, nullptr, &ZRKColorConvertDummy},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color4DUserSpecFuncTable[] = {
    {4, nullptr, nullptr, &ZRKColorConvertDummy},
    {5, nullptr, nullptr, &ZRKColorConvertDummy},
    {6, nullptr, nullptr, &ZRKColorConvertDummy},
    {7, nullptr, nullptr, &ZRKColorConvertDummy},
    {8, nullptr, nullptr, &ZRKColorConvertDummy},
    {9, nullptr, nullptr, &ZRKColorConvertDummy},
    {10, nullptr, nullptr, &ZRKColorConvertDummy},
    {12, nullptr, nullptr, &ZRKColorConvertDummy},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color4DUserSpecPatternDFuncTable[] = {
    {4, nullptr, nullptr, &ZRKColorConvertDummy},
    {5, nullptr, nullptr, &ZRKColorConvertDummy},
    {6, nullptr, nullptr, &ZRKColorConvertDummy},
    {7, nullptr, nullptr, &ZRKColorConvertDummy},
    {8, nullptr, nullptr, &ZRKColorConvertDummy},
    {9, nullptr, nullptr, &ZRKColorConvertDummy},
    {10, nullptr, nullptr, &ZRKColorConvertDummy},
    {12, nullptr, nullptr, &ZRKColorConvertDummy},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color4DUserSpecUnderWhiteFuncTable[] = {
    {4, nullptr, nullptr, &ZRKColorConvertDummy},
    {5, nullptr, nullptr, &ZRKColorConvertDummy},
    {6, nullptr, nullptr, &ZRKColorConvertDummy},
    {7, nullptr, nullptr, &ZRKColorConvertDummy},
    {8, nullptr, nullptr, &ZRKColorConvertDummy},
    {9, nullptr, nullptr, &ZRKColorConvertDummy},
    {10, nullptr, nullptr, &ZRKColorConvertDummy},
    {12, nullptr, nullptr, &ZRKColorConvertDummy},
    {-1, nullptr, nullptr, nullptr},
};

const ColorCvtFuncEntry Color4DUserSpecUnderWhitePatternDFuncTable[] = {
    {4, nullptr, nullptr, &ZRKColorConvertDummy},
    {5, nullptr, nullptr, &ZRKColorConvertDummy},
    {6, nullptr, nullptr, &ZRKColorConvertDummy},
    {7, nullptr, nullptr, &ZRKColorConvertDummy},
    {8, nullptr, nullptr, &ZRKColorConvertDummy},
    {9, nullptr, nullptr, &ZRKColorConvertDummy},
    {10, nullptr, nullptr, &ZRKColorConvertDummy},
    {12, nullptr, nullptr, &ZRKColorConvertDummy},
    {-1, nullptr, nullptr, nullptr},
};

const ZRKColorCvtFuncTables kZRKColorCvtFuncTables = {
    Color3DFuncTable,
    Color3DPatternDFuncTable,
    Color3DWprintFuncTable,
    Color4DFuncTable,
    Color4DPatternDFuncTable,
    Color4DUnderWhiteFuncTable,
    Color4DUnderWhitePatternDFuncTable,
    Color3DUserSpecFuncTable,
    Color3DUserSpecPatternDFuncTable,
    Color4DUserSpecFuncTable,
    Color4DUserSpecPatternDFuncTable,
    Color4DUserSpecUnderWhiteFuncTable,
    Color4DUserSpecUnderWhitePatternDFuncTable,
};
