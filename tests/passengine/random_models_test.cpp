// Seeded random jobs over the models the raster pass engine accepts: the sample model, its variant
// modes and models, and random valid edits of it made with the model writer (nozzle-line offsets,
// head heights, nozzle counts, weaves of one to four passes with and without overlap masks, feed
// ranges and head starts, plane subsets, paper sources). Each job prints a random page of dot
// planes, from a raster up to several raster-ring lengths, through the engine's entry points; the
// independent decoder reads the stream with the spacings the stream itself states (ESC ( D in the
// units of ESC ( U, as the job's start sends them before the engine's first page), never with the
// model's geometry, and the decoded planes must equal the page dot for dot. A model the engine
// refuses must be refused before any pass goes out, with the code the edit calls for where it is
// known, and leave nothing allocated.
//
// QR_RANDOM_JOBS=N sets the number of jobs, QR_RANDOM_SEED=S the first seed (job i draws from
// S + i), QR_RANDOM_TABLE=1 prints how many jobs each drawn value appeared in. Every failure
// names its seed and the job, so `QR_RANDOM_SEED=<seed> QR_RANDOM_JOBS=1` replays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "passengine/mle_scheduler.h"
#include "passengine/rsc_parser.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"
#include "support/sample_model_arc.h"
#include "support/sample_model_footer.h"
#include "support/sample_model_ftrans_masks.h"
#include "support/sample_model_grad_lines.h"
#include "support/sample_model_head_overlap.h"
#include "support/sample_model_hpass.h"
#include "support/sample_model_hshift.h"
#include "support/sample_model_mask_shift.h"
#include "support/sample_model_masks.h"
#include "support/sample_model_mwsw.h"
#include "support/sample_model_passforms.h"
#include "support/sample_model_sharing.h"
#include "support/sample_model_split_ink.h"
#include "support/sample_model_two_heads.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

long env_long(const char *name, long fallback)
{
    const char *v = std::getenv(name);
    if (!v || !*v) return fallback;
    char *end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return end && *end == 0 ? n : fallback;
}

class Rng {
public:
    explicit Rng(uint32_t seed) : g_(seed) {}
    int in(int lo, int hi) { return lo + int(g_() % uint32_t(hi - lo + 1)); } // lo to hi
    bool chance(int percent) { return int(g_() % 100) < percent; }
    template <class T>
    const T &pick(const std::vector<T> &v)
    {
        return v[g_() % v.size()];
    }
    // Fisher-Yates with the draw's own numbers, so that a seed replays the same job with every
    // standard library.
    template <class T>
    void shuffle(std::vector<T> &v)
    {
        for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[size_t(in(0, int(i) - 1))]);
    }

private:
    std::mt19937 g_;
};

// How many jobs each drawn value appeared in, by dimension.
std::map<std::string, std::map<std::string, long>> g_table;
void tally(const std::string &dimension, const std::string &value)
{
    ++g_table[dimension][value];
}

std::string hex(uint32_t v)
{
    char b[16];
    std::snprintf(b, sizeof b, "%06X", unsigned(v & 0xFFFFFF));
    return b;
}

// ---- the models -------------------------------------------------------------------------------

enum class Model { sample, two_heads, head_overlap, overlapping_passes, stacked_ink };

const qrtest::ModelDesc &model_desc(Model m)
{
    static const qrtest::ModelDesc sample = qrtest::sample_engine_model_desc();
    static const qrtest::ModelDesc two = qrtest::sample_two_head_model_desc();
    static const qrtest::ModelDesc overlap = qrtest::sample_head_overlap_model_desc();
    static const qrtest::ModelDesc passes = qrtest::sample_two_head_overlapping_passes_desc();
    static const qrtest::ModelDesc stacked = qrtest::sample_stacked_ink_model_desc();
    switch (m) {
    case Model::stacked_ink: return stacked;
    case Model::two_heads: return two;
    case Model::head_overlap: return overlap;
    case Model::overlapping_passes: return passes;
    default: return sample;
    }
}

const char *model_name(Model m)
{
    switch (m) {
    case Model::two_heads: return "two heads";
    case Model::head_overlap: return "head overlap";
    case Model::overlapping_passes: return "two heads, overlapping passes";
    case Model::stacked_ink: return "stacked ink";
    default: return "sample";
    }
}

qrtest::ModeDesc *mode_of(qrtest::ModelDesc &m, uint32_t key)
{
    for (qrtest::ModeDesc &mode : m.modes)
        if (mode.key == key) return &mode;
    return nullptr;
}

qrtest::CommandDesc *command_of(qrtest::ModelDesc &m, uint32_t key)
{
    for (qrtest::CommandDesc &c : m.commands)
        if (c.key == key) return &c;
    return nullptr;
}

qrtest::UnitDesc *unit_of(qrtest::ModelDesc &m, uint32_t key)
{
    qrtest::ModeDesc *mode = mode_of(m, key);
    if (!mode || mode->sources.empty() || mode->sources[0].unit_refs.empty()) return nullptr;
    const auto ref = mode->sources[0].unit_refs[0];
    for (qrtest::UnitDesc &u : m.units)
        if (u.key1 == ref.first && u.key2 == ref.second) return &u;
    return nullptr;
}

// ---- what a job prints and how its stream is read back ------------------------------------------

// Decoded planes of colour `from` are moved onto colour `to`, `dy` rasters down.
struct Remap {
    uint8_t from, to;
    int dy;
};

