/*
 * Tests the setters that fill a white-print parameter block and the check made before a job
 * starts. A block begins with its default values; the output info, the weight record and the
 * reduction record are then applied separately, and the two records each add their own bit to
 * flags when accepted. The setters return 1 or 0, so the tests look both at the result and at what
 * a refused call left in the block. Small builders make the raw integer records and curve
 * resources, with parameters for the one value a case wants to spoil.
 */
#include "colour/wprint_param.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/byte_writer.h"
#include "support/colour_fixtures.h"

namespace {

using qrtest::ByteWriter;
using qrtest::ColourMem;

// A block straight from the library's initialiser, so a weight, cap or threshold that still reads
// -1 after a setter ran was not written by it.
ZRKColorCvtWPrintParam Defaults()
{
    ZRKColorCvtWPrintParam b;
    ZRKSetZRKColorCvtWPrintParamDefaultValue(&b);
    return b;
}

// Builds the 27-integer weight record: slots 0 to 11 hold the weights, 12 to 23 the caps, then
// maximum, minimum and multiplier. All twelve inks share one weight and one cap, so checking any
// single ink is enough to tell what was stored.
std::vector<int32_t> WInfo(int32_t weight, int32_t cap, int32_t maximum, int32_t minimum, int32_t multiplier)
{
    std::vector<int32_t> r(27);
    for (int i = 0; i < 12; ++i) {
        r[i] = weight;
        r[12 + i] = cap;
    }
    r[24] = maximum;
    r[25] = minimum;
    r[26] = multiplier;
    return r;
}

// A reduction-curve resource whose curve k holds the values k * 1000 + i.
qrtest::Bytes CurveResource(int count, int valuesPerCurve = 256, int bytesPerValue = 2, int magic = 12)
{
    ByteWriter w;
    // The parameters change only this header. The body below is written as 256 16-bit values per
    // curve whatever the header claims, so a refused resource differs from a good one in the
    // header field under test.
    w.u8(count).u16le(valuesPerCurve).u8(bytesPerValue).u8(magic);
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < 256; ++i) w.u16le(k * 1000 + i);
    return w.take();
}

// Twelve slots: the pair count, three a values and a filler 99, three b values and a filler 99,
// the colour and white curve indices, and the resource address. The record keeps only the address
// of res, so res must outlive every use of the record.
std::vector<intptr_t> Reduction(const qrtest::Bytes &res, int32_t colour, int32_t white,
                                std::vector<int32_t> a = {1, 2, 3}, std::vector<int32_t> b = {10, 200, 50},
                                int32_t pairs = 3)
{
    return {pairs, a[0], a[1], a[2], 99, b[0], b[1], b[2], 99, colour, white, reinterpret_cast<intptr_t>(res.data())};
}

TEST(WPrintParam, Defaults)
{
    ZRKColorCvtWPrintParam b = Defaults();
    EXPECT_EQ(b.output_info, -1);
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.white_slot, -1);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(b.weight[i], -1);
        EXPECT_EQ(b.cap[i], -1);
    }
    EXPECT_EQ(b.maximum, -1);
    EXPECT_EQ(b.minimum, -1);
    EXPECT_EQ(b.scaled_maximum, 0);
    EXPECT_EQ(b.scaled_minimum, 0);
    EXPECT_EQ(b.multiplier, -1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.a[i], -1);
        EXPECT_EQ(b.b[i], -1);
    }
    EXPECT_EQ(b.threshold, -1);
    EXPECT_EQ(b.colour_curve, nullptr);
    EXPECT_EQ(b.white_curve, nullptr);
}

TEST(WPrintParam, OutputInfo)
{
    ZRKColorCvtWPrintParam b = Defaults();
    // The cases share one block and run in order: 3 and -1 are refused and must leave the 2 stored
    // by the first case, while 0 and 1 then replace it.
    const struct {
        int32_t value;
        int32_t accepted;
        int32_t stored;
    } cases[] = {{2, 1, 2}, {3, 0, 2}, {-1, 0, 2}, {0, 1, 0}, {1, 1, 1}};
    for (auto c : cases) {
        EXPECT_EQ(ZRKSetColorCvtWPrintOutputInfo(&b, &c.value), c.accepted) << c.value;
        EXPECT_EQ(b.output_info, c.stored);
    }
    EXPECT_EQ(ZRKSetColorCvtWPrintOutputInfo(nullptr, &cases[0].value), 0);
    EXPECT_EQ(ZRKSetColorCvtWPrintOutputInfo(&b, nullptr), 0);
}

