/*
 * Turns a print mode into the parsed resources of one or two intents. ZRKFindPrintMode has to
 * succeed first: it looks up the index entry of each document type and sets the intent count, and
 * ZRKReadAllResource then follows the ids found there to the LUT, SML, rate and dither resources
 * and adds the configuration. The bytes belong to one shared cache, and a second intent with the
 * same id reuses the first one's parser object. The per-intent getters answer null, 0 or -1 for an
 * intent beyond the count.
 */
#include "htlib/zrk_res_read_controller.h"

#include "htlib/zrk_cfg_res.h"
#include "htlib/zrk_dth_res_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_index_res.h"
#include "htlib/zrk_lut_res.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_rate_res.h"
#include "htlib/zrk_res_mgr.h"
#include "htlib/zrk_sml_res.h"

namespace {

// Which resources the second intent may take from another resource than the first.
constexpr int32_t SwitchResouceInfo[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {-1, -1}};

bool InRange(const ZRKResReadController *c, int32_t intent)
{
    // After a single-intent lookup intent 1 is refused, although its array slot exists; the fixed
    // 2 guards the arrays themselves.
    return c != nullptr && intent >= 0 && intent < c->intent_count && intent < 2;
}

ZRKLutResParser *ReadLut(ZRKResReadController *c, int32_t id, int32_t *rc)
{
    uint32_t size = 0;
    const uint8_t *res = ZRKGetResource(c->cache, id, kZRKResLut, &size);
    // This code also covers a resource that could not be unpacked, because ZRKGetResource drops
    // the reason. *rc is written on failure only.
    if (res == nullptr) {
        *rc = kZRKRrcNoLut;
        return nullptr;
    }
    ZRKLutResParser *p = ZRKCreateLutResParser(res, size, c->strncmp_fn, c->atoi_fn, c->memcmp_fn, c->mgr);
    if (p == nullptr) *rc = kZRKRrcBadLut;
    return p;
}

// Serves both SML sets; the caller passes the pair of codes so that an error tells which set
// failed.
ZRKSmlResParser *ReadSml(ZRKResReadController *c, int32_t id, int32_t no_code, int32_t bad_code, int32_t *rc)
{
    uint32_t size = 0;
    const uint8_t *res = ZRKGetResource(c->cache, id, kZRKResSml, &size);
    if (res == nullptr) {
        *rc = no_code;
        return nullptr;
    }
    ZRKSmlResParser *p = ZRKCreateSmlResParser(res, size, c->strncmp_fn, c->mgr);
    if (p == nullptr) *rc = bad_code;
    return p;
}

ZRKRateResParser *ReadRate(ZRKResReadController *c, int32_t id, int32_t *rc)
{
    uint32_t size = 0;
    const uint8_t *res = ZRKGetResource(c->cache, id, kZRKResRate, &size);
    if (res == nullptr) {
        *rc = kZRKRrcNoRate;
        return nullptr;
    }
    ZRKRateResParser *p = ZRKCreateRateResParser(res, size, c->strncmp_fn, c->mgr);
    if (p == nullptr) *rc = kZRKRrcBadRate;
    return p;
}

// Records the slot error and hands the code back, so that a caller can report and return in one
// statement.
int32_t Differs(int32_t code)
{
    ZRKFail(kZRKSlotResourceDiffers);
    return code;
}

// Keeps the earliest error. The second argument is evaluated before the call, so a deletion passed
// here runs even when an earlier one has failed.
int32_t FirstError(int32_t current, int32_t rc)
{
    return current != 0 ? current : rc;
}

} // namespace

int32_t ZRKCheckSwitchResource(int32_t kind)
{
    // LUT and SML yield 1, the other listed kinds 0. An unknown kind yields -1, which callers
    // testing for 1 treat as not allowed.
    for (const auto &row : SwitchResouceInfo) {
        if (row[0] == -1) break;
        if (row[0] == kind) return row[1];
    }
    return -1;
}

ZRKResReadController *ZRKCreateResReadController(const ZRK_CALLBACK_FUNC *cb, ZRKMemMgr *mgr)
{
    if (cb == nullptr) return nullptr;
    ZRKResMgr *cache = ZRKCreateResMgr(cb->get_resource, cb->free_resource, cb->context, cb->memcpy, mgr);
    if (cache == nullptr) {
        ZRKFail(kZRKSlotNoCache);
        return nullptr;
    }
    auto *c = ZRKAllocArray<ZRKResReadController>(mgr);
    if (c == nullptr) return nullptr;
    // The function pointers are copied, so cb itself need not outlive this call; the host context
    // kept by the cache must stay usable for later requests.
    c->cache = cache;
    c->strncmp_fn = cb->strncmp;
    c->strcmp_fn = cb->strcmp;
    c->atoi_fn = cb->atoi;
    c->strcpy_fn = cb->strcpy;
    c->memcmp_fn = cb->memcmp;
    c->strlen_fn = cb->strlen;
    c->mgr = mgr;
    return c;
}

