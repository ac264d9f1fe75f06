// RHV2: the lossless line coding of page-language image objects. A block of lines becomes one
// self-contained object: an 8-byte header, a table of coded plane-line lengths and the coded plane
// lines (all big-endian). The functions keep no state between calls and allocate nothing: the
// caller sizes the object and work buffers with the size functions.
//
// Every write is bounded by the buffer the size functions describe; data that would not fit fails
// the call (-1) instead of writing past it.
#ifndef QRELL_OUTPUT_RHV2_CODEC_H
#define QRELL_OUTPUT_RHV2_CODEC_H

#include <cstddef>
#include <cstdint>

// Codec types of the object writer.
enum : unsigned { RHV2_TYPE_GRAY = 0, RHV2_TYPE_FOUR = 1, RHV2_TYPE_THREE = 2 };

// Input kinds of the line coder. The object writer uses 4, 14 and 15; the coder and the decoder
// also take the kinds 0, 1, 3 and 5 to 13:
//   0  four planes, the line holding them one after another (4 x width bytes)   tokens
//   1  four-byte pixels (c0, c1, c2, c3) coded as (c0 - c1 - 128, c1, c2 - c1 - 128, c3)   tokens
//   3  as 0, each plane stored as it is
//   4  one byte per pixel   tokens;  5  the same shifted right by 8 - shift bits   tokens
//   6  one byte per pixel stored as it is;  7  shifted as 5 and stored as it is
//   8  the lowest bit of each byte   tokens;  9  lowest bits packed 8 to a byte, first pixel in bit 7
//  10  five-byte pixels, the fifth byte reduced to its lowest bit   tokens
//  11  as 10 with the first four bytes shifted as 5
//  12  five-byte pixels, bytes 0-3 stored as they are, byte 4 packed as 9
//  13  as 12 with the first four bytes shifted as 5
//  14  four-byte pixels   tokens;  15  three-byte pixels   tokens
// Kind 2 (pixel pairs through a colour transform) is refused.
enum : int32_t { RHV2_KIND_GRAY = 4, RHV2_KIND_FOUR = 14, RHV2_KIND_THREE = 15 };

// Parameters of one coder or decoder call (twelve 32-bit words).
struct Rhv2Param {
    int32_t width;          // pixels per line, at least 3
    int32_t lines;          // lines to code
    int32_t kind;           // input kind (above)
    int32_t shift_bits;     // bits kept by the shifting kinds 5, 7, 11, 13: 1 to 8
    int32_t source_advance; // 2: the next line starts `stride` bytes on; 1: at the next multiple of 8
                            // bytes from the start (a line already ending on one is followed at once)
    int32_t output_padding; // 1: each coded plane line is padded with zeros to a multiple of 8 bytes
                            // from the start of the coded data (the table keeps the unpadded length)
    int32_t stride;         // bytes from one source line to the next (source advance 2)
    int32_t previous_line;  // 1: copy runs, prediction from above and token state across lines
    int32_t raw_fallback;   // 1: a plane line coded longer than the width is stored raw
    int32_t bounds_mode;    // 0: each plane line, padding included, <= first_limit (second_limit for
                            // the extra channel: the fourth of kinds 0-3, the fifth of kinds 10-13,
                            // kinds 8 and 9); 1: all coded data <= first_limit; 2: the room of the
                            // object writer's buffer, (13 x width + 27) / 8 (+ 7 with padding) per plane line
    int32_t first_limit;
    int32_t second_limit;
};

#if defined(__i386__)
static_assert(sizeof(Rhv2Param) == 48, "Rhv2Param is twelve 32-bit words");
#endif

// Channels of a codec type: 1, 4, 3; 0 for any other type.
unsigned Rhv2GetColorSize(unsigned type);
// Bytes of the row address table: channels x lines x 4 (0 for a bad type or count).
int Rhv2GetRATSize(int type, int lines);
// Mode 0: bytes of one object (header, table, per-line bound for every plane line); mode 1: the
// decoded image, lines x rowBytes. 0 for any other mode, a bad argument or a size beyond int.
int Rhv2GetRhv2BufSize(int mode, int type, unsigned width, int lines, int rowBytes);
// Bytes of the work buffer the object writer needs (0 for a bad argument or a size beyond int).
int Rhv2GetWorkBufSize(int type, unsigned width, int lines);

// Mode 0 codes `lines` lines of `width` pixels, `stride` bytes apart, into an object at obj
// (Rhv2GetRhv2BufSize mode 0 bytes) using work (Rhv2GetWorkBufSize bytes) and sets *outLength.
// Mode 1 decodes the object of srcSize bytes at src (outside data: every length in it is checked
// against srcSize, and the object must be exactly its header, table and coded lines) into lines
// `stride` bytes apart at obj (Rhv2GetRhv2BufSize mode 1 bytes; the bytes behind each line's
// pixels zeroed) and sets *outLength to lines x stride. srcSize is not used in mode 0. 0 or -1.
int Rhv2CompDecomp(unsigned mode, unsigned type, unsigned width, int lines, int stride, const unsigned char *src,
                   unsigned char *obj, unsigned char *work, int *outLength, size_t srcSize = 0);

// Codes all lines of the parameter record: the row address table (lines x channels big-endian
// lengths) to rowTable, the coded plane lines to codedOut, their total to *codedLength. work holds
// two lines of all channels. 0 or -1 (bad parameters, kind 2 or an unknown kind, a bound passed).
int Vip2Rhv2Compress(const unsigned char *src, unsigned char *codedOut, unsigned char *rowTable, unsigned char *work,
                     const Rhv2Param *param, int *codedLength);

// The exact inverse: decodes the coded plane lines at coded (codedSize bytes of outside data; no
// table entry may reach past them) by the row address table into lines of the kind's layout at
// out, each followed by zeros up to the next line's start (lines x stride bytes, or lines x the
// line rounded up to 8 with source advance 1). work holds one line of all channels. The bits a
// shifting kind dropped decode as zeros. 0 or -1 (bad parameters, a bit pattern that is no code in
// its state, a run past the line end, a plane line that does not use exactly its table entry).
int Vip2Rhv2Decompress(const unsigned char *coded, size_t codedSize, unsigned char *out, const unsigned char *rowTable,
                       unsigned char *work, const Rhv2Param *param);

#endif
