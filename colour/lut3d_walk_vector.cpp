#include "colour/lut3d_walk_vector.h"

#include <cstddef>
#include <cstring>

#include "colour/lut3d_kernels.h"
#include "core/cpu_vector.h"

namespace lutk {
namespace {

#if QR_X86_VECTOR
constexpr uint32_t kMask = 0x00FF00FF;
constexpr uint32_t kMul = 69069, kAdd = 62003;

// Pair t of a group has the state mul[t] * state + add[t]; the next group starts at pair 8.
struct Steps {
    alignas(32) uint32_t mul[9];
    alignas(32) uint32_t add[9];
    Steps()
    {
        mul[0] = 1;
        add[0] = 0;
        for (int t = 1; t <= 8; ++t) {
            mul[t] = mul[t - 1] * kMul;
            add[t] = add[t - 1] * kMul + kAdd;
        }
    }
};

QR_TARGET_AVX2 inline __m256i Load(const uint32_t *p)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(p));
}
QR_TARGET_AVX2 inline __m256i Splat(uint32_t v)
{
    return _mm256_set1_epi32(static_cast<int32_t>(v));
}

// The pixels of a group's eight pairs: levels, and the attribute bytes in the low eight bytes.
struct Pixels8 {
    __m256i level[3];
    __m128i attr;
};

// Reads a group's pixels. Lines of 8-bit samples one or four bytes apart (planes, or interleaved
// pixels of four bytes) are loaded whole; a load of interleaved pixels takes the bytes up to the next
// pixel's sample, so it is used only where the walk reads that pixel too. Any other layout, and the
// last pixels of a line, are read one by one.
template <int N>
class GroupReader {
public:
    // endPixel: the pixel after the last one the call reads.
    GroupReader(const VectorWalkIO<N> &io, ptrdiff_t endPixel) : io_(io), end_(endPixel)
    {
        if (io.elementSize == 1 && io.pixelStep == 1) kind_ = kPlanes;
        if (io.elementSize == 1 && io.pixelStep == 4) kind_ = kQuads;
    }

    // Lane t shows pixel x0 + t / rep (rep 1, 2 or 4).
    QR_TARGET_AVX2 Pixels8 Spread(int line, ptrdiff_t x0, int rep) const
    {
        const int count = 8 / rep;
        const __m128i spread = rep == 1   ? _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8, 8, 8, 8, 8)
                               : rep == 2 ? _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 8, 8, 8, 8, 8, 8, 8, 8)
                                          : _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 8, 8, 8, 8, 8, 8, 8, 8);
        const bool quads = kind_ == kQuads && x0 + count < end_;
        if (kind_ != kPlanes && !quads) return OneByOne(line, [&](int t) { return x0 + t / rep; });
        Pixels8 px;
        for (int c = 0; c < 3; ++c) {
            const uint8_t *plane = io_.plane[line][c];
            if (quads) {
                const __m256i idx = _mm256_cvtepu8_epi32(
                    _mm_shuffle_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0), spread));
                px.level[c] =
                    _mm256_and_si256(_mm256_permutevar8x32_epi32(LoadQuads(plane + 4 * x0, count), idx), Splat(0xFF));
            } else {
                px.level[c] = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(LoadBytes(plane + x0, count), spread));
            }
        }
        px.attr = Attrs(line, x0, count, spread, rep);
        return px;
    }

    // Lane t shows pixel x0 + 2t in even, x0 + 2t + 1 in odd.
    QR_TARGET_AVX2 void Pairs(int line, ptrdiff_t x0, Pixels8 &even, Pixels8 &odd) const
    {
        const bool quads = kind_ == kQuads && x0 + 16 < end_;
        if (kind_ != kPlanes && !quads) {
            even = OneByOne(line, [&](int t) { return x0 + 2 * t; });
            odd = OneByOne(line, [&](int t) { return x0 + 2 * t + 1; });
            return;
        }
        const __m128i split = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
        for (int c = 0; c < 3; ++c) {
            const uint8_t *plane = io_.plane[line][c];
            if (quads) {
                const __m256i idx = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
                const __m256i lo = _mm256_permutevar8x32_epi32(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(plane + 4 * x0)), idx);
                const __m256i hi = _mm256_permutevar8x32_epi32(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i *>(plane + 4 * x0 + 32)), idx);
                even.level[c] = _mm256_and_si256(_mm256_permute2x128_si256(lo, hi, 0x20), Splat(0xFF));
                odd.level[c] = _mm256_and_si256(_mm256_permute2x128_si256(lo, hi, 0x31), Splat(0xFF));
            } else {
                const __m128i v =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(plane + x0)), split);
                even.level[c] = _mm256_cvtepu8_epi32(v);
                odd.level[c] = _mm256_cvtepu8_epi32(_mm_srli_si128(v, 8));
            }
        }
        const uint8_t *attr = io_.attr[line];
        if (io_.attrStep == 0) {
            even.attr = odd.attr = _mm_set1_epi8(static_cast<char>(attr[0]));
        } else if (io_.attrStep == 1) {
            const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(attr + x0)), split);
            even.attr = v;
            odd.attr = _mm_srli_si128(v, 8);
        } else {
            even.attr = AttrsOneByOne(line, [&](int t) { return x0 + 2 * t; });
            odd.attr = AttrsOneByOne(line, [&](int t) { return x0 + 2 * t + 1; });
        }
    }

    // Lane t shows pixel at(t).
    template <class At>
    QR_TARGET_AVX2 Pixels8 OneByOne(int line, const At &at) const
    {
        alignas(32) uint32_t level[3][8];
        // The 8-bit level is the sample's high byte, which a little-endian 16-bit sample keeps second.
        const ptrdiff_t bytes = io_.elementSize, stride = io_.pixelStep * bytes;
        for (int t = 0; t < 8; ++t)
            for (int c = 0; c < 3; ++c) level[c][t] = io_.plane[line][c][at(t) * stride + bytes - 1];
        Pixels8 px;
        for (int c = 0; c < 3; ++c) px.level[c] = Load(level[c]);
        px.attr = AttrsOneByOne(line, at);
        return px;
    }

