/*
 * Builds and owns the tables one halftone job needs: LUT slices, SML managers, dither managers and
 * UBEC managers, held per intent, plus an optional user LUT. ZRKCreatePRCL2Data settles which duty
 * settings apply, then runs the build steps in a fixed order, since the UBEC tables and the
 * pattern-dither values are derived from tables built before them. A failing step deletes the
 * partial record and yields null. The getters return null for an intent outside 0 and 1 and
 * otherwise hand out pointers the record still owns.
 */
#include "htlib/zrk_prcl2_data.h"

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_job_values.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_sml_data.h"
#include "htlib/zrk_ubec_data.h"

namespace {

// The kernels address a fixed grid per LUT type; any other grid count could not be read.
bool GridFitsKernels(int32_t lutType, int32_t grid)
{
    switch (lutType) {
    case kZRKLutSlcType3D: return grid == 64;
    case kZRKLutSlcType4D: return grid == 32;
    case kZRKLutSlcTypeMPHX: return grid == 256;
    default: return false;
    }
}

// Fills the slices in one of two ways: full slices when a LUT is needed, otherwise the reduced
// ones that serve the UBEC tables. With neither need the entries stay null and the step succeeds.
bool BuildLuts(ZRKPRCL2Data *d, const ZRKPRCL2Inputs &in, int32_t intents, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    const ZRKHtTableNeeds &needs = *in.needs;
    if (needs.need_lut == 1) {
        if (!GridFitsKernels(needs.lut_type, needs.lut_grid_num)) return false;
        for (int32_t i = 0; i < intents; ++i) {
            const ZRKLutResParser *parser = ZRKGetLutParser(in.rc, i);
            // An intent without a parser is passed over and its entry stays null; the check after
            // the loop makes intent 0 mandatory.
            if (parser == nullptr) continue;
            const int32_t ink10 = i == 0 ? in.option->ink10_lut_mode0 : in.option->ink10_lut_mode1;
            d->lut[i] = ZRKCreatePRCL2LutSlc(parser, needs.lut_type, needs.lut_grid_num, needs.lut_grid_info_type,
                                             in.halftone, in.option, in.duty_id, ink10, clr, mem);
            if (d->lut[i] == nullptr) return false;
        }
        if (d->lut[0] == nullptr) return false;
        if (in.option->user_lut != nullptr) {
            d->user_lut = ZRKCreatePRCL2LutUserData(static_cast<const uint8_t *>(in.option->user_lut),
                                                    in.option->ink10_lut_mode0, clr, mem);
            if (d->user_lut == nullptr) return false;
        }
    } else if (needs.need_ubec == 1) {
        for (int32_t i = 0; i < intents; ++i) {
            const ZRKLutResParser *parser = ZRKGetLutParser(in.rc, i);
            if (parser == nullptr) continue;
            d->lut[i] = ZRKCreatePRCL2LutSlcOnlyDbg(parser, needs.colour_convert_mode, in.halftone, mem);
            if (d->lut[i] == nullptr) return false;
        }
        if (d->lut[0] == nullptr) return false;
    }
    return true;
}

// Builds two sets of managers per intent, of which just set 0 for intent 0 is mandatory. A null
// manager therefore does not mean an error by itself; the failed flag tells a part that is absent
// from one that could not be built.
bool BuildSml(ZRKPRCL2Data *d, const ZRKPRCL2Inputs &in, int32_t intents, bool perInkDuty, const ZRKClrMgr *clr,
              ZRKMemMgr *mem)
{
    const ZRKCalibBlob calib{static_cast<const uint8_t *>(in.option->calibration_table), in.calibration_size};
    for (int32_t set = 0; set < 2; ++set) {
        for (int32_t i = 0; i < intents; ++i) {
            int32_t failed = 0;
            d->sml[set][i] = ZRKCreatePRCL2SmlDataMgr(
                in.rc, i, set, in.needs->sml_grad_num, in.needs->need_lut, in.halftone, calib,
                static_cast<const uint8_t *>(in.option->correction_ids), in.callbacks, clr, mem, &failed);
            if (failed != 0) return false;
            const int32_t *duty = i == 0 ? in.job->duty0 : in.job->duty1;
            // Per-ink duties are applied to the finished manager, each intent with its own block,
            // and only if both blocks passed the check in ZRKCreatePRCL2Data.
            if (d->sml[set][i] != nullptr && perInkDuty && ZRKExecMultyDutyFactor(d->sml[set][i], duty) != 0)
                return false;
        }
        if (set == 0 && d->sml[0][0] == nullptr) return false;
    }
    return true;
}

bool BuildDither(ZRKPRCL2Data *d, const ZRKPRCL2Inputs &in, int32_t intents, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (in.needs->need_dth != 1) return true;
    for (int32_t i = 0; i < intents; ++i) d->dth[i] = ZRKCreatePRCL2DthDataMgr(in.rc, i, &in.needs->dth, clr, mem);
    // A missing dither manager for intent 1 is tolerated, and the area check below covers intent 0
    // alone.
    if (d->dth[0] == nullptr) return false;
    for (int32_t a = 0; a < d->dth[0]->area_count; ++a)
        if (ZRKGetPRCL2DthDataMgrDthInfo(d->dth[0], a) == nullptr ||
            ZRKGetPRCL2DthDataMgrDthOffInfo(d->dth[0], a) == nullptr)
            return false;
    return true;
}

// Derives its tables from the slice, the set 0 SML manager and the dither manager of the same
// intent, so it has to run after them. Asking for UBEC without dither fails, because dth[0] is
// then still null.
bool BuildUbec(ZRKPRCL2Data *d, const ZRKPRCL2Inputs &in, int32_t intents, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    const ZRKHtTableNeeds &needs = *in.needs;
    if (needs.need_ubec != 1) return true;
    for (int32_t i = 0; i < intents; ++i)
        d->ubec[i] = ZRKCreatePRCL2UBECDataMgr(d->lut[i], d->sml[0][i], d->dth[i], needs.ubec_encode_step,
                                               needs.ubec_sml_calib, needs.ubec_table_type, clr, mem);
    if (d->ubec[0] == nullptr || d->dth[0] == nullptr) return false;
    for (int32_t a = 0; a < d->dth[0]->area_count; ++a)
        if (ZRKGetPRCL2UBECDataMgrUBECInfo(d->ubec[0], a) == nullptr) return false;
    return true;
}

// Stores each colour's pattern-dither upper value in the slice after passing it through the SML
// calibration. It applies to 3D and 4D slices; other types return true untouched.
bool SetPatternDitherUpper(ZRKPRCL2Data *d, const ZRKPRCL2Inputs &in, int32_t intents, const ZRKClrMgr *clr,
                           ZRKMemMgr *mem)
{
    const ZRKHtTableNeeds &needs = *in.needs;
    if (needs.need_lut != 1 || (needs.lut_type != kZRKLutSlcType3D && needs.lut_type != kZRKLutSlcType4D)) return true;
    for (int32_t i = 0; i < intents; ++i) {
        const int32_t *levels = i == 0 ? in.job->pattern_dither_upper0 : in.job->pattern_dither_upper1;
        for (int32_t k = 0; k < ZRKGetHalftoneColorNum(clr); ++k) {
            const int32_t code = ZRKGetHalftoneColorCode(clr, k);
            if (code == -1) return false;
            // One colour has three positions, which must not be mixed up: h indexes the job's
            // levels, o goes to the calibration, and m selects the LUT plane. A missing output
            // position is an error, while a missing LUT position just skips the colour.
            const int32_t h = ZRKGetHalftoneColorOrder(clr, code);
            const int32_t o = ZRKGetOutputColorOrder(clr, code);
            const int32_t m = ZRKGetLutColorOrder(clr, code);
            if (o == -1 || h < 0 || h >= kZRKMaxInks) return false;
            // A colour the LUT does not convert has no upper value to hold.
            if (m == -1) continue;
            const int32_t value = ZRKCalibPatternDitherUpperValue(d->sml[0][i], levels[h], o, code, clr, mem);
            if (value < 0 || ZRKSetPRCL2LUTSlcPatternDitherUpperValue(d->lut[i], value, m) != 1) return false;
        }
    }
    return true;
}

} // namespace