TEST(WPrintParam, WeightInfoLimitsAndScaling)
{
    // Scaled limits are the record value times 256 times the multiplier, held at 0xff00000. In the
    // first case 0x80000 * 256 * 2 gives 0x10000000, which is cut to 0xff00000, while the minimum
    // 0x10 * 256 * 2 gives 0x2000 unchanged.
    struct Case {
        std::vector<int32_t> record;
        int32_t accepted, scaledMax, scaledMin;
    } cases[] = {
        {WInfo(0x8000, 0xff000, 0x80000, 0x10, 2), 1, 0xff00000, 0x2000},
        {WInfo(0, 0, 0xff000, 0xff000, 1), 1, 0xff00000, 0xff00000},
        {WInfo(7, 1, 0x1000, 0, 16), 1, 0x1000000, 0},
        {WInfo(7, 1, 0x1000, 0, 0), 1, 0, 0},
    };
    for (auto &c : cases) {
        ZRKColorCvtWPrintParam b = Defaults();
        ASSERT_EQ(ZRKSetColorCvtWPrintWInfo(&b, c.record.data()), c.accepted);
        EXPECT_EQ(b.weight[11], c.record[0]);
        EXPECT_EQ(b.cap[0], c.record[12] * 256);
        EXPECT_EQ(b.maximum, c.record[24] * 256);
        EXPECT_EQ(b.minimum, c.record[25] * 256);
        EXPECT_EQ(b.multiplier, c.record[26]);
        EXPECT_EQ(b.scaled_maximum, c.scaledMax);
        EXPECT_EQ(b.scaled_minimum, c.scaledMin);
        EXPECT_EQ(b.flags, kWPrintFlagWeights);
    }
}

TEST(WPrintParam, WeightInfoRejectionsKeepWhatWasStored)
{
    struct Case {
        std::vector<int32_t> record;
        // A refused record is not undone as a whole. Weights stay once they have passed, even if a
        // cap then fails, and caps stay if a later field fails; maximum is still -1 in each case.
        int32_t weight0, cap0; // what stays stored
    } cases[] = {
        {WInfo(0x8001, 5, 10, 0, 1), -1, -1},     {WInfo(-1, 5, 10, 0, 1), -1, -1},
        {WInfo(3, 0xff001, 10, 0, 1), 3, -1},     {WInfo(3, 5, 10, 11, 1), 3, 5 * 256}, // minimum above maximum
        {WInfo(3, 5, 10, 0, 17), 3, 5 * 256},                                           // multiplier 17
        {WInfo(3, 5, 0xff001, 0, 1), 3, 5 * 256},
    };
    for (auto &c : cases) {
        ZRKColorCvtWPrintParam b = Defaults();
        // Setting the other bit beforehand shows that a refusal neither adds the weights bit nor
        // clears what flags already held.
        b.flags = kWPrintFlagReduction;
        EXPECT_EQ(ZRKSetColorCvtWPrintWInfo(&b, c.record.data()), 0);
        EXPECT_EQ(b.weight[0], c.weight0);
        EXPECT_EQ(b.cap[0], c.cap0);
        EXPECT_EQ(b.maximum, -1);
        EXPECT_EQ(b.flags, kWPrintFlagReduction);
    }
}

TEST(WPrintParam, ReductionInfo)
{
    ColourMem mem;
    qrtest::Bytes res = CurveResource(3);
    ZRKColorCvtWPrintParam b = Defaults();
    std::vector<intptr_t> rec = Reduction(res, 2, 0);
    ASSERT_EQ(ZRKSetColorCvtWPrintReductionInfo(&b, rec.data(), mem), 1);
    EXPECT_EQ(b.a[0], 1);
    EXPECT_EQ(b.a[2], 3);
    // Only three pairs are taken: the fourth entry is 0, not the filler 99 of the record.
    EXPECT_EQ(b.a[3], 0);
    EXPECT_EQ(b.b[1], 200);
    EXPECT_EQ(b.b[3], 0);
    // 200 is the largest of the b values 10, 200 and 50, and neither the first nor the last of
    // them.
    EXPECT_EQ(b.threshold, 200);
    EXPECT_EQ(b.flags, kWPrintFlagReduction);
    ASSERT_NE(b.colour_curve, nullptr);
    ASSERT_NE(b.white_curve, nullptr);
    // Curve 2 holds 2 * 1000 + i, so its ends are 2000 and 2255; white uses curve 0, where value
    // 17 is simply 17.
    EXPECT_EQ(b.colour_curve[0], 2000);
    EXPECT_EQ(b.colour_curve[255], 2255);
    EXPECT_EQ(b.white_curve[17], 17);
}

