/*
 * Checks the error-diffusion kernels against a plain pixel-by-pixel model of the same rules. A
 * Case holds the complete input of one call; RunKernel passes it to the kernel that Lookup finds
 * in the function tables, and Reference works out the same call on ordinary arrays. Both start
 * from Blank and return a Result, and whole Results are compared, so untouched output bytes,
 * running dot counts and error entries outside the segment matter as much as the dots. Random
 * cases give breadth, while cases worked by hand pin the model itself to known numbers.
 */
#include "halftone/hybrid_ed_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <vector>

#include "halftone/all_ed_only.h"
#include "halftone/hybrid_ed.h"
#include "dither_matrix_fixture.h"

namespace {

// Matrices are shared between the copies of a case: the fixture's info points into its own words.
using Matrix = std::shared_ptr<const DitherMatrixFixture>;

// Takes the values by value and moves them on; the shared pointer keeps the matrix alive for as
// long as any copied Case still refers to it.
Matrix MakeMatrix(int32_t w, int32_t h, int32_t sh, int32_t sv, std::vector<int32_t> values)
{
    return std::make_shared<const DitherMatrixFixture>(w, h, sh, sv, std::move(values));
}

Matrix RandomMatrix(int32_t w, int32_t h, int32_t sh, int32_t sv, std::mt19937 &rng)
{
    std::vector<int32_t> v(size_t(w) * size_t(h));
    for (int32_t &x : v) x = std::uniform_int_distribution<int32_t>(0, 4095)(rng);
    return MakeMatrix(w, h, sh, sv, std::move(v));
}

// Entries kept on each side of the error line. The widest rows reach 15 pixels ahead on the same
// line and 15 back on the next, so shares from the first and last pixels still land inside the
// array.
constexpr int kMargin = 30;
// The error one dot uses up. It equals the demand of the full rate, 4 * 4080, so solid areas leave
// no remainder.
constexpr int32_t kDot = 16320;

// ---------------------------------------------------------------------------------------------
// Reference: the kernels as their description tells them, pixel by pixel on plain arrays (the
// current line's carried errors and the error line's final values), without the kernels' windows.

enum RefZone { kSolid, kMin128, kMin320, kMin576, kMaj576, kMid };

// One filter row. Weights are in 32nds of the error: same[0] goes to the next pixel on the line,
// and next[k] goes to pixel x + from + k of the following line.
struct RefRow {
    std::vector<int> same; // from +1
    int from;              // offset of the first next-line share
    std::vector<int> next;
};

// Builds n weights of 1 followed by the tail, for the long flat rows of the lightest and darkest
// tones.
std::vector<int> Ones(int n, std::vector<int> tail = {})
{
    std::vector<int> v(size_t(n), 1);
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
}

std::vector<int> Cat(std::vector<int> head, const std::vector<int> &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Rows per layout (1 = 1x1, 2 = 2x1, 3 = 4x1, 4 = 1x2) in RefZone order; the HybridED 1x1 layout has
// no majority row (its zone choice never asks for it).
const std::array<std::array<RefRow, 6>, 5> kHybridRows = {{
    {},
    {{
        {{8, 3}, -2, {4, 6, 8}},
        {{2, 2, 2, 2, 2, 2, 2, 2, 1, 1}, -10, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2}},
        {{4, 3, 3, 2, 2, 1, 1}, -7, {1, 1, 1, 2, 2, 2, 2, 4, 1}},
        {{4, 4, 2, 2, 1, 1}, -6, {1, 1, 1, 1, 2, 4, 4, 4}},
        {{}, 0, {}},
        {{8, 4, 3, 3}, -3, {1, 2, 3, 6, 2}},
    }},
    {{
        {{4, 3, 2, 2}, -4, {2, 2, 3, 4, 4, 3}},
        {Ones(15), -15, Ones(16)},
        {Cat({2, 2}, Ones(10)), -12, Ones(10, {2, 2, 2, 2})},
        {Cat({2, 2, 2, 2}, Ones(6)), -10, Ones(6, {2, 2, 2, 2, 2, 2})},
        {{4, 4, 4, 2}, -4, {2, 2, 4, 4, 4, 2}},
        {{4, 3, 3, 3}, -4, {3, 3, 3, 3, 4, 3}},
    }},
    {{
        {{8, 4, 4, 4}, -2, {1, 2, 4, 2}},
        {Ones(15), -15, Ones(16)},
        {Cat({3, 2}, Ones(10)), -11, Ones(10, {2, 3, 2})},
        {Cat({4, 2}, Ones(8)), -10, Ones(9, {2, 4, 3})},
        {{8, 4, 4, 4}, -2, {2, 2, 6, 2}},
        {{6, 4, 4, 2}, -4, {1, 1, 1, 4, 7, 2}},
    }},
    {{
        {{5, 4}, -2, {4, 4, 8, 4}},
        {{3, 3, 2, 1, 1, 1, 1, 1}, -8, {1, 1, 1, 1, 1, 2, 2, 3, 3, 3}},
        {{8, 4, 2, 1, 1}, -4, {1, 1, 2, 2, 8, 2}},
        {{8, 2, 1, 1}, -3, {2, 2, 4, 8, 4}},
        {{8, 4, 1}, -2, {1, 8, 8, 2}},
        {{8, 4, 1}, -3, {1, 2, 4, 8, 4}},
    }},
}};

// Used only for the 1x1 layout of this filter set; its other layouts take their rows from
// kHybridRows. The solid row is the same in both 1x1 tables, and a later test depends on that.
const std::array<RefRow, 6> kAllEDOnly1x1Rows = {{
    {{8, 3}, -2, {4, 6, 8}},
    {{3, 2, 2, 1, 1, 1, 1, 1, 1}, -9, {1, 1, 1, 1, 1, 2, 2, 2, 2, 3, 2}},
    {{6, 2, 2, 2, 1, 1}, -6, {1, 1, 1, 2, 2, 3, 6, 2}},
    {{6, 5, 2, 1}, -4, {1, 1, 2, 4, 6, 4}},
    {{8, 4, 4, 1}, -2, {3, 4, 8}},
    {{8, 4, 1}, -3, {1, 2, 4, 8, 4}},
}};

RefZone ZoneOf(bool allEd, int layout, int32_t d, bool dot)
{
    // Distance of the demand from the nearer end of the scale. Demand 128 with a dot and demand
    // 16192 without one both give 128, and both are the rarer outcome at their end, so they share
    // a zone.
    const int32_t f = d < 8192 ? d : kDot - d;
    const bool minority = dot ? d < 8192 : d >= 8192;
    if (f == 0) return kSolid;
    if (f > 576) return kMid;
    // The common outcome near either end, such as no dot at demand 32. HybridED has no row of its
    // own for this in the 1x1 layout and falls back to the mid-tone row.
    if (!minority) return layout == 1 && !allEd ? kMid : kMaj576;
    if (f <= 128) return kMin128;
    if (f <= 320) return kMin320;
    return kMin576;
}

int32_t RefShare(int32_t t, int w)
{
    // Adds one shifted term for each bit of the weight and does not multiply, because each term
    // rounds down separately. For t = -6210 and weight 3 the terms are -195 and -389, which make
    // -584, whereas rounding the product once would give -583.
    int32_t s = 0;
    for (int b = 0; b < 4; ++b)
        if (w & (1 << b)) s += t >> (5 - b);
    return s;
}

// Input of one kernel call. Pixels x0 to x0 + count - 1 are processed, and the rate table is
// indexed by ink value, with three neighbouring entries per value in the two-bit case.
struct Case {
    int bits = 1;       // 1 or 2
    int smallest = 0;   // two-bit: 0 _SML, 1 _ML, 2 _L
    bool allEd = false; // filter set AllEDOnly instead of HybridED
    int layout = 1;
    std::vector<uint8_t> ink;
    std::vector<int32_t> rates; // 256 (one-bit) or 768 entries
    Matrix matrix = MakeMatrix(4, 1, 0, 0, {0, 0, 0, 0});
    int32_t offset[2] = {0, 0};
    int32_t x0 = 0, count = 0, nozzle = 0;
    std::vector<int32_t> error;      // width + 60 entries, pixel 0 at entry 30
    std::vector<int32_t> thresholds; // table A, then table B
    int width() const { return static_cast<int>(ink.size()); }
    // Pixels in one output byte. It also sets the boundary at which the matrix walk begins.
    int ppb() const { return bits == 1 ? 8 : 4; }
};

// The defaulted comparison takes in complete arrays, guards and margins included, so a stray write
// anywhere in them fails a test.
struct Result {
    std::vector<uint8_t> out;
    std::array<int32_t, 7> dots;
    std::vector<int32_t> error;
    bool operator==(const Result &) const = default;
};

constexpr uint8_t kGuard = 0xA5;
// Counts start here and not at 0, so a kernel that stored its tally instead of adding it would be
// noticed.
constexpr int32_t kDotGuard = 1000;

Result Blank(const Case &c)
{
    Result r;
    // The extra byte leaves an untouched guard behind the line when the width fills its last byte
    // exactly.
    r.out.assign(size_t(c.width() / c.ppb() + 1), kGuard);
    r.dots.fill(kDotGuard);
    r.error = c.error;
    return r;
}

int32_t RefMatrixValue(const Case &c, int32_t x)
{
    const ZRKDthSingleInfo *m = &c.matrix->info;
    const int32_t w = m->width, h = m->height;
    // The walk starts at the first pixel of the byte that holds x0: for x0 = 13 that is pixel 8
    // with one-bit output and 12 with two-bit. When both shifts are in use the row can depend on
    // this starting point, so x0 itself would not do.
    const int32_t xa = c.x0 - c.x0 % c.ppb();
    const int32_t row = c.nozzle + c.offset[1];
    const int32_t c0 = (c.offset[0] + m->shift_h * (row / h) + xa) % w;
    const int32_t r0 = (row + m->shift_v * ((c.offset[0] + xa) / w)) % h;
    const int32_t u = c0 + (x - xa); // unwrapped column: each wrap moves shift V rows down
    return c.matrix->values[size_t((r0 + m->shift_v * (u / w)) % h) * size_t(w) + size_t(u % w)];
}

int32_t RefCode(const Case &c, int32_t x, int32_t t, int32_t *demand)
{
    const int32_t *a = c.thresholds.data(), *b = a + 256;
    const int32_t m = RefMatrixValue(c, x);
    const uint8_t ink = c.ink[size_t(x)];
    if (c.bits == 1) {
        const int32_t v = c.rates[ink];
        // Rates below 8 ask for nothing. Otherwise the demand is four times the rate, and the
        // table index is the demand over 64, rounded: rate 2048 gives demand 8192 and index 128,
        // and the top rate 4080 gives 255.
        const int32_t d = v >= 8 ? 4 * v : 0, i = (d + 32) >> 6;
        *demand = d;
        // A matrix value below the rate selects table B, otherwise table A. The tables drawn here
        // and the hand-worked values have B at or below A, so the matrix favours a dot without
        // deciding it alone.
        return m < v ? (t + d > b[i]) : (t + d > a[i]);
    }
    const int32_t *r = &c.rates[size_t(ink) * 3];
    // The demand comes from the rate of the smallest dot the kernel may set, since the rates are
    // cumulative.
    const int32_t v = r[c.smallest];
    const int32_t d = v >= 8 ? 4 * v : 0, i = (d + 32) >> 6;
    *demand = d;
    t += d;
    // Number of rates above the matrix value. With rates 3000, 2000, 1000 and matrix value 1500 it
    // is 2: the _SML kernel sets code 2 at once, _ML sets code 2 only if the error passes table B,
    // and _L sets code 3 only if it passes table A.
    const int n = (r[0] > m) + (r[1] > m) + (r[2] > m);
    switch (c.smallest) {
    case 0:
        // Ink 0 skips the matrix altogether, but the demand of its rate still counts. This check
        // has to come first, because random rate tables may give ink 0 a rate above the matrix
        // value.
        if (ink == 0) return t > a[i] ? 1 : 0;
        if (n == 3) return 3;
        if (n == 2) return 2;
        if (n == 1) return t > b[i] ? 1 : 0;
        return t > a[i] ? 1 : 0;
    case 1:
        if (ink == 0) return t > a[i] ? 2 : 0;
        if (n == 3) return 3;
        if (n == 2) return t > b[i] ? 2 : 0;
        return t > a[i] ? 2 : 0;
    default:
        if (ink == 0) return t > a[i] ? 3 : 0;
        if (n == 3) return t > b[i] ? 3 : 0;
        return t > a[i] ? 3 : 0;
    }
}

Result Reference(const Case &c)
{
    Result r = Blank(c);
    const int32_t end = c.x0 + c.count, p = c.ppb();
    // A separate copy is needed: the line is read for the current errors while the same entries
    // are being cleared and refilled for the next line.
    std::vector<int32_t> carried = c.error; // the current line's errors
    std::vector<int32_t> &fin = r.error;    // the error line as the call leaves it
    // The new line starts from zero in the segment and the three pixels before it. Entries further
    // left and those past the end keep their old values, and shares are added on top.
    for (int32_t q = c.x0 - 3; q < end; ++q) fin[size_t(q + kMargin)] = 0;
    // Bytes are cleared whole, so neighbours of the segment within its first and last byte lose
    // their dots. With count 0 the byte holding x0 is still cleared.
    const int32_t firstByte = c.x0 / p, lastByte = c.count > 0 ? (end - 1) / p : firstByte;
    for (int32_t byte = firstByte; byte <= lastByte; ++byte) r.out[size_t(byte)] = 0;
    for (int32_t x = c.x0; x < end; ++x) {
        int32_t d;
        const int32_t code = RefCode(c, x, carried[size_t(x + kMargin)], &d);
        int32_t t = carried[size_t(x + kMargin)] + d;
        if (code != 0) {
            ++r.dots[size_t(code)];
            // A dot of any size takes away the same amount, which can leave a negative error to
            // spread.
            t -= kDot;
        }
        // The leftmost pixel sits in the top bits: pixel 9 at one bit is the second of byte 1 and
        // gives 0x40.
        r.out[size_t(x / p)] |= uint8_t(code << ((p - 1 - x % p) * (8 / p)));
        const RefZone z = ZoneOf(c.allEd, c.layout, d, code != 0);
        const RefRow &row = c.allEd && c.layout == 1 ? kAllEDOnly1x1Rows[z] : kHybridRows[size_t(c.layout)][z];
        for (size_t k = 0; k < row.same.size(); ++k) {
            const int32_t q = x + int32_t(k) + 1, s = RefShare(t, row.same[k]);
            carried[size_t(q + kMargin)] += s;
            // Shares within two pixels ride in the kernel's window and die with it at the end.
            if (q >= end && k + 1 >= 3) fin[size_t(q + kMargin)] += s;
        }
        for (size_t k = 0; k < row.next.size(); ++k) {
            const int32_t q = x + row.from + int32_t(k);
            // Shares for the next line that would fall past the end of the segment are dropped,
            // unlike the longer same-line shares above.
            if (q < end) fin[size_t(q + kMargin)] += RefShare(t, row.next[k]);
        }
    }
    return r;
}

const ZRKHybridEDFuncRecord *Table(bool allEd, int bits)
{
    if (allEd) return bits == 1 ? HybridEDAllEDOnlyFuncTableOut1bit : HybridEDAllEDOnlyFuncTableOut2bit;
    return bits == 1 ? HybridEDFuncTableOut1bit : HybridEDFuncTableOut2bit;
}

ZRKHybridEDKernel Lookup(const Case &c)
{
    // The tables end with a record of layout 0. One-bit records carry no choice of smallest dot,
    // so that field is left out of the match.
    for (const ZRKHybridEDFuncRecord *r = Table(c.allEd, c.bits); r->layout != 0; ++r)
        if (r->layout == c.layout && (c.bits == 1 || r->smallestDot == c.smallest)) return r->kernel;
    return nullptr;
}

Result RunKernel(const Case &c, ZRKHybridEDKernel k)
{
    Result r = Blank(c);
    // The kernel takes its rates through a non-const pointer. Only the first entry of the pair is
    // given here, and the second is null.
    int32_t *rates = const_cast<int32_t *>(c.rates.data());
    int32_t *const pair[2] = {rates, nullptr};
    // The error pointer is moved to pixel 0, so the kernel reaches the left margin through
    // negative indexes. The kernel must not be null.
    k(r.out.data(), r.dots.data(), c.ink.data(), nullptr, r.error.data() + kMargin, pair, &c.matrix->info, c.offset,
      c.thresholds.data(), c.x0, c.count, c.nozzle);
    return r;
}

Result RunKernel(const Case &c)
{
    return RunKernel(c, Lookup(c));
}

// ---------------------------------------------------------------------------------------------
// Random cases

int32_t DrawRate(std::mt19937 &rng)
{
    // Zone edges (F = 128, 132, 320, 324, 576, 580 from either end), the levels without demand and
    // full ink turn up often; the rest spreads over the whole scale.
    static constexpr int32_t kEdges[] = {0,   3,    7,    8,    9,    32,   33,   80,   81,   144,
                                         145, 2048, 3935, 3936, 3999, 4000, 4047, 4048, 4072, 4080};
    // About one draw in three takes an edge value; a plain uniform draw would seldom hit these
    // narrow zones.
    if (std::uniform_int_distribution<int>(0, 2)(rng) == 0)
        return kEdges[std::uniform_int_distribution<size_t>(0, std::size(kEdges) - 1)(rng)];
    return std::uniform_int_distribution<int32_t>(0, 4080)(rng);
}

std::vector<int32_t> RandomRates(int bits, std::mt19937 &rng)
{
    std::vector<int32_t> rates;
    for (int v = 0; v < 256; ++v) {
        if (bits == 1) {
            rates.push_back(DrawRate(rng));
            continue;
        }
        std::array<int32_t, 3> e = {DrawRate(rng), DrawRate(rng), DrawRate(rng)};
        // Sorted downwards because the rates are cumulative: counting those above the matrix value
        // only yields a dot code if they are nested.
        std::sort(e.begin(), e.end(), std::greater<>());
        rates.insert(rates.end(), e.begin(), e.end());
    }
    return rates;
}

std::vector<int32_t> RandomThresholds(std::mt19937 &rng)
{
    std::vector<int32_t> t(512);
    // Table A stays at or above 0 and table B at or below it, so B is never the harder test.
    std::uniform_int_distribution<int32_t> a(0, kDot), b(-kDot, 0);
    for (int i = 0; i < 256; ++i) {
        t[size_t(i)] = a(rng);
        t[size_t(256 + i)] = b(rng);
    }
    return t;
}

// A case with a random line, tables, matrix, offsets and error line; the segment is set by the
// caller.
Case RandomCase(int bits, int smallest, bool allEd, int layout, int width, std::mt19937 &rng)
{
    Case c;
    c.bits = bits;
    c.smallest = smallest;
    c.allEd = allEd;
    c.layout = layout;
    std::uniform_int_distribution<int> byte(0, 255), zero(0, 7);
    // Ink 0 is drawn more often than its share because the two-bit kernels treat it as a case of
    // its own.
    for (int x = 0; x < width; ++x) c.ink.push_back(uint8_t(zero(rng) == 0 ? 0 : byte(rng)));
    c.rates = RandomRates(bits, rng);
    const int32_t w = std::uniform_int_distribution<int32_t>(4, 11)(rng);
    const int32_t h = std::uniform_int_distribution<int32_t>(1, 6)(rng);
    int32_t sh = 0, sv = 0;
    // Covers no shift, shift H alone, shift V alone and both. The upper bounds are inclusive, so a
    // shift by the full width or height also occurs.
    switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
    case 1: sh = std::uniform_int_distribution<int32_t>(0, w)(rng); break;
    case 2: sv = std::uniform_int_distribution<int32_t>(0, h)(rng); break;
    case 3:
        sh = std::uniform_int_distribution<int32_t>(0, w)(rng);
        sv = std::uniform_int_distribution<int32_t>(0, h)(rng);
        break;
    default: break;
    }
    c.matrix = RandomMatrix(w, h, sh, sv, rng);
    c.offset[0] = std::uniform_int_distribution<int32_t>(0, 40)(rng);
    c.offset[1] = std::uniform_int_distribution<int32_t>(0, 40)(rng);
    c.nozzle = std::uniform_int_distribution<int32_t>(0, 5000)(rng);
    // Wider than one dot in both directions, so incoming errors can outweigh the demand. The
    // margins are filled too, which shows whether entries there are kept, cleared or added to.
    std::uniform_int_distribution<int32_t> err(-20000, 20000);
    for (int k = 0; k < width + 2 * kMargin; ++k) c.error.push_back(err(rng));
    c.thresholds = RandomThresholds(rng);
    return c;
}

