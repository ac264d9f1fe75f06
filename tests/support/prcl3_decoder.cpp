/*
 * Decodes a printer stream that switches between plain commands, a binary page language and a
 * page-printer mode, and rebuilds the pages its image objects draw. command() picks the parser by
 * mode; a page-language command is checked against a layout table and then moves the page and
 * object state on. Object data is gathered until its closing chunk, when finish_object() decodes
 * it, and finish_page() sizes the page and paints it. When streaming, pixels are not kept:
 * Prcl3PageRows draws the page again, row by row from the top, out of the same stream bytes, so
 * page and stream must outlive it.
 */
#include "support/prcl3_decoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "support/rhv2_decoder.h"

namespace qrtest {
namespace {

// A make width or height with this value sets no bound on that side; finish_page() then takes the
// size from the furthest edge of the page's objects.
constexpr uint32_t kUnbounded = 0xFFFFFFFFu;

std::string num(uint64_t v)
{
    return std::to_string(v);
}

// Most significant byte first: 01 02 gives 258. The width may be at most 4, since further bytes
// would shift the first ones out of the result.
uint32_t be(const uint8_t *p, unsigned width)
{
    uint32_t v = 0;
    for (unsigned k = 0; k < width; ++k) v = v << 8 | p[k];
    return v;
}

// Least significant byte first: 01 02 gives 513. The colour-matrix segment stores its numbers this
// way, although the JPEG lengths around it are read with be().
uint32_t le(const uint8_t *p, unsigned width)
{
    uint32_t v = 0;
    for (unsigned k = width; k-- > 0;) v = v << 8 | p[k];
    return v;
}

// The fixed parameters of every command: letters and value widths, in order.
struct Layout {
    const char *name;
    char cls;
    const char *letters;
    const char *widths;
};

// Rows of one name are told apart by parameter length: mkim takes 38 bytes, or 41 with F. They
// must share a class, because the search reports a wrong class at the first row with the name.
// on_quality() refers to the second row by its index, so the first two rows must keep their
// places.
constexpr Layout kLayouts[] = {
    {"qlty", 'm', "BWDZHVFSLXEJ", "111122112221"}, // the 49-byte form
    {"qlty", 'm', "BWDZHVFLXIGU", "111122122444"}, // followed by the photo block "P"
    {"slut", 'm', "I+", "24"},
    {"make", 'p', "DMNTLWHA", "24444441"},
    {"proc", 'p', "", ""},
    {"endp", 'p', "E", "1"},
    {"term", 'p', "E", "1"},
    {"mkim", 'o', "#DXYWHJ", "2244444"},
    {"mkim", 'o', "#DXYWHJF", "22444441"},
    {"dsnd", 'd', "#S+", "224"},
};

// A parameter is its letter, a colon and its value, hence the 2 added to each width: slut, with
// widths 2 and 4, takes 4 + 6 = 10 bytes.
size_t parameter_bytes(const Layout &l)
{
    size_t n = 0;
    for (const char *w = l.widths; *w; ++w) n += 2u + static_cast<size_t>(*w - '0');
    return n;
}

// The band JPEG stream's own colour-matrix segment: the conversion the printer applies.
struct ColourMatrix {
    double coefficient[3][3]; // rows R, G, B; columns Y, Cb, Cr
    double offset[3];
    // Kept apart from the coefficients and offsets, so that JpegPixels() sums whole numbers,
    // divides once and rounds once.
    double divisor[3];
};

// Walks the marker segments up to the scan: the frame header and the colour-matrix segment.
struct JpegHeader {
    // Set only when the walk reaches a scan after a frame header with components; otherwise error
    // holds the reason.
    bool ok = false;
    std::string error;
    unsigned precision = 0, components = 0;
    uint32_t width = 0, height = 0;
    bool has_matrix = false;
    ColourMatrix matrix{};
};

// Steps from marker to marker by the segment lengths and stops at the scan, so the entropy-coded
// data is not looked at. Segments it has no use for are stepped over.
JpegHeader ReadJpegHeader(const uint8_t *d, size_t size)
{
    static const char kMarkerString[15] = "QRELL K7TZ512 "; // 14 characters and the NUL
    JpegHeader h;
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8) {
        h.error = "JPEG data without SOI";
        return h;
    }
    size_t p = 2;
    for (;;) {
        // The two marker bytes and the two length bytes must all be there before they are read
        // below.
        if (p + 4 > size) {
            h.error = "JPEG header ends before its scan";
            return h;
        }
        if (d[p] != 0xFF) {
            h.error = "JPEG header without a marker at data byte " + num(p);
            return h;
        }
        const uint8_t m = d[p + 1];
        const size_t len = be(d + p + 2, 2);
        // A segment's length counts its own two bytes but not the marker, so less than 2 is
        // impossible and the segment ends at p + 2 + len.
        if (len < 2 || p + 2 + len > size) {
            h.error = "JPEG segment past the data at byte " + num(p);
            return h;
        }
        const uint8_t *s = d + p + 4;
        const size_t n = len - 2;
        if (m == 0xC0 || m == 0xC1) {
            // The size test comes first so that s[5], the component count, lies inside the
            // segment. Six fixed bytes and three for each component follow the length: 15 for
            // three components.
            if (n < 6 || n != 6 + 3u * s[5]) {
                h.error = "JPEG frame header of " + num(n) + " bytes";
                return h;
            }
            h.precision = s[0];
            h.height = be(s + 1, 2);
            h.width = be(s + 3, 2);
            h.components = s[5];
        } else if (m >= 0xC2 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            // C4, C8 and CC lie in the same range but are no frame headers: they mark Huffman
            // tables, a reserved code and arithmetic conditioning. The others stand for
            // progressive, lossless, differential or arithmetic-coded frames.
            h.error = "JPEG frame type " + to_hex(&m, 1) + " is not sequential Huffman";
            return h;
        } else if (m == 0xEE && n >= 16 && std::memcmp(s, kMarkerString, 15) == 0 && s[15] == 0) {
            // 16 identifying bytes, nine 2-byte coefficients from byte 16 and three 4-byte offsets
            // from byte 34 make 16 + 18 + 12 = 46. The exact size keeps the fixed positions read
            // below inside the segment.
            if (n != 46) {
                h.error = "colour-matrix segment of " + num(n) + " bytes";
                return h;
            }
            // Magnitudes only; the signs are fixed (R: +, +, +; G: +, -, -; B: +, +, +, offsets
            // -, +, -), and the divisors are 512, 1024 and 512.
            static const int kSign[3][3] = {{1, 1, 1}, {1, -1, -1}, {1, 1, 1}};
            static const int kOffsetSign[3] = {-1, 1, -1};
            static const double kDivisor[3] = {512, 1024, 512};
            // Coefficient (r, c) lies at 16 + 6r + 2c: the Cr term of G, (1, 2), is at byte 26 and
            // gets a minus sign.
            for (int r = 0; r < 3; ++r) {
                for (int c = 0; c < 3; ++c)
                    h.matrix.coefficient[r][c] = kSign[r][c] * double(le(s + 16 + 6 * r + 2 * c, 2));
                h.matrix.offset[r] = kOffsetSign[r] * double(le(s + 34 + 4 * r, 4));
                h.matrix.divisor[r] = kDivisor[r];
            }
            h.has_matrix = true;
        } else if (m == 0xDA) {
            // A zero count means that no frame header with components came first, so there would
            // be no size to report.
            if (h.components == 0) {
                h.error = "JPEG scan before its frame header";
                return h;
            }
            h.ok = true;
            return h;
        }
        p += 2 + len;
    }
}

// Whether a x b x c bytes stay within the limit (no product may wrap).
bool within(uint64_t a, uint64_t b, uint64_t c, uint64_t limit)
{
    // Zero is settled first because the next line divides by a and by a * b. That product is
    // formed only once b <= limit / a holds, so it cannot pass the limit. With a limit of 100, 5 x
    // 6 x 4 passes 6 <= 20 and fails 4 <= 3.
    if (a == 0 || b == 0 || c == 0) return true;
    return b <= limit / a && c <= limit / (a * b);
}

// The cast drops any fraction, so rounding is the caller's work; both callers apply floor first.
uint8_t clamp8(double v)
{
    return static_cast<uint8_t>(std::min(255.0, std::max(0.0, v)));
}

// The object's pixels from the decoder's samples: cropped to `width`, 12-bit samples scaled to 8
// bits, three components converted to RGB by the stream's colour matrix (or as JFIF without one).
void JpegPixels(const JpegHeader &h, const JpegSamples &s, uint32_t width, std::vector<uint8_t> &pixels)
{
    const double scale = h.precision == 12 ? 16.0 : 1.0;
    const unsigned channels = h.components;
    const uint32_t rows = h.height;
    pixels.resize(size_t(rows) * width * channels);
    for (uint32_t y = 0; y < rows; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Input rows are stepped by the decoder's width and output rows by the object's, which
            // is what crops the columns on the right. finish_object() refuses a frame narrower
            // than its object, so x stays within the input row.
            const uint16_t *in = &s.samples[(size_t(y) * s.width + x) * s.components];
            uint8_t *out = &pixels[(size_t(y) * width + x) * channels];
            if (channels == 1) {
                // Rounds to the nearest value. A 12-bit 4095 becomes 255.94 and rounds to 256,
                // which the clamp brings back to 255.
                out[0] = clamp8(std::floor(in[0] / scale + 0.5));
                continue;
            }
            const double ycc[3] = {in[0] / scale, in[1] / scale, in[2] / scale};
            for (int r = 0; r < 3; ++r) {
                double v;
                if (h.has_matrix) {
                    const ColourMatrix &m = h.matrix;
                    // The stream's offsets already take in the centring of Cb and Cr, so 128 is
                    // not subtracted here, and the result is rounded down rather than to the
                    // nearest value.
                    v = std::floor((m.coefficient[r][0] * ycc[0] + m.coefficient[r][1] * ycc[1] +
                                    m.coefficient[r][2] * ycc[2] + m.offset[r]) /
                                   m.divisor[r]);
                } else { // a plain JFIF stream
                    static const double kJfif[3][3] = {{1, 0, 1.402}, {1, -0.344136, -0.714136}, {1, 1.772, 0}};
                    // Cb and Cr are centred on 128: with both at 128 their terms vanish, and a Y
                    // of 100 gives 100 in all three channels.
                    v = std::floor(kJfif[r][0] * ycc[0] + kJfif[r][1] * (ycc[1] - 128) + kJfif[r][2] * (ycc[2] - 128) +
                                   0.5);
                }
                out[r] = clamp8(v);
            }
        }
}

// The page bounds' units an inch: make's denominator.
uint64_t units_per_inch(const Prcl3MakePage &make)
{
    // With 0 units the page limits in within_bounds() would come out as 0 and refuse every page
    // with an area, so an unstated denominator is replaced.
    return make.denominator != 0 ? make.denominator : kFinestUnitsPerInch;
}

} // namespace

