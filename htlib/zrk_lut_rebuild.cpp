/*
 * Resamples a colour LUT onto a fixed 3D or 4D grid: node bytes are decoded to linear values,
 * mixed over a tetrahedron and encoded back to 8-bit codes. The caller first builds the decode,
 * encode and coordinate tables and passes them in. ZRKRebuildLut checks its inputs once, so the
 * node loops run without tests, then fills a packed table from the caller's memory manager. In 3D
 * the gray LUT is written over the diagonal last; in 4D the duty factor scales the positions
 * first. The query functions read packed tables through the same interpolators.
 */
#include "htlib/zrk_lut_rebuild.h"

#include <array>
#include <utility>

#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_lut_rebuild_vector.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

// Each of the three grids starts at 0, ends at 255 and rises strictly. ZRKGetPreTable relies on
// all of this: a repeated position would never be matched, and a last value below 255 would run
// its index past the end.
constexpr int32_t kRebuild3DGridPos64[64] = {
    0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,  58,  62,  66,  71,  75,  79,  83,  88,  92,
    96,  100, 105, 109, 113, 117, 122, 126, 130, 134, 139, 143, 147, 151, 156, 160, 164, 168, 173, 177, 181, 185,
    190, 194, 198, 202, 207, 211, 215, 219, 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255};
constexpr int32_t kRebuild3DGridPos32[32] = {0,   8,   17,  26,  35,  44,  53,  62,  71,  80,  89,
                                             98,  107, 116, 125, 134, 143, 152, 161, 170, 179, 188,
                                             197, 206, 215, 224, 233, 239, 244, 248, 252, 255};
constexpr int32_t kRebuild4DGridPos32[32] = {0,   4,   9,   15,  21,  28,  36,  44,  53,  61,  70,
                                             78,  87,  95,  104, 112, 121, 129, 138, 146, 155, 164,
                                             173, 182, 191, 200, 209, 218, 227, 236, 245, 255};

constexpr uint32_t kFull = 128; // interpolation weights in 1/128

const int32_t *RebuildGrid(int32_t count, int32_t dims)
{
    if (dims == 3 && count == 64) return kRebuild3DGridPos64;
    if (dims == 3 && count == 32) return kRebuild3DGridPos32;
    if (dims == 4 && count == 32) return kRebuild4DGridPos32;
    return nullptr;
}

// Cell and fraction of one axis; the last grid point is the top of the cell below it.
struct AxisPos {
    // After Axis, cell is at most grid - 2, so the node one step further along the axis exists;
    // frac runs from 0 to 128, and 128 occurs only at the top of the last cell.
    uint32_t cell, frac;
};
AxisPos Axis(int32_t c, int32_t grid)
{
    AxisPos a{static_cast<uint32_t>(c) >> 7, static_cast<uint32_t>(c) & 127};
    // With 17 grid points, coordinate 2048 gives cell 16, which has no upper neighbour, so it
    // becomes cell 15 with fraction 128. All the weight then falls on node 16 and no read goes
    // past the table.
    if (a.cell >= static_cast<uint32_t>(grid - 1)) a = {static_cast<uint32_t>(grid - 2), kFull};
    return a;
}

// Every coordinate lies on a cell of a grid with at least two points.
bool CoordFits(int32_t c, int32_t grid)
{
    // A coordinate in the last cell index is accepted whatever its fraction, because Axis moves it
    // to the top of the cell below.
    return grid >= 2 && c >= 0 && (c >> 7) <= grid - 1;
}

// Weighted sum of one byte over the four nodes of a tetrahedron, in the linear domain.
uint32_t TetraSum(const ZRKTetra &t, const uint8_t *base, const uint32_t *dec)
{
    // The weights sum to 128, so decoded values up to 65535 keep the sum within 32 bits, also
    // after the second weighting by 128 in Interp4D.
    return t.w[0] * dec[base[t.off[0]]] + t.w[1] * dec[base[t.off[1]]] + t.w[2] * dec[base[t.off[2]]] +
           t.w[3] * dec[base[t.off[3]]];
}

// Integer square root, rounded down, by Newton steps from d itself. The estimates fall until one
// no longer decreases, which ends the loop; zero returns early because the step divides by r.
uint32_t ISqrt(uint32_t d)
{
    uint32_t r = d;
    if (r == 0) return 0;
    for (;;) {
        const uint32_t next = (r + d / r) / 2;
        if (next >= r) return r;
        r = next;
    }
}

