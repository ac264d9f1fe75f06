// The 3D and 4D pattern-dither kernels against a short model written from their description, per
// ink and per pixel without lane arithmetic, on random LUTs, random upper values and inputs with
// flat runs; the base kernels they equal when every upper value is 0; the offsets of the second
// lookups and worked pixels typed in by hand; and the converter made from the real tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "colour/color_cvt_clr.h"
#include "colour/color_cvt_controller.h"
#include "colour/intermediate_data.h"
#include "colour/lut3d_kernels.h"
#include "colour/lut4d_kernels.h"
#include "colour/lut_pd_kernels.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"
#include "support/lut3d_fixture.h"
#include "support/lut4d_fixture.h"
#include "tests/colour/lut_walk_harness.h"
#include "tests/colour/lut_walk_model.h"

namespace {

using namespace qrtest;
using namespace lutwalk;

// ---------------------------------------------------------------------------------------------
// The kernels of one dimension and ink count.

template <int C, int N>
struct Kernels;
// Ties each base kernel to its pattern-dither partner, so the typed tests can name a walk without
// knowing the dimension. The partial specialisations are needed because the 3D and 4D kernels are
// separate function templates.
template <int N>
struct Kernels<3, N> {
    static constexpr ZRKColorConvertKernel kNormal = &ZRKLut3DNormal<N>, kPdNormal = &ZRKLut3DPdNormal<N>;
    static constexpr ZRKColorConvertKernel kExpand = &ZRKLut3DExpandH2NxV2<N>, kPdExpand = &ZRKLut3DPdExpandH2NxV2<N>;
    static constexpr ZRKColorConvertKernel kReduce = &ZRKLut3DReduceH<N>, kPdReduce = &ZRKLut3DPdReduceH<N>;
    static constexpr ZRKColorConvertKernel kUser = &ZRKLut3DUserNormal<N>, kUserPd = &ZRKLut3DUserPdNormal<N>;
};
// The same names for four channels. Here the model averages four nodes for a uniform block where
// 3D averages two, and its dither offset is quartered rather than halved, so agreement in one
// dimension says nothing about the other.
template <int N>
struct Kernels<4, N> {
    static constexpr ZRKColorConvertKernel kNormal = &ZRKLut4DNormal<N>, kPdNormal = &ZRKLut4DPdNormal<N>;
    static constexpr ZRKColorConvertKernel kExpand = &ZRKLut4DExpandH2NxV2<N>, kPdExpand = &ZRKLut4DPdExpandH2NxV2<N>;
    static constexpr ZRKColorConvertKernel kReduce = &ZRKLut4DReduceH<N>, kPdReduce = &ZRKLut4DPdReduceH<N>;
    static constexpr ZRKColorConvertKernel kUser = &ZRKLut4DUserNormal<N>, kUserPd = &ZRKLut4DUserPdNormal<N>;
};

// Typed tests are parameterised by types, so the channel and ink counts are carried as constants
// of a type.
template <int Channels, int N>
struct Kind {
    static constexpr int C = Channels;
    static constexpr int kInks = N;
    using K = Kernels<Channels, N>;
};

constexpr int kWidth = 40;
// Bits 0 and 1 choose the LUT: 1, 5 and 9 go to LUT 1, while 0, 2 and 3 go to LUT 0. Bit 2, set in
// 5, has no effect in the model unless a user table is given.
const std::vector<uint8_t> kAttrs = {0, 1, 2, 3, 5, 9};
// 4, 5 and 13 have bit 2 set, so those pixels take their inks from the user table; the rest still
// go through the LUTs, which mixes both paths within one line.
const std::vector<uint8_t> kUserAttrs = {0, 1, 4, 5, 9, 2, 13};

// ---------------------------------------------------------------------------------------------
// Every walk against the model, with random upper values, for a few ink counts of each dimension.

// Every ink count a kernel is made for: each count is a walk of its own, and the lane packing of the
// inks differs with it.
template <typename T>
class PdKernels : public ::testing::Test {};
using ModelKinds =
    ::testing::Types<Kind<3, 4>, Kind<3, 5>, Kind<3, 6>, Kind<3, 7>, Kind<3, 8>, Kind<3, 9>, Kind<3, 10>, Kind<3, 12>,
                     Kind<4, 4>, Kind<4, 5>, Kind<4, 6>, Kind<4, 7>, Kind<4, 8>, Kind<4, 9>, Kind<4, 10>, Kind<4, 12>>;
TYPED_TEST_SUITE(PdKernels, ModelKinds);

TYPED_TEST(PdKernels, NormalMatchesTheModel)
{
    constexpr int C = TypeParam::C, N = TypeParam::kInks;
    // One generator feeds the cases, upper values, input and planes in turn. An added or reordered
    // draw therefore changes every later case of the test, though each run of the same code
    // repeats exactly.
    std::mt19937 rng(10 * C + N);
    size_t secondLookups = 0;
    for (int scale : {1, 2, 4, 8})
        for (const Case &c : RandomCases(rng, 10, kWidth, false)) {
            // Identical lines reach the Normal kernel at scale 1, under the buffer's expansion flag.
            const bool identical = scale == 1 && c.seed % 3 == 0;
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX
                                            << (identical ? " identical" : ""));
            // Inks 0 and 2 get random upper values. The model compares them unsigned, so 0 dithers
            // nothing, 40 dithers values 1 to 40, and -1 becomes the largest unsigned value and
            // dithers every nonzero one.
            LutPair<C> luts(N, &rng);
            const Tables<C> t{{luts.ptr[0], luts.ptr[1]}, nullptr, N};
            const InputOf<C> in = FlatRunsInput<C>(rng, kWidth, identical, c.layout, kAttrs);
            PlanesOf<C> planes(in, c.layout, rng);
            // The walk writes columns in pairs, so the last pair may run one past the area. At
            // scale 1, a start of 1 and an end of 40 make the last pair begin at column 39 and
            // also write column 40, which needs a width of 41.
            Buffer buf(N, kWidth * scale + 1, c.intent);
            ZRKSetVExpansion(buf.get(), identical ? 1 : 0);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(TypeParam::K::kPdNormal, luts.ptr, nullptr, buf.get(), c.seed, scale, c.startX, c.endX);
            // The model returns one offset per second lookup: 0x60, 0x30, 0x18 and so on in 3D,
            // 0x10, 4 and 1 in 4D, down to 0. A block that can reuse the saved values adds none,
            // so the sum counts actual lookups, not dithered blocks.
            secondLookups += ModelNormal(t, in, c.seed, scale, c.startX, c.endX, m).size();
            if (!identical) buf.ExpectEquals(m);
            for (int k = 0; k < N; ++k) // under the flag both lines are line 0, written last by line 1
                for (int j = 0; identical && j < buf.lineWidth(); ++j)
                    ASSERT_EQ(buf.Line(k, 0)[j], m.ink[k][1][j]) << "ink " << k << " column " << j;
        }
    EXPECT_GT(secondLookups, 40u); // the cases do reach pattern dither
}

