#include "passengine/mle_coverage.h"

#include <algorithm>
#include <cstring>

#include "passengine/mle_schedule.h"

namespace irac {
namespace {

// The rasters held at once, per plane and sub-raster; beyond this the walk
// is not made (far beyond any head of the family).
constexpr int64_t kMaxCells = int64_t(1) << 20;
constexpr int32_t kWords = 0x7FFF; // a share of the mode's word masks

// What the passes left on one raster of one plane and sub-raster.
struct Cell {
    uint8_t whole;
    uint8_t first;
    uint8_t second;
    uint8_t unknown; // a print the walk cannot judge: the raster is left alone
    int16_t first_masks;
    int16_t second_masks;
    int32_t first_row; // the mask row a share prints through, + 1 (0 where not told)
    int32_t second_row;
};

// The walk's way to the masks' rows.
struct RowCheck {
    MleSameRowsFn same;
    const void *ctx;
};

bool once(const Cell &c, const RowCheck &rows)
{
    if (c.unknown) return true;
    if (c.whole == 1) return c.first == 0 && c.second == 0;
    if (c.whole != 0 || c.first != 1 || c.second != 1 || c.first_masks != c.second_masks) return false;
    // The second half is the complement of the first on its own row.
    return c.first_row == 0 || c.second_row == 0 || c.first_row == c.second_row ||
           rows.same(rows.ctx, c.first_masks, c.first_row - 1, c.second_row - 1);
}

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

// The rasters of the page in a ring of `window` per plane and sub-raster:
// the passes move down the page, so a raster is judged once the walk has
// gone a window below it.
class Ring {
public:
    Ring(Cell *cells, int32_t lines, int64_t window, int64_t first, int64_t end, RowCheck rows)
        : rows_(rows),
          cells_(cells),
          lines_(lines),
          window_(window),
          first_(first),
          judged_(first),
          end_(end)
    {}
    // The raster's cell, or null when the walk left the ring behind.
    Cell *at(int32_t line, int64_t y)
    {
        if (y >= end_ || y < first_) return &spare_;
        if (y < judged_) return nullptr;
        if (y >= judged_ + window_ && !judge(y - window_ + 1)) return nullptr;
        return &cells_[int64_t(line) * window_ + floor_mod(y, window_)];
    }
    // Judges every raster above `to`; false at the first that is not printed once.
    bool judge(int64_t to)
    {
        for (; judged_ < std::min(to, end_); ++judged_)
            for (int32_t l = 0; l < lines_; ++l) {
                Cell &c = cells_[int64_t(l) * window_ + floor_mod(judged_, window_)];
                if (!once(c, rows_)) return fault_ = true, false;
                c = Cell{};
            }
        judged_ = std::max(judged_, to);
        return true;
    }
    bool fault() const { return fault_; }

private:
    RowCheck rows_;
    Cell *cells_;
    int32_t lines_;
    int64_t window_, first_, judged_, end_;
    bool fault_ = false;
    Cell spare_{}; // off the page: the raster buffer holds nothing there
};

enum class Walk { once, fault, left };

// The zone two heads share prints each of its rasters once in a pass, half by
// each head through the pair's head-overlap masks, where both heads' nozzles
// on it carry the same code and pass mask: the first of the two is counted,
// the second only confirms it. A zone nozzle left without its partner in the
// pass, or under head masks that do not split the raster, is not judged.
struct ZonePrint {
    int32_t line;
    int64_t y;
    uint8_t code;
    int16_t mask;
    bool paired;
};

class Zone {
public:
    Zone(ZonePrint *prints, int64_t capacity) : prints_(prints), capacity_(capacity) {}
    // A zone nozzle's print: true when it is the second of its pair (already
    // counted), false when it is the first (to be counted) or cannot be paired
    // (`*unknown` set).
    bool seen(int32_t line, int64_t y, uint8_t code, int16_t mask, bool *unknown)
    {
        for (int64_t i = 0; i < count_; ++i) {
            ZonePrint &z = prints_[i];
            if (z.line != line || z.y != y || z.paired) continue;
            z.paired = true;
            if (z.code == code && z.mask == mask) return true;
            *unknown = true;
            return false;
        }
        if (count_ >= capacity_) {
            *unknown = true;
            return false;
        }
        prints_[count_++] = ZonePrint{line, y, code, mask, false};
        return false;
    }
    // Ends a pass: a print whose partner never came is not judged.
    bool close(Ring &ring)
    {
        for (int64_t i = 0; i < count_; ++i)
            if (!prints_[i].paired) {
                Cell *c = ring.at(prints_[i].line, prints_[i].y);
                if (!c) return false;
                c->unknown = 1;
            }
        count_ = 0;
        return true;
    }

private:
    ZonePrint *prints_;
    int64_t capacity_;
    int64_t count_ = 0;
};

Walk walk(MleScheduler &m, MleShareFn share, MleRowsFn rows, const void *ctx, Ring &ring, Zone &zone, int32_t subs)
{
    const MleResourceData &r = *m.resource;
    const int32_t total = MLE_TotalPasses(&m);
    for (int32_t a = 0; a < total; ++a) {
        m.pass_index = a;
        if (MLE_MakeHeadTable(&m) != 0) return Walk::left;
        for (int16_t head = 0; head < r.head_count; ++head)
            for (int16_t plane = 0; plane < m.plane_count; ++plane) {
                NozzleInfo *ni = nullptr;
                MLE_GetNozzleInfo(&m, head, plane, &ni);
                if (ni->end_nozzle <= ni->first_nozzle) continue;
                if (ni->hpos < 1 || ni->hpos > subs) return Walk::left;
                int32_t row_count = 1;
                const int32_t printing = rows(ctx, head, plane, &row_count);
                if (printing < 0 || row_count < 1) return Walk::left;
                const int32_t line = plane * subs + ni->hpos - 1;
                for (int32_t k = ni->first_nozzle; k < ni->end_nozzle; ++k) {
                    const int32_t i = k - ni->first_nozzle;
                    const uint8_t code = ni->codes[i], x = code & 0x7F;
                    if (code == 0 || !((printing >> floor_mod(k, row_count)) & 1)) continue;
                    const int64_t y = ni->first_raster + (int64_t(ni->yds_shift) + k) * ni->pitch;
                    Cell *c = ring.at(line, y);
                    if (!c) return ring.fault() ? Walk::fault : Walk::left;
                    // The zone two heads share prints through its own masks.
                    const bool upper =
                        k >= ni->upper_overlap_first && k < ni->upper_overlap_end && ni->upper_overlap_masks;
                    const bool lower =
                        !upper && k >= ni->lower_overlap_first && k < ni->lower_overlap_end && ni->lower_overlap_masks;
                    if (upper || lower) {
                        const int16_t head_mask = upper ? ni->upper_overlap_masks[k - ni->upper_overlap_first]
                                                        : ni->lower_overlap_masks[k - ni->lower_overlap_first];
                        int32_t no_row = -1;
                        const int32_t split =
                            share(ctx, head_mask, plane, MLE_CODE_MASK_FIRST, ni->hpos, nullptr, 0, &no_row);
                        bool unknown = split < 0 && split != MLE_SHARE_PARITY;
                        const bool counted = !unknown && zone.seen(line, y, code, ni->masks[i], &unknown);
                        if (unknown) c->unknown = 1;
                        if (unknown || counted) continue;
                    }
                    // A code still pending after the MW/SW pass prints through the word masks, the
                    // first half where the pass's two offsets agree.
                    if (x == MLE_CODE_MWSW_PENDING) {
                        int32_t no_row = -1;
                        const int32_t words = share(ctx, ni->masks[i], plane, x, ni->hpos, ni, i, &no_row);
                        if (words == MLE_SHARE_WHOLE) {
                            c->whole = static_cast<uint8_t>(std::min(c->whole + 1, 2));
                        } else if (words != kWords) {
                            c->unknown = 1;
                        } else if (ni->hpos == ni->hpos2) {
                            c->first = static_cast<uint8_t>(std::min(c->first + 1, 2));
                            c->first_masks = kWords;
                        } else {
                            c->second = static_cast<uint8_t>(std::min(c->second + 1, 2));
                            c->second_masks = kWords;
                        }
                        continue;
                    }
                    if (x != MLE_CODE_MASK_FIRST && x != MLE_CODE_MASK_SECOND && x != MLE_CODE_MWSW_FIRST &&
                        x != MLE_CODE_MWSW_SECOND) {
                        c->whole = static_cast<uint8_t>(std::min(c->whole + 1, 2));
                        continue;
                    }
                    int32_t row = -1;
                    int32_t masks = share(ctx, ni->masks[i], plane, x, ni->hpos, ni, i, &row);
                    bool first = x == MLE_CODE_MASK_FIRST || x == MLE_CODE_MWSW_FIRST;
                    if (masks == MLE_SHARE_PARITY) {
                        masks = kWords;
                        first = ni->pol_parity == 0;
                    }
                    if (masks == MLE_SHARE_WHOLE) {
                        c->whole = static_cast<uint8_t>(std::min(c->whole + 1, 2));
                    } else if (masks < 0) {
                        c->unknown = 1;
                    } else if (first) {
                        c->first = static_cast<uint8_t>(std::min(c->first + 1, 2));
                        c->first_masks = static_cast<int16_t>(std::min(masks, kWords));
                        c->first_row = row + 1;
                    } else {
                        c->second = static_cast<uint8_t>(std::min(c->second + 1, 2));
                        c->second_masks = static_cast<int16_t>(std::min(masks, kWords));
                        c->second_row = row + 1;
                    }
                }
            }
        if (!zone.close(ring)) return ring.fault() ? Walk::fault : Walk::left;
    }
    return Walk::once;
}

} // namespace

int32_t MLE_CheckPageCoverage(MleScheduler *mle, MleShareFn share, MleSameRowsFn same_rows, MleRowsFn rows,
                              const void *ctx)
{
    MleScheduler &m = *mle;
    const MleResourceData &r = *m.resource;
    const Schedule &s = m.schedule;
    // Layered halftones split a raster's dots among the nozzles of its layers.
    if (LHT_GetEnable(m.lht) || !m.head_table.nozzle_code || !s.layer_array || m.plane_count <= 0) return 0;
    const int64_t first = s.first_print_raster, end = s.end_print_raster;
    if (end <= first) return 0;
    // A pass reaches its nozzles' rasters, moved by the lines' offsets and the
    // heads' shifts: four such reaches hold every raster still open.
    int64_t offsets = 0;
    for (int32_t i = 0; i < m.used_line_count && i < kMaxPlanes; ++i)
        offsets =
            std::max<int64_t>(offsets, m.used_line_offset[i] < 0 ? -m.used_line_offset[i] : m.used_line_offset[i]);
    int64_t nozzles = s.nozzle_capacity;
    for (int32_t h = 0; h < r.head_count; ++h) nozzles += r.head_nozzles[h];
    const int64_t window = 4 * (nozzles * std::max<int64_t>(s.unit.pitch, 1) + offsets + 64);
    const int32_t subs = std::max<int32_t>(r.overlap_count, 1);
    const int64_t lines = int64_t(m.plane_count) * subs;
    if (lines * window > kMaxCells) return 0;
    // Each zone nozzle of a pass, on both heads of every pair.
    int64_t zone_prints = 0;
    for (int32_t h = 0; h + 1 < r.head_count; ++h) zone_prints += 2 * std::max<int64_t>(r.head_overlap[h], 0);
    zone_prints *= lines;
    Cell *cells = alloc_array<Cell>(*m.services, uint64_t(lines * window));
    ZonePrint *prints =
        cells ? alloc_array<ZonePrint>(*m.services, uint64_t(std::max<int64_t>(zone_prints, 1))) : nullptr;
    if (!prints) {
        release(*m.services, cells);
        return MLE_ERR_BUILD_ALLOC;
    }
    const Saved saved(m);
    Walk w = Walk::fault;
    if (saved.ok()) {
        Ring ring(cells, static_cast<int32_t>(lines), window, first, end, RowCheck{same_rows, ctx});
        Zone zone(prints, zone_prints);
        w = walk(m, share, rows, ctx, ring, zone, subs);
        if (w == Walk::once && !ring.judge(end)) w = Walk::fault;
    }
    release(*m.services, prints);
    release(*m.services, cells);
    if (!saved.ok()) return MLE_ERR_BUILD_ALLOC;
    return w == Walk::fault ? MLE_ERR_UNIT : 0;
}

} // namespace irac
