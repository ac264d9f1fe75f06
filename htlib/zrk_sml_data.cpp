/*
 * Reads the rate tables of the output inks through the SML parser, checks them, and joins this
 * base set with its correction data and, for document type 7, a second set with room for more
 * levels. Callers take their own copy of a row as a working record, sum or split it, and write it
 * resampled into the second set through a LUT or by even expansion. Thin manager functions forward
 * to these steps and fail on a null manager. The base set comes first, since both others are made
 * from it.
 */
#include "htlib/zrk_sml_data.h"

#include <algorithm>
#include <cstring>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_sml_correct.h"
#include "htlib/zrk_sml_res.h"

namespace {

constexpr int32_t kMphxLutLevels = 512;
// With 256 steps per interval a 256-level record fills levels 0 to 65280, which fits.
constexpr int32_t kMphxDirectLevels = 65535;

bool ValidRow(int32_t row)
{
    return row >= 0 && row < 12;
}

// Counts entries, not bytes, from the current grad_num and dot_num; a resampled row may have been
// allocated larger than this.
size_t TableSize(const ZRKSmlColorData &r)
{
    return size_t(r.grad_num) * size_t(r.dot_num);
}

// Nearest integer of a + d x f / 256, halves away from zero.
int32_t Step(int32_t a, int32_t b, int32_t f)
{
    const int32_t d = b - a;
    // Division truncates towards zero and an arithmetic shift rounds down, so each sign has its
    // own form. From 10 to 13 at f = 128, (384 + 128) >> 8 = 2 gives 12; from 13 to 10, (-384 -
    // 128) / 256 = -2 gives 11.
    return a + (d >= 0 ? (d * f + 128) >> 8 : (d * f - 128) / 256);
}

// An empty set for the colour manager's 1 to 12 output inks, their count in *n.
ZRKPRCL2SmlData *NewSet(const void *source, const ZRKClrMgr *clr, ZRKMemMgr *mem, int32_t *n)
{
    *n = ZRKGetOutputColorNum(clr);
    if (source == nullptr || *n < 1 || *n > 12) return nullptr;
    return ZRKAllocArray<ZRKPRCL2SmlData>(mem);
}

// Releases a half-built set and returns null, so a creator can leave in one statement. Deletion
// looks at all twelve rates pointers, so rows not yet filled must still be null.
ZRKPRCL2SmlData *FailSet(ZRKPRCL2SmlData *set, ZRKMemMgr *mem, int32_t code)
{
    ZRKFail(code);
    ZRKDeletePRCL2SmlData(set, mem);
    return nullptr;
}

// Returns 0, a positive error code for data that breaks a rule, or -1 for a failure without a
// code. The rates array belongs to the set as soon as it is allocated, so the caller's FailSet
// releases it on a later error.
int32_t ReadInk(const ZRKSmlResParser *parser, int32_t code, int32_t i, int32_t *required, const ZRKClrMgr *clr,
                ZRKSmlColorData *rec, ZRKMemMgr *mem)
{
    const int32_t g = ZRKGetSmlGradNum(parser, code);
    if (g <= 0) return kZRKSmlNoGradation;
    // If required starts at 0, the first ink sets the level count and the later inks must match
    // it.
    if (*required != 0 && g != *required) return kZRKSmlGradationMismatch;
    *required = g;
    if (ZRKGetSmlMaxValue(parser, code) != kZRKSmlFullScale) return kZRKSmlBadMaxValue;
    const int32_t dots = ZRKGetSmlDotNum(parser, code);
    // The count bounds the writes into weight[] below and must also agree with the colour manager.
    if (dots <= 0 || dots > kZRKSmlMaxDots || dots != ZRKGetOutputDotNum(clr, i)) return kZRKSmlDotCount;
    rec->grad_num = g;
    rec->dot_num = dots;
    for (int32_t d = 0; d < dots; ++d) rec->weight[d] = ZRKGetSmlDotWeight(parser, code, d);
    rec->rates = ZRKAllocArray<int32_t>(mem, size_t(g) * size_t(dots));
    if (rec->rates == nullptr) return -1;
    for (int32_t l = 0; l < g; ++l) {
        int32_t sum = 0;
        for (int32_t d = 0; d < dots; ++d) {
            const int32_t r = ZRKGetSmlGenerateRate(parser, code, d, l);
            sum += r;
            // The rates of one level may add up to full scale but not beyond it.
            if (r == -1 || sum > kZRKSmlFullScale) return -1;
            rec->rates[l * dots + d] = r;
        }
    }
    // Weights must not fall from one used size to the next. A size of weight 0 is left out of this
    // order but may have no rates: 3, 0, 7 passes, while 7, 0, 3 fails at the last size.
    int32_t last = 0;
    for (int32_t d = 0; d < dots; ++d) {
        const int32_t w = rec->weight[d];
        if (w == 0) {
            for (int32_t l = 0; l < g; ++l)
                if (rec->rates[l * dots + d] != 0) return kZRKSmlZeroWeightRates;
            continue;
        }
        if (w < last) return kZRKSmlWeightsDecrease;
        last = w;
    }
    return 0;
}

// Levels 0 to 511 from a 256-level base record: even levels repeat the base, odd levels lie halfway
// unless the halving lost exactly the one count that makes them equal the level below.
void ExpandTo512(const ZRKSmlColorData &base, int32_t *dst)
{
    const int32_t n = base.dot_num;
    const int32_t *src = base.rates;
    // The top base level has no level above it to average with, so it fills both 510 and 511.
    for (int32_t j = 0; j < n; ++j) dst[510 * n + j] = dst[511 * n + j] = src[255 * n + j];
    for (int32_t r = 254; r >= 0; --r) {
        int32_t avg_sum = 0, sum = 0;
        for (int32_t j = 0; j < n; ++j) {
            dst[2 * r * n + j] = src[r * n + j];
            dst[(2 * r + 1) * n + j] = (src[r * n + j] + src[(r + 1) * n + j]) / 2;
            avg_sum += dst[(2 * r + 1) * n + j];
            sum += src[r * n + j];
        }
        // For rates 10, 5 followed by 9, 6 the halves are 9 and 5, sum 14, although both levels
        // sum to 15. The odd level then takes 10, 5, so the sum does not dip by one.
        if (avg_sum + 1 == sum)
            for (int32_t j = 0; j < n; ++j) dst[(2 * r + 1) * n + j] = src[r * n + j];
    }
}

} // namespace

