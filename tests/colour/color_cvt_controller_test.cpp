/*
 * Tests how a colour conversion controller chooses its kernel, what it passes to it and which
 * jobs, tables and calls it refuses. Most tests create the controller with spy tables, install
 * LUTs with ZRKSetColorCvtData, run ZRKColorConvert and then read the recorded calls from
 * SpyCalls. A conversion needs an accepted LUT set first, so the order create, install, convert
 * matters. The error slot and the list of spy calls outlive a controller, and they are cleared
 * before each use that depends on them.
 */
#include "colour/color_cvt_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "colour/color_cvt_clr.h"
#include "colour/intermediate_data.h"
#include "colour/lut_white_kernels.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"
#include "support/colour_spy_kernels.h"

namespace {

using namespace qrtest;

// Bits that can be combined: an under-white job with pattern dither has features 5.
enum Feature : int { kNone = 0, kPd = 1, kWp = 2, kUw = 4 };

// One job and what must come of it. A row with mode 0 and error 0 is a job refused without any
// error being recorded.
struct DispatchCase {
    int32_t kind, docType, scale, inks, features;
    int32_t mode;     // 0: no controller
    int32_t error;    // first-error slot after creation
    int table;        // -1: no 3D/4D converter
    int slot0, slot1; // columns run for differing and for identical lines
};

// (input kind, document type, scale, ink count, features) -> mode, error code, kernel choice.
const DispatchCase kDispatch[] = {
    {3, 0, 1, 4, kNone, 1, 0, kSpy3D, kSpyNormal, kSpyNormal},
    {3, 0, 2, 4, kNone, 1, 0, kSpy3D, kSpyNormal, kSpyExpand},
    {3, 0, 8, 1, kNone, 1, 0, kSpy3D, kSpyNormal, kSpyExpand},
    {3, 0, 0x20001, 12, kNone, 1, 0, kSpy3D, kSpyReduce, kSpyReduce},
    {3, 0, 4, 6, kPd, 1, 0, kSpy3DPd, kSpyNormal, kSpyExpand},
    {3, 0, 1, 1, kPd, 0, 0, -1, 0, 0}, // no 1-ink pattern-dither row
    {3, 0, 2, 9, kWp, 1, 0, kSpy3DWp, kSpyNormal, kSpyExpand},
    {3, 0, 1, 4, kWp, 0, 0, -1, 0, 0},                       // colour set without a white plane
    {3, 0, 1, 5, kUw, 1, 0, kSpy3D, kSpyNormal, kSpyNormal}, // under-white is 4D only
    {3, 0, 1, 3, kNone, 0, 0, -1, 0, 0},                     // no 3-ink row
    {4, 0, 1, 4, kNone, 2, 0, kSpy4D, kSpyNormal, kSpyNormal},
    {4, 0, 2, 10, kPd, 2, 0, kSpy4DPd, kSpyNormal, kSpyExpand},
    {4, 0, 2, 7, kUw, 2, 0, kSpy4DUw, kSpyNormal, kSpyExpand},
    {4, 0, 0x20001, 8, kUw | kPd, 2, 0, kSpy4DUwPd, kSpyReduce, kSpyReduce},
    {4, 0, 1, 9, kWp, 2, 0, kSpy4D, kSpyNormal, kSpyNormal}, // white print is 3D only
    {4, 0, 1, 1, kNone, 0, 0, -1, 0, 0},                     // 4D has no 1-ink row
    {4, 7, 1, 4, kNone, 0, 9002, -1, 0, 0},
    {3, 7, 1, 4, kNone, 4, 0, -1, 0, 0},
    {107, 0, 1, 7, kNone, 5, 0, -1, 0, 0},
    {107, 0, 1, 6, kNone, 0, 9003, -1, 0, 0},
    {106, 7, 2, 6, kNone, 6, 0, -1, 0, 0},
    {109, 7, 1, 9, kNone, 0, 0, -1, 0, 0},       // no 9-ink row for mode 6
    {104, 0, 0x20001, 4, kNone, 0, 0, -1, 0, 0}, // direct input cannot be halved
    {3, 7, 0x20001, 4, kNone, 0, 0, -1, 0, 0},   // nor monochrome input
    {102, 0, 1, 4, kNone, 0, 9002, -1, 0, 0},
    {5, 0, 1, 4, kNone, 0, 9002, -1, 0, 0},
    {3, 0, 3, 4, kNone, 0, 9011, -1, 0, 0},
    {3, 0, 0x10002, 4, kNone, 0, 9011, -1, 0, 0},
};

// Holds the job values, two LUTs and the image lines for the tests. Create reads jv as it stands,
// so a test changes jv before calling it.
class ColorCvtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The error slot holds the first error, so one left by an earlier test would hide the one
        // expected here.
        ZRKSetErrorInfo(0);
        SpyCalls().clear();
        jv = DefaultJobValues();
        // A LUT without nodes is refused at installation. The zeroed pre-tables stay inside the
        // node range, so these two are accepted.
        lut0.node_table = nodes;
        lut1.node_table = nodes;
    }

    ZRKClrMgr *Clr(int32_t inks) { return ZRKCreateClrMgr(ColourSetWithInks(inks), 2, 0, mem); }

    // The image info is taken by value, so a test can pass a temporary and its address is still
    // valid for the call.
    ZRKColorCvtController *Create(ZRK_IMAGE_INFO image, int32_t docType, int32_t scale, int32_t inks)
    {
        ZRK_HALFTONE_INFO ht = HalftoneInfo(docType, scale);
        // The last argument replaces the real kernel tables, so a conversion leaves a record of
        // the chosen kernel.
        return ZRKCreateColorCvtController(&image, &ht, &jv, Clr(inks), mem, &SpyTables());
    }

    // The tests pass intent 1 when the image has an attribute plane and 0 when it has none.
    ZRKIntermediateData *Buffer(int32_t inks, int32_t width = 256, int32_t intent = 0)
    {
        const int32_t off[12] = {};
        return ZRKCreateIntermediateData(inks, width, 1, intent, off, -1, mem);
    }

    ColourMem mem;
    ZRKJobValues jv{};
    uint32_t nodes[4] = {};
    ZRKPRCL2LutColorData lut0{}, lut1{};
    ZRKRandNum rnd{};
    // p and q serve as the planes of two lines, with r0 and r1 as their fourth planes. All bytes
    // are zero, so lines that count as different here differ in their addresses, not in their
    // contents.
    uint8_t p0[64] = {}, p1[64] = {}, p2[64] = {}, q0[64] = {}, q1[64] = {}, q2[64] = {}, r0[64] = {}, r1[64] = {};
};

