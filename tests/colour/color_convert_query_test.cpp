// The single-pixel query of the 3D/4D colour conversion and the halftone controller's forwarder,
// against a reference interpolation written here from the description of the tables: fixed
// rebuild grids, coordinates in 1/128 of a cell, tetrahedral weights over the first three axes
// (linear over the fourth) in the double-gamma linear domain.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "colour/color_cvt_clr.h"
#include "colour/color_cvt_controller.h"
#include "halftone/ht_controller.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_lut_rebuild.h"
#include "support/colour_fixtures.h"

namespace {

using namespace qrtest;

// Input level of every point of the fixed grids.
const int kGrid3D[64] = {0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,  58,  62,  66,
                         71,  75,  79,  83,  88,  92,  96,  100, 105, 109, 113, 117, 122, 126, 130, 134,
                         139, 143, 147, 151, 156, 160, 164, 168, 173, 177, 181, 185, 190, 194, 198, 202,
                         207, 211, 215, 219, 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255};
// The steps are uneven, 4 or 5 levels at the bottom and up to 10 at the top, so a cell has to be
// searched for, not computed.
const int kGrid4D[32] = {0,   4,   9,   15,  21,  28,  36,  44,  53,  61,  70,  78,  87,  95,  104, 112,
                         121, 129, 138, 146, 155, 164, 173, 182, 191, 200, 209, 218, 227, 236, 245, 255};

// A position on one axis: the lower node of the cell and the distance from it in 1/128 steps.
struct Axis {
    int cell;
    uint32_t fraction; // 0 to 128
};

// The level's cell and rounded position inside it; the top level sits at the end of the last cell.
Axis AxisOf(const int *grid, int count, int level)
{
    // Has to come before the search, which would otherwise run past the last grid entry. Naming
    // the last cell with the full fraction also keeps cell + 1 a real node.
    if (level == 255) return {count - 2, 128};
    int i = 0;
    while (grid[i + 1] <= level) ++i;
    const int d = grid[i + 1] - grid[i];
    // Rounds to the nearest step. On the 3D grid level 7 lies between 5 and 10, so it gives cell 1
    // and (2 * 128 + 2) / 5 = 51. Only level 255 reaches 128.
    return {i, static_cast<uint32_t>(((level - grid[i]) * 128 + d / 2) / d)};
}

// The high bits of v pick a table entry and the low eight bits blend it with the next one. The
// unsigned difference relies on entries that do not fall.
uint32_t Encode(const uint32_t *enc, uint32_t v)
{
    const uint32_t i = v >> 8, f = v & 255;
    const uint32_t e = enc[i] + (((enc[i + 1] - enc[i]) * f) >> 8);
    // Drops five fraction bits with rounding: a blended value of 336 is 10.5 and becomes 11.
    return (e + 16) >> 5;
}

// A table of random nodes with the reference interpolation over it. The record points into nodes,
// so a Lut has to outlive the conversions that use it.
struct Lut {
    int inks;
    std::vector<uint32_t> nodes;
    ZRKPRCL2LutColorData record{};

    Lut(int dims, int inkCount, uint32_t seed) : inks(inkCount)
    {
        const size_t grid = dims == 3 ? 64 : 32;
        size_t count = 1;
        for (int a = 0; a < dims; ++a) count *= grid;
        // Four inks share a word, so 4 inks take one word per node, 6 take two and 9 take three.
        nodes.resize(count * static_cast<size_t>((inks + 3) / 4));
        // A fixed seed repeats the same table in each run, so a failing pixel can be reproduced.
        std::mt19937 random(seed);
        for (uint32_t &w : nodes) w = random();
        // Taken after the resize, which may move the storage.
        record.node_table = nodes.data();
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(ZRKGetPreTable(record.pre_table, static_cast<int32_t>(grid), dims), 0);
        EXPECT_EQ(ZRKGetDbgDecTable(record.decode_table, 180, 100), 0);
        EXPECT_EQ(ZRKGetDbgEncTable(record.encode_table, 180, 100), 0);
    }

