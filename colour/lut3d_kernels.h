// The named 3D LUT kernels: instantiations of the kernel templates for each ink count.
//
// Each walk has one list of the ink counts it is built for. The list instantiates the walk for each
// count (lut3d_kernels.cpp), names the instances here (ZRKColorConvert3D<n>C<walk>) and fills the
// walk's column of the dispatch tables (color_cvt_func_tables.cpp); building a walk for another ink
// count is an entry in its list.
#ifndef QRELL_COLOUR_LUT3D_KERNELS_H
#define QRELL_COLOUR_LUT3D_KERNELS_H

#include "colour/color_cvt_kernel.h"

// X(n) for every ink count n of each walk.
#define ZRK_LUT3D_NORMAL_INKS(X) X(1) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT3D_EXPAND_INKS(X) X(1) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT3D_REDUCE_INKS(X) X(1) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT3D_USER_INKS(X) X(1) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)

// X(template) for every walk's kernel template.
#define ZRK_LUT3D_WALKS(X) X(ZRKLut3DNormal) X(ZRKLut3DExpandH2NxV2) X(ZRKLut3DReduceH) X(ZRKLut3DUserNormal)

ZRK_LUT3D_WALKS(ZRK_LUT_DECLARE_WALK)

// ZRKColorConvert3D1CNormal ... ZRKColorConvert3D12CUserNormal
#define ZRK_LUT3D_NAME_NORMAL(n) constexpr ZRKColorConvertKernel ZRKColorConvert3D##n##CNormal = &ZRKLut3DNormal<n>;
#define ZRK_LUT3D_NAME_EXPAND(n)                                                                                       \
    constexpr ZRKColorConvertKernel ZRKColorConvert3D##n##CExpandH2NxV2 = &ZRKLut3DExpandH2NxV2<n>;
#define ZRK_LUT3D_NAME_REDUCE(n) constexpr ZRKColorConvertKernel ZRKColorConvert3D##n##CReduceH = &ZRKLut3DReduceH<n>;
#define ZRK_LUT3D_NAME_USER(n)                                                                                         \
    constexpr ZRKColorConvertKernel ZRKColorConvert3D##n##CUserNormal = &ZRKLut3DUserNormal<n>;
ZRK_LUT3D_NORMAL_INKS(ZRK_LUT3D_NAME_NORMAL)
ZRK_LUT3D_EXPAND_INKS(ZRK_LUT3D_NAME_EXPAND)
ZRK_LUT3D_REDUCE_INKS(ZRK_LUT3D_NAME_REDUCE)
ZRK_LUT3D_USER_INKS(ZRK_LUT3D_NAME_USER)
#undef ZRK_LUT3D_NAME_NORMAL
#undef ZRK_LUT3D_NAME_EXPAND
#undef ZRK_LUT3D_NAME_REDUCE
#undef ZRK_LUT3D_NAME_USER

#endif
