#include "support/sample_model_head_overlap.h"

#include <algorithm>
#include <iterator>

#include "support/sample_model_masks.h"

namespace qrtest {

namespace {

// The engine model with only the four-ink colour mode at 600 x 600 (high speed) left, on two
// heads; its mode and command block are returned for the caller to fill in.
ModelDesc two_head_base(int16_t head_nozzles, int16_t overlap, ModeDesc *mode, CommandDesc *command)
{
    using R = SampleResource;
    ModelDesc m = sample_engine_model_desc_without_compensation();
    const uint32_t colour = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 1);
    const auto md = std::find_if(m.modes.begin(), m.modes.end(), [&](const ModeDesc &d) { return d.key == colour; });
    const auto cd =
        std::find_if(m.commands.begin(), m.commands.end(), [&](const CommandDesc &c) { return c.key == colour; });
    if (md == m.modes.end() || cd == m.commands.end()) return m;
    *mode = *md;
    *command = *cd;
    mode->use_head = {1, 1};
    mode->pol_colours.assign(std::begin(R::kLineCodes), std::end(R::kLineCodes));
    for (uint8_t code : R::kLineCodes)
        mode->pol_colours.push_back(static_cast<uint8_t>(code | SampleHeadOverlapMasks::kLowerHeadCodeBit));
    m.head_nozzles = {head_nozzles, head_nozzles};
    m.head_overlap = {overlap};
    m.modes.clear();
    m.commands.clear();
    return m;
}

// Gradation rows, one per overlap nozzle, at the sample's row levels or all at one level.
MaskDefDesc gradation_rows(int rows, bool shifted, int16_t level = -1)
{
    MaskDefDesc def;
    def.kind = shifted ? 0x2 | 0x2000 : 0x2;
    for (int j = 0; j < rows; ++j)
        def.values.push_back(
            level >= 0 ? level : SamplePassMasks::kGradRowLevels[j % std::size(SamplePassMasks::kGradRowLevels)]);
    return def;
}

// A layer of passes a head height (the stacked heads' nozzles) apart, each printing [first, end),
// with pass-mask index `mask` (none when negative) and second horizontal offset `hpos2`.
LayerDesc head_height_layer(int16_t kind, int32_t top, int32_t last, int first, int end, int16_t mask, int16_t hpos2)
{
    LayerDesc l;
    l.kind = kind;
    l.first_top = top;
    l.last_top = last;
    l.feeds = {static_cast<int16_t>(SampleHeadOverlapMasks::kNozzles)};
    l.ranges = {{static_cast<int16_t>(first), static_cast<int16_t>(end)}};
    l.hpos = {1};
    l.hpos2 = {hpos2};
    if (mask >= 0) l.mask_index = {mask};
    return l;
}

// The upper-sections mode and its unit (SampleUpperSections).
void add_upper_sections(ModelDesc &m, ModeDesc d, CommandDesc c)
{
    using T = SampleHeadOverlapMasks;
    using U = SampleUpperSections;
    d.key = c.key = U::key();
    d.mask_defs = {gradation_rows(T::kOverlap, false, U::kNormalHeadLevel),
                   gradation_rows(U::kUpperOverlap, false, U::kUpperPassLevel),
                   gradation_rows(T::kOverlap, false, U::kFirstUpperHeadLevel),
                   gradation_rows(T::kOverlap, false, U::kSecondUpperHeadLevel)};
    d.pol_index_table = {0, 1, 2, 3};
    for (PerSourceDesc &source : d.sources) source.unit_refs = {{U::kUnitKey, 0}};
    c.head_height.assign(c.head_height.size(), static_cast<uint32_t>(T::kNozzles));
    m.modes.push_back(d);
    m.commands.push_back(c);

    // The upper layers' last tops lie a raster below their first, so each section has one pass.
    auto layer = [](int16_t kind, int top, int last, int first, int end, int16_t mask) {
        return head_height_layer(kind, top, last, first, end, mask, 1);
    };
    const int second = U::kSecondUpperTop;
    const int lower = T::kLowerHeadFirstNozzle;
    UnitDesc u;
    u.key1 = U::kUnitKey;
    u.pitch = 1;
    u.footer = {{1}, {0}, {0}, {0}};
    u.layers = {
        layer(0, 0, 1, 0, T::kNozzles, -1),                              // first upper pass
        layer(20 + 15, 0, 1, lower, T::kHeadNozzles, 2),                 // its head overlap
        layer(9, second, second + 1, U::kUpperOverlap, T::kNozzles, -1), // second upper pass
        layer(20 + 18, second, second + 1, lower, T::kHeadNozzles, 3),   // its head overlap
        layer(11, second, second + 1, 0, U::kUpperOverlap, 1),           // the passes' shared rasters
        layer(1, U::kNormalTop, 0, 0, T::kNozzles, -1),                  // normal passes
        layer(20 + 16, U::kNormalTop, 0, lower, T::kHeadNozzles, 0),     // their head overlap
    };
    m.units.push_back(u);
}

// The two-head MW/SW mode and its unit (SampleHeadsMwSw).
void add_mwsw_section(ModelDesc &m, ModeDesc d, CommandDesc c)
{
    using T = SampleHeadOverlapMasks;
    using W = SampleHeadsMwSw;
    constexpr int16_t n = T::kNozzles;
    d.key = c.key = W::key();
    d.mask_defs = {gradation_rows(T::kOverlap, false, W::kEvenLevel), gradation_rows(T::kOverlap, false, W::kOddLevel)};
    d.pol_index_table = {0, 1};
    for (PerSourceDesc &source : d.sources) source.unit_refs = {{W::kUnitKey, 0}};
    c.head_height.assign(c.head_height.size(), static_cast<uint32_t>(n));
    m.modes.push_back(d);
    m.commands.push_back(c);

    auto layer = [](int16_t kind, int32_t top, int32_t last, int16_t first, int16_t end, int16_t hpos2) {
        return head_height_layer(kind, top, last, first, end, -1, hpos2);
    };
    LayerDesc heads = layer(20 + 16, 0, 0, T::kLowerHeadFirstNozzle, T::kHeadNozzles, 1);
    heads.feeds = {n, n};
    heads.ranges.push_back(heads.ranges[0]);
    heads.mask_index = {0, 1};
    UnitDesc u;
    u.key1 = W::kUnitKey;
    u.pitch = 1;
    // One MW/SW phase row spanning the feed puts the page-end anchor on G (the lead, the last
    // normal feed, makes up for the MW/SW layer's first top), and its offset of a whole feed the
    // MW/SW passes on the normal passes' grid.
    u.mw_sw = {{n}, {}, {n}, {0}};
    u.footer = {{n}, {0}, {0}, {0}};
    u.layers = {
        layer(1, 0, -n, 0, n, 1),     // normal: from the page top up to G - n
        layer(6, -n, 0, 0, n, 1),     // MW/SW: from G to the page end
        heads,                        // the lower head's share of the common nozzles
        layer(5, -2 * n, 0, 0, n, 1), // dummy head: passes beyond the MW/SW layer's
        layer(2, -1, 0, 0, 0, 1),     // footer: prints nothing
    };
    m.units.push_back(u);
}

} // namespace