    // Ink k of node n: word k / 4, shifted by 0, 16, 8 or 24.
    uint32_t Decoded(size_t n, int k) const
    {
        constexpr int kShift[4] = {0, 16, 8, 24};
        const size_t words = static_cast<size_t>((inks + 3) / 4);
        // With 9 inks a node has three words, so ink 6 of node 10 is word 10 * 3 + 1 = 31 shifted
        // by 8.
        return record.decode_table[(nodes[n * words + static_cast<size_t>(k / 4)] >> kShift[k % 4]) & 0xFF];
    }

    // The weighted sum over the tetrahedron of three axes (weights summing to 128) from node base.
    uint32_t Tetra(const Axis a[3], size_t base, const size_t s[3], int k) const
    {
        // Walks from the base node to the opposite corner, taking the axis with the largest
        // fraction first. Fractions 100, 40 and 70 go along axis 1, then 3, then 2, with weights
        // 28, 30, 30 and 40.
        const uint32_t f1 = a[0].fraction, f2 = a[1].fraction, f3 = a[2].fraction;
        uint32_t w[4];
        size_t step[3]; // the axes' strides in the order their nodes are reached
        // On equal fractions the node on which two orders differ gets weight 0, so the branch
        // taken for a tie does not change the sum.
        if (f1 >= f2 && f2 >= f3) {
            w[0] = 128 - f1, w[1] = f1 - f2, w[2] = f2 - f3, w[3] = f3, step[0] = s[0], step[1] = s[1], step[2] = s[2];
        } else if (f1 >= f3 && f3 > f2) {
            w[0] = 128 - f1, w[1] = f1 - f3, w[2] = f3 - f2, w[3] = f2, step[0] = s[0], step[1] = s[2], step[2] = s[1];
        } else if (f3 > f1 && f1 >= f2) {
            w[0] = 128 - f3, w[1] = f3 - f1, w[2] = f1 - f2, w[3] = f2, step[0] = s[2], step[1] = s[0], step[2] = s[1];
        } else if (f2 > f1 && f1 >= f3) {
            w[0] = 128 - f2, w[1] = f2 - f1, w[2] = f1 - f3, w[3] = f3, step[0] = s[1], step[1] = s[0], step[2] = s[2];
        } else if (f2 >= f3 && f3 > f1) {
            w[0] = 128 - f2, w[1] = f2 - f3, w[2] = f3 - f1, w[3] = f1, step[0] = s[1], step[1] = s[2], step[2] = s[0];
        } else {
            // What remains is f3 > f2 > f1.
            w[0] = 128 - f3, w[1] = f3 - f2, w[2] = f2 - f1, w[3] = f1, step[0] = s[2], step[1] = s[1], step[2] = s[0];
        }
        // The nodes are read even at weight 0, so they must exist; AxisOf ensures it by stopping
        // at the last but one node.
        const size_t n1 = base + step[0], n2 = n1 + step[1], n3 = n2 + step[2];
        return w[0] * Decoded(base, k) + w[1] * Decoded(n1, k) + w[2] * Decoded(n2, k) + w[3] * Decoded(n3, k);
    }

    std::vector<uint8_t> Reference3D(const uint8_t *px, int count) const
    {
        const Axis a[3] = {AxisOf(kGrid3D, 64, px[0]), AxisOf(kGrid3D, 64, px[1]), AxisOf(kGrid3D, 64, px[2])};
        // The first channel is the slowest axis. Levels 5, 10 and 15 are grid points 1, 2 and 3,
        // so the base node is (1 * 64 + 2) * 64 + 3 = 4227.
        const size_t base = (static_cast<size_t>(a[0].cell) * 64 + a[1].cell) * 64 + a[2].cell;
        const size_t s[3] = {64 * 64, 64, 1};
        std::vector<uint8_t> out;
        // The tetrahedron weights add up to 128, which the shift by 7 takes out again.
        for (int k = 0; k < count; ++k)
            out.push_back(static_cast<uint8_t>(Encode(record.encode_table, Tetra(a, base, s, k) >> 7)));
        return out;
    }

