// qrdecode: reports every command of a raster back-end print stream and writes
// the dot plane of each colour as a PGM image.
//
//   qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--out PREFIX] STREAM
//
// --nozzle-pitch is the rasters between the rows of one raster command and
// --dot-step the position units between the dots of a row; without them both
// are taken from the spacings ESC ( D states in the units of ESC ( U, and given
// ones must agree with the stream's.  --start is the raster under the head's
// first row before the first feed (qrtestpage prints it for its pages).
// Without --out only the command report is printed.  With it,
// PREFIX-c<code>.pgm is written for every colour code that received dots, and
// PREFIX-composite.ppm previews all of them together (codes 0 black, 1 cyan,
// 2 magenta, 3 yellow; other codes as grey inks).  A form feed ends a page;
// every page is rendered on its own, and a stream of more than one page gives
// PREFIX-page<N>-c<code>.pgm and PREFIX-page<N>-composite.ppm instead.
//
// A stream that switches to the page language is read by the page-language decoder instead: the
// report lists its commands, image objects and pages, and with --out every page image is written
// as PREFIX-page<N>.ppm (RGB), .pgm (grey) or .pam (four channels). Its 8-bit JPEG objects are
// decoded where the tool was built with libjpeg; 12-bit ones are listed as not decoded.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/prcl3_decoder.h"
#include "support/stream_decoder.h"

namespace {

// What a full dot of each colour code takes from white (red, green, blue).
struct Absorb {
    int r, g, b;
};
Absorb AbsorbOf(uint8_t code)
{
    switch (code) {
    case 0: return {255, 255, 255};
    case 1: return {255, 0, 0};
    case 2: return {0, 255, 0};
    case 3: return {0, 0, 255};
    case 4: return {100, 0, 0};     // light cyan
    case 5: return {0, 100, 0};     // light magenta
    case 7: return {130, 130, 130}; // grey
    case 11: return {60, 60, 60};   // light grey
    default: return {90, 90, 90};
    }
}

bool WriteComposite(const std::map<uint8_t, qrtest::DotPlane> &planes, const std::string &path)
{
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    size_t width = 1;
    for (const auto &[colour, plane] : planes)
        for (const auto &[y, row] : plane.rows) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            width = std::max(width, row.size());
        }
    if (top > bottom || bottom - top >= (1 << 20)) return false;
    const int64_t height = bottom - top + 1;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%zu %lld\n255\n", width, static_cast<long long>(height));
    std::vector<int> rgb(width * 3);
    std::vector<uint8_t> out(width * 3);
    for (int64_t y = top; y <= bottom; ++y) {
        std::fill(rgb.begin(), rgb.end(), 255);
        for (const auto &[colour, plane] : planes) {
            const auto r = plane.rows.find(y);
            if (r == plane.rows.end()) continue;
            const Absorb a = AbsorbOf(colour);
            for (size_t x = 0; x < r->second.size(); ++x) {
                const int v = r->second[x];
                rgb[3 * x] -= a.r * v / 3;
                rgb[3 * x + 1] -= a.g * v / 3;
                rgb[3 * x + 2] -= a.b * v / 3;
            }
        }
        for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(std::max(0, rgb[i]));
        std::fwrite(out.data(), 1, out.size(), f);
    }
    return std::fclose(f) == 0;
}

bool IsPageLanguage(const qrtest::Bytes &data)
{
    static const uint8_t kL3[] = {0x1B, 0x28, 0x52, 0x03, 0x00, 0x00, 'L', '3'};
    static const uint8_t kPage[] = {0x1B, 0x28, 0x52, 0x05, 0x00, 0x00, 'P', 'A', 'G', 'E'};
    return std::search(data.begin(), data.end(), std::begin(kL3), std::end(kL3)) != data.end() ||
           std::search(data.begin(), data.end(), std::begin(kPage), std::end(kPage)) != data.end();
}

