// Entry points used once an instance exists: pages and bands through the halftone controller,
// the queries, the RH getters, and the forwarders the engine's library binding stores.
#include <cstring>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_ht_services.h"
#include "htlib/zrk_instance.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_rh_data.h"
#include "htlib/zrk_slut.h"
#include "zrk.h"

namespace {

// Codes of an entry point's own block: null handle or argument, inner failure, job not started.
struct Codes {
    // A not_started of 0 marks an entry point that makes no started-job test; Check then looks at
    // the handle alone.
    int32_t null, inner, not_started;
};

// Each block has its own hundred, so a returned code tells both the entry point and the cause: 402
// is an inner failure of ZRK_SetDataShiftFunc.
constexpr Codes kBrs{301, 302, 303};
constexpr Codes kDataShift{401, 402, 403};
constexpr Codes kResetPos{501, 502, 0};
constexpr Codes kStartPage{601, 602, 603};
constexpr Codes kHalftone{701, 702, 0};
constexpr Codes kConvert{801, 802, 0};
constexpr Codes kEndPage{901, 902, 0};
constexpr Codes kSlut{1401, 1402, 1403};
constexpr Codes kAbr{1601, 1602, 1603};
constexpr Codes kRHData{1701, 1702, 1703};
constexpr Codes kRHCommon{1801, 1802, 1803};
constexpr Codes kRHLut{1901, 1902, 1903};
constexpr Codes kRHDither{2001, 2002, 2003};
constexpr Codes kRHUBEC{2101, 2102, 2103};

enum : int32_t {
    kBufSizeNull = 1001,
    kBufSizeNoInks = 1002,
    kBufSizeZero = 1003,
    kBufSizeNotStarted = 1004,
    kInkSizeNull = 1101,
    kInkSizeZero = 1102,
    kInkSizeNotStarted = 1103,
    kDotNull = 1201,
    kDotNone = 1202,
    kDotExponent = 1203,
    kDotTooLarge = 1204,
    kDot64Null = 1301,
    kDot64None = 1302,
    kGammaNull = 1501,
    kGammaNullArgument = 1502,
    kGammaInkCount = 1503,
    kGammaLutUnknown = 1504,
    kGammaSmlUnknown = 1505,
    kGammaInksDiffer = 1506,
    kGammaLutDiffers = 1507,
    kGammaNotStarted = 1508,
    kNoColourConvertData = 2305,
};

// The check every entry point makes first: 0 to go on, else the code to return.
int32_t Check(const ZRKInstance *h, const Codes &codes)
{
    if (h == nullptr) return codes.null;
    if (codes.not_started != 0 && !ZRKJobStarted(h)) return codes.not_started;
    return 0;
}

// Any nonzero result becomes the block's single inner code, so the library's own number does not
// reach the caller.
int32_t Inner(int32_t result, const Codes &codes)
{
    return result == 0 ? 0 : codes.inner;
}

// The halftone controller's counters of every output ink, 3 dot sizes each, as 64-bit values;
// the number of entries it had, 0 when none. Reading clears the controller's counters.
int32_t TakeDotCounts(ZRKInstance *h, uint64_t *counts)
{
    ZRKDotCount64 raw[ZRK_DOT_COUNT_ENTRIES]{};
    const int32_t n = ZRKGetHtCtrlDotCounter(h->ht, raw);
    // The high half is widened before the shift so that its bits survive: high 1 and low 5 give
    // 4294967301. The loop fills ZRK_DOT_COUNT_ENTRIES slots whatever n is, so counts must have
    // room for them.
    for (int32_t i = 0; i < ZRK_DOT_COUNT_ENTRIES; ++i)
        counts[i] = i < n ? uint64_t{raw[i].high} << 32 | raw[i].low : 0;
    return n;
}

// Count / 10^exponent to the nearest integer, halves upward, without overflowing near 2^64.
uint64_t Scale(uint64_t count, uint64_t divisor)
{
    // Divisor 1 has to leave here: its half is 0 in integer division, so a remainder of 0 would
    // pass the test below and add 1 to each count.
    if (divisor == 1) return count;
    // Rounding on the remainder avoids adding half the divisor to count, which could wrap. With
    // divisor 100, 1249 leaves 49 and gives 12, while 1250 leaves 50 and gives 13.
    return count / divisor + (count % divisor >= divisor / 2 ? 1 : 0);
}

// The real output ink codes in output order into a ZRK_MAX_INKS array; their number, 0 when a
// code is 255 (no ink) or there are none.
int32_t WriteColourOrder(const ZRKClrMgr *clr, int8_t *codes)
{
    // Clearing first leaves unused slots at 0. A 255 met part way returns 0 with the codes before
    // it still in the array, so callers must go by the returned number.
    std::memset(codes, 0, ZRK_MAX_INKS);
    const int32_t n = ZRKGetRealOutputColorNum(clr);
    if (n < 1 || n > ZRK_MAX_INKS) return 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t code = ZRKGetRealOutputColorCode(clr, i);
        if (code == 255) return 0;
        codes[i] = static_cast<int8_t>(code);
    }
    return n;
}

