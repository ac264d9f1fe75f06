/*
 * Turns the ink quantities of a band into dot lines, one halftone colour and head at a time.
 * Creation fixes a binarisation mode per colour and builds the helpers; the data call then checks
 * and attaches the dither matrices and loads the SML tables, and must have succeeded before a band
 * is binarised. Each band line first has its head and nozzle pairs collected for the BRS
 * correction, then every colour goes through its own kernel. The dither binariser, SML tables and
 * dot counter are shared by the colours, while error diffusion keeps its state per colour, so the
 * order of lines matters there.
 */
#include "halftone/bnrz_every_color.h"

#include "colour/intermediate_data.h"
#include "halftone/hybrid_ed.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_mem_mgr.h"
#include "htlib/zrk_prcl2_data.h"

namespace {

// In this dither mode ZRKBinarizeEveryColor reads every colour from ink plane 0 instead of the
// colour's own plane.
constexpr int32_t kModeMPHX = 4;

// Colour sets that error diffusion serves, each with the count of its leading colours that use it.
struct HybridEdRecord {
    // -1 marks the end of the table and is never matched.
    int32_t id;
    int32_t count;
    // Entries from count upwards stay 0, which is kZRKBnrzModeNone.
    int32_t mode[kZRKBnrzColours];
};

// Record(2, 3) gives modes 2, 2, 2 followed by nine zeros. Evaluated at compile time, so an n
// above kZRKBnrzColours stops the build instead of writing past mode.
constexpr HybridEdRecord Record(int32_t id, int32_t n)
{
    HybridEdRecord r{id, n, {}};
    for (int32_t i = 0; i < n; ++i) r.mode[i] = kZRKBnrzModeHybridED;
    return r;
}

// ZRKGetBinarizeMode relies on the layout: id 0 must be the first row and id -1 the last. Ids may
// have gaps (11 and 32 are absent), so the id is not a row index. A new set goes before the last
// row, and the asserted size of 45 rows, terminator included, rises with it.
constexpr HybridEdRecord hybridEdMode[] = {
    Record(0, 1),   Record(1, 4),   Record(2, 3),   Record(3, 6),  Record(4, 7),  Record(5, 4),   Record(6, 7),
    Record(7, 7),   Record(8, 6),   Record(9, 8),   Record(10, 8), Record(12, 7), Record(13, 6),  Record(14, 8),
    Record(15, 8),  Record(16, 10), Record(17, 7),  Record(18, 5), Record(19, 8), Record(20, 9),  Record(24, 5),
    Record(25, 5),  Record(26, 4),  Record(27, 8),  Record(28, 5), Record(29, 8), Record(30, 9),  Record(31, 10),
    Record(33, 8),  Record(34, 5),  Record(35, 6),  Record(36, 7), Record(37, 8), Record(38, 12), Record(39, 8),
    Record(40, 9),  Record(41, 10), Record(42, 10), Record(43, 6), Record(45, 8), Record(46, 6),  Record(47, 7),
    Record(48, 10), Record(49, 7),  Record(-1, 0),
};
static_assert(sizeof hybridEdMode / sizeof hybridEdMode[0] == 45);

// The driver's view of one halftone colour on one band line.
struct ColourLine {
    const void *ink;
    const uint8_t *attr;
    int32_t start, count;
    // Position among the output colours; it selects the data-shift entry and the matrix. The
    // halftone index j, which selects mode, error diffuser and counter, can differ from it.
    int32_t outIndex;
    const ZRKDthSingleInfo *matrix;
    const int32_t *offsets;
    int32_t heads;
};

// Error diffusion of one head: its error line first (re-seeded when the line does not follow the
// colour's last one), and 8-bit ink quantities only.
int32_t BinarizeHybrid(ZRKBnrzHybridED *hb, ZRKRandNum *rand, const ColourLine &cl, int32_t y, int32_t k,
                       int32_t elementSize, uint8_t *out, int32_t *dots, ZRKSmlColorData *const *sml, int32_t nozzle)
{
    if (ZRKSwitchHybridEDErrorBuff(hb, cl.heads) != 0) return 1;
    int32_t *error = ZRKGetHybridEDErrorBuffer(hb, rand, y, k);
    if (error == nullptr || elementSize != 1) return 1;
    return ZRKBinarizeHybridED(hb, out, dots, static_cast<const uint8_t *>(cl.ink), cl.attr, error, cl.start, cl.count,
                               cl.matrix, cl.offsets, sml, nozzle);
}

// A head of an error-diffusion colour whose output line the caller does not take (the other inks
// of a per-ink worker's instance): nothing is binarised, so neither its rate tables nor its dither
// cell are looked up. Its error lines move on as they would for a head without output, so a later
// line of the colour starts from the same state.
int32_t PassHybridHead(ZRKBnrzHybridED *hb, ZRKRandNum *rand, const ColourLine &cl, int32_t y, int32_t k,
                       int32_t elementSize)
{
    // Keeps the same two calls in the same order as BinarizeHybrid. A change to one has to be made
    // in the other, or the error lines of a skipped ink drift from those of a binarised one.
    if (ZRKSwitchHybridEDErrorBuff(hb, cl.heads) != 0) return 1;
    return ZRKGetHybridEDErrorBuffer(hb, rand, y, k) == nullptr || elementSize != 1 ? 1 : 0;
}

int32_t BinarizeHead(ZRKBnrzEvrClr *ec, const ColourLine &cl, int32_t j, int32_t code, int32_t y, int32_t k,
                     int32_t mode, int32_t elementSize, const ZRKPRCL2LutMPHXData *mphxLut, uint8_t *out,
                     int32_t *anyDot, ZRKRandNum *rand)
{
    ZRKDotCountBlock dots = {};
    // One head uses SML set 0, two heads use set 1.
    const int32_t set = cl.heads - 1;
    const int32_t rate = ZRKGetUseSmlRate(ec->dataShift, y, cl.outIndex, k);
    const int32_t nozzle = ZRKGetUseNozzleNumber(ec->dataShift, y, cl.outIndex, k);
    ZRKSmlTablePair sml = {};
    for (int32_t t = 0; t < 2; ++t) {
        // For each of the two intents the records are prepared, then corrected for this colour and
        // nozzle, and only then fetched. A failure in either intent ends the head before its
        // output line is touched.
        if (ZRKPrepareEveryLineSml(ec->runtimeSml, t, set) != 0 ||
            ZRKCorrectBrs(ec->runtimeSml, code, nozzle, t, set) != 0)
            return 1;
        sml[t] = ZRKGetRnrzSmlTable(ec->runtimeSml, code, t, set, rate, mode, mphxLut, ec->clrMgr);
        if (sml[t] == nullptr) return 1;
    }
    int32_t r;
    switch (ec->mode[j]) {
    case kZRKBnrzModeDither:
        // The cast has to agree with the buffer ZRKBinarizeEveryColor chose: element size 1 means
        // 8-bit ink, any other size is read as 16-bit.
        r = elementSize == 1 ? ZRKBinarizeDither(ec->dither, out, dots, static_cast<const uint8_t *>(cl.ink), cl.attr,
                                                 cl.start, cl.count, cl.matrix, cl.offsets, sml, nozzle)
                             : ZRKBinarizeDither16bit(ec->dither, out, dots, static_cast<const uint16_t *>(cl.ink),
                                                      cl.attr, cl.start, cl.count, cl.matrix, cl.offsets, sml, nozzle);
        break;
    case kZRKBnrzModeHybridED:
        r = BinarizeHybrid(ec->hybrid[j], rand, cl, y, k, elementSize, out, dots, sml, nozzle);
        break;
    default:
        // Block code (mode 4) has no binariser.
        r = 1;
        break;
    }
    // Word 0 counts pixels without a dot, so the counter receives the block from word 1 on, under
    // halftone index j.
    if (r != 0 || ZRKAddDotCounter(ec->dotCounter, dots + 1, j) != 0) return 1;
    // The flag only ever goes from 0 to 1, so the scan stops mattering after the first dot.
    // Starting at word 0 would report a blank line as printed.
    if (*anyDot == 0)
        for (int32_t c = 1; c < kZRKDotCountWords; ++c)
            if (dots[c] != 0) *anyDot = 1;
    return 0;
}

} // namespace

