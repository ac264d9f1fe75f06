// qrdecode: reports every command of a printer stream and draws the dots of every colour of its
// raster pages, and the images of its page-language pages, as pictures.
//
//   qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--partial] [--out PREFIX|DIR/ [--pnm]] STREAM|-
//
// --nozzle-pitch is the rasters between the rows of one raster command and
// --dot-step the position units between the dots of a row; without them both
// are taken from the spacings ESC ( D states in the units of ESC ( U, and given
// ones must agree with the stream's; a raster command after ESC ( D with no
// ESC ( U is refused (the spacings are fractions of an inch, and the stream has
// said no unit to count them in).  --start is the raster under the head's
// first row before the first feed (qrtestpage prints it for its pages); by
// default the sample model's, so that rasters count from the page top.
// STREAM "-" is standard input.  Without --out only the command report is
// printed.  With it, PREFIX-c<code>.png is written for every colour code that
// received dots, and PREFIX-composite.png previews all of them together (codes
// 0 black, 1 cyan, 2 magenta, 3 yellow; other codes as grey inks).  --out DIR/
// (or the name of a folder) writes DIR/c<code>.png and DIR/composite.png.  A
// form feed ends a page: every page is rendered on its own, and a stream of
// more than one page gives PREFIX-page<N>-c<code>.png and
// PREFIX-page<N>-composite.png instead, N counting every sheet the printer
// would put out, of any kind (a blank one has no pictures); so does a stream whose second
// page began and was refused or cut short, as the report then names its
// pages too.  --pnm writes PGM and PPM files
// (.pgm, .ppm) in place of the PNGs.
//
// A raster page is never held whole. Passes move down the page, so the decoder hands on every row
// the head has left more than one reach behind (its reach: the tallest span of a raster command,
// rows x nozzle pitch) and frees it, and the pictures take those rows as they come; a dot that a
// later command places on a row handed on is refused as malformed (a feed back by more than the
// head reaches). A picture's size goes ahead of its rows, so with --out a second reader goes a page
// ahead of the drawing and finds every plane's extent. A stream named as a file is mapped and its
// pages given back behind the decoding; standard input from a pipe is read whole. The report is
// written as the commands are read, and a page's counts once the next page begins. So the memory
// follows the page width and the head's reach (a quarter byte per dot position of each colour over
// about two reaches of rows, plus the pictures' row buffers and deflate streams), not the page
// length nor the number of pages or commands.
//
// The printer takes pages up to 36 in wide and 708.66 in long (its custom-size limits, which hold
// every paper width and roll length): a dot beyond the widest page, or a page whose dots span more
// rasters than the longest, is refused at once at the units ESC ( U states (2400 an inch where it
// states none), and the message names the bound; so is an ESC ( U unit finer than the printer's
// finest, 1/5760 in. The pictures of a page may hold together no more pixels than --max-pixels
// allows (by default every named paper size at every mode of the sample model; see
// kDefaultMaxPixels); a page whose pictures would go beyond that ends the run before they are
// drawn. A run of many pages asks no more than its largest page: each page's pictures are drawn
// and let go. A row of white paper costs next to nothing in a PNG (a run of them is written as one,
// its deflate data made once and repeated), so a small stream whose dots lie far apart ends within
// seconds; the bound keeps the rows and the pictures' files in check. Every picture of a raster
// page spans the rasters and positions of all the page's dots, so the pictures of a page lie on one
// another, and the report gives the rasters they span.
//
// A stream may hold raster and page-language jobs one after another (a host that changes the back
// end between jobs on one handle): each job is read with the reader its commands select, and every
// page of either kind is one sheet, numbered in stream order in the report and the pictures' names
// (a page-language page that an abort ends without ejecting it leaves with the form feed after it,
// which begins no page). For the page language the report lists its commands, image objects and
// pages, and with --out every page image is written as PREFIX-page<N>.png (grey or RGB; a
// four-channel page as an RGB preview), or with --pnm as .pgm, .ppm or .pam (the four channels).
// Its 8-bit JPEG objects are decoded where the tool was built with libjpeg; 12-bit ones are listed
// as not decoded. A page is reported and drawn once the next page is made, the page language is
// left or the stream ends: row by row, each object decoded again from the stream as its rows come
// and let go after them, so the memory follows the page width and its tallest object, not its
// area. Its bounds are the printer's widest and longest page at make's D. A page of either kind
// that holds no dot (no object) is reported as `page N: no dots` and has no picture, and so is a
// page that began and was refused or cut short before it held one.
//
// An unreadable, empty or malformed stream, a picture that cannot be written and a report that
// cannot be written end the run with exit code 1 and a message, which names the stream and, where
// a page was being read or drawn, that page ("qrdecode: STREAM, page N: ..."); a failed write (a full device, a
// file-size limit: SIGXFSZ is ignored; a reader of the report that stops early: SIGPIPE is
// ignored) removes every picture of the run, and so does SIGINT, SIGTERM or SIGHUP, which then
// end the run as the signal does, and a stream file another process cuts short while it is
// mapped (SIGBUS: the message says the file changed). --help prints the usage to standard output (exit 0); a usage
// error prints it to standard error (exit 2). The pictures of a malformed stream show what was
// decoded before the fault. A job's stream that stops short (inside a command or a page, or
// without the remote-mode block that ends a job) is reported as truncated: exit code 1, or 0 with
// a warning under --partial; its pictures show what it holds.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "picture_file.h"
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

