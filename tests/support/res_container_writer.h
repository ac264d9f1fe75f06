// ResContainerWriter: writes resource containers (the loader's file format) with entries of any
// type and id, and the broken forms the loader must survive.
#ifndef QRELL_TEST_SUPPORT_RES_CONTAINER_WRITER_H
#define QRELL_TEST_SUPPORT_RES_CONTAINER_WRITER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace qrtest {

struct ResEntry {
    uint16_t type = 0;
    uint16_t id = 0;
    Bytes data;
    uint16_t type_marker = 0xFFFF;
    uint16_t name_marker = 0xFFFF;
    uint32_t header_size = 32;
    std::optional<uint32_t> declared_size; // DataSize to write instead of data.size()
};

class ResContainerWriter {
public:
    ResContainerWriter &add(uint16_t type, uint16_t id, Bytes data);
    ResContainerWriter &add(ResEntry entry);

    // The container: the empty leading entry, then every entry with its padding.
    Bytes build() const;
    // The container with a partial header (`header_bytes` of it, < 32) after the last entry.
    Bytes build_truncated_header(size_t header_bytes = 16) const;
    // The container with the last `missing` bytes of the last entry's data (and its padding) cut.
    Bytes build_truncated_data(size_t missing) const;

    // File offset of entry `index`'s data in build().
    size_t data_offset(size_t index) const;

private:
    std::vector<ResEntry> entries_;
};

// A file under the temporary directory that is removed when the object goes.
class TempFile {
public:
    explicit TempFile(const Bytes &contents);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    const std::string &path() const { return path_; }
    const char *c_str() const { return path_.c_str(); }

private:
    std::string path_;
};

} // namespace qrtest

#endif