// The base node of the cells at coordinates c on Dims axes of a grid^Dims table of n-byte nodes,
// the tetrahedron of the first three axes and the fraction on the last axis.
struct Cells {
    ZRKTetra t;
    size_t base;
    uint32_t lastFrac;
};
template <int Dims>
Cells Locate(const int32_t *c, int32_t grid, size_t n)
{
    const size_t g = static_cast<size_t>(grid);
    AxisPos a[Dims];
    size_t base = 0;
    for (int k = 0; k < Dims; ++k) {
        a[k] = Axis(c[k], grid);
        // Folds the cells into one node index with the first axis most significant, matching the
        // last-axis-fastest order of the nodes.
        base = base * g + a[k].cell;
    }
    // In 4D a step on the third axis skips a whole row of the fourth, so its stride is g nodes
    // instead of one. The fourth axis is left out of the tetrahedron and returned as lastFrac.
    const size_t s3 = Dims == 4 ? g * n : n;
    const uint32_t f[3] = {a[0].frac, a[1].frac, a[2].frac};
    const size_t s[3] = {g * g * s3, g * s3, s3};
    return {ZRKTetraWeights(f, s, kFull), base * n, a[Dims - 1].frac};
}

// Interpolation of byte positions of a node table of grid^3 (or grid^4) nodes, n bytes per node.
struct Interp3D {
    ZRKTetra t;
    size_t base;

    Interp3D(const int32_t *coord3, int32_t grid, size_t n)
    {
        const Cells cells = Locate<3>(coord3, grid, n);
        t = cells.t;
        base = cells.base;
    }
    uint32_t Value(const uint8_t *nodes, size_t p, const uint32_t *dec, const uint32_t *enc) const
    {
        return ZRKEncodeDoubleGamma(enc, TetraSum(t, nodes + base + p, dec) >> 7);
    }
};

struct Interp4D {
    ZRKTetra t;
    // n is the node size in bytes and also the distance to the next node on the fourth axis.
    size_t base, n;
    uint32_t u;
    uint32_t e = 255; // 255 + overshoot distance
    bool extrapolating = false;

    // x: the four input levels, possibly above 255.
    Interp4D(const uint32_t *x, const int32_t *coord, int32_t grid, size_t bytes) : n(bytes)
    {
        uint32_t d = 0;
        int32_t c[4];
        for (int k = 0; k < 4; ++k) {
            uint32_t level = x[k];
            if (level > 255) {
                // Each level above 255 adds its squared excess and is held at 255 for the lookup,
                // since coord has 256 entries.
                d += (level - 255) * (level - 255);
                level = 255;
                extrapolating = true;
            }
            c[k] = coord[level];
        }
        // One axis at 306 exceeds by 51, so e is 306 and Value scales by 306 / 255: a code of 100
        // becomes 120.
        if (extrapolating) e = 255 + ISqrt(d);
        const Cells cells = Locate<4>(c, grid, n);
        t = cells.t;
        base = cells.base;
        u = cells.lastFrac;
    }
    uint32_t Value(const uint8_t *nodes, size_t p, const uint32_t *dec, const uint32_t *enc) const
    {
        const uint8_t *at = nodes + base + p;
        // Two tetrahedra one fourth-axis step apart are mixed linearly by u. Both weightings are
        // in 1/128, hence the single shift by 14 before encoding.
        const uint32_t lo = TetraSum(t, at, dec), hi = TetraSum(t, at + n, dec);
        uint32_t v = ZRKEncodeDoubleGamma(enc, (u * hi + (kFull - u) * lo) >> 14);
        // The scaling acts on the encoded code, not on the linear value. Nodes of four bytes have
        // every byte scaled; with other sizes only bytes 0, 2, 4 and 5 are, and the rest keep the
        // value found at the held level.
        if (extrapolating && (n == 4 || p == 0 || p == 2 || p == 4 || p == 5)) {
            v = v * e / 255;
            if (v > 255) v = 255;
        }
        return v;
    }
};

