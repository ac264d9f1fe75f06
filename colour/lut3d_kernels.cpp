/*
 * Builds the 3D LUT colour-conversion kernels for every listed ink count. Lut3DWalks ties each
 * kernel name to a walk type, the walk list turns those names into template definitions, and the
 * ink lists then instantiate them, so definitions must precede instantiations.
 */
#include "colour/lut3d_kernels.h"

#include "colour/lut_kernel.h"

namespace {

// The user-colour step is the only difference between the UserNormal and Normal walks.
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

// Passes Lut3DWalks with each name from the header's walk list; a name added there needs an alias
// above.
#define ZRK_LUT3D_DEFINE(fn) ZRK_LUT_DEFINE_WALK(Lut3DWalks, fn)
ZRK_LUT3D_WALKS(ZRK_LUT3D_DEFINE)
#undef ZRK_LUT3D_DEFINE

#define ZRK_LUT3D_INSTANTIATE_NORMAL(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut3DNormal, n)
#define ZRK_LUT3D_INSTANTIATE_EXPAND(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut3DExpandH2NxV2, n)
#define ZRK_LUT3D_INSTANTIATE_REDUCE(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut3DReduceH, n)
#define ZRK_LUT3D_INSTANTIATE_USER(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut3DUserNormal, n)
ZRK_LUT3D_NORMAL_INKS(ZRK_LUT3D_INSTANTIATE_NORMAL)
ZRK_LUT3D_EXPAND_INKS(ZRK_LUT3D_INSTANTIATE_EXPAND)
ZRK_LUT3D_REDUCE_INKS(ZRK_LUT3D_INSTANTIATE_REDUCE)
ZRK_LUT3D_USER_INKS(ZRK_LUT3D_INSTANTIATE_USER)
#undef ZRK_LUT3D_INSTANTIATE_NORMAL
#undef ZRK_LUT3D_INSTANTIATE_EXPAND
#undef ZRK_LUT3D_INSTANTIATE_REDUCE
#undef ZRK_LUT3D_INSTANTIATE_USER
