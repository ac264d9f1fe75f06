// ICM: the normal engine.  Owns the job: creates every module of the job
// from the model resource, keeps the job, page and band states, maps the
// host's colour codes to output planes and slot tables, stores bands in the
// raster buffer and sends every pass as soon as its rasters are stored.
#ifndef QRELL_PASSENGINE_ICM_ENGINE_H
#define QRELL_PASSENGINE_ICM_ENGINE_H

#include "passengine/irac_records.h"
#include "passengine/irac_services.h"
#include "passengine/lnc_compensation.h"
#include "passengine/mle_coverage.h"
#include "passengine/mle_scheduler.h"
#include "passengine/pmm_masks.h"
#include "passengine/qrc_encoder.h"
#include "passengine/rbm_buffer.h"
#include "passengine/rsc_parser.h"

namespace irac {

enum : int32_t {
    ICM_ERR_PRINT_DATA = 9,
    ICM_ERR_PIXEL_SHIFT = 10,
    ICM_ERR_PAGE_START = 11,
    ICM_ERR_BAND = 14,
    ICM_ERR_SPLIT_COLUMN = 16,
    ICM_ERR_MASK_SET_RECORD = 22, // pass-mask set record without entries or with another count
    ICM_ERR_INK_CHANGE = 17,
    ICM_ERR_LINE_SHARING = 18,
    ICM_ERR_HEAD_CODES = 28,
    ICM_ERR_SLOT_TABLES = 29,
    ICM_ERR_PLANE_CODES = 30,
    ICM_ERR_INSTANCE = 31,
    ICM_ERR_LINE_WORK = 32,
    ICM_ERR_REPEAT_WORK = 35,
    ICM_ERR_ARC_BLOCK = 41,
    ICM_ERR_HSHIFT_BLOCK = 42,
    ICM_ERR_BOTTOM_BLOCK = 43,
    ICM_ERR_COLOUR_MONO_BLOCK = 44,
    ICM_ERR_SKIP_BLOCK = 45,
    ICM_ERR_PAGE_START_ORDER = 52,
    ICM_ERR_PAGE_END_ORDER = 53,
    ICM_ERR_BAND_ORDER = 54,
    ICM_ERR_QUERY_ORDER = 55,
    ICM_ERR_RESPEC_ORDER = 58,
    ICM_ERR_SETTING_ORDER = 59,
    ICM_ERR_NO_BRS = 61,     // the mode has no band-correction data
    ICM_ERR_BRS_SKIP = 62,   // band correction is replaced by blank-area skipping
    ICM_ERR_FIRST_PASS = 63, // the value is answered only before the page's first pass
    ICM_ERR_RESPEC_OFF = 65,
    ICM_ERR_MASK_SET_COUNT = 66, // the mask module counts no pass-mask sets
    ICM_ERR_VORLANE = 80,
    ICM_ERR_UNIT_RASTER = 81,
    ICM_ERR_MIN_LENGTH = 82,
    ICM_ERR_NO_USE_HEAD = 93,
};

// The work buffers reach one guard past a graphic padded to an even width,
// as the raster lines do.
constexpr int32_t kIcmLineGuard = kRbmLineGuard;

// A roll page (paper source 3) grows with its data until the job ends it, so
// its end is not known while it is open.  Its schedule is built for a length
// this many rasters below what it holds, and built again for one as far below
// once the page has grown past half of it: the passes that go out while the
// page is open are those of a page that goes on, whatever the page's end
// sections would do to the passes above that end.
constexpr int32_t kIcmRollLookahead = 1 << 20;
// How many lengths from there on the schedule is tried with.
constexpr int32_t kIcmRollLengthTries = 64;

// Output planes a page can take from the ink-change table: two for each of
// at most 32 planes of the host.
constexpr int32_t kIcmInkPlanes = 64;

// The model-check verdicts a job keeps: a page's schedule is built at its
// start and again for each length set before its first pass, and the job
// object sets up to three (the margin cut's at the page start, the top
// skip's, and the margin cut's of the page the skip shortened).
constexpr int32_t kIcmKeptVerdicts = 4;

struct ColourMonoSwitch {
    int32_t kind;
    int32_t switch_position;
    int32_t found_position;
    int32_t search_from;
};

struct ColourMonoBlock {
    int32_t phase;
    int32_t group_size;
    int32_t pass_counter;
    int32_t last_position;
};

struct BottomBlock {
    uint8_t armed;
    int32_t start;
    int32_t length;
};

struct HshiftBlock {
    int16_t index;
    int32_t pass_counter;
};

struct ArcBlock {
    int16_t count;
    int32_t last_position;
};

// What the coverage walk at a page's start reads, the scheduler's part
// (MleCoverageKey) with its callbacks' inputs: a job keeps the keys of its
// last walks that passed (kIcmKeptVerdicts), and a page start (or a length
// set after it) whose key equals one of them takes that verdict and walks
// nothing.
//   model:        the scheduler's model part, and the tables the callbacks read
//                 (dot bits, sub-rasters, raster head and split codes, stacked
//                 planes, gradation variants, shift table, mask kinds);
//   mode:         the mode's key, flags and feature switches;
//   paper_source: the job's paper source (a roll page is judged as it grows);
//   schedule:     the scheduler's schedule part;
//   length:       the page's length and the rasters judged;
//   planes:       the scheduler's planes part, and the output planes with their
//                 codes, ink-change entries, slots and head codes;
//   masks:        the pass masks as built for the page, with the raster buffer's
//                 repeat count their start follows;
//   width, mask_passes, walk: the walk's own arguments.
struct IcmVerdictKey {
    uint64_t model;
    uint64_t mode;
    int32_t paper_source;
    uint64_t schedule;
    uint64_t length;
    uint64_t planes;
    uint64_t masks;
    int32_t width;
    int32_t mask_passes;
    MleWalk walk;
};

struct IcmInstance {
    uint8_t kind; // 0: the entry layer's engine kind byte
    EngineIdentifier identifier;
    EnginePrintData print_data;
    EngineOption option;
    int16_t vertical_denominator;
    int16_t off_area_top;
    int16_t off_area_bottom;
    IracServices services;
    IcmResourceData *icm_resource;
    int32_t state; // 1 job open, 2 page open, 3 page open after a failure, 4 page unusable
    uint8_t *plane_codes;
    // The entry of the ink-change table each output plane took its code from
    // (-1 - plane where none did).
    int32_t plane_entries[kIcmInkPlanes];
    int16_t *slot_planes;
    int16_t *slot_sources;
    uint8_t *head_codes;
    int16_t slot_rows;
    int16_t slot_cols;
    int16_t head_count;
    int16_t out_plane_count;
    int16_t head_code_count;
    int32_t page_rasters;
    // The length the scheduler's schedule is built for: page_rasters, but on an
    // open roll page (paper source 3) a length far below its data (see
    // kIcmRollLookahead).
    int32_t schedule_length;
    int32_t roll_lookahead; // kIcmRollLookahead (tests take less)
    int32_t roll_judged;    // the open roll page's rasters its schedule's walk has judged
    int32_t vpos;
    int32_t buffer_end;
    int32_t pass_count;
    uint8_t page_extended;
    uint8_t finished;
    MaskSet masks;
    PmmMaskFn mask_fn;
    int16_t repeat;
    int32_t stored;
    int32_t next_input;
    int32_t sub_line_bytes;
    uint8_t *line_work;
    uint8_t *repeat_work;
    ColourMonoSwitch switches[2];
    int16_t switch_write;
    int16_t switch_read;
    uint8_t feature[16]; // one byte per feature bit of the mode
    uint8_t *skip_block;
    ColourMonoBlock *colour_mono;
    BottomBlock *bottom;
    HshiftBlock *hshift;
    ArcBlock *arc;
    SssRecord *sss;
    LncController *lnc; // the loss-nozzle compensation: created here, switched on only by a host
    // Per-nozzle work of the compensation while a pass is sent, made with the
    // first pass that runs it: codes and values rewritten by the complement
    // entries, and the nozzles whose head-overlap mask is skipped.
    uint8_t *complement_codes;
    int32_t *complement_values;
    uint8_t *complement_skip;
    int32_t complement_nozzles;
    uint8_t esc_d_pending;
    int32_t reported_switching[2];
    uint32_t unit_raster;
    RscParser *parser;
    MleScheduler *scheduler;
    QrcEncoder *encoder;
    RbmBuffer *raster_buffer;
    uint32_t head_height;
    uint8_t bottom_off;          // the job's options switched the automatic bottom range off
    int32_t page_start_position; // the head position before the first pass
    MleWalk coverage_walk;       // how the page start walks the schedule (tests compare the two)
    MleWalkStats coverage_stats; // and what its walk did
    int64_t coverage_walks;      // the walks made (tests count them)
    // The keys of the job's last walks that passed, bit i set while verdict_keys[i] holds one
    // (0 forgets them all); a key to keep takes the place of the one longest unused.
    uint8_t verdict_kept;
    uint64_t verdict_clock;                  // counts the keys kept or taken
    uint64_t verdict_used[kIcmKeptVerdicts]; // the count when each was last kept or taken
    IcmVerdictKey verdict_keys[kIcmKeptVerdicts];
    int16_t brs_gap; // the gap table the BRS page query points at
};

// The records of the values that no entry-point id carries.
struct IcmColourCodeValue { // the ink-change table of the print mode
    int32_t count;
    const uint8_t *input;
    const uint8_t *output;
};

struct IcmOffAreaValue {
    int16_t top;
    int16_t bottom;
};

struct IcmPolMaskSetValue {
    int8_t count;         // entries the caller holds
    MaskEntry *entries;   // one per pass-mask set
    uint8_t fixed;        // the fixed mask byte (0xFF without one)
    uint8_t fixed_invert; // its complement
};

struct IcmIgnoreRasterValue {
    int32_t top;
    int32_t bottom;
};

struct IcmCuringValue {
    int32_t head_offset; // head position of the next pass below the head's top nozzle
    int32_t buffer_end;  // rasters stored before that pass is sent
    uint8_t report;      // the mode's curing-report switch
    int16_t nozzle_span; // nozzle pitch times the split count
};

struct IcmNextMwScheduleValue {
    int32_t position;    // head position of the next pass plus the largest nozzle-line offset
    int32_t last_raster; // the last raster that pass needs, within the page
};

// A reported raster position brought to the unit raster u (nearest multiple),
// or without one raised to even when asked; "no position" stays.
uint32_t IRAC_UnitRasterRule(uint32_t u, int32_t p, bool even);
// The scheduler's answers to the band-correction and switching queries, as
// both engine kinds report them; `store` keeps what the record points at.
void IRAC_BrsStartJob(const MleScheduler *mle, const IcmResourceData &r, int32_t paper_source, IRACS_BRS_STARTJOB *rec);
int32_t IRAC_BrsStartPage(MleScheduler *mle, uint32_t unit_raster, int16_t *gap_store, IRACS_BRS_STARTPAGE *rec);
int32_t IRAC_SwitchingPositions(MleScheduler *mle, uint32_t unit_raster, int32_t *store, IRACS_SWITCHING_POSITION *rec);

int32_t ICM_StartJob(IcmInstance **out, const EngineIdentifier &id, const EnginePrintData &pd, const EngineOption &opt,
                     EngineValue *value, const IracServices &s);
int32_t ICM_StartPage(IcmInstance *inst, int32_t left_offset, const int8_t *ink_codes);
int32_t ICM_DrawData(IcmInstance *inst, const EngineRasterData &band);
int32_t ICM_EndPage(IcmInstance *inst);
void ICM_EndJob(IcmInstance *inst);
void ICM_AbortJob(IcmInstance *inst);
int32_t ICM_ChangeSpecification(IcmInstance *inst, int32_t pass, int32_t length);
int32_t ICM_IsStatusBeforeStartPage(const IcmInstance *inst);
int32_t ICM_SetOn_Rasterdata_forLayeredHT(IcmInstance *inst);

// The pass loop: sends every pass whose rasters are all stored.
int32_t ICM_Draw_Rasterdata(IcmInstance *inst);
void ICM_Updata_Bufferingarea(IcmInstance *inst);
// Sends the current pass (the pass output); the scheduler is not advanced.
int32_t ICM_SendPass(IcmInstance *inst);
// What a nozzle lets through of its raster in the current pass, as the pass output masks it, for
// the page's coverage walk (MleLetsFn, the context an IcmInstance); the masks' state is left as the
// pass output will set it again.
int32_t ICM_NozzleLets(void *inst, int16_t head, int16_t plane, const MlePlaneRows *rows, const NozzleInfo *ni,
                       int32_t i, int32_t k, uint8_t *lets, int32_t width, int32_t *whole_to);
// Whether a line of `width` bytes that masks let through (a bit set where it prints) prints part
// of a dot's `bits` bits (2, 4 or 8; a dot's bits lie together in a byte, from its low bit).
bool ICM_SplitsADot(const uint8_t *lets, int32_t width, int32_t bits);
// The bytes of a line the walk judges: one period of every mask, or the line where it is shorter.
int32_t ICM_JudgedWidth(const IcmInstance *inst);
// The period of pass numbers that the masks' horizontal shifts follow (0: they follow none).
int32_t ICM_MaskPasses(const IcmInstance *inst);
// How the output loop sends a plane's line (MleRowsFn).
int32_t ICM_PrintingRows(void *inst, int16_t head, int16_t plane, MlePlaneRows *out);
// What the page's coverage walk would read now, and whether two such keys are one.
void ICM_CoverageKey(IcmInstance *inst, IcmVerdictKey *out);
bool ICM_SameVerdictKey(const IcmVerdictKey &a, const IcmVerdictKey &b);
// Masking of the similar-colour switch, which no model turns on: they leave the line as it is and
// nothing calls them. Their arguments are those of the instance's mask function.
void ICM_Masking_RasterData_similar4color1(const uint8_t *src, int32_t n, const MaskSet *set, uint8_t *dst);
void ICM_Masking_RasterData_similar4color2(const uint8_t *src, int32_t n, const MaskSet *set, uint8_t *dst);
void ICM_Masking_RasterData_similar4color3(const uint8_t *src, int32_t n, const MaskSet *set, uint8_t *dst);

int32_t ICM_GetValue_BRS_STARTJOB(IcmInstance *inst, IRACS_BRS_STARTJOB *rec);
int32_t ICM_GetValue_BRS_STARTPAGE(IcmInstance *inst, IRACS_BRS_STARTPAGE *rec);
int32_t ICM_GetValue_MINIMUM_LENGTH(IcmInstance *inst, int32_t *out);
int32_t ICM_GetValue_SWITCHING_POSITION(IcmInstance *inst, IRACS_SWITCHING_POSITION *rec);
int32_t ICM_GetValue_USE_HEAD(IcmInstance *inst, IRACS_USE_HEAD **out);
int32_t ICM_GetValue_PREBUFF_RASTER(IcmInstance *inst, int32_t *out);
int32_t ICM_GetValue_SSS_Enable(IcmInstance *inst, uint8_t *out);
int32_t ICM_GetValue_SSS_ShiftNum(IcmInstance *inst, int16_t *out);
int32_t ICM_GetValue_SSS_ShiftResolution(IcmInstance *inst, int16_t *out);
int32_t ICM_GetValue_SSS_Shift(IcmInstance *inst, int32_t index, int16_t *out);
// Values that no entry-point id carries.
int32_t ICM_GetValue_MIR(IcmInstance *inst, FeedList **out);
int32_t ICM_GetValue_LOSS_NOZZLE_COMPLEMENT(IcmInstance *inst, void *out);
int32_t ICM_GetValue_DOTSIZE(IcmInstance *inst, uint8_t *out);
int32_t ICM_GetValue_COLORCODE(IcmInstance *inst, IcmColourCodeValue *out);
int32_t ICM_GetValue_OFFAREA(IcmInstance *inst, IcmOffAreaValue *out);
int32_t ICM_GetValue_POLMASKNUM(IcmInstance *inst, uint8_t *out);
int32_t ICM_GetValue_POLMASKSET(IcmInstance *inst, IcmPolMaskSetValue *out);
int32_t ICM_GetValue_IGNORERASTER(IcmInstance *inst, IcmIgnoreRasterValue *out);
int32_t ICM_GetValue_CURING(IcmInstance *inst, IcmCuringValue *out);
int32_t ICM_GetValue_VERTICAL_DENOMI(IcmInstance *inst, int16_t *out);
int32_t ICM_GetValue_NEXTMW_SCHEDULE(IcmInstance *inst, IcmNextMwScheduleValue *out);
// The loss-nozzle limit (no entry-point id carries it).
int32_t ICM_SetValue_PMC_PARAM(IcmInstance *inst, int16_t value);
int32_t ICM_SetValue_UNITRASTER(IcmInstance *inst, int32_t value);
int32_t ICM_SetValue_LENGTH(IcmInstance *inst, int32_t value);

} // namespace irac

#endif
