#include "halftone/runtime_dither.h"

#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

// Positions must start at 0 or later and never decrease (equal positions are allowed).
bool Ordered(const int32_t *positions, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (positions[i] < (i == 0 ? 0 : positions[i - 1])) return false;
    return true;
}

// A count the print areas can take: below the area count unless the job has a single area.
bool CountFits(const ZRKRuntimeDither *rd, int32_t count)
{
    const int32_t areas = ZRKGetPRCL2DthAreaNum(rd->dthMgr);
    return areas == 1 || count < areas;
}

} // namespace

ZRKRuntimeDither *ZRKCreateRuntimeDither(ZRKMemMgr *mem)
{
    return ZRKAllocArray<ZRKRuntimeDither>(mem);
}

int32_t ZRKSetDthMgr(ZRKRuntimeDither *rd, ZRKPRCL2DthDataMgr *mgr)
{
    if (rd == nullptr) return 1;
    rd->dthMgr = mgr;
    return 0;
}

int32_t ZRKCreatDthSwitchInfo(ZRKRuntimeDither *rd, const int32_t *array, ZRKMemMgr *mem)
{
    if (rd == nullptr) return 0;
    if (array == nullptr) return 1;
    const int32_t count = array[0];
    if (!CountFits(rd, count)) {
        ZRKSetErrorInfo(kZRKSwitchPosCount);
        return 0;
    }
    const int32_t *given = array + 1;
    if (count > 0 && !Ordered(given, count)) {
        ZRKSetErrorInfo(kZRKSwitchPosOrder);
        return 0;
    }
    auto *list = ZRKAllocArray<ZRKDthSwitchInfo>(mem);
    if (list == nullptr) return 0;
    if (count > 0) {
        // ZRKAllocArray computes count x 4 in size_t with an overflow check.
        list->positions = ZRKAllocArray<int32_t>(mem, static_cast<size_t>(count));
        if (list->positions == nullptr) return 0;
        for (int32_t i = 0; i < count; ++i) list->positions[i] = given[i];
        list->count = count;
    }
    rd->switchInfo = list;
    return 1;
}

// Unlike a page start, a reset checks every position before it writes one: a refused reset
// leaves the list as it was, never with positions that decrease.
int32_t ZRKResetDthSwitchInfo(ZRKRuntimeDither *rd, const int32_t *array)
{
    if (rd == nullptr) return 0;
    ZRKDthSwitchInfo *list = rd->switchInfo;
    if (array == nullptr) return list == nullptr ? 1 : 0;
    if (list == nullptr) return 0;
    const int32_t count = array[0];
    if (count != list->count) {
        ZRKSetErrorInfo(kZRKSwitchPosMismatch);
        return 0;
    }
    if (!CountFits(rd, count)) {
        ZRKSetErrorInfo(kZRKSwitchPosCount);
        return 0;
    }
    if (count > 0) {
        if (!Ordered(array + 1, count)) {
            ZRKSetErrorInfo(kZRKSwitchPosOrder);
            return 0;
        }
        for (int32_t i = 0; i < count; ++i) list->positions[i] = array[1 + i];
    }
    return 1;
}

int32_t ZRKGetDthArea(const ZRKRuntimeDither *rd, int32_t line)
{
    const ZRKDthSwitchInfo *list = rd ? rd->switchInfo : nullptr;
    int32_t area = 0;
    if (list == nullptr || list->positions == nullptr) return 0;
    while (area < list->count && list->positions[area] <= line) ++area;
    return area;
}

const ZRKDthSingleInfo *ZRKGetDthDataSingleInfo(const ZRKRuntimeDither *rd, int32_t line, int32_t outIndex)
{
    if (rd == nullptr) return nullptr;
    return ZRKGetPRCL2DthDataMgrDthSingleInfo(rd->dthMgr, ZRKGetDthArea(rd, line), outIndex);
}

const int32_t *ZRKGetDthOffDataSingleInfo(const ZRKRuntimeDither *rd, int32_t line, int32_t outIndex)
{
    if (rd == nullptr) return nullptr;
    return ZRKGetPRCL2DthDataMgrDthOffSingleInfo(rd->dthMgr, ZRKGetDthArea(rd, line), outIndex);
}
