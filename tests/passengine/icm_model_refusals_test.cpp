// Model data that cannot print every dot of a page once, at its place: each variant of the sample
// model is refused with its module's code when the job or the page starts, before any pass, and
// leaves nothing allocated. The sample model itself prints the same page (the first case), and so
// do the variants that still print every dot once: decoded, every dot lies once at its place.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "passengine/icm_engine.h"
#include "passengine/mle_scheduler.h"
#include "passengine/rsc_parser.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_8ink.h"
#include "support/sample_model_arc.h"
#include "support/sample_model_footer.h"
#include "support/sample_model_ftrans_masks.h"
#include "support/sample_model_head_overlap.h"
#include "support/sample_model_mask_shift.h"
#include "support/sample_model_masks.h"
#include "support/sample_model_mwsw.h"
#include "support/sample_model_passforms.h"
#include "support/sample_model_sharing.h"
#include "support/sample_model_split_ink.h"
#include "support/sample_model_two_heads.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;

namespace {

using Edit = std::function<void(qrtest::ModelDesc &)>;

// Weave 0: the colour mode at 600 x 600, high speed (one pass, no overlap); weave 1: the same
// without high speed (one pass with a four-nozzle overlap through mask index 0).
uint32_t weave_key(int weave)
{
    return R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, weave == 0 ? 1 : 0);
}

qrtest::ModeDesc &mode_of(qrtest::ModelDesc &m, uint32_t key)
{
    for (qrtest::ModeDesc &mode : m.modes)
        if (mode.key == key) return mode;
    ADD_FAILURE() << "no mode " << key;
    return m.modes[0];
}

// The engine's stream led by the units the job's start sets before the engine's first page: the
// page and vertical units of 1 / vertical resolution, horizontal of 1 / horizontal.
Bytes with_job_units(const qrtest::ModeDesc &mode, const Bytes &engine_stream)
{
    const int v = mode.vertical_resolution, h = mode.horizontal_resolution;
    int base = std::max(v, h);
    while (base % v || base % h) base += std::max(v, h);
    Bytes stream = {0x1B,
                    '(',
                    'U',
                    5,
                    0,
                    uint8_t(base / v),
                    uint8_t(base / v),
                    uint8_t(base / h),
                    uint8_t(base & 0xFF),
                    uint8_t(base >> 8)};
    stream.insert(stream.end(), engine_stream.begin(), engine_stream.end());
    return stream;
}

// The layers of weave w's unit: the normal layer, then the first- and second-mask layers.
qrtest::LayerDesc &layer(qrtest::ModelDesc &m, int weave, size_t i)
{
    return m.units[size_t(weave)].layers[i];
}

Edit mask_index(int16_t index)
{
    return [index](qrtest::ModelDesc &m) {
        layer(m, 1, 1).mask_index = {index};
        layer(m, 1, 2).mask_index = {index};
    };
}

Edit normal_range(int16_t first, int16_t end)
{
    return [first, end](qrtest::ModelDesc &m) { layer(m, 0, 0).ranges = {{first, end}}; };
}

Edit top_offset(int16_t offset)
{
    return [offset](qrtest::ModelDesc &m) { m.units[0].top_offset = offset; };
}

// Weave 0's normal range, feed and top offset at once.
Edit normal_weave(int16_t first, int16_t end, int16_t feed, int16_t offset)
{
    return [=](qrtest::ModelDesc &m) {
        layer(m, 0, 0).ranges = {{first, end}};
        layer(m, 0, 0).feeds = {feed};
        m.units[0].top_offset = offset;
    };
}

Edit head_top(int32_t top)
{
    return [top](qrtest::ModelDesc &m) {
        for (qrtest::PerSourceDesc &s : mode_of(m, weave_key(0)).sources) s.head_top_position = top;
    };
}

Edit upper_layer(int16_t kind)
{
    return [kind](qrtest::ModelDesc &m) {
        qrtest::LayerDesc upper = layer(m, 0, 0);
        upper.kind = kind;
        m.units[0].layers.insert(m.units[0].layers.begin(), upper);
    };
}

Edit arc_corrections(std::vector<int16_t> corrections)
{
    return [corrections](qrtest::ModelDesc &m) { mode_of(m, qrtest::SampleArc::key()).arc_corrections = corrections; };
}

// The layer of a kind in the unit of a key.
qrtest::LayerDesc &unit_layer(qrtest::ModelDesc &m, uint32_t unit, int16_t kind)
{
    for (qrtest::UnitDesc &u : m.units)
        if (u.key1 == unit)
            for (qrtest::LayerDesc &l : u.layers)
                if (l.kind == kind) return l;
    ADD_FAILURE() << "no layer of kind " << kind << " in unit " << unit;
    return m.units[0].layers[0];
}

Edit layer_range(uint32_t unit, int16_t kind, int16_t first, int16_t end)
{
    return [=](qrtest::ModelDesc &m) { unit_layer(m, unit, kind).ranges = {{first, end}}; };
}

// Step `step` of the layer of a kind in the unit the mode of `key` prints with, its range's first
// and end nozzles moved.
Edit mode_layer_range(uint32_t key, int16_t kind, size_t step, int16_t first, int16_t end)
{
    return [=](qrtest::ModelDesc &m) {
        const auto ref = mode_of(m, key).sources.at(0).unit_refs.at(0);
        for (qrtest::UnitDesc &u : m.units)
            if (u.key1 == ref.first && u.key2 == ref.second) {
                auto &range = unit_layer(m, u.key1, kind).ranges.at(step);
                range.first = static_cast<int16_t>(range.first + first);
                range.second = static_cast<int16_t>(range.second + end);
                return;
            }
        ADD_FAILURE() << "no unit for mode " << key;
    };
}
// The layer of a kind in the unit the mode of `key` prints with, its step's feed moved by `delta`.
Edit mode_layer_feed(uint32_t key, int16_t kind, size_t step, int16_t delta)
{
    return [=](qrtest::ModelDesc &m) {
        const auto ref = mode_of(m, key).sources.at(0).unit_refs.at(0);
        int16_t &feed = unit_layer(m, ref.first, kind).feeds.at(step);
        feed = static_cast<int16_t>(feed + delta);
    };
}

// Weave 1's mask definition, as a change makes it.
Edit weave_mask(std::function<void(qrtest::MaskDefDesc &)> change)
{
    return [change](qrtest::ModelDesc &m) { change(mode_of(m, weave_key(1)).mask_defs.at(0)); };
}

// The models a case edits: the sample, its two-head variant, the head-overlap model and the model of
// two heads whose passes overlap (whose lower heads print under colours of their own,
// kLowerHeadFirstNozzle rasters above their place).
enum class Model { sample, two_heads, head_overlap, overlapping_passes };

struct Case {
    const char *name;
    Model model;
    uint32_t key;
    Edit edit;
    int32_t code;
};

} // namespace

