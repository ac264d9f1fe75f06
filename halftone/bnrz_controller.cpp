/*
 * Checks the halftone settings, builds a controller around one ZRKBnrzEvrClr object and passes
 * later calls on to that object, so ZRKCreateBinarizeController must succeed first. The setters,
 * ZRKBinarize and the dot counter reach the object through EveryColor, which answers null for a
 * missing controller or another kind; the setters and ZRKBinarize then return 1, the counter 0.
 * The remaining queries read stored fields, ask the object, or give constants.
 */
#include "halftone/bnrz_controller.h"

#include "halftone/hybrid_ed.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr int32_t kKind = 1;
constexpr int32_t kOutBitSpecial = 0x22;

// The constant answers by controller kind (kinds 1 and 2; only kind 1 is ever made).
enum KindTable { kSmlGradNum, kUseDth, kDthOrder, kDthDataBytes, kDthUpdatePixel, kUbecBlock, kUbecStep, kUbecType };
// Rows follow the enumerator order and columns are kind - 1: kDthUpdatePixel for kind 1 reads 4.
// The whole kind 2 column is 0, the same answer as for a null controller.
constexpr int32_t kKindTables[8][2] = {{256, 0}, {1, 0}, {1, 0}, {2, 0}, {4, 0}, {1, 0}, {1, 0}, {1, 0}};

int32_t KindValue(const ZRKBnrzCtrl *bc, KindTable table)
{
    if (bc == nullptr || bc->kind < 1 || bc->kind > 2) return 0;
    return kKindTables[table][bc->kind - 1];
}

ZRKBnrzEvrClr *EveryColor(const ZRKBnrzCtrl *bc)
{
    return bc != nullptr && bc->kind == kKind ? bc->everyColor : nullptr;
}

} // namespace

// Null means refused. An out_bit of 0x22 is accepted only with halftone type 3 and a mode other
// than 4 and 6, and its two refusals set an error code here; any other out_bit leaves the type to
// ZRKCheckHtType, where 0 means accepted.
ZRKBnrzCtrl *ZRKCreateBinarizeController(const ZRK_HALFTONE_INFO *ht, const ZRK_OPTION_INFO *opt, int32_t mode,
                                         int32_t scaledWidth, int32_t elementSize, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    if (ht == nullptr || opt == nullptr || clr == nullptr) return nullptr;
    if (ht->out_bit == kOutBitSpecial) {
        if (mode == 4 || mode == 6) {
            ZRKSetErrorInfo(kZRKBnrzErrOutBitMono);
            return nullptr;
        }
        if (ht->halftone_type != 3) {
            ZRKSetErrorInfo(kZRKBnrzErrOutBitHtType);
            return nullptr;
        }
    } else if (ZRKCheckHtType(ht->halftone_type) != 0) {
        return nullptr;
    }
    // Keeps the scaledWidth + 7 below from overflowing a signed 32-bit value.
    if (scaledWidth < 0 || scaledWidth > INT32_MAX - 7) return nullptr;
    auto *bc = ZRKAllocArray<ZRKBnrzCtrl>(mem);
    if (bc == nullptr) return nullptr;
    bc->kind = kKind;
    bc->everyColor = ZRKCreateBinarizeEveryColor(ht->halftone_type, ht->color_set_id, ht->h_res, ht->v_res, ht->out_bit,
                                                 mode, elementSize, clr, mem);
    if (bc->everyColor == nullptr) return nullptr;
    // Only the low four bits count, so 0x22 is stored as 2.
    bc->bitsPerColor = ht->out_bit & 0xF;
    // Rounds up to a multiple of 8: 1001 becomes 1008, 1000 stays 1000.
    bc->pixelSize = (scaledWidth + 7) / 8 * 8;
    return bc;
}

int32_t ZRKSetHybridEDBinarize(ZRKBnrzCtrl *bc, const ZRK_HALFTONE_INFO *ht, int32_t mode, int32_t elementSize,
                               const ZRKClrMgr *clr, ZRKIntermediateData *buffer, ZRKRandNum *rand, ZRKMemMgr *mem)
{
    ZRKBnrzEvrClr *ec = EveryColor(bc);
    if (ec == nullptr || ht == nullptr) return 1;
    return ZRKCreateBinarizeEveryColorHybridED(ec, ht->color_set_id, ht->h_res, ht->v_res, mode, elementSize,
                                               ht->out_bit, ht->halftone_type, buffer, rand, mem) != 0
               ? 1
               : 0;
}

int32_t ZRKSetBrsBinarize(ZRKBnrzCtrl *bc, const ZRK_BRS_FUNC *brs)
{
    ZRKBnrzEvrClr *ec = EveryColor(bc);
    return ec ? ZRKSetBrsBinarizeEveryColor(ec, brs) : 1;
}

int32_t ZRKSetDataShiftBinarize(ZRKBnrzCtrl *bc, const int32_t *setting, const ZRKClrMgr *clr)
{
    ZRKBnrzEvrClr *ec = EveryColor(bc);
    return ec ? ZRKSetDataShiftBinarizeEveryColor(ec, setting, clr) : 1;
}

