/*
 * Resamples a source LUT at adjusted input levels and scales its ink bytes by a duty factor, both
 * as integer arithmetic. For colour, one base curve of 256 levels becomes three channel curves,
 * through which each inner grid point is looked up and the old nodes are interpolated into a new
 * table. A gray LUT, when present, follows along one axis with curves rebuilt for its own gamma.
 * Duty scaling changes bytes in place, or for a LUT without three axes just stores the factor.
 * Entry points return 0 for success or nothing to do, and 1 for failure.
 */
#include "htlib/zrk_lut_adjust.h"

#include <cstring>

#include "htlib/zrk_error.h"
#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_records.h"

namespace {

// 5000 x ln(p), rounded, for the primes 2 to 509.
constexpr int32_t kLogTable[97] = {
    3466,  5493,  8047,  9730,  11989, 12825, 14166, 14722, 15677, 16836, 17170, 18055, 18568, 18806,
    19251, 19851, 20388, 20554, 21023, 21313, 21452, 21847, 22094, 22443, 22874, 23076, 23174, 23364,
    23457, 23637, 24221, 24376, 24600, 24672, 25020, 25086, 25281, 25469, 25590, 25766, 25937, 25992,
    26261, 26313, 26416, 26467, 26759, 27036, 27125, 27169, 27255, 27382, 27424, 27627, 27745, 27861,
    27974, 28011, 28120, 28192, 28227, 28401, 28634, 28699, 28731, 28795, 29011, 29100, 29247, 29275,
    29332, 29417, 29527, 29608, 29688, 29740, 29818, 29920, 29970, 30069, 30189, 30213, 30331, 30354,
    30422, 30468, 30535, 30623, 30667, 30689, 30732, 30859, 30941, 30982, 31063, 31103, 31162};
constexpr int32_t kSmallPrimes[9] = {2, 3, 5, 7, 11, 13, 17, 19, 23};

// Takes 64 bits so that the cubic curve terms reach the clamp without being narrowed first.
int32_t Clamp255(int64_t v)
{
    return v < 0 ? 0 : v > 255 ? 255 : static_cast<int32_t>(v);
}

int32_t Refuse(int32_t code)
{
    ZRKFail(code);
    return 1;
}

bool InRange(int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v <= hi;
}

// Base curve: identity, brightness, contrast.
void BaseCurve(int32_t *curve, int32_t brightness, int32_t contrast)
{
    for (int32_t i = 0; i < 256; ++i) curve[i] = i;
    if (brightness != 0) ZRKAdjustBrightness(curve, brightness);
    if (contrast != 0) ZRKAdjustContrast(curve, contrast);
}

// Each pass reads the level below as already smoothed.
void Smooth(int32_t *curve)
{
    // Levels 0 and 255 keep their values, since each lacks a neighbour. An identity curve passes
    // unchanged: (0 + 1 + 2) / 3 is 1, and so on upwards.
    for (int32_t l = 1; l < 255; ++l) curve[l] = (curve[l - 1] + curve[l] + curve[l + 1]) / 3;
}

// The three channel curves: the base curve, strengths and gamma, smoothed.
void ChannelCurves(int32_t *const *curves, const int32_t *base, const int32_t *strength, int32_t target,
                   int32_t lutGamma)
{
    // Strengths and gamma are added in place, so each channel needs its own copy of the base
    // curve.
    for (int k = 0; k < 3; ++k) std::memcpy(curves[k], base, 256 * sizeof(int32_t));
    ZRKAdjustStrengthAndGamma(curves, strength, target, lutGamma);
    for (int k = 0; k < 3; ++k) Smooth(curves[k]);
}

// The source cell holding level q: its upper grid index (at least 1) and the one below. A cell of
// zero width (two points at level 0) is passed over, so no cell width is 0.
int32_t UpperIndex(const int32_t *pos, int32_t grid, int32_t q)
{
    // Starting at 1 keeps h - 1 a valid index. A level equal to a grid position belongs to the
    // cell below it. With positions 0, 0, 128, 255, level 0 skips the empty first cell and gives
    // 2.
    int32_t h = 1;
    while (h < grid - 1 && (pos[h] < q || pos[h] == pos[h - 1])) ++h;
    return h;
}

// Tetrahedral interpolation of the 8-bit node values at levels q, in units of axis 1's cell width.
void InterpolateNodes(const ZRKLutSrcInfo *src, const int32_t *q, uint8_t *out)
{
    const int32_t *pos = src->grid_pos;
    const size_t g = static_cast<size_t>(src->grid), n = static_cast<size_t>(src->inks);
    uint32_t lower[3], off[3], width[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t h = UpperIndex(pos, src->grid, q[k]);
        lower[k] = static_cast<uint32_t>(h - 1);
        off[k] = static_cast<uint32_t>(q[k] - pos[h - 1]);
        width[k] = static_cast<uint32_t>(pos[h] - pos[h - 1]);
    }
    const uint32_t D = width[0];
    // Cells may differ in width, so offsets on axes 2 and 3 are rescaled to D before the weights
    // are compared. With D = 16, an offset of 8 in a cell 32 wide becomes 4.
    const uint32_t f[3] = {off[0], D * off[1] / width[1], D * off[2] / width[2]};
    // Distances in bytes to the next node on each axis; axis 1 varies slowest and the inks of a
    // node are adjacent. A grid of 17 with 4 inks gives 1156, 68 and 4.
    const size_t s[3] = {g * g * n, g * n, n};
    const ZRKTetra t = ZRKTetraWeights(f, s, D);
    const uint8_t *base = src->nodes + ((lower[0] * g + lower[1]) * g + lower[2]) * n;
    for (size_t p = 0; p < n; ++p) {
        const uint8_t *b = base + p;
        out[p] = static_cast<uint8_t>(
            (t.w[0] * b[t.off[0]] + t.w[1] * b[t.off[1]] + t.w[2] * b[t.off[2]] + t.w[3] * b[t.off[3]]) / D);
    }
}

// Saturation moves the two larger levels away from the smallest one (X1 wins ties, then X2).
void Saturate(int32_t *x, int32_t s)
{
    int m = 0;
    if (x[1] < x[m]) m = 1;
    if (x[2] < x[m]) m = 2;
    // When the third level is the smallest, the setting counts for 80 percent: 50 gives a factor
    // of 140 instead of 150. For levels 100, 50, 80 and a setting of 50, the second stays at 50
    // and the others become 125 and 95.
    const int32_t f = m == 2 ? 100 + (80 * s) / 100 : 100 + s;
    for (int k = 0; k < 3; ++k) {
        if (k == m) continue;
        const int32_t v = x[m] + f * (x[k] - x[m]) / 100;
        // No lower clamp is needed: settings from -50 to 50 keep f positive, so v cannot fall
        // below the smallest level.
        x[k] = v > 255 ? 255 : v;
    }
}

// Returns false with src untouched when memory runs out. The nodes must come from mem, because the
// old table is freed there after the swap.
bool AdjustNodes(ZRKLutSrcInfo *src, int32_t *const *curves, int32_t saturation, ZRKMemMgr *mem)
{
    const int32_t g = src->grid;
    const size_t n = static_cast<size_t>(src->inks);
    const size_t count = static_cast<size_t>(g) * g * g;
    // Interpolation may read nodes anywhere in the old table, so results go to a separate one.
    auto *fresh = ZRKAllocArray<uint8_t>(mem, count * n);
    if (fresh == nullptr) return false;
    uint8_t *out = fresh;
    for (int32_t i1 = 0; i1 < g; ++i1)
        for (int32_t i2 = 0; i2 < g; ++i2)
            for (int32_t i3 = 0; i3 < g; ++i3, out += n) {
                // The two end nodes are copied exactly, even where a strength has moved level 0 or
                // 255 of the curves.
                const bool corner = (i1 == 0 && i2 == 0 && i3 == 0) || (i1 == g - 1 && i2 == g - 1 && i3 == g - 1);
                if (corner) {
                    std::memcpy(out, src->nodes + (out - fresh), n);
                    continue;
                }
                int32_t x[3] = {src->grid_pos[i1], src->grid_pos[i2], src->grid_pos[i3]};
                // Three equal levels would come out of Saturate unchanged, so they skip it.
                if (saturation != 0 && !(x[0] == x[1] && x[1] == x[2])) Saturate(x, saturation);
                // Grid positions index the curves directly and so must lie from 0 to 255.
                // Saturation comes before the curves.
                const int32_t q[3] = {curves[0][x[0]], curves[1][x[1]], curves[2][x[2]]};
                InterpolateNodes(src, q, out);
            }
    uint8_t *old = src->nodes;
    src->nodes = fresh;
    ZRKFreeMem(mem, old);
    return true;
}

bool AdjustGray(ZRKLutGrayInfo *gray, const int32_t *curve, ZRKMemMgr *mem)
{
    const int32_t g = gray->grid, n = gray->inks;
    // The values are rewritten in place while later points still read earlier ones, hence the
    // copy.
    auto *old = ZRKAllocArray<int32_t>(mem, static_cast<size_t>(g) * n);
    if (old == nullptr) return false;
    std::memcpy(old, gray->values, static_cast<size_t>(g) * n * sizeof(int32_t));
    const int32_t *pos = gray->grid_pos;
    for (int32_t m = 0; m < g; ++m) {
        const int32_t p = pos[m];
        // The end points keep their own level, whatever the curve says.
        const int32_t M = m == 0 || m == g - 1 ? p : curve[p];
        const int32_t h = UpperIndex(pos, g, M);
        const uint32_t ph = static_cast<uint32_t>(pos[h]), po = static_cast<uint32_t>(pos[h - 1]);
        const uint32_t um = static_cast<uint32_t>(M);
        for (int32_t k = 0; k < n; ++k) {
            const uint32_t vh = static_cast<uint32_t>(old[h * n + k]), vo = static_cast<uint32_t>(old[(h - 1) * n + k]);
            // Linear interpolation within the cell. At level 20 between positions 16 and 32 with
            // values 100 and 140, it gives (4 * 140 + 12 * 100) / 16 = 110.
            gray->values[m * n + k] = static_cast<int32_t>(((um - po) * vh + (ph - um) * vo) / (ph - po));
        }
    }
    ZRKFreeMem(mem, old);
    return true;
}

// Result of the block check and the factor of a valid block; a null block is no block.
int32_t DutyFactor(const int32_t *block, const char *dutyId, int32_t *factor)
{
    // Unlike ZRKCheckDutyFactorParam, which accepts a null block with 0, this gives 1, which the
    // callers treat as nothing to do.
    if (block == nullptr) return 1;
    const int32_t r = ZRKCheckDutyFactorParam(block, dutyId);
    *factor = r == 0 ? block[4] : kZRKDutyOne;
    return r;
}

uint8_t ScaleDuty(uint32_t v, uint32_t f)
{
    // The factor is in 1/1024 units and 512 rounds to nearest: 3 at factor 1536 is 4.5 and becomes
    // 5.
    const uint32_t s = (f * v + 512) >> 10;
    return static_cast<uint8_t>(s > 255 ? 255 : s);
}

} // namespace

