/*
 * Writes pictures to disk a row at a time, as PNG or as PNM, through an output object that
 * remembers its first error. Opening builds a State that sends the header. Each row then goes
 * straight to the file or, for PNG, through PngData, which gathers a zlib stream and cuts it into
 * IDAT chunks. Closing ends that stream, adds IEND and closes the file. After an error later
 * writes do nothing, and the close reports the first reason and removes a regular file.
 */
#include "support/image/image_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sys/stat.h>

#ifdef QR_HAVE_ZLIB
#include <zlib.h>
#endif

namespace qrtest {
namespace {

// A file written in pieces; the first failure keeps the system's reason.
class OutFile {
public:
    explicit OutFile(const std::string &path) : f_(std::fopen(path.c_str(), "wb"))
    {
        if (f_ == nullptr) error_ = std::strerror(errno);
    }
    ~OutFile()
    {
        if (f_ != nullptr) std::fclose(f_);
    }
    // Skipping an empty piece matters for IEND, whose data pointer is null, and skipping after an
    // error keeps errno from replacing the first reason.
    void put(const void *data, size_t size)
    {
        if (f_ != nullptr && error_.empty() && size > 0 && std::fwrite(data, 1, size, f_) != size)
            error_ = std::strerror(errno);
    }
    void put(const std::string &s) { put(s.data(), s.size()); }
    bool close()
    {
        if (f_ != nullptr) {
            // Buffered bytes may reach the disk only here, so a full disk can first show at
            // fclose. Clearing f_ keeps the destructor from closing twice.
            if (std::fclose(f_) != 0 && error_.empty()) error_ = std::strerror(errno);
            f_ = nullptr;
        }
        return error_.empty();
    }
    bool ok() const { return error_.empty(); }
    const std::string &error() const { return error_; }
    // Marks the file failed for a reason of the writer's own.
    void fail(const char *why)
    {
        if (error_.empty()) error_ = why;
    }

private:
    std::FILE *f_;
    std::string error_;
};

// The inversions on entry and exit cancel between calls, so feeding one piece's result into the
// next gives the CRC of both pieces joined. Start with 0.
uint32_t Crc32(uint32_t crc, const uint8_t *p, size_t n)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Eight shifts work out the effect of one byte, low bit first, to match the
            // right-shifting loop below.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBig32(uint8_t *p, uint32_t x)
{
    // The shifts run 24, 16, 8, 0, so 0x01020304 is stored as 01 02 03 04 on any host.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(x >> (24 - 8 * i));
}

void PutBig32(std::vector<uint8_t> &v, uint32_t x)
{
    uint8_t p[4];
    PutBig32(p, x);
    v.insert(v.end(), p, p + 4);
}

// The length counts the data alone, while the CRC covers the type and the data but not the length.
void Chunk(OutFile &out, const char *type, const uint8_t *data, size_t size)
{
    uint8_t head[8];
    PutBig32(head, static_cast<uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = Crc32(0, head + 4, 4);
    crc = Crc32(crc, data, size);
    uint8_t tail[4];
    PutBig32(tail, crc);
    out.put(head, sizeof head);
    out.put(data, size);
    out.put(tail, sizeof tail);
}

// The zlib stream of the picture's filtered rows, sent out as IDAT chunks as it grows.
class PngData {
public:
    PngData(OutFile &out, bool deflate) : out_(out), deflate_(deflate)
    {
#ifdef QR_HAVE_ZLIB
        // If zlib can't start, the stored form takes over; clearing deflate_ also keeps the
        // destructor from ending a stream that never began.
        if (deflate_ && deflateInit(&z_, Z_DEFAULT_COMPRESSION) != Z_OK) deflate_ = false;
#else
        deflate_ = false;
#endif
        // Only the stored form needs these bytes written by hand, since deflate emits its own
        // header. Read as one number they are 30721 = 31 * 991, and zlib readers check that
        // divisibility.
        if (!deflate_) idat_ = {0x78, 0x01}; // deflate, 32 KiB window, no dictionary
    }
    ~PngData()
    {
#ifdef QR_HAVE_ZLIB
        if (deflate_) deflateEnd(&z_);
#endif
    }
    void add(const uint8_t *p, size_t n)
    {
        feed(p, n, false);
    }
    void finish()
    {
        feed(nullptr, 0, true);
    }

private:
    static constexpr size_t kChunk = 1 << 16;

    void feed(const uint8_t *p, size_t n, bool last)
    {
#ifdef QR_HAVE_ZLIB
        if (deflate_) {
            uint8_t buf[kChunk];
            z_.next_in = const_cast<Bytef *>(p);
            z_.avail_in = static_cast<uInt>(n);
            int rc = Z_OK;
            // A completely filled buffer may mean more output is waiting, so the loop goes round
            // again. On the last call it also repeats until zlib reports the end of the stream.
            do {
                z_.next_out = buf;
                z_.avail_out = sizeof buf;
                rc = deflate(&z_, last ? Z_FINISH : Z_NO_FLUSH);
                idat_.insert(idat_.end(), buf, buf + (sizeof buf - z_.avail_out));
                flush(last && rc == Z_STREAM_END);
            } while (z_.avail_out == 0 || (last && rc == Z_OK));
            return;
        }
#endif
        // Stored blocks of at most 65535 bytes; the Adler-32 of the data ends the stream.
        for (size_t i = 0; i < n; ++i) {
            // For the single byte 97, a_ goes from 1 to 98 and b_ from 0 to 98, giving the
            // checksum 0x00620062.
            a_ = (a_ + p[i]) % 65521;
            b_ = (b_ + a_) % 65521;
        }
        block_.insert(block_.end(), p, p + n);
        while (block_.size() >= 65535) store(65535, false);
        if (last) {
            // At most 65534 bytes are left here, possibly none. Even an empty block must be
            // written, because it carries the final mark.
            store(block_.size(), true);
            PutBig32(idat_, (b_ << 16) | a_);
            flush(true);
        }
    }
    // Moves the first n bytes of block_ into the stream; n must fit 16 bits. The length goes low
    // byte first, then its complement: 65535 as a non-final block starts 00 FF FF 00 00.
    void store(size_t n, bool final)
    {
        idat_.push_back(final ? 1 : 0);
        idat_.push_back(static_cast<uint8_t>(n));
        idat_.push_back(static_cast<uint8_t>(n >> 8));
        idat_.push_back(static_cast<uint8_t>(~n));
        idat_.push_back(static_cast<uint8_t>(~n >> 8));
        idat_.insert(idat_.end(), block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(n));
        block_.erase(block_.begin(), block_.begin() + static_cast<std::ptrdiff_t>(n));
        flush(false);
    }
    void flush(bool all)
    {
        // A chunk may end anywhere in the zlib stream, even inside a block, as readers join the
        // IDAT data before inflating.
        if (idat_.size() >= kChunk || (all && !idat_.empty())) {
            Chunk(out_, "IDAT", idat_.data(), idat_.size());
            idat_.clear();
        }
    }

    OutFile &out_;
    bool deflate_;
#ifdef QR_HAVE_ZLIB
    // zlib keeps a pointer back to this structure, so it must stay at the address deflateInit was
    // given.
    z_stream z_{};
#endif
    // idat_ holds stream bytes not yet in a chunk; block_ holds raw bytes not yet in a stored
    // block and stays empty when deflating.
    std::vector<uint8_t> idat_, block_;
    uint32_t a_ = 1, b_ = 0;
};

} // namespace

const char *image_extension(ImageFormat format, unsigned channels)
{
    if (format == ImageFormat::png) return ".png";
    return channels == 1 ? ".pgm" : channels == 3 ? ".ppm" : ".pam";
}

bool image_png_deflates()
{
#ifdef QR_HAVE_ZLIB
    return true;
#else
    return false;
#endif
}

// A picture written a row at a time: the header goes out when it is opened, every row as it is
// given (PNG rows through the deflate stream), the end when it is closed.
struct ImageWriter::State {
    State(const std::string &path, ImageFormat format, const ImageShape &shape, bool stored)
        : path(path),
          format(format),
          shape(shape),
          out(path)
    {
        if (!out.ok()) return;
        if (format == ImageFormat::png) {
            static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            out.put(kSignature, sizeof kSignature);
            // Four ink channels become three colours, so the header and the line buffer are sized
            // for the RGB preview.
            const unsigned colours = shape.channels == 1 ? 1 : 3;
            std::vector<uint8_t> ihdr;
            PutBig32(ihdr, shape.width);
            PutBig32(ihdr, shape.height);
            // Eight bits per sample, colour type 0 for grey or 2 for RGB, then the standard
            // compression and filter methods and no interlacing.
            ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(colours == 1 ? 0 : 2), 0, 0, 0});
            Chunk(out, "IHDR", ihdr.data(), ihdr.size());
            png = std::make_unique<PngData>(out, !stored);
            // The first byte stays zero because put() fills from index 1. A 301-pixel RGB row
            // takes 1 + 903 = 904 bytes.
            line.resize(1 + size_t(shape.width) * colours); // filter type 0, then the samples
        } else {
            const std::string size = std::to_string(shape.width) + " " + std::to_string(shape.height);
            if (shape.channels == 4)
                out.put("P7\nWIDTH " + std::to_string(shape.width) + "\nHEIGHT " + std::to_string(shape.height) +
                        "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n");
            else
                out.put((shape.channels == 1 ? "P5\n" : "P6\n") + size + "\n255\n");
        }
    }

