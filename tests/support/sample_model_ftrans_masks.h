// The sample model's F-trans mask modes: the four-ink colour mode on the overlapping one-pass weave
// at 600 x 600 (feed 176, the last kOverlap nozzles of a pass sharing their rasters with the first
// kOverlap of the next through mask index 0), ending its page with an F-trans section whose passes
// keep that overlap and print it through masks whose row count the schedule gives them.
//
// Geometry (pitch 1, the head's first pass kOverlap rasters above the page, so the weave's passes
// stand at kFeed x j - kOverlap): the F-trans phase table (one row spanning the feed) anchors the
// page end on the weave's grid, at the last weave position not above the page end. The
// normal passes end two feeds above it; the F-trans passes, fed kTransFeed, start a feed above it
// (where the next normal pass would stand) and end above it; the footer passes, fed kTransFeed,
// start at it. A dummy-head layer continues the weave to the page end with the rasters each of its
// passes owns (its first kFeed nozzles): every end-of-page pass takes its nozzles from where those
// rows leave off, the F-trans passes up to the head's end, the footer passes up to kFeed. The
// F-trans passes take their overlap size from the normal layer (unit flag bit 4): the range end
// less the normal overlap's first nozzle, kOverlap. Each F-trans pass prints its last kOverlap
// nozzles through the second mask of its mask index, and the next F-trans or footer pass prints
// the same rasters through the first; the first F-trans pass's first kOverlap nozzles share the
// last normal pass's overlap rasters through mask index 0.
//
// Mask indices: 0 the weave's (pattern set 0, kOverlap rows); 1 the first F-trans pass's (the
// F-trans overlap layer's), and 2, 3, ... those of the later F-trans passes, which the pass masks
// number after the index table. The definitions of index 1 leave their row count to the schedule
// (0 rows):
//   - one column: pattern set 1, which matches no definition of kOverlap rows, so every F-trans
//     pass gets an entry of its own made from it;
//   - by colour (masks depend on the colour): colours 1 and 2 take a definition that equals index
//     0's in everything but its row count, so it is merged into index 0's entry; colours 3 and 0
//     take pattern set 1, as the one-column mode does.
// No host request reaches them; the engine's tests print them through the raster engine's entry
// points.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_FTRANS_MASKS_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_FTRANS_MASKS_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"

namespace qrtest {

struct SampleFtransMasks {
    enum class Columns { single, per_colour };
    struct Mode {
        const char *name;
        Columns columns;
        int engine_key_0;
    };
    static constexpr Mode kModes[] = {
        {"F-trans masks, one column", Columns::single, 0x78},
        {"F-trans masks by colour", Columns::per_colour, 0x79},
    };
    static constexpr int kResolution = 0; // SampleResource::kResolutions index
    static constexpr int kSpeed = 0;      // the overlapping one-pass weave
    static constexpr uint32_t kUnitKey = 0x78;
    static constexpr int16_t kNozzles = SampleResource::kHeadNozzles;
    static constexpr int16_t kOverlap =
        static_cast<int16_t>(SampleResource::kWeaves[SampleResource::weave_of(kResolution, kSpeed)].overlap);
    static constexpr int16_t kFeed = kNozzles - kOverlap;
    static constexpr int16_t kTransFeed = kFeed / 2;
    // Pattern set 1: first-mask rows, then their complements (one byte a row, bit 7 the row's
    // first dot of every eight).
    static constexpr int kSetIndex = 1;
    static constexpr uint8_t kSetRows[2 * kOverlap] = {0xF0, 0xCC, 0x0F, 0x33, 0x0F, 0x33, 0xF0, 0xCC};
    static constexpr uint32_t key(const Mode &m)
    {
        return SampleResource::engine_key(m.engine_key_0, SampleResource::kResolutions[kResolution].engine_key_1,
                                          kSpeed);
    }
    // The overlap-priority mode: the one-column mode with an overlap-priority layer (kind 14) of
    // the weave's second mask range narrowed to its last kPriorityRows nozzles, which the
    // schedule puts on the last normal pass. That pass prints its other overlap rows whole and the
    // narrowed ones through the second mask of index 0 (rows 0, 1, ...); the first F-trans pass
    // leaves the whole rows out and prints the narrowed ones through the first mask of index 0.
    static constexpr Mode kPriorityMode = {"F-trans masks, overlap priority", Columns::single, 0x7A};
    static constexpr uint32_t kPriorityUnitKey = 0x7A;
    static constexpr int16_t kPriorityRows = 2;
};

// Adds the modes, their command blocks, their MW unit and pattern set 1 to the sample engine model
// (after its colour modes are in place, which they copy).
void add_ftrans_mask_modes(ModelDesc &m);

} // namespace qrtest

#endif
