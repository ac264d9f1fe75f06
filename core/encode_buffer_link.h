// The job object's and the band path's reach into the image-object senders. The senders are built
// in output/, which comes after core in the build order, so core holds them by their base and
// drives them through these calls; output/encode_buffer_link.cpp defines them next to the senders.
#ifndef QRELL_CORE_ENCODE_BUFFER_LINK_H
#define QRELL_CORE_ENCODE_BUFFER_LINK_H

#include <cstdint>

#include "qrell_records.h"

class CEncodeBuffer;
class CPRCL3V1;
class CTolviSpooler;

// A source rectangle of band rows in memory. A pixel at (x, y) lies at
// data + x * bytes per pixel + y * row length.
struct PRCL3_tagBitmapParam {
    uint8_t *data;
    int32_t buffer_bytes; // rows x row length
    int32_t first_column;
    int32_t first_row;
    int32_t end_column; // just right of the rectangle
    int32_t end_row;    // just below the rectangle
};

// Where that rectangle lands on the page, in dots of the page's resolution.
struct PRCL3_tagTargetPositionForBitmap {
    uint32_t horizontal_position;   // mkim X
    int32_t vertical_position;      // mkim Y
    uint32_t width;                 // mkim W
    int32_t height;                 // mkim H
    int32_t data_vertical_position; // mkim J: page line of the first data row
    int32_t row_count;              // data rows from there on
};

#if defined(__i386__)
static_assert(sizeof(PRCL3_tagBitmapParam) == 24, "six 32-bit fields");
static_assert(sizeof(PRCL3_tagTargetPositionForBitmap) == 24, "six 32-bit fields");
#endif

// The sender the print mode's compression word names (-1 or 0 twelve-bit JPEG, 1 RHV2, 2 baseline
// JPEG), or null for any other word. Throws what construction throws (std::bad_alloc).
CEncodeBuffer *EncodeBuffer_Create(int compression_word, CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned page_unit);
void EncodeBuffer_Delete(CEncodeBuffer *enc);

bool EncodeBuffer_Init(CEncodeBuffer *enc, unsigned resolution, int pixel_format, int colour,
                       const tagPOINT &prt_resolution);
bool EncodeBuffer_CanInput8bitGray(CEncodeBuffer *enc);
bool EncodeBuffer_Write(CEncodeBuffer *enc, PRCL3_tagBitmapParam *src, int row_length,
                        PRCL3_tagTargetPositionForBitmap *target, bool gather);
bool EncodeBuffer_Flush(CEncodeBuffer *enc);
// At every page start: whether the page's bands arrive from its bottom up.
void EncodeBuffer_StartPageRows(CEncodeBuffer *enc, bool bottom_up);
bool EncodeBuffer_OutBanner(CEncodeBuffer *enc);
void EncodeBuffer_ResetPageHeight(CEncodeBuffer *enc, unsigned page_unit);
void EncodeBuffer_BaseVPositionIncrement(CEncodeBuffer *enc);
void EncodeBuffer_BaseVPositionDecrement(CEncodeBuffer *enc);
void EncodeBuffer_ResetBaseVPosition(CEncodeBuffer *enc);
unsigned EncodeBuffer_GetBaseVPosition(CEncodeBuffer *enc);
unsigned EncodeBuffer_GetLastWritePos(CEncodeBuffer *enc);
unsigned EncodeBuffer_GetNextRaster(CEncodeBuffer *enc);

#endif
