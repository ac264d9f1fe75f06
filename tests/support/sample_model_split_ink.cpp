/*
 * Appends a copied colour mode, its command block and a new weave unit to a model, altering the
 * copies so that every nozzle line prints two colours. The mode to copy must already be in m; if
 * the copy fails, nothing is appended. Each paper source of the new mode finds the unit through
 * kUnitKey.
 */
#include "support/sample_model_split_ink.h"

#include "support/sample_model_copy.h"

namespace qrtest {

void add_split_ink_mode(ModelDesc &m)
{
    using R = SampleResource;
    using S = SampleSplitInk;
    ModeDesc d;
    CommandDesc c;
    if (!copy_sample_mode(
            m, R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[S::kResolution].engine_key_1, S::kSpeed),
            S::key(), d, c))
        return;
    for (PerSourceDesc &source : d.sources) {
        source.mode_flags |= 1u << 9;
        source.unit_refs = {{S::kUnitKey, 0}};
    }
    d.split_value = 1;
    d.split_count = S::kSplit;
    d.split_codes.clear();
    for (int line = 0; line < R::kNozzleLines; ++line) {
        d.split_codes.push_back(R::kLineCodes[line]);
        d.split_codes.push_back(S::kSecondCodes[line]);
    }
    c.head_height.assign(c.head_height.size(), static_cast<uint32_t>(S::kVirtualNozzles));
    // A raster command carries one colour of a line, whose nozzles lie kSplit rasters apart: its
    // rows are that far apart on paper (ESC ( D).
    c.vertical_divisor = static_cast<int16_t>(c.vertical_divisor / S::kSplit);

    UnitDesc u;
    u.key1 = S::kUnitKey;
    u.pitch = 1;
    u.top_offset = S::kOverlap;
    u.footer = {{1}, {0}, {0}, {0}};
    auto layer = [](int16_t kind, int16_t first, int16_t end, bool masked) {
        LayerDesc l;
        l.kind = kind;
        l.feeds = {S::kVirtualNozzles - S::kOverlap};
        l.ranges = {{first, end}};
        l.hpos = {1};
        l.hpos2 = {1};
        if (masked) l.mask_index = {0};
        return l;
    };
    // With 360 virtual nozzles the feed is 356, so nozzles [356, 360) of one pass meet [0, 4) of
    // the next on the same rasters.
    u.layers = {layer(1, 0, S::kVirtualNozzles, false), layer(3, 0, S::kOverlap, true),
                layer(4, S::kVirtualNozzles - S::kOverlap, S::kVirtualNozzles, true)};

    m.modes.push_back(d);
    m.commands.push_back(c);
    m.units.push_back(u);
}

} // namespace qrtest
