// The 3D expansion, reduction and user-colour kernels against the model of the walks
// (lut_walk_model.h) on random LUTs and inputs; the equivalences between the walks; and a few
// worked cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "colour/color_cvt_clr.h"
#include "colour/color_cvt_controller.h"
#include "colour/intermediate_data.h"
#include "colour/lut3d_kernels.h"
#include "core/cpu_vector.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"
#include "support/lut3d_fixture.h"
#include "tests/colour/lut_walk_harness.h"
#include "tests/colour/lut_walk_model.h"

namespace {

using namespace qrtest;
using namespace lutwalk;

// ---------------------------------------------------------------------------------------------
// Input: what the model reads (levels and attribute per pixel and line) and its memory layout.

using Pixel = lutwalk::PixelOf<3>;
using Input = lutwalk::InputOf<3>;
using Planes = lutwalk::PlanesOf<3>;

// Line 0 wanders from random levels, each level moved by along(rng, level) at every pixel; line 1 is
// line 0, or each level moved by across(rng, level). Attribute bytes from the given set change at one
// pixel in attrEvery of line 0 and one in attrAcross of line 1, or are all 0 when the layout has no
// attribute plane.
template <class Along, class Across>
Input WanderingInput(std::mt19937 &rng, int width, bool identical, const Layout &lay, std::vector<uint8_t> attrs,
                     const Along &along, const Across &across, uint32_t attrEvery, uint32_t attrAcross)
{
    if (lay.attrStep == 0) attrs = {0};
    Input in;
    int lv[3] = {static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)};
    uint8_t attr = attrs[0];
    for (int x = 0; x < width; ++x) {
        for (int &v : lv) v = along(rng, v);
        if (rng() % attrEvery == 0) attr = attrs[rng() % attrs.size()];
        in.line[0].push_back({{lv[0], lv[1], lv[2]}, attr});
    }
    for (int x = 0; x < width; ++x) {
        Pixel p = in.line[0][x];
        if (!identical) {
            for (int &v : p.level) v = across(rng, v);
            if (rng() % attrAcross == 0) p.attr = attrs[rng() % attrs.size()];
        }
        in.line[1].push_back(p);
    }
    return in;
}

// Tones that wander, so that blocks and runs are sometimes alike and sometimes not; attribute
// bytes in short runs.
Input RandomInput(std::mt19937 &rng, int width, bool identical, const Layout &lay, std::vector<uint8_t> attrs)
{
    const auto along = [](std::mt19937 &r, int v) {
        const int jump = r() % 8 == 0 ? static_cast<int>(r() % 121) - 60 : static_cast<int>(r() % 25) - 12;
        return std::clamp(v + jump, 0, 255);
    };
    const auto across = [](std::mt19937 &r, int v) { return std::clamp(v + static_cast<int>(r() % 41) - 20, 0, 255); };
    return WanderingInput(rng, width, identical, lay, std::move(attrs), along, across, 4, 6);
}

// Steps between neighbouring pixels and between the lines that sit on the bounds of run smoothing
// (8 and 20) and of the uniform test (25), each side, so that a bound off by one shows.
Input EdgeInput(std::mt19937 &rng, int width, bool identical, const Layout &lay, std::vector<uint8_t> attrs)
{
    constexpr int kAlong[] = {0, 0, 0, 8, -8, 9, -9, 20, -20, 21, -21, 3, -3, 60, -60};
    constexpr int kAcross[] = {0, 0, 25, -25, 26, -26, 5, -5};
    // A step that would leave 0..255 is taken the other way.
    const auto by = [](const auto &steps) {
        return [&steps](std::mt19937 &r, int v) {
            const int step = steps[r() % std::size(steps)];
            return v + step >= 0 && v + step <= 255 ? v + step : v - step;
        };
    };
    return WanderingInput(rng, width, identical, lay, std::move(attrs), by(kAlong), by(kAcross), 5, 8);
}

using Tables = lutwalk::Tables<3>;

// ---------------------------------------------------------------------------------------------
// Buffer and comparison.

constexpr int kWidth = 40;

template <typename T>
class Lut3DWalks : public ::testing::Test {};
using AllInkCounts = ::testing::Types<InkCount<1>, InkCount<4>, InkCount<5>, InkCount<6>, InkCount<7>, InkCount<8>,
                                      InkCount<9>, InkCount<10>, InkCount<12>>;
