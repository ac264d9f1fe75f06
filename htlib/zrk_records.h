// Records of the halftone library that its per-job values hold and the colour conversion fills
// and reads, declared here so the library needs nothing from the conversion's folders.
#ifndef QRELL_HTLIB_ZRK_RECORDS_H
#define QRELL_HTLIB_ZRK_RECORDS_H

#include <cstdint>

// White-print settings: the block the white-ink kernels read, kept in the per-job values and
// filled through set-value keys 1024 to 1026. 43 values on the i386 target; the curves are the
// only pointers.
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
    int32_t multiplier; // 0..16
    int32_t a[4];       // the three reduction pairs; the fourth entry is 0 once pairs are stored
    int32_t b[4];
    int32_t threshold;     // largest b
    int32_t *colour_curve; // 256 factors, or null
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

#endif
