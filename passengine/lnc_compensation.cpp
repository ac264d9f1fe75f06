/*
 * Finds the rasters that lost nozzles would have printed in the passes ahead and hands them to the
 * modules that make up for them. The CCMN part holds the shared work area: lost nozzles,
 * complement rasters, head table and search window. LNC_Proc looks ahead pass by pass, refreshes
 * the head table, records the lost nozzles that land in the window, lets CMS set a type on each
 * record, then runs NHC and PMC on the result. Switches and the loss limit belong before
 * LNC_InitWorkArea, because they decide which arrays exist and how large they are.
 * LNC_UpdateLossNozzleInfo fills the loss table, and LNC_Next moves the start of the search
 * forward.
 */
#include "passengine/lnc_compensation.h"

#include "passengine/mle_queries.h"
#include "passengine/pmc_complement.h"

namespace irac {

// ---- common work area ----------------------------------------------------------------

namespace {

// Loss nozzles and complement rasters share this layout: a fixed run of loss_nozzle_max_per_ink
// slots per ink. With 16 slots per ink, ink 2 and entry 3 give 2 * 16 + 3 = 35. A j at or above
// the run length lands in the next ink's slots, so callers check it against the ink's count.
size_t at(const CcmnArea *a, int16_t ink, int16_t j)
{
    return size_t(ink) * size_t(a->loss_nozzle_max_per_ink) + size_t(j);
}

// Selects one of the four pass bitmaps of a record; a selector other than 0, 1 or 2 falls through
// to in_overlap.
uint8_t *pattern(const ComplementRaster &c, int which)
{
    switch (which) {
    case 0: return c.lost;
    case 1: return c.partner_lost;
    case 2: return c.covered;
    default: return c.in_overlap;
    }
}

// Colours per ink in split-ink mode, else 1.
int32_t colours_per_ink(const CcmnArea *a)
{
    return a->split && a->split_info ? a->split_info->colours_per_ink : 1;
}

// The split code list is ordered by head, then colour group, then colour within the group: 2 heads
// with 4 groups of 2 colours make 16 codes.
int32_t split_code_count(const CcmnArea *a)
{
    return int32_t(a->head_count) * a->split_colours * colours_per_ink(a);
}

// The ink and the position within its group of the first occurrence of a
// colour whose group some ink prints.
int32_t find_ink(const CcmnArea *a, uint8_t colour, int16_t *ink, int32_t *k)
{
    if (!a->split) {
        // The list holds every head's row of codes, `stride` apart: a code of
        // a later head names the ink of its column (its plain position would
        // index past the per-ink arrays).
        const LncPlaneInfo *p = a->plane_info;
        for (int16_t i = 0; p && i < p->code_count; ++i) {
            if (p->codes[i] != colour) continue;
            const int16_t column = p->stride > 0 ? static_cast<int16_t>(i % p->stride) : i;
            // A column past the ink count has no slot in the per-ink arrays, so the scan goes on
            // to a later occurrence of the colour.
            if (column >= a->ink_count) continue;
            *ink = column;
            *k = 0;
            return 0;
        }
        return CCMN_ERR_INK;
    }
    const LncSplitInfo *s = a->split_info;
    const int32_t d = colours_per_ink(a);
    if (!s || d <= 0 || a->split_colours <= 0) return CCMN_ERR_INK;
    const int32_t n = split_code_count(a);
    for (int32_t i = 0; i < n; ++i) {
        if (s->codes[i] != colour) continue;
        // Dividing by d drops the place within the group, and the modulo drops the head. With d =
        // 2 and 4 groups, code 11 gives 11 / 2 = 5, then 5 % 4 = group 1, and its place in the
        // group is 11 % 2 = 1.
        const int32_t g = (i / d) % a->split_colours;
        int16_t found = -1;
        if (g == s->order[0]) {
            found = 0;
        } else {
            for (int16_t j = 1; j < a->ink_count; ++j)
                if (s->order[j] == g) {
                    found = j;
                    break;
                }
        }
        if (found >= 0) {
            *ink = found;
            *k = i % d;
            return 0;
        }
    }
    return CCMN_ERR_INK;
}

// Copies the scheduler's view of one head for the pass it currently holds. The code and index
// arrays are kept as pointers and are not released with the table, so they stay the property of
// whoever supplied them.
void fill_head(LncHeadInfo &h, MleScheduler *mle, int16_t plane, int16_t head)
{
    int16_t range[2] = {}, upper[2] = {}, lower[2] = {};
    uint8_t *codes = nullptr;
    const int16_t *indexes = nullptr;
    MLE_GetHeadInfo(mle, plane, head, &h.first, &h.count, range, upper, lower, &codes, &indexes);
    h.first_print = range[0];
    h.end_print = range[1];
    h.upper[0] = upper[0];
    h.upper[1] = upper[1];
    h.lower[0] = lower[0];
    h.lower[1] = lower[1];
    h.codes = codes;
    h.indexes = indexes;
}

// The range is half-open: {10, 14} takes nozzles 10 to 13, and equal bounds mean that there is no
// range.
bool in_range(int32_t n, const int16_t r[2])
{
    return r[0] != r[1] && n >= r[0] && n < r[1];
}

} // namespace

int32_t CCMN_Allocate(CcmnArea **out, const IracServices &s)
{
    return LNC_NewModule(out, s, CCMN_ERR_AREA);
}

void CCMN_Free(CcmnArea *a)
{
    if (!a) return;
    // The arrays have to go first, because releasing them uses the services stored inside the area
    // itself.
    CCMN_ExitWorkArea(a);
    a->services.free(a);
}

void CCMN_SetOnOff(CcmnArea *a, uint8_t on)
{
    a->on = on;
}

uint8_t CCMN_GetOnOff(const CcmnArea *a)
{
    return a->on;
}

// Rejects negative limits by their sign bit and keeps the old value then. Set the limit before the
// work areas are built: CCMN_InitWorkArea divides it among the inks and NHC_InitWorkArea sizes its
// list by it, and neither array follows a later change.
int32_t CCMN_SetLossNozzleMax(CcmnArea *a, int16_t max)
{
    if (static_cast<uint16_t>(max) & 0x8000u) return CCMN_ERR_LIMIT;
    a->loss_nozzle_max = max;
    return 0;
}

int16_t CCMN_GetComplatePassNumMax(const CcmnArea *a)
{
    return a->complement_pass_max;
}

int16_t CCMN_GetLossNozzleMax(const CcmnArea *a)
{
    return a->loss_nozzle_max;
}

int16_t CCMN_GetLossNozzleMaxPerInk(const CcmnArea *a)
{
    return a->loss_nozzle_max_per_ink;
}

void CCMN_GetInkInfo(const CcmnArea *a, int16_t *inks, int16_t *split_colours)
{
    *inks = a->ink_count;
    *split_colours = a->split_colours;
}

void CCMN_GetSplitInfo(const CcmnArea *a, uint8_t *split, const LncSplitInfo **info)
{
    *split = a->split;
    *info = a->split_info;
}

void CCMN_GetPOLMaskInfo(const CcmnArea *a, const MaskSet **set, const MaskDef **defs)
{
    *set = a->mask_set;
    *defs = a->mask_defs;
}

void CCMN_SetBaseRaster(CcmnArea *a, int16_t ink, int32_t raster)
{
    a->base_raster[ink] = raster;
}

int32_t CCMN_GetBaseRaster(const CcmnArea *a, int16_t ink)
{
    return a->base_raster[ink];
}

void CCMN_SetSearchArea(CcmnArea *a, int16_t ink, int32_t start, int32_t end)
{
    a->search_start[ink] = start;
    a->search_end[ink] = end;
}

void CCMN_GetSearchArea(const CcmnArea *a, int16_t ink, int32_t *start, int32_t *end)
{
    *start = a->search_start[ink];
    *end = a->search_end[ink];
}

void CCMN_SetVirtualHeadPos(CcmnArea *a, int16_t pass, int32_t v)
{
    a->virtual_head_pos[pass] = v;
}

int32_t CCMN_GetVirtualHeadPos(const CcmnArea *a, int16_t pass)
{
    return a->virtual_head_pos[pass];
}

int16_t CCMN_GetLossNozzleNum(const CcmnArea *a, int16_t ink)
{
    return a->loss_nozzle_num[ink];
}

// Without a count array the total is 0, which makes LNC_Proc return before it touches the other
// arrays.
int32_t CCMN_GetLossNozzleNumTotal(const CcmnArea *a)
{
    int32_t n = 0;
    for (int16_t i = 0; a->loss_nozzle_num && i < a->ink_count; ++i) n += a->loss_nozzle_num[i];
    return n;
}

int16_t CCMN_GetLossNozzleHead(const CcmnArea *a, int16_t ink, int16_t j)
{
    return a->loss_nozzles[at(a, ink, j)].head;
}

int32_t CCMN_GetLossNozzleOffset(const CcmnArea *a, int16_t ink, int16_t j)
{
    // Only the low 16 bits form the offset; LNC_Proc applies the same mask when it computes a
    // raster.
    return a->loss_nozzles[at(a, ink, j)].virtual_offset & 0xFFFF;
}

int32_t CCMN_GetComplateStartRaster(const CcmnArea *a, int16_t ink, int16_t j)
{
    return a->loss_nozzles[at(a, ink, j)].start_raster;
}

void CCMN_SetLossNozzleStackNo(CcmnArea *a, int16_t ink, int16_t j, uint8_t stack)
{
    a->loss_nozzles[at(a, ink, j)].stack = stack;
}

uint8_t CCMN_GetLossNozzleStackNo(const CcmnArea *a, int16_t ink, int16_t j)
{
    return a->loss_nozzles[at(a, ink, j)].stack;
}

// Answers 1 for a lost nozzle. Head, nozzle and colour must all match, since in split-ink mode one
// ink holds several colours that share nozzle numbers.
uint8_t CCMN_GetNozzleState(const CcmnArea *a, int16_t ink, int16_t head, int16_t nozzle, uint8_t colour)
{
    for (int16_t j = 0; j < a->loss_nozzle_num[ink]; ++j) {
        const LossNozzle &l = a->loss_nozzles[at(a, ink, j)];
        if (l.head == head && l.nozzle == nozzle && l.colour == colour) return 1;
    }
    return 0;
}

// Only the counts are cleared. Old records stay in memory until CCMN_SetComplateRasterInfo claims
// their slots again, so entries at or above the count must not be read.
void CCMN_ResetComplateRasterInfo(CcmnArea *a)
{
    for (int16_t i = 0; i < a->ink_count; ++i) a->complement_raster_num[i] = 0;
}

int16_t CCMN_GetComplateRasterNum(const CcmnArea *a, int16_t ink)
{
    return a->complement_raster_num[ink];
}

int32_t CCMN_GetComplateRasterPos(const CcmnArea *a, int16_t ink, int16_t j)
{
    return a->complement_rasters[at(a, ink, j)].raster;
}

LossNozzle *CCMN_GetLossNozzleInfo(const CcmnArea *a, int16_t ink, int16_t j)
{
    return a->complement_rasters[at(a, ink, j)].loss;
}

ComplementRaster *CCMN_GetComplateRaster(const CcmnArea *a, int16_t ink, int16_t j)
{
    return &a->complement_rasters[at(a, ink, j)];
}

void CCMN_SetCMSComplateType(CcmnArea *a, int16_t ink, int16_t j, uint8_t type)
{
    a->complement_rasters[at(a, ink, j)].type = type;
}

uint8_t CCMN_GetCMSComplateType(const CcmnArea *a, int16_t ink, int16_t j)
{
    return a->complement_rasters[at(a, ink, j)].type;
}

void CCMN_SetComplatePMCKind(CcmnArea *a, int16_t ink, int16_t j, int16_t stack, uint8_t kind)
{
    a->complement_rasters[at(a, ink, j)].pmc_kind[stack] = kind;
}

uint8_t CCMN_GetComplatePMCKind(const CcmnArea *a, int16_t ink, int16_t j, int16_t stack)
{
    return a->complement_rasters[at(a, ink, j)].pmc_kind[stack];
}

void CCMN_SetComplateStackPassNum(CcmnArea *a, int16_t ink, int16_t j, int16_t stack, uint8_t n)
{
    a->complement_rasters[at(a, ink, j)].pass_count[stack] = n;
}

uint8_t CCMN_GetComplateStackPassNum(const CcmnArea *a, int16_t ink, int16_t j, int16_t stack)
{
    return a->complement_rasters[at(a, ink, j)].pass_count[stack];
}

// This array is indexed by pass and has kLncPassMax bytes per record, whereas pmc_kind and
// pass_count are indexed by stack and end at kLncStacks. Mixing up the two indexes would write
// outside the record.
void CCMN_SetComplateStackNo(CcmnArea *a, int16_t ink, int16_t j, int16_t pass, uint8_t stack)
{
    a->complement_rasters[at(a, ink, j)].stacks[pass] = stack;
}

uint8_t CCMN_GetComplateStackNo(const CcmnArea *a, int16_t ink, int16_t j, int16_t pass)
{
    return a->complement_rasters[at(a, ink, j)].stacks[pass];
}

// Clears the four bitmaps of one record but leaves its stack numbers. Claiming a record with
// CCMN_SetComplateRasterInfo does not clear the bitmaps, so a reused slot needs this call before
// its bits mean anything.
void CCMN_ResetLossPattern(CcmnArea *a, int16_t ink, int16_t j)
{
    ComplementRaster &c = a->complement_rasters[at(a, ink, j)];
    for (int w = 0; w < 4; ++w)
        for (int32_t b = 0; b < a->pattern_bytes; ++b) pattern(c, w)[b] = 0;
}

// Each pass owns one bit, lowest bit first. Pass 10 is byte 10 / 8 = 1, bit 10 % 8 = 2, so the
// mask is 0x04; CCMN_GetLossPattern reads it back the same way.
void CCMN_UpdateLossPattern(CcmnArea *a, int16_t ink, int16_t j, int16_t pass, int which, bool set)
{
    uint8_t *p = pattern(a->complement_rasters[at(a, ink, j)], which);
    const uint8_t bit = static_cast<uint8_t>(1u << (pass % 8));
    p[pass / 8] = static_cast<uint8_t>(set ? p[pass / 8] | bit : p[pass / 8] & ~bit);
}

bool CCMN_GetLossPattern(const CcmnArea *a, int16_t ink, int16_t j, int16_t pass, int which)
{
    const uint8_t *p = pattern(a->complement_rasters[at(a, ink, j)], which);
    return (p[pass / 8] >> (pass % 8)) & 1;
}

// The entry describes the pass for which CCMN_CollectHeadInfo last ran, not a fixed property of
// the head.
const LncHeadInfo *CCMN_GetHeadInfo(const CcmnArea *a, int16_t ink, int16_t head)
{
    return &a->ink_head_info[size_t(ink) * size_t(a->head_count) + size_t(head)];
}

// Inks and planes are numbered alike when there is no mapping table.
int16_t CCMN_PlaneOfInk(const CcmnArea *a, int16_t ink)
{
    return a->plane_info && a->plane_info->plane_of_ink ? a->plane_info->plane_of_ink[ink] : ink;
}

// Searches the mapping backwards; the lowest matching ink wins, and -1 means that no ink prints
// this plane.
int16_t CCMN_InkOfPlane(const CcmnArea *a, int16_t plane)
{
    for (int16_t i = 0; i < a->ink_count; ++i)
        if (CCMN_PlaneOfInk(a, i) == plane) return i;
    return -1;
}

bool CCMN_InkColourOnHead(const CcmnArea *a, int16_t ink, int16_t head, uint8_t *colour)
{
    const LncPlaneInfo *p = a->plane_info;
    if (!p || !p->codes || ink < 0 || head < 0) return false;
    // Each head's codes start `stride` entries after those of the head before. With a stride of 6,
    // ink 2 on head 1 reads code 8. The sum is made in 64 bits so that the bounds test below sees
    // the true index.
    const int64_t i = int64_t(ink) + int64_t(head) * p->stride;
    if (i < 0 || i >= p->code_count) return false;
    *colour = p->codes[i];
    return true;
}

// Reads the scheduler as it stands, so it has to run again after each MLE_GetHeadPosAfterPass;
// otherwise the table would still describe the previous pass.
void CCMN_CollectHeadInfo(CcmnArea *a, MleScheduler *mle)
{
    for (int16_t i = 0; i < a->ink_count; ++i)
        for (int16_t h = 0; h < a->head_count; ++h)
            fill_head(a->ink_head_info[size_t(i) * size_t(a->head_count) + size_t(h)], mle, CCMN_PlaneOfInk(a, i), h);
}

// Finds the head that holds virtual nozzle x, and the neighbour that overlaps it there. Both head
// numbers stay -1 when x lies beyond the last head, so callers must test head_no before they use
// the head data.
void CCMN_GetIncludeHeadInfo(const CcmnArea *a, int32_t x, int16_t ink, LncNozzlePlace *out)
{
    *out = LncNozzlePlace{};
    out->head_no = out->partner_no = -1;
    int16_t h = 0;
    while (h < a->head_count) {
        const LncHeadInfo &r = *CCMN_GetHeadInfo(a, ink, h);
        // The first head whose end lies beyond x is taken, which relies on the heads being listed
        // in ascending order of position.
        if (int32_t(r.first) + r.count > x) break;
        ++h;
    }
    if (h == a->head_count) return;
    // Nozzles past the printing end still count as part of the head, so x is handed to the next
    // head if there is one. With first 0, count 100 and end_print 90, x = 95 moves from head 0 to
    // head 1.
    if (x - CCMN_GetHeadInfo(a, ink, h)->first > CCMN_GetHeadInfo(a, ink, h)->end_print && h + 1 < a->head_count) ++h;
    const LncHeadInfo &r = *CCMN_GetHeadInfo(a, ink, h);
    out->head = r;
    out->head_no = h;
    const int32_t n = x - r.first;
    // An overlap range that names a head the table does not have is no overlap.
    int16_t partner = -1;
    // The upper range points to the previous head and the lower one to the next. Upper is tested
    // first and so wins if both ranges hold n.
    if (in_range(n, r.upper))
        partner = static_cast<int16_t>(h - 1);
    else if (in_range(n, r.lower))
        partner = static_cast<int16_t>(h + 1);
    if (partner >= 0 && partner < a->head_count) {
        out->overlap = 1;
        out->partner_no = partner;
        out->partner = *CCMN_GetHeadInfo(a, ink, partner);
    }
}

// Turns a raster into a virtual nozzle number for a given head position. A raster that falls
// between nozzles is a success with *aligned 0, while a number outside the head is an error, so
// callers must check both the status and the flag.
int32_t CCMN_CalcVirtualNozzleNo(const CcmnArea *a, const MleScheduler *mle, int16_t ink, int32_t raster,
                                 int32_t head_pos, uint8_t *aligned, int32_t *nozzle)
{
    const int32_t u = MLE_GetNozzlePitchIncludedNozzleInfo(mle);
    if (u <= 0) return CCMN_ERR_VIRTUAL_NOZZLE;
    const int64_t diff = int64_t(raster) - head_pos - MLE_GetOffsetNozzle(mle, CCMN_PlaneOfInk(a, ink));
    *aligned = 0;
    *nozzle = 0;
    // With a pitch of 2, head position 1000 and offset 4, raster 1010 leaves 6 and gives nozzle 3,
    // whereas raster 1011 leaves 7, which no nozzle reaches.
    if (diff % u != 0) return 0;
    const int64_t x = diff / u;
    if (x < 0 || x >= MLE_GetVirtualNozzleNum(mle)) return CCMN_ERR_VIRTUAL_NOZZLE;
    *aligned = 1;
    *nozzle = static_cast<int32_t>(x);
    return 0;
}

namespace {

int32_t real_nozzle(const CcmnArea *a, int16_t ink, int32_t x, int16_t head_no, const LncHeadInfo &h,
                    LncRealNozzle *out)
{
    out->head = head_no;
    if (a->split) {
        const int32_t d = colours_per_ink(a);
        if (d <= 0 || !a->split_info) return CCMN_ERR_LIST;
        // In split-ink mode neighbouring virtual nozzles are the colours of one real nozzle. With
        // d = 2, rel = 7 is nozzle 3, colour place 1. On head 1 with 4 groups and group 2 for this
        // ink, the code index is 1 + 2 * (1 * 4 + 2) = 13.
        const int32_t rel = x - h.first;
        out->nozzle = static_cast<int16_t>(rel / d);
        const int64_t i = rel % d + int64_t(d) * (int64_t(head_no) * a->split_colours + a->split_info->order[ink]);
        if (i < 0 || i >= split_code_count(a)) return CCMN_ERR_LIST;
        out->colour = a->split_info->codes[i];
        return 0;
    }
    out->nozzle = static_cast<int16_t>(x - h.first);
    const LncPlaneInfo *p = a->plane_info;
    const int64_t i = int64_t(ink) + int64_t(head_no) * (p ? p->stride : 0);
    if (!p || i < 0 || i >= p->code_count) return CCMN_ERR_LIST;
    out->colour = p->codes[i];
    return 0;
}

} // namespace

// Resolves x on its own head and, in an overlap, on the partner head too. Without a matching head
// it succeeds with head and nozzle -1. *partner is written only when an overlap exists, so read it
// only if *overlap is set.
int32_t CCMN_ConvertRealNozzleInfo(const CcmnArea *a, int16_t ink, int32_t x, LncRealNozzle *own,
                                   LncRealNozzle *partner, uint8_t *overlap)
{
    LncNozzlePlace place;
    CCMN_GetIncludeHeadInfo(a, x, ink, &place);
    *overlap = place.overlap;
    if (place.head_no < 0) {
        *own = LncRealNozzle{-1, -1, 0};
        return 0;
    }
    int32_t st = real_nozzle(a, ink, x, place.head_no, place.head, own);
    if (st == 0 && place.overlap) st = real_nozzle(a, ink, x, place.partner_no, place.partner, partner);
    return st;
}

int32_t CCMN_ConvertInputInkIndex(const CcmnArea *a, uint8_t colour, int16_t *ink)
{
    int32_t k = 0;
    return find_ink(a, colour, ink, &k);
}

// In split-ink mode this is the first colour of the ink's group on the first head, which stands
// for the whole group. The index is not checked, so i must be a valid ink.
uint8_t CCMN_ConvertColorCode(const CcmnArea *a, int16_t i)
{
    if (a->split) return a->split_info->codes[a->split_info->order[i] * colours_per_ink(a)];
    return a->plane_info->codes[i];
}

// Gives a nozzle's distance from the head position in raster units, the counterpart of the split
// into nozzle and colour place in real_nozzle. With pitch 2, colour place 1, head offset 100, 2
// colours per ink and nozzle 10, it is 2 * (1 + 100 + 2 * 10) = 242. The result is cut to 16 bits.
int32_t CCMN_ConvertVirtualNozzleOffset(const CcmnArea *a, MleScheduler *mle, int16_t ink, int16_t head, int16_t nozzle,
                                        uint8_t colour)
{
    int32_t k = 0;
    if (a->split) {
        int16_t found = 0;
        find_ink(a, colour, &found, &k);
    }
    const int32_t u = MLE_GetNozzlePitchIncludedNozzleInfo(mle);
    const int32_t v =
        u * (k + MLE_GetHeadOffset(mle, CCMN_PlaneOfInk(a, ink), head) + colours_per_ink(a) * int32_t(nozzle));
    return v & 0xFFFF;
}

// Stores the caller's tables as plain pointers, so they must outlive the work area. A failure
// leaves the arrays made so far in place, and CCMN_ExitWorkArea releases them. Arrays from an
// earlier call are not released here, so exit the old work area before a second call.
int32_t CCMN_InitWorkArea(CcmnArea *a, int16_t inks, int16_t heads, int16_t split_colours,
                          const LncPlaneInfo *plane_info, uint8_t split, const LncSplitInfo *split_info,
                          const MaskSet *mask_set, const MaskDef *mask_defs)
{
    const IracServices &s = a->services;
    a->ink_count = inks;
    a->head_count = heads;
    a->split_colours = split_colours;
    a->plane_info = plane_info;
    a->split = split;
    a->split_info = split_info;
    a->mask_set = mask_set;
    a->mask_defs = mask_defs;
    a->complement_pass_max = kLncPassMax;
    a->pattern_bytes = kLncPatternBytes;
    if (inks <= 0 || heads <= 0) return CCMN_ERR_LIST;
    // The limit is shared out evenly and the remainder is dropped: 100 over 6 inks gives 16 each.
    // A limit below the ink count would leave no slot per ink and is refused.
    a->loss_nozzle_max_per_ink = static_cast<int16_t>(a->loss_nozzle_max / inks);
    if (a->loss_nozzle_max_per_ink == 0) return CCMN_ERR_PER_INK;
    a->search_start = alloc_array<int32_t>(s, inks);
    a->search_end = alloc_array<int32_t>(s, inks);
    a->base_raster = alloc_array<int32_t>(s, inks);
    if (!a->search_start || !a->search_end || !a->base_raster) return CCMN_ERR_SEARCH_ARRAYS;
    const uint64_t records = uint64_t(inks) * uint64_t(a->loss_nozzle_max_per_ink);
    a->loss_nozzle_num = alloc_array<int16_t>(s, inks);
    a->loss_nozzles = alloc_array<LossNozzle>(s, records);
    if (!a->loss_nozzle_num || !a->loss_nozzles) return CCMN_ERR_LOSS_ARRAYS;
    a->complement_raster_num = alloc_array<int16_t>(s, inks);
    a->complement_rasters = alloc_array<ComplementRaster>(s, records);
    // One block serves all records: four bitmaps of kLncPatternBytes each, then one stack byte per
    // pass. The records merely point into it, so the block is released as a whole and never
    // through a record.
    const uint64_t per_record = 4 * kLncPatternBytes + kLncPassMax;
    a->pattern_block = alloc_array<uint8_t>(s, records * per_record);
    if (!a->complement_raster_num || !a->complement_rasters || !a->pattern_block) return CCMN_ERR_COMPLEMENT_ARRAYS;
    for (uint64_t r = 0; r < records; ++r) {
        uint8_t *p = a->pattern_block + r * per_record;
        ComplementRaster &c = a->complement_rasters[r];
        c.lost = p;
        c.partner_lost = p + kLncPatternBytes;
        c.covered = p + 2 * kLncPatternBytes;
        c.in_overlap = p + 3 * kLncPatternBytes;
        c.stacks = p + 4 * kLncPatternBytes;
    }
    a->virtual_head_pos = alloc_array<int32_t>(s, kLncPassMax);
    if (!a->virtual_head_pos) return CCMN_ERR_HEAD_POSITIONS;
    a->ink_head_info = alloc_array<LncHeadInfo>(s, uint64_t(inks) * uint64_t(heads));
    return a->ink_head_info ? 0 : CCMN_ERR_HEAD_INFO;
}

void CCMN_ExitWorkArea(CcmnArea *a)
{
    const IracServices &s = a->services;
    release(s, a->search_start);
    release(s, a->search_end);
    release(s, a->base_raster);
    release(s, a->loss_nozzle_num);
    release(s, a->loss_nozzles);
    release(s, a->complement_raster_num);
    release(s, a->complement_rasters);
    release(s, a->pattern_block);
    release(s, a->virtual_head_pos);
    release(s, a->ink_head_info);
}

// Brings the loss table into line with the list from the query callback. State 1 adds a nozzle and
// another state removes it; an empty list changes nothing. An invalid entry stops the run, but the
// entries before it stay applied.
int32_t CCMN_UpdateLossNozzleInfo(CcmnArea *a, MleScheduler *mle)
{
    const auto query = reinterpret_cast<LncLossQueryFn>(a->services.loss_nozzle_query);
    LncLossList *list = nullptr;
    if (!query || !query(0, 0, &list)) return CCMN_ERR_QUERY;
    if (!list || list->count <= 0) return 0;
    if (!list->entries) return CCMN_ERR_LIST;
    const int32_t d = colours_per_ink(a);
    for (int16_t e = 0; e < list->count; ++e) {
        const LncLossEntry &q = list->entries[e];
        if (q.head < 0 || q.head >= a->head_count) return CCMN_ERR_HEAD;
        if (q.nozzle < 0 || q.nozzle >= MLE_GetNozzleNum(mle, q.head, static_cast<int16_t>(d))) return CCMN_ERR_NOZZLE;
        // This test separates a colour missing from the code list (CCMN_ERR_COLOUR) from a listed
        // colour that no ink prints, which the conversion below reports as CCMN_ERR_INK.
        bool listed = false;
        if (a->split) {
            for (int32_t i = 0; a->split_info && i < split_code_count(a) && !listed; ++i)
                listed = a->split_info->codes[i] == q.colour;
        } else {
            for (int16_t i = 0; a->plane_info && i < a->plane_info->code_count && !listed; ++i)
                listed = a->plane_info->codes[i] == q.colour;
        }
        if (!listed) return CCMN_ERR_COLOUR;
        int16_t ink = 0;
        if (int32_t st = CCMN_ConvertInputInkIndex(a, q.colour, &ink)) return st;
        int16_t &num = a->loss_nozzle_num[ink];
        int16_t found = -1;
        for (int16_t j = 0; j < num && found < 0; ++j) {
            const LossNozzle &l = a->loss_nozzles[at(a, ink, j)];
            if (l.head == q.head && l.colour == q.colour && l.nozzle == q.nozzle) found = j;
        }
        if (found >= 0) {
            // A nozzle reported lost again keeps its entry, and with it the raster from which its
            // compensation began.
            if (q.state == 1) continue;
            // Closing the gap keeps the entries contiguous and in order. Complement rasters hold
            // pointers to these slots, so a record made before a removal may now point to a
            // different nozzle.
            for (int16_t j = found; j + 1 < num; ++j)
                a->loss_nozzles[at(a, ink, j)] = a->loss_nozzles[at(a, ink, j + 1)];
            --num;
        } else if (q.state == 1 && num < a->loss_nozzle_max_per_ink) {
            LossNozzle &l = a->loss_nozzles[at(a, ink, num)];
            l = LossNozzle{};
            l.head = q.head;
            l.colour = q.colour;
            l.nozzle = q.nozzle;
            l.state = q.state;
            // Compensation begins at the first raster not yet handled and never at a negative one;
            // LNC_Proc skips rasters before this start.
            l.start_raster = a->base_raster[ink] > 0 ? a->base_raster[ink] : 0;
            l.virtual_offset = CCMN_ConvertVirtualNozzleOffset(a, mle, ink, q.head, q.nozzle, q.colour);
            ++num;
        }
    }
    return 0;
}

// Appends a record for one raster. A full ink is not an error: the call returns 0 and adds
// nothing, so a caller that goes on to use the record must compare the count before and after.
int32_t CCMN_SetComplateRasterInfo(CcmnArea *a, int16_t ink, int32_t raster, int16_t hpos, LossNozzle *loss)
{
    if (a->ink_count <= 0) return CCMN_ERR_LIST;
    int16_t &num = a->complement_raster_num[ink];
    if (num >= a->loss_nozzle_max_per_ink) return 0;
    ComplementRaster &c = a->complement_rasters[at(a, ink, num)];
    c.raster = raster;
    c.hpos = hpos;
    c.type = 0;
    c.loss = loss;
    for (int32_t s = 0; s < kLncStacks; ++s) c.pmc_kind[s] = c.pass_count[s] = 0;
    ++num;
    return 0;
}

// Returns 1 once the head top has passed the end of the search area of every ink; inks with a
// negative end are ignored. With end 500 and offset 20, a head top of 480 keeps the search going
// and 481 lets it stop.
int32_t CCMN_JudgeSearchLoopEnd(const CcmnArea *a, const MleScheduler *mle, int32_t head_top)
{
    for (int16_t i = 0; i < a->ink_count; ++i) {
        const int32_t end = a->search_end[i];
        if (end >= 0 && int64_t(end) >= int64_t(head_top) + MLE_GetOffsetNozzle(mle, CCMN_PlaneOfInk(a, i))) return 0;
    }
    return 1;
}

// ---- mask strength ------------------------------------------------------------------

int32_t CMS_Allocate(CmsModule **out, const IracServices &s)
{
    return LNC_NewModule(out, s, CMS_ERR_MODULE);
}

void CMS_Free(CmsModule *m)
{
    if (m) m->services.free(m);
}

void CMS_SetOnOff(CmsModule *m, uint8_t on)
{
    m->on = on;
}

uint8_t CMS_GetOnOff(const CmsModule *m)
{
    return m->on;
}

int32_t CMS_InitWorkArea(CmsModule *)
{
    return 0;
}

void CMS_ExitWorkArea(CmsModule *) {}

// Reads an optional table of thresholds and types. The table object is created on first use and is
// left in *out even if a later step fails, so its owner still has to free it. Without bit 0 in the
// flags, an existing table keeps its contents.
int32_t CMS_LoadUnitResource(CmsUnitTable **out, ResourceCursor &cur, const IracServices &s)
{
    const uint8_t flags = cur.u8();
    cur.skip(3);
    if (cur.failed()) return CMS_ERR_RESOURCE;
    CmsUnitTable *t = *out;
    if (!t) {
        t = alloc_array<CmsUnitTable>(s, 1);
        if (!t) return CMS_ERR_RESOURCE;
        *out = t;
    }
    if (!(flags & 1)) return 0;
    const uint8_t n = cur.u8();
    const uint8_t *thresholds = cur.view(n);
    const uint8_t *types = cur.view(n);
    // Both views are checked before the old arrays are released, so a truncated resource leaves
    // the previous table usable.
    if (cur.failed()) return CMS_ERR_RESOURCE;
    release(s, t->thresholds);
    release(s, t->types);
    t->count = 0;
    if (n == 0) return 0;
    t->thresholds = alloc_array<uint8_t>(s, n);
    t->types = alloc_array<uint8_t>(s, n);
    if (!t->thresholds || !t->types) return CMS_ERR_RESOURCE;
    s.copy(t->thresholds, thresholds, n);
    s.copy(t->types, types, n);
    // The count is set last. If an allocation fails it stays 0, and CMS_TypeOf treats the table as
    // empty instead of reading a missing array.
    t->count = n;
    return 0;
}

void CMS_FreeResourceMemory(CmsUnitTable *t, const IracServices &s)
{
    if (!t) return;
    release(s, t->thresholds);
    release(s, t->types);
    s.free(t);
}

// The low 7 bits of the code decide first: 1 gives type 2, and 2 or 3 look up the mask byte. With
// thresholds {0, 64, 128} and types {0, 1, 2}, byte 70 gives type 1. A byte that fits no interval
// takes the last type; other codes and an empty table give 0.
uint8_t CMS_TypeOf(const CmsUnitTable *t, uint8_t code, uint8_t mask_byte)
{
    const uint8_t c = code & 0x7F;
    if (c == 1) return 2;
    if (c != 2 && c != 3) return 0;
    if (!t || t->count == 0) return 0;
    for (int32_t k = 0; k + 1 < t->count; ++k)
        if (mask_byte >= t->thresholds[k] && mask_byte < t->thresholds[k + 1]) return t->types[k];
    return t->types[t->count - 1];
}

int32_t CMS_Proc(const CmsUnitTable *t, ComplementRaster *c, MleScheduler *mle, const MaskSet *set, int16_t plane,
                 int16_t head, int16_t nozzle)
{
    uint8_t code = 0, grade = 0;
    const int32_t st = PMM_GetPOLMaskGrad(mle, set, plane, head, nozzle, &code, &grade);
    // After a failed lookup the type keeps the 0 that it got when the record was created.
    if (st == 0) c->type = CMS_TypeOf(t, code, grade);
    return st;
}

// ---- host complement -----------------------------------------------------------------

int32_t NHC_Allocate(NhcModule **out, const IracServices &s)
{
    return LNC_NewModule(out, s, NHC_ERR_MODULE);
}

void NHC_Free(NhcModule *m)
{
    if (!m) return;
    NHC_ExitWorkArea(m);
    m->services.free(m);
}

void NHC_SetOnOff(NhcModule *m, uint8_t on)
{
    m->on = on;
}

uint8_t NHC_GetOnOff(const NhcModule *m)
{
    return m->on;
}

int32_t NHC_InitWorkArea(NhcModule *m, const CcmnArea *a)
{
    if (!m) return NHC_ERR_NO_MODULE;
    if (!m->on) return 0;
    release(m->services, m->list);
    // At least one entry is allocated even for a limit of 0, so a null list means that memory ran
    // out and not that the list is empty.
    m->list = alloc_array<NhcEntry>(m->services, a->loss_nozzle_max > 0 ? a->loss_nozzle_max : 1);
    return m->list ? 0 : NHC_ERR_MEMORY;
}

void NHC_ExitWorkArea(NhcModule *m)
{
    if (m) release(m->services, m->list);
}

int32_t NHC_Proc(NhcModule *m, const CcmnArea *a, bool mask_strength_on)
{
    NhcList list{0, m->list};
    for (int16_t i = 0; i < a->ink_count; ++i)
        for (int16_t j = 0; j < a->complement_raster_num[i]; ++j) {
            const ComplementRaster &c = a->complement_rasters[at(a, i, j)];
            // With mask strength on, the host receives only records that CMS marked as type 2.
            if (mask_strength_on && c.type != 2) continue;
            if (list.count >= a->loss_nozzle_max) break;
            list.entries[list.count++] =
                NhcEntry{c.loss, c.raster, c.loss ? c.loss->stack : uint8_t(0), static_cast<uint8_t>(c.hpos - 1)};
        }
    const auto output = reinterpret_cast<LncComplementOutputFn>(m->services.complement_output);
    // The callback runs even with an empty list, and a missing callback counts as a failure.
    if (!output || !output(2, &list)) return NHC_ERR_OUTPUT;
    return 0;
}

// ---- controller ------------------------------------------------------------------

int32_t LNC_Allocate(LncController **out, const IracServices *s)
{
    if (!s) return LNC_ERR_CONTROLLER;
    LncController *c = alloc_array<LncController>(*s, 1);
    if (!c) return LNC_ERR_CONTROLLER;
    c->services = *s;
    int32_t st = CCMN_Allocate(&c->common, *s);
    if (st == 0) st = CMS_Allocate(&c->cms, *s);
    if (st == 0) st = PMC_Allocate(&c->pmc, *s);
    if (st == 0) st = NHC_Allocate(&c->nhc, *s);
    // The chain stops at the first module that fails. LNC_Free then takes down the partly built
    // controller, and *out is written only on success.
    if (st != 0) {
        LNC_Free(c, s);
        return st;
    }
    *out = c;
    return 0;
}

void LNC_Free(LncController *c, const IracServices *)
{
    if (!c) return;
    PMC_Free(c->pmc);
    NHC_Free(c->nhc);
    CMS_Free(c->cms);
    CCMN_Free(c->common);
    c->services.free(c);
}

// The common area is on as soon as one of the three modules is. Keep the switches unchanged
// between LNC_InitWorkArea and LNC_ExitWorkArea, because both act only on modules that are on, and
// a module switched off in between would keep its arrays.
void LNC_SetOnOff(uint32_t flags, LncController *c)
{
    CMS_SetOnOff(c->cms, (flags & LNC_CMS) ? 1 : 0);
    NHC_SetOnOff(c->nhc, (flags & LNC_NHC) ? 1 : 0);
    PMC_SetOnOff(c->pmc, (flags & LNC_PMC) ? 1 : 0);
    c->common_on = (flags & (LNC_CMS | LNC_NHC | LNC_PMC)) ? 1 : 0;
    CCMN_SetOnOff(c->common, c->common_on);
}

uint8_t LNC_GetOnOff(uint32_t which, const LncController *c)
{
    switch (which) {
    case LNC_COMMON: return c->common_on;
    case LNC_PMC: return PMC_GetOnOff(c->pmc);
    case LNC_NHC: return NHC_GetOnOff(c->nhc);
    case LNC_CMS: return CMS_GetOnOff(c->cms);
    default: return 0;
    }
}

int32_t LNC_SetLossNozzleMax(int16_t max, LncController *c)
{
    return CCMN_SetLossNozzleMax(c->common, max);
}

int32_t LNC_InitWorkArea(LncController *c, int16_t inks, int16_t heads, int16_t split_colours,
                         const LncPlaneInfo *plane_info, uint8_t split, const LncSplitInfo *split_info,
                         const MaskSet *mask_set, const MaskDef *mask_defs)
{
    if (!c->common_on) return 0;
    int32_t st =
        CCMN_InitWorkArea(c->common, inks, heads, split_colours, plane_info, split, split_info, mask_set, mask_defs);
    if (st == 0 && CMS_GetOnOff(c->cms)) st = CMS_InitWorkArea(c->cms);
    if (st == 0 && PMC_GetOnOff(c->pmc)) st = PMC_InitWorkArea(c->pmc, c->common);
    if (st == 0 && NHC_GetOnOff(c->nhc)) st = NHC_InitWorkArea(c->nhc, c->common);
    return st;
}

void LNC_ExitWorkArea(LncController *c)
{
    if (CMS_GetOnOff(c->cms)) CMS_ExitWorkArea(c->cms);
    if (PMC_GetOnOff(c->pmc)) PMC_ExitWorkArea(c->pmc);
    if (NHC_GetOnOff(c->nhc)) NHC_ExitWorkArea(c->nhc);
    if (c->common_on) CCMN_ExitWorkArea(c->common);
}

int32_t LNC_LoadModelResource(uint32_t flags, LncResourceHolder *holder, ResourceCursor &cur, bool gate,
                              const IracServices &s)
{
    if (!(flags & LNC_PMC)) return 0;
    return PMC_LoadModelResource(&holder->complement, cur, gate, s);
}

int32_t LNC_LoadUnitResource(uint32_t flags, LncResourceHolder *holder, ResourceCursor &cur, bool gate,
                             const IracServices &s)
{
    // One call reads one kind of section, so if both flags are set only the PMC part is loaded.
    if (flags & LNC_PMC) return PMC_LoadUnitResource(&holder->complement, cur, gate, s);
    if (flags & LNC_CMS) return CMS_LoadUnitResource(&holder->mask_strength, cur, s);
    return 0;
}

void LNC_FreeResourceMemory(LncResourceHolder *holder, const IracServices &s)
{
    if (!holder) return;
    CMS_FreeResourceMemory(holder->mask_strength, s);
    // Clearing the pointer makes a second call harmless and lets a later load create a new table.
    holder->mask_strength = nullptr;
    PMC_FreeResourceMemory(holder->complement, s);
    holder->complement = nullptr;
}

// Runs one search from the current pass onwards and feeds its records to the modules that are on.
// It does nothing while no nozzle is lost. The holder may be null, in which case the modules get
// no tables.
int32_t LNC_Proc(LncController *c, const LncResourceHolder *holder, MleScheduler *mle)
{
    CcmnArea *a = c->common;
    if (!c->common_on || CCMN_GetLossNozzleNumTotal(a) == 0) return 0;
    for (int16_t i = 0; i < a->ink_count; ++i)
        CCMN_SetSearchArea(a, i, a->base_raster[i], MLE_GetNozzleEndPosition(mle, CCMN_PlaneOfInk(a, i)));
    CCMN_ResetComplateRasterInfo(a);
    const bool cms = CMS_GetOnOff(c->cms) != 0;
    int32_t st = 0;
    for (int32_t k = 0;; ++k) {
        uint8_t valid = 0;
        int32_t v = 0, top = 0, used = 0;
        int16_t hpos = 0;
        if (MLE_GetHeadPosAfterPass(mle, k, &valid, &v, &top, &used, &hpos) != 0) {
            st = LNC_ERR_LOOK_AHEAD;
            break;
        }
        if (!valid || CCMN_JudgeSearchLoopEnd(a, mle, top)) break;
        // This test follows the end test, so a search may use exactly complement_pass_max passes
        // and fails only if it needs another. It also keeps k within the array of head positions.
        if (k >= a->complement_pass_max) {
            st = LNC_ERR_PASSES;
            break;
        }
        CCMN_SetVirtualHeadPos(a, static_cast<int16_t>(k), v);
        CCMN_CollectHeadInfo(a, mle);
        for (int16_t i = 0; st == 0 && i < a->ink_count; ++i) {
            const int16_t plane = CCMN_PlaneOfInk(a, i);
            const int32_t offset = MLE_GetOffsetNozzle(mle, plane);
            for (int16_t j = 0; st == 0 && j < a->loss_nozzle_num[i]; ++j) {
                LossNozzle &l = a->loss_nozzles[at(a, i, j)];
                // Where the lost nozzle lands in this pass. With plane offset 4, nozzle offset 242
                // and head position 1000 it is raster 1246, which CCMN_CalcVirtualNozzleNo turns
                // back into virtual nozzle (1246 - 1000 - 4) / 2 = 121 at a pitch of 2.
                const int64_t r = int64_t(offset) + (l.virtual_offset & 0xFFFF) + v;
                // Both ends of the search area are inclusive, and rasters from before the nozzle
                // was reported lost are left alone.
                if (r < a->search_start[i] || r > a->search_end[i] || r < l.start_raster) continue;
                uint8_t aligned = 0;
                int32_t x = 0;
                st = CCMN_CalcVirtualNozzleNo(a, mle, i, static_cast<int32_t>(r), v, &aligned, &x);
                if (st != 0 || !aligned) continue;
                const LncHeadInfo &h = *CCMN_GetHeadInfo(a, i, l.head);
                const int32_t n = x - h.first;
                // A nozzle outside the printing range of its head does not print in this pass, so
                // its loss leaves nothing to make up for.
                if (!h.codes || n < h.first_print || n >= h.end_print) continue;
                // The nozzle arrays start at the first printing nozzle.
                l.stack = h.indexes ? static_cast<uint8_t>(h.indexes[n - h.first_print] & 0xFF) : 0;
                const int16_t before = a->complement_raster_num[i];
                st = CCMN_SetComplateRasterInfo(a, i, static_cast<int32_t>(r), hpos, &l);
                // The count shows whether a record was really added. When the ink is full, index
                // `before` would lie past its run of slots and CMS_Proc would write into the next
                // ink's records.
                if (st == 0 && cms && a->complement_raster_num[i] > before)
                    st = CMS_Proc(holder ? holder->mask_strength : nullptr,
                                  &a->complement_rasters[at(a, i, static_cast<int16_t>(before))], mle, a->mask_set,
                                  plane, l.head, static_cast<int16_t>(n));
            }
        }
        if (st != 0) break;
    }
    // NHC and PMC run after the whole search, when every record has its type, and neither runs
    // after an error.
    if (st == 0 && NHC_GetOnOff(c->nhc)) st = NHC_Proc(c->nhc, a, cms);
    if (st == 0 && PMC_GetOnOff(c->pmc)) st = PMC_Proc(c->pmc, a, holder ? holder->complement : nullptr, mle, cms);
    // The look-ahead leaves the head table on another pass: bring it back to
    // the pass being sent.
    uint8_t valid = 0;
    int32_t v = 0, top = 0, used = 0;
    int16_t hpos = 0;
    MLE_GetHeadPosAfterPass(mle, 0, &valid, &v, &top, &used, &hpos);
    return st;
}

// True only if the arrays needed by each active module are present, so it also tells a finished
// LNC_InitWorkArea from one that failed halfway.
bool LNC_IsRunning(const LncController *c)
{
    if (!c || !c->common_on || !c->common->ink_head_info || !c->common->virtual_head_pos) return false;
    if (PMC_GetOnOff(c->pmc) && (!c->pmc->counts || !c->pmc->entries)) return false;
    return !NHC_GetOnOff(c->nhc) || c->nhc->list;
}

int32_t LNC_UpdateLossNozzleInfo(LncController *c, MleScheduler *mle)
{
    if (!c->common_on) return 0;
    return CCMN_UpdateLossNozzleInfo(c->common, mle);
}

void LNC_Next(LncController *c, MleScheduler *mle)
{
    if (!c->common_on) return;
    if (PMC_GetOnOff(c->pmc)) PMC_Next(c->pmc);
    CcmnArea *a = c->common;
    for (int16_t i = 0; i < a->ink_count; ++i) {
        const int32_t e = MLE_GetNozzleEndPosition(mle, CCMN_PlaneOfInk(a, i));
        // LNC_Proc searches from base_raster up to this same end position, so the next search
        // starts one raster further: an end of 500 gives 501. An end of 0 stays 0, and an end
        // before the current base is ignored so that the start never moves back.
        if (e >= a->base_raster[i]) a->base_raster[i] = e == 0 ? 0 : e + 1;
    }
}

void LNC_SetMaskIndex(LncController *c, uint8_t index)
{
    if (PMC_GetOnOff(c->pmc)) PMC_SetMaskIndex(c->pmc, index);
}

uint8_t LNC_GetMaskIndex(const LncController *c)
{
    return PMC_GetOnOff(c->pmc) ? PMC_GetMaskIndex(c->pmc) : 0;
}

// With PMC off this succeeds without touching codes or values, so they keep what the caller put
// there.
int32_t LNC_UpdatePassMaskInfo(LncController *c, MleScheduler *mle, int16_t ink, int16_t head, int16_t limit,
                               uint8_t colour, uint8_t *codes, int32_t *values)
{
    if (!PMC_GetOnOff(c->pmc)) return 0;
    return PMC_UpdatePassMaskInfo(c->pmc, c->common, mle, ink, head, limit, colour, codes, values);
}

// The outputs are left unwritten when PMC is off or there is no holder, so the caller must set
// them beforehand.
void LNC_GetPOLMaskTable(const LncController *c, const LncResourceHolder *holder, int32_t *size, int32_t *width,
                         int32_t *rows, const uint8_t **table)
{
    if (PMC_GetOnOff(c->pmc) && holder) PMC_GetPOLMaskTable(holder->complement, size, width, rows, table);
}

void LNC_ResetPassComplateInfo(LncController *c)
{
    if (PMC_GetOnOff(c->pmc)) PMC_ResetPassComplateInfo(c->pmc);
}

// With PMC off the answer is 0, the same value that stands for success in the status functions, so
// do not read it as an error code.
int32_t LNC_IsSkipOlMaskProc(LncController *c, MleScheduler *mle, int16_t ink, int16_t head, int16_t nozzle,
                             uint8_t colour)
{
    if (!PMC_GetOnOff(c->pmc)) return 0;
    return PMC_IsSkipOlMaskProc(c->pmc, c->common, mle, ink, head, nozzle, colour);
}

} // namespace irac