// Tells an absent letter from one whose value is 0, which get() cannot. The form of qlty (by S)
// and the optional F of mkim depend on it.
bool Prcl3Command::has(char letter) const
{
    return std::any_of(params.begin(), params.end(), [&](const Prcl3Param &p) { return p.letter == letter; });
}

// The first parameter with the letter wins; an absent letter reads as 0.
uint32_t Prcl3Command::get(char letter) const
{
    for (const Prcl3Param &p : params)
        if (p.letter == letter) return p.value;
    return 0;
}

// A position or channel outside the page reads as 0, so callers can probe past an edge.
uint8_t Prcl3Page::at(uint32_t x, uint32_t y, unsigned channel) const
{
    if (x >= width || y >= height || channel >= channels) return 0;
    return pixels[(size_t(y) * width + x) * channels + channel];
}

Prcl3Decoder::Prcl3Decoder(Prcl3Options options, DecoderOptions framing) : StreamDecoder(framing), popt_(options) {}

bool Prcl3Decoder::perr(size_t at, const std::string &what)
{
    return fail(at, what);
}

// Lets the base decoder run through the stream, then judges the state that the commands left
// behind: an object, a page or the page language still open means that the stream was cut.
bool Prcl3Decoder::decode(const uint8_t *data, size_t size)
{
    bool ok = StreamDecoder::decode(data, size);
    // The stream's end is no command: it begins no page, and a cut names the page open, if any.
    framing_ = true;
    // The checks go from the innermost open thing outwards and run only while ok holds, so a cut
    // inside an object is reported as that and not as an unfinished page.
    if (ok && object_ != ObjectState::none)
        ok = ends_early(size, "stream ends inside image object at byte " + num(current_.offset));
    if (ok && page_open_)
        ok = ends_early(size, "stream ends inside the page begun at byte " + num(pages_.back().offset));
    if (ok && mode_ == Mode::page_language) ok = ends_early(size, "stream ends in the page language");
    if (!ok && page_open_) {
        // Keep what was decoded of the page in progress; the first fault stays the error.
        std::string ignored;
        // Sizes the page, and paints it unless streaming, from the objects finished so far. The
        // object in progress is not among them, since finish_object() adds it only at its end.
        finish_page(&ignored);
        page_open_ = false;
    }
    // The last page is over too; after a fault the first one stays the error.
    if (popt_.streaming && !pages_.empty() && !handed_on_) {
        handed_on_ = true;
        if (!page_complete(page_count() - 1, pages_.back()) && ok) ok = perr(size, "the pages could not be handed on");
    }
    return ok;
}

