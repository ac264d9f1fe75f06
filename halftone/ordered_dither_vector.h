// The vector forms of the ordered-dither kernels (AVX2, and SSSE3 for 8-bit ink values): eight
// pixels a step (one output byte of one-bit codes, two of two-bit codes), the decisions taken in
// vector lanes and packed into the output bytes, the dots counted from those bytes, blank runs
// passed over whole. Bit for bit the scalar form, which also binarises what is left after the last
// whole step.
#ifndef QRELL_HALFTONE_ORDERED_DITHER_VECTOR_H
#define QRELL_HALFTONE_ORDERED_DITHER_VECTOR_H

#include <cstdint>

#include "halftone/ordered_dither_walk.h"

namespace odk {

// True when this process runs a vector form (the processor has SSSE3 or AVX2 and scalar is not
// forced). DitherStepsVector returns 0 where no vector form serves (16-bit values without AVX2).
bool DitherVectorUsable();

// Binarises whole steps of eight pixels into out[0], out[1], ... from ink value v[0] while a whole
// step fits in `bytes` output bytes, and adds their dots to `dots` as the scalar form counts them.
// Returns the output bytes written; the walk has moved past every group binarised.
template <typename T, int Bits, bool SkipZero>
int32_t DitherStepsVector(uint8_t *out, int32_t *dots, const T *v, const int32_t *rate, const LevelIndex<T> &index,
                          MatrixWalk &walk, int32_t bytes);

} // namespace odk

#endif
