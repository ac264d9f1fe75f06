/*
 * Turns a parsed LUT resource into the tables that the halftone kernels read, wrapped in a slice
 * whose type tells which record it holds. A colour or monochrome build reads the nodes into a
 * temporary source record, applies the user's colour settings and then the ink duty, and rebuilds
 * the result on a new grid. A monochrome-photo build adjusts its one-dimensional values in place
 * and hands them to its record. The later functions attach optional data to a finished slice, look
 * inside it by type, and delete the blocks before the record and the record before the slice.
 */
#include "htlib/zrk_lut_slice.h"

#include <cstring>
#include <initializer_list>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_lut_adjust.h"
#include "htlib/zrk_lut_cache.h"
#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_lut_pre_table.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_lut_res.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_mphx_adjust.h"
#include "htlib/zrk_user_lut.h"

namespace {

// This is an ink code, not a plane index. The plane it occupies depends on the colour manager and
// is looked up with ZRKGetLutColorOrder.
constexpr int32_t kInk10 = 10;

// How the LUT plane of ink code 10 is read (0 all, 1 as 0, 2 only it) and whether the rebuild
// clears it at one node.
struct Ink10Mode {
    int32_t read, flag;
};
// Mode 5, for example, gives {2, 1}: the getters read the code 10 plane alone and the rebuild also
// clears it at one node. A mode outside 1 to 5 reads all planes and clears nothing.
Ink10Mode Ink10(int32_t mode)
{
    switch (mode) {
    case 1:
    case 2: return {1, 0};
    case 3: return {0, 1};
    case 4: return {2, 0};
    case 5: return {2, 1};
    default: return {0, 0};
    }
}

// Records a code (0 records nothing) and gives the null result of a failed build.
std::nullptr_t Refuse(int32_t code)
{
    // The nullptr_t result converts to any pointer type, so the record builders and the user table
    // builder can all end with the same call.
    ZRKFail(code);
    return nullptr;
}

// The product is formed in size_t because it sizes allocations; 17 points in 3 dimensions give
// 4913 nodes. The readers check the grid count against its limit before they call this.
size_t Power(int32_t base, int32_t exp)
{
    size_t r = 1;
    for (int32_t i = 0; i < exp; ++i) r *= static_cast<size_t>(base);
    return r;
}

// Grid positions from a getter into a table of `size`, -1 past the grid; false when one is missing.
template <typename Get>
bool ReadGridPos(int32_t *out, int32_t size, int32_t grid, Get get)
{
    // The whole table is filled first, so a grid of 3 in a table of 5 ends as p0, p1, p2, -1, -1.
    // The caller must already have checked that grid does not exceed size.
    for (int32_t i = 0; i < size; ++i) out[i] = -1;
    for (int32_t i = 0; i < grid; ++i)
        if ((out[i] = get(i)) < 0) return false;
    return true;
}

// The colour block's codes must be the colour manager's LUT codes, in order.
template <typename Code>
bool CodesMatch(const ZRKClrMgr *clr, int32_t n, Code code)
{
    // Order matters as well as membership: planes are later addressed by the colour manager's
    // index, so two swapped codes would send values to the wrong ink.
    for (int32_t k = 0; k < n; ++k)
        if (code(k) != ZRKGetLutColorCode(clr, k)) return false;
    return true;
}

// The colour path: the "clut" block into the source record. 0 or the code of the failure (-1: none).
int32_t ReadColorSource(const ZRKLutResParser *lut, const ZRKClrMgr *clr, int32_t n, Ink10Mode mode, ZRKLutSrcInfo *src,
                        ZRKMemMgr *mem)
{
    // The count is compared first, so that the code check below asks for exactly the n codes that
    // the block holds.
    if (ZRKGetLutColorInkNum(lut) != n) return kZRKSlcInkCount;
    if (!CodesMatch(clr, n, [lut](int32_t k) { return ZRKGetLutColorInkCode(lut, k); })) return kZRKSlcInkCode;
    src->ink10_plane = ZRKGetLutColorOrder(clr, kInk10);
    const int32_t dim = ZRKGetLutColorDimension(lut), g = ZRKGetLutColorGridNum(lut);
    if (dim != 3 && dim != 4) return kZRKSlcDimension;
    if (g < 2 || g > kZRKLutMaxSrcGrid) return kZRKSlcGridCount; // one point cannot be interpolated
    // The block belongs to src from here on. The failing returns below do not free it, because the
    // caller's Release does so. A grid of 17 in 3 dimensions with 4 inks takes 4913 * 4 = 19652
    // bytes.
    src->nodes = ZRKAllocArray<uint8_t>(mem, Power(g, dim) * static_cast<size_t>(n));
    if (src->nodes == nullptr) return -1;
    uint8_t *out = src->nodes;
    // A three-dimensional LUT runs the innermost loop once, so both shapes share one loop nest and
    // one output pointer.
    const int32_t last4 = dim == 4 ? g : 1;
    // The first index changes slowest. In three dimensions node (i0, i1, i2) lands at (i0 * g +
    // i1) * g + i2, so with g = 9 node (1, 2, 3) is number 102 and starts at byte 102 * n.
    for (int32_t i0 = 0; i0 < g; ++i0)
        for (int32_t i1 = 0; i1 < g; ++i1)
            for (int32_t i2 = 0; i2 < g; ++i2)
                for (int32_t i3 = 0; i3 < last4; ++i3, out += n) {
                    const int32_t r = dim == 3
                                          ? ZRKGetLutColor3dLut(lut, i0, i1, i2, mode.read, src->ink10_plane, out)
                                          : ZRKGetLutColor4dLut(lut, i0, i1, i2, i3, mode.read, src->ink10_plane, out);
                    if (r != 0) return -1;
                }
    if (!ReadGridPos(src->grid_pos, kZRKLutMaxSrcGrid, g, [lut](int32_t i) { return ZRKGetLutColorGridPos(lut, i); }))
        return -1;
    src->grid = g;
    src->dim = dim;
    src->ink10_flag = mode.flag;
    return 0;
}

// The monochrome path: the "mlut" nodes on the diagonal of a g^3 cube.
int32_t ReadMonoSource(const ZRKLutResParser *lut, const ZRKClrMgr *clr, int32_t n, ZRKLutSrcInfo *src, ZRKMemMgr *mem)
{
    if (ZRKGetLutMonoInkNum(lut) != n) return kZRKSlcMonoInkCount;
    if (!CodesMatch(clr, n, [lut](int32_t k) { return ZRKGetLutMonoInkCode(lut, k); })) return kZRKSlcMonoInkCode;
    // The monochrome block is a single curve; the cube is formed here so that the later steps can
    // treat it as a three-dimensional source.
    if (ZRKGetLutMonoDimension(lut) != 1) return kZRKSlcMonoDimension;
    const int32_t g = ZRKGetLutMonoGridNum(lut);
    if (g < 2 || g > kZRKLutMaxSrcGrid) return kZRKSlcMonoGridCount;
    // The node getter writes the block's whole unit, which may be wider than the ink count.
    const int32_t unit = ZRKGetLutMonoUnitSize(lut);
    if (unit < n || unit > kZRKMaxInks) return -1;
    // Space is taken for the full cube although the loop below writes just g of its nodes.
    src->nodes = ZRKAllocArray<uint8_t>(mem, Power(g, 3) * static_cast<size_t>(n));
    if (src->nodes == nullptr) return -1;
    const size_t gg = static_cast<size_t>(g);
    for (int32_t j = 0; j < g; ++j) {
        uint8_t node[kZRKMaxInks];
        if (ZRKGetLutMonoLut(lut, j, node) != 0) return -1;
        // Equal coordinates (j, j, j) give the index j * (g * g + g + 1). With g = 9 and j = 2
        // that is (2 * 9 + 2) * 9 + 2 = 182.
        const size_t at = (static_cast<size_t>(j) * gg + j) * gg + j;
        std::memcpy(src->nodes + at * n, node, static_cast<size_t>(n));
    }
    if (!ReadGridPos(src->grid_pos, kZRKLutMaxSrcGrid, g, [lut](int32_t i) { return ZRKGetLutMonoGridPos(lut, i); }))
        return -1;
    src->grid = g;
    // Reporting three dimensions means that a monochrome source passes the caller's type check
    // only when lutType is 3.
    src->dim = 3;
    src->ink10_flag = 0;
    // There is no code 10 plane to treat on this path, so the flag is 0 and the plane is -1
    // whatever ink10Mode asks for.
    src->ink10_plane = -1;
    return 0;
}

// The 16-bit gray block, when the LUT has one. 0 or the code of the failure (-1: none).
int32_t ReadGray(const ZRKLutResParser *lut, const ZRKClrMgr *clr, int32_t n, Ink10Mode mode, int32_t ink10Plane,
                 ZRKLutGrayInfo *gray, ZRKMemMgr *mem)
{
    // The caller has already found that the block exists, so a differing ink count here is an
    // error and not a sign that the gray block is absent.
    if (ZRKGetLut16GrayInkNum(lut) != n) return kZRKSlcGrayInkCount;
    if (!CodesMatch(clr, n, [lut](int32_t k) { return ZRKGetLut16GrayInkCode(lut, k); })) return kZRKSlcGrayInkCode;
    if (ZRKGetLut16GrayDimension(lut) != 1) return kZRKSlcGrayDimension;
    const int32_t g = ZRKGetLut16GrayGridNum(lut);
    if (g < 2 || g > kZRKLutMaxGrayGrid) return kZRKSlcGrayGridCount;
    if (ZRKGetLut16GrayMaxValue(lut) != 255) return kZRKSlcGrayMaxValue;
    // One row of n integers per grid point. As with the source nodes, the caller's Release frees
    // this block when a later check fails.
    gray->values = ZRKAllocArray<int32_t>(mem, static_cast<size_t>(g) * n);
    if (gray->values == nullptr) return -1;
    for (int32_t i = 0; i < g; ++i) {
        int32_t *row = gray->values + static_cast<size_t>(i) * n;
        // The same read mode and plane as for the colour nodes are used, so both tables agree on
        // what happens to ink code 10.
        if (ZRKGetLut16GrayLut(lut, i, mode.read, ink10Plane, row) != 0) return -1;
        // Gray values index the decode table: anything outside the stated maximum is refused.
        for (int32_t k = 0; k < n; ++k)
            if (row[k] < 0 || row[k] > 255) return kZRKSlcGrayMaxValue;
    }
    if (!ReadGridPos(gray->grid_pos, kZRKLutMaxGrayGrid, g,
                     [lut](int32_t i) { return ZRKGetLut16GrayGridPos(lut, i); }))
        return -1;
    gray->grid = g;
    gray->inks = n;
    gray->gamma = ZRKGetLut16GrayGamma(lut);
    // These are the limits that the main LUT gamma has to meet as well.
    if (gray->gamma < 50 || gray->gamma > 300) return kZRKSlcGrayGamma;
    gray->ink10_flag = mode.flag;
    gray->ink10_plane = ink10Plane;
    return 0;
}

// Decode and encode tables of the pair into the record; false when the pair is unusable.
bool BuildDbgTables(ZRKPRCL2LutColorData *rec, int32_t a, int32_t b)
{
    // The encode table is not attempted when the decode table fails; the caller drops the whole
    // record in either case.
    return ZRKGetDbgDecTable(rec->decode_table, a, b) == 0 && ZRKGetDbgEncTable(rec->encode_table, a, b) == 0;
}

// Copy of the source nodes, each padded with zeros to a multiple of four inks.
uint8_t *CopySource(const ZRKLutSrcInfo &src, ZRKMemMgr *mem)
{
    // Rounding up to a multiple of four turns 5 inks into 8 bytes per node and leaves 4 inks at 4.
    const size_t n = static_cast<size_t>(src.inks), padded = (n + 3) & ~size_t{3};
    const size_t nodes = Power(src.grid, src.dim);
    auto *copy = ZRKAllocArray<uint8_t>(mem, nodes * padded);
    if (copy == nullptr) return nullptr;
    // The two strides differ: the source is packed at n bytes per node, the copy steps by the
    // padded size. Just n bytes are written per node, so the zero padding depends on ZRKAllocArray
    // returning cleared memory.
    for (size_t i = 0; i < nodes; ++i) std::memcpy(copy + i * padded, src.nodes + i * n, n);
    return copy;
}

ZRKMPHXParams MPHXParams(const ZRK_OPTION_INFO &o)
{
    // The values are matched to the fields of ZRKMPHXParams by position, so reordering either side
    // would silently mix up the settings.
    return {o.circle_x,        o.circle_y,           o.mono_gamma, o.mono_brightness, o.mono_contrast,
            o.shadow_tonality, o.highlight_tonality, o.max_od,     o.highlight_point};
}

ZRKPRCL2LutColorData *ColorRecord(const ZRKPRCL2LutSlc *slice)
{
    // slice->data is an untyped pointer, so the type word is the one thing that makes the cast
    // below valid. A monochrome-photo slice gives null here.
    if (slice == nullptr || (slice->type != kZRKLutSlcType3D && slice->type != kZRKLutSlcType4D)) return nullptr;
    return static_cast<ZRKPRCL2LutColorData *>(slice->data);
}

ZRKPRCL2LutSlc *NewSlice(void *data, int32_t type, ZRKMemMgr *mem)
{
    // Passing null through lets callers hand over the result of a build directly, without a check
    // of their own.
    if (data == nullptr) return nullptr;
    auto *slice = ZRKAllocArray<ZRKPRCL2LutSlc>(mem);
    if (slice == nullptr) {
        // This function owns data once called. When the slice itself cannot be allocated, the
        // record is deleted with the function that matches its type, so the caller has nothing
        // left to clean up.
        if (type == kZRKLutSlcTypeMPHX)
            ZRKDeletePRCL2LutMPHXData(static_cast<ZRKPRCL2LutMPHXData *>(data), mem);
        else
            ZRKDeletePRCL2LutColorData(static_cast<ZRKPRCL2LutColorData *>(data), mem);
        return nullptr;
    }
    slice->data = data;
    slice->type = type;
    return slice;
}

} // namespace

