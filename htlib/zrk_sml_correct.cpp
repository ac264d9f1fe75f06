/*
 * Turns each ink's dot rates into a curve of ink weight by level, corrects that curve, and
 * converts corrected weights back into positions or dot rates. Creation allocates three tables per
 * ink: table 0 is the uncorrected reference, table 1 takes calibration or correction ids, table 2
 * is for final weights. Per-ink source and destination states choose what a later step reads and
 * writes, and a step that succeeds makes its destination the next source. ZRKSmlGetIndex and
 * ZRKSmlInterpolation convert between weight and position, normally through table 0. Duty factors
 * rewrite table 1 in place until ZRKPrepareFinalWeightTable directs results to table 2.
 */
#include "htlib/zrk_sml_correct.h"

#include <algorithm>

#include "htlib/zrk_cfg_res.h"
#include "htlib/zrk_clb_tbl.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_crct_id.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_rate_res.h"

namespace {

// 1.0 with 16 fraction bits. ZRKMakeInkWeightTable uses it as 256 and shifts the sum back by 8, so
// a unit factor gives exactly the sum of weight times rate.
constexpr int32_t kUnitFactor = 65536;
// Reference weights must stay below 2^22. The weighted sum in ZRKSmlGetSlope reaches at most 39
// times a weight, so it fits in 32 bits.
constexpr uint32_t kCurveLimit = 4194304;

// Positions are later passed on as int32_t, so a far extrapolation must not turn negative.
uint32_t ClampPosition(uint64_t v)
{
    return static_cast<uint32_t>(std::min<uint64_t>(v, INT32_MAX));
}

// Output index of an ink code, or -1 when the data cannot serve it.
int32_t InkIndex(const ZRKPRCL2SmlCorrectData *d, int32_t code)
{
    if (d == nullptr) return -1;
    const int32_t n = ZRKGetOutputColorNum(d->clr);
    if (n < 1 || n > 12) return -1;
    const int32_t i = ZRKGetOutputColorOrder(d->clr, code);
    if (i < 0 || i >= n) return -1;
    return i;
}

// The table the ink's source state names.
const uint32_t *Current(const ZRKPRCL2SmlCorrectData *d, int32_t i)
{
    // State s selects table s - 1; other states have no table to read.
    const int32_t s = d->src_state[i];
    if (s != kZRKSmlStateCorrected && s != kZRKSmlStateFinal) return nullptr;
    return d->table[i][s - 1];
}

// The table the ink's destination state names; null unless both states are valid.
uint32_t *Destination(const ZRKPRCL2SmlCorrectData *d, int32_t i)
{
    const int32_t ds = d->dst_state[i];
    if (Current(d, i) == nullptr || (ds != kZRKSmlStateCorrected && ds != kZRKSmlStateFinal)) return nullptr;
    return d->table[i][ds - 1];
}

void CurveWithFactors(uint32_t *out, const ZRKSmlColorData *record, int32_t factor_for_all)
{
    int32_t f[6];
    std::fill(f, f + 6, factor_for_all);
    ZRKMakeInkWeightTable(out, record, f);
}

// Rewrites table 1 by reading table 0 at the position the calibration gives for each level. An ink
// without a calibration table keeps its unit-factor curve, as does every ink when the level count
// is neither 256 nor 512. Returns 1 if an entry cannot be read.
int32_t ApplyCalibration(ZRKPRCL2SmlCorrectData *d, const ZRKCalibBlob &blob, int32_t n)
{
    const ZRKClbTblParser p = ZRKCreateClbTblParser(blob.data, blob.size);
    if (p.blob == nullptr) return 1;
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t *table = ZRKSearchCalibTable(&p, ZRKGetOutputColorCode(d->clr, i));
        if (table == nullptr) continue;
        const uint32_t *t0 = d->table[i][0];
        uint32_t *t1 = d->table[i][1];
        if (d->grad_num == 256) {
            for (int32_t l = 0; l < 256; ++l) {
                const int32_t x = ZRKGetCalibData(table, l);
                if (x == -1) return 1;
                t1[l] = ZRKSmlInterpolation(t0, 256, x);
            }
        } else if (d->grad_num == 512) {
            // Calibration has 256 entries, so even levels use entry j / 2 and odd ones the mean of
            // two neighbours: level 3 averages entries 1 and 2. Level 511 would need entry 256, so
            // the loop stops before it.
            for (int32_t j = 0; j < 511; ++j) {
                const int32_t a = ZRKGetCalibData(table, j / 2), b = ZRKGetCalibData(table, (j + 1) / 2);
                if (a == -1 || b == -1) return 1;
                t1[j] = ZRKSmlInterpolation(t0, 512, (a + b) / 2);
            }
            t1[511] = t1[510];
        }
    }
    return 0;
}

