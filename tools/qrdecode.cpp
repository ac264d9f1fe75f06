// qrdecode: reports every command of a raster back-end print stream and draws the dots of every
// colour as pictures.
//
//   qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--out PREFIX [--pnm]] STREAM
//
// --nozzle-pitch is the rasters between the rows of one raster command and
// --dot-step the position units between the dots of a row; without them both
// are taken from the spacings ESC ( D states in the units of ESC ( U, and given
// ones must agree with the stream's.  --start is the raster under the head's
// first row before the first feed (qrtestpage prints it for its pages); by
// default the sample model's, so that rasters count from the page top.
// Without --out only the command report is printed.  With it,
// PREFIX-c<code>.png is written for every colour code that received dots, and
// PREFIX-composite.png previews all of them together (codes 0 black, 1 cyan,
// 2 magenta, 3 yellow; other codes as grey inks).  A form feed ends a page;
// every page is rendered on its own, and a stream of more than one page gives
// PREFIX-page<N>-c<code>.png and PREFIX-page<N>-composite.png instead.  --pnm
// writes PGM and PPM files (.pgm, .ppm) in place of the PNGs.
//
// A stream that switches to the page language is read by the page-language decoder instead: the
// report lists its commands, image objects and pages, and with --out every page image is written
// as PREFIX-page<N>.png (grey or RGB; a four-channel page as an RGB preview), or with --pnm as
// .pgm, .ppm or .pam (the four channels). Its 8-bit JPEG objects are decoded where the tool was
// built with libjpeg; 12-bit ones are listed as not decoded.
//
// An unreadable, empty or malformed stream and a picture that cannot be written end the run with
// exit code 1 and a message; a failed write removes every picture of the run. The pictures of a
// malformed stream show what was decoded before the fault.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "support/image/image_file.h"
#include "support/prcl3_decoder.h"
#include "support/sample_model.h"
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

// The pictures of one run. A failed write stops the run, and every file it made is removed, so a
// failed run leaves no pictures behind.
class Pictures {
public:
    Pictures(std::string prefix, qrtest::ImageFormat format) : prefix_(std::move(prefix)), format_(format) {}
    ~Pictures()
    {
        if (!kept_)
            for (const std::string &f : written_) std::remove(f.c_str());
    }
    bool wanted() const { return !prefix_.empty(); }
    // Writes PREFIX + name + the format's extension; false (after a message) when it cannot.
    bool write(const std::string &name, const qrtest::ImageShape &shape, const qrtest::ImageRows &rows)
    {
        const std::string path = prefix_ + name + qrtest::image_extension(format_, shape.channels);
        std::string why;
        if (!qrtest::write_image(path, format_, shape, rows, &why)) {
            std::fprintf(stderr, "qrdecode: cannot write %s: %s\n", path.c_str(), why.c_str());
            return false;
        }
        written_.push_back(path);
        return true;
    }
    // Called once the run has written everything it meant to.
    void keep() { kept_ = true; }

private:
    std::string prefix_;
    qrtest::ImageFormat format_;
    std::vector<std::string> written_;
    bool kept_ = false;
};

// The rasters and dot positions the planes of a page span: 1, or 0 when they hold no dots, or -1
// (after a message) when they are too many rasters for one picture.
constexpr int64_t kMaxRasters = 1 << 20;
int Span(const std::map<uint8_t, qrtest::DotPlane> &planes, const std::string &what, int64_t &top, uint32_t &height,
         uint32_t &width)
{
    int64_t bottom = INT64_MIN;
    top = INT64_MAX;
    size_t w = 1;
    for (const auto &[colour, plane] : planes)
        for (const auto &[y, row] : plane.rows) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            w = std::max(w, row.size());
        }
    if (top > bottom) return 0;
    if (bottom - top >= kMaxRasters) {
        std::fprintf(stderr, "qrdecode: %s spans %lld rasters, more than the %lld a picture is made of\n", what.c_str(),
                     static_cast<long long>(bottom - top + 1), static_cast<long long>(kMaxRasters));
        return -1;
    }
    height = static_cast<uint32_t>(bottom - top + 1);
    width = static_cast<uint32_t>(w); // the decoder refuses rows wider than its maximum
    return 1;
}

