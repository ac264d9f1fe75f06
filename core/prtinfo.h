// The resolved print mode: what the print-mode model makes of the job's print structure and the
// model's linked tables. Plain data without pointers; the job object reads it and every command
// generator keeps a byte copy. 16-bit fields are signed unless declared unsigned; -1 in a field
// read from the tables means the model gives no value (for the gate words: the command is not sent).
#ifndef QRELL_CORE_PRTINFO_H
#define QRELL_CORE_PRTINFO_H

#include <cstddef>
#include <cstdint>

#include "qrell_records.h"

constexpr int PRTINFO_MW_TYPE_BITS = 19;
constexpr int PRTINFO_EX_OPTION_BITS = 32;
constexpr int PRTINFO_EX_OPTION2_BITS = 4;
constexpr int PRTINFO_SN04_SIZE = 300; // bytes of the SN04 block, checksum included
constexpr int PRTINFO_MECH_SEQ_ENTRIES = 16;
constexpr int PRTINFO_DRY_TIME_ENTRIES = 16;
constexpr int PRTINFO_USER_SETTINGS_ENTRIES = 16;
constexpr int PRTINFO_CUSTOM_MODE_SIZE = 8;
constexpr int PRTINFO_DATA_PROC_SIZE = 9;
constexpr int PRTINFO_DOT_COLOUR_ENTRIES = 16;
constexpr int PRTINFO_INK_WEIGHT_INKS = 16;
constexpr int PRTINFO_DOT_SIZES = 3; // small, medium, large
constexpr int PRTINFO_GATE_WORDS = 38;

// Paper-feed adjustment values (keys 24000-24003).
struct tagPRTADJUSTFEED {
    uint8_t rsc_24000;
    int16_t rsc_24001;
    int16_t rsc_24002;
    uint8_t rsc_24003;
};

// Extended paper-feed adjustment values (keys 24100-24105).
struct tagPRTADJUSTFEEDEX {
    uint8_t rsc_24100;
    uint8_t rsc_24101;
    int16_t rsc_24102;
    int16_t rsc_24103;
    uint8_t rsc_24104;
    uint8_t rsc_24105;
};

// One step of the mechanical sequence.
struct tagPRTMECHSEQ {
    int16_t code;
    int16_t value;
};

// One drying-time setting.
struct tagPRTDRYTIME {
    int16_t kind;
    int16_t time;
};

// One user setting.
struct tagPRTUSERSETTING {
    int16_t index;
    int16_t value;
};

