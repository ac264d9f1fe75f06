// RH data record: the job's tables for an outside caller, as one fixed header whose fields and
// pointers describe the colour LUTs of up to two intents with their auxiliary tables, the
// dot-size and calibration tables, the dither masks and the block-code tables. Every table is a
// block of its own from the instance's memory manager; multi-byte table values are little-endian.
#ifndef QRELL_HTLIB_ZRK_RH_DATA_H
#define QRELL_HTLIB_ZRK_RH_DATA_H

#include <cstddef>
#include <cstdint>

#include "zrk.h"

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKJobValues;
struct ZRKResReadController;
struct ZRKPRCL2Data;
struct ZRKPRCL2LutColorData;
struct ZRKPRCL2SmlDataMgr;
struct ZRKSmlColorData;
struct ZRKDthSingleInfo;
struct ZRKUBECDblDecSingleInfo;

// The header; 368 bytes with 32-bit pointers.
struct ZRKRHHeader {
    uint8_t ink_num;
    uint8_t reserved0;
    int16_t dth_offset_h[8]; // per halftone index
    uint8_t min_dot[8];      // per output index
    uint8_t intent_num;
    uint8_t reserved1;
    uint8_t *pre_pos;
    uint8_t *cal_table[8];
    int16_t grid_num;
    int16_t reserved2;
    uint8_t *pre_lut[2];
    uint8_t *additional_lut[2];
    uint8_t *gray[2];
    uint8_t *enc[2];
    uint8_t *dec[2];
    uint8_t *grid_pos[2];
    uint8_t *lut[2];
    uint8_t *mphx_lut[2];
    uint8_t dth_num;
    uint8_t dth_no[8]; // per halftone index
    uint8_t reserved3;
    int16_t dth_width[4];
    int16_t dth_height[4];
    int16_t dth_shift[4];
    int16_t reserved4;
    uint8_t *mask[4];
    uint8_t sml_num;
    uint8_t sml_no[2][8]; // per intent and halftone index
    uint8_t reserved5[3];
    uint8_t *sml[8];
    int32_t ubec_num;
    int16_t blocks_h[4];
    int16_t blocks_v[4];
    uint8_t block_w[4];
    uint8_t block_h[4];
    int16_t ubec_shift[4];
    int32_t ubec_no[8]; // per halftone index
    uint8_t *ubec_enc[4];
    uint8_t *ubec_pre_dec[4];
    uint8_t *ubec_post_dec[4];
    uint8_t *ubec_order[4];
};

// Built with the header; no entry hands it out.
struct ZRKRHSummary {
    int32_t reserved0;
    uint8_t ink_code[8];  // per output index
    int32_t dbl_gamma0;   // the LUT's double-gamma value at 0
    int32_t dbl_gamma255; // and at 255
    int32_t lut_dimension;
    int32_t grid;              // 64
    uint8_t lut_plane_code[8]; // the ink codes at their LUT plane positions
    uint8_t ink_num;
    uint8_t reserved1[3];
    int32_t duty[8]; // per output index
};

struct ZRKRHData {
    ZRKRHHeader *header;
    ZRKRHSummary *summary;
    int32_t size; // header and every table block made for it
};

struct ZRKRHLutData {
    uint8_t intent_num;
    uint8_t reserved[3];
    uint8_t *pre_pos;
    uint8_t *cal_table[8];
    int16_t grid_num;
    int16_t reserved2;
    // pre-LUT, additional LUT, gray, encode, decode, grid position; two intents each
    uint8_t *tables[12];
};

struct ZRKRHDitherData {
    uint8_t dth_num;
    uint8_t dth_no[8];
    uint8_t reserved0;
    int16_t width[4];
    int16_t height[4];
    int16_t shift[4];
    uint8_t reserved1[2];
    uint8_t *mask[4];
    uint8_t sml_num;
    uint8_t sml_no[16];
    uint8_t reserved2[3];
    uint8_t *sml[8];
};

struct ZRKRHUBECData {
    int32_t ubec_num;
    int16_t blocks_h[4];
    int16_t blocks_v[4];
    uint8_t block_w[4];
    uint8_t block_h[4];
    int16_t shift[4];
    int32_t ubec_no[8];
    uint8_t *tables[16]; // encode, pre-decode, post-decode, order; four each
};