// When streaming, passes the last page to page_complete() unless that has been done. Leaving the
// page language calls this without drop and the next make with it; handed_on_ keeps the second
// call from passing the same page again, so it merely lets it go.
bool Prcl3Decoder::hand_on_page(bool drop)
{
    if (!popt_.streaming || pages_.empty()) return true;
    if (!handed_on_ && !page_complete(page_count() - 1, pages_.back()))
        return perr(pages_.back().offset, "the pages could not be handed on");
    handed_on_ = true;
    if (drop) {
        // Counts the pages let go; it must be raised before clear() empties the list it is taken
        // from.
        page_base_ += pages_.size();
        pages_.clear();
    }
    return true;
}

// Handles the command at d[i] according to the mode. The page language accepts its own commands
// and the ESC @ that leaves it. The page-printer mode parses GS commands here and passes the rest
// to the base decoder. Plain mode watches for the two sequences that switch modes.
bool Prcl3Decoder::command(const uint8_t *d, size_t size, size_t &i)
{
    const uint8_t b = d[i];
    if (mode_ == Mode::page_language) {
        if (b == 0x1B && i + 1 < size && d[i + 1] == 0x40) {
            if (object_ != ObjectState::none) return perr(i, "page language left inside an image object");
            if (page_open_ && !pages_.back().objects.empty()) return perr(i, "page language left inside a page");
            if (page_open_) shape_.page_ended(); // a page without objects may end without its end-of-page command
            page_open_ = other_page_open_ = false;
            mode_ = Mode::plain;
            // Nothing of the page language changes its last page any more.
            return hand_on_page(false) && StreamDecoder::command(d, size, i);
        }
        if (b == 0x1B && i + 1 == size) return ends_early(i, "ESC at the end of the stream");
        // strchr also finds the string's terminating zero, so a zero byte after ESC needs the
        // separate test. The line above has already dealt with an ESC that is the last byte, so
        // d[i + 1] can be read.
        if (b == 0x1B && std::strchr("mpod", d[i + 1]) && d[i + 1] != 0) return page_language_command(d, size, i);
        return perr(i, "byte " + to_hex(d + i, 1) + " is no page-language command");
    }
    if (mode_ == Mode::page_printer) {
        if (b == 0x1D) return gs_command(d, size, i);
        // Line feeds, form feeds and the mode's end are noted here and still go to the base
        // decoder below.
        if (b == 0x0A) ++page_printer_.line_feeds;
        if (b == 0x0C) ++page_printer_.form_feeds;
        if (b == 0x1B && i + 1 < size && d[i + 1] == 0x01) {
            ++page_printer_.mode_ends;
            mode_ = Mode::plain;
        }
        return StreamDecoder::command(d, size, i);
    }
    // The two bytes after ESC ( R are a count, low byte first, of what follows: a zero byte and
    // the name, so 3 for L3 and 5 for PAGE.
    static const uint8_t kL3[] = {0x1B, 0x28, 0x52, 0x03, 0x00, 0x00, 'L', '3'};
    static const uint8_t kPage[] = {0x1B, 0x28, 0x52, 0x05, 0x00, 0x00, 'P', 'A', 'G', 'E'};
    // The mode changes before the base decoder handles these same bytes, so the new mode takes
    // effect with the next command.
    if (size - i >= sizeof kL3 && std::memcmp(d + i, kL3, sizeof kL3) == 0) {
        mode_ = Mode::page_language;
        ++entries_;
    } else if (size - i >= sizeof kPage && std::memcmp(d + i, kPage, sizeof kPage) == 0) {
        mode_ = Mode::page_printer;
        ++page_printer_.mode_switches;
    }
    return StreamDecoder::command(d, size, i);
}

bool Prcl3Decoder::gs_command(const uint8_t *d, size_t size, size_t &i)
{
    // GS, parameters (digits, signs, points, semicolons), a lower-case name, then an upper-case
    // final letter, or "{E" and as many raw bytes as the first parameter says.
    GsCommand g;
    g.offset = i;
    // p runs over the parameters and then the name; both loops stop at size, and the end is tested
    // before d[p] is read again.
    size_t p = i + 1;
    while (p < size && (std::isdigit(d[p]) || d[p] == ';' || d[p] == '-' || d[p] == '.')) ++p;
    const size_t name_at = p;
    while (p < size && d[p] >= 'a' && d[p] <= 'z') ++p;
    if (p >= size) return ends_early(i, "GS command without its end");
    if (p == name_at) return perr(i, "GS command without a name");
    g.name.assign(reinterpret_cast<const char *>(d + name_at), p - name_at);
    if (d[p] == '{') {
        if (p + 1 >= size) return ends_early(i, "GS command without its end");
        if (d[p + 1] != 'E') return perr(i, "GS command with '{' not followed by E");
        p += 2;
        // The count is the first parameter's digits. They are added only while the count is below
        // 1000, so it stays at 9999 or less and cannot overflow.
        size_t count = 0, k = i + 1;
        while (k < name_at && std::isdigit(d[k]) && count < 1000) count = count * 10 + (d[k++] - '0');
        if (k == i + 1) return perr(i, "GS command with raw values but no count");
        // p is at most size here, so the subtraction cannot wrap; comparing p + count with size
        // would say the same less directly.
        if (count > size - p) return ends_early(i, "GS values past the end");
        g.values.assign(d + p, d + p + count);
        g.text.assign(reinterpret_cast<const char *>(d + i + 1), p - i - 1);
        p += count;
    } else if (d[p] >= 'A' && d[p] <= 'Z') {
        ++p;
        g.text.assign(reinterpret_cast<const char *>(d + i + 1), p - i - 1);
    } else {
        return perr(i, "GS command without its final letter");
    }
    add(i, p - i, "GS " + g.name, g.text + (g.values.empty() ? "" : " " + to_hex(g.values)));
    // Counted in both modes of use, while the command itself is kept only when not streaming, so
    // that memory does not grow with the stream.
    ++page_printer_.gs_count;
    if (!popt_.streaming) page_printer_.gs.push_back(std::move(g));
    i = p;
    return true;
}

