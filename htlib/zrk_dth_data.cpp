/*
 * Builds, frees and looks up the dither descriptors of a job. ZRKCreatePRCL2DthDataMgr goes
 * through the areas in rising order; each ink either reuses the descriptors of an equal matrix
 * found earlier or gets new ones filled from the resource manager. Blocks may therefore hold the
 * same pointer several times, so the blocks of a manager must be released together through
 * ZRKDeletePRCL2DthData, which drops repeated pointers as it frees. The getters hand out pointers
 * into this shared data, and ZRKGetPRCL2DthSingleInfoDataList flattens it into a list without
 * repeats that ZRKSherchPRCL2DthSingleInfoData searches.
 */
#include "htlib/zrk_dth_data.h"

#include <vector>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_res_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_res_read_controller.h"

namespace {

// Has to equal the length of the areas and offsets arrays in ZRKPRCL2DthDataMgr, which the loops
// below index up to this bound.
constexpr int32_t kAreas = 6;

// The bound is the length of the dth, ubec and pair arrays, not the number of inks the job uses,
// so a valid index can still lead to an empty slot.
bool ValidIndex(int32_t i)
{
    return i >= 0 && i < 12;
}

// Area count 1 serves every area from block 0.
int32_t AreaIndex(const ZRKPRCL2DthDataMgr *mgr, int32_t area)
{
    // With three areas, area 2 gives 2 and area 3 gives -1, which the two area lookups turn into
    // null.
    if (mgr == nullptr || area < 0) return -1;
    if (mgr->area_count == 1) return 0;
    return area < mgr->area_count && area < kAreas ? area : -1;
}

bool AreaOk(const ZRKDthResMgr *res, int32_t area, int32_t n)
{
    return n >= 1 && n <= 12 && area >= 0 && area < ZRKGetDthResAreaNum(res) && area < kAreas;
}

struct Geometry {
    int32_t w, h, sh, sv;
};

// Fails when a size is not positive or a shift is -1, which stands for a failed lookup; a shift of
// 0 is valid.
bool ReadGeometry(const ZRKDthResMgr *res, int32_t area, int32_t ink, Geometry *g)
{
    g->w = ZRKGetDthResMgrSizeH(res, area, ink);
    g->h = ZRKGetDthResMgrSizeV(res, area, ink);
    g->sh = ZRKGetDthResMgrShiftH(res, area, ink);
    g->sv = ZRKGetDthResMgrShiftV(res, area, ink);
    return g->w > 0 && g->h > 0 && g->sh != -1 && g->sv != -1;
}

// Appends thresholds to a buffer of 32-bit values or of 16-bit halves (first in the low half).
struct ThreshWriter {
    uint32_t *out;
    int32_t bytes;
    size_t count = 0;
    // Thresholds must arrive in storage order, since count alone picks the slot. With two bytes,
    // putting 5 and then 9 yields the word 0x00090005. The even put assigns the whole word and so
    // clears the upper half, which lets the odd put OR into it and leaves 0 there when the total
    // is odd.
    void put(uint32_t v)
    {
        if (bytes == 4)
            out[count] = v;
        else if (count % 2 == 0)
            out[count / 2] = v & 0xFFFF;
        else
            out[count / 2] |= (v & 0xFFFF) << 16;
        ++count;
    }
};

// Frees the arrays before the descriptor that points to them. After the first non-zero result
// nothing more is freed and that result is returned. The slots of the block keep their old
// addresses, so the caller must clear them or drop the block.
int32_t FreeDescriptors(ZRKPRCL2DthAreaBlock *block, int32_t i, ZRKMemMgr *mem)
{
    int32_t r = 0;
    if (ZRKDthSingleInfo *d = block->dth[i]) {
        if (r == 0 && d->thresholds != nullptr) r = ZRKFreeMem(mem, d->thresholds);
        if (r == 0) r = ZRKFreeMem(mem, d);
    }
    if (ZRKDthUBECSingleInfo *u = block->ubec[i]) {
        if (r == 0 && u->thresholds != nullptr) r = ZRKFreeMem(mem, u->thresholds);
        if (r == 0 && u->orders != nullptr) r = ZRKFreeMem(mem, u->orders);
        if (r == 0) r = ZRKFreeMem(mem, u);
    }
    return r;
}

} // namespace

