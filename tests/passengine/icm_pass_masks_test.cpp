// The normal engine's horizontal-shift table and its further pass-mask kinds end to end: pages of
// the sample model's engine-only modes through the entry points, decoded by the independent
// stream decoder, every dot printed once at its page column.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "passengine/icm_engine.h"
#include "passengine/mle_queries.h"
#include "passengine/qrc_encoder.h"
#include "support/engine_page.h"
#include "support/sample_model.h"
#include "support/sample_model_hpass.h"
#include "support/sample_model_hshift.h"
#include "support/sample_model_masks.h"
#include "support/sample_model_head_overlap.h"
#include "support/model_resource_writer.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

// The printer code of each plane of the four-ink colour mode.
std::vector<uint8_t> colour_codes()
{
    return qrtest::sample_plane_codes(R::kModes[0]);
}

// Random dots on every plane and raster, and raster `full` inked from end to end.
qrtest::DotPage random_page(int rasters, int dots, int full, uint32_t seed)
{
    qrtest::DotPage pg(R::kModes[0].planes, rasters, dots);
    std::mt19937 rng(seed);
    for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    for (int p = 0; p < pg.planes; ++p)
        for (int x = 0; x < dots; ++x) pg.at(p, full, x) = 3;
    return pg;
}

// Lines of one colour that printed dots on a raster.
int lines_on(const qrtest::StreamDecoder &d, uint8_t colour, int64_t raster)
{
    int n = 0;
    for (const qrtest::PrintedLine &l : d.printed_lines()) n += l.colour == colour && l.raster == raster;
    return n;
}

// Prints the page through the engine's entry points and decodes the stream with `opt` (its start
// position taken from the run); null, with the failure reported, when either step fails.
std::unique_ptr<qrtest::StreamDecoder> print_page(const Bytes &model, uint32_t key, int32_t left,
                                                  const qrtest::DotPage &pg, qrtest::DecoderOptions opt)
{
    qrtest::EngineJobSetup j;
    j.key = key;
    j.left_offset = left;
    const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.leaked, 0u);
    if (run.status != 0) return nullptr;
    opt.start_position = run.start;
    auto d = std::make_unique<qrtest::StreamDecoder>(opt);
    if (!d->decode(run.stream)) {
        ADD_FAILURE() << d->error();
        return nullptr;
    }
    return d;
}

} // namespace

// The horizontal-position switch: positions in units of half a page dot, the left offset scaled
// to them and the pass's sub-raster position taken from the shift table, whose index moves on
// after three passes and then after two. Folded back to page columns, every dot lies once at its
// place; every pass's dots lie on the units of its table index (even for index 0, odd for the
// half-dot shift of index 1), and ESC ( $ with position 0 is not sent.
TEST(IcmPassMasksEndToEnd, HorizontalShiftTablePlacesEveryPassByItsTableIndex)
{
    using H = qrtest::SampleHorizontalShift;
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = colour_codes();
    const int cycle = H::kPassCounts[0] + H::kPassCounts[1];
    for (int32_t left : {0, 1, 6, 13}) {
        SCOPED_TRACE(testing::Message() << "left offset " << left);
        const qrtest::DotPage pg = random_page(300, 60, 150, 7100 + uint32_t(left));
        qrtest::DecoderOptions opt;
        opt.nozzle_pitch = qrtest::SampleHorizontalPasses::kPitch;
        opt.dot_step = H::kUnitsPerDot;
        const std::unique_ptr<qrtest::StreamDecoder> decoded = print_page(model, H::key(), left, pg, opt);
        ASSERT_TRUE(decoded);
        const qrtest::StreamDecoder &d = *decoded;

        // Page columns from units: the dots of index-1 passes lie one unit right of their column.
        std::map<uint8_t, qrtest::DotPlane> folded;
        for (const auto &[colour, plane] : d.planes()) {
            qrtest::DotPlane &f = folded[colour];
            for (const auto &[y, row] : plane.rows)
                for (size_t u = 0; u < row.size(); ++u) {
                    if (!row[u]) continue;
                    std::vector<uint8_t> &out = f.rows[y];
                    const size_t x = u / H::kUnitsPerDot;
                    if (out.size() <= x) out.resize(x + 1);
                    f.collisions += out[x] != 0;
                    out[x] = row[u];
                    ++f.dots;
                }
            f.collisions += plane.collisions;
        }
        EXPECT_EQ(qrtest::page_differences(folded, pg, colours.data(), left), "");

        // Each pass's positions, from the decoded commands: the passes all print (every raster has
        // dots), so the n-th ESC ( v opens pass n.
        int pass = -1, positioned = 0;
        bool index1_seen = false;
        for (const qrtest::StreamCommand &c : d.commands()) {
            if (c.name == "ESC ( v") ++pass;
            if (c.name != "ESC ( $") continue;
            const long units = std::strtol(c.text.substr(c.text.rfind(' ') + 1).c_str(), nullptr, 10);
            const int index = pass % cycle < H::kPassCounts[0] ? 0 : 1;
            index1_seen |= index == 1;
            EXPECT_NE(units, 0) << "ESC ( $ 0 is not sent";
            EXPECT_EQ(units % 2, H::kPositions[index][0] % 2) << "pass " << pass << ": " << c.text;
            ++positioned;
        }
        EXPECT_TRUE(index1_seen);
        EXPECT_GT(positioned, 0);
        // Two sub-rasters per raster: every 9-byte head asks for run-length coding, unestimated.
        for (const qrtest::RasterHead &h : d.heads()) EXPECT_EQ(h.mode, 1);
    }
}

