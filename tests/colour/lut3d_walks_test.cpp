// The 3D expansion, reduction and user-colour kernels against a short model of their walks written
// from the kernels' description, on random LUTs and inputs; the equivalences between the walks; and
// a few worked cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "colour/color_cvt_clr.h"
#include "colour/color_cvt_controller.h"
#include "colour/intermediate_data.h"
#include "colour/lut3d_kernels.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"
#include "support/lut3d_fixture.h"
#include "tests/colour/lut_walk_harness.h"

namespace {

using namespace qrtest;
using namespace lutwalk;

// ---------------------------------------------------------------------------------------------
// Random tables.

// A LUT record with random nodes (unused bytes of a node's last word 0), a pre-table with
// fractions spread over the cells, and random monotone double-gamma tables.
class RandomLut {
public:
    RandomLut(int inks, uint32_t seed) : inks_(inks)
    {
        std::mt19937 rng(seed);
        const int words = (inks + 3) / 4;
        uint32_t lastMask = 0;
        constexpr int kShift[4] = {0, 16, 8, 24};
        for (int k = 4 * (words - 1); k < inks; ++k) lastMask |= 0xFFu << kShift[k % 4];
        nodes_.resize(static_cast<size_t>(64 * 64 * 64) * words);
        for (size_t i = 0; i < nodes_.size(); ++i) nodes_[i] = rng() & (i % words == words - 1u ? lastMask : ~0u);
        rec_.node_table = nodes_.data();
        std::vector<uint32_t> pre(256);
        for (uint32_t &p : pre) p = rng() % (63 * 256 + 1);
        std::sort(pre.begin(), pre.end());
        pre[0] = 0;
        pre[255] = 63 * 256;
        std::vector<uint32_t> dec(256), enc(257);
        for (uint32_t &d : dec) d = rng() % 65536;
        for (uint32_t &e : enc) e = rng() % 8161;
        std::sort(dec.begin(), dec.end());
        std::sort(enc.begin(), enc.end());
        for (int i = 0; i < 256; ++i) {
            rec_.pre_table[i] = pre[i];
            rec_.decode_table[i] = dec[i];
        }
        for (int i = 0; i < 257; ++i) rec_.encode_table[i] = enc[i];
    }
    const ZRKPRCL2LutColorData *record() const { return &rec_; }
    ZRKPRCL2LutColorData *mutable_record() { return &rec_; }

    // Ink k of node (q0, q1, q2), read as the node description says.
    int Ink(int q0, int q1, int q2, int k) const { return NodeInk(&nodes_[Index(q0, q1, q2)], k); }
    static int NodeInk(const uint32_t *node, int k)
    {
        constexpr int kShift[4] = {0, 16, 8, 24};
        return (node[k / 4] >> kShift[k % 4]) & 0xFF;
    }

private:
    size_t Index(int q0, int q1, int q2) const
    {
        return static_cast<size_t>(q0 * 4096 + q1 * 64 + q2) * static_cast<size_t>((inks_ + 3) / 4);
    }
    int inks_;
    std::vector<uint32_t> nodes_;
    ZRKPRCL2LutColorData rec_{};
};

// Two LUTs per ink count, made once.
const RandomLut &Lut(int inks, int which)
{
    static std::unique_ptr<RandomLut> luts[13][2];
    if (!luts[inks][which]) luts[inks][which] = std::make_unique<RandomLut>(inks, 1000u + 31u * inks + which);
    return *luts[inks][which];
}

// ---------------------------------------------------------------------------------------------
// Input: what the model reads (levels and attribute per pixel and line) and its memory layout.

using Pixel = lutwalk::PixelOf<3>;
using Input = lutwalk::InputOf<3>;
using Planes = lutwalk::PlanesOf<3>;

// Tones that wander, so that blocks and runs are sometimes alike and sometimes not; attribute
// bytes from the given set in short runs, or all 0 when the layout has no attribute plane.
Input RandomInput(std::mt19937 &rng, int width, bool identical, const Layout &lay, std::vector<uint8_t> attrs)
{
    if (lay.attrStep == 0) attrs = {0};
    Input in;
    int lv[3] = {static_cast<int>(rng() % 256), static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)};
    uint8_t attr = attrs[0];
    for (int x = 0; x < width; ++x) {
        for (int &v : lv) {
            const int jump = rng() % 8 == 0 ? static_cast<int>(rng() % 121) - 60 : static_cast<int>(rng() % 25) - 12;
            v = std::clamp(v + jump, 0, 255);
        }
        if (rng() % 4 == 0) attr = attrs[rng() % attrs.size()];
        in.line[0].push_back({{lv[0], lv[1], lv[2]}, attr});
    }
    for (int x = 0; x < width; ++x) {
        Pixel p = in.line[0][x];
        if (!identical) {
            for (int &v : p.level) v = std::clamp(v + static_cast<int>(rng() % 41) - 20, 0, 255);
            if (rng() % 6 == 0) p.attr = attrs[rng() % attrs.size()];
        }
        in.line[1].push_back(p);
    }
    return in;
}

