// ByteWriter: builds binary fixtures (resource entries, records, streams) field by field.
// Every resource writer in tests/support is built on it, so byte order and padding rules live here once.
#ifndef QRELL_TEST_SUPPORT_BYTE_WRITER_H
#define QRELL_TEST_SUPPORT_BYTE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qrtest {

using Bytes = std::vector<uint8_t>;

class ByteWriter {
public:
    ByteWriter &u8(uint32_t v);
    ByteWriter &u16le(uint32_t v);
    ByteWriter &u32le(uint32_t v);
    ByteWriter &u16be(uint32_t v);
    ByteWriter &u32be(uint32_t v);
    ByteWriter &i16le(int32_t v) { return u16le(static_cast<uint32_t>(v)); }
    ByteWriter &i32le(int32_t v) { return u32le(static_cast<uint32_t>(v)); }
    ByteWriter &bytes(const Bytes &b);
    ByteWriter &bytes(const void *data, size_t size);
    ByteWriter &text(std::string_view s); // the characters, no terminator
    ByteWriter &zeros(size_t n);
    ByteWriter &align(size_t multiple, uint8_t fill = 0);

    // Overwrites an already written field (for lengths known only at the end).
    void patch_u16le(size_t at, uint32_t v);
    void patch_u32le(size_t at, uint32_t v);

    size_t size() const { return data_.size(); }
    const Bytes &data() const { return data_; }
    Bytes take() { return std::move(data_); }

private:
    Bytes data_;
};

// Hex text such as "1B 28 64" to bytes; blanks are skipped. For expectations typed from tables.
Bytes hex(std::string_view text);

// Renders bytes as "1B 28 64" for readable failure messages.
std::string to_hex(const uint8_t *data, size_t size);
inline std::string to_hex(const Bytes &b)
{
    return to_hex(b.data(), b.size());
}

} // namespace qrtest

#endif