// Parses one command in full, checks it against its layout, records it and then acts on it. The
// header is ESC, a class letter, the parameter length in two bytes, high byte first, and a
// four-letter name. A make has 43 parameter bytes, so it is 51 bytes long.
bool Prcl3Decoder::page_language_command(const uint8_t *d, size_t size, size_t &i)
{
    if (size - i < 8) return ends_early(i, "short page-language command");
    Prcl3Command c;
    c.offset = i;
    c.cls = static_cast<char>(d[i + 1]);
    const size_t n = be(d + i + 2, 2);
    c.name.assign(reinterpret_cast<const char *>(d + i + 4), 4);
    // The length test above makes size - i - 8 at least 0, so this comparison cannot wrap.
    if (n > size - i - 8) return ends_early(i, c.name + " parameters past the end");
    c.length = 8 + n;
    const uint8_t *prm = d + i + 8;

    const Layout *layout = nullptr;
    bool known = false;
    for (const Layout &l : kLayouts) {
        if (c.name != l.name) continue;
        known = true;
        if (l.cls != c.cls) return perr(i, c.name + " in class '" + std::string(1, c.cls) + "'");
        const size_t fixed = parameter_bytes(l);
        // The qlty form without S carries a photo block after its fixed 49 bytes: "P:", gamma (2),
        // six adjustments and a count (2) make 12, and up to 16 tone values of 2 bytes follow. Its
        // length is therefore 61 to 93 in steps of 2, which cannot be confused with the 41 of the
        // other form.
        const bool photo = c.name == "qlty" && std::strchr(l.letters, 'S') == nullptr;
        if (photo ? (n >= fixed + 12 && n <= fixed + 12 + 32 && (n - fixed - 12) % 2 == 0) : n == fixed) {
            layout = &l;
            break;
        }
    }
    if (!known) return perr(i, "unknown page-language command " + to_hex(d + i, 8));
    // The name is known but none of its rows has this length.
    if (!layout) return perr(i, c.name + " with parameter length " + num(n));

    size_t p = 0;
    for (size_t k = 0; layout->letters[k]; ++k) {
        const unsigned w = static_cast<unsigned>(layout->widths[k] - '0');
        // Letters must come in the layout's order. The length already matched the layout, so these
        // reads stay within the parameters.
        if (prm[p] != layout->letters[k] || prm[p + 1] != ':')
            return perr(i + 8 + p, c.name + " parameter " + std::string(1, layout->letters[k]) + ": expected, found " +
                                       to_hex(prm + p, 2));
        c.params.push_back({layout->letters[k], static_cast<uint8_t>(w), be(prm + p + 2, w)});
        p += 2 + w;
    }
    // p now stands after the fixed parameters; bytes are left over only for the form with the
    // photo block. Its count lies 10 bytes in, and must agree with the length: a count of 3 needs
    // 49 + 12 + 6 = 67.
    if (c.name == "qlty" && p < n) {
        if (prm[p] != 'P' || prm[p + 1] != ':') return perr(i + 8 + p, "qlty without its photo block P:");
        const uint32_t count = be(prm + p + 10, 2);
        if (n != p + 12 + 2 * size_t(count))
            return perr(i, "qlty photo count " + num(count) + " for parameter length " + num(n));
    }
    // The + parameter gives the number of data bytes that follow the parameters. They are not part
    // of n, so they need their own check against the stream's end.
    if (c.name == "slut" || c.name == "dsnd") {
        c.data_offset = i + 8 + n;
        c.data_size = c.get('+');
        if (c.data_size > size - c.data_offset) return ends_early(i, c.name + " data past the end");
    }

    std::string text;
    for (const Prcl3Param &q : c.params) text += std::string(1, q.letter) + "=" + num(q.value) + " ";
    if (c.data_size) text += "+ " + num(c.data_size) + " data bytes";
    add(i, c.length + c.data_size, c.name, text);
    shape_.in_page = false; // the page language's own state says where its pages are open
    if (!popt_.streaming) prcl3_.push_back(c);
    // i moves past the data before the command is acted on, so the errors below take their
    // position from cmd.offset.
    i += c.length + c.data_size;

    const Prcl3Command &cmd = popt_.streaming ? c : prcl3_.back();
    // Between mkim and the closing dsnd, only proc and dsnd may come; this also refuses a second
    // mkim before the first object is closed.
    if (cmd.name != "dsnd" && cmd.name != "proc" && object_ != ObjectState::none)
        return perr(cmd.offset, cmd.name + " inside the image object begun at byte " + num(current_.offset));
    if (cmd.name == "qlty") return on_quality(cmd, prm);
    if (cmd.name == "slut") {
        if (!popt_.streaming) tone_tables_.emplace_back(d + cmd.data_offset, d + cmd.data_offset + cmd.data_size);
        return true;
    }
    if (cmd.name == "make") {
        // A page on which nothing was printed may be left without its end-of-page command (the
        // sheet-paper path counts it as a pending blank page); one that holds objects may not.
        if (page_open_ && !pages_.back().objects.empty())
            return perr(cmd.offset, "make inside the page begun at byte " + num(pages_.back().offset));
        if (page_open_) shape_.page_ended();
        // Must come before the new page is added: it hands on the previous page if need be and,
        // when streaming, empties the list, so at most one page is held at a time.
        if (!hand_on_page(true)) return false;
        if (std::string why; !takes_units(cmd, &why)) return perr(cmd.offset, why);
        Prcl3Page page;
        page.offset = cmd.offset;
        page.sheet = sheet_count();
        page.make = {static_cast<uint16_t>(cmd.get('D')),
                     cmd.get('M'),
                     cmd.get('N'),
                     cmd.get('T'),
                     cmd.get('L'),
                     cmd.get('W'),
                     cmd.get('H'),
                     static_cast<uint8_t>(cmd.get('A'))};
        pages_.push_back(std::move(page));
        // The page just added has yet to be passed to page_complete().
        handed_on_ = false;
        page_open_ = other_page_open_ = true;
        open_sheet();
        return true;
    }
    if (cmd.name == "endp" || cmd.name == "term") {
        if (!page_open_) return perr(cmd.offset, cmd.name + " outside a page");
        Prcl3Page &page = pages_.back();
        page.ended = cmd.name == "endp";
        page.terminated = cmd.name == "term";
        page.eject = static_cast<uint8_t>(cmd.get('E'));
        // Cleared before finish_page() runs: if that fails, decode() finds no open page and does
        // not finish this one a second time.
        page_open_ = other_page_open_ = false;
        // Not ejected, the sheet stays under the head until a form feed sends it out.
        sheet_held_ = page.eject == 0;
        std::string why;
        return finish_page(&why) || perr(cmd.offset, why);
    }
    if (cmd.name == "mkim") {
        if (!page_open_) return perr(cmd.offset, "image object outside a page");
        if (std::string why; !takes_units(cmd, &why)) return perr(cmd.offset, why);
        // Starts from a blank object and empty data buffers, so nothing of an earlier object
        // carries over. The state then goes from made to proceeding at proc, and back to none at
        // the closing dsnd.
        current_ = Prcl3Object{};
        current_.offset = cmd.offset;
        current_.number = static_cast<uint16_t>(cmd.get('#'));
        current_.denominator = static_cast<uint16_t>(cmd.get('D'));
        current_.x = cmd.get('X');
        current_.y = cmd.get('Y');
        current_.width = cmd.get('W');
        current_.height = cmd.get('H');
        current_.data_y = cmd.get('J');
        // F exists only in the longer mkim form; without it, format keeps its default instead of
        // becoming 0, which F itself could state.
        if (cmd.has('F')) current_.format = static_cast<int>(cmd.get('F'));
        jpeg_data_.clear();
        rhv2_blocks_.clear();
        object_ = ObjectState::made;
        return true;
    }
    if (cmd.name == "proc") {
        if (object_ != ObjectState::made) return perr(cmd.offset, "proc without its make image object");
        object_ = ObjectState::proceeding;
        return true;
    }
    // dsnd
    if (object_ != ObjectState::proceeding) return perr(cmd.offset, "dsnd outside an image object");
    return on_object_data(cmd, d + cmd.data_offset);
}

