/*
 * Builds LUT resources in memory, parses them, creates slices from them and checks the tables a
 * slice holds or the error code a refusal leaves. LutParts describes a resource and writes it out;
 * the fixture's Parse and Slice carry it through the parser to a slice, with settings taken from
 * option_. Both are read during the Slice call, so a test changes them first. The slice type picks
 * the record: 3 for 3D colour, 4 for 4D colour, 17 for monochrome photo. Expected values come from
 * inks simple enough to pack by hand or from the library's own single-colour query.
 */
#include "htlib/zrk_lut_slice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_lut_adjust.h"
#include "htlib/zrk_lut_pre_table.h"
#include "htlib/zrk_lut_rebuild.h"
#include "htlib/zrk_lut_res.h"
#include "support/zrk_lut_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;
using qrtest::ZrkLutResource;

const std::vector<uint8_t> kSet3Inks = {1, 4, 2, 5, 3, 0};     // LUT planes of colour set 3
const std::vector<uint8_t> kSet7Inks = {1, 8, 2, 9, 3, 0, 10}; // colour set 7: ink code 10 at plane 6

// Takes ink k out of a two-word node. Inks 1 and 2 are swapped against byte order: in 0x28141E0A
// ink 1 is 0x14 (shift 16) and ink 2 is 0x1E (shift 8). Inks 4 to 6 use the same shifts in the
// second word.
uint8_t PackedInk(const uint32_t *node, int k)
{
    const int shift[4] = {0, 16, 8, 24};
    return static_cast<uint8_t>(node[k / 4] >> shift[k % 4]);
}

// The parts of a LUT resource the slice reads; each test changes what it needs.
struct LutParts {
    qrtest::ZrkClut clut;
    bool withClut = true;
    // A value of -1 counts as an absent double gamma, as the refusal cases rely on. With 100 and
    // 100 the decode table is a plain multiplication by 256.
    int cdbg0 = 100, cdbg255 = 100, gamma = 220;
    bool withCdbg = true, withGamma = true;
    std::vector<qrtest::ZrkEgry> egry;
    std::vector<qrtest::ZrkMlut> mlut;
    std::vector<qrtest::ZrkMphx> mphx;

    LutParts(int dim, int grid, const std::vector<uint8_t> &inks, unsigned seed)
        : clut(qrtest::ZrkSampleClut(dim, grid, inks, seed))
    {}
    // Builds a new resource from the current fields on each call, so a test can change one part
    // and write again. The "mdbg" pair is written in every case, which is what lets colour set 0
    // find a double gamma.
    Bytes Write() const
    {
        ZrkLutResource r;
        if (withClut) r.add(qrtest::ZrkClutBlock(clut));
        for (const auto &e : egry) r.add(qrtest::ZrkEgryBlock(e));
        for (const auto &m : mlut) r.add(qrtest::ZrkMlutBlock(m));
        if (withCdbg) r.add(qrtest::ZrkDbgBlock("cdbg", cdbg0, cdbg255));
        r.add(qrtest::ZrkDbgBlock("mdbg", 100, 100));
        if (withGamma) r.add(qrtest::ZrkGamaBlock(gamma));
        for (const auto &m : mphx) {
            // Each photo block is written together with its own ink duty block before it and its
            // control block after it, so that the three stay in step when several are present.
            r.add(qrtest::ZrkInkdBlock({20}, {2000}));
            r.add(qrtest::ZrkMphxBlock(m));
            qrtest::ZrkCtcn c;
            c.rate_mode = 1;
            for (int type = 1; type <= 5; ++type) c.entries.push_back({type, {-45, 45, -15, 15}, {0, 0, 0, 0, 0, 0}});
            r.add(qrtest::ZrkCtcnBlock(c));
        }
        return qrtest::WriteZrkLutResource(r);
    }
};

class ZrkLutSliceTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        // These come after the base SetUp and before any slice is made. The mono gamma equals the
        // 220 that LutParts writes, which keeps the photo LUT unchanged under default settings.
        option_.gamma = -1;
        option_.mono_gamma = 220;
    }
    const ZRKLutResParser *Parse(const LutParts &parts)
    {
        const Bytes b = parts.Write();
        return ZRKCreateLutResParser(Exact(b), b.size(), host_.callbacks().strncmp, host_.callbacks().atoi,
                                     host_.callbacks().memcmp, mgr_);
    }
    ZRKClrMgr *Clr(int32_t id) { return ZRKCreateClrMgr(id, 1, 12, mgr_); }
    // Returns null both when the parser refuses the resource and when the slice is refused, so a
    // test that expects a refusal also has to compare the recorded code. The defaults describe a
    // 64-point 3D colour slice.
    ZRKPRCL2LutSlc *Slice(const LutParts &parts, int32_t colorSet, int32_t type = 3, int32_t count = 64,
                          int32_t ink10Mode = 0, int32_t docType = 2)
    {
        const ZRKLutResParser *p = Parse(parts);
        if (p == nullptr) return nullptr;
        ZRK_HALFTONE_INFO ht{};
        ht.color_set_id = colorSet;
        ht.doc_type = docType;
        return ZRKCreatePRCL2LutSlc(p, type, count, 3, &ht, &option_, kZRKDutyFactorModeId, ink10Mode, Clr(colorSet),
                                    mgr_);
    }

    // Passed by address to the slice calls, so a change made in a test stays in force for every
    // later slice of that test. The fixture is built anew for each test.
    ZRK_OPTION_INFO option_{};
};

// 6 inks, 17 grid points, each ink one constant: every rebuilt node carries the six values in the
// packed layout, and the record's tables are in place.
TEST_F(ZrkLutSliceTest, ColourRecordLayout)
{
    LutParts parts(3, 17, kSet3Inks, 0);
    // Nodes hold six inks in a row, so i % 6 is the ink and the values run 10, 20 up to 60.
    // Interpolating between equal nodes gives the same values back, whatever the position.
    for (size_t i = 0; i < parts.clut.nodes.size(); ++i) parts.clut.nodes[i] = static_cast<uint8_t>(10 * (i % 6 + 1));
    ZRKPRCL2LutSlc *slice = Slice(parts, 3);
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->type, 3);
    const ZRKPRCL2LutColorData *rec = ZRKGetPRCL2Lut3DColor(slice);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(ZRKGetPRCL2Lut4DColor(slice), nullptr);
    EXPECT_EQ(ZRKGetPRCL2LutMPHX(slice), nullptr);
    // The stride 997 is odd, so it has no common factor with 64 and the samples move along all
    // three axes instead of staying in one column. It ends at node 261214, which is why the last
    // node gets a check of its own below.
    for (size_t n = 0; n < 64u * 64 * 64; n += 997) {
        EXPECT_EQ(rec->node_table[2 * n], 0x28141E0Au) << n;     // inks 0..3: 10 | 30 << 8 | 20 << 16 | 40 << 24
        EXPECT_EQ(rec->node_table[2 * n + 1], 0x003C0032u) << n; // inks 4, 5 at shifts 0 and 16
    }
    EXPECT_EQ(rec->node_table[2 * (64 * 64 * 64 - 1) + 1], 0x003C0032u);
    uint32_t pre[256];
    ASSERT_EQ(ZRKGetPreTable(pre, 64, 3), 0);
    EXPECT_EQ(std::memcmp(rec->pre_table, pre, sizeof pre), 0);
    // The second argument is the highest rebuilt index, one less than the count: 63 for 64 points,
    // and 31 in the 4D test with 32.
    EXPECT_TRUE(ZRKLutPreTableFits(rec->pre_table, 63));
    // With both double gammas at 100 the tables are linear at these entries: 255 * 256 = 65280
    // when decoding, and 255 * 32 = 8160 when encoding.
    EXPECT_EQ(rec->decode_table[255], 65280u);
    EXPECT_EQ(rec->encode_table[256], 8160u);
    // Grid positions count 128 per source interval, so input 255 lands exactly on the last of the
    // 17 points, 16 * 128 = 2048.
    EXPECT_EQ(rec->src_grid_pos[255], 16 * 128);
    EXPECT_EQ(ZRKGetPRCL2LutGridPosTable(slice), rec->src_grid_pos);
    EXPECT_EQ(ZRKGetPRCL2LutDbgDecTable(slice), rec->decode_table);
    EXPECT_EQ(ZRKGetPRCL2LutDbgEncTable(slice), rec->encode_table);
    // The source copy: 17^3 nodes of 8 bytes, the two padding bytes zero.
    ASSERT_EQ(ZRKGetMemSize(mgr_, rec->src_nodes), 17 * 17 * 17 * 8);
    for (int n = 0; n < 17 * 17 * 17; n += 101) {
        const uint8_t *node = rec->src_nodes + 8 * n;
        EXPECT_EQ(node[0], 10);
        EXPECT_EQ(node[5], 60);
        // The OR is zero only when both bytes are, so one comparison covers the two.
        EXPECT_EQ(node[6] | node[7], 0);
    }
    EXPECT_EQ(rec->gray_table, nullptr);
    EXPECT_EQ(rec->additional_lut, nullptr);
}