TYPED_TEST_SUITE(Lut3DWalks, AllInkCounts);

TYPED_TEST(Lut3DWalks, UserNormalMatchesTheModel)
{
    constexpr int N = TypeParam::kInks;
    const std::vector<uint32_t> user = UserTable(N, 77);
    const Tables t{{Lut<3>(N, 0).record(), Lut<3>(N, 1).record()}, user.data(), N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0], t.lut[1]};
    std::mt19937 rng(N);
    for (int scale : {1, 2, 4, 8})
        for (const Case &c : RandomCases(rng, 8, kWidth, false)) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX);
            const Input in = RandomInput(rng, kWidth, c.seed % 5 == 0, c.layout, {0, 1, 4, 5, 9, 2, 13});
            Planes planes(in, c.layout, rng);
            Buffer buf(N, kWidth * scale + 1, c.intent);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(&ZRKLut3DUserNormal<N>, pair, user.data(), buf.get(), c.seed, scale, c.startX, c.endX);
            ModelNormal(t, in, c.seed, scale, c.startX, c.endX, m);
            buf.ExpectEquals(m);
        }
}

TYPED_TEST(Lut3DWalks, ExpandMatchesTheModel)
{
    constexpr int N = TypeParam::kInks;
    const Tables t{{Lut<3>(N, 0).record(), Lut<3>(N, 1).record()}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0], t.lut[1]};
    std::mt19937 rng(100 + N);
    for (int scale : {2, 4, 8})
        for (const Case &c : RandomCases(rng, 8, kWidth, false)) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX);
            const Input in = RandomInput(rng, kWidth, true, c.layout, {0, 1, 2, 3, 5, 9});
            Planes planes(in, c.layout, rng);
            planes.DropLineOne();
            Buffer buf(N, kWidth * scale, c.intent);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(&ZRKLut3DExpandH2NxV2<N>, pair, nullptr, buf.get(), c.seed, scale, c.startX, c.endX);
            ModelExpand(t, in, c.seed, scale, c.startX, c.endX, m);
            buf.ExpectEquals(m); // line 1 of the buffer untouched
        }
}

// Calls for the walks' vector forms, which convert whole groups of eight column pairs and leave the
// rest to the scalar walk: spans of one pixel less, exactly and one pixel more than one, two and
// four groups at the scale, from odd and even first pixels, over every layout (8-bit planes and
// pixels of four bytes, which the vector forms load whole, among them). The input lines end with the
// call's last pixel's sample, so a read past it fails under the address sanitizer.
constexpr int kLong = 75;

std::vector<Case> GroupEdgeCases(std::mt19937 &rng, int scale)
{
    // Attribute bytes a pixel step or more apart beside 8-bit planes and four-byte pixels too: the
    // vector forms load those planes whole but must pick the attributes one by one.
    const Layout layouts[] = {{1, 1, 0, true}, {4, 1, 1, true}, {3, 1, 1, true}, {1, 1, 1, true}, {4, 2, 2, true},
                              {4, 1, 0, true}, {1, 2, 3, true}, {4, 1, 4, true}, {1, 1, 2, true}};
    std::vector<Case> cases;
    for (int groups : {1, 2, 4})
        for (int extra : {-1, 0, 1}) {
            const int n = static_cast<int>(cases.size());
            Case c;
            c.layout = layouts[(n + scale) % std::size(layouts)];
            c.intent = n % 3 != 2;
            c.startX = static_cast<int>(rng() % 4) * 2 + n % 2;
            c.endX = c.startX + 16 * groups / scale + extra;
            c.seed = rng();
            cases.push_back(c);
        }
    return cases;
}

