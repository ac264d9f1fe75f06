// White-print settings: the block of 43 values that the white-ink kernels read, its defaults, the
// setters behind set-value keys 1024 to 1026, and the consistency check made at job start.
#ifndef QRELL_COLOUR_WPRINT_PARAM_H
#define QRELL_COLOUR_WPRINT_PARAM_H

#include <cstddef>
#include <cstdint>

struct ZRKMemMgr;

// 43 values on the i386 target; the curves are the only pointers.
struct ZRKColorCvtWPrintParam {
    int32_t output_info;    // -1 off, 0 white only, 1 colours only, 2 colours and white
    int32_t flags;          // bit 0 weights given (key 1025), bit 1 reduction given (key 1026)
    int32_t white_slot;     // LUT plane of the white ink, written by the converter creation
    int32_t weight[12];     // per LUT plane, 0..0x8000
    int32_t cap[12];        // per LUT plane, the given cap x 256
    int32_t maximum;        // x 256
    int32_t minimum;        // x 256
    int32_t scaled_maximum; // maximum x multiplier, at most 0xff00000
    int32_t scaled_minimum;
    int32_t multiplier;     // 0..16
    int32_t a[4];           // the three reduction pairs; the fourth entry is 0 once pairs are stored
    int32_t b[4];
    int32_t threshold;      // largest b
    int32_t *colour_curve;  // 256 factors, or null
    int32_t *white_curve;
};

#if defined(__i386__)
static_assert(sizeof(ZRKColorCvtWPrintParam) == 43 * 4);
#endif

constexpr int32_t kWPrintFlagWeights = 1;
constexpr int32_t kWPrintFlagReduction = 2;

// Key-1025 record: 12 weights, 12 caps, maximum, minimum, multiplier.
constexpr int kWPrintWInfoWords = 27;
// Key-1026 record: words of pointer width, the last one carrying the curve resource's address.
constexpr int kWPrintReductionWords = 12;

void ZRKSetZRKColorCvtWPrintParamDefaultValue(ZRKColorCvtWPrintParam *block);
// 1 accepted, 0 rejected.
int32_t ZRKSetColorCvtWPrintOutputInfo(ZRKColorCvtWPrintParam *block, const int32_t *record);
int32_t ZRKSetColorCvtWPrintWInfo(ZRKColorCvtWPrintParam *block, const int32_t *record);
int32_t ZRKSetColorCvtWPrintReductionInfo(ZRKColorCvtWPrintParam *block, const intptr_t *record, ZRKMemMgr *mem);
// 1 consistent (flags possibly adjusted), 0 inconsistent.
int32_t ZRKCheckColorCvtWPrintParam(ZRKColorCvtWPrintParam *block);

// One curve of a reduction-curve resource of `size` bytes as 256 zero-extended values; null when
// the index or the curve's bytes lie outside the resource or memory runs out.
int32_t *GetReductionCurve(const uint8_t *resource, size_t size, int32_t count, int32_t values, int32_t bytes,
                           int32_t index, ZRKMemMgr *mem);

#endif