ZRKPRCL2SmlData *ZRKCreatePRCL2SmlData(const ZRKSmlResParser *parser, int32_t requiredGradation, const ZRKClrMgr *clr,
                                       ZRKMemMgr *mem)
{
    int32_t n;
    ZRKPRCL2SmlData *set = NewSet(parser, clr, mem, &n);
    if (set == nullptr) return nullptr;
    int32_t required = requiredGradation;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t code = ZRKGetOutputColorCode(clr, i);
        const int32_t r = code == -1 ? -1 : ReadInk(parser, code, i, &required, clr, &set->color[i], mem);
        // Only positive results are error codes; -1 is passed on as 0.
        if (r != 0) return FailSet(set, mem, r > 0 ? r : 0);
    }
    const int32_t code0 = ZRKGetOutputColorCode(clr, 0);
    // The first ink's pair is the reference that the other inks must equal.
    const int32_t g0 = ZRKGetSmlDoubleGamma0(parser, code0), g255 = ZRKGetSmlDoubleGamma255(parser, code0);
    if (g0 == -1 || g255 == -1) return FailSet(set, mem, 0);
    for (int32_t i = 1; i < n; ++i) {
        const int32_t code = ZRKGetOutputColorCode(clr, i);
        if (ZRKGetSmlDoubleGamma0(parser, code) != g0 || ZRKGetSmlDoubleGamma255(parser, code) != g255)
            return FailSet(set, mem, kZRKSmlDblGammaDiffers);
    }
    return set;
}