// A table position that takes a block left of the page's origin ends the pass with 317; with a
// left offset of 16 dots (the raster buffer keeps whole offsets in steps of 16 two-bit dots) the
// same position lies right of the origin, and the page prints.
TEST(IcmPassMasksEndToEnd, HorizontalShiftTablePositionLeftOfTheOriginEndsThePass)
{
    using H = qrtest::SampleHorizontalShift;
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    for (qrtest::ModeDesc &d : m.modes)
        if (d.key == H::key()) d.hshift_positions[0] = -H::kUnitsPerDot;
    const Bytes model = qrtest::write_model_resource(m);
    const qrtest::DotPage pg = random_page(40, 24, 0, 7200);
    for (const auto &[left, status] : {std::pair<int32_t, int32_t>{0, irac::QRC_ERR_NEGATIVE_HPOS}, {16, 0}}) {
        SCOPED_TRACE(testing::Message() << "left offset " << left);
        qrtest::EngineJobSetup j;
        j.key = H::key();
        j.left_offset = left;
        const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
        EXPECT_EQ(run.status, status);
        EXPECT_EQ(run.leaked, 0u);
    }
}

// Further pass-mask kinds on the overlapping weaves: word patterns (first and second mask, and
// both by the overlap parity of the pass, with the patterns turned to follow a left offset inside
// a byte) and gradation dispersion in variants (unshifted, shifted by the colour's shift-table
// entry, shifted by the overlap pass numbers). The overlap rows of a raster go out in two passes,
// and the union of what the two masks let through is the raster: every dot once at its place.
TEST(IcmPassMasksEndToEnd, OverlapMasksSplitEveryRasterIntoComplementaryPasses)
{
    using M = qrtest::SamplePassMasks;
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = colour_codes();
    uint32_t seed = 7300;
    for (const M::Mode &mm : M::kModes) {
        const R::Weave &w = R::kWeaves[mm.weave];
        // The first raster two passes share: the head starts `top` rasters above the page, and the
        // last nozzles of a pass share their rasters with the next pass of the same class.
        int top = w.passes * w.overlap;
        for (int i = 0; i + 1 < w.passes; ++i) top += w.feeds[i];
        const int shared = (R::kHeadNozzles - w.overlap) * w.passes - top;
        for (int32_t left : {0, 6}) {
            SCOPED_TRACE(testing::Message() << mm.name << ", left offset " << left);
            const qrtest::DotPage pg = random_page(shared + 40, 64, shared, seed++);
            qrtest::DecoderOptions opt;
            opt.nozzle_pitch = w.passes;
            opt.record_lines = true;
            const std::unique_ptr<qrtest::StreamDecoder> decoded = print_page(model, M::key(mm), left, pg, opt);
            ASSERT_TRUE(decoded);
            const qrtest::StreamDecoder &d = *decoded;
            EXPECT_EQ(qrtest::page_differences(d, pg, colours.data(), left), "");
            for (uint8_t c : colours) EXPECT_EQ(lines_on(d, c, shared), 2) << "colour " << int(c);
        }
    }
}

