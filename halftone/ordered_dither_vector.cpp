#include "halftone/ordered_dither_vector.h"

#include <array>
#include <cstring>

#include "core/cpu_vector.h"

namespace odk {
namespace {

// Bit i of a step's decision mask (pixel i, from movemask) to where the output byte wants it:
// pixel 0 in bit 7.
constexpr std::array<uint8_t, 256> MakeReverse()
{
    std::array<uint8_t, 256> r{};
    for (uint32_t m = 0; m < 256; ++m)
        for (uint32_t i = 0; i < 8; ++i)
            if (m >> i & 1u) r[m] = static_cast<uint8_t>(r[m] | (0x80u >> i));
    return r;
}

// Bit i of a mask to the low bit of pixel i's two-bit code in the step's two output bytes, read as
// one little-endian 16-bit word: pixel 0 in bits 7-6 of the first byte, pixel 4 of the second.
constexpr std::array<uint16_t, 256> MakeSpread()
{
    std::array<uint16_t, 256> r{};
    for (uint32_t m = 0; m < 256; ++m)
        for (uint32_t i = 0; i < 8; ++i)
            if (m >> i & 1u) r[m] = static_cast<uint16_t>(r[m] | (1u << (8 * (i / 4) + 6 - 2 * (i % 4))));
    return r;
}

constexpr std::array<uint8_t, 256> kReverse = MakeReverse();
constexpr std::array<uint16_t, 256> kSpread = MakeSpread();

// Which of the step's pixels are binarised: all, or those of its two groups of four that are not
// all zero.
template <typename T, bool SkipZero>
inline uint32_t Kept(const T *v)
{
    if constexpr (!SkipZero) {
        return 0xFF;
    } else {
        uint64_t g[sizeof(T)];
        std::memcpy(g, v, sizeof g);
        if constexpr (sizeof(T) == 1)
            return (uint32_t(g[0]) != 0 ? 0x0Fu : 0u) | ((g[0] >> 32) != 0 ? 0xF0u : 0u);
        else
            return (g[0] != 0 ? 0x0Fu : 0u) | (g[1] != 0 ? 0xF0u : 0u);
    }
}

} // namespace

#if QR_X86_VECTOR

// Kernels for processors with AVX2, which all have POPCNT.
#define QR_TARGET_AVX2_POPCNT __attribute__((target("avx2,popcnt")))

namespace {

// The rate-table indices of eight ink values.
QR_TARGET_AVX2_POPCNT inline __m256i Indices(const uint8_t *v, __m128i shift, __m256i)
{
    const __m256i x = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(v)));
    return _mm256_sll_epi32(x, shift);
}

QR_TARGET_AVX2_POPCNT inline __m256i Indices(const uint16_t *v, __m128i shift, __m256i last)
{
    const __m256i x = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(v)));
    return _mm256_min_epu32(_mm256_srl_epi32(x, shift), last);
}

inline uint32_t LastIndex(const LevelIndex<uint8_t> &)
{
    return 0;
}

inline uint32_t LastIndex(const LevelIndex<uint16_t> &index)
{
    return index.last;
}

// Bit 12 of (threshold - rate), the scalar form's decision, moved to the sign bit of each lane.
QR_TARGET_AVX2_POPCNT inline __m256i Decide(__m256i thresholds, __m256i rates)
{
    return _mm256_slli_epi32(_mm256_sub_epi32(thresholds, rates), 19);
}

QR_TARGET_AVX2_POPCNT inline uint32_t Signs(__m256i x)
{
    return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(x)));
}

// Which groups of four of a step of eight 8-bit ink values are all zero: bit 0 the first, bit 1
// the second.
inline uint32_t ZeroGroups(const uint8_t *v)
{
    uint64_t raw;
    std::memcpy(&raw, v, 8);
    return (uint32_t(raw) == 0 ? 1u : 0u) | (raw >> 32 == 0 ? 2u : 0u);
}

