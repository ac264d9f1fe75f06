// Independent reader of the tone-table upload stream: splits it into its blocks, checks the
// framing (little-endian id and body size, bodies padded with zeros to 4, the eight-byte
// terminator last), the block order, and decodes every block body into plain vectors. It refuses
// anything it cannot account for: unknown ids, wrong fixed fields, offsets that do not follow
// each other, non-zero padding, bytes left over.
#ifndef QRELL_TEST_SUPPORT_SLUT_READER_H
#define QRELL_TEST_SUPPORT_SLUT_READER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/byte_writer.h"

namespace qrtest {

struct SlutLut {
    uint32_t id = 0;
    int inks = 0;
    int colour_set = 0;
    int grid = 0;
    // 3D/4D: grid^axes nodes of `inks` bytes; monochrome photo: grid rows of `inks` LE16 values.
    std::vector<uint16_t> values;
};

struct SlutSml {
    uint32_t id = 0;
    int dots = 0;
    int levels = 0;
    uint32_t rate_at = 0, correct_at = 0, points_at = 0, index_at = 0;
    std::vector<uint16_t> weights_x10;
    std::vector<uint16_t> rates; // levels x dots
    int entries = 0;             // correction offsets per dot size (when correct_at != 0)
    int entry_size = 0;
    std::vector<std::vector<uint32_t>> offsets; // per dot size, `entries` values
    std::vector<std::array<int16_t, 4>> points; // per dot size (when points_at != 0)
    std::vector<uint16_t> index;                // 256 entries (when index_at != 0)
};

struct SlutMatrix {
    uint32_t id = 0;
    int width = 0, height = 0;
    int shift_kind = 0; // 1 vertical shift given, 2 horizontal shift given, 0 none
    int shift = 0;
    std::vector<uint16_t> thresholds; // row after row (unpacked from the row-pair layout)
};

struct SlutStream {
    std::vector<SlutLut> luts;
    std::vector<uint8_t> grid;
    std::vector<SlutSml> sml;
    int matrix_count = 0;
    std::vector<SlutMatrix> matrices;
    std::vector<std::array<uint32_t, 3>> area_ids; // per ink, areas 0..2
    std::vector<std::array<uint8_t, 3>> area_matrix;
    std::vector<uint32_t> offset_ids;
    std::vector<std::array<int16_t, 2>> offsets; // horizontal, vertical
};

struct SlutBlock {
    uint32_t id;
    Bytes body;
};

// The blocks in stream order without the terminator, or an error text.
std::optional<std::vector<SlutBlock>> ReadSlutBlocks(const uint8_t *data, size_t size, std::string *error);
// The whole stream, or an error text. `monochrome_photo` selects the LE16 form of the LUT data.
std::optional<SlutStream> ReadSlut(const uint8_t *data, size_t size, bool monochrome_photo, std::string *error);

} // namespace qrtest

#endif
