// Further pass-engine behaviours end to end, each on an engine-only mode of the sample model:
// pages of dot planes through the raster engine's entry points, decoded by the independent stream
// decoder, every dot printed once at its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "passengine/icm_engine.h"
#include "passengine/mle_queries.h"
#include "support/engine_page.h"
#include "support/sample_model.h"
#include "support/sample_model_ftrans_masks.h"
#include "support/sample_model_grad_lines.h"
#include "support/sample_model_hpass.h"
#include "support/sample_model_hshift.h"
#include "support/sample_model_masks.h"
#include "support/model_resource_writer.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

std::vector<uint8_t> colour_codes()
{
    return qrtest::sample_plane_codes(R::kModes[0]);
}

qrtest::DotPage random_page(int rasters, int dots, uint32_t seed)
{
    qrtest::DotPage pg(R::kModes[0].planes, rasters, dots);
    std::mt19937 rng(seed);
    for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    return pg;
}

// Random dots, with the rasters of `full` inked from end to end.
qrtest::DotPage inked_page(int rasters, int dots, const std::vector<int64_t> &full, uint32_t seed)
{
    qrtest::DotPage pg = random_page(rasters, dots, seed);
    for (int64_t y : full)
        for (int p = 0; p < pg.planes; ++p)
            for (int x = 0; x < dots; ++x) pg.at(p, static_cast<int>(y), x) = 3;
    return pg;
}

