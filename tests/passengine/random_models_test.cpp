// Seeded random jobs over the models the raster pass engine accepts: the sample model, its variant
// modes and models, and random edits of them made with the model writer (nozzle-line offsets, head
// heights, nozzle counts, weaves of one to four passes with and without overlap masks, feed ranges
// and head starts, plane subsets, paper sources on the sample modes; on every mode moved ranges,
// feeds and head tops of any section's layer, overlap layers of two masks, several ranges in one
// layer, ARC corrections, heads in use; on the modes with head-overlap masks, gradation variants
// and shifted masks, the head-overlap mask definition's kind, rows and values, and the feeds and
// ranges of their mask layers; on the split modes the split table's row codes swapped, permuted,
// one given to two rows, or a row given 0xFF; on the modes whose planes have lines of their own the
// ink-change table's codes swapped, permuted, one given to two of the page's inks or to all of
// them, or to an ink the page does not have, and pages that send one ink twice; models the page
// start's walk must judge to the end: a two-head mode without its lower head's layers, a layered
// halftone of one layer on index 0, 1 or 2, the line-sharing mode on some of its inks in any
// order). Each job prints a random page of dot planes, from a raster up to several raster-ring
// lengths, through the engine's entry points; the independent decoder reads the stream with the
// spacings the stream itself states (ESC ( D in the units of ESC ( U, as the job's start sends them
// before the engine's first page), never with the model's geometry, and the decoded planes must
// equal the page dot for dot. Whether an edited model prints every raster once comes from a
// reference of the test's own (`lay_out`), which lays the unit's passes out from the model: one
// that does must print, one that loses or doubles a raster must be refused by the scheduler (249);
// an edit the model data cannot carry is refused with its own code (104, 116, 153, 159, 164). A
// refusal must come before any pass goes out and leave nothing allocated; a refusal with another
// code, or an acceptance of a model the reference says loses or doubles a raster, fails the job.
// Edits the reference does not lay out but the masks' rules settle by hand (layers that look like
// printing a raster twice while each dot prints once) must print; edits of shifted masks may be
// refused or print, and what prints must hold every dot once.
//
// QR_RANDOM_JOBS=N sets the number of jobs, QR_RANDOM_SEED=S the first seed (job i draws from
// S + i), QR_RANDOM_TABLE=1 prints how many jobs each drawn value appeared in (random/random_jobs.h;
// scripts/random-jobs runs the jobs for longer). Every failure names its seed and the job, so
// `QR_RANDOM_SEED=<seed> QR_RANDOM_JOBS=1` replays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "irac.h"
#include "passengine/icm_engine.h"
#include "passengine/mle_coverage.h"
#include "passengine/mle_scheduler.h"
#include "passengine/pmm_masks.h"
#include "passengine/rsc_parser.h"
#include "random/random_jobs.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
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
qrrandom::Dimensions g_table;
void tally(const std::string &dimension, const std::string &value)
{
    g_table.note(dimension, value);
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

// The heads stacked into one column: each head's nozzles less its overlap with the next.
int virtual_nozzles(const qrtest::ModelDesc &m)
{
    int n = 0;
    for (size_t h = 0; h < m.head_nozzles.size(); ++h)
        n += m.head_nozzles[h] - (h + 1 < m.head_nozzles.size() && h < m.head_overlap.size() ? m.head_overlap[h] : 0);
    return n;
}

// ---- the reference: which rasters a unit's passes print ---------------------------------------
//
// Laid out from the model alone, as the model's rules put it: the heads stack into one column of
// nozzles (each head's nozzles less its overlap with the next), `pitch` rasters apart. A layer is a
// periodic run of passes: its first pass stands with nozzle 0 at raster `first_top` - `top_offset`
// (a non-negative position counts from the page top), each pass is fed its step's feed, steps
// repeat, and a positive `last_top` (less the offset) is the lowest head top of the layer's passes
// (0: the page end). A pass prints, with nozzle n of its step's range [first, end), the raster
// head top + pitch x n. The upper layers (kinds 0 and 9) and the normal layer (1) print their
// rasters whole (an upper pass none that a later pass prints whole); the overlap layers (3 and 4) make the nozzles they cover in their pass print
// through a mask, whose complement the other pass on that raster prints (the two passes' mask
// index must name the same mask); the second upper overlap layer (11) shares with the earlier pass
// that prints the raster whole. The head-overlap layers only share a nozzle between two heads
// inside one pass, so they leave the rasters as they are. Every raster from the page top down
// must then be printed once: whole by one pass, by two masked shares of one mask, or by a whole
// print and a second-upper share. Units with layers or features this does not lay out (anchors
// counted from the page end, MW/SW, F-trans and footer sections, horizontal offsets, staggered
// rows) are left unknown.
// What row `row` of a mask definition's first mask lets through: every dot (1), none (-1) or some
// (0); the second mask lets through the rest. Worked out for rows of a threshold matrix at one level
// (row k of n at level t reads thresholds below t while k <= n / 2, else thresholds at least 255 - t;
// with a level range [lo, hi] the level is hi for the last row, else lo + (k + 1) x (hi - lo + 1) / n,
// at least 1), over the matrix's thresholds whichever rows the mask row walks; every other mask
// counts as some.
int first_mask_share(const qrtest::ModelDesc &m, const qrtest::MaskDefDesc &d, int row)
{
    if ((d.kind & 0x3) || (d.kind & 0xC) || !(d.kind & 0x40)) return 0;
    const int n = d.value_count ? *d.value_count : int(d.values.size());
    if (n <= 0 || row < 0 || d.matrix_a >= m.threshold_matrices.size()) return 0;
    const int k = row % n;
    int t = 0;
    if (d.kind & 0x4000) {
        const int lo = d.range[1], hi = d.range[2], span = hi - lo + 1, q = (k + 1) * span / n;
        t = std::max(1, q == span ? hi : lo + q);
    } else {
        if (size_t(k) >= d.values.size()) return 0;
        t = d.values[size_t(k)] & 0xFF;
    }
    bool any = false, all = true;
    for (const uint8_t v : m.threshold_matrices[d.matrix_a].second) {
        const bool dot = k <= n / 2 ? v < t : v >= 255 - t;
        any = any || dot;
        all = all && dot;
    }
    return all ? 1 : any ? 0 : -1;
}

struct Layout {
    enum Verdict { once, lost, twice, unknown } verdict = unknown;
    int raster = -1;
    std::string why;
};

Layout lay_out(const qrtest::ModelDesc &m, uint32_t key)
{
    Layout out;
    const qrtest::ModeDesc *mode = nullptr;
    for (const qrtest::ModeDesc &d : m.modes)
        if (d.key == key) mode = &d;
    if (!mode || mode->sources.empty() || mode->sources[0].unit_refs.empty()) return out;
    for (const qrtest::PerSourceDesc &s : mode->sources)
        if (s.mode_flags & ((1u << 6) | (1u << 9))) return out; // line sharing, staggered rows
    const auto ref = mode->sources[0].unit_refs[0];
    const qrtest::UnitDesc *unit = nullptr;
    for (const qrtest::UnitDesc &u : m.units)
        if (u.key1 == ref.first && u.key2 == ref.second) unit = &u;
    if (!unit || unit->pitch < 1) return out;
    const int nozzles = virtual_nozzles(m);
    const int p = unit->pitch, offset = unit->top_offset;
    std::vector<const qrtest::LayerDesc *> layers;
    int lowest_start = 0, period = 1, longest = 0;
    for (const qrtest::LayerDesc &l : unit->layers) {
        const int k = l.kind % 20;
        if (k >= 15) continue; // head overlap: inside one pass
        if (k != 0 && k != 9 && k != 1 && k != 3 && k != 4 && k != 11) return out;
        if (l.first_top < 0 || l.last_top < 0 || l.feeds.empty() || l.feeds.size() != l.ranges.size()) return out;
        if (l.hpos.size() != 1 || l.hpos[0] != 1) return out;
        int cycle = 0;
        for (size_t s = 0; s < l.feeds.size(); ++s) {
            if (l.feeds[s] < 1) return out;
            if (l.feeds[s] > unit->pitch * nozzles) {
                out.verdict = Layout::lost;
                out.why = "a feed past the head's reach of " + std::to_string(unit->pitch * nozzles) + " rasters";
                return out;
            }
            cycle += l.feeds[s];
            if (l.ranges[s].first < 0 || l.ranges[s].second < l.ranges[s].first) return out;
            if (l.ranges[s].second > nozzles) {
                out.verdict = Layout::lost;
                out.why = "a range past the head's " + std::to_string(nozzles) + " nozzles";
                return out;
            }
        }
        period = std::max(period, cycle * int(l.feeds.size()));
        longest = std::max(longest, cycle);
        lowest_start = std::max(lowest_start, int(l.first_top) - offset);
        layers.push_back(&l);
    }
    if (layers.empty()) return out;
    // An overlap layer names the rasters its passes share with others, which the pass on them
    // prints through a mask: laid out here only where its passes are those of the layer whose
    // nozzles it masks (the normal layer's, or the second upper pass's).
    for (const qrtest::LayerDesc *l : layers) {
        const int k = l->kind % 20;
        if (k != 3 && k != 4 && k != 11) continue;
        const qrtest::LayerDesc *own = nullptr;
        for (const qrtest::LayerDesc *u : layers)
            if (u->kind % 20 == (k == 11 ? 9 : 1)) own = u;
        if (!own || own->first_top != l->first_top || own->last_top != l->last_top || own->feeds != l->feeds)
            return out;
        // The second upper pass's whole nozzles over its shared ones: the earlier pass hands it
        // those rasters before the share is marked, which is not laid out here.
        if (k == 11)
            for (size_t s = 0; s < l->ranges.size() && s < own->ranges.size(); ++s)
                if (own->ranges[s].first < l->ranges[s].second && l->ranges[s].first < own->ranges[s].second)
                    return out;
    }
    // Down to where every later raster repeats what the rasters above it saw.
    const int reach = p * nozzles;
    const int check_end = std::max(0, lowest_start) + reach + 2 * period + 2 * longest;
    const int end = check_end + reach + longest;
    if (end > 200000) return out;
    // Per raster, the passes (by head top) that print it: bit 0 whole, bit 1 masked, bit 2 second
    // upper share; the masks of its masked prints, and what the masked print's mask row lets through
    // (every dot, none or some, as `first_mask_share`).
    struct Print {
        uint8_t how = 0;
        int mask = -1;
        int share = 0;
    };
    std::vector<std::map<int, Print>> prints(static_cast<size_t>(end));
    const auto share_of = [&](const qrtest::LayerDesc &l, size_t s, int n) {
        const int index = l.mask_index.empty() ? -1 : l.mask_index[s % l.mask_index.size()];
        if (index < 0 || size_t(index) >= mode->pol_index_table.size()) return 0;
        const int def = mode->pol_index_table[size_t(index)];
        if (def < 0 || size_t(def) >= mode->mask_defs.size()) return 0;
        // The first-mask layer's nozzles print rows of the first mask, the second-mask layer's the
        // same rows of the second, counted from the step's first nozzle.
        const int share = first_mask_share(m, mode->mask_defs[size_t(def)], n - l.ranges[s].first);
        return l.kind % 20 == 4 ? -share : share;
    };
    const auto mask_of = [&](const qrtest::LayerDesc &l, size_t s) {
        if (l.mask_index.empty()) return -1;
        const int index = l.mask_index[s % l.mask_index.size()];
        // The table maps the index to a mask definition; the same definition is the same mask.
        return index >= 0 && size_t(index) < mode->pol_index_table.size() ? mode->pol_index_table[size_t(index)]
                                                                          : -2 - index;
    };
    for (const qrtest::LayerDesc *l : layers) {
        const int k = l->kind % 20;
        const uint8_t bit = k == 3 || k == 4 ? 2 : k == 11 ? 4 : 1;
        const long last = l->last_top > 0 ? long(l->last_top) - offset : long(INT32_MAX);
        long top = long(l->first_top) - offset;
        for (size_t i = 0; top <= last && top < end; top += l->feeds[i % l->feeds.size()], ++i) {
            const size_t s = i % l->feeds.size();
            for (int n = l->ranges[s].first; n < l->ranges[s].second; ++n) {
                const long r = top + long(p) * n;
                if (r < 0 || r >= end) continue;
                Print &print = prints[size_t(r)][int(top)];
                // Two overlap layers on one nozzle of a pass: which mask it prints through is not
                // laid out here.
                if (bit != 1 && (print.how & 6)) return out;
                print.how |= bit;
                // An upper pass's whole print (kinds 0 and 9), which a later pass printing the raster
                // whole takes from it (the head table builds an upper pass so).
                if (bit == 1 && (k == 0 || k == 9)) print.how |= 8;
                if (bit != 1) print.mask = mask_of(*l, s);
                if (bit == 2) print.share = share_of(*l, s, n);
            }
        }
    }
    for (int r = 0; r < check_end; ++r) {
        int whole = 0, shared = 0, upper = 0;
        std::vector<int> mk;
        int last_whole = INT_MIN;
        for (const auto &[top, print] : prints[size_t(r)])
            if ((print.how & 1) && !(print.how & 6)) last_whole = std::max(last_whole, top);
        for (const auto &[top, print] : prints[size_t(r)]) {
            const auto [how, mask, share] = print;
            if ((how & 8) && !(how & 6) && top < last_whole) continue;
            // A masked print whose mask row lets every dot through prints the raster whole; one
            // whose row lets none through prints nothing.
            if ((how & 2) && share != 0) {
                whole += share > 0;
                continue;
            }
            if (how & 6) mk.push_back(mask);
            // A nozzle an overlap layer covers prints its share only, whatever else its pass marks.
            if (how & 2)
                ++shared;
            else if (how & 4)
                ++upper;
            else
                ++whole;
        }
        const bool one_mask = mk.size() == 2 && mk[0] == mk[1] && mk[0] >= 0;
        if ((whole == 1 && shared == 0 && upper == 0) || (whole == 0 && shared == 2 && upper == 0 && one_mask) ||
            (whole == 1 && upper == 1 && shared == 0))
            continue;
        out.raster = r;
        std::ostringstream why;
        why << "raster " << r << ": " << whole << " whole, " << shared << " masked, " << upper << " upper shares";
        if (shared == 2 && !one_mask) why << " of two masks";
        out.why = why.str();
        out.verdict = whole + shared + upper == 0 || (whole == 0 && shared + upper == 1) ? Layout::lost : Layout::twice;
        return out;
    }
    out.verdict = Layout::once;
    return out;
}

const char *verdict_name(Layout::Verdict v)
{
    switch (v) {
    case Layout::once: return "every raster once";
    case Layout::lost: return "rasters lost";
    case Layout::twice: return "rasters twice";
    default: return "not laid out";
    }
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
    int copies = 1;              // planes printing one source on each colour's line (each prints it once)
    // The lines' offsets are placed back from the lines the job's planes use (offset_remaps), not
    // from every line of the head: a page without the lowest line's ink starts at the next one.
    bool offsets_from_planes = false;
    bool editable = false; // a sample mode the model edits apply to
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
        k.offsets_from_planes = true;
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
    int32_t code = 0;                 // the refusal's code (0: any)
    std::vector<int32_t> other_codes; // or the others it may have
    int fault_raster = -1;            // the first raster the reference finds lost or doubled
    std::vector<uint8_t> inputs;
    std::vector<std::pair<uint8_t, int>> outputs;
    std::vector<Remap> remaps;
    int paper_source = 1;
    int rasters = 0, dots = 0, left = 0, band = 1;
    int density = 0; // percent of dots inked
    int ring = 0;    // the command block's head height
    bool mask_edit = false;
    int min_rasters = 0; // the edit shows on pages of at least this many rasters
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
// Moves step `step` of a layer by d: its feed (`feed_percent` of the time, and wherever the step has
// no range) or its nozzle range's end. Gives what moved, or nothing where the move would leave no
// feed, no nozzle or a range past the head.
std::string move_layer_step(Rng &rng, const qrtest::ModelDesc &model, qrtest::LayerDesc &l, size_t step, int d,
                            int feed_percent)
{
    if (rng.chance(feed_percent) || l.ranges.size() <= step) {
        if (l.feeds[step] + d < 1) return {};
        l.feeds[step] = static_cast<int16_t>(l.feeds[step] + d);
        return "feed ";
    }
    auto &[first, end] = l.ranges[step];
    if (end + d <= first || end + d > virtual_nozzles(model)) return {};
    end = static_cast<int16_t>(end + d);
    return "range end ";
}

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
            j.other_codes.push_back(irac::MLE_ERR_ANCHOR);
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
    // A page of fewer planes prints with fewer nozzle lines: a head one raster short of the spread
    // of all the lines' offsets may hold the spread of the lines it uses.
    if (j.expect == Expect::refuse && j.code == irac::RSC_ERR_MALFORMED) j.expect = Expect::either;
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

// The expectation of an edited model, from the reference: a model that prints every raster once
// must print; one that loses or doubles a raster must be refused by the scheduler (249). A unit the
// reference does not lay out may be either, and then the stream says whether every dot came once.
void expect_by_layout(Job &j, const std::string &what)
{
    const Layout l = lay_out(j.model, j.kind->key);
    tally("reference", verdict_name(l.verdict));
    j.edits.push_back(what + " (" + verdict_name(l.verdict) + (l.why.empty() ? "" : ": " + l.why) + ")");
    if (l.verdict == Layout::once) return;
    j.fault_raster = l.raster;
    j.expect = l.verdict == Layout::unknown ? Expect::either : Expect::refuse;
    j.code = irac::MLE_ERR_UNIT;
    // A unit ending its page with sections anchored at the page end may meet an anchor above the
    // page or a footer without passes to take the rasters over from first.
    if (l.verdict == Layout::unknown)
        j.other_codes.insert(j.other_codes.end(), {irac::MLE_ERR_ANCHOR, irac::MLE_ERR_NO_DUMMY_HEAD});
    // Overlap rows past a pattern set's rows are refused when the masks are made.
    if (const qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key))
        for (const qrtest::MaskDefDesc &d : mode->mask_defs)
            if (d.kind & 0x200) j.other_codes.push_back(irac::PMM_ERR_PATTERN_SET_SHORT);
}

// Several ranges in one layer: a one-pass weave of two to four steps, each with a feed of its own
// and a range that starts `a` nozzles down the head, the ranges fitted so that each pass takes up
// where the one before left off (a step's range ends where the next step's starts, a feed lower).
// Half of them have one range moved by a few nozzles at one end: rasters lost or printed twice.
void edit_cycle(Job &j, Rng &rng)
{
    qrtest::UnitDesc *unit = unit_of(j.model, j.kind->key);
    qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    qrtest::CommandDesc *command = command_of(j.model, j.kind->key);
    if (!unit || !mode || !command) return;
    const int nozzles = virtual_nozzles(j.model);
    const int steps = rng.in(2, 4);
    std::vector<int> starts, feeds;
    for (int s = 0; s < steps; ++s) {
        starts.push_back(rng.in(0, 20));
        feeds.push_back(rng.in(nozzles / 3, nozzles - 40));
    }
    qrtest::LayerDesc l;
    l.kind = 1;
    l.hpos = {1};
    l.hpos2 = {1};
    for (int s = 0; s < steps; ++s) {
        const int first = starts[size_t(s)], end = feeds[size_t(s)] + starts[size_t((s + 1) % steps)];
        l.feeds.push_back(static_cast<int16_t>(feeds[size_t(s)]));
        l.ranges.push_back({static_cast<int16_t>(first), static_cast<int16_t>(end)});
    }
    std::string moved = "fitted";
    if (rng.chance(50)) {
        const size_t s = size_t(rng.in(0, steps - 1));
        const int d = rng.in(1, 3);
        auto &[first, end] = l.ranges[s];
        switch (rng.in(0, 3)) {
        case 0: end = static_cast<int16_t>(end - d), moved = "end -" + std::to_string(d); break;
        case 1: end = static_cast<int16_t>(std::min(nozzles, end + d)), moved = "end +" + std::to_string(d); break;
        case 2: first = static_cast<int16_t>(first + d), moved = "first +" + std::to_string(d); break;
        default: first = static_cast<int16_t>(std::max(0, first - d)), moved = "first -" + std::to_string(d); break;
        }
        moved += " at step " + std::to_string(s);
    }
    unit->pitch = 1;
    unit->top_offset = static_cast<int16_t>(starts[0]); // the first pass's range starts at the page top
    unit->layers = {l};
    mode->mask_defs.clear();
    mode->pol_index_table.clear();
    command->head_height.assign(command->head_height.size(), uint32_t(nozzles));
    command->vertical_divisor = mode->vertical_resolution;
    std::ostringstream s;
    s << "cycle of " << steps << " steps:";
    for (int i = 0; i < steps; ++i)
        s << " feed " << l.feeds[size_t(i)] << " [" << l.ranges[size_t(i)].first << ", " << l.ranges[size_t(i)].second
          << ")";
    s << ", " << moved;
    tally("range cycle", std::to_string(steps) + " steps, " + moved.substr(0, moved.find(' ')));
    expect_by_layout(j, s.str());
}

// A weave's two overlap layers given different masks: the later pass's share is no longer the
// complement of the earlier pass's.
void edit_mask_pair(Job &j, Rng &rng)
{
    qrtest::UnitDesc *unit = unit_of(j.model, j.kind->key);
    qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    if (!unit || !mode) return;
    qrtest::LayerDesc *second = nullptr;
    for (qrtest::LayerDesc &l : unit->layers)
        if (l.kind == 4 && !l.mask_index.empty()) second = &l;
    if (!second || mode->mask_defs.empty() || mode->pol_index_table.empty()) return;
    const int16_t rows = static_cast<int16_t>(second->ranges[0].second - second->ranges[0].first);
    const bool rotation = mode->mask_defs[0].kind == 0x8;
    mode->mask_defs.push_back(overlap_mask(rotation ? 1 : 0, rows));
    mode->pol_index_table.push_back(static_cast<int16_t>(mode->mask_defs.size() - 1));
    second->mask_index.assign(second->mask_index.size(), static_cast<int16_t>(mode->pol_index_table.size() - 1));
    tally("mask pair", rotation ? "ordered dither beside rotation" : "rotation beside another");
    (void)rng;
    expect_by_layout(j, std::string("second overlap layer's mask ") + (rotation ? "ordered dither" : "rotation"));
}

// One layer of the mode's unit moved: a range end or start by a few nozzles, a pass's feed, or the
// layer's first head top, on any section (upper, normal, overlap layers, MW/SW, F-trans, footer).
void edit_section(Job &j, Rng &rng)
{
    qrtest::UnitDesc *unit = unit_of(j.model, j.kind->key);
    if (!unit) return;
    std::vector<size_t> candidates;
    for (size_t i = 0; i < unit->layers.size(); ++i) {
        const int k = unit->layers[i].kind % 20;
        if (k < 15 && k != 5 && !unit->layers[i].ranges.empty()) candidates.push_back(i);
    }
    if (candidates.empty()) return;
    qrtest::LayerDesc &l = unit->layers[rng.pick(candidates)];
    const size_t s = size_t(rng.in(0, int(l.ranges.size()) - 1));
    auto &[first, end] = l.ranges[s];
    const int d = rng.in(1, 3);
    std::string change;
    switch (rng.in(0, 5)) {
    case 0:
        if (end - d <= first) return;
        end = static_cast<int16_t>(end - d);
        change = "range end -";
        break;
    case 1:
        if (end + d > virtual_nozzles(j.model)) return;
        end = static_cast<int16_t>(end + d);
        change = "range end +";
        break;
    case 2:
        if (first + d >= end) return;
        first = static_cast<int16_t>(first + d);
        change = "range first +";
        break;
    case 3:
        if (first - d < 0) return;
        first = static_cast<int16_t>(first - d);
        change = "range first -";
        break;
    case 4:
        if (l.feeds[s] - d < 1) return;
        l.feeds[s] = static_cast<int16_t>(l.feeds[s] + (rng.chance(50) ? d : -d));
        change = "feed ";
        break;
    default:
        if (l.first_top < 0 || l.first_top - d < 0) return;
        l.first_top += rng.chance(50) ? d : -d;
        change = "first top ";
        break;
    }
    const int k = l.kind % 20;
    const std::string layer = k == 0               ? "first upper"
                              : k == 9             ? "second upper"
                              : k == 1             ? "normal"
                              : k == 11            ? "second upper overlap"
                              : k == 3 || k == 4   ? "overlap"
                              : k == 6 || k == 7   ? "MW/SW"
                              : k == 10 || k == 12 ? "F-trans"
                              : k == 2             ? "footer"
                                                   : "kind " + std::to_string(k);
    tally("section edit", layer + ", " + change.substr(0, change.find(' ', 6)));
    expect_by_layout(j, layer + " layer (kind " + std::to_string(l.kind) + ") step " + std::to_string(s) + ": " +
                            change + std::to_string(d));
}

// Edits any mode's model must be refused for, with their codes.
void edit_refused_any(Job &j, Rng &rng)
{
    qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    qrtest::UnitDesc *unit = unit_of(j.model, j.kind->key);
    if (!mode || !unit) return;
    std::string what;
    j.expect = Expect::refuse;
    switch (rng.in(0, 3)) {
    case 0:
        j.model.head_nozzles[0] = 0;
        what = "head 0 of no nozzles";
        j.code = irac::RSC_ERR_HEAD_NOZZLES;
        break;
    case 1:
        mode->use_head.assign(j.model.head_nozzles.size(), 0);
        what = "no head in use";
        j.code = irac::RSC_ERR_USE_HEAD;
        break;
    case 2: {
        const int end = virtual_nozzles(j.model) + rng.in(1, 8);
        for (qrtest::LayerDesc &l : unit->layers)
            if (l.kind == 1) l.ranges.assign(l.ranges.size(), {static_cast<int16_t>(0), static_cast<int16_t>(end)});
        what = "normal range to nozzle " + std::to_string(end) + " of " + std::to_string(virtual_nozzles(j.model));
        j.code = irac::MLE_ERR_UNIT;
        break;
    }
    default: {
        // A feed longer than the head reaches leaves whole bands of rasters out (a head of
        // staggered rows reaches as far as its unit's ranges).
        int reach = virtual_nozzles(j.model);
        for (const qrtest::LayerDesc &l : unit->layers)
            for (const auto &r : l.ranges) reach = std::max<int>(reach, r.second);
        const int feed = unit->pitch * reach + rng.in(1, 60);
        for (qrtest::LayerDesc &l : unit->layers)
            if (l.kind == 1) l.feeds.assign(l.feeds.size(), static_cast<int16_t>(feed));
        what = "normal feeds of " + std::to_string(feed);
        j.code = irac::MLE_ERR_UNIT;
        break;
    }
    }
    j.edits.push_back(what);
    tally("refused edit", what.substr(0, what.find_first_of("0123456789-")));
}

// The ARC mode's corrections turning every feed into none or a move back.
void edit_arc(Job &j, Rng &rng)
{
    qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    qrtest::UnitDesc *unit = unit_of(j.model, j.kind->key);
    if (!mode || !unit) return;
    int longest = 0;
    for (const qrtest::LayerDesc &l : unit->layers)
        for (int16_t f : l.feeds) longest = std::max<int>(longest, f);
    const int units = longest * mode->arc_denominator / mode->vertical_resolution;
    const int16_t correction = static_cast<int16_t>(-units - (rng.chance(50) ? 0 : rng.in(1, 200)));
    mode->arc_corrections.assign(size_t(rng.in(1, 3)), correction);
    j.expect = Expect::refuse;
    j.code = irac::RSC_ERR_ARC;
    j.edits.push_back("ARC corrections of " + std::to_string(correction) + " on feeds of " + std::to_string(units));
    tally("refused edit",
          correction == -units ? "ARC correction cancelling a feed" : "ARC correction turning a feed back");
}

// Edits of any mode, drawn from their own sequence, so that the jobs of the draw above keep theirs.
void edit_any_mode(Job &j, Rng &rng)
{
    const int which = rng.in(0, 9);
    if (which >= 5 && j.kind->name == "ARC")
        edit_arc(j, rng);
    else if (which < 5)
        edit_section(j, rng);
    else if (which < 7)
        edit_refused_any(j, rng);
    else if (which < 9 && j.kind->editable)
        edit_cycle(j, rng);
    else if (j.kind->editable) {
        if (!unit_of(j.model, j.kind->key) || unit_of(j.model, j.kind->key)->layers.size() < 3) {
            // A weave with overlap layers first.
            edit_weave(j, rng);
            if (unit_of(j.model, j.kind->key)->layers.size() < 3) return;
        }
        edit_mask_pair(j, rng);
    } else
        edit_section(j, rng);
}

// The modes whose masks only a judge of what they let through, position by position, can follow:
// the head-overlap masks of the zone two heads share, and the pass masks whose rows move across the
// line (gradation variants, masks shifted apart by the colour's or the pass's shift). The word
// patterns' modes are edited with the sections of any mode.
std::vector<const Kind *> mask_kinds(const std::vector<Kind> &ks)
{
    std::vector<const Kind *> out;
    for (const Kind &k : ks)
        if ((k.name.rfind("masks, gradation", 0) == 0) || k.name == "mask shift" ||
            (k.model == Model::head_overlap && k.name.rfind("head overlap, ", 0) == 0 &&
             k.key != qrtest::SampleUpperSections::key() && k.key != qrtest::SampleHeadsMwSw::key()))
            out.push_back(&k);
    return out;
}

// A mask mode drawn anew and its masks or weave edited: the head-overlap mask definition's kind,
// rows or values (masks that split the shared zone otherwise, or split nothing), or a mask layer's
// (or the normal layer's) feed or range moved a few nozzles, which pairs the passes' shifted
// masks otherwise. Whatever is accepted must print every dot once.
void edit_masks(Job &j, Rng &rng, const std::vector<Kind> &ks)
{
    const std::vector<const Kind *> all = mask_kinds(ks);
    // Half of them on the zone two heads share, half on the pass masks.
    const bool heads = rng.chance(50);
    std::vector<const Kind *> pool;
    for (const Kind *k : all)
        if ((k->model == Model::head_overlap) == heads) pool.push_back(k);
    if (pool.empty()) return;
    j.kind = rng.pick(pool);
    j.mask_edit = true;
    j.model = model_desc(j.kind->model);
    j.inputs = j.kind->inputs;
    j.outputs = j.kind->outputs;
    j.remaps = j.kind->remaps;
    tally("mask mode", j.kind->name);
    qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    qrtest::UnitDesc *unit = unit_of(j.model, j.kind->key);
    if (!mode || !unit) return;
    std::string what;
    if (j.kind->model == Model::head_overlap && !mode->mask_defs.empty()) {
        qrtest::MaskDefDesc &d = mode->mask_defs[0];
        switch (rng.in(0, 4)) {
        case 0:
            d.kind = 0;
            what = "head-overlap masks of kind 0";
            break;
        case 1:
            d.values.clear();
            d.value_count = 0;
            what = "head-overlap masks of 0 rows";
            break;
        case 2: {
            const std::vector<int16_t> ks = {0x2, 0x8, 0x10, 0x20, 0x2 | 0x2000, 0x4000};
            const int16_t k = rng.pick(ks);
            d.kind = k;
            if ((k & 0x420C) == 0 && d.values.empty()) d.values = {int16_t(rng.in(0, 255))};
            what = "head-overlap masks of kind " + hex(uint16_t(k));
            break;
        }
        case 3: {
            // Rows of other levels, or fewer or more rows than the zone's nozzles.
            const int rows = rng.in(1, 12);
            d.values.assign(size_t(rows), 0);
            for (int16_t &v : d.values) v = static_cast<int16_t>(rng.in(0, d.kind == 0x20 ? 255 : 7));
            d.value_count.reset();
            what = "head-overlap masks of " + std::to_string(rows) + " rows of other values";
            break;
        }
        default: {
            int16_t &v = d.values.empty() ? d.values.emplace_back(int16_t(0)) : d.values[0];
            v = static_cast<int16_t>(rng.in(0, 255));
            what = "head-overlap masks' first value " + std::to_string(v);
            break;
        }
        }
        tally("mask edit", what.substr(0, what.find_first_of("0123456789")));
    } else {
        // Mostly a mask layer, whose passes' shifts then pair otherwise.
        const bool masked = rng.chance(85);
        std::vector<size_t> layers;
        for (size_t i = 0; i < unit->layers.size(); ++i) {
            const int k = unit->layers[i].kind % 20;
            if ((masked ? k == 3 || k == 4 : k == 1) && !unit->layers[i].feeds.empty()) layers.push_back(i);
        }
        if (layers.empty()) return;
        qrtest::LayerDesc &l = unit->layers[rng.pick(layers)];
        const size_t step = size_t(rng.in(0, int(l.feeds.size()) - 1));
        const int d = rng.in(1, 3) * (rng.chance(50) ? 1 : -1);
        what = move_layer_step(rng, j.model, l, step, d, 70);
        if (what.empty()) return;
        what = "layer of kind " + std::to_string(l.kind) + " step " + std::to_string(step) + ": " + what +
               (d > 0 ? "+" : "") + std::to_string(d);
        tally("mask edit", "layer of kind " + std::to_string(l.kind) + ", " + what.substr(what.find(": ") + 2, 4));
    }
    j.edits.push_back(what);
    j.expect = Expect::either;
    j.code = 0;
}

// Edits whose outcome the mask modes' rules settle, drawn on CI's own seeds: a mask layer of the
// modes whose masks move across the line (gradation variants, masks shifted by the colour or the
// pass) fed or ranged a nozzle otherwise, which may pair shifts that no longer complement each other
// (refused) or still do (printed: the decoder then holds every dot); and layers that look like
// printing a raster twice while each dot prints once, which must print. The latter, worked out by
// hand from the masks: on the 600 x 1200 sample modes and the coded pass form the first-mask layer
// ends a nozzle early (the masked pass's last masked row then prints whole, and the other pass's
// mask lets nothing of that row through); on the horizontal-pass word masks an overlap layer stands
// at the other horizontal position (its pass then prints the other sub-raster's columns, which
// the masks split alike), except the parity masks' first-mask layer, whose last share then falls
// to the wrong sub-raster.
void edit_known(Job &j, Rng &rng, const std::vector<Kind> &ks)
{
    const auto find = [&](const std::string &name) -> const Kind * {
        for (const Kind &k : ks)
            if (k.name == name) return &k;
        return nullptr;
    };
    struct Sound {
        const char *kind;
        int16_t layer; // the layer's kind
        bool hpos;     // horizontal position 1 -> 2, else step `step`'s range end -1
    };
    static const Sound sound[] = {
        {"colour 600x1200", 3, false},
        {"black 600x1200", 3, false},
        {"pass form coded blocks, plus coder", 3, false},
        {"masks, horizontal passes, word pattern, first and second mask", 3, true},
        {"masks, horizontal passes, word pattern, first and second mask", 4, true},
        {"masks, horizontal passes, word pattern by overlap parity", 4, true},
        {"stacked ink, shared lines", 1, false},
    };
    // The stacked ink change on shared lines: each input plane printed by two planes, each on its
    // half of one line. Not among the kinds drawn above, so that their seeds keep their jobs.
    static const Kind stacked = [] {
        using S = qrtest::SampleLineSharing;
        Kind k{"stacked ink, shared lines", Model::stacked_ink, S::key(S::kStackedSharingKey),
               std::vector<uint8_t>(std::begin(S::kStackedInputs), std::end(S::kStackedInputs))};
        for (const S::Entry &e : S::kTable)
            for (const S::InkChange &c : S::kStackedInkChange)
                for (size_t i = 0; i < k.inputs.size(); ++i)
                    if (c.output == e.plane && k.inputs[i] == c.input) k.outputs.push_back({e.line, int(i)});
        k.copies = 2;
        return k;
    }();
    const bool shifted = rng.chance(60);
    const Kind *k = nullptr;
    const Sound *pick = nullptr;
    if (shifted) {
        // Mostly the masks shifted by the pass over two passes, whose first-mask layer fed a raster
        // otherwise pairs passes of the wrong shifts; the others' edits mostly still pair them.
        std::vector<const Kind *> pool;
        for (const Kind &c : ks)
            if (c.name.rfind("masks, gradation", 0) == 0 || c.name == "mask shift") pool.push_back(&c);
        k = rng.chance(60) ? find("masks, gradation, pass shift, two passes") : rng.pick(pool);
    } else {
        pick = &sound[rng.in(0, int(std::size(sound)) - 1)];
        k = pick->layer == 1 ? &stacked : find(pick->kind);
    }
    if (!k) return;
    j.kind = k;
    j.mask_edit = true;
    j.model = model_desc(k->model);
    j.inputs = k->inputs;
    j.outputs = k->outputs;
    j.remaps = k->remaps;
    qrtest::UnitDesc *unit = unit_of(j.model, k->key);
    if (!unit) return;
    std::string what;
    if (shifted) {
        // The first-mask layer mostly.
        const int16_t kind = rng.chance(80) ? 3 : 4;
        std::vector<size_t> layers;
        for (size_t i = 0; i < unit->layers.size(); ++i)
            if (unit->layers[i].kind == kind && !unit->layers[i].feeds.empty()) layers.push_back(i);
        if (layers.empty()) return;
        qrtest::LayerDesc &l = unit->layers[rng.pick(layers)];
        const size_t step = size_t(rng.in(0, int(l.feeds.size()) - 1));
        const int d = rng.chance(50) ? 1 : -1;
        what = move_layer_step(rng, j.model, l, step, d, 85);
        if (what.empty()) return;
        const bool fed = what == "feed ";
        what = "shifted masks, layer of kind " + std::to_string(l.kind) + " step " + std::to_string(step) + ": " +
               what + (d > 0 ? "+1" : "-1");
        tally("known edit",
              "shifted masks, layer of kind " + std::to_string(kind) + ", " + (fed ? "feed" : "range end"));
        j.expect = Expect::either;
        j.code = 0;
    } else {
        qrtest::LayerDesc *l = nullptr;
        for (qrtest::LayerDesc &c : unit->layers)
            if (c.kind == pick->layer) l = &c;
        if (!l) return;
        if (pick->layer == 1) {
            // The normal range past the feed: the shared line's halves still take each raster once.
            if (l->ranges.empty() || l->ranges[0] != std::pair<int16_t, int16_t>{0, 90}) return;
            const int16_t end = rng.chance(50) ? 91 : 94;
            l->ranges[0].second = end;
            what = "normal range 0 to " + std::to_string(end);
        } else if (pick->hpos) {
            const auto one = std::find(l->hpos.begin(), l->hpos.end(), int16_t(1));
            if (one == l->hpos.end()) return;
            *one = 2;
            what = "layer of kind " + std::to_string(l->kind) + " at horizontal position 2";
        } else {
            const size_t step = size_t(rng.in(0, 1));
            if (l->ranges.size() <= step || l->ranges[step] != std::pair<int16_t, int16_t>{0, 4}) return;
            l->ranges[step].second = 3;
            what = "first-mask layer's step " + std::to_string(step) + " ending at nozzle 3";
        }
        tally("known edit", std::string("sound, ") + (pick->layer == 1 ? "shared lines' normal range"
                                                      : pick->hpos     ? "horizontal position"
                                                                       : "first-mask range"));
        what = "sound: " + what;
        j.expect = Expect::print;
        j.code = 0;
    }
    tally("mask mode", k->name);
    j.edits.push_back(what);
}

// Models the page start's walk must judge to the end, where a print cannot be counted as the
// output loop would send it: a two-head mode without the layers of its lower head (the only ones
// that give that head its offset in a pass: the head has no sub-raster to print from, and the upper
// head stops where the lower head's zone would begin), refused (249); a sample mode through the
// layered-halftone section, one layer, every nozzle on halftone layer 0 (printed), or on 1 or 2 (a
// layer the page has none of: its dots lost, refused); the line-sharing mode on a page of some of
// its inks in any order, which prints where each group's first plane is the group's own code (the
// page start then places every plane in a column of its line's code, as the slot rule reads) and
// is refused where the rule leaves a plane out (a member before its group, or a group present only
// through a member).
void edit_walk_stops(Job &j, Rng &rng, const std::vector<Kind> &ks)
{
    const int which = rng.in(0, 2);
    std::vector<const Kind *> pool;
    for (const Kind &k : ks)
        if (which == 0
                ? k.model == Model::head_overlap || k.model == Model::two_heads || k.model == Model::overlapping_passes
            : which == 1 ? k.editable
                         : k.name == "line sharing")
            pool.push_back(&k);
    if (pool.empty()) return;
    const Kind *k = rng.pick(pool);
    j.kind = k;
    j.model = model_desc(k->model);
    j.inputs = k->inputs;
    j.outputs = k->outputs;
    j.remaps = k->remaps;
    if (!k->editable) j.paper_source = 1;
    j.mask_edit = true; // the edit shows on a page with dots
    qrtest::ModeDesc *mode = mode_of(j.model, k->key);
    qrtest::UnitDesc *unit = unit_of(j.model, k->key);
    if (!mode || !unit) return;
    std::string what;
    if (which == 0) {
        unit->layers.erase(std::remove_if(unit->layers.begin(), unit->layers.end(),
                                          [](const qrtest::LayerDesc &l) { return l.kind >= 20; }),
                           unit->layers.end());
        what = "the lower head's layers removed";
        j.expect = Expect::refuse;
        j.code = irac::MLE_ERR_UNIT;
    } else if (which == 1) {
        const int16_t index = static_cast<int16_t>(rng.chance(50) ? 0 : rng.in(1, 2));
        for (qrtest::PerSourceDesc &source : mode->sources) source.mode_flags |= 1u << 16;
        mode->lht_layers = 1;
        mode->lht_boundaries.assign(size_t(mode->nozzle_lines), {0});
        mode->lht_indexes.assign(size_t(mode->nozzle_lines), {index});
        what = "one halftone layer, every nozzle on layer " + std::to_string(index);
        j.expect = index == 0 ? Expect::print : Expect::refuse;
        j.code = index == 0 ? 0 : irac::MLE_ERR_UNIT;
    } else {
        using S = qrtest::SampleLineSharing;
        std::vector<uint8_t> inks = k->inputs;
        rng.shuffle(inks);
        inks.resize(size_t(rng.in(1, int(inks.size()))));
        j.inputs = inks;
        j.outputs.clear();
        bool placed = true;
        std::vector<uint8_t> groups;
        for (size_t i = 0; i < inks.size(); ++i)
            for (const S::Entry &e : S::kTable)
                if (e.plane == inks[i]) {
                    j.outputs.push_back({e.line, int(i)});
                    if (std::find(groups.begin(), groups.end(), e.line) != groups.end()) continue;
                    groups.push_back(e.line);
                    placed = placed && inks[i] == e.line;
                }
        what = "inks";
        for (uint8_t c : inks) what += " " + std::to_string(c);
        j.expect = placed ? Expect::print : Expect::refuse;
        j.code = placed ? 0 : irac::MLE_ERR_UNIT;
        tally("walk stop", placed ? "line sharing, every plane placed" : "line sharing, a plane left out");
    }
    if (which != 2) tally("walk stop", what);
    tally("walk stop mode", k->name);
    j.edits.push_back("walk stop: " + what);
}

// A split mode's table of row codes edited: each staggered row of a line answers to the code the
// table gives it, so codes swapped or permuted over the rows that print still print every dot once
// (the decoder places each code where the edited table puts its row), while a code given to two
// rows sends both under it (the printer fires the same nozzles for both: one row's rasters printed
// twice, the other's lost) and a row given 0xFF sends nothing (its rasters lost): both are refused
// (249).
void edit_split_codes(Job &j, Rng &rng)
{
    qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    if (!mode || mode->split_count < 2 || mode->split_codes.empty()) return;
    Bytes &codes = mode->split_codes;
    std::vector<size_t> printing;
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] != 0xFF) printing.push_back(i);
    if (printing.size() < 2) return;
    // Two rows that print, a and b.
    const int ia = rng.in(0, int(printing.size()) - 1);
    int ib = rng.in(0, int(printing.size()) - 2);
    if (ib >= ia) ++ib;
    const size_t a = printing[size_t(ia)], b = printing[size_t(ib)];
    const int which = rng.in(0, 9);
    std::ostringstream what;
    if (which < 4) {
        codes[b] = codes[a];
        what << "split code " << int(codes[a]) << " at rows " << a << " and " << b;
        tally("split codes", "one code for two rows");
        j.expect = Expect::refuse;
        j.code = irac::MLE_ERR_UNIT;
        j.min_rasters = 64;
    } else if (which < 7) {
        std::swap(codes[a], codes[b]);
        what << "split codes of rows " << a << " and " << b << " swapped";
        tally("split codes", "two swapped");
    } else if (which < 9) {
        std::vector<uint8_t> taken;
        for (size_t i : printing) taken.push_back(codes[i]);
        rng.shuffle(taken);
        for (size_t k = 0; k < printing.size(); ++k) codes[printing[k]] = taken[k];
        what << "split codes permuted:";
        for (uint8_t c : codes) what << ' ' << int(c);
        tally("split codes", "permuted");
    } else {
        codes[a] = 0xFF;
        what << "split row " << a << " sends nothing";
        tally("split codes", "a row dropped");
        j.expect = Expect::refuse;
        j.code = irac::MLE_ERR_UNIT;
        j.min_rasters = 64;
    }
    j.edits.push_back(what.str());
    // Each row's code read back on its line's colour, at its row.
    j.remaps.clear();
    const size_t d = size_t(mode->split_count);
    for (size_t i = 0; i < codes.size(); ++i)
        if (codes[i] != 0xFF)
            j.remaps.push_back({codes[i], mode->pol_colours[i / d % mode->pol_colours.size()], int(i % d)});
}

