/*
 * Checks the binarise controller in stages: the mode chosen from colour set, halftone type and
 * colour number, then creation, the getters and the dot counters, and last whole bands through a
 * started job. A controller is built from a halftone info, options and a colour manager of the
 * same colour set, and its everyColor record holds the modes that later calls read. Some tests
 * write those modes or an installed matrix directly to reach other states. Error codes land in a
 * slot that outlives the call, so it is cleared before its value is compared.
 */
#include "halftone/bnrz_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "ht_job_fixture.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_rand_num.h"

namespace {

using qrtest::ColourMem;

// Gives each test its own memory and zeroed options. The error slot belongs to no object here, so
// it is cleared on both sides of a test to keep one test's code out of the next.
class BnrzControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ZRKSetErrorInfo(0); }
    void TearDown() override { ZRKSetErrorInfo(0); }
    static int32_t Slot() { return ZRKGetErrorInfo(nullptr); }
    ZRK_HALFTONE_INFO Ht(int32_t set, int32_t type, int32_t outBit)
    {
        ZRK_HALFTONE_INFO ht{};
        ht.color_set_id = set;
        ht.halftone_type = type;
        ht.out_bit = outBit;
        ht.scale_code = 1;
        return ht;
    }
    ColourMem mem_;
    ZRK_OPTION_INFO opt_{};
};

// The error-diffusion colour sets and their colour counts, as the mode table lists them.
TEST_F(BnrzControllerTest, BinarisationModes)
{
    // Each row is a colour set and its colour count. For {1, 4}, colours 0 to 3 must give mode 2
    // and colours 4 to 11 mode 0, the same for types 5 and 6.
    const int32_t table[][2] = {{0, 1},   {1, 4},   {2, 3},  {3, 6},  {4, 7},  {5, 4},  {6, 7},   {7, 7},  {8, 6},
                                {9, 8},   {10, 8},  {12, 7}, {13, 6}, {14, 8}, {15, 8}, {16, 10}, {17, 7}, {18, 5},
                                {19, 8},  {20, 9},  {24, 5}, {25, 5}, {26, 4}, {27, 8}, {28, 5},  {29, 8}, {30, 9},
                                {31, 10}, {33, 8},  {34, 5}, {35, 6}, {36, 7}, {37, 8}, {38, 12}, {39, 8}, {40, 9},
                                {41, 10}, {42, 10}, {43, 6}, {45, 8}, {46, 6}, {47, 7}, {48, 10}, {49, 7}};
    for (const auto &r : table)
        for (int32_t type : {5, 6})
            for (int32_t j = 0; j < 12; ++j)
                EXPECT_EQ(ZRKGetBinarizeMode(r[0], type, j), j < r[1] ? 2 : 0) << r[0] << " " << j;
    // Sets 11, 21 and 44 are gaps in the table and -1 and 50 lie outside it, so no colour gets a
    // mode.
    for (int32_t set : {11, 44, 21, -1, 50})
        for (int32_t j = 0; j < 12; ++j) EXPECT_EQ(ZRKGetBinarizeMode(set, 5, j), 0) << set;
    // Type 3 does not depend on the set: even set 0, with one error-diffusion colour, and the
    // unlisted set 99 give mode 1 at colour 11. Only the colour number is bounded, as 12 and -1
    // show.
    for (int32_t set : {0, 11, 38, 99}) EXPECT_EQ(ZRKGetBinarizeMode(set, 3, 11), 1);
    EXPECT_EQ(ZRKGetBinarizeMode(1, 3, 12), 0);
    EXPECT_EQ(ZRKGetBinarizeMode(1, 3, -1), 0);
    EXPECT_EQ(ZRKGetBinarizeMode(1, 4, 0), 0);
    // Here 0 means the type is accepted and 1 that it is not.
    const struct {
        int32_t type, result;
    } types[] = {{3, 0}, {5, 0}, {6, 0}, {0, 1}, {4, 1}, {7, 1}};
    for (const auto &t : types) EXPECT_EQ(ZRKCheckHtType(t.type), t.result) << t.type;
}