struct Member {
    int bits, smallest;
    bool allEd;
    int layout;
};

std::vector<Member> AllMembers()
{
    std::vector<Member> v;
    // Two filter sets, four layouts, and one one-bit plus three two-bit kernels for each give 32
    // members.
    for (bool allEd : {false, true})
        for (int layout = 1; layout <= 4; ++layout) {
            v.push_back({1, 0, allEd, layout});
            for (int s = 0; s < 3; ++s) v.push_back({2, s, allEd, layout});
        }
    return v;
}

std::string Describe(const Member &m)
{
    return std::string(m.allEd ? "AllEDOnly" : "HybridED") + " layout " + std::to_string(m.layout) + " " +
           std::to_string(m.bits) + "-bit smallest " + std::to_string(m.smallest);
}

TEST(HybridEDKernels, EveryMemberMatchesTheReferenceOnRandomSegments)
{
    // One generator feeds the cases in sequence, so adding a draw or a member changes the random
    // cases that follow it.
    std::mt19937 rng(2407);
    for (const Member &m : AllMembers()) {
        // The segments the frame singles out, then random ones; widths from 1 pixel up.
        struct Segment {
            int width, x0, count;
        };
        // These start or end inside a byte, stay within a few pixels, fill whole bytes, hold a
        // single last pixel or are empty. Empty segments are kept because they still clear a byte
        // and part of the error line.
        std::vector<Segment> segments = {{16, 5, 10}, {24, 8, 8}, {8, 3, 2},   {8, 2, 5},  {40, 0, 40},
                                         {1, 0, 1},   {1, 0, 0},  {17, 16, 1}, {12, 4, 0}, {13, 7, 0}};
        for (int k = 0; k < 30; ++k) {
            const int width = std::uniform_int_distribution<int>(1, 70)(rng);
            const int x0 = std::uniform_int_distribution<int>(0, width - 1)(rng);
            const int count = std::uniform_int_distribution<int>(0, width - x0)(rng);
            segments.push_back({width, x0, count});
        }
        for (const Segment &s : segments) {
            Case c = RandomCase(m.bits, m.smallest, m.allEd, m.layout, s.width, rng);
            c.x0 = s.x0;
            c.count = s.count;
            ASSERT_NE(Lookup(c), nullptr) << Describe(m);
            ASSERT_EQ(RunKernel(c), Reference(c))
                << Describe(m) << " width " << s.width << " x0 " << s.x0 << " count " << s.count;
        }
    }
}

