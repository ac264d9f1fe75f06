#include "passengine/mle_schedule.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

#include "passengine/mle_end_tables.h"

namespace irac {
namespace {

// Rasters a layer's window may reach above the page top or below its end
// beyond the head's own reach: twice what a 16-bit offset moves it.
constexpr int64_t kFarBeyondThePage = int64_t(1) << 16;

bool fits32(int64_t v)
{
    return v >= INT32_MIN && v <= INT32_MAX;
}

int64_t span_sum(const int16_t *span, int32_t rows)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < rows; ++i) sum += span[i];
    return sum;
}

// The row of a phase table holding remainder x, and the spans before it.  A
// remainder beyond every row (possible only with spans that are not positive)
// falls on the last row.
struct Row {
    int32_t row;
    int64_t start;
};
Row find_row(const int16_t *span, int32_t rows, int64_t x)
{
    int64_t c = 0;
    for (int32_t w = 0; w < rows; ++w) {
        if (x < c + span[w]) return {w, c};
        c += span[w];
    }
    return {rows - 1, c - span[rows - 1]};
}

// The unit's tables are indexed by step, offset cycle, head and nozzle while
// the pages are printed; everything those indexes depend on is checked here,
// once per build.
int32_t check_unit(const MleScheduler &mle, const MwUnit &u)
{
    const MleResourceData &r = *mle.resource;
    if (u.pitch <= 0 || u.layer_count <= 0 || !u.layers) return MLE_ERR_UNIT;
    for (const PhaseTable4 *t : {&u.footer, &u.ftrans})
        if (t->rows > 0 && (!t->span || !t->relative || !t->offset || !t->phase)) return MLE_ERR_UNIT;
    if (u.mw_sw.rows > 0 && (!u.mw_sw.span || !u.mw_sw.offset || !u.mw_sw.phase)) return MLE_ERR_UNIT;
    // The virtual nozzles of the stacked heads: a range past them names
    // nozzles the head does not have, a feed past the rasters they span
    // leaves rasters between two passes that no pass prints.
    int64_t nozzles = 0;
    for (int32_t h = 0; h < r.head_count; ++h) nozzles += r.head_nozzles[h] - (h > 0 ? r.head_overlap[h - 1] : 0);
    const int64_t reach = nozzles * u.pitch;
    bool normal = false;
    for (int32_t i = 0; i < u.layer_count; ++i) {
        const MwLayer &l = u.layers[i];
        if (l.kind < 0 || l.kind / 20 >= r.head_count) return MLE_ERR_UNIT;
        if (l.step_count <= 0 || l.hpos_count <= 0 || l.hpos2_count <= 0) return MLE_ERR_UNIT;
        if (!l.feeds || !l.ranges || !l.hpos || !l.hpos2 || (l.mask_index_given && !l.mask_index)) return MLE_ERR_UNIT;
        int64_t cycle = 0;
        for (int32_t s = 0; s < l.step_count; ++s) {
            cycle += l.feeds[s];
            // A range that ends before it begins prints nothing, in every pass.
            if (l.ranges[s].first < 0 || l.ranges[s].end < l.ranges[s].first) return MLE_ERR_UNIT;
            if (l.ranges[s].end > nozzles || l.feeds[s] > reach) return MLE_ERR_UNIT;
            // A step of the regular weave that prints nothing loses the rasters it stands for.
            if (l.kind == 1 && l.ranges[s].end == l.ranges[s].first) return MLE_ERR_UNIT;
        }
        if (cycle <= 0 || cycle > INT16_MAX) return MLE_ERR_UNIT;
        // A pass prints the sub-raster of its horizontal offset: an offset
        // outside the sub-rasters prints nothing.
        for (int32_t i = 0; i < l.hpos_count; ++i)
            if (l.hpos[i] < 1 || l.hpos[i] > r.overlap_count) return MLE_ERR_UNIT;
        for (int32_t i = 0; i < l.hpos2_count; ++i)
            if (l.hpos2[i] < 1 || l.hpos2[i] > r.overlap_count) return MLE_ERR_UNIT;
        if (l.kind == 1) normal = true;
        // A head-overlap layer writes the mask indexes of the zone it shares
        // with the head above: it belongs to a lower head and stays in it.
        const int32_t k = l.kind % 20, head = l.kind / 20;
        if (k >= 15 && k <= 19 && r.head_count >= 2) {
            if (head < 1) return MLE_ERR_UNIT;
            const OverlapRange &zone = mle.head_table.overlap_range[head - 1];
            if (r.head_overlap[head - 1] >= 1)
                for (int32_t s = 0; s < l.step_count; ++s)
                    if (l.ranges[s].first < l.ranges[s].end &&
                        (l.ranges[s].first < zone.first || l.ranges[s].end > zone.end))
                        return MLE_ERR_UNIT;
        }
    }
    return normal ? 0 : MLE_ERR_UNIT;
}

// The layers that mark nozzles in a pass of the normal section: the normal
// layer, its overlap layers and the overlap-priority and head-overlap layers.
bool marks_normal_pass(const MwLayer &l)
{
    const int32_t k = l.kind % 20;
    return k == 1 || k == 3 || k == 4 || k == 13 || k == 14 || k == 16;
}

