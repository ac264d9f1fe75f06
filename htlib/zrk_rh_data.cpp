/*
 * Turns the resources of one print job into a header whose pointers lead to little-endian table
 * blocks, and later hands parts of that header out as smaller records. ZRKCreateRHData first
 * builds working job tables, then CreateRHResource writes them out as blocks in the order LUT,
 * dither, SML and UBEC, and the working tables are deleted because the blocks are copies. The
 * table writers share one convention: with a null buffer they only return the size in bytes, and 0
 * means the table cannot be made. The records for LUT, dither and UBEC copy pointers, not tables,
 * so they share their blocks with the header.
 */
#include "htlib/zrk_rh_data.h"

#include <cstring>

#include "core/byte_order.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_dth_data.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_prcl2_data.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_slut.h"
#include "htlib/zrk_sml_data.h"
#include "htlib/zrk_ubec_data.h"

namespace {

// Nodes per axis: the full colour cube has 64 * 64 * 64 = 262144 nodes, the source cube 17 * 17 *
// 17 = 4913.
constexpr int32_t kRHGrid = 64;
constexpr int32_t kRHPreGrid = 17;
constexpr int32_t kRHMaxInks = 8;

// The index counts 16-bit entries, not bytes, and just the low 16 bits of the value are kept:
// entry 3 goes to bytes 6 and 7.
void PutLE16(uint8_t *buf, size_t i, uint32_t v)
{
    qr::StoreLE16(buf + 2 * i, static_cast<uint16_t>(v));
}

// Returns 0 so that a caller can record and leave in one statement: a size function returns it as
// it is, a bool function compares it with 0 and gets false.
int32_t RecordFail(int32_t code)
{
    ZRKFail(code);
    return 0;
}

// Makes one table block: asks the writer for its size, then fills a block of that size.
template <typename Writer>
uint8_t *MakeTable(ZRKMemMgr *mem, int64_t *total, Writer write)
{
    // The writer runs twice and has to return the same size both times. A size of 0 or less stops
    // here, before anything is allocated, so the caller sees null both for unusable data and for
    // lack of memory.
    const int32_t size = write(nullptr);
    if (size <= 0) return nullptr;
    auto *buf = ZRKAllocArray<uint8_t>(mem, static_cast<size_t>(size));
    if (buf == nullptr) return nullptr;
    write(buf);
    *total += size;
    return buf;
}

// What the header fill works from.
struct RHInputs {
    // The job tables are borrowed: they stay owned by ZRKCreateRHData, which deletes them once the
    // header is filled.
    const ZRKPRCL2Data *t;
    const ZRKClrMgr *clr;
    ZRKMemMgr *mem;
    int32_t intents;
    int32_t halftone_type;
    bool mphx;
};

// Index maps between output inks, LUT planes and halftone colours, filled and range-checked by
// MapInks so that the table writers can index without further tests. Six output inks give n = 6
// and r = 8.
struct InkMap {
    int32_t n;        // output inks
    int32_t r;        // n rounded up to 4
    int32_t lut_inks; // LUT planes of the slices
    // Indexed by output ink and giving its LUT plane; places from n up to r are padding and map to
    // themselves.
    int32_t plane[kRHMaxInks];
    int32_t ht;                    // halftone colours
    int32_t ht_output[kRHMaxInks]; // output index of each halftone index
};

// Blocks made before a failure stay in the header, and ZRKCreateRHData frees them. Two colour
// intents must agree in the whole decode table (512 bytes) and the whole grid position table (128
// bytes), or the fill fails.
bool FillLutTables(ZRKRHHeader *h, const RHInputs &in, const InkMap &m, int64_t *total)
{
    // A photo job gets a plain identity ramp as its LUT block. The real LUT must still exist,
    // because CreateRHSmlData merges its planes into the dot rates instead.
    if (in.mphx) {
        if (m.n != 6 && m.n != 8) return RecordFail(kZRKRHMPHXInkNum) != 0;
        h->grid_num = 256;
        for (int32_t i = 0; i < in.intents; ++i) {
            if (ZRKGetPRCL2LutMPHX(in.t->lut[i]) == nullptr) return RecordFail(kZRKRHNoMPHXLut) != 0;
            if ((h->mphx_lut[i] = MakeTable(in.mem, total, [](uint8_t *b) { return ZRKGetRHLutMPHX(b); })) == nullptr)
                return false;
        }
        return true;
    }
    h->grid_num = kRHGrid;
    // Kept beyond the loop because the shared pre_pos table is written from the record of intent 0
    // after it.
    const ZRKPRCL2LutColorData *recs[2] = {};
    for (int32_t i = 0; i < in.intents; ++i) {
        const ZRKPRCL2LutColorData *rec = recs[i] = ZRKGetPRCL2Lut3DColor(in.t->lut[i]);
        if (rec == nullptr) return RecordFail(kZRKRHNo3DLut) != 0;
        ZRKMemMgr *mem = in.mem;
        if ((h->lut[i] = MakeTable(mem, total, [&](uint8_t *b) { return ZRKGetRHLut(b, rec, m.plane, m.r); })) ==
                nullptr ||
            (h->pre_lut[i] = MakeTable(mem, total, [&](uint8_t *b) {
                 return ZRKGetRHPreLut(b, rec, m.plane, m.r, m.lut_inks, mem);
             })) == nullptr)
            return false;
        // The gray table is optional. Without a source the pointer stays null, but a source that
        // cannot be written fails the whole fill.
        if (rec->gray_table != nullptr && (h->gray[i] = MakeTable(mem, total, [&](uint8_t *b) {
                                               return ZRKGetRHGrayData(b, rec, m.plane, m.r);
                                           })) == nullptr)
            return false;
        if ((h->grid_pos[i] = MakeTable(mem, total, [&](uint8_t *b) { return ZRKGetRHLutGridPosTable(b, rec); })) ==
                nullptr ||
            (h->enc[i] = MakeTable(mem, total, [&](uint8_t *b) { return ZRKGetRHLutEncTable(b, rec); })) == nullptr ||
            (h->dec[i] = MakeTable(mem, total, [&](uint8_t *b) { return ZRKGetRHLutDecTable(b, rec); })) == nullptr)
            return false;
        // Same rule as for the gray table: absent is fine, present but not writable is a failure.
        if (rec->additional_lut != nullptr && (h->additional_lut[i] = MakeTable(mem, total, [&](uint8_t *b) {
                                                   return ZRKGetRHLutAdditionalLut(b, rec);
                                               })) == nullptr)
            return false;
    }
    // One position table, taken from intent 0, serves the job, so it is made once and not per
    // intent.
    if ((h->pre_pos = MakeTable(in.mem, total, [&](uint8_t *b) { return ZRKGetRHPrePos(b, recs[0]); })) == nullptr)
        return false;
    // Both intents are read through one decode table and one grid.
    if (in.intents == 2 &&
        (std::memcmp(h->dec[0], h->dec[1], 512) != 0 || std::memcmp(h->grid_pos[0], h->grid_pos[1], 128) != 0))
        return false;
    return true;
}

// Takes the offsets of area 0 of intent 0. The header has room for a horizontal offset per
// halftone colour and none for a vertical one, so any nonzero vertical offset is refused instead
// of being dropped.
bool FillDitherOffsets(ZRKRHHeader *h, const RHInputs &in, const InkMap &m)
{
    for (int32_t k = 0; k < m.ht; ++k) {
        const int32_t *pair = ZRKGetPRCL2DthDataMgrDthOffSingleInfo(in.t->dth[0], 0, m.ht_output[k]);
        if (pair == nullptr) return false;
        if (pair[1] != 0) return RecordFail(kZRKRHDthOffsetV) != 0;
        h->dth_offset_h[k] = static_cast<int16_t>(pair[0]);
    }
    return true;
}

// Numbers the distinct entries of a walk over the halftone indices; -1 when a fifth appears.
template <typename T>
int32_t NumberDistinct(T *const *items, int32_t count, T **distinct, int32_t *numbers)
{
    // Entries are compared by address, not by content, so two equal tables at different addresses
    // count as two. Items A, B, A, C give the numbers 0, 1, 0, 2 and the result 3.
    int32_t found = 0;
    for (int32_t k = 0; k < count; ++k) {
        int32_t no = -1;
        for (int32_t j = 0; j < found && no < 0; ++j)
            if (distinct[j] == items[k]) no = j;
        if (no < 0) {
            // The callers pass a distinct array of four places, so this test has to come before
            // the store.
            if (found == 4) return -1;
            distinct[found] = items[k];
            no = found++;
        }
        numbers[k] = no;
    }
    return found;
}

// Membership in the list decides, not being a power of two: 128 passes, 64 and 100 do not.
bool IsMaskWidth(int32_t w)
{
    constexpr int32_t kWidths[] = {16, 32, 128, 256, 512, 1024};
    for (int32_t ok : kWidths)
        if (w == ok) return true;
    return false;
}

// Masks are optional: a failure records its code and leaves the dither part empty.
void FillDitherMasks(ZRKRHHeader *h, const RHInputs &in, const InkMap &m, int64_t *total)
{
    ZRKDthSingleInfo *items[kRHMaxInks] = {}, *distinct[4] = {};
    int32_t numbers[kRHMaxInks] = {};
    // The lookup goes by output ink index, while the results are kept by halftone index, the order
    // in which dth_no is stored later.
    for (int32_t k = 0; k < m.ht; ++k) items[k] = ZRKGetPRCL2DthDataMgrDthSingleInfo(in.t->dth[0], 0, m.ht_output[k]);
    bool ok = true;
    int32_t count = 0;
    // One colour without a mask is enough to leave out the masks of all colours.
    for (int32_t k = 0; k < m.ht && ok; ++k) ok = items[k] != nullptr;
    if (ok && (count = NumberDistinct(items, m.ht, distinct, numbers)) < 0) {
        ZRKFail(kZRKRHDthTooMany);
        ok = false;
    }
    if (!ok || count == 0) {
        ZRKFail(kZRKRHNoMasks);
        return;
    }
    // The first mask sets the width, height and horizontal shift that the others must share. It is
    // also run through the loop itself, so that its own width, height and vertical shift get
    // checked.
    const ZRKDthSingleInfo &first = *distinct[0];
    for (int32_t j = 0; j < count && ok; ++j) {
        const ZRKDthSingleInfo &d = *distinct[j];
        int32_t code = 0;
        if (d.width != first.width || d.height != first.height || d.shift_h != first.shift_h)
            code = kZRKRHDthMismatch;
        else if (d.shift_v != 0)
            code = kZRKRHDthShiftV;
        else if (!IsMaskWidth(d.width))
            code = kZRKRHDthWidth;
        else if (d.height < 1 || d.height > 1024)
            code = kZRKRHDthHeight;
        if (code != 0) {
            ZRKFail(code);
            ok = false;
        }
    }
    // Sizes are added up apart from the job total, so a set that is given up halfway leaves the
    // total untouched.
    int64_t made = 0;
    for (int32_t j = 0; j < count && ok; ++j)
        ok = (h->mask[j] = MakeTable(in.mem, &made,
                                     [&](uint8_t *b) { return ZRKGetDitherMaskData(b, distinct[j]); })) != nullptr;
    // Masks go out as a whole set or not at all. Clearing each pointer after the free keeps the
    // header's later cleanup from freeing it twice.
    if (!ok) {
        for (uint8_t *&mask : h->mask)
            if (mask != nullptr) ZRKFreeMem(in.mem, mask), mask = nullptr;
        return;
    }
    *total += made;
    // Set only after all masks exist, since ZRKGetRHDitherData reads a count of 0 as no dither
    // part.
    h->dth_num = static_cast<uint8_t>(count);
    for (int32_t k = 0; k < m.ht; ++k) h->dth_no[k] = static_cast<uint8_t>(numbers[k]);
    for (int32_t j = 0; j < count; ++j) {
        h->dth_width[j] = static_cast<int16_t>(distinct[j]->width);
        h->dth_height[j] = static_cast<int16_t>(distinct[j]->height);
        h->dth_shift[j] = static_cast<int16_t>(distinct[j]->shift_h);
    }
}

// The 256 levels of a monochrome-photo LUT plane, one LUT row per level; a LUT of fewer points
// repeats its last row, as the upload stream does, so the merge never reads past the table.
struct PhotoColumn {
    int32_t values[256];
};

// Picks one plane out of a LUT stored row by row with lutInks values per row. The plane is checked
// against lutInks because a larger one would read into the next row.
bool PhotoLutColumn(const ZRKPRCL2LutMPHXData *lut, int32_t lutInks, int32_t plane, PhotoColumn *column)
{
    if (lut == nullptr || lut->values == nullptr || lut->grid_count < 1 || plane < 0 || plane >= lutInks) return false;
    for (int32_t i = 0; i < 256; ++i) {
        // With 200 grid points, level 199 reads row 199 and levels 200 to 255 read row 199 again.
        const int32_t row = i < lut->grid_count ? i : lut->grid_count - 1;
        column->values[i] = lut->values[static_cast<size_t>(row) * static_cast<size_t>(lutInks) + plane];
    }
    return true;
}

// Working SML records of one intent: per halftone colour a copy of its output ink's uncorrected
// record (with a photo LUT: those rates merged through the LUT plane of the ink), cumulative where
// it has 3 or 5 dot sizes, cut to 3 sizes.
bool ZRKCreateSmlData(const ZRKPRCL2SmlDataMgr *sml, const RHInputs &in, const InkMap &m,
                      const ZRKPRCL2LutMPHXData *photo, ZRKSmlColorData *records)
{
    // The steps build on each other: copy the rates, merge the photo LUT, make them cumulative,
    // then split to three sizes. On failure the records already copied keep their rate arrays, and
    // the caller has to free them.
    for (int32_t k = 0; k < m.ht; ++k) {
        ZRKSmlColorData &r = records[k];
        const int32_t o = m.ht_output[k];
        if (ZRKCopySDMSmlDataEveryColor(sml, &r, o, in.mem) != 0) return false;
        if (photo != nullptr) {
            // The merge writes the manager's photo row; the working record takes those rates.
            PhotoColumn column;
            // The merge takes an array of plane pointers, here with one element. It may be set
            // before the column is filled because it points at the array, not at its values.
            const int32_t *values = column.values;
            // The column has 256 levels, so a record with another number of gradations is refused
            // before the merge. The conditions run left to right, and the copy back must come
            // after the merge that writes its source.
            if (r.grad_num != 256 || !PhotoLutColumn(photo, m.lut_inks, m.plane[o], &column) ||
                ZRKMergeLutInSml(sml, &r, &values, o, 1, 0) != 0 ||
                ZRKCopyPRCL2SmlDotRate(&ZRKGetSDMOrgMPHXSmlTable(sml)->color[o], &r) != 0)
                return false;
        }
        if ((r.dot_num == 3 || r.dot_num == 5) && ZRKAddRatePRCL2SmlDataEveryColor(&r) != 0) return false;
        // The binariser's rule: an upper colour keeps dot sizes 1 to 3, any other sizes 4 and up.
        const int32_t upper = ZRKIsV6UpperColor(in.clr, ZRKGetHalftoneColorCode(in.clr, k));
        // A negative answer means the colour could not be classed, so it fails instead of being
        // taken for a lower or upper colour.
        if (upper < 0 || ZRKSplitPRCL2SmlDataEveryColor(&r, upper) != 0) return false;
    }
    return true;
}

// Accepts partly filled sets, because null rates are skipped, and may run twice on the same
// records, because it clears each pointer. The array itself is not freed.
void FreeSmlData(ZRKSmlColorData *records, int32_t count, ZRKMemMgr *mem)
{
    for (int32_t k = 0; k < count; ++k)
        if (records[k].rates != nullptr) ZRKFreeMem(mem, records[k].rates), records[k].rates = nullptr;
}

// Numbers the tables of one intent against the distinct tables found so far.
bool SetSmlNoTbl(const ZRKSmlColorData *records, int32_t count, const ZRKSmlColorData **distinct, int32_t *found,
                 uint8_t *numbers)
{
    // Numbering goes on from *found, so intent 1 reuses equal tables of intent 0. If intent 0 gave
    // tables 0 and 1, and intent 1 has one equal to table 1 and one new, those get the numbers 1
    // and 2.
    for (int32_t k = 0; k < count; ++k) {
        int32_t no = -1;
        for (int32_t j = 0; j < *found && no < 0; ++j)
            if (ZRKCheckSMLDotRate(distinct[j], &records[k]) == 0) no = j;
        if (no < 0) {
            // The eight places of the distinct array match the eight table pointers in the header;
            // a ninth different table is a failure.
            if (*found == 8) return false;
            // Stores a pointer into the caller's records, so these must live until the tables have
            // been written.
            distinct[*found] = &records[k];
            no = (*found)++;
        }
        numbers[k] = static_cast<uint8_t>(no);
    }
    return true;
}

// SML and calibration tables. With the colour LUT: the working records of intent 0 and, when
// intent 1 has a set-0 manager, of intent 1, and a calibration table per output ink from its
// index table. With the photo LUT: one working set merged through the LUT, which both intents
// use, and a calibration table per LUT plane.
bool CreateRHSmlData(ZRKRHHeader *h, const RHInputs &in, const InkMap &m, int64_t *total)
{
    // Only intent 0's photo LUT is used for the merge, which is why one working set can serve both
    // intents.
    const ZRKPRCL2LutMPHXData *photo = in.mphx ? ZRKGetPRCL2LutMPHX(in.t->lut[0]) : nullptr;
    if (in.mphx && (photo == nullptr || m.lut_inks < 1)) return true; // nothing to merge: no SML part
    // Zeroed at the start so that the cleanup can run over both sets even when the second was
    // never filled.
    ZRKSmlColorData work[2][kRHMaxInks] = {};
    // The first index of sml is the set and the second the intent, so this asks for set 0 of
    // intent 1.
    const bool second = !in.mphx && in.t->sml[0][1] != nullptr;
    // Once the working sets exist, each return goes through this helper, which frees their rates.
    // The distinct pointers refer to those sets, so they are dead after it.
    auto done = [&](bool result) {
        FreeSmlData(work[0], m.ht, in.mem);
        FreeSmlData(work[1], m.ht, in.mem);
        return result;
    };
    if (!ZRKCreateSmlData(in.t->sml[0][0], in, m, photo, work[0]) ||
        (second && !ZRKCreateSmlData(in.t->sml[0][1], in, m, nullptr, work[1])))
        return done(false);
    const ZRKSmlColorData *distinct[8] = {};
    int32_t found = 0;
    if (!SetSmlNoTbl(work[0], m.ht, distinct, &found, h->sml_no[0])) return done(RecordFail(kZRKRHSmlTooMany) != 0);
    // The number of tables intent 0 needs by itself, noted before intent 1 adds its own, for the
    // four and four test below.
    const int32_t afterFirst = found;
    if (second) {
        if (!SetSmlNoTbl(work[1], m.ht, distinct, &found, h->sml_no[1])) return done(RecordFail(kZRKRHSmlTooMany) != 0);
    } else {
        // Without a second set, intent 1 points at the tables of intent 0, so its numbers are
        // valid in either case.
        std::memcpy(h->sml_no[1], h->sml_no[0], sizeof h->sml_no[1]);
    }
    // Two colour intents share the eight tables four and four; the photo set serves both whole.
    if (!in.mphx && (in.intents == 2 || second) && afterFirst > 4) return done(false);
    for (int32_t j = 0; j < found; ++j)
        if ((h->sml[j] = MakeTable(in.mem, total, [&](uint8_t *b) { return ZRKGetRHSml(b, distinct[j]); })) == nullptr)
            return done(false);
    // Written after the last block, so a nonzero count means that many SML pointers are filled.
    h->sml_num = static_cast<uint8_t>(found);
    if (in.mphx) {
        const ZRKPRCL2SmlData *base = ZRKGetSDMOrgSmlTable(in.t->sml[0][0]);
        // Calibration tables of a photo job are stored by LUT plane, so the map has to be searched
        // backwards for the output ink that uses plane p.
        for (int32_t p = 0; p < m.lut_inks; ++p) {
            int32_t o = 0;
            while (o < m.n && m.plane[o] != p) ++o;
            // Fails when no output ink uses the plane, or when its base record lacks the 256
            // gradations that the 256-entry calibration table needs.
            if (o == m.n || base == nullptr || base->color[o].grad_num != 256) return done(false);
            if ((h->cal_table[p] = MakeTable(in.mem, total, [](uint8_t *b) { return ZRKGetRHMPHXCalTable(b); })) ==
                nullptr)
                return done(false);
        }
    } else {
        for (int32_t o = 0; o < m.n; ++o) {
            // The colour code selects the index table, while o selects the base record to be
            // checked, so both are handed to the writer.
            const int32_t code = ZRKGetOutputColorCode(in.clr, o);
            if (code == -1) return done(false);
            if ((h->cal_table[o] = MakeTable(in.mem, total, [&](uint8_t *b) {
                     return ZRKGetRHCalTable(b, in.t->sml[0][0], code, o);
                 })) == nullptr)
                return done(false);
        }
    }
    for (int32_t o = 0; o < m.n; ++o) {
        // CreateRHResource put 0xFF here for the halftone types that need a smallest dot code; 0
        // means no code is wanted for this ink.
        if (h->min_dot[o] == 0) continue;
        // Working records are kept by halftone colour, so the first colour that prints with output
        // ink o stands for it. An ink without one is a failure, since its 0xFF could not be
        // replaced.
        int32_t k = 0;
        while (k < m.ht && m.ht_output[k] != o) ++k;
        if (k == m.ht) return done(false);
        int32_t code = ZRKRHSmallestDotCode(&work[0][k]);
        // With two working sets the lower code wins: 2 from intent 0 and 1 from intent 1 give 1. A
        // code of 0, from an empty table, also wins.
        if (second) {
            const int32_t c1 = ZRKRHSmallestDotCode(&work[1][k]);
            if (c1 < code) code = c1;
        }
        h->min_dot[o] = static_cast<uint8_t>(code);
    }
    return done(true);
}

// The whole part is optional, so every way out returns normally and leaves ubec_num at 0. Just the
// tables of intent 0 are used.
void FillUBEC(ZRKRHHeader *h, const RHInputs &in, const InkMap &m, int64_t *total)
{
    const ZRKPRCL2UBECDataMgr *ubec = in.t->ubec[0];
    if (ubec == nullptr) return;
    ZRKUBECDblDecSingleInfo *items[kRHMaxInks] = {}, *distinct[4] = {};
    int32_t numbers[kRHMaxInks] = {};
    for (int32_t k = 0; k < m.ht; ++k) {
        // Looked up by halftone index directly, unlike the dither masks, which go by output ink
        // index.
        items[k] = ZRKGetPRCL2UBECDataMgrDblDecSingleInfo(ubec, 0, k);
        if (items[k] == nullptr) return;
    }
    const int32_t count = NumberDistinct(items, m.ht, distinct, numbers);
    if (count < 0) {
        ZRKFail(kZRKRHUBECTooMany);
        return;
    }
    for (int32_t j = 0; j < count; ++j) {
        const ZRKUBECDblDecSingleInfo &u = *distinct[j];
        // The total width of the blocks must be a power of two from 8 to 512, computed in 64 bits
        // so the product cannot overflow. A width of 4 with 32 blocks gives 128 and passes; 4 with
        // 24 gives 96, and 96 & 95 is 64, so it is refused.
        const int64_t across = int64_t{u.block_w} * u.blocks_h;
        if (across < 8 || across > 512 || (across & (across - 1)) != 0) {
            ZRKFail(kZRKRHUBECWidth);
            return;
        }
        if (u.block_h < 1 || u.block_h > 256) {
            ZRKFail(kZRKRHUBECHeight);
            return;
        }
    }
    // Counted apart from the job total for the same reason as the masks: a part that is rolled
    // back must not leave its size behind.
    int64_t made = 0;
    bool ok = true;
    // Slots and writers are matched by position, so a change of order in one list has to be made
    // in the other too.
    uint8_t **slots[4] = {h->ubec_enc, h->ubec_pre_dec, h->ubec_post_dec, h->ubec_order};
    int32_t (*const writers[4])(uint8_t *, const ZRKUBECDblDecSingleInfo *) = {
        ZRKGetUBECEncTableData, ZRKGetUBECPreDecTableData, ZRKGetUBECPostDecTableData, ZRKGetUBECOrderTableData};
    for (int32_t j = 0; j < count && ok; ++j)
        for (int32_t t = 0; t < 4 && ok; ++t)
            ok = (slots[t][j] = MakeTable(in.mem, &made, [&](uint8_t *b) { return writers[t](b, distinct[j]); })) !=
                 nullptr;
    // Frees the blocks of all four kinds, including those of entries finished earlier, because the
    // part is useless unless complete.
    if (!ok) {
        for (uint8_t **s : slots)
            for (int32_t j = 0; j < 4; ++j)
                if (s[j] != nullptr) ZRKFreeMem(in.mem, s[j]), s[j] = nullptr;
        return;
    }
    *total += made;
    // Marks the part as present, so it comes after the last block. ZRKGetRHUBECData refuses while
    // it is 0.
    h->ubec_num = count;
    for (int32_t k = 0; k < m.ht; ++k) h->ubec_no[k] = numbers[k];
    for (int32_t j = 0; j < count; ++j) {
        h->blocks_h[j] = static_cast<int16_t>(distinct[j]->blocks_h);
        h->blocks_v[j] = static_cast<int16_t>(distinct[j]->blocks_v);
        h->block_w[j] = static_cast<uint8_t>(distinct[j]->block_w);
        h->block_h[j] = static_cast<uint8_t>(distinct[j]->block_h);
        h->ubec_shift[j] = static_cast<int16_t>(distinct[j]->shift_h);
    }
}

// One ink or four to eight; two and three are refused although MapInks accepts them.
bool SupportInkNum(int32_t n)
{
    return n == 1 || (n >= 4 && n <= 8);
}

// Each index is checked here once, because the writers use the maps as array positions without
// looking again.
bool MapInks(const ZRKClrMgr *clr, InkMap *m)
{
    m->n = ZRKGetOutputColorNum(clr);
    m->lut_inks = ZRKGetLutColorNum(clr);
    m->ht = ZRKGetHalftoneColorNum(clr);
    if (m->n < 1 || m->n > kRHMaxInks || m->ht < 1 || m->ht > kRHMaxInks) return RecordFail(kZRKRHInkNum) != 0;
    // Rounds up to a multiple of four: 6 + 3 = 9, and clearing the low two bits gives 8; 4 stays
    // 4.
    m->r = (m->n + 3) & ~3;
    // The node and gray tables hold the LUT planes in whole words; R bytes must be one node.
    if (ZRKGetLutUnitSizeU32(m->lut_inks) * 4 != m->r) return RecordFail(kZRKRHInkNum) != 0;
    for (int32_t k = 0; k < m->r; ++k) {
        // Padding places map to themselves. As real planes have to be below n, they cannot collide
        // with the padding from n upwards.
        m->plane[k] = k < m->n ? ZRKGetLutColorOrder(clr, ZRKGetOutputColorCode(clr, k)) : k;
        if (k < m->n && (m->plane[k] < 0 || m->plane[k] >= m->n)) return RecordFail(kZRKRHInkNum) != 0;
    }
    for (int32_t k = 0; k < m->ht; ++k) {
        // Several halftone colours may share an output ink; the test just asks that each has one
        // within range.
        m->ht_output[k] = ZRKGetOutputColorOrderByHalftoneIndex(clr, k);
        if (m->ht_output[k] < 0 || m->ht_output[k] >= m->n) return RecordFail(kZRKRHInkNum) != 0;
    }
    return true;
}

// Fills the header; the total size of its table blocks, 0 on failure.
int64_t CreateRHResource(ZRKRHHeader *h, const RHInputs &in)
{
    // Maps come first, as each later step indexes through them. LUT, dither offsets and SML are
    // required and end the fill with 0; masks and UBEC tables are optional, so their calls have no
    // result to test.
    InkMap m{};
    if (!MapInks(in.clr, &m)) return 0;
    h->ink_num = static_cast<uint8_t>(m.n);
    // For halftone types 5 and 6, 0xFF is a request that CreateRHSmlData replaces by the smallest
    // dot code; other types keep 0.
    for (int32_t o = 0; o < m.n; ++o) h->min_dot[o] = in.halftone_type == 5 || in.halftone_type == 6 ? 0xFF : 0;
    if (!SupportInkNum(m.n)) return RecordFail(kZRKRHUnsupportedInkNum);
    // The header arrays have two places per intent kind, so a larger count has to stop before the
    // loops in FillLutTables.
    if (in.intents > 2) return RecordFail(kZRKRHIntentNum);
    int64_t total = 0;
    if (!FillLutTables(h, in, m, &total)) return 0;
    h->intent_num = static_cast<uint8_t>(in.intents);
    if (total == 0 || !FillDitherOffsets(h, in, m)) return 0;
    FillDitherMasks(h, in, m, &total);
    if (!CreateRHSmlData(h, in, m, &total)) return 0;
    FillUBEC(h, in, m, &total);
    return total;
}

// Fills the job tables in the order of their dependence: LUT slices, SML managers, dither
// managers, and last the UBEC managers, which take all three. A failure leaves what was built in
// t, and the caller deletes it.
bool BuildRHTables(ZRKPRCL2Data *t, const ZRKResReadController *rc, const ZRK_HALFTONE_INFO *ht,
                   const ZRK_OPTION_INFO *opt, const ZRKJobValues *job, const ZRK_CALLBACK_FUNC *cb,
                   size_t calibrationSize, const ZRKClrMgr *clr, ZRKMemMgr *mem, const char *dutyId, bool mphx)
{
    bool perInk = false;
    // Also sets perInk, which decides further down whether the duty factors are applied to each
    // SML manager.
    if (!ZRKSelectDutyMode(job, opt, dutyId, clr, kZRKRHDutyRange, kZRKRHDutyFactor, &perInk)) return false;
    const int32_t intents = ZRKGetIntentNum(rc);
    if (intents != 1 && intents != 2) return RecordFail(kZRKRHDutyFactor) != 0;
    const int32_t type = mphx ? kZRKLutSlcTypeMPHX : kZRKLutSlcType3D, grid = mphx ? 256 : kRHGrid;
    for (int32_t i = 0; i < intents; ++i) {
        const ZRKLutResParser *parser = ZRKGetLutParser(rc, i);
        // A missing parser is skipped, not refused, so intent 1 may have no LUT. Intent 0 is
        // checked after the loop.
        if (parser == nullptr) continue;
        const int32_t ink10 = i == 0 ? opt->ink10_lut_mode0 : opt->ink10_lut_mode1;
        if ((t->lut[i] = ZRKCreatePRCL2LutSlc(parser, type, grid, 3, ht, opt, dutyId, ink10, clr, mem)) == nullptr)
            return false;
        // Points at the job's own bytes for this intent; with a null pointer the slice is left
        // without an additional LUT.
        const ZRKPRCL2AdditionalLut pair{i == 0 ? job->additional_lut0_length : job->additional_lut1_length,
                                         i == 0 ? job->additional_lut0 : job->additional_lut1};
        if (pair.bytes != nullptr &&
            ZRK8SetPRCL2LutSlcCopyAdditionalLUT(t->lut[i], &pair, grid, opt, dutyId, clr, mem) != 0)
            return false;
    }
    // A colour set id of 0 is accepted only with exactly one output ink.
    if (ht->color_set_id == 0 && ZRKGetOutputColorNum(clr) != 1) return false;
    if (t->lut[0] == nullptr) return false;
    // The option record holds just a pointer to the calibration table, so its size has to come in
    // separately and is joined to it here.
    const ZRKCalibBlob calib{static_cast<const uint8_t *>(opt->calibration_table), calibrationSize};
    for (int32_t set = 0; set < 2; ++set)
        for (int32_t i = 0; i < intents; ++i) {
            int32_t failed = 0;
            // A reference into the job tables, so the manager is owned by t as soon as it exists
            // and is deleted with it on any later failure.
            ZRKPRCL2SmlDataMgr *&s = t->sml[set][i];
            s = ZRKCreatePRCL2SmlDataMgr(rc, i, set, 256, 1, ht, calib,
                                         static_cast<const uint8_t *>(opt->correction_ids), cb, clr, mem, &failed);
            // A null manager alone is no error, as a set may be absent; the separate flag tells
            // that apart from a real failure.
            if (failed != 0) return false;
            if (s != nullptr && perInk && ZRKExecMultyDutyFactor(s, i == 0 ? job->duty0 : job->duty1) != 0)
                return false;
        }
    // Set 0 of intent 0 is the one the SML and calibration tables cannot do without; the other
    // three may be null.
    if (t->sml[0][0] == nullptr) return false;
    const ZRKDthLayout layout{1, 0, 2, 0, 1, mphx ? 1 : 3};
    for (int32_t i = 0; i < intents; ++i)
        if (ZRKGetDthResMgr(rc, i) != nullptr) t->dth[i] = ZRKCreatePRCL2DthDataMgr(rc, i, &layout, clr, mem);
    if (t->dth[0] == nullptr) return false;
    // Each area of intent 0 must give both its masks and its offsets, although the header later
    // uses area 0 only.
    for (int32_t a = 0; a < t->dth[0]->area_count; ++a)
        if (ZRKGetPRCL2DthDataMgrDthInfo(t->dth[0], a) == nullptr ||
            ZRKGetPRCL2DthDataMgrDthOffInfo(t->dth[0], a) == nullptr)
            return false;
    // Runs last because it takes the LUT, SML and dither results. A null result is accepted, and
    // FillUBEC then leaves the part out.
    for (int32_t i = 0; i < intents; ++i)
        t->ubec[i] = ZRKCreatePRCL2UBECDataMgr(t->lut[i], t->sml[0][i], t->dth[i], 2, 0, 1, clr, mem);
    if (t->ubec[0] != nullptr)
        for (int32_t a = 0; a < t->dth[0]->area_count; ++a)
            if (ZRKGetPRCL2UBECDataMgrUBECInfo(t->ubec[0], a) == nullptr) return false;
    return true;
}

// Writes the ink codes twice: by output ink and by LUT plane. If output ink 0 has code 3 and LUT
// plane 2, ink_code[0] and lut_plane_code[2] both become 3.
bool FillSummary(ZRKRHSummary *s, const ZRKResReadController *rc, const ZRK_OPTION_INFO *opt, const ZRKClrMgr *clr)
{
    const int32_t n = ZRKGetOutputColorNum(clr);
    for (int32_t o = 0; o < n; ++o) {
        const int32_t code = ZRKGetOutputColorCode(clr, o), plane = ZRKGetLutColorOrder(clr, code);
        // Checked before the stores because plane is used as an index; a missing code or plane
        // fails the summary and with it the whole record.
        if (code == -1 || plane == -1 || plane >= n) return false;
        s->ink_code[o] = static_cast<uint8_t>(code);
        s->lut_plane_code[plane] = static_cast<uint8_t>(code);
    }
    s->dbl_gamma0 = ZRKGetDblGamma0(rc, 0);
    s->dbl_gamma255 = ZRKGetDblGamma255(rc, 0);
    s->lut_dimension = 3;
    s->grid = kRHGrid;
    s->ink_num = static_cast<uint8_t>(n);
    // All eight places are written: those past the ink count get 1024 in place of the option's
    // value.
    for (int32_t o = 0; o < kRHMaxInks; ++o) s->duty[o] = o < n ? opt->duty_factor[o] : 1024;
    return true;
}

// A getter record: a new block, its size with the tables it points to.
template <typename T>
T *NewRecord(ZRKMemMgr *mem)
{
    return ZRKAllocArray<T>(mem);
}

// Null pointers add nothing, and a table listed twice is counted twice. The sum runs in 64 bits
// and is narrowed at the end.
int32_t SizeWithTables(const ZRKMemMgr *mem, int32_t own, uint8_t *const *tables, int32_t count)
{
    int64_t size = own;
    for (int32_t k = 0; k < count; ++k)
        if (tables[k] != nullptr) size += ZRKGetMemSize(mem, tables[k]);
    return static_cast<int32_t>(size);
}

} // namespace

