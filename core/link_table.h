// Layouts of the linked tables (resource type 3000): chain entries, multi-key tables and leaf
// tables, all arrays of little-endian 16-bit words. The tables come from the model's resource file,
// so each parser takes the buffer and its size and accepts a table only when every count it holds
// fits inside that size.
#ifndef QRELL_CORE_LINK_TABLE_H
#define QRELL_CORE_LINK_TABLE_H

#include <cstddef>
#include <cstdint>

#include "core/byte_order.h"

namespace qr {

constexpr uint16_t LINK_VALUE_FIRST = 20001; // values from here ...
constexpr uint16_t LINK_VALUE_LAST = 65534;  // ... to here name another table
constexpr uint16_t LINK_KEY_ANY = 0xFFFF;    // a multi-key row word that matches every key value
constexpr int16_t LINK_CHAIN_END = -1;       // next id of a chain's last entry

// True when the value names another table.
inline bool is_link_value(int16_t value)
{
    const uint16_t u = static_cast<uint16_t>(value);
    return u >= LINK_VALUE_FIRST && u <= LINK_VALUE_LAST;
}

// Bounds-checked word reader over one table buffer.
class LinkWords {
public:
    LinkWords() = default;
    LinkWords(const void *data, size_t size)
        : data_(static_cast<const uint8_t *>(data)),
          count_(data != nullptr ? size / 2 : 0)
    {}
    size_t count() const { return count_; }
    // Word i, or 0 past the end (callers check counts first; this only keeps a slip harmless).
    uint16_t at(uint64_t i) const { return i < count_ ? LoadLE16(data_ + 2 * i) : 0; }

private:
    const uint8_t *data_ = nullptr;
    size_t count_ = 0;
};

struct LinkChainEntry {
    int16_t type; // 0: the value names a multi-key table
    int16_t value;
    int16_t next; // LINK_CHAIN_END ends the chain
};

// False when the buffer is shorter than an entry.
bool parse_link_chain_entry(const void *data, size_t size, LinkChainEntry *out);

class LinkMultiKeyTable {
public:
    // False when the header or the rows the counts announce do not fit.
    bool parse(const void *data, size_t size);
    uint16_t rows() const { return rows_; }
    uint16_t keys() const { return keys_; }
    uint16_t values() const { return values_; }
    uint16_t key_id(unsigned k) const { return words_.at(5ull + k); }
    uint16_t value_type(unsigned j) const { return words_.at(5ull + keys_ + j); }
    uint16_t row_key(unsigned r, unsigned k) const { return words_.at(row_start(r) + k); }
    uint16_t row_value(unsigned r, unsigned j) const { return words_.at(row_start(r) + keys_ + j); }

private:
    uint64_t row_start(unsigned r) const { return 5ull + keys_ + values_ + uint64_t(r) * (keys_ + values_); }
    LinkWords words_;
    uint16_t rows_ = 0, keys_ = 0, values_ = 0;
};

class LinkLeafTable {
public:
    static constexpr unsigned MAX_DIMENSIONS = 2;
    enum Parse { OK, BAD_DIMENSIONS, TRUNCATED };

    // BAD_DIMENSIONS for a dimension count other than 1 or 2; TRUNCATED when the dimensions or
    // the values they announce do not fit.
    Parse parse(const void *data, size_t size);
    uint16_t default_value() const { return words_.at(0); }
    unsigned dimensions() const { return dimensions_; }
    uint16_t key_id(unsigned d) const { return words_.at(dim_at_[d]); }
    uint16_t choice_count(unsigned d) const { return words_.at(dim_at_[d] + 1); }
    uint16_t choice(unsigned d, unsigned i) const { return words_.at(dim_at_[d] + 2 + i); }
    // Value at the choice positions (index1 x M0 + index0 for two dimensions).
    uint16_t value(unsigned index0, unsigned index1) const
    {
        return words_.at(values_at_ + uint64_t(index1) * choice_count(0) + index0);
    }

private:
    LinkWords words_;
    unsigned dimensions_ = 0;
    uint64_t dim_at_[MAX_DIMENSIONS] = {0, 0};
    uint64_t values_at_ = 0;
};

} // namespace qr

#endif
