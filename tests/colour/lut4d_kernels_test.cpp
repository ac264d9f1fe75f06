// The 4D kernels against a plain model of the 4D lookup and of each walk, written per ink and per
// pixel without lane arithmetic, on random LUTs and inputs; the equivalences between the walks; and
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

namespace {

using namespace qrtest;
using namespace lutwalk;

constexpr int kGrid = 32;
constexpr size_t kNodes = size_t{kGrid} * kGrid * kGrid * kGrid;

// Random nodes for each node size (1, 2 or 3 words), made once: a 4D node table of 12 inks is
// 12 MB. LUT 1 of a pair starts one node after LUT 0 in the same words, so the two differ at
// every index.
const std::vector<uint32_t> &Nodes(int words)
{
    static std::unique_ptr<std::vector<uint32_t>> nodes[4];
    if (!nodes[words]) {
        nodes[words] = std::make_unique<std::vector<uint32_t>>((kNodes + 1) * words);
        uint64_t x = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(words);
        for (uint32_t &w : *nodes[words]) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = static_cast<uint32_t>(x >> 16);
        }
    }
    return *nodes[words];
}

// A LUT record: shared random nodes, a pre-table with fractions spread over the cells (level 0 on
// node 0, level 255 on node 31) and random monotone double-gamma tables.
class RandomLut {
public:
    RandomLut(int inks, int which) : words_((inks + 3) / 4)
    {
        std::mt19937 rng(500u + 31u * inks + which);
        rec_.node_table = Nodes(words_).data() + which * words_;
        std::vector<uint32_t> pre(256), dec(256), enc(257);
        for (uint32_t &p : pre) p = rng() % (31 * 256 + 1);
        for (uint32_t &d : dec) d = rng() % 65536;
        for (uint32_t &e : enc) e = rng() % 8161;
        std::sort(pre.begin(), pre.end());
        std::sort(dec.begin(), dec.end());
        std::sort(enc.begin(), enc.end());
        pre[0] = 0;
        pre[255] = 31 * 256;
        for (int i = 0; i < 256; ++i) {
            rec_.pre_table[i] = pre[i];
            rec_.decode_table[i] = dec[i];
        }
        for (int i = 0; i < 257; ++i) rec_.encode_table[i] = enc[i];
    }
    const ZRKPRCL2LutColorData *record() const { return &rec_; }

    // Ink k of the node at grid coordinates q, as the node layout says.
    int Ink(const int q[4], int k) const
    {
        const size_t index = ((static_cast<size_t>(q[0]) * kGrid + q[1]) * kGrid + q[2]) * kGrid + q[3];
        return NodeInk(rec_.node_table + index * words_, k);
    }
    static int NodeInk(const uint32_t *node, int k)
    {
        constexpr int kShift[4] = {0, 16, 8, 24};
        return (node[k / 4] >> kShift[k % 4]) & 0xFF;
    }

private:
    int words_;
    ZRKPRCL2LutColorData rec_{};
};

const RandomLut &Lut(int inks, int which)
{
    static std::unique_ptr<RandomLut> luts[13][2];
    if (!luts[inks][which]) luts[inks][which] = std::make_unique<RandomLut>(inks, which);
    return *luts[inks][which];
}

// ---------------------------------------------------------------------------------------------
// Input and its memory layout.

using Pixel = lutwalk::PixelOf<4>;
using Input = lutwalk::InputOf<4>;
using Planes = lutwalk::PlanesOf<4>;

// Tones that wander with jumps; line 1 near line 0 or unrelated; attribute bytes in short runs.
Input RandomInput(std::mt19937 &rng, int width, bool identical, const Layout &lay, std::vector<uint8_t> attrs)
{
    if (lay.attrStep == 0) attrs = {0};
    Input in;
    int lv[4];
    for (int &v : lv) v = static_cast<int>(rng() % 256);
    uint8_t attr = attrs[0];
    for (int x = 0; x < width; ++x) {
        if (rng() % 6 != 0)
            for (int &v : lv) {
                const int jump = rng() % 8 == 0 ? static_cast<int>(rng() % 121) - 60 : static_cast<int>(rng() % 17) - 8;
                v = std::clamp(v + jump, 0, 255);
            }
        if (rng() % 4 == 0) attr = attrs[rng() % attrs.size()];
        in.line[0].push_back({{lv[0], lv[1], lv[2], lv[3]}, attr});
    }
    for (int x = 0; x < width; ++x) {
        Pixel p = in.line[0][x];
        if (!identical) {
            const int spread = rng() % 4 == 0 ? 60 : 27;
            for (int &v : p.level) v = std::clamp(v + static_cast<int>(rng() % (2 * spread + 1)) - spread, 0, 255);
            if (rng() % 6 == 0) p.attr = attrs[rng() % attrs.size()];
        }
        in.line[1].push_back(p);
    }
    return in;
}