// Segments longer than the kernels' register tally of dot counts holds between flushes.
TEST(HybridEDKernels, LongSegmentsMatchTheReference)
{
    std::mt19937 rng(4242);
    for (const Member &m : {Member{1, 0, false, 1}, Member{2, 0, false, 1}}) {
        Case c = RandomCase(m.bits, m.smallest, m.allEd, m.layout, 200000, rng);
        // The segment starts at pixel 3 and ends at 199992, so both ends fall inside a byte as
        // well.
        c.x0 = 3;
        c.count = 199990;
        ASSERT_EQ(RunKernel(c), Reference(c)) << Describe(m);
    }
}

TEST(HybridEDKernels, TablesBindTheNamedKernels)
{
    const ZRKHybridEDKernel one[] = {ZRKBinarizeHybridEDIn8BitOut1Bit_1x1, ZRKBinarizeHybridEDIn8BitOut1Bit_2x1,
                                     ZRKBinarizeHybridEDIn8BitOut1Bit_4x1, ZRKBinarizeHybridEDIn8BitOut1Bit_1x2};
    const ZRKHybridEDKernel two[] = {ZRKBinarizeHybridEDIn8BitOut2Bit_1x1_SML, ZRKBinarizeHybridEDIn8BitOut2Bit_2x1_SML,
                                     ZRKBinarizeHybridEDIn8BitOut2Bit_4x1_SML, ZRKBinarizeHybridEDIn8BitOut2Bit_1x2_SML,
                                     ZRKBinarizeHybridEDIn8BitOut2Bit_1x1_ML,  ZRKBinarizeHybridEDIn8BitOut2Bit_2x1_ML,
                                     ZRKBinarizeHybridEDIn8BitOut2Bit_4x1_ML,  ZRKBinarizeHybridEDIn8BitOut2Bit_1x2_ML,
                                     ZRKBinarizeHybridEDIn8BitOut2Bit_1x1_L,   ZRKBinarizeHybridEDIn8BitOut2Bit_2x1_L,
                                     ZRKBinarizeHybridEDIn8BitOut2Bit_4x1_L,   ZRKBinarizeHybridEDIn8BitOut2Bit_1x2_L};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(HybridEDFuncTableOut1bit[k].layout, k + 1);
        EXPECT_EQ(HybridEDFuncTableOut1bit[k].smallestDot, 0);
        EXPECT_EQ(HybridEDFuncTableOut1bit[k].kernel, one[k]);
    }
    EXPECT_EQ(HybridEDFuncTableOut1bit[4].layout, 0);
    for (int k = 0; k < 12; ++k) {
        // Records come in blocks of four layouts per smallest dot. Record 6, for instance, has
        // layout 3 and smallest dot 1, the 4x1 _ML kernel.
        EXPECT_EQ(HybridEDFuncTableOut2bit[k].layout, k % 4 + 1);
        EXPECT_EQ(HybridEDFuncTableOut2bit[k].smallestDot, k / 4);
        EXPECT_EQ(HybridEDFuncTableOut2bit[k].kernel, two[k]);
    }
    EXPECT_EQ(HybridEDFuncTableOut2bit[12].layout, 0);
    EXPECT_EQ(HybridEDFuncTableOut2bit[12].smallestDot, 2);
    // Same records, same order, for the other filter set.
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(HybridEDAllEDOnlyFuncTableOut1bit[k].layout, HybridEDFuncTableOut1bit[k].layout);
        EXPECT_EQ(HybridEDAllEDOnlyFuncTableOut1bit[k].smallestDot, HybridEDFuncTableOut1bit[k].smallestDot);
    }
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(HybridEDAllEDOnlyFuncTableOut2bit[k].layout, HybridEDFuncTableOut2bit[k].layout);
        EXPECT_EQ(HybridEDAllEDOnlyFuncTableOut2bit[k].smallestDot, HybridEDFuncTableOut2bit[k].smallestDot);
    }
    // Only two kernels of this set are checked by address. The random segments above exercise the
    // rest through the same tables.
    EXPECT_EQ(HybridEDAllEDOnlyFuncTableOut1bit[0].kernel, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut1Bit_1x1);
    EXPECT_EQ(HybridEDAllEDOnlyFuncTableOut2bit[8].kernel, ZRKBinarizeHybridEDAllEDOnlyIn8BitOut2Bit_1x1_L);
}

