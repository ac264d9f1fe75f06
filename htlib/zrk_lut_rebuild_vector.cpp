#include "htlib/zrk_lut_rebuild_vector.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <utility>

#include "core/cpu_vector.h"
#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_lut_rebuild.h"

namespace {

#if QR_X86_VECTOR

constexpr int32_t kFull = 128; // interpolation weights in 1/128
constexpr int32_t kMaxCount = 64;
constexpr size_t kCodes = 65536; // one 8-bit code for each linear value
constexpr size_t kPad = 16;      // entries read past a node by a whole-vector load

// Where a row of eight nodes finds its corners: the base entry of each node's cell, the entry
// offsets of the second and third corners (the fourth is the far corner of the cell), and the
// weights of corners 0 and 1, and 2 and 3, as 16-bit pairs.
struct Step8 {
    alignas(32) int32_t base[8];
    alignas(32) int32_t off1[8];
    alignas(32) int32_t off2[8];
    alignas(32) int32_t w01[8];
    alignas(32) int32_t w23[8];
};

// The shuffle that packs the codes of inks first to first + 3 (low bytes of 32-bit lanes) into one
// node word (shifts 0, 16, 8, 24) at byte at of each 128-bit lane; inks from n on are zero.
constexpr std::array<int8_t, 16> PackShuffle(int first, int n, int at)
{
    std::array<int8_t, 16> s{};
    for (auto &b : s) b = -128;
    constexpr int kByteOfInk[4] = {0, 2, 1, 3};
    for (int k = 0; k < 4; ++k)
        if (first + k < n) s[static_cast<size_t>(at + kByteOfInk[k])] = static_cast<int8_t>(4 * k);
    return s;
}

QR_TARGET_AVX2 inline __m128i Shuffle128(const std::array<int8_t, 16> &s)
{
    return _mm_setr_epi8(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8], s[9], s[10], s[11], s[12], s[13], s[14],
                         s[15]);
}

// Weighted sums of the four corners, in pairs of 16-bit values against pairs of weights: each corner
// value is biased to signed (v - 32768) and the bias, 32768 x the weight total, added back. The
// decoded values are at most 65535, so the sums are those of the scalar form; >> 7 is its mean.
QR_TARGET_AVX2 inline __m128i Mean128(__m128i c01, __m128i c23, __m128i w01, __m128i w23)
{
    const __m128i s = _mm_add_epi32(_mm_madd_epi16(c01, w01), _mm_madd_epi16(c23, w23));
    return _mm_srli_epi32(_mm_add_epi32(s, _mm_set1_epi32(32768 * kFull)), 7);
}
QR_TARGET_AVX2 inline __m256i Mean256(__m256i c01, __m256i c23, __m256i w01, __m256i w23)
{
    const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(c01, w01), _mm256_madd_epi16(c23, w23));
    return _mm256_srli_epi32(_mm256_add_epi32(s, _mm256_set1_epi32(32768 * kFull)), 7);
}

// The packed words of one node of N inks from its four corners c (8 decoded values each read for up
// to 8 inks, 16 above), the codes looked up in the byte table. Above 8 inks a fourth word is
// written too: the caller leaves room, and the next node's first word replaces it.
template <int N>
QR_TARGET_AVX2 inline void Node(const uint16_t *const c[4], int32_t w01, int32_t w23, const uint8_t *codes,
                                uint32_t *out)
{
    const auto *table = reinterpret_cast<const int *>(codes);
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(-32768));
    if constexpr (N <= 8) {
        __m128i x[4];
        for (int k = 0; k < 4; ++k)
            x[k] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(c[k])), bias);
        const __m128i a = _mm_set1_epi32(w01), b = _mm_set1_epi32(w23);
        const __m128i lo = Mean128(_mm_unpacklo_epi16(x[0], x[1]), _mm_unpacklo_epi16(x[2], x[3]), a, b);
        __m128i words = _mm_shuffle_epi8(_mm_i32gather_epi32(table, lo, 1), Shuffle128(PackShuffle(0, N, 0)));
        if constexpr (N > 4) {
            const __m128i hi = Mean128(_mm_unpackhi_epi16(x[0], x[1]), _mm_unpackhi_epi16(x[2], x[3]), a, b);
            words = _mm_or_si128(words,
                                 _mm_shuffle_epi8(_mm_i32gather_epi32(table, hi, 1), Shuffle128(PackShuffle(4, N, 4))));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), words);
        } else {
            out[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(words));
        }
    } else {
        // Lane 0 holds inks 0-7, lane 1 inks 8-15; the unpacks pair corners ink by ink within lanes.
        const __m256i bias256 = _mm256_set1_epi16(static_cast<int16_t>(-32768));
        __m256i x[4];
        for (int k = 0; k < 4; ++k)
            x[k] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(c[k])), bias256);
        const __m256i a = _mm256_set1_epi32(w01), b = _mm256_set1_epi32(w23);
        const __m256i lo = Mean256(_mm256_unpacklo_epi16(x[0], x[1]), _mm256_unpacklo_epi16(x[2], x[3]), a, b);
        const __m128i hi = Mean128(_mm_unpackhi_epi16(_mm256_castsi256_si128(x[0]), _mm256_castsi256_si128(x[1])),
                                   _mm_unpackhi_epi16(_mm256_castsi256_si128(x[2]), _mm256_castsi256_si128(x[3])),
                                   _mm256_castsi256_si128(a), _mm256_castsi256_si128(b));
        const __m256i loCodes = _mm256_i32gather_epi32(table, lo, 1); // inks 0-3 and 8-11
        const __m128i w0 = _mm_shuffle_epi8(_mm256_castsi256_si128(loCodes), Shuffle128(PackShuffle(0, N, 0)));
        const __m128i w1 = _mm_shuffle_epi8(_mm_i32gather_epi32(table, hi, 1), Shuffle128(PackShuffle(4, N, 4)));
        const __m128i w2 = _mm_shuffle_epi8(_mm256_extracti128_si256(loCodes, 1), Shuffle128(PackShuffle(8, N, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_or_si128(_mm_or_si128(w0, w1), w2));
    }
    (void)bias;
}