// ---------------------------------------------------------------------------------------------
// The model: the buffer's lines as plain arrays, filled with 0xEE like the buffer.

using Inks = std::vector<int>;

struct Tables {
    const RandomLut *lut[2];
    const uint32_t *user; // null: no user colours
    int inks;

    static int Class(const Pixel &p) { return (p.attr & 3) == 1; }
    // The node of the levels moved by the offset, one offset for all four channels, in LUT cls.
    Inks Node(const int *level, uint32_t offset, int cls) const
    {
        int q[4];
        for (int c = 0; c < 4; ++c) q[c] = static_cast<int>((lut[0]->record()->pre_table[level[c]] + offset) >> 8);
        Inks v(inks);
        for (int k = 0; k < inks; ++k) v[k] = lut[cls]->Ink(q, k);
        return v;
    }
    // A pixel alone: the nodes at e / 2 and e / 2 + 128, averaged with bit 22.
    Inks PerPixel(const Pixel &p, uint32_t e, uint32_t state) const
    {
        Inks v(inks);
        if (user && (p.attr & 4)) {
            for (int k = 0; k < inks; ++k) v[k] = RandomLut::NodeInk(user + p.level[3] * ((inks + 3) / 4), k);
            return v;
        }
        const Inks a = Node(p.level, e >> 1, Class(p)), b = Node(p.level, (e >> 1) + 128, Class(p));
        for (int k = 0; k < inks; ++k) v[k] = (a[k] + b[k] + static_cast<int>((state >> 22) & 1)) >> 1;
        return v;
    }
    // A block: the nodes at e / 4 + 0, 64, 128 and 192, averaged with bits 21 and 22.
    Inks Averaged(const int *mean, uint32_t e, int cls, uint32_t state) const
    {
        Inks v(inks, static_cast<int>((state >> 21) & 3));
        for (uint32_t o = 0; o < 256; o += 64) {
            const Inks n = Node(mean, (e >> 2) + o, cls);
            for (int k = 0; k < inks; ++k) v[k] += n[k];
        }
        for (int &x : v) x >>= 2;
        return v;
    }
};

bool Near(int a, int b, int bound)
{
    return a - b <= bound && b - a <= bound;
}

// The run of averaged blocks, for smoothing.
struct Run {
    bool open = false;
    int cls = 0;
    int level[4] = {};
    Inks value;

    void Smooth(const Pixel &a, int c, uint32_t state, Inks &v)
    {
        constexpr int kLimit[4] = {8, 8, 20, 8};
        bool near = open && c == cls;
        for (int ch = 0; ch < 4; ++ch) near = near && Near(a.level[ch], level[ch], kLimit[ch]);
        if (near)
            for (size_t k = 0; k < v.size(); ++k) v[k] = (value[k] + v[k] + static_cast<int>((state >> 20) & 1)) >> 1;
        open = true;
        cls = c;
        std::memcpy(level, a.level, sizeof level);
        value = v;
    }
};

uint32_t Step(uint32_t s)
{
    return s * 69069u + 62003u;
}

uint32_t Offset(bool fresh, uint32_t state, uint32_t &remembered)
{
    if (fresh) remembered = (state >> 24) & 0xFE;
    return fresh ? remembered : remembered ^ 0x80;
}

bool UniformLevels(const Pixel px[4])
{
    bool uniform = true;
    for (int c = 0; c < 4; ++c)
        uniform = uniform && Near(px[0].level[c], px[3].level[c], 25) && Near(px[1].level[c], px[0].level[c], 25) &&
                  Near(px[1].level[c], px[2].level[c], 25);
    const int cls = Tables::Class(px[0]);
    return uniform && Tables::Class(px[1]) == cls && Tables::Class(px[2]) == cls && Tables::Class(px[3]) == cls;
}

void Mean(const Pixel px[4], uint32_t state, int mean[4])
{
    for (int c = 0; c < 4; ++c)
        mean[c] =
            (px[0].level[c] + px[1].level[c] + px[2].level[c] + px[3].level[c] + static_cast<int>((state >> 23) & 3)) >>
            2;
}

