/*
 * Builds the tables that say which nozzles the passes at the foot of a page print with. A dummy
 * table first lists what the dummy head layers' passes would print if they ran on. Searches then
 * claim rasters from it in pass order, so what an earlier pass takes is gone for later ones.
 * MLE_MakeEndOfPageTables picks one branch by the layers present, fills the footer table, releases
 * the dummy table and lets MLE_CloseFooter trim the footer. MLE_MakePositioningRecord has to run
 * before it, because both the branch choice and the trimming read that record.
 */
#include "passengine/mle_end_tables.h"

#include <algorithm>
#include <climits>

#include "passengine/mle_schedule.h"

namespace irac {
namespace {

int16_t clamp16(int64_t v)
{
    // Nozzle numbers are worked out in 64 bits but stored in 16, so an out-of-range result sticks
    // at the limit instead of wrapping to the other sign.
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// One scan of the dummy table for the entry that starts on raster b.
bool find_entry(Schedule &s, int32_t rows, int32_t columns, int64_t pass, int64_t b, int32_t key, int64_t shift,
                int32_t *row, int32_t *column, int64_t *top)
{
    // Head tops come from the first dummy layer alone and serve every column, so the columns are
    // taken to move together.
    const MwLayer &x = *s.dummy_head_layers[0];
    const int64_t pitch = s.unit.pitch;
    int64_t g = shift + layer_head_top(x, x.first_top, pass);
    int32_t step = layer_step(x, pass);
    if (g > x.last_top) return false;
    for (int32_t t = 0; t < rows; ++t) {
        for (int32_t k = 0; k < columns; ++k) {
            const DummyEntry &e = s.dummy_head_table[t * columns + k];
            // A used-up entry (first equal to end) cannot match, and key 0 accepts any offset. The
            // raster must be the entry's current first one: with head top 100, pitch 4 and first
            // 5, b = 120 matches but 124 does not.
            if (e.end > e.first && (key == 0 || uint8_t(key) == e.hpos) && g + pitch * e.first == b) {
                *row = t;
                *column = k;
                *top = g;
                return true;
            }
        }
        g += x.feeds[step];
        step = (step + 1) % x.step_count;
        if (g > x.last_top) return false;
    }
    return false;
}

// Walks a layer from a start: head top, step and pass number of each pass up
// to the layer's last head top.
template <class Fn>
void walk(const MwLayer &l, int64_t start, int64_t limit, Fn &&fn)
{
    // Passes count from 0 at the given start, whatever pass of the page that is. Callers that
    // index a table by i pass its length as limit, which keeps them inside it; fn returning false
    // ends the walk early.
    int64_t top = start;
    for (int64_t i = 0; i < limit && top <= l.last_top; ++i) {
        const int32_t step = layer_step(l, i);
        if (!fn(i, top, step)) return;
        top += l.feeds[step];
    }
}

bool aligned(int64_t a, int64_t b, int64_t pitch)
{
    // Rasters a whole number of pitches apart can be printed by nozzles of the same head position:
    // with pitch 4, rasters 100 and 112 align while 100 and 110 do not.
    return floor_mod(a - b, pitch) == 0;
}

// Each footer pass takes the first dummy entry that starts on one of its
// nozzles and has its offset (any offset with `any_offset`), up to its range
// end; a pass that finds none keeps its entry.
void fill_footer_entries(Schedule &s, int64_t pass, int64_t low, bool any_offset)
{
    const MwLayer &l2 = *s.layer_2;
    const int64_t pitch = s.unit.pitch;
    // The head tops are moved by low here and the search gets the same low as its shift, so both
    // sides stay comparable. Going in pass order matters, since each successful search changes the
    // dummy table the next pass sees.
    walk(l2, l2.first_top + low, s.footer_passes, [&](int64_t j, int64_t top, int32_t step) {
        FooterEntry &e = s.footer_table[j];
        const MwRange r = l2.ranges[step];
        int32_t row = 0;
        for (int32_t n = r.first; n < r.end; ++n) {
            // The end raster is that of the pass's whole range, so one hit also claims the entries
            // that follow on from the found one, up to r.end. Later footer passes find only what
            // is left.
            const int32_t x = MLE_SearchNozzle(s, s.dummy_head_passes, s.dummy_head_count, pass, top + pitch * n,
                                               top + pitch * r.end, any_offset ? 0 : e.hpos, low, &row);
            if (x >= 0) {
                const DummyEntry &d = s.dummy_head_table[x];
                // The offsets are copied from the found entry, which is how a pass searched with
                // any offset gets its own.
                e = {static_cast<int16_t>(n), r.end, static_cast<int8_t>(d.hpos), static_cast<int8_t>(d.hpos2)};
                return true;
            }
        }
        return true;
    });
}

// Rebuilds the dummy table from pass a, sets the footer offsets, takes the
// F-trans passes' rasters out of the dummy table and fills the footer table.
void make_footer_table(MleScheduler &mle, const MwLayer *ftrans, int64_t pass, int64_t low)
{
    Schedule &s = mle.schedule;
    const int32_t rows = s.dummy_head_passes, columns = s.dummy_head_count;
    const int32_t period = mle.resource->repeat_period;
    const int64_t pitch = s.unit.pitch;
    const int32_t footer_count = s.footer_passes;
    // Earlier searches may have used up entries, so the table is filled afresh before the footer
    // claims anything.
    MLE_MakeDummyHeadTable(s.dummy_head_table, rows, s.dummy_head_layers, columns, pass);
    if (s.layer_1) {
        if (s.ftrans_table && s.ftrans_passes >= period && (s.unit.unit_flags & 0xC000)) {
            // When the F-trans passes cover a whole period, the footer carries their offset cycle
            // on: with 10 F-trans passes and a period of 8, footer pass 0 takes the offset of
            // entry 2. This must precede the footer search, which uses the offset as its key.
            for (int32_t j = 0; j < footer_count; ++j)
                s.footer_table[j].hpos = s.ftrans_table[(s.ftrans_passes + j) % period].hpos;
        } else if (s.ftrans_passes == 0) {
            MLE_SetOffsetPatterns(s, period, &s.footer_table[0].hpos, sizeof(FooterEntry), footer_count);
        }
    }
    if (ftrans && s.ftrans_table && s.ftrans_passes > 0) {
        // The claim stops at normal_end, so the rasters of an F-trans pass's overlap part stay in
        // the dummy table, where a footer pass can still take them.
        walk(*ftrans, ftrans->first_top + low, s.ftrans_passes, [&](int64_t k, int64_t top, int32_t) {
            const FtransEntry &e = s.ftrans_table[k];
            int32_t row = 0;
            for (int32_t n = e.first; n < e.overlap_end; ++n)
                if (MLE_SearchNozzle(s, rows, columns, pass, top + pitch * n, top + pitch * e.normal_end, e.hpos, low,
                                     &row) >= 0)
                    break;
            return true;
        });
    }
    fill_footer_entries(s, pass, low, false);
}

// Plain branch with a positioning record: the dummy entries of each offset
// beyond the first lambda are emptied, and the footer passes search with
// any offset.
void plain_positioning(MleScheduler &mle, int64_t low)
{
    Schedule &s = mle.schedule;
    const int32_t rows = s.dummy_head_passes, columns = s.dummy_head_count;
    const int64_t pitch = s.unit.pitch;
    const int32_t period = mle.resource->repeat_period;
    MLE_MakeDummyHeadTable(s.dummy_head_table, rows, s.dummy_head_layers, columns, s.normal_passes);
    // With pitch 4 and a cycle length of 3, lambda is 8: the ninth and later entries of an offset,
    // in table order, are emptied. Emptying means first = end, which the search skips.
    const int64_t lambda = pitch * (s.positioning->cycle_length - 1);
    const int64_t entries = int64_t(rows) * columns;
    for (int64_t h = 1; h <= period / pitch; ++h) {
        int64_t seen = 0;
        for (int64_t i = 0; i < entries; ++i) {
            DummyEntry &e = s.dummy_head_table[i];
            if (e.hpos != h) continue;
            if (++seen > lambda) e.first = e.end;
        }
    }
    fill_footer_entries(s, s.normal_passes, low, true);
}

int32_t ftrans_branch(MleScheduler &mle, int64_t low)
{
    Schedule &s = mle.schedule;
    const IracServices &sv = *mle.services;
    const MwLayer &l1 = *s.layer_1;
    const MwLayer &l10 = *s.layer_10;
    const int32_t rows = s.dummy_head_passes, columns = s.dummy_head_count;
    const int64_t pitch = s.unit.pitch;
    const int32_t period = mle.resource->repeat_period;
    const uint16_t flags = s.unit.unit_flags;
    const int32_t count = s.ftrans_passes;
    if (count > 0) {
        s.ftrans_table = alloc_array<FtransEntry>(sv, count);
        if (!s.ftrans_table) return MLE_ERR_BUILD_ALLOC;
    }
    int64_t base = 0;
    // Distance from the head top of the last normal pass to that of the first layer 10 pass; it
    // stands in for the preceding feed, which pass 0 does not have.
    if (flags & 0x10) base = l10.first_top - layer_head_top(l1, l1.first_top, s.normal_passes - 1);
    MLE_MakeDummyHeadTable(s.dummy_head_table, rows, s.dummy_head_layers, columns, s.normal_passes);
    // The offsets go in before the walk because each pass searches with its entry's offset as the
    // key.
    if (count > 0) MLE_SetOffsetPatterns(s, period, &s.ftrans_table[0].hpos, sizeof(FtransEntry), count);

    int64_t kept = 0; // the overlap size of the last pass that set one
    int64_t previous_feed = 0;
    walk(l10, l10.first_top, count, [&](int64_t e, int64_t top, int32_t step) {
        FtransEntry &entry = s.ftrans_table[e];
        const MwRange r = l10.ranges[step];
        // The feed is noted before the early returns below, so a pass that prints nothing still
        // counts as the preceding feed of the next one.
        const int64_t feed_before = previous_feed;
        previous_feed = l10.feeds[step];
        if (r.end <= r.first) return true;
        int32_t found = -1, row = 0;
        int32_t n = r.first;
        for (; n < r.end; ++n) {
            found = MLE_SearchNozzle(s, rows, columns, s.normal_passes, top + pitch * n, top + pitch * r.end,
                                     entry.hpos, 0, &row);
            if (found >= 0) break;
        }
        if (found < 0) return true;
        int64_t size = 0;
        int16_t mask = -1;
        if (flags & 0x10) {
            // The dummy table starts at pass normal_passes, so the row found tells which pass of
            // layer 1 would have printed the raster. i2 is the step whose feed leads to that pass.
            const int64_t t1 = int64_t(s.normal_passes) + row;
            const int64_t kappa = l1.step_count;
            const int64_t i2 = floor_mod(t1 - 1, kappa);
            bool set = true;
            int64_t a = kept;
            if (e == 0) {
                const int64_t v = s.layer_4 ? s.layer_4->ranges[floor_mod(t1, s.layer_4->step_count)].first
                                            : l1.ranges[floor_mod(t1, kappa)].end;
                a = r.end - v + (base - l1.feeds[i2] - pitch + 1) / pitch;
            } else if ((flags & 0x2) || e < period - 1) {
                const FtransEntry &prev = s.ftrans_table[e - 1];
                // The overlap changes by the difference between the two feeds, in nozzles. Adding
                // 1 - pitch makes the truncating division round a negative difference down: with
                // pitch 4, a previous overlap of 12 and feeds of 10 and 21, (10 - 21 - 3) / 4 is
                // -3 and the overlap becomes 9.
                a = (prev.overlap_end - prev.overlap_first) + (feed_before - l1.feeds[i2] - pitch + 1) / pitch;
            } else {
                // From the last pass of the first period on, without flag 0x2, the size is no
                // longer recomputed and the last kept one is reused.
                set = false;
            }
            if (set) kept = a;
            // A negative size means the passes do not meet: this pass gets no overlap, and a later
            // pass that reuses the kept size starts from 0.
            if (a < 0) {
                kept = 0;
            } else {
                size = a;
                if (a > 0 && s.layer_12 && s.layer_12->mask_index)
                    mask = s.layer_12->mask_index[floor_mod(step, s.layer_12->step_count)];
            }
        } else if (s.layer_12) {
            // Without flag 0x10 the overlap size is not derived from feeds but is the width of
            // layer 12's range, with layer 12's steps counted from the first F-trans pass.
            const MwLayer &l12 = *s.layer_12;
            const int32_t i12 = static_cast<int32_t>(e % l12.step_count);
            size = l12.ranges[i12].end - l12.ranges[i12].first;
            if (size > 0 && l12.mask_index) mask = l12.mask_index[i12];
        }
        // The normal part ends where the overlap begins, so the split is stored for both. A range
        // ending at 180 with an overlap of 9 splits at 171.
        const int16_t split = clamp16(r.end - size);
        entry = {static_cast<int32_t>(top),
                 static_cast<int16_t>(n),
                 split,
                 split,
                 r.end,
                 static_cast<int8_t>(s.dummy_head_table[found].hpos),
                 static_cast<int8_t>(s.dummy_head_table[found].hpos2),
                 mask};
        return true;
    });
    // A later pass with the same offset and an aligned head top starts no
    // later than where this pass's overlap part began.
    for (int32_t i = 0; i < count; ++i) {
        const FtransEntry &a = s.ftrans_table[i];
        for (int32_t j = i + 1; j < count; ++j) {
            FtransEntry &b = s.ftrans_table[j];
            if (b.hpos != a.hpos || !aligned(b.top, a.top, pitch)) continue;
            // q turns a nozzle of pass a into the nozzle of pass b on the same raster: with pitch
            // 4 and b's top 40 rasters further on, q is 10, and an overlap starting at nozzle 171
            // of a pulls b.first down to 161 at most. The minimum never raises b.first, and only
            // the nearest matching pass is looked at.
            const int64_t q = (int64_t(b.top) - a.top) / pitch;
            if (a.overlap_end - q >= 0)
                b.first = static_cast<int16_t>(std::min<int64_t>(b.first, std::max<int64_t>(a.overlap_first - q, 0)));
            break;
        }
    }
    // Runs after the splits and first nozzles are final, as it reads them to decide which rasters
    // the footer no longer has to print.
    make_footer_table(mle, &l10, s.normal_passes, low);
    return 0;
}

void mwsw_branch(MleScheduler &mle, int64_t low)
{
    Schedule &s = mle.schedule;
    // The footer table is filled in the ordinary way first; the rest of this function only moves
    // the first nozzles of its entries down.
    make_footer_table(mle, nullptr, s.mwsw_passes, low);
    if (!s.layer_1) return;
    const MwLayer &l1 = *s.layer_1;
    const MwLayer &l2 = s.layer_2 ? *s.layer_2 : l1;
    const MwLayer &l3 = s.layer_3 ? *s.layer_3 : l1;
    const MwLayer &l4 = s.layer_4 ? *s.layer_4 : l1;
    const MwLayer &l6 = s.layer_6 ? *s.layer_6 : l1;
    const MwLayer &l7 = s.layer_7 ? *s.layer_7 : l6;
    const int64_t pitch = s.unit.pitch;
    const int64_t n1 = s.normal_passes;
    auto top_of = [&](int64_t q) { return layer_head_top(l1, l1.first_top, q); };
    // True when the last nozzle of layer 1's pass q lies on or beyond the first head top of the
    // footer layer.
    auto reaches = [&](int64_t q) {
        const MwRange r = l4.ranges[floor_mod(layer_step(l1, q), l4.step_count)];
        return top_of(q) + pitch * (r.end - 1) >= l2.first_top;
    };
    if (n1 <= 1 || !reaches(n1)) return;
    int64_t first = -1;
    // Looks back for the last normal pass that does not reach the footer, so that the loops below
    // start with the pass after it. If every pass down to 1 reaches, nothing is adjusted.
    for (int64_t q = n1 - 1; q >= 1; --q)
        if (!reaches(q)) {
            first = q;
            break;
        }
    if (first < 0) return;
    const int32_t count = s.footer_passes;
    for (int64_t q = first + 1; top_of(q) <= l1.last_top; ++q) {
        const int64_t t = top_of(q);
        const int16_t h = layer_hpos(l1, q), h2 = layer_hpos2(l1, q);
        bool shared = false;
        // This walk has no pass limit and ends once the head top goes beyond last_top or a match
        // is found, so layer 6's feeds must carry the head forward.
        walk(l6, l6.first_top, INT64_MAX, [&](int64_t r, int64_t u, int32_t) {
            shared = layer_hpos(l6, r) == h && layer_hpos2(l6, r) != h2 && aligned(u, t, pitch);
            return !shared;
        });
        // A pass that shares its offset and nozzle grid with a layer 6 pass of another hpos2 is
        // left to the second loop, which takes the two together.
        if (shared) continue;
        const MwRange r3 = l3.ranges[floor_mod(layer_step(l1, q), l3.step_count)];
        MLE_UpdateNozzle(s.footer_table, count, static_cast<int32_t>(pitch), l2, t + pitch * r3.first, h, h2);
    }
    if (s.mwsw_passes >= mle.resource->repeat_period) return;
    walk(l6, l6.first_top, INT64_MAX, [&](int64_t r, int64_t u, int32_t step) {
        const int16_t h = layer_hpos(l6, r), h2 = layer_hpos2(l6, r);
        int64_t b = u + pitch * l7.ranges[floor_mod(step, l7.step_count)].first;
        for (int64_t q = first + 1; top_of(q) <= l1.last_top; ++q) {
            if (layer_hpos(l1, q) == h && layer_hpos2(l1, q) != h2 && aligned(top_of(q), u, pitch)) {
                const MwRange r4 = l4.ranges[floor_mod(layer_step(l1, q), l4.step_count)];
                // Where a layer 1 pass shares the rasters, the footer may start no earlier than
                // the end of that pass's layer 4 range, hence the larger of the two rasters.
                b = std::max(b, top_of(q) + pitch * r4.end);
                break;
            }
        }
        MLE_UpdateNozzle(s.footer_table, count, static_cast<int32_t>(pitch), l2, b, h, h2);
        return true;
    });
}

} // namespace

int32_t MLE_MakePositioningRecord(MleScheduler &mle)
{
    Schedule &s = mle.schedule;
    const MleResourceData &res = *mle.resource;
    if (!res.positioning_enable) {
        // A null record is what later steps test to tell that positioning is off.
        s.positioning = nullptr;
        return 0;
    }
    PositioningRecord *p = s.positioning = alloc_array<PositioningRecord>(*mle.services, 1);
    if (!p) return MLE_ERR_BUILD_ALLOC;
    p->cycle_length = static_cast<int8_t>(res.positioning_kind);
    const MwLayer *y = nullptr;
    int32_t c3 = 0;
    for (int32_t i = 0; i < s.unit.layer_count; ++i)
        if (s.layer_array[i].kind % 20 == 3) {
            // The last layer of this kind supplies the feeds and range, while the count of such
            // layers divides the repeat period. Without one, layer 0 is used as a single layer.
            y = &s.layer_array[i];
            ++c3;
        }
    if (!y) {
        y = &s.layer_array[0];
        c3 = 1;
    }
    int32_t per = res.repeat_period / c3;
    if (per <= 0) per = 1;
    int16_t sum = 0;
    for (int32_t i = 0; i < per; ++i) sum = static_cast<int16_t>(sum + y->feeds[i % y->step_count]);
    const int32_t pitch = s.unit.pitch;
    const int32_t width = y->ranges[0].end - y->ranges[0].first;
    // Compares the height the range covers with the paper fed over the period. With pitch 4 and
    // width 100, feeds adding up to 360 give v = 10: split 10, rest 90, kind 2. Feeds adding up to
    // 440 give v = -10: split 90, rest 10, kind 3. An exact fit gives v = 0 and falls under kind 3
    // with no rest.
    const int16_t v = static_cast<int16_t>(static_cast<int16_t>(pitch * width - sum) / pitch);
    if (v > 0) {
        p->split_size = v;
        p->rest = static_cast<int16_t>(width - v);
        p->split_kind = 2;
    } else {
        p->split_size = static_cast<int16_t>(width + v);
        p->rest = static_cast<int16_t>(-v);
        p->split_kind = 3;
    }
    return 0;
}

void MLE_MakeDummyHeadTable(DummyEntry *table, int32_t rows, MwLayer *const *list, int32_t columns, int64_t pass)
{
    for (int32_t i = 0; i < columns; ++i) {
        const MwLayer &x = *list[i];
        // Row m stands for pass + m and column i for layer i. Step, hpos and hpos2 repeat with
        // lengths of their own, so each has its own index and wraps separately: a cycle of 4
        // offsets from start 0 at pass 7 reads 3, 0, 1 and so on.
        int64_t j = layer_step(x, pass);
        int64_t l = floor_mod(pass + x.hpos_start, x.hpos_count);
        int64_t k = floor_mod(pass + x.hpos2_start, x.hpos2_count);
        for (int32_t m = 0; m < rows; ++m) {
            table[m * columns + i] = {x.ranges[j].first, x.ranges[j].end, static_cast<uint8_t>(x.hpos[l]),
                                      static_cast<uint8_t>(x.hpos2[k])};
            j = (j + 1) % x.step_count;
            l = (l + 1) % x.hpos_count;
            k = (k + 1) % x.hpos2_count;
        }
    }
}

// Claims the rasters from b up to c and returns the index of the entry that starts on b, or -1
// with row untouched when there is none. The table is changed on a hit, so this is not a plain
// lookup and the order of calls decides who gets a raster.
int32_t MLE_SearchNozzle(Schedule &s, int32_t rows, int32_t columns, int64_t pass, int64_t b, int64_t c, int32_t key,
                         int64_t shift, int32_t *row)
{
    const int64_t pitch = s.unit.pitch;
    int32_t answer = -1;
    // An entry that ends before raster c is used up and the search goes on
    // with the entry that starts where it ends.  Each round uses up one entry,
    // so the rounds end.
    for (;;) {
        int32_t t = 0, k = 0;
        int64_t g = 0;
        if (!find_entry(s, rows, columns, pass, b, key, shift, &t, &k, &g)) return answer;
        DummyEntry &e = s.dummy_head_table[t * columns + k];
        if (answer < 0) {
            answer = t * columns + k;
            *row = t;
        }
        // q is raster c as a nozzle of this entry's pass. With head top 100, pitch 4 and c = 160,
        // q is 15, so an entry covering 5 to 20 keeps 15 to 20. The division is exact because
        // callers give b and c on one nozzle grid.
        const int64_t q = (c - g) / pitch;
        if (q <= e.end) {
            e.first = static_cast<int16_t>(q);
            return answer;
        }
        e.first = e.end;
        b = g + pitch * e.end;
        // A search begun with key 0 is tied to the first entry's offset from here on, so one pass
        // does not gather rasters of different offsets.
        key = e.hpos;
    }
}

void MLE_SetOffsetPatterns(const Schedule &s, int32_t period, int8_t *hpos, int32_t stride, int32_t count)
{
    const MwLayer *l1 = s.layer_1;
    const MwLayer *l21 = s.layer_21;
    const uint16_t flags = s.unit.unit_flags;
    if (!l1 || !(flags & 0xC000) || period <= 0) return;
    // The stride is in bytes, since the offsets sit inside larger table entries.
    auto at = [&](int64_t j) -> int8_t & { return *(hpos + j * stride); };
    // With a period of 8, half is 4, grp is 2 and blocks is 2. Under flag 0x8000, layer 1 fills
    // places 0 to 3 and layer 21 places 4 to 7; otherwise they alternate by group, layer 1 taking
    // 0, 1, 4, 5 and layer 21 taking 2, 3, 6, 7.
    const int32_t half = period / 2;
    const int32_t grp = std::max(period / 4, 1);
    const int32_t blocks = std::max(half / grp, 1);
    const int64_t ph = int64_t(period) + s.normal_passes - half;
    auto set = [&](int64_t j, const MwLayer &l, int64_t x) {
        // The head 1 cycle is read at head 0's index, kept inside its own cycle.
        const int64_t idx = floor_mod(x + l1->hpos_start, l1->hpos_count);
        // A table shorter than one period takes just the places it has.
        if (j < count) at(j) = static_cast<int8_t>(l.hpos[idx % l.hpos_count]);
    };
    for (int32_t r = 0; r < blocks; ++r)
        for (int32_t l = 0; l < grp; ++l) {
            const int64_t x = ph + int64_t(r) * grp + l;
            if (flags & 0x8000) {
                set(int64_t(r) * grp + l, *l1, x);
                if (l21) set(int64_t(blocks) * grp + int64_t(r) * grp + l, *l21, x);
            } else {
                set(2 * int64_t(grp) * r + l, *l1, x);
                if (l21) set(2 * int64_t(grp) * r + grp + l, *l21, x);
            }
        }
    // Beyond the first period the pattern repeats; going upward, the source place has already been
    // settled.
    for (int64_t j = period; j < count; ++j) at(j) = at(j % period);
}

void MLE_UpdateNozzle(FooterEntry *table, int32_t count, int32_t pitch, const MwLayer &l, int64_t b, int16_t hpos,
                      int16_t hpos2)
{
    // Changes at most one entry: the first non-empty one with the same hpos, another hpos2 and a
    // head top aligned with b. Its first nozzle can only go down, and not below 0: with top 200,
    // pitch 4 and b = 240, a first nozzle of 25 becomes 10.
    walk(l, l.first_top, count, [&](int64_t j, int64_t top, int32_t) {
        FooterEntry &e = table[j];
        if (e.hpos != hpos || e.hpos2 == hpos2 || e.first >= e.end || !aligned(b, top, pitch)) return true;
        e.first = static_cast<int16_t>(std::min<int64_t>(e.first, std::max<int64_t>((b - top) / pitch, 0)));
        return false;
    });
}

int32_t MLE_CloseFooter(MleScheduler &mle)
{
    Schedule &s = mle.schedule;
    const IracServices &sv = *mle.services;
    const MwLayer &l2 = *s.layer_2;
    const int64_t pitch = s.unit.pitch;
    const int64_t page = s.page_length;
    const int64_t o2 = mle.used_line_offset[mle.plane_line[mle.lowest_plane]];
    const int64_t z = mle.plane_nozzle_shift[mle.lowest_plane];
    int64_t last = -1;
    // Finds the last pass whose first printing nozzle still lands on the page, with the lowest
    // plane's line offset and nozzle shift applied. Empty passes before it are kept, as the pass
    // numbers index the table.
    walk(l2, l2.first_top + o2, s.footer_passes, [&](int64_t j, int64_t top, int32_t) {
        const FooterEntry &e = s.footer_table[j];
        if (e.first < e.end && top + pitch * (e.first + z) < page) last = j;
        return true;
    });
    // At least one footer pass remains even when none prints on the page.
    s.footer_passes = last >= 0 ? static_cast<int32_t>(last + 1) : 1;
    PositioningRecord *p = s.positioning;
    if (!p) return 0;
    const int32_t m_passes = s.footer_passes;
    // Offsets 1, 2, 3, ... that occur without a gap get counters.
    bool present[128] = {};
    for (int32_t j = 0; j < m_passes; ++j)
        if (s.footer_table[j].hpos >= 1) present[s.footer_table[j].hpos] = true;
    // Counting stops at the first gap: offsets 1, 2 and 4 give m = 2, and offset 4 gets no
    // counter.
    int32_t m = 0;
    while (m + 1 < 128 && present[m + 1] && m < m_passes) ++m;
    int32_t *counters = nullptr;
    if (m > 0) {
        // There is one counter for each offset and each head position modulo the pitch. They are
        // read before anything is stored in them, so they rely on alloc_array giving zeroed
        // memory.
        counters = alloc_array<int32_t>(sv, uint64_t(pitch) * m);
        if (!counters) return MLE_ERR_BUILD_ALLOC;
    }
    p->footer_flags = alloc_array<uint8_t>(sv, m_passes);
    if (!p->footer_flags) {
        release(sv, counters);
        return MLE_ERR_BUILD_ALLOC;
    }
    const int32_t lambda = p->cycle_length;
    int16_t r = 0;
    for (int32_t j = 0; j < m_passes; ++j) {
        const int32_t h = s.footer_table[j].hpos;
        if (h < 1) continue;
        // An offset beyond the counted ones has no counter and no flag.
        if (h <= m) {
            int32_t &counter = counters[pitch * (h - 1) + floor_mod(r, pitch)];
            // The counter runs 1 up to lambda, then 0, and starts over. With lambda 3 it goes 1,
            // 2, 3, 0, 1 and the flags are 1, 0, 0, 1, 1.
            counter = counter + 1 > lambda ? 0 : counter + 1;
            p->footer_flags[j] = counter < lambda - 1 ? 1 : 0;
        }
        r = static_cast<int16_t>(r + l2.feeds[layer_step(l2, j)]);
    }
    release(sv, counters);
    return 0;
}

// On an error return the tables made so far stay attached to the schedule; nothing is released
// here.
int32_t MLE_MakeEndOfPageTables(MleScheduler &mle, int64_t low)
{
    Schedule &s = mle.schedule;
    const IracServices &sv = *mle.services;
    if (!s.layer_2) return MLE_ERR_UNIT;
    s.footer_table = alloc_array<FooterEntry>(sv, s.footer_passes);
    if (!s.footer_table) return MLE_ERR_BUILD_ALLOC;
    if (s.dummy_head_passes < 1 || s.dummy_head_count < 1) return MLE_ERR_NO_DUMMY_HEAD;
    s.dummy_head_table = alloc_array<DummyEntry>(sv, uint64_t(s.dummy_head_passes) * uint64_t(s.dummy_head_count));
    if (!s.dummy_head_table) return MLE_ERR_BUILD_ALLOC;
    int32_t st = 0;
    // The order of the tests decides: layer 10 wins over layer 6, and positioning shapes the
    // footer here only when neither is present.
    if (s.layer_10)
        st = ftrans_branch(mle, low);
    else if (s.layer_6)
        mwsw_branch(mle, low);
    else if (s.positioning)
        plain_positioning(mle, low);
    else
        make_footer_table(mle, nullptr, s.normal_passes, low);
    if (st != 0) return st;
    // The searches are finished, so the dummy table and the layer list go. The list was made
    // before this call, so a second call needs a new one.
    release(sv, s.dummy_head_table);
    release(sv, s.dummy_head_layers);
    // Comes last because it shortens footer_passes, which the branches use as the length of the
    // footer table.
    return MLE_CloseFooter(mle);
}

} // namespace irac
