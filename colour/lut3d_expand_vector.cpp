/*
 * Converts one line of three-channel pixels into ink codes, each pixel filling two columns. A
 * pixel's levels, shifted by an offset drawn from a linear congruential generator, select two
 * table nodes whose mean becomes the inks; Smooth then blends that mean with the pair before.
 * Avx2Walk does whole groups of eight pairs and hands its chain, generator state and remembered
 * offset to ScalarPairs for the rest, so pairs must run strictly left to right. Where there is no
 * x86 vector build, ScalarPairs takes the whole range.
 */
#include "colour/lut3d_expand_vector.h"

#include "core/cpu_vector.h"

namespace lutk {
namespace {

// Keeps bytes 0 and 2 of a word, giving each of two inks 16 bits, so a sum such as 255 + 255 + 1 =
// 511 can't carry into its neighbour.
constexpr uint32_t kMask = 0x00FF00FF;
// One step per pair, state * kMul + kAdd, relying on unsigned wraparound at 32 bits.
constexpr uint32_t kMul = 69069, kAdd = 62003;

// The carried state of the walk: the block before, for run smoothing.
template <int N>
struct Chain {
    static constexpr int kLaneWords = (N + 1) / 2;
    // False until a pair has been carried, so the first pair of a call is never smoothed.
    bool averaged = false;
    uint32_t cls = 0;
    uint32_t level[3] = {};
    uint32_t lanes[kLaneWords] = {};
};

inline bool Near(int32_t d, int32_t bound)
{
    return d <= bound && -d <= bound;
}

// Smooths a pair's lanes with the pair before where the walk does, and carries it to the next.
template <int N>
inline void Smooth(Chain<N> &ch, const uint32_t *level, uint32_t cls, uint32_t state, uint32_t *lanes)
{
    constexpr int LW = Chain<N>::kLaneWords;
    // Pairs blend only within one LUT class and with close levels, bounds included: in channel 0,
    // 100 after 108 still blends, 100 after 109 starts a new run.
    if (ch.averaged && cls == ch.cls && Near(int32_t(level[0]) - int32_t(ch.level[0]), 8) &&
        Near(int32_t(level[1]) - int32_t(ch.level[1]), 8) && Near(int32_t(level[2]) - int32_t(ch.level[2]), 20)) {
        // State bit 20 decides which way a half rounds, in both inks alike: 10 and 13 give 11 with
        // the bit clear, 12 with it set.
        const uint32_t bit = (state >> 20) & 1, round = bit | (bit << 16);
        for (int L = 0; L < LW; ++L) lanes[L] = ((ch.lanes[L] + lanes[L] + round) >> 1) & kMask;
    }
    // The smoothed lanes are carried, so earlier pairs keep a halving share along a run; the
    // levels carried below are the pair's own, unsmoothed.
    for (int L = 0; L < LW; ++L) ch.lanes[L] = lanes[L];
    ch.cls = cls;
    for (int c = 0; c < 3; ++c) ch.level[c] = level[c];
    ch.averaged = true;
}

// Smooths pair i and stores its two columns.
template <int N>
inline void FinishPair(const ExpandVectorIO<N> &io, Chain<N> &ch, int32_t i, const uint32_t *level, uint32_t cls,
                       uint8_t attr, uint32_t state, uint32_t *lanes)
{
    Smooth(ch, level, cls, state, lanes);
    for (int k = 0; k < N; ++k) {
        const uint8_t v = static_cast<uint8_t>(lanes[k / 2] >> (16 * (k & 1)));
        io.ink[k][i] = v;
        io.ink[k][i + 1] = v;
    }
    if (io.intent) io.intent[i] = io.intent[i + 1] = attr;
}

// One pair the scalar way: the tail after the last whole group of eight.
template <int N>
inline void ScalarPair(const ExpandVectorIO<N> &io, Chain<N> &ch, int32_t i, uint32_t e, uint32_t state)
{
    // A node packs four inks to a word, a lane word holds two: 8 inks take W = 2 and LW = 4.
    constexpr int W = (N + 3) / 4, LW = Chain<N>::kLaneWords;
    const int32_t x = i / 2;
    const uint32_t level[3] = {io.plane[0][x * io.pixelStep], io.plane[1][x * io.pixelStep],
                               io.plane[2][x * io.pixelStep]};
    const uint8_t attr = io.attr[x * io.attrStep];
    // Only the value 1 in the attribute's low two bits picks table 1; 0, 2 and 3 use table 0.
    const uint32_t cls = (attr & 3) == 1;
    auto node = [&](uint32_t offset) {
        // The three indices are packed six bits apart, so q1 and q2 must stay below 64 or they
        // would spill into the next field.
        const uint32_t q0 = (io.pre[level[0]] + offset) >> 8, q1 = (io.pre[level[1]] + offset) >> 8,
                       q2 = (io.pre[level[2]] + offset) >> 8;
        return io.nodes[cls] + static_cast<uint64_t>((q0 << 12) | (q1 << 6) | q2) * W;
    };
    // e is even and at most 254, so the two offsets are 0..127 and 128..255, half a cell apart.
    // With a pre entry of 2624 and e = 192 they give (2624 + 96) >> 8 = 10 and (2624 + 224) >> 8 =
    // 11.
    const uint32_t *a = node(e >> 1), *b = node((e >> 1) + 128);
    const uint32_t bit = (state >> 22) & 1, round = bit | (bit << 16);
    uint32_t lanes[LW];
    for (int L = 0; L < LW; ++L) {
        // Even lane words take node bytes 0 and 2, odd ones bytes 1 and 3, so inks 0, 1, 2, 3 sit
        // in bytes 0, 2, 1, 3.
        const uint32_t va = (L & 1) ? (a[L / 2] >> 8) & kMask : a[L / 2] & kMask;
        const uint32_t vb = (L & 1) ? (b[L / 2] >> 8) & kMask : b[L / 2] & kMask;
        // The shift drops the upper ink's low bit into bit 15 of the lower half; the mask clears
        // it.
        lanes[L] = ((va + vb + round) >> 1) & kMask;
    }
    FinishPair(io, ch, i, level, cls, attr, state, lanes);
}

// Pairs from column i to last the scalar way; returns the state after them.
template <int N>
uint32_t ScalarPairs(const ExpandVectorIO<N> &io, Chain<N> &ch, uint32_t state, uint32_t &remembered, int32_t i,
                     int32_t last)
{
    for (; i < last; i += 2) {
        uint32_t e;
        // Offsets come in twos: a state with top byte 0x35 gives 0x34 to this pair and 0xB4 to the
        // next. A range starting at a column with bit 1 set uses the caller's remembered value
        // first.
        if ((i & 2) == 0) {
            remembered = (state >> 24) & 0xFE;
            e = remembered;
        } else {
            e = remembered ^ 0x80;
        }
        ScalarPair(io, ch, i, e, state);
        // Advances after the pair has used the state, because the offset and both rounding bits
        // come from the same value.
        state = state * kMul + kAdd;
    }
    return state;
}

#if QR_X86_VECTOR
template <int N>
QR_TARGET_AVX2 uint32_t Avx2Walk(const ExpandVectorIO<N> &io, uint32_t state, uint32_t remembered, int32_t first,
                                 int32_t last)
{
    constexpr int W = (N + 3) / 4, LW = Chain<N>::kLaneWords;
    // state_t = mul[t] * state + add[t] for the eight pairs of a group; the next group starts at 8.
    alignas(32) uint32_t mul[9], add[9];
    mul[0] = 1;
    add[0] = 0;
    // Each entry puts one more generator step on top of the map before it, so all eight states
    // follow from the group's first state without stepping through them.
    for (int t = 1; t <= 8; ++t) {
        mul[t] = mul[t - 1] * kMul;
        add[t] = add[t - 1] * kMul + kAdd;
    }
    const __m256i vMul = _mm256_load_si256(reinterpret_cast<const __m256i *>(mul));
    const __m256i vAdd = _mm256_load_si256(reinterpret_cast<const __m256i *>(add));
    const __m256i mask = _mm256_set1_epi32(static_cast<int32_t>(kMask));
    const __m256i one = _mm256_set1_epi32(1), x10001 = _mm256_set1_epi32(0x10001);
    const __m256i xFE = _mm256_set1_epi32(0xFE), x80 = _mm256_set1_epi32(0x80), x128 = _mm256_set1_epi32(128);
    const __m256i shiftIn = _mm256_setr_epi32(7, 0, 1, 2, 3, 4, 5, 6);
    const int *pre = reinterpret_cast<const int *>(io.pre);
    // Lives across all groups and the scalar tail, so a run continues over group borders.
    Chain<N> ch;
    alignas(32) uint32_t lv[3][8], st[8], lanes[LW][8];
    alignas(32) uint32_t clsArr[8];
    alignas(8) uint8_t attrArr[8];
    int32_t i = first;
    // Stores write exactly 16 columns, so a group must fit whole: for columns 0..40 groups start
    // at 0 and 16, and the tail begins at 32.
    for (; i + 16 <= last; i += 16) {
        const int32_t x0 = i / 2;
        for (int t = 0; t < 8; ++t) {
            const int32_t x = x0 + t;
            for (int c = 0; c < 3; ++c) lv[c][t] = io.plane[c][x * io.pixelStep];
            attrArr[t] = io.attr[x * io.attrStep];
            clsArr[t] = (attrArr[t] & 3) == 1;
        }
        const __m256i s =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(state)), vMul), vAdd);
        _mm256_store_si256(reinterpret_cast<__m256i *>(st), s);
        // A pair whose column has bit 1 clear takes a fresh offset, the one after it the same with bit 7
        // flipped; i is a multiple of four here or two more, so the fresh pairs alternate.
        const __m256i fresh = _mm256_and_si256(_mm256_srli_epi32(s, 24), xFE);
        // Lane t gets the fresh value of lane t - 1. Lane 0 wrongly receives lane 7 by the
        // rotation, so the blend puts in the offset remembered from the group before.
        __m256i before = _mm256_permutevar8x32_epi32(fresh, shiftIn);
        before = _mm256_blend_epi32(before, _mm256_set1_epi32(static_cast<int32_t>(remembered)), 1);
        const __m256i flipped = _mm256_xor_si256(before, x80);
        const bool evenFirst = (i & 2) == 0;
        // Lanes 0, 2, 4, 6 fresh when the group starts on a fresh pair, else lanes 1, 3, 5, 7.
        const __m256i e =
            evenFirst ? _mm256_blend_epi32(fresh, flipped, 0xAA) : _mm256_blend_epi32(fresh, flipped, 0x55);
        // The last fresh offset of the group: pair 6, or pair 7.
        remembered = static_cast<uint32_t>(evenFirst ? _mm256_extract_epi32(e, 6) : _mm256_extract_epi32(e, 7));
        const __m256i half = _mm256_srli_epi32(e, 1), half2 = _mm256_add_epi32(half, x128);
        __m256i idxA = _mm256_setzero_si256(), idxB = _mm256_setzero_si256();
        for (int c = 0; c < 3; ++c) {
            const __m256i level = _mm256_load_si256(reinterpret_cast<const __m256i *>(lv[c]));
            const __m256i p = _mm256_i32gather_epi32(pre, level, 4);
            const int shift = 12 - 6 * c;
            idxA = _mm256_or_si256(
                idxA, _mm256_sll_epi32(_mm256_srli_epi32(_mm256_add_epi32(p, half), 8), _mm_cvtsi32_si128(shift)));
            idxB = _mm256_or_si256(
                idxB, _mm256_sll_epi32(_mm256_srli_epi32(_mm256_add_epi32(p, half2), 8), _mm_cvtsi32_si128(shift)));
        }
        // The gathers index 32-bit words, not nodes: with two words a node, node 5 starts at word
        // 10.
        if constexpr (W == 2) {
            idxA = _mm256_slli_epi32(idxA, 1);
            idxB = _mm256_slli_epi32(idxB, 1);
        }
        const __m256i cls = _mm256_load_si256(reinterpret_cast<const __m256i *>(clsArr));
        const __m256i inOne = _mm256_cmpeq_epi32(cls, one);
        // 0 means every lane uses table 0, and -1, all 32 byte bits set, that every lane uses
        // table 1; both allow one plain gather per index.
        const int anyOne = _mm256_movemask_epi8(inOne);
        const __m256i round = _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(s, 22), one), x10001);
        for (int w = 0; w < W; ++w) {
            const int *base0 = reinterpret_cast<const int *>(io.nodes[0] + w);
            const int *base1 = reinterpret_cast<const int *>(io.nodes[1] + w);
            __m256i a, b;
            if (anyOne == 0) {
                a = _mm256_i32gather_epi32(base0, idxA, 4);
                b = _mm256_i32gather_epi32(base0, idxB, 4);
            } else if (anyOne == -1) {
                a = _mm256_i32gather_epi32(base1, idxA, 4);
                b = _mm256_i32gather_epi32(base1, idxB, 4);
            } else {
                const __m256i inZero = _mm256_xor_si256(inOne, _mm256_set1_epi32(-1));
                // Mixed classes take two masked gathers; the second passes the first's result
                // through in the lanes it doesn't read.
                a = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base0, idxA, inZero, 4);
                a = _mm256_mask_i32gather_epi32(a, base1, idxA, inOne, 4);
                b = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), base0, idxB, inZero, 4);
                b = _mm256_mask_i32gather_epi32(b, base1, idxB, inOne, 4);
            }
            for (int h = 0; h < 2 && 2 * w + h < LW; ++h) {
                const __m256i va = h ? _mm256_and_si256(_mm256_srli_epi32(a, 8), mask) : _mm256_and_si256(a, mask);
                const __m256i vb = h ? _mm256_and_si256(_mm256_srli_epi32(b, 8), mask) : _mm256_and_si256(b, mask);
                const __m256i m =
                    _mm256_and_si256(_mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(va, vb), round), 1), mask);
                _mm256_store_si256(reinterpret_cast<__m256i *>(lanes[2 * w + h]), m);
            }
        }
        // Smoothing needs the finished value of the pair before, so lanes go one at a time in
        // column order, each with its own generator state.
        for (int t = 0; t < 8; ++t) {
            const uint32_t level[3] = {lv[0][t], lv[1][t], lv[2][t]};
            uint32_t own[LW];
            for (int L = 0; L < LW; ++L) own[L] = lanes[L][t];
            Smooth(ch, level, clsArr[t], st[t], own);
            for (int L = 0; L < LW; ++L) lanes[L][t] = own[L];
        }
        // Ink 2L is byte 0 and ink 2L + 1 byte 2 of lane word L: each byte twice, pairs 0-3 in the
        // low half and 4-7 in the high half, then the halves' quarters put in ink order.
        const __m256i spread = _mm256_setr_epi8(0, 0, 4, 4, 8, 8, 12, 12, 2, 2, 6, 6, 10, 10, 14, 14, 0, 0, 4, 4, 8, 8,
                                                12, 12, 2, 2, 6, 6, 10, 10, 14, 14);
        for (int L = 0; L < LW; ++L) {
            const __m256i m = _mm256_load_si256(reinterpret_cast<const __m256i *>(lanes[L]));
            // 0xD8 swaps the middle quarters, leaving all 16 columns of ink 2L in the low half and
            // of ink 2L + 1 in the high half.
            const __m256i cols = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(m, spread), 0xD8);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(io.ink[2 * L] + i), _mm256_castsi256_si128(cols));
            if (2 * L + 1 < N)
                _mm_storeu_si128(reinterpret_cast<__m128i *>(io.ink[2 * L + 1] + i), _mm256_extracti128_si256(cols, 1));
        }
        if (io.intent) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(attrArr));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(io.intent + i), _mm_unpacklo_epi8(a, a));
        }
        state = state * mul[8] + add[8];
    }
    return ScalarPairs(io, ch, state, remembered, i, last);
}
#endif

} // namespace

// ExpandScale2Vector doesn't check the processor itself; on x86 vector builds it enters AVX2 code
// directly, so this must be true before it is called.
bool ExpandVectorUsable()
{
    return qr::CpuVectorLevel() >= qr::VectorLevel::Avx2;
}

template <int N>
uint32_t ExpandScale2Vector(const ExpandVectorIO<N> &io, uint32_t state, uint32_t remembered, int32_t first,
                            int32_t last)
{
#if QR_X86_VECTOR
    return Avx2Walk<N>(io, state, remembered, first, last);
#else
    Chain<N> ch;
    return ScalarPairs(io, ch, state, remembered, first, last);
#endif
}

// The template body is visible only here, so callers can link just these ink counts, which fill
// one and two node words exactly.
template uint32_t ExpandScale2Vector<4>(const ExpandVectorIO<4> &, uint32_t, uint32_t, int32_t, int32_t);
template uint32_t ExpandScale2Vector<8>(const ExpandVectorIO<8> &, uint32_t, uint32_t, int32_t, int32_t);

} // namespace lutk