uint32_t le32(const Bytes &b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The offset of the ESC ( v that brings the head to `top`: the stream before it holds every pass
// above that one.
size_t feed_to(const qrtest::StreamDecoder &d, const Bytes &stream, int64_t start, int64_t top)
{
    int64_t pos = start;
    for (const qrtest::StreamCommand &c : d.commands()) {
        if (c.name != "ESC ( v" || c.length != 9) continue;
        pos += static_cast<int32_t>(le32(stream, c.offset + 5));
        if (pos == top) return c.offset;
    }
    return 0;
}

// A page printed through the entry points, its stream decoded whole (null, with the failure
// reported, when the run or the decoding fails), and the passes above a given one.
struct PrintedPage {
    qrtest::EnginePageRun run;
    qrtest::DecoderOptions options; // with the run's start position
    std::unique_ptr<qrtest::StreamDecoder> decoded;

    // The stream before the pass whose head top is `top`, decoded (null, reported, when no pass
    // stands there).
    std::unique_ptr<qrtest::StreamDecoder> above(int64_t top) const
    {
        const size_t cut = feed_to(*decoded, run.stream, run.start, top);
        auto d = std::make_unique<qrtest::StreamDecoder>(options);
        if (cut == 0 || !d->decode(run.stream.data(), cut)) {
            ADD_FAILURE() << "no pass at " << top << " " << d->error();
            return nullptr;
        }
        return d;
    }
};

PrintedPage print_page(const Bytes &model, const qrtest::EngineJobSetup &j, const qrtest::DotPage &pg,
                       qrtest::DecoderOptions opt)
{
    PrintedPage out;
    out.run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
    EXPECT_EQ(out.run.status, 0);
    EXPECT_EQ(out.run.leaked, 0u);
    if (out.run.status != 0) return out;
    opt.start_position = out.run.start;
    out.options = opt;
    out.decoded = std::make_unique<qrtest::StreamDecoder>(opt);
    if (!out.decoded->decode(out.run.stream)) {
        ADD_FAILURE() << out.decoded->error();
        out.decoded.reset();
    }
    return out;
}

// The values of `count` dots of a decoded raster from dot `from` on.
std::vector<int> dots_of(const qrtest::DotPlane &plane, int64_t y, int from, int count)
{
    std::vector<int> out;
    for (int x = from; x < from + count; ++x) out.push_back(plane.get(x, y));
    return out;
}

// The nozzle range each pass printed, by its head top (from the lines that placed dots).
std::map<int64_t, std::pair<uint32_t, uint32_t>> printed_ranges(const qrtest::StreamDecoder &d)
{
    std::map<int64_t, std::pair<uint32_t, uint32_t>> passes;
    for (const qrtest::PrintedLine &l : d.printed_lines()) {
        auto &p = passes.try_emplace(l.raster - l.row, l.row, l.row + 1).first->second;
        p.first = std::min(p.first, l.row);
        p.second = std::max(p.second, l.row + 1);
    }
    return passes;
}

} // namespace

// ---- F-trans masks whose rows the schedule counts ----------------------------------------

namespace {

// The sample's pattern set 0 (sample_model.cpp): first-mask rows, then their complements.
constexpr uint8_t kSet0[] = {0xAA, 0x55, 0xAA, 0x55, 0x55, 0xAA, 0x55, 0xAA};
constexpr int kFtransDots = 32;

// A pass of an F-trans page: its head top and the nozzles that print.
struct FtransPass {
    int64_t top;
    uint32_t first, end;
};

// One page of an F-trans mode with the rasters `full` inked from end to end, printed and decoded:
// every dot once, and the passes printing the ranges typed in `passes`.
PrintedPage ftrans_page(uint32_t key, int rasters, const std::vector<int64_t> &full,
                        const std::vector<FtransPass> &passes, qrtest::DotPage *page)
{
    static const Bytes model = qrtest::sample_engine_model();
    *page = inked_page(rasters, kFtransDots, full, 9100 + uint32_t(rasters));
    qrtest::EngineJobSetup j;
    j.key = key;
    qrtest::DecoderOptions opt;
    opt.record_lines = true;
    PrintedPage printed = print_page(model, j, *page, opt);
    if (!printed.decoded) return printed;
    const std::vector<uint8_t> colours = colour_codes();
    EXPECT_EQ(qrtest::page_differences(*printed.decoded, *page, colours.data(), 0), "");
    std::map<int64_t, std::pair<uint32_t, uint32_t>> want;
    for (const FtransPass &p : passes) want[p.top] = {p.first, p.end};
    EXPECT_EQ(printed_ranges(*printed.decoded), want);
    return printed;
}

// The dots a mask row of one-bit pattern bytes lets through a fully inked raster (each bit doubled
// for the two-bit dots).
std::vector<int> row_dots(uint8_t row)
{
    std::vector<int> out;
    for (int x = 0; x < kFtransDots; ++x) out.push_back((row >> (7 - x % 8)) & 1 ? 3 : 0);
    return out;
}

} // namespace

// The F-trans mode's passes keep the weave's four-nozzle overlap down to the page end: the last
// normal pass shares its overlap rasters with the first F-trans pass through mask index 0, each
// F-trans pass shares its last four nozzles' rasters with the next F-trans or footer pass through
// its own mask index (1, then 2), whose definitions take their four rows from the schedule. Typed
// from the unit: with the anchor a (the last weave position kFeed x j - 4 not above the page end)
// the normal passes stand at -4, 172, ... up to a - 352, the F-trans passes at a - 176 and
// a - 88, the footer passes from a, printing nozzles [88, 176). On every page, every dot once; each
// pass prints the nozzles typed here; on an inked overlap raster the upper pass lets through just
// the second mask's row (the row count/2 + k of the pattern set, every bit doubled for the two-bit
// dots) of the definition the colour's mask index names: pattern set 0 for the weave's index 0
// and where the F-trans definition was merged into it, pattern set 1 elsewhere.
TEST(IcmPassMasksMore, FtransPassesShareTheirOverlapThroughMasksOfTheScheduleRowCount)
{
    using F = qrtest::SampleFtransMasks;
    const std::vector<uint8_t> colours = colour_codes();
    struct Overlap {
        int64_t upper, lower; // head tops of the two passes
        bool ftrans;          // through an F-trans mask index (else index 0)
    };
    struct Case {
        int rasters;
        std::vector<FtransPass> passes;
        std::vector<Overlap> overlaps;
    };
    const Case cases[] = {
        // a = 348: one normal pass; the second F-trans pass ends at the page end, no footer.
        {400, {{-4, 4, 180}, {172, 0, 180}, {260, 88, 140}}, {{-4, 172, false}, {172, 260, true}}},
        // a = 348: a footer pass takes the rest of the page and the last F-trans overlap.
        {500,
         {{-4, 4, 180}, {172, 0, 180}, {260, 88, 180}, {348, 88, 152}},
         {{-4, 172, false}, {172, 260, true}, {260, 348, true}}},
        // a = 524: two normal passes.
        {680,
         {{-4, 4, 180}, {172, 0, 180}, {348, 0, 180}, {436, 88, 180}, {524, 88, 156}},
         {{-4, 172, false}, {172, 348, false}, {348, 436, true}, {436, 524, true}}},
    };
    for (const F::Mode &fm : F::kModes)
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << fm.name << ", " << c.rasters << " rasters");
            std::vector<int64_t> full;
            for (const Overlap &o : c.overlaps)
                for (int k = 0; k < F::kOverlap; ++k) full.push_back(o.upper + F::kFeed + k);
            qrtest::DotPage pg;
            const PrintedPage printed = ftrans_page(F::key(fm), c.rasters, full, c.passes, &pg);
            ASSERT_TRUE(printed.decoded);

            for (const Overlap &o : c.overlaps) {
                SCOPED_TRACE(testing::Message() << "passes at " << o.upper << " and " << o.lower);
                const std::unique_ptr<qrtest::StreamDecoder> above = printed.above(o.lower);
                ASSERT_TRUE(above);
                for (size_t p = 0; p < colours.size(); ++p) {
                    // Colours 3 and 0 (and every colour of the one-column mode) take pattern set 1
                    // at an F-trans overlap.
                    const bool set1 = o.ftrans && (fm.columns == F::Columns::single || p >= 2);
                    const auto plane = above->planes().find(colours[p]);
                    ASSERT_NE(plane, above->planes().end());
                    for (int k = 0; k < F::kOverlap; ++k) {
                        const uint8_t row = set1 ? F::kSetRows[F::kOverlap + k] : kSet0[F::kOverlap + k];
                        const int64_t y = o.upper + F::kFeed + k;
                        EXPECT_EQ(dots_of(plane->second, y, 0, kFtransDots), row_dots(row))
                            << "plane " << p << ", raster " << y;
                    }
                }
            }
        }
}