// The source packs four inks into each 32-bit word, r / 4 words per node; the output has one byte
// per ink, reordered from LUT planes to output inks. With r = 4 the block takes 262144 * 4 =
// 1048576 bytes.
int32_t ZRKGetRHLut(uint8_t *buf, const ZRKPRCL2LutColorData *rec, const int32_t *plane, int32_t r)
{
    if (rec == nullptr || rec->node_table == nullptr || r < 4 || r > kRHMaxInks) return 0;
    const size_t nodes = size_t{kRHGrid} * kRHGrid * kRHGrid, words = static_cast<size_t>(r / 4);
    if (buf != nullptr)
        for (size_t i = 0; i < nodes; ++i)
            for (int32_t k = 0; k < r; ++k) buf[i * r + k] = ZRKUnpackLutInk(rec->node_table + i * words, plane[k]);
    return static_cast<int32_t>(nodes * static_cast<size_t>(r));
}

int32_t ZRKGetRHPreLut(uint8_t *buf, const ZRKPRCL2LutColorData *rec, const int32_t *plane, int32_t r, int32_t lutInks,
                       const ZRKMemMgr *mem)
{
    if (rec == nullptr || rec->src_nodes == nullptr || r < 4 || r > kRHMaxInks) return 0;
    // The copy of the source LUT must be the 17-point cube; another grid cannot fill this table.
    const size_t nodes = size_t{kRHPreGrid} * kRHPreGrid * kRHPreGrid;
    // The source node is as wide as the LUT planes rounded up to four, and has to equal r. Six
    // planes give 8 bytes per node, so the block must measure 4913 * 8 = 39304 bytes; the
    // allocated size is what proves the grid here.
    const size_t srcUnit = static_cast<size_t>((lutInks + 3) & ~3);
    if (srcUnit != static_cast<size_t>(r) ||
        ZRKGetMemSize(mem, rec->src_nodes) != static_cast<int32_t>(nodes * srcUnit))
        return 0;
    if (buf != nullptr)
        for (size_t i = 0; i < nodes; ++i)
            for (int32_t k = 0; k < r; ++k) buf[i * r + k] = rec->src_nodes[i * srcUnit + plane[k]];
    return static_cast<int32_t>(nodes * static_cast<size_t>(r));
}