// Runs a walk's kernel in the scalar and in the vector form on the same seeded calls at each scale
// and compares each with the model. The expansion walk gets identical lines with line 1 left out;
// the Normal walk lines that differ (and now and then are equal).
template <int N, class ModelWalk>
void ExpectEveryFormMatches(ZRKColorConvertKernel kernel, bool expansion, std::vector<int> scales, uint32_t seed,
                            const ModelWalk &modelWalk)
{
    const Tables t{{Lut<3>(N, 0).record(), Lut<3>(N, 1).record()}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0], t.lut[1]};
    for (qr::VectorLevel level : {qr::VectorLevel::Scalar, qr::CpuVectorLevelDetected()}) {
        qr::SetCpuVectorLevelForTests(level);
        std::mt19937 rng(seed);
        for (int scale : scales)
            for (const Case &c : GroupEdgeCases(rng, scale)) {
                SCOPED_TRACE(testing::Message() << "level " << static_cast<int>(level) << " scale " << scale
                                                << " start " << c.startX << " end " << c.endX << " step "
                                                << c.layout.pixelStep << " bytes " << c.layout.elementSize);
                const bool identical = expansion || c.seed % 5 == 0;
                const Input in = EdgeInput(rng, c.endX, identical, c.layout, {0, 1, 2, 3, 5, 9});
                Planes planes(in, c.layout, rng);
                if (expansion) planes.DropLineOne();
                Buffer buf(N, kLong * scale + 1, c.intent);
                Model m(N, buf.lineWidth(), c.intent);
                planes.Call(kernel, pair, nullptr, buf.get(), c.seed, scale, c.startX, c.endX);
                modelWalk(t, in, c.seed, scale, c.startX, c.endX, m);
                buf.ExpectEquals(m);
            }
    }
    qr::ResetCpuVectorLevelForTests();
}

// The scalar and the vector form (every ink count) both match the model on the same seeded lines,
// which step on the bounds of the uniform test and of smoothing, at every scale the walk runs at.
TYPED_TEST(Lut3DWalks, ExpandMatchesTheModelInEveryForm)
{
    constexpr int N = TypeParam::kInks;
    ExpectEveryFormMatches<N>(&ZRKLut3DExpandH2NxV2<N>, true, {2, 4, 8}, 500 + N, &ModelExpand<3>);
}

TYPED_TEST(Lut3DWalks, NormalMatchesTheModelInEveryForm)
{
    constexpr int N = TypeParam::kInks;
    ExpectEveryFormMatches<N>(&ZRKLut3DNormal<N>, false, {1, 2, 4}, 600 + N, &ModelNormal<3>);
}

TYPED_TEST(Lut3DWalks, ReduceMatchesTheModelWithBothMethods)
{
    constexpr int N = TypeParam::kInks;
    const Tables t{{Lut<3>(N, 0).record(), Lut<3>(N, 1).record()}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0], t.lut[1]};
    std::mt19937 rng(200 + N);
    for (int method : {0, 1})
        for (const Case &c : RandomCases(rng, 10, kWidth, true)) {
            SCOPED_TRACE(testing::Message() << "method " << method << " start " << c.startX << " end " << c.endX);
            const Input in = RandomInput(rng, kWidth, c.seed % 4 == 0, c.layout, {0, 1, 2, 3, 5, 9});
            Planes planes(in, c.layout, rng);
            Buffer buf(N, kWidth / 2 + 1, c.intent);
            ZRKSetReductionMethod(buf.get(), method);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(&ZRKLut3DReduceH<N>, pair, nullptr, buf.get(), c.seed, 0x20001, c.startX, c.endX);
            ModelReduce(t, in, c.seed, method, c.startX, c.endX, m);
            buf.ExpectEquals(m);
        }
}

TYPED_TEST(Lut3DWalks, UserNormalWithoutUserPixelsEqualsNormal)
{
    constexpr int N = TypeParam::kInks;
    const std::vector<uint32_t> user = UserTable(N, 5);
    const ZRKPRCL2LutColorData *pair[2] = {Lut<3>(N, 0).record(), Lut<3>(N, 1).record()};
    std::mt19937 rng(300 + N);
    for (int scale : {1, 2, 8})
        for (const Case &c : RandomCases(rng, 4, kWidth, false)) {
            const Layout layout{3, 1, 1};
            const Input in = RandomInput(rng, kWidth, false, layout, {0, 1, 2, 3, 8, 9});
            Planes planes(in, layout, rng);
            Buffer normal(N, kWidth * scale + 1, true), withUser(N, kWidth * scale + 1, true);
            planes.Call(&ZRKLut3DNormal<N>, pair, nullptr, normal.get(), c.seed, scale, c.startX, c.endX);
            planes.Call(&ZRKLut3DUserNormal<N>, pair, user.data(), withUser.get(), c.seed, scale, c.startX, c.endX);
            for (int k = 0; k < N; ++k)
                for (int l = 0; l < 2; ++l) ASSERT_EQ(withUser.Line(k, l), normal.Line(k, l)) << k << " " << l;
        }
}

