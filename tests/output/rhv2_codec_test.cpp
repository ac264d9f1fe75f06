// The RHV2 line coder: hand-written bit vectors for each token, the raw fallback, the padding of
// narrow lines, the output bounds, and round trips through the independent decoder.
#include "output/rhv2_codec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "tests/support/rhv2_decoder.h"
#include "tests/support/rhv2_round_trip.h"
#include "tests/support/wire_text.h"

namespace {

using qrtest::Bytes;
using qrtest::Rhv2Bits;
using qrtest::wire;

unsigned Channels(unsigned type)
{
    return Rhv2GetColorSize(type);
}

// Codes lines of `width` pixels that lie `stride` bytes apart in src, into buffers of exactly the
// sizes the size functions give. The object, or an empty one when the call fails.
Bytes Encode(unsigned type, unsigned width, int lines, int stride, const Bytes &src)
{
    Bytes object(static_cast<size_t>(Rhv2GetRhv2BufSize(0, static_cast<int>(type), width, lines, stride)));
    Bytes work(static_cast<size_t>(Rhv2GetWorkBufSize(static_cast<int>(type), width, lines)));
    int length = -1;
    if (Rhv2CompDecomp(0, type, width, lines, stride, src.data(), object.data(), work.data(), &length) != 0) return {};
    EXPECT_GT(length, 0);
    EXPECT_LE(static_cast<size_t>(length), object.size());
    object.resize(static_cast<size_t>(length));
    return object;
}

// Decodes an object with the library into lines `stride` bytes apart; empty when it is refused.
Bytes Decode(unsigned type, unsigned width, int lines, int stride, const Bytes &object)
{
    Bytes image(static_cast<size_t>(Rhv2GetRhv2BufSize(1, static_cast<int>(type), width, lines, stride)), 0xA5);
    Bytes work(static_cast<size_t>(Rhv2GetWorkBufSize(static_cast<int>(type), width, lines)));
    int length = -1;
    if (Rhv2CompDecomp(1, type, width, lines, stride, object.data(), image.data(), work.data(), &length,
                       object.size()) != 0)
        return {};
    EXPECT_EQ(static_cast<size_t>(length), image.size());
    return image;
}

Bytes Grey(std::initializer_list<int> pixels)
{
    Bytes b;
    for (int p : pixels) b.push_back(static_cast<uint8_t>(p));
    return b;
}

Bytes Repeat(const Bytes &line, int times)
{
    Bytes b;
    for (int i = 0; i < times; ++i) b.insert(b.end(), line.begin(), line.end());
    return b;
}

void PutBE32(Bytes &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// One grey object: header, table, coded lines.
Bytes GreyObject(uint32_t lines, std::initializer_list<uint32_t> table, const Bytes &coded)
{
    Bytes b = wire("FF 00 01 00");
    PutBE32(b, lines);
    for (uint32_t v : table) PutBE32(b, v);
    b.insert(b.end(), coded.begin(), coded.end());
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes &p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

TEST(Rhv2Codec, AllWhiteFirstLineAndRepeatedLines)
{
    const Bytes white(16, 0xFF);
    // Run of a (state 2: 1 1 0) to the line end (the code of 128).
    EXPECT_EQ(Encode(0, 16, 1, 16, white), GreyObject(1, {2}, wire("FB 01")));
    // Every later line copies the line above to its end in state 2: 0, then the code of 128.
    EXPECT_EQ(Encode(0, 16, 8, 16, Repeat(white, 8)),
              GreyObject(8, {2, 1, 1, 1, 1, 1, 1, 1}, wire("FB 01 7E 7E 7E 7E 7E 7E 7E")));
}

// Each token of a first grey line (predicted from the left, the line above all zeros), bit by bit.
TEST(Rhv2Codec, TokensOfAFirstLineBitByBit)
{
    struct Case {
        const char *name;
        Bytes line;
        const char *bits;
    };
    Bytes run300(300, 255);
    run300.push_back(17);
    run300.push_back(17);
    const Case cases[] = {
        // run of a (1 1 0), 300 = code(127) for 255 pixels + code(22) for 45; then a residual of
        // 18 (1 1 1 0, from 255 to 17) whose one-pixel run reaches the line end (code of 128).
        {"run of 300", run300, "110 1111101111111 111001101  1110 111001001 1111110"},
        // residual 10 with a run of 1 (code of 0); the next residual's run of 1 equals the
        // remembered length in state 4: the short form 0 sends no length.
        {"remembered run", Grey({10, 10, 20, 20}), "1110 1100101 101  0 1100101"},
        // a literal sequence of 5, 4, -6, then the escape and a run of 2 to the line end.
        {"literal", Grey({5, 9, 3, 3, 3}), "11110 100101 100001 100100 1111111 1111110"},
        // after the residual, 255 is the second-last value and far from 10: a run of b in state 4.
        {"run of b", Grey({10, 10, 255, 255, 255}), "1110 1100101 101  11110 1111110"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes coded = Rhv2Bits(c.bits);
        const unsigned width = static_cast<unsigned>(c.line.size());
        EXPECT_EQ(Encode(0, width, 1, static_cast<int>(width), c.line),
                  GreyObject(1, {static_cast<uint32_t>(coded.size())}, coded));
    }
}

TEST(Rhv2Codec, CopyAboveKeepsTheStateOfTheLineBefore)
{
    // The first line ends in state 4, so the copy of the second line has the prefix 1 1 0.
    const Bytes line = Grey({10, 10, 20, 20});
    EXPECT_EQ(Encode(0, 4, 2, 4, Repeat(line, 2)),
              GreyObject(2, {3, 2}, Concat({Rhv2Bits("1110 1100101 101  0 1100101"), Rhv2Bits("110 1111110")})));
}

TEST(Rhv2Codec, NoiseIsStoredRawAndTheNextLineStartsFromTheStateBefore)
{
    const Bytes noise = wire("13 E7 5A 91 0C B4 6F 28 D9 47 A2 7B 3E C5 80 1F");
    const Bytes white(16, 0xFF);
    const Bytes object = Encode(0, 16, 2, 16, Concat({noise, white}));
    // The white line is again a run of a in state 2, as after no line at all.
    EXPECT_EQ(object, GreyObject(2, {17, 2}, Concat({wire("7F"), noise, wire("FB 01")})));
}

TEST(Rhv2Codec, NarrowLinesAreCodedThreePixelsWide)
{
    for (unsigned type : {0u, 1u, 2u}) {
        for (unsigned width : {1u, 2u}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " width " << width);
            const unsigned ch = Channels(type);
            const int lines = 5, stride = static_cast<int>(width * ch) + 1;
            Bytes src(static_cast<size_t>(stride) * lines);
            for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(37 * i + 11);
            const Bytes object = Encode(type, width, lines, stride, src);
            const auto image = qrtest::DecodeRhv2Object(object.data(), object.size(), 3);
            ASSERT_TRUE(image);
            for (int y = 0; y < lines; ++y) {
                for (unsigned x = 0; x < 3; ++x) {
                    for (unsigned c = 0; c < ch; ++c) {
                        const uint8_t want = x < width ? src[static_cast<size_t>(y) * stride + x * ch + c] : 0;
                        EXPECT_EQ(image->pixels[(static_cast<size_t>(y) * 3 + x) * ch + c], want);
                    }
                }
            }
        }
    }
}

TEST(Rhv2Codec, ThreeChannelHeader)
{
    Bytes src(8 * 15);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * i);
    const Bytes object = Encode(2, 5, 8, 15, src);
    ASSERT_GE(object.size(), 8u + 96u);
    EXPECT_EQ(Bytes(object.begin(), object.begin() + 8), wire("FF 00 03 01 00 00 00 08"));
    size_t total = 0;
    for (size_t i = 0; i < 24; ++i) total += qr::LoadBE32(object.data() + 8 + 4 * i);
    EXPECT_EQ(object.size(), 8 + 96 + total);
}

// Line generators. Each fills `line` (width x channels bytes, pixel by pixel) given the line above.
enum class Pattern { Random, Flat, VerticalStripes, HorizontalStripes, Mixed };

void Generate(Pattern pattern, std::mt19937 &rng, int y, unsigned width, unsigned ch, const Bytes &above, Bytes &line)
{
    const size_t n = size_t{width} * ch;
    std::uniform_int_distribution<int> byte(0, 255);
    switch (pattern) {
    case Pattern::Random:
        for (size_t i = 0; i < n; ++i) line[i] = static_cast<uint8_t>(byte(rng));
        return;
    case Pattern::Flat:
        for (size_t i = 0; i < n; ++i) line[i] = static_cast<uint8_t>(0x40 + i % ch);
        return;
    case Pattern::VerticalStripes:
        for (size_t i = 0; i < n; ++i) line[i] = (i / ch / 3) % 2 ? 0xFF : static_cast<uint8_t>(i % ch * 9);
        return;
    case Pattern::HorizontalStripes:
        for (size_t i = 0; i < n; ++i) line[i] = y % 2 ? static_cast<uint8_t>(200 + i % ch) : 0;
        return;
    case Pattern::Mixed: {
        // Segments of every kind the coder has a token for: copies of the line above, runs of
        // lengths around the 255-pixel chunk, a value coming back, alternation and noise.
        static const unsigned run_lengths[] = {1, 2, 3, 7, 253, 254, 255, 256, 300, 510, 511};
        size_t x = 0;
        while (x < width) {
            const int kind = std::uniform_int_distribution<int>(0, 5)(rng);
            size_t len = std::uniform_int_distribution<size_t>(1, 12)(rng);
            if (kind == 1) len = run_lengths[std::uniform_int_distribution<size_t>(0, 10)(rng)];
            len = std::min(len, width - x);
            const uint8_t v = static_cast<uint8_t>(byte(rng));
            for (size_t i = 0; i < len; ++i, ++x) {
                for (unsigned c = 0; c < ch; ++c) {
                    uint8_t &out = line[x * ch + c];
                    switch (kind) {
                    case 0: out = above[x * ch + c]; break;
                    case 1: out = static_cast<uint8_t>(v + c); break;
                    case 2: out = x > 0 ? line[(x - 1) * ch + c] : v; break;
                    case 3: out = i % 2 ? v : static_cast<uint8_t>(v ^ 0x5A); break;
                    case 4: out = x > 2 ? line[(x - 3) * ch + c] : 255; break;
                    default: out = static_cast<uint8_t>(byte(rng)); break;
                    }
                }
            }
        }
        return;
    }
    }
}

TEST(Rhv2Codec, RoundTripsThroughBothDecoders)
{
    std::mt19937 rng(20261214);
    const unsigned widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 100, 255, 256, 257, 600, 1500};
    const Pattern patterns[] = {Pattern::Random, Pattern::Flat, Pattern::VerticalStripes, Pattern::HorizontalStripes,
                                Pattern::Mixed};
    for (unsigned type : {0u, 1u, 2u}) {
        const unsigned ch = Channels(type);
        for (unsigned width : widths) {
            for (Pattern pattern : patterns) {
                const int lines = 1 + static_cast<int>(rng() % 8);
                SCOPED_TRACE(testing::Message() << "type " << type << " width " << width << " pattern "
                                                << static_cast<int>(pattern) << " lines " << lines);
                const size_t line_bytes = size_t{width} * ch;
                const int stride = static_cast<int>(line_bytes + rng() % 5);
                Bytes src(static_cast<size_t>(stride) * lines);
                for (auto &b : src) b = static_cast<uint8_t>(rng()); // the gaps between lines too
                Bytes above(line_bytes, 0), line(line_bytes);
                for (int y = 0; y < lines; ++y) {
                    Generate(pattern, rng, y, width, ch, above, line);
                    std::copy(line.begin(), line.end(), src.begin() + static_cast<ptrdiff_t>(y) * stride);
                    above = line;
                }
                const Bytes object = Encode(type, width, lines, stride, src);
                ASSERT_FALSE(object.empty());
                const unsigned coded_width = std::max(width, 3u);
                const auto image = qrtest::DecodeRhv2Object(object.data(), object.size(), coded_width);
                ASSERT_TRUE(image);
                ASSERT_EQ(image->channels, ch);
                ASSERT_EQ(image->lines, static_cast<uint32_t>(lines));
                // The library's decoder gives the same lines, zeros behind each up to the stride.
                const Bytes decoded = Decode(type, width, lines, stride, object);
                ASSERT_FALSE(decoded.empty());
                for (int y = 0; y < lines; ++y) {
                    const uint8_t *want = src.data() + static_cast<size_t>(y) * stride;
                    const uint8_t *got = image->pixels.data() + static_cast<size_t>(y) * coded_width * ch;
                    ASSERT_EQ(Bytes(got, got + line_bytes), Bytes(want, want + line_bytes)) << "line " << y;
                    const uint8_t *mine = decoded.data() + static_cast<size_t>(y) * stride;
                    ASSERT_EQ(Bytes(mine, mine + line_bytes), Bytes(want, want + line_bytes)) << "line " << y;
                    ASSERT_EQ(Bytes(mine + line_bytes, mine + stride), Bytes(stride - line_bytes, 0)) << "line " << y;
                }
            }
        }
    }
}

Rhv2Param Param(int32_t width, int32_t lines, int32_t stride)
{
    Rhv2Param p{};
    p.width = width;
    p.lines = lines;
    p.kind = RHV2_KIND_GRAY;
    p.source_advance = 2;
    p.stride = stride;
    p.previous_line = 1;
    p.raw_fallback = 1;
    p.bounds_mode = 2;
    return p;
}

TEST(Rhv2Codec, WithoutThePreviousLineEachLineStartsAfresh)
{
    std::mt19937 rng(7);
    const int width = 40, lines = 6;
    Bytes src(width * lines), above(width, 0), line(width);
    for (int y = 0; y < lines; ++y) {
        Generate(Pattern::Mixed, rng, y, width, 1, above, line);
        std::copy(line.begin(), line.end(), src.begin() + y * width);
        above = line;
    }
    Rhv2Param p = Param(width, lines, width);
    p.previous_line = 0;
    Bytes coded(static_cast<size_t>((13 * width + 27) / 8 * lines)), table(4 * lines), work(2 * width);
    int length = 0;
    ASSERT_EQ(Vip2Rhv2Compress(src.data(), coded.data(), table.data(), work.data(), &p, &length), 0);
    const auto planes =
        qrtest::DecodeRhv2Planes(coded.data(), static_cast<size_t>(length), table.data(), width, lines, 1, false);
    ASSERT_TRUE(planes);
    EXPECT_EQ(*planes, src);
    // Every line is coded as if it were the first: equal lines give equal codes.
    Bytes same = Repeat(Bytes(src.begin(), src.begin() + width), 2);
    p.lines = 2;
    ASSERT_EQ(Vip2Rhv2Compress(same.data(), coded.data(), table.data(), work.data(), &p, &length), 0);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 4), Bytes(table.begin() + 4, table.begin() + 8));
}

