// Entry points that create, configure, start and delete a library instance.
#include <cstring>

#include "core/byte_order.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_crct_id.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_ht_services.h"
#include "htlib/zrk_instance.h"
#include "htlib/zrk_lut_adjust.h"
#include "htlib/zrk_lut_res.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_prcl2_data.h"
#include "htlib/zrk_res_read_controller.h"
#include "htlib/zrk_rh_data.h"
#include "htlib/zrk_slut.h"
#include "htlib/zrk_sml_res.h"
#include "htlib/zrk_user_lut.h"
#include "zrk.h"

namespace {

// The kSlot values go to ZRKSetErrorInfo as detail, while the function concerned returns one of
// the other codes. Hosts receive those return values, so existing numbers have to keep their
// meaning.
enum : int32_t {
    kDefaultNull = 101,
    kCreateFailed = 201,
    kCreateStartFailed = 202,
    kDutyNull = 2201,
    kDutyRange = 2203,
    kExNull = 20001,
    kExStringFuncs = 20002,
    kExMemMgr = 20003,
    kExInstance = 20004,
    kExBlob = 20005,
    kSetNull = 20101,
    kSetNullValue = 20102,
    kSetMadeWhole = 20103,
    kSetNotCreated = 20104,
    kSetStarted = 20105,
    kSetKey = 20106,
    kSetDuty0Block = 20107,
    kSetDuty1Block = 20108,
    kSetWPrintOutput = 20109,
    kSetWPrintWeights = 20110,
    kSetWPrintReduction = 20111,
    kSetPatternDither0 = 20112,
    kSetPatternDither1 = 20113,
    kSetUnderWhiteValue = 20114,
    kSetUnderWhiteInput = 20115,
    kSetClrMgr = 20116,
    kSetPatternDitherOther0 = 20117,
    kSetPatternDitherOther1 = 20118,
    kSetAdditionalLut0 = 20119,
    kSetAdditionalLut1 = 20120,
    kSetTextEnhanceValue = 20121,
    kSetTextEnhanceCondition = 20122,
    kSetReductionValue = 20123,
    kSetReductionScale = 20124,
    kStartNull = 20201,
    kStartMadeWhole = 20202,
    kStartNotCreated = 20203,
    kStartAgain = 20204,
    kStartResources = 20205,
    kStartHtController = 20206,
    kStartData = 20207,
    kStartSlut = 20208,
    kStartRH = 20209,
    kStartResourceData = 20210,
    kStartHybridED = 20211,
    kStartDeleteReader = 20213,
    kStartReleaseCrctId = 20214,
    kStartReleaseCalib = 20215,
    kStartReleaseUserLut = 20216,
    kStartWPrint = 20217,
    kStartHalving = 20218,
    kEndJobNull = 20301,
    kSlotClrMgr = 9012,
    kSlotStringFuncs = 9021,
    kSlotMemMgr = 9022,
    kSlotAdditionalLutKind = 20401,
    kSlotAdditionalLutDuty = 20402,
};

constexpr int32_t kHalveWidth = 0x20001;
constexpr int32_t kOutputKindsData = ZRK_OUTPUT_HALFTONE_DATA;
constexpr int32_t kOutputKindsSlut = ZRK_OUTPUT_SLUT;
constexpr int32_t kOutputKindsRH = ZRK_OUTPUT_RH_DATA;

// The size a calibration blob states, once its header shows the form the parser reads: the
// stated size covers the header and the version is the one parsed; 0 otherwise.
size_t CalibBlobSize(const uint8_t *blob)
{
    constexpr uint32_t kHeaderBytes = 32;
    constexpr uint32_t kVersion = 400;
    // The blob comes without a length, so its first ten bytes must be readable: the size in bytes
    // 0 to 3 and the version in bytes 8 and 9, both little-endian.
    const uint32_t stated = qr::LoadLE32(blob);
    if (stated < kHeaderBytes || qr::LoadLE16(blob + 8) != kVersion) return 0;
    return stated;
}

// The size a user LUT states, once its ink and entry counts are in the parser's range; 0 otherwise.
size_t UserLutBlobSize(const uint8_t *blob)
{
    // The ink count is byte 0 and the entry count bytes 2 and 3. Both are checked before the size
    // is worked out from them, so a bad count cannot lead to a copy of the wrong length.
    const int32_t inks = blob[0];
    const int32_t entries = qr::LoadLE16(blob + 2);
    if (inks < 1 || inks > kZRKMaxInks || entries < 1 || entries > 256) return 0;
    return ZRKGetUserLutBlobSize(blob);
}

// A private copy of one option blob of the size its header states; a null blob stays null.
bool CopyBlob(void **slot, size_t (*sizeOf)(const uint8_t *), ZRKMemMgr *mem, const ZRK_CALLBACK_FUNC &cb)
{
    const auto *blob = static_cast<const uint8_t *>(*slot);
    if (blob == nullptr) return true;
    // A size of 0 is the refusal signal of the size functions. On any failure the slot still holds
    // the host's pointer, so the caller has to give up the instance rather than go on with it.
    const size_t size = sizeOf(blob);
    if (size == 0) return false;
    void *copy = ZRKAllocMem(mem, size);
    if (copy == nullptr) return false;
    cb.memcpy(copy, blob, size);
    *slot = copy;
    return true;
}

// Adds no check of its own: a correction-id blob is refused only when ZRKGetCrctIdBlobSize returns
// 0.
size_t CrctIdBlobSize(const uint8_t *blob)
{
    return ZRKGetCrctIdBlobSize(blob);
}

// The alloc and free callbacks are not tested here; they go straight to ZRKCreateMemMgr.
bool HasStringFuncs(const ZRK_CALLBACK_FUNC &cb)
{
    return cb.memcpy && cb.memset && cb.memcmp && cb.strcpy && cb.strcmp && cb.strncmp && cb.strlen && cb.atoi;
}

// Used in both directions: keys 768 and 769 refuse to replace a block that passes this check,
// while an additional LUT is accepted only when duty1 passes it.
bool IsDutyBlock(const int32_t *words)
{
    return ZRKCheckPRCL2LutSlcDutyFactorParam(words, kZRKDutyFactorModeId) == 0;
}

int32_t SetPatternDitherUpper(int32_t *stored, const int32_t *values, int32_t ink1, int32_t ink2, int32_t rangeCode,
                              int32_t otherCode)
{
    // Reads kZRKMaxInks values, of which only those at ink1 and ink2 may be non-zero. A negative
    // ink order matches no index, so that ink allows no value at all. Values are stored as the
    // loop goes, so a refusal at index 3 leaves entries 0 to 2 already replaced.
    for (int32_t i = 0; i < kZRKMaxInks; ++i) {
        if (i == ink1 || i == ink2) {
            if (values[i] < 0 || values[i] > 255) return rangeCode;
        } else if (values[i] != 0) {
            return otherCode;
        }
        stored[i] = values[i];
    }
    return 0;
}

int32_t SetAdditionalLut(ZRKInstance *h, int32_t intent, const ZRKPRCL2AdditionalLut *host, int32_t refused)
{
    if ((h->output_kinds & kOutputKindsRH) == 0) {
        ZRKSetErrorInfo(kSlotAdditionalLutKind);
        return refused;
    }
    // Makes the order of calls matter: duty1 must already hold a duty block, from the creation
    // options or from key 769, before key 1280 or 1281 is set.
    if (!IsDutyBlock(h->job.duty1)) {
        ZRKSetErrorInfo(kSlotAdditionalLutDuty);
        return refused;
    }
    if (host->length <= 0 || host->bytes == nullptr) return refused;
    // The new copy is made before the old one is freed, so a failed allocation leaves the earlier
    // LUT and its length in force. The host may release its own buffer once the call returns.
    auto *copy = static_cast<uint8_t *>(ZRKAllocMem(h->mem, static_cast<size_t>(host->length)));
    if (copy == nullptr) return refused;
    h->callbacks.memcpy(copy, host->bytes, static_cast<size_t>(host->length));
    int32_t &length = intent == 0 ? h->job.additional_lut0_length : h->job.additional_lut1_length;
    uint8_t *&bytes = intent == 0 ? h->job.additional_lut0 : h->job.additional_lut1;
    // A LUT given again replaces the earlier copy rather than piling up in the instance.
    ZRKFreeMem(h->mem, bytes);
    length = host->length;
    bytes = copy;
    return 0;
}

int32_t SetByKey(ZRKInstance *h, uint32_t key, const void *value)
{
    // The key decides what value points to. Most keys read 32-bit words, but 1026 takes an array
    // of intptr_t and 1280 and 1281 take a ZRKPRCL2AdditionalLut, so words must not be read for
    // those.
    const auto *words = static_cast<const int32_t *>(value);
    ZRKJobValues &job = h->job;
    const int32_t ink1 = ZRKGetOutputColorOrder(h->clr, 1);
    const int32_t ink2 = ZRKGetOutputColorOrder(h->clr, 2);
    switch (key) {
    case 16:
        if (words[0] != 0 && words[0] != 1) return kSetReductionValue;
        // A reduction method means something only when lines are halved, so it is refused for
        // every other scale code.
        if (h->halftone.scale_code != kHalveWidth) return kSetReductionScale;
        job.reduction_method = words[0];
        return 0;
    case 17:
        // Value 3 is held against the job's scale, output bits and ink count, so an unsuitable job
        // gets the condition code and not the value code. Value 0 is accepted for every job.
        if (words[0] == 3 && IsTextEdge07Condition(&h->halftone, h->clr) != 1) return kSetTextEnhanceCondition;
        if (words[0] != 0 && words[0] != 3) return kSetTextEnhanceValue;
        job.text_enhance = words[0];
        return 0;
    case 256:
        return SetPatternDitherUpper(job.pattern_dither_upper0, words, ink1, ink2, kSetPatternDither0,
                                     kSetPatternDitherOther0);
    case 257:
        return SetPatternDitherUpper(job.pattern_dither_upper1, words, ink1, ink2, kSetPatternDither1,
                                     kSetPatternDitherOther1);
    case 258:
        if (words[0] != 0 && words[0] != 1) return kSetUnderWhiteValue;
        job.under_white = words[0];
        return words[0] == 1 && h->image.input_kind != 4 ? kSetUnderWhiteInput : 0;
    case 768:
        // A duty block can be put in place once only. One given with the creation options, or by
        // an earlier call with this key, is kept and the new one refused. The host's array must be
        // as long as job.duty0, since the copy takes that many bytes.
        if (IsDutyBlock(job.duty0)) return kSetDuty0Block;
        std::memcpy(job.duty0, words, sizeof job.duty0);
        return 0;
    case 769:
        if (IsDutyBlock(job.duty1)) return kSetDuty1Block;
        std::memcpy(job.duty1, words, sizeof job.duty1);
        return 0;
    // The white-print setters return 1 for success, the reverse of the convention here, so their
    // result is translated.
    case 1024: return ZRKSetColorCvtWPrintOutputInfo(&job.wprint_param, words) == 1 ? 0 : kSetWPrintOutput;
    case 1025: return ZRKSetColorCvtWPrintWInfo(&job.wprint_param, words) == 1 ? 0 : kSetWPrintWeights;
    case 1026:
        return ZRKSetColorCvtWPrintReductionInfo(&job.wprint_param, static_cast<const intptr_t *>(value), h->mem) == 1
                   ? 0
                   : kSetWPrintReduction;
    case 1280: return SetAdditionalLut(h, 0, static_cast<const ZRKPRCL2AdditionalLut *>(value), kSetAdditionalLut0);
    case 1281: return SetAdditionalLut(h, 1, static_cast<const ZRKPRCL2AdditionalLut *>(value), kSetAdditionalLut1);
    default: return kSetKey;
    }
}

// The double gammas the host compares before it trusts the LUT and SML tables to agree.
void StoreDoubleGammas(ZRKInstance *h, const ZRKResReadController *rc)
{
    const ZRKLutResParser *lut = ZRKGetLutParser(rc, 0);
    const bool colour = h->halftone.color_set_id != 0;
    // -1 stands for "no agreed value". It stays when there is no LUT parser, and it replaces a
    // gamma that differs from the one the read controller reports for the same end of the scale.
    int32_t g0 = -1, g255 = -1;
    if (lut != nullptr) {
        g0 = colour ? ZRKGetLutColorDblGamma0(lut) : ZRKGetLutMonoDblGamma0(lut);
        g255 = colour ? ZRKGetLutColorDblGamma255(lut) : ZRKGetLutMonoDblGamma255(lut);
        if (g0 != ZRKGetDblGamma0(rc, 0)) g0 = -1;
        if (g255 != ZRKGetDblGamma255(rc, 0)) g255 = -1;
    }
    h->lut_gamma[0] = g0;
    h->lut_gamma[1] = g255;
    // Every pair is cleared before the early return below, so a job without an SML parser, or with
    // an ink count out of range, reports -1 throughout.
    for (auto &pair : h->sml_gamma) pair[0] = pair[1] = -1;
    const ZRKSmlResParser *sml = ZRKGetSmlParser(rc, 0, 0);
    const int32_t inks = ZRKGetOutputColorNum(h->clr);
    if (sml == nullptr || inks < 1 || inks > kZRKMaxInks) return;
    for (int32_t i = 0; i < inks; ++i) {
        const int32_t code = ZRKGetOutputColorCode(h->clr, i);
        h->sml_gamma[i][0] = ZRKGetSmlDoubleGamma0(sml, code);
        h->sml_gamma[i][1] = ZRKGetSmlDoubleGamma255(sml, code);
    }
}

// Scaling a line to half its width averages pixel pairs, which only the LUT paths without
// user colours and white print do.
bool HalvingRefused(const ZRKInstance *h)
{
    if (h->halftone.scale_code != kHalveWidth) return false;
    // h->data is null when halftone data are not among the requested outputs, hence the test
    // before the user LUT is looked up.
    return (h->data != nullptr && ZRKGetLutUserData(h->data) != nullptr) || h->job.wprint_param.output_info != -1 ||
           h->job.under_white != 0 || ZRKIfLutType3D4D(h->ht) != 1 || h->image.input_kind > 100;
}

// Everything of job start that needs the read controller; the caller deletes it afterwards.
int32_t BuildJob(ZRKInstance *h, ZRKResReadController *rc)
{
    // The print mode has to be found first: the black ink code, the colour manager and the
    // resources read below all follow from it.
    if (rc == nullptr || ZRKFindPrintMode(rc, &h->halftone, &h->option) != 0) return kStartResources;
    const int32_t black = ZRKGetBlackInkCode(rc);
    if (black == -1) return kStartResources;
    // The manager ZRK_SetValue may have made was built with 0 as its black ink code, because the
    // real one was not yet known. It is replaced before any resource is read against it.
    ZRKDeleteClrMgr(h->clr, h->mem);
    h->clr = ZRKCreateClrMgr(h->halftone.color_set_id, h->halftone.out_bit, black, h->mem);
    if (h->clr == nullptr) {
        ZRKSetErrorInfo(kSlotClrMgr);
        return kStartResources;
    }
    if (ZRKReadAllResource(rc, h->clr) != 0) return kStartResources;

    const int32_t kinds = h->output_kinds;
    ZRKHtTableNeeds needs{};
    ZRKHtController *ht = nullptr;
    // A job that wants only the SLUT still needs a controller, because the controller works out
    // which tables have to be built. h->ht is set only when halftone data are wanted.
    if ((kinds & (kOutputKindsData | kOutputKindsSlut)) != 0) {
        ht = ZRKCreateHtController(&h->image, &h->halftone, &h->option, &h->job, h->clr, h->mem);
        if (ht == nullptr || ZRKGetHtTableNeeds(ht, &needs) != 0) return kStartHtController;
    }
    if ((kinds & kOutputKindsData) != 0) h->ht = ht;
    const auto *calib = static_cast<const uint8_t *>(h->option.calibration_table);
    // Read from the instance's private copy, whose stated size was checked at creation; 0 means no
    // calibration table.
    const size_t calibSize = calib != nullptr ? qr::LoadLE32(calib) : 0;
    const ZRKPRCL2Inputs in{rc,      &needs,        &h->halftone, &h->option,
                            &h->job, &h->callbacks, calibSize,    kZRKDutyFactorModeId};
    if ((kinds & kOutputKindsData) != 0) {
        h->data = ZRKCreatePRCL2Data(&in, h->clr, h->mem);
        if (h->data == nullptr) return kStartData;
    }
    if ((kinds & kOutputKindsSlut) != 0) {
        h->slut = ZRKCreatePRCL3Data(&in, h->clr, h->mem);
        if (h->slut == nullptr) return kStartSlut;
    }
    // Stands after data creation because a user LUT shows up only in h->data, and before the RH
    // tables so that a refused job does not build them.
    if (HalvingRefused(h)) return kStartHalving;
    if ((kinds & kOutputKindsRH) != 0) {
        h->rh = ZRKCreateRHData(rc, &h->halftone, &h->option, &h->job, &h->callbacks, calibSize, h->clr, h->mem,
                                kZRKDutyFactorModeId);
        if (h->rh == nullptr) return kStartRH;
    }
    if ((kinds & kOutputKindsData) != 0) {
        // Joins the two halves of the job: the controller made from the settings receives the
        // tables made from the resources. Hybrid ED for types 5 and 6 is set up only after that
        // has succeeded.
        if (ZRKSetResourceData(h->ht, h->data, h->clr, h->mem) != 0) return kStartResourceData;
        const int32_t type = h->halftone.halftone_type;
        if ((type == 5 || type == 6) && ZRKSetHybridED(h->ht, &h->image, &h->halftone, &h->option, h->clr, h->mem) != 0)
            return kStartHybridED;
    }
    // Done while rc still exists, as the parsers are reached through it and ZRK_StartJob deletes
    // it right after this function returns.
    StoreDoubleGammas(h, rc);
    return 0;
}

} // namespace

