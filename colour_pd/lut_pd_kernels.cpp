// The 3D and 4D pattern-dither kernels: the base walks with the pattern-dither feature after the
// user colour, instantiated for each ink count of their lists.
#include "colour/lut_pd_kernels.h"

#include "colour_pd/pattern_dither.h"

namespace {

// Builds the walk types for one LUT dimension and ink count from two feature chains. Features act
// in the order they are listed, so in UserPd the pattern dither tests the inks as the user colour
// left them. The user colour is paired with the Normal walk alone; Expand and Reduce carry only
// the dither. The aliases merely name types, so the dither's demand for at least three inks is
// checked when a walk is really instantiated, and an ink count below 3 in a list then stops the
// build.
template <class Dim, int N>
struct PdWalksOf {
    using Pd = lutk::FeatureChain<lutk::PatternDither<Dim, N>>;
    using UserPd = lutk::FeatureChain<lutk::UserColour<Dim, N>, lutk::PatternDither<Dim, N>>;
    using Normal = lutk::NormalWalk<Dim, N, Pd>;
    using Expand = lutk::ExpandWalk<Dim, N, Pd>;
    using Reduce = lutk::ReduceWalk<Dim, N, Pd>;
    using User = lutk::NormalWalk<Dim, N, UserPd>;
};

// The walk behind each named template.
template <int N>
struct PdWalks {
    using ZRKLut3DPdNormal = typename PdWalksOf<lutk::Lut3D, N>::Normal;
    using ZRKLut3DPdExpandH2NxV2 = typename PdWalksOf<lutk::Lut3D, N>::Expand;
    using ZRKLut3DPdReduceH = typename PdWalksOf<lutk::Lut3D, N>::Reduce;
    using ZRKLut3DUserPdNormal = typename PdWalksOf<lutk::Lut3D, N>::User;
    using ZRKLut4DPdNormal = typename PdWalksOf<lutk::Lut4D, N>::Normal;
    using ZRKLut4DPdExpandH2NxV2 = typename PdWalksOf<lutk::Lut4D, N>::Expand;
    using ZRKLut4DPdReduceH = typename PdWalksOf<lutk::Lut4D, N>::Reduce;
    using ZRKLut4DUserPdNormal = typename PdWalksOf<lutk::Lut4D, N>::User;
};

} // namespace

// Binds PdWalks as the source of the walk types, which leaves a macro of one argument that the 3D
// and 4D lists can apply to each function name. The aliases in PdWalks are spelled like those
// functions, so a renamed kernel needs its alias renamed too.
#define ZRK_LUT_PD_DEFINE(fn) ZRK_LUT_DEFINE_WALK(PdWalks, fn)
// The bodies are defined before the ink lists below instantiate them, because an explicit
// instantiation needs the template's definition in view.
ZRK_LUT3D_PD_WALKS(ZRK_LUT_PD_DEFINE)
ZRK_LUT4D_PD_WALKS(ZRK_LUT_PD_DEFINE)
#undef ZRK_LUT_PD_DEFINE

#define ZRK_LUT3D_PD_INSTANTIATE_NORMAL(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut3DPdNormal, n)
#define ZRK_LUT3D_PD_INSTANTIATE_EXPAND(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut3DPdExpandH2NxV2, n)
#define ZRK_LUT3D_PD_INSTANTIATE_REDUCE(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut3DPdReduceH, n)
#define ZRK_LUT3D_PD_INSTANTIATE_USER(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut3DUserPdNormal, n)
#define ZRK_LUT4D_PD_INSTANTIATE_NORMAL(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DPdNormal, n)
#define ZRK_LUT4D_PD_INSTANTIATE_EXPAND(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DPdExpandH2NxV2, n)
#define ZRK_LUT4D_PD_INSTANTIATE_REDUCE(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DPdReduceH, n)
#define ZRK_LUT4D_PD_INSTANTIATE_USER(n) ZRK_LUT_INSTANTIATE_WALK(ZRKLut4DUserPdNormal, n)
ZRK_LUT3D_PD_NORMAL_INKS(ZRK_LUT3D_PD_INSTANTIATE_NORMAL)
ZRK_LUT3D_PD_EXPAND_INKS(ZRK_LUT3D_PD_INSTANTIATE_EXPAND)
ZRK_LUT3D_PD_REDUCE_INKS(ZRK_LUT3D_PD_INSTANTIATE_REDUCE)
ZRK_LUT3D_PD_USER_INKS(ZRK_LUT3D_PD_INSTANTIATE_USER)
ZRK_LUT4D_PD_NORMAL_INKS(ZRK_LUT4D_PD_INSTANTIATE_NORMAL)
ZRK_LUT4D_PD_EXPAND_INKS(ZRK_LUT4D_PD_INSTANTIATE_EXPAND)
ZRK_LUT4D_PD_REDUCE_INKS(ZRK_LUT4D_PD_INSTANTIATE_REDUCE)
ZRK_LUT4D_PD_USER_INKS(ZRK_LUT4D_PD_INSTANTIATE_USER)
#undef ZRK_LUT3D_PD_INSTANTIATE_NORMAL
#undef ZRK_LUT3D_PD_INSTANTIATE_EXPAND
#undef ZRK_LUT3D_PD_INSTANTIATE_REDUCE
#undef ZRK_LUT3D_PD_INSTANTIATE_USER
#undef ZRK_LUT4D_PD_INSTANTIATE_NORMAL
#undef ZRK_LUT4D_PD_INSTANTIATE_EXPAND
#undef ZRK_LUT4D_PD_INSTANTIATE_REDUCE
#undef ZRK_LUT4D_PD_INSTANTIATE_USER
