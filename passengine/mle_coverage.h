// The page's coverage, walked once when the page starts: every pass of the
// schedule as the output loop will print it, each nozzle's raster counted on
// its plane and sub-raster.  A model whose sections or masks leave a raster
// of the page unprinted, or print one twice, is refused before any pass.
#ifndef QRELL_PASSENGINE_MLE_COVERAGE_H
#define QRELL_PASSENGINE_MLE_COVERAGE_H

#include <type_traits>

#include "passengine/mle_scheduler.h"

namespace irac {

struct MlePlaneRows;
// What nozzle `k` (entry `i` of `ni`, head `head`'s line for plane `plane`, sent as `rows` tells)
// lets through of its raster in the current pass, as the output loop masks it: `width` bytes from
// the line's first byte, each bit set where the raster's bit prints.  Negative when it cannot be
// told, 1 when the masks let part of a dot's bits through (the dot printed by two nozzles),
// kMleLetsWhole when no mask takes anything from the line (`lets` is then not written: every bit
// prints), else 0.  With kMleLetsWhole it may set `*whole_to` past k: every nozzle of the line
// from k up to that one that has a code lets its line through whole too, and need not be asked.
constexpr int32_t kMleLetsWhole = 2;
using MleLetsFn = int32_t (*)(void *ctx, int16_t head, int16_t plane, const MlePlaneRows *rows, const NozzleInfo *ni,
                              int32_t i, int32_t k, uint8_t *lets, int32_t width, int32_t *whole_to);

// How the output loop sends head `head`'s line for plane `plane`: its nozzles
// staggered into `rows` rows (nozzle k in row k mod rows), bit r of `printing`
// set for a row r that prints; `from` the first nozzle sent for the plane
// (planes sharing a line take its nozzles in turn); `group` the lowest plane
// that prints the same source on the same line and `planes` how many do (each
// prints the source's rasters once, so the line takes them that often).
// `block` numbers the raster command the plane's nozzles go out in (planes of
// one command share it), and `sent_as[r]` is what the printer knows row r's
// command by: its colour code, with the head it names where the command names
// one.  Nozzle k is line k / rows of its row's command.  `asked` tells what the
// host gave the plane: planes of one value are one ink the host sent twice,
// whose commands fire under one name as the host asks.  `tag` is the
// callback's own, handed back to the lets callback with the rows.
struct MlePlaneRows {
    int32_t rows;
    int32_t printing;
    int32_t from;
    int32_t group;
    int32_t planes;
    int32_t block;
    int32_t sent_as[32];
    int32_t asked;
    int32_t tag;
};
// Negative when the rows cannot be told.  It may use the scheduler's nozzle
// record.
using MleRowsFn = int32_t (*)(void *ctx, int16_t head, int16_t plane, MlePlaneRows *out);

// Walks every pass of the page's schedule (built, with its head table of the
// current pass) and leaves the scheduler as it found it.  Every bit of the
// first `width` bytes of each raster of a plane (at a pass's horizontal
// offset and halftone layer) must be let through once by the nozzles of each
// plane printing it: MLE_ERR_UNIT when one is printed by none or too often,
// or a dot in part, or when two commands of one pass that the printer knows by
// the same name both print their line n (the same nozzle fires for both, over
// one raster) other than as one row of one head for two planes the host gave
// one ink; MLE_ERR_BUILD_ALLOC when the walk's memory cannot be had; 0 else.
// A print it cannot count as the output loop would send it is MLE_ERR_UNIT
// too: a pass whose table fails (the output loop would stop there), a plane
// whose rows cannot be told (one the output loop does not send), a head whose
// offset names no sub-raster (the output loop refuses the pass), a raster
// printed again after it was judged.  A nozzle on a halftone layer the page
// has none of prints nothing.  Lines more than the walk's memory holds at
// once are walked a share at a time (MLE_ERR_BUILD_ALLOC where not even one
// fits).  A page with nothing to judge is refused only where the scheduler
// found the unit's layers printing a raster twice.
//
// The walk's work does not follow the page's length: where the normal
// section's passes repeat (the steps, offsets, mask indexes and mask phases of
// its layers all cycle, far from the page's ends and from the layers walked
// by their own first and last passes), it walks the page's start, two periods,
// and from one period before the stretch's end on, and judges every raster in
// between as the period's own; `mask_passes` is the period of pass numbers the
// masks follow (0: they follow none).  MleWalk::full walks every pass: the
// judgement is the same.
// `stats`, where given, tells what the walk did: the passes it walked, those
// it judged as repeats of a period, and that period in rasters (0: none).
enum class MleWalk { periodic, full };
struct MleWalkStats {
    int64_t walked;
    int64_t skipped;
    int64_t period_rasters;
};
int32_t MLE_CheckPageCoverage(MleScheduler *mle, MleLetsFn lets, MleRowsFn rows, void *ctx, int32_t width,
                              int32_t mask_passes = 0, MleWalk how = MleWalk::periodic, MleWalkStats *stats = nullptr);

// A 64-bit hash fed values and arrays of values, for keys of what a walk
// reads.  Only types without padding bytes: two equal keys hash the same.
class MleKeyHash {
public:
    template <class T>
    MleKeyHash &add(const T &v)
    {
        static_assert(std::has_unique_object_representations_v<T> && !std::is_pointer_v<T>, "a plain value");
        return bytes(&v, sizeof v);
    }
    // `n` values from `p`, told apart from the same values cut elsewhere; a null
    // array is one of none.
    template <class T>
    MleKeyHash &add(const T *p, int64_t n)
    {
        static_assert(std::has_unique_object_representations_v<T> && !std::is_pointer_v<T>, "plain values");
        if (!p || n < 0) n = 0;
        add(n);
        return n > 0 ? bytes(p, size_t(n) * sizeof(T)) : *this;
    }
    uint64_t value() const { return h_; }

private:
    MleKeyHash &bytes(const void *p, size_t n);
    uint64_t h_ = 0x9E3779B97F4A7C15u;
};

// What the coverage walk of the page's schedule reads of the scheduler (its
// callbacks read the rest), in hashes; two pages of one job whose keys and
// callbacks' inputs are equal get one verdict.
//   model:    the heads (nozzles, overlaps, sub-rasters, repeat period, first
//             nozzles) and the nozzle lines' tables as the page's planes ask
//             them: layered halftone layers and indexes, the line map's head
//             shifts, the vertical corrections, the discharge areas;
//   schedule: the built schedule but its length (its unit and layers, sections,
//             end tables, positioning), with the scheduler's pass and whether
//             the unit's layers print a raster twice;
//   length:   the page's length and the rasters judged (first and end);
//   planes:   the page's planes on the nozzle lines (codes, lines, ranks,
//             offsets and nozzle shifts).
struct MleCoverageKey {
    uint64_t model;
    uint64_t schedule;
    uint64_t length;
    uint64_t planes;
};
void MLE_CoverageKey(const MleScheduler *mle, MleCoverageKey *out);

} // namespace irac

#endif