ZRKPRCL2LutColorData *ZRKCreatePRCL2LutColorData(const ZRKLutResParser *lut, int32_t lutType, int32_t rebuildGridCount,
                                                 int32_t colorSetId, int32_t docType, const ZRK_OPTION_INFO *optionInfo,
                                                 const int32_t *dutyBlock, const char *dutyId, int32_t ink10Mode,
                                                 const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (lut == nullptr || optionInfo == nullptr || clr == nullptr) return nullptr;
    const Ink10Mode mode = Ink10(ink10Mode);
    // A colour set of 0 selects the monochrome tables and double gammas.
    const bool colour = colorSetId != 0;
    const int32_t n = ZRKGetLutColorNum(clr);
    // Fixed arrays of kZRKMaxInks are used for single nodes further on, so the ink count is
    // bounded before anything is read.
    if (n <= 0 || n > kZRKMaxInks) return nullptr;

    ZRKLutSrcInfo src{};
    src.inks = n;
    src.duty_factor = kZRKDutyOne;
    ZRKLutGrayInfo grayInfo{};
    ZRKLutGrayInfo *gray = nullptr;
    uint8_t *grayTable = nullptr;
    ZRKPRCL2LutColorData *rec = nullptr;
    // Every early return hands back what the build had allocated so far.
    struct Release {
        ZRKMemMgr *mem;
        // The members are references, so the destructor sees the pointers as they stand on return,
        // not as they were when the object was made.
        ZRKLutSrcInfo &src;
        ZRKLutGrayInfo &gray;
        uint8_t *&grayTable;
        ZRKPRCL2LutColorData *&rec;
        bool built = false;
        ~Release()
        {
            // The source nodes and gray values are freed on success too, because the record keeps
            // its own padded copy and the rebuilt table.
            ZRKFreeMem(mem, src.nodes);
            ZRKFreeMem(mem, gray.values);
            if (built) return;
            // The gray table is freed through the local variable. rec->gray_table may hold the
            // same pointer, so it must not be freed as well.
            ZRKFreeMem(mem, grayTable);
            if (rec != nullptr) {
                // rec may be dropped before its block pointers are set, which is why a new record
                // has to come cleared from ZRKAllocArray.
                ZRKFreeMem(mem, rec->src_nodes);
                ZRKFreeMem(mem, const_cast<uint32_t *>(rec->node_table));
                ZRKFreeMem(mem, rec);
            }
        }
    };
    // Declared after the variables it refers to, so it is destroyed before them and its references
    // are still valid.
    Release release{mem, src, grayInfo, grayTable, rec};
    int32_t rc = colour ? ReadColorSource(lut, clr, n, mode, &src, mem) : ReadMonoSource(lut, clr, n, &src, mem);
    // A positive result is a code to record. The readers' -1 becomes 0, which fails the build
    // without recording a further code.
    if (rc != 0) return Refuse(rc > 0 ? rc : 0);
    src.gamma = ZRKGetLutGamma(lut);
    if (src.gamma == -1) return nullptr;
    if (src.gamma < 50 || src.gamma > 300) return Refuse(kZRKSlcGamma);
    const bool strengths = optionInfo->red != 0 || optionInfo->green != 0 || optionInfo->blue != 0;
    // The gray block is used for colour jobs alone, and not when docType is 4 or when a red, green
    // or blue strength is set. In those cases gray stays null and the later steps work on the
    // colour nodes only.
    if (colour && docType != 4 && !strengths && ZRKGetLut16GrayUnitSize(lut) != -1) {
        gray = &grayInfo;
        rc = ReadGray(lut, clr, n, mode, src.ink10_plane, gray, mem);
        if (rc != 0) return Refuse(rc > 0 ? rc : 0);
    }
    // The unit size counts 32-bit words, hence the factor 4 to get bytes per gray entry.
    const size_t grayBytes = static_cast<size_t>(ZRKGetLutUnitSizeU32(n)) * 4;
    if (gray != nullptr && rebuildGridCount > 0 &&
        (grayTable = ZRKAllocArray<uint8_t>(mem, static_cast<size_t>(rebuildGridCount) * grayBytes)) == nullptr)
        return nullptr;
    // Compared after reading because the dimension comes from the resource: a four-dimensional LUT
    // asked for as type 3 is refused here.
    if (src.dim != lutType) return Refuse(kZRKSlcTypeMismatch);
    // Both adjustments change the source in place and have to run before the copy and the rebuild
    // below, or the finished tables would miss the user's settings. The duty step works on colours
    // that are already adjusted.
    if (ZRKAdjustColor(&src, gray, optionInfo, colour ? 0 : 1, mem) != 0) return nullptr;
    if (ZRKAdjustDuty(&src, gray, dutyBlock, dutyId) != 0) return nullptr;

    rec = ZRKAllocArray<ZRKPRCL2LutColorData>(mem);
    if (rec == nullptr) return nullptr;
    const int32_t a = colour ? ZRKGetLutColorDblGamma0(lut) : ZRKGetLutMonoDblGamma0(lut);
    const int32_t b = colour ? ZRKGetLutColorDblGamma255(lut) : ZRKGetLutMonoDblGamma255(lut);
    // Checked before the tables are built, so that a missing value gets its own code; when both
    // are missing, the one for 0 is reported.
    if (a == -1) return Refuse(kZRKSlcNoDblGamma0);
    if (b == -1) return Refuse(kZRKSlcNoDblGamma255);
    if (!BuildDbgTables(rec, a, b)) return nullptr;
    // The copy is sized from the source record itself, so a monochrome record never reads past its cube.
    if ((rec->src_nodes = CopySource(src, mem)) == nullptr) return nullptr;
    // The index has to be ready before the rebuild, which takes it as an input along with the
    // decode and encode tables.
    if (ZRKGetSrcLutGridPosIndex(rec->src_grid_pos, src.grid, src.grid_pos) != 0) return nullptr;
    // A later job of the same resource and colour settings gets the same table from the cache.
    uint32_t *table = ZRKRebuildLutCached(&src, gray, rec->decode_table, rec->encode_table, rec->src_grid_pos,
                                          rebuildGridCount, mem, grayTable);
    if (table == nullptr) return nullptr;
    // Once stored, the table is reached through rec, so a failure in the pre-table steps below
    // still releases it.
    rec->node_table = table;
    rec->gray_table = grayTable;
    if (ZRKGetPreTable(rec->pre_table, rebuildGridCount, src.dim) != 0) return nullptr;
    // The kernels index the node table through the pre-table without further checks.
    if (!ZRKLutPreTableFits(rec->pre_table, static_cast<uint32_t>(rebuildGridCount - 1))) return nullptr;
    // The source copies go; the record and its tables stay.
    release.built = true;
    return rec;
}

