/*
 * Drives one print head's schedule through a page. Construction loads the resource data and
 * derives the head geometry. A page start then maps colour planes to nozzle lines, and a build
 * copies a unit into the schedule. Each further step advances pass_index and makes the head table
 * of that pass, from which the nozzle query cuts the run of one head and plane. These steps share
 * the schedule, the head table, the cached nozzle info and pass_index, so a page must be started
 * before a build, and a table built before nozzles can be queried.
 */
#include "passengine/mle_scheduler.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cstring>

#include "passengine/mle_head_table.h"
#include "passengine/mle_queries.h"
#include "passengine/mle_schedule.h"

namespace irac {
namespace {

// The first match wins. The -1 for a missing code is handled differently by each caller: it
// refuses the page, skips the entry, falls back to 0 or appends a new line.
int32_t find_code(const uint8_t *codes, int32_t count, uint8_t code)
{
    for (int32_t i = 0; i < count; ++i)
        if (codes[i] == code) return i;
    return -1;
}

// Pitch of the first unit of the resource; 0 for a mode without units, whose
// pages cannot be scheduled anyway.
int32_t first_pitch(const MleResourceData &r)
{
    return r.mw_unit_count > 0 && r.mw_units ? r.mw_units[0].pitch : 0;
}

// The head's position before the page's first pass.
int64_t head_top_of(const MleScheduler *m);

const MwUnit *first_unit(const MleResourceData &r)
{
    return r.mw_unit_count > 0 && r.mw_units ? &r.mw_units[0] : nullptr;
}

// Frees the two arrays but not the record, which a page start fills again and the destructor
// releases itself.
void free_page_planes(const IracServices &s, PagePlanes *p)
{
    if (!p) return;
    release(s, p->codes);
    release(s, p->line_index);
    p->count = 0;
}

// Places the heads in one common nozzle numbering. Two heads of 180 nozzles overlapping by 20 give
// c = 180, a second head starting at 160, the overlap range 160 to 180 (end excluded) and a buffer
// of 20 mask indexes. An error return leaves the arrays made so far for the destructor. Entry 0 of
// head_first_nozzle is read without being written, so alloc_array has to hand out zeroed memory.
int32_t make_head_geometry(MleScheduler &m)
{
    const IracServices &s = *m.services;
    const MleResourceData &r = *m.resource;
    HeadTable &h = m.head_table;
    const int32_t heads = r.head_count;
    h.head_pass_entries = alloc_array<HeadPassEntry>(s, heads);
    if (!h.head_pass_entries) return MLE_ERR_HEAD_ENTRIES;
    h.head_first_nozzle = alloc_array<int16_t>(s, heads);
    if (!h.head_first_nozzle) return MLE_ERR_HEAD_GEOMETRY;
    if (heads >= 2) {
        h.overlap_buffer = alloc_array<int16_t *>(s, heads - 1);
        h.overlap_range = alloc_array<OverlapRange>(s, heads - 1);
        if (!h.overlap_buffer || !h.overlap_range) return MLE_ERR_HEAD_GEOMETRY;
    }
    for (int32_t i = 0; i + 1 < heads; ++i) {
        // One past the last nozzle of head i in the common numbering.
        const int32_t c = h.head_first_nozzle[i] + r.head_nozzles[i];
        // The heads are stacked in one 16-bit nozzle numbering, each below
        // the one before it: an overlap of a whole head (of either) would put
        // the lower head's nozzles on or above the upper head's first.
        if (c > INT16_MAX || r.head_overlap[i] >= r.head_nozzles[i] || r.head_overlap[i] >= r.head_nozzles[i + 1])
            return MLE_ERR_UNIT;
        h.head_first_nozzle[i + 1] = static_cast<int16_t>(c - r.head_overlap[i]);
        if (r.head_overlap[i] > 0) {
            h.overlap_range[i] = {h.head_first_nozzle[i + 1], static_cast<int16_t>(c)};
            h.overlap_buffer[i] = alloc_array<int16_t>(s, r.head_overlap[i]);
            if (!h.overlap_buffer[i]) return MLE_ERR_HEAD_GEOMETRY;
        }
    }
    // The loop tests the end of a head only when another follows, so the last head's end is
    // checked here.
    if (int32_t(h.head_first_nozzle[heads - 1]) + r.head_nozzles[heads - 1] > INT16_MAX) return MLE_ERR_UNIT;
    return 0;
}

// Frees the page's schedule, selects the variant's unit, lets `adjust` change
// the fresh copy and builds the schedule for the page length.
template <class Fn>
int32_t rebuild(MleScheduler &m, int32_t variant, Fn &&adjust)
{
    // The old arrays must go before the new unit is copied in, because the copy replaces the
    // pointers to them.
    MLE_FreeSchedule(m);
    const int32_t st = MLE_GetResourceData(m, variant);
    if (st != 0) return st;
    // Runs between copy and build so that changed layer tops and a changed page length take
    // effect; page_length is read from the schedule only afterwards.
    adjust(m);
    return MLE_CreateSchedule(m, m.schedule.page_length, true);
}

// The head table of the scheduler's own pass and its vertical position.
int32_t own_table(MleScheduler &m, int32_t code, int32_t *v_pos)
{
    // The caller passes its own error code, so a failed table can be told apart by the operation
    // that asked for it. On failure v_pos is left unwritten.
    if (!MLE_BuildHeadTable(m, m.pass_index)) return code;
    MLE_SetVPos(m);
    if (v_pos) *v_pos = m.v_pos;
    return 0;
}

// The mask indexes of a head pair's overlap zone from entry `at`; null where
// the pair has none or the entry lies outside it.
int16_t *overlap_masks(const MleScheduler &m, int32_t pair, int32_t at)
{
    int16_t *buffer = m.head_table.overlap_buffer[pair];
    if (!buffer || at < 0 || at >= m.resource->head_overlap[pair]) return nullptr;
    return buffer + at;
}

} // namespace

// The first failing step stops the chain, the destructor then clears up the partly built record,
// and out is written on success alone.
int32_t MLE_Constructor(MleScheduler **out, int16_t head_column_correction, const IracServices *services,
                        RscParser *parser)
{
    MleScheduler *m = alloc_array<MleScheduler>(*services, 1);
    if (!m) return MLE_ERR_RECORD;
    // Has to be set before anything can fail, since the destructor releases through it.
    m->services = services;
    int32_t st = RSC_GetMLEResourceData(parser, &m->resource);
    if (st == 0) {
        m->page_planes = alloc_array<PagePlanes>(*services, 1);
        if (!m->page_planes) st = MLE_ERR_RECORD;
    }
    if (st == 0) st = RSC_TransferLht(&m->lht, parser);
    if (st == 0) st = RSC_TransferYds(&m->yds, parser);
    if (st == 0) st = RSC_TransferNlm(&m->nlm, parser);
    if (st == 0) st = RSC_TransferRls(&m->rls, parser);
    // Comes after the resource is loaded, because head counts, nozzles and overlaps are read from
    // it.
    if (st == 0) st = make_head_geometry(*m);
    if (st != 0) {
        MLE_Destructor(m);
        return st;
    }
    m->head_column_correction = head_column_correction;
    *out = m;
    return 0;
}

// Also accepts a record whose construction stopped halfway, which is why the resource and the
// overlap list are tested before use.
void MLE_Destructor(MleScheduler *m)
{
    if (!m) return;
    const IracServices &s = *m->services;
    if (m->resource) MLE_FreeSchedule(*m);
    free_page_planes(s, m->page_planes);
    release(s, m->page_planes);
    MLE_FreeFeedList(*m);
    HeadTable &h = m->head_table;
    // The list is made after the resource was loaded, so a list that exists implies a resource to
    // take the head count from.
    if (h.overlap_buffer)
        for (int32_t i = 0; i + 1 < m->resource->head_count; ++i) release(s, h.overlap_buffer[i]);
    release(s, h.overlap_buffer);
    release(s, h.overlap_range);
    release(s, h.head_pass_entries);
    release(s, h.head_first_nozzle);
    LHT_Free(&m->lht, s);
    YDS_Free(&m->yds, s);
    NLM_Free(&m->nlm, s);
    RLS_Free(&m->rls, s);
    s.free(m);
}

// Resets the page state, gives each plane a nozzle line, normalises the line offsets and works out
// the start position of the head. It builds no schedule; that needs a separate call, which takes
// the page length stored here.
int32_t MLE_StartPage(MleScheduler *m, int32_t page_length, int16_t plane_count, const uint8_t *codes, int32_t,
                      int32_t *head_top)
{
    const IracServices &s = *m->services;
    const MleResourceData &r = *m->resource;
    // The page tables hold at most 32 planes.
    if (plane_count < 1 || plane_count > kMaxPlanes || !codes) return MLE_ERR_PLANES;
    m->bottom_end = 0;
    m->pass_index = 0;
    m->used_line_count = 0;
    std::memset(m->used_line_rank, 0, sizeof(m->used_line_rank));
    std::memset(m->used_line_offset, 0, sizeof(m->used_line_offset));
    m->lowest_used_line = m->upper_used_line = m->offset_floor = 0;
    std::memset(m->plane_line, 0, sizeof(m->plane_line));
    std::memset(m->plane_nozzle_shift, 0, sizeof(m->plane_nozzle_shift));
    m->highest_plane = m->lowest_plane = 0;
    // A page whose predecessor was not ended leaves nothing behind.
    MLE_FreeSchedule(*m);
    // Overwrites the schedule's pointers, so it may only follow the release above.
    m->schedule = Schedule{};
    m->schedule.end_print_raster = page_length;
    m->schedule.page_length = page_length;
    m->plane_count = plane_count;

    PagePlanes &pp = *m->page_planes;
    free_page_planes(s, &pp);
    pp.codes = alloc_array<uint8_t>(s, plane_count);
    pp.line_index = alloc_array<int16_t>(s, plane_count);
    if (!pp.codes || !pp.line_index) return MLE_ERR_RECORD;
    // Set once both arrays exist, so a failed allocation leaves a count of 0.
    pp.count = plane_count;
    for (int32_t j = 0; j < plane_count; ++j) {
        pp.codes[j] = codes[j];
        const int32_t k = find_code(r.nozzle_line_codes, r.nozzle_line_count, codes[j]);
        // The index runs backwards through the resource's lines: with 8 lines the code at position
        // 0 gets 7 and the one at position 7 gets 0. A code that is no nozzle line gets 0, which
        // can happen when the sharing table maps it to another code.
        pp.line_index[j] = static_cast<int16_t>(k < 0 ? 0 : r.nozzle_line_count - 1 - k);
    }

    const int32_t columns = MLE_CorrectionColumns(*m); // 0: no head-column correction

    uint8_t used_codes[kMaxPlanes];
    int32_t used = 0;
    // Line sharing needs both mode bit 6 and a table; otherwise planes keep their own codes and a
    // shift of 0.
    const LineSharingTable *t = (r.mode_flags & (1u << 6)) ? r.line_sharing_table : nullptr;
    for (int32_t j = 0; j < plane_count; ++j) {
        uint8_t code = codes[j];
        int16_t shift = 0;
        if (t) {
            const int32_t k = find_code(t->plane_codes, t->count, codes[j]);
            if (k < 0) return MLE_ERR_LINE_CODE;
            code = t->mapped_codes[k];
            shift = t->nozzle_shifts[k];
        }
        int32_t line = t ? find_code(used_codes, used, code) : -1;
        if (line < 0) {
            line = used;
            used_codes[used++] = code;
        }
        m->plane_line[j] = static_cast<int16_t>(line);
        m->plane_nozzle_shift[j] = shift;
    }
    m->used_line_count = static_cast<int16_t>(used);

    int16_t raw[kMaxPlanes];
    for (int32_t i = 0; i < used; ++i) {
        const int32_t k = find_code(r.nozzle_line_codes, r.nozzle_line_count, used_codes[i]);
        if (k < 0) return MLE_ERR_LINE_CODE;
        // Kept without head-column correction, because the floor and the ranks below are taken
        // from the resource's plain offsets.
        raw[i] = r.nozzle_offset[k];
        m->used_line_offset[i] = MLE_LineOffset(*m, k, columns);
        // Starts at 0 and only falls, so the floor is never positive.
        if (-raw[i] < m->offset_floor) m->offset_floor = static_cast<int16_t>(-raw[i]);
        if (m->used_line_offset[i] > m->used_line_offset[m->upper_used_line]) m->upper_used_line = int16_t(i);
        if (m->used_line_offset[i] < m->used_line_offset[m->lowest_used_line]) m->lowest_used_line = int16_t(i);
    }
    const int16_t top = m->used_line_offset[m->upper_used_line];
    // Makes the upper line the zero point: -10, -30, -50 become 0, -20, -40. It has to wait until
    // the upper and lowest lines are known, and top is a copy because its own entry becomes 0
    // during the loop.
    if (top != 0)
        for (int32_t i = 0; i < used; ++i) m->used_line_offset[i] = static_cast<int16_t>(m->used_line_offset[i] - top);

    const int32_t p0 = first_pitch(r);
    int16_t high = INT16_MIN, low = INT16_MAX;
    for (int32_t j = 0; j < plane_count; ++j) {
        // A nozzle shift counts in whole pitches: shift 2 at pitch 4 on a line at -20 gives -12.
        // On equal positions the earlier plane is kept.
        const int16_t pos = static_cast<int16_t>(m->plane_nozzle_shift[j] * p0 + m->used_line_offset[m->plane_line[j]]);
        if (pos > high) {
            high = pos;
            m->highest_plane = static_cast<int16_t>(j);
        }
        if (pos < low) {
            low = pos;
            m->lowest_plane = static_cast<int16_t>(j);
        }
    }

    // Ranks the distinct offsets upwards, equal offsets sharing a rank: 40, 0, 40, 20 get ranks 2,
    // 0, 2, 1. Each round finds the smallest offset above the threshold, starting from 0 because
    // the threshold begins at -1.
    int16_t largest = raw[0];
    for (int32_t i = 1; i < used; ++i)
        if (raw[i] > largest) largest = raw[i];
    int32_t threshold = -1;
    for (int16_t rank = 0;; ++rank) {
        int32_t next = largest;
        for (int32_t i = 0; i < used; ++i)
            if (raw[i] > threshold && raw[i] < next) next = raw[i];
        for (int32_t i = 0; i < used; ++i)
            if (raw[i] == next) m->used_line_rank[i] = rank;
        // Reaching the largest offset ends the otherwise endless loop.
        if (next == largest) break;
        threshold = next;
    }
    // The head starts above or below the page top by about a head's reach;
    // a start position tens of thousands of rasters further off is no model's
    // and would wrap the first feed's 32 bits.
    int64_t reach = 0;
    for (int32_t h = 0; h < r.head_count; ++h) reach += r.head_nozzles[h];
    // Two heads of 180 nozzles at pitch 4 allow 65536 + 1440 = 66976 rasters either way. A pitch
    // of 0 counts as 1.
    const int64_t far = (int64_t(1) << 16) + reach * (p0 > 0 ? p0 : 1);
    // Reads the highest plane, the lowest line and the offset floor, so it must follow the loops
    // that set them.
    const int64_t start = head_top_of(m);
    if (start < -far || start > far) return MLE_ERR_UNIT;
    if (head_top) *head_top = static_cast<int32_t>(start);
    return 0;
}

int32_t MLE_CalcHeadTopPosition(const MleScheduler *m)
{
    // In range: the page start refuses any other.
    return static_cast<int32_t>(head_top_of(m));
}

namespace {

// Outside mode 7 the resource's position holds as it stands. In mode 7 it is corrected for the
// lines this page uses, so that a page with fewer colours still starts relative to the full set.
int64_t head_top_of(const MleScheduler *m)
{
    const MleResourceData &r = *m->resource;
    if (r.head_top_mode != 7) return r.head_top_position;
    if ((r.mode_flags & (1u << 6)) && r.line_sharing_table) {
        const LineSharingTable &t = *r.line_sharing_table;
        const int32_t p0 = first_pitch(r);
        int32_t c = 0;
        for (int32_t i = 0; i < t.count; ++i) {
            const int32_t k = find_code(r.nozzle_line_codes, r.nozzle_line_count, t.mapped_codes[i]);
            if (k < 0) continue;
            // c becomes the largest value over the whole table, at least 0. Take pitch 4 and
            // entries with shift 0, offset 10 and shift 5, offset 0: they give -10 and 20, so c is
            // 20. A page using just the first entry starts 20 further on, one using just the
            // second starts at d = 0.
            const int32_t v = p0 * t.nozzle_shifts[i] - r.nozzle_offset[k];
            if (v > c) c = v;
        }
        const int16_t hp = m->highest_plane;
        const int16_t d =
            static_cast<int16_t>(c - p0 * m->plane_nozzle_shift[hp] - m->used_line_offset[m->plane_line[hp]]);
        return int64_t(r.head_top_position) + d;
    }
    // Without correction, raw offsets 0 and 20 give a floor of -20 and a lowest line at -20, which
    // cancel. A page with the offset 20 line alone has its line at 0 and starts 20 rasters
    // earlier.
    return int64_t(r.head_top_position) + m->offset_floor - m->used_line_offset[m->lowest_used_line];
}

} // namespace

int32_t MLE_BuildSchedule(MleScheduler *m, int32_t variant)
{
    return rebuild(*m, variant, [](MleScheduler &) {});
}

// The table is made for the current pass_index, which is 0 straight after a page start.
int32_t MLE_CreateSchedulingTable(MleScheduler *m, int32_t variant, int32_t *v_pos)
{
    if (const int32_t st = MLE_BuildSchedule(m, variant); st != 0) return st;
    return own_table(*m, MLE_ERR_CREATE_TABLE, v_pos);
}

int32_t MLE_Next(MleScheduler *m, int32_t *v_pos, uint8_t *finished)
{
    // A schedule without passes gives -1, so the first call already reports the end.
    const int64_t last = int64_t(MLE_TotalPasses(m)) - 1;
    if (m->pass_index > last) {
        *finished = 1;
        return 0;
    }
    // The index stops one past the last pass. With three passes, calls from pass 0 reach 1 and 2,
    // then 3 with finished set; later calls leave it at 3 and build no table.
    ++m->pass_index;
    if (m->pass_index > last) {
        *finished = 1;
        return 0;
    }
    *finished = 0;
    return own_table(*m, MLE_ERR_NEXT_TABLE, v_pos);
}

// Rebuilds the current pass's table and, with several heads, presets the nozzle info for head 0 at
// shift 0, since the nozzle query reuses cached overlap values while head and shift stay the same.
int32_t MLE_MakeHeadTable(MleScheduler *m)
{
    if (const int32_t st = own_table(*m, MLE_ERR_REBUILD_TABLE, nullptr); st != 0) return st;
    const HeadTable &h = m->head_table;
    const MleResourceData &r = *m->resource;
    NozzleInfo &ni = m->nozzle_info;
    ni.hpos = h.head_pass_entries[0].hpos;
    ni.hpos2 = h.head_pass_entries[0].hpos2;
    ni.pol_parity = h.pol_parity;
    if (r.head_count >= 2) {
        ni.head = 0;
        ni.yds_shift = 0; // the shift the preset overlap values are made with
        ni.head_nozzles = r.head_nozzles[0];
        ni.upper_overlap_first = ni.upper_overlap_end = 0;
        ni.upper_overlap_masks = nullptr;
        const HeadPassEntry &below = h.head_pass_entries[1];
        ni.lower_overlap_first = static_cast<int16_t>(below.overlap_first - h.head_first_nozzle[0]);
        ni.lower_overlap_end = static_cast<int16_t>(below.overlap_end - h.head_first_nozzle[0]);
        // The zone's bounds count from the upper head's first nozzle, but the mask buffer begins
        // at the first nozzle of the lower head, hence the different subtraction.
        ni.lower_overlap_masks = overlap_masks(*m, 0, below.overlap_first - h.head_first_nozzle[1]);
    }
    return 0;
}

// Finds which nozzles of a head print for a plane in the current pass. The run first_nozzle to
// end_nozzle (end excluded) counts from the head's own first nozzle, while u tracks the matching
// entry in the per-nozzle arrays.
void MLE_GetNozzleInfo(MleScheduler *m, int16_t head, int16_t plane, NozzleInfo **out)
{
    const MleResourceData &r = *m->resource;
    const HeadTable &h = m->head_table;
    const Schedule &sc = m->schedule;
    NozzleInfo &ni = m->nozzle_info;
    if (out) *out = &ni;
    // Plane and head come from the engine's own loops; anything else, or a
    // page without a head table, answers "prints nothing".
    if (plane < 0 || plane >= m->plane_count || head < 0 || head >= r.head_count || !h.nozzle_code) {
        // Only the run is emptied; the other fields keep the values of an earlier query.
        ni.first_nozzle = ni.end_nozzle = 0;
        return;
    }
    const int64_t p = ni.pitch;
    const int32_t line = m->plane_line[plane];
    // Raster of nozzle 0 in the common numbering for this plane's line; nozzle i lies i pitches
    // further down.
    int64_t base = int64_t(h.pass_head_top) + m->used_line_offset[line];
    const int32_t heads = r.head_count;
    int32_t g = head;
    const uint8_t code = m->page_planes->codes[line < m->page_planes->count ? line : 0];
    if (NLM_IsValid(m->nlm)) {
        const int32_t t = NLM_GetHeadTopShiftAmount(code, m->nlm);
        if (t >= 0)
            base += p * h.head_first_nozzle[t % heads];
        else
            base -= p * h.head_first_nozzle[(-t) % heads];
        // The head number wraps around: head 0 moved by -1 among three heads becomes head 2.
        g = static_cast<int32_t>(floor_mod(int64_t(head) + NLM_GetHeadVerticalShiftAmount(code, m->nlm), heads));
    }
    const int32_t n = r.head_nozzles[g];
    const int32_t first = g == 0 ? 0 : h.head_first_nozzle[g];
    // The head's usable range runs from its overlap with the head above (l) to the end of its
    // overlap with the head below (o). The outermost heads use their own ends instead.
    const int32_t l = g == 0 ? 0 : h.head_pass_entries[g].overlap_first;
    const int32_t o = g == heads - 1 ? first + n : h.head_pass_entries[g + 1].overlap_end;
    auto nozzle_at = [&](int64_t raster) {
        // Rounds up to the first nozzle at or below the raster. With base -98, pitch 4 and raster
        // 0 it gives 101 / 4 = 25, which lies at raster 2, while nozzle 24 would lie at -2.
        const int64_t v = p > 0 ? (p + raster - base - 1) / p : 0;
        return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, 0), std::max(o, 0)));
    };
    const int32_t t = nozzle_at(sc.first_print_raster);
    int32_t u = h.used_first;
    int32_t a = static_cast<int16_t>(u + h.nozzle_shift + m->plane_nozzle_shift[plane]);
    // Nozzles above the first printable raster are skipped; u moves by the same amount so it still
    // names the entry of nozzle a.
    if (a < t) {
        u += t - a;
        a = t;
    }
    const int32_t b = nozzle_at(sc.end_print_raster);
    const int32_t k = std::min(b, h.nozzle_shift + h.used_end + m->plane_nozzle_shift[plane]);
    int32_t e = 0, d = 0;
    // Reached only if the run meets the head's range. With first and l at 160, n = 180, a = 150
    // and k = 400, u moves on by 10, e is 0 and d is limited from 240 to 180.
    if (k > l && a < o && a < k) {
        if (a < l) u += l - a;
        e = std::max(std::max(a, l) - first, 0);
        const int32_t k2 = k - first;
        d = k2 < 0 ? 0 : std::min(n, k2);
    }
    int32_t g_shift = 0;
    if (YDS_IsValid(m->yds) && d > 0) {
        g_shift = YDS_GetShiftAmount(code, head, m->yds);
        // Shortens the shift so the run stays on the head with its length unchanged. For 2 to 100
        // a shift of 5 becomes 2 and gives 0 to 98; for 10 to 178 on 180 nozzles a shift of -5
        // becomes -2 and gives 12 to 180.
        if (e < g_shift) {
            g_shift = e;
            e = 0;
        } else if (d - g_shift > n) {
            g_shift = d - n;
            e -= g_shift;
        } else {
            e -= g_shift;
        }
        d -= g_shift;
    }
    // The cached overlap values hold the shift they were made with: planes of
    // one head whose colours are corrected differently each need their own.
    const bool same_shift = ni.yds_shift == g_shift;
    ni.yds_shift = static_cast<int16_t>(g_shift);
    if (g != ni.head || !same_shift) {
        if (g == 0) {
            ni.upper_overlap_first = ni.upper_overlap_end = 0;
            ni.upper_overlap_masks = nullptr;
        } else {
            const HeadPassEntry &self = h.head_pass_entries[g];
            ni.upper_overlap_first = static_cast<int16_t>(self.overlap_first - first - g_shift);
            ni.upper_overlap_end = static_cast<int16_t>(self.overlap_end - first - g_shift);
            ni.upper_overlap_masks = overlap_masks(*m, g - 1, self.overlap_first - first + g_shift);
        }
        if (g == heads - 1) {
            ni.lower_overlap_first = ni.lower_overlap_end = 0;
            ni.lower_overlap_masks = nullptr;
        } else {
            const HeadPassEntry &below = h.head_pass_entries[g + 1];
            ni.lower_overlap_first = static_cast<int16_t>(below.overlap_first - first - g_shift);
            ni.lower_overlap_end = static_cast<int16_t>(below.overlap_end - first - g_shift);
            ni.lower_overlap_masks = overlap_masks(*m, g, below.overlap_first - h.head_first_nozzle[g + 1]);
        }
        ni.head = static_cast<int16_t>(g);
    }
    // Refreshed on every query: a pass walk changes the offsets of the
    // cached head too.
    ni.head_nozzles = static_cast<int16_t>(n);
    ni.hpos = h.head_pass_entries[g].hpos;
    ni.hpos2 = h.head_pass_entries[g].hpos2;
    // The per-nozzle arrays end at the schedule's capacity: a run that would
    // read past it is shortened.
    if (d > e && u + (d - e) > sc.nozzle_capacity) d = std::max(e, sc.nozzle_capacity - u);
    ni.end_nozzle = static_cast<int16_t>(d);
    ni.first_nozzle = static_cast<int16_t>(e);
    ni.first_raster = static_cast<int32_t>(base + int64_t(first) * p);
    // For an empty run the array pointers stay as they were, so a caller has to compare
    // first_nozzle with end_nozzle before reading them.
    if (d > 0 && d > e && u >= 0) {
        ni.offsets = h.nozzle_row + u;
        ni.heads = h.nozzle_head + u;
        ni.masks = h.nozzle_mask + u;
        ni.codes = h.nozzle_code + u;
        const int32_t li = m->page_planes->line_index[plane < m->page_planes->count ? plane : 0];
        const int16_t *layers = LHT_GetLayerArrayOfVirtualNozzleArray(li, m->lht);
        const int16_t *indexes = LHT_GetHalftoneIndexArrayOfVirtualNozzleArray(li, m->lht);
        ni.lht_layers = layers ? layers + u : nullptr;
        ni.lht_indexes = indexes ? indexes + u : nullptr;
        // The filtered copy goes to a buffer of its own because the head table's codes are read
        // again for other planes. A negative halftone index or a disabled area turns the code into
        // 0.
        if (LHT_GetEnable(m->lht) && m->filtered_codes) {
            const bool rls = RLS_IsValid(m->rls) != 0;
            int32_t disabled = 0;
            for (int32_t i = 0; i < d - e; ++i) {
                const int32_t x = u + i;
                uint8_t c = h.nozzle_code[x];
                if (indexes && indexes[x] < 0) c = 0;
                if (rls && layers) {
                    // The area is judged again only where the layer changes. Testing i == 0 first
                    // forces a judgement at the start of the run and keeps the entry before it
                    // from being read.
                    if (i == 0 || layers[x] != layers[x - 1])
                        disabled = RLS_JudgedDisableNozzleArea(code, layers[x], m->rls);
                    if (disabled) c = 0;
                }
                m->filtered_codes[x] = c;
            }
            ni.codes = m->filtered_codes + u;
        }
    }
    ni.head_pol_count = h.head_pol_count[g];
    if (const PositioningRecord *pr = sc.positioning) {
        ni.positioning_flag = 1;
        ni.positioning_value = pr->rest;
        ni.positioning_split_kind = pr->split_kind;
    } else {
        ni.positioning_flag = 0;
        ni.positioning_value = 0;
        ni.positioning_split_kind = 2;
    }
}

