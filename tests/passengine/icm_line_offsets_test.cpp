// Nozzle lines set vertically apart, on pages several raster-ring lengths long: a line of offset v
// prints the raster v above the one its nozzle stands over, so a pass reads rasters from above its
// head top to a head's height below it. The engine keeps only a ring of head_height rasters;
// every raster a pass prints must still be in it when the pass goes out. Decoded by the
// independent stream decoder and moved back by each line's offset, every dot of every plane lies
// once at its place, for several offset sets, the weaves of one, two and four passes a raster
// (with and without overlap masks) and head heights from the narrowest the engine accepts up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "passengine/rsc_parser.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_grad_lines.h"
#include "support/sample_model_sharing.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

using Offsets = std::vector<int16_t>; // raw nozzle offsets, by nozzle line (printer codes 1, 2, 3, 0)

uint32_t colour_key(int resolution, int speed)
{
    return R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[resolution].engine_key_1, speed);
}

// The sample model with the colour mode of `key` on staggered lines and the given head height (and
// the given mode-flag bits added).
Bytes staggered_model(uint32_t key, const Offsets &offsets, uint32_t head_height, uint32_t mode_flags = 0)
{
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    for (qrtest::ModeDesc &mode : m.modes)
        if (mode.key == key) {
            mode.nozzle_offset = offsets;
            for (qrtest::PerSourceDesc &source : mode.sources) source.mode_flags |= mode_flags;
        }
    for (qrtest::CommandDesc &c : m.commands)
        if (c.key == key) c.head_height.assign(c.head_height.size(), head_height);
    return qrtest::write_model_resource(m);
}

qrtest::DotPage random_page(int rasters, int dots, uint32_t seed)
{
    qrtest::DotPage pg(R::kModes[0].planes, rasters, dots);
    std::mt19937 rng(seed);
    for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    return pg;
}

// Prints the page and compares the decoded planes, each moved back by its line's offset, with it.
// The line of raw offset v prints page raster r at r + v - min(v) below its nozzle's head top.
std::string print_and_compare(const Bytes &model, uint32_t key, int pitch, const Offsets &offsets,
                              const qrtest::DotPage &pg, int band)
{
    qrtest::EngineJobSetup j;
    j.key = key;
    j.band = band;
    const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
    if (run.status != 0) return "status " + std::to_string(run.status);
    if (run.leaked != 0) return std::to_string(run.leaked) + " blocks leaked";
    qrtest::DecoderOptions opt;
    opt.nozzle_pitch = pitch;
    opt.start_position = run.start;
    qrtest::StreamDecoder d(opt);
    if (!d.decode(run.stream)) return "not decoded: " + d.error();
    const std::vector<uint8_t> colours = qrtest::sample_plane_codes(R::kModes[0]);
    const int16_t lowest = *std::min_element(offsets.begin(), offsets.end());
    std::map<uint8_t, qrtest::DotPlane> moved;
    for (size_t p = 0; p < colours.size(); ++p) {
        const auto plane = d.planes().find(colours[p]);
        if (plane == d.planes().end()) return "no plane of colour " + std::to_string(colours[p]);
        qrtest::DotPlane &m = moved[colours[p]];
        m = plane->second;
        m.rows.clear();
        // Line p prints the plane of the same position (codes 1, 2, 3, 0 in both).
        for (const auto &[y, row] : plane->second.rows) m.rows[y - (offsets[p] - lowest)] = row;
    }
    return qrtest::page_differences(moved, pg, colours.data(), 0);
}

struct Weave {
    int resolution, speed;
};

} // namespace

// Head heights: the narrowest the engine takes (the weave's span plus the offsets' spread), a
// little more, and (one pass a raster) about twice it; pages three ring lengths long. One raster
// less than the narrowest is refused.
TEST(IcmLineOffsets, EveryDotOfAPageManyRingsLongLiesOnceAtItsPlace)
{
    const Weave weaves[] = {{0, 1}, {1, 0}, {2, 0}}; // one pass; two and four passes with overlap masks
    const Offsets sets[] = {{0, 2, 4, 6}, {6, 4, 2, 0}, {3, 0, 5, 1}, {0, 0, 0, 11}, {7, 7, 7, 7}};
    uint32_t seed = 5100;
    for (const Weave &wv : weaves) {
        const R::Weave &w = R::kWeaves[R::weave_of(wv.resolution, wv.speed)];
        const uint32_t key = colour_key(wv.resolution, wv.speed);
        for (const Offsets &offsets : sets) {
            const auto [lo, hi] = std::minmax_element(offsets.begin(), offsets.end());
            const uint32_t narrow = uint32_t(R::head_span(w) + (*hi - *lo));
            {
                // One raster less cannot hold what a pass spans: refused when the job starts.
                SCOPED_TRACE(testing::Message()
                             << "offsets " << *lo << " to " << *hi << ", head height " << narrow - 1);
                qrtest::EngineJobSetup j;
                j.key = key;
                const qrtest::EnginePageRun run = qrtest::run_engine_page(
                    staggered_model(key, offsets, narrow - 1), j, random_page(20, 8, seed), R::kModes[0].halftone_inks);
                EXPECT_EQ(run.status, irac::RSC_ERR_MALFORMED);
                EXPECT_TRUE(run.stream.empty());
                EXPECT_EQ(run.leaked, 0u);
            }
            // The widest ring only on the one-pass weave, whose pages are the shortest.
            for (const uint32_t height : {narrow, narrow + 14, 2 * narrow + 28}) {
                if (height > narrow + 14 && w.passes > 1) continue;
                const int rasters = int(height) * 3 + 9;
                SCOPED_TRACE(testing::Message()
                             << "passes " << w.passes << ", overlap " << w.overlap << ", offsets " << offsets[0] << " "
                             << offsets[1] << " " << offsets[2] << " " << offsets[3] << ", head height " << height
                             << ", " << rasters << " rasters");
                const Bytes model = staggered_model(key, offsets, height);
                const qrtest::DotPage pg = random_page(rasters, 8, seed);
                EXPECT_EQ(print_and_compare(model, key, w.passes, offsets, pg, 1 + int(seed % 2)), "");
                ++seed;
            }
        }
    }
}