// Rebuilds table 1 from the dot rates with one factor per dot size. Having no matching mode, or
// only zero ids, counts as success and leaves the unit-factor curves.
int32_t ApplyCorrectionIds(ZRKPRCL2SmlCorrectData *d, const ZRKSmlCorrectSources &src, int32_t n)
{
    const uint8_t *mode =
        ZRKSearchCorrectMode(src.cfg, src.colour_set_id, src.out_bit, src.micro, src.ink_set, src.strncmp_fn);
    if (mode == nullptr) return 0;
    const ZRKCrctIdParser ids = ZRKCreateCrctIdParser(src.correction_ids, ZRKGetCrctIdBlobSize(src.correction_ids));
    if (ids.count == 0) return 1;
    const int32_t value_size = ZRKGetIdPosSize(src.cfg);
    if (value_size == 1 && ids.count > 254) return ZRKFail(kZRKSmlCorrectManyIds) != 0;
    const int32_t all_zero = ZRKIsCrctIdAllZero(&ids);
    if (all_zero == -1) return 1;
    if (all_zero == 1) return 0;
    for (int32_t i = 0; i < n; ++i) {
        const ZRKSmlColorData &rec = d->sml->color[i];
        const int32_t code = ZRKGetOutputColorCode(d->clr, i);
        if (rec.dot_num < 1 || rec.dot_num > 6 || code < 0) return 1;
        int32_t factors[6];
        std::fill(factors, factors + 6, kUnitFactor);
        for (int32_t dot = 0; dot < rec.dot_num; ++dot) {
            const ZRKCorrectOffset off = ZRKGetCorrectOffset(mode, code, dot, value_size, d->clr);
            if (off.count <= 0) return 1;
            int64_t sum = 0;
            for (int32_t k = 0; k < off.count && k < 4; ++k) {
                const int32_t id = ZRKGetCrctId(&ids, off.values[k]);
                if (id == -1) return ZRKFail(kZRKSmlCorrectNoId) != 0;
                sum += id;
            }
            // Up to four ids are averaged with the fraction dropped: 3, 4 and 6 give 13 / 3 = 4.
            const int32_t mean = static_cast<int32_t>(sum / std::min(off.count, 4));
            const int32_t v = ZRKGetCorrectValue(src.rate, code, dot, mean);
            // A missing rate entry means no correction; others are held between 0.5 and about
            // 1.496.
            factors[dot] = v == -1 ? kUnitFactor : std::clamp(v, 32768, 98048);
        }
        ZRKMakeInkWeightTable(d->table[i][1], &rec, factors);
    }
    return 0;
}

} // namespace

// Fraction bits of a position, chosen so that the full scale is about 65536 whatever the level
// count: 256 levels give 8 bits and 512 give 7. Curves of different lengths can therefore share
// positions.
int32_t ZRKSmlPositionShift(int32_t grad)
{
    if (grad <= 1) return 16;
    int32_t bits = 0;
    for (uint32_t v = static_cast<uint32_t>(grad - 1); v != 0; v >>= 1) ++bits;
    return std::max(0, 16 - bits);
}

// The caller supplies dot_num factors and room for grad_num results. A record without rates yields
// an all-zero curve.
void ZRKMakeInkWeightTable(uint32_t *out, const ZRKSmlColorData *record, const int32_t *factors)
{
    const int32_t n = record->dot_num;
    for (int32_t l = 0; l < record->grad_num; ++l) {
        uint32_t sum = 0;
        for (int32_t dot = 0; dot < n && record->rates != nullptr; ++dot)
            sum += (static_cast<uint32_t>(factors[dot]) >> 8) * static_cast<uint32_t>(record->weight[dot]) *
                   static_cast<uint32_t>(record->rates[l * n + dot]);
        out[l] = (sum + 128) >> 8;
    }
}

// Returns eight times the rise per level near k, weighting the nearest levels most. A steady rise
// of 3 gives (32*6 + 6*12 + 24) / 12 = 24. Flat levels at the end are stepped over first, and the
// unsigned differences need a curve that never falls.
uint32_t ZRKSmlGetSlope(const uint32_t *curve, int32_t k)
{
    while (k > 0 && curve[k] == curve[k - 1]) --k;
    // A rise shorter than eight levels reads the curve's first entry for the missing ones.
    auto at = [&](int32_t j) { return curve[std::max(j, 0)]; };
    return (32 * (curve[k] - at(k - 2)) + 6 * (curve[k] - at(k - 4)) + (curve[k] - at(k - 8))) / 12;
}

