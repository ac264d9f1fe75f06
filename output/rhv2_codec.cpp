#include "output/rhv2_codec.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/byte_order.h"

namespace {

// ---- code tables

// The code of a byte value: its first bit in bit 0. 0 and 128 have codes of their own; any other
// value, read as signed, is a category prefix (the bit length of its magnitude) and that many
// extra bits. Seven ones is no value: inside a literal sequence it is the escape.
struct CodeTables {
    std::array<uint32_t, 256> code{};
    std::array<uint8_t, 256> leng{};
    std::array<uint8_t, 256> codeout{}; // run length 0..255 -> the byte value that codes it
};

constexpr CodeTables MakeTables()
{
    // Category prefixes in emission order, packed first bit in bit 0.
    constexpr uint32_t prefix[8] = {0, 0b00, 0b10, 0b001, 0b011, 0b0111, 0b01111, 0b011111};
    constexpr uint8_t prefix_len[8] = {0, 2, 2, 3, 3, 4, 5, 6};
    CodeTables t;
    for (int u = 0; u < 256; ++u) {
        if (u == 0) {
            t.code[0] = 0b101;
            t.leng[0] = 3;
            continue;
        }
        if (u == 128) {
            t.code[128] = 0b0111111;
            t.leng[128] = 7;
            continue;
        }
        const int v = u < 128 ? u : u - 256;
        const int mag = v < 0 ? -v : v;
        int c = 0;
        while ((1 << c) <= mag) ++c;
        const uint32_t extra = static_cast<uint32_t>(v > 0 ? v : v + (1 << c) - 1) & ((1u << c) - 1);
        t.code[u] = prefix[c] | (extra << prefix_len[c]);
        t.leng[u] = static_cast<uint8_t>(prefix_len[c] + c);
    }
    t.codeout[0] = 128;
    for (int n = 1; n < 256; ++n) {
        t.codeout[n] = static_cast<uint8_t>(n % 2 ? (n - 1) / 2 : 256 - n / 2);
    }
    return t;
}

constexpr CodeTables kTables = MakeTables();
static_assert(kTables.code[1] == 0b100 && kTables.leng[1] == 3);     // 0, 0, 1
static_assert(kTables.code[255] == 0b000 && kTables.leng[255] == 3); // 0, 0, 0
static_assert(kTables.code[2] == 0b1010 && kTables.leng[2] == 4);    // 0, 1, 0, 1
static_assert(kTables.leng[127] == 13 && kTables.leng[129] == 13);
static_assert(kTables.codeout[255] == 127 && kTables.codeout[45] == 22);

constexpr uint8_t kRunToLineEnd = 128; // as the first chunk of a run: the rest of the line
constexpr uint8_t kRunChunk = 127;     // 255 pixels, and another chunk follows
constexpr uint32_t kEscape = 0x7F;     // seven ones
constexpr unsigned kEscapeLength = 7;
constexpr uint8_t kRawLine = 0x7F;

// ---- tokens

enum Token { COPY_ABOVE, RUN_A, RUN_B, SINGLE, SINGLE_REMEMBERED, LITERAL, TOKEN_COUNT };

// Each prefix is k ones and a zero; k per state (2, 3, 4) and token; -1 where the state has none.
constexpr int kPrefixOnes[3][TOKEN_COUNT] = {
    {0, 2, 1, 3, -1, 4}, // state 2
    {2, 3, 4, 1, -1, 0}, // state 3
    {2, 3, 4, 1, 0, 5},  // state 4
};

struct TokenState {
    int state = 2;
    uint8_t a = 255; // last value
    uint8_t b = 0;   // second-last value
    uint32_t last_run = 1;
    uint32_t remembered_run = 1;
};

// Bits leave least significant first. Writing stops at the capacity: the line is then either
// stored raw or the call fails, so nothing is ever written past it.
class BitSink {
public:
    BitSink(uint8_t *out, size_t capacity) : out_(out), capacity_(capacity) {}

