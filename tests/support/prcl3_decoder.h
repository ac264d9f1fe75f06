// An independent decoder of the page-language back end's print stream, written from the command
// layouts: the framing shared with the raster back end (job language, resets, remote blocks, mode
// switches) comes from StreamDecoder; inside the page language it reads every command (quality,
// tone-table header, make page, proceed, end of page, terminate, make image object, send data),
// checks each length and parameter letter, gathers the data chunks of every image object, decodes
// them (RHV2 blocks through the independent RHV2 decoder, JPEG streams through a JPEG decoder given
// as a function) and places the rows on a page image at the object's position. It also summarises
// the page-printer mode (its mode switch, GS commands, line and form feeds).
//
// It never reads outside the bytes it is given and refuses malformed input with an error; what was
// decoded up to the fault is kept (the page in progress is composed as far as its objects went).
//
// A stream may hold raster jobs and page-language jobs one after another (a host that changes the
// back end between jobs on one handle): each job is read with the commands it selects, the raster
// jobs by StreamDecoder, and every page of either kind counts one sheet, in stream order
// (sheet_count(), Prcl3Page::sheet, page_sheets()). A page the page language ends without ejecting
// it (the terminate command of an aborted page, E 0) keeps its sheet under the head: the form feed
// that follows it sends that sheet out and begins no raster page.
#ifndef QRELL_TEST_SUPPORT_PRCL3_DECODER_H
#define QRELL_TEST_SUPPORT_PRCL3_DECODER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/byte_writer.h"
#include "support/stream_decoder.h"

namespace qrtest {

// What a JPEG decoder hands back: the samples of the stream's own components (Y, Cb, Cr for three
// components; no colour conversion), 12-bit samples unscaled (0..4095).
struct JpegSamples {
    bool decoded = false;   // false: no decoder for this precision, or the stream was refused
    bool malformed = false; // the decoder refused the stream (warnings count as refusals)
    std::string message;
    uint32_t width = 0, height = 0; // of the frame header (padding columns included)
    unsigned components = 0;
    unsigned precision = 0;
    std::vector<uint16_t> samples; // width x height x components, interleaved
};
using JpegDecodeFn = JpegSamples (*)(const uint8_t *data, size_t size);

// Defined by the small libraries qrtest_jpeg8 and qrtest_jpeg12 (tests/support/jpeg/): each is
// built against a libjpeg of its precision when the build has one, otherwise it reports every
// stream as not decoded. A program links at most the ones whose libjpeg it can carry: the 8-bit
// and the 12-bit libjpeg share their symbol names.
JpegSamples DecodeJpeg8(const uint8_t *data, size_t size);
JpegSamples DecodeJpeg12(const uint8_t *data, size_t size);

struct Prcl3Param {
    char letter = 0;
    uint8_t width = 0; // bytes of the value: 1, 2 or 4 (the photo block of "P" is kept apart)
    uint32_t value = 0;
};

struct Prcl3Command {
    size_t offset = 0; // of the ESC
    size_t length = 0; // command bytes, 8 + parameter length (raw data not included)
    char cls = 0;      // 'm', 'p', 'o' or 'd'
    std::string name;  // "qlty", "slut", "make", "proc", "endp", "term", "mkim", "dsnd"
    std::vector<Prcl3Param> params;
    size_t data_offset = 0; // raw bytes announced by "slut" and "dsnd"
    size_t data_size = 0;