// Normal walk, with user colours when tables.user is set.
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
        const int q = (i + 1) / s == p || i == last - 1 ? p : p + 1;
        const Pixel px[4] = {in.line[0][p], in.line[0][q], in.line[1][p], in.line[1][q]};
        bool uniform = UniformLevels(px);
        if (t.user) uniform = uniform && ((px[0].attr | px[1].attr | px[2].attr | px[3].attr) & 4) == 0;
        Inks v[4];
        if (uniform) {
            int mean[4];
            Mean(px, state, mean);
            v[0] = t.Averaged(mean, e, Tables::Class(px[0]), state);
            run.Smooth(px[0], Tables::Class(px[0]), state, v[0]);
            v[1] = v[2] = v[3] = v[0];
        } else {
            for (int j = 0; j < 4; ++j) v[j] = t.PerPixel(px[j], e, state);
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

// Expansion: line 0 only, every pair averaged on the pixel's own levels.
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
            Inks v = t.Averaged(px.level, e, Tables::Class(px), state);
            run.Smooth(px, Tables::Class(px), state, v);
            for (int k = 0; k < t.inks; ++k) m.ink[k][0][i] = m.ink[k][0][i + 1] = v[k];
            if (m.HasIntent()) m.intentLine[0][i] = m.intentLine[0][i + 1] = px.attr;
            state = Step(state);
        }
    }
}

// Reduction: source pixels 2i and 2i + 1 of each line give output column i.
void ModelReduce(const Tables &t, const Input &in, uint32_t seed, int method, int startX, int endX, Model &m)
{
    const int first = startX / 2, end = endX / 2;
    m.areaStart = first;
    m.areaEnd = end;
    uint32_t state = seed, remembered = (seed >> 24) & 0xFE;
    for (int i = first, src = startX; i < end; ++i, src += 2) {
        const uint32_t e = Offset(i % 2 == 0, state, remembered);
        const Pixel px[4] = {in.line[0][src], in.line[0][src + 1], in.line[1][src], in.line[1][src + 1]};
        if (UniformLevels(px)) {
            int mean[4];
            Mean(px, state, mean);
            const Inks v = t.Averaged(mean, e, Tables::Class(px[0]), state);
            for (int k = 0; k < t.inks; ++k) m.ink[k][0][i] = m.ink[k][1][i] = v[k];
        } else {
            Inks v[4];
            for (int j = 0; j < 4; ++j) v[j] = t.PerPixel(px[j], e, state);
            for (int l = 0; l < 2; ++l) {
                const ZRKPRCL2LutColorData *first = t.lut[Tables::Class(px[2 * l])]->record();
                const ZRKPRCL2LutColorData *second = t.lut[Tables::Class(px[2 * l + 1])]->record();
                for (int k = 0; k < t.inks; ++k) {
                    const uint32_t x = v[2 * l][k], y = v[2 * l + 1][k];
                    if (method == 0) {
                        m.ink[k][l][i] = static_cast<int>((x + y) >> 1);
                    } else {
                        const uint32_t u = ((first->decode_table[x] + second->decode_table[y]) << 7) + 64;
                        const uint32_t j = u >> 16, f = (u >> 8) & 0xFF;
                        const uint32_t *E = first->encode_table;
                        m.ink[k][l][i] = static_cast<int>(((E[j] + (((E[j + 1] - E[j]) * f) >> 8) + 16) >> 5) & 0xFF);
                    }
                }
            }
        }
        if (m.HasIntent()) {
            m.intentLine[0][i] = px[0].attr;
            m.intentLine[1][i] = px[2].attr;
        }
        state = Step(state);
    }
}

constexpr int kWidth = 40;
const std::vector<uint8_t> kAttrs = {0, 1, 2, 3, 5, 9};

// ---------------------------------------------------------------------------------------------
// The Normal kernel against the model, exactly, at every scale, with and without identical lines.

template <typename T>
class Lut4DNormal : public ::testing::Test {};
using ReferenceInkCounts = ::testing::Types<InkCount<4>, InkCount<8>, InkCount<12>>;
TYPED_TEST_SUITE(Lut4DNormal, ReferenceInkCounts);

TYPED_TEST(Lut4DNormal, MatchesTheModel)
{
    constexpr int N = TypeParam::kInks;
    const Tables t{{&Lut(N, 0), &Lut(N, 1)}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0]->record(), t.lut[1]->record()};
    std::mt19937 rng(N);
    for (int scale : {1, 2, 4, 8})
        for (const Case &c : RandomCases(rng, 12, kWidth, false)) {
            // Identical lines reach the Normal kernel at scale 1, under the buffer's expansion flag.
            const bool identical = scale == 1 && c.seed % 3 == 0;
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX
                                            << (identical ? " identical" : ""));
            const Input in = RandomInput(rng, kWidth, identical, c.layout, kAttrs);
            Planes planes(in, c.layout, rng);
            Buffer buf(N, kWidth * scale + 1, c.intent);
            ZRKSetVExpansion(buf.get(), identical ? 1 : 0);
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
TYPED_TEST_SUITE(Lut4DWalks, AllInkCounts);