using RHGetter = int32_t (*)(const ZRKRHData *, void **, int32_t *, int32_t, ZRKMemMgr *);

// Shared path of the four RH part getters: it tests the pointers, the job and the RH data in that
// order, then calls get with the caller's selector or type as arg. The callbacks passed in write
// *data only on success.
int32_t GetRHPart(ZRKInstance *h, void **data, int32_t *size, int32_t arg, const Codes &codes, RHGetter get)
{
    if (h == nullptr || data == nullptr || size == nullptr) return codes.null;
    if (const int32_t r = Check(h, codes)) return r;
    if (h->rh == nullptr) return codes.inner;
    return Inner(get(h->rh, data, size, arg, h->mem), codes);
}

} // namespace

int32_t ZRK_SetBRSFunc(ZRKInstance *handle, const ZRK_BRS_FUNC *brs)
{
    if (const int32_t r = Check(handle, kBrs)) return r;
    return Inner(ZRKSetBrs(handle->ht, brs), kBrs);
}

// The untyped setting is passed on as a pointer to int32_t, so it must point to data of that type.
int32_t ZRK_SetDataShiftFunc(ZRKInstance *handle, const void *setting)
{
    if (const int32_t r = Check(handle, kDataShift)) return r;
    return Inner(ZRKSetDataShift(handle->ht, static_cast<const int32_t *>(setting), handle->clr), kDataShift);
}

// Acts on the RH data instead of the halftone controller, so an instance without RH data gets 1602
// even when its job has started.
int32_t ZRK_SetABRFunc(ZRKInstance *handle, int32_t value)
{
    if (const int32_t r = Check(handle, kAbr)) return r;
    if (handle->rh == nullptr) return kAbr.inner;
    return Inner(ZRKSetABR(handle->rh, value), kAbr);
}

int32_t ZRK_ResetSwitchingPos(ZRKInstance *handle, const int32_t *positions)
{
    if (const int32_t r = Check(handle, kResetPos)) return r;
    return Inner(ZRKResetSwitchingPos(handle->ht, positions, handle->mem), kResetPos);
}

// Unlike ZRK_ResetSwitchingPos, ZRK_Halftone, ZRK_ConvertColor and ZRK_EndPage, this page call is
// refused with 603 until the job has started.
int32_t ZRK_StartPage(ZRKInstance *handle, const int32_t *positions)
{
    if (const int32_t r = Check(handle, kStartPage)) return r;
    return Inner(ZRKStartPage(handle->ht, positions, handle->mem), kStartPage);
}

// The cast only changes how the plane pointers are viewed, as bytes in place of void; neither the
// pointer array nor the pixels are copied here.
int32_t ZRK_Halftone(ZRKInstance *handle, uint8_t **out_planes, int32_t *dot_flag, const void **in_planes,
                     const uint8_t **attribute_lines, int32_t width, int32_t first_pixel, int32_t lines,
                     int32_t line_number)
{
    if (const int32_t r = Check(handle, kHalftone)) return r;
    return Inner(ZRKHalftone(handle->ht, out_planes, dot_flag, reinterpret_cast<const uint8_t *const *>(in_planes),
                             attribute_lines, width, first_pixel, lines, line_number),
                 kHalftone);
}

int32_t ZRK_ConvertColor(ZRKInstance *handle, uint8_t **ink_lines, int32_t *out_start, int32_t *out_length,
                         const void **in_planes, const uint8_t **attribute_lines, int32_t width, int32_t first_pixel,
                         int32_t lines, int32_t line_number)
{
    if (const int32_t r = Check(handle, kConvert)) return r;
    return Inner(ZRKConvertColor(handle->ht, ink_lines, out_start, out_length,
                                 reinterpret_cast<const uint8_t *const *>(in_planes), attribute_lines, width,
                                 first_pixel, lines, line_number),
                 kConvert);
}

int32_t ZRK_EndPage(ZRKInstance *handle)
{
    if (const int32_t r = Check(handle, kEndPage)) return r;
    return Inner(ZRKEndPage(handle->ht), kEndPage);
}

