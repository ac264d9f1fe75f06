/*
 * Builds the halftoning pipeline for a job and runs it band by band. Creation sets up colour
 * conversion first, because its mode and ink element size shape the binariser and the ink buffer
 * made after it. Tables, hybrid error diffusion and data shift are then attached to the same
 * controller, and a page start sets the switching positions before it resets the error lines. For
 * a band, conversion fills the shared ink buffer, the binariser turns that buffer into output
 * planes, and text enhancement comes last. A second path stops after conversion and hands out the
 * ink amounts instead.
 */
#include "halftone/ht_controller.h"

#include <cstring>

#include "colour/color_cvt_controller.h"
#include "colour/intermediate_data.h"
#include "core/byte_order.h"
#include "halftone/text_enhance.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_rand_num.h"

namespace {

constexpr int32_t kInkCode10 = 10;
constexpr int32_t kMPHXLevels = 256;

// Ink-off flags per LUT plane from option word 31: on the direct path value 2 writes the ink of
// code 10 as 0 and value 4 every other ink. Values 1, 3 and 5 need three- or four-channel input.
bool InkOffPattern(int32_t w, int32_t inputKind, const ZRKClrMgr *clr, int32_t flags[12], int32_t *pos10)
{
    const int32_t p = ZRKGetLutColorOrder(clr, kInkCode10);
    const int32_t n = ZRKGetLutColorNum(clr);
    *pos10 = p;
    // The flags are cleared before the option value is looked at, so values without a case of
    // their own, and 1, 3 and 5, leave every ink switched on.
    for (int32_t i = 0; i < 12; ++i) flags[i] = 0;
    switch (w) {
    case 2:
        // If code 10 has no plane in the range 0 to 11, value 2 flags nothing and still succeeds.
        if (p >= 0 && p < 12) flags[p] = 1;
        return true;
    case 4:
        // With four planes and code 10 at plane 3 the flags become 1, 1, 1, 0. If code 10 has no
        // plane, all n planes are flagged, up to the twelve the array holds.
        for (int32_t i = 0; i < n && i < 12; ++i) flags[i] = i == p ? 0 : 1;
        return true;
    case 1:
    case 3:
    case 5: return inputKind == 3 || inputKind == 4;
    default: return true;
    }
}

// The widest line after horizontal scaling: a code with a divisor in its high half scales by
// numerator / divisor, rounding up; a plain code multiplies. -1 when it does not fit.
int32_t ScaledWidth(int32_t scale, int32_t maxWidth)
{
    // The cast to unsigned keeps the divisor from turning negative when the top bit of the code is
    // set.
    const int64_t h = static_cast<uint32_t>(scale) >> 16;
    // The products are formed in 64 bits so that an oversized width is seen below instead of
    // wrapping. Code 0x00020003 with a width of 5 gives (2 + 15 - 1) / 2 = 8, which is 7.5 rounded
    // up; the plain code 2 gives 10.
    const int64_t w = h != 0 ? (h + int64_t(scale & 0xFFFF) * maxWidth - 1) / h : int64_t(scale) * maxWidth;
    return w < 0 || w > INT32_MAX ? -1 : static_cast<int32_t>(w);
}

ZRKColorCvtLutSet LutSet(const ZRKPRCL2Data *data)
{
    // Both sets, 0 and 1, of each table kind are gathered, so one call can hand the whole group to
    // the colour conversion.
    ZRKColorCvtLutSet luts{};
    for (uint32_t i = 0; i < 2; ++i) {
        luts.lut3D[i] = ZRKGetLut3DData(data, i);
        luts.lut4D[i] = ZRKGetLut4DData(data, i);
        luts.lutMPHX[i] = ZRKGetLutMPHXData(data, i);
    }
    luts.userTable = ZRKGetLutUserData(data);
    return luts;
}

int32_t Mode(const ZRKHtController *hc)
{
    return ZRKGeColorCvtMode(hc->colorCvt);
}

// On the direct path the binariser skips a colour the caller takes no output line of, whatever its
// ink holds, so such an ink need not be copied in: a per-ink worker's instance copies only its own
// ink. Fills `kept` with the planes of the inks some output line needs (null for the others);
// false when the colour tables do not say, and then every ink is copied.
bool PlanesForOutputs(const ZRKHtController *hc, uint8_t *const *outPlanes, const uint8_t *const *planes,
                      int32_t lineCount, int32_t lineNumber, const uint8_t **kept)
{
    // Only one or two lines are accepted because `kept` has room for two lines of planes.
    if (Mode(hc) != kColorCvtModeDirect || outPlanes == nullptr || planes == nullptr || hc->bnrz == nullptr ||
        hc->bnrz->everyColor == nullptr || (lineCount != 1 && lineCount != 2))
        return false;
    const ZRKBnrzEvrClr *ec = hc->bnrz->everyColor;
    const ZRKClrMgr *clr = ec->clrMgr;
    const int32_t n = ZRKGetInkNum(hc->buffer), h = ZRKGetHalftoneColorNum(clr);
    // The upper limit on n also bounds the writes to `kept`: the last index is (lineCount - 1) * n
    // + n - 1, for example 7 with four inks and two lines, and must stay below 2 *
    // kZRKBnrzColours.
    if (n <= 0 || n > kZRKBnrzColours || h <= 0 || h > kZRKBnrzColours) return false;
    // Need is recorded per ink and not per line, so an ink wanted by either line of the band is
    // kept for both.
    bool needed[kZRKBnrzColours] = {};
    for (int32_t j = 0; j < h; ++j) {
        const int32_t code = ZRKGetHalftoneColorCode(clr, j);
        if (code == -1) return false;
        const int32_t p = ZRKGetLutColorOrder(clr, code), outIndex = ZRKGetOutputColorOrder(clr, code);
        // The plane index comes from the LUT order while the loop runs in halftone order; an index
        // outside the buffer's inks means the two do not match, and filtering is given up.
        if (p < 0 || p >= n) return false;
        for (int32_t i = 0; i < lineCount; ++i) {
            // The output lines the binariser writes for this colour: one per head.
            const int32_t heads = ZRKGetUseHeadNum(ec->dataShift, lineNumber + i, outIndex);
            // With another head count the output lines cannot be worked out here, so the caller
            // falls back to the full set of planes.
            if (heads != 1 && heads != 2) return false;
            for (int32_t k = 0; k < heads; ++k)
                if (ZRKBnrzOutputLine(outPlanes, k, i, lineCount, h, j) != nullptr) needed[p] = true;
        }
    }
    // Nothing is stored in `kept` before this point, so a caller that gets false must not read it.
    for (int32_t l = 0; l < lineCount; ++l)
        for (int32_t i = 0; i < n; ++i) kept[l * n + i] = needed[i] ? planes[l * n + i] : nullptr;
    return true;
}

} // namespace