// The overlap-priority layer narrows the last normal pass's overlap with the first F-trans pass
// to its last two nozzles. Typed from the unit (as above): on a page of 400 rasters the last normal
// pass stands at -4 and the first F-trans pass at 172, on one of 680 at 172 and 348. The normal
// pass prints the first two of the four shared rasters whole and the last two through the second
// mask of index 0 (pattern set 0's rows 4 and 5, doubled for the two-bit dots); the F-trans pass
// prints from its nozzle 2 (not 0) on. The other passes print the ranges they print without the
// layer. Every dot once.
TEST(IcmPassMasksMore, OverlapPriorityNarrowsTheLastNormalPassesOverlapWithTheFtransPass)
{
    using F = qrtest::SampleFtransMasks;
    const std::vector<uint8_t> colours = colour_codes();
    struct Case {
        int rasters;
        std::vector<FtransPass> passes;
        int64_t last_normal, first_ftrans;
    };
    const Case cases[] = {
        {400, {{-4, 4, 180}, {172, 2, 180}, {260, 88, 140}}, -4, 172},
        {680, {{-4, 4, 180}, {172, 0, 180}, {348, 2, 180}, {436, 88, 180}, {524, 88, 156}}, 172, 348},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rasters << " rasters");
        std::vector<int64_t> full;
        for (int k = 0; k < F::kOverlap; ++k) full.push_back(c.last_normal + F::kFeed + k);
        qrtest::DotPage pg;
        const PrintedPage printed = ftrans_page(F::key(F::kPriorityMode), c.rasters, full, c.passes, &pg);
        ASSERT_TRUE(printed.decoded);
        const std::unique_ptr<qrtest::StreamDecoder> above = printed.above(c.first_ftrans);
        ASSERT_TRUE(above);
        for (size_t p = 0; p < colours.size(); ++p) {
            const auto plane = above->planes().find(colours[p]);
            ASSERT_NE(plane, above->planes().end());
            for (int k = 0; k < F::kOverlap; ++k) {
                const int whole = F::kOverlap - F::kPriorityRows;
                const uint8_t row = k < whole ? 0xFF : kSet0[F::kOverlap + k - whole];
                const int64_t y = c.last_normal + F::kFeed + k;
                EXPECT_EQ(dots_of(plane->second, y, 0, kFtransDots), row_dots(row))
                    << "plane " << p << ", raster " << y;
            }
        }
    }
}