int32_t ZRK_GetDefaultValue(ZRK_OPTION_INFO *option)
{
    if (option == nullptr) return kDefaultNull;
    *option = ZRK_OPTION_INFO{};
    // The structure has just been value-initialised; these are the fields whose default is
    // something else.
    option->gamma = -1;
    option->mono_gamma = 220;
    for (int32_t &d : option->duty_factor) d = 1024;
    option->second_doc_type = -1;
    option->ink10_lut_mode1 = -1;
    return 0;
}

int32_t ZRK_SetDutyFactorValue(ZRK_OPTION_INFO *option, uint32_t factor)
{
    if (option == nullptr) return ZRKFail(kDutyNull);
    // Both ends are allowed, so 128 and 8192 pass while 127 and 8193 are refused before the option
    // is touched.
    if (factor < 128 || factor > 8192) return ZRKFail(kDutyRange);
    // The block's id occupies the first four words as bytes; the factor and six -1 words follow.
    std::memcpy(option->duty_factor, kZRKDutyFactorModeId, 16);
    // Word 4 holds the factor and words 5 to 11 are set to -1, which overwrites whatever the
    // option carried there before.
    option->duty_factor[4] = static_cast<int32_t>(factor);
    for (int i = 5; i < 12; ++i) option->duty_factor[i] = -1;
    return 0;
}