// On identical lines at an even scale every Normal pair is one pixel on both lines, so its block is
// uniform with the pixel's own levels as mean: the expansion walk must give line 0 exactly.
TYPED_TEST(Lut3DWalks, ExpandEqualsNormalOnIdenticalLines)
{
    constexpr int N = TypeParam::kInks;
    const ZRKPRCL2LutColorData *pair[2] = {Lut<3>(N, 0).record(), Lut<3>(N, 1).record()};
    std::mt19937 rng(400 + N);
    for (int scale : {2, 4, 8})
        for (const Case &c : RandomCases(rng, 4, kWidth, false)) {
            const Input in = RandomInput(rng, kWidth, true, c.layout, {0, 1, 3, 5});
            Planes planes(in, c.layout, rng);
            Buffer normal(N, kWidth * scale, true), expand(N, kWidth * scale, true);
            planes.Call(&ZRKLut3DNormal<N>, pair, nullptr, normal.get(), c.seed, scale, c.startX, c.endX);
            planes.Call(&ZRKLut3DExpandH2NxV2<N>, pair, nullptr, expand.get(), c.seed, scale, c.startX, c.endX);
            for (int k = 0; k < N; ++k) ASSERT_EQ(expand.Line(k, 0), normal.Line(k, 0)) << k;
        }
}

// ---------------------------------------------------------------------------------------------
// Worked cases.

// One kernel call on 8-bit planes with pixel step 1 into a 4-ink buffer.
struct Call {
    std::vector<Pixel> line0, line1;
    int32_t attrStep = 0;
    std::unique_ptr<Buffer> buf;

    Call(int width, bool intent) : buf(std::make_unique<Buffer>(4, width, intent)) {}
    int32_t Run(ZRKColorConvertKernel kernel, const ZRKPRCL2LutColorData *lut0, const ZRKPRCL2LutColorData *lut1,
                const void *user, uint32_t seed, int32_t scale, int32_t startX, int32_t endX)
    {
        Input in;
        in.line[0] = line0;
        in.line[1] = line1.empty() ? line0 : line1;
        std::mt19937 rng(1);
        Planes planes(in, {1, 1, attrStep}, rng);
        const ZRKPRCL2LutColorData *pair[2] = {lut0, lut1 ? lut1 : lut0};
        return planes.Call(kernel, pair, user, buf->get(), seed, scale, startX, endX);
    }
    std::vector<int> At(int line, int col) const
    {
        std::vector<int> v;
        for (int k = 0; k < 4; ++k) v.push_back(ZRKGetInkQuantityBuf(buf->get(), k, line)[col]);
        return v;
    }
    std::pair<int, int> Area() const
    {
        int32_t start, count;
        ZRKGetWrittenArea(buf->get(), &start, &count);
        return {start, start + count};
    }
};

Pixel Px(int a, int b, int c, uint8_t attr = 0)
{
    return {{a, b, c}, attr};
}

const Lut3DFixture &FlatLut4()
{
    static Lut3DFixture lut(4, CoordinateInk, FlatPreTable);
    return lut;
}

const std::vector<int> kUntouchedInks = {kUntouched, kUntouched, kUntouched, kUntouched};

TEST(Lut3DReduceH, HalvesTheRangeAndPairsNeighbouringPixels)
{
    Call call(8, false);
    for (int x = 0; x < 10; ++x) call.line0.push_back(Px(100, 100, 100));
    call.line0[6] = Px(0, 0, 0);
    call.line0[7] = Px(200, 200, 200);
    call.Run(ZRKColorConvert3D4CReduceH, FlatLut4().record(), nullptr, nullptr, 0, 0x20001, 4, 10);
    EXPECT_EQ(call.Area(), std::make_pair(2, 5));
    // Column 3: nodes (0, 0, 0) and (50, 50, 50), averaged ink by ink.
    EXPECT_EQ(call.At(0, 3), (std::vector<int>{25, 25, 25, 89}));
    EXPECT_EQ(call.At(1, 3), (std::vector<int>{25, 25, 25, 89}));
    for (int col : {2, 4})
        for (int line = 0; line < 2; ++line) EXPECT_EQ(call.At(line, col), (std::vector<int>{25, 25, 25, 89}));
    EXPECT_EQ(call.At(0, 1), kUntouchedInks);
    EXPECT_EQ(call.At(0, 5), kUntouchedInks);
}