// Adds table logarithms of the prime factors. For 58, the factor 2 gives 3466 and the remainder 29
// gives 16836, in total 20302. Zero and negative input give 0.
int32_t ZRKLogInteger(int32_t n)
{
    if (n <= 0) return 0;
    int32_t sum = 0;
    for (int rank = 0; rank < 9; ++rank)
        while (n % kSmallPrimes[rank] == 0) {
            n /= kSmallPrimes[rank];
            sum += kLogTable[rank];
        }
    // A remainder of 511 or more lies beyond the table and adds nothing.
    if (n == 1 || n >= 511) return sum;
    // The remainder has no factor up to 23 and is below 29 * 29, so it is prime. Counting the
    // primes from 29 up to it gives its table index, 29 itself being index 9.
    int32_t rank = 8;
    for (int32_t m = 29; m <= n; m += 2) {
        bool coprime = true;
        for (int p = 1; p < 9 && coprime; ++p) coprime = m % kSmallPrimes[p] != 0;
        if (coprime) ++rank;
    }
    return sum + kLogTable[rank];
}

// Joins a straight line and a cubic, chosen so that value and slope meet up to integer rounding.
// The size of b must stay below 100, since the slope divides by 100 minus it.
void ZRKAdjustBrightness(int32_t *curve, int32_t b)
{
    if (b > 0) {
        // k is the slope in percent and c the join. For b = 50, k = 200, c = 64 and d = 118:
        // levels below 64 double, and the cubic continues from 129 towards 256.
        const int64_t k = 10000 / (100 - b);
        const int64_t c = ((300 - k) * 256) / (2 * k);
        const int64_t d = (k * 65536) / ((c - 256) * (3 * c - 768));
        for (int32_t i = 0; i < 256; ++i) {
            const int64_t v = curve[i];
            curve[i] = Clamp255(i < c ? k * v / 100 : d * (v - 256) * (v - 256) * (v - 256) / 6553600 + 256);
        }
    } else if (b < 0) {
        // Mirror case, with the cubic at the dark end. For b = -50 the join e is 192, where the
        // line gives 128.
        const int64_t k = 10000 / (b + 100);
        const int64_t e = (768 * k - 76800) / (2 * k);
        const int64_t f = (k * 65536) / (3 * e * e);
        for (int32_t i = 0; i < 256; ++i) {
            const int64_t v = curve[i];
            curve[i] = Clamp255(i < e ? f * v * v * v / 6553600 : (k * (v - 256) + 25600) / 100);
        }
    }
}

