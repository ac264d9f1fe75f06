// Dither resource manager of one intent: for every print area and output ink the threshold
// matrix and its placement offsets, read through the resource cache.
#ifndef QRELL_HTLIB_ZRK_DTH_RES_MGR_H
#define QRELL_HTLIB_ZRK_DTH_RES_MGR_H

#include <cstdint>

#include "htlib/zrk_dth_res.h"
#include "htlib/zrk_host_funcs.h"

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKResMgr;

struct ZRKDthResMgr {
    int32_t area_count;
    ZRKDthResParser *matrix[kZRKDthMaxAreas][kZRKDthMaxInks]; // by area and dither-off position
    ZRKDthOffResParser *offsets;
    const ZRKClrMgr *clr;
};

enum : int32_t { kZRKDthResMgrNull = 4801 };

ZRKDthResMgr *ZRKCreateDthResMgr(int32_t switch_id, int32_t offset_id, const ZRKClrMgr *clr, ZRKStrncmpFunc strncmp_fn,
                                 ZRKResMgr *cache, ZRKMemMgr *mgr);
int32_t ZRKDeleteDthResMgr(ZRKDthResMgr *m, ZRKMemMgr *mgr);
int32_t ZRKGetDthResAreaNum(const ZRKDthResMgr *m);

int32_t ZRKGetDthResMgrSizeH(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrSizeV(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrShiftH(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrShiftV(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrUBECBlockNum(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrUBECBlockNumH(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrUBECBlockNumV(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrUBECBlockSize(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrUBECBlockSizeH(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrUBECBlockSizeV(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrOffsetH(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrOffsetV(const ZRKDthResMgr *m, int32_t area, int32_t out_index);
int32_t ZRKGetDthResMgrThresh(const ZRKDthResMgr *m, int32_t area, int32_t out_index, int32_t x, int32_t y);
// The block-code view of any matrix: threshold of entry q of block b (blocks of bw x bh), its order
// stored in *order. A plain matrix is cut into blocks of at most 256 entries.
int32_t ZRKGetDthResMgrUBECThresh(const ZRKDthResMgr *m, int32_t area, int32_t out_index, int32_t b, int32_t q,
                                  int32_t bw, int32_t bh, int32_t *order);
int32_t ZRKIsSameDth(const ZRKDthResMgr *m, int32_t area_a, int32_t index_i, int32_t area_b, int32_t index_j);

#endif
