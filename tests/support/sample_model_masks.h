// The sample model's pass-mask modes: the four-ink colour mode on an overlapping weave of the
// sample model (one pass with a four-nozzle overlap at 600 x 600, or two passes with a
// four-nozzle overlap at 600 x 1200), with its overlap rows printed through one further kind of
// pass mask each:
//   - word patterns: one byte pattern repeated over the line, the first mask letting through
//     kWordPattern and the second its complement (definition flag 0x20), or both masks chosen
//     by the pass's overlap parity (flag 0x10);
//   - gradation dispersion: 64-byte rows rotated by twice the generated 31-value sequence (even
//     amounts keep the two bits of a dot together), in kGradVariants variants chosen by the
//     colour's nozzle-line rank; without a horizontal shift, with the shift every pass takes
//     from the colour's entry in the shift table (0x2000), and with the shift that also follows
//     the overlap pass numbers (the sign bit).
// Two further modes print the horizontal-pass mode's two sub-rasters (sample_model_hpass.h) with an
// overlap between the passes of one sub-raster, through the word patterns (one word per
// sub-raster).
// No host request reaches them; the engine's tests print them through the raster engine's entry
// points.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_MASKS_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_MASKS_H

#include <cstdint>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_hpass.h"

namespace qrtest {

struct SamplePassMasks {
    enum class Kind { word_first_second, word_parity, gradation, gradation_shift, gradation_pass_shift };
    struct Mode {
        const char *name;
        Kind kind;
        int engine_key_0;
        int weave; // SampleResource::kWeaves index (an overlapping weave)
    };
    static constexpr Mode kModes[] = {
        {"word pattern, first and second mask", Kind::word_first_second, 0xD4, 1},
        {"word pattern by overlap parity", Kind::word_parity, 0xD5, 1},
        {"word pattern by overlap parity, two passes", Kind::word_parity, 0xD6, 3},
        {"gradation variants", Kind::gradation, 0xD7, 3},
        {"gradation, colour shift", Kind::gradation_shift, 0xD8, 3},
        {"gradation, pass shift", Kind::gradation_pass_shift, 0xD9, 1},
        {"gradation, pass shift, two passes", Kind::gradation_pass_shift, 0xDA, 3},
    };
    static constexpr uint8_t kWordPattern = 0xCC; // dots 0 and 2 of every four
    // Level patterns (64 bits, high word first) and the level of each overlap row.
    static constexpr uint32_t kGradLevels[] = {0xC0C0C0C0u, 0xC0C0C0C0u, 0xF0F0F0F0u, 0xF0F0F0F0u,
                                               0xFCFCFCFCu, 0xFCFCFCFCu, 0xCCCC3333u, 0x3333CCCCu};
    static constexpr int16_t kGradRowLevels[] = {0, 1, 2, 3};
    static constexpr uint8_t kGradVariants[] = {0, 5, 11};
    // One row of shift-table entries, one per colour of the mode (its pol_colours order).
    static constexpr uint8_t kColourShifts[] = {0, 3, 7, 12};

    static constexpr uint32_t key(const Mode &m)
    {
        const int resolution = m.weave / 2, high_speed = m.weave % 2 ? 0 : 1;
        return SampleResource::engine_key(m.engine_key_0, SampleResource::kResolutions[resolution].engine_key_1,
                                          high_speed);
    }
};

// The horizontal passes with an overlap: the passes alternate between the two sub-rasters and
// advance by kFeed, so the next pass of the same sub-raster shares kOverlap nozzles' rasters.
struct SampleHorizontalPassMasks {
    struct Mode {
        const char *name;
        SamplePassMasks::Kind kind; // a word-pattern kind
        int engine_key_0;
    };
    static constexpr Mode kModes[] = {
        {"horizontal passes, word pattern, first and second mask", SamplePassMasks::Kind::word_first_second, 0xDB},
        {"horizontal passes, word pattern by overlap parity", SamplePassMasks::Kind::word_parity, 0xDC},
    };
    // A sub-raster line holds every other page column: dots 0 and 1 of every four keep one of its
    // two columns in four.
    static constexpr uint8_t kWordPattern = 0xF0;
    static constexpr int16_t kOverlap = 4;
    static constexpr int16_t kFeed = (SampleResource::kHeadNozzles - kOverlap) / 2;
    static constexpr uint32_t kUnitKey = 0xDB;
    static constexpr uint32_t key(const Mode &m)
    {
        return SampleResource::engine_key(
            m.engine_key_0, SampleResource::kResolutions[SampleHorizontalPasses::kResolution].engine_key_1, 1);
    }
};

// Adds the modes and their command blocks to the sample engine model (after its colour modes are
// in place, which they copy; the horizontal-pass ones after the horizontal-pass mode), and the level patterns and variants the gradation masks read.
void add_pass_mask_modes(ModelDesc &m);

} // namespace qrtest

#endif