// Copies one matrix into the layout asked for. The caller owns the result and must free its
// thresholds before the descriptor, as FreeDescriptors does.
ZRKDthSingleInfo *ZRKCreateDthSingleInfo(const ZRKDthResMgr *res, const ZRKDthLayout *layout, int32_t area, int32_t ink,
                                         ZRKMemMgr *mem)
{
    Geometry g;
    if (layout == nullptr || !ReadGeometry(res, area, ink, &g)) return nullptr;
    const int32_t order = layout->order, bytes = layout->data_bytes;
    if ((order != 1 && order != 2) || (bytes != 2 && bytes != 4)) return nullptr;
    // Order 2 reads rows r and r + 1 together, so an odd height would reach past the last row.
    if (order == 2 && (g.w % 2 != 0 || g.h % 2 != 0)) {
        ZRKFail(kZRKDthOddMatrix);
        return nullptr;
    }
    // Order 1 widens the rows so that a fetch of update_pixel thresholds may start at the last
    // column and run on. Width 16 with 4 per fetch gives a stride of 20; width 5 with 4 gives 9,
    // rounded down to 8. Rounding to even still leaves at least update_pixel - 1 extra columns.
    const int64_t stride =
        order == 1 && layout->update_pixel >= 2 ? (int64_t(layout->update_pixel) + g.w) & ~int64_t(1) : int64_t(g.w);
    const uint64_t values = uint64_t(g.h) * uint64_t(stride);
    if (stride > INT32_MAX || values > INT32_MAX) return nullptr;
    auto *d = ZRKAllocArray<ZRKDthSingleInfo>(mem);
    if (d == nullptr) return nullptr;
    // Two-byte thresholds are packed two to a word, so 15 values take 8 words.
    d->thresholds = ZRKAllocArray<uint32_t>(mem, bytes == 4 ? values : (values + 1) / 2);
    auto fail = [&]() -> ZRKDthSingleInfo * {
        if (d->thresholds != nullptr) ZRKFreeMem(mem, d->thresholds);
        ZRKFreeMem(mem, d);
        return nullptr;
    };
    if (d->thresholds == nullptr) return fail();
    ThreshWriter w{d->thresholds, bytes};
    auto put = [&](int32_t x, int32_t y) {
        // The failure value -1 is tested before thresh_add is applied, because afterwards it could
        // pass for a threshold.
        const int32_t t = ZRKGetDthResMgrThresh(res, area, ink, x, y);
        if (t == -1) return false;
        w.put(static_cast<uint32_t>(t + layout->thresh_add));
        return true;
    };
    if (order == 1) {
        for (int32_t r = 0; r < g.h; ++r) {
            for (int32_t c = 0; c < g.w; ++c)
                if (!put(c, r)) return fail();
            // The extension columns continue from the start of the row shift_v further down,
            // wrapped at the bottom. With height 4 and shift 3, row 2 goes on with row 1. One
            // subtraction is enough as long as the shift does not exceed the height.
            int32_t below = r + g.sv;
            if (below >= g.h) below -= g.h;
            for (int32_t c = 0; c < stride - g.w; ++c)
                if (!put(c, below)) return fail();
        }
    } else {
        // Stores the two thresholds of a column side by side: (0,0), (0,1), (1,0), (1,1) and so
        // on. With two-byte data each word then holds the upper row in its low half and the lower
        // row in its high half.
        for (int32_t r = 0; r < g.h; r += 2)
            for (int32_t c = 0; c < g.w; ++c)
                if (!put(c, r) || !put(c, r + 1)) return fail();
    }
    d->width = g.w;
    d->height = g.h;
    d->shift_h = g.sh;
    d->shift_v = g.sv;
    d->stride = static_cast<int32_t>(stride);
    return d;
}

