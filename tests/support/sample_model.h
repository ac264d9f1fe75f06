// The sample model resource file: one container with everything the library reads about the
// sample printer model, written from readable data. It holds
//   - the linked tables (type 3000) of sample_model_links, which resolve the print modes;
//   - the raster engine's model resource (type 4000, entry 256), one mode and command block for
//     every print-mode key the linked tables can answer;
//   - the halftone library's resources (type 2000, entry = library id + 100): the print-mode
//     index table with one row per print mode and resolution, one LUT, SML and rate resource,
//     the dither switch, matrix and offset resources, and the correction-mode configuration.
// The three kinds must agree with each other; every value they share is named in SampleResource
// (or in SampleModel, where the linked tables name it), and the builder takes it from there.
// The eight-ink colour mode's values and resources are in sample_model_8ink.h.
// The horizontal-pass mode (sample_model_hpass.h), which the linked tables do not name, is a
// further mode of the engine model, and so are the pass-output forms' modes (sample_model_passforms.h).
#ifndef QRELL_TEST_SUPPORT_SAMPLE_MODEL_H
#define QRELL_TEST_SUPPORT_SAMPLE_MODEL_H

#include <cstdint>
#include <string>
#include <vector>

#include "qrell_records.h"
#include "support/byte_writer.h"
#include "support/model_resource_writer.h"
#include "support/sample_model_links.h"

namespace qrtest {

struct SampleResource {
    // Container entries.
    static constexpr uint16_t kEngineType = 4000;
    static constexpr uint16_t kEngineModelEntry = 256;
    static constexpr uint16_t kEngineStreamEntry = 768;
    static constexpr uint16_t kHalftoneLibraryType = 2000;
    static constexpr uint16_t kHalftoneLibraryEntryBase = 100; // entry = library id + 100
    static constexpr int kIndexTableId = 0;                    // always library id 0
    static constexpr int kLutId = 1;                           // "CMM-ID" of every row
    // The halftone library's dot-size and dither resources, shared by every row.
    static constexpr int kSmlId = 2;          // "SMB-ID"
    static constexpr int kRateId = 3;         // "INK-ID"
    static constexpr int kDitherSwitchId = 4; // "ubec_dither"
    static constexpr int kDitherOffsetId = 5; // "ubec_vinfo"
    static constexpr int kDitherMatrixId = 6; // the one threshold matrix the switch names
    // The correction-mode configuration resource has a fixed id; the library asks for it on
    // every job.
    static constexpr int kCorrectionConfigId = 991;

    // Printer resolutions of the model and the engine key byte 1 the linked tables give each.
    struct Resolution {
        int x, y;
        int engine_key_1;
        int media_code;   // the host API's media code that selects it
        uint32_t mw_type; // the print structure's mode bits for that code, high speed on
    };
    static constexpr Resolution kResolutions[] = {
        {600, 600, 0, 12, QR_MWT_HS}, {600, 1200, 1, 13, QR_MWT_HS}, {1200, 1200, 2, 14, QR_MWT_MW | QR_MWT_HS}};
    static constexpr int kHighSpeedValues[] = {0, 1}; // engine key byte 2

