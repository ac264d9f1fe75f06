/*
 * Builds a model for two stacked heads with one mode per entry of T::kModes, which differ in how
 * the rows common to both heads are masked. One colour mode of the sample and its command block
 * serve as the pattern for all of them. The sample's own modes, commands and units are dropped,
 * and the new modes share a single weave unit. If the pattern is not found, the sample model is
 * returned as it was.
 */
#include "support/sample_model_twohead.h"

#include <algorithm>
#include <iterator>

#include "support/sample_model_masks.h"

namespace qrtest {

ModelDesc sample_two_head_model_desc()
{
    using R = SampleResource;
    using T = SampleTwoHeads;
    ModelDesc m = sample_engine_model_desc_without_compensation();
    const uint32_t colour = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 1);
    const auto mode = std::find_if(m.modes.begin(), m.modes.end(), [&](const ModeDesc &d) { return d.key == colour; });
    const auto command =
        std::find_if(m.commands.begin(), m.commands.end(), [&](const CommandDesc &c) { return c.key == colour; });
    if (mode == m.modes.end() || command == m.commands.end()) return m;
    // Copied by value because clearing the two lists below invalidates the iterators.
    const ModeDesc base = *mode;
    const CommandDesc base_command = *command;
    m.head_nozzles = {T::kHeadNozzles, T::kHeadNozzles};
    m.head_overlap = {T::kOverlap};
    m.modes.clear();
    m.commands.clear();
    for (const T::Mode &tm : T::kModes) {
        // Each mode starts again from base, so colour_values set for a rows_shifted mode do not
        // carry over to the next one.
        ModeDesc d = base;
        d.key = T::key(tm);
        d.use_head = {1, 1};
        d.pol_colours.assign(std::begin(R::kLineCodes), std::end(R::kLineCodes));
        for (uint8_t code : R::kLineCodes) d.pol_colours.push_back(static_cast<uint8_t>(code | T::kLowerHeadCodeBit));
        MaskDefDesc def;
        if (tm.kind == T::Kind::word) {
            def.kind = 0x20;
            def.values = {T::kWordPattern};
        } else {
            def.kind = tm.kind == T::Kind::rows_shifted ? 0x2 | 0x2000 : 0x2;
            // One value for each row of the overlap; the levels start over when the overlap is
            // longer than their table, row j taking level j modulo its size.
            for (int j = 0; j < T::kOverlap; ++j)
                def.values.push_back(SamplePassMasks::kGradRowLevels[j % std::size(SamplePassMasks::kGradRowLevels)]);
        }
        d.mask_defs = {def};
        d.pol_index_table = {0};
        if (tm.kind == T::Kind::rows_shifted)
            d.colour_values.assign(std::begin(SamplePassMasks::kColourShifts),
                                   std::end(SamplePassMasks::kColourShifts));
        for (PerSourceDesc &source : d.sources) source.unit_refs = {{T::kUnitKey, 0}};
        CommandDesc c = base_command;
        c.key = d.key;
        c.head_height.assign(c.head_height.size(), static_cast<uint32_t>(T::kNozzles));
        m.modes.push_back(d);
        m.commands.push_back(c);
    }

    // One pass per height of the stacked heads; the lower head's head-overlap layer serves the
    // common nozzles through mask index 0.
    UnitDesc u;
    u.key1 = T::kUnitKey;
    u.pitch = 1;
    u.footer = {{1}, {0}, {0}, {0}};
    LayerDesc normal;
    normal.kind = 1;
    normal.feeds = {static_cast<int16_t>(T::kNozzles)};
    normal.ranges = {{0, static_cast<int16_t>(T::kNozzles)}};
    normal.hpos = {1};
    normal.hpos2 = {1};
    LayerDesc overlap = normal;
    overlap.kind = 20 + 16;
    overlap.ranges = {{static_cast<int16_t>(T::kLowerHeadFirstNozzle), T::kHeadNozzles}};
    overlap.mask_index = {0};
    // This replaces the unit list instead of adding to it. The layers are then set on the stored
    // copy, since u itself is no longer part of the model.
    m.units = {u};
    m.units[0].layers = {normal, overlap};
    return m;
}

} // namespace qrtest
