/*
 * Turns an input kind and a document type into one of five conversion modes, builds the converter
 * for it, and routes later calls by the stored mode. The converter is held as an untyped pointer,
 * so the mode is the sole record of its real type and is tested before each cast. A job creates
 * the controller, installs its LUTs through ZRKSetColorCvtData, then converts lines. Queries
 * answer 0 or null for a null controller.
 */
#include "colour/color_cvt_controller.h"

#include "colour/color_cvt_clr.h"
#include "colour/color_cvt_direct.h"
#include "colour/color_cvt_mphx.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr int32_t kDocTypeMonoPhoto = 7;

// A direct kind is 100 plus the ink count, so 106 gives n = 6. The accepted counts are the rows of
// DirectFuncTable; a count added here needs a row there.
bool IsDirectKind(int32_t kind)
{
    const int32_t n = kind - 100;
    return n == 1 || (n >= 4 && n <= 10) || n == 12;
}

// For direct input, 1, 2, 4 and 8 serve as repeat factors, while kScaleHalve lies above 0x10000
// and selects the reducing kernel column instead.
bool IsScaleCode(int32_t scale)
{
    return scale == 1 || scale == 2 || scale == 4 || scale == 8 || scale == kScaleHalve;
}

int32_t ModeFor(int32_t kind, int32_t docType)
{
    // Tested first because it changes the result for the same kind: 3 gives kColorCvtModeMPHX here
    // but kColorCvtMode3D otherwise, and 4 has no mode with this document type.
    if (docType == kDocTypeMonoPhoto) {
        if (IsDirectKind(kind)) return kColorCvtModeDirectMPHX;
        if (kind == 3) return kColorCvtModeMPHX;
        return 0;
    }
    if (kind == 3) return kColorCvtMode3D;
    if (kind == 4) return kColorCvtMode4D;
    if (IsDirectKind(kind)) return kColorCvtModeDirect;
    return 0;
}

// The cast is unchecked, so T must fit the mode: ZRKColorCvtClr for 3D and 4D, ZRKColorCvtMPHX for
// MPHX, ZRKColorCvtDirect for both direct modes.
template <typename T>
T *As(const ZRKColorCvtController *ctrl)
{
    return static_cast<T *>(ctrl->converter);
}

} // namespace

ZRKColorCvtController *ZRKCreateColorCvtController(const ZRK_IMAGE_INFO *imageInfo,
                                                   const ZRK_HALFTONE_INFO *halftoneInfo, ZRKJobValues *jobValues,
                                                   const ZRKClrMgr *clrMgr, ZRKMemMgr *mem,
                                                   const ZRKColorCvtFuncTables *tables)
{
    if (!halftoneInfo || !imageInfo || !clrMgr) return nullptr;
    // Zero steps and a zero width pass here. Samples must be one or two bytes wide, the sizes the
    // direct kernel can copy.
    if (imageInfo->pixel_step < 0 || imageInfo->attribute_step < 0 || imageInfo->max_width < 0 ||
        (imageInfo->bytes_per_value != 1 && imageInfo->bytes_per_value != 2)) {
        ZRKSetErrorInfo(kColorCvtErrImageInfo);
        return nullptr;
    }
    const int32_t scale = halftoneInfo->scale_code;
    if (!IsScaleCode(scale)) {
        ZRKSetErrorInfo(kColorCvtErrScale);
        return nullptr;
    }
    const int32_t mode = ModeFor(imageInfo->input_kind, halftoneInfo->doc_type);
    if (mode == 0) {
        ZRKSetErrorInfo(kColorCvtErrInputKind);
        return nullptr;
    }
    auto *ctrl = ZRKAllocArray<ZRKColorCvtController>(mem);
    if (!ctrl) return nullptr;
    ctrl->mode = mode;
    // ModeFor has already excluded 0, so default stands for kColorCvtModeDirectMPHX; a new mode
    // without its own case would land there.
    switch (mode) {
    case kColorCvtMode3D:
        ctrl->converter = ZRKCreateColorCvt3D(imageInfo, jobValues, scale, clrMgr, mem, tables);
        break;
    case kColorCvtMode4D:
        ctrl->converter = ZRKCreateColorCvt4D(imageInfo, jobValues, scale, clrMgr, mem, tables);
        break;
    case kColorCvtModeMPHX: ctrl->converter = ZRKCreateColorCvtMPHX(imageInfo, scale, clrMgr, mem); break;
    case kColorCvtModeDirect: ctrl->converter = ZRKCreateColorCvtDirect(imageInfo, scale, clrMgr, mem); break;
    default: ctrl->converter = ZRKCreateColorCvtDirectMPHX(imageInfo, scale, clrMgr, mem); break;
    }
    if (!ctrl->converter) return nullptr;
    if (mode == kColorCvtModeDirect || mode == kColorCvtModeDirectMPHX) {
        if (ZRKGetColorCvtDirectColorNum(As<ZRKColorCvtDirect>(ctrl)) != imageInfo->input_kind - 100) {
            ZRKSetErrorInfo(kColorCvtErrDirectInks);
            return nullptr;
        }
    }
    return ctrl;
}

