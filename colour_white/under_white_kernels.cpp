// The 4D under-white kernels: the Normal, expansion and user-colour walks with the under-white
// clear after user colour and pattern dither, instantiated for each ink count of their lists.
#include "colour/lut_white_kernels.h"
#include "colour_pd/pattern_dither.h"
#include "colour_white/under_white.h"

namespace {

// The four feature chains of the under-white kernels, each ending in Uw because features act in
// list order. Were Uw ahead of Pd, a cleared ink 0 or 2 would read as no tone, which changes both
// the blocks that take the dither value and the runs that keep it. The two chains with Pd need at
// least three inks; Plain and WithUser do not inherit that limit, since naming Pd here does not
// instantiate it.
template <int N>
struct UwChains {
    using Uw = lutk::UnderWhite<lutk::Lut4D, N>;
    using Pd = lutk::PatternDither<lutk::Lut4D, N>;
    using User = lutk::UserColour<lutk::Lut4D, N>;
    using Plain = lutk::FeatureChain<Uw>;
    using WithUser = lutk::FeatureChain<User, Uw>;
    using WithPd = lutk::FeatureChain<Pd, Uw>;
    using WithUserPd = lutk::FeatureChain<User, Pd, Uw>;
};

// The walk behind each named template.
template <int N>
struct UwWalks {
    using F = UwChains<N>;
    using ZRKLut4DUnderWhiteNormal = lutk::NormalWalk<lutk::Lut4D, N, typename F::Plain>;
    using ZRKLut4DUnderWhiteExpandH2NxV2 = lutk::ExpandWalk<lutk::Lut4D, N, typename F::Plain>;
    using ZRKLut4DUserUnderWhiteNormal = lutk::NormalWalk<lutk::Lut4D, N, typename F::WithUser>;
    using ZRKLut4DUnderWhitePdNormal = lutk::NormalWalk<lutk::Lut4D, N, typename F::WithPd>;
    using ZRKLut4DUnderWhitePdExpandH2NxV2 = lutk::ExpandWalk<lutk::Lut4D, N, typename F::WithPd>;
    using ZRKLut4DUserUnderWhitePdNormal = lutk::NormalWalk<lutk::Lut4D, N, typename F::WithUserPd>;
};

} // namespace

// Binds UwWalks as the source of the walk types, so the list macro only has to supply function
// names; each one has an alias of the same spelling in UwWalks.
#define ZRK_LUT_UW_DEFINE(fn) ZRK_LUT_DEFINE_WALK(UwWalks, fn)
// Defines the kernel bodies ahead of the ink lists that instantiate them. Plain and dither kernels
// have separate ink lists, so a new ink count is added to each one that needs it.
ZRK_LUT4D_UW_WALKS(ZRK_LUT_UW_DEFINE)
#undef ZRK_LUT_UW_DEFINE

#define ZRK_LUT4D_UW_INSTANTIATE_NORMAL(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DUnderWhiteNormal, n)
#define ZRK_LUT4D_UW_INSTANTIATE_EXPAND(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DUnderWhiteExpandH2NxV2, n)
#define ZRK_LUT4D_UW_INSTANTIATE_USER(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DUserUnderWhiteNormal, n)
#define ZRK_LUT4D_UW_PD_INSTANTIATE_NORMAL(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DUnderWhitePdNormal, n)
#define ZRK_LUT4D_UW_PD_INSTANTIATE_EXPAND(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DUnderWhitePdExpandH2NxV2, n)
#define ZRK_LUT4D_UW_PD_INSTANTIATE_USER(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DUserUnderWhitePdNormal, n)
ZRK_LUT4D_UW_NORMAL_INKS(ZRK_LUT4D_UW_INSTANTIATE_NORMAL)
ZRK_LUT4D_UW_EXPAND_INKS(ZRK_LUT4D_UW_INSTANTIATE_EXPAND)
ZRK_LUT4D_UW_USER_INKS(ZRK_LUT4D_UW_INSTANTIATE_USER)
ZRK_LUT4D_UW_PD_NORMAL_INKS(ZRK_LUT4D_UW_PD_INSTANTIATE_NORMAL)
ZRK_LUT4D_UW_PD_EXPAND_INKS(ZRK_LUT4D_UW_PD_INSTANTIATE_EXPAND)
ZRK_LUT4D_UW_PD_USER_INKS(ZRK_LUT4D_UW_PD_INSTANTIATE_USER)
#undef ZRK_LUT4D_UW_INSTANTIATE_NORMAL
#undef ZRK_LUT4D_UW_INSTANTIATE_EXPAND
#undef ZRK_LUT4D_UW_INSTANTIATE_USER
#undef ZRK_LUT4D_UW_PD_INSTANTIATE_NORMAL
#undef ZRK_LUT4D_UW_PD_INSTANTIATE_EXPAND
#undef ZRK_LUT4D_UW_PD_INSTANTIATE_USER
