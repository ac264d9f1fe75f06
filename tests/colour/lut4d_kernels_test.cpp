// The 4D kernels against the plain model of the walks (lut_walk_model.h) on random LUTs and inputs; the equivalences between the walks; and
// the 4D converter made from the real tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "colour/color_cvt_clr.h"
#include "colour/color_cvt_controller.h"
#include "colour/intermediate_data.h"
#include "colour/lut4d_kernels.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"
#include "tests/colour/lut_walk_harness.h"
#include "tests/colour/lut_walk_model.h"

namespace {

using namespace qrtest;
using namespace lutwalk;

using Pixel = lutwalk::PixelOf<4>;
using Input = lutwalk::InputOf<4>;
using Planes = lutwalk::PlanesOf<4>;
using Tables = lutwalk::Tables<4>;
// Naming the pointer type fixes the signature, attribute vector included, so callers can pass a
// braced list and the same pointer can go to ExpectRealTablesBind.
constexpr RandomInputFn<4> RandomInput = FlatRunsInput<4>;

// Input pixels per line. RandomCases starts at 0 to 8 and takes a remainder by width - startX - 1,
// so the width must be at least 10; with 40, endX never exceeds 39.
constexpr int kWidth = 40;
// No value here has bit 2 set, unlike the 4, 5 and 13 that UserNormalMatchesTheModel adds.
const std::vector<uint8_t> kAttrs = {0, 1, 2, 3, 5, 9};

// ---------------------------------------------------------------------------------------------
// The Normal kernel against the model, exactly, at every scale, with and without identical lines.

template <typename T>
class Lut4DNormal : public ::testing::Test {};
using ReferenceInkCounts = ::testing::Types<InkCount<4>, InkCount<8>, InkCount<12>>;
// At four inks to a 32-bit word, these counts fill one, two and three words exactly; Lut4DWalks
// also covers counts that leave the last word partly filled.
TYPED_TEST_SUITE(Lut4DNormal, ReferenceInkCounts);

// Kernel and model get the same tables, pixels, seed, scale and range, and must then agree on the
// whole buffer, including columns that neither writes.
TYPED_TEST(Lut4DNormal, MatchesTheModel)
{
    constexpr int N = TypeParam::kInks;
    const Tables t{{Lut<4>(N, 0).record(), Lut<4>(N, 1).record()}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0], t.lut[1]};
    // A fixed seed makes each run repeat the same cases. The other typed tests add 100 to 500 to
    // N, so they draw different ones.
    std::mt19937 rng(N);
    // Twelve cases pair each of the four layouts with each remainder of n % 3, which decides
    // whether there is an intent plane. The last case is an empty call, endX equal to startX.
    for (int scale : {1, 2, 4, 8})
        for (const Case &c : RandomCases(rng, 12, kWidth, false)) {
            // Identical lines reach the Normal kernel at scale 1, under the buffer's expansion flag.
            const bool identical = scale == 1 && c.seed % 3 == 0;
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX
                                            << (identical ? " identical" : ""));
            const Input in = RandomInput(rng, kWidth, identical, c.layout, kAttrs);
            Planes planes(in, c.layout, rng);
            // The extra column leaves room past the last output pixel: at scale 8 the request is
            // 321 columns for 320 possible ones.
            Buffer buf(N, kWidth * scale + 1, c.intent);
            ZRKSetVExpansion(buf.get(), identical ? 1 : 0);
            // The model takes its width from the buffer, not from the request, so that the
            // comparison covers each column the buffer really has.
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(&ZRKLut4DNormal<N>, pair, nullptr, buf.get(), c.seed, scale, c.startX, c.endX);
            ModelNormal(t, in, c.seed, scale, c.startX, c.endX, m);
            if (!identical) buf.ExpectEquals(m);
            for (int k = 0; k < N; ++k) // under the flag both lines are line 0, written last by line 1
                for (int j = 0; identical && j < buf.lineWidth(); ++j)
                    ASSERT_EQ(buf.Line(k, 0)[j], m.ink[k][1][j]) << "ink " << k << " column " << j;
        }
}

// ---------------------------------------------------------------------------------------------
// The other walks against the model, and the equivalences, over every ink count.

template <typename T>
class Lut4DWalks : public ::testing::Test {};
using AllInkCounts = ::testing::Types<InkCount<4>, InkCount<5>, InkCount<6>, InkCount<7>, InkCount<8>, InkCount<9>,
                                      InkCount<10>, InkCount<12>>;