// How many steps of eight 8-bit ink values from v on are all zero, up to `limit` steps; blank runs
// are common, and are measured 32 values at a time.
QR_TARGET_AVX2_POPCNT inline int32_t BlankSteps(const uint8_t *v, int32_t limit)
{
    int32_t n = 0;
    for (; n + 4 <= limit; n += 4) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + 8 * n));
        if (!_mm256_testz_si256(x, x)) break;
    }
    while (n < limit && ZeroGroups(v + 8 * n) == 3u) ++n;
    return n;
}

// The three rates of every 8-bit ink value in 16-bit lanes of one word, the fourth lane 0: the
// decisions take bit 12 of a difference, which the low 16 bits of the operands settle.
QR_TARGET_AVX2_POPCNT void PackRates(uint64_t *packed, const int32_t *rate, const LevelIndex<uint8_t> &index)
{
    if (index.shift != 0) {
        for (uint32_t v = 0; v < 256; ++v) {
            const int32_t *r = rate + 3 * size_t(index(static_cast<uint8_t>(v)));
            packed[v] = uint64_t(uint16_t(r[0])) | uint64_t(uint16_t(r[1])) << 16 | uint64_t(uint16_t(r[2])) << 32;
        }
        return;
    }
    // Four values a round: twelve rates in, two words of two values out.
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    const __m128i place = _mm_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1);
    for (uint32_t v = 0; v < 256; v += 4) {
        const __m128i *in = reinterpret_cast<const __m128i *>(rate + 3 * v);
        const __m128i a = _mm_and_si128(_mm_loadu_si128(in), low16);
        const __m128i b = _mm_and_si128(_mm_loadu_si128(in + 1), low16);
        const __m128i c = _mm_and_si128(_mm_loadu_si128(in + 2), low16);
        const __m128i ab = _mm_packus_epi32(a, b), cz = _mm_packus_epi32(c, _mm_setzero_si128());
        __m128i *o = reinterpret_cast<__m128i *>(packed + v);
        _mm_storeu_si128(o, _mm_shuffle_epi8(ab, place));
        _mm_storeu_si128(o + 1, _mm_shuffle_epi8(_mm_alignr_epi8(cz, ab, 12), place));
    }
}