int64_t gcd64(int64_t a, int64_t b)
{
    while (b != 0) {
        const int64_t t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// The normal section's passes must print every raster of the page: in each
// pass the union of the ranges its layers mark (overlap layers share their
// rasters through masks and may fill what the normal range leaves) must
// reach down to where the next passes take over.  A unit whose nozzle ranges
// leave a gap between one feed's rasters and the next, or whose first pass
// stands below the page top (of the plane that prints lowest), would lose
// those rasters on every page.  The passes are laid out from the unit's data
// alone: over the rasters from the page top (or from where every raster lies
// under passes of the section) down one whole period of the layers' steps, each
// raster must lie under a marked nozzle.  `from_top` checks the page top too:
// the normal unit of a schedule that starts with the normal section.  A unit
// too large to lay out so (far beyond any head) is left to the other checks.
//
// Nor may a raster be printed twice: a nozzle of a normal layer prints its
// raster whole (at the pass's horizontal offset) unless an overlap layer of
// the same pass shares it through a mask.  A raster that two passes print
// whole at the same offset, or one prints whole while another prints a masked
// share of it, looks printed twice, as a normal range longer than its feed
// without overlap layers gives.  The layers alone cannot tell it (the head
// table picks a pass's offset, shared lines and masks decide what a nozzle
// prints), so such a unit is only marked: its page must pass the coverage walk.
int32_t check_coverage(MleScheduler &mle, const MwUnit &u, bool from_top)
{
    constexpr int64_t kMaxSteps = 1 << 12, kMaxRasters = 1 << 20, kMaxMarks = int64_t(1) << 24;
    mle.layers_print_twice = false;
    const MwLayer *normal = nullptr;
    int64_t steps = 1, reach = 0;
    for (int32_t i = 0; i < u.layer_count; ++i) {
        const MwLayer &l = u.layers[i];
        const int32_t k = l.kind % 20;
        if (k == 0 || k == 9) from_top = false; // an upper section prints the top
        if (l.kind == 1) normal = &l;
        if (!marks_normal_pass(l)) continue;
        steps = steps / gcd64(steps, l.step_count) * l.step_count;
        if (steps > kMaxSteps) return 0;
        for (int32_t s = 0; s < l.step_count; ++s) reach = std::max<int64_t>(reach, l.ranges[s].end);
    }
    if (!normal) return 0;
    int64_t cycle = 0;
    for (int32_t s = 0; s < normal->step_count; ++s) {
        if (normal->feeds[s] <= 0) return 0; // refused by the feed check
        cycle += normal->feeds[s];
    }
    const int64_t p = u.pitch;
    reach *= p;
    const int64_t period = steps / normal->step_count * cycle;
    if (normal->first_top < 0) from_top = false;
    // Head top of the first pass, moved to the nozzles of the plane that prints lowest.
    int64_t base = 0;
    if (from_top && mle.plane_count > 0) {
        const int16_t plane = mle.highest_plane;
        base = int64_t(normal->first_top) - u.top_offset + int64_t(mle.plane_nozzle_shift[plane]) * p +
               mle.used_line_offset[mle.plane_line[plane]];
    }
    if (from_top && base + reach <= 0) from_top = false;
    const int64_t lo = from_top ? 0 : base + reach, hi = base + reach + period;
    if (hi - lo > kMaxRasters || hi - base > kMaxRasters) return 0;
    const uint64_t rasters = static_cast<uint64_t>(hi - lo);
    uint8_t *covered = alloc_array<uint8_t>(*mle.services, (rasters + 7) / 8);
    if (!covered) return MLE_ERR_BUILD_ALLOC;
    // The prints of each raster at each horizontal offset (1 to the line's
    // sub-rasters), laid out beside the coverage when they fit the bound.  A
    // split mode's lines print each raster with one of their rows, which the
    // nozzle layout alone does not show: its rows share the rasters instead.
    const int64_t offsets = std::max<int64_t>(mle.resource->overlap_count, 1);
    const bool split_rows = mle.resource->mode_flags & (1u << 9);
    const bool count_prints = !split_rows && int64_t(rasters) * offsets <= kMaxRasters * 4;
    uint8_t *prints = count_prints ? alloc_array<uint8_t>(*mle.services, rasters * uint64_t(offsets)) : nullptr;
    if (count_prints && !prints) {
        release(*mle.services, covered);
        return MLE_ERR_BUILD_ALLOC;
    }
    int64_t marks = 0;
    bool twice = false;
    for (int64_t m = 0, top = base; top < hi && marks <= kMaxMarks; top += normal->feeds[m % normal->step_count], ++m)
        for (int32_t i = 0; i < u.layer_count; ++i) {
            const MwLayer &l = u.layers[i];
            if (!marks_normal_pass(l)) continue;
            const int32_t k = l.kind % 20;
            const bool whole = k == 1, masked = k == 3 || k == 4 || k == 13 || k == 14;
            const int64_t hpos = l.hpos[m % l.hpos_count];
            const MwRange r = l.ranges[m % l.step_count];
            int64_t j = r.first;
            if (top + p * j < lo) j = std::max<int64_t>(j, (lo - top + p - 1) / p);
            for (; j < r.end && top + p * j < hi; ++j, ++marks) {
                const uint64_t y = static_cast<uint64_t>(top + p * j - lo);
                covered[y / 8] = static_cast<uint8_t>(covered[y / 8] | 1u << (y % 8));
                if (!prints || !(whole || masked) || hpos < 1 || hpos > offsets) continue;
                // A nozzle a masking layer of this pass also marks prints its share only.
                bool shared = masked;
                for (int32_t o = 0; o < u.layer_count && !shared; ++o) {
                    const MwLayer &q = u.layers[o];
                    const int32_t qk = q.kind % 20;
                    if (qk != 3 && qk != 4 && qk != 13 && qk != 14) continue;
                    const MwRange qr = q.ranges[m % q.step_count];
                    shared = j >= qr.first && j < qr.end;
                }
                uint8_t &c = prints[y * uint64_t(offsets) + uint64_t(hpos - 1)];
                if (shared) {
                    c = static_cast<uint8_t>(c | 4u);
                } else {
                    c = static_cast<uint8_t>(c | ((c & 1u) ? 2u : 1u));
                }
                twice = twice || (c & 2u) || ((c & 1u) && (c & 4u));
            }
        }
    bool whole = true;
    for (uint64_t y = 0; y < rasters && whole; ++y) whole = (covered[y / 8] >> (y % 8)) & 1u;
    release(*mle.services, covered);
    release(*mle.services, prints);
    // Laid out too far to finish: left to the other checks.
    if (marks > kMaxMarks) return 0;
    // Masks, shared lines and staggered rows the layout does not see may still print such a raster
    // once: the page's coverage walk judges it.
    mle.layers_print_twice = twice;
    return whole ? 0 : MLE_ERR_UNIT;
}

// Every feed moves the paper forward: a feed of 0 prints two passes on the
// same rasters, a negative one drives the paper back.  The fixed F-trans
// anchoring adds the normal feeds to the feeds it owns: those are checked
// once it has.
int32_t check_feeds(const Schedule &s)
{
    for (int32_t i = 0; i < s.unit.layer_count; ++i) {
        const MwLayer &l = s.layer_array[i];
        for (int32_t k = 0; k < l.step_count; ++k)
            if (l.feeds[k] <= 0) return MLE_ERR_UNIT;
    }
    return 0;
}

struct Anchors {
    int64_t a = 0, b = 0, w = 0, d = 0, e = 0, f = 0;
    int64_t start_phase = 0;  // c
    int64_t footer_phase = 0; // d of the footer row
    bool fixed_resolver = false;
};

// The footer row search: from a start row, skip rows while the remainder
// still passes them.  Returns O and leaves the row found.
int64_t footer_search(const PhaseTable4 &f, int64_t sum, int64_t x, int64_t u, int32_t &row)
{
    int64_t o = 0;
    bool positive = true;
    for (int32_t i = 0; i < f.rows; ++i) positive = positive && f.span[i] > 0;
    // With positive spans a whole cycle passes exactly when the remainder
    // exceeds the sum: skip those at once.
    if (positive && x - u > sum) o = ((x - u) / sum - 1) * sum;
    while (x - o - u >= f.span[row]) {
        o += f.span[row];
        row = (row + 1) % f.rows;
    }
    return o;
}

void footer_row_values(const PhaseTable4 &f, int32_t row, int64_t x, int64_t o, Anchors &a)
{
    a.w = f.offset[row] + (f.relative[row] ? x - o : 0);
    a.footer_phase = f.phase[row];
}

int32_t plain_anchors(Schedule &s, int64_t page, Anchors &a)
{
    const MwUnit &u = s.unit;
    const MwLayer &l1 = *s.layer_1;
    const int64_t top = u.top_offset;
    const int64_t lead = (u.unit_flags & 0x4) ? 0 : l1.feeds[l1.step_count - 1];
    const PhaseTable4 &f = u.footer;
    if (f.rows <= 0) return MLE_ERR_PHASE_TABLE;
    const int64_t sum_f = span_sum(f.span, f.rows);
    if (sum_f <= 0) return MLE_ERR_PHASE_TABLE;
    const int64_t s2 = s.layer_2 ? s.layer_2->first_top : 0;
    int64_t x = 0, skip = 0;
    int32_t row = 0;
    bool ab_set = false;
    if (!s.layer_10 && !s.layer_6) {
        const int64_t big_x = top + s2 + page - l1.first_top;
        if (big_x < 0) return MLE_ERR_ANCHOR;
        x = big_x % sum_f;
    } else if (s.layer_10) {
        MwLayer &l10 = *s.layer_10;
        const PhaseTable4 &g = u.ftrans;
        if (g.rows <= 0) return MLE_ERR_PHASE_TABLE;
        const int64_t sum_g = span_sum(g.span, g.rows);
        if (sum_g <= 0) return MLE_ERR_PHASE_TABLE;
        const int64_t big_x = top + lead + l10.first_top + page - l1.first_top;
        if (big_x < 0) return MLE_ERR_ANCHOR;
        const int64_t xg = big_x % sum_g;
        const Row w = find_row(g.span, g.rows, xg);
        const int64_t r = xg - w.start;
        const int64_t gv = g.offset[w.row] + (g.relative[w.row] ? r : 0);
        const int32_t n10 = l10.step_count;
        const int32_t dg = static_cast<int32_t>(floor_mod(g.phase[w.row], n10));
        a.d = xg;
        a.e = w.start;
        a.f = gv;
        if (!(u.unit_flags & 0x20)) {
            x = floor_mod(r - l10.first_top + s2, sum_f);
            // Walk the F-trans feeds that lead into the start phase.
            int32_t k = 0;
            for (int32_t i = n10 - 1; i != dg; i = (i + 1) % n10) {
                const int64_t feed = l10.feeds[i];
                int64_t acc = 0;
                if (f.span[k] <= feed) {
                    do {
                        acc += f.span[k];
                        if (++k >= f.rows) return MLE_ERR_UNIT;
                    } while (feed - acc >= f.span[k]);
                }
            }
            row = k;
            a.start_phase = dg + 1;
        } else if (!(u.unit_flags & 0x2)) {
            x = xg;
            a.start_phase = dg;
        } else {
            int64_t y = l10.first_top + l10.feeds[0], b = 0;
            int32_t q = 1 % n10, j = (dg + 1) % n10;
            // With positive feeds whole cycles add the cycle sum to both walks
            // alike and never pass the last head top on the way.
            bool positive = true;
            for (int32_t i = 0; i < n10; ++i) positive = positive && l10.feeds[i] > 0;
            if (positive && l10.last_top - y > 2 * int64_t(l10.cycle_feed)) {
                const int64_t cycles = (l10.last_top - y) / l10.cycle_feed - 1;
                y += cycles * l10.cycle_feed;
                b += cycles * l10.cycle_feed;
            }
            while (y < l10.last_top) {
                b += l10.feeds[j];
                j = (j + 1) % n10;
                y += l10.feeds[q];
                q = (q + 1) % n10;
            }
            int64_t steps = j;
            while (y <= l10.last_top) {
                y += l10.feeds[q];
                q = (q + 1) % n10;
                ++steps;
            }
            const int64_t start_row = floor_mod(steps, n10);
            if (start_row >= f.rows) return MLE_ERR_UNIT;
            row = static_cast<int32_t>(start_row);
            x = 0;
            a.start_phase = dg + 1;
            a.a = r - gv;
            a.b = b;
            l10.last_top = l10.first_top;
            ab_set = true;
        }
    } else {
        const MwLayer &l6 = *s.layer_6;
        const PhaseTable3 &h = u.mw_sw;
        if (h.rows <= 0) return MLE_ERR_PHASE_TABLE;
        int64_t sum_h = span_sum(h.span, h.rows);
        if (sum_h <= 0) sum_h = 1;
        const int64_t big_x = top + lead + l6.first_top + page - l1.first_top;
        if (big_x < 0) return MLE_ERR_ANCHOR;
        const int64_t xh = big_x % sum_h;
        const Row w = find_row(h.span, h.rows, xh);
        const int64_t r = xh - w.start;
        int64_t v = 0, cycle = 0;
        for (int32_t i = 0; i < w.row; ++i) v += h.offset[i];
        for (int32_t i = 0; i < h.rows; ++i) cycle += h.offset[i];
        a.f = h.offset[w.row];
        a.start_phase = h.phase[w.row];
        a.d = xh;
        a.e = w.start;
        x = floor_mod(s2 - l6.first_top + r, sum_f);
        // The MW/SW offsets that still fit the remainder, from row w on.
        int32_t k = w.row;
        bool positive = true;
        for (int32_t i = 0; i < h.rows; ++i) positive = positive && h.offset[i] > 0;
        // With positive offsets a whole cycle fits exactly when the remainder
        // exceeds the cycle sum.
        if (positive && x > cycle) skip = (x / cycle - 1) * cycle;
        for (int32_t taken = 0; x - skip >= h.offset[k]; ++taken) {
            if (cycle <= 0 && taken >= h.rows) break;
            skip += h.offset[k];
            k = (k + 1) % h.rows;
        }
        int64_t y = floor_mod(v + skip, sum_f);
        int32_t start = 0;
        while (y > 0) {
            y -= f.span[start];
            start = (start + 1) % f.rows;
        }
        row = start;
    }
    const int64_t o = footer_search(f, sum_f, x, skip, row);
    footer_row_values(f, row, x, o, a);
    if (!ab_set) {
        a.a = s.layer_6 ? x - skip : x;
        a.b = o;
    }
    a.fixed_resolver = (u.unit_flags & 0x21) == 0x21;
    return 0;
}

// Smallest number of feeds of the layer, cyclically from step 0, whose sum
// exceeds the target.
int64_t feeds_beyond(const MwLayer &l, int64_t target)
{
    int64_t k = 0, sum = 0;
    if (target >= l.cycle_feed) {
        k = (target / l.cycle_feed) * l.step_count;
        sum = (target / l.cycle_feed) * l.cycle_feed;
    }
    while (sum <= target) sum += l.feeds[k++ % l.step_count];
    return k;
}

// Adds the relative normal feeds to a layer's private feeds, from its step
// `own` and the normal step `normal` on; returns the new cycle sum.
int32_t add_relative_feeds(const Schedule &s, MwLayer &l, int64_t own, int64_t normal)
{
    int64_t sum = 0;
    for (int32_t i = 0; i < l.step_count; ++i) {
        const int64_t at = floor_mod(i + own, l.step_count);
        const int64_t v = l.feeds[at] + s.relative_feeds[floor_mod(i + normal, s.relative_feed_count)];
        if (v < INT16_MIN || v > INT16_MAX) return MLE_ERR_FIXED_FTRANS;
        l.feeds[at] = static_cast<int16_t>(v);
    }
    for (int32_t i = 0; i < l.step_count; ++i) sum += l.feeds[i];
    if (sum <= 0 || sum > INT16_MAX) return MLE_ERR_FIXED_FTRANS;
    return 0;
}

int32_t fixed_ftrans_anchors(MleScheduler &mle, int64_t page, Anchors &a)
{
    Schedule &s = mle.schedule;
    const IracServices &sv = *mle.services;
    const MwUnit &u = s.unit;
    const MwLayer &l1 = *s.layer_1;
    const int64_t top = u.top_offset;
    // Only the remembered layer of each kind gets private feeds, so the unit
    // may hold one layer of each.
    int32_t counts[3] = {};
    for (int32_t i = 0; i < u.layer_count; ++i) {
        const int16_t k = s.layer_array[i].kind;
        if (k == 2) ++counts[0];
        if (k == 10) ++counts[1];
        if (k == 12) ++counts[2];
    }
    if (counts[0] > 1 || counts[1] > 1 || counts[2] > 1) return MLE_ERR_UNIT;

    s.relative_feeds = alloc_array<int16_t>(sv, l1.step_count);
    if (!s.relative_feeds) return MLE_ERR_BUILD_ALLOC;
    s.relative_feed_count = l1.step_count;
    for (int32_t i = 0; i < l1.step_count; ++i) s.relative_feeds[i] = static_cast<int16_t>(l1.feeds[i] - u.feed_bias);
    MwLayer *owners[3] = {s.layer_2, s.layer_10, s.layer_12};
    for (int32_t i = 0; i < 3; ++i) {
        if (!owners[i]) continue;
        s.private_feeds[i] = alloc_array<int16_t>(sv, owners[i]->step_count);
        if (!s.private_feeds[i]) return MLE_ERR_BUILD_ALLOC;
        for (int32_t k = 0; k < owners[i]->step_count; ++k) s.private_feeds[i][k] = owners[i]->feeds[k];
        owners[i]->feeds = s.private_feeds[i];
    }
    const PhaseTable4 &f = u.footer;
    if (f.rows <= 0) return MLE_ERR_PHASE_TABLE;
    const int64_t sum_f = span_sum(f.span, f.rows);
    if (sum_f <= 0) return MLE_ERR_PHASE_TABLE;
    const int64_t s2 = s.layer_2 ? s.layer_2->first_top : 0;
    int64_t x = 0, phase_u = 0, phase_v = 0;
    if (s.layer_10) {
        MwLayer &l10 = *s.layer_10;
        const PhaseTable4 &g = u.ftrans;
        if (g.rows <= 0) return MLE_ERR_PHASE_TABLE;
        const int64_t sum_g = span_sum(g.span, g.rows);
        if (sum_g <= 0) return MLE_ERR_PHASE_TABLE;
        const int64_t big_x = top + l10.first_top + page - l1.first_top;
        if (big_x < 0) return MLE_ERR_ANCHOR;
        const int64_t xg = big_x % sum_g;
        const Row w = find_row(g.span, g.rows, xg);
        const int64_t r = xg - w.start;
        const int64_t gv = g.offset[w.row] + (g.relative[w.row] ? r : 0);
        phase_u = g.phase[w.row];
        phase_v = feeds_beyond(l1, w.start) % l1.step_count;
        for (MwLayer *l : {s.layer_12, s.layer_10})
            if (const int32_t st = l ? add_relative_feeds(s, *l, phase_u, phase_v) : 0; st != 0) return st;
        int64_t sum_r = 0;
        for (int32_t i = 0; i + 1 < u.ftrans_steps; ++i) sum_r += l10.feeds[floor_mod(phase_u + i, l10.step_count)];
        if (sum_r < 0) return MLE_ERR_FIXED_FTRANS;
        int64_t cycle10 = 0;
        for (int32_t i = 0; i < l10.step_count; ++i) cycle10 += l10.feeds[i];
        for (int32_t i = 0; i < u.layer_count; ++i) {
            MwLayer &l = s.layer_array[i];
            if (l.kind != 12 && l.kind != 10 && l.kind % 20 != 19) continue;
            if (!fits32(sum_r + l.first_top)) return MLE_ERR_UNIT;
            l.cycle_feed = static_cast<int16_t>(cycle10);
            l.last_top = static_cast<int32_t>(sum_r + l.first_top);
        }
        x = xg - l10.first_top + s2 - gv - sum_r;
        a.d = xg;
        a.e = w.start;
        a.f = gv;
    } else {
        const int64_t big_x = top + s2 + page - l1.first_top;
        if (big_x < 0) return MLE_ERR_ANCHOR;
        x = big_x % sum_f;
    }
    int32_t row = 0;
    const int64_t o = footer_search(f, sum_f, x, 0, row);
    footer_row_values(f, row, x, o, a);
    const int64_t t = floor_mod(s.layer_10 ? u.ftrans_steps + phase_v : feeds_beyond(l1, o), l1.step_count);
    for (int32_t i = 0; i < u.layer_count; ++i) {
        MwLayer &l = s.layer_array[i];
        if (l.kind != 2) continue;
        if (l.step_count % l1.step_count != 0) return MLE_ERR_FIXED_FTRANS;
        if (const int32_t st = add_relative_feeds(s, l, a.footer_phase, t); st != 0) return st;
        int64_t cycle = 0;
        for (int32_t k = 0; k < l.step_count; ++k) cycle += l.feeds[k];
        l.cycle_feed = static_cast<int16_t>(cycle);
    }
    a.a = x;
    a.b = o;
    a.fixed_resolver = s.layer_10 != nullptr;
    a.start_phase = phase_u;
    return 0;
}

// Replaces every layer's raw positions by page positions.
int32_t resolve_ranges(Schedule &s, int64_t page, const Anchors &a)
{
    const int64_t top = s.unit.top_offset;
    const int64_t a1 = page - a.a, a2 = a1 + a.b, a3 = a2 + a.w;
    const int64_t e = page - a.d + a.e, f = e + a.f;
    const bool late = s.layer_6 || s.layer_10;
    for (int32_t i = 0; i < s.unit.layer_count; ++i) {
        MwLayer &l = s.layer_array[i];
        const int32_t kind = l.kind, k = kind % 20;
        int64_t g = l.first_top, h = l.last_top;
        if (g >= 0) {
            g -= top;
        } else if (kind == 2) {
            g += a3;
        } else if (kind == 10 || kind == 12) {
            g += f;
        } else if (!a.fixed_resolver && (kind == 6 || kind == 7 || kind == 8 || (kind == 5 && s.layer_6))) {
            g += f;
        } else {
            g += a1;
        }
        if (h == 0) {
            h = page - 1;
        } else if (h > 0) {
            h -= top;
        } else if (kind == 2) {
            h += a3;
        } else if (a.fixed_resolver) {
            if (kind == 10 || kind == 12)
                h += f;
            else if (k == 1 || k == 3 || k == 4)
                h += e;
            else
                h += a2;
        } else {
            h += ((kind == 1 || kind == 3 || kind == 4) && late) ? e : a2;
        }
        if (!fits32(g) || !fits32(h)) return MLE_ERR_UNIT;
        l.first_top = static_cast<int32_t>(g);
        l.last_top = static_cast<int32_t>(h);
    }
    return 0;
}

// The passes of a layer are walked from its first head top to its last.  A
// resource starts a layer above the page only by as much as the page start
// needs (the head's reach, a feed cycle, offsets of 16 bits) and ends it as
// far below; a window that reaches much further, as a first head top near
// the 32-bit limit does, would walk hundreds of millions of passes that print
// nothing.
int32_t check_windows(const MleScheduler &mle, int64_t page)
{
    const Schedule &s = mle.schedule;
    const int64_t pitch = s.unit.pitch;
    int64_t lowest_line = 0; // the farthest a plane's first nozzle lies below the head top
    for (int16_t plane : {mle.highest_plane, mle.lowest_plane}) {
        const int64_t at = int64_t(mle.plane_nozzle_shift[plane]) * pitch + mle.used_line_offset[mle.plane_line[plane]];
        if (at > lowest_line) lowest_line = at;
    }
    for (int32_t i = 0; i < s.unit.layer_count; ++i) {
        const MwLayer &l = s.layer_array[i];
        const int64_t far = kFarBeyondThePage + l.cycle_feed + pitch * s.nozzle_count + lowest_line;
        if (l.first_top < -far || l.last_top > page - 1 + far) return MLE_ERR_UNIT;
    }
    return 0;
}

int32_t set_start(MwLayer &l, int64_t v)
{
    l.step_start = static_cast<int16_t>(floor_mod(v, l.step_count));
    return 0;
}

// Pass counts and cycle phases, layer by layer in array order.
int32_t set_layer_params(Schedule &s, int64_t low, bool allocate, int64_t c, int64_t d)
{
    const MwLayer *l1 = s.layer_1;
    const int64_t pitch = s.unit.pitch;
    int32_t listed = 0;
    for (int32_t i = 0; i < s.unit.layer_count; ++i) {
        MwLayer &l = s.layer_array[i];
        const int32_t kind = l.kind, k = kind % 20;
        l.step_start = 0;
        l.hpos_start = 0;
        if (kind == 2 || k == 17)
            set_start(l, d);
        else if (kind == 10 || kind == 12 || k == 19)
            set_start(l, c);
        else if (kind >= 5 && kind <= 8 && s.layer_6)
            set_start(l, c);

        const bool from_top = kind == 0 || kind == 9 || kind == 1 || kind == 6 || kind == 10;
        const bool from_low = kind == 2 || kind == 5;
        if (from_top || from_low) {
            const int64_t g = layer_pass_count(l, l.first_top + (from_low ? low : 0), l.last_top);
            if (g < 0) return MLE_ERR_ANCHOR;
            if (g > INT32_MAX) return MLE_ERR_UNIT;
            const int32_t n = static_cast<int32_t>(g);
            switch (kind) {
            case 0: s.first_upper_passes = n; break;
            case 9: s.second_upper_passes = n; break;
            case 1: s.normal_passes = n; break;
            case 6: s.mwsw_passes = n; break;
            case 10: s.ftrans_passes = n; break;
            case 2: s.footer_passes = n; break;
            case 5: s.dummy_head_passes = n - (s.layer_6 ? s.mwsw_passes : s.normal_passes); break;
            default: break;
            }
        }
        if ((kind >= 6 && kind <= 8) || (kind == 5 && s.layer_6)) {
            l.hpos_start = static_cast<int16_t>(floor_mod(int64_t(s.normal_passes) + l1->hpos_start, l1->hpos_count));
            l.hpos2_start =
                static_cast<int16_t>(floor_mod(int64_t(s.normal_passes) + l1->hpos2_start, l1->hpos2_count));
        }
        if (k == 5 && allocate && s.dummy_head_layers) s.dummy_head_layers[listed++] = &l;
        if (kind == 3) {
            // The pass cycle: the first later pass with the same offset and
            // the same head top modulo the pitch.
            const int16_t first_hpos = l.hpos[floor_mod(l.step_start, l.hpos_count)];
            int64_t top = l.first_top, n = 0;
            while (top <= l.last_top) {
                if (layer_hpos(l, n) == first_hpos && top != l.first_top &&
                    floor_mod(top, pitch) == floor_mod(l.first_top, pitch)) {
                    if (n <= INT16_MAX) s.pass_cycle = static_cast<int16_t>(n);
                    break;
                }
                top += l.feeds[layer_step(l, n)];
                ++n;
            }
        }
        if (kind == 14) {
            int64_t j = layer_pass_count(l, l.first_top, l.last_top);
            if (j < 0) j = 0;
            const int64_t first = layer_head_top(*l1, l1->first_top, s.normal_passes - j);
            const int64_t last = j > 1 ? layer_head_top(*l1, l1->first_top, s.normal_passes - 1) : first;
            if (!fits32(first) || !fits32(last)) return MLE_ERR_UNIT;
            l.first_top = static_cast<int32_t>(first);
            l.last_top = static_cast<int32_t>(last);
        }
    }
    return 0;
}

// Recounts the last section of a schedule without footer passes: from the
// end of the section it steps back while a pass's first printing nozzle lies
// below the page end.  `passes` is the section's count, `o2` the offset of the
// lowest plane's line and `shift` its nozzle shift.
int32_t recount_back(const Schedule &s, const MwLayer &l, const MwLayer &range_layer, const MwLayer *second,
                     int32_t &passes, int64_t low, int64_t o2, int64_t shift, int64_t page)
{
    int64_t n = passes;
    if (low != 0) n = layer_pass_count(l, l.first_top + low, l.last_top);
    if (n < 0) return MLE_ERR_ANCHOR;
    const int64_t pitch = s.unit.pitch;
    int64_t q = layer_head_top(l, l.first_top + o2, n);
    int32_t i = layer_step(l, n);
    while (n >= 0) {
        if (second && q + pitch * (second->ranges[floor_mod(i, second->step_count)].first + shift) < page) break;
        if (q + pitch * (range_layer.ranges[floor_mod(i, range_layer.step_count)].first + shift) < page) break;
        --n;
        i = static_cast<int32_t>(floor_mod(i - 1, l.step_count));
        q -= l.feeds[i];
    }
    passes = static_cast<int32_t>(n + 1);
    return 0;
}

int32_t complete(MleScheduler &mle, int64_t page, int64_t low)
{
    Schedule &s = mle.schedule;
    if (const int32_t st = MLE_MakePositioningRecord(mle); st != 0) return st;
    const int64_t o2 = mle.used_line_offset[mle.plane_line[mle.lowest_plane]];
    const int64_t z = mle.plane_nozzle_shift[mle.lowest_plane];
    const int64_t pitch = s.unit.pitch;
    if (s.footer_passes > 0 && !(s.unit.unit_flags & 0x100)) return MLE_MakeEndOfPageTables(mle, low);
    if (s.footer_passes > 0) {
        // Repeat mode: continue the normal walk from the end of the normal
        // section until the passes leave the page.
        const MwLayer &l1 = *s.layer_1;
        const MwLayer &ranges = s.layer_3 ? *s.layer_3 : l1;
        int64_t q = layer_head_top(l1, l1.first_top + o2, s.normal_passes);
        int64_t n = s.normal_passes;
        while (q < page) {
            const int32_t step = layer_step(l1, n);
            if (page <= q + pitch * (ranges.ranges[floor_mod(step, ranges.step_count)].first + z)) break;
            q += l1.feeds[step];
            ++n;
        }
        const int64_t passes = n - s.normal_passes - s.ftrans_passes;
        s.footer_passes = static_cast<int32_t>(passes > 0 ? passes : 0);
        return 0;
    }
    if (s.mwsw_passes > 0) return recount_back(s, *s.layer_6, *s.layer_6, s.layer_7, s.mwsw_passes, low, o2, z, page);
    if (s.normal_passes > 0)
        return recount_back(s, *s.layer_1, s.layer_3 ? *s.layer_3 : *s.layer_1, nullptr, s.normal_passes, low, o2, z,
                            page);
    return 0;
}

int32_t allocate_nozzle_arrays(MleScheduler &mle)
{
    Schedule &s = mle.schedule;
    HeadTable &h = mle.head_table;
    const IracServices &sv = *mle.services;
    const MleResourceData &r = *mle.resource;
    if (s.dummy_head_count > 0) {
        s.dummy_head_layers = alloc_array<MwLayer *>(sv, s.dummy_head_count);
        if (!s.dummy_head_layers) return MLE_ERR_BUILD_ALLOC;
    }
    // The nozzle-info query reads these arrays over the heads' nozzles; they
    // are made at least that long, the entries beyond the schedule's nozzles
    // never printing.
    const int32_t last = r.head_count - 1;
    int64_t capacity = s.nozzle_count;
    const int64_t heads = int64_t(h.head_first_nozzle[last]) + r.head_nozzles[last];
    if (heads > capacity) capacity = heads;
    if (capacity < 1) capacity = 1;
    if (capacity > INT16_MAX) return MLE_ERR_UNIT;
    s.nozzle_capacity = static_cast<int16_t>(capacity);
    h.nozzle_row = alloc_array<int32_t>(sv, capacity);
    h.nozzle_head = alloc_array<int16_t>(sv, capacity);
    h.nozzle_mask = alloc_array<int16_t>(sv, capacity);
    h.nozzle_code = alloc_array<uint8_t>(sv, capacity);
    h.head_pol_count = alloc_array<int16_t>(sv, r.head_count);
    if (!h.nozzle_row || !h.nozzle_head || !h.nozzle_mask || !h.nozzle_code || !h.head_pol_count)
        return MLE_ERR_BUILD_ALLOC;
    if (LHT_GetEnable(mle.lht)) {
        mle.filtered_codes = alloc_array<uint8_t>(sv, capacity);
        if (!mle.filtered_codes) return MLE_ERR_BUILD_ALLOC;
    }
    return LHT_CreateLayerArrayOfVirtualNozzleArray(static_cast<int16_t>(capacity), mle.lht);
}

} // namespace

int64_t layer_head_top(const MwLayer &l, int64_t start, int64_t i)
{
    const int64_t n = l.step_count;
    const int64_t q = i >= 0 ? i / n : -((-i + n - 1) / n);
    const int64_t r = i - q * n;
    int64_t top = start + q * l.cycle_feed;
    for (int64_t k = 0; k < r; ++k) top += l.feeds[layer_step(l, k)];
    return top;
}

int64_t layer_pass_count(const MwLayer &l, int64_t start, int64_t last)
{
    const int64_t t = last - start;
    if (t < 0) return -1;
    int64_t g = (t / l.cycle_feed) * l.step_count;
    int64_t m = start + l.cycle_feed * (g / l.step_count);
    while (m <= last) {
        m += l.feeds[layer_step(l, g)];
        ++g;
    }
    return g;
}

int32_t MLE_GetResourceData(MleScheduler &mle, int32_t variant)
{
    const MleResourceData &r = *mle.resource;
    Schedule &s = mle.schedule;
    if (variant < 0 || variant > 3) return MLE_ERR_NO_UNIT;
    const int16_t index = r.mw_unit_index[variant];
    if (index < 0 || index >= r.mw_unit_count || !r.mw_units) return MLE_ERR_NO_UNIT;
    s.unit = r.mw_units[index];
    s.variant = static_cast<int16_t>(variant);
    s.unit.layers = nullptr;
    if (s.unit.layer_count > 0) {
        s.layer_array = alloc_array<MwLayer>(*mle.services, s.unit.layer_count);
        if (!s.layer_array) return MLE_ERR_LAYER_COPY;
        for (int32_t i = 0; i < s.unit.layer_count; ++i) s.layer_array[i] = r.mw_units[index].layers[i];
        s.unit.layers = s.layer_array;
    }
    mle.nozzle_info.head_nozzles = r.head_nozzles[0];
    mle.nozzle_info.pitch = s.unit.pitch;
    return 0;
}

int32_t MLE_CreateSchedule(MleScheduler &mle, int32_t page_length, bool allocate)
{
    Schedule &s = mle.schedule;
    const int64_t page = page_length;
    if (const int32_t st = check_unit(mle, s.unit); st != 0) return st;

    // Scan.
    s.first_upper_passes = s.second_upper_passes = s.normal_passes = 0;
    s.mwsw_passes = s.ftrans_passes = s.footer_passes = s.dummy_head_passes = 0;
    s.nozzle_count = 0;
    s.dummy_head_count = 0;
    s.end_print_raster = page_length;
    s.pass_cycle = 1;
    for (int32_t i = 0; i < s.unit.layer_count; ++i) {
        MwLayer &l = s.layer_array[i];
        int32_t cycle = 0;
        for (int32_t k = 0; k < l.step_count; ++k) {
            cycle += l.feeds[k];
            if (l.ranges[k].end > s.nozzle_count) s.nozzle_count = l.ranges[k].end;
        }
        l.cycle_feed = static_cast<int16_t>(cycle);
        switch (l.kind) {
        case 0: s.layer_0 = &l; break;
        case 9: s.layer_9 = &l; break;
        case 1: s.layer_1 = &l; break;
        case 21: s.layer_21 = &l; break;
        case 3: s.layer_3 = &l; break;
        case 4: s.layer_4 = &l; break;
        case 6: s.layer_6 = &l; break;
        case 7: s.layer_7 = &l; break;
        case 10: s.layer_10 = &l; break;
        case 12: s.layer_12 = &l; break;
        case 2: s.layer_2 = &l; break;
        default: break;
        }
        if (l.kind % 20 == 5) ++s.dummy_head_count;
    }
    if (const int32_t st = allocate ? allocate_nozzle_arrays(mle) : 0; st != 0) return st;

    Anchors a;
    const bool fixed = s.unit.unit_flags & 0x40;
    if (const int32_t st = fixed ? 0 : check_feeds(s); st != 0) return st;
    const int32_t anchored = fixed ? fixed_ftrans_anchors(mle, page, a) : plain_anchors(s, page, a);
    if (anchored != 0) return anchored;
    if (const int32_t st = fixed ? check_feeds(s) : 0; st != 0) return st;
    if (const int32_t st = resolve_ranges(s, page, a); st != 0) return st;
    if (const int32_t st = check_windows(mle, page); st != 0) return st;
    const int16_t lowest = mle.used_line_offset[mle.lowest_used_line];
    const int64_t low = lowest < 0 ? lowest : 0;
    if (const int32_t st = set_layer_params(s, low, allocate, a.start_phase, a.footer_phase); st != 0) return st;
    // Checked on the unit as the resource gives it: the copy's head tops may have been moved to restart the
    // schedule lower on the page.
    {
        const MleResourceData &r = *mle.resource;
        const int16_t index = s.variant >= 0 && s.variant <= 3 ? r.mw_unit_index[s.variant] : -1;
        const bool raw =
            r.mw_units && index >= 0 && index < r.mw_unit_count && r.mw_units[index].layer_count == s.unit.layer_count;
        if (const int32_t st = check_coverage(mle, raw ? r.mw_units[index] : s.unit, raw && s.variant == 0); st != 0)
            return st;
    }
    if (!allocate) return 0;
    return complete(mle, page, low);
}

void MLE_FreeSchedule(MleScheduler &mle)
{
    const IracServices &sv = *mle.services;
    Schedule &s = mle.schedule;
    HeadTable &h = mle.head_table;
    release(sv, s.ftrans_table);
    release(sv, s.footer_table);
    release(sv, s.dummy_head_table);
    release(sv, s.dummy_head_layers);
    release(sv, s.layer_array);
    s.unit.layers = nullptr;
    if (s.positioning) release(sv, s.positioning->footer_flags);
    release(sv, s.positioning);
    release(sv, s.relative_feeds);
    s.relative_feed_count = 0;
    for (int16_t *&p : s.private_feeds) release(sv, p);
    release(sv, h.head_pol_count);
    release(sv, h.nozzle_row);
    release(sv, h.nozzle_head);
    release(sv, h.nozzle_mask);
    release(sv, h.nozzle_code);
    release(sv, mle.filtered_codes);
    s.layer_0 = s.layer_9 = s.layer_1 = s.layer_21 = s.layer_3 = s.layer_4 = nullptr;
    s.layer_6 = s.layer_7 = s.layer_10 = s.layer_12 = s.layer_2 = nullptr;
    s.dummy_head_count = 0;
    s.nozzle_capacity = 0;
}

} // namespace irac
