/*
 * Sets up and drives error diffusion for the colours in hybrid mode. Creation picks a kernel from
 * resolution, output depth and smallest used dot, then makes two error lines and the threshold
 * tables. For an image line the caller fetches the error line of a head, runs the kernel on it and
 * afterwards records the line number. A line that does not follow the recorded one starts from
 * fresh random error. When the head count changes, the error lines must be switched before the
 * next fetch.
 */
#include "halftone/hybrid_ed.h"

#include <algorithm>

#include "colour/intermediate_data.h"
#include "halftone/all_ed_only.h"
#include "halftone/bnrz_every_color.h"
#include "halftone/hybrid_ed_kernels.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_rand_num.h"
#include "htlib/zrk_sml_data.h"

namespace {

constexpr int32_t kOneBit = 1;
constexpr int32_t kTwoBit = 2;
// In error units, where 64 stand for one step of the curves, so a seed is a quarter step up or
// down.
constexpr int32_t kSeedError = 16;
constexpr uint32_t kColourSeedStride = 1031;
constexpr int32_t kSmlSets = 4;

// The two threshold curves through their twelve points, in dots (x 64 gives error units).
constexpr int kPoints = 12;
// The positions must rise strictly, since BuildCurve divides by the distance between neighbours.
constexpr int32_t kCurveX[kPoints] = {0, 1, 16, 126, 127, 160, 192, 200, 224, 245, 254, 255};
constexpr int32_t kCurveA[kPoints] = {255, 0, 16, 159, 160, 203, 245, 255, 199, 214, 239, 0};
constexpr int32_t kCurveB[kPoints] = {-255, -255, -255, -255, -255, -255, -127, -95, 0, 0, 0, 0};

// Rounded to nearest with halves away from zero, as the curves were tabulated.
int32_t RoundedQuotient(int32_t n, int32_t s)
{
    // Integer division cuts toward zero, so half the divisor is added on the side of the sign: 7 /
    // 2 gives 4 and -7 / 2 gives -4.
    return n > 0 ? (n + s / 2) / s : (n - s / 2) / s;
}

// Joins the points by straight lines. At x = 8 curve A lies between (1, 0) and (16, 16): n = 16 *
// 7 + 0 * 8 = 112, 112 / 15 rounds to 7, and the entry is 448.
void BuildCurve(const int32_t *y, int32_t *table)
{
    int seg = 0;
    // Since x only grows, the segment is never searched again from the start; the limit on seg
    // keeps seg + 1 a valid point.
    for (int32_t x = 0; x < kZRKHybridEDLevels; ++x) {
        while (seg + 2 < kPoints && x > kCurveX[seg + 1]) ++seg;
        const int32_t x1 = kCurveX[seg], x2 = kCurveX[seg + 1];
        const int32_t n = y[seg + 1] * (x - x1) + y[seg] * (x2 - x);
        table[x] = RoundedQuotient(n, x2 - x1) * 64;
    }
}

// The first of the sizes small, medium, large that the record gives a non-zero rate, or -1.
int32_t FirstUsedDot(const ZRKSmlColorData *r)
{
    if (r->rates == nullptr || r->grad_num < 1 || r->dot_num < 1) return -1;
    const int32_t sizes = std::min<int32_t>(r->dot_num, 3);
    // Size is the outer loop, so a small dot used only at the last gradation still wins over a
    // medium dot used at the first.
    for (int32_t s = 0; s < sizes; ++s)
        for (int32_t g = 0; g < r->grad_num; ++g)
            if (r->rates[size_t(g) * size_t(r->dot_num) + size_t(s)] != 0) return s;
    return -1;
}

// The kernels index a rate entry by the 8-bit ink value: one rate a value for one-bit output, three
// for two-bit output.
bool RatesCoverLevels(const ZRKSmlColorData *r, int32_t ratesPerEntry)
{
    return r->rates != nullptr && r->grad_num >= kZRKHybridEDLevels && r->dot_num >= ratesPerEntry;
}

// Returns the first table entry that fits, or null. The smallest dot matters for two-bit output
// alone. The table ends at the entry with layout none, so an unsupported resolution can never
// match.
ZRKHybridEDKernel ChooseKernel(int32_t outputBits, int32_t halftoneType, int32_t layout, int32_t smallestDot)
{
    const bool hybrid = halftoneType == kZRKHalftoneTypeHybridED;
    const ZRKHybridEDFuncRecord *table;
    if (outputBits == kOneBit)
        table = hybrid ? HybridEDFuncTableOut1bit : HybridEDAllEDOnlyFuncTableOut1bit;
    else if (outputBits == kTwoBit)
        table = hybrid ? HybridEDFuncTableOut2bit : HybridEDAllEDOnlyFuncTableOut2bit;
    else
        return nullptr;
    for (; table->layout != kZRKHybridEDLayoutNone; ++table)
        if (table->layout == layout && (outputBits == kOneBit || table->smallestDot == smallestDot))
            return table->kernel;
    return nullptr;
}

// Fills the current line, margins included, with plus or minus kSeedError; the other line keeps
// its contents.
void Seed(ZRKHybridEDErrorBuff *e, ZRKRandNum *random, int32_t line)
{
    if (e->current != 0 && e->current != 1) return;
    int32_t *dst = e->line[e->current];
    uint32_t r =
        ZRKGetRandNum(random, static_cast<uint32_t>(line) + static_cast<uint32_t>(e->colourCode) * kColourSeedStride);
    for (int32_t k = 0; k < e->entries; ++k) {
        // One random word serves 32 entries, a bit for each, and is then stepped to the next word.
        if (k > 0 && k % 32 == 0) r = r * 69069u + 62003u;
        dst[k] = ((r >> (k % 32)) & 1u) != 0 ? kSeedError : -kSeedError;
    }
}

// Creation can fail before the error record or its lines exist, so pointers not yet set must read
// as null here. The lines go before the record that holds them.
ZRKBnrzHybridED *Abandon(ZRKBnrzHybridED *b, ZRKMemMgr *mem)
{
    if (ZRKHybridEDErrorBuff *e = b->error) {
        for (int32_t *line : e->line)
            if (line != nullptr) ZRKFreeMem(mem, line);
        ZRKFreeMem(mem, e);
    }
    ZRKFreeMem(mem, b);
    return nullptr;
}

} // namespace

