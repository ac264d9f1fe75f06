/*
 * Splits a byte stream into blocks and decodes them into the LUT, grid, SML and dither parts of a
 * SlutStream, refusing what departs from the expected layout. ReadSlut first has ReadSlutBlocks
 * cut the stream up to its terminator, then walks the blocks with one index in a fixed order, so a
 * block out of place is an error. Each body is decoded over a cursor of its own. Failures give an
 * empty optional, and the first text recorded in error is the one kept.
 */
#include "support/slut_reader.h"

#include "core/resource_cursor.h"

namespace qrtest {

namespace {

using Cursor = qr::ResourceCursor;

// The first message wins: when ReadSmall fails on the dither header, its text stays and ReadSlut's
// more general one is dropped. The caller's string must be empty on entry, or no message is
// stored.
bool Fail(std::string *error, const std::string &text)
{
    if (error != nullptr && error->empty()) *error = text;
    return false;
}

// The rest of a body is its padding: fewer than four bytes, all zero.
bool PaddingOnly(Cursor &c, std::string *error, const char *what)
{
    const uint64_t rest = c.size() - c.pos();
    // The readers that end here do not test every read, so a body that ran short is caught at this
    // point. A grid of 9 bytes uses 4 + 2 + 9 = 15 bytes and leaves one byte of padding.
    if (c.failed()) return Fail(error, std::string(what) + ": body too short");
    if (rest >= 4) return Fail(error, std::string(what) + ": bytes left after the body");
    for (uint64_t i = 0; i < rest; ++i)
        if (c.u8() != 0) return Fail(error, std::string(what) + ": non-zero padding");
    return true;
}

bool ZeroBytes(Cursor &c, int n)
{
    for (int i = 0; i < n; ++i)
        if (c.u8() != 0) return false;
    return !c.failed();
}

bool IsLutId(uint32_t id)
{
    return id == 0x10 || id == 0x11 || id == 0x20 || id == 0x30;
}
bool IsSmlId(uint32_t id)
{
    return id >= 0x10001 && id <= 0x1000D;
}
bool IsAreaId(uint32_t id)
{
    // The low hex digit must be 0, 1 or 2: 0x40112 passes, 0x40113 does not.
    return id >= 0x40110 && id <= 0x401D2 && (id & 0xF) <= 2;
}
bool IsOffsetId(uint32_t id)
{
    return id >= 0x50001 && id <= 0x5000D;
}

bool ReadLut(const SlutBlock &b, bool photo, SlutLut *out, std::string *error)
{
    Cursor c(b.body.data(), b.body.size());
    out->id = b.id;
    if (c.u32() != 1) return Fail(error, "LUT: version");
    out->inks = c.u8();
    out->colour_set = c.u8();
    out->grid = c.u16();
    if (!ZeroBytes(c, 8)) return Fail(error, "LUT: reserved bytes");
    // The id decides the number of axes. Four inks on a 17-point grid with three axes make 4 * 17
    // * 17 * 17 = 19652 values.
    const int axes = b.id == 0x30 ? 4 : b.id == 0x20 ? 1 : 3;
    if ((b.id == 0x20) != photo) return Fail(error, "LUT: id does not match the LUT kind");
    uint64_t values = static_cast<uint64_t>(out->inks);
    for (int a = 0; a < axes; ++a) values *= static_cast<uint64_t>(out->grid);
    if (out->inks == 0 || values > (uint64_t{1} << 26)) return Fail(error, "LUT: sizes");
    out->values.resize(values);
    for (uint16_t &v : out->values) v = photo ? c.u16() : c.u8();
    return PaddingOnly(c, error, "LUT");
}

bool ReadGrid(const SlutBlock &b, std::vector<uint8_t> *out, std::string *error)
{
    Cursor c(b.body.data(), b.body.size());
    if (c.u32() != 1) return Fail(error, "grid: version");
    out->resize(c.u16());
    for (uint8_t &v : *out) v = c.u8();
    return PaddingOnly(c, error, "grid");
}

bool ReadSml(const SlutBlock &b, SlutSml *s, std::string *error)
{
    Cursor c(b.body.data(), b.body.size());
    s->id = b.id;
    if (c.u32() != 2) return Fail(error, "SML: format");
    s->dots = c.u8();
    if (c.u8() != 2 || c.u8() != 0 || c.u8() != 0) return Fail(error, "SML: fixed header bytes");
    if (c.u16() != 4080) return Fail(error, "SML: full scale");
    s->levels = c.u16();
    s->rate_at = c.u32();
    s->correct_at = c.u32();
    s->points_at = c.u32();
    s->index_at = c.u32();
    if (s->dots < 1 || s->levels < 1) return Fail(error, "SML: counts");
    // The header takes 28 bytes and the weights two per dot, so with 3 dots the rates must start
    // at 34, where the cursor stands once the weights are read.
    if (s->rate_at != 28u + 2u * static_cast<uint32_t>(s->dots)) return Fail(error, "SML: rate-table offset");
    for (int d = 0; d < s->dots; ++d) s->weights_x10.push_back(c.u16());
    s->rates.resize(static_cast<size_t>(s->levels) * static_cast<size_t>(s->dots));
    for (uint16_t &r : s->rates) r = c.u16();
    // An offset of zero means the table is absent. The optional tables follow one another
    // directly, so a non-zero offset must equal the cursor's position.
    if (s->correct_at != 0) {
        if (s->correct_at != c.pos()) return Fail(error, "SML: correction offsets not after the rates");
        s->entries = c.u8();
        s->entry_size = c.u8();
        if (s->entry_size != 1 && s->entry_size != 2) return Fail(error, "SML: correction entry size");
        s->offsets.resize(static_cast<size_t>(s->dots));
        for (auto &dot : s->offsets)
            for (int e = 0; e < s->entries; ++e) dot.push_back(s->entry_size == 1 ? c.u8() : c.u16());
        // Byte-sized entries can end on an odd position, which one zero byte evens out: 3 dots
        // with 5 entries take 2 + 15 = 17 bytes, then one more.
        if (c.pos() % 2 != 0 && c.u8() != 0) return Fail(error, "SML: correction padding");
    }
    if (s->points_at != 0) {
        if (s->points_at != c.pos()) return Fail(error, "SML: rate points not next");
        if (c.u8() != 1 || c.u8() != 0) return Fail(error, "SML: rate-point header");
        s->points.resize(static_cast<size_t>(s->dots));
        for (auto &p : s->points)
            for (int16_t &v : p) v = c.i16();
    }
    if (s->index_at != 0) {
        if (s->index_at != c.pos()) return Fail(error, "SML: index table not next");
        if (c.u16() != 256 || c.u8() != 16 || c.u8() != 0) return Fail(error, "SML: index-table header");
        s->index.resize(256);
        for (uint16_t &v : s->index) v = c.u16();
    }
    return PaddingOnly(c, error, "SML");
}

bool ReadMatrix(const SlutBlock &b, SlutMatrix *m, std::string *error)
{
    Cursor c(b.body.data(), b.body.size());
    m->id = b.id;
    if (c.u32() != 1) return Fail(error, "matrix: version");
    m->width = c.u16();
    m->height = c.u16();
    if (c.u8() != 1) return Fail(error, "matrix: byte after the size");
    // Either a kind byte with its LE16 shift, or directly the four zero bytes.
    if (!c.has(1)) return Fail(error, "matrix: body too short");
    // Peeked, not consumed: a zero here is already the first of the four reserved bytes checked
    // below.
    const uint8_t kind = *c.here();
    if (kind == 1 || kind == 2) {
        c.u8();
        m->shift_kind = kind;
        m->shift = c.u16();
    } else if (kind != 0) {
        return Fail(error, "matrix: shift kind");
    }
    if (!ZeroBytes(c, 4)) return Fail(error, "matrix: reserved bytes");
    if (m->height % 2 != 0) return Fail(error, "matrix: odd height cannot be paired");
    const size_t w = static_cast<size_t>(m->width);
    m->thresholds.resize(w * static_cast<size_t>(m->height));
    for (int r = 0; r < m->height; r += 2)
        for (size_t x = 0; x < w; ++x) {
            // Rows are stored in pairs, alternating between the two at each column: at width 4 the
            // values go to indexes 0, 4, 1, 5 and so on.
            m->thresholds[static_cast<size_t>(r) * w + x] = c.u16();
            m->thresholds[static_cast<size_t>(r + 1) * w + x] = c.u16();
        }
    return PaddingOnly(c, error, "matrix");
}

bool ReadSmall(const SlutBlock &b, uint8_t *value, std::string *error)
{
    Cursor c(b.body.data(), b.body.size());
    if (c.u32() != 1) return Fail(error, "dither block: version");
    *value = c.u8();
    // The body is exactly 4 + 1 + 3 bytes, so no padding check follows. The value is already
    // written when this fails, so it counts only on a true result.
    if (!ZeroBytes(c, 3) || b.body.size() != 8) return Fail(error, "dither block: reserved bytes");
    return true;
}

} // namespace

std::optional<std::vector<SlutBlock>> ReadSlutBlocks(const uint8_t *data, size_t size, std::string *error)
{
    Cursor c(data, size);
    std::vector<SlutBlock> blocks;
    for (;;) {
        const uint32_t id = c.u32(), length = c.u32();
        if (c.failed()) return Fail(error, "stream ends inside a block header"), std::nullopt;
        // Both fields must be zero to end the stream; data that runs out before such a pair is
        // refused above.
        if (id == 0 && length == 0) break;
        if (length % 4 != 0) return Fail(error, "block body not a multiple of 4"), std::nullopt;
        const uint8_t *body = c.view(length);
        if (body == nullptr) return Fail(error, "block body past the stream end"), std::nullopt;
        blocks.push_back({id, Bytes(body, body + length)});
    }
    if (c.pos() != size) return Fail(error, "bytes after the terminator"), std::nullopt;
    return blocks;
}

std::optional<SlutStream> ReadSlut(const uint8_t *data, size_t size, bool monochrome_photo, std::string *error)
{
    auto blocks = ReadSlutBlocks(data, size, error);
    if (!blocks) return std::nullopt;
    SlutStream s;
    size_t i = 0;
    const auto &v = *blocks;
    auto bad = [&](const char *text) {
        Fail(error, text);
        return std::nullopt;
    };
    while (i < v.size() && IsLutId(v[i].id)) {
        SlutLut lut;
        if (!ReadLut(v[i++], monochrome_photo, &lut, error)) return std::nullopt;
        s.luts.push_back(std::move(lut));
    }
    if (s.luts.empty()) return bad("no LUT block first");
    if (i == v.size() || v[i].id != 0x20001) return bad("no grid block after the LUTs");
    if (!ReadGrid(v[i++], &s.grid, error)) return std::nullopt;
    while (i < v.size() && IsSmlId(v[i].id)) {
        SlutSml sml;
        if (!ReadSml(v[i++], &sml, error)) return std::nullopt;
        s.sml.push_back(std::move(sml));
    }
    // The number of SML blocks, not the ink count inside a LUT, sets how many blocks must follow
    // the matrices: 4 SML blocks call for 12 area blocks and then 4 offset blocks.
    const size_t inks = s.sml.size();
    if (inks == 0) return bad("no SML block");
    uint8_t m = 0;
    if (i == v.size() || v[i].id != 0x40000 || !ReadSmall(v[i++], &m, error)) return bad("no dither header");
    s.matrix_count = m;
    // Matrix ids run on from 0x40010 without gaps: a count of 3 needs 0x40010, 0x40011 and 0x40012
    // in that order.
    for (int k = 0; k < m; ++k) {
        if (i == v.size() || v[i].id != 0x40010u + static_cast<uint32_t>(k)) return bad("matrix block missing");
        SlutMatrix matrix;
        if (!ReadMatrix(v[i++], &matrix, error)) return std::nullopt;
        s.matrices.push_back(std::move(matrix));
    }
    for (size_t k = 0; k < inks; ++k) {
        std::array<uint32_t, 3> ids{};
        std::array<uint8_t, 3> numbers{};
        for (int a = 0; a < 3; ++a) {
            if (i == v.size() || !IsAreaId(v[i].id)) return bad("area block missing");
            ids[a] = v[i].id;
            if (!ReadSmall(v[i++], &numbers[a], error)) return std::nullopt;
        }
        s.area_ids.push_back(ids);
        s.area_matrix.push_back(numbers);
    }
    for (size_t k = 0; k < inks; ++k) {
        // With the size fixed at 8, the version and two signed 16-bit values fill the body
        // exactly, so no padding or short read is left to check.
        if (i == v.size() || !IsOffsetId(v[i].id) || v[i].body.size() != 8) return bad("offset block missing");
        Cursor c(v[i].body.data(), v[i].body.size());
        if (c.u32() != 1) return bad("offset block: version");
        const int16_t h = c.i16(), vert = c.i16();
        s.offset_ids.push_back(v[i++].id);
        s.offsets.push_back({h, vert});
    }
    if (i != v.size()) return bad("blocks after the dither offsets");
    return s;
}

} // namespace qrtest
