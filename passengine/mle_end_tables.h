// End-of-page tables: near the bottom of a page the F-trans and footer passes
// take over exactly the rasters the regular weave would still have printed.
// A work table of the passes the dummy-head layers would make decides which
// nozzles of each end-of-page pass print, and with which offsets.
#ifndef QRELL_PASSENGINE_MLE_END_TABLES_H
#define QRELL_PASSENGINE_MLE_END_TABLES_H

#include "passengine/mle_scheduler.h"

namespace irac {

// The positioning record, when the mode asks for footer positioning.
int32_t MLE_MakePositioningRecord(MleScheduler &mle);
// The F-trans and footer tables of a build whose footer section has passes,
// then the footer recount and the positioning flags.  `low` is the build's
// low offset.
int32_t MLE_MakeEndOfPageTables(MleScheduler &mle, int64_t low);

// The pieces, for the builder and its tests.
void MLE_MakeDummyHeadTable(DummyEntry *table, int32_t rows, MwLayer *const *list, int32_t columns, int64_t pass);
// Finds the dummy entry starting on raster b, uses it up to raster c and goes
// on with the entries that continue it; answers the first entry's number
// (row * columns + column) and row, or -1.
int32_t MLE_SearchNozzle(Schedule &s, int32_t rows, int32_t columns, int64_t pass, int64_t b, int64_t c, int32_t key,
                         int64_t shift, int32_t *row);
// Offsets of the entries from the offset cycles of the normal layers of
// head 0 and head 1; `hpos` points at the first entry's offset and entries
// are `stride` bytes apart.
void MLE_SetOffsetPatterns(const Schedule &s, int32_t period, int8_t *hpos, int32_t stride, int32_t count);
// Lets the first suitable footer pass of layer l start at raster b.
void MLE_UpdateNozzle(FooterEntry *table, int32_t count, int32_t pitch, const MwLayer &l, int64_t b, int16_t hpos,
                      int16_t hpos2);
// Footer recount and positioning flags.
int32_t MLE_CloseFooter(MleScheduler &mle);

} // namespace irac

#endif