struct Kind {
    Kind(std::string n, Model m, uint32_t k, std::vector<uint8_t> in)
        : name(std::move(n)),
          model(m),
          key(k),
          inputs(std::move(in))
    {}
    std::string name;
    Model model;
    uint32_t key;
    std::vector<uint8_t> inputs;                  // the host's code of each plane
    std::vector<std::pair<uint8_t, int>> outputs; // {printer colour, plane}: empty: each plane in its code
    std::vector<Remap> remaps;                    // decoded colours placed elsewhere
    int y_scale = 1;
    int x_fold = 1; // decoded positions a page column (horizontal-shift units)
    int horizontal_units =
        0; // ESC ( U's horizontal units an inch (0: the mode's resolution)                              // decoded positions a raster (ARC feeds)
    int min_rasters = 1;
    int refused_multiple = 0;    // page lengths the mode refuses (multiples of it)
    int short_below = 0;         // pages shorter than this may be refused with
    int32_t short_code = 0;      // this code
    bool disjoint_pairs = false; // planes 2k and 2k + 1 ink no common dot
    bool editable = false;       // a sample mode the model edits apply to
};

std::vector<uint8_t> colour_inputs()
{
    return std::vector<uint8_t>(R::kModes[0].halftone_inks, R::kModes[0].halftone_inks + R::kModes[0].planes);
}

std::vector<Kind> make_kinds()
{
    std::vector<Kind> ks;
    const char *res_names[] = {"600x600", "600x1200", "1200x1200"};
    for (int res = 0; res < 3; ++res)
        for (int speed = 0; speed < 2; ++speed) {
            const std::string tail = std::string(" ") + res_names[res] + (speed ? " high speed" : "");
            Kind colour{"colour" + tail, Model::sample,
                        R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[res].engine_key_1, speed),
                        colour_inputs()};
            colour.editable = true;
            ks.push_back(colour);
            Kind black{"black" + tail,
                       Model::sample,
                       R::engine_key(R::kModes[1].engine_key_0, R::kResolutions[res].engine_key_1, speed),
                       {R::kModes[1].halftone_inks[0]}};
            black.editable = true;
            ks.push_back(black);
            using E = qrtest::SampleEightInk;
            Kind eight{"eight inks" + tail, Model::sample,
                       R::engine_key(E::kEngineKey, R::kResolutions[res].engine_key_1, speed),
                       std::vector<uint8_t>(std::begin(E::kInks), std::end(E::kInks))};
            eight.editable = true;
            ks.push_back(eight);
        }
    // The pass-output forms; the split modes' staggered rows each have a colour code of their own,
    // row `phase` of a line standing `phase` rasters below the line's first row.
    using F = qrtest::SamplePassForms;
    for (const F::Mode &m : F::kModes) {
        Kind k{std::string("pass form ") + m.name, Model::sample, F::key(m), colour_inputs()};
        if (m.split_kind)
            for (int line = 0; line < R::kNozzleLines; ++line)
                for (int phase = 0; phase < F::kSplitCount; ++phase)
                    k.remaps.push_back({F::row_code(R::kLineCodes[line], phase), R::kLineCodes[line], phase});
        ks.push_back(k);
    }
    ks.push_back({"horizontal passes", Model::sample, qrtest::SampleHorizontalPasses::key(), colour_inputs()});
    {
        // Positions in half page dots: the job's start sets the horizontal unit to match.
        using H = qrtest::SampleHorizontalShift;
        Kind k{"horizontal shift", Model::sample, H::key(), colour_inputs()};
        k.x_fold = H::kUnitsPerDot;
        k.horizontal_units = H::kUnitsPerInch;
        ks.push_back(k);
    }
    for (const auto &m : qrtest::SamplePassMasks::kModes)
        ks.push_back(
            {std::string("masks, ") + m.name, Model::sample, qrtest::SamplePassMasks::key(m), colour_inputs()});
    for (const auto &m : qrtest::SampleHorizontalPassMasks::kModes)
        ks.push_back({std::string("masks, ") + m.name, Model::sample, qrtest::SampleHorizontalPassMasks::key(m),
                      colour_inputs()});
    ks.push_back({"mask shift", Model::sample, qrtest::SampleMaskShift::key(), colour_inputs()});
    {
        using S = qrtest::SampleSplitInk;
        Kind k{"split ink", Model::sample, S::key(), colour_inputs()};
        for (int line = 0; line < R::kNozzleLines; ++line)
            k.remaps.push_back({S::kSecondCodes[line], R::kLineCodes[line], 1});
        ks.push_back(k);
    }
    {
        using Ft = qrtest::SampleFooter;
        Kind footer{"footer", Model::sample, Ft::key(), colour_inputs()};
        footer.min_rasters = 315;
        ks.push_back(footer);
        Kind trans{"F-trans and footer", Model::sample, Ft::key(Ft::kTransEngineKey), colour_inputs()};
        trans.min_rasters = 360;
        ks.push_back(trans);
    }
    {
        using Fm = qrtest::SampleFtransMasks;
        for (const Fm::Mode &m : Fm::kModes) {
            Kind k{std::string(m.name), Model::sample, Fm::key(m), colour_inputs()};
            k.min_rasters = 2 * Fm::kNozzles;
            ks.push_back(k);
        }
        Kind k{Fm::kPriorityMode.name, Model::sample, Fm::key(Fm::kPriorityMode), colour_inputs()};
        k.min_rasters = 2 * Fm::kNozzles;
        ks.push_back(k);
    }
    {
        using G = qrtest::SampleGradationLines;
        Kind k{"gradation, staggered lines", Model::sample, G::key(), colour_inputs()};
        const int16_t lowest = *std::min_element(std::begin(G::kNozzleOffsets), std::end(G::kNozzleOffsets));
        for (int line = 0; line < R::kNozzleLines; ++line)
            k.remaps.push_back({R::kLineCodes[line], R::kLineCodes[line], -(G::kNozzleOffsets[line] - lowest)});
        ks.push_back(k);
    }
    {
        Kind k{"ARC", Model::sample, qrtest::SampleArc::key(), colour_inputs()};
        k.y_scale = 2;
        ks.push_back(k);
    }
    {
        using S = qrtest::SampleLineSharing;
        Kind k{"line sharing", Model::sample, S::key(S::kEngineKey), colour_inputs()};
        for (const S::Entry &e : S::kTable)
            for (int p = 0; p < R::kModes[0].planes; ++p)
                if (R::kModes[0].halftone_inks[p] == e.plane) k.outputs.push_back({e.line, p});
        k.disjoint_pairs = true;
        ks.push_back(k);
        // The stacked ink change: every input plane printed in two inks, on lines of their own.
        Kind stacked{"stacked ink, own lines", Model::stacked_ink, S::key(S::kStackedKey),
                     std::vector<uint8_t>(std::begin(S::kStackedInputs), std::end(S::kStackedInputs))};
        for (const S::InkChange &c : S::kStackedInkChange)
            for (size_t p = 0; p < stacked.inputs.size(); ++p)
                if (stacked.inputs[p] == c.input) stacked.outputs.push_back({c.output, int(p)});
        ks.push_back(stacked);
    }
    for (const auto &m : qrtest::SampleMwSw::kModes) {
        Kind k{std::string(m.name), Model::sample, qrtest::SampleMwSw::key(m), colour_inputs()};
        if (m.footer) k.refused_multiple = qrtest::SampleMwSw::kFeed;
        ks.push_back(k);
    }
    {
        using T = qrtest::SampleTwoHeads;
        Kind k{"two heads", Model::two_heads, T::key(), colour_inputs()};
        for (int line = 0; line < R::kNozzleLines; ++line)
            k.remaps.push_back({T::kHeadOneCodes[line], R::kLineCodes[line], T::kHeadOneFirst});
        ks.push_back(k);
    }
    {
        using T = qrtest::SampleHeadOverlapMasks;
        auto lower = [](Kind &k, int first) {
            for (int line = 0; line < R::kNozzleLines; ++line)
                k.remaps.push_back({uint8_t(R::kLineCodes[line] | T::kLowerHeadCodeBit), R::kLineCodes[line], first});
        };
        for (const T::Mode &m : T::kModes) {
            Kind k{std::string("head overlap, ") + m.name, Model::head_overlap, T::key(m), colour_inputs()};
            lower(k, T::kLowerHeadFirstNozzle);
            ks.push_back(k);
        }
        Kind upper{"head overlap, upper sections", Model::head_overlap, qrtest::SampleUpperSections::key(),
                   colour_inputs()};
        lower(upper, T::kLowerHeadFirstNozzle);
        // Pages ending above the normal section are refused: the page-end anchor needs it.
        upper.short_below = qrtest::SampleUpperSections::kNormalTop + T::kNozzles;
        upper.short_code = irac::MLE_ERR_ANCHOR;
        ks.push_back(upper);
        Kind mwsw{"head overlap, MW/SW", Model::head_overlap, qrtest::SampleHeadsMwSw::key(), colour_inputs()};
        lower(mwsw, T::kLowerHeadFirstNozzle);
        mwsw.refused_multiple = T::kNozzles;
        // Below a head height the page-end anchor would stand above the page.
        mwsw.short_below = T::kNozzles;
        mwsw.short_code = irac::MLE_ERR_ANCHOR;
        ks.push_back(mwsw);
        using O = qrtest::SampleTwoHeadsOverlappingPasses;
        Kind two{"two heads, overlapping passes", Model::overlapping_passes, O::key(), colour_inputs()};
        lower(two, O::kLowerHeadFirstNozzle);
        ks.push_back(two);
    }
    return ks;
}

