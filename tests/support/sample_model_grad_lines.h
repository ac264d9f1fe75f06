// The sample model's gradation mode on staggered nozzle lines: the gradation-variant pass-mask mode
// (sample_model_masks.h, "gradation variants": two passes a raster at 600 x 1200, a four-nozzle
// overlap printed through 64-byte gradation rows in SamplePassMasks::kGradVariants variants) with
// the head's four nozzle lines set kNozzleOffsets rasters apart. The line of offset v prints, with
// nozzle n of a pass whose head top is t, the raster t - v + n x pitch; its rank (0 for the
// smallest offset, then 1, 2, ...) picks the gradation variant, the last variant for every rank
// beyond it. A pass then spans kSpan rasters, the head height its command block gives (the raster
// ring the engine keeps must hold every raster a pass prints). No host request reaches it; the
// engine's tests print it through the raster engine's entry points.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_GRAD_LINES_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_GRAD_LINES_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_masks.h"

namespace qrtest {

struct SampleGradationLines {
    static constexpr int kEngineKey = 0xDD; // engine key byte 0
    static constexpr const SamplePassMasks::Mode &kFrom = SamplePassMasks::kModes[3];
    // By nozzle line (printer codes 1, 2, 3, 0).
    static constexpr int16_t kNozzleOffsets[SampleResource::kNozzleLines] = {0, 2, 4, 6};
    static constexpr int kSpan = SampleResource::head_span(SampleResource::kWeaves[kFrom.weave]) + 6;
    static constexpr uint32_t key() { return (SamplePassMasks::key(kFrom) & ~0xFFu) | uint32_t(kEngineKey); }
};

// Adds the mode and its command block to the sample engine model (after the pass-mask modes, whose
// gradation mode it copies).
void add_gradation_lines_mode(ModelDesc &m);

} // namespace qrtest

#endif