ModelDesc sample_two_head_overlapping_passes_desc()
{
    using T = SampleTwoHeadsOverlappingPasses;
    ModeDesc d;
    CommandDesc c;
    ModelDesc m = two_head_base(T::kHeadNozzles, T::kOverlap, &d, &c);
    d.key = c.key = T::key();
    d.mask_defs = {gradation_rows(T::kPassOverlap, false, T::kPassMaskLevel),
                   gradation_rows(T::kOverlap, false, T::kHeadMaskLevel)};
    d.pol_index_table = {0, 1};
    for (PerSourceDesc &source : d.sources) source.unit_refs = {{T::kUnitKey, 0}};
    c.head_height.assign(c.head_height.size(), static_cast<uint32_t>(T::kNozzles));
    m.modes = {d};
    m.commands = {c};

    // The head starts a pass overlap above the page, so the top rasters also get both passes.
    UnitDesc u;
    u.key1 = T::kUnitKey;
    u.pitch = 1;
    u.top_offset = T::kPassOverlap;
    u.footer = {{1}, {0}, {0}, {0}};
    auto layer = [](int16_t kind, int first, int end, int16_t mask) {
        LayerDesc l;
        l.kind = kind;
        l.feeds = {T::kFeed};
        l.ranges = {{static_cast<int16_t>(first), static_cast<int16_t>(end)}};
        l.hpos = {1};
        l.hpos2 = {1};
        if (mask >= 0) l.mask_index = {mask};
        return l;
    };
    u.layers = {layer(1, 0, T::kNozzles, -1), layer(3, 0, T::kPassOverlap, 0),
                layer(4, T::kNozzles - T::kPassOverlap, T::kNozzles, 0),
                layer(20 + 16, T::kLowerHeadFirstNozzle, T::kHeadNozzles, 1)};
    m.units = {u};
    return m;
}

ModelDesc sample_head_overlap_model_desc()
{
    using T = SampleHeadOverlapMasks;
    ModeDesc base;
    CommandDesc base_command;
    ModelDesc m = two_head_base(T::kHeadNozzles, T::kOverlap, &base, &base_command);
    for (const T::Mode &tm : T::kModes) {
        ModeDesc d = base;
        d.key = T::key(tm);
        MaskDefDesc def;
        if (tm.kind == T::Kind::word) {
            def.kind = 0x20;
            def.values = {T::kWordPattern};
        } else {
            def = gradation_rows(T::kOverlap, tm.kind == T::Kind::rows_shifted);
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
    m.units = {u};
    m.units[0].layers = {normal, overlap};
    add_upper_sections(m, base, base_command);
    add_mwsw_section(m, base, base_command);
    return m;
}

std::map<uint8_t, DotPlane> merged_heads(const StreamDecoder &d, int lower_first)
{
    using T = SampleHeadOverlapMasks;
    std::map<uint8_t, DotPlane> merged;
    for (const auto &[colour, plane] : d.planes()) {
        const bool lower = colour & T::kLowerHeadCodeBit;
        DotPlane &m = merged[static_cast<uint8_t>(colour & ~T::kLowerHeadCodeBit)];
        m.collisions += plane.collisions;
        for (const auto &[y, row] : plane.rows) {
            std::vector<uint8_t> &out = m.rows[lower ? y + lower_first : y];
            if (out.size() < row.size()) out.resize(row.size());
            for (size_t x = 0; x < row.size(); ++x) {
                if (!row[x]) continue;
                m.collisions += out[x] != 0;
                out[x] = row[x];
                ++m.dots;
            }
        }
    }
    return merged;
}

} // namespace qrtest