ZRKDthUBECSingleInfo *ZRKCreateUBECSingleInfo(const ZRKDthResMgr *res, int32_t dataBytes, int32_t blockSize,
                                              int32_t area, int32_t ink, ZRKMemMgr *mem)
{
    Geometry g;
    if (!ReadGeometry(res, area, ink, &g)) return nullptr;
    int32_t bw, bh, across, down;
    int64_t blocks;
    switch (blockSize) {
    case 1:
        bw = ZRKGetDthResMgrUBECBlockSizeH(res, area, ink);
        bh = ZRKGetDthResMgrUBECBlockSizeV(res, area, ink);
        blocks = ZRKGetDthResMgrUBECBlockNum(res, area, ink);
        across = ZRKGetDthResMgrUBECBlockNumH(res, area, ink);
        down = ZRKGetDthResMgrUBECBlockNumV(res, area, ink);
        break;
    // The fixed shapes derive the counts from the matrix size: a 16 x 8 matrix with code 3 gives 4
    // across, 4 down and 16 blocks of 8 thresholds. The division drops columns or rows that do not
    // fill a block.
    case 2: bw = 4, bh = 4, across = g.w / 4, down = g.h / 4, blocks = int64_t(across) * down; break;
    case 3: bw = 4, bh = 2, across = g.w / 4, down = g.h / 2, blocks = int64_t(across) * down; break;
    case 4: bw = 2, bh = 4, across = g.w / 2, down = g.h / 4, blocks = int64_t(across) * down; break;
    default: return nullptr;
    }
    if (bw <= 0 || bh <= 0 || blocks <= 0 || across == -1 || down == -1) return nullptr;
    const uint64_t values = uint64_t(blocks) * uint64_t(bw) * uint64_t(bh);
    if (values > INT32_MAX) return nullptr;
    auto *u = ZRKAllocArray<ZRKDthUBECSingleInfo>(mem);
    if (u == nullptr) return nullptr;
    u->thresholds = ZRKAllocArray<int32_t>(mem, values);
    // Tried only after the first allocation succeeded, so a null orders stands for the failure of
    // either one and a single test covers both.
    u->orders = u->thresholds ? ZRKAllocArray<int32_t>(mem, values) : nullptr;
    auto fail = [&]() -> ZRKDthUBECSingleInfo * {
        if (u->orders != nullptr) ZRKFreeMem(mem, u->orders);
        if (u->thresholds != nullptr) ZRKFreeMem(mem, u->thresholds);
        ZRKFreeMem(mem, u);
        return nullptr;
    };
    if (u->orders == nullptr || dataBytes != 2) return fail();
    const int32_t per_block = bw * bh;
    for (int32_t b = 0; b < blocks; ++b)
        for (int32_t e = 0; e < per_block; ++e) {
            const size_t at = size_t(b) * size_t(per_block) + size_t(e);
            // The order comes back through the last argument, straight into the slot that matches
            // the threshold.
            const int32_t t = ZRKGetDthResMgrUBECThresh(res, area, ink, b, e, bw, bh, &u->orders[at]);
            if (t == -1) return fail();
            u->thresholds[at] = t;
        }
    *u = {bw, bh, across, down, g.sh, g.sv, u->thresholds, u->orders};
    return u;
}

