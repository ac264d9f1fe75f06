/*
 * Translates between the host's job records and two engine kinds, STM and ICM. IRAC_StartJob
 * copies the host's identifier, print data and options into engine records, creates one instance
 * and hands its address back as the handle. Page, band, value, setting and end calls recover the
 * typed pointer from that handle and forward to the matching STM or ICM function; a status, where
 * there is one, goes back unchanged. Nothing is kept here between calls, as the state of a job
 * lives behind its handle.
 */
#include "passengine/irac_entry.h"

#include "passengine/icm_engine.h"
#include "passengine/stm_stream.h"

using namespace irac;

// The handle's first byte is the engine kind; the kind's record follows.
struct IRAC_INSTANCE_DEF {
    // Both instance records must keep their kind as the first member, because stream() reads this
    // byte through a cast before the real type is known.
    uint8_t kind;
};

namespace {

// Casts without looking at the kind, so callers ask stream() first and come here only when it
// gives null.
IcmInstance *normal(IRAC_INSTANCE_DEF *h)
{
    return reinterpret_cast<IcmInstance *>(h);
}

// Null stands for every kind value other than IRAC_KIND_STREAM. The handle must not be null, since
// its first byte is read here.
StmInstance *stream(IRAC_INSTANCE_DEF *h)
{
    return h->kind == IRAC_KIND_STREAM ? reinterpret_cast<StmInstance *>(h) : nullptr;
}

// The id alone decides what type record is cast to, so a record that does not match its id is
// written with the wrong layout.
int32_t stream_value(StmInstance *inst, int32_t id, void *record)
{
    switch (id) {
    case IRAC_VALUE_BRS_STARTJOB: return STM_GetValue_BRS_STARTJOB(inst, static_cast<IRACS_BRS_STARTJOB *>(record));
    case IRAC_VALUE_BRS_STARTPAGE: return STM_GetValue_BRS_STARTPAGE(inst, static_cast<IRACS_BRS_STARTPAGE *>(record));
    case IRAC_VALUE_MINIMUM_LENGTH: return STM_GetValue_MINIMUM_LENGTH(inst, static_cast<int32_t *>(record));
    case IRAC_VALUE_SWITCHING_POSITION:
        return STM_GetValue_SWITCHING_POSITION(inst, static_cast<IRACS_SWITCHING_POSITION *>(record));
    // For this id the host passes the address of a pointer, not a record to be filled.
    case IRAC_VALUE_USE_HEAD: return STM_GetValue_USE_HEAD(inst, static_cast<IRACS_USE_HEAD **>(record));
    case IRAC_VALUE_LAYERS_INKCODE:
        return STM_GetValue_LAYERS_INKCODE(inst, static_cast<IRACS_LAYERS_INKCODE *>(record));
    default: return IRAC_ERR_VALUE;
    }
}

int32_t stream_setting(StmInstance *inst, int32_t id, const void *value)
{
    switch (id) {
    case IRAC_SET_UNITRASTER: return STM_SetValue_UNITRASTER(inst, *static_cast<const int32_t *>(value));
    case IRAC_SET_LENGTH: return STM_SetValue_LENGTH(inst, *static_cast<const int32_t *>(value));
    case IRAC_SET_BITLEN: return STM_SetValue_BITLEN(inst, *static_cast<const int32_t *>(value));
    // This setting is read as one signed byte, while the other three read four bytes from value.
    case IRAC_SET_ESCiFORM: return STM_SetValue_ESCiFORM(inst, *static_cast<const int8_t *>(value));
    default: return IRAC_ERR_SETTING;
    }
}

// The context pointers and debug_log are not tested, so a null in one of them does not refuse the
// job.
bool services_complete(const QRF_COMMON &c)
{
    // Words 0 to 8, 10 and 12, in that order.
    return c.alloc && c.realloc && c.free && c.copy && c.move && c.fill && c.memsearch && c.memrsearch && c.send_data &&
           c.get_resource && c.free_resource;
}

} // namespace

