// The sample model and its variants never feed the paper backwards: from the head's start
// position before the first pass, every ESC ( v of a page moves the paper forward (or not at
// all), for every print mode and paper source, on pages shorter than a head and several heads
// long. The feeds are read from the stream with the independent decoder. And every mode's stream
// states the spacing its rows are printed with: decoded with nothing but what ESC ( D says, each
// dot lies once at its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_head_overlap.h"
#include "support/sample_model_sharing.h"
#include "support/sample_model_two_heads.h"
#include "support/stream_decoder.h"

namespace {

using qrtest::Bytes;
using qrtest::ModeDesc;
using qrtest::ModelDesc;

// The host's ink code of each plane a mode prints: a stacked mode takes each input code of the
// ink-change table once, a line-sharing mode its table's plane codes, the others one plane per
// nozzle line, whose printer code (the first row of the head-code table) is traced back through
// the ink-change table.
std::vector<uint8_t> plane_inks(const ModelDesc &model, const ModeDesc &mode)
{
    std::vector<uint8_t> inks;
    if (mode.lht_stacked) {
        for (uint8_t code : model.ink_change_input)
            if (std::find(inks.begin(), inks.end(), code) == inks.end()) inks.push_back(code);
        return inks;
    }
    if (!mode.sharing_plane.empty()) {
        for (uint8_t code : mode.sharing_plane)
            if (std::find(inks.begin(), inks.end(), code) == inks.end()) inks.push_back(code);
        return inks;
    }
    for (int line = 0; line < mode.nozzle_lines; ++line) {
        const uint8_t printer = mode.pol_colours.at(size_t(line));
        for (size_t i = 0; i < model.ink_change_output.size(); ++i)
            if (model.ink_change_output[i] == printer) {
                inks.push_back(model.ink_change_input[i]);
                break;
            }
    }
    return inks;
}

// Every feed of the stream, in order.
std::vector<int64_t> feeds_of(const qrtest::StreamDecoder &d)
{
    std::vector<int64_t> feeds;
    for (const qrtest::StreamCommand &c : d.commands())
        if (c.name == "ESC ( v") feeds.push_back(std::stoll(c.text.substr(c.text.find("feed ") + 5)));
    return feeds;
}

struct Model {
    const char *name;
    ModelDesc desc;
};

} // namespace

// Pages of 400 rasters (shorter than the widest weaves' heads; the end-of-page modes need 360) on
// both paper sources, two to a job, and of
// 1300 rasters (several heads and ring lengths) on the sheet source. The variant models are run
// for the modes of their own.
TEST(SampleModelFeeds, NoPageOfAnyModeFeedsThePaperBackwards)
{
    const Model models[] = {
        {"sample model", qrtest::sample_engine_model_desc()},
        {"two heads", qrtest::sample_two_head_model_desc()},
        {"head overlap", qrtest::sample_head_overlap_model_desc()},
        {"two heads, overlapping passes", qrtest::sample_two_head_overlapping_passes_desc()},
        {"stacked ink", qrtest::sample_stacked_ink_model_desc()},
    };
    struct Run {
        int rasters, paper_source, pages;
    };
    const Run runs[] = {{400, 1, 2}, {400, 3, 2}, {1300, 1, 1}};
    std::vector<uint32_t> done;
    uint32_t seed = 5900;
    for (const Model &m : models) {
        const Bytes model = qrtest::write_model_resource(m.desc);
        std::vector<uint32_t> own;
        for (const ModeDesc &mode : m.desc.modes) {
            if (std::find(done.begin(), done.end(), mode.key) != done.end()) continue;
            own.push_back(mode.key);
            const std::vector<uint8_t> inks = plane_inks(m.desc, mode);
            for (const Run &r : runs) {
                SCOPED_TRACE(testing::Message()
                             << m.name << ", mode key " << std::hex << mode.key << std::dec << ", paper source "
                             << r.paper_source << ", " << r.rasters << " rasters");
                ASSERT_TRUE(mode.paper_mask & (1u << r.paper_source));
                qrtest::DotPage pg(int(inks.size()), r.rasters, 8);
                std::mt19937 rng(seed++);
                for (uint8_t &v : pg.v) v = rng() % 4 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
                qrtest::EngineJobSetup j;
                j.key = mode.key;
                j.paper_source = r.paper_source;
                j.pages = r.pages;
                const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, inks.data());
                ASSERT_EQ(run.status, 0);
                qrtest::DecoderOptions opt;
                opt.dot_step = opt.nozzle_pitch = 0;
                opt.start_position = run.start;
                qrtest::StreamDecoder d(opt);
                ASSERT_TRUE(d.decode(run.stream)) << d.error();
                const std::vector<int64_t> feeds = feeds_of(d);
                for (size_t i = 0; i < feeds.size(); ++i) EXPECT_GE(feeds[i], 0) << "feed " << i;
            }
        }
        done.insert(done.end(), own.begin(), own.end());
    }
}