// ---- the random model edits -------------------------------------------------------------------

// What a job expects of the engine.
enum class Expect {
    print,  // accepted and printed exactly
    refuse, // refused with `code` before any pass
    either, // refused before any pass, or printed exactly
};

struct Job {
    uint32_t seed = 0;
    const Kind *kind = nullptr;
    qrtest::ModelDesc model;
    std::vector<std::string> edits;
    Expect expect = Expect::print;
    int32_t code = 0, other_code = 0; // the refusal's code (0: any), or the other one it may have
    std::vector<uint8_t> inputs;
    std::vector<std::pair<uint8_t, int>> outputs;
    std::vector<Remap> remaps;
    int paper_source = 1;
    int rasters = 0, dots = 0, left = 0, band = 1;
    int density = 0; // percent of dots inked
    int ring = 0;    // the command block's head height
    std::string describe() const
    {
        std::ostringstream s;
        s << "seed " << seed << ": " << model_name(kind->model) << " model, " << kind->name << " (key "
          << hex(kind->key) << "), paper " << paper_source << ", planes";
        for (uint8_t c : inputs) s << ' ' << int(c);
        s << ", edits [";
        for (size_t i = 0; i < edits.size(); ++i) s << (i ? "; " : "") << edits[i];
        s << "], " << rasters << " rasters (ring " << ring << ") x " << dots << " dots, left " << left << ", band "
          << band << ", density " << density << "%";
        return s.str();
    }
};

