/*
 * Turns a segment of ink values into packed one-bit or two-bit dot codes by comparing each pixel's
 * rates with a repeating threshold matrix, and adds the dots to the caller's counts. Creation
 * picks the kernel from mode, ink width and output bits; both entry points hand it to one shared
 * check before it runs. The kernel draws whole output bytes, so a segment that starts or ends
 * inside a byte gets extra pixels, which a last step removes from both bytes and counts. Nothing
 * is carried between calls: the matrix position follows from x0, the offsets and the nozzle each
 * time.
 */
#include "halftone/ordered_dither.h"

#include "halftone/dot_tally.h"
#include "halftone/ordered_dither_vector.h"

#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

using odk::LevelIndex;
using odk::MatrixWalk;
using odk::Thresh16;

// 1 when the threshold (matrix value + 8192) minus the rate falls below 8192, that is when the
// matrix value lies strictly below the rate (rates are at most 4080).
inline uint32_t Below(uint32_t threshold, int32_t rate)
{
    // Bit 12 is set for differences from 4096 to 8191. Matrix value 100 against rate 101 gives
    // 8191 and a dot; against rate 100 it gives 8192 and none. A rate above 4096 could push the
    // difference under 4096 and lose the dot.
    return ((threshold - static_cast<uint32_t>(rate)) >> 12) & 1u;
}

// The pixels of the edge bytes outside [x0, x0 + count): their dots are taken back from the
// counts; the leading ones get back what `saved` held there (another segment's dots may share the
// byte), the trailing ones are cleared.
template <int Bits>
uint8_t Fraction(uint8_t *out, int32_t *dots, uint8_t saved, int32_t x0, int32_t count)
{
    constexpr int32_t P = 8 / Bits;
    constexpr uint32_t kMask = (1u << Bits) - 1u;
    uint8_t last = 0;
    // Pixel 0 sits in the highest bits. A pixel with code 0 was no dot, so no count goes down for
    // it.
    auto take_back = [&](int32_t byte, int32_t from, int32_t to, uint8_t keep) {
        uint8_t b = out[byte];
        for (int32_t p = from; p < to; ++p) {
            const int32_t shift = 8 - Bits * (p + 1);
            const uint32_t code = (b >> shift) & kMask;
            if (code != 0) --dots[code];
            b = static_cast<uint8_t>((b & ~(kMask << shift)) | (keep & (kMask << shift)));
        }
        out[byte] = b;
        last = b;
    };
    // Both edges may lie in one byte: one-bit output with x0 = 3 and count = 2 restores pixels 0
    // to 2, then clears 5 to 7. The second call reads the byte again from out, so it keeps what
    // the first restored.
    const int32_t lead = x0 % P;
    if (lead != 0) take_back(x0 / P, 0, lead, saved);
    const int64_t end = int64_t(x0) + count;
    const int32_t trail = static_cast<int32_t>(end % P);
    if (trail != 0) take_back(static_cast<int32_t>(end / P), trail, P, 0);
    // The last edge byte as it now stands, or 0 when both ends fall on byte boundaries.
    return last;
}

// A kernel pointer doesn't tell its output depth, so it is compared with the known two-bit
// kernels. One left out of this list would be held to one rate per level instead of three.
bool Is2Bit(ZRKDitherKernel k)
{
    return k == ZRKBinarizeDitherIn8BitOut2Bit || k == ZRKBinarizeDitherIn16BitOut2Bit ||
           k == ZRKBinarizeMPHXDitherIn8BitOut2Bit;
}

