// The five nozzle-line table modules: layered halftone, shift settings,
// vertical correction, nozzle-line map and discharge-timing areas.
#include <gtest/gtest.h>

#include "passengine/discharge_timing.h"
#include "passengine/layered_halftone.h"
#include "passengine/nozzle_line_map.h"
#include "passengine/shift_settings.h"
#include "passengine/vertical_correction.h"
#include "support/byte_writer.h"
#include "support/qrf_stub.h"

using namespace irac;
using qrtest::Bytes;

namespace {

// Each test gets a fresh fixture from googletest, so the stub's counters start anew and never
// carry over. The records under test take their memory through `s`, and TearDown then checks that
// the test body gave it all back.
class NozzleTablesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // A body that leaves early on a failed ASSERT skips its Free calls, so a leak reported
        // here may only be a result of that first failure.
        EXPECT_EQ(stub.live_blocks(), 0u);
        EXPECT_EQ(stub.double_frees(), 0);
    }
    // The stub must stay declared above `s`: members are initialised in declaration order, and `s`
    // is built from stub.common().
    qrtest::QrfStub stub;
    IracServices s = make_services(stub.common());
};

// Builds a resource section from 16-bit values, two bytes each with the low byte first, so {300,
// 0, 1} becomes six bytes.
Bytes le16s(std::initializer_list<int16_t> v)
{
    qrtest::ByteWriter w;
    for (int16_t x : v) w.i16le(x);
    return w.take();
}

} // namespace

TEST_F(NozzleTablesTest, LayeredHalftoneExpandsBoundariesPerNozzle)
{
    LhtRecord *lht = nullptr;
    ASSERT_EQ(LHT_Allocate(&lht, s), 0);
    LHT_SetOnOff(1, lht);
    LHT_SetVirtualNozzleArrayNum(1, lht);
    // K = 3, boundaries {0, 3, 6}, indexes {5, 7, 9}, then the stacked flag.
    Bytes section = le16s({3, 0, 3, 6, 5, 7, 9});
    // The flag is one byte, not a 16-bit value, so the section is 7 x 2 + 1 = 15 bytes long.
    section.push_back(1);
    ResourceCursor cur(section.data(), section.size());
    ASSERT_EQ(LHT_LoadFromResource(cur, 1, 4, lht), 0);
    EXPECT_EQ(cur.pos(), section.size());
    EXPECT_EQ(LHT_GetStackedHTEachNozzleLineFlag(lht), 1);
    ASSERT_EQ(LHT_CreateLayerArrayOfVirtualNozzleArray(8, lht), 0);
    const int16_t *layer = LHT_GetLayerArrayOfVirtualNozzleArray(0, lht);
    const int16_t *index = LHT_GetHalftoneIndexArrayOfVirtualNozzleArray(0, lht);
    ASSERT_NE(layer, nullptr);
    // A boundary is the first nozzle of its layer, and the last layer runs to the end of the
    // array: nozzles 0 to 2 take index 5, 3 to 5 take 7, and 6 and 7 take 9.
    const int16_t want_layer[8] = {0, 0, 0, 1, 1, 1, 2, 2};
    const int16_t want_index[8] = {5, 5, 5, 7, 7, 7, 9, 9};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(layer[n], want_layer[n]) << n;
        EXPECT_EQ(index[n], want_index[n]) << n;
    }
    // The array count was set to 1, so only number 0 exists; a number outside the range gives a
    // null pointer.
    EXPECT_EQ(LHT_GetLayerArrayOfVirtualNozzleArray(1, lht), nullptr);
    EXPECT_EQ(LHT_GetLayerArrayOfVirtualNozzleArray(-1, lht), nullptr);
    // Below the geometry gate there is no flag byte; switched off, nothing is read.
    LhtRecord *old = nullptr;
    ASSERT_EQ(LHT_Allocate(&old, s), 0);
    LHT_SetVirtualNozzleArrayNum(1, old);
    ResourceCursor cur2(section.data(), section.size());
    // While switched off, the load still returns 0 and leaves the cursor at 0, which lets the next
    // load use the same cursor.
    ASSERT_EQ(LHT_LoadFromResource(cur2, 1, 4, old), 0);
    EXPECT_EQ(cur2.pos(), 0u);
    LHT_SetOnOff(1, old);
    ASSERT_EQ(LHT_LoadFromResource(cur2, 1, 2, old), 0);
    // With 2 in place of 4 as the third argument, 14 of the 15 bytes are read and the flag byte
    // stays unread.
    EXPECT_EQ(cur2.pos(), section.size() - 1);
    LHT_Free(&lht, s);
    LHT_Free(&old, s);
    EXPECT_EQ(lht, nullptr);
}