// The mask entries the page start makes for the F-trans passes (two of them on a page of 500
// rasters): the CRPM table has a row per mask index of the table and one for the second F-trans
// pass (index 2). A definition of the F-trans row that leaves its rows to the schedule gets the
// overlap length of its pass (4); in the one-column mode (pattern set 1, which no definition of
// four rows matches) the second pass's row names an entry of its own made from the same
// definition. By colour, the F-trans definition of colours 1 and 2 equals index 0's in kind,
// pattern set and row width: the row names index 0's entry instead and its own entry stays unused
// (no rows); colours 3 and 0 keep definition 2, which differs from index 0's only by its pattern
// set, and the second pass's row names one further entry of definition 2 for both.
TEST(IcmPassMasksMore, FtransMaskEntriesTakeTheirRowsFromTheScheduleAndMergeWithEqualOnes)
{
    using F = qrtest::SampleFtransMasks;
    const Bytes model = qrtest::sample_engine_model();
    const qrtest::DotPage pg = random_page(500, 32, 9200);
    for (const F::Mode &fm : F::kModes) {
        SCOPED_TRACE(fm.name);
        const bool single = fm.columns == F::Columns::single;
        bool checked = false;
        qrtest::EngineJobSetup j;
        j.key = F::key(fm);
        j.after_start_page = [&](void *h) {
            const irac::MaskSet &set = reinterpret_cast<const irac::IcmInstance *>(h)->masks;
            const irac::CrpmTable &c = *set.crpm;
            EXPECT_EQ(c.crpm_rows, 3);
            EXPECT_EQ(c.crpm_cols, single ? 1 : 4);
            auto cell = [&](int row, int col) { return c.crpm_table[row * c.crpm_cols + col]; };
            auto entry = [&](int e) -> const irac::MaskEntry & { return set.dispol_entries[e]; };
            if (single) {
                EXPECT_EQ(cell(0, 0), 0);
                EXPECT_EQ(cell(1, 0), 1);
                const int second = cell(2, 0);
                EXPECT_GE(second, 2);
                if (second < 2 || second >= set.entry_count) return 1;
                for (int e : {1, second}) {
                    EXPECT_EQ(entry(e).def_index, 1) << "entry " << e;
                    EXPECT_EQ(entry(e).rows, F::kOverlap) << "entry " << e;
                    EXPECT_NE(entry(e).first_mask, nullptr) << "entry " << e;
                }
            } else {
                for (int col = 0; col < 4; ++col) EXPECT_EQ(cell(0, col), 0);
                const int16_t first_row[] = {0, 0, 2, 2};
                for (int col = 0; col < 4; ++col) EXPECT_EQ(cell(1, col), first_row[col]) << "column " << col;
                EXPECT_EQ(entry(1).def_index, -1);
                EXPECT_EQ(entry(1).first_mask, nullptr);
                EXPECT_EQ(cell(2, 0), 0);
                EXPECT_EQ(cell(2, 1), 0);
                const int second = cell(2, 2);
                EXPECT_EQ(cell(2, 3), second);
                EXPECT_GE(second, 3);
                if (second < 3 || second >= set.entry_count) return 1;
                for (int e : {2, second}) {
                    EXPECT_EQ(entry(e).def_index, 2) << "entry " << e;
                    EXPECT_EQ(entry(e).rows, F::kOverlap) << "entry " << e;
                    EXPECT_NE(entry(e).first_mask, nullptr) << "entry " << e;
                }
            }
            EXPECT_EQ(entry(0).rows, F::kOverlap);
            checked = true;
            return 0;
        };
        const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.leaked, 0u);
        EXPECT_TRUE(checked);
    }
}

