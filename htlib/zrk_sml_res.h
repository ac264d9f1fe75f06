// SML resource: per ink the dot-size rates of every input level, the dot weights and the
// double-gamma pair. The parser checks the table chain once and keeps pointers into the resource.
#ifndef QRELL_HTLIB_ZRK_SML_RES_H
#define QRELL_HTLIB_ZRK_SML_RES_H

#include <cstddef>
#include <cstdint>

#include "htlib/zrk_host_funcs.h"

struct ZRKMemMgr;

constexpr int32_t kZRKSmlMaxDots = 6;
// Highest rate accepted, inclusive: creation refuses a resource holding 4081 or more.
constexpr int32_t kZRKSmlFullScale = 4080;

struct ZRKSmlInkRecord {
    // Not owned: points at dot_num x grad_num entries inside the resource, all levels of dot 0
    // first.
    const uint8_t *rate_table;
    int32_t max_value;
    // Distance between entries; the rate is in the first two bytes and further bytes are skipped.
    int32_t bytes_per_entry;
    int32_t grad_num;
    int32_t dot_num;
    // Stored weights divided by 10; creation writes the first dot_num elements.
    int32_t weight[kZRKSmlMaxDots];
    int32_t dbl_gamma0;
    int32_t dbl_gamma255;
};

struct ZRKSmlResParser {
    int32_t ink_count;
    // codes[i] belongs to inks[i]; slots from ink_count on hold -1.
    int32_t codes[12];
    ZRKSmlInkRecord inks[12];
};

#if defined(__i386__)
// The count and 12 codes make 13 words, and each of the 12 records has 13 more: 169 words or 676
// bytes.
static_assert(sizeof(ZRKSmlResParser) == (13 + 12 * 13) * 4);
#endif

enum : int32_t {
    kZRKSmlNullParser = 4501,
    kZRKSmlBadSignature = 4551,
    kZRKSmlBadVersion = 4552,
    kZRKSmlBadInkRecord = 4553,
    kZRKSmlBadDotNum = 4554,
    kZRKSmlNoDotInfo = 4555,
    kZRKSmlNoWeight = 4556,
    kZRKSmlNoDblGamma = 4557,
};

ZRKSmlResParser *ZRKCreateSmlResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr);
int32_t ZRKDeleteSmlResParser(ZRKSmlResParser *p, ZRKMemMgr *mgr);

int32_t ZRKGetSmlGradNum(const ZRKSmlResParser *p, int32_t ink_code);
int32_t ZRKGetSmlMaxValue(const ZRKSmlResParser *p, int32_t ink_code);
int32_t ZRKGetSmlDotNum(const ZRKSmlResParser *p, int32_t ink_code);
int32_t ZRKGetSmlDotWeight(const ZRKSmlResParser *p, int32_t ink_code, int32_t dot);
int32_t ZRKGetSmlGenerateRate(const ZRKSmlResParser *p, int32_t ink_code, int32_t dot, int32_t level);
int32_t ZRKGetSmlDoubleGamma0(const ZRKSmlResParser *p, int32_t ink_code);
int32_t ZRKGetSmlDoubleGamma255(const ZRKSmlResParser *p, int32_t ink_code);

#endif