// Returns 0 for an accepted type. These are the same three types for which ZRKGetBinarizeMode can
// give a mode.
int32_t ZRKCheckHtType(int32_t halftoneType)
{
    return halftoneType == 3 || halftoneType == 5 || halftoneType == 6 ? 0 : 1;
}

// Type 3 dithers every colour whatever the set; types 5 and 6 look the set up. With type 5 and set
// 2, colours 0 to 2 get error diffusion and colour 3 gets none; an unlisted set such as 11 gives
// none throughout. BinarizeHead fails on a colour without a mode, and the band call with it.
int32_t ZRKGetBinarizeMode(int32_t colorSetId, int32_t halftoneType, int32_t colour)
{
    if (colour < 0 || colour >= kZRKBnrzColours) return kZRKBnrzModeNone;
    if (halftoneType == 3) return kZRKBnrzModeDither;
    if (halftoneType != 5 && halftoneType != 6) return kZRKBnrzModeNone;
    if (colorSetId == 0) return hybridEdMode[0].mode[colour];
    for (const HybridEdRecord *r = hybridEdMode + 1; r->id != -1; ++r)
        if (r->id == colorSetId) return r->mode[colour];
    return kZRKBnrzModeNone;
}

// Returns null if any part cannot be made. clr is kept by pointer and must outlive the object. The
// error diffusers are not created here; each error-diffusion colour needs its own before the first
// band or error reset.
ZRKBnrzEvrClr *ZRKCreateBinarizeEveryColor(int32_t halftoneType, int32_t colorSetId, int32_t, int32_t, int32_t outBit,
                                           int32_t mode, int32_t elementSize, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (clr == nullptr) return nullptr;
    auto *ec = ZRKAllocArray<ZRKBnrzEvrClr>(mem);
    const int32_t colours = ZRKGetHalftoneColorNum(clr);
    // The upper limit keeps the loop below inside the twelve entries of ec->mode.
    if (ec == nullptr || ZRKCheckHtType(halftoneType) != 0 || colours <= 0 || colours > kZRKBnrzColours) return nullptr;
    for (int32_t j = 0; j < colours; ++j) ec->mode[j] = ZRKGetBinarizeMode(colorSetId, halftoneType, j);
    ec->dither = ZRKCreateBinarizeDither(mode, elementSize, outBit, mem);
    ec->runtimeDither = ZRKCreateRuntimeDither(mem);
    ec->runtimeSml = ZRKCreateRuntimeSml(nullptr, mem);
    ec->clrMgr = clr;
    // A null setting installs the built-in table, so the binariser has one head per colour until a
    // setting says otherwise.
    ec->dataShift = ZRKCreateDataShift(nullptr, clr, mem);
    ec->dotCounter = ZRKCreateCountDot(mem);
    if (!ec->dither || !ec->runtimeDither || !ec->runtimeSml || !ec->dataShift || !ec->dotCounter) return nullptr;
    return ec;
}