TEST_F(BnrzControllerTest, CreationRefusals)
{
    ZRKClrMgr *clr1 = ZRKCreateClrMgr(1, 1, 0, mem_), *clr11 = ZRKCreateClrMgr(11, 0x22, 0, mem_);
    ASSERT_TRUE(clr1 && clr11);
    // The slot column tells the refusals apart. Mode arguments 4 and 6 record 8401, and the row
    // with type 5 and mode 6 shows that this code wins over the 8402 which set 11 gets for type 5.
    // Types 4 and 7 are refused without recording anything.
    const struct {
        int32_t set, type, outBit, mode, slot;
        bool made;
    } cases[] = {
        {11, 3, 0x22, 1, 0, true},     {11, 5, 0x22, 1, 8402, false}, {11, 3, 0x22, 4, 8401, false},
        {11, 5, 0x22, 6, 8401, false}, {1, 4, 1, 1, 0, false},        {1, 7, 1, 1, 0, false},
        {1, 5, 1, 1, 0, true},         {1, 3, 1, 1, 0, true},
    };
    for (const auto &c : cases) {
        // A code stays in the slot until it is overwritten, so without this the 8401 of one row
        // would show up in the later rows that expect 0.
        ZRKSetErrorInfo(0);
        const ZRK_HALFTONE_INFO ht = Ht(c.set, c.type, c.outBit);
        ZRKBnrzCtrl *bc = ZRKCreateBinarizeController(&ht, &opt_, c.mode, 100, 1, c.set == 1 ? clr1 : clr11, mem_);
        EXPECT_EQ(bc != nullptr, c.made) << c.set << " " << c.type << " " << c.outBit << " " << c.mode;
        EXPECT_EQ(Slot(), c.slot);
        if (bc) {
            // The low four bits of out_bit are the bits per colour: 0x22 gives 2.
            EXPECT_EQ(ZRKGetBnrzBitPerColor(bc), c.outBit & 0xF);
        }
    }
    const ZRK_HALFTONE_INFO ht = Ht(1, 3, 1);
    // The same set, type and mode are accepted in the table above, so the null argument is what
    // causes each refusal.
    EXPECT_EQ(ZRKCreateBinarizeController(nullptr, &opt_, 1, 8, 1, clr1, mem_), nullptr);
    EXPECT_EQ(ZRKCreateBinarizeController(&ht, nullptr, 1, 8, 1, clr1, mem_), nullptr);
    EXPECT_EQ(ZRKCreateBinarizeController(&ht, &opt_, 1, 8, 1, nullptr, mem_), nullptr);
    EXPECT_EQ(ZRKCreateBinarizeController(&ht, &opt_, 1, 8, 3, clr1, mem_), nullptr); // no kernel for 3-byte inks
}

