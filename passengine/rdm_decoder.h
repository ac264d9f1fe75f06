// RDM: the decoder of the engine's resource containers (a 9-byte header, then
// a payload coded with LZ77 matches and an adaptive canonical Huffman code).
#ifndef QRELL_PASSENGINE_RDM_DECODER_H
#define QRELL_PASSENGINE_RDM_DECODER_H

#include <cstdint>

#include "irac.h"

namespace irac {

enum : int32_t {
    RDM_ERR_NULL = 501,
    RDM_ERR_LENGTH = 503, // payload length below 3, or too large to address
    RDM_ERR_DESTINATION = 504,
    RDM_ERR_METHOD = 505,
    RDM_ERR_COUNT = 506,
    RDM_ERR_MAGIC = 507,
    RDM_ERR_RESERVED = 509,
    RDM_ERR_END_CODE = 511,
    RDM_ERR_OVERFLOW = 512,
    RDM_ERR_EMPTY = 513,
    RDM_ERR_WORK_AREA = 520,
    RDM_ERR_SHORT_SOURCE = 521,
    RDM_ERR_SIZE_NULL = 531,
    RDM_ERR_SIZE_METHOD = 532,
};

constexpr int kRdmSymbols = 392;
constexpr int kRdmEndCode = 256;
constexpr int kRdmTableBits = 12;
constexpr uint32_t kRdmWindow = 16384;

struct RdmNode {
    uint16_t child[2]; // below kRdmSymbols: a leaf; else internal node index + kRdmSymbols
    uint16_t weight;
};

// The work area of one decoding.
struct RdmWork {
    uint16_t table[1u << kRdmTableBits]; // next 12 bits -> symbol
    uint16_t length[kRdmSymbols];        // code length of each symbol
    uint16_t frequency[kRdmSymbols];
    uint16_t counter;
    uint8_t window[kRdmWindow];
    uint32_t out_end;
    uint32_t out_pos;
    uint16_t order[kRdmSymbols];
    RdmNode nodes[kRdmSymbols - 1];
};

// Rebuilds the lookup table and code lengths from the frequencies, then sets
// every frequency to 1 and the counter to 392.
void RDM_MakecodeReverse(RdmWork *work, QRF_FillFn fill);

// Payload length L from container header bytes 5 to 8 (b6 low, b8, b5, b7 high).
uint32_t RDM_PayloadLength(const uint8_t *header);

} // namespace irac

#endif
