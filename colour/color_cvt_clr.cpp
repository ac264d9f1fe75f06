/*
 * Turns lines of three- or four-channel pixels into ink lines by choosing a conversion kernel for
 * the job and running it on each call. Creation fixes the kernel pairs from ink count, scale,
 * pattern dither and white handling; the set-data step must then attach the LUTs before a line can
 * be converted. Each conversion checks its input and the ink buffer first, because the kernels do
 * not check bounds, and then picks one kernel of a pair by whether the call's lines are identical.
 * A separate path interpolates a single pixel through the same LUTs. Status functions return 0 for
 * success and 1 for refusal.
 */
#include "colour/color_cvt_clr.h"

#include <cstring>

#include "colour/convert_call.h"
#include "colour/intermediate_data.h"
#include "colour/lut_kernel.h"
#include "colour/wprint_param.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_rand_num.h"

namespace {

constexpr int32_t kWhiteInkCode = 16;
// The highest node index on an axis, against which the pre-table is checked when LUTs are
// attached. These must stay one below the grid sizes in GetColorConvertData and in the grid number
// getters.
constexpr uint32_t kLastNode3D = 63; // 64 nodes per axis
constexpr uint32_t kLastNode4D = 31; // 32 nodes per axis

// Only values 1..255 switch pattern dither on; 0 and larger values do not count.
bool PatternDitherWanted(const ZRKJobValues *jv)
{
    for (int i = 0; i < 12; ++i) {
        const int32_t v0 = jv->pattern_dither_upper0[i], v1 = jv->pattern_dither_upper1[i];
        if ((v0 >= 1 && v0 <= 255) || (v1 >= 1 && v1 <= 255)) return true;
    }
    return false;
}

// Picks the kernels and copies the job's settings, but attaches no LUT. The dimension only steers
// the table choice and is not kept in the converter, so the caller has to stay with the 3D or 4D
// entry points that match.
ZRKColorCvtClr *CreateColorCvt(int dimension, const ZRK_IMAGE_INFO *imageInfo, ZRKJobValues *jobValues, int32_t scale,
                               const ZRKClrMgr *clrMgr, ZRKMemMgr *mem, const ZRKColorCvtFuncTables *tables)
{
    if (!clrMgr || !imageInfo || !jobValues || !tables) return nullptr;
    const bool patternDither = PatternDitherWanted(jobValues);
    auto *cvt = ZRKAllocArray<ZRKColorCvtClr>(mem);
    if (!cvt) return nullptr;
    const int32_t inks = ZRKGetOutputColorNum(clrMgr);
    if (inks == 0) return nullptr;

    // A reference, not a copy: the white slot, weight and cap written below change the caller's
    // job values as well.
    ZRKColorCvtWPrintParam &wp = jobValues->wprint_param;
    const bool whitePrint = dimension == 3 && wp.output_info != -1;
    const bool underWhite = dimension == 4 && jobValues->under_white != 0;

    const ColorCvtFuncEntry *userTable;
    if (dimension == 3) {
        userTable = patternDither ? tables->color3DUserSpecPatternD : tables->color3DUserSpec;
    } else if (underWhite) {
        userTable = patternDither ? tables->color4DUserSpecUnderWhitePatternD : tables->color4DUserSpecUnderWhite;
    } else {
        userTable = patternDither ? tables->color4DUserSpecPatternD : tables->color4DUserSpec;
    }

    // A white-print job gets a wprintPair and no main pair. SetColorCvtData and ColorConvert later
    // recognise it by that empty main pair, so filling both here would turn white printing off.
    if (whitePrint) {
        if (GetColorCvtColorFunc(cvt->wprintPair, inks, scale, tables->color3DWprint) != 0) return nullptr;
        const int32_t slot = ZRKGetLutColorOrder(clrMgr, kWhiteInkCode);
        // The slot indexes the weight and cap arrays next, so a model without the white ink has to
        // be refused before those writes.
        if (slot < 0 || slot >= 12) return nullptr;
        wp.white_slot = slot;
        wp.weight[slot] = 0;
        wp.cap[slot] = 0;
    } else {
        const ColorCvtFuncEntry *mainTable;
        if (dimension == 3) {
            mainTable = patternDither ? tables->color3DPatternD : tables->color3D;
        } else if (underWhite) {
            mainTable = patternDither ? tables->color4DUnderWhitePatternD : tables->color4DUnderWhite;
        } else {
            mainTable = patternDither ? tables->color4DPatternD : tables->color4D;
        }
        if (GetColorCvtColorFunc(cvt->mainPair, inks, scale, mainTable) != 0) return nullptr;
    }
    // Looked up for every job, with or without user colours, so an ink count missing from the user
    // table makes creation fail.
    if (GetColorCvtColorFunc(cvt->userPair, inks, scale, userTable) != 0) return nullptr;

    // An empty lutPair[0] is what makes ColorConvert and GetColorConvertData refuse to run until
    // LUTs have been attached.
    cvt->lutPair[0] = cvt->lutPair[1] = nullptr;
    cvt->userTable = nullptr;
    cvt->pixelStep = imageInfo->pixel_step;
    cvt->elementSize = imageInfo->bytes_per_value;
    cvt->attrStep = imageInfo->attribute_step;
    cvt->maxWidth = imageInfo->max_width;
    cvt->scaleMode = scale;
    cvt->textEnhance = jobValues->text_enhance;
    // Must follow the white slot setup above, so that the converter's own copy holds the slot and
    // its zeroed weight and cap.
    cvt->wprint = wp;
    cvt->inkCount = inks;
    return cvt;
}

// What a kernel checks once per call before it records the columns it writes is checked here once
// for the whole job: a kernel that refused would leave the previous call's columns to be halftoned
// as this call's. Both LUTs are entered through LUT 0's pre-table; a reducing converter may average
// through both decode tables; a white-print converter reads its block.
int32_t SetColorCvtData(ZRKColorCvtClr *cvt, const ZRKPRCL2LutColorData *const lut[2], const uint32_t *userTable,
                        uint32_t lastNode)
{
    if (!cvt || !lut[0]) return 1;
    // With a single LUT both entries point to it, so kernels can use either entry without a null
    // check.
    const ZRKPRCL2LutColorData *lut1 = lut[1] ? lut[1] : lut[0];
    if (!lut[0]->node_table || !lut1->node_table || !lutk::PreTableFits(lut[0]->pre_table, lastNode)) return 1;
    if (cvt->scaleMode > 0x10000 &&
        (!lutk::DecodeTableFits(lut[0]->decode_table) || !lutk::DecodeTableFits(lut1->decode_table)))
        return 1;
    const bool whitePrint = !cvt->mainPair[0] && cvt->wprintPair[0];
    if (whitePrint && !ZRKWPrintParamUsable(&cvt->wprint, cvt->inkCount)) return 1;
    // Nothing is stored until all checks have passed, so a refused call leaves the earlier tables
    // in place. Only the pointers are kept: the LUTs and the user table must outlive the
    // conversions.
    cvt->lutPair[0] = lut[0];
    cvt->lutPair[1] = lut1;
    cvt->userTable = userTable;
    return 0;
}

// Last output column (exclusive) a kernel writes for source pixels up to endX, counting the spare
// column an odd-length pair writes past the recorded range.
int64_t ScaledEnd(int32_t scale, int32_t endX)
{
    // A scale above 0x10000 is a fraction with the numerator in the low 16 bits and the
    // denominator in the high ones: 0x30002 takes endX 300 to 300 * 2 / 3 + 1 = 201. The 64-bit
    // product avoids overflow on wide lines.
    if (scale > 0x10000) return (static_cast<int64_t>(endX) * (scale & 0xFFFF)) / (scale >> 16) + 1;
    return static_cast<int64_t>(endX) * scale + 1;
}

const uint8_t kZeroAttribute = 0;

int32_t ColorConvert(int channels, ZRKColorCvtClr *cvt, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                     const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width, int32_t startX,
                     int32_t lineCount, int32_t lineNumber)
{
    if (!cvt || !randomState || !inkBuffer) return 1;
    if (!cvt->lutPair[0]) return 1;
    ZRKConvertCall call;
    const ZRKConvertCallShape shape{channels, true, cvt->attrStep, cvt->maxWidth, &kZeroAttribute};
    if (ZRKPrepareConvertCall(&call, shape, planes, attrLines, width, startX, lineCount) != 0) return 1;
    // Halving takes source pixels in twos, so an odd start or width would split a pair.
    if (cvt->scaleMode == kScaleHalve && ((startX & 1) || (width & 1))) return 1;
    // The kernels write 8-bit lines without bounds checks and without asking whether a line is
    // there: the buffer must hold every line they write, wide enough for this call.
    if (!ZRKHasInkLines(inkBuffer, cvt->inkCount, call.identical ? 1 : 0)) return 1;
    // At scale 1 a call ending at pixel 7200 needs lines of at least 7201 columns, the last being
    // the spare one.
    if (ScaledEnd(cvt->scaleMode, call.endX) > ZRKGet1Color1LinePixelSize(inkBuffer)) return 1;
    const bool hasAttr = cvt->attrStep != 0;
    if (ZRKSetVExpansion(inkBuffer, call.identical ? 1 : 0) != 0) return 1;

    // Both lines of a pair (2k, 2k + 1) share the seed of k.
    const uint32_t seed = ZRKGetRandNum(randomState, static_cast<uint32_t>(lineNumber / 2));
    // Slot 1 is for calls whose lines are identical. At an even enlargement it holds the kernel
    // that also expands vertically, which is why the buffer's vertical expansion is set from the
    // same flag.
    const int slot = call.identical ? 1 : 0;
    // User colours need both an attribute plane and a table; lacking either, the main pair runs.
    const bool user = hasAttr && cvt->userTable;
    ZRKColorConvertKernel kernel = user ? cvt->userPair[slot] : cvt->mainPair[slot];
    const void *second = cvt->userTable;
    // An empty main pair on three channels means white print, whose kernels take the parameter
    // block as second argument in place of the user table. Four channels have no such fallback and
    // are refused below.
    if (!kernel && channels == 3) {
        kernel = cvt->wprintPair[slot];
        second = &cvt->wprint;
    }
    if (!kernel) return 1;
    const uint8_t **planeArray = call.planes;
    kernel(cvt->lutPair, second, inkBuffer, seed, cvt->pixelStep, cvt->elementSize, cvt->scaleMode, &planeArray,
           call.attr, cvt->attrStep, startX, call.endX);
    return 0;
}

// Converts one pixel outside the line path, with no kernel, seed or ink buffer. The coordinate
// table is rebuilt on each call from the grid positions of the rebuilt LUT, so this suits single
// queries rather than whole lines.
template <int Dims>
int32_t GetColorConvertData(const ZRKColorCvtClr *cvt, uint8_t *out, const uint8_t *pixel, int32_t pixelCount,
                            int32_t attrFlag, int32_t inkCount)
{
    if (!cvt) return 1;
    constexpr int32_t kGrid = Dims == 3 ? 64 : 32;
    int32_t pos[kGrid];
    int32_t coord[256];
    if (ZRKGetRebuildGridPos(pos, kGrid, Dims) != 0 || ZRKGetSrcLutGridPosIndex(coord, kGrid, pos) != 0) return 1;
    if (pixelCount != 1) return 1;
    const int32_t nodeInks = cvt->inkCount;
    // The upper limit on nodeInks keeps the interpolation within the local inks array, and the
    // limit on inkCount keeps the copy within the values it filled.
    if (!cvt->lutPair[0] || nodeInks < 1 || nodeInks > kZRKMaxInks || inkCount < 1 || inkCount > nodeInks) return 1;
    // The attribute byte follows the channels and is read only when attrFlag is 1, so only then
    // must the pixel hold Dims + 1 bytes. Its low two bits decide: 5 gives 1 and selects LUT 1,
    // while 3 selects LUT 0.
    const ZRKPRCL2LutColorData *lut = cvt->lutPair[attrFlag == 1 && (pixel[Dims] & 3) == 1 ? 1 : 0];
    // The whole node is interpolated at the width the table was built for; a caller asking for
    // fewer inks gets the first of them.
    uint8_t inks[kZRKMaxInks];
    int32_t r;
    if constexpr (Dims == 3)
        r = ZRK8PRCL2LutInterpolate3D(inks, pixel[0], pixel[1], pixel[2], lut->decode_table, lut->encode_table,
                                      lut->node_table, kGrid, nodeInks, coord);
    else
        r = ZRK8PRCL2LutInterpolate4D(inks, pixel[0], pixel[1], pixel[2], pixel[3], lut->decode_table,
                                      lut->encode_table, lut->node_table, kGrid, nodeInks, coord);
    if (r != 0) return 1;
    std::memcpy(out, inks, static_cast<size_t>(inkCount));
    return 0;
}

} // namespace

