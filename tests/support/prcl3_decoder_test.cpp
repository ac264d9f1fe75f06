// The page-language decoder on streams typed byte by byte from the command layouts, on broken
// variants of them, on garbage, and on image objects coded by the library's RHV2 coder, its JPEG
// encoder and libjpeg's encoder.
#include "support/prcl3_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "output/jpeg_test_util.h"
#include "output/rhv2_codec.h"
#include "support/prcl3_job_writer.h"
#include "support/wire_text.h"

#ifdef QR_HAVE_JPEG8_DECODER
#include <jpeglib.h>
#endif

namespace {

using qrtest::Bytes;
using qrtest::Prcl3Decoder;
using qrtest::Prcl3Object;
using qrtest::Prcl3ObjectInput;
using qrtest::wire;

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One three-channel RHV2 block of 3 lines, 3 pixels wide, every plane line stored raw (7F and the
// three values). Pixel (x, y) is (10 y + x + 1, 40 + 10 y + x, 100 + 10 y + x).
const char *const kRhv2Block = "FF 00 03 01  00 00 00 03"
                               "  00 00 00 04  00 00 00 04  00 00 00 04"
                               "  00 00 00 04  00 00 00 04  00 00 00 04"
                               "  00 00 00 04  00 00 00 04  00 00 00 04"
                               "  7F 01 02 03  7F 28 29 2A  7F 64 65 66"
                               "  7F 0B 0C 0D  7F 32 33 34  7F 6E 6F 70"
                               "  7F 15 16 17  7F 3C 3D 3E  7F 78 79 7A";

// The parts of a small page-language job, as the command tables lay them out.
struct Parts {
    std::string header = "00 00 00 1B 01 \"@QJL 1284.4\" 0A \"@QJL     \" 0A 1B 40 1B 40"
                         " 1B 28 52 08 00 00 \"REMOTE1\" \"JS\" 04 00 00 00 00 00 1B 00 00 00";
    std::string start = "1B 40 1B 40 1B 40 1B 28 52 03 00 00 \"L3\"";
    // Form 1: B 0, W 0, D 1, Z 2, H 720, V 1440, F 4, S 0, L 0, X 1200, E 0, J 1.
    std::string quality = "1B 6D 00 29 \"qlty\" \"B:\" 00 \"W:\" 00 \"D:\" 01 \"Z:\" 02 \"H:\" 02 D0 \"V:\" 05 A0"
                          " \"F:\" 04 \"S:\" 00 \"L:\" 00 00 \"X:\" 04 B0 \"E:\" 00 00 \"J:\" 01";
    // D 1200, sheet 20 x 30, margins 1 and 2, print area 16 x 12, arrangement 2.
    std::string make = "1B 70 00 2B \"make\" \"D:\" 04 B0 \"M:\" 00 00 00 14 \"N:\" 00 00 00 1E"
                       " \"T:\" 00 00 00 01 \"L:\" 00 00 00 02 \"W:\" 00 00 00 10 \"H:\" 00 00 00 0C \"A:\" 02";
    // Object 0 at X 2, Y 4, 3 x 2, data from line J 3: the first data row lies above the area.
    std::string mkim = "1B 6F 00 26 \"mkim\" \"#:\" 00 00 \"D:\" 04 B0 \"X:\" 00 00 00 02 \"Y:\" 00 00 00 04"
                       " \"W:\" 00 00 00 03 \"H:\" 00 00 00 02 \"J:\" 00 00 00 03";
    std::string proc = "1B 70 00 00 \"proc\"";
    std::string data = std::string("1B 64 00 0E \"dsnd\" \"#:\" 00 00 \"S:\" 00 00 \"+:\" 00 00 00 50 ") + kRhv2Block;
    std::string close = "1B 64 00 0E \"dsnd\" \"#:\" 00 00 \"S:\" 00 01 \"+:\" 00 00 00 00";
    std::string endp = "1B 70 00 03 \"endp\" \"E:\" 01";
    std::string end = "1B 40";

    Bytes bytes() const
    {
        return cat({wire(header), wire(start), wire(quality), wire(make), wire(mkim), wire(proc), wire(data),
                    wire(close), wire(endp), wire(end)});
    }
};

TEST(Prcl3Decoder, DecodesAHandTypedJob)
{
    Prcl3Decoder d;
    ASSERT_TRUE(d.decode(Parts{}.bytes())) << d.error();
    EXPECT_EQ(d.page_language_entries(), 1);

    std::vector<std::string> names;
    for (const auto &c : d.prcl3()) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"qlty", "make", "mkim", "proc", "dsnd", "dsnd", "endp"}));
    EXPECT_EQ(d.commands().back().name, "ESC @");

    ASSERT_EQ(d.qualities().size(), 1u);
    const auto &q = d.qualities()[0];
    EXPECT_EQ(q.form, 1);
    EXPECT_EQ(q.direction, 1);
    EXPECT_EQ(q.dot_size, 2);
    EXPECT_EQ(q.horizontal_resolution, 720);
    EXPECT_EQ(q.vertical_resolution, 1440);
    EXPECT_EQ(q.halftone, 4);
    EXPECT_EQ(q.development_resolution, 1200);
    EXPECT_EQ(q.upper_skip, 1);

    ASSERT_EQ(d.pages().size(), 1u);
    const auto &page = d.pages()[0];
    EXPECT_EQ(page.make.denominator, 1200);
    EXPECT_EQ(page.make.sheet_width, 20u);
    EXPECT_EQ(page.make.sheet_height, 30u);
    EXPECT_EQ(page.make.top_margin, 1u);
    EXPECT_EQ(page.make.left_margin, 2u);
    EXPECT_EQ(page.make.arrangement, 2);
    EXPECT_TRUE(page.ended);
    EXPECT_EQ(page.eject, 1);
    ASSERT_EQ(page.objects.size(), 1u);
    const Prcl3Object &o = page.objects[0];
    EXPECT_EQ(o.coding, Prcl3Object::Coding::rhv2);
    EXPECT_EQ(o.chunks, 2u);
    EXPECT_EQ(o.rows, 3u);
    EXPECT_EQ(o.channels, 3u);
    EXPECT_TRUE(o.decoded);

    // The page is the make command's print area; data row r lies on line J + r and only the
    // area's lines 4 and 5 are printed.
    ASSERT_EQ(page.width, 16u);
    ASSERT_EQ(page.height, 12u);
    ASSERT_EQ(page.channels, 3u);
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 4 && y < 6;
            const int r = static_cast<int>(y) - 3, c = static_cast<int>(x) - 2;
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            EXPECT_EQ(page.at(x, y, 0), inside ? 10 * r + c + 1 : 255);
            EXPECT_EQ(page.at(x, y, 1), inside ? 40 + 10 * r + c : 255);
            EXPECT_EQ(page.at(x, y, 2), inside ? 100 + 10 * r + c : 255);
        }
}