bool split_mode(Job &j)
{
    const qrtest::ModeDesc *mode = mode_of(j.model, j.kind->key);
    return mode && mode->split_count > 1 && !mode->split_codes.empty();
}

// The ink-change table (the host's ink to the printer code its plane goes out under) edited, or the
// page's inks: each plane prints in the colour of the code the table gives its ink. Codes swapped or
// permuted over the page's inks print every dot once in those colours, and so does a table that
// gives an ink the page does not have the code of one it has. A table that gives two of the page's
// inks one code sends both planes under it on that code's nozzle line, whose nozzles print each
// raster for both commands of a pass (one ink's dots printed twice, the other's lost): refused
// (249), and so is one code for every ink. A host that sends one ink twice has it printed twice,
// each plane once under the ink's code, as it asks: that prints.
void edit_ink_codes(Job &j, Rng &rng)
{
    qrtest::ModelDesc &m = j.model;
    Bytes &out = m.ink_change_output;
    const auto entry = [&m](uint8_t ink) {
        const auto at = std::find(m.ink_change_input.begin(), m.ink_change_input.end(), ink);
        return at == m.ink_change_input.end() ? size_t(SIZE_MAX) : size_t(at - m.ink_change_input.begin());
    };
    std::vector<uint8_t> inks;
    for (const uint8_t ink : j.inputs)
        if (std::find(inks.begin(), inks.end(), ink) == inks.end() && entry(ink) != SIZE_MAX) inks.push_back(ink);
    if (inks.size() < 2) return;
    const int ia = rng.in(0, int(inks.size()) - 1);
    int ib = rng.in(0, int(inks.size()) - 2);
    if (ib >= ia) ++ib;
    const uint8_t a = inks[size_t(ia)], b = inks[size_t(ib)];
    std::vector<size_t> absent; // entries of inks the page does not have
    for (size_t e = 0; e < m.ink_change_input.size() && e < out.size(); ++e)
        if (std::find(j.inputs.begin(), j.inputs.end(), m.ink_change_input[e]) == j.inputs.end() &&
            entry(m.ink_change_input[e]) == e)
            absent.push_back(e);
    int which = rng.in(0, 9);
    if (which == 7 && absent.empty()) which = 4;
    std::ostringstream what;
    if (which < 3) {
        out[entry(b)] = out[entry(a)];
        what << "ink " << int(b) << " under ink " << int(a) << "'s code " << int(out[entry(a)]);
        tally("ink change", "one code for two inks");
    } else if (which < 4) {
        for (const uint8_t ink : inks) out[entry(ink)] = out[entry(a)];
        what << "every ink under ink " << int(a) << "'s code " << int(out[entry(a)]);
        tally("ink change", "one code for every ink");
    } else if (which < 6) {
        std::swap(out[entry(a)], out[entry(b)]);
        what << "codes of inks " << int(a) << " and " << int(b) << " swapped";
        tally("ink change", "two swapped");
    } else if (which < 7) {
        std::vector<uint8_t> codes;
        for (const uint8_t ink : inks) codes.push_back(out[entry(ink)]);
        rng.shuffle(codes);
        what << "codes permuted:";
        for (size_t i = 0; i < inks.size(); ++i) {
            out[entry(inks[i])] = codes[i];
            what << ' ' << int(inks[i]) << '>' << int(codes[i]);
        }
        tally("ink change", "permuted");
    } else if (which < 8) {
        const size_t e = absent[size_t(rng.in(0, int(absent.size()) - 1))];
        out[e] = out[entry(a)];
        what << "ink " << int(m.ink_change_input[e]) << " (not on the page) under ink " << int(a) << "'s code "
             << int(out[e]);
        tally("ink change", "an ink not on the page under a page ink's code");
    } else {
        const auto at = std::find(j.inputs.begin(), j.inputs.end(), b);
        *at = a;
        what << "ink " << int(a) << " sent twice (in place of " << int(b) << ")";
        tally("ink change", "one ink sent twice");
    }
    if (which < 4) {
        j.expect = Expect::refuse;
        j.code = irac::MLE_ERR_UNIT;
    }
    j.edits.push_back(what.str());
    j.outputs.clear();
    for (size_t p = 0; p < j.inputs.size(); ++p) j.outputs.push_back({out[entry(j.inputs[p])], int(p)});
}