// Takes over dot counts and weights but writes no rates; the merge and expand functions fill them
// in later.
ZRKPRCL2SmlData *ZRKCreatePRCL2SmlMPHXData(const ZRKPRCL2SmlData *sml, int32_t needLut, const ZRKClrMgr *clr,
                                           ZRKMemMgr *mem)
{
    int32_t n;
    ZRKPRCL2SmlData *set = NewSet(sml, clr, mem, &n);
    if (set == nullptr) return nullptr;
    const int32_t levels = needLut == 1 ? kMphxLutLevels : kMphxDirectLevels;
    for (int32_t i = 0; i < n; ++i) {
        const ZRKSmlColorData &src = sml->color[i];
        ZRKSmlColorData &dst = set->color[i];
        // In LUT form the array has room for 512 levels while grad_num keeps the source's count,
        // for example 256, until ZRKPRCL2SmlMPHXExpandDotRate raises it.
        dst.grad_num = needLut == 1 ? src.grad_num : kMphxDirectLevels;
        dst.dot_num = src.dot_num;
        std::copy(src.weight, src.weight + 6, dst.weight);
        dst.rates = ZRKAllocArray<int32_t>(mem, size_t(levels) * size_t(src.dot_num));
        if (dst.rates == nullptr) return FailSet(set, mem, 0);
    }
    return set;
}

ZRKPRCL2SmlDataMgr *ZRKCreatePRCL2SmlDataMgr(const ZRKResReadController *rc, int32_t intent, int32_t set,
                                             int32_t requiredGradation, int32_t needLut,
                                             const ZRK_HALFTONE_INFO *halftoneInfo, ZRKCalibBlob calibration,
                                             const uint8_t *correctionIdList, const ZRK_CALLBACK_FUNC *callbacks,
                                             const ZRKClrMgr *clr, ZRKMemMgr *mem, int32_t *failed)
{
    // Failure is assumed from the start, so the returns below need not set it.
    if (failed != nullptr) *failed = kZRKSmlMgrFailed;
    const ZRKSmlResParser *parser = ZRKGetSmlParser(rc, intent, set);
    if (parser == nullptr) {
        // Having no parser for this intent and set counts as no data, not as an error.
        if (failed != nullptr) *failed = 0;
        return nullptr;
    }
    if (requiredGradation == -1 || halftoneInfo == nullptr || callbacks == nullptr) return nullptr;
    ZRKPRCL2SmlData *base = ZRKCreatePRCL2SmlData(parser, requiredGradation, clr, mem);
    if (base == nullptr) return nullptr;
    ZRKPRCL2SmlData *mphx = nullptr;
    ZRKPRCL2SmlCorrectData *correct = nullptr;
    // Serves the exits after base exists; parts not built yet are still null and are skipped.
    auto fail = [&]() -> ZRKPRCL2SmlDataMgr * {
        if (correct != nullptr) ZRKDeletePRCL2SmlCorrectData(correct, mem);
        if (mphx != nullptr) ZRKDeletePRCL2SmlData(mphx, mem);
        ZRKDeletePRCL2SmlData(base, mem);
        return nullptr;
    };
    if (halftoneInfo->doc_type == 7) {
        mphx = ZRKCreatePRCL2SmlMPHXData(base, needLut, clr, mem);
        if (mphx == nullptr) return fail();
    }
    ZRKSmlCorrectSources src{calibration,
                             correctionIdList,
                             ZRKGetCfgRateParser(rc, intent),
                             ZRKGetMicroStr(rc, intent),
                             ZRKGetInkSetStr(rc, intent),
                             halftoneInfo->color_set_id,
                             halftoneInfo->out_bit,
                             callbacks->strncmp,
                             ZRKGetRateParser(rc, intent)};
    correct = ZRKCreatePRCL2SmlCorrectData(base, &src, clr, mem);
    if (correct == nullptr) return fail();
    auto *mgr = ZRKAllocArray<ZRKPRCL2SmlDataMgr>(mem);
    if (mgr == nullptr) return fail();
    *mgr = {base, correct, mphx};
    if (failed != nullptr) *failed = 0;
    return mgr;
}

