// The independent RHV2 decoder on hand-written objects: what it decodes, what it refuses, and
// that damaged objects are refused or decoded without a read outside them.
#include "tests/support/rhv2_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "output/rhv2_codec.h"
#include "tests/support/wire_text.h"

namespace {

using qrtest::Bytes;
using qrtest::DecodeRhv2Object;
using qrtest::Rhv2Bits;
using qrtest::wire;

// A grey object of one line per entry of `lines`, each given as its coded bytes.
Bytes GreyObject(std::initializer_list<Bytes> lines)
{
    Bytes b = wire("FF 00 01 00");
    auto be32 = [&](size_t v) {
        for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
    };
    be32(lines.size());
    for (const Bytes &l : lines) be32(l.size());
    for (const Bytes &l : lines) b.insert(b.end(), l.begin(), l.end());
    return b;
}

Bytes Decoded(const Bytes &object, uint32_t width)
{
    const auto image = DecodeRhv2Object(object.data(), object.size(), width);
    return image ? image->pixels : Bytes{};
}

TEST(Rhv2Decoder, DecodesHandWrittenLines)
{
    struct Case {
        const char *name;
        Bytes object;
        uint32_t width;
        Bytes pixels;
    };
    Bytes run300(300, 255);
    run300.insert(run300.end(), {17, 17});
    const Case cases[] = {
        {"white, then copied", GreyObject({wire("FB 01"), wire("7E")}), 4, Bytes(8, 255)},
        {"literal and escape", GreyObject({Rhv2Bits("11110 100101 100001 100100 1111111 1111110")}), 5,
         wire("05 09 03 03 03")},
        {"run of 255 + 45, residual", GreyObject({Rhv2Bits("110 1111101111111 111001101 1110 111001001 1111110")}), 302,
         run300},
        // A raw line keeps the state from before it: the next line's 1 1 0 is still a run of a (255).
        {"raw line", GreyObject({wire("7F 01 02 03"), wire("FB 01")}), 3, wire("01 02 03 FF FF FF")},
        {"remembered run", GreyObject({Rhv2Bits("1110 1100101 101 0 1100101")}), 4, wire("0A 0A 14 14")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Decoded(c.object, c.width), c.pixels);
    }
}

TEST(Rhv2Decoder, RefusesInconsistentObjects)
{
    struct Case {
        const char *name;
        Bytes object;
        uint32_t width;
    };
    Bytes long_table = GreyObject({wire("FB 01")});
    long_table[11] = 3; // the entry claims a byte the line does not use
    Bytes trailing = GreyObject({wire("FB 01")});
    trailing.push_back(0);
    Bytes too_many_lines = GreyObject({wire("FB 01")});
    too_many_lines[4] = 0xFF;
    Bytes three_without_flag = GreyObject({wire("FB 01"), wire("FB 01"), wire("FB 01")});
    three_without_flag[2] = 3;
    three_without_flag[7] = 1;
    const Case cases[] = {
        {"entry longer than the line", long_table, 4},
        {"bytes behind the last line", trailing, 4},
        {"line count beyond the object", too_many_lines, 4},
        {"three channels without the flag", three_without_flag, 4},
        {"not an object", wire("FF 01 01 00 00 00 00 00"), 4},
        {"two channels", wire("FF 00 02 00 00 00 00 00"), 4},
        {"fill bits set", GreyObject({wire("FB 03")}), 4},
        {"line shorter than its run", GreyObject({Rhv2Bits("110")}), 4},
        {"seven ones as a run length", GreyObject({Rhv2Bits("110 1111111")}), 4},
        {"run past the line end", GreyObject({Rhv2Bits("110 0101")}), 3},
        {"raw escape after a token", GreyObject({Rhv2Bits("1110 1100101 101 11111 11")}), 4},
        {"raw line of the wrong length", GreyObject({wire("7F 01 02")}), 3},
        {"escape before any literal value", GreyObject({Rhv2Bits("11110 1111111 1111110")}), 4},
        {"no data", Bytes{}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecodeRhv2Object(c.object.data(), c.object.size(), c.width));
    }
}

TEST(Rhv2Decoder, CopyAboveNeedsThePreviousLineMode)
{
    const Bytes table = wire("00 00 00 01");
    const Bytes coded = wire("7E");
    EXPECT_TRUE(qrtest::DecodeRhv2Planes(coded.data(), coded.size(), table.data(), 4, 1, 1, true));
    EXPECT_FALSE(qrtest::DecodeRhv2Planes(coded.data(), coded.size(), table.data(), 4, 1, 1, false));
}

TEST(Rhv2Decoder, DamagedObjectsAreReadOnlyWithinTheirLength)
{
    // A colour object with every kind of token, from the coder.
    const unsigned width = 29;
    const int lines = 4, stride = width * 4;
    Bytes src(static_cast<size_t>(stride) * lines);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i % 7 < 3 ? 200 : (i * 31) >> (i % 5));
    Bytes object(static_cast<size_t>(Rhv2GetRhv2BufSize(0, 1, width, lines, stride)));
    Bytes work(static_cast<size_t>(Rhv2GetWorkBufSize(1, width, lines)));
    int length = 0;
    ASSERT_EQ(Rhv2CompDecomp(0, 1, width, lines, stride, src.data(), object.data(), work.data(), &length), 0);
    object.resize(static_cast<size_t>(length));
    ASSERT_EQ(Decoded(object, width), src);

    for (size_t n = 0; n < object.size(); ++n) {
        // Exactly n bytes, in a buffer of their own so that any read beyond them is caught.
        const Bytes cut(object.begin(), object.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_FALSE(DecodeRhv2Object(cut.data(), cut.size(), width)) << n;
    }
    for (size_t bit = 0; bit < object.size() * 8; ++bit) {
        Bytes flipped = object;
        flipped[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        const auto image = DecodeRhv2Object(flipped.data(), flipped.size(), width);
        if (image) {
            EXPECT_EQ(image->pixels.size(), src.size());
        }
    }
}

} // namespace