// These checks let RebuildGray run without its own: the positions span 0 to 255 without
// decreasing, so its search for a level always ends, and each value is a valid index into the
// 256-entry decode table.
bool GrayFits(const ZRKLutGrayInfo *gray, int32_t inks)
{
    if (gray->values == nullptr || gray->inks != inks || gray->grid < 2 || gray->grid > kZRKLutMaxGrayGrid)
        return false;
    if (gray->grid_pos[0] != 0 || gray->grid_pos[gray->grid - 1] != 255) return false;
    for (int32_t i = 1; i < gray->grid; ++i)
        if (gray->grid_pos[i] < gray->grid_pos[i - 1]) return false;
    for (int32_t i = 0; i < gray->grid * inks; ++i)
        if (gray->values[i] < 0 || gray->values[i] > 255) return false;
    return true;
}

// The gray LUT at each rebuild position, into grayOut and onto the diagonal of the node table.
void RebuildGray(const ZRKLutGrayInfo *gray, const int32_t *pos, int32_t count, const uint32_t *dec,
                 const uint32_t *enc, uint32_t *table, uint8_t *grayOut)
{
    const int32_t n = gray->inks;
    const size_t words = static_cast<size_t>(ZRKGetLutUnitSizeU32(n));
    const size_t cnt = static_cast<size_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t level = pos[i];
        // Finds the first gray point at or above the level. When it is not an exact hit, the point
        // before it lies strictly below the level, so c is at least 1 and p - q is not zero, even
        // with repeated positions.
        int32_t c = 0;
        while (gray->grid_pos[c] < level) ++c;
        uint8_t *entry = grayOut + static_cast<size_t>(i) * words * 4;
        const int32_t *hi = gray->values + static_cast<size_t>(c) * n;
        const bool onPoint = gray->grid_pos[c] == level;
        for (int32_t k = 0; k < n; ++k) {
            if (onPoint) {
                entry[k] = static_cast<uint8_t>(hi[k]);
                continue;
            }
            const uint32_t p = static_cast<uint32_t>(gray->grid_pos[c]),
                           q = static_cast<uint32_t>(gray->grid_pos[c - 1]);
            const uint32_t l = static_cast<uint32_t>(level);
            // The two weights add up to p - q, at most 255, so with decoded values up to 65535 the
            // sum still fits 32 bits after the shift by 7.
            const uint32_t sum = (l - q) * dec[hi[k]] + (p - l) * dec[hi[k - n]];
            entry[k] = static_cast<uint8_t>(ZRKEncodeDoubleGamma(enc, ((sum << 7) / (p - q)) >> 7));
        }
        // The node gets its own copy because the flagged plane may be cleared there while the gray
        // entry keeps its value, as happens when the last position is itself a gray grid point.
        uint8_t packed[12];
        for (int32_t k = 0; k < n; ++k) packed[k] = entry[k];
        const bool flagged = gray->ink10_flag == 1 && gray->ink10_plane >= 0 && gray->ink10_plane < n;
        if (flagged && i == count - 1) {
            packed[gray->ink10_plane] = 0;
            if (!onPoint) entry[gray->ink10_plane] = 0;
        }
        // Equal indices on all three axes: with count 32, step i = 2 lands on node 2 x (1024 + 32
        // + 1) = 2114.
        const size_t node = (static_cast<size_t>(i) * cnt + static_cast<size_t>(i)) * cnt + static_cast<size_t>(i);
        ZRKRearrangeLut(table + node * words, packed, n);
    }
}

