// Dither resources: the switch table (a matrix number per print area and ink), the threshold
// matrices in their plain and block-code (UBEC) forms, and the placement offsets. Geometry is
// checked when parsed, so that the tables built from them can be indexed without checks.
#ifndef QRELL_HTLIB_ZRK_DTH_RES_H
#define QRELL_HTLIB_ZRK_DTH_RES_H

#include <cstddef>
#include <cstdint>

#include "htlib/zrk_host_funcs.h"

struct ZRKMemMgr;

constexpr int32_t kZRKDthMaxAreas = 6;
constexpr int32_t kZRKDthMaxInks = 12;

// The manager holds this parser just long enough to copy its matrix numbers into a local table,
// then deletes it.
struct ZRKDthSwcResParser {
    int32_t ink_count;
    int32_t area_count;
    const uint8_t *ink_list[kZRKDthMaxAreas];
};

// One object can stand in several slots of ZRKDthResMgr, because slots with the same matrix number
// share it. Its address therefore serves as the identity of the matrix in ZRKIsSameDth, and it
// must be deleted only once.
struct ZRKDthResParser {
    const uint8_t *data;
    int32_t max_threshold; // 4080
    // The manager passes it as the size when it asks for the horizontal offset, and divides it by
    // a block width to get the blocks in one row.
    int32_t width;
    int32_t height;
    int32_t shift_h;
    int32_t shift_v;
    // Decides the lookup in ZRKGetDthResMgrThresh: 0 reads by x and y directly, other values go
    // through block, order and threshold.
    int32_t type; // 0 plain, 1 block code
    int32_t bits; // 16 or 12 (plain)
    int32_t byte27;
    int32_t block_entries; // 8 or 16 (block code)
    // The manager divides by block_w and block_h without testing them, so a block-code parser must
    // hold values above zero in both.
    int32_t block_w;
    int32_t block_h;
    int32_t block_count;
    int32_t word60;
};

struct ZRKDthOffResParser {
    int32_t version;
    int32_t entry_count;
    const uint8_t *entries[kZRKDthMaxAreas];
};

// The hundreds tell the parsers apart: 49xx is the matrix, with 4980 to 4991 for its block-code
// form, 50xx the offsets and 51xx the switch table.
enum : int32_t {
    kZRKDthNullParser = 4901,
    kZRKDthBadSignature = 4951,
    kZRKDthBadForm = 4952,
    kZRKDthBadMax = 4953,
    kZRKDthBadSize = 4954,
    kZRKDthBadDirection = 4955,
    kZRKDthBadLayout = 4956,
    kZRKDthBadByte27 = 4957,
    kZRKDthUbecBadOffset = 4980,
    kZRKDthUbecBadMax = 4981,
    kZRKDthUbecBadSize = 4982,
    kZRKDthUbecBadBlockSize = 4983,
    kZRKDthUbecBadEntries = 4984,
    kZRKDthUbecWidthNotMultiple = 4985,
    kZRKDthUbecHeightNotMultiple = 4986,
    kZRKDthUbecBadBlockCount = 4987,
    kZRKDthUbecTwoShifts = 4988,
    kZRKDthUbecBadShiftH = 4989,
    kZRKDthUbecBadShiftV = 4990,
    kZRKDthUbecBadWord60 = 4991,
    kZRKDthOffNullParser = 5001,
    kZRKDthOffBadSignature = 5051,
    kZRKDthOffBadVersion = 5052,
    kZRKDthOffBadPosition = 5053,
    kZRKDthOffZeroDenominator = 5054,
    kZRKDthSwcNullParser = 5101,
    kZRKDthSwcBadSignature = 5151,
    kZRKDthSwcBadType = 5152,
    kZRKDthSwcBadInk = 5153,
    kZRKDthSwcBadArea = 5154,
    kZRKDthSwcTooManyInks = 5155,
    kZRKDthSwcTooManyAreas = 5156,
};

// Null is not always an error to the caller: the manager then takes the same resource for a matrix
// shared by every ink.
ZRKDthSwcResParser *ZRKCreateDthSwcResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn,
                                             ZRKMemMgr *mgr);
int32_t ZRKDeleteDthSwcResParser(ZRKDthSwcResParser *p, ZRKMemMgr *mgr);
int32_t ZRKGetDthResNo(const ZRKDthSwcResParser *p, int32_t area, int32_t ink);
int32_t ZRKGetDthSwcResAreaNum(const ZRKDthSwcResParser *p);

ZRKDthResParser *ZRKCreateDthResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr);
int32_t ZRKDeleteDthResParser(ZRKDthResParser *p, ZRKMemMgr *mgr);
int32_t ZRKGetDthThresh(const ZRKDthResParser *p, int32_t x, int32_t y);
int32_t ZRKGetDthSizeH(const ZRKDthResParser *p);
int32_t ZRKGetDthSizeV(const ZRKDthResParser *p);
int32_t ZRKGetDthShiftH(const ZRKDthResParser *p);
int32_t ZRKGetDthShiftV(const ZRKDthResParser *p);
int32_t ZRKGetDthResType(const ZRKDthResParser *p);
// The manager passes an order value as entry here to get the threshold of a pixel, so the
// thresholds of a block are listed by rank.
int32_t ZRKGetDthUBECThresh(const ZRKDthResParser *p, int32_t block, int32_t entry);
// For a pixel lookup, entry is the place inside the block counted row by row, x + block_w * y; the
// result is its rank.
int32_t ZRKGetDthUBECOrder(const ZRKDthResParser *p, int32_t block, int32_t entry);
int32_t ZRKGetDthUBECBlockNum(const ZRKDthResParser *p);
int32_t ZRKGetDthUBECBlockNumH(const ZRKDthResParser *p);
int32_t ZRKGetDthUBECBlockNumV(const ZRKDthResParser *p);
int32_t ZRKGetDthUBECBlockSize(const ZRKDthResParser *p);
int32_t ZRKGetDthUBECBlockSizeH(const ZRKDthResParser *p);
int32_t ZRKGetDthUBECBlockSizeV(const ZRKDthResParser *p);

ZRKDthOffResParser *ZRKCreateDthOffResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn,
                                             ZRKMemMgr *mgr);
int32_t ZRKDeleteDthOffResParser(ZRKDthOffResParser *p, ZRKMemMgr *mgr);
// position is the dither-off position of the ink, not its output index; size is the matrix width
// here and the matrix height for the vertical offset.
int32_t ZRKGetDthOffsetH(const ZRKDthOffResParser *p, int32_t area, int32_t position, int32_t size);
int32_t ZRKGetDthOffsetV(const ZRKDthOffResParser *p, int32_t area, int32_t position, int32_t size);

#endif