int32_t ZRKFindPrintMode(ZRKResReadController *c, const ZRK_HALFTONE_INFO *ht, const ZRK_OPTION_INFO *opt)
{
    if (c == nullptr || ht == nullptr) return kZRKRrcNullController;
    uint32_t size = 0;
    const uint8_t *text = ZRKGetResource(c->cache, 0, kZRKResIndex, &size);
    if (text == nullptr) return kZRKRrcNoIndex;
    c->index = ZRKCreateIndexResParser(text, size, c->mgr, c->strcmp_fn, c->strcpy_fn, c->atoi_fn, c->strlen_fn);
    if (c->index == nullptr) return kZRKRrcBadIndex;

    // No match and several matches are separate errors, since neither settles which resource ids
    // to use.
    const int32_t matches = ZRKGetMatchedPrintMode(c->index, ht);
    if (matches == 0) {
        ZRKFail(kZRKSlotNoMatch);
        return kZRKRrcNoMatch;
    }
    if (matches > 1) {
        ZRKFail(kZRKSlotManyMatches);
        return kZRKRrcManyMatches;
    }
    c->info[0] = ZRKCreateIndexInfo(c->index, ht, 1, c->mgr, c->strcpy_fn, c->atoi_fn);
    if (c->info[0] == nullptr) return kZRKRrcBadInfo;

    const int32_t second = opt != nullptr ? opt->second_doc_type : -1;
    // A missing option block, a second type of -1 and a repeat of the first type each mean a
    // single intent, so the same mode is not looked up twice.
    if (second == -1 || second == ht->doc_type) {
        c->intent_count = 1;
        c->info[1] = nullptr;
        return 0;
    }
    // The second lookup works on a copy with only the document type replaced: both intents share
    // the other settings, and the caller's record stays untouched.
    ZRK_HALFTONE_INFO other = *ht;
    other.doc_type = second;
    const int32_t matches2 = ZRKGetMatchedPrintMode(c->index, &other);
    if (matches2 == 0) {
        ZRKFail(kZRKSlotNoMatch2);
        return kZRKRrcNoMatch2;
    }
    if (matches2 > 1) {
        ZRKFail(kZRKSlotManyMatches);
        return kZRKRrcManyMatches2;
    }
    c->info[1] = ZRKCreateIndexInfo(c->index, &other, 1, c->mgr, c->strcpy_fn, c->atoi_fn);
    if (c->info[1] == nullptr) return kZRKRrcBadInfo2;
    // Set only once both infos exist, so a failed second lookup never announces two intents.
    c->intent_count = 2;
    return 0;
}

int32_t ZRKGetBlackInkCode(const ZRKResReadController *c)
{
    if (c == nullptr || c->info[0] == nullptr) return -1;
    // Comes from the first intent's index info, so it is available after ZRKFindPrintMode, before
    // the resources are read.
    return c->info[0]->black_ink_code;
}

