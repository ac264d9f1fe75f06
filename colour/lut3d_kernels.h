// The named 3D LUT kernels: instantiations of the kernel templates for each ink count.
//
// Each walk has one list of the ink counts it is built for. The list instantiates the walk for each
// count (lut3d_kernels.cpp), names the instances here (ZRKColorConvert3D<n>C<walk>) and fills the
// walk's column of the dispatch tables (color_cvt_func_tables.cpp); building a walk for another ink
// count is an entry in its list.
#ifndef QRELL_COLOUR_LUT3D_KERNELS_H
#define QRELL_COLOUR_LUT3D_KERNELS_H

#include "colour/color_cvt_kernel.h"

// X(n) for every ink count n of the Normal walk.
#define ZRK_LUT3D_NORMAL_INKS(X) X(1) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(12)

template <int N>
int32_t ZRKLut3DNormal(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable,
                       ZRKIntermediateData *inkBuffer, uint32_t seed, int32_t pixelStep, int32_t elementSize,
                       int32_t scaleMode, const uint8_t ***planeHolder, const uint8_t **attrLines, int32_t attrStep,
                       int32_t startX, int32_t endX);

// ZRKColorConvert3D1CNormal ... ZRKColorConvert3D12CNormal
#define ZRK_LUT3D_NAME_NORMAL(n) constexpr ZRKColorConvertKernel ZRKColorConvert3D##n##CNormal = &ZRKLut3DNormal<n>;
ZRK_LUT3D_NORMAL_INKS(ZRK_LUT3D_NAME_NORMAL)
#undef ZRK_LUT3D_NAME_NORMAL

#endif