// ---------------------------------------------------------------------------------------------
// Worked by hand

// A case on a line of `width` pixels with zero errors, the library's threshold tables and a
// one-row matrix of four values starting at column 0 for the segment's first byte.
Case HandCase(int bits, int smallest, int width, std::vector<int32_t> matrixRow)
{
    Case c;
    c.bits = bits;
    c.smallest = smallest;
    c.layout = 1;
    // Ink value 7 everywhere, so a test only has to set rate entry 7 at one bit, or entries 21 to
    // 23 at two bits.
    c.ink.assign(size_t(width), 7);
    c.rates.assign(bits == 1 ? 256 : 768, 0);
    c.matrix = MakeMatrix(4, 1, 0, 0, std::move(matrixRow));
    c.error.assign(size_t(width + 2 * kMargin), 0);
    c.thresholds.resize(512);
    // Uses the library's own builder, so the table values quoted in the two hand-worked tests
    // depend on it as well.
    ZRKBuildHybridEDThresholds(c.thresholds.data(), c.thresholds.data() + 256);
    return c;
}

int32_t &At(Result &r, int pixel)
{
    return r.error[size_t(pixel + kMargin)];
}

TEST(HybridEDKernels, OneBitOneByOneWorkedByHand)
{
    // Level 2048 everywhere: demand 8192, index 128, A[128] = 10304, B[128] = -16320, mid-tone zone.
    Case c = HandCase(1, 0, 16, {3000, 100, 3000, 0});
    c.rates[7] = 2048;
    // Pixel 8 opens byte 1 and is a multiple of the matrix width, so it meets the first matrix
    // value.
    c.x0 = 8;
    c.count = 3;
    Result r = RunKernel(c);
    // Pixel 8: t = 8192 <= A: no dot; shares same 2048, 1024, 768, 768; next from 5: 256, 512, 768,
    //   1536, 512.
    // Pixel 9: t = 2048 + 8192 = 10240 > B (matrix 100 below 2048): dot, t = -6080; same -1520, -760,
    //   -570, -570; next from 6: -190, -380, -570, -1140, -380.
    // Pixel 10: t = 1024 - 1520 + 8192 = 7696 <= A: no dot; same 1924, 962, 721, 721; next from 7:
    //   240, 481, 721, 1443, 481.
    EXPECT_EQ(r.out[1], 0x40);
    EXPECT_EQ(r.out[0], kGuard);
    EXPECT_EQ(r.out[2], kGuard);
    EXPECT_EQ(r.dots, (std::array<int32_t, 7>{kDotGuard, kDotGuard + 1, kDotGuard, kDotGuard, kDotGuard, kDotGuard,
                                              kDotGuard}));
    // Entry 9 adds 512 from pixel 8, -1140 from pixel 9 and 721 from pixel 10, giving 93. Entry 13
    // lies past the end and takes only same-line shares from three or more pixels away: -570 from
    // pixel 9 and 721 from pixel 10, giving 151.
    const int32_t expected[] = {/*4*/ 0,    256, 322, 628, 1447, 93, 1063,
                                /*11*/ 768, 198, 151, 721, 0};
    for (int p = 4; p <= 15; ++p) EXPECT_EQ(At(r, p), expected[p - 4]) << "pixel " << p;
    EXPECT_EQ(r, Reference(c));
}