// One row of r bytes for each of the 64 grid steps, with the planes reordered like the cube's, so
// both are read in the same ink order.
int32_t ZRKGetRHGrayData(uint8_t *buf, const ZRKPRCL2LutColorData *rec, const int32_t *plane, int32_t r)
{
    if (rec == nullptr || rec->gray_table == nullptr || r < 4 || r > kRHMaxInks) return 0;
    if (buf != nullptr)
        for (int32_t i = 0; i < kRHGrid; ++i)
            for (int32_t k = 0; k < r; ++k) buf[i * r + k] = rec->gray_table[i * r + plane[k]];
    return kRHGrid * r;
}

// Level i maps to i, and no LUT is passed in, because the photo LUT acts through the merged SML
// rates.
int32_t ZRKGetRHLutMPHX(uint8_t *buf)
{
    if (buf != nullptr)
        for (int32_t i = 0; i < 256; ++i) buf[i] = static_cast<uint8_t>(i);
    return 256;
}

// Narrows 256 entries to 16 bits each, hence 512 bytes.
int32_t ZRKGetRHPrePos(uint8_t *buf, const ZRKPRCL2LutColorData *rec)
{
    if (rec == nullptr) return 0;
    if (buf != nullptr)
        for (size_t i = 0; i < 256; ++i) PutLE16(buf, i, rec->pre_table[i]);
    return 512;
}

