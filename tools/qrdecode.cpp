// qrdecode: reports every command of a raster back-end print stream and draws the dots of every
// colour as pictures.
//
//   qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--partial] [--out PREFIX|DIR/ [--pnm]] STREAM|-
//
// --nozzle-pitch is the rasters between the rows of one raster command and
// --dot-step the position units between the dots of a row; without them both
// are taken from the spacings ESC ( D states in the units of ESC ( U, and given
// ones must agree with the stream's.  --start is the raster under the head's
// first row before the first feed (qrtestpage prints it for its pages); by
// default the sample model's, so that rasters count from the page top.
// STREAM "-" is standard input.  Without --out only the command report is
// printed.  With it, PREFIX-c<code>.png is written for every colour code that
// received dots, and PREFIX-composite.png previews all of them together (codes
// 0 black, 1 cyan, 2 magenta, 3 yellow; other codes as grey inks).  --out DIR/
// (or the name of a folder) writes DIR/c<code>.png and DIR/composite.png.  A
// form feed ends a page: every page is rendered on its own, and a stream of
// more than one page gives PREFIX-page<N>-c<code>.png and
// PREFIX-page<N>-composite.png instead, N counting every page the printer
// would put out (a blank one has no pictures).  --pnm writes PGM and PPM files
// (.pgm, .ppm) in place of the PNGs.
//
// The planes are held in two bits a dot and every page is drawn and freed as soon as its form feed
// is read, so the memory a page needs is about a quarter byte per dot position of each colour, plus
// the stream.
//
// A stream that switches to the page language is read by the page-language decoder instead: the
// report lists its commands, image objects and pages, and with --out every page image is written
// as PREFIX-page<N>.png (grey or RGB; a four-channel page as an RGB preview), or with --pnm as
// .pgm, .ppm or .pam (the four channels). Its 8-bit JPEG objects are decoded where the tool was
// built with libjpeg; 12-bit ones are listed as not decoded.
//
// An unreadable, empty or malformed stream, a picture that cannot be written and a report that
// cannot be written end the run with exit code 1 and a message; a failed write removes every
// picture of the run, and so does SIGINT, SIGTERM or SIGHUP, which then end the run as the signal
// does. The pictures of a malformed stream show what was decoded before the fault. A job's stream
// that stops short (inside a command or a page, or without the remote-mode block that ends a job)
// is reported as truncated: exit code 1, or 0 with a warning under --partial; its pictures show
// what it holds.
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

#include "remove_on_signal.h"
#include "remove_partial_output.h"
#include "support/image/image_file.h"
#include "support/paper_colour.h"
#include "support/prcl3_decoder.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

using qrtool::RemoveOnSignal;
using Planes = std::map<uint8_t, qrtest::PackedPlane>;

