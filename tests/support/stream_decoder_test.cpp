#include "support/stream_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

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
        hex("1B 28 44 04 00 A0 05 04 04"), // ESC ( D: unit 1440, rows and dots 4 apart
        hex("1B 28 76 04 00 0A 00 00 00"), // feed 10
        hex("1B 28 64 01 00 00"),          // ESC ( d
        hex("1B 28 24 04 00 08 00 00 00"), // x = 8
        hex("1B 69 01 00 01 02 00 02 00"), // colour 1 raw, 1 bit, 2 bytes x 2 rasters
        hex("80 01 00 FF"),
        hex("0D"),
        hex("1B 28 76 04 00 05 00 00 00"),       // feed 5
        hex("1B 69 02 01 02 02 00 01 00 FF C0"), // colour 2 coded, 2 bits: 2 x C0
        hex("0D"),
        hex("1B 69 04 05 01 01 00 02 00 03 04 00 00 00 00 00 00 00"), // 14-byte coded block: 00 | 00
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
    EXPECT_EQ(d.heads()[2].data_size, 4u);
}

// A document start may lead with the wake-up preamble, 16384 bytes 11 before the packet-mode exit:
// it is part of the job's framing, read as one command, and the job after it decodes as it does
// alone. The preamble alone is a job begun and cut before its first page.
TEST(StreamDecoder, TheWakeUpPreambleLeadsTheJob)
{
    const Bytes preamble(16384, 0x11);
    qrtest::StreamDecoder alone, led, only;
    ASSERT_TRUE(alone.decode(sample_stream())) << alone.error();
    ASSERT_TRUE(led.decode(cat({preamble, sample_stream()}))) << led.error();
    ASSERT_EQ(led.commands().size(), alone.commands().size() + 1);
    EXPECT_EQ(led.commands()[0].name, "DC1");
    EXPECT_EQ(led.commands()[0].length, 16384u);
    for (size_t k = 0; k < alone.commands().size(); ++k) {
        EXPECT_EQ(led.commands()[k + 1].name, alone.commands()[k].name);
        EXPECT_EQ(led.commands()[k + 1].offset, alone.commands()[k].offset + 16384);
    }
    ASSERT_EQ(led.pages().size(), 1u);
    for (const auto &[colour, plane] : alone.planes()) EXPECT_EQ(led.planes().at(colour).rows, plane.rows);
    ASSERT_TRUE(only.decode(preamble)) << only.error();
    EXPECT_EQ(only.truncation(), "the stream ends before its first page");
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

TEST(StreamDecoder, EscDIsCheckedAgainstTheUnitAndTheRasterSpacing)
{
    // ESC ( U (1B 28 55 05 00, page, vertical and horizontal quotient, base LE16) and ESC ( D
    // (1B 28 44 04 00, base LE16, nozzle-row and dot quotient) both state lengths as base /
    // quotient inch. 0 in the options takes the spacings from the stream.
    const char *unit1200 = "1B 28 55 05 00 01 01 01 B0 04"; // 1/1200 inch each way
    const char *unit600 = "1B 28 55 05 00 01 01 01 58 02";  // 1/600 inch each way
    struct Case {
        const char *name;
        std::vector<const char *> commands;
        int32_t pitch, step; // given
        bool ok;
        int32_t decoded_pitch, decoded_step;
    };
    const Case cases[] = {
        {"rows 4 and dots 1 apart, as given", {unit1200, "1B 28 44 04 00 B0 04 04 01"}, 4, 1, true, 4, 1},
        {"rows 4 and dots 1 apart, from the stream", {unit1200, "1B 28 44 04 00 B0 04 04 01"}, 0, 0, true, 4, 1},
        {"unit 1200 rows 2 dots 2, in units of 600", {unit600, "1B 28 44 04 00 B0 04 02 02"}, 0, 0, true, 1, 1},
        {"ESC ( D before ESC ( U", {"1B 28 44 04 00 B0 04 02 02", unit600}, 1, 1, true, 1, 1},
        {"rows decoded 1 apart", {unit1200, "1B 28 44 04 00 B0 04 04 01"}, 1, 1, false, 0, 0},
        {"dots decoded 2 apart", {unit1200, "1B 28 44 04 00 B0 04 04 01"}, 4, 2, false, 0, 0},
        {"quotients cut to a byte (1200 as B0)", {unit1200, "1B 28 44 04 00 B0 04 B0 B0"}, 4, 1, false, 0, 0},
        {"rows 3/1200 inch, half a unit of 600", {unit600, "1B 28 44 04 00 B0 04 03 02"}, 0, 0, false, 0, 0},
        {"the same, ESC ( D first", {"1B 28 44 04 00 B0 04 03 02", unit600}, 0, 0, false, 0, 0},
        {"zero nozzle-row field", {"1B 28 44 04 00 B0 04 00 01"}, 1, 1, false, 0, 0},
        {"zero unit", {"1B 28 44 04 00 00 00 01 01"}, 1, 1, false, 0, 0},
        {"zero ESC ( U field", {"1B 28 55 05 00 01 00 01 B0 04"}, 1, 1, false, 0, 0},
        {"ESC ( D alone is not compared", {"1B 28 44 04 00 B0 04 04 01"}, 1, 1, true, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream;
        for (const char *command : c.commands) stream = cat({stream, hex(command)});
        qrtest::DecoderOptions options;
        options.nozzle_pitch = c.pitch;
        options.dot_step = c.step;
        qrtest::StreamDecoder d(options);
        ASSERT_EQ(c.ok, d.decode(stream)) << d.error();
        if (!c.ok) {
            EXPECT_FALSE(d.error().empty());
            continue;
        }
        EXPECT_EQ(c.decoded_pitch, d.nozzle_pitch());
        EXPECT_EQ(c.decoded_step, d.dot_step());
    }
    // The spacings from the stream place the dots of a raster command: rows 4 rasters and dots 2
    // positions apart.
    qrtest::DecoderOptions from_stream;
    from_stream.nozzle_pitch = from_stream.dot_step = 0;
    qrtest::StreamDecoder d(from_stream);
    ASSERT_TRUE(
        d.decode(cat({hex(unit1200), hex("1B 28 44 04 00 B0 04 04 02"), hex("1B 69 01 00 01 01 00 02 00 80 40")})))
        << d.error();
    EXPECT_EQ(1, d.planes().at(1).get(0, 0));
    EXPECT_EQ(1, d.planes().at(1).get(2, 4)); // 40: the second dot, 2/1200 inch = 2 units on
    EXPECT_EQ(2u, d.planes().at(1).dots);
}

// ESC @, the printer reset that opens and closes every job, ends what the job before it stated:
// each job's rows and dots are spaced by its own ESC ( U and ESC ( D (1 apart until it states both),
// and the head's reach is counted in its own units. A reset moves no paper: an aborted page's reset
// before its form feed leaves the page open and its dots where they are. The jobs are typed from the
// command layouts: two resets, SetUnitEx(1200, 1200) or (600, 600), the engine's ESC ( D at base
// 1200 (rows 4 and dots 1 apart at 1200 x 1200, rows and dots 2 apart at 600 x 600), a raster
// command of one colour with two rows (dots at 0 and 1 on the first, 0 on the second), the pass's
// CR, the page's FF and the document's end (a reset and a remote block with LD).
TEST(StreamDecoder, EveryJobIsSpacedByItsOwnUnits)
{
    const Bytes reset = hex("1B 40"), remote = cat({hex("1B 28 52 08 00 00"), text("REMOTE1")});
    const Bytes trailer = cat({reset, remote, text("LD"), hex("00 00 1B 00 00 00")});
    const Bytes unit1200 = hex("1B 28 55 05 00 01 01 01 B0 04"), unit600 = hex("1B 28 55 05 00 01 01 01 58 02");
    const Bytes spacing1200 = hex("1B 28 44 04 00 B0 04 04 01"), spacing600 = hex("1B 28 44 04 00 B0 04 02 02");
    const Bytes rows = cat({hex("1B 69 00 00 01 01 00 02 00 C0 80"), hex("0D")});
    const auto job = [&](const Bytes &unit, const Bytes &spacing, const Bytes &page) {
        return cat({reset, reset, unit, spacing, page, hex("0C"), trailer});
    };
    const Bytes job1200 = job(unit1200, spacing1200, rows), job600 = job(unit600, spacing600, rows);
    // A job that states its units and no spacing.
    const Bytes units_only = job(unit1200, {}, rows);
    // A page cut by an abort: feed 10, the pass, then the reset and the remote cut (AC 41) before FF.
    const Bytes aborted =
        job(unit1200, spacing1200,
            cat({hex("1B 28 76 04 00 0A 00 00 00"), rows, reset, remote, text("AC"), hex("02 00 00 41 1B 00 00 00")}));
    // A job at 1200 x 1200 whose command spans 8 rows 1/1200 inch apart; then one at 600 x 600 whose
    // command spans 2 rows a unit apart, feeds 6 down and 5 back and places a dot on raster 1, more
    // than its own reach above the head's top row (6).
    const Bytes tall =
        job(unit1200, hex("1B 28 44 04 00 B0 04 01 01"), hex("1B 69 00 00 01 01 00 08 00 80 80 80 80 80 80 80 80 0D"));
    const Bytes short_back = job(unit600, spacing600,
                                 cat({rows, hex("1B 28 76 04 00 06 00 00 00 1B 28 76 04 00 FB FF FF FF"),
                                      hex("1B 69 00 00 01 01 00 01 00 40 0D")}));
    using Dots = std::vector<std::pair<int64_t, int64_t>>; // (x, y) of colour 0
    const Dots at1200 = {{0, 0}, {1, 0}, {0, 4}}, at600 = {{0, 0}, {1, 0}, {0, 1}};
    struct Case {
        const char *name;
        Bytes stream;
        int32_t pitch = 0; // given (0: from the stream)
        bool rolling = false;
        std::string error; // the start of the error; "" decoded
        std::vector<Dots> pages;
    };
    const Case cases[] = {
        {"1200 x 1200, then 600 x 600", cat({job1200, job600}), 0, false, "", {at1200, at600}},
        {"600 x 600, then 1200 x 1200", cat({job600, job1200}), 0, false, "", {at600, at1200}},
        {"1200, 600, 1200", cat({job1200, job600, job1200}), 0, false, "", {at1200, at600, at1200}},
        {"a job of units only after one spaced 4 apart", cat({job1200, units_only}), 0, false, "", {at1200, at600}},
        {"rows given 4 apart: the second job's are 1",
         cat({job1200, job600}),
         4,
         false,
         "ESC ( D spaces the nozzle rows 2/1200 inch apart (1 units); they are decoded 4 apart at byte ",
         {at1200}},
        {"an aborted page's reset", aborted, 0, false, "", {{{0, 10}, {1, 10}, {0, 14}}}},
        {"the reach of 8 rasters of the job before",
         cat({tall, short_back}),
         0,
         true,
         "ESC i places dots on raster 1, which the head had left behind: it lies more than the head's reach of 2 "
         "rasters above the head's top row at byte ",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::DecoderOptions options;
        options.nozzle_pitch = c.pitch;
        options.dot_step = 0;
        options.packed = options.rolling = c.rolling;
        qrtest::StreamDecoder d(options);
        EXPECT_EQ(d.decode(c.stream), c.error.empty()) << d.error();
        EXPECT_EQ(d.error().substr(0, c.error.size()), c.error);
        EXPECT_FALSE(d.truncated()) << d.truncation();
        if (c.rolling) continue;
        EXPECT_EQ(d.pages().size(), c.pages.size());
        for (size_t k = 0; k < std::min(c.pages.size(), d.pages().size()); ++k) {
            const qrtest::DotPlane &plane = d.pages()[k].at(0);
            EXPECT_EQ(plane.dots, c.pages[k].size()) << "page " << k + 1;
            EXPECT_EQ(plane.collisions, 0u) << "page " << k + 1;
            for (const auto &[x, y] : c.pages[k])
                EXPECT_EQ(plane.get(x, y), 1) << "page " << k + 1 << " at " << x << ", " << y;
        }
    }
}

// With the page bounds (qrdecode's reading) a stream is measured in the units ESC ( U states, and
// ESC ( D's spacings, fractions of an inch, mean rasters only in those units: a raster command
// after ESC ( D with no ESC ( U before it is refused, given spacings or not, where its rows were
// drawn 1 raster apart while the bounds took 2400 an inch. Where the units are stated, before or
// after ESC ( D, the rows lie 4 rasters apart.
TEST(StreamDecoder, WithPageBoundsEscDIsCountedInTheUnitsOfEscU)
{
    const Bytes spacing = hex("1B 28 44 04 00 B0 04 04 01"); // rows 4/1200, dots 1/1200 inch apart
    const Bytes unit = hex("1B 28 55 05 00 01 01 01 B0 04"); // 1/1200 inch each way
    // Two rows of one dot each at position 0, then the end of the pass.
    const Bytes rows = cat({hex("1B 69 00 00 01 01 00 02 00 80 80"), hex("0D")});
    const char *refused = "ESC i places rows that ESC ( D spaces 4/1200 inch apart (dots 1/1200), but no ESC ( U "
                          "has stated the units to count them in at byte ";
    struct Case {
        const char *name;
        Bytes stream;
        int32_t pitch;      // given (0: from the stream)
        std::string error;  // "" decoded
        int64_t second_row; // the raster of the second row's dot
    };
    const Case cases[] = {
        {"ESC ( D alone", cat({spacing, rows}), 0, std::string(refused) + "9", 0},
        {"ESC ( D alone, the spacing given", cat({spacing, rows}), 4, std::string(refused) + "9", 0},
        {"ESC ( U only after the rows", cat({spacing, rows, unit}), 0, std::string(refused) + "9", 0},
        {"ESC ( U first", cat({unit, spacing, rows}), 0, "", 4},
        {"ESC ( U after ESC ( D", cat({spacing, unit, rows}), 0, "", 4},
        {"neither: the rows 1 raster apart, or as given", rows, 0, "", 1},
        {"neither, the spacing given", rows, 3, "", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::DecoderOptions o;
        o.packed = o.page_bounds = true;
        o.nozzle_pitch = c.pitch;
        o.dot_step = 0;
        qrtest::StreamDecoder d(o);
        EXPECT_EQ(d.decode(c.stream), c.error.empty()) << d.error();
        EXPECT_EQ(d.error(), c.error);
        if (!c.error.empty()) continue;
        const qrtest::PackedPlane &plane = d.packed_pages().at(0).at(0);
        EXPECT_EQ(plane.dots, 2u);
        EXPECT_EQ(plane.get(0, 0), 1);
        EXPECT_EQ(plane.get(0, c.second_row), 1);
    }
}

TEST(StreamDecoder, EveryPageHasItsOwnPlanes)
{
    // The same two passes on three sheets, the first printed before any feed as the engine's
    // pages begin: each form feed starts the next sheet under the head's start position, and
    // nothing is printed twice. A form feed followed by no raster (the job's trailer) opens no page.
    const Bytes pass = cat({hex("1B 28 24 04 00 08 00 00 00"),                          // x = 8
                            hex("1B 69 01 00 01 01 00 02 00 F0 0F"), hex("0D")});       // two rows
    const Bytes page = cat({pass, hex("1B 28 76 04 00 0A 00 00 00"), pass, hex("0C")}); // feed 10
    qrtest::DecoderOptions options;
    options.start_position = 3;
    options.record_lines = true;
    qrtest::StreamDecoder d(options);
    ASSERT_TRUE(d.decode(cat({page, page, page, hex("1B 40")}))) << d.error();
    EXPECT_EQ(0u, d.planes().at(1).collisions);
    EXPECT_EQ(16u, d.planes().at(1).dots);
    ASSERT_EQ(3u, d.pages().size());
    for (const auto &planes : d.pages()) {
        ASSERT_EQ(1u, planes.size());
        const qrtest::DotPlane &p = planes.at(1);
        EXPECT_EQ(0u, p.collisions);
        EXPECT_EQ(16u, p.dots);
        for (int y : {3, 13}) {
            EXPECT_EQ(1, p.get(8, y)); // F0 from x = 8
            EXPECT_EQ(0, p.get(12, y));
            EXPECT_EQ(1, p.get(15, y + 1)); // 0F
            EXPECT_EQ(0, p.get(8, y + 1));
        }
    }
    ASSERT_EQ(12u, d.printed_lines().size());
    EXPECT_EQ(2u, d.printed_lines().back().page);
    EXPECT_EQ(14, d.printed_lines().back().raster);
    EXPECT_EQ(3, d.vertical_position());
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

// The 14-byte raster head, typed from its layout: ESC i, colour, mode (4 raw, 5 run-length), bits
// per dot, bytes per raster LE16, raster count LE16, nozzle-line number, data byte count LE32.
// Raw data is the lines one after the other; coded data is the lines coded one by one, and the
// count states the coded bytes.
TEST(StreamDecoder, FourteenByteHeadsCarryRawLinesOrOneCodedBlock)
{
    struct Case {
        const char *name;
        const char *bytes;
        bool ok;
    };
    // Three rows of two bytes, 2 bits a dot: C0 00 | 00 03 | 30 0C.
    const Case cases[] = {
        {"raw lines", "1B 69 01 04 02 02 00 03 00 01 06 00 00 00 C0 00 00 03 30 0C", true},
        {"coded block", "1B 69 01 05 02 02 00 03 00 01 09 00 00 00 01 C0 00 01 00 03 01 30 0C", true},
        // 00 00 of rows 0 and 1 as one run: each raster is coded on its own.
        {"coded block, a run across rows", "1B 69 01 05 02 02 00 03 00 01 09 00 00 00 00 C0 FF 00 00 03 01 30 0C",
         false},
        {"raw count not the lines' bytes", "1B 69 01 04 02 02 00 03 00 01 05 00 00 00 C0 00 00 03 30 0C", false},
        {"coded count short of the rows", "1B 69 01 05 02 02 00 03 00 01 05 00 00 00 01 C0 00 01 00 03 01 30 0C",
         false},
        {"coded count past the end", "1B 69 01 05 02 02 00 03 00 01 0A 00 00 00 01 C0 00 01 00 03 01 30 0C", false},
        {"raw lines past the end", "1B 69 01 04 02 02 00 03 00 01 06 00 00 00 C0 00 00 03 30", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::DecoderOptions options;
        options.start_position = 10;
        options.record_lines = true;
        qrtest::StreamDecoder d(options);
        const bool ok = d.decode(hex(c.bytes));
        if (!c.ok) {
            EXPECT_FALSE(ok);
            EXPECT_FALSE(d.error().empty());
            continue;
        }
        ASSERT_TRUE(ok) << d.error();
        ASSERT_EQ(d.heads().size(), 1u);
        EXPECT_EQ(d.heads()[0].line, 1);
        EXPECT_EQ(d.heads()[0].rasters, 3u);
        const qrtest::DotPlane &p = d.planes().at(1);
        EXPECT_EQ(p.get(0, 10), 3); // C0: dot 0 of row 0
        EXPECT_EQ(p.get(7, 11), 3); // 03: dot 7 of row 1
        EXPECT_EQ(p.get(1, 12), 3); // 30: dot 1 of row 2
        EXPECT_EQ(p.get(6, 12), 3); // 0C: dot 6 of row 2
        EXPECT_EQ(p.dots, 4u);
        ASSERT_EQ(d.printed_lines().size(), 3u);
        EXPECT_EQ(d.printed_lines()[2].nozzle, 2u);
    }
}

// A nozzle line of two staggered rows, each with its own colour code: a command's rows lie two
// head rows apart from the row's place, and both rows ink the line's plane.
TEST(StreamDecoder, StaggeredRowsInkTheirLinesPlane)
{
    qrtest::DecoderOptions options;
    options.start_position = 4;
    options.nozzle_pitch = 3;
    options.record_lines = true;
    options.interleaved[0x41] = {1, 0, 2};
    options.interleaved[0x51] = {1, 1, 2};
    qrtest::StreamDecoder d(options);
    // Code 0x41 rows 0 and 1 (head rows 0 and 2), code 0x51 rows 0 and 1 (head rows 1 and 3),
    // colour 2 as it is.
    ASSERT_TRUE(
        d.decode(cat({hex("1B 69 41 00 01 01 00 02 00 80 40"), hex("0D"), hex("1B 69 51 00 01 01 00 02 00 20 10"),
                      hex("0D"), hex("1B 69 02 00 01 01 00 02 00 01 02")})))
        << d.error();
    ASSERT_EQ(d.planes().count(0x41), 0u);
    const qrtest::DotPlane &p = d.planes().at(1);
    EXPECT_EQ(p.get(0, 4), 1);  // head row 0
    EXPECT_EQ(p.get(1, 10), 1); // head row 2, 3 rasters a row
    EXPECT_EQ(p.get(2, 7), 1);  // head row 1
    EXPECT_EQ(p.get(3, 13), 1); // head row 3
    EXPECT_EQ(p.dots, 4u);
    EXPECT_EQ(d.planes().at(2).get(7, 4), 1);
    EXPECT_EQ(d.planes().at(2).get(6, 7), 1);
    std::vector<uint32_t> nozzles;
    for (const qrtest::PrintedLine &l : d.printed_lines()) nozzles.push_back(l.nozzle);
    EXPECT_EQ(nozzles, (std::vector<uint32_t>{0, 2, 1, 3, 0, 1}));
}

// A form feed ends a sheet whether or not it was printed on: the third page of a job whose second
// is blank is page 3, and the blank one is there without planes. A form feed at the very start is
// a blank first sheet.
TEST(StreamDecoder, BlankPagesKeepTheirPlaceInTheCount)
{
    const Bytes printed = cat({hex("1B 69 01 00 01 01 00 01 00 80"), hex("0D")}); // one dot at x 0
    const Bytes blank = hex("1B 28 76 04 00 0A 00 00 00");                        // a feed, no raster
    for (const bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "a byte a dot");
        qrtest::DecoderOptions options;
        options.packed = packed;
        qrtest::StreamDecoder d(options);
        ASSERT_TRUE(d.decode(cat({hex("0C"), printed, hex("0C"), blank, hex("0C"), printed, printed, hex("0C")})))
            << d.error();
        const size_t pages = packed ? d.packed_pages().size() : d.pages().size();
        ASSERT_EQ(4u, pages);
        for (size_t k : {0u, 2u}) EXPECT_TRUE(packed ? d.packed_pages()[k].empty() : d.pages()[k].empty()) << k;
        for (size_t k : {1u, 3u}) {
            const uint64_t dots = packed ? d.packed_pages()[k].at(1).dots : d.pages()[k].at(1).dots;
            const uint64_t twice = packed ? d.packed_pages()[k].at(1).collisions : d.pages()[k].at(1).collisions;
            EXPECT_EQ(k == 1 ? 1u : 2u, dots) << k;
            EXPECT_EQ(k == 1 ? 0u : 1u, twice) << k;
        }
    }
}

namespace {

// Writes raster data run-length coded in literal runs of at most 128 bytes.
Bytes literal_runs(const Bytes &line)
{
    Bytes out;
    for (size_t k = 0; k < line.size(); k += 128) {
        const size_t n = std::min<size_t>(128, line.size() - k);
        out.push_back(static_cast<uint8_t>(n - 1));
        out.insert(out.end(), line.begin() + static_cast<long>(k), line.begin() + static_cast<long>(k + n));
    }
    return out;
}

// A random run of positioning, raster commands (raw and coded, 1- and 2-bit, some dots past the
// width limit), ends of passes and form feeds.
Bytes random_passes(std::mt19937 &rng)
{
    Bytes s;
    const int commands = 20 + static_cast<int>(rng() % 40);
    for (int c = 0; c < commands; ++c) {
        switch (rng() % 6) {
        case 0: s = cat({s, hex("1B 28 24 04 00"), qrtest::ByteWriter().u32le(rng() % 40).take()}); break;
        case 1: s = cat({s, hex("1B 28 76 04 00"), qrtest::ByteWriter().u32le(rng() % 7).take()}); break;
        case 2: s.push_back(rng() % 5 ? 0x0D : 0x0C); break;
        default: {
            const uint8_t colour = static_cast<uint8_t>(rng() % 4), mode = static_cast<uint8_t>(rng() % 2);
            const uint8_t bits = static_cast<uint8_t>(1 + rng() % 2);
            const uint16_t bytes = static_cast<uint16_t>(1 + rng() % 9), rasters = static_cast<uint16_t>(1 + rng() % 4);
            s = cat(
                {s, Bytes{0x1B, 0x69, colour, mode, bits}, qrtest::ByteWriter().u16le(bytes).u16le(rasters).take()});
            for (uint16_t r = 0; r < rasters; ++r) {
                Bytes line(bytes);
                for (uint8_t &b : line) b = rng() % 3 ? 0 : static_cast<uint8_t>(rng());
                s = cat({s, mode ? literal_runs(line) : line});
            }
        }
        }
    }
    return s;
}

} // namespace

// The packed planes hold what the byte-a-dot planes hold: the same rows, dots and collisions, the
// same dot at every position (two bits each, the first dot of a byte in its top bits), and a
// width that reaches the rightmost dot.
TEST(StreamDecoder, PackedPlanesHoldTheSameDots)
{
    // 2-bit C0 40 from x 0: dot 3 at 0 and dot 1 at 4, one packed byte each.
    qrtest::DecoderOptions packed;
    packed.packed = true;
    qrtest::StreamDecoder one(packed);
    ASSERT_TRUE(one.decode(hex("1B 69 02 00 02 02 00 01 00 C0 40"))) << one.error();
    ASSERT_EQ(one.packed_pages().size(), 1u);
    const qrtest::PackedPlane &p = one.packed_pages()[0].at(2);
    EXPECT_EQ(p.rows.at(0), (std::vector<uint8_t>{0xC0, 0x40}));
    EXPECT_EQ(p.width, 5u);
    EXPECT_EQ(p.get(0, 0), 3);
    EXPECT_EQ(p.get(4, 0), 1);
    EXPECT_TRUE(one.pages().empty());

    std::mt19937 rng(61);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        qrtest::DecoderOptions options;
        options.dot_step = 1 + static_cast<int32_t>(rng() % 3);
        options.nozzle_pitch = 1 + static_cast<int32_t>(rng() % 2);
        options.max_width = 24 + rng() % 80;
        options.record_lines = true;
        if (rng() % 2) options.interleaved[3] = {1, 1, 2};
        const Bytes s = random_passes(rng);
        qrtest::StreamDecoder bytes(options);
        options.packed = true;
        qrtest::StreamDecoder two_bits(options);
        ASSERT_TRUE(bytes.decode(s)) << bytes.error();
        ASSERT_TRUE(two_bits.decode(s)) << two_bits.error();
        ASSERT_EQ(bytes.pages().size(), two_bits.packed_pages().size());
        ASSERT_EQ(bytes.printed_lines().size(), two_bits.printed_lines().size());
        for (size_t k = 0; k < bytes.pages().size(); ++k) {
            const auto &want = bytes.pages()[k];
            const auto &got = two_bits.packed_pages()[k];
            ASSERT_EQ(want.size(), got.size()) << "page " << k;
            for (const auto &[colour, plane] : want) {
                const qrtest::PackedPlane &q = got.at(colour);
                EXPECT_EQ(plane.dots, q.dots);
                EXPECT_EQ(plane.collisions, q.collisions);
                ASSERT_EQ(plane.rows.size(), q.rows.size());
                size_t width = 0;
                for (const auto &[y, row] : plane.rows) {
                    ASSERT_EQ(q.rows.count(y), 1u) << y;
                    EXPECT_EQ(q.rows.at(y).size(), (row.size() + 3) / 4);
                    std::vector<uint8_t> unpacked(row.size() + 5, 9);
                    q.unpack(y, unpacked.data(), unpacked.size());
                    std::vector<uint8_t> expected = row;
                    expected.resize(unpacked.size(), 0);
                    EXPECT_EQ(unpacked, expected) << "row " << y;
                    for (size_t x = 0; x < row.size(); ++x) ASSERT_EQ(row[x], q.get(int64_t(x), y));
                    width = std::max(width, row.size());
                }
                EXPECT_EQ(width, q.width);
            }
        }
        for (size_t k = 0; k < bytes.printed_lines().size(); ++k) {
            EXPECT_EQ(bytes.printed_lines()[k].page, two_bits.printed_lines()[k].page);
            EXPECT_EQ(bytes.printed_lines()[k].raster, two_bits.printed_lines()[k].raster);
            EXPECT_EQ(bytes.printed_lines()[k].dots, two_bits.printed_lines()[k].dots);
        }
    }
}

// In the packed form every form feed hands its page to page_done(), which may free it; a page_done()
// that fails stops the decoding there.
TEST(StreamDecoder, FormFeedsHandTheirPagesOn)
{
    struct Pages : qrtest::StreamDecoder {
        explicit Pages(size_t stop_at) : StreamDecoder(options()), stop(stop_at) {}
        static qrtest::DecoderOptions options()
        {
            qrtest::DecoderOptions o;
            o.packed = true;
            return o;
        }
        bool page_done(size_t index) override
        {
            uint64_t dots = 0;
            for (const auto &[colour, plane] : packed_pages()[index]) dots += plane.dots;
            done.push_back({index, dots});
            release_page(index);
            return index != stop || fail(0, "stopped");
        }
        size_t stop;
        std::vector<std::pair<size_t, uint64_t>> done;
    };
    const Bytes dot = hex("1B 69 01 00 01 01 00 01 00 C0"); // two dots
    const Bytes job = cat({dot, hex("0C 0C"), dot, dot, hex("0C"), dot});
    Pages all(99);
    ASSERT_TRUE(all.decode(job)) << all.error();
    EXPECT_EQ(all.done, (std::vector<std::pair<size_t, uint64_t>>{{0, 2}, {1, 0}, {2, 4}}));
    ASSERT_EQ(all.packed_pages().size(), 4u); // the last page, not ended, is left to the caller
    EXPECT_TRUE(all.packed_pages()[0].empty());
    EXPECT_EQ(all.packed_pages()[3].at(1).dots, 2u);
    Pages stopped(1);
    EXPECT_FALSE(stopped.decode(job));
    EXPECT_EQ(stopped.done.size(), 2u);
    EXPECT_EQ(stopped.packed_pages().size(), 2u);
}

// A job's stream stops short when it ends inside a command, inside a page, or before the remote-mode
// block after its last page (with JE where JS began the job); every cut of a job is caught, the
// whole job is not, and so is every cut of a job after a whole one (its trailer ends only its own
// job), and a job cut short where the host's next job starts. A pass engine's output without the
// job's framing is whole wherever a command ends, and a malformed stream is an error, not a cut.
TEST(StreamDecoder, TellsAStreamCutShortFromAWholeJob)
{
    const Bytes trailer = cat({hex("1B 40 1B 28 52 08 00 00"), text("REMOTE1"), text("LD"), hex("00 00"), text("JE"),
                               hex("01 00 00 1B 00 00 00")});
    const Bytes job = cat({sample_stream(), hex("0C"), trailer});
    for (size_t n = 1; n <= job.size(); ++n) { // (an empty stream is no job)
        qrtest::StreamDecoder d;
        const bool ok = d.decode(Bytes(job.begin(), job.begin() + static_cast<long>(n)));
        EXPECT_EQ(n < job.size(), d.truncated()) << n << ": " << d.truncation();
        if (!ok) {
            EXPECT_EQ(d.truncation(), d.error()) << n;
        }
        // The same cut in a second job: the whole job before it changes nothing.
        qrtest::StreamDecoder second;
        second.decode(cat({job, Bytes(job.begin(), job.begin() + static_cast<long>(n))}));
        EXPECT_EQ(n < job.size(), second.truncated()) << "the second job cut at " << n << ": " << second.truncation();
    }
    // The same job cut where a whole command ends, after its job start (JS), then the host's next
    // job: the cut job stopped short where the next job's JS comes, as it stops alone. (A cut inside
    // a command or a remote block reads the next job's bytes as its rest.)
    qrtest::StreamDecoder commands;
    ASSERT_TRUE(commands.decode(job));
    size_t js = 0;
    for (const qrtest::StreamCommand &c : commands.commands())
        if (c.name == "remote JS") js = c.offset;
    ASSERT_GT(js, 0u);
    size_t interrupted = 0;
    for (const qrtest::StreamCommand &c : commands.commands()) {
        const size_t n = c.offset;
        if (n <= js) continue;
        qrtest::StreamDecoder alone;
        alone.decode(Bytes(job.begin(), job.begin() + static_cast<long>(n)));
        const std::string stops = "the stream ends ";
        if (alone.truncation().compare(0, stops.size(), stops) != 0) continue;
        qrtest::StreamDecoder d;
        d.decode(cat({Bytes(job.begin(), job.begin() + static_cast<long>(n)), job}));
        EXPECT_EQ("the job before the job start at byte " + std::to_string(n + js) + " ends " +
                      alone.truncation().substr(stops.size()),
                  d.truncation())
            << "the first job cut at " << n;
        ++interrupted;
    }
    EXPECT_GE(interrupted, 10u);
    struct Case {
        const char *name;
        Bytes stream;
        std::string truncation;
    };
    const Bytes header = Bytes(job.begin(), job.begin() + 63); // up to the end of the remote block
    const Bytes no_js =
        cat({hex("1B 40 1B 28 52 08 00 00"), text("REMOTE1"), text("HD"), hex("03 00 00 03 04"), hex("1B 00 00 00")});
    const Bytes ld_only = cat({hex("1B 40 1B 28 52 08 00 00"), text("REMOTE1"), text("LD"), hex("00 00 1B 00 00 00")});
    // A job's head as an engine job begins (no JS): two resets and a remote block without an end.
    const Bytes head = cat(
        {hex("1B 40 1B 40 1B 28 52 08 00 00"), text("REMOTE1"), text("HD"), hex("03 00 00 03 04"), hex("1B 00 00 00")});
    Bytes heads;
    for (int k = 0; k < 30000; ++k) heads.insert(heads.end(), head.begin(), head.end());
    const Case cases[] = {
        {"inside the first page", Bytes(job.begin(), job.begin() + 110), "the stream ends inside page 1"}, // after a CR
        {"before the first page", header, "the stream ends before its first page"},
        {"after the form feed", cat({sample_stream(), hex("0C")}), "the stream ends without its job trailer"},
        {"inside the second page", cat({sample_stream(), hex("0C 1B 28 76 04 00 01 00 00 00")}),
         "the stream ends inside page 2"},
        {"JS answered by LD alone", cat({sample_stream(), hex("0C"), ld_only}),
         "the stream ends without its job trailer"},
        {"no JS, a trailer with LD", cat({no_js, hex("1B 28 76 04 00 01 00 00 00 0C"), ld_only}), ""},
        {"a page-less job that ends", cat({no_js, ld_only}), ""},
        {"a pass alone", hex("1B 28 76 04 00 01 00 00 00 1B 69 01 00 01 01 00 01 00 80 0D"), ""},
        {"a pass alone, cut", hex("1B 28 76 04 00 01 00 00 00 1B 69 01 00 01 01 00 01 00"),
         "raw raster data past the end at byte 9"},
        {"coded data cut", hex("1B 69 01 01 01 04 00 01 00 03 41 42"),
         "ESC i raster 0: literal past the data at coded byte 0 at byte 0"},
        {"coded data refused", hex("1B 69 01 01 01 01 00 01 00 80 41"), ""},
        {"a malformed job", cat({header, hex("47")}), ""},
        // A later job is whole only with its own page and trailer, whatever the job before ended with.
        {"a whole job, then the next one's header", cat({job, header}), "the stream ends before its first page"},
        {"a whole job, then its packet-mode exit", cat({job, hex("00 00 00 1B 01")}),
         "the stream ends before its first page"},
        {"a whole job, then 30,000 job heads", cat({job, heads}), "the stream ends before its first page"},
        {"a whole job, then the next one's page", cat({job, sample_stream()}), "the stream ends inside page 2"},
        {"a whole job, then the next one's page ended", cat({job, sample_stream(), hex("0C")}),
         "the stream ends without its job trailer"},
        {"a whole job, then the next one's trailer without JE", cat({job, sample_stream(), hex("0C"), ld_only}),
         "the stream ends without its job trailer"},
        {"two whole jobs", cat({job, job}), ""},
        {"a job without JS, then one cut after its page", cat({no_js, hex("0C"), ld_only, no_js, hex("0C")}),
         "the stream ends without its job trailer"},
        {"a page-less job that ends, then a header", cat({no_js, ld_only, no_js}),
         "the stream ends before its first page"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::StreamDecoder d;
        d.decode(c.stream);
        EXPECT_EQ(c.truncation, d.truncation());
    }
}

namespace {

// Raster commands, feeds forward and back, pass ends and form feeds, at random.
Bytes random_weave(std::mt19937 &rng)
{
    Bytes s;
    const int commands = 20 + static_cast<int>(rng() % 60);
    for (int c = 0; c < commands; ++c) {
        switch (rng() % 8) {
        case 0: s = cat({s, hex("1B 28 24 04 00"), qrtest::ByteWriter().u32le(rng() % 40).take()}); break;
        case 1:
        case 2: {
            const int32_t feed = static_cast<int32_t>(rng() % 13) - (rng() % 3 ? 0 : 12);
            s = cat({s, hex("1B 28 76 04 00"), qrtest::ByteWriter().u32le(static_cast<uint32_t>(feed)).take()});
            break;
        }
        case 3: s.push_back(rng() % 8 ? 0x0D : 0x0C); break;
        default: {
            const uint8_t colour = static_cast<uint8_t>(rng() % 4);
            const uint16_t bytes = static_cast<uint16_t>(1 + rng() % 6), rasters = static_cast<uint16_t>(1 + rng() % 5);
            s = cat({s, Bytes{0x1B, 0x69, colour, 0, 2}, qrtest::ByteWriter().u16le(bytes).u16le(rasters).take()});
            for (uint16_t r = 0; r < rasters; ++r)
                for (uint16_t k = 0; k < bytes; ++k) s.push_back(rng() % 3 ? 0 : static_cast<uint8_t>(rng()));
        }
        }
    }
    return s;
}

using Rows = std::map<int64_t, std::vector<uint8_t>>;

// Gathers the rows a rolling decoder hands on, and checks that none is handed on twice.
struct Gatherer : qrtest::StreamDecoder {
    explicit Gatherer(qrtest::DecoderOptions o) : StreamDecoder(o) {}
    bool rows_final(size_t index, int64_t below) override
    {
        if (handed.size() <= index) handed.resize(index + 1);
        for (const auto &[colour, plane] : packed_pages()[index]) {
            for (auto it = plane.rows.begin(); it != plane.rows.end() && it->first < below; ++it)
                if (!handed[index][colour].emplace(it->first, it->second).second) twice = true;
        }
        return true;
    }
    std::vector<std::map<uint8_t, Rows>> handed;
    bool twice = false;
};

} // namespace

// The rolling form hands every row on once, and only when no later command reaches it: the rows it
// hands on are those of the page held whole, dot for dot, with the same counts and extents, and it
// holds no row the head has left more than a reach behind. A stream that feeds back further than
// the head reaches and then inks a row already handed on is refused; the extent-only form finds the
// same extents and refuses the same streams.
TEST(StreamDecoder, RollingFormHandsOnTheRowsOfTheWholePage)
{
    // Hand-typed: feed 10, two rasters of colour 1 (reach 2: rows 10 and 11), feed 5 (rows above 13
    // are final), back 4 and a dot on row 11.
    const Bytes two = hex("1B 69 01 00 02 01 00 02 00 80 40");
    const Bytes back = cat({hex("1B 28 76 04 00 0A 00 00 00"), two, hex("1B 28 76 04 00 05 00 00 00"),
                            hex("1B 28 76 04 00 FC FF FF FF"), two});
    // Within the reach: feed 10, rasters 10 and 11, feed 2, back 2, the same rasters again.
    const Bytes within = cat({hex("1B 28 76 04 00 0A 00 00 00"), two, hex("1B 28 76 04 00 02 00 00 00"),
                              hex("1B 28 76 04 00 FE FF FF FF"), two});
    qrtest::DecoderOptions rolling;
    rolling.packed = rolling.rolling = true;
    {
        Gatherer d(rolling);
        EXPECT_FALSE(d.decode(back));
        EXPECT_EQ(d.error(), "ESC i places dots on raster 11, which the head had left behind: it lies more than the "
                             "head's reach of 2 rasters above the head's top row at byte 38");
        Gatherer w(rolling);
        ASSERT_TRUE(w.decode(within)) << w.error();
        ASSERT_TRUE(w.finish_rows());
        EXPECT_EQ(w.packed_pages().at(0).at(1).collisions, 2u);
        EXPECT_EQ(w.handed.at(0).at(1).size(), 2u);
    }

    std::mt19937 rng(29);
    int refused = 0, decoded = 0;
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        qrtest::DecoderOptions options;
        options.nozzle_pitch = 1 + static_cast<int32_t>(rng() % 3);
        options.max_width = 16 + rng() % 40;
        if (rng() % 2) options.interleaved[3] = {1, 1, 2};
        options.packed = true;
        const Bytes s = random_weave(rng);
        qrtest::StreamDecoder whole(options);
        ASSERT_TRUE(whole.decode(s)) << whole.error();
        options.rolling = true;
        Gatherer d(options);
        const bool ok = d.decode(s) && d.finish_rows();
        options.extent_only = true;
        qrtest::StreamDecoder extent(options);
        EXPECT_EQ(extent.decode(s), ok);
        EXPECT_EQ(extent.error(), d.error());
        if (!ok) {
            EXPECT_NE(d.error().find("which the head had left behind"), std::string::npos) << d.error();
            ++refused;
            continue;
        }
        ++decoded;
        EXPECT_FALSE(d.twice);
        ASSERT_EQ(d.packed_pages().size(), whole.packed_pages().size());
        ASSERT_EQ(extent.packed_pages().size(), whole.packed_pages().size());
        for (size_t k = 0; k < whole.packed_pages().size(); ++k) {
            const auto &want = whole.packed_pages()[k];
            ASSERT_EQ(d.packed_pages()[k].size(), want.size()) << "page " << k;
            for (const auto &[colour, plane] : want) {
                const qrtest::PackedPlane &got = d.packed_pages()[k].at(colour);
                EXPECT_TRUE(got.rows.empty());
                EXPECT_EQ(got.dots, plane.dots);
                EXPECT_EQ(got.collisions, plane.collisions);
                const Rows none;
                const Rows &handed = k < d.handed.size() && d.handed[k].count(colour) ? d.handed[k].at(colour) : none;
                EXPECT_EQ(handed, plane.rows) << "page " << k << " colour " << int(colour);
                const qrtest::PackedPlane &e = extent.packed_pages()[k].at(colour);
                EXPECT_TRUE(e.rows.empty());
                EXPECT_EQ(e.width, plane.width);
                EXPECT_EQ(e.first_row, plane.rows.empty() ? INT64_MAX : plane.rows.begin()->first);
                EXPECT_EQ(e.last_row, plane.rows.empty() ? INT64_MIN : plane.rows.rbegin()->first);
            }
        }
    }
    // Both kinds of stream were drawn.
    EXPECT_GT(refused, 20);
    EXPECT_GT(decoded, 100);
}

// A streaming reader hands on every command as a held one keeps it, places the same dots on the
// same pages (run-length commands a raster at a time), and holds only the open page.
TEST(StreamDecoder, StreamingHandsOnWhatAHeldDecoderKeeps)
{
    struct Streaming : qrtest::StreamDecoder {
        explicit Streaming(qrtest::DecoderOptions o) : StreamDecoder(o) {}
        std::vector<qrtest::StreamCommand> seen;
        std::vector<std::pair<size_t, std::map<uint8_t, qrtest::PackedPlane>>> pages;
        size_t most_held = 0;
        void reported(const qrtest::StreamCommand &c) override { seen.push_back(c); }
        bool page_done(size_t index) override
        {
            most_held = std::max(most_held, packed_pages().size());
            pages.emplace_back(index, packed_pages().back());
            return true;
        }
    };
    std::mt19937 rng(67);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        qrtest::DecoderOptions options;
        options.packed = true;
        options.dot_step = 1 + static_cast<int32_t>(rng() % 3);
        const Bytes s = cat({random_passes(rng), hex("0C")});
        qrtest::StreamDecoder held(options);
        options.streaming = true;
        Streaming streaming(options);
        ASSERT_TRUE(held.decode(s)) << held.error();
        ASSERT_TRUE(streaming.decode(s)) << streaming.error();
        EXPECT_TRUE(streaming.commands().empty());
        EXPECT_TRUE(streaming.heads().empty());
        EXPECT_TRUE(streaming.packed_pages().empty());
        EXPECT_EQ(streaming.most_held, 1u);
        EXPECT_EQ(streaming.command_count(), held.commands().size());
        ASSERT_EQ(streaming.seen.size(), held.commands().size());
        for (size_t k = 0; k < held.commands().size(); ++k) {
            EXPECT_EQ(streaming.seen[k].offset, held.commands()[k].offset);
            EXPECT_EQ(streaming.seen[k].length, held.commands()[k].length);
            EXPECT_EQ(streaming.seen[k].name + streaming.seen[k].text,
                      held.commands()[k].name + held.commands()[k].text);
        }
        ASSERT_EQ(streaming.page_count(), held.packed_pages().size());
        ASSERT_EQ(streaming.pages.size(), held.packed_pages().size());
        for (size_t k = 0; k < streaming.pages.size(); ++k) {
            EXPECT_EQ(streaming.pages[k].first, k);
            const auto &want = held.packed_pages()[k];
            const auto &got = streaming.pages[k].second;
            ASSERT_EQ(want.size(), got.size()) << "page " << k;
            for (const auto &[colour, plane] : want) {
                EXPECT_EQ(plane.rows, got.at(colour).rows);
                EXPECT_EQ(plane.dots, got.at(colour).dots);
                EXPECT_EQ(plane.collisions, got.at(colour).collisions);
            }
        }
    }
}

// With page bounds a dot beyond the printer's widest page (36 in) or a page whose dots span more
// than its longest (255,118 / 360 in) is refused at once, at the units ESC ( U states, or at 2400 an
// inch without it; the bound's last position and raster are taken.
TEST(StreamDecoder, PageBoundsAreThePrintersWidestAndLongestPage)
{
    const auto dot_at = [](uint32_t x) {
        return cat({hex("1B 28 24 04 00"), qrtest::ByteWriter().u32le(x).take(), hex("1B 69 00 00 01 01 00 01 00 80")});
    };
    const auto feed = [](uint32_t n) { return cat({hex("1B 28 76 04 00"), qrtest::ByteWriter().u32le(n).take()}); };
    const Bytes unit720 = hex("1B 28 55 05 00 02 02 02 A0 05"); // base 1440, 720 an inch
    struct Case {
        const char *name;
        Bytes stream;
        const char *error; // "" taken
    };
    const Case cases[] = {
        {"last position at 2400", dot_at(86399), ""},
        {"one beyond at 2400", dot_at(86400),
         "ESC i places a dot at position 86400, beyond the printer's widest page: 36 in, 86400 positions at 2400 an "
         "inch (no ESC ( U states the units) at byte 9"},
        {"last position at 720", cat({unit720, dot_at(25919)}), ""},
        {"one beyond at 720", cat({unit720, dot_at(25920)}),
         "beyond the printer's widest page: 36 in, 25920 positions at the 1440/2 an inch ESC ( U states"},
        {"longest page at 2400", cat({dot_at(0), feed(1700785), dot_at(0)}), ""},
        {"one raster longer at 2400", cat({dot_at(0), feed(1700786), dot_at(0)}),
         "the page's dots would span 1700787 rasters, more than the printer's longest page: 708.66 in, 1700786 "
         "rasters at 2400 an inch"},
        {"longest page at 720, upwards", cat({unit720, feed(510235), dot_at(0), feed(uint32_t(-510235)), dot_at(0)}),
         ""},
        {"one raster longer at 720, upwards",
         cat({unit720, feed(510236), dot_at(0), feed(uint32_t(-510236)), dot_at(0)}),
         "span 510237 rasters, more than the printer's longest page: 708.66 in, 510236 rasters at the 1440/2"},
        {"a new page starts again",
         cat({dot_at(0), feed(1700000), dot_at(0), hex("0C"), dot_at(0), feed(1700000), dot_at(0)}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::DecoderOptions o;
        o.packed = o.rolling = o.extent_only = o.page_bounds = true;
        qrtest::StreamDecoder d(o);
        EXPECT_EQ(d.decode(c.stream), c.error[0] == '\0') << d.error();
        EXPECT_NE(d.error().find(c.error), std::string::npos) << d.error();
        if (c.error[0] != '\0') {
            EXPECT_FALSE(d.truncated());
        }
    }
    // Without them the decoder keeps its old rule: dots from max_width on are dropped.
    qrtest::StreamDecoder plain;
    EXPECT_TRUE(plain.decode(dot_at(1u << 20))) << plain.error();
    EXPECT_EQ(plain.planes().at(0).dots, 0u);
}
