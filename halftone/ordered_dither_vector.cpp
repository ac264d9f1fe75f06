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

// The two-bit codes 1, 2 and 3 of an output byte counted in 16-bit lanes 0, 1 and 2.
constexpr std::array<uint64_t, 256> MakeCounts()
{
    std::array<uint64_t, 256> r{};
    for (uint32_t b = 0; b < 256; ++b)
        for (uint32_t p = 0; p < 4; ++p) {
            const uint32_t code = b >> (2 * p) & 3u;
            if (code != 0) r[b] += uint64_t{1} << (16 * (code - 1));
        }
    return r;
}

constexpr std::array<uint8_t, 256> kReverse = MakeReverse();
constexpr std::array<uint16_t, 256> kSpread = MakeSpread();
constexpr std::array<uint64_t, 256> kCounts = MakeCounts();

// The dots of a one-bit output byte.
constexpr std::array<uint8_t, 256> MakeOnes()
{
    std::array<uint8_t, 256> r{};
    for (uint32_t b = 1; b < 256; ++b) r[b] = static_cast<uint8_t>(r[b >> 1] + (b & 1u));
    return r;
}

constexpr std::array<uint8_t, 256> kOnes = MakeOnes();

// Which groups of four of a step of eight ink values are all zero: bit 0 the first, bit 1 the
// second.
template <typename T>
inline uint32_t ZeroGroups(const T *v)
{
    uint64_t g[sizeof(T)];
    std::memcpy(g, v, sizeof g);
    if constexpr (sizeof(T) == 1)
        return (uint32_t(g[0]) == 0 ? 1u : 0u) | (g[0] >> 32 == 0 ? 2u : 0u);
    else
        return (g[0] == 0 ? 1u : 0u) | (g[1] == 0 ? 2u : 0u);
}

// The dot counts of one run of steps, taken from the output bytes in 16-bit lanes; the caller
// flushes them at least every kMaxSteps steps, before they can overflow. Popcnt: whether the
// processor's bit count may be used.
template <int Bits, bool Popcnt>
class StepTally {
public:
    // A step adds at most eight to a lane.
    static constexpr int32_t kMaxSteps = 0xFFFF / 8;

    explicit StepTally(int32_t *dots) : dots_(dots) {}
    void Add(uint32_t word)
    {
        // One-bit dots one a bit: the processor's own count where the entry point has it.
        if constexpr (Bits == 2) {
            packed_ += kCounts[word & 0xFFu] + kCounts[word >> 8 & 0xFFu];
        } else if constexpr (Popcnt) {
            packed_ += static_cast<uint64_t>(__builtin_popcount(word));
        } else {
            packed_ += kOnes[word & 0xFFu];
        }
    }
    // compared: the pixels compared in the run.
    void Finish(uint64_t compared)
    {
        Flush();
        dots_[0] += static_cast<int32_t>(compared - marked_);
    }
    void Flush()
    {
        for (int32_t c = 0; c < 3; ++c) {
            const uint32_t n = static_cast<uint32_t>(packed_ >> (16 * c) & 0xFFFFu);
            dots_[c + 1] += static_cast<int32_t>(n);
            marked_ += n;
        }
        packed_ = 0;
    }

private:
    int32_t *dots_;
    uint64_t packed_ = 0, marked_ = 0;
};