// Where the run is, for its messages: every failing message names the stream and, where a page
// was being read or drawn, the page ("qrdecode: STREAM, page N: ..."), so that a run over many
// streams says which one failed and where. The two readers of the stream (the run, and the one a
// page ahead of it that finds the pictures' extents) note where they are as they go, for a failure
// the run cannot place otherwise: a bus error names the page of the reader that was reading at
// the byte it lost (the last to have read up to that byte), and a fault that ends the run the
// run's page.
struct Reading {
    std::atomic<size_t> offset{0}; // bytes read
    std::atomic<size_t> sheet{0};  // the page they end in (from 1; 0: none)
};
static_assert(std::atomic<size_t>::is_always_lock_free, "read in a signal handler");
struct Place {
    enum Reader { run, ahead };
    static inline std::string stream = "the stream";
    static inline Reading readers[2];

    static void note(Reader r, size_t offset, size_t sheet)
    {
        readers[r].offset.store(offset, std::memory_order_relaxed);
        readers[r].sheet.store(sheet, std::memory_order_relaxed);
    }
    // The page of the reader that had read furthest up to byte `offset`.
    static size_t page_at(size_t offset)
    {
        size_t at = 0, sheet = 0;
        for (const Reading &r : readers) {
            const size_t o = r.offset.load(std::memory_order_relaxed);
            if (o <= offset && o >= at) {
                at = o;
                sheet = r.sheet.load(std::memory_order_relaxed);
            }
        }
        return sheet;
    }
    static size_t page_of_run() { return readers[run].sheet.load(std::memory_order_relaxed); }
    // "STREAM, page N", or "STREAM" for `sheet` 0.
    static std::string of(size_t sheet) { return sheet == 0 ? stream : stream + ", page " + std::to_string(sheet); }
};

// A failure's message on standard error: "qrdecode: STREAM[, page N]: WHAT".
void Fail(size_t sheet, const std::string &what)
{
    std::fprintf(stderr, "qrdecode: %s: %s\n", Place::of(sheet).c_str(), what.c_str());
}

// What the pictures of a page cost, in pixels: `count` pictures of `width` x `rows`, each row counted
// as at least kNarrowest wide. A row of white paper costs little to draw (a run of them costs a
// few dozen bytes of PNG each), but not nothing, so a narrow page of many rows cannot take long for
// few pixels; a page of the printer's narrowest paper at 600 an inch is wider.
constexpr uint64_t kNarrowest = 2048;
uint64_t Cost(uint64_t width, uint64_t rows, uint64_t count)
{
    return std::max(width, kNarrowest) * rows * count;
}

// The pictures of one run: PREFIX-NAME.ext, or DIR/NAME.ext when --out names a folder. A failed
// write stops the run, and every file it made is removed, so a failed run leaves no pictures
// behind; so does a signal that stops it.
class Pictures {
public:
    Pictures(std::string out, qrtest::ImageFormat format, uint64_t max_pixels)
        : out_(std::move(out)),
          format_(format),
          max_pixels_(max_pixels)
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
    // Whether the pictures of page `sheet` (from 1), `count` pictures of `width` x `rows`, may be
    // drawn; false (after a message) when they would count more pixels than a page's pictures may,
    // before any of them is made.
    bool admit(uint64_t width, uint64_t rows, uint64_t count, size_t sheet) const
    {
        const uint64_t pixels = Cost(width, rows, count);
        if (pixels <= max_pixels_) return true;
        const std::string narrow =
            width < kNarrowest ? " (a row counted as " + std::to_string(kNarrowest) + " pixels wide)" : "";
        Fail(sheet, "the pictures of the page hold " + std::to_string(pixels) + " pixels" + narrow +
                        ", more than the " + std::to_string(max_pixels_) +
                        " the pictures of a page may hold (--max-pixels N raises the bound)");
        return false;
    }
    // Starts the picture `name` of page `sheet`, to be given its rows through `w`; false (after a
    // message) when it cannot be made.
    bool open(const std::string &name, const qrtest::ImageShape &shape, qrtool::PictureFile &w, size_t sheet)
    {
        const std::string path = path_of(name, shape.channels);
        std::string why;
        RemoveOnSignal::add(path);
        if (!w.open(path, format_, shape, &why)) {
            RemoveOnSignal::drop(path);
            Fail(sheet, "cannot write " + path + ": " + why);
            return false;
        }
        written_.push_back({name, shape.channels, path});
        return true;
    }
    // Ends the picture `name` of page `sheet` that `w` writes (or one whose row failed); false after
    // a message.
    bool close(const std::string &name, unsigned channels, qrtool::PictureFile &w, size_t sheet)
    {
        std::string why;
        if (w.close(&why)) return true;
        Fail(sheet, "cannot write " + path_of(name, channels) + ": " + why);
        return false;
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
    uint64_t max_pixels_;
};

// The stream: a file is mapped, and the pages of the mapping that decoding has moved past are
// given back, so that a stream of any length costs little memory; standard input from a pipe is
// read whole.
class StreamInput {
public:
    StreamInput() = default;
    StreamInput(const StreamInput &) = delete;
    StreamInput &operator=(const StreamInput &) = delete;
    ~StreamInput()
    {
        if (map_ != nullptr) ::munmap(map_, size_);
    }