private:
    static constexpr int kOther = 0, kPlanes = 1, kQuads = 2;

    static QR_TARGET_AVX2 __m128i LoadBytes(const uint8_t *p, int count)
    {
        if (count == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
        if (count == 4) {
            int32_t v;
            std::memcpy(&v, p, sizeof v);
            return _mm_cvtsi32_si128(v);
        }
        uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return _mm_cvtsi32_si128(v);
    }
    static QR_TARGET_AVX2 __m256i LoadQuads(const uint8_t *p, int count)
    {
        if (count == 8) return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        if (count == 4) return _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        return _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)));
    }
    QR_TARGET_AVX2 __m128i Attrs(int line, ptrdiff_t x0, int count, __m128i spread, int rep) const
    {
        const uint8_t *attr = io_.attr[line];
        if (io_.attrStep == 0) return _mm_set1_epi8(static_cast<char>(attr[0]));
        if (io_.attrStep == 1) return _mm_shuffle_epi8(LoadBytes(attr + x0, count), spread);
        return AttrsOneByOne(line, [&](int t) { return x0 + t / rep; });
    }
    template <class At>
    QR_TARGET_AVX2 __m128i AttrsOneByOne(int line, const At &at) const
    {
        alignas(16) uint8_t a[16] = {};
        for (int t = 0; t < 8; ++t) a[t] = io_.attr[line][at(t) * io_.attrStep];
        return _mm_load_si128(reinterpret_cast<const __m128i *>(a));
    }

    const VectorWalkIO<N> &io_;
    ptrdiff_t end_;
    int kind_ = kOther;
};