// The loop every vector form shares: steps of eight pixels, Bits output bytes each, from the
// step functor `step`: step(v, t0, t1) gives the step's output bytes as a little-endian word from
// its values and its two groups' thresholds; step.Blank(v, limit) says how many steps from v on are
// all zero; Step::kPopcnt, whether its instruction set counts bits. Zero groups (SkipZero) give no
// dots and are not counted, and blank runs are passed over whole. Returns the output bytes written.
template <int Bits, bool SkipZero, typename T, class Step>
inline int32_t RunSteps(const Step &step, uint8_t *out, int32_t *dots, const T *v, MatrixWalk &walkOut, int32_t bytes)
{
    // A local walk stays in registers; the caller's gets the end position.
    MatrixWalk walk = walkOut;
    StepTally<Bits, Step::kPopcnt> tally(dots);
    uint64_t skipped = 0; // groups passed over as all zero
    int32_t done = 0;
    constexpr int32_t kChunk = Bits * StepTally<Bits, Step::kPopcnt>::kMaxSteps; // bytes between flushes
    while (done + Bits <= bytes) {
        const int32_t chunkEnd = bytes - done > kChunk ? done + kChunk : bytes;
        while (done + Bits <= chunkEnd) {
            uint32_t keep = ~0u;
            if constexpr (SkipZero) {
                if (const uint32_t zeros = ZeroGroups(v)) {
                    if (zeros == 3u) {
                        const int32_t steps = step.Blank(v, (chunkEnd - done) / Bits);
                        walk.Skip(2 * int64_t(steps));
                        std::memset(out + done, 0, size_t(Bits) * size_t(steps));
                        skipped += 2 * uint64_t(steps);
                        done += Bits * steps;
                        v += 8 * int64_t(steps);
                        continue;
                    }
                    // The output bits of the other group only.
                    if constexpr (Bits == 1)
                        keep = zeros == 1u ? 0x0Fu : 0xF0u;
                    else
                        keep = zeros == 1u ? 0xFF00u : 0x00FFu;
                    ++skipped;
                }
            }
            const Thresh16 *t0 = walk.Next(), *t1 = walk.Next();
            const uint32_t word = step(v, t0, t1) & keep;
            if constexpr (Bits == 1) {
                out[done] = static_cast<uint8_t>(word);
            } else {
                const uint16_t w16 = static_cast<uint16_t>(word);
                std::memcpy(out + done, &w16, 2);
            }
            tally.Add(word);
            done += Bits;
            v += 8;
        }
        tally.Flush();
    }
    // Two groups of four pixels per step.
    tally.Finish(4 * (2 * uint64_t(done / Bits) - skipped));
    walkOut = walk;
    return done;
}

// Blank steps of 16-bit values, one at a time.
inline int32_t BlankSteps16(const uint16_t *v, int32_t limit)
{
    int32_t n = 0;
    while (n < limit && ZeroGroups(v + 8 * n) == 3u) ++n;
    return n;
}

} // namespace

#if QR_X86_VECTOR

namespace {

// The three rates of every 8-bit ink value in 16-bit lanes of one word, the fourth lane 0: the
// decisions take bit 12 of a difference, which the low 16 bits of the operands settle.
QR_TARGET_SSSE3 void PackRates(uint64_t *packed, const int32_t *rate, const LevelIndex<uint8_t> &index)
{
    if (index.shift != 0) {
        for (uint32_t v = 0; v < 256; ++v) {
            const int32_t *r = rate + 3 * size_t(index(static_cast<uint8_t>(v)));
            packed[v] = uint64_t(uint16_t(r[0])) | uint64_t(uint16_t(r[1])) << 16 | uint64_t(uint16_t(r[2])) << 32;
        }
        return;
    }
    // Four values a round: the low halves of twelve rates picked into two words of two values.
    const __m128i a0 = _mm_setr_epi8(0, 1, 4, 5, 8, 9, -1, -1, 12, 13, -1, -1, -1, -1, -1, -1);
    const __m128i b0 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, -1, -1);
    const __m128i b1 = _mm_setr_epi8(8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i c1 = _mm_setr_epi8(-1, -1, -1, -1, 0, 1, -1, -1, 4, 5, 8, 9, 12, 13, -1, -1);
    for (uint32_t v = 0; v < 256; v += 4) {
        const __m128i *in = reinterpret_cast<const __m128i *>(rate + 3 * v);
        const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1), c = _mm_loadu_si128(in + 2);
        __m128i *o = reinterpret_cast<__m128i *>(packed + v);
        _mm_storeu_si128(o, _mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, b0)));
        _mm_storeu_si128(o + 1, _mm_or_si128(_mm_shuffle_epi8(b, b1), _mm_shuffle_epi8(c, c1)));
    }
}

// How many steps of eight 8-bit values from v on are all zero, up to `limit`; blank runs are
// common, and are measured 32 values at a time.
QR_TARGET_AVX2 int32_t BlankAvx2(const uint8_t *v, int32_t limit)
{
    int32_t n = 0;
    for (; n + 4 <= limit; n += 4) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(v + 8 * n));
        if (!_mm256_testz_si256(x, x)) break;
    }
    while (n < limit && ZeroGroups(v + 8 * n) == 3u) ++n;
    return n;
}

QR_TARGET_SSSE3 int32_t BlankSsse3(const uint8_t *v, int32_t limit)
{
    int32_t n = 0;
    for (; n + 4 <= limit; n += 4) {
        const __m128i *p = reinterpret_cast<const __m128i *>(v + 8 * n);
        const __m128i x = _mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128())) != 0xFFFF) break;
    }
    while (n < limit && ZeroGroups(v + 8 * n) == 3u) ++n;
    return n;
}