    std::vector<uint8_t> Reference4D(const uint8_t *px, int count) const
    {
        const Axis a[3] = {AxisOf(kGrid4D, 32, px[0]), AxisOf(kGrid4D, 32, px[1]), AxisOf(kGrid4D, 32, px[2])};
        const Axis d = AxisOf(kGrid4D, 32, px[3]);
        // The fourth channel is the fastest axis, so its upper neighbour is simply base + 1.
        const size_t base = ((static_cast<size_t>(a[0].cell) * 32 + a[1].cell) * 32 + a[2].cell) * 32 + d.cell;
        const size_t s[3] = {32 * 32 * 32, 32 * 32, 32};
        std::vector<uint8_t> out;
        for (int k = 0; k < count; ++k) {
            const uint32_t t0 = Tetra(a, base, s, k), t1 = Tetra(a, base + 1, s, k);
            // Both weightings are taken out in one shift, 7 bits for the tetrahedron and 7 for the
            // fourth axis, so nothing is rounded between them.
            out.push_back(
                static_cast<uint8_t>(Encode(record.encode_table, (d.fraction * t1 + (128 - d.fraction) * t0) >> 14)));
        }
        return out;
    }
};

// Builds controllers on the real kernels and queries one pixel at a time. The expected bytes come
// from the Lut that was installed.
class ColorConvertQueryTest : public ::testing::Test {
protected:
    // A 3D (kind 3) or 4D (kind 4) controller of the given output inks with LUT 0 and LUT 1
    // installed (lut1 null: none).
    ZRKColorCvtController *Controller(int32_t kind, int32_t inks, const Lut *lut0, const Lut *lut1)
    {
        ZRK_IMAGE_INFO image = ImageInfo(kind);
        ZRK_HALFTONE_INFO ht = HalftoneInfo();
        ZRKColorCvtController *ctrl =
            ZRKCreateColorCvtController(&image, &ht, &jv_, ZRKCreateClrMgr(ColourSetWithInks(inks), 2, 0, mem_), mem_);
        EXPECT_NE(ctrl, nullptr);
        // Without a LUT the controller is handed back as created, which the refusal test needs.
        // The null check stands here because a fatal assertion cannot be used in a function that
        // returns a value.
        if (ctrl == nullptr || lut0 == nullptr) return ctrl;
        ZRKColorCvtLutSet luts{};
        const ZRKPRCL2LutColorData *pair[2] = {&lut0->record, lut1 ? &lut1->record : nullptr};
        if (kind == 3)
            luts.lut3D[0] = pair[0], luts.lut3D[1] = pair[1];
        else
            luts.lut4D[0] = pair[0], luts.lut4D[1] = pair[1];
        EXPECT_EQ(ZRKSetColorCvtData(ctrl, &luts), 0);
        return ctrl;
    }

    std::vector<uint8_t> Query(const ZRKColorCvtController *ctrl, const uint8_t *px, int32_t type, int32_t attrFlag,
                               int32_t inks, int32_t *result)
    {
        // Twelve bytes cover the largest ink count queried through here; the fill makes an ink
        // that was not written stand out.
        std::vector<uint8_t> out(12, 0xEE);
        *result = ZRKGetColorConvertColorConvertData(ctrl, out.data(), px, type, 1, attrFlag, inks);
        out.resize(static_cast<size_t>(inks));
        return out;
    }

