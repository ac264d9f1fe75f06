/*
 * Builds small LUT resources in memory, feeds them to the parser and checks both what the getters
 * return and which error code is left behind. A test fills in block structs, changes one detail
 * where a refusal is wanted, and lets the writer turn them into bytes for Parse. Refusals show up
 * as a null parser, usually with a code that Slot() reports, so tests that check codes set the
 * slot to 0 between cases. Getters answer -1 for an index out of range and, with few exceptions,
 * for a block that is absent. The last test cuts a full resource at each length to exercise the
 * bounds checks.
 */
#include "htlib/zrk_lut_res.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"
#include "support/zrk_fake_host.h"
#include "support/zrk_lut_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;
using qrtest::ZrkLutResource;

class ZrkLutResTest : public ZrkFixture {
protected:
    // The length passed is exactly b.size(), so a parser that reads beyond the data it was given
    // leaves the buffer instead of landing in slack space.
    ZRKLutResParser *Parse(const Bytes &b)
    {
        return ZRKCreateLutResParser(Exact(b), b.size(), host_.callbacks().strncmp, host_.callbacks().atoi,
                                     host_.callbacks().memcmp, mgr_);
    }
    ZRKLutResParser *Parse(const ZrkLutResource &r) { return Parse(qrtest::WriteZrkLutResource(r)); }

    // A valid 3x3x3 colour table that tests use as is or spoil in one place. Its single position
    // list goes with all three axes; the "lists differ" case supplies three lists instead.
    static qrtest::ZrkClut Clut3()
    {
        qrtest::ZrkClut c;
        c.dim = 3;
        c.unit = 4;
        c.inks = {1, 2, 3, 0xFF};
        c.grid_pos = {{0, 128, 255}};
        // Each byte holds its own offset, 0 to 107, so an expected value can be worked out from
        // the node index: node 15 starts at 15 * 4 = 60.
        for (int i = 0; i < 27 * 4; ++i) c.nodes.push_back(static_cast<uint8_t>(i));
        return c;
    }
    // A valid one-dimensional photo table with two grid points and two inks. The values 65535 and
    // 40000 do not fit a signed 16-bit integer, so a reader that sign-extends them would return
    // negative numbers.
    static qrtest::ZrkMphx Mphx()
    {
        qrtest::ZrkMphx m;
        m.unit = 2;
        m.inks = {4, 5};
        m.grid_pos = {0, 255};
        m.nodes = {1, 2, 65535, 40000};
        return m;
    }
};