    void Put(uint32_t bits, unsigned n)
    {
        acc_ |= static_cast<uint64_t>(bits) << fill_;
        fill_ += n;
        while (fill_ >= 8) {
            if (pos_ == capacity_) {
                overflow_ = true;
                fill_ = 0;
                return;
            }
            out_[pos_++] = static_cast<uint8_t>(acc_);
            acc_ >>= 8;
            fill_ -= 8;
        }
    }
    void Value(uint8_t u) { Put(kTables.code[u], kTables.leng[u]); }
    void Prefix(int state, Token t)
    {
        const int k = kPrefixOnes[state - 2][t];
        Put((1u << k) - 1, static_cast<unsigned>(k) + 1);
    }
    // Emits the partly filled last byte; the length in bytes.
    size_t Finish()
    {
        if (fill_ > 0 && !overflow_) {
            if (pos_ == capacity_) {
                overflow_ = true;
            } else {
                out_[pos_++] = static_cast<uint8_t>(acc_);
            }
        }
        acc_ = 0;
        fill_ = 0;
        return pos_;
    }
    bool overflow() const { return overflow_; }

private:
    uint8_t *out_;
    size_t capacity_;
    size_t pos_ = 0;
    uint64_t acc_ = 0;
    unsigned fill_ = 0;
    bool overflow_ = false;
};

void PutRun(BitSink &sink, uint32_t n, bool to_line_end)
{
    if (to_line_end) {
        sink.Value(kRunToLineEnd);
        return;
    }
    for (; n > 254; n -= 255) sink.Value(kRunChunk);
    sink.Value(kTables.codeout[n]);
}

void KeepRunLength(TokenState &s, uint32_t n)
{
    if (n == s.last_run) s.remembered_run = n;
    s.last_run = n;
}

uint32_t CountEqual(const uint8_t *line, int from, int width, uint8_t v)
{
    int x = from;
    while (x < width && line[x] == v) ++x;
    return static_cast<uint32_t>(x - from);
}

// Codes one plane line. above is the line above (zeros before the first line), or null when
// the coder does not look at the previous line; from_above selects prediction from it.
void CodePlaneLine(const uint8_t *cur, const uint8_t *above, bool from_above, int width, TokenState &s, BitSink &sink)
{
    auto predict = [&](int x) -> uint8_t {
        if (!from_above) return x ? cur[x - 1] : 0;
        return x ? static_cast<uint8_t>((cur[x - 1] + above[x]) >> 1) : above[0];
    };
    auto residual = [&](int x) { sink.Value(static_cast<uint8_t>(cur[x] - predict(x))); };

    int x = 0;
    while (x < width && !sink.overflow()) {
        const uint8_t p = cur[x];
        if (above != nullptr && p == above[x]) {
            int end = x + 1;
            while (end < width && cur[end] == above[end]) ++end;
            sink.Prefix(s.state, COPY_ABOVE);
            PutRun(sink, static_cast<uint32_t>(end - x), end == width);
            const uint8_t last = cur[end - 1];
            if (last != s.a) {
                s.b = s.a;
                s.a = last;
            }
            x = end;
        } else if (p == s.a) {
            const uint32_t n = CountEqual(cur, x, width, p);
            sink.Prefix(s.state, RUN_A);
            PutRun(sink, n, x + static_cast<int>(n) == width);
            KeepRunLength(s, n);
            x += static_cast<int>(n);
        } else if (p == s.b && std::abs(p - s.a) > 7) {
            const uint32_t n = CountEqual(cur, x, width, p);
            sink.Prefix(s.state, RUN_B);
            PutRun(sink, n, x + static_cast<int>(n) == width);
            KeepRunLength(s, n);
            s.b = s.a;
            s.a = p;
            s.state = 2;
            x += static_cast<int>(n);
        } else if (x == width - 1 || cur[x + 1] == p) {
            // A residual and the run of its value behind it; the last pixel has no run.
            const uint32_t n = CountEqual(cur, x + 1, width, p);
            if (n >= 1 && n == s.remembered_run && s.state == 4) {
                sink.Prefix(s.state, SINGLE_REMEMBERED);
                residual(x);
            } else {
                sink.Prefix(s.state, SINGLE);
                residual(x);
                if (x < width - 1) PutRun(sink, n, x + 1 + static_cast<int>(n) == width);
            }
            // The lone residual at the line end counts as a run of 0 like any other run.
            KeepRunLength(s, n);
            s.b = s.a;
            s.a = p;
            s.state = 4;
            x += 1 + static_cast<int>(n);
        } else {
            sink.Prefix(s.state, LITERAL);
            s.state = 3;
            for (;;) {
                const uint8_t v = cur[x];
                residual(x);
                if (v != s.a) {
                    s.b = s.a;
                    s.a = v;
                }
                if (x == width - 1 || sink.overflow()) {
                    ++x;
                    break;
                }
                if (x + 2 < width && cur[x + 1] == v && cur[x + 2] == v) {
                    const uint32_t n = CountEqual(cur, x + 1, width, v);
                    sink.Put(kEscape, kEscapeLength);
                    PutRun(sink, n, x + 1 + static_cast<int>(n) == width);
                    KeepRunLength(s, n);
                    x += 1 + static_cast<int>(n);
                    break;
                }
                ++x;
            }
        }
    }
}

// ---- input kinds

enum class Prep : uint8_t { Copy, Shift, LowBit };
enum class PlaneCoding : uint8_t { Tokens, Raw, Packed };

constexpr int kMaxChannels = 5;

// How a kind lays out its line and codes each channel's plane.
struct KindLayout {
    int channels = 0;         // 0: a kind this library does not code
    bool pixels = false;      // the line holds pixels of `channels` bytes, else its planes one after another
    bool colour_diff = false; // channels 0 and 2 are coded as differences to channel 1
    Prep prep[kMaxChannels]{};
    PlaneCoding coding[kMaxChannels]{};
    int extra_channel = -1; // the channel the second limit of bounds mode 0 applies to
};

KindLayout LayoutOf(int32_t kind)
{
    using P = Prep;
    using C = PlaneCoding;
    KindLayout k;
    const auto set = [&k](int channels, bool pixels, std::initializer_list<Prep> prep,
                          std::initializer_list<PlaneCoding> coding, int extra) {
        k.channels = channels;
        k.pixels = pixels;
        k.extra_channel = extra;
        for (int c = 0; c < channels; ++c) {
            k.prep[c] = prep.size() == 1 ? *prep.begin() : prep.begin()[c];
            k.coding[c] = coding.size() == 1 ? *coding.begin() : coding.begin()[c];
        }
    };
    switch (kind) {
    case 0: set(4, false, {P::Copy}, {C::Tokens}, 3); break;
    case 1:
        set(4, true, {P::Copy}, {C::Tokens}, 3);
        k.colour_diff = true;
        break;
    case 3: set(4, false, {P::Copy}, {C::Raw}, 3); break;
    case RHV2_KIND_GRAY: set(1, false, {P::Copy}, {C::Tokens}, -1); break;
    case 5: set(1, false, {P::Shift}, {C::Tokens}, -1); break;
    case 6: set(1, false, {P::Copy}, {C::Raw}, -1); break;
    case 7: set(1, false, {P::Shift}, {C::Raw}, -1); break;
    case 8: set(1, false, {P::LowBit}, {C::Tokens}, 0); break;
    case 9: set(1, false, {P::Copy}, {C::Packed}, 0); break;
    case 10: set(5, true, {P::Copy, P::Copy, P::Copy, P::Copy, P::LowBit}, {C::Tokens}, 4); break;
    case 11: set(5, true, {P::Shift, P::Shift, P::Shift, P::Shift, P::LowBit}, {C::Tokens}, 4); break;
    case 12: set(5, true, {P::Copy}, {C::Raw, C::Raw, C::Raw, C::Raw, C::Packed}, 4); break;
    case 13:
        set(5, true, {P::Shift, P::Shift, P::Shift, P::Shift, P::Copy}, {C::Raw, C::Raw, C::Raw, C::Raw, C::Packed}, 4);
        break;
    case RHV2_KIND_FOUR: set(4, true, {P::Copy}, {C::Tokens}, -1); break;
    case RHV2_KIND_THREE: set(3, true, {P::Copy}, {C::Tokens}, -1); break;
    default: break; // kind 2's pair transform has no definition here
    }
    return k;
}

bool UsesShift(const KindLayout &k)
{
    for (int c = 0; c < k.channels; ++c)
        if (k.prep[c] == Prep::Shift) return true;
    return false;
}

// Bytes one plane line may take in the object writer's buffer.
uint64_t PerLineBound(uint64_t width)
{
    return width > 2 ? (13 * width + 27) / 8 : 8;
}

uint64_t PackedBytes(uint64_t width)
{
    return (width + 7) / 8;
}

uint64_t RoundUp8(uint64_t v)
{
    return (v + 7) / 8 * 8;
}

int ToInt(uint64_t v)
{
    return v > static_cast<uint64_t>(INT_MAX) ? 0 : static_cast<int>(v);
}

// The checks the coder and the decoder share; the layout of the kind, or channels 0 when the
// record is refused.
KindLayout CheckParam(const Rhv2Param &p)
{
    KindLayout k = LayoutOf(p.kind);
    const auto refuse = [] { return KindLayout{}; };
    if (k.channels == 0 || p.width < 3 || p.lines <= 0) return refuse();
    if (p.source_advance != 1 && p.source_advance != 2) return refuse();
    if ((p.output_padding != 0 && p.output_padding != 1) || (p.previous_line != 0 && p.previous_line != 1))
        return refuse();
    if ((p.raw_fallback != 0 && p.raw_fallback != 1) || p.bounds_mode < 0 || p.bounds_mode > 2) return refuse();
    if (UsesShift(k) && (p.shift_bits < 1 || p.shift_bits > 8)) return refuse();
    const uint64_t line_bytes = static_cast<uint64_t>(p.width) * static_cast<uint64_t>(k.channels);
    if (p.source_advance == 2 && (p.stride <= 0 || static_cast<uint64_t>(p.stride) < line_bytes)) return refuse();
    // Every offset of the call stays within int (lines x row length).
    const uint64_t row = p.source_advance == 2 ? static_cast<uint64_t>(p.stride) : RoundUp8(line_bytes);
    if (row * static_cast<uint64_t>(p.lines) > static_cast<uint64_t>(INT_MAX)) return refuse();
    return k;
}

size_t RowAdvance(const Rhv2Param &p, const KindLayout &k)
{
    const size_t line_bytes = static_cast<size_t>(p.width) * static_cast<size_t>(k.channels);
    return p.source_advance == 2 ? static_cast<size_t>(p.stride) : static_cast<size_t>(RoundUp8(line_bytes));
}

// How far a shifting kind moves its bytes (only the shifting kinds read it, after the check).
unsigned ShiftOf(int32_t shift_bits)
{
    return shift_bits >= 1 && shift_bits <= 8 ? static_cast<unsigned>(8 - shift_bits) : 0;
}

// Splits a source line into the kind's planes (plane c at planes + c x width).
void PrepareLine(const uint8_t *row, const KindLayout &k, size_t width, int shift_bits, uint8_t *planes)
{
    const size_t ch = static_cast<size_t>(k.channels);
    const unsigned shift = ShiftOf(shift_bits);
    for (size_t c = 0; c < ch; ++c) {
        uint8_t *plane = planes + c * width;
        for (size_t x = 0; x < width; ++x) {
            uint8_t v = k.pixels ? row[x * ch + c] : row[c * width + x];
            if (k.colour_diff && (c == 0 || c == 2)) v = static_cast<uint8_t>(v - row[x * ch + 1] - 128);
            switch (k.prep[c]) {
            case Prep::Shift: v = static_cast<uint8_t>(v >> shift); break;
            case Prep::LowBit: v &= 1; break;
            case Prep::Copy: break;
            }
            plane[x] = v;
        }
    }
}

// The inverse: decoded planes back into a line of the kind's layout (the bits a shift dropped
// come back as zeros).
void RestoreLine(const uint8_t *planes, const KindLayout &k, size_t width, int shift_bits, uint8_t *row)
{
    const size_t ch = static_cast<size_t>(k.channels);
    const unsigned shift = ShiftOf(shift_bits);
    for (size_t c = 0; c < ch; ++c) {
        const uint8_t *plane = planes + c * width;
        for (size_t x = 0; x < width; ++x) {
            uint8_t v = plane[x];
            if (k.prep[c] == Prep::Shift) v = static_cast<uint8_t>(v << shift);
            (k.pixels ? row[x * ch + c] : row[c * width + x]) = v;
        }
    }
    if (k.colour_diff) {
        for (size_t x = 0; x < width; ++x) {
            uint8_t *px = row + x * ch;
            px[0] = static_cast<uint8_t>(px[0] + px[1] + 128);
            px[2] = static_cast<uint8_t>(px[2] + px[1] + 128);
        }
    }
}

// ---- decoding

// Reads one plane line's bytes, least significant bit first; reading past them fails.
class BitSource {
public:
    BitSource(const uint8_t *data, size_t bytes) : data_(data), bits_(uint64_t{bytes} * 8) {}

