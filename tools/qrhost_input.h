// qrhost's readers of the files a user hands it: PNM pages, read a row at a time, and the
// container check of a resource file. Both take data from anywhere, so a fuzz target runs them.
#ifndef QRELL_TOOLS_QRHOST_INPUT_H
#define QRELL_TOOLS_QRHOST_INPUT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qrhost {

class PnmReader {
public:
    PnmReader() = default;
    PnmReader(const PnmReader &) = delete;
    PnmReader &operator=(const PnmReader &) = delete;
    ~PnmReader();

    // Reads the header of a P5 or P6 page with 8-bit samples. A regular file whose pixel data is
    // shorter than the header says is refused here, before any job starts.
    bool open(const char *path, std::string *error);
    long width() const { return width_; }
    long height() const { return height_; }
    int channels() const { return channels_; }

    // The next row converted to `channels` (3 RGB or 1 grey); false when the data ends early.
    bool row(int channels, std::vector<uint8_t> &out);

private:
    bool Number(long &value);

    std::FILE *file_ = nullptr;
    long width_ = 0, height_ = 0;
    int channels_ = 3;
    int maxval_ = 255;
    std::vector<uint8_t> raw_;
};

struct Entry {
    uint32_t type, id, size;
};

// The numeric entries of a container as the library indexes them: 32-byte headers from offset 32,
// each followed by its data padded to 4 bytes; entries with a zero marker are skipped. False when
// the file is not such a container (a header of another size, an entry past the end, no entry).
bool ReadEntries(const std::vector<uint8_t> &file, std::vector<Entry> *entries);

} // namespace qrhost

#endif