// Makes the parts in order of dependence and returns null as soon as one of them cannot be made.
// The job values may be null here, while the image, halftone, option and colour records may not.
ZRKHtController *ZRKCreateHtController(const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *ht,
                                       const ZRK_OPTION_INFO *opt, ZRKJobValues *job, const ZRKClrMgr *clr,
                                       ZRKMemMgr *mem)
{
    if (image == nullptr || ht == nullptr || clr == nullptr || opt == nullptr) return nullptr;
    int32_t inkOff[12];
    int32_t pos10;
    // The option word is judged before anything is created, so a refused combination takes no
    // memory from the manager.
    if (!InkOffPattern(opt->ink10_lut_mode0, image->input_kind, clr, inkOff, &pos10)) return nullptr;
    ZRKColorCvtController *cvt = ZRKCreateColorCvtController(image, ht, job, clr, mem);
    if (cvt == nullptr) return nullptr;
    // The mode and the element size are properties of the finished conversion controller, so they
    // can only be asked for after it exists; an element size of 0 ends the creation.
    const int32_t mode = ZRKGeColorCvtMode(cvt);
    const int32_t elementSize = ZRKGetInkQuantityElementSize(cvt);
    if (elementSize == 0) return nullptr;
    // The scaled width, not the input width, sizes both the binariser and the ink buffer, so the
    // two agree on the longest line.
    const int32_t width = ScaledWidth(ht->scale_code, image->max_width);
    if (width < 0) return nullptr;
    ZRKBnrzCtrl *bnrz = ZRKCreateBinarizeController(ht, opt, mode, width, elementSize, clr, mem);
    if (bnrz == nullptr) return nullptr;
    const int32_t outputs = ZRKGetOutputColorNum(clr);
    if (outputs == 0) return nullptr;
    ZRKIntermediateData *buffer =
        ZRKCreateIntermediateData(outputs, width, elementSize, image->attribute_step > 0 ? 1 : 0, inkOff, pos10, mem);
    if (buffer == nullptr) return nullptr;
    // An unset method (-1) is refused by the buffer, which keeps the plain average.
    if (job != nullptr) ZRKSetReductionMethod(buffer, job->reduction_method);
    ZRKRandNum *rand = ZRKCreateRandNum(mem);
    if (rand == nullptr) return nullptr;
    auto *hc = ZRKAllocArray<ZRKHtController>(mem);
    if (hc == nullptr) return nullptr;
    *hc = {rand, buffer, cvt, bnrz};
    return hc;
}

