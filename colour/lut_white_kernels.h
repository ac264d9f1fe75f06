// The named white-ink LUT kernels: the 3D Normal and expansion walks with white print, and the 4D
// Normal, expansion and user-colour walks with the under-white clear, with and without pattern
// dither; one list of ink counts per walk as for the base kernels (lut3d_kernels.h). Declared here
// for the dispatch tables; the features and the instances are in colour_white/.
#ifndef QRELL_COLOUR_LUT_WHITE_KERNELS_H
#define QRELL_COLOUR_LUT_WHITE_KERNELS_H

#include "colour/color_cvt_kernel.h"

// X(n) for every ink count n of each walk.
#define ZRK_LUT3D_WP_NORMAL_INKS(X) X(1) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT3D_WP_EXPAND_INKS(X) X(1) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_UW_NORMAL_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_UW_EXPAND_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_UW_USER_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_UW_PD_NORMAL_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_UW_PD_EXPAND_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)
#define ZRK_LUT4D_UW_PD_USER_INKS(X) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)

// X(template) for every walk's kernel template.
#define ZRK_LUT3D_WP_WALKS(X) X(ZRKLut3DWpNormal) X(ZRKLut3DWpExpandH2NxV2)
#define ZRK_LUT4D_UW_WALKS(X)                                                                                          \
    X(ZRKLut4DUnderWhiteNormal)                                                                                        \
    X(ZRKLut4DUnderWhiteExpandH2NxV2)                                                                                  \
    X(ZRKLut4DUserUnderWhiteNormal)                                                                                    \
    X(ZRKLut4DUnderWhitePdNormal) X(ZRKLut4DUnderWhitePdExpandH2NxV2) X(ZRKLut4DUserUnderWhitePdNormal)

ZRK_LUT3D_WP_WALKS(ZRK_LUT_DECLARE_WALK)
ZRK_LUT4D_UW_WALKS(ZRK_LUT_DECLARE_WALK)

// ZRKColorConvert3D1CWpNormal ... ZRKColorConvert4D12CUserUnderWhitePdNormal
#define ZRK_LUT_WHITE_NAME(dim, n, variant, fn)                                                                        \
    constexpr ZRKColorConvertKernel ZRKColorConvert##dim##n##C##variant = &fn<n>;
#define ZRK_LUT3D_WP_NAME_NORMAL(n) ZRK_LUT_WHITE_NAME(3D, n, WpNormal, ZRKLut3DWpNormal)
#define ZRK_LUT3D_WP_NAME_EXPAND(n) ZRK_LUT_WHITE_NAME(3D, n, WpExpandH2NxV2, ZRKLut3DWpExpandH2NxV2)
#define ZRK_LUT4D_UW_NAME_NORMAL(n) ZRK_LUT_WHITE_NAME(4D, n, UnderWhiteNormal, ZRKLut4DUnderWhiteNormal)
#define ZRK_LUT4D_UW_NAME_EXPAND(n) ZRK_LUT_WHITE_NAME(4D, n, UnderWhiteExpandH2NxV2, ZRKLut4DUnderWhiteExpandH2NxV2)
#define ZRK_LUT4D_UW_NAME_USER(n) ZRK_LUT_WHITE_NAME(4D, n, UserUnderWhiteNormal, ZRKLut4DUserUnderWhiteNormal)
#define ZRK_LUT4D_UW_PD_NAME_NORMAL(n) ZRK_LUT_WHITE_NAME(4D, n, UnderWhitePdNormal, ZRKLut4DUnderWhitePdNormal)
#define ZRK_LUT4D_UW_PD_NAME_EXPAND(n)                                                                                 \
    ZRK_LUT_WHITE_NAME(4D, n, UnderWhitePdExpandH2NxV2, ZRKLut4DUnderWhitePdExpandH2NxV2)
#define ZRK_LUT4D_UW_PD_NAME_USER(n) ZRK_LUT_WHITE_NAME(4D, n, UserUnderWhitePdNormal, ZRKLut4DUserUnderWhitePdNormal)
ZRK_LUT3D_WP_NORMAL_INKS(ZRK_LUT3D_WP_NAME_NORMAL)
ZRK_LUT3D_WP_EXPAND_INKS(ZRK_LUT3D_WP_NAME_EXPAND)
ZRK_LUT4D_UW_NORMAL_INKS(ZRK_LUT4D_UW_NAME_NORMAL)
ZRK_LUT4D_UW_EXPAND_INKS(ZRK_LUT4D_UW_NAME_EXPAND)
ZRK_LUT4D_UW_USER_INKS(ZRK_LUT4D_UW_NAME_USER)
ZRK_LUT4D_UW_PD_NORMAL_INKS(ZRK_LUT4D_UW_PD_NAME_NORMAL)
ZRK_LUT4D_UW_PD_EXPAND_INKS(ZRK_LUT4D_UW_PD_NAME_EXPAND)
ZRK_LUT4D_UW_PD_USER_INKS(ZRK_LUT4D_UW_PD_NAME_USER)
#undef ZRK_LUT3D_WP_NAME_NORMAL
#undef ZRK_LUT3D_WP_NAME_EXPAND
#undef ZRK_LUT4D_UW_NAME_NORMAL
#undef ZRK_LUT4D_UW_NAME_EXPAND
#undef ZRK_LUT4D_UW_NAME_USER
#undef ZRK_LUT4D_UW_PD_NAME_NORMAL
#undef ZRK_LUT4D_UW_PD_NAME_EXPAND
#undef ZRK_LUT4D_UW_PD_NAME_USER
#undef ZRK_LUT_WHITE_NAME

#endif