bool Prcl3Decoder::on_quality(const Prcl3Command &c, const uint8_t *params)
{
    Prcl3Quality q;
    // The letter S occurs in just one of the two qlty layouts, so it tells which one matched.
    q.form = c.has('S') ? 1 : 2;
    q.black_white = static_cast<uint8_t>(c.get('B'));
    q.vorlane = static_cast<uint8_t>(c.get('W'));
    q.direction = static_cast<uint8_t>(c.get('D'));
    q.dot_size = static_cast<uint8_t>(c.get('Z'));
    q.horizontal_resolution = static_cast<uint16_t>(c.get('H'));
    q.vertical_resolution = static_cast<uint16_t>(c.get('V'));
    q.halftone = static_cast<uint8_t>(c.get('F'));
    q.lut_id = static_cast<uint16_t>(c.get('L'));
    q.development_resolution = static_cast<uint16_t>(c.get('X'));
    if (q.form == 1) {
        q.ht_subtype = static_cast<uint8_t>(c.get('S'));
        q.overprint = static_cast<uint16_t>(c.get('E'));
        q.upper_skip = static_cast<uint8_t>(c.get('J'));
    } else {
        q.intent = c.get('I');
        q.unit_number = c.get('G');
        q.cm_subtype = c.get('U');
        // Offsets from here: gamma at 0, the adjustments at 2 to 7, the count at 8 and the tone
        // values from 10. page_language_command() has already checked the count against the
        // length, so the loop stays within the parameters.
        const uint8_t *p = params + parameter_bytes(kLayouts[1]) + 2; // after "P:"
        q.gamma = static_cast<uint16_t>(be(p, 2));
        // The adjustments are signed bytes: 0xFE is read as -2.
        for (int k = 0; k < 6; ++k) q.adjustments[k] = static_cast<int8_t>(p[2 + k]);
        q.photo_count = static_cast<uint16_t>(be(p + 8, 2));
        for (unsigned k = 0; k < q.photo_count; ++k)
            q.tone_values.push_back(static_cast<uint16_t>(be(p + 10 + 2 * k, 2)));
    }
    if (!popt_.streaming) qualities_.push_back(std::move(q));
    return true;
}