TEST(IcmModelRefusals, ModelsThatCannotPrintEveryDotOnceAreRefused)
{
    using T = qrtest::SampleTwoHeads;
    using F = qrtest::SampleFooter;
    using O = qrtest::SampleHeadOverlapMasks;
    using U = qrtest::SampleUpperSections;
    using FM = qrtest::SampleFtransMasks;
    using PF = qrtest::SamplePassForms;
    using PM = qrtest::SamplePassMasks;
    using HM = qrtest::SampleHorizontalPassMasks;
    using SI = qrtest::SampleSplitInk;
    using OP = qrtest::SampleTwoHeadsOverlappingPasses;
    using MW = qrtest::SampleMwSw;
    constexpr Model S = Model::sample, H2 = Model::two_heads, HO = Model::head_overlap, P2 = Model::overlapping_passes;
    const Edit none = [](qrtest::ModelDesc &) {};
    const Case cases[] = {
        {"the sample model", S, weave_key(1), none, 0},
        {"mask index -1", S, weave_key(1), mask_index(-1), irac::RSC_ERR_POL_INDEX},
        {"mask index 1 of a table of 1", S, weave_key(1), mask_index(1), irac::RSC_ERR_POL_INDEX},
        {"mask index 7", S, weave_key(1), mask_index(7), irac::RSC_ERR_POL_INDEX},
        {"mask index 32767", S, weave_key(1), mask_index(32767), irac::RSC_ERR_POL_INDEX},
        {"empty normal range 50 to 50", S, weave_key(0), normal_range(50, 50), irac::MLE_ERR_UNIT},
        {"normal range 180 to 181 on 180 nozzles", S, weave_key(0), normal_range(180, 181), irac::MLE_ERR_UNIT},
        {"a head of no nozzles", S, weave_key(0), [](qrtest::ModelDesc &m) { m.head_nozzles = {0}; },
         irac::RSC_ERR_HEAD_NOZZLES},
        {"a head of one nozzle under ranges of 180", S, weave_key(0),
         [](qrtest::ModelDesc &m) { m.head_nozzles = {1}; }, irac::MLE_ERR_UNIT},
        {"no head in use", H2, T::key(),
         [](qrtest::ModelDesc &m) {
             mode_of(m, T::key()).use_head = {0, 0};
         },
         irac::RSC_ERR_USE_HEAD},
        {"heads overlapping by a whole head", H2, T::key(),
         [](qrtest::ModelDesc &m) { m.head_overlap = {T::kHeadNozzles}; }, irac::MLE_ERR_UNIT},
        {"an ARC correction that cancels a feed", S, qrtest::SampleArc::key(), arc_corrections({0, -360}),
         irac::RSC_ERR_ARC},
        {"an ARC correction that turns a feed back", S, qrtest::SampleArc::key(), arc_corrections({-1000}),
         irac::RSC_ERR_ARC},
        {"a feed of 32767", S, weave_key(0), [](qrtest::ModelDesc &m) { layer(m, 0, 0).feeds = {32767}; },
         irac::MLE_ERR_UNIT},
        {"an upper layer of kind 0 over the normal one", S, weave_key(0), upper_layer(0), irac::MLE_ERR_UNIT},
        {"an upper layer of kind 9 over the normal one", S, weave_key(0), upper_layer(9), irac::MLE_ERR_UNIT},
        {"head top position INT32_MAX", S, weave_key(0), head_top(INT32_MAX), irac::MLE_ERR_UNIT},
        {"head top position INT32_MIN", S, weave_key(0), head_top(INT32_MIN), irac::MLE_ERR_UNIT},
        // Nozzle ranges that leave rasters of each feed of 180 unprinted, and a first pass below
        // the page top.
        {"normal range 179 to 180 fed 180", S, weave_key(0), normal_range(179, 180), irac::MLE_ERR_UNIT},
        {"normal range 0 to 90 fed 180", S, weave_key(0), normal_range(0, 90), irac::MLE_ERR_UNIT},
        {"normal range 0 to 179 fed 180", S, weave_key(0), normal_range(0, 179), irac::MLE_ERR_UNIT},
        {"normal range 1 to 180 fed 180", S, weave_key(0), normal_range(1, 180), irac::MLE_ERR_UNIT},
        {"top offset -1", S, weave_key(0), top_offset(-1), irac::MLE_ERR_UNIT},
        {"top offset -5", S, weave_key(0), top_offset(-5), irac::MLE_ERR_UNIT},
        {"normal range 1 to 180 fed 179, the first pass at the page top", S, weave_key(0),
         normal_weave(1, 180, 179, 0), irac::MLE_ERR_UNIT},
        {"overlap layers that leave the rasters between them unprinted", S, weave_key(1),
         [](qrtest::ModelDesc &m) {
             layer(m, 1, 0).ranges = {{0, 170}};
         },
         irac::MLE_ERR_UNIT},
        // Normal ranges longer than their feed, the rasters they share left to no mask (or to
        // one side's mask alone): printed whole by two passes, or whole beside a masked share.
        {"normal range 0 to 180 fed 170", S, weave_key(0), normal_weave(0, 180, 170, 0), irac::MLE_ERR_UNIT},
        {"normal range 7 to 172 fed 137", S, weave_key(0), normal_weave(7, 172, 137, 7), irac::MLE_ERR_UNIT},
        {"an overlapping weave without its mask layers", S, weave_key(1),
         [](qrtest::ModelDesc &m) { m.units[1].layers.resize(1); }, irac::MLE_ERR_UNIT},
        {"an overlapping weave without its second-mask layer", S, weave_key(1),
         [](qrtest::ModelDesc &m) { m.units[1].layers.resize(2); }, irac::MLE_ERR_UNIT},
        // Kept: weaves that still print every raster once.
        {"normal range 1 to 180 fed 179, the first pass a raster above the page", S, weave_key(0),
         normal_weave(1, 180, 179, 1), 0},
        {"the first pass 5 rasters above the page", S, weave_key(0), top_offset(5), 0},
        {"normal range 0 to 90 fed 90", S, weave_key(0), normal_weave(0, 90, 90, 0), 0},
        // The overlap layers print the last four nozzles' rasters through their masks alone.
        {"normal range 0 to 176 between the overlap layers", S, weave_key(1),
         [](qrtest::ModelDesc &m) {
             layer(m, 1, 0).ranges = {{0, 176}};
         },
         0},
        // The end-of-page and upper sections, and what the masks let through: rasters left to no
        // pass, or to one pass's share alone, and shares that print whole.
        {"footer layer 0 to 40 fed 45", S, F::key(), layer_range(F::kUnitKey, 2, 0, 40), irac::MLE_ERR_UNIT},
        {"footer layer 0 to 30 fed 45", S, F::key(), layer_range(F::kUnitKey, 2, 0, 30), irac::MLE_ERR_UNIT},
        {"F-trans layer 0 to 50 fed 60", S, F::key(F::kTransEngineKey), layer_range(F::kTransUnitKey, 10, 0, 50),
         irac::MLE_ERR_UNIT},
        {"F-trans mode's footer layer 0 to 50 fed 60", S, F::key(F::kTransEngineKey),
         layer_range(F::kTransUnitKey, 2, 0, 50), irac::MLE_ERR_UNIT},
        {"first upper pass's range ending 8 early", HO, U::key(), layer_range(U::kUnitKey, 0, 0, O::kNozzles - 8),
         irac::MLE_ERR_UNIT},
        {"second upper pass's range starting 4 late", HO, U::key(),
         layer_range(U::kUnitKey, 9, U::kUpperOverlap + 4, O::kNozzles), irac::MLE_ERR_UNIT},
        {"rasters reached through one pass's first mask alone", S, weave_key(1),
         [](qrtest::ModelDesc &m) {
             layer(m, 1, 0).ranges = {{4, 176}};
             layer(m, 1, 1).ranges = {{0, 2}};
             layer(m, 1, 2).ranges = {{176, 180}};
         },
         irac::MLE_ERR_UNIT},
        {"a mask index table of -1", S, weave_key(1),
         [](qrtest::ModelDesc &m) { mode_of(m, weave_key(1)).pol_index_table = {-1}; }, irac::MLE_ERR_UNIT},
        {"a mask definition of 0 rows", S, weave_key(1), weave_mask([](qrtest::MaskDefDesc &d) { d.value_count = 0; }),
         irac::MLE_ERR_UNIT},
        {"a mask definition of kind 0x4000", S, weave_key(1),
         weave_mask([](qrtest::MaskDefDesc &d) { d.kind = 0x4000; }), irac::MLE_ERR_UNIT},
        // Staggered rows, each row printing the rasters of its own nozzles, and word masks whose
        // half follows the pass's parity: a raster left to one row, or to one pass's half.
        {"staggered rows, overlap layer ending a nozzle early", S, PF::key(PF::kModes[6]),
         mode_layer_range(PF::key(PF::kModes[6]), 3, 0, 0, -1), irac::MLE_ERR_UNIT},
        {"staggered rows, overlap layer ending a nozzle late", S, PF::key(PF::kModes[6]),
         mode_layer_range(PF::key(PF::kModes[6]), 3, 0, 0, 1), irac::MLE_ERR_UNIT},
        {"staggered rows, overlap layer ending three nozzles early", S, PF::key(PF::kModes[6]),
         mode_layer_range(PF::key(PF::kModes[6]), 3, 0, 0, -3), irac::MLE_ERR_UNIT},
        {"staggered rows missing one, normal range starting a nozzle late", S, PF::key(PF::kModes[7]),
         mode_layer_range(PF::key(PF::kModes[7]), 1, 1, 1, 0), irac::MLE_ERR_UNIT},
        {"staggered rows missing one, normal range ending two nozzles early", S, PF::key(PF::kModes[7]),
         mode_layer_range(PF::key(PF::kModes[7]), 1, 0, 0, -2), irac::MLE_ERR_UNIT},
        {"split ink, overlap layer starting three nozzles early", S, SI::key(), mode_layer_range(SI::key(), 4, 0, -3, 0),
         irac::MLE_ERR_UNIT},
        {"parity word masks, overlap layer starting a nozzle early", S, PM::key(PM::kModes[2]),
         mode_layer_range(PM::key(PM::kModes[2]), 4, 0, -1, 0), irac::MLE_ERR_UNIT},
        {"parity word masks, overlap layer starting three nozzles early", S, PM::key(PM::kModes[1]),
         mode_layer_range(PM::key(PM::kModes[1]), 4, 0, -3, 0), irac::MLE_ERR_UNIT},
        {"parity word masks, second step's overlap layer ending a nozzle late", S, PM::key(PM::kModes[2]),
         mode_layer_range(PM::key(PM::kModes[2]), 3, 1, 0, 1), irac::MLE_ERR_UNIT},
        {"horizontal passes, parity word masks, overlap layer starting a nozzle early", S, HM::key(HM::kModes[1]),
         mode_layer_range(HM::key(HM::kModes[1]), 4, 0, -1, 0), irac::MLE_ERR_UNIT},
        {"horizontal passes, parity word masks, overlap layer starting three nozzles early", S,
         HM::key(HM::kModes[1]), mode_layer_range(HM::key(HM::kModes[1]), 4, 0, -3, 0), irac::MLE_ERR_UNIT},
        // Rasters under the zone two heads share, which each pass prints through both heads'
        // head-overlap masks: the weave around them moved leaves them to one pass's share, or to
        // three passes.
        {"two heads sharing passes, fed a nozzle more", P2, OP::key(), mode_layer_feed(OP::key(), 1, 0, 1),
         irac::MLE_ERR_UNIT},
        {"two heads sharing passes, fed two nozzles less", P2, OP::key(), mode_layer_feed(OP::key(), 1, 0, -2),
         irac::MLE_ERR_UNIT},
        // Fed half its feed, the passes' shares of a raster overlap: every dot is printed, some of
        // them twice, each time in part (a count of the shares' prints that stops at one would
        // pass them).
        {"two heads sharing passes, fed three nozzles less", P2, OP::key(), mode_layer_feed(OP::key(), 1, 0, -3),
         irac::MLE_ERR_UNIT},
        {"two heads sharing passes, second-mask layer starting a nozzle early", P2, OP::key(),
         mode_layer_range(OP::key(), 4, 0, -1, 0), irac::MLE_ERR_UNIT},
        // MW/SW passes whose codes stay pending print through the word masks, the half their two
        // horizontal offsets choose: a pass fed otherwise leaves a raster to one half.
        {"MW/SW layer fed a nozzle less", S, MW::key(MW::kModes[1]), mode_layer_feed(MW::key(MW::kModes[1]), 6, 0, -1),
         irac::MLE_ERR_UNIT},
        // F-trans masks whose overlap layer ends a nozzle early: a raster's two halves come from
        // rows of the masks that are not complements, and dots are lost.
        {"F-trans masks, overlap priority, overlap layer ending a nozzle early", S, FM::key(FM::kPriorityMode),
         mode_layer_range(FM::key(FM::kPriorityMode), 4, 0, 0, -1), irac::MLE_ERR_UNIT},
        // Kept: the sections and masks of the sample's variants, each printing every dot once.
        {"the footer mode", S, F::key(), none, 0},
        {"the F-trans mode", S, F::key(F::kTransEngineKey), none, 0},
        {"F-trans masks, one column", S, FM::key(FM::kModes[0]), none, 0},
        {"F-trans masks by colour", S, FM::key(FM::kModes[1]), none, 0},
        {"F-trans masks, overlap priority", S, FM::key(FM::kPriorityMode), none, 0},
        {"the upper sections on two heads", HO, U::key(), none, 0},
        {"the MW/SW section on two heads", HO, qrtest::SampleHeadsMwSw::key(), none, 0},
        {"two heads sharing passes", P2, OP::key(), none, 0},
        {"MW/SW overlap layer of kind 7", S, MW::key(MW::kModes[0]), none, 0},
        {"MW/SW overlap layer of kind 8", S, MW::key(MW::kModes[1]), none, 0},
        {"doubled MW/SW passes and a footer pass", S, MW::key(MW::kModes[5]), none, 0},
    };
    const std::vector<uint8_t> colours = qrtest::sample_plane_codes(R::kModes[0]);
    qrtest::DotPage pg(R::kModes[0].planes, 500, 24);
    std::mt19937 rng(5300);
    for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::ModelDesc m = c.model == Model::two_heads            ? qrtest::sample_two_head_model_desc()
                              : c.model == Model::head_overlap       ? qrtest::sample_head_overlap_model_desc()
                              : c.model == Model::overlapping_passes ? qrtest::sample_two_head_overlapping_passes_desc()
                                                                     : qrtest::sample_engine_model_desc();
        c.edit(m);
        qrtest::EngineJobSetup j;
        j.key = c.key;
        const qrtest::EnginePageRun run =
            qrtest::run_engine_page(qrtest::write_model_resource(m), j, pg, R::kModes[0].halftone_inks);
        EXPECT_EQ(run.status, c.code);
        EXPECT_EQ(run.leaked, 0u);
        // What is kept prints every dot of the page once at its place.
        if (c.code == 0 && run.status == 0) {
            qrtest::DecoderOptions opt;
            opt.start_position = run.start;
            qrtest::StreamDecoder d(opt);
            ASSERT_TRUE(d.decode(run.stream)) << d.error();
            const int lower = c.model == Model::head_overlap         ? O::kLowerHeadFirstNozzle
                              : c.model == Model::overlapping_passes ? OP::kLowerHeadFirstNozzle
                                                                     : -1;
            EXPECT_EQ(lower >= 0 ? qrtest::page_differences(qrtest::merged_heads(d, lower), pg, colours.data(), 0)
                                 : qrtest::page_differences(d, pg, colours.data(), 0),
                      "");
        }
        // Refused before the first pass: no raster data reached the stream.
        if (c.code != 0) {
            qrtest::StreamDecoder d;
            if (d.decode(run.stream)) {
                for (const auto &[colour, plane] : d.planes()) EXPECT_TRUE(plane.rows.empty()) << "colour " << colour;
            }
        }
    }
}