// Returns a number of inks, not an error code: 0 covers a null argument, a job not started and an
// unusable colour order alike.
int32_t ZRK_GetOutputColorOrder(ZRKInstance *handle, int8_t *codes)
{
    if (handle == nullptr || codes == nullptr) return 0;
    if (!ZRKJobStarted(handle)) {
        std::memset(codes, 0, ZRK_MAX_INKS);
        return 0;
    }
    return WriteColourOrder(handle->clr, codes);
}

// Answers the colour order without an instance, by building a short-lived memory manager and
// colour manager from the callbacks. codes stays untouched when the memory manager or both
// attempts at a colour manager fail.
int32_t ZRK_GetOutputColorOrderRough(int32_t color_set_id, int8_t *codes, const void *callbacks)
{
    if (codes == nullptr || callbacks == nullptr) return 0;
    const auto &cb = *static_cast<const ZRK_CALLBACK_FUNC *>(callbacks);
    ZRKMemMgr *mem = ZRKCreateMemMgr(cb.alloc, cb.free);
    if (mem == nullptr) return 0;
    // Some colour sets have a dot-size row only for the special two-bit table.
    ZRKClrMgr *clr = ZRKCreateClrMgr(color_set_id, 1, 0, mem);
    if (clr == nullptr) clr = ZRKCreateClrMgr(color_set_id, 0x22, 0, mem);
    const int32_t n = clr != nullptr ? WriteColourOrder(clr, codes) : 0;
    // Deleted last because clr was created with mem; the codes already sit in the caller's array
    // by then.
    ZRKDeleteMemMgr(mem);
    return n;
}

int32_t ZRK_GetOutputBufferSize(ZRKInstance *handle, int32_t *sizes)
{
    if (handle == nullptr || sizes == nullptr) return kBufSizeNull;
    // Cleared before the started-job test, so that sizes has defined contents on each return after
    // the null check.
    for (int32_t i = 0; i < ZRK_MAX_INKS; ++i) sizes[i] = 0;
    if (!ZRKJobStarted(handle)) return kBufSizeNotStarted;
    const int32_t n = ZRKGetRealOutputColorNum(handle->clr);
    if (n < 1 || n > ZRK_MAX_INKS) return kBufSizeNoInks;
    for (int32_t i = 0; i < n; ++i) {
        sizes[i] = ZRKGetWriteOutBufSize(handle->ht, i);
        // A zero size ends the call at that ink: sizes before it stay filled in and the ones after
        // it stay 0.
        if (sizes[i] == 0) return kBufSizeZero;
    }
    return 0;
}

int32_t ZRK_GetInkBufferSize(ZRKInstance *handle, int32_t *size)
{
    if (handle == nullptr || size == nullptr) return kInkSizeNull;
    if (!ZRKJobStarted(handle)) return kInkSizeNotStarted;
    *size = ZRKGetWriteInkBufSize(handle->ht);
    return *size == 0 ? kInkSizeZero : 0;
}

int32_t ZRK_GetDotCount(ZRKInstance *handle, uint32_t *counts, uint32_t scale_exponent)
{
    if (handle == nullptr || counts == nullptr) return kDotNull;
    // Tested before the counters are read, since TakeDotCounts clears them and a bad exponent
    // would otherwise lose the counts. The limit also keeps the divisor at 10^9 or less.
    if (scale_exponent > 9) return kDotExponent;
    uint64_t raw[ZRK_DOT_COUNT_ENTRIES];
    if (TakeDotCounts(handle, raw) == 0) return kDotNone;
    uint64_t divisor = 1;
    for (uint32_t i = 0; i < scale_exponent; ++i) divisor *= 10;
    int32_t r = 0;
    for (int32_t i = 0; i < ZRK_DOT_COUNT_ENTRIES; ++i) {
        const uint64_t q = Scale(raw[i], divisor);
        // An oversized value is capped and the loop goes on, so the other entries are still filled
        // in. A raw 5000000000 with exponent 0 is capped at 4294967295 and returns 1204; with
        // exponent 1 it gives 500000000.
        if (q > UINT32_MAX) r = kDotTooLarge;
        counts[i] = q > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(q);
    }
    return r;
}

// Writes straight into the caller's array, which needs ZRK_DOT_COUNT_ENTRIES slots; unlike
// ZRK_GetDotCount, a return of 1302 leaves it full of zeros.
int32_t ZRK_GetDotCount64(ZRKInstance *handle, uint64_t *counts)
{
    if (handle == nullptr || counts == nullptr) return kDot64Null;
    return TakeDotCounts(handle, counts) == 0 ? kDot64None : 0;
}

