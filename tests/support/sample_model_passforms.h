// Sample modes for the pass output's other forms, each a copy of a four-ink colour mode of the
// sample model with one group of behaviours switched on:
//   - the 14-byte raster head with raw lines (command flag bit 2, no coding);
//   - blocks coded whole behind one 14-byte head (command flag bit 2 with a compression byte),
//     with the plus and with the minus coder;
//   - heads whose nozzle lines are two staggered rows (mode flag bit 9, split count 2): every
//     line has 2 x 180 nozzles, the even ones in one row and the odd ones in the other, and each
//     row has a colour code of its own (a row's nozzles lie two rasters apart, as ESC ( D states); split tables of kind 1 and kind 2 (whose pass-mask rows
//     count row pairs), and one whose lines each lack one of the rows (code 0xFF), printed by a
//     weave in which each raster passes under each row once.
// No host request reaches them (the linked tables name none of their keys); the engine's tests
// print them through the raster engine's entry points.
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_PASSFORMS_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_PASSFORMS_H

#include <cstdint>
#include <map>

#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace qrtest {

struct SamplePassForms {
    enum class Form { line9, line14, coded };
    struct Mode {
        const char *name;
        int engine_key_0;
        int weave; // the SampleResource weave the copy starts from
        Form form;
        int8_t compression; // compression byte of the command block
        uint8_t split_kind; // 0: no split table
        bool missing_rows;  // each line lacks one of its two rows
    };
    static constexpr Mode kModes[] = {
        {"14-byte raw lines", 0x70, 1, Form::line14, 0, 0, false},
        {"coded blocks, plus coder", 0x71, 3, Form::coded, 2, 0, false},
        {"coded blocks, minus coder", 0x72, 4, Form::coded, -3, 0, false},
        {"split kind 1", 0x73, 0, Form::line9, 1, 1, false},
        {"split kind 2, overlap", 0x74, 1, Form::line14, 0, 2, false},
        {"split kind 2, missing rows", 0x75, 0, Form::coded, 1, 2, true},
        {"split kind 1, overlap, coded", 0x76, 1, Form::coded, 1, 1, false},
        {"split kind 1, missing rows", 0x77, 0, Form::line14, 0, 1, true},
    };
    static constexpr int kSplitCount = 2;
    static constexpr uint8_t kMissingRow = 0xFF;
    // Colour code of row `phase` of the nozzle line of `line_code`.
    static constexpr uint8_t row_code(uint8_t line_code, int phase)
    {
        return static_cast<uint8_t>(0x40 | phase << 4 | line_code);
    }
    // The row a split mode's line of index `line` lacks, or -1.
    static constexpr int missing_row(const Mode &m, int line) { return m.missing_rows ? (line % 2 ? 0 : 1) : -1; }
    static const SampleResource::Resolution &resolution(const Mode &m)
    {
        return SampleResource::kResolutions[m.weave / 2];
    }
    static constexpr uint32_t key(const Mode &m)
    {
        return SampleResource::engine_key(m.engine_key_0, SampleResource::kResolutions[m.weave / 2].engine_key_1,
                                          m.weave % 2 ? 0 : 1);
    }
    // Rasters from the head's first nozzle to its last.
    static constexpr int span(const Mode &m)
    {
        return m.split_kind ? SampleResource::kHeadNozzles * kSplitCount
                            : SampleResource::head_span(SampleResource::kWeaves[m.weave]);
    }
    // Raster spacing of the head's nozzles (split modes: of the rows of a line taken together).
    static constexpr int pitch(const Mode &m) { return m.split_kind ? 1 : SampleResource::kWeaves[m.weave].passes; }
};

// Adds the modes, their command blocks and MW units to the sample engine model (after its colour
// modes are in place, which they copy).
void add_pass_form_modes(ModelDesc &m);

// What the printer knows of a split mode's staggered rows, for the stream decoder.
std::map<uint8_t, InterleavedRow> pass_form_rows(const SamplePassForms::Mode &m);

} // namespace qrtest

#endif