    // The two print modes. Their planes carry the halftone library's ink codes of the colour set
    // (its black placeholder 0 becomes kBlackInkCode).
    struct Mode {
        bool colour;
        int prt_format; // what the host API asks for
        int engine_key_0;
        int colour_set; // halftone library colour-set id (the linked tables' colour type)
        int planes;
        uint8_t halftone_inks[4];
    };
    static constexpr Mode kModes[] = {
        {true,
         101,
         SampleModel::kEngineKeyColour,
         SampleModel::kColourTypeColour,
         SampleModel::kColourPlanes,
         {1, 2, 3, 0}},
        {false, 0, SampleModel::kEngineKeyBlack, SampleModel::kColourTypeBlack, 1, {0}},
    };
    // The head's nozzle lines (every mode uses the same head; the black mode inks only one line)
    // and the engine's ink-change table from halftone ink codes to the lines' printer codes.
    static constexpr int kNozzleLines = 4;
    static constexpr uint8_t kLineCodes[kNozzleLines] = {1, 2, 3, 0};
    struct InkChange {
        uint8_t halftone_ink, printer_code;
    };
    static constexpr InkChange kInkChange[] = {{1, 1}, {2, 2}, {3, 3}, {0, 0}};
    static constexpr int kBlackInkCode = 0; // the index table's "ink_set"
    // Stream mode: rasters per unit and the compression byte (minimum run 2,
    // the plus coder); its ink-code map is kInkChange, with each code also in
    // its second-layer form (bit 0x80) for the layered ink-code query.
    static constexpr uint32_t kStreamUnitLines = 16;
    static constexpr int8_t kStreamCompression = 2;
    static constexpr uint8_t kStreamLayerBit = 0x80;
    // Loss-nozzle compensation: every mode carries its sections (switched
    // off, they change nothing).  Mask-strength thresholds and types.
    static constexpr uint8_t kMaskStrengthThresholds[] = {0, 64, 128};
    static constexpr uint8_t kMaskStrengthTypes[] = {1, 2, 3};
    static constexpr uint8_t kComplementUnitValue = 1;

    // The index table's name lists: a request's halftone type, media index and document type are
    // positions in these lists.
    static constexpr const char *kHalftoneNames[] = {"HT0", "HT1", "HT2", "Dither", "HT4", "AllEDOnly", "HybridED"};
    // The index table's halftone types: the print modes' ordered dither, and hybrid error diffusion
    // with either filter set on the same resources, which the host's error-diffusion choices
    // (SampleModel::kModeHalftones, the CAD media) and the halftone tests and benchmarks ask for.
    static constexpr int kIndexHalftoneTypes[] = {SampleModel::kHalftoneType, 5, 6};
    static constexpr const char *kMediaNames[] = {"Plain"};
    static constexpr const char *kColourDocTypes[] = {"ColourDoc"};
    static constexpr const char *kMonoDocTypes[] = {"MonoDoc"};
    static constexpr int kDocType = 0; // the document type of a page without colour correction
    static constexpr int kSubType = 0; // the linked tables' halftone sub-type

    // Raster engine geometry: one head.
    static constexpr int kHeadNozzles = 180;

    // Pass schedules (MW units), one per resolution and speed: `passes`-pass interleaving with
    // `passes` rasters between nozzles, each raster printed by one nozzle, or, with an overlap of
    // k nozzles, the last k nozzles of a pass and the first k of the next pass of the same raster
    // class sharing their rasters through the two complementary masks of mask index 0. The feed
    // cycle advances the head by passes x (nozzles - overlap) and its partial sums reach every
    // raster class modulo `passes` once, so the weave repeats with every raster covered.
    // The overlap rows of an overlapping weave share their rasters through one pass mask; each
    // weave shows a different kind of mask (none without overlap).
    enum class Mask { none, alternate_dots, ordered_dither, rotated_bytes };
    struct Weave {
        int passes;
        int overlap;
        int16_t feeds[4]; // `passes` feeds
        Mask mask;
    };
    static constexpr Weave kWeaves[] = {
        {1, 0, {180}, Mask::none},                         // 600 x 600, high speed
        {1, 4, {176}, Mask::alternate_dots},               // 600 x 600
        {2, 0, {181, 179}, Mask::none},                    // 600 x 1200, high speed
        {2, 4, {177, 175}, Mask::ordered_dither},          // 600 x 1200
        {4, 0, {181, 181, 181, 177}, Mask::none},          // 1200 x 1200, high speed
        {4, 4, {177, 177, 177, 173}, Mask::rotated_bytes}, // 1200 x 1200
    };
    // The rasters a pass of the weave spans: the engine's raster ring holds as many.
    static constexpr int head_span(const Weave &w) { return (kHeadNozzles - 1) * w.passes + 1; }
    static constexpr int weave_of(int resolution_index, int high_speed)
    {
        return 2 * resolution_index + (high_speed ? 0 : 1);
    }
    static constexpr uint32_t weave_unit_key(int weave) { return uint32_t(weave) + 1; }
    static constexpr int kPaperSources[] = {1, 3}; // 3: top margin enabled
    static constexpr int kBaseResolution = 1200;   // the unit of ESC ( D, per inch
    // Where the head's first nozzle stands before the first pass of a page (rasters from the page
    // top, every mode and paper source alike): above the first pass of every weave and variant, so
    // that every feed of a page moves the paper forward. A decoder of a page starts there.
    static constexpr int32_t kHeadTopPosition = -600;
    // The shortest page (rasters) the engine accepts when a page is shortened at its end.
    static constexpr int kMinimumPageLength = 1;

