// The table set of one halftone-library job: per intent the LUT slice, the SML managers of the
// two SML resources, the dither data and the block-code tables, and the packed user LUT. Built at
// job start from the read controller's resources, which die right after; every table here is a
// copy, so nothing points into them.
#ifndef QRELL_HTLIB_ZRK_PRCL2_DATA_H
#define QRELL_HTLIB_ZRK_PRCL2_DATA_H

#include <cstddef>
#include <cstdint>

#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_records.h"
#include "zrk.h"

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKJobValues;
struct ZRKResReadController;
struct ZRKPRCL2LutSlc;
struct ZRKPRCL2SmlDataMgr;
struct ZRKPRCL2UBECDataMgr;

struct ZRKPRCL2Data {
    ZRKPRCL2LutSlc *lut[2];
    ZRKPRCL2SmlDataMgr *sml[2][2]; // [set][intent]
    ZRKPRCL2DthDataMgr *dth[2];
    ZRKPRCL2UBECDataMgr *ubec[2];
    uint32_t *user_lut;
};

#if defined(__i386__)
static_assert(sizeof(ZRKPRCL2Data) == 11 * 4);
#endif

// What the job's halftone controller asks of the tables: the answers of its layout getters.
struct ZRKHtTableNeeds {
    int32_t need_lut;
    int32_t lut_type;            // 3, 4, 17 or 0
    int32_t lut_grid_num;        // 64 for 3D, 32 for 4D, 256 for monochrome photo
    int32_t lut_grid_info_type;  // 1 when the conversion has LUT grid information
    int32_t colour_convert_mode; // 1 3D, 2 4D, 4 monochrome photo, 5 direct, 6 direct monochrome photo
    int32_t sml_grad_num;
    int32_t need_dth;
    ZRKDthLayout dth;
    int32_t need_ubec;
    int32_t ubec_encode_step;
    int32_t ubec_sml_calib;
    int32_t ubec_table_type;
};

// The needs of the built-in dither-guided binariser for a conversion of the given LUT type.
ZRKHtTableNeeds ZRKBuiltInHtTableNeeds(int32_t lutType, int32_t monochromePhoto);

struct ZRKPRCL2Inputs {
    const ZRKResReadController *rc;
    const ZRKHtTableNeeds *needs;
    const ZRK_HALFTONE_INFO *halftone;
    const ZRK_OPTION_INFO *option;
    const ZRKJobValues *job;
    const ZRK_CALLBACK_FUNC *callbacks;
    size_t calibration_size; // bytes the host really handed over with the calibration blob
    const char *duty_id;
};

enum : int32_t {
    kZRKPRCL2DutyRange = 6151,
    kZRKPRCL2DutyBlock = 6152,
};

ZRKPRCL2Data *ZRKCreatePRCL2Data(const ZRKPRCL2Inputs *in, const ZRKClrMgr *clr, ZRKMemMgr *mem);
// Frees every table of the set (the job start's failure path and the tests).
int32_t ZRKDeletePRCL2Data(ZRKPRCL2Data *data, ZRKMemMgr *mem);

ZRKPRCL2LutColorData *ZRKGetLut3DData(const ZRKPRCL2Data *data, uint32_t intent);
ZRKPRCL2LutColorData *ZRKGetLut4DData(const ZRKPRCL2Data *data, uint32_t intent);
ZRKPRCL2LutMPHXData *ZRKGetLutMPHXData(const ZRKPRCL2Data *data, uint32_t intent);
ZRKPRCL2SmlDataMgr *ZRKGetSmlDataMgr(const ZRKPRCL2Data *data, uint32_t intent, int32_t set);
ZRKPRCL2DthDataMgr *ZRKGetDthDataMgr(const ZRKPRCL2Data *data, uint32_t intent);
ZRKPRCL2UBECDataMgr *ZRKGetUBECDataMgr(const ZRKPRCL2Data *data, uint32_t intent);
uint32_t *ZRKGetLutUserData(const ZRKPRCL2Data *data);
int32_t ZRKCheckCoordinationSml(const ZRKPRCL2Data *data, uint32_t intent);

#endif
