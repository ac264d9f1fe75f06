#include "picture_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef QR_HAVE_ZLIB
#include <zlib.h>
#endif

namespace qrtool {

#ifdef QR_HAVE_ZLIB
// A PNG of 8-bit grey or RGB rows, each with filter type 0. Rows go through one raw deflate stream
// behind a zlib header of our own, whose Adler-32 is kept here, so that the deflate data of a run
// can be put in between: the stream is fully flushed first (its history cut, its output at a byte
// boundary), and the run's data was made the same way from a fresh stream, so no part of the
// stream refers to data of another part.
struct PictureFile::Png {
    ~Png()
    {
        if (deflating) deflateEnd(&z);
        if (f != nullptr) std::fclose(f);
    }

    bool open(const std::string &p, const qrtest::ImageShape &s, std::string *why)
    {
        path = p;
        shape = s;
        f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) {
            *why = std::strerror(errno);
            return false;
        }
        deflating = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        if (!deflating) fail("the compressor could not start");
        static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        write(kSignature, sizeof kSignature);
        const unsigned colours = shape.channels == 1 ? 1 : 3;
        uint8_t ihdr[13];
        Big32(ihdr, shape.width);
        Big32(ihdr + 4, shape.height);
        const uint8_t rest[] = {8, static_cast<uint8_t>(colours == 1 ? 0 : 2), 0, 0, 0};
        std::memcpy(ihdr + 8, rest, sizeof rest);
        chunk("IHDR", ihdr, sizeof ihdr);
        line.resize(1 + size_t(shape.width) * colours);
        idat = {0x78, 0x9C}; // deflate, 32 KiB window, no dictionary
        return true;
    }

    void put(const uint8_t *row, uint64_t count)
    {
        count = std::min<uint64_t>(count, shape.height - rows);
        if (!ok() || count == 0) return;
        rows += static_cast<uint32_t>(count);
        if (shape.channels == 4) {
            // Ink amounts to a plain RGB preview: each of C, M, Y takes its own primary, K all.
            for (size_t x = 0; x < shape.width; ++x)
                for (unsigned c = 0; c < 3; ++c)
                    line[1 + 3 * x + c] = static_cast<uint8_t>((255 - row[4 * x + c]) * (255 - row[4 * x + 3]) / 255);
        } else {
            std::memcpy(line.data() + 1, row, size_t(shape.width) * shape.channels);
        }
        if (count < 3) {
            for (uint64_t i = 0; i < count; ++i) compress(line.data(), line.size(), Z_NO_FLUSH);
            return;
        }
        if (run_line != line) make_run();
        compress(nullptr, 0, Z_FULL_FLUSH);
        for (uint64_t i = 0; i < count && ok(); ++i) {
            idat.insert(idat.end(), run.begin(), run.end());
            adler = adler32_combine(adler, run_adler, static_cast<z_off_t>(line.size()));
            send(false);
        }
    }

    bool close(std::string *why)
    {
        if (ok() && rows != shape.height) error = "the picture was closed before its last row";
        if (ok()) {
            compress(nullptr, 0, Z_FINISH);
            uint8_t tail[4];
            Big32(tail, static_cast<uint32_t>(adler));
            idat.insert(idat.end(), tail, tail + 4);
            send(true);
            chunk("IEND", nullptr, 0);
        }
        if (f != nullptr && std::fclose(f) != 0 && ok()) error = std::strerror(errno);
        f = nullptr;
        if (ok()) return true;
        *why = error;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
        return false;
    }

    bool ok() const { return error.empty(); }
    void fail(const char *why)
    {
        if (ok()) error = why;
    }

private:
    static void Big32(uint8_t *p, uint32_t x)
    {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(x >> (24 - 8 * i));
    }

    void write(const void *data, size_t size)
    {
        if (ok() && size > 0 && std::fwrite(data, 1, size, f) != size) error = std::strerror(errno);
    }

    void chunk(const char *type, const uint8_t *data, size_t size)
    {
        uint8_t head[8];
        Big32(head, static_cast<uint32_t>(size));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
        uint8_t tail[4];
        Big32(tail, static_cast<uint32_t>(crc));
        write(head, sizeof head);
        write(data, size);
        write(tail, sizeof tail);
    }