TEST_F(BnrzControllerTest, Getters)
{
    ZRKClrMgr *clr = ZRKCreateClrMgr(1, 2, 0, mem_);
    const ZRK_HALFTONE_INFO ht = Ht(1, 3, 2);
    ZRKBnrzCtrl *bc = ZRKCreateBinarizeController(&ht, &opt_, 1, 1001, 1, clr, mem_);
    ASSERT_NE(bc, nullptr);
    // This is a shallow copy: it shares everyColor with bc and differs only in kind, so a
    // differing answer comes from the kind alone.
    ZRKBnrzCtrl kind2 = *bc;
    kind2.kind = 2;
    const struct {
        int32_t (*get)(const ZRKBnrzCtrl *);
        int32_t kind1, kind2;
    } cases[] = {
        {ZRKGetBnrzSmlGradNum, 256, 0},
        {ZRKIfUseDth, 1, 0},
        {ZRKGetBnrzDthOrder, 1, 0},
        {ZRKGetBnrzDthDataBytes, 2, 0},
        {ZRKGetBnrzDthThreshUpdatePixel, 4, 0},
        {ZRKGetBnrzUBECBlockSize, 1, 0},
        {ZRKGetBnrzUBECEncodeStep, 1, 0},
        {ZRKGetBnrzUBECTableType, 1, 0},
        {ZRKGetBnrzDthThreshAddition, 8192, 0},
        {ZRKGetBnrzDthDataType, 1, 0},
        {ZRKIfUseUBEC, 0, 0},
        {ZRKGetBnrzHalftoneColorNum, 4, 0},
        {ZRKBnrzIfAddBiggerDotRate, 0, 0},
        {ZRKIfExecUBECSmlCalib, 0, 0},
        {ZRKGetBnrzPixelSize, 1008, 1008},
    };
    // Kind 2 answers 0 except for the pixel size, where the 1001 passed at creation is reported as
    // 1008 for both kinds.
    for (const auto &c : cases) {
        EXPECT_EQ(c.get(bc), c.kind1);
        EXPECT_EQ(c.get(&kind2), c.kind2);
        EXPECT_EQ(c.get(nullptr), 0);
    }
    EXPECT_EQ(ZRKGetBnrzOutputColorOrder(bc, 2), ZRKGetOutputColorOrder(clr, 2));
    EXPECT_EQ(ZRKGetBnrzOutputColorOrder(nullptr, 2), -1);
    // Block code for every colour: block-code tables instead of threshold matrices.
    for (int32_t j = 0; j < 4; ++j) bc->everyColor->mode[j] = kZRKBnrzModeBlockCode;
    EXPECT_EQ(ZRKGetBnrzDthDataType(bc), 2);
    EXPECT_EQ(ZRKIfUseUBEC(bc), 1);
    EXPECT_EQ(ZRKSetHtSwitchPos(bc, nullptr, 2, mem_), 1);
}

// Error-diffusion colours cannot be served until their binarisers exist: every step that needs one
// fails cleanly.
TEST_F(BnrzControllerTest, ErrorDiffusionColoursFailCleanly)
{
    ZRKClrMgr *clr = ZRKCreateClrMgr(1, 2, 0, mem_);
    const ZRK_HALFTONE_INFO ht = Ht(1, 5, 2);
    ZRKBnrzCtrl *bc = ZRKCreateBinarizeController(&ht, &opt_, 1, 64, 1, clr, mem_);
    ASSERT_NE(bc, nullptr);
    for (int32_t j = 0; j < 12; ++j) EXPECT_EQ(bc->everyColor->mode[j], j < 4 ? 2 : 0);
    ZRKRandNum rand{};
    EXPECT_EQ(ZRKResetBnrzErrorBuffer(bc, &rand), 1);
    EXPECT_EQ(ZRKResetBnrzErrorBuffer(nullptr, &rand), 1);
    // Type 3 has no error-diffusion colour: re-seeding has nothing to do.
    const ZRK_HALFTONE_INFO dither = Ht(1, 3, 2);
    // The new controller is not checked for null, but a null one would return 1 as above, so the 0
    // also proves that it was made.
    EXPECT_EQ(ZRKResetBnrzErrorBuffer(ZRKCreateBinarizeController(&dither, &opt_, 1, 64, 1, clr, mem_), &rand), 0);
}