// One colour's dots: white paper, darker for larger dots.
bool WritePlane(Pictures &out, const std::string &name, uint8_t colour, const qrtest::DotPlane &plane,
                const std::string &what)
{
    const std::map<uint8_t, qrtest::DotPlane> one{{colour, plane}};
    int64_t top = 0;
    qrtest::ImageShape shape;
    const int span = Span(one, what, top, shape.height, shape.width);
    if (span <= 0) return span == 0;
    return out.write(name, shape, [&](uint32_t y, uint8_t *row) {
        std::fill(row, row + shape.width, 255);
        const auto r = plane.rows.find(top + y);
        if (r != plane.rows.end())
            for (size_t x = 0; x < r->second.size(); ++x) row[x] = static_cast<uint8_t>(255 - 85 * r->second[x]);
    });
}

// All colours of a page together, as a preview.
bool WriteComposite(Pictures &out, const std::string &name, const std::map<uint8_t, qrtest::DotPlane> &planes,
                    const std::string &what)
{
    int64_t top = 0;
    qrtest::ImageShape shape;
    shape.channels = 3;
    const int span = Span(planes, what, top, shape.height, shape.width);
    if (span <= 0) return span == 0;
    std::vector<int> rgb(size_t(shape.width) * 3);
    return out.write(name, shape, [&](uint32_t y, uint8_t *row) {
        std::fill(rgb.begin(), rgb.end(), 255);
        for (const auto &[colour, plane] : planes) {
            const auto r = plane.rows.find(top + y);
            if (r == plane.rows.end()) continue;
            const Absorb a = AbsorbOf(colour);
            for (size_t x = 0; x < r->second.size(); ++x) {
                const int v = r->second[x];
                rgb[3 * x] -= a.r * v / 3;
                rgb[3 * x + 1] -= a.g * v / 3;
                rgb[3 * x + 2] -= a.b * v / 3;
            }
        }
        for (size_t i = 0; i < rgb.size(); ++i) row[i] = static_cast<uint8_t>(std::max(0, rgb[i]));
    });
}

bool IsPageLanguage(const qrtest::Bytes &data)
{
    static const uint8_t kL3[] = {0x1B, 0x28, 0x52, 0x03, 0x00, 0x00, 'L', '3'};
    static const uint8_t kPage[] = {0x1B, 0x28, 0x52, 0x05, 0x00, 0x00, 'P', 'A', 'G', 'E'};
    return std::search(data.begin(), data.end(), std::begin(kL3), std::end(kL3)) != data.end() ||
           std::search(data.begin(), data.end(), std::begin(kPage), std::end(kPage)) != data.end();
}

int DecodePageLanguage(const qrtest::Bytes &data, const qrtest::DecoderOptions &framing, Pictures &out)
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
    if (out.wanted())
        for (size_t k = 0; k < d.pages().size(); ++k) {
            const qrtest::Prcl3Page &p = d.pages()[k];
            if (p.pixels.empty()) continue;
            const qrtest::ImageShape shape{p.width, p.height, p.channels};
            const size_t stride = size_t(p.width) * p.channels;
            if (!out.write("-page" + std::to_string(k + 1), shape,
                           [&](uint32_t y, uint8_t *row) { std::memcpy(row, &p.pixels[y * stride], stride); }))
                return 1;
        }
    out.keep();
    if (!ok) {
        std::fprintf(stderr, "qrdecode: %s\n", d.error().c_str());
        return 1;
    }
    return 0;
}

constexpr const char *kUsage =
    "usage: qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--out PREFIX [--pnm]] STREAM\n";

// A whole decimal number in [lo, hi].
bool Number(const char *text, long long lo, long long hi, long long &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && value >= lo && value <= hi;
}