TEST(Rhv2Codec, BoundsModesStopAtTheirLimit)
{
    // Two noise lines: each is stored raw in 17 bytes.
    const Bytes noise = wire("13 E7 5A 91 0C B4 6F 28 D9 47 A2 7B 3E C5 80 1F");
    const Bytes src = Concat({noise, Bytes(noise.rbegin(), noise.rend())});
    struct Case {
        int32_t mode, limit, raw;
        int result;
    };
    const Case cases[] = {
        {0, 17, 1, 0}, {0, 16, 1, -1}, {1, 34, 1, 0}, {1, 33, 1, -1}, {0, 16, 0, -1}, {2, 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " limit " << c.limit << " raw " << c.raw);
        Rhv2Param p = Param(16, 2, 16);
        p.bounds_mode = c.mode;
        p.first_limit = c.limit;
        p.raw_fallback = c.raw;
        // The output buffer is exactly what the bound allows.
        const size_t room = c.mode == 0 ? 2 * static_cast<size_t>(c.limit) : c.mode == 1 ? c.limit : 2 * 29;
        Bytes coded(room), table(8), work(32);
        int length = 0;
        EXPECT_EQ(Vip2Rhv2Compress(src.data(), coded.data(), table.data(), work.data(), &p, &length), c.result);
        if (c.result == 0) {
            EXPECT_EQ(length, 34);
        }
    }
}

