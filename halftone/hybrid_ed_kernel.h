// The hybrid error-diffusion kernel: error diffusion whose threshold the ordered-dither matrix
// steers pixel by pixel. One template serves every member of both filter sets: the output policy
// says how a pixel's level and code are found (one bit, or two bits with small, medium or large as
// the smallest dot), the weight policy how the remaining error is spread (layout and filter set).
//
// The kernel trusts its caller (ZRKBinarizeHybridED) for everything: the segment lies within the
// line, the error line has its 30-entry margins, the matrix is at least 4 wide with padded rows,
// and rates are at most 4080 so the level index stays below 256. No per-pixel test guards any of it.
#ifndef QRELL_HALFTONE_HYBRID_ED_KERNEL_H
#define QRELL_HALFTONE_HYBRID_ED_KERNEL_H

#include <cstddef>
#include <cstdint>
#include <utility>

#include "halftone/dot_tally.h"
#include "htlib/zrk_dth_data.h"

using ZRKHybridEDKernel = void (*)(uint8_t *out, int32_t *dotCount, const uint8_t *ink, const uint8_t *attribute,
                                   int32_t *errorLine, int32_t *const *rateTables, const ZRKDthSingleInfo *matrix,
                                   const int32_t *offset, const int32_t *thresholds, int32_t x0, int32_t count,
                                   int32_t nozzle);

// A record of the kernel tables; a record whose layout code is 0 ends a table.
struct ZRKHybridEDFuncRecord {
    int32_t smallestDot; // 0 small, 1 medium, 2 large
    int32_t layout;      // ZRKHybridEDLayout
    ZRKHybridEDKernel kernel;
};

#if defined(__i386__)
static_assert(sizeof(ZRKHybridEDFuncRecord) == 12);
#endif

enum ZRKHybridEDLayout : int32_t {
    kZRKHybridEDLayoutNone = 0,
    kZRKHybridED1x1 = 1,
    kZRKHybridED2x1 = 2,
    kZRKHybridED4x1 = 3,
    kZRKHybridED1x2 = 4,
};

// Error units: a demand of 16320 is one full dot.
constexpr int32_t kZRKHybridEDDot = 16320;
constexpr int32_t kZRKHybridEDHalf = 8192;
constexpr int32_t kZRKHybridEDThresholdAdd = 8192;
constexpr int32_t kZRKHybridEDLevels = 256;
// Entries of an error line beyond each end of the line; the kernels reach at most 15 pixels.
constexpr int32_t kZRKHybridEDMargin = 30;