// ---------------------------------------------------------------------------------------------
// The model. Ink lines and intent lines as plain arrays, filled with 0xEE like the buffer.

struct Tables {
    const RandomLut *lut[2];
    const uint32_t *user; // null: no user colours
    int inks;

    int Class(const Pixel &p) const { return (p.attr & 3) == 1; }
    int Coord(int level, uint32_t offset) const { return (lut[0]->record()->pre_table[level] + offset) >> 8; }
    // Ink values of the node at the levels moved by the offset, in the LUT of class cls.
    std::vector<int> Node(const int *level, uint32_t offset, int cls) const
    {
        std::vector<int> v(inks);
        for (int k = 0; k < inks; ++k)
            v[k] = lut[cls]->Ink(Coord(level[0], offset), Coord(level[1], offset), Coord(level[2], offset), k);
        return v;
    }
    // The averaged lookup: the two nodes half a cell apart, averaged with bit t.
    std::vector<int> Averaged(const int *mean, uint32_t e, int cls, uint32_t t) const
    {
        const std::vector<int> v = Node(mean, e >> 1, cls), w = Node(mean, (e >> 1) + 128, cls);
        std::vector<int> out(inks);
        for (int k = 0; k < inks; ++k) out[k] = (v[k] + w[k] + static_cast<int>(t)) >> 1;
        return out;
    }
    // The per-pixel lookup, or the pixel's user colour.
    std::vector<int> Alone(const Pixel &p, uint32_t e) const
    {
        if (user && (p.attr & 4)) {
            std::vector<int> v(inks);
            for (int k = 0; k < inks; ++k) v[k] = RandomLut::NodeInk(user + p.level[2] * ((inks + 3) / 4), k);
            return v;
        }
        return Node(p.level, e, Class(p));
    }
};

// The run of averaged blocks, for smoothing.
struct Run {
    bool open = false;
    int cls = 0;
    int level[3] = {};
    std::vector<int> value;

    void Smooth(const Pixel &a, int cls, uint32_t state, std::vector<int> &v)
    {
        if (open && cls == this->cls && Near(a.level[0], level[0], 8) && Near(a.level[1], level[1], 8) &&
            Near(a.level[2], level[2], 20)) {
            const int h = (state >> 20) & 1;
            for (size_t k = 0; k < v.size(); ++k) v[k] = (value[k] + v[k] + h) >> 1;
        }
        open = true;
        this->cls = cls;
        for (int c = 0; c < 3; ++c) level[c] = a.level[c];
        value = v;
    }
};

