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

namespace {

using namespace qrtest;
using namespace lutwalk;

// ---------------------------------------------------------------------------------------------
// The kernels of one dimension and ink count.

template <int C, int N>
struct Kernels;
template <int N>
struct Kernels<3, N> {
    static constexpr ZRKColorConvertKernel kNormal = &ZRKLut3DNormal<N>, kPdNormal = &ZRKLut3DPdNormal<N>;
    static constexpr ZRKColorConvertKernel kExpand = &ZRKLut3DExpandH2NxV2<N>, kPdExpand = &ZRKLut3DPdExpandH2NxV2<N>;
    static constexpr ZRKColorConvertKernel kReduce = &ZRKLut3DReduceH<N>, kPdReduce = &ZRKLut3DPdReduceH<N>;
    static constexpr ZRKColorConvertKernel kUser = &ZRKLut3DUserNormal<N>, kUserPd = &ZRKLut3DUserPdNormal<N>;
};
template <int N>
struct Kernels<4, N> {
    static constexpr ZRKColorConvertKernel kNormal = &ZRKLut4DNormal<N>, kPdNormal = &ZRKLut4DPdNormal<N>;
    static constexpr ZRKColorConvertKernel kExpand = &ZRKLut4DExpandH2NxV2<N>, kPdExpand = &ZRKLut4DPdExpandH2NxV2<N>;
    static constexpr ZRKColorConvertKernel kReduce = &ZRKLut4DReduceH<N>, kPdReduce = &ZRKLut4DPdReduceH<N>;
    static constexpr ZRKColorConvertKernel kUser = &ZRKLut4DUserNormal<N>, kUserPd = &ZRKLut4DUserPdNormal<N>;
};

template <int Channels, int N>
struct Kind {
    static constexpr int C = Channels;
    static constexpr int kInks = N;
    using K = Kernels<Channels, N>;
};

// ---------------------------------------------------------------------------------------------
// Random tables.

template <int C>
constexpr int kGrid = C == 3 ? 64 : 32;
template <int C>
constexpr size_t kNodeCount = C == 3 ? size_t{64} * 64 * 64 : size_t{32} * 32 * 32 * 32;

// Random nodes for each node size, made once; LUT 1 of a pair starts one node after LUT 0.
template <int C>
const std::vector<uint32_t> &Nodes(int words)
{
    static std::unique_ptr<std::vector<uint32_t>> nodes[4];
    if (!nodes[words]) {
        nodes[words] = std::make_unique<std::vector<uint32_t>>((kNodeCount<C> + 1) * words);
        uint64_t x = 0x2545F4914F6CDD1Dull * static_cast<uint64_t>(words + 8 * C);
        for (uint32_t &w : *nodes[words]) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = static_cast<uint32_t>(x >> 16);
        }
    }
    return *nodes[words];
}

int NodeInk(const uint32_t *node, int k)
{
    constexpr int kShift[4] = {0, 16, 8, 24};
    return (node[k / 4] >> kShift[k % 4]) & 0xFF;
}

// A LUT record: shared random nodes, a pre-table with fractions spread over the cells and random
// monotone double-gamma tables.
template <int C>
class RandomLut {
public:
    RandomLut(int inks, int which) : words_((inks + 3) / 4)
    {
        std::mt19937 rng(700u + 31u * inks + 7u * C + which);
        const uint32_t last = (kGrid<C> - 1) * 256;
        rec_.node_table = Nodes<C>(words_).data() + which * words_;
        std::vector<uint32_t> pre(256), dec(256), enc(257);
        for (uint32_t &p : pre) p = rng() % (last + 1);
        for (uint32_t &d : dec) d = rng() % 65536;
        for (uint32_t &e : enc) e = rng() % 8161;
        std::sort(pre.begin(), pre.end());
        std::sort(dec.begin(), dec.end());
        std::sort(enc.begin(), enc.end());
        pre[0] = 0;
        pre[255] = last;
        for (int i = 0; i < 256; ++i) {
            rec_.pre_table[i] = pre[i];
            rec_.decode_table[i] = dec[i];
        }
        for (int i = 0; i < 257; ++i) rec_.encode_table[i] = enc[i];
    }
    const ZRKPRCL2LutColorData *record() const { return &rec_; }

private:
    int words_;
    ZRKPRCL2LutColorData rec_{};
};

