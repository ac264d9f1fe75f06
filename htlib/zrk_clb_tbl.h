// Calibration table blob of the option info: per ink a table of 256 signed corrections.
#ifndef QRELL_HTLIB_ZRK_CLB_TBL_H
#define QRELL_HTLIB_ZRK_CLB_TBL_H

#include <cstddef>
#include <cstdint>

struct ZRKClbTblParser {
    const uint8_t *blob;
    int32_t table_count;
    uint32_t size;
};

enum : int32_t {
    kZRKClbBadVersion = 5251,
    kZRKClbBadValueCount = 5252,
    kZRKClbBadWord20 = 5253,
    kZRKClbBadTableCount = 5254,
    kZRKClbTooSmall = 5255,
};

// The size is what the caller holds of the blob; the blob's own size word must not exceed it.
ZRKClbTblParser ZRKCreateClbTblParser(const uint8_t *blob, size_t size);
// The ink's table (the first directory entry with the code); null when absent or outside the blob.
const uint8_t *ZRKSearchCalibTable(const ZRKClbTblParser *parser, int32_t ink_code);
int32_t ZRKGetCalibData(const uint8_t *table, int32_t level);

#endif