TEST_F(ZrkLutResTest, ReadsEveryBlock)
{
    qrtest::ZrkMlut mono;
    mono.unit = 2;
    mono.grid_pos = {0, 16, 16, 255}; // equal neighbours are allowed
    mono.nodes = {10, 11, 20, 21, 30, 31, 40, 41};
    qrtest::ZrkEgry gray;
    gray.unit = 2;
    // The 0xFF entry pads the unit to two values and is not counted as an ink, so the ink count
    // checked below is 1 while nodes stay two values apart.
    gray.inks = {0, 0xFF};
    gray.max_index = 1;
    gray.grid_pos = {0, 255};
    gray.nodes = {-5, 6, 300, -300};
    ZrkLutResource r;
    r.add(qrtest::ZrkClutBlock(Clut3()))
        .add(qrtest::ZrkMlutBlock(mono))
        .add(qrtest::ZrkEgryBlock(gray))
        .add(qrtest::ZrkDbgBlock("cdbg", 40, 4000))
        .add(qrtest::ZrkDbgBlock("mdbg", -2, 3000))
        .add(qrtest::ZrkGamaBlock(220));
    ZRKLutResParser *p = Parse(r);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetLutColorDimension(p), 3);
    EXPECT_EQ(ZRKGetLutColorUnitSize(p), 4);
    EXPECT_EQ(ZRKGetLutColorGridNum(p), 3);
    EXPECT_EQ(ZRKGetLutColorInkNum(p), 3); // 1, 2, 3, FF: nodes still take four bytes
    EXPECT_EQ(ZRKGetLutColorInkCode(p, 3), 0xFF);
    // Codes can be read for the whole unit, padding included: index 3 gives 0xFF, and index 4 is
    // the first one outside the four-byte unit.
    EXPECT_EQ(ZRKGetLutColorInkCode(p, 4), -1);
    EXPECT_EQ(ZRKGetLutColorGridPos(p, 1), 128);
    EXPECT_EQ(ZRKGetLutColorGridPos(p, 3), -1);

    uint8_t out[12] = {};
    // Node (1, 2, 0) = (1 * 3 + 2) * 3 + 0 = 15, bytes 60 to 62.
    ASSERT_EQ(ZRKGetLutColor3dLut(p, 1, 2, 0, 0, 0, out), 0);
    EXPECT_EQ(out[0], 60);
    EXPECT_EQ(out[1], 61);
    EXPECT_EQ(out[2], 62);
    // Same node, but a fifth argument of 1 clears the first ink. With 2, and 1 as the sixth
    // argument, the first and third are cleared and the second stays 61. A fifth argument of 3 is
    // refused.
    ASSERT_EQ(ZRKGetLutColor3dLut(p, 1, 2, 0, 1, 0, out), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 61);
    EXPECT_EQ(out[2], 62);
    ASSERT_EQ(ZRKGetLutColor3dLut(p, 1, 2, 0, 2, 1, out), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 61);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(ZRKGetLutColor3dLut(p, 1, 2, 0, 3, 0, out), -1);
    EXPECT_EQ(ZRKGetLutColor3dLut(p, 3, 0, 0, 0, 0, out), -1);
    EXPECT_EQ(ZRKGetLutColor3dLut(p, 0, -1, 0, 0, 0, out), -1);
    EXPECT_EQ(ZRKGetLutColor4dLut(p, 0, 0, 0, 0, 0, 0, out), -1); // the block is 3D

    EXPECT_EQ(ZRKGetLutMonoGridNum(p), 4);
    EXPECT_EQ(ZRKGetLutMonoInkNum(p), 1);
    EXPECT_EQ(ZRKGetLutMonoInkCode(p, 1), 0);
    EXPECT_EQ(ZRKGetLutMonoInkCode(p, 2), -1);
    // Grid point 2 starts at 2 * 2 = 4 in the node list, which holds 30.
    ASSERT_EQ(ZRKGetLutMonoLut(p, 2, out), 0);
    EXPECT_EQ(out[0], 30);
    EXPECT_EQ(ZRKGetLutMonoLut(p, 4, out), -1);

    // Follows from max_index 1 in the block; the stored index is translated, not returned.
    EXPECT_EQ(ZRKGetLut16GrayMaxValue(p), 4095);
    EXPECT_EQ(ZRKGetLut16GrayGamma(p), 220);
    EXPECT_EQ(ZRKGetLut16GrayInkNum(p), 1);
    int32_t gv[12] = {};
    // Grid point 1 starts at value 1 * 2 = 2, which is 300. Point 0 gives -5, so gray nodes are
    // read as signed, unlike the photo nodes.
    ASSERT_EQ(ZRKGetLut16GrayLut(p, 1, 0, 0, gv), 0);
    EXPECT_EQ(gv[0], 300);
    ASSERT_EQ(ZRKGetLut16GrayLut(p, 0, 0, 0, gv), 0);
    EXPECT_EQ(gv[0], -5);

    EXPECT_EQ(ZRKGetLutColorDblGamma0(p), 40);
    EXPECT_EQ(ZRKGetLutColorDblGamma255(p), 4000);
    // Gamma words are signed. A stored -2 comes back unchanged and stays distinct from the -1 that
    // means no value.
    EXPECT_EQ(ZRKGetLutMonoDblGamma0(p), -2);
    EXPECT_EQ(ZRKGetLutGamma(p), 220);
    EXPECT_EQ(ZRKGetLutMPHXTotalInkDuty(p), -1); // no "mphx": the words stay 0
    EXPECT_EQ(ZRKGetLutMPHXDimension(p), 0);
    EXPECT_EQ(ZRKGetLutMPHXInkNum(p), -1);
    EXPECT_EQ(Slot(), 0);
    // The parser was created with mgr_, and the same manager is passed to delete it. Deleting a
    // null parser reports its own code instead of 0.
    EXPECT_EQ(ZRKDeleteLutResParser(p, mgr_), 0);
    EXPECT_EQ(ZRKDeleteLutResParser(nullptr, mgr_), kZRKLutNullParser);
}

