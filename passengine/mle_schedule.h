// The schedule builder: turns the selected MW unit into the page's schedule
// (resolved layer positions, section pass counts, cycle phases) and, when it
// builds for printing, the per-nozzle arrays of the head table and the
// end-of-page tables.
#ifndef QRELL_PASSENGINE_MLE_SCHEDULE_H
#define QRELL_PASSENGINE_MLE_SCHEDULE_H

#include "passengine/mle_scheduler.h"

namespace irac {

// Copies the variant's unit and a private copy of its layer array into the
// schedule.  242 when the variant has no unit, 202 when the copy fails.
int32_t MLE_GetResourceData(MleScheduler &mle, int32_t variant);
// Builds the selected unit for page length P.  Without allocate it only
// counts: no per-nozzle arrays, no dummy-head list, no end-of-page tables.
int32_t MLE_CreateSchedule(MleScheduler &mle, int32_t page_length, bool allocate);
// Releases everything a build made and clears the pointers.
void MLE_FreeSchedule(MleScheduler &mle);

// A nozzle line's vertical offset in rasters, corrected for its head column
// when `columns` (from MLE_CorrectionColumns) is not 0.
int16_t MLE_LineOffset(const MleScheduler &mle, int32_t line, int32_t columns);
// The largest head column when the job's head-column correction applies, else 0.
int32_t MLE_CorrectionColumns(const MleScheduler &mle);

// Layer walks.  Floor modulo: cycle indices stay in range for any start.
inline int64_t floor_mod(int64_t a, int64_t m)
{
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}
// Step of pass i of a layer.
inline int32_t layer_step(const MwLayer &l, int64_t i)
{
    return static_cast<int32_t>(floor_mod(l.step_start + i, l.step_count));
}
inline int16_t layer_hpos(const MwLayer &l, int64_t i)
{
    return l.hpos[floor_mod(l.hpos_start + i, l.hpos_count)];
}
inline int16_t layer_hpos2(const MwLayer &l, int64_t i)
{
    return l.hpos2[floor_mod(l.hpos2_start + i, l.hpos2_count)];
}
// Head top of pass i of a layer counted from start: whole cycles, then the
// feeds from the layer's starting step.
int64_t layer_head_top(const MwLayer &l, int64_t start, int64_t i);
// Passes whose head top lies in [start, last]; -1 when last < start.
int64_t layer_pass_count(const MwLayer &l, int64_t start, int64_t last);

} // namespace irac

#endif
