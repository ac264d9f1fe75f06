// The white-print 3D and under-white 4D kernels against the shared walk model, which gains the
// white-ink rule, the reduction, the output info and the under-white clear written from their
// description; random LUTs, random white-print settings and inputs with blank runs. Then the
// equivalences over every ink count: the identical-lines forms equal their Normal form on a doubled
// line, under-white with no clear position is the plain 4D kernel, pattern dither with every upper
// value 0 is plain under-white, and the user-colour forms without user pixels are their base.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "colour/intermediate_data.h"
#include "colour/lut3d_kernels.h"
#include "colour/lut4d_kernels.h"
#include "colour/lut_pd_kernels.h"
#include "colour/lut_white_kernels.h"
#include "tests/colour/lut_walk_harness.h"
#include "tests/colour/lut_walk_model.h"

namespace {

using namespace lutwalk;

// Runs kernels on random inputs and checks the ink lines, and in places the attribute lines, in
// one of two ways. The model tests hand the same LUTs, settings, seed, scale and column range to a
// kernel and to the walk model, then compare buffer with model. The equivalence tests go through
// ExpectSameOutput, which runs two kernels on the same planes and compares their buffers. Each
// test draws its cases, settings and inputs in turn from one generator seeded with a constant plus
// the ink count, so a draw added, removed or moved changes the cases after it.
constexpr int kWidth = 40;
const std::vector<uint8_t> kAttrs = {0, 1, 2, 3, 0x10, 0x11, 0x14, 9};
// 4, 5 and 13 are the values here with bit 2 set; the other lines of this list keep that bit
// clear, so user and ordinary pixels are mixed in one input.
const std::vector<uint8_t> kUserAttrs = {0, 1, 4, 5, 0x10, 0x11, 2, 13};
// No value here has bit 2 set. The test of user forms without user pixels depends on that, so a
// value such as 4, 5 or 0x14 must not be added.
const std::vector<uint8_t> kNoUserAttrs = {0, 1, 2, 3, 0x10, 0x11, 9};

// Flat runs with blank and nearly blank stretches, on both lines or on one.
template <int C>
InputOf<C> BlankRunsInput(std::mt19937 &rng, int width, bool identical, const Layout &lay, std::vector<uint8_t> attrs)
{
    // Start from ordinary coloured runs; the loop below overwrites about half of the width, so
    // blank and coloured pixels meet at random columns.
    InputOf<C> in = FlatRunsInput<C>(rng, width, identical, lay, attrs);
    for (int x = 0; x < width;) {
        // Runs are 1 to 4 pixels long and start wherever the last one ended, so their edges fall
        // on odd and even columns alike.
        const int run = 1 + static_cast<int>(rng() % 4);
        if (rng() % 2 == 0) {
            // One blanked run in three gets levels 0 or 1 drawn per channel, which probes a blank
            // test that is off by one. Such a pixel can still come out all 0.
            const bool nearly = rng() % 3 == 0;
            for (int r = 0; r < run && x + r < width; ++r)
                for (int l = 0; l < 2; ++l) {
                    if (l == 1 && !identical && rng() % 4 == 0) continue;
                    for (int &v : in.line[l][x + r].level) v = nearly ? static_cast<int>(rng() % 2) : 0;
                }
            if (identical)
                for (int r = 0; r < run && x + r < width; ++r) in.line[1][x + r] = in.line[0][x + r];
        }
        // x may step past width on the last run; the inner loops check x + r, so nothing is
        // written out of range.
        x += run;
    }
    return in;
}

// A white-print block as the setters leave it, with random values and curves whose factors
// sometimes lift an amount past the encode table.
struct WpBlock {
    ZRKColorCvtWPrintParam block{};
    // The block keeps raw pointers into these two vectors. They must live as long as any kernel or
    // model call that uses the block, and a copied WpBlock would still point at the storage of the
    // one it was copied from.
    std::vector<int32_t> colour, white;

