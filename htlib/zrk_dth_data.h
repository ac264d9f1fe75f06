// Dither data of a job: the threshold matrices in the layout the dither kernels read, the
// block-code matrices, and the per-area placement offsets, grouped per print area. Inks that use
// the same matrix share one descriptor.
#ifndef QRELL_HTLIB_ZRK_DTH_DATA_H
#define QRELL_HTLIB_ZRK_DTH_DATA_H

#include <cstdint>

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKDthResMgr;
struct ZRKResReadController;

struct ZRKDthSingleInfo {
    int32_t width;
    int32_t height;
    int32_t shift_h;
    int32_t shift_v;
    uint32_t *thresholds; // 32-bit values, or two 16-bit values per word
    int32_t stride;       // thresholds per stored row
};

struct ZRKDthUBECSingleInfo {
    int32_t block_w;
    int32_t block_h;
    int32_t blocks_h;
    int32_t blocks_v;
    int32_t shift_h;
    int32_t shift_v;
    int32_t *thresholds; // blocks x block_w x block_h, block by block
    int32_t *orders;     // the order of each threshold within its block
};

struct ZRKPRCL2DthAreaBlock {
    ZRKDthSingleInfo *dth[12];
    ZRKDthUBECSingleInfo *ubec[12];
};

struct ZRKPRCL2DthOffBlock {
    int32_t pair[12][2]; // horizontal, vertical offset per output index
};

struct ZRKPRCL2DthDataMgr {
    int32_t area_count;
    int32_t desc_count;
    ZRKPRCL2DthAreaBlock *areas[6];
    ZRKPRCL2DthOffBlock *offsets[6];
};

#if defined(__i386__)
static_assert(sizeof(ZRKDthSingleInfo) == 24);
static_assert(sizeof(ZRKDthUBECSingleInfo) == 32);
static_assert(sizeof(ZRKPRCL2DthAreaBlock) == 96);
static_assert(sizeof(ZRKPRCL2DthOffBlock) == 96);
static_assert(sizeof(ZRKPRCL2DthDataMgr) == 56);
#endif

// What the binariser asks of the stored matrices.
struct ZRKDthLayout {
    int32_t order;        // 1 row by row, 2 row pairs interleaved
    int32_t thresh_add;   // added to every stored threshold
    int32_t data_bytes;   // 2 or 4
    int32_t update_pixel; // thresholds per fetch; sets the extension columns of order 1
    int32_t ubec_block;   // block-size code of the block-code matrices
    int32_t data_type;    // 1 thresholds, 2 block codes, 3 both
};

enum : int32_t {
    kZRKDthDataNull = 6901,
    kZRKDthOddMatrix = 6951,
    kZRKDthOffDataNull = 7001,
    kZRKDthDataMgrNull = 7311,
};

ZRKPRCL2DthDataMgr *ZRKCreatePRCL2DthDataMgr(const ZRKResReadController *rc, int32_t intent, const ZRKDthLayout *layout,
                                             const ZRKClrMgr *clr, ZRKMemMgr *mem);
ZRKPRCL2DthAreaBlock *ZRKCreatePRCL2DthData(const ZRKDthResMgr *res, ZRKPRCL2DthAreaBlock **areaBlocks, int32_t area,
                                            const ZRKDthLayout *layout, int32_t *count, const ZRKClrMgr *clr,
                                            ZRKMemMgr *mem);
ZRKPRCL2DthOffBlock *ZRKCreatePRCL2DthOffData(const ZRKDthResMgr *res, int32_t area, const ZRKClrMgr *clr,
                                              ZRKMemMgr *mem);
ZRKDthSingleInfo *ZRKCreateDthSingleInfo(const ZRKDthResMgr *res, const ZRKDthLayout *layout, int32_t area, int32_t ink,
                                         ZRKMemMgr *mem);
ZRKDthUBECSingleInfo *ZRKCreateUBECSingleInfo(const ZRKDthResMgr *res, int32_t dataBytes, int32_t blockSize,
                                              int32_t area, int32_t ink, ZRKMemMgr *mem);

int32_t ZRKDeletePRCL2DthDataMgr(ZRKPRCL2DthDataMgr *mgr, ZRKMemMgr *mem);
int32_t ZRKDeletePRCL2DthData(ZRKPRCL2DthAreaBlock **areaBlocks, ZRKMemMgr *mem);
int32_t ZRKDeletePRCL2DthOffData(ZRKPRCL2DthOffBlock *block, ZRKMemMgr *mem);

int32_t ZRKGetPRCL2DthAreaNum(const ZRKPRCL2DthDataMgr *mgr);
int32_t ZRKGetPRCL2DthDataNum(const ZRKPRCL2DthDataMgr *mgr);
ZRKPRCL2DthAreaBlock *ZRKGetPRCL2DthDataMgrDthInfo(const ZRKPRCL2DthDataMgr *mgr, int32_t area);
ZRKPRCL2DthOffBlock *ZRKGetPRCL2DthDataMgrDthOffInfo(const ZRKPRCL2DthDataMgr *mgr, int32_t area);
ZRKDthSingleInfo *ZRKGetPRCL2DthDataMgrDthSingleInfo(const ZRKPRCL2DthDataMgr *mgr, int32_t area, int32_t index);
ZRKDthUBECSingleInfo *ZRKGetPRCL2DthDataMgrUBECSingleInfo(const ZRKPRCL2DthDataMgr *mgr, int32_t area, int32_t index);
int32_t *ZRKGetPRCL2DthDataMgrDthOffSingleInfo(const ZRKPRCL2DthDataMgr *mgr, int32_t area, int32_t index);
int32_t ZRKGetPRCL2DthSingleInfoDataList(const ZRKPRCL2DthDataMgr *mgr, ZRKDthSingleInfo **list);
int32_t ZRKSherchPRCL2DthSingleInfoData(const ZRKPRCL2DthDataMgr *mgr, ZRKDthSingleInfo *const *list, int32_t listCount,
                                        int32_t area, int32_t index);
ZRKDthSingleInfo *ZRKGetPRCL2DthDataSingleInfo(const ZRKPRCL2DthAreaBlock *block, int32_t index);
ZRKDthUBECSingleInfo *ZRKGetPRCL2DthDataUBECSingleInfo(const ZRKPRCL2DthAreaBlock *block, int32_t index);
int32_t *ZRKGetDthOffSingle(ZRKPRCL2DthOffBlock *block, int32_t index);

#endif