TEST_F(ZrkLutResTest, FourDimensionalNodesAndAbsentBlocks)
{
    ZrkLutResource r;
    r.add(qrtest::ZrkClutBlock(qrtest::ZrkSampleClut(4, 2, {1, 2, 3, 0}, 5)));
    ZRKLutResParser *p = Parse(r);
    ASSERT_NE(p, nullptr);
    // Built again with the same arguments as the table in the resource, so its nodes serve as the
    // expected values.
    const qrtest::ZrkClut c = qrtest::ZrkSampleClut(4, 2, {1, 2, 3, 0}, 5);
    uint8_t out[12];
    ASSERT_EQ(ZRKGetLutColor4dLut(p, 1, 0, 1, 1, 0, 0, out), 0);
    // The first axis varies slowest. Indices 1, 0, 1, 1 on a grid of 2 give ((2 + 0) * 2 + 1) * 2
    // + 1 = 11, so the bytes compared are 44 to 47.
    const size_t node = ((1 * 2 + 0) * 2 + 1) * 2 + 1;
    for (int j = 0; j < 4; ++j) EXPECT_EQ(out[j], c.nodes[node * 4 + j]);
    // The 3D getter refuses a 4D table, the mirror of the 4D call on a 3D table in the test above.
    EXPECT_EQ(ZRKGetLutColor3dLut(p, 0, 0, 0, 0, 0, out), -1);
    EXPECT_EQ(ZRKGetLutMonoUnitSize(p), -1);
    EXPECT_EQ(ZRKGetLutMonoInkNum(p), -1);
    EXPECT_EQ(ZRKGetLut16GrayInkNum(p), -1);
    EXPECT_EQ(ZRKGetLutGamma(p), -1);
    EXPECT_EQ(ZRKGetLutColorDblGamma0(nullptr), -1);
}

TEST_F(ZrkLutResTest, HeaderAndDirectory)
{
    ZrkLutResource r;
    r.add(qrtest::ZrkClutBlock(Clut3()));
    r.version = "5101";
    EXPECT_EQ(Parse(r), nullptr);
    EXPECT_EQ(Slot(), kZRKLutBadVersion);

    ZRKSetErrorInfo(0);
    r.version = "5100";
    r.magic = "QX";
    EXPECT_EQ(Parse(r), nullptr);
    EXPECT_EQ(Slot(), kZRKLutBadResource);

    // A directory "clut" whose block starts with other bytes is ignored.
    ZRKSetErrorInfo(0);
    r.magic = "QR";
    // Only the block's own first byte changes. The colour getters then answer -1 as if no colour
    // table existed, while the parse itself succeeds.
    r.blocks[0].body[0] = 'x';
    ZRKLutResParser *p = Parse(r);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetLutColorDimension(p), -1);
    EXPECT_EQ(ZRKGetLutColorInkNum(p), -1);

    // A later entry with the same tag replaces the earlier one.
    ZrkLutResource twice;
    twice.add(qrtest::ZrkGamaBlock(100)).add(qrtest::ZrkGamaBlock(180));
    p = Parse(twice);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetLutGamma(p), 180);

    // Directory entries pointing past the end are ignored; a directory past the end is refused.
    ZrkLutResource far;
    far.add(qrtest::ZrkGamaBlock(100));
    Bytes b = qrtest::WriteZrkLutResource(far);
    // Changes the only directory entry so that it points far outside the data. That costs the
    // block, not the parse, and the gamma reads as absent.
    b[28] = 0xF0;
    b[31] = 0x7F;
    p = Parse(b);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetLutGamma(p), -1);
    // Moves the directory itself out of range. Without a directory nothing can be found, so this
    // is fatal where a single bad entry was not.
    b[20] = 0xFF;
    b[23] = 0xFF;
    ZRKSetErrorInfo(0);
    EXPECT_EQ(Parse(b), nullptr);
    EXPECT_EQ(Slot(), kZRKLutBadResource);
}

