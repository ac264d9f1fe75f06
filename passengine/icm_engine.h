// ICM: the normal engine instance.  This build holds its job start (argument
// checks, model resource, shift settings, pass scheduler, page-margin values),
// its job release and the value handlers that need no page machinery; page
// start, band intake and page end answer as for a job in which no page can be
// opened.
#ifndef QRELL_PASSENGINE_ICM_ENGINE_H
#define QRELL_PASSENGINE_ICM_ENGINE_H

#include "passengine/irac_records.h"
#include "passengine/irac_services.h"
#include "passengine/mle_scheduler.h"
#include "passengine/rsc_parser.h"

namespace irac {

enum : int32_t {
    ICM_ERR_PRINT_DATA = 9,
    ICM_ERR_PIXEL_SHIFT = 10,
    ICM_ERR_INSTANCE = 31,
    ICM_ERR_PAGE_START_ORDER = 52,
    ICM_ERR_PAGE_END_ORDER = 53,
    ICM_ERR_BAND_ORDER = 54,
    ICM_ERR_QUERY_ORDER = 55,
    ICM_ERR_SETTING_ORDER = 59,
    ICM_ERR_NO_BRS = 61,   // the mode has no band-correction data
    ICM_ERR_BRS_SKIP = 62, // band correction is replaced by blank-area skipping
    ICM_ERR_UNIT_RASTER = 81,
    ICM_ERR_NO_USE_HEAD = 93,
};

struct IcmInstance {
    uint8_t kind; // 0: the entry layer's engine kind byte
    IracServices services;
    EngineIdentifier identifier;
    EnginePrintData print_data;
    EngineOption option;
    int32_t state; // 1: job open, no page
    RscParser *parser;
    IcmResourceData *icm_resource;
    SssRecord *sss;
    MleScheduler *scheduler;
    int16_t vertical_denominator;
    int16_t off_area_top;
    int16_t off_area_bottom;
    int32_t unit_raster;
};

int32_t ICM_StartJob(IcmInstance **out, const EngineIdentifier &id, const EnginePrintData &pd, const EngineOption &opt,
                     EngineValue *value, const IracServices &s);
int32_t ICM_StartPage(IcmInstance *inst, int32_t left_offset, const int8_t *ink_codes);
int32_t ICM_DrawData(IcmInstance *inst, const EngineRasterData &band);
int32_t ICM_EndPage(IcmInstance *inst);
void ICM_EndJob(IcmInstance *inst);
void ICM_AbortJob(IcmInstance *inst);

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
int32_t ICM_SetValue_UNITRASTER(IcmInstance *inst, int32_t value);
int32_t ICM_SetValue_LENGTH(IcmInstance *inst, int32_t value);

} // namespace irac

#endif
