// The sample model's linked tables (resource type 3000), written as readable data. They resolve a
// colour print mode (four inks, CMYK) and a black print mode (one ink) for the plain medium of the
// sample model (media type 1, the host API's media codes 12, 13 and 14) at each of its printer
// resolutions, for the page sizes listed below; on the eight-ink medium (sample_model_8ink.h) the
// colour mode prints eight inks. The CAD media of both (black only) and the host's "Mode" choices
// listed below print by hybrid error diffusion. The sample model resource file is built from them.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_LINKS_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_LINKS_H

#include <cstdint>
#include <utility>
#include <vector>

#include "support/link_table_writer.h"

namespace qrtest {

// What the tables answer; the values the rest of the sample model must agree with.
struct SampleModel {
    static constexpr int kMediaType = 1;        // media codes 12, 13, 14
    static constexpr int kMediaIndex = 0;       // the halftone library's media index
    static constexpr int kMediaId = 1;          // the printer's media id
    static constexpr int kColourPlanes = 4;     // CMYK
    static constexpr int kColourTypeColour = 1; // the colour set of the colour mode
    static constexpr int kColourTypeBlack = 0;
    static constexpr int kOutputBits = 2;   // two-bit dots
    static constexpr int kHalftoneType = 3; // ordered dither
    // Raster engine print-mode key: byte 0 colour (1) or black (2); byte 1 the printer resolution
    // (0: 600 x 600, 1: 600 x 1200, 2: 1200 x 1200); byte 2 high speed (1) or not (0); byte 3 0.
    static constexpr int kEngineKeyColour = 1;
    static constexpr int kEngineKeyBlack = 2;
    static constexpr uint16_t kFlagsA = 0x8005;            // mechanical sequence, "TI", newer commands
    static constexpr uint16_t kFlagsB = 0x0128;            // "IR", "JE", dry times
    static constexpr uint32_t kFlagsCColour = 0x08008004u; // job records, "MI", JX records and dot counts
    static constexpr uint32_t kFlagsCBlack = 0x08088004u;  // as colour, with the black print mode command
    // Paper ids the model knows (the host API's paper ids) and the printer's paper id for each.
    struct Paper {
        int paper_ID;
        int printer_paper_id;
    };
    static constexpr Paper kPapers[] = {{9, 9}, {8, 8}, {257, 20}, {606, 21}, {605, 22}, {1, 1}, {5, 5}};
    static constexpr int kOtherPaperId = 0; // any other size, custom ones included

    // Halftoning a host chooses. The print modes ask for ordered dither; the per-page table (keyed by
    // the page's colour correction, which the host's "Mode" choice sets for colour printing, and by
    // the media type) replaces it by hybrid error diffusion for these choices. Black printing always
    // has colour correction 13, so it takes error diffusion from the CAD media instead, which the
    // "Black2" colour choice selects for the standard media (CAD media print black only).
    struct ModeHalftone {
        const char *mode_choice; // the host's "Mode" choice
        int colour_correction;   // what the option handler makes of it
        int halftone_type;
    };
    static constexpr ModeHalftone kModeHalftones[] = {{"CAD", 14, 5}, {"GIS", 90, 6}};
    static constexpr int kCadMediaType = 332;  // media codes 3321, 3323, 3324
    static constexpr int kCadHalftoneType = 6; // black on the CAD media
};

// Adds every table of the sample model to the set.
void add_sample_model_links(LinkTableSet &set);
LinkTableSet sample_model_links();

// A variant of the tables for behaviours the sample modes do not use: further bits in the modes'
// cmd_flags_c (words 11006-11009), further items at the end of link 21000, further tables, and the
// colour mode's resolution table also under the monochrome-photo (20540) and black-on-colour (20560)
// links, with their own further cmd_flags_c bits.
struct SampleLinkVariant {
    uint32_t flags_c_added = 0;
    std::vector<std::pair<int, int>> items_added;
    std::vector<std::pair<uint16_t, std::vector<std::pair<int, int>>>> chains_added;
    uint32_t photo_flags_c_added = 0, black_on_colour_flags_c_added = 0;
    bool photo_and_black_on_colour = false;
};
LinkTableSet sample_model_links(const SampleLinkVariant &variant);

} // namespace qrtest

#endif