ZRKPRCL2LutMPHXData *ZRKCreatePRCL2LutMPHXData(const ZRKLutResParser *lut, int32_t dimension, int32_t rebuildGridCount,
                                               int32_t docType, const ZRKMPHXParams *params, const ZRKClrMgr *clr,
                                               ZRKMemMgr *mem)
{
    if (lut == nullptr || params == nullptr || clr == nullptr) return nullptr;
    const int32_t n = ZRKGetLutColorNum(clr);
    if (n <= 0 || n > kZRKMaxInks || ZRKGetLutMPHXInkNum(lut) != n) return nullptr;
    ZRKLutMPHXInfo info{};
    // The index is the slot and the value is the ink code it takes. For inks with codes 1, 2, 3 in
    // that order, plane becomes {0, -1, 1, -1, 2}; -1 marks a slot without an ink.
    constexpr int32_t kSlotCodes[kZRKMPHXInkSlots] = {1, 4, 2, 5, 3};
    for (int32_t &p : info.plane) p = -1;
    for (int32_t k = 0; k < n; ++k) {
        const int32_t code = ZRKGetLutColorCode(clr, k);
        // The photo block must list its inks in the colour manager's order, as CodesMatch requires
        // for the other blocks.
        if (code != ZRKGetLutMPHXInkCode(lut, k)) return nullptr;
        for (int s = 0; s < kZRKMPHXInkSlots; ++s)
            if (code == kSlotCodes[s]) info.plane[s] = k;
    }
    // Codes 4 and 5 have to come as a pair: a LUT with one and not the other is refused.
    if ((info.plane[kZRKMPHXCode4] >= 0) != (info.plane[kZRKMPHXCode5] >= 0)) return nullptr;
    const int32_t g = ZRKGetLutMPHXGridNum(lut);
    if (ZRKGetLutMPHXDimension(lut) != 1 || g < 2 || g > kZRKLutMPHXGrid) return nullptr;
    // The node getter writes the block's whole unit, which may be wider than the ink count.
    const int32_t unit = ZRKGetLutMPHXUnitSize(lut);
    if (unit < n || unit > kZRKMaxInks) return nullptr;
    info.values = ZRKAllocArray<int32_t>(mem, static_cast<size_t>(g) * n);
    if (info.values == nullptr) return nullptr;
    // Declared ahead of the lambda, which captures it by reference and so frees whatever it holds
    // at the time of the failure.
    int32_t *ctrl = nullptr;
    // Every refusal after the first block gives back what this build took.
    auto fail = [&]() -> ZRKPRCL2LutMPHXData * {
        ZRKFreeMem(mem, ctrl);
        ZRKFreeMem(mem, info.values);
        return nullptr;
    };
    for (int32_t i = 0; i < g; ++i) {
        int32_t node[kZRKMaxInks];
        if (ZRKGetLutMPHXLut(lut, i, node) != 0) return fail();
        // The node goes through a local buffer, so that rows are packed at n values whatever the
        // unit size of the block is.
        std::memcpy(info.values + static_cast<size_t>(i) * n, node, static_cast<size_t>(n) * sizeof(int32_t));
    }
    if (!ReadGridPos(info.grid_pos, kZRKLutMPHXGrid, g, [lut](int32_t i) { return ZRKGetLutMPHXGridPos(lut, i); }))
        return fail();
    info.grid = g;
    info.inks = n;
    info.dim = 1;
    info.gamma = ZRKGetLutMPHXGamma(lut);
    info.total_ink_duty = ZRKGetLutMPHXTotalInkDuty(lut);
    info.max_value = ZRKGetLutMPHXMaxValue(lut);
    info.ctcn_rate = ZRKGetLutMPHXCtcnIncAndDecRate(lut);
    info.ctcn_num = ZRKGetLutMPHXCtcnNum(lut);
    // Without an ink limit or a maximum value the limit step would empty the LUT.
    if (info.ctcn_num != 4 || info.total_ink_duty <= 0 || info.max_value <= 0) return fail();
    // Three curves of six positions and six values make 36 integers in one block. Positions fill 0
    // to 17 and values 18 to 35, so curve 1 has its positions at 6 to 11 and its values at 24 to
    // 29.
    ctrl = ZRKAllocArray<int32_t>(mem, 36);
    if (ctrl == nullptr) return fail();
    for (int k = 0; k < 3; ++k) {
        info.ctrl_pos[k] = ctrl + 6 * k;
        info.ctrl_val[k] = ctrl + 18 + 6 * k;
    }
    if (ZRKGetLutMPHXColorControlParam(lut, info.ctrl_pos, info.ctrl_val) != 0) return fail();
    if (dimension != info.dim) return fail();
    // The adjustment needs the control curves, so ctrl may be freed only after it.
    if (ZRKAdjustColorMPHX(&info, params, mem) != 0) return fail();
    auto *rec = ZRKAllocArray<ZRKPRCL2LutMPHXData>(mem);
    if (rec == nullptr) return fail();
    // Ownership of the values moves to the record, so from here on they are released by
    // ZRKDeletePRCL2LutMPHXData. The control block was needed just for the adjustment and goes
    // now.
    rec->values = info.values;
    rec->grid_count = info.grid;
    ZRKFreeMem(mem, ctrl);
    return rec;
}

