// Independent decoder of RHV2 image objects, the oracle of the line coder's tests and later of the
// stream decoder's page-language objects. It reads only within the lengths it is given, writes
// only into vectors it sizes itself, and refuses every inconsistency (a bit pattern that is no
// code in the current state, a run past the line end, a plane line that does not use exactly its
// table entry, non-zero fill bits, a header or table that does not match the object's length).
#ifndef QRELL_TEST_SUPPORT_RHV2_DECODER_H
#define QRELL_TEST_SUPPORT_RHV2_DECODER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tests/support/byte_writer.h"

namespace qrtest {

struct Rhv2Image {
    unsigned channels = 0;
    uint32_t lines = 0;
    uint32_t width = 0;
    std::vector<uint8_t> pixels; // lines x width x channels, channels of a pixel side by side
};

// Decodes a whole object of `size` bytes whose lines are `width` pixels wide (the width is not
// stored in the object). Objects of widths 1 and 2 carry lines of 3 pixels: pass 3.
std::optional<Rhv2Image> DecodeRhv2Object(const uint8_t *object, size_t size, uint32_t width);

// Decodes the coded plane lines of one coder call: `table` holds lines x channels big-endian
// lengths, `coded` their concatenation (exactly `coded_size` bytes). previous_line as in the
// coder's parameter record. The result holds plane after plane per line:
// [(line x channels + channel) x width + x].
std::optional<std::vector<uint8_t>> DecodeRhv2Planes(const uint8_t *coded, size_t coded_size, const uint8_t *table,
                                                     uint32_t width, uint32_t lines, unsigned channels,
                                                     bool previous_line);

// Bits written as '0' and '1' in the order the coder emits them (blanks skipped), packed the
// way it packs them: the first bit in bit 0 of the first byte, unused high bits zero.
Bytes Rhv2Bits(std::string_view bits);

} // namespace qrtest

#endif