TEST(HybridEDKernels, TwoBitSmallDotWorkedByHand)
{
    // Rates 3000, 2000, 1000: demand 12000 from rate 0, index 188, A[188] = 15360, B[188] = -9152.
    // Matrix values 500, 1500, 2500, 3500 lie below three, two, one and none of the rates.
    Case c = HandCase(2, 0, 12, {500, 1500, 2500, 3500});
    c.rates[21] = 3000;
    c.rates[22] = 2000;
    c.rates[23] = 1000;
    c.x0 = 4;
    c.count = 4;
    Result r = RunKernel(c);
    // Pixel 4: code 3 untested, t = -4320; same -1080, -540, -405, -405; next from 1: -135, -270,
    //   -405, -810, -270.
    // Pixel 5: t = 10920, code 2 untested, t = -5400; same -1350, -675, -507, -507; next from 2:
    //   -169, -338, -507, -1013, -338.
    // Pixel 6: t = 10110 > B: code 1, t = -6210; same -1553, -777, -584, -584; next from 3: -195,
    //   -389, -584, -1166, -389.
    // Pixel 7: t = 12000 - 405 - 675 - 1553 = 9367 <= A: none; same 2341, 1170, 877, 877; next from
    //   4: 292, 585, 877, 1755, 585.
    EXPECT_EQ(r.out[1], 0xE4);
    EXPECT_EQ(r.out[0], kGuard);
    EXPECT_EQ(r.dots[1], kDotGuard + 1);
    EXPECT_EQ(r.dots[2], kDotGuard + 1);
    EXPECT_EQ(r.dots[3], kDotGuard + 1);
    // Entry 4 is -810 - 507 - 389 + 292 = -1414. Entry 8, just past the end, keeps -405 from pixel
    // 4 and -507 from pixel 5; the nearer shares of pixels 6 and 7 are dropped, as is pixel 7's
    // 585 for the next line.
    const int32_t expected[] = {0, -135, -439, -938, -1414, -1282, -627, 1366, -912, -1091, 293, 877};
    for (int p = 0; p <= 11; ++p) EXPECT_EQ(At(r, p), expected[p]) << "pixel " << p;
    EXPECT_EQ(r, Reference(c));
}