// A mode whose planes each go out under the code the ink-change table gives their ink, on lines of
// their own (not the line-sharing modes, whose planes share lines by another table, nor the
// stacked ink change, which gives an ink two planes).
bool ink_mode(const Job &j)
{
    if (j.kind->model == Model::stacked_ink || !j.kind->outputs.empty()) return false;
    const qrtest::ModeDesc *mode = nullptr;
    for (const qrtest::ModeDesc &d : j.model.modes)
        if (d.key == j.kind->key) mode = &d;
    if (!mode) return false;
    for (const qrtest::PerSourceDesc &s : mode->sources)
        if (s.mode_flags & (1u << 6)) return false;
    return j.inputs.size() > 1;
}

// `more_edits`: the edits of any mode (drawn after the others, from a sequence of their own);
// `split_edits`: the split tables' edits (drawn in their place on a split mode's jobs);
// `ink_edits`: the ink-change table's (drawn in place of the edits of any mode on some of the jobs
// that have them). The regression seeds found before they were drawn replay without them.
Job draw_job(const std::vector<Kind> &kinds, uint32_t seed, bool more_edits = true, bool split_edits = true,
             bool ink_edits = true)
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
        // The reference decides wherever it lays the unit out.
        const Layout l = lay_out(j.model, j.kind->key);
        tally("reference", verdict_name(l.verdict));
        if (l.verdict == Layout::lost || l.verdict == Layout::twice) {
            if (j.expect != Expect::refuse || j.code == 0) j.code = irac::MLE_ERR_UNIT;
            j.expect = Expect::refuse;
            j.fault_raster = l.raster;
            j.edits.push_back(std::string("reference: ") + verdict_name(l.verdict) + ", " + l.why);
        } else if (l.verdict == Layout::once && j.expect == Expect::refuse && j.code == irac::MLE_ERR_UNIT) {
            j.expect = Expect::print;
            j.edits.push_back("reference: every raster once");
        }
    } else if (split_edits && split_mode(j) && Rng(seed ^ 0x7F4A7C15u).chance(60)) {
        // Split tables, from a sequence of their own, in place of the edits below.
        Rng split(seed ^ 0x3C6EF372u);
        edit_split_codes(j, split);
    } else if (more_edits && ink_edits && ink_mode(j) && Rng(seed ^ 0x1B873593u).chance(20)) {
        // The ink-change table, from a sequence of its own, in place of the edits below.
        Rng inks(seed ^ 0xCC9E2D51u);
        edit_ink_codes(j, inks);
    } else if (more_edits) {
        Rng more(seed ^ 0x5BD1E995u);
        if (more.chance(50)) {
            edit_any_mode(j, more);
        } else {
            // From a sequence of their own, so that the jobs drawn before keep theirs.
            Rng masks(seed ^ 0x2545F491u);
            if (masks.chance(60)) {
                edit_masks(j, masks, kinds);
            } else {
                // The jobs left unedited: a third of them keep their mode as drawn, or half of those
                // take a model the page start's walk must judge to the end (a sequence of its own).
                Rng known(seed ^ 0x68E31DA4u);
                if (known.chance(67)) {
                    edit_known(j, known, kinds);
                } else if (Rng stops(seed ^ 0x85EBCA6Bu); stops.chance(50)) {
                    edit_walk_stops(j, stops, kinds);
                }
            }
        }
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
    j.rasters = std::max({j.rasters, j.kind->min_rasters, j.min_rasters});
    if (j.kind->refused_multiple && j.rasters % j.kind->refused_multiple == 0) ++j.rasters;
    // A unit whose first lost or doubled raster lies below the page still prints that page's dots
    // once: it may be refused for the pages it cannot print, or print this one.
    if (j.expect == Expect::refuse && j.code == irac::MLE_ERR_UNIT && j.fault_raster >= j.rasters) {
        j.expect = Expect::either;
        tally("reference", "fault below the page");
    }
    if (j.rasters < j.kind->short_below && j.expect == Expect::print) {
        j.expect = Expect::either;
        j.code = j.kind->short_code;
    } else if (j.rasters < j.kind->short_below) {
        j.other_codes.push_back(j.kind->short_code);
    }
    const int rings = (j.rasters + j.ring - 1) / j.ring;
    tally("page length", j.rasters < 17 ? "1-16 rasters"
                         : rings <= 1   ? "up to a ring"
                                        : std::to_string(rings) + " rings");
    j.dots = rng.chance(20) ? rng.in(1, 8) : rng.in(9, 72);
    j.left = rng.chance(40) ? 0 : rng.in(1, 17);
    j.band = rng.in(1, 2); // the engine takes bands of one or two rasters
    j.density = rng.pick(std::vector<int>{0, 2, 30, 60, 100});
    // An edited mask shows on a page with dots.
    if (j.mask_edit && j.density < 30) j.density = 30;
    tally("dots", j.dots <= 8 ? "1-8" : j.dots <= 32 ? "9-32" : "33-72");
    tally("left offset", j.left == 0 ? "0" : j.left % 4 ? "inside a byte" : "whole bytes");
    tally("band", std::to_string(j.band));
    tally("density", std::to_string(j.density) + "%");
    tally("planes", std::to_string(j.inputs.size()));
    if (j.kind->offsets_from_planes) offset_remaps(j);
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
// With `copies` planes printing one source on each colour's line, every dot lies there that often:
// on each raster the lines print the source's dots `copies` times.
std::string compare(const std::map<uint8_t, qrtest::DotPlane> &got, const qrtest::DotPage &pg,
                    const std::vector<std::pair<uint8_t, int>> &outputs, int left, int copies = 1,
                    const std::vector<qrtest::PrintedLine> *lines = nullptr)
{
    uint64_t expected = 0, decoded = 0, collisions = 0;
    // A colour prints several planes where they print one source (`copies`, the plane listed once
    // for each) or where the host sent one ink twice: then each plane's dots print once, a dot
    // that two of them ink twice.
    uint64_t twice = 0;
    std::map<uint8_t, std::vector<int>> by_colour;
    for (const auto &[colour, plane] : outputs) by_colour[colour].push_back(plane);
    for (auto &[colour, planes] : by_colour) {
        std::sort(planes.begin(), planes.end());
        planes.erase(std::unique(planes.begin(), planes.end()), planes.end());
        const auto it = got.find(colour);
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) {
                const uint8_t have = it == got.end() ? 0 : it->second.get(left + x, y);
                uint8_t want = 0;
                uint64_t inking = 0;
                bool one_of = false;
                for (int p : planes)
                    if (const uint8_t v = pg.get(p, y, x)) {
                        want = v;
                        ++inking;
                        one_of = one_of || v == have;
                    }
                expected += inking != 0;
                twice += inking > 1 ? inking - 1 : 0;
                if (inking == 0 ? have != 0 : !one_of)
                    return "colour " + std::to_string(colour) + " raster " + std::to_string(y) + " dot " +
                           std::to_string(x) + ": " + std::to_string(have) + " for " + std::to_string(want);
            }
    }
    for (const auto &[colour, plane] : got) {
        decoded += plane.dots;
        collisions += plane.collisions;
    }
    if (copies > 1 && lines) {
        std::map<std::pair<int, int64_t>, uint64_t> printed;
        for (const qrtest::PrintedLine &l : *lines) printed[{l.colour, l.raster}] += l.dots;
        for (const auto &[colour, planes] : by_colour)
            for (int y = 0; y < pg.rasters; ++y) {
                uint64_t dots = 0;
                for (int x = 0; x < pg.dots; ++x) dots += pg.get(planes[0], y, x) != 0;
                const auto at = printed.find({colour, y});
                const uint64_t have = at == printed.end() ? 0 : at->second;
                if (have != dots * uint64_t(copies))
                    return "colour " + std::to_string(colour) + " raster " + std::to_string(y) + ": " +
                           std::to_string(have) + " dots printed for " + std::to_string(dots * uint64_t(copies));
                if (at != printed.end()) printed.erase(at);
            }
        for (const auto &[where, dots] : printed)
            if (dots) return "colour " + std::to_string(where.first) + " prints off the page";
        collisions -= std::min(collisions, expected * uint64_t(copies - 1));
    }
    if (collisions > twice) return std::to_string(collisions - twice) + " dots printed twice";
    if (collisions < twice) return std::to_string(twice - collisions) + " dots of planes of one ink printed once";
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
    opt.record_lines = j.kind->copies > 1;
    qrtest::StreamDecoder d(opt);
    const bool decoded = d.decode(stream);
    if (run.status != 0) {
        if (j.expect == Expect::print) return "refused with " + std::to_string(run.status);
        if (j.expect != Expect::print && j.code != 0 && run.status != j.code &&
            std::find(j.other_codes.begin(), j.other_codes.end(), run.status) == j.other_codes.end())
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
    const std::string diff = compare(planes, pg, outputs, j.left, j.kind->copies, &d.printed_lines());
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
int run_jobs(uint32_t first, long count, bool more_edits = true, bool split_edits = true, bool ink_edits = true)
{
    int failures = 0;
    for (long i = 0; i < count; ++i) {
        const uint32_t seed = first + uint32_t(i);
        const Job j = draw_job(kinds(), seed, more_edits, split_edits, ink_edits);
        qrrandom::SetCurrentJob(j.describe());
        int32_t status = 0;
        const std::string fault = run_job(j, &status);
        tally("outcome", status == 0 ? "printed" : "refused " + std::to_string(status));
        tally("result", fault.empty() ? "as expected" : "failed");
        g_table.end_job();
        if (!fault.empty()) {
            ++failures;
            ADD_FAILURE() << j.describe() << ": " << fault;
        }
    }
    return failures;
}

void print_table()
{
    if (qrrandom::PrintTable()) std::printf("%s", g_table.table().c_str());
}

} // namespace

// Random jobs: QR_RANDOM_JOBS of them (by default what the sanitizer build runs in CI in well under
// a minute) from seed QR_RANDOM_SEED on.
TEST(RandomModels, EveryAcceptedModelPrintsEveryDotOnce)
{
#if defined(__i386__)
    // The i386 stage may run under user-mode emulation: fewer jobs there.
    const long count = qrrandom::JobCount(60);
#else
    const long count = qrrandom::JobCount(300);
#endif
    const uint32_t first = uint32_t(qrrandom::FirstSeed(1));
    g_table = {};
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
    g_table = {};
    for (uint32_t seed : seeds) run_jobs(seed, 1, false, false, false);
    // Found with the edits of any mode, which they replay.
    const uint32_t any_mode[] = {
        // Overlap layers moved on modes whose masks follow the pass parity, and staggered-row
        // modes' normal ranges and feeds moved: rasters lost or printed twice, accepted with
        // status 0.
        469,
        756,
        1000152,
        1000439,
        // Footer and MW/SW sections moved a nozzle: dots printed twice or lost, accepted.
        1000885,
        1000954,
        // Two heads whose passes overlap, the normal feed or the second-mask range moved: rasters
        // under the heads' shared zone lost or printed twice, accepted.
        3000252,
        3001868,
        3011341,
        // MW/SW passes fed otherwise: rasters left to one half of the word masks, accepted.
        3001670,
        3006191,
        // F-trans masks whose overlap layer ends early: a raster's halves from rows of the masks that
        // are not complements, accepted.
        3015959,
        // The gradation masks shifted by the pass (two passes), the first-mask layer fed a raster
        // more or less: shifted masks that no longer complement each other, dots lost and doubled
        // with status 0.
        6011405,
        6016377,
    };
    for (uint32_t seed : any_mode) run_jobs(seed, 1, true, false, false);
    // Found with the ink-change edits, which they replay.
    const uint32_t ink_edits[] = {
        // The gradation mode on staggered lines without ink 1, the lowest line (ink 3 sent in its
        // place): the page starts at the lowest line it uses, where the reference placed the lines
        // back from every line's offset (the reference's fault, the stream unchanged).
        7305050,
    };
    for (uint32_t seed : ink_edits) run_jobs(seed, 1);
}

// The reference against hand-worked units: the sample modes it lays out print every raster once,
// and one-pass weaves of 180 nozzles (the first pass's top `offset` rasters above the page) lose
// or double the rasters worked out here.
TEST(RandomModels, TheReferenceLaysOutHandWorkedUnits)
{
    for (const Kind &k : kinds()) {
        const Layout l = lay_out(model_desc(k.model), k.key);
        EXPECT_TRUE(l.verdict == Layout::once || l.verdict == Layout::unknown) << k.name << ": " << l.why;
    }
    struct Case {
        int16_t first, end, feed, offset;
        Layout::Verdict verdict;
        int raster;
    };
    const Case cases[] = {
        {0, 180, 180, 0, Layout::once, -1},   {0, 90, 90, 0, Layout::once, -1},
        {1, 180, 179, 1, Layout::once, -1},   // the first pass a raster above the page
        {0, 180, 180, 5, Layout::once, -1},   // its top five nozzles above the page
        {0, 180, 180, -1, Layout::lost, 0},   // the first pass below the page top
        {0, 179, 180, 0, Layout::lost, 179},  // one raster of each feed
        {1, 180, 180, 0, Layout::lost, 0},    // nozzle 0's raster
        {0, 180, 170, 0, Layout::twice, 170}, // ten rasters of each feed printed by two passes
        {1, 180, 179, 0, Layout::lost, 0},
    };
    for (const Case &c : cases) {
        qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
        const uint32_t key = kinds().front().key;
        qrtest::UnitDesc *u = unit_of(m, key);
        ASSERT_NE(u, nullptr);
        u->pitch = 1;
        u->top_offset = c.offset;
        u->layers.resize(1);
        u->layers[0].feeds = {c.feed};
        u->layers[0].ranges = {{c.first, c.end}};
        const Layout l = lay_out(m, key);
        EXPECT_EQ(l.verdict, c.verdict) << c.first << " to " << c.end << " fed " << c.feed << ": " << l.why;
        EXPECT_EQ(l.raster, c.raster) << c.first << " to " << c.end << " fed " << c.feed;
    }
    // Overlap layers of two different masks on the shared rasters.
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    for (const Kind &k : kinds()) {
        qrtest::UnitDesc *u = unit_of(m, k.key);
        if (!k.editable || !u || u->layers.size() < 3) continue;
        Job j;
        j.kind = &k;
        j.model = m;
        Rng rng(1);
        edit_mask_pair(j, rng);
        EXPECT_EQ(j.expect, Expect::refuse) << k.name;
        break;
    }
}

namespace {

// A page of `rasters` started with the model check walking the schedule as `how` says: the page
// start's status and what the walk did. The page is not printed: the check is made at its start.
struct Started {
    int32_t status = 0;
    irac::MleWalkStats stats{};
};
Started start_page(const Bytes &model, uint32_t key, int paper, const std::vector<uint8_t> &inputs, int rasters,
                   irac::MleWalk how)
{
    qrtest::QrfStub stub;
    stub.set_resource(IRAC_RESOURCE_MODEL, model);
    // A line as wide as the longest mask period the walk judges.
    qrtest::EngineJobRecords records(key, paper, 520, rasters, static_cast<int>(inputs.size()));
    IRAC_INSTANCE_DEF *h = nullptr;
    Started out;
    out.status = records.start(&h, stub.common());
    if (out.status != 0) return out;
    irac::IcmInstance *inst = reinterpret_cast<irac::IcmInstance *>(h);
    inst->coverage_walk = how;
    int8_t codes[32] = {};
    for (size_t p = 0; p < inputs.size() && p < 32; ++p) codes[p] = static_cast<int8_t>(inputs[p]);
    out.status = IRAC_StartPage(h, 0, codes);
    out.stats = inst->coverage_stats;
    IRAC_EndJob(h);
    return out;
}

// The two walks' judgements of one page: equal, and with the periodic walk's count of skipped passes.
int64_t same_judgement(const Bytes &model, uint32_t key, int paper, const std::vector<uint8_t> &inputs, int rasters,
                       const std::string &what)
{
    const Started periodic = start_page(model, key, paper, inputs, rasters, irac::MleWalk::periodic);
    const Started full = start_page(model, key, paper, inputs, rasters, irac::MleWalk::full);
    EXPECT_EQ(periodic.status, full.status)
        << what << ", " << rasters << " rasters (the periodic walk skipped " << periodic.stats.skipped
        << " passes of a period of " << periodic.stats.period_rasters << " rasters)";
    EXPECT_EQ(full.stats.skipped, 0) << what;
    return periodic.status == full.status ? periodic.stats.skipped : 0;
}

} // namespace

// The drawn jobs of the tests that walk each model again (fewer under the i386 emulator, where a
// walk takes several times as long).
namespace {
long WalkJobCount()
{
#if defined(__i386__)
    return qrrandom::JobCount(10);
#else
    return qrrandom::JobCount(30);
#endif
}
} // namespace

// The model check's periodic walk (the page's start, its period twice, and its end, every raster in
// between judged as the period's own) judges every page as the walk of every pass does: every mode of
// the sample model and its variants, at lengths from one raster to pages many periods long, around
// the length whose stretch first holds a skip and a raster either side of a whole period further;
// and the random draw's edited models (moved layers, weaves, masks, sections, split tables), whose
// refusals the periodic walk must keep. It skips passes on the long pages of most modes.

TEST(RandomModels, ThePeriodicWalkJudgesAsTheFullWalk)
{
    int64_t skipping = 0, pages = 0; // long pages
    for (const Kind &k : kinds()) {
        const Bytes model = qrtest::write_model_resource(model_desc(k.model));
        // The mode's period, from a long page; a page that holds a skip, and a raster either side of
        // one a period longer (only that one where the walk is long: the shifted masks' modes, whose
        // period is, and the eight-ink modes, the four-ink modes' passes with more planes).
        const Started probe = start_page(model, k.key, 1, k.inputs, 60000, irac::MleWalk::periodic);
        const int d = static_cast<int>(probe.stats.period_rasters);
        const int long_page = (d < 4000 ? 8000 : 4000) + 4 * d;
        std::vector<int> lengths = {1, 17, 361, 1501};
#if defined(__i386__)
        // The i386 stage may run under user-mode emulation: one long page a mode there.
        const bool each_side = false;
#else
        const bool each_side = k.inputs.size() <= 4;
#endif
        if (d > 0 && d < 4000 && each_side)
            for (int at : {0, d - 1, d, d + 1}) lengths.push_back(long_page + at);
        else if (d > 0)
            lengths.push_back(long_page + d);
        for (const int rasters : lengths) {
            SCOPED_TRACE(k.name);
            const int64_t skipped = same_judgement(model, k.key, 1, k.inputs, rasters, k.name);
            if (rasters >= long_page) {
                skipping += skipped > 0;
                ++pages;
            }
        }
    }
    // Most long pages skip: a walk that never skipped would compare the full walk with itself.
    EXPECT_GT(skipping, pages * 3 / 4);
    // Passes that change far down the page: an overlap-priority layer whose passes stand there
    // prints ten of the normal passes' nozzles through the first mask for 700 rasters, and their
    // rasters lose dots. No period may be taken across it: the pages that reach it are refused.
    for (const int32_t change : {3000, 9000}) {
        qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
        const uint32_t key = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 0);
        qrtest::UnitDesc *u = unit_of(m, key);
        ASSERT_TRUE(u);
        const auto first_mask =
            std::find_if(u->layers.begin(), u->layers.end(), [](const qrtest::LayerDesc &l) { return l.kind == 3; });
        ASSERT_NE(first_mask, u->layers.end());
        qrtest::LayerDesc late = *first_mask;
        late.kind = 13;
        late.first_top = change;
        late.last_top = change + 700;
        for (auto &range : late.ranges) range = {60, 70};
        u->layers.push_back(late);
        const Bytes model = qrtest::write_model_resource(m);
        for (const int rasters : {2000, 5000, 12000, 16000})
            same_judgement(model, key, 1, colour_inputs(), rasters,
                           "an overlap-priority layer from raster " + std::to_string(change));
    }
    const long count = WalkJobCount();
    for (long i = 0; i < count; ++i) {
        const Job j = draw_job(kinds(), uint32_t(qrrandom::FirstSeed(1) + i));
        const Bytes model = qrtest::write_model_resource(j.model);
        for (const int rasters : {j.rasters, 10000})
            same_judgement(model, j.kind->key, j.paper_source, j.inputs, rasters, j.describe());
    }
}

