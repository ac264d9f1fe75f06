// The page's coverage, walked once when the page starts: every pass of the
// schedule as the output loop will print it, each nozzle's raster counted on
// its plane and sub-raster.  A model whose sections or masks leave a raster
// of the page unprinted, or print one twice, is refused before any pass.
#ifndef QRELL_PASSENGINE_MLE_COVERAGE_H
#define QRELL_PASSENGINE_MLE_COVERAGE_H

#include "passengine/mle_scheduler.h"

namespace irac {

// What a nozzle of code 2, 3, 5, 6 or 7 (mask index `mask`, plane `plane`) prints:
// its raster whole when no mask applies, a share whose complement depends on
// more than the code, a share of the word masks whose half follows the pass's
// parity, or a share of the masks named by the value returned, the code
// choosing the half (for code 5, still pending after the MW/SW pass, the
// pass's two horizontal offsets choose it).
enum : int32_t {
    MLE_SHARE_PARITY = -3,
    MLE_SHARE_WHOLE = -2,
    MLE_SHARE_UNKNOWN = -1,
};
// For a share of masks with rows, `*row` gets the row nozzle `i` of `ni`
// prints through, where the two halves of a raster are complements only on
// the same row; -1 where that cannot be told.
using MleShareFn = int32_t (*)(const void *ctx, int16_t mask, int16_t plane, uint8_t code, int16_t hpos,
                               const NozzleInfo *ni, int32_t i, int32_t *row);

// Whether rows `a` and `b` of the masks a share returned print the same
// dots (masks whose rows repeat pair a raster's halves on either).
using MleSameRowsFn = bool (*)(const void *ctx, int32_t masks, int32_t a, int32_t b);

// The rows of head `head`'s line for plane `plane` that print, when the line's
// nozzles are staggered into `*rows` rows (nozzle k in row k mod *rows): bit r
// set for a row r that prints.  Negative when the rows cannot be told.
using MleRowsFn = int32_t (*)(const void *ctx, int16_t head, int16_t plane, int32_t *rows);

// Walks every pass of the page's schedule (built, with its head table of the
// current pass) and leaves the scheduler as it found it.  MLE_ERR_UNIT when a
// raster of a plane is printed by no nozzle, by two whole, by a whole and a
// share, by shares that do not make one first and one second half of the
// same masks; MLE_ERR_BUILD_ALLOC when the walk's memory cannot be had; 0 else.
// A raster under the zone two heads share counts once for the pair of nozzles
// a pass prints it with.  A walk it cannot follow (a pass table that fails,
// rasters far out of order, halftone layers, rows it cannot tell) is left to
// the output loop.
int32_t MLE_CheckPageCoverage(MleScheduler *mle, MleShareFn share, MleSameRowsFn same_rows, MleRowsFn rows,
                              const void *ctx);

} // namespace irac

#endif