TEST(HybridEDKernels, ZoneEdgesOfTheLightAndDarkEnds)
{
    struct Row {
        int32_t level;
        bool dot;
        zrk_hybrid_ed::Zone zone;
    };
    using enum zrk_hybrid_ed::Zone;
    // The demand is four times the level. Levels 32 and 33 give 128 and 132, on either side of the
    // first limit; at the dark end 4048 and 4047 give the same distances from 16320, with the
    // roles of dot and no dot exchanged.
    const Row rows[] = {
        {0, false, kSolid},          {4080, true, kSolid},        {32, true, kMinority128},
        {33, true, kMinority320},    {80, true, kMinority320},    {81, true, kMinority576},
        {144, true, kMinority576},   {145, true, kMidTone},       {4048, false, kMinority128},
        {4047, false, kMinority320}, {4000, false, kMinority320}, {3999, false, kMinority576},
        {3936, false, kMinority576}, {3935, false, kMidTone},     {8, false, kMajority576},
        {4016, true, kMajority576},  {2048, false, kMidTone},     {2048, true, kMidTone},
    };
    for (const Row &r : rows)
        EXPECT_EQ(zrk_hybrid_ed::ChooseZone(4 * r.level, r.dot), r.zone) << r.level << " dot " << r.dot;
}

