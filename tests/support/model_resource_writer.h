// Writes the raster pass engine's model resource (engine resource 256) from a
// readable description, in its decoded container form (method byte 0).  Every
// count, block length, directory offset and the container's payload length are
// computed here; the broken variants of the tests are made by a few explicit
// knobs (a stored block length off by some bytes, a truncated container).
#ifndef QRELL_TEST_SUPPORT_MODEL_RESOURCE_WRITER_H
#define QRELL_TEST_SUPPORT_MODEL_RESOURCE_WRITER_H

#include <array>
#include <optional>
#include <cstdint>
#include <utility>
#include <vector>

#include "support/byte_writer.h"

namespace qrtest {

struct MaskDefDesc {
    int16_t kind = 0;
    std::vector<int16_t> values;        // written when (kind & 0x420C) == 0
    std::optional<int16_t> value_count; // default: values.size()
    int16_t matrix_value = 0;           // kind bit 6
    uint8_t matrix_a = 0;
    int8_t matrix_b = 0;            // signed row step
    std::array<int16_t, 3> range{}; // kind bit 14
    int16_t set_value = 0;          // kind bit 9
    uint8_t set_b = 0;
};

struct PerSourceDesc {
    int32_t head_top_position = 0;
    int8_t head_top_mode = 0;
    int32_t ignore_top = 0;
    int32_t ignore_bottom = 0;
    int32_t minimum_length = 0;
    int32_t prebuffer_raster_position = 0;
    uint32_t mode_flags = 0;
    int32_t mask_switch_position = 0;
    int32_t mask_switch_mode = 0;
    int32_t mask_switch_offset = 0;
    // One reference per set bit of the schedule variant mask, in bit order.
    std::vector<std::pair<uint32_t, uint32_t>> unit_refs;
};

struct ModeDesc {
    uint32_t key = 0;
    int16_t horizontal_resolution = 360;
    int16_t vertical_resolution = 360;
    int16_t bits_per_dot = 1;
    int16_t repeat_period = 1;
    int16_t overlap_count = 1;
    int32_t mode_flags2 = 0;
    std::vector<MaskDefDesc> mask_defs;
    Bytes colour_values;
    int16_t nozzle_lines = 1; // L, nozzle lines per head
    uint16_t paper_mask = 0x02;
    uint16_t variant_mask = 0;
    int16_t pol_index_count = 0;
    int32_t fixed_bottom = 0;
    std::array<int32_t, 2> blank_skip{};
    std::vector<PerSourceDesc> sources{PerSourceDesc{}}; // one per set bit of paper_mask
    Bytes pol_colours;                                   // L codes, then L * (H - 1) unless mode flag bit 9
    std::vector<int16_t> nozzle_offset;                  // L
    Bytes similar4{0, 0, 0, 0, 0, 0, 0, 0};
    int16_t hshift_number = 0;
    std::vector<int16_t> hshift_counts, hshift_positions;
    std::array<int32_t, 3> mono_values{};
    int16_t mono_value = 0;
    Bytes mono_bytes;
    uint8_t split_value = 0;
    int16_t split_count = 1;
    Bytes split_codes; // H * L * split_count
    int16_t arc_denominator = 360;
    std::vector<int16_t> arc_corrections;
    int16_t sharing_value = 0;
    Bytes sharing_mapped, sharing_plane;
    std::vector<int16_t> sharing_shifts;
    int16_t lht_layers = 0;                                        // K
    std::vector<std::vector<int16_t>> lht_boundaries, lht_indexes; // L arrays of K
    uint8_t lht_stacked = 0;
    int16_t sss_resolution = 0;
    std::vector<int16_t> sss_shifts;
    std::vector<std::vector<int16_t>> rls_areas;
    Bytes lnc_unit_first, lnc_unit_second; // raw sections, written as given
    uint8_t positioning_kind = 0;
    std::vector<int16_t> pol_index_table;
    std::vector<int8_t> use_head; // H
    int32_t length_adjust = 0;    // broken variant: stored block length off by this
};

struct LayerDesc {
    int16_t kind = 0;
    int32_t first_top = 0;
    int32_t last_top = 0;
    std::vector<int16_t> feeds;
    std::vector<std::pair<int16_t, int16_t>> ranges; // same count as feeds
    std::vector<int16_t> hpos, hpos2;
    std::vector<int16_t> mask_index; // given when not empty
};

struct PhaseDesc {
    std::vector<int16_t> span, relative, offset, phase; // relative unused for MW/SW
};

struct UnitDesc {
    uint32_t key1 = 0, key2 = 0;
    int16_t pitch = 1;
    int16_t top_offset = 0;
    uint16_t flags = 0, flags2 = 0;
    std::vector<std::pair<int16_t, int32_t>> null_passes; // {kind, pass number}
    std::vector<LayerDesc> layers;
    int16_t feed_bias = 0, ftrans_steps = 0;
    std::vector<int16_t> tail;
    PhaseDesc footer, ftrans, mw_sw;
};

struct CommandDesc {
    uint32_t key = 0;
    std::vector<uint32_t> head_height{180}; // one per supported paper source
    uint8_t dot_size = 0;
    uint32_t m_parameter = 0;
    int8_t compression = 1;
    Bytes f_bytes;
    int32_t f_length = -1; // -1: f_bytes.size()
    // ESC ( D: the unit, and the dots and nozzle rows per inch whose spacings it states in that
    // unit (360 dpi dots, nozzles one raster apart).
    int16_t base_resolution = 1440;
    int16_t horizontal_divisor = 360;
    int16_t vertical_divisor = 360;
    int16_t pass_horizontal_resolution = 360;
    uint16_t command_flags = 0; // bit 0 is set by the writer when a remap is given
    std::vector<int8_t> remap_in, remap_out;
};

struct ModelDesc {
    int16_t version_a = 1;
    int16_t version_b = 4;
    int16_t margin_unit = 360;
    int32_t auto_bottom_range = 0;
    int16_t margin_top = 0;
    int16_t margin_bottom = 0;
    std::vector<int16_t> head_nozzles{180};
    std::vector<int16_t> head_overlap; // H - 1
    std::vector<int16_t> line_column;  // N
    uint16_t geometry_flags = 0;
    int16_t yds_resolution = 0;
    std::vector<int16_t> head_columns, head_kinds; // N each
    uint16_t presence = 0;
    std::vector<uint32_t> grad_level_patterns, rot_pattern_64, rot_pattern_32;
    Bytes rot_table_64, rot_table_32, grad_variant_offsets, hshift_table;
    std::vector<std::pair<std::pair<int8_t, int8_t>, Bytes>> threshold_matrices;
    struct PatternSetDesc {
        uint8_t flag = 0;
        int8_t period = 0;
        Bytes rows;  // period * row_count
        Bytes extra; // row_count when flag bit 0
        int16_t row_count = 0;
    };
    std::vector<PatternSetDesc> pattern_sets;
    Bytes loss_nozzle_model; // raw section, written as given (presence bit 10)
    Bytes ink_change_input, ink_change_output;
    std::vector<ModeDesc> modes{ModeDesc{}};
    std::vector<UnitDesc> units;
    std::vector<CommandDesc> commands{CommandDesc{}};