// A weave whose passes each print a range five feeds long whole, its first pass four feeds above the
// page, prints every raster of the page five times: refused (249), on a sheet and on a roll.
TEST(IcmModelRefusals, RastersPrintedWholeByFivePassesAreRefused)
{
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    normal_weave(0, 180, 36, 144)(m);
    qrtest::DotPage pg(R::kModes[0].planes, 400, 24);
    std::mt19937 rng(5301);
    for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    for (const int32_t paper_source : {1, 3}) {
        SCOPED_TRACE(testing::Message() << "paper source " << paper_source);
        qrtest::EngineJobSetup j;
        j.key = weave_key(0);
        j.paper_source = paper_source;
        const qrtest::EnginePageRun run =
            qrtest::run_engine_page(qrtest::write_model_resource(m), j, pg, R::kModes[0].halftone_inks);
        EXPECT_EQ(run.status, irac::MLE_ERR_UNIT);
        EXPECT_EQ(run.leaked, 0u);
    }
}

namespace {

// A mode of one of the models, the planes its page has and the printer colour each decoded plane
// carries: `outputs` pairs a colour with the page plane it prints (a plane may print in two).
struct Printed {
    qrtest::ModelDesc model;
    uint32_t key;
    std::vector<uint8_t> inputs;
    std::vector<std::pair<uint8_t, int>> outputs;
    int lower_head_first = -1; // the lower head's colours moved down so far, where it has one
    // Planes printing one source on one line (a colour listed in `outputs` for each): each prints
    // the source's dots once, so the line prints each of them that often.
    bool shared_lines = false;
};

// Every source dot once in its colour's picture, and on each raster the colour's nozzles print the
// source's dots once per plane that the colour carries; nothing off the page.
std::string shared_line_differences(const qrtest::StreamDecoder &d, const qrtest::DotPage &pg,
                                    const std::vector<std::pair<uint8_t, int>> &outputs)
{
    std::map<uint8_t, std::pair<int, int>> colours; // colour: source, planes
    for (const auto &[colour, plane] : outputs) {
        colours[colour].first = plane;
        ++colours[colour].second;
    }
    std::map<std::pair<int, int64_t>, uint64_t> printed;
    for (const qrtest::PrintedLine &l : d.printed_lines()) printed[{l.colour, l.raster}] += l.dots;
    for (const auto &[colour, use] : colours) {
        const auto it = d.planes().find(colour);
        for (int y = 0; y < pg.rasters; ++y) {
            uint64_t dots = 0;
            for (int x = 0; x < pg.dots; ++x) {
                const uint8_t want = pg.get(use.first, y, x);
                dots += want != 0;
                const uint8_t got = it == d.planes().end() ? 0 : it->second.get(x, y);
                if (got != want)
                    return "colour " + std::to_string(colour) + " raster " + std::to_string(y) + " dot " +
                           std::to_string(x) + ": " + std::to_string(got) + " for " + std::to_string(want);
            }
            const auto at = printed.find({colour, y});
            const uint64_t got = at == printed.end() ? 0 : at->second;
            if (got != dots * uint64_t(use.second))
                return "colour " + std::to_string(colour) + " raster " + std::to_string(y) + ": " +
                       std::to_string(got) + " dots printed for " + std::to_string(dots * uint64_t(use.second));
            if (at != printed.end()) printed.erase(at);
        }
    }
    for (const auto &[where, dots] : printed)
        if (dots) return "colour " + std::to_string(where.first) + " prints off the page";
    return "";
}

Printed colour_mode(qrtest::ModelDesc m, uint32_t key, const R::Mode &mode = R::kModes[0])
{
    Printed p{std::move(m), key, std::vector<uint8_t>(mode.halftone_inks, mode.halftone_inks + mode.planes), {}};
    const std::vector<uint8_t> codes = qrtest::sample_plane_codes(mode);
    for (int i = 0; i < mode.planes; ++i) p.outputs.push_back({codes[size_t(i)], i});
    return p;
}

// Runs a page of `rasters` through the printed mode: its status, and where it printed, the first
// difference between the decoded page and the page (empty when every dot lies once at its place).
std::pair<int32_t, std::string> print_page(const Printed &p, int rasters, int dots, uint32_t seed)
{
    qrtest::DotPage pg(int(p.inputs.size()), rasters, dots);
    std::mt19937 rng(seed);
    for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    qrtest::EngineJobSetup j;
    j.key = p.key;
    const qrtest::EnginePageRun run =
        qrtest::run_engine_page(qrtest::write_model_resource(p.model), j, pg, p.inputs.data());
    EXPECT_EQ(run.leaked, 0u);
    // Read with the spacings the stream states.
    const Bytes stream = with_job_units(mode_of(const_cast<qrtest::ModelDesc &>(p.model), p.key), run.stream);
    qrtest::DecoderOptions opt;
    opt.start_position = run.start;
    opt.nozzle_pitch = 0;
    opt.dot_step = 0;
    opt.record_lines = true;
    qrtest::StreamDecoder d(opt);
    if (!d.decode(stream)) return {run.status, "not decoded: " + d.error()};
    if (run.status != 0) {
        for (const auto &[colour, plane] : d.planes())
            if (!plane.rows.empty()) return {run.status, "refused after rasters of colour " + std::to_string(colour)};
        return {run.status, ""};
    }
    if (p.shared_lines) return {0, shared_line_differences(d, pg, p.outputs)};
    // The page each decoded colour should hold.
    qrtest::DotPage want(int(p.outputs.size()), rasters, dots);
    std::vector<uint8_t> colours;
    for (size_t o = 0; o < p.outputs.size(); ++o) {
        colours.push_back(p.outputs[o].first);
        for (int y = 0; y < rasters; ++y)
            for (int x = 0; x < dots; ++x) want.at(int(o), y, x) = pg.get(p.outputs[o].second, y, x);
    }
    return {0, p.lower_head_first >= 0
                   ? qrtest::page_differences(qrtest::merged_heads(d, p.lower_head_first), want, colours.data(), 0)
                   : qrtest::page_differences(d, want, colours.data(), 0)};
}

// The layer of a kind in the unit the mode of `key` prints with.
qrtest::LayerDesc &mode_unit_layer(qrtest::ModelDesc &m, uint32_t key, int16_t kind)
{
    const auto ref = mode_of(m, key).sources.at(0).unit_refs.at(0);
    return unit_layer(m, ref.first, kind);
}

} // namespace

