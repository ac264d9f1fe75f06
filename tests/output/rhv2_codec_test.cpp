// The RHV2 line coder: hand-written bit vectors for each token, the raw fallback, the padding of
// narrow lines, the output bounds, and round trips through the independent decoder.
#include "output/rhv2_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "tests/support/rhv2_decoder.h"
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

TEST(Rhv2Codec, RoundTripsThroughTheIndependentDecoder)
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
                for (int y = 0; y < lines; ++y) {
                    const uint8_t *want = src.data() + static_cast<size_t>(y) * stride;
                    const uint8_t *got = image->pixels.data() + static_cast<size_t>(y) * coded_width * ch;
                    ASSERT_EQ(Bytes(got, got + line_bytes), Bytes(want, want + line_bytes)) << "line " << y;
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
        {"type 3", 0, 3, 4, 1, 16, false},     {"decoding", 1, 0, 4, 1, 16, false},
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
    for (auto change : {+[](Rhv2Param &q) { q.width = 2; }, +[](Rhv2Param &q) { q.kind = 5; },
                        +[](Rhv2Param &q) { q.source_advance = 1; }, +[](Rhv2Param &q) { q.output_padding = 1; },
                        +[](Rhv2Param &q) { q.bounds_mode = 3; }, +[](Rhv2Param &q) { q.stride = 3; }}) {
        Rhv2Param q = p;
        change(q);
        EXPECT_EQ(Vip2Rhv2Compress(src.data(), obj.data(), table.data(), work.data(), &q, &length), -1);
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

} // namespace