// A weave of `passes` passes a raster on a head of `nozzles` nozzles, with `overlap` nozzles shared
// between a pass and the next one of its raster class: feeds whose partial sums reach every class
// modulo `passes` once per cycle, and whose cycle advances the head by passes x (nozzles - overlap).
std::vector<int16_t> weave_feeds(Rng &rng, int passes, int nozzles, int overlap)
{
    const int step = nozzles - overlap;
    std::vector<int> residues(size_t(passes - 1));
    std::iota(residues.begin(), residues.end(), 1);
    rng.shuffle(residues);
    std::vector<int> sums{0};
    for (int k = 1; k < passes; ++k) {
        const int base = k * step;
        int d = ((residues[size_t(k - 1)] - base) % passes + passes) % passes;
        if (d > 0 && rng.chance(50)) d -= passes;
        sums.push_back(base + d);
    }
    sums.push_back(passes * step);
    std::vector<int16_t> feeds;
    for (int k = 0; k < passes; ++k) feeds.push_back(static_cast<int16_t>(sums[size_t(k + 1)] - sums[size_t(k)]));
    return feeds;
}

qrtest::MaskDefDesc overlap_mask(int kind, int rows)
{
    qrtest::MaskDefDesc d;
    d.value_count = static_cast<int16_t>(rows);
    if (kind == 0) {
        d.kind = 0x8; // the rotation pattern the model holds
    } else if (kind == 1) {
        d.kind = 0x40 | 0x4000; // rows of rising levels over the model's ordered-dither matrix
        d.matrix_value = 16;
        d.matrix_a = 0;
        d.matrix_b = 1;
        d.range = {0, 0, 255};
    } else {
        d.kind = 0x200; // the model's pattern set 0: four rows and their complements
        d.set_value = 8;
        d.set_b = 0;
    }
    return d;
}

// Replaces the unit of the job's mode with a random valid weave (and the head's nozzle count).
void edit_weave(Job &j, Rng &rng)
{
    const uint32_t key = j.kind->key;
    qrtest::ModeDesc *mode = mode_of(j.model, key);
    qrtest::UnitDesc *unit = unit_of(j.model, key);
    qrtest::CommandDesc *command = command_of(j.model, key);
    if (!mode || !unit || !command) return;
    const int passes = rng.in(1, 4);
    const int nozzles = rng.chance(50) ? R::kHeadNozzles : rng.in(24, R::kHeadNozzles);
    int overlap = rng.chance(50) ? 0 : rng.in(1, std::min(12, nozzles / 4));
    int mask = rng.in(0, 2);
    if (mask == 2) overlap = 4; // the pattern set holds four rows
    if (overlap == 0) mask = -1;
    const std::vector<int16_t> feeds = weave_feeds(rng, passes, nozzles, overlap);
    int top = passes * overlap;
    for (int i = 0; i + 1 < passes; ++i) top += feeds[size_t(i)];
    unit->pitch = static_cast<int16_t>(passes);
    unit->top_offset = static_cast<int16_t>(top);
    auto layer = [&](int16_t kind, int first, int end, bool masked) {
        qrtest::LayerDesc l;
        l.kind = kind;
        l.feeds = feeds;
        l.ranges.assign(feeds.size(), {static_cast<int16_t>(first), static_cast<int16_t>(end)});
        l.hpos = {1};
        l.hpos2 = {1};
        if (masked) l.mask_index.assign(feeds.size(), 0);
        return l;
    };
    unit->layers = {layer(1, 0, nozzles, false)};
    if (overlap > 0) {
        unit->layers.push_back(layer(3, 0, overlap, true));
        unit->layers.push_back(layer(4, nozzles - overlap, nozzles, true));
        mode->mask_defs = {overlap_mask(mask, overlap)};
        mode->pol_index_table = {0};
    } else {
        mode->mask_defs.clear();
        mode->pol_index_table.clear();
    }
    j.model.head_nozzles = {static_cast<int16_t>(nozzles)};
    command->head_height.assign(command->head_height.size(), uint32_t((nozzles - 1) * passes + 1));
    command->vertical_divisor = static_cast<int16_t>(mode->vertical_resolution / passes);
    std::ostringstream s;
    s << "weave: " << passes << " passes, " << nozzles << " nozzles, overlap " << overlap << " (mask "
      << (mask < 0    ? "none"
          : mask == 0 ? "rotation"
          : mask == 1 ? "ordered dither"
                      : "pattern set")
      << "), feeds";
    for (int16_t f : feeds) s << ' ' << f;
    j.edits.push_back(s.str());
    tally("weave passes", std::to_string(passes));
    tally("weave overlap", overlap == 0 ? "0" : overlap < 4 ? "1-3" : overlap == 4 ? "4" : "5-12");
    tally("weave mask", mask < 0 ? "none" : mask == 0 ? "rotation" : mask == 1 ? "ordered dither" : "pattern set");
    tally("head nozzles", nozzles == R::kHeadNozzles ? "180" : nozzles < 90 ? "24-89" : "90-179");
}

// The unit's rasters per pass and its head's span, from the edited model.
struct Geometry {
    int passes, nozzles, span;
};
Geometry geometry(Job &j)
{
    qrtest::UnitDesc *unit = unit_of(j.model, j.kind->key);
    const int nozzles = j.model.head_nozzles.empty() ? 0 : j.model.head_nozzles[0];
    const int passes = unit ? unit->pitch : 1;
    return {passes, nozzles, (nozzles - 1) * passes + 1};
}

