/*
 * Builds the nozzle table of one print pass. MLE_BuildHeadTable turns a pass number into a section
 * and a pass within it, then runs that section's builder over the schedule's layers in array
 * order. The pass's own layer sets head top, offsets and used nozzles; other layers compare their
 * passes with that state and turn shared nozzles off or into masked ones, so the own layer has to
 * be listed before those that depend on it. At the end the used range is tightened or, in repeat
 * mode, the folded pass's table is shifted onto the real pass. MLE_SetVPos reads the result, so it
 * runs after a build.
 */
#include "passengine/mle_head_table.h"

#include <algorithm>

#include "passengine/mle_schedule.h"

namespace irac {
namespace {

// One build: the pass's head top P, the pitch and the nozzle count.
struct Build {
    MleScheduler &m;
    Schedule &s;
    HeadTable &h;
    int64_t P;
    int64_t p;
    int32_t N;

    // Nozzle n of the pass lies on raster P + p * n. A pass whose head top is past the last
    // nozzle's raster shares nothing with this one, so walks end there or at the layer's last head
    // top, whichever comes first.
    int64_t full_end(const MwLayer &l) const { return std::min<int64_t>(l.last_top, P + p * (N - 1)); }
    // The same bound taken at the last used nozzle. used_end is exclusive and grows as layers are
    // appended; before the first append it is 0, which puts the bound at P - p or lower.
    int64_t used_end(const MwLayer &l) const { return std::min<int64_t>(l.last_top, P + p * (h.used_end - 1)); }
    // A kind packs two numbers: kind / 20 is the head and kind % 20 the role. Kind 23, for
    // example, is role 3 on head 1.
    HeadPassEntry &entry(const MwLayer &l) const { return h.head_pass_entries[l.kind / 20]; }
    // P and the table's head top have to change together, because the raster comparisons start
    // from P while later readers take pass_head_top.
    void set_top(int64_t top)
    {
        P = top;
        h.pass_head_top = static_cast<int32_t>(top);
    }
    // A layer that cannot reach the pass at all.
    bool out_of_reach(const MwLayer &l) const
    {
        // With p = 4, N = 11 and P = 100 a pass spans 40 rasters, so a layer is out when its first
        // head top is above 140 or its last one below 60.
        return l.first_top > P + p * (N - 1) || int64_t(l.last_top) + p * (N - 1) < P;
    }
};

int16_t head_of(const MwLayer &l)
{
    return static_cast<int16_t>(l.kind / 20);
}

int16_t step_mask(const MwLayer &l, int32_t step, int16_t current)
{
    // Without a mask list the nozzle keeps the mask it has; callers hand in nozzle_mask[n] for
    // that.
    return l.mask_index_given ? l.mask_index[step] : current;
}

void mark(HeadTable &h, int32_t n, uint8_t code, int32_t row, int16_t head, int16_t mask)
{
    h.nozzle_code[n] = code;
    h.nozzle_row[n] = row;
    h.nozzle_head[n] = head;
    h.nozzle_mask[n] = mask;
}

void clear(HeadTable &h, int32_t n)
{
    mark(h, n, MLE_CODE_NONE, 0, 0, -1);
}

bool aligned(const Build &b, int64_t top)
{
    // Passes share rasters when their head tops differ by a multiple of the pitch. With p = 4,
    // tops 100 and 92 line up, while 100 and 94 interleave.
    return floor_mod(top - b.P, b.p) == 0;
}

// The nozzles of the current pass that a pass at head top `top` printing
// [f, e) covers, with their offsets in that range; nothing unless aligned.
template <class Fn>
void cover(const Build &b, int64_t top, int64_t f, int64_t e, Fn &&fn)
{
    if (!aligned(b, top)) return;
    // j0 is where the range's first nozzle lands in the current pass. With P = 100, p = 4, top =
    // 108 and the range [3, 6), j0 is 5, so fn gets nozzles 5, 6, 7 with offsets 0, 1, 2.
    const int64_t j0 = (top - b.P) / b.p + f;
    // For a range that starts before nozzle 0, k skips the part outside but still counts from the
    // range start: with j0 = -1 the first call is nozzle 0 with offset 1. Mask rows depend on
    // this.
    for (int64_t k = std::max<int64_t>(0, -j0); k < e - f; ++k) {
        const int64_t n = j0 + k;
        if (n >= b.N) break;
        fn(static_cast<int32_t>(n), static_cast<int32_t>(k));
    }
}

// Walks a layer's passes i with head tops T while T <= end and fn says go on.
// A late walk starts at the first pass that can still reach the current pass
// (head top at or below P - p(N - 1)), skipping whole cycles first; the pass
// numbers count the skipped passes.
template <class Fn>
void walk(const Build &b, const MwLayer &l, int64_t end, bool late, Fn &&fn)
{
    int64_t i = 0, top = l.first_top;
    // e is the lowest head top from which the last nozzle still reaches raster P.
    const int64_t e = b.P - b.p * (b.N - 1);
    if (late && top < e) {
        // Whole cycles are skipped by division, the rest step by step. With e = 60, first_top = 0,
        // a cycle of 3 steps and a feed of 25 per cycle, q is 2, so the walk resumes at pass 6
        // with head top 50.
        const int64_t q = (e - top) / l.cycle_feed;
        i = q * l.step_count;
        top += q * l.cycle_feed;
        while (top < e) top += l.feeds[layer_step(l, i++)];
    }
    // The feed of step i is added after pass i has been handled, so i and top stay paired. A pass
    // exactly on `end` is still visited.
    for (; top <= end; top += l.feeds[layer_step(l, i++)])
        if (!fn(i, top)) return;
}

// MakeLayerAppend: the layer's own nozzles of its pass m.
void append(Build &b, const MwLayer &l, int64_t m, uint8_t code, int16_t head)
{
    const int32_t s = layer_step(l, m);
    // A layer that prints whole defines the pass: its head top and offsets become the reference
    // for the layers after it. Layers appended with a mask code leave both alone.
    if (code == MLE_CODE_WHOLE) {
        b.set_top(layer_head_top(l, l.first_top, m));
        b.h.head_pass_entries[head].hpos = layer_hpos(l, m);
        b.h.head_pass_entries[head].hpos2 = layer_hpos2(l, m);
    }
    const MwRange r = l.ranges[s];
    // An empty range must not widen the used range, but head top and offsets have been set by
    // then.
    if (r.first >= r.end) return;
    b.h.used_first = std::min(b.h.used_first, r.first);
    b.h.used_end = std::max(b.h.used_end, r.end);
    for (int32_t n = r.first; n < r.end; ++n)
        mark(b.h, n, code, n - r.first, head, step_mask(l, s, b.h.nozzle_mask[n]));
}

// MakeLayerUpdate: later passes of the layer on the same offset take the raster.
void update(Build &b, const MwLayer &l)
{
    // Compares against the offset recorded for the layer's head, so the pass's own layer must have
    // been appended first.
    const int16_t hpos = b.entry(l).hpos;
    walk(b, l, b.used_end(l), true, [&](int64_t i, int64_t top) {
        // The latest pass on a raster and offset is the one that prints it. Nozzles that already
        // carry a mask code are kept, since their raster is shared on purpose.
        if (top > b.P && layer_hpos(l, i) == hpos) {
            const MwRange r = l.ranges[layer_step(l, i)];
            cover(b, top, r.first, r.end, [&](int32_t n, int32_t) {
                if (b.h.nozzle_code[n] == MLE_CODE_WHOLE) b.h.nozzle_code[n] = MLE_CODE_NONE;
            });
        }
        return true;
    });
}

// MakeLayerPOL, and the second-upper overlap step (`pass_bias` -n2).
void pol(Build &b, const MwLayer &l, uint8_t code, int64_t pass_bias = 0)
{
    const int16_t head = head_of(l);
    const int16_t hpos = b.h.head_pass_entries[head].hpos;
    walk(b, l, b.used_end(l), true, [&](int64_t i, int64_t top) {
        // A second mask pairs with a later pass, so passes at or before P are passed over. A first
        // mask accepts passes on either side of P.
        if (layer_hpos(l, i) != hpos || (code == MLE_CODE_MASK_SECOND && top <= b.P)) return true;
        const int32_t s = layer_step(l, i);
        bool marked = false;
        cover(b, top, l.ranges[s].first, l.ranges[s].end, [&](int32_t n, int32_t k) {
            // Nozzles already masked keep the partner they got first. A nozzle leaves the whole
            // state here, so a second matching pass finds nothing to do on it.
            if (b.h.nozzle_code[n] != MLE_CODE_WHOLE) return;
            mark(b.h, n, code, k, head, step_mask(l, s, b.h.nozzle_mask[n]));
            marked = true;
        });
        // Keeps the number of the last pass in the walk that marked a nozzle; the closing steps
        // derive the parity from it.
        if (marked) (code == MLE_CODE_MASK_FIRST ? b.h.pol_pass_no : b.h.pol_pass_no2) = int32_t(i + pass_bias);
        return true;
    });
}

// The normal layer and the priority layer's partner, found in one scan;
// `stop_at_cycle` ends the scan at the pass-cycle layer.
struct Partners {
    const MwLayer *normal = nullptr;
    const MwLayer *partner = nullptr;
};
Partners find_partners(const Schedule &s, bool cycle_partner)
{
    Partners r;
    for (int32_t i = 0; i < s.unit.layer_count; ++i) {
        const MwLayer &l = s.layer_array[i];
        // Kinds 1 and 3 are compared in full, so they match head 0 alone, while role 4 matches on
        // any head and the last one found wins. The scan breaks at kind 3, so a normal layer
        // listed after it is not found and the callers then do nothing.
        if (l.kind == 1) r.normal = &l;
        if (l.kind == 3 && cycle_partner) {
            r.partner = &l;
            break;
        }
        if (!cycle_partner && l.kind % 20 == 4) r.partner = &l;
    }
    return r;
}

// MakeLayerPOLPriority: an overlap-priority layer takes its nozzles from the
// ordinary overlap marks, walking the normal layer's passes.
void pol_priority(Build &b, const MwLayer &l, uint8_t code)
{
    if (b.out_of_reach(l)) return;
    const Partners pr = find_partners(b.s, code == MLE_CODE_MASK_SECOND);
    if (!pr.normal) return;
    const MwLayer &nl = *pr.normal;
    const int16_t head = head_of(l);
    const int64_t d = int64_t(l.first_top) - nl.first_top;
    int64_t q = d / nl.cycle_feed;
    // Rounds the division down for a layer that starts before the normal layer. With d = -10 and a
    // cycle feed of 100, q becomes -1 and the search starts one cycle early instead of past the
    // layer's start.
    if (d < 0 && d % nl.cycle_feed != 0) --q;
    int64_t n = q * nl.step_count;
    int64_t g = nl.first_top + q * nl.cycle_feed;
    while (g < l.first_top) g += nl.feeds[layer_step(nl, n++)];
    const int64_t end = b.full_end(l);
    // Two pass numbers run side by side: n counts in the normal layer and picks offsets and the
    // partner's step, w counts from this layer's first pass and picks its own step.
    for (int64_t w = 0; g <= end; g += nl.feeds[layer_step(nl, n++)], ++w) {
        const int32_t s = layer_step(l, w);
        if (l.hpos[floor_mod(n + l.hpos_start, l.hpos_count)] != b.h.head_pass_entries[head].hpos) continue;
        if (code == MLE_CODE_MASK_SECOND && b.P >= g) continue;
        if (!aligned(b, g)) continue;
        const int64_t f = l.ranges[s].first, e = l.ranges[s].end;
        const int64_t j0 = (g - b.P) / b.p + f;
        const int64_t j = std::max<int64_t>(j0, 0);
        const int64_t a = std::min<int64_t>(b.N, j0 + e - f);
        const int64_t uf = b.h.used_first, ue = b.h.used_end;
        // Skips a pass whose range does not meet the used range, so that nozzles the pass does not
        // use are not switched on.
        if (!((uf < j || uf < a) && (j < ue || a < ue))) continue;
        int64_t limit = 0;
        if (pr.partner) {
            const MwLayer &pl = *pr.partner;
            const MwRange r = pl.ranges[floor_mod(n + pl.step_start, pl.step_count)];
            // The partner's range in nozzles of the current pass, from t up to limit. The ordinary
            // overlap it marked there is wider or placed differently, so leftovers on both sides
            // of the priority range are cleared below.
            const int64_t t = (g - b.P) / b.p + r.first;
            limit = std::min<int64_t>(b.N, r.end + t - r.first);
            // First-mask leftovers are cleared before the priority range, second-mask leftovers
            // after it. Codes of the other kind on either side stay.
            for (int64_t x = std::max<int64_t>(t, 0); x < j && x < b.N; ++x)
                if (b.h.nozzle_code[x] == MLE_CODE_MASK_FIRST) clear(b.h, int32_t(x));
        }
        // Rows count from the start of the layer's range, also when that start lies before nozzle
        // 0.
        int32_t k = static_cast<int32_t>(std::max<int64_t>(-j0, 0));
        // Overwrites whatever code the nozzle had, unlike pol, which touches whole nozzles alone.
        for (int64_t x = j; x < a; ++x) mark(b.h, int32_t(x), code, k++, head, step_mask(l, s, b.h.nozzle_mask[x]));
        if (pr.partner)
            for (int64_t x = std::max<int64_t>(a, 0); x < limit; ++x)
                if (b.h.nozzle_code[x] == MLE_CODE_MASK_SECOND) clear(b.h, int32_t(x));
        if (j < a) (code == MLE_CODE_MASK_FIRST ? b.h.pol_pass_no : b.h.pol_pass_no2) = int32_t(n);
    }
}

// MakeLayerPOLAppend: an overlap-priority layer marks its range directly in
// the normal section.
void pol_append(Build &b, const MwLayer &l, uint8_t code, int64_t m)
{
    // The layer has no pass at this head top, so the marks of the ordinary overlap layers stand.
    if (b.P < l.first_top || b.P > l.last_top) return;
    // The partner here is the ordinary layer with the same mask code: kind 3 for the first mask,
    // role 4 for the second. pol_priority chooses the other way round, because it looks at the
    // passes on the far side of the overlap.
    const Partners pr = find_partners(b.s, code == MLE_CODE_MASK_FIRST);
    if (!pr.normal) return;
    const MwLayer &nl = *pr.normal;
    int64_t g = 0;
    if (l.first_top > nl.first_top) {
        // g is the normal pass on which this layer starts. With both layers cycling and g = 10,
        // normal pass 12 uses this layer's step 2.
        const int64_t q = (int64_t(l.first_top) - nl.first_top) / nl.cycle_feed;
        g = q * nl.step_count;
        for (int64_t top = nl.first_top + q * nl.cycle_feed; top < l.first_top; ++g) top += nl.feeds[layer_step(nl, g)];
    }
    // m - g turns the normal pass number into the layer's own pass number.
    const int16_t head = head_of(l);
    const int32_t s = layer_step(l, m - g);
    const int32_t f = l.ranges[s].first, e = l.ranges[s].end;
    const int16_t mask = l.mask_index_given ? l.mask_index[s] : -1;
    auto span = [&](int32_t from, int32_t to, uint8_t c, bool rows) {
        for (int32_t n = std::max(from, 0); n < to && n < b.N; ++n)
            mark(b.h, n, c, rows ? n - f : 0, head, rows ? mask : int16_t(-1));
    };
    if (!pr.partner) {
        span(f, e, code, true);
        return;
    }
    const MwRange r = pr.partner->ranges[floor_mod(m + pr.partner->step_start, pr.partner->step_count)];
    const int32_t o = r.first, t = r.end;
    // Nozzles of the partner's range that the priority range leaves out go back to printing whole.
    // With own range [10, 14) and partner range [8, 16), nozzles 10 to 13 get the mask with rows 0
    // to 3, and 8, 9, 14 and 15 print whole with row 0 and mask -1.
    span(f, std::max(e, o), code, true);
    if (o < f) span(o, f, MLE_CODE_WHOLE, false);
    span(std::max(e, o), t, MLE_CODE_WHOLE, false);
}

// MakeLayerFTransPOL: first-mask overlap against the F-trans passes.
void ftrans_pol(Build &b, const MwLayer &l)
{
    const int16_t head = head_of(l);
    const int16_t hpos = b.h.head_pass_entries[head].hpos;
    walk(b, l, b.used_end(l), false, [&](int64_t i, int64_t top) {
        // Table entry i describes pass i of the layer, so the walk ends where the table does.
        if (i >= b.s.ftrans_passes || !b.s.ftrans_table) return false;
        const FtransEntry &e = b.s.ftrans_table[i];
        if (e.hpos != hpos) return true;
        bool marked = false;
        cover(b, top, e.overlap_first, e.overlap_end, [&](int32_t n, int32_t k) {
            if (b.h.nozzle_code[n] != MLE_CODE_WHOLE) return;
            mark(b.h, n, MLE_CODE_MASK_FIRST, k, head, e.mask);
            marked = true;
        });
        // F-trans passes are numbered after the normal ones; ftrans_pass uses the same numbering
        // for pol_pass_no2.
        if (marked) b.h.pol_pass_no = int32_t(i + b.s.normal_passes);
        return true;
    });
}

// The MW/SW family's late walk: nothing without MW/SW passes or when the
// layer cannot reach the pass.
template <class Fn>
void mwsw_walk(Build &b, const MwLayer &l, int64_t end, bool limited, Fn &&fn)
{
    if (b.s.mwsw_passes <= 0 || b.out_of_reach(l)) return;
    walk(b, l, end, true, [&](int64_t i, int64_t top) {
        // The limit is on the pass number, because a layer's head tops can run on beyond the
        // passes the section has.
        if (limited && i >= b.s.mwsw_passes) return false;
        return fn(i, top);
    });
}

int64_t mwsw_end(const Build &b, const MwLayer &l, int64_t o)
{
    return std::min<int64_t>(b.P + b.p * (b.N - 1), l.last_top - o);
}

// MakeLayerMWSWPOL.
void mwsw_pol(Build &b, const MwLayer &l, uint8_t code, int64_t o)
{
    const int16_t head = head_of(l);
    const HeadPassEntry &he = b.h.head_pass_entries[head];
    mwsw_walk(b, l, mwsw_end(b, l, o), true, [&](int64_t i, int64_t top) {
        // Same first offset but a different second one means the two passes share the raster
        // between them. The pass itself is excluded by its head top.
        if (layer_hpos(l, i) == he.hpos && layer_hpos2(l, i) != he.hpos2 && top != b.P) {
            const int32_t s = layer_step(l, i);
            cover(b, top, l.ranges[s].first, l.ranges[s].end, [&](int32_t n, int32_t k) {
                // Masked nozzles are overwritten too, so among several matching passes the last
                // one in the walk decides.
                if (b.h.nozzle_code[n] != MLE_CODE_NONE)
                    mark(b.h, n, code, k, head, step_mask(l, s, b.h.nozzle_mask[n]));
            });
        }
        return true;
    });
}

// Gives the covered nozzles that print whole or through a mask code v.
void recode(Build &b, int64_t top, int64_t first, int64_t end, uint8_t v)
{
    cover(b, top, first, end, [&](int32_t n, int32_t) {
        const uint8_t c = b.h.nozzle_code[n];
        // Depends on the numeric order of the codes: the whole code and both mask codes must stay
        // one block with no other code between them.
        if (c >= MLE_CODE_WHOLE && c <= MLE_CODE_MASK_SECOND) b.h.nozzle_code[n] = v;
    });
}

// MakeLayerMWSWUpdate.
void mwsw_update(Build &b, const MwLayer &l, int64_t o)
{
    const HeadPassEntry &he = b.entry(l);
    mwsw_walk(b, l, mwsw_end(b, l, o), true, [&](int64_t i, int64_t top) {
        if (layer_hpos(l, i) == he.hpos && layer_hpos2(l, i) != he.hpos2 && top != b.P) {
            const MwRange r = l.ranges[layer_step(l, i)];
            recode(b, top, r.first, r.end, MLE_CODE_MWSW_PENDING);
        }
        return true;
    });
}

// MakeLayerNormalUpdate.
void normal_update(Build &b, const MwLayer &l)
{
    const HeadPassEntry &he = b.entry(l);
    // v lives outside the walk. Once a pass with both offsets equal is found, its nozzles and
    // those of matching passes after it are switched off instead of being left pending.
    uint8_t v = MLE_CODE_MWSW_PENDING;
    mwsw_walk(b, l, b.full_end(l), false, [&](int64_t i, int64_t top) {
        if (top != b.P && layer_hpos(l, i) == he.hpos && aligned(b, top)) {
            if (layer_hpos2(l, i) == he.hpos2) v = MLE_CODE_NONE;
            const MwRange r = l.ranges[layer_step(l, i)];
            recode(b, top, r.first, r.end, v);
        }
        return true;
    });
}

// MakeLayerFooterUpdate: footer pass i described by footer table entry i.
void footer_update(Build &b, const MwLayer &l)
{
    const HeadPassEntry &he = b.entry(l);
    mwsw_walk(b, l, b.full_end(l), false, [&](int64_t i, int64_t top) {
        if (i >= b.s.footer_passes || !b.s.footer_table) return false;
        const FooterEntry &e = b.s.footer_table[i];
        if (top != b.P && e.hpos == he.hpos && e.hpos2 != he.hpos2)
            recode(b, top, e.first, e.end, MLE_CODE_MWSW_PENDING);
        return true;
    });
}

// MakeLayerMWSWPOLUpdate.
void mwsw_pol_update(Build &b, const MwLayer &l, uint8_t code, int64_t m)
{
    const int32_t s = layer_step(l, m);
    const MwRange r = l.ranges[s];
    // Settles the pending nozzles within this layer's range of pass m. Rows count from the range
    // start, so nozzle 12 of a range starting at 10 gets row 2.
    for (int32_t n = r.first; n < r.end; ++n)
        if (b.h.nozzle_code[n] == MLE_CODE_MWSW_PENDING)
            mark(b.h, n, code, n - r.first, head_of(l), step_mask(l, s, b.h.nozzle_mask[n]));
}

// Grows the used range to [first, end) and marks it whole.
void mark_whole(Build &b, int32_t first, int32_t end)
{
    first = std::max(first, 0);
    end = std::min(end, b.N);
    // A range that is empty after clamping leaves the used range as it was.
    if (first >= end) return;
    b.h.used_first = static_cast<int16_t>(std::min<int32_t>(b.h.used_first, first));
    b.h.used_end = static_cast<int16_t>(std::max<int32_t>(b.h.used_end, end));
    // Writes the code alone; row, head and mask keep the values of the reset.
    for (int32_t n = first; n < end; ++n) b.h.nozzle_code[n] = MLE_CODE_WHOLE;
}

// A pass of an end-of-page table: its offsets (sign-extended) and the head
// top of the layer's pass m.
void table_pass(Build &b, const MwLayer &l, int64_t m, int8_t hpos, int8_t hpos2)
{
    HeadPassEntry &he = b.entry(l);
    he.hpos = hpos;
    he.hpos2 = hpos2;
    b.set_top(layer_head_top(l, l.first_top, m));
}

// MakeLayerFooter.
void footer(Build &b, const MwLayer &l, int64_t m)
{
    const FooterEntry &e = b.s.footer_table[m];
    table_pass(b, l, m, e.hpos, e.hpos2);
    mark_whole(b, e.first, e.end);
}

// MakeLayerHeadsOLAppend and MakeLayerHeadsOLFooter.
void heads_overlap(Build &b, const MwLayer &l, int64_t m, bool footer_offsets)
{
    const MleResourceData &r = *b.m.resource;
    const int16_t head = head_of(l);
    // Head 0 has no head before it to overlap with, and a single head has no pair.
    if (r.head_count < 2 || head < 1) return;
    HeadPassEntry &he = b.h.head_pass_entries[head];
    // End-of-page passes take their offsets from a table, not from the layer's cycle, so head 0's
    // entry must be filled before this runs.
    if (footer_offsets) {
        he.hpos = b.h.head_pass_entries[0].hpos;
        he.hpos2 = b.h.head_pass_entries[0].hpos2;
    } else {
        he.hpos = layer_hpos(l, m);
        he.hpos2 = layer_hpos2(l, m);
    }
    const int32_t s = layer_step(l, m);
    const MwRange range = l.ranges[s];
    he.overlap_first = range.first;
    he.overlap_end = range.end;
    // Buffer head - 1 belongs to the pair of this head and the one before it.
    int16_t *buffer = b.h.overlap_buffer[head - 1];
    if (r.head_overlap[head - 1] < 1 || !buffer) return;
    // The build checked the range against the pair's overlap zone.
    const int16_t mask = l.mask_index_given ? l.mask_index[s] : -1;
    // The buffer starts at the first nozzle of the pair's overlap zone, hence the subtraction.
    // Silent nozzles are left out, so the codes must be in place by now.
    for (int32_t n = range.first; n < range.end; ++n)
        if (b.h.nozzle_code[n] != MLE_CODE_NONE) buffer[n - b.h.overlap_range[head - 1].first] = mask;
}

// SetHeadDefaultPOLNum.
void default_pol_counts(Build &b)
{
    // A count of 0 means that no overlap layer of that head set one; head 0's count then stands
    // in, so head 0 has to be counted first.
    for (int32_t i = 1; i < b.m.resource->head_count; ++i)
        if (b.h.head_pol_count[i] == 0) b.h.head_pol_count[i] = b.h.head_pol_count[0];
}

void count_overlap(Build &b, const MwLayer &l, int64_t x)
{
    int16_t &c = b.h.head_pol_count[head_of(l)];
    // The first layer with a non-empty range fixes the head's count. An empty range leaves 0, and
    // a later layer can still set it.
    if (c != 0) return;
    const MwRange r = l.ranges[layer_step(l, x)];
    c = static_cast<int16_t>(r.end - r.first);
}

void copy_head_0(Build &b)
{
    // The other heads' layers look up their own entry, so head 0's offsets are copied before they
    // are compared.
    for (int32_t i = 1; i < b.m.resource->head_count; ++i) {
        b.h.head_pass_entries[i].hpos = b.h.head_pass_entries[0].hpos;
        b.h.head_pass_entries[i].hpos2 = b.h.head_pass_entries[0].hpos2;
    }
}

// The F-trans pass step.
void ftrans_pass(Build &b, const MwLayer &l, int64_t m)
{
    const FtransEntry &e = b.s.ftrans_table[m];
    table_pass(b, l, m, e.hpos, e.hpos2);
    b.h.used_first = std::min(b.h.used_first, std::max<int16_t>(e.first, 0));
    b.h.used_end = std::max(b.h.used_end, std::min<int16_t>(e.overlap_end, static_cast<int16_t>(b.N)));
    // The entry splits into a whole part and a masked part. With first = 2, normal_end = 10 and
    // overlap_end = 14, nozzles 2 to 9 print whole and 10 to 13 get the second mask with rows 0 to
    // 3.
    for (int32_t n = std::max<int32_t>(e.first, 0); n < e.normal_end && n < b.N; ++n)
        b.h.nozzle_code[n] = MLE_CODE_WHOLE;
    const int32_t q = std::max(e.first, e.normal_end);
    for (int32_t n = std::max(q, 0); n < e.overlap_end && n < b.N; ++n)
        mark(b.h, n, MLE_CODE_MASK_SECOND, n - q, head_of(l), e.mask);
    if (q < e.overlap_end) b.h.pol_pass_no2 = int32_t(b.s.pass_cycle + m + b.s.normal_passes);
}

// The footer positioning step (kind 4 with a positioning record).
void footer_positioning(Build &b, const MwLayer &l, int64_t m)
{
    PositioningRecord &pr = *b.s.positioning;
    const int16_t head = head_of(l);
    const int16_t hpos = b.h.head_pass_entries[head].hpos;
    walk(b, l, b.used_end(l), true, [&](int64_t i, int64_t top) {
        if (layer_hpos(l, i) != hpos) return true;
        const int32_t s = layer_step(l, i);
        bool changed = false;
        int32_t last = -1;
        cover(b, top, l.ranges[s].first, l.ranges[s].end, [&](int32_t n, int32_t) {
            // Counts covered nozzles even when they are not whole, so the limit reaches the end of
            // the covered range as soon as one nozzle in it changed.
            last = n;
            if (b.h.nozzle_code[n] != MLE_CODE_WHOLE) return;
            b.h.nozzle_head[n] = head;
            b.h.nozzle_mask[n] = step_mask(l, s, b.h.nozzle_mask[n]);
            changed = true;
        });
        if (changed) {
            b.h.pol_pass_no = b.h.pol_pass_no2 = int32_t(i);
            // limit starts at the footer entry's first nozzle and only grows here. If no pass
            // matches it stays there, and the loop after the walk does nothing.
            pr.limit = std::max(pr.limit, last + 1);
            pr.limit_step = s;
        }
        return true;
    });
    const MwRange r = l.ranges[floor_mod(pr.limit_step, l.step_count)];
    const int32_t len = r.end - r.first;
    int32_t k = 0;
    // Renumbers the positioned nozzles from the top. With len = 4 and ten nozzles, the first four
    // get the first mask with rows 0 to 3, the next four the second mask with rows 0 to 3, and the
    // last two the second mask with rows 0 and 1.
    for (int32_t n = std::max<int32_t>(b.s.footer_table[m].first, 0); n < pr.limit && n < b.N; ++n, ++k) {
        // Keeps the modulo below from dividing by zero when the step prints nothing.
        if (len <= 0)
            mark(b.h, n, MLE_CODE_MASK_SECOND, 0, b.h.nozzle_head[n], b.h.nozzle_mask[n]);
        else if (k < len)
            mark(b.h, n, MLE_CODE_MASK_FIRST, k, b.h.nozzle_head[n], b.h.nozzle_mask[n]);
        else
            mark(b.h, n, MLE_CODE_MASK_SECOND, (k - len) % len, b.h.nozzle_head[n], b.h.nozzle_mask[n]);
    }
}

void closing_pol(Build &b, int32_t k)
{
    if (b.h.pol_pass_no == -1) return;
    // The parity is taken before k is added. One cycle on flips the parity, so 1 minus the old
    // value is already that of the new number.
    b.h.pol_parity = static_cast<int16_t>(1 - MLE_PolParity(b.h.pol_pass_no, k));
    b.h.pol_pass_no += k;
}

void upper_closing(Build &b, int32_t k)
{
    default_pol_counts(b);
    if (b.h.pol_pass_no2 != -1) b.h.pol_parity = static_cast<int16_t>(1 - MLE_PolParity(b.h.pol_pass_no2, k));
}

// The layers of the schedule in array order.
template <class Fn>
void each_layer(Build &b, Fn &&fn)
{
    for (int32_t i = 0; i < b.s.unit.layer_count; ++i) fn(b.s.layer_array[i], b.s.layer_array[i].kind % 20);
}

void first_upper(Build &b, int64_t m)
{
    const int32_t n2 = b.s.second_upper_passes;
    each_layer(b, [&](const MwLayer &l, int32_t k) {
        switch (k) {
        case 0:
            append(b, l, m, MLE_CODE_WHOLE, head_of(l));
            update(b, l);
            copy_head_0(b);
            break;
        case 1:
        case 9: update(b, l); break;
        case 3:
            pol(b, l, MLE_CODE_MASK_SECOND);
            count_overlap(b, l, m);
            break;
        case 11:
            // Second-upper passes are numbered backwards from normal pass 0: with n2 = 3, pass 1
            // counts as -2. second_upper stores its own number the same way.
            pol(b, l, MLE_CODE_MASK_SECOND, -int64_t(n2));
            count_overlap(b, l, m);
            break;
        case 13: pol_priority(b, l, MLE_CODE_MASK_SECOND); break;
        case 15: heads_overlap(b, l, m, false); break;
        default: break;
        }
    });
    upper_closing(b, b.s.pass_cycle);
}

void second_upper(Build &b, int64_t m)
{
    each_layer(b, [&](const MwLayer &l, int32_t k) {
        switch (k) {
        case 1: update(b, l); break;
        case 3:
            pol(b, l, MLE_CODE_MASK_SECOND);
            count_overlap(b, l, m);
            break;
        case 9:
            append(b, l, m, MLE_CODE_WHOLE, head_of(l));
            update(b, l);
            copy_head_0(b);
            break;
        case 11: append(b, l, m, MLE_CODE_MASK_FIRST, head_of(l)); break;
        case 13: pol_priority(b, l, MLE_CODE_MASK_SECOND); break;
        case 18: heads_overlap(b, l, m, false); break;
        default: break;
        }
    });
    upper_closing(b, b.s.pass_cycle);
    b.h.pol_pass_no = static_cast<int32_t>(m - b.s.second_upper_passes);
}

void normal(Build &b, int64_t m, int64_t o)
{
    each_layer(b, [&](const MwLayer &l, int32_t k) {
        switch (k) {
        case 1: append(b, l, m, MLE_CODE_WHOLE, head_of(l)); break;
        case 2: footer_update(b, l); break;
        case 3: append(b, l, m, MLE_CODE_MASK_FIRST, head_of(l)); break;
        case 4:
            append(b, l, m, MLE_CODE_MASK_SECOND, head_of(l));
            count_overlap(b, l, m);
            break;
        case 6: mwsw_update(b, l, o); break;
        case 7: mwsw_pol(b, l, MLE_CODE_MWSW_SECOND, o); break;
        case 8: mwsw_pol(b, l, MLE_CODE_MWSW_FIRST, o); break;
        case 13: pol_append(b, l, MLE_CODE_MASK_FIRST, m); break;
        case 14: pol_append(b, l, MLE_CODE_MASK_SECOND, m); break;
        case 16: heads_overlap(b, l, m, false); break;
        default: break;
        }
    });
    // The normal section needs no search for partners: pass m pairs with the passes one cycle
    // away, so both numbers follow from m.
    default_pol_counts(b);
    b.h.pol_parity = MLE_PolParity(m, b.s.pass_cycle);
    b.h.pol_pass_no = static_cast<int32_t>(m);
    b.h.pol_pass_no2 = static_cast<int32_t>(m + b.s.pass_cycle);
}

// The second pass over the layers of the MW/SW and footer sections.
void mwsw_resolve(Build &b, const MwLayer &l, int32_t k, int64_t o, bool mwsw)
{
    switch (k) {
    case 1: normal_update(b, l); break;
    case 4:
        if (mwsw) normal_update(b, l);
        break;
    case 2:
        if (mwsw) footer_update(b, l);
        break;
    case 6: mwsw_update(b, l, o); break;
    case 7: mwsw_pol(b, l, MLE_CODE_MWSW_SECOND, o); break;
    case 8: mwsw_pol(b, l, MLE_CODE_MWSW_FIRST, o); break;
    default: break;
    }
}

void mwsw(Build &b, int64_t m, int64_t o)
{
    each_layer(b, [&](const MwLayer &l, int32_t k) {
        if (k == 6) {
            append(b, l, m, MLE_CODE_WHOLE, head_of(l));
            copy_head_0(b);
        } else if (k == 16) {
            heads_overlap(b, l, m, false);
        }
    });
    // A separate round, because each head's own nozzles and offsets must be complete before other
    // layers are compared with them.
    each_layer(b, [&](const MwLayer &l, int32_t k) { mwsw_resolve(b, l, k, o, true); });
    // Runs last, when the pending nozzles are all known. The codes are the opposite of those
    // mwsw_resolve gives for the same kinds, so that the two passes of a pair print complementary
    // parts.
    each_layer(b, [&](const MwLayer &l, int32_t k) {
        if (k == 7) mwsw_pol_update(b, l, MLE_CODE_MWSW_FIRST, m);
        if (k == 8) mwsw_pol_update(b, l, MLE_CODE_MWSW_SECOND, m);
    });
}

void ftrans(Build &b, int64_t m)
{
    each_layer(b, [&](const MwLayer &l, int32_t k) {
        switch (k) {
        case 4: pol(b, l, MLE_CODE_MASK_FIRST); break;
        case 10:
            ftrans_pass(b, l, m);
            ftrans_pol(b, l);
            copy_head_0(b);
            break;
        case 14: pol_priority(b, l, MLE_CODE_MASK_FIRST); break;
        case 19: heads_overlap(b, l, m, true); break;
        default: break;
        }
    });
    closing_pol(b, b.s.pass_cycle);
}

void footer_section(Build &b, int64_t m, int64_t o)
{
    PositioningRecord *pr = b.s.positioning;
    if (!pr) {
        each_layer(b, [&](const MwLayer &l, int32_t k) {
            switch (k) {
            case 2:
                footer(b, l, m);
                copy_head_0(b);
                break;
            case 4: pol(b, l, MLE_CODE_MASK_FIRST); break;
            case 10:
                if (b.s.ftrans_table) ftrans_pol(b, l);
                break;
            case 14: pol_priority(b, l, MLE_CODE_MASK_FIRST); break;
            case 17: heads_overlap(b, l, m, true); break;
            default: break;
            }
        });
        each_layer(b, [&](const MwLayer &l, int32_t k) { mwsw_resolve(b, l, k, o, false); });
    } else {
        // Resets the limit the record may still hold from an earlier footer pass.
        pr->limit = b.s.footer_table[m].first;
        each_layer(b, [&](const MwLayer &l, int32_t k) {
            switch (k) {
            case 4:
                footer_positioning(b, l, m);
                count_overlap(b, l, m);
                break;
            case 17: heads_overlap(b, l, m, true); break;
            case 2:
                footer(b, l, m);
                copy_head_0(b);
                break;
            default: break;
            }
        });
        default_pol_counts(b);
        // A flagged pass prints just its positioned nozzles; the rest of its range is silenced.
        if (pr->footer_flags && pr->footer_flags[m])
            for (int32_t n = std::max(pr->limit, 0); n < b.s.footer_table[m].end && n < b.N; ++n)
                b.h.nozzle_code[n] = MLE_CODE_NONE;
    }
    closing_pol(b, b.s.pass_cycle);
}

// Step 5 of a repeat-mode build: the folded pass's table moved to the real
// pass a.  False when the head tops do not line up on a nozzle.
bool unfold(Build &b, int64_t a, int64_t folded, int64_t c, int64_t d)
{
    const Schedule &s = b.s;
    HeadTable &h = b.h;
    // Passes of the normal section were not folded, so their table already fits.
    if (a >= c && a < d) {
        h.nozzle_shift = 0;
        return true;
    }
    const MwLayer &nl = *s.layer_1;
    const int64_t diff = a - folded;
    h.pol_pass_no = static_cast<int32_t>(h.pol_pass_no + diff);
    h.pol_pass_no2 = static_cast<int32_t>(h.pol_pass_no2 + diff);
    const int64_t len = nl.step_count;
    // y is the head top the normal weave would have at pass a if it ran on beyond its section.
    // With c = 10, a = 4 and 4 steps, the division goes back one cycle and the loop below two more
    // feeds.
    int64_t y = ((a - c) / len) * nl.cycle_feed + nl.first_top;
    const int64_t s0 = floor_mod(nl.step_start, len);
    if (a < c) {
        for (int64_t i = 1; i <= (c - a) % len; ++i) y -= nl.feeds[floor_mod(s0 - i, len)];
    } else {
        for (int64_t i = 0; i < (a - c) % len; ++i) y += nl.feeds[floor_mod(s0 + i, len)];
    }
    const MwLayer *l;
    int64_t a2;
    const int64_t n1 = s.first_upper_passes, n5 = s.ftrans_passes;
    if (a < n1) {
        l = s.layer_0, a2 = a;
    } else if (a < c) {
        l = s.layer_9, a2 = a - n1;
    } else if (a < d + n5) {
        l = s.layer_10, a2 = a - d;
    } else {
        l = s.layer_2, a2 = a - d - n5;
    }
    if (!l) return false;
    const int64_t top = layer_head_top(*l, l->first_top, a2);
    // The table can be moved by whole nozzles alone. With y = 120, top = 104 and a pitch of 4 the
    // shift is 4 nozzles.
    if (floor_mod(y - top, b.p) != 0) return false;
    h.pass_head_top = static_cast<int32_t>(top);
    h.nozzle_shift = static_cast<int16_t>((y - top) / b.p);
    return true;
}

// Step 6: the used range moved onto the printing nozzles.
void tighten(Build &b)
{
    HeadTable &h = b.h;
    const int32_t f0 = h.used_first, e0 = h.used_end;
    const uint8_t *code = h.nozzle_code;
    // Each end moves inward over silent nozzles or outward over printing ones, since some overlap
    // steps mark nozzles without widening the used range. If all nozzles of the range are silent,
    // the ends cross, which reads as an empty range.
    if (f0 < e0 && code[f0] == 0) {
        int32_t f = f0;
        while (f < e0 && code[f] == 0) ++f;
        h.used_first = static_cast<int16_t>(f);
    } else {
        int32_t f = f0;
        while (f > 0 && f - 1 < b.N && code[f - 1] != 0) --f;
        h.used_first = static_cast<int16_t>(f);
    }
    int32_t j = e0 - 1;
    if (j >= f0 && code[j] == 0) {
        while (j >= f0 && code[j] == 0) --j;
        h.used_end = static_cast<int16_t>(j + 1);
    } else {
        int32_t e = e0;
        while (e < b.N && code[e] != 0) ++e;
        h.used_end = static_cast<int16_t>(e);
    }
}

} // namespace

int16_t MLE_PolParity(int64_t x, int32_t k)
{
    if (k == 0) return 0;
    // Alternates within a cycle and flips from one cycle to the next. With k = 4, passes 0 to 3
    // give 0, 1, 0, 1 and passes 4 to 7 give 1, 0, 1, 0, so passes one cycle apart differ.
    return static_cast<int16_t>(((x % k) + ((x / k) % 2)) & 1);
}

int32_t MLE_BuildHeadTable(MleScheduler &mle, int32_t a)
{
    Schedule &s = mle.schedule;
    HeadTable &h = mle.head_table;
    if (!h.nozzle_code || !s.layer_array) return 0;
    Build b{mle, s, h, h.pass_head_top, s.unit.pitch, s.nozzle_count};
    for (int32_t n = 0; n < s.nozzle_count; ++n) clear(h, n);
    for (int32_t i = 0; i < mle.resource->head_count; ++i) h.head_pol_count[i] = 0;
    // Starts as an inverted range, so the first min and max take over the appended range as it is.
    h.used_end = 0;
    h.used_first = s.nozzle_count;

    const int64_t n1 = s.first_upper_passes, n2 = s.second_upper_passes, n3 = s.normal_passes;
    const int64_t n4 = s.mwsw_passes, n5 = s.ftrans_passes, n6 = s.footer_passes;
    const int64_t c = n1 + n2, d = c + n3;
    // Folding maps every pass number into the schedule, also one past its
    // end: the real pass must lie in the schedule itself.
    if (a < 0 || a >= d + n4 + n5 + n6) return 0;
    const bool repeat = (s.unit.unit_flags & 0x100) != 0;
    const int64_t period = mle.resource->repeat_period;
    int64_t folded = a;
    if (repeat && period > 0) {
        // With c = 10 and a period of 8, pass 7 folds to 15. A pass a whole number of periods
        // before c folds to c + 8, not to c.
        if (a < c)
            folded = c + period - floor_mod(c - a, period);
        else if (a >= d)
            folded = c + floor_mod(a - c, period);
    }

    int64_t m = folded;
    int section = 0;
    for (const int64_t n : {n1, n2, n3, n4, n5, n6}) {
        // Sections without passes are skipped, as m is never below a count of 0. m ends up as the
        // pass number within its section.
        if (m < n) break;
        m -= n;
        ++section;
    }
    if (section == 6) return 0;
    // The pass table's first head top comes from the section's pass layer.
    const MwLayer *pass_layers[] = {s.layer_0, s.layer_9, s.layer_1, s.layer_6, s.layer_10, s.layer_2};
    const MwLayer *own = pass_layers[section];
    // Layers listed before the pass layer already see this pass's head top.
    if (own) b.set_top(layer_head_top(*own, own->first_top, m));
    const int64_t o = mle.used_line_offset[mle.upper_used_line];
    switch (section) {
    case 0: first_upper(b, m); break;
    case 1: second_upper(b, m); break;
    case 2: normal(b, m, o); break;
    case 3: mwsw(b, m, o); break;
    case 4:
        if (!s.ftrans_table) return 0;
        ftrans(b, m);
        break;
    default:
        if (!s.footer_table) return 0;
        footer_section(b, m, o);
        break;
    }
    // The used range stays that of the folded pass here; nozzle_shift tells how far the table is
    // moved.
    if (repeat) return unfold(b, a, folded, c, d) ? 1 : 0;
    tighten(b);
    return 1;
}

// The vertical position of the pass in the head table.
void MLE_SetVPos(MleScheduler &m)
{
    m.v_pos = m.head_table.pass_head_top;
    if (NLM_IsValid(m.nlm)) {
        const int16_t base = NLM_GetBaseHeadVerticalShiftAmount(m.nlm);
        // An invalid base head leaves the position at the pass head top.
        if (base >= 0 && base < m.resource->head_count)
            m.v_pos += m.head_table.head_first_nozzle[base] * m.schedule.unit.pitch;
    }
}

} // namespace irac
