/*
 * Serializes dither descriptions into little-endian binary resources for tests. Each function
 * writes four zero bytes, four fixed bytes of its own, the header fields and then the values, all
 * through one ByteWriter. Several count and size fields are derived from the data when negative;
 * otherwise the given number is written as it is, even if it disagrees with the data.
 */
#include "support/zrk_dither_writer.h"

namespace qrtest {

Bytes WriteZrkDitherSwitch(const ZrkDitherSwitch &s)
{
    const size_t inks = s.ink_count >= 0 ? s.ink_count : (s.areas.empty() ? 0 : s.areas[0].size());
    ByteWriter w;
    w.zeros(4).u8(0xFC).u8(0xF9).u8(0x2E).u8(0xB8);
    w.u8(s.type).u8(inks).u8(s.area_count >= 0 ? s.area_count : static_cast<int>(s.areas.size())).zeros(5);
    if (s.type == 2) {
        const size_t table = w.size();
        w.zeros(4 * s.areas.size());
        for (size_t a = 0; a < s.areas.size(); ++a) {
            // Offsets count from the start of the resource. The header takes 16 bytes, so two
            // areas of four inks start at 24 and 32.
            w.patch_u32le(table + 4 * a, w.size());
            for (uint16_t n : s.areas[a]) w.u16le(n);
        }
    } else if (!s.areas.empty()) {
        for (uint16_t n : s.areas[0]) w.u16le(n);
    }
    return w.take();
}

Bytes WriteZrkPlainMatrix(const ZrkPlainMatrix &m)
{
    ByteWriter w;
    w.zeros(4).u8(0xCF).u8(0xF9).u8(0x2E).u8(0x47);
    // 28 is the size of this header, and so the offset of the first value; a new field would have
    // to change it.
    w.u8(m.form8).u8(m.form9).u16le(28).u16le(m.width).u16le(m.height).u32le(m.max).zeros(2);
    w.u8(m.bytes_per_value >= 0 ? m.bytes_per_value : (m.bits == 16 ? 2 : 1));
    w.u8(m.extra_bits >= 0 ? m.extra_bits : (m.bits == 16 ? 0 : 4));
    w.u16le(m.shift).u8(m.direction).u8(m.byte27);
    if (m.bits == 16) {
        for (uint16_t v : m.values) w.u16le(v);
    } else {
        // Two 12-bit values in three bytes: the first in the low 12 bits of the LE16 at 3a/2,
        // the second in the high 12 bits of the LE16 one byte further.
        for (size_t a = 0; a < m.values.size(); a += 2) {
            // The pair ABC, 123 (hex) becomes the bytes BC 3A 12. An odd last value takes two
            // bytes, with the upper four bits zero.
            const uint32_t v0 = m.values[a] & 0xFFF;
            const uint32_t v1 = a + 1 < m.values.size() ? m.values[a + 1] & 0xFFF : 0;
            w.u8(v0 & 0xFF).u8((v0 >> 8) | ((v1 & 0xF) << 4));
            if (a + 1 < m.values.size()) w.u8(v1 >> 4);
        }
        w.u8(0); // the last LE16 read may take one byte past the last value
    }
    return w.take();
}

Bytes WriteZrkUbecMatrix(const ZrkUbecMatrix &m)
{
    ByteWriter w;
    w.zeros(4).u8(0xE7).u8(0xCB).u8(0x0D).u8(0x1E);
    // The header is 72 bytes long. data_offset_delta changes only the stated offset; the blocks
    // still follow the header directly.
    w.u32le(m.version).u32le(static_cast<uint32_t>(72 + m.data_offset_delta)).u32le(m.entries);
    w.u32le(m.block_w).u32le(m.block_h);
    w.u32le(static_cast<uint32_t>(m.block_count >= 0 ? m.block_count : static_cast<int64_t>(m.blocks.size())));
    w.u32le(m.width).u32le(m.height).u32le(m.max).zeros(8).i32le(m.shift_h).i32le(m.shift_v).u32le(m.word60);
    w.zeros(4).u32le(0);
    // Threshold 0AB (hex) with order 3 is stored as 30AB.
    for (const auto &block : m.blocks)
        for (const auto &[threshold, order] : block) w.u16le((threshold & 0xFFF) | (order << 12));
    return w.take();
}

Bytes WriteZrkDitherOffset(const ZrkDitherOffset &o)
{
    ByteWriter w;
    w.zeros(4).u8(0xE7).u8(0xCB).u8(0x0D).u8(0xFF);
    // 20 is the header size, where the entries begin.
    w.u32le(o.version).u32le(20).u32le(o.entries.size());
    for (const auto &e : o.entries)
        for (uint8_t b : e) w.u8(b);
    return w.take();
}

} // namespace qrtest