TYPED_TEST(PdKernels, UserNormalMatchesTheModel)
{
    constexpr int C = TypeParam::C, N = TypeParam::kInks;
    const std::vector<uint32_t> user = UserTable(N, 78);
    std::mt19937 rng(20 * C + N);
    for (int scale : {1, 2, 8})
        for (const Case &c : RandomCases(rng, 8, kWidth, false)) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX);
            LutPair<C> luts(N, &rng);
            // A non-null user table switches on the user rule in the model: one pixel with bit 2
            // set makes its whole block non-uniform. Its four pixels are then looked up one by
            // one, and both the smoothing run and the saved dither values end there.
            const Tables<C> t{{luts.ptr[0], luts.ptr[1]}, user.data(), N};
            const InputOf<C> in = FlatRunsInput<C>(rng, kWidth, false, c.layout, kUserAttrs);
            PlanesOf<C> planes(in, c.layout, rng);
            Buffer buf(N, kWidth * scale + 1, c.intent);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(TypeParam::K::kUserPd, luts.ptr, user.data(), buf.get(), c.seed, scale, c.startX, c.endX);
            ModelNormal(t, in, c.seed, scale, c.startX, c.endX, m);
            buf.ExpectEquals(m);
        }
}

TYPED_TEST(PdKernels, ExpandMatchesTheModel)
{
    constexpr int C = TypeParam::C, N = TypeParam::kInks;
    std::mt19937 rng(30 * C + N);
    for (int scale : {2, 4, 8})
        for (const Case &c : RandomCases(rng, 8, kWidth, false)) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX);
            LutPair<C> luts(N, &rng);
            const Tables<C> t{{luts.ptr[0], luts.ptr[1]}, nullptr, N};
            const InputOf<C> in = FlatRunsInput<C>(rng, kWidth, true, c.layout, kAttrs);
            PlanesOf<C> planes(in, c.layout, rng);
            planes.DropLineOne();
            // No spare column is needed here: every scale is even, so the column pairs start and
            // end exactly on pixel borders.
            Buffer buf(N, kWidth * scale, c.intent);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(TypeParam::K::kPdExpand, luts.ptr, nullptr, buf.get(), c.seed, scale, c.startX, c.endX);
            ModelExpand(t, in, c.seed, scale, c.startX, c.endX, m);
            buf.ExpectEquals(m); // line 1 of the buffer untouched
        }
}