ZRKPRCL2LutSlc *ZRKCreatePRCL2LutSlc(const ZRKLutResParser *lut, int32_t lutType, int32_t rebuildGridCount, int32_t,
                                     const ZRK_HALFTONE_INFO *halftoneInfo, const ZRK_OPTION_INFO *optionInfo,
                                     const char *dutyId, int32_t ink10Mode, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (halftoneInfo == nullptr || optionInfo == nullptr) return nullptr;
    // An unknown lutType leaves this null, and NewSlice then returns null without allocating
    // anything.
    void *data = nullptr;
    if (lutType == kZRKLutSlcType3D || lutType == kZRKLutSlcType4D) {
        data = ZRKCreatePRCL2LutColorData(lut, lutType, rebuildGridCount, halftoneInfo->color_set_id,
                                          halftoneInfo->doc_type, optionInfo, optionInfo->duty_factor, dutyId,
                                          ink10Mode, clr, mem);
    } else if (lutType == kZRKLutSlcTypeMPHX) {
        // The parameters live on the stack, which is enough because the record built from them
        // keeps just the values and the grid count.
        const ZRKMPHXParams params = MPHXParams(*optionInfo);
        data = ZRKCreatePRCL2LutMPHXData(lut, 1, rebuildGridCount, halftoneInfo->doc_type, &params, clr, mem);
    }
    return NewSlice(data, lutType, mem);
}