// The pictures of one run: PREFIX-NAME.ext, or DIR/NAME.ext when --out names a folder. A failed
// write stops the run, and every file it made is removed, so a failed run leaves no pictures
// behind; so does a signal that stops it.
class Pictures {
public:
    Pictures(std::string out, qrtest::ImageFormat format) : out_(std::move(out)), format_(format)
    {
        struct stat st;
        folder_ = !out_.empty() && (out_.back() == '/' || (::stat(out_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
        if (folder_ && out_.back() != '/') out_ += '/';
    }
    ~Pictures()
    {
        if (!kept_)
            for (const Written &w : written_) {
                std::remove(w.path.c_str());
                RemoveOnSignal::drop(w.path);
            }
    }
    bool wanted() const { return !out_.empty(); }
    // Writes the picture `name` ("c0", "page2-composite"); false (after a message) when it cannot.
    bool write(const std::string &name, const qrtest::ImageShape &shape, const qrtest::ImageRows &rows)
    {
        const std::string path = path_of(name, shape.channels);
        std::string why;
        RemoveOnSignal::add(path);
        if (!qrtest::write_image(path, format_, shape, rows, &why)) {
            RemoveOnSignal::drop(path); // removed already, or never opened
            std::fprintf(stderr, "qrdecode: cannot write %s: %s\n", path.c_str(), why.c_str());
            return false;
        }
        written_.push_back({name, shape.channels, path});
        return true;
    }
    // The pictures written so far move to names under `page` ("page1-"): a stream turned out to
    // have more than one page.
    bool rename_all(const std::string &page)
    {
        for (Written &w : written_) {
            const std::string to = path_of(page + w.name, w.channels);
            RemoveOnSignal::add(to);
            if (std::rename(w.path.c_str(), to.c_str()) != 0) {
                const int err = errno;
                RemoveOnSignal::drop(to);
                std::fprintf(stderr, "qrdecode: cannot rename %s to %s: %s\n", w.path.c_str(), to.c_str(),
                             std::strerror(err));
                return false;
            }
            RemoveOnSignal::drop(w.path);
            w.path = to;
        }
        return true;
    }
    // Called once the run has written everything it meant to.
    void keep()
    {
        kept_ = true;
        RemoveOnSignal::keep_all();
    }

private:
    struct Written {
        std::string name;
        unsigned channels;
        std::string path;
    };
    std::string path_of(const std::string &name, unsigned channels) const
    {
        return out_ + (folder_ ? "" : "-") + name + qrtest::image_extension(format_, channels);
    }

    std::string out_;
    bool folder_ = false;
    qrtest::ImageFormat format_;
    std::vector<Written> written_;
    bool kept_ = false;
};

// The rasters and dot positions the planes of a page span: 1, or 0 when they hold no dots, or -1
// (after a message) when they are too many rasters for one picture.
constexpr int64_t kMaxRasters = 1 << 20;
int Span(const Planes &planes, const std::string &what, int64_t &top, uint32_t &height, uint32_t &width)
{
    int64_t bottom = INT64_MIN;
    top = INT64_MAX;
    uint64_t w = 1;
    for (const auto &[colour, plane] : planes) {
        if (plane.rows.empty()) continue;
        top = std::min(top, plane.rows.begin()->first);
        bottom = std::max(bottom, plane.rows.rbegin()->first);
        w = std::max(w, plane.width);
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
bool WritePlane(Pictures &out, const std::string &name, uint8_t colour, const qrtest::PackedPlane &plane,
                const std::string &what)
{
    const Planes one{{colour, plane}};
    int64_t top = 0;
    qrtest::ImageShape shape;
    const int span = Span(one, what, top, shape.height, shape.width);
    if (span <= 0) return span == 0;
    return out.write(name, shape, [&](uint32_t y, uint8_t *row) {
        plane.unpack(top + y, row, shape.width);
        for (uint32_t x = 0; x < shape.width; ++x) row[x] = static_cast<uint8_t>(255 - 85 * row[x]);
    });
}

// All colours of a page together, as a preview, made a row at a time.
bool WriteComposite(Pictures &out, const std::string &name, const Planes &planes, const std::string &what)
{
    int64_t top = 0;
    qrtest::ImageShape shape;
    shape.channels = 3;
    const int span = Span(planes, what, top, shape.height, shape.width);
    if (span <= 0) return span == 0;
    std::vector<int> rgb(size_t(shape.width) * 3);
    std::vector<uint8_t> dots(shape.width);
    return out.write(name, shape, [&](uint32_t y, uint8_t *row) {
        std::fill(rgb.begin(), rgb.end(), 255);
        for (const auto &[colour, plane] : planes) {
            if (plane.rows.find(top + y) == plane.rows.end()) continue;
            plane.unpack(top + y, dots.data(), dots.size());
            const qrtest::Absorb a = qrtest::absorb_of(colour);
            for (size_t x = 0; x < dots.size(); ++x) {
                const int v = dots[x];
                if (!v) continue;
                rgb[3 * x] -= a.r * v / 3;
                rgb[3 * x + 1] -= a.g * v / 3;
                rgb[3 * x + 2] -= a.b * v / 3;
            }
        }
        for (size_t i = 0; i < rgb.size(); ++i) row[i] = static_cast<uint8_t>(std::max(0, rgb[i]));
    });
}

// The raster decoder of the run: every page is counted and drawn when its form feed is read (the
// page in progress when the stream ends, after it) and then freed, so only one page is held.
class RasterRun : public qrtest::StreamDecoder {
public:
    struct Colour {
        uint8_t code;
        uint64_t dots, collisions;
    };

    RasterRun(qrtest::DecoderOptions opt, Pictures &out) : StreamDecoder(with_packed(opt)), out_(out) {}

    // Draws the pages not drawn yet; false when a picture cannot be written.
    bool finish()
    {
        for (size_t k = pages_.size(); k < packed_pages().size(); ++k)
            if (!draw(k)) return false;
        return !write_failed_;
    }
    bool write_failed() const { return write_failed_; }
    // The colours of every page (none for a page that printed nothing).
    const std::vector<std::vector<Colour>> &page_colours() const { return pages_; }

protected:
    bool page_done(size_t index) override { return draw(index) || fail(0, "the pictures could not be written"); }

private:
    static qrtest::DecoderOptions with_packed(qrtest::DecoderOptions opt)
    {
        opt.packed = true;
        return opt;
    }

    bool draw(size_t index)
    {
        const Planes &planes = packed_pages()[index];
        std::vector<Colour> colours;
        for (const auto &[code, plane] : planes) colours.push_back({code, plane.dots, plane.collisions});
        pages_.push_back(std::move(colours));
        // The names change once a second page shows: the first page's pictures move to page1-.
        if (index == 1 && !out_.rename_all("page1-")) return !(write_failed_ = true);
        if (out_.wanted() && !write_failed_) {
            const bool several = index > 0;
            const std::string label = "page " + std::to_string(index + 1);
            const std::string name = several ? "page" + std::to_string(index + 1) + "-" : "";
            for (const auto &[code, plane] : planes)
                if (!WritePlane(out_, name + "c" + std::to_string(code), code, plane,
                                (several ? label + " " : "") + "colour " + std::to_string(code)))
                    return !(write_failed_ = true);
            if (!WriteComposite(out_, name + "composite", planes, several ? label : "the page"))
                return !(write_failed_ = true);
        }
        release_page(index);
        return true;
    }

    Pictures &out_;
    std::vector<std::vector<Colour>> pages_;
    bool write_failed_ = false;
};

bool IsPageLanguage(const qrtest::Bytes &data)
{
    static const uint8_t kL3[] = {0x1B, 0x28, 0x52, 0x03, 0x00, 0x00, 'L', '3'};
    static const uint8_t kPage[] = {0x1B, 0x28, 0x52, 0x05, 0x00, 0x00, 'P', 'A', 'G', 'E'};
    return std::search(data.begin(), data.end(), std::begin(kL3), std::end(kL3)) != data.end() ||
           std::search(data.begin(), data.end(), std::begin(kPage), std::end(kPage)) != data.end();
}

// How the run ends once the stream is decoded: a truncated stream fails unless --partial accepts
// it, a malformed one fails, and the report must have reached standard output.
struct Ending {
    std::string name;     // of the stream, for messages
    bool partial = false; // --partial
};

int Finish(const Ending &e, const qrtest::StreamDecoder &d, bool ok, Pictures &out)
{
    int status = 0;
    const std::string cut = d.truncation();
    if (!cut.empty()) {
        if (e.partial) {
            std::fprintf(stderr, "qrdecode: warning: %s is truncated: %s; decoded what it holds\n", e.name.c_str(),
                         cut.c_str());
        } else {
            std::fprintf(stderr, "qrdecode: %s is truncated: %s (--partial decodes what it holds)\n", e.name.c_str(),
                         cut.c_str());
            status = 1;
        }
    } else if (!ok) {
        std::fprintf(stderr, "qrdecode: %s\n", d.error().c_str());
        status = 1;
    }
    if (std::string reason; !qrtool::flush_standard_output(&reason)) {
        std::fprintf(stderr, "qrdecode: cannot write the report: %s\n", reason.c_str());
        return 1; // and the pictures go with it
    }
    out.keep();
    return status;
}

int DecodePageLanguage(const qrtest::Bytes &data, const qrtest::DecoderOptions &framing, Pictures &out,
                       const Ending &ending)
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
            if (!out.write("page" + std::to_string(k + 1), shape,
                           [&](uint32_t y, uint8_t *row) { std::memcpy(row, &p.pixels[y * stride], stride); }))
                return 1;
        }
    return Finish(ending, d, ok, out);
}

int DecodeRaster(const qrtest::Bytes &data, const qrtest::DecoderOptions &opt, Pictures &out, const Ending &ending)
{
    RasterRun d(opt, out);
    const bool ok = d.decode(data);
    if (d.write_failed() || !d.finish()) return 1;
    for (const auto &c : d.commands())
        std::printf("%8zu %6zu  %-14s %s\n", c.offset, c.length, c.name.c_str(), c.text.c_str());
    const auto &pages = d.page_colours();
    const bool several = pages.size() > 1;
    for (size_t page = 0; page < pages.size(); ++page) {
        const std::string label = several ? "page " + std::to_string(page + 1) : "";
        if (several && pages[page].empty()) std::printf("%s: no dots\n", label.c_str());
        for (const RasterRun::Colour &c : pages[page])
            std::printf("%s%scolour %u: %llu dots, %llu placed twice\n", label.c_str(), several ? " " : "", c.code,
                        static_cast<unsigned long long>(c.dots), static_cast<unsigned long long>(c.collisions));
    }
    if (ok && d.commands().empty()) {
        std::fprintf(stderr, "qrdecode: %s holds no print commands\n", ending.name.c_str());
        return 1;
    }
    return Finish(ending, d, ok, out);
}

constexpr const char *kUsage = "usage: qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--partial]\n"
                               "                [--out PREFIX|DIR/ [--pnm]] STREAM|-\n";
constexpr const char *kHelp =
    "Reports every command of a printer stream (STREAM, or - for standard input) and with --out\n"
    "draws the dots of every colour as pictures.\n"
    "  --out PREFIX     writes PREFIX-c<code>.png per colour and PREFIX-composite.png; a stream of\n"
    "                   several pages PREFIX-page<N>-...; a page-language stream PREFIX-page<N>.png\n"
    "  --out DIR/       the same pictures in the folder DIR (c<code>.png, composite.png, ...)\n"
    "  --pnm            PGM, PPM or PAM files in place of PNG\n"
    "  --nozzle-pitch N rasters between the rows of a raster command, --dot-step N positions\n"
    "                   between the dots of a row (both from ESC ( D when not given)\n"
    "  --start N        the raster under the head's first row before the first feed\n"
    "                   (default: the sample model's, so that rasters count from the page top)\n"
    "  --partial        a stream cut short is decoded with a warning instead of failing\n"
    "A raster page is written row by row as the head leaves its rows behind, so memory follows the\n"
    "head's reach and the page width, not the page length; a stream named as a file is read\n"
    "through a mapping and not held whole (standard input is). Exit 0 when all went well, 1 for\n"
    "a stream that cannot be read or decoded or an output that cannot be written (a full device, a\n"
    "file-size limit, a reader that stops early): every picture of the run is then removed, as it\n"
    "is when SIGINT, SIGTERM or SIGHUP ends the run. 2 for a usage error.\n";

// A whole decimal number in [lo, hi].
bool Number(const char *text, long long lo, long long hi, long long &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && value >= lo && value <= hi;
}

// The whole stream ("-": standard input); false (after a message with the system's reason) when it
// cannot be read.
bool ReadStream(const std::string &path, const std::string &name, qrtest::Bytes &data)
{
    const bool in = path == "-";
    std::FILE *f = in ? stdin : std::fopen(path.c_str(), "rb");
    struct stat st;
    int err = f == nullptr ? errno : 0;
    if (f != nullptr && ::fstat(fileno(f), &st) == 0) {
        if (S_ISDIR(st.st_mode)) err = EISDIR;
        if (S_ISREG(st.st_mode) && st.st_size > 0) data.reserve(static_cast<size_t>(st.st_size));
    }
    if (f != nullptr && err == 0) {
        uint8_t buf[1 << 16];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
        if (std::ferror(f)) err = errno != 0 ? errno : EIO;
    }
    if (f != nullptr && !in) std::fclose(f);
    if (err != 0) {
        std::fprintf(stderr, "qrdecode: cannot read %s: %s\n", name.c_str(), std::strerror(err));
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
    Ending ending;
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
        } else if (a == "--partial") {
            ending.partial = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            if (std::string reason; !qrtool::flush_standard_output(&reason)) {
                std::fprintf(stderr, "qrdecode: standard output could not be written: %s\n", reason.c_str());
                return 1;
            }
            return 0;
        } else if (!a.empty() && (a[0] != '-' || a == "-") && path.empty()) {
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
    ending.name = path == "-" ? "standard input" : path;
    qrtool::remove_partial_outputs_on_signal();
    qrtest::Bytes data;
    if (!ReadStream(path, ending.name, data)) return 1;
    if (data.empty()) {
        std::fprintf(stderr, "qrdecode: %s is empty\n", ending.name.c_str());
        return 1;
    }
    Pictures out(prefix, format);
    if (IsPageLanguage(data)) return DecodePageLanguage(data, opt, out, ending);
    return DecodeRaster(data, opt, out, ending);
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