TEST_F(ColorCvtTest, DispatchTable)
{
    for (const DispatchCase &c : kDispatch) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " doc " << c.docType << " scale " << c.scale << " inks "
                                        << c.inks << " features " << c.features);
        // SetUp runs once for the whole table, so each row clears the shared state itself.
        ZRKSetErrorInfo(0);
        SpyCalls().clear();
        jv = DefaultJobValues();
        // A single entry in the range 1 to 255 is enough to ask for pattern dither.
        if (c.features & kPd) jv.pattern_dither_upper1[5] = 255;
        if (c.features & kWp) jv.wprint_param.output_info = 2;
        if (c.features & kUw) jv.under_white = 1;
        ZRKColorCvtController *ctrl = Create(ImageInfo(c.kind), c.docType, c.scale, c.inks);
        // Compared for created controllers too, so a successful creation must leave the slot at 0.
        EXPECT_EQ(ZRKGetErrorInfo(nullptr), c.error);
        if (c.mode == 0) {
            EXPECT_EQ(ctrl, nullptr);
            continue;
        }
        ASSERT_NE(ctrl, nullptr);
        EXPECT_EQ(ZRKGeColorCvtMode(ctrl), c.mode);
        // These modes have no 3D or 4D kernel to run, so the mode is all there is to check.
        if (c.table < 0) continue;

        ZRKColorCvtLutSet luts{};
        // The LUT goes into both dimensions; the converter takes the one of its own kind.
        luts.lut3D[0] = luts.lut4D[0] = &lut0;
        ASSERT_EQ(ZRKSetColorCvtData(ctrl, &luts), 0);
        const int channels = c.kind;
        // A 4D job reads four planes per line: p0 p1 p2 r0, then q0 q1 q2 r1. A 3D job reads
        // three, so its second line is r0 q0 q1, which still differs from the first.
        const uint8_t *lines[8] = {p0, p1, p2, r0, q0, q1, q2, r1};
        ZRKIntermediateData *buf = Buffer(c.inks);
        // Two different lines, then the same line twice.
        ASSERT_EQ(ZRKColorConvert(ctrl, buf, &rnd, lines, nullptr, 4, 0, 2, 0), 0);
        const uint8_t *same[8] = {p0, p1, p2, r0, p0, p1, p2, r0};
        // With three planes per line the second line starts at index 3, so the repeat has to move
        // there.
        if (channels == 3) {
            same[3] = p0, same[4] = p1, same[5] = p2;
        }
        ASSERT_EQ(ZRKColorConvert(ctrl, buf, &rnd, same, nullptr, 4, 0, 2, 0), 0);
        // Creation and installation must not run a kernel, so the two conversions account for both
        // calls.
        ASSERT_EQ(SpyCalls().size(), 2u);
        EXPECT_EQ(SpyCalls()[0].table, c.table);
        EXPECT_EQ(SpyCalls()[0].column, c.slot0);
        EXPECT_EQ(SpyCalls()[0].inks, c.inks);
        // vExpansion follows the lines and not the kernel: at scale 1 both calls run kSpyNormal,
        // yet the value goes from 0 to 1.
        EXPECT_EQ(SpyCalls()[0].vExpansion, 0);
        EXPECT_EQ(SpyCalls()[1].table, c.table);
        EXPECT_EQ(SpyCalls()[1].column, c.slot1);
        EXPECT_EQ(SpyCalls()[1].vExpansion, 1);
        // A white-print kernel gets the converter's own copy of the white-print parameters in the
        // place of the user table; the other kernels of this table get null there.
        const void *second = c.table == kSpy3DWp
                                 ? static_cast<const void *>(&static_cast<ZRKColorCvtClr *>(ctrl->converter)->wprint)
                                 : nullptr;
        EXPECT_EQ(SpyCalls()[0].userTable, second);
    }
}

