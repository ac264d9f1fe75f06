/*
 * Serialises a model description into one container: header, shared sections, then modes, units
 * and commands, each group as a count, keys, body lengths and bodies. The bodies are built first,
 * since their sizes go ahead of them. The version pair sets the key width and some optional
 * fields, while presence and flag words select whole sections. Vector sizes are not compared with
 * those flags, so the description has to keep them consistent. The payload length is patched in
 * last.
 */
#include "support/model_resource_writer.h"

#include <bit>
#include <initializer_list>

namespace qrtest {
namespace {

// True from version 1.2 on: keys take 32 bits, and units and their references carry a second key.
bool wide(const ModelDesc &m)
{
    return (m.version_a == 1 && m.version_b > 1) || m.version_a > 1;
}
// True from version 1.3 on, which adds the geometry flags, the sections they select and the
// lht_stacked byte.
bool geometry(const ModelDesc &m)
{
    return (m.version_a == 1 && m.version_b > 2) || m.version_a > 1;
}
// True from version 1.4 on, where each pattern set starts with a flag byte and three zero bytes.
bool unit_gate(const ModelDesc &m)
{
    return (m.version_a == 1 && m.version_b > 3) || m.version_a > 1;
}

void i16s(ByteWriter &w, const std::vector<int16_t> &v)
{
    for (int16_t x : v) w.i16le(x);
}

// Narrow versions store a key in one byte, so keys there must stay below 256 to remain distinct.
void key(ByteWriter &w, const ModelDesc &m, uint32_t k)
{
    if (wide(m))
        w.u32le(k);
    else
        w.u8(k);
}

Bytes mode_block(const ModelDesc &m, const ModeDesc &d)
{
    const size_t heads = m.head_nozzles.size();
    // Only the first source's flags select the optional sections below, although the flags of each
    // source are written. Without sources no such section appears.
    const uint32_t flags = d.sources.empty() ? 0 : d.sources[0].mode_flags;
    auto bit = [&](int b) { return (flags >> b) & 1; };
    ByteWriter w;
    w.i16le(d.horizontal_resolution).i16le(d.vertical_resolution).i16le(d.bits_per_dot);
    w.i16le(d.repeat_period).i16le(d.overlap_count).i32le(d.mode_flags2);
    w.u16le(static_cast<uint32_t>(d.mask_defs.size())).u16le(static_cast<uint32_t>(d.colour_values.size()));
    w.i16le(d.nozzle_lines).u16le(d.paper_mask).u16le(d.variant_mask).i16le(d.pol_index_count);
    for (const MaskDefDesc &def : d.mask_defs) {
        const int16_t count = def.value_count.value_or(static_cast<int16_t>(def.values.size()));
        w.i16le(def.kind).i16le(count);
        // Any of the kind bits 2, 3, 9 and 14 suppresses the value list, but the count above is
        // written regardless.
        if ((def.kind & 0x420C) == 0) i16s(w, def.values);
        if (def.kind & 0x40) w.i16le(def.matrix_value).u8(def.matrix_a).u8(static_cast<uint8_t>(def.matrix_b));
        if (def.kind & 0x4000) w.i16le(def.range[0]).i16le(def.range[1]).i16le(def.range[2]);
        if (def.kind & 0x200) w.i16le(def.set_value).u8(def.set_b);
    }
    w.bytes(d.colour_values);
    if (d.variant_mask & 0x8) w.i32le(d.fixed_bottom);
    // Either bit 1 or bit 2 brings both values, not one per bit.
    if (d.variant_mask & 0x6) w.i32le(d.blank_skip[0]).i32le(d.blank_skip[1]);
    // Per-source data is stored field by field: with two sources, both head_top_position values
    // come before the first head_top_mode.
    for (const auto &s : d.sources) w.i32le(s.head_top_position);
    for (const auto &s : d.sources) w.u8(static_cast<uint8_t>(s.head_top_mode));
    for (const auto &s : d.sources) w.i32le(s.ignore_top);
    for (const auto &s : d.sources) w.i32le(s.ignore_bottom);
    for (const auto &s : d.sources) w.i32le(s.minimum_length);
    for (const auto &s : d.sources) w.i32le(s.prebuffer_raster_position);
    for (const auto &s : d.sources) w.u32le(s.mode_flags);
    w.bytes(d.pol_colours);
    i16s(w, d.nozzle_offset);
    // The optional sections follow a fixed order that is not the bit order: 11, 13, 10, 9, 8, 6,
    // then 16 upwards, and bit 5 last.
    if (bit(11)) w.bytes(d.similar4);
    if (bit(13)) {
        // The one stored count comes from hshift_counts; hshift_positions has no count of its own.
        w.i16le(d.hshift_number).u16le(static_cast<uint32_t>(d.hshift_counts.size()));
        i16s(w, d.hshift_counts);
        i16s(w, d.hshift_positions);
    }
    if (bit(10)) {
        for (int32_t v : d.mono_values) w.i32le(v);
        w.i16le(d.mono_value).u16le(static_cast<uint32_t>(d.mono_bytes.size())).bytes(d.mono_bytes);
    }
    if (bit(9)) w.u8(d.split_value).i16le(d.split_count).bytes(d.split_codes);
    if (bit(8)) {
        w.i16le(d.arc_denominator).u16le(static_cast<uint32_t>(d.arc_corrections.size()));
        i16s(w, d.arc_corrections);
    }
    if (bit(6)) {
        // The count is that of sharing_mapped; the plane bytes and shifts follow without one.
        w.i16le(d.sharing_value).u16le(static_cast<uint32_t>(d.sharing_mapped.size()));
        w.bytes(d.sharing_mapped).bytes(d.sharing_plane);
        i16s(w, d.sharing_shifts);
    }
    if (bit(16)) {
        w.i16le(d.lht_layers);
        for (const auto &b : d.lht_boundaries) i16s(w, b);
        for (const auto &i : d.lht_indexes) i16s(w, i);
        if (geometry(m)) w.u8(d.lht_stacked);
    }
    if (bit(17)) {
        w.i16le(d.sss_resolution).u16le(static_cast<uint32_t>(d.sss_shifts.size()));
        i16s(w, d.sss_shifts);
    }
    if (bit(18)) {
        w.u16le(static_cast<uint32_t>(d.rls_areas.size()));
        for (const auto &a : d.rls_areas) {
            w.u16le(static_cast<uint32_t>(a.size()));
            i16s(w, a);
        }
    }
    if (bit(19)) w.bytes(d.lnc_unit_first);
    if (bit(21)) w.bytes(d.lnc_unit_second);
    if (bit(5)) w.u8(d.positioning_kind);
    i16s(w, d.pol_index_table);
    for (const auto &s : d.sources) w.i32le(s.mask_switch_position);
    for (const auto &s : d.sources) w.i32le(s.mask_switch_mode);
    for (const auto &s : d.sources) w.i32le(s.mask_switch_offset);
    // Exactly one byte per head is written: missing entries become 1 and surplus ones are dropped.
    for (size_t h = 0; h < heads; ++h) w.u8(static_cast<uint8_t>(h < d.use_head.size() ? d.use_head[h] : 1));
    for (const auto &s : d.sources) {
        size_t r = 0;
        for (int j = 0; j < 4; ++j) {
            // j walks the mask bits while r counts just the set ones. With variant_mask 0x5,
            // unit_refs[0] serves bit 0 and unit_refs[1] serves bit 2. A missing reference is
            // written as zeros, which keeps the block length right.
            if (!((d.variant_mask >> j) & 1)) continue;
            const auto ref = r < s.unit_refs.size() ? s.unit_refs[r] : std::pair<uint32_t, uint32_t>{0, 0};
            ++r;
            w.u32le(ref.first);
            if (wide(m)) w.u32le(ref.second);
        }
    }
    return w.take();
}

Bytes unit_body(const UnitDesc &u)
{
    ByteWriter w;
    w.i16le(u.pitch).i16le(u.top_offset).i32le(static_cast<int32_t>(u.layers.size()));
    w.u16le(static_cast<uint32_t>(u.tail.size())).u16le(u.flags).u16le(u.flags2);
    w.i32le(static_cast<int32_t>(u.null_passes.size()));
    for (const auto &n : u.null_passes) w.i16le(n.first);
    for (const auto &n : u.null_passes) w.i32le(n.second);
    // The span size stands for the other arrays of its phase group too, so they need the same
    // length.
    w.u16le(static_cast<uint32_t>(u.footer.span.size()));
    w.u16le(static_cast<uint32_t>(u.ftrans.span.size()));
    w.u16le(static_cast<uint32_t>(u.mw_sw.span.size()));
    for (const LayerDesc &l : u.layers) {
        w.i16le(l.kind).i32le(l.first_top).i32le(l.last_top);
        // The feeds count also covers the ranges, so there must be one pair per feed.
        w.u16le(static_cast<uint32_t>(l.feeds.size())).u16le(static_cast<uint32_t>(l.hpos.size()));
        // For mask_index only a 0 or 1 marker is stored, not its length.
        w.u16le(static_cast<uint32_t>(l.hpos2.size())).u16le(l.mask_index.empty() ? 0 : 1);
        i16s(w, l.feeds);
        for (const auto &r : l.ranges) w.i16le(r.first).i16le(r.second);
        i16s(w, l.hpos);
        i16s(w, l.hpos2);
        i16s(w, l.mask_index);
    }
    if (u.flags & 0x40) {
        w.i16le(u.feed_bias);
        // Needs bits 0 and 5 as well as bit 6: flags 0x61 write both values, 0x60 just feed_bias.
        if ((u.flags & 0x21) == 0x21) w.i16le(u.ftrans_steps);
    }
    i16s(w, u.tail);
    for (const PhaseDesc *p : {&u.footer, &u.ftrans}) {
        i16s(w, p->span);
        i16s(w, p->relative);
        i16s(w, p->offset);
        i16s(w, p->phase);
    }
    i16s(w, u.mw_sw.span);
    i16s(w, u.mw_sw.offset);
    i16s(w, u.mw_sw.phase);
    return w.take();
}

Bytes command_block(const ModelDesc &m, const CommandDesc &c)
{
    ByteWriter w;
    for (uint32_t h : c.head_height) w.u32le(h);
    w.u8(c.dot_size);
    key(w, m, c.m_parameter);
    w.u8(static_cast<uint8_t>(c.compression));
    // Bit 0 announces the remap section, so it is added whenever remap_in has entries. A caller
    // can also set it alone, which writes a count of 0.
    const uint16_t flags = static_cast<uint16_t>(c.command_flags | (c.remap_in.empty() ? 0 : 1));
    // Any f_length from 0 up is stored as it is, while f_bytes still follow in full, so length and
    // data can differ.
    w.i16le(c.f_length >= 0 ? c.f_length : static_cast<int32_t>(c.f_bytes.size()));
    w.i16le(c.base_resolution).i16le(c.horizontal_divisor).i16le(c.vertical_divisor);
    w.i16le(c.pass_horizontal_resolution).u16le(flags).bytes(c.f_bytes);
    if (flags & 1) {
        // remap_out is written without a count and so needs as many entries as remap_in.
        w.u16le(static_cast<uint32_t>(c.remap_in.size()));
        for (int8_t v : c.remap_in) w.u8(static_cast<uint8_t>(v));
        for (int8_t v : c.remap_out) w.u8(static_cast<uint8_t>(v));
    }
    return w.take();
}

} // namespace

// The member defaults already give one head, one mode and one command; this fills the vectors that
// must hold one entry for that single head and nozzle line.
ModelDesc ModelDesc::minimal()
{
    ModelDesc m;
    m.line_column = {0};
    m.ink_change_input = {1};
    m.ink_change_output = {1};
    ModeDesc &mode = m.modes[0];
    mode.pol_colours = {1};
    mode.nozzle_offset = {0};
    mode.use_head = {1};
    return m;
}

// The bytes are stored out of order: length 0x01020304 puts 02, 04, 01, 03 into bytes 5 to 8. The
// container must hold at least 9 bytes.
void patch_container_length(Bytes &c, uint32_t length)
{
    c[6] = static_cast<uint8_t>(length);
    c[8] = static_cast<uint8_t>(length >> 8);
    c[5] = static_cast<uint8_t>(length >> 16);
    c[7] = static_cast<uint8_t>(length >> 24);
}

// `total` includes the 9 header bytes and must lie between 9 and the container's size; 100 gives a
// payload length of 91.
Bytes truncated_container(const Bytes &container, size_t total)
{
    Bytes out(container.begin(), container.begin() + static_cast<long>(total));
    patch_container_length(out, static_cast<uint32_t>(total - 9));
    return out;
}

Bytes write_model_resource(const ModelDesc &m)
{
    ByteWriter w;
    w.i16le(m.version_a).i16le(m.version_b).u8(0).u32le(0); // length patched below
    w.u8(0xAB).u8(0xB0).u8(0xA0);
    w.zeros(4);
    w.i16le(m.margin_unit).i32le(m.auto_bottom_range);
    w.u16le(static_cast<uint32_t>(m.head_nozzles.size())).u16le(static_cast<uint32_t>(m.line_column.size()));
    w.i16le(m.margin_top).i16le(m.margin_bottom);
    if (geometry(m)) w.u16le(m.geometry_flags);
    w.u16le(m.presence).zeros(12);
    i16s(w, m.head_nozzles);
    i16s(w, m.head_overlap);
    i16s(w, m.line_column);
    if (geometry(m)) {
        if (m.geometry_flags & 0x8) w.i16le(m.yds_resolution);
        if (m.geometry_flags & 0x10) i16s(w, m.head_columns);
        if (m.geometry_flags & 0x20) i16s(w, m.head_kinds);
    }
    const uint16_t p = m.presence;
    // Presence bit 15 leaves out the two rot tables and the hshift table, counts included, even
    // when bits 3, 4 or 6 are set.
    const bool plain = !(p & 0x8000);
    auto bit = [&](int b) { return (p >> b) & 1; };
    auto count = [&](size_t n) { w.u16le(static_cast<uint32_t>(n)); };
    // The counts of all these sections come before any of their data, and both passes put bits 8
    // and 9 ahead of 5 and 6.
    if (bit(0)) count(m.grad_level_patterns.size());
    if (bit(1)) count(m.rot_pattern_64.size());
    if (bit(2)) count(m.rot_pattern_32.size());
    if (bit(3) && plain) count(m.rot_table_64.size());
    if (bit(4) && plain) count(m.rot_table_32.size());
    if (bit(8)) count(m.threshold_matrices.size());
    if (bit(9)) count(m.pattern_sets.size());
    if (bit(5)) count(m.grad_variant_offsets.size());
    if (bit(6) && plain) count(m.hshift_table.size());
    if (bit(0))
        for (uint32_t v : m.grad_level_patterns) w.u32le(v);
    if (bit(1))
        for (uint32_t v : m.rot_pattern_64) w.u32le(v);
    if (bit(2))
        for (uint32_t v : m.rot_pattern_32) w.u32le(v);
    if (bit(3) && plain) w.bytes(m.rot_table_64);
    if (bit(4) && plain) w.bytes(m.rot_table_32);
    if (bit(8))
        for (const auto &t : m.threshold_matrices)
            w.u8(static_cast<uint8_t>(t.first.first)).u8(static_cast<uint8_t>(t.first.second)).bytes(t.second);
    if (bit(9))
        for (const auto &s : m.pattern_sets) {
            if (unit_gate(m)) w.u8(s.flag).zeros(3);
            // period and row_count are written as given, not derived from the size of rows.
            w.u8(static_cast<uint8_t>(s.period)).i16le(s.row_count).bytes(s.rows);
            if (unit_gate(m) && (s.flag & 1)) w.bytes(s.extra);
        }
    if (bit(5)) w.bytes(m.grad_variant_offsets);
    if (bit(6) && plain) w.bytes(m.hshift_table);
    if (bit(10)) w.bytes(m.loss_nozzle_model);
    count(m.ink_change_input.size());
    w.bytes(m.ink_change_input).bytes(m.ink_change_output);

    // Mode directory and blocks.
    std::vector<Bytes> blocks;
    for (const ModeDesc &d : m.modes) blocks.push_back(mode_block(m, d));
    w.zeros(4);
    count(m.modes.size());
    for (const ModeDesc &d : m.modes) key(w, m, d.key);
    // Only the stored length is adjusted: a 100-byte block with length_adjust -2 is recorded as 98
    // and still written whole.
    for (size_t i = 0; i < blocks.size(); ++i)
        w.u32le(static_cast<uint32_t>(static_cast<int64_t>(blocks[i].size()) + m.modes[i].length_adjust));
    for (const Bytes &b : blocks) w.bytes(b);

    // MW units.
    std::vector<Bytes> bodies;
    for (const UnitDesc &u : m.units) bodies.push_back(unit_body(u));
    count(m.units.size());
    for (const UnitDesc &u : m.units) {
        // key1 takes 32 bits in every version, unlike the mode and command keys that go through
        // key().
        w.u32le(u.key1);
        if (wide(m)) w.u32le(u.key2);
    }
    for (const Bytes &b : bodies) w.u32le(static_cast<uint32_t>(b.size()));
    for (const Bytes &b : bodies) w.bytes(b);

    // Command directory and blocks.
    std::vector<Bytes> cmds;
    for (const CommandDesc &c : m.commands) cmds.push_back(command_block(m, c));
    count(m.commands.size());
    for (const CommandDesc &c : m.commands) key(w, m, c.key);
    for (const Bytes &b : cmds) w.u32le(static_cast<uint32_t>(b.size()));
    for (const Bytes &b : cmds) w.bytes(b);

    Bytes out = w.take();
    // The header's 9 bytes do not count as payload, so a 209-byte container stores 200.
    patch_container_length(out, static_cast<uint32_t>(out.size() - 9));
    return out;
}

} // namespace qrtest
