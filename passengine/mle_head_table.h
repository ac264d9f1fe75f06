// The head table of one pass: which nozzle prints which raster of the pass,
// whole or through which mask, rebuilt from the schedule's layers for any
// pass number of the page.
#ifndef QRELL_PASSENGINE_MLE_HEAD_TABLE_H
#define QRELL_PASSENGINE_MLE_HEAD_TABLE_H

#include "passengine/mle_scheduler.h"

namespace irac {

// Builds the head table of pass `pass`: 1 when built, 0 when the pass lies
// beyond the schedule, the end-of-page table it needs is missing, or (repeat
// mode) the real head top is not a whole number of nozzles from the folded
// one.  Changes only the head table and the positioning record's limit.
int32_t MLE_BuildHeadTable(MleScheduler &mle, int32_t pass);

// v_pos of the pass in the head table: its head top, moved to the NLM base
// head.
void MLE_SetVPos(MleScheduler &mle);

// Parity of an overlap pass number for a pass cycle of k.
int16_t MLE_PolParity(int64_t x, int32_t k);

} // namespace irac

#endif