    bool Bit(unsigned *b)
    {
        if (pos_ >= bits_) return false;
        *b = (data_[pos_ / 8] >> (pos_ % 8)) & 1u;
        ++pos_;
        return true;
    }
    // Ones before the next zero, at most `most` (the zero is read when it comes first).
    bool Ones(unsigned most, unsigned *k)
    {
        *k = 0;
        unsigned b = 0;
        while (*k < most) {
            if (!Bit(&b)) return false;
            if (b == 0) return true;
            ++*k;
        }
        return true;
    }
    uint64_t BytesUsed() const { return (pos_ + 7) / 8; }

private:
    const uint8_t *data_;
    uint64_t bits_;
    uint64_t pos_ = 0;
};

constexpr int kReadEscape = 256; // seven ones
constexpr int kReadBad = -1;

// The byte value of the next code, kReadEscape for seven ones, kReadBad past the data.
int ReadValue(BitSource &in)
{
    unsigned ones = 0;
    if (!in.Ones(7, &ones)) return kReadBad;
    unsigned category = 0;
    unsigned b = 0;
    switch (ones) {
    case 0: // 0 0 or 0 1
        if (!in.Bit(&b)) return kReadBad;
        category = b ? 2 : 1;
        break;
    case 1: // 1 0 0, or 1 0 1 for the value 0
        if (!in.Bit(&b)) return kReadBad;
        if (b) return 0;
        category = 3;
        break;
    case 6: return 128;
    case 7: return kReadEscape;
    default: category = ones + 2; break; // 1 1 0 .. 1 1 1 1 1 0: categories 4 to 7
    }
    unsigned extra = 0;
    for (unsigned i = 0; i < category; ++i) {
        if (!in.Bit(&b)) return kReadBad;
        extra |= b << i;
    }
    // A set top bit is the positive value itself; otherwise the value is extra - (2^c - 1).
    const int v =
        (extra >> (category - 1)) & 1u ? static_cast<int>(extra) : static_cast<int>(extra) - ((1 << category) - 1);
    return v & 0xFF;
}

// A run length of at most `rest` pixels; 0 when the code is bad or the run passes the line end.
uint32_t ReadRunLength(BitSource &in, uint32_t rest)
{
    int u = ReadValue(in);
    if (u == kReadBad || u == kReadEscape) return 0;
    if (u == kRunToLineEnd) return rest;
    uint64_t total = 0;
    for (;;) {
        if (u != kRunToLineEnd)
            total += u < 128 ? 2 * static_cast<uint64_t>(u) + 1 : 2 * (256 - static_cast<uint64_t>(u));
        if (u != kRunChunk) break;
        if (total > rest) return 0;
        u = ReadValue(in);
        if (u == kReadBad || u == kReadEscape) return 0;
    }
    return total > rest ? 0 : static_cast<uint32_t>(total);
}

// The prefix of k ones in a state: the token, or TOKEN_COUNT for none.
Token TokenOf(int state, unsigned k)
{
    for (int t = 0; t < TOKEN_COUNT; ++t)
        if (kPrefixOnes[state - 2][t] == static_cast<int>(k)) return static_cast<Token>(t);
    return TOKEN_COUNT;
}

enum class LineResult { Bad, Coded, Raw };

// Decodes one token-coded plane line over the line above in buf (zeros before the first line).
LineResult DecodePlaneLine(const uint8_t *data, size_t bytes, uint8_t *buf, uint32_t width, bool first_line,
                           bool previous_line, TokenState &s)
{
    if (s.state < 2 || s.state > 4) return LineResult::Bad;
    const bool from_above = previous_line && !first_line;
    const auto predict = [&](uint32_t x) -> unsigned {
        if (!from_above) return x ? buf[x - 1] : 0u;
        return x ? (unsigned{buf[x - 1]} + buf[x]) >> 1 : buf[0];
    };
    BitSource in(data, bytes);
    uint32_t x = 0;
    while (x < width) {
        // No token of the state has this many ones: only a raw line begins so.
        const unsigned raw_ones = s.state == 4 ? 6 : 5;
        unsigned k = 0;
        if (!in.Ones(raw_ones, &k)) return LineResult::Bad;
        const uint32_t rest = width - x;
        if (k == raw_ones) {
            // A line stored raw: the escape byte and the width bytes, nothing else.
            if (x != 0 || bytes != size_t{width} + 1 || data[0] != kRawLine) return LineResult::Bad;
            std::memcpy(buf, data + 1, width);
            return LineResult::Raw;
        }
        switch (TokenOf(s.state, k)) {
        case COPY_ABOVE: {
            if (!previous_line) return LineResult::Bad;
            const uint32_t n = ReadRunLength(in, rest);
            if (n == 0) return LineResult::Bad;
            const uint8_t last = buf[x + n - 1];
            if (last != s.a) {
                s.b = s.a;
                s.a = last;
            }
            x += n;
            break;
        }
        case RUN_A:
        case RUN_B: {
            const bool of_b = TokenOf(s.state, k) == RUN_B;
            const uint32_t n = ReadRunLength(in, rest);
            if (n == 0) return LineResult::Bad;
            const uint8_t v = of_b ? s.b : s.a;
            std::memset(buf + x, v, n);
            KeepRunLength(s, n);
            if (of_b) {
                s.b = s.a;
                s.a = v;
                s.state = 2;
            }
            x += n;
            break;
        }
        case SINGLE:
        case SINGLE_REMEMBERED: {
            const int r = ReadValue(in);
            if (r == kReadBad || r == kReadEscape) return LineResult::Bad;
            const uint8_t p = static_cast<uint8_t>(predict(x) + static_cast<unsigned>(r));
            buf[x] = p;
            uint32_t n = 0;
            if (TokenOf(s.state, k) == SINGLE_REMEMBERED) {
                n = s.remembered_run;
                if (n == 0 || n > rest - 1) return LineResult::Bad;
            } else if (rest > 1) {
                n = ReadRunLength(in, rest - 1);
                if (n == 0) return LineResult::Bad;
            }
            std::memset(buf + x + 1, p, n);
            KeepRunLength(s, n);
            s.b = s.a;
            s.a = p;
            s.state = 4;
            x += 1 + n;
            break;
        }
        case LITERAL: {
            s.state = 3;
            bool any = false;
            while (x < width) {
                const int r = ReadValue(in);
                if (r == kReadBad) return LineResult::Bad;
                if (r == kReadEscape) {
                    // Ends the sequence with the run of its last value (at least 2 pixels).
                    if (!any) return LineResult::Bad;
                    const uint32_t n = ReadRunLength(in, width - x);
                    if (n < 2) return LineResult::Bad;
                    std::memset(buf + x, buf[x - 1], n);
                    KeepRunLength(s, n);
                    x += n;
                    break;
                }
                const uint8_t p = static_cast<uint8_t>(predict(x) + static_cast<unsigned>(r));
                buf[x] = p;
                if (p != s.a) {
                    s.b = s.a;
                    s.a = p;
                }
                any = true;
                ++x;
            }
            break;
        }
        default: return LineResult::Bad;
        }
    }
    return in.BytesUsed() == bytes ? LineResult::Coded : LineResult::Bad;
}

} // namespace

