/*
 * Turns the sample engine model into one whose only mode drives two overlapping heads. The colour
 * mode and its command block are copied out first, then the model's lists of both are emptied and
 * the altered copies put in with a new weave unit. If the copy fails, the model is returned before
 * its heads or lists are altered here.
 */
#include "support/sample_model_two_heads.h"

#include <iterator>

#include "support/sample_model_copy.h"

namespace qrtest {

ModelDesc sample_two_head_model_desc()
{
    using R = SampleResource;
    using T = SampleTwoHeads;
    ModelDesc m = sample_engine_model_desc();
    ModeDesc d;
    CommandDesc c;
    if (!copy_sample_mode(m, R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[T::kResolution].engine_key_1, 1),
                          T::key(), d, c))
        return m;
    m.head_nozzles = {T::kHeadNozzles, T::kHeadNozzles};
    m.head_overlap = {T::kOverlap};
    // Only the new mode fits the two heads.
    m.modes.clear();
    m.commands.clear();

    d.pol_colours.assign(std::begin(R::kLineCodes), std::end(R::kLineCodes));
    d.pol_colours.insert(d.pol_colours.end(), std::begin(T::kHeadOneCodes), std::end(T::kHeadOneCodes));
    d.use_head = {1, 1};
    MaskDefDesc overlap;
    overlap.kind = 0x8; // rotation pattern, 31-value table
    overlap.value_count = T::kOverlap;
    d.mask_defs = {overlap};
    d.pol_index_table = {0};
    for (PerSourceDesc &source : d.sources) source.unit_refs = {{T::kUnitKey, 0}};
    // The compensation's unit table: PMC kind 1 for every virtual nozzle of every line.
    const bool gate = (m.version_a == 1 && m.version_b > 3) || m.version_a > 1;
    // The table's length follows the stacked height: 2 * 184 = 368 bytes for each nozzle line, all
    // set to 1.
    d.lnc_unit_first = write_lnc_unit_first(R::kComplementUnitValue,
                                            Bytes(size_t(2 * T::kVirtualNozzles) * size_t(d.nozzle_lines), 1), gate);
    c.head_height.assign(c.head_height.size(), static_cast<uint32_t>(T::kVirtualNozzles));

    UnitDesc u;
    u.key1 = T::kUnitKey;
    u.pitch = 1;
    u.footer = {{1}, {0}, {0}, {0}};
    LayerDesc normal;
    normal.kind = 1;
    normal.feeds = {T::kVirtualNozzles};
    normal.ranges = {{0, T::kVirtualNozzles}};
    normal.hpos = {1};
    normal.hpos2 = {1};
    // Starting from normal keeps the 184-raster feed; only the range [88, 96), the nozzles both
    // heads share, goes through mask 0.
    LayerDesc heads = normal;
    heads.kind = 20 + 16; // head 1's head-overlap layer
    heads.ranges = {{T::kHeadOneFirst, T::kHeadNozzles}};
    heads.mask_index = {0};
    u.layers = {normal, heads};

    m.modes.push_back(d);
    m.commands.push_back(c);
    m.units.push_back(u);
    return m;
}

} // namespace qrtest