// Builds the block of one area. Areas must be built in rising order, since the search for an equal
// matrix covers only lower areas and the earlier inks of this one. count grows by the inks that
// got new descriptors, so with type 3 a threshold and block-code pair counts once. On failure
// areaBlocks and count stay as they were.
ZRKPRCL2DthAreaBlock *ZRKCreatePRCL2DthData(const ZRKDthResMgr *res, ZRKPRCL2DthAreaBlock **areaBlocks, int32_t area,
                                            const ZRKDthLayout *layout, int32_t *count, const ZRKClrMgr *clr,
                                            ZRKMemMgr *mem)
{
    const int32_t n = ZRKGetOutputColorNum(clr);
    if (areaBlocks == nullptr || layout == nullptr || count == nullptr || !AreaOk(res, area, n)) return nullptr;
    const int32_t type = layout->data_type;
    if (type < 1 || type > 3) return nullptr;
    auto *block = ZRKAllocArray<ZRKPRCL2DthAreaBlock>(mem);
    if (block == nullptr) return nullptr;
    // Marks the inks whose descriptors were made here. The failure path frees just those; the
    // others point into earlier blocks that stay in use, or repeat an ink already marked.
    bool built[12] = {};
    int32_t added = 0;
    auto fail = [&]() -> ZRKPRCL2DthAreaBlock * {
        for (int32_t i = 0; i < 12; ++i)
            if (built[i]) FreeDescriptors(block, i, mem);
        ZRKFreeMem(mem, block);
        return nullptr;
    };
    for (int32_t i = 0; i < n; ++i) {
        bool shared = false;
        for (int32_t j = 0; j <= area && !shared; ++j) {
            // The block under construction is not in areaBlocks yet, so it is reached directly,
            // and only its inks before i are compared.
            const ZRKPRCL2DthAreaBlock *earlier = j == area ? block : areaBlocks[j];
            if (earlier == nullptr) continue;
            for (int32_t k = 0; k < (j == area ? i : 12) && !shared; ++k)
                if (ZRKIsSameDth(res, j, k, area, i) == 1) {
                    block->dth[i] = earlier->dth[k];
                    block->ubec[i] = earlier->ubec[k];
                    shared = true;
                }
        }
        if (shared) continue;
        built[i] = true;
        // The type works as a bit mask. A slot whose bit is clear is not written here but is read
        // when the block is deleted, so the allocation has to come zeroed.
        if (type & 1) block->dth[i] = ZRKCreateDthSingleInfo(res, layout, area, i, mem);
        if (type & 2)
            block->ubec[i] = ZRKCreateUBECSingleInfo(res, layout->data_bytes, layout->ubec_block, area, i, mem);
        // With type 3 one of the two kinds is enough, so readers must be ready to find null in the
        // other slot.
        const bool ok = type == 3   ? (block->dth[i] || block->ubec[i])
                        : type == 1 ? block->dth[i] != nullptr
                                    : block->ubec[i] != nullptr;
        if (!ok) return fail();
        ++added;
    }
    // Stored only now, so later areas cannot share descriptors with a block that was given up.
    areaBlocks[area] = block;
    *count += added;
    return block;
}

ZRKPRCL2DthOffBlock *ZRKCreatePRCL2DthOffData(const ZRKDthResMgr *res, int32_t area, const ZRKClrMgr *clr,
                                              ZRKMemMgr *mem)
{
    const int32_t n = ZRKGetOutputColorNum(clr);
    if (!AreaOk(res, area, n)) return nullptr;
    auto *block = ZRKAllocArray<ZRKPRCL2DthOffBlock>(mem);
    if (block == nullptr) return nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t h = ZRKGetDthResMgrOffsetH(res, area, i), v = ZRKGetDthResMgrOffsetV(res, area, i);
        // One failed offset voids the whole area, so a block that exists has a pair for each of
        // its n inks.
        if (h == -1 || v == -1) {
            ZRKFreeMem(mem, block);
            return nullptr;
        }
        block->pair[i][0] = h;
        block->pair[i][1] = v;
    }
    return block;
}