// The colour/mono switching flag buffers a head height from every pass too: on staggered lines it
// must also start the window at the lowest line's first raster.
TEST(IcmLineOffsets, ColourMonoSwitchingKeepsEveryDotOfStaggeredLines)
{
    const uint32_t key = colour_key(0, 1);
    const R::Weave &w = R::kWeaves[R::weave_of(0, 1)];
    const Offsets offsets = {0, 2, 4, 6};
    const uint32_t height = uint32_t(R::head_span(w) + 6) + 14;
    const Bytes model = staggered_model(key, offsets, height, 1u << 10);
    const qrtest::DotPage pg = random_page(int(height) * 3 + 9, 8, 5300);
    EXPECT_EQ(print_and_compare(model, key, w.passes, offsets, pg, 2), "");
}

// The gradation mode on staggered lines, as the sample model has it (a head height of the span
// its offsets need): pages from below one ring length to four.
TEST(IcmLineOffsets, GradationLinesModePrintsPagesOfSeveralRingLengths)
{
    using G = qrtest::SampleGradationLines;
    const R::Weave &w = R::kWeaves[G::kFrom.weave];
    const Bytes model = qrtest::sample_engine_model();
    const Offsets offsets(std::begin(G::kNozzleOffsets), std::end(G::kNozzleOffsets));
    for (const int rasters : {300, 540, 1000, 1500}) {
        SCOPED_TRACE(testing::Message() << rasters << " rasters");
        const qrtest::DotPage pg = random_page(rasters, 40, 5200 + uint32_t(rasters));
        EXPECT_EQ(print_and_compare(model, G::key(), w.passes, offsets, pg, 2), "");
    }
}

// The line-sharing mode prints with two of the head's four lines (codes 1 and 3): only their
// offsets count for the rasters a pass spans. With offsets {8, 1, 8, 2} its lines lie level, so a
// pass spans one head (180 rasters), where all four lines would span 187: a head height between
// the two holds every pass and prints pages of several ring lengths, every dot once at its place;
// one raster less than the head is refused when the job starts.
TEST(IcmLineOffsets, OnlyTheLinesAModeSharesCountForTheHeadHeight)
{
    using S = qrtest::SampleLineSharing;
    const uint32_t key = S::key(S::kEngineKey);
    const Offsets offsets = {8, 1, 8, 2};
    const uint8_t inks[] = {1, 2, 3, 0}; // printer codes 1 and 2 on line 1, 3 and 0 on line 3
    struct Case {
        uint32_t height;
        int32_t status;
    };
    for (const Case &c :
         {Case{R::kHeadNozzles - 1, irac::RSC_ERR_MALFORMED}, Case{R::kHeadNozzles, 0}, Case{R::kHeadNozzles + 3, 0}}) {
        SCOPED_TRACE(testing::Message() << "head height " << c.height);
        // The planes that share a line ink disjoint dots: the line's decoded plane holds both.
        qrtest::DotPage pg(4, int(c.height) * 3 + 9, 16);
        std::mt19937 rng(5400 + c.height);
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x)
                for (const int first : {0, 2}) {
                    const uint32_t v = rng() % 6;
                    if (v < 3) pg.at(first + int(v % 2), y, x) = static_cast<uint8_t>(1 + v);
                }
        qrtest::EngineJobSetup j;
        j.key = key;
        j.band = 2;
        const qrtest::EnginePageRun run = qrtest::run_engine_page(staggered_model(key, offsets, c.height), j, pg, inks);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.leaked, 0u);
        if (run.status != 0) {
            EXPECT_TRUE(run.stream.empty());
            continue;
        }
        qrtest::DecoderOptions opt;
        opt.start_position = run.start;
        qrtest::StreamDecoder d(opt);
        ASSERT_TRUE(d.decode(run.stream)) << d.error();
        qrtest::DotPage lines(2, pg.rasters, pg.dots);
        for (int p = 0; p < 4; ++p)
            for (int y = 0; y < pg.rasters; ++y)
                for (int x = 0; x < pg.dots; ++x)
                    if (pg.get(p, y, x)) lines.at(p / 2, y, x) = pg.get(p, y, x);
        const uint8_t line_codes[] = {1, 3};
        EXPECT_EQ(qrtest::page_differences(d, lines, line_codes, 0), "");
    }
}