TEST(WPrintParam, ReductionInfoRejections)
{
    ColourMem mem;
    qrtest::Bytes good = CurveResource(2);
    qrtest::Bytes magic11 = CurveResource(2, 256, 2, 11);
    qrtest::Bytes values255 = CurveResource(2, 255);
    qrtest::Bytes bytes1 = CurveResource(2, 256, 1);
    qrtest::Bytes empty = CurveResource(0);
    struct Case {
        std::vector<intptr_t> record;
        // True where the pairs were good and a later curve check failed. The threshold is then
        // already 200, although the call returns 0 and sets neither a flag nor a curve.
        bool pairsStored;
    } cases[] = {
        {Reduction(good, 0, 1, {1, 2, 3}, {10, 200, 50}, 2), false},
        {Reduction(good, 0, 1, {1, 256, 3}), false},
        {Reduction(good, 2, 1), true}, // curve index equal to the count
        {Reduction(good, 0, -1), true},
        {Reduction(magic11, 0, 1), true},
        {Reduction(values255, 0, 1), true},
        {Reduction(bytes1, 0, 1), true},
        {Reduction(empty, 0, 0), true},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        ZRKColorCvtWPrintParam b = Defaults();
        EXPECT_EQ(ZRKSetColorCvtWPrintReductionInfo(&b, cases[i].record.data(), mem), 0) << i;
        EXPECT_EQ(b.flags, 0) << i;
        EXPECT_EQ(b.colour_curve, nullptr) << i;
        EXPECT_EQ(b.threshold, cases[i].pairsStored ? 200 : -1) << i;
    }
    std::vector<intptr_t> noResource = Reduction(good, 0, 1);
    noResource[11] = 0;
    ZRKColorCvtWPrintParam b = Defaults();
    EXPECT_EQ(ZRKSetColorCvtWPrintReductionInfo(&b, noResource.data(), mem), 0);
    EXPECT_EQ(ZRKSetColorCvtWPrintReductionInfo(&b, Reduction(good, 0, 1).data(), nullptr), 0);
}

TEST(WPrintParam, ReductionCurveStaysInsideTheResource)
{
    ColourMem mem;
    qrtest::Bytes res = CurveResource(2);
    EXPECT_NE(GetReductionCurve(res.data(), res.size(), 2, 256, 2, 1, mem), nullptr);
    // Curve 1 is the last of two and ends exactly at the end of the resource: 5 header bytes plus
    // 2 * 512 make 1029, so one byte less must refuse it.
    EXPECT_EQ(GetReductionCurve(res.data(), res.size() - 1, 2, 256, 2, 1, mem), nullptr);
    EXPECT_EQ(GetReductionCurve(res.data(), res.size(), 2, 256, 2, 2, mem), nullptr);
    EXPECT_EQ(GetReductionCurve(res.data(), res.size(), 2, 256, 2, -1, mem), nullptr);
}

TEST(WPrintParam, JobStartCheck)
{
    // Outputs 0 and 2 need bit 0 of flags. Output 1 passes but drops that bit, so flags 3 become 2
    // and flags 1 become 0. Output -1 passes only with no flags set, and the unknown flag 4 is
    // refused.
    const struct {
        int32_t flags, output, result, flagsAfter;
    } cases[] = {
        {0, -1, 1, 0}, {0, 1, 1, 0},  {0, 0, 0, 0}, {0, 2, 0, 0},  {1, 0, 1, 1}, {1, 2, 1, 1},
        {1, 1, 1, 0},  {1, -1, 0, 1}, {2, 1, 1, 2}, {2, -1, 0, 2}, {2, 0, 0, 2}, {2, 2, 0, 2},
        {3, 0, 1, 3},  {3, 2, 1, 3},  {3, 1, 1, 2}, {3, -1, 0, 3}, {4, 1, 0, 4},
    };
    for (auto c : cases) {
        ZRKColorCvtWPrintParam b = Defaults();
        b.flags = c.flags;
        b.output_info = c.output;
        EXPECT_EQ(ZRKCheckColorCvtWPrintParam(&b), c.result) << c.flags << " " << c.output;
        EXPECT_EQ(b.flags, c.flagsAfter);
    }
    EXPECT_EQ(ZRKCheckColorCvtWPrintParam(nullptr), 0);
}

} // namespace