// What every mask of a mode lets through, position by position across the line, decides: masks of
// the zone two heads share that split nothing, shifted masks and gradation variants whose passes
// are fed otherwise, are refused (they lose or double dots); edits whose layers look like printing
// a raster twice but whose passes print each dot once (the head table, the shared lines or the
// masks decide) print, at every page length. The kept pages are read back by the independent
// decoder.
TEST(IcmModelRefusals, ModelsAreJudgedByWhatTheirMasksLetThrough)
{
    using O = qrtest::SampleHeadOverlapMasks;
    using PM = qrtest::SamplePassMasks;
    using HM = qrtest::SampleHorizontalPassMasks;
    using PF = qrtest::SamplePassForms;
    using S = qrtest::SampleLineSharing;
    const auto head_overlap = [](const O::Mode &mode, std::function<void(qrtest::MaskDefDesc &)> change) {
        qrtest::ModelDesc m = qrtest::sample_head_overlap_model_desc();
        if (change) change(mode_of(m, O::key(mode)).mask_defs.at(0));
        Printed p = colour_mode(std::move(m), O::key(mode));
        p.lower_head_first = O::kLowerHeadFirstNozzle;
        return p;
    };
    const auto sample = [](uint32_t key, const Edit &edit, const R::Mode &mode = R::kModes[0]) {
        qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
        if (edit) edit(m);
        return colour_mode(std::move(m), key, mode);
    };
    // The stacked ink change on shared lines: each input plane printed by two planes, one on each
    // half of one line.
    const auto stacked_sharing = [](const Edit &edit) {
        qrtest::ModelDesc m = qrtest::sample_stacked_ink_model_desc();
        if (edit) edit(m);
        Printed p{std::move(m),
                  S::key(S::kStackedSharingKey),
                  std::vector<uint8_t>(std::begin(S::kStackedInputs), std::end(S::kStackedInputs)),
                  {}};
        for (const S::Entry &e : S::kTable)
            for (const S::InkChange &c : S::kStackedInkChange)
                for (size_t i = 0; i < p.inputs.size(); ++i)
                    if (c.output == e.plane && p.inputs[i] == c.input) p.outputs.push_back({e.line, int(i)});
        p.shared_lines = true;
        return p;
    };
    // Step `step` of the first-mask layer's range ending a nozzle early.
    const auto first_mask_range = [](uint32_t key, size_t step) -> Edit {
        return mode_layer_range(key, 3, step, 0, -1);
    };
    const auto hpos = [](uint32_t key, int16_t kind) -> Edit {
        return [=](qrtest::ModelDesc &m) {
            std::vector<int16_t> &h = mode_unit_layer(m, key, kind).hpos;
            for (int16_t &v : h)
                if (v == 1) {
                    v = 2;
                    return;
                }
            ADD_FAILURE() << "no horizontal position 1";
        };
    };
    const uint32_t colour_1200 = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[1].engine_key_1, 0);
    const uint32_t black_1200 = R::engine_key(R::kModes[1].engine_key_0, R::kResolutions[1].engine_key_1, 0);
    const uint32_t da = PM::key(PM::kModes[6]);
    const uint32_t stacked = S::key(S::kStackedSharingKey);
    struct Row {
        const char *name;
        std::function<Printed()> make;
        int32_t code;
    };
    const Row rows[] = {
        // The zone two heads share: head-overlap masks that split nothing leave both heads printing it whole.
        {"head overlap, word masks", [&] { return head_overlap(O::kModes[0], nullptr); }, 0},
        {"head overlap, gradation rows", [&] { return head_overlap(O::kModes[1], nullptr); }, 0},
        {"head overlap, gradation rows shifted", [&] { return head_overlap(O::kModes[2], nullptr); }, 0},
        {"head overlap, word masks of kind 0",
         [&] { return head_overlap(O::kModes[0], [](qrtest::MaskDefDesc &d) { d.kind = 0; }); }, irac::MLE_ERR_UNIT},
        {"head overlap, word masks of 0 rows and no values",
         [&] {
             return head_overlap(O::kModes[0], [](qrtest::MaskDefDesc &d) {
                 d.values.clear();
                 d.value_count = 0;
             });
         },
         irac::MLE_ERR_UNIT},
        // A word pattern that splits a dot's two bits between the heads: each dot printed twice,
        // in part by each.
        {"head overlap, word masks splitting dots",
         [&] { return head_overlap(O::kModes[0], [](qrtest::MaskDefDesc &d) { d.values = {0x65}; }); },
         irac::MLE_ERR_UNIT},
        {"head overlap, gradation rows of kind 0",
         [&] { return head_overlap(O::kModes[1], [](qrtest::MaskDefDesc &d) { d.kind = 0; }); }, irac::MLE_ERR_UNIT},
        // Shifted masks and gradation variants: the first-mask layer fed otherwise pairs passes whose
        // shifts do not make complements.
        {"gradation variants", [&] { return sample(PM::key(PM::kModes[3]), nullptr); }, 0},
        {"gradation, colour shift", [&] { return sample(PM::key(PM::kModes[4]), nullptr); }, 0},
        {"gradation, pass shift", [&] { return sample(PM::key(PM::kModes[5]), nullptr); }, 0},
        {"gradation, pass shift, two passes", [&] { return sample(da, nullptr); }, 0},
        {"gradation, pass shift, two passes, first-mask layer fed 176",
         [&] { return sample(da, mode_layer_feed(da, 3, 0, -1)); }, irac::MLE_ERR_UNIT},
        {"gradation, pass shift, two passes, first-mask layer fed 178",
         [&] { return sample(da, mode_layer_feed(da, 3, 0, 1)); }, irac::MLE_ERR_UNIT},
        {"gradation, colour shift, first-mask layer fed 176",
         [&] { return sample(PM::key(PM::kModes[4]), mode_layer_feed(PM::key(PM::kModes[4]), 3, 0, -1)); }, 0},
        {"mask shift", [&] { return sample(qrtest::SampleMaskShift::key(), nullptr); }, 0},
        // Layers that look like printing a raster twice, whose passes print each dot once.
        {"600 x 1200 colour, first-mask layer's step 0 ending at nozzle 3",
         [&] { return sample(colour_1200, first_mask_range(colour_1200, 0)); }, 0},
        {"600 x 1200 colour, first-mask layer's step 1 ending at nozzle 3",
         [&] { return sample(colour_1200, first_mask_range(colour_1200, 1)); }, 0},
        {"600 x 1200 black, first-mask layer's step 0 ending at nozzle 3",
         [&] { return sample(black_1200, first_mask_range(black_1200, 0), R::kModes[1]); }, 0},
        {"600 x 1200 black, first-mask layer's step 1 ending at nozzle 3",
         [&] { return sample(black_1200, first_mask_range(black_1200, 1), R::kModes[1]); }, 0},
        {"pass form 0x71, first-mask layer's step 0 ending at nozzle 3",
         [&] { return sample(PF::key(PF::kModes[1]), first_mask_range(PF::key(PF::kModes[1]), 0)); }, 0},
        {"pass form 0x71, first-mask layer's step 1 ending at nozzle 3",
         [&] { return sample(PF::key(PF::kModes[1]), first_mask_range(PF::key(PF::kModes[1]), 1)); }, 0},
        {"stacked ink, shared lines", [&] { return stacked_sharing(nullptr); }, 0},
        {"stacked ink, shared lines, normal range 0 to 91",
         [&] { return stacked_sharing(mode_layer_range(stacked, 1, 0, 0, 1)); }, 0},
        {"stacked ink, shared lines, normal range 0 to 94",
         [&] { return stacked_sharing(mode_layer_range(stacked, 1, 0, 0, 4)); }, 0},
        {"horizontal passes, word masks, first-mask layer at offset 2",
         [&] { return sample(HM::key(HM::kModes[0]), hpos(HM::key(HM::kModes[0]), 3)); }, 0},
        {"horizontal passes, word masks, second-mask layer at offset 2",
         [&] { return sample(HM::key(HM::kModes[0]), hpos(HM::key(HM::kModes[0]), 4)); }, 0},
        // The parity word masks' first-mask layer at offset 2 leaves the last pass's share of a
        // raster to the wrong sub-raster: raster 80 of every page loses the dots of that half.
        {"horizontal passes, parity word masks, first-mask layer at offset 2",
         [&] { return sample(HM::key(HM::kModes[1]), hpos(HM::key(HM::kModes[1]), 3)); }, irac::MLE_ERR_UNIT},
        {"horizontal passes, parity word masks, second-mask layer at offset 2",
         [&] { return sample(HM::key(HM::kModes[1]), hpos(HM::key(HM::kModes[1]), 4)); }, 0},
    };
    for (const Row &row : rows) {
        const Printed p = row.make();
        for (const int rasters : {200, 361, 701, 1003, 1500}) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(rasters) + " rasters");
            const auto [status, differences] = print_page(p, rasters, 72, 5400 + uint32_t(rasters));
            EXPECT_EQ(status, row.code);
            EXPECT_EQ(differences, "");
        }
    }
}