int32_t ZRKSetBinarizeData(ZRKBnrzCtrl *bc, const ZRKPRCL2Data *data, const ZRKClrMgr *clr, ZRKMemMgr *mem)
{
    ZRKBnrzEvrClr *ec = EveryColor(bc);
    return ec ? ZRKSetBinarizeEveryColorData(ec, data, clr, mem) : 1;
}

int32_t ZRKSetHtSwitchPos(ZRKBnrzCtrl *bc, const int32_t *array, int32_t mode, ZRKMemMgr *mem)
{
    ZRKBnrzEvrClr *ec = EveryColor(bc);
    return ec ? ZRKSetBnrzEvrClrSwitchPos(ec, array, mode, mem) : 1;
}

int32_t ZRKBinarize(ZRKBnrzCtrl *bc, ZRKIntermediateData *buffer, ZRKRandNum *rand, uint8_t *const *planes,
                    int32_t *anyDot, int32_t lineCount, int32_t lineNumber, const ZRKPRCL2LutMPHXData *mphxLut)
{
    ZRKBnrzEvrClr *ec = EveryColor(bc);
    return ec ? ZRKBinarizeEveryColor(ec, buffer, rand, planes, anyDot, lineCount, lineNumber, mphxLut) : 1;
}

int32_t ZRKResetBnrzErrorBuffer(ZRKBnrzCtrl *bc, ZRKRandNum *rand)
{
    if (bc == nullptr) return 1;
    return ZRKResetErrorBufferBinarizeEveryColor(bc->everyColor, rand);
}

int32_t ZRKGetBnrzCtrlDotCounter(ZRKBnrzCtrl *bc, ZRKDotCount64 *destination)
{
    ZRKBnrzEvrClr *ec = EveryColor(bc);
    // A null destination is caught here as well, so the called function never runs without one.
    return ec && destination ? ZRKGetBnrzEvrClrDotCounter(ec, destination) : 0;
}

int32_t ZRKGetBnrzBitPerColor(const ZRKBnrzCtrl *bc)
{
    return bc ? bc->bitsPerColor : 0;
}

int32_t ZRKGetBnrzPixelSize(const ZRKBnrzCtrl *bc)
{
    return bc ? bc->pixelSize : 0;
}

// EveryColor may yield null here and in the next four getters; unlike the setters they pass it on,
// so the called function must accept null.
int32_t ZRKGetBnrzDthThreshAddition(const ZRKBnrzCtrl *bc)
{
    return ZRKGetBnrzEvrClrDthThreshAddition(EveryColor(bc));
}

int32_t ZRKGetBnrzDthDataType(const ZRKBnrzCtrl *bc)
{
    return ZRKGetBnrzEvrClrDthDataType(EveryColor(bc));
}

// Comes from the object itself, while the UBEC block size, step and type further down depend only
// on the controller kind and stay 1 whatever this returns.
int32_t ZRKIfUseUBEC(const ZRKBnrzCtrl *bc)
{
    return ZRKGetBnrzEvrClrUsingUBECTable(EveryColor(bc));
}

int32_t ZRKGetBnrzOutputColorOrder(const ZRKBnrzCtrl *bc, int32_t code)
{
    return ZRKGetBnrzEvrClrOutputColorOrder(EveryColor(bc), code);
}

int32_t ZRKGetBnrzHalftoneColorNum(const ZRKBnrzCtrl *bc)
{
    return ZRKGetBnrzEvrClrHalftoneColorNum(EveryColor(bc));
}

// Fixed at 0 for every controller, null included, like ZRKIfExecUBECSmlCalib below.
int32_t ZRKBnrzIfAddBiggerDotRate(const ZRKBnrzCtrl *)
{
    return 0;
}

int32_t ZRKIfExecUBECSmlCalib(const ZRKBnrzCtrl *)
{
    return 0;
}

// From here down the answers come from the kind table: a controller made above gives 256 here,
// null gives 0, and the halftone settings play no part.
int32_t ZRKGetBnrzSmlGradNum(const ZRKBnrzCtrl *bc)
{
    return KindValue(bc, kSmlGradNum);
}

int32_t ZRKIfUseDth(const ZRKBnrzCtrl *bc)
{
    return KindValue(bc, kUseDth);
}

int32_t ZRKGetBnrzDthOrder(const ZRKBnrzCtrl *bc)
{
    return KindValue(bc, kDthOrder);
}

int32_t ZRKGetBnrzDthDataBytes(const ZRKBnrzCtrl *bc)
{
    return KindValue(bc, kDthDataBytes);
}

int32_t ZRKGetBnrzDthThreshUpdatePixel(const ZRKBnrzCtrl *bc)
{
    return KindValue(bc, kDthUpdatePixel);
}

int32_t ZRKGetBnrzUBECBlockSize(const ZRKBnrzCtrl *bc)
{
    return KindValue(bc, kUbecBlock);
}

int32_t ZRKGetBnrzUBECEncodeStep(const ZRKBnrzCtrl *bc)
{
    return KindValue(bc, kUbecStep);
}

int32_t ZRKGetBnrzUBECTableType(const ZRKBnrzCtrl *bc)
{
    return KindValue(bc, kUbecType);
}