// Finds the row for the ink count in a table that must end with an inkCount of -1, or the search
// runs past it. Scale 2 gives the normal kernel in slot 0 and the expanding one in slot 1; odd
// scales and reductions use one kernel for both. A missing row or kernel returns 1.
int32_t GetColorCvtColorFunc(ZRKColorConvertKernel pair[2], int32_t inkCount, int32_t scale,
                             const ColorCvtFuncEntry *table)
{
    pair[0] = pair[1] = nullptr;
    if (!table) return 1;
    const ColorCvtFuncEntry *row = table;
    for (; row->inkCount != -1; ++row)
        if (row->inkCount == inkCount) break;
    if (row->inkCount == -1) return 1;
    if (scale > 0x10000) {
        pair[0] = pair[1] = row->reduceH;
    } else if (scale & 1) {
        pair[0] = pair[1] = row->normal;
    } else {
        pair[0] = row->normal;
        pair[1] = row->expandH2NxV2;
    }
    return (pair[0] && pair[1]) ? 0 : 1;
}

ZRKColorCvtClr *ZRKCreateColorCvt3D(const ZRK_IMAGE_INFO *imageInfo, ZRKJobValues *jobValues, int32_t scale,
                                    const ZRKClrMgr *clrMgr, ZRKMemMgr *mem, const ZRKColorCvtFuncTables *tables)
{
    return CreateColorCvt(3, imageInfo, jobValues, scale, clrMgr, mem, tables);
}

