// STM: the stream-mode engine.  Prints without pass scheduling: collects a
// unit of rasters per plane, trims the unit's blank margins and sends each
// plane of the unit as one raster command, raw or run-length coded, then a
// carriage return.  STR: its resource (unit size, compression byte, ink-code
// map).  With option bit 4 the model resource and the scheduler are loaded
// only to answer the value queries.
#ifndef QRELL_PASSENGINE_STM_STREAM_H
#define QRELL_PASSENGINE_STM_STREAM_H

#include "passengine/irac_records.h"
#include "passengine/irac_services.h"
#include "passengine/mle_scheduler.h"
#include "passengine/qrc_encoder.h"
#include "passengine/rsc_parser.h"

namespace irac {

enum : int32_t {
    STM_ERR_INSTANCE = 601,
    STM_ERR_NULL = 602,
    STM_ERR_PRINT_DATA = 603,
    STM_ERR_COLOUR_CODES = 604,
    STM_ERR_PLANE_ARRAYS = 605,
    STM_ERR_LINE_PRESENCE = 606,
    STM_ERR_PAGE_START = 609,
    STM_ERR_BITLEN = 610,
    STM_ERR_INK_CODE = 611,
    STM_ERR_BAND_NULL = 615,
    STM_ERR_BAND = 616,
    STM_ERR_LINE_BYTES = 617,
    STM_ERR_BAND_ORDER = 618,
    STM_ERR_PAGE_START_ORDER = 621,
    STM_ERR_PAGE_END_ORDER = 623,
    STM_ERR_PLANE_BUFFERS = 625,
    STM_ERR_USE_HEAD = 630,
    STM_ERR_NEEDS_MODEL = 631,
    STM_ERR_LAYERS = 632,
    STM_ERR_LAYER_PLANES = 633,
    STM_ERR_LAYER_POINTERS = 634,
    STM_ERR_LAYER_CODE = 635,
    STM_ERR_ESCI_FORM = 636,
    STR_ERR_ALLOC = 701,
    STR_ERR_FORMAT = 703,
    STR_ERR_MISSING = 704,
    STR_ERR_INK_CODE = 705,
};

constexpr int32_t kStmMaxPlanes = 32;

struct StrInkInfo {
    int16_t count;
    int8_t *input;  // the page's ink codes
    int8_t *output; // the printer colour code of each
};

struct StrTable {
    uint8_t format;
    uint8_t second;
    uint8_t three[3];
    uint32_t unit_lines;
    int8_t compression;
    StrInkInfo inks;
};

struct StrRecord {
    IracServices services;
    StrTable *table;
};

struct StmInstance {
    uint8_t kind; // 1: the entry layer's engine kind byte
    EngineIdentifier identifier;
    EnginePrintData print_data;
    EngineOption option;
    IracServices services;
    IcmResourceData *icm_resource; // option bit 4 only
    int32_t scheduling_result;
    int32_t state; // 1 job open, 2 page open, 3 band intake failed, 4 page failed or closed after a failure
    int32_t base_position;
    int32_t sub_byte;
    int32_t bit_shift;
    int32_t unit_bytes; // b * b
    int32_t unit_dots;  // 8 * b
    uint8_t *colour_codes;
    int32_t unit_start;
    int32_t line_length; // line bytes + b * b + 1
    int32_t plane_buffer_size;
    uint8_t *planes[kStmMaxPlanes];
    uint8_t *zero_line;
    int32_t *first_ink[kStmMaxPlanes];
    int32_t *trailing[kStmMaxPlanes];
    int32_t counter;
    uint8_t *presence; // U x P flags
    uint8_t switches[11];
    uint8_t bits; // 0 until BITLEN
    int32_t switching[2];
    uint32_t unit_raster;
    int32_t length_setting;
    uint8_t long_form;
    StrRecord *str;
    QrcEncoder *encoder;
    RscParser *parser;
    MleScheduler *scheduler;
    uint32_t unit_lines;  // U
    uint8_t unit_sent;    // a unit has gone out on this page
    int16_t brs_gap;      // the gap table the BRS page query points at
    uint8_t buffers_made; // plane buffers come with the first page
};

int32_t STR_Constructor(StrRecord **out, const IracServices &s);
void STR_Destructor(StrRecord *rec, const IracServices &s);
uint32_t STR_GetLineNum(const StrRecord *rec);
int8_t STR_GetRle(const StrRecord *rec);
const StrInkInfo *STR_GetZRKInkInfo(const StrRecord *rec);
int32_t STR_CheckZRKInkCodeExist(const StrRecord *rec, int8_t code);

int32_t STM_Constructor(StmInstance **out, const EngineIdentifier *id, const EnginePrintData *pd,
                        const EngineOption &opt, EngineValue *value, const IracServices &s);
int32_t STM_StartPage(StmInstance *inst, int32_t left_offset, const int8_t *ink_codes);
int32_t STM_DrawRasterData(StmInstance *inst, const EngineRasterData *band);
int32_t STM_EndPage(StmInstance *inst);
void STM_Destructor(StmInstance *inst);
void STM_AbortJob(StmInstance *inst);
int32_t STM_DrawRastergraphics(StmInstance *inst);

int32_t STM_GetValue_BRS_STARTJOB(StmInstance *inst, IRACS_BRS_STARTJOB *rec);
int32_t STM_GetValue_BRS_STARTPAGE(StmInstance *inst, IRACS_BRS_STARTPAGE *rec);
int32_t STM_GetValue_MINIMUM_LENGTH(StmInstance *inst, int32_t *out);
int32_t STM_GetValue_SWITCHING_POSITION(StmInstance *inst, IRACS_SWITCHING_POSITION *rec);
int32_t STM_GetValue_USE_HEAD(StmInstance *inst, IRACS_USE_HEAD **out);
int32_t STM_GetValue_LAYERS_INKCODE(StmInstance *inst, IRACS_LAYERS_INKCODE *rec);
int32_t STM_SetValue_UNITRASTER(StmInstance *inst, int32_t value);
int32_t STM_SetValue_LENGTH(StmInstance *inst, int32_t value);
int32_t STM_SetValue_BITLEN(StmInstance *inst, int32_t value);
int32_t STM_SetValue_ESCiFORM(StmInstance *inst, int8_t value);

} // namespace irac

#endif
