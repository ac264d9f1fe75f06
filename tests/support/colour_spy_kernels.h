// Spy kernels for the colour-conversion dispatch: a full set of kernel tables whose every slot is a
// distinct spy that records which table, column and row it stands in, and the arguments it got.
#ifndef QRELL_TEST_SUPPORT_COLOUR_SPY_KERNELS_H
#define QRELL_TEST_SUPPORT_COLOUR_SPY_KERNELS_H

#include <cstdint>
#include <vector>

#include "colour/color_cvt_func_tables.h"

namespace qrtest {

// Table numbers, in the order of ZRKColorCvtFuncTables.
enum SpyTable : int {
    kSpy3D,
    kSpy3DPd,
    kSpy3DWp,
    kSpy4D,
    kSpy4DPd,
    kSpy4DUw,
    kSpy4DUwPd,
    kSpy3DUser,
    kSpy3DUserPd,
    kSpy4DUser,
    kSpy4DUserPd,
    kSpy4DUserUw,
    kSpy4DUserUwPd,
};
// Columns of a row.
enum SpyColumn : int { kSpyExpand, kSpyNormal, kSpyReduce };

struct SpyCall {
    int table, column, inks;
    const ZRKPRCL2LutColorData *const *lutPair;
    const void *userTable;
    ZRKIntermediateData *inkBuffer;
    int32_t vExpansion; // the buffer's flag when the kernel ran
    uint32_t seed;
    int32_t pixelStep, elementSize, scaleMode;
    const uint8_t *planes[8];
    const uint8_t *attr[2];
    uint8_t attrValue[2]; // the bytes the attribute pointers address
    int32_t attrStep, startX, endX;
};

// Every spy appends here; tests clear it.
std::vector<SpyCall> &SpyCalls();

// The spy set: each table has the rows of the real one (1-ink rows null where the real tables
// hold none), every slot a spy.
const ZRKColorCvtFuncTables &SpyTables();

} // namespace qrtest

#endif