// The rebuilt table equals the single-colour query on the record's own source copy.
TEST_F(ZrkLutSliceTest, RebuiltNodesInterpolateTheSource)
{
    LutParts parts(3, 9, kSet3Inks, 11);
    // A value at 0 that differs from the one at 255 moves the tables away from the plain linear
    // case, so the comparison also depends on decoding and encoding and not just on the grid.
    parts.cdbg0 = 180;
    ZRKPRCL2LutSlc *slice = Slice(parts, 3);
    ASSERT_NE(slice, nullptr);
    const ZRKPRCL2LutColorData *rec = ZRKGetPRCL2Lut3DColor(slice);
    int32_t pos[64];
    ASSERT_EQ(ZRKGetRebuildGridPos(pos, 64, 3), 0);
    for (int n = 0; n < 64 * 64 * 64; n += 613) {
        // The first axis varies slowest. Node 613 splits into 0, 9 and 37, since 9 * 64 + 37 =
        // 613.
        const int i1 = n / 4096, i2 = n / 64 % 64, i3 = n % 64;
        uint8_t out[6];
        ASSERT_EQ(ZRK8PRCL2LutInterpolate3D(out, pos[i1], pos[i2], pos[i3], rec->decode_table, rec->encode_table,
                                            reinterpret_cast<const uint32_t *>(rec->src_nodes), 9, 6,
                                            rec->src_grid_pos),
                  0);
        // The query reads byte position SortIndex(k) of a source node, i.e. ink SortIndex(k).
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(out[k], PackedInk(rec->node_table + 2 * n, ZRKSortIndexLutResToRebuildLut(k))) << n;
    }
}

TEST_F(ZrkLutSliceTest, FourDimensionalSliceTakesTheDutyFactor)
{
    LutParts parts(4, 5, {1, 2, 3, 0}, 4);
    const auto block = qrtest::ZrkDutyFactorBlock(1280);
    // The block has to be in option_ before Slice runs, because the factor is applied while the
    // table is being rebuilt.
    std::memcpy(option_.duty_factor, block.data(), sizeof option_.duty_factor);
    ZRKPRCL2LutSlc *slice = Slice(parts, 1, 4, 32);
    ASSERT_NE(slice, nullptr);
    const ZRKPRCL2LutColorData *rec = ZRKGetPRCL2Lut4DColor(slice);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(ZRKGetPRCL2Lut3DColor(slice), nullptr);
    EXPECT_TRUE(ZRKLutPreTableFits(rec->pre_table, 31));
    // The source copy keeps the resource's bytes: the factor goes to the rebuild only.
    EXPECT_EQ(std::memcmp(rec->src_nodes, parts.clut.nodes.data(), 64), 0);
}