int32_t ZRKHybridEDLayoutCode(int32_t hRes, int32_t vRes)
{
    if (hRes < 1 || vRes < 1) return kZRKHybridEDLayoutNone;
    if (hRes > vRes) {
        // The quotient drops its remainder, so 1500 by 600 counts as 2x1 just like 1200 by 600,
        // while 1800 by 600 gives 3 and no layout.
        const int32_t q = hRes / vRes;
        return q == 2 ? kZRKHybridED2x1 : q == 4 ? kZRKHybridED4x1 : kZRKHybridEDLayoutNone;
    }
    const int32_t q = vRes / hRes;
    return q == 1 ? kZRKHybridED1x1 : q == 2 ? kZRKHybridED1x2 : kZRKHybridEDLayoutNone;
}

int32_t ZRKHybridEDSmallestDot(const ZRKSmlColorData *const *sml)
{
    if (sml == nullptr) return -1;
    // Starts one above the largest index, 2. A set without any used dot fails the whole query
    // instead of being passed over.
    int32_t smallest = 3;
    for (int32_t k = 0; k < kSmlSets; ++k) {
        if (sml[k] == nullptr) return -1;
        const int32_t first = FirstUsedDot(sml[k]);
        if (first < 0) return -1;
        smallest = std::min(smallest, first);
    }
    return smallest;
}

void ZRKBuildHybridEDThresholds(int32_t *a, int32_t *b)
{
    BuildCurve(kCurveA, a);
    BuildCurve(kCurveB, b);
}