TYPED_TEST(PdKernels, ReduceMatchesTheModelWithBothMethods)
{
    constexpr int C = TypeParam::C, N = TypeParam::kInks;
    std::mt19937 rng(40 * C + N);
    // The method matters only for blocks that are not uniform. Method 0 halves the sum of two ink
    // values, so 10 and 13 give 11. Method 1 averages decoded amounts and encodes the result: 1000
    // and 3000 give cell 7 and fraction 208, that is 7 * 256 + 208 = 2000.
    for (int method : {0, 1})
        for (const Case &c : RandomCases(rng, 10, kWidth, true)) {
            SCOPED_TRACE(testing::Message() << "method " << method << " start " << c.startX << " end " << c.endX);
            LutPair<C> luts(N, &rng);
            const Tables<C> t{{luts.ptr[0], luts.ptr[1]}, nullptr, N};
            const InputOf<C> in = FlatRunsInput<C>(rng, kWidth, c.seed % 4 == 0, c.layout, kAttrs);
            PlanesOf<C> planes(in, c.layout, rng);
            Buffer buf(N, kWidth / 2 + 1, c.intent);
            // The method is held by the buffer, not passed to the kernel, so it must be set before
            // the call and given to the model separately.
            ZRKSetReductionMethod(buf.get(), method);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(TypeParam::K::kPdReduce, luts.ptr, nullptr, buf.get(), c.seed, 0x20001, c.startX, c.endX);
            ModelReduce(t, in, c.seed, method, c.startX, c.endX, m);
            buf.ExpectEquals(m);
        }
}

// ---------------------------------------------------------------------------------------------
// With every upper value 0 each pattern-dither kernel is its base kernel, for every ink count.

template <typename T>
class PdKernelsOff : public ::testing::Test {};
TYPED_TEST_SUITE(PdKernelsOff, ModelKinds);

TYPED_TEST(PdKernelsOff, EqualTheBaseKernels)
{
    constexpr int C = TypeParam::C, N = TypeParam::kInks;
    using K = typename TypeParam::K;
    const std::vector<uint32_t> user = UserTable(N, 9);
    // Without a generator the upper values of inks 0 and 2 are 0. A value must be nonzero and at
    // most its upper value to be dithered, so nothing qualifies and the second lookup is never
    // reached.
    const LutPair<C> luts(N, nullptr);
    // One row per walk, with the two kernels that must agree, the scales to run them at and the
    // user table, which is null where the walk takes none.
    struct Walk {
        const char *name;
        ZRKColorConvertKernel base, pd;
        std::vector<int32_t> scales;
        const uint32_t *user;
    } walks[] = {
        {"Normal", K::kNormal, K::kPdNormal, {1, 2, 4, 8}, nullptr},
        {"UserNormal", K::kUser, K::kUserPd, {1, 2, 8}, user.data()},
        {"ExpandH2NxV2", K::kExpand, K::kPdExpand, {2, 4, 8}, nullptr},
        {"ReduceH", K::kReduce, K::kPdReduce, {0x20001}, nullptr},
    };
    std::mt19937 rng(50 * C + N);
    for (const Walk &w : walks)
        for (int32_t scale : w.scales)
            for (const Case &c : RandomCases(rng, 4, kWidth, scale == 0x20001)) {
                SCOPED_TRACE(testing::Message() << w.name << " scale " << scale << " start " << c.startX);
                // Kernel is compared with kernel here, not with the model, so the input needs only
                // to be the same for both. The two lines are equal at scales 2 and 8 and may
                // differ at the others.
                const InputOf<C> in = FlatRunsInput<C>(rng, kWidth, scale == 2 || scale == 8, c.layout, kUserAttrs);
                PlanesOf<C> planes(in, c.layout, rng);
                const int width = scale == 0x20001 ? kWidth / 2 + 1 : kWidth * scale + 1;
                Buffer base(N, width, c.intent), pd(N, width, c.intent);
                // Both buffers need the same method, or the reduction walk would differ for a
                // reason unrelated to dither. The low bit of the seed lets both methods occur.
                ZRKSetReductionMethod(base.get(), c.seed & 1);
                ZRKSetReductionMethod(pd.get(), c.seed & 1);
                const uint32_t b = planes.Call(w.base, luts.ptr, w.user, base.get(), c.seed, scale, c.startX, c.endX);
                const uint32_t p = planes.Call(w.pd, luts.ptr, w.user, pd.get(), c.seed, scale, c.startX, c.endX);
                // The tests against the model ignore what the kernels return; this is where the
                // two return values are compared.
                EXPECT_EQ(p, b);
                for (int k = 0; k < N; ++k)
                    for (int l = 0; l < 2; ++l) ASSERT_EQ(pd.Line(k, l), base.Line(k, l)) << k << " " << l;
                // The intent lines are compared only when the case gave the buffers some.
                for (int l = 0; c.intent && l < 2; ++l)
                    ASSERT_EQ(0, std::memcmp(ZRKGetIntentBuf(pd.get(), l), ZRKGetIntentBuf(base.get(), l),
                                             static_cast<size_t>(width)));
            }
}