int32_t ZRKSetBrsBinarizeEveryColor(ZRKBnrzEvrClr *ec, const ZRK_BRS_FUNC *brs)
{
    return ec ? ZRKSetBrsRuntimeSml(ec->runtimeSml, brs) : 1;
}

int32_t ZRKSetDataShiftBinarizeEveryColor(ZRKBnrzEvrClr *ec, const int32_t *setting, const ZRKClrMgr *clr)
{
    return ec ? ZRKSetDataShiftDataShift(ec->dataShift, setting, clr) : 1;
}

// Only the first SML manager (intent 0, set 0) is required. A missing one falls back to an earlier
// one: intent 0 set 1 and intent 1 set 0 to the first, intent 1 set 1 to whatever intent 1 set 0
// ended up with. With just the first present, all four slots are loaded from it.
int32_t ZRKSetBinarizeEveryColorData(ZRKBnrzEvrClr *ec, const ZRKPRCL2Data *data, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (ec == nullptr) return 1;
    ZRKPRCL2DthDataMgr *dth = ZRKGetDthDataMgr(data, 0);
    if (dth == nullptr) return 1;
    // The dither kernels walk the matrices without checks: every matrix and offset pair an ink of
    // this job can reach is checked here, once.
    const int32_t outputs = ZRKGetOutputColorNum(clr);
    const int32_t areas = ZRKGetPRCL2DthAreaNum(dth);
    bool uses_dither = false;
    // One dithered colour is enough to have every area and output colour checked; without any, the
    // check is skipped.
    for (int32_t j = 0; j < kZRKBnrzColours; ++j) uses_dither |= ec->mode[j] == kZRKBnrzModeDither;
    for (int32_t a = 0; uses_dither && a < areas; ++a)
        for (int32_t o = 0; o < outputs; ++o)
            if (!ZRKDitherMatrixUsable(ZRKGetPRCL2DthDataMgrDthSingleInfo(dth, a, o),
                                       ZRKGetPRCL2DthDataMgrDthOffSingleInfo(dth, a, o)))
                return 1;
    if (ZRKSetDthMgr(ec->runtimeDither, dth) != 0) return 1;
    const int32_t m = ZRKGetBnrzDitheMode(ec->dither);
    ZRKPRCL2SmlDataMgr *i0s0 = ZRKGetSmlDataMgr(data, 0, 0);
    if (i0s0 == nullptr || ZRKSetSmlData(ec->runtimeSml, i0s0, 0, 0, m, clr, mem) != 0) return 1;
    ZRKPRCL2SmlDataMgr *i0s1 = ZRKGetSmlDataMgr(data, 0, 1);
    // Coordination is checked only when a separate set 1 exists, as a fallback has nothing to
    // disagree with.
    if (i0s1 != nullptr && ZRKCheckCoordinationSml(data, 0) != 0) return 1;
    if (ZRKSetSmlData(ec->runtimeSml, i0s1 ? i0s1 : i0s0, 0, 1, m, clr, mem) != 0) return 1;
    ZRKPRCL2SmlDataMgr *i1s0 = ZRKGetSmlDataMgr(data, 1, 0);
    if (i1s0 == nullptr) i1s0 = i0s0;
    if (ZRKSetSmlData(ec->runtimeSml, i1s0, 1, 0, m, clr, mem) != 0) return 1;
    ZRKPRCL2SmlDataMgr *i1s1 = ZRKGetSmlDataMgr(data, 1, 1);
    if (i1s1 != nullptr && ZRKCheckCoordinationSml(data, 1) != 0) return 1;
    return ZRKSetSmlData(ec->runtimeSml, i1s1 ? i1s1 : i1s0, 1, 1, m, clr, mem) != 0 ? 1 : 0;
}

