/*
 * Tests a parser of correction resources and the gains it interpolates from two-point lines,
 * looked up by entry key, column and level. Resources are written from a small valid sample, then
 * altered or cut short to provoke refusals. A missing record answers -1 and leaves the error slot
 * alone, while a malformed request also records a code.
 */
#include "htlib/zrk_rate_res.h"

#include <gtest/gtest.h>

#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;

class ZrkRateResTest : public ZrkFixture {
protected:
    ZRKRateResParser *Parse(const Bytes &b)
    {
        return ZRKCreateRateResParser(Exact(b), b.size(), host_.callbacks().strncmp, mgr_);
    }
    static qrtest::ZrkRate Rate()
    {
        qrtest::ZrkRate r;
        r.columns = 2;
        r.value16 = -7;
        // A record is x0, y0, x1, y1. Key 1 has a sloped line and one whose two x values coincide;
        // key 12 fills only the first of the two columns.
        r.entries = {{1, {{0, 0, 255, 256}, {10, 128, 10, 128}}}, {12, {{0, 128, 255, 128}}}};
        return r;
    }
};

TEST_F(ZrkRateResTest, TwoPointGains)
{
    ZRKRateResParser *p = Parse(qrtest::WriteZrkRate(Rate()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value16, -7);
    EXPECT_EQ(ZRKGetCorrectValue(p, 1, 0, 0), 0x8000);
    // The gain is y * 256 + 0x8000 with 0x10000 as 1.0, so y = 256 at level 255 gives 0x10000 +
    // 0x8000.
    EXPECT_EQ(ZRKGetCorrectValue(p, 1, 0, 255), 0x18000);
    EXPECT_EQ(ZRKGetCorrectValue(p, 12, 0, 77), 0x10000); // y 128: a gain of 1.0
    EXPECT_EQ(ZRKGetCorrectValue(p, 12, 1, 77), -1);      // offset 0: missing
    EXPECT_EQ(ZRKGetCorrectValue(p, 5, 0, 77), -1);
    EXPECT_EQ(ZRKGetCorrectValue(p, 1, 0, 256), -1);
    EXPECT_EQ(ZRKGetCorrectValue(p, 1, 0, -1), -1);
    EXPECT_EQ(Slot(), 0);
    EXPECT_EQ(ZRKGetCorrectValue(p, 1, 1, 50), -1); // x0 = x1
    EXPECT_EQ(Slot(), kZRKRateFlatLine);
    // The slot keeps the first code recorded, so it is cleared before the next one is provoked.
    ZRKSetErrorInfo(0);
    EXPECT_EQ(ZRKGetCorrectValue(p, 1, 2, 50), -1);
    EXPECT_EQ(Slot(), kZRKRateBadColumn);
    int32_t pts[4];
    EXPECT_EQ(ZRKGetRateData2Point(p, pts, 1, 0), 0);
    EXPECT_EQ(pts[2], 255);
    EXPECT_EQ(pts[3], 256);
    EXPECT_EQ(ZRKGetRateData2Point(p, pts, 12, 1), 1);
    EXPECT_EQ(ZRKGetRateData2Point(nullptr, pts, 1, 0), 1);
    EXPECT_EQ(ZRKDeleteRateResParser(p, mgr_), 0);
    EXPECT_EQ(ZRKDeleteRateResParser(nullptr, mgr_), kZRKRateNullParser);
}

TEST_F(ZrkRateResTest, ExtremeLinesWrapAsThirtyTwoBitArithmetic)
{
    qrtest::ZrkRate r;
    r.entries = {{1, {{-32768, 32767, 32767, -32768}}}};
    ZRKRateResParser *p = Parse(qrtest::WriteZrkRate(r));
    ASSERT_NE(p, nullptr);
    for (int c : {0, 100, 255}) {
        const int64_t x0 = -32768, y0 = 32767, x1 = 32767, y1 = -32768;
        // The shift is done unsigned so that it wraps: at level 255 the sum is -16776960, which
        // times 256 wraps to 65536, and dividing by 65535 gives 1, so the result is 0x8001.
        const auto num = static_cast<int32_t>(static_cast<uint32_t>((c - x0) * y1 + y0 * (x1 - c)) << 8);
        EXPECT_EQ(ZRKGetCorrectValue(p, 1, 0, c), static_cast<int32_t>(num / (x1 - x0) + 0x8000)) << c;
    }
}

TEST_F(ZrkRateResTest, Refusals)
{
    const struct {
        const char *what;
        void (*change)(qrtest::ZrkRate &);
        int32_t code;
    } cases[] = {
        {"version", [](qrtest::ZrkRate &r) { r.version = 2; }, kZRKRateBadVersion},
        {"byte 20", [](qrtest::ZrkRate &r) { r.format = 0; }, kZRKRateBadFormat},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        qrtest::ZrkRate r = Rate();
        c.change(r);
        EXPECT_EQ(Parse(qrtest::WriteZrkRate(r)), nullptr) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
    Bytes b = qrtest::WriteZrkRate(Rate());
    b[3] ^= 1;
    ZRKSetErrorInfo(0);
    EXPECT_EQ(Parse(b), nullptr);
    EXPECT_EQ(Slot(), kZRKRateBadSignature);
    // Entries past the end, and records past the end.
    b = qrtest::WriteZrkRate(Rate());
    ZRKSetErrorInfo(0);
    EXPECT_EQ(Parse(Bytes(b.begin(), b.begin() + 40)), nullptr);
    EXPECT_EQ(Slot(), kZRKRateBadSignature);
    // One missing byte does not stop parsing; the cut shows only when the damaged record is looked
    // up, and other records still answer.
    ZRKRateResParser *p = Parse(Bytes(b.begin(), b.end() - 1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetCorrectValue(p, 12, 0, 5), -1); // its record lost its last byte
    EXPECT_EQ(ZRKGetCorrectValue(p, 1, 0, 0), 0x8000);
}

} // namespace