// Takes one chunk of the open object: status 0 says that more follows, 1 closes the object and has
// it decoded. The closing chunk's own data, if allowed, is added first.
bool Prcl3Decoder::on_object_data(const Prcl3Command &c, const uint8_t *data)
{
    const uint32_t status = c.get('S');
    if (status > 1) return perr(c.offset, "dsnd status " + num(status));
    if (c.get('#') != current_.number)
        return perr(c.offset, "dsnd of object " + num(c.get('#')) + " inside object " + num(current_.number));
    ++current_.chunks;
    current_.data_bytes += c.data_size;
    if (c.data_size > 0) {
        // The place of the data in the stream is noted as well as its bytes, because Prcl3PageRows
        // reads it again from there. Empty chunks leave no entry, so for RHV2 the entries match
        // the blocks one to one.
        current_.data.emplace_back(c.data_offset, c.data_size);
        // The first chunk with data decides the coding for the whole object, by its first two
        // bytes: FF D8 for JPEG, FF 00 for RHV2.
        if (current_.coding == Prcl3Object::Coding::none) {
            if (c.data_size >= 2 && data[0] == 0xFF && data[1] == 0xD8)
                current_.coding = Prcl3Object::Coding::jpeg;
            else if (c.data_size >= 2 && data[0] == 0xFF && data[1] == 0x00)
                current_.coding = Prcl3Object::Coding::rhv2;
            else
                return perr(c.offset,
                            "image data neither JPEG nor RHV2: " + to_hex(data, std::min<size_t>(c.data_size, 4)));
            // An object with data is drawn on its page: one that could not be is refused before
            // any of its data is gathered or decoded, whatever sizes its data states.
            if (std::string why; !fits_page(current_, &why)) return perr(c.offset, why);
        }
        // JPEG chunks are pieces of one stream and are joined, wherever they were cut. An RHV2
        // chunk is a block that is decoded by itself, so chunk borders must be kept.
        if (current_.coding == Prcl3Object::Coding::jpeg) {
            jpeg_data_.insert(jpeg_data_.end(), data, data + c.data_size);
        } else {
            if (status == 1) return perr(c.offset, "RHV2 object closed by a chunk with data");
            rhv2_blocks_.emplace_back(data, data + c.data_size);
        }
    }
    if (status == 1) {
        object_ = ObjectState::none;
        return finish_object(c.offset);
    }
    return true;
}

// Decodes the gathered data, checks its size and channels against the object, and moves the object
// to its page. The size limits are tested before the decoders run, since those allocate by the
// sizes that the data states.
bool Prcl3Decoder::finish_object(size_t at)
{
    Prcl3Object &o = current_;
    if (o.coding == Prcl3Object::Coding::rhv2) {
        if (o.width == 0) return perr(at, "RHV2 data for an object of width 0");
        // Lines narrower than 3 pixels are coded as 3 pixels wide.
        const uint32_t coded_width = std::max<uint32_t>(o.width, 3);
        for (size_t k = 0; k < rhv2_blocks_.size(); ++k) {
            const Bytes &block = rhv2_blocks_[k];
            // The decoder sizes its image from the block's line count and the width: keep it within
            // what a page may hold before it allocates.
            if (block.size() >= 8 && !within(be(block.data() + 4, 4), coded_width, 4, popt_.max_page_bytes))
                return perr(at, "RHV2 block " + num(k) + " larger than a page may be");
            const auto image = DecodeRhv2Object(block.data(), block.size(), coded_width);
            if (!image)
                return perr(at, "RHV2 block " + num(k) + " of the object at byte " + num(o.offset) + " refused");
            // The first block sets the object's channels; later blocks must agree, because their
            // rows are joined in one buffer.
            if (o.channels == 0) o.channels = image->channels;
            if (image->channels != o.channels)
                return perr(at, "RHV2 blocks of " + num(o.channels) + " and " + num(image->channels) + " channels");
            if (!within(uint64_t(o.rows) + image->lines, o.width, o.channels, popt_.max_page_bytes))
                return perr(at, "RHV2 object larger than a page may be");
            // When streaming, the blocks are still decoded, so that faults and row counts are
            // found, but their rows are not kept.
            for (uint32_t y = 0; y < image->lines && !popt_.streaming; ++y) {
                const uint8_t *row = image->pixels.data() + size_t(y) * coded_width * image->channels;
                o.pixels.insert(o.pixels.end(), row, row + size_t(o.width) * o.channels);
            }
            o.rows += image->lines;
        }
        if (std::string why; !filled(o, &why)) return perr(at, why);
        o.decoded = true;
    } else if (o.coding == Prcl3Object::Coding::jpeg) {
        const JpegHeader h = ReadJpegHeader(jpeg_data_.data(), jpeg_data_.size());
        if (!h.ok) return perr(at, h.error + " in the object at byte " + num(o.offset));
        if (h.precision != 8 && h.precision != 12) return perr(at, "JPEG precision " + num(h.precision));
        if (h.components != 1 && h.components != 3) return perr(at, "JPEG with " + num(h.components) + " components");
        // A frame may be wider than its object, as JpegPixels() crops it; a narrower one would
        // leave columns without data.
        if (h.width < o.width)
            return perr(at, "JPEG " + num(h.width) + " wide for an object " + num(o.width) + " wide");
        if (!within(h.width, h.height, 4 * h.components, popt_.max_page_bytes))
            return perr(at, "JPEG object larger than a page may be");
        // Every 8 x 8 block of the full-resolution component takes at least two bits (its DC and
        // its end-of-block codes): a frame larger than the data can hold is refused before the
        // decoder allocates its samples.
        const uint64_t blocks = (uint64_t(h.width) + 7) / 8 * ((uint64_t(h.height) + 7) / 8);
        if (blocks > 4 * uint64_t(jpeg_data_.size()))
            return perr(at, "JPEG frame of " + num(h.width) + " x " + num(h.height) + " in the object at byte " +
                                num(o.offset) + " larger than its " + num(jpeg_data_.size()) + " data bytes can hold");
        o.precision = h.precision;
        o.channels = h.components;
        o.rows = h.height;
        if (std::string why; !filled(o, &why)) return perr(at, why);
        const JpegDecodeFn fn = h.precision == 8 ? popt_.jpeg8 : popt_.jpeg12;
        JpegSamples s;
        if (fn) s = fn(jpeg_data_.data(), jpeg_data_.size());
        if (s.malformed) return perr(at, "JPEG object at byte " + num(o.offset) + " refused: " + s.message);
        // Not a fault of the stream: the object is kept with a note, finish_page() marks the page
        // incomplete, and its area stays paper.
        if (!s.decoded) {
            o.note = "no " + num(h.precision) + "-bit JPEG decoder in this program";
        } else {
            // JpegPixels() indexes the samples by these sizes, so they must agree with the header
            // and with the number of samples.
            if (s.width != h.width || s.height != h.height || s.components != h.components ||
                s.samples.size() != size_t(s.width) * s.height * s.components)
                return perr(at, "JPEG decoder's image differs from the frame header");
            if (!popt_.streaming) JpegPixels(h, s, o.width, o.pixels);
            o.decoded = true;
        }
    } else {
        o.decoded = true; // an object without rows
    }
    // The object joins the page only after its checks have passed, so page.objects holds no
    // refused object.
    pages_.back().objects.push_back(std::move(current_));
    current_ = Prcl3Object{};
    jpeg_data_.clear();
    rhv2_blocks_.clear();
    return true;
}