    // False (after a message with the system's reason) when the stream cannot be read.
    bool read(const std::string &path, const std::string &name)
    {
        const bool in = path == "-";
        const int fd = in ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int err = fd < 0 ? errno : 0;
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0) {
            if (S_ISDIR(st.st_mode)) err = EISDIR;
            if (err == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && uint64_t(st.st_size) <= SIZE_MAX) {
                void *m = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
                if (m != MAP_FAILED) {
                    map_ = static_cast<uint8_t *>(m);
                    size_ = static_cast<size_t>(st.st_size);
                    ::madvise(map_, size_, MADV_SEQUENTIAL);
                }
            }
        }
        if (fd >= 0 && err == 0 && map_ == nullptr) {
            uint8_t buf[1 << 16];
            for (;;) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) err = errno;
                if (n <= 0) break;
                bytes_.insert(bytes_.end(), buf, buf + n);
            }
            size_ = bytes_.size();
        }
        if (fd >= 0 && !in) ::close(fd);
        if (err != 0) {
            std::fprintf(stderr, "qrdecode: cannot read %s: %s\n", name.c_str(), std::strerror(err));
            return false;
        }
        return true;
    }

    const uint8_t *data() const { return map_ != nullptr ? map_ : bytes_.data(); }
    size_t size() const { return size_; }
    // A reader that has given back the mapping up to `released` reads nothing before `offset`
    // again: its pages of the mapping go (another reader, or a second look, reads them in again).
    void release(size_t offset, size_t &released) const
    {
        if (map_ == nullptr) return;
        static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const size_t to = std::min(offset, size_) / page * page;
        if (to < released + (size_t(16) << 20)) return;
        ::madvise(map_ + released, to - released, MADV_DONTNEED);
        released = to;
    }
    // The mapped bytes, for a bus error's address.
    const uint8_t *mapped() const { return map_; }

private:
    qrtest::Bytes bytes_;
    uint8_t *map_ = nullptr;
    size_t size_ = 0;
};

// A decoder that gives the stream's pages back as it moves on and keeps neither its commands nor
// its pages, and refuses at once a page wider or longer than the printer takes.
template <typename Decoder>
class InputDecoder : public Decoder {
public:
    template <typename... Options>
    InputDecoder(const StreamInput &in, Place::Reader reader, Options... opt)
        : Decoder(opt...),
          in_(in),
          reader_(reader)
    {}

protected:
    void consumed(size_t offset) override
    {
        in_.release(offset, released_);
        Place::note(reader_, offset, this->sheet_in_progress());
    }

    const StreamInput &in_;

private:
    Place::Reader reader_;
    size_t released_ = 0;
};

qrtest::DecoderOptions Streaming(qrtest::DecoderOptions opt)
{
    opt.streaming = opt.page_bounds = true;
    return opt;
}

qrtest::DecoderOptions Rolling(qrtest::DecoderOptions opt, bool extent_only)
{
    opt.packed = opt.rolling = true;
    opt.extent_only = extent_only;
    return Streaming(opt);
}

void Report(const qrtest::StreamCommand &c)
{
    std::printf("%8zu %6zu  %-14s %s\n", c.offset, c.length, c.name.c_str(), c.text.c_str());
}

// One picture of a page: a colour's dots (white paper, darker for larger dots) or the composite of
// all colours. Every picture of a page spans the same rasters, from the first to the last raster
// with a dot of any colour, and is as wide as the rightmost dot of any colour, so that the
// pictures of a page lie on one another; the report gives the rasters they span.
struct Picture {
    int colour = -1; // -1: the composite
    std::string name;
    int64_t top = 0, bottom = 0;
    qrtest::ImageShape shape;
    qrtool::PictureFile writer;
    uint64_t blank = 0; // rows of white paper not written yet (a run, written as one)
};

// The pictures of the page on sheet `k` (from 0, of several, or the only one) from the extent the
// first reading of the stream found; false (after a message) when they span more rasters than a
// picture is made of or would take the run's pictures beyond the pixels it may draw.
constexpr int64_t kMaxRasters = int64_t(1) << 31;
bool PlanPictures(const Planes &extent, size_t k, bool several, Pictures &out, std::vector<Picture> &pictures)
{
    const std::string prefix = several ? "page" + std::to_string(k + 1) + "-" : "";
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    uint64_t width = 1;
    for (const auto &[code, plane] : extent) {
        if (plane.first_row > plane.last_row) continue;
        Picture p;
        p.colour = code;
        p.name = prefix + "c" + std::to_string(code);
        top = std::min(top, plane.first_row);
        bottom = std::max(bottom, plane.last_row);
        width = std::max(width, plane.width);
        pictures.push_back(std::move(p));
    }
    if (pictures.empty()) return true;
    Picture composite;
    composite.name = prefix + "composite";
    composite.shape.channels = 3;
    pictures.push_back(std::move(composite));
    if (bottom - top >= kMaxRasters) {
        Fail(k + 1, "the page spans " + std::to_string(bottom - top + 1) + " rasters, more than the " +
                        std::to_string(kMaxRasters) + " a picture is made of");
        return false;
    }
    for (Picture &p : pictures) {
        p.top = top;
        p.bottom = bottom;
        // The decoder refuses rows wider than the printer's widest page.
        p.shape.width = static_cast<uint32_t>(width);
        p.shape.height = static_cast<uint32_t>(bottom - top + 1);
    }
    return out.admit(width, uint64_t(bottom - top + 1), pictures.size(), k + 1);
}