template <int C>
const RandomLut<C> &Lut(int inks, int which)
{
    static std::unique_ptr<RandomLut<C>> luts[13][2];
    if (!luts[inks][which]) luts[inks][which] = std::make_unique<RandomLut<C>>(inks, which);
    return *luts[inks][which];
}

// The pair of a case: copies of the two LUTs with the case's upper values of inks 0 and 2.
template <int C>
struct LutPair {
    ZRKPRCL2LutColorData rec[2];
    const ZRKPRCL2LutColorData *ptr[2] = {&rec[0], &rec[1]};

    LutPair(int inks, std::mt19937 *rng)
    {
        constexpr int32_t kUppers[] = {0, 1, 40, 128, 200, 255, -1};
        for (int l = 0; l < 2; ++l) {
            rec[l] = *Lut<C>(inks, l).record();
            for (int k : {0, 2})
                rec[l].pattern_dither_upper[k] =
                    rng ? kUppers[(*rng)() % std::size(kUppers)] : 0; // null: pattern dither off
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Input: tones that wander, often standing still for a few pixels; line 1 equal to line 0, near it
// or unrelated; attribute bytes in short runs.

template <int C>
InputOf<C> FlatRunsInput(std::mt19937 &rng, int width, bool identical, const Layout &lay, std::vector<uint8_t> attrs)
{
    if (lay.attrStep == 0) attrs = {0};
    InputOf<C> in;
    int lv[C];
    for (int &v : lv) v = static_cast<int>(rng() % 256);
    uint8_t attr = attrs[0];
    for (int x = 0; x < width; ++x) {
        if (rng() % 2 == 0)
            for (int &v : lv) {
                const int jump = rng() % 8 == 0 ? static_cast<int>(rng() % 121) - 60 : static_cast<int>(rng() % 17) - 8;
                v = std::clamp(v + jump, 0, 255);
            }
        if (rng() % 5 == 0) attr = attrs[rng() % attrs.size()];
        PixelOf<C> p{};
        std::copy(lv, lv + C, p.level);
        p.attr = attr;
        in.line[0].push_back(p);
    }
    for (int x = 0; x < width; ++x) {
        PixelOf<C> p = in.line[0][x];
        if (!identical && rng() % 2 == 0) {
            const int spread = rng() % 4 == 0 ? 60 : 12;
            for (int &v : p.level) v = std::clamp(v + static_cast<int>(rng() % (2 * spread + 1)) - spread, 0, 255);
            if (rng() % 6 == 0) p.attr = attrs[rng() % attrs.size()];
        }
        in.line[1].push_back(p);
    }
    return in;
}

// ---------------------------------------------------------------------------------------------
// The model.

using Inks = std::vector<int>;

template <int C>
struct Tables {
    const ZRKPRCL2LutColorData *lut[2];
    const uint32_t *user; // null: no user colours
    int inks;

    static int Class(const PixelOf<C> &p) { return (p.attr & 3) == 1; }
    // The node of the levels, each moved by the offset, in LUT cls.
    Inks Node(const int *level, uint32_t offset, int cls) const
    {
        size_t index = 0;
        for (int c = 0; c < C; ++c) index = index * kGrid<C> + ((lut[0]->pre_table[level[c]] + offset) >> 8);
        Inks v(inks);
        for (int k = 0; k < inks; ++k) v[k] = NodeInk(lut[cls]->node_table + index * ((inks + 3) / 4), k);
        return v;
    }
    // count nodes a 1/count cell apart from the offset, their sum plus r divided by count.
    Inks Spread(const int *level, uint32_t offset, int count, int r, int cls) const
    {
        Inks v(inks, r);
        for (int j = 0; j < count; ++j) {
            const Inks n = Node(level, offset + static_cast<uint32_t>(j * 256 / count), cls);
            for (int k = 0; k < inks; ++k) v[k] += n[k];
        }
        for (int &x : v) x /= count;
        return v;
    }
    // A pixel alone: its user colour; 3D one node at the offset, 4D a pair at half of it.
    Inks Alone(const PixelOf<C> &p, uint32_t e, uint32_t state) const
    {
        if (user && (p.attr & 4)) {
            Inks v(inks);
            for (int k = 0; k < inks; ++k) v[k] = NodeInk(user + p.level[C - 1] * ((inks + 3) / 4), k);
            return v;
        }
        if (C == 3) return Node(p.level, e, Class(p));
        return Spread(p.level, e >> 1, 2, static_cast<int>((state >> 22) & 1), Class(p));
    }
    // A block: 3D a pair at half the offset, 4D a quad at a quarter of it.
    Inks Averaged(const int *mean, uint32_t e, int cls, uint32_t state) const
    {
        if (C == 3) return Spread(mean, e >> 1, 2, static_cast<int>((state >> 22) & 1), cls);
        return Spread(mean, e >> 2, 4, static_cast<int>((state >> 21) & 3), cls);
    }
    uint32_t Upper(int cls, int ink) const { return static_cast<uint32_t>(lut[cls]->pattern_dither_upper[ink]); }
};

// The run of averaged blocks, for smoothing.
template <int C>
struct Run {
    bool open = false;
    int cls = 0;
    int level[C] = {};
    Inks value;

    void Smooth(const int *tl, int c, uint32_t state, Inks &v)
    {
        constexpr int kLimit[4] = {8, 8, 20, 8};
        bool near = open && c == cls;
        for (int ch = 0; ch < C; ++ch) near = near && Near(tl[ch], level[ch], kLimit[ch]);
        if (near)
            for (size_t k = 0; k < v.size(); ++k) v[k] = (value[k] + v[k] + static_cast<int>((state >> 20) & 1)) >> 1;
        open = true;
        cls = c;
        std::copy(tl, tl + C, level);
        value = v;
    }
};

// Pattern dither: 3D starts at 0xC0 and halves before each second lookup, a pair without rounding;
// 4D starts at 0x40 and quarters, a quad without rounding.
template <int C>
struct PatternDither {
    uint32_t offset = C == 3 ? 0xC0 : 0x40;
    bool valid = false;
    int prevClass = -1;
    int prev[C];
    int saved0 = 0, saved2 = 0;
    std::vector<uint32_t> offsets; // of every second lookup

    PatternDither() { std::fill(prev, prev + C, -9); }

    // v: the averaged block's (smoothed) values; key: what the next block's mean is compared with.
    void Apply(const Tables<C> &t, Inks &v, const int *mean, int cls, const int *key)
    {
        const bool t0 = v[0] != 0 && static_cast<uint32_t>(v[0]) <= t.Upper(cls, 0);
        const bool t2 = v[2] != 0 && static_cast<uint32_t>(v[2]) <= t.Upper(cls, 2);
        if (!t0 && !t2) {
            valid = false;
        } else {
            const bool reuse = valid && cls == prevClass && std::equal(mean, mean + C, prev);
            if (!reuse) {
                offset >>= C == 3 ? 1 : 2;
                offsets.push_back(offset);
                const Inks w = t.Spread(mean, offset, C == 3 ? 2 : 4, 0, cls);
                saved0 = w[0];
                saved2 = w[2];
            }
            if (t0) v[0] = saved0;
            if (t2) v[2] = saved2;
            valid = true;
        }
        std::copy(key, key + C, prev);
        prevClass = cls;
    }
    void Break()
    {
        valid = false;
        prevClass = -1;
    }
};

template <int C>
bool Uniform(const Tables<C> &t, const PixelOf<C> px[4])
{
    bool uniform = true;
    for (int c = 0; c < C; ++c)
        uniform = uniform && Near(px[0].level[c], px[3].level[c], 25) && Near(px[1].level[c], px[0].level[c], 25) &&
                  Near(px[1].level[c], px[2].level[c], 25);
    const int cls = Tables<C>::Class(px[0]);
    for (int j = 1; j < 4; ++j) uniform = uniform && Tables<C>::Class(px[j]) == cls;
    if (t.user) uniform = uniform && ((px[0].attr | px[1].attr | px[2].attr | px[3].attr) & 4) == 0;
    return uniform;
}

template <int C>
void Mean(const PixelOf<C> px[4], uint32_t state, int mean[C])
{
    for (int c = 0; c < C; ++c)
        mean[c] =
            (px[0].level[c] + px[1].level[c] + px[2].level[c] + px[3].level[c] + static_cast<int>((state >> 23) & 3)) >>
            2;
}

// Normal walk, with user colours when t.user is set; returns the offsets of the second lookups.
template <int C>
std::vector<uint32_t> ModelNormal(const Tables<C> &t, const InputOf<C> &in, uint32_t seed, int s, int startX, int endX,
                                  Model &m)
{
    const int first = s * startX, last = s * endX;
    m.areaStart = first;
    m.areaEnd = last;
    uint32_t state = seed, remembered = (seed >> 24) & 0xFE;
    Run<C> run;
    PatternDither<C> pd;
    for (int i = first; i < last; i += 2) {
        const uint32_t e = Offset((i & 2) == 0, state, remembered);
        const int p = i / s;
        const int q = (i + 1) / s == p || i == last - 1 ? p : p + 1;
        const PixelOf<C> px[4] = {in.line[0][p], in.line[0][q], in.line[1][p], in.line[1][q]};
        Inks v[4];
        if (Uniform(t, px)) {
            int mean[C];
            Mean(px, state, mean);
            const int cls = Tables<C>::Class(px[0]);
            v[0] = t.Averaged(mean, e, cls, state);
            run.Smooth(px[0].level, cls, state, v[0]);
            pd.Apply(t, v[0], mean, cls, px[0].level);
            v[1] = v[2] = v[3] = v[0];
        } else {
            for (int j = 0; j < 4; ++j) v[j] = t.Alone(px[j], e, state);
            run.open = false;
            pd.Break();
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
    return pd.offsets;
}

// Expansion: line 0 only, every pair averaged on the pixel's own levels.
template <int C>
void ModelExpand(const Tables<C> &t, const InputOf<C> &in, uint32_t seed, int s, int startX, int endX, Model &m)
{
    m.areaStart = s * startX;
    m.areaEnd = s * endX;
    uint32_t state = seed, remembered = (seed >> 24) & 0xFE;
    Run<C> run;
    PatternDither<C> pd;
    for (int x = startX; x < endX; ++x) {
        const PixelOf<C> &px = in.line[0][x];
        const int cls = Tables<C>::Class(px);
        for (int i = s * x; i < s * x + s; i += 2) {
            const uint32_t e = Offset((i & 2) == 0, state, remembered);
            Inks v = t.Averaged(px.level, e, cls, state);
            run.Smooth(px.level, cls, state, v);
            pd.Apply(t, v, px.level, cls, px.level);
            for (int k = 0; k < t.inks; ++k) m.ink[k][0][i] = m.ink[k][0][i + 1] = v[k];
            if (m.HasIntent()) m.intentLine[0][i] = m.intentLine[0][i + 1] = px.attr;
            state = Step(state);
        }
    }
}

// Reduction: source pixels 2i and 2i + 1 of each line give output column i; no smoothing, and the
// run is told by the block means.
template <int C>
void ModelReduce(const Tables<C> &t, const InputOf<C> &in, uint32_t seed, int method, int startX, int endX, Model &m)
{
    const int first = startX / 2, end = endX / 2;
    m.areaStart = first;
    m.areaEnd = end;
    uint32_t state = seed, remembered = (seed >> 24) & 0xFE;
    PatternDither<C> pd;
    for (int i = first, src = startX; i < end; ++i, src += 2) {
        const uint32_t e = Offset(i % 2 == 0, state, remembered);
        const PixelOf<C> px[4] = {in.line[0][src], in.line[0][src + 1], in.line[1][src], in.line[1][src + 1]};
        if (Uniform(t, px)) {
            int mean[C];
            Mean(px, state, mean);
            Inks v = t.Averaged(mean, e, Tables<C>::Class(px[0]), state);
            pd.Apply(t, v, mean, Tables<C>::Class(px[0]), mean);
            for (int k = 0; k < t.inks; ++k) m.ink[k][0][i] = m.ink[k][1][i] = v[k];
        } else {
            Inks v[4];
            for (int j = 0; j < 4; ++j) v[j] = t.Alone(px[j], e, state);
            for (int l = 0; l < 2; ++l) {
                const ZRKPRCL2LutColorData *left = t.lut[Tables<C>::Class(px[2 * l])];
                const ZRKPRCL2LutColorData *right = t.lut[Tables<C>::Class(px[2 * l + 1])];
                for (int k = 0; k < t.inks; ++k) {
                    const uint32_t x = v[2 * l][k], y = v[2 * l + 1][k];
                    if (method == 0) {
                        m.ink[k][l][i] = static_cast<int>((x + y) >> 1);
                    } else {
                        const uint32_t u = ((left->decode_table[x] + right->decode_table[y]) << 7) + 64;
                        const uint32_t j = u >> 16, f = (u >> 8) & 0xFF;
                        const uint32_t *E = left->encode_table;
                        m.ink[k][l][i] = static_cast<int>(((E[j] + (((E[j + 1] - E[j]) * f) >> 8) + 16) >> 5) & 0xFF);
                    }
                }
            }
            pd.Break();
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
const std::vector<uint8_t> kUserAttrs = {0, 1, 4, 5, 9, 2, 13};

// ---------------------------------------------------------------------------------------------
// Every walk against the model, with random upper values, for a few ink counts of each dimension.

template <typename T>
class PdKernels : public ::testing::Test {};
using ModelKinds = ::testing::Types<Kind<3, 4>, Kind<3, 7>, Kind<3, 12>, Kind<4, 4>, Kind<4, 9>, Kind<4, 12>>;
TYPED_TEST_SUITE(PdKernels, ModelKinds);

TYPED_TEST(PdKernels, NormalMatchesTheModel)
{
    constexpr int C = TypeParam::C, N = TypeParam::kInks;
    std::mt19937 rng(10 * C + N);
    size_t secondLookups = 0;
    for (int scale : {1, 2, 4, 8})
        for (const Case &c : RandomCases(rng, 10, kWidth, false)) {
            // Identical lines reach the Normal kernel at scale 1, under the buffer's expansion flag.
            const bool identical = scale == 1 && c.seed % 3 == 0;
            SCOPED_TRACE(testing::Message() << "scale " << scale << " start " << c.startX << " end " << c.endX
                                            << (identical ? " identical" : ""));
            LutPair<C> luts(N, &rng);
            const Tables<C> t{{luts.ptr[0], luts.ptr[1]}, nullptr, N};
            const InputOf<C> in = FlatRunsInput<C>(rng, kWidth, identical, c.layout, kAttrs);
            PlanesOf<C> planes(in, c.layout, rng);
            Buffer buf(N, kWidth * scale + 1, c.intent);
            ZRKSetVExpansion(buf.get(), identical ? 1 : 0);
            Model m(N, buf.lineWidth(), c.intent);
            planes.Call(TypeParam::K::kPdNormal, luts.ptr, nullptr, buf.get(), c.seed, scale, c.startX, c.endX);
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
    for (int method : {0, 1})
        for (const Case &c : RandomCases(rng, 10, kWidth, true)) {
            SCOPED_TRACE(testing::Message() << "method " << method << " start " << c.startX << " end " << c.endX);
            LutPair<C> luts(N, &rng);
            const Tables<C> t{{luts.ptr[0], luts.ptr[1]}, nullptr, N};
            const InputOf<C> in = FlatRunsInput<C>(rng, kWidth, c.seed % 4 == 0, c.layout, kAttrs);
            PlanesOf<C> planes(in, c.layout, rng);
            Buffer buf(N, kWidth / 2 + 1, c.intent);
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
using AllKinds =
    ::testing::Types<Kind<3, 4>, Kind<3, 5>, Kind<3, 6>, Kind<3, 7>, Kind<3, 8>, Kind<3, 9>, Kind<3, 10>, Kind<3, 12>,
                     Kind<4, 4>, Kind<4, 5>, Kind<4, 6>, Kind<4, 7>, Kind<4, 8>, Kind<4, 9>, Kind<4, 10>, Kind<4, 12>>;
TYPED_TEST_SUITE(PdKernelsOff, AllKinds);

TYPED_TEST(PdKernelsOff, EqualTheBaseKernels)
{
    constexpr int C = TypeParam::C, N = TypeParam::kInks;
    using K = typename TypeParam::K;
    const std::vector<uint32_t> user = UserTable(N, 9);
    const LutPair<C> luts(N, nullptr);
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
                const InputOf<C> in = FlatRunsInput<C>(rng, kWidth, scale == 2 || scale == 8, c.layout, kUserAttrs);
                PlanesOf<C> planes(in, c.layout, rng);
                const int width = scale == 0x20001 ? kWidth / 2 + 1 : kWidth * scale + 1;
                Buffer base(N, width, c.intent), pd(N, width, c.intent);
                ZRKSetReductionMethod(base.get(), c.seed & 1);
                ZRKSetReductionMethod(pd.get(), c.seed & 1);
                const uint32_t b = planes.Call(w.base, luts.ptr, w.user, base.get(), c.seed, scale, c.startX, c.endX);
                const uint32_t p = planes.Call(w.pd, luts.ptr, w.user, pd.get(), c.seed, scale, c.startX, c.endX);
                EXPECT_EQ(p, b);
                for (int k = 0; k < N; ++k)
                    for (int l = 0; l < 2; ++l) ASSERT_EQ(pd.Line(k, l), base.Line(k, l)) << k << " " << l;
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
    jv.pattern_dither_upper0[1] = 120;
    return jv;
}

TEST(PdKernelsInTheConverter, RealTablesBindEveryScale)
{
    ZRKPRCL2LutColorData lut3 = *Lut<3>(4, 0).record(), lut4 = *Lut<4>(4, 0).record();
    for (ZRKPRCL2LutColorData *lut : {&lut3, &lut4}) lut->pattern_dither_upper[0] = lut->pattern_dither_upper[2] = 200;
    {
        SCOPED_TRACE("3D");
        ExpectRealTablesBind<3>(
            {
                {1, ZRKColorConvert3D4CPdNormal, ZRKColorConvert3D4CPdNormal, ZRKColorConvert3D4CUserPdNormal,
                 ZRKColorConvert3D4CUserPdNormal},
                {2, ZRKColorConvert3D4CPdNormal, ZRKColorConvert3D4CPdExpandH2NxV2, ZRKColorConvert3D4CUserPdNormal,
                 ZRKColorConvert3D4CUserPdNormal},
                {8, ZRKColorConvert3D4CPdNormal, ZRKColorConvert3D4CPdExpandH2NxV2, ZRKColorConvert3D4CUserPdNormal,
                 ZRKColorConvert3D4CUserPdNormal},
                {0x20001, ZRKColorConvert3D4CPdReduceH, ZRKColorConvert3D4CPdReduceH, ZRKColorConvertDummy,
                 ZRKColorConvertDummy},
            },
            PatternDitherJob(), &lut3, FlatRunsInput<3>);
    }
    {
        SCOPED_TRACE("4D");
        ExpectRealTablesBind<4>(
            {
                {1, ZRKColorConvert4D4CPdNormal, ZRKColorConvert4D4CPdNormal, ZRKColorConvert4D4CUserPdNormal,
                 ZRKColorConvert4D4CUserPdNormal},
                {4, ZRKColorConvert4D4CPdNormal, ZRKColorConvert4D4CPdExpandH2NxV2, ZRKColorConvert4D4CUserPdNormal,
                 ZRKColorConvert4D4CUserPdNormal},
                {0x20001, ZRKColorConvert4D4CPdReduceH, ZRKColorConvert4D4CPdReduceH, ZRKColorConvertDummy,
                 ZRKColorConvertDummy},
            },
            PatternDitherJob(), &lut4, FlatRunsInput<4>);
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
    EXPECT_EQ(static_cast<const ZRKColorCvtClr *>(pdCtrl->converter)->mainPair[0], (Kernels<C, 4>::kPdNormal));
    EXPECT_EQ(static_cast<const ZRKColorCvtClr *>(plainCtrl->converter)->mainPair[0], (Kernels<C, 4>::kNormal));
    ZRKColorCvtLutSet luts{};
    (C == 3 ? luts.lut3D : luts.lut4D)[0] = &lut;
    ASSERT_EQ(ZRKSetColorCvtData(pdCtrl, &luts), 0);
    ASSERT_EQ(ZRKSetColorCvtData(plainCtrl, &luts), 0);

    const Tables<C> withUpper{{&lut, &lut}, nullptr, 4}, without{{&plainLut, &plainLut}, nullptr, 4};
    std::mt19937 rng(C);
    int lightTones = 0;
    for (int pair = 0; pair < 4; ++pair) {
        SCOPED_TRACE(pair);
        const Layout layout{1, 1, 0};
        const InputOf<C> in = FlatRunsInput<C>(rng, kWidth, false, layout, {0});
        PlanesOf<C> planes(in, layout, rng);
        Buffer pd(4, kWidth + 1, false), plain(4, kWidth + 1, false);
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
                    EXPECT_TRUE((k == 0 || k == 2) && v >= 1 && v <= kUpper) << k << " " << l << " " << j;
                    ++lightTones;
                }
    }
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