// Hands the colour tables to the conversion first and the rest to the binariser second. When the
// second step is refused the first has already taken effect, and the result code tells which of
// the two failed.
int32_t ZRKSetResourceData(ZRKHtController *hc, const ZRKPRCL2Data *data, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (hc == nullptr) return kZRKHtResNoCtrl;
    const ZRKColorCvtLutSet luts = LutSet(data);
    if (ZRKSetColorCvtData(hc->colorCvt, &luts) != 0) return kZRKHtResColour;
    if (ZRKSetBinarizeData(hc->bnrz, data, clr, mem) != 0) return kZRKHtResBinarize;
    return 0;
}

// Missing descriptions give 1 and are tested before the controller, so a call lacking both reports
// 1. The shared ink buffer and random state are passed along because the error lines take their
// length from the one and their starting values from the other.
int32_t ZRKSetHybridED(ZRKHtController *hc, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *ht,
                       const ZRK_OPTION_INFO *, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (ht == nullptr || image == nullptr || clr == nullptr) return 1;
    if (hc == nullptr) return kZRKHtHybridNoCtrl;
    const int32_t elementSize = ZRKGetInkQuantityElementSize(hc->colorCvt);
    if (elementSize == 0) return kZRKHtHybridFailed;
    if (ZRKSetHybridEDBinarize(hc->bnrz, ht, Mode(hc), elementSize, clr, hc->buffer, hc->rand, mem) != 0)
        return kZRKHtHybridFailed;
    return 0;
}

// A record that carries a function is refused outright; a null record or one without a function
// goes on to the binariser. A missing controller gives the same code as in ZRKSetHybridED.
int32_t ZRKSetBrs(ZRKHtController *hc, const ZRK_BRS_FUNC *brs)
{
    if (hc == nullptr) return kZRKHtHybridNoCtrl;
    if (brs != nullptr && brs->function != nullptr) return kZRKHtBrsRefused;
    return ZRKSetBrsBinarize(hc->bnrz, brs) != 0 ? kZRKHtBrsRefused : 0;
}

int32_t ZRKSetDataShift(ZRKHtController *hc, const int32_t *setting, const ZRKClrMgr *clr)
{
    if (hc == nullptr) return kZRKHtDataShiftNoCtrl;
    // At most one of the two words may be non-zero: {3, 0} and {0, 3} go on to the binariser, {3,
    // 5} is refused here.
    if (setting != nullptr && setting[0] != 0 && setting[1] != 0) return kZRKHtDataShiftRefused;
    return ZRKSetDataShiftBinarize(hc->bnrz, setting, clr) != 0 ? kZRKHtDataShiftRefused : 0;
}