TEST(Rhv2Codec, RefusesBadArguments)
{
    Bytes src(64, 1), obj(4096), work(4096);
    int length = 0;
    struct Case {
        const char *name;
        unsigned mode, type, width;
        int lines, stride;
        bool null_src;
    };
    const Case cases[] = {
        {"type 3", 0, 3, 4, 1, 16, false},     {"decoding without the object's size", 1, 0, 4, 1, 16, false},
        {"mode 2", 2, 0, 4, 1, 16, false},     {"width 0", 0, 0, 0, 1, 16, false},
        {"no lines", 0, 0, 4, 0, 16, false},   {"negative lines", 0, 0, 4, -1, 16, false},
        {"stride 0", 0, 0, 4, 1, 0, false},    {"stride below a line", 0, 1, 4, 1, 15, false},
        {"null source", 0, 0, 4, 1, 16, true}, {"huge width", 0, 1, 0x40000000u, 1, 0x7FFFFFFF, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rhv2CompDecomp(c.mode, c.type, c.width, c.lines, c.stride, c.null_src ? nullptr : src.data(),
                                 obj.data(), work.data(), &length),
                  -1);
    }
    EXPECT_EQ(Rhv2CompDecomp(0, 0, 4, 1, 16, src.data(), obj.data(), work.data(), nullptr), -1);
    EXPECT_EQ(Rhv2CompDecomp(0, 0, 4, 1, 16, src.data(), nullptr, work.data(), &length), -1);
    EXPECT_EQ(Rhv2CompDecomp(0, 0, 4, 1, 16, src.data(), obj.data(), nullptr, &length), -1);

    Rhv2Param p = Param(4, 1, 4);
    Bytes table(4);
    // Kind 2's pair transform is not defined here; the shifting kinds keep 1 to 8 bits.
    for (auto change :
         {+[](Rhv2Param &q) { q.width = 2; }, +[](Rhv2Param &q) { q.kind = 2; }, +[](Rhv2Param &q) { q.kind = 16; },
          +[](Rhv2Param &q) { q.kind = -1; }, +[](Rhv2Param &q) { q.kind = 5; },
          +[](Rhv2Param &q) { q.kind = 13, q.shift_bits = 9; }, +[](Rhv2Param &q) { q.source_advance = 0; },
          +[](Rhv2Param &q) { q.output_padding = 2; }, +[](Rhv2Param &q) { q.bounds_mode = 3; },
          +[](Rhv2Param &q) { q.stride = 3; }, +[](Rhv2Param &q) { q.lines = 0; }}) {
        Rhv2Param q = p;
        change(q);
        EXPECT_EQ(Vip2Rhv2Compress(src.data(), obj.data(), table.data(), work.data(), &q, &length), -1);
        EXPECT_EQ(Vip2Rhv2Decompress(obj.data(), obj.size(), src.data(), table.data(), work.data(), &q), -1);
    }
}

