// Writes small printer streams that ask much of a stream decoder, byte by byte from the command
// layouts, for the tools' failure tests (tool_failures.sh runs qrdecode on them under a memory
// limit):
//   hostile_streams NAME FILE
//   a1         a page-language A1 page at 600 an inch (14,040 x 19,860) holding one 16 x 8 object
//   pages4     four page-language pages of 9,000 x 9,000 at 600 an inch, one 16 x 8 object each
//   pages12    twelve of them
//   wide       a dot, a feed of 1,048,000 rasters, horizontal position 1,048,575 and a second dot
//   feeds      a dot and a mebibyte of form feeds
//   returns    a dot and two mebibytes of carriage returns
//   dense      one run-length raster command of 1,800 rasters, each 36 in of large dots at 2400 an
//              inch (about 600 KB coded, 39 MB of dots)
//   tall       a dot at position 86,399 (the widest page's last at 2400 an inch), a feed of 20,000
//              rasters and a second dot: a picture of 86,400 x 20,001
//   longest    the same with a feed of 1,700,000 rasters (a 36 x 708 in page at 2400 an inch)
//   pitch      ESC ( D spacing the nozzle rows 255 units apart and one raster command of 660 rows
//              (700 bytes), its first and last with a dot at position 86,399: a picture of 86,400 x
//              168,046
//   fine       ESC ( U of base 65,535 (a unit of 1/65,535 in, finer than the printer's finest,
//              1/5,760 in), a dot at position 1,000,000 and a feed of 1,000,000 rasters
//   pl-fine    a page-language page at make's D of 65,535 holding one 16 x 8 object at (1,000,000,
//              1,000,000)
// and streams whose pictures are mostly white rows, drawn as runs of rows (not hostile):
//   sparse     dots of colours 0 and 1 at 2400 an inch, rows 1, 2, 3 and hundreds apart, each
//              colour's first and last dot rows inside the page's span: a picture of 1,601 x 3,612
//   pl-sparse  a page-language page of 400 x 3,000 at 600 an inch holding one 16 x 8 object at row
//              2,000
//   a0plus     two pages of the sample model's largest named paper size (A0+, 35.75 x 50.63 in) at
//              its finest mode, 1200 x 1200, in its eight inks (codes 0, 1, 2, 3, 4, 5, 7, 11): a dot
//              of each at the first position of the page's first raster and at the widest page's
//              last position (36 in) of its last: pictures of 43,200 x 60,760
//   narrow     a dot of each of 20 colours at position 0 and one 1,000,000 rasters below: pictures
//              one position wide
#include <cstdio>
#include <cstring>
#include <string>

#include "output/rhv2_codec.h"
#include "support/byte_writer.h"
#include "support/wire_text.h"