void ZRKAdjustContrast(int32_t *curve, int32_t c)
{
    if (c < 0) {
        // Pulls levels towards 128: at c = -50, level 0 becomes 64 and 255 becomes 191.
        for (int32_t i = 0; i < 256; ++i) curve[i] = Clamp255((-c * 128 + (c + 100) * int64_t{curve[i]}) / 100);
    } else if (c > 0) {
        // A line through 128 with a cubic at each end. For c = 50 the slope k is 200 percent and
        // the joins g and l are 96 and 160, where the line gives 64 and 192.
        const int64_t k = 10000 / (100 - c);
        const int64_t g = (384 * k - 38400) / (2 * k);
        const int64_t h = (k * 65536) / (3 * g * g);
        const int64_t l = ((k + 300) * 128) / (2 * k);
        const int64_t f = (k * 65536) / ((3 * l - 768) * (l - 256));
        for (int32_t i = 0; i < 256; ++i) {
            const int64_t v = curve[i];
            int64_t r;
            if (i < g)
                r = h * v * v * v / 6553600;
            else if (i < l)
                r = (k * (v - 128) + 12800) / 100;
            else
                r = f * (v - 256) * (v - 256) * (v - 256) / 6553600 + 256;
            curve[i] = Clamp255(r);
        }
    }
}