ZRKColorCvtClr *ZRKCreateColorCvt4D(const ZRK_IMAGE_INFO *imageInfo, ZRKJobValues *jobValues, int32_t scale,
                                    const ZRKClrMgr *clrMgr, ZRKMemMgr *mem, const ZRKColorCvtFuncTables *tables)
{
    return CreateColorCvt(4, imageInfo, jobValues, scale, clrMgr, mem, tables);
}

int32_t ZRKSetColorCvt3DData(ZRKColorCvtClr *cvt, const ZRKColorCvtLutSet *luts)
{
    if (!luts) return 1;
    // With an attribute plane and a user-colour table every call would run the user pair, which
    // has no white-print form: the job would print without its white ink. It is refused instead.
    if (cvt && !cvt->mainPair[0] && cvt->wprintPair[0] && cvt->attrStep != 0 && luts->userTable) {
        ZRKSetErrorInfo(kColorCvtErrWhitePrintUser);
        return 1;
    }
    return SetColorCvtData(cvt, luts->lut3D, luts->userTable, kLastNode3D);
}

// Needs no white-print check like the 3D form, since creation sets up that pair only for three
// channels.
int32_t ZRKSetColorCvt4DData(ZRKColorCvtClr *cvt, const ZRKColorCvtLutSet *luts)
{
    if (!luts) return 1;
    return SetColorCvtData(cvt, luts->lut4D, luts->userTable, kLastNode4D);
}