// The generator of a group's eight pairs from column i: each pair's state and random offset. A pair
// whose column has bit 1 clear takes a fresh offset, the next one the same with bit 7 flipped; the
// columns are all even or all odd, so the fresh pairs alternate. Moves state and remembered past
// the group.
struct Clock8 {
    __m256i state, offset;
};
QR_TARGET_AVX2 inline Clock8 GroupClock(const Steps &k, uint32_t &state, uint32_t &remembered, int32_t i)
{
    const __m256i s = _mm256_add_epi32(_mm256_mullo_epi32(Splat(state), Load(k.mul)), Load(k.add));
    const __m256i fresh = _mm256_and_si256(_mm256_srli_epi32(s, 24), Splat(0xFE));
    __m256i before = _mm256_permutevar8x32_epi32(fresh, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6));
    before = _mm256_blend_epi32(before, Splat(remembered), 1);
    const __m256i flipped = _mm256_xor_si256(before, Splat(0x80));
    const bool evenFirst = (i & 2) == 0;
    const __m256i e = evenFirst ? _mm256_blend_epi32(fresh, flipped, 0xAA) : _mm256_blend_epi32(fresh, flipped, 0x55);
    // The last fresh offset of the group: pair 6, or pair 7.
    remembered = static_cast<uint32_t>(evenFirst ? _mm256_extract_epi32(e, 6) : _mm256_extract_epi32(e, 7));
    state = state * k.mul[8] + k.add[8];
    return {s, e};
}

// All ones where the pixel's attribute picks LUT 1.
QR_TARGET_AVX2 inline __m256i ClassOne(__m128i attr8)
{
    const __m256i a = _mm256_cvtepu8_epi32(attr8);
    return _mm256_cmpeq_epi32(_mm256_and_si256(a, Splat(3)), Splat(1));
}

// Pre-table entries of three channels' levels.
struct Pre3 {
    __m256i p[3];
};
QR_TARGET_AVX2 inline Pre3 PreOf(const uint32_t *pre, const __m256i level[3])
{
    const int *base = reinterpret_cast<const int *>(pre);
    return {{_mm256_i32gather_epi32(base, level[0], 4), _mm256_i32gather_epi32(base, level[1], 4),
             _mm256_i32gather_epi32(base, level[2], 4)}};
}

// First word of the node of the levels moved by offset, in words.
template <int W>
QR_TARGET_AVX2 inline __m256i NodeWord(const Pre3 &pre, __m256i offset)
{
    const __m256i q0 = _mm256_srli_epi32(_mm256_add_epi32(pre.p[0], offset), 8);
    const __m256i q1 = _mm256_srli_epi32(_mm256_add_epi32(pre.p[1], offset), 8);
    const __m256i q2 = _mm256_srli_epi32(_mm256_add_epi32(pre.p[2], offset), 8);
    const __m256i node = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(q0, 12), _mm256_slli_epi32(q1, 6)), q2);
    if constexpr (W == 1) return node;
    if constexpr (W == 2) return _mm256_slli_epi32(node, 1);
    return _mm256_add_epi32(_mm256_slli_epi32(node, 1), node);
}

// The W words of each lane's node, from LUT 1 where one is set, else LUT 0.
template <int W>
QR_TARGET_AVX2 inline void GatherNodes(const uint32_t *const nodes[2], __m256i word, __m256i one, __m256i out[W])
{
    const int any = _mm256_movemask_epi8(one);
    for (int w = 0; w < W; ++w) {
        const int *base0 = reinterpret_cast<const int *>(nodes[0] + w);
        const int *base1 = reinterpret_cast<const int *>(nodes[1] + w);
        if (any == 0) {
            out[w] = _mm256_i32gather_epi32(base0, word, 4);
        } else if (any == -1) {
            out[w] = _mm256_i32gather_epi32(base1, word, 4);
        } else {
            const __m256i zero = _mm256_setzero_si256();
            const __m256i g = _mm256_mask_i32gather_epi32(zero, base0, word, _mm256_xor_si256(one, Splat(~0u)), 4);
            out[w] = _mm256_mask_i32gather_epi32(g, base1, word, one, 4);
        }
    }
}

// Lane word L of a node: inks 2L and 2L + 1 at bits 0 and 16.
QR_TARGET_AVX2 inline __m256i LaneOf(const __m256i *node, int L)
{
    const __m256i w = node[L / 2];
    return _mm256_and_si256((L & 1) ? _mm256_srli_epi32(w, 8) : w, Splat(kMask));
}

// (a + b + round) >> 1 in both inks of each lane word.
QR_TARGET_AVX2 inline __m256i Mean2(__m256i a, __m256i b, __m256i round)
{
    return _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), round), 1), Splat(kMask));
}

