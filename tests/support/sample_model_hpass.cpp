/*
 * Clones the four-ink mode and its command block, found by one shared key, and points the clone at
 * a new unit whose single layer feeds half a head per pass.
 */
#include "support/sample_model_hpass.h"

#include <algorithm>

namespace qrtest {

void add_horizontal_pass_mode(ModelDesc &m)
{
    using R = SampleResource;
    using H = SampleHorizontalPasses;
    const R::Resolution &res = R::kResolutions[H::kResolution];
    const uint32_t colour = R::engine_key(R::kModes[0].engine_key_0, res.engine_key_1, 1);
    const auto mode = std::find_if(m.modes.begin(), m.modes.end(), [&](const ModeDesc &d) { return d.key == colour; });
    const auto command =
        std::find_if(m.commands.begin(), m.commands.end(), [&](const CommandDesc &c) { return c.key == colour; });
    // Nothing has been appended yet, so a model lacking either is left unchanged.
    if (mode == m.modes.end() || command == m.commands.end()) return;

    ModeDesc d = *mode;
    d.key = H::key();
    d.overlap_count = H::kOverlapCount;
    // The new unit's layer has no mask index, so the copied mask tables go.
    d.mask_defs.clear();
    d.pol_index_table.clear();
    for (PerSourceDesc &source : d.sources) source.unit_refs = {{H::kUnitKey, 0}};
    CommandDesc c = *command;
    c.key = H::key();
    c.pass_horizontal_resolution = static_cast<int16_t>(res.x); // one pass dot per page column
    c.head_height.assign(c.head_height.size(), static_cast<uint32_t>(R::kHeadNozzles * H::kPitch));

    // The first pass lies half a head above the page, so the top rasters also get both passes.
    UnitDesc u;
    u.key1 = H::kUnitKey;
    u.pitch = H::kPitch;
    u.top_offset = H::kFeed;
    u.footer = {{1}, {0}, {0}, {0}};
    LayerDesc normal;
    normal.kind = 1;
    normal.feeds = {H::kFeed};
    normal.ranges = {{0, static_cast<int16_t>(R::kHeadNozzles)}};
    // Passes take 1 and 2 in turn; with a half-head feed, a raster under one pass's upper half lay
    // under the previous pass's lower half, so it gets both.
    normal.hpos = {1, 2};
    normal.hpos2 = {1};
    u.layers = {normal};

    m.modes.push_back(d);
    m.commands.push_back(c);
    m.units.push_back(u);
}

} // namespace qrtest