// Two-bit codes of 8-bit ink values: each pixel's three rates come from the packed table in one
// 64-bit load and meet the pixel's threshold in four 16-bit lanes; the decisions are weighted by
// their place in the output and summed into the output bytes.
template <bool SkipZero>
QR_TARGET_AVX2_POPCNT int32_t Avx2Steps8Bit2Bit(uint8_t *out, int32_t *dots, const uint8_t *v, const int32_t *rate,
                                                const LevelIndex<uint8_t> &index, MatrixWalk &walkOut, int32_t bytes)
{
    // A local walk stays in registers; the caller's gets the end position.
    MatrixWalk walk = walkOut;
    alignas(32) uint64_t packed[256];
    PackRates(packed, rate, index);
    // Each threshold of a group of four to the four lanes of its pixel.
    const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5, 4, 5, 4, 5, 6,
                                            7, 6, 7, 6, 7, 6, 7);
    // A decision's weight in its output byte, times 16: 4^(3 - pixel) for the three rates of a
    // pixel, 0 for the fourth lane. Bit 12 taken alone times this, high half, is the weight.
    const __m256i weight = _mm256_setr_epi16(1024, 1024, 1024, 0, 256, 256, 256, 0, 64, 64, 64, 0, 16, 16, 16, 0);
    const __m256i bit12 = _mm256_set1_epi16(0x1000);
    // The two sums, in the low bytes of the two 64-bit halves, to the step's two output bytes.
    const __m128i bytePair = _mm_setr_epi8(0, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    // Groups passed over as all zero, and the pixels whose code has its low bit, its high bit,
    // and both.
    uint64_t skipped = 0, low = 0, high = 0, both = 0;
    int32_t done = 0;
    while (done + 2 <= bytes) {
        uint32_t keep = 0xFFFF;
        if constexpr (SkipZero) {
            if (const uint32_t zeros = ZeroGroups(v)) {
                if (zeros == 3u) {
                    const int32_t steps = BlankSteps(v, (bytes - done) / 2);
                    walk.Skip(2 * int64_t(steps));
                    std::memset(out + done, 0, 2 * size_t(steps));
                    skipped += 2 * uint64_t(steps);
                    done += 2 * steps;
                    v += 8 * int64_t(steps);
                    continue;
                }
                keep = zeros == 1u ? 0xFF00u : 0x00FFu;
                ++skipped;
            }
        }
        const Thresh16 *t0 = walk.Next(), *t1 = walk.Next();
        const __m256i a = _mm256_set_epi64x(static_cast<int64_t>(packed[v[3]]), static_cast<int64_t>(packed[v[2]]),
                                            static_cast<int64_t>(packed[v[1]]), static_cast<int64_t>(packed[v[0]]));
        const __m256i b = _mm256_set_epi64x(static_cast<int64_t>(packed[v[7]]), static_cast<int64_t>(packed[v[6]]),
                                            static_cast<int64_t>(packed[v[5]]), static_cast<int64_t>(packed[v[4]]));
        uint64_t q0, q1;
        std::memcpy(&q0, t0, 8);
        std::memcpy(&q1, t1, 8);
        const __m256i ta = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<int64_t>(q0)), spread);
        const __m256i tb = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<int64_t>(q1)), spread);
        // Each output byte is the sum of its pixels' decisions, each weighted by its pixel's
        // place: a code is the count of its pixel's decisions, and no sum carries into the next.
        const __m256i wa = _mm256_mulhi_epu16(_mm256_and_si256(_mm256_sub_epi16(ta, a), bit12), weight);
        const __m256i wb = _mm256_mulhi_epu16(_mm256_and_si256(_mm256_sub_epi16(tb, b), bit12), weight);
        // Bytes: pixels 0, 1, 4, 5 in the low half, 2, 3, 6, 7 in the high half; summed per 8.
        const __m256i sums = _mm256_sad_epu8(_mm256_packus_epi16(wa, wb), _mm256_setzero_si256());
        const __m128i both2 = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        const uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(both2, bytePair))) & keep;
        const uint16_t w16 = static_cast<uint16_t>(word);
        std::memcpy(out + done, &w16, 2);
        const uint32_t l = word & 0x5555u, h = word >> 1 & 0x5555u;
        low += static_cast<uint64_t>(__builtin_popcount(l));
        high += static_cast<uint64_t>(__builtin_popcount(h));
        both += static_cast<uint64_t>(__builtin_popcount(l & h));
        done += 2;
        v += 8;
    }
    // One group per output byte.
    const uint64_t compared = 4 * (uint64_t(done) - skipped), marked = low + high - both;
    dots[0] += static_cast<int32_t>(compared - marked);
    dots[1] += static_cast<int32_t>(low - both);
    dots[2] += static_cast<int32_t>(high - both);
    dots[3] += static_cast<int32_t>(both);
    walkOut = walk;
    return done;
}