// Two-bit codes of 8-bit ink values: each pixel's three rates come from the packed table in one
// 64-bit load and meet the pixel's threshold in four 16-bit lanes. Each output byte is the sum of
// its pixels' decisions (bit 12 of threshold minus rate), each weighted by its pixel's place,
// 4^(3 - pixel): a code is the count of its pixel's decisions, and no sum carries into the next
// code. The weights are kept times 16, so that bit 12 alone times the weight, high half, is the
// weight; the fourth lane weighs 0.
struct Avx2TwoBit {
    static constexpr bool kPopcnt = true;
    const uint64_t *packed;
    QR_TARGET_AVX2 uint32_t operator()(const uint8_t *v, const Thresh16 *t0, const Thresh16 *t1) const
    {
        const __m256i spread = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3, 4, 5, 4, 5, 4, 5, 4, 5,
                                                6, 7, 6, 7, 6, 7, 6, 7);
        const __m256i weight = _mm256_setr_epi16(1024, 1024, 1024, 0, 256, 256, 256, 0, 64, 64, 64, 0, 16, 16, 16, 0);
        const __m256i bit12 = _mm256_set1_epi16(0x1000);
        const __m128i bytePair = _mm_setr_epi8(0, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i a = _mm256_set_epi64x(static_cast<int64_t>(packed[v[3]]), static_cast<int64_t>(packed[v[2]]),
                                            static_cast<int64_t>(packed[v[1]]), static_cast<int64_t>(packed[v[0]]));
        const __m256i b = _mm256_set_epi64x(static_cast<int64_t>(packed[v[7]]), static_cast<int64_t>(packed[v[6]]),
                                            static_cast<int64_t>(packed[v[5]]), static_cast<int64_t>(packed[v[4]]));
        uint64_t q0, q1;
        std::memcpy(&q0, t0, 8);
        std::memcpy(&q1, t1, 8);
        const __m256i ta = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<int64_t>(q0)), spread);
        const __m256i tb = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<int64_t>(q1)), spread);
        const __m256i wa = _mm256_mulhi_epu16(_mm256_and_si256(_mm256_sub_epi16(ta, a), bit12), weight);
        const __m256i wb = _mm256_mulhi_epu16(_mm256_and_si256(_mm256_sub_epi16(tb, b), bit12), weight);
        // Bytes: pixels 0, 1, 4, 5 in the low half, 2, 3, 6, 7 in the high half; summed per 8.
        const __m256i sums = _mm256_sad_epu8(_mm256_packus_epi16(wa, wb), _mm256_setzero_si256());
        const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(pair, bytePair)));
    }
    int32_t Blank(const uint8_t *v, int32_t limit) const { return BlankAvx2(v, limit); }
};

// The same with 128-bit registers, two pixels each.
struct Ssse3TwoBit {
    static constexpr bool kPopcnt = false;
    const uint64_t *packed;
    QR_TARGET_SSSE3 uint32_t operator()(const uint8_t *v, const Thresh16 *t0, const Thresh16 *t1) const
    {
        const __m128i first = _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3);
        const __m128i second = _mm_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
        const __m128i w01 = _mm_setr_epi16(1024, 1024, 1024, 0, 256, 256, 256, 0);
        const __m128i w23 = _mm_setr_epi16(64, 64, 64, 0, 16, 16, 16, 0);
        const __m128i bit12 = _mm_set1_epi16(0x1000);
        auto weigh = [&](__m128i t, const uint8_t *pv, __m128i w) QR_TARGET_SSSE3 {
            const __m128i e = _mm_set_epi64x(static_cast<int64_t>(packed[pv[1]]), static_cast<int64_t>(packed[pv[0]]));
            return _mm_mulhi_epu16(_mm_and_si128(_mm_sub_epi16(t, e), bit12), w);
        };
        const __m128i q0 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(t0));
        const __m128i q1 = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(t1));
        const __m128i s0 = _mm_sad_epu8(_mm_packus_epi16(weigh(_mm_shuffle_epi8(q0, first), v, w01),
                                                         weigh(_mm_shuffle_epi8(q0, second), v + 2, w23)),
                                        _mm_setzero_si128());
        const __m128i s1 = _mm_sad_epu8(_mm_packus_epi16(weigh(_mm_shuffle_epi8(q1, first), v + 4, w01),
                                                         weigh(_mm_shuffle_epi8(q1, second), v + 6, w23)),
                                        _mm_setzero_si128());
        const __m128i pair = _mm_add_epi64(_mm_unpacklo_epi64(s0, s1), _mm_unpackhi_epi64(s0, s1));
        return static_cast<uint32_t>(_mm_cvtsi128_si32(pair)) | static_cast<uint32_t>(_mm_extract_epi16(pair, 4)) << 8;
    }
    int32_t Blank(const uint8_t *v, int32_t limit) const { return BlankSsse3(v, limit); }
};

