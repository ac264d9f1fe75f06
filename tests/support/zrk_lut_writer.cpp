/*
 * Builds the LUT resource from typed blocks. Each block function writes a four-byte tag, the small
 * header fields and then the arrays, and returns the finished bytes; add() files them under their
 * own tag, and WriteZrkLutResource() puts the directory in front. Counts and array lengths aren't
 * checked against each other, so a test can state a wrong one.
 */
#include "support/zrk_lut_writer.h"

#include <cstring>

namespace qrtest {

namespace {
ByteWriter Tagged(const std::string &tag)
{
    ByteWriter w;
    w.text(tag.substr(0, 4));
    return w;
}
} // namespace

Bytes ZrkClutBlock(const ZrkClut &c)
{
    ByteWriter w = Tagged("clut");
    w.u8(c.dim).u8(c.unit).u8(c.type);
    const size_t g = c.grid_pos.empty() ? 0 : c.grid_pos[0].size();
    // Without explicit grids each axis states the first list's length; otherwise grids needs at
    // least dim entries.
    for (int a = 0; a < c.dim; ++a) w.u8(c.grids.empty() ? g : c.grids[a]);
    for (uint8_t ink : c.inks) w.u8(ink);
    // A single position list is written dim times; with more lists there must be one per axis.
    for (int a = 0; a < c.dim; ++a) w.bytes(c.grid_pos[c.grid_pos.size() == 1 ? 0 : a]);
    w.bytes(c.nodes);
    return w.take();
}

Bytes ZrkMlutBlock(const ZrkMlut &m)
{
    ByteWriter w = Tagged("mlut");
    w.u8(m.dim).u8(m.unit).u8(m.type).u8(m.grid_pos.size());
    w.bytes(m.grid_pos).bytes(m.nodes);
    return w.take();
}

Bytes ZrkEgryBlock(const ZrkEgry &e)
{
    ByteWriter w = Tagged("egry");
    w.u8(e.dim).u8(e.unit).u8(e.type).u8(e.grid_pos.size());
    w.i16le(e.gamma).u8(0).u8(e.max_index).zeros(2);
    for (uint8_t ink : e.inks) w.u8(ink);
    w.bytes(e.grid_pos);
    for (int16_t v : e.nodes) w.i16le(v);
    return w.take();
}

Bytes ZrkDbgBlock(const std::string &tag, int dbl_gamma0, int dbl_gamma255)
{
    ByteWriter w = Tagged(tag);
    w.i16le(dbl_gamma0).i16le(dbl_gamma255);
    return w.take();
}

Bytes ZrkGamaBlock(int gamma)
{
    ByteWriter w = Tagged("gama");
    w.i16le(gamma);
    return w.take();
}

Bytes ZrkInkdBlock(const std::vector<uint8_t> &codes, const std::vector<int16_t> &values)
{
    ByteWriter w = Tagged("inkd");
    w.u8(0).u8(codes.size());
    for (uint8_t c : codes) w.u8(c);
    for (int16_t v : values) w.i16le(v);
    return w.take();
}

Bytes ZrkMphxBlock(const ZrkMphx &m)
{
    ByteWriter w = Tagged("mphx");
    w.u8(m.dim).u8(m.unit).u8(0);
    // The grid count takes two bytes here, not one as in the egry block, so 256 points can be
    // stated.
    w.i16le(m.grid < 0 ? static_cast<int>(m.grid_pos.size()) : m.grid);
    w.i16le(m.gamma).u8(0).u8(m.max_index).zeros(2);
    for (uint8_t ink : m.inks) w.u8(ink);
    w.bytes(m.grid_pos);
    for (uint16_t v : m.nodes) w.u16le(v);
    return w.take();
}

Bytes ZrkCtcnBlock(const ZrkCtcn &c)
{
    ByteWriter w = Tagged("ctcn");
    w.u8(c.entries.size()).u8(0).u8(c.values_per_record).u8(c.rate_mode);
    for (const auto &e : c.entries) w.u8(e.type);
    for (const auto &r : c.range) w.i16le(r[0]).i16le(r[1]);
    for (const auto &e : c.entries)
        for (int16_t v : e.tone) w.i16le(v);
    for (const auto &e : c.entries)
        for (int16_t v : e.rate) w.i16le(v);
    return w.take();
}

ZrkLutResource &ZrkLutResource::add(const Bytes &body)
{
    // The body must hold at least four bytes, as its tag is read from there.
    blocks.push_back({std::string(body.begin(), body.begin() + 4), body});
    return *this;
}

size_t ZrkLutBlockOffset(const ZrkLutResource &r, size_t n)
{
    // The 24 bytes are the magic, header, version and block count (2 + 14 + 4 + 4), and each
    // directory entry takes 8. With two blocks the first body starts at 40. A text of another
    // length would shift the bodies but not these offsets.
    size_t offset = 24 + 8 * r.blocks.size();
    for (size_t i = 0; i < n; ++i) offset += r.blocks[i].body.size();
    return offset;
}

Bytes WriteZrkLutResource(const ZrkLutResource &r)
{
    ByteWriter w;
    w.text(r.magic).text(r.header).text(r.version);
    w.u32le(r.blocks.size());
    for (size_t i = 0; i < r.blocks.size(); ++i) w.text(r.blocks[i].dir_tag).u32le(ZrkLutBlockOffset(r, i));
    for (const auto &b : r.blocks) w.bytes(b.body);
    return w.take();
}

ZrkClut ZrkSampleClut(int dim, int grid, const std::vector<uint8_t> &inks, unsigned seed)
{
    ZrkClut c;
    c.dim = dim;
    c.unit = static_cast<int>(inks.size());
    c.inks = inks;
    std::vector<uint8_t> pos(grid);
    // Five points give 0, 63, 127, 191 and 255; a single point is a separate case because grid - 1
    // would divide by zero.
    for (int i = 0; i < grid; ++i) pos[i] = grid == 1 ? 0 : static_cast<uint8_t>(i * 255 / (grid - 1));
    c.grid_pos = {pos};
    size_t count = 1;
    for (int a = 0; a < dim; ++a) count *= grid;
    count *= inks.size();
    c.nodes.resize(count);
    for (size_t i = 0; i < count; ++i) c.nodes[i] = static_cast<uint8_t>((i * 37 + seed) & 0xFF);
    return c;
}

std::array<int32_t, 12> ZrkDutyFactorBlock(int32_t factor)
{
    std::array<int32_t, 12> w;
    w.fill(-1);
    // The 16 characters fill words 0 to 3 exactly, without the terminating zero.
    std::memcpy(w.data(), "DUTY_FACTOR_MODE", 16);
    w[4] = factor;
    return w;
}

Bytes WriteZrkUserLut(int inks, const std::vector<std::vector<uint8_t>> &entries)
{
    ByteWriter w;
    w.u8(inks).u8(0).u16le(entries.size());
    for (const auto &e : entries) w.bytes(e);
    return w.take();
}

} // namespace qrtest