// Stops at the first failed release. Each pointer is cleared once released and the set itself goes
// last, so a repeated call does not free an array twice.
int32_t ZRKDeletePRCL2SmlData(ZRKPRCL2SmlData *set, ZRKMemMgr *mem)
{
    if (set == nullptr) return kZRKSmlDataNull;
    for (ZRKSmlColorData &c : set->color)
        if (c.rates != nullptr) {
            const int32_t r = ZRKFreeMem(mem, c.rates);
            if (r != 0) return r;
            c.rates = nullptr;
        }
    return ZRKFreeMem(mem, set);
}

// The manager goes last because its pointers are read until then. The first nonzero result ends
// the chain and is returned, leaving the manager and the remaining parts allocated.
int32_t ZRKDeletePRCL2SmlDataMgr(ZRKPRCL2SmlDataMgr *mgr, ZRKMemMgr *mem)
{
    if (mgr == nullptr) return kZRKSmlMgrNull;
    int32_t r = ZRKDeletePRCL2SmlData(mgr->base, mem);
    if (r == 0) r = ZRKDeletePRCL2SmlCorrectData(mgr->correct, mem);
    if (r == 0 && mgr->mphx != nullptr) r = ZRKDeletePRCL2SmlData(mgr->mphx, mem);
    if (r == 0) r = ZRKFreeMem(mem, mgr);
    return r;
}

int32_t ZRKCopyPRCL2SmlData(const ZRKPRCL2SmlData *src, ZRKPRCL2SmlData *dst, ZRKMemMgr *mem)
{
    if (src == nullptr || dst == nullptr) return 1;
    *dst = *src;
    // The struct assignment also copied the source's rates pointers, so each filled row now gets
    // an array of its own, of the same size.
    for (int32_t i = 0; i < 12; ++i) {
        if (src->color[i].rates == nullptr) continue;
        dst->color[i].rates = ZRKAllocArray<int32_t>(mem, TableSize(src->color[i]));
        if (dst->color[i].rates == nullptr) {
            // Only rows before i have their own arrays; later rows still point to the source's.
            // Clearing the whole set keeps a later deletion from freeing those.
            for (int32_t k = 0; k < i; ++k)
                if (src->color[k].rates != nullptr) ZRKFreeMem(mem, dst->color[k].rates);
            std::memset(static_cast<void *>(dst), 0, sizeof(*dst));
            return 1;
        }
    }
    return 0;
}

// The caller owns the new array. The record's old rates pointer is overwritten without being
// released, and the record stays unchanged if a check or the allocation fails.
int32_t ZRKCopyPRCL2SmlDataEveryColor(const ZRKPRCL2SmlData *set, ZRKSmlColorData *record, int32_t row, ZRKMemMgr *mem)
{
    if (set == nullptr || record == nullptr || !ValidRow(row) || set->color[row].rates == nullptr) return 1;
    const ZRKSmlColorData &src = set->color[row];
    int32_t *copy = ZRKAllocArray<int32_t>(mem, TableSize(src));
    if (copy == nullptr) return 1;
    std::copy(src.rates, src.rates + TableSize(src), copy);
    record->rates = copy;
    std::copy(src.weight, src.weight + src.dot_num, record->weight);
    record->dot_num = src.dot_num;
    record->grad_num = src.grad_num;
    return 0;
}

int32_t ZRKResetPRCL2SmlDot(const ZRKPRCL2SmlData *set, ZRKSmlColorData *record, int32_t row)
{
    if (set == nullptr || record == nullptr || !ValidRow(row)) return 1;
    const ZRKSmlColorData &src = set->color[row];
    record->dot_num = src.dot_num;
    std::copy(src.weight, src.weight + src.dot_num, record->weight);
    return 0;
}