namespace {

// What the printer knows of a split mode's staggered rows, from a split table: the code of row
// `phase` of line l prints on the line's colour, `phase` rasters below the line's first row (the
// decoder places a command's rows as far apart as the stream's ESC ( D says).
std::map<uint8_t, std::pair<uint8_t, int>> table_rows(const qrtest::ModeDesc &mode)
{
    std::map<uint8_t, std::pair<uint8_t, int>> rows;
    const int d = mode.split_count;
    for (size_t i = 0; i < mode.split_codes.size(); ++i)
        if (mode.split_codes[i] != 0xFF)
            rows[mode.split_codes[i]] = {mode.pol_colours[i / size_t(d) % mode.pol_colours.size()], int(i) % d};
    return rows;
}

struct ReadBack {
    uint64_t twice = 0; // dots placed where one already was
    uint64_t lost = 0;  // dots of the page not placed
    uint64_t wrong = 0; // dots placed other than the page has them (lost ones aside)
};

// The stream of a split mode read back with the rows the printer has, against the page: each
// row's colour code placed on its line's colour at its row. Plane p of the page belongs on colour
// p of `colours` (by default the colour mode's printer codes).
ReadBack read_split_page(const qrtest::ModeDesc &mode, const Bytes &engine_stream, int32_t start,
                         const std::map<uint8_t, std::pair<uint8_t, int>> &rows, const qrtest::DotPage &pg,
                         const std::vector<uint8_t> &colours = qrtest::sample_plane_codes(R::kModes[0]))
{
    const Bytes stream = with_job_units(mode, engine_stream);
    qrtest::DecoderOptions opt;
    opt.start_position = start;
    opt.nozzle_pitch = 0;
    opt.dot_step = 0;
    qrtest::StreamDecoder d(opt);
    ReadBack out;
    EXPECT_TRUE(d.decode(stream)) << d.error();
    std::map<uint8_t, qrtest::DotPlane> lines;
    for (const auto &[colour, plane] : d.planes()) {
        const auto row = rows.find(colour);
        EXPECT_NE(row, rows.end()) << "colour " << int(colour) << " is no row of the head";
        if (row == rows.end()) continue;
        qrtest::DotPlane &to = lines[row->second.first];
        out.twice += plane.collisions;
        for (const auto &[y, dots] : plane.rows) {
            std::vector<uint8_t> &dst = to.rows[y + row->second.second];
            if (dst.size() < dots.size()) dst.resize(dots.size(), 0);
            for (size_t x = 0; x < dots.size(); ++x)
                if (dots[x]) {
                    out.twice += dst[x] != 0;
                    dst[x] = dots[x];
                }
        }
    }
    for (int p = 0; p < pg.planes; ++p) {
        const auto it = lines.find(colours.at(size_t(p)));
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) {
                const uint8_t want = pg.get(p, y, x), got = it == lines.end() ? 0 : it->second.get(x, y);
                out.lost += want != 0 && got == 0;
                out.wrong += got != 0 && got != want;
            }
    }
    return out;
}

// The stream with every raster command of colour `from` sent under `to` instead.
Bytes resent_under(const Bytes &stream, uint8_t from, uint8_t to)
{
    Bytes out = stream;
    qrtest::StreamDecoder d;
    for (size_t i = 0; i < out.size();) {
        const size_t at = i;
        if (!d.step(out.data(), out.size(), i)) {
            ADD_FAILURE() << "not decoded: " << d.error();
            break;
        }
        if (out[at] == 0x1B && at + 2 < out.size() && out[at + 1] == 'i' && out[at + 2] == from) out[at + 2] = to;
    }
    return out;
}

} // namespace

// A split table that gives two sub-blocks one printer code sends both under it: the printer fires
// the same nozzles for both over the same rasters, so the rasters of one row are printed twice and
// those of the other lost. Read back through the rows the printer has, the stream such a table makes
// (the sample's stream with the last row's commands sent under the first row's code) doubles and
// loses dots at every length; the library refuses the table when the page starts. Tables that give
// every printing row a code of its own, in any order, print every dot once.
TEST(IcmModelRefusals, SplitTablesThatSendTwoRowsUnderOneCodeAreRefused)
{
    using PF = qrtest::SamplePassForms;
    using SI = qrtest::SampleSplitInk;
    const uint32_t keys[] = {SI::key(),
                             PF::key(PF::kModes[3]),
                             PF::key(PF::kModes[4]),
                             PF::key(PF::kModes[5]),
                             PF::key(PF::kModes[6]),
                             PF::key(PF::kModes[7])};
    // Sound edits: the rows of the first line swapped; the codes of the printing rows rotated over
    // the whole table (each row then answers to another row's code).
    const auto swap_first_line = [](qrtest::ModeDesc &mode) { std::swap(mode.split_codes[0], mode.split_codes[1]); };
    const auto rotate_codes = [](qrtest::ModeDesc &mode) {
        std::vector<size_t> printing;
        for (size_t i = 0; i < mode.split_codes.size(); ++i)
            if (mode.split_codes[i] != 0xFF) printing.push_back(i);
        const uint8_t first = mode.split_codes[printing.front()];
        for (size_t k = 0; k + 1 < printing.size(); ++k)
            mode.split_codes[printing[k]] = mode.split_codes[printing[k + 1]];
        mode.split_codes[printing.back()] = first;
    };
    uint32_t seed = 7800;
    for (const uint32_t key : keys) {
        const qrtest::ModelDesc sound = qrtest::sample_engine_model_desc();
        const qrtest::ModeDesc &sound_mode = mode_of(const_cast<qrtest::ModelDesc &>(sound), key);
        const std::map<uint8_t, std::pair<uint8_t, int>> rows = table_rows(sound_mode);
        const uint8_t first = sound_mode.split_codes.front(), last = sound_mode.split_codes.back();
        ASSERT_NE(first, last);
        ASSERT_NE(last, 0xFF);
        qrtest::ModelDesc twice = sound;
        mode_of(twice, key).split_codes.back() = first;
        for (const int rasters : {200, 361, 701, 1003, 1500}) {
            SCOPED_TRACE(testing::Message() << "mode " << std::hex << key << std::dec << ", " << rasters << " rasters");
            qrtest::DotPage pg(R::kModes[0].planes, rasters, 72);
            std::mt19937 rng(++seed);
            for (uint8_t &v : pg.v) v = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
            qrtest::EngineJobSetup j;
            j.key = key;
            const qrtest::EnginePageRun kept =
                qrtest::run_engine_page(qrtest::write_model_resource(sound), j, pg, R::kModes[0].halftone_inks);
            ASSERT_EQ(kept.status, 0);
            const ReadBack once = read_split_page(sound_mode, kept.stream, kept.start, rows, pg);
            EXPECT_EQ(once.twice + once.lost + once.wrong, 0u);
            // What the table with a code given twice sends: the last row under the first row's code.
            const ReadBack doubled =
                read_split_page(sound_mode, resent_under(kept.stream, last, first), kept.start, rows, pg);
            EXPECT_GT(doubled.twice, 0u);
            EXPECT_GT(doubled.lost, 0u);
            const qrtest::EnginePageRun refused =
                qrtest::run_engine_page(qrtest::write_model_resource(twice), j, pg, R::kModes[0].halftone_inks);
            EXPECT_EQ(refused.status, irac::MLE_ERR_UNIT);
            EXPECT_EQ(refused.leaked, 0u);
            qrtest::StreamDecoder d;
            if (d.decode(refused.stream)) {
                for (const auto &[colour, plane] : d.planes()) EXPECT_TRUE(plane.rows.empty()) << "colour " << colour;
            }
            if (rasters > 701) continue;
            for (const auto &edit : {std::function<void(qrtest::ModeDesc &)>(swap_first_line),
                                     std::function<void(qrtest::ModeDesc &)>(rotate_codes)}) {
                qrtest::ModelDesc m = sound;
                edit(mode_of(m, key));
                const qrtest::EnginePageRun run =
                    qrtest::run_engine_page(qrtest::write_model_resource(m), j, pg, R::kModes[0].halftone_inks);
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.leaked, 0u);
                const ReadBack r = read_split_page(sound_mode, run.stream, run.start, table_rows(mode_of(m, key)), pg);
                EXPECT_EQ(r.twice + r.lost + r.wrong, 0u);
            }
        }
    }
}