    // The smallest model that parses: one head, one nozzle line, one mode and
    // one command block under key 0, paper source 1.
    static ModelDesc minimal();
};

// The loss-nozzle compensation's sections, as raw bytes for ModelDesc's
// loss_nozzle_model, lnc_unit_first and lnc_unit_second.  `gate`: the
// model's unit-flag gate (versions 1.4 and later), which changes the layout.
struct PmcSetDesc {
    int16_t rows_a = 0, cols_a = 0;
    std::vector<std::vector<int16_t>> tables_a; // rows_a * cols_a values each
    int16_t rows_b = 0, cols_b = 0;             // written only with tables A
    std::vector<std::vector<int16_t>> tables_b;
};
struct LossNozzleModelDesc {
    std::vector<PmcSetDesc> sets;
    bool has_table = true; // flags bit 0 (always present without the gate)
    int8_t width = 0;
    int16_t c = 0;
    uint8_t d = 1; // written under the gate only
    Bytes table;   // c * d * width bytes
};
Bytes write_loss_nozzle_model(const LossNozzleModelDesc &d, bool gate);
// First unit section: the unit value and the PMC kind per virtual nozzle.
Bytes write_lnc_unit_first(uint8_t unit_value, const Bytes &unit_table, bool gate);
// Second unit section: the mask-strength thresholds and types (none: flags bit 0 clear).
Bytes write_mask_strength_unit(const Bytes &thresholds, const Bytes &types);

// The stream-mode resource (engine resource 768), stored plain.
struct StreamResourceDesc {
    uint16_t format = 1;
    // Bytes 2 to 4 are not interpreted; byte 4 must not be 1, or the host's
    // fetch would take the resource for a coded container.
    std::array<uint8_t, 3> unread{0, 0, 0};
    uint32_t unit_lines = 8;
    int8_t compression = 1;
    std::vector<std::pair<int8_t, int8_t>> inks; // {input code, printer colour code}
    std::optional<int16_t> count;                // broken variants: the stored count (default: inks.size())
};

Bytes write_stream_resource(const StreamResourceDesc &d);

// The decoded container: header (method byte 0, payload length computed),
// payload magic, model sections.
Bytes write_model_resource(const ModelDesc &model);

// Payload length L as stored in container bytes 5 to 8 (b6 low, b8, b5, b7 high).
void patch_container_length(Bytes &container, uint32_t length);
// Cuts a container to `total` bytes and patches its length to match, as a
// decoder would hand a shorter payload over.
Bytes truncated_container(const Bytes &container, size_t total);

} // namespace qrtest

#endif