int32_t ZRK_CreateInstanceEx(ZRKInstance **handle, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                             const ZRK_OPTION_INFO *option, const void *callbacks, int32_t output_kinds)
{
    // On this refusal *handle is left as it was. Every later failure leaves it null, because the
    // instance is stored there only at the very end.
    if (handle == nullptr || image == nullptr || halftone == nullptr || callbacks == nullptr) return kExNull;
    *handle = nullptr;
    const auto &cb = *static_cast<const ZRK_CALLBACK_FUNC *>(callbacks);
    if (!HasStringFuncs(cb)) {
        ZRKSetErrorInfo(kSlotStringFuncs);
        return kExStringFuncs;
    }
    ZRK_OPTION_INFO defaults;
    if (option == nullptr) {
        ZRK_GetDefaultValue(&defaults);
        option = &defaults;
    }
    // The instance and its copies are allocated from this manager, so deleting it is the whole
    // clean-up on the failure paths below, and later in ZRK_DeleteInstance.
    ZRKMemMgr *mem = ZRKCreateMemMgr(cb.alloc, cb.free);
    if (mem == nullptr) {
        ZRKSetErrorInfo(kSlotMemMgr);
        return kExMemMgr;
    }
    auto *h = ZRKAllocArray<ZRKInstance>(mem);
    if (h == nullptr) {
        ZRKDeleteMemMgr(mem);
        return kExInstance;
    }
    h->mem = mem;
    h->image = *image;
    h->halftone = *halftone;
    // Copies the host's blob pointers too; the CopyBlob calls below swap them for private copies,
    // so the host need not keep its blobs after creation.
    h->option = *option;
    h->callbacks = cb;
    if (!CopyBlob(&h->option.correction_ids, CrctIdBlobSize, mem, cb) ||
        !CopyBlob(&h->option.calibration_table, CalibBlobSize, mem, cb) ||
        !CopyBlob(&h->option.user_lut, UserLutBlobSize, mem, cb)) {
        ZRKDeleteMemMgr(mem); // the copies go with it
        return kExBlob;
    }
    h->output_kinds = output_kinds;
    // Both duty arrays start from the option's factors. If those already form a duty block, keys
    // 768 and 769 will be refused for this instance.
    std::memcpy(h->job.duty0, option->duty_factor, sizeof h->job.duty0);
    std::memcpy(h->job.duty1, option->duty_factor, sizeof h->job.duty1);
    ZRKSetZRKColorCvtWPrintParamDefaultValue(&h->job.wprint_param);
    // Tells "not set" apart from the values 0 and 1 that key 16 can store.
    h->job.reduction_method = -1;
    h->state = kZRKStateCreated;
    *handle = h;
    return 0;
}