// Normal pass, with the user-colour changes when tables.user is set.
void ModelNormal(const Tables &t, const Input &in, uint32_t seed, int s, int startX, int endX, Model &m)
{
    const int first = s * startX, last = s * endX;
    m.areaStart = first;
    m.areaEnd = last;
    uint32_t state = seed, remembered = (seed >> 24) & 0xFE;
    Run run;
    for (int i = first; i < last; i += 2) {
        const uint32_t e = Offset((i & 2) == 0, state, remembered);
        const int p = i / s;
        const bool one = (i + 1) / s == p || i == last - 1;
        const int q = one ? p : p + 1;
        const Pixel px[4] = {in.line[0][p], in.line[0][q], in.line[1][p], in.line[1][q]};
        bool uniform = true;
        for (int c = 0; c < 3; ++c) {
            if (one) {
                uniform = uniform && Near(px[0].level[c], px[2].level[c], 25);
            } else {
                uniform = uniform && Near(px[0].level[c], px[3].level[c], 25) &&
                          Near(px[1].level[c], px[0].level[c], 25) && Near(px[1].level[c], px[2].level[c], 25);
            }
        }
        if (t.user) {
            const uint8_t bits = one ? px[0].attr | px[2].attr : px[0].attr | px[1].attr | px[2].attr | px[3].attr;
            uniform = uniform && (bits & 4) == 0;
        }
        if (one) {
            uniform = uniform && t.Class(px[0]) == t.Class(px[2]);
        } else {
            uniform = uniform && t.Class(px[0]) == t.Class(px[1]) && t.Class(px[0]) == t.Class(px[2]) &&
                      t.Class(px[0]) == t.Class(px[3]);
        }
        std::vector<int> v[4];
        if (uniform) {
            int mean[3];
            for (int c = 0; c < 3; ++c)
                mean[c] = (px[0].level[c] + px[1].level[c] + px[2].level[c] + px[3].level[c] +
                           static_cast<int>((state >> 23) & 3)) >>
                          2;
            v[0] = t.Averaged(mean, e, t.Class(px[0]), (state >> 22) & 1);
            run.Smooth(px[0], t.Class(px[0]), state, v[0]);
            v[1] = v[2] = v[3] = v[0];
        } else {
            for (int j = 0; j < 4; ++j) v[j] = t.Alone(px[j], e);
            run.open = false;
        }
        for (int k = 0; k < t.inks; ++k) {
            m.ink[k][0][i] = v[0][k];
            m.ink[k][0][i + 1] = v[1][k];
            m.ink[k][1][i] = v[2][k];
            m.ink[k][1][i + 1] = v[3][k];
        }
        if (m.HasIntent()) {
            m.intentLine[0][i] = px[0].attr;
            m.intentLine[0][i + 1] = px[1].attr;
            m.intentLine[1][i] = px[2].attr;
            m.intentLine[1][i + 1] = px[3].attr;
        }
        state = Step(state);
    }
}

// Expansion pass: line 0 only, every pair averaged on the pixel's own levels.
void ModelExpand(const Tables &t, const Input &in, uint32_t seed, int s, int startX, int endX, Model &m)
{
    m.areaStart = s * startX;
    m.areaEnd = s * endX;
    uint32_t state = seed, remembered = (seed >> 24) & 0xFE;
    Run run;
    for (int x = startX; x < endX; ++x) {
        const Pixel &px = in.line[0][x];
        for (int i = s * x; i < s * x + s; i += 2) {
            const uint32_t e = Offset((i & 2) == 0, state, remembered);
            std::vector<int> v = t.Averaged(px.level, e, t.Class(px), (state >> 22) & 1);
            run.Smooth(px, t.Class(px), state, v);
            for (int k = 0; k < t.inks; ++k) m.ink[k][0][i] = m.ink[k][0][i + 1] = v[k];
            if (m.HasIntent()) m.intentLine[0][i] = m.intentLine[0][i + 1] = px.attr;
            state = Step(state);
        }
    }
}

