// An independent decoder of the raster back end's print stream, written from
// the command descriptions: the wake-up preamble, job-language lines, remote-mode blocks, plain and
// parenthesised ESC commands with their lengths, positioning and feeds, and
// raster commands with raw or run-length data.  It reports every command and
// places the dots of every raster into per-colour planes, counting dots that
// land on an already inked position.  A form feed ends a page: every page has
// planes of its own and starts again at the head's start position, and a page
// that printed nothing is kept (without planes) so that pages are counted as
// printed; a form feed that sends out a sheet the page language left under
// the head (a page it ended without ejecting) begins none.  The spacings
// ESC ( D states are checked against the units of ESC ( U and the spacing
// the rasters are placed with, each job's against its own: a printer reset
// (ESC @) ends what the job before it stated.  It also tells a stream cut
// short (inside a command or a page, or before the job's trailer) from a
// whole one, job by job: a job's trailer ends that job only, and a later job
// cut short is cut as it would be alone.  End-to-end tests use it as the
// oracle.
#ifndef QRELL_TEST_SUPPORT_STREAM_DECODER_H
#define QRELL_TEST_SUPPORT_STREAM_DECODER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace qrtest {

// Run-length data: a count byte t, then t + 1 literal bytes (t 0 to 127) or
// one byte repeated 1 - t times (t -127 to -1).  0x80 is refused.  Returns
// exactly `n` bytes, or an empty vector when the data is malformed, produces
// more or fewer than n bytes, or has bytes left over.
Bytes decode_run_length(const Bytes &coded, size_t n);
// The same over a pointer; `consumed` receives the coded bytes read, and `ran_out` whether a
// refusal came from the data ending before the raster did.
bool decode_run_length(const uint8_t *data, size_t size, size_t n, Bytes &out, size_t *consumed, std::string *error,
                       bool *ran_out = nullptr);

struct StreamCommand {
    size_t offset = 0; // of the first byte
    size_t length = 0; // bytes of the command including its data
    std::string name;  // "ESC ( v", "ESC i", "CR", "remote JS", "QJL", ...
    std::string text;  // human-readable parameters
};

struct RasterHead {
    uint8_t colour = 0;
    uint8_t mode = 0; // 0 raw, 1 run-length; 4 and 5 the 14-byte forms
    uint8_t bits = 1;
    uint32_t bytes_per_raster = 0;
    uint32_t rasters = 0;
    uint8_t line = 0;       // 14-byte form
    uint32_t data_size = 0; // 14-byte form
};

// One colour's dots: rows by page raster, one value (0 to 3) per dot position.
struct DotPlane {
    std::map<int64_t, std::vector<uint8_t>> rows;
    uint64_t dots = 0;       // non-zero dots placed
    uint64_t collisions = 0; // non-zero dots placed where one already was
    uint8_t get(int64_t x, int64_t y) const;
};

// The same dots held in two bits each, four to a byte with the first in the top bits: a quarter of
// DotPlane's memory, for pages as large as the printer prints.
struct PackedPlane {
    std::map<int64_t, std::vector<uint8_t>> rows; // rows that hold a dot, by page raster
    uint64_t width = 0;                           // dot positions up to and with the rightmost dot
    int64_t first_row = INT64_MAX;                // the first and the last raster with a dot
    int64_t last_row = INT64_MIN;                 // (kept when rows are handed on and freed)
    uint64_t dots = 0;
    uint64_t collisions = 0;
    uint8_t get(int64_t x, int64_t y) const;
    // Row y's dots from position 0, one a byte, into out[0 .. n); 0 where there is none.
    void unpack(int64_t y, uint8_t *out, size_t n) const;
};

// A nozzle line of the head built as `interleave` staggered rows, each with its own colour code:
// the rows of a raster command in that code lie `interleave` nozzle rows apart from row `phase` of
// the head, and their dots ink the plane of the line's colour.
struct InterleavedRow {
    uint8_t plane = 0;       // the line's colour: the plane the dots are placed in
    uint32_t phase = 0;      // the head row of the command's first row
    uint32_t interleave = 1; // head rows from one row of the command to the next
};

