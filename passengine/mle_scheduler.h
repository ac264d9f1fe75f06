// MLE: the pass scheduler.  One record per job; per page it maps the page's
// planes to nozzle lines, builds the page's schedule from the print mode's MW
// unit and walks its passes.
#ifndef QRELL_PASSENGINE_MLE_SCHEDULER_H
#define QRELL_PASSENGINE_MLE_SCHEDULER_H

#include "passengine/discharge_timing.h"
#include "passengine/irac_services.h"
#include "passengine/layered_halftone.h"
#include "passengine/nozzle_line_map.h"
#include "passengine/rsc_parser.h"
#include "passengine/rsc_records.h"
#include "passengine/vertical_correction.h"

namespace irac {

enum : int32_t {
    MLE_ERR_RECORD = 201,        // the record or the page planes block
    MLE_ERR_LAYER_COPY = 202,    // the private layer copy of a build
    MLE_ERR_BUILD_ALLOC = 203,   // any other allocation of a build
    MLE_ERR_HEAD_ENTRIES = 204,  // head_pass_entries
    MLE_ERR_HEAD_GEOMETRY = 205, // the other head geometry arrays
    MLE_ERR_NEXT_TABLE = 222,    // MLE_Next: the next pass's head table
    MLE_ERR_VORLANE_TABLE = 223, // MLE_ChangeVorlaneLogic: the head table after the rebuild
    MLE_ERR_CREATE_TABLE = 225,  // MLE_CreateSchedulingTable: the current pass's head table
    MLE_ERR_REBUILD_TABLE = 226, // MLE_MakeHeadTable
    MLE_ERR_NO_UNIT = 242,       // the variant has no MW unit
    MLE_ERR_LINE_CODE = 243,     // a used line's code is not a nozzle line of the mode
    MLE_ERR_NO_DUMMY_HEAD = 244, // footer tables needed without dummy-head passes
    MLE_ERR_ANCHOR = 246,        // a page-end anchor or a counting range is negative
    MLE_ERR_PHASE_TABLE = 247,   // a phase table the anchoring needs is empty
    MLE_ERR_FIXED_FTRANS = 248,  // fixed F-trans anchoring: step counts or feed sums
    // The unit or the head geometry cannot be walked: an empty step or offset
    // cycle, a step cycle that does not advance, a negative nozzle range, a
    // layer of a head the mode lacks, a phase row beyond its table, a missing
    // normal layer, heads beyond the 16-bit nozzle numbering, or counts and
    // positions beyond 32 bits.
    MLE_ERR_UNIT = 249,
    MLE_ERR_PLANES = 250,       // a page with no planes or more than 32
    MLE_ERR_SHIFT = 260,        // MLE_ChangeSpecification: shift beyond the current pass
    MLE_ERR_SHIFTED_PASS = 261, // the shifted pass lies outside the schedule or after the normal section
    MLE_ERR_RESPEC_TABLE = 262, // a head table after MLE_ChangeSpecification or MLE_ReCreateSchedulingTable
    MLE_ERR_LOOK_AHEAD = 957,   // MLE_GetHeadPosAfterPass: the head table of the pass looked at
};

// Nozzle codes of the head table.
enum : uint8_t {
    MLE_CODE_NONE = 0,
    MLE_CODE_WHOLE = 1,
    MLE_CODE_MASK_FIRST = 2,
    MLE_CODE_MASK_SECOND = 3,
    MLE_CODE_MWSW_PENDING = 5,
    MLE_CODE_MWSW_FIRST = 6,
    MLE_CODE_MWSW_SECOND = 7,
};

struct HeadPassEntry {
    int16_t hpos;
    int16_t hpos2;
    int16_t overlap_first;
    int16_t overlap_end;
};

struct OverlapRange {
    int16_t first;
    int16_t end;
};

// The current pass's nozzle by nozzle description.  The per-head geometry is
// made by the constructor, the per-nozzle arrays by every allocating build.
struct HeadTable {
    int32_t pass_head_top;
    HeadPassEntry *head_pass_entries; // per head
    int16_t **overlap_buffer;         // per head pair; null where the pair has no overlap
    OverlapRange *overlap_range;      // per head pair
    int16_t *head_first_nozzle;       // per head
    int16_t used_first;
    int16_t used_end;
    int16_t nozzle_shift;
    int16_t pol_parity;
    int32_t pol_pass_no;
    int32_t pol_pass_no2;
    int16_t *head_pol_count; // per head
    int32_t *nozzle_row;     // per nozzle
    int16_t *nozzle_head;
    int16_t *nozzle_mask;
    uint8_t *nozzle_code;
};

// End-of-page tables.
struct FtransEntry {
    int32_t top;
    int16_t first;
    int16_t normal_end;
    int16_t overlap_first;
    int16_t overlap_end;
    int8_t hpos;
    int8_t hpos2;
    int16_t mask; // -1: no overlap part
};

struct FooterEntry {
    int16_t first;
    int16_t end;
    int8_t hpos;
    int8_t hpos2;
};

struct DummyEntry {
    int16_t first;
    int16_t end;
    uint8_t hpos;
    uint8_t hpos2;
};

struct PositioningRecord {
    int8_t cycle_length;
    int16_t split_size;
    int16_t rest;
    uint8_t split_kind; // 2 or 3
    int32_t limit;
    int32_t limit_step;
    uint8_t *footer_flags; // one per footer pass
};

#if defined(__i386__)
static_assert(sizeof(FtransEntry) == 16, "F-trans entry");
static_assert(sizeof(FooterEntry) == 6, "footer entry");
static_assert(sizeof(DummyEntry) == 6, "dummy head entry");
#endif

// The page's schedule: the selected unit with its layers resolved for the page
// length, the section pass counts and the end-of-page tables.
struct Schedule {
    FtransEntry *ftrans_table;
    FooterEntry *footer_table;
    DummyEntry *dummy_head_table;
    MwLayer **dummy_head_layers;
    int32_t first_upper_passes;
    int32_t second_upper_passes;
    int32_t normal_passes;
    int32_t mwsw_passes;
    int32_t ftrans_passes;
    int32_t footer_passes;
    int32_t dummy_head_passes;
    // The last layer of exactly each of these kinds, null when absent.
    MwLayer *layer_0;
    MwLayer *layer_9;
    MwLayer *layer_1;
    MwLayer *layer_21;
    MwLayer *layer_3;
    MwLayer *layer_4;
    MwLayer *layer_6;
    MwLayer *layer_7;
    MwLayer *layer_10;
    MwLayer *layer_12;
    MwLayer *layer_2;
    MwUnit unit; // copy; its layers point at layer_array
    int16_t relative_feed_count;
    int16_t *relative_feeds;
    int16_t *private_feeds[3]; // footer, F-trans and F-trans overlap layers
    MwLayer *layer_array;
    int16_t nozzle_count;
    int32_t first_print_raster;
    int32_t end_print_raster;
    int16_t pass_cycle;
    int32_t page_length;
    PositioningRecord *positioning;
    int16_t dummy_head_count; // entries of dummy_head_layers
    int16_t nozzle_capacity;  // entries of the per-nozzle arrays (at least nozzle_count)
    int16_t variant;          // of the unit the schedule is built from
};

// Answer of the nozzle-info query for one head and one plane.
struct NozzleInfo {
    int16_t head;
    int16_t head_nozzles;
    int16_t upper_overlap_first;
    int16_t upper_overlap_end;
    int16_t lower_overlap_first;
    int16_t lower_overlap_end;
    int16_t pitch;
    int16_t hpos;
    int16_t hpos2;
    int16_t *upper_overlap_masks;
    int16_t *lower_overlap_masks;
    int16_t pol_parity;
    int32_t first_raster;
    int16_t first_nozzle;
    int16_t end_nozzle;
    int32_t *offsets;
    int16_t *heads;
    int16_t *masks;
    uint8_t *codes;
    const int16_t *lht_layers;
    const int16_t *lht_indexes;
    int16_t head_pol_count;
    uint8_t positioning_flag;
    uint8_t positioning_split_kind;
    int32_t positioning_value;
    int16_t yds_shift;
};

struct PagePlanes {
    int16_t count;
    uint8_t *codes;      // one printer colour code per plane
    int16_t *line_index; // per plane: its virtual nozzle array
};

// The feeds of each section, for the engine's feed-list value.
struct FeedListEntry {
    int32_t section; // 1 first upper, 2 second upper, 3 normal, 5 F-trans, 6 footer
    int32_t passes;
    int32_t length;
    int32_t *feeds;
    int32_t capacity; // values allocated
};

struct FeedList {
    int32_t count;
    FeedListEntry *entries;
    int32_t special_section; // 0, 5 or 6
    int32_t transition_feed;
};

constexpr int kMaxPlanes = 32;

struct MleScheduler {
    int16_t head_column_correction;
    const IracServices *services;
    int32_t bottom_end;
    MleResourceData *resource;
    int16_t used_line_count;
    int16_t used_line_rank[kMaxPlanes];
    int16_t used_line_offset[kMaxPlanes];
    int16_t lowest_used_line;
    int16_t upper_used_line;
    int16_t offset_floor;
    int16_t plane_count;
    int16_t plane_line[kMaxPlanes];
    int16_t plane_nozzle_shift[kMaxPlanes];
    int16_t highest_plane;
    int16_t lowest_plane;
    PagePlanes *page_planes;
    int32_t v_pos;
    int32_t pass_index;
    int32_t mw_change_position;
    Schedule schedule;
    HeadTable head_table;
    uint8_t *filtered_codes;
    NozzleInfo nozzle_info;
    FeedList *feed_list;
    LhtRecord *lht;
    YdsRecord *yds;
    NlmRecord *nlm;
    RlsRecord *rls;
    // The normal unit's layers print a raster twice as laid out from the unit alone (whole by two
    // passes, or whole beside a masked share): the page is refused unless its coverage walk shows
    // every dot printed once.
    bool layers_print_twice;
};

int32_t MLE_Constructor(MleScheduler **out, int16_t head_column_correction, const IracServices *services,
                        RscParser *parser);
void MLE_Destructor(MleScheduler *mle);
// Page tables for the page's planes; the head top before the first pass.
int32_t MLE_StartPage(MleScheduler *mle, int32_t page_length, int16_t plane_count, const uint8_t *codes, int32_t,
                      int32_t *head_top);
int32_t MLE_CalcHeadTopPosition(const MleScheduler *mle);
// Frees the page's schedule, selects the variant's unit and builds the
// schedule for the page length.
int32_t MLE_BuildSchedule(MleScheduler *mle, int32_t variant);
void MLE_EndPage(MleScheduler *mle);
int32_t MLE_TotalPasses(const MleScheduler *mle);
int32_t MLE_IsLastPass(const MleScheduler *mle);
int32_t MLE_GetVPos(const MleScheduler *mle);
// The page's schedule for the variant, then the head table of the current
// pass and its vertical position.
int32_t MLE_CreateSchedulingTable(MleScheduler *mle, int32_t variant, int32_t *v_pos);
int32_t MLE_Next(MleScheduler *mle, int32_t *v_pos, uint8_t *finished);
int32_t MLE_MakeHeadTable(MleScheduler *mle);
void MLE_GetNozzleInfo(MleScheduler *mle, int16_t head, int16_t plane, NozzleInfo **out);
void MLE_GetPOLPassNo(const MleScheduler *mle, int32_t *first, int32_t *second);
int32_t MLE_ReCreateSchedulingTable(MleScheduler *mle, int32_t page_length);
int32_t MLE_ChangeSpecification(MleScheduler *mle, int32_t *head_top, int32_t *v_pos, int32_t page_length,
                                int32_t shift);
int32_t MLE_ChangeVorlaneLogic(MleScheduler *mle, int32_t kind, int32_t value, int32_t *v_pos);
void MLE_SetNotPrintRaster(MleScheduler *mle, int32_t first, int32_t end);
int32_t MLE_IsInsertNullPass(const MleScheduler *mle, int32_t pass);
int32_t MLE_GetInsertNullPassNum(const MleScheduler *mle, int32_t first, int32_t count);

} // namespace irac

#endif