// ---- gradation variants on staggered nozzle lines --------------------------------------

namespace {

// The gradation rows of one definition, an independent reference: per variant, row m starts from
// the level pattern its value names; each of its eight 8-byte groups turns the running value right
// by twice (the next value of the 31-value rotation sequence plus the variant's offset), mod 64,
// and stores it big-endian in the first mask and its complement in the second. The sequence index
// runs on across the rows and starts again for each variant.
struct GradationRows {
    std::vector<std::vector<uint8_t>> first, second; // [variant][row * 64 + byte]
};

GradationRows gradation_reference(const uint32_t *levels, const int16_t *row_levels, int rows,
                                  const uint8_t *variant_offsets, int variants)
{
    // The generated 31-value table: the nonzero members of M = (13 M + 7) mod 32 from 31, 32 draws.
    std::vector<int> table;
    for (int j = 0, m = 31; j < 32; ++j) {
        m = (13 * m + 7) % 32;
        if (m != 0) table.push_back(m);
    }
    // Turning right by s: past 31 the two words swap first and s drops by 32.
    auto turn = [](uint32_t &hi, uint32_t &lo, int s) {
        if (s > 31) {
            std::swap(hi, lo);
            s -= 32;
        }
        if (s == 0) return;
        const uint32_t h = hi, l = lo;
        hi = (h >> s) | (l << (32 - s));
        lo = (l >> s) | (h << (32 - s));
    };
    GradationRows out;
    for (int v = 0; v < variants; ++v) {
        std::vector<uint8_t> first, second;
        size_t next = 0;
        for (int m = 0; m < rows; ++m) {
            uint32_t hi = levels[2 * row_levels[m]], lo = levels[2 * row_levels[m] + 1];
            for (int g = 0; g < 8; ++g) {
                turn(hi, lo, ((table[next++ % table.size()] + variant_offsets[v]) * 2) % 64);
                for (uint32_t w : {hi, lo})
                    for (int b = 3; b >= 0; --b) {
                        first.push_back(static_cast<uint8_t>(w >> (8 * b)));
                        second.push_back(static_cast<uint8_t>(~(w >> (8 * b))));
                    }
            }
        }
        out.first.push_back(first);
        out.second.push_back(second);
    }
    return out;
}

} // namespace

namespace {

// The passes above a shared raster printed its last rows through the second mask: on the rasters
// y0 + pitch x k (k below the weave's overlap) of the colour, the dots from `left` on are the
// two-bit values of 64-byte row k of `second`, byte b of the row read at the line's byte b (dots 4b
// to 4b + 3 from the page origin) moved on by `start` bytes.
void expect_second_rows(const qrtest::StreamDecoder &above, uint8_t colour, const std::vector<uint8_t> &second,
                        int64_t y0, const R::Weave &w, int left, int dots, int start)
{
    const auto plane = above.planes().find(colour);
    ASSERT_NE(plane, above.planes().end());
    for (int k = 0; k < w.overlap; ++k) {
        std::vector<int> want;
        for (int dot = left; dot < left + dots; ++dot) {
            const uint8_t byte = second[size_t(k) * 64 + size_t(dot / 4 + start) % 64];
            want.push_back((byte >> (6 - 2 * (dot % 4))) & 3);
        }
        EXPECT_EQ(dots_of(plane->second, y0 + w.passes * k, left, dots), want) << "row " << k;
    }
}

} // namespace

