// Print-mode index table: the halftone library's table of contents. One text row per print mode
// names that mode's LUT, SML, rate and dither resources; the name lists turn the row's names into
// the numbers that the halftone request carries.
#ifndef QRELL_HTLIB_ZRK_INDEX_RES_H
#define QRELL_HTLIB_ZRK_INDEX_RES_H

#include <cstddef>
#include <cstdint>

#include "htlib/zrk_host_funcs.h"
#include "zrk.h"

struct ZRKMemMgr;

constexpr int32_t kZRKIndexTextSize = 32;

// One parsed data row; -1 where the column is absent or not an unsigned decimal number.
struct ZRKIndexRow {
    int32_t lut_id;        // "CMM-ID"
    int32_t rate_id;       // "INK-ID"
    int32_t csml_id;       // "cSMB-ID"
    int32_t msml_id;       // "mSMB-ID"
    int32_t sml_id;        // "SMB-ID"
    int32_t bsml_id;       // "bSMB-ID"
    int32_t dth_switch_id; // "ubec_dither"
    int32_t dth_offset_id; // "ubec_vinfo"
    char ink_set[kZRKIndexTextSize];
    char micro[kZRKIndexTextSize];
    int32_t halftone; // position in the Halftone names
    int32_t media;    // number of the media name
    int32_t h_res;
    int32_t v_res;
    int32_t doc_type_color; // position in the colour DocType names
    int32_t doc_type_mono;  // position in the monochrome DocType names
    int32_t sub_type;
    int32_t out_bit;
    int32_t c_dbl_gamma0;
    int32_t c_dbl_gamma255;
    int32_t m_dbl_gamma0;
    int32_t m_dbl_gamma255;
};

struct ZRKIndexResParser {
    ZRKIndexRow *rows;
    int32_t row_count;
};

struct ZRKIndexRowRef {
    const ZRKIndexRow *row;
    int32_t color_set_id;
};

struct ZRKIndexInfo {
    int32_t lut_id;
    int32_t rate_id;
    int32_t sml_id;
    int32_t sml2_id;
    int32_t dth_switch_id;
    int32_t dth_offset_id;
    char ink_set[kZRKIndexTextSize];
    char micro[kZRKIndexTextSize];
    int32_t black_ink_code;
    int32_t dbl_gamma0;
    int32_t dbl_gamma255;
};

#if defined(__i386__)
static_assert(sizeof(ZRKIndexRow) == 36 * 4);
#endif

enum : int32_t {
    kZRKIndexNullParser = 4201,
    kZRKIndexNullInfo = 4301,
    kZRKIndexTooManyLines = 4251,
    kZRKIndexTooManyFields = 4252,
    kZRKIndexTooManyMedia = 4253,
    kZRKIndexTooManyDocTypes = 4254,
};

// Field types of ZRKGetIndexData / ZRKGetIndexString.
enum : int32_t {
    kZRKIndexLutId = 1,
    kZRKIndexRateId = 2,
    kZRKIndexSmlId = 3,
    kZRKIndexSml2Id = 4,
    kZRKIndexSwitchId = 5,
    kZRKIndexOffsetId = 6,
    kZRKIndexInkSet = 7,
    kZRKIndexMicro = 8,
    kZRKIndexBlackInk = 9,
    kZRKIndexDblGamma0 = 10,
    kZRKIndexDblGamma255 = 11,
};

// The text ends at its size or at its first zero byte, whichever comes first.
ZRKIndexResParser *ZRKCreateIndexResParser(const uint8_t *text, size_t size, ZRKMemMgr *mgr, ZRKStrcmpFunc strcmp_fn,
                                           ZRKStrcpyFunc strcpy_fn, ZRKAtoiFunc atoi_fn, ZRKStrlenFunc strlen_fn);
int32_t ZRKDeleteIndexResParser(ZRKIndexResParser *parser, ZRKMemMgr *mgr);

int32_t ZRKCountMatchedMode(const ZRKIndexResParser *parser, int32_t color_set_id, int32_t media, int32_t doc_type,
                            int32_t sub_type, int32_t halftone, int32_t h_res, int32_t v_res, int32_t out_bit);
int32_t ZRKGetMatchedPrintMode(const ZRKIndexResParser *parser, const ZRK_HALFTONE_INFO *info);
ZRKIndexRowRef ZRKSearchPrintMode(const ZRKIndexResParser *parser, int32_t color_set_id, int32_t media,
                                  int32_t doc_type, int32_t sub_type, int32_t halftone, int32_t h_res, int32_t v_res,
                                  int32_t out_bit, int32_t n);
int32_t ZRKGetIndexData(ZRKIndexRowRef ref, ZRKAtoiFunc atoi_fn, int32_t type);
void ZRKGetIndexString(ZRKIndexRowRef ref, int32_t type, char *out, ZRKStrcpyFunc strcpy_fn);
ZRKIndexInfo *ZRKCreateIndexInfo(const ZRKIndexResParser *parser, const ZRK_HALFTONE_INFO *info, int32_t n,
                                 ZRKMemMgr *mgr, ZRKStrcpyFunc strcpy_fn, ZRKAtoiFunc atoi_fn);
int32_t ZRKDeleteIndexInfo(ZRKIndexInfo *info, ZRKMemMgr *mgr);

#endif
