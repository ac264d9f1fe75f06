/*
 * Builds the dot-rate record of one halftone colour and intent in place and hands out a pointer to
 * it. ZRKSetSmlData comes first: it stores the data manager of an intent and set, copies that
 * manager's colour records into the working slots and marks them unbuilt. ZRKGetRnrzSmlTable then
 * refills a slot from the manager of the requested set whenever the cache key differs. Both sets
 * of an intent share one slot, so a request for another set or rate changes the record an earlier
 * caller still points to.
 */
#include "halftone/runtime_sml.h"

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_records.h"

namespace {

constexpr int32_t kModeMPHX = 4;
constexpr int32_t kModeDirectMPHX = 6;
constexpr int32_t kFullRate = 255;

bool EmptyBrs(const ZRK_BRS_FUNC *brs)
{
    return brs == nullptr || brs->function == nullptr;
}

bool ValidIntentSet(int32_t intent, int32_t set)
{
    return intent >= 0 && intent <= 1 && set >= 0 && set <= 1;
}

// Non-positive counts give 0 before the casts, since a negative count turned into size_t would
// become a huge loop bound.
size_t Entries(const ZRKSmlColorData &r)
{
    return r.grad_num > 0 && r.dot_num > 0 ? size_t(r.grad_num) * size_t(r.dot_num) : 0;
}

} // namespace

ZRKRuntimeSml *ZRKCreateRuntimeSml(const ZRK_BRS_FUNC *brs, ZRKMemMgr *mem)
{
    auto *rs = ZRKAllocArray<ZRKRuntimeSml>(mem);
    if (rs == nullptr || ZRKSetBrsRuntimeSml(rs, brs) != 0) return nullptr;
    // No valid set is -1, so the first request for each colour and intent misses the cache and
    // builds the record.
    for (auto &intent : rs->cacheKey)
        for (auto &key : intent) key[0] = key[1] = -1;
    return rs;
}

int32_t ZRKSetBrsRuntimeSml(ZRKRuntimeSml *rs, const ZRK_BRS_FUNC *brs)
{
    if (rs == nullptr || !EmptyBrs(brs)) return 1;
    rs->brsOn = 0;
    rs->brsWord = 0;
    return 0;
}

int32_t ZRKSetSmlData(ZRKRuntimeSml *rs, ZRKPRCL2SmlDataMgr *mgr, int32_t intent, int32_t set, int32_t mode,
                      const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (rs == nullptr || !ValidIntentSet(intent, set)) return 1;
    rs->mgr[intent * 2 + set] = mgr;
    const int32_t colours = ZRKGetHalftoneColorNum(clr);
    if (colours <= 0 || colours > 12) return 1;
    for (int32_t j = 0; j < colours; ++j) {
        const int32_t o = ZRKGetOutputColorOrderByHalftoneIndex(clr, j);
        // Mode 6 needs two copies per colour: the MPHX record becomes the working one, and the
        // ordinary record goes to the second slot, where the getter loads and scales the rates.
        if (mode == kModeDirectMPHX) {
            if (ZRKCopySDMSmlMPHXDataEveryColor(mgr, &rs->work[intent][j], o, mem) != 0 ||
                ZRKCopySDMSmlDataEveryColor(mgr, &rs->second[intent][j], o, mem) != 0)
                return 1;
        } else if (ZRKCopySDMSmlDataEveryColor(mgr, &rs->work[intent][j], o, mem) != 0) {
            return 1;
        }
        // New tables: whatever was cached for this colour and intent is gone.
        rs->cacheKey[intent][j][0] = rs->cacheKey[intent][j][1] = -1;
    }
    return 0;
}

int32_t ZRKPrepareEveryLineSml(ZRKRuntimeSml *rs, int32_t intent, int32_t set)
{
    if (rs == nullptr || !ValidIntentSet(intent, set)) return 1;
    return ZRKPrepareEveryLineCorrection(rs->mgr[intent * 2 + set]) != 0 ? 1 : 0;
}

int32_t ZRKCorrectBrs(ZRKRuntimeSml *rs, int32_t, int32_t, int32_t, int32_t)
{
    return rs == nullptr ? 1 : 0;
}

int32_t ZRKBrsGetCorrection(const ZRKRuntimeSml *rs, int32_t, const int32_t *)
{
    return rs == nullptr || rs->brsOn != 0 ? 1 : 0;
}

