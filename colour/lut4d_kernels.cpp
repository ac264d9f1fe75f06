/*
 * Turns each walk type into a kernel function template that runs it through the shared prologue,
 * then instantiates that template for the ink counts its header list names.
 */
#include "colour/lut4d_kernels.h"

#include "colour/lut_kernel.h"

namespace {

// The table index is channel 3's level times the node words: level 200 reads word 200 with 4 inks,
// word 600 with 12. A null table makes the call return 0 before an output range is recorded.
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

// fn names both the function template and the alias looked up in Lut4DWalks, so the two spellings
// must match.
#define ZRK_LUT4D_DEFINE(fn) ZRK_LUT_DEFINE_WALK(Lut4DWalks, fn)
ZRK_LUT4D_WALKS(ZRK_LUT4D_DEFINE)
#undef ZRK_LUT4D_DEFINE

#define ZRK_LUT4D_INSTANTIATE_NORMAL(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DNormal, n)
#define ZRK_LUT4D_INSTANTIATE_EXPAND(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DExpandH2NxV2, n)
#define ZRK_LUT4D_INSTANTIATE_REDUCE(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DReduceH, n)
#define ZRK_LUT4D_INSTANTIATE_USER(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DUserNormal, n)
ZRK_LUT4D_NORMAL_INKS(ZRK_LUT4D_INSTANTIATE_NORMAL)
ZRK_LUT4D_EXPAND_INKS(ZRK_LUT4D_INSTANTIATE_EXPAND)
ZRK_LUT4D_REDUCE_INKS(ZRK_LUT4D_INSTANTIATE_REDUCE)
ZRK_LUT4D_USER_INKS(ZRK_LUT4D_INSTANTIATE_USER)
#undef ZRK_LUT4D_INSTANTIATE_NORMAL
#undef ZRK_LUT4D_INSTANTIATE_EXPAND
#undef ZRK_LUT4D_INSTANTIATE_REDUCE
#undef ZRK_LUT4D_INSTANTIATE_USER