namespace {

// The MW unit a mode's normal schedule uses.
const qrtest::UnitDesc *normal_unit(const ModelDesc &model, const ModeDesc &mode)
{
    for (const qrtest::UnitDesc &u : model.units)
        if (!mode.sources.empty() && !mode.sources[0].unit_refs.empty() && u.key1 == mode.sources[0].unit_refs[0].first)
            return &u;
    return nullptr;
}

// ESC ( U for a mode's resolution, as a host's job start sends it before the engine's first page:
// the page and vertical unit one raster, the horizontal unit one dot.
Bytes unit_command(const ModeDesc &mode)
{
    uint32_t base = uint32_t(mode.vertical_resolution);
    while (base % uint32_t(mode.horizontal_resolution)) base += uint32_t(mode.vertical_resolution);
    const uint8_t v = static_cast<uint8_t>(base / uint32_t(mode.vertical_resolution));
    const uint8_t h = static_cast<uint8_t>(base / uint32_t(mode.horizontal_resolution));
    return {0x1B, '(', 'U', 5, 0, v, v, h, static_cast<uint8_t>(base & 0xFF), static_cast<uint8_t>(base >> 8)};
}

// Where the dots of a decoded colour belong: the colour of the plane they print and how many rasters
// below the command's rows they lie. What the printer knows of its head and the stream does not
// say: the staggered rows of a split line (row r of a line of split count c on a unit of pitch p
// is the line's nozzles r, r + c, ..., so r x p rasters below the line's first nozzle), the lower
// heads' codes (head h's first nozzle lies its first virtual nozzle x p rasters below the head
// top) and the vertical offsets of the nozzle lines (a line of offset v prints v rasters above its
// nozzles, counted from the line of the smallest offset).
struct Placement {
    uint8_t plane;
    int64_t shift;
};
std::map<uint8_t, Placement> placements(const ModelDesc &model, const ModeDesc &mode)
{
    std::map<uint8_t, Placement> out;
    const qrtest::UnitDesc *u = normal_unit(model, mode);
    const int64_t pitch = u ? u->pitch : 1;
    const size_t lines = size_t(mode.nozzle_lines);
    if (mode.split_count > 1) {
        const size_t c = size_t(mode.split_count);
        for (size_t i = 0; i < mode.split_codes.size(); ++i)
            if (mode.split_codes[i] != 0xFF)
                out[mode.split_codes[i]] = {mode.pol_colours.at((i / c) % lines), int64_t(i % c) * pitch};
        return out;
    }
    int16_t lowest = 0;
    for (size_t l = 0; l < mode.nozzle_offset.size(); ++l)
        if (l == 0 || mode.nozzle_offset[l] < lowest) lowest = mode.nozzle_offset[l];
    int64_t first_nozzle = 0;
    for (size_t h = 0; h < model.head_nozzles.size() && (h + 1) * lines <= mode.pol_colours.size(); ++h) {
        for (size_t l = 0; l < lines; ++l) {
            const int64_t offset = l < mode.nozzle_offset.size() ? mode.nozzle_offset[l] - lowest : 0;
            out[mode.pol_colours[h * lines + l]] = {mode.pol_colours[l], first_nozzle * pitch - offset};
        }
        first_nozzle += model.head_nozzles[h] - (h < model.head_overlap.size() ? model.head_overlap[h] : 0);
    }
    return out;
}

// The page as the printer inks it: with the stacked ink change every input plane is printed whole
// in each of its output inks, otherwise each plane in the ink change's output for it. `codes`
// receives the printer code of each plane of the result.
qrtest::DotPage printed_page(const ModelDesc &model, const ModeDesc &mode, const std::vector<uint8_t> &inks,
                             const qrtest::DotPage &pg, std::vector<uint8_t> &codes)
{
    std::vector<int> sources;
    codes.clear();
    for (size_t p = 0; p < inks.size(); ++p)
        for (size_t i = 0; i < model.ink_change_input.size(); ++i)
            if (model.ink_change_input[i] == inks[p]) {
                codes.push_back(model.ink_change_output[i]);
                sources.push_back(int(p));
                if (!mode.lht_stacked) break;
            }
    qrtest::DotPage out(int(sources.size()), pg.rasters, pg.dots);
    for (size_t p = 0; p < sources.size(); ++p)
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) out.at(int(p), y, x) = pg.get(sources[p], y, x);
    return out;
}