ZRKPRCL2DthDataMgr *ZRKCreatePRCL2DthDataMgr(const ZRKResReadController *rc, int32_t intent, const ZRKDthLayout *layout,
                                             const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    auto *mgr = ZRKAllocArray<ZRKPRCL2DthDataMgr>(mem);
    if (mgr == nullptr) return nullptr;
    const ZRKDthResMgr *res = ZRKGetDthResMgr(rc, intent);
    // Without dither resources for the intent the caller gets a manager that has no blocks, not a
    // null result.
    if (res == nullptr) return mgr;
    const int32_t areas = ZRKGetDthResAreaNum(res);
    mgr->area_count = areas < 0 ? 0 : areas > kAreas ? kAreas : areas;
    int32_t count = 0;
    for (int32_t a = 0; a < mgr->area_count; ++a) {
        // The call enters the block into mgr->areas itself. A failed area leaves its entry null
        // and the loop goes on, so a returned manager does not prove that its areas were built.
        ZRKCreatePRCL2DthData(res, mgr->areas, a, layout, &count, clr, mem);
        mgr->offsets[a] = ZRKCreatePRCL2DthOffData(res, a, clr, mem);
    }
    mgr->desc_count = count;
    return mgr;
}

// Works in two passes, because dropping repeated pointers writes into later blocks, which must
// outlive the descriptors. A non-zero result from ZRKFreeMem ends the work at once.
int32_t ZRKDeletePRCL2DthData(ZRKPRCL2DthAreaBlock **areaBlocks, ZRKMemMgr *mem)
{
    if (areaBlocks == nullptr) return kZRKDthDataNull;
    for (int32_t a = 0; a < kAreas; ++a) {
        ZRKPRCL2DthAreaBlock *block = areaBlocks[a];
        if (block == nullptr) continue;
        for (int32_t i = 0; i < 12; ++i) {
            // Remembered before the free so that equal slots can be found afterwards. If inks 0
            // and 3 share a matrix, freeing ink 0 nulls both slots, and ink 3 then has nothing to
            // free.
            ZRKDthSingleInfo *d = block->dth[i];
            ZRKDthUBECSingleInfo *u = block->ubec[i];
            const int32_t r = FreeDescriptors(block, i, mem);
            if (r != 0) return r;
            // Shared descriptors are freed once: forget every later entry that holds them.
            for (int32_t b = a; b < kAreas; ++b) {
                ZRKPRCL2DthAreaBlock *later = areaBlocks[b];
                if (later == nullptr) continue;
                for (int32_t k = b == a ? i : 0; k < 12; ++k) {
                    if (d != nullptr && later->dth[k] == d) later->dth[k] = nullptr;
                    if (u != nullptr && later->ubec[k] == u) later->ubec[k] = nullptr;
                }
            }
        }
    }
    for (int32_t a = 0; a < kAreas; ++a)
        if (areaBlocks[a] != nullptr) {
            const int32_t r = ZRKFreeMem(mem, areaBlocks[a]);
            if (r != 0) return r;
            areaBlocks[a] = nullptr;
        }
    return 0;
}

int32_t ZRKDeletePRCL2DthOffData(ZRKPRCL2DthOffBlock *block, ZRKMemMgr *mem)
{
    return block == nullptr ? kZRKDthOffDataNull : ZRKFreeMem(mem, block);
}

// The manager goes last because it holds the pointers to the blocks and offsets; when a step fails
// it is kept and the error is returned.
int32_t ZRKDeletePRCL2DthDataMgr(ZRKPRCL2DthDataMgr *mgr, ZRKMemMgr *mem)
{
    if (mgr == nullptr) return kZRKDthDataMgrNull;
    int32_t r = ZRKDeletePRCL2DthData(mgr->areas, mem);
    for (int32_t a = 0; a < kAreas && r == 0; ++a)
        if (mgr->offsets[a] != nullptr) r = ZRKDeletePRCL2DthOffData(mgr->offsets[a], mem);
    return r == 0 ? ZRKFreeMem(mem, mgr) : r;
}

int32_t ZRKGetPRCL2DthAreaNum(const ZRKPRCL2DthDataMgr *mgr)
{
    return mgr ? mgr->area_count : -1;
}

int32_t ZRKGetPRCL2DthDataNum(const ZRKPRCL2DthDataMgr *mgr)
{
    return mgr ? mgr->desc_count : -1;
}

