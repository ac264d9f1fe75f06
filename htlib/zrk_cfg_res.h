// Correction-mode configuration resource: which positions of the correction-ID list apply to
// which output ink and dot size, per correction mode (two keys and two names).
#ifndef QRELL_HTLIB_ZRK_CFG_RES_H
#define QRELL_HTLIB_ZRK_CFG_RES_H

#include <cstddef>
#include <cstdint>

#include "htlib/zrk_host_funcs.h"

struct ZRKMemMgr;
struct ZRKClrMgr;

struct ZRKCfgResParser {
    const uint8_t *resource;
    const uint8_t *names1;
    const uint8_t *names2;
    const uint8_t *records;
    int32_t value_size; // 1 or 2
};

struct ZRKCorrectOffset {
    int32_t count;
    int32_t values[4];
};

enum : int32_t {
    kZRKCfgNullParser = 4701,
    kZRKCfgBadSignature = 4751,
    kZRKCfgBadVersion = 4752,
    kZRKCfgDuplicateName1 = 4753,
    kZRKCfgDuplicateName2 = 4754,
    kZRKCfgDuplicateRecord = 4755,
    kZRKCfgBadValueCount = 4756,
    kZRKCfgBadEntry = 4757,
};

// Every name table, record and data block is checked against the size here, so that the search
// and the offset reader can follow them without further checks.
ZRKCfgResParser *ZRKCreateCfgResParser(const uint8_t *res, size_t size, ZRKStrncmpFunc strncmp_fn, ZRKMemMgr *mgr);
int32_t ZRKDeleteCfgResParser(ZRKCfgResParser *p, ZRKMemMgr *mgr);
const uint8_t *ZRKSearchCorrectMode(const ZRKCfgResParser *p, int32_t key1, int32_t key2, const char *name1,
                                    const char *name2, ZRKStrncmpFunc strncmp_fn);
int32_t ZRKGetIdPosSize(const ZRKCfgResParser *p);
// value_size must be the parser's (ZRKGetIdPosSize): the block was checked for that size.
ZRKCorrectOffset ZRKGetCorrectOffset(const uint8_t *block, int32_t ink_code, int32_t dot, int32_t value_size,
                                     const ZRKClrMgr *clr);

#endif
