// Further pass-engine behaviours end to end, each on an engine-only mode of the sample model:
// pages of dot planes through the raster engine's entry points, decoded by the independent stream
// decoder, every dot printed once at its place.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "passengine/icm_engine.h"
#include "passengine/mle_queries.h"
#include "support/engine_page.h"
#include "support/sample_model.h"
#include "support/sample_model_ftrans_masks.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

std::vector<uint8_t> colour_codes()
{
    const R::Mode &colour = R::kModes[0];
    std::vector<uint8_t> codes(colour.planes);
    for (int p = 0; p < colour.planes; ++p)
        for (const R::InkChange &ic : R::kInkChange)
            if (ic.halftone_ink == colour.halftone_inks[p]) codes[p] = ic.printer_code;
    return codes;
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
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = colour_codes();
    const uint8_t set0[] = {0xAA, 0x55, 0xAA, 0x55, 0x55, 0xAA, 0x55, 0xAA}; // sample_model.cpp's set
    struct Pass {
        int64_t top;
        uint32_t first, end;
    };
    struct Overlap {
        int64_t upper, lower; // head tops of the two passes
        bool ftrans;          // through an F-trans mask index (else index 0)
    };
    struct Case {
        int rasters;
        std::vector<Pass> passes;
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
            const qrtest::DotPage pg = inked_page(c.rasters, 32, full, 9100 + uint32_t(c.rasters));
            qrtest::EngineJobSetup j;
            j.key = F::key(fm);
            const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.leaked, 0u);
            qrtest::DecoderOptions opt;
            opt.start_position = run.start;
            opt.record_lines = true;
            qrtest::StreamDecoder d(opt);
            ASSERT_TRUE(d.decode(run.stream)) << d.error();
            EXPECT_EQ(qrtest::page_differences(d, pg, colours.data(), 0), "");
            std::map<int64_t, std::pair<uint32_t, uint32_t>> want;
            for (const Pass &p : c.passes) want[p.top] = {p.first, p.end};
            EXPECT_EQ(printed_ranges(d), want);

            for (const Overlap &o : c.overlaps) {
                SCOPED_TRACE(testing::Message() << "passes at " << o.upper << " and " << o.lower);
                const size_t cut = feed_to(d, run.stream, run.start, o.lower);
                ASSERT_GT(cut, 0u);
                qrtest::StreamDecoder upper(opt);
                ASSERT_TRUE(upper.decode(run.stream.data(), cut)) << upper.error();
                for (size_t p = 0; p < colours.size(); ++p) {
                    // Colours 3 and 0 (and every colour of the one-column mode) take pattern set 1
                    // at an F-trans overlap.
                    const bool set1 = o.ftrans && (fm.columns == F::Columns::single || p >= 2);
                    const auto plane = upper.planes().find(colours[p]);
                    ASSERT_NE(plane, upper.planes().end());
                    for (int k = 0; k < F::kOverlap; ++k) {
                        const uint8_t row = set1 ? F::kSetRows[F::kOverlap + k] : set0[F::kOverlap + k];
                        const int64_t y = o.upper + F::kFeed + k;
                        for (int x = 0; x < pg.dots; ++x) {
                            const bool kept = (row >> (7 - x % 8)) & 1;
                            ASSERT_EQ(plane->second.get(x, y), kept ? 3 : 0)
                                << "plane " << p << ", raster " << y << ", dot " << x;
                        }
                    }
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
