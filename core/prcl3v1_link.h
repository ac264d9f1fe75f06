// The job object's, the halftone front's and the page-language band path's reach into the
// page-language command builder. The builder is built in output/, which comes after core in the
// build order, so core holds it by its base and drives it through these calls;
// output/prcl3v1_link.cpp defines them next to the builder.
#ifndef QRELL_CORE_PRCL3V1_LINK_H
#define QRELL_CORE_PRCL3V1_LINK_H

#include <cstdint>

#include "qrell_records.h"

class CPRCL3V1;

// The builder that the print mode's builder word names (-1, 0 or 1 the first printer generation, 2
// the second), or null for any other word. Throws what construction throws.
CPRCL3V1 *PRCL3V1_Create(int builder_word, tagPOINT dev_res, tagPOINT prt_res, tagPOINT sheet, tagPOINT area,
                         const tagPOINT &margin);
void PRCL3V1_Delete(CPRCL3V1 *builder);

// The values the band path writes into the quality command, in the order it writes them.
struct PRCL3V1Quality {
    int32_t colour_layout; // the record's pixel layout
    int32_t halftone_type; // the page's
    uint8_t ht_sub_type;   // 0 when the print mode has none
    uint16_t overprints;   // from the media options
    uint8_t upper_skip;    // 0 or 1
    uint32_t unit_number;  // the packed print-mode key
    int32_t intent;        // the page's colour correction
    int32_t cm_sub_type;   // the print mode's halftone subtype
    int32_t photo[7];      // gamma, brightness, contrast, saturation, red, green, blue
    int32_t tone_count;    // min(ink count, 16)
    int32_t tones[16];     // per-ink duties in 1/1024
};

// Chooses the halftone code and sets every quality field; false (nothing set) when the builder has
// no halftone code for the page.
bool PRCL3V1_SetQuality(CPRCL3V1 *builder, const PRCL3V1Quality &quality);

// A ready command: its bytes stay valid until the builder changes that command again.
struct PRCL3V1Command {
    const char *data;
    unsigned length;
};
PRCL3V1Command PRCL3V1_QualityCommand(CPRCL3V1 *builder);
PRCL3V1Command PRCL3V1_PageCommand(CPRCL3V1 *builder);
// The tone-table header for an upload of `length` bytes under identifier `id` (length 0 when the
// builder's printer has no such command).
PRCL3V1Command PRCL3V1_SlutHeader(CPRCL3V1 *builder, uint16_t id, uint32_t length);

#endif
