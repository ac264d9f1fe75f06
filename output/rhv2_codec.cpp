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
                if (n >= 1) PutRun(sink, n, x + 1 + static_cast<int>(n) == width);
            }
            if (n >= 1) KeepRunLength(s, n);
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

int ChannelsOfKind(int32_t kind)
{
    switch (kind) {
    case RHV2_KIND_GRAY: return 1;
    case RHV2_KIND_FOUR: return 4;
    case RHV2_KIND_THREE: return 3;
    default: return 0;
    }
}

// Bytes one plane line may take in the object writer's buffer.
uint64_t PerLineBound(uint64_t width)
{
    return width > 2 ? (13 * width + 27) / 8 : 8;
}

int ToInt(uint64_t v)
{
    return v > static_cast<uint64_t>(INT_MAX) ? 0 : static_cast<int>(v);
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
    const int channels = ChannelsOfKind(p.kind);
    if (channels == 0 || p.width < 3 || p.lines <= 0 || p.source_advance != 2 || p.output_padding != 0) return -1;
    if ((p.previous_line != 0 && p.previous_line != 1) || (p.raw_fallback != 0 && p.raw_fallback != 1)) return -1;
    if (p.bounds_mode < 0 || p.bounds_mode > 2) return -1;
    const size_t width = static_cast<size_t>(p.width);
    const uint64_t line_bytes = uint64_t{width} * static_cast<uint64_t>(channels);
    if (p.stride <= 0 || static_cast<uint64_t>(p.stride) < line_bytes) return -1;

    // What the coded data may occupy in total, and each plane line at most.
    uint64_t total_bound = 0;
    uint64_t line_limit = UINT64_MAX;
    const uint64_t limit = p.first_limit > 0 ? static_cast<uint64_t>(p.first_limit) : 0;
    switch (p.bounds_mode) {
    case 0:
        line_limit = limit;
        total_bound = limit * static_cast<uint64_t>(p.lines) * static_cast<uint64_t>(channels);
        break;
    case 1: total_bound = limit; break;
    default:
        total_bound = PerLineBound(width) * static_cast<uint64_t>(channels) * static_cast<uint64_t>(p.lines);
        break;
    }
    // The coded length is reported as an int.
    total_bound = std::min<uint64_t>(total_bound, INT_MAX);

    const bool previous_line = p.previous_line == 1;
    uint8_t *lines[2] = {work, work + line_bytes};
    std::memset(lines[1], 0, line_bytes); // the line above the first line
    TokenState states[4];
    size_t used = 0;
    const uint8_t *row = src;
    for (int y = 0; y < p.lines; ++y, row += p.stride) {
        uint8_t *cur = lines[y & 1];
        const uint8_t *prev = lines[(y + 1) & 1];
        // Split pixels into planes: plane c holds byte c of every pixel.
        if (channels == 1) {
            std::memcpy(cur, row, width);
        } else {
            for (int c = 0; c < channels; ++c) {
                uint8_t *plane = cur + static_cast<size_t>(c) * width;
                for (size_t x = 0; x < width; ++x) plane[x] = row[x * static_cast<size_t>(channels) + c];
            }
        }
        for (int c = 0; c < channels; ++c) {
            const uint8_t *plane = cur + static_cast<size_t>(c) * width;
            TokenState &s = states[c];
            if (!previous_line) s = TokenState{};
            const TokenState before = s;
            const uint64_t avail = std::min<uint64_t>(total_bound - used, line_limit);
            const uint64_t capacity = p.raw_fallback ? std::min<uint64_t>(width, avail) : avail;
            BitSink sink(codedOut + used, static_cast<size_t>(capacity));
            CodePlaneLine(plane, previous_line ? prev + static_cast<size_t>(c) * width : nullptr,
                          previous_line && y > 0, p.width, s, sink);
            size_t stored = sink.Finish();
            if (sink.overflow()) {
                // Longer than the width (or than the room left): raw, when that fits.
                if (!p.raw_fallback || width >= avail) return -1;
                codedOut[used] = kRawLine;
                std::memcpy(codedOut + used + 1, plane, width);
                stored = width + 1;
                s = before;
            }
            qr::StoreBE32(rowTable + 4 * (static_cast<size_t>(y) * static_cast<size_t>(channels) + c),
                          static_cast<uint32_t>(stored));
            used += stored;
        }
    }
    *codedLength = static_cast<int>(used);
    return 0;
}

int Rhv2CompDecomp(unsigned mode, unsigned type, unsigned width, int lines, int stride, const unsigned char *src,
                   unsigned char *obj, unsigned char *work, int *outLength)
{
    if (type > 2 || mode > 1 || width == 0 || lines <= 0 || stride <= 0) return -1;
    if (!src || !obj || !work || !outLength) return -1;
    if (mode != 0) return -1;
    const unsigned channels = Rhv2GetColorSize(type);
    const int t = static_cast<int>(type);
    if (uint64_t{width} * channels > static_cast<uint64_t>(stride)) return -1;
    if (Rhv2GetRhv2BufSize(0, t, width, lines, stride) == 0 || Rhv2GetWorkBufSize(t, width, lines) == 0) return -1;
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

    const unsigned char *code_src = src;
    if (width < 3) {
        // The coder needs three pixels: code a zero-padded copy behind the coder's two lines.
        const size_t padded = 3 * size_t{channels};
        uint8_t *copy = work + 6 * size_t{channels};
        for (int y = 0; y < lines; ++y) {
            uint8_t *dst = copy + static_cast<size_t>(y) * padded;
            std::memset(dst, 0, padded);
            std::memcpy(dst, src + static_cast<size_t>(y) * static_cast<size_t>(stride), width * size_t{channels});
        }
        code_src = copy;
        p.width = 3;
        p.stride = static_cast<int32_t>(padded);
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