// The first reading of the stream, a page ahead of the drawing: it finds each raster page's extent
// (every plane's width and first and last raster), which a picture needs before its rows. It reads
// on only as far as the drawing asks, so it holds a page or two of extents whatever the number of
// pages. It reads the page-language jobs as the run does, to pass them (their objects are checked,
// not drawn).
class ExtentReader : public InputDecoder<qrtest::Prcl3Decoder> {
public:
    ExtentReader(const qrtest::Prcl3Options &popt, const qrtest::DecoderOptions &opt, const StreamInput &in)
        : InputDecoder(in, Place::ahead, popt, Rolling(opt, true))
    {}

    // The extent of raster page k (what it holds where the stream or its decoding stops inside it);
    // null when the stream has no such page.
    const Planes *extent(size_t k)
    {
        while (ended_.empty() || ended_.back().first < k) {
            if (!more()) {
                if (!packed_pages().empty() && StreamDecoder::page_count() - 1 == k) return &packed_pages().back();
                break;
            }
        }
        while (!ended_.empty() && ended_.front().first < k) ended_.pop_front();
        return !ended_.empty() && ended_.front().first == k ? &ended_.front().second : nullptr;
    }
    // Whether the stream has more than one sheet, of any kind: a second one began, whether or not
    // its commands could all be read.
    bool several()
    {
        while (sheets_begun() < 2 && more()) {
        }
        return sheets_begun() > 1;
    }

protected:
    bool page_done(size_t index) override
    {
        ended_.emplace_back(index, packed_pages().back());
        return true;
    }

private:
    // Reads one more command; false once the stream or its decoding has ended.
    bool more()
    {
        if (stopped_ || at_ >= in_.size() || !step(in_.data(), in_.size(), at_)) {
            if (!stopped_) finish_rows();
            stopped_ = true;
        }
        return !stopped_;
    }

    std::deque<std::pair<size_t, Planes>> ended_;
    size_t at_ = 0;
    bool stopped_ = false;
};

// The decoder of the run. Every job of the stream is read with the reader its commands select (a
// host may change the back end between jobs), and every page, raster or page language, is one
// sheet, numbered in stream order. Every command is reported as it is read. A raster page's rows
// are drawn as the head leaves them behind (their pictures' sizes come from the extent reader, a
// page ahead) and then freed; its counts are reported once the next sheet begins or the stream ends
// (whether there are several sheets is known then). A page-language page is reported once nothing
// can change it (the next page is made, the page language is left, or the stream ends): its
// summary, and with --out its picture, drawn row by row from the stream again, each object decoded
// as its rows come and let go after them. So only the rows the head can still reach and the
// objects of the rows being drawn are held, whatever the page's length and the number of commands
// and pages.
class StreamRun : public InputDecoder<qrtest::Prcl3Decoder> {
public:
    struct Colour {
        uint8_t code;
        uint64_t dots, collisions;
    };

    // `extents`: the first reading, or null when no pictures are wanted.
    StreamRun(const qrtest::Prcl3Options &popt, const qrtest::DecoderOptions &opt, const StreamInput &in, Pictures &out,
              ExtentReader *extents)
        : InputDecoder(in, Place::run, popt, Rolling(opt, false)),
          popt_(popt),
          out_(out),
          extents_(extents)
    {}

