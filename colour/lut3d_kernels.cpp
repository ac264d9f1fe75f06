#include "colour/lut3d_kernels.h"

#include <type_traits>

#include "colour/lut_kernel.h"

template <int N>
int32_t ZRKLut3DNormal(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable,
                       ZRKIntermediateData *inkBuffer, uint32_t seed, int32_t pixelStep, int32_t elementSize,
                       int32_t scaleMode, const uint8_t ***planeHolder, const uint8_t **attrLines, int32_t attrStep,
                       int32_t startX, int32_t endX)
{
    return lutk::RunWalk<lutk::NormalWalk<lutk::Lut3D, N>>(lutPair, userTable, inkBuffer, seed, pixelStep, elementSize,
                                                           scaleMode, planeHolder, attrLines, attrStep, startX, endX);
}

// Instantiated through the kernel type, so a walk whose signature drifts from it does not compile.
using ZRKColorConvertFunction = std::remove_pointer_t<ZRKColorConvertKernel>;

#define ZRK_LUT3D_INSTANTIATE_NORMAL(n) template ZRKColorConvertFunction ZRKLut3DNormal<n>;
ZRK_LUT3D_NORMAL_INKS(ZRK_LUT3D_INSTANTIATE_NORMAL)
#undef ZRK_LUT3D_INSTANTIATE_NORMAL