int32_t Segment(const ZRKBnrzDither *bd, ZRKDitherKernel kernel, uint8_t *out, int32_t *dots, const void *ink,
                const uint8_t *attr, int32_t x0, int32_t count, const ZRKDthSingleInfo *matrix, const int32_t *offsets,
                ZRKSmlColorData *const *sml, int32_t nozzle)
{
    // A missing ink or output line counts as nothing to do and succeeds, even if other arguments
    // are bad; this test therefore comes before the failing ones.
    if (ink == nullptr || out == nullptr) return 0;
    if (dots == nullptr || offsets == nullptr || matrix == nullptr || sml == nullptr || sml[0] == nullptr ||
        sml[1] == nullptr)
        return 1;
    // The kernels index without checks: the record must have one rate per level (one-bit) or three
    // (two-bit) for every level an ink value can reach, and the segment must be one they can walk.
    const ZRKSmlColorData *r = sml[0];
    // The kernel is null when the descriptor was created for the other ink width. The offsets, x0
    // and nozzle must not be negative, because a remainder of a negative number would place the
    // walk before the matrix.
    if (kernel == nullptr || r->rates == nullptr || r->dot_num != (Is2Bit(kernel) ? 3 : 1) || r->grad_num < 256 ||
        x0 < 0 || count < 0 || nozzle < 0 || !ZRKDitherMatrixUsable(matrix, offsets))
        return 1;
    const int32_t *rates[2] = {sml[0]->rates, sml[1]->rates};
    kernel(out, dots, ink, attr, rates, matrix, offsets, x0, count, nozzle, r->grad_num);
    return 0;
}

} // namespace

// Pixels are drawn from the start of the first byte to the end of the last, so ink must be
// readable that far. One-bit output with x0 = 5 and count = 6 covers bytes 0 and 1: pixels 0 to 15
// are read, and 0 to 4 and 11 to 15 are taken back at the end.
template <typename T, int Bits, bool SkipZero>
uint8_t ZRKBinarizeDitherKernel(uint8_t *out, int32_t *dots, const void *inkLine, const uint8_t *,
                                const int32_t *const *rates, const ZRKDthSingleInfo *m, const int32_t *offsets,
                                int32_t x0, int32_t count, int32_t nozzle, int32_t levels)
{
    constexpr int32_t P = 8 / Bits;
    const T *ink = static_cast<const T *>(inkLine);
    const int32_t *rate = rates[0];
    const LevelIndex<T> index(levels);
    const int32_t b0 = x0 / P;
    const int32_t b1 = static_cast<int32_t>((int64_t(x0) + count + P - 1) / P);
    // Read only when the segment starts inside it: then the kernel writes that byte too.
    const uint8_t saved = x0 % P != 0 ? out[b0] : 0;
    if (b0 < b1) {
        // Ink pointer and matrix walk both start at the byte's first pixel, not at x0, so that
        // each pixel meets its own threshold.
        const int64_t xa = int64_t(b0) * P;
        MatrixWalk walk(m, offsets, xa, nozzle);
        const T *v = ink + xa;
        // The vector form takes whole steps of eight pixels; the scalar loop the rest.
        int32_t scalarFrom = b0;
        if (odk::DitherVectorUsable()) {
            // The result is a number of output bytes; the ink pointer has to move on by the
            // matching number of pixels before the scalar loop takes over.
            scalarFrom += odk::DitherStepsVector<T, Bits, SkipZero>(out + b0, dots, v, rate, index, walk, b1 - b0);
            v += int64_t(scalarFrom - b0) * P;
        }
        // Whole output bytes between flushes of the tally.
        constexpr int32_t kChunk = ZRKDotTally::kMaxPixels / P;
        ZRKDotTally tally(dots);
        // The tally holds a limited number of pixels, so it is flushed into the counts after each
        // chunk.
        for (int32_t chunk = scalarFrom; chunk < b1; chunk += kChunk) {
            const int32_t chunkEnd = b1 - chunk > kChunk ? chunk + kChunk : b1;
            for (int32_t b = chunk; b < chunkEnd; ++b) {
                uint32_t byte = 0;
                // Four pixels share one step of the walk: two groups fill a one-bit byte, one
                // group a two-bit byte.
                for (int32_t g = 0; g < 8 / (4 * Bits); ++g, v += 4) {
                    // The walk advances before the zero test, since skipped pixels use up matrix
                    // columns too.
                    const Thresh16 *t = walk.Next();
                    // Only a group of four zeros is skipped; a zero beside inked pixels still goes
                    // through the rate table, as every zero does when SkipZero is off.
                    if (SkipZero && (v[0] | v[1] | v[2] | v[3]) == 0) continue;
                    for (int32_t k = 0; k < 4; ++k) {
                        if constexpr (Bits == 1) {
                            const uint32_t dot = Below(t[k], rate[index(v[k])]);
                            byte |= dot << (7 - (4 * g + k));
                            tally.Add(dot);
                        } else {
                            const int32_t *r = rate + 3 * index(v[k]);
                            // The code is the number of rates above the matrix value: rates 900,
                            // 500 and 100 against 300 give code 2.
                            const uint32_t code = Below(t[k], r[0]) + Below(t[k], r[1]) + Below(t[k], r[2]);
                            byte |= code << (6 - 2 * k);
                            tally.Add(code);
                        }
                    }
                }
                out[b] = static_cast<uint8_t>(byte);
            }
            tally.Flush();
        }
    }
    // When count is 0 and x0 lies on a byte boundary no byte was drawn, and this changes nothing
    // and returns 0.
    return Fraction<Bits>(out, dots, saved, x0, count);
}

