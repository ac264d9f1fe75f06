#include "passengine/mle_coverage.h"

#include <algorithm>
#include <cstring>

#include "passengine/mle_schedule.h"

namespace irac {
namespace {

// The bytes the walk holds at once for the rasters still open; beyond this
// it judges fewer bytes of each line, and none below four.
constexpr int64_t kMaxBytes = int64_t(1) << 26;

// What the passes let through of one raster of one plane and sub-raster:
// the bits let through at least once, and those let through again.
struct Cell {
    uint8_t *once;
    uint8_t *twice;
};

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
    Ring(uint8_t *store, uint8_t *spare, int32_t lines, int64_t window, int64_t first, int64_t end, int32_t width)
        : store_(store),
          spare_(spare),
          lines_(lines),
          width_(width),
          window_(window),
          first_(first),
          judged_(first),
          end_(end)
    {}
    // The raster's cell, the spare one off the page (the raster buffer holds
    // nothing there), or false when the walk left the ring behind.
    bool at(int32_t line, int64_t y, Cell *c)
    {
        if (y >= end_ || y < first_) {
            *c = Cell{spare_, spare_ + width_};
            return true;
        }
        if (y < judged_) return false;
        if (y >= judged_ + window_ && !judge(y - window_ + 1)) return false;
        *c = cell(line, y);
        return true;
    }
    // Judges every raster above `to`; false at the first not let through once.
    bool judge(int64_t to)
    {
        for (; judged_ < std::min(to, end_); ++judged_)
            for (int32_t l = 0; l < lines_; ++l) {
                const Cell c = cell(l, judged_);
                for (int32_t b = 0; b < width_; ++b)
                    if (c.once[b] != 0xFF || c.twice[b] != 0) return fault_ = true, false;
                std::memset(c.once, 0, size_t(width_) * 2);
            }
        judged_ = std::max(judged_, to);
        return true;
    }
    bool fault() const { return fault_; }

private:
    Cell cell(int32_t line, int64_t y) const
    {
        uint8_t *at = store_ + (int64_t(line) * window_ + floor_mod(y, window_)) * 2 * width_;
        return Cell{at, at + width_};
    }
    uint8_t *store_;
    uint8_t *spare_;
    int32_t lines_, width_;
    int64_t window_, first_, judged_, end_;
    bool fault_ = false;
};

enum class Walk { once, fault, left };

Walk walk(MleScheduler &m, MleLetsFn lets, MleRowsFn rows, void *ctx, Ring &ring, int32_t subs, int32_t layers,
          int32_t width, uint8_t *work)
{
    const MleResourceData &r = *m.resource;
    const int32_t total = MLE_TotalPasses(&m);
    for (int32_t a = 0; a < total; ++a) {
        m.pass_index = a;
        if (MLE_MakeHeadTable(&m) != 0) return Walk::left;
        for (int16_t head = 0; head < r.head_count; ++head)
            for (int16_t plane = 0; plane < m.plane_count; ++plane) {
                int32_t row_count = 1, from = 0;
                const int32_t printing = rows(ctx, head, plane, &row_count, &from);
                if (printing < 0 || row_count < 1) return Walk::left;
                NozzleInfo *ni = nullptr;
                MLE_GetNozzleInfo(&m, head, plane, &ni);
                if (ni->end_nozzle <= ni->first_nozzle) continue;
                if (ni->hpos < 1 || ni->hpos > subs) return Walk::left;
                for (int32_t k = std::max<int32_t>(ni->first_nozzle, from); k < ni->end_nozzle; ++k) {
                    const int32_t i = k - ni->first_nozzle;
                    if (ni->codes[i] == 0 || !((printing >> floor_mod(k, row_count)) & 1)) continue;
                    const int32_t layer = ni->lht_indexes ? ni->lht_indexes[i] : 0;
                    if (layer < 0 || layer >= layers) return Walk::left;
                    const int32_t line = (plane * layers + layer) * subs + ni->hpos - 1;
                    const int64_t y = ni->first_raster + (int64_t(ni->yds_shift) + k) * ni->pitch;
                    Cell c{};
                    if (!ring.at(line, y, &c)) return ring.fault() ? Walk::fault : Walk::left;
                    if (lets(ctx, head, plane, ni, i, k, work, width) < 0) return Walk::left;
                    for (int32_t b = 0; b < width; ++b) {
                        c.twice[b] = static_cast<uint8_t>(c.twice[b] | (c.once[b] & work[b]));
                        c.once[b] = static_cast<uint8_t>(c.once[b] | work[b]);
                    }
                }
            }
    }
    return Walk::once;
}

} // namespace

int32_t MLE_CheckPageCoverage(MleScheduler *mle, MleLetsFn lets, MleRowsFn rows, void *ctx, int32_t width)
{
    MleScheduler &m = *mle;
    const MleResourceData &r = *m.resource;
    const Schedule &s = m.schedule;
    // What is left to the output loop: refused where the layers print a raster twice.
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
    const int32_t subs = std::max<int32_t>(r.overlap_count, 1);
    // Layered halftones give each layer of a plane its own dots: each is printed once.
    const int32_t layers = m.lht && LHT_GetEnable(m.lht) ? std::max<int32_t>(m.lht->layer_count, 1) : 1;
    const int64_t lines = int64_t(m.plane_count) * layers * subs;
    // Fewer bytes of each line where the whole would not fit: what is judged
    // is judged as it prints.
    const int64_t cells = lines * window;
    const int64_t fit = kMaxBytes / (2 * cells);
    if (fit < 4) return unjudged;
    width = static_cast<int32_t>(std::min<int64_t>(width, fit));
    uint8_t *store = alloc_array<uint8_t>(*m.services, uint64_t(cells + 2) * 2 * uint64_t(width));
    if (!store) return MLE_ERR_BUILD_ALLOC;
    std::memset(store, 0, size_t(cells) * 2 * size_t(width));
    uint8_t *spare = store + cells * 2 * width;
    uint8_t *work = spare + 2 * width;
    const Saved saved(m);
    Walk w = Walk::fault;
    if (saved.ok()) {
        Ring ring(store, spare, static_cast<int32_t>(lines), window, first, end, width);
        w = walk(m, lets, rows, ctx, ring, subs, layers, width, work);
        if (w == Walk::once && !ring.judge(end)) w = Walk::fault;
    }
    release(*m.services, store);
    if (!saved.ok()) return MLE_ERR_BUILD_ALLOC;
    if (w == Walk::left) return unjudged;
    return w == Walk::fault ? MLE_ERR_UNIT : 0;
}

} // namespace irac