// Bit `bit` of each state, in both inks of a lane word.
QR_TARGET_AVX2 inline __m256i StateBit(__m256i state, int bit)
{
    const __m256i b = _mm256_and_si256(_mm256_srl_epi32(state, _mm_cvtsi32_si128(bit)), Splat(1));
    return _mm256_or_si256(b, _mm256_slli_epi32(b, 16));
}

// Lane t holds lane t - 1, lane 0 the value before the group.
QR_TARGET_AVX2 inline __m256i Before(__m256i v, uint32_t first)
{
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6)), Splat(first),
                              1);
}

QR_TARGET_AVX2 inline __m256i Beyond(__m256i diff, int bound)
{
    return _mm256_cmpgt_epi32(_mm256_abs_epi32(diff), _mm256_set1_epi32(bound));
}

// The pairs smoothed with the pair before: both averaged, of one LUT, the top-left levels near.
template <int N>
QR_TARGET_AVX2 inline __m256i SmoothedPairs(const VectorRun<N> &run, __m256i averaged, __m256i one,
                                            const __m256i level[3])
{
    constexpr int kLimit[3] = {8, 8, 20};
    __m256i ok = _mm256_and_si256(averaged, Before(averaged, run.averaged ? ~0u : 0u));
    ok = _mm256_and_si256(ok, _mm256_cmpeq_epi32(one, Before(one, run.cls ? ~0u : 0u)));
    for (int c = 0; c < 3; ++c)
        ok = _mm256_andnot_si256(Beyond(_mm256_sub_epi32(level[c], Before(level[c], run.level[c])), kLimit[c]), ok);
    return ok;
}

// Lane t holds lane t - D, lanes below D hold 0.
template <int D>
QR_TARGET_AVX2 inline __m256i ShiftUp(__m256i v)
{
    const __m256i from = _mm256_setr_epi32((0 - D) & 7, (1 - D) & 7, (2 - D) & 7, (3 - D) & 7, (4 - D) & 7, (5 - D) & 7,
                                           (6 - D) & 7, (7 - D) & 7);
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(v, from), _mm256_setzero_si256(), (1 << D) - 1);
}

// One step of the scan: each pair's map becomes itself after the map of the pairs D before it.
template <int D, int LW>
QR_TARGET_AVX2 inline void ComposeStep(__m256i &reset, __m256i &k, __m256i *c)
{
    const __m256i resetBefore = ShiftUp<D>(reset), kBefore = ShiftUp<D>(k);
    for (int L = 0; L < LW; ++L)
        c[L] = _mm256_blendv_epi8(_mm256_add_epi32(ShiftUp<D>(c[L]), _mm256_sllv_epi32(c[L], kBefore)), c[L], reset);
    k = _mm256_blendv_epi8(_mm256_add_epi32(kBefore, k), k, reset);
    reset = _mm256_or_si256(reset, resetBefore);
}

// Smooths each pair of `smoothed` with the (smoothed) pair before, and carries pair 7 as the run into
// the next group. A pair's value is a map of the value before: y -> (y + x + round) >> 1 where it is
// smoothed, else its own x. Each map is y -> ((y, or 0 where it resets) + c) >> k, and two such maps
// make one of the same form, so a scan of three steps gives every pair its value from the run's:
// eight maps add at most 255 * 256 to c, so each ink keeps to its 16 bits of the lane word.
template <int N>
QR_TARGET_AVX2 inline void SmoothRun(VectorRun<N> &run, __m256i *lanes, __m256i smoothed, __m256i state, bool averaged,
                                     const Pixels8 &topLeft)
{
    constexpr int LW = (N + 1) / 2;
    if (!_mm256_testz_si256(smoothed, smoothed)) {
        __m256i reset = _mm256_xor_si256(smoothed, Splat(~0u));
        __m256i k = _mm256_and_si256(smoothed, Splat(1));
        const __m256i round = StateBit(state, 20);
        __m256i c[LW];
        for (int L = 0; L < LW; ++L) c[L] = _mm256_add_epi32(lanes[L], _mm256_and_si256(round, smoothed));
        ComposeStep<1, LW>(reset, k, c);
        ComposeStep<2, LW>(reset, k, c);
        ComposeStep<4, LW>(reset, k, c);
        for (int L = 0; L < LW; ++L) {
            const __m256i y = _mm256_andnot_si256(reset, Splat(run.lanes[L]));
            lanes[L] = _mm256_and_si256(_mm256_srlv_epi32(_mm256_add_epi32(y, c[L]), k), Splat(kMask));
        }
    }
    run.averaged = averaged;
    run.cls = (_mm_extract_epi8(topLeft.attr, 7) & 3) == 1;
    for (int c = 0; c < 3; ++c) run.level[c] = static_cast<uint32_t>(_mm256_extract_epi32(topLeft.level[c], 7));
    for (int L = 0; L < LW; ++L) run.lanes[L] = static_cast<uint32_t>(_mm256_extract_epi32(lanes[L], 7));
}

