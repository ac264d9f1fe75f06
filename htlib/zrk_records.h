// Records of the halftone library that its per-job values hold and the colour conversion fills
// and reads, declared here so the library needs nothing from the conversion's folders.
#ifndef QRELL_HTLIB_ZRK_RECORDS_H
#define QRELL_HTLIB_ZRK_RECORDS_H

#include <cstdint>

// White-print settings: the block the white-ink kernels read, kept in the per-job values and
// filled through set-value keys 1024 to 1026. 43 values on the i386 target; the curves are the
// only pointers.
struct ZRKColorCvtWPrintParam {
    int32_t output_info;    // -1 off, 0 white only, 1 colours only, 2 colours and white
    int32_t flags;          // bit 0 weights given (key 1025), bit 1 reduction given (key 1026)
    int32_t white_slot;     // LUT plane of the white ink, written by the converter creation
    int32_t weight[12];     // per LUT plane, 0..0x8000
    int32_t cap[12];        // per LUT plane, the given cap x 256
    int32_t maximum;        // x 256
    int32_t minimum;        // x 256
    int32_t scaled_maximum; // maximum x multiplier, at most 0xff00000
    int32_t scaled_minimum;
    int32_t multiplier; // 0..16
    int32_t a[4];       // the three reduction pairs; the fourth entry is 0 once pairs are stored
    int32_t b[4];
    int32_t threshold;     // largest b
    int32_t *colour_curve; // 256 factors, or null
    int32_t *white_curve;
};

#if defined(__i386__)
static_assert(sizeof(ZRKColorCvtWPrintParam) == 43 * 4);
#endif

constexpr int32_t kWPrintFlagWeights = 1;
constexpr int32_t kWPrintFlagReduction = 2;

// Key-1025 record: 12 weights, 12 caps, maximum, minimum, multiplier.
constexpr int kWPrintWInfoWords = 27;
// Key-1026 record: words of pointer width, the last one carrying the curve resource's address.
constexpr int kWPrintReductionWords = 12;

// The LUT records that the colour-conversion kernels and converters read. The LUT slice builder
// makes them; colour conversion only reads them, word by word, in this layout.

// {length in bytes, pointer to the bytes} of the additional LUT copy.
struct ZRKPRCL2AdditionalLut {
    int32_t length;
    uint8_t *bytes;
};

// Colour LUT of one intent, 1041 words on the i386 target.
struct ZRKPRCL2LutColorData {
    // Rebuilt node table: 64 nodes per axis for 3D (q0 << 12 | q1 << 6 | q2), 32 for 4D; each node
    // ceil(inks / 4) words with ink k at word k / 4, bit shift 0, 16, 8 or 24 for k % 4 = 0..3.
    const uint32_t *node_table;
    // Grid coordinate of every 8-bit input level: node << 8 | fraction, non-decreasing; level 255
    // lies on the last node with fraction 0, so adding an offset up to 255 never passes it.
    uint32_t pre_table[256];
    uint32_t decode_table[256]; // double gamma: 8-bit ink code -> linear amount
    uint32_t encode_table[257]; // linear amount / 256 -> ink code in 1/32 units
    int32_t src_grid_pos[256];  // level -> source-grid cell x 128 + 7-bit fraction
    uint8_t *src_nodes;         // copy of the source node table, nodes padded to 4 inks
    uint8_t *gray_table;        // rebuilt gray table, or null
    int32_t pattern_dither_upper[12];
    ZRKPRCL2AdditionalLut *additional_lut;
};

// Monochrome-photo LUT of one intent.
struct ZRKPRCL2LutMPHXData {
    int32_t *values;    // grid x inks amounts, grid point by grid point, LUT plane order
    int32_t grid_count; // 1 to 256
};

// One 64-bit dot count as the halftone controller hands it out.
struct ZRKDotCount64 {
    uint32_t low;
    uint32_t high;
};

#if defined(__i386__)
static_assert(sizeof(ZRKPRCL2LutColorData) == 1041 * 4);
static_assert(sizeof(ZRKPRCL2LutMPHXData) == 8);
static_assert(sizeof(ZRKPRCL2AdditionalLut) == 8);
#endif

#endif