TEST_F(ColorCvtTest, PatternDitherFlagCountsOnlyValuesOneTo255)
{
    // A 1-ink 3D job cannot run pattern dither: creation shows whether the flag was raised.
    struct {
        // 0, 256 and -1 do not count as a dither value, so the 1-ink job is still created; 1 and
        // 255 are the ends of the range that does.
        int32_t value;
        bool created;
    } cases[] = {{0, true}, {256, true}, {-1, true}, {1, false}, {255, false}};
    for (auto c : cases) {
        jv = DefaultJobValues();
        jv.pattern_dither_upper0[11] = c.value;
        EXPECT_EQ(Create(ImageInfo(3), 0, 1, 1) != nullptr, c.created) << c.value;
    }
}

TEST_F(ColorCvtTest, ImageInfoChecksComeFirst)
{
    // After the input kind, ImageInfo takes the element size, the pixel step, the attribute step
    // and the maximum width. The first five rows spoil one of these four; the last two have two
    // faults, and the code shows which check ran first.
    struct {
        ZRK_IMAGE_INFO image;
        int32_t scale;
        int32_t error;
    } cases[] = {
        {ImageInfo(3, 3), 1, 9001},
        {ImageInfo(3, 0), 1, 9001},
        {ImageInfo(3, 1, -1), 1, 9001},
        {ImageInfo(3, 1, 1, -1), 1, 9001},
        {ImageInfo(3, 1, 1, 0, -1), 1, 9001},
        {ImageInfo(3, 3), 5, 9001}, // before the scale check
        {ImageInfo(99), 5, 9011},   // the scale check before the input kind
    };
    for (auto &c : cases) {
        // Needed for each row, since the slot keeps the first error and would go on showing the
        // one before.
        ZRKSetErrorInfo(0);
        EXPECT_EQ(Create(c.image, 0, c.scale, 4), nullptr);
        EXPECT_EQ(ZRKGetErrorInfo(nullptr), c.error);
    }
    // Cleared again because null arguments are refused without an error code, which the last check
    // confirms.
    ZRKSetErrorInfo(0);
    ZRK_HALFTONE_INFO ht = HalftoneInfo();
    ZRK_IMAGE_INFO image = ImageInfo(3);
    EXPECT_EQ(ZRKCreateColorCvtController(nullptr, &ht, &jv, Clr(4), mem), nullptr);
    EXPECT_EQ(ZRKCreateColorCvtController(&image, nullptr, &jv, Clr(4), mem), nullptr);
    EXPECT_EQ(ZRKCreateColorCvtController(&image, &ht, &jv, nullptr, mem), nullptr);
    EXPECT_EQ(ZRKGetErrorInfo(nullptr), 0);
}