namespace {

// The ink-change table's printer code for host ink `input` made `output`.
void change_ink(qrtest::ModelDesc &m, uint8_t input, uint8_t output)
{
    for (size_t i = 0; i < m.ink_change_input.size(); ++i)
        if (m.ink_change_input[i] == input) m.ink_change_output[i] = output;
}

// The printer code each plane of a page of host inks `inputs` goes out under, through the model's
// ink-change table (its first entry of the ink).
std::vector<uint8_t> printer_codes(const qrtest::ModelDesc &m, const std::vector<uint8_t> &inputs)
{
    std::vector<uint8_t> codes;
    for (const uint8_t ink : inputs) {
        const auto at = std::find(m.ink_change_input.begin(), m.ink_change_input.end(), ink);
        EXPECT_NE(at, m.ink_change_input.end()) << "ink " << int(ink);
        codes.push_back(at == m.ink_change_input.end() ? 0
                                                       : m.ink_change_output[size_t(at - m.ink_change_input.begin())]);
    }
    return codes;
}

// What the printer knows of the colour mode's lines: each line's code prints on the line's colour;
// on the two-head model the second head's codes too, on the same colours, the rasters below that
// head's first nozzle.
std::map<uint8_t, std::pair<uint8_t, int>> line_rows(bool two_heads)
{
    using T = qrtest::SampleTwoHeads;
    std::map<uint8_t, std::pair<uint8_t, int>> rows;
    for (int line = 0; line < R::kNozzleLines; ++line) {
        rows[R::kLineCodes[line]] = {R::kLineCodes[line], 0};
        if (two_heads) rows[T::kHeadOneCodes[line]] = {R::kLineCodes[line], T::kHeadOneFirst};
    }
    return rows;
}

// A page whose planes may share a colour (the host sent one ink twice), read back: on every raster
// each colour prints every dot of each of its planes (a dot two of them ink is printed for both),
// its picture holds the dots of its planes and no other, and nothing prints off the page. Empty
// when so, else the first difference.
std::string shared_colour_differences(const qrtest::ModeDesc &mode, const Bytes &engine_stream, int32_t start,
                                      const std::map<uint8_t, std::pair<uint8_t, int>> &rows, const qrtest::DotPage &pg,
                                      const std::vector<uint8_t> &colours)
{
    const Bytes stream = with_job_units(mode, engine_stream);
    qrtest::DecoderOptions opt;
    opt.start_position = start;
    opt.nozzle_pitch = 0;
    opt.dot_step = 0;
    opt.record_lines = true;
    qrtest::StreamDecoder d(opt);
    if (!d.decode(stream)) return "not decoded: " + d.error();
    std::map<std::pair<int, int64_t>, uint64_t> printed; // (colour, raster): dots
    std::map<uint8_t, qrtest::DotPlane> pictures;
    for (const qrtest::PrintedLine &l : d.printed_lines()) {
        const auto row = rows.find(l.colour);
        if (row == rows.end()) return "colour " + std::to_string(l.colour) + " is no line of the head";
        printed[{row->second.first, l.raster + row->second.second}] += l.dots;
    }
    for (const auto &[colour, plane] : d.planes()) {
        const auto row = rows.find(colour);
        if (row == rows.end()) return "colour " + std::to_string(colour) + " is no line of the head";
        qrtest::DotPlane &to = pictures[row->second.first];
        for (const auto &[y, dots] : plane.rows) {
            std::vector<uint8_t> &dst = to.rows[y + row->second.second];
            if (dst.size() < dots.size()) dst.resize(dots.size(), 0);
            for (size_t x = 0; x < dots.size(); ++x)
                if (dots[x]) dst[x] = dots[x];
        }
    }
    for (const uint8_t colour : std::set<uint8_t>(colours.begin(), colours.end())) {
        const auto picture = pictures.find(colour);
        for (int y = 0; y < pg.rasters; ++y) {
            uint64_t dots = 0;
            for (int x = 0; x < pg.dots; ++x) {
                const uint8_t got = picture == pictures.end() ? 0 : picture->second.get(x, y);
                bool inked = false, one_of = false;
                for (int p = 0; p < pg.planes; ++p)
                    if (colours[size_t(p)] == colour && pg.get(p, y, x)) {
                        ++dots;
                        inked = true;
                        one_of = one_of || pg.get(p, y, x) == got;
                    }
                if (inked != (got != 0) || (inked && !one_of))
                    return "colour " + std::to_string(colour) + " raster " + std::to_string(y) + " dot " +
                           std::to_string(x) + ": " + std::to_string(got);
            }
            const auto at = printed.find({colour, y});
            const uint64_t got = at == printed.end() ? 0 : at->second;
            if (got != dots)
                return "colour " + std::to_string(colour) + " raster " + std::to_string(y) + ": " +
                       std::to_string(got) + " dots printed for " + std::to_string(dots);
            if (at != printed.end()) printed.erase(at);
        }
    }
    for (const auto &[where, dots] : printed)
        if (dots) return "colour " + std::to_string(where.first) + " prints off the page";
    return "";
}

} // namespace

// An ink-change table that gives two of the host's inks one printer code sends both planes under
// it: the scheduler puts both on that code's nozzle line, whose nozzles print each raster for both
// commands of a pass, so the dots of one ink are printed twice where the other inks them and lost
// from their own colour. Read back through the lines the printer has, the stream such a table makes
// (the sound table's stream with ink 2's commands sent under ink 1's code) doubles and loses dots
// at every length; the library refuses the table when the page starts, and so one that gives every
// ink one code. A page of the same table without ink 2 prints, tables that swap or rotate the codes
// print every dot once in the colours they give, and a host that sends one ink twice (two planes of
// one ink, each printed once under its code) prints as it asks. So on a split mode too, whose
// lines' rows go out under the split table's codes for the line.
TEST(IcmModelRefusals, InkChangeTablesThatGiveTwoInksOneCodeAreRefused)
{
    using PF = qrtest::SamplePassForms;
    using T = qrtest::SampleTwoHeads;
    struct InkMode {
        const char *name;
        bool two_heads;
        uint32_t key;
    };
    // The five modes, and a split mode (whose lines' rows go out under the split table's codes).
    const InkMode modes[] = {
        {"colour 600 x 600", false, R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 0)},
        {"colour 1200 x 1200", false, R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[2].engine_key_1, 0)},
        {"14-byte raw lines (0x70)", false, PF::key(PF::kModes[0])},
        {"coded blocks (0x71)", false, PF::key(PF::kModes[1])},
        {"two heads (0x66)", true, T::key()},
        {"split kind 1 (0x73)", false, PF::key(PF::kModes[3])},
    };
    const std::vector<uint8_t> inks(R::kModes[0].halftone_inks, R::kModes[0].halftone_inks + R::kModes[0].planes);
    ASSERT_EQ(inks, (std::vector<uint8_t>{1, 2, 3, 0}));
    uint32_t seed = 8200;
    for (const InkMode &im : modes) {
        const qrtest::ModelDesc sound =
            im.two_heads ? qrtest::sample_two_head_model_desc() : qrtest::sample_engine_model_desc();
        const qrtest::ModeDesc &mode = mode_of(const_cast<qrtest::ModelDesc &>(sound), im.key);
        const bool split = mode.split_count > 1;
        const std::map<uint8_t, std::pair<uint8_t, int>> rows = split ? table_rows(mode) : line_rows(im.two_heads);
        const std::vector<uint8_t> colours = printer_codes(sound, inks);
        // The codes of the raster commands that carry the line of a printer code: the code, the
        // second head's code of its line, or the split table's codes of the line's rows.
        const auto commands = [&](uint8_t code) {
            const size_t line =
                size_t(std::find(std::begin(R::kLineCodes), std::end(R::kLineCodes), code) - std::begin(R::kLineCodes));
            std::vector<uint8_t> out;
            if (split) {
                const size_t k = size_t(std::find(mode.pol_colours.begin(), mode.pol_colours.end(), code) -
                                        mode.pol_colours.begin());
                for (size_t s = 0; s < size_t(mode.split_count); ++s)
                    out.push_back(mode.split_codes.at(k * size_t(mode.split_count) + s));
            } else {
                out.push_back(code);
                if (im.two_heads) out.push_back(T::kHeadOneCodes[line]);
            }
            return out;
        };
        // Ink 2 under ink 1's code, and every ink under it.
        qrtest::ModelDesc two = sound, all = sound;
        change_ink(two, 2, colours[0]);
        for (const uint8_t ink : inks) change_ink(all, ink, colours[0]);
        // What the old code sent for them: the sound stream with those commands under ink 1's code.
        const auto resent = [&](const Bytes &stream, const std::vector<uint8_t> &moved) {
            Bytes out = stream;
            for (const uint8_t code : moved)
                for (size_t i = 0; i < commands(code).size(); ++i)
                    out = resent_under(out, commands(code)[i], commands(colours[0]).at(i));
            return out;
        };
        for (const int rasters : {200, 701, 1500}) {
            SCOPED_TRACE(testing::Message() << im.name << ", " << rasters << " rasters");
            qrtest::DotPage pg(R::kModes[0].planes, rasters, 72);
            std::mt19937 rng(++seed);
            for (uint8_t &v : pg.v) v = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
            qrtest::EngineJobSetup j;
            j.key = im.key;
            const qrtest::EnginePageRun kept =
                qrtest::run_engine_page(qrtest::write_model_resource(sound), j, pg, inks.data());
            ASSERT_EQ(kept.status, 0);
            const ReadBack once = read_split_page(mode, kept.stream, kept.start, rows, pg, colours);
            EXPECT_EQ(once.twice + once.lost + once.wrong, 0u);
            const struct {
                const char *name;
                const qrtest::ModelDesc &model;
                std::vector<uint8_t> moved;
            } refused_tables[] = {
                {"ink 2 under ink 1's code", two, {colours[1]}},
                {"every ink under ink 1's code", all, {colours[1], colours[2], colours[3]}},
            };
            for (const auto &t : refused_tables) {
                SCOPED_TRACE(t.name);
                // The fault is real: read back, its stream doubles dots and loses others.
                const Bytes doubled_stream = resent(kept.stream, t.moved);
                const ReadBack doubled = read_split_page(mode, doubled_stream, kept.start, rows, pg, colours);
                EXPECT_GT(doubled.twice, 0u);
                EXPECT_GT(doubled.lost, 0u);
                const qrtest::EnginePageRun refused =
                    qrtest::run_engine_page(qrtest::write_model_resource(t.model), j, pg, inks.data());
                EXPECT_EQ(refused.status, irac::MLE_ERR_UNIT);
                EXPECT_EQ(refused.leaked, 0u);
                // Printed all the same, it is the stream read back above.
                if (refused.status == 0) {
                    EXPECT_EQ(refused.stream, doubled_stream);
                }
                qrtest::StreamDecoder d;
                if (d.decode(refused.stream)) {
                    for (const auto &[colour, plane] : d.planes())
                        EXPECT_TRUE(plane.rows.empty()) << "colour " << int(colour);
                }
            }
            // Kept: the edited table on a page without ink 2; tables that swap two codes or rotate
            // them over the four inks; the sound table with ink 1 sent twice (in place of black).
            qrtest::ModelDesc swapped = sound, rotated = sound;
            change_ink(swapped, 1, colours[1]);
            change_ink(swapped, 2, colours[0]);
            for (size_t i = 0; i < inks.size(); ++i) change_ink(rotated, inks[i], colours[(i + 1) % inks.size()]);
            const std::vector<uint8_t> without_2 = {1, 3, 0}, ink_1_twice = {1, 2, 3, 1};
            const struct {
                const char *name;
                const qrtest::ModelDesc &model;
                const std::vector<uint8_t> &inputs;
            } kept_tables[] = {
                {"ink 2 under ink 1's code, a page without ink 2", two, without_2},
                {"codes of inks 1 and 2 swapped", swapped, inks},
                {"codes rotated over the inks", rotated, inks},
                {"ink 1 sent twice", sound, ink_1_twice},
            };
            for (const auto &t : kept_tables) {
                SCOPED_TRACE(t.name);
                qrtest::DotPage page(int(t.inputs.size()), rasters, 72);
                for (uint8_t &v : page.v) v = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
                const qrtest::EnginePageRun run =
                    qrtest::run_engine_page(qrtest::write_model_resource(t.model), j, page, t.inputs.data());
                EXPECT_EQ(run.status, 0);
                EXPECT_EQ(run.leaked, 0u);
                EXPECT_EQ(shared_colour_differences(mode, run.stream, run.start, rows, page,
                                                    printer_codes(t.model, t.inputs)),
                          "");
            }
        }
    }
}

