// RBM: the raster ring buffer.  Keeps the last `depth` rasters of the page,
// marks which plane lines carry dots, splits each line into its sub-rasters
// (shifted to the page's left offset) and records where the inked part of
// every sub-raster begins and how many zero bytes end it.
#ifndef QRELL_PASSENGINE_RBM_BUFFER_H
#define QRELL_PASSENGINE_RBM_BUFFER_H

#include "passengine/irac_services.h"
#include "passengine/rsc_parser.h"

namespace irac {

enum : int32_t {
    RBM_ERR_RECORD = 401, // also: sizes that cannot describe a buffer
    RBM_ERR_LINES = 402,
    RBM_ERR_MAP = 403,
    RBM_ERR_OFFSETS = 404,
    RBM_ERR_SPLIT_TABLES = 405,
    RBM_ERR_SPLIT_PAIR = 406,
};

// Zeroed bytes after every sub-raster line: a graphic padded to an even width
// reads this guard, never the next line of the ring.
constexpr int32_t kRbmLineGuard = 1;

// Where sub-raster `sub` takes its dots from and how far it moves them, for a
// page whose left offset leaves `shift` dots inside a byte.  Sub-raster s
// holds the page columns L + s, L + s + ol, L + s + 2 ol, ... (L the left
// offset the buffer keeps) and is printed from column L + s, one pass dot every
// `repeat` page columns.  Input dot d lies at column L + shift + d (counted
// from the byte-aligned start of the line), so the sub-raster takes the dots
// of phase (s - shift) mod ol of each group and moves them right by the page
// columns between the dot and the sub-raster's start, shift + phase - s, which
// is a multiple of ol and so of `repeat`.  `bits` is that move in bits of the
// sub-raster line.  The word-pattern masks move with the data they mask.
struct RbmSubRasterPlace {
    int32_t phase;
    int32_t bits;
};
inline RbmSubRasterPlace rbm_sub_raster_place(int32_t bits_per_dot, int32_t repeat, int32_t ol, int32_t shift,
                                              int32_t sub)
{
    const int32_t phase = ((sub - shift) % ol + ol) % ol;
    return {phase, bits_per_dot * (shift + phase - sub) / repeat};
}

struct RbmBuffer;
using RbmSplitFn = void (*)(const RbmBuffer *b, const uint8_t *line, uint8_t *out);

struct RbmBuffer {
    IracServices services;
    int32_t line_bytes;
    int16_t plane_count;
    uint8_t layer_count;
    uint8_t layered;
    int32_t **first_offsets;
    int32_t **trailing_zeros;
    int32_t depth;
    int32_t offset_bytes;
    uint8_t map_row_bytes;
    uint8_t *map;
    int32_t sub_line_bytes;
    uint8_t **lines;
    int32_t block_bytes;
    int32_t left_offset;
    int32_t align_unit;
    int16_t repeat;
    int32_t offset_step;
    int32_t offset_phase;
    int32_t partial_byte;
    int32_t table_bytes;
    uint16_t *split_tables;
    const RbmResourceData *resource;
    RbmSplitFn split;
    int32_t line_stride; // sub_line_bytes plus the guard: the distance of two slots
    // Every split table entry is the OR of the entries of its two nibbles, so a split with one
    // byte per group may look the nibbles up sixteen at a time.
    uint8_t split_by_nibbles;
};

int32_t RBM_Constructor(RbmBuffer **out, int32_t line_bytes, int16_t plane_count, uint8_t layer_count, int32_t depth,
                        const RscParser *parser, int32_t *sub_line_bytes, const IracServices &s);
void RBM_Destructor(RbmBuffer *b);
int32_t RBM_StartPage(RbmBuffer *b, int32_t left_offset, int32_t, int32_t, int32_t, int32_t, int32_t *shift);
int32_t RBM_SetRasterdata(RbmBuffer *b, int32_t raster, uint32_t stride, uint8_t *const *lines, int32_t row,
                          int32_t reserved, int32_t *printed);
void RBM_SetBlankRasterdata(RbmBuffer *b, int32_t raster);
int32_t RBM_GetRasterdata(const RbmBuffer *b, int32_t raster, int16_t plane, int16_t layer, int32_t sub, uint8_t **out);
int32_t RBM_GetSpacesize(const RbmBuffer *b, int32_t raster, int16_t plane, int16_t layer, int32_t sub, int32_t *first,
                         int32_t *trailing);
int32_t RBM_CalcRasterTop(const RbmBuffer *b, int32_t x);
int32_t RBM_CalcRasterGraphicsWidth(const RbmBuffer *b, int32_t x, int32_t y, int32_t *start, int32_t *width);
int32_t RBM_GetLeftOffset(const RbmBuffer *b);
int16_t RBM_GetRepeatNum(const RbmBuffer *b);
int32_t RBM_SetOn_Rasterdata_forLayeredHT(RbmBuffer *b);
int32_t RBM_SearchNextRaster(const RbmBuffer *b, int32_t from, int32_t count);
int32_t RBM_SearchNextColorRaster(const RbmBuffer *b, int32_t from, int32_t count);
int32_t RBM_SearchNextMonoRaster(const RbmBuffer *b, int32_t from, int32_t count);
int32_t RBM_CountBlankRaster(const RbmBuffer *b, int32_t from, int32_t count, int32_t plane);
int32_t RBM_GetRasterbufferSize(const RbmBuffer *b);
int32_t RBM_SumAllocateMemorySize(const RbmBuffer *b);

// The split functions, one per supported (repeat, overlap) pair; all compute
// the same table-driven split.
void RBM_Masking_RasterData_repeat1(const RbmBuffer *b, const uint8_t *line, uint8_t *out);
void RBM_Masking_RasterData_repeat1_ol2(const RbmBuffer *b, const uint8_t *line, uint8_t *out);
void RBM_Masking_RasterData_repeat1_ol4(const RbmBuffer *b, const uint8_t *line, uint8_t *out);
void RBM_Masking_RasterData_repeat2(const RbmBuffer *b, const uint8_t *line, uint8_t *out);
void RBM_Masking_RasterData_repeat2_ol4(const RbmBuffer *b, const uint8_t *line, uint8_t *out);
void RBM_Masking_RasterData_repeat2_ol8(const RbmBuffer *b, const uint8_t *line, uint8_t *out);
void RBM_Masking_RasterData_repeat4(const RbmBuffer *b, const uint8_t *line, uint8_t *out);
void RBM_Masking_RasterData_repeat8(const RbmBuffer *b, const uint8_t *line, uint8_t *out);
void RBM_Masking_RasterData_repeat16(const RbmBuffer *b, const uint8_t *line, uint8_t *out);

// One sub-raster of a split with one byte per group (repeat 1), from the table of 256 entries
// (high byte: bits ORed into the byte before, low byte: the byte itself), writing at most room
// bytes; scalar and byte-shuffle forms, which the split above picks by the processor.
void RBM_SplitRepeat1Scalar(const uint16_t *table, const uint8_t *line, int32_t n, uint32_t room, uint8_t *o);
void RBM_SplitRepeat1Nibbles(const uint16_t *table, const uint8_t *line, int32_t n, uint32_t room, uint8_t *o);

} // namespace irac

#endif