    ColourMem mem_;
    ZRKJobValues jv_ = DefaultJobValues();
};

TEST_F(ColorConvertQueryTest, PixelsMatchTheReferenceInterpolation)
{
    // The ink counts give nodes of one, one, two and three words in 3D and of one and three words
    // in 4D.
    for (const int kind : {3, 4})
        for (const int inks : kind == 3 ? std::vector<int>{1, 4, 6, 12} : std::vector<int>{4, 9}) {
            SCOPED_TRACE(testing::Message() << (kind == 3 ? "3D" : "4D") << ", " << inks << " inks");
            const Lut lut(kind, inks, static_cast<uint32_t>(kind * 100 + inks));
            ZRKColorCvtController *ctrl = Controller(kind, inks, &lut, nullptr);
            ASSERT_NE(ctrl, nullptr);
            std::mt19937 random(static_cast<uint32_t>(inks));
            for (int i = 0; i < 600; ++i) {
                // The entry after the channels is the attribute byte. It stays 0 here, and so does
                // px[3] of a 3D pixel, which the failure message prints.
                uint8_t px[5] = {};
                for (int c = 0; c < kind; ++c) {
                    // Grid points, both ends and the levels just inside them come up often.
                    const uint32_t r = random();
                    // The low two bits of r choose the kind of level and the bits from 8 up its
                    // value, so the two choices do not share bits. About half of the levels are
                    // plain random bytes.
                    px[c] = r % 4 == 0
                                ? static_cast<uint8_t>(kind == 3 ? kGrid3D[(r >> 8) % 64] : kGrid4D[(r >> 8) % 32])
                            : r % 4 == 1 ? static_cast<uint8_t>(std::vector<int>{0, 1, 254, 255}[(r >> 8) % 4])
                                         : static_cast<uint8_t>(r >> 8);
                }
                int32_t result = -1;
                const std::vector<uint8_t> got = Query(ctrl, px, kind, 0, inks, &result);
                ASSERT_EQ(result, 0);
                const std::vector<uint8_t> want = kind == 3 ? lut.Reference3D(px, inks) : lut.Reference4D(px, inks);
                ASSERT_EQ(got, want) << "pixel " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]) << " "
                                     << int(px[3]);
            }
        }
}

// The low two bits of the attribute byte choose LUT 1, and only when the caller says the pixel
// carries one; without a LUT 1 the converter holds LUT 0 in both places.
TEST_F(ColorConvertQueryTest, AttributeClassOneTakesLutOne)
{
    // 5 and 0x0D have 01 in their low two bits and count as class one; 2 and 3 do not. A flag of 2
    // is not taken for 1.
    const struct {
        int32_t attrFlag;
        uint8_t attribute;
        bool lut1;
    } cases[] = {{1, 1, true},  {1, 5, true},  {1, 0x0D, true}, {1, 0, false},
                 {1, 2, false}, {1, 3, false}, {0, 1, false},   {2, 1, false}};
    for (const int kind : {3, 4}) {
        // Different seeds give different nodes, so the result shows which LUT was read.
        const Lut lut0(kind, 4, 11), lut1(kind, 4, 12);
        ZRKColorCvtController *both = Controller(kind, 4, &lut0, &lut1);
        ZRKColorCvtController *one = Controller(kind, 4, &lut0, nullptr);
        ASSERT_NE(both, nullptr);
        ASSERT_NE(one, nullptr);
        // Declared inside the loop, because the 3D round overwrites px[3] with the attribute and
        // the 4D round needs the level 140 there.
        uint8_t px[5] = {37, 200, 91, 140, 0};
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << kind << " flag " << c.attrFlag << " attribute " << int(c.attribute));
            // The attribute follows the channels: index 3 for a 3D pixel, index 4 for a 4D one.
            px[kind] = c.attribute;
            const Lut &want = c.lut1 ? lut1 : lut0;
            int32_t result = -1;
            EXPECT_EQ(Query(both, px, kind, c.attrFlag, 4, &result),
                      kind == 3 ? want.Reference3D(px, 4) : want.Reference4D(px, 4));
            EXPECT_EQ(result, 0);
            EXPECT_EQ(Query(one, px, kind, c.attrFlag, 4, &result),
                      kind == 3 ? lut0.Reference3D(px, 4) : lut0.Reference4D(px, 4));
        }
    }
}

// Fewer inks than the table holds: the first ones, and nothing written past them.
TEST_F(ColorConvertQueryTest, AShorterInkCountWritesOnlyThoseInks)
{
    const Lut lut(3, 6, 5);
    ZRKColorCvtController *ctrl = Controller(3, 6, &lut, nullptr);
    ASSERT_NE(ctrl, nullptr);
    const uint8_t px[4] = {12, 250, 133, 0};
    // A plain buffer instead of Query, which cuts its result to the ink count and would hide a
    // write past it.
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(ZRKGetColorConvertColorConvertData(ctrl, out, px, 3, 1, 0, 3), 0);
    const std::vector<uint8_t> want = lut.Reference3D(px, 3);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), want);
    for (int k = 3; k < 8; ++k) EXPECT_EQ(out[k], 0xEE) << k;
}

