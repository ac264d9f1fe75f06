/*
 * Creates the sender that matches a compression word and exposes it through plain functions, each
 * of which passes its arguments straight to one CEncodeBuffer method. No state is kept here: the
 * strip, the vertical position and the page flags live in the object the caller holds. Apart from
 * deletion, the functions use the pointer without testing it.
 */
#include "core/encode_buffer_link.h"

#include "output/encode_buffer.h"

// Words -1 and 0 share the twelve-bit JPEG sender, 1 gives RHV2 and 2 eight-bit JPEG. Other words
// give null, which the caller must test for. The caller owns the object and releases it with
// EncodeBuffer_Delete.
CEncodeBuffer *EncodeBuffer_Create(int word, CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned page_unit)
{
    switch (word) {
    case -1:
    case 0: return new CEncodeJpegPlusBuffer(spooler, builder, page_unit);
    case 1: return new CEncodeRhv2Buffer(spooler, builder, page_unit);
    case 2: return new CEncodeJpegBuffer(spooler, builder, page_unit);
    default: return nullptr;
    }
}

// The virtual destructor frees the derived sender's own buffers as well; null is accepted.
void EncodeBuffer_Delete(CEncodeBuffer *enc)
{
    delete enc;
}

bool EncodeBuffer_Init(CEncodeBuffer *enc, unsigned resolution, int pixel_format, int colour, const tagPOINT &prt)
{
    return enc->bInitEncodeBuffa(resolution, pixel_format, colour, prt);
}

bool EncodeBuffer_CanInput8bitGray(CEncodeBuffer *enc)
{
    return enc->bCanInput8bitGray();
}

bool EncodeBuffer_Write(CEncodeBuffer *enc, PRCL3_tagBitmapParam *src, int row_length,
                        PRCL3_tagTargetPositionForBitmap *target, bool gather)
{
    return enc->bWriteENCODEBuff(src, row_length, target, gather);
}

bool EncodeBuffer_Flush(CEncodeBuffer *enc)
{
    return enc->bFlushENCODEBuff();
}

void EncodeBuffer_StartPageRows(CEncodeBuffer *enc, bool bottom_up)
{
    enc->StartPageRows(bottom_up);
}

bool EncodeBuffer_OutBanner(CEncodeBuffer *enc)
{
    return enc->bOutBunnerObject();
}

void EncodeBuffer_ResetPageHeight(CEncodeBuffer *enc, unsigned page_unit)
{
    enc->ResetPageHeight(page_unit);
}

void EncodeBuffer_BaseVPositionIncrement(CEncodeBuffer *enc)
{
    enc->vBaseVPositionIncriment();
}

void EncodeBuffer_BaseVPositionDecrement(CEncodeBuffer *enc)
{
    enc->vBaseVPositionDecriment();
}

void EncodeBuffer_ResetBaseVPosition(CEncodeBuffer *enc)
{
    enc->vResetBaseVPosition();
}

unsigned EncodeBuffer_GetBaseVPosition(CEncodeBuffer *enc)
{
    return enc->ulGetBaseVPosition();
}

unsigned EncodeBuffer_GetLastWritePos(CEncodeBuffer *enc)
{
    return enc->ulGetLastWritePos();
}

unsigned EncodeBuffer_GetNextRaster(CEncodeBuffer *enc)
{
    return enc->ulGetNextRaster();
}
