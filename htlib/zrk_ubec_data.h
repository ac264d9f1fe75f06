// Block-code (UBEC) tables: per halftone colour, for every block of its block-code matrix, the
// input levels at which the block's dot population changes with the code of each population,
// the decode table from a code to the block's dot pattern, and each pixel's order in its block.
#ifndef QRELL_HTLIB_ZRK_UBEC_DATA_H
#define QRELL_HTLIB_ZRK_UBEC_DATA_H

#include <cstdint>

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKPRCL2LutSlc;
struct ZRKPRCL2SmlDataMgr;
struct ZRKPRCL2DthDataMgr;

struct ZRKUBECDblDecSingleInfo {
    uint8_t *encode;       // blocks x K levels, ended by 255
    uint16_t *pre_decode;  // blocks x K codes
    uint32_t *post_decode; // R dot patterns, two bits per pixel
    uint8_t *order;        // blocks x 8 bytes
    int32_t block_w;
    int32_t block_h;
    int32_t blocks_h;
    int32_t blocks_v;
    int32_t shift_h;
    int32_t shift_v;
    int32_t patterns; // R
    int32_t codes;    // K
};

struct ZRKPRCL2UBECDataMgr {
    int32_t area_count;
    int32_t built;
    ZRKUBECDblDecSingleInfo **areas[6];
};

#if defined(__i386__)
static_assert(sizeof(ZRKUBECDblDecSingleInfo) == 48);
static_assert(sizeof(ZRKPRCL2UBECDataMgr) == 32);
#endif

enum : int32_t {
    kZRKUbecMgrNull = 7511,
    kZRKUbecAreaCount = 7551,
    kZRKUbecDataNull = 7601,
    kZRKUbecNoDblGamma = 7651,
};

ZRKPRCL2UBECDataMgr *ZRKCreatePRCL2UBECDataMgr(const ZRKPRCL2LutSlc *slice, const ZRKPRCL2SmlDataMgr *sml,
                                               const ZRKPRCL2DthDataMgr *dth, int32_t encodeStep, int32_t needSmlCalib,
                                               int32_t tableType, const ZRKClrMgr *clr, ZRKMemMgr *mem);
ZRKUBECDblDecSingleInfo **ZRKCreatePRCL2UBECData(const ZRKPRCL2LutSlc *slice, const ZRKPRCL2SmlDataMgr *sml,
                                                 const ZRKPRCL2DthDataMgr *dth, int32_t area, int32_t encodeStep,
                                                 int32_t needSmlCalib, int32_t tableType, int32_t *count,
                                                 const ZRKClrMgr *clr, ZRKMemMgr *mem);
int32_t ZRKGetPRCL2UBECAreaNum(const ZRKPRCL2UBECDataMgr *mgr);
ZRKUBECDblDecSingleInfo **ZRKGetPRCL2UBECDataMgrUBECInfo(const ZRKPRCL2UBECDataMgr *mgr, int32_t area);
ZRKUBECDblDecSingleInfo *ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(const ZRKPRCL2UBECDataMgr *mgr, int32_t area,
                                                                int32_t index);
ZRKUBECDblDecSingleInfo *ZRKGetPRCL2UBECDataDblDecSingleInfo(ZRKUBECDblDecSingleInfo *const *array, int32_t index);
int32_t ZRKDeletePRCL2UBECDataMgr(ZRKPRCL2UBECDataMgr *mgr, ZRKMemMgr *mem);
int32_t ZRKDeletePRCL2UBECData(ZRKUBECDblDecSingleInfo ***areaArrays, ZRKMemMgr *mem);

// Table builders, shared with the tests.
// Dot patterns of every population of a P-pixel block into post[R] and its entry numbers into
// index[(P + 1)^3] (by large, medium, small count).
void ZRKUbecPostDecodeTable(int32_t pixels, uint32_t *post, int32_t *index);
// Thins a list of `entries` (level, code) pairs plus its end marker down to k entries (marker
// last); the merged levels are double-gamma means.
void ZRKUbecThinOut(uint8_t *levels, uint16_t *codes, int32_t entries, int32_t k, const uint32_t *enc,
                    const uint32_t *dec);

#endif