// Has 257 entries, one more than the decode table, so the block takes 514 bytes and not 512.
int32_t ZRKGetRHLutEncTable(uint8_t *buf, const ZRKPRCL2LutColorData *rec)
{
    if (rec == nullptr) return 0;
    if (buf != nullptr)
        for (size_t i = 0; i < 257; ++i) PutLE16(buf, i, rec->encode_table[i]);
    return 514;
}

int32_t ZRKGetRHLutDecTable(uint8_t *buf, const ZRKPRCL2LutColorData *rec)
{
    if (rec == nullptr) return 0;
    if (buf != nullptr)
        for (size_t i = 0; i < 256; ++i) PutLE16(buf, i, rec->decode_table[i]);
    return 512;
}

int32_t ZRKGetRHLutGridPosTable(uint8_t *buf, const ZRKPRCL2LutColorData *rec)
{
    // Computed on the size call as well, so a failure shows up as size 0 before a block is
    // allocated.
    int32_t pos[kRHGrid];
    if (rec == nullptr || ZRKGetRebuildGridPos(pos, kRHGrid, 3) != 0) return 0;
    if (buf != nullptr)
        for (size_t i = 0; i < kRHGrid; ++i) {
            // Repacks the source position with its multiple of 128 in the high byte and the rest
            // in the low byte: 300 gives 2 and 44, stored as 2 * 256 + 44 = 556.
            const int32_t b = rec->src_grid_pos[pos[i]];
            PutLE16(buf, i, static_cast<uint32_t>((b / 128) * 256 + b % 128));
        }
    return 2 * kRHGrid;
}

