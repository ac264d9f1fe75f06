// The halftone front's page record: 70 words built by the job object at every page start and read
// by the band driver's construction and page reset.
#ifndef QRELL_CORE_HT_INIT_STRUCT_H
#define QRELL_CORE_HT_INIT_STRUCT_H

#include <cstdint>

#include "qrell_records.h"

class CBRS;
class CEncodeBuffer;
class CMWCmd;
class COutModule;
class CPRCL3V1;
class CTolviBuffer;
class CTolviSpooler;
class CZRKDLL;

constexpr int HTINIT_DUTY_ENTRIES = 12;

struct tagHTINITSTRUCT {
    int32_t input_format; // 54 arrives as 104
    int32_t colour_type;
    int32_t page_width;
    int32_t page_length;
    int32_t media_index;
    int32_t mw_flag;
    int32_t sp_flag;
    int32_t flip_h;
    int32_t flip_v;
    int32_t halftone_subtype;
    int32_t output_bits;
    int32_t pixel_layout;
    int32_t attribute_mode;
    int32_t attribute_flags;
    CTolviBuffer *buffer;
    tagHTSTRUCT3_5 *page;
    CZRKDLL *zrk_dll;
    COutModule *output; // the raster back end's CMWOutput; null on the other back ends
    int32_t grey_plane_mode;
    int32_t duty_present;
    int32_t duty[HTINIT_DUTY_ENTRIES]; // 1/1024
    void *reserved;
    tagRECT border; // printer lines and dots; -1 where there is none
    int32_t border_flags;
    int32_t attribute_select_a;
    int32_t attribute_select_b;
    int32_t empty_band_mode;
    const char *resource_file;
    int32_t trim_x;
    int32_t trim_y;
    CBRS *correction;
    void *library_context;
    int32_t rsc_11029;
    int32_t rsc_11030;
    int32_t lines_per_call;
    int32_t raster_lines;
    CTolviSpooler *spooler;
    CPRCL3V1 *builder;
    CEncodeBuffer *encoder;
    tagPOINT src_resolution;
    tagPOINT prt_resolution;
    int32_t grey_binarise;
    int32_t top_skip_mode;
    int32_t upper_skip;
    CMWCmd *command_generator;
    void *ims_calibration;
    void *raster_slut;
    int32_t raster_slut_size;
    void *ims_slut;
    int32_t ims_slut_size;
    int32_t sub_step;
    int32_t sixteen_bit;
    const void *cid_calibration;
    uint32_t engine_key;
};

#if defined(__i386__)
static_assert(sizeof(tagHTINITSTRUCT) == 70 * 4, "tagHTINITSTRUCT is 70 words");
#endif

#endif