// ---------------------------------------------------------------------------------------------
// The converter made from the real tables, given pattern-dither values.

// Any of the 24 job values in 1..255 makes the converter bind the pattern-dither kernels.
ZRKJobValues PatternDitherJob()
{
    ZRKJobValues jv = DefaultJobValues();
    // This value selects the kernels. The upper values the model dithers with are set on the LUT
    // records by the tests themselves, so a test of actual dithering has to set both.
    jv.pattern_dither_upper0[1] = 120;
    return jv;
}

TEST(PdKernelsInTheConverter, RealTablesBindEveryScale)
{
    // Copies, because the records behind Lut are built once and shared; upper values written there
    // would carry over into every later test that uses the same LUT.
    ZRKPRCL2LutColorData lut3 = *Lut<3>(4, 0).record(), lut4 = *Lut<4>(4, 0).record();
    for (ZRKPRCL2LutColorData *lut : {&lut3, &lut4}) lut->pattern_dither_upper[0] = lut->pattern_dither_upper[2] = 200;
    {
        SCOPED_TRACE("3D");
        ExpectRealTablesBind<3>(ZRKColorConvert3D4CPdNormal, ZRKColorConvert3D4CPdExpandH2NxV2,
                                ZRKColorConvert3D4CPdReduceH, ZRKColorConvert3D4CUserPdNormal, PatternDitherJob(),
                                &lut3, FlatRunsInput<3>);
    }
    {
        SCOPED_TRACE("4D");
        ExpectRealTablesBind<4>(ZRKColorConvert4D4CPdNormal, ZRKColorConvert4D4CPdExpandH2NxV2,
                                ZRKColorConvert4D4CPdReduceH, ZRKColorConvert4D4CUserPdNormal, PatternDitherJob(),
                                &lut4, FlatRunsInput<4>);
    }
}

