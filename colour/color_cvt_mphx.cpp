/*
 * Turns one or two lines of three-channel pixels into gray values, scaled horizontally, in ink 0
 * of the ink buffer. Creating a converter fixes its two kernels and the image's steps; the LUTs
 * set afterwards are only held for lookup, as the conversion never reads them. Each conversion
 * checks its input, tells the buffer whether both lines share storage, then runs the kernel for
 * that case.
 */
#include "colour/color_cvt_mphx.h"

#include "colour/convert_call.h"
#include "colour/input_sample.h"
#include "colour/intermediate_data.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

// The weights in ZRKMPHXGray sum to 100, so three samples of 255 give 25500 / 100 = 255 and the
// result fits a byte.
uint8_t GrayAt(const uint8_t *const *planes, int32_t x, int32_t pixelStep, int32_t elementSize)
{
    return ZRKMPHXGray(ZRKInputLevel(planes[0], x, pixelStep, elementSize),
                       ZRKInputLevel(planes[1], x, pixelStep, elementSize),
                       ZRKInputLevel(planes[2], x, pixelStep, elementSize));
}

} // namespace

void ZRKMPHXConvertNormal(ZRKIntermediateData *inkBuffer, int32_t pixelStep, int32_t elementSize, int32_t scaleMode,
                          const uint8_t ***planeHolder, const uint8_t **, int32_t startX, int32_t endX)
{
    uint8_t *out[2] = {ZRKGetInkQuantityBuf(inkBuffer, 0, 0), ZRKGetInkQuantityBuf(inkBuffer, 0, 1)};
    if (!out[0] || !out[1]) return;
    const int32_t s = scaleMode;
    const int32_t first = startX * s, last = endX * s;
    ZRKSetWritingArea(inkBuffer, first, last);
    const uint8_t *const *planes = *planeHolder;
    for (int32_t j = first; j < last; j += 2) {
        int32_t p0, p1;
        // At scale 1 a pair covers two source pixels. For the range [0, 3) the last pair has j = 2
        // and p1 = 2, so column 3 gets a copy of column 2.
        if (s == 1) {
            p0 = j;
            p1 = j + 1 < last ? j + 1 : j; // an odd range repeats its last pixel past the range
        } else {
            p0 = p1 = j / s;
        }
        for (int l = 0; l < 2; ++l) {
            const uint8_t *const *lp = planes + 3 * l;
            out[l][j] = GrayAt(lp, p0, pixelStep, elementSize);
            out[l][j + 1] = p1 == p0 ? out[l][j] : GrayAt(lp, p1, pixelStep, elementSize);
        }
    }
}

void ZRKMPHXConvertExpandH2NxV2(ZRKIntermediateData *inkBuffer, int32_t pixelStep, int32_t elementSize,
                                int32_t scaleMode, const uint8_t ***planeHolder, const uint8_t **, int32_t startX,
                                int32_t endX)
{
    uint8_t *out = ZRKGetInkQuantityBuf(inkBuffer, 0, 0);
    if (!out) return;
    const int32_t s = scaleMode;
    ZRKSetWritingArea(inkBuffer, startX * s, endX * s);
    const uint8_t *const *planes = *planeHolder;
    for (int32_t x = startX; x < endX; ++x) {
        const uint8_t g = GrayAt(planes, x, pixelStep, elementSize);
        for (int32_t k = 0; k < s; ++k) out[x * s + k] = g;
    }
}

ZRKColorCvtMPHX *ZRKCreateColorCvtMPHX(const ZRK_IMAGE_INFO *imageInfo, int32_t scale, const ZRKClrMgr *clrMgr,
                                       ZRKMemMgr *mem)
{
    if (!clrMgr || !imageInfo) return nullptr;
    auto *cvt = ZRKAllocArray<ZRKColorCvtMPHX>(mem);
    if (!cvt) return nullptr;
    if (ZRKGetOutputColorNum(clrMgr) == 0 || scale > 0x10000) return nullptr;
    cvt->pair[0] = &ZRKMPHXConvertNormal;
    // Bit 0 tells odd scales from even: scale 1 keeps the normal kernel for identical lines, scale
    // 2 takes the one-line kernel.
    cvt->pair[1] = (scale & 1) ? &ZRKMPHXConvertNormal : &ZRKMPHXConvertExpandH2NxV2;
    cvt->lut[0] = cvt->lut[1] = nullptr;
    cvt->pixelStep = imageInfo->pixel_step;
    cvt->elementSize = imageInfo->bytes_per_value;
    cvt->attrStep = imageInfo->attribute_step;
    cvt->maxWidth = imageInfo->max_width;
    cvt->scaleMode = scale;
    return cvt;
}

int32_t ZRKSetColorCvtMPHXData(ZRKColorCvtMPHX *cvt, const ZRKColorCvtLutSet *luts)
{
    if (!cvt || !luts || !luts->lutMPHX[0]) return 1;
    cvt->lut[0] = luts->lutMPHX[0];
    // A set with a single LUT serves both slots. The converter keeps pointers, so the LUTs must
    // outlive their use here.
    cvt->lut[1] = luts->lutMPHX[1] ? luts->lutMPHX[1] : luts->lutMPHX[0];
    return 0;
}

int32_t ZRKColorConvertMPHX(ZRKColorCvtMPHX *cvt, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                            const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width,
                            int32_t startX, int32_t lineCount, int32_t)
{
    if (!cvt || !randomState || !inkBuffer) return 1;
    ZRKConvertCall call;
    const ZRKConvertCallShape shape{3, true, cvt->attrStep, cvt->maxWidth, nullptr};
    if (ZRKPrepareConvertCall(&call, shape, planes, attrLines, width, startX, lineCount) != 0) return 1;
    // The kernels write a pair of columns at a time, one past an odd range.
    if (static_cast<int64_t>(call.endX) * cvt->scaleMode + 1 > ZRKGet1Color1LinePixelSize(inkBuffer)) return 1;
    if (ZRKSetVExpansion(inkBuffer, call.identical ? 1 : 0) != 0) return 1;

    // The kernel reads the prepared copy, whose line-1 entries are filled even for a single-line
    // call.
    const uint8_t **planeArray = call.planes;
    cvt->pair[call.identical ? 1 : 0](inkBuffer, cvt->pixelStep, cvt->elementSize, cvt->scaleMode, &planeArray,
                                      call.attr, startX, call.endX);
    return 0;
}

const ZRKPRCL2LutMPHXData *ZRKGetColorCvtMPHXLutInfo(const ZRKColorCvtMPHX *cvt, int32_t index)
{
    if (!cvt || index < 0 || index > 1) return nullptr;
    return cvt->lut[index];
}

const int32_t *ZRKGetColorCvtMPHXLUTData(const ZRKColorCvtMPHX *cvt, int32_t index)
{
    const ZRKPRCL2LutMPHXData *lut = ZRKGetColorCvtMPHXLutInfo(cvt, index);
    return lut ? lut->values : nullptr;
}

int32_t ZRKGetColorCvtMPHXLutGridNum(const ZRKColorCvtMPHX *cvt)
{
    // The size is fixed, not read from a LUT: byte grays have 256 possible values.
    return cvt ? 256 : 0;
}
