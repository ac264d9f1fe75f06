// User LUT blob of the option info: a small table of ink values per user colour.
#ifndef QRELL_HTLIB_ZRK_USER_LUT_H
#define QRELL_HTLIB_ZRK_USER_LUT_H

#include <cstddef>
#include <cstdint>

struct ZRKUserLutParser {
    int32_t ink_count;   // 1 to 12
    int32_t entry_count; // 1 to 256
    const uint8_t *data; // entry by entry, ink_count bytes each
};

enum : int32_t { kZRKUserLutBadEntryCount = 5451 };

// Size of a blob as its header states it (what the instance copies), 0 for null.
size_t ZRKGetUserLutBlobSize(const uint8_t *blob);
// All fields 0 when the blob is invalid or shorter than it says.
ZRKUserLutParser ZRKCreateUserLutParser(const uint8_t *blob, size_t size);
int32_t ZRKGetUserLutData(const ZRKUserLutParser *parser, int32_t entry, int32_t *out);

#endif