// Nozzle lines set {0, 2, 4, 6} rasters apart rank 0 to 3, and the gradation rows of an overlap
// follow the rank: variants 0, 1 and 2 of three, rank 3 the last. Decoded lines of a colour lie
// its offset below its page rasters; moved back, every dot lies once at its place. On the rasters
// the last four nozzles of a pass share with the first four of the pass two feeds later (page
// raster 167 + 2k - offset, inked from end to end), the upper pass lets through exactly the second
// mask's row k of the colour's variant, computed by the reference above. The model's head height
// covers the span the offsets add (with the single line's span the job is refused, 104).
TEST(IcmPassMasksMore, GradationVariantsFollowTheRankOfStaggeredNozzleLines)
{
    using G = qrtest::SampleGradationLines;
    using M = qrtest::SamplePassMasks;
    const R::Weave &w = R::kWeaves[G::kFrom.weave];
    const std::vector<uint8_t> colours = colour_codes();
    const int rank[] = {0, 1, 2, 3}; // by plane: the offsets' order
    const int variants = static_cast<int>(std::size(M::kGradVariants));
    const GradationRows ref =
        gradation_reference(M::kGradLevels, M::kGradRowLevels, w.overlap, M::kGradVariants, variants);
    // The first raster (for a line of offset 0) that a pass's last nozzles share with a later pass.
    int top = w.passes * w.overlap;
    for (int i = 0; i + 1 < w.passes; ++i) top += w.feeds[i];
    const int shared = (R::kHeadNozzles - w.overlap) * w.passes - top;

    qrtest::ModelDesc narrow = qrtest::sample_engine_model_desc();
    for (qrtest::CommandDesc &c : narrow.commands)
        if (c.key == G::key())
            for (uint32_t &h : c.head_height) h = R::head_span(w);
    const Bytes model = qrtest::sample_engine_model(), refused = qrtest::write_model_resource(narrow);
    for (int32_t left : {0, 5}) {
        SCOPED_TRACE(testing::Message() << "left offset " << left);
        qrtest::DotPage pg = random_page(420, 256, 7900 + uint32_t(left));
        for (int p = 0; p < pg.planes; ++p)
            for (int k = 0; k < w.overlap; ++k)
                for (int x = 0; x < pg.dots; ++x) pg.at(p, shared + w.passes * k - G::kNozzleOffsets[p], x) = 3;
        qrtest::EngineJobSetup j;
        j.key = G::key();
        j.left_offset = left;
        EXPECT_EQ(qrtest::run_engine_page(refused, j, pg, R::kModes[0].halftone_inks).status, 104);
        qrtest::DecoderOptions opt;
        opt.nozzle_pitch = w.passes;
        const PrintedPage printed = print_page(model, j, pg, opt);
        ASSERT_TRUE(printed.decoded);
        const qrtest::StreamDecoder &d = *printed.decoded;
        std::map<uint8_t, qrtest::DotPlane> moved;
        for (size_t p = 0; p < colours.size(); ++p) {
            const auto plane = d.planes().find(colours[p]);
            ASSERT_NE(plane, d.planes().end());
            qrtest::DotPlane &m = moved[colours[p]];
            m = plane->second;
            m.rows.clear();
            for (const auto &[y, row] : plane->second.rows) m.rows[y - G::kNozzleOffsets[p]] = row;
        }
        EXPECT_EQ(qrtest::page_differences(moved, pg, colours.data(), left), "");

        const std::unique_ptr<qrtest::StreamDecoder> above = printed.above(shared);
        ASSERT_TRUE(above);
        for (size_t p = 0; p < colours.size(); ++p) {
            SCOPED_TRACE(testing::Message() << "plane " << p);
            expect_second_rows(*above, colours[p], ref.second[std::min(rank[p], variants - 1)], shared, w, left,
                               pg.dots, 0);
        }
    }
}

// ---- horizontal-shift table index on a later page -----------------------------------------

