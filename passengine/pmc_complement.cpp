/*
 * Works out which mask values the nozzles of the coming passes get on rasters hit by lost nozzles.
 * PMC_Proc looks ahead from the current pass, marks in the shared CcmnArea which passes cover each
 * complement raster and which of them lose it, then hands over to PMC_SetPMCInfo, which picks
 * values from the resource tables and files them in a ring of lists per pass and ink.
 * PMC_UpdatePassMaskInfo applies the current pass's list to a head, and PMC_Next moves the ring
 * on. PMC_SetOnOff must come before PMC_InitWorkArea, since no lists are made while the module is
 * off.
 */
#include "passengine/pmc_complement.h"

#include "passengine/mle_queries.h"

namespace irac {

int32_t PMC_Allocate(PmcModule **out, const IracServices &s)
{
    return LNC_NewModule(out, s, PMC_ERR_MODULE);
}

void PMC_Free(PmcModule *m)
{
    if (!m) return;
    PMC_ExitWorkArea(m);
    m->services.free(m);
}

void PMC_SetOnOff(PmcModule *m, uint8_t on)
{
    m->on = on;
}

uint8_t PMC_GetOnOff(const PmcModule *m)
{
    return m->on;
}

int32_t PMC_InitWorkArea(PmcModule *m, const CcmnArea *a)
{
    if (!m) return PMC_ERR_NO_MODULE;
    if (!m->on) return 0;
    // Lists of an earlier call are released first, so the work area can be set up again with other
    // ink counts.
    PMC_ExitWorkArea(m);
    const IracServices &s = m->services;
    m->inks = a->ink_count;
    // A list has room for one entry per stack for each nozzle an ink may lose.
    m->capacity = int32_t(a->loss_nozzle_max_per_ink) * kLncStacks;
    const uint64_t lists = uint64_t(kLncPassMax) * uint64_t(a->ink_count > 0 ? a->ink_count : 0);
    m->counts = alloc_array<int16_t>(s, lists);
    m->entries = alloc_array<PmcEntry>(s, lists * uint64_t(m->capacity));
    m->slot = 0;
    // If only one of the two arrays could be made, it stays in the module until PMC_ExitWorkArea
    // or PMC_Free releases it.
    return m->counts && m->entries ? 0 : PMC_ERR_WORK;
}

void PMC_ExitWorkArea(PmcModule *m)
{
    release(m->services, m->counts);
    release(m->services, m->entries);
}

void PMC_SetMaskIndex(PmcModule *m, uint8_t index)
{
    m->pmc_mask_index = index;
}

uint8_t PMC_GetMaskIndex(const PmcModule *m)
{
    return m->pmc_mask_index;
}

// ---- resource sections -----------------------------------------------------------------

namespace {

PmcResource *record(PmcResource **holder, const IracServices &s)
{
    if (!*holder) *holder = alloc_array<PmcResource>(s, 1);
    return *holder;
}

// count tables of rows x cols 16-bit values; none when rows x cols is 0.
bool read_tables(ResourceCursor &cur, int16_t ***out, int8_t count, int16_t rows, int16_t cols, const IracServices &s)
{
    // Callers must have refused negative sizes already, because the casts would turn them into
    // huge counts.
    const uint64_t cells = uint64_t(rows) * uint64_t(cols);
    // The whole block is checked against the remaining data before anything is allocated, so a
    // wrong count cannot cause a large allocation.
    if (!cur.has(uint64_t(count) * cells * 2)) return cur.fail();
    // With empty tables the caller's count can be above 0 while its pointer is not set here, which
    // is why stack_tables tests the pointer as well as the count.
    if (count == 0 || cells == 0) return true;
    *out = alloc_array<int16_t *>(s, uint64_t(count));
    if (!*out) return false;
    for (int8_t t = 0; t < count; ++t) {
        (*out)[t] = alloc_array<int16_t>(s, cells);
        if (!(*out)[t] || !cur.i16s((*out)[t], cells)) return false;
    }
    return true;
}

void free_tables(int16_t **&tables, int8_t count, const IracServices &s)
{
    for (int8_t t = 0; tables && t < count; ++t) release(s, tables[t]);
    release(s, tables);
}

} // namespace

// Reads the table sets and, if flagged, the mask table. On an error the partly filled record stays
// in the holder and still has to go through PMC_FreeResourceMemory.
int32_t PMC_LoadModelResource(PmcResource **holder, ResourceCursor &cur, bool gate, const IracServices &s)
{
    PmcResource *r = record(holder, s);
    if (!r) return PMC_ERR_RESOURCE;
    uint8_t flags = 1;
    if (gate) {
        flags = cur.u8();
        cur.skip(3);
    }
    const int8_t sets = cur.s8();
    if (cur.failed() || sets < 0) return PMC_ERR_RESOURCE;
    if (sets > 0) {
        r->sets = alloc_array<PmcTableSet>(s, uint64_t(sets));
        if (!r->sets) return PMC_ERR_RESOURCE;
    }
    for (int8_t i = 0; i < sets; ++i) {
        PmcTableSet &e = r->sets[i];
        r->set_count = static_cast<int8_t>(i + 1); // what the release must walk
        e.rows_a = cur.i16();
        e.cols_a = cur.i16();
        const int8_t count_a = cur.s8();
        if (cur.failed() || e.rows_a < 0 || e.cols_a < 0 || count_a < 0) return PMC_ERR_RESOURCE;
        // Stored before the tables are read, so that after a failed read the release walks the
        // tables made so far.
        e.count_a = count_a;
        if (!read_tables(cur, &e.tables_a, count_a, e.rows_a, e.cols_a, s)) return PMC_ERR_RESOURCE;
        // A set without A tables has no B part in the data; reading one would take the bytes of
        // the next set.
        if (count_a == 0) continue;
        e.rows_b = cur.i16();
        e.cols_b = cur.i16();
        const int8_t count_b = cur.s8();
        if (cur.failed() || e.rows_b < 0 || e.cols_b < 0 || count_b < 0) return PMC_ERR_RESOURCE;
        e.count_b = count_b;
        if (!read_tables(cur, &e.tables_b, count_b, e.rows_b, e.cols_b, s)) return PMC_ERR_RESOURCE;
    }
    if (flags & 1) {
        const int8_t w = cur.s8();
        const int16_t c = cur.i16();
        const uint8_t d = gate ? cur.u8() : 1;
        // c can reach 32767 and d 255, so the product needs more than 16 bits. The limit on rows
        // also keeps rows * w, at most 32767 * 127, within the 32-bit copy length.
        const int64_t rows = int64_t(c) * d;
        if (cur.failed() || w < 0 || c < 0 || rows > INT16_MAX) return PMC_ERR_RESOURCE;
        const uint8_t *table = cur.view(uint64_t(rows) * uint64_t(w));
        if (!table) return PMC_ERR_RESOURCE;
        r->width = w;
        r->c = c;
        r->d = d;
        r->rows = static_cast<int16_t>(rows);
        if (rows * w > 0) {
            r->table = alloc_array<uint8_t>(s, uint64_t(rows) * uint64_t(w));
            if (!r->table) return PMC_ERR_RESOURCE;
            s.copy(r->table, table, static_cast<int32_t>(rows * w));
        }
    }
    return 0;
}

int32_t PMC_LoadUnitResource(PmcResource **holder, ResourceCursor &cur, bool gate, const IracServices &s)
{
    const uint8_t value = cur.u8();
    if (!gate) cur.skip(1);
    const int16_t len = cur.i16();
    // The bytes are located before the record is touched, so a bad section leaves an earlier
    // unit's table in place.
    const uint8_t *table = len >= 0 ? cur.view(uint64_t(len)) : nullptr;
    if (cur.failed() || !table) return PMC_ERR_RESOURCE;
    // Without the model section the unit section makes the record itself.
    PmcResource *r = record(holder, s);
    if (!r) return PMC_ERR_RESOURCE;
    release(s, r->unit_table);
    // The length stays 0 until the new bytes are copied. After a failed allocation every index is
    // then out of range for PMC_Proc.
    r->unit_length = 0;
    r->unit_value = value;
    if (len > 0) {
        r->unit_table = alloc_array<uint8_t>(s, uint64_t(len));
        if (!r->unit_table) return PMC_ERR_RESOURCE;
        s.copy(r->unit_table, table, len);
    }
    r->unit_length = len;
    return 0;
}

void PMC_FreeResourceMemory(PmcResource *r, const IracServices &s)
{
    if (!r) return;
    release(s, r->table);
    release(s, r->unit_table);
    for (int8_t i = 0; r->sets && i < r->set_count; ++i) {
        free_tables(r->sets[i].tables_a, r->sets[i].count_a, s);
        free_tables(r->sets[i].tables_b, r->sets[i].count_b, s);
    }
    release(s, r->sets);
    s.free(r);
}

void PMC_GetPOLMaskTable(const PmcResource *r, int32_t *size, int32_t *width, int32_t *rows, const uint8_t **table)
{
    // Without a record the outputs are left as they were, so the caller has to preset them.
    if (!r) return;
    *size = int32_t(r->rows) * r->width;
    *width = r->width;
    *rows = r->rows;
    *table = r->table;
}

// ---- the pass ring ----------------------------------------------------------------------

namespace {

size_t list_index(const PmcModule *m, int32_t slot, int16_t ink)
{
    return size_t(slot) * size_t(m->inks) + size_t(ink);
}

// Passes count from the current one, which is pass 0 and sits in m->slot. Two passes kLncPassMax
// apart would share a slot.
int32_t slot_of(const PmcModule *m, int32_t pass)
{
    return (pass + m->slot) % kLncPassMax;
}

// While mask strength is on, only rasters of type 1 take part. PMC_Proc and PMC_SetPMCInfo both
// use this test, so they handle the same rasters.
bool type_counts(const ComplementRaster &c, bool mask_strength_on)
{
    return !mask_strength_on || c.type == 1;
}

struct LookAhead {
    uint8_t valid = 0;
    int32_t v = 0, top = 0, used = 0;
    int16_t hpos = 0;
};

int32_t look_ahead(MleScheduler *mle, int32_t k, LookAhead *p)
{
    return MLE_GetHeadPosAfterPass(mle, k, &p->valid, &p->v, &p->top, &p->used, &p->hpos) ? LNC_ERR_LOOK_AHEAD : 0;
}

} // namespace

int16_t PMC_SlotCount(const PmcModule *m, int32_t pass, int16_t ink)
{
    return m->counts[list_index(m, slot_of(m, pass), ink)];
}

const PmcEntry *PMC_SlotEntries(const PmcModule *m, int32_t pass, int16_t ink)
{
    return m->entries + list_index(m, slot_of(m, pass), ink) * size_t(m->capacity);
}

// Files the values for one virtual nozzle (key) in the list of a pass and ink. The first entry for
// a key wins and a full list drops further ones without a status, so results of an earlier run are
// replaced only if PMC_ResetPassComplateInfo clears them first.
void PMC_SetPassComplateInfo(PmcModule *m, int32_t pass, int16_t ink, int16_t key, int16_t value, int16_t value2)
{
    const size_t li = list_index(m, slot_of(m, pass), ink);
    int16_t &n = m->counts[li];
    PmcEntry *list = m->entries + li * size_t(m->capacity);
    if (n >= m->capacity) return;
    for (int16_t i = 0; i < n; ++i)
        if (list[i].key == key) return;
    list[n++] = PmcEntry{key, value, value2};
}

void PMC_ResetPassComplateInfo(PmcModule *m)
{
    for (size_t i = 0; m->counts && i < size_t(kLncPassMax) * size_t(m->inks); ++i) m->counts[i] = 0;
}

void PMC_Next(PmcModule *m)
{
    // The finished pass's slot becomes the one farthest ahead, so its lists must be emptied, and
    // that before the slot moves because the index is taken from it.
    for (int16_t i = 0; m->counts && i < m->inks; ++i) m->counts[list_index(m, m->slot, i)] = 0;
    m->slot = static_cast<uint8_t>((m->slot + 1) % kLncPassMax);
}

// ---- the pass patterns -------------------------------------------------------------------

int32_t PMC_Proc(PmcModule *m, CcmnArea *a, const PmcResource *r, MleScheduler *mle, bool mask_strength_on)
{
    for (int32_t k = 0;; ++k) {
        LookAhead p;
        if (int32_t st = look_ahead(mle, k, &p)) return st;
        // The regular end of the walk: the scheduler has no such pass, or the search has gone far
        // enough for this head top.
        if (!p.valid || CCMN_JudgeSearchLoopEnd(a, mle, p.top)) break;
        CCMN_CollectHeadInfo(a, mle);
        for (int16_t i = 0; i < a->ink_count; ++i) {
            const int16_t plane = CCMN_PlaneOfInk(a, i);
            const int32_t offset = MLE_GetOffsetNozzle(mle, plane);
            for (int16_t j = 0; j < a->complement_raster_num[i]; ++j) {
                ComplementRaster &c = *CCMN_GetComplateRaster(a, i, j);
                if (!type_counts(c, mask_strength_on)) continue;
                // Marks of an earlier run are cleared in the first pass only, as the later passes
                // add to them.
                if (k == 0) {
                    CCMN_ResetLossPattern(a, i, j);
                    for (int32_t s = 0; s < kLncStacks; ++s) c.pass_count[s] = 0;
                }
                // With a head top of 100 and an offset of 8, raster 107 is out of this pass's
                // reach and raster 108 is not.
                if (int64_t(c.raster) < int64_t(p.top) + offset) continue;
                uint8_t aligned = 0;
                int32_t x = 0;
                if (int32_t st = CCMN_CalcVirtualNozzleNo(a, mle, i, c.raster, p.v, &aligned, &x)) return st;
                if (!aligned) continue;
                LncNozzlePlace place;
                CCMN_GetIncludeHeadInfo(a, x, i, &place);
                const LncHeadInfo &h = place.head;
                const int32_t n = x - h.first;
                if (place.head_no < 0 || !h.codes || h.first_print >= h.end_print) continue;
                // n counts from the head's first nozzle. A nozzle at the right height still does
                // not cover the raster if the pass has another hpos.
                if (n < h.first_print || n > h.end_print || c.hpos != p.hpos) continue;
                LncRealNozzle own{}, partner{};
                uint8_t overlap = 0;
                if (int32_t st = CCMN_ConvertRealNozzleInfo(a, i, x, &own, &partner, &overlap)) return st;
                const bool own_lost = CCMN_GetNozzleState(a, i, own.head, own.nozzle, own.colour) != 0;
                const bool partner_lost =
                    overlap && CCMN_GetNozzleState(a, i, partner.head, partner.nozzle, partner.colour) != 0;
                // The nozzle arrays start at the first printing nozzle and
                // end before the end one, which has no entry: stack 0 there.
                const int32_t s = h.indexes && n < h.end_print ? (h.indexes[n - h.first_print] & 0xFF) : 0;
                // Both values serve as indexes below, so they are checked before the kind, the
                // marks or the stack are written.
                if (k >= a->complement_pass_max || s >= kLncStacks) return PMC_ERR_PASS;
                // Kind 2 sticks: once a pass gives it to a stack, later passes leave it. Any other
                // kind is overwritten by the next pass that covers the stack.
                if (c.pmc_kind[s] != 2) {
                    // The unit table is indexed per virtual nozzle past the head offset: outside it there is no kind.
                    const int64_t u =
                        int64_t(MLE_GetHeadOffsetSize(
                            mle, static_cast<int16_t>(a->head_count - 1 - MLE_GetEndHeadNo(mle, plane)))) +
                        x;
                    if (!r || !r->unit_table || u < 0 || u >= r->unit_length) return PMC_ERR_TABLE;
                    c.pmc_kind[s] = r->unit_table[u];
                }
                const int16_t pass = static_cast<int16_t>(k);
                // The marks of a pass are 0 for own nozzle lost, 1 for partner lost, 2 for raster
                // covered and 3 for overlap. PMC_SetPMCInfo reads them back by these numbers.
                CCMN_UpdateLossPattern(a, i, j, pass, 0, own_lost);
                CCMN_UpdateLossPattern(a, i, j, pass, 1, partner_lost);
                CCMN_UpdateLossPattern(a, i, j, pass, 2, true);
                CCMN_UpdateLossPattern(a, i, j, pass, 3, overlap != 0);
                c.stacks[k] = static_cast<uint8_t>(s);
            }
        }
    }
    return PMC_SetPMCInfo(m, a, r, mle, mask_strength_on);
}

namespace {} // namespace

// Turns the covering and lost counts into a level per stack: 0 needs no change, 255 means that all
// its passes are lost, and other levels grow with the wholly lost stacks handed to it. With a
// nonzero unit value and two stacks covered twice, losses of 2 and 1 give levels 255 and 2.
bool PMC_StackLevels(uint8_t unit_value, const int32_t *covering, const int32_t *lost, int32_t *level)
{
    int32_t carry = 0;
    for (int32_t s = 0; s < kLncStacks; ++s) {
        level[s] = 0;
        if (covering[s] == 0) continue;
        if (lost[s] == covering[s]) {
            level[s] = 255;
            // With a unit value of 0 a wholly lost stack is not handed on, so the others get at
            // most level 1.
            if (unit_value != 0) ++carry;
        } else if (lost[s] != 0 || carry != 0) {
            level[s] = carry + 1;
            carry = 0;
        }
    }
    bool all_lost = true;
    for (int32_t s = 0; s < kLncStacks; ++s)
        if (covering[s] != 0 && level[s] != 255) all_lost = false;
    // Also the answer when nothing covers the raster, since no stack then proves the opposite.
    if (all_lost) return false;
    // Lost stacks with no usable stack after them go back to the first usable one. Losses of 1 and
    // 2 out of two passes each first give levels 1 and 255, and the carry of 1 then raises the
    // first to 2.
    if (carry != 0)
        for (int32_t s = 0; s < kLncStacks; ++s)
            if (covering[s] != 0 && level[s] != 255) {
                level[s] = level[s] == 0 ? carry + 1 : level[s] + carry;
                break;
            }
    return true;
}

namespace {

// Sums for one stack of one raster. history holds a bit per covering pass, and assigned counts the
// passes that already have their value from the table.
struct StackState {
    uint32_t history = 0;
    int32_t lost = 0, covering = 0, assigned = 0, level = 0;
    const int16_t *table = nullptr;
    int64_t cells = 0;
};

// Levels and tables of a complement raster's stacks.
int32_t stack_tables(const PmcResource *r, const ComplementRaster &c, StackState *st)
{
    int32_t covering[kLncStacks], lost[kLncStacks], level[kLncStacks];
    for (int32_t s = 0; s < kLncStacks; ++s) {
        covering[s] = st[s].covering;
        lost[s] = st[s].lost;
    }
    // If no stack can take over, levels stay 0 and no table is set, which sends PMC_SetPMCInfo
    // down its path without tables.
    if (!PMC_StackLevels(r ? r->unit_value : 0, covering, lost, level)) return 0;
    for (int32_t s = 0; s < kLncStacks; ++s) st[s].level = level[s];
    for (int32_t s = 0; s < kLncStacks; ++s) {
        StackState &e = st[s];
        const int32_t h = e.covering, g = e.level;
        // A level above the number of covering passes cannot be met, so such a stack goes without
        // a table, like one of level 0.
        if (h == 0 || (g != 255 && (g < 1 || g > h))) continue;
        if (!r || h - 1 >= r->set_count) return PMC_ERR_TABLE;
        // Sets are ordered by covering passes and tables by level: three passes, level 2 and kind
        // 1 lead to sets[2].tables_a[1]. Level 255 takes tables_a[0] whatever the kind.
        const PmcTableSet &set = r->sets[h - 1];
        const bool use_b = g != 255 && c.pmc_kind[s] == 2;
        const int32_t index = g == 255 ? 0 : g - 1;
        if (g != 255 && c.pmc_kind[s] != 1 && c.pmc_kind[s] != 2) return PMC_ERR_TABLE;
        const int8_t count = use_b ? set.count_b : set.count_a;
        int16_t **tables = use_b ? set.tables_b : set.tables_a;
        if (index >= count || !tables) return PMC_ERR_TABLE;
        e.table = tables[index];
        e.cells = use_b ? int64_t(set.rows_b) * set.cols_b : int64_t(set.rows_a) * set.cols_a;
    }
    return 0;
}

} // namespace

// Goes through each raster's passes twice, because the choice of table depends on counts over all
// passes. The first walk sums up the stacks, the second gives each covering pass its value.
int32_t PMC_SetPMCInfo(PmcModule *m, CcmnArea *a, const PmcResource *r, MleScheduler *mle, bool mask_strength_on)
{
    for (int16_t i = 0; i < a->ink_count; ++i) {
        const int16_t plane = CCMN_PlaneOfInk(a, i);
        for (int16_t j = 0; j < a->complement_raster_num[i]; ++j) {
            ComplementRaster &c = *CCMN_GetComplateRaster(a, i, j);
            if (!type_counts(c, mask_strength_on)) continue;
            StackState st[kLncStacks];
            for (int16_t l = 0; l < kLncPassMax; ++l) {
                if (!CCMN_GetLossPattern(a, i, j, l, 2)) continue;
                StackState &e = st[c.stacks[l] % kLncStacks];
                // In an overlap the partner can still print the dot, so it counts as lost only
                // when both nozzles are.
                const bool loses = CCMN_GetLossPattern(a, i, j, l, 0) &&
                                   (!CCMN_GetLossPattern(a, i, j, l, 3) || CCMN_GetLossPattern(a, i, j, l, 1));
                e.lost += loses;
                // Bits enter in pass order, the earliest ending up highest: three covering passes
                // with only the middle one lost give binary 010, or 2.
                e.history = e.history * 2 + (loses ? 1 : 0);
                ++e.covering;
                c.pass_count[c.stacks[l] % kLncStacks] = static_cast<uint8_t>(e.covering);
            }
            if (int32_t err = stack_tables(r, c, st)) return err;
            for (int32_t pm = 0; pm < kLncPassMax; ++pm) {
                const int16_t l = static_cast<int16_t>(pm);
                if (!CCMN_GetLossPattern(a, i, j, l, 2)) continue;
                LookAhead p;
                if (int32_t err = look_ahead(mle, pm, &p)) return err;
                uint8_t aligned = 0;
                int32_t x = 0;
                if (int32_t err = CCMN_CalcVirtualNozzleNo(a, mle, i, c.raster, p.v, &aligned, &x)) return err;
                if (!aligned) continue;
                StackState &e = st[c.stacks[pm] % kLncStacks];
                const int32_t n = e.covering;
                const bool lost = CCMN_GetLossPattern(a, i, j, l, 0);
                const bool partner_lost = CCMN_GetLossPattern(a, i, j, l, 1);
                const bool overlap = CCMN_GetLossPattern(a, i, j, l, 3);
                const int16_t key = static_cast<int16_t>(x);
                // Without a table only a pass with exactly one lost nozzle gets an entry: 0 for
                // the lost nozzle and -1, which leaves the other nozzle's value alone.
                if (!e.table) {
                    if (lost && !partner_lost)
                        PMC_SetPassComplateInfo(m, pm, i, key, 0, -1);
                    else if (partner_lost && !lost)
                        PMC_SetPassComplateInfo(m, pm, i, key, -1, 0);
                    continue;
                }
                bool head_cannot = lost, partner_cannot = partner_lost;
                // Both nozzles work, but one whose mask grade is 0 is treated below just like a
                // lost one.
                if (overlap && !lost && !partner_lost) {
                    CCMN_CollectHeadInfo(a, mle);
                    LncRealNozzle own{}, partner{};
                    uint8_t ov = 0;
                    if (int32_t err = CCMN_ConvertRealNozzleInfo(a, i, x, &own, &partner, &ov)) return err;
                    uint8_t code = 0, grade = 0;
                    if (int32_t err = PMM_GetPOLMaskGrad(mle, a->mask_set, plane, own.head, own.nozzle, &code, &grade))
                        return err;
                    head_cannot = grade == 0;
                    grade = 0;
                    if (int32_t err =
                            PMM_GetPOLMaskGrad(mle, a->mask_set, plane, partner.head, partner.nozzle, &code, &grade))
                        return err;
                    partner_cannot = grade == 0;
                }
                const int32_t jn = e.assigned;
                if (jn >= n || uint64_t(e.history) >= (uint64_t(1) << n)) return PMC_ERR_TABLE;
                // The table has a row per loss history and a column per covering pass. History 2
                // with three passes puts the second pass at cell 2 * 3 + 1 = 7.
                const int64_t cell = int64_t(e.history) * n + jn;
                if (cell >= e.cells) return PMC_ERR_TABLE;
                const int32_t v = e.table[cell];
                // A positive value with this bit would double to 32768 or more and no longer fit
                // the 16-bit entry.
                if (v & 0x4000) return PMC_ERR_TABLE;
                // Odd and even rasters get neighbouring values: a table value of 5 becomes 10 on
                // raster 7 and 11 on raster 8.
                const int32_t E = (c.raster & 1) ? 2 * v : 2 * v + 1;
                int32_t value = E, value2 = -1;
                if (overlap) {
                    // When both nozzles can print, they get values c apart: c = 100 and E = 11
                    // give 111 and 211. If just one can, it takes E and the other 0. r is set
                    // here, as no table is found without it.
                    const int32_t cc = r->c;
                    if (head_cannot && partner_cannot)
                        value = value2 = 0;
                    else if (head_cannot)
                        value = 0, value2 = E;
                    else if (partner_cannot)
                        value = E, value2 = 0;
                    else
                        value = cc + E, value2 = 2 * cc + E;
                }
                PMC_SetPassComplateInfo(m, pm, i, key, static_cast<int16_t>(value), static_cast<int16_t>(value2));
                // The next covering pass of this stack reads the next column.
                ++e.assigned;
            }
        }
    }
    return 0;
}

// Writes the values of the current pass into one head's nozzle arrays. Each key is turned back
// into its real nozzles, and the one that matches the head and colour takes its value. It reads
// ring pass 0, so it has to run before PMC_Next.
int32_t PMC_UpdatePassMaskInfo(PmcModule *m, CcmnArea *a, MleScheduler *mle, int16_t ink, int16_t head, int16_t limit,
                               uint8_t colour, uint8_t *codes, int32_t *values)
{
    const int16_t count = PMC_SlotCount(m, 0, ink);
    if (count == 0) return 0;
    CCMN_CollectHeadInfo(a, mle);
    const PmcEntry *list = PMC_SlotEntries(m, 0, ink);
    const uint8_t mask_bits = static_cast<uint8_t>(m->pmc_mask_index * 32);
    for (int16_t e = 0; e < count; ++e) {
        LncRealNozzle own{}, partner{};
        uint8_t overlap = 0;
        if (int32_t st = CCMN_ConvertRealNozzleInfo(a, ink, list[e].key, &own, &partner, &overlap)) return st;
        // The limit is exclusive and is tested on the own nozzle of every entry, also when that
        // nozzle belongs to another head.
        if (own.nozzle >= limit) return PMC_ERR_LIMIT;
        if (own.head == head && own.colour == colour) {
            if (list[e].value != -1 && own.nozzle >= 0) {
                // The low five bits keep the nozzle's code and the upper three take the mask
                // index: index 2 turns 0x01 into 0x41. Indexes above 7 do not fit.
                codes[own.nozzle] = static_cast<uint8_t>((codes[own.nozzle] & 0x1F) | mask_bits);
                values[own.nozzle] = list[e].value;
            }
        } else if (overlap && partner.head == head && partner.colour == colour && list[e].value2 != -1) {
            if (partner.nozzle >= limit) return PMC_ERR_LIMIT;
            if (partner.nozzle >= 0) {
                codes[partner.nozzle] = static_cast<uint8_t>((codes[partner.nozzle] & 0x1F) | mask_bits);
                values[partner.nozzle] = list[e].value2;
            }
        }
    }
    return 0;
}

// Answers 1 when the nozzle's virtual number has an entry in the current pass that leaves one of
// its two values at -1. An entry with both values set, or no entry, gives 0.
int32_t PMC_IsSkipOlMaskProc(PmcModule *m, CcmnArea *a, MleScheduler *mle, int16_t ink, int16_t head, int16_t nozzle,
                             uint8_t colour)
{
    if (CCMN_GetLossNozzleNumTotal(a) == 0) return 0;
    const int32_t u = MLE_GetNozzlePitchIncludedNozzleInfo(mle);
    // The status comes back through the same return value as the 0 or 1 answer, so callers have to
    // tell them apart.
    if (u <= 0) return CCMN_ERR_VIRTUAL_NOZZLE;
    // Dividing by the pitch turns the offset into the virtual nozzle number that serves as key in
    // the lists.
    const int32_t x = CCMN_ConvertVirtualNozzleOffset(a, mle, ink, head, nozzle, colour) / u;
    const int16_t count = PMC_SlotCount(m, 0, ink);
    const PmcEntry *list = PMC_SlotEntries(m, 0, ink);
    for (int16_t e = 0; e < count; ++e)
        if (list[e].key == x && (list[e].value == -1 || list[e].value2 == -1)) return 1;
    return 0;
}

} // namespace irac