TEST(Lut3DReduceH, ScaleWithoutDenominatorDoesNothing)
{
    Call call(8, false);
    call.line0.assign(8, Px(100, 100, 100));
    ZRKSetWritingArea(call.buf->get(), 1, 3);
    call.Run(ZRKColorConvert3D4CReduceH, FlatLut4().record(), nullptr, nullptr, 0, 0x00001, 0, 8);
    EXPECT_EQ(call.Area(), std::make_pair(1, 3));
    EXPECT_EQ(call.At(0, 0), kUntouchedInks);
    call.Run(ZRKColorConvert3D4CReduceH, FlatLut4().record(), nullptr, nullptr, 0, 0x20001, 6, 6);
    EXPECT_EQ(call.Area(), std::make_pair(3, 3));
}

// With a = b = 100 the double-gamma tables are linear (decode 256 i, encode 32 k): the merge of
// 3 and 4 rounds half up to 4 where the plain average truncates to 3. With a second LUT whose
// decode table is 128 i, the merge of a class-1 pixel decodes it with that table.
TEST(Lut3DReduceH, DecodeEncodeMergeWorkedValues)
{
    auto ink = [](int q0, int, int, int) { return static_cast<uint8_t>(q0 == 0 ? 3 : 4); };
    Lut3DFixture lut0(4, ink, FlatPreTable), lut1(4, ink, FlatPreTable);
    for (int i = 0; i < 256; ++i) {
        lut0.mutable_record()->decode_table[i] = 256u * i;
        lut1.mutable_record()->decode_table[i] = 128u * i;
    }
    for (int k = 0; k < 257; ++k)
        lut0.mutable_record()->encode_table[k] = lut1.mutable_record()->encode_table[k] = 32u * (k < 256 ? k : 255);
    for (int method : {0, 1}) {
        Call call(4, false);
        call.attrStep = 1;
        call.line0 = {Px(0, 0, 0), Px(200, 0, 0)};       // codes 3 and 4, both LUT 0
        call.line1 = {Px(200, 0, 0, 1), Px(0, 0, 0, 0)}; // code 4 in LUT 1, code 3 in LUT 0
        ZRKSetReductionMethod(call.buf->get(), method);
        call.Run(ZRKColorConvert3D4CReduceH, lut0.record(), lut1.record(), nullptr, 0, 0x20001, 0, 2);
        // Line 1: (128 x 4 + 256 x 3) / 2 = 640 -> i 2, f 128 -> (64 + 16 + 16) >> 5 = 3.
        EXPECT_EQ(call.At(0, 0)[0], method == 0 ? 3 : 4) << method;
        EXPECT_EQ(call.At(1, 0)[0], 3) << method;
    }
}

TEST(Lut3DReduceH, RefusesDecodeTablesThatLeaveTheEncodeTable)
{
    Lut3DFixture lut(4, CoordinateInk, FlatPreTable);
    lut.mutable_record()->decode_table[255] = 65536;
    Call call(4, false);
    call.line0 = {Px(0, 0, 0), Px(200, 0, 0)};
    ZRKSetReductionMethod(call.buf->get(), 1);
    call.Run(ZRKColorConvert3D4CReduceH, lut.record(), nullptr, nullptr, 0, 0x20001, 0, 2);
    EXPECT_EQ(call.At(0, 0), kUntouchedInks);
    // The plain average reads no decode table.
    ZRKSetReductionMethod(call.buf->get(), 0);
    call.Run(ZRKColorConvert3D4CReduceH, lut.record(), nullptr, nullptr, 0, 0x20001, 0, 2);
    EXPECT_EQ(call.At(0, 0), (std::vector<int>{25, 0, 0, 89}));
}

