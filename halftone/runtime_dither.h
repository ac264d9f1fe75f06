// Runtime dither: which dither matrix and offsets a line uses. A page is cut into print areas
// along its lines at the positions the host gives; each area can have its own matrix per ink.
#ifndef QRELL_HALFTONE_RUNTIME_DITHER_H
#define QRELL_HALFTONE_RUNTIME_DITHER_H

#include <cstdint>

struct ZRKMemMgr;
struct ZRKDthSingleInfo;
struct ZRKPRCL2DthDataMgr;

enum : int32_t {
    kZRKSwitchPosCount = 8301,    // count not below the print-area count
    kZRKSwitchPosOrder = 8302,    // a position negative or below the one before
    kZRKSwitchPosMismatch = 8303, // a reset with another count than the list's
};

// Switching list: count, then count line positions at which the next print area begins.
struct ZRKDthSwitchInfo {
    int32_t count;
    int32_t *positions;
};

struct ZRKRuntimeDither {
    ZRKPRCL2DthDataMgr *dthMgr;   // intent 0's dither data; null until the job's data are installed
    ZRKDthSwitchInfo *switchInfo; // null until the first page start with positions
};

#if defined(__i386__)
static_assert(sizeof(ZRKDthSwitchInfo) == 8);
static_assert(sizeof(ZRKRuntimeDither) == 8);
#endif

ZRKRuntimeDither *ZRKCreateRuntimeDither(ZRKMemMgr *mem);
int32_t ZRKSetDthMgr(ZRKRuntimeDither *rd, ZRKPRCL2DthDataMgr *mgr);
// array: the host's switching-position array {count, positions...}, or null.
// Both return 1 on success and 0 on failure.
int32_t ZRKCreatDthSwitchInfo(ZRKRuntimeDither *rd, const int32_t *array, ZRKMemMgr *mem);
int32_t ZRKResetDthSwitchInfo(ZRKRuntimeDither *rd, const int32_t *array);
// The print area of a line: how many leading positions of the list are at most the line.
int32_t ZRKGetDthArea(const ZRKRuntimeDither *rd, int32_t line);
// The matrix, and the {H offset, V offset} pair, of the line's print area for one output ink.
const ZRKDthSingleInfo *ZRKGetDthDataSingleInfo(const ZRKRuntimeDither *rd, int32_t line, int32_t outIndex);
const int32_t *ZRKGetDthOffDataSingleInfo(const ZRKRuntimeDither *rd, int32_t line, int32_t outIndex);

#endif
