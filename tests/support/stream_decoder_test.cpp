#include "support/stream_decoder.h"

#include <gtest/gtest.h>

#include <cstring>

using qrtest::Bytes;
using qrtest::hex;

namespace {

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes text(const char *s)
{
    return Bytes(s, s + std::strlen(s));
}

// A small job typed from the command tables: packet-mode exit and job
// language, resets, a remote block, page set-up, two passes and the trailer.
Bytes sample_stream()
{
    return cat({
        hex("00 00 00 1B 01"),
        text("@QJL 1284.4\n@QJL     \n"),
        hex("1B 40 1B 40"),
        hex("1B 28 52 08 00 00"),
        text("REMOTE1"),
        text("JS"),
        hex("04 00 00 00 00 00"),
        text("HD"),
        hex("03 00 00 03 04"),
        hex("1B 00 00 00"),
        hex("1B 28 44 04 00 A0 05 D0 68"), // ESC ( D
        hex("1B 28 76 04 00 0A 00 00 00"), // feed 10
        hex("1B 28 64 01 00 00"),          // ESC ( d
        hex("1B 28 24 04 00 08 00 00 00"), // x = 8
        hex("1B 69 01 00 01 02 00 02 00"), // colour 1 raw, 1 bit, 2 bytes x 2 rasters
        hex("80 01 00 FF"),
        hex("0D"),
        hex("1B 28 76 04 00 05 00 00 00"),       // feed 5
        hex("1B 69 02 01 02 02 00 01 00 FF C0"), // colour 2 coded, 2 bits: 2 x C0
        hex("0D"),
        hex("1B 69 04 05 01 01 00 02 00 03 02 00 00 00 FF 00"), // 14-byte coded block: 2 x 00
        hex("1B 40"),
    });
}

} // namespace

TEST(StreamDecoder, DecodesTheCommandsAndPlacesTheDots)
{
    qrtest::StreamDecoder d;
    ASSERT_TRUE(d.decode(sample_stream())) << d.error();
    std::vector<std::string> names;
    for (const auto &c : d.commands()) names.push_back(c.name);
    const std::vector<std::string> expected = {
        "NUL",       "ESC 01",    "QJL",          "QJL",     "ESC @",   "ESC @",   "ESC ( R",
        "remote JS", "remote HD", "ESC 00 00 00", "ESC ( D", "ESC ( v", "ESC ( d", "ESC ( $",
        "ESC i",     "CR",        "ESC ( v",      "ESC i",   "CR",      "ESC i",   "ESC @"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(d.vertical_position(), 15);
    const qrtest::DotPlane &c1 = d.planes().at(1);
    // Row 10: 80 01 -> dots 0 and 15 from x = 8; row 11: 00 FF -> dots 8 to 15.
    EXPECT_EQ(c1.get(8, 10), 1);
    EXPECT_EQ(c1.get(23, 10), 1);
    EXPECT_EQ(c1.get(9, 10), 0);
    EXPECT_EQ(c1.get(16, 11), 1);
    EXPECT_EQ(c1.dots, 10u);
    const qrtest::DotPlane &c2 = d.planes().at(2);
    // Row 15, x from 0 after CR: C0 C0 -> 2-bit dots 3 at 0 and 4.
    EXPECT_EQ(c2.get(0, 15), 3);
    EXPECT_EQ(c2.get(4, 15), 3);
    EXPECT_EQ(c2.dots, 2u);
    EXPECT_EQ(c2.collisions, 0u);
    ASSERT_EQ(d.heads().size(), 3u);
    EXPECT_EQ(d.heads()[2].line, 3);
    EXPECT_EQ(d.heads()[2].data_size, 2u);
}

TEST(StreamDecoder, RunLengthDataIsCheckedStrictly)
{
    struct Case {
        const char *coded;
        size_t n;
        const char *expected;
    };
    const Case cases[] = {
        {"02 41 42 42 FA 42", 10, "41 42 42 42 42 42 42 42 42 42"},
        {"81 00", 128, nullptr}, // checked by size below
        {"80 41", 1, ""},        // 0x80 is refused
        {"01 41", 2, ""},        // literal past the data
        {"FE 41", 2, ""},        // run past the raster
        {"00 41 00 42", 1, ""},  // bytes left over
    };
    for (const Case &c : cases) {
        const Bytes got = qrtest::decode_run_length(hex(c.coded), c.n);
        if (!c.expected) {
            EXPECT_EQ(got, Bytes(c.n, 0)) << c.coded;
            continue;
        }
        EXPECT_EQ(qrtest::to_hex(got), std::string(c.expected)) << c.coded;
    }
}

TEST(StreamDecoder, CollisionsAreCounted)
{
    const Bytes s = cat({hex("1B 69 01 00 01 01 00 01 00 F0"), hex("0D"), hex("1B 69 01 00 01 01 00 01 00 18")});
    qrtest::StreamDecoder d;
    ASSERT_TRUE(d.decode(s));
    EXPECT_EQ(d.planes().at(1).dots, 6u);
    EXPECT_EQ(d.planes().at(1).collisions, 1u); // dot 3 printed twice
}

TEST(StreamDecoder, EveryTruncationIsHandled)
{
    const Bytes full = sample_stream();
    for (size_t n = 0; n < full.size(); ++n) {
        qrtest::StreamDecoder d;
        const Bytes cut(full.begin(), full.begin() + static_cast<long>(n));
        if (!d.decode(cut)) {
            EXPECT_FALSE(d.error().empty()) << n;
        }
    }
    qrtest::StreamDecoder bad;
    EXPECT_FALSE(bad.decode(hex("1B 69 01 07 01 01 00 01 00 00"))); // mode 7
    EXPECT_FALSE(bad.decode(hex("47")));
}