// Dot counts per real output ink: one count for one-size inks, codes 1 to 3 for three and five
// sizes; reading clears them.
TEST_F(BnrzControllerTest, DotCountsPerOutputInk)
{
    for (int32_t set : {1, 11}) {
        const int32_t outBit = set == 11 ? 0x22 : 1;
        ZRKClrMgr *clr = ZRKCreateClrMgr(set, outBit, 0, mem_);
        const ZRK_HALFTONE_INFO ht = Ht(set, 3, outBit);
        ZRKBnrzCtrl *bc = ZRKCreateBinarizeController(&ht, &opt_, 1, 64, 1, clr, mem_);
        ASSERT_NE(bc, nullptr);
        const int32_t real = ZRKGetRealOutputColorNum(clr);
        for (int32_t j = 0; j < ZRKGetHalftoneColorNum(clr); ++j) {
            // The values differ by colour and code, so a mix-up shows: colour 2 adds 21, 22 and
            // 23. The 7s stand in entries that must not reach the result.
            const int32_t counts[6] = {10 * j + 1, 10 * j + 2, 10 * j + 3, 7, 7, 7};
            ASSERT_EQ(ZRKAddDotCounter(bc->everyColor->dotCounter, counts, j), 0);
        }
        // Filling with 99 exposes any entry, or high half, that the call fails to write.
        std::vector<ZRKDotCount64> dest(size_t(real) * 3, ZRKDotCount64{99, 99});
        ASSERT_EQ(ZRKGetBnrzCtrlDotCounter(bc, dest.data()), real * 3);
        for (int32_t i = 0; i < real; ++i) {
            const int32_t d = ZRKGetOutputDotNum(clr, ZRKGetOutputColorOrderByHalftoneIndex(clr, i));
            for (int32_t c = 0; c < 3; ++c) {
                // For ink 2 the expected triple is 21, 0, 0 with one dot size and 21, 22, 23
                // otherwise.
                const uint32_t want = d == 1 && c > 0 ? 0 : uint32_t(10 * i + c + 1);
                EXPECT_EQ(dest[size_t(3 * i + c)].low, want) << set << " " << i << " " << c;
                EXPECT_EQ(dest[size_t(3 * i + c)].high, 0u);
            }
        }
        ASSERT_EQ(ZRKGetBnrzCtrlDotCounter(bc, dest.data()), real * 3);
        EXPECT_EQ(dest[0].low, 0u);
        EXPECT_EQ(ZRKGetBnrzCtrlDotCounter(bc, nullptr), 0);
    }
}

class BnrzDriverTest : public HtJobFixture {};

// A null line in the output plane array is left alone; the other colours are binarised.
TEST_F(BnrzDriverTest, NullOutputLineIsSkipped)
{
    ZRKHtController *hc = Start();
    ASSERT_NE(hc, nullptr);
    std::vector<uint8_t> input(kWidth, 0);
    const uint8_t *planes[6] = {input.data(), input.data(), input.data(), input.data(), input.data(), input.data()};
    std::vector<std::vector<uint8_t>> lines(8, std::vector<uint8_t>(kWidth / 4, 0));
    uint8_t *out[8];
    for (int i = 0; i < 8; ++i) out[i] = lines[i].data();
    out[2] = nullptr;
    // Starting from -1 shows that the call itself wrote the 1 expected below.
    int32_t any = -1;
    ASSERT_EQ(ZRKHalftone(hc, out, &any, planes, nullptr, kWidth, 0, 2, 0), 0);
    EXPECT_EQ(any, 1);
    // A mode-4 colour has no binariser: the band fails.
    hc->bnrz->everyColor->mode[1] = kZRKBnrzModeBlockCode;
    EXPECT_EQ(ZRKHalftone(hc, out, &any, planes, nullptr, kWidth, 0, 2, 2), 8254);
    hc->bnrz->everyColor->mode[1] = kZRKBnrzModeHybridED;
    EXPECT_EQ(ZRKHalftone(hc, out, &any, planes, nullptr, kWidth, 0, 2, 2), 8254);
}

// The kernels' limits are checked once, when the job's tables are installed: a matrix narrower
// than a four-value fetch is refused there.
TEST_F(BnrzDriverTest, MatricesTheKernelsCannotWalkAreRefusedAtInstallation)
{
    ZRKHtController *hc = Start();
    ASSERT_NE(hc, nullptr);
    ZRKDthSingleInfo *m = ZRKGetPRCL2DthDataMgrDthSingleInfo(ZRKGetDthDataMgr(data_, 0), 0, 0);
    ASSERT_NE(m, nullptr);
    // The pointer leads into the job's live data, so the record is saved whole and put back after
    // each change. That way each refusal has a single cause.
    const ZRKDthSingleInfo kept = *m;
    m->width = 3;
    EXPECT_EQ(ZRKSetResourceData(hc, data_, clr_, mgr_), 8223);
    *m = kept;
    m->shift_v = m->height + 1;
    EXPECT_EQ(ZRKSetResourceData(hc, data_, clr_, mgr_), 8223);
    *m = kept;
    // Success with the restored record ties both refusals to the changed fields and shows that a
    // refused installation can be repeated.
    EXPECT_EQ(ZRKSetResourceData(hc, data_, clr_, mgr_), 0);
}

} // namespace
