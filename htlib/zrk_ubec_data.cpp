/*
 * Builds, for up to 12 halftone colours, the tables that lead from a block's input level to a code
 * and from the code to a dot pattern. The manager has one area built; for each colour a working
 * rate record is prepared, and an earlier colour's tables are shared if descriptor and rates
 * agree. Otherwise BuildRecord numbers the dot patterns first, because the steps it then derives
 * from thresholds and rates store those numbers, and thins any list too long for its K slots.
 * Since slots can share a record, release goes through FreeArray.
 */
#include "htlib/zrk_ubec_data.h"

#include <algorithm>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_sml_data.h"

namespace {

constexpr int32_t kAreas = 6;
constexpr int32_t kEndLevel = 255;

// The steps of one block. Levels 0 to 254 give at most 255 entries, which leaves room for the end
// marker at index entries.
struct Row {
    uint8_t level[256];
    uint16_t code[256];
    int32_t entries = 0;
};

// Averages two levels in the decoded domain and encodes the mean again. Decoded values 1000 and
// 1500 give m = 2501 and a mean of 1250, so the result lies 226/256 of the way from enc[4] to
// enc[5]. The encoded value has 5 fraction bits, which adding 16 rounds. The table needs an entry
// after the highest index reached.
uint8_t DbgMean(uint8_t a, uint8_t b, const uint32_t *enc, const uint32_t *dec)
{
    const int64_t m = int64_t(dec[a]) + int64_t(dec[b]) + 1;
    const int64_t i = m >> 9;
    const int64_t e = int64_t(enc[i]) + (((int64_t(enc[i + 1]) - int64_t(enc[i])) * ((m >> 1) & 255)) >> 8);
    return static_cast<uint8_t>(std::clamp<int64_t>((e + 16) >> 5, 0, 255));
}

int32_t FreeRecord(ZRKUBECDblDecSingleInfo *r, ZRKMemMgr *mem)
{
    // The first nonzero result ends the release and is returned; the record itself goes last
    // because it holds the four pointers.
    int32_t rc = 0;
    for (void *p : {static_cast<void *>(r->encode), static_cast<void *>(r->pre_decode),
                    static_cast<void *>(r->post_decode), static_cast<void *>(r->order)})
        if (rc == 0 && p != nullptr) rc = ZRKFreeMem(mem, p);
    return rc == 0 ? ZRKFreeMem(mem, r) : rc;
}

// Frees the records of one array, each shared record once, then the array.
int32_t FreeArray(ZRKUBECDblDecSingleInfo **array, ZRKMemMgr *mem)
{
    for (int32_t i = 0; i < 12; ++i) {
        ZRKUBECDblDecSingleInfo *r = array[i];
        if (r == nullptr) continue;
        // Clears every slot that names this record before it is freed. If slots 0 and 3 share one,
        // both are cleared at i = 0 and slot 3 is skipped later.
        for (int32_t k = i; k < 12; ++k)
            if (array[k] == r) array[k] = nullptr;
        const int32_t rc = FreeRecord(r, mem);
        if (rc != 0) return rc;
    }
    return ZRKFreeMem(mem, array);
}

bool OrderTable(const ZRKDthUBECSingleInfo &desc, int32_t blocks, int32_t pixels, uint8_t *out)
{
    // Orders 0 to 7 fit in 3 bits and 0 to 15 in 4, so a block packs into 24 or 64 bits. Both take
    // 8 output bytes, lowest first; with 8 pixels the last five are zero.
    const int32_t bits = pixels == 8 ? 3 : 4;
    for (int32_t b = 0; b < blocks; ++b) {
        uint64_t packed = 0;
        for (int32_t e = 0; e < pixels; ++e) {
            const int32_t o = desc.orders[size_t(b) * size_t(pixels) + size_t(e)];
            if (o < 0 || o >= pixels) return false;
            packed |= uint64_t(o) << (bits * e);
        }
        for (int32_t k = 0; k < 8; ++k) out[size_t(b) * 8 + size_t(k)] = static_cast<uint8_t>(packed >> (8 * k));
    }
    return true;
}

// The population steps of one block over the input levels 0 to 254.
void BlockSteps(const int32_t *t, int32_t pixels, const ZRKSmlColorData &rec, const int32_t *index, Row *row)
{
    const int32_t n = rec.dot_num;
    // Counts thresholds strictly below the rate and stops at the first that is not, so it relies
    // on a block's thresholds being in ascending order.
    auto below = [&](int32_t from, int32_t rate) {
        int32_t c = 0;
        while (from + c < pixels && t[from + c] < rate) ++c;
        return c;
    };
    int32_t last_total = 0, last_key = 0;
    auto at = [&](int32_t a, int32_t m, int32_t s) { return index[(a * (pixels + 1) + m) * (pixels + 1) + s]; };
    for (int32_t l = 0; l < 255; ++l) {
        // The step recorded for level l comes from the rates of level l + 1, so it marks the last
        // level before the population changes.
        const int32_t *r = rec.rates + size_t(l + 1) * size_t(n);
        if (n == 1) {
            const int32_t c = below(0, r[0]);
            if (c > last_total) {
                row->level[row->entries] = static_cast<uint8_t>(l);
                row->code[row->entries++] = static_cast<uint16_t>(at(0, 0, c));
                last_total = c;
            }
        } else {
            // Large dots take the lowest thresholds, then medium, then small. Thresholds 10, 20,
            // 30, 40 with rates 15, 35, 50 for large, medium, small give 1, 2 and 1 dots.
            const int32_t a = below(0, r[2]);
            const int32_t m = below(a, r[1]);
            const int32_t s = below(a + m, r[0]);
            // Each count is at most 16 and fits its 5-bit field, so keys compare by large, then
            // medium, then small dots. A step must raise the key without lowering the total: going
            // from 2 medium dots to 1 large raises the key from 64 to 1024 but is refused, as the
            // total drops.
            const int32_t key = a * 1024 + m * 32 + s;
            if (a + m + s >= last_total && key > last_key) {
                row->level[row->entries] = static_cast<uint8_t>(l);
                row->code[row->entries++] = static_cast<uint16_t>(at(a, m, s));
                last_total = a + m + s;
                last_key = key;
            }
        }
    }
    // The marker repeats the last code, or 0, the empty pattern, for a block without steps.
    row->level[row->entries] = kEndLevel;
    row->code[row->entries] = row->entries > 0 ? row->code[row->entries - 1] : 0;
}

ZRKUBECDblDecSingleInfo *BuildRecord(const ZRKDthUBECSingleInfo &desc, const ZRKSmlColorData &rec, int32_t step,
                                     const uint32_t *enc, const uint32_t *dec, ZRKMemMgr *mem)
{
    const int32_t pixels = desc.block_w * desc.block_h;
    if ((pixels != 8 && pixels != 16) || desc.blocks_h <= 0 || desc.blocks_v <= 0) return nullptr;
    if (rec.dot_num != 1 && rec.dot_num != 3) return nullptr;
    int32_t k;
    switch (step) {
    case 1: k = pixels == 8 ? 32 : 64; break;
    case 2: k = 32; break;
    case 3: k = 64; break;
    default: return nullptr;
    }
    const size_t blocks = size_t(desc.blocks_h) * size_t(desc.blocks_v);
    // Room for the populations of up to 8 or 16 dots in three sizes, which number 165 and 969.
    const int32_t patterns = pixels == 8 ? 256 : 1024;
    auto *r = ZRKAllocArray<ZRKUBECDblDecSingleInfo>(mem);
    if (r == nullptr) return nullptr;
    // All four pointers are assigned before the result is tested, so after a failure FreeRecord
    // finds either null or a live block in each.
    r->encode = ZRKAllocArray<uint8_t>(mem, blocks * size_t(k));
    r->pre_decode = ZRKAllocArray<uint16_t>(mem, blocks * size_t(k));
    r->post_decode = ZRKAllocArray<uint32_t>(mem, size_t(patterns));
    r->order = ZRKAllocArray<uint8_t>(mem, blocks * 8);
    const size_t side = size_t(pixels) + 1;
    int32_t *index = ZRKAllocArray<int32_t>(mem, side * side * side);
    bool ok = r->encode && r->pre_decode && r->post_decode && r->order && index &&
              OrderTable(desc, static_cast<int32_t>(blocks), pixels, r->order);
    if (ok) {
        ZRKUbecPostDecodeTable(pixels, r->post_decode, index);
        for (size_t b = 0; b < blocks; ++b) {
            Row row;
            BlockSteps(desc.thresholds + b * size_t(pixels), pixels, rec, index, &row);
            // A row has k slots including the marker, so k entries are already one too many.
            // Thinning puts the marker at k - 1, and the entry count is set to match for the copy.
            if (row.entries >= k) {
                ZRKUbecThinOut(row.level, row.code, row.entries, k, enc, dec);
                row.entries = k - 1;
            }
            std::copy(row.level, row.level + row.entries + 1, r->encode + b * size_t(k));
            std::copy(row.code, row.code + row.entries + 1, r->pre_decode + b * size_t(k));
        }
    }
    if (index != nullptr) ZRKFreeMem(mem, index);
    if (!ok) {
        FreeRecord(r, mem);
        return nullptr;
    }
    r->block_w = desc.block_w;
    r->block_h = desc.block_h;
    r->blocks_h = desc.blocks_h;
    r->blocks_v = desc.blocks_v;
    r->shift_h = desc.shift_h;
    r->shift_v = desc.shift_v;
    r->patterns = patterns;
    r->codes = k;
    return r;
}

// The colour's working record: its rates made cumulative and cut to the three sizes of its half.
bool WorkingRecord(const ZRKPRCL2SmlDataMgr *sml, int32_t code, int32_t row, int32_t needCalib, const ZRKClrMgr *clr,
                   ZRKSmlColorData *rec, ZRKMemMgr *mem)
{
    if (ZRKCopySDMSmlDataEveryColor(sml, rec, row, mem) != 0) return false;
    // BlockSteps reads the rates of levels 1 to 255.
    if (rec->grad_num < 256) return false;
    // Calibration comes before the rates are summed and split, so those steps work on the
    // calibrated table.
    if (needCalib == 1 && ZRKGetSDMSmlTable(sml, rec->rates, code) != 0) return false;
    const int32_t half = ZRKIsV6UpperColor(clr, code);
    return ZRKAddRatePRCL2SmlDataEveryColor(rec) == 0 && half >= 0 && ZRKSplitPRCL2SmlDataEveryColor(rec, half) == 0;
}

} // namespace