int32_t ZRK_GetSlut(ZRKInstance *handle, uint8_t **data, int32_t *size)
{
    if (data == nullptr || size == nullptr) return kSlut.null;
    if (const int32_t r = Check(handle, kSlut)) return r;
    if (handle->slut == nullptr) return kSlut.inner;
    return Inner(ZRKGetSlut(handle->slut, data, size), kSlut);
}

// Reports the gamma pairs and also judges them: 0 means that they are known, equal across the inks
// and equal to the lut pair. The outputs are filled in before these tests, so codes 1504 to 1507
// still come with values to inspect.
int32_t ZRK_GetDoubleGamma(ZRKInstance *handle, int32_t *lut_gamma0, int32_t *lut_gamma255, int32_t *sml_gamma0,
                           int32_t *sml_gamma255)
{
    if (handle == nullptr) return kGammaNull;
    if (!ZRKJobStarted(handle)) return kGammaNotStarted;
    if (lut_gamma0 == nullptr || lut_gamma255 == nullptr || sml_gamma0 == nullptr || sml_gamma255 == nullptr)
        return kGammaNullArgument;
    *lut_gamma0 = handle->lut_gamma[0];
    *lut_gamma255 = handle->lut_gamma[1];
    const int32_t n = ZRKGetOutputColorNum(handle->clr);
    if (n < 1 || n > ZRK_MAX_INKS) return kGammaInkCount;
    for (int32_t i = 0; i < ZRK_MAX_INKS; ++i) {
        sml_gamma0[i] = i < n ? handle->sml_gamma[i][0] : 0;
        sml_gamma255[i] = i < n ? handle->sml_gamma[i][1] : 0;
    }
    // The unknown marks are sorted out before the comparisons, where two values of -1 would count
    // as equal.
    if (*lut_gamma0 == -1 || *lut_gamma255 == -1) return kGammaLutUnknown;
    for (int32_t i = 0; i < n; ++i)
        if (sml_gamma0[i] == -1 || sml_gamma255[i] == -1) return kGammaSmlUnknown;
    for (int32_t i = 1; i < n; ++i)
        if (sml_gamma0[i] != sml_gamma0[0] || sml_gamma255[i] != sml_gamma255[0]) return kGammaInksDiffer;
    // Ink 0 can stand for the other inks here because the loop above has found them equal.
    if (*lut_gamma0 != sml_gamma0[0] || *lut_gamma255 != sml_gamma255[0]) return kGammaLutDiffers;
    return 0;
}

int32_t ZRK_GetRHData(ZRKInstance *handle, void **data, int32_t *size)
{
    if (handle == nullptr || data == nullptr || size == nullptr) return kRHData.null;
    if (const int32_t r = Check(handle, kRHData)) return r;
    // A typed local takes the result, so *data changes only on success. ZRKGetRHData takes no
    // selector or memory manager, which is why this getter does not go through GetRHPart.
    ZRKRHHeader *header = nullptr;
    if (handle->rh == nullptr || ZRKGetRHData(handle->rh, &header, size) != 0) return kRHData.inner;
    *data = header;
    return 0;
}

int32_t ZRK_GetRHCommonData(ZRKInstance *handle, void **data, int32_t *size, int32_t selector)
{
    // The lambda captures nothing, which lets it convert to the RHGetter function pointer; a
    // capture would break that.
    return GetRHPart(handle, data, size, selector, kRHCommon,
                     [](const ZRKRHData *rh, void **d, int32_t *s, int32_t a, ZRKMemMgr *m) {
                         uint8_t *p = nullptr;
                         const int32_t r = ZRKGetRHCommonData(rh, &p, s, a, m);
                         if (r == 0) *d = p;
                         return r;
                     });
}

int32_t ZRK_GetRHLutData(ZRKInstance *handle, void **data, int32_t *size, int32_t type)
{
    return GetRHPart(handle, data, size, type, kRHLut,
                     [](const ZRKRHData *rh, void **d, int32_t *s, int32_t a, ZRKMemMgr *m) {
                         ZRKRHLutData *p = nullptr;
                         const int32_t r = ZRKGetRHLutData(rh, &p, s, a, m);
                         if (r == 0) *d = p;
                         return r;
                     });
}