// Counts such as 5, 6, 7, 9 and 10 end in a partly used word: 5 inks take (5 + 3) / 4 = 2 words,
// the second holding one ink.
TYPED_TEST_SUITE(Lut4DWalks, AllInkCounts);

TYPED_TEST(Lut4DWalks, UserNormalMatchesTheModel)
{
    constexpr int N = TypeParam::kInks;
    // The vector must outlive the calls, since model and kernel get a bare pointer into it.
    // Entries 0, 5, 10 and so on are zero, so undefined colours can be met too.
    const std::vector<uint32_t> user = UserTable(N, 77);
    const Tables t{{Lut<4>(N, 0).record(), Lut<4>(N, 1).record()}, user.data(), N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0], t.lut[1]};
    std::mt19937 rng(100 + N);
    for (int scale : {1, 2, 8})
        for (const Case &c : RandomCases(rng, 6, kWidth, false)) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX);
            // The attributes mix values with and without bit 2. In the layout whose attrStep is 0
            // the kernel sees a single zero attribute for the whole line, whatever this list
            // holds.
            const Input in = RandomInput(rng, kWidth, false, c.layout, {0, 1, 4, 5, 9, 2, 13});
            Planes planes(in, c.layout, rng);
            Buffer buf(N, kWidth * scale + 1, c.intent);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(&ZRKLut4DUserNormal<N>, pair, user.data(), buf.get(), c.seed, scale, c.startX, c.endX);
            ModelNormal(t, in, c.seed, scale, c.startX, c.endX, m);
            // A failed ASSERT inside ExpectEquals leaves that function, not the test, so the later
            // cases still run.
            buf.ExpectEquals(m);
        }
}

TYPED_TEST(Lut4DWalks, ExpandMatchesTheModel)
{
    constexpr int N = TypeParam::kInks;
    const Tables t{{Lut<4>(N, 0).record(), Lut<4>(N, 1).record()}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0], t.lut[1]};
    std::mt19937 rng(200 + N);
    // Scale 1 is left out because the converter binds the expansion kernel only at 2, 4 and 8.
    for (int scale : {2, 4, 8})
        for (const Case &c : RandomCases(rng, 6, kWidth, false)) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX);
            const Input in = RandomInput(rng, kWidth, true, c.layout, kAttrs);
            Planes planes(in, c.layout, rng);
            planes.DropLineOne();
            Buffer buf(N, kWidth * scale, c.intent);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(&ZRKLut4DExpandH2NxV2<N>, pair, nullptr, buf.get(), c.seed, scale, c.startX, c.endX);
            ModelExpand(t, in, c.seed, scale, c.startX, c.endX, m);
            buf.ExpectEquals(m); // line 1 of the buffer untouched
        }
}

TYPED_TEST(Lut4DWalks, ReduceMatchesTheModelWithBothMethods)
{
    constexpr int N = TypeParam::kInks;
    const Tables t{{Lut<4>(N, 0).record(), Lut<4>(N, 1).record()}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0], t.lut[1]};
    std::mt19937 rng(300 + N);
    for (int method : {0, 1})
        for (const Case &c : RandomCases(rng, 8, kWidth, true)) {
            SCOPED_TRACE(testing::Message() << "method " << method << " start " << c.startX << " end " << c.endX);
            const Input in = RandomInput(rng, kWidth, c.seed % 4 == 0, c.layout, kAttrs);
            Planes planes(in, c.layout, rng);
            // Two input pixels give one output column, so 40 pixels need 20 columns, plus one
            // spare.
            Buffer buf(N, kWidth / 2 + 1, c.intent);
            // The kernel has no parameter for the method and gets it through the buffer, while the
            // model takes it as an argument.
            ZRKSetReductionMethod(buf.get(), method);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(&ZRKLut4DReduceH<N>, pair, nullptr, buf.get(), c.seed, 0x20001, c.startX, c.endX);
            ModelReduce(t, in, c.seed, method, c.startX, c.endX, m);
            buf.ExpectEquals(m);
        }
}