// Nozzle lines set vertically apart: the head height must hold the span plus the offsets' spread
// (one raster less is refused when the job starts).
void edit_offsets(Job &j, Rng &rng)
{
    qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    qrtest::CommandDesc *command = command_of(j.model, j.kind->key);
    if (!mode || !command) return;
    const int spread = rng.pick(std::vector<int>{0, 3, 8, 17});
    for (int16_t &v : mode->nozzle_offset) v = static_cast<int16_t>(rng.in(0, spread));
    const auto [lo, hi] = std::minmax_element(mode->nozzle_offset.begin(), mode->nozzle_offset.end());
    const Geometry g = geometry(j);
    const int narrow = g.span + (*hi - *lo);
    const bool short_head = rng.chance(10);
    const int height = short_head ? narrow - 1 : narrow + (rng.chance(50) ? 0 : rng.in(1, 40));
    command->head_height.assign(command->head_height.size(), uint32_t(height));
    std::ostringstream s;
    s << "offsets";
    for (int16_t v : mode->nozzle_offset) s << ' ' << v;
    s << ", head height " << height;
    j.edits.push_back(s.str());
    tally("line offsets", spread == 0 ? "none" : "spread " + std::to_string(spread));
    if (short_head) {
        j.expect = Expect::refuse;
        j.code = irac::RSC_ERR_MALFORMED;
        tally("head height", "one short");
    } else {
        tally("head height", height == narrow ? "narrowest" : "wider");
    }
}

// A one-pass unit without overlap: its normal layer's range and feed, and the head's start. A range
// as long as the feed prints every raster once; a shorter one leaves rasters out, a longer one
// (no mask shares the rasters two passes reach) prints them twice, and both must be refused; a
// head start lower than the page top leaves its top out.
void edit_range(Job &j, Rng &rng)
{
    qrtest::UnitDesc *unit = unit_of(j.model, j.kind->key);
    qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    qrtest::CommandDesc *command = command_of(j.model, j.kind->key);
    if (!unit || !mode || !command) return;
    if (unit->pitch != 1 || unit->layers.size() != 1) {
        // One pass a raster with the normal layer alone.
        unit->pitch = 1;
        unit->top_offset = 0;
        unit->layers.resize(1);
        mode->mask_defs.clear();
        mode->pol_index_table.clear();
        const int nozzles = j.model.head_nozzles.empty() ? 0 : j.model.head_nozzles[0];
        command->head_height.assign(command->head_height.size(), uint32_t(nozzles));
        command->vertical_divisor = mode->vertical_resolution;
        j.edits.push_back("one pass");
    }
    const Geometry g = geometry(j);
    qrtest::LayerDesc &l = unit->layers[0];
    const int feed = rng.in(g.nozzles / 3 + 1, g.nozzles);
    const int shape = rng.in(0, 3);
    int first = 0, end = 0;
    std::string what;
    if (shape == 0) { // exactly the feed
        first = rng.in(0, g.nozzles - feed);
        end = first + feed;
        unit->top_offset = static_cast<int16_t>(first); // the first pass's range starts at the page top
        what = "range = feed";
    } else if (shape == 1) { // short of the feed
        first = rng.in(0, g.nozzles - feed);
        end = first + feed - rng.in(1, std::min(feed - 1, 20));
        unit->top_offset = static_cast<int16_t>(first);
        what = "range < feed";
        j.expect = Expect::refuse;
        j.code = irac::MLE_ERR_UNIT;
    } else if (shape == 2 && feed < g.nozzles) { // longer than the feed: rasters printed twice
        first = rng.in(0, g.nozzles - feed - 1);
        end = rng.in(first + feed + 1, g.nozzles);
        unit->top_offset = static_cast<int16_t>(first);
        what = "range > feed";
        j.expect = Expect::refuse;
        j.code = irac::MLE_ERR_UNIT;
    } else { // the head start moved
        first = 0;
        end = feed;
        const int shift = rng.in(-12, 12);
        unit->top_offset = static_cast<int16_t>(unit->top_offset + shift);
        what = shift < 0 ? "head start lower" : "head start higher";
        if (shift < 0) {
            // On a page shorter than the shift the page-end anchor already stands above the page.
            j.expect = Expect::refuse;
            j.code = irac::MLE_ERR_UNIT;
            j.other_code = irac::MLE_ERR_ANCHOR;
        }
    }
    l.feeds = {static_cast<int16_t>(feed)};
    l.ranges = {{static_cast<int16_t>(first), static_cast<int16_t>(end)}};
    j.edits.push_back("feed " + std::to_string(feed) + ", range " + std::to_string(first) + " to " +
                      std::to_string(end) + ", top offset " + std::to_string(unit->top_offset));
    tally("feed range", what);
}