TEST_F(ZrkLutSliceTest, RefusalsRecordTheirCodes)
{
    // Each case spoils one thing in an otherwise valid resource or request. A code of 0 means that
    // the slice is refused while the error slot keeps the 0 it was reset to.
    struct Case {
        const char *what;
        void (*change)(LutParts &);
        int32_t type, count, colorSet, code;
    } cases[] = {
        {"ink count",
         [](LutParts &p) {
             // Five inks where colour set 3 has six planes.
             p.clut = qrtest::ZrkSampleClut(3, 5, {1, 4, 2, 5, 3}, 1);
         },
         3, 64, 3, kZRKSlcInkCount},
        {"ink code", [](LutParts &p) { p.clut.inks[1] = 2; }, 3, 64, 3, kZRKSlcInkCode},
        {"gamma 49", [](LutParts &p) { p.gamma = 49; }, 3, 64, 3, kZRKSlcGamma},
        {"gamma 301", [](LutParts &p) { p.gamma = 301; }, 3, 64, 3, kZRKSlcGamma},
        {"no gamma", [](LutParts &p) { p.withGamma = false; }, 3, 64, 3, 0},
        {"no double gamma", [](LutParts &p) { p.withCdbg = false; }, 3, 64, 3, kZRKSlcNoDblGamma0},
        {"no double gamma 255", [](LutParts &p) { p.cdbg255 = -1; }, 3, 64, 3, kZRKSlcNoDblGamma255},
        {"decodes above 65535", [](LutParts &p) { p.cdbg0 = p.cdbg255 = 50; }, 3, 64, 3, 0},
        {"dimension", [](LutParts &) {}, 4, 32, 3, kZRKSlcTypeMismatch},
        {"rebuild count", [](LutParts &) {}, 3, 48, 3, 0},
        {"no mono block", [](LutParts &) {}, 3, 64, 0, kZRKSlcMonoInkCount},
        {"slice type", [](LutParts &) {}, 5, 64, 3, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset a code left by the previous case could satisfy the comparison, above
        // all for the cases that expect 0.
        ZRKSetErrorInfo(0);
        LutParts parts(3, 5, kSet3Inks, 2);
        c.change(parts);
        EXPECT_EQ(Slice(parts, c.colorSet, c.type, c.count), nullptr);
        EXPECT_EQ(Slot(), c.code);
    }
}

TEST_F(ZrkLutSliceTest, Ink10OnlyModeAndItsClearedNode)
{
    LutParts parts(3, 3, kSet7Inks, 0);
    // Every source byte is 100, so a zero in the rebuilt table can come only from the mode or from
    // the clearing of the last node, not from the data.
    for (auto &b : parts.clut.nodes) b = 100;
    ZRKPRCL2LutSlc *slice = Slice(parts, 7, 3, 64, 5);
    ASSERT_NE(slice, nullptr);
    const uint32_t *table = ZRKGetPRCL2Lut3DColor(slice)->node_table;
    // Node 4095 is (0, 63, 63), with two axes at their end, and it still keeps its ink. Only the
    // corner (63, 63, 63) reads 0, which shows that the clearing is confined to that single node.
    for (int n : {0, 4095, 123456, 64 * 64 * 64 - 1}) {
        for (int k = 0; k < 6; ++k) EXPECT_EQ(PackedInk(table + 2 * n, k), 0) << n;
        EXPECT_EQ(PackedInk(table + 2 * n, 6), n == 64 * 64 * 64 - 1 ? 0 : 100) << n;
    }
}

TEST_F(ZrkLutSliceTest, GrayTable)
{
    LutParts parts(3, 5, kSet3Inks, 6);
    qrtest::ZrkEgry gray;
    gray.unit = 6;
    gray.inks = kSet3Inks;
    gray.max_index = 2; // 255
    gray.grid_pos = {0, 64, 255};
    // Three grid points of six inks make 18 values, the largest 17 * 14 = 238, inside the limit of
    // 255. The values are 16 bits wide, which is what allows the bad cases below to hold 300 and
    // -1.
    for (int i = 0; i < 18; ++i) gray.nodes.push_back(static_cast<int16_t>(i * 14));
    parts.egry = {gray};
    ZRKPRCL2LutSlc *slice = Slice(parts, 3);
    ASSERT_NE(slice, nullptr);
    const ZRKPRCL2LutColorData *rec = ZRKGetPRCL2Lut3DColor(slice);
    ASSERT_NE(rec->gray_table, nullptr);
    // Walks the diagonal, where all three axes share an index: i = 1 is node 64 * 64 + 64 + 1 =
    // 4161. A gray table row is eight bytes wide, with the inks in the first six, unpacked and in
    // plane order.
    for (int i = 0; i < 64; ++i)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(PackedInk(rec->node_table + 2 * ((i * 64 + i) * 64 + i), k), rec->gray_table[8 * i + k]) << i;
    EXPECT_EQ(rec->gray_table[8 * 63 + 5], 17 * 14);

    // Here the gray block is valid but not wanted: the slice is still created, only without a gray
    // table. The plain case runs last and shows that the same parts give the table again.
    struct Case {
        const char *what;
        int32_t docType;
        int32_t red;
        bool grayWanted;
    } skips[] = {{"document type 4", 4, 0, false}, {"channel strength", 2, 5, false}, {"plain", 2, 0, true}};
    for (const Case &c : skips) {
        option_.red = c.red;
        ZRKPRCL2LutSlc *s = Slice(parts, 3, 3, 64, 0, c.docType);
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(ZRKGetPRCL2Lut3DColor(s)->gray_table != nullptr, c.grayWanted) << c.what;
    }
    // A leftover strength would keep the gray table out of the slices below, so the bad cases must
    // start from 0.
    option_.red = 0;

    // A malformed gray block refuses the whole slice instead of just dropping the table. Value 7
    // belongs to the second grid point, ink 1, so the range check has to reach past the first row.
    struct Bad {
        const char *what;
        void (*change)(qrtest::ZrkEgry &);
        int32_t code;
    } bad[] = {
        {"max value 4080", [](qrtest::ZrkEgry &g) { g.max_index = 0; }, kZRKSlcGrayMaxValue},
        {"value above 255", [](qrtest::ZrkEgry &g) { g.nodes[7] = 300; }, kZRKSlcGrayMaxValue},
        {"negative value", [](qrtest::ZrkEgry &g) { g.nodes[7] = -1; }, kZRKSlcGrayMaxValue},
        {"ink code", [](qrtest::ZrkEgry &g) { g.inks[0] = 2; }, kZRKSlcGrayInkCode},
        {"dimension", [](qrtest::ZrkEgry &g) { g.dim = 3; }, kZRKSlcGrayDimension},
    };
    for (const Bad &b : bad) {
        ZRKSetErrorInfo(0);
        // Works on a copy, so that one case's damage doesn't carry over to the next.
        LutParts broken = parts;
        b.change(broken.egry[0]);
        EXPECT_EQ(Slice(broken, 3), nullptr) << b.what;
        EXPECT_EQ(Slot(), b.code) << b.what;
    }
}

// Colour set 0 reads the monochrome block onto the diagonal of a 9^3 cube; a unit wider than the
// ink count is read without overrunning the node buffer, and the source copy covers the cube, not
// the larger colour block of the same resource.
TEST_F(ZrkLutSliceTest, MonochromeSourceCube)
{
    LutParts parts(3, 17, kSet3Inks, 0);
    qrtest::ZrkMlut mono;
    mono.unit = 3;
    mono.grid_pos = {0, 32, 64, 96, 128, 160, 192, 224, 255};
    // Only the first unit carries data, 20 to 28. The 0xEE in the other two units would show up in
    // the cube if the unit width were mistaken for the ink count.
    for (int j = 0; j < 9; ++j)
        for (int u = 0; u < 3; ++u) mono.nodes.push_back(static_cast<uint8_t>(u == 0 ? 20 + j : 0xEE));
    parts.mlut = {mono};
    ZRKPRCL2LutSlc *slice = Slice(parts, 0);
    ASSERT_NE(slice, nullptr);
    const ZRKPRCL2LutColorData *rec = ZRKGetPRCL2Lut3DColor(slice);
    // One ink still takes a four-byte node, so the copy is 729 * 4 = 2916 bytes.
    ASSERT_EQ(ZRKGetMemSize(mgr_, rec->src_nodes), 9 * 9 * 9 * 4);
    for (int n = 0; n < 9 * 9 * 9; ++n) {
        // Node 91 is 81 + 9 + 1, the diagonal point (1, 1, 1), and must hold 21. Nodes off the
        // diagonal stay 0.
        const int i1 = n / 81, i2 = n / 9 % 9, i3 = n % 9;
        const bool diagonal = i1 == i2 && i2 == i3;
        EXPECT_EQ(rec->src_nodes[4 * n], diagonal ? 20 + i1 : 0) << n;
        EXPECT_EQ(rec->src_nodes[4 * n + 1], 0) << n;
    }
    option_.saturation = 10; // no colour settings on a monochrome LUT
    EXPECT_EQ(Slice(parts, 0), nullptr);
    EXPECT_EQ(Slot(), kZRKAdjustMonoColor);
}

TEST_F(ZrkLutSliceTest, PackedUserLut)
{
    std::vector<std::vector<uint8_t>> entries;
    // The first ink is the entry's own number, so a table row read from the wrong entry is
    // noticed.
    for (int e = 0; e < 16; ++e) entries.push_back({uint8_t(e), 1, 2, 3, 4, 5});
    const Bytes blob = qrtest::WriteZrkUserLut(6, entries);
    const uint32_t *table = ZRKCreatePRCL2LutUserData(Exact(blob), 0, Clr(3), mgr_);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[2 * 7], 0x03010207u); // 7, 2, 1, 3 by byte
    EXPECT_EQ(table[2 * 7 + 1], 0x00050004u);
    // The table has 256 entries of two words whatever the blob supplies, and those it doesn't
    // supply stay zero.
    for (int e = 16; e < 256; ++e) EXPECT_EQ(table[2 * e] | table[2 * e + 1], 0u) << e;

    // The blob has six inks per entry and colour set 7 needs seven, so the count is refused
    // instead of being padded.
    EXPECT_EQ(ZRKCreatePRCL2LutUserData(Exact(blob), 0, Clr(7), mgr_), nullptr);
    EXPECT_EQ(Slot(), kZRKUserLutInkCount);
    EXPECT_EQ(ZRKCreatePRCL2LutUserData(nullptr, 0, Clr(3), mgr_), nullptr);

    // Colour set 7 keeps only ink 10 (plane 6) in modes 4 and 5 and drops it in mode 2.
    const Bytes seven = qrtest::WriteZrkUserLut(7, {{1, 2, 3, 4, 5, 6, 7}});
    // Plane 6 sits at shift 8 of the second word, so its value 7 appears as 0x0700. Mode 2 clears
    // just that byte, and mode 4 clears all the others.
    struct Case {
        int32_t mode;
        uint32_t word0, word1;
    } cases[] = {{0, 0x04020301u, 0x00060705u}, {2, 0x04020301u, 0x00060005u}, {4, 0, 0x00000700u}};
    for (const Case &c : cases) {
        const uint32_t *t = ZRKCreatePRCL2LutUserData(Exact(seven), c.mode, Clr(7), mgr_);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[0], c.word0) << c.mode;
        EXPECT_EQ(t[1], c.word1) << c.mode;
    }
}