// Horizontal passes with an overlap between the passes of one sub-raster, through word patterns
// (one word per sub-raster, turned at page start to follow a left offset inside a byte): every
// dot once at its page column. A raster inked from end to end under the overlap of the first
// sub-raster's passes is printed by three lines: two passes of that sub-raster, one of the other.
TEST(IcmPassMasksEndToEnd, HorizontalPassesShareTheirOverlapThroughWordPatterns)
{
    using H = qrtest::SampleHorizontalPassMasks;
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = colour_codes();
    // The first pass lies this far above the page; the first raster that a pass's last nozzles
    // share with the next pass of its sub-raster.
    const int top = 2 * H::kOverlap + H::kFeed;
    const int shared = R::kHeadNozzles - H::kOverlap - top;
    uint32_t seed = 7800;
    for (const H::Mode &hm : H::kModes)
        for (int32_t left : {0, 1, 2, 3, 17}) {
            SCOPED_TRACE(testing::Message() << hm.name << ", left offset " << left);
            const qrtest::DotPage pg = random_page(shared + 2 * H::kFeed, 60, shared, seed++);
            qrtest::DecoderOptions opt;
            opt.nozzle_pitch = qrtest::SampleHorizontalPasses::kPitch;
            opt.record_lines = true;
            const std::unique_ptr<qrtest::StreamDecoder> decoded = print_page(model, H::key(hm), left, pg, opt);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(qrtest::page_differences(*decoded, pg, colours.data(), left), "");
            for (uint8_t c : colours) EXPECT_EQ(lines_on(*decoded, c, shared), 3) << "colour " << int(c);
        }
}

// Two heads with common nozzles: the rasters under them are printed by both heads, each through
// its mask of the head-overlap definition. With one pass per height of the heads the common
// nozzles print whole but for that mask (a word pattern; gradation rows, unshifted and shifted by
// the colour's shift-table entry); with two passes per raster whose overlap takes in the common
// nozzles, each common nozzle prints through a row of the pass mask and a row of the head-overlap
// mask at once. The lower head's lines, moved down by its first nozzle, and the upper head's
// together hold every dot once at its place; a raster inked from end to end under the common
// nozzles is printed by a line of each head (and one of the other pass).
TEST(IcmPassMasksEndToEnd, TwoHeadsShareTheirCommonRastersThroughTheHeadOverlapMasks)
{
    using T = qrtest::SampleHeadOverlapMasks;
    using O = qrtest::SampleTwoHeadsOverlappingPasses;
    struct Case {
        std::string name;
        const Bytes *model;
        uint32_t key;
        int lower_first, rasters, full, lines, lower_lines;
    };
    const Bytes one_pass = qrtest::write_model_resource(qrtest::sample_head_overlap_model_desc());
    const Bytes two_passes = qrtest::write_model_resource(qrtest::sample_two_head_overlapping_passes_desc());
    std::vector<Case> cases;
    for (const T::Mode &tm : T::kModes)
        cases.push_back({tm.name, &one_pass, T::key(tm), T::kLowerHeadFirstNozzle, T::kNozzles + T::kHeadNozzles + 10,
                         T::kNozzles + T::kLowerHeadFirstNozzle + 3, 2, 1});
    // The head starts a pass overlap above the page: raster 10 is printed by the lower head's
    // nozzle 10 of the earlier pass and by the common nozzle 4 of the later pass.
    cases.push_back(
        {"two passes, pass and head-overlap rows", &two_passes, O::key(), O::kLowerHeadFirstNozzle, 60, 10, 3, 2});
    const std::vector<uint8_t> colours = colour_codes();
    uint32_t seed = 7500;
    for (const Case &c : cases)
        for (int32_t left : {0, 5}) {
            SCOPED_TRACE(testing::Message() << c.name << ", left offset " << left);
            const qrtest::DotPage pg = random_page(c.rasters, 56, c.full, seed++);
            qrtest::DecoderOptions opt;
            opt.record_lines = true;
            const std::unique_ptr<qrtest::StreamDecoder> decoded = print_page(*c.model, c.key, left, pg, opt);
            ASSERT_TRUE(decoded);
            const qrtest::StreamDecoder &d = *decoded;
            EXPECT_EQ(qrtest::page_differences(qrtest::merged_heads(d, c.lower_first), pg, colours.data(), left), "");
            for (uint8_t code : colours) {
                const uint8_t lower = static_cast<uint8_t>(code | T::kLowerHeadCodeBit);
                EXPECT_EQ(lines_on(d, code, c.full) + lines_on(d, lower, c.full - c.lower_first), c.lines)
                    << "colour " << int(code);
                EXPECT_EQ(lines_on(d, lower, c.full - c.lower_first), c.lower_lines) << "colour " << int(code);
            }
        }
}