// Inks 2L and 2L + 1 of columns i..i+15 of one line: the even columns from the lane words x0, the
// odd ones from x1 (odd null: an odd ink count's last lane word, ink 2L alone). Each lane word's inks are bytes 0 and 2, so bytes 1 and 3 take the odd column;
// a shuffle gathers each ink of pairs 0-3 and 4-7 in its half, and the quarters go in ink order.
QR_TARGET_AVX2 inline void StoreInks(uint8_t *even, uint8_t *odd, __m256i x0, __m256i x1)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5, 8, 9, 12,
                                            13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m256i v = _mm256_or_si256(x0, _mm256_slli_epi32(x1, 8));
    const __m256i cols = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, spread), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(even), _mm256_castsi256_si128(cols));
    if (odd) _mm_storeu_si128(reinterpret_cast<__m128i *>(odd), _mm256_extracti128_si256(cols, 1));
}

// Column i of ink k's line, or null past the last ink.
template <int N>
inline uint8_t *InkAt(const VectorWalkIO<N> &io, int k, int line, int32_t i)
{
    return k < N ? io.ink[k][line] + i : nullptr;
}

QR_TARGET_AVX2 inline void StoreAttrs(uint8_t *dst, __m128i even8, __m128i odd8)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(even8, odd8));
}

