// Decoder of the packed resource form: LZ77 with a 16 KB window whose literals and match classes
// are coded with a semi-adaptive canonical Huffman code (12-bit lookup, rebuilt from the symbol
// counts of each period).
#ifndef QRELL_HTLIB_ZRK_DECOMPRESS_H
#define QRELL_HTLIB_ZRK_DECOMPRESS_H

#include <cstddef>
#include <cstdint>

struct ZRKMemMgr;

constexpr int32_t kZRKDecompSymbols = 392;
constexpr int32_t kZRKDecompWindow = 16384;

struct ZRKDecompState {
    int32_t decode_table[4096]; // symbol of every 12-bit code prefix
    int32_t code_length[kZRKDecompSymbols];
    int32_t count[kZRKDecompSymbols];
    int32_t symbol_counter;
    uint8_t window[kZRKDecompWindow];
    uint8_t *out_end;
    uint8_t *out_ptr;
    int32_t order[kZRKDecompSymbols];
    int32_t tree[kZRKDecompSymbols - 1][3]; // child 0, child 1, weight
};

enum : int32_t {
    kZRKDeCompNoMemory = 3201,
    kZRKDeCompNullArgument = 3202,
};

int32_t ZRKDeCompNew(ZRKDecompState **state, ZRKMemMgr *mgr);
int32_t ZRKDeCompDelete(ZRKDecompState *state, ZRKMemMgr *mgr);

// Decodes the stream (LE32 decoded length, then the code bits) into output. Returns the number of
// bytes written, 0 on failure, or input_length itself when the decoded length is 0.
uint32_t ZRKDecompress(const uint8_t *input, uint32_t input_length, uint8_t *output, uint32_t capacity,
                       ZRKDecompState *state);

// Rebuilds the code from the counts and restarts the counts.
void makecode_r(ZRKDecompState *state);

#endif