int32_t ZRKColorConvert3D(ZRKColorCvtClr *cvt, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                          const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width, int32_t startX,
                          int32_t lineCount, int32_t lineNumber)
{
    return ColorConvert(3, cvt, inkBuffer, randomState, planes, attrLines, width, startX, lineCount, lineNumber);
}

int32_t ZRKColorConvert4D(ZRKColorCvtClr *cvt, ZRKIntermediateData *inkBuffer, ZRKRandNum *randomState,
                          const uint8_t *const *planes, const uint8_t *const *attrLines, int32_t width, int32_t startX,
                          int32_t lineCount, int32_t lineNumber)
{
    return ColorConvert(4, cvt, inkBuffer, randomState, planes, attrLines, width, startX, lineCount, lineNumber);
}

int32_t ZRKGetColorConvert3DData(const ZRKColorCvtClr *cvt, uint8_t *out, const uint8_t *pixel, int32_t pixelCount,
                                 int32_t attrFlag, int32_t inkCount)
{
    return GetColorConvertData<3>(cvt, out, pixel, pixelCount, attrFlag, inkCount);
}

int32_t ZRKGetColorConvert4DData(const ZRKColorCvtClr *cvt, uint8_t *out, const uint8_t *pixel, int32_t pixelCount,
                                 int32_t attrFlag, int32_t inkCount)
{
    return GetColorConvertData<4>(cvt, out, pixel, pixelCount, attrFlag, inkCount);
}

int32_t ZRKGetColorCvtClrTextEnhance(const ZRKColorCvtClr *cvt)
{
    return cvt ? cvt->textEnhance : 0;
}
int32_t ZRKGetColorCvtClrPixelOffset(const ZRKColorCvtClr *cvt)
{
    return cvt ? cvt->pixelStep : 0;
}
// Answers 64 for any converter, even one made for four channels, because the dimension is not
// stored; the 4D getter answers 32 in the same way.
int32_t ZRKGetColorCvt3DLutGridNum(const ZRKColorCvtClr *cvt)
{
    return cvt ? 64 : 0;
}
int32_t ZRKGetColorCvt4DLutGridNum(const ZRKColorCvtClr *cvt)
{
    return cvt ? 32 : 0;
}