// One-bit codes of 8-bit ink values: the eight rates by eight loads, which beat a gather on some
// processors by far and never lose by much. Shift: the index's, fixed so no load varies it.
template <bool SkipZero, uint32_t Shift>
QR_TARGET_AVX2_POPCNT int32_t Avx2Steps8Bit1Bit(uint8_t *out, int32_t *dots, const uint8_t *v, const int32_t *rate,
                                                MatrixWalk &walkOut, int32_t bytes)
{
    MatrixWalk walk = walkOut;
    // Groups passed over as all zero, and the dots given.
    uint64_t skipped = 0, marked = 0;
    int32_t done = 0;
    while (done < bytes) {
        uint32_t kept = 0xFF;
        if constexpr (SkipZero) {
            if (const uint32_t zeros = ZeroGroups(v)) {
                if (zeros == 3u) {
                    const int32_t steps = BlankSteps(v, bytes - done);
                    walk.Skip(2 * int64_t(steps));
                    std::memset(out + done, 0, size_t(steps));
                    skipped += 2 * uint64_t(steps);
                    done += steps;
                    v += 8 * int64_t(steps);
                    continue;
                }
                kept = zeros == 1u ? 0xF0u : 0x0Fu;
                ++skipped;
            }
        }
        const Thresh16 *t0 = walk.Next(), *t1 = walk.Next();
        const __m256i th =
            _mm256_cvtepu16_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(t0)),
                                                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(t1))));
        const __m256i r = _mm256_setr_epi32(rate[uint32_t(v[0]) << Shift], rate[uint32_t(v[1]) << Shift],
                                            rate[uint32_t(v[2]) << Shift], rate[uint32_t(v[3]) << Shift],
                                            rate[uint32_t(v[4]) << Shift], rate[uint32_t(v[5]) << Shift],
                                            rate[uint32_t(v[6]) << Shift], rate[uint32_t(v[7]) << Shift]);
        const uint32_t m = Signs(Decide(th, r)) & kept;
        out[done] = kReverse[m];
        marked += static_cast<uint64_t>(__builtin_popcount(m));
        ++done;
        v += 8;
    }
    // Two groups per output byte.
    dots[0] += static_cast<int32_t>(4 * (2 * uint64_t(done) - skipped) - marked);
    dots[1] += static_cast<int32_t>(marked);
    walkOut = walk;
    return done;
}

template <typename T, int Bits, bool SkipZero>
QR_TARGET_AVX2_POPCNT int32_t Avx2Steps(uint8_t *out, int32_t *dots, const T *v, const int32_t *rate,
                                        const LevelIndex<T> &index, MatrixWalk &walkOut, int32_t bytes)
{
    MatrixWalk walk = walkOut;
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int32_t>(index.shift));
    const __m256i last = _mm256_set1_epi32(static_cast<int32_t>(LastIndex(index)));
    const int *r0 = reinterpret_cast<const int *>(rate);
    // Pixels compared, and the pixels whose code has its low bit, its high bit, and both.
    uint32_t compared = 0, low = 0, high = 0, both = 0;
    int32_t done = 0;
    for (; done + Bits <= bytes; done += Bits, v += 8) {
        const uint32_t kept = Kept<T, SkipZero>(v);
        if (SkipZero && kept == 0) {
            walk.Next();
            walk.Next();
            std::memset(out + done, 0, Bits);
            continue;
        }
        const Thresh16 *t0 = walk.Next(), *t1 = walk.Next();
        const __m256i th =
            _mm256_cvtepu16_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(t0)),
                                                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(t1))));
        const __m256i idx = Indices(v, shift, last);
        compared += static_cast<uint32_t>(__builtin_popcount(kept));
        if constexpr (Bits == 1) {
            const __m256i r = _mm256_i32gather_epi32(r0, idx, 4);
            const uint32_t m = Signs(Decide(th, r)) & kept;
            out[done] = kReverse[m];
            low += static_cast<uint32_t>(__builtin_popcount(m));
        } else {
            const __m256i idx3 = _mm256_add_epi32(_mm256_add_epi32(idx, idx), idx);
            const __m256i d0 = Decide(th, _mm256_i32gather_epi32(r0, idx3, 4));
            const __m256i d1 = Decide(th, _mm256_i32gather_epi32(r0 + 1, idx3, 4));
            const __m256i d2 = Decide(th, _mm256_i32gather_epi32(r0 + 2, idx3, 4));
            // The code is the count of the three decisions: its low bit their parity, its high bit
            // their majority.
            const __m256i parity = _mm256_xor_si256(_mm256_xor_si256(d0, d1), d2);
            const __m256i majority =
                _mm256_or_si256(_mm256_and_si256(d0, d1), _mm256_and_si256(d2, _mm256_or_si256(d0, d1)));
            const uint32_t ml = Signs(parity) & kept, mh = Signs(majority) & kept;
            const uint16_t word = static_cast<uint16_t>(kSpread[mh] << 1 | kSpread[ml]);
            std::memcpy(out + done, &word, 2);
            low += static_cast<uint32_t>(__builtin_popcount(ml));
            high += static_cast<uint32_t>(__builtin_popcount(mh));
            both += static_cast<uint32_t>(__builtin_popcount(ml & mh));
        }
    }
    // Codes 1, 2 and 3 have the low bit alone, the high bit alone, and both.
    const uint32_t marked = low + high - both;
    dots[0] += static_cast<int32_t>(compared - marked);
    dots[1] += static_cast<int32_t>(low - both);
    dots[2] += static_cast<int32_t>(high - both);
    dots[3] += static_cast<int32_t>(both);
    walkOut = walk;
    return done;
}

} // namespace