void MLE_GetPOLPassNo(const MleScheduler *m, int32_t *first, int32_t *second)
{
    *first = m->head_table.pol_pass_no;
    *second = m->head_table.pol_pass_no2;
}

// Rebuilds variant 0 for another page length without moving pass_index, so the page goes on at the
// same pass number.
int32_t MLE_ReCreateSchedulingTable(MleScheduler *m, int32_t page_length)
{
    const int32_t st = rebuild(*m, 0, [&](MleScheduler &s) { s.schedule.page_length = page_length; });
    if (st != 0) return st;
    return own_table(*m, MLE_ERR_RESPEC_TABLE, nullptr);
}

// Continues the page under a new length with shift passes dropped from the count. At pass 12 a
// shift of 10 goes on as pass 2.
int32_t MLE_ChangeSpecification(MleScheduler *m, int32_t *head_top, int32_t *v_pos, int32_t page_length, int32_t shift)
{
    // Tested before the rebuild, so a refused shift leaves the present schedule intact.
    if (m->pass_index < shift) return MLE_ERR_SHIFT;
    const int32_t st = rebuild(*m, 0, [&](MleScheduler &s) { s.schedule.page_length = page_length; });
    if (st != 0) return st;
    m->pass_index -= shift;
    const Schedule &s = m->schedule;
    // The shifted pass must exist and may lie at most one past the normal section.
    if (m->pass_index >= MLE_TotalPasses(m) ||
        m->pass_index > int64_t(s.first_upper_passes) + s.second_upper_passes + s.normal_passes)
        return MLE_ERR_SHIFTED_PASS;
    int32_t top = MLE_CalcHeadTopPosition(m);
    if (m->pass_index > 0) {
        // head_top reports where the head stood before the current pass. The preceding pass is
        // built first, because the table must end up holding the current one.
        if (!MLE_BuildHeadTable(*m, m->pass_index - 1)) return MLE_ERR_RESPEC_TABLE;
        top = m->head_table.pass_head_top;
    }
    if (const int32_t st2 = own_table(*m, MLE_ERR_RESPEC_TABLE, v_pos); st2 != 0) return st2;
    *head_top = top;
    return 0;
}

