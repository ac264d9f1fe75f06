#include "support/sample_model_sharing.h"

#include <algorithm>
#include <iterator>

#include "support/sample_model_copy.h"

namespace qrtest {

namespace {

using R = SampleResource;
using S = SampleLineSharing;

// A copy of the colour mode at the sharing modes' resolution and its command block under `key`,
// without the compensation's sections (the stacked-ink model's modes print without them).
bool copy_colour_mode(const ModelDesc &m, uint32_t key, ModeDesc &d, CommandDesc &c)
{
    if (!copy_sample_mode(m, R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[S::kResolution].engine_key_1, 1),
                          key, d, c))
        return false;
    for (PerSourceDesc &source : d.sources) source.mode_flags &= ~((1u << 19) | (1u << 21));
    d.lnc_unit_first.clear();
    d.lnc_unit_second.clear();
    return true;
}

// The line-sharing table (the head keeps its four lines; two of them print) and the weave of
// half-head feeds.
void share_lines(ModeDesc &d)
{
    d.sharing_value = 2; // two planes (slot rows) a line
    d.sharing_mapped.clear();
    d.sharing_plane.clear();
    d.sharing_shifts.clear();
    for (const S::Entry &e : S::kTable) {
        d.sharing_mapped.push_back(e.line);
        d.sharing_plane.push_back(e.plane);
        d.sharing_shifts.push_back(e.shift);
    }
    for (PerSourceDesc &source : d.sources) {
        source.mode_flags |= 1u << 6;
        source.unit_refs = {{S::kUnitKey, 0}};
    }
}

UnitDesc half_head_unit()
{
    UnitDesc u;
    u.key1 = S::kUnitKey;
    u.pitch = 1;
    u.top_offset = S::kHalf; // the first pass's upper half prints the page's first rasters
    u.footer = {{1}, {0}, {0}, {0}};
    LayerDesc normal;
    normal.kind = 1;
    normal.feeds = {S::kHalf};
    normal.ranges = {{0, S::kHalf}};
    normal.hpos = {1};
    normal.hpos2 = {1};
    u.layers = {normal};
    return u;
}

// The layered-halftone section with one layer and the stacked flag.
void stack(ModeDesc &d)
{
    for (PerSourceDesc &source : d.sources) source.mode_flags |= 1u << 16;
    d.lht_layers = 1;
    d.lht_boundaries.assign(size_t(d.nozzle_lines), {0});
    d.lht_indexes.assign(size_t(d.nozzle_lines), {0});
    d.lht_stacked = 1;
}

} // namespace

void add_line_sharing_mode(ModelDesc &m)
{
    ModeDesc d;
    CommandDesc c;
    if (!copy_colour_mode(m, S::key(S::kEngineKey), d, c)) return;
    share_lines(d);
    m.modes.push_back(d);
    m.commands.push_back(c);
    m.units.push_back(half_head_unit());
}

ModelDesc sample_stacked_ink_model_desc()
{
    ModelDesc m = sample_engine_model_desc();
    m.ink_change_input.clear();
    m.ink_change_output.clear();
    for (const S::InkChange &e : S::kStackedInkChange) {
        m.ink_change_input.push_back(e.input);
        m.ink_change_output.push_back(e.output);
    }
    ModeDesc shared, plain;
    CommandDesc c1, c2;
    if (!copy_colour_mode(m, S::key(S::kStackedSharingKey), shared, c1) ||
        !copy_colour_mode(m, S::key(S::kStackedKey), plain, c2))
        return m;
    share_lines(shared);
    stack(shared);
    stack(plain);
    m.modes.push_back(shared);
    m.modes.push_back(plain);
    m.commands.push_back(c1);
    m.commands.push_back(c2);
    if (std::none_of(m.units.begin(), m.units.end(), [](const UnitDesc &u) { return u.key1 == S::kUnitKey; }))
        m.units.push_back(half_head_unit());
    return m;
}

} // namespace qrtest