// The error lines are reset only after the switching positions were accepted, so a refused array
// leaves the error state as it was.
int32_t ZRKStartPage(ZRKHtController *hc, const int32_t *array, ZRKMemMgr *mem)
{
    if (hc == nullptr) return kZRKHtPageNoCtrl;
    if (ZRKSetHtSwitchPos(hc->bnrz, array, 0, mem) != 0) return kZRKHtPagePositions;
    if (ZRKResetBnrzErrorBuffer(hc->bnrz, hc->rand) != 0) return kZRKHtPageErrorLines;
    return 0;
}

// Differs from ZRKStartPage in passing 1 instead of 0 with the array and in not asking for an
// error line reset, so it can be used without restarting the diffusion.
int32_t ZRKResetSwitchingPos(ZRKHtController *hc, const int32_t *array, ZRKMemMgr *mem)
{
    if (hc == nullptr) return kZRKHtResetNoCtrl;
    return ZRKSetHtSwitchPos(hc->bnrz, array, 1, mem) != 0 ? kZRKHtResetRefused : 0;
}

// Runs the stages in a fixed order: the binariser takes its ink from the buffer the conversion has
// just filled, and text enhancement needs the finished output planes. A failing stage ends the
// call, and what earlier stages wrote stays written.
int32_t ZRKHalftone(ZRKHtController *hc, uint8_t *const *outPlanes, int32_t *anyDot, const uint8_t *const *planes,
                    const uint8_t *const *attrLines, int32_t width, int32_t startX, int32_t lineCount,
                    int32_t lineNumber)
{
    if (hc == nullptr) return kZRKHtBandNoCtrl;
    if (width < 0 || startX < 0 || lineNumber < 0) return kZRKHtBandArgs;
    const uint8_t *kept[2 * kZRKBnrzColours];
    // The filtered planes serve the conversion alone; text enhancement below still gets the
    // caller's full set. The array lives on the stack, so its use ends with this call.
    const uint8_t *const *in = PlanesForOutputs(hc, outPlanes, planes, lineCount, lineNumber, kept) ? kept : planes;
    if (ZRKColorConvert(hc->colorCvt, hc->buffer, hc->rand, in, attrLines, width, startX, lineCount, lineNumber) != 0)
        return kZRKHtBandConvert;
    // The table description is wanted only in this mode; in the others the binariser is given
    // null.
    const ZRKPRCL2LutMPHXData *mphx = Mode(hc) == kColorCvtModeMPHX ? ZRKGetMPHXLutInfo(hc->colorCvt, 0) : nullptr;
    if (ZRKBinarize(hc->bnrz, hc->buffer, hc->rand, outPlanes, anyDot, lineCount, lineNumber, mphx) != 0)
        return kZRKHtBandBinarize;
    if (ZRKTextEnhance(hc, planes, outPlanes, width, startX, lineCount) != 0) return kZRKHtBandTextEnhance;
    return 0;
}