// The horizontal-shift table's index and pass counter start again at 0 with every page: a job of
// two equal pages whose pass count is no multiple of the table's cycle (three passes at index 0,
// two at index 1) places the second page's passes as the first page's, pass for pass: its first
// three passes at the even units of index 0, the next two at the odd units of index 1. Folded back
// to page columns, every dot of each page lies once at its place.
TEST(IcmPassMasksMore, HorizontalShiftTableStartsAgainAtIndexZeroOnEveryPage)
{
    using H = qrtest::SampleHorizontalShift;
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = colour_codes();
    const int cycle = H::kPassCounts[0] + H::kPassCounts[1];
    const int32_t left = 6;
    const qrtest::DotPage pg = random_page(420, 60, 9300);
    qrtest::EngineJobSetup j;
    j.key = H::key();
    j.left_offset = left;
    j.pages = 2;
    const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.leaked, 0u);
    qrtest::DecoderOptions opt;
    opt.nozzle_pitch = qrtest::SampleHorizontalPasses::kPitch;
    opt.dot_step = H::kUnitsPerDot;
    opt.start_position = run.start;
    // The engine ends a page without a form feed (the job around it sends one): put one between
    // the pages, so that the decoder starts the second page under the head's start position.
    ASSERT_EQ(run.page_ends.size(), 2u);
    Bytes stream(run.stream.begin(), run.stream.begin() + long(run.page_ends[0]));
    stream.push_back(0x0C);
    stream.insert(stream.end(), run.stream.begin() + long(run.page_ends[0]), run.stream.end());
    qrtest::StreamDecoder d(opt);
    ASSERT_TRUE(d.decode(stream)) << d.error();
    ASSERT_EQ(d.pages().size(), 2u);
    for (size_t page = 0; page < 2; ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page + 1);
        // Page columns from units: the dots of index-1 passes lie one unit right of their column.
        std::map<uint8_t, qrtest::DotPlane> columns;
        for (const auto &[colour, plane] : d.pages()[page]) {
            qrtest::DotPlane &c = columns[colour];
            c.collisions = plane.collisions;
            for (const auto &[y, row] : plane.rows)
                for (size_t u = 0; u < row.size(); ++u)
                    if (row[u]) {
                        std::vector<uint8_t> &out = c.rows[y];
                        if (out.size() <= u / H::kUnitsPerDot) out.resize(u / H::kUnitsPerDot + 1);
                        c.collisions += out[u / H::kUnitsPerDot] != 0;
                        out[u / H::kUnitsPerDot] = row[u];
                        ++c.dots;
                    }
        }
        EXPECT_EQ(qrtest::page_differences(columns, pg, colours.data(), left), "");
    }
    // Per page, the position units of each pass (the passes all print: the n-th ESC ( v of a page
    // opens its pass n), checked against the table index its number within the page gives.
    std::vector<std::vector<std::pair<int, long>>> positions(1);
    std::vector<int> passes{0};
    for (const qrtest::StreamCommand &c : d.commands()) {
        if (c.name == "FF") {
            positions.emplace_back();
            passes.push_back(0);
        }
        if (c.name == "ESC ( v") ++passes.back();
        if (c.name != "ESC ( $") continue;
        const int pass = passes.back() - 1;
        const long units = std::strtol(c.text.substr(c.text.rfind(' ') + 1).c_str(), nullptr, 10);
        const int index = pass % cycle < H::kPassCounts[0] ? 0 : 1;
        EXPECT_EQ(units % 2, H::kPositions[index][0] % 2) << "page " << positions.size() << ", pass " << pass;
        positions.back().emplace_back(pass, units);
    }
    ASSERT_GE(positions.size(), 2u);
    EXPECT_NE(passes[0] % cycle, 0) << passes[0] << " passes: a carried index would not show";
    // The first page reaches index 1.
    EXPECT_TRUE(std::any_of(positions[0].begin(), positions[0].end(),
                            [&](const std::pair<int, long> &p) { return p.first % cycle >= H::kPassCounts[0]; }));
    EXPECT_EQ(positions[1], positions[0]);
}

// ---- horizontal mask-shift starts ------------------------------------------------------------

namespace {

// The generated 32-entry horizontal shift table, an independent reference: t[j] = M_(j+1) with
// M_0 = 31 and M_(j+1) = (13 M_j + 7) mod 32.
std::vector<int> shift_table_reference()
{
    std::vector<int> t;
    for (int j = 0, m = 31; j < 32; ++j) t.push_back(m = (13 * m + 7) % 32);
    return t;
}

} // namespace