// Finds the position where a non-falling curve reaches target. The hint is the level found for the
// previous target, which keeps a scan over neighbouring weights short; the search can move either
// way from it. Extrapolation happens only when the search starts on the last level; a target found
// to be above the curve while searching upwards returns the last level itself.
uint32_t ZRKSmlGetIndex(const uint32_t *curve, int32_t grad, uint32_t target, int32_t hint)
{
    const int32_t n = grad - 1;
    const int32_t s = ZRKSmlPositionShift(grad);
    int32_t i = 0;
    if (hint > 0) {
        i = std::min(hint, n);
    } else if (curve[0] >= target) {
        return 0;
    }
    int32_t k;
    if (i == n && target >= curve[n]) {
        // A flat curve has no slope; a step of one keeps the position finite.
        const uint64_t slope = std::max<uint32_t>(ZRKSmlGetSlope(curve, n), 1);
        // The slope covers eight levels, hence the factor 8. With 256 levels, a last entry of 1000
        // and slope 24, target 1006 gives 48 / 24 = 2 extra levels, position 257 << 8 = 65792.
        const uint64_t rise = uint64_t(target - curve[n]) * 8;
        const uint64_t q = rise / slope, r = rise % slope;
        return ClampPosition(((uint64_t(n) + q) << s) + ((r << s) / slope));
    }
    if (target > curve[i]) {
        k = i + 1;
        while (k <= n && target > curve[k]) ++k;
        if (k > n) return static_cast<uint32_t>(n) << s;
    } else {
        k = i;
        while (k >= 1 && !(curve[k - 1] < target)) --k;
        if (k < 1) return 0;
    }
    // Both searches stop with curve[k - 1] < target <= curve[k], so span is never zero. With 256
    // levels and entries 10 and 11 at 100 and 140, target 110 gives 2816 - 30 * 256 / 40 = 2624,
    // level 10.25.
    const uint64_t span = curve[k] - curve[k - 1];
    return static_cast<uint32_t>((uint64_t(k) << s) - ((uint64_t(curve[k] - target) << s) / span));
}

// Reads the curve at a position, rounding to nearest between levels and treating negative
// positions as 0. From the last level on it continues along the end slope: position 65792 with
// last entry 1000 and slope 24 gives 1006.
uint32_t ZRKSmlInterpolation(const uint32_t *curve, int32_t grad, int32_t x)
{
    const int32_t n = grad - 1;
    const int32_t s = ZRKSmlPositionShift(grad);
    if (x < 0) x = 0;
    const int64_t i = x >> s;
    const int64_t frac = x & ((int64_t(1) << s) - 1);
    const int64_t half = s > 0 ? int64_t(1) << (s - 1) : 0;
    if (i < n) {
        const int64_t d = int64_t(curve[i + 1]) - int64_t(curve[i]);
        return static_cast<uint32_t>(int64_t(curve[i]) + ((d * frac + half) >> s));
    }
    const uint64_t slope = ZRKSmlGetSlope(curve, n);
    return static_cast<uint32_t>(curve[n] + (((uint64_t(i) - uint64_t(n)) * slope) >> 3) +
                                 ((uint64_t(frac) * slope) >> (s + 3)));
}