// The six instantiations the tables name.
template uint8_t ZRKBinarizeDitherKernel<uint8_t, 1, true>(uint8_t *, int32_t *, const void *, const uint8_t *,
                                                           const int32_t *const *, const ZRKDthSingleInfo *,
                                                           const int32_t *, int32_t, int32_t, int32_t, int32_t);
template uint8_t ZRKBinarizeDitherKernel<uint8_t, 2, true>(uint8_t *, int32_t *, const void *, const uint8_t *,
                                                           const int32_t *const *, const ZRKDthSingleInfo *,
                                                           const int32_t *, int32_t, int32_t, int32_t, int32_t);
template uint8_t ZRKBinarizeDitherKernel<uint16_t, 1, true>(uint8_t *, int32_t *, const void *, const uint8_t *,
                                                            const int32_t *const *, const ZRKDthSingleInfo *,
                                                            const int32_t *, int32_t, int32_t, int32_t, int32_t);
template uint8_t ZRKBinarizeDitherKernel<uint16_t, 2, true>(uint8_t *, int32_t *, const void *, const uint8_t *,
                                                            const int32_t *const *, const ZRKDthSingleInfo *,
                                                            const int32_t *, int32_t, int32_t, int32_t, int32_t);
template uint8_t ZRKBinarizeDitherKernel<uint8_t, 1, false>(uint8_t *, int32_t *, const void *, const uint8_t *,
                                                            const int32_t *const *, const ZRKDthSingleInfo *,
                                                            const int32_t *, int32_t, int32_t, int32_t, int32_t);
template uint8_t ZRKBinarizeDitherKernel<uint8_t, 2, false>(uint8_t *, int32_t *, const void *, const uint8_t *,
                                                            const int32_t *const *, const ZRKDthSingleInfo *,
                                                            const int32_t *, int32_t, int32_t, int32_t, int32_t);

// The bytes must already be drawn and counted whole, and `saved` must have been read before
// drawing; otherwise dots are subtracted that were never added.
uint8_t ZRKBinarizeFraction1Bit(uint8_t *out, int32_t *dots, uint8_t saved, int32_t x0, int32_t count)
{
    return Fraction<1>(out, dots, saved, x0, count);
}

uint8_t ZRKBinarizeFraction2Bit(uint8_t *out, int32_t *dots, uint8_t saved, int32_t x0, int32_t count)
{
    return Fraction<2>(out, dots, saved, x0, count);
}

// Output code 0x22 selects the same kernels as 2; the entry with -1 stops the search.
const ZRKDitherFuncEntry DitherFuncTable[4] = {
    {1, ZRKBinarizeDitherIn8BitOut1Bit, ZRKBinarizeDitherIn16BitOut1Bit},
    {2, ZRKBinarizeDitherIn8BitOut2Bit, ZRKBinarizeDitherIn16BitOut2Bit},
    {0x22, ZRKBinarizeDitherIn8BitOut2Bit, ZRKBinarizeDitherIn16BitOut2Bit},
    {-1, nullptr, nullptr},
};