    WpBlock(std::mt19937 &rng, int inks)
    {
        // Pairs of flags and output_info that are drawn together. The pair {0, 2} is left out
        // here; the equivalence test sets it by hand to compare with the base kernels.
        static const int32_t kModes[][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {3, 0}, {3, 2}, {3, 1}};
        const auto &mode = kModes[rng() % std::size(kModes)];
        block.flags = mode[0];
        block.output_info = mode[1];
        block.white_slot = static_cast<int32_t>(rng() % inks);
        // All 12 entries are filled whatever the ink count, 12 being the largest count tested.
        // Weights run from 0 to 0x8000, caps from 0 to 0xFF00000 in steps of 256.
        for (int k = 0; k < 12; ++k) {
            block.weight[k] = static_cast<int32_t>(rng() % 0x8001);
            block.cap[k] = static_cast<int32_t>(rng() % 0xFF001) * 256;
        }
        // Has to follow the loop, which also gave the white slot a random weight and cap.
        block.weight[block.white_slot] = block.cap[block.white_slot] = 0;
        // Two draws are sorted into maximum and minimum, so minimum never exceeds maximum.
        int32_t a = static_cast<int32_t>(rng() % 0xFF001), b = static_cast<int32_t>(rng() % 0xFF001);
        block.maximum = std::max(a, b) * 256;
        block.minimum = std::min(a, b) * 256;
        block.multiplier = static_cast<int32_t>(rng() % 17);
        // The product needs 64 bits: 0xFF00000 times the largest multiplier, 16, is 0xFF000000,
        // which does not fit an int32_t. After the limit it does. A maximum of 0x8000000 with
        // multiplier 4 gives 0x20000000 and is stored as 0xFF00000. Both bounds use the same
        // multiplier and limit, so their order is kept.
        block.scaled_maximum = std::min<int64_t>(int64_t{block.maximum} * block.multiplier, 0xFF00000);
        block.scaled_minimum = std::min<int64_t>(int64_t{block.minimum} * block.multiplier, 0xFF00000);
        // 0 is drawn on purpose one time in five, since a plain draw from 256 values would seldom
        // hit that edge.
        block.threshold = rng() % 5 == 0 ? 0 : static_cast<int32_t>(rng() % 256);
        for (int i = 0; i < 256; ++i) {
            // Seven entries in eight stay below 5000; the eighth may reach 0xFFFF, so large
            // factors turn up in every curve without dominating it.
            colour.push_back(static_cast<int32_t>(rng() % 8 == 0 ? rng() % 0x10000 : rng() % 5000));
            white.push_back(static_cast<int32_t>(rng() % 8 == 0 ? rng() % 0x10000 : rng() % 5000));
        }
        // Taken only after both curves are full, because push_back may move the storage and leave
        // an earlier pointer dangling.
        block.colour_curve = colour.data();
        block.white_curve = white.data();
    }
};

// Kernel addresses for one ink count, so that a typed test can pick its instances through N. The
// kBase pair is what the white-print kernels must reproduce once their extra steps are switched
// off.
template <int N>
struct Wp3D {
    static constexpr ZRKColorConvertKernel kNormal = &ZRKLut3DWpNormal<N>, kExpand = &ZRKLut3DWpExpandH2NxV2<N>;
    static constexpr ZRKColorConvertKernel kBaseNormal = &ZRKLut3DNormal<N>, kBaseExpand = &ZRKLut3DExpandH2NxV2<N>;
};

// The six under-white forms of one ink count and the kernels each one extends.
template <int N>
struct Uw4D {
    static constexpr ZRKColorConvertKernel kNormal = &ZRKLut4DUnderWhiteNormal<N>;
    static constexpr ZRKColorConvertKernel kExpand = &ZRKLut4DUnderWhiteExpandH2NxV2<N>;
    static constexpr ZRKColorConvertKernel kUser = &ZRKLut4DUserUnderWhiteNormal<N>;
    static constexpr ZRKColorConvertKernel kPdNormal = &ZRKLut4DUnderWhitePdNormal<N>;
    static constexpr ZRKColorConvertKernel kPdExpand = &ZRKLut4DUnderWhitePdExpandH2NxV2<N>;
    static constexpr ZRKColorConvertKernel kUserPd = &ZRKLut4DUserUnderWhitePdNormal<N>;
    static constexpr ZRKColorConvertKernel kBaseNormal = &ZRKLut4DNormal<N>, kBaseExpand = &ZRKLut4DExpandH2NxV2<N>;
    static constexpr ZRKColorConvertKernel kBaseUser = &ZRKLut4DUserNormal<N>, kBasePd = &ZRKLut4DPdNormal<N>;
    static constexpr ZRKColorConvertKernel kBasePdExpand = &ZRKLut4DPdExpandH2NxV2<N>;
    static constexpr ZRKColorConvertKernel kBaseUserPd = &ZRKLut4DUserPdNormal<N>;
};

// ---------------------------------------------------------------------------------------------
// Against the model.

template <int N>
struct Inks {
    // Typed tests are listed by type, not by number, so the ink count travels as a type and is
    // read back through TypeParam::kInks.
    static constexpr int kInks = N;
};

template <typename T>
class WhitePrintKernels : public ::testing::Test {};
// Every ink count a kernel is made for.
using WpKinds = ::testing::Types<Inks<1>, Inks<4>, Inks<5>, Inks<6>, Inks<7>, Inks<8>, Inks<9>, Inks<10>, Inks<12>>;
TYPED_TEST_SUITE(WhitePrintKernels, WpKinds);

TYPED_TEST(WhitePrintKernels, NormalMatchesTheModel)
{
    constexpr int N = TypeParam::kInks;
    std::mt19937 rng(100 + N);
    for (int scale : {1, 2, 4, 8})
        for (const Case &c : RandomCases(rng, 10, kWidth, false)) {
            // About a third of the cases at scale 1 use identical lines, which goes together with
            // the expansion flag set on the buffer below.
            const bool identical = scale == 1 && c.seed % 3 == 0;
            const WpBlock wp(rng, N);
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX
                                            << " flags " << wp.block.flags << " out " << wp.block.output_info);
            const LutPair<3> luts(N, nullptr);
            Tables<3> t{{luts.ptr[0], luts.ptr[1]}, nullptr, N};
            // The model gets the very block the kernel receives as its second table, so both work
            // from the same curves and limits.
            t.wp = &wp.block;
            const InputOf<3> in = FlatRunsInput<3>(rng, kWidth, identical, c.layout, kAttrs);
            PlanesOf<3> planes(in, c.layout, rng);
            // One column more than the line needs, 321 for 320 at scale 8, so the comparison also
            // covers a column behind the last pixel.
            Buffer buf(N, kWidth * scale + 1, c.intent);
            ZRKSetVExpansion(buf.get(), identical ? 1 : 0);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(Wp3D<N>::kNormal, luts.ptr, &wp.block, buf.get(), c.seed, scale, c.startX, c.endX);
            ModelNormal(t, in, c.seed, scale, c.startX, c.endX, m);
            if (!identical) buf.ExpectEquals(m);
            for (int k = 0; k < N; ++k) // under the flag both lines are line 0, written last by line 1
                for (int j = 0; identical && j < buf.lineWidth(); ++j)
                    ASSERT_EQ(buf.Line(k, 0)[j], m.ink[k][1][j]) << "ink " << k << " column " << j;
        }
}