extern "C" {

// Both *instance and *value are written only after the engine has reported 0, so a failed start
// leaves the host's variables as they were.
int32_t IRAC_StartJob(IRAC_INSTANCE_DEF **instance, const IRACS_IDENTIFIER *identifier,
                      const IRACS_PRINTDATA_INFO *print_data, const IRACS_OPTION *option, IRACS_VALUE *value,
                      const QRF_COMMON *services)
{
    if (!instance || !print_data || !identifier || !value || !option || !services) return IRAC_ERR_ARGUMENT;
    // Accepts versions up to 1.6: 1.7 and 2.0 are refused, while version 0 passes with any
    // sub_version.
    if (identifier->version > 1 || (identifier->version == 1 && identifier->sub_version > 6)) return IRAC_ERR_VERSION;
    EngineIdentifier id{};
    // The wide key is read only from 1.4 on; a 1.3 or a 0.5 identifier takes the byte key, widened
    // to 32 bits.
    id.mode_key =
        identifier->version == 1 && identifier->sub_version >= 4 ? identifier->mode_key : identifier->mode_key_byte;
    id.paper_source = identifier->paper_source;
    EnginePrintData pd{};
    pd.line_bytes = print_data->line_bytes;
    pd.page_length = print_data->page_length;
    pd.plane_count = print_data->plane_count;
    pd.layer_count = 1;
    EngineOption opt{};
    opt.head_correction = option->head_correction;
    // Only the pointer is copied, so the engine sees the host's own table.
    opt.pixel_shift = option->pixel_shift;
    opt.flags = option->flags;
    if (opt.flags & IRAC_OPT_MUST_BE_CLEAR) return IRAC_ERR_ARGUMENT;
    // This must come before the engine starts, since even the first allocation goes through these
    // callbacks.
    if (!services_complete(*services)) return IRAC_ERR_ARGUMENT;
    const IracServices s = make_services(*services);

    EngineValue ev{};
    // The flag picks the kind once, for the whole life of the handle.
    if (opt.flags & IRAC_OPT_STREAM_MODE) {
        StmInstance *st_inst = nullptr;
        const int32_t st = STM_Constructor(&st_inst, &id, &pd, opt, &ev, s);
        if (st != 0) return st;
        // The kind is stored before the handle is given out, because each later call chooses its
        // engine by it.
        st_inst->kind = IRAC_KIND_STREAM;
        *instance = reinterpret_cast<IRAC_INSTANCE_DEF *>(st_inst);
        value->off_area_top = ev.off_area_top;
        value->off_area_bottom = ev.off_area_bottom;
        return 0;
    }
    IcmInstance *inst = nullptr;
    const int32_t st = ICM_StartJob(&inst, id, pd, opt, &ev, s);
    if (st != 0) return st;
    inst->kind = IRAC_KIND_NORMAL;
    *instance = reinterpret_cast<IRAC_INSTANCE_DEF *>(inst);
    value->off_area_top = ev.off_area_top;
    value->off_area_bottom = ev.off_area_bottom;
    return 0;
}

int32_t IRAC_StartPage(IRAC_INSTANCE_DEF *instance, int32_t left_offset, const int8_t *ink_codes)
{
    // Start, draw and end each have their own code for a null handle (1, 3 and 2), so the host can
    // tell which call failed.
    if (!instance) return IRAC_ERR_START_PAGE_NULL;
    if (StmInstance *st = stream(instance)) return STM_StartPage(st, left_offset, ink_codes);
    return ICM_StartPage(normal(instance), left_offset, ink_codes);
}

int32_t IRAC_DrawData(IRAC_INSTANCE_DEF *instance, const IRACS_RASTERDATA *band)
{
    if (!instance) return IRAC_ERR_DRAW_DATA_NULL;
    if (!band) return IRAC_ERR_ARGUMENT; // the band pointer itself must be valid
    // This record lives on the stack and is gone when the call returns; the raster lines it points
    // to remain the host's.
    EngineRasterData b{};
    b.lines = band->lines;
    b.stride = band->stride;
    b.first_raster = band->first_raster;
    b.count = band->count;
    if (StmInstance *st = stream(instance)) return STM_DrawRasterData(st, &b);
    return ICM_DrawData(normal(instance), b);
}

int32_t IRAC_EndPage(IRAC_INSTANCE_DEF *instance)
{
    if (!instance) return IRAC_ERR_END_PAGE_NULL;
    if (StmInstance *st = stream(instance)) return STM_EndPage(st);
    return ICM_EndPage(normal(instance));
}

void IRAC_EndJob(IRAC_INSTANCE_DEF *instance)
{
    // Ending a null handle does nothing. The handle comes in by value, so the host's own copy is
    // not cleared.
    if (!instance) return;
    if (StmInstance *st = stream(instance))
        STM_Destructor(st);
    else
        ICM_EndJob(normal(instance));
}

void IRAC_AbortJob(IRAC_INSTANCE_DEF *instance)
{
    if (!instance) return;
    if (StmInstance *st = stream(instance))
        STM_AbortJob(st);
    else
        ICM_AbortJob(normal(instance));
}

// The kinds answer different ids: the layer ink codes exist only for a stream handle, the
// prebuffer and SSS values only for a normal one. An id the kind does not know gives
// IRAC_ERR_VALUE.
int32_t IRAC_GetValue(IRAC_INSTANCE_DEF *instance, int32_t id, void *record)
{
    if (!instance || !record) return IRAC_ERR_VALUE;
    if (StmInstance *st = stream(instance)) return stream_value(st, id, record);
    IcmInstance *inst = normal(instance);
    switch (id) {
    case IRAC_VALUE_BRS_STARTJOB: return ICM_GetValue_BRS_STARTJOB(inst, static_cast<IRACS_BRS_STARTJOB *>(record));
    case IRAC_VALUE_BRS_STARTPAGE: return ICM_GetValue_BRS_STARTPAGE(inst, static_cast<IRACS_BRS_STARTPAGE *>(record));
    case IRAC_VALUE_MINIMUM_LENGTH: return ICM_GetValue_MINIMUM_LENGTH(inst, static_cast<int32_t *>(record));
    case IRAC_VALUE_SWITCHING_POSITION:
        return ICM_GetValue_SWITCHING_POSITION(inst, static_cast<IRACS_SWITCHING_POSITION *>(record));
    case IRAC_VALUE_USE_HEAD: return ICM_GetValue_USE_HEAD(inst, static_cast<IRACS_USE_HEAD **>(record));
    case IRAC_VALUE_PREBUFF_RASTER: return ICM_GetValue_PREBUFF_RASTER(inst, static_cast<int32_t *>(record));
    case IRAC_VALUE_SSS_ENABLE: {
        auto *r = static_cast<IRACS_SSS_INFO *>(record);
        int32_t st = ICM_GetValue_SSS_Enable(inst, &r->enable);
        // Each step runs only if the one before gave 0, so on an error the record may be partly
        // filled.
        if (st == 0) st = ICM_GetValue_SSS_ShiftNum(inst, &r->shift_count);
        return st;
    }
    case IRAC_VALUE_SSS_SHIFT: {
        auto *r = static_cast<IRACS_SSS_INFO *>(record);
        int32_t st = ICM_GetValue_SSS_ShiftResolution(inst, &r->resolution);
        // The count is written before the table is touched, so a host can pass a null shifts to
        // learn it, then call again with room for that many entries. A count of 3 fills entries 0
        // to 2.
        if (st == 0) st = ICM_GetValue_SSS_ShiftNum(inst, &r->shift_count);
        // At most the count just written, and never through a null table.
        for (int32_t i = 0; st == 0 && r->shifts && i < r->shift_count; ++i)
            st = ICM_GetValue_SSS_Shift(inst, i, &r->shifts[i]);
        return st;
    }
    default: return IRAC_ERR_VALUE;
    }
}

// A normal handle takes two settings and a stream handle four; the other ids give the same error
// as a null argument.
int32_t IRAC_SetValue(IRAC_INSTANCE_DEF *instance, int32_t id, const void *value)
{
    if (!instance || !value) return IRAC_ERR_SETTING;
    if (StmInstance *st = stream(instance)) return stream_setting(st, id, value);
    IcmInstance *inst = normal(instance);
    switch (id) {
    case IRAC_SET_UNITRASTER: return ICM_SetValue_UNITRASTER(inst, *static_cast<const int32_t *>(value));
    case IRAC_SET_LENGTH: return ICM_SetValue_LENGTH(inst, *static_cast<const int32_t *>(value));
    default: return IRAC_ERR_SETTING;
    }
}

} // extern "C"