int32_t ZRK_SetValue(ZRKInstance *handle, uint32_t key, const void *value)
{
    if (handle == nullptr) return kSetNull;
    if (value == nullptr) return kSetNullValue;
    // An instance made by ZRK_CreateInstance is also started, so this test comes first to give it
    // its own code instead of kSetStarted.
    if ((handle->state & kZRKStateMadeWhole) != 0) return kSetMadeWhole;
    if ((handle->state & kZRKStateCreated) == 0) return kSetNotCreated;
    if (ZRKJobStarted(handle)) return kSetStarted;
    // One colour manager serves every set-value call; job start replaces it with the job's.
    if (handle->clr == nullptr) {
        // Needed before job start because several keys depend on the order of the output inks. The
        // black ink code is not known yet, so 0 is passed.
        handle->clr = ZRKCreateClrMgr(handle->halftone.color_set_id, handle->halftone.out_bit, 0, handle->mem);
        if (handle->clr == nullptr) return kSetClrMgr;
    }
    const int32_t r = SetByKey(handle, key, value);
    if (r == 0) handle->state |= kZRKStateValueSet;
    return r;
}

int32_t ZRK_StartJob(ZRKInstance *handle)
{
    if (handle == nullptr) return kStartNull;
    ZRKInstance *h = handle;
    if ((h->state & kZRKStateMadeWhole) != 0) return kStartMadeWhole;
    if ((h->state & kZRKStateCreated) == 0) return kStartNotCreated;
    // The started flag is set only at the end of a successful start, so this refuses a second
    // start after success and not one after a failure.
    if (ZRKJobStarted(h)) return kStartAgain;
    // Checked before any resource is requested, so a wrong white-print setting costs the host
    // nothing.
    if (ZRKCheckColorCvtWPrintParam(&h->job.wprint_param) != 1) return kStartWPrint;
    // The read controller holds the host's resources: it goes on every path, failures included,
    // so the host gets each resource back.
    ZRKResReadController *rc = ZRKCreateResReadController(&h->callbacks, h->mem);
    const int32_t built = BuildJob(h, rc);
    // A null controller has already made BuildJob return kStartResources, so there is nothing to
    // delete. A build error takes precedence over a deletion error, as it says why the job failed.
    const int32_t deleted = rc != nullptr ? ZRKDeleteResReadController(rc) : 0;
    if (built != 0) return built;
    if (deleted != 0) return kStartDeleteReader;
    // The blobs were read into the job's tables; nothing uses them after job start.
    ZRK_OPTION_INFO &o = h->option;
    // Each pointer is cleared right after its own release, so a failure further down leaves no
    // option field pointing to freed memory.
    if (ZRKFreeMem(h->mem, o.correction_ids) != 0) return kStartReleaseCrctId;
    o.correction_ids = nullptr;
    if (ZRKFreeMem(h->mem, o.calibration_table) != 0) return kStartReleaseCalib;
    o.calibration_table = nullptr;
    if (ZRKFreeMem(h->mem, o.user_lut) != 0) return kStartReleaseUserLut;
    o.user_lut = nullptr;
    h->state |= kZRKStateStarted;
    return 0;
}