ZRKPRCL2LutColorData *ZRKCreatePRCL2LutColorDataOnlyDbg(const ZRKLutResParser *lut, int32_t colourFlag, ZRKMemMgr *mem)
{
    // Builds a record with nothing but the decode and encode tables filled in. No nodes are read,
    // so it does not serve colour lookup through a node table.
    if (lut == nullptr) return nullptr;
    const int32_t a = colourFlag != 0 ? ZRKGetLutColorDblGamma0(lut) : ZRKGetLutMonoDblGamma0(lut);
    const int32_t b = colourFlag != 0 ? ZRKGetLutColorDblGamma255(lut) : ZRKGetLutMonoDblGamma255(lut);
    auto *rec = ZRKAllocArray<ZRKPRCL2LutColorData>(mem);
    if (rec == nullptr) return nullptr;
    if (!BuildDbgTables(rec, a, b)) {
        // The record has no blocks of its own yet, so freeing it alone is enough.
        ZRKFreeMem(mem, rec);
        return nullptr;
    }
    return rec;
}

ZRKPRCL2LutSlc *ZRKCreatePRCL2LutSlcOnlyDbg(const ZRKLutResParser *lut, int32_t colourConversionMode,
                                            const ZRK_HALFTONE_INFO *halftoneInfo, ZRKMemMgr *mem)
{
    if (halftoneInfo == nullptr) return nullptr;
    if (colourConversionMode != 1 && colourConversionMode != 2 && colourConversionMode != 5) return nullptr;
    // The 3D type makes the table getters and the colour delete function accept this slice,
    // although no LUT of that dimension was built. A color_set_id of 0 picks the monochrome double
    // gammas.
    return NewSlice(ZRKCreatePRCL2LutColorDataOnlyDbg(lut, halftoneInfo->color_set_id, mem), kZRKLutSlcType3D, mem);
}