    bool has(char letter) const;
    uint32_t get(char letter) const; // 0 when absent
};

// The quality command. Form 1 is the 49-byte command, form 2 the one with the photo block.
struct Prcl3Quality {
    int form = 0;
    uint8_t black_white = 0, vorlane = 0, direction = 0, dot_size = 0;
    uint16_t horizontal_resolution = 0, vertical_resolution = 0;
    uint8_t halftone = 0;
    uint8_t ht_subtype = 0; // form 1
    uint16_t lut_id = 0, development_resolution = 0;
    uint16_t overprint = 0;                               // form 1
    uint8_t upper_skip = 0;                               // form 1
    uint32_t intent = 0, unit_number = 0, cm_subtype = 0; // form 2
    uint16_t gamma = 0;                                   // form 2: the photo block
    int8_t adjustments[6] = {};                           // brightness, contrast, saturation, red, green, blue
    uint16_t photo_count = 0;
    std::vector<uint16_t> tone_values; // photo_count values
};

struct Prcl3MakePage {
    uint16_t denominator = 0;
    uint32_t sheet_width = 0, sheet_height = 0, top_margin = 0, left_margin = 0;
    uint32_t area_width = 0, area_height = 0; // 0xFFFFFFFF: not bounded
    uint8_t arrangement = 0;
};

struct Prcl3Object {
    enum class Coding { none, rhv2, jpeg };
    size_t offset = 0; // of its "mkim"
    uint16_t number = 0, denominator = 0;
    uint32_t x = 0, y = 0, width = 0, height = 0, data_y = 0; // mkim X, Y, W, H, J
    int format = -1;                                          // mkim F of the longer form
    Coding coding = Coding::none;
    size_t chunks = 0;     // "dsnd" commands, the closing one included
    size_t data_bytes = 0; // their data bytes
    bool decoded = false;  // false: its JPEG precision has no decoder here (see note)
    std::string note;
    unsigned precision = 0; // JPEG sample precision
    unsigned channels = 0;  // 1 grey, 3 RGB, 4 for four-channel RHV2 data
    uint32_t rows = 0;      // image rows, placed from page line data_y on
    // Where its data lies in the stream: offset and size of every "dsnd" chunk with data (each is
    // one RHV2 block; a JPEG stream is their concatenation).
    std::vector<std::pair<size_t, size_t>> data;
    // rows x width x channels (JPEG: colour-converted, cropped to W, 12-bit scaled to 8 bits).
    std::vector<uint8_t> pixels;
};

struct Prcl3Page {
    size_t offset = 0; // of its "make"
    size_t sheet = 0;  // its place among all the stream's pages, raster pages too (from 0)
    Prcl3MakePage make;
    std::vector<Prcl3Object> objects;
    // Closed by "endp" or "term"; a page without objects may be left open by the next page
    // command or the page language's end (a blank sheet-paper page), and then has neither.
    bool ended = false;
    bool terminated = false;
    uint8_t eject = 0;    // E of the closing command
    bool complete = true; // every object decoded
    // The page image: make's print area when it is bounded, else the extent of the objects;
    // blank paper (Paper(channels)) where no object lies. Rows of an object outside its printing area (above Y,
    // below Y + H, right of W) are not placed.
    uint32_t width = 0, height = 0;
    unsigned channels = 0; // of its objects (0 for a page without objects)
    std::vector<uint8_t> pixels;
    uint8_t at(uint32_t x, uint32_t y, unsigned channel = 0) const;
};

// The value of blank paper in a page image of `channels` channels: white (255) on a grey or RGB
// page, no ink (0) on a four-channel page, whose values are ink amounts.
constexpr uint8_t Paper(unsigned channels)
{
    return channels == 4 ? 0 : 0xFF;
}

struct GsCommand {
    size_t offset = 0;
    std::string text; // the ASCII part after GS, e.g. "2mw{E" or "0lbdI"
    std::string name; // the lower-case letters, e.g. "mw"
    Bytes values;     // raw value bytes of the "{E" forms
};

struct PagePrinterSummary {
    int mode_switches = 0; // ESC ( R "PAGE"
    int mode_ends = 0;     // ESC 01 after the mode switch
    std::vector<GsCommand> gs;
    int line_feeds = 0, form_feeds = 0;
    size_t gs_count = 0; // GS commands read (gs holds them unless the decoder streams)
};

struct Prcl3Options {
    JpegDecodeFn jpeg8 = nullptr;                // e.g. &DecodeJpeg8; without one 8-bit objects stay undecoded
    JpegDecodeFn jpeg12 = nullptr;               // e.g. &DecodeJpeg12
    uint64_t max_page_bytes = uint64_t(1) << 28; // larger page images are refused as malformed
    // For a reader of streams of any length and any number of pages: no page image is composed and
    // no object keeps its pixels (they are checked as they are decoded, and Prcl3PageRows draws a
    // page from the stream again, row by row); each page is handed to page_complete() once nothing
    // more can change it, and dropped (pages() holds the latest one only). The page-language
    // commands, tone tables, qualities and GS commands are not kept. In place of max_page_bytes a
    // page is bounded by the printer's widest and longest page at its own units (make's D; 2400
    // an inch where D is 0); max_page_bytes still bounds each object. The framing's
    // DecoderOptions::streaming should be set with it.
    bool streaming = false;
};

// The rows of a page whose objects were decoded without their pixels (Prcl3Options::streaming), drawn
// again from the stream they came from, top to bottom: every object is decoded as its rows come (a
// RHV2 block at a time, a JPEG object whole) and let go once its rows are past, so that the memory
// follows the page width and its tallest object. Row y equals the composed page's row y.
class Prcl3PageRows {
public:
    Prcl3PageRows(const Prcl3Page &page, const uint8_t *stream, size_t size, const Prcl3Options &options);
    ~Prcl3PageRows();
    Prcl3PageRows(const Prcl3PageRows &) = delete;
    Prcl3PageRows &operator=(const Prcl3PageRows &) = delete;
    // Writes row y (page.width x page.channels bytes); rows must be asked for in rising order.
    // false (with `error`) when an object cannot be decoded again as it was the first time.
    bool row(uint32_t y, uint8_t *out, std::string *error);

private:
    struct Object;
    const Prcl3Page &page_;
    const uint8_t *stream_;
    size_t size_;
    Prcl3Options options_;
    std::vector<Object> objects_;
};

class Prcl3Decoder : public StreamDecoder {
public:
    explicit Prcl3Decoder(Prcl3Options options = {}, DecoderOptions framing = {});