// Each row spoils an otherwise acceptable query. The answer must be 1 and the output must stay as
// it was.
TEST_F(ColorConvertQueryTest, Refusals)
{
    const Lut lut3(3, 4, 1), lut4(4, 4, 2);
    ZRKColorCvtController *c3 = Controller(3, 4, &lut3, nullptr);
    ZRKColorCvtController *c4 = Controller(4, 4, &lut4, nullptr);
    ZRKColorCvtController *bare = Controller(3, 4, nullptr, nullptr); // no LUT installed yet
    // Direct input has no LUT conversion, so there is nothing to query although the controller
    // itself is created.
    ZRKColorCvtController *direct = Controller(104, 4, nullptr, nullptr);
    ASSERT_TRUE(c3 && c4 && bare && direct);
    uint8_t out[12];
    const uint8_t px[5] = {1, 2, 3, 4, 1};
    const struct {
        const char *what;
        const ZRKColorCvtController *ctrl;
        uint8_t *out;
        const uint8_t *pixel;
        int32_t type, count, inks;
    } cases[] = {
        {"null controller", nullptr, out, px, 3, 1, 4},
        {"null output", c3, nullptr, px, 3, 1, 4},
        {"null pixel", c3, out, nullptr, 3, 1, 4},
        {"colour type 4 on a 3D controller", c3, out, px, 4, 1, 4},
        {"colour type 3 on a 4D controller", c4, out, px, 3, 1, 4},
        {"colour type 5", c3, out, px, 5, 1, 4},
        {"colour type 0", c4, out, px, 0, 1, 4},
        {"no pixel", c3, out, px, 3, 0, 4},
        {"two pixels", c4, out, px, 4, 2, 4},
        {"no LUT installed", bare, out, px, 3, 1, 4},
        {"direct input", direct, out, px, 3, 1, 4},
        {"no ink", c3, out, px, 3, 1, 0},
        {"more inks than the table", c4, out, px, 4, 1, 5},
    };
    for (const auto &c : cases) {
        // Filled anew for each row, so that a stray write is blamed on the row that made it.
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(ZRKGetColorConvertColorConvertData(c.ctrl, c.out, c.pixel, c.type, c.count, 0, c.inks), 1) << c.what;
        for (uint8_t b : out) ASSERT_EQ(b, 0xEE) << c.what;
    }
    // The functions for one dimension check the controller themselves and do not rely on the
    // common entry.
    EXPECT_EQ(ZRKGetColorConvert3DData(nullptr, out, px, 1, 0, 4), 1);
    EXPECT_EQ(ZRKGetColorConvert4DData(nullptr, out, px, 1, 0, 4), 1);
}

TEST_F(ColorConvertQueryTest, HalftoneControllerForwardsTheQuery)
{
    const Lut lut(4, 5, 3);
    ZRKColorCvtController *ctrl = Controller(4, 5, &lut, nullptr);
    ASSERT_NE(ctrl, nullptr);
    // Only the colour converter is set, so the forwarder has to manage without the rest of the
    // halftone controller.
    ZRKHtController hc{};
    hc.colorCvt = ctrl;
    // 255 and 0 put the two ends of the grid into the forwarded pixel.
    const uint8_t px[5] = {255, 0, 64, 128, 0};
    uint8_t out[5] = {};
    ASSERT_EQ(ZRKGetHalftoneColorConvertData(&hc, out, px, 4, 1, 0, 5), 0);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), lut.Reference4D(px, 5));
    // The converter's own refusal, 1, comes through unchanged, while a null halftone controller is
    // answered with a code of its own.
    EXPECT_EQ(ZRKGetHalftoneColorConvertData(&hc, out, px, 3, 1, 0, 5), 1);
    EXPECT_EQ(ZRKGetHalftoneColorConvertData(nullptr, out, px, 4, 1, 0, 5), 8251);
}

} // namespace