// The Normal walk: pair i is the block of source pixels p = i / s and q (p + 1 when column i + 1
// shows the next pixel) on both lines. A uniform block takes the two-node mean of its block mean
// (smoothed with the pair before), any other block one node per pixel at the full offset.
template <int N>
QR_TARGET_AVX2 VectorWalkEnd NormalAvx2(const VectorWalkIO<N> &io, VectorRun<N> &run, uint32_t state,
                                        uint32_t remembered, int32_t first, int32_t last)
{
    constexpr int W = (N + 3) / 4, LW = (N + 1) / 2;
    const Steps steps;
    const int32_t s = io.scale;
    const GroupReader<N> reader(io, (last - 1) / s + 1);
    Pixels8 px[4]; // A, B on line 0 (columns i, i + 1), C, D on line 1
    __m256i lanes[LW];
    int32_t i = first;
    for (; i + 16 <= last; i += 16) {
        if (s == 1) {
            reader.Pairs(0, i, px[0], px[1]);
            reader.Pairs(1, i, px[2], px[3]);
        } else if (s == 2 || s == 4 || s == 8) {
            px[0] = px[1] = reader.Spread(0, i / s, s / 2);
            px[2] = px[3] = reader.Spread(1, i / s, s / 2);
        } else {
            const auto p = [&](int t) { return static_cast<ptrdiff_t>((i + 2 * t) / s); };
            const auto q = [&](int t) { return (i + 2 * t + 1) / s == p(t) ? p(t) : p(t) + 1; };
            px[0] = reader.OneByOne(0, p);
            px[1] = reader.OneByOne(0, q);
            px[2] = reader.OneByOne(1, p);
            px[3] = reader.OneByOne(1, q);
        }
        const Clock8 clk = GroupClock(steps, state, remembered, i);

        __m256i lv[4][3], one[4];
        for (int j = 0; j < 4; ++j) {
            for (int c = 0; c < 3; ++c) lv[j][c] = px[j].level[c];
            one[j] = ClassOne(px[j].attr);
        }
        __m256i uniform =
            _mm256_and_si256(_mm256_cmpeq_epi32(one[0], one[1]),
                             _mm256_and_si256(_mm256_cmpeq_epi32(one[0], one[2]), _mm256_cmpeq_epi32(one[0], one[3])));
        __m256i mean[3];
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(clk.state, 23), Splat(3));
        for (int c = 0; c < 3; ++c) {
            const __m256i a = lv[0][c], b = lv[1][c], cc = lv[2][c], d = lv[3][c];
            const __m256i far =
                _mm256_or_si256(_mm256_or_si256(Beyond(_mm256_sub_epi32(a, d), 25), Beyond(_mm256_sub_epi32(b, a), 25)),
                                Beyond(_mm256_sub_epi32(b, cc), 25));
            uniform = _mm256_andnot_si256(far, uniform);
            mean[c] = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), _mm256_add_epi32(cc, d)), r), 2);
        }
        const int uniformBits = _mm256_movemask_ps(_mm256_castsi256_ps(uniform));
        const __m256i half = _mm256_srli_epi32(clk.offset, 1), half2 = _mm256_add_epi32(half, Splat(128));

        // Slots 0 and 1: the block's two nodes where it is uniform, else the nodes of A and B; slots 2
        // and 3 the nodes of C and D, read only when some block is not uniform. A uniform block's
        // pixels share one LUT, so each slot reads the LUT of its own pixel.
        __m256i n[4][W];
        if (uniformBits == 0xFF) {
            const Pre3 pm = PreOf(io.pre, mean);
            GatherNodes<W>(io.nodes, NodeWord<W>(pm, half), one[0], n[0]);
            GatherNodes<W>(io.nodes, NodeWord<W>(pm, half2), one[0], n[1]);
            // Never read on this path; set so that the optimiser sees no read of an unset value.
            for (int w = 0; w < W; ++w) n[2][w] = n[3][w] = _mm256_setzero_si256();
        } else {
            __m256i l0[3], l1[3];
            for (int c = 0; c < 3; ++c) {
                l0[c] = _mm256_blendv_epi8(lv[0][c], mean[c], uniform);
                l1[c] = _mm256_blendv_epi8(lv[1][c], mean[c], uniform);
            }
            const __m256i off0 = _mm256_blendv_epi8(clk.offset, half, uniform);
            const __m256i off1 = _mm256_blendv_epi8(clk.offset, half2, uniform);
            GatherNodes<W>(io.nodes, NodeWord<W>(PreOf(io.pre, l0), off0), one[0], n[0]);
            GatherNodes<W>(io.nodes, NodeWord<W>(PreOf(io.pre, l1), off1), one[1], n[1]);
            GatherNodes<W>(io.nodes, NodeWord<W>(PreOf(io.pre, lv[2]), clk.offset), one[2], n[2]);
            GatherNodes<W>(io.nodes, NodeWord<W>(PreOf(io.pre, lv[3]), clk.offset), one[3], n[3]);
        }

        const __m256i round = StateBit(clk.state, 22);
        for (int L = 0; L < LW; ++L) {
            const __m256i a = LaneOf(n[0], L);
            const __m256i m = Mean2(a, LaneOf(n[1], L), round);
            lanes[L] = uniformBits == 0xFF ? m : _mm256_blendv_epi8(a, m, uniform);
        }
        SmoothRun(run, lanes, SmoothedPairs(run, uniform, one[0], lv[0]), clk.state, (uniformBits >> 7) & 1, px[0]);

        for (int L = 0; L < LW; ++L) {
            const __m256i x = lanes[L];
            uint8_t *even[2] = {InkAt(io, 2 * L, 0, i), InkAt(io, 2 * L, 1, i)};
            uint8_t *odd[2] = {InkAt(io, 2 * L + 1, 0, i), InkAt(io, 2 * L + 1, 1, i)};
            if (uniformBits == 0xFF) {
                StoreInks(even[0], odd[0], x, x);
                StoreInks(even[1], odd[1], x, x);
            } else {
                StoreInks(even[0], odd[0], x, _mm256_blendv_epi8(LaneOf(n[1], L), x, uniform));
                StoreInks(even[1], odd[1], _mm256_blendv_epi8(LaneOf(n[2], L), x, uniform),
                          _mm256_blendv_epi8(LaneOf(n[3], L), x, uniform));
            }
        }
        if (io.intent[0]) {
            StoreAttrs(io.intent[0] + i, px[0].attr, px[1].attr);
            StoreAttrs(io.intent[1] + i, px[2].attr, px[3].attr);
        }
    }
    return {i, state, remembered};
}

