// RHV2: the lossless line coding of page-language image objects. A block of lines becomes one
// self-contained object: an 8-byte header, a table of coded plane-line lengths and the coded plane
// lines (all big-endian). The functions keep no state between calls and allocate nothing: the
// caller sizes the object and work buffers with the size functions.
//
// Every write is bounded by the buffer the size functions describe; data that would not fit fails
// the call (-1) instead of writing past it.
#ifndef QRELL_OUTPUT_RHV2_CODEC_H
#define QRELL_OUTPUT_RHV2_CODEC_H

#include <cstdint>

// Codec types of the object writer.
enum : unsigned { RHV2_TYPE_GRAY = 0, RHV2_TYPE_FOUR = 1, RHV2_TYPE_THREE = 2 };

// Input kinds of the line coder that this library codes.
enum : int32_t { RHV2_KIND_GRAY = 4, RHV2_KIND_FOUR = 14, RHV2_KIND_THREE = 15 };

// Parameters of one coder call (twelve 32-bit words).
struct Rhv2Param {
    int32_t width;          // pixels per line, at least 3
    int32_t lines;          // lines to code
    int32_t kind;           // input kind: 4 grey, 14 four-byte pixels, 15 three-byte pixels
    int32_t shift_bits;     // bits kept by the shifting kinds (not coded here)
    int32_t source_advance; // 2: the next line starts `stride` bytes on
    int32_t output_padding; // 0: coded plane lines follow one another unpadded
    int32_t stride;         // bytes from one source line to the next
    int32_t previous_line;  // 1: copy runs, prediction from above and token state across lines
    int32_t raw_fallback;   // 1: a plane line coded longer than the width is stored raw
    int32_t bounds_mode;    // 0: per plane line <= first_limit; 1: all <= first_limit; 2: the writer's bound
    int32_t first_limit;
    int32_t second_limit; // extra channel of mode 0 (none among the kinds coded here)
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
// (Rhv2GetRhv2BufSize bytes) using work (Rhv2GetWorkBufSize bytes) and sets *outLength. 0 or -1.
// Decoding (mode 1) is not part of this library and is refused.
int Rhv2CompDecomp(unsigned mode, unsigned type, unsigned width, int lines, int stride, const unsigned char *src,
                   unsigned char *obj, unsigned char *work, int *outLength);

// Codes all lines of the parameter record: the row address table (lines x channels big-endian
// lengths) to rowTable, the coded plane lines to codedOut, their total to *codedLength. work holds
// two lines of all channels. 0 or -1 (bad parameters, an unsupported kind or option, a bound passed).
int Vip2Rhv2Compress(const unsigned char *src, unsigned char *codedOut, unsigned char *rowTable, unsigned char *work,
                     const Rhv2Param *param, int *codedLength);

#endif