int32_t ZRKCheckCoordinationPRCL2Sml(const ZRKPRCL2SmlData *a, const ZRKPRCL2SmlData *b)
{
    if (a == nullptr || b == nullptr) return 1;
    for (int32_t i = 0; i < 12; ++i) {
        const ZRKSmlColorData &x = a->color[i], &y = b->color[i];
        if (x.grad_num != y.grad_num || x.dot_num != y.dot_num || !std::equal(x.weight, x.weight + 6, y.weight))
            return 1;
    }
    return 0;
}

// Returns 0 for a match. Weights count only up to dot_num, and two rows without rates also match.
int32_t ZRKCheckSamePRCL2SmlDataEveryColor(const ZRKSmlColorData *records, int32_t rowA, int32_t rowB)
{
    if (records == nullptr || !ValidRow(rowA) || !ValidRow(rowB)) return 1;
    const ZRKSmlColorData &a = records[rowA], &b = records[rowB];
    if (a.dot_num != b.dot_num || a.grad_num != b.grad_num || !std::equal(a.weight, a.weight + a.dot_num, b.weight))
        return 1;
    if (a.rates == nullptr || b.rates == nullptr) return a.rates == b.rates ? 0 : 1;
    // The whole table: records that differ only above the first levels must not share tables.
    return std::equal(a.rates, a.rates + TableSize(a), b.rates) ? 0 : 1;
}

// Writes into the existing target array, so the shapes must agree first. All six weights are
// compared, so leftovers beyond dot_num also cause a refusal.
int32_t ZRKCopyPRCL2SmlDotRate(const ZRKSmlColorData *src, ZRKSmlColorData *dst)
{
    if (src == nullptr || dst == nullptr || src->rates == nullptr || dst->rates == nullptr) return 1;
    if (src->dot_num != dst->dot_num || src->grad_num != dst->grad_num ||
        !std::equal(src->weight, src->weight + 6, dst->weight))
        return 1;
    std::copy(src->rates, src->rates + TableSize(*src), dst->rates);
    return 0;
}

// Turns each level into sums taken from the last size down: 10, 20, 30 becomes 60, 50, 30. The
// inner loop must run downwards, as r[j + 1] has to hold its sum already. A second call would add
// again and give 140, 80, 30.
int32_t ZRKAddRatePRCL2SmlDataEveryColor(ZRKSmlColorData *record)
{
    if (record == nullptr || record->rates == nullptr) return 1;
    const int32_t n = record->dot_num;
    if (n <= 1) return 0;
    for (int32_t l = 0; l < record->grad_num; ++l) {
        int32_t *r = record->rates + size_t(l) * size_t(n);
        for (int32_t j = n - 2; j >= 0; --j) r[j] += r[j + 1];
    }
    return 0;
}

int32_t ZRKSplitPRCL2SmlDataEveryColor(ZRKSmlColorData *record, int32_t half)
{
    if (record == nullptr || record->rates == nullptr || (half != 0 && half != 1) || record->dot_num > 6) return 1;
    const int32_t n = record->dot_num;
    if (n <= 3) return 0;
    // Levels are packed front to back in the same array. Level l is written to three entries from
    // l * 3, which end before level l + 1 begins at (l + 1) * n, so no unread rate is lost.
    for (int32_t l = 0; l < record->grad_num; ++l) {
        int32_t out[3];
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t src = half == 0 ? 3 + k : k;
            out[k] = src < n ? record->rates[l * n + src] : 0;
        }
        std::copy(out, out + 3, record->rates + l * 3);
    }
    // TableSize still uses the old dot_num, so this must come before dot_num becomes 3. For 256
    // levels of 5 sizes it clears entries 768 to 1279.
    std::fill(record->rates + size_t(record->grad_num) * 3, record->rates + TableSize(*record), 0);
    if (half == 1) std::copy(record->weight + 3, record->weight + 6, record->weight);
    std::fill(record->weight + 3, record->weight + 6, 0);
    record->dot_num = 3;
    return 0;
}

// Exchanges only the arrays, and ownership moves with them: the set then holds the record's former
// array. Counts and weights stay where they are, and a second call swaps back.
int32_t ZRKResetPRCL2SmlMPHX(ZRKSmlColorData *record, int32_t row, ZRKPRCL2SmlData *mphx)
{
    if (record == nullptr || mphx == nullptr || !ValidRow(row)) return 1;
    std::swap(record->rates, mphx->color[row].rates);
    return 0;
}