int32_t ZRKSetBnrzEvrClrSwitchPos(ZRKBnrzEvrClr *ec, const int32_t *array, int32_t mode, ZRKMemMgr *mem)
{
    if (ec == nullptr || ec->runtimeDither == nullptr) return 1;
    switch (mode) {
    case 0:
        // A switch list whose first word is non-zero is refused while a data shift other than the
        // built-in table is in force.
        if (array != nullptr && array[0] != 0 && ZRKIsDataShiftCorrection(ec->dataShift) == 1) return 1;
        // The runtime-dither calls report success as 1, whereas this function reports it as 0,
        // hence the inversion.
        return ZRKCreatDthSwitchInfo(ec->runtimeDither, array, mem) == 1 ? 0 : 1;
    case 1: return ZRKResetDthSwitchInfo(ec->runtimeDither, array) == 1 ? 0 : 1;
    default: return 1;
    }
}

// Works through lines, then halftone colours, then heads. Any failure returns 1 at once: output
// lines and dot counts already produced stay, and *anyDot is not written.
int32_t ZRKBinarizeEveryColor(ZRKBnrzEvrClr *ec, ZRKIntermediateData *buffer, ZRKRandNum *rand, uint8_t *const *planes,
                              int32_t *anyDot, int32_t lineCount, int32_t lineNumber,
                              const ZRKPRCL2LutMPHXData *mphxLut)
{
    if (ec == nullptr || rand == nullptr || buffer == nullptr || planes == nullptr ||
        (lineCount != 1 && lineCount != 2))
        return 1;
    const ZRKClrMgr *clr = ec->clrMgr;
    const int32_t h = ZRKGetHalftoneColorNum(clr), n = ZRKGetLutColorNum(clr);
    if (h <= 0 || n <= 0) return 1;
    const int32_t mode = ZRKGetBnrzDitheMode(ec->dither);
    const int32_t elementSize = ZRKGetInkElementSize(buffer);
    int32_t any = 0;
    for (int32_t i = 0; i < lineCount; ++i) {
        // Checked in 64 bits before the addition: line INT32_MAX can be binarised alone, but not
        // as the first of two.
        if (int64_t(lineNumber) + i > INT32_MAX) return 1;
        const int32_t y = lineNumber + i;
        if (ZRKDataShiftGetCorrection(ec->dataShift, y) != 0) return 1;
        // Two words for each of two heads of twelve colours, 48 in all. The colour limit and the
        // check for 1 or 2 heads below keep the writes inside.
        int32_t pairs[2 * 2 * kZRKBnrzColours];
        int32_t pairCount = 0;
        for (int32_t c = 0; c < n && c < kZRKBnrzColours; ++c) {
            const int32_t code = ZRKGetOutputColorCode(clr, c);
            const int32_t heads = ZRKGetUseHeadNum(ec->dataShift, y, c);
            if (code == -1 || (heads != 1 && heads != 2)) return 1;
            for (int32_t k = 0; k < heads; ++k) {
                pairs[2 * pairCount] = code;
                pairs[2 * pairCount + 1] = ZRKGetUseNozzleNumber(ec->dataShift, y, c, k);
                ++pairCount;
            }
        }
        // The correction takes the whole line's pairs in one list, so it has to run before the
        // first colour is binarised.
        if (ZRKBrsGetCorrection(ec->runtimeSml, pairCount, pairs) != 0) return 1;
        for (int32_t j = 0; j < h; ++j) {
            const int32_t code = ZRKGetHalftoneColorCode(clr, j);
            if (code == -1) return 1;
            const int32_t p = mode == kModeMPHX ? 0 : ZRKGetLutColorOrder(clr, code);
            ColourLine cl{};
            cl.ink = elementSize == 1 ? static_cast<const void *>(ZRKGetInkQuantityBuf(buffer, p, i))
                                      : static_cast<const void *>(ZRKGetInkQuantityBuf16(buffer, p, i));
            cl.attr = ZRKGetIntentBuf(buffer, i);
            if (ZRKGetWrittenArea(buffer, &cl.start, &cl.count) != 0) return 1;
            cl.outIndex = ZRKGetOutputColorOrder(clr, code);
            // outIndex is the index for the data-shift and matrix lookups that follow, so an
            // unknown colour code has to stop here.
            if (cl.outIndex < 0 || cl.outIndex >= n) return 1;
            cl.matrix = ZRKGetDthDataSingleInfo(ec->runtimeDither, y, cl.outIndex);
            cl.offsets = ZRKGetDthOffDataSingleInfo(ec->runtimeDither, y, cl.outIndex);
            if (cl.matrix == nullptr || cl.offsets == nullptr) return 1;
            cl.heads = ZRKGetUseHeadNum(ec->dataShift, y, cl.outIndex);
            if (cl.heads != 1 && cl.heads != 2) return 1;
            for (int32_t k = 0; k < cl.heads; ++k) {
                uint8_t *out = ZRKBnrzOutputLine(planes, k, i, lineCount, h, j);
                if (out == nullptr && ec->mode[j] == kZRKBnrzModeHybridED) {
                    if (PassHybridHead(ec->hybrid[j], rand, cl, y, k, elementSize) != 0) return 1;
                    continue;
                }
                if (BinarizeHead(ec, cl, j, code, y, k, mode, elementSize, mphxLut, out, &any, rand) != 0) return 1;
            }
            // Recorded after all heads of the line. Inside the head loop, the second head would
            // find its own line already noted as the colour's last one.
            if (ec->hybrid[j] != nullptr && ZRKSetHybridEDVPostion(ec->hybrid[j], y) != 0) return 1;
        }
    }
    // Overwritten for each band, not accumulated over several.
    if (anyDot != nullptr) *anyDot = any;
    return 0;
}