// One page of a two-head mode of the head-overlap model, 256 dots wide (a whole gradation mask
// row), with the rasters of `full` inked from end to end: every dot once at its place, and each of
// those rasters printed by the lower head with the dots given beside it (per plane) and by the
// upper head with the rest.
void check_head_shares(uint32_t key, int rasters, const std::vector<std::pair<int, int>> &full, uint32_t seed)
{
    using T = qrtest::SampleHeadOverlapMasks;
    static const Bytes model = qrtest::write_model_resource(qrtest::sample_head_overlap_model_desc());
    constexpr int kDots = 256;
    const int common = T::kLowerHeadFirstNozzle;
    qrtest::DotPage pg = random_page(rasters, kDots, full.at(0).first, seed);
    for (const auto &[y, lower] : full)
        for (int p = 0; p < pg.planes; ++p)
            for (int x = 0; x < kDots; ++x) pg.at(p, y, x) = 3;
    qrtest::DecoderOptions opt;
    opt.record_lines = true;
    const std::unique_ptr<qrtest::StreamDecoder> decoded = print_page(model, key, 0, pg, opt);
    ASSERT_TRUE(decoded);
    const qrtest::StreamDecoder &d = *decoded;
    const std::vector<uint8_t> colours = colour_codes();
    EXPECT_EQ(qrtest::page_differences(qrtest::merged_heads(d, common), pg, colours.data(), 0), "");
    for (const auto &[y, want] : full)
        for (uint8_t code : colours) {
            const uint8_t lower = static_cast<uint8_t>(code | T::kLowerHeadCodeBit);
            uint64_t upper_dots = 0, lower_dots = 0;
            for (const qrtest::PrintedLine &l : d.printed_lines()) {
                if (l.colour == code && l.raster == y) upper_dots += l.dots;
                if (l.colour == lower && l.raster == y - common) lower_dots += l.dots;
            }
            EXPECT_EQ(lower_dots, uint64_t(want)) << "raster " << y << ", colour " << int(code);
            EXPECT_EQ(upper_dots, uint64_t(kDots - want)) << "raster " << y << ", colour " << int(code);
        }
}

// The share of a 256-dot row that a gradation row's first mask lets through at a level: one dot
// in four at level 0, two at level 1, three at level 2.
int first_mask_dots(int level)
{
    return 256 * (level + 1) / 4;
}

// The upper sections on two heads: a first upper pass at the page top, a second one four rasters
// short of a head height (184) below it, then the normal passes a head height apart. The two upper
// passes share rasters 180 to 183: the first pass prints them with its last four nozzles (of the
// lower head) through the second mask of the upper overlap's gradation rows, the second pass with
// its first four (of the upper head) through the first mask. In every section the common nozzles
// of the two heads (88 to 95 of the pass) print their rasters through the head-overlap masks of
// the section's own head-overlap layer, the lower head through the first mask. On pages ending
// inside the normal section every dot is printed once at its place, and on a raster inked from end
// to end each head prints the share its mask's level gives.
TEST(IcmPassMasksEndToEnd, UpperSectionsShareTheirRastersThroughPassAndHeadOverlapMasks)
{
    using T = qrtest::SampleHeadOverlapMasks;
    using U = qrtest::SampleUpperSections;
    const int second = U::kSecondUpperTop, normal = U::kNormalTop, common = T::kLowerHeadFirstNozzle;
    // Inked rasters and the lower head's dots on them.
    const std::vector<std::pair<int, int>> full = {
        {40, 0},                                                          // first upper pass
        {common + 3, first_mask_dots(U::kFirstUpperHeadLevel)},           // its common nozzles
        {second + 1, 256 - first_mask_dots(U::kUpperPassLevel)},          // the upper passes' shared rasters
        {second + 40, 0},                                                 // second upper pass
        {second + common + 5, first_mask_dots(U::kSecondUpperHeadLevel)}, // its common nozzles
        {normal + common, first_mask_dots(U::kNormalHeadLevel)},          // a normal pass's common nozzles
        {normal + 100, 256},                                              // a normal pass's lower head
    };
    uint32_t seed = 7600;
    for (const int rasters : {normal + 120, normal + 3 * T::kNozzles + 7}) {
        SCOPED_TRACE(testing::Message() << rasters << " rasters");
        check_head_shares(U::key(), rasters, full, seed++);
    }
}