// Default needs for a LUT type. Type 0 means no LUT and selects conversion mode 5, or 6 for a
// monochrome photo. An unknown non-zero type still asks for a LUT but gets grid count 0, which
// GridFitsKernels rejects, so the later build fails.
ZRKHtTableNeeds ZRKBuiltInHtTableNeeds(int32_t lutType, int32_t monochromePhoto)
{
    ZRKHtTableNeeds n{};
    n.lut_type = lutType;
    n.need_lut = lutType != 0 ? 1 : 0;
    n.lut_grid_info_type = n.need_lut;
    n.lut_grid_num = lutType == kZRKLutSlcType3D     ? 64
                     : lutType == kZRKLutSlcType4D   ? 32
                     : lutType == kZRKLutSlcTypeMPHX ? 256
                                                     : 0;
    n.colour_convert_mode = lutType == kZRKLutSlcType3D     ? 1
                            : lutType == kZRKLutSlcType4D   ? 2
                            : lutType == kZRKLutSlcTypeMPHX ? 4
                            : monochromePhoto               ? 6
                                                            : 5;
    n.sml_grad_num = 256;
    n.need_dth = 1;
    n.dth = {1, 8192, 2, 4, 1, 1};
    n.ubec_encode_step = 1;
    n.ubec_table_type = 1;
    return n;
}

