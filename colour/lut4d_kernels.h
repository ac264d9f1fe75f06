// The named 4D LUT kernels: instantiations of the kernel templates for each ink count, one list of
// ink counts per walk, as for the 3D kernels (lut3d_kernels.h).
#ifndef QRELL_COLOUR_LUT4D_KERNELS_H
#define QRELL_COLOUR_LUT4D_KERNELS_H

#include "colour/color_cvt_kernel.h"

// X(n) for every ink count n of each walk.
#define ZRK_LUT4D_NORMAL_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_EXPAND_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_REDUCE_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_USER_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)

// X(template) for every walk's kernel template.
#define ZRK_LUT4D_WALKS(X) X(ZRKLut4DNormal) X(ZRKLut4DExpandH2NxV2) X(ZRKLut4DReduceH) X(ZRKLut4DUserNormal)

ZRK_LUT4D_WALKS(ZRK_LUT_DECLARE_WALK)

// ZRKColorConvert4D4CNormal ... ZRKColorConvert4D12CUserNormal
#define ZRK_LUT4D_NAME_NORMAL(n) constexpr ZRKColorConvertKernel ZRKColorConvert4D##n##CNormal = &ZRKLut4DNormal<n>;
#define ZRK_LUT4D_NAME_EXPAND(n)                                                                                       \
    constexpr ZRKColorConvertKernel ZRKColorConvert4D##n##CExpandH2NxV2 = &ZRKLut4DExpandH2NxV2<n>;
#define ZRK_LUT4D_NAME_REDUCE(n) constexpr ZRKColorConvertKernel ZRKColorConvert4D##n##CReduceH = &ZRKLut4DReduceH<n>;
#define ZRK_LUT4D_NAME_USER(n)                                                                                         \
    constexpr ZRKColorConvertKernel ZRKColorConvert4D##n##CUserNormal = &ZRKLut4DUserNormal<n>;
ZRK_LUT4D_NORMAL_INKS(ZRK_LUT4D_NAME_NORMAL)
ZRK_LUT4D_EXPAND_INKS(ZRK_LUT4D_NAME_EXPAND)
ZRK_LUT4D_REDUCE_INKS(ZRK_LUT4D_NAME_REDUCE)
ZRK_LUT4D_USER_INKS(ZRK_LUT4D_NAME_USER)
#undef ZRK_LUT4D_NAME_NORMAL
#undef ZRK_LUT4D_NAME_EXPAND
#undef ZRK_LUT4D_NAME_REDUCE
#undef ZRK_LUT4D_NAME_USER

#endif