qrtest::ZrkMphx MphxBlock()
{
    qrtest::ZrkMphx m;
    m.unit = 7; // one unit more than the inks: the getter writes it too
    m.inks = {1, 4, 2, 5, 3, 0, 0xFF};
    m.max_index = 3;
    for (int i = 0; i < 256; ++i) m.grid_pos.push_back(static_cast<uint8_t>(i));
    // Row 100, ink 3 holds 100 * 40 + 3 = 4003. The largest value is 255 * 40 + 6 = 10206, which
    // fits in 16 bits.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 7; ++k) m.nodes.push_back(static_cast<uint16_t>(i * 40 + k));
    return m;
}

TEST_F(ZrkLutSliceTest, MonochromePhotoSlice)
{
    LutParts parts(3, 5, kSet3Inks, 0);
    parts.mphx = {MphxBlock()};
    ZRKPRCL2LutSlc *slice = Slice(parts, 3, 17, 256);
    ASSERT_NE(slice, nullptr);
    const ZRKPRCL2LutMPHXData *rec = ZRKGetPRCL2LutMPHX(slice);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->grid_count, 256);
    // Six 32-bit values per row, 6144 bytes in all: the seventh unit of the block isn't part of
    // the record.
    ASSERT_EQ(ZRKGetMemSize(mgr_, rec->values), 256 * 6 * 4);
    EXPECT_EQ(rec->values[100 * 6 + 3], 4003); // neutral settings keep the values
    EXPECT_EQ(ZRKGetPRCL2Lut3DColor(slice), nullptr);
    EXPECT_EQ(ZRKGetPRCL2LutDbgDecTable(slice), nullptr);
    // A photo record has no pattern dither values, so the call returns 0, which for this function
    // means that nothing was set.
    EXPECT_EQ(ZRKSetPRCL2LUTSlcPatternDitherUpperValue(slice, 9, 0), 0);

    // The additional LUT of a monochrome-photo slice is checked but has no word to go to: the
    // 2-word record is never written past its end.
    std::vector<uint8_t> bytes(256 * 6, 7);
    const ZRKPRCL2AdditionalLut host{static_cast<int32_t>(bytes.size()), bytes.data()};
    // A copy of the two fields taken before the call, so that a write into the record would be
    // seen afterwards.
    const ZRKPRCL2LutMPHXData before = *rec;
    EXPECT_EQ(ZRK8SetPRCL2LutSlcCopyAdditionalLUT(slice, &host, 256, &option_, kZRKDutyFactorModeId, Clr(3), mgr_), 0);
    EXPECT_EQ(rec->values, before.values);
    EXPECT_EQ(rec->grid_count, before.grid_count);

    qrtest::ZrkMphx one = MphxBlock();
    one.grid_pos = {0};
    // Cut to one row of seven units to match the single grid position.
    one.nodes.resize(7);
    parts.mphx = {one};
    EXPECT_EQ(Slice(parts, 3, 17, 256), nullptr); // one point cannot be interpolated
}