    // Draws and counts what is left; false when a picture cannot be written.
    bool finish()
    {
        if (!write_failed_ && !finish_rows()) return false;
        // The raster page the stream ends in.
        if (!packed_pages().empty() && !write_failed_) done(StreamDecoder::page_count() - 1);
        if (write_failed_) return false;
        summary(sheets_begun() > 1);
        // A page that began and was refused or cut short at its first command keeps its number, and
        // holds no dot.
        if (sheets_begun() > sheet_count()) std::printf("page %zu: no dots\n", sheets_begun());
        return true;
    }
    bool write_failed() const { return write_failed_; }

protected:
    void reported(const qrtest::StreamCommand &c) override { Report(c); }
    void sheet_opened(size_t sheet) override
    {
        if (sheet > 0) summary(true);
    }
    bool rows_final(size_t index, int64_t below) override
    {
        return draw(index, below) || fail(0, "the pictures could not be written");
    }
    bool page_done(size_t index) override { return done(index) || fail(0, "the pictures could not be written"); }
    // A page-language page is done: its summary, and with --out its picture.
    bool page_complete(size_t, const qrtest::Prcl3Page &p) override
    {
        const size_t number = p.sheet + 1;
        const char *ending = p.terminated ? ", terminated" : "";
        if (p.channels == 0) // no object printed on it: nothing to draw
            std::printf("page %zu: no dots%s\n", number, ending);
        else
            std::printf("page %zu: %u x %u, %u channels, %zu objects%s%s\n", number, p.width, p.height, p.channels,
                        p.objects.size(), ending, p.complete ? "" : ", not all decoded");
        for (const qrtest::Prcl3Object &o : p.objects)
            std::printf("  object at byte %zu: x %u y %u %u x %u, data from line %u, %s, %zu chunks, %u rows%s%s\n",
                        o.offset, o.x, o.y, o.width, o.height, o.data_y,
                        o.coding == qrtest::Prcl3Object::Coding::jpeg   ? "JPEG"
                        : o.coding == qrtest::Prcl3Object::Coding::rhv2 ? "RHV2"
                                                                        : "no data",
                        o.chunks, o.rows, o.note.empty() ? "" : ", ", o.note.c_str());
        if (!out_.wanted() || write_failed_ || p.width == 0 || p.height == 0 || p.channels == 0) return !write_failed_;
        const std::string name = "page" + std::to_string(number);
        const qrtest::ImageShape shape{p.width, p.height, p.channels};
        if (!out_.admit(p.width, p.height, 1, number)) return !(write_failed_ = true);
        qrtool::PictureFile w;
        if (!out_.open(name, shape, w, number)) return !(write_failed_ = true);
        qrtest::Prcl3PageRows rows(p, in_.data(), in_.size(), popt_);
        row_.resize(size_t(p.width) * p.channels);
        // The rows each object prints on, by their first: a row none of them prints on is paper,
        // and a run of such rows is drawn once and written as one.
        std::vector<std::pair<uint64_t, uint64_t>> spans;
        for (const qrtest::Prcl3Object &o : p.objects) {
            const uint64_t from = std::max(o.y, o.data_y);
            const uint64_t to = std::min({uint64_t(o.y) + o.height, uint64_t(o.data_y) + o.rows, uint64_t(p.height)});
            if (from < to) spans.emplace_back(from, to);
        }
        std::sort(spans.begin(), spans.end());
        size_t next = 0;
        uint64_t covered = 0; // the rows below this one are printed on by the spans taken so far
        for (uint32_t y = 0; y < p.height;) {
            for (; next < spans.size() && spans[next].first <= y; ++next)
                covered = std::max(covered, spans[next].second);
            const uint32_t run =
                y < covered ? 1 : static_cast<uint32_t>((next < spans.size() ? spans[next].first : p.height) - y);
            if (std::string why; !rows.row(y, row_.data(), &why)) {
                Fail(number, "cannot draw the page: " + why);
                return !(write_failed_ = true);
            }
            if (!w.put(row_.data(), run)) break;
            y += run;
        }
        return out_.close(name, p.channels, w, number) || !(write_failed_ = true);
    }

private:
    // The pictures of page `index`, planned when it is first drawn; null when it has none.
    std::vector<Picture> *page_pictures(size_t index)
    {
        if (extents_ == nullptr) return nullptr;
        if (planned_ != index) {
            planned_ = index;
            planned_sheet_ = page_sheets().back() + 1;
            pictures_.clear();
            const Planes *extent = extents_->extent(index);
            if (extent != nullptr &&
                !PlanPictures(*extent, page_sheets().back(), extents_->several(), out_, pictures_)) {
                write_failed_ = true;
                return nullptr;
            }
        }
        return pictures_.empty() ? nullptr : &pictures_;
    }

    // Writes the rows of page `index` above `below` that are not written yet.
    bool draw(size_t index, int64_t below)
    {
        std::vector<Picture> *pictures = page_pictures(index);
        if (pictures == nullptr || write_failed_) return !write_failed_;
        if (drawing_ != index) {
            drawing_ = index;
            next_ = INT64_MAX;
            for (Picture &p : *pictures) {
                if (!out_.open(p.name, p.shape, p.writer, planned_sheet_)) return !(write_failed_ = true);
                next_ = std::min(next_, p.top);
            }
        }
        // Every picture of the page spans the same rasters. A row without a dot is white paper in
        // a picture: such rows are counted and written as one run before the next row with dots.
        const Planes &planes = packed_pages().back();
        const int64_t end = std::min(below, pictures->back().bottom + 1); // the composite's
        while (next_ < end) {
            int64_t dotted = end; // the next row with a dot in any plane
            for (const auto &[code, plane] : planes)
                if (const auto it = plane.rows.lower_bound(next_); it != plane.rows.end())
                    dotted = std::min(dotted, it->first);
            if (dotted > next_) {
                for (Picture &p : *pictures) p.blank += static_cast<uint64_t>(dotted - next_);
                next_ = dotted;
                continue;
            }
            const int64_t y = next_++;
            for (Picture &p : *pictures) {
                if (p.colour >= 0 && !HasRow(planes, static_cast<uint8_t>(p.colour), y)) {
                    ++p.blank;
                    continue;
                }
                if (!put_blank(p)) return false;
                row_.resize(size_t(p.shape.width) * p.shape.channels);
                if (p.colour >= 0)
                    DrawPlane(planes, static_cast<uint8_t>(p.colour), y, p.shape.width, row_.data());
                else
                    DrawComposite(planes, y, p.shape.width, row_.data());
                if (!p.writer.put(row_.data())) {
                    out_.close(p.name, p.shape.channels, p.writer, planned_sheet_);
                    return !(write_failed_ = true);
                }
            }
        }
        return true;
    }