TEST_F(ZrkLutResTest, ColourLutChecks)
{
    const struct {
        const char *what;
        void (*change)(qrtest::ZrkClut &);
        // Expected error code; 0 means that the parse must succeed and leave the slot at 0.
        int32_t code;
    } cases[] = {
        {"ok", [](qrtest::ZrkClut &) {}, 0},
        {"dimension 2", [](qrtest::ZrkClut &c) { c.dim = 2; }, kZRKLutBadDimension},
        {"grids 3 3 2",
         [](qrtest::ZrkClut &c) {
             c.grids = {3, 3, 2};
         },
         kZRKLutUnequalGrid},
        {"lists differ",
         [](qrtest::ZrkClut &c) {
             c.grid_pos = {{0, 128, 255}, {0, 128, 255}, {0, 129, 255}};
         },
         kZRKLutUnequalGridPos},
        {"decreasing",
         [](qrtest::ZrkClut &c) {
             c.grid_pos = {{0, 128, 127}};
         },
         kZRKLutBadColorGridPos},
        {"starts at 1",
         [](qrtest::ZrkClut &c) {
             c.grid_pos = {{1, 128, 255}};
         },
         kZRKLutBadColorGridPos},
        {"unit 13",
         [](qrtest::ZrkClut &c) {
             // One more than the 12-entry buffers these tests hand to the getters. Inks and nodes
             // grow to match, 27 * 13 values, so the refusal comes from the unit and not from
             // missing data.
             c.unit = 13;
             c.inks.resize(13, 0xFF);
             c.nodes.resize(27 * 13);
         },
         kZRKLutBadResource},
        {"short table", [](qrtest::ZrkClut &c) { c.nodes.pop_back(); }, kZRKLutBadResource},
    };
    for (const auto &c : cases) {
        // Clears the code left by the previous case, which would otherwise be mistaken for this
        // one's.
        ZRKSetErrorInfo(0);
        qrtest::ZrkClut clut = Clut3();
        c.change(clut);
        ZrkLutResource r;
        r.add(qrtest::ZrkClutBlock(clut));
        ZRKLutResParser *p = Parse(r);
        EXPECT_EQ(p == nullptr, c.code != 0) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
    // 17, 17, 16 as in a real table.
    qrtest::ZrkClut big = qrtest::ZrkSampleClut(3, 17, {1, 2, 3}, 1);
    // Only the declared grid sizes change; the position list and nodes still describe 17 points on
    // each axis.
    big.grids = {17, 17, 16};
    ZrkLutResource r;
    r.add(qrtest::ZrkClutBlock(big));
    ZRKSetErrorInfo(0);
    EXPECT_EQ(Parse(r), nullptr);
    EXPECT_EQ(Slot(), kZRKLutUnequalGrid);
}

// Positions must start at 0, end at 255 and never decrease, though equal neighbours pass. A single
// point fails because it cannot be both 0 and 255.
TEST_F(ZrkLutResTest, GridPositionRules)
{
    const struct {
        std::vector<uint8_t> pos;
        bool valid;
    } cases[] = {
        {{0, 16, 16, 255}, true},   {{0, 32, 16, 255}, false}, {{1, 64, 128, 255}, false},
        {{0, 64, 128, 254}, false}, {{0, 255}, true},          {{0}, false},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        qrtest::ZrkMlut m;
        m.grid_pos = c.pos;
        m.nodes.assign(c.pos.size(), 7);
        ZrkLutResource r;
        r.add(qrtest::ZrkMlutBlock(m));
        EXPECT_EQ(Parse(r) != nullptr, c.valid) << testing::PrintToString(c.pos);
        EXPECT_EQ(Slot(), c.valid ? 0 : kZRKLutBadMonoGridPos);
    }
}

// The gamma inside the gray block is compared with the "gama" block only when both exist, so 220
// against 180 is refused but 220 alone is accepted. A maximum index of 3 gets as far as the grid
// check, while 4 is refused for itself.
TEST_F(ZrkLutResTest, GrayLutAndGammaAgreement)
{
    auto gray = [](int max_index, std::vector<uint8_t> pos) {
        qrtest::ZrkEgry e;
        e.gamma = 220;
        e.max_index = max_index;
        e.inks = {0};
        e.grid_pos = pos;
        e.nodes.assign(pos.size(), 1);
        return qrtest::ZrkEgryBlock(e);
    };
    const struct {
        const char *what;
        Bytes egry;
        int gama; // -1: no "gama" block
        int32_t code;
    } cases[] = {
        {"equal", gray(0, {0, 255}), 220, 0},
        {"differ", gray(0, {0, 255}), 180, kZRKLutGammaMismatch},
        {"no gama", gray(0, {0, 255}), -1, 0},
        {"max index 4", gray(4, {0, 255}), -1, kZRKLutBadMaxValue},
        {"grid", gray(3, {0, 254}), -1, kZRKLutBadGrayGridPos},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        ZrkLutResource r;
        r.add(c.egry);
        if (c.gama != -1) r.add(qrtest::ZrkGamaBlock(c.gama));
        EXPECT_EQ(Parse(r) == nullptr, c.code != 0) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
}

TEST_F(ZrkLutResTest, MonochromePhotoBlocks)
{
    qrtest::ZrkCtcn ctcn;
    ctcn.rate_mode = 1;
    // Entries are out of type order, with an unused type 9 in the middle, so they have to be
    // placed by type and not by position.
    ctcn.entries = {
        {1, {10, 11, 12, 13}, {1, 2, 0, 4, 5, 6}},      {2, {-20, -21, -22, -23}, {7, 8, 0, 10, 11, 12}},
        {3, {30, 31, 32, 33}, {13, 14, 0, 16, 17, 18}}, {9, {99, 99, 99, 99}, {9, 9, 9, 9, 9, 9}}, // skipped
        {4, {40, 41, 42, 43}, {19, 20, 0, 22, 23, 24}}, {5, {50, 51, 52, 53}, {25, 26, 0, 28, 29, 30}},
    };
    auto resource = [&](const qrtest::ZrkMphx &m, const qrtest::ZrkCtcn *c, bool inkd) {
        ZrkLutResource r;
        r.add(qrtest::ZrkMphxBlock(m));
        // The total duty is the value paired with code 20. Here that is the second pair, giving
        // 250, which shows that the code is searched for and not assumed to come first.
        if (inkd) r.add(qrtest::ZrkInkdBlock({1, 20, 3}, {5, 250, 7}));
        if (c != nullptr) r.add(qrtest::ZrkCtcnBlock(*c));
        return r;
    };
    ZRKLutResParser *p = Parse(resource(Mphx(), &ctcn, true));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetLutMPHXTotalInkDuty(p), 250);
    EXPECT_EQ(ZRKGetLutMPHXDimension(p), 1);
    EXPECT_EQ(ZRKGetLutMPHXGridNum(p), 2);
    EXPECT_EQ(ZRKGetLutMPHXMaxValue(p), 4080);
    // Matches the four tone values in each entry, not the six entries in the block.
    EXPECT_EQ(ZRKGetLutMPHXCtcnNum(p), 4);
    EXPECT_EQ(ZRKGetLutMPHXCtcnIncAndDecRate(p), 1);
    int32_t node[12];
    ASSERT_EQ(ZRKGetLutMPHXLut(p, 1, node), 0);
    EXPECT_EQ(node[0], 65535);
    EXPECT_EQ(node[1], 40000);
    EXPECT_EQ(ZRKGetLutMPHXLut(p, 2, node), -1);

    int32_t a_store[3][6], b_store[3][6];
    int32_t *a[3] = {a_store[0], a_store[1], a_store[2]};
    int32_t *b[3] = {b_store[0], b_store[1], b_store[2]};
    ASSERT_EQ(ZRKGetLutMPHXColorControlParam(p, a, b), 0);
    // Inks 4 and 5 present: a[0] type 4 (range 0), a[1] type 5 (range 1), a[2] type 3 (range 2).
    const int32_t a0[6] = {42, 40, 43, 41, -75, 75};
    const int32_t b0[6] = {23, 0, 24, 22, 20, 19};
    const int32_t a1[6] = {52, 50, 53, 51, -75, 75};
    const int32_t a2[6] = {32, 30, 33, 31, -75, 75};
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(a[0][v], a0[v]);
        EXPECT_EQ(b[0][v], b0[v]);
        EXPECT_EQ(a[1][v], a1[v]);
        EXPECT_EQ(a[2][v], a2[v]);
    }

    qrtest::ZrkMphx one = Mphx();
    one.inks = {4, 7}; // exactly one of 4 and 5
    p = Parse(resource(one, &ctcn, true));
    ASSERT_NE(p, nullptr);
    // The parse accepts this ink set; only the colour control getter refuses it, because one of
    // the two inks alone selects neither pair of types.
    EXPECT_EQ(ZRKGetLutMPHXColorControlParam(p, a, b), -1);
    one.inks = {6, 7}; // neither: types 1 and 2
    p = Parse(resource(one, &ctcn, true));
    ASSERT_EQ(ZRKGetLutMPHXColorControlParam(p, a, b), 0);
    // Slot 1 of a row holds the first stored tone, so 10 identifies type 1 and -20 identifies type
    // 2.
    EXPECT_EQ(a[0][1], 10);
    EXPECT_EQ(a[1][1], -20);

    // Without "ctcn" the tone words stay 0; without "inkd" the total duty is -1.
    p = Parse(resource(Mphx(), nullptr, false));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->tone[0][0], 0);
    EXPECT_EQ(p->total_ink_duty, -1);
    EXPECT_EQ(ZRKGetLutMPHXCtcnNum(p), -1);
}