// The 3D node table for N inks: the same interpolation as Interp3D, with the ink loop and the
// packing of a compile-time length and each axis located once per rebuild position.
template <int N>
void Rebuild3DNodes(const ZRKLutSrcInfo *src, const uint32_t *dec, const uint32_t *enc, const int32_t *srcCoord,
                    const int32_t *pos, int32_t count, uint32_t *out)
{
    constexpr int kShift[4] = {0, 16, 8, 24};
    constexpr int kWords = (N + 3) / 4;
    const size_t g = static_cast<size_t>(src->grid);
    const size_t s[3] = {g * g * N, g * N, N};
    // Room for 64 positions, the largest count RebuildGrid accepts.
    AxisPos axis[64];
    for (int32_t i = 0; i < count; ++i) axis[i] = Axis(srcCoord[pos[i]], src->grid);
    for (int32_t i1 = 0; i1 < count; ++i1)
        for (int32_t i2 = 0; i2 < count; ++i2)
            for (int32_t i3 = 0; i3 < count; ++i3) {
                const AxisPos &a = axis[i1], &b = axis[i2], &c = axis[i3];
                const uint32_t f[3] = {a.frac, b.frac, c.frac};
                const ZRKTetra t = ZRKTetraWeights(f, s, kFull);
                // Byte address of the cell's base node; the offsets in t are byte strides too, so
                // adding p selects the same ink at all four nodes.
                const uint8_t *at = src->nodes + ((a.cell * g + b.cell) * g + c.cell) * N;
                uint32_t words[kWords] = {};
                // Inks are packed as ZRKRearrangeLut does it. The two layouts must stay the same,
                // since the gray diagonal is written with that function into this table.
                for (int p = 0; p < N; ++p)
                    words[p / 4] |=
                        uint32_t{static_cast<uint8_t>(ZRKEncodeDoubleGamma(enc, TetraSum(t, at + p, dec) >> 7))}
                        << kShift[p % 4];
                for (int w = 0; w < kWords; ++w) *out++ = words[w];
            }
}

using Rebuild3DFn = void (*)(const ZRKLutSrcInfo *, const uint32_t *, const uint32_t *, const int32_t *,
                             const int32_t *, int32_t, uint32_t *);
template <size_t... I>
constexpr auto Rebuild3DTable(std::index_sequence<I...>)
{
    return std::array<Rebuild3DFn, sizeof...(I)>{&Rebuild3DNodes<static_cast<int>(I) + 1>...};
}
// Indexed by ink count - 1, for 1 to 12 inks.
constexpr auto kRebuild3D = Rebuild3DTable(std::make_index_sequence<12>{});

} // namespace

// Walks from the base node along the axes in order of decreasing fraction, one axis per node, and
// weights each node by the drop between neighbouring fractions. Fractions 100, 20 and 50 of 128
// order the axes 0, 2, 1 and give weights 28, 50, 30 and 20, which sum to 128.
ZRKTetra ZRKTetraWeights(const uint32_t *f, const size_t *s, uint32_t full)
{
    int a, b, c; // axes by decreasing fraction
    if (f[0] >= f[1]) {
        if (f[1] >= f[2]) {
            a = 0, b = 1, c = 2;
        } else if (f[0] >= f[2]) {
            a = 0, b = 2, c = 1;
        } else {
            a = 2, b = 0, c = 1;
        }
    } else {
        if (f[0] >= f[2]) {
            a = 1, b = 0, c = 2;
        } else if (f[1] >= f[2]) {
            a = 1, b = 2, c = 0;
        } else {
            a = 2, b = 1, c = 0;
        }
    }
    return {{full - f[a], f[a] - f[b], f[b] - f[c], f[c]}, {0, s[a], s[a] + s[b], s[a] + s[b] + s[c]}};
}

int32_t ZRKGetRebuildGridPos(int32_t *out, int32_t count, int32_t dims)
{
    if (out == nullptr) return 1;
    if (dims == 1 && count == 256) {
        for (int32_t i = 0; i < 256; ++i) out[i] = i;
        return 0;
    }
    const int32_t *grid = RebuildGrid(count, dims);
    if (grid == nullptr) return 1;
    for (int32_t i = 0; i < count; ++i) out[i] = grid[i];
    return 0;
}

int32_t ZRKGetPreTable(uint32_t *out, int32_t count, int32_t dims)
{
    // Dims 1 has no table here and so fails, although ZRKGetRebuildGridPos accepts it.
    const int32_t *g = RebuildGrid(count, dims);
    if (out == nullptr || g == nullptr) return 1;
    int32_t j = 0;
    for (int32_t i = 0; i < 256; ++i) {
        if (g[j] == i) {
            out[i] = static_cast<uint32_t>(j * 256);
            ++j;
        } else {
            // Counts back from the next grid index. On the 64-point grid level 3 lies between 0
            // and 5, so it gets 256 - 2 x 256 / 5 = 154. Since position 0 is matched first, j - 1
            // is never negative here.
            out[i] = static_cast<uint32_t>(j * 256 - ((g[j] - i) * 256) / (g[j] - g[j - 1]));
        }
    }
    return 0;
}