// The result keeps the sml and clr pointers without owning them, so both must outlive it. All inks
// must have the level count of the first.
ZRKPRCL2SmlCorrectData *ZRKCreatePRCL2SmlCorrectData(const ZRKPRCL2SmlData *sml, const ZRKSmlCorrectSources *src,
                                                     const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    const int32_t n = ZRKGetOutputColorNum(clr);
    if (sml == nullptr || src == nullptr || n < 1 || n > 12) return nullptr;
    const int32_t g = sml->color[0].grad_num;
    if (g < 1) return nullptr;
    auto *d = ZRKAllocArray<ZRKPRCL2SmlCorrectData>(mem);
    if (d == nullptr) return nullptr;
    // One block holds every table, so table[0][0] is also the pointer to free.
    uint32_t *block = ZRKAllocArray<uint32_t>(mem, size_t(g) * 3 * size_t(n));
    if (block == nullptr) {
        ZRKFreeMem(mem, d);
        return nullptr;
    }
    auto fail = [&]() -> ZRKPRCL2SmlCorrectData * {
        ZRKFreeMem(mem, block);
        ZRKFreeMem(mem, d);
        return nullptr;
    };
    for (int32_t i = 0; i < n; ++i)
        for (int32_t t = 0; t < 3; ++t) d->table[i][t] = block + (size_t(i) * 3 + size_t(t)) * size_t(g);
    for (int32_t i = 0; i < n; ++i) {
        if (sml->color[i].grad_num != g) return fail();
        CurveWithFactors(d->table[i][0], &sml->color[i], kUnitFactor);
        CurveWithFactors(d->table[i][1], &sml->color[i], kUnitFactor);
    }
    int32_t bits = 0;
    for (int32_t i = 0; i < n; ++i)
        for (int32_t l = 0; l < g; ++l) {
            // The searches and slopes rely on curves that never fall, so a falling or too large
            // reference curve rejects the whole set.
            if (l > 0 && d->table[i][0][l] < d->table[i][0][l - 1]) bits |= 1;
            if (d->table[i][0][l] >= kCurveLimit) bits |= 2;
        }
    d->invalid_bits = bits;
    if (bits != 0) {
        ZRKFail(kZRKSmlCorrectBadCurve);
        return fail();
    }
    // Must be set before the correction steps, which read these fields through d.
    d->grad_num = g;
    d->sml = sml;
    d->clr = clr;
    // Calibration takes precedence; correction ids are used only without it, and need both the
    // rate and configuration data.
    if (src->calibration.data != nullptr) {
        if (ApplyCalibration(d, src->calibration, n) != 0) return fail();
    } else if (src->correction_ids != nullptr && src->rate != nullptr && src->cfg != nullptr) {
        if (ApplyCorrectionIds(d, *src, n) != 0) return fail();
    }
    for (int32_t i = 0; i < n; ++i) d->src_state[i] = d->dst_state[i] = kZRKSmlStateCorrected;
    return d;
}

// If freeing the tables fails, the object is kept and the error code returned.
int32_t ZRKDeletePRCL2SmlCorrectData(ZRKPRCL2SmlCorrectData *data, ZRKMemMgr *mem)
{
    if (data == nullptr) return kZRKSmlCorrectNull;
    if (data->table[0][0] != nullptr) {
        const int32_t r = ZRKFreeMem(mem, data->table[0][0]);
        if (r != 0) return r;
    }
    return ZRKFreeMem(mem, data);
}

// Factors have 10 fraction bits, so 1024 leaves a weight unchanged: 1536 turns 100 into (6 * 100 +
// 2) >> 2 = 150. Splitting the factor into high and low bytes keeps the products small. Inks
// before a failing one have already been scaled.
int32_t ZRKControlInkWeightPRCL2SmlByRate(ZRKPRCL2SmlCorrectData *data, const int32_t *dutyFactors)
{
    if (data == nullptr || dutyFactors == nullptr) return 1;
    const int32_t n = ZRKGetOutputColorNum(data->clr);
    if (n < 1 || n > 12) return 1;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t *src = Current(data, i);
        uint32_t *dst = Destination(data, i);
        if (dst == nullptr) return 1;
        const uint32_t f = static_cast<uint32_t>(dutyFactors[i]);
        for (int32_t l = 0; l < data->grad_num; ++l)
            dst[l] = ((f >> 8) * src[l] + (((f & 255) * src[l]) >> 8) + 2) >> 2;
        data->src_state[i] = data->dst_state[i];
    }
    return 0;
}

// Converts each weight to a position on table 0, maps it through the 256-entry brsTable, and reads
// table 0 at the new position. An entry k equal to k << 8 maps positions to themselves.
int32_t ZRKControlInkWeightPRCL2SmlByIndex(ZRKPRCL2SmlCorrectData *data, const int32_t *brsTable, int32_t code)
{
    const int32_t i = InkIndex(data, code);
    if (i < 0 || brsTable == nullptr) return 1;
    const uint32_t *src = Current(data, i);
    uint32_t *dst = Destination(data, i);
    if (dst == nullptr) return 1;
    const uint32_t *t0 = data->table[i][0];
    const int32_t g = data->grad_num, s = ZRKSmlPositionShift(g);
    const auto *brs = reinterpret_cast<const uint32_t *>(brsTable);
    int32_t hint = 0;
    for (int32_t l = 0; l < g; ++l) {
        const uint32_t x = ZRKSmlGetIndex(t0, g, src[l], hint);
        hint = static_cast<int32_t>(x >> s);
        dst[l] = ZRKSmlInterpolation(t0, g, static_cast<int32_t>(ZRKSmlInterpolation(brs, 256, int32_t(x))));
    }
    data->src_state[i] = data->dst_state[i];
    return 0;
}