namespace {

// The walk the page start makes of a mode's passes stops short of a verdict nowhere: a page is
// either refused before its first pass or printed whole. A mode of one of the models, edited, with
// the host's inks of its page and how its stream is read back against the page (empty when every
// dot lies once at its place, else the first difference).
struct Unfollowed {
    const char *name;
    std::function<Printed()> make;
    int32_t code; // 0: printed whole
    // Planes on one line ink no common dot (the line prints them all), else every plane its own dots.
    bool disjoint_lines = false;
    // Reads a split mode's rows back through its table.
    bool split_rows = false;
    std::vector<int> lengths = {200, 701, 1500};
};

struct Outcome {
    int32_t status = 0;
    bool started = false; // the page start took the page
    size_t commands = 0;  // raster commands in the stream
    size_t leaked = 0;
    std::string differences;
};

Outcome print_unfollowed(const Unfollowed &u, const Printed &p, int rasters, uint32_t seed)
{
    const int planes = int(p.inputs.size());
    qrtest::DotPage pg(planes, rasters, 72);
    std::mt19937 rng(seed);
    for (int pl = 0; pl < planes; ++pl)
        for (int y = 0; y < rasters; ++y)
            for (int x = 0; x < pg.dots; ++x)
                if ((!u.disjoint_lines || (x + y) % planes == pl) && rng() % 3 == 0)
                    pg.at(pl, y, x) = static_cast<uint8_t>(1 + rng() % 3);
    Outcome out;
    qrtest::EngineJobSetup j;
    j.key = p.key;
    j.after_start_page = [&out](void *) {
        out.started = true;
        return 0;
    };
    const qrtest::EnginePageRun run =
        qrtest::run_engine_page(qrtest::write_model_resource(p.model), j, pg, p.inputs.data());
    out.status = run.status;
    out.leaked = run.leaked;
    qrtest::ModeDesc &mode = mode_of(const_cast<qrtest::ModelDesc &>(p.model), p.key);
    if (u.split_rows) {
        if (run.status != 0) return out;
        const ReadBack back = read_split_page(mode, run.stream, run.start, table_rows(mode), pg);
        if (back.twice || back.lost || back.wrong)
            out.differences = std::to_string(back.lost) + " dots lost, " + std::to_string(back.twice) + " twice, " +
                              std::to_string(back.wrong) + " wrong";
        return out;
    }
    qrtest::DecoderOptions opt;
    opt.start_position = run.start;
    opt.nozzle_pitch = 0;
    opt.dot_step = 0;
    qrtest::StreamDecoder d(opt);
    if (!d.decode(with_job_units(mode, run.stream))) {
        out.differences = "not decoded: " + d.error();
        return out;
    }
    out.commands = d.heads().size();
    if (run.status != 0) return out;
    // The page each decoded colour should hold: its planes' dots.
    std::vector<uint8_t> colours;
    for (const auto &[colour, plane] : p.outputs)
        if (std::find(colours.begin(), colours.end(), colour) == colours.end()) colours.push_back(colour);
    qrtest::DotPage want(int(colours.size()), rasters, pg.dots);
    for (const auto &[colour, plane] : p.outputs) {
        const int c = int(std::find(colours.begin(), colours.end(), colour) - colours.begin());
        for (int y = 0; y < rasters; ++y)
            for (int x = 0; x < pg.dots; ++x)
                if (pg.get(plane, y, x)) want.at(c, y, x) = pg.get(plane, y, x);
    }
    out.differences = p.lower_head_first >= 0 ? qrtest::page_differences(qrtest::merged_heads(d, p.lower_head_first),
                                                                         want, colours.data(), 0)
                                              : qrtest::page_differences(d, want, colours.data(), 0);
    return out;
}

// The head-overlap model's mode, its unit edited.
Printed head_overlap_mode(const qrtest::SampleHeadOverlapMasks::Mode &mode,
                          std::function<void(std::vector<qrtest::LayerDesc> &)> edit)
{
    using O = qrtest::SampleHeadOverlapMasks;
    qrtest::ModelDesc m = qrtest::sample_head_overlap_model_desc();
    for (qrtest::UnitDesc &u : m.units)
        if (u.key1 == O::kUnitKey) edit(u.layers);
    Printed p = colour_mode(std::move(m), O::key(mode));
    p.lower_head_first = O::kLowerHeadFirstNozzle;
    return p;
}

// The colour mode at 600 x 600 (high speed) with the layered-halftone section: `layers` layers,
// every nozzle of every line printing halftone layer `index`.
Printed halftone_index(int16_t index, int16_t layers = 1)
{
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    qrtest::ModeDesc &d = mode_of(m, weave_key(0));
    for (qrtest::PerSourceDesc &source : d.sources) source.mode_flags |= 1u << 16;
    d.lht_layers = layers;
    d.lht_boundaries.assign(size_t(d.nozzle_lines), std::vector<int16_t>(size_t(layers), 0));
    d.lht_indexes.assign(size_t(d.nozzle_lines), std::vector<int16_t>(size_t(layers), index));
    return colour_mode(std::move(m), weave_key(0));
}

// The line-sharing mode on a page of the host's inks `inks`: each plane prints on the line of its
// entry of the line-sharing table.
Printed sharing_page(std::vector<uint8_t> inks)
{
    using S = qrtest::SampleLineSharing;
    Printed p{qrtest::sample_engine_model_desc(), S::key(S::kEngineKey), std::move(inks), {}};
    for (size_t i = 0; i < p.inputs.size(); ++i)
        for (const S::Entry &e : S::kTable)
            if (e.plane == p.inputs[i]) p.outputs.push_back({e.line, int(i)});
    return p;
}

// The first split mode with `rows` staggered rows a line, each with a code of its own, printed one
// pass a head length: a row's nozzles lie `rows` rasters apart.
Printed split_rows(int16_t rows)
{
    using PF = qrtest::SamplePassForms;
    const PF::Mode &f = PF::kModes[3];
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    qrtest::ModeDesc &d = mode_of(m, PF::key(f));
    d.split_count = rows;
    d.split_codes.clear();
    for (int line = 0; line < d.nozzle_lines; ++line)
        for (int row = 0; row < rows; ++row) d.split_codes.push_back(static_cast<uint8_t>(0x20 + line * 32 + row));
    const int16_t nozzles = static_cast<int16_t>(R::kHeadNozzles * rows);
    for (qrtest::UnitDesc &u : m.units)
        if (u.key1 == 0x7000u + uint32_t(f.engine_key_0)) {
            u.layers.resize(1);
            u.layers[0].feeds = {nozzles};
            u.layers[0].ranges = {{0, nozzles}};
            u.top_offset = 0;
        }
    for (qrtest::CommandDesc &c : m.commands)
        if (c.key == PF::key(f)) {
            c.head_height.assign(c.head_height.size(), static_cast<uint32_t>(nozzles));
            c.vertical_divisor = static_cast<int16_t>(PF::resolution(f).y / rows);
        }
    return colour_mode(std::move(m), PF::key(f));
}

// The eight-ink mode at 600 x 600 (high speed) with a halftone layer for every nozzle of the head:
// nozzle n prints layer n (`first` for nozzle 0), one pass a raster, so that every raster passes
// under every nozzle once. Eight inks of 180 layers are more lines than one walk holds.
Printed layer_per_nozzle(int16_t first)
{
    using E = qrtest::SampleEightInk;
    constexpr uint32_t kUnit = 0x4A;
    qrtest::ModelDesc m = qrtest::sample_engine_model_desc();
    const uint32_t key = R::engine_key(E::kEngineKey, R::kResolutions[0].engine_key_1, 1);
    qrtest::ModeDesc &d = mode_of(m, key);
    for (qrtest::PerSourceDesc &source : d.sources) {
        source.mode_flags |= 1u << 16;
        source.unit_refs = {{kUnit, 0}};
    }
    d.lht_layers = R::kHeadNozzles;
    std::vector<int16_t> bounds, indexes;
    for (int16_t n = 0; n < R::kHeadNozzles; ++n) {
        bounds.push_back(n);
        indexes.push_back(n == 0 ? first : n);
    }
    d.lht_boundaries.assign(size_t(d.nozzle_lines), bounds);
    d.lht_indexes.assign(size_t(d.nozzle_lines), indexes);
    qrtest::UnitDesc u;
    u.key1 = kUnit;
    u.pitch = 1;
    u.top_offset = R::kHeadNozzles - 1;
    u.footer = {{1}, {0}, {0}, {0}};
    qrtest::LayerDesc l;
    l.kind = 1;
    l.feeds = {1};
    l.ranges = {{0, R::kHeadNozzles}};
    l.hpos = {1};
    l.hpos2 = {1};
    u.layers = {l};
    m.units.push_back(u);
    Printed p{std::move(m), key, std::vector<uint8_t>(std::begin(E::kInks), std::end(E::kInks)), {}};
    for (int i = 0; i < E::kPlanes; ++i) p.outputs.push_back({E::kInks[i], i});
    return p;
}

} // namespace

