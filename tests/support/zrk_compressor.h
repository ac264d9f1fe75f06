// Compressor of the halftone library's packed resource form: LZ matches within a 16 KB window,
// coded with the semi-adaptive canonical Huffman code whose counts restart at every rebuild.
// Written from the format's decoding description alone, so that a round trip through the
// library's decoder checks both readings of the format.
#ifndef QRELL_TEST_SUPPORT_ZRK_COMPRESSOR_H
#define QRELL_TEST_SUPPORT_ZRK_COMPRESSOR_H

#include <cstdint>
#include <vector>

#include "support/byte_writer.h"

namespace qrtest {

struct ZrkCompressOptions {
    bool use_matches = true;  // false: literals only
    int max_chain = 64;       // match candidates tried per position
    bool count_prefix = true; // false: the code bits alone, as the engine's containers carry them
};

// The coded stream: LE32 decoded length (unless options.count_prefix is false), then the code
// bits, most significant bit first.
Bytes ZrkCompressStream(const Bytes &data, const ZrkCompressOptions &options = {});

// The container: signature (last byte 0xB9, or 0xBA for an ink-planar LUT), LE32 coded length,
// then the coded stream.
Bytes ZrkCompressContainer(const Bytes &data, uint8_t signature_last = 0xB9, const ZrkCompressOptions &options = {});

// The raster engine's packed container: `decoded` is a container with its 9-byte header (method
// byte 0) and its payload; the result carries the same header with method byte 1, then the code
// bits of the payload without a count prefix.
Bytes ZrkCompressEngineContainer(const Bytes &decoded, ZrkCompressOptions options = {});

// A LUT resource whose node table is turned ink-planar (every ink's values together), then packed
// with signature 0xBA. table_offset and ink_count locate the node table of the plain resource.
Bytes ZrkCompressPlanarLut(const Bytes &lut, size_t table_offset, size_t table_size, int ink_count);

// One coded symbol with explicit fields, for hand-made streams: a literal (0 to 255), or a match
// with a distance class d (0 keeps the previous distance) and length class v (0 keeps the previous
// length) and their extra bits.
struct ZrkSymbol {
    int symbol;
    uint32_t distance_extra = 0;
    uint32_t length_extra = 0;
};
Bytes ZrkEncodeSymbols(uint32_t decoded_length, const std::vector<ZrkSymbol> &symbols);
// The same without the count prefix, for the engine's containers.
Bytes ZrkEncodeSymbolBits(const std::vector<ZrkSymbol> &symbols);

} // namespace qrtest

#endif