unsigned Rhv2GetColorSize(unsigned type)
{
    switch (type) {
    case RHV2_TYPE_GRAY: return 1;
    case RHV2_TYPE_FOUR: return 4;
    case RHV2_TYPE_THREE: return 3;
    default: return 0;
    }
}

int Rhv2GetRATSize(int type, int lines)
{
    if (type < 0 || lines <= 0) return 0;
    return ToInt(uint64_t{Rhv2GetColorSize(static_cast<unsigned>(type))} * static_cast<uint64_t>(lines) * 4);
}

int Rhv2GetRhv2BufSize(int mode, int type, unsigned width, int lines, int rowBytes)
{
    if (type < 0 || lines <= 0) return 0;
    const uint64_t channels = Rhv2GetColorSize(static_cast<unsigned>(type));
    if (channels == 0) return 0;
    if (mode == 0) {
        const uint64_t table = channels * static_cast<uint64_t>(lines) * 4;
        return ToInt(table + PerLineBound(width) * channels * static_cast<uint64_t>(lines) + 8);
    }
    if (mode == 1 && rowBytes > 0) return ToInt(static_cast<uint64_t>(lines) * static_cast<uint64_t>(rowBytes));
    return 0;
}

int Rhv2GetWorkBufSize(int type, unsigned width, int lines)
{
    if (type < 0 || lines <= 0) return 0;
    const uint64_t channels = Rhv2GetColorSize(static_cast<unsigned>(type));
    if (width > 2) return ToInt(2 * uint64_t{width} * channels);
    return ToInt(6 * channels + 3 * static_cast<uint64_t>(lines) * channels);
}

