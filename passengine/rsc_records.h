// Records the model-resource parser fills for the engine's modules.  They are
// internal (never cross the library boundary); every table is an owned copy
// allocated through the engine's services.
#ifndef QRELL_PASSENGINE_RSC_RECORDS_H
#define QRELL_PASSENGINE_RSC_RECORDS_H

#include <cstdint>

#include "irac.h"

namespace irac {

struct MaskMatrixExtra {
    int16_t row_bytes;
    uint8_t matrix; // threshold-matrix number
    int8_t step;    // rows moved down after every matrix-width pixels
};

struct MaskSetExtra {
    int16_t row_bytes;
    uint8_t set; // pattern-set number
};

struct MaskDef {
    int16_t mask_kind;
    int16_t value_count;
    int16_t *values;               // null unless (mask_kind & 0x420C) == 0 and count > 0
    MaskMatrixExtra *matrix_extra; // mask_kind bit 6
    int16_t *range_extra;          // three values, mask_kind bit 14
    MaskSetExtra *set_extra;       // mask_kind bit 9
};

struct ThresholdMatrix {
    int8_t width;
    int8_t height;
    uint8_t *thresholds; // width * height
};

struct PatternSet {
    int8_t period;
    int16_t row_count;
    uint8_t *rows;  // period * row_count
    uint8_t *extra; // row_count bytes, or null
};

struct HshiftPassTable {
    int16_t number;
    int16_t count;        // modulus of the pass number, at least 1
    int16_t *pass_counts; // count
    int16_t *positions;   // count * overlap_count
};

struct ColourMonoParams {
    int32_t values[3];
    int16_t value;
    int16_t count;
    uint8_t *bytes;
};

struct SplitTable {
    uint8_t value;
    int16_t split_count; // at least 1
    uint8_t *codes;      // head_count * nozzle_line_count * split_count
    int16_t slot_columns[32];
};

struct ArcTable {
    int16_t denominator;
    int16_t count;
    int16_t *corrections;
};

struct LineSharingTable {
    int16_t value;
    int16_t count;
    uint8_t *mapped_codes;
    uint8_t *plane_codes;
    int16_t *nozzle_shifts;
};

struct ColourRemap {
    int16_t count;
    int8_t *input;
    int8_t *output;
};

// The loss-nozzle compensation's resource records, loaded by its own loaders
// while the model resource is read.
struct CmsUnitTable;
struct PmcResource;
struct LncBlock {
    CmsUnitTable *mask_strength; // second unit section (mode flag bit 21)
    PmcResource *complement;     // model section (presence bit 10) and first unit section (bit 19)
};

struct MleResourceData;

struct IcmResourceData {
    int16_t horizontal_resolution;
    int16_t vertical_resolution;
    int16_t bits_per_dot;
    int16_t repeat_period;
    int16_t margin_unit;
    int32_t ignore_top;
    int32_t ignore_bottom;
    const MleResourceData *head_info;
    int16_t mask_def_count;
    MaskDef *mask_defs;
    int16_t grad_level_pattern_count;
    uint32_t *grad_level_patterns;
    int16_t rot_pattern_64_count;
    uint32_t *rot_pattern_64;
    int16_t rot_pattern_32_count;
    uint32_t *rot_pattern_32;
    int16_t rot_table_64_count;
    uint8_t *rot_table_64;
    int16_t rot_table_32_count;
    uint8_t *rot_table_32;
    int16_t threshold_matrix_count;
    ThresholdMatrix *threshold_matrices;
    int16_t pattern_set_count;
    PatternSet *pattern_sets;
    int16_t grad_variant_offset_count;
    int8_t *grad_variant_offsets;
    int16_t hshift_table_count;
    int8_t *hshift_table;
    int16_t rank_value_count;
    uint8_t *rank_values;
    int16_t colour_value_count;
    uint8_t *colour_values;
    HshiftPassTable *hshift_pass_table;
    ColourMonoParams *colour_mono_params;
    SplitTable *split_table;
    ArcTable *arc_table;
    int32_t blank_skip_values[2];
    uint8_t *similar4_table; // 8 bytes
    int16_t pol_colour_count;
    uint8_t *pol_colours;
    uint8_t multi_block_switch;
    uint32_t head_height;
    int16_t ink_change_count;
    uint8_t *ink_change_input;
    uint8_t *ink_change_output;
    uint32_t mode_flags;
    int16_t overlap_count;
    const LineSharingTable *line_sharing_table; // not owned
    int16_t pol_index_count;
    int16_t *pol_index_table;
    IRACS_USE_HEAD use_head;
    LncBlock *lnc_block;
    uint8_t stacked_ht_flag;
};

// A nozzle range [first, end) of one step of a layer.
struct MwRange {
    int16_t first;
    int16_t end;
};

struct MwLayer {
    int16_t kind;
    int32_t first_top;
    int32_t last_top;
    int16_t step_count;
    int16_t *feeds;
    MwRange *ranges; // one per step
    int16_t hpos_count;
    int16_t *hpos;
    int16_t hpos2_count;
    int16_t *hpos2;
    int16_t mask_index_given;
    int16_t *mask_index;
    int16_t step_start;
    int16_t hpos_start;
    int16_t hpos2_start;
    int16_t cycle_feed;
};

struct PhaseTable4 {
    int16_t rows;
    int16_t *span;
    int16_t *relative;
    int16_t *offset;
    int16_t *phase;
};

struct PhaseTable3 {
    int16_t rows;
    int16_t *span;
    int16_t *offset;
    int16_t *phase;
};

struct MwUnit {
    int16_t pitch; // at least 1
    int16_t top_offset;
    int32_t layer_count;
    MwLayer *layers;
    int16_t tail_count;
    int16_t *tail_values;
    uint16_t unit_flags;
    uint16_t unit_flags2;
    int32_t null_pass_count;
    int16_t *null_pass_kinds;
    int32_t *null_pass_numbers;
    int32_t ftrans_null_count;
    int32_t footer_null_count;
    int16_t feed_bias;
    int16_t ftrans_steps;
    PhaseTable4 footer;
    PhaseTable4 ftrans;
    PhaseTable3 mw_sw;
};

struct MleResourceData {
    int16_t nozzle_line_count;
    uint8_t *nozzle_line_codes;
    int16_t mw_unit_index[4];
    int16_t mw_unit_count;
    MwUnit *mw_units;
    int16_t head_count;
    int16_t total_line_count;
    int16_t *head_nozzles;
    int16_t *head_overlap;
    int16_t *line_column;
    int16_t margin_top;
    int16_t margin_bottom;
    int16_t *nozzle_offset;
    int16_t margin_unit;
    int16_t vertical_resolution;
    int16_t repeat_period;
    int32_t head_top_position;
    int16_t head_top_mode;
    uint8_t head_column_correction_enable;
    uint8_t similar4_flag;
    int32_t auto_bottom_range;
    int32_t fixed_bottom;
    LineSharingTable *line_sharing_table;
    uint8_t positioning_enable;
    uint8_t positioning_kind;
    int32_t mode_flags2;
    uint32_t mode_flags;
    int32_t mask_switch_position;
    int32_t mask_switch_mode;
    int32_t mask_switch_offset;
    int32_t minimum_length;
    int32_t prebuffer_raster_position;
    int16_t overlap_count; // sub-rasters of a line: a pass's horizontal offset is 1 to this
};

struct EscResourceData {
    uint8_t dot_size;
    uint32_t m_parameter;
    int16_t f_length; // 0 to 256
    uint8_t f_bytes[256];
    int16_t base_resolution;
    int16_t horizontal_divisor; // base_resolution / divisor is 1 to 255
    int16_t vertical_divisor;   // the same
    int8_t compression;
    uint8_t bits_per_dot;
    ColourRemap *colour_remap;
    uint16_t command_flags;
};

struct RbmResourceData {
    int16_t horizontal_resolution;
    int16_t bits_per_dot;
    int16_t overlap_count;
    int16_t pass_horizontal_resolution;
};

// Version gates of the model resource, from the container's versions A and B.
inline bool geometry_gate(int a, int b)
{
    return (a == 1 && b > 2) || a > 1;
}
inline bool wide_key_gate(int a, int b)
{
    return (a == 1 && b > 1) || a > 1;
}
inline bool unit_flag_gate(int a, int b)
{
    return (a == 1 && b > 3) || a > 1;
}

} // namespace irac

#endif