int32_t ZRKResetErrorBufferBinarizeEveryColor(ZRKBnrzEvrClr *ec, ZRKRandNum *rand)
{
    if (ec == nullptr || rand == nullptr) return 1;
    for (int32_t j = 0; j < kZRKBnrzColours; ++j) {
        if (ec->mode[j] != kZRKBnrzModeHybridED) continue;
        // Colours before the one lacking a diffuser have already been re-seeded when this fails.
        if (ec->hybrid[j] == nullptr) return 1;
        ZRKSetHybridEDErrorBuffInitialValue(ec->hybrid[j], rand, 0);
    }
    return 0;
}

// Returns how many counts were written, 12 for four real colours, or 0 on failure; destination
// needs room for all of them. The counter is cleared only once every row is filled, so a failure
// on the way keeps the totals, though destination may be partly written.
int32_t ZRKGetBnrzEvrClrDotCounter(ZRKBnrzEvrClr *ec, ZRKDotCount64 *destination)
{
    if (ec == nullptr || destination == nullptr) return 0;
    const int32_t real = ZRKGetRealOutputColorNum(ec->clrMgr);
    if (real <= 0 || real > kZRKBnrzColours) return 0;
    for (int32_t i = 0; i < real; ++i) {
        ZRKDotCount64 counts[kDotCounterCodes];
        if (ZRKGetDotCounter(ec->dotCounter, counts, i) != 0) return 0;
        // The counter and the destination row go by halftone index; the output order serves only
        // to ask for the number of dot sizes.
        const int32_t o = ZRKGetOutputColorOrderByHalftoneIndex(ec->clrMgr, i);
        if (o < 0) return 0;
        ZRKDotCount64 *row = destination + 3 * i;
        switch (ZRKGetOutputDotNum(ec->clrMgr, o)) {
        case 1:
            // BinarizeHead leaves out word 0, so counts[0] belongs to dot code 1, the code one-bit
            // dots use.
            row[0] = counts[0];
            row[1] = row[2] = {0, 0};
            break;
        case 3:
        case 5:
            for (int32_t c = 0; c < 3; ++c) row[c] = counts[c];
            break;
        default: return 0;
        }
    }
    return ZRKClearDotCounter(ec->dotCounter) == 0 ? real * 3 : 0;
}