// One-bit codes of 8-bit ink values: the eight rates by eight loads, which beat a gather on some
// processors by far and never lose by much. Shift: the index's, fixed so no load varies it.
// Bit 12 of each difference is moved to the lane's sign bit.
template <uint32_t Shift>
struct OneBitRates {
    const int32_t *rate;
    int32_t operator()(const uint8_t *v, int32_t k) const { return rate[uint32_t(v[k]) << Shift]; }
};

template <uint32_t Shift>
struct Avx2OneBit {
    static constexpr bool kPopcnt = true;
    const int32_t *rate;
    QR_TARGET_AVX2 uint32_t operator()(const uint8_t *v, const Thresh16 *t0, const Thresh16 *t1) const
    {
        const __m256i th =
            _mm256_cvtepu16_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(t0)),
                                                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(t1))));
        const OneBitRates<Shift> r8{rate};
        const __m256i r =
            _mm256_setr_epi32(r8(v, 0), r8(v, 1), r8(v, 2), r8(v, 3), r8(v, 4), r8(v, 5), r8(v, 6), r8(v, 7));
        const __m256i d = _mm256_slli_epi32(_mm256_sub_epi32(th, r), 19);
        return kReverse[static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(d)))];
    }
    int32_t Blank(const uint8_t *v, int32_t limit) const { return BlankAvx2(v, limit); }
};

template <uint32_t Shift>
struct Ssse3OneBit {
    static constexpr bool kPopcnt = false;
    const int32_t *rate;
    QR_TARGET_SSSE3 uint32_t operator()(const uint8_t *v, const Thresh16 *t0, const Thresh16 *t1) const
    {
        auto decide = [&](const Thresh16 *t, const uint8_t *pv) QR_TARGET_SSSE3 {
            const __m128i th =
                _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(t)), _mm_setzero_si128());
            const OneBitRates<Shift> r4{rate};
            const __m128i r = _mm_setr_epi32(r4(pv, 0), r4(pv, 1), r4(pv, 2), r4(pv, 3));
            return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(_mm_sub_epi32(th, r), 19))));
        };
        return kReverse[decide(t0, v) | decide(t1, v + 4) << 4];
    }
    int32_t Blank(const uint8_t *v, int32_t limit) const { return BlankSsse3(v, limit); }
};

// 16-bit ink values: the rates of eight pixels by gathers; the code's low bit is the parity of
// its decisions, its high bit their majority.
template <int Bits>
struct Avx2Wide {
    static constexpr bool kPopcnt = true;
    const int32_t *rate;
    __m128i shift;
    __m256i last;
    QR_TARGET_AVX2 uint32_t operator()(const uint16_t *v, const Thresh16 *t0, const Thresh16 *t1) const
    {
        const __m256i th =
            _mm256_cvtepu16_epi32(_mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(t0)),
                                                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(t1))));
        const __m256i x = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(v)));
        const __m256i idx = _mm256_min_epu32(_mm256_srl_epi32(x, shift), last);
        const int *r0 = reinterpret_cast<const int *>(rate);
        auto decide = [&](__m256i r) QR_TARGET_AVX2 { return _mm256_slli_epi32(_mm256_sub_epi32(th, r), 19); };
        auto signs = [](__m256i d)
                         QR_TARGET_AVX2 { return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(d))); };
        if constexpr (Bits == 1) {
            return kReverse[signs(decide(_mm256_i32gather_epi32(r0, idx, 4)))];
        } else {
            const __m256i idx3 = _mm256_add_epi32(_mm256_add_epi32(idx, idx), idx);
            const __m256i d0 = decide(_mm256_i32gather_epi32(r0, idx3, 4));
            const __m256i d1 = decide(_mm256_i32gather_epi32(r0 + 1, idx3, 4));
            const __m256i d2 = decide(_mm256_i32gather_epi32(r0 + 2, idx3, 4));
            const __m256i parity = _mm256_xor_si256(_mm256_xor_si256(d0, d1), d2);
            const __m256i majority =
                _mm256_or_si256(_mm256_and_si256(d0, d1), _mm256_and_si256(d2, _mm256_or_si256(d0, d1)));
            return uint32_t(kSpread[signs(majority)]) << 1 | kSpread[signs(parity)];
        }
    }
    int32_t Blank(const uint16_t *v, int32_t limit) const { return BlankSteps16(v, limit); }
};

// The entry points, one per instruction set: every call of the loop inlined into them, so that
// the steps are built for the entry point's instruction set.
#define QR_STEPS_AVX2 __attribute__((target("avx2,popcnt"), flatten))
#define QR_STEPS_SSSE3 __attribute__((target("ssse3"), flatten))

