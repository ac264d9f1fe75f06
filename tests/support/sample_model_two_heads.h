// A two-head variant of the sample model: the sample engine model with two heads of 96 nozzles,
// the last 8 nozzles of head 0 and the first 8 of head 1 over the same rasters (virtual nozzles
// [88, 96) of 184), and one mode, the four-ink colour mode at 600 x 600 (high speed) with a
// one-pass weave fed the whole 184 rasters: every raster is printed by one pass, those of the
// head-overlap zone by both heads, through complementary head-overlap masks (a rotation pattern of
// 8 rows). Head 1 prints the four colours under printer codes of its own (kHeadOneCodes), so a
// decoder tells its lines apart; they lie kHeadOneFirst rasters below head 0's. The mode carries
// the loss-nozzle compensation's sections (switched off they change nothing), for tests that
// switch the compensation on. No host request reaches it.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_TWO_HEADS_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_TWO_HEADS_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"

namespace qrtest {

struct SampleTwoHeads {
    static constexpr int kEngineKey = 0x66; // engine key byte 0
    static constexpr int kResolution = 0;   // SampleResource::kResolutions index
    static constexpr int16_t kHeadNozzles = 96;
    static constexpr int16_t kOverlap = 8;
    static constexpr int16_t kHeadOneFirst = kHeadNozzles - kOverlap; // head 1's first virtual nozzle
    static constexpr int16_t kVirtualNozzles = 2 * kHeadNozzles - kOverlap;
    static constexpr uint32_t kUnitKey = 0x66;
    static constexpr uint8_t kHeadOneCodes[SampleResource::kNozzleLines] = {0x11, 0x12, 0x13, 0x10};
    static constexpr uint32_t key()
    {
        return SampleResource::engine_key(kEngineKey, SampleResource::kResolutions[kResolution].engine_key_1, 1);
    }
};

ModelDesc sample_two_head_model_desc();

} // namespace qrtest

#endif