void ZRKUbecPostDecodeTable(int32_t pixels, uint32_t *post, int32_t *index)
{
    const int32_t side = pixels + 1;
    int32_t n = 0;
    // Numbers run with the small count fastest. Entry 0 is the empty block, and with small dots
    // alone the number equals their count, which is the case of a one-size colour.
    for (int32_t a = 0; a <= pixels; ++a)
        for (int32_t m = 0; m <= pixels; ++m)
            for (int32_t s = 0; s <= pixels; ++s) {
                int32_t &slot = index[(a * side + m) * side + s];
                // Impossible populations get 0 and use up no number.
                if (a + m + s > pixels) {
                    slot = 0;
                    continue;
                }
                // Sizes are pushed small first, so large dots end in the lowest bit pairs. One dot
                // of each size gives 1, then 6, then 27: pairs 3, 2, 1 from the bottom.
                uint32_t v = 0;
                for (int32_t k = 0; k < s; ++k) v = v * 4 + 1;
                for (int32_t k = 0; k < m; ++k) v = v * 4 + 2;
                for (int32_t k = 0; k < a; ++k) v = v * 4 + 3;
                post[n] = v;
                slot = n++;
            }
}

void ZRKUbecThinOut(uint8_t *levels, uint16_t *codes, int32_t entries, int32_t k, const uint32_t *enc,
                    const uint32_t *dec)
{
    // Saved first, because the fill below can overwrite the marker when the list is shorter than
    // k.
    const uint8_t end_level = levels[entries];
    const uint16_t end_code = codes[entries];
    int32_t e = entries;
    while (e >= k) {
        // Entries kept as they are; the rest merge pairwise. A list longer than 2K - 2 merges
        // every pair and goes round again, so the row never grows past K entries.
        const int32_t keep = std::max(0, 2 * k - e - 2);
        // For k = 32 and 40 entries, 22 are kept and 18 merge into 9, leaving 31 and the marker.
        // With 63 entries the first round leaves 32, so a second merges the last two. Writing in
        // place works because w never passes p.
        int32_t w = keep;
        for (int32_t p = keep; p < e; p += 2) {
            if (p + 1 < e) {
                levels[w] = DbgMean(levels[p], levels[p + 1], enc, dec);
                // A merged pair takes the code of its earlier entry.
                codes[w] = codes[p];
            } else {
                levels[w] = levels[p];
                codes[w] = codes[p];
            }
            ++w;
        }
        e = w;
    }
    std::fill(levels + e, levels + k, 0);
    std::fill(codes + e, codes + k, 0);
    levels[k - 1] = end_level;
    codes[k - 1] = end_code;
}

