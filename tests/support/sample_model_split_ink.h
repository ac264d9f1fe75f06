// The sample model's split-ink mode: the four-ink colour mode at 600 x 600 with the head's nozzle
// lines each split into two colours (split table of kind 1, split count 2): every line of 180
// nozzles becomes 360 virtual nozzles, the even ones printing its first colour (the colour mode's
// printer code) and the odd ones its second (kSecondCodes). The weave prints one pass a raster at
// pitch 1, the last 4 virtual nozzles of a pass sharing their rasters with the first 4 of the next
// through the sample's alternate-dots mask; a raster is printed in the first or the second colour
// of its line by the parity of its place under the head, so each colour's rows lie two rasters
// apart (as its ESC ( D states). The mode carries the loss-nozzle
// compensation's sections (switched off they change nothing). No host request reaches it.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_SPLIT_INK_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_SPLIT_INK_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"

namespace qrtest {

struct SampleSplitInk {
    static constexpr int kEngineKey = 0x67; // engine key byte 0
    static constexpr int kResolution = 0;   // SampleResource::kResolutions index
    static constexpr int kSpeed = 0;        // the colour mode's overlapping one-pass weave
    static constexpr int16_t kSplit = 2;
    static constexpr int16_t kVirtualNozzles = kSplit * SampleResource::kHeadNozzles;
    static constexpr int16_t kOverlap = 4;
    static constexpr uint32_t kUnitKey = 0x67;
    static constexpr uint8_t kSecondCodes[SampleResource::kNozzleLines] = {0x21, 0x22, 0x23, 0x20};
    static constexpr uint32_t key()
    {
        return SampleResource::engine_key(kEngineKey, SampleResource::kResolutions[kResolution].engine_key_1, kSpeed);
    }
};

// Adds the mode, its command block and its MW unit to the sample engine model (after its colour
// modes are in place, which it copies).
void add_split_ink_mode(ModelDesc &m);

} // namespace qrtest

#endif