int Vip2Rhv2Compress(const unsigned char *src, unsigned char *codedOut, unsigned char *rowTable, unsigned char *work,
                     const Rhv2Param *param, int *codedLength)
{
    if (!src || !codedOut || !rowTable || !work || !param || !codedLength) return -1;
    const Rhv2Param &p = *param;
    const KindLayout k = CheckParam(p);
    if (k.channels == 0) return -1;
    const int channels = k.channels;
    const size_t width = static_cast<size_t>(p.width);
    const uint64_t line_bytes = uint64_t{width} * static_cast<uint64_t>(channels);
    const uint64_t plane_lines = static_cast<uint64_t>(p.lines) * static_cast<uint64_t>(channels);
    const bool padding = p.output_padding == 1;

    // What the coded data may occupy in total, and each plane line at most (padding included).
    uint64_t total_bound = 0;
    uint64_t line_limit[kMaxChannels];
    const auto limit_of = [](int32_t v) { return v > 0 ? static_cast<uint64_t>(v) : 0; };
    for (int c = 0; c < channels; ++c) line_limit[c] = UINT64_MAX;
    switch (p.bounds_mode) {
    case 0:
        for (int c = 0; c < channels; ++c) {
            line_limit[c] = limit_of(c == k.extra_channel ? p.second_limit : p.first_limit);
            total_bound += line_limit[c] * static_cast<uint64_t>(p.lines);
        }
        break;
    case 1: total_bound = limit_of(p.first_limit); break;
    default:
        // No bound is asked for: the room of the object writer's buffer, and the padding.
        total_bound = (PerLineBound(width) + (padding ? 7 : 0)) * plane_lines;
        break;
    }
    // The coded length is reported as an int.
    total_bound = std::min<uint64_t>(total_bound, INT_MAX);

    const bool previous_line = p.previous_line == 1;
    uint8_t *lines[2] = {work, work + line_bytes};
    std::memset(lines[1], 0, line_bytes); // the line above the first line
    TokenState states[kMaxChannels];
    size_t used = 0;
    const uint8_t *row = src;
    const size_t advance = RowAdvance(p, k);
    for (int y = 0; y < p.lines; ++y, row += advance) {
        uint8_t *cur = lines[y & 1];
        const uint8_t *prev = lines[(y + 1) & 1];
        PrepareLine(row, k, width, p.shift_bits, cur);
        for (int c = 0; c < channels; ++c) {
            const uint8_t *plane = cur + static_cast<size_t>(c) * width;
            const uint64_t avail = std::min<uint64_t>(total_bound - used, line_limit[c]);
            size_t stored = 0;
            if (k.coding[c] == PlaneCoding::Raw) {
                if (width > avail) return -1;
                std::memcpy(codedOut + used, plane, width);
                stored = width;
            } else if (k.coding[c] == PlaneCoding::Packed) {
                stored = static_cast<size_t>(PackedBytes(width));
                if (stored > avail) return -1;
                std::memset(codedOut + used, 0, stored);
                for (size_t x = 0; x < width; ++x)
                    codedOut[used + x / 8] =
                        static_cast<uint8_t>(codedOut[used + x / 8] | (plane[x] & 1) << (7 - x % 8));
            } else {
                TokenState &s = states[c];
                if (!previous_line) s = TokenState{};
                const TokenState before = s;
                const uint64_t capacity = p.raw_fallback ? std::min<uint64_t>(width, avail) : avail;
                BitSink sink(codedOut + used, static_cast<size_t>(capacity));
                CodePlaneLine(plane, previous_line ? prev + static_cast<size_t>(c) * width : nullptr,
                              previous_line && y > 0, p.width, s, sink);
                stored = sink.Finish();
                if (sink.overflow()) {
                    // Longer than the width (or than the room left): raw, when that fits.
                    if (!p.raw_fallback || width >= avail) return -1;
                    codedOut[used] = kRawLine;
                    std::memcpy(codedOut + used + 1, plane, width);
                    stored = width + 1;
                    s = before;
                }
            }
            qr::StoreBE32(rowTable + 4 * (static_cast<size_t>(y) * static_cast<size_t>(channels) + c),
                          static_cast<uint32_t>(stored));
            if (padding) {
                const size_t padded = static_cast<size_t>(RoundUp8(used + stored)) - used;
                if (padded > avail) return -1;
                std::memset(codedOut + used + stored, 0, padded - stored);
                stored = padded;
            }
            used += stored;
        }
    }
    *codedLength = static_cast<int>(used);
    return 0;
}