// The MW/SW section on two heads: normal passes a head height (184) apart, then MW/SW passes on
// the same grid from G, the last multiple of 184 below the page length. One head-overlap layer
// serves both sections, its masks (level 0 and level 2) taken in turn from each section's first
// pass: the lower head prints one dot in four of a common raster (nozzles 88 to 95 of the pass)
// under an even pass of its section and three in four under an odd one, the upper head the rest.
// Every dot once at its place (the pages end below the common nozzles of their MW/SW pass).
TEST(IcmPassMasksEndToEnd, MwSwSectionTakesItsHeadOverlapFromItsOwnPasses)
{
    using T = qrtest::SampleHeadOverlapMasks;
    using W = qrtest::SampleHeadsMwSw;
    const int n = T::kNozzles, common = T::kLowerHeadFirstNozzle;
    const int even = first_mask_dots(W::kEvenLevel), odd = first_mask_dots(W::kOddLevel);
    SCOPED_TRACE("normal passes 0 and 1, the MW/SW pass at 368 (its section's pass 0)");
    check_head_shares(W::key(), 2 * n + 120, {{common + 2, even}, {n + common + 3, odd}, {2 * n + common + 4, even}},
                      7650);
    SCOPED_TRACE("normal passes 0 to 3, the MW/SW pass at 736");
    check_head_shares(W::key(), 4 * n + 110, {{3 * n + common, odd}, {4 * n + common + 7, even}, {4 * n + 20, 0}},
                      7651);
}

// Gradation rows per colour: the variant follows the rank of the colour's nozzle line, not the
// colour's column. A colour of rank 0 prints through variant 0, which a model with a single
// variant also has, so its overlap lines agree with that model's dot for dot; a colour of a higher
// rank prints through another variant. (The sample's nozzle lines lie side by side: every colour
// has rank 0.) The shift from the colour's entry in the shift table (flag 0x2000) moves every
// colour's rows: its overlap lines differ from the unshifted mode's.
TEST(IcmPassMasksEndToEnd, GradationRowsFollowTheColoursRankAndShift)
{
    using M = qrtest::SamplePassMasks;
    const M::Mode &mm = M::kModes[3], &shifted = M::kModes[4];
    ASSERT_EQ(mm.kind, M::Kind::gradation);
    ASSERT_EQ(shifted.kind, M::Kind::gradation_shift);
    ASSERT_EQ(shifted.weave, mm.weave);
    const R::Weave &w = R::kWeaves[mm.weave];
    const std::vector<uint8_t> colours = colour_codes();
    qrtest::ModelDesc one = qrtest::sample_engine_model_desc();
    one.grad_variant_offsets.resize(1);
    const qrtest::DotPage pg = random_page(420, 64, 0, 7600);
    std::vector<int16_t> rank(colours.size(), -1);
    std::vector<std::map<std::pair<uint8_t, int64_t>, uint64_t>> overlap_dots;
    const Bytes sample = qrtest::sample_engine_model(), single = qrtest::write_model_resource(one);
    const std::pair<const Bytes *, uint32_t> runs[] = {
        {&sample, M::key(mm)}, {&single, M::key(mm)}, {&sample, M::key(shifted)}};
    for (const auto &[model, key] : runs) {
        qrtest::EngineJobSetup j;
        j.key = key;
        j.after_start_page = [&](void *h) {
            const irac::IcmInstance *inst = reinterpret_cast<const irac::IcmInstance *>(h);
            for (size_t p = 0; p < rank.size(); ++p)
                rank[p] = irac::MLE_GetIndexNozzle(inst->scheduler, static_cast<int16_t>(p));
            return 0;
        };
        const qrtest::EnginePageRun run = qrtest::run_engine_page(*model, j, pg, R::kModes[0].halftone_inks);
        ASSERT_EQ(run.status, 0);
        qrtest::DecoderOptions opt;
        opt.nozzle_pitch = w.passes;
        opt.start_position = run.start;
        opt.record_lines = true;
        qrtest::StreamDecoder d(opt);
        ASSERT_TRUE(d.decode(run.stream)) << d.error();
        ASSERT_EQ(qrtest::page_differences(d, pg, colours.data(), 0), "");
        // Dots per overlap nozzle line (the first and last rows of a pass), by colour and raster.
        std::map<std::pair<uint8_t, int64_t>, uint64_t> dots;
        for (const qrtest::PrintedLine &l : d.printed_lines())
            if (l.row < uint32_t(w.overlap)) dots[{l.colour, l.raster}] = l.dots;
        overlap_dots.push_back(dots);
    }
    // Overlap lines of plane p that run `a` and run `b` print alike, and lines of the plane.
    auto agreeing = [&](size_t p, int a, int b) {
        std::pair<int, int> n{0, 0};
        for (const auto &[at, dots] : overlap_dots[a])
            if (at.first == colours[p]) {
                ++n.second;
                const auto other = overlap_dots[b].find(at);
                n.first += other != overlap_dots[b].end() && other->second == dots;
            }
        return n;
    };
    for (size_t p = 0; p < colours.size(); ++p) {
        SCOPED_TRACE(testing::Message() << "plane " << p);
        const auto [same, lines] = agreeing(p, 0, 1);
        ASSERT_GT(lines, 0);
        if (rank[p] == 0)
            EXPECT_EQ(same, lines);
        else
            EXPECT_LT(same, lines);
        const auto [unshifted, all] = agreeing(p, 0, 2);
        EXPECT_LT(unshifted, all);
    }
}

