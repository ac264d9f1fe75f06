// The LUT records that the colour-conversion kernels and converters read. They are built by the
// per-job data set; colour conversion only reads them, word by word, in this layout.
#ifndef QRELL_COLOUR_LUT_COLOR_DATA_H
#define QRELL_COLOUR_LUT_COLOR_DATA_H

#include <cstdint>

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

// The tables one job hands to its colour conversion: what the per-job data set answers for the
// 3D, 4D and monochrome LUT of each intent (null where it has none) and the packed user-colour
// table (256 nodes, or null).
struct ZRKColorCvtLutSet {
    const ZRKPRCL2LutColorData *lut3D[2];
    const ZRKPRCL2LutColorData *lut4D[2];
    const ZRKPRCL2LutMPHXData *lutMPHX[2];
    const uint32_t *userTable;
};

#if defined(__i386__)
static_assert(sizeof(ZRKPRCL2LutColorData) == 1041 * 4);
static_assert(sizeof(ZRKPRCL2LutMPHXData) == 8);
static_assert(sizeof(ZRKPRCL2AdditionalLut) == 8);
#endif

#endif