ZRKUBECDblDecSingleInfo **ZRKCreatePRCL2UBECData(const ZRKPRCL2LutSlc *slice, const ZRKPRCL2SmlDataMgr *sml,
                                                 const ZRKPRCL2DthDataMgr *dth, int32_t area, int32_t encodeStep,
                                                 int32_t needSmlCalib, int32_t tableType, int32_t *count,
                                                 const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    const int32_t n = ZRKGetHalftoneColorNum(clr);
    if (n < 1 || n > 12 || area < 0 || area > 1 || tableType != 1 || count == nullptr) return nullptr;
    const uint32_t *enc = ZRKGetPRCL2LutDbgEncTable(slice);
    const uint32_t *dec = ZRKGetPRCL2LutDbgDecTable(slice);
    if (enc == nullptr || dec == nullptr) {
        ZRKFail(kZRKUbecNoDblGamma);
        return nullptr;
    }
    // The sharing search and FreeArray both rely on unfilled slots being null. A slot also stays
    // null when its colour has no descriptor.
    auto **array = ZRKAllocArray<ZRKUBECDblDecSingleInfo *>(mem, 12);
    if (array == nullptr) return nullptr;
    ZRKSmlColorData work[12] = {};
    const ZRKDthUBECSingleInfo *descs[12] = {};
    int32_t built = 0;
    bool ok = true;
    for (int32_t i = 0; i < n && ok; ++i) {
        const int32_t code = ZRKGetHalftoneColorCode(clr, i);
        if (code == -1) break;
        const int32_t o = ZRKGetOutputColorOrder(clr, code);
        if (!WorkingRecord(sml, code, o, needSmlCalib, clr, &work[i], mem)) {
            ok = false;
            break;
        }
        descs[i] = ZRKGetPRCL2DthDataMgrUBECSingleInfo(dth, area, ZRKGetOutputColorOrderByHalftoneIndex(clr, i));
        if (descs[i] == nullptr) continue;
        // Working records are kept until the loop ends because each new colour is compared with
        // the earlier ones. A match copies the pointer and is not counted as built.
        for (int32_t k = 0; k < i && array[i] == nullptr; ++k)
            if (descs[k] == descs[i] && array[k] != nullptr && ZRKCheckSamePRCL2SmlDataEveryColor(work, k, i) == 0)
                array[i] = array[k];
        if (array[i] != nullptr) continue;
        array[i] = BuildRecord(*descs[i], work[i], encodeStep, enc, dec, mem);
        if (array[i] == nullptr)
            ok = false;
        else
            ++built;
    }
    // Runs on success and failure alike, including for a colour whose preparation stopped halfway.
    for (ZRKSmlColorData &w : work)
        if (w.rates != nullptr) ZRKFreeMem(mem, w.rates);
    if (!ok) {
        FreeArray(array, mem);
        return nullptr;
    }
    *count += built;
    return array;
}