// Succeeds when at least one colour got its state. A colour that is not in hybrid mode, or whose
// creation failed, is left null, so callers must test each entry.
int32_t ZRKCreateBinarizeEveryColorHybridED(ZRKBnrzEvrClr *ec, int32_t colourSetId, int32_t hRes, int32_t vRes,
                                            int32_t convMode, int32_t elementSize, int32_t outputBits,
                                            int32_t halftoneType, const ZRKIntermediateData *buffer, ZRKRandNum *random,
                                            ZRKMemMgr *mem)
{
    if (ec == nullptr) return 1;
    int32_t made = 0;
    for (int32_t j = 0; j < kZRKBnrzColours; ++j) {
        ec->hybrid[j] = nullptr;
        const int32_t code = ZRKGetHalftoneColorCode(ec->clrMgr, j);
        if (ec->mode[j] != kZRKBnrzModeHybridED || code == -1) continue;
        const ZRKSmlColorData *sml[kSmlSets];
        // The four sets are fetched in the order (0,0), (0,1), (1,0), (1,1).
        for (int32_t k = 0; k < kSmlSets; ++k)
            sml[k] = ZRKGetRnrzOrgSmlTable(ec->runtimeSml, code, k / 2, k % 2, ec->clrMgr);
        ec->hybrid[j] = ZRKCreateBinarizeHybridED(colourSetId, hRes, vRes, convMode, elementSize, outputBits,
                                                  halftoneType, code, sml, buffer, random, mem);
        made += ec->hybrid[j] != nullptr;
    }
    return made > 0 ? 0 : 1;
}

ZRKBnrzHybridED *ZRKCreateBinarizeHybridED(int32_t, int32_t hRes, int32_t vRes, int32_t convMode, int32_t elementSize,
                                           int32_t outputBits, int32_t halftoneType, int32_t colourCode,
                                           const ZRKSmlColorData *const *sml, const ZRKIntermediateData *buffer,
                                           ZRKRandNum *random, ZRKMemMgr *mem)
{
    auto *b = ZRKAllocArray<ZRKBnrzHybridED>(mem);
    if (b == nullptr) return nullptr;
    const int32_t layout = ZRKHybridEDLayoutCode(hRes, vRes);
    const int32_t smallest = ZRKHybridEDSmallestDot(sml);
    if (smallest < 0 || convMode == 4 || convMode == 6) return Abandon(b, mem);
    b->kernel = ChooseKernel(outputBits, halftoneType, layout, smallest);
    if (b->kernel == nullptr || buffer == nullptr || random == nullptr) return Abandon(b, mem);
    // Refused here rather than per pixel: every record's rate table must hold an entry for every
    // 8-bit ink value in the shape the chosen kernel reads.
    for (int32_t k = 0; k < kSmlSets; ++k)
        if (!RatesCoverLevels(sml[k], outputBits == kTwoBit ? 3 : 1)) return Abandon(b, mem);

    const int32_t width = ZRKGet1Color1LinePixelSize(buffer);
    // Keeps the sum of width and both margins within 32 bits.
    if (width <= 0 || width > INT32_MAX - 2 * kZRKHybridEDMargin) return Abandon(b, mem);
    b->error = ZRKAllocArray<ZRKHybridEDErrorBuff>(mem);
    if (b->error == nullptr) return Abandon(b, mem);
    ZRKHybridEDErrorBuff *e = b->error;
    e->entries = width + 2 * kZRKHybridEDMargin;
    for (int32_t *&line : e->line) {
        line = ZRKAllocArray<int32_t>(mem, size_t(e->entries));
        if (line == nullptr) return Abandon(b, mem);
    }
    e->current = 0;
    e->heads = 1;
    e->colourCode = colourCode;
    Seed(e, random, 0);

    ZRKBuildHybridEDThresholds(b->thresholdA, b->thresholdB);
    b->lastLine = -1;
    b->convMode = convMode;
    b->elementSize = elementSize;
    return b;
}

int32_t ZRKSwitchHybridEDErrorBuff(ZRKBnrzHybridED *bnrz, int32_t heads)
{
    if (bnrz == nullptr || bnrz->error == nullptr || heads > 2) return 1;
    ZRKHybridEDErrorBuff *e = bnrz->error;
    const int32_t other = e->current == 1 ? 0 : 1;
    if (heads > e->heads) {
        // The second head starts from the first head's error with the positive part scaled down
        // and its sign turned, so the two heads do not both place the same pending dots.
        const int32_t *src = e->line[e->current == 1 ? 1 : 0];
        int32_t *dst = e->line[other];
        // A pending error of 100 becomes -20, while -30 is copied unchanged.
        for (int32_t j = 0; j < e->entries; ++j) dst[j] = src[j] <= 0 ? src[j] : -(src[j] / 5);
    } else if (heads < e->heads) {
        // Going back to fewer heads makes the other line current, so head 0 carries on from the
        // error that head 1 left.
        e->current = other;
    }
    e->heads = heads;
    return 0;
}