// Rows of the table: the first two axes fixed, the last axis in steps of eight nodes whose corners
// and weights are found in vector lanes. linear holds the decoded source values, N per source node;
// cell and frac are the source cell and fraction of each rebuild position (the same on every axis).
template <int N>
QR_TARGET_AVX2 void Rebuild3DAvx2(const uint16_t *linear, int32_t g, const int32_t *cell, const int32_t *frac,
                                  int32_t count, const uint8_t *codes, uint32_t *out, uint32_t *end)
{
    constexpr int kWords = (N + 3) / 4;
    const int32_t s[3] = {g * g * N, g * N, N};
    const __m256i s2 = _mm256_set1_epi32(s[2]), n = _mm256_set1_epi32(N);
    const __m256i all = _mm256_set1_epi32(s[0] + s[1] + s[2]);
    const __m256i full = _mm256_set1_epi32(kFull);
    Step8 st;
    for (int32_t i1 = 0; i1 < count; ++i1)
        for (int32_t i2 = 0; i2 < count; ++i2) {
            const int32_t fa = frac[i1], fb = frac[i2];
            const __m256i va = _mm256_set1_epi32(fa), vb = _mm256_set1_epi32(fb);
            const __m256i maxAB = _mm256_set1_epi32(fa >= fb ? fa : fb), minAB = _mm256_set1_epi32(fa >= fb ? fb : fa);
            // The axis of the largest fraction leads from the base node, the axis of the smallest is
            // the last step. Where fractions tie, the corners in question carry weight zero, so the
            // lower-numbered-axis rule of the scalar form need not be followed.
            const __m256i maxOff = _mm256_set1_epi32(fa >= fb ? s[0] : s[1]);
            const __m256i minOff = _mm256_set1_epi32(fa >= fb ? s[1] : s[0]);
            const __m256i maxF = fa >= fb ? va : vb, minF = fa >= fb ? vb : va;
            const __m256i row = _mm256_set1_epi32((cell[i1] * g + cell[i2]) * g * N);
            for (int32_t i3 = 0; i3 < count; i3 += 8) {
                const __m256i fc = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(frac + i3));
                const __m256i c3 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cell + i3));
                const __m256i cAbove = _mm256_cmpgt_epi32(fc, maxF), cBelow = _mm256_cmpgt_epi32(minF, fc);
                const __m256i hi = _mm256_max_epi32(maxAB, fc), lo = _mm256_min_epi32(minAB, fc);
                const __m256i mid =
                    _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(va, vb), fc), _mm256_add_epi32(hi, lo));
                const __m256i w0 = _mm256_sub_epi32(full, hi), w1 = _mm256_sub_epi32(hi, mid),
                              w2 = _mm256_sub_epi32(mid, lo);
                _mm256_store_si256(reinterpret_cast<__m256i *>(st.base),
                                   _mm256_add_epi32(row, _mm256_mullo_epi32(c3, n)));
                _mm256_store_si256(reinterpret_cast<__m256i *>(st.off1), _mm256_blendv_epi8(maxOff, s2, cAbove));
                _mm256_store_si256(reinterpret_cast<__m256i *>(st.off2),
                                   _mm256_sub_epi32(all, _mm256_blendv_epi8(minOff, s2, cBelow)));
                _mm256_store_si256(reinterpret_cast<__m256i *>(st.w01), _mm256_or_si256(w0, _mm256_slli_epi32(w1, 16)));
                _mm256_store_si256(reinterpret_cast<__m256i *>(st.w23), _mm256_or_si256(w2, _mm256_slli_epi32(lo, 16)));
                for (int j = 0; j < 8; ++j) {
                    const uint16_t *at = linear + st.base[j];
                    const uint16_t *const c[4] = {at, at + st.off1[j], at + st.off2[j], at + s[0] + s[1] + s[2]};
                    if (N > 8 && end - out < 4) { // the last node: no room past it
                        uint32_t last[4];
                        Node<N>(c, st.w01[j], st.w23[j], codes, last);
                        for (int k = 0; k < kWords; ++k) out[k] = last[k];
                    } else {
                        Node<N>(c, st.w01[j], st.w23[j], codes, out);
                    }
                    out += kWords;
                }
            }
        }
}