TEST(Lut3DExpandH2NxV2, EmptyCallRecordsAnEmptyArea)
{
    Call call(16, true);
    call.line0.assign(4, Px(1, 2, 3));
    call.Run(ZRKColorConvert3D4CExpandH2NxV2, FlatLut4().record(), nullptr, nullptr, 9, 4, 3, 3);
    EXPECT_EQ(call.Area(), std::make_pair(12, 12));
    EXPECT_EQ(call.At(0, 12), kUntouchedInks);
}

// Long smoothed runs of the largest ink next to the smallest in one lane word (inks 0 and 3 full,
// 1 and 2 empty): the vector forms sum a whole group's run in each ink's 16 bits, which must neither
// overflow nor spill into the neighbouring ink. Every column keeps the node's value.
TEST(Lut3DWalksInEveryForm, FullAndEmptyInksStayOverLongRuns)
{
    const Lut3DFixture lut(
        4, [](int, int, int, int k) { return static_cast<uint8_t>(k == 0 || k == 3 ? 255 : 0); }, SpreadPreTable);
    for (qr::VectorLevel level : {qr::VectorLevel::Scalar, qr::CpuVectorLevelDetected()}) {
        qr::SetCpuVectorLevelForTests(level);
        for (ZRKColorConvertKernel kernel : {ZRKColorConvert3D4CNormal, ZRKColorConvert3D4CExpandH2NxV2})
            for (uint32_t seed : {0u, 0xFFFFFFFFu, 0x00F00000u, 12345u}) {
                Call call(130, false);
                call.line0.assign(64, Px(200, 200, 200));
                call.Run(kernel, lut.record(), nullptr, nullptr, seed, 2, 0, 64);
                for (int line = 0; line < (kernel == ZRKColorConvert3D4CNormal ? 2 : 1); ++line)
                    for (int col = 0; col < 128; ++col)
                        ASSERT_EQ(call.At(line, col), (std::vector<int>{255, 0, 0, 255}))
                            << "level " << static_cast<int>(level) << " seed " << seed << " line " << line << " col "
                            << col;
            }
    }
    qr::ResetCpuVectorLevelForTests();
}

TEST(Lut3DUserNormal, UserPixelsTakeTheirTableEntryEverywhere)
{
    std::vector<uint32_t> user(256, 0);
    user[7] = 0x04020301; // inks 1, 2, 3, 4 in lane order
    Call call(8, true);
    call.attrStep = 1;
    call.line0 = {Px(10, 250, 7, 4), Px(200, 3, 7, 5), Px(0, 0, 9, 4), Px(0, 0, 7, 4)};
    call.line1 = {Px(90, 90, 7, 6), Px(1, 1, 7, 13), Px(0, 0, 9, 4), Px(0, 0, 7, 4)};
    for (uint32_t seed : {0u, 0x80000000u, 0xFFFFFFFFu}) {
        call.Run(ZRKColorConvert3D4CUserNormal, FlatLut4().record(), nullptr, user.data(), seed, 1, 0, 4);
        for (int line = 0; line < 2; ++line) {
            for (int col : {0, 1, 3}) EXPECT_EQ(call.At(line, col), (std::vector<int>{1, 2, 3, 4})) << seed;
            EXPECT_EQ(call.At(line, 2), (std::vector<int>{0, 0, 0, 0})) << seed;     // entry 9 undefined
            EXPECT_EQ(ZRKGetIntentBuf(call.buf->get(), line)[0], line == 0 ? 4 : 6); // bit 2 kept
        }
    }
    // A user pixel without a table to take it from: nothing is converted.
    Call none(8, false);
    none.attrStep = 1;
    none.line0 = call.line0;
    none.Run(ZRKColorConvert3D4CUserNormal, FlatLut4().record(), nullptr, nullptr, 0, 1, 0, 4);
    EXPECT_EQ(none.At(0, 0), kUntouchedInks);
}

// ---------------------------------------------------------------------------------------------
// The converter made from the real dispatch tables.

TEST(Lut3DWalksInTheConverter, RealTablesBindEveryScale)
{
    ExpectRealTablesBind<3>(ZRKColorConvert3D4CNormal, ZRKColorConvert3D4CExpandH2NxV2, ZRKColorConvert3D4CReduceH,
                            ZRKColorConvert3D4CUserNormal, DefaultJobValues(), Lut<3>(4, 0).record(), RandomInput);
}

} // namespace