TYPED_TEST(WhitePrintKernels, ExpandMatchesTheModel)
{
    constexpr int N = TypeParam::kInks;
    std::mt19937 rng(200 + N);
    for (int scale : {2, 4, 8})
        for (const Case &c : RandomCases(rng, 8, kWidth, false)) {
            const WpBlock wp(rng, N);
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX
                                            << " flags " << wp.block.flags << " out " << wp.block.output_info);
            const LutPair<3> luts(N, nullptr);
            Tables<3> t{{luts.ptr[0], luts.ptr[1]}, nullptr, N};
            t.wp = &wp.block;
            // Both lines are made equal because the expand form stands for two identical lines.
            const InputOf<3> in = FlatRunsInput<3>(rng, kWidth, true, c.layout, kAttrs);
            PlanesOf<3> planes(in, c.layout, rng);
            planes.DropLineOne();
            Buffer buf(N, kWidth * scale, c.intent);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(Wp3D<N>::kExpand, luts.ptr, &wp.block, buf.get(), c.seed, scale, c.startX, c.endX);
            ModelExpand(t, in, c.seed, scale, c.startX, c.endX, m);
            buf.ExpectEquals(m); // line 1 of the buffer untouched
        }
}

template <typename T>
class UnderWhiteKernels : public ::testing::Test {};
using UwKinds = ::testing::Types<Inks<4>, Inks<5>, Inks<6>, Inks<7>, Inks<8>, Inks<9>, Inks<10>, Inks<12>>;
TYPED_TEST_SUITE(UnderWhiteKernels, UwKinds);

