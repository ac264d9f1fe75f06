// The coverage walk's counts: how often each bit of each raster of a line has
// been let through, over the rasters still open.
#ifndef QRELL_PASSENGINE_MLE_RING_H
#define QRELL_PASSENGINE_MLE_RING_H

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "passengine/mle_schedule.h"

namespace irac {

// A 64-bit hash, fed a value or bytes at a time.
constexpr uint64_t kMleSeed = 0x9E3779B97F4A7C15u;
inline uint64_t mle_mix(uint64_t h, uint64_t v)
{
    h ^= v + kMleSeed + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9u;
    h ^= h >> 29;
    return h;
}
inline uint64_t mle_mix_bytes(uint64_t h, const uint8_t *p, int64_t n)
{
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v;
        std::memcpy(&v, p + i, 8);
        h = mle_mix(h, v);
    }
    for (; i < n; ++i) h = mle_mix(h, p[i]);
    return h;
}

// The rasters of the page in a ring of `window` per line (a source plane on a
// nozzle line, its halftone layer and sub-raster), each a count per bit of the
// prints that let it through: the passes move down the page, so a raster is
// judged once the walk has gone a window below it.
//
// Most prints let a raster's line through whole: a cell counts those in one
// number.  The prints of part of a line are counted bit by bit, as bit planes
// over the line's 64-bit words (plane j holds bit j of the counts of a word's
// 64 bits, the planes of a word side by side), so that such a line is added a
// word at a time; a count past the largest the planes hold stays there, more
// than any line wants.  A bit's count is the cell's whole prints and its
// planes' count.  Only cells a part of a line reaches need planes: a cell's
// planes are a slot of a pool, taken as the first such part reaches it and
// given back as it is judged, and the pool grows as more are open at once.  A
// cell without is read as holding none.
class MleRing {
public:
    // The memory of a ring's cells' heads, which start zero: `cells` cells and
    // the spare one, and `lines` lines.
    static int64_t head_bytes(int64_t cells, int32_t lines)
    {
        return (cells + 1) * int64_t(2 * sizeof(uint32_t)) + int64_t(lines) * int64_t(sizeof(uint32_t));
    }
    // The rasters a ring of `window` holds on a page from `first` to `end`:
    // one never holds more than the page has.
    static int64_t span(int64_t window, int64_t first, int64_t end)
    {
        return std::max<int64_t>(1, std::min(window, end - first));
    }
    // `planes` bit planes of `width` bytes per raster, for `lines` lines of
    // `window` rasters from `first` (the page's first raster) to `end`, in
    // cells for span(window, first, end) rasters of each line: the lines from
    // `first_line` on, a print on any other going to the spare cell; the
    // pool's memory from `services`.
    MleRing(uint8_t *heads, int32_t lines, int64_t window, int64_t first, int64_t end, int32_t width, int32_t planes,
            const IracServices &services, int64_t first_line = 0)
        : sv_(services),
          first_line_(first_line),
          lines_(lines),
          cell_(int64_t(words_of(width)) * planes),
          words_(words_of(width)),
          planes_(planes),
          window_(window),
          span_(span(window, first, end)),
          first_(first),
          judged_(first),
          end_(end)
    {
        const int64_t cells = int64_t(lines) * span_ + 1;
        whole_ = reinterpret_cast<uint32_t *>(heads);
        slot_ = whole_ + cells;
        wants_ = slot_ + cells;
        // The bits of the line's last word that lie on it.
        std::memset(&last_, 0xFF, size_t(width - 8 * (words_ - 1)));
    }
    ~MleRing() { release(sv_, pool_); }
    MleRing(const MleRing &) = delete;
    MleRing &operator=(const MleRing &) = delete;
    // The words that hold a line of `width` bytes.
    static int32_t words_of(int32_t width) { return (width + 7) / 8; }
    // The bits of the line in its word w.
    uint64_t bits(int32_t w) const { return w + 1 < words_ ? ~uint64_t(0) : last_; }
    // The raster's cell, the spare one off the page (the raster buffer holds
    // nothing there) or on a line the ring does not hold, or -1 when the walk
    // left the ring behind.
    int64_t at(int32_t line, int64_t y)
    {
        if (y >= end_ || y < first_ || uint64_t(line - first_line_) >= uint64_t(lines_)) return spare();
        if (y < judged_) return -1;
        if (y >= judged_ + window_ && !judge(y - window_ + 1)) return -1;
        lowest_ = std::max(lowest_, y);
        return cell(int32_t(line - first_line_), y);
    }
    // One print of the whole line into cell c.
    void add_whole(int64_t c)
    {
        if (whole_[c] != UINT32_MAX) ++whole_[c];
    }
    // One print of every bit set in `lets` (the raster's words) into cell c.
    void add(int64_t c, const uint64_t *lets)
    {
        if (!slot_[c] && !take(c)) return;
        uint64_t *p = planes_of(c);
        for (int32_t w = 0; w < words_; ++w, p += planes_) {
            uint64_t carry = lets[w];
            for (int32_t j = 0; carry != 0 && j < planes_; ++j) {
                const uint64_t next = p[j] & carry;
                p[j] ^= carry;
                carry = next;
            }
            // Past the largest count the planes hold: it stays there.
            if (carry != 0)
                for (int32_t j = 0; j < planes_; ++j) p[j] |= carry;
        }
    }
    // The open rasters' counts, seen from raster `from`: equal for two states
    // that are one another moved down the page.  (This and judge() stay out of
    // the walk's loop over the nozzles, which then keeps more in registers.)
    [[gnu::noinline]] uint64_t state(int64_t from) const
    {
        uint64_t h = mle_mix(mle_mix(kMleSeed, uint64_t(judged_ - from)), uint64_t(lowest_ - from));
        // Rasters below the lowest one touched hold no prints yet.
        for (int64_t y = judged_; y <= lowest_ && y < judged_ + window_; ++y)
            for (int64_t c = cell(0, y), l = 0; l < lines_; ++l, c += span_) {
                h = mle_mix(h, uint64_t(slot_[c] != 0) << 32 | whole_[c]);
                if (slot_[c])
                    h = mle_mix_bytes(h, reinterpret_cast<const uint8_t *>(planes_of(c)),
                                      cell_ * int64_t(sizeof(uint64_t)));
            }
        return h;
    }
    // Whether the ring judges as the walk goes down: its open rasters end at the
    // lowest one touched.
    bool steady() const { return judged_ > first_ && judged_ + window_ == lowest_ + 1; }
    // Moves the open rasters' counts `by` rasters down the page, as if the
    // passes that gave them had stood that much lower; the rasters passed over
    // count as judged.  The ring is then steady: every raster of the window is
    // open, so the cells keep their places and only the rasters they stand for
    // move.
    void move(int64_t by)
    {
        shift_ += by;
        judged_ += by;
        lowest_ += by;
    }
    // The prints a raster of the line takes: one per plane printing it.
    void want(int32_t line, int32_t prints)
    {
        if (uint64_t(line - first_line_) < uint64_t(lines_))
            wants_[line - first_line_] = static_cast<uint32_t>(std::clamp(prints, 0, 255));
    }
    // Judges every raster above `to`; false at the first not let through as often as wanted.
    [[gnu::noinline]] bool judge(int64_t to)
    {
        for (; judged_ < std::min(to, end_); ++judged_)
            for (int64_t c = cell(0, judged_), l = 0; l < lines_; ++l, c += span_) {
                if (!as_wanted(c, wants_[l])) return fault_ = true, false;
                whole_[c] = 0;
                if (slot_[c]) give_back(c);
            }
        judged_ = std::max(judged_, to);
        return true;
    }
    bool fault() const { return fault_; }
    // Whether the pool could not grow: a part of a line went uncounted.
    bool short_of_memory() const { return short_; }
    int64_t first() const { return first_; }
    int64_t end() const { return end_; }

private:
    int64_t spare() const { return int64_t(lines_) * span_; }
    // Of a page no longer than the window the cells hold every raster, and
    // the open rasters never move (they never fill the window).
    int64_t cell(int32_t line, int64_t y) const { return int64_t(line) * span_ + floor_mod(y - shift_, span_); }
    uint64_t *planes_of(int64_t c) const { return pool_ + int64_t(slot_[c] - 1) * cell_; }
    // A cleared slot for cell c: one given back, or the pool's next, the pool
    // twice as large where it is full; false where it cannot grow.
    bool take(int64_t c)
    {
        uint32_t slot = free_;
        if (slot != 0) {
            free_ = static_cast<uint32_t>(pool_[int64_t(slot - 1) * cell_]);
        } else {
            if (used_ == capacity_ && !grow()) return false;
            slot = ++used_;
        }
        slot_[c] = slot;
        std::memset(planes_of(c), 0, size_t(cell_) * sizeof(uint64_t));
        return true;
    }
    // Cell c's slot back to the pool, its first word naming the next one free.
    void give_back(int64_t c)
    {
        pool_[int64_t(slot_[c] - 1) * cell_] = free_;
        free_ = slot_[c];
        slot_[c] = 0;
    }
    bool grow()
    {
        if (short_) return false;
        // No more slots than cells (the spare one too) are ever taken at once.
        const int64_t most = int64_t(lines_) * span_ + 1;
        const int64_t capacity = std::min<int64_t>(most, std::max<int64_t>(2 * int64_t(capacity_), 64));
        const int64_t bytes = capacity * cell_ * int64_t(sizeof(uint64_t));
        uint64_t *pool =
            capacity > capacity_ && bytes <= INT32_MAX ? static_cast<uint64_t *>(sv_.alloc(int32_t(bytes))) : nullptr;
        if (!pool) {
            short_ = true;
            return false;
        }
        if (used_ > 0) std::memcpy(pool, pool_, size_t(used_) * size_t(cell_) * sizeof(uint64_t));
        release(sv_, pool_);
        pool_ = pool;
        capacity_ = static_cast<uint32_t>(capacity);
        return true;
    }
    // Whether every bit of cell c was let through `want` times.
    bool as_wanted(int64_t c, uint32_t want) const
    {
        if (whole_[c] > want) return false;
        if (!slot_[c]) return whole_[c] == want;
        // Each bit's planes hold the prints the whole ones leave to want, fewer
        // than the planes' largest count.
        const uint32_t rest = want - whole_[c];
        const uint64_t *p = planes_of(c);
        for (int32_t w = 0; w < words_; ++w)
            for (int32_t j = 0; j < planes_; ++j, ++p)
                if (*p != ((rest >> j) & 1 ? bits(w) : 0)) return false;
        return true;
    }
    const IracServices &sv_;
    uint64_t *pool_ = nullptr;
    uint32_t capacity_ = 0, used_ = 0, free_ = 0;
    bool short_ = false;
    uint32_t *whole_ = nullptr;
    uint32_t *slot_ = nullptr; // the cell's slot in the pool, from 1; 0 for none
    uint32_t *wants_ = nullptr;
    int64_t first_line_;
    int32_t lines_;
    int64_t cell_;
    int32_t words_, planes_;
    uint64_t last_ = 0;
    int64_t window_, span_, first_, judged_, end_;
    int64_t lowest_ = INT64_MIN;
    int64_t shift_ = 0;
    bool fault_ = false;
};

} // namespace irac

#endif