// ---------------------------------------------------------------------------------------------
// Equivalences between the filter sets

TEST(HybridEDKernels, AllEDOnlyEqualsHybridEDOutsideTheOneByOneLayout)
{
    std::mt19937 rng(509);
    for (const Member &m : AllMembers()) {
        // Members of the other set are skipped because their twin is made below by flipping the
        // flag on the same case.
        if (m.allEd || m.layout == 1) continue;
        for (int k = 0; k < 10; ++k) {
            Case c = RandomCase(m.bits, m.smallest, false, m.layout, 48, rng);
            c.x0 = 3;
            c.count = 40;
            Case all = c;
            all.allEd = true;
            EXPECT_EQ(RunKernel(all), RunKernel(c)) << Describe(m);
        }
    }
}

TEST(HybridEDKernels, OneByOneFilterSetsAgreeWhereOnlyTheSolidZoneIsUsed)
{
    std::mt19937 rng(77);
    for (int bits : {1, 2})
        for (int smallest = 0; smallest < (bits == 1 ? 1 : 3); ++smallest) {
            Case c = RandomCase(bits, smallest, false, 1, 64, rng);
            // Rates below 8 or at 4080 only: every demand is 0 or a full dot.
            for (int32_t &r : c.rates) r = r >= 2040 ? 4080 : r % 8;
            // The mapping above can break the descending order, for example 9 and 7 become 1 and
            // 7, so each triple is sorted again.
            if (bits == 2)
                for (size_t v = 0; v < 256; ++v) std::sort(&c.rates[v * 3], &c.rates[v * 3 + 3], std::greater<>());
            c.x0 = 0;
            c.count = 64;
            Case all = c;
            all.allEd = true;
            EXPECT_EQ(RunKernel(all), RunKernel(c)) << bits << "-bit smallest " << smallest;
            // The demands of the mid range tell them apart.
            for (int32_t &r : c.rates) r = 1000;
            // Rate 1000 gives demand 4000, well inside the mid-tone zone, where the two 1x1 sets
            // use different rows. Without this contrast the equality above would also hold if both
            // sets were bound to the same kernel.
            all.rates = c.rates;
            EXPECT_NE(RunKernel(all), RunKernel(c)) << bits << "-bit smallest " << smallest;
        }
}

} // namespace