int32_t ZRKReadAllResource(ZRKResReadController *c, const ZRKClrMgr *clr)
{
    if (c == nullptr || clr == nullptr) return kZRKRrcNullArgument;
    if (c->intent_count == 0) return kZRKRrcNoIntent;
    const ZRKIndexInfo *i0 = c->info[0];
    if (i0 == nullptr) return kZRKRrcNoIndexInfo;
    int32_t rc = 0;

    // Each parser is stored in the controller as it is created. A later failure returns without
    // freeing anything, and ZRKDeleteResReadController releases what was read so far.
    if ((c->lut[0] = ReadLut(c, i0->lut_id, &rc)) == nullptr) return rc;
    if ((c->sml[0] = ReadSml(c, i0->sml_id, kZRKRrcNoSml, kZRKRrcBadSml, &rc)) == nullptr) return rc;
    // An id of -1 means that the mode has no such resource and is no error; the LUT and the first
    // SML resource have no such exemption.
    if (i0->sml2_id != -1 && (c->sml2[0] = ReadSml(c, i0->sml2_id, kZRKRrcNoSml2, kZRKRrcBadSml2, &rc)) == nullptr)
        return rc;
    if (i0->rate_id != -1 && (c->rate[0] = ReadRate(c, i0->rate_id, &rc)) == nullptr) return rc;
    // Dither data is named by two ids, so its manager receives the cache instead of the bytes of
    // one resource.
    c->dth[0] = ZRKCreateDthResMgr(i0->dth_switch_id, i0->dth_offset_id, clr, c->strncmp_fn, c->cache, c->mgr);
    if (c->dth[0] == nullptr) return kZRKRrcBadDither;

    if (c->intent_count == 2) {
        const ZRKIndexInfo *i1 = c->info[1];
        if (i1 == nullptr) return kZRKRrcNoIndexInfo;
        // The pattern for the second intent: an equal id shares the object, a different one is
        // read only if the switch table permits that kind.
        if (i1->lut_id == i0->lut_id)
            c->lut[1] = c->lut[0];
        else if (ZRKCheckSwitchResource(kZRKResLut) != 1)
            return kZRKRrcLutDiffers;
        else if ((c->lut[1] = ReadLut(c, i1->lut_id, &rc)) == nullptr)
            return rc;

        if (i1->sml_id == i0->sml_id)
            c->sml[1] = c->sml[0];
        else if (ZRKCheckSwitchResource(kZRKResSml) != 1)
            return Differs(kZRKRrcSmlDiffers);
        else if ((c->sml[1] = ReadSml(c, i1->sml_id, kZRKRrcNoSml, kZRKRrcBadSml, &rc)) == nullptr)
            return rc;

        // Either intent may have a second SML resource without the other: a first id of -1 simply
        // counts as different, which the table permits for SML.
        if (i1->sml2_id != -1) {
            if (i1->sml2_id == i0->sml2_id)
                c->sml2[1] = c->sml2[0];
            else if (ZRKCheckSwitchResource(kZRKResSml) != 1)
                return Differs(kZRKRrcSml2Differs);
            else if ((c->sml2[1] = ReadSml(c, i1->sml2_id, kZRKRrcNoSml2, kZRKRrcBadSml2, &rc)) == nullptr)
                return rc;
        }
        // The table does not permit different rates, so a rate id on the second intent fails if
        // the first has -1 or another id. The reverse passes: a second intent with -1 skips this
        // block.
        if (i1->rate_id != -1) {
            if (i1->rate_id == i0->rate_id)
                c->rate[1] = c->rate[0];
            else if (ZRKCheckSwitchResource(kZRKResRate) != 1)
                return Differs(kZRKRrcRateDiffers);
            else if ((c->rate[1] = ReadRate(c, i1->rate_id, &rc)) == nullptr)
                return rc;
        }

        const bool same_switch = i1->dth_switch_id == i0->dth_switch_id;
        const bool same_offset = i1->dth_offset_id == i0->dth_offset_id;
        // The matrix permission governs the switch id. If both ids differ, both permissions are
        // needed; the table now gives 0 for each, so any difference ends in kZRKRrcDitherDiffers.
        const bool matrix_may_differ = ZRKCheckSwitchResource(kZRKResDitherMatrix) == 1;
        const bool offset_may_differ = ZRKCheckSwitchResource(kZRKResDitherOffset) == 1;
        if (same_switch && same_offset) {
            c->dth[1] = c->dth[0];
        } else if ((matrix_may_differ && same_offset) || (offset_may_differ && (same_switch || matrix_may_differ))) {
            c->dth[1] = ZRKCreateDthResMgr(i1->dth_switch_id, i1->dth_offset_id, clr, c->strncmp_fn, c->cache, c->mgr);
            if (c->dth[1] == nullptr) return kZRKRrcBadDither;
        } else {
            return Differs(kZRKRrcDitherDiffers);
        }
    }

    // The configuration resource is optional: a host without it is no error, but a resource
    // that is there and cannot be read or parsed is.
    uint32_t size = 0;
    int32_t failure = 0;
    // Only this read needs the reason for a null result, hence ZRKGetResourceEx.
    const uint8_t *cfg = ZRKGetResourceEx(c->cache, kZRKConfigResourceId, kZRKResConfig, &size, &failure);
    if (cfg != nullptr) {
        c->cfg = ZRKCreateCfgResParser(cfg, size, c->strncmp_fn, c->mgr);
        if (c->cfg == nullptr) return kZRKRrcBadConfig;
    } else if (failure != kZRKResAbsent) {
        return kZRKRrcBadConfig;
    }
    return 0;
}

