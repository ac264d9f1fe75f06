#include "support/sample_model_ftrans_masks.h"

#include <iterator>

#include "support/sample_model_copy.h"

namespace qrtest {

namespace {

using F = SampleFtransMasks;

LayerDesc layer(int16_t kind, int16_t feed, int16_t first, int16_t end, int32_t first_top, int32_t last_top,
                int16_t mask = -1)
{
    LayerDesc l;
    l.kind = kind;
    l.first_top = first_top;
    l.last_top = last_top;
    l.feeds = {feed};
    l.ranges = {{first, end}};
    l.hpos = {1};
    l.hpos2 = {1};
    if (mask >= 0) l.mask_index = {mask};
    return l;
}

// A pattern-set definition of `rows` rows (0: the schedule's) of 8-byte rows.
MaskDefDesc set_def(int set, int16_t rows)
{
    MaskDefDesc d;
    d.kind = 0x200;
    d.value_count = rows;
    d.set_value = 8;
    d.set_b = static_cast<uint8_t>(set);
    return d;
}

UnitDesc unit()
{
    UnitDesc u;
    u.key1 = F::kUnitKey;
    u.pitch = 1;
    u.top_offset = F::kOverlap;
    u.flags = 0x10; // F-trans overlap sizes from the normal layer
    u.ftrans = {{F::kFeed}, {0}, {0}, {0}};
    u.footer = {{F::kFeed}, {0}, {F::kFeed}, {0}};
    const int16_t n = F::kNozzles, o = F::kOverlap;
    // The order counts where two layers mark the same nozzles of a pass: the footer and F-trans
    // passes mark their ranges before the overlaps are taken out of them.
    u.layers = {
        layer(1, F::kFeed, 0, n, 0, -2 * F::kFeed),          // normal, two feeds above the anchor
        layer(3, F::kFeed, 0, o, 0, -2 * F::kFeed, 0),       // the weave's first mask
        layer(5, F::kFeed, 0, F::kFeed, 0, 0),               // dummy head: the rasters each pass owns
        layer(2, F::kTransFeed, 0, F::kFeed, -F::kFeed, -1), // footer, from the anchor
        layer(10, F::kTransFeed, 0, n, -F::kFeed, -1),       // F-trans, a feed above it
        layer(12, F::kTransFeed, 0, n, -F::kFeed, -1, 1),    // F-trans overlap: index 1
        layer(4, F::kFeed, static_cast<int16_t>(n - o), n, 0, -2 * F::kFeed, 0), // the weave's second mask
    };
    return u;
}

// The overlap-priority mode's unit: the F-trans unit with the priority layer, whose one pass
// (its first and last tops a raster apart) the schedule moves onto the last normal pass.
UnitDesc priority_unit()
{
    UnitDesc u = unit();
    u.key1 = F::kPriorityUnitKey;
    u.layers.push_back(layer(14, F::kFeed, static_cast<int16_t>(F::kNozzles - F::kPriorityRows), F::kNozzles, 0, 1, 0));
    return u;
}

} // namespace

void add_ftrans_mask_modes(ModelDesc &m)
{
    using R = SampleResource;
    if (static_cast<int>(m.pattern_sets.size()) != F::kSetIndex) return;
    ModelDesc::PatternSetDesc set;
    set.period = 1;
    set.row_count = 2 * F::kOverlap;
    set.rows.assign(std::begin(F::kSetRows), std::end(F::kSetRows));
    m.pattern_sets.push_back(set);

    const uint32_t colour =
        R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[F::kResolution].engine_key_1, F::kSpeed);
    for (const F::Mode &fm : {F::kModes[0], F::kModes[1], F::kPriorityMode}) {
        ModeDesc d;
        CommandDesc c;
        if (!copy_sample_mode(m, colour, F::key(fm), d, c)) return;
        const uint32_t unit_key = fm.engine_key_0 == F::kPriorityMode.engine_key_0 ? F::kPriorityUnitKey : F::kUnitKey;
        for (PerSourceDesc &source : d.sources) source.unit_refs = {{unit_key, 0}};
        if (fm.columns == F::Columns::single) {
            d.mask_defs = {set_def(0, F::kOverlap), set_def(F::kSetIndex, 0)};
            d.pol_index_table = {0, 1};
        } else {
            for (PerSourceDesc &source : d.sources) source.mode_flags |= 1u << 7;
            d.mask_defs = {set_def(0, F::kOverlap), set_def(0, 0), set_def(F::kSetIndex, 0)};
            // Rows by mask index, columns by the colour list (printer codes 1, 2, 3, 0).
            d.pol_index_table = {0, 0, 0, 0, 1, 1, 2, 2};
        }
        d.pol_index_count = 2;
        m.modes.push_back(d);
        m.commands.push_back(c);
    }
    m.units.push_back(unit());
    m.units.push_back(priority_unit());
}

} // namespace qrtest
