/*
 * Reads 8-bit binary PNM images one row at a time and lists the numbered entries of a binary
 * resource file. For an image, open must succeed first, since it parses the header and leaves the
 * file position at the first pixel; each row call then reads on from there, top to bottom, with no
 * way back. ReadEntries is independent of the reader and works on a file already in memory.
 */
#include "qrhost_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace qrhost {

PnmReader::~PnmReader()
{
    // A failed open can leave the file open, so closing it is left to this destructor.
    if (file_ != nullptr) std::fclose(file_);
}

bool PnmReader::open(const char *path, std::string *error)
{
    file_ = std::fopen(path, "rb");
    if (file_ == nullptr) return *error = std::string("cannot read ") + path + ": " + std::strerror(errno), false;
    const int a = std::fgetc(file_);
    const int b = std::fgetc(file_);
    if (a != 'P' || (b != '5' && b != '6')) return *error = std::string(path) + ": not a P5 or P6 PNM file", false;
    channels_ = b == '6' ? 3 : 1;
    long maxval = 0;
    if (!Number(width_) || !Number(height_) || !Number(maxval) || width_ < 1 || height_ < 1 || maxval < 1 ||
        maxval > 255)
        return *error = std::string(path) + ": bad PNM header (8-bit samples only)", false;
    // Reading the maximum value took the one white-space character before the pixels.
    maxval_ = static_cast<int>(maxval);
    const long data_start = std::ftell(file_);
    struct stat st {};
    if (data_start < 0 || fstat(fileno(file_), &st) != 0)
        return *error = std::string(path) + ": cannot find the size of the file", false;
    // Number caps each side at 10000000, so even with three channels the product fits easily in 64
    // bits.
    const uint64_t need = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_) * channels_;
    const uint64_t have = static_cast<uint64_t>(st.st_size) - static_cast<uint64_t>(data_start);
    if (S_ISREG(st.st_mode) && have < need)
        return *error = std::string(path) + ": the pixel data is short: " + std::to_string(width_) + " x " +
                        std::to_string(height_) + " pixels need " + std::to_string(need) + " bytes, the file has " +
                        std::to_string(have),
               false;
    return true;
}

bool PnmReader::row(int channels, std::vector<uint8_t> &out)
{
    raw_.resize(static_cast<size_t>(width_) * channels_);
    if (std::fread(raw_.data(), 1, raw_.size(), file_) != raw_.size()) return false;
    // Samples are stretched to 0..255: with a maximum of 15, a 7 becomes 7 * 255 / 15 = 119.
    // Samples above the maximum are clamped to 255.
    if (maxval_ != 255)
        for (uint8_t &p : raw_) p = static_cast<uint8_t>(p >= maxval_ ? 255 : p * 255 / maxval_);
    out.resize(static_cast<size_t>(width_) * channels);
    for (long x = 0; x < width_; ++x) {
        const uint8_t *p = &raw_[static_cast<size_t>(x) * channels_];
        if (channels == channels_) {
            std::memcpy(&out[static_cast<size_t>(x) * channels], p, static_cast<size_t>(channels));
        } else if (channels == 1) {
            // The weights add up to 256, so white stays 255 after the shift, and pure red gives
            // 255 * 77 >> 8 = 76.
            out[static_cast<size_t>(x)] = static_cast<uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29) >> 8);
        } else {
            out[3 * static_cast<size_t>(x)] = out[3 * static_cast<size_t>(x) + 1] =
                out[3 * static_cast<size_t>(x) + 2] = p[0];
        }
    }
    return true;
}

bool PnmReader::Number(long &value)
{
    // Skips white space and # comments, which run to the end of their line, before the digits.
    int c = std::fgetc(file_);
    while (c == '#' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        if (c == '#')
            while (c != '\n' && c != EOF) c = std::fgetc(file_);
        c = std::fgetc(file_);
    }
    if (c < '0' || c > '9') return false;
    value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        // Checking after each digit stops a long run of digits before it can overflow.
        if (value > 10000000) return false;
        c = std::fgetc(file_);
    }
    return true;
}

namespace {

uint32_t Le(const std::vector<uint8_t> &b, uint64_t at, int bytes)
{
    // Little-endian: starts from the highest byte, so bytes 34 12 give 0x1234. The caller must
    // make sure the bytes exist.
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<uint64_t>(i)];
    return v;
}

} // namespace

bool ReadEntries(const std::vector<uint8_t> &file, std::vector<Entry> *entries)
{
    // The first 32 bytes of the file are skipped unread.
    uint64_t pos = 32;
    while (pos + 32 <= file.size()) {
        const uint32_t size = Le(file, pos, 4);
        const uint32_t header = Le(file, pos + 4, 4);
        const uint32_t type_marker = Le(file, pos + 8, 2), type = Le(file, pos + 10, 2);
        const uint32_t name_marker = Le(file, pos + 12, 2), id = Le(file, pos + 14, 2);
        if (header != 32 || pos + 32 + size > file.size()) return false;
        // An entry with a zero marker is left out of the list but still stepped over.
        if (type_marker != 0 && name_marker != 0) entries->push_back({type, id, size});
        // Data is padded to a multiple of 4: a size of 5 adds 3 bytes, so the next header is 40
        // bytes on.
        pos += 32 + static_cast<uint64_t>(size) + (4 - size % 4) % 4;
    }
    return !entries->empty();
}

} // namespace qrhost