TEST(Rhv2Codec, SizeFunctions)
{
    EXPECT_EQ(Rhv2GetColorSize(0), 1u);
    EXPECT_EQ(Rhv2GetColorSize(1), 4u);
    EXPECT_EQ(Rhv2GetColorSize(2), 3u);
    EXPECT_EQ(Rhv2GetColorSize(3), 0u);
    EXPECT_EQ(Rhv2GetRATSize(2, 8), 96);
    EXPECT_EQ(Rhv2GetRATSize(3, 8), 0);
    // table + per-line bound (13 x width + 27) / 8, or 8 for widths up to 2, + header
    EXPECT_EQ(Rhv2GetRhv2BufSize(0, 0, 16, 1, 16), 4 + 29 + 8);
    EXPECT_EQ(Rhv2GetRhv2BufSize(0, 2, 2, 8, 6), 96 + 8 * 3 * 8 + 8);
    EXPECT_EQ(Rhv2GetRhv2BufSize(0, 1, 7200, 8, 28800), 128 + 11703 * 4 * 8 + 8);
    EXPECT_EQ(Rhv2GetRhv2BufSize(1, 0, 16, 8, 20), 160);
    EXPECT_EQ(Rhv2GetRhv2BufSize(2, 0, 16, 8, 20), 0);
    EXPECT_EQ(Rhv2GetRhv2BufSize(0, 1, 0xFFFFFFFFu, 8, 1), 0); // beyond int
    EXPECT_EQ(Rhv2GetWorkBufSize(1, 100, 8), 800);
    EXPECT_EQ(Rhv2GetWorkBufSize(1, 2, 8), 24 + 96);
}

