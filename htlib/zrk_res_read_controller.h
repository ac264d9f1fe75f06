// Per-job resource read controller: finds the print mode's row in the index table, reads and
// parses every resource of one or two intents once, and hands the parsers to the builders of the
// per-job tables. The job start deletes it again.
#ifndef QRELL_HTLIB_ZRK_RES_READ_CONTROLLER_H
#define QRELL_HTLIB_ZRK_RES_READ_CONTROLLER_H

#include <cstdint>

#include "htlib/zrk_host_funcs.h"
#include "zrk.h"

struct ZRKMemMgr;
struct ZRKClrMgr;
struct ZRKResMgr;
struct ZRKIndexResParser;
struct ZRKIndexInfo;
struct ZRKLutResParser;
struct ZRKSmlResParser;
struct ZRKRateResParser;
struct ZRKDthResMgr;
struct ZRKCfgResParser;

// The two-element arrays have one slot per intent, with intent 0 in slot 0, so code that walks
// them has to stop at intent_count and cope with null slots.
struct ZRKResReadController {
    ZRKResMgr *cache;
    ZRKIndexResParser *index;
    int32_t intent_count;
    ZRKIndexInfo *info[2];
    ZRKLutResParser *lut[2];
    ZRKSmlResParser *sml[2];
    ZRKSmlResParser *sml2[2];
    ZRKRateResParser *rate[2];
    ZRKDthResMgr *dth[2];
    // One pointer serves the whole job, where the LUT, SML, rate and dither members have a slot
    // per intent.
    ZRKCfgResParser *cfg;
    ZRKStrncmpFunc strncmp_fn;
    ZRKStrcmpFunc strcmp_fn;
    ZRKAtoiFunc atoi_fn;
    ZRKStrcpyFunc strcpy_fn;
    ZRKMemcmpFunc memcmp_fn;
    ZRKStrlenFunc strlen_fn;
    ZRKMemMgr *mgr;
};

constexpr int32_t kZRKConfigResourceId = 991;

// Each code has an explicit value and some numbers, such as 4123 and 4130, are skipped, so adding
// or reordering names leaves the other values unchanged.
enum : int32_t {
    kZRKRrcNullController = 4101,
    kZRKRrcNoIndex = 4102,
    kZRKRrcBadIndex = 4103,
    kZRKRrcNullArgument = 4111,
    kZRKRrcNoIntent = 4112,
    kZRKRrcNoIndexInfo = 4113,
    kZRKRrcNoLut = 4114,
    kZRKRrcBadLut = 4115,
    kZRKRrcNoSml = 4116,
    kZRKRrcBadSml = 4117,
    kZRKRrcNoSml2 = 4118,
    kZRKRrcBadSml2 = 4119,
    kZRKRrcNoRate = 4120,
    kZRKRrcBadRate = 4121,
    kZRKRrcBadDither = 4122,
    kZRKRrcBadConfig = 4124,
    kZRKRrcLutDiffers = 4125,
    kZRKRrcSmlDiffers = 4126,
    kZRKRrcSml2Differs = 4127,
    kZRKRrcRateDiffers = 4128,
    kZRKRrcDitherDiffers = 4129,
    kZRKRrcNoMatch = 4131,
    kZRKRrcManyMatches = 4132,
    kZRKRrcBadInfo = 4133,
    kZRKRrcNoMatch2 = 4134,
    kZRKRrcManyMatches2 = 4135,
    kZRKRrcBadInfo2 = 4136,
    kZRKRrcNullDelete = 4141,
    kZRKSlotNoMatch = 4151,
    kZRKSlotManyMatches = 4152,
    kZRKSlotNoMatch2 = 4153,
    kZRKSlotResourceDiffers = 4154,
    kZRKSlotNoCache = 9023,
};

ZRKResReadController *ZRKCreateResReadController(const ZRK_CALLBACK_FUNC *cb, ZRKMemMgr *mgr);
int32_t ZRKFindPrintMode(ZRKResReadController *c, const ZRK_HALFTONE_INFO *ht, const ZRK_OPTION_INFO *opt);
int32_t ZRKGetBlackInkCode(const ZRKResReadController *c);
int32_t ZRKReadAllResource(ZRKResReadController *c, const ZRKClrMgr *clr);
int32_t ZRKDeleteResReadController(ZRKResReadController *c);
int32_t ZRKCheckSwitchResource(int32_t kind);

// ZRKCreateRHData gives up unless this returns 1 or 2, because its job tables have two places per
// kind.
int32_t ZRKGetIntentNum(const ZRKResReadController *c);
// A null result need not end the job: the RH table builder skips that intent and fails only when
// intent 0 is left without a LUT.
ZRKLutResParser *ZRKGetLutParser(const ZRKResReadController *c, int32_t intent);
ZRKSmlResParser *ZRKGetSmlParser(const ZRKResReadController *c, int32_t intent, int32_t set);
ZRKRateResParser *ZRKGetRateParser(const ZRKResReadController *c, int32_t intent);
// The RH builder asks here first and creates dither tables just for an intent with a manager;
// without those of intent 0 it fails.
ZRKDthResMgr *ZRKGetDthResMgr(const ZRKResReadController *c, int32_t intent);
int32_t ZRKGetDthResMgrAreaNum(const ZRKResReadController *c, int32_t intent);
ZRKCfgResParser *ZRKGetCfgRateParser(const ZRKResReadController *c, int32_t intent);
const char *ZRKGetInkSetStr(const ZRKResReadController *c, int32_t intent);
const char *ZRKGetMicroStr(const ZRKResReadController *c, int32_t intent);
// The RH summary takes this value and the one for 255 from intent 0, even for a job of two
// intents.
int32_t ZRKGetDblGamma0(const ZRKResReadController *c, int32_t intent);
int32_t ZRKGetDblGamma255(const ZRKResReadController *c, int32_t intent);

#endif