#if defined(__i386__)
static_assert(sizeof(ZRKRHHeader) == 368);
static_assert(offsetof(ZRKRHHeader, dth_offset_h) == 2);
static_assert(offsetof(ZRKRHHeader, min_dot) == 18);
static_assert(offsetof(ZRKRHHeader, intent_num) == 26);
static_assert(offsetof(ZRKRHHeader, pre_pos) == 28);
static_assert(offsetof(ZRKRHHeader, cal_table) == 32);
static_assert(offsetof(ZRKRHHeader, grid_num) == 64);
static_assert(offsetof(ZRKRHHeader, pre_lut) == 68);
static_assert(offsetof(ZRKRHHeader, additional_lut) == 76);
static_assert(offsetof(ZRKRHHeader, gray) == 84);
static_assert(offsetof(ZRKRHHeader, enc) == 92);
static_assert(offsetof(ZRKRHHeader, dec) == 100);
static_assert(offsetof(ZRKRHHeader, grid_pos) == 108);
static_assert(offsetof(ZRKRHHeader, lut) == 116);
static_assert(offsetof(ZRKRHHeader, mphx_lut) == 124);
static_assert(offsetof(ZRKRHHeader, dth_num) == 132);
static_assert(offsetof(ZRKRHHeader, dth_no) == 133);
static_assert(offsetof(ZRKRHHeader, dth_width) == 142);
static_assert(offsetof(ZRKRHHeader, dth_height) == 150);
static_assert(offsetof(ZRKRHHeader, dth_shift) == 158);
static_assert(offsetof(ZRKRHHeader, mask) == 168);
static_assert(offsetof(ZRKRHHeader, sml_num) == 184);
static_assert(offsetof(ZRKRHHeader, sml_no) == 185);
static_assert(offsetof(ZRKRHHeader, sml) == 204);
static_assert(offsetof(ZRKRHHeader, ubec_num) == 236);
static_assert(offsetof(ZRKRHHeader, blocks_h) == 240);
static_assert(offsetof(ZRKRHHeader, blocks_v) == 248);
static_assert(offsetof(ZRKRHHeader, block_w) == 256);
static_assert(offsetof(ZRKRHHeader, block_h) == 260);
static_assert(offsetof(ZRKRHHeader, ubec_shift) == 264);
static_assert(offsetof(ZRKRHHeader, ubec_no) == 272);
static_assert(offsetof(ZRKRHHeader, ubec_enc) == 304);
static_assert(offsetof(ZRKRHHeader, ubec_pre_dec) == 320);
static_assert(offsetof(ZRKRHHeader, ubec_post_dec) == 336);
static_assert(offsetof(ZRKRHHeader, ubec_order) == 352);
static_assert(sizeof(ZRKRHSummary) == 72);
static_assert(offsetof(ZRKRHSummary, lut_plane_code) == 28);
static_assert(offsetof(ZRKRHSummary, duty) == 40);
static_assert(sizeof(ZRKRHData) == 12);
static_assert(sizeof(ZRKRHLutData) == 92);
static_assert(offsetof(ZRKRHLutData, grid_num) == 40);
static_assert(offsetof(ZRKRHLutData, tables) == 44);
static_assert(sizeof(ZRKRHDitherData) == 104);
static_assert(offsetof(ZRKRHDitherData, width) == 10);
static_assert(offsetof(ZRKRHDitherData, mask) == 36);
static_assert(offsetof(ZRKRHDitherData, sml_num) == 52);
static_assert(offsetof(ZRKRHDitherData, sml) == 72);
static_assert(sizeof(ZRKRHUBECData) == 132);
static_assert(offsetof(ZRKRHUBECData, block_w) == 20);
static_assert(offsetof(ZRKRHUBECData, shift) == 28);
static_assert(offsetof(ZRKRHUBECData, ubec_no) == 36);
static_assert(offsetof(ZRKRHUBECData, tables) == 68);
#endif

enum : int32_t {
    kZRKRHInkNum = 7201, // also ZRKGetRHData's null argument
    kZRKRHUnsupportedInkNum = 7211,
    kZRKRHIntentNum = 7212,
    kZRKRHMPHXInkNum = 7213,
    kZRKRHNoMasks = 7214,
    kZRKRHCommonNull = 7220,
    kZRKRHCommonNoMemory = 7221,
    kZRKRHLutNull = 7230,
    kZRKRHLutNoHeader = 7231,
    kZRKRHLutNoMemory = 7233,
    kZRKRHLutNoPreLut = 7234,
    kZRKRHLutNoColourLut = 7235,
    kZRKRHLutNoMPHXLut = 7236,
    kZRKRHLutBadType = 7237,
    kZRKRHDitherNull = 7240,
    kZRKRHDitherFlag = 7241,
    kZRKRHDitherNoHeader = 7242,
    kZRKRHDitherNoMemory = 7243,
    kZRKRHDitherNoMatrix = 7245,
    kZRKRHDutyRange = 7251,  // factors above 4096 without a duty-factor block
    kZRKRHDutyFactor = 7253, // a block factor out of range; also an intent count not 1 or 2
    kZRKRHUBECNull = 7261,
    kZRKRHUBECNoHeader = 7262,
    kZRKRHUBECNoMemory = 7263,
    kZRKRHUBECNone = 7265,
    kZRKRHUBECFlag = 7266,
    kZRKRHDthOffsetV = 7701,
    kZRKRHDthTooMany = 7702,
    kZRKRHDthWidth = 7703,
    kZRKRHDthHeight = 7704,
    kZRKRHDthShiftV = 7705,
    kZRKRHDthMismatch = 7706,
    kZRKRHNo3DLut = 7801,
    kZRKRHNoMPHXLut = 7802,
    kZRKRHSmlTooMany = 7901,
    kZRKRHUBECTooMany = 8501,
    kZRKRHUBECWidth = 8502,
    kZRKRHUBECHeight = 8503,
};