// Both spacings may be 0: then they are taken from ESC ( D in the units of ESC ( U once the
// job has stated both (1 until then; ESC @, the printer reset around every job, begins the next
// job).  A given spacing must agree with every job's.
struct DecoderOptions {
    int32_t dot_step = 1;        // position units between neighbouring dots of a raster row
    int32_t nozzle_pitch = 1;    // rasters between the rows of one raster command
    int64_t start_position = 0;  // raster under the head's first row before the first feed
    int64_t max_width = 1 << 20; // dots beyond are refused as malformed
    bool record_lines = false;   // keep a PrintedLine for every line that places a dot
    bool packed = false;         // hold the planes as PackedPlane (packed_pages()), not DotPlane
    // With packed: the rows the head has left behind are handed to rows_final() and freed, so that
    // a page holds only the rows the head can still reach. Passes move down the page: a raster
    // command places its rows from the head's top row down, within the head's reach (its rows x
    // the nozzle pitch, staggered rows included: the tallest a command of the job has spanned). A
    // row is final once it lies more than one reach above the head's top row, so a feed back by up
    // to one reach is still drawn as it would be on a page held whole; a dot that a later command
    // places on a final row is refused as malformed.
    bool rolling = false;
    // With rolling: only each plane's width and first and last row are kept, no rows and no counts
    // (the extent of the pictures, found before they are drawn).
    bool extent_only = false;
    // Colour codes of staggered rows (others print every head row into their own plane).
    std::map<uint8_t, InterleavedRow> interleaved;
    // For a reader of streams of any length and any number of commands and pages: every command is
    // handed to reported() instead of being kept (commands() and heads() stay empty), a run-length
    // raster command is checked whole and then placed a raster at a time, and with packed a page's
    // planes go once page_done() has returned (packed_pages() holds the open page only; page
    // indexes still count every page from 0).
    bool streaming = false;
    // A dot beyond the widest page the printer takes, or a page whose dots span more rasters than
    // its longest page, is refused at once: both at the units ESC ( U states (without it, 2400 an
    // inch). max_width is then not used. So is an ESC ( U unit finer than the printer takes, and a
    // raster command after ESC ( D while no ESC ( U has stated the units its spacings are counted
    // in (the spacings are fractions of an inch, and the rows would otherwise be drawn at a spacing
    // in no unit the stream states).
    bool page_bounds = false;
};

// The printer's widest and longest page, in 1/360 inch: the custom-size limits, which take in every
// paper width and roll length it feeds.
constexpr uint32_t kWidestPage360 = 12960;   // 36 in
constexpr uint32_t kLongestPage360 = 255118; // 708.66 in
// The units an inch a stream without ESC ( U is measured in by the page bounds.
constexpr uint32_t kFinestUnitsPerInch = 2400;
// The finest unit the printer takes, 1/5760 inch: a finer one would make a page of a few bytes span
// more positions than any picture of it could hold.
constexpr uint32_t kFinestUnitPrinterTakes = 5760;

// The dots one line of a raster command placed: which nozzle (row of the
// command) printed how many dots on which raster.
struct PrintedLine {
    uint32_t page = 0;  // from 0
    uint8_t colour = 0; // of the plane the dots went to
    uint32_t row = 0;   // of the command
    int64_t raster = 0;
    uint64_t dots = 0;
    uint32_t nozzle = 0; // row of the head (the command's row, or its place among staggered rows)
};

class StreamDecoder {
public:
    explicit StreamDecoder(DecoderOptions options = {})
        : opt_(options),
          vpos_(options.start_position),
          pitch_(options.nozzle_pitch > 0 ? options.nozzle_pitch : 1),
          step_(options.dot_step > 0 ? options.dot_step : 1),
          stated_pitch_(pitch_),
          stated_step_(step_)
    {}
    virtual ~StreamDecoder() = default;

    // Decodes a whole stream; false when it is malformed (error() says where).
    // The commands and planes up to the fault are kept.
    bool decode(const uint8_t *data, size_t size);
    bool decode(const Bytes &b) { return decode(b.data(), b.size()); }

    // Streaming: reads the one command at d[i] and moves i past it, as decode() does in its loop;
    // false when it is malformed. Two readers can so walk one stream side by side.
    bool step(const uint8_t *d, size_t size, size_t &i);

