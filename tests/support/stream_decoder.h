// An independent decoder of the raster back end's print stream, written from
// the command descriptions: job-language lines, remote-mode blocks, plain and
// parenthesised ESC commands with their lengths, positioning and feeds, and
// raster commands with raw or run-length data.  It reports every command and
// places the dots of every raster into per-colour planes, counting dots that
// land on an already inked position.  End-to-end tests use it as the oracle.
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
// The same over a pointer; `consumed` receives the coded bytes read.
bool decode_run_length(const uint8_t *data, size_t size, size_t n, Bytes &out, size_t *consumed, std::string *error);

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

struct DecoderOptions {
    int32_t dot_step = 1;        // position units between neighbouring dots of a raster row
    int32_t nozzle_pitch = 1;    // rasters between the rows of one raster command
    int64_t start_position = 0;  // raster under the head's first row before the first feed
    int64_t max_width = 1 << 20; // dots beyond are refused as malformed
};

class StreamDecoder {
public:
    explicit StreamDecoder(DecoderOptions options = {}) : opt_(options), vpos_(options.start_position) {}

    // Decodes a whole stream; false when it is malformed (error() says where).
    // The commands and planes up to the fault are kept.
    bool decode(const uint8_t *data, size_t size);
    bool decode(const Bytes &b) { return decode(b.data(), b.size()); }

    const std::vector<StreamCommand> &commands() const { return commands_; }
    const std::map<uint8_t, DotPlane> &planes() const { return planes_; }
    const std::vector<RasterHead> &heads() const { return heads_; }
    const std::string &error() const { return error_; }
    int64_t vertical_position() const { return vpos_; }

    // Writes one plane as a binary PGM (white paper, darker for larger dots).
    bool write_pgm(uint8_t colour, const std::string &path) const;

private:
    bool fail(size_t at, const std::string &what);
    bool parenthesised(const uint8_t *p, size_t size, size_t at, size_t *used);
    bool remote_block(const uint8_t *p, size_t size, size_t at, size_t *used);
    bool raster(const uint8_t *p, size_t size, size_t at, size_t *used);
    void place(const RasterHead &h, const Bytes &data);
    void add(size_t offset, size_t length, std::string name, std::string text);

    DecoderOptions opt_;
    std::vector<StreamCommand> commands_;
    std::map<uint8_t, DotPlane> planes_;
    std::vector<RasterHead> heads_;
    std::string error_;
    int64_t vpos_;
    int64_t hpos_ = 0;
};

// The job's remote time stamp ("TI", 8 bytes of data) reads the engine's clock; two runs of a job
// agree once it is cleared.
void clear_time_stamp(Bytes &stream);

} // namespace qrtest

#endif
