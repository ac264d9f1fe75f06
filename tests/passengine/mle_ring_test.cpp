// The coverage walk's counts, held against a plain count of every bit of every raster: lines let
// through whole, bit by bit, or both on one raster, prints past what the bit planes hold, the
// rasters judged as the walk moves down and those it leaves behind, the open rasters moved a
// stretch down the page, and the state that tells two stretches apart; pages shorter and longer
// than the window. The counts' pool comes filled with stale bytes, as a host's allocator may give
// it: a cell is read only as far as it was written. A pool that grows keeps its counts, and one
// that cannot is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "passengine/mle_ring.h"

namespace {

using irac::MleRing;

// What at() tells: a cell, the spare one off the page, or none (left behind).
enum class At { cell, spare, left };

// The plain count: per line and raster, how often each bit was let through.
class Plain {
public:
    Plain(int lines, int64_t window, int64_t first, int64_t end, int width, std::vector<uint32_t> wants)
        : lines_(lines),
          window_(window),
          first_(first),
          end_(end),
          width_(width),
          judged_(first),
          wants_(wants)
    {}
    At at(int line, int64_t y)
    {
        (void)line;
        if (y >= end_ || y < first_) return At::spare;
        if (y < judged_) return At::left;
        if (y >= judged_ + window_ && !judge(y - window_ + 1)) return At::left;
        lowest_ = std::max(lowest_, y);
        return At::cell;
    }
    void add(int line, int64_t y, const std::vector<uint8_t> &lets)
    {
        if (y >= end_ || y < first_) return;
        std::vector<int64_t> &c = counts_[{line, y}];
        c.resize(size_t(width_) * 8);
        for (int b = 0; b < width_ * 8; ++b) c[size_t(b)] += (lets[size_t(b / 8)] >> (b % 8)) & 1;
    }
    bool judge(int64_t to)
    {
        for (; judged_ < std::min(to, end_); ++judged_)
            for (int l = 0; l < lines_; ++l) {
                const auto it = counts_.find({l, judged_});
                for (int b = 0; b < width_ * 8; ++b) {
                    const int64_t n = it == counts_.end() ? 0 : it->second[size_t(b)];
                    if (n != int64_t(wants_[size_t(l)])) return fault_ = true, false;
                }
                if (it != counts_.end()) counts_.erase(it);
            }
        judged_ = std::max(judged_, to);
        return true;
    }
    void move(int64_t by)
    {
        std::map<std::pair<int, int64_t>, std::vector<int64_t>> moved;
        for (auto &[at, c] : counts_) moved[{at.first, at.second + by}] = c;
        counts_ = std::move(moved);
        judged_ += by;
        lowest_ += by;
    }
    bool steady() const { return judged_ > first_ && judged_ + window_ == lowest_ + 1; }
    bool fault() const { return fault_; }
    int64_t judged() const { return judged_; }
    int64_t lowest() const { return lowest_; }

private:
    int lines_;
    int64_t window_, first_, end_;
    int width_;
    int64_t judged_, lowest_ = INT64_MIN;
    std::vector<uint32_t> wants_;
    std::map<std::pair<int, int64_t>, std::vector<int64_t>> counts_;
    bool fault_ = false;
};

// The counts' pool takes its memory filled with stale bytes; after `fail_after` allocations (-1:
// never) they fail. `allocations` counts those made.
long fail_after = -1, allocations = 0;
void *stale_alloc(int32_t n)
{
    if (fail_after == 0) return nullptr;
    if (fail_after > 0) --fail_after;
    ++allocations;
    void *p = std::malloc(size_t(n));
    if (p) std::memset(p, 0xA5, size_t(n));
    return p;
}
int32_t plain_free(void *p)
{
    std::free(p);
    return 1;
}
irac::IracServices stale_services()
{
    irac::IracServices s{};
    s.alloc = stale_alloc;
    s.free = plain_free;
    return s;
}

// A ring and its cells' heads, as the walk makes them: the cells of the rasters of the window the
// page has.
struct Rig {
    Rig(int lines, int64_t window, int64_t first, int64_t end, int width, int planes)
        : services(stale_services()),
          cells(int64_t(lines) * MleRing::span(window, first, end)),
          heads(size_t(MleRing::head_bytes(cells, lines)), 0),
          ring(heads.data(), lines, window, first, end, width, planes, services)
    {}
    irac::IracServices services;
    int64_t cells;
    std::vector<uint8_t> heads;
    MleRing ring;
};

// One print: a line whole, or its bytes.
struct Print {
    int line;
    int64_t y;
    bool whole;
    std::vector<uint8_t> lets;
    int64_t time; // when the walk reaches it: never a window after its raster
};

std::vector<uint64_t> words_of(const std::vector<uint8_t> &lets)
{
    std::vector<uint64_t> w((lets.size() + 7) / 8, 0);
    for (size_t b = 0; b < lets.size(); ++b) w[b / 8] |= uint64_t(lets[b]) << (8 * (b % 8));
    return w;
}

struct Case {
    int lines;
    int64_t window, first, end;
    int width;
    std::vector<uint32_t> wants;
    int planes;
};

Case draw_case(std::mt19937 &rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Case c;
    c.lines = pick(1, 3);
    c.window = pick(1, 9);
    c.first = pick(-3, 4);
    c.end = c.first + pick(1, 30);
    const int widths[] = {1, 3, 7, 8, 9, 13, 16, 17, 24};
    c.width = widths[pick(0, 8)];
    uint32_t most = 0;
    for (int l = 0; l < c.lines; ++l) {
        c.wants.push_back(uint32_t(pick(0, 4)));
        most = std::max(most, c.wants.back());
    }
    // As the walk makes them: every count wanted, and one more.
    c.planes = std::bit_width(most) + 1;
    return c;
}

// The prints of a page of the case: each raster of each line (and a few off the page) let
// through as often as its line wants, whole, in complementary shares, or bytes of every bit;
// then, for some pages, one print dropped, one repeated, one bit taken from a print, or one share
// printed past what the planes can count.
std::vector<Print> draw_prints(const Case &c, std::mt19937 &rng)
{
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto bytes = [&](uint8_t v) { return std::vector<uint8_t>(size_t(c.width), v); };
    auto random_bytes = [&]() {
        std::vector<uint8_t> b(size_t(c.width));
        for (uint8_t &v : b) v = uint8_t(pick(0, 255));
        return b;
    };
    std::vector<Print> prints;
    for (int64_t y = c.first - 2; y < c.end + 2; ++y)
        for (int l = 0; l < c.lines; ++l) {
            auto print = [&](bool whole, std::vector<uint8_t> lets) {
                prints.push_back({l, y, whole, std::move(lets), y + pick(0, int(c.window) - 1)});
            };
            for (uint32_t n = 0; n < c.wants[size_t(l)]; ++n) switch (pick(0, 3)) {
                case 0: print(true, {}); break;
                case 1: print(false, bytes(0xFF)); break;
                case 2: {
                    const std::vector<uint8_t> m = random_bytes();
                    std::vector<uint8_t> rest(m.size());
                    for (size_t b = 0; b < m.size(); ++b) rest[b] = uint8_t(~m[b]);
                    print(false, m);
                    print(false, rest);
                    break;
                }
                default: {
                    // Three shares.
                    const std::vector<uint8_t> a = random_bytes(), b = random_bytes();
                    std::vector<uint8_t> s1(a.size()), s2(a.size()), s3(a.size());
                    for (size_t i = 0; i < a.size(); ++i) {
                        s1[i] = a[i];
                        s2[i] = uint8_t(~a[i] & b[i]);
                        s3[i] = uint8_t(~a[i] & ~b[i]);
                    }
                    print(false, s1);
                    print(false, s2);
                    print(false, s3);
                }
                }
        }
    if (!prints.empty()) switch (pick(0, 5)) {
        case 0: prints.erase(prints.begin() + pick(0, int(prints.size()) - 1)); break;
        case 1: prints.push_back(prints[size_t(pick(0, int(prints.size()) - 1))]); break;
        case 2: {
            Print &p = prints[size_t(pick(0, int(prints.size()) - 1))];
            if (p.whole) p = {p.line, p.y, false, bytes(0xFF), p.time};
            p.lets[size_t(pick(0, c.width - 1))] ^= uint8_t(1u << pick(0, 7));
            break;
        }
        case 3: {
            // A share printed 2^planes times more than its raster wants: a count that wraps
            // would come back to what is wanted.
            const Print p = prints[size_t(pick(0, int(prints.size()) - 1))];
            for (int n = 0; n < (1 << c.planes); ++n) prints.push_back(p);
            break;
        }
        default: break;
        }
    std::stable_sort(prints.begin(), prints.end(), [](const Print &a, const Print &b) { return a.time < b.time; });
    return prints;
}

// Feeds the prints to the ring and the plain count alike (stopping where the walk stops) and
// judges what is left: both must tell the same at every step.
void run(const Case &c, const std::vector<Print> &prints, Rig &rig, Plain &plain, const std::string &what)
{
    for (int l = 0; l < c.lines; ++l) rig.ring.want(l, int32_t(c.wants[size_t(l)]));
    for (const Print &p : prints) {
        const At expected = plain.at(p.line, p.y);
        const int64_t cell = rig.ring.at(p.line, p.y);
        const At got = cell < 0 ? At::left : cell == rig.cells ? At::spare : At::cell;
        ASSERT_EQ(got, expected) << what << ", raster " << p.y;
        ASSERT_EQ(rig.ring.fault(), plain.fault()) << what << ", raster " << p.y;
        if (got == At::left) return;
        if (p.whole) {
            rig.ring.add_whole(cell);
            plain.add(p.line, p.y, std::vector<uint8_t>(size_t(c.width), 0xFF));
        } else {
            rig.ring.add(cell, words_of(p.lets).data());
            plain.add(p.line, p.y, p.lets);
        }
    }
    const bool expected = plain.judge(c.end);
    ASSERT_EQ(rig.ring.judge(c.end), expected) << what << ", judged to raster " << plain.judged();
}

TEST(MleRing, CountsEveryBitAsAPlainCountDoes)
{
    std::mt19937 rng(8901);
    int faults = 0, sound = 0;
    for (int n = 0; n < 3000; ++n) {
        const Case c = draw_case(rng);
        const std::vector<Print> prints = draw_prints(c, rng);
        Rig rig(c.lines, c.window, c.first, c.end, c.width, c.planes);
        Plain plain(c.lines, c.window, c.first, c.end, c.width, c.wants);
        const std::string what = "case " + std::to_string(n);
        run(c, prints, rig, plain, what);
        if (::testing::Test::HasFatalFailure()) return;
        (plain.fault() ? faults : sound)++;
    }
    // Both verdicts are drawn often.
    EXPECT_GT(faults, 600);
    EXPECT_GT(sound, 600);
}

// The prints of rasters [from, to) of every line: whole, bytes of every bit, or complementary
// shares, as raster y % 3 says; print n of a raster is reached `lag` + n % 4 rasters after it.
std::vector<Print> regular(const Case &c, int64_t from, int64_t to, int64_t lag)
{
    std::vector<Print> prints;
    for (int64_t y = from; y < to; ++y) {
        int64_t n = 0;
        auto print = [&](int line, bool whole, uint8_t v) {
            prints.push_back({line, y, whole, whole ? std::vector<uint8_t>{} : std::vector<uint8_t>(size_t(c.width), v),
                              y + lag + n++ % 4});
        };
        for (int l = 0; l < c.lines; ++l)
            for (uint32_t k = 0; k < c.wants[size_t(l)]; ++k) {
                const int64_t kind = ((y % 3) + 3) % 3;
                if (kind == 0) print(l, true, 0);
                if (kind == 1) print(l, false, 0xFF);
                if (kind == 2) {
                    print(l, false, 0x3C);
                    print(l, false, 0xC3);
                }
            }
    }
    std::stable_sort(prints.begin(), prints.end(), [](const Print &a, const Print &b) { return a.time < b.time; });
    return prints;
}

// The open rasters moved a stretch down the page keep their counts there: what they still lack
// (or hold too much of) is judged at their new place, and the cells stay where they are.
TEST(MleRing, OpenRastersMovedDownThePageKeepTheirCounts)
{
    for (const int width : {3, 8, 13}) {
        for (const int64_t by : {6, 7, 12, 25}) {
            for (const int change : {-1, 0, 1}) {
                const Case c{2, 6, 0, 120, width, {1, 2}, 3};
                const std::string what = "width " + std::to_string(width) + ", moved " + std::to_string(by) +
                                         ", change " + std::to_string(change);
                Rig rig(c.lines, c.window, c.first, c.end, c.width, c.planes);
                Plain plain(c.lines, c.window, c.first, c.end, c.width, c.wants);
                for (int l = 0; l < c.lines; ++l) rig.ring.want(l, int32_t(c.wants[size_t(l)]));
                // Rasters up to 20 printed, those below it open with part of their prints (those
                // a walk reaching raster 20 has made), the window's lowest raster touched.
                std::vector<Print> prints = regular(c, 0, 20, 2);
                prints.erase(std::remove_if(prints.begin(), prints.end(), [](const Print &p) { return p.time > 20; }),
                             prints.end());
                prints.push_back({0, 20, false, std::vector<uint8_t>(size_t(width), 0), 20});
                for (const Print &p : prints) {
                    const int64_t cell = rig.ring.at(p.line, p.y);
                    ASSERT_EQ(plain.at(p.line, p.y), At::cell) << what;
                    ASSERT_GE(cell, 0) << what;
                    if (p.whole) {
                        rig.ring.add_whole(cell);
                        plain.add(p.line, p.y, std::vector<uint8_t>(size_t(width), 0xFF));
                    } else {
                        rig.ring.add(cell, words_of(p.lets).data());
                        plain.add(p.line, p.y, p.lets);
                    }
                }
                ASSERT_TRUE(plain.steady()) << what;
                ASSERT_TRUE(rig.ring.steady()) << what;
                rig.ring.move(by);
                plain.move(by);
                // The rest of the moved rasters' prints, at their new place; one print more or
                // less on the first of them on line 1.
                std::vector<Print> rest = regular(c, 15, 60, 2);
                rest.erase(std::remove_if(rest.begin(), rest.end(), [](const Print &p) { return p.time <= 20; }),
                           rest.end());
                for (Print &p : rest) {
                    p.y += by;
                    p.time += by;
                }
                const auto first_of_line_1 =
                    std::find_if(rest.begin(), rest.end(), [](const Print &p) { return p.line == 1; });
                ASSERT_NE(first_of_line_1, rest.end());
                if (change < 0) rest.erase(first_of_line_1);
                if (change > 0) rest.insert(first_of_line_1, *first_of_line_1);
                const Case moved{c.lines, c.window, c.first, 60 + by, width, c.wants, c.planes};
                run(moved, rest, rig, plain, what);
                if (::testing::Test::HasFatalFailure()) return;
                EXPECT_EQ(plain.fault(), change != 0) << what;
            }
        }
    }
}

// The state of the open rasters seen from a raster: two stretches whose counts are one another
// moved down the page look alike; a print more or less, or a bit less, tells them apart.
TEST(MleRing, TheStateTellsOpenRastersApart)
{
    const Case c{2, 5, 0, 400, 9, {1, 2}, 3};
    // The prints a walk from raster `from` that has reached raster `top` has made, with one print
    // changed on raster `top - 2` of line 1: -1 one fewer, 1 one more, 2 a bit taken from one.
    auto walked = [&](int64_t from, int64_t top, int change) {
        auto rig = std::make_unique<Rig>(c.lines, c.window, from, c.end + from, c.width, c.planes);
        for (int l = 0; l < c.lines; ++l) rig->ring.want(l, int32_t(c.wants[size_t(l)]));
        std::vector<Print> prints;
        for (const Print &p : regular(c, from, top + 1, 1))
            if (p.time <= top) prints.push_back(p);
        prints.push_back({0, top, false, std::vector<uint8_t>(size_t(c.width), 0), top});
        const auto at =
            std::find_if(prints.begin(), prints.end(), [&](const Print &p) { return p.line == 1 && p.y == top - 2; });
        EXPECT_NE(at, prints.end());
        if (at != prints.end()) {
            if (change == -1) prints.erase(at);
            if (change == 1) prints.insert(at, *at);
            if (change == 2) {
                if (at->whole) *at = {1, top - 2, false, std::vector<uint8_t>(size_t(c.width), 0xFF), at->time};
                at->lets[4] ^= 0x10;
            }
        }
        for (const Print &p : prints) {
            const int64_t cell = rig->ring.at(p.line, p.y);
            EXPECT_GE(cell, 0);
            if (cell < 0) continue;
            if (p.whole)
                rig->ring.add_whole(cell);
            else
                rig->ring.add(cell, words_of(p.lets).data());
        }
        EXPECT_TRUE(rig->ring.steady());
        return rig->ring.state(top);
    };
    // Rasters 3 apart print alike (y % 3): stretches 3, 6 or 9 rasters lower look alike.
    for (const int64_t top : {30, 31, 32}) {
        const uint64_t a = walked(0, top, 0);
        for (const int64_t lower : {3, 6, 9}) EXPECT_EQ(a, walked(lower, top + lower, 0)) << top << ", " << lower;
        for (const int change : {-1, 1, 2}) EXPECT_NE(a, walked(3, top + 3, change)) << top << ", change " << change;
    }
}

// Pages of more open rasters than the pool's first slots hold parts of lines for: the pool grows,
// and the counts it held before count on.
TEST(MleRing, CountsAsAPlainCountDoesWhileItsPoolGrows)
{
    std::mt19937 rng(4417);
    int faults = 0, sound = 0;
    long most = 0;
    for (int n = 0; n < 40; ++n) {
        Case c = draw_case(rng);
        c.lines = 4;
        c.window = 40 + n;
        c.end = c.first + 2 * c.window + n;
        c.wants = {1, 2, 3, 1};
        c.planes = 3;
        const std::vector<Print> prints = draw_prints(c, rng);
        allocations = 0;
        Rig rig(c.lines, c.window, c.first, c.end, c.width, c.planes);
        Plain plain(c.lines, c.window, c.first, c.end, c.width, c.wants);
        run(c, prints, rig, plain, "large case " + std::to_string(n));
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_FALSE(rig.ring.short_of_memory());
        most = std::max(most, allocations);
        (plain.fault() ? faults : sound)++;
    }
    // The pool grew at least twice on some page, and both verdicts are drawn.
    EXPECT_GE(most, 3);
    EXPECT_GT(faults, 5);
    EXPECT_GT(sound, 5);
}

// A pool that cannot grow when a part of a line needs a slot is told: its counts no longer hold.
TEST(MleRing, TellsWhenItsPoolCannotGrow)
{
    // Four lines, each raster printed in two complementary shares 63 rasters apart: 64 rasters of
    // each line open at once, each with a part of its line, take 256 slots (after 64 and 128).
    const Case c{4, 64, 0, 200, 8, {1, 1, 1, 1}, 2};
    std::vector<Print> prints;
    for (int64_t y = c.first; y < c.end; ++y)
        for (int l = 0; l < c.lines; ++l) {
            prints.push_back({l, y, false, std::vector<uint8_t>(size_t(c.width), 0x3C), y});
            prints.push_back({l, y, false, std::vector<uint8_t>(size_t(c.width), 0xC3), y + 63});
        }
    std::stable_sort(prints.begin(), prints.end(), [](const Print &a, const Print &b) { return a.time < b.time; });
    struct Reset {
        ~Reset() { fail_after = -1; }
    } reset;
    for (const long allowed : {0L, 1L, 2L, 3L, -1L}) {
        fail_after = allowed;
        Rig rig(c.lines, c.window, c.first, c.end, c.width, c.planes);
        for (int l = 0; l < c.lines; ++l) rig.ring.want(l, 1);
        const bool short_of_memory = allowed >= 0 && allowed < 3;
        // Prints left uncounted show as rasters let through too seldom.
        for (const Print &p : prints) {
            const int64_t cell = rig.ring.at(p.line, p.y);
            if (cell < 0) {
                EXPECT_TRUE(short_of_memory) << allowed << ", raster " << p.y;
                break;
            }
            rig.ring.add(cell, words_of(p.lets).data());
        }
        fail_after = -1;
        EXPECT_EQ(rig.ring.short_of_memory(), short_of_memory) << allowed;
        if (!short_of_memory) {
            EXPECT_TRUE(rig.ring.judge(c.end)) << allowed;
        }
    }
}

} // namespace