// Resamples the record through one plane of an interleaved LUT. Source and target must be
// different arrays, since levels are read in LUT order while the target is being written.
int32_t ZRKGetPRCL2SmlMPHXMergeLut(ZRKSmlColorData *record, int32_t row, const int32_t *const *lutValues,
                                   int32_t lutPlane, int32_t step, ZRKPRCL2SmlData *mphx)
{
    if (record == nullptr || record->rates == nullptr || lutValues == nullptr || *lutValues == nullptr ||
        mphx == nullptr || !ValidRow(row))
        return 1;
    ZRKSmlColorData &dst = mphx->color[row];
    const int32_t g = record->grad_num, n = record->dot_num;
    // The MPHX table holds 512 levels of its own dot-size count.
    if (dst.rates == nullptr || g < 1 || g > kMphxLutLevels || n != dst.dot_num) return 1;
    for (int32_t i = 0; i < g; ++i) {
        // With step 4 and plane 1 the entries read are 1, 5, 9 and so on. An entry of 640 splits
        // into level 2 and fraction 128, halfway to level 3. From the top level on there is no
        // upper neighbour, so the last level is taken as it is.
        const int32_t v = (*lutValues)[lutPlane + i * step];
        const int32_t c = (v >> 8) & 255, f = v & 255;
        for (int32_t j = 0; j < n; ++j)
            dst.rates[i * n + j] = c < g - 1 ? Step(record->rates[c * n + j], record->rates[(c + 1) * n + j], f)
                                             : record->rates[(g - 1) * n + j];
    }
    dst.grad_num = g;
    std::copy(record->weight, record->weight + 6, dst.weight);
    return 0;
}

// Each interval between two levels becomes 256 steps, so the point halfway between levels 2 and 3
// lands on level 640. The set must have been created with needLut other than 1, which gives it
// 65535 levels.
int32_t ZRKGetPRCL2SmlMPHXExpand(const ZRKSmlColorData *record, int32_t row, ZRKPRCL2SmlData *mphx)
{
    if (record == nullptr || record->rates == nullptr || mphx == nullptr || !ValidRow(row)) return 1;
    ZRKSmlColorData &dst = mphx->color[row];
    const int32_t g = record->grad_num, n = record->dot_num;
    // 256 steps per interval must fit the 65535-level table.
    if (dst.rates == nullptr || dst.grad_num != kMphxDirectLevels || g < 2 || g > 256 || n != dst.dot_num) return 1;
    for (int32_t k = 0; k < g - 1; ++k)
        for (int32_t j = 0; j < 256; ++j)
            for (int32_t d = 0; d < n; ++d)
                dst.rates[(256 * k + j) * n + d] = Step(record->rates[k * n + d], record->rates[(k + 1) * n + d], j);
    // The loops end at level last - 1. Level last repeats that one and the rest is cleared; with g
    // = 256 these are level 65280 and levels 65281 to 65534.
    const int32_t last = 256 * (g - 1);
    std::copy(dst.rates + (last - 1) * n, dst.rates + last * n, dst.rates + last * n);
    std::fill(dst.rates + (last + 1) * n, dst.rates + kMphxDirectLevels * n, 0);
    std::copy(record->weight, record->weight + 6, dst.weight);
    return 0;
}

