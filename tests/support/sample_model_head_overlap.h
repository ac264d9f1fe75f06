// A two-head variant of the sample engine model: two heads of kHeadNozzles nozzles stacked with
// kOverlap nozzles in common, printing the four-ink colour mode in one pass per head height. The
// rasters under the common nozzles are printed by both heads, the upper head through the second
// mask and the lower head through the first mask of the head-overlap definition (one mode per
// kind of definition). The lower head's nozzle lines have colour codes of their own
// (kLowerHeadCodeBit added), so a decoder tells the heads apart. The model is a further engine
// model resource beside the sample model; the engine's tests print it through the raster
// engine's entry points.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_HEAD_OVERLAP_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_HEAD_OVERLAP_H

#include <cstdint>

#include <map>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace qrtest {

struct SampleHeadOverlapMasks {
    static constexpr int16_t kHeadNozzles = 96;
    static constexpr int16_t kOverlap = 8;
    static constexpr int kNozzles = 2 * kHeadNozzles - kOverlap; // the stacked heads
    static constexpr int kLowerHeadFirstNozzle = kHeadNozzles - kOverlap;
    static constexpr uint8_t kLowerHeadCodeBit = 0x40;
    static constexpr uint32_t kUnitKey = 0x70;
    enum class Kind { word, rows, rows_shifted };
    struct Mode {
        const char *name;
        Kind kind;
        int engine_key_0;
    };
    static constexpr Mode kModes[] = {
        {"word pattern", Kind::word, 0xE0},
        {"gradation rows", Kind::rows, 0xE1},
        {"gradation rows, colour shift", Kind::rows_shifted, 0xE2},
    };
    static constexpr uint8_t kWordPattern = 0x3C;
    static constexpr uint32_t key(const Mode &m)
    {
        return SampleResource::engine_key(m.engine_key_0, SampleResource::kResolutions[0].engine_key_1, 1);
    }
};

// The upper sections on the same two heads: a first upper pass at the page top and a second
// upper pass kUpperOverlap rasters short of a head height below it, each a pass layer (kinds 0 and
// 9) over the stacked heads with the lower head's head-overlap layer of its section (kinds 15 and
// 18); the second upper pass's first kUpperOverlap nozzles share their rasters with the first
// pass's last ones through the second-upper overlap layer (kind 11, mask index 1: gradation rows,
// the first pass's rows through the second mask, the second pass's through the first). The
// normal passes (kinds 1 and 16) follow a head height apart from the second upper pass. Each
// section's head-overlap layer has a mask index of its own (first upper 2, second upper 3, normal
// 0), each a definition of gradation rows all at one level: the first mask lets through one dot
// in four (level 0), two (level 1) or three (level 2) of every row, whatever its rotation.
struct SampleUpperSections {
    static constexpr int16_t kUpperOverlap = 4;
    static constexpr int16_t kNormalHeadLevel = 1;
    static constexpr int16_t kUpperPassLevel = 0;
    static constexpr int16_t kFirstUpperHeadLevel = 0;
    static constexpr int16_t kSecondUpperHeadLevel = 2;
    static constexpr int kSecondUpperTop = SampleHeadOverlapMasks::kNozzles - kUpperOverlap;
    static constexpr int kNormalTop = kSecondUpperTop + SampleHeadOverlapMasks::kNozzles;
    static constexpr uint32_t kUnitKey = 0x72;
    static constexpr uint32_t key()
    {
        return SampleResource::engine_key(0xE4, SampleResource::kResolutions[0].engine_key_1, 1);
    }
};

// An MW/SW section on the same two heads: normal passes a head height (kNozzles) apart from the
// page top to G - kNozzles, G the last multiple of kNozzles below the page length, then MW/SW
// passes on the same grid from G to the page end; no raster is printed by two passes (the mode
// prints one sub-raster: every pass has both horizontal offsets 1). The footer layer that the page-end anchoring needs prints nothing, and
// the dummy-head layer it reads starts a head height above G. One head-overlap layer (kind 16)
// serves both sections with a cycle of two steps, mask index 0 and 1 in turn counted from each
// section's first pass: gradation rows at level kEvenLevel and kOddLevel. Page lengths that are a
// multiple of kNozzles are refused (the MW/SW layer would end above its first pass).
struct SampleHeadsMwSw {
    static constexpr int16_t kEvenLevel = 0;
    static constexpr int16_t kOddLevel = 2;
    static constexpr uint32_t kUnitKey = 0x73;
    static constexpr uint32_t key()
    {
        return SampleResource::engine_key(0xE5, SampleResource::kResolutions[0].engine_key_1, 1);
    }
};

// The modes of SampleHeadOverlapMasks, SampleUpperSections and SampleHeadsMwSw.
ModelDesc sample_head_overlap_model_desc();

// Two heads of 8 nozzles with 4 in common, printing every raster in two passes: a pass's first 6
// nozzles through the first and its last 6 through the second mask of a pass-mask definition,
// so the common nozzles print through a pass mask and a head-overlap mask at once (two mask rows
// per line). Both definitions are gradation rows, the pass mask's first mask letting through three
// dots in four and the head-overlap mask's first mask two in four, so a common nozzle's two masks
// always leave it dots to print; the lower head's codes as above.
struct SampleTwoHeadsOverlappingPasses {
    static constexpr int16_t kHeadNozzles = 8;
    static constexpr int16_t kOverlap = 4;
    static constexpr int kNozzles = 2 * kHeadNozzles - kOverlap;
    static constexpr int kLowerHeadFirstNozzle = kHeadNozzles - kOverlap;
    static constexpr int16_t kPassOverlap = 6;
    static constexpr int16_t kFeed = kNozzles - kPassOverlap;
    static constexpr uint32_t kUnitKey = 0x71;
    static constexpr int16_t kPassMaskLevel = 2; // SamplePassMasks::kGradLevels entries
    static constexpr int16_t kHeadMaskLevel = 1;
    static constexpr uint32_t key()
    {
        return SampleResource::engine_key(0xE3, SampleResource::kResolutions[0].engine_key_1, 1);
    }
};

ModelDesc sample_two_head_overlapping_passes_desc();

// The lower head's colours, which the decoder placed as the upper head's, moved down to its
// rasters (`lower_first` below) and merged into the upper head's colours (a dot placed twice
// counted as a collision).
std::map<uint8_t, DotPlane> merged_heads(const StreamDecoder &d, int lower_first);

} // namespace qrtest

#endif