// Direct modes use no LUT and report success without looking at luts, so callers need not test the
// mode first.
int32_t ZRKSetColorCvtData(ZRKColorCvtController *ctrl, const ZRKColorCvtLutSet *luts)
{
    if (!ctrl) return 1;
    switch (ctrl->mode) {
    case kColorCvtMode3D: return ZRKSetColorCvt3DData(As<ZRKColorCvtClr>(ctrl), luts) ? 1 : 0;
    case kColorCvtMode4D: return ZRKSetColorCvt4DData(As<ZRKColorCvtClr>(ctrl), luts) ? 1 : 0;
    case kColorCvtModeMPHX: return ZRKSetColorCvtMPHXData(As<ZRKColorCvtMPHX>(ctrl), luts) ? 1 : 0;
    case kColorCvtModeDirect:
    case kColorCvtModeDirectMPHX: return 0;
    default: return 1;
    }
}

int32_t ZRKColorConvert(ZRKColorCvtController *ctrl, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                        const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width, int32_t startX,
                        int32_t lineCount, int32_t lineNumber)
{
    if (!ctrl) return 1;
    int32_t r;
    switch (ctrl->mode) {
    case kColorCvtMode3D:
        r = ZRKColorConvert3D(As<ZRKColorCvtClr>(ctrl), inkBuffer, randomState, planes, attrLines, width, startX,
                              lineCount, lineNumber);
        break;
    case kColorCvtMode4D:
        r = ZRKColorConvert4D(As<ZRKColorCvtClr>(ctrl), inkBuffer, randomState, planes, attrLines, width, startX,
                              lineCount, lineNumber);
        break;
    case kColorCvtModeMPHX:
        r = ZRKColorConvertMPHX(As<ZRKColorCvtMPHX>(ctrl), inkBuffer, randomState, planes, attrLines, width, startX,
                                lineCount, lineNumber);
        break;
    case kColorCvtModeDirect:
    case kColorCvtModeDirectMPHX:
        r = ZRKColorConvertDirect(As<ZRKColorCvtDirect>(ctrl), inkBuffer, randomState, planes, attrLines, width, startX,
                                  lineCount, lineNumber);
        break;
    default: return 1;
    }
    return r ? 1 : 0;
}

// The colour type must match the mode: type 3 is refused on an MPHX controller, although that mode
// also comes from kind 3.
int32_t ZRKGetColorConvertColorConvertData(const ZRKColorCvtController *ctrl, uint8_t *out, const uint8_t *pixel,
                                           int32_t colourType, int32_t pixelCount, int32_t attrFlag, int32_t inkCount)
{
    if (!out || !ctrl || !pixel) return 1;
    if (colourType == 3 && ctrl->mode == kColorCvtMode3D)
        return ZRKGetColorConvert3DData(As<ZRKColorCvtClr>(ctrl), out, pixel, pixelCount, attrFlag, inkCount);
    if (colourType == 4 && ctrl->mode == kColorCvtMode4D)
        return ZRKGetColorConvert4DData(As<ZRKColorCvtClr>(ctrl), out, pixel, pixelCount, attrFlag, inkCount);
    return 1;
}

