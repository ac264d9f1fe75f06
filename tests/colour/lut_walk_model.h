// A model of the LUT kernel walks written from their description, per ink and per pixel without
// lane arithmetic, for three- and four-channel input: random LUTs, input with flat runs, the
// lookups, run smoothing, pattern dither (inert while every upper value is 0), white print and the
// under-white clear (both off unless asked for), and the Normal, expansion and reduction walks.
#ifndef QRELL_TESTS_COLOUR_LUT_WALK_MODEL_H
#define QRELL_TESTS_COLOUR_LUT_WALK_MODEL_H

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "colour/lut_color_data.h"
#include "tests/colour/lut_walk_harness.h"

namespace lutwalk {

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

inline int NodeInk(const uint32_t *node, int k)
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

// A copy of the random LUT pair of an ink count, with random pattern-dither upper values of inks 0
// and 2 drawn from rng, or none (all 0) without one.
template <int C>
struct LutPair {
    ZRKPRCL2LutColorData rec[2];
    const ZRKPRCL2LutColorData *ptr[2] = {&rec[0], &rec[1]};

    LutPair(int inks, std::mt19937 *rng)
    {
        constexpr int32_t kUppers[] = {0, 1, 40, 128, 200, 255, -1};
        for (int l = 0; l < 2; ++l) {
            rec[l] = *Lut<C>(inks, l).record();
            for (int k : {0, 2}) rec[l].pattern_dither_upper[k] = rng ? kUppers[(*rng)() % std::size(kUppers)] : 0;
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
    const ZRKColorCvtWPrintParam *wp = nullptr; // white print (3D), or null
    int clearPos = -1;                          // under-white (4D): the ink cleared on blank pixels

    static int Class(const PixelOf<C> &p) { return (p.attr & 3) == 1; }
    // The node of the levels, each moved by the offset, in LUT cls; under white print the node's
    // amounts after the white-ink rule and the reduction, encoded again.
    Inks Node(const int *level, uint32_t offset, int cls) const
    {
        size_t index = 0;
        for (int c = 0; c < C; ++c) index = index * kGrid<C> + ((lut[0]->pre_table[level[c]] + offset) >> 8);
        Inks v(inks);
        for (int k = 0; k < inks; ++k) v[k] = NodeInk(lut[cls]->node_table + index * ((inks + 3) / 4), k);
        if (wp && wp->flags != 0) WhitePrint(v, level, lut[cls]);
        return v;
    }
    void WhitePrint(Inks &v, const int *level, const ZRKPRCL2LutColorData *l) const
    {
        std::vector<uint64_t> a(inks);
        for (int k = 0; k < inks; ++k) a[k] = l->decode_table[v[k]];
        const int white = wp->white_slot;
        if (wp->flags & 1) {
            uint64_t total = 0;
            for (int k = 0; k < inks; ++k)
                total += std::min<uint64_t>(uint64_t{uint32_t(wp->weight[k])} * a[k], uint32_t(wp->cap[k]));
            total &= 0xFFFFFFFF;
            const uint64_t mx = uint32_t(wp->maximum), mn = uint32_t(wp->minimum);
            const uint64_t raw = mx - mn <= total ? mn : mx - total;
            const uint64_t scaled = raw * uint32_t(wp->multiplier);
            const uint64_t clamped = scaled > uint32_t(wp->scaled_maximum)   ? uint32_t(wp->scaled_maximum)
                                     : scaled < uint32_t(wp->scaled_minimum) ? uint32_t(wp->scaled_minimum)
                                                                             : scaled;
            a[white] = (clamped + 2048) / 4096;
        }
        if (wp->flags & 2) {
            const int m = *std::max_element(level, level + C), thr = wp->threshold;
            if (m <= thr) {
                const int i = thr == 0 ? 0 : (m * 255 + thr / 2) / thr;
                for (int k = 0; k < inks; ++k) {
                    const uint64_t f = thr == 0 ? 0 : uint32_t(k == white ? wp->white_curve[i] : wp->colour_curve[i]);
                    a[k] = (a[k] * f + 2048) / 4096;
                }
            }
        }
        for (int k = 0; k < inks; ++k) {
            const uint64_t x = std::min<uint64_t>(a[k], 0xFFFF), i = x / 256, f = x % 256;
            const uint64_t e =
                l->encode_table[i] + (((l->encode_table[i + 1] - l->encode_table[i]) * f) & 0xFFFFFFFF) / 256;
            v[k] = static_cast<int>(((e & 0xFFFFFFFF) + 16) / 32) & 0xFF;
        }
    }
    // What reaches the buffer of one pixel's values: white print's output info, the under-white clear.
    void Output(Inks &v, const int *level, uint8_t attr) const
    {
        if (wp && wp->output_info != 2) {
            const int w = v[wp->white_slot];
            if (wp->output_info == 0) std::fill(v.begin(), v.end(), 0);
            v[wp->white_slot] = wp->output_info == 0 ? w : 0;
        }
        if (clearPos >= 0 && std::all_of(level, level + C, [](int x) { return x == 0; }) && (attr & 0x14) == 0)
            v[clearPos] = 0;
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
        if (t.inks < 3) return; // no inks 0 and 2 to dither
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
            t.Output(v[0], mean, px[0].attr);
            v[1] = v[2] = v[3] = v[0];
        } else {
            for (int j = 0; j < 4; ++j) {
                v[j] = t.Alone(px[j], e, state);
                t.Output(v[j], px[j].level, px[j].attr);
            }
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
            t.Output(v, px.level, px.attr);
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

} // namespace lutwalk

#endif