    // Writes the run of white rows that picture `p` holds back.
    bool put_blank(Picture &p)
    {
        if (p.blank == 0) return true;
        row_.assign(size_t(p.shape.width) * p.shape.channels, 255);
        const bool ok = p.writer.put(row_.data(), p.blank);
        p.blank = 0;
        if (ok) return true;
        out_.close(p.name, p.shape.channels, p.writer, planned_sheet_);
        return !(write_failed_ = true);
    }

    static bool HasRow(const Planes &planes, uint8_t colour, int64_t y)
    {
        const auto it = planes.find(colour);
        return it != planes.end() && it->second.rows.count(y) != 0;
    }

    // Page `index` has ended: its pictures are finished and its counts kept for the report.
    bool done(size_t index)
    {
        counts_.clear();
        top_ = INT64_MAX, bottom_ = INT64_MIN, width_ = 1;
        for (const auto &[code, plane] : packed_pages().back()) {
            counts_.push_back({code, plane.dots, plane.collisions});
            if (plane.first_row > plane.last_row) continue;
            top_ = std::min(top_, plane.first_row);
            bottom_ = std::max(bottom_, plane.last_row);
            width_ = std::max(width_, plane.width);
        }
        counted_ = page_sheets().back();
        if (std::vector<Picture> *pictures = page_pictures(index); pictures != nullptr && !write_failed_) {
            if (!draw(index, INT64_MAX)) return false;
            for (Picture &p : *pictures)
                if (!put_blank(p) || !out_.close(p.name, p.shape.channels, p.writer, planned_sheet_))
                    return !(write_failed_ = true);
        }
        return !write_failed_;
    }

    // Reports the counts of the raster page last ended.
    void summary(bool several)
    {
        if (counted_ == SIZE_MAX) return;
        const std::string label = several ? "page " + std::to_string(counted_ + 1) : "";
        // A page without a dot says so, a stream's only page too (as a page-language page does).
        if (top_ > bottom_) std::printf("page %zu: no dots\n", counted_ + 1);
        for (const Colour &c : counts_)
            std::printf("%s%scolour %u: %llu dots, %llu placed twice\n", label.c_str(), several ? " " : "", c.code,
                        static_cast<unsigned long long>(c.dots), static_cast<unsigned long long>(c.collisions));
        if (top_ <= bottom_) // where the pictures lie on the page
            std::printf("%s%spictures: rasters %lld to %lld, %llu positions wide\n", label.c_str(), several ? " " : "",
                        static_cast<long long>(top_), static_cast<long long>(bottom_),
                        static_cast<unsigned long long>(width_));
        counted_ = SIZE_MAX;
    }

    // One colour's dots: white paper, darker for larger dots.
    static void DrawPlane(const Planes &planes, uint8_t colour, int64_t y, uint32_t width, uint8_t *row)
    {
        const auto it = planes.find(colour);
        if (it == planes.end()) {
            std::memset(row, 255, width);
            return;
        }
        it->second.unpack(y, row, width);
        for (uint32_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>(255 - 85 * row[x]);
    }

    // All colours together, as a preview.
    void DrawComposite(const Planes &planes, int64_t y, uint32_t width, uint8_t *row)
    {
        rgb_.assign(size_t(width) * 3, 255);
        dots_.resize(width);
        for (const auto &[colour, plane] : planes) {
            if (plane.rows.find(y) == plane.rows.end()) continue;
            plane.unpack(y, dots_.data(), dots_.size());
            const qrtest::Absorb a = qrtest::absorb_of(colour);
            for (size_t x = 0; x < dots_.size(); ++x) {
                const int v = dots_[x];
                if (!v) continue;
                rgb_[3 * x] -= a.r * v / 3;
                rgb_[3 * x + 1] -= a.g * v / 3;
                rgb_[3 * x + 2] -= a.b * v / 3;
            }
        }
        for (size_t i = 0; i < rgb_.size(); ++i) row[i] = static_cast<uint8_t>(std::max(0, rgb_[i]));
    }

    qrtest::Prcl3Options popt_;
    Pictures &out_;
    ExtentReader *extents_;
    size_t planned_ = SIZE_MAX; // the raster page pictures_ belong to
    size_t planned_sheet_ = 0;  // its sheet, from 1
    std::vector<Picture> pictures_;
    size_t counted_ = SIZE_MAX; // the sheet counts_ belong to, until it is reported
    std::vector<Colour> counts_;
    int64_t top_ = 0, bottom_ = -1; // the rasters its dots span
    uint64_t width_ = 0;
    size_t drawing_ = SIZE_MAX; // the page whose pictures are open
    int64_t next_ = 0;          // its first row not written yet
    std::vector<uint8_t> row_, dots_;
    std::vector<int> rgb_;
    bool write_failed_ = false;
};

// A stream file that another process cuts short while it is mapped: reading a page it lost raises
// SIGBUS. The pictures made so far are removed and the run ends with a message and exit code 1,
// which names the page the reader furthest on was in.
struct BusWatch {
    static inline const uint8_t *begin = nullptr, *end = nullptr;
    static inline char stream[512] = "";
    static constexpr const char *kChanged = ": the file changed while it was read (it was cut short)\n";