// Inks are expanded one by one, so after a failure the earlier ones stay at 512 levels; the third
// case accepts them on a repeated call.
int32_t ZRKPRCL2SmlMPHXExpandDotRate(const ZRKPRCL2SmlData *base, ZRKPRCL2SmlData *mphx, const ZRKClrMgr *clr,
                                     ZRKMemMgr *mem)
{
    const int32_t count = ZRKGetOutputColorNum(clr);
    if (base == nullptr || mphx == nullptr || count < 1 || count > 12) return 1;
    for (int32_t i = 0; i < count; ++i) {
        const ZRKSmlColorData &b = base->color[i];
        ZRKSmlColorData &m = mphx->color[i];
        if (b.rates == nullptr || m.rates == nullptr || b.dot_num != m.dot_num) return 1;
        const size_t size = size_t(kMphxLutLevels) * size_t(b.dot_num);
        if (m.grad_num == 256 && b.grad_num == 256) {
            // A new array is needed because ZRKResetPRCL2SmlMPHX may have left a record's array
            // here with room for only 256 levels. The old one is released after the new one is
            // filled, so a failed allocation leaves the row as it was.
            int32_t *table = ZRKAllocArray<int32_t>(mem, size);
            if (table == nullptr) return 1;
            ExpandTo512(b, table);
            ZRKFreeMem(mem, m.rates);
            m.rates = table;
            m.grad_num = kMphxLutLevels;
        } else if (m.grad_num == kMphxLutLevels && b.grad_num == kMphxLutLevels) {
            std::copy(b.rates, b.rates + size, m.rates);
        } else if (m.grad_num == kMphxLutLevels && b.grad_num == 256) {
            // Already expanded: a 256-level base has no 512 levels to copy, so expand it again.
            ExpandTo512(b, m.rates);
        } else {
            return 1;
        }
    }
    return 0;
}

ZRKPRCL2SmlData *ZRKGetSDMOrgSmlTable(const ZRKPRCL2SmlDataMgr *mgr)
{
    return mgr ? mgr->base : nullptr;
}

ZRKPRCL2SmlData *ZRKGetSDMOrgMPHXSmlTable(const ZRKPRCL2SmlDataMgr *mgr)
{
    return mgr ? mgr->mphx : nullptr;
}

int32_t ZRKCopySDMSmlDataEveryColor(const ZRKPRCL2SmlDataMgr *mgr, ZRKSmlColorData *record, int32_t row, ZRKMemMgr *mem)
{
    return mgr ? ZRKCopyPRCL2SmlDataEveryColor(mgr->base, record, row, mem) : 1;
}

int32_t ZRKCopySDMSmlMPHXDataEveryColor(const ZRKPRCL2SmlDataMgr *mgr, ZRKSmlColorData *record, int32_t row,
                                        ZRKMemMgr *mem)
{
    return mgr ? ZRKCopyPRCL2SmlDataEveryColor(mgr->mphx, record, row, mem) : 1;
}

int32_t ZRKResetPRCL2SmlMgrDot(const ZRKPRCL2SmlDataMgr *mgr, ZRKSmlColorData *record, int32_t row)
{
    return mgr ? ZRKResetPRCL2SmlDot(mgr->base, record, row) : 1;
}

int32_t ZRKCopySDMSmlData(const ZRKPRCL2SmlDataMgr *mgr, ZRKPRCL2SmlData *dst, ZRKMemMgr *mem)
{
    return mgr ? ZRKCopyPRCL2SmlData(mgr->base, dst, mem) : 1;
}

int32_t ZRKCheckSDMCoordinationSml(const ZRKPRCL2SmlDataMgr *a, const ZRKPRCL2SmlDataMgr *b)
{
    return a && b ? ZRKCheckCoordinationPRCL2Sml(a->base, b->base) : 1;
}

// The ink count serves as the step between two LUT entries of one plane.
int32_t ZRKMergeLutInSml(const ZRKPRCL2SmlDataMgr *mgr, ZRKSmlColorData *record, const int32_t *const *lutValues,
                         int32_t row, int32_t lutInkCount, int32_t lutPlane)
{
    return mgr ? ZRKGetPRCL2SmlMPHXMergeLut(record, row, lutValues, lutPlane, lutInkCount, mgr->mphx) : 1;
}

int32_t ZRKExpandMPHXDrtSml(const ZRKPRCL2SmlDataMgr *mgr, const ZRKSmlColorData *record, int32_t row)
{
    return mgr ? ZRKGetPRCL2SmlMPHXExpand(record, row, mgr->mphx) : 1;
}

