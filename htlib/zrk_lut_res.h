// LUT resource: the colour, monochrome, 16-bit gray and monochrome-photo tables of one print mode
// with their double gammas, gamma and tone-control block. The parser checks the tagged blocks once
// and keeps pointers into the cached resource; it copies nothing.
#ifndef QRELL_HTLIB_ZRK_LUT_RES_H
#define QRELL_HTLIB_ZRK_LUT_RES_H

#include <cstddef>
#include <cstdint>

#include "htlib/zrk_host_funcs.h"

struct ZRKMemMgr;

// Since the table members point into the resource, its buffer has to stay in place for as long as
// the parser is used. The four blocks follow one pattern: dimension, unit size, output type and
// grid count, then pointers to the grid positions and nodes. The colour, gray and photo blocks
// also point to their ink codes.
struct ZRKLutResParser {
    int32_t clut_dim, clut_unit, clut_type, clut_grid;
    const uint8_t *clut_inks, *clut_grid_pos, *clut_nodes;
    int32_t mlut_dim, mlut_unit, mlut_type, mlut_grid;
    int32_t reserved;
    const uint8_t *mlut_grid_pos, *mlut_nodes;
    int32_t egry_dim, egry_unit, egry_type, egry_grid, egry_gamma, egry_max;
    const uint8_t *egry_inks, *egry_grid_pos, *egry_nodes;
    int32_t c_dbl_gamma0, c_dbl_gamma255;
    int32_t m_dbl_gamma0, m_dbl_gamma255;
    int32_t gamma;
    int32_t total_ink_duty;
    int32_t mphx_dim, mphx_unit, mphx_type, mphx_grid, mphx_gamma, mphx_max;
    const uint8_t *mphx_inks, *mphx_grid_pos, *mphx_nodes;
    int32_t ctcn_rate_mode, ctcn_values;
    int32_t range[3][2]; // {minimum, maximum}
    // The rows are not in type order. Type t sits in row (t + 2) % 5, so type 3 is row 0, type 5
    // is row 2 and type 1 is row 3; rate below uses the same rows.
    int32_t tone[5][4];  // tone records of the types 3, 4, 5, 1, 2
    int32_t rate[5][6];  // rate records of the same types
};

#if defined(__i386__)
// With four-byte pointers the members fill 96 words: 40 scalars and pointers, then 6 + 20 + 30 in
// range, tone and rate. Adding or dropping a member breaks this check on 32-bit x86.
static_assert(sizeof(ZRKLutResParser) == 96 * 4);
#endif

enum : int32_t {
    kZRKLutNullParser = 4401,
    kZRKLutBadResource = 4451,
    kZRKLutBadVersion = 4452,
    kZRKLutGammaMismatch = 4453,
    kZRKLutBadDimension = 4454,
    kZRKLutUnequalGrid = 4455,
    kZRKLutUnequalGridPos = 4456,
    kZRKLutBadColorGridPos = 4457,
    kZRKLutBadMonoGridPos = 4458,
    kZRKLutBadMaxValue = 4459,
    kZRKLutBadGrayGridPos = 4460,
};

// The parser refers to res after this call returns, so res must not be released or overwritten
// before the parser is finished with.
ZRKLutResParser *ZRKCreateLutResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKAtoiFunc atoi_fn,
                                       ZRKMemcmpFunc memcmp_fn, ZRKMemMgr *mgr);
int32_t ZRKDeleteLutResParser(ZRKLutResParser *p, ZRKMemMgr *mgr);

int32_t ZRKGetLutColorDimension(const ZRKLutResParser *p);
int32_t ZRKGetLutColorUnitSize(const ZRKLutResParser *p);
int32_t ZRKGetLutColorOutputType(const ZRKLutResParser *p);
int32_t ZRKGetLutColorGridNum(const ZRKLutResParser *p);
int32_t ZRKGetLutColorInkCode(const ZRKLutResParser *p, int32_t i);
int32_t ZRKGetLutColorInkNum(const ZRKLutResParser *p);
int32_t ZRKGetLutColorGridPos(const ZRKLutResParser *p, int32_t i);
// mode selects how the plane k of ink code 10 is read: 0 reads all planes, 1 gives that plane as
// 0, 2 gives that plane alone. The slice builder moves out forward by the ink count after each
// call, so a node must not write more bytes than that.
int32_t ZRKGetLutColor3dLut(const ZRKLutResParser *p, int32_t i0, int32_t i1, int32_t i2, int32_t mode, int32_t k,
                            uint8_t *out);