// The units of a page or an object (D an inch) must be ones the printer takes: a finer one would
// make a page of a few bytes larger than any picture of it could be. Only a reader of streams of
// any size (Prcl3Options::streaming) bounds them.
bool Prcl3Decoder::takes_units(const Prcl3Command &c, std::string *why) const
{
    // An unstated D reads as 0 and passes.
    if (!popt_.streaming || c.get('D') <= kFinestUnitPrinterTakes) return true;
    *why = c.name + " at byte " + num(c.offset) + " states " + num(c.get('D')) + " units an inch, finer than the " +
           "printer's finest, " + num(kFinestUnitPrinterTakes) + " an inch";
    return false;
}

// A sender codes every row of an object's rectangle: its data rows run from line J to the end of
// its printing area (a JPEG frame has as many lines as the rectangle has rows). Rows before the
// area's first line are data the area leaves out; paper the data does not reach is a fault of the
// stream, not white.
bool Prcl3Decoder::filled(const Prcl3Object &o, std::string *why)
{
    const uint64_t data_end = uint64_t(o.data_y) + o.rows, area_end = uint64_t(o.y) + o.height;
    if (o.width != 0 && o.height != 0 && o.data_y <= o.y && data_end == area_end) return true;
    *why = "image object at byte " + num(o.offset) + " (" + num(o.x) + ", " + num(o.y) + ", " + num(o.width) + " x " +
           num(o.height) + ") ";
    if (o.width == 0 || o.height == 0)
        *why += "carries data but has no area";
    else
        *why += "is not filled by its data: " + num(o.rows) + " rows from line " + num(o.data_y) + " for its lines " +
                num(o.y) + " to " + num(area_end - 1);
    return false;
}

// Tests the object's edges against the open page. On an unbounded side the object's own edge
// stands for the page's, because the page will be at least that large.
bool Prcl3Decoder::fits_page(const Prcl3Object &o, std::string *why) const
{
    const Prcl3MakePage &make = pages_.back().make;
    const bool bounded_w = make.area_width != kUnbounded, bounded_h = make.area_height != kUnbounded;
    const uint64_t right = uint64_t(o.x) + o.width, bottom = uint64_t(o.y) + o.height;
    const std::string object = "image object at byte " + num(o.offset) + " (" + num(o.x) + ", " + num(o.y) + ", " +
                               num(o.width) + " x " + num(o.height) + ")";
    if ((bounded_w && right > make.area_width) || (bounded_h && bottom > make.area_height))
        return (*why = object + " outside the page of " + num(make.area_width) + " x " + num(make.area_height)), false;
    // No page image is allocated when streaming, so the printer's physical limits apply here in
    // place of the memory limit below.
    if (popt_.streaming)
        return within_bounds(make, bounded_w ? make.area_width : right, bounded_h ? make.area_height : bottom, object,
                             why);
    // Even a one-channel page image must hold it.
    if (!within(bounded_w ? make.area_width : right, bounded_h ? make.area_height : bottom, 1, popt_.max_page_bytes))
        return (*why = object + " larger than a page may be"), false;
    return true;
}

bool Prcl3Decoder::within_bounds(const Prcl3MakePage &make, uint64_t width, uint64_t height, const std::string &what,
                                 std::string *why) const
{
    const uint64_t units = units_per_inch(make);
    const std::string at = " at " + num(units) + " an inch" + (make.denominator ? "" : " (make states no units)");
    // The limits are counted at 360 an inch and scaled to the page's units, rounded down: a page
    // at 720 an inch may have twice as many pixels across as one at 360.
    if (const uint64_t widest = uint64_t(kWidestPage360) * units / 360; width > widest)
        return (*why = what + " wider than the printer's widest page: 36 in, " + num(widest) + " pixels" + at), false;
    if (const uint64_t longest = uint64_t(kLongestPage360) * units / 360; height > longest)
        return (*why = what + " longer than the printer's longest page: 708.66 in, " + num(longest) + " lines" + at),
               false;
    return true;
}

// Works in two passes: the first checks the objects and settles the page's size and channels, the
// second paints. Painting has to wait, because on an unbounded side the width, and with it the
// place of each row, is known only after the last object.
bool Prcl3Decoder::finish_page(std::string *why)
{
    Prcl3Page &page = pages_.back();
    const bool bounded_w = page.make.area_width != kUnbounded, bounded_h = page.make.area_height != kUnbounded;
    uint64_t w = bounded_w ? page.make.area_width : 0, h = bounded_h ? page.make.area_height : 0;
    for (const Prcl3Object &o : page.objects) {
        const uint64_t right = uint64_t(o.x) + o.width, bottom = uint64_t(o.y) + o.height;
        if ((bounded_w && right > w) || (bounded_h && bottom > h))
            return (*why = "image object at byte " + num(o.offset) + " (" + num(o.x) + ", " + num(o.y) + ", " +
                           num(o.width) + " x " + num(o.height) + ") outside the page of " + num(w) + " x " + num(h)),
                   false;
        // An unbounded side grows to the furthest edge: objects ending at 300 and 500 make it 500.
        // A bounded side keeps the size that make stated.
        if (!bounded_w) w = std::max(w, right);
        if (!bounded_h) h = std::max(h, bottom);
        // An object without rows still counts for the page's size but has no say in its channels.
        if (o.channels == 0) continue;
        if (page.channels == 0) page.channels = o.channels;
        if (o.channels != page.channels)
            return (*why = "objects of " + num(page.channels) + " and " + num(o.channels) + " channels on one page"),
                   false;
        if (!o.decoded) page.complete = false;
    }
    // No object brought pixels, so there is no image to size or fill, and the page is still
    // accepted.
    if (page.channels == 0) return true;
    if (popt_.streaming) {
        if (!within_bounds(page.make, w, h, "page image of " + num(w) + " x " + num(h), why)) return false;
        page.width = static_cast<uint32_t>(w);
        page.height = static_cast<uint32_t>(h);
        return true; // drawn again from the stream by Prcl3PageRows
    }
    if (!within(w, h, page.channels, popt_.max_page_bytes))
        return (*why = "page image of " + num(w) + " x " + num(h) + " larger than allowed"), false;
    page.width = static_cast<uint32_t>(w);
    page.height = static_cast<uint32_t>(h);
    page.pixels.assign(size_t(w) * h * page.channels, Paper(page.channels));
    // Objects are painted in stream order, so where two overlap the later one covers the earlier.
    // Undecoded ones are skipped, as they have no pixels to copy.
    for (const Prcl3Object &o : page.objects) {
        if (!o.decoded || o.channels == 0) continue;
        for (uint32_t r = 0; r < o.rows; ++r) {
            // Data row r lies on page line J + r; only the printing area Y .. Y + H is printed.
            const uint64_t line = uint64_t(o.data_y) + r;
            if (line < o.y || line >= uint64_t(o.y) + o.height || line >= h) continue;
            std::memcpy(&page.pixels[(size_t(line) * w + o.x) * page.channels],
                        &o.pixels[size_t(r) * o.width * o.channels], size_t(o.width) * o.channels);
        }
    }
    return true;
}

} // namespace qrtest