TEST_F(NozzleTablesTest, ShiftSettingsQueries)
{
    SssRecord *sss = nullptr;
    ASSERT_EQ(SSS_Allocate(&sss, s), 0);
    SSS_SetOnOff(1, sss);
    // The order is the resolution, the number of shifts, then the shifts themselves.
    const Bytes section = le16s({720, 2, 5, -5});
    ResourceCursor cur(section.data(), section.size());
    ASSERT_EQ(SSS_LoadFromResource(cur, sss), 0);
    EXPECT_EQ(SSS_GetShiftResolution(sss), 720);
    EXPECT_EQ(SSS_GetShiftNum(sss), 2);
    EXPECT_EQ(SSS_GetShift(1, sss), -5);
    // An index outside the table gives 0, which a caller can't tell from a stored shift of 0.
    EXPECT_EQ(SSS_GetShift(-1, sss), 0);
    EXPECT_EQ(SSS_GetShift(2, sss), 0);
    SSS_Free(&sss, s);
}

TEST_F(NozzleTablesTest, SplitColourCodesReverseTheGroups)
{
    NlmRecord *nlm = nullptr;
    ASSERT_EQ(NLM_Allocate(&nlm, s), 0);
    ASSERT_EQ(NLM_PrepareBeforeLoadingResource(1, 6, 1, nlm), 0);
    const uint8_t codes[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    // Three groups of two: the groups are reversed but the order inside each is kept, so ab cd ef
    // becomes ef cd ab. The plain setter below reverses single codes.
    ASSERT_EQ(NLM_SetPrclColorCodeInOrderOfNozzleLineForSplit(3, 2, codes, nlm), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(nlm->colour_codes), 6), "efcdab");
    ASSERT_EQ(NLM_SetPrclColorCodeInOrderOfNozzleLine(6, codes, nlm), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(nlm->colour_codes), 6), "fedcba");
    struct Case {
        int32_t n, groups, size;
        int32_t plain, split;
    };
    // The table has six lines. Five codes don't match it, nor do 2 x 2 = 4 split codes, while zero
    // groups has an error of its own.
    for (Case c : {Case{5, 0, 2, NLM_ERR_CODE_COUNT, NLM_ERR_SPLIT_NO_GROUPS},
                   Case{5, 2, 2, NLM_ERR_CODE_COUNT, NLM_ERR_SPLIT_CODE_COUNT}}) {
        EXPECT_EQ(NLM_SetPrclColorCodeInOrderOfNozzleLine(c.n, codes, nlm), c.plain);
        EXPECT_EQ(NLM_SetPrclColorCodeInOrderOfNozzleLineForSplit(c.groups, c.size, codes, nlm), c.split);
    }
    NLM_Free(&nlm, s);

    // More codes than lines are cut to the table: three lines, two groups of two.
    RlsRecord *rls = nullptr;
    ASSERT_EQ(RLS_Allocate(&rls, s), 0);
    ASSERT_EQ(RLS_PrepareBeforeLoadingModelResource(3, 1, rls), 0);
    ASSERT_EQ(RLS_SetPrclColorCodeInOrderOfNozzleLineForSplit(2, 2, codes, rls), 0);
    // The groups are reversed before the cut: abcd becomes cdab, and the first three are kept.
    // Cutting first would lose d.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(rls->colour_codes), 3), "cda");
    EXPECT_EQ(RLS_SetPrclColorCodeInOrderOfNozzleLineForSplit(0, 2, codes, rls), RLS_ERR_SPLIT_NO_GROUPS);
    RLS_Free(&rls, s);
}

