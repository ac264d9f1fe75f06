// The one signature every LUT conversion kernel implements, the row type of the kernel tables, and
// the two do-nothing kernels that fill the table slots no converter may call.
#ifndef QRELL_COLOUR_COLOR_CVT_KERNEL_H
#define QRELL_COLOUR_COLOR_CVT_KERNEL_H

#include <cstdint>

struct ZRKPRCL2LutColorData;
struct ZRKIntermediateData;

// lutPair: {LUT 0, LUT 1}; userTable: the packed user-colour table, or for white-print kernels
// the converter's white-print block; planeHolder: points to the per-call plane array (3D: six
// pointers, 4D: eight, line 0 first); attrLines: the per-call attribute-line pair. The kernel
// converts source pixels [startX, endX) and records its output range in the buffer first.
using ZRKColorConvertKernel = int32_t (*)(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable,
                                          ZRKIntermediateData *inkBuffer, uint32_t seed, int32_t pixelStep,
                                          int32_t elementSize, int32_t scaleMode, const uint8_t ***planeHolder,
                                          const uint8_t **attrLines, int32_t attrStep, int32_t startX, int32_t endX);

// Declares the kernel template fn<N> of a walk, instantiated per ink count with the signature above.
#define ZRK_LUT_DECLARE_WALK(fn)                                                                                       \
    template <int N>                                                                                                   \
    int32_t fn(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable, ZRKIntermediateData *inkBuffer,      \
               uint32_t seed, int32_t pixelStep, int32_t elementSize, int32_t scaleMode, const uint8_t ***planeHolder, \
               const uint8_t **attrLines, int32_t attrStep, int32_t startX, int32_t endX);

// Row of a kernel table; a row whose inkCount is -1 ends the table.
struct ColorCvtFuncEntry {
    int32_t inkCount;
    ZRKColorConvertKernel expandH2NxV2;
    ZRKColorConvertKernel normal;
    ZRKColorConvertKernel reduceH;
};

int32_t ZRKColorConvertDummy(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable,
                             ZRKIntermediateData *inkBuffer, uint32_t seed, int32_t pixelStep, int32_t elementSize,
                             int32_t scaleMode, const uint8_t ***planeHolder, const uint8_t **attrLines,
                             int32_t attrStep, int32_t startX, int32_t endX);
int32_t ZRKColorConvertDummyWp(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable,
                               ZRKIntermediateData *inkBuffer, uint32_t seed, int32_t pixelStep, int32_t elementSize,
                               int32_t scaleMode, const uint8_t ***planeHolder, const uint8_t **attrLines,
                               int32_t attrStep, int32_t startX, int32_t endX);

#endif