int32_t ZRKGeColorCvtMode(const ZRKColorCvtController *ctrl)
{
    return ctrl ? ctrl->mode : 0;
}

// ZRKIfUseLut and ZRKGetColorCvtLutGridInfoType derive their answers from this one, so a new LUT
// mode must give a nonzero type here.
int32_t ZRKGetColorCvtLutType(const ZRKColorCvtController *ctrl)
{
    if (!ctrl) return 0;
    switch (ctrl->mode) {
    case kColorCvtMode3D: return 3;
    case kColorCvtMode4D: return 4;
    case kColorCvtModeMPHX: return 17;
    default: return 0;
    }
}

int32_t ZRKIfUseLut(const ZRKColorCvtController *ctrl)
{
    return ZRKGetColorCvtLutType(ctrl) != 0 ? 1 : 0;
}
int32_t ZRKGetColorCvtLutGridInfoType(const ZRKColorCvtController *ctrl)
{
    return ZRKIfUseLut(ctrl);
}

int32_t ZRKGetColorCvtLutGridNum(const ZRKColorCvtController *ctrl)
{
    if (!ctrl) return 0;
    switch (ctrl->mode) {
    case kColorCvtMode3D: return ZRKGetColorCvt3DLutGridNum(As<ZRKColorCvtClr>(ctrl));
    case kColorCvtMode4D: return ZRKGetColorCvt4DLutGridNum(As<ZRKColorCvtClr>(ctrl));
    case kColorCvtModeMPHX: return 256;
    default: return 0;
    }
}

// LUT modes answer one byte whatever the input width. Direct modes keep the sample width, so
// bytes_per_value 2 answers 2 and fills 16-bit ink lines.
int32_t ZRKGetInkQuantityElementSize(const ZRKColorCvtController *ctrl)
{
    if (!ctrl) return 0;
    switch (ctrl->mode) {
    case kColorCvtMode3D:
    case kColorCvtMode4D:
    case kColorCvtModeMPHX: return 1;
    case kColorCvtModeDirect:
    case kColorCvtModeDirectMPHX: return ZRKGetColorCvtDirectElementSize(As<ZRKColorCvtDirect>(ctrl));
    default: return 0;
    }
}

int32_t ZRKGetColorCvtTextEnhance(const ZRKColorCvtController *ctrl)
{
    // The mode test has to precede the cast, since the other converters have a different struct
    // layout.
    if (!ctrl || (ctrl->mode != kColorCvtMode3D && ctrl->mode != kColorCvtMode4D)) return 0;
    return ZRKGetColorCvtClrTextEnhance(As<ZRKColorCvtClr>(ctrl));
}

int32_t ZRKGetColorCvtPixelOffset(const ZRKColorCvtController *ctrl)
{
    if (!ctrl || (ctrl->mode != kColorCvtMode3D && ctrl->mode != kColorCvtMode4D)) return 0;
    return ZRKGetColorCvtClrPixelOffset(As<ZRKColorCvtClr>(ctrl));
}

// Describes the input side: a 3D job with two-byte samples gives 2 here but 1 from
// ZRKGetInkQuantityElementSize.
int32_t ZRKGetColorCvtInputElementSize(const ZRKColorCvtController *ctrl)
{
    if (!ctrl || (ctrl->mode != kColorCvtMode3D && ctrl->mode != kColorCvtMode4D)) return 0;
    return As<ZRKColorCvtClr>(ctrl)->elementSize;
}

// Callers ask only in the monochrome-photo mode; any other controller answers null.
const ZRKPRCL2LutMPHXData *ZRKGetMPHXLutInfo(const ZRKColorCvtController *ctrl, int32_t index)
{
    if (!ctrl || ctrl->mode != kColorCvtModeMPHX) return nullptr;
    return ZRKGetColorCvtMPHXLutInfo(As<ZRKColorCvtMPHX>(ctrl), index);
}

const int32_t *ZRKGetMPHXLutData(const ZRKColorCvtController *ctrl, int32_t index)
{
    if (!ctrl || ctrl->mode != kColorCvtModeMPHX) return nullptr;
    return ZRKGetColorCvtMPHXLUTData(As<ZRKColorCvtMPHX>(ctrl), index);
}