TEST_F(ZrkLutSliceTest, AdditionalLutOfAColourSlice)
{
    ZRKPRCL2LutSlc *slice = Slice(LutParts(3, 5, kSet3Inks, 0), 3);
    ASSERT_NE(slice, nullptr);
    std::vector<uint8_t> bytes(64 * 6);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    ZRKPRCL2AdditionalLut host{static_cast<int32_t>(bytes.size()), bytes.data()};
    // A factor of 2048 doubles the bytes of the copy: 100 becomes 200, while 200 would become 400
    // and is held at 255.
    const auto block = qrtest::ZrkDutyFactorBlock(2048);
    std::memcpy(option_.duty_factor, block.data(), sizeof option_.duty_factor);
    ASSERT_EQ(ZRK8SetPRCL2LutSlcCopyAdditionalLUT(slice, &host, 64, &option_, kZRKDutyFactorModeId, Clr(3), mgr_), 0);
    const ZRKPRCL2AdditionalLut *copy = ZRKGetPRCL2Lut3DColor(slice)->additional_lut;
    ASSERT_NE(copy, nullptr);
    // The slice keeps its own bytes, so scaling them leaves the host's buffer alone.
    EXPECT_NE(copy->bytes, bytes.data());
    EXPECT_EQ(copy->length, 384);
    EXPECT_EQ(copy->bytes[100], 200);
    EXPECT_EQ(copy->bytes[200], 255);
    EXPECT_EQ(bytes[100], 100); // the host's bytes stay

    // One byte short of 64 points times 6 inks, 384.
    host.length = 383;
    EXPECT_EQ(ZRK8SetPRCL2LutSlcCopyAdditionalLUT(slice, &host, 64, &option_, kZRKDutyFactorModeId, Clr(3), mgr_), 1);
    EXPECT_EQ(Slot(), kZRKAdditionalLutLength);
    EXPECT_EQ(ZRK8SetPRCL2LutSlcCopyAdditionalLUT(nullptr, &host, 64, &option_, kZRKDutyFactorModeId, Clr(3), mgr_), 1);
}