namespace zrk_hybrid_ed {

// Zones, from how close the demand is to paper white or solid ink and whether the decision went
// the minority way. Filter sets whose 1x1 rows give the majority case the mid-tone weights simply
// repeat the mid-tone row there.
enum Zone : int { kSolid, kMinority128, kMinority320, kMinority576, kMajority576, kMidTone, kZoneCount };

// One row of a weight table, in 32nds of the error. Same-line shares go to +1, +2, ...; next-line
// shares to consecutive pixels of the next line from offset `nextFrom`.
struct Row {
    int nSame;
    int8_t same[16];
    int nextFrom;
    int nNext;
    int8_t next[16];
};

template <size_t NS, size_t NN>
constexpr Row MakeRow(const int (&same)[NS], int nextFrom, const int (&next)[NN])
{
    static_assert(NS <= 16 && NN <= 16);
    Row r{};
    r.nSame = static_cast<int>(NS);
    for (size_t k = 0; k < NS; ++k) r.same[k] = static_cast<int8_t>(same[k]);
    r.nextFrom = nextFrom;
    r.nNext = static_cast<int>(NN);
    for (size_t k = 0; k < NN; ++k) r.next[k] = static_cast<int8_t>(next[k]);
    return r;
}

// The rows of one layout and filter set, indexed by Zone.
struct WeightSet {
    Row rows[kZoneCount];
};

inline Zone ChooseZone(int32_t d, bool dot)
{
    const int32_t f = d < kZRKHybridEDHalf ? d : kZRKHybridEDDot - d;
    if (f == 0) return kSolid;
    if (f > 576) return kMidTone;
    const bool minority = dot ? d < kZRKHybridEDHalf : d >= kZRKHybridEDHalf;
    if (!minority) return kMajority576;
    if (f <= 128) return kMinority128;
    return f <= 320 ? kMinority320 : kMinority576;
}

// The running state of one call: the same-line window (a, b, c) and the next-line window n0..n4.
struct Windows {
    int32_t *e;
    int32_t x;
    int32_t b, c;
    int32_t n1, n2, n3, n4;
};

// Share of weight w: the sum over w's bits of t shifted right arithmetically (toward minus
// infinity), so shares are shifts and additions only. q[k] = t >> (5 - k).
template <int W>
inline int32_t Share(const int32_t *q)
{
    static_assert(W >= 0 && W < 16);
    int32_t s = 0;
    if constexpr ((W & 1) != 0) s += q[0];
    if constexpr ((W & 2) != 0) s += q[1];
    if constexpr ((W & 4) != 0) s += q[2];
    if constexpr ((W & 8) != 0) s += q[3];
    return s;
}

template <int K>
inline void AddSame(Windows &w, int32_t s)
{
    if constexpr (K == 1)
        w.b += s;
    else if constexpr (K == 2)
        w.c += s;
    else
        w.e[w.x + K] += s;
}

template <int O>
inline void AddNext(Windows &w, int32_t s)
{
    static_assert(O <= 1);
    if constexpr (O <= -3)
        w.e[w.x + O] += s;
    else if constexpr (O == -2)
        w.n1 += s;
    else if constexpr (O == -1)
        w.n2 += s;
    else if constexpr (O == 0)
        w.n3 += s;
    else
        w.n4 += s;
}

template <const WeightSet &S, int Z, size_t... I, size_t... J>
inline void SpreadRow(Windows &w, const int32_t *q, std::index_sequence<I...>, std::index_sequence<J...>)
{
    (AddSame<static_cast<int>(I) + 1>(w, Share<S.rows[Z].same[I]>(q)), ...);
    (AddNext<S.rows[Z].nextFrom + static_cast<int>(J)>(w, Share<S.rows[Z].next[J]>(q)), ...);
}

template <const WeightSet &S, int Z>
inline void Spread(Windows &w, const int32_t *q)
{
    SpreadRow<S, Z>(w, q, std::make_index_sequence<S.rows[Z].nSame>{}, std::make_index_sequence<S.rows[Z].nNext>{});
}

// Inlined into the kernel so the windows stay in registers across the pixel loop; as a call they
// go through memory at every pixel.
template <const WeightSet &S>
[[gnu::always_inline]] inline void Distribute(Windows &w, Zone z, int32_t t)
{
    const int32_t q[4] = {t >> 5, t >> 4, t >> 3, t >> 2};
    switch (z) {
    case kSolid: Spread<S, kSolid>(w, q); break;
    case kMinority128: Spread<S, kMinority128>(w, q); break;
    case kMinority320: Spread<S, kMinority320>(w, q); break;
    case kMinority576: Spread<S, kMinority576>(w, q); break;
    case kMajority576: Spread<S, kMajority576>(w, q); break;
    default: Spread<S, kMidTone>(w, q); break;
    }
}

inline int32_t Demand(int32_t v)
{
    return v >= 8 ? 4 * v : 0;
}

inline int32_t LevelIndex(int32_t d)
{
    return (d + 32) >> 6;
}

// One bit a pixel: a dot where the carried error and demand pass table B (matrix value below the
// level, where ordered dither would set a dot) or table A (elsewhere).
struct Out1Bit {
    static constexpr int kPixelsPerByte = 8;
    static constexpr int kBits = 1;
    // Returns the code (0 or 1); *d receives the pixel's demand.
    static inline int32_t Decide(const int32_t *rates, uint8_t ink, int32_t m, int32_t t0, const int32_t *a, int32_t *d)
    {
        const int32_t v = rates[ink];
        *d = Demand(v);
        const int32_t i = LevelIndex(*d);
        const int32_t t = t0 + *d;
        return m < v ? (t > a[kZRKHybridEDLevels + i]) : (t > a[i]);
    }
};

// Two bits a pixel; L is the rate (0 small, 1 medium, 2 large) that serves as the level, and the
// code a test can give is L + 1. Codes above it come without a test where enough rates exceed the
// matrix value.
template <int L>
struct Out2Bit {
    static constexpr int kPixelsPerByte = 4;
    static constexpr int kBits = 2;
    static inline int32_t Decide(const int32_t *rates, uint8_t ink, int32_t m, int32_t t0, const int32_t *a, int32_t *d)
    {
        const int32_t *entry = rates + 3 * ink;
        const int32_t v = entry[L];
        *d = Demand(v);
        const int32_t i = LevelIndex(*d);
        const int32_t t = t0 + *d;
        constexpr int32_t own = L + 1;
        if (ink == 0) return t > a[i] ? own : 0;
        const int32_t n = (entry[0] > m) + (entry[1] > m) + (entry[2] > m);
        if (n > own) return n;
        if (n == own) return t > a[kZRKHybridEDLevels + i] ? own : 0;
        return t > a[i] ? own : 0;
    }
};

// The matrix walk shared with ordered dither: thresholds four at a time from padded rows.
class MatrixWalk {
public:
    MatrixWalk(const ZRKDthSingleInfo *m, const int32_t *offset, int32_t xa, int32_t nozzle)
        : values_(m->thresholds),
          width_(m->width),
          rowStep_(int64_t(m->shift_v) * m->stride),
          end_(int64_t(m->height) * m->stride)
    {
        const int64_t ho = offset[0], vo = offset[1];
        const int64_t row = nozzle + vo;
        c_ = static_cast<int32_t>((ho + int64_t(m->shift_h) * (row / m->height) + xa) % m->width);
        s_ = m->stride * ((row + int64_t(m->shift_v) * ((ho + xa) / m->width)) % m->height);
    }