TYPED_TEST(Lut4DWalks, UserNormalWithoutUserPixelsEqualsNormal)
{
    constexpr int N = TypeParam::kInks;
    const std::vector<uint32_t> user = UserTable(N, 5);
    const ZRKPRCL2LutColorData *pair[2] = {Lut<4>(N, 0).record(), Lut<4>(N, 1).record()};
    std::mt19937 rng(400 + N);
    for (int scale : {1, 2, 8})
        for (const Case &c : RandomCases(rng, 4, kWidth, false)) {
            // The case's own layout is ignored: one with attrStep 0 would hide the attributes from
            // both kernels. The list below has no value with bit 2 set.
            const Layout layout{3, 1, 1};
            const Input in = RandomInput(rng, kWidth, false, layout, {0, 1, 2, 3, 8, 9});
            Planes planes(in, layout, rng);
            // Both buffers start filled with the same byte, so comparing whole lines also shows a
            // column that just one kernel wrote. Intent is on in both, so that those lines can be
            // compared as well.
            Buffer normal(N, kWidth * scale + 1, true), withUser(N, kWidth * scale + 1, true);
            planes.Call(&ZRKLut4DNormal<N>, pair, nullptr, normal.get(), c.seed, scale, c.startX, c.endX);
            planes.Call(&ZRKLut4DUserNormal<N>, pair, user.data(), withUser.get(), c.seed, scale, c.startX, c.endX);
            for (int k = 0; k < N; ++k)
                for (int l = 0; l < 2; ++l) ASSERT_EQ(withUser.Line(k, l), normal.Line(k, l)) << k << " " << l;
            for (int l = 0; l < 2; ++l)
                ASSERT_EQ(0, std::memcmp(ZRKGetIntentBuf(withUser.get(), l), ZRKGetIntentBuf(normal.get(), l),
                                         static_cast<size_t>(normal.lineWidth())));
        }
}

// On identical lines at an even scale every Normal pair is one pixel on both lines, a uniform
// block whose mean is the pixel's own levels: the expansion walk must give line 0 exactly.
TYPED_TEST(Lut4DWalks, ExpandEqualsNormalOnIdenticalLines)
{
    constexpr int N = TypeParam::kInks;
    const ZRKPRCL2LutColorData *pair[2] = {Lut<4>(N, 0).record(), Lut<4>(N, 1).record()};
    std::mt19937 rng(500 + N);
    for (int scale : {2, 4, 8})
        for (const Case &c : RandomCases(rng, 4, kWidth, false)) {
            const Input in = RandomInput(rng, kWidth, true, c.layout, {0, 1, 3, 5});
            Planes planes(in, c.layout, rng);
            Buffer normal(N, kWidth * scale, true), expand(N, kWidth * scale, true);
            planes.Call(&ZRKLut4DNormal<N>, pair, nullptr, normal.get(), c.seed, scale, c.startX, c.endX);
            planes.Call(&ZRKLut4DExpandH2NxV2<N>, pair, nullptr, expand.get(), c.seed, scale, c.startX, c.endX);
            for (int k = 0; k < N; ++k) ASSERT_EQ(expand.Line(k, 0), normal.Line(k, 0)) << k;
        }
}

// ---------------------------------------------------------------------------------------------
// Worked cases.

TEST(Lut4DNormal, PreTablePastNodeThirtyOneConvertsNothing)
{
    ZRKPRCL2LutColorData bad = *Lut<4>(4, 0).record();
    // One above 31 * 256 = 7936, the smallest step past node 31 at 256 steps to a node. A single
    // such entry must be enough to stop the conversion.
    bad.pre_table[255] = 31 * 256 + 1;
    const ZRKPRCL2LutColorData *pair[2] = {&bad, &bad};
    std::mt19937 rng(9);
    const Layout layout{1, 1, 0};
    const Input in = RandomInput(rng, 8, false, layout, {0});
    Planes planes(in, layout, rng);
    Buffer buf(4, 8, false);
    planes.Call(&ZRKLut4DNormal<4>, pair, nullptr, buf.get(), 1, 1, 0, 8);
    // The kernel's return value is not looked at; the proof is that both lines of all four inks
    // still hold the fill byte.
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 2; ++l) EXPECT_EQ(buf.Line(k, l), std::vector<uint8_t>(buf.lineWidth(), kUntouched));
}

// The converter made from the real tables binds the 4D kernels at every scale, and one line
// converts through it as the bound kernel called alone converts it.
TEST(Lut4DInTheConverter, RealTablesBindEveryScale)
{
    // The four kernels share one function type, so swapping two arguments would still compile and
    // show up only as a failed binding check. Their order is Normal, expansion, reduction, user.
    ExpectRealTablesBind<4>(ZRKColorConvert4D4CNormal, ZRKColorConvert4D4CExpandH2NxV2, ZRKColorConvert4D4CReduceH,
                            ZRKColorConvert4D4CUserNormal, DefaultJobValues(), Lut<4>(4, 0).record(), RandomInput);
}

} // namespace