// Two-bit codes of 8-bit values through the packed rates, built afresh for every call: the
// working records may change from one line to the next.
template <class Step, bool SkipZero>
inline int32_t TwoBitSteps(uint8_t *out, int32_t *dots, const uint8_t *v, const int32_t *rate,
                           const LevelIndex<uint8_t> &index, MatrixWalk &walk, int32_t bytes)
{
    alignas(32) uint64_t packed[256];
    PackRates(packed, rate, index);
    return RunSteps<2, SkipZero>(Step{packed}, out, dots, v, walk, bytes);
}

template <bool SkipZero>
QR_STEPS_AVX2 int32_t TwoBitAvx2(uint8_t *out, int32_t *dots, const uint8_t *v, const int32_t *rate,
                                 const LevelIndex<uint8_t> &index, MatrixWalk &walk, int32_t bytes)
{
    return TwoBitSteps<Avx2TwoBit, SkipZero>(out, dots, v, rate, index, walk, bytes);
}

template <bool SkipZero>
QR_STEPS_SSSE3 int32_t TwoBitSsse3(uint8_t *out, int32_t *dots, const uint8_t *v, const int32_t *rate,
                                   const LevelIndex<uint8_t> &index, MatrixWalk &walk, int32_t bytes)
{
    return TwoBitSteps<Ssse3TwoBit, SkipZero>(out, dots, v, rate, index, walk, bytes);
}

template <bool SkipZero, uint32_t Shift>
QR_STEPS_AVX2 int32_t OneBitAvx2(uint8_t *out, int32_t *dots, const uint8_t *v, const int32_t *rate, MatrixWalk &walk,
                                 int32_t bytes)
{
    return RunSteps<1, SkipZero>(Avx2OneBit<Shift>{rate}, out, dots, v, walk, bytes);
}

template <bool SkipZero, uint32_t Shift>
QR_STEPS_SSSE3 int32_t OneBitSsse3(uint8_t *out, int32_t *dots, const uint8_t *v, const int32_t *rate, MatrixWalk &walk,
                                   int32_t bytes)
{
    return RunSteps<1, SkipZero>(Ssse3OneBit<Shift>{rate}, out, dots, v, walk, bytes);
}

template <int Bits>
QR_STEPS_AVX2 int32_t WideAvx2(uint8_t *out, int32_t *dots, const uint16_t *v, const int32_t *rate,
                               const LevelIndex<uint16_t> &index, MatrixWalk &walk, int32_t bytes)
{
    const Avx2Wide<Bits> step{rate, _mm_cvtsi32_si128(static_cast<int32_t>(index.shift)),
                              _mm256_set1_epi32(static_cast<int32_t>(index.last))};
    return RunSteps<Bits, true>(step, out, dots, v, walk, bytes);
}

// Every processor with AVX2 has POPCNT too; the AVX2 entry points are built for both.
bool Avx2Usable()
{
    static const bool popcnt = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return popcnt && qr::CpuVectorLevel() >= qr::VectorLevel::Avx2;
}

} // namespace

bool DitherVectorUsable()
{
    return qr::CpuVectorLevel() >= qr::VectorLevel::Ssse3;
}

template <typename T, int Bits, bool SkipZero>
int32_t DitherStepsVector(uint8_t *out, int32_t *dots, const T *v, const int32_t *rate, const LevelIndex<T> &index,
                          MatrixWalk &walk, int32_t bytes)
{
    const bool avx2 = Avx2Usable();
    if constexpr (sizeof(T) == 2) {
        // Only gathers make 16-bit values pay: the scalar form takes them without AVX2.
        static_assert(SkipZero, "16-bit values always skip zero groups");
        return avx2 ? WideAvx2<Bits>(out, dots, v, rate, index, walk, bytes) : 0;
    } else if constexpr (Bits == 2) {
        return avx2 ? TwoBitAvx2<SkipZero>(out, dots, v, rate, index, walk, bytes)
                    : TwoBitSsse3<SkipZero>(out, dots, v, rate, index, walk, bytes);
    } else if (index.shift == 0) {
        return avx2 ? OneBitAvx2<SkipZero, 0>(out, dots, v, rate, walk, bytes)
                    : OneBitSsse3<SkipZero, 0>(out, dots, v, rate, walk, bytes);
    } else {
        return avx2 ? OneBitAvx2<SkipZero, 8>(out, dots, v, rate, walk, bytes)
                    : OneBitSsse3<SkipZero, 8>(out, dots, v, rate, walk, bytes);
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