int32_t ZRKGetBnrzEvrClrDthThreshAddition(const ZRKBnrzEvrClr *ec)
{
    return ec ? ZRKGetBnrzDitherDthThreshAddition(ec->dither) : 0;
}

namespace {

// Whether every halftone colour uses block code (0 for a job without colours).
bool AllBlockCode(const ZRKBnrzEvrClr *ec)
{
    const int32_t colours = ZRKGetHalftoneColorNum(ec->clrMgr);
    if (colours <= 0) return false;
    for (int32_t j = 0; j < colours && j < kZRKBnrzColours; ++j)
        if (ec->mode[j] != kZRKBnrzModeBlockCode) return false;
    return true;
}

} // namespace

int32_t ZRKGetBnrzEvrClrDthDataType(const ZRKBnrzEvrClr *ec)
{
    // Tested separately because AllBlockCode is also false for a job without colours, which would
    // then come out as 1. A mix of block code and other modes does give 1.
    if (ec == nullptr || ZRKGetHalftoneColorNum(ec->clrMgr) <= 0) return 0;
    return AllBlockCode(ec) ? 2 : 1;
}

int32_t ZRKGetBnrzEvrClrUsingUBECTable(const ZRKBnrzEvrClr *ec)
{
    return ec && AllBlockCode(ec) ? 1 : 0;
}

int32_t ZRKGetBnrzEvrClrOutputColorOrder(const ZRKBnrzEvrClr *ec, int32_t code)
{
    // -1 rather than 0, since 0 is a valid colour position.
    return ec ? ZRKGetOutputColorOrder(ec->clrMgr, code) : -1;
}

int32_t ZRKGetBnrzEvrClrHalftoneColorNum(const ZRKBnrzEvrClr *ec)
{
    return ec ? ZRKGetHalftoneColorNum(ec->clrMgr) : 0;
}