uint32_t *ZRKCreatePRCL2LutUserData(const uint8_t *blob, int32_t ink10Mode, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (blob == nullptr || clr == nullptr) return nullptr;
    // The size given to the parser is derived from the blob itself, so blob must point to a
    // complete user LUT.
    const ZRKUserLutParser parser = ZRKCreateUserLutParser(blob, ZRKGetUserLutBlobSize(blob));
    if (parser.data == nullptr) return nullptr;
    const int32_t n = ZRKGetLutColorNum(clr);
    if (n < 1 || n > kZRKMaxInks) return nullptr;
    if (parser.ink_count != n) return Refuse(kZRKUserLutInkCount);
    const int32_t ink10 = ZRKGetLutColorOrder(clr, kInk10);
    int32_t mode = ink10Mode == 2 ? 1 : ink10Mode == 4 || ink10Mode == 5 ? 2 : 0;
    // Without a code 10 plane its index is negative and matches no k, so mode 2 would clear all
    // planes. Falling back to 0 keeps them instead.
    if (ink10 < 0) mode = 0;
    const size_t words = static_cast<size_t>(ZRKGetLutUnitSizeU32(n));
    // Space is taken for 256 entries even when the blob has fewer, so a byte can index the table
    // directly; the loop below fills the entries that exist.
    auto *table = ZRKAllocArray<uint32_t>(mem, 256 * words);
    if (table == nullptr) return nullptr;
    for (int32_t e = 0; e < 256 && e < parser.entry_count; ++e) {
        int32_t values[kZRKMaxInks];
        if (ZRKGetUserLutData(&parser, e, values) != n) return nullptr;
        uint8_t bytes[kZRKMaxInks];
        for (int32_t k = 0; k < n; ++k) {
            // With 4 inks and code 10 in plane 3, mode 1 stores v0, v1, v2, 0 and mode 2 stores 0,
            // 0, 0, v3.
            const bool keep = mode == 0 || (mode == 1 ? k != ink10 : k == ink10);
            bytes[k] = keep ? static_cast<uint8_t>(values[k]) : 0;
        }
        ZRKRearrangeLut(table + static_cast<size_t>(e) * words, bytes, n);
    }
    return table;
}