    static void install(const StreamInput &in, const std::string &name)
    {
        if (in.mapped() == nullptr) return;
        begin = in.mapped();
        end = begin + in.size();
        std::snprintf(stream, sizeof stream, "qrdecode: %s", name.c_str());
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = &handler;
        sa.sa_flags = SA_SIGINFO;
        sigemptyset(&sa.sa_mask);
        for (int s : RemoveOnSignal::kSignals) sigaddset(&sa.sa_mask, s);
        sigaction(SIGBUS, &sa, nullptr);
    }

    static void handler(int sig, siginfo_t *info, void *)
    {
        const auto *at = static_cast<const uint8_t *>(info->si_addr);
        if (at < begin || at >= end) { // not the stream's: as the signal would end it
            std::signal(sig, SIG_DFL);
            std::raise(sig);
            return;
        }
        RemoveOnSignal::remove_all();
        // The message without allocating: the stream, the page's number and the reason.
        char page[40] = ", page ";
        size_t n = std::strlen(page);
        if (size_t sheet = Place::page_at(static_cast<size_t>(at - begin)); sheet != 0) {
            char digits[24];
            size_t d = 0;
            for (; sheet != 0; sheet /= 10) digits[d++] = static_cast<char>('0' + sheet % 10);
            while (d > 0) page[n++] = digits[--d];
        } else {
            n = 0;
        }
        [[maybe_unused]] ssize_t w = ::write(2, stream, std::strlen(stream));
        w = ::write(2, page, n);
        w = ::write(2, kChanged, std::strlen(kChanged));
        ::_exit(1);
    }
};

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
    // The page the stream, or a job in it, stops in, or whose command was refused.
    const size_t sheet = d.fault_sheet();
    if (!cut.empty()) {
        if (e.partial) {
            std::fprintf(stderr, "qrdecode: warning: %s: truncated: %s; decoded what it holds\n",
                         Place::of(sheet).c_str(), cut.c_str());
        } else {
            Fail(sheet, "truncated: " + cut + " (--partial decodes what it holds)");
            status = 1;
        }
    } else if (!ok) {
        Fail(sheet, d.error());
        status = 1;
    }
    if (std::string reason; !qrtool::flush_standard_output(&reason)) {
        Fail(0, "cannot write the report: " + reason);
        return 1; // and the pictures go with it
    }
    out.keep();
    return status;
}

int Decode(const StreamInput &in, const qrtest::DecoderOptions &opt, Pictures &out, const Ending &ending)
{
    qrtest::Prcl3Options popt;
    popt.streaming = true;
    // A picture's size goes ahead of its rows: a first reading, a page ahead, finds the extents.
    ExtentReader extents(popt, opt, in);
    popt.jpeg8 = &qrtest::DecodeJpeg8;
    StreamRun d(popt, opt, in, out, out.wanted() ? &extents : nullptr);
    const bool ok = d.decode(in.data(), in.size());
    if (d.write_failed() || !d.finish()) return 1;
    if (ok && d.command_count() == 0) {
        std::fprintf(stderr, "qrdecode: %s holds no print commands\n", ending.name.c_str());
        return 1;
    }
    const auto &pp = d.page_printer();
    if (pp.mode_switches)
        std::printf("page-printer mode: %d switches, %zu GS commands, %d LF, %d FF\n", pp.mode_switches, pp.gs_count,
                    pp.line_feeds, pp.form_feeds);
    return Finish(ending, d, ok, out);
}

constexpr const char *kUsage = "usage: qrdecode [--dot-step N] [--nozzle-pitch N] [--start N] [--partial]\n"
                               "                [--out PREFIX|DIR/ [--pnm] [--max-pixels N]] STREAM|-\n";