namespace {

// The walk of a started page again, its callbacks the engine's: `ask_each` asks the lets callback
// for every nozzle, else the walk takes the runs of nozzles it tells print their lines whole, and
// each run is held nozzle by nozzle: every nozzle of it with a code, asked alone, prints its line
// whole.
struct RunProbe {
    irac::IcmInstance *inst = nullptr;
    bool ask_each = false;
    int64_t runs = 0, long_runs = 0, run_nozzles = 0, wrong = 0;
};
int32_t probe_rows(void *ctx, int16_t head, int16_t plane, irac::MlePlaneRows *out)
{
    return irac::ICM_PrintingRows(static_cast<RunProbe *>(ctx)->inst, head, plane, out);
}
int32_t probe_lets(void *ctx, int16_t head, int16_t plane, const irac::MlePlaneRows *rows, const irac::NozzleInfo *ni,
                   int32_t i, int32_t k, uint8_t *lets, int32_t width, int32_t *whole_to)
{
    RunProbe &p = *static_cast<RunProbe *>(ctx);
    if (p.ask_each) return irac::ICM_NozzleLets(p.inst, head, plane, rows, ni, i, k, lets, width, nullptr);
    int32_t to = INT32_MIN;
    const int32_t let = irac::ICM_NozzleLets(p.inst, head, plane, rows, ni, i, k, lets, width, &to);
    if (to != INT32_MIN) {
        ++p.runs;
        p.long_runs += to > k + 1;
        if (let != irac::kMleLetsWhole || to <= k || to > ni->end_nozzle) ++p.wrong;
        std::vector<uint8_t> line(static_cast<size_t>(width));
        for (int32_t e = k + 1; e < std::min<int32_t>(to, ni->end_nozzle); ++e) {
            if (ni->codes[e - ni->first_nozzle] == 0) continue;
            ++p.run_nozzles;
            if (irac::ICM_NozzleLets(p.inst, head, plane, rows, ni, e - ni->first_nozzle, e, line.data(), width,
                                     nullptr) != irac::kMleLetsWhole)
                ++p.wrong;
        }
    }
    if (whole_to) *whole_to = to;
    return let;
}

} // namespace