ZRKPRCL2AdditionalLut *ZRK8SetPRCL2LutColorCopyAdditionalLUT(const ZRKPRCL2AdditionalLut *hostLut, int32_t entries,
                                                             const int32_t *dutyBlock, const char *dutyId,
                                                             const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    const int32_t n = ZRKGetLutColorNum(clr);
    if (hostLut == nullptr || hostLut->bytes == nullptr || n <= 0 || entries < 0) return nullptr;
    // The product is taken in 64 bits, because a large entry count times the inks could overflow
    // 32. For 256 entries and 4 inks the length must be exactly 1024.
    if (int64_t{hostLut->length} != int64_t{entries} * n) return Refuse(kZRKAdditionalLutLength);
    auto *copy = ZRKAllocArray<ZRKPRCL2AdditionalLut>(mem);
    if (copy == nullptr || (copy->bytes = ZRKAllocArray<uint8_t>(mem, static_cast<size_t>(hostLut->length))) == nullptr)
        return nullptr;
    copy->length = hostLut->length;
    std::memcpy(copy->bytes, hostLut->bytes, static_cast<size_t>(hostLut->length));
    // The duty is applied to the copy, so the host's own table keeps its values and can be passed
    // in again.
    if (ZRKAdjsutDutyAdditionalLUT(copy, dutyBlock, dutyId) != 0) return nullptr;
    return copy;
}

int32_t ZRK8SetPRCL2LutSlcCopyAdditionalLUT(ZRKPRCL2LutSlc *slice, const ZRKPRCL2AdditionalLut *hostLut,
                                            int32_t entries, const ZRK_OPTION_INFO *optionInfo, const char *dutyId,
                                            const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    // Here 0 means success and 1 failure, the reverse of ZRKSetPRCL2LUTSlcPatternDitherUpperValue
    // below.
    if (slice == nullptr || optionInfo == nullptr) return 1;
    ZRKPRCL2AdditionalLut *copy =
        ZRK8SetPRCL2LutColorCopyAdditionalLUT(hostLut, entries, optionInfo->duty_factor, dutyId, clr, mem);
    if (copy == nullptr) return 1;
    // A monochrome-photo record has no additional-LUT word; the copy is checked but kept nowhere.
    if (ZRKPRCL2LutColorData *rec = ColorRecord(slice)) rec->additional_lut = copy;
    return 0;
}

