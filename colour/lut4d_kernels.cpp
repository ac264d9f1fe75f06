#include "colour/lut4d_kernels.h"

#include <type_traits>

#include "colour/lut_kernel.h"

namespace {

template <int N>
using UserFeatures = lutk::FeatureChain<lutk::UserColour<lutk::Lut4D, N>>;

// The walk behind each named template.
template <int N>
struct Lut4DWalks {
    using ZRKLut4DNormal = lutk::NormalWalk<lutk::Lut4D, N>;
    using ZRKLut4DExpandH2NxV2 = lutk::ExpandWalk<lutk::Lut4D, N>;
    using ZRKLut4DReduceH = lutk::ReduceWalk<lutk::Lut4D, N>;
    using ZRKLut4DUserNormal = lutk::NormalWalk<lutk::Lut4D, N, UserFeatures<N>>;
};

} // namespace

#define ZRK_LUT4D_DEFINE(fn)                                                                                           \
    template <int N>                                                                                                   \
    int32_t fn(const ZRKPRCL2LutColorData *const *lutPair, const void *userTable, ZRKIntermediateData *inkBuffer,      \
               uint32_t seed, int32_t pixelStep, int32_t elementSize, int32_t scaleMode, const uint8_t ***planeHolder, \
               const uint8_t **attrLines, int32_t attrStep, int32_t startX, int32_t endX)                              \
    {                                                                                                                  \
        return lutk::RunWalk<typename Lut4DWalks<N>::fn>(lutPair, userTable, inkBuffer, seed, pixelStep, elementSize,  \
                                                         scaleMode, planeHolder, attrLines, attrStep, startX, endX);   \
    }
ZRK_LUT4D_WALKS(ZRK_LUT4D_DEFINE)
#undef ZRK_LUT4D_DEFINE

// Instantiated through the kernel type, so a walk whose signature drifts from it does not compile.
using ZRKColorConvertFunction = std::remove_pointer_t<ZRKColorConvertKernel>;

#define ZRK_LUT4D_INSTANTIATE_ONE(fn, n) template ZRKColorConvertFunction fn<n>;
#define ZRK_LUT4D_INSTANTIATE_NORMAL(n) ZRK_LUT4D_INSTANTIATE_ONE(ZRKLut4DNormal, n)
#define ZRK_LUT4D_INSTANTIATE_EXPAND(n) ZRK_LUT4D_INSTANTIATE_ONE(ZRKLut4DExpandH2NxV2, n)
#define ZRK_LUT4D_INSTANTIATE_REDUCE(n) ZRK_LUT4D_INSTANTIATE_ONE(ZRKLut4DReduceH, n)
#define ZRK_LUT4D_INSTANTIATE_USER(n) ZRK_LUT4D_INSTANTIATE_ONE(ZRKLut4DUserNormal, n)
ZRK_LUT4D_NORMAL_INKS(ZRK_LUT4D_INSTANTIATE_NORMAL)
ZRK_LUT4D_EXPAND_INKS(ZRK_LUT4D_INSTANTIATE_EXPAND)
ZRK_LUT4D_REDUCE_INKS(ZRK_LUT4D_INSTANTIATE_REDUCE)
ZRK_LUT4D_USER_INKS(ZRK_LUT4D_INSTANTIATE_USER)
#undef ZRK_LUT4D_INSTANTIATE_ONE
#undef ZRK_LUT4D_INSTANTIATE_NORMAL
#undef ZRK_LUT4D_INSTANTIATE_EXPAND
#undef ZRK_LUT4D_INSTANTIATE_REDUCE
#undef ZRK_LUT4D_INSTANTIATE_USER