// Normal walks, with and without pattern dither and user colours; identical lines at scale 1 too.
TYPED_TEST(UnderWhiteKernels, NormalFormsMatchTheModel)
{
    constexpr int N = TypeParam::kInks;
    using K = Uw4D<N>;
    const std::vector<uint32_t> user = UserTable(N, 31);
    // The two flags of a row steer the rest of the loop: pd decides whether the LUTs get random
    // upper values, user decides the attribute list and whether kernel and model receive the user
    // table.
    const struct {
        const char *name;
        ZRKColorConvertKernel kernel;
        bool pd, user;
    } forms[] = {
        {"UnderWhiteNormal", K::kNormal, false, false},
        {"UserUnderWhiteNormal", K::kUser, false, true},
        {"UnderWhitePdNormal", K::kPdNormal, true, false},
        {"UserUnderWhitePdNormal", K::kUserPd, true, true},
    };
    std::mt19937 rng(300 + N);
    for (const auto &f : forms)
        for (int scale : {1, 2, 4, 8})
            for (const Case &c : RandomCases(rng, 6, kWidth, false)) {
                const bool identical = scale == 1 && c.seed % 3 == 0;
                // Gives -1 to N - 1, where -1 means no clear position. For N = 4 the remainder is
                // 0 to 4, so the result is -1 to 3. The cast comes before the subtraction, which
                // would otherwise wrap in unsigned arithmetic.
                const int32_t clear = static_cast<int32_t>(rng() % (N + 1)) - 1;
                SCOPED_TRACE(testing::Message() << f.name << " scale " << scale << " start " << c.startX << " end "
                                                << c.endX << " clear " << clear);
                // With a generator the LUTs get random upper values; with nullptr these stay 0,
                // which switches pattern dither off.
                const LutPair<4> luts(N, f.pd ? &rng : nullptr);
                Tables<4> t{{luts.ptr[0], luts.ptr[1]}, f.user ? user.data() : nullptr, N};
                // The kernel learns the clear position from the buffer and the model from this
                // field, so both must be given the same value.
                t.clearPos = clear;
                const InputOf<4> in = BlankRunsInput<4>(rng, kWidth, identical, c.layout, f.user ? kUserAttrs : kAttrs);
                PlanesOf<4> planes(in, c.layout, rng);
                Buffer buf(N, kWidth * scale + 1, c.intent, clear);
                ZRKSetVExpansion(buf.get(), identical ? 1 : 0);
                Model m(N, buf.lineWidth(), c.intent);
                planes.Call(f.kernel, luts.ptr, f.user ? user.data() : nullptr, buf.get(), c.seed, scale, c.startX,
                            c.endX);
                ModelNormal(t, in, c.seed, scale, c.startX, c.endX, m);
                if (!identical) buf.ExpectEquals(m);
                for (int k = 0; k < N; ++k)
                    for (int j = 0; identical && j < buf.lineWidth(); ++j)
                        ASSERT_EQ(buf.Line(k, 0)[j], m.ink[k][1][j]) << "ink " << k << " column " << j;
            }
}