// The one LUT table whose size comes from the data: the bytes are copied unchanged, and a missing
// or empty source gives 0.
int32_t ZRKGetRHLutAdditionalLut(uint8_t *buf, const ZRKPRCL2LutColorData *rec)
{
    if (rec == nullptr || rec->additional_lut == nullptr || rec->additional_lut->bytes == nullptr ||
        rec->additional_lut->length <= 0)
        return 0;
    if (buf != nullptr) std::memcpy(buf, rec->additional_lut->bytes, static_cast<size_t>(rec->additional_lut->length));
    return rec->additional_lut->length;
}

// Each level takes three 16-bit columns whatever the dot count. A one-size record repeats its rate
// in all three, so level 5 fills entries 15, 16 and 17 with rates[5].
void WriteDotRateHCX41B(uint8_t *buf, const ZRKSmlColorData *record)
{
    const int32_t d = record->dot_num;
    for (int32_t l = 0; l < record->grad_num; ++l)
        for (int32_t k = 0; k < 3; ++k) {
            // A two-size table has no agreed layout here and stays zero.
            if (d == 1) PutLE16(buf, static_cast<size_t>(l) * 3 + k, static_cast<uint32_t>(record->rates[l]));
            if (d == 3) PutLE16(buf, static_cast<size_t>(l) * 3 + k, static_cast<uint32_t>(record->rates[l * 3 + k]));
        }
}

