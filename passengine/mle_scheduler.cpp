#include "passengine/mle_scheduler.h"

#include <climits>
#include <initializer_list>
#include <cstring>

#include "passengine/mle_schedule.h"

namespace irac {
namespace {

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

const MwUnit *first_unit(const MleResourceData &r)
{
    return r.mw_unit_count > 0 && r.mw_units ? &r.mw_units[0] : nullptr;
}

void free_page_planes(const IracServices &s, PagePlanes *p)
{
    if (!p) return;
    release(s, p->codes);
    release(s, p->line_index);
    p->count = 0;
}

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
        const int32_t c = h.head_first_nozzle[i] + r.head_nozzles[i];
        // The heads are stacked in one 16-bit nozzle numbering, each below
        // the one before it.
        if (c > INT16_MAX || r.head_overlap[i] > r.head_nozzles[i]) return MLE_ERR_UNIT;
        h.head_first_nozzle[i + 1] = static_cast<int16_t>(c - r.head_overlap[i]);
        if (r.head_overlap[i] > 0) {
            h.overlap_range[i] = {h.head_first_nozzle[i + 1], static_cast<int16_t>(c)};
            h.overlap_buffer[i] = alloc_array<int16_t>(s, r.head_overlap[i]);
            if (!h.overlap_buffer[i]) return MLE_ERR_HEAD_GEOMETRY;
        }
    }
    if (int32_t(h.head_first_nozzle[heads - 1]) + r.head_nozzles[heads - 1] > INT16_MAX) return MLE_ERR_UNIT;
    return 0;
}

// The vertical offset of a used nozzle line in rasters: its nozzle offset,
// corrected for its head column when the job asks for it.
int16_t line_offset(const MleScheduler &m, int32_t line, int32_t columns)
{
    const MleResourceData &r = *m.resource;
    const int32_t v = r.nozzle_offset[line];
    if (columns == 0) return static_cast<int16_t>(-v);
    const int32_t column = line < r.total_line_count ? r.line_column[line] : 0;
    const int32_t hcc = m.head_column_correction;
    const int32_t micro = hcc * (columns - column) * 10 / columns;
    const int32_t rasters = int32_t(r.vertical_resolution) * micro / 25400;
    const int16_t sum = static_cast<int16_t>(rasters + (hcc > 0 ? 5 : -5));
    return static_cast<int16_t>(static_cast<int16_t>(sum / 10) - v);
}

} // namespace

int32_t MLE_Constructor(MleScheduler **out, int16_t head_column_correction, const IracServices *services,
                        RscParser *parser)
{
    MleScheduler *m = alloc_array<MleScheduler>(*services, 1);
    if (!m) return MLE_ERR_RECORD;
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
    if (st == 0) st = make_head_geometry(*m);
    if (st != 0) {
        MLE_Destructor(m);
        return st;
    }
    m->head_column_correction = head_column_correction;
    *out = m;
    return 0;
}

void MLE_Destructor(MleScheduler *m)
{
    if (!m) return;
    const IracServices &s = *m->services;
    if (m->resource) MLE_FreeSchedule(*m);
    free_page_planes(s, m->page_planes);
    release(s, m->page_planes);
    HeadTable &h = m->head_table;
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
    m->schedule = Schedule{};
    m->schedule.end_print_raster = page_length;
    m->schedule.page_length = page_length;
    m->plane_count = plane_count;

    PagePlanes &pp = *m->page_planes;
    free_page_planes(s, &pp);
    pp.codes = alloc_array<uint8_t>(s, plane_count);
    pp.line_index = alloc_array<int16_t>(s, plane_count);
    if (!pp.codes || !pp.line_index) return MLE_ERR_RECORD;
    pp.count = plane_count;
    for (int32_t j = 0; j < plane_count; ++j) {
        pp.codes[j] = codes[j];
        const int32_t k = find_code(r.nozzle_line_codes, r.nozzle_line_count, codes[j]);
        pp.line_index[j] = static_cast<int16_t>(k < 0 ? 0 : r.nozzle_line_count - 1 - k);
    }

    int32_t columns = 0; // 0: no head-column correction
    if (m->head_column_correction != 0 && r.head_column_correction_enable) {
        const int32_t lines = r.nozzle_line_count < r.total_line_count ? r.nozzle_line_count : r.total_line_count;
        columns = 1;
        for (int32_t k = 0; k < lines; ++k)
            if (r.line_column[k] > columns) columns = r.line_column[k];
    }

    uint8_t used_codes[kMaxPlanes];
    int32_t used = 0;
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
        raw[i] = r.nozzle_offset[k];
        m->used_line_offset[i] = line_offset(*m, k, columns);
        if (-raw[i] < m->offset_floor) m->offset_floor = static_cast<int16_t>(-raw[i]);
        if (m->used_line_offset[i] > m->used_line_offset[m->upper_used_line]) m->upper_used_line = int16_t(i);
        if (m->used_line_offset[i] < m->used_line_offset[m->lowest_used_line]) m->lowest_used_line = int16_t(i);
    }
    const int16_t top = m->used_line_offset[m->upper_used_line];
    if (top != 0)
        for (int32_t i = 0; i < used; ++i) m->used_line_offset[i] = static_cast<int16_t>(m->used_line_offset[i] - top);

    const int32_t p0 = first_pitch(r);
    int16_t high = INT16_MIN, low = INT16_MAX;
    for (int32_t j = 0; j < plane_count; ++j) {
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
        if (next == largest) break;
        threshold = next;
    }
    if (head_top) *head_top = MLE_CalcHeadTopPosition(m);
    return 0;
}

int32_t MLE_CalcHeadTopPosition(const MleScheduler *m)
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
            const int32_t v = p0 * t.nozzle_shifts[i] - r.nozzle_offset[k];
            if (v > c) c = v;
        }
        const int16_t hp = m->highest_plane;
        const int16_t d =
            static_cast<int16_t>(c - p0 * m->plane_nozzle_shift[hp] - m->used_line_offset[m->plane_line[hp]]);
        return r.head_top_position + d;
    }
    return r.head_top_position + m->offset_floor - m->used_line_offset[m->lowest_used_line];
}

int32_t MLE_BuildSchedule(MleScheduler *m, int32_t variant)
{
    MLE_FreeSchedule(*m);
    const int32_t st = MLE_GetResourceData(*m, variant);
    if (st != 0) return st;
    return MLE_CreateSchedule(*m, m->schedule.page_length, true);
}

void MLE_EndPage(MleScheduler *m)
{
    MLE_FreeSchedule(*m);
}

int32_t MLE_TotalPasses(const MleScheduler *m)
{
    const Schedule &s = m->schedule;
    const int64_t total = int64_t(s.first_upper_passes) + s.second_upper_passes + s.normal_passes + s.mwsw_passes +
                          s.ftrans_passes + s.footer_passes;
    return total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
}

int32_t MLE_IsLastPass(const MleScheduler *m)
{
    return m->pass_index >= int64_t(MLE_TotalPasses(m)) - 1 ? 1 : 0;
}

int32_t MLE_GetVPos(const MleScheduler *m)
{
    return m->v_pos;
}

void MLE_SetNotPrintRaster(MleScheduler *m, int32_t first, int32_t end)
{
    if (first >= 0) m->schedule.first_print_raster = first;
    if (end >= 0) m->schedule.end_print_raster = end;
}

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
    for (int64_t a = first < 0 ? 0 : first; a < int64_t(first) + count && a < end; ++a)
        n += MLE_IsInsertNullPass(m, static_cast<int32_t>(a));
    return n;
}

} // namespace irac