TYPED_TEST(UnderWhiteKernels, ExpandFormsMatchTheModel)
{
    constexpr int N = TypeParam::kInks;
    using K = Uw4D<N>;
    std::mt19937 rng(400 + N);
    for (bool pd : {false, true})
        for (int scale : {2, 4, 8})
            for (const Case &c : RandomCases(rng, 6, kWidth, false)) {
                // Same range as in the Normal test, -1 for none up to the last ink.
                const int32_t clear = static_cast<int32_t>(rng() % (N + 1)) - 1;
                SCOPED_TRACE(testing::Message() << (pd ? "Pd " : "") << "scale " << scale << " start " << c.startX
                                                << " end " << c.endX << " clear " << clear);
                const LutPair<4> luts(N, pd ? &rng : nullptr);
                Tables<4> t{{luts.ptr[0], luts.ptr[1]}, nullptr, N};
                t.clearPos = clear;
                const InputOf<4> in = BlankRunsInput<4>(rng, kWidth, true, c.layout, kAttrs);
                PlanesOf<4> planes(in, c.layout, rng);
                planes.DropLineOne();
                Buffer buf(N, kWidth * scale, c.intent, clear);
                Model m(N, buf.lineWidth(), c.intent);
                planes.Call(pd ? K::kPdExpand : K::kExpand, luts.ptr, nullptr, buf.get(), c.seed, scale, c.startX,
                            c.endX);
                ModelExpand(t, in, c.seed, scale, c.startX, c.endX, m);
                buf.ExpectEquals(m);
            }
}

// ---------------------------------------------------------------------------------------------
// Equivalences over every ink count.

template <int C>
struct Pair {
    // The second pointer is untyped because it carries a white-print block, a user-colour table or
    // nothing, depending on the kernel. C only keeps 3D and 4D pairs from being mixed in one
    // comparison.
    ZRKColorConvertKernel kernel;
    const void *second;
};

// a and b, each into its own buffer, give the same ink and attribute lines; expand: a is an
// identical-lines form given line 0 alone, compared with the Normal form b given the line twice.
constexpr int32_t kRandomClear = -2;

// The ASSERT checks return from this helper at the first difference, so its remaining cases are
// skipped while the calling test goes on to its next comparison.
template <int C>
void ExpectSameOutput(const char *name, Pair<C> a, Pair<C> b, const ZRKPRCL2LutColorData *const *luts, int inks,
                      const std::vector<int32_t> &scales, const std::vector<uint8_t> &attrs, bool expand,
                      uint32_t rngSeed, int32_t clearPos = kRandomClear)
{
    std::mt19937 rng(rngSeed);
    for (int32_t scale : scales)
        for (const Case &c : RandomCases(rng, 4, kWidth, false)) {
            // kRandomClear is -2, outside the valid range of -1 to inks - 1, so a caller can still
            // ask for -1, no clear position, explicitly.
            const int32_t clear = clearPos == kRandomClear ? static_cast<int32_t>(rng() % (inks + 1)) - 1 : clearPos;
            SCOPED_TRACE(testing::Message()
                         << name << " scale " << scale << " start " << c.startX << " clear " << clear);
            const InputOf<C> in = BlankRunsInput<C>(rng, kWidth, expand || c.seed % 2 == 0, c.layout, attrs);
            PlanesOf<C> planes(in, c.layout, rng);
            const int width = kWidth * scale + 1;
            Buffer bufA(inks, width, c.intent, clear), bufB(inks, width, c.intent, clear);
            planes.Call(b.kernel, luts, b.second, bufB.get(), c.seed, scale, c.startX, c.endX);
            if (expand) planes.DropLineOne();
            planes.Call(a.kernel, luts, a.second, bufA.get(), c.seed, scale, c.startX, c.endX);
            for (int k = 0; k < inks; ++k)
                for (int l = 0; l < 2; ++l) ASSERT_EQ(bufA.Line(k, expand ? 0 : l), bufB.Line(k, l)) << k << " " << l;
            // The attribute lines are compared only for cases whose buffers were created with
            // them.
            for (int l = 0; c.intent && l < 2; ++l)
                ASSERT_EQ(0, std::memcmp(ZRKGetIntentBuf(bufA.get(), expand ? 0 : l), ZRKGetIntentBuf(bufB.get(), l),
                                         static_cast<size_t>(width)));
        }
}