// Turns the gamma ratio into a per-level offset found by comparing logarithms, then adds it and
// the channel strength to each curve. Equal gammas leave the offsets at 0, as do levels 0 and 255.
void ZRKAdjustStrengthAndGamma(int32_t *const *curves, const int32_t *strength, int32_t target, int32_t lutGamma)
{
    int32_t offset[256] = {};
    if (target != lutGamma && lutGamma > 0) {
        int32_t logs[512];
        for (int32_t n = 0; n < 512; ++n) logs[n] = ZRKLogInteger(n);
        // The ratio is first cut to whole percent, then expressed in 1/2048 units: 200 over 100
        // gives 4096.
        const int64_t R = (int64_t{target} * 100 / lutGamma) * 2048 / 100;
        const int64_t O = R * logs[255] - 63855256;
        for (int32_t i = 1; i < 255; ++i) {
            const int64_t A = R * logs[i];
            int32_t y = 255; // no odd j up to 511 bounds A: the power law is at its top
            if (A < O) {
                y = 0;
            } else {
                // An odd j stands for the half step above level j >> 1, so the first j that bounds
                // A rounds the result. With a ratio of 2, level 128 stops at j = 129 and gives 64,
                // an offset of -64.
                for (int32_t j = 3; j < 512; j += 2)
                    if (A < int64_t{logs[j]} * 2048 + O) {
                        y = (j >> 1) < 255 ? j >> 1 : 255;
                        break;
                    }
            }
            offset[i] = y - i;
        }
    }
    for (int k = 0; k < 3; ++k)
        for (int32_t i = 0; i < 256; ++i) curves[k][i] = Clamp255(int64_t{curves[k][i]} + strength[k] + offset[i]);
}