int32_t ZRKGetLutColor4dLut(const ZRKLutResParser *p, int32_t i0, int32_t i1, int32_t i2, int32_t i3, int32_t mode,
                            int32_t k, uint8_t *out);

int32_t ZRKGetLutMonoDimension(const ZRKLutResParser *p);
int32_t ZRKGetLutMonoUnitSize(const ZRKLutResParser *p);
int32_t ZRKGetLutMonoOutputType(const ZRKLutResParser *p);
int32_t ZRKGetLutMonoGridNum(const ZRKLutResParser *p);
int32_t ZRKGetLutMonoInkCode(const ZRKLutResParser *p, int32_t i);
int32_t ZRKGetLutMonoInkNum(const ZRKLutResParser *p);
int32_t ZRKGetLutMonoGridPos(const ZRKLutResParser *p, int32_t i);
// Writes the node's ink values only (ZRKGetLutMonoInkNum of them, not the unit size), as the other
// node getters do: callers size their tables as grid x inks.
int32_t ZRKGetLutMonoLut(const ZRKLutResParser *p, int32_t i, uint8_t *out);

int32_t ZRKGetLut16GrayDimension(const ZRKLutResParser *p);
// The slice builder takes -1 here to mean that the LUT has no 16-bit gray block, and then builds
// without one.
int32_t ZRKGetLut16GrayUnitSize(const ZRKLutResParser *p);
int32_t ZRKGetLut16GrayOutputType(const ZRKLutResParser *p);
int32_t ZRKGetLut16GrayGridNum(const ZRKLutResParser *p);
int32_t ZRKGetLut16GrayGamma(const ZRKLutResParser *p);
int32_t ZRKGetLut16GrayMaxValue(const ZRKLutResParser *p);
int32_t ZRKGetLut16GrayInkCode(const ZRKLutResParser *p, int32_t i);
int32_t ZRKGetLut16GrayInkNum(const ZRKLutResParser *p);
int32_t ZRKGetLut16GrayGridPos(const ZRKLutResParser *p, int32_t i);
// mode and k work as in the colour getters, but the values are 32-bit integers, not bytes.
int32_t ZRKGetLut16GrayLut(const ZRKLutResParser *p, int32_t i, int32_t mode, int32_t k, int32_t *out);

// The slice builder treats -1 from the double-gamma getters as a missing value and refuses the LUT
// with a code for the end that is absent.
int32_t ZRKGetLutColorDblGamma0(const ZRKLutResParser *p);
int32_t ZRKGetLutColorDblGamma255(const ZRKLutResParser *p);
int32_t ZRKGetLutMonoDblGamma0(const ZRKLutResParser *p);
int32_t ZRKGetLutMonoDblGamma255(const ZRKLutResParser *p);
// The slice builder accepts 50 to 300 and takes -1 as a failed read.
int32_t ZRKGetLutGamma(const ZRKLutResParser *p);

int32_t ZRKGetLutMPHXDimension(const ZRKLutResParser *p);
int32_t ZRKGetLutMPHXUnitSize(const ZRKLutResParser *p);
int32_t ZRKGetLutMPHXOutputType(const ZRKLutResParser *p);
int32_t ZRKGetLutMPHXGridNum(const ZRKLutResParser *p);
int32_t ZRKGetLutMPHXGamma(const ZRKLutResParser *p);
int32_t ZRKGetLutMPHXMaxValue(const ZRKLutResParser *p);
int32_t ZRKGetLutMPHXTotalInkDuty(const ZRKLutResParser *p);
int32_t ZRKGetLutMPHXCtcnNum(const ZRKLutResParser *p);
int32_t ZRKGetLutMPHXCtcnIncAndDecRate(const ZRKLutResParser *p);
int32_t ZRKGetLutMPHXInkCode(const ZRKLutResParser *p, int32_t i);
int32_t ZRKGetLutMPHXInkNum(const ZRKLutResParser *p);
int32_t ZRKGetLutMPHXGridPos(const ZRKLutResParser *p, int32_t i);
// Writes ZRKGetLutMPHXInkNum values, the node's inks without the unit's padding slots.
int32_t ZRKGetLutMPHXLut(const ZRKLutResParser *p, int32_t i, int32_t *out);
// The slice builder passes three position arrays in a and three value arrays in b, with room for
// six integers in each.
int32_t ZRKGetLutMPHXColorControlParam(const ZRKLutResParser *p, int32_t *a[3], int32_t *b[3]);

#endif