int32_t ZRKDeleteResReadController(ZRKResReadController *c)
{
    if (c == nullptr) return kZRKRrcNullDelete;
    ZRKMemMgr *mgr = c->mgr;
    // The cache goes first and takes the resource bytes with it, so the deletions below must not
    // read a parser's resource, nor may the dither manager's deletion use the cache.
    int32_t first = ZRKDeleteResMgr(c->cache);
    if (c->index != nullptr) first = FirstError(first, ZRKDeleteIndexResParser(c->index, mgr));
    for (int32_t i = 0; i < 2; ++i) {
        // Slot 1 may hold the same object as slot 0, which was freed in the first round. Slot 0
        // keeps its old pointer because this comparison still needs it; clearing it would cause a
        // double free.
        const bool shared_info = i == 1 && c->info[1] == c->info[0];
        if (c->info[i] != nullptr && !shared_info) first = FirstError(first, ZRKDeleteIndexInfo(c->info[i], mgr));
        if (c->lut[i] != nullptr && !(i == 1 && c->lut[1] == c->lut[0]))
            first = FirstError(first, ZRKDeleteLutResParser(c->lut[i], mgr));
        if (c->sml[i] != nullptr && !(i == 1 && c->sml[1] == c->sml[0]))
            first = FirstError(first, ZRKDeleteSmlResParser(c->sml[i], mgr));
        if (c->sml2[i] != nullptr && !(i == 1 && c->sml2[1] == c->sml2[0]))
            first = FirstError(first, ZRKDeleteSmlResParser(c->sml2[i], mgr));
        if (c->rate[i] != nullptr && !(i == 1 && c->rate[1] == c->rate[0]))
            first = FirstError(first, ZRKDeleteRateResParser(c->rate[i], mgr));
        if (c->dth[i] != nullptr && !(i == 1 && c->dth[1] == c->dth[0]))
            first = FirstError(first, ZRKDeleteDthResMgr(c->dth[i], mgr));
    }
    if (c->cfg != nullptr) first = FirstError(first, ZRKDeleteCfgResParser(c->cfg, mgr));
    // The controller is freed last, since the loop reads its slots, and through the manager
    // pointer saved at the top.
    return FirstError(first, ZRKFreeMem(mgr, c));
}

int32_t ZRKGetIntentNum(const ZRKResReadController *c)
{
    return c ? c->intent_count : 0;
}
ZRKLutResParser *ZRKGetLutParser(const ZRKResReadController *c, int32_t intent)
{
    return InRange(c, intent) ? c->lut[intent] : nullptr;
}
ZRKSmlResParser *ZRKGetSmlParser(const ZRKResReadController *c, int32_t intent, int32_t set)
{
    // Set 0 is the first SML resource, set 1 the optional second, so null for set 1 can simply
    // mean that the mode has none.
    if (!InRange(c, intent)) return nullptr;
    if (set == 0) return c->sml[intent];
    if (set == 1) return c->sml2[intent];
    return nullptr;
}
ZRKRateResParser *ZRKGetRateParser(const ZRKResReadController *c, int32_t intent)
{
    return InRange(c, intent) ? c->rate[intent] : nullptr;
}
ZRKDthResMgr *ZRKGetDthResMgr(const ZRKResReadController *c, int32_t intent)
{
    return InRange(c, intent) ? c->dth[intent] : nullptr;
}
int32_t ZRKGetDthResMgrAreaNum(const ZRKResReadController *c, int32_t intent)
{
    return InRange(c, intent) ? ZRKGetDthResAreaNum(c->dth[intent]) : -1;
}
ZRKCfgResParser *ZRKGetCfgRateParser(const ZRKResReadController *c, int32_t intent)
{
    // Both intents get the same parser; the intent only decides whether there is an answer. Null
    // also stands for a host without a configuration.
    return InRange(c, intent) ? c->cfg : nullptr;
}
const char *ZRKGetInkSetStr(const ZRKResReadController *c, int32_t intent)
{
    return InRange(c, intent) && c->info[intent] ? c->info[intent]->ink_set : nullptr;
}
const char *ZRKGetMicroStr(const ZRKResReadController *c, int32_t intent)
{
    return InRange(c, intent) && c->info[intent] ? c->info[intent]->micro : nullptr;
}
int32_t ZRKGetDblGamma0(const ZRKResReadController *c, int32_t intent)
{
    // A result of 0 can be the stored value or a missing info, and the caller cannot tell which;
    // the same holds for the getter below.
    return InRange(c, intent) && c->info[intent] ? c->info[intent]->dbl_gamma0 : 0;
}
int32_t ZRKGetDblGamma255(const ZRKResReadController *c, int32_t intent)
{
    return InRange(c, intent) && c->info[intent] ? c->info[intent]->dbl_gamma255 : 0;
}
