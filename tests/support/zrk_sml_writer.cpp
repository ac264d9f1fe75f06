/*
 * Writes the SML, rate, calibration, configuration and id-list blobs. Where an offset is known
 * only later, a writer leaves zeros and patches them when it reaches the target; the rate and
 * calibration writers compute theirs beforehand from fixed record sizes. Offsets count from the
 * start of the blob, so header sizes and write order must stay in step with them.
 */
#include "support/zrk_sml_writer.h"

#include <algorithm>

namespace qrtest {

Bytes WriteZrkSml(const ZrkSml &sml)
{
    const size_t n = sml.inks.size();
    // Header, then the chain of four tables (ink table, then tables 3, 1 and 2), then the records.
    const size_t chain = 20;
    const size_t chain_size = 1 + (3 + 5 * n) + 3 * (3 + 4 * n);
    ByteWriter w;
    // These fields add up to 20 bytes, so the chain begins where its stated offset says.
    w.zeros(4).u8(0xFB).u8(0x69).u8(0xF7).u8(0xDC).u32le(sml.version).u32le(chain).u16le(sml.grad).zeros(2);
    w.u8(4);
    // Skips the table's id, count and entry-size bytes; entry i then starts 5 x i further on, with
    // its offset one byte after the code.
    const size_t ink_table = w.size() + 3;
    w.u8(0).u8(n).u8(5);
    for (const auto &ink : sml.inks) w.u8(ink.code).u32le(0);
    size_t tables[4] = {};
    for (int id : {3, 1, 2}) {
        w.u8(id).u8(n).u8(4);
        tables[id] = w.size();
        w.zeros(4 * n);
    }
    (void)chain_size;
    for (size_t i = 0; i < n; ++i) {
        const ZrkSmlInk &ink = sml.inks[i];
        const size_t dots = ink.rates.size();
        w.patch_u32le(ink_table + 5 * i + 1, w.size());
        w.u8(i).u8(ink.ink_byte1);
        w.patch_u32le(tables[3] + 4 * i, w.size());
        w.u8(0).u8(0).u8(i).u8(dots).u8(i).u8(0);
        for (const auto &level_rates : ink.rates)
            for (uint16_t r : level_rates) {
                w.u16le(r);
                // Widens each rate to the stated entry size, which must be at least 2.
                w.zeros(ink.bytes_per_entry - 2);
            }
        w.patch_u32le(tables[1] + 4 * i, w.size());
        w.u8(ink.bytes_per_entry).u16le(ink.max_value).u8(ink.weight_dot_count < 0 ? dots : ink.weight_dot_count);
        // A stated count replaces the number of dots, and weights beyond the given list are
        // written as 0.
        const size_t weights = ink.weight_dot_count < 0 ? dots : static_cast<size_t>(ink.weight_dot_count);
        for (size_t d = 0; d < weights; ++d) w.i16le(d < ink.weights_x10.size() ? ink.weights_x10[d] : 0).zeros(4);
        w.patch_u32le(tables[2] + 4 * i, w.size());
        w.u8(0).u16le(ink.dbl_gamma0).u16le(ink.dbl_gamma255);
    }
    return w.take();
}

Bytes WriteZrkRate(const ZrkRate &rate)
{
    ByteWriter w;
    w.u8(0xA9).u8(0x81).u8(0x55).u8(0x27).u8(0x40).u8(0xAA).u8(0x35).u8(0x4A);
    w.u16le(rate.version).zeros(6).i16le(rate.value16).u8(rate.entries.size()).u8(rate.columns).u8(rate.format);
    w.zeros(11);
    // Points follow the 32-byte header and the entries: four entries with three columns put the
    // first points at 32 + 4 x 8 = 64 and the next at 72. The last loop must write the points in
    // the order used here.
    size_t next = 32 + rate.entries.size() * (2 + 2 * rate.columns);
    for (const auto &e : rate.entries) {
        w.i16le(e.key);
        for (int c = 0; c < rate.columns; ++c) {
            if (c < static_cast<int>(e.points.size())) {
                w.i16le(static_cast<int>(next));
                next += 8;
            } else {
                w.i16le(0);
            }
        }
    }
    for (const auto &e : rate.entries)
        for (int c = 0; c < rate.columns && c < static_cast<int>(e.points.size()); ++c)
            for (int16_t v : e.points[c]) w.i16le(v);
    return w.take();
}

Bytes WriteZrkCalib(const ZrkCalib &calib)
{
    const size_t t = calib.tables.size();
    // Data starts at 128 for up to 12 tables (32 + 8 x 12 = 128) and at 136 for 13. Each table
    // must have 256 values to fill its 512 bytes.
    const size_t first = std::max<size_t>(128, 32 + 8 * t);
    const size_t total = first + 512 * t;
    ByteWriter w;
    w.u32le(static_cast<uint32_t>(static_cast<int64_t>(total) + calib.size_delta)).zeros(4);
    w.u16le(calib.version).zeros(6).u32le(calib.values_per_table).u32le(calib.word20).u32le(t).zeros(4);
    for (size_t i = 0; i < t; ++i) w.u32le(first + 512 * i).i32le(calib.tables[i].ink_code);
    w.zeros(first - w.size());
    for (const auto &table : calib.tables)
        for (int16_t v : table.values) w.i16le(v);
    return w.take();
}

namespace {
void Names(ByteWriter &w, const std::vector<ZrkCfgName> &names)
{
    w.u8(names.size());
    for (const auto &n : names) w.u8(n.text.size()).text(n.text).u8(n.id);
}
} // namespace

Bytes WriteZrkCfg(const ZrkCfg &cfg)
{
    ByteWriter w;
    w.text(cfg.magic).zeros(4).u16le(cfg.version).zeros(6).zeros(12);
    // The offset slots at 16, 20 and 24 rely on a four-byte magic.
    w.patch_u32le(16, w.size());
    Names(w, cfg.names1);
    w.patch_u32le(20, w.size());
    Names(w, cfg.names2);
    w.patch_u32le(24, w.size());
    w.u8(cfg.records.size());
    const size_t records = w.size();
    for (const auto &r : cfg.records) w.u8(r.key1).u8(r.key2).u8(r.id1).u8(r.id2).u32le(0);
    const int value_size = cfg.version == 3 ? 2 : 1;
    std::vector<size_t> block_at;
    for (const auto &b : cfg.blocks) {
        block_at.push_back(w.size());
        w.u8(b.entries.size()).u8(b.values_per_entry);
        for (const auto &e : b.entries)
            for (int v : e) value_size == 1 ? w.u8(v) : w.u16le(v);
    }
    // Records are 8 bytes with the block's offset in the last 4. Several records may share a
    // block, but each index must name an existing one.
    for (size_t i = 0; i < cfg.records.size(); ++i) w.patch_u32le(records + 8 * i + 4, block_at[cfg.records[i].block]);
    return w.take();
}

Bytes WriteZrkCrctIds(const std::vector<uint8_t> &ids, bool long_form)
{
    ByteWriter w;
    // Both forms store the id count plus one: three ids store 4, in two bytes or in one.
    if (long_form)
        w.text("0").u16le(ids.size() + 1).u8(0);
    else
        w.text(" ").u8(ids.size() + 1).u8(0);
    w.bytes(ids);
    return w.take();
}

} // namespace qrtest