TEST_F(ColorCvtTest, WhitePrintWritesTheWhiteSlotBeforeTheCopy)
{
    jv.wprint_param.output_info = 0;
    // Values other than 0, so that the clearing of this slot can be seen.
    jv.wprint_param.weight[8] = 77;
    jv.wprint_param.cap[8] = 88;
    ZRKColorCvtController *ctrl = Create(ImageInfo(3), 0, 1, 9); // LUT planes 1 4 2 5 3 0 14 15 16
    ASSERT_NE(ctrl, nullptr);
    // The caller's own job values are changed: the last of the nine planes, index 8, becomes the
    // white slot, and its weight and cap are cleared.
    EXPECT_EQ(jv.wprint_param.white_slot, 8);
    EXPECT_EQ(jv.wprint_param.weight[8], 0);
    EXPECT_EQ(jv.wprint_param.cap[8], 0);
    auto *cvt = static_cast<ZRKColorCvtClr *>(ctrl->converter);
    // The converter holds the same slot, so its copy was taken after the write.
    EXPECT_EQ(cvt->wprint.white_slot, 8);
    EXPECT_EQ(cvt->wprint.output_info, 0);
    EXPECT_EQ(cvt->mainPair[0], nullptr);
}

TEST_F(ColorCvtTest, UserPairNeedsAnAttributePlaneAndAUserTable)
{
    const uint32_t userTable[256] = {};
    uint8_t a0[64] = {}, a1[64] = {};
    // Handed over in each case, also with attribute step 0, where the plain pair must run in spite
    // of them.
    const uint8_t *attrs[2] = {a0, a1};
    const uint8_t *lines[6] = {p0, p1, p2, q0, q1, q2};
    struct {
        int32_t attrStep;
        bool userTableGiven;
        bool whitePrint;
        int table; // -1: the job's tables are refused
    } cases[] = {
        {1, true, false, kSpy3DUser},
        {0, true, false, kSpy3D},
        {1, false, false, kSpy3D},
        // The user pair has no white-print form: such a job would print without white.
        {1, true, true, -1},
        {0, true, true, kSpy3DWp},
        {1, false, true, kSpy3DWp},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.attrStep << c.userTableGiven << c.whitePrint);
        SpyCalls().clear();
        ZRKSetErrorInfo(0);
        jv = DefaultJobValues();
        if (c.whitePrint) jv.wprint_param.output_info = 2;
        ZRKColorCvtController *ctrl = Create(ImageInfo(3, 1, 1, c.attrStep), 0, 1, 9);
        // Creation succeeds even for the refused combination, because the user table only arrives
        // with the LUT set.
        ASSERT_NE(ctrl, nullptr);
        ZRKColorCvtLutSet luts{};
        luts.lut3D[0] = &lut0;
        luts.userTable = c.userTableGiven ? userTable : nullptr;
        if (c.table < 0) {
            EXPECT_EQ(ZRKSetColorCvtData(ctrl, &luts), 1);
            EXPECT_EQ(ZRKGetErrorInfo(nullptr), kColorCvtErrWhitePrintUser);
            // The refusal leaves no tables behind, so a conversion tried anyway fails too and runs
            // no kernel.
            EXPECT_EQ(ZRKColorConvert(ctrl, Buffer(9, 64, 1), &rnd, lines, attrs, 8, 0, 2, 0), 1);
            EXPECT_TRUE(SpyCalls().empty());
            continue;
        }
        ASSERT_EQ(ZRKSetColorCvtData(ctrl, &luts), 0);
        EXPECT_EQ(ZRKGetErrorInfo(nullptr), 0);
        ASSERT_EQ(ZRKColorConvert(ctrl, Buffer(9, 64, c.attrStep ? 1 : 0), &rnd, lines, attrs, 8, 0, 2, 0), 0);
        ASSERT_EQ(SpyCalls().size(), 1u);
        EXPECT_EQ(SpyCalls()[0].table, c.table);
    }
}