ZRKPRCL2Data *ZRKCreatePRCL2Data(const ZRKPRCL2Inputs *in, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (in == nullptr || in->needs == nullptr || in->halftone == nullptr || in->option == nullptr ||
        in->job == nullptr || in->callbacks == nullptr)
        return nullptr;
    // The record must start zeroed: the cleanup after a failure tells the parts already built from
    // the rest by their null pointers.
    auto *d = ZRKAllocArray<ZRKPRCL2Data>(mem);
    if (d == nullptr) return nullptr;
    auto fail = [&]() -> ZRKPRCL2Data * {
        ZRKDeletePRCL2Data(d, mem);
        return nullptr;
    };
    // Per-ink duties count only if the blocks of both intents pass. Otherwise the duty factors
    // from the options are used and must pass their own check, where results 1 and 2 also report a
    // specific error.
    bool perInkDuty =
        ZRK8CheckPRCL2SmlMDFParam(in->job->duty0, clr) == 0 && ZRK8CheckPRCL2SmlMDFParam(in->job->duty1, clr) == 0;
    if (!perInkDuty) {
        const int32_t r = ZRKCheckPRCL2LutSlcDutyFactorParam(in->option->duty_factor, in->duty_id);
        if (r == 1) ZRKFail(kZRKPRCL2DutyRange);
        if (r == 2) ZRKFail(kZRKPRCL2DutyBlock);
        if (r != 0) return fail();
    }
    const int32_t intents = ZRKGetIntentNum(in->rc);
    if (intents != 1 && intents != 2) return fail();
    // The chain stops at the first failure and its order is binding: BuildUbec reads the results
    // of the three steps before it, and SetPatternDitherUpper needs the SML managers and slices.
    if (!BuildLuts(d, *in, intents, clr, mem) || !BuildSml(d, *in, intents, perInkDuty, clr, mem) ||
        !BuildDither(d, *in, intents, clr, mem) || !BuildUbec(d, *in, intents, clr, mem) ||
        !SetPatternDitherUpper(d, *in, intents, clr, mem))
        return fail();
    return d;
}

// Carries on after an error so the remaining parts are still released, and returns the first
// non-zero code. A null record gives 1, unlike ZRKFreeMem, which accepts null.
int32_t ZRKDeletePRCL2Data(ZRKPRCL2Data *data, ZRKMemMgr *mem)
{
    if (data == nullptr) return 1;
    int32_t r = 0;
    auto keep = [&r](int32_t v) {
        if (r == 0) r = v;
    };
    for (int32_t i = 0; i < 2; ++i) {
        if (data->lut[i] != nullptr) keep(ZRKDeletePRCL2LutSlc(data->lut[i], mem));
        for (int32_t set = 0; set < 2; ++set)
            if (data->sml[set][i] != nullptr) keep(ZRKDeletePRCL2SmlDataMgr(data->sml[set][i], mem));
        if (data->dth[i] != nullptr) keep(ZRKDeletePRCL2DthDataMgr(data->dth[i], mem));
        if (data->ubec[i] != nullptr) keep(ZRKDeletePRCL2UBECDataMgr(data->ubec[i], mem));
    }
    if (data->user_lut != nullptr) keep(ZRKFreeMem(mem, data->user_lut));
    // The record goes last because the pointers to its parts are read from it.
    keep(ZRKFreeMem(mem, data));
    return r;
}

ZRKPRCL2LutColorData *ZRKGetLut3DData(const ZRKPRCL2Data *data, uint32_t intent)
{
    // The intent is unsigned, so a negative number passed in becomes very large and fails the same
    // test as 2 would.
    return data && intent <= 1 ? ZRKGetPRCL2Lut3DColor(data->lut[intent]) : nullptr;
}

ZRKPRCL2LutColorData *ZRKGetLut4DData(const ZRKPRCL2Data *data, uint32_t intent)
{
    return data && intent <= 1 ? ZRKGetPRCL2Lut4DColor(data->lut[intent]) : nullptr;
}

ZRKPRCL2LutMPHXData *ZRKGetLutMPHXData(const ZRKPRCL2Data *data, uint32_t intent)
{
    return data && intent <= 1 ? ZRKGetPRCL2LutMPHX(data->lut[intent]) : nullptr;
}

ZRKPRCL2SmlDataMgr *ZRKGetSmlDataMgr(const ZRKPRCL2Data *data, uint32_t intent, int32_t set)
{
    // The array is indexed by set first and intent second, the reverse of the parameter order.
    return data && intent <= 1 && (set == 0 || set == 1) ? data->sml[set][intent] : nullptr;
}

ZRKPRCL2DthDataMgr *ZRKGetDthDataMgr(const ZRKPRCL2Data *data, uint32_t intent)
{
    return data && intent <= 1 ? data->dth[intent] : nullptr;
}

ZRKPRCL2UBECDataMgr *ZRKGetUBECDataMgr(const ZRKPRCL2Data *data, uint32_t intent)
{
    return data && intent <= 1 ? data->ubec[intent] : nullptr;
}

uint32_t *ZRKGetLutUserData(const ZRKPRCL2Data *data)
{
    return data ? data->user_lut : nullptr;
}

int32_t ZRKCheckCoordinationSml(const ZRKPRCL2Data *data, uint32_t intent)
{
    if (data == nullptr || intent > 1) return 1;
    // Without a second set there is nothing to compare, which counts as success; bad arguments
    // give 1.
    if (data->sml[1][intent] == nullptr) return 0;
    return ZRKCheckSDMCoordinationSml(data->sml[0][intent], data->sml[1][intent]);
}
