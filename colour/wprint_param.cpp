/*
 * Fills and checks the settings block that WhitePrint reads for each lookup node. The block starts
 * from the defaults; each setter then tests a raw record against fixed limits, and the weights and
 * reduction setters raise their bit in flags only once the whole record has passed.
 * ZRKCheckColorCvtWPrintParam compares those bits with output_info and may drop one, so it belongs
 * after the setters. ZRKWPrintParamUsable is the last test, made per kernel call, of the fields
 * the kernels use as indexes.
 */
#include "colour/wprint_param.h"

#include "core/byte_order.h"
#include "htlib/zrk_mem_mgr.h"

namespace {

constexpr uint32_t kMaxWeight = 0x8000;
constexpr uint32_t kMaxLevel = 0xff000;
constexpr uint32_t kMaxScaled = 0xff00000;
// Sixteen is the largest factor that keeps WhiteRule's 32-bit product whole: 0xff00000 * 16 is
// 0xff000000, while 17 would overflow.
constexpr uint32_t kMaxMultiplier = 16;
constexpr uint32_t kMaxPairValue = 255;

constexpr size_t kCurveHeaderSize = 5;
constexpr int32_t kCurveValues = 256;
constexpr int32_t kCurveBytesPerValue = 2;
constexpr uint8_t kCurveMagic = 12;

// A negative number turns into a huge unsigned one, so a single compare with the upper limit
// rejects both ends: -1 becomes 0xFFFFFFFF.
uint32_t U(int32_t v)
{
    return static_cast<uint32_t>(v);
}

int32_t ScaledClip(int32_t value, int32_t multiplier)
{
    // The product is formed in 64 bits and limited before it is narrowed: 0x2000000 * 16 gives
    // 0x20000000, which is cut to 0xff00000.
    uint64_t product = static_cast<uint64_t>(U(value)) * U(multiplier);
    return static_cast<int32_t>(product > kMaxScaled ? kMaxScaled : product);
}

} // namespace

void ZRKSetZRKColorCvtWPrintParamDefaultValue(ZRKColorCvtWPrintParam *block)
{
    if (!block) return;
    *block = ZRKColorCvtWPrintParam{};
    // An output_info or white_slot of -1 fails ZRKWPrintParamUsable, so a block left at its
    // defaults is refused.
    block->output_info = -1;
    block->flags = 0;
    block->white_slot = -1;
    for (int i = 0; i < 12; ++i) {
        block->weight[i] = -1;
        block->cap[i] = -1;
    }
    block->maximum = -1;
    block->minimum = -1;
    block->scaled_maximum = 0;
    block->scaled_minimum = 0;
    block->multiplier = -1;
    for (int i = 0; i < 4; ++i) {
        block->a[i] = -1;
        block->b[i] = -1;
    }
    block->threshold = -1;
    block->colour_curve = nullptr;
    block->white_curve = nullptr;
}

int32_t ZRKSetColorCvtWPrintOutputInfo(ZRKColorCvtWPrintParam *block, const int32_t *record)
{
    if (!block || !record) return 0;
    if (U(record[0]) > 2) return 0;
    block->output_info = record[0];
    return 1;
}

int32_t ZRKSetColorCvtWPrintWInfo(ZRKColorCvtWPrintParam *block, const int32_t *record)
{
    if (!block || !record) return 0;
    for (int i = 0; i < 12; ++i) {
        if (U(record[i]) > kMaxWeight) return 0;
        block->weight[i] = record[i];
    }
    for (int i = 0; i < 12; ++i) {
        if (U(record[12 + i]) > kMaxLevel) return 0;
        block->cap[i] = record[12 + i] * 256;
    }
    const int32_t maximum = record[24], minimum = record[25], multiplier = record[26];
    if (U(maximum) > kMaxLevel || U(minimum) > kMaxLevel || U(multiplier) > kMaxMultiplier) return 0;
    // WhiteRule subtracts minimum from maximum unsigned, so a reversed pair would wrap to a huge
    // range.
    if (minimum > maximum) return 0;
    block->maximum = maximum * 256;
    block->minimum = minimum * 256;
    block->multiplier = multiplier;
    block->scaled_maximum = ScaledClip(block->maximum, multiplier);
    block->scaled_minimum = ScaledClip(block->minimum, multiplier);
    block->flags |= kWPrintFlagWeights;
    return 1;
}

