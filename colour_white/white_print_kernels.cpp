// The 3D white-print kernels: the Normal and expansion walks with the white-print feature,
// instantiated for each ink count of their lists.
#include "colour/lut_white_kernels.h"
#include "colour_white/white_print.h"

namespace {

template <int N>
using Wp = lutk::FeatureChain<lutk::WhitePrint<lutk::Lut3D, N>>;

// The walk behind each named template.
template <int N>
struct WpWalks {
    using ZRKLut3DWpNormal = lutk::NormalWalk<lutk::Lut3D, N, Wp<N>>;
    using ZRKLut3DWpExpandH2NxV2 = lutk::ExpandWalk<lutk::Lut3D, N, Wp<N>>;
};

} // namespace

#define ZRK_LUT_WP_DEFINE(fn) ZRK_LUT_DEFINE_WALK(WpWalks, fn)
ZRK_LUT3D_WP_WALKS(ZRK_LUT_WP_DEFINE)
#undef ZRK_LUT_WP_DEFINE

#define ZRK_LUT3D_WP_INSTANTIATE_NORMAL(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut3DWpNormal, n)
#define ZRK_LUT3D_WP_INSTANTIATE_EXPAND(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut3DWpExpandH2NxV2, n)
ZRK_LUT3D_WP_NORMAL_INKS(ZRK_LUT3D_WP_INSTANTIATE_NORMAL)
ZRK_LUT3D_WP_EXPAND_INKS(ZRK_LUT3D_WP_INSTANTIATE_EXPAND)
#undef ZRK_LUT3D_WP_INSTANTIATE_NORMAL
#undef ZRK_LUT3D_WP_INSTANTIATE_EXPAND
