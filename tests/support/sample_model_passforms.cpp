#include "support/sample_model_passforms.h"

#include <algorithm>

namespace qrtest {

namespace {

using R = SampleResource;
using F = SamplePassForms;

// The weave of a split mode over the 2 x 180 nozzles of its lines, one raster apart: one pass per
// head length (less the overlap, shared through the base weave's mask); with rows missing, two
// passes one raster apart, so that each raster passes once under each row of a line.
UnitDesc split_unit(const F::Mode &mode, uint32_t key, int overlap)
{
    const int16_t nozzles = static_cast<int16_t>(R::kHeadNozzles * F::kSplitCount);
    UnitDesc u;
    u.key1 = key;
    u.pitch = 1;
    u.footer = {{1}, {0}, {0}, {0}};
    auto layer = [&](int16_t kind, int16_t first, int16_t end, bool masked) {
        LayerDesc l;
        l.kind = kind;
        l.feeds = mode.missing_rows ? std::vector<int16_t>{1, static_cast<int16_t>(nozzles - 1)}
                                    : std::vector<int16_t>{static_cast<int16_t>(nozzles - overlap)};
        l.ranges.assign(l.feeds.size(), {first, end});
        l.hpos = {1};
        l.hpos2 = {1};
        if (masked) l.mask_index.assign(l.feeds.size(), 0);
        return l;
    };
    // The first pass lies above the page by the rasters its overlap (or the first feed) covers.
    u.top_offset = static_cast<int16_t>(mode.missing_rows ? 1 : overlap);
    u.layers.push_back(layer(1, 0, nozzles, false));
    if (overlap > 0) {
        u.layers.push_back(layer(3, 0, static_cast<int16_t>(overlap), true));
        u.layers.push_back(layer(4, static_cast<int16_t>(nozzles - overlap), nozzles, true));
    }
    return u;
}

} // namespace

void add_pass_form_modes(ModelDesc &m)
{
    for (const F::Mode &f : F::kModes) {
        const R::Resolution &res = F::resolution(f);
        const uint32_t base = R::engine_key(R::kModes[0].engine_key_0, res.engine_key_1, f.weave % 2 ? 0 : 1);
        const auto mode =
            std::find_if(m.modes.begin(), m.modes.end(), [&](const ModeDesc &d) { return d.key == base; });
        const auto command =
            std::find_if(m.commands.begin(), m.commands.end(), [&](const CommandDesc &c) { return c.key == base; });
        if (mode == m.modes.end() || command == m.commands.end()) continue;
        ModeDesc d = *mode;
        d.key = F::key(f);
        CommandDesc c = *command;
        c.key = F::key(f);
        c.compression = f.compression;
        if (f.form != F::Form::line9) c.command_flags = static_cast<uint16_t>(c.command_flags | 0x4);
        if (f.split_kind) {
            const R::Weave &w = R::kWeaves[f.weave];
            const uint32_t unit = 0x7000u + uint32_t(f.engine_key_0);
            const int overlap = w.overlap * F::kSplitCount;
            for (PerSourceDesc &source : d.sources) {
                source.mode_flags |= 1u << 9;
                source.unit_refs = {{unit, 0}};
            }
            d.split_value = f.split_kind;
            d.split_count = F::kSplitCount;
            d.split_codes.clear();
            for (int line = 0; line < d.nozzle_lines; ++line)
                for (int phase = 0; phase < F::kSplitCount; ++phase)
                    d.split_codes.push_back(phase == F::missing_row(f, line)
                                                ? F::kMissingRow
                                                : F::row_code(d.pol_colours[size_t(line)], phase));
            c.head_height.assign(c.head_height.size(), static_cast<uint32_t>(R::kHeadNozzles * F::kSplitCount));
            // A raster command carries one row of a line, whose nozzles lie kSplitCount rasters apart
            // (the unit's pitch is one raster): its rows are that far apart on paper (ESC ( D).
            c.vertical_divisor = static_cast<int16_t>(res.y / F::kSplitCount);
            m.units.push_back(split_unit(f, unit, overlap));
        }
        m.modes.push_back(d);
        m.commands.push_back(c);
    }
}

std::map<uint8_t, InterleavedRow> pass_form_rows(const SamplePassForms::Mode &m)
{
    std::map<uint8_t, InterleavedRow> rows;
    if (!m.split_kind) return rows;
    for (int line = 0; line < R::kNozzleLines; ++line)
        for (int phase = 0; phase < F::kSplitCount; ++phase)
            if (phase != F::missing_row(m, line))
                rows[F::row_code(R::kLineCodes[line], phase)] = {R::kLineCodes[line], static_cast<uint32_t>(phase),
                                                                 static_cast<uint32_t>(F::kSplitCount)};
    return rows;
}

} // namespace qrtest