// Returns the address of pixel 0, with the margin lying before it. Head 0 gets the current line
// and head 1 the other one.
int32_t *ZRKGetHybridEDErrorBuffer(ZRKBnrzHybridED *bnrz, ZRKRandNum *random, int32_t line, int32_t head)
{
    if (bnrz == nullptr || bnrz->error == nullptr || head < 0 || head > 1) return nullptr;
    ZRKHybridEDErrorBuff *e = bnrz->error;
    // Both heads of a line must be fetched before ZRKSetHybridEDVPostion records it; otherwise the
    // second fetch no longer sees a successor and reseeds. The 64-bit sum avoids overflow.
    if (int64_t(line) != int64_t(bnrz->lastLine) + 1) Seed(e, random, line);
    if (e->current != 0 && e->current != 1) return nullptr;
    return e->line[e->current == 0 ? head : 1 - head] + kZRKHybridEDMargin;
}

// The error line should come from ZRKGetHybridEDErrorBuffer on the same object, because the range
// check uses that object's width. A missing ink, output or error line means nothing to do and
// gives 0; missing tables give 1.
int32_t ZRKBinarizeHybridED(ZRKBnrzHybridED *bnrz, uint8_t *out, int32_t *dotCount, const uint8_t *ink,
                            const uint8_t *attribute, int32_t *errorLine, int32_t x0, int32_t count,
                            const ZRKDthSingleInfo *matrix, const int32_t *offset, ZRKSmlColorData *const *smlPair,
                            int32_t nozzle)
{
    if (bnrz == nullptr) return 1;
    if (ink == nullptr || out == nullptr || errorLine == nullptr) return 0;
    if (dotCount == nullptr || offset == nullptr || matrix == nullptr || smlPair == nullptr || smlPair[0] == nullptr ||
        smlPair[1] == nullptr)
        return 1;
    // What the kernels take on trust: the segment within the line (a count of 0 still stores the
    // byte at x0), non-negative positions, a matrix they can walk and a rate entry for every value.
    const ZRKHybridEDErrorBuff *e = bnrz->error;
    if (e == nullptr || bnrz->kernel == nullptr) return 1;
    const int64_t width = int64_t(e->entries) - 2 * kZRKHybridEDMargin;
    // With a width of 100, x0 = 100 is refused even for a count of 0.
    if (x0 < 0 || count < 0 || int64_t(x0) + std::max<int32_t>(count, 1) > width) return 1;
    if (nozzle < 0 || !ZRKDitherMatrixUsable(matrix, offset)) return 1;
    if (smlPair[0]->rates == nullptr || smlPair[0]->grad_num < kZRKHybridEDLevels || smlPair[0]->dot_num < 1) return 1;
    int32_t *const rateTables[2] = {smlPair[0]->rates, smlPair[1]->rates};
    bnrz->kernel(out, dotCount, ink, attribute, errorLine, rateTables, matrix, offset, bnrz->thresholdA, x0, count,
                 nozzle);
    return 0;
}

int32_t ZRKSetHybridEDVPostion(ZRKBnrzHybridED *bnrz, int32_t line)
{
    if (bnrz == nullptr) return 1;
    bnrz->lastLine = line;
    return 0;
}

// Seeds unconditionally, whatever line was recorded last.
void ZRKSetHybridEDErrorBuffInitialValue(ZRKBnrzHybridED *bnrz, ZRKRandNum *random, int32_t line)
{
    if (bnrz == nullptr || bnrz->error == nullptr) return;
    Seed(bnrz->error, random, line);
}

// Unlike ZRKSwitchHybridEDErrorBuff, this swaps the lines when heads are added, copies no error,
// and leaves the current line alone when heads are dropped.
ZRKHybridEDErrorBuff *SwitchHybridEDErrorBuff(ZRKBnrzHybridED *bnrz, int32_t heads)
{
    if (bnrz == nullptr || bnrz->error == nullptr) return nullptr;
    ZRKHybridEDErrorBuff *e = bnrz->error;
    if (heads > e->heads) e->current = e->current == 1 ? 0 : 1;
    e->heads = heads;
    return e;
}