// Gradation rows read from a horizontal start: a row's byte b masks the line's byte b shifted by
// the start v = 4 x t[i] (t the generated shift table, no table in the model), i = the colour's
// value e in the colour table (0x2000), or for the sign bit the overlap pass number plus e: for a
// second-mask row the pass's number plus the weave's pass cycle (the next pass of its raster
// class, which prints the shared raster through the first mask at the same start). With the shift
// table and the rows from independent references, for the first two overlaps of each mode (the
// upper passes 0 and 1), with and without a left offset: on the shared rasters, inked from end to
// end, the upper pass lets through exactly the shifted second-mask row of variant 0 (every colour
// has rank 0), and every dot of the page lies once at its place.
TEST(IcmPassMasksMore, ShiftedGradationRowsStartWhereTheShiftTableSays)
{
    using M = qrtest::SamplePassMasks;
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = colour_codes();
    const std::vector<int> table = shift_table_reference();
    ASSERT_EQ(table[0], 26); // its first values, worked by hand
    ASSERT_EQ(table[1], 25);
    ASSERT_EQ(table[2], 12);
    uint32_t seed = 9400;
    // The colour-shift mode and the two pass-shift modes, with and without a left offset.
    const std::pair<int, int32_t> cases[] = {{4, 6}, {5, 0}, {6, 6}};
    for (const auto &[index, left] : cases) {
        const M::Mode &mm = M::kModes[index];
        ASSERT_TRUE(mm.kind == M::Kind::gradation_shift || mm.kind == M::Kind::gradation_pass_shift) << mm.name;
        const bool by_pass = mm.kind == M::Kind::gradation_pass_shift;
        const R::Weave &w = R::kWeaves[mm.weave];
        const GradationRows ref = gradation_reference(M::kGradLevels, M::kGradRowLevels, w.overlap, M::kGradVariants,
                                                      static_cast<int>(std::size(M::kGradVariants)));
        // Head tops: pass 0 starts `top` above the page; the pass of the same raster class after
        // pass m stands a feed cycle below it and shares the raster of its nozzle k, k < overlap.
        int top = w.passes * w.overlap, cycle_feed = 0;
        for (int i = 0; i + 1 < w.passes; ++i) top += w.feeds[i];
        for (int i = 0; i < w.passes; ++i) cycle_feed += w.feeds[i];
        const int upper[] = {-top, -top + w.feeds[0]}; // passes 0 and 1
        {
            SCOPED_TRACE(testing::Message() << mm.name << ", left offset " << left);
            std::vector<int64_t> full;
            for (int u : upper)
                for (int k = 0; k < w.overlap; ++k) full.push_back(u + cycle_feed + w.passes * k);
            const qrtest::DotPage pg = inked_page(360, 128, full, seed++);
            qrtest::EngineJobSetup j;
            j.key = M::key(mm);
            j.left_offset = left;
            qrtest::DecoderOptions opt;
            opt.nozzle_pitch = w.passes;
            const PrintedPage printed = print_page(model, j, pg, opt);
            ASSERT_TRUE(printed.decoded);
            EXPECT_EQ(qrtest::page_differences(*printed.decoded, pg, colours.data(), left), "");
            for (int m = 0; m < 2; ++m) {
                const int lower = upper[m] + cycle_feed;
                const std::unique_ptr<qrtest::StreamDecoder> above = printed.above(lower);
                ASSERT_TRUE(above);
                for (size_t p = 0; p < colours.size(); ++p) {
                    SCOPED_TRACE(testing::Message() << "upper pass " << m << ", plane " << p);
                    const int e = M::kColourShifts[p];
                    const int start = 4 * table[size_t((by_pass ? m + w.passes + e : e) % 32)];
                    expect_second_rows(*above, colours[p], ref.second[0], lower, w, left, pg.dots, start);
                }
            }
        }
    }
}
