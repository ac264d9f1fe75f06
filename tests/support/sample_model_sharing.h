// The sample model's line-sharing modes: two of the head's four nozzle lines (printer codes 1 and 3),
// each shared by two planes through the line-sharing table (feature switch 6): the plane with
// nozzle shift 0 prints the line's nozzles [0, 90), the plane with shift 90 the nozzles [90, 180).
// The weave (pitch 1, one layer of nozzles [0, 90) fed 90 rasters a pass, the first pass 90
// rasters above the page) prints every raster once with each half of the line.
//   - kEngineKey, a mode of the sample model: the four-ink colour planes (codes 1, 2, 3, 0), codes
//     1 and 2 on line 1 and codes 0 and 3 on line 3; the plane of code 3 comes before the plane of
//     code 0 but has the larger shift, so the page start sorts the column's rows.
//   - the stacked-ink model (sample_stacked_ink_model_desc): the sample model with an ink-change
//     table that gives every input plane two output planes (input 1 prints codes 1 and 2, input 3
//     codes 3 and 0) and the layered-halftone section's stacked flag on. Its kStackedSharingKey
//     mode shares the two lines as above; its kStackedKey mode prints the four output planes on
//     the colour mode's four lines without line sharing.
// No host request reaches them (the linked tables name none of their keys).
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_SHARING_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_SHARING_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"

namespace qrtest {

struct SampleLineSharing {
    static constexpr int kEngineKey = 0x62;         // engine key byte 0, in the sample model
    static constexpr int kStackedSharingKey = 0x63; // in the stacked-ink model
    static constexpr int kStackedKey = 0x64;        // in the stacked-ink model
    static constexpr uint32_t kUnitKey = 0x62;
    static constexpr int kResolution = 0; // SampleResource::kResolutions index
    static constexpr int16_t kHalf = SampleResource::kHeadNozzles / 2;
    // The line-sharing table: group (line) code, member (plane) code and nozzle shift of each entry.
    struct Entry {
        uint8_t line, plane;
        int16_t shift;
    };
    static constexpr Entry kTable[] = {{1, 1, 0}, {1, 2, kHalf}, {3, 3, kHalf}, {3, 0, 0}};
    // The stacked-ink model's ink change: input code, output code.
    struct InkChange {
        uint8_t input, output;
    };
    static constexpr InkChange kStackedInkChange[] = {{1, 1}, {1, 2}, {3, 3}, {3, 0}};
    static constexpr uint8_t kStackedInputs[] = {1, 3};
    static constexpr uint32_t key(int key0)
    {
        return SampleResource::engine_key(key0, SampleResource::kResolutions[kResolution].engine_key_1, 1);
    }
};

// Adds the unstacked line-sharing mode, its command block and its MW unit to the sample engine
// model (after its colour modes are in place, which it copies).
void add_line_sharing_mode(ModelDesc &m);
// The stacked-ink model: the sample engine model with the stacked ink change and its two modes.
ModelDesc sample_stacked_ink_model_desc();

} // namespace qrtest

#endif
