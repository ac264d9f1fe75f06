/*
 * Compares neighbouring input pixels across three planes and overwrites two-bit codes in the
 * output lines where one pixel is all 0 and the other all 255. ZRKTextEnhance decides whether the
 * job's setup suits the pass and finds the black plane, then ZRKTextEnhanceColor does the pixel
 * work. It edits finished codes, so it has to run after the lines are binarised.
 */
#include "halftone/text_enhance.h"

#include "colour/color_cvt_controller.h"
#include "colour/input_sample.h"
#include "halftone/ht_controller.h"
#include "htlib/zrk_clr_mgr.h"

namespace {

constexpr int32_t kScaleHalve = 0x20001;
constexpr int32_t kBlackPlaceholder = 0;
constexpr int32_t kBlackInkCode = 12;
constexpr uint32_t kMediumDot = 2;

// Four codes share a byte, the first pixel in the top two bits. For e = 5 the byte is 1 and the
// shift 4, so code 2 sets 0x20 and leaves the other three pixels alone. The code must be 0 to 3,
// as it is not masked.
void SetCode(uint8_t *line, int32_t e, uint32_t code)
{
    const int32_t shift = 6 - 2 * (e % 4);
    line[e / 4] = static_cast<uint8_t>((line[e / 4] & ~(3u << shift)) | (code << shift));
}

} // namespace

// ZRK_SetValue accepts text enhancement value 3 only when this returns 1.
int IsTextEdge07Condition(const ZRK_HALFTONE_INFO *ht, const ZRKClrMgr *clr)
{
    if (ht == nullptr || ht->scale_code != kScaleHalve) return 0;
    if (ht->out_bit != 2 && ht->out_bit != 0x22 && ht->out_bit != 0x42) return 0;
    const int32_t outputs = ZRKGetOutputColorNum(clr);
    return outputs == 1 || outputs == 4 || outputs == 5 ? 1 : 0;
}

int32_t ZRKTextEnhance(const ZRKHtController *hc, const uint8_t *const *planes, uint8_t *const *outPlanes,
                       int32_t width, int32_t startX, int32_t lineCount)
{
    if (outPlanes == nullptr || hc == nullptr || planes == nullptr) return 1;
    const int32_t mode = ZRKGetHtCtrlTextEnhance(hc);
    // The pass writes two-bit codes; any other output has nothing it could mark.
    if (ZRKGetColorConvertMode(hc) != kColorCvtMode3D || mode == 0 || ZRKGetHtCtrlInkQtElementSize(hc) != 1 ||
        ZRKGetBnrzBitPerColor(hc->bnrz) != 2)
        return 0;
    // Black is looked up under code 0 first, then under 12. With neither among the outputs there
    // is no plane to mark, which counts as success.
    int32_t black = ZRKGetHtCtrlOutputColorOrder(hc, kBlackPlaceholder);
    if (black < 0) black = ZRKGetHtCtrlOutputColorOrder(hc, kBlackInkCode);
    if (black < 0) return 0;
    return ZRKTextEnhanceColor(mode, hc, planes, outPlanes, width, startX, lineCount, ZRKGetHtCtrlHalftoneColorNum(hc),
                               black);
}

int32_t ZRKTextEnhanceColor(int32_t mode, const ZRKHtController *hc, const uint8_t *const *planes,
                            uint8_t *const *outPlanes, int32_t width, int32_t startX, int32_t lineCount,
                            int32_t htColours, int32_t blackIndex)
{
    if (hc == nullptr || planes == nullptr || outPlanes == nullptr || width < 0 || startX < 0) return 1;
    const int32_t step = ZRKGetHtCtrlPixelOffset(hc);
    // 16-bit samples are read as colour conversion reads them: the level is the high byte.
    const int32_t sampleSize = ZRKGetHtCtrlInputElementSize(hc) == 2 ? 2 : 1;
    // Only whole pairs: the second pixel of a last, odd pixel lies outside the band's input. The
    // output pixels stay inside the binarised line.
    int64_t pairs = width / 2;
    // Output pixels left from the band's start. Width 101 gives 50 pairs, but with startX 20 on a
    // 50-pixel line only 40 are processed; a start beyond the end gives none.
    const int64_t lineEnd = ZRKGetBnrzPixelSize(hc->bnrz) - int64_t(startX / 2);
    if (pairs > lineEnd) pairs = lineEnd < 0 ? 0 : lineEnd;
    for (int32_t i = 0; i < lineCount; ++i) {
        const uint8_t *p0 = planes[3 * i], *p1 = planes[3 * i + 1], *p2 = planes[3 * i + 2];
        if (p0 == nullptr || p1 == nullptr || p2 == nullptr) continue;
        for (int32_t k = 0; k < pairs; ++k) {
            const int32_t xa = startX + 2 * k, xb = xa + 1;
            const uint32_t a0 = ZRKInputLevel(p0, xa, step, sampleSize), a1 = ZRKInputLevel(p1, xa, step, sampleSize),
                           a2 = ZRKInputLevel(p2, xa, step, sampleSize);
            const uint32_t b0 = ZRKInputLevel(p0, xb, step, sampleSize), b1 = ZRKInputLevel(p1, xb, step, sampleSize),
                           b2 = ZRKInputLevel(p2, xb, step, sampleSize);
            // The OR is 0 only if all three samples are 0, the AND 255 only if all are 255, so
            // near-black or near-white pixels never count as an edge.
            const bool edge =
                ((a0 | a1 | a2) == 0 && (b0 & b1 & b2) == 255) || ((b0 | b1 | b2) == 0 && (a0 & a1 & a2) == 255);
            if (!edge) continue;
            // Tested once an edge turns up and before any code is written, so a band without edges
            // returns 0 in every mode.
            if (mode != kZRKTextEnhanceEdge) return 1;
            const int32_t e = startX / 2 + k;
            for (int32_t j = 0; j < htColours; ++j) {
                uint8_t *line = outPlanes[i * htColours + j];
                if (line == nullptr) continue;
                SetCode(line, e, j == blackIndex ? kMediumDot : 0);
            }
        }
    }
    return 0;
}