int32_t *GetReductionCurve(const uint8_t *resource, size_t size, int32_t count, int32_t values, int32_t bytes,
                           int32_t index, ZRKMemMgr *mem)
{
    if (!resource || index < 0 || index >= count || values <= 0 || bytes < 2) return nullptr;
    const uint64_t start = kCurveHeaderSize + static_cast<uint64_t>(index) * U(values) * U(bytes);
    // The last value needs two bytes, not a full stride. With 256 values of 2 bytes, curve 1
    // starts at 517 and spans 512, ending at 1029, exactly the size of a two-curve resource.
    const uint64_t span = static_cast<uint64_t>(U(values) - 1) * U(bytes) + 2;
    if (start + span > size) return nullptr;
    int32_t *curve = ZRKAllocArray<int32_t>(mem, static_cast<size_t>(values));
    if (!curve) return nullptr;
    const uint8_t *p = resource + start;
    for (int32_t i = 0; i < values; ++i, p += bytes) curve[i] = qr::LoadLE16(p);
    return curve;
}

int32_t ZRKSetColorCvtWPrintReductionInfo(ZRKColorCvtWPrintParam *block, const intptr_t *record, ZRKMemMgr *mem)
{
    if (!block || !record || !mem) return 0;
    if (static_cast<int32_t>(record[0]) != 3) return 0;
    for (int i = 0; i < 3; ++i) {
        const int32_t a = static_cast<int32_t>(record[1 + i]);
        const int32_t b = static_cast<int32_t>(record[5 + i]);
        if (U(a) > kMaxPairValue || U(b) > kMaxPairValue) return 0;
        block->a[i] = a;
        block->b[i] = b;
    }
    block->a[3] = 0;
    block->b[3] = 0;
    // The largest of the three b values: 40, 200 and 90 give 200. WhitePrint::Reduce leaves nodes
    // whose largest channel is above this alone and scales the others by it to a curve index of 0
    // to 255.
    int32_t threshold = block->b[0];
    for (int i = 1; i < 3; ++i)
        if (block->b[i] > threshold) threshold = block->b[i];
    block->threshold = threshold;

    // The record carries no size: the header's own counts bound every read below.
    const auto *resource = reinterpret_cast<const uint8_t *>(record[11]);
    if (!resource) return 0;
    const int32_t count = resource[0];
    const int32_t values = qr::LoadLE16(resource + 1);
    const int32_t bytes = resource[3];
    if (count == 0 || values != kCurveValues || bytes != kCurveBytesPerValue || resource[4] != kCurveMagic) return 0;
    const size_t size = kCurveHeaderSize + static_cast<size_t>(count) * kCurveValues * kCurveBytesPerValue;
    int32_t *colour = GetReductionCurve(resource, size, count, values, bytes, static_cast<int32_t>(record[9]), mem);
    int32_t *white = GetReductionCurve(resource, size, count, values, bytes, static_cast<int32_t>(record[10]), mem);
    if (!colour || !white) return 0;
    block->colour_curve = colour;
    block->white_curve = white;
    block->flags |= kWPrintFlagReduction;
    return 1;
}

int32_t ZRKCheckColorCvtWPrintParam(ZRKColorCvtWPrintParam *block)
{
    if (!block) return 0;
    const int32_t out = block->output_info;
    switch (block->flags) {
    case 0: return out == -1 || out == 1;
    case kWPrintFlagWeights:
        if (out == 0 || out == 2) return 1;
        // Output 1 clears the white ink in WhitePrint::Finish, so the weights that compute it are
        // dropped here; a second call then finds flags 0 and accepts again.
        if (out == 1) {
            block->flags = 0;
            return 1;
        }
        return 0;
    case kWPrintFlagReduction: return out == 1;
    case kWPrintFlagWeights | kWPrintFlagReduction:
        if (out == 0 || out == 2) return 1;
        if (out == 1) {
            block->flags = kWPrintFlagReduction;
            return 1;
        }
        return 0;
    default: return 0;
    }
}

bool ZRKWPrintParamUsable(const ZRKColorCvtWPrintParam *block, int32_t inks)
{
    if (!block || block->output_info < 0 || block->output_info > 2) return false;
    // None of the setters above writes white_slot, so this fails until the slot is set elsewhere.
    if (block->white_slot < 0 || block->white_slot >= inks) return false;
    if (block->flags & kWPrintFlagReduction)
        return block->threshold >= 0 && block->threshold <= 255 && block->colour_curve && block->white_curve;
    return true;
}
