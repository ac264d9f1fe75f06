/*
 * Answers questions about a page from the scheduler's resource data and schedule: positions,
 * nozzle offsets and counts, feeds per section and memory needs. Pass numbers run through the
 * schedule's sections in one fixed order, so a section's first pass is the sum of the counts
 * before it. Many answers come from building the head table for a chosen pass and then reading its
 * head top or a nozzle info. Such a query leaves the shared head table on the pass it looked at;
 * the section order check is one that ends by building the scheduler's own pass again. Queries
 * that can fail return 0 or an MLE_ERR code and hand their results back through pointers.
 */
#include "passengine/mle_queries.h"

#include <algorithm>
#include <climits>

#include "passengine/mle_head_table.h"
#include "passengine/mle_schedule.h"

namespace irac {
namespace {

// The unit of variant 0; null for a mode without one, which has no band
// correction and no schedule.
const MwUnit *normal_unit(const MleScheduler &m)
{
    const MleResourceData &r = *m.resource;
    const int16_t i = r.mw_unit_index[0];
    return i >= 0 && i < r.mw_unit_count && r.mw_units ? &r.mw_units[i] : nullptr;
}

// Unit 0 of the mode's table, which need not be the unit of variant 0: normal_unit goes through
// mw_unit_index, this does not.
const MwUnit *first_unit(const MleScheduler &m)
{
    const MleResourceData &r = *m.resource;
    return r.mw_unit_count > 0 && r.mw_units ? &r.mw_units[0] : nullptr;
}

// A null unit, or one without layers, has no kind at all, so the result of normal_unit can be
// passed in unchecked.
bool unit_has_kind(const MwUnit *u, int16_t kind)
{
    if (!u || !u->layers) return false;
    for (int32_t i = 0; i < u->layer_count; ++i)
        if (u->layers[i].kind == kind) return true;
    return false;
}

// Nozzles of the stacked heads: the first head and the part of every other
// head below the one above it.
int32_t stacked_nozzles(const MleResourceData &r)
{
    // Two heads of 400 nozzles that overlap by 16 give 400 + 400 - 16 = 784. The result is held to
    // 16 bits, so the stack has to stay within 32767 nozzles.
    int32_t v = r.head_nozzles[0];
    for (int32_t i = 1; i < r.head_count; ++i) v += r.head_nozzles[i] - r.head_overlap[i - 1];
    return static_cast<int16_t>(v);
}

// Gives a pointer into the schedule's layer array, not a copy; with several layers of the kind the
// lowest index wins.
const MwLayer *first_layer_of(const Schedule &s, int16_t kind)
{
    for (int32_t i = 0; i < s.unit.layer_count; ++i)
        if (s.layer_array[i].kind == kind) return &s.layer_array[i];
    return nullptr;
}

// Pass number at which section `sections` begins, counted from 0 in the order of the array below.
// With counts 4, 0, 10, 0, 0, 3, section 3 and section 5 both start at pass 14, as empty sections
// add nothing.
int32_t section_start(const Schedule &s, int sections)
{
    const int32_t counts[] = {s.first_upper_passes, s.second_upper_passes, s.normal_passes,
                              s.mwsw_passes,        s.ftrans_passes,       s.footer_passes};
    int64_t a = 0;
    for (int i = 0; i < sections; ++i) a += counts[i];
    return static_cast<int32_t>(std::min<int64_t>(a, INT32_MAX));
}

// The nozzle info of head 0 and the lowest plane in pass a; false when the
// head table cannot be built.
bool lowest_plane_info(MleScheduler &m, int64_t a, NozzleInfo **ni)
{
    // The range is checked before the cast, so callers may compute a in 64 bits without checks of
    // their own. The table has to be built before the nozzle info is fetched, or the info would
    // belong to another pass.
    if (a < 0 || a > INT32_MAX || !MLE_BuildHeadTable(m, static_cast<int32_t>(a))) return false;
    MLE_GetNozzleInfo(&m, 0, m.lowest_plane, ni);
    return true;
}

// Gate of the three ftrans getters: they need both the table and bit 4 of the unit flags, and
// otherwise give their "none" answer.
bool ftrans_calc(const MleScheduler &m)
{
    const Schedule &s = m.schedule;
    return s.ftrans_table && (s.unit.unit_flags & (1u << 4));
}

} // namespace

int32_t MLE_GetHeadTopPosition(const MleScheduler *m)
{
    return MLE_CalcHeadTopPosition(m);
}

// First finds where the bottom ends, then the raster at which the bottom range starts. bottom_end
// is stored in the scheduler before the layer checks, so it changes even when one of those fails;
// start and length are written on success only. The start includes the offset of the lowest used
// line, while the length is measured without it.
int32_t MLE_GetAutoBottomRange(MleScheduler *m, int32_t *start, int32_t *length)
{
    const MleResourceData &r = *m->resource;
    const Schedule &s = m->schedule;
    const int64_t p = s.unit.pitch;
    // The margin unit divides; a mode without one has no bottom range.
    if (r.margin_unit <= 0) return MLE_ERR_UNIT;
    // The margin is rounded up to a whole raster: resolution 600, range 26 and unit 1000 give
    // 15600 / 1000, so (1000 + 15600 - 1) / 1000 = 16.
    const int64_t d = int64_t(s.page_length) +
                      (r.margin_unit + int64_t(r.vertical_resolution) * r.auto_bottom_range - 1) / r.margin_unit;
    int64_t end = d + r.fixed_bottom;
    // A non-zero fixed_bottom is used as it is; zero means the distance is worked out from the
    // layers of variant 3.
    if (r.fixed_bottom == 0) {
        const int16_t i = r.mw_unit_index[3];
        // The bottom schedule's footer layers give the range.
        if (i < 0 || i >= r.mw_unit_count || !r.mw_units) return MLE_ERR_NO_UNIT;
        const MwUnit &u = r.mw_units[i];
        // The distance runs from the smallest last_top to the largest first_top. As g starts at 0,
        // positive last tops do not count: first tops 40 and 60 with last tops -10 and 5 give 60 -
        // (-10) = 70.
        int64_t f = -32768, g = 0;
        for (int32_t k = 0; k < u.layer_count && u.layers; ++k)
            if (u.layers[k].kind == 2) {
                f = std::max<int64_t>(f, u.layers[k].first_top);
                g = std::min<int64_t>(g, u.layers[k].last_top);
            }
        end = d + (f - g);
    }
    m->bottom_end = static_cast<int32_t>(std::clamp<int64_t>(end, INT32_MIN, INT32_MAX));
    // There is no break in the loop, so the last layer of kind 1, 3 or 6 is the one that counts.
    const MwLayer *y = nullptr;
    for (int32_t k = 0; k < s.unit.layer_count && s.layer_array; ++k)
        if (s.layer_array[k].kind == 1 || s.layer_array[k].kind == 3 || s.layer_array[k].kind == 6)
            y = &s.layer_array[k];
    if (!y) return MLE_ERR_BOTTOM_LAYER;
    int64_t e;
    // With this flag the start depends on the layer's first head top and starting step alone; the
    // page length plays no part in it.
    if (r.mode_flags2 & (1 << 1)) {
        e = y->first_top + p * y->ranges[floor_mod(y->step_start, y->step_count)].first;
    } else {
        // d2 is the head top at which the last nozzle of the stack lies on d. With d = 10000, 784
        // nozzles and pitch 2 it is 10000 - 783 * 2 = 8434.
        const int64_t d2 = d + (1 - int64_t(stacked_nozzles(r))) * p;
        if (d2 < y->first_top) return MLE_ERR_BOTTOM_ABOVE;
        // Whole cycles are skipped by division and the loop then walks single steps. With
        // first_top 0, four feeds of 25 and d2 = 260, k starts at 8 and e at 200; three steps
        // later k is 11 and e is 275, the first head top not below d2.
        int64_t k = ((d2 - y->first_top) / y->cycle_feed) * y->step_count;
        e = y->first_top + (k / y->step_count) * y->cycle_feed;
        for (int32_t j = 0; j < y->step_count; ++j) {
            const int32_t step = static_cast<int32_t>(floor_mod(int64_t(y->step_start) + j, y->step_count));
            // From the head top down to the first nozzle of this step's range; nozzles become
            // rasters through the pitch.
            if (e >= d2) {
                e += p * y->ranges[step].first;
                break;
            }
            e += y->feeds[step];
            ++k;
        }
        // k is a pass number within the layer, counted from 0, so it must stay below the pass
        // count of its section. Kind 3 has no such check.
        if ((y->kind == 6 && k >= s.mwsw_passes) || (y->kind == 1 && k >= s.normal_passes))
            return MLE_ERR_BOTTOM_PASSES;
    }
    *start = static_cast<int32_t>(e + m->used_line_offset[m->lowest_used_line]);
    *length = static_cast<int32_t>(m->bottom_end - e);
    return 0;
}

// A minimum length of 0 means the mode gives none; that is an error and *value stays as it was.
int32_t MLE_GetMinLength(const MleScheduler *m, int32_t *value)
{
    if (m->resource->minimum_length == 0) return MLE_ERR_MIN_LENGTH;
    *value = m->resource->minimum_length;
    return 0;
}

// -1 is a valid answer and is handed on to the caller; only values below it are refused.
int32_t MLE_GetPreBuffringRasterPos(const MleScheduler *m, int32_t *value)
{
    if (m->resource->prebuffer_raster_position < -1) return MLE_ERR_PREBUFFER;
    *value = m->resource->prebuffer_raster_position;
    return 0;
}

// The first position comes straight from the resource. The second is either INT32_MAX, so that it
// is never reached, or the raster of the first printing nozzle in the pass right after the normal
// section.
int32_t MLE_GetHTMaskSwitchingPosition(MleScheduler *m, int32_t *first, int32_t *second)
{
    const MleResourceData &r = *m->resource;
    if (r.mask_switch_position < 0) return MLE_ERR_SWITCH_POSITION;
    if (r.mask_switch_mode == -1) {
        *first = r.mask_switch_position;
        *second = INT32_MAX;
        return 0;
    }
    // Three sections precede this pass: both upper ones and the normal one.
    if (!MLE_BuildHeadTable(*m, section_start(m->schedule, 3))) return MLE_ERR_SWITCH_TABLE;
    for (int16_t h = 0; h < r.head_count; ++h) {
        NozzleInfo *ni = nullptr;
        MLE_GetNozzleInfo(m, h, m->lowest_plane, &ni);
        // Nozzle ranges are half-open, so equal ends mean a head that prints nothing in this pass.
        // The first head that does print decides: pitch 2, first nozzle 10, first raster 500 and
        // offset 8 give 528.
        if (ni->first_nozzle < ni->end_nozzle) {
            *first = r.mask_switch_position;
            *second = ni->pitch * ni->first_nozzle + ni->first_raster + r.mask_switch_offset;
            return 0;
        }
    }
    return MLE_ERR_SWITCH_NO_HEAD;
}

// Without a footer this succeeds and leaves *head_top untouched, so the caller has to look at
// *has_footer before using it.
int32_t MLE_GetFooterTopPosition(MleScheduler *m, int32_t *head_top, uint8_t *has_footer)
{
    const Schedule &s = m->schedule;
    if (s.footer_passes <= 0) {
        *has_footer = 0;
        return 0;
    }
    if (!MLE_BuildHeadTable(*m, s.first_upper_passes + s.normal_passes)) return MLE_ERR_FOOTER_TABLE;
    *has_footer = 1;
    *head_top = m->head_table.pass_head_top;
    return 0;
}

namespace {

// Whether a page can print with nozzle line i: under a line-sharing table only the lines its
// planes are mapped to; otherwise any line of the mode.
bool line_in_use(const MleResourceData &r, int32_t i)
{
    // The table counts only while bit 6 of the mode flags is set; with the bit set but no table,
    // every line is in use.
    const LineSharingTable *t = (r.mode_flags & (1u << 6)) ? r.line_sharing_table : nullptr;
    if (!t) return true;
    for (int32_t k = 0; k < t->count; ++k)
        if (t->mapped_codes[k] == r.nozzle_line_codes[i]) return true;
    return false;
}

// The rasters a pass spans over the nozzle lines; `from_zero` counts the offsets' spread from 0
// over every line of the mode, as the head-height query does, otherwise only the lines a page
// can print with count.
int32_t span_of(const MleScheduler *m, bool from_zero)
{
    const MleResourceData &r = *m->resource;
    const int32_t columns = MLE_CorrectionColumns(*m);
    // Starting at 0 makes 0 part of the spread: offsets 4 and 10 give 10 with from_zero and 6
    // without. The extreme start values otherwise let the first counted line set both ends.
    int32_t high = from_zero ? 0 : INT32_MIN, low = from_zero ? 0 : INT32_MAX;
    for (int32_t i = 0; i < r.nozzle_line_count; ++i) {
        if (!from_zero && !line_in_use(r, i)) continue;
        const int32_t f = MLE_LineOffset(*m, i, columns);
        high = std::max(high, f);
        low = std::min(low, f);
    }
    // No line was counted, so high and low still hold their start values; subtracting those would
    // overflow.
    if (high < low) high = low = 0;
    const MwUnit *u = first_unit(*m);
    const int32_t p0 = u ? u->pitch : 0;
    // The last raster is counted too, hence the + 1. A spread of 6, 784 nozzles and pitch 2 give 6
    // + 783 * 2 + 1 = 1573. A mode without units has pitch 0 here and spans the spread alone.
    return (high - low) + (stacked_nozzles(r) - 1) * p0 + 1;
}

} // namespace

// Counts every nozzle line of the mode and the zero position, so it is never smaller than
// MLE_GetPassSpan.
int32_t MLE_GetHeadheight(const MleScheduler *m)
{
    return span_of(m, true);
}

// Leaves out the lines a line-sharing table maps no plane to, so it can be smaller than the head
// height.
int32_t MLE_GetPassSpan(const MleScheduler *m)
{
    return span_of(m, false);
}

int32_t MLE_BRS(const MleScheduler *m)
{
    const MwUnit *u = normal_unit(*m);
    return u && (u->unit_flags2 & (1u << 15)) ? 1 : 0;
}

// Looks at the resource's unit and not at the schedule, so the answer does not depend on whether
// this page has any upper passes; MLE_BRSLower works the same way.
int32_t MLE_BRSUpper(const MleScheduler *m)
{
    return unit_has_kind(normal_unit(*m), 0) ? 1 : 0;
}

int32_t MLE_BRSLower(const MleScheduler *m)
{
    return unit_has_kind(normal_unit(*m), 2) ? 1 : 0;
}

// Tests only that an index is given; MLE_GetAutoBottomRange also checks it against the unit count.
int32_t MLE_BRSAutoLower(const MleScheduler *m)
{
    return m->resource->mw_unit_index[3] >= 0 ? 1 : 0;
}

int32_t MLE_BRSPositioning(const MleScheduler *m)
{
    const MwUnit *u = normal_unit(*m);
    return u && (u->unit_flags & 1u) ? 1 : 0;
}

int32_t MLE_IsBRSCalculationMethod(const MleScheduler *m)
{
    return m->resource->mask_switch_mode == 1 ? 1 : 0;
}

// The cases are tried in a fixed order: mwsw passes first, then ftrans passes, which are an error,
// then the modes whose answer is 0, and last the pass at the end of the normal section.
int32_t MLE_BRSCorrectLowerPosition(MleScheduler *m, int32_t *raster)
{
    const Schedule &s = m->schedule;
    NozzleInfo *ni = nullptr;
    if (s.mwsw_passes > 0) {
        // The cycle of the schedule's second layer; a schedule without one
        // has no pass to look at.
        if (s.unit.layer_count < 2 || !s.layer_array) return MLE_ERR_LOWER_TABLE;
        const int64_t steps = s.layer_array[1].step_count;
        const int64_t n = s.normal_passes;
        // Goes back from the last normal pass to the start of its cycle. With 4 upper passes, 10
        // normal passes and a cycle of 4, 9 mod 4 is 1, so the pass is 4 + 9 - 1 = 12, the ninth
        // normal one. The step count must not be 0.
        if (!lowest_plane_info(*m, s.first_upper_passes + n - 1 - floor_mod(n - 1, steps), &ni))
            return MLE_ERR_LOWER_TABLE;
        *raster = ni->first_raster;
        return 0;
    }
    if (s.ftrans_passes > 0) return MLE_ERR_LOWER_FTRANS;
    const MwUnit *first = first_unit(*m);
    if ((first && (first->unit_flags2 & 1u)) || MLE_BRSAutoLower(m) || s.footer_passes == 0) {
        *raster = 0;
        return 0;
    }
    const bool positioning = MLE_BRSPositioning(m) != 0;
    // With positioning it is the first pass after the normal section, and the raster just above
    // that pass's first one; without it, the last normal pass and its own first raster.
    if (!lowest_plane_info(*m, int64_t(section_start(s, 3)) - (positioning ? 0 : 1), &ni)) return MLE_ERR_LOWER_TABLE;
    *raster = ni->first_raster - (positioning ? 1 : 0);
    return 0;
}

// The gap is the feed the normal cycle would make after its last pass, less the real head top step
// into the next pass. A cycle feed of 120 and head tops 5000 and 5100 give 20. A negative gap is
// still written to *gap, along with the error.
int32_t MLE_BRSPositioningGap(MleScheduler *m, int32_t *gap)
{
    const Schedule &s = m->schedule;
    const MwUnit *first = first_unit(*m);
    if (s.mwsw_passes > 0 || (first && (first->unit_flags2 & 1u)) || !MLE_BRSPositioning(m) || MLE_BRSAutoLower(m)) {
        *gap = 0;
        return 0;
    }
    int64_t f = 0;
    if (const MwLayer *l = first_layer_of(s, 1)) f = l->feeds[layer_step(*l, s.normal_passes)];
    const int64_t a = int64_t(s.first_upper_passes) + s.normal_passes;
    // The later pass is built first and its head top saved, because the second build overwrites
    // the table.
    if (a > INT32_MAX || !MLE_BuildHeadTable(*m, static_cast<int32_t>(a))) return MLE_ERR_GAP_TABLE;
    const int64_t top = m->head_table.pass_head_top;
    if (!MLE_BuildHeadTable(*m, static_cast<int32_t>(a - 1))) return MLE_ERR_GAP_TABLE;
    const int64_t g = f - (top - m->head_table.pass_head_top);
    *gap = static_cast<int32_t>(std::clamp<int64_t>(g, INT32_MIN, INT32_MAX));
    return g < 0 ? MLE_ERR_GAP_NEGATIVE : 0;
}

// The bound is the size of the plane arrays, not the page's plane count. The offset belongs to the
// nozzle line the plane prints with, so planes that share a line share the offset.
int16_t MLE_GetOffsetNozzle(const MleScheduler *m, int16_t plane)
{
    if (plane < 0 || plane >= kMaxPlanes) return 0;
    return m->used_line_offset[m->plane_line[plane]];
}

int16_t MLE_GetOffsetNozzleMax(const MleScheduler *m)
{
    return m->used_line_offset[m->upper_used_line];
}

// Never above 0: a lowest offset of -6 gives -6, one of 4 gives 0.
int16_t MLE_GetOffsetNozzleMin(const MleScheduler *m)
{
    const int16_t low = m->used_line_offset[m->lowest_used_line];
    return low < 0 ? low : 0;
}

int16_t MLE_GetIndexNozzle(const MleScheduler *m, int16_t plane)
{
    if (plane < 0 || plane >= kMaxPlanes) return 0;
    return m->used_line_rank[m->plane_line[plane]];
}

int16_t MLE_GetUpperColumnIndex(const MleScheduler *m)
{
    return m->upper_used_line;
}

// Reads the nozzle info as the last fetch left it, so the answer depends on an earlier call; a
// negative pitch is reported as 0.
int16_t MLE_GetNozzlePitchIncludedNozzleInfo(const MleScheduler *m)
{
    return m->nozzle_info.pitch < 0 ? 0 : m->nozzle_info.pitch;
}

int32_t MLE_GetLayeredHTEnable(const MleScheduler *m)
{
    return LHT_GetEnable(m->lht) ? 1 : 0;
}

// First nozzle of the head within the stack plus the shift from its nozzle info; head 0 and
// unknown heads count from 0. The fetch also brings m->nozzle_info up to date, which
// MLE_GetHeadInfo relies on.
uint16_t MLE_GetHeadOffset(MleScheduler *m, int16_t plane, int16_t head)
{
    NozzleInfo *ni = nullptr;
    MLE_GetNozzleInfo(m, head, plane, &ni);
    const int32_t first = head > 0 && head < m->resource->head_count ? m->head_table.head_first_nozzle[head] : 0;
    return static_cast<uint16_t>(first + ni->yds_shift);
}

void MLE_GetHeadInfo(MleScheduler *m, int16_t plane, int16_t head, uint16_t *base, int16_t *nozzles, int16_t range[2],
                     int16_t upper[2], int16_t lower[2], uint8_t **codes, const int16_t **indexes)
{
    *base = MLE_GetHeadOffset(m, plane, head);
    // Must come after the MLE_GetHeadOffset call above, which fetches the info for this plane and
    // head. The code and index pointers handed out point at the scheduler's data and are not the
    // caller's to free.
    const NozzleInfo &ni = m->nozzle_info;
    *nozzles = ni.head_nozzles;
    range[0] = ni.first_nozzle;
    range[1] = ni.end_nozzle;
    upper[0] = ni.upper_overlap_first;
    upper[1] = ni.upper_overlap_end;
    lower[0] = ni.lower_overlap_first;
    lower[1] = ni.lower_overlap_end;
    *codes = ni.codes;
    *indexes = ni.lht_indexes;
}

// The plane's own last head when the NLM is valid and the page has the plane, otherwise the last
// head of the mode.
int16_t MLE_GetEndHeadNo(const MleScheduler *m, int16_t plane)
{
    if (NLM_IsValid(m->nlm) && plane >= 0 && plane < m->page_planes->count) {
        int16_t first = 0, last = 0;
        NLM_GetUseHeadRange(m->page_planes->codes[m->plane_line[plane]], &first, &last, m->nlm);
        return last;
    }
    return static_cast<int16_t>(m->resource->head_count - 1);
}

// Distance in rasters from the top of the stack to the head. It needs a built head table and a
// nozzle info fetched before, as the pitch comes from there; a single head has no offset.
uint16_t MLE_GetHeadOffsetSize(const MleScheduler *m, int16_t head)
{
    if (m->resource->head_count <= 1 || head < 0 || head >= m->resource->head_count) return 0;
    return static_cast<uint16_t>(m->head_table.head_first_nozzle[head] * m->nozzle_info.pitch);
}

uint16_t MLE_GetHeadNum(const MleScheduler *m)
{
    return static_cast<uint16_t>(m->resource->head_count);
}

int16_t MLE_GetNozzleNum(const MleScheduler *m, int16_t head, int16_t divisor)
{
    // A zero divisor is answered with 0 instead of dividing; otherwise the division drops the
    // remainder, so 400 nozzles by 3 give 133.
    if (head < 0 || head >= m->resource->head_count || divisor == 0) return 0;
    return static_cast<int16_t>(m->resource->head_nozzles[head] / divisor);
}

// Where the last head starts plus its own nozzles, so overlaps count once: 384 + 400 = 784. The
// start comes from the head table, which must have been built.
uint16_t MLE_GetVirtualNozzleNum(const MleScheduler *m)
{
    const MleResourceData &r = *m->resource;
    if (r.head_count <= 1) return static_cast<uint16_t>(r.head_nozzles[0]);
    const int32_t last = r.head_count - 1;
    return static_cast<uint16_t>(r.head_nozzles[last] + m->head_table.head_first_nozzle[last]);
}

// Needs at least one head, since the maximum of an empty range cannot be read.
int16_t MLE_GetNozzleMax(const MleScheduler *m)
{
    const MleResourceData &r = *m->resource;
    return *std::max_element(r.head_nozzles, r.head_nozzles + r.head_count);
}

// Raster of the last nozzle the plane prints with in the current pass, built on v_pos, which must
// already belong to that pass. -1 stands for an unknown plane, an unusable head range or a plane
// that prints nothing.
int32_t MLE_GetNozzleEndPosition(MleScheduler *m, int16_t plane)
{
    const MleResourceData &r = *m->resource;
    if (plane < 0 || plane >= m->plane_count) return -1;
    const HeadTable &h = m->head_table;
    int16_t h0 = 0, h1 = static_cast<int16_t>(r.head_count - 1);
    if (NLM_IsValid(m->nlm)) NLM_GetUseHeadRange(m->page_planes->codes[m->plane_line[plane]], &h0, &h1, m->nlm);
    if (h0 < 0 || h1 >= r.head_count || h0 > h1) return -1;
    bool prints = false;
    int64_t e = 0;
    for (int16_t g = h0; g <= h1; ++g) {
        NozzleInfo *ni = nullptr;
        MLE_GetNozzleInfo(m, g, plane, &ni);
        // Idle heads are passed over, so e ends up from the lowest head that prints. It is an
        // exclusive end counted from the first used head: start 384 and end 400 in head 1 give
        // 784.
        if (ni->first_nozzle == ni->end_nozzle) continue;
        prints = true;
        e = ni->end_nozzle + (g != 0 ? h.head_first_nozzle[g] - h.head_first_nozzle[h0] : 0);
    }
    if (!prints) return -1;
    // Nozzles from the first used head to the end of the last one; the shifts added below must not
    // carry the end past them.
    const int64_t limit = r.head_nozzles[h1] + (h1 > 0 ? h.head_first_nozzle[h1] - h.head_first_nozzle[h0] : 0);
    // Read after the loop because the loop's fetches fill this record.
    const int64_t p = m->nozzle_info.pitch;
    int64_t v = int64_t(m->v_pos) + m->used_line_offset[m->plane_line[plane]] +
                p * (std::min<int64_t>(limit, e + m->plane_nozzle_shift[plane] + h.nozzle_shift) - 1);
    if (r.head_count >= 2) v += h.head_first_nozzle[h0];
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Checks that the head never has to move back between sections: the first pass of a section may
// not have a smaller head top than the last pass of the section before. With counts 4, 0, 10 it
// builds passes 3, 4 and 13 and compares 4 with 3; equal tops pass. On an error the head table
// stays on the pass that was being looked at.
int32_t MLE_CheckSectionOrder(MleScheduler *m)
{
    const Schedule &s = m->schedule;
    const int32_t counts[] = {s.first_upper_passes, s.second_upper_passes, s.normal_passes,
                              s.mwsw_passes,        s.ftrans_passes,       s.footer_passes};
    int64_t first = 0, last_top = 0;
    bool any = false;
    for (const int32_t n : counts) {
        if (n <= 0) continue;
        // The first section that has passes has no predecessor to compare with, so only its last
        // pass is built.
        if (any) {
            if (!MLE_BuildHeadTable(*m, static_cast<int32_t>(first))) return MLE_ERR_LOOK_AHEAD;
            if (m->head_table.pass_head_top < last_top) return MLE_ERR_UNIT;
        }
        first += n;
        if (!MLE_BuildHeadTable(*m, static_cast<int32_t>(first - 1))) return MLE_ERR_LOOK_AHEAD;
        last_top = m->head_table.pass_head_top;
        any = true;
    }
    // Back to the scheduler's own pass.
    return any && !MLE_BuildHeadTable(*m, m->pass_index) ? MLE_ERR_LOOK_AHEAD : 0;
}

// Looks k passes on from the scheduler's own pass. Beyond the last pass it returns 0 with *valid 0
// and leaves the other outputs alone. The head table and v_pos stay on the pass looked at, so a
// caller that goes on with its own pass has to build it again.
int32_t MLE_GetHeadPosAfterPass(MleScheduler *m, int32_t k, uint8_t *valid, int32_t *v_pos, int32_t *head_top,
                                int32_t *used_head_pos, int16_t *hpos)
{
    const int64_t a = int64_t(m->pass_index) + k;
    if (a >= MLE_TotalPasses(m)) {
        *valid = 0;
        return 0;
    }
    if (a < 0 || !MLE_BuildHeadTable(*m, static_cast<int32_t>(a))) return MLE_ERR_LOOK_AHEAD;
    // v_pos is derived from the head table, so this has to follow the build.
    MLE_SetVPos(*m);
    // Rasters from the top of the stack to the first head that the highest plane uses: pitch 2 and
    // first nozzle 384 give 768. It stays 0 without a valid NLM.
    int64_t c = 0;
    if (NLM_IsValid(m->nlm)) {
        int16_t first = 0, last = 0;
        NLM_GetUseHeadRange(m->page_planes->codes[m->plane_line[m->highest_plane]], &first, &last, m->nlm);
        if (first >= 0 && first < m->resource->head_count)
            c = int64_t(m->nozzle_info.pitch) * m->head_table.head_first_nozzle[first];
    }
    *valid = 1;
    *v_pos = m->v_pos;
    *used_head_pos = static_cast<int32_t>(m->v_pos + c);
    *head_top = m->head_table.pass_head_top;
    *hpos = m->head_table.head_pass_entries[0].hpos;
    return 0;
}

// Largest feed in one cycle of the first kind 1 layer; 0 when there is no such layer or its cycle
// is empty.
uint16_t MLE_GetNormalMaxFeed(const MleScheduler *m)
{
    const MwLayer *l = first_layer_of(m->schedule, 1);
    if (!l || l->step_count <= 0) return 0;
    return static_cast<uint16_t>(*std::max_element(l->feeds, l->feeds + l->step_count));
}

uint16_t MLE_GetNozzleOffsetPRCL(const MleScheduler *m, uint8_t code)
{
    const MleResourceData &r = *m->resource;
    // A code no nozzle line carries has no offset: 0.
    for (int32_t i = 0; i < r.nozzle_line_count; ++i)
        if (r.nozzle_line_codes[i] == code) return static_cast<uint16_t>(r.nozzle_offset[i]);
    return 0;
}

// The caller's array needs room for every table entry, or for every nozzle line when no table
// applies. Entries of 0xFF are left out, so the count can be smaller than the table's.
void MLE_GetPRCLColorCode(const MleScheduler *m, int32_t *count, uint8_t *codes)
{
    const MleResourceData &r = *m->resource;
    int32_t n = 0;
    if ((r.mode_flags & (1u << 6)) && r.line_sharing_table) {
        const LineSharingTable &t = *r.line_sharing_table;
        for (int32_t i = 0; i < t.count; ++i)
            if (t.plane_codes[i] != 0xFF) codes[n++] = t.plane_codes[i];
    } else {
        for (; n < r.nozzle_line_count; ++n) codes[n] = r.nozzle_line_codes[n];
    }
    *count = n;
}

// Finds the highest level whose shift does not exceed the given one, which needs the shifts in
// rising order. With shifts 0, 4 and 8, a shift of 3 gives 0, 5 gives 1 and 9 gives 2.
uint8_t MLE_GetUNDIndex(const MleScheduler *m, int16_t shift)
{
    const MleResourceData &r = *m->resource;
    if (!(r.mode_flags & (1u << 6)) || !r.line_sharing_table) return 0;
    const LineSharingTable &t = *r.line_sharing_table;
    // Levels beyond the table's shifts are not read.
    const int32_t n = std::min<int32_t>(t.value, t.count);
    if (n < 2) return 0;
    if (shift < t.nozzle_shifts[1]) return 0;
    for (int32_t j = 2; j < n; ++j)
        if (t.nozzle_shifts[j] > shift) return static_cast<uint8_t>(j - 1);
    return static_cast<uint8_t>(n - 1);
}

// Searches the units of the whole mode, not just the one in the schedule, and skips layers that
// give no mask indexes.
int32_t MLE_FindPOLIndex(const MleScheduler *m, int16_t mask_index)
{
    const MleResourceData &r = *m->resource;
    for (int32_t u = 0; u < r.mw_unit_count && r.mw_units; ++u) {
        const MwUnit &unit = r.mw_units[u];
        for (int32_t i = 0; i < unit.layer_count && unit.layers; ++i) {
            const MwLayer &l = unit.layers[i];
            if (!l.mask_index_given || !l.mask_index) continue;
            for (int32_t s = 0; s < l.step_count; ++s)
                if (l.mask_index[s] == mask_index) return 1;
        }
    }
    return 0;
}

// Overlap width of the first ftrans pass that uses the mask, as the end is exclusive; 0 when no
// pass uses it.
uint16_t MLE_GetFtransCalcPOL(const MleScheduler *m, int16_t mask_index)
{
    if (!ftrans_calc(*m)) return 0;
    const Schedule &s = m->schedule;
    for (int32_t i = 0; i < s.ftrans_passes; ++i)
        if (s.ftrans_table[i].mask == mask_index)
            return static_cast<uint16_t>(s.ftrans_table[i].overlap_end - s.ftrans_table[i].overlap_first);
    return 0;
}

uint16_t MLE_GetFtransCalcPassNum(const MleScheduler *m)
{
    return ftrans_calc(*m) ? static_cast<uint16_t>(m->schedule.ftrans_passes) : 0;
}

int32_t MLE_GetFtransCalcPOLIndex(const MleScheduler *m)
{
    if (!ftrans_calc(*m) || m->schedule.ftrans_passes <= 0) return -1;
    // The cast keeps the mask between 0 and 65535, so it cannot be mistaken for the -1 that means
    // none.
    return static_cast<uint16_t>(m->schedule.ftrans_table[0].mask);
}

// Numbers the masks from the second ftrans pass on and leaves the first as it is: four passes and
// first = 20 give passes 1 to 3 the masks 20, 21 and 22.
void MLE_SetFtransCalcPOLIndex(MleScheduler *m, int16_t first)
{
    Schedule &s = m->schedule;
    if (!s.ftrans_table) return;
    for (int32_t i = 1; i < s.ftrans_passes; ++i) s.ftrans_table[i].mask = static_cast<int16_t>(first + i - 1);
}

namespace {

// The pass is counted from 0 within its section, and both kind and number have to match the same
// list entry.
bool null_pass(const MwUnit *u, int16_t kind, int64_t pass)
{
    if (!u || u->null_pass_count <= 0) return false;
    for (int32_t i = 0; i < u->null_pass_count; ++i)
        if (u->null_pass_kinds[i] == kind && u->null_pass_numbers[i] == pass) return true;
    return false;
}

// One section's feeds: the feed leading into its first pass, then the
// layer's cycle; a listed null pass takes no feed and gives 0.
void fill_entry(FeedListEntry &e, const MwLayer &l, int32_t passes, const MwUnit *nulls, int32_t first_step)
{
    e.passes = passes;
    // One step back, because the feed into a pass is that of the step before it. Feeds 10, 20, 30
    // with first step 0 start at step 2 and give 30, 10, 20, 30.
    int64_t step = floor_mod(int64_t(first_step) - 1, l.step_count);
    for (int32_t i = 0; i < e.length && i < e.capacity; ++i) {
        // The step is not advanced here, so the cycle goes on after the null pass: with pass 1
        // null the same feeds give 30, 0, 10, 20.
        if (null_pass(nulls, l.kind, i)) {
            e.feeds[i] = 0;
            continue;
        }
        e.feeds[i] = l.feeds[step];
        step = floor_mod(step + 1, l.step_count);
    }
}

// Head top of pass a less that of pass a - 1.
bool head_top_step(MleScheduler &m, int64_t a, int32_t *out)
{
    // Pass 0 has no pass before it, so a must be at least 1. The head table is left on pass a - 1.
    if (a < 1 || a > INT32_MAX || !MLE_BuildHeadTable(m, static_cast<int32_t>(a))) return false;
    const int64_t top = m.head_table.pass_head_top;
    if (!MLE_BuildHeadTable(m, static_cast<int32_t>(a - 1))) return false;
    *out = static_cast<int32_t>(top - m.head_table.pass_head_top);
    return true;
}

// Plan for one entry of the feed list: the section number reported to the caller, its passes, the
// layer the feeds come from and how many feeds to list, which need not equal the passes.
struct Section {
    int32_t section;
    int32_t passes;
    const MwLayer *layer;
    int32_t length;
};

} // namespace

// Frees from the inside out, since the feeds are reached through the entries and those through the
// list. A list without entries, left when the second allocation fails, is handled too.
void MLE_FreeFeedList(MleScheduler &m)
{
    const IracServices &sv = *m.services;
    if (!m.feed_list) return;
    for (int32_t i = 0; i < m.feed_list->count && m.feed_list->entries; ++i) release(sv, m.feed_list->entries[i].feeds);
    release(sv, m.feed_list->entries);
    release(sv, m.feed_list);
}

// Fills one feed list entry per section of the page. The scheduler owns the list and uses it again
// on the next call, so *out holds only until then or until MLE_FreeFeedList. Some feeds are
// measured from head tops, which moves the head table to other passes.
int32_t MLE_GetMIR(MleScheduler *m, FeedList **out)
{
    const Schedule &s = m->schedule;
    const IracServices &sv = *m->services;
    if (!s.layer_array || !s.layer_1) return MLE_ERR_FEED_TABLE;
    const int32_t q = m->resource->repeat_period;
    const bool bit2 = (s.unit.unit_flags & (1u << 2)) != 0;
    const MwUnit *first = first_unit(*m);
    // Null passes are taken from unit 0 of the mode, not from the schedule's unit.
    const int32_t ftrans_nulls = first ? first->ftrans_null_count : 0;
    const int32_t footer_nulls = first ? first->footer_null_count : 0;
    const bool upper = s.first_upper_passes > 0 && s.layer_0, second = s.second_upper_passes > 0 && s.layer_9;
    const bool ftrans = s.ftrans_passes > 0 && s.layer_10, footer = s.footer_passes > 0 && s.layer_2;
    Section sections[5];
    int32_t n = 0;
    // With bit 2 set the last upper section gets one more slot, for the measured feed into the
    // normal section; that is the second upper section if there is one, else the first.
    if (upper) sections[n++] = {1, s.first_upper_passes, s.layer_0, q + (bit2 && !second ? 1 : 0)};
    if (second) sections[n++] = {2, s.second_upper_passes, s.layer_9, q + (bit2 ? 1 : 0)};
    // Also the number of upper sections listed, which is how the loop below knows the entry just
    // before the normal one.
    const int32_t normal = n;
    sections[n++] = {3, s.normal_passes, s.layer_1, q};
    // Null passes lengthen the list: 5 passes and 2 null passes give 7 feeds. Without them the
    // list has the repeat period's length.
    if (ftrans) sections[n++] = {5, s.ftrans_passes, s.layer_10, ftrans_nulls > 0 ? s.ftrans_passes + ftrans_nulls : q};
    if (footer) sections[n++] = {6, s.footer_passes, s.layer_2, footer_nulls > 0 ? s.footer_passes + footer_nulls : q};

    if (!m->feed_list) {
        // One entry for the normal section, plus one for each layer of a kind that can add a
        // section.
        int32_t count = 1;
        for (int32_t i = 0; i < s.unit.layer_count; ++i) {
            const int16_t k = s.layer_array[i].kind;
            count += k == 0 || k == 2 || k == 11 || k == 12;
        }
        m->feed_list = alloc_array<FeedList>(sv, 1);
        if (!m->feed_list) return MLE_ERR_FEED_LIST;
        m->feed_list->entries = alloc_array<FeedListEntry>(sv, count);
        if (!m->feed_list->entries) {
            MLE_FreeFeedList(*m);
            return MLE_ERR_FEED_LIST;
        }
        m->feed_list->count = count;
    }
    FeedList &fl = *m->feed_list;
    // A unit with more sections than the record was made for fills the
    // entries it has.
    for (int32_t i = 0; i < n && i < fl.count; ++i) {
        FeedListEntry &e = fl.entries[i];
        const int32_t length = std::max(sections[i].length, 0);
        // Buffers grow but never shrink. The capacity is cleared before the new allocation, so
        // that after a failure the entry does not claim room it lacks. It is read here before it
        // is first set, so new entries must start out zeroed.
        if (e.capacity < length) {
            release(sv, e.feeds);
            e.capacity = 0;
            e.feeds = alloc_array<int32_t>(sv, length);
            if (!e.feeds) return MLE_ERR_FEED_LIST;
            e.capacity = length;
        }
        e.section = sections[i].section;
        const bool end_section = e.section == 5 || e.section == 6;
        const bool extra = bit2 && (e.section == 1 || e.section == 2) && i + 1 == normal;
        // The extra slot is kept out of the cycle's fill and added afterwards.
        e.length = length - (extra ? 1 : 0);
        const MwLayer &l = *sections[i].layer;
        int32_t passes = sections[i].passes;
        if (end_section && (e.section == 5 ? ftrans_nulls : footer_nulls) > 0) passes = e.length;
        int32_t start = l.step_start;
        // The feed into the first normal pass is not listed here, so the list starts one step
        // later and counts one pass fewer. With feeds 10, 20, 30 and start 0 it begins with 10
        // instead of 30.
        if (bit2 && e.section == 3) {
            ++start;
            passes -= 1;
        }
        fill_entry(e, l, passes, end_section ? first : nullptr, start);
        if (extra) {
            int32_t feed = 0;
            // The first normal pass follows all upper passes. Its feed is the real head top
            // difference, as the step between two layers need not be a feed of either cycle.
            if (!head_top_step(*m, int64_t(s.first_upper_passes) + s.second_upper_passes, &feed))
                return MLE_ERR_FEED_TABLE;
            if (e.length < e.capacity) e.feeds[e.length++] = feed;
        }
    }
    // Set anew on each call because the list is kept between calls. When both conditions hold, the
    // footer replaces the ftrans section.
    fl.special_section = 0;
    if (ftrans && (s.unit.unit_flags & (1u << 1))) fl.special_section = 5;
    if (footer && (s.unit.unit_flags & 1u)) fl.special_section = 6;
    if (fl.special_section != 0) {
        // Index 4 is the ftrans section and 5 the footer, so b is the first pass of the special
        // section and the transition feed is the step into it.
        const int32_t b = section_start(s, fl.special_section == 5 ? 4 : 5);
        if (!head_top_step(*m, b, &fl.transition_feed)) return MLE_ERR_FEED_TABLE;
    }
    *out = &fl;
    return 0;
}

// Tries each of the four variants by creating its schedule, sizing it and freeing it again. The
// scheduler is left without a schedule, so a page has to be set up afresh afterwards; on an error
// *bytes is not written.
int32_t MLE_SumAllocateMemorySize(MleScheduler *m, int32_t *bytes)
{
    const MleResourceData &r = *m->resource;
    Schedule &s = m->schedule;
    int64_t largest = 0;
    for (int32_t v = 0; v < 4; ++v) {
        const int16_t index = r.mw_unit_index[v];
        if (index < 0 || index >= r.mw_unit_count || !r.mw_units) continue;
        // A schedule left from a page would lose its copies to the selection.
        MLE_FreeSchedule(*m);
        int32_t st = MLE_GetResourceData(*m, v);
        if (st == 0) st = MLE_CreateSchedule(*m, s.page_length, false);
        if (st != 0) {
            MLE_FreeSchedule(*m);
            return st;
        }
        const int64_t per_nozzle = sizeof(int32_t) + 2 * sizeof(int16_t) + sizeof(uint8_t);
        const int64_t size = int64_t(s.ftrans_passes) * int64_t(sizeof(FtransEntry)) +
                             int64_t(s.footer_passes) * int64_t(sizeof(FooterEntry)) +
                             int64_t(s.nozzle_count) * per_nozzle +
                             int64_t(s.unit.layer_count) * int64_t(sizeof(MwLayer));
        // The variants' schedules do not exist at the same time, so the largest one counts and not
        // their sum.
        largest = std::max(largest, size);
        MLE_FreeSchedule(*m);
    }
    const int64_t heads = r.head_count;
    int64_t sum = largest + int64_t(sizeof(MleScheduler)) + heads * int64_t(sizeof(HeadPassEntry) + sizeof(int16_t));
    // Neighbouring heads share an overlap, so there is one record fewer than heads, and each
    // overlap nozzle adds one 16-bit entry: an overlap of 16 adds 32 bytes.
    if (heads >= 2) {
        sum += (heads - 1) * int64_t(sizeof(int16_t *) + sizeof(OverlapRange));
        for (int32_t i = 0; i + 1 < heads; ++i)
            if (r.head_overlap[i] > 0) sum += int64_t(r.head_overlap[i]) * int64_t(sizeof(int16_t));
    }
    // Pass counts of a long page can reach past what the answer holds.
    if (sum > INT32_MAX) return MLE_ERR_UNIT;
    *bytes = static_cast<int32_t>(sum);
    return 0;
}

// Like the two setters below, this hands its arguments to an object the scheduler holds and
// returns that object's status unchanged.
int32_t MLE_SetYdsCorrectionArray(MleScheduler *m, int16_t a, int16_t b, const int16_t *const *p,
                                  const int16_t *const *q)
{
    return YDS_SetCorrectionArray(a, b, p, q, m->yds);
}

int32_t MLE_SetNlmChipUsed(MleScheduler *m, int32_t a, int32_t b, const int16_t *p)
{
    return NLM_SetChipUsed(a, b, p, m->nlm);
}

int32_t MLE_SetRlsDischargeTiming(MleScheduler *m, int16_t timing)
{
    return RLS_SetDischargeTiming(timing, m->rls);
}

} // namespace irac