TYPED_TEST(Lut4DWalks, UserNormalMatchesTheModel)
{
    constexpr int N = TypeParam::kInks;
    const std::vector<uint32_t> user = UserTable(N, 77);
    const Tables t{{&Lut(N, 0), &Lut(N, 1)}, user.data(), N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0]->record(), t.lut[1]->record()};
    std::mt19937 rng(100 + N);
    for (int scale : {1, 2, 8})
        for (const Case &c : RandomCases(rng, 6, kWidth, false)) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX);
            const Input in = RandomInput(rng, kWidth, false, c.layout, {0, 1, 4, 5, 9, 2, 13});
            Planes planes(in, c.layout, rng);
            Buffer buf(N, kWidth * scale + 1, c.intent);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(&ZRKLut4DUserNormal<N>, pair, user.data(), buf.get(), c.seed, scale, c.startX, c.endX);
            ModelNormal(t, in, c.seed, scale, c.startX, c.endX, m);
            buf.ExpectEquals(m);
        }
}

TYPED_TEST(Lut4DWalks, ExpandMatchesTheModel)
{
    constexpr int N = TypeParam::kInks;
    const Tables t{{&Lut(N, 0), &Lut(N, 1)}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0]->record(), t.lut[1]->record()};
    std::mt19937 rng(200 + N);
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
    const Tables t{{&Lut(N, 0), &Lut(N, 1)}, nullptr, N};
    const ZRKPRCL2LutColorData *pair[2] = {t.lut[0]->record(), t.lut[1]->record()};
    std::mt19937 rng(300 + N);
    for (int method : {0, 1})
        for (const Case &c : RandomCases(rng, 8, kWidth, true)) {
            SCOPED_TRACE(testing::Message() << "method " << method << " start " << c.startX << " end " << c.endX);
            const Input in = RandomInput(rng, kWidth, c.seed % 4 == 0, c.layout, kAttrs);
            Planes planes(in, c.layout, rng);
            Buffer buf(N, kWidth / 2 + 1, c.intent);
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
    const ZRKPRCL2LutColorData *pair[2] = {Lut(N, 0).record(), Lut(N, 1).record()};
    std::mt19937 rng(400 + N);
    for (int scale : {1, 2, 8})
        for (const Case &c : RandomCases(rng, 4, kWidth, false)) {
            const Layout layout{3, 1, 1};
            const Input in = RandomInput(rng, kWidth, false, layout, {0, 1, 2, 3, 8, 9});
            Planes planes(in, layout, rng);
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
    const ZRKPRCL2LutColorData *pair[2] = {Lut(N, 0).record(), Lut(N, 1).record()};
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
    ZRKPRCL2LutColorData bad = *Lut(4, 0).record();
    bad.pre_table[255] = 31 * 256 + 1;
    const ZRKPRCL2LutColorData *pair[2] = {&bad, &bad};
    std::mt19937 rng(9);
    const Layout layout{1, 1, 0};
    const Input in = RandomInput(rng, 8, false, layout, {0});
    Planes planes(in, layout, rng);
    Buffer buf(4, 8, false);
    planes.Call(&ZRKLut4DNormal<4>, pair, nullptr, buf.get(), 1, 1, 0, 8);
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 2; ++l) EXPECT_EQ(buf.Line(k, l), std::vector<uint8_t>(buf.lineWidth(), kUntouched));
}

// The converter made from the real tables binds the 4D kernels at every scale, and one line
// converts through it as the bound kernel called alone converts it.
TEST(Lut4DInTheConverter, RealTablesBindEveryScale)
{
    ExpectRealTablesBind<4>(
        {
            {1, ZRKColorConvert4D4CNormal, ZRKColorConvert4D4CNormal, ZRKColorConvert4D4CUserNormal,
             ZRKColorConvert4D4CUserNormal},
            {2, ZRKColorConvert4D4CNormal, ZRKColorConvert4D4CExpandH2NxV2, ZRKColorConvert4D4CUserNormal,
             ZRKColorConvert4D4CUserNormal},
            {4, ZRKColorConvert4D4CNormal, ZRKColorConvert4D4CExpandH2NxV2, ZRKColorConvert4D4CUserNormal,
             ZRKColorConvert4D4CUserNormal},
            {8, ZRKColorConvert4D4CNormal, ZRKColorConvert4D4CExpandH2NxV2, ZRKColorConvert4D4CUserNormal,
             ZRKColorConvert4D4CUserNormal},
            {0x20001, ZRKColorConvert4D4CReduceH, ZRKColorConvert4D4CReduceH, ZRKColorConvertDummy,
             ZRKColorConvertDummy},
        },
        DefaultJobValues(), Lut(4, 0).record(), RandomInput);
}

} // namespace