// Settings are checked before anything is changed. If the gray step fails, src already holds its
// adjusted nodes.
int32_t ZRKAdjustColor(ZRKLutSrcInfo *src, ZRKLutGrayInfo *gray, const ZRK_OPTION_INFO *option, int32_t monochrome,
                       ZRKMemMgr *mem)
{
    if (src == nullptr || option == nullptr) return 1;
    // Other LUTs are left as they are, and their settings are not checked.
    if (src->dim != 3) return 0;
    const int32_t strength[3] = {option->red, option->green, option->blue};
    const int32_t settings[6] = {option->brightness, option->contrast, option->saturation,
                                 strength[0],        strength[1],      strength[2]};
    for (int32_t v : settings)
        if (!InRange(v, -50, 50)) return Refuse(kZRKAdjustOutOfRange);
    if (option->gamma != -1 && !InRange(option->gamma, 50, 300)) return Refuse(kZRKAdjustBadGamma);
    if (monochrome != 0 && (option->saturation != 0 || strength[0] != 0 || strength[1] != 0 || strength[2] != 0))
        return Refuse(kZRKAdjustMonoColor);
    if (src->nodes == nullptr || src->grid < 2 || src->grid > kZRKLutMaxSrcGrid || src->inks < 1 || src->inks > 12 ||
        !InRange(src->gamma, 50, 300))
        return 1;

    // One block holds four curves of 256 levels: the base and the three channels.
    auto *buffer = ZRKAllocArray<int32_t>(mem, 1024);
    if (buffer == nullptr) return 1;
    int32_t *base = buffer;
    int32_t *const curves[3] = {buffer + 256, buffer + 512, buffer + 768};
    // A gamma of -1 asks for the LUT's own, which makes the gamma offsets zero for src.
    const int32_t target = option->gamma == -1 ? src->gamma : option->gamma;
    BaseCurve(base, option->brightness, option->contrast);
    ChannelCurves(curves, base, strength, target, src->gamma);
    bool ok = AdjustNodes(src, curves, option->saturation, mem);
    if (ok && gray != nullptr && gray->values != nullptr) {
        // Without strengths the three curves are identical, so the first serves for gray. The
        // target stays the one chosen for src, while the source gamma is the gray LUT's.
        const int32_t none[3] = {0, 0, 0};
        ChannelCurves(curves, base, none, target, gray->gamma);
        ok = AdjustGray(gray, curves[0], mem);
    }
    ZRKFreeMem(mem, buffer);
    return ok ? 0 : 1;
}

int32_t ZRKCheckDutyFactorParam(const int32_t *block, const char *dutyId)
{
    if (dutyId == nullptr) return 1;
    if (block == nullptr) return 0;
    // Words 0 to 3 hold the id, word 4 the factor, and words 5 to 11 must be -1.
    if (std::memcmp(block, dutyId, 16) != 0) return 1;
    for (int w = 5; w < kZRKDutyBlockWords; ++w)
        if (block[w] != -1) return 1;
    return InRange(block[4], 128, 8192) ? 0 : 2;
}

int32_t ZRKAdjustDuty(ZRKLutSrcInfo *src, ZRKLutGrayInfo *gray, const int32_t *block, const char *dutyId)
{
    if (src == nullptr) return 1;
    int32_t f = kZRKDutyOne;
    const int32_t r = DutyFactor(block, dutyId, &f);
    // Set before any return, so a factor from an earlier call does not linger.
    src->duty_factor = kZRKDutyOne;
    // Result 1 means no block applies and counts as success; 2, a factor out of range, is a
    // failure.
    if (r != 0) return r == 1 ? 0 : 1;
    if (f == kZRKDutyOne) return 0;
    // Here the nodes stay unscaled and the factor travels with the LUT.
    if (src->dim != 3) {
        src->duty_factor = f;
        return 0;
    }
    if (src->nodes == nullptr) return 1;
    const size_t g = static_cast<size_t>(src->grid);
    const size_t bytes = g * g * g * static_cast<size_t>(src->inks);
    // Scaling is in place, so a second call would compound the factor.
    for (size_t i = 0; i < bytes; ++i) src->nodes[i] = ScaleDuty(src->nodes[i], static_cast<uint32_t>(f));
    if (gray != nullptr && gray->values != nullptr)
        for (int32_t i = 0; i < gray->grid * gray->inks; ++i)
            gray->values[i] = ScaleDuty(static_cast<uint32_t>(gray->values[i]), static_cast<uint32_t>(f));
    return 0;
}

int32_t ZRKAdjsutDutyAdditionalLUT(ZRKPRCL2AdditionalLut *lut, const int32_t *block, const char *dutyId)
{
    if (lut == nullptr || lut->bytes == nullptr) return 1;
    int32_t f = kZRKDutyOne;
    const int32_t r = DutyFactor(block, dutyId, &f);
    if (r != 0) return r == 1 ? 0 : 1;
    // A factor of one ends the loop at once and leaves the bytes alone.
    for (int32_t i = 0; i < lut->length && f != kZRKDutyOne; ++i)
        lut->bytes[i] = ScaleDuty(lut->bytes[i], static_cast<uint32_t>(f));
    return 0;
}
