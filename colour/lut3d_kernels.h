// The named 3D LUT kernels: instantiations of the kernel template for each ink count.
#ifndef QRELL_COLOUR_LUT3D_KERNELS_H
#define QRELL_COLOUR_LUT3D_KERNELS_H

#include "colour/color_cvt_kernel.h"

template <int N>
int32_t ZRKLut3DNormal(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable,
                       ZRKIntermediateData *inkBuffer, uint32_t seed, int32_t pixelStep, int32_t elementSize,
                       int32_t scaleMode, const uint8_t ***planeHolder, const uint8_t **attrLines, int32_t attrStep,
                       int32_t startX, int32_t endX);

constexpr ZRKColorConvertKernel ZRKColorConvert3D1CNormal = &ZRKLut3DNormal<1>;
constexpr ZRKColorConvertKernel ZRKColorConvert3D4CNormal = &ZRKLut3DNormal<4>;
constexpr ZRKColorConvertKernel ZRKColorConvert3D5CNormal = &ZRKLut3DNormal<5>;
constexpr ZRKColorConvertKernel ZRKColorConvert3D6CNormal = &ZRKLut3DNormal<6>;
constexpr ZRKColorConvertKernel ZRKColorConvert3D7CNormal = &ZRKLut3DNormal<7>;
constexpr ZRKColorConvertKernel ZRKColorConvert3D8CNormal = &ZRKLut3DNormal<8>;
constexpr ZRKColorConvertKernel ZRKColorConvert3D9CNormal = &ZRKLut3DNormal<9>;
constexpr ZRKColorConvertKernel ZRKColorConvert3D10CNormal = &ZRKLut3DNormal<10>;
constexpr ZRKColorConvertKernel ZRKColorConvert3D12CNormal = &ZRKLut3DNormal<12>;

#endif
