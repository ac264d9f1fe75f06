#include "output/encode_buffer.h"

CEncodeBuffer::CEncodeBuffer(CTolviSpooler *spooler, CPRCL3V1 *builder, unsigned int pageUnit)
    : spooler_(spooler),
      builder_(builder),
      page_unit_(pageUnit)
{}

CEncodeBuffer::~CEncodeBuffer() = default;
bool CEncodeBuffer::bOutBunnerObject()
{
    return false;
}
void CEncodeBuffer::vBaseVPositionIncriment() {}
void CEncodeBuffer::vBaseVPositionDecriment() {}
bool CEncodeBuffer::bInitEncodeBuffa(unsigned int, int, int, const tagPOINT &)
{
    return false;
}
bool CEncodeBuffer::bWriteENCODEBuff(PRCL3_tagBitmapParam *, int, PRCL3_tagTargetPositionForBitmap *, bool)
{
    return false;
}
bool CEncodeBuffer::bFlushENCODEBuff()
{
    return false;
}
void *CEncodeBuffer::pvPixelToAddress(void *base, int, int, short, int)
{
    return base;
}
bool CEncodeBuffer::bConvertAndSend(PRCL3_tagBitmapParam *, PRCL3_tagTargetPositionForBitmap *)
{
    return false;
}
CEncodeJpegPlusBuffer::CEncodeJpegPlusBuffer(CTolviSpooler *s, CPRCL3V1 *b, unsigned int u) : CEncodeBuffer(s, b, u) {}
bool CEncodeJpegPlusBuffer::bInitEncodeBuffa(unsigned int, int, int, const tagPOINT &)
{
    return false;
}
CEncodeJpegBuffer::CEncodeJpegBuffer(CTolviSpooler *s, CPRCL3V1 *b, unsigned int u) : CEncodeBuffer(s, b, u) {}
bool CEncodeJpegBuffer::bInitEncodeBuffa(unsigned int, int, int, const tagPOINT &)
{
    return false;
}
CEncodeRhv2Buffer::CEncodeRhv2Buffer(CTolviSpooler *s, CPRCL3V1 *b, unsigned int u) : CEncodeBuffer(s, b, u) {}
CEncodeRhv2Buffer::~CEncodeRhv2Buffer() = default;
bool CEncodeRhv2Buffer::bInitEncodeBuffa(unsigned int, int, int, const tagPOINT &)
{
    return false;
}
bool CEncodeRhv2Buffer::bConvertAndSend(PRCL3_tagBitmapParam *, PRCL3_tagTargetPositionForBitmap *)
{
    return false;
}