// Converts a band and returns ink amounts instead of dots. The planes are ordered line by line,
// ink j of line i at i * inks + j, and the written range comes back in bytes through start and
// length. It overwrites the same ink buffer as ZRKHalftone.
int32_t ZRKConvertColor(ZRKHtController *hc, uint8_t *const *inkPlanes, int32_t *start, int32_t *length,
                        const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width, int32_t startX,
                        int32_t lineCount, int32_t lineNumber)
{
    if (hc == nullptr) return kZRKHtInkNoCtrl;
    if (width < 0 || startX < 0 || lineNumber < 0) return kZRKHtInkArgs;
    // Both the copy and the gray lookup below treat a buffer sample as one byte, so wider ink
    // amounts are refused along with conversions that use no LUT.
    if (ZRKIfUseLut(hc->colorCvt) != 1 || ZRKGetInkQuantityElementSize(hc->colorCvt) != 1) return kZRKHtInkNoLut;
    if (ZRKColorConvert(hc->colorCvt, hc->buffer, hc->rand, planes, attrLines, width, startX, lineCount, lineNumber) !=
        0)
        return kZRKHtInkConvert;
    const int32_t inks = ZRKGetInkNum(hc->buffer);
    // The output arguments are checked only now, after the conversion has run, so this error
    // leaves the ink buffer changed.
    if (inkPlanes == nullptr || start == nullptr || length == nullptr || inks <= 0 ||
        ZRKGetWrittenArea(hc->buffer, start, length) != 0)
        return kZRKHtInkOutput;
    const int32_t x0 = *start, count = *length;
    if (Mode(hc) != kColorCvtModeMPHX) {
        for (int32_t i = 0; i < lineCount; ++i)
            for (int32_t j = 0; j < inks; ++j) {
                const uint8_t *line = ZRKGetInkQuantityBuf(hc->buffer, j, i);
                uint8_t *plane = inkPlanes[i * inks + j];
                // Source and destination use the same offset, so a plane must have room up to x0 +
                // count; bytes outside that range keep their old values.
                if (line != nullptr && plane != nullptr && count > 0)
                    std::memcpy(plane + x0, line + x0, static_cast<size_t>(count));
            }
        return 0;
    }
    // Monochrome photo: every ink's 16-bit amount of the gray level, looked up in the LUT; it must
    // hold a row for each of the 256 gray levels, with a value for every ink of the buffer.
    const int32_t *lut = ZRKGetMPHXLutData(hc->colorCvt, 0);
    const ZRKPRCL2LutMPHXData *info = ZRKGetMPHXLutInfo(hc->colorCvt, 0);
    const ZRKClrMgr *clr = hc->bnrz && hc->bnrz->everyColor ? hc->bnrz->everyColor->clrMgr : nullptr;
    // These limits keep the lookup inside the table: the largest index used is 255 * inks + inks -
    // 1, the end of row 255.
    if (lut == nullptr || info == nullptr || info->grid_count < kMPHXLevels || inks > ZRKGetLutColorNum(clr))
        return kZRKHtInkOutput;
    for (int32_t i = 0; i < lineCount; ++i) {
        // In this mode the first ink's line holds the gray levels that all inks are derived from.
        const uint8_t *gray = ZRKGetInkQuantityBuf(hc->buffer, 0, i);
        if (gray == nullptr) continue;
        for (int32_t j = 0; j < inks; ++j) {
            uint8_t *plane = inkPlanes[i * inks + j];
            if (plane == nullptr) continue;
            // A row holds one amount per ink, so gray 200 with four inks takes ink 2 from entry
            // 802. Each amount fills two bytes, which is why pixel k lands at byte 2 * k and the
            // range is doubled afterwards: pixels 10 to 109 become start 20, length 200.
            for (int32_t k = x0; k < x0 + count; ++k)
                qr::StoreLE16(plane + 2 * static_cast<ptrdiff_t>(k), static_cast<uint16_t>(lut[gray[k] * inks + j]));
        }
    }
    *start = 2 * x0;
    *length = 2 * count;
    return 0;
}

// Does no work and gives success even for a null controller.
int32_t ZRKEndPage(ZRKHtController *)
{
    return 0;
}

int32_t ZRKNeedLut(const ZRKHtController *hc)
{
    // Only an answer of exactly 1 counts as yes; anything else the conversion returns becomes 0.
    return hc && ZRKIfUseLut(hc->colorCvt) == 1 ? 1 : 0;
}

int32_t ZRKGetLutType(const ZRKHtController *hc)
{
    // Without a controller the answer is 0, which ZRKIfLutType3D4D then turns into a no.
    return hc ? ZRKGetColorCvtLutType(hc->colorCvt) : 0;
}

int32_t ZRKIfLutType3D4D(const ZRKHtController *hc)
{
    const int32_t type = ZRKGetLutType(hc);
    return type == 3 || type == 4 ? 1 : 0;
}

int32_t ZRKGetLutGridNum(const ZRKHtController *hc)
{
    return hc ? ZRKGetColorCvtLutGridNum(hc->colorCvt) : 0;
}

int32_t ZRKGetLutGridInfoType(const ZRKHtController *hc)
{
    return hc ? ZRKGetColorCvtLutGridInfoType(hc->colorCvt) : 0;
}