// Edits the engine cannot print with: refused with their codes before any pass.
void edit_refused(Job &j, Rng &rng)
{
    qrtest::UnitDesc *unit = unit_of(j.model, j.kind->key);
    qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    if (!unit || !mode) return;
    const Geometry g = geometry(j);
    std::vector<int> shapes = {0, 1, 2};
    if (!mode->pol_index_table.empty()) shapes.push_back(3);
    std::string what;
    switch (rng.pick(shapes)) {
    case 0:
        j.model.head_nozzles = {0};
        what = "a head of no nozzles";
        j.code = irac::RSC_ERR_HEAD_NOZZLES;
        break;
    case 1: {
        // A feed longer than the head reaches: the passes leave whole bands of rasters out.
        const int feed = g.passes * g.nozzles + rng.in(1, 60);
        for (qrtest::LayerDesc &l : unit->layers) l.feeds.assign(l.feeds.size(), static_cast<int16_t>(feed));
        what = "feeds of " + std::to_string(feed) + " on a head reaching " + std::to_string(g.passes * g.nozzles);
        j.code = irac::MLE_ERR_UNIT;
        break;
    }
    case 2: {
        const int end = g.nozzles + rng.in(1, 8);
        unit->layers[0].ranges.assign(unit->layers[0].ranges.size(),
                                      {static_cast<int16_t>(0), static_cast<int16_t>(end)});
        what = "normal range to nozzle " + std::to_string(end) + " of " + std::to_string(g.nozzles);
        j.code = irac::MLE_ERR_UNIT;
        break;
    }
    default: {
        const int16_t index = rng.pick(std::vector<int16_t>{-1, int16_t(mode->pol_index_table.size()), 7, 32767});
        for (qrtest::LayerDesc &l : unit->layers)
            if (!l.mask_index.empty()) l.mask_index.assign(l.mask_index.size(), index);
        what = "mask index " + std::to_string(index) + " of a table of " + std::to_string(mode->pol_index_table.size());
        j.code = irac::RSC_ERR_POL_INDEX;
        break;
    }
    }
    j.expect = Expect::refuse;
    j.edits.push_back(what);
    tally("refused edit", what.substr(0, what.find_first_of("0123456789-")));
}

void edit_planes(Job &j, Rng &rng)
{
    std::vector<uint8_t> codes = j.inputs;
    rng.shuffle(codes);
    codes.resize(size_t(rng.in(1, int(codes.size()))));
    j.inputs = codes;
    j.edits.push_back("plane subset");
    tally("plane subset", std::to_string(codes.size()) + " of " + std::to_string(j.kind->inputs.size()));
    j.expect = j.expect == Expect::print ? Expect::either : j.expect;
}

// The line of offset v prints page raster r at r + v - m under its nozzle, m the smallest offset
// of the lines the page's planes use: its decoded plane goes back up by v - m.
void offset_remaps(Job &j)
{
    const qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    if (!mode) return;
    int lowest = INT32_MAX;
    std::vector<size_t> used;
    for (size_t line = 0; line < mode->nozzle_offset.size() && line < mode->pol_colours.size(); ++line)
        if (std::find(j.inputs.begin(), j.inputs.end(), mode->pol_colours[line]) != j.inputs.end()) {
            used.push_back(line);
            lowest = std::min(lowest, int(mode->nozzle_offset[line]));
        }
    for (size_t line : used)
        if (mode->nozzle_offset[line] != lowest)
            j.remaps.push_back(
                {mode->pol_colours[line], mode->pol_colours[line], -(mode->nozzle_offset[line] - lowest)});
}

Job draw_job(const std::vector<Kind> &kinds, uint32_t seed)
{
    Rng rng(seed);
    Job j;
    j.seed = seed;
    // A third of the jobs edit a sample mode.
    const bool edit = rng.chance(35);
    std::vector<const Kind *> pool;
    for (const Kind &k : kinds)
        if (!edit || k.editable) pool.push_back(&k);
    j.kind = rng.pick(pool);
    j.model = model_desc(j.kind->model);
    j.inputs = j.kind->inputs;
    j.outputs = j.kind->outputs;
    j.remaps = j.kind->remaps;
    tally("model", model_name(j.kind->model));
    tally("mode", j.kind->name);
    if (j.kind->editable) {
        j.paper_source = rng.chance(50) ? R::kPaperSources[0] : R::kPaperSources[1];
        tally("paper source", std::to_string(j.paper_source));
    }
    if (edit) {
        if (rng.chance(40)) edit_weave(j, rng);
        const int which = rng.in(0, 4);
        if (which == 0) edit_offsets(j, rng);
        if (which == 1) edit_range(j, rng);
        if (which == 2) {
            qrtest::CommandDesc *c = command_of(j.model, j.kind->key);
            const int extra = rng.in(1, 200);
            for (uint32_t &h : c->head_height) h += uint32_t(extra);
            j.edits.push_back("head height +" + std::to_string(extra));
            tally("head height", "wider");
        }
        if (which == 3) {
            qrtest::ModeDesc *m = mode_of(j.model, j.kind->key);
            for (qrtest::PerSourceDesc &s : m->sources) s.mode_flags |= 1u << 10;
            j.edits.push_back("colour/mono switching");
            tally("mode flags", "colour/mono switching");
        }
        if (which == 4) edit_refused(j, rng);
        if (rng.chance(25) && j.inputs.size() > 1) edit_planes(j, rng);
        offset_remaps(j);
    }
    tally("edited", edit ? (j.edits.empty() ? "no edit drawn" : "yes") : "no");
    qrtest::CommandDesc *c = command_of(j.model, j.kind->key);
    j.ring = c && !c->head_height.empty() ? int(c->head_height[0]) : 200;
    const int lengths = rng.in(0, 9);
    if (lengths == 0)
        j.rasters = rng.in(1, 16);
    else if (lengths < 4)
        j.rasters = rng.in(1, j.ring);
    else
        j.rasters = rng.in(j.ring, j.ring * (lengths < 8 ? 2 : 4));
    j.rasters = std::max(j.rasters, j.kind->min_rasters);
    if (j.kind->refused_multiple && j.rasters % j.kind->refused_multiple == 0) ++j.rasters;
    if (j.rasters < j.kind->short_below && j.expect == Expect::print) {
        j.expect = Expect::either;
        j.code = j.kind->short_code;
    }
    const int rings = (j.rasters + j.ring - 1) / j.ring;
    tally("page length", j.rasters < 17 ? "1-16 rasters"
                         : rings <= 1   ? "up to a ring"
                                        : std::to_string(rings) + " rings");
    j.dots = rng.chance(20) ? rng.in(1, 8) : rng.in(9, 72);
    j.left = rng.chance(40) ? 0 : rng.in(1, 17);
    j.band = rng.in(1, 2); // the engine takes bands of one or two rasters
    j.density = rng.pick(std::vector<int>{0, 2, 30, 60, 100});
    tally("dots", j.dots <= 8 ? "1-8" : j.dots <= 32 ? "9-32" : "33-72");
    tally("left offset", j.left == 0 ? "0" : j.left % 4 ? "inside a byte" : "whole bytes");
    tally("band", std::to_string(j.band));
    tally("density", std::to_string(j.density) + "%");
    tally("planes", std::to_string(j.inputs.size()));
    return j;
}