using Rebuild3DFn = void (*)(const uint16_t *, int32_t, const int32_t *, const int32_t *, int32_t, const uint8_t *,
                             uint32_t *, uint32_t *);
template <size_t... I>
constexpr auto Rebuild3DTable(std::index_sequence<I...>)
{
    return std::array<Rebuild3DFn, sizeof...(I)>{&Rebuild3DAvx2<static_cast<int>(I) + 1>...};
}
// Indexed by ink count - 1, for 1 to 12 inks.
constexpr auto kRebuild3D = Rebuild3DTable(std::make_index_sequence<12>{});

// The 8-bit code of every linear value 0 to 65535, 256 values of a table step at a time.
QR_TARGET_AVX2 void CodeTable(const uint32_t *enc, uint8_t *codes)
{
    const __m256i f0 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i pack =
        _mm256_setr_epi8(0, 4, 8, 12, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, 0, 4, 8,
                         12, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128, -128);
    const __m256i join = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
    for (uint32_t i = 0; i < 256; ++i) {
        const __m256i lo = _mm256_set1_epi32(static_cast<int>(enc[i]));
        const __m256i d = _mm256_set1_epi32(static_cast<int>(enc[i + 1] - enc[i]));
        for (uint32_t f = 0; f < 256; f += 8) {
            const __m256i step = _mm256_srli_epi32(
                _mm256_mullo_epi32(d, _mm256_add_epi32(f0, _mm256_set1_epi32(static_cast<int>(f)))), 8);
            const __m256i code =
                _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(lo, step), _mm256_set1_epi32(16)), 5);
            const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(code, pack), join);
            _mm_storel_epi64(reinterpret_cast<__m128i *>(codes + i * 256 + f), _mm256_castsi256_si128(bytes));
        }
    }
}

#endif

} // namespace

bool ZRKRebuildVectorUsable()
{
    return qr::CpuVectorLevel() >= qr::VectorLevel::Avx2;
}

bool ZRKRebuild3DVector(const ZRKLutSrcInfo *src, const uint32_t *dec, const uint32_t *enc, const int32_t *srcCoord,
                        const int32_t *pos, int32_t count, uint32_t *out)
{
#if QR_X86_VECTOR
    const int32_t n = src->inks, g = src->grid;
    if (!ZRKRebuildVectorUsable() || count < 8 || count > kMaxCount || count % 8 != 0 || n < 1 || n > 12) return false;
    // The 16-bit sums need decoded values of at most 65535, as every valid double-gamma pair gives.
    for (int k = 0; k < 256; ++k)
        if (dec[k] > 65535) return false;
    size_t entries = static_cast<size_t>(n);
    for (int a = 0; a < 3; ++a) entries *= static_cast<size_t>(g);
    // One scratch block: the code table (with room for a 4-byte read at its last entry), then the
    // decoded source values (with room for a whole-vector read at the last node).
    const size_t codeBytes = kCodes + 32;
    auto *scratch = static_cast<uint8_t *>(std::malloc(codeBytes + (entries + kPad) * sizeof(uint16_t)));
    if (scratch == nullptr) return false;
    uint8_t *codes = scratch;
    auto *linear = reinterpret_cast<uint16_t *>(scratch + codeBytes);
    for (size_t k = 0; k < entries; ++k) linear[k] = static_cast<uint16_t>(dec[src->nodes[k]]);
    for (size_t k = entries; k < entries + kPad; ++k) linear[k] = 0;
    CodeTable(enc, codes);
    for (size_t k = kCodes; k < codeBytes; ++k) codes[k] = 0;
    // Cell and fraction of each rebuild position; the last grid point is the top of the cell below.
    alignas(32) int32_t cell[kMaxCount], frac[kMaxCount];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = srcCoord[pos[i]];
        cell[i] = c >> 7;
        frac[i] = c & 127;
        if (cell[i] >= g - 1) cell[i] = g - 2, frac[i] = kFull;
    }
    const size_t words = static_cast<size_t>(ZRKGetLutUnitSizeU32(n));
    const size_t nodes = static_cast<size_t>(count) * static_cast<size_t>(count) * static_cast<size_t>(count);
    kRebuild3D[static_cast<size_t>(n - 1)](linear, g, cell, frac, count, codes, out, out + nodes * words);
    std::free(scratch);
    return true;
#else
    (void)src, (void)dec, (void)enc, (void)srcCoord, (void)pos, (void)count, (void)out;
    return false;
#endif
}