TEST_F(ColorCvtTest, CallArgumentsSeedAndPerCallCopies)
{
    // Element size 2, pixel step 3, no attribute plane and a maximum width of 40, at scale 2. The
    // recorded calls below must show these values.
    ZRKColorCvtController *ctrl = Create(ImageInfo(3, 2, 3, 0, 40), 0, 2, 4);
    ASSERT_NE(ctrl, nullptr);
    ZRKColorCvtLutSet luts{};
    luts.lut3D[0] = &lut0; // no second intent: LUT 0 serves both
    ASSERT_EQ(ZRKSetColorCvtData(ctrl, &luts), 0);
    // 80 is the maximum width of 40 times the scale of 2.
    ZRKIntermediateData *buf = Buffer(4, 80);
    const uint8_t *one[3] = {p0, p1, p2};
    // Line pairs 2k and 2k + 1 share the seed of k.
    const struct {
        int32_t line;
        uint32_t seed;
    } seeds[] = {{0, 3895406159u}, {1, 3895406159u}, {2, 3097346865u}, {3, 3097346865u}};
    // One line per call, so that each line number yields a seed of its own to compare.
    for (auto s : seeds) ASSERT_EQ(ZRKColorConvert(ctrl, buf, &rnd, one, nullptr, 30, 10, 1, s.line), 0);
    ASSERT_EQ(SpyCalls().size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(SpyCalls()[i].seed, seeds[i].seed);
    const SpyCall &c = SpyCalls()[0];
    EXPECT_EQ(c.column, kSpyExpand); // one line is always the identical-lines slot
    EXPECT_EQ(c.lutPair[0], &lut0);
    EXPECT_EQ(c.lutPair[1], &lut0);
    EXPECT_EQ(c.inkBuffer, buf);
    EXPECT_EQ(c.pixelStep, 3);
    EXPECT_EQ(c.elementSize, 2);
    EXPECT_EQ(c.scaleMode, 2);
    // With a single line the kernel still receives two sets of planes, and the second repeats the
    // first.
    const uint8_t *expect[6] = {p0, p1, p2, p0, p1, p2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(c.planes[i], expect[i]) << i;
    // Without an attribute plane both entries point at one zero byte.
    EXPECT_NE(c.attr[0], nullptr);
    EXPECT_EQ(c.attr[0], c.attr[1]);
    EXPECT_EQ(c.attrValue[0], 0);
    EXPECT_EQ(c.attrStep, 0);
    EXPECT_EQ(c.startX, 10);
    // The end is start plus width, 10 + 30, and so lies exactly on the maximum width.
    EXPECT_EQ(c.endX, 40);

    // The set is installed again on the same controller, and the next call must use the new second
    // LUT instead of the fallback.
    luts.lut3D[1] = &lut1;
    ASSERT_EQ(ZRKSetColorCvtData(ctrl, &luts), 0);
    // Start 40 plus width 0 equals the maximum width of 40, so the empty range is accepted and
    // still reaches the kernel.
    ASSERT_EQ(ZRKColorConvert(ctrl, buf, &rnd, one, nullptr, 0, 40, 1, 0), 0); // width 0 at the edge passes
    EXPECT_EQ(SpyCalls().back().lutPair[1], &lut1);
    EXPECT_EQ(SpyCalls().back().endX, 40);
}

// At scale 2 equal planes alone would select kSpyExpand. The attribute has a part in the choice of
// the LUT, so lines that differ only there must not be treated as one.
TEST_F(ColorCvtTest, EqualPlanesWithDifferentAttributeLinesUseSlotZero)
{
    ZRKColorCvtController *ctrl = Create(ImageInfo(3, 1, 1, 2), 0, 2, 4);
    ASSERT_NE(ctrl, nullptr);
    ZRKColorCvtLutSet luts{};
    luts.lut3D[0] = &lut0;
    ASSERT_EQ(ZRKSetColorCvtData(ctrl, &luts), 0);
    uint8_t a0[128] = {5}, a1[128] = {6};
    const uint8_t *lines[6] = {p0, p1, p2, p0, p1, p2};
    const uint8_t *attrs[2] = {a0, a1};
    ASSERT_EQ(ZRKColorConvert(ctrl, Buffer(4, 128, 1), &rnd, lines, attrs, 8, 0, 2, 0), 0);
    ASSERT_EQ(SpyCalls().size(), 1u);
    EXPECT_EQ(SpyCalls()[0].column, kSpyNormal);
    EXPECT_EQ(SpyCalls()[0].attr[0], a0);
    EXPECT_EQ(SpyCalls()[0].attr[1], a1);
    EXPECT_EQ(SpyCalls()[0].attrStep, 2);
}

TEST_F(ColorCvtTest, RefusedCallsLeaveTheBufferAlone)
{
    // The three controllers share one image form with a maximum width of 32. They differ in the
    // scale and in whether a LUT set was installed.
    ZRKColorCvtController *halved = Create(ImageInfo(3, 1, 1, 1, 32), 0, 0x20001, 4);
    ZRKColorCvtController *plain = Create(ImageInfo(3, 1, 1, 1, 32), 0, 1, 4);
    ZRKColorCvtController *noLut = Create(ImageInfo(3, 1, 1, 1, 32), 0, 1, 4);
    ASSERT_TRUE(halved && plain && noLut);
    ZRKColorCvtLutSet luts{};
    luts.lut3D[0] = &lut0;
    ASSERT_EQ(ZRKSetColorCvtData(halved, &luts), 0);
    ASSERT_EQ(ZRKSetColorCvtData(plain, &luts), 0);
    ZRKIntermediateData *buf = Buffer(4, 64, 1);
    ZRKIntermediateData *narrow = Buffer(4, 8, 1);
    ZRKIntermediateData *threeInks = Buffer(3, 64, 1);
    ZRKIntermediateData *noLine1 = Buffer(4, 64, 1); // ink 2 has no line 1
    const uint8_t *inkLines[8] = {p0, p0, p0, p0, p0, p0, nullptr, p0};
    ASSERT_EQ(ZRKSetValidInput(noLine1, reinterpret_cast<const void *const *>(inkLines), 2), 0);
    uint8_t a[64] = {};
    const uint8_t *lines[6] = {p0, p1, p2, q0, q1, q2};
    const uint8_t *nullPlane[6] = {p0, p1, nullptr, q0, q1, q2};
    const uint8_t *attrs[2] = {a, a};
    const uint8_t *nullAttr[2] = {a, nullptr};
    // Each row departs from a call that would be accepted, and each must return 1.
    struct Call {
        ZRKColorCvtController *ctrl;
        ZRKIntermediateData *buf;
        ZRKRandNum *rnd;
        const uint8_t *const *planes;
        const uint8_t *const *attrs;
        int32_t width, start, lines;
    } calls[] = {
        {plain, buf, &rnd, lines, attrs, 8, 25, 2}, // 25 + 8 above the maximum width 32
        {plain, buf, &rnd, lines, attrs, -1, 0, 2},        {plain, buf, &rnd, lines, attrs, 4, -2, 2},
        {plain, buf, &rnd, lines, attrs, INT32_MAX, 1, 2}, // start + width must not wrap
        {plain, buf, nullptr, lines, attrs, 8, 0, 2},      {plain, nullptr, &rnd, lines, attrs, 8, 0, 2},
        {plain, buf, &rnd, lines, attrs, 8, 0, 0},         {plain, buf, &rnd, lines, attrs, 8, 0, 3},
        {plain, buf, &rnd, nullptr, attrs, 8, 0, 2},       {plain, buf, &rnd, nullPlane, attrs, 8, 0, 2},
        {plain, buf, &rnd, lines, nullAttr, 8, 0, 2},      {plain, buf, &rnd, lines, nullptr, 8, 0, 2},
        {plain, narrow, &rnd, lines, attrs, 16, 0, 2},   // the buffer's lines are too short
        {plain, threeInks, &rnd, lines, attrs, 8, 0, 2}, // the kernel writes four inks
        {plain, noLine1, &rnd, lines, attrs, 8, 0, 2},   // two lines differ: line 1 of ink 2 is written
        {halved, buf, &rnd, lines, attrs, 8, 1, 2},      // odd start at 2:1
        {halved, buf, &rnd, lines, attrs, 7, 0, 2},      // odd width at 2:1
        {noLut, buf, &rnd, lines, attrs, 8, 0, 2},         {nullptr, buf, &rnd, lines, attrs, 8, 0, 2},
    };
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        const Call &c = calls[i];
        // The marker shows whether a refused call had already begun to store its results in the
        // buffer.
        if (c.buf) c.buf->vExpansion = 7; // a value no conversion stores
        EXPECT_EQ(ZRKColorConvert(c.ctrl, c.buf, c.rnd, c.planes, c.attrs, c.width, c.start, c.lines, 0), 1) << i;
        if (c.buf) {
            EXPECT_EQ(c.buf->vExpansion, 7) << i;
        }
    }
    // Checked once after the loop: no refused call may have got as far as a kernel.
    EXPECT_TRUE(SpyCalls().empty());
    // Identical lines write line 0 only, so the missing line 1 is no obstacle.
    const uint8_t *same[6] = {p0, p1, p2, p0, p1, p2};
    const uint8_t *sameAttrs[2] = {a, a};
    EXPECT_EQ(ZRKColorConvert(plain, noLine1, &rnd, same, sameAttrs, 8, 0, 2, 0), 0);
    EXPECT_EQ(SpyCalls().size(), 1u);
    // The largest accepted call: start + width equal to the maximum width.
    EXPECT_EQ(ZRKColorConvert(plain, buf, &rnd, lines, attrs, 8, 24, 2, 0), 0);
    // At 2:1 the start and the width must be even, and 24 and 8 are, while their sum reaches the
    // maximum of 32.
    EXPECT_EQ(ZRKColorConvert(halved, buf, &rnd, lines, attrs, 8, 24, 2, 0), 0);
}

TEST_F(ColorCvtTest, InstallingLuts)
{
    // One controller for each way of treating LUTs: a 3D table, a 4D table, an MPHX table and
    // none.
    ZRKColorCvtController *c3 = Create(ImageInfo(3), 0, 1, 4);
    ZRKColorCvtController *c4 = Create(ImageInfo(4), 0, 1, 4);
    ZRKColorCvtController *mphx = Create(ImageInfo(3), 7, 1, 4);
    ZRKColorCvtController *direct = Create(ImageInfo(104), 0, 1, 4);
    ASSERT_TRUE(c3 && c4 && mphx && direct);
    ZRKColorCvtLutSet none{};
    EXPECT_EQ(ZRKSetColorCvtData(c3, &none), 1);
    EXPECT_EQ(ZRKSetColorCvtData(mphx, &none), 1); // no MPHX LUT 0
    // Direct input uses no LUT, so an empty set is as good as any.
    EXPECT_EQ(ZRKSetColorCvtData(direct, &none), 0);
    EXPECT_EQ(ZRKSetColorCvtData(nullptr, &none), 1);
    ZRKColorCvtLutSet only4D{};
    only4D.lut4D[0] = &lut0;
    // A 4D LUT does not stand in for the missing 3D one, although the same set satisfies the 4D
    // controller.
    EXPECT_EQ(ZRKSetColorCvtData(c3, &only4D), 1);
    EXPECT_EQ(ZRKSetColorCvtData(c4, &only4D), 0);
    ZRKPRCL2LutMPHXData m0{nullptr, 256};
    ZRKColorCvtLutSet withMphx{};
    withMphx.lutMPHX[0] = &m0;
    EXPECT_EQ(ZRKSetColorCvtData(mphx, &withMphx), 0);
    EXPECT_EQ(ZRKGetMPHXLutInfo(mphx, 1), &m0); // LUT 1 falls back to LUT 0
    // A 3D controller has no MPHX table to report and answers null.
    EXPECT_EQ(ZRKGetMPHXLutInfo(c3, 0), nullptr);
}

// The kernels take the node coordinate of level y at offset o as (pre-table[y] + o) >> 8 with o up
// to 255, and index the node tables without checks: the LUTs are checked once, when installed.
TEST_F(ColorCvtTest, InstallingRefusesLutsTheKernelsWouldLeave)
{
    ZRKColorCvtController *c3 = Create(ImageInfo(3), 0, 1, 4);
    ZRKColorCvtController *c4 = Create(ImageInfo(4), 0, 1, 4);
    ASSERT_TRUE(c3 && c4);
    // With the entry 63 << 8 the largest offset gives (16128 + 255) >> 8 = 63, the last node. One
    // more gives 16384 >> 8 = 64, which is past it. In 4D the same step leads from node 31 to 32.
    struct {
        const char *what;
        int dimension;
        uint32_t top; // pre-table entry of level 255
        bool lut0Nodes, lut1Given, lut1Nodes;
        int32_t result;
    } cases[] = {
        {"3D, level 255 on node 63", 3, 63u << 8, true, false, false, 0},
        {"3D, a fraction past node 63", 3, 63u << 8 | 1, true, false, false, 1},
        {"3D, node 64", 3, 64u << 8, true, false, false, 1},
        {"4D, level 255 on node 31", 4, 31u << 8, true, false, false, 0},
        {"4D, a fraction past node 31", 4, 31u << 8 | 1, true, false, false, 1},
        {"LUT 0 without nodes", 3, 63u << 8, false, false, false, 1},
        {"LUT 1 without nodes", 3, 63u << 8, true, true, false, 1},
        {"LUT 1 with nodes", 4, 31u << 8, true, true, true, 0},
    };
    for (const auto &c : cases) {
        ZRKPRCL2LutColorData l0{}, l1{};
        l0.node_table = c.lut0Nodes ? nodes : nullptr;
        // The other entries stay 0, so the verdict rests on level 255 alone.
        l0.pre_table[255] = c.top;
        l1.node_table = c.lut1Nodes ? nodes : nullptr;
        l1.pre_table[255] = 0xFFFFFFFF; // LUT 1's pre-table is never read
        ZRKColorCvtLutSet luts{};
        // Both dimensions get the same LUT, and the controller chosen below decides which limit
        // applies.
        luts.lut3D[0] = luts.lut4D[0] = &l0;
        if (c.lut1Given) luts.lut3D[1] = luts.lut4D[1] = &l1;
        EXPECT_EQ(ZRKSetColorCvtData(c.dimension == 3 ? c3 : c4, &luts), c.result) << c.what;
    }
    // A refused LUT is not installed: the conversion has none to run with.
    ZRKColorCvtController *fresh = Create(ImageInfo(3), 0, 1, 4);
    // fresh, unlike c3, has never had a LUT accepted, so a kernel could only run here with the
    // refused one.
    lut0.pre_table[255] = 64u << 8;
    ZRKColorCvtLutSet luts{};
    luts.lut3D[0] = &lut0;
    ASSERT_EQ(ZRKSetColorCvtData(fresh, &luts), 1);
    const uint8_t *lines[6] = {p0, p1, p2, q0, q1, q2};
    EXPECT_EQ(ZRKColorConvert(fresh, Buffer(4), &rnd, lines, nullptr, 8, 0, 2, 0), 1);
    EXPECT_TRUE(SpyCalls().empty());
}

TEST_F(ColorCvtTest, Getters)
{
    // Set for the whole table: the 3D and 4D controllers report this value, the MPHX and direct
    // ones report 0.
    jv.text_enhance = 3;
    struct {
        ZRK_IMAGE_INFO image;
        int32_t doc, inks;
        // In the second and third rows the input elements have 2 bytes and the ink elements 1,
        // since the LUT conversion lies between them. Direct input passes its own size of 2
        // through.
        int32_t lutType, useLut, grid, element, text, pixelOffset;
    } cases[] = {
        {ImageInfo(3, 1, 3), 0, 4, 3, 1, 64, 1, 3, 3},   {ImageInfo(4, 2, 4), 0, 4, 4, 1, 32, 1, 3, 4},
        {ImageInfo(3, 2, 3), 7, 4, 17, 1, 256, 1, 0, 0}, {ImageInfo(104, 2, 1), 0, 4, 0, 0, 0, 2, 0, 0},
        {ImageInfo(106, 1, 1), 7, 6, 0, 0, 0, 1, 0, 0},
    };
    for (auto &c : cases) {
        ZRKColorCvtController *ctrl = Create(c.image, c.doc, 1, c.inks);
        ASSERT_NE(ctrl, nullptr);
        EXPECT_EQ(ZRKGetColorCvtLutType(ctrl), c.lutType);
        EXPECT_EQ(ZRKIfUseLut(ctrl), c.useLut);
        EXPECT_EQ(ZRKGetColorCvtLutGridInfoType(ctrl), c.useLut);
        EXPECT_EQ(ZRKGetColorCvtLutGridNum(ctrl), c.grid);
        EXPECT_EQ(ZRKGetInkQuantityElementSize(ctrl), c.element);
        EXPECT_EQ(ZRKGetColorCvtTextEnhance(ctrl), c.text);
        EXPECT_EQ(ZRKGetColorCvtPixelOffset(ctrl), c.pixelOffset);
    }
    // No job in kDispatch leads to mode 3. The calls have to turn it away by the mode, because
    // there is no converter behind it to look at.
    ZRKColorCvtController unknown{3, nullptr};
    EXPECT_EQ(ZRKGetColorCvtLutType(&unknown), 0);
    EXPECT_EQ(ZRKColorConvert(&unknown, nullptr, &rnd, nullptr, nullptr, 0, 0, 1, 0), 1);
    EXPECT_EQ(ZRKSetColorCvtData(&unknown, nullptr), 1);
    // The getters accept a null controller and answer 0.
    EXPECT_EQ(ZRKGeColorCvtMode(nullptr), 0);
    EXPECT_EQ(ZRKGetInkQuantityElementSize(nullptr), 0);
    EXPECT_EQ(ZRKGetColorCvtLutGridNum(nullptr), 0);
}

TEST_F(ColorCvtTest, RealTablesBindTheUnderWhiteKernels)
{
    // A 4D job with the under-white flag gets the under-white forms of the main and the user pair.
    ZRK_IMAGE_INFO image = ImageInfo(4);
    ZRK_HALFTONE_INFO ht = HalftoneInfo(0, 2);
    jv.under_white = 1;
    // Called without spy tables, so the real kernels are bound and their addresses can be
    // compared.
    ZRKColorCvtController *ctrl = ZRKCreateColorCvtController(&image, &ht, &jv, Clr(4), mem);
    ASSERT_NE(ctrl, nullptr);
    const auto *cvt = static_cast<const ZRKColorCvtClr *>(ctrl->converter);
    EXPECT_EQ(cvt->mainPair[0], ZRKColorConvert4D4CUnderWhiteNormal);
    // Index 1 is the kernel for identical lines, and at scale 2 the main pair has an expanding
    // form for it.
    EXPECT_EQ(cvt->mainPair[1], ZRKColorConvert4D4CUnderWhiteExpandH2NxV2);
    EXPECT_EQ(cvt->userPair[0], ZRKColorConvert4D4CUserUnderWhiteNormal);
    // The user pair has the normal kernel in both places, so identical lines gain no separate form
    // there.
    EXPECT_EQ(cvt->userPair[1], ZRKColorConvert4D4CUserUnderWhiteNormal);
}

} // namespace