qrtest::DotPage draw_page(const Job &j)
{
    Rng rng(j.seed ^ 0x9E3779B9u);
    qrtest::DotPage pg(int(j.inputs.size()), j.rasters, j.dots);
    // Blank stretches longer than a head leave whole passes without a dot.
    const int blank_from = rng.chance(30) ? rng.in(0, j.rasters) : j.rasters;
    const int blank_to = std::min(j.rasters, blank_from + rng.in(1, 2 * j.ring));
    std::vector<bool> white(size_t(pg.planes));
    for (int p = 0; p < pg.planes; ++p) white[size_t(p)] = pg.planes > 1 && rng.chance(10);
    for (int y = 0; y < j.rasters; ++y) {
        if (y >= blank_from && y < blank_to) continue;
        for (int x = 0; x < j.dots; ++x)
            for (int p = 0; p < pg.planes; ++p) {
                if (white[size_t(p)] || !rng.chance(j.density)) continue;
                // Line sharing prints two planes in one colour: they take turns at a dot.
                if (j.kind->disjoint_pairs && p % 2 == 1 && pg.get(p - 1, y, x)) continue;
                pg.at(p, y, x) = static_cast<uint8_t>(rng.in(1, 3));
            }
    }
    return pg;
}

// ESC ( U as the job's start sends it before the engine's first page: page and vertical units of
// 1 / vertical resolution, horizontal of 1 / horizontal resolution, in a common base.
Bytes unit_command(int vertical, int horizontal)
{
    int base = std::max(vertical, horizontal);
    while (base % vertical || base % horizontal) base += std::max(vertical, horizontal);
    return {0x1B,
            '(',
            'U',
            5,
            0,
            uint8_t(base / vertical),
            uint8_t(base / vertical),
            uint8_t(base / horizontal),
            uint8_t(base & 0xFF),
            uint8_t(base >> 8)};
}

// Decoded planes moved as the kind says, by printer colour; collisions (dots placed twice) counted.
std::map<uint8_t, qrtest::DotPlane> placed(const qrtest::StreamDecoder &d, const Job &j, std::string &fault)
{
    std::map<uint8_t, qrtest::DotPlane> out;
    for (const auto &[colour, plane] : d.planes()) {
        uint8_t to = colour;
        int dy = 0;
        for (const Remap &r : j.remaps)
            if (r.from == colour) {
                to = r.to;
                dy = r.dy;
            }
        qrtest::DotPlane &o = out[to];
        o.collisions += plane.collisions;
        for (const auto &[y, row] : plane.rows) {
            if (y % j.kind->y_scale) {
                for (uint8_t v : row)
                    if (v && fault.empty()) fault = "colour " + std::to_string(colour) + ": dots between rasters";
                continue;
            }
            std::vector<uint8_t> &dst = o.rows[y / j.kind->y_scale + dy];
            for (size_t u = 0; u < row.size(); ++u) {
                if (!row[u]) continue;
                const size_t x = u / size_t(j.kind->x_fold);
                if (dst.size() <= x) dst.resize(x + 1, 0);
                o.collisions += dst[x] != 0;
                dst[x] = row[u];
                ++o.dots;
            }
        }
    }
    return out;
}

// Every dot of every output once at its place, and no other dot.
std::string compare(const std::map<uint8_t, qrtest::DotPlane> &got, const qrtest::DotPage &pg,
                    const std::vector<std::pair<uint8_t, int>> &outputs, int left)
{
    uint64_t expected = 0, decoded = 0, collisions = 0;
    std::map<uint8_t, std::vector<int>> by_colour;
    for (const auto &[colour, plane] : outputs) by_colour[colour].push_back(plane);
    for (const auto &[colour, planes] : by_colour) {
        const auto it = got.find(colour);
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) {
                uint8_t want = 0;
                for (int p : planes)
                    if (const uint8_t v = pg.get(p, y, x)) want = v;
                expected += want != 0;
                const uint8_t have = it == got.end() ? 0 : it->second.get(left + x, y);
                if (have != want)
                    return "colour " + std::to_string(colour) + " raster " + std::to_string(y) + " dot " +
                           std::to_string(x) + ": " + std::to_string(have) + " for " + std::to_string(want);
            }
    }
    for (const auto &[colour, plane] : got) {
        decoded += plane.dots;
        collisions += plane.collisions;
    }
    if (collisions) return std::to_string(collisions) + " dots printed twice";
    if (decoded != expected)
        return std::to_string(decoded) + " dots decoded for " + std::to_string(expected) + " on the page";
    return "";
}