// Three 16-bit columns make 6 bytes per level, so 256 levels give 1536 bytes. More than three dot
// sizes are refused, which is why the working records are split first.
int32_t ZRKGetRHSml(uint8_t *buf, const ZRKSmlColorData *record)
{
    if (record == nullptr || record->rates == nullptr || record->grad_num < 1 || record->grad_num > 4096 ||
        record->dot_num < 1 || record->dot_num > 3)
        return 0;
    if (buf != nullptr) WriteDotRateHCX41B(buf, record);
    return record->grad_num * 6;
}

void WriteCalTableHCX38B(uint8_t *buf, const int32_t *indexTable)
{
    // Divides by 16 with rounding to nearest: 100 gives 108 / 16 = 6, and 104 gives 112 / 16 = 7.
    for (size_t i = 0; i < 256; ++i) PutLE16(buf, i, static_cast<uint32_t>((indexTable[i] + 8) / 16));
}

// The row picks the base record whose 256 gradations are required, the code picks the index table.
// That table is fetched on the size call too, so a failed fetch gives 0 before anything is
// allocated.
int32_t ZRKGetRHCalTable(uint8_t *buf, const ZRKPRCL2SmlDataMgr *sml, int32_t code, int32_t row)
{
    const ZRKPRCL2SmlData *base = ZRKGetSDMOrgSmlTable(sml);
    int32_t index[256];
    if (base == nullptr || code == -1 || row < 0 || row >= kZRKMaxInks || base->color[row].grad_num != 256 ||
        ZRKGetSDMSmlIndexTable(sml, index, code) != 0)
        return 0;
    if (buf != nullptr) WriteCalTableHCX38B(buf, index);
    return 512;
}

// The counterpart of the photo identity LUT: a straight ramp in steps of 16, from 0 to 4080 at
// level 255.
int32_t ZRKGetRHMPHXCalTable(uint8_t *buf)
{
    if (buf != nullptr)
        for (size_t i = 0; i < 256; ++i) PutLE16(buf, i, static_cast<uint32_t>(16 * i));
    return 512;
}

// The stride counts thresholds, not bytes or words, and may exceed the width; the padding at the
// end of each row is dropped, so the block is packed at 2 bytes per threshold.
int32_t ZRKGetDitherMaskData(uint8_t *buf, const ZRKDthSingleInfo *m)
{
    if (m == nullptr || m->thresholds == nullptr || m->width < 1 || m->width > 1024 || m->height < 1 ||
        m->height > 1024 || m->stride < m->width)
        return 0;
    if (buf != nullptr)
        for (int32_t y = 0; y < m->height; ++y)
            for (int32_t x = 0; x < m->width; ++x) {
                // Two thresholds share a 32-bit word, the even one in the low half. With width 16
                // and stride 20, y = 1 and x = 3 give i = 23: the high half of word 11, written to
                // entry 19.
                const size_t i = static_cast<size_t>(y) * static_cast<size_t>(m->stride) + static_cast<size_t>(x);
                const uint32_t word = m->thresholds[i / 2];
                PutLE16(buf, static_cast<size_t>(y) * m->width + x, i % 2 == 0 ? word & 0xFFFF : word >> 16);
            }
    return m->width * m->height * 2;
}

namespace {

// Multiplies in 64 bits so large counts cannot overflow before the callers test the limit; null or
// an empty dimension gives 0, which they refuse.
int64_t Blocks(const ZRKUBECDblDecSingleInfo *u)
{
    return u == nullptr || u->blocks_h < 1 || u->blocks_v < 1 ? 0 : int64_t{u->blocks_h} * u->blocks_v;
}

} // namespace

// One byte for each of 32 codes per block. The limit of 65536 blocks keeps the size at 2097152
// bytes or less, well inside int32_t.
int32_t ZRKGetUBECEncTableData(uint8_t *buf, const ZRKUBECDblDecSingleInfo *u)
{
    const int64_t blocks = Blocks(u);
    if (blocks == 0 || blocks > 65536 || u->codes != 32 || u->encode == nullptr) return 0;
    if (buf != nullptr) std::memcpy(buf, u->encode, static_cast<size_t>(blocks * 32));
    return static_cast<int32_t>(blocks * 32);
}