// For kinds 0 to 2 the kind is also the variant: value becomes the change position and the pass
// count restarts. Kind 3 takes up the stored position and ends the page at bottom_end, while -1
// changes the page length of variant 0.
int32_t MLE_ChangeVorlaneLogic(MleScheduler *m, int32_t kind, int32_t value, int32_t *v_pos)
{
    const int32_t st = rebuild(*m, kind < 0 ? 0 : kind, [&](MleScheduler &s) {
        Schedule &sc = s.schedule;
        int32_t shift = 0;
        if (kind == -1) {
            sc.page_length = value;
        } else if (kind >= 0 && kind <= 2) {
            s.mw_change_position = value;
            s.pass_index = 0;
            shift = value;
        } else if (kind == 3) {
            if (s.mw_change_position > 0) shift = s.mw_change_position;
            sc.page_length = s.bottom_end;
        }
        // Moves the private layer copy before the build. With a shift of 600, tops 0 and 240
        // become 600 and 840; negative tops stay as they are.
        if (shift != 0)
            for (int32_t i = 0; i < sc.unit.layer_count; ++i)
                if (sc.layer_array[i].first_top >= 0) sc.layer_array[i].first_top += shift;
    });
    if (st != 0) return st;
    return own_table(*m, MLE_ERR_VORLANE_TABLE, v_pos);
}