TEST_F(NozzleTablesTest, VerticalCorrection)
{
    // Resolution present, columns absent: the resolution is read, the module is never valid.
    YdsRecord *half = nullptr;
    ASSERT_EQ(YDS_Allocate(&half, s), 0);
    ASSERT_EQ(YDS_PrepareBeforeLoadingResource(2, 1, 0, half), 0);
    // One value for the resolution, then one column number for each of the two lines.
    const Bytes res = le16s({300, 0, 1});
    ResourceCursor c1(res.data(), res.size());
    YDS_LoadResolutionBetweenNozzles(c1, half);
    YDS_LoadHeadColumnOfNozzleLine(c1, half);
    EXPECT_EQ(c1.pos(), 2u);
    EXPECT_EQ(half->resolution, 300);
    EXPECT_EQ(half->valid, 0);
    YDS_Free(&half, s);

    YdsRecord *yds = nullptr;
    ASSERT_EQ(YDS_Allocate(&yds, s), 0);
    ASSERT_EQ(YDS_PrepareBeforeLoadingResource(2, 1, 1, yds), 0);
    ResourceCursor c2(res.data(), res.size());
    YDS_LoadResolutionBetweenNozzles(c2, yds);
    YDS_LoadHeadColumnOfNozzleLine(c2, yds);
    const uint8_t codes[] = {7, 8}; // line 0 gets 8, line 1 gets 7
    ASSERT_EQ(YDS_SetPrclColorCodeInOrderOfNozzleLine(2, codes, yds), 0);
    // Resolution, columns and colours are not enough; the record becomes valid once the correction
    // array is set as well.
    EXPECT_EQ(YDS_IsValid(yds), 0);
    // The outer index is the head column and the inner one is the second argument of
    // YDS_GetShiftAmount.
    const int16_t v0[] = {10, -10}, v1[] = {20, 3};
    const int16_t d0[] = {100, 100}, d1[] = {3, 7};
    const int16_t *values[] = {v0, v1};
    const int16_t *divisors[] = {d0, d1};
    ASSERT_EQ(YDS_SetCorrectionArray(2, 2, values, divisors, yds), 0);
    EXPECT_EQ(YDS_IsValid(yds), 1);
    // shift = value x 300 / divisor, truncating toward zero.
    EXPECT_EQ(YDS_GetShiftAmount(8, 0, yds), 30); // line 0, column 0
    EXPECT_EQ(YDS_GetShiftAmount(8, 1, yds), -30);
    EXPECT_EQ(YDS_GetShiftAmount(7, 0, yds), 2000); // line 1, column 1
    // 3 x 300 / 7 = 900 / 7 = 128. The product has to come first, since 3 / 7 in integers is
    // already 0.
    EXPECT_EQ(YDS_GetShiftAmount(7, 1, yds), 128);
    EXPECT_EQ(YDS_GetShiftAmount(99, 1, yds), -30); // an unknown colour uses line 0
    EXPECT_EQ(YDS_GetShiftAmount(7, 2, yds), 0);    // past the table
    // A zero divisor or a column past the arrays is refused before anything changes.
    const int16_t zero[] = {0, 1};
    const int16_t *bad[] = {zero, d1};
    EXPECT_EQ(YDS_SetCorrectionArray(2, 2, values, bad, yds), YDS_ERR_BAD_CORRECTION);
    EXPECT_EQ(YDS_SetCorrectionArray(1, 2, values, divisors, yds), YDS_ERR_BAD_CORRECTION);
    // The earlier corrections still answer after both refusals.
    EXPECT_EQ(YDS_GetShiftAmount(7, 1, yds), 128);
    YDS_Free(&yds, s);
}

