// The sample model's eight-ink colour mode: cyan, magenta, yellow and black with light cyan, light
// magenta, grey and light grey. The host selects it with the tracing media (media type 422, the
// host API's media codes 4222, 4223 and 4224, one per printer resolution of the model) and the
// colour option; the black option on those media prints the black mode. Its pieces live in the
// same container as the rest of the sample model:
//   - the linked tables answer colour set 9, eight planes and engine key byte 0 kEngineKey for the
//     medium, with its own media index and media id;
//   - the raster engine's model has one mode per resolution and speed on the same head and weaves
//     as the four-ink mode, with eight nozzle lines;
//   - the halftone library has its own LUT (RGB to the eight inks), SML, rate, dither switch and
//     offset resources, and index rows for the medium (colour rows on them, black rows on the
//     black mode's resources).
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_8INK_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_8INK_H

#include <cstdint>
#include <vector>

#include "support/byte_writer.h"
#include "support/sample_model_links.h"

namespace qrtest {

struct SampleEightInk {
    static constexpr int kMediaType = 422;
    // The medium's CAD tables (media codes 4231, 4232, 4234): black by hybrid error diffusion.
    static constexpr int kCadMediaType = 423;
    static constexpr const char *kMediaName = "Tracing";
    static constexpr int kMediaIndex = 1; // the halftone library's media index
    static constexpr int kMediaId = 2;    // the printer's media id
    // The host API's media choices of the medium, by resolution of SampleResource::kResolutions.
    static constexpr const char *kMediaChoices[] = {"Tracing_Std_Speed", "Tracing_Std_Quality", "Tracing_Std_Max"};
    static constexpr int kColourSet = 9;
    static constexpr int kPlanes = 8;
    static constexpr int kEngineKey = 3; // engine key byte 0
    // The halftone library's output inks of colour set 9 (black placeholder 0), which are also the
    // planes the raster engine receives and the codes of the head's nozzle lines; and the LUT's
    // planes in the colour set's LUT order.
    static constexpr uint8_t kInks[kPlanes] = {1, 2, 3, 0, 4, 5, 7, 11};
    static constexpr uint8_t kLutInks[kPlanes] = {1, 4, 2, 5, 3, 0, 7, 11};
    static constexpr uint8_t kLightCyan = 4, kLightMagenta = 5, kGrey = 7, kLightGrey = 11;
    // The inks the four-ink modes do not print, added to the engine's ink-change table and the
    // stream resource with themselves as printer codes.
    static constexpr uint8_t kExtraInks[] = {kLightCyan, kLightMagenta, kGrey, kLightGrey};
    // Halftone-library resource ids.
    static constexpr int kLutId = 7;
    static constexpr int kSmlId = 8;
    static constexpr int kRateId = 9;
    static constexpr int kDitherSwitchId = 10;
    static constexpr int kDitherOffsetId = 11;
};

// The eight inks from RGB, node by node in kLutInks order: the complement of each channel, its grey
// part laid down by light grey, grey and black in turn, and each chromatic part by the light ink
// up to half strength and then by the dark ink while the light one fades out.
std::vector<uint8_t> sample_8ink_separation(uint8_t r, uint8_t g, uint8_t b);

Bytes sample_8ink_lut_resource();
// The container entries (halftone-library type) and resources of the mode, as {entry, bytes}.
struct SampleEntry {
    uint16_t entry;
    Bytes bytes;
};
std::vector<SampleEntry> sample_8ink_resources();

} // namespace qrtest

#endif