TEST_F(ZrkLutSliceTest, PatternDitherValuesAndDeletion)
{
    ZRKPRCL2LutSlc *slice = Slice(LutParts(3, 5, kSet3Inks, 0), 3);
    ASSERT_NE(slice, nullptr);
    // This function returns 1 on success and 0 on refusal, the reverse of the delete and copy
    // functions, where 0 is success.
    EXPECT_EQ(ZRKSetPRCL2LUTSlcPatternDitherUpperValue(slice, 200, 11), 1);
    EXPECT_EQ(ZRKGetPRCL2Lut3DColor(slice)->pattern_dither_upper[11], 200);
    EXPECT_EQ(ZRKSetPRCL2LUTSlcPatternDitherUpperValue(slice, 200, 12), 0); // past the twelve planes
    EXPECT_EQ(ZRKSetPRCL2LUTSlcPatternDitherUpperValue(nullptr, 200, 0), 0);

    EXPECT_EQ(ZRKDeletePRCL2LutSlc(nullptr, mgr_), kZRKSlcNull);
    ZRKPRCL2LutSlc odd{nullptr, 5};
    EXPECT_EQ(ZRKDeletePRCL2LutSlc(&odd, mgr_), kZRKSlcBadType);
    EXPECT_EQ(ZRKDeletePRCL2LutColorData(nullptr, mgr_), kZRKColorDataNull);
    EXPECT_EQ(ZRKDeletePRCL2LutMPHXData(nullptr, mgr_), kZRKMPHXDataNull);
    // Read out before the deletion, because the record that holds it is gone afterwards. The
    // manager reports size 0 for an address it no longer tracks.
    const void *table = ZRKGetPRCL2Lut3DColor(slice)->node_table;
    EXPECT_EQ(ZRKDeletePRCL2LutSlc(slice, mgr_), 0);
    EXPECT_EQ(ZRKGetMemSize(mgr_, table), 0); // freed
}