namespace {

using qrtest::Bytes;
using qrtest::ByteWriter;
using qrtest::wire;

// A 16 x 8 RGB object of one grey, coded by the library's object writer.
Bytes Rhv2Object()
{
    constexpr unsigned kType = RHV2_TYPE_THREE;
    constexpr unsigned kWidth = 16;
    constexpr int kLines = 8, kStride = kWidth * 4;
    Bytes pixels(size_t(kStride) * kLines, 0x80);
    Bytes obj(static_cast<size_t>(Rhv2GetRhv2BufSize(0, kType, kWidth, kLines, kStride)));
    Bytes work(static_cast<size_t>(Rhv2GetWorkBufSize(kType, kWidth, kLines)));
    int len = 0;
    if (Rhv2CompDecomp(0, kType, kWidth, kLines, kStride, pixels.data(), obj.data(), work.data(), &len) != 0) return {};
    obj.resize(static_cast<size_t>(len));
    return obj;
}

// Page-language pages of width x height at `units` an inch, each with the object at (x, y).
Bytes Pages(int count, uint32_t width, uint32_t height, uint16_t units = 600, uint32_t x = 100, uint32_t y = 100)
{
    const Bytes object = Rhv2Object();
    ByteWriter b;
    b.bytes(wire("1B 28 52 03 00 00 \"L3\""));
    for (int k = 0; k < count; ++k) {
        b.bytes(wire("1B 70 00 2B \"make\" \"D:\"")).u16be(units);
        b.text("M:").u32be(width).text("N:").u32be(height).text("T:").u32be(0).text("L:").u32be(0);
        b.text("W:").u32be(width).text("H:").u32be(height).text("A:").u8(2);
        b.bytes(wire("1B 6F 00 26 \"mkim\" \"#:\" 00 00 \"D:\"")).u16be(units);
        b.text("X:").u32be(x).text("Y:").u32be(y).text("W:").u32be(16).text("H:").u32be(8);
        b.text("J:").u32be(y);
        b.bytes(wire("1B 70 00 00 \"proc\""));
        b.bytes(wire("1B 64 00 0E \"dsnd\" \"#:\" 00 00 \"S:\" 00 00"));
        b.text("+:").u32be(static_cast<uint32_t>(object.size()));
        b.bytes(object);
        b.bytes(wire("1B 64 00 0E \"dsnd\" \"#:\" 00 00 \"S:\" 00 01 \"+:\" 00 00 00 00"));
        b.bytes(wire("1B 70 00 03 \"endp\" \"E:\" 01"));
    }
    // Out of the page language, and the job's trailer: a remote-mode block that ends the job.
    b.bytes(wire("1B 40 1B 28 52 08 00 00 \"REMOTE1\" \"LD\" 00 00 1B 00 00 00"));
    return b.take();
}

// ESC i: colour, mode, bits, bytes a raster, rasters.
void Raster(ByteWriter &b, int mode, int bits, uint16_t bytes, uint16_t rasters, uint8_t colour = 0)
{
    b.bytes(wire("1B 69")).u8(colour).u8(static_cast<uint8_t>(mode)).u8(static_cast<uint8_t>(bits));
    b.u16le(bytes).u16le(rasters);
}

void Dot(ByteWriter &b)
{
    Raster(b, 0, 1, 1, 1);
    b.u8(0x80);
}

Bytes Make(const std::string &name)
{
    if (name == "a1") return Pages(1, 14040, 19860);
    if (name == "pages4") return Pages(4, 9000, 9000);
    if (name == "pages12") return Pages(12, 9000, 9000);
    if (name == "pl-sparse") return Pages(1, 400, 3000, 600, 100, 2000);
    ByteWriter b;
    if (name == "wide") {
        Dot(b);
        b.bytes(wire("1B 28 76 04 00")).u32le(1048000);
        b.bytes(wire("1B 28 24 04 00")).u32le(1048575);
        Dot(b);
        b.u8(0x0D);
    } else if (name == "tall" || name == "longest") {
        b.bytes(wire("1B 28 24 04 00")).u32le(86399);
        Dot(b);
        b.bytes(wire("1B 28 76 04 00")).u32le(name == "tall" ? 20000 : 1700000);
        Dot(b);
        b.u8(0x0D).u8(0x0C);
    } else if (name == "pitch") {
        b.bytes(wire("1B 28 55 05 00 01 01 01 60 09")); // 2400 an inch
        b.bytes(wire("1B 28 44 04 00 60 09 FF 01"));    // rows 255/2400 in apart, dots 1/2400 in
        b.bytes(wire("1B 28 24 04 00")).u32le(86392);
        Raster(b, 0, 1, 1, 660);
        b.u8(0x01).bytes(Bytes(658, 0x00)).u8(0x01); // the eighth dot of the first and the last row
        b.u8(0x0D).u8(0x0C);
    } else if (name == "fine") {
        b.bytes(wire("1B 28 55 05 00 01 01 01 FF FF")); // 65,535 an inch
        b.bytes(wire("1B 28 24 04 00")).u32le(1000000);
        Dot(b);
        b.bytes(wire("1B 28 76 04 00")).u32le(1000000);
        Dot(b);
        b.u8(0x0D).u8(0x0C);
    } else if (name == "pl-fine") {
        return Pages(1, 1000016, 1000008, 65535, 1000000, 1000000);
    } else if (name == "sparse") {
        b.bytes(wire("1B 28 55 05 00 01 01 01 60 09")); // 2400 an inch
        // (feed before it, colour, position) of each dot
        static const uint32_t kDots[][3] = {{0, 0, 10},   {1, 1, 700},    {2, 0, 1600}, {3, 1, 20},
                                            {1, 1, 21},   {1, 0, 22},     {500, 1, 5},  {2, 1, 900},
                                            {2500, 0, 0}, {600, 1, 1000}, {1, 0, 1500}, {0, 1, 1501}};
        for (const auto &[feed, colour, x] : kDots) {
            if (feed > 0) b.bytes(wire("1B 28 76 04 00")).u32le(feed);
            b.bytes(wire("1B 28 24 04 00")).u32le(x);
            Raster(b, 0, 1, 1, 1, static_cast<uint8_t>(colour));
            b.u8(0x80).u8(0x0D);
        }
        b.u8(0x0C);
    } else if (name == "a0plus") {
        b.bytes(wire("1B 28 55 05 00 01 01 01 B0 04")); // 1200 an inch
        static const uint8_t kInks[] = {0, 1, 2, 3, 4, 5, 7, 11};
        for (int page = 0; page < 2; ++page) {
            for (const uint8_t ink : kInks) {
                b.bytes(wire("1B 28 24 04 00")).u32le(0);
                Raster(b, 0, 1, 1, 1, ink);
                b.u8(0x80).u8(0x0D);
            }
            b.bytes(wire("1B 28 76 04 00")).u32le(60759);
            for (const uint8_t ink : kInks) {
                b.bytes(wire("1B 28 24 04 00")).u32le(43192);
                Raster(b, 0, 1, 1, 1, ink);
                b.u8(0x01).u8(0x0D); // the eighth dot: position 43,199
            }
            b.bytes(wire("1B 28 76 04 00")).u32le(1000).u8(0x0C);
        }
    } else if (name == "narrow") {
        for (uint8_t colour = 0; colour < 20; ++colour) {
            Raster(b, 0, 1, 1, 1, colour);
            b.u8(0x80).u8(0x0D);
        }
        b.bytes(wire("1B 28 76 04 00")).u32le(1000000);
        for (uint8_t colour = 0; colour < 20; ++colour) {
            Raster(b, 0, 1, 1, 1, colour);
            b.u8(0x80).u8(0x0D);
        }
        b.u8(0x0C);
    } else if (name == "feeds" || name == "returns") {
        Dot(b);
        b.bytes(Bytes(name == "feeds" ? size_t(1) << 20 : size_t(2) << 20, name == "feeds" ? 0x0C : 0x0D));
    } else if (name == "dense") {
        b.bytes(wire("1B 28 55 05 00 01 01 01 60 09")); // 2400 an inch
        constexpr uint16_t kBytes = 21600;              // 86,400 two-bit dots: 36 in
        Raster(b, 1, 2, kBytes, 1800);
        for (int r = 0; r < 1800; ++r) {
            for (int k = 0; k < kBytes / 128; ++k) b.u8(0x81).u8(0xFF); // 128 bytes of 0xFF
            b.u8(static_cast<uint8_t>(257 - kBytes % 128)).u8(0xFF);
        }
        b.u8(0x0D).u8(0x0C);
    } else {
        return {};
    }
    return b.take();
}

} // namespace

int main(int argc, char **argv)
{
    const Bytes stream = argc == 3 ? Make(argv[1]) : Bytes{};
    if (stream.empty()) {
        std::fputs(
            "usage: hostile_streams a1|pages4|pages12|wide|feeds|returns|dense|tall|longest|pitch|fine|pl-fine|sparse|"
            "pl-sparse|a0plus|narrow FILE\n",
            stderr);
        return 2;
    }
    FILE *f = std::fopen(argv[2], "wb");
    const bool ok = f != nullptr && std::fwrite(stream.data(), 1, stream.size(), f) == stream.size();
    if ((f != nullptr && std::fclose(f) != 0) || !ok) {
        std::fprintf(stderr, "hostile_streams: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