ZRKPRCL2UBECDataMgr *ZRKCreatePRCL2UBECDataMgr(const ZRKPRCL2LutSlc *slice, const ZRKPRCL2SmlDataMgr *sml,
                                               const ZRKPRCL2DthDataMgr *dth, int32_t encodeStep, int32_t needSmlCalib,
                                               int32_t tableType, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    auto *mgr = ZRKAllocArray<ZRKPRCL2UBECDataMgr>(mem);
    if (mgr == nullptr) return nullptr;
    mgr->area_count = ZRKGetPRCL2DthAreaNum(dth);
    // The areas array has six slots, but creation accepts exactly one area and fills slot 0.
    if (mgr->area_count != 1) {
        ZRKFail(kZRKUbecAreaCount);
        ZRKFreeMem(mem, mgr);
        return nullptr;
    }
    int32_t built = 0;
    mgr->areas[0] = ZRKCreatePRCL2UBECData(slice, sml, dth, 0, encodeStep, needSmlCalib, tableType, &built, clr, mem);
    if (mgr->areas[0] == nullptr) {
        ZRKFreeMem(mem, mgr);
        return nullptr;
    }
    mgr->built = built;
    return mgr;
}

int32_t ZRKGetPRCL2UBECAreaNum(const ZRKPRCL2UBECDataMgr *mgr)
{
    return mgr ? mgr->area_count : -1;
}