template <typename T>
class WhitePrintEquivalences : public ::testing::Test {};
TYPED_TEST_SUITE(WhitePrintEquivalences, WpKinds);

TYPED_TEST(WhitePrintEquivalences, ExpandEqualsNormalOnADoubledLineAndNoWhiteStepIsTheBase)
{
    constexpr int N = TypeParam::kInks;
    using K = Wp3D<N>;
    const LutPair<3> luts(N, nullptr);
    std::mt19937 rng(500 + N);
    const WpBlock wp(rng, N);
    // The same block goes to both forms, and scale 1 is absent because the expand forms are
    // exercised from scale 2 upwards.
    ExpectSameOutput<3>("WpExpandH2NxV2", {K::kExpand, &wp.block}, {K::kNormal, &wp.block}, luts.ptr, N, {2, 4, 8},
                        kAttrs, true, rng());
    // Without the rule and the reduction, writing every ink, white print changes nothing.
    WpBlock plain(rng, N);
    // Weights, caps, curves and threshold keep their random values, so the comparison also shows
    // that they have no effect in this mode.
    plain.block.flags = 0;
    plain.block.output_info = 2;
    ExpectSameOutput<3>("WpNormal", {K::kNormal, &plain.block}, {K::kBaseNormal, nullptr}, luts.ptr, N, {1, 2, 4, 8},
                        kAttrs, false, rng());
    // Both kernels are expand forms here, so the expand argument stays false: they get the same
    // planes, and each buffer line is compared with the same line of the other.
    ExpectSameOutput<3>("WpExpandH2NxV2", {K::kExpand, &plain.block}, {K::kBaseExpand, nullptr}, luts.ptr, N, {2, 4, 8},
                        kAttrs, false, rng());
}

template <typename T>
class UnderWhiteEquivalences : public ::testing::Test {};
TYPED_TEST_SUITE(UnderWhiteEquivalences, UwKinds);

TYPED_TEST(UnderWhiteEquivalences, ExpandFormsEqualTheirNormalFormOnADoubledLine)
{
    constexpr int N = TypeParam::kInks;
    using K = Uw4D<N>;
    std::mt19937 rng(600 + N);
    // The random upper values are there for the pattern-dither comparison; one LUT pair serves
    // both calls.
    const LutPair<4> luts(N, &rng);
    ExpectSameOutput<4>("UnderWhiteExpandH2NxV2", {K::kExpand, nullptr}, {K::kNormal, nullptr}, luts.ptr, N, {2, 4, 8},
                        kAttrs, true, rng());
    ExpectSameOutput<4>("UnderWhitePdExpandH2NxV2", {K::kPdExpand, nullptr}, {K::kPdNormal, nullptr}, luts.ptr, N,
                        {2, 4, 8}, kAttrs, true, rng());
}

