// The named pattern-dither LUT kernels: the Normal, expansion, reduction and user-colour walks of
// the 3D and 4D kernel templates with the pattern-dither feature, one list of ink counts per walk as
// for the base kernels (lut3d_kernels.h). Declared here for the dispatch tables; the feature and
// the instances are in colour_pd/.
#ifndef QRELL_COLOUR_LUT_PD_KERNELS_H
#define QRELL_COLOUR_LUT_PD_KERNELS_H

#include "colour/color_cvt_kernel.h"

// X(n) for every ink count n of each walk; pattern dither needs LUT inks 0 and 2.
#define ZRK_LUT3D_PD_NORMAL_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT3D_PD_EXPAND_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT3D_PD_REDUCE_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT3D_PD_USER_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_PD_NORMAL_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_PD_EXPAND_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_PD_REDUCE_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_PD_USER_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)

// X(template) for every walk's kernel template.
#define ZRK_LUT3D_PD_WALKS(X) X(ZRKLut3DPdNormal) X(ZRKLut3DPdExpandH2NxV2) X(ZRKLut3DPdReduceH) X(ZRKLut3DUserPdNormal)
#define ZRK_LUT4D_PD_WALKS(X) X(ZRKLut4DPdNormal) X(ZRKLut4DPdExpandH2NxV2) X(ZRKLut4DPdReduceH) X(ZRKLut4DUserPdNormal)

ZRK_LUT3D_PD_WALKS(ZRK_LUT_DECLARE_WALK)
ZRK_LUT4D_PD_WALKS(ZRK_LUT_DECLARE_WALK)

// ZRKColorConvert3D4CPdNormal ... ZRKColorConvert4D12CUserPdNormal
#define ZRK_LUT_PD_NAME(dim, n, variant, fn)                                                                           \
    constexpr ZRKColorConvertKernel ZRKColorConvert##dim##n##C##variant = &fn<n>;
#define ZRK_LUT3D_PD_NAME_NORMAL(n) ZRK_LUT_PD_NAME(3D, n, PdNormal, ZRKLut3DPdNormal)
#define ZRK_LUT3D_PD_NAME_EXPAND(n) ZRK_LUT_PD_NAME(3D, n, PdExpandH2NxV2, ZRKLut3DPdExpandH2NxV2)
#define ZRK_LUT3D_PD_NAME_REDUCE(n) ZRK_LUT_PD_NAME(3D, n, PdReduceH, ZRKLut3DPdReduceH)
#define ZRK_LUT3D_PD_NAME_USER(n) ZRK_LUT_PD_NAME(3D, n, UserPdNormal, ZRKLut3DUserPdNormal)
#define ZRK_LUT4D_PD_NAME_NORMAL(n) ZRK_LUT_PD_NAME(4D, n, PdNormal, ZRKLut4DPdNormal)
#define ZRK_LUT4D_PD_NAME_EXPAND(n) ZRK_LUT_PD_NAME(4D, n, PdExpandH2NxV2, ZRKLut4DPdExpandH2NxV2)
#define ZRK_LUT4D_PD_NAME_REDUCE(n) ZRK_LUT_PD_NAME(4D, n, PdReduceH, ZRKLut4DPdReduceH)
#define ZRK_LUT4D_PD_NAME_USER(n) ZRK_LUT_PD_NAME(4D, n, UserPdNormal, ZRKLut4DUserPdNormal)
ZRK_LUT3D_PD_NORMAL_INKS(ZRK_LUT3D_PD_NAME_NORMAL)
ZRK_LUT3D_PD_EXPAND_INKS(ZRK_LUT3D_PD_NAME_EXPAND)
ZRK_LUT3D_PD_REDUCE_INKS(ZRK_LUT3D_PD_NAME_REDUCE)
ZRK_LUT3D_PD_USER_INKS(ZRK_LUT3D_PD_NAME_USER)
ZRK_LUT4D_PD_NORMAL_INKS(ZRK_LUT4D_PD_NAME_NORMAL)
ZRK_LUT4D_PD_EXPAND_INKS(ZRK_LUT4D_PD_NAME_EXPAND)
ZRK_LUT4D_PD_REDUCE_INKS(ZRK_LUT4D_PD_NAME_REDUCE)
ZRK_LUT4D_PD_USER_INKS(ZRK_LUT4D_PD_NAME_USER)
#undef ZRK_LUT3D_PD_NAME_NORMAL
#undef ZRK_LUT3D_PD_NAME_EXPAND
#undef ZRK_LUT3D_PD_NAME_REDUCE
#undef ZRK_LUT3D_PD_NAME_USER
#undef ZRK_LUT4D_PD_NAME_NORMAL
#undef ZRK_LUT4D_PD_NAME_EXPAND
#undef ZRK_LUT4D_PD_NAME_REDUCE
#undef ZRK_LUT4D_PD_NAME_USER
#undef ZRK_LUT_PD_NAME

#endif