    // Matrix values (stored threshold minus the addition) of the next four pixels.
    inline void Next4(int32_t *m)
    {
        const int64_t k = s_ + c_;
        for (int j = 0; j < 4; ++j) m[j] = Value(k + j) - kZRKHybridEDThresholdAdd;
        c_ += 4;
        if (c_ >= width_) {
            c_ -= width_;
            s_ += rowStep_;
            if (s_ >= end_) s_ -= end_;
        }
    }

private:
    // 16-bit values packed two to a word, the first in the low half.
    inline int32_t Value(int64_t k) const
    {
        return static_cast<int32_t>((values_[k >> 1] >> ((k & 1) * 16)) & 0xFFFFu);
    }

    const uint32_t *values_;
    int32_t width_;
    int64_t rowStep_, end_;
    int32_t c_;
    int64_t s_;
};

template <class Out, const WeightSet &S>
void Kernel(uint8_t *out, int32_t *dotCount, const uint8_t *ink, const uint8_t *, int32_t *errorLine,
            int32_t *const *rateTables, const ZRKDthSingleInfo *matrix, const int32_t *offset,
            const int32_t *thresholds, int32_t x0, int32_t count, int32_t nozzle)
{
    constexpr int P = Out::kPixelsPerByte;
    const int32_t *rates = rateTables[0];
    const int32_t end = x0 + count;
    const int32_t firstByte = x0 / P;
    const int32_t lastByte = count > 0 ? (end - 1) / P : firstByte;
    MatrixWalk walk(matrix, offset, firstByte * P, nozzle);

    Windows w{errorLine, x0, 0, 0, 0, 0, 0, 0};
    int32_t a = errorLine[x0];
    w.b = errorLine[x0 + 1];
    int32_t n0 = 0;
    ZRKDotTally tally(dotCount);
    int32_t untallied = 0; // bytes since the tally was flushed
    for (int32_t byte = firstByte; byte <= lastByte; ++byte) {
        int32_t m[P];
        for (int g = 0; g < P; g += 4) walk.Next4(m + g);
        const int32_t base = byte * P;
        const int32_t lo = base > x0 ? base : x0;
        const int32_t hi = base + P < end ? base + P : end;
        uint32_t bits = 0;
        for (int32_t x = lo; x < hi; ++x) {
            w.x = x;
            w.c = errorLine[x + 2];
            errorLine[x - 3] = n0;
            w.n4 = 0;
            int32_t d;
            const int32_t code = Out::Decide(rates, ink[x], m[x - base], a, thresholds, &d);
            int32_t t = a + d;
            if (code != 0) {
                tally.Add(static_cast<uint32_t>(code));
                t -= kZRKHybridEDDot;
            }
            Distribute<S>(w, ChooseZone(d, code != 0), t);
            bits |= static_cast<uint32_t>(code) << ((P - 1 - (x - base)) * Out::kBits);
            n0 = w.n1;
            w.n1 = w.n2;
            w.n2 = w.n3;
            w.n3 = w.n4;
            a = w.b;
            w.b = w.c;
        }
        out[byte] = static_cast<uint8_t>(bits);
        if (++untallied == ZRKDotTally::kMaxPixels / P) {
            tally.Flush();
            untallied = 0;
        }
    }
    tally.Flush();
    errorLine[end - 3] = n0;
    errorLine[end - 2] = w.n1;
    errorLine[end - 1] = w.n2;
}

constexpr ZRKHybridEDFuncRecord Record(int32_t smallestDot, int32_t layout, ZRKHybridEDKernel kernel)
{
    return {smallestDot, layout, kernel};
}

} // namespace zrk_hybrid_ed