// Reduction: two source pixels per output column, merged by the method when not uniform.
void ModelReduce(const Tables &t, const Input &in, uint32_t seed, int32_t scale, int method, int startX, int endX,
                 Model &m)
{
    const int den = scale >> 16, num = scale & 0xFFFF;
    if (den == 0) return;
    const int first = startX * num / den, end = endX * num / den;
    m.areaStart = first;
    m.areaEnd = end;
    uint32_t g = seed, remembered = (seed >> 24) & 0xFE;
    int src = startX;
    for (int x = first; x < end; ++x, src += 2) {
        const uint32_t e = Offset(x % 2 == 0, g, remembered);
        const Pixel px[4] = {in.line[0][src], in.line[0][src + 1], in.line[1][src], in.line[1][src + 1]};
        bool uniform =
            t.Class(px[0]) == t.Class(px[1]) && t.Class(px[0]) == t.Class(px[2]) && t.Class(px[0]) == t.Class(px[3]);
        for (int c = 0; c < 3; ++c)
            uniform = uniform && Near(px[0].level[c], px[3].level[c], 25) && Near(px[1].level[c], px[0].level[c], 25) &&
                      Near(px[1].level[c], px[2].level[c], 25);
        if (uniform) {
            int mean[3];
            for (int c = 0; c < 3; ++c)
                mean[c] = (px[0].level[c] + px[1].level[c] + px[2].level[c] + px[3].level[c] +
                           static_cast<int>((g >> 23) & 3)) >>
                          2;
            const std::vector<int> v = t.Averaged(mean, e, t.Class(px[0]), (g >> 22) & 1);
            for (int k = 0; k < t.inks; ++k) m.ink[k][0][x] = m.ink[k][1][x] = v[k];
        } else {
            std::vector<int> v[4];
            for (int j = 0; j < 4; ++j) v[j] = t.Node(px[j].level, e, t.Class(px[j]));
            for (int l = 0; l < 2; ++l) {
                const ZRKPRCL2LutColorData *d1 = t.lut[t.Class(px[2 * l])]->record();
                const ZRKPRCL2LutColorData *d2 = t.lut[t.Class(px[2 * l + 1])]->record();
                for (int k = 0; k < t.inks; ++k) {
                    const uint32_t a = v[2 * l][k], b = v[2 * l + 1][k];
                    if (method == 0) {
                        m.ink[k][l][x] = (a + b) >> 1;
                    } else {
                        const uint32_t sum = d1->decode_table[a] + d2->decode_table[b], mm = sum >> 1;
                        const uint32_t i = mm >> 8, f = mm & 0xFF;
                        const uint32_t *E = d1->encode_table;
                        m.ink[k][l][x] = ((E[i] + (((E[i + 1] - E[i]) * f) >> 8) + 16) >> 5) & 0xFF;
                    }
                }
            }
        }
        if (m.HasIntent()) {
            m.intentLine[0][x] = px[0].attr;
            m.intentLine[1][x] = px[2].attr;
        }
        g = Step(g);
    }
}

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
    const Tables t{{&Lut(N, 0), &Lut(N, 1)}, user.data(), N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0]->record(), t.lut[1]->record()};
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
    const Tables t{{&Lut(N, 0), &Lut(N, 1)}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0]->record(), t.lut[1]->record()};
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

TYPED_TEST(Lut3DWalks, ReduceMatchesTheModelWithBothMethods)
{
    constexpr int N = TypeParam::kInks;
    const Tables t{{&Lut(N, 0), &Lut(N, 1)}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0]->record(), t.lut[1]->record()};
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
            ModelReduce(t, in, c.seed, 0x20001, method, c.startX, c.endX, m);
            buf.ExpectEquals(m);
        }
}

TYPED_TEST(Lut3DWalks, UserNormalWithoutUserPixelsEqualsNormal)
{
    constexpr int N = TypeParam::kInks;
    const std::vector<uint32_t> user = UserTable(N, 5);
    const ZRKPRCL2LutColorData *pair[2] = {Lut(N, 0).record(), Lut(N, 1).record()};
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
    const ZRKPRCL2LutColorData *pair[2] = {Lut(N, 0).record(), Lut(N, 1).record()};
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
    ExpectRealTablesBind<3>(
        {
            {1, ZRKColorConvert3D4CNormal, ZRKColorConvert3D4CNormal, ZRKColorConvert3D4CUserNormal,
             ZRKColorConvert3D4CUserNormal},
            {2, ZRKColorConvert3D4CNormal, ZRKColorConvert3D4CExpandH2NxV2, ZRKColorConvert3D4CUserNormal,
             ZRKColorConvert3D4CUserNormal},
            {4, ZRKColorConvert3D4CNormal, ZRKColorConvert3D4CExpandH2NxV2, ZRKColorConvert3D4CUserNormal,
             ZRKColorConvert3D4CUserNormal},
            {8, ZRKColorConvert3D4CNormal, ZRKColorConvert3D4CExpandH2NxV2, ZRKColorConvert3D4CUserNormal,
             ZRKColorConvert3D4CUserNormal},
            {0x20001, ZRKColorConvert3D4CReduceH, ZRKColorConvert3D4CReduceH, ZRKColorConvertDummy,
             ZRKColorConvertDummy},
        },
        DefaultJobValues(), Lut(4, 0).record(), RandomInput);
}

} // namespace