// The whole file; false (after a message with the system's reason) when it cannot be read.
bool ReadStream(const std::string &path, qrtest::Bytes &data)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    struct stat st;
    int err = f == nullptr ? errno : 0;
    if (f != nullptr && ::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
    if (f != nullptr && err == 0) {
        uint8_t buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        if (std::ferror(f)) err = errno != 0 ? errno : EIO;
    }
    if (f != nullptr) std::fclose(f);
    if (err != 0) {
        std::fprintf(stderr, "qrdecode: cannot read %s: %s\n", path.c_str(), std::strerror(err));
        return false;
    }
    return true;
}

int Run(int argc, char **argv)
{
    qrtest::DecoderOptions opt;
    opt.dot_step = opt.nozzle_pitch = 0; // from the stream
    opt.start_position = qrtest::SampleResource::kHeadTopPosition;
    std::string prefix, path;
    qrtest::ImageFormat format = qrtest::ImageFormat::png;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        long long v = 0;
        if ((a == "--dot-step" || a == "--nozzle-pitch") && i + 1 < argc) {
            if (!Number(argv[++i], 1, INT32_MAX, v)) {
                std::fprintf(stderr, "qrdecode: %s must be a whole number from 1, not \"%s\"\n", a.c_str(), argv[i]);
                return 2;
            }
            (a == "--dot-step" ? opt.dot_step : opt.nozzle_pitch) = static_cast<int32_t>(v);
        } else if (a == "--start" && i + 1 < argc) {
            if (!Number(argv[++i], INT64_MIN / 2, INT64_MAX / 2, v)) {
                std::fprintf(stderr, "qrdecode: --start must be a whole number, not \"%s\"\n", argv[i]);
                return 2;
            }
            opt.start_position = v;
        } else if (a == "--out" && i + 1 < argc && argv[i + 1][0] != '\0') {
            prefix = argv[++i];
        } else if (a == "--pnm") {
            format = qrtest::ImageFormat::pnm;
        } else if (!a.empty() && a[0] != '-' && path.empty()) {
            path = a;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (path.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    qrtest::Bytes data;
    if (!ReadStream(path, data)) return 1;
    if (data.empty()) {
        std::fprintf(stderr, "qrdecode: %s is empty\n", path.c_str());
        return 1;
    }
    Pictures out(prefix, format);
    if (IsPageLanguage(data)) return DecodePageLanguage(data, opt, out);
    qrtest::StreamDecoder d(opt);
    const bool ok = d.decode(data);
    for (const auto &c : d.commands())
        std::printf("%8zu %6zu  %-14s %s\n", c.offset, c.length, c.name.c_str(), c.text.c_str());
    const bool several = d.pages().size() > 1;
    for (size_t page = 0; page < d.pages().size(); ++page) {
        const std::string label = several ? "page " + std::to_string(page + 1) + " " : "";
        const std::string name = several ? "-page" + std::to_string(page + 1) : "";
        const auto &planes = d.pages()[page];
        for (const auto &[colour, plane] : planes) {
            std::printf("%scolour %u: %llu dots, %llu placed twice\n", label.c_str(), colour,
                        static_cast<unsigned long long>(plane.dots), static_cast<unsigned long long>(plane.collisions));
            if (out.wanted() && !WritePlane(out, name + "-c" + std::to_string(colour), colour, plane,
                                            label + "colour " + std::to_string(colour)))
                return 1;
        }
        if (out.wanted() && !WriteComposite(out, name + "-composite", planes,
                                            several ? "page " + std::to_string(page + 1) : "the page"))
            return 1;
    }
    out.keep();
    if (!ok) {
        std::fprintf(stderr, "qrdecode: %s\n", d.error().c_str());
        return 1;
    }
    if (d.commands().empty()) {
        std::fprintf(stderr, "qrdecode: %s holds no print commands\n", path.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing escapes: a fault the checks above missed is reported, and the pictures made so far
    // are removed as the stack unwinds.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "qrdecode: out of memory\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qrdecode: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "qrdecode: unknown failure\n");
    }
    return 1;
}