// A band of four line pairs through a converter with pattern-dither values and through one
// without: each equals the model with and without the upper values, and the two differ only in
// inks 0 and 2, only where the plain value is a light tone (1 to the upper value).
template <int C>
void ExpectLightTonesDiffer()
{
    constexpr int32_t kUpper = 120;
    ColourMem mem;
    // plainLut is copied before the upper values are set on the next line, so it keeps 0 there and
    // describes the conversion without dither.
    ZRKPRCL2LutColorData lut = *Lut<C>(4, 0).record(), plainLut = lut;
    lut.pattern_dither_upper[0] = lut.pattern_dither_upper[2] = kUpper;
    ZRKJobValues pdJob = PatternDitherJob(), plainJob = DefaultJobValues();
    ZRK_IMAGE_INFO image = ImageInfo(C, 1, 1, 0, kWidth);
    ZRK_HALFTONE_INFO ht = HalftoneInfo(0, 1);
    ZRKColorCvtController *pdCtrl =
        ZRKCreateColorCvtController(&image, &ht, &pdJob, ZRKCreateClrMgr(ColourSetWithInks(4), 2, 0, mem), mem);
    ZRKColorCvtController *plainCtrl =
        ZRKCreateColorCvtController(&image, &ht, &plainJob, ZRKCreateClrMgr(ColourSetWithInks(4), 2, 0, mem), mem);
    ASSERT_NE(pdCtrl, nullptr);
    ASSERT_NE(plainCtrl, nullptr);
    // Checks the binding first, so that a wrong kernel is reported as such and not merely as
    // differing pixels. The inner parentheses keep the comma of the template arguments from
    // splitting the macro's arguments.
    EXPECT_EQ(static_cast<const ZRKColorCvtClr *>(pdCtrl->converter)->mainPair[0], (Kernels<C, 4>::kPdNormal));
    EXPECT_EQ(static_cast<const ZRKColorCvtClr *>(plainCtrl->converter)->mainPair[0], (Kernels<C, 4>::kNormal));
    ZRKColorCvtLutSet luts{};
    (C == 3 ? luts.lut3D : luts.lut4D)[0] = &lut;
    // Both controllers receive the same record, upper values included. The plain one must still
    // match the model built on plainLut, which shows that the base kernel pays no attention to
    // those values.
    ASSERT_EQ(ZRKSetColorCvtData(pdCtrl, &luts), 0);
    ASSERT_EQ(ZRKSetColorCvtData(plainCtrl, &luts), 0);

    // Each model uses one record for both classes; the input below has attribute 0 throughout, so
    // only class 0 occurs.
    const Tables<C> withUpper{{&lut, &lut}, nullptr, 4}, without{{&plainLut, &plainLut}, nullptr, 4};
    std::mt19937 rng(C);
    int lightTones = 0;
    for (int pair = 0; pair < 4; ++pair) {
        SCOPED_TRACE(pair);
        const Layout layout{1, 1, 0};
        const InputOf<C> in = FlatRunsInput<C>(rng, kWidth, false, layout, {0});
        PlanesOf<C> planes(in, layout, rng);
        Buffer pd(4, kWidth + 1, false), plain(4, kWidth + 1, false);
        // Fresh and zeroed for every pair, so the seed depends on the pair number alone. r2
        // repeats for the model the draw each converter is expected to make for the lines starting
        // at 2 * pair.
        ZRKRandNum r0{}, r1{}, r2{};
        ASSERT_EQ(ZRKColorConvert(pdCtrl, pd.get(), &r0, planes.lines(), nullptr, kWidth, 0, 2, 2 * pair), 0);
        ASSERT_EQ(ZRKColorConvert(plainCtrl, plain.get(), &r1, planes.lines(), nullptr, kWidth, 0, 2, 2 * pair), 0);
        const uint32_t seed = ZRKGetRandNum(&r2, static_cast<uint32_t>(pair));
        Model m(4, pd.lineWidth(), false), m0(4, pd.lineWidth(), false);
        ModelNormal(withUpper, in, seed, 1, 0, kWidth, m);
        ModelNormal(without, in, seed, 1, 0, kWidth, m0);
        pd.ExpectEquals(m);
        plain.ExpectEquals(m0);
        for (int k = 0; k < 4; ++k)
            for (int l = 0; l < 2; ++l)
                for (int j = 0; j < kWidth; ++j) {
                    const int v = plain.Line(k, l)[j];
                    if (pd.Line(k, l)[j] == v) continue;
                    // The smoothing run stores its values before dither replaces them, so a
                    // dithered block cannot alter its neighbours. With an upper value of 120, a
                    // plain 0 or 121 must therefore come out the same, and only 1 to 120 in inks 0
                    // and 2 may change.
                    EXPECT_TRUE((k == 0 || k == 2) && v >= 1 && v <= kUpper) << k << " " << l << " " << j;
                    ++lightTones;
                }
    }
    // The loop skips equal values, so without this count it would also pass if dither never
    // changed anything.
    EXPECT_GT(lightTones, 10);
}

TEST(PdKernelsInTheConverter, LightTonesOfInks0And2DifferFromThePlainConversion)
{
    {
        SCOPED_TRACE("3D");
        ExpectLightTonesDiffer<3>();
    }
    {
        SCOPED_TRACE("4D");
        ExpectLightTonesDiffer<4>();
    }
}

} // namespace