int Vip2Rhv2Decompress(const unsigned char *coded, size_t codedSize, unsigned char *out, const unsigned char *rowTable,
                       unsigned char *work, const Rhv2Param *param)
{
    if (!coded || !out || !rowTable || !work || !param) return -1;
    const Rhv2Param &p = *param;
    const KindLayout k = CheckParam(p);
    if (k.channels == 0) return -1;
    const size_t channels = static_cast<size_t>(k.channels);
    const uint32_t width = static_cast<uint32_t>(p.width);
    const size_t line_bytes = size_t{width} * channels;
    const size_t advance = RowAdvance(p, k);
    const bool previous_line = p.previous_line == 1;

    std::memset(work, 0, line_bytes); // the line above the first line
    TokenState states[kMaxChannels];
    uint64_t offset = 0;
    uint8_t *row = out;
    for (int y = 0; y < p.lines; ++y, row += advance) {
        for (size_t c = 0; c < channels; ++c) {
            uint8_t *plane = work + c * width;
            const uint64_t bytes = qr::LoadBE32(rowTable + 4 * (static_cast<size_t>(y) * channels + c));
            if (bytes > codedSize - offset) return -1;
            const uint8_t *data = coded + offset;
            switch (k.coding[c]) {
            case PlaneCoding::Raw:
                if (bytes != width) return -1;
                std::memcpy(plane, data, width);
                break;
            case PlaneCoding::Packed:
                if (bytes != PackedBytes(width)) return -1;
                for (uint32_t x = 0; x < width; ++x) plane[x] = (data[x / 8] >> (7 - x % 8)) & 1u;
                break;
            case PlaneCoding::Tokens: {
                if (!previous_line) states[c] = TokenState{};
                TokenState s = states[c];
                const LineResult r =
                    DecodePlaneLine(data, static_cast<size_t>(bytes), plane, width, y == 0, previous_line, s);
                if (r == LineResult::Bad) return -1;
                // A raw line leaves the state as it was before the line.
                if (r == LineResult::Coded) states[c] = s;
                break;
            }
            }
            offset += bytes;
            if (p.output_padding == 1) {
                offset = RoundUp8(offset);
                if (offset > codedSize) offset = codedSize; // no line may follow past the end
            }
        }
        RestoreLine(work, k, width, p.shift_bits, row);
        std::memset(row + line_bytes, 0, advance - line_bytes);
    }
    return 0;
}

