/*
 * Appends integers, text and padding to one growing byte vector, and converts between bytes and
 * hex text. The wider integer writers split their value and pass each piece to u8, so byte order
 * is simply the order of those calls. Each append returns the writer for chaining, while the patch
 * methods rewrite bytes already there and leave the size alone.
 */
#include "support/byte_writer.h"

#include <cstdio>
#include <stdexcept>

namespace qrtest {

ByteWriter &ByteWriter::u8(uint32_t v)
{
    // The cast keeps the low 8 bits, so callers can pass shifted values unmasked: for 0x1234, v >>
    // 8 gives 0x12 and v itself 0x34.
    data_.push_back(static_cast<uint8_t>(v));
    return *this;
}

ByteWriter &ByteWriter::u16le(uint32_t v)
{
    return u8(v).u8(v >> 8);
}

ByteWriter &ByteWriter::u32le(uint32_t v)
{
    return u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24);
}

ByteWriter &ByteWriter::u16be(uint32_t v)
{
    return u8(v >> 8).u8(v);
}

ByteWriter &ByteWriter::u32be(uint32_t v)
{
    return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v);
}

ByteWriter &ByteWriter::bytes(const Bytes &b)
{
    data_.insert(data_.end(), b.begin(), b.end());
    return *this;
}

ByteWriter &ByteWriter::bytes(const void *data, size_t size)
{
    const auto *p = static_cast<const uint8_t *>(data);
    data_.insert(data_.end(), p, p + size);
    return *this;
}

ByteWriter &ByteWriter::text(std::string_view s)
{
    return bytes(s.data(), s.size());
}

ByteWriter &ByteWriter::zeros(size_t n)
{
    data_.insert(data_.end(), n, 0);
    return *this;
}

// A multiple of 0 adds nothing, which also keeps the remainder from dividing by zero.
ByteWriter &ByteWriter::align(size_t multiple, uint8_t fill)
{
    while (multiple != 0 && data_.size() % multiple != 0) data_.push_back(fill);
    return *this;
}

void ByteWriter::patch_u16le(size_t at, uint32_t v)
{
    // at() throws std::out_of_range for a byte not written yet, so a patch can't grow the data.
    data_.at(at) = static_cast<uint8_t>(v);
    data_.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

void ByteWriter::patch_u32le(size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i) data_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Bytes hex(std::string_view text)
{
    Bytes out;
    // -1 means no first digit is waiting. Blanks don't reset it, so "1 B" is one byte, 0x1B.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == ',') continue;
        int d = hex_digit(c);
        if (d < 0) throw std::invalid_argument("hex: not a hex digit");
        if (high < 0) {
            high = d;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    if (high >= 0) throw std::invalid_argument("hex: odd number of digits");
    return out;
}

std::string to_hex(const uint8_t *data, size_t size)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", data[i]);
        s += buf;
    }
    return s;
}

} // namespace qrtest