namespace qrtest {

// How far the drawing of one object has come; it lasts from one call of row() to the next.
struct Prcl3PageRows::Object {
    const Prcl3Object *object = nullptr;
    size_t next_block = 0;       // RHV2: the next block to decode
    uint32_t first = 0;          // object row of pixels' first row
    uint32_t lines = 0;          // rows held in pixels
    size_t stride = 0;           // bytes from one held row to the next
    std::vector<uint8_t> pixels; // the rows held
    bool held = false;           // JPEG: decoded
    bool done = false;           // its rows are past: let go
};

Prcl3PageRows::Prcl3PageRows(const Prcl3Page &page, const uint8_t *stream, size_t size, const Prcl3Options &options)
    : page_(page),
      stream_(stream),
      size_(size),
      options_(options)
{
    // Keeps pointers into the page's own list, so that list must not change while rows are drawn.
    // Its order is kept too, which makes overlaps come out as in finish_page().
    for (const Prcl3Object &o : page.objects)
        if (o.decoded && o.channels != 0) {
            objects_.emplace_back();
            objects_.back().object = &o;
        }
}

Prcl3PageRows::~Prcl3PageRows() = default;

// Writes line y of the page to out, which must have room for width times channels bytes. Lines
// must be asked for from the top down, because blocks and objects that have been passed are let
// go.
bool Prcl3PageRows::row(uint32_t y, uint8_t *out, std::string *error)
{
    const unsigned ch = page_.channels;
    std::memset(out, Paper(ch), size_t(page_.width) * ch);
    for (Object &k : objects_) {
        if (k.done) continue;
        const Prcl3Object &o = *k.object;
        // Data row r lies on page line J + r; only the printing area Y .. Y + H is printed.
        const uint64_t end = std::min(uint64_t(o.y) + o.height, uint64_t(o.data_y) + o.rows);
        if (y >= end) {
            k.done = true;
            // Swapping with an empty vector gives the memory back, while clear() would keep it
            // until the page is finished.
            std::vector<uint8_t>().swap(k.pixels);
            continue;
        }
        if (y < o.y || y < o.data_y) continue;
        const uint32_t r = y - o.data_y;
        const std::string which = "the object at byte " + num(o.offset);
        // The stream given here need not be as long as the one first decoded, so the ranges are
        // checked before they are read; testing at first keeps size_ - at from wrapping.
        for (const auto &[at, n] : o.data)
            if (at > size_ || n > size_ - at) return (*error = which + ": its data lies outside the stream"), false;
        if (o.coding == Prcl3Object::Coding::rhv2) {
            const uint32_t coded_width = std::max<uint32_t>(o.width, 3);
            // Decodes blocks until row r falls in the one held, replacing the one before. With
            // blocks of 64 lines, row 70 drops the first and stops at the second, which holds rows
            // 64 to 127.
            while (r >= uint64_t(k.first) + k.lines) {
                if (k.next_block >= o.data.size()) return (*error = which + " has fewer rows than it had"), false;
                const auto &[at, n] = o.data[k.next_block++];
                auto image = DecodeRhv2Object(stream_ + at, n, coded_width);
                if (!image || image->channels != o.channels)
                    return (*error = which + " decodes otherwise than it did"), false;
                // Adds the line count of the block just passed, so it must come before lines is
                // overwritten.
                k.first += k.lines;
                k.lines = image->lines;
                k.stride = size_t(coded_width) * o.channels;
                k.pixels = std::move(image->pixels);
            }
        } else if (!k.held) { // JPEG: the whole object once
            // Set before the decoding: if that fails, lines stays 0, and later calls end at the
            // row check below instead of decoding the object again.
            k.held = true;
            Bytes jpeg;
            for (const auto &[at, n] : o.data) jpeg.insert(jpeg.end(), stream_ + at, stream_ + at + n);
            const JpegHeader h = ReadJpegHeader(jpeg.data(), jpeg.size());
            const JpegDecodeFn fn = h.precision == 8 ? options_.jpeg8 : options_.jpeg12;
            if (!h.ok || fn == nullptr) return (*error = which + " decodes otherwise than it did"), false;
            const JpegSamples s = fn(jpeg.data(), jpeg.size());
            if (!s.decoded || s.width != h.width || s.height != h.height || s.components != h.components ||
                s.samples.size() != size_t(s.width) * s.height * s.components || h.components != o.channels)
                return (*error = which + " decodes otherwise than it did"), false;
            JpegPixels(h, s, o.width, k.pixels);
            k.lines = h.height;
            // JpegPixels() has already cropped the rows to the object's width, unlike RHV2 rows,
            // which are held at their coded width.
            k.stride = size_t(o.width) * o.channels;
        }
        // Both values are unsigned, so a row above the block held wraps to a large number and is
        // refused here too.
        if (r - k.first >= k.lines) return (*error = which + " has fewer rows than it had"), false;
        // finish_page() has made sure that the object ends within the page's width and has the
        // page's channels, so the copy stays inside out.
        std::memcpy(out + size_t(o.x) * ch, &k.pixels[size_t(r - k.first) * k.stride], size_t(o.width) * o.channels);
    }
    return true;
}

} // namespace qrtest