ZRKSmlColorData *ZRKGetRnrzSmlTable(ZRKRuntimeSml *rs, int32_t code, int32_t intent, int32_t set, int32_t smlRate,
                                    int32_t mode, const ZRKPRCL2LutMPHXData *mphxLut, const ZRKClrMgr *clr)
{
    if (rs == nullptr || !ValidIntentSet(intent, set)) return nullptr;
    const int32_t o = ZRKGetOutputColorOrder(clr, code);
    const int32_t e = ZRKGetHalftoneColorOrder(clr, code);
    const int32_t n = ZRKGetLutColorNum(clr);
    const int32_t f = ZRKGetLutColorOrder(clr, code);
    const int32_t upper = ZRKIsV6UpperColor(clr, code);
    if (o < 0 || o >= 12 || e < 0 || e >= 12 || upper < 0) return nullptr;
    ZRKSmlColorData &w = rs->work[intent][e];
    ZRKSmlColorData &m = rs->second[intent][e];
    int32_t *key = rs->cacheKey[intent][e];
    // Only set and rate form the key, so mode and mphxLut have to stay the same for an intent
    // until ZRKSetSmlData clears its keys.
    if (rs->brsOn == 0 && key[0] == set && key[1] == smlRate) return &w;
    const ZRKPRCL2SmlDataMgr *g = rs->mgr[intent * 2 + set];
    if (g == nullptr || w.rates == nullptr || ZRKResetPRCL2SmlMgrDot(g, &w, o) != 0) return nullptr;
    ZRKSmlColorData &target = mode == kModeDirectMPHX ? m : w;
    if (target.rates == nullptr || ZRKGetSDMSmlTable(g, target.rates, code) != 0) return nullptr;
    // The division drops the fraction: a rate of 1000 at smlRate 128 becomes 128000 / 255 = 501.
    // At 255 the scaling would change nothing and is passed over.
    if (smlRate != kFullRate) {
        const uint32_t r = static_cast<uint32_t>(smlRate);
        const size_t count = Entries(target);
        for (size_t i = 0; i < count; ++i)
            target.rates[i] = static_cast<int32_t>(static_cast<uint32_t>(target.rates[i]) * r / 255u);
    }
    // Both monochrome modes start from rates already scaled, and both take their result from the
    // manager's MPHX table, which is copied into the working record before the dot sizes are added
    // up and split.
    if (mode == kModeMPHX || mode == kModeDirectMPHX) {
        if (mode == kModeMPHX) {
            // The merge reads the ink's value at every level of the record: the LUT must have them.
            if (mphxLut == nullptr || mphxLut->values == nullptr || f < 0 || mphxLut->grid_count < w.grad_num ||
                ZRKMergeLutInSml(g, &w, &mphxLut->values, o, n, f) != 0)
                return nullptr;
        } else if (ZRKExpandMPHXDrtSml(g, &m, o) != 0) {
            return nullptr;
        }
        const ZRKPRCL2SmlData *mphx = ZRKGetSDMOrgMPHXSmlTable(g);
        if (mphx == nullptr || ZRKCopyPRCL2SmlDotRate(&mphx->color[o], &w) != 0) return nullptr;
    }
    if ((w.dot_num == 3 || w.dot_num == 5) && ZRKAddRatePRCL2SmlDataEveryColor(&w) != 0) return nullptr;
    if (ZRKSplitPRCL2SmlDataEveryColor(&w, upper) != 0) return nullptr;
    key[0] = set;
    key[1] = smlRate;
    return &w;
}

// Bypasses the working records and their cache. The pointer leads into the manager's own table, so
// a write through it would change the data later rebuilds start from.
ZRKSmlColorData *ZRKGetRnrzOrgSmlTable(const ZRKRuntimeSml *rs, int32_t code, int32_t intent, int32_t set,
                                       const ZRKClrMgr *clr)
{
    if (rs == nullptr || !ValidIntentSet(intent, set)) return nullptr;
    ZRKPRCL2SmlData *base = ZRKGetSDMOrgSmlTable(rs->mgr[intent * 2 + set]);
    const int32_t o = ZRKGetOutputColorOrder(clr, code);
    if (base == nullptr || o < 0 || o >= 12) return nullptr;
    return &base->color[o];
}