    // Sends the data gathered as IDAT chunks of about 64 KiB (all of it with `all`).
    void send(bool all)
    {
        if (idat.size() >= kChunk || (all && !idat.empty())) {
            chunk("IDAT", idat.data(), idat.size());
            idat.clear();
        }
    }

    void compress(const uint8_t *data, size_t size, int flush)
    {
        if (size > 0) adler = adler32(adler, data, static_cast<uInt>(size));
        Deflate(z, data, size, flush, idat);
        send(false);
    }

    // Deflates `size` bytes with `flush` into `out`.
    static void Deflate(z_stream &s, const uint8_t *data, size_t size, int flush, std::vector<uint8_t> &out)
    {
        uint8_t buf[1 << 16];
        s.next_in = const_cast<Bytef *>(data);
        s.avail_in = static_cast<uInt>(size);
        int rc = Z_OK;
        do {
            s.next_out = buf;
            s.avail_out = sizeof buf;
            rc = deflate(&s, flush);
            out.insert(out.end(), buf, buf + (sizeof buf - s.avail_out));
        } while (s.avail_out == 0 || (flush == Z_FINISH && rc == Z_OK));
    }

    // The deflate data of one row equal to `line`, from a fresh stream, fully flushed.
    void make_run()
    {
        z_stream s{};
        run.clear();
        if (deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
            fail("the compressor could not start");
            return;
        }
        Deflate(s, line.data(), line.size(), Z_FULL_FLUSH, run);
        deflateEnd(&s);
        run_line = line;
        run_adler = adler32(adler32(0, nullptr, 0), line.data(), static_cast<uInt>(line.size()));
    }

    static constexpr size_t kChunk = 1 << 16;
    std::string path;
    qrtest::ImageShape shape;
    std::FILE *f = nullptr;
    std::string error;
    z_stream z{};
    bool deflating = false;
    uLong adler = 1; // of every filtered row so far
    uint32_t rows = 0;
    std::vector<uint8_t> line, idat;
    std::vector<uint8_t> run_line, run; // the last run's row and its deflate data
    uLong run_adler = 1;
};
#else
struct PictureFile::Png {
    bool open(const std::string &, const qrtest::ImageShape &, std::string *) { return false; }
    void put(const uint8_t *, uint64_t) {}
    bool close(std::string *) { return false; }
    bool ok() const { return false; }
    void fail(const char *) {}
};
#endif

PictureFile::PictureFile() = default;
PictureFile::PictureFile(PictureFile &&) noexcept = default;
PictureFile &PictureFile::operator=(PictureFile &&) noexcept = default;

PictureFile::~PictureFile()
{
    if (png_) {
        std::string ignored;
        png_->fail("not finished");
        png_->close(&ignored);
    }
}

bool PictureFile::runs_are_cheap(qrtest::ImageFormat format)
{
#ifdef QR_HAVE_ZLIB
    return format == qrtest::ImageFormat::png;
#else
    return false;
#endif
}

bool PictureFile::open(const std::string &path, qrtest::ImageFormat format, const qrtest::ImageShape &shape,
                       std::string *error)
{
    png_.reset();
    if (!runs_are_cheap(format)) return plain_.open(path, format, shape, error);
    if (shape.width == 0 || shape.height == 0 || (shape.channels != 1 && shape.channels != 3 && shape.channels != 4)) {
        *error = "no picture to write (" + std::to_string(shape.width) + " x " + std::to_string(shape.height) + ", " +
                 std::to_string(shape.channels) + " channels)";
        return false;
    }
    auto png = std::make_unique<Png>();
    if (!png->open(path, shape, error)) return false; // nothing was made
    png_ = std::move(png);
    return true;
}

bool PictureFile::put(const uint8_t *row, uint64_t count)
{
    if (!png_) {
        for (uint64_t i = 0; i < count; ++i)
            if (!plain_.put(row)) return false;
        return plain_.is_open();
    }
    png_->put(row, count);
    return png_->ok();
}

bool PictureFile::close(std::string *error)
{
    if (!png_) return plain_.close(error);
    const bool ok = png_->close(error);
    png_.reset();
    return ok;
}

} // namespace qrtool
