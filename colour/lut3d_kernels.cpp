#include "colour/lut3d_kernels.h"

#include <type_traits>

#include "colour/lut_kernel.h"

namespace {

template <int N>
using UserFeatures = lutk::FeatureChain<lutk::UserColour<lutk::Lut3D, N>>;

// The walk behind each named template.
template <int N>
struct Lut3DWalks {
    using ZRKLut3DNormal = lutk::NormalWalk<lutk::Lut3D, N>;
    using ZRKLut3DExpandH2NxV2 = lutk::ExpandWalk<lutk::Lut3D, N>;
    using ZRKLut3DReduceH = lutk::ReduceWalk<lutk::Lut3D, N>;
    using ZRKLut3DUserNormal = lutk::NormalWalk<lutk::Lut3D, N, UserFeatures<N>>;
};

} // namespace

#define ZRK_LUT3D_DEFINE(fn)                                                                                           \
    template <int N>                                                                                                   \
    int32_t fn(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable, ZRKIntermediateData *inkBuffer,      \
               uint32_t seed, int32_t pixelStep, int32_t elementSize, int32_t scaleMode, const uint8_t ***planeHolder, \
               const uint8_t **attrLines, int32_t attrStep, int32_t startX, int32_t endX)                              \
    {                                                                                                                  \
        return lutk::RunWalk<typename Lut3DWalks<N>::fn>(lutPair, userTable, inkBuffer, seed, pixelStep, elementSize,  \
                                                         scaleMode, planeHolder, attrLines, attrStep, startX, endX);   \
    }
ZRK_LUT3D_WALKS(ZRK_LUT3D_DEFINE)
#undef ZRK_LUT3D_DEFINE

// Instantiated through the kernel type, so a walk whose signature drifts from it does not compile.
using ZRKColorConvertFunction = std::remove_pointer_t<ZRKColorConvertKernel>;

#define ZRK_LUT3D_INSTANTIATE_ONE(fn, n) template ZRKColorConvertFunction fn<n>;
#define ZRK_LUT3D_INSTANTIATE_NORMAL(n) ZRK_LUT3D_INSTANTIATE_ONE(ZRKLut3DNormal, n)
#define ZRK_LUT3D_INSTANTIATE_EXPAND(n) ZRK_LUT3D_INSTANTIATE_ONE(ZRKLut3DExpandH2NxV2, n)
#define ZRK_LUT3D_INSTANTIATE_REDUCE(n) ZRK_LUT3D_INSTANTIATE_ONE(ZRKLut3DReduceH, n)
#define ZRK_LUT3D_INSTANTIATE_USER(n) ZRK_LUT3D_INSTANTIATE_ONE(ZRKLut3DUserNormal, n)
ZRK_LUT3D_NORMAL_INKS(ZRK_LUT3D_INSTANTIATE_NORMAL)
ZRK_LUT3D_EXPAND_INKS(ZRK_LUT3D_INSTANTIATE_EXPAND)
ZRK_LUT3D_REDUCE_INKS(ZRK_LUT3D_INSTANTIATE_REDUCE)
ZRK_LUT3D_USER_INKS(ZRK_LUT3D_INSTANTIATE_USER)
#undef ZRK_LUT3D_INSTANTIATE_ONE
#undef ZRK_LUT3D_INSTANTIATE_NORMAL
#undef ZRK_LUT3D_INSTANTIATE_EXPAND
#undef ZRK_LUT3D_INSTANTIATE_REDUCE
#undef ZRK_LUT3D_INSTANTIATE_USER
