#include "passengine/mle_coverage.h"

#include <algorithm>
#include <cstring>

#include "passengine/mle_schedule.h"

namespace irac {
namespace {

// The bytes the walk holds at once for the rasters still open; beyond this
// it judges fewer bytes of each line, and none below four.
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

// The rasters of the page in a ring of `window` per line (a source plane on
// a nozzle line, its halftone layer and sub-raster), each a count per bit of
// the prints that let it through: the passes move down the page, so a raster
// is judged once the walk has gone a window below it.
class Ring {
public:
    Ring(uint8_t *store, uint8_t *wants, int32_t lines, int64_t window, int64_t first, int64_t end, int32_t width)
        : store_(store),
          wants_(wants),
          lines_(lines),
          bits_(width * 8),
          window_(window),
          first_(first),
          judged_(first),
          end_(end)
    {}
    // The raster's counts, the spare ones off the page (the raster buffer
    // holds nothing there), or null when the walk left the ring behind.
    uint8_t *at(int32_t line, int64_t y)
    {
        if (y >= end_ || y < first_) return store_ + int64_t(lines_) * window_ * bits_;
        if (y < judged_) return nullptr;
        if (y >= judged_ + window_ && !judge(y - window_ + 1)) return nullptr;
        return cell(line, y);
    }
    // The prints a raster of the line takes: one per plane printing it.
    void want(int32_t line, int32_t prints) { wants_[line] = static_cast<uint8_t>(std::clamp(prints, 0, 255)); }
    // Judges every raster above `to`; false at the first not let through as often as wanted.
    bool judge(int64_t to)
    {
        for (; judged_ < std::min(to, end_); ++judged_)
            for (int32_t l = 0; l < lines_; ++l) {
                uint8_t *c = cell(l, judged_);
                for (int32_t b = 0; b < bits_; ++b)
                    if (c[b] != wants_[l]) return fault_ = true, false;
                std::memset(c, 0, size_t(bits_));
            }
        judged_ = std::max(judged_, to);
        return true;
    }
    bool fault() const { return fault_; }
    int64_t first() const { return first_; }
    int64_t end() const { return end_; }

private:
    uint8_t *cell(int32_t line, int64_t y) const
    {
        return store_ + (int64_t(line) * window_ + floor_mod(y, window_)) * bits_;
    }
    uint8_t *store_;
    uint8_t *wants_;
    int32_t lines_, bits_;
    int64_t window_, first_, judged_, end_;
    bool fault_ = false;
};

enum class Walk { once, fault, left };

// The printer fires a nozzle by the name of the raster command that carries
// its line (the colour code, with the head where the command names one): two
// commands of one pass under one name print their line n with the same nozzle,
// on one raster.  Only names that two commands share can collide: each such
// name gets an id, and per id and line the pass and command that printed it.
class Names {
public:
    explicit Names(const IracServices &s) : sv_(s) {}
    ~Names()
    {
        release(sv_, ids_);
        release(sv_, pass_);
        release(sv_, owner_);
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
        if (!pass_ || !owner_) return MLE_ERR_BUILD_ALLOC;
        std::fill(pass_, pass_ + marks, -1);
        return 0;
    }
    static constexpr int32_t kUnknown = -1;
    // Line `line` of row `row` of plane `plane`'s command `block` on head
    // `head` prints in pass `pass`: false when another command of the pass
    // under its name printed that line.
    bool fire(int32_t pass, int16_t head, int16_t plane, int32_t block, int32_t row, int32_t line)
    {
        if (shared_ == 0 || line < 0 || line >= lines_ || row < 0 || row >= kRows) return true;
        const int32_t id = ids_[(int64_t(head) * planes_ + plane) * kRows + row];
        if (id < 0) return true;
        const int64_t at = int64_t(id) * lines_ + line;
        const uint32_t who = uint32_t(block) * kRows + uint32_t(row);
        if (pass_[at] == pass && owner_[at] != who) return false;
        pass_[at] = pass;
        owner_[at] = who;
        return true;
    }

private:
    static constexpr int32_t kRows = 32;
    const IracServices &sv_;
    int32_t heads_ = 0, planes_ = 0, lines_ = 0, shared_ = 0;
    int32_t *ids_ = nullptr;
    int32_t *pass_ = nullptr;
    uint32_t *owner_ = nullptr;
};

Walk walk(MleScheduler &m, MleLetsFn lets, MleRowsFn rows, void *ctx, Ring &ring, Names &names, int32_t subs,
          int32_t layers, int32_t width, uint8_t *work)
{
    const MleResourceData &r = *m.resource;
    const int32_t total = MLE_TotalPasses(&m);
    // Each raster of a line is let through once per plane printing its source there.
    for (int16_t plane = 0; plane < m.plane_count; ++plane) {
        MlePlaneRows pr{};
        if (rows(ctx, 0, plane, &pr) < 0 || pr.group < 0 || pr.group >= m.plane_count) return Walk::left;
        for (int32_t l = 0; l < layers * subs; ++l) ring.want(pr.group * layers * subs + l, pr.planes);
    }
    for (int32_t a = 0; a < total; ++a) {
        m.pass_index = a;
        if (MLE_MakeHeadTable(&m) != 0) return Walk::left;
        for (int16_t head = 0; head < r.head_count; ++head)
            for (int16_t plane = 0; plane < m.plane_count; ++plane) {
                MlePlaneRows pr{};
                if (rows(ctx, head, plane, &pr) < 0 || pr.rows < 1 || pr.group < 0 || pr.group >= m.plane_count)
                    return Walk::left;
                NozzleInfo *ni = nullptr;
                MLE_GetNozzleInfo(&m, head, plane, &ni);
                if (ni->end_nozzle <= ni->first_nozzle) continue;
                if (ni->hpos < 1 || ni->hpos > subs) return Walk::left;
                for (int32_t k = std::max<int32_t>(ni->first_nozzle, pr.from); k < ni->end_nozzle; ++k) {
                    const int32_t i = k - ni->first_nozzle;
                    if (ni->codes[i] == 0 || !((pr.printing >> floor_mod(k, pr.rows)) & 1)) continue;
                    const int32_t layer = ni->lht_indexes ? ni->lht_indexes[i] : 0;
                    if (layer < 0 || layer >= layers) return Walk::left;
                    const int32_t line = (pr.group * layers + layer) * subs + ni->hpos - 1;
                    const int64_t y = ni->first_raster + (int64_t(ni->yds_shift) + k) * ni->pitch;
                    uint8_t *c = ring.at(line, y);
                    if (!c) return ring.fault() ? Walk::fault : Walk::left;
                    const int32_t let = lets(ctx, head, plane, ni, i, k, work, width);
                    if (let < 0) return Walk::left;
                    const bool on_page = y >= ring.first() && y < ring.end();
                    if (on_page && let > 0) return Walk::fault;
                    if (on_page && std::any_of(work, work + width, [](uint8_t v) { return v != 0; }) &&
                        !names.fire(a, head, plane, pr.block, k % pr.rows, k / pr.rows))
                        return Walk::fault;
                    for (int32_t b = 0; b < width; ++b)
                        for (int32_t bit = 0; work[b] && bit < 8; ++bit)
                            if ((work[b] >> bit) & 1)
                                c[b * 8 + bit] = static_cast<uint8_t>(std::min(c[b * 8 + bit] + 1, 255));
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
    const int64_t fit = kMaxBytes / (8 * (cells + 1));
    if (fit < 4) return unjudged;
    width = static_cast<int32_t>(std::min<int64_t>(width, fit));
    const uint64_t bits = uint64_t(width) * 8;
    uint8_t *store = alloc_array<uint8_t>(*m.services, uint64_t(cells + 1) * bits + uint64_t(width) + uint64_t(lines));
    if (!store) return MLE_ERR_BUILD_ALLOC;
    std::memset(store, 0, size_t(cells + 1) * bits);
    uint8_t *work = store + (cells + 1) * int64_t(bits);
    uint8_t *wants = work + width;
    std::memset(wants, 0, size_t(lines));
    const Saved saved(m);
    Walk w = Walk::fault;
    bool alloc_failed = false;
    if (saved.ok()) {
        Ring ring(store, wants, static_cast<int32_t>(lines), window, first, end, width);
        Names names(*m.services);
        const int32_t named = names.build(m, rows, ctx);
        alloc_failed = named == MLE_ERR_BUILD_ALLOC;
        w = named == 0     ? walk(m, lets, rows, ctx, ring, names, subs, layers, width, work)
            : alloc_failed ? Walk::fault
                           : Walk::left;
        if (w == Walk::once && !ring.judge(end)) w = Walk::fault;
    }
    release(*m.services, store);
    if (!saved.ok() || alloc_failed) return MLE_ERR_BUILD_ALLOC;
    if (w == Walk::left) return unjudged;
    return w == Walk::fault ? MLE_ERR_UNIT : 0;
}

} // namespace irac