TEST_F(ZrkLutResTest, MonochromePhotoRefusals)
{
    using Ctcn = qrtest::ZrkCtcn;
    const struct {
        const char *what;
        void (*change)(qrtest::ZrkMphx &, Ctcn &, std::vector<uint8_t> &);
        // Expected slot value. Every case here must be refused, so 0 does not mean success as in
        // the colour table: it means the parser returns null without recording a code.
        int32_t code;
    } cases[] = {
        {"type 6", [](auto &, Ctcn &c, auto &) { c.entries[0].type = 6; }, 0},
        {"type 17", [](auto &, Ctcn &c, auto &) { c.entries[0].type = 17; }, 0},
        {"type 22", [](auto &, Ctcn &c, auto &) { c.entries[0].type = 22; }, 0},
        {"tone out of range", [](auto &, Ctcn &c, auto &) { c.entries[0].tone[2] = 76; }, 0},
        {"range", [](auto &, Ctcn &c, auto &) { c.range[1][1] = -74; }, 0},
        {"values per record", [](auto &, Ctcn &c, auto &) { c.values_per_record = 3; }, 0},
        {"rate mode 2 third value",
         [](auto &, Ctcn &c, auto &) {
             c.rate_mode = 2;
             // The third rate is 0 in the valid entry; in rate mode 2 a nonzero value there is
             // refused.
             c.entries[0].rate[2] = 1;
         },
         0},
        {"dimension", [](qrtest::ZrkMphx &m, Ctcn &, auto &) { m.dim = 2; }, kZRKLutBadMaxValue},
        {"gamma 0", [](qrtest::ZrkMphx &m, Ctcn &, auto &) { m.gamma = 0; }, 0},
        {"max index", [](qrtest::ZrkMphx &m, Ctcn &, auto &) { m.max_index = 4; }, 0},
        {"no code 20",
         [](auto &, Ctcn &, std::vector<uint8_t> &codes) {
             // An "inkd" block that is present must contain code 20. Leaving the block out
             // altogether is accepted and gives a total duty of -1.
             codes = {1, 2, 3};
         },
         0},
        {"grid past the end", [](qrtest::ZrkMphx &m, Ctcn &, auto &) { m.grid = 3000; }, kZRKLutBadResource},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        qrtest::ZrkMphx m = Mphx();
        Ctcn ctcn;
        ctcn.entries = {{1, {10, 11, 12, 13}, {1, 2, 0, 4, 5, 6}}};
        std::vector<uint8_t> codes = {20, 1, 2};
        c.change(m, ctcn, codes);
        ZrkLutResource r;
        r.add(qrtest::ZrkMphxBlock(m)).add(qrtest::ZrkInkdBlock(codes, {100, 1, 2})).add(qrtest::ZrkCtcnBlock(ctcn));
        EXPECT_EQ(Parse(r), nullptr) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
}

// Callers lay nodes out as grid x inks: a unit wider than the ink count must not spill into the
// next node or past the last one (ASan watches the exact-size buffers).
TEST_F(ZrkLutResTest, MonoAndPhotoNodesFillGridTimesInks)
{
    qrtest::ZrkMlut mono;
    mono.unit = 3; // one ink, two padding bytes per node
    mono.grid_pos = {0, 128, 255};
    mono.nodes = {10, 11, 12, 20, 21, 22, 30, 31, 32};
    qrtest::ZrkMphx photo;
    photo.unit = 4;
    photo.inks = {4, 5, 0xFF, 0xFF};
    photo.grid_pos = {0, 100, 255};
    // Each node is four values wide, two inks and two padding values. The 900s are padding and
    // must not appear in the result.
    photo.nodes = {1, 2, 900, 901, 3, 4, 902, 903, 65535, 40000, 904, 905};
    ZrkLutResource r;
    r.add(qrtest::ZrkMlutBlock(mono)).add(qrtest::ZrkMphxBlock(photo)).add(qrtest::ZrkInkdBlock({20}, {100}));
    ZRKLutResParser *p = Parse(r);
    ASSERT_NE(p, nullptr);

    ASSERT_EQ(ZRKGetLutMonoInkNum(p), 1);
    std::vector<uint8_t> mono_table(3 * 1);
    // Reading steps by the unit of 3 but writing by the ink count of 1. Copying the whole unit
    // would overwrite the next entry and, at the last node, run past the three-byte table.
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(ZRKGetLutMonoLut(p, i, mono_table.data() + i), 0) << i;
    EXPECT_EQ(mono_table, (std::vector<uint8_t>{10, 20, 30}));

    ASSERT_EQ(ZRKGetLutMPHXInkNum(p), 2);
    std::vector<int32_t> photo_table(3 * 2);
    // Node 2 writes elements 4 and 5, the last two of six, so a third value would fall outside the
    // vector.
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(ZRKGetLutMPHXLut(p, i, photo_table.data() + 2 * i), 0) << i;
    EXPECT_EQ(photo_table, (std::vector<int32_t>{1, 2, 3, 4, 65535, 40000}));
}

TEST_F(ZrkLutResTest, EveryTruncationStaysInBounds)
{
    qrtest::ZrkCtcn ctcn;
    ctcn.entries = {{3, {1, 2, 3, 4}, {1, 2, 3, 4, 5, 6}}};
    qrtest::ZrkEgry gray;
    gray.inks = {0};
    gray.grid_pos = {0, 255};
    gray.nodes = {1, 2};
    ZrkLutResource r;
    r.add(qrtest::ZrkClutBlock(Clut3()))
        .add(qrtest::ZrkEgryBlock(gray))
        .add(qrtest::ZrkDbgBlock("cdbg", 1, 2))
        .add(qrtest::ZrkGamaBlock(220))
        .add(qrtest::ZrkMphxBlock(Mphx()))
        .add(qrtest::ZrkInkdBlock({20}, {100}))
        .add(qrtest::ZrkCtcnBlock(ctcn));
    const Bytes full = qrtest::WriteZrkLutResource(r);
    // Proves that the complete resource is valid; otherwise each shorter one could be refused for
    // an unrelated reason and the loop would check nothing.
    ASSERT_NE(Parse(full), nullptr);
    for (size_t n = 0; n < full.size(); ++n) {
        ZRKLutResParser *p = Parse(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n)));
        // Either outcome is fine for a cut resource: a refusal, or a parser that lacks the blocks
        // which no longer fit.
        if (p == nullptr) continue;
        // Whatever parsed must be readable wholly within the shorter data.
        uint8_t out[12];
        int32_t v[12];
        // Visits nodes 0, 13 and 26. The last is the final node of the table, bytes 104 to 107,
        // where a wrong size check would show. Return values are ignored, since a dropped block
        // rightly gives -1.
        for (int i = 0; i < 3; ++i) ZRKGetLutColor3dLut(p, i, i, i, 0, 0, out);
        ZRKGetLut16GrayLut(p, 1, 0, 0, v);
        ZRKGetLutMPHXLut(p, 1, v);
    }
}

} // namespace