// The plane arrays survive until the next page start or the destructor.
void MLE_EndPage(MleScheduler *m)
{
    MLE_FreeSchedule(*m);
}

int32_t MLE_TotalPasses(const MleScheduler *m)
{
    const Schedule &s = m->schedule;
    // Added in 64 bits and capped, so a huge page cannot wrap to a negative count.
    const int64_t total = int64_t(s.first_upper_passes) + s.second_upper_passes + s.normal_passes + s.mwsw_passes +
                          s.ftrans_passes + s.footer_passes;
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

// True as well when the schedule has no passes, because the comparison is then with -1.
int32_t MLE_IsLastPass(const MleScheduler *m)
{
    return m->pass_index >= int64_t(MLE_TotalPasses(m)) - 1 ? 1 : 0;
}

int32_t MLE_GetVPos(const MleScheduler *m)
{
    return m->v_pos;
}

// A negative value leaves that bound alone, so either can be changed by itself. end is the first
// raster no longer printed. A page start resets both.
void MLE_SetNotPrintRaster(MleScheduler *m, int32_t first, int32_t end)
{
    if (first >= 0) m->schedule.first_print_raster = first;
    if (end >= 0) m->schedule.end_print_raster = end;
}

// Here pass numbers include the inserted null passes, which occur only after the first four
// sections. With 20 passes before them and 4 + 2 in the ftrans section, pass 23 is looked up as
// kind 10, number 3, and pass 27 as kind 2, number 1.
int32_t MLE_IsInsertNullPass(const MleScheduler *m, int32_t pass)
{
    const MwUnit *u = first_unit(*m->resource);
    if (!u || u->null_pass_count <= 0) return 0;
    const Schedule &s = m->schedule;
    int64_t a = pass;
    for (int32_t n : {s.first_upper_passes, s.second_upper_passes, s.normal_passes, s.mwsw_passes}) {
        if (a < n) return 0;
        a -= n;
    }
    auto listed = [&](int16_t kind, int64_t number) {
        for (int32_t i = 0; i < u->null_pass_count; ++i)
            if (u->null_pass_kinds[i] == kind && u->null_pass_numbers[i] == number) return 1;
        return 0;
    };
    const int64_t f = int64_t(s.ftrans_passes) + u->ftrans_null_count;
    if (a < f) return listed(10, a);
    a -= f;
    if (a < int64_t(s.footer_passes) + u->footer_null_count) return listed(2, a);
    return 0;
}

int32_t MLE_GetInsertNullPassNum(const MleScheduler *m, int32_t first, int32_t count)
{
    const MwUnit *u = first_unit(*m->resource);
    if (!u || u->null_pass_count <= 0) return 0;
    // Beyond the footer section no pass is a null pass.
    const int64_t end = int64_t(MLE_TotalPasses(m)) + u->ftrans_null_count + u->footer_null_count;
    int32_t n = 0;
    // A negative start is cut to 0 without moving the window's end: first -3 with count 5 examines
    // passes 0 and 1.
    for (int64_t a = first < 0 ? 0 : first; a < int64_t(first) + count && a < end; ++a)
        n += MLE_IsInsertNullPass(m, static_cast<int32_t>(a));
    return n;
}

int16_t MLE_LineOffset(const MleScheduler &m, int32_t line, int32_t columns)
{
    const MleResourceData &r = *m.resource;
    const int32_t v = r.nozzle_offset[line];
    if (columns == 0) return static_cast<int16_t>(-v);
    const int32_t column = line < r.total_line_count ? r.line_column[line] : 0;
    const int32_t hcc = m.head_column_correction;
    // The factor 10 carries one decimal digit for rounding. With correction 30, column 1 of 3 and
    // 720 rasters per inch, micro is 200, rasters is 5 tenths, and adding 5 before dividing by 10
    // gives 1. An offset of 20 then returns -19. For a negative correction -5 rounds the other
    // way.
    const int32_t micro = hcc * (columns - column) * 10 / columns;
    const int32_t rasters = int32_t(r.vertical_resolution) * micro / 25400;
    const int16_t sum = static_cast<int16_t>(rasters + (hcc > 0 ? 5 : -5));
    return static_cast<int16_t>(static_cast<int16_t>(sum / 10) - v);
}

int32_t MLE_CorrectionColumns(const MleScheduler &m)
{
    const MleResourceData &r = *m.resource;
    if (m.head_column_correction == 0 || !r.head_column_correction_enable) return 0;
    // line_column is read only within both counts.
    const int32_t lines = r.nozzle_line_count < r.total_line_count ? r.nozzle_line_count : r.total_line_count;
    // Starting at 1 keeps the result usable as a divisor and distinct from the 0 that means no
    // correction.
    int32_t columns = 1;
    for (int32_t k = 0; k < lines; ++k)
        if (r.line_column[k] > columns) columns = r.line_column[k];
    return columns;
}

} // namespace irac