// The four kernels of one layout of a filter set: <prefix>In8BitOut1Bit_<layout> and the two-bit
// <prefix>In8BitOut2Bit_<layout>_SML, _ML and _L (smallest dot small, medium, large).
#define ZRK_HYBRID_ED_NAME_LAYOUT(prefix, layout, set)                                                                 \
    constexpr ZRKHybridEDKernel prefix##In8BitOut1Bit_##layout = &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out1Bit, set>;  \
    constexpr ZRKHybridEDKernel prefix##In8BitOut2Bit_##layout##_SML =                                                 \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out2Bit<0>, set>;                                                        \
    constexpr ZRKHybridEDKernel prefix##In8BitOut2Bit_##layout##_ML =                                                  \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out2Bit<1>, set>;                                                        \
    constexpr ZRKHybridEDKernel prefix##In8BitOut2Bit_##layout##_L =                                                   \
        &zrk_hybrid_ed::Kernel<zrk_hybrid_ed::Out2Bit<2>, set>;

// The sixteen kernels of a filter set from the weight sets of its four layouts.
#define ZRK_HYBRID_ED_NAME_FILTER_SET(prefix, set1x1, set2x1, set4x1, set1x2)                                          \
    ZRK_HYBRID_ED_NAME_LAYOUT(prefix, 1x1, set1x1)                                                                     \
    ZRK_HYBRID_ED_NAME_LAYOUT(prefix, 2x1, set2x1)                                                                     \
    ZRK_HYBRID_ED_NAME_LAYOUT(prefix, 4x1, set4x1)                                                                     \
    ZRK_HYBRID_ED_NAME_LAYOUT(prefix, 1x2, set1x2)

// The records of a filter set's kernel tables: layouts in code order, for two-bit output once per
// smallest dot, then the end record.
#define ZRK_HYBRID_ED_RECORD(dot, layout, kernel) zrk_hybrid_ed::Record(dot, layout, kernel)
#define ZRK_HYBRID_ED_RECORDS(dot, prefix, suffix)                                                                     \
    ZRK_HYBRID_ED_RECORD(dot, kZRKHybridED1x1, prefix##_1x1##suffix),                                                  \
        ZRK_HYBRID_ED_RECORD(dot, kZRKHybridED2x1, prefix##_2x1##suffix),                                              \
        ZRK_HYBRID_ED_RECORD(dot, kZRKHybridED4x1, prefix##_4x1##suffix),                                              \
        ZRK_HYBRID_ED_RECORD(dot, kZRKHybridED1x2, prefix##_1x2##suffix)
#define ZRK_HYBRID_ED_TABLE_1BIT(prefix)                                                                               \
    ZRK_HYBRID_ED_RECORDS(0, prefix##In8BitOut1Bit, ), ZRK_HYBRID_ED_RECORD(0, kZRKHybridEDLayoutNone, nullptr)
#define ZRK_HYBRID_ED_TABLE_2BIT(prefix)                                                                               \
    ZRK_HYBRID_ED_RECORDS(0, prefix##In8BitOut2Bit, _SML), ZRK_HYBRID_ED_RECORDS(1, prefix##In8BitOut2Bit, _ML),       \
        ZRK_HYBRID_ED_RECORDS(2, prefix##In8BitOut2Bit, _L), ZRK_HYBRID_ED_RECORD(2, kZRKHybridEDLayoutNone, nullptr)

#endif