// Builds the record from the read controller's resources (document type 7 selects the
// monochrome-photo LUT); null on failure.
ZRKRHData *ZRKCreateRHData(const ZRKResReadController *rc, const ZRK_HALFTONE_INFO *halftoneInfo,
                           const ZRK_OPTION_INFO *optionInfo, const ZRKJobValues *jobValues,
                           const ZRK_CALLBACK_FUNC *callbacks, size_t calibrationSize, const ZRKClrMgr *clr,
                           ZRKMemMgr *mem, const char *dutyId);
int32_t ZRKGetRHData(const ZRKRHData *rh, ZRKRHHeader **header, int32_t *size);
int32_t ZRKGetRHCommonData(const ZRKRHData *rh, uint8_t **record, int32_t *size, int32_t ignored, ZRKMemMgr *mem);
int32_t ZRKGetRHLutData(const ZRKRHData *rh, ZRKRHLutData **record, int32_t *size, int32_t type, ZRKMemMgr *mem);
int32_t ZRKGetRHDitherData(const ZRKRHData *rh, ZRKRHDitherData **record, int32_t *size, int32_t flag, ZRKMemMgr *mem);
int32_t ZRKGetRHUBECData(const ZRKRHData *rh, ZRKRHUBECData **record, int32_t *size, int32_t flag, ZRKMemMgr *mem);
int32_t ZRKSetABR(ZRKRHData *rh, int32_t value);

// Table writers: the table's size, filled when buf is not null; 0 when it cannot be made. R is the
// output-ink count rounded up to 4; plane[k] the LUT plane of output byte k.
int32_t ZRKGetRHLut(uint8_t *buf, const ZRKPRCL2LutColorData *rec, const int32_t *plane, int32_t r);
int32_t ZRKGetRHPreLut(uint8_t *buf, const ZRKPRCL2LutColorData *rec, const int32_t *plane, int32_t r, int32_t lutInks,
                       const ZRKMemMgr *mem);
int32_t ZRKGetRHGrayData(uint8_t *buf, const ZRKPRCL2LutColorData *rec, const int32_t *plane, int32_t r);
int32_t ZRKGetRHLutMPHX(uint8_t *buf);
int32_t ZRKGetRHPrePos(uint8_t *buf, const ZRKPRCL2LutColorData *rec);
int32_t ZRKGetRHLutEncTable(uint8_t *buf, const ZRKPRCL2LutColorData *rec);
int32_t ZRKGetRHLutDecTable(uint8_t *buf, const ZRKPRCL2LutColorData *rec);
int32_t ZRKGetRHLutGridPosTable(uint8_t *buf, const ZRKPRCL2LutColorData *rec);
int32_t ZRKGetRHLutAdditionalLut(uint8_t *buf, const ZRKPRCL2LutColorData *rec);
int32_t ZRKGetRHSml(uint8_t *buf, const ZRKSmlColorData *record);
int32_t ZRKGetRHCalTable(uint8_t *buf, const ZRKPRCL2SmlDataMgr *sml, int32_t code, int32_t row);
int32_t ZRKGetRHMPHXCalTable(uint8_t *buf);
int32_t ZRKGetDitherMaskData(uint8_t *buf, const ZRKDthSingleInfo *matrix);
int32_t ZRKGetUBECEncTableData(uint8_t *buf, const ZRKUBECDblDecSingleInfo *info);
int32_t ZRKGetUBECPreDecTableData(uint8_t *buf, const ZRKUBECDblDecSingleInfo *info);
int32_t ZRKGetUBECPostDecTableData(uint8_t *buf, const ZRKUBECDblDecSingleInfo *info);
int32_t ZRKGetUBECOrderTableData(uint8_t *buf, const ZRKUBECDblDecSingleInfo *info);
void WriteDotRateHCX41B(uint8_t *buf, const ZRKSmlColorData *record);
void WriteCalTableHCX38B(uint8_t *buf, const int32_t *indexTable);

// 0 when the two tables have the same dot count, weights, gradation count and rates.
int32_t ZRKCheckSMLDotRate(const ZRKSmlColorData *a, const ZRKSmlColorData *b);
// The smallest dot size a three-size table uses (1 to 3), 0 for none or another size count.
int32_t ZRKRHSmallestDotCode(const ZRKSmlColorData *record);

#endif