// Runs one job; empty when it behaved, else what went wrong.
std::string run_job(const Job &j, int32_t *status = nullptr)
{
    const qrtest::DotPage pg = draw_page(j);
    const qrtest::ModeDesc *mode = nullptr;
    for (const qrtest::ModeDesc &m : j.model.modes)
        if (m.key == j.kind->key) mode = &m;
    if (!mode) return "no mode in the model";
    std::vector<std::pair<uint8_t, int>> outputs = j.outputs;
    if (outputs.empty())
        for (size_t p = 0; p < j.inputs.size(); ++p) outputs.push_back({j.inputs[p], int(p)});
    qrtest::EngineJobSetup setup;
    setup.key = j.kind->key;
    setup.paper_source = j.paper_source;
    setup.left_offset = j.left;
    setup.band = j.band;
    const qrtest::EnginePageRun run =
        qrtest::run_engine_page(qrtest::write_model_resource(j.model), setup, pg, j.inputs.data());
    if (status) *status = run.status;
    if (run.leaked)
        return std::to_string(run.leaked) + " blocks left allocated (status " + std::to_string(run.status) + ")";
    const int vertical = j.kind->y_scale * mode->vertical_resolution;
    Bytes stream =
        unit_command(vertical, j.kind->horizontal_units ? j.kind->horizontal_units : mode->horizontal_resolution);
    stream.insert(stream.end(), run.stream.begin(), run.stream.end());
    qrtest::DecoderOptions opt;
    opt.nozzle_pitch = 0; // the stream's own spacings
    opt.dot_step = 0;
    opt.start_position = int64_t(run.start) * j.kind->y_scale;
    qrtest::StreamDecoder d(opt);
    const bool decoded = d.decode(stream);
    if (run.status != 0) {
        if (j.expect == Expect::print) return "refused with " + std::to_string(run.status);
        if (j.expect != Expect::print && j.code != 0 && run.status != j.code && run.status != j.other_code)
            return "refused with " + std::to_string(run.status) + ", not " + std::to_string(j.code);
        if (!decoded) return "refused with " + std::to_string(run.status) + ", stream not decoded: " + d.error();
        if (!d.heads().empty())
            return "refused with " + std::to_string(run.status) + " after " + std::to_string(d.heads().size()) +
                   " raster commands";
        return "";
    }
    if (j.expect == Expect::refuse) {
        std::string what = "accepted (status 0), expected " + std::to_string(j.code);
        if (decoded) {
            std::string fault;
            const std::string diff = compare(placed(d, j, fault), pg, outputs, j.left);
            if (!diff.empty()) what += "; " + diff;
        }
        return what;
    }
    if (!decoded) return "stream not decoded: " + d.error();
    std::string fault;
    const auto planes = placed(d, j, fault);
    if (!fault.empty()) return fault;
    const std::string diff = compare(planes, pg, outputs, j.left);
    if (!diff.empty())
        return diff + " (decoded rows " + std::to_string(d.nozzle_pitch()) + " rasters apart, dots " +
               std::to_string(d.dot_step()) + " units)";
    return "";
}

const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> ks = make_kinds();
    return ks;
}

// Runs jobs `first` to `first + count - 1`; each failure is one line with its seed.
int run_jobs(uint32_t first, long count)
{
    int failures = 0;
    std::map<int32_t, long> statuses;
    for (long i = 0; i < count; ++i) {
        const uint32_t seed = first + uint32_t(i);
        const Job j = draw_job(kinds(), seed);
        int32_t status = 0;
        const std::string fault = run_job(j, &status);
        ++statuses[status];
        tally("outcome", status == 0 ? "printed" : "refused " + std::to_string(status));
        if (!fault.empty()) {
            ++failures;
            ADD_FAILURE() << j.describe() << ": " << fault;
        }
    }
    return failures;
}

void print_table()
{
    if (env_long("QR_RANDOM_TABLE", 0) == 0) return;
    std::printf("%-22s %-70s %s\n", "dimension", "value", "jobs");
    for (const auto &[dimension, values] : g_table)
        for (const auto &[value, n] : values) std::printf("%-22s %-70s %ld\n", dimension.c_str(), value.c_str(), n);
}

} // namespace

// Random jobs: QR_RANDOM_JOBS of them (by default what the sanitizer build runs in CI in well under
// a minute) from seed QR_RANDOM_SEED on.
TEST(RandomModels, EveryAcceptedModelPrintsEveryDotOnce)
{
#if defined(__i386__)
    // The i386 stage may run under user-mode emulation: fewer jobs there.
    const long count = env_long("QR_RANDOM_JOBS", 60);
#else
    const long count = env_long("QR_RANDOM_JOBS", 300);
#endif
    const uint32_t first = uint32_t(env_long("QR_RANDOM_SEED", 1));
    g_table.clear();
    run_jobs(first, count);
    print_table();
}

// Jobs the random draw found faults in, kept as fixed cases (each seed replays the whole job).
TEST(RandomModels, RegressionSeeds)
{
    // The seeds replay jobs of the draw above: a change to the draw re-derives them.
    const uint32_t seeds[] = {
        // Split pass-form modes 0x73 to 0x77: ESC ( D states one raster between the rows of a
        // raster command while each staggered row's nozzles lie two rasters apart.
        497,
        11,
        223,
        169,
        39,
        // Normal ranges shorter than the feed, and head starts below the page top: rasters no
        // layer prints, accepted with status 0 and their dots lost.
        101,
        138,
        145,
        188,
        // Normal ranges longer than the feed without an overlap mask: rasters printed twice,
        // accepted with status 0 where they are to be refused.
        113,
        259,
        265,
    };
    g_table.clear();
    for (uint32_t seed : seeds) run_jobs(seed, 1);
}