// Same layout as the encode table but with 16-bit entries, so 64 bytes per block.
int32_t ZRKGetUBECPreDecTableData(uint8_t *buf, const ZRKUBECDblDecSingleInfo *u)
{
    const int64_t blocks = Blocks(u);
    if (blocks == 0 || blocks > 65536 || u->codes != 32 || u->pre_decode == nullptr) return 0;
    if (buf != nullptr)
        for (size_t i = 0; i < static_cast<size_t>(blocks * 32); ++i) PutLE16(buf, i, u->pre_decode[i]);
    return static_cast<int32_t>(blocks * 64);
}

int32_t ZRKGetUBECPostDecTableData(uint8_t *buf, const ZRKUBECDblDecSingleInfo *u)
{
    if (u == nullptr || u->post_decode == nullptr) return 0;
    const int32_t area = u->block_w * u->block_h;
    // The block area fixes the number of patterns: 8 pixels need 256, 16 pixels need 1024, and
    // other areas are refused. The data must state the same count, since the copy loop runs over
    // it.
    const int32_t patterns = area == 8 ? 256 : area == 16 ? 1024 : 0;
    if (patterns == 0 || u->patterns != patterns) return 0;
    if (buf != nullptr)
        for (size_t i = 0; i < static_cast<size_t>(patterns); ++i) {
            // Low half first, then high half, which makes each entry a little-endian 32-bit value.
            PutLE16(buf, 2 * i, u->post_decode[i] & 0xFFFF);
            PutLE16(buf, 2 * i + 1, u->post_decode[i] >> 16);
        }
    return patterns * 4;
}

// Eight bytes per block, copied as they are; the code count plays no part here, so it is not
// tested.
int32_t ZRKGetUBECOrderTableData(uint8_t *buf, const ZRKUBECDblDecSingleInfo *u)
{
    const int64_t blocks = Blocks(u);
    if (blocks == 0 || blocks > 65536 || u->order == nullptr) return 0;
    if (buf != nullptr) std::memcpy(buf, u->order, static_cast<size_t>(blocks * 8));
    return static_cast<int32_t>(blocks * 8);
}

// Follows the memcmp habit: 0 means equal, 1 different. Null records or null rates count as
// different, so they are never merged into one table number.
int32_t ZRKCheckSMLDotRate(const ZRKSmlColorData *a, const ZRKSmlColorData *b)
{
    if (a == nullptr || b == nullptr || a->dot_num != b->dot_num || a->grad_num != b->grad_num) return 1;
    if (a->dot_num < 0 || a->dot_num > 6 || a->grad_num < 0 || a->rates == nullptr || b->rates == nullptr) return 1;
    // Equal rates with different dot weights are different tables, so the weights are compared
    // before the rates.
    for (int32_t k = 0; k < a->dot_num; ++k)
        if (a->weight[k] != b->weight[k]) return 1;
    const size_t n = static_cast<size_t>(a->grad_num) * static_cast<size_t>(a->dot_num);
    return std::memcmp(a->rates, b->rates, n * sizeof(int32_t)) == 0 ? 0 : 1;
}

// Expects cumulative rates in three columns, where a column minus the next is the share of that
// one dot size. A single level of 30, 30, 10 gives shares 0, 20 and 10, so the result is 2; an
// all-zero table or another dot count gives 0.
int32_t ZRKRHSmallestDotCode(const ZRKSmlColorData *r)
{
    if (r == nullptr || r->rates == nullptr || r->dot_num != 3) return 0;
    // Summed over all levels in 64 bits, so long tables cannot overflow.
    int64_t sm = 0, ml = 0, l = 0;
    for (int32_t g = 0; g < r->grad_num; ++g) {
        const int32_t *v = r->rates + 3 * g;
        sm += v[0] - v[1];
        ml += v[1] - v[2];
        l += v[2];
    }
    return sm != 0 ? 1 : ml != 0 ? 2 : l != 0 ? 3 : 0;
}

// Either returns a record owning header, summary and table blocks, or null with those freed again.
// The working job tables are deleted on both paths.
ZRKRHData *ZRKCreateRHData(const ZRKResReadController *rc, const ZRK_HALFTONE_INFO *ht, const ZRK_OPTION_INFO *opt,
                           const ZRKJobValues *job, const ZRK_CALLBACK_FUNC *cb, size_t calibrationSize,
                           const ZRKClrMgr *clr, ZRKMemMgr *mem, const char *dutyId)
{
    if (rc == nullptr || ht == nullptr || opt == nullptr || job == nullptr || cb == nullptr) return nullptr;
    // A snapshot to compare with at the end, since the optional parts swallow allocation failures
    // without reporting them here.
    const uint32_t failures = ZRKAllocFailureCount();
    auto *t = ZRKAllocArray<ZRKPRCL2Data>(mem);
    if (t == nullptr) return nullptr;
    const bool mphx = ht->doc_type == 7;
    ZRKRHHeader *header = nullptr;
    ZRKRHSummary *summary = nullptr;
    ZRKRHData *rh = nullptr;
    int64_t tables = 0;
    if (BuildRHTables(t, rc, ht, opt, job, cb, calibrationSize, clr, mem, dutyId, mphx) &&
        (header = ZRKAllocArray<ZRKRHHeader>(mem)) != nullptr) {
        const RHInputs in{t, clr, mem, ZRKGetIntentNum(rc), ht->halftone_type, mphx};
        tables = CreateRHResource(header, in);
        // The bound keeps 368 + tables within int32_t, in which the size is stored. The conditions
        // run in order, so the record is allocated only after the summary has been filled.
        if (tables > 0 && tables <= INT32_MAX - 368 && (summary = ZRKAllocArray<ZRKRHSummary>(mem)) != nullptr &&
            FillSummary(summary, rc, opt, clr) && (rh = ZRKAllocArray<ZRKRHData>(mem)) != nullptr) {
            rh->header = header;
            rh->summary = summary;
            rh->size = static_cast<int32_t>(368 + tables);
        }
    }
    // Optional parts (masks, block-code tables) are left out where the data cannot give them; where
    // memory could not hold one, the record fails instead of going out without it.
    if (rh != nullptr && ZRKAllocFailureCount() != failures) {
        // Frees just the outer record; setting it to null sends control into the cleanup below,
        // which releases the header, its blocks and the summary.
        ZRKFreeMem(mem, rh);
        rh = nullptr;
    }
    // Nothing of the record points into the job tables: they all go, the block-code ones too.
    if (ZRKDeletePRCL2Data(t, mem) != 0 && rh != nullptr) {
        ZRKFreeMem(mem, rh);
        rh = nullptr;
    }
    // Reached with every kind of half-filled header, so it relies on pointers of tables that were
    // not made being null.
    if (rh == nullptr && header != nullptr) {
        if (header->pre_pos != nullptr) ZRKFreeMem(mem, header->pre_pos);
        uint8_t **groups[] = {header->cal_table,    header->pre_lut,       header->additional_lut,
                              header->gray,         header->enc,           header->dec,
                              header->grid_pos,     header->lut,           header->mphx_lut,
                              header->mask,         header->sml,           header->ubec_enc,
                              header->ubec_pre_dec, header->ubec_post_dec, header->ubec_order};
        // Lengths of the pointer arrays above, matched by position: a new table array in the
        // header needs an entry in both lists, or its blocks are not freed.
        const int32_t sizes[] = {8, 2, 2, 2, 2, 2, 2, 2, 2, 4, 8, 4, 4, 4, 4};
        for (size_t g = 0; g < sizeof sizes / sizeof sizes[0]; ++g)
            for (int32_t k = 0; k < sizes[g]; ++k)
                if (groups[g][k] != nullptr) ZRKFreeMem(mem, groups[g][k]);
        // The header goes after its blocks, because the pointers to them are stored in it.
        ZRKFreeMem(mem, header);
        if (summary != nullptr) ZRKFreeMem(mem, summary);
    }
    return rh;
}