// Success moves the ink's source to the final state, so a second call is refused until
// ZRKPrepareFinalWeightTable resets it.
int32_t ZRKSetBrsExcutedInkWeight(ZRKPRCL2SmlCorrectData *data, const int32_t *brsTable, int32_t code)
{
    const int32_t i = InkIndex(data, code);
    if (i < 0 || data->src_state[i] != kZRKSmlStateCorrected || data->dst_state[i] != kZRKSmlStateFinal) return 1;
    return ZRKControlInkWeightPRCL2SmlByIndex(data, brsTable, code);
}

// Table 1 stays intact from here on, so calling this again restarts the final step from the
// corrected weights. An ink not yet processed still reads table 1.
int32_t ZRKPrepareFinalWeightTable(ZRKPRCL2SmlCorrectData *data)
{
    if (data == nullptr) return 1;
    const int32_t n = ZRKGetOutputColorNum(data->clr);
    if (n < 1 || n > 12) return 1;
    for (int32_t i = 0; i < n; ++i) {
        data->src_state[i] = kZRKSmlStateCorrected;
        data->dst_state[i] = kZRKSmlStateFinal;
    }
    return 0;
}

// Writes 256 positions, sampling longer curves at every g / 256th level.
int32_t ZRKGetSmlIndexTable(int32_t *out, const ZRKPRCL2SmlCorrectData *data, int32_t code)
{
    const int32_t i = InkIndex(data, code);
    if (i < 0 || out == nullptr) return 1;
    const uint32_t *cur = Current(data, i);
    const int32_t g = data->grad_num;
    if (cur == nullptr || g < 256) return 1;
    const int32_t s = ZRKSmlPositionShift(g), step = g / 256;
    int32_t hint = 0;
    for (int32_t k = 0; k < 256; ++k) {
        const uint32_t x = ZRKSmlGetIndex(data->table[i][0], g, cur[k * step], hint);
        hint = static_cast<int32_t>(x >> s);
        // Level 255 and beyond is pinned to 255 without a fraction, which also drops
        // extrapolation; with 256 levels that is 65280.
        out[k] = hint > 254 ? 255 << s : static_cast<int32_t>(x);
    }
    return 0;
}

// Finds the dot rates that produce the corrected weights by blending the original rates around
// each weight's position on table 0. dst needs grad_num * dot_num entries.
int32_t ZRKGetSmlTable(int32_t *dst, const ZRKPRCL2SmlCorrectData *data, int32_t code)
{
    const int32_t i = InkIndex(data, code);
    if (i < 0 || dst == nullptr) return 1;
    const uint32_t *cur = Current(data, i);
    const ZRKSmlColorData &rec = data->sml->color[i];
    if (cur == nullptr || rec.rates == nullptr) return 1;
    const int32_t g = data->grad_num, s = ZRKSmlPositionShift(g), n = rec.dot_num;
    const int64_t one = int64_t(1) << s;
    int32_t hint = 0;
    for (int32_t l = 0; l < g; ++l) {
        const uint32_t x = ZRKSmlGetIndex(data->table[i][0], g, cur[l], hint);
        const int32_t L = static_cast<int32_t>(x >> s);
        const int64_t f = x & (one - 1);
        hint = L;
        for (int32_t j = 0; j < n; ++j) {
            // Halfway values round up: a quarter of the way from 10 to 14 gives (128 + 64 * 14 +
            // 192 * 10) >> 8 = 11. Past the last level the last rates are repeated, not
            // extrapolated.
            if (L < g - 1)
                dst[l * n + j] = static_cast<int32_t>(
                    (one / 2 + f * rec.rates[(L + 1) * n + j] + (one - f) * rec.rates[L * n + j]) >> s);
            else
                dst[l * n + j] = rec.rates[(g - 1) * n + j];
        }
    }
    return 0;
}

// Null means no duty factors and passes. The limit 4096 is four times unity, and the unsigned cast
// rejects negative factors too.
int32_t ZRKCheckMDFParam(const int32_t *dutyFactors, const ZRKClrMgr *clr)
{
    if (dutyFactors == nullptr) return 0;
    const int32_t n = ZRKGetOutputColorNum(clr);
    if (n < 1 || n > 12) return 1;
    for (int32_t i = 0; i < n; ++i)
        if (static_cast<uint32_t>(dutyFactors[i]) > 4096) return 1;
    return 0;
}