    void put(const uint8_t *row)
    {
        // Rows beyond the height are dropped without an error, so the file never holds more than
        // its header promises.
        if (!out.ok() || rows >= shape.height) return;
        ++rows;
        if (!png) {
            out.put(row, size_t(shape.width) * shape.channels);
            return;
        }
        // Half cyan (128, 0, 0, 0) gives 127 * 255 / 255 = 127 for red and 255 for green and blue;
        // K = 255 makes all three 0.
        if (shape.channels == 4) {
            // Ink amounts to a plain RGB preview: each of C, M, Y takes its own primary, K all.
            for (size_t x = 0; x < shape.width; ++x)
                for (unsigned c = 0; c < 3; ++c)
                    line[1 + 3 * x + c] = static_cast<uint8_t>((255 - row[4 * x + c]) * (255 - row[4 * x + 3]) / 255);
        } else {
            std::copy(row, row + size_t(shape.width) * shape.channels, line.begin() + 1);
        }
        png->add(line.data(), line.size());
    }

    // Closes the file; on failure removes what was made (a device such as /dev/full is left).
    bool close(std::string *why)
    {
        // A failed or incomplete picture gets no stream end, since its file is about to be
        // removed.
        if (png && out.ok()) {
            png->finish();
            Chunk(out, "IEND", nullptr, 0);
        }
        png.reset();
        if (out.close()) return true;
        *why = out.error();
        // stat follows links, so a link to a device counts as the device and is left alone.
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
        return false;
    }

