/*
 * Reworks a monochrome-photo LUT in place in up to three passes. The settings are first turned
 * into a 256-entry tone curve, and the LUT rows are resampled through it; a colour-circle position
 * then scales the toning inks; last, the fullest row is brought down towards the total-ink limit.
 * ZRKAdjustColorMPHX validates its input before the first write and lends one scratch array to the
 * passes, which read old amounts from it while writing new ones.
 */
#include "htlib/zrk_mphx_adjust.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_mem_mgr.h"

// The curve runs in long double on every target, so the x86_64 and i386 builds agree.
using Real = long double;

namespace {

// Bounds of the tonal bands on the 0 to 1 scale. The highlight start and span add up to 1 (192 +
// 63 = 255), so a rescaled highlight ends exactly at white.
constexpr Real kShadowLimit = 60.0L / 255;
constexpr Real kHighlightStart = 192.0L / 255;
constexpr Real kHighlightSpan = 63.0L / 255;
constexpr Real kTiny = 0.000001L;

Real Clamp01(Real v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

bool InRange(int32_t v, int32_t lo, int32_t hi)
{
    return v >= lo && v <= hi;
}

bool ParamsValid(const ZRKMPHXParams &p)
{
    // The position must lie within a circle of radius 75, as 75 * 75 = 5625: (60, 45) gives 5625
    // and passes, (60, 46) gives 5716 and fails. Testing the single coordinates first keeps the
    // squares from overflowing.
    return InRange(p.circle_x, -75, 75) && InRange(p.circle_y, -75, 75) &&
           p.circle_x * p.circle_x + p.circle_y * p.circle_y <= 5625 && p.mono_gamma >= 0 &&
           InRange(p.brightness, -25, 25) && InRange(p.contrast, -25, 25) && InRange(p.shadow_tonality, -25, 25) &&
           InRange(p.highlight_tonality, -25, 25) && InRange(p.max_od, -50, 0) && InRange(p.highlight_point, 0, 1);
}

// Moves c towards a fitted target curve in proportion to the setting: 10 goes 10/25 of the way,
// and -10 does the same towards the darker target because the divisor is negative too. The fit
// slightly overshoots, giving 1.0001 for c = 1 at full strength, so the caller has to clamp.
Real Brightness(Real c, int32_t b)
{
    Real p;
    if (b > 0) {
        p = c <= 0.502L ? ((-1.5101L * c + 0.3422L) * c + 1.9059L) * c
                        : ((1.3267L * c - 3.7487L) * c + 3.6008L) * c - 0.1787L;
        return c + b * (p - c) / 25;
    }
    p = c <= 0.502L ? ((1.5101L * c - 0.3422L) * c + 0.0941L) * c
                    : ((-1.3267L * c + 3.7487L) * c - 1.6008L) * c + 0.1787L;
    return c + b * (p - c) / -25;
}

Real Contrast(Real c, int32_t k)
{
    if (k > 0) {
        const Real r = 1 - c;
        const Real p = c <= 0.5L ? ((2.9941L * c + 0.3343L) * c + 0.0833L) * c
                                 : r * (r * (r * -2.9941L - 0.3343L)) + 0.0833L * c + 0.9167L;
        return c + k * (p - c) / 25;
    }
    const Real t = c < kTiny ? 0 : c > 1 - kTiny ? 1 : 0.5L * c + 0.251L;
    const Real f = c + k * (t - c) / -25;
    const Real pi = 3.14159265358979323846264338327950288L;
    // Near the ends the flattened value is faded back to pure black or white, so the line's offset
    // causes no jump there. At c = 0.1 the arcsine gives a = 1/3 and the result is 8/9 of f; at c
    // = 0.2 a is 0 and f passes unchanged.
    if (c > kTiny && c < 0.2L) {
        const Real a = 2 * std::asin(1 - 5 * c) / pi;
        return (1 - a * a) * f;
    }
    if (c > 0.8L && c < 1 - kTiny) {
        const Real a = 2 * std::asin(5 * c - 4) / pi;
        return a * a + (1 - a * a) * f;
    }
    return f;
}

// The input is the position within the shadow band, rescaled to 0 to 1, not the tone itself;
// Highlight works the same way on its own band.
Real Shadow(Real e, int32_t s)
{
    const Real p = s < 0 ? ((-0.9551L * e + 1.8544L) * e + 0.1006L) * e : ((0.9631L * e - 1.8606L) * e + 1.8977L) * e;
    return e + s * (p - e) / (s < 0 ? -25 : 25);
}

Real Highlight(Real f, int32_t h)
{
    Real p;
    if (h < 0)
        p = f <= 0.6349L ? ((0.9806L * f - 0.8906L) * f + 0.8059L) * f
                         : ((-6.2314L * f + 16.601L) * f - 12.807L) * f + 3.4372L;
    else
        p = f <= 0.6349L ? ((-1.0175L * f + 0.9372L) * f + 1.1909L) * f
                         : ((4.3528L * f - 11.956L) * f + 11.02L) * f - 2.4163L;
    return f + h * (p - f) / (h < 0 ? -25 : 25);
}

// The plane of each toning ink, or false when codes 1, 2 or 3 are missing or only one of 4 and 5.
bool PlanesValid(const ZRKLutMPHXInfo &lut)
{
    const int32_t *pl = lut.plane;
    // A negative plane means the ink is absent, so the upper bound is tested for each slot and
    // presence separately. Codes 4 and 5 must come together because LimitInk looks at code 4 alone
    // and then uses both planes.
    for (int32_t slot : {kZRKMPHXCode1, kZRKMPHXCode2, kZRKMPHXCode3, kZRKMPHXCode4, kZRKMPHXCode5})
        if (pl[slot] >= lut.inks) return false;
    return pl[kZRKMPHXCode1] >= 0 && pl[kZRKMPHXCode2] >= 0 && pl[kZRKMPHXCode3] >= 0 &&
           (pl[kZRKMPHXCode4] >= 0) == (pl[kZRKMPHXCode5] >= 0);
}

// Toning factor of each of the three curves for the circle position, or false on a bad rate or a
// negative factor.
bool ToningFactors(const ZRKLutMPHXInfo &lut, const ZRKMPHXParams &p, Real *w)
{
    if (lut.ctcn_rate != 1 && lut.ctcn_rate != 2) return false;
    const Real x = p.circle_x, y = p.circle_y, root3 = std::sqrt(Real{3});
    // Projects the circle position onto three axes, each 0 at the centre. For (0, 75) the results
    // are -37.5, -37.5 and 75.
    Real g[3] = {std::fabs(x * root3 + y - 150) / 2 - 75, std::fabs(x * root3 - y + 150) / 2 - 75,
                 std::fabs(y + 75) - 75};
    for (int k = 0; k < 3; ++k) {
        g[k] = g[k] < -75 ? -75 : g[k] > 75 ? 75 : g[k];
        int32_t pos[6], val[6];
        // Sorting works on copies, so the control points of the LUT keep their order even if a
        // later curve fails.
        std::memcpy(pos, lut.ctrl_pos[k], sizeof pos);
        std::memcpy(val, lut.ctrl_val[k], sizeof val);
        ZRKMPHXSort(pos, val);
        // The segment index stops at 4 so that m + 1 stays within the six points; a position
        // outside them extends the first or last segment. Two equal positions give a zero span,
        // and the left value is used instead of dividing by it.
        int m = 0;
        while (m < 4 && g[k] > pos[m + 1]) ++m;
        const int32_t span = pos[m + 1] - pos[m];
        const Real v = span == 0 ? Real(val[m]) : Real(val[m + 1] - val[m]) * (g[k] - pos[m]) / span + val[m];
        // The control value counts in hundredths at rate 1 and in thousandths at rate 2: -20 gives
        // a factor of 0.8 or 0.98.
        w[k] = 1 + v * (lut.ctcn_rate == 1 ? 0.01L : 0.001L);
        if (w[k] < 0) return false;
    }
    return true;
}

// Planes scaled by each factor: codes 1 and 4, codes 2 and 5, code 3.
void ScaleToning(ZRKLutMPHXInfo &lut, const Real *f, const int32_t *from)
{
    const int32_t pairs[5][2] = {
        {kZRKMPHXCode1, 0}, {kZRKMPHXCode4, 0}, {kZRKMPHXCode2, 1}, {kZRKMPHXCode5, 1}, {kZRKMPHXCode3, 2}};
    for (const auto &pr : pairs) {
        const int32_t plane = lut.plane[pr[0]];
        if (plane < 0) continue;
        for (int32_t i = 0; i < lut.grid; ++i) {
            const size_t at = static_cast<size_t>(i) * lut.inks + plane;
            lut.values[at] = static_cast<int32_t>(std::trunc(from[at] * f[pr[1]]));
        }
    }
}

void ApplyCurve(ZRKLutMPHXInfo &lut, const double *curve, const int32_t *old)
{
    const int32_t top = lut.grid - 1; // a shorter LUT repeats its last row
    for (int32_t i = 0; i < lut.grid; ++i) {
        // The curve value is a fractional row number in the old LUT: 100.25 takes row 100 plus a
        // quarter of the step to row 101. Rows are read from the snapshot because earlier ones
        // have already been overwritten.
        const Real f = Real(curve[i]) * 255;
        int32_t lo = static_cast<int32_t>(f);
        int32_t hi = lo + 1 < 255 ? lo + 1 : 255;
        if (hi > top) hi = top;
        if (lo > top) lo = top;
        for (int32_t j = 0; j < lut.inks; ++j) {
            const int32_t a = old[static_cast<size_t>(lo) * lut.inks + j];
            const int32_t b = old[static_cast<size_t>(hi) * lut.inks + j];
            lut.values[static_cast<size_t>(i) * lut.inks + j] =
                lo == hi ? a : static_cast<int32_t>(std::trunc(Real(b - a) * (f - lo) / (hi - lo) + a));
        }
    }
}

// Repeatedly finds the row with the largest ink sum and scales whole planes until that sum fits.
// The excess is split 3:3:1, so 70 too much asks for cuts of 30, 30 and 10 at that row. When the
// code 4 and 5 inks exist, their amounts set the factors, which ScaleToning also applies to codes
// 1 and 2.
void LimitInk(ZRKLutMPHXInfo &lut, int32_t *before)
{
    const bool light = lut.plane[kZRKMPHXCode4] >= 0;
    const int32_t p1 = lut.plane[light ? kZRKMPHXCode4 : kZRKMPHXCode1];
    const int32_t p2 = lut.plane[light ? kZRKMPHXCode5 : kZRKMPHXCode2];
    const int32_t p3 = lut.plane[kZRKMPHXCode3];
    const Real q = std::trunc(Real(lut.total_ink_duty) / 255 * lut.max_value);
    const size_t total = static_cast<size_t>(lut.grid) * lut.inks;
    for (;;) {
        int64_t top = -1;
        const int32_t *row = nullptr;
        for (int32_t i = 0; i < lut.grid; ++i) {
            const int32_t *r = lut.values + static_cast<size_t>(i) * lut.inks;
            int64_t sum = 0;
            for (int32_t j = 0; j < lut.inks; ++j) sum += r[j];
            if (sum > top) top = sum, row = r;
        }
        if (Real(top) <= q) return;
        const Real d = Real(top) - q, w = d * 3 / 7;
        // An ink that is 0 at the fullest point cannot lower it and keeps its amounts.
        auto factor = [](Real cut, int32_t v) { return v == 0 ? Real(1) : (1 - cut / v < 0 ? Real(0) : 1 - cut / v); };
        const Real f[3] = {factor(w, row[p1]), factor(w, row[p2]), factor(d / 7, row[p3])};
        std::memcpy(before, lut.values, total * sizeof(int32_t));
        ScaleToning(lut, f, before);
        // A pass that changes nothing would repeat forever, so the loop ends here even if the sum
        // is still above the limit.
        if (std::memcmp(before, lut.values, total * sizeof(int32_t)) == 0) return;
    }
}

} // namespace

// Equal positions are not exchanged and so keep their order, which decides whose value
// ToningFactors takes for a zero span.
void ZRKMPHXSort(int32_t *positions, int32_t *values)
{
    for (int i = 0; i < 5; ++i)
        for (int j = 5; j > i; --j)
            if (positions[j - 1] > positions[j]) {
                const int32_t p = positions[j - 1], v = values[j - 1];
                positions[j - 1] = positions[j], values[j - 1] = values[j];
                positions[j] = p, values[j] = v;
            }
}

// Each step works on the output of the one before, so their order matters. The curve is filled in
// any case; false means it is still the identity and the caller can skip resampling.
bool ZRKMPHXToneCurve(const ZRKMPHXParams *params, int32_t lutGamma, double *curve)
{
    const ZRKMPHXParams &p = *params;
    Real t[256];
    for (int i = 0; i < 256; ++i) t[i] = Real(i) / 255;
    bool ran = false;
    auto each = [&](auto step) {
        for (Real &v : t) v = Clamp01(step(v));
        ran = true;
    };
    if (p.brightness != 0) each([&](Real c) { return Brightness(c, p.brightness); });
    if (p.contrast != 0) each([&](Real c) { return Contrast(c, p.contrast); });
    if (p.shadow_tonality != 0) {
        // Counts the leading entries below the limit, which is 60 (entries 0 to 59) on an
        // untouched curve. Results are capped at the band's edge so shadows cannot spill into the
        // midtones.
        int n = 0;
        while (n < 256 && t[n] < kShadowLimit) ++n;
        ran = ran || n > 0;
        for (int i = 0; i < n; ++i) {
            const Real e = Shadow(t[i] / kShadowLimit, p.shadow_tonality);
            t[i] = e > 1 ? kShadowLimit : e < 0 ? 0 : e * kShadowLimit;
        }
    }
    if (p.highlight_tonality != 0) {
        int n = 0;
        while (n < 255 && !(t[n] > kHighlightStart)) ++n;
        ran = ran || n < 255;
        for (int i = n; i < 256 && n < 255; ++i) {
            const Real f = Highlight((t[i] - kHighlightStart) / kHighlightSpan, p.highlight_tonality);
            t[i] = f > 1 ? 1 : f < 0 ? kHighlightStart : f * kHighlightSpan + kHighlightStart;
        }
    }
    if (p.max_od < 0)
        each([&](Real c) {
            // Lifts the dark end: black becomes 0.7232 at -50 and half of that at -25, while white
            // stays near 1.
            const Real q = ((-0.0824L * c + 0.3291L) * c + 0.0303L) * c + 0.7232L;
            return c + p.max_od * (q - c) / -50;
        });
    if (p.highlight_point == 1) {
        for (Real &v : t) v *= 0.9608L;
        ran = true;
    }
    if (p.mono_gamma != lutGamma && lutGamma > 0) {
        // Raises the tone to the power mono_gamma / lutGamma through logarithms, so 0.25 becomes
        // 0.0625 when the ratio is 2. Values near zero are left alone because the logarithm has no
        // finite value at 0.
        for (Real &v : t)
            if (v > kTiny) {
                const Real g = std::exp(std::log(v) * p.mono_gamma / lutGamma);
                v = g > 1 ? 1 : g;
            }
        ran = true;
    }
    for (int i = 0; i < 256; ++i) curve[i] = static_cast<double>(t[i]);
    return ran;
}

int32_t ZRKAdjustColorMPHX(ZRKLutMPHXInfo *lut, const ZRKMPHXParams *params, ZRKMemMgr *mem)
{
    if (lut == nullptr || params == nullptr || lut->values == nullptr) return 1;
    if (!ParamsValid(*params) || lut->grid < 1 || lut->grid > kZRKLutMPHXGrid || lut->inks < 1 || lut->inks > 12 ||
        !PlanesValid(*lut))
        return 1;
    const bool toning = params->circle_x != 0 || params->circle_y != 0;
    Real w[3] = {1, 1, 1};
    for (int k = 0; k < 3 && toning; ++k)
        if (lut->ctrl_pos[k] == nullptr || lut->ctrl_val[k] == nullptr) return 1;
    if (toning && !ToningFactors(*lut, *params, w)) return 1;
    const size_t total = static_cast<size_t>(lut->grid) * lut->inks;
    auto *old = ZRKAllocArray<int32_t>(mem, total);
    if (old == nullptr) return 1;

    double curve[256];
    std::memcpy(old, lut->values, total * sizeof(int32_t));
    if (ZRKMPHXToneCurve(params, lut->gamma, curve)) ApplyCurve(*lut, curve, old);
    if (toning) {
        // The snapshot is refreshed because the curve may have changed the amounts; scaling from
        // the first copy would undo it.
        std::memcpy(old, lut->values, total * sizeof(int32_t));
        ScaleToning(*lut, w, old);
    }
    LimitInk(*lut, old);
    ZRKFreeMem(mem, old);
    return 0;
}
