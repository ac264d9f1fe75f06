#include "htlib/zrk_lut_rebuild_vector.h"

#include <array>
#include <cstddef>
#include <utility>

#include "core/cpu_vector.h"
#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

#if QR_X86_VECTOR

constexpr int32_t kFull = 128; // interpolation weights in 1/128
constexpr int32_t kMaxCount = 64;

using Rebuild3DFn = void (*)(const uint32_t *, int32_t, const int32_t *, const int32_t *, const int32_t *, int32_t,
                             const uint32_t *, uint32_t *);

// One byte position of eight nodes: the weighted sum of the four decoded corners, then the
// encode-table interpolation (values above 65535 count as 65535).
QR_TARGET_AVX2 inline __m256i InkOf(const uint32_t *linear, __m256i base, const __m256i off[3], const __m256i w[4],
                                    const uint32_t *enc)
{
    const auto *at = reinterpret_cast<const int *>(linear);
    const __m256i v0 = _mm256_i32gather_epi32(at, base, 4);
    const __m256i v1 = _mm256_i32gather_epi32(at, _mm256_add_epi32(base, off[0]), 4);
    const __m256i v2 = _mm256_i32gather_epi32(at, _mm256_add_epi32(base, off[1]), 4);
    const __m256i v3 = _mm256_i32gather_epi32(at, _mm256_add_epi32(base, off[2]), 4);
    __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(w[0], v0), _mm256_mullo_epi32(w[1], v1));
    sum = _mm256_add_epi32(sum, _mm256_add_epi32(_mm256_mullo_epi32(w[2], v2), _mm256_mullo_epi32(w[3], v3)));
    const __m256i v = _mm256_min_epu32(_mm256_srli_epi32(sum, 7), _mm256_set1_epi32(65535));
    const __m256i i = _mm256_srli_epi32(v, 8), f = _mm256_and_si256(v, _mm256_set1_epi32(255));
    const auto *e = reinterpret_cast<const int *>(enc);
    const __m256i lo = _mm256_i32gather_epi32(e, i, 4), hi = _mm256_i32gather_epi32(e + 1, i, 4);
    const __m256i step = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(hi, lo), f), 8);
    const __m256i code = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(lo, step), _mm256_set1_epi32(16)), 5);
    return _mm256_and_si256(code, _mm256_set1_epi32(255));
}

// Rows of the table: the first two axes fixed, the last axis in steps of eight nodes. linear holds
// the decoded source values, N per source node; cell and frac are the source cell and fraction of
// each rebuild position (the same on every axis), cell3 the cell times N.
template <int N>
QR_TARGET_AVX2 void Rebuild3DAvx2(const uint32_t *linear, int32_t g, const int32_t *cell, const int32_t *frac,
                                  const int32_t *cell3, int32_t count, const uint32_t *enc, uint32_t *out)
{
    constexpr int kShift[4] = {0, 16, 8, 24};
    constexpr int kWords = (N + 3) / 4;
    const int32_t s[3] = {g * g * N, g * N, N};
    const __m256i s2 = _mm256_set1_epi32(s[2]);
    const __m256i all = _mm256_set1_epi32(s[0] + s[1] + s[2]);
    const __m256i full = _mm256_set1_epi32(kFull);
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
            const int32_t rowBase = (cell[i1] * g + cell[i2]) * g * N;
            const __m256i row = _mm256_set1_epi32(rowBase);
            for (int32_t i3 = 0; i3 < count; i3 += 8) {
                const __m256i fc = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(frac + i3));
                const __m256i base =
                    _mm256_add_epi32(row, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(cell3 + i3)));
                const __m256i cAbove = _mm256_cmpgt_epi32(fc, maxF), cBelow = _mm256_cmpgt_epi32(minF, fc);
                const __m256i hi = _mm256_max_epi32(maxAB, fc), lo = _mm256_min_epi32(minAB, fc);
                const __m256i mid =
                    _mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(va, vb), fc), _mm256_add_epi32(hi, lo));
                const __m256i w[4] = {_mm256_sub_epi32(full, hi), _mm256_sub_epi32(hi, mid), _mm256_sub_epi32(mid, lo),
                                      lo};
                const __m256i first = _mm256_blendv_epi8(maxOff, s2, cAbove);
                const __m256i last = _mm256_blendv_epi8(minOff, s2, cBelow);
                const __m256i off[3] = {first, _mm256_sub_epi32(all, last), all};
                __m256i words[kWords];
                for (int k = 0; k < kWords; ++k) words[k] = _mm256_setzero_si256();
                for (int p = 0; p < N; ++p) {
                    const __m256i code = InkOf(linear + p, base, off, w, enc);
                    words[p / 4] = _mm256_or_si256(words[p / 4], _mm256_slli_epi32(code, kShift[p % 4]));
                }
                if constexpr (kWords == 1) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), words[0]);
                } else {
                    alignas(32) uint32_t lanes[kWords][8];
                    for (int k = 0; k < kWords; ++k)
                        _mm256_store_si256(reinterpret_cast<__m256i *>(lanes[k]), words[k]);
                    for (int j = 0; j < 8; ++j)
                        for (int k = 0; k < kWords; ++k) out[j * kWords + k] = lanes[k][j];
                }
                out += 8 * kWords;
            }
        }
}

template <size_t... I>
constexpr auto Rebuild3DTable(std::index_sequence<I...>)
{
    return std::array<Rebuild3DFn, sizeof...(I)>{&Rebuild3DAvx2<static_cast<int>(I) + 1>...};
}
// Indexed by ink count - 1, for 1 to 12 inks.
constexpr auto kRebuild3D = Rebuild3DTable(std::make_index_sequence<12>{});

#endif

} // namespace

bool ZRKRebuildVectorUsable()
{
    return qr::CpuVectorLevel() >= qr::VectorLevel::Avx2;
}

bool ZRKRebuild3DVector(const ZRKLutSrcInfo *src, const uint32_t *dec, const uint32_t *enc, const int32_t *srcCoord,
                        const int32_t *pos, int32_t count, ZRKMemMgr *mem, uint32_t *out)
{
#if QR_X86_VECTOR
    const int32_t n = src->inks, g = src->grid;
    if (!ZRKRebuildVectorUsable() || count < 8 || count > kMaxCount || count % 8 != 0 || n < 1 || n > 12) return false;
    size_t entries = static_cast<size_t>(n);
    for (int a = 0; a < 3; ++a) entries *= static_cast<size_t>(g);
    auto *linear = ZRKAllocArray<uint32_t>(mem, entries);
    if (linear == nullptr) return false;
    for (size_t k = 0; k < entries; ++k) linear[k] = dec[src->nodes[k]];
    // Cell and fraction of each rebuild position; the last grid point is the top of the cell below.
    int32_t cell[kMaxCount], frac[kMaxCount], cell3[kMaxCount];
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = srcCoord[pos[i]];
        cell[i] = c >> 7;
        frac[i] = c & 127;
        if (cell[i] >= g - 1) cell[i] = g - 2, frac[i] = kFull;
        cell3[i] = cell[i] * n;
    }
    kRebuild3D[static_cast<size_t>(n - 1)](linear, g, cell, frac, cell3, count, enc, out);
    ZRKFreeMem(mem, linear);
    return true;
#else
    (void)src, (void)dec, (void)enc, (void)srcCoord, (void)pos, (void)count, (void)mem, (void)out;
    return false;
#endif
}