// The runs of nozzles that the model check's lets callback tells print their lines whole (no pass
// mask, outside the zones two heads share) hold nozzle by nozzle, and the walk that takes them
// judges each page as the walk that asks every nozzle, periodic and whole: every mode of the
// sample model and its variants at two lengths (each page starts), and the random draw's edited
// models, on the pages the engine started (a refused page keeps no schedule to walk again). Most
// nozzles lie in runs.
TEST(RandomModels, RunsOfWholeLinesAreWhatEachNozzleTells)
{
    int64_t runs = 0, long_runs = 0, run_nozzles = 0, pages = 0;
    // `sound`: the page must start (a mode of the sample model or a variant, unless shorter than it
    // can end a page at).
    const auto walk_again = [&](const Bytes &model, uint32_t key, int paper, const std::vector<uint8_t> &inputs,
                                int rasters, const std::string &what, const Kind *sound) {
        qrtest::QrfStub stub;
        stub.set_resource(IRAC_RESOURCE_MODEL, model);
        qrtest::EngineJobRecords records(key, paper, 520, rasters, static_cast<int>(inputs.size()));
        IRAC_INSTANCE_DEF *h = nullptr;
        if (records.start(&h, stub.common()) != 0) return;
        irac::IcmInstance *inst = reinterpret_cast<irac::IcmInstance *>(h);
        int8_t codes[32] = {};
        for (size_t p = 0; p < inputs.size() && p < 32; ++p) codes[p] = static_cast<int8_t>(inputs[p]);
        const int32_t started = IRAC_StartPage(h, 0, codes);
        if (sound && !(rasters < sound->short_below && started == sound->short_code)) {
            EXPECT_EQ(started, 0) << what << ", " << rasters << " rasters";
        }
        if (started == 0) {
            ++pages;
            for (const irac::MleWalk how : {irac::MleWalk::periodic, irac::MleWalk::full}) {
                RunProbe told{inst}, each{inst, true};
                const auto walk = [&](RunProbe &probe) {
                    return irac::MLE_CheckPageCoverage(inst->scheduler, probe_lets, probe_rows, &probe,
                                                       irac::ICM_JudgedWidth(inst), irac::ICM_MaskPasses(inst), how);
                };
                const int32_t with_runs = walk(told), asking_each = walk(each);
                EXPECT_EQ(with_runs, asking_each) << what << ", " << rasters << " rasters";
                EXPECT_EQ(with_runs, 0) << what << ", " << rasters << " rasters: the page started";
                EXPECT_EQ(told.wrong, 0) << what << ", " << rasters << " rasters";
                runs += told.runs;
                long_runs += told.long_runs;
                run_nozzles += told.run_nozzles;
            }
        }
        IRAC_EndJob(h);
    };
    for (const Kind &k : kinds()) {
        const Bytes model = qrtest::write_model_resource(model_desc(k.model));
        for (const int rasters : {361, 1501}) walk_again(model, k.key, 1, k.inputs, rasters, k.name, &k);
    }
    const long count = WalkJobCount();
    for (long i = 0; i < count; ++i) {
        const Job j = draw_job(kinds(), uint32_t(qrrandom::FirstSeed(1) + i));
        walk_again(qrtest::write_model_resource(j.model), j.kind->key, j.paper_source, j.inputs, j.rasters,
                   j.describe(), nullptr);
    }
    EXPECT_GT(pages, 60);
    // Runs longer than their first nozzle are told, and they hold most of the nozzles walked.
    EXPECT_GT(long_runs, runs / 2);
    EXPECT_GT(run_nozzles, 4 * runs);
}