int DecodePageLanguage(const qrtest::Bytes &data, const qrtest::DecoderOptions &framing, const std::string &prefix)
{
    qrtest::Prcl3Options opt;
    opt.jpeg8 = &qrtest::DecodeJpeg8;
    qrtest::Prcl3Decoder d(opt, framing);
    const bool ok = d.decode(data);
    for (const auto &c : d.commands())
        std::printf("%8zu %6zu  %-14s %s\n", c.offset, c.length, c.name.c_str(), c.text.c_str());
    for (size_t k = 0; k < d.pages().size(); ++k) {
        const qrtest::Prcl3Page &p = d.pages()[k];
        std::printf("page %zu: %u x %u, %u channels, %zu objects%s%s\n", k + 1, p.width, p.height, p.channels,
                    p.objects.size(), p.terminated ? ", terminated" : "", p.complete ? "" : ", not all decoded");
        for (const qrtest::Prcl3Object &o : p.objects)
            std::printf("  object at byte %zu: x %u y %u %u x %u, data from line %u, %s, %zu chunks, %u rows%s%s\n",
                        o.offset, o.x, o.y, o.width, o.height, o.data_y,
                        o.coding == qrtest::Prcl3Object::Coding::jpeg   ? "JPEG"
                        : o.coding == qrtest::Prcl3Object::Coding::rhv2 ? "RHV2"
                                                                        : "no data",
                        o.chunks, o.rows, o.note.empty() ? "" : ", ", o.note.c_str());
    }
    const auto &pp = d.page_printer();
    if (pp.mode_switches)
        std::printf("page-printer mode: %d switches, %zu GS commands, %d LF, %d FF\n", pp.mode_switches, pp.gs.size(),
                    pp.line_feeds, pp.form_feeds);
    if (!prefix.empty())
        for (const std::string &file : d.write_pages(prefix)) std::printf("wrote %s\n", file.c_str());
    if (!ok) {
        std::fprintf(stderr, "qrdecode: %s\n", d.error().c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qrtest::DecoderOptions opt;
    opt.dot_step = opt.nozzle_pitch = 0; // from the stream
    std::string prefix, path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--dot-step" || a == "--nozzle-pitch" || a == "--start" || a == "--out") && i + 1 < argc) {
            const char *v = argv[++i];
            if (a == "--out")
                prefix = v;
            else if (a == "--dot-step")
                opt.dot_step = std::atoi(v);
            else if (a == "--start")
                opt.start_position = std::atoll(v);
            else
                opt.nozzle_pitch = std::atoi(v);
        } else if (!a.empty() && a[0] != '-' && path.empty()) {
            path = a;
        } else {
            std::fprintf(stderr,
                         "usage: qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--out PREFIX] STREAM\n");
            return 2;
        }
    }
    if (path.empty() || opt.dot_step < 0 || opt.nozzle_pitch < 0) {
        std::fprintf(stderr, "usage: qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--out PREFIX] STREAM\n");
        return 2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qrdecode: cannot read %s\n", path.c_str());
        return 1;
    }
    const qrtest::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (IsPageLanguage(data)) return DecodePageLanguage(data, opt, prefix);
    qrtest::StreamDecoder d(opt);
    const bool ok = d.decode(data);
    for (const auto &c : d.commands())
        std::printf("%8zu %6zu  %-14s %s\n", c.offset, c.length, c.name.c_str(), c.text.c_str());
    const bool several = d.pages().size() > 1;
    for (size_t page = 0; page < d.pages().size(); ++page) {
        const std::string label = several ? "page " + std::to_string(page + 1) + " " : "";
        const std::string name = prefix + (several ? "-page" + std::to_string(page + 1) : "");
        const auto &planes = d.pages()[page];
        for (const auto &[colour, plane] : planes) {
            std::printf("%scolour %u: %llu dots, %llu placed twice\n", label.c_str(), colour,
                        static_cast<unsigned long long>(plane.dots), static_cast<unsigned long long>(plane.collisions));
            if (!prefix.empty()) {
                const std::string file = name + "-c" + std::to_string(colour) + ".pgm";
                if (!d.write_pgm(colour, file, page)) std::fprintf(stderr, "qrdecode: cannot write %s\n", file.c_str());
            }
        }
        if (!prefix.empty() && !planes.empty()) {
            const std::string file = name + "-composite.ppm";
            if (!WriteComposite(planes, file)) std::fprintf(stderr, "qrdecode: cannot write %s\n", file.c_str());
        }
    }
    if (!ok) {
        std::fprintf(stderr, "qrdecode: %s\n", d.error().c_str());
        return 1;
    }
    return 0;
}