    const std::vector<StreamCommand> &commands() const { return commands_; }
    // Commands read so far (also when they are not kept).
    size_t command_count() const { return command_count_; }
    // Pages opened so far: a page's index is below it.
    size_t page_count() const { return page_base_ + (opt_.packed ? packed_pages_.size() : pages_.size()); }
    // Sheets opened so far, every page of the stream counted once in stream order, whatever command
    // set printed it: the raster pages and, in a decoder that reads the page language too, its pages.
    size_t sheet_count() const { return sheets_; }
    // Sheets the stream began: those opened, and one more when, after the last page ended, a
    // command of a page came (read, or refused) that opened none yet (a raster page is opened by its
    // first raster command). The job's framing after a page (a reset, a remote-mode block) begins
    // none.
    size_t sheets_begun() const
    {
        return sheets_ + (page_ended_ && !other_page_open_ && (shape_.in_page || shape_.page_refused) ? 1 : 0);
    }
    // The sheet (from 1) whose page the decoding is inside, or stopped inside: a page opened and
    // not ended yet, or the one a command of a page began (as sheets_begun() counts it); 0 in the
    // job's framing and between pages. Messages name it as the page.
    size_t sheet_in_progress() const
    {
        if (!page_ended_ || other_page_open_) return sheets_;
        return shape_.in_page || shape_.page_refused ? sheets_ + 1 : 0;
    }
    // The sheet (from 0, as sheet_count() counts) of each page of pages() or packed_pages().
    const std::vector<size_t> &page_sheets() const { return page_sheets_; }
    // The planes of every page, and those of the first page. A page is ended by a form feed; one
    // that ends without a raster command has no planes, and a form feed after the last raster
    // command of a page ends that page.
    const std::vector<std::map<uint8_t, DotPlane>> &pages() const { return pages_; }
    const std::map<uint8_t, DotPlane> &planes() const;
    // The same in the packed form, when the options ask for it (pages() is then empty).
    const std::vector<std::map<uint8_t, PackedPlane>> &packed_pages() const { return packed_pages_; }
    // Frees a page's planes (its place in the list stays).
    void release_page(size_t index);
    // Rolling: hands the rows of the page in progress to rows_final() (a stream that ends inside a
    // page, or whose decoding failed); false when rows_final() does.
    bool finish_rows();
    // Whether the stream stops short of a whole job, and where ("" when it does not, or when
    // decode() failed on a malformed command): it ends inside a command (decode() failed on it),
    // inside a page, or without the remote-mode block that ends a job (with JE where the host's job
    // start JS began it). A stream without the job's framing (job language, resets, remote-mode
    // blocks: a pass engine's output alone) is whole where its last command is. A stream of several
    // jobs is whole where its last job is: the framing that follows a whole job begins the next,
    // which needs its own pages and trailer as it would alone.
    // A job the host's next job start (JS) interrupts, before the first one's JE, stopped short too;
    // the first fault in the stream is told.
    bool truncated() const { return !truncation().empty(); }
    std::string truncation() const;
    // The page (from 1, as sheet_in_progress() counts) the fault truncation() or error() tells of lies
    // in; 0 where it lies in no page.
    size_t fault_sheet() const { return cut_job_.empty() ? sheet_in_progress() : cut_job_sheet_; }
    const std::vector<RasterHead> &heads() const { return heads_; }
    const std::vector<PrintedLine> &printed_lines() const { return lines_; }
    const std::string &error() const { return error_; }
    int64_t vertical_position() const { return vpos_; }
    // The spacings the last job placed its rasters with: the printer reset that ends a job does not
    // take them back, so a whole job's stream still reports them.
    int32_t nozzle_pitch() const { return stated_pitch_; }
    int32_t dot_step() const { return stated_step_; }

protected:
    // Reads the command at d[i] and moves i past it. Decoders of other command sets extend it.
    virtual bool command(const uint8_t *d, size_t size, size_t &i);
    // Called in the packed form when a form feed ends page `index`: a decoder may draw the page and
    // release it. false stops the decoding (after fail()).
    virtual bool page_done(size_t /*index*/) { return true; }
    // Rolling: the rows of page `index` above raster `below` are final (INT64_MAX: the page has
    // ended); they are freed when this returns. false stops the decoding (after fail()).
    virtual bool rows_final(size_t /*index*/, int64_t /*below*/) { return true; }
    // Called as decoding moves past byte `offset`: nothing before it is read again.
    virtual void consumed(size_t /*offset*/) {}
    // Streaming: a command, handed on in stream order.
    virtual void reported(const StreamCommand & /*command*/) {}
    // Sheet `sheet` (from 0, counting every kind of page) was opened: a raster page by its first
    // raster command or form feed, or a page of another command set.
    virtual void sheet_opened(size_t /*sheet*/) {}
    // A page of another command set begins a sheet.
    void open_sheet();
    bool fail(size_t at, const std::string &what);
    // A failure because the data ends inside a command.
    bool ends_early(size_t at, const std::string &what);
    void add(size_t offset, size_t length, std::string name, std::string text);
    // What the commands so far say of the job's shape (kept by add()).
    struct JobShape {
        bool job = false;          // the stream has the printer's framing, as a job has
        bool job_start = false;    // the host's job start (JS), which its job end (JE) answers
        bool in_page = false;      // a page's command came after the last page end
        bool trailer = false;      // a whole remote-mode block came after the last page's command
        bool trailer_ends = false; // a job-end command (LD or JE) came after it
        bool job_end = false;      // JE came after it
        size_t page_ends = 0;      // form feeds and page-language page ends, of every job so far
        size_t job_pages = 0;      // those of the job being read
        bool page_refused = false; // the decoding failed on a command that is not the job's framing
        void page_ended()
        {
            ++page_ends;
            ++job_pages;
        }
        // How the job read so far stops short of a whole one ("" where it does not): inside a page,
        // before its first page, or without the remote-mode block after its last page (with JE where
        // JS began it).
        std::string stops() const
        {
            if (in_page) return "inside page " + std::to_string(page_ends + 1);
            if (job_pages == 0 && !trailer_ends) return "before its first page";
            if (!trailer || (job_start && !job_end)) return "without its job trailer";
            return "";
        }
        // Whether the job read so far is whole: no page is open, it printed a page or ended without
        // one, and a remote-mode block came after its last page (with JE where JS began it).
        bool whole() const { return !in_page && (job_pages > 0 || trailer_ends) && trailer && (!job_start || job_end); }
    };
    JobShape shape_;
    // A job that stopped short where the host's next job started (its JS came before the earlier
    // one's JE): how, and the page it stopped in (0: none). The first such job is kept.
    std::string cut_job_;
    size_t cut_job_sheet_ = 0;
    bool short_ = false;   // decode() failed because the data ends inside a command
    bool framing_ = false; // the command being read is the job's framing (job language, remote mode)
    // A page of another command set is open: it holds the sheet, and a fault inside it begins none.
    bool other_page_open_ = false;
    // A page of another command set ended without leaving the printer (it was not ejected): the next
    // form feed, before any command of a page, sends that sheet out and opens none.
    bool sheet_held_ = false;

private:
    bool parenthesised(const uint8_t *p, size_t size, size_t at, size_t *used);
    bool remote_block(const uint8_t *p, size_t size, size_t at, size_t *used);
    bool raster(const uint8_t *p, size_t size, size_t at, size_t *used);
    // Places the rasters of a command; raster(r) gives raster r's bytes, asked for r = 0, 1, ...
    template <typename Rasters>
    bool place(const RasterHead &h, Rasters raster, size_t at);
    bool within_page(int64_t y, int64_t last, size_t at);
    bool hand_on(int64_t below);
    bool rolling() const;
    bool check_spacing(size_t at);
    void reset_job();
    void open_page();