TEST_F(ZrkLutSliceTest, DoubleGammaOnlySlice)
{
    LutParts parts(3, 5, kSet3Inks, 0);
    parts.cdbg0 = 200;
    const ZRKLutResParser *p = Parse(parts);
    ZRK_HALFTONE_INFO ht{};
    ht.color_set_id = 3;
    for (int32_t mode : {1, 2, 5}) {
        // Modes 1, 2 and 5 all give a record with only the double gamma tables filled: there is no
        // node table and the checked pre-table entry stays 0. Mode 3 is refused.
        ZRKPRCL2LutSlc *slice = ZRKCreatePRCL2LutSlcOnlyDbg(p, mode, &ht, mgr_);
        ASSERT_NE(slice, nullptr) << mode;
        const ZRKPRCL2LutColorData *rec = ZRKGetPRCL2Lut3DColor(slice);
        uint32_t dec[256];
        ASSERT_EQ(ZRKGetDbgDecTable(dec, 200, 100), 0);
        EXPECT_EQ(std::memcmp(rec->decode_table, dec, sizeof dec), 0);
        EXPECT_EQ(rec->node_table, nullptr);
        EXPECT_EQ(rec->pre_table[255], 0u);
    }
    EXPECT_EQ(ZRKCreatePRCL2LutSlcOnlyDbg(p, 3, &ht, mgr_), nullptr);
    ht.color_set_id = 0; // the monochrome pair: 100, 100
    const ZRKPRCL2LutColorData *mono = ZRKGetPRCL2Lut3DColor(ZRKCreatePRCL2LutSlcOnlyDbg(p, 1, &ht, mgr_));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(mono->decode_table[1], 256u);
}

} // namespace