struct tagPRTINFOSTRUCT {
    int32_t num_planes;
    int32_t info_valid;
    int32_t mw_type_bit[PRTINFO_MW_TYPE_BITS];       // bit i of mw_type, 0 or 1
    int32_t ex_option_bit[PRTINFO_EX_OPTION_BITS];   // bit i of ex_option, 0 or 1
    int32_t ex_option2_bit[PRTINFO_EX_OPTION2_BITS]; // bit i of ex_option2, 0 or 1
    int32_t tray_279;
    int32_t mode_resolved;
    int32_t mw_single;
    int32_t media_index; // the halftone library's media index
    int32_t rsc_10001;
    int16_t paper_thick_lo;
    int16_t paper_thick_hi;
    int16_t rsc_10004;
    int32_t rsc_10005;
    int32_t rsc_10100;
    int32_t top_margin_enable;
    int32_t rsc_10102;
    int16_t rsc_11000;
    int16_t rsc_11001;
    uint16_t cmd_flags_a; // Fa
    uint16_t cmd_flags_b; // Fb
    uint32_t cmd_flags_c; // Fc
    int16_t rsc_11010;
    int16_t rsc_11011;
    int16_t rsc_11012;
    int16_t rsc_11013;
    int16_t halftone_subtype;
    int16_t output_bits;
    int16_t colour_type_alt;
    int16_t mono_mode;
    int32_t pixel_shift_enable;
    int16_t rsc_11019;
    int16_t rsc_11020;
    int16_t rsc_11021;
    int32_t hres_double;
    int16_t engine_key_0; // the four bytes of the raster engine's print-mode key
    int16_t engine_key_1;
    int16_t engine_key_2;
    int16_t engine_key_3;
    int16_t hres_multiplier;
    int16_t rsc_11027;
    int16_t rsc_11028;
    int16_t rsc_11029;
    int16_t rsc_11030;
    int16_t plane_count_key;
    int16_t rsc_11032;
    int16_t halftone_type_override;
    int16_t colour_correction_override;
    int32_t rsc_11038;
    int16_t pixel_layout;
    int16_t attribute_mode;
    int16_t attribute_flags;
    tagRECT border_margin; // in source dots
    int32_t sn04_code;
    int32_t colour_mode; // 0 monochrome format, 1 colour, 2 monochrome photo
    int32_t media_id;
    int32_t paper_id;
    int32_t rsc_20001;
    int32_t rsc_20002;
    int32_t rsc_20003;
    int32_t bin_id;
    int32_t rsc_12602;
    int16_t sn04_length; // bytes of sn04_data in use, checksum included
    uint8_t sn04_data[PRTINFO_SN04_SIZE];
    uint8_t reserved[6];
    tagPRTADJUSTFEED adjust_feed;
    tagPRTADJUSTFEEDEX adjust_feed_ex;
    tagPRTMECHSEQ mech_seq[PRTINFO_MECH_SEQ_ENTRIES];
    tagPRTDRYTIME dry_time[PRTINFO_DRY_TIME_ENTRIES];
    int16_t paper_path;
    int16_t paper_path_value;
    int32_t trim_banner;
    int32_t custom_mode_length;
    uint8_t custom_mode[PRTINFO_CUSTOM_MODE_SIZE];
    int16_t ink_value;
    tagPRTUSERSETTING user_settings[PRTINFO_USER_SETTINGS_ENTRIES];
    int32_t rsc_12100;
    int32_t one_head_feed;
    int32_t rsc_12103;
    int32_t margin_unit; // dots per inch the border margins are given in
    uint8_t data_proc[PRTINFO_DATA_PROC_SIZE];
    int32_t rsc_10103;
    int32_t us0_suppress;
    int32_t dot_colour_count;
    int16_t dot_colour_index[PRTINFO_DOT_COLOUR_ENTRIES]; // 1-based ink index per printer colour
    int16_t dot_scale;
    int32_t ink_weight[PRTINFO_INK_WEIGHT_INKS][PRTINFO_DOT_SIZES];
    int32_t cl_flag;
    int32_t upper_skip;
    int32_t top_margin_adjust;
    int32_t top_margin_base;   // tenths of a millimetre
    int32_t page_length_extra; // source lines
    int32_t page_length_extra_next;
    int32_t closing_band;
    // Gate words of the command generators, in this order.
    int16_t paper_thick_mode;
    int16_t duplex_mode;
    int16_t media_id_gate;
    int16_t jx_gate_01;
    int16_t jx_gate_02;
    int16_t jx_gate_0f;
    int16_t jx_gate_08;
    int16_t jx_gate_20;
    int16_t jx_gate_0c;
    int16_t jx_gate_0d;
    int16_t jx_gate_18;
    int16_t jx_gate_17;
    int16_t jx_gate_19;
    int16_t jx_gate_pages;
    int16_t jx_gate_dots;
    int16_t jx_gate_length;
    int16_t jx_gate_2b;
    int16_t mech_gate_01;
    int16_t mech_gate_08;
    int16_t mech_gate_04;
    int16_t mech_gate_05;
    int16_t mech_gate_82;
    int16_t mech_gate_84;
    int16_t mech_gate_85;
    int16_t mech_gate_89;
    int16_t mech_gate_8f;
    int16_t sn06_gate;
    int16_t sn07_gate;
    int16_t sn09_gate;
    int16_t dry_gate_0;
    int16_t dry_gate_1;
    int16_t dry_gate_64;
    int16_t dry_gate_65;
    int16_t user_media_gate;
    int16_t psize_gate_start;
    int16_t psize_gate_page;
    int16_t plength_gate;
    int16_t plength_gate_end;
    // Back-end class selection.
    int16_t prcl2_class;
    int16_t prcl3_class;
    int16_t pgcl_class;
    int16_t compression;
    int16_t builder_variant;
    // Per page.
    int16_t page_colour_correction;
    int16_t page_halftone_type;
    int16_t image_type;
    int16_t rsc_12245;
    int16_t user_media_sub;
};

// The record holds no pointers, so its layout is the same on every platform; the debug record
// and the command generators' copies rely on it.
static_assert(sizeof(tagPRTINFOSTRUCT) == 1340, "tagPRTINFOSTRUCT is 1340 bytes");
static_assert(offsetof(tagPRTINFOSTRUCT, mw_type_bit) == 8);
static_assert(offsetof(tagPRTINFOSTRUCT, tray_279) == 228);
static_assert(offsetof(tagPRTINFOSTRUCT, cmd_flags_c) == 280);
static_assert(offsetof(tagPRTINFOSTRUCT, border_margin) == 356);
static_assert(offsetof(tagPRTINFOSTRUCT, sn04_data) == 410);
static_assert(offsetof(tagPRTINFOSTRUCT, adjust_feed) == 716);
static_assert(offsetof(tagPRTINFOSTRUCT, mech_seq) == 732);
static_assert(offsetof(tagPRTINFOSTRUCT, ink_weight) == 1024);
static_assert(offsetof(tagPRTINFOSTRUCT, paper_thick_mode) == 1244);
static_assert(offsetof(tagPRTINFOSTRUCT, prcl2_class) == 1320);

#endif