    // Decodes a whole stream; false when it is malformed (error() says where). Commands of every
    // kind are listed in commands() in stream order; the page-language ones also in prcl3().
    bool decode(const uint8_t *data, size_t size);
    bool decode(const Bytes &b) { return decode(b.data(), b.size()); }

    const std::vector<Prcl3Command> &prcl3() const { return prcl3_; }
    const std::vector<Prcl3Quality> &qualities() const { return qualities_; }
    const std::vector<Bytes> &tone_tables() const { return tone_tables_; } // data after "slut"
    const std::vector<Prcl3Page> &pages() const { return pages_; }
    const PagePrinterSummary &page_printer() const { return page_printer_; }
    int page_language_entries() const { return entries_; } // ESC ( R "L3"
    // Page-language pages made so far (the index of the latest is one less); sheet_count() counts
    // the raster pages too.
    size_t page_count() const { return page_base_ + pages_.size(); }

protected:
    bool command(const uint8_t *d, size_t size, size_t &i) override;
    // Inside the page language: "inside image object at byte N", "inside the page begun at byte
    // N" or "in the page language", as a stream that ends there is told.
    std::string job_stops() const override;
    // The page language or the page-printer mode is left: an open object is dropped and an open
    // page ends with what its objects drew.
    bool job_cut() override;
    // Streaming: page `index` will not change any more (the next page was made, the page language
    // was left, or decoding ended); false stops the decoding.
    virtual bool page_complete(size_t /*index*/, const Prcl3Page & /*page*/) { return true; }

private:
    bool page_language_command(const uint8_t *d, size_t size, size_t &i);
    bool gs_command(const uint8_t *d, size_t size, size_t &i);
    bool on_quality(const Prcl3Command &c, const uint8_t *params);
    bool on_object_data(const Prcl3Command &c, const uint8_t *data);
    bool finish_object(size_t at);
    bool finish_page(std::string *why);
    bool fits_page(const Prcl3Object &o, std::string *why) const;
    static bool filled(const Prcl3Object &o, std::string *why);
    bool takes_units(const Prcl3Command &c, std::string *why) const;
    bool within_bounds(const Prcl3MakePage &make, uint64_t width, uint64_t height, const std::string &what,
                       std::string *why) const;
    // Streaming: hands the latest page to page_complete() (once); `drop` lets it go too.
    bool hand_on_page(bool drop);
    bool perr(size_t at, const std::string &what);

    enum class Mode { plain, page_language, page_printer };
    enum class ObjectState { none, made, proceeding };

    Prcl3Options popt_;
    Mode mode_ = Mode::plain;
    int entries_ = 0;
    std::vector<Prcl3Command> prcl3_;
    std::vector<Prcl3Quality> qualities_;
    std::vector<Bytes> tone_tables_;
    std::vector<Prcl3Page> pages_;
    size_t page_base_ = 0;   // streaming: pages handed on and dropped
    bool handed_on_ = false; // streaming: the latest page was handed to page_complete()
    bool page_open_ = false;
    ObjectState object_ = ObjectState::none;
    Prcl3Object current_;
    Bytes jpeg_data_;
    std::vector<Bytes> rhv2_blocks_;
    PagePrinterSummary page_printer_;
};

} // namespace qrtest

#endif