    // ESC ( U: base m and the quotients m / unit; ESC ( D: base r and the quotients r / spacing.
    struct Ratio {
        uint32_t base = 0, vertical = 0, horizontal = 0;
    };

    DecoderOptions opt_;
    std::vector<StreamCommand> commands_;
    std::vector<std::map<uint8_t, DotPlane>> pages_;
    std::vector<std::map<uint8_t, PackedPlane>> packed_pages_;
    size_t page_base_ = 0; // streaming: pages gone before packed_pages_.front()
    size_t sheets_ = 0;
    std::vector<size_t> page_sheets_;
    size_t command_count_ = 0;
    int64_t page_top_ = INT64_MAX, page_bottom_ = INT64_MIN; // the open page's rasters with a dot
    bool page_ended_ = true;                                 // the next raster command opens a page
    std::vector<RasterHead> heads_;
    std::vector<PrintedLine> lines_;
    std::string error_;
    int64_t vpos_;
    int64_t hpos_ = 0;
    int32_t pitch_, step_;
    int32_t stated_pitch_, stated_step_;
    int64_t reach_ = 0;         // rasters the job's tallest raster command spanned
    int64_t final_ = INT64_MIN; // rows of the open page above it were handed on
    Ratio unit_, spacing_;      // base 0 until the command is read
};

// The remote time stamps ("TI", 8 bytes of data) read a clock — the engine's is the machine's — so
// two runs of one job agree only once they are cleared.
void clear_time_stamp(Bytes &stream);

} // namespace qrtest

#endif