// Creates and starts in one call and marks the instance as made whole, after which ZRK_SetValue
// and ZRK_StartJob refuse it with codes of their own.
int32_t ZRK_CreateInstance(ZRKInstance **handle, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                           const ZRK_OPTION_INFO *option, const void *callbacks, int32_t output_kinds)
{
    if (ZRK_CreateInstanceEx(handle, image, halftone, option, callbacks, output_kinds) != 0) return kCreateFailed;
    // A failed start leaves *handle set, unlike a failed creation, so the caller still has to pass
    // it to ZRK_DeleteInstance.
    if (ZRK_StartJob(*handle) != 0) return kCreateStartFailed;
    (*handle)->state |= kZRKStateMadeWhole;
    return 0;
}

// Releases nothing and leaves the state alone: the instance stays started, and its memory goes
// only with ZRK_DeleteInstance.
int32_t ZRK_EndJob(ZRKInstance *handle)
{
    return handle == nullptr ? kEndJobNull : 0;
}

int32_t ZRK_DeleteInstance(ZRKInstance *handle)
{
    if (handle == nullptr) return 0;
    // The instance itself was allocated from this manager, so the handle is invalid once this
    // returns, as is every table obtained through it. A null handle counts as already deleted.
    return ZRKDeleteMemMgr(handle->mem);
}
