/*
 * Checks how rate tables parsed from an SML resource become per-ink table sets, and how those sets
 * are then reshaped. The fixture writes a synthetic resource whose ink codes come from the colour
 * manager, parses it and hands the parser to ZRKCreatePRCL2SmlData. The tests read the resulting
 * records directly, as rates stored level by level with one value per dot size. Refused tables
 * must yield null, the expected code and unchanged memory use. The monochrome photo tests
 * overwrite the first levels of a built set with small numbers, so that each interpolated value
 * can be worked out by hand.
 */
#include "htlib/zrk_sml_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_sml_res.h"
#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"

namespace {

class ZrkSmlDataTest : public ZrkFixture {
protected:
    // The base step runs first because the colour manager is created through mgr_, which is
    // inherited from the fixture.
    void SetUp() override
    {
        ZrkFixture::SetUp();
        clr_ = ZRKCreateClrMgr(1, 2, 12, mgr_);
        ASSERT_NE(clr_, nullptr);
    }
    // An SML resource for the colour manager's output inks: three dot sizes, rates level x {1, 2, 3}.
    qrtest::ZrkSml Sml(int grad = 4)
    {
        qrtest::ZrkSml sml;
        sml.grad = grad;
        for (int32_t i = 0; i < ZRKGetOutputColorNum(clr_); ++i) {
            qrtest::ZrkSmlInk ink;
            // Taking the code from the colour manager gives each output ink a matching table; a
            // fixed list would break as soon as the manager's inks changed.
            ink.code = ZRKGetOutputColorCode(clr_, i);
            // Weights are written in tenths, so 10, 20 and 40 come out as 1, 2 and 4 in the built
            // records.
            ink.weights_x10 = {10, 20, 40};
            for (int d = 0; d < 3; ++d) {
                std::vector<uint16_t> rates;
                // At 256 levels the last level holds 255, 510 and 765, a sum of 1530, well below
                // the level sum of 4100 that RefusedTables expects to be turned down.
                for (int l = 0; l < grad; ++l) rates.push_back(static_cast<uint16_t>(l * (d + 1)));
                ink.rates.push_back(rates);
            }
            sml.inks.push_back(ink);
        }
        return sml;
    }
    ZRKSmlResParser *Parser(const qrtest::ZrkSml &sml)
    {
        const qrtest::Bytes b = qrtest::WriteZrkSml(sml);
        ZRKSmlResParser *p = ZRKCreateSmlResParser(Exact(b), b.size(), host_.callbacks().strncmp, mgr_);
        EXPECT_NE(p, nullptr);
        return p;
    }
    // A required gradation of 0 accepts the 3, 4 and 256 levels used by these tests, while a
    // non-zero value has to match the resource, as the 256 against 4 case in RefusedTables shows.
    ZRKPRCL2SmlData *Build(const qrtest::ZrkSml &sml, int32_t required = 0)
    {
        return ZRKCreatePRCL2SmlData(Parser(sml), required, clr_, mgr_);
    }
    ZRKClrMgr *clr_ = nullptr;
};

TEST_F(ZrkSmlDataTest, TableSetHoldsTheRatesLevelByLevel)
{
    ZRKPRCL2SmlData *set = Build(Sml());
    ASSERT_NE(set, nullptr);
    const ZRKSmlColorData &c = set->color[0];
    EXPECT_EQ(c.grad_num, 4);
    EXPECT_EQ(c.dot_num, 3);
    // A rate sits at level x dot_num + dot. Level 3 therefore starts at index 9 and holds 3 x 1
    // for the first size and 3 x 3 = 9 for the third.
    EXPECT_EQ(c.rates[3 * 3 + 0], 3);
    EXPECT_EQ(c.rates[3 * 3 + 2], 9);
    // The record just after the last output ink has no table, so a null pointer marks an unused
    // slot.
    EXPECT_EQ(set->color[ZRKGetOutputColorNum(clr_)].rates, nullptr);
    EXPECT_EQ(ZRKDeletePRCL2SmlData(set, mgr_), 0);
    EXPECT_EQ(ZRKDeletePRCL2SmlData(nullptr, mgr_), kZRKSmlDataNull);
}

TEST_F(ZrkSmlDataTest, RefusedTables)
{
    struct Case {
        const char *name;
        std::function<void(qrtest::ZrkSml &)> change;
        int32_t required;
        // Expected error slot after the refusal; 0 means the set is refused without any code being
        // stored.
        int32_t code;
    };
    const Case cases[] = {
        {"level sum 4100",
         [](qrtest::ZrkSml &s) {
             // Each rate is modest by itself, but the last level adds up to 2000 + 1500 + 600 =
             // 4100, so it is the sum over the dot sizes that is refused.
             s.inks[0].rates = {{0, 0, 0, 2000}, {0, 0, 0, 1500}, {0, 0, 0, 600}};
         },
         0, 0},
        {"zero weight with rates",
         [](qrtest::ZrkSml &s) {
             // Only the weight changes. The second size keeps its rates 0, 2, 4, 6, and it is this
             // pairing that is refused; ZeroWeightWithoutRatesPasses covers the same weights with
             // empty rates.
             s.inks[1].weights_x10 = {10, 0, 20};
         },
         0, kZRKSmlZeroWeightRates},
        {"weights decrease",
         [](qrtest::ZrkSml &s) {
             s.inks[1].weights_x10 = {20, 10, 40};
         },
         0, kZRKSmlWeightsDecrease},
        {"required gradation", [](qrtest::ZrkSml &) {}, 256, kZRKSmlGradationMismatch},
        {"max value", [](qrtest::ZrkSml &s) { s.inks[2].max_value = 4095; }, 0, kZRKSmlBadMaxValue},
        {"dot count", [](qrtest::ZrkSml &s) { s.inks[0].rates.pop_back(), s.inks[0].weights_x10.pop_back(); }, 0,
         kZRKSmlDotCount},
        {"double gamma", [](qrtest::ZrkSml &s) { s.inks[3].dbl_gamma255 = 8000; }, 0, kZRKSmlDblGammaDiffers},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::ZrkSml sml = Sml();
        c.change(sml);
        ZRKSmlResParser *p = Parser(sml);
        // Measured after the parser exists, so the comparison below covers just what the failed
        // creation allocated and has to give back.
        const size_t before = ZRKGetAllMemSize(mgr_);
        // The slot is cleared for each case, otherwise a code left by the case before could be
        // taken for this one's.
        ZRKSetErrorInfo(0);
        EXPECT_EQ(ZRKCreatePRCL2SmlData(p, c.required, clr_, mgr_), nullptr);
        EXPECT_EQ(Slot(), c.code);
        EXPECT_EQ(ZRKGetAllMemSize(mgr_), before);
    }
}

TEST_F(ZrkSmlDataTest, ZeroWeightWithoutRatesPasses)
{
    qrtest::ZrkSml sml = Sml();
    sml.inks[0].weights_x10 = {10, 0, 20};
    // With the second size's four rates cleared, its zero weight is accepted, and the weights 10,
    // 0, 20 do not count as decreasing.
    sml.inks[0].rates[1].assign(4, 0);
    EXPECT_NE(Build(sml), nullptr);
}

TEST_F(ZrkSmlDataTest, RecordFunctions)
{
    int32_t three[] = {100, 200, 300};
    ZRKSmlColorData r{1, 3, {1, 2, 3, 0, 0, 0}, three};
    EXPECT_EQ(ZRKAddRatePRCL2SmlDataEveryColor(&r), 0);
    // Each dot size gains the rates of all larger sizes: 300 stays, 200 + 300 = 500, and 100 + 200
    // + 300 = 600.
    EXPECT_EQ(std::vector<int32_t>(three, three + 3), (std::vector<int32_t>{600, 500, 300}));

    struct Split {
        int32_t dots, half;
        std::vector<int32_t> rates, weights;
    };
    // Half 0 keeps the rates from the fourth size on together with the first three weights; half 1
    // keeps the first three rates with the last three weights. Five sizes leave only two rates for
    // half 0, so the third becomes 0.
    const Split splits[] = {
        {6, 0, {4, 5, 6}, {11, 12, 13, 0, 0, 0}},
        {6, 1, {1, 2, 3}, {14, 15, 16, 0, 0, 0}},
        {5, 0, {4, 5, 0}, {11, 12, 13, 0, 0, 0}},
    };
    for (const Split &s : splits) {
        std::vector<int32_t> table;
        for (int l = 0; l < 2; ++l)
            for (int d = 1; d <= s.dots; ++d) table.push_back(d);
        // The record points into the local vector, so the split rewrites that table in place and
        // the checks below can read it directly.
        ZRKSmlColorData rec{2, s.dots, {11, 12, 13, 14, 15, 16}, table.data()};
        ASSERT_EQ(ZRKSplitPRCL2SmlDataEveryColor(&rec, s.half), 0);
        EXPECT_EQ(rec.dot_num, 3);
        EXPECT_EQ(std::vector<int32_t>(table.begin(), table.begin() + 3), s.rates);
        EXPECT_EQ(std::vector<int32_t>(table.begin() + 3, table.begin() + 6), s.rates);
        // Both levels are packed to three values each, so the first six entries are in use and the
        // rest of the old table must be cleared.
        EXPECT_TRUE(std::all_of(table.begin() + 6, table.end(), [](int32_t v) { return v == 0; }));
        EXPECT_EQ(std::vector<int32_t>(rec.weight, rec.weight + 6), s.weights);
    }
    EXPECT_EQ(ZRKSplitPRCL2SmlDataEveryColor(&r, 2), 1);

    // Records that agree only in their first levels are not the same.
    int32_t a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {1, 2, 3, 4, 5, 7};
    ZRKSmlColorData pair[2] = {{2, 3, {1, 2, 3}, a}, {2, 3, {1, 2, 3}, b}};
    EXPECT_EQ(ZRKCheckSamePRCL2SmlDataEveryColor(pair, 0, 1), 1);
    b[5] = 6;
    EXPECT_EQ(ZRKCheckSamePRCL2SmlDataEveryColor(pair, 0, 1), 0);
    // The array holds two records, so index 12 has to be answered with 1 before any record is
    // read.
    EXPECT_EQ(ZRKCheckSamePRCL2SmlDataEveryColor(pair, 0, 12), 1);
}

TEST_F(ZrkSmlDataTest, MonochromePhotoExpansionTo512Levels)
{
    ZRKPRCL2SmlData *base = Build(Sml(256));
    ASSERT_NE(base, nullptr);
    // Level 0 {3, 0, 0}, level 1 {2, 0, 0}: the halfway level rounds to 2, one short of level 0, so it
    // repeats level 0. Level 2 {4, 2, 0}, level 3 {6, 3, 1}: halfway {5, 2, 0}.
    int32_t *r = base->color[0].rates;
    const int32_t levels[4][3] = {{3, 0, 0}, {2, 0, 0}, {4, 2, 0}, {6, 3, 1}};
    for (int l = 0; l < 4; ++l)
        for (int d = 0; d < 3; ++d) r[l * 3 + d] = levels[l][d];
    // With 1 as the second argument the new set starts at 256 levels and the expansion raises it
    // to 512; the test below passes 0 and gets 65535 levels.
    ZRKPRCL2SmlData *mphx = ZRKCreatePRCL2SmlMPHXData(base, 1, clr_, mgr_);
    ASSERT_NE(mphx, nullptr);
    EXPECT_EQ(mphx->color[0].grad_num, 256);
    ASSERT_EQ(ZRKPRCL2SmlMPHXExpandDotRate(base, mphx, clr_, mgr_), 0);
    const int32_t *m = mphx->color[0].rates;
    EXPECT_EQ(mphx->color[0].grad_num, 512);
    // Output level 2l is base level l, and 2l + 1 is the mean with the next level, rounded down:
    // {2, 0, 0} and {4, 2, 0} give {3, 1, 0}.
    const int32_t expect[6][3] = {{3, 0, 0}, {3, 0, 0}, {2, 0, 0}, {3, 1, 0}, {4, 2, 0}, {5, 2, 0}};
    for (int l = 0; l < 6; ++l)
        for (int d = 0; d < 3; ++d) EXPECT_EQ(m[l * 3 + d], expect[l][d]) << l << " " << d;
    // The last base level has no successor to average with, so the final output level equals it.
    for (int d = 0; d < 3; ++d) EXPECT_EQ(m[511 * 3 + d], r[255 * 3 + d]);
    // An MPHX set already at 512 levels is expanded again from its 256-level base.
    ASSERT_EQ(ZRKPRCL2SmlMPHXExpandDotRate(base, mphx, clr_, mgr_), 0);
    EXPECT_EQ(m[3 * 3 + 1], 1);
}

// Monochrome photo without a LUT: 65535-level tables. Three levels {0, 0, 0}, {100, 50, 0} and
// {300, 20, 7}; every step rounds halves away from zero.
TEST_F(ZrkSmlDataTest, MonochromePhotoTablesOf65535Levels)
{
    ZRKPRCL2SmlData *base = Build(Sml(3));
    ASSERT_NE(base, nullptr);
    int32_t *r = base->color[0].rates;
    const int32_t levels[3][3] = {{0, 0, 0}, {100, 50, 0}, {300, 20, 7}};
    for (int l = 0; l < 3; ++l)
        for (int d = 0; d < 3; ++d) r[l * 3 + d] = levels[l][d];
    ZRKPRCL2SmlData *mphx = ZRKCreatePRCL2SmlMPHXData(base, 0, clr_, mgr_);
    ASSERT_NE(mphx, nullptr);
    EXPECT_EQ(mphx->color[0].grad_num, 65535);
    ZRKPRCL2SmlDataMgr mgr{base, nullptr, mphx};

    ASSERT_EQ(ZRKExpandMPHXDrtSml(&mgr, &base->color[0], 0), 0);
    // The lambda below captures this pointer by reference and reads the table in place, so it also
    // sees what ZRKMergeLutInSml writes later.
    const int32_t *m = mphx->color[0].rates;
    auto at = [&](int level) { return std::vector<int32_t>(m + level * 3, m + level * 3 + 3); };
    using V = std::vector<int32_t>;
    EXPECT_EQ(at(0), (V{0, 0, 0}));
    EXPECT_EQ(at(1), (V{0, 0, 0}));     // 100 / 256 rounds to 0
    EXPECT_EQ(at(128), (V{50, 25, 0})); // halfway
    EXPECT_EQ(at(256), (V{100, 50, 0}));
    EXPECT_EQ(at(256 + 4), (V{103, 50, 0})); // -30 x 4 / 256 = -0.47 rounds to 0
    EXPECT_EQ(at(256 + 5), (V{104, 49, 0})); // 200 x 5 / 256 = 3.9; -0.59 rounds to -1
    EXPECT_EQ(at(511), (V{299, 20, 7}));
    // Each base level spans 256 output levels. Three base levels have two gaps, which fill 0 to
    // 511; level 512 is the last one written and the remainder stays zero.
    EXPECT_EQ(at(512), (V{299, 20, 7})); // the last level repeats the one before it
    EXPECT_EQ(at(513), (V{0, 0, 0}));
    EXPECT_EQ(at(65534), (V{0, 0, 0}));
    EXPECT_EQ(mphx->color[0].grad_num, 65535);
    EXPECT_EQ(std::vector<int32_t>(mphx->color[0].weight, mphx->color[0].weight + 3), (V{1, 2, 4}));

    // Through a monochrome LUT of two planes (step 2, plane 1): levels at 0.5, 1.25 and past the end.
    const int32_t lut[6] = {-1, 0x0080, -1, 0x0140, -1, 0xFF00};
    const int32_t *planes = lut;
    ASSERT_EQ(ZRKMergeLutInSml(&mgr, &base->color[0], &planes, 0, 2, 1), 0);
    EXPECT_EQ(at(0), (V{50, 25, 0}));
    EXPECT_EQ(at(1), (V{150, 42, 2})); // -30 x 64 / 256 = -7.5 rounds to -8
    EXPECT_EQ(at(2), (V{300, 20, 7}));
    EXPECT_EQ(mphx->color[0].grad_num, 3);

    // The record trades its table for the MPHX one and back.
    int32_t *own = base->color[0].rates;
    // The call swaps the two rate pointers, so a second call undoes the first. Both records hold
    // their own tables again before mphx is deleted.
    ASSERT_EQ(ZRKResetPRCL2SmlMgrMPHXSml(&mgr, &base->color[0], 0), 0);
    EXPECT_EQ(base->color[0].rates, m);
    EXPECT_EQ(mphx->color[0].rates, own);
    ASSERT_EQ(ZRKResetPRCL2SmlMgrMPHXSml(&mgr, &base->color[0], 0), 0);
    EXPECT_EQ(ZRKDeletePRCL2SmlData(mphx, mgr_), 0);
}

} // namespace