// The pixels the pictures of one page may hold unless --max-pixels says otherwise. PNG pictures,
// whose runs of white rows cost next to nothing: every named paper size at every mode of the sample
// model, the largest (A0+, 35.75 x 50.63 in) at its finest (1200 x 1200) being 43,200 positions (the
// widest page, 36 in, as the dots' positions take in the left margin) by 60,760 rasters in eight
// inks and the composite, 23.6 billion pixels, with a third more for margins. A page's pictures are
// drawn row by row and let go, so no bound applies to a run of many pages. Pictures that hold every
// pixel in the file (PNM, or PNG where the build has no zlib): a 12 x 18 in page at 1200 an inch in
// four inks and the composite (1.5 billion), so that a small stream cannot fill a disk.
constexpr long long kDefaultMaxPixels = 32000000000;
constexpr long long kDefaultMaxPixelsWhole = 2000000000;
constexpr const char *kHelp =
    "Reports every command of a printer stream (STREAM, or - for standard input) and with --out\n"
    "draws the dots of every colour as pictures.\n"
    "  --out PREFIX     writes PREFIX-c<code>.png per colour and PREFIX-composite.png; a stream of\n"
    "                   several pages PREFIX-page<N>-...; a page-language page PREFIX-page<N>.png\n"
    "                   (N counts the pages of every job, raster and page language, in order)\n"
    "  --out DIR/       the same pictures in the folder DIR (c<code>.png, composite.png, ...),\n"
    "                   which must exist\n"
    "  --pnm            PGM, PPM or PAM files in place of PNG\n"
    "  --max-pixels N   the pixels the pictures of one page may hold together (default\n"
    "                   32000000000: every named paper size at every mode of the sample model,\n"
    "                   A0+ at 1200 x 1200 in eight inks and the composite, and a third more;\n"
    "                   2000000000 with --pnm, or a build without zlib, whose files hold every\n"
    "                   pixel); a page whose pictures would go beyond it ends the run at once,\n"
    "                   before they are drawn.\n"
    "                   Rows narrower than 2048 count as 2048. A raster page's pictures each\n"
    "                   span the rasters and positions of all its dots (the report gives those\n"
    "                   rasters); a PNG run of white rows costs a few dozen bytes a row\n"
    "  --nozzle-pitch N rasters between the rows of a raster command, --dot-step N positions\n"
    "                   between the dots of a row (both from ESC ( D in the units of ESC ( U\n"
    "                   when not given; rows after ESC ( D with no ESC ( U are refused)\n"
    "  --start N        the raster under the head's first row before the first feed\n"
    "                   (default: the sample model's, so that rasters count from the page top)\n"
    "  --partial        a stream cut short is decoded with a warning instead of failing\n"
    "The report is written as the stream is read. A raster page is drawn row by row as the head\n"
    "leaves its rows behind, and a page-language page row by row, each object decoded as its rows\n"
    "come; so memory follows the page width, the head's reach and the tallest object, not the\n"
    "page's area, the number of pages or of commands. A stream in a file is read through a mapping\n"
    "and not held whole (one from a pipe is). A dot placed on a row the head had left more than its\n"
    "reach behind is refused as malformed, and so is a page wider or longer than the printer's\n"
    "widest and longest (36 x 708.66 in) at the stream's units (ESC ( U, 2400 an inch without it;\n"
    "make's D for the page language), at once, with the bound in the message; so are units finer\n"
    "than the printer's finest (1/5760 in), and page-language objects their data do not fill.\n"
    "Exit 0 when all went well; 1 for a stream that cannot be read or decoded, or an output that\n"
    "cannot be written (the message names the stream, and the page where one was being read or\n"
    "drawn: \"qrdecode: STREAM, page N: ...\"). A stream that cannot be decoded (malformed, or\n"
    "cut short without --partial) keeps the pictures of what was decoded before the fault. An\n"
    "output that cannot be written (a full device, a file-size limit, a reader of the report that\n"
    "stops early) removes every picture of the run, as SIGINT, SIGTERM or SIGHUP do (the run then\n"
    "ends as the signal does), and so does a stream file that another process cuts short while it\n"
    "is read. 2 for a usage error.\n";

// A whole decimal number in [lo, hi].
bool Number(const char *text, long long lo, long long hi, long long &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && errno == 0 && value >= lo && value <= hi;
}

int Run(int argc, char **argv)
{
    qrtest::DecoderOptions opt;
    opt.dot_step = opt.nozzle_pitch = 0; // from the stream
    opt.start_position = qrtest::SampleResource::kHeadTopPosition;
    std::string prefix, path;
    Ending ending;
    qrtest::ImageFormat format = qrtest::ImageFormat::png;
    long long max_pixels = 0; // the default of the pictures' format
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
        } else if (a == "--max-pixels" && i + 1 < argc) {
            if (!Number(argv[++i], 1, LLONG_MAX, max_pixels)) {
                std::fprintf(stderr, "qrdecode: --max-pixels must be a whole number from 1, not \"%s\"\n", argv[i]);
                return 2;
            }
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
    Place::stream = ending.name;
    qrtool::remove_partial_outputs_on_signal();
    StreamInput in;
    if (!in.read(path, ending.name)) return 1;
    if (in.size() == 0) {
        std::fprintf(stderr, "qrdecode: %s is empty\n", ending.name.c_str());
        return 1;
    }
    BusWatch::install(in, ending.name);
    if (max_pixels == 0)
        max_pixels = qrtool::PictureFile::runs_are_cheap(format) ? kDefaultMaxPixels : kDefaultMaxPixelsWhole;
    Pictures out(prefix, format, static_cast<uint64_t>(max_pixels));
    return Decode(in, opt, out, ending);
}

} // namespace

int main(int argc, char **argv)
{
    // Nothing escapes: a fault the checks above missed is reported, and the pictures made so far
    // are removed as the stack unwinds.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc &) {
        Fail(Place::page_of_run(), "out of memory");
    } catch (const std::exception &e) {
        Fail(Place::page_of_run(), e.what());
    } catch (...) {
        Fail(Place::page_of_run(), "unknown failure");
    }
    return 1;
}