int32_t ZRK_GetRHDitherData(ZRKInstance *handle, void **data, int32_t *size, int32_t selector)
{
    return GetRHPart(handle, data, size, selector, kRHDither,
                     [](const ZRKRHData *rh, void **d, int32_t *s, int32_t a, ZRKMemMgr *m) {
                         ZRKRHDitherData *p = nullptr;
                         const int32_t r = ZRKGetRHDitherData(rh, &p, s, a, m);
                         if (r == 0) *d = p;
                         return r;
                     });
}

int32_t ZRK_GetRHUBECData(ZRKInstance *handle, void **data, int32_t *size, int32_t selector)
{
    return GetRHPart(handle, data, size, selector, kRHUBEC,
                     [](const ZRKRHData *rh, void **d, int32_t *s, int32_t a, ZRKMemMgr *m) {
                         ZRKRHUBECData *p = nullptr;
                         const int32_t r = ZRKGetRHUBECData(rh, &p, s, a, m);
                         if (r == 0) *d = p;
                         return r;
                     });
}

int32_t ZRK_GetErrorInfo(const char **message)
{
    // Takes no handle, so it can be called without an instance; the library's result is returned
    // as it is, without a block code.
    return ZRKGetErrorInfo(message);
}

int32_t ZRK_GetColorConvertData(void)
{
    return kNoColourConvertData;
}

// Forwarders.

int32_t A_QrhtZRK_GetDefaultValue(ZRK_OPTION_INFO *option)
{
    // The forwarders hand over their arguments and return the result unchanged, so argument tests
    // and error codes stay with the functions they call.
    return ZRK_GetDefaultValue(option);
}

int32_t A_QrhtZRK_GetOutputColorOrderRough(int32_t color_set_id, int8_t *codes, const void *callbacks)
{
    return ZRK_GetOutputColorOrderRough(color_set_id, codes, callbacks);
}

int32_t A_QrhtZRK_CreateInstance(ZRKInstance **handle, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                                 const ZRK_OPTION_INFO *option, const void *callbacks, int32_t output_kinds)
{
    return ZRK_CreateInstance(handle, image, halftone, option, callbacks, output_kinds);
}

int32_t A_QrhtZRK_DeleteInstance(ZRKInstance *handle)
{
    return ZRK_DeleteInstance(handle);
}

int32_t A_QrhtZRK_SetBRSFunc(ZRKInstance *handle, const ZRK_BRS_FUNC *brs)
{
    return ZRK_SetBRSFunc(handle, brs);
}

int32_t A_QrhtZRK_ResetSwitchingPos(ZRKInstance *handle, const int32_t *positions)
{
    return ZRK_ResetSwitchingPos(handle, positions);
}

int32_t A_QrhtZRK_StartPage(ZRKInstance *handle, const int32_t *positions)
{
    return ZRK_StartPage(handle, positions);
}

int32_t A_QrhtZRK_Halftone(ZRKInstance *handle, uint8_t **out_planes, int32_t *dot_flag, const void **in_planes,
                           const uint8_t **attribute_lines, int32_t width, int32_t first_pixel, int32_t lines,
                           int32_t line_number)
{
    return ZRK_Halftone(handle, out_planes, dot_flag, in_planes, attribute_lines, width, first_pixel, lines,
                        line_number);
}

int32_t A_QrhtZRK_ConvertColor(ZRKInstance *handle, uint8_t **ink_lines, int32_t *out_start, int32_t *out_length,
                               const void **in_planes, const uint8_t **attribute_lines, int32_t width,
                               int32_t first_pixel, int32_t lines, int32_t line_number)
{
    return ZRK_ConvertColor(handle, ink_lines, out_start, out_length, in_planes, attribute_lines, width, first_pixel,
                            lines, line_number);
}

int32_t A_QrhtZRK_EndPage(ZRKInstance *handle)
{
    return ZRK_EndPage(handle);
}

int32_t A_QrhtZRK_GetOutputColorOrder(ZRKInstance *handle, int8_t *codes)
{
    return ZRK_GetOutputColorOrder(handle, codes);
}

int32_t A_QrhtZRK_GetOutputBufferSize(ZRKInstance *handle, int32_t *sizes)
{
    return ZRK_GetOutputBufferSize(handle, sizes);
}

// ZRK_GetDotCount64 has no forwarder here, so callers on this route need a scale_exponent large
// enough to keep big counts within 32 bits.
int32_t A_QrhtZRK_GetDotCount(ZRKInstance *handle, uint32_t *counts, uint32_t scale_exponent)
{
    return ZRK_GetDotCount(handle, counts, scale_exponent);
}

int32_t A_QrhtZRK_GetSlut(ZRKInstance *handle, uint8_t **data, int32_t *size)
{
    return ZRK_GetSlut(handle, data, size);
}