// A word pattern follows the page's columns whatever the left offset: turned by the offset's dots
// inside a byte at page start, the pattern's complement (the second mask, which the upper pass's
// last nozzles print a shared raster through) lets through the same page columns of an inked
// raster for every offset. Only the upper pass is decoded: the stream up to the next pass.
TEST(IcmPassMasksEndToEnd, WordPatternFollowsThePageColumnsWhateverTheLeftOffset)
{
    using M = qrtest::SamplePassMasks;
    const M::Mode &mm = M::kModes[0];
    ASSERT_EQ(mm.kind, M::Kind::word_first_second);
    const R::Weave &w = R::kWeaves[mm.weave];
    ASSERT_EQ(w.passes, 1);
    const Bytes model = qrtest::sample_engine_model();
    const int shared = R::kHeadNozzles - 2 * w.overlap; // under the first pass's last nozzles
    // Two-bit dots, four a byte: the page columns whose dot the complement's byte keeps.
    const uint8_t second = static_cast<uint8_t>(~M::kWordPattern);
    for (int32_t left = 0; left < 8; ++left) {
        SCOPED_TRACE(testing::Message() << "left offset " << left);
        const qrtest::DotPage pg = random_page(shared + 8, 40, shared, 7700 + uint32_t(left));
        qrtest::EngineJobSetup j;
        j.key = M::key(mm);
        j.left_offset = left;
        const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
        ASSERT_EQ(run.status, 0);
        qrtest::DecoderOptions opt;
        opt.start_position = run.start;
        qrtest::StreamDecoder all(opt);
        ASSERT_TRUE(all.decode(run.stream)) << all.error();
        size_t second_pass = 0;
        int passes = 0;
        for (const qrtest::StreamCommand &c : all.commands())
            if (c.name == "ESC ( v" && ++passes == 2) second_pass = c.offset;
        ASSERT_GT(second_pass, 0u);
        qrtest::StreamDecoder upper(opt);
        ASSERT_TRUE(upper.decode(run.stream.data(), second_pass)) << upper.error();
        const auto plane = upper.planes().find(colour_codes()[0]);
        ASSERT_NE(plane, upper.planes().end());
        for (int x = 0; x < pg.dots; ++x) {
            const bool kept = (second >> (6 - 2 * (x % 4))) & 3;
            EXPECT_EQ(plane->second.get(left + x, shared), kept ? 3 : 0) << "page column " << x;
        }
    }
}