// A lone residual at the last pixel has a run of 0 behind it, and the run-length bookkeeping
// counts it like any run: the last run length becomes 0. Three grey lines of 4 pixels:
//   5 5 5 9: residual 5 with a run of 2 (last 2, remembered 1), lone residual 4 at the end (last 0)
//   7 7 7 3: residual 2 with a run of 2 (2 is not the last length 0: remembered stays 1), lone -5
//   6 6 6 1: residual -1 with a run of 2 in the normal form, since 2 is not the remembered length.
// Skipping the bookkeeping for the lone residual would keep the last length at 2 through the
// line ends, make 2 the remembered length in the second line and code the third line's run in the
// short form (0, residual, no length), which a decoder of this reading takes for a run of 1.
TEST(Rhv2Codec, LoneResidualAtTheLineEndIsARunOfZero)
{
    const Bytes src = Grey({5, 5, 5, 9, 7, 7, 7, 3, 6, 6, 6, 1});
    const Bytes line0 = Rhv2Bits("1110 100101 000   10 100001");
    const Bytes line1 = Rhv2Bits("10 0101 000       10 100010");
    const Bytes line2 = Rhv2Bits("10 000 000        10 0100");
    const Bytes object = GreyObject(3, {3, 3, 2}, Concat({line0, line1, line2}));
    EXPECT_EQ(Encode(0, 4, 3, 4, src), object);
    EXPECT_EQ(Decode(0, 4, 3, 4, object), src);
    const auto image = qrtest::DecodeRhv2Object(object.data(), object.size(), 4);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels, src);
}

// ---- the other input kinds

struct Coded {
    Bytes table, data;
};

Rhv2Param KindParam(int32_t kind, int32_t width, int32_t lines, int32_t shift = 0)
{
    Rhv2Param p = Param(width, lines, 0);
    p.kind = kind;
    p.shift_bits = shift;
    return p;
}

int KindChannels(int32_t kind)
{
    static const int channels[16] = {4, 4, 4, 4, 1, 1, 1, 1, 1, 1, 5, 5, 5, 5, 4, 3};
    return channels[kind];
}

size_t LineBytes(const Rhv2Param &p)
{
    return static_cast<size_t>(p.width) * static_cast<size_t>(KindChannels(p.kind));
}

size_t RowBytes(const Rhv2Param &p)
{
    return p.source_advance == 1 ? (LineBytes(p) + 7) / 8 * 8 : static_cast<size_t>(p.stride);
}

// Codes into buffers of the room bounds mode 2 allows; the result of the call in *result.
Coded CodeKind(const Rhv2Param &p, const Bytes &src, int *result = nullptr)
{
    const size_t planes = static_cast<size_t>(p.lines) * static_cast<size_t>(KindChannels(p.kind));
    Coded c{Bytes(4 * planes), Bytes(planes * static_cast<size_t>((13 * p.width + 27) / 8 + 7))};
    Bytes work(2 * LineBytes(p));
    int length = -1;
    const int r = Vip2Rhv2Compress(src.data(), c.data.data(), c.table.data(), work.data(), &p, &length);
    if (result != nullptr) *result = r;
    if (r != 0) return {};
    c.data.resize(static_cast<size_t>(length));
    return c;
}

// Decodes into an output of exactly lines x the row; empty when refused.
Bytes DecodeKind(const Rhv2Param &p, const Coded &c)
{
    Bytes out(RowBytes(p) * static_cast<size_t>(p.lines), 0xA5), work(LineBytes(p));
    if (Vip2Rhv2Decompress(c.data.data(), c.data.size(), out.data(), c.table.data(), work.data(), &p) != 0) return {};
    return out;
}

Bytes Table(std::initializer_list<uint32_t> lengths)
{
    Bytes b;
    for (uint32_t v : lengths) PutBE32(b, v);
    return b;
}