int Rhv2CompDecomp(unsigned mode, unsigned type, unsigned width, int lines, int stride, const unsigned char *src,
                   unsigned char *obj, unsigned char *work, int *outLength, size_t srcSize)
{
    if (type > 2 || mode > 1 || width == 0 || lines <= 0 || stride <= 0) return -1;
    if (!src || !obj || !work || !outLength) return -1;
    const unsigned channels = Rhv2GetColorSize(type);
    const int t = static_cast<int>(type);
    if (uint64_t{width} * channels > static_cast<uint64_t>(stride)) return -1;
    if (Rhv2GetRhv2BufSize(0, t, width, lines, stride) == 0 || Rhv2GetRhv2BufSize(1, t, width, lines, stride) == 0 ||
        Rhv2GetWorkBufSize(t, width, lines) == 0)
        return -1;
    const size_t table = static_cast<size_t>(Rhv2GetRATSize(t, lines));

    Rhv2Param p{};
    p.width = static_cast<int32_t>(width);
    p.lines = lines;
    p.kind = type == RHV2_TYPE_GRAY ? RHV2_KIND_GRAY : type == RHV2_TYPE_FOUR ? RHV2_KIND_FOUR : RHV2_KIND_THREE;
    p.shift_bits = 0;
    p.source_advance = 2;
    p.output_padding = 0;
    p.stride = stride;
    p.previous_line = 1;
    p.raw_fallback = 1;
    p.bounds_mode = 2;

    // The coder needs three pixels: narrow lines are coded as a zero-padded copy of three pixels
    // behind the coder's two lines (or the decoder's one).
    const bool narrow = width < 3;
    const size_t padded = 3 * size_t{channels};
    uint8_t *copy = work + 6 * size_t{channels};
    if (narrow) {
        p.width = 3;
        p.stride = static_cast<int32_t>(padded);
    }

    if (mode == 1) {
        // The object is outside data: its header must describe these lines, and its table the
        // bytes that follow it, exactly.
        if (srcSize < 8 || table > srcSize - 8) return -1;
        if (src[0] != 0xFF || src[1] != 0x00 || src[2] != channels || src[3] != (type == RHV2_TYPE_THREE ? 1 : 0))
            return -1;
        if (qr::LoadBE32(src + 4) != static_cast<uint32_t>(lines)) return -1;
        uint64_t sum = 0;
        for (size_t i = 0; i < table; i += 4) sum += qr::LoadBE32(src + 8 + i);
        const size_t coded = srcSize - 8 - table;
        if (sum != coded) return -1;
        uint8_t *image = narrow ? copy : obj;
        if (Vip2Rhv2Decompress(src + 8 + table, coded, image, src + 8, work, &p) != 0) return -1;
        if (narrow) {
            for (int y = 0; y < lines; ++y) {
                uint8_t *dst = obj + static_cast<size_t>(y) * static_cast<size_t>(stride);
                std::memcpy(dst, copy + static_cast<size_t>(y) * padded, width * size_t{channels});
                std::memset(dst + width * size_t{channels}, 0, static_cast<size_t>(stride) - width * size_t{channels});
            }
        }
        *outLength = lines * stride;
        return 0;
    }

    const unsigned char *code_src = src;
    if (narrow) {
        for (int y = 0; y < lines; ++y) {
            uint8_t *dst = copy + static_cast<size_t>(y) * padded;
            std::memset(dst, 0, padded);
            std::memcpy(dst, src + static_cast<size_t>(y) * static_cast<size_t>(stride), width * size_t{channels});
        }
        code_src = copy;
    }
    int coded = 0;
    if (Vip2Rhv2Compress(code_src, obj + 8 + table, obj + 8, work, &p, &coded) != 0) return -1;
    obj[0] = 0xFF;
    obj[1] = 0x00;
    obj[2] = static_cast<uint8_t>(channels);
    obj[3] = type == RHV2_TYPE_THREE ? 0x01 : 0x00;
    qr::StoreBE32(obj + 4, static_cast<uint32_t>(lines));
    *outLength = coded + static_cast<int>(table) + 8;
    return 0;
}
