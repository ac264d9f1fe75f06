#include "support/stream_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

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

bool decode_run_length(const uint8_t *data, size_t size, size_t n, Bytes &out, size_t *consumed, std::string *error,
                       bool *ran_out)
{
    out.clear();
    size_t p = 0;
    if (ran_out) *ran_out = false;
    auto bad = [&](const char *what) {
        if (error) *error = std::string(what) + " at coded byte " + std::to_string(p);
        return false;
    };
    auto short_data = [&](const char *what) {
        if (ran_out) *ran_out = true;
        return bad(what);
    };
    while (out.size() < n) {
        if (p >= size) return short_data("run-length data ends early");
        const uint8_t t = data[p];
        if (t == 0x80) return bad("count byte 0x80");
        if (t < 0x80) {
            const size_t len = t + 1u;
            if (p + 1 + len > size) return short_data("literal past the data");
            if (out.size() + len > n) return bad("literal past the raster");
            out.insert(out.end(), data + p + 1, data + p + 1 + len);
            p += 1 + len;
        } else {
            const size_t len = 1 + (256u - t); // 1 - t for t read as negative
            if (p + 2 > size) return short_data("run past the data");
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

uint8_t PackedPlane::get(int64_t x, int64_t y) const
{
    auto it = rows.find(y);
    if (it == rows.end() || x < 0 || static_cast<uint64_t>(x) / 4 >= it->second.size()) return 0;
    return static_cast<uint8_t>(it->second[static_cast<size_t>(x) / 4] >> (6 - 2 * (x % 4)) & 3);
}

void PackedPlane::unpack(int64_t y, uint8_t *out, size_t n) const
{
    std::memset(out, 0, n);
    auto it = rows.find(y);
    if (it == rows.end()) return;
    const std::vector<uint8_t> &row = it->second;
    for (size_t k = 0; k < row.size() && 4 * k < n; ++k) {
        const uint8_t b = row[k];
        if (!b) continue;
        for (size_t t = 0; t < 4 && 4 * k + t < n; ++t) out[4 * k + t] = static_cast<uint8_t>(b >> (6 - 2 * t) & 3);
    }
}

const std::map<uint8_t, DotPlane> &StreamDecoder::planes() const
{
    static const std::map<uint8_t, DotPlane> none;
    return pages_.empty() ? none : pages_.front();
}

void StreamDecoder::release_page(size_t index)
{
    if (index < pages_.size()) pages_[index].clear();
    if (index < packed_pages_.size()) packed_pages_[index].clear();
}

void StreamDecoder::open_page()
{
    if (opt_.packed)
        packed_pages_.emplace_back();
    else
        pages_.emplace_back();
    page_sheets_.push_back(sheets_);
    page_ended_ = false;
    final_ = INT64_MIN;
    page_top_ = INT64_MAX;
    page_bottom_ = INT64_MIN;
    open_sheet();
}

void StreamDecoder::open_sheet()
{
    sheet_held_ = false;
    sheet_opened(sheets_++);
}

void StreamDecoder::add(size_t offset, size_t length, std::string name, std::string text)
{
    // The job's framing (job language, resets, remote-mode blocks, mode switches) lies around its
    // pages; any other command belongs to a page until a form feed or a page-language page end.
    // A remote-mode block cut short fails the decoding, so a command read inside one stands.
    const bool in_block = name == "ESC 00 00 00" || name.rfind("remote ", 0) == 0;
    const bool framing = in_block || name == "ESC ( R" || name == "NUL" || name == "DC1" || name == "ESC 01" ||
                         name == "QJL" || name == "ESC @";
    // The framing that follows a whole job begins the next one (a print queue's next job, or a
    // ResetJob on one handle): that job is whole once it has its own pages and trailer, as it would
    // be alone, whatever the job before it ended with. (Inside a remote-mode block the job is not
    // whole yet: the block is its trailer once it has been left.)
    if (framing && !in_block && shape_.whole()) {
        shape_.job_start = shape_.trailer = shape_.trailer_ends = shape_.job_end = false;
        shape_.job_pages = 0;
    }
    if (!framing) {
        shape_.trailer = shape_.trailer_ends = shape_.job_end = false;
        shape_.in_page = name != "FF" && name != "endp" && name != "term";
        // A held sheet's page was counted where it ended; the form feed only sends it out. Any
        // command of a page in between prints on the held sheet or begins the next: a form feed
        // after it ends a page of its own.
        if (!shape_.in_page && !(name == "FF" && page_ended_ && sheet_held_)) shape_.page_ended();
        if (shape_.in_page) sheet_held_ = false;
    } else if (name == "ESC ( R") {
        if (text == "enter remote mode") shape_.job = true;
    } else if (name == "ESC 00 00 00") {
        shape_.trailer = true;
    } else if (name == "remote JS") {
        // The host's job start while the job its last JS began has not ended: that job stopped short
        // where this one begins (as an interrupted host leaves it), and this one is read on its own.
        if (shape_.job_start && !shape_.job_end) {
            if (cut_job_.empty()) {
                cut_job_ = "the job before the job start at byte " + num(static_cast<int64_t>(offset)) + " ends " +
                           shape_.stops();
                cut_job_sheet_ = sheet_in_progress();
            }
            shape_.in_page = shape_.trailer = shape_.trailer_ends = false;
            shape_.job_pages = 0;
        }
        shape_.job_start = true;
    } else if (name == "remote LD" || name == "remote JE") {
        shape_.trailer_ends = true;
        if (name == "remote JE") shape_.job_end = true;
    } else {
        shape_.job = true; // the printer's framing: a job, not a pass engine's output alone
    }
    ++command_count_;
    if (opt_.streaming)
        reported({offset, length, std::move(name), std::move(text)});
    else
        commands_.push_back({offset, length, std::move(name), std::move(text)});
}

bool StreamDecoder::fail(size_t at, const std::string &what)
{
    if (!framing_) shape_.page_refused = true;
    error_ = what + " at byte " + std::to_string(at);
    return false;
}

bool StreamDecoder::ends_early(size_t at, const std::string &what)
{
    short_ = true;
    return fail(at, what);
}

std::string StreamDecoder::truncation() const
{
    if (!cut_job_.empty()) return cut_job_;
    if (short_) return error_;
    if (!shape_.job || !error_.empty()) return "";
    const std::string stops = shape_.stops();
    return stops.empty() ? "" : "the stream ends " + stops;
}

bool StreamDecoder::decode(const uint8_t *d, size_t size)
{
    size_t i = 0;
    while (i < size)
        if (!step(d, size, i)) return false;
    return true;
}

bool StreamDecoder::step(const uint8_t *d, size_t size, size_t &i)
{
    framing_ = false;
    if (!command(d, size, i)) return false;
    consumed(i);
    return true;
}

bool StreamDecoder::rolling() const
{
    return opt_.packed && opt_.rolling;
}

bool StreamDecoder::hand_on(int64_t below)
{
    if (below <= final_) return true;
    final_ = below;
    if (!rows_final(page_count() - 1, below)) return false;
    for (auto &[colour, plane] : packed_pages_.back())
        plane.rows.erase(plane.rows.begin(), plane.rows.lower_bound(below));
    return true;
}

bool StreamDecoder::finish_rows()
{
    return !rolling() || page_ended_ || packed_pages_.empty() || hand_on(INT64_MAX);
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
    if (b == 0x11) { // the wake-up preamble before the packet-mode exit
        size_t j = i;
        while (j < size && d[j] == 0x11) ++j;
        add(i, j - i, "DC1", num(static_cast<int64_t>(j - i)) + " bytes 11");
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
        const bool held = page_ended_ && sheet_held_;
        add(i, 1, "FF", held ? "end of page (the sheet of the page ended before leaves)" : "end of page");
        vpos_ = opt_.start_position;
        hpos_ = 0;
        if (held) { // the sheet of a page that has ended: no page of its own
            sheet_held_ = false;
            ++i;
            return true;
        }
        if (page_ended_) open_page(); // a sheet that left without a dot
        if (rolling() && !hand_on(INT64_MAX)) return false;
        page_ended_ = true;
        ++i;
        if (!opt_.packed) return true;
        if (!page_done(page_count() - 1)) return false;
        if (opt_.streaming) {
            page_base_ += packed_pages_.size();
            packed_pages_.clear();
            page_sheets_.clear();
        }
        return true;
    }
    if (b != 0x1B) return fail(i, "unknown byte " + to_hex(d + i, 1));
    if (i + 1 >= size) return ends_early(i, "ESC at the end of the stream");
    const uint8_t c = d[i + 1];
    size_t used = 0;
    switch (c) {
    case 0x01: { // leave packet mode, then job-language lines
        framing_ = true;
        add(i, 2, "ESC 01", "leave packet mode");
        i += 2;
        while (i < size && d[i] == '@') {
            const void *nl = std::memchr(d + i, 0x0A, size - i);
            if (!nl) return ends_early(i, "job-language line without its end");
            const size_t end = static_cast<size_t>(static_cast<const uint8_t *>(nl) - d);
            add(i, end + 1 - i, "QJL", std::string(reinterpret_cast<const char *>(d + i), end - i));
            i = end + 1;
        }
        return true;
    }
    case 0x40:
        add(i, 2, "ESC @", "printer reset");
        reset_job();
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
        if (i + 3 > size) return ends_early(i, "short ESC command");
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
    framing_ = at + 2 < size && d[at + 2] == 'R'; // a mode switch, or a remote-mode block
    if (at + 5 > size) return ends_early(at, "short ESC ( command");
    const uint8_t cls = d[at + 2];
    const uint32_t n = le16(d + at + 3);
    if (at + 5 + n > size)
        return ends_early(at, std::string("ESC ( ") + static_cast<char>(cls) + " parameters past the end");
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
        // The rows more than one reach above the head's new place are final.
        if (rolling() && !page_ended_ && reach_ > 0) return hand_on(vpos_ - reach_);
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
        if (opt_.page_bounds)
            for (const auto &[what, q] : {std::pair<const char *, uint32_t>{"page", p[0]},
                                          {"vertical", unit_.vertical},
                                          {"horizontal", unit_.horizontal}})
                if (unit_.base > uint64_t(kFinestUnitPrinterTakes) * q)
                    return fail(at, "ESC ( U states a " + std::string(what) + " unit of " + num(q) + "/" +
                                        num(unit_.base) + " inch, finer than the printer's finest, 1/" +
                                        num(kFinestUnitPrinterTakes) + " inch");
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
    stated_pitch_ = pitch_;
    stated_step_ = step_;
    return true;
}

// The reset that opens and closes every job: the units, the spacings and the head's reach in them
// are what the job before it stated, and each job states its own (a job at 600 an inch after one at
// 1200 is no whole number of the earlier job's units). The paper is not moved: the page and the
// head's place on it stay, as an aborted page's reset comes before the form feed that ends it.
void StreamDecoder::reset_job()
{
    unit_ = spacing_ = {};
    pitch_ = opt_.nozzle_pitch > 0 ? opt_.nozzle_pitch : 1;
    step_ = opt_.dot_step > 0 ? opt_.dot_step : 1;
    reach_ = 0;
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
        if (i + 4 > size) return ends_early(i, "remote mode without its end");
        const uint8_t a = d[i], b = d[i + 1];
        if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z') return fail(i, "bad remote command name");
        const uint32_t n = le16(d + i + 2);
        if (i + 4 + n > size) return ends_early(i, "remote parameters past the end");
        add(i, 4 + n, std::string("remote ") + static_cast<char>(a) + static_cast<char>(b),
            n <= 16 ? to_hex(d + i + 4, n) : num(n) + " parameter bytes");
        i += 4 + n;
    }
}

bool StreamDecoder::raster(const uint8_t *d, size_t size, size_t at, size_t *used)
{
    if (at + 9 > size) return ends_early(at, "short ESC i");
    RasterHead h;
    h.colour = d[at + 2];
    h.mode = d[at + 3];
    h.bits = d[at + 4];
    h.bytes_per_raster = le16(d + at + 5);
    h.rasters = le16(d + at + 7);
    size_t head = 9;
    if (h.mode == 4 || h.mode == 5) {
        if (at + 14 > size) return ends_early(at, "short 14-byte ESC i");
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
    const bool coded = h.mode == 1 || h.mode == 5;
    if (h.mode == 0) {
        if (plain > avail) return ends_early(at, "raw raster data past the end");
        consumed = plain;
    } else if (h.mode == 4) {
        if (h.data_size != plain)
            return fail(at, "raw block size " + num(h.data_size) + " for " + num(plain) + " bytes");
        if (plain > avail) return ends_early(at, "raw block past the end");
        consumed = plain;
    } else {
        const size_t limit = h.mode == 5 ? std::min<size_t>(h.data_size, avail) : avail;
        if (h.mode == 5 && h.data_size > avail) return ends_early(at, "coded block past the end");
        // Every raster is coded on its own: no record runs on into the next raster. The whole
        // command is checked before any dot is placed; a streaming reader keeps one raster only
        // and decodes again as it places.
        Bytes line;
        for (uint32_t r = 0; r < h.rasters; ++r) {
            size_t used = 0;
            bool ran_out = false;
            if (!decode_run_length(p + consumed, limit - consumed, h.bytes_per_raster, line, &used, &err, &ran_out)) {
                // Mode 1's data runs to the stream's end; mode 5's to its stated size.
                const std::string what = "ESC i raster " + num(r) + ": " + err;
                return ran_out && h.mode == 1 ? ends_early(at, what) : fail(at, what);
            }
            if (!opt_.streaming) data.insert(data.end(), line.begin(), line.end());
            consumed += used;
        }
        if (h.mode == 5 && consumed != h.data_size)
            return fail(at, "coded block of " + num(h.data_size) + " bytes holds " + num(consumed));
    }
    if (!opt_.streaming) heads_.push_back(h);
    add(at, head + consumed, "ESC i",
        "colour " + num(h.colour) + ", mode " + num(h.mode) + ", bits " + num(h.bits) + ", " + num(h.bytes_per_raster) +
            " bytes x " + num(h.rasters) + " rasters" +
            (head == 14 ? ", line " + num(h.line) + ", block " + num(h.data_size) : "") + ", at x " + num(hpos_) +
            " y " + num(vpos_));
    *used = head + consumed;
    if (!coded)
        return place(
            h, [&](uint32_t r) { return p + size_t(r) * h.bytes_per_raster; }, at);
    if (!opt_.streaming)
        return place(
            h, [&](uint32_t r) { return data.data() + size_t(r) * h.bytes_per_raster; }, at);
    size_t read = 0;
    return place(
        h,
        [&](uint32_t) {
            size_t used = 0; // checked above
            decode_run_length(p + read, consumed - read, h.bytes_per_raster, data, &used, nullptr);
            read += used;
            return data.data();
        },
        at);
}

namespace {

// A row of a plane is made as long as its rightmost dot once, before its dots are placed.
void fit(DotPlane &, std::vector<uint8_t> &row, size_t last)
{
    if (row.size() <= last) row.resize(last + 1);
}

void fit(PackedPlane &plane, std::vector<uint8_t> &row, size_t last)
{
    const size_t need = last / 4 + 1;
    if (row.size() < need) {
        // Rows grow little at a time (each pass's raster reaches a bit further): an eighth more
        // than asked keeps them from being copied often without the doubling a vector would do.
        if (row.capacity() < need) row.reserve(std::max(need, row.capacity() + row.capacity() / 8));
        row.resize(need);
    }
    plane.width = std::max<uint64_t>(plane.width, last + 1);
}

// Sets the dot at x to v and gives back the value it had.
uint8_t swap(DotPlane &, std::vector<uint8_t> &row, size_t x, uint8_t v)
{
    const uint8_t old = row[x];
    row[x] = v;
    return old;
}

uint8_t swap(PackedPlane &, std::vector<uint8_t> &row, size_t x, uint8_t v)
{
    uint8_t &byte = row[x / 4];
    const int shift = 6 - 2 * static_cast<int>(x % 4);
    const uint8_t old = static_cast<uint8_t>(byte >> shift & 3);
    byte = static_cast<uint8_t>((byte & ~(3 << shift)) | v << shift);
    return old;
}

void note_extent(DotPlane &, int64_t, int64_t) {}

void note_extent(PackedPlane &plane, int64_t y, int64_t last)
{
    plane.width = std::max<uint64_t>(plane.width, static_cast<uint64_t>(last) + 1);
    plane.first_row = std::min(plane.first_row, y);
    plane.last_row = std::max(plane.last_row, y);
}

// One raster's dots: `n` bytes of `bits`-bit dots, the first at x0, `step` apart; dots left of 0
// or from max_width on are dropped.
struct RasterDots {
    const uint8_t *bytes;
    uint32_t n;
    int bits;
    int64_t x0, step;

    int per_byte() const { return 8 / bits; }
    uint8_t value(uint32_t k, int t) const
    {
        return static_cast<uint8_t>((bytes[k] >> (8 - bits * (t + 1))) & ((1 << bits) - 1));
    }
    int64_t at(uint32_t k, int t) const { return x0 + (int64_t(k) * per_byte() + t) * step; }
    // The position of the rightmost dot that is kept, or -1 when none is.
    int64_t last(int64_t max_width) const
    {
        for (uint32_t k = n; k-- > 0;) {
            if (!bytes[k]) continue;
            for (int t = per_byte(); t-- > 0;) {
                const int64_t x = at(k, t);
                if (value(k, t) && x >= 0 && x < max_width) return x;
            }
        }
        return -1;
    }
};

// Places the dots of raster y up to `last` (its rightmost kept dot). Returns the dots placed.
template <typename Plane>
uint64_t place_raster(Plane &plane, int64_t y, const RasterDots &r, int64_t last)
{
    const int per_byte = r.per_byte();
    const uint8_t *bytes = r.bytes;
    const uint32_t n = r.n;
    const auto value = [&](uint32_t k, int t) { return r.value(k, t); };
    const auto at = [&](uint32_t k, int t) { return r.at(k, t); };
    note_extent(plane, y, last);
    std::vector<uint8_t> &row = plane.rows[y];
    fit(plane, row, static_cast<size_t>(last));
    uint64_t placed = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (!bytes[k]) continue;
        for (int t = 0; t < per_byte; ++t) {
            const uint8_t v = value(k, t);
            const int64_t x = at(k, t);
            if (!v || x < 0 || x > last) continue;
            if (swap(plane, row, static_cast<size_t>(x), v)) ++plane.collisions;
            ++placed;
        }
    }
    plane.dots += placed;
    return placed;
}

} // namespace

// Dots beyond the printer's widest page, or a page longer than its longest, at the stream's units.
bool StreamDecoder::within_page(int64_t y, int64_t last, size_t at)
{
    const bool stated = unit_.base != 0;
    const uint64_t base = stated ? unit_.base : kFinestUnitsPerInch;
    const uint64_t across = stated ? unit_.horizontal : 1, down = stated ? unit_.vertical : 1;
    const std::string units = stated
                                  ? "the " + num(int64_t(base)) + "/" + num(int64_t(across)) + " an inch ESC ( U states"
                                  : "2400 an inch (no ESC ( U states the units)";
    const int64_t widest = int64_t(uint64_t(kWidestPage360) * base / (360 * across));
    if (last >= widest)
        return fail(at, "ESC i places a dot at position " + num(last) + ", beyond the printer's widest page: 36 in, " +
                            num(widest) + " positions at " + units);
    const int64_t top = std::min(page_top_, y), bottom = std::max(page_bottom_, y);
    const uint64_t rasters = static_cast<uint64_t>(bottom - top) + 1;
    const uint64_t longest = uint64_t(kLongestPage360) * base / (360 * down);
    if (rasters > longest)
        return fail(at, "ESC i places a dot on raster " + num(y) + ": the page's dots would span " +
                            std::to_string(rasters) + " rasters, more than the printer's longest page: 708.66 in, " +
                            std::to_string(longest) + " rasters at " +
                            (stated ? "the " + num(int64_t(base)) + "/" + num(int64_t(down)) + " an inch ESC ( U states"
                                    : units));
    page_top_ = top;
    page_bottom_ = bottom;
    return true;
}

template <typename Rasters>
bool StreamDecoder::place(const RasterHead &h, Rasters raster, size_t at)
{
    const int bits = h.bits >= 2 ? 2 : 1; // the remapped form (3) carries 2-bit dots
    // ESC ( D spaces the rows in fractions of an inch; only ESC ( U says how many rasters and
    // positions those are. A unit assumed here would draw the rows at a spacing the stream never
    // stated, while the page bounds measured the same rasters in another.
    if (opt_.page_bounds && spacing_.base && !unit_.base)
        return fail(at, "ESC i places rows that ESC ( D spaces " + num(spacing_.vertical) + "/" + num(spacing_.base) +
                            " inch apart (dots " + num(spacing_.horizontal) + "/" + num(spacing_.base) +
                            "), but no ESC ( U has stated the units to count them in");
    if (page_ended_) open_page();
    InterleavedRow rows{h.colour, 0, 1};
    if (const auto it = opt_.interleaved.find(h.colour); it != opt_.interleaved.end()) rows = it->second;
    const size_t page = (opt_.packed ? packed_pages_.size() : pages_.size()) - 1;
    // A raster command gives its colour a plane even when it places no dot.
    PackedPlane *packed = opt_.packed ? &packed_pages_.back()[rows.plane] : nullptr;
    DotPlane *plane = opt_.packed ? nullptr : &pages_.back()[rows.plane];
    reach_ = std::max(reach_, (rows.phase + int64_t(h.rasters) * rows.interleave) * pitch_);
    for (uint32_t r = 0; r < h.rasters; ++r) {
        const int64_t y = vpos_ + (rows.phase + int64_t(r) * rows.interleave) * pitch_;
        const RasterDots dots{raster(r), h.bytes_per_raster, bits, hpos_, step_};
        const int64_t last = dots.last(opt_.page_bounds ? INT64_MAX : opt_.max_width);
        if (last < 0) continue;
        if (opt_.page_bounds && !within_page(y, last, at)) return false;
        if (rolling() && y < final_)
            return fail(at, "ESC i places dots on raster " + num(y) +
                                ", which the head had left behind: it lies more than the head's reach of " +
                                num(reach_) + " rasters above the head's top row");
        if (opt_.extent_only && packed) {
            note_extent(*packed, y, last);
            continue;
        }
        const uint64_t placed = packed ? place_raster(*packed, y, dots, last) : place_raster(*plane, y, dots, last);
        if (opt_.record_lines && placed)
            lines_.push_back({static_cast<uint32_t>(page), rows.plane, r, y, placed, rows.phase + r * rows.interleave});
    }
    return true;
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