// Models that take the page start's walk of the passes where a print cannot be counted as it would
// go out: the page is refused (249) before its first pass, or it prints every dot once (read back
// by the independent decoder). A head that no layer gives an offset (the output loop has no
// sub-raster to print it from); a halftone layer the page has none of; planes the line-sharing
// slots leave out (a group present only through its members, a member before its group, a
// column's rows all taken); split tables of more rows than the walk tells; more lines than one
// walk holds (judged a share at a time: each halftone layer of a plane is printed once, as on two
// layers).
TEST(IcmModelRefusals, ModelsTheWalkCannotFollowAreRefusedOrPrintWhole)
{
    using O = qrtest::SampleHeadOverlapMasks;
    const auto without_offset_layer = [](std::vector<qrtest::LayerDesc> &layers) { layers.resize(1); };
    const auto kept = [](std::vector<qrtest::LayerDesc> &) {};
    const Unfollowed rows[] = {
        {"head overlap, word masks", [&] { return head_overlap_mode(O::kModes[0], kept); }, 0},
        {"head overlap, word masks, no head-overlap layer",
         [&] { return head_overlap_mode(O::kModes[0], without_offset_layer); }, irac::MLE_ERR_UNIT},
        {"head overlap, gradation rows, no head-overlap layer",
         [&] { return head_overlap_mode(O::kModes[1], without_offset_layer); }, irac::MLE_ERR_UNIT},
        {"head overlap, shifted rows, no head-overlap layer",
         [&] { return head_overlap_mode(O::kModes[2], without_offset_layer); }, irac::MLE_ERR_UNIT},
        {"two heads, no head-overlap layer",
         [] {
             qrtest::ModelDesc m = qrtest::sample_two_head_model_desc();
             for (qrtest::UnitDesc &u : m.units)
                 if (u.key1 == qrtest::SampleTwoHeads::kUnitKey) u.layers.resize(1);
             return colour_mode(std::move(m), qrtest::SampleTwoHeads::key());
         },
         irac::MLE_ERR_UNIT},
        {"one halftone layer, index 0", [] { return halftone_index(0); }, 0},
        {"one halftone layer, index 1", [] { return halftone_index(1); }, irac::MLE_ERR_UNIT},
        {"one halftone layer, index 2", [] { return halftone_index(2); }, irac::MLE_ERR_UNIT},
        {"two halftone layers, every nozzle layer 0", [] { return halftone_index(0, 2); }, irac::MLE_ERR_UNIT},
        {"line sharing, inks 1 2 3 0",
         [] {
             return sharing_page({1, 2, 3, 0});
         },
         0, true},
        {"line sharing, inks 3 0",
         [] {
             return sharing_page({3, 0});
         },
         0, true},
        {"line sharing, inks 2 0: members only",
         [] {
             return sharing_page({2, 0});
         },
         irac::MLE_ERR_UNIT, true},
        {"line sharing, inks 2 1: a member first",
         [] {
             return sharing_page({2, 1});
         },
         irac::MLE_ERR_UNIT, true},
        {"line sharing, inks 1 2 2: rows taken",
         [] {
             return sharing_page({1, 2, 2});
         },
         irac::MLE_ERR_UNIT, true},
        {"split table of 2 rows", [] { return split_rows(2); }, 0, false, true},
        {"split table of 30 rows", [] { return split_rows(30); }, 0, false, true},
        {"split table of 32 rows", [] { return split_rows(32); }, irac::MLE_ERR_UNIT, false, true},
        // Every raster passes under all 180 nozzles of eight lines (the costliest pages): two
        // short lengths.
        {"180 halftone layers on eight inks", [] { return layer_per_nozzle(0); }, 0, false, false, {200, 361}},
        {"180 halftone layers on eight inks, layer 0 printed by none",
         [] { return layer_per_nozzle(1); },
         irac::MLE_ERR_UNIT,
         false,
         false,
         {200, 361}},
        {"400 halftone layers, every nozzle layer 0", [] { return halftone_index(0, 400); }, irac::MLE_ERR_UNIT},
        {"400 halftone layers, every nozzle layer 1", [] { return halftone_index(1, 400); }, irac::MLE_ERR_UNIT},
    };
    for (const Unfollowed &row : rows) {
        const Printed p = row.make();
        for (const int rasters : row.lengths) {
            SCOPED_TRACE(std::string(row.name) + ", " + std::to_string(rasters) + " rasters");
            const Outcome o = print_unfollowed(row, p, rasters, 5500 + uint32_t(rasters));
            EXPECT_EQ(o.status, row.code);
            EXPECT_EQ(o.leaked, 0u);
            if (o.status != 0) {
                EXPECT_FALSE(o.started) << "refused after the page start";
                EXPECT_EQ(o.commands, 0u) << "refused after raster commands";
            } else {
                EXPECT_EQ(o.differences, "");
            }
        }
    }
}

// The output loop does not take a head the pass gives no sub-raster to print from as blank: a
// pass whose lower head stands at offset 0 or past the mode's sub-rasters (its head-overlap layer
// changed under a page the start judged sound) fails with 249, and no dot of that head goes out.
TEST(IcmModelRefusals, APassWhoseHeadHasNoSubRasterFails)
{
    using O = qrtest::SampleHeadOverlapMasks;
    const qrtest::ModelDesc m = qrtest::sample_head_overlap_model_desc();
    qrtest::DotPage pg(R::kModes[0].planes, 400, 72);
    std::mt19937 rng(5600);
    for (uint8_t &d : pg.v) d = rng() % 3 == 0 ? static_cast<uint8_t>(1 + rng() % 3) : 0;
    for (const int16_t offset : {0, 2, -1}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        qrtest::EngineJobSetup j;
        j.key = O::key(O::kModes[1]);
        j.after_start_page = [offset](void *h) {
            irac::Schedule &s = static_cast<irac::IcmInstance *>(h)->scheduler->schedule;
            for (int32_t i = 0; i < s.unit.layer_count; ++i)
                if (s.layer_array[i].kind == 20 + 16)
                    for (int32_t k = 0; k < s.layer_array[i].hpos_count; ++k) s.layer_array[i].hpos[k] = offset;
            return 0;
        };
        const qrtest::EnginePageRun run =
            qrtest::run_engine_page(qrtest::write_model_resource(m), j, pg, R::kModes[0].halftone_inks);
        EXPECT_EQ(run.status, irac::MLE_ERR_UNIT);
        EXPECT_EQ(run.leaked, 0u);
        qrtest::DecoderOptions opt;
        opt.start_position = run.start;
        qrtest::StreamDecoder d(opt);
        ASSERT_TRUE(d.decode(run.stream)) << d.error();
        for (const auto &[colour, plane] : d.planes()) {
            if (colour & O::kLowerHeadCodeBit) {
                EXPECT_TRUE(plane.rows.empty()) << "colour " << int(colour);
            }
        }
    }
}