int32_t ZRKGetSrcLutGridPosIndex(int32_t *out, int32_t gridCount, const int32_t *gridPos)
{
    if (out == nullptr || gridPos == nullptr || gridCount < 2 || gridCount > 256) return 1;
    if (gridPos[0] != 0 || gridPos[gridCount - 1] != 255) return 1;
    for (int32_t i = 1; i < gridCount; ++i)
        if (gridPos[i] < gridPos[i - 1]) return 1;
    int32_t index = 0;
    for (int32_t i = 0; i + 1 < gridCount; ++i) {
        const int32_t p = gridPos[i], d = gridPos[i + 1] - p;
        // Fraction rounded to nearest: level 20 between positions 16 and 32 of cell 1 gives 128 +
        // (4 x 128 + 8) / 16 = 160. A gap is at most 255 levels, so rounding never reaches 128 and
        // spills into the next cell. Repeated positions make d zero; the loop then has no passes
        // and nothing is divided.
        for (int32_t k = index; k < index + d; ++k) out[k] = i * 128 + ((k - p) * 128 + d / 2) / d;
        index += d;
    }
    // The gaps add up to 255, so this fills the last of 256 entries with the top grid point, which
    // Axis treats as fraction 128 of the cell below.
    out[index] = (gridCount - 1) * 128;
    return 0;
}

bool ZRKDbgPairValid(int32_t a, int32_t b)
{
    // With b at least 100 the divisor in both tables is at least 8160, which limits the decoded
    // maximum to 65280. With a below b the unsigned difference used there would wrap.
    if (b < 100 || a < b) return false;
    const uint64_t base = uint64_t(b) * kZRKDbgCodeMax;
    // Computed in 64 bits, in the same order as the table code, so the comparison covers its
    // largest intermediate product, which occurs at code 0.
    const uint64_t bend = (uint64_t(a - b) * kZRKDbgCodeMax / 100) * kZRKDbgCodeMax;
    return base <= UINT32_MAX && bend + base / 100 <= UINT32_MAX;
}

int32_t ZRKGetDbgDecTable(uint32_t *out, int32_t a, int32_t b)
{
    if (out == nullptr || !ZRKDbgPairValid(a, b)) return 1;
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    const uint32_t B = ub * kZRKDbgCodeMax / 100;
    for (uint32_t i = 0; i < 256; ++i) {
        const uint32_t t = kZRKDbgCodeMax - 32 * i;
        const uint32_t Y = ((ua - ub) * t / 100) * t / kZRKDbgCodeMax;
        // Larger a lowers the middle codes and leaves the top unchanged, because t is 0 at code
        // 255. For a = 200, b = 100, code 128 has t = 4064 and Y = 2024, giving 26255, where a = b
        // = 100 gives 32768.
        out[i] = i * 2088960u / (B + Y);
    }
    return 0;
}

// Inverts the decode curve by search: entry k is the smallest ink code, in 1/32 steps, whose
// linear value reaches 256 x k. The curve never falls as the code grows, so e and L carry over
// from entry to entry and the whole table takes one pass over the codes.
int32_t ZRKGetDbgEncTable(uint32_t *out, int32_t a, int32_t b)
{
    if (out == nullptr || !ZRKDbgPairValid(a, b)) return 1;
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    const uint32_t K = ub * kZRKDbgCodeMax / 100;
    const uint32_t M = 532684800u / K;
    auto linear = [&](uint32_t e) {
        const uint32_t t = kZRKDbgCodeMax - e;
        return 65280u * e / (K + ((ua - ub) * t / 100) * t / kZRKDbgCodeMax);
    };
    out[0] = 0;
    uint32_t e = 0, L = 0;
    for (uint32_t k = 1; k < 256; ++k) {
        // M is the linear value of the full code. Targets beyond it are held there, so later
        // entries repeat the same code: with b = 150, M is 43520 and entries from 170 on are
        // equal.
        const uint32_t target = 256 * k < M ? 256 * k : M;
        while (L < target) {
            if (++e > kZRKDbgCodeMax) return 1;
            L = linear(e);
        }
        out[k] = e;
    }
    // Interpolation reads entry i + 1, so the top segment needs one entry more, here flat.
    out[256] = out[255];
    return 0;
}

uint32_t ZRKEncodeDoubleGamma(const uint32_t *enc, uint32_t v)
{
    return ZRKEncodeDoubleGammaInTable(enc, v > 65535 ? 65535 : v);
}