// One line of 3 pixels (10 for kind 9) per kind, each plane's code typed from the rules: a
// constant plane of value 0 copies the zero line above (0, then the code of 128 for the line's
// end), one of 255 is a run of a (1 1 0, 128), any other value v is a residual with the run to the
// line end (1 1 1 0, the code of v, 128).
TEST(Rhv2Codec, EveryInputKindOnAWorkedLine)
{
    struct Case {
        const char *name;
        int32_t kind, shift, width;
        Bytes line;
        std::vector<Bytes> planes;
        Bytes decoded;
    };
    const auto bits = [](const char *b) { return Rhv2Bits(b); };
    const Bytes zero = bits("0 1111110"), white = bits("110 1111110"), one = bits("1110 001 1111110");
    const Case cases[] = {
        {"0: the quarters of the line are the planes",
         0,
         0,
         3,
         wire("01 01 01 02 02 02 00 00 00 FF FF FF"),
         {one, bits("1110 0101 1111110"), zero, white},
         wire("01 01 01 02 02 02 00 00 00 FF FF FF")},
        // 200 - 50 - 128 = 22, 50, 60 - 50 - 128 = -118, 7.
        {"1: channels 0 and 2 as differences to channel 1",
         1,
         0,
         3,
         Repeat(wire("C8 32 3C 07"), 3),
         {bits("1110 1110 01101 1111110"), bits("1110 11110 010011 1111110"), bits("1110 111110 1001000 1111110"),
          bits("1110 100 111 1111110")},
         Repeat(wire("C8 32 3C 07"), 3)},
        {"3: the quarters stored as they are",
         3,
         0,
         3,
         wire("09 08 07 06 05 04 03 02 01 00 00 00"),
         {wire("09 08 07"), wire("06 05 04"), wire("03 02 01"), wire("00 00 00")},
         wire("09 08 07 06 05 04 03 02 01 00 00 00")},
        // 7 7 0: residual 7 with a run of 1 (code of 0), then 0 copies the line above in state 4.
        {"5: three bits kept", 5, 3, 3, wire("FF E0 1F"), {bits("1110 100111 101  110 1111110")}, wire("E0 E0 00")},
        {"6: stored as it is", 6, 0, 3, wire("01 02 03"), {wire("01 02 03")}, wire("01 02 03")},
        {"7: three bits kept, stored", 7, 3, 3, wire("FF E0 1F"), {wire("07 07 00")}, wire("E0 E0 00")},
        {"8: lowest bits", 8, 0, 3, wire("03 05 04"), {bits("1110 001 101  110 1111110")}, wire("01 01 00")},
        {"9: lowest bits packed, first pixel in bit 7",
         9,
         0,
         10,
         wire("03 00 01 01 00 02 00 01 01 00"),
         {wire("B1 80")},
         wire("01 00 01 01 00 00 00 01 01 00")},
        {"10: five-byte pixels, the fifth reduced to its lowest bit",
         10,
         0,
         3,
         Repeat(wire("00 FF 00 FF 03"), 3),
         {zero, white, zero, white, one},
         Repeat(wire("00 FF 00 FF 01"), 3)},
        {"11: as 10, the first four bytes keeping one bit",
         11,
         1,
         3,
         Repeat(wire("80 7F 00 FF 02"), 3),
         {one, zero, zero, one, zero},
         Repeat(wire("80 00 00 80 00"), 3)},
        {"12: four bytes stored, the fifth's lowest bits packed",
         12,
         0,
         3,
         Repeat(wire("01 02 03 04 05"), 3),
         {wire("01 01 01"), wire("02 02 02"), wire("03 03 03"), wire("04 04 04"), wire("E0")},
         Repeat(wire("01 02 03 04 01"), 3)},
        {"13: as 12, the first four bytes keeping four bits",
         13,
         4,
         3,
         Repeat(wire("12 34 56 78 9B"), 3),
         {wire("01 01 01"), wire("03 03 03"), wire("05 05 05"), wire("07 07 07"), wire("E0")},
         Repeat(wire("10 30 50 70 01"), 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rhv2Param p = KindParam(c.kind, c.width, 1, c.shift);
        p.stride = static_cast<int32_t>(c.line.size());
        Coded want;
        for (const Bytes &plane : c.planes) {
            PutBE32(want.table, static_cast<uint32_t>(plane.size()));
            want.data.insert(want.data.end(), plane.begin(), plane.end());
        }
        const Coded got = CodeKind(p, c.line);
        EXPECT_EQ(got.table, want.table);
        EXPECT_EQ(got.data, want.data);
        EXPECT_EQ(DecodeKind(p, want), c.decoded);
    }
}

TEST(Rhv2Codec, SourceAdvanceToTheNextMultipleOfEight)
{
    // Lines of 3 bytes start 8 bytes apart; a line of 8 bytes is followed at once.
    Rhv2Param p = KindParam(6, 3, 2);
    p.source_advance = 1;
    p.stride = 1; // not read
    const Bytes src = wire("01 02 03 AA AA AA AA AA 04 05 06");
    const Coded c = CodeKind(p, src);
    EXPECT_EQ(c.table, Table({3, 3}));
    EXPECT_EQ(c.data, wire("01 02 03 04 05 06"));
    EXPECT_EQ(DecodeKind(p, c), wire("01 02 03 00 00 00 00 00 04 05 06 00 00 00 00 00"));

    p.width = 8;
    const Bytes whole = wire("01 02 03 04 05 06 07 08 11 12 13 14 15 16 17 18");
    const Coded w = CodeKind(p, whole);
    EXPECT_EQ(w.data, whole);
    EXPECT_EQ(DecodeKind(p, w), whole);
}

TEST(Rhv2Codec, OutputPaddingToMultiplesOfEight)
{
    // The table keeps each line's own length; the padding lies between the lines and behind the last.
    Rhv2Param p = KindParam(6, 3, 2);
    p.stride = 3;
    p.output_padding = 1;
    const Coded c = CodeKind(p, wire("01 02 03 04 05 06"));
    EXPECT_EQ(c.table, Table({3, 3}));
    EXPECT_EQ(c.data, wire("01 02 03 00 00 00 00 00 04 05 06 00 00 00 00 00"));
    EXPECT_EQ(DecodeKind(p, c), wire("01 02 03 04 05 06"));

    // Token lines too: the white grey line of 16 pixels (2 bytes) twice, padded to 8 each.
    Rhv2Param g = Param(16, 2, 16);
    g.output_padding = 1;
    const Coded t = CodeKind(g, Bytes(32, 0xFF));
    EXPECT_EQ(t.table, Table({2, 1}));
    EXPECT_EQ(t.data, Concat({wire("FB 01"), Bytes(6, 0), wire("7E"), Bytes(7, 0)}));
    EXPECT_EQ(DecodeKind(g, t), Bytes(32, 0xFF));
}

// Bounds mode 0 gives the extra channel (the fourth of kinds 0-3, the fifth of kinds 10-13, the
// only one of kinds 8 and 9) the second limit; padding counts against the bounds.
TEST(Rhv2Codec, BoundsOfTheOtherKinds)
{
    struct Case {
        const char *name;
        int32_t kind, width, lines, padding, mode, first, second;
        int result;
    };
    const Case cases[] = {
        {"kind 3 within both limits", 3, 3, 1, 0, 0, 3, 3, 0},
        {"kind 3, fourth plane over the second limit", 3, 3, 1, 0, 0, 3, 2, -1},
        {"kind 3, a plane over the first limit", 3, 3, 1, 0, 0, 2, 3, -1},
        {"kind 9 by the second limit", 9, 10, 1, 0, 0, 0, 2, 0},
        {"kind 9 over the second limit", 9, 10, 1, 0, 0, 2, 1, -1},
        {"kind 12, packed fifth plane", 12, 3, 1, 0, 0, 3, 1, 0},
        {"kind 12, raw planes over the first limit", 12, 3, 1, 0, 0, 2, 1, -1},
        {"kind 6 in total", 6, 3, 2, 0, 1, 6, 0, 0},
        {"kind 6 over the total", 6, 3, 2, 0, 1, 5, 0, -1},
        {"kind 6 padded in total", 6, 3, 2, 1, 1, 16, 0, 0},
        {"kind 6, the last padding over the total", 6, 3, 2, 1, 1, 15, 0, -1},
        {"kind 6 padded per line", 6, 3, 2, 1, 0, 8, 0, 0},
        {"kind 6, padding over the line limit", 6, 3, 2, 1, 0, 7, 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rhv2Param p = KindParam(c.kind, c.width, c.lines);
        p.stride = static_cast<int32_t>(LineBytes(p));
        p.output_padding = c.padding;
        p.bounds_mode = c.mode;
        p.first_limit = c.first;
        p.second_limit = c.second;
        Bytes src(LineBytes(p) * static_cast<size_t>(c.lines));
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 29 + 1);
        // The output buffer is exactly what the bound allows.
        const size_t planes = static_cast<size_t>(c.lines) * static_cast<size_t>(KindChannels(c.kind));
        size_t room = static_cast<size_t>(c.first);
        if (c.mode == 0) {
            room = 0;
            for (size_t i = 0; i < planes; ++i) {
                const bool extra = (c.kind == 9) || (c.kind == 3 && i % 4 == 3) || (c.kind == 12 && i % 5 == 4);
                room += static_cast<size_t>(extra ? c.second : c.first);
            }
        }
        Bytes coded(room), table(4 * planes), work(2 * LineBytes(p));
        int length = -1;
        EXPECT_EQ(Vip2Rhv2Compress(src.data(), coded.data(), table.data(), work.data(), &p, &length), c.result);
    }
}

// What of a source byte the kind codes (typed from the kinds' rules): the shifting kinds keep the
// top bits, the bit kinds the lowest bit; everything else comes back whole.
uint8_t Survives(int32_t kind, int channel, uint8_t v, int32_t shift)
{
    const auto top = [&] { return static_cast<uint8_t>(v & (0xFF << (8 - shift))); };
    switch (kind) {
    case 5:
    case 7: return top();
    case 8:
    case 9: return v & 1;
    case 10:
    case 12: return channel == 4 ? v & 1 : v;
    case 11:
    case 13: return channel == 4 ? v & 1 : top();
    default: return v;
    }
}

TEST(Rhv2Codec, EveryInputKindRoundTrips)
{
    std::mt19937 rng(47);
    for (int32_t kind = 0; kind < 16; ++kind) {
        if (kind == 2) continue;
        const int ch = KindChannels(kind);
        const bool pixels = kind == 1 || kind >= 10;
        for (unsigned variant = 0; variant < 16; ++variant) {
            for (int32_t width : {3, 5, 17, 64}) {
                Rhv2Param p =
                    KindParam(kind, width, 1 + static_cast<int32_t>(rng() % 5), 1 + static_cast<int32_t>(rng() % 8));
                p.source_advance = variant & 1 ? 1 : 2;
                p.output_padding = variant >> 1 & 1;
                p.previous_line = variant >> 2 & 1;
                p.raw_fallback = variant >> 3 & 1;
                p.stride = static_cast<int32_t>(LineBytes(p) + rng() % 4);
                SCOPED_TRACE(testing::Message() << "kind " << kind << " variant " << variant << " width " << width
                                                << " lines " << p.lines << " shift " << p.shift_bits);
                const size_t row = RowBytes(p), line_bytes = LineBytes(p);
                Bytes src(row * static_cast<size_t>(p.lines));
                Bytes above(line_bytes, 0), line(line_bytes);
                for (int y = 0; y < p.lines; ++y) {
                    Generate(static_cast<Pattern>(rng() % 5), rng, y, static_cast<unsigned>(line_bytes), 1, above,
                             line);
                    std::copy(line.begin(), line.end(), src.begin() + static_cast<ptrdiff_t>(row) * y);
                    above = line;
                }
                int result = -1;
                const Coded c = CodeKind(p, src, &result);
                ASSERT_EQ(result, 0);
                const Bytes out = DecodeKind(p, c);
                ASSERT_EQ(out.size(), src.size());
                for (int y = 0; y < p.lines; ++y) {
                    for (size_t i = 0; i < row; ++i) {
                        const size_t at = static_cast<size_t>(y) * row + i;
                        const int channel = pixels ? static_cast<int>(i % static_cast<size_t>(ch))
                                                   : static_cast<int>(i / static_cast<size_t>(width));
                        const uint8_t want = i < line_bytes ? Survives(kind, channel, src[at], p.shift_bits) : 0;
                        ASSERT_EQ(out[at], want) << "line " << y << " byte " << i;
                    }
                }
            }
        }
    }
}

// Outside data for the decoder: objects broken one way each are refused.
TEST(Rhv2Codec, DecoderRefusesMalformedObjects)
{
    const Bytes white = GreyObject(1, {2}, wire("FB 01"));
    ASSERT_EQ(Decode(0, 16, 1, 16, white), Bytes(16, 0xFF));
    struct Case {
        const char *name;
        Bytes object;
        int lines = 1;
    };
    const Bytes noise = wire("13 E7 5A 91 0C B4 6F 28 D9 47 A2 7B 3E C5 80 1F");
    const Case cases[] = {
        {"cut short", Bytes(white.begin(), white.end() - 1)},
        {"no header", wire("FF 00 01")},
        {"not an object", Concat({wire("FE"), Bytes(white.begin() + 1, white.end())})},
        {"four channels for grey", Concat({wire("FF 00 04"), Bytes(white.begin() + 3, white.end())})},
        {"three-channel flag on grey", Concat({wire("FF 00 01 01"), Bytes(white.begin() + 4, white.end())})},
        {"other line count", white, 2},
        {"table past the data", GreyObject(1, {3}, wire("FB 01"))},
        {"bytes behind the table's lines", GreyObject(1, {2}, wire("FB 01 00"))},
        {"a line longer than its code", GreyObject(1, {3}, wire("FB 01 00"))},
        {"lengths shifted between lines", GreyObject(2, {3, 1}, wire("FB 01 7E 7E"))},
        {"five ones that are no raw line", GreyObject(1, {2}, wire("1F 00"))},
        {"raw line one byte short", GreyObject(1, {16}, Concat({wire("7F"), Bytes(noise.begin(), noise.end() - 1)}))},
        {"run past the line end", GreyObject(1, {3}, Rhv2Bits("110 1111101111111"))},
        {"code cut off", GreyObject(1, {1}, Rhv2Bits("1110 1111"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Decode(0, 16, c.lines, 16, c.object).empty());
    }
    // A copy of the line above where the coder looks at no previous line.
    Rhv2Param p = Param(16, 1, 16);
    p.previous_line = 0;
    EXPECT_TRUE(DecodeKind(p, Coded{Table({1}), wire("7E")}).empty());
    p.previous_line = 1;
    EXPECT_EQ(DecodeKind(p, Coded{Table({1}), wire("7E")}), Bytes(16, 0));
}

// The seeds of the object writer's fuzz target: the library's decoder gives back every block of
// lines, as the independent decoder does.
TEST(Rhv2Codec, FuzzSeedsRoundTripThroughBothDecoders)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(QR_SOURCE_DIR) / "tests/fuzz/corpus/rhv2";
    int seeds = 0;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        const Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const char *failed = qrtest::Rhv2ObjectRoundTrip(input.data(), input.size());
        EXPECT_EQ(failed, nullptr) << e.path() << ": " << (failed ? failed : "");
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}

} // namespace