bool DitherVectorUsable()
{
    static const bool popcnt = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return popcnt && qr::CpuVectorLevel() >= qr::VectorLevel::Avx2;
}

template <typename T, int Bits, bool SkipZero>
int32_t DitherStepsVector(uint8_t *out, int32_t *dots, const T *v, const int32_t *rate, const LevelIndex<T> &index,
                          MatrixWalk &walk, int32_t bytes)
{
    if constexpr (sizeof(T) == 1 && Bits == 2) {
        return Avx2Steps8Bit2Bit<SkipZero>(out, dots, v, rate, index, walk, bytes);
    } else if constexpr (sizeof(T) == 1) {
        return index.shift == 0 ? Avx2Steps8Bit1Bit<SkipZero, 0>(out, dots, v, rate, walk, bytes)
                                : Avx2Steps8Bit1Bit<SkipZero, 8>(out, dots, v, rate, walk, bytes);
    } else {
        return Avx2Steps<T, Bits, SkipZero>(out, dots, v, rate, index, walk, bytes);
    }
}

#else

bool DitherVectorUsable()
{
    return false;
}

template <typename T, int Bits, bool SkipZero>
int32_t DitherStepsVector(uint8_t *, int32_t *, const T *, const int32_t *, const LevelIndex<T> &, MatrixWalk &,
                          int32_t)
{
    return 0;
}

#endif

template int32_t DitherStepsVector<uint8_t, 1, true>(uint8_t *, int32_t *, const uint8_t *, const int32_t *,
                                                     const LevelIndex<uint8_t> &, MatrixWalk &, int32_t);
template int32_t DitherStepsVector<uint8_t, 2, true>(uint8_t *, int32_t *, const uint8_t *, const int32_t *,
                                                     const LevelIndex<uint8_t> &, MatrixWalk &, int32_t);
template int32_t DitherStepsVector<uint16_t, 1, true>(uint8_t *, int32_t *, const uint16_t *, const int32_t *,
                                                      const LevelIndex<uint16_t> &, MatrixWalk &, int32_t);
template int32_t DitherStepsVector<uint16_t, 2, true>(uint8_t *, int32_t *, const uint16_t *, const int32_t *,
                                                      const LevelIndex<uint16_t> &, MatrixWalk &, int32_t);
template int32_t DitherStepsVector<uint8_t, 1, false>(uint8_t *, int32_t *, const uint8_t *, const int32_t *,
                                                      const LevelIndex<uint8_t> &, MatrixWalk &, int32_t);
template int32_t DitherStepsVector<uint8_t, 2, false>(uint8_t *, int32_t *, const uint8_t *, const int32_t *,
                                                      const LevelIndex<uint8_t> &, MatrixWalk &, int32_t);

} // namespace odk