// Averages two inks in the linear domain, each decoded through its own table, and returns the
// encoded code, or -1 for a null argument.
int32_t ZRKGetMeanInkValueDecodeEncode(const uint8_t *inks, const uint32_t *const *decs, const uint32_t *enc)
{
    if (inks == nullptr || decs == nullptr || decs[0] == nullptr || decs[1] == nullptr || enc == nullptr) return -1;
    const uint32_t m = (decs[0][inks[0]] + decs[1][inks[1]]) / 2;
    return static_cast<int32_t>(ZRKEncodeDoubleGamma(enc, m));
}

int32_t ZRKRearrangeLut(uint32_t *dst, const uint8_t *values, int32_t count)
{
    constexpr int kShift[4] = {0, 16, 8, 24};
    const int32_t words = ZRKGetLutUnitSizeU32(count);
    // The inks are ORed in, so the words must start at zero; this also leaves the unused bytes of
    // the last word zero.
    for (int32_t w = 0; w < words; ++w) dst[w] = 0;
    for (int32_t k = 0; k < count; ++k) dst[k / 4] |= uint32_t{values[k]} << kShift[k % 4];
    return words;
}

int32_t ZRKGetLutUnitSizeU32(int32_t count)
{
    return (count + 3) / 4;
}

// The shifts 0, 16, 8, 24 swap the middle two bytes of each word as read on a little-endian
// machine: ink 5 sits in word 1 at shift 16, which is byte 6.
int32_t ZRKSortIndexLutResToRebuildLut(int32_t k)
{
    constexpr int32_t kOrder[4] = {0, 2, 1, 3};
    return (k / 4) * 4 + kOrder[k % 4];
}

uint32_t *ZRKRebuildLut(const ZRKLutSrcInfo *src, const ZRKLutGrayInfo *gray, const uint32_t *dec, const uint32_t *enc,
                        const int32_t *srcCoord, int32_t count, ZRKMemMgr *mem, uint8_t *grayOut)
{
    if (src == nullptr || dec == nullptr || enc == nullptr || srcCoord == nullptr || src->nodes == nullptr)
        return nullptr;
    const int32_t n = src->inks, dim = src->dim;
    if (n < 1 || n > 12 || src->grid < 2 || src->grid > kZRKLutMaxSrcGrid) return nullptr;
    // Checks the whole coordinate table once, so the node loops can look up any level without
    // testing it.
    for (int32_t level = 0; level < 256; ++level)
        if (!CoordFits(srcCoord[level], src->grid)) return nullptr;
    int32_t pos[64];
    if (ZRKGetRebuildGridPos(pos, count, dim) != 0) return nullptr;
    // Without a gray LUT or an output buffer the diagonal keeps its interpolated colours, but a
    // gray LUT that fails its checks makes the whole rebuild return null.
    const bool withGray = dim == 3 && gray != nullptr && grayOut != nullptr;
    if (withGray && !GrayFits(gray, n)) return nullptr;
    if (dim == 4 && (src->duty_factor < 128 || src->duty_factor > 8192)) return nullptr;

    const size_t words = static_cast<size_t>(ZRKGetLutUnitSizeU32(n));
    size_t nodes = 1;
    for (int32_t a = 0; a < dim; ++a) nodes *= static_cast<size_t>(count);
    auto *table = ZRKAllocArray<uint32_t>(mem, nodes * words);
    if (table == nullptr) return nullptr;
    const bool ink10 = src->ink10_flag == 1 && src->ink10_plane >= 0 && src->ink10_plane < n;
    const size_t bytes = static_cast<size_t>(n);
    uint8_t values[12];
    uint32_t *out = table;

    if (dim == 3) {
        // The scalar routine for this ink count fills the table when the vector one reports false.
        if (!ZRKRebuild3DVector(src, dec, enc, srcCoord, pos, count, table))
            kRebuild3D[static_cast<size_t>(n - 1)](src, dec, enc, srcCoord, pos, count, table);
        if (ink10) {
            // The last node (every axis at its top) carries no ink of that plane.
            constexpr int kShift[4] = {0, 16, 8, 24};
            const int32_t k = src->ink10_plane;
            table[(nodes - 1) * words + static_cast<size_t>(k / 4)] &= ~(uint32_t{0xFF} << kShift[k % 4]);
        }
        // Must follow the plane clearing above: it rewrites the diagonal, including the last node,
        // and applies the gray LUT's own flag there.
        if (withGray) RebuildGray(gray, pos, count, dec, enc, table, grayOut);
        return table;
    }
    if (dim != 4) return nullptr;
    uint32_t scaled[32];
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t p = static_cast<uint32_t>(pos[i]), f = static_cast<uint32_t>(src->duty_factor);
        // Rounded to nearest. A factor of 1536 moves position 255 to 383, above the input range,
        // and Interp4D then extrapolates.
        scaled[i] = f == kZRKDutyOne ? p : (f * p + 512) >> 10;
    }
    for (int32_t i1 = 0; i1 < count; ++i1)
        for (int32_t i2 = 0; i2 < count; ++i2)
            for (int32_t i3 = 0; i3 < count; ++i3)
                for (int32_t i4 = 0; i4 < count; ++i4) {
                    const uint32_t x[4] = {scaled[i1], scaled[i2], scaled[i3], scaled[i4]};
                    const Interp4D ip(x, srcCoord, src->grid, bytes);
                    for (size_t p = 0; p < bytes; ++p)
                        values[p] = static_cast<uint8_t>(ip.Value(src->nodes, p, dec, enc));
                    // In 4D the flagged node is the first one, with all axes at 0, not the last as
                    // in 3D.
                    if (ink10 && i1 == 0 && i2 == 0 && i3 == 0 && i4 == 0) values[src->ink10_plane] = 0;
                    out += ZRKRearrangeLut(out, values, n);
                }
    return table;
}

