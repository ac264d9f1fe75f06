/*
 * Adds modes that print overlap rows through word-pattern or gradation masks. Each is a copy of a
 * mode and command block already in the model, given a new key and one mask definition, so the
 * source modes must be added first. The colour-mode copies come first, then the horizontal-pass
 * copies with a unit of their own, and last the model-wide tables that the gradation definitions
 * refer to.
 */
#include "support/sample_model_masks.h"

#include <algorithm>
#include <iterator>

namespace qrtest {

namespace {

// Builds one definition from the kind. Word kinds hold a single byte and ignore rows; gradation
// kinds hold one level index per overlap row.
MaskDefDesc mask_def(SamplePassMasks::Kind kind, int rows, uint8_t word = SamplePassMasks::kWordPattern)
{
    using M = SamplePassMasks;
    MaskDefDesc d;
    switch (kind) {
    case M::Kind::word_first_second:
    case M::Kind::word_parity:
        d.kind = kind == M::Kind::word_parity ? 0x10 : 0x20;
        d.values = {word};
        break;
    default:
        d.kind = 0x2; // gradation dispersion, doubled rotation amounts
        if (kind == M::Kind::gradation_shift) d.kind |= 0x2000;
        if (kind == M::Kind::gradation_pass_shift) d.kind = static_cast<int16_t>(d.kind | 0x8000);
        d.values.assign(std::begin(M::kGradRowLevels), std::end(M::kGradRowLevels));
        // Fits the list to the overlap: four rows keep levels 0, 1, 2, 3, fewer cut the list, and
        // more are filled with level 0.
        d.values.resize(static_cast<size_t>(rows), M::kGradRowLevels[0]);
        break;
    }
    return d;
}

// The horizontal-pass modes with an overlap: the horizontal-pass mode's mode and command block,
// with a unit whose first and last kOverlap nozzles are printed through the first and the second
// mask. The first pass of each sub-raster lies above the page far enough that the overlap rows of
// the first passes print only above it.
void add_horizontal_pass_mask_modes(ModelDesc &m)
{
    using H = SampleHorizontalPassMasks;
    const uint32_t from = SampleHorizontalPasses::key();
    const auto mode = std::find_if(m.modes.begin(), m.modes.end(), [&](const ModeDesc &d) { return d.key == from; });
    const auto command =
        std::find_if(m.commands.begin(), m.commands.end(), [&](const CommandDesc &c) { return c.key == from; });
    if (mode == m.modes.end() || command == m.commands.end()) return;
    for (const H::Mode &hm : H::kModes) {
        ModeDesc d = *mode;
        d.key = H::key(hm);
        d.mask_defs = {mask_def(hm.kind, H::kOverlap, H::kWordPattern)};
        d.pol_index_table = {0};
        for (PerSourceDesc &source : d.sources) source.unit_refs = {{H::kUnitKey, 0}};
        CommandDesc c = *command;
        c.key = d.key;
        m.modes.push_back(d);
        m.commands.push_back(c);
    }
    // One unit serves both modes, which refer to it by kUnitKey, so it is added once after the
    // loop.
    const int16_t n = SampleResource::kHeadNozzles;
    UnitDesc u;
    u.key1 = H::kUnitKey;
    u.pitch = SampleHorizontalPasses::kPitch;
    u.top_offset = static_cast<int16_t>(2 * H::kOverlap + H::kFeed);
    u.footer = {{1}, {0}, {0}, {0}};
    auto layer = [&](int16_t kind, int16_t first, int16_t end, bool masked) {
        LayerDesc l;
        l.kind = kind;
        l.feeds = {H::kFeed};
        l.ranges = {{first, end}};
        l.hpos = {1, 2};
        l.hpos2 = {1};
        if (masked) l.mask_index = {0};
        return l;
    };
    // The first layer spans all n nozzles unmasked; the other two name mask 0 for the first and
    // last four. Two feeds advance n - 4 rows, so nozzle n - 4 of one pass meets nozzle 0 of the
    // pass two later.
    u.layers = {layer(1, 0, n, false), layer(3, 0, H::kOverlap, true),
                layer(4, static_cast<int16_t>(n - H::kOverlap), n, true)};
    m.units.push_back(u);
}

} // namespace

void add_pass_mask_modes(ModelDesc &m)
{
    using R = SampleResource;
    using M = SamplePassMasks;
    for (const M::Mode &mm : M::kModes) {
        const R::Weave &w = R::kWeaves[mm.weave];
        // Finds the colour mode that prints on this weave: index 3 gives resolution 1 without high
        // speed, index 1 resolution 0 without it.
        const uint32_t colour =
            R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[mm.weave / 2].engine_key_1, mm.weave % 2 ? 0 : 1);
        const auto mode =
            std::find_if(m.modes.begin(), m.modes.end(), [&](const ModeDesc &d) { return d.key == colour; });
        const auto command =
            std::find_if(m.commands.begin(), m.commands.end(), [&](const CommandDesc &c) { return c.key == colour; });
        // A missing source ends the whole function, so the horizontal-pass modes and gradation
        // tables are not added either.
        if (mode == m.modes.end() || command == m.commands.end()) return;
        ModeDesc d = *mode;
        d.key = M::key(mm);
        d.mask_defs = {mask_def(mm.kind, w.overlap)};
        d.pol_index_table = {0};
        if (mm.kind == M::Kind::gradation_shift || mm.kind == M::Kind::gradation_pass_shift)
            d.colour_values.assign(std::begin(M::kColourShifts), std::end(M::kColourShifts));
        CommandDesc c = *command;
        c.key = d.key;
        m.modes.push_back(d);
        m.commands.push_back(c);
    }
    add_horizontal_pass_mask_modes(m);
    // Sets two further presence bits and keeps those already there.
    m.presence = static_cast<uint16_t>(m.presence | 0x0001 | 0x0020);
    m.grad_level_patterns.assign(std::begin(M::kGradLevels), std::end(M::kGradLevels));
    m.grad_variant_offsets.assign(std::begin(M::kGradVariants), std::end(M::kGradVariants));
}

} // namespace qrtest