int32_t ZRKGetHtCtrlSmlGradNum(const ZRKHtController *hc)
{
    return hc ? ZRKGetBnrzSmlGradNum(hc->bnrz) : 0;
}

int32_t ZRKIfAddBiggerDotRate(const ZRKHtController *hc)
{
    return hc ? ZRKBnrzIfAddBiggerDotRate(hc->bnrz) : 0;
}

int32_t ZRKNeedDth(const ZRKHtController *hc)
{
    return hc ? ZRKIfUseDth(hc->bnrz) : 0;
}

int32_t ZRKGetDthOrder(const ZRKHtController *hc)
{
    return hc ? ZRKGetBnrzDthOrder(hc->bnrz) : 0;
}

int32_t ZRKGetDthThreshAddition(const ZRKHtController *hc)
{
    return hc ? ZRKGetBnrzDthThreshAddition(hc->bnrz) : 0;
}

int32_t ZRKGetDthDataBytes(const ZRKHtController *hc)
{
    return hc ? ZRKGetBnrzDthDataBytes(hc->bnrz) : 0;
}

int32_t ZRKGetDthDataType(const ZRKHtController *hc)
{
    return hc ? ZRKGetBnrzDthDataType(hc->bnrz) : 0;
}

int32_t ZRKGetDthThreshUpdatePixel(const ZRKHtController *hc)
{
    return hc ? ZRKGetBnrzDthThreshUpdatePixel(hc->bnrz) : 0;
}

// Bytes for one packed output line, the same for every colour. It is 0 when the binariser has no
// pixel size or uses a depth other than one or two bits.
int32_t ZRKGetWriteOutBufSize(const ZRKHtController *hc, int32_t)
{
    if (hc == nullptr) return 0;
    const int32_t p = ZRKGetBnrzPixelSize(hc->bnrz), b = ZRKGetBnrzBitPerColor(hc->bnrz);
    if (p <= 0 || (b != 1 && b != 2)) return 0;
    const int32_t perByte = 8 / b;
    // Rounds up to whole bytes, adding in 64 bits so that a size near the 32-bit limit cannot
    // overflow. 1001 pixels need 251 bytes at two bits and 126 at one bit.
    return static_cast<int32_t>((int64_t(p) + perByte - 1) / perByte);
}

int32_t ZRKGetWriteInkBufSize(const ZRKHtController *hc)
{
    if (hc == nullptr) return 0;
    const int32_t size = ZRKGet1Color1LinePixelSize(hc->buffer);
    if (size <= 0) return 0;
    // Matches what ZRKConvertColor stores: two bytes a pixel in the monochrome photo mode, one
    // otherwise, so 5000 pixels need 10000 or 5000 bytes.
    return Mode(hc) == kColorCvtModeMPHX ? 2 * size : size;
}

// The same reset as in ZRKStartPage, but without touching the switching positions; any failure is
// reported as 1.
int32_t ZRKResetHtCtrlErrorBuffer(ZRKHtController *hc)
{
    if (hc == nullptr) return 1;
    return ZRKResetBnrzErrorBuffer(hc->bnrz, hc->rand) != 0 ? 1 : 0;
}

int32_t ZRKGetHtCtrlDotCounter(ZRKHtController *hc, ZRKDotCount64 *destination)
{
    // Leaving before the binariser is asked matters because a read clears the counts: a call
    // without a destination loses none.
    if (hc == nullptr || destination == nullptr) return 0;
    return ZRKGetBnrzCtrlDotCounter(hc->bnrz, destination);
}

int32_t ZRKNeedUBEC(const ZRKHtController *hc)
{
    return hc ? ZRKIfUseUBEC(hc->bnrz) : 0;
}

int32_t ZRKGetUBECBlockSize(const ZRKHtController *hc)
{
    return hc ? ZRKGetBnrzUBECBlockSize(hc->bnrz) : 0;
}