// The manager is const, yet its resampled set changes: const covers the three pointers, not what
// they point to.
int32_t ZRKResetPRCL2SmlMgrMPHXSml(const ZRKPRCL2SmlDataMgr *mgr, ZRKSmlColorData *record, int32_t row)
{
    return mgr ? ZRKResetPRCL2SmlMPHX(record, row, mgr->mphx) : 1;
}

int32_t ZRKExpandPRCL2SmlMgrMPHXDotRate(const ZRKPRCL2SmlDataMgr *mgr, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    return mgr ? ZRKPRCL2SmlMPHXExpandDotRate(mgr->base, mgr->mphx, clr, mem) : 1;
}

int32_t ZRKExecMultyDutyFactor(const ZRKPRCL2SmlDataMgr *mgr, const int32_t *dutyFactors)
{
    return mgr ? ZRKControlInkWeightPRCL2SmlByRate(mgr->correct, dutyFactors) : 1;
}

int32_t ZRKExecBrs(const ZRKPRCL2SmlDataMgr *mgr, const int32_t *brsTable, int32_t code)
{
    return mgr ? ZRKSetBrsExcutedInkWeight(mgr->correct, brsTable, code) : 1;
}

int32_t ZRKGetSDMSmlIndexTable(const ZRKPRCL2SmlDataMgr *mgr, int32_t *out, int32_t code)
{
    return mgr ? ZRKGetSmlIndexTable(out, mgr->correct, code) : 1;
}

int32_t ZRKGetSDMSmlTable(const ZRKPRCL2SmlDataMgr *mgr, int32_t *dst, int32_t code)
{
    return mgr ? ZRKGetSmlTable(dst, mgr->correct, code) : 1;
}

int32_t ZRKPrepareEveryLineCorrection(const ZRKPRCL2SmlDataMgr *mgr)
{
    return mgr ? ZRKPrepareFinalWeightTable(mgr->correct) : 1;
}

int32_t ZRK8CheckPRCL2SmlMDFParam(const int32_t *dutyFactors, const ZRKClrMgr *clr)
{
    return ZRKCheckMDFParam(dutyFactors, clr);
}

int32_t ZRKCalibPatternDitherUpperValue(const ZRKPRCL2SmlDataMgr *mgr, int32_t level, int32_t row, int32_t code,
                                        const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    (void)clr;
    if (mgr == nullptr || !ValidRow(row)) return -1;
    // One copy keeps the base rates for the target sum; the other only provides an array of the
    // right size, which the corrected table overwrites.
    ZRKSmlColorData base{}, corrected{};
    if (ZRKCopySDMSmlDataEveryColor(mgr, &base, row, mem) != 0) return -1;
    int32_t result = -1;
    const int32_t g = base.grad_num, n = base.dot_num;
    if (level >= 0 && level < g && ZRKCopySDMSmlDataEveryColor(mgr, &corrected, row, mem) == 0) {
        if (ZRKGetSDMSmlTable(mgr, corrected.rates, code) == 0) {
            auto sum_at = [n](const int32_t *rates, int32_t l) {
                int32_t s = 0;
                for (int32_t j = 0; j < n; ++j) s += rates[l * n + j];
                return s;
            };
            const int32_t target = sum_at(base.rates, level);
            // The top level stands if no corrected sum reaches the target.
            result = g - 1;
            int32_t before = 0;
            for (int32_t i = 0; i < g; ++i) {
                const int32_t t = sum_at(corrected.rates, i);
                if (t == target) {
                    result = i;
                    break;
                }
                // The first sum above the target ends the search, and the nearer neighbour wins, a
                // tie going to the upper level. For target 100 after a sum of 80, a sum of 110
                // gives i and 130 gives i - 1.
                if (t > target) {
                    // Below the first level there is no level to return.
                    result = t - target > target - before ? std::max(i - 1, 0) : i;
                    break;
                }
                before = t;
            }
        }
        ZRKFreeMem(mem, corrected.rates);
    }
    ZRKFreeMem(mem, base.rates);
    return result;
}
