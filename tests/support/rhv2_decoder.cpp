#include "tests/support/rhv2_decoder.h"

#include <cstring>

namespace qrtest {
namespace {

uint32_t Be32(const uint8_t *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Reads one plane line's bytes, least significant bit first. Reading past the end marks the
// reader failed and yields zeros.
class BitReader {
public:
    BitReader(const uint8_t *data, size_t bytes) : data_(data), bits_(bytes * 8) {}

    unsigned Bit()
    {
        if (pos_ >= bits_) {
            failed_ = true;
            return 0;
        }
        const unsigned b = (data_[pos_ / 8] >> (pos_ % 8)) & 1u;
        ++pos_;
        return b;
    }
    // n bits, the first one read in bit 0.
    unsigned Bits(unsigned n)
    {
        unsigned v = 0;
        for (unsigned i = 0; i < n; ++i) v |= Bit() << i;
        return v;
    }
    // Ones before the next zero, at most `most`: stops after `most` ones without reading further.
    unsigned Ones(unsigned most)
    {
        unsigned k = 0;
        while (k < most) {
            if (Bit() == 0) break;
            ++k;
        }
        return k;
    }
    size_t position() const { return pos_; }
    bool failed() const { return failed_; }

private:
    const uint8_t *data_;
    size_t bits_;
    size_t pos_ = 0;
    bool failed_ = false;
};

constexpr int kEscape = -1; // seven ones
constexpr int kBad = -2;

// A value code: 1 0 1 is 0; six ones and a zero is 128; otherwise a category prefix
// (0 0, 0 1, 1 0 0, 1 1 0, 1 1 1 0, 1 1 1 1 0, 1 1 1 1 1 0 for categories 1 to 7) and that many
// extra bits, which are the value itself when their top bit is set and value + 2^c - 1 when not.
int ReadValue(BitReader &in)
{
    unsigned category = 0;
    if (in.Bit() == 0) {
        category = in.Bit() == 0 ? 1 : 2;
    } else if (in.Bit() == 0) {
        if (in.Bit() == 1) return 0;
        category = 3;
    } else {
        // "1 1" read so far: count further ones.
        const unsigned more = in.Ones(5);
        if (more == 5) return in.failed() ? kBad : kEscape;
        if (more == 4) return in.failed() ? kBad : 128;
        category = 4 + more;
    }
    const int extra = static_cast<int>(in.Bits(category));
    const int v = (extra >> (category - 1)) & 1 ? extra : extra - ((1 << category) - 1);
    if (in.failed()) return kBad;
    return v & 0xFF;
}

enum class Tok { Copy, RunA, RunB, Single, Remembered, Literal, Raw };

// The token for k leading ones in a state; Raw once k reaches the state's raw threshold.
Tok TokenOf(int state, unsigned k)
{
    static const Tok state2[] = {Tok::Copy, Tok::RunB, Tok::RunA, Tok::Single, Tok::Literal};
    static const Tok state3[] = {Tok::Literal, Tok::Single, Tok::Copy, Tok::RunA, Tok::RunB};
    static const Tok state4[] = {Tok::Remembered, Tok::Single, Tok::Copy, Tok::RunA, Tok::RunB, Tok::Literal};
    if (state == 4) return k < 6 ? state4[k] : Tok::Raw;
    if (state == 3) return k < 5 ? state3[k] : Tok::Raw;
    return k < 5 ? state2[k] : Tok::Raw;
}

struct ChannelState {
    int state = 2;
    int a = 255;
    int b = 0;
    uint32_t last_run = 1;
    uint32_t remembered_run = 1;

    void Ran(uint32_t n)
    {
        if (n == last_run) remembered_run = n;
        last_run = n;
    }
};

// A run length of at most `rest` pixels; 0 for a bad code. The code of 128 as the first chunk
// is the rest of the line; 127 is 255 pixels with another chunk behind it.
uint32_t ReadRun(BitReader &in, uint32_t rest)
{
    int u = ReadValue(in);
    if (u < 0) return 0;
    if (u == 128) return rest;
    uint64_t total = 0;
    for (;;) {
        total += u == 128 ? 0 : u < 128 ? 2 * u + 1 : 2 * (256 - u);
        if (u != 127) break;
        u = ReadValue(in);
        if (u < 0) return 0;
    }
    return total > rest ? 0 : static_cast<uint32_t>(total);
}

enum class Line { Bad, Coded, Raw };

// Decodes one plane line in place over the previous one (buf holds the line above until a pixel
// is decoded).
Line DecodeLine(const uint8_t *data, uint32_t bytes, uint8_t *buf, uint32_t width, bool first_line, bool previous_line,
                ChannelState &s)
{
    if (s.state < 2 || s.state > 4) return Line::Bad;
    BitReader in(data, bytes);
    const bool from_above = previous_line && !first_line;
    auto predict = [&](uint32_t x) -> int {
        if (!from_above) return x ? buf[x - 1] : 0;
        return x ? (buf[x - 1] + buf[x]) / 2 : buf[0];
    };
    auto fill = [&](uint32_t from, uint32_t n, int v) { std::memset(buf + from, v, n); };

    uint32_t x = 0;
    while (x < width) {
        const unsigned k = in.Ones(s.state == 4 ? 6 : 5);
        const uint32_t rest = width - x;
        switch (TokenOf(s.state, k)) {
        case Tok::Raw:
            // Only a whole plane line is stored raw: 0x7F and the width bytes.
            if (x != 0 || bytes != width + 1 || data[0] != 0x7F) return Line::Bad;
            std::memcpy(buf, data + 1, width);
            return Line::Raw;
        case Tok::Copy: {
            if (!previous_line) return Line::Bad;
            const uint32_t n = ReadRun(in, rest);
            if (n == 0) return Line::Bad;
            const int last = buf[x + n - 1];
            if (last != s.a) {
                s.b = s.a;
                s.a = last;
            }
            x += n;
            break;
        }
        case Tok::RunA:
        case Tok::RunB: {
            const bool of_b = TokenOf(s.state, k) == Tok::RunB;
            const uint32_t n = ReadRun(in, rest);
            if (n == 0) return Line::Bad;
            const int v = of_b ? s.b : s.a;
            fill(x, n, v);
            s.Ran(n);
            if (of_b) {
                s.b = s.a;
                s.a = v;
                s.state = 2;
            }
            x += n;
            break;
        }
        case Tok::Single:
        case Tok::Remembered: {
            const bool remembered = TokenOf(s.state, k) == Tok::Remembered;
            const int r = ReadValue(in);
            if (r < 0) return Line::Bad;
            const int p = (predict(x) + r) & 0xFF;
            buf[x] = static_cast<uint8_t>(p);
            uint32_t n = 0;
            if (remembered) {
                n = s.remembered_run;
                if (n == 0 || n > rest - 1) return Line::Bad;
            } else if (rest > 1) {
                n = ReadRun(in, rest - 1);
                if (n == 0) return Line::Bad;
            }
            fill(x + 1, n, p);
            // A lone residual at the line end is a run of 0 pixels for the run-length bookkeeping.
            s.Ran(n);
            s.b = s.a;
            s.a = p;
            s.state = 4;
            x += 1 + n;
            break;
        }
        case Tok::Literal: {
            s.state = 3;
            bool any = false;
            while (x < width) {
                const int r = ReadValue(in);
                if (r == kBad) return Line::Bad;
                if (r == kEscape) {
                    if (!any) return Line::Bad;
                    const uint32_t n = ReadRun(in, width - x);
                    if (n < 2) return Line::Bad;
                    fill(x, n, buf[x - 1]);
                    s.Ran(n);
                    x += n;
                    break;
                }
                const int p = (predict(x) + r) & 0xFF;
                buf[x] = static_cast<uint8_t>(p);
                if (p != s.a) {
                    s.b = s.a;
                    s.a = p;
                }
                any = true;
                ++x;
            }
            break;
        }
        }
        if (in.failed()) return Line::Bad;
    }
    // Exactly the table entry, and the unused bits of the last byte are zero.
    const size_t used = (in.position() + 7) / 8;
    if (used != bytes) return Line::Bad;
    for (size_t bit = in.position(); bit < used * 8; ++bit) {
        if ((data[bit / 8] >> (bit % 8)) & 1u) return Line::Bad;
    }
    return Line::Coded;
}

} // namespace

std::optional<std::vector<uint8_t>> DecodeRhv2Planes(const uint8_t *coded, size_t coded_size, const uint8_t *table,
                                                     uint32_t width, uint32_t lines, unsigned channels,
                                                     bool previous_line)
{
    if (width == 0 || channels == 0 || channels > 4) return std::nullopt;
    // Every plane line takes at least one byte: sizes the data cannot hold are refused before
    // anything is allocated, and an object without lines allocates nothing.
    if (uint64_t{lines} * channels > coded_size) return std::nullopt;
    if (lines == 0) return coded_size == 0 ? std::optional<std::vector<uint8_t>>(std::vector<uint8_t>{}) : std::nullopt;
    std::vector<uint8_t> out(size_t{lines} * channels * width);
    std::vector<uint8_t> line(size_t{channels} * width, 0); // the line above the first line
    std::vector<ChannelState> states(channels);
    size_t offset = 0;
    for (uint32_t y = 0; y < lines; ++y) {
        for (unsigned c = 0; c < channels; ++c) {
            const uint32_t bytes = Be32(table + 4 * (size_t{y} * channels + c));
            if (bytes == 0 || bytes > coded_size - offset) return std::nullopt;
            if (!previous_line) states[c] = ChannelState{};
            ChannelState s = states[c];
            uint8_t *plane = line.data() + size_t{c} * width;
            const Line kind = DecodeLine(coded + offset, bytes, plane, width, y == 0, previous_line, s);
            if (kind == Line::Bad) return std::nullopt;
            // A raw line leaves the state as it was before the line.
            if (kind == Line::Coded) states[c] = s;
            std::memcpy(out.data() + (size_t{y} * channels + c) * width, plane, width);
            offset += bytes;
        }
    }
    if (offset != coded_size) return std::nullopt;
    return out;
}

Bytes Rhv2Bits(std::string_view bits)
{
    Bytes out;
    size_t n = 0;
    for (char c : bits) {
        if (c != '0' && c != '1') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() = static_cast<uint8_t>(out.back() | (1u << (n % 8)));
        ++n;
    }
    return out;
}

std::optional<Rhv2Image> DecodeRhv2Object(const uint8_t *object, size_t size, uint32_t width)
{
    if (object == nullptr || size < 8) return std::nullopt;
    const unsigned channels = object[2];
    if (object[0] != 0xFF || object[1] != 0x00) return std::nullopt;
    if (channels != 1 && channels != 3 && channels != 4) return std::nullopt;
    if (object[3] != (channels == 3 ? 1 : 0)) return std::nullopt;
    const uint32_t lines = Be32(object + 4);
    const uint64_t table = uint64_t{lines} * channels * 4;
    if (table > size - 8) return std::nullopt;
    const uint8_t *coded = object + 8 + table;
    auto planes =
        DecodeRhv2Planes(coded, size - 8 - static_cast<size_t>(table), object + 8, width, lines, channels, true);
    if (!planes) return std::nullopt;
    Rhv2Image image;
    image.channels = channels;
    image.lines = lines;
    image.width = width;
    image.pixels.resize(planes->size());
    for (uint32_t y = 0; y < lines; ++y) {
        for (unsigned c = 0; c < channels; ++c) {
            const uint8_t *plane = planes->data() + (size_t{y} * channels + c) * width;
            for (uint32_t x = 0; x < width; ++x) image.pixels[(size_t{y} * width + x) * channels + c] = plane[x];
        }
    }
    return image;
}

} // namespace qrtest