int32_t ZRKGetUBECEncodeStep(const ZRKHtController *hc)
{
    return hc ? ZRKGetBnrzUBECEncodeStep(hc->bnrz) : 0;
}

int32_t ZRKNeedUBECSmlCalib(const ZRKHtController *hc)
{
    return hc ? ZRKIfExecUBECSmlCalib(hc->bnrz) : 0;
}

int32_t ZRKGetUBECTableType(const ZRKHtController *hc)
{
    return hc ? ZRKGetBnrzUBECTableType(hc->bnrz) : 0;
}

int32_t ZRKGetColorConvertMode(const ZRKHtController *hc)
{
    // A missing controller is marked by -1 and not by 0, as in ZRKGetHtCtrlOutputColorOrder, so
    // callers must test for it separately.
    return hc ? Mode(hc) : -1;
}

int32_t ZRKGetHalftoneColorConvertData(const ZRKHtController *hc, uint8_t *out, const uint8_t *pixel,
                                       int32_t colourType, int32_t pixelCount, int32_t attrFlag, int32_t inkCount)
{
    if (hc == nullptr) return kZRKHtBandNoCtrl;
    return ZRKGetColorConvertColorConvertData(hc->colorCvt, out, pixel, colourType, pixelCount, attrFlag, inkCount);
}

int32_t ZRKGetHtCtrlTextEnhance(const ZRKHtController *hc)
{
    return hc ? ZRKGetColorCvtTextEnhance(hc->colorCvt) : 0;
}

int32_t ZRKGetHtCtrlInkQtElementSize(const ZRKHtController *hc)
{
    return hc ? ZRKGetInkQuantityElementSize(hc->colorCvt) : 0;
}

int32_t ZRKGetHtCtrlOutputColorOrder(const ZRKHtController *hc, int32_t code)
{
    return hc ? ZRKGetBnrzOutputColorOrder(hc->bnrz, code) : -1;
}

int32_t ZRKGetHtCtrlHalftoneColorNum(const ZRKHtController *hc)
{
    return hc ? ZRKGetBnrzHalftoneColorNum(hc->bnrz) : 0;
}

int32_t ZRKGetHtCtrlPixelOffset(const ZRKHtController *hc)
{
    return hc ? ZRKGetColorCvtPixelOffset(hc->colorCvt) : 0;
}

int32_t ZRKGetHtCtrlInputElementSize(const ZRKHtController *hc)
{
    return hc ? ZRKGetColorCvtInputElementSize(hc->colorCvt) : 0;
}

// Collects the answers in one record, cleared first so that no stale field survives. A null
// argument gives 1 and leaves the record untouched.
int32_t ZRKGetHtTableNeeds(const ZRKHtController *hc, ZRKHtTableNeeds *needs)
{
    if (hc == nullptr || needs == nullptr) return 1;
    *needs = {};
    needs->need_lut = ZRKNeedLut(hc);
    needs->lut_type = ZRKGetLutType(hc);
    needs->lut_grid_num = ZRKGetLutGridNum(hc);
    needs->lut_grid_info_type = ZRKGetLutGridInfoType(hc);
    needs->colour_convert_mode = ZRKGetColorConvertMode(hc);
    needs->sml_grad_num = ZRKGetHtCtrlSmlGradNum(hc);
    needs->need_dth = ZRKNeedDth(hc);
    // These values are matched to fields by position, so their order must follow the declaration
    // of the nested record; note that the UBEC block size sits between the update pixel and the
    // data type.
    needs->dth = {ZRKGetDthOrder(hc),      ZRKGetDthThreshAddition(hc),
                  ZRKGetDthDataBytes(hc),  ZRKGetDthThreshUpdatePixel(hc),
                  ZRKGetUBECBlockSize(hc), ZRKGetDthDataType(hc)};
    needs->need_ubec = ZRKNeedUBEC(hc);
    needs->ubec_encode_step = ZRKGetUBECEncodeStep(hc);
    needs->ubec_sml_calib = ZRKNeedUBECSmlCalib(hc);
    needs->ubec_table_type = ZRKGetUBECTableType(hc);
    return 0;
}