// Differs from the table above in the 8-bit column only; 16-bit ink uses the same kernels in both.
const ZRKDitherFuncEntry MPHXDitherFuncTable[4] = {
    {1, ZRKBinarizeMPHXDitherIn8BitOut1Bit, ZRKBinarizeDitherIn16BitOut1Bit},
    {2, ZRKBinarizeMPHXDitherIn8BitOut2Bit, ZRKBinarizeDitherIn16BitOut2Bit},
    {0x22, ZRKBinarizeMPHXDitherIn8BitOut2Bit, ZRKBinarizeDitherIn16BitOut2Bit},
    {-1, nullptr, nullptr},
};

// At most one kernel is set, by element size: mode 4 with two-byte ink and output code 0x22 takes
// the 16-bit two-bit kernel. An element size other than 1 or 2 ends in null.
ZRKBnrzDither *ZRKCreateBinarizeDither(int32_t mode, int32_t elementSize, int32_t outBit, ZRKMemMgr *mem)
{
    auto *bd = ZRKAllocArray<ZRKBnrzDither>(mem);
    if (bd == nullptr) return nullptr;
    const ZRKDitherFuncEntry *table = mode == 4 || mode == 6 ? MPHXDitherFuncTable : DitherFuncTable;
    for (const ZRKDitherFuncEntry *e = table; e->outBit != -1; ++e) {
        if (e->outBit != outBit) continue;
        bd->kernel8 = elementSize == 1 ? e->kernel8 : nullptr;
        bd->kernel16 = elementSize == 2 ? e->kernel16 : nullptr;
        break;
    }
    if (bd->kernel8 == nullptr && bd->kernel16 == nullptr) return nullptr;
    bd->mode = mode;
    bd->elementSize = elementSize;
    return bd;
}

int32_t ZRKBinarizeDither(const ZRKBnrzDither *bd, uint8_t *out, int32_t *dots, const uint8_t *ink, const uint8_t *attr,
                          int32_t x0, int32_t count, const ZRKDthSingleInfo *matrix, const int32_t *offsets,
                          ZRKSmlColorData *const *sml, int32_t nozzle)
{
    if (bd == nullptr) return 1;
    return Segment(bd, bd->kernel8, out, dots, ink, attr, x0, count, matrix, offsets, sml, nozzle);
}

// With a descriptor made for 8-bit ink kernel16 is null, so a call with valid lines returns 1 and
// draws nothing.
int32_t ZRKBinarizeDither16bit(const ZRKBnrzDither *bd, uint8_t *out, int32_t *dots, const uint16_t *ink,
                               const uint8_t *attr, int32_t x0, int32_t count, const ZRKDthSingleInfo *matrix,
                               const int32_t *offsets, ZRKSmlColorData *const *sml, int32_t nozzle)
{
    if (bd == nullptr) return 1;
    return Segment(bd, bd->kernel16, out, dots, ink, attr, x0, count, matrix, offsets, sml, nozzle);
}

// The amount stored on top of each matrix value, which the bit test in Below depends on; it is the
// same for every mode.
int32_t ZRKGetBnrzDitherDthThreshAddition(const ZRKBnrzDither *bd)
{
    return bd ? kZRKDthThreshAddition : 0;
}

int32_t ZRKGetBnrzDitheMode(const ZRKBnrzDither *bd)
{
    return bd ? bd->mode : -1;
}

// With width 10, a step from column 9 reads columns 9 to 12, hence a stride of at least 13, and
// goes on at 13 - 10 = 3. A width below 4 could need a second subtraction, as could a vertical
// shift larger than the height.
bool ZRKDitherMatrixUsable(const ZRKDthSingleInfo *m, const int32_t *offsets)
{
    if (m == nullptr || offsets == nullptr || m->thresholds == nullptr) return false;
    // Four values are read from any column below the width, and the column and row come back into
    // range with one subtraction each.
    return m->width >= 4 && m->height >= 1 && m->stride >= m->width + 3 && m->shift_h >= 0 && m->shift_v >= 0 &&
           m->shift_v <= m->height && int64_t(m->height) * m->stride <= INT32_MAX && offsets[0] >= 0 && offsets[1] >= 0;
}