namespace {

// Reads one colour from a packed table, so coord must map levels onto that table's grid, not the
// source grid. Levels are limited to 255, so the 4D case never extrapolates.
template <int Dims>
int32_t QueryColour(uint8_t *out, const int32_t *levels, const uint32_t *dec, const uint32_t *enc,
                    const uint32_t *nodes, int32_t gridCount, int32_t inks, const int32_t *coord)
{
    if (out == nullptr || dec == nullptr || enc == nullptr || nodes == nullptr || coord == nullptr || inks < 1 ||
        inks > 12)
        return 1;
    for (int k = 0; k < Dims; ++k)
        if (levels[k] < 0 || levels[k] > 255 || !CoordFits(coord[levels[k]], gridCount)) return 1;
    // Packed nodes are padded to whole words: 5 inks take 8 bytes, and strides based on the ink
    // count would drift off the nodes.
    const size_t n = static_cast<size_t>(ZRKGetLutUnitSizeU32(inks)) * 4;
    const auto *bytes = reinterpret_cast<const uint8_t *>(nodes);
    uint32_t x[4];
    int32_t c[3];
    for (int k = 0; k < Dims; ++k) {
        x[k] = static_cast<uint32_t>(levels[k]);
        if (k < 3) c[k] = coord[levels[k]];
    }
    for (int32_t k = 0; k < inks; ++k) {
        const size_t p = static_cast<size_t>(ZRKSortIndexLutResToRebuildLut(k));
        if constexpr (Dims == 3)
            out[k] = static_cast<uint8_t>(Interp3D(c, gridCount, n).Value(bytes, p, dec, enc));
        else
            out[k] = static_cast<uint8_t>(Interp4D(x, coord, gridCount, n).Value(bytes, p, dec, enc));
    }
    return 0;
}

} // namespace

int32_t ZRK8PRCL2LutInterpolate3D(uint8_t *out, int32_t level1, int32_t level2, int32_t level3, const uint32_t *dec,
                                  const uint32_t *enc, const uint32_t *nodes, int32_t gridCount, int32_t inks,
                                  const int32_t *coord)
{
    const int32_t levels[3] = {level1, level2, level3};
    return QueryColour<3>(out, levels, dec, enc, nodes, gridCount, inks, coord);
}

int32_t ZRK8PRCL2LutInterpolate4D(uint8_t *out, int32_t level1, int32_t level2, int32_t level3, int32_t level4,
                                  const uint32_t *dec, const uint32_t *enc, const uint32_t *nodes, int32_t gridCount,
                                  int32_t inks, const int32_t *coord)
{
    const int32_t levels[4] = {level1, level2, level3, level4};
    return QueryColour<4>(out, levels, dec, enc, nodes, gridCount, inks, coord);
}