// The expansion walk: pair i is source pixel i / s of line 0 alone, always averaged on its own levels.
template <int N>
QR_TARGET_AVX2 VectorWalkEnd ExpandAvx2(const VectorWalkIO<N> &io, VectorRun<N> &run, uint32_t state,
                                        uint32_t remembered, int32_t first, int32_t last)
{
    constexpr int W = (N + 3) / 4, LW = (N + 1) / 2;
    const Steps steps;
    const int32_t s = io.scale;
    const GroupReader<N> reader(io, (last - 1) / s + 1);
    __m256i lanes[LW];
    int32_t i = first;
    for (; i + 16 <= last; i += 16) {
        const Pixels8 px = s == 2 || s == 4 || s == 8
                               ? reader.Spread(0, i / s, s / 2)
                               : reader.OneByOne(0, [&](int t) { return static_cast<ptrdiff_t>((i + 2 * t) / s); });
        const Clock8 clk = GroupClock(steps, state, remembered, i);
        const __m256i *lv = px.level;
        const __m256i one = ClassOne(px.attr);
        const __m256i half = _mm256_srli_epi32(clk.offset, 1);
        const Pre3 pre = PreOf(io.pre, lv);
        __m256i a[W], b[W];
        GatherNodes<W>(io.nodes, NodeWord<W>(pre, half), one, a);
        GatherNodes<W>(io.nodes, NodeWord<W>(pre, _mm256_add_epi32(half, Splat(128))), one, b);
        const __m256i round = StateBit(clk.state, 22);
        for (int L = 0; L < LW; ++L) lanes[L] = Mean2(LaneOf(a, L), LaneOf(b, L), round);
        const __m256i all = Splat(~0u);
        SmoothRun(run, lanes, SmoothedPairs(run, all, one, lv), clk.state, true, px);
        for (int L = 0; L < LW; ++L) {
            const __m256i x = lanes[L];
            StoreInks(InkAt(io, 2 * L, 0, i), InkAt(io, 2 * L + 1, 0, i), x, x);
        }
        if (io.intent[0]) StoreAttrs(io.intent[0] + i, px.attr, px.attr);
    }
    return {i, state, remembered};
}
#endif

} // namespace

bool WalkVectorUsable()
{
    return qr::CpuVectorLevel() >= qr::VectorLevel::Avx2;
}

#if QR_X86_VECTOR
#define LUTK_WALK_VECTOR(form) return form<N>(io, run, state, remembered, first, last)
#else
// No vector form for this processor family: the scalar walk takes every column.
#define LUTK_WALK_VECTOR(form) return ((void)io, (void)run, (void)last, VectorWalkEnd{first, state, remembered})
#endif

template <int N>
VectorWalkEnd NormalVector(const VectorWalkIO<N> &io, VectorRun<N> &run, uint32_t state, uint32_t remembered,
                           int32_t first, int32_t last)
{
    LUTK_WALK_VECTOR(NormalAvx2);
}

template <int N>
VectorWalkEnd ExpandVector(const VectorWalkIO<N> &io, VectorRun<N> &run, uint32_t state, uint32_t remembered,
                           int32_t first, int32_t last)
{
    LUTK_WALK_VECTOR(ExpandAvx2);
}
#undef LUTK_WALK_VECTOR

// Every ink count the named kernels are built for.
#define LUTK_NORMAL_VECTOR(n)                                                                                          \
    template VectorWalkEnd NormalVector<n>(const VectorWalkIO<n> &, VectorRun<n> &, uint32_t, uint32_t, int32_t,       \
                                           int32_t);
#define LUTK_EXPAND_VECTOR(n)                                                                                          \
    template VectorWalkEnd ExpandVector<n>(const VectorWalkIO<n> &, VectorRun<n> &, uint32_t, uint32_t, int32_t,       \
                                           int32_t);
ZRK_LUT3D_NORMAL_INKS(LUTK_NORMAL_VECTOR)
ZRK_LUT3D_EXPAND_INKS(LUTK_EXPAND_VECTOR)
#undef LUTK_NORMAL_VECTOR
#undef LUTK_EXPAND_VECTOR

} // namespace lutk
