#include "passengine/mle_coverage.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <numeric>

#include "passengine/mle_ring.h"
#include "passengine/mle_schedule.h"

namespace irac {
namespace {

// The bits the walk judges at once over the rasters still open, in bytes (a
// line's counts take a few bits for each of its bits); beyond this it judges
// fewer bytes of each line, and none below four.
constexpr int64_t kMaxBytes = int64_t(1) << 26;

// The scheduler's per-pass state, put back after the walk: the page's own
// first pass is printed from it as if no walk had been made.
class Saved {
public:
    explicit Saved(MleScheduler &m) : m_(m), sv_(*m.services), h_(m.head_table), ni_(m.nozzle_info)
    {
        const MleResourceData &r = *m.resource;
        cap_ = m.schedule.nozzle_capacity;
        heads_ = r.head_count;
        pass_index_ = m.pass_index;
        v_pos_ = m.v_pos;
        if (const PositioningRecord *pr = m.schedule.positioning) {
            limit_ = pr->limit;
            limit_step_ = pr->limit_step;
        }
        int64_t overlaps = 0;
        for (int32_t i = 0; i + 1 < heads_; ++i)
            if (h_.overlap_buffer && h_.overlap_buffer[i]) overlaps += r.head_overlap[i];
        bytes_ = uint64_t(cap_) * (sizeof(int32_t) + 2 * sizeof(int16_t) + 2) +
                 uint64_t(heads_) * (sizeof(HeadPassEntry) + sizeof(int16_t)) + uint64_t(overlaps) * sizeof(int16_t);
        store_ = alloc_array<uint8_t>(sv_, bytes_ > 0 ? bytes_ : 1);
        if (store_) each([](void *keep, void *live, size_t n) { std::memcpy(keep, live, n); });
    }
    ~Saved()
    {
        if (store_) {
            each([](void *keep, void *live, size_t n) { std::memcpy(live, keep, n); });
            m_.head_table = h_;
            m_.nozzle_info = ni_;
            m_.pass_index = pass_index_;
            m_.v_pos = v_pos_;
            if (PositioningRecord *pr = m_.schedule.positioning) {
                pr->limit = limit_;
                pr->limit_step = limit_step_;
            }
        }
        release(sv_, store_);
    }
    Saved(const Saved &) = delete;
    Saved &operator=(const Saved &) = delete;
    bool ok() const { return store_ != nullptr; }

private:
    // Every array the walk writes, each with its place in the store.
    template <class Fn>
    void each(Fn &&fn)
    {
        uint8_t *at = store_;
        auto one = [&](void *live, size_t n) {
            if (!live || n == 0) return;
            fn(at, live, n);
            at += n;
        };
        const size_t cap = size_t(cap_);
        one(h_.nozzle_row, cap * sizeof(int32_t));
        one(h_.nozzle_head, cap * sizeof(int16_t));
        one(h_.nozzle_mask, cap * sizeof(int16_t));
        one(h_.nozzle_code, cap);
        one(m_.filtered_codes, cap);
        one(h_.head_pass_entries, size_t(heads_) * sizeof(HeadPassEntry));
        one(h_.head_pol_count, size_t(heads_) * sizeof(int16_t));
        for (int32_t i = 0; i + 1 < heads_; ++i)
            if (h_.overlap_buffer && h_.overlap_buffer[i])
                one(h_.overlap_buffer[i], size_t(m_.resource->head_overlap[i]) * sizeof(int16_t));
    }