// A buffer without a clear position (-1) leaves nothing to clear: each form writes what its base writes.
TYPED_TEST(UnderWhiteEquivalences, WithoutAClearPositionEachFormIsItsBase)
{
    constexpr int N = TypeParam::kInks;
    using K = Uw4D<N>;
    std::mt19937 rng(700 + N);
    const LutPair<4> luts(N, &rng);
    const std::vector<uint32_t> user = UserTable(N, 7);
    const struct {
        const char *name;
        ZRKColorConvertKernel form, base;
        const uint32_t *user;
        std::vector<int32_t> scales;
    } cases[] = {
        {"UnderWhiteNormal", K::kNormal, K::kBaseNormal, nullptr, {1, 2, 4, 8}},
        {"UnderWhiteExpandH2NxV2", K::kExpand, K::kBaseExpand, nullptr, {2, 4, 8}},
        {"UserUnderWhiteNormal", K::kUser, K::kBaseUser, user.data(), {1, 2, 8}},
        {"UnderWhitePdNormal", K::kPdNormal, K::kBasePd, nullptr, {1, 2, 4, 8}},
        {"UnderWhitePdExpandH2NxV2", K::kPdExpand, K::kBasePdExpand, nullptr, {2, 4, 8}},
        {"UserUnderWhitePdNormal", K::kUserPd, K::kBaseUserPd, user.data(), {1, 2, 8}},
    };
    // The final -1 overrides the random clear position. kUserAttrs is used for every row, also
    // those without a user table, as form and base see the same pixels either way.
    for (const auto &c : cases)
        ExpectSameOutput<4>(c.name, {c.form, c.user}, {c.base, c.user}, luts.ptr, N, c.scales, kUserAttrs, false, rng(),
                            -1);
}

TYPED_TEST(UnderWhiteEquivalences, PatternDitherWithUpperValuesZeroIsPlainUnderWhite)
{
    constexpr int N = TypeParam::kInks;
    using K = Uw4D<N>;
    std::mt19937 rng(800 + N);
    // No generator is passed, so the upper values remain 0 and the second lookup can never replace
    // an ink value.
    const LutPair<4> luts(N, nullptr);
    const std::vector<uint32_t> user = UserTable(N, 8);
    ExpectSameOutput<4>("UnderWhitePdNormal", {K::kPdNormal, nullptr}, {K::kNormal, nullptr}, luts.ptr, N, {1, 2, 4, 8},
                        kAttrs, false, rng());
    ExpectSameOutput<4>("UnderWhitePdExpandH2NxV2", {K::kPdExpand, nullptr}, {K::kExpand, nullptr}, luts.ptr, N,
                        {2, 4, 8}, kAttrs, false, rng());
    ExpectSameOutput<4>("UserUnderWhitePdNormal", {K::kUserPd, user.data()}, {K::kUser, user.data()}, luts.ptr, N,
                        {1, 2, 8}, kUserAttrs, false, rng());
}

TYPED_TEST(UnderWhiteEquivalences, UserFormsWithoutUserPixelsAreTheirBase)
{
    constexpr int N = TypeParam::kInks;
    using K = Uw4D<N>;
    std::mt19937 rng(900 + N);
    // Upper values are random here, so the second comparison runs with pattern dither active
    // rather than switched off.
    const LutPair<4> luts(N, &rng);
    const std::vector<uint32_t> user = UserTable(N, 9);
    // One side gets a filled user table and the other none; equal output therefore shows that the
    // table has no influence when no pixel asks for it.
    ExpectSameOutput<4>("UserUnderWhiteNormal", {K::kUser, user.data()}, {K::kNormal, nullptr}, luts.ptr, N,
                        {1, 2, 4, 8}, kNoUserAttrs, false, rng());
    ExpectSameOutput<4>("UserUnderWhitePdNormal", {K::kUserPd, user.data()}, {K::kPdNormal, nullptr}, luts.ptr, N,
                        {1, 2, 4, 8}, kNoUserAttrs, false, rng());
}

} // namespace