int32_t ZRKSetPRCL2LUTSlcPatternDitherUpperValue(ZRKPRCL2LutSlc *slice, int32_t value, int32_t lutPlane)
{
    ZRKPRCL2LutColorData *rec = ColorRecord(slice);
    // Returns 0 when nothing was stored: a null or monochrome-photo slice, or a plane outside the
    // array. A stored value gives 1.
    if (rec == nullptr || lutPlane < 0 || lutPlane >= kZRKMaxInks) return 0;
    rec->pattern_dither_upper[lutPlane] = value;
    return 1;
}

int32_t ZRKCheckPRCL2LutSlcDutyFactorParam(const int32_t *words, const char *dutyId)
{
    // The slice and the record form share one check and need no slice, so duty words can be tested
    // before a build.
    return ZRKCheckDutyFactorParam(words, dutyId);
}

int32_t ZRKCheckPRCL2LutColorDataDutyFactorParam(const int32_t *words, const char *dutyId)
{
    return ZRKCheckDutyFactorParam(words, dutyId);
}

ZRKPRCL2LutColorData *ZRKGetPRCL2Lut3DColor(const ZRKPRCL2LutSlc *slice)
{
    // Stricter than ColorRecord: a 4D slice gives null here, so a caller cannot read its tables
    // with the wrong dimension.
    return slice && slice->type == kZRKLutSlcType3D ? static_cast<ZRKPRCL2LutColorData *>(slice->data) : nullptr;
}

ZRKPRCL2LutColorData *ZRKGetPRCL2Lut4DColor(const ZRKPRCL2LutSlc *slice)
{
    return slice && slice->type == kZRKLutSlcType4D ? static_cast<ZRKPRCL2LutColorData *>(slice->data) : nullptr;
}

ZRKPRCL2LutMPHXData *ZRKGetPRCL2LutMPHX(const ZRKPRCL2LutSlc *slice)
{
    return slice && slice->type == kZRKLutSlcTypeMPHX ? static_cast<ZRKPRCL2LutMPHXData *>(slice->data) : nullptr;
}

uint32_t *ZRKGetPRCL2LutDbgDecTable(const ZRKPRCL2LutSlc *slice)
{
    ZRKPRCL2LutColorData *rec = ColorRecord(slice);
    // The table lies inside the record, so the pointer is valid only until the slice is deleted.
    // The two getters that follow return such pointers too.
    return rec ? rec->decode_table : nullptr;
}

uint32_t *ZRKGetPRCL2LutDbgEncTable(const ZRKPRCL2LutSlc *slice)
{
    ZRKPRCL2LutColorData *rec = ColorRecord(slice);
    return rec ? rec->encode_table : nullptr;
}

int32_t *ZRKGetPRCL2LutGridPosTable(const ZRKPRCL2LutSlc *slice)
{
    ZRKPRCL2LutColorData *rec = ColorRecord(slice);
    return rec ? rec->src_grid_pos : nullptr;
}

int32_t ZRKDeletePRCL2LutColorData(ZRKPRCL2LutColorData *record, ZRKMemMgr *mem)
{
    if (record == nullptr) return kZRKColorDataNull;
    // The blocks go before the record that points to them. Null ones are skipped, since a record
    // may lack a gray table or, when built for the double-gamma tables alone, all three.
    for (const void *b : {static_cast<const void *>(record->node_table), static_cast<const void *>(record->src_nodes),
                          static_cast<const void *>(record->gray_table)})
        if (b != nullptr) {
            const int32_t rc = ZRKFreeMem(mem, const_cast<void *>(b));
            // The first failing free ends the deletion with its code; the record and any blocks
            // not yet reached stay allocated.
            if (rc != 0) return rc;
        }
    return ZRKFreeMem(mem, record);
}

int32_t ZRKDeletePRCL2LutMPHXData(ZRKPRCL2LutMPHXData *record, ZRKMemMgr *mem)
{
    if (record == nullptr) return kZRKMPHXDataNull;
    const int32_t rc = ZRKFreeMem(mem, record->values);
    if (rc != 0) return rc;
    return ZRKFreeMem(mem, record);
}

int32_t ZRKDeletePRCL2LutSlc(ZRKPRCL2LutSlc *slice, ZRKMemMgr *mem)
{
    if (slice == nullptr) return kZRKSlcNull;
    int32_t rc;
    // The type chooses the delete function, because data alone does not tell which record it is.
    // For an unknown type nothing is freed, neither the data nor the slice.
    if (slice->type == kZRKLutSlcType3D || slice->type == kZRKLutSlcType4D)
        rc = ZRKDeletePRCL2LutColorData(static_cast<ZRKPRCL2LutColorData *>(slice->data), mem);
    else if (slice->type == kZRKLutSlcTypeMPHX)
        rc = ZRKDeletePRCL2LutMPHXData(static_cast<ZRKPRCL2LutMPHXData *>(slice->data), mem);
    else
        return kZRKSlcBadType;
    // The slice is kept when its record could not be fully deleted, so the caller still holds a
    // pointer to what remains.
    if (rc != 0) return rc;
    return ZRKFreeMem(mem, slice);
}
