// Ordered-dither binariser: one line segment of one halftone colour's ink quantities against the
// colour's threshold matrix. A pixel gets a dot (or one code step) where the matrix value lies
// strictly below the rate of its ink value; two-bit output counts how many of the three
// cumulative rates lie above it.
//
// Pixels of the two edge bytes that lie outside the segment are cleared, at both ends, and any
// dot the kernel gave them is taken back from the dot counts: a dot outside the written area must
// never print. Every binariser of the halftoning path keeps this rule.
#ifndef QRELL_HALFTONE_ORDERED_DITHER_H
#define QRELL_HALFTONE_ORDERED_DITHER_H

#include <cstdint>

#include "htlib/zrk_sml_data.h"

struct ZRKMemMgr;
struct ZRKDthSingleInfo;

constexpr int32_t kZRKDthThreshAddition = 8192;

// The kernels' shared signature. rates: the rate tables of the colour's two working SML records
// (only [0] is read); levels: the gradation count of record [0], which the 16-bit kernels use to
// keep every ink value inside its table (16-bit values above the table are scaled or clamped).
// Returns a byte left over from the edge fix-up, which no caller reads.
using ZRKDitherKernel = uint8_t (*)(uint8_t *out, int32_t *dots, const void *ink, const uint8_t *attr,
                                    const int32_t *const *rates, const ZRKDthSingleInfo *matrix, const int32_t *offsets,
                                    int32_t x0, int32_t count, int32_t nozzle, int32_t levels);

struct ZRKDitherFuncEntry {
    int32_t outBit; // output-bit code; -1 ends the table
    ZRKDitherKernel kernel8;
    ZRKDitherKernel kernel16;
};

extern const ZRKDitherFuncEntry DitherFuncTable[4];
extern const ZRKDitherFuncEntry MPHXDitherFuncTable[4];

struct ZRKBnrzDither {
    int32_t mode;        // the job's colour-conversion mode
    int32_t elementSize; // bytes per ink quantity, 1 or 2
    ZRKDitherKernel kernel8;
    ZRKDitherKernel kernel16;
};

#if defined(__i386__)
static_assert(sizeof(ZRKBnrzDither) == 16);
#endif

ZRKBnrzDither *ZRKCreateBinarizeDither(int32_t mode, int32_t elementSize, int32_t outBit, ZRKMemMgr *mem);
// sml: the colour's two working SML records of the line, [0] intent 0, [1] intent 1.
int32_t ZRKBinarizeDither(const ZRKBnrzDither *bd, uint8_t *out, int32_t *dots, const uint8_t *ink, const uint8_t *attr,
                          int32_t x0, int32_t count, const ZRKDthSingleInfo *matrix, const int32_t *offsets,
                          ZRKSmlColorData *const *sml, int32_t nozzle);
int32_t ZRKBinarizeDither16bit(const ZRKBnrzDither *bd, uint8_t *out, int32_t *dots, const uint16_t *ink,
                               const uint8_t *attr, int32_t x0, int32_t count, const ZRKDthSingleInfo *matrix,
                               const int32_t *offsets, ZRKSmlColorData *const *sml, int32_t nozzle);
int32_t ZRKGetBnrzDitherDthThreshAddition(const ZRKBnrzDither *bd);
int32_t ZRKGetBnrzDitheMode(const ZRKBnrzDither *bd);
// Whether the kernels can walk a matrix (at least 4 columns, rows padded for four-value fetches,
// shift V not above the height) with the given offsets; the job's tables are checked once.
bool ZRKDitherMatrixUsable(const ZRKDthSingleInfo *matrix, const int32_t *offsets);

// The kernel family: T the ink-value type, Bits the output bits per pixel, SkipZero whether a
// group of four zero ink values is passed over without being compared or counted.
template <typename T, int Bits, bool SkipZero>
uint8_t ZRKBinarizeDitherKernel(uint8_t *out, int32_t *dots, const void *ink, const uint8_t *attr,
                                const int32_t *const *rates, const ZRKDthSingleInfo *matrix, const int32_t *offsets,
                                int32_t x0, int32_t count, int32_t nozzle, int32_t levels);

// The named kernels, reached through the tables.
inline constexpr ZRKDitherKernel ZRKBinarizeDitherIn8BitOut1Bit = &ZRKBinarizeDitherKernel<uint8_t, 1, true>;
inline constexpr ZRKDitherKernel ZRKBinarizeDitherIn8BitOut2Bit = &ZRKBinarizeDitherKernel<uint8_t, 2, true>;
inline constexpr ZRKDitherKernel ZRKBinarizeDitherIn16BitOut1Bit = &ZRKBinarizeDitherKernel<uint16_t, 1, true>;
inline constexpr ZRKDitherKernel ZRKBinarizeDitherIn16BitOut2Bit = &ZRKBinarizeDitherKernel<uint16_t, 2, true>;
inline constexpr ZRKDitherKernel ZRKBinarizeMPHXDitherIn8BitOut1Bit = &ZRKBinarizeDitherKernel<uint8_t, 1, false>;
inline constexpr ZRKDitherKernel ZRKBinarizeMPHXDitherIn8BitOut2Bit = &ZRKBinarizeDitherKernel<uint8_t, 2, false>;

// Edge fix-up after a kernel has written whole bytes: the dots on the pixels of the first and last
// byte that lie outside [x0, x0 + count) are taken back from the counts (word 0 is not corrected);
// the leading pixels get back their values from `saved`, the first byte as it was before the
// kernel ran, and the trailing ones are cleared.
uint8_t ZRKBinarizeFraction1Bit(uint8_t *out, int32_t *dots, uint8_t saved, int32_t x0, int32_t count);
uint8_t ZRKBinarizeFraction2Bit(uint8_t *out, int32_t *dots, uint8_t saved, int32_t x0, int32_t count);

#endif