TEST_F(NozzleTablesTest, NozzleLineMapAndDischargeTiming)
{
    // Four lines: kinds 1 1 2 2, colours (reversed) 4 3 2 1.
    NlmRecord *nlm = nullptr;
    RlsRecord *rls = nullptr;
    ASSERT_EQ(NLM_Allocate(&nlm, s), 0);
    ASSERT_EQ(RLS_Allocate(&rls, s), 0);
    ASSERT_EQ(NLM_PrepareBeforeLoadingResource(4, 4, 1, nlm), 0);
    ASSERT_EQ(RLS_PrepareBeforeLoadingModelResource(4, 1, rls), 0);
    const Bytes kinds = le16s({1, 1, 2, 2});
    ResourceCursor cur(kinds.data(), kinds.size());
    NLM_LoadHeadKindOfNozzleLine(cur, nlm);
    int16_t count = 0;
    uint8_t present = 0;
    const int16_t *k = NLM_GetHeadKindOfNozzleLinePointer(&count, &present, nlm);
    // The kinds are read from the resource once, into the nozzle-line map, and handed on to the
    // timing record from there.
    ASSERT_EQ(RLS_CopyHeadKindOfNozzleLine(k, count, present, rls), 0);
    EXPECT_EQ(rls->kind2_count, 2);
    const uint8_t codes[] = {1, 2, 3, 4};
    NLM_SetPrclColorCodeInOrderOfNozzleLine(4, codes, nlm);
    RLS_SetPrclColorCodeInOrderOfNozzleLine(4, codes, rls);

    // The highest chip of each kind, 1 and 2, is the last term in the shift sums below.
    const int16_t chips1[] = {0, 1}, chips2[] = {2};
    ASSERT_EQ(NLM_SetChipUsed(1, 2, chips1, nlm), 0);
    ASSERT_EQ(NLM_SetChipUsed(2, 1, chips2, nlm), 0);
    EXPECT_EQ(NLM_IsValid(nlm), 1);
    EXPECT_EQ(NLM_GetHeadVerticalShiftAmount(4, nlm), 2);  // kind 1: 4 - 1 - 1
    EXPECT_EQ(NLM_GetHeadVerticalShiftAmount(1, nlm), 1);  // kind 2: 4 - 1 - 2
    EXPECT_EQ(NLM_GetBaseHeadVerticalShiftAmount(nlm), 1); // the last kind-2 line
    EXPECT_EQ(NLM_GetHeadTopShiftAmount(4, nlm), -1);
    // Starting at -1 makes an output that was never written show up.
    int16_t first = -1, last = -1;
    EXPECT_EQ(NLM_GetUseHeadRange(2, &first, &last, nlm), 2);
    EXPECT_EQ(first, 2);

    // Areas: timing 1 lets layers {0, 1} print on kind-2 lines, timing 2 only layer 1.
    const Bytes areas = le16s({2, 2, 0, 1, 1, 1});
    ResourceCursor ac(areas.data(), areas.size());
    RLS_SetArrayOfNozzleAreaOfDischargeTimingExistence(1, rls);
    ASSERT_EQ(RLS_LoadNozzleAreaOfEachDischargeTiming(ac, rls), 0);
    EXPECT_EQ(ac.pos(), areas.size());
    struct Case {
        int16_t timing;
        uint8_t colour;
        int16_t layer;
        int32_t off;
    };
    // Colours 1 and 2 are on kind-2 lines, where a layer missing from the timing's list gives 1,
    // meaning off. Timing 1 lists layer 0 but not 2; timing 2 lists 1 but not 0.
    for (Case c : {Case{1, 1, 0, 0}, Case{1, 1, 2, 1}, Case{2, 2, 0, 1}, Case{2, 2, 1, 0},
                   Case{1, 4, 5, 0} /* kind-1 line */, Case{3, 1, 2, 0} /* no such timing */}) {
        // The timing is kept in the record, so it must be set before each query.
        RLS_SetDischargeTiming(c.timing, rls);
        // The colour is cast to int for the message because a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(RLS_JudgedDisableNozzleArea(c.colour, c.layer, rls), c.off)
            << c.timing << " " << int(c.colour) << " " << c.layer;
    }
    NLM_Free(&nlm, s);
    RLS_Free(&rls, s);

    // Without kind-2 lines nothing is switched off and the base line is the last kind-1 line.
    NlmRecord *one = nullptr;
    RlsRecord *rone = nullptr;
    ASSERT_EQ(NLM_Allocate(&one, s), 0);
    ASSERT_EQ(RLS_Allocate(&rone, s), 0);
    ASSERT_EQ(NLM_PrepareBeforeLoadingResource(2, 2, 1, one), 0);
    ASSERT_EQ(RLS_PrepareBeforeLoadingModelResource(2, 1, rone), 0);
    const Bytes k1 = le16s({1, 1});
    ResourceCursor c1(k1.data(), k1.size());
    NLM_LoadHeadKindOfNozzleLine(c1, one);
    RLS_CopyHeadKindOfNozzleLine(one->head_kinds, 2, 1, rone);
    // The count of 1 takes only chip 0 from chips1.
    ASSERT_EQ(NLM_SetChipUsed(1, 1, chips1, one), 0);
    EXPECT_EQ(one->base_line, 1);
    RLS_SetDischargeTiming(1, rone);
    // No areas were loaded and no colour codes set here, and the answer is still 0.
    EXPECT_EQ(RLS_JudgedDisableNozzleArea(0, 3, rone), 0);
    NLM_Free(&one, s);
    RLS_Free(&rone, s);
}