ZRKUBECDblDecSingleInfo **ZRKGetPRCL2UBECDataMgrUBECInfo(const ZRKPRCL2UBECDataMgr *mgr, int32_t area)
{
    // The area number is not used to index: every non-negative one yields the single array.
    return mgr && area >= 0 && mgr->area_count == 1 ? mgr->areas[0] : nullptr;
}

ZRKUBECDblDecSingleInfo *ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(const ZRKPRCL2UBECDataMgr *mgr, int32_t area,
                                                                int32_t index)
{
    return ZRKGetPRCL2UBECDataDblDecSingleInfo(ZRKGetPRCL2UBECDataMgrUBECInfo(mgr, area), index);
}

ZRKUBECDblDecSingleInfo *ZRKGetPRCL2UBECDataDblDecSingleInfo(ZRKUBECDblDecSingleInfo *const *array, int32_t index)
{
    return array && index >= 0 && index < 12 ? array[index] : nullptr;
}

int32_t ZRKDeletePRCL2UBECData(ZRKUBECDblDecSingleInfo ***areaArrays, ZRKMemMgr *mem)
{
    if (areaArrays == nullptr) return kZRKUbecDataNull;
    // Walks all six slots, so unused ones must be null. Each freed slot is cleared, and a failure
    // returns with the later slots untouched.
    for (int32_t a = 0; a < kAreas; ++a)
        if (areaArrays[a] != nullptr) {
            const int32_t rc = FreeArray(areaArrays[a], mem);
            if (rc != 0) return rc;
            areaArrays[a] = nullptr;
        }
    return 0;
}

int32_t ZRKDeletePRCL2UBECDataMgr(ZRKPRCL2UBECDataMgr *mgr, ZRKMemMgr *mem)
{
    if (mgr == nullptr) return kZRKUbecMgrNull;
    // The manager is freed after its arrays, and kept if one of them could not be released.
    const int32_t rc = ZRKDeletePRCL2UBECData(mgr->areas, mem);
    return rc == 0 ? ZRKFreeMem(mem, mgr) : rc;
}