ZRKPRCL2DthAreaBlock *ZRKGetPRCL2DthDataMgrDthInfo(const ZRKPRCL2DthDataMgr *mgr, int32_t area)
{
    const int32_t a = AreaIndex(mgr, area);
    return a < 0 ? nullptr : mgr->areas[a];
}

ZRKPRCL2DthOffBlock *ZRKGetPRCL2DthDataMgrDthOffInfo(const ZRKPRCL2DthDataMgr *mgr, int32_t area)
{
    const int32_t a = AreaIndex(mgr, area);
    return a < 0 ? nullptr : mgr->offsets[a];
}

ZRKDthSingleInfo *ZRKGetPRCL2DthDataMgrDthSingleInfo(const ZRKPRCL2DthDataMgr *mgr, int32_t area, int32_t index)
{
    return ZRKGetPRCL2DthDataSingleInfo(ZRKGetPRCL2DthDataMgrDthInfo(mgr, area), index);
}

ZRKDthUBECSingleInfo *ZRKGetPRCL2DthDataMgrUBECSingleInfo(const ZRKPRCL2DthDataMgr *mgr, int32_t area, int32_t index)
{
    return ZRKGetPRCL2DthDataUBECSingleInfo(ZRKGetPRCL2DthDataMgrDthInfo(mgr, area), index);
}

int32_t *ZRKGetPRCL2DthDataMgrDthOffSingleInfo(const ZRKPRCL2DthDataMgr *mgr, int32_t area, int32_t index)
{
    return ZRKGetDthOffSingle(ZRKGetPRCL2DthDataMgrDthOffInfo(mgr, area), index);
}

// Collects the distinct threshold descriptors in order of first appearance. There is no length
// argument, so the caller must provide the room; desc_count entries suffice for a manager built
// here.
int32_t ZRKGetPRCL2DthSingleInfoDataList(const ZRKPRCL2DthDataMgr *mgr, ZRKDthSingleInfo **list)
{
    if (mgr == nullptr || list == nullptr) return -1;
    int32_t count = 0;
    for (int32_t a = 0; a < mgr->area_count; ++a) {
        if (mgr->areas[a] == nullptr) continue;
        for (ZRKDthSingleInfo *d : mgr->areas[a]->dth) {
            if (d == nullptr) continue;
            bool seen = false;
            for (int32_t k = 0; k < count && !seen; ++k) seen = list[k] == d;
            if (!seen) list[count++] = d;
        }
    }
    return count;
}

// Turns an area and ink into a position in the collected list, so inks that share a matrix get the
// same number. A match at or beyond desc_count counts as not found.
int32_t ZRKSherchPRCL2DthSingleInfoData(const ZRKPRCL2DthDataMgr *mgr, ZRKDthSingleInfo *const *list, int32_t listCount,
                                        int32_t area, int32_t index)
{
    if (list == nullptr || !ValidIndex(index)) return -1;
    const ZRKDthSingleInfo *d = ZRKGetPRCL2DthDataMgrDthSingleInfo(mgr, area, index);
    if (d == nullptr) return -1;
    for (int32_t k = 0; k < listCount; ++k)
        if (list[k] == d) return k < mgr->desc_count ? k : -1;
    return -1;
}

ZRKDthSingleInfo *ZRKGetPRCL2DthDataSingleInfo(const ZRKPRCL2DthAreaBlock *block, int32_t index)
{
    return block && ValidIndex(index) ? block->dth[index] : nullptr;
}

ZRKDthUBECSingleInfo *ZRKGetPRCL2DthDataUBECSingleInfo(const ZRKPRCL2DthAreaBlock *block, int32_t index)
{
    return block && ValidIndex(index) ? block->ubec[index] : nullptr;
}

// The result points to the horizontal and vertical pair inside the block and is valid only while
// the block lives.
int32_t *ZRKGetDthOffSingle(ZRKPRCL2DthOffBlock *block, int32_t index)
{
    return block && ValidIndex(index) ? block->pair[index] : nullptr;
}