    // The packed engine print-mode key: bytes 0 to 3.
    static constexpr uint32_t engine_key(int b0, int b1, int b2, int b3 = 0)
    {
        return uint32_t(b0 & 0xFF) | uint32_t(b1 & 0xFF) << 8 | uint32_t(b2 & 0xFF) << 16 | uint32_t(b3 & 0xFF) << 24;
    }
};

// The whole container, and its parts as they are stored in it.
Bytes sample_model_resource();
// The container with other linked tables in place of the sample's.
Bytes sample_model_resource(const LinkTableSet &links);
// The container with other linked tables and another engine model in place of the sample's.
Bytes sample_model_resource(const LinkTableSet &links, const Bytes &engine_model);
// A file of the whole sample model whose halftone options set dot scale 1 or 2 (item 12850), made
// once for the test program.
const std::string &sample_model_file_at_dot_scale(int dot_scale);
Bytes sample_engine_model();
// The stream-mode resource (engine resource 768).
Bytes sample_stream_resource();
// The engine model's description, for tests that vary one value of it.
// The compensation sections' description, and the model without them.
LossNozzleModelDesc sample_loss_nozzle_model();
ModelDesc sample_engine_model_desc_without_compensation();
ModelDesc sample_engine_model_desc();
// The engine model whose weave 1 has an overlap-priority layer (kind 13) from raster 3000 to 3700,
// printing its nozzles 60 to 70 through the first mask alone: the rasters it prints lose dots.
ModelDesc sample_late_layer_model_desc();
// The engine model whose weave 1 has a layer (kind 14) of one pass that the schedule puts at the
// end of its normal passes, printing nozzles 60 to 70 through the second mask alone: a sheet whose
// length leaves those nozzles' rasters of that pass on the page loses dots there (lengths of 57 to
// 172 past a multiple of the weave's feed of 176 rasters, such as 2000), one whose end lies above
// them prints every dot once (such as 1950 and 6000).
ModelDesc sample_end_layer_model_desc();
Bytes sample_index_table();
Bytes sample_lut_resource();
// The halftone library's dot-size rates, ink gains and dither resources.
Bytes sample_sml_resource();
Bytes sample_rate_resource();
Bytes sample_dither_switch();
Bytes sample_dither_matrix();
Bytes sample_dither_offset();
// The correction-mode configuration: no print mode of the sample model takes per-dot-size
// corrections, so it names no modes and every lookup in it finds none.
Bytes sample_correction_config();
// The same resources for other ink lists (the eight-ink mode's).
Bytes sample_sml_resource_for(const std::vector<int> &ink_codes);
Bytes sample_rate_resource_for(const std::vector<int> &ink_codes);
Bytes sample_dither_switch_for(int inks);
Bytes sample_dither_offset_for(int inks);

// The print structure the host API makes for a sample mode at one resolution (medium of media
// type 1, paper 9), for tests that resolve the print mode through the linked tables.
tagPRTSTRUCT3_12 sample_print_struct(const SampleResource::Mode &mode, const SampleResource::Resolution &res,
                                     bool high_speed, tagMEDIAOPT_8 *media);

// The printer code of each plane of a mode (through the ink-change table): the colour a decoder
// places the plane's dots in.
inline std::vector<uint8_t> sample_plane_codes(const SampleResource::Mode &mode)
{
    std::vector<uint8_t> codes(size_t(mode.planes));
    for (int p = 0; p < mode.planes; ++p)
        for (const SampleResource::InkChange &ic : SampleResource::kInkChange)
            if (ic.halftone_ink == mode.halftone_inks[p]) codes[size_t(p)] = ic.printer_code;
    return codes;
}

} // namespace qrtest

#endif