// Gives out the header itself, not a copy, so it stays owned by the record.
int32_t ZRKGetRHData(const ZRKRHData *rh, ZRKRHHeader **header, int32_t *size)
{
    if (rh == nullptr || header == nullptr || size == nullptr) return kZRKRHInkNum;
    *header = rh->header;
    *size = rh->size;
    return 0;
}

int32_t ZRKGetRHCommonData(const ZRKRHData *rh, uint8_t **record, int32_t *size, int32_t, ZRKMemMgr *mem)
{
    if (rh == nullptr || record == nullptr || size == nullptr || rh->header == nullptr) return kZRKRHCommonNull;
    auto *r = ZRKAllocArray<uint8_t>(mem, 26);
    if (r == nullptr) return kZRKRHCommonNoMemory;
    // Copies the first 26 bytes of the header as raw memory, so the order and size of its leading
    // fields are part of the record's format.
    std::memcpy(r, rh->header, 26);
    *record = r;
    *size = 26;
    return 0;
}

// Type 0 gives the 17-point LUT with its helper tables, type 1 the 64-point LUT, type 2 the photo
// LUT. The outputs are cleared first, so a refused call leaves null and 0 behind.
int32_t ZRKGetRHLutData(const ZRKRHData *rh, ZRKRHLutData **record, int32_t *size, int32_t type, ZRKMemMgr *mem)
{
    if (rh == nullptr || record == nullptr || size == nullptr) return kZRKRHLutNull;
    *record = nullptr;
    *size = 0;
    const ZRKRHHeader *h = rh->header;
    if (h == nullptr) return kZRKRHLutNoHeader;
    // Each type is checked for its own table of intent 0, so asking a photo job for type 0 or 1
    // returns a code instead of an empty record.
    if (type == 0 && h->pre_lut[0] == nullptr) return kZRKRHLutNoPreLut;
    if (type == 1 && h->lut[0] == nullptr) return kZRKRHLutNoColourLut;
    if (type == 2 && h->mphx_lut[0] == nullptr) return kZRKRHLutNoMPHXLut;
    if (type < 0 || type > 2) return kZRKRHLutBadType;
    auto *r = NewRecord<ZRKRHLutData>(mem);
    if (r == nullptr) return kZRKRHLutNoMemory;
    r->intent_num = h->intent_num;
    // Copies the pointers only. The tables stay shared with the header, so freeing them there
    // would leave this record dangling.
    std::memcpy(r->cal_table, h->cal_table, sizeof r->cal_table);
    r->grid_num = h->grid_num;
    if (type == 0) {
        r->pre_pos = h->pre_pos;
        // The order fixes the layout: pair p goes to tables[2p] for intent 0 and tables[2p + 1]
        // for intent 1, so the gray tables, p = 2, land in 4 and 5.
        uint8_t *const *pairs[] = {h->pre_lut, h->additional_lut, h->gray, h->enc, h->dec, h->grid_pos};
        for (int32_t p = 0; p < 6; ++p) {
            r->tables[2 * p] = pairs[p][0];
            r->tables[2 * p + 1] = pairs[p][1];
        }
    } else {
        // The photo LUT is addressed by level directly and has no position table.
        r->pre_pos = type == 1 ? h->pre_pos : nullptr;
        const uint8_t *const *luts = type == 1 ? h->lut : h->mphx_lut;
        r->tables[0] = const_cast<uint8_t *>(luts[0]);
        r->tables[1] = const_cast<uint8_t *>(luts[1]);
    }
    // Collects the pointers for the size: 1 position table, 8 calibration tables and 12 LUT tables
    // make 21.
    uint8_t *pointed[21];
    pointed[0] = r->pre_pos;
    std::memcpy(pointed + 1, r->cal_table, sizeof r->cal_table);
    std::memcpy(pointed + 9, r->tables, sizeof r->tables);
    *record = r;
    *size = SizeWithTables(mem, sizeof(ZRKRHLutData), pointed, 21);
    return 0;
}

int32_t ZRKGetRHDitherData(const ZRKRHData *rh, ZRKRHDitherData **record, int32_t *size, int32_t flag, ZRKMemMgr *mem)
{
    if (rh == nullptr || record == nullptr || size == nullptr) return kZRKRHDitherNull;
    if (flag != 0) return kZRKRHDitherFlag;
    const ZRKRHHeader *h = rh->header;
    if (h == nullptr) return kZRKRHDitherNoHeader;
    // Zero after FillDitherMasks gave up, so the SML tables, which travel in this record, are not
    // available here either.
    if (h->dth_num == 0) return kZRKRHDitherNoMatrix;
    auto *r = NewRecord<ZRKRHDitherData>(mem);
    if (r == nullptr) return kZRKRHDitherNoMemory;
    r->dth_num = h->dth_num;
    std::memcpy(r->dth_no, h->dth_no, sizeof r->dth_no);
    std::memcpy(r->width, h->dth_width, sizeof r->width);
    std::memcpy(r->height, h->dth_height, sizeof r->height);
    std::memcpy(r->shift, h->dth_shift, sizeof r->shift);
    std::memcpy(r->mask, h->mask, sizeof r->mask);
    r->sml_num = h->sml_num;
    std::memcpy(r->sml_no, h->sml_no, sizeof r->sml_no);
    std::memcpy(r->sml, h->sml, sizeof r->sml);
    // Four mask pointers followed by eight SML pointers; unused places are null and add nothing to
    // the size.
    uint8_t *pointed[12];
    std::memcpy(pointed, r->mask, sizeof r->mask);
    std::memcpy(pointed + 4, r->sml, sizeof r->sml);
    *record = r;
    *size = SizeWithTables(mem, sizeof(ZRKRHDitherData), pointed, 12);
    return 0;
}

// Follows the pattern of the dither record: scalar fields are copied, tables shared with the
// header, and a job without this part gets its own code.
int32_t ZRKGetRHUBECData(const ZRKRHData *rh, ZRKRHUBECData **record, int32_t *size, int32_t flag, ZRKMemMgr *mem)
{
    if (rh == nullptr || record == nullptr || size == nullptr) return kZRKRHUBECNull;
    if (flag != 0) return kZRKRHUBECFlag;
    const ZRKRHHeader *h = rh->header;
    if (h == nullptr) return kZRKRHUBECNoHeader;
    if (h->ubec_num == 0) return kZRKRHUBECNone;
    auto *r = NewRecord<ZRKRHUBECData>(mem);
    if (r == nullptr) return kZRKRHUBECNoMemory;
    r->ubec_num = h->ubec_num;
    std::memcpy(r->blocks_h, h->blocks_h, sizeof r->blocks_h);
    std::memcpy(r->blocks_v, h->blocks_v, sizeof r->blocks_v);
    std::memcpy(r->block_w, h->block_w, sizeof r->block_w);
    std::memcpy(r->block_h, h->block_h, sizeof r->block_h);
    std::memcpy(r->shift, h->ubec_shift, sizeof r->shift);
    std::memcpy(r->ubec_no, h->ubec_no, sizeof r->ubec_no);
    // Sixteen pointers in four groups of four: encode from 0, pre-decode from 4, post-decode from
    // 8, order from 12. Table j of a group belongs to the colours whose ubec_no is j.
    std::memcpy(r->tables, h->ubec_enc, sizeof h->ubec_enc);
    std::memcpy(r->tables + 4, h->ubec_pre_dec, sizeof h->ubec_pre_dec);
    std::memcpy(r->tables + 8, h->ubec_post_dec, sizeof h->ubec_post_dec);
    std::memcpy(r->tables + 12, h->ubec_order, sizeof h->ubec_order);
    *record = r;
    *size = SizeWithTables(mem, sizeof(ZRKRHUBECData), r->tables, 16);
    return 0;
}

int32_t ZRKSetABR(ZRKRHData *, int32_t)
{
    return 0;
}
