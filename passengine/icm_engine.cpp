#include "passengine/icm_engine.h"

#include "passengine/mle_queries.h"

namespace irac {

int32_t ICM_StartJob(IcmInstance **out, const EngineIdentifier &id, const EnginePrintData &pd, const EngineOption &opt,
                     EngineValue *value, const IracServices &s)
{
    if (static_cast<uint32_t>(id.paper_source) > 4 || pd.page_length < 1 || pd.plane_count < 1 || pd.plane_count > 32 ||
        opt.head_correction < -128 || opt.head_correction > 127 || pd.line_bytes < 1)
        return ICM_ERR_PRINT_DATA;
    // A missing shift table cannot be checked: it is refused like a bad one.
    if (!opt.pixel_shift) return ICM_ERR_PIXEL_SHIFT;
    for (int32_t i = 0; i < pd.plane_count; ++i)
        if (opt.pixel_shift[i] < -16 || opt.pixel_shift[i] > 16) return ICM_ERR_PIXEL_SHIFT;

    IcmInstance *inst = alloc_array<IcmInstance>(s, 1);
    if (!inst) return ICM_ERR_INSTANCE;
    inst->services = s;
    inst->identifier = id;
    inst->print_data = pd;
    inst->option = opt;
    inst->state = 1;
    int32_t st = RSC_Constructor(&inst->parser, &inst->identifier, inst->services, opt.flags);
    if (st == 0) st = RSC_GetICMResourceData(inst->parser, &inst->icm_resource);
    if (st == 0) st = RSC_TransferSss(&inst->sss, inst->parser);
    if (st == 0) st = MLE_Constructor(&inst->scheduler, opt.head_correction, &inst->services, inst->parser);
    if (st != 0) {
        ICM_EndJob(inst);
        return st;
    }
    const IcmResourceData &r = *inst->icm_resource;
    // The denominator and the margin unit were checked positive by the parser.
    inst->vertical_denominator =
        (r.mode_flags & (1u << 8)) && r.arc_table ? r.arc_table->denominator : r.vertical_resolution;
    const IcmResourceData &icm = r;
    const MleResourceData &mle = *icm.head_info;
    inst->off_area_top = static_cast<int16_t>(int32_t(inst->vertical_denominator) * mle.margin_top / icm.margin_unit);
    inst->off_area_bottom =
        static_cast<int16_t>(int32_t(inst->vertical_denominator) * mle.margin_bottom / icm.margin_unit);
    value->vertical_denominator = inst->vertical_denominator;
    value->off_area_top = inst->off_area_top;
    value->off_area_bottom = inst->off_area_bottom;
    *out = inst;
    return 0;
}

// The page machinery (scheduler, raster buffer, pass output) is not part of
// this build: no page can be opened, and the page-level calls say so with the
// engine's out-of-order codes instead of printing anything.
int32_t ICM_StartPage(IcmInstance *, int32_t, const int8_t *)
{
    return ICM_ERR_PAGE_START_ORDER;
}
int32_t ICM_DrawData(IcmInstance *, const EngineRasterData &)
{
    return ICM_ERR_BAND_ORDER;
}
int32_t ICM_EndPage(IcmInstance *)
{
    return ICM_ERR_PAGE_END_ORDER;
}

void ICM_EndJob(IcmInstance *inst)
{
    if (!inst) return;
    const IracServices s = inst->services;
    // The scheduler reads the parser's records: it goes first.
    MLE_Destructor(inst->scheduler);
    RSC_Destructor(inst->parser);
    SSS_Free(&inst->sss, s);
    s.free(inst);
}

void ICM_AbortJob(IcmInstance *inst)
{
    ICM_EndJob(inst);
}

namespace {

bool job_open(const IcmInstance *inst)
{
    return inst->state == 1 || inst->state == 2;
}

} // namespace

int32_t ICM_GetValue_BRS_STARTJOB(IcmInstance *inst, IRACS_BRS_STARTJOB *rec)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    if (!MLE_BRS(inst->scheduler)) return ICM_ERR_NO_BRS;
    if (inst->icm_resource->mode_flags & 1u) return ICM_ERR_BRS_SKIP;
    rec->upper = static_cast<uint8_t>(MLE_BRSUpper(inst->scheduler));
    rec->auto_lower = static_cast<uint8_t>(MLE_BRSAutoLower(inst->scheduler));
    rec->lower = rec->auto_lower ? 1 : static_cast<uint8_t>(MLE_BRSLower(inst->scheduler));
    rec->ignore_top = inst->identifier.paper_source == 2 ? inst->icm_resource->ignore_top : 0;
    return 0;
}
int32_t ICM_GetValue_BRS_STARTPAGE(IcmInstance *, IRACS_BRS_STARTPAGE *)
{
    return ICM_ERR_QUERY_ORDER;
}
int32_t ICM_GetValue_MINIMUM_LENGTH(IcmInstance *inst, int32_t *out)
{
    // The minimum length belongs to an open page.
    if (inst->state != 2) return ICM_ERR_QUERY_ORDER;
    return MLE_GetMinLength(inst->scheduler, out);
}
int32_t ICM_GetValue_SWITCHING_POSITION(IcmInstance *, IRACS_SWITCHING_POSITION *)
{
    return ICM_ERR_QUERY_ORDER;
}
int32_t ICM_GetValue_PREBUFF_RASTER(IcmInstance *inst, int32_t *out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    return MLE_GetPreBuffringRasterPos(inst->scheduler, out);
}

int32_t ICM_GetValue_USE_HEAD(IcmInstance *inst, IRACS_USE_HEAD **out)
{
    if (!job_open(inst)) return ICM_ERR_QUERY_ORDER;
    if (inst->icm_resource->use_head.count == 0) return ICM_ERR_NO_USE_HEAD;
    *out = &inst->icm_resource->use_head;
    return 0;
}

int32_t ICM_GetValue_SSS_Enable(IcmInstance *inst, uint8_t *out)
{
    if (out && inst->sss) *out = SSS_GetEnable(inst->sss);
    return 0;
}

int32_t ICM_GetValue_SSS_ShiftNum(IcmInstance *inst, int16_t *out)
{
    if (out && inst->sss) *out = static_cast<int16_t>(SSS_GetShiftNum(inst->sss));
    return 0;
}

int32_t ICM_GetValue_SSS_ShiftResolution(IcmInstance *inst, int16_t *out)
{
    if (out && inst->sss) *out = SSS_GetShiftResolution(inst->sss);
    return 0;
}

int32_t ICM_GetValue_SSS_Shift(IcmInstance *inst, int32_t index, int16_t *out)
{
    if (out && inst->sss) *out = SSS_GetShift(index, inst->sss);
    return 0;
}

int32_t ICM_SetValue_UNITRASTER(IcmInstance *inst, int32_t value)
{
    if (inst->state != 1 && inst->state != 2) return ICM_ERR_SETTING_ORDER;
    if (value == 0) return ICM_ERR_UNIT_RASTER;
    inst->unit_raster = value;
    return 0;
}

int32_t ICM_SetValue_LENGTH(IcmInstance *inst, int32_t)
{
    // Needs an open page, which this build never has.
    return ICM_ERR_SETTING_ORDER;
}

} // namespace irac
