#include "support/stream_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace qrtest {
namespace {

std::string num(int64_t v)
{
    return std::to_string(v);
}

uint32_t le16(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}
uint32_t le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace

bool decode_run_length(const uint8_t *data, size_t size, size_t n, Bytes &out, size_t *consumed, std::string *error)
{
    out.clear();
    size_t p = 0;
    auto bad = [&](const char *what) {
        if (error) *error = std::string(what) + " at coded byte " + std::to_string(p);
        return false;
    };
    while (out.size() < n) {
        if (p >= size) return bad("run-length data ends early");
        const uint8_t t = data[p];
        if (t == 0x80) return bad("count byte 0x80");
        if (t < 0x80) {
            const size_t len = t + 1u;
            if (p + 1 + len > size) return bad("literal past the data");
            if (out.size() + len > n) return bad("literal past the raster");
            out.insert(out.end(), data + p + 1, data + p + 1 + len);
            p += 1 + len;
        } else {
            const size_t len = 1 + (256u - t); // 1 - t for t read as negative
            if (p + 2 > size) return bad("run past the data");
            if (out.size() + len > n) return bad("run past the raster");
            out.insert(out.end(), len, data[p + 1]);
            p += 2;
        }
    }
    if (consumed) *consumed = p;
    return true;
}

Bytes decode_run_length(const Bytes &coded, size_t n)
{
    Bytes out;
    size_t used = 0;
    if (!decode_run_length(coded.data(), coded.size(), n, out, &used, nullptr) || used != coded.size()) return {};
    return out;
}

uint8_t DotPlane::get(int64_t x, int64_t y) const
{
    auto it = rows.find(y);
    if (it == rows.end() || x < 0 || static_cast<size_t>(x) >= it->second.size()) return 0;
    return it->second[static_cast<size_t>(x)];
}

const std::map<uint8_t, DotPlane> &StreamDecoder::planes() const
{
    static const std::map<uint8_t, DotPlane> none;
    return pages_.empty() ? none : pages_.front();
}

void StreamDecoder::add(size_t offset, size_t length, std::string name, std::string text)
{
    commands_.push_back({offset, length, std::move(name), std::move(text)});
}

bool StreamDecoder::fail(size_t at, const std::string &what)
{
    error_ = what + " at byte " + std::to_string(at);
    return false;
}

bool StreamDecoder::decode(const uint8_t *d, size_t size)
{
    size_t i = 0;
    while (i < size)
        if (!command(d, size, i)) return false;
    return true;
}

bool StreamDecoder::command(const uint8_t *d, size_t size, size_t &i)
{
    const uint8_t b = d[i];
    if (b == 0x00) { // blanks before the packet-mode exit
        size_t j = i;
        while (j < size && d[j] == 0) ++j;
        add(i, j - i, "NUL", num(static_cast<int64_t>(j - i)) + " zero bytes");
        i = j;
        return true;
    }
    if (b == 0x0D) {
        add(i, 1, "CR", "end of pass");
        hpos_ = 0;
        ++i;
        return true;
    }
    if (b == 0x0A) {
        add(i, 1, "LF", "");
        ++i;
        return true;
    }
    if (b == 0x0C) { // the sheet leaves; the next one starts under the head's start position
        add(i, 1, "FF", "end of page");
        vpos_ = opt_.start_position;
        hpos_ = 0;
        page_ended_ = true;
        ++i;
        return true;
    }
    if (b != 0x1B) return fail(i, "unknown byte " + to_hex(d + i, 1));
    if (i + 1 >= size) return fail(i, "ESC at the end of the stream");
    const uint8_t c = d[i + 1];
    size_t used = 0;
    switch (c) {
    case 0x01: { // leave packet mode, then job-language lines
        add(i, 2, "ESC 01", "leave packet mode");
        i += 2;
        while (i < size && d[i] == '@') {
            const void *nl = std::memchr(d + i, 0x0A, size - i);
            if (!nl) return fail(i, "job-language line without its end");
            const size_t end = static_cast<size_t>(static_cast<const uint8_t *>(nl) - d);
            add(i, end + 1 - i, "QJL", std::string(reinterpret_cast<const char *>(d + i), end - i));
            i = end + 1;
        }
        return true;
    }
    case 0x40:
        add(i, 2, "ESC @", "printer reset");
        i += 2;
        return true;
    case 0x28:
        if (!parenthesised(d, size, i, &used)) return false;
        i += used;
        return true;
    case 0x69:
        if (!raster(d, size, i, &used)) return false;
        i += used;
        return true;
    case 0x55:
    case 0x72:
    case 0x2B:
    case 0x19:
        if (i + 3 > size) return fail(i, "short ESC command");
        add(i, 3, std::string("ESC ") + static_cast<char>(c), "value " + num(d[i + 2]));
        i += 3;
        return true;
    case 0x06:
        add(i, 2, "ESC 06", "force print");
        i += 2;
        return true;
    default: return fail(i, "unknown command ESC " + to_hex(d + i + 1, 1));
    }
}

bool StreamDecoder::parenthesised(const uint8_t *d, size_t size, size_t at, size_t *used)
{
    if (at + 5 > size) return fail(at, "short ESC ( command");
    const uint8_t cls = d[at + 2];
    const uint32_t n = le16(d + at + 3);
    if (at + 5 + n > size) return fail(at, std::string("ESC ( ") + static_cast<char>(cls) + " parameters past the end");
    const uint8_t *p = d + at + 5;
    const std::string name = std::string("ESC ( ") + static_cast<char>(cls);
    *used = 5 + n;
    switch (cls) {
    case 'R': {
        if (n == 8 && std::memcmp(p, "\0REMOTE1", 8) == 0) {
            add(at, 5 + n, name, "enter remote mode");
            size_t block = 0;
            if (!remote_block(d, size, at + 5 + n, &block)) return false;
            *used += block;
            return true;
        }
        add(at, 5 + n, name, "mode switch " + std::string(reinterpret_cast<const char *>(p) + 1, n ? n - 1 : 0));
        return true;
    }
    case 'v': {
        if (n != 4 && n != 2 && n != 5) return fail(at, "ESC ( v with length " + num(n));
        const int64_t feed = n == 2 ? static_cast<int16_t>(le16(p)) : static_cast<int32_t>(le32(p));
        vpos_ += feed;
        add(at, 5 + n, name, "feed " + num(feed) + " to " + num(vpos_));
        return true;
    }
    case '$': {
        if (n != 4) return fail(at, "ESC ( $ with length " + num(n));
        hpos_ = le32(p);
        add(at, 5 + n, name, "horizontal position " + num(hpos_));
        return true;
    }
    case 'd': add(at, 5 + n, name, num(n) + " data bytes"); return true;
    case 'D':
        if (n != 4) return fail(at, "ESC ( D with length " + num(n));
        spacing_ = {le16(p), p[2], p[3]};
        if (!spacing_.base || !spacing_.vertical || !spacing_.horizontal) return fail(at, "ESC ( D with a zero field");
        add(at, 5 + n, name, "base " + num(le16(p)) + ", v " + num(p[2]) + ", h " + num(p[3]));
        return check_spacing(at);
    case 'U':
        if (n != 5) {
            add(at, 5 + n, name, to_hex(p, n));
            return true;
        }
        unit_ = {le16(p + 3), p[1], p[2]};
        if (!unit_.base || !p[0] || !unit_.vertical || !unit_.horizontal) return fail(at, "ESC ( U with a zero field");
        add(at, 5 + n, name,
            "base " + num(unit_.base) + ", page " + num(p[0]) + ", v " + num(p[1]) + ", h " + num(p[2]));
        return check_spacing(at);
    case 'm':
        add(at, 5 + n, name, n == 4 ? "parameter " + num(le32(p)) : n == 1 ? "parameter " + num(p[0]) : to_hex(p, n));
        return true;
    case 'e': add(at, 5 + n, name, n == 2 ? "dot size " + num(p[1]) : to_hex(p, n)); return true;
    case 'K': add(at, 5 + n, name, n == 2 ? "colour/mono " + num(p[0]) + " " + num(p[1]) : to_hex(p, n)); return true;
    default: add(at, 5 + n, name, n <= 16 ? to_hex(p, n) : num(n) + " parameter bytes"); return true;
    }
}

// ESC ( U states its units and ESC ( D its spacings as fractions of an inch (base / quotient).
// Once both are read, the nozzle rows and the dots must lie a whole number of units apart, and as
// many as the rasters are placed with (or that many from then on, where no spacing was given).
bool StreamDecoder::check_spacing(size_t at)
{
    if (!unit_.base || !spacing_.base) return true;
    struct Axis {
        const char *what;
        uint32_t spacing, unit;
        int32_t given;
        int32_t *used;
    };
    const Axis axes[] = {{"nozzle rows", spacing_.vertical, unit_.vertical, opt_.nozzle_pitch, &pitch_},
                         {"dots", spacing_.horizontal, unit_.horizontal, opt_.dot_step, &step_}};
    for (const Axis &a : axes) {
        // (spacing / r) / (unit / m) units
        const uint64_t over = uint64_t(a.spacing) * unit_.base, under = uint64_t(spacing_.base) * a.unit;
        const std::string stated = "ESC ( D spaces the " + std::string(a.what) + " " + num(a.spacing) + "/" +
                                   num(spacing_.base) + " inch apart";
        if (over % under)
            return fail(at, stated + ", no whole number of ESC ( U units of " + num(a.unit) + "/" + num(unit_.base));
        const int64_t units = static_cast<int64_t>(over / under);
        if (a.given > 0 && units != a.given)
            return fail(at, stated + " (" + num(units) + " units); they are decoded " + num(a.given) + " apart");
        *a.used = static_cast<int32_t>(units);
    }
    return true;
}

bool StreamDecoder::remote_block(const uint8_t *d, size_t size, size_t at, size_t *used)
{
    size_t i = at;
    for (;;) {
        if (i + 4 <= size && d[i] == 0x1B && d[i + 1] == 0 && d[i + 2] == 0 && d[i + 3] == 0) {
            add(i, 4, "ESC 00 00 00", "leave remote mode");
            *used = i + 4 - at;
            return true;
        }
        if (i + 4 > size) return fail(i, "remote mode without its end");
        const uint8_t a = d[i], b = d[i + 1];
        if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return fail(i, "bad remote command name");
        const uint32_t n = le16(d + i + 2);
        if (i + 4 + n > size) return fail(i, "remote parameters past the end");
        add(i, 4 + n, std::string("remote ") + static_cast<char>(a) + static_cast<char>(b),
            n <= 16 ? to_hex(d + i + 4, n) : num(n) + " parameter bytes");
        i += 4 + n;
    }
}

bool StreamDecoder::raster(const uint8_t *d, size_t size, size_t at, size_t *used)
{
    if (at + 9 > size) return fail(at, "short ESC i");
    RasterHead h;
    h.colour = d[at + 2];
    h.mode = d[at + 3];
    h.bits = d[at + 4];
    h.bytes_per_raster = le16(d + at + 5);
    h.rasters = le16(d + at + 7);
    size_t head = 9;
    if (h.mode == 4 || h.mode == 5) {
        if (at + 14 > size) return fail(at, "short 14-byte ESC i");
        h.line = d[at + 9];
        h.data_size = le32(d + at + 10);
        head = 14;
    } else if (h.mode != 0 && h.mode != 1) {
        return fail(at, "ESC i mode " + num(h.mode));
    }
    if (h.bits < 1 || h.bits > 3) return fail(at, "ESC i bits per dot " + num(h.bits));
    const uint64_t plain = uint64_t(h.bytes_per_raster) * h.rasters;
    const uint8_t *p = d + at + head;
    const size_t avail = size - at - head;
    Bytes data;
    size_t consumed = 0;
    std::string err;
    if (h.mode == 0) {
        if (plain > avail) return fail(at, "raw raster data past the end");
        data.assign(p, p + plain);
        consumed = plain;
    } else if (h.mode == 4) {
        if (h.data_size != plain)
            return fail(at, "raw block size " + num(h.data_size) + " for " + num(plain) + " bytes");
        if (plain > avail) return fail(at, "raw block past the end");
        data.assign(p, p + plain);
        consumed = plain;
    } else {
        const size_t limit = h.mode == 5 ? std::min<size_t>(h.data_size, avail) : avail;
        if (h.mode == 5 && h.data_size > avail) return fail(at, "coded block past the end");
        // Every raster is coded on its own: no record runs on into the next raster.
        Bytes line;
        for (uint32_t r = 0; r < h.rasters; ++r) {
            size_t used = 0;
            if (!decode_run_length(p + consumed, limit - consumed, h.bytes_per_raster, line, &used, &err))
                return fail(at, "ESC i raster " + num(r) + ": " + err);
            data.insert(data.end(), line.begin(), line.end());
            consumed += used;
        }
        if (h.mode == 5 && consumed != h.data_size)
            return fail(at, "coded block of " + num(h.data_size) + " bytes holds " + num(consumed));
    }
    heads_.push_back(h);
    add(at, head + consumed, "ESC i",
        "colour " + num(h.colour) + ", mode " + num(h.mode) + ", bits " + num(h.bits) + ", " + num(h.bytes_per_raster) +
            " bytes x " + num(h.rasters) + " rasters" +
            (head == 14 ? ", line " + num(h.line) + ", block " + num(h.data_size) : "") + ", at x " + num(hpos_) +
            " y " + num(vpos_));
    place(h, data);
    *used = head + consumed;
    return true;
}

void StreamDecoder::place(const RasterHead &h, const Bytes &data)
{
    const int bits = h.bits >= 2 ? 2 : 1; // the remapped form (3) carries 2-bit dots
    const int per_byte = 8 / bits;
    if (page_ended_) {
        pages_.emplace_back();
        page_ended_ = false;
    }
    InterleavedRow rows{h.colour, 0, 1};
    if (const auto it = opt_.interleaved.find(h.colour); it != opt_.interleaved.end()) rows = it->second;
    DotPlane &plane = pages_.back()[rows.plane];
    for (uint32_t r = 0; r < h.rasters; ++r) {
        const int64_t y = vpos_ + (rows.phase + int64_t(r) * rows.interleave) * pitch_;
        const uint64_t before = plane.dots;
        for (uint32_t k = 0; k < h.bytes_per_raster; ++k) {
            const uint8_t byte = data[size_t(r) * h.bytes_per_raster + k];
            if (!byte) continue;
            for (int t = 0; t < per_byte; ++t) {
                const uint8_t v = static_cast<uint8_t>((byte >> (8 - bits * (t + 1))) & ((1 << bits) - 1));
                if (!v) continue;
                const int64_t x = hpos_ + (int64_t(k) * per_byte + t) * step_;
                if (x < 0 || x >= opt_.max_width) continue;
                std::vector<uint8_t> &row = plane.rows[y];
                if (row.size() <= static_cast<size_t>(x)) row.resize(static_cast<size_t>(x) + 1);
                if (row[static_cast<size_t>(x)]) ++plane.collisions;
                row[static_cast<size_t>(x)] = v;
                ++plane.dots;
            }
        }
        if (opt_.record_lines && plane.dots > before)
            lines_.push_back({static_cast<uint32_t>(pages_.size() - 1), rows.plane, r, y, plane.dots - before,
                              rows.phase + r * rows.interleave});
    }
}

void clear_time_stamp(Bytes &stream)
{
    for (size_t i = 0; i + 12 <= stream.size(); ++i)
        if (stream[i] == 'T' && stream[i + 1] == 'I' && stream[i + 2] == 8 && stream[i + 3] == 0) {
            std::fill(stream.begin() + static_cast<std::ptrdiff_t>(i + 5),
                      stream.begin() + static_cast<std::ptrdiff_t>(i + 12), 0);
            i += 11;
        }
}

} // namespace qrtest
