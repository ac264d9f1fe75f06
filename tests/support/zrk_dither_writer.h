// Writers of the halftone library's dither resources: the switch table, the plain threshold
// matrix (16-bit or packed 12-bit values), the block-code (UBEC) matrix and the offset resource.
#ifndef QRELL_TEST_SUPPORT_ZRK_DITHER_WRITER_H
#define QRELL_TEST_SUPPORT_ZRK_DITHER_WRITER_H

#include <array>
#include <cstdint>
#include <vector>

#include "support/byte_writer.h"

namespace qrtest {

struct ZrkDitherSwitch {
    int type = 1;                             // 1: one area, 2: several
    int ink_count = -1;                       // -1: the first list's length
    std::vector<std::vector<uint16_t>> areas; // matrix numbers per area, in dither-off order
    int area_count = -1;                      // stored area count; -1: areas.size()
};

Bytes WriteZrkDitherSwitch(const ZrkDitherSwitch &s);

struct ZrkPlainMatrix {
    int width = 4;
    int height = 4;
    int bits = 16; // 16 or 12
    int shift = 0;
    int direction = 0;            // 0 vertical shift, 1 horizontal
    std::vector<uint16_t> values; // width x height, row by row
    int form8 = 3, form9 = 3;
    uint32_t max = 4080;
    int bytes_per_value = -1, extra_bits = -1; // -1: from bits
    int byte27 = 0;
};

Bytes WriteZrkPlainMatrix(const ZrkPlainMatrix &m);

struct ZrkUbecMatrix {
    int width = 8;
    int height = 4;
    int block_w = 4;
    int block_h = 2;
    int entries = 8;
    int shift_h = 0;
    int shift_v = 0;
    std::vector<std::vector<std::pair<uint16_t, uint8_t>>> blocks; // per block {threshold, order}
    uint32_t version = 2;
    uint32_t max = 4080;
    int64_t block_count = -1; // -1: blocks.size()
    uint32_t word60 = 0;
    int64_t data_offset_delta = 0;
};

Bytes WriteZrkUbecMatrix(const ZrkUbecMatrix &m);

struct ZrkDitherOffset {
    uint32_t version = 1;
    std::vector<std::array<uint8_t, 6>> entries; // {h num, h den, h base, v num, v den, v base}
};

Bytes WriteZrkDitherOffset(const ZrkDitherOffset &o);

} // namespace qrtest

#endif