    std::string path;
    ImageFormat format;
    ImageShape shape;
    // Declared before png, so it is destroyed after the PngData that holds a reference to it.
    OutFile out;
    std::unique_ptr<PngData> png;
    std::vector<uint8_t> line;
    uint32_t rows = 0;
};

// These are defined here because unique_ptr needs the complete State wherever it may destroy one.
ImageWriter::ImageWriter() = default;
ImageWriter::ImageWriter(ImageWriter &&) noexcept = default;
ImageWriter &ImageWriter::operator=(ImageWriter &&) noexcept = default;

ImageWriter::~ImageWriter()
{
    if (state_) {
        std::string ignored;
        // Sets a reason so that close() takes its removing path; an earlier write error is kept
        // instead.
        state_->out.fail("not finished");
        state_->close(&ignored);
    }
}

bool ImageWriter::open(const std::string &path, ImageFormat format, const ImageShape &shape, std::string *error,
                       bool stored)
{
    state_.reset();
    // Checked before the file is opened, so a bad shape creates nothing and leaves an existing
    // file untouched.
    if (shape.width == 0 || shape.height == 0 || (shape.channels != 1 && shape.channels != 3 && shape.channels != 4)) {
        if (error != nullptr)
            *error = "no picture to write (" + std::to_string(shape.width) + " x " + std::to_string(shape.height) +
                     ", " + std::to_string(shape.channels) + " channels)";
        return false;
    }
    auto state = std::make_unique<State>(path, format, shape, stored);
    if (!state->out.ok()) {
        if (error != nullptr) *error = state->out.error(); // nothing was made
        return false;
    }
    // Stored only once opening has worked, so is_open() stays false after a failure. Header bytes
    // may still be buffered, and their write error can appear in a later call.
    state_ = std::move(state);
    return true;
}

bool ImageWriter::put(const uint8_t *row)
{
    if (!state_) return false;
    state_->put(row);
    return state_->out.ok();
}

bool ImageWriter::close(std::string *error)
{
    if (!state_) return false;
    std::string why;
    // When a write error cut the rows short, that error is already recorded and this message
    // doesn't replace it.
    if (state_->rows != state_->shape.height) state_->out.fail("the picture was closed before its last row");
    const bool ok = state_->close(&why);
    // Dropped on success and failure alike, so a second close returns false and leaves the error
    // text as it was.
    state_.reset();
    if (!ok && error != nullptr) *error = why;
    return ok;
}

bool write_image(const std::string &path, ImageFormat format, const ImageShape &shape, const ImageRows &rows,
                 std::string *error, bool stored)
{
    ImageWriter w;
    if (!w.open(path, format, shape, error, stored)) return false;
    std::vector<uint8_t> row(size_t(shape.width) * shape.channels);
    for (uint32_t y = 0; y < shape.height; ++y) {
        rows(y, row.data());
        // The reason isn't read here; close() below reports it and removes the file.
        if (!w.put(row.data())) break;
    }
    return w.close(error);
}

} // namespace qrtest
