// Colour manager: which inks a job uses and in which order (output inks, LUT planes, real inks,
// halftone colours), built from the constant ink-set tables keyed by the colour-set id.
#ifndef QRELL_HTLIB_ZRK_CLR_MGR_H
#define QRELL_HTLIB_ZRK_CLR_MGR_H

#include <cstdint>

struct ZRKMemMgr;

constexpr int32_t kZRKMaxInks = 12;

// Rows returned by the table lookups point at the row's count, followed by its codes.
struct ZRKClrMgr {
    const int32_t *base_row;      // BaseOutputTable row: count, codes[12]
    int32_t dot_num[kZRKMaxInks]; // dot-size count per output ink
    int32_t dth_off_order[kZRKMaxInks];
    int32_t real_num;
    int32_t real_codes[kZRKMaxInks]; // black placeholder replaced by the mode's black ink code
    int32_t ht_num;
    int32_t ht_codes[kZRKMaxInks]; // 257 and 258 are the upper colours of codes 1 and 2
    const int32_t *lut_row;        // LutTable row: count, codes[12]
};

#if defined(__i386__)
static_assert(sizeof(ZRKClrMgr) == 52 * 4);
#endif

enum : int32_t { kZRKClrMgrNull = 3301 };

ZRKClrMgr *ZRKCreateClrMgr(int32_t color_set_id, int32_t out_bit, int32_t black_ink_code, ZRKMemMgr *mgr);
int32_t ZRKDeleteClrMgr(ZRKClrMgr *clr, ZRKMemMgr *mgr);

const int32_t *ZRKGetBaseOutputTable(int32_t id);
const int32_t *ZRKGetLutTable(int32_t id);
const int32_t *ZRKGetSpecialOutputTable(int32_t id);
const int32_t *ZRKGetSpecialHalftoneTable(int32_t id);
const int32_t *ZRKGetSpecialDotTable(int32_t id, int32_t out_bit);

int32_t ZRKGetOutputColorNum(const ZRKClrMgr *m);
int32_t ZRKGetOutputColorCode(const ZRKClrMgr *m, int32_t i);
int32_t ZRKGetOutputColorOrder(const ZRKClrMgr *m, int32_t code);
int32_t ZRKGetOutputDotNum(const ZRKClrMgr *m, int32_t i);
int32_t ZRKGetOutputDthOffOrder(const ZRKClrMgr *m, int32_t i);
int32_t ZRKGetOutputColorOrderByDthOff(const ZRKClrMgr *m, int32_t v);
int32_t ZRKGetLutColorNum(const ZRKClrMgr *m);
int32_t ZRKGetLutColorCode(const ZRKClrMgr *m, int32_t i);
int32_t ZRKGetLutColorOrder(const ZRKClrMgr *m, int32_t code);
int32_t ZRKGetRealOutputColorNum(const ZRKClrMgr *m);
int32_t ZRKGetRealOutputColorCode(const ZRKClrMgr *m, int32_t i);
int32_t ZRKGetRealOutputColorOrder(const ZRKClrMgr *m, int32_t code);
int32_t ZRKGetHalftoneColorNum(const ZRKClrMgr *m);
int32_t ZRKGetHalftoneColorCode(const ZRKClrMgr *m, int32_t i);
int32_t ZRKIsV6UpperColor(const ZRKClrMgr *m, int32_t code);
int32_t ZRKGetOutputColorOrderByHalftoneIndex(const ZRKClrMgr *m, int32_t i);
int32_t ZRKGetHalftoneColorOrder(const ZRKClrMgr *m, int32_t code);

#endif
