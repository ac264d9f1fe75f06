/*
 * Checks raw table buffers before their fields are used. Each parser wraps the buffer in LinkWords
 * and compares its counts with the buffer's word count in 64-bit arithmetic. The table accessors
 * rely on a successful parse, which records the counts or offsets they index by.
 */
#include "core/link_table.h"

namespace qr {

bool parse_link_chain_entry(const void *data, size_t size, LinkChainEntry *out)
{
    const LinkWords words(data, size);
    if (words.count() < 3 || out == nullptr) return false;
    out->type = static_cast<int16_t>(words.at(0));
    out->value = static_cast<int16_t>(words.at(1));
    out->next = static_cast<int16_t>(words.at(2));
    return true;
}

bool LinkMultiKeyTable::parse(const void *data, size_t size)
{
    words_ = LinkWords(data, size);
    rows_ = keys_ = values_ = 0;
    if (words_.count() < 5) return false;
    const uint16_t rows = words_.at(2), keys = words_.at(3), values = words_.at(4);
    // Two rows of three keys and one value need 5 + 3 + 1 + 2 x 4 = 17 words.
    const uint64_t needed = 5ull + keys + values + uint64_t(rows) * (uint64_t(keys) + values);
    if (needed > words_.count()) return false;
    rows_ = rows;
    keys_ = keys;
    values_ = values;
    return true;
}

LinkLeafTable::Parse LinkLeafTable::parse(const void *data, size_t size)
{
    words_ = LinkWords(data, size);
    dimensions_ = 0;
    if (words_.count() < 2) return TRUNCATED;
    const uint16_t dims = words_.at(1);
    if (dims < 1 || dims > MAX_DIMENSIONS) return BAD_DIMENSIONS;
    uint64_t at = 2;
    uint64_t value_count = 1;
    for (unsigned d = 0; d < dims; ++d) {
        if (at + 2 > words_.count()) return TRUNCATED;
        dim_at_[d] = at;
        const uint16_t choices = words_.at(at + 1);
        // With 3 and 4 choices the second dimension starts at word 7 and the 12 values at word 13.
        at += 2ull + choices;
        value_count *= choices;
    }
    if (at + value_count > words_.count()) return TRUNCATED;
    values_at_ = at;
    dimensions_ = dims;
    return OK;
}

} // namespace qr