// The decoded planes with every colour's dots moved onto the plane they print; a dot that lands
// where one already is counts as printed twice.
std::map<uint8_t, qrtest::DotPlane> merged(const std::map<uint8_t, qrtest::DotPlane> &planes,
                                           const std::map<uint8_t, Placement> &where)
{
    std::map<uint8_t, qrtest::DotPlane> out;
    for (const auto &[colour, plane] : planes) {
        const auto w = where.find(colour);
        const Placement to = w == where.end() ? Placement{colour, 0} : w->second;
        qrtest::DotPlane &o = out[to.plane];
        o.dots += plane.dots;
        o.collisions += plane.collisions;
        for (const auto &[y, row] : plane.rows) {
            std::vector<uint8_t> &r = o.rows[y + to.shift];
            if (r.size() < row.size()) r.resize(row.size(), 0);
            for (size_t x = 0; x < row.size(); ++x)
                if (row[x]) {
                    if (r[x]) ++o.collisions;
                    r[x] = row[x];
                }
        }
    }
    return out;
}

} // namespace

// Every print mode of the sample model and its variants, decoded with the nozzle-row and dot
// spacings its own ESC ( D states (in the units a host's job start sets with ESC ( U): every dot of
// every plane lies once at its place. The decoder is told nothing of the head's spacing, so a
// mode whose stream states the wrong one prints its rows over each other.
TEST(SampleModelSpacing, EveryModeDecodedWithTheSpacingItsStreamStatesPrintsEveryDotOnce)
{
    const Model models[] = {
        {"sample model", qrtest::sample_engine_model_desc()},
        {"two heads", qrtest::sample_two_head_model_desc()},
        {"head overlap", qrtest::sample_head_overlap_model_desc()},
        {"two heads, overlapping passes", qrtest::sample_two_head_overlapping_passes_desc()},
        {"stacked ink", qrtest::sample_stacked_ink_model_desc()},
    };
    std::vector<uint32_t> done;
    uint32_t seed = 6300;
    for (const Model &m : models) {
        const Bytes model = qrtest::write_model_resource(m.desc);
        std::vector<uint32_t> own;
        for (const ModeDesc &mode : m.desc.modes) {
            if (std::find(done.begin(), done.end(), mode.key) != done.end()) continue;
            own.push_back(mode.key);
            SCOPED_TRACE(testing::Message() << m.name << ", mode key " << std::hex << mode.key);
            const std::vector<uint8_t> inks = plane_inks(m.desc, mode);
            qrtest::DotPage pg(int(inks.size()), 500, 12);
            std::mt19937 rng(seed++);
            for (uint8_t &v : pg.v) v = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
            qrtest::EngineJobSetup j;
            j.key = mode.key;
            j.paper_source = 1;
            const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, inks.data());
            ASSERT_EQ(run.status, 0);
            qrtest::DecoderOptions opt;
            opt.dot_step = opt.nozzle_pitch = 0;
            opt.start_position = run.start;
            ASSERT_TRUE(opt.interleaved.empty());
            qrtest::StreamDecoder d(opt);
            Bytes stream = unit_command(mode);
            stream.insert(stream.end(), run.stream.begin(), run.stream.end());
            ASSERT_TRUE(d.decode(stream)) << d.error();
            // The rows of one raster command lie the unit's pitch apart on the head, or that many times
            // the split count where a line is built of staggered rows.
            const qrtest::UnitDesc *unit = normal_unit(m.desc, mode);
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(d.nozzle_pitch(), unit->pitch * std::max<int16_t>(mode.split_count, 1));
            EXPECT_EQ(d.dot_step(), 1);
            // Dot for dot, where the test knows the printer's placement: not for the modes whose
            // feeds (ARC), horizontal positions (horizontal shift) or planes (line sharing) follow
            // rules of their own; their tests place them.
            if (!mode.arc_corrections.empty() || mode.hshift_number != 0 || !mode.sharing_plane.empty()) continue;
            std::vector<uint8_t> codes;
            const qrtest::DotPage printed = printed_page(m.desc, mode, inks, pg, codes);
            EXPECT_EQ(qrtest::page_differences(merged(d.planes(), placements(m.desc, mode)), printed, codes.data(), 0),
                      "");
        }
        done.insert(done.end(), own.begin(), own.end());
    }
}