TEST(Prcl3Decoder, RefusesBrokenStreams)
{
    struct Case {
        const char *name;
        void (*edit)(Parts &);
        const char *error; // a part of the message
    };
    const Case cases[] = {
        {"truncated command",
         [](Parts &p) { p.mkim.resize(p.mkim.size() - 6), p.proc = p.data = p.close = p.endp = p.end = ""; },
         "past the end"},
        {"wrong length", [](Parts &p) { p.mkim.replace(9, 2, "27"); }, "mkim with parameter length 39"},
        {"object outside the page", [](Parts &p) { p.make.replace(p.make.find("00 00 00 10"), 11, "00 00 00 04"); },
         "outside the page"},
        {"unknown command", [](Parts &p) { p.proc = "1B 70 00 00 \"prox\""; }, "unknown page-language command"},
        {"class letter", [](Parts &p) { p.proc = "1B 6F 00 00 \"proc\""; }, "proc in class 'o'"},
        {"parameter letter", [](Parts &p) { p.endp = "1B 70 00 03 \"endp\" \"F:\" 01"; }, "parameter E: expected"},
        {"data past the end",
         [](Parts &p) { p.data.replace(p.data.find("00 00 00 50"), 11, "00 00 10 50"), p.close = p.endp = p.end = ""; },
         "dsnd data past the end"},
        {"data of another object", [](Parts &p) { p.close.replace(p.close.find("00 00 \"S"), 5, "00 01"); },
         "dsnd of object 1"},
        {"status 2", [](Parts &p) { p.close.replace(p.close.find("00 01 \"+"), 5, "00 02"); }, "dsnd status 2"},
        {"data without proc", [](Parts &p) { p.proc = ""; }, "dsnd outside an image object"},
        {"page end inside an object", [](Parts &p) { p.close = ""; }, "endp inside the image object"},
        {"object outside a page", [](Parts &p) { p.make = ""; }, "image object outside a page"},
        {"page not ended", [](Parts &p) { p.endp = ""; }, "page language left inside a page"},
        {"no document end", [](Parts &p) { p.end = ""; }, "stream ends in the page language"},
        {"damaged RHV2 block", [](Parts &p) { p.data.replace(p.data.find("00 00 00 03"), 11, "00 00 00 02"); },
         "RHV2 block 0"},
        {"unknown image data", [](Parts &p) { p.data.replace(p.data.find("FF 00 03 01"), 11, "47 49 46 38"); },
         "neither JPEG nor RHV2"},
        {"stray byte", [](Parts &p) { p.proc += " 0C"; }, "is no page-language command"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parts p;
        c.edit(p);
        Prcl3Decoder d;
        EXPECT_FALSE(d.decode(p.bytes()));
        EXPECT_NE(d.error().find(c.error), std::string::npos) << d.error();
    }
}

// Every truncation and many single-byte changes of the job: each is decoded or refused, and
// nothing is read outside the stream (the sanitizer build watches).
TEST(Prcl3Decoder, SurvivesDamagedAndRandomStreams)
{
    qrtest::Prcl3Options small; // a damaged size may ask for a page of any size up to the limit
    small.max_page_bytes = 1 << 16;
    const Parts parts;
    const Bytes good = parts.bytes();
    const size_t inside = wire(parts.header).size() + wire(parts.start).size();
    for (size_t n = 0; n < good.size(); ++n) {
        Prcl3Decoder d(small);
        const bool ok = d.decode(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
        if (n >= inside) {
            EXPECT_FALSE(ok) << n;
        }
    }
    for (size_t k = 0; k < good.size(); ++k)
        for (const uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(good[k] ^ 0x01), uint8_t(good[k] + 0x40)}) {
            Bytes b = good;
            b[k] = v;
            Prcl3Decoder d(small);
            d.decode(b);
        }
    std::mt19937 rng(37);
    for (int round = 0; round < 200; ++round) {
        Bytes b = wire("1B 28 52 03 00 00 \"L3\"");
        const size_t n = rng() % 300;
        for (size_t k = 0; k < n; ++k) b.push_back(static_cast<uint8_t>(rng() % 4 == 0 ? 0x1B : rng()));
        Prcl3Decoder d(small);
        d.decode(b);
    }
}

TEST(Prcl3Decoder, ReadsTheQualityCommandWithThePhotoBlock)
{
    // The longer form after a photo set-up of gamma 100, adjustments -50, 10, 0, 0, 0, 0 and the
    // two tone values 4096 and 0.
    const Bytes s = wire("1B 28 52 03 00 00 \"L3\""
                         "1B 6D 00 41 \"qlty\" \"B:\" 03 \"W:\" 01 \"D:\" 00 \"Z:\" 02 \"H:\" 02 D0 \"V:\" 02 D0"
                         " \"F:\" 00 \"L:\" FF FF \"X:\" 02 D0 \"I:\" 00 00 00 05 \"G:\" 00 00 01 02 \"U:\" 00 00 00 07"
                         " \"P:\" 00 64 CE 0A 00 00 00 00 00 02 10 00 00 00"
                         "1B 40");
    Prcl3Decoder d;
    ASSERT_TRUE(d.decode(s)) << d.error();
    ASSERT_EQ(d.qualities().size(), 1u);
    const auto &q = d.qualities()[0];
    EXPECT_EQ(q.form, 2);
    EXPECT_EQ(q.black_white, 3);
    EXPECT_EQ(q.lut_id, 0xFFFF);
    EXPECT_EQ(q.intent, 5u);
    EXPECT_EQ(q.unit_number, 0x102u);
    EXPECT_EQ(q.cm_subtype, 7u);
    EXPECT_EQ(q.gamma, 100);
    EXPECT_EQ(q.adjustments[0], -50);
    EXPECT_EQ(q.adjustments[1], 10);
    EXPECT_EQ(q.tone_values, (std::vector<uint16_t>{4096, 0}));

    // A photo count that disagrees with the length.
    Bytes bad = s;
    bad[8 + 68] = 3; // the photo count's low byte
    Prcl3Decoder e;
    EXPECT_FALSE(e.decode(bad));
    EXPECT_NE(e.error().find("photo count 3"), std::string::npos) << e.error();
}

// The tone-table header with its data, a blank page left without its end (a pending blank sheet),
// and an aborted page: terminate, reset, the remote cut and a form feed.
TEST(Prcl3Decoder, ListsTheToneTableBlankPagesAndTheAbortSequence)
{
    const std::string make = "1B 70 00 2B \"make\" \"D:\" 01 68 \"M:\" FF FF FF FF \"N:\" FF FF FF FF"
                             " \"T:\" 00 00 00 00 \"L:\" 00 00 00 00 \"W:\" FF FF FF FF \"H:\" FF FF FF FF \"A:\" 02";
    const Bytes s = wire("11 11 11 1B 40 1B 28 52 03 00 00 \"L3\""
                         "1B 6D 00 0A \"slut\" \"I:\" 00 01 \"+:\" 00 00 00 03 AA BB CC" +
                         make + make +
                         "1B 70 00 03 \"term\" \"E:\" 00"
                         "1B 40 1B 28 52 08 00 00 \"REMOTE1\" \"AC\" 02 00 00 41 1B 00 00 00 0C");
    Prcl3Decoder d;
    ASSERT_TRUE(d.decode(s)) << d.error();
    EXPECT_EQ(d.commands()[0].name, "DC1");
    ASSERT_EQ(d.tone_tables().size(), 1u);
    EXPECT_EQ(d.tone_tables()[0], wire("AA BB CC"));
    ASSERT_EQ(d.pages().size(), 2u);
    EXPECT_FALSE(d.pages()[0].ended || d.pages()[0].terminated);
    EXPECT_TRUE(d.pages()[1].terminated);
    EXPECT_EQ(d.pages()[1].eject, 0);
    EXPECT_TRUE(d.pages()[1].pixels.empty());
    EXPECT_EQ(d.commands().back().name, "FF");
}

TEST(Prcl3Decoder, SummarisesThePagePrinterMode)
{
    // Mode switch, the set-up group with raw values, one text-form command, LF FF, mode end.
    const Bytes s = wire("1B 28 52 05 00 00 \"PAGE\""
                         "1D \"2mw{E\" 03 04 1D \"1di{E\" 01 1D \"1ds{E\" 02 1D \"4inkd{E\" 00 00 04 00"
                         "1D \"7;0;2;3cam{E\" 0A 01 02 03 FE FD FC 1D \"0lbdI\" 0A 0C 1B 01");
    Prcl3Decoder d;
    ASSERT_TRUE(d.decode(s)) << d.error();
    const auto &pp = d.page_printer();
    EXPECT_EQ(pp.mode_switches, 1);
    EXPECT_EQ(pp.mode_ends, 1);
    EXPECT_EQ(pp.line_feeds, 1);
    EXPECT_EQ(pp.form_feeds, 1);
    ASSERT_EQ(pp.gs.size(), 6u);
    std::vector<std::string> names;
    std::vector<size_t> lengths;
    for (size_t k = 0; k < 5; ++k) lengths.push_back(pp.gs[k + 1].offset - pp.gs[k].offset);
    for (const auto &g : pp.gs) names.push_back(g.name);
    EXPECT_EQ(names, (std::vector<std::string>{"mw", "di", "ds", "inkd", "cam", "lbd"}));
    EXPECT_EQ(lengths, (std::vector<size_t>{8, 7, 7, 12, 20}));
    EXPECT_EQ(pp.gs[3].values, wire("00 00 04 00"));
    EXPECT_EQ(pp.gs[4].values, wire("0A 01 02 03 FE FD FC"));

    Prcl3Decoder e;
    EXPECT_FALSE(e.decode(wire("1B 28 52 05 00 00 \"PAGE\" 1D \"4inkd{E\" 00 00")));
    EXPECT_NE(e.error().find("GS values past the end"), std::string::npos) << e.error();
}

// Every cut of a page-language job is a stream stopped short (inside a command, inside a page or
// the page language, or before the remote-mode block with JE that answers the job's JS); the whole
// job is not, nor a job whose blank page the page language's end closes. The page-printer mode
// ends its pages with form feeds.
TEST(Prcl3Decoder, TellsAStreamCutShortFromAWholeJob)
{
    // The remote-mode block after the reset that leaves the page language (or after the page-printer
    // mode's end), as the library sends it: a second reset there would begin a job.
    const std::string trailer = " 1B 28 52 08 00 00 \"REMOTE1\" \"LD\" 00 00 \"JE\" 01 00 00 1B 00 00 00";
    const Parts parts;
    const Bytes job = cat({parts.bytes(), wire(trailer)});
    for (size_t n = 1; n <= job.size(); ++n) {
        Prcl3Decoder d;
        const bool ok = d.decode(Bytes(job.begin(), job.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_EQ(n < job.size(), d.truncated()) << n << ": " << d.truncation();
        if (!ok) {
            EXPECT_EQ(d.truncation(), d.error()) << n;
        }
    }
    const std::string page_printer = "1B 28 52 05 00 00 \"PAGE\" 1D \"0lbdI\" 0A 0C 1B 01";
    struct Case {
        const char *name;
        Bytes stream;
        std::string truncation;
    };
    const Case cases[] = {
        {"without the trailer", parts.bytes(), "the stream ends without its job trailer"},
        {"a blank page closed by the language's end",
         cat({wire(parts.header), wire(parts.start), wire(parts.make), wire(parts.end), wire(trailer)}), ""},
        {"inside the page", cat({wire(parts.header), wire(parts.start), wire(parts.make), wire(parts.mkim)}),
         "stream ends inside image object at byte " +
             std::to_string(wire(parts.header).size() + wire(parts.start).size() + wire(parts.make).size()) +
             " at byte " +
             std::to_string(cat({wire(parts.header), wire(parts.start), wire(parts.make), wire(parts.mkim)}).size())},
        {"page printer", cat({wire(parts.header), wire(page_printer), wire(trailer)}), ""},
        {"page printer without its form feed",
         cat({wire(parts.header), wire("1B 28 52 05 00 00 \"PAGE\" 1D \"0lbdI\"")}), "the stream ends inside page 1"},
        {"a malformed page-language command",
         cat({wire(parts.header), wire(parts.start), wire("1B 6D 00 00 \"abcd\"")}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prcl3Decoder d;
        d.decode(c.stream);
        EXPECT_EQ(c.truncation, d.truncation());
    }
}

Bytes Rhv2Block(unsigned type, const Bytes &pixels, uint32_t width, int lines, int stride)
{
    Bytes obj(static_cast<size_t>(Rhv2GetRhv2BufSize(0, static_cast<int>(type), width, lines, stride)));
    Bytes work(static_cast<size_t>(Rhv2GetWorkBufSize(static_cast<int>(type), width, lines)));
    int len = 0;
    EXPECT_EQ(Rhv2CompDecomp(0, type, width, lines, stride, pixels.data(), obj.data(), work.data(), &len), 0);
    obj.resize(static_cast<size_t>(len));
    return obj;
}

// Strips coded by the library's coder, one block per 8 lines, for each codec type: the page holds
// the pixels exactly (three-channel input keeps the first three bytes of each 4-byte pixel).
TEST(Prcl3Decoder, PlacesRhv2ObjectsOfEveryChannelCount)
{
    std::mt19937 rng(5);
    for (const unsigned type : {0u, 1u, 2u}) {
        SCOPED_TRACE(type);
        const unsigned bpp = type == 0 ? 1 : type == 1 ? 4 : 3;
        const unsigned channels = type == 0 ? 1 : type == 1 ? 4 : 3;
        const uint32_t w = 13;
        const int rows = 20, stride = 13 * 4;
        Bytes px(static_cast<size_t>(rows) * stride);
        for (auto &v : px) v = static_cast<uint8_t>(rng() % 5 == 0 ? rng() : 200);
        Prcl3ObjectInput o{5, 7, w, rows, 7, {}};
        for (int y = 0; y < rows; y += 8)
            o.chunks.push_back(
                Rhv2Block(type, Bytes(px.begin() + y * stride, px.end()), w, std::min(8, rows - y), stride));
        o.chunks.push_back({});
        Prcl3Decoder d;
        ASSERT_TRUE(d.decode(qrtest::Prcl3Job(30, 40, {o}))) << d.error();
        const auto &page = d.pages().at(0);
        ASSERT_EQ(page.channels, channels);
        EXPECT_EQ(page.objects.at(0).chunks, 4u);
        for (uint32_t y = 0; y < rows; ++y)
            for (uint32_t x = 0; x < w; ++x)
                for (unsigned c = 0; c < channels; ++c)
                    ASSERT_EQ(page.at(5 + x, 7 + y, c), px[y * stride + x * bpp + c]) << x << " " << y << " " << c;
        EXPECT_EQ(page.at(4, 7, 0), qrtest::Paper(channels));
        EXPECT_EQ(page.at(5, 6, 0), qrtest::Paper(channels));
    }
}

TEST(Prcl3Decoder, RefusesObjectsOfDifferentChannelsOnOnePage)
{
    const Bytes grey(16, 7);
    Prcl3ObjectInput a{0, 0, 4, 4, 0, {Rhv2Block(0, grey, 4, 4, 4), {}}};
    Prcl3ObjectInput b{0, 4, 3, 3, 4, {wire(kRhv2Block), {}}};
    Prcl3Decoder d;
    EXPECT_FALSE(d.decode(qrtest::Prcl3Job(8, 8, {a, b})));
    EXPECT_NE(d.error().find("channels on one page"), std::string::npos) << d.error();
}

// Sizes an object and its data declare are checked against the page and the bytes present before
// anything is allocated for them: an object no page image could hold, or one outside its bounded
// page, is refused at its first data chunk, before a block of zero lines sizes a row as wide as
// the object; a JPEG frame larger than its data could code is refused before a decoder allocates
// its samples.
TEST(Prcl3Decoder, RefusesDeclaredSizesBeforeAllocating)
{
    constexpr uint32_t kUnbounded = 0xFFFFFFFFu;
    const Bytes noLines = wire("FF 00 01 00  00 00 00 00"); // one channel, no lines
    // Grey, 4000 x 4000 (250,000 blocks), then the scan header and two bytes of scan data.
    const Bytes frame = wire("FF D8  FF C0 00 0B 08 0F A0 0F A0 01 01 11 00  FF DA 00 08 01 01 00 00 3F 00  00 00");
    struct Case {
        const char *name;
        uint32_t area_w, area_h;
        Prcl3ObjectInput object;
        const char *error;
    };
    const Case cases[] = {
        {"wider than any page",
         kUnbounded,
         kUnbounded,
         {0, 0, 687865862, 2, 0, {noLines, {}}},
         "image object at byte 59 (0, 0, 687865862 x 2) larger than a page may be at byte 113"},
        {"outside its page",
         100,
         100,
         {0, 0, 50, 200, 0, {noLines, {}}},
         "image object at byte 59 (0, 0, 50 x 200) outside the page of 100 x 100 at byte 113"},
        {"a frame its data cannot hold",
         kUnbounded,
         kUnbounded,
         {0, 0, 4000, 4000, 0, {frame, {}}},
         "JPEG frame of 4000 x 4000 in the object at byte 59 larger than its 27 data bytes can hold"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Prcl3Decoder d;
        EXPECT_FALSE(d.decode(qrtest::Prcl3Job(c.area_w, c.area_h, {c.object})));
        EXPECT_NE(d.error().find(c.error), std::string::npos) << d.error();
    }
}

// The library's 8-bit band JPEG stream, with its own colour-matrix segment, split over chunks.
TEST(Prcl3Decoder, DecodesTheBandJpegStream)
{
    const int w = 40, h = 16, stride = w * 4;
    const Bytes px = jpegtest::MakeImage(jpegtest::Pattern::Ramp, w, h, stride, 4);
    const Bytes stream = jpegtest::Encode(px, w, h, stride, jpegtest::SenderParams(false));
    const size_t cut = stream.size() / 3;
    Prcl3ObjectInput o{2, 3, w, h, 3, {}};
    o.chunks = {Bytes(stream.begin(), stream.begin() + cut), Bytes(stream.begin() + cut, stream.end() - 32),
                Bytes(stream.end() - 32, stream.end())};
    const Bytes job = qrtest::Prcl3Job(50, 20, {o});

    Prcl3Decoder none; // no JPEG decoder given: the object is listed, not decoded
    ASSERT_TRUE(none.decode(job)) << none.error();
    EXPECT_FALSE(none.pages().at(0).objects.at(0).decoded);
    EXPECT_FALSE(none.pages().at(0).complete);
    EXPECT_EQ(none.pages().at(0).objects.at(0).precision, 8u);

#ifndef QR_HAVE_JPEG8_DECODER
    GTEST_SKIP() << "no 8-bit JPEG decoder on this target";
#endif
    qrtest::Prcl3Options opt;
    opt.jpeg8 = &qrtest::DecodeJpeg8;
    Prcl3Decoder d(opt);
    ASSERT_TRUE(d.decode(job)) << d.error();
    const auto &page = d.pages().at(0);
    ASSERT_TRUE(page.complete);
    ASSERT_EQ(page.channels, 3u);
    const int worst = qrtest::Prcl3WorstDifference(page, 2, 3, px, w, h, stride, 4);
    EXPECT_LE(worst, 4);
    EXPECT_EQ(page.at(1, 3, 0), 255);
    EXPECT_EQ(page.at(42, 3, 0), 255);

    // A JPEG object whose stream is cut inside its scan is refused by the decoder.
    Prcl3ObjectInput cutShort = o;
    cutShort.chunks = {Bytes(stream.begin(), stream.begin() + cut)};
    Prcl3Decoder e(opt);
    EXPECT_FALSE(e.decode(qrtest::Prcl3Job(50, 20, {cutShort})));
}

#ifdef QR_HAVE_JPEG8_DECODER
// A plain JFIF stream from libjpeg's encoder (no colour-matrix segment) in one chunk.
Bytes LibjpegEncode(const Bytes &rgb, int w, int h)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(cinfo.next_scanline) * w * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes b(out, out + size);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return b;
}
#endif

TEST(Prcl3Decoder, DecodesALibjpegStream)
{
#ifndef QR_HAVE_JPEG8_DECODER
    GTEST_SKIP() << "no 8-bit JPEG decoder on this target";
#else
    const int w = 24, h = 9;
    Bytes rgb(static_cast<size_t>(w) * h * 3);
    for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = static_cast<uint8_t>(k % 3 == 0 ? 200 : k % 3 == 1 ? 100 : 50);
    Prcl3ObjectInput o{0, 1, 20, 9, 1, {LibjpegEncode(rgb, w, h)}};
    qrtest::Prcl3Options opt;
    opt.jpeg8 = &qrtest::DecodeJpeg8;
    Prcl3Decoder d(opt);
    ASSERT_TRUE(d.decode(qrtest::Prcl3Job(20, 10, {o}))) << d.error();
    const auto &page = d.pages().at(0);
    ASSERT_TRUE(page.complete);
    for (uint32_t y = 1; y < 10; ++y)
        for (uint32_t x = 0; x < 20; ++x) {
            EXPECT_NEAR(page.at(x, y, 0), 200, 3);
            EXPECT_NEAR(page.at(x, y, 1), 100, 3);
            EXPECT_NEAR(page.at(x, y, 2), 50, 3);
        }
    EXPECT_EQ(page.at(0, 0, 1), 255);
#endif
}

// A streaming decoder that draws every page it hands on again from the stream, row by row.
class RedrawingDecoder : public Prcl3Decoder {
public:
    // Draws the first `rows` rows of every page.
    RedrawingDecoder(const Bytes &stream, uint32_t rows = UINT32_MAX)
        : Prcl3Decoder(Streaming()),
          stream_(stream),
          rows_(rows)
    {}
    struct Drawn {
        size_t index;
        uint32_t width, height;
        unsigned channels;
        std::vector<uint8_t> pixels;
    };
    std::vector<Drawn> drawn;

protected:
    bool page_complete(size_t index, const qrtest::Prcl3Page &page) override
    {
        Drawn d{index, page.width, page.height, page.channels, {}};
        const size_t row = size_t(page.width) * page.channels;
        qrtest::Prcl3PageRows rows(page, stream_.data(), stream_.size(), Streaming());
        const uint32_t height = std::min(page.height, rows_);
        d.pixels.resize(row * height);
        for (uint32_t y = 0; y < height; ++y) {
            std::string why;
            EXPECT_TRUE(rows.row(y, d.pixels.data() + y * row, &why)) << why;
        }
        EXPECT_TRUE(page.pixels.empty()) << "a streaming decoder composes no page";
        drawn.push_back(std::move(d));
        return true;
    }

private:
    static qrtest::Prcl3Options Streaming()
    {
        qrtest::Prcl3Options opt;
        opt.streaming = true;
        return opt;
    }
    const Bytes &stream_;
    uint32_t rows_;
};

// Pages drawn row by row from the stream equal the pages the decoder composes whole, on seeded
// random pages of overlapping objects whose data starts above their printing area, in one to four
// channels; the streaming decoder keeps only the latest page.
TEST(Prcl3Decoder, PagesDrawnRowByRowEqualTheComposedPages)
{
    std::mt19937 rng(11);
    const auto pick = [&](uint32_t lo, uint32_t hi) { return lo + static_cast<uint32_t>(rng() % (hi - lo + 1)); };
    Bytes stream;
    for (int page = 0; page < 12; ++page) {
        const unsigned type = page % 3;
        const uint32_t area_w = pick(20, 60), area_h = pick(20, 60);
        std::vector<Prcl3ObjectInput> objects(pick(0, 5));
        for (Prcl3ObjectInput &o : objects) {
            o.width = pick(1, area_w);
            o.height = pick(1, area_h);
            o.x = pick(0, area_w - o.width);
            o.y = pick(0, area_h - o.height);
            o.data_y = o.y - std::min(o.y, pick(0, 3));
            const uint32_t width = std::max<uint32_t>(o.width, 3), stride = width * 4;
            const int rows = static_cast<int>(o.y - o.data_y + o.height);
            Bytes px(size_t(rows) * stride);
            for (auto &v : px) v = static_cast<uint8_t>(rng());
            for (int y = 0; y < rows; y += 8)
                o.chunks.push_back(Rhv2Block(type, Bytes(px.begin() + size_t(y) * stride, px.end()), width,
                                             std::min(8, rows - y), static_cast<int>(stride)));
            o.chunks.push_back({});
        }
        const Bytes one = qrtest::Prcl3Job(area_w, area_h, objects);
        stream.insert(stream.end(), one.begin(), one.end());
    }
    Prcl3Decoder whole;
    ASSERT_TRUE(whole.decode(stream)) << whole.error();
    RedrawingDecoder rows(stream);
    ASSERT_TRUE(rows.decode(stream)) << rows.error();
    ASSERT_EQ(rows.drawn.size(), whole.pages().size());
    EXPECT_EQ(rows.pages().size(), 1u);
    EXPECT_TRUE(rows.prcl3().empty());
    for (size_t k = 0; k < rows.drawn.size(); ++k) {
        SCOPED_TRACE(k);
        const auto &want = whole.pages()[k];
        const auto &got = rows.drawn[k];
        EXPECT_EQ(got.index, k);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.channels, want.channels);
        EXPECT_TRUE(got.pixels == want.pixels);
    }
}

// The streaming decoder bounds a page by the printer's widest and longest page at the page's own
// units (make's D, 360 an inch in these jobs: 12,960 x 255,118) in place of the page-image size: an
// A1 page at 600 an inch, more than the held decoder admits, is taken.
TEST(Prcl3Decoder, StreamingBoundsPagesByThePrintersWidestAndLongest)
{
    const Bytes grey(16 * 8, 9);
    const Prcl3ObjectInput object{0, 0, 16, 8, 0, {Rhv2Block(0, grey, 16, 8, 16), {}}};
    struct Case {
        uint32_t area_w, area_h;
        const char *error; // "" taken
    };
    const Case cases[] = {
        {12960, 100, ""},
        {12961, 100, "(0, 0, 16 x 8) wider than the printer's widest page: 36 in, 12960 pixels at 360 an inch"},
        {100, 255118, ""},
        {100, 255119, "longer than the printer's longest page: 708.66 in, 255118 lines at 360 an inch"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.area_w) + " x " + std::to_string(c.area_h));
        const Bytes stream = qrtest::Prcl3Job(c.area_w, c.area_h, {object});
        RedrawingDecoder d(stream, 1);
        EXPECT_EQ(d.decode(stream), c.error[0] == '\0') << d.error();
        EXPECT_NE(d.error().find(c.error), std::string::npos) << d.error();
    }
    // A1 at 600 an inch: make's D is 600.
    Bytes a1 = qrtest::Prcl3Job(14040, 19860, {object});
    a1[8 + 10] = 0x02, a1[8 + 11] = 0x58;
    Prcl3Decoder held;
    EXPECT_FALSE(held.decode(a1));
    EXPECT_NE(held.error().find("larger than a page may be"), std::string::npos) << held.error();
    RedrawingDecoder d(a1, 9);
    ASSERT_TRUE(d.decode(a1)) << d.error();
    ASSERT_EQ(d.drawn.size(), 1u);
    EXPECT_EQ(d.drawn[0].pixels[0], 9);
    EXPECT_EQ(d.drawn[0].pixels[16], 255);
    EXPECT_EQ(d.drawn[0].pixels[size_t(8) * 14040], 255);
}

// Blank paper on a four-channel page is no ink (0 in every channel), as on a grey or RGB page it is
// white (255): a page of 6 x 4 with one four-channel object of 3 x 1 at (2, 1), typed byte by byte,
// composed whole and drawn row by row.
TEST(Prcl3Decoder, BlankPaperOfAFourChannelPageIsNoInk)
{
    Parts p;
    p.make = "1B 70 00 2B \"make\" \"D:\" 04 B0 \"M:\" 00 00 00 06 \"N:\" 00 00 00 04"
             " \"T:\" 00 00 00 00 \"L:\" 00 00 00 00 \"W:\" 00 00 00 06 \"H:\" 00 00 00 04 \"A:\" 02";
    p.mkim = "1B 6F 00 26 \"mkim\" \"#:\" 00 00 \"D:\" 04 B0 \"X:\" 00 00 00 02 \"Y:\" 00 00 00 01"
             " \"W:\" 00 00 00 03 \"H:\" 00 00 00 01 \"J:\" 00 00 00 01";
    // One line of four channels, 3 pixels, every plane line raw: pixel x is (10 + x, 20 + x, 30 + x, 40 + x).
    p.data = "1B 64 00 0E \"dsnd\" \"#:\" 00 00 \"S:\" 00 00 \"+:\" 00 00 00 28"
             " FF 00 04 00  00 00 00 01  00 00 00 04  00 00 00 04  00 00 00 04  00 00 00 04"
             " 7F 0A 0B 0C  7F 14 15 16  7F 1E 1F 20  7F 28 29 2A";
    const Bytes stream = p.bytes();
    Prcl3Decoder whole;
    ASSERT_TRUE(whole.decode(stream)) << whole.error();
    RedrawingDecoder rows(stream);
    ASSERT_TRUE(rows.decode(stream)) << rows.error();
    ASSERT_EQ(whole.pages().size(), 1u);
    ASSERT_EQ(rows.drawn.size(), 1u);
    const qrtest::Prcl3Page &page = whole.pages()[0];
    ASSERT_EQ(page.width, 6u);
    ASSERT_EQ(page.height, 4u);
    ASSERT_EQ(page.channels, 4u);
    EXPECT_TRUE(rows.drawn[0].pixels == page.pixels);
    int wrong = 0;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 6; ++x)
            for (unsigned c = 0; c < 4; ++c) {
                const bool inside = y == 1 && x >= 2 && x < 5;
                const int want = inside ? static_cast<int>(10 * (c + 1) + x - 2) : 0;
                if (page.at(x, y, c) != want && ++wrong <= 4)
                    ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << ": " << int(page.at(x, y, c))
                                  << ", want " << want;
            }
    EXPECT_EQ(wrong, 0) << "channel values wrong";
}

// An object's data fills its printing area: its rows run from line J (at or above the area's top)
// to the area's last line; a JPEG frame's line count is those rows. Objects their data do not fill,
// typed byte by byte, are refused, naming the object: the page must not show paper the sender never
// coded. The hand-typed job's own object (rows from above its area to its last line) is decoded.
TEST(Prcl3Decoder, RefusesObjectsTheirDataDoNotFill)
{
    const auto be32 = [](uint32_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%02X %02X %02X %02X", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        return std::string(text);
    };
    // A JPEG header up to its scan: one 8-bit component, `lines` x `width`. The object is refused
    // before any scan data is needed.
    const auto jpeg = [](unsigned lines, unsigned width) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "1B 64 00 0E \"dsnd\" \"#:\" 00 00 \"S:\" 00 00 \"+:\" 00 00 00 19"
                      " FF D8 FF C0 00 0B 08 %02X %02X %02X %02X 01 00 11 00 FF DA 00 08 01 00 00 00 3F 00",
                      lines >> 8, lines & 0xFF, width >> 8, width & 0xFF);
        return std::string(text);
    };
    struct Case {
        const char *name;
        uint32_t y, width, height, data_y; // X is 2
        std::string data;                  // "": the hand-typed job's 3 x 3 RHV2 block
        const char *error;                 // "": decoded
    };
    const Case cases[] = {
        {"rows from above the area to its end", 4, 3, 2, 3, "", ""},
        {"3 rows for 100,000 lines", 4, 3, 100000, 4, "",
         "image object at byte 170 (2, 4, 3 x 100000) is not filled by its data: 3 rows from line 4 for its lines 4 "
         "to 100003"},
        {"3 rows for 16 lines", 4, 3, 16, 4, "", "(2, 4, 3 x 16) is not filled by its data: 3 rows from line 4"},
        {"rows running on below the area", 4, 3, 2, 4, "", "3 rows from line 4 for its lines 4 to 5"},
        {"rows from below the area's top", 4, 3, 3, 5, "", "3 rows from line 5 for its lines 4 to 6"},
        {"a JPEG frame of 8 lines for 100,000", 4, 16, 100000, 4, jpeg(8, 16),
         "(2, 4, 16 x 100000) is not filled by its data: 8 rows from line 4 for its lines 4 to 100003"},
        {"a JPEG frame of 8 lines for 4", 4, 8, 4, 4, jpeg(8, 8), "8 rows from line 4 for its lines 4 to 7"},
        {"a JPEG frame of 8 lines for 16", 4, 32, 16, 4, jpeg(8, 32), "8 rows from line 4 for its lines 4 to 19"},
        {"a JPEG frame for an object of 0 x 0", 4, 0, 0, 4, jpeg(8, 8),
         "image object at byte 170 (2, 4, 0 x 0) carries data but has no area"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Parts p;
        p.make = "1B 70 00 2B \"make\" \"D:\" 04 B0 \"M:\" 00 00 00 40 \"N:\" " + be32(100010) +
                 " \"T:\" 00 00 00 00 \"L:\" 00 00 00 00 \"W:\" 00 00 00 40 \"H:\" " + be32(100010) + " \"A:\" 02";
        p.mkim = "1B 6F 00 26 \"mkim\" \"#:\" 00 00 \"D:\" 04 B0 \"X:\" 00 00 00 02 \"Y:\" " + be32(c.y) + " \"W:\" " +
                 be32(c.width) + " \"H:\" " + be32(c.height) + " \"J:\" " + be32(c.data_y);
        if (!c.data.empty()) p.data = c.data;
        Prcl3Decoder d;
        EXPECT_EQ(d.decode(p.bytes()), c.error[0] == '\0') << d.error();
        EXPECT_NE(d.error().find(c.error), std::string::npos) << d.error();
    }
}

} // namespace
