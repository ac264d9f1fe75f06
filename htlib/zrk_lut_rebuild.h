// LUT rebuild: the double-gamma tables, the grid-coordinate tables, tetrahedral interpolation in
// the linear domain, and the resampling of a source LUT onto the fixed 3D and 4D grids that the
// colour-conversion kernels index.
#ifndef QRELL_HTLIB_ZRK_LUT_REBUILD_H
#define QRELL_HTLIB_ZRK_LUT_REBUILD_H

#include <cstddef>
#include <cstdint>

struct ZRKMemMgr;
struct ZRKLutSrcInfo;
struct ZRKLutGrayInfo;

constexpr int32_t kZRKDbgCodeMax = 8160; // ink code 255 in 1/32 units

// Fixed rebuild positions for (dims 3, count 32 or 64), (4, 32) and (1, 256); 1 for any other pair.
int32_t ZRKGetRebuildGridPos(int32_t *out, int32_t count, int32_t dims);
// Level -> rebuild-grid index x 256 + 8-bit fraction, for the grids above (not dims 1).
int32_t ZRKGetPreTable(uint32_t *out, int32_t count, int32_t dims);
// Level -> source cell x 128 + 7-bit fraction; 1 unless the positions run from 0 to 255 without
// decreasing over 2 to 256 points.
int32_t ZRKGetSrcLutGridPosIndex(int32_t *out, int32_t gridCount, const int32_t *gridPos);

// True for double-gamma pairs whose tables decode to at most 65535 (b >= 100, a >= b) and whose
// 32-bit arithmetic cannot overflow.
bool ZRKDbgPairValid(int32_t a, int32_t b);
int32_t ZRKGetDbgDecTable(uint32_t *out, int32_t a, int32_t b); // 256 entries
int32_t ZRKGetDbgEncTable(uint32_t *out, int32_t a, int32_t b); // 257 entries
// 8-bit code of the linear value v (values above 65535 count as 65535).
uint32_t ZRKEncodeDoubleGamma(const uint32_t *enc, uint32_t v);
// The same for v known to be at most 65535, so entry v / 256 + 1 lies in the 257-entry table; the
// conversion kernels' decode-encode mean, whose decode tables were checked once per call.
inline uint32_t ZRKEncodeDoubleGammaInTable(const uint32_t *enc, uint32_t v)
{
    const uint32_t i = v >> 8, f = v & 255;
    return (enc[i] + (((enc[i + 1] - enc[i]) * f) >> 8) + 16) >> 5;
}
int32_t ZRKGetMeanInkValueDecodeEncode(const uint8_t *inks, const uint32_t *const *decs, const uint32_t *enc);

// Rebuilt node table of count^dim packed nodes, or null. grayOut, when the source has a gray LUT,
// receives count entries of ceil(inks / 4) x 4 bytes.
uint32_t *ZRKRebuildLut(const ZRKLutSrcInfo *src, const ZRKLutGrayInfo *gray, const uint32_t *dec, const uint32_t *enc,
                        const int32_t *srcCoord, int32_t count, ZRKMemMgr *mem, uint8_t *grayOut);

// One colour of a packed node table, inks bytes in resource ink order; 0, or 1 for a null argument,
// a level outside 0 to 255 or coordinates that do not fit the grid.
int32_t ZRK8PRCL2LutInterpolate3D(uint8_t *out, int32_t level1, int32_t level2, int32_t level3, const uint32_t *dec,
                                  const uint32_t *enc, const uint32_t *nodes, int32_t gridCount, int32_t inks,
                                  const int32_t *coord);
int32_t ZRK8PRCL2LutInterpolate4D(uint8_t *out, int32_t level1, int32_t level2, int32_t level3, int32_t level4,
                                  const uint32_t *dec, const uint32_t *enc, const uint32_t *nodes, int32_t gridCount,
                                  int32_t inks, const int32_t *coord);

// The four nodes of the tetrahedron that holds fractions f (0 to full) of three axes with strides s:
// weights w (summing to full) and offsets from the base node; ties go to the lower-numbered axis.
struct ZRKTetra {
    uint32_t w[4];
    size_t off[4];
};
ZRKTetra ZRKTetraWeights(const uint32_t *f, const size_t *s, uint32_t full);

// Packs count values into ceil(count / 4) words: ink k at word k / 4, shift 0, 16, 8, 24.
int32_t ZRKRearrangeLut(uint32_t *dst, const uint8_t *values, int32_t count);
// Ink k of a node packed that way.
inline uint8_t ZRKUnpackLutInk(const uint32_t *node, int32_t k)
{
    constexpr int kShift[4] = {0, 16, 8, 24};
    return static_cast<uint8_t>(node[k / 4] >> kShift[k % 4]);
}
int32_t ZRKGetLutUnitSizeU32(int32_t count);
// Byte position of resource ink k inside a packed node.
int32_t ZRKSortIndexLutResToRebuildLut(int32_t k);

#endif
