/*
 * Copies input that already has one plane per ink into the ink lines, repeating each pixel by the
 * scale factor. Creation looks up the colour manager's ink count in a table and stores the kernel
 * with the image's steps and sizes. Each convert call then checks its arguments, sets the buffer's
 * line state and runs that kernel, which writes the ink lines first and the attribute bytes after
 * them. Both direct modes share all of this and differ just in the table searched.
 */
#include "colour/color_cvt_direct.h"

#include <algorithm>
#include <cstring>

#include "colour/convert_call.h"
#include "colour/intermediate_data.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_mem_mgr.h"

// The lookup stops only at a match or at the -1 row, so that row must stay last. The reduce column
// is null throughout, so creation returns null for scale 0x20001.
const DirectFuncEntry DirectFuncTable[] = {
    {1, &ZRKColorConvertDirectExpand, nullptr},  {4, &ZRKColorConvertDirectExpand, nullptr},
    {5, &ZRKColorConvertDirectExpand, nullptr},  {6, &ZRKColorConvertDirectExpand, nullptr},
    {7, &ZRKColorConvertDirectExpand, nullptr},  {8, &ZRKColorConvertDirectExpand, nullptr},
    {9, &ZRKColorConvertDirectExpand, nullptr},  {10, &ZRKColorConvertDirectExpand, nullptr},
    {12, &ZRKColorConvertDirectExpand, nullptr}, {-1, nullptr, nullptr},
};

const DirectFuncEntry MPHXDirectFuncTable[] = {
    {6, &ZRKColorConvertDirectExpand, nullptr},  {7, &ZRKColorConvertDirectExpand, nullptr},
    {8, &ZRKColorConvertDirectExpand, nullptr},  {10, &ZRKColorConvertDirectExpand, nullptr},
    {12, &ZRKColorConvertDirectExpand, nullptr}, {-1, nullptr, nullptr},
};

namespace {

// Positions in out count elements and plane is addressed in bytes, with pixelStep counted in
// samples. For uint16_t, pixelStep 3, scale 2 and x = 2, the sample is read at byte 12 and stored
// in out[4] and out[5].
template <typename T>
void CopyPlane(T *out, const uint8_t *plane, bool off, int32_t pixelStep, int32_t scale, int32_t startX, int32_t endX)
{
    // Also keeps a negative difference from becoming a huge size_t count below.
    if (endX <= startX) return;
    T *o = out + static_cast<ptrdiff_t>(startX) * scale;
    if (scale == 1) {
        // Unscaled (the per-ink instances' lines): one store per pixel, not a fill of one; a plane
        // of one ink per line is a plain copy.
        const size_t count = static_cast<size_t>(endX - startX);
        // A switched-off ink is written as zeros, not skipped, so the line does not keep values
        // from an earlier call.
        if (off) {
            std::fill(o, o + count, T(0));
            return;
        }
        if (pixelStep == 1) {
            std::memcpy(o, plane + static_cast<ptrdiff_t>(startX) * static_cast<ptrdiff_t>(sizeof(T)),
                        count * sizeof(T));
            return;
        }
        for (int32_t x = startX; x < endX; ++x) {
            T v = 0;
            if (!off)
                std::memcpy(&v, plane + static_cast<ptrdiff_t>(x) * pixelStep * static_cast<ptrdiff_t>(sizeof(T)),
                            sizeof v);
            *o++ = v;
        }
        return;
    }
    for (int32_t x = startX; x < endX; ++x) {
        T v = 0;
        if (!off)
            std::memcpy(&v, plane + static_cast<ptrdiff_t>(x) * pixelStep * static_cast<ptrdiff_t>(sizeof(T)),
                        sizeof v);
        for (int32_t k = 0; k < scale; ++k) *o++ = v;
    }
}

ZRKColorCvtDirect *CreateColorCvt(int selector, const ZRK_IMAGE_INFO *imageInfo, int32_t scale, const ZRKClrMgr *clrMgr,
                                  ZRKMemMgr *mem)
{
    if (!clrMgr || !imageInfo) return nullptr;
    auto *cvt = ZRKAllocArray<ZRKColorCvtDirect>(mem);
    if (!cvt) return nullptr;
    const int32_t inks = ZRKGetOutputColorNum(clrMgr);
    if (inks == 0) return nullptr;
    const DirectFuncEntry *row = selector == 0 ? DirectFuncTable : MPHXDirectFuncTable;
    for (; row->inkCount != -1; ++row)
        if (row->inkCount == inks) break;
    if (row->inkCount == -1) return nullptr;
    // The factors 1 to 8 lie below 0x10000 and take the plain column; 0x20001 lies above it and
    // takes reduce.
    ZRKDirectConvertKernel kernel = scale > 0x10000 ? row->reduce : row->plain;
    if (!kernel) return nullptr;
    cvt->kernel = kernel;
    cvt->inkCount = inks;
    cvt->pixelStep = imageInfo->pixel_step;
    cvt->elementSize = imageInfo->bytes_per_value;
    cvt->attrStep = imageInfo->attribute_step;
    cvt->maxWidth = imageInfo->max_width;
    cvt->scaleMode = scale;
    return cvt;
}

} // namespace