    MleScheduler &m_;
    const IracServices &sv_;
    const HeadTable h_;
    const NozzleInfo ni_;
    int32_t cap_ = 0, heads_ = 0, pass_index_ = 0, v_pos_ = 0, limit_ = 0, limit_step_ = 0;
    uint64_t bytes_ = 0;
    uint8_t *store_ = nullptr;
};

enum class Walk { once, fault, again };

// A stretch of the normal section whose passes repeat: pass a + passes prints
// what pass a prints, `rasters` lower, for every pass a of [from, to - passes).
struct Period {
    int64_t from = 0, to = 0, passes = 0, rasters = 0;
};

// The layers that mark nozzles in a pass of the normal section by its pass
// number: the normal layer, its overlap layers, the overlap-priority and the
// head-overlap layers.
bool marks_by_number(const MwLayer &l)
{
    const int32_t k = l.kind % 20;
    return k == 1 || k == 3 || k == 4 || k == 13 || k == 14 || k == 16;
}

// The first pass of the normal layer whose head top lies at or below raster y.
int64_t first_pass_from(const MwLayer &l, int64_t y)
{
    int64_t m = 0;
    if (y > l.first_top) m = std::max<int64_t>(0, (y - l.first_top) / l.cycle_feed - 1) * l.step_count;
    while (layer_head_top(l, l.first_top, m) < y) ++m;
    return m;
}

// Where the normal section repeats, found from what its head tables are made
// of: a pass of it is built from its pass number m alone (the steps, the
// horizontal offsets and the mask indexes of the layers that mark it, each
// cycling; the masks' parity of m; the shifts the masks take from m, cycling
// with `mask_passes`; the head top, one cycle of feeds lower every cycle of
// steps), unless it comes within reach of the page's ends, of a layer walked
// from its own first and last passes (the MW/SW and footer layers, once the
// schedule has MW/SW passes), or of an overlap-priority layer's first or last
// head top.  Far from all of these the passes repeat with the common period of
// every cycle.  False when no such stretch holds four periods, or the unit
// folds its passes (its repeat mode).
bool find_period(const MleScheduler &m, int64_t reach, int32_t mask_passes, Period &out)
{
    constexpr int64_t kMaxPeriod = 1 << 12;
    const Schedule &s = m.schedule;
    const MwLayer *l1 = s.layer_1;
    if (!l1 || !s.layer_array || (s.unit.unit_flags & 0x100) || l1->step_count <= 0 || s.normal_passes <= 0)
        return false;
    int64_t cycle = 0;
    for (int32_t i = 0; i < l1->step_count; ++i) {
        if (l1->feeds[i] <= 0) return false;
        cycle += l1->feeds[i];
    }
    if (cycle != l1->cycle_feed) return false;
    int64_t q = 1;
    const auto cycles_with = [&q](int64_t n) {
        if (n <= 0) return false;
        q = q / std::gcd(q, n) * n;
        return q <= kMaxPeriod;
    };
    int64_t lo = int64_t(s.first_print_raster) + reach, hi = int64_t(s.end_print_raster) - reach;
    // Head tops the stretch must keep clear of, as ranges [first, last].
    constexpr int32_t kMaxBands = 128;
    struct Band {
        int64_t first, last;
    };
    Band bands[kMaxBands];
    int32_t count = 0;
    for (int32_t i = 0; i < s.unit.layer_count; ++i) {
        const MwLayer &l = s.layer_array[i];
        const int32_t k = l.kind % 20;
        if (marks_by_number(l)) {
            if (!cycles_with(l.step_count) || !cycles_with(l.hpos_count) || !cycles_with(l.hpos2_count)) return false;
            if ((k == 13 || k == 14) && count + 2 <= kMaxBands) {
                bands[count++] = {int64_t(l.first_top) - reach, int64_t(l.first_top) + reach};
                bands[count++] = {int64_t(l.last_top) - reach, int64_t(l.last_top) + reach};
            } else if (k == 13 || k == 14) {
                return false;
            }
        } else if (s.mwsw_passes > 0) {
            if (count + 1 > kMaxBands) return false;
            bands[count++] = {int64_t(l.first_top) - reach, int64_t(l.last_top) + reach};
        }
    }
    if (s.pass_cycle != 0 && !cycles_with(2 * int64_t(s.pass_cycle < 0 ? -s.pass_cycle : s.pass_cycle))) return false;
    if (mask_passes > 0 && !cycles_with(mask_passes)) return false;
    // The longest stretch of head tops in [lo, hi] clear of every band.
    std::sort(bands, bands + count, [](const Band &a, const Band &b) { return a.first < b.first; });
    int64_t best_lo = 0, best_hi = -1, at = lo;
    for (int32_t i = 0; i <= count && at <= hi; ++i) {
        const int64_t until = i < count ? std::min(hi, bands[i].first - 1) : hi;
        if (until - at > best_hi - best_lo) best_lo = at, best_hi = until;
        if (i < count) at = std::max(at, bands[i].last + 1);
    }
    if (best_hi < best_lo) return false;
    const int64_t first = first_pass_from(*l1, best_lo);
    const int64_t end = std::min<int64_t>(first_pass_from(*l1, best_hi + 1), s.normal_passes);
    if (end - first < 4 * q) return false;
    const int64_t c = int64_t(s.first_upper_passes) + s.second_upper_passes;
    out.from = c + first;
    out.to = c + end;
    out.passes = q;
    out.rasters = q / l1->step_count * l1->cycle_feed;
    return true;
}

// The printer fires a nozzle by the name of the raster command that carries
// its line (the colour code, with the head where the command names one): two
// commands of one pass under one name print their line n with the same nozzle,
// on one raster.  That is a fault of the model unless the commands are one
// row of one head for two planes the host gave one ink (it sent the ink
// twice, and has it printed twice).  Only names that two commands share can
// collide: each such name gets an id, and per id and line the pass and the
// command that printed it, with its row, head and the host's ink.
class Names {
public:
    explicit Names(const IracServices &s) : sv_(s) {}
    ~Names()
    {
        release(sv_, ids_);
        release(sv_, pass_);
        release(sv_, owner_);
        release(sv_, role_);
    }
    Names(const Names &) = delete;
    Names &operator=(const Names &) = delete;
    // The commands of every head and plane: 0, kUnknown when the rows cannot
    // be told, or MLE_ERR_BUILD_ALLOC.
    int32_t build(MleScheduler &m, MleRowsFn rows, void *ctx)
    {
        const MleResourceData &r = *m.resource;
        heads_ = r.head_count;
        planes_ = m.plane_count;
        for (int32_t h = 0; h < heads_; ++h) lines_ = std::max<int32_t>(lines_, r.head_nozzles[h]);
        const uint64_t cells = uint64_t(heads_) * uint64_t(planes_) * kRows;
        struct Sent {
            uint32_t name, command, cell;
        };
        ids_ = alloc_array<int32_t>(sv_, cells);
        Sent *sent = alloc_array<Sent>(sv_, cells);
        if (!ids_ || !sent) {
            release(sv_, sent);
            return MLE_ERR_BUILD_ALLOC;
        }
        std::fill(ids_, ids_ + cells, -1);
        uint64_t n = 0;
        for (int16_t h = 0; h < heads_; ++h)
            for (int16_t p = 0; p < planes_; ++p) {
                MlePlaneRows pr{};
                if (rows(ctx, h, p, &pr) < 0 || pr.rows < 1 || pr.rows > kRows || pr.block < 0) {
                    release(sv_, sent);
                    return kUnknown;
                }
                for (int32_t row = 0; row < pr.rows; ++row)
                    if ((pr.printing >> row) & 1)
                        sent[n++] = {uint32_t(pr.sent_as[row]), uint32_t(pr.block) * kRows + uint32_t(row),
                                     uint32_t((h * planes_ + p) * kRows + row)};
            }
        std::sort(sent, sent + n, [](const Sent &x, const Sent &y) {
            return x.name != y.name ? x.name < y.name : x.command < y.command;
        });
        for (uint64_t i = 0; i < n;) {
            uint64_t e = i + 1;
            while (e < n && sent[e].name == sent[i].name) ++e;
            // Sorted by command within the name: two commands differ at the ends.
            if (sent[e - 1].command != sent[i].command) {
                for (uint64_t k = i; k < e; ++k) ids_[sent[k].cell] = shared_;
                ++shared_;
            }
            i = e;
        }
        release(sv_, sent);
        if (shared_ == 0) return 0;
        const uint64_t marks = uint64_t(shared_) * uint64_t(std::max(lines_, 1));
        pass_ = alloc_array<int32_t>(sv_, marks);
        owner_ = alloc_array<uint32_t>(sv_, marks);
        role_ = alloc_array<uint64_t>(sv_, marks);
        if (!pass_ || !owner_ || !role_) return MLE_ERR_BUILD_ALLOC;
        std::fill(pass_, pass_ + marks, -1);
        return 0;
    }
    static constexpr int32_t kUnknown = -1;
    // Nozzle k, sent in `rows` rows (line k / rows of row k % rows) of plane
    // `plane`'s command `block` on head `head`, prints in pass `pass` what the
    // host gave as `asked`: false when another command of the pass under its
    // name printed that line, unless it is the same row on the same head for
    // another plane the host gave the same ink.  (A command fires a line once
    // a pass: where two of the commands that fire a line differ so, two that
    // follow one another do.)
    bool fire(int32_t pass, int16_t head, int16_t plane, int32_t block, int32_t k, int32_t rows, int32_t asked)
    {
        if (shared_ == 0) return true;
        const int32_t row = k % rows, line = k / rows;
        if (line < 0 || line >= lines_ || row < 0 || row >= kRows) return true;
        const int32_t id = ids_[(int64_t(head) * planes_ + plane) * kRows + row];
        if (id < 0) return true;
        const int64_t at = int64_t(id) * lines_ + line;
        const uint32_t who = uint32_t(block) * kRows + uint32_t(row);
        const uint64_t role = uint64_t(uint16_t(head)) << 48 | uint64_t(uint32_t(row)) << 32 | uint32_t(asked);
        if (pass_[at] == pass && owner_[at] != who && role_[at] != role) return false;
        pass_[at] = pass;
        owner_[at] = who;
        role_[at] = role;
        return true;
    }

private:
    static constexpr int32_t kRows = 32;
    const IracServices &sv_;
    int32_t heads_ = 0, planes_ = 0, lines_ = 0, shared_ = 0;
    int32_t *ids_ = nullptr;
    int32_t *pass_ = nullptr;
    uint32_t *owner_ = nullptr;
    uint64_t *role_ = nullptr;
};

// The prints of pass `a`, counted in the ring; with `seen` not null, a hash of
// them (seen from the pass's head top) goes there.
Walk walk_pass(MleScheduler &m, int32_t a, MleLetsFn lets, MleRowsFn rows, void *ctx, MleRing &ring, Names &names,
               int32_t subs, int32_t layers, int32_t width, uint64_t *work, uint64_t *seen)
{
    const int32_t words = MleRing::words_of(width);
    const MleResourceData &r = *m.resource;
    m.pass_index = a;
    // The output loop would stop at this pass with the same failure, after the passes above it.
    if (MLE_MakeHeadTable(&m) != 0) return Walk::fault;
    const int64_t top = m.head_table.pass_head_top;
    uint64_t h = kMleSeed;
    for (int16_t head = 0; head < r.head_count; ++head)
        for (int16_t plane = 0; plane < m.plane_count; ++plane) {
            MlePlaneRows pr{};
            // A plane the output loop does not send (no slot holds it, rows past those told): its
            // rasters would be lost.
            if (rows(ctx, head, plane, &pr) < 0 || pr.rows < 1 || pr.group < 0 || pr.group >= m.plane_count)
                return Walk::fault;
            NozzleInfo *ni = nullptr;
            MLE_GetNozzleInfo(&m, head, plane, &ni);
            if (ni->end_nozzle <= ni->first_nozzle) continue;
            // A head whose offset in the pass names no sub-raster (no layer gave it one, or one past
            // the mode's): the output loop cannot place a line of it and refuses the pass.
            if (ni->hpos < 1 || ni->hpos > subs) {
                for (int32_t i = 0; i < ni->end_nozzle - ni->first_nozzle; ++i)
                    if (ni->codes[i] != 0) return Walk::fault;
                continue;
            }
            int32_t whole_to = INT32_MIN; // the nozzles below it, as the callback told, print their lines whole
            // The line of the nozzles' first layer, and the raster of nozzle 0.
            const int32_t line_0 = pr.group * layers * subs + ni->hpos - 1;
            const int64_t pitch = ni->pitch, y_0 = ni->first_raster + int64_t(ni->yds_shift) * pitch;
            for (int32_t k = std::max<int32_t>(ni->first_nozzle, pr.from); k < ni->end_nozzle; ++k) {
                const int32_t i = k - ni->first_nozzle;
                if (ni->codes[i] == 0 || !((pr.printing >> (pr.rows > 1 ? floor_mod(k, pr.rows) : 0)) & 1)) continue;
                const int32_t layer = ni->lht_indexes ? ni->lht_indexes[i] : 0;
                // A halftone layer the page has none of: the output loop finds no line to send.
                if (layer < 0 || layer >= layers) continue;
                const int32_t line = line_0 + layer * subs;
                const int64_t y = y_0 + k * pitch;
                const int64_t c = ring.at(line, y);
                if (c < 0 && ring.fault()) return Walk::fault;
                // The callback writes the line's bytes: the rest of its last word counts nothing.
                work[words - 1] = 0;
                uint8_t *bytes = reinterpret_cast<uint8_t *>(work);
                const int32_t let =
                    k < whole_to ? kMleLetsWhole : lets(ctx, head, plane, &pr, ni, i, k, bytes, width, &whole_to);
                if (let < 0) return Walk::fault;
                const bool on_page = y >= ring.first() && y < ring.end();
                if (on_page && let == 1) return Walk::fault;
                // A line of every bit is counted whole, however it came.
                bool whole = let == kMleLetsWhole, any = whole;
                if (!whole) {
                    uint64_t some = 0, all = ~uint64_t(0);
                    for (int32_t w = 0; w < words; ++w) {
                        some |= work[w];
                        all &= work[w] | ~ring.bits(w);
                    }
                    any = some != 0;
                    whole = all == ~uint64_t(0);
                }
                // A raster judged already (let through as often as its line wants), far above the
                // passes before this one: whatever this print lets through prints it once more.
                if (c < 0) {
                    if (any) return Walk::fault;
                    continue;
                }
                if (on_page && any && !names.fire(a, head, plane, pr.block, k, pr.rows, pr.asked)) return Walk::fault;
                if (seen) {
                    h = mle_mix(mle_mix(h, uint64_t(head) << 48 | uint64_t(uint16_t(plane)) << 32 | uint32_t(k)),
                                uint64_t(uint32_t(line)) << 32 |
                                    uint32_t(pr.block * 32 + (pr.rows > 1 ? k % pr.rows : 0)));
                    h = mle_mix(h, uint64_t(y - top) << 2 | uint64_t(whole) << 1 | uint64_t(on_page));
                    if (!whole) h = mle_mix_bytes(h, bytes, width);
                }
                if (whole)
                    ring.add_whole(c);
                else if (any)
                    ring.add(c, work);
            }
        }
    if (seen) *seen = h;
    return Walk::once;
}

// The most prints any raster of a line takes (the planes printing its source
// there, as the walk wants them), or -1 where the rows cannot be told.
int32_t most_wanted(MleScheduler &m, MleRowsFn rows, void *ctx)
{
    int32_t most = 0;
    for (int16_t plane = 0; plane < m.plane_count; ++plane) {
        MlePlaneRows pr{};
        if (rows(ctx, 0, plane, &pr) < 0) return -1;
        most = std::max(most, std::clamp(pr.planes, 0, 255));
    }
    return most;
}

// Every pass of the schedule in order.  With a period, the passes of its
// stretch are held against those a period before them: once a whole period
// prints what the period before it printed, one period lower, and the open
// rasters stand as they stood a period before, one period lower, the walk goes
// on whole periods further down (every raster passed over is printed as the
// one a period above it was) and checks that the period after the skip prints
// what the last period walked did: else Walk::again, for a walk of every pass.
// `last_top`: a head top past which no pass prints on the page (the schedule
// goes on below it), or INT64_MAX.
Walk walk(MleScheduler &m, MleLetsFn lets, MleRowsFn rows, void *ctx, MleRing &ring, Names &names, int32_t subs,
          int32_t layers, int32_t width, uint64_t *work, const Period *period, uint64_t *seen, int64_t last_top,
          MleWalkStats &stats)
{
    const int32_t total = MLE_TotalPasses(&m);
    // Each raster of a line is let through once per plane printing its source there.
    for (int16_t plane = 0; plane < m.plane_count; ++plane) {
        MlePlaneRows pr{};
        if (rows(ctx, 0, plane, &pr) < 0 || pr.group < 0 || pr.group >= m.plane_count) return Walk::fault;
        for (int32_t l = 0; l < layers * subs; ++l) ring.want(pr.group * layers * subs + l, pr.planes);
    }
    const int64_t q = period ? period->passes : 1, from = period ? period->from : 0;
    // A skip leaves a period to walk after it: the last period end it can follow.
    const int64_t hold_to = period ? from + std::max<int64_t>(0, (period->to - 2 * q - from) / q) * q : 0;
    bool repeated = false;   // the period walked last printed what the one before it did
    bool skipped = false;    // the walk has skipped periods: the next one must print as the last
    int64_t checked_to = -1; // the end of the period after the skip
    uint64_t state = 0;      // the open rasters at the last period's start
    int64_t state_top = 0;   // and its first pass's head top
    bool stated = false;
    for (int64_t a = 0; a < total; ++a) {
        // Passes are held against the period before them while a skip may still follow them.
        const bool held = period && a >= from && (skipped ? a < checked_to : a < hold_to);
        uint64_t h = 0;
        ++stats.walked;
        if (const Walk w =
                walk_pass(m, int32_t(a), lets, rows, ctx, ring, names, subs, layers, width, work, held ? &h : nullptr);
            w != Walk::once)
            // Until the period after a skip has printed as the one before it, a fault found may
            // be the skip's: the whole walk tells.
            return skipped && a < checked_to ? Walk::again : w;
        // The passes' head tops only move down the page.
        if (m.head_table.pass_head_top > last_top && !(skipped && a < checked_to)) break;
        if (!held) continue;
        const int64_t i = (a - from) % q;
        if (i == 0) repeated = a >= from + q;
        if (a >= from + q) repeated = repeated && h == seen[i];
        if (skipped) {
            // The period after the skip prints as the last one walked did, or the skip was wrong.
            if (h != seen[i]) return Walk::again;
            continue;
        }
        seen[i] = h;
        if (i != q - 1 || a + 1 >= period->to) continue;
        // A period ends: the open rasters as its next pass finds them, once the ring judges as it
        // goes, where whole periods are left to skip (fewer at every later end).
        const int64_t skip = (period->to - q - (a + 1)) / q;
        if (skip < 1 || !ring.steady()) continue;
        m.pass_index = int32_t(a + 1);
        if (MLE_MakeHeadTable(&m) != 0) return Walk::fault;
        const int64_t top = m.head_table.pass_head_top;
        const uint64_t now = ring.state(top);
        const bool same = stated && repeated && now == state && top - state_top == period->rasters;
        state = now;
        state_top = top;
        stated = true;
        if (!same) continue;
        ring.move(skip * period->rasters);
        stats.skipped = skip * q;
        skipped = true;
        checked_to = a + 1 + (skip + 1) * q;
        a += skip * q;
    }
    return Walk::once;
}

// One walk of the page (every pass, or with the period given skipping the
// periods between its first two and its last); Walk::again where a skip
// turned out wrong.
int32_t check(MleScheduler &m, MleLetsFn lets, MleRowsFn rows, void *ctx, int32_t width, int32_t mask_passes,
              bool periodic, bool *again, MleWalkStats &stats)
{
    stats = MleWalkStats{};
    const MleResourceData &r = *m.resource;
    const Schedule &s = m.schedule;
    // A page with nothing to judge (no head table, planes, bytes or rasters) has no dot to lose:
    // refused only where the layers print a raster twice.
    const int32_t unjudged = m.layers_print_twice ? MLE_ERR_UNIT : 0;
    if (!m.head_table.nozzle_code || !s.layer_array || m.plane_count <= 0 || width <= 0) return unjudged;
    const int64_t first = s.first_print_raster, end = s.end_print_raster;
    if (end <= first) return unjudged;
    // A pass reaches its nozzles' rasters, moved by the lines' offsets and the
    // heads' shifts: four such reaches hold every raster still open.
    int64_t offsets = 0;
    for (int32_t i = 0; i < m.used_line_count && i < kMaxPlanes; ++i)
        offsets =
            std::max<int64_t>(offsets, m.used_line_offset[i] < 0 ? -m.used_line_offset[i] : m.used_line_offset[i]);
    int64_t nozzles = s.nozzle_capacity;
    for (int32_t h = 0; h < r.head_count; ++h) nozzles += r.head_nozzles[h];
    const int64_t window = 4 * (nozzles * std::max<int64_t>(s.unit.pitch, 1) + offsets + 64);
    // A schedule that goes on below the rasters judged (an open roll page's,
    // judged as far as the page may grow on it) is walked until its passes
    // reach past them.
    const int64_t last_top = s.page_length > end ? end + window / 4 : INT64_MAX;
    const int32_t subs = std::max<int32_t>(r.overlap_count, 1);
    // Layered halftones give each layer of a plane its own dots: each is printed once.
    const int32_t layers = m.lht && LHT_GetEnable(m.lht) ? std::max<int32_t>(m.lht->layer_count, 1) : 1;
    const int64_t lines = int64_t(m.plane_count) * layers * subs;
    // Fewer bytes of each line where the whole would not fit: what is judged
    // is judged as it prints.  Where not even four bytes of every line fit,
    // the lines are judged a share at a time, each share in a walk of its own;
    // a model too tall for four bytes of one line is not walked at all.
    const int64_t most_cells = kMaxBytes / (8 * 4) - 1;
    const int64_t share = lines * window <= most_cells ? lines : most_cells / window;
    if (share < 1) return MLE_ERR_BUILD_ALLOC;
    const int64_t cells = share * window;
    const int64_t fit = kMaxBytes / (8 * (cells + 1));
    width = static_cast<int32_t>(std::min<int64_t>(width, fit));
    // A pass stands at least a reach from either end of the page for its
    // prints to repeat: none of them then falls off the page.
    Period period;
    const bool repeats = periodic && find_period(m, window / 4, mask_passes, period);
    const uint64_t hashes = repeats ? uint64_t(period.passes) : 0;
    if (repeats) stats.period_rasters = period.rasters;
    const Saved saved(m);
    Walk w = Walk::fault;
    bool alloc_failed = !saved.ok();
    // The counts' planes hold every count any line wants and one more.
    const int32_t most = alloc_failed ? 0 : std::max(most_wanted(m, rows, ctx), 0);
    const int32_t planes = std::bit_width(uint32_t(most)) + 1;
    const int64_t words = MleRing::words_of(width);
    // The period's hashes, the line a nozzle lets through and the ring's cells' heads (all zero to
    // start with), for the rasters of the window the page has; the ring takes its counts' planes
    // as it needs them.
    const int64_t held = share * MleRing::span(window, first, end);
    const int64_t bytes =
        int64_t(hashes + uint64_t(words)) * int64_t(sizeof(uint64_t)) + MleRing::head_bytes(held, int32_t(share));
    uint8_t *store =
        alloc_failed || bytes > INT32_MAX ? nullptr : static_cast<uint8_t *>(m.services->alloc(int32_t(bytes)));
    alloc_failed = alloc_failed || !store;
    for (int64_t from = 0; !alloc_failed && from < lines && (from == 0 || w == Walk::once); from += share) {
        const int64_t count = std::min(share, lines - from);
        uint64_t *seen = repeats ? reinterpret_cast<uint64_t *>(store) : nullptr;
        uint64_t *work = reinterpret_cast<uint64_t *>(store) + hashes;
        uint8_t *heads = reinterpret_cast<uint8_t *>(work + words);
        m.services->fill(store, 0, uint32_t(bytes));
        MleRing ring(heads, static_cast<int32_t>(count), window, first, end, width, planes, *m.services, from);
        Names names(*m.services);
        const int32_t named = names.build(m, rows, ctx);
        alloc_failed = named == MLE_ERR_BUILD_ALLOC;
        // Rows it cannot tell are those of a plane the output loop does not send.
        w = named == 0 ? walk(m, lets, rows, ctx, ring, names, subs, layers, width, work, repeats ? &period : nullptr,
                              seen, last_top, stats)
                       : Walk::fault;
        if (w == Walk::once && !ring.judge(end)) w = Walk::fault;
        alloc_failed = alloc_failed || ring.short_of_memory();
    }
    release(*m.services, store);
    *again = !alloc_failed && w == Walk::again;
    if (alloc_failed) return MLE_ERR_BUILD_ALLOC;
    return w == Walk::fault ? MLE_ERR_UNIT : 0;
}

} // namespace

int32_t MLE_CheckPageCoverage(MleScheduler *mle, MleLetsFn lets, MleRowsFn rows, void *ctx, int32_t width,
                              int32_t mask_passes, MleWalk how, MleWalkStats *stats)
{
    bool again = false;
    MleWalkStats done{};
    int32_t st = check(*mle, lets, rows, ctx, width, mask_passes, how == MleWalk::periodic, &again, done);
    if (again) st = check(*mle, lets, rows, ctx, width, mask_passes, false, &again, done);
    if (stats) *stats = done;
    return st;
}

MleKeyHash &MleKeyHash::bytes(const void *p, size_t n)
{
    h_ = mle_mix_bytes(h_, static_cast<const uint8_t *>(p), static_cast<int64_t>(n));
    return *this;
}

namespace {

void add_layer(MleKeyHash &h, const MwLayer &l)
{
    h.add(l.kind).add(l.first_top).add(l.last_top).add(l.feeds, l.step_count).add(l.ranges, l.step_count);
    h.add(l.hpos, l.hpos_count).add(l.hpos2, l.hpos2_count);
    h.add(l.mask_index_given).add(l.mask_index, l.mask_index_given ? l.step_count : 0);
    h.add(l.step_count).add(l.step_start).add(l.hpos_start).add(l.hpos2_start).add(l.cycle_feed);
}

// A layer the schedule names: its place in the schedule's layers, or the layer itself.
void add_layer_at(MleKeyHash &h, const Schedule &s, const MwLayer *l)
{
    for (int32_t i = 0; s.layer_array && i < s.unit.layer_count; ++i)
        if (l == &s.layer_array[i]) {
            h.add(i);
            return;
        }
    h.add(l ? -2 : -1);
    if (l) add_layer(h, *l);
}

void add_phases(MleKeyHash &h, const PhaseTable4 &t)
{
    h.add(t.span, t.rows).add(t.relative, t.rows).add(t.offset, t.rows).add(t.phase, t.rows);
}

void add_schedule(MleKeyHash &h, const MleScheduler &m)
{
    const Schedule &s = m.schedule;
    const MwUnit &u = s.unit;
    h.add(u.pitch).add(u.top_offset).add(u.tail_values, u.tail_count).add(u.unit_flags).add(u.unit_flags2);
    h.add(u.null_pass_kinds, u.null_pass_count).add(u.null_pass_numbers, u.null_pass_count);
    h.add(u.ftrans_null_count).add(u.footer_null_count).add(u.feed_bias).add(u.ftrans_steps);
    add_phases(h, u.footer);
    add_phases(h, u.ftrans);
    h.add(u.mw_sw.span, u.mw_sw.rows).add(u.mw_sw.offset, u.mw_sw.rows).add(u.mw_sw.phase, u.mw_sw.rows);
    h.add(s.layer_array ? u.layer_count : -1);
    for (int32_t i = 0; s.layer_array && i < u.layer_count; ++i) add_layer(h, s.layer_array[i]);
    for (const MwLayer *l : {s.layer_0, s.layer_9, s.layer_1, s.layer_21, s.layer_3, s.layer_4, s.layer_6, s.layer_7,
                             s.layer_10, s.layer_12, s.layer_2})
        add_layer_at(h, s, l);
    h.add(s.first_upper_passes).add(s.second_upper_passes).add(s.normal_passes).add(s.mwsw_passes);
    h.add(s.ftrans_passes).add(s.footer_passes).add(s.dummy_head_passes).add(s.dummy_head_count);
    h.add(s.ftrans_table, s.ftrans_passes).add(s.footer_table, s.footer_passes);
    h.add(s.dummy_head_table, int64_t(s.dummy_head_passes) * s.dummy_head_count);
    for (int32_t i = 0; s.dummy_head_layers && i < s.dummy_head_count; ++i) add_layer_at(h, s, s.dummy_head_layers[i]);
    h.add(s.relative_feeds, s.relative_feed_count);
    h.add(s.nozzle_count).add(s.pass_cycle).add(s.nozzle_capacity).add(s.variant);
    const PositioningRecord *p = s.positioning;
    h.add(p != nullptr);
    if (p) {
        h.add(p->cycle_length).add(p->split_size).add(p->rest).add(p->split_kind).add(p->limit).add(p->limit_step);
        h.add(p->footer_flags, s.footer_passes);
    }
    // The pass the walk starts from holds its head table; the walk restores it.
    h.add(m.pass_index).add(m.layers_print_twice);
}

// The heads, and the nozzle lines' tables as the page's planes ask them (as the nozzle-info query does).
void add_model(MleKeyHash &h, const MleScheduler &m)
{
    const MleResourceData &r = *m.resource;
    h.add(r.head_nozzles, r.head_count).add(r.head_overlap, r.head_count - 1).add(r.overlap_count);
    h.add(r.repeat_period).add(m.head_table.head_first_nozzle, r.head_count);
    const LhtRecord *lht = m.lht;
    const bool layered = lht && LHT_GetEnable(lht);
    h.add(layered).add(lht ? lht->layer_count : int16_t(0));
    const bool nlm = NLM_IsValid(m.nlm) != 0, yds = YDS_IsValid(m.yds) != 0, rls = RLS_IsValid(m.rls) != 0;
    h.add(nlm).add(yds).add(rls);
    if (nlm) h.add(NLM_GetBaseHeadVerticalShiftAmount(m.nlm));
    const PagePlanes *pp = m.page_planes;
    for (int16_t plane = 0; pp && pp->count > 0 && plane < m.plane_count; ++plane) {
        const int32_t line = m.plane_line[plane];
        const uint8_t code = pp->codes[line < pp->count ? line : 0];
        const int32_t li = pp->line_index[plane < pp->count ? plane : 0];
        const int16_t *layers = lht ? LHT_GetLayerArrayOfVirtualNozzleArray(li, lht) : nullptr;
        const int32_t nozzles = lht ? lht->nozzle_count : 0;
        h.add(layers, nozzles).add(lht ? LHT_GetHalftoneIndexArrayOfVirtualNozzleArray(li, lht) : nullptr, nozzles);
        if (nlm) h.add(NLM_GetHeadTopShiftAmount(code, m.nlm)).add(NLM_GetHeadVerticalShiftAmount(code, m.nlm));
        for (int32_t head = 0; yds && head < r.head_count; ++head) h.add(YDS_GetShiftAmount(code, head, m.yds));
        // Each run of one layer is asked once.
        for (int32_t x = 0; rls && layers && x < nozzles; ++x)
            if (x == 0 || layers[x] != layers[x - 1]) h.add(RLS_JudgedDisableNozzleArea(code, layers[x], m.rls));
    }
}

void add_planes(MleKeyHash &h, const MleScheduler &m)
{
    h.add(m.plane_count).add(m.plane_line, kMaxPlanes).add(m.plane_nozzle_shift, kMaxPlanes);
    h.add(m.used_line_count).add(m.used_line_rank, kMaxPlanes).add(m.used_line_offset, kMaxPlanes);
    h.add(m.lowest_used_line).add(m.upper_used_line).add(m.offset_floor).add(m.highest_plane).add(m.lowest_plane);
    if (const PagePlanes *pp = m.page_planes) h.add(pp->codes, pp->count).add(pp->line_index, pp->count);
}

} // namespace

void MLE_CoverageKey(const MleScheduler *mle, MleCoverageKey *out)
{
    const MleScheduler &m = *mle;
    MleKeyHash model, schedule, length, planes;
    add_model(model, m);
    add_schedule(schedule, m);
    length.add(m.schedule.page_length).add(m.schedule.first_print_raster).add(m.schedule.end_print_raster);
    add_planes(planes, m);
    *out = {model.value(), schedule.value(), length.value(), planes.value()};
}

} // namespace irac