void ZRKColorConvertDirectExpand(int32_t inkCount, int32_t identical, ZRKIntermediateData *inkBuffer, int32_t pixelStep,
                                 int32_t elementSize, int32_t scaleMode, const uint8_t ***planeHolder,
                                 const uint8_t **attrLines, int32_t attrStep, int32_t startX, int32_t endX)
{
    if (elementSize != 1 && elementSize != 2) return;
    const int32_t lines = identical ? 1 : 2;
    const int32_t s = scaleMode;
    // The area is given in output pixels, hence the factor: input 10 to 20 at scale 4 covers 40 to
    // 80.
    ZRKSetWritingArea(inkBuffer, startX * s, endX * s);
    const uint8_t *const *planes = *planeHolder;
    for (int32_t l = 0; l < lines; ++l) {
        for (int32_t i = 0; i < inkCount; ++i) {
            const uint8_t *plane = planes[l * inkCount + i];
            const bool off = ZRKGetInkDirectInkOffFlag(inkBuffer, i) != 0;
            if (elementSize == 1) {
                uint8_t *out = ZRKGetInkQuantityBuf(inkBuffer, i, l);
                // A missing plane or ink line skips this ink alone; nothing is written for it, not
                // even zeros.
                if (out && plane) CopyPlane(out, plane, off, pixelStep, s, startX, endX);
            } else {
                uint16_t *out = ZRKGetInkQuantityBuf16(inkBuffer, i, l);
                if (out && plane) CopyPlane(out, plane, off, pixelStep, s, startX, endX);
            }
        }
    }
    uint8_t *intent[2] = {ZRKGetIntentBuf(inkBuffer, 0), ZRKGetIntentBuf(inkBuffer, 1)};
    if (!intent[0] || !intent[1] || !attrLines) return;
    for (int32_t l = 0; l < lines; ++l) {
        if (!attrLines[l]) continue;
        uint8_t *o = intent[l] + static_cast<ptrdiff_t>(startX) * s;
        for (int32_t x = startX; x < endX; ++x) {
            const uint8_t a = attrLines[l][static_cast<ptrdiff_t>(x) * attrStep];
            for (int32_t k = 0; k < s; ++k) *o++ = a;
        }
    }
}

ZRKColorCvtDirect *ZRKCreateColorCvtDirect(const ZRK_IMAGE_INFO *imageInfo, int32_t scale, const ZRKClrMgr *clrMgr,
                                           ZRKMemMgr *mem)
{
    return CreateColorCvt(0, imageInfo, scale, clrMgr, mem);
}

ZRKColorCvtDirect *ZRKCreateColorCvtDirectMPHX(const ZRK_IMAGE_INFO *imageInfo, int32_t scale, const ZRKClrMgr *clrMgr,
                                               ZRKMemMgr *mem)
{
    return CreateColorCvt(1, imageInfo, scale, clrMgr, mem);
}

// Returns 1 on refusal and 0 once the kernel has run. randomState must be given, though the direct
// kernel takes no such argument.
int32_t ZRKColorConvertDirect(ZRKColorCvtDirect *cvt, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                              const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width,
                              int32_t startX, int32_t lineCount, int32_t)
{
    if (!cvt || !randomState || !inkBuffer) return 1;
    ZRKConvertCall call;
    const ZRKConvertCallShape shape{cvt->inkCount, false, cvt->attrStep, cvt->maxWidth, nullptr};
    if (ZRKPrepareConvertCall(&call, shape, planes, attrLines, width, startX, lineCount) != 0) return 1;
    // Multiplied in 64 bits so a large width cannot overflow before the comparison. The kernel
    // does not check its range against the line length, so this must come before it; an end of
    // 5000 at scale 4 needs 20000 pixels.
    if (static_cast<int64_t>(call.endX) * cvt->scaleMode > ZRKGet1Color1LinePixelSize(inkBuffer)) return 1;
    if (ZRKSetVExpansion(inkBuffer, call.identical ? 1 : 0) != 0) return 1;
    if (ZRKSetValidInput(inkBuffer, reinterpret_cast<const void *const *>(call.planes), lineCount) != 0) return 1;

    const uint8_t **planeArray = call.planes;
    cvt->kernel(cvt->inkCount, call.identical ? 1 : 0, inkBuffer, cvt->pixelStep, cvt->elementSize, cvt->scaleMode,
                &planeArray, call.attr, cvt->attrStep, startX, call.endX);
    return 0;
}

int32_t ZRKGetColorCvtDirectElementSize(const ZRKColorCvtDirect *cvt)
{
    return cvt ? cvt->elementSize : 0;
}
// The controller compares this count with the input kind at creation.
int32_t ZRKGetColorCvtDirectColorNum(const ZRKColorCvtDirect *cvt)
{
    return cvt ? cvt->inkCount : 0;
}
