/*
 * Checks the LUT rebuild and its helper tables against a plain model written in the test.
 * DbgModel, CoordModel, CellModel and TetraModel recompute in turn the double-gamma tables, the
 * source coordinates, the cell with its fraction, and the corner weights. RandomLut supplies
 * source nodes from a fixed seed, and a rebuilt node must equal the weighted sum of decoded
 * corners, encoded again. The tests take the helpers first, then whole 3D and 4D rebuilds, the
 * gray diagonal, the scalar and vector forms, and last the refused inputs. Library tables go into
 * the rebuild while the model uses its own, so an error on either side shows as a mismatch.
 */
#include "htlib/zrk_lut_rebuild.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/cpu_vector.h"
#include "htlib/zrk_lut_info.h"
#include "htlib/zrk_lut_pre_table.h"
#include "zrk_fixture.h"
#include "zrk_lut_gray_fixture.h"

namespace {

// Straightforward model of the double-gamma tables and the interpolation, written from the
// formulas: plain loops, the tetrahedron table row by row, unpacking by the byte shifts.
struct DbgModel {
    // dec maps an ink code to a value of up to 16 bits. enc holds one entry for each step of 256
    // in that value, plus one more so that Encode can read entry i + 1 when i is 255.
    uint32_t dec[256], enc[257];
    // Turns false if the search for enc runs past 8160, the end of the curve; the model is not
    // usable for that pair.
    bool ok = true;

    DbgModel(uint32_t a, uint32_t b)
    {
        // b sets the divisor at full code, where t is 0 and the term with a - b vanishes. For a =
        // b = 100, B is 8160 and dec[i] is exactly 256 x i.
        const uint32_t B = b * 8160 / 100;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint32_t t = 8160 - 32 * i;
            // The order of the integer divisions is part of the expected result: the tests compare
            // entries exactly, so regrouping the terms would shift some of them by one.
            dec[i] = i * 2088960 / (B + ((a - b) * t / 100) * t / 8160);
        }
        // M is the decoded value at e = 8160, the highest the curve reaches. For a = b = 300, K is
        // 24480 and M is 21760.
        const uint32_t K = b * 8160 / 100, M = 532684800 / K;
        uint32_t e = 0, L = 0;
        enc[0] = 0;
        for (uint32_t k = 1; k <= 255; ++k) {
            // Without the cap at M, a pair with b above 100 would chase targets the curve cannot
            // reach. For a = b = 300 the cap takes over at k = 85, where 256 x 85 = 21760, and the
            // entries from there on stay at 8160.
            const uint32_t target = std::min(256 * k, M);
            // e and L carry over from the previous k, so this is one upward walk along the curve.
            // enc[k] is the smallest e whose decoded value reaches the target, which needs a curve
            // that does not fall.
            while (L < target) {
                e = e + 1;
                if (e > 8160) ok = false;
                L = 65280 * e / (K + ((a - b) * (8160 - e) / 100) * (8160 - e) / 8160);
            }
            enc[k] = e;
        }
        // A value from 65280 to 65535 has i = 255 and reads this entry; the copy makes its
        // interpolation step zero.
        enc[256] = enc[255];
    }
    uint32_t Encode(uint32_t v) const
    {
        // enc counts in 32nds of a code, so adding 16 and shifting by 5 rounds to the nearest
        // code. On neutral tables v = 12928 gives i = 50 and f = 128, then (1600 + 16 + 16) >> 5 =
        // 51.
        const uint32_t i = v >> 8, f = v & 255;
        return (enc[i] + (((enc[i + 1] - enc[i]) * f) >> 8) + 16) >> 5;
    }
};

// Gives for each level 0 to 255 its place in the source grid in 128ths of a cell: the cell number
// times 128 plus the rounded fraction. The positions must start at 0, not fall, and end at 255.
std::vector<int32_t> CoordModel(const std::vector<int32_t> &pos)
{
    std::vector<int32_t> out(256);
    int32_t next = 0;
    for (size_t i = 0; i + 1 < pos.size(); ++i) {
        const int32_t p = pos[i], d = pos[i + 1] - p;
        // A cell of width 0 runs no pass, so there is no division by zero and its level goes to
        // the next cell. With positions 0, 16, 16, 255, level 16 lands in cell 2 and gets 256.
        for (int32_t k = next; k < next + d; ++k) out[k] = static_cast<int32_t>(i) * 128 + ((k - p) * 128 + d / 2) / d;
        next += d;
    }
    // By now next is the last position, 255, which the half-open cells above leave out.
    out[next] = static_cast<int32_t>(pos.size() - 1) * 128;
    return out;
}

// One corner of the tetrahedron that holds the point, with its weight in 128ths.
struct Corner {
    int w;
    int step[3]; // unit steps along axes 1, 2, 3
};

// The six rows of the tetrahedron table.
std::vector<Corner> TetraModel(int f1, int f2, int f3)
{
    // Each row walks from the base corner to the opposite one, adding axes in order of falling
    // fraction, and its weights sum to 128. Fractions 90, 40, 10 give weights 38, 50, 30, 10. The
    // mix of >= and > sends a tie to exactly one row, with the lower axis first.
    if (f1 >= f2 && f2 >= f3)
        return {{128 - f1, {0, 0, 0}}, {f1 - f2, {1, 0, 0}}, {f2 - f3, {1, 1, 0}}, {f3, {1, 1, 1}}};
    if (f1 >= f3 && f3 > f2)
        return {{128 - f1, {0, 0, 0}}, {f1 - f3, {1, 0, 0}}, {f3 - f2, {1, 0, 1}}, {f2, {1, 1, 1}}};
    if (f3 > f1 && f1 >= f2)
        return {{128 - f3, {0, 0, 0}}, {f3 - f1, {0, 0, 1}}, {f1 - f2, {1, 0, 1}}, {f2, {1, 1, 1}}};
    if (f2 > f1 && f1 >= f3)
        return {{128 - f2, {0, 0, 0}}, {f2 - f1, {0, 1, 0}}, {f1 - f3, {1, 1, 0}}, {f3, {1, 1, 1}}};
    if (f2 >= f3 && f3 > f1)
        return {{128 - f2, {0, 0, 0}}, {f2 - f3, {0, 1, 0}}, {f3 - f1, {0, 1, 1}}, {f1, {1, 1, 1}}};
    return {{128 - f3, {0, 0, 0}}, {f3 - f2, {0, 0, 1}}, {f2 - f1, {0, 1, 1}}, {f1, {1, 1, 1}}};
}

// Splits a coordinate into a cell and a fraction of 0 to 128. The grid must have at least two
// points.
void CellModel(int32_t c, int32_t grid, int &cell, int &frac)
{
    cell = c >> 7;
    frac = c & 127;
    // The last grid point has no upper neighbour, so it becomes the far end of the cell below. On
    // a grid of 3, coordinate 256 would be cell 2 with fraction 0 and turns into cell 1 with
    // fraction 128, which keeps the corner reads inside the nodes.
    if (cell == grid - 1) {
        cell = grid - 2;
        frac = 128;
    }
}

uint8_t PackedInk(const uint32_t *node, int k)
{
    // Within a word the two middle inks trade places: ink 1 sits in bits 16 to 23 and ink 2 in
    // bits 8 to 15.
    const int shift[4] = {0, 16, 8, 24};
    return static_cast<uint8_t>(node[k / 4] >> shift[k % 4]);
}

// Levels of the 64-point 3D rebuild grid, written out so that the gray test can turn a node index
// into its level. The steps shrink from 5 at the bottom to 2 at the top.
const int32_t kGrid3D64[64] = {0,   5,   10,  15,  20,  24,  28,  32,  37,  41,  45,  49,  54,  58,  62,  66,
                               71,  75,  79,  83,  88,  92,  96,  100, 105, 109, 113, 117, 122, 126, 130, 134,
                               139, 143, 147, 151, 156, 160, 164, 168, 173, 177, 181, 185, 190, 194, 198, 202,
                               207, 211, 215, 219, 223, 227, 231, 234, 237, 240, 243, 246, 249, 251, 253, 255};

// A random source LUT: positions from 0 to 255 (one repeated level when the grid allows), nodes
// of random bytes.
struct RandomLut {
    std::vector<int32_t> pos;
    std::vector<uint8_t> nodes;
    ZRKLutSrcInfo src{};

    // The positions are drawn before the nodes, so a given seed and shape always yield the same
    // LUT. src points into the nodes vector, which must keep its storage as long as src is used.
    RandomLut(int grid, int dim, int inks, unsigned seed)
    {
        std::mt19937 rng(seed);
        pos.push_back(0);
        // The random offset is at most 2. On the largest grid used here, 32 points, the even
        // spacing is at least 8, so the positions still rise.
        for (int i = 1; i + 1 < grid; ++i) pos.push_back(static_cast<int32_t>(i * 255 / (grid - 1) + rng() % 3));
        if (grid > 4) pos[2] = pos[1]; // a zero-width cell
        pos.push_back(255);
        size_t count = inks;
        for (int a = 0; a < dim; ++a) count *= grid;
        nodes.resize(count);
        for (auto &b : nodes) b = static_cast<uint8_t>(rng());
        src.nodes = nodes.data();
        src.grid = grid;
        for (int i = 0; i < 32; ++i) src.grid_pos[i] = i < grid ? pos[i] : -1;
        src.inks = inks;
        src.dim = dim;
        src.gamma = 220;
        src.ink10_flag = 0;
        src.ink10_plane = -1;
        // 1024 is a factor of one: the rebuild positions are not scaled.
        src.duty_factor = 1024;
    }
    // Ink p of the node at idx, which needs one index per dimension. The first axis varies slowest
    // and the inks lie together: on a 5-point 3D grid with 6 inks, node (1, 2, 3) starts at (1 x
    // 25 + 2 x 5 + 3) x 6 = 228.
    uint8_t Node(const int *idx, int p) const
    {
        size_t at = 0;
        for (int a = 0; a < src.dim; ++a) at = at * src.grid + idx[a];
        return nodes[at * src.inks + p];
    }
};

// ZrkFixture supplies mgr_, the memory manager the rebuilt tables are allocated from.
class ZrkLutRebuildTest : public ZrkFixture {};

TEST_F(ZrkLutRebuildTest, RebuildGridPositionsAndPreTable)
{
    int32_t pos[256];
    struct Case {
        int32_t count, dims, result, last, second;
    } cases[] = {{64, 3, 0, 255, 5}, {32, 3, 0, 255, 8}, {32, 4, 0, 255, 4}, {256, 1, 0, 255, 1},
                 {64, 4, 1, 0, 0},   {16, 3, 1, 0, 0},   {32, 1, 1, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.dims);
        ASSERT_EQ(ZRKGetRebuildGridPos(pos, c.count, c.dims), c.result);
        if (c.result == 0) {
            EXPECT_EQ(pos[0], 0);
            EXPECT_EQ(pos[1], c.second);
            EXPECT_EQ(pos[c.count - 1], c.last);
        }
    }
    EXPECT_EQ(ZRKGetRebuildGridPos(nullptr, 64, 3), 1);

    uint32_t pre[256];
    ASSERT_EQ(ZRKGetPreTable(pre, 64, 3), 0);
    // Level 3 lies in the cell 0..5: 256 - (2 x 256) / 5; level 5 is grid point 1; 254 is between
    // 253 and 255: 63 x 256 - 256 / 2.
    EXPECT_EQ(pre[0], 0u);
    EXPECT_EQ(pre[3], 154u);
    EXPECT_EQ(pre[5], 256u);
    EXPECT_EQ(pre[254], 63u * 256 - 128);
    EXPECT_EQ(pre[255], 63u * 256);
    // The top entry, 63 x 256, names grid point 63, so the table fits a last index of 63 and not
    // one of 62.
    EXPECT_TRUE(ZRKLutPreTableFits(pre, 63));
    EXPECT_FALSE(ZRKLutPreTableFits(pre, 62));
    EXPECT_EQ(ZRKGetPreTable(pre, 256, 1), 1);
    EXPECT_EQ(ZRKGetPreTable(nullptr, 64, 3), 1);
}

TEST_F(ZrkLutRebuildTest, SourceCoordinates)
{
    int32_t out[256];
    const int32_t three[] = {0, 128, 255};
    ASSERT_EQ(ZRKGetSrcLutGridPosIndex(out, 3, three), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[64], 64);        // (64 x 128 + 64) / 128
    EXPECT_EQ(out[128], 128);      // grid point 1
    EXPECT_EQ(out[200], 128 + 73); // (72 x 128 + 63) / 127 = 73
    EXPECT_EQ(out[255], 2 * 128);  // the last grid point
    const int32_t repeated[] = {0, 16, 16, 255};
    ASSERT_EQ(ZRKGetSrcLutGridPosIndex(out, 4, repeated), 0);
    EXPECT_EQ(out[15], 120);     // cell 0: (15 x 128 + 8) / 16
    EXPECT_EQ(out[16], 2 * 128); // the empty cell 1 is passed over
    EXPECT_EQ(out[255], 3 * 128);

    // Each array breaks one rule: the first position must be 0, positions may repeat but not fall,
    // and the last must be 255.
    const int32_t late[] = {5, 128, 255}, falling[] = {0, 200, 100, 255}, shortTop[] = {0, 128, 250};
    EXPECT_EQ(ZRKGetSrcLutGridPosIndex(out, 3, late), 1);
    EXPECT_EQ(ZRKGetSrcLutGridPosIndex(out, 4, falling), 1);
    EXPECT_EQ(ZRKGetSrcLutGridPosIndex(out, 3, shortTop), 1);
    EXPECT_EQ(ZRKGetSrcLutGridPosIndex(out, 1, three), 1); // one point cannot be interpolated
    EXPECT_EQ(ZRKGetSrcLutGridPosIndex(nullptr, 3, three), 1);
}

TEST_F(ZrkLutRebuildTest, NeutralDoubleGamma)
{
    uint32_t dec[256], enc[257];
    // With a = b = 100 both curves are straight lines, dec[i] = 256 x i and enc[k] = 32 x k, so
    // every code must survive decoding and encoding unchanged.
    ASSERT_EQ(ZRKGetDbgDecTable(dec, 100, 100), 0);
    ASSERT_EQ(ZRKGetDbgEncTable(enc, 100, 100), 0);
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(dec[i], 256 * i);
        EXPECT_EQ(ZRKEncodeDoubleGamma(enc, 256 * i), i);
    }
    EXPECT_EQ(enc[256], enc[255]);
    EXPECT_EQ(enc[255], 8160u);
    const uint8_t full[2] = {255, 255}, mixed[2] = {0, 101};
    const uint32_t *decs[2] = {dec, dec};
    EXPECT_EQ(ZRKGetMeanInkValueDecodeEncode(full, decs, enc), 255);
    // The mean is taken over decoded values: (0 + 25856) / 2 = 12928, which is then encoded.
    EXPECT_EQ(ZRKGetMeanInkValueDecodeEncode(mixed, decs, enc), 51); // 12928 / 256 = 50.5 -> 51
    const uint32_t *missing[2] = {dec, nullptr};
    // One null decode table is enough to fail. The -1 lies outside the codes 0 to 255, so it
    // cannot pass for a mean.
    EXPECT_EQ(ZRKGetMeanInkValueDecodeEncode(full, missing, enc), -1);
    EXPECT_EQ(ZRKGetMeanInkValueDecodeEncode(nullptr, decs, enc), -1);
}

TEST_F(ZrkLutRebuildTest, DoubleGammaTablesMatchTheModel)
{
    for (auto [a, b] : {std::pair{100, 100}, {240, 110}, {180, 100}, {400, 150}, {300, 300}}) {
        SCOPED_TRACE(testing::Message() << a << ", " << b);
        const DbgModel model(a, b);
        ASSERT_TRUE(model.ok);
        uint32_t dec[256], enc[257];
        ASSERT_EQ(ZRKGetDbgDecTable(dec, a, b), 0);
        ASSERT_EQ(ZRKGetDbgEncTable(enc, a, b), 0);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(dec[i], model.dec[i]) << i;
        for (int i = 0; i < 257; ++i) ASSERT_EQ(enc[i], model.enc[i]) << i;
        // 97 is odd, so any 256 samples in a row take every low byte once, and the 676 samples
        // cover each interpolation fraction of the encoder.
        for (uint32_t v = 0; v < 65536; v += 97) ASSERT_EQ(ZRKEncodeDoubleGamma(enc, v), model.Encode(v)) << v;
    }
}

// Pairs that would decode above 65535 (the encoder would read past its 257 entries), divide by
// zero, run the curve backwards or overflow the 32-bit arithmetic are refused.
TEST_F(ZrkLutRebuildTest, UnusableDoubleGammaPairsAreRefused)
{
    uint32_t dec[256], enc[257];
    // The pairs cover b just below 100 with equal and larger a, b of zero, a below b, an a whose
    // products pass 32 bits, and negative numbers.
    for (auto [a, b] :
         {std::pair{99, 99}, {120, 99}, {0, 0}, {100, 0}, {100, 101}, {90, 100}, {40000, 100}, {100, -5}, {-1, -1}}) {
        SCOPED_TRACE(testing::Message() << a << ", " << b);
        EXPECT_FALSE(ZRKDbgPairValid(a, b));
        EXPECT_EQ(ZRKGetDbgDecTable(dec, a, b), 1);
        EXPECT_EQ(ZRKGetDbgEncTable(enc, a, b), 1);
    }
    // b = 99 is the first to leave the range: code 255 would decode to 65942.
    EXPECT_GT(255u * 2088960 / (99u * 8160 / 100), 65535u);
    // A large a alone is no ground for refusal. In the model's formula the largest product for
    // this pair is 481440 x 8160 = 3928550400, which still fits 32 unsigned bits.
    EXPECT_TRUE(ZRKDbgPairValid(6000, 100));
    EXPECT_EQ(ZRKGetDbgDecTable(nullptr, 100, 100), 1);
    EXPECT_EQ(ZRKGetDbgEncTable(nullptr, 100, 100), 1);
}

TEST_F(ZrkLutRebuildTest, PackingAndSortIndex)
{
    const uint8_t values[6] = {1, 2, 3, 4, 5, 6};
    // Filled with ones beforehand, so the zero bytes after ink 6 prove that the packing clears the
    // unused places.
    uint32_t words[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(ZRKRearrangeLut(words, values, 6), 2);
    EXPECT_EQ(words[0], 0x04020301u); // bytes 1, 3, 2, 4 from the least significant
    EXPECT_EQ(words[1], 0x00060005u); // bytes 5, 0, 6, 0
    // The order swaps the two middle places of each group of four, so applying it twice gives the
    // original index back.
    const int32_t sorted[8] = {0, 2, 1, 3, 4, 6, 5, 7};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(ZRKSortIndexLutResToRebuildLut(k), sorted[k]);
    // Inks are packed four to a word and the count rounds up, so one ink still takes a whole word.
    EXPECT_EQ(ZRKGetLutUnitSizeU32(1), 1);
    EXPECT_EQ(ZRKGetLutUnitSizeU32(12), 3);
}

TEST_F(ZrkLutRebuildTest, TetrahedronRows)
{
    // With strides 100, 10 and 1 the digits of an offset show which axes were stepped: 101 is a
    // step along axes 1 and 3.
    const size_t s[3] = {100, 10, 1};
    struct Case {
        uint32_t f[3];
        uint32_t w[4];
        size_t off[4];
    } cases[] = {
        {{50, 50, 50}, {78, 0, 0, 50}, {0, 100, 110, 111}}, // equal: axis 1, then 2, then 3
        {{90, 40, 10}, {38, 50, 30, 10}, {0, 100, 110, 111}}, {{90, 10, 40}, {38, 50, 30, 10}, {0, 100, 101, 111}},
        {{40, 10, 90}, {38, 50, 30, 10}, {0, 1, 101, 111}},   {{40, 90, 10}, {38, 50, 30, 10}, {0, 10, 110, 111}},
        {{10, 90, 40}, {38, 50, 30, 10}, {0, 10, 11, 111}},   {{10, 40, 90}, {38, 50, 30, 10}, {0, 1, 11, 111}},
        {{128, 0, 0}, {0, 128, 0, 0}, {0, 100, 110, 111}},
    };
    for (const Case &c : cases) {
        const ZRKTetra t = ZRKTetraWeights(c.f, s, 128);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(t.w[i], c.w[i]) << c.f[0] << "," << c.f[1] << "," << c.f[2];
            EXPECT_EQ(t.off[i], c.off[i]) << c.f[0] << "," << c.f[1] << "," << c.f[2];
        }
    }
}

// Every node of the rebuilt 3D table against the model, on random LUTs of several grids.
TEST_F(ZrkLutRebuildTest, Rebuild3DMatchesTheModel)
{
    struct Case {
        int grid, inks, count, a, b;
        int stride = 1; // of the nodes checked along the last axis
    };
    std::vector<Case> cases = {
        {2, 1, 32, 100, 100}, {5, 3, 32, 240, 110}, {17, 6, 64, 180, 100}, {32, 12, 32, 100, 100}};
    // The rebuild has a loop of its own for each ink count.
    for (int inks : {2, 4, 5, 7, 8, 9, 10, 11}) cases.push_back({3, inks, 32, 180, 100, 5});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "grid " << c.grid << ", " << c.inks << " inks");
        RandomLut lut(c.grid, 3, c.inks, static_cast<unsigned>(c.grid * 7 + c.inks));
        const DbgModel model(c.a, c.b);
        // The coordinates come from the model and not from ZRKGetSrcLutGridPosIndex, so this test
        // does not depend on that function.
        const std::vector<int32_t> coord = CoordModel(lut.pos);
        uint32_t dec[256], enc[257];
        ASSERT_EQ(ZRKGetDbgDecTable(dec, c.a, c.b), 0);
        ASSERT_EQ(ZRKGetDbgEncTable(enc, c.a, c.b), 0);
        int32_t pos[64];
        ASSERT_EQ(ZRKGetRebuildGridPos(pos, c.count, 3), 0);
        const uint32_t *table = ZRKRebuildLut(&lut.src, nullptr, dec, enc, coord.data(), c.count, mgr_, nullptr);
        ASSERT_NE(table, nullptr);
        const int words = (c.inks + 3) / 4;
        for (int i1 = 0; i1 < c.count; ++i1)
            for (int i2 = 0; i2 < c.count; ++i2)
                for (int i3 = 0; i3 < c.count; i3 += c.stride) {
                    int cell[3], frac[3];
                    const int idx[3] = {i1, i2, i3};
                    // A rebuild index becomes a level through pos, the level a source coordinate
                    // through coord, and the coordinate a cell and fraction.
                    for (int a = 0; a < 3; ++a) CellModel(coord[pos[idx[a]]], c.grid, cell[a], frac[a]);
                    const std::vector<Corner> t = TetraModel(frac[0], frac[1], frac[2]);
                    const uint32_t *node = table + ((i1 * c.count + i2) * c.count + i3) * words;
                    for (int p = 0; p < c.inks; ++p) {
                        uint32_t sum = 0;
                        for (const Corner &k : t) {
                            const int at[3] = {cell[0] + k.step[0], cell[1] + k.step[1], cell[2] + k.step[2]};
                            // The sum is formed from decoded values, since mixing the codes
                            // themselves would give another result. The weights add up to 128,
                            // which the shift by 7 below removes.
                            sum += k.w * model.dec[lut.Node(at, p)];
                        }
                        ASSERT_EQ(PackedInk(node, p), model.Encode(sum >> 7)) << i1 << "," << i2 << "," << i3;
                    }
                }
        // The single-colour query on the rebuilt table answers the rebuilt node at its own levels.
        std::vector<int32_t> rebuiltCoord(256);
        // Now the rebuilt table serves as the source, so it needs coordinates over its own
        // positions. The three levels queried are grid positions, which puts the full weight on
        // node (3, count - 1, 0).
        ASSERT_EQ(ZRKGetSrcLutGridPosIndex(rebuiltCoord.data(), c.count, pos), 0);
        uint8_t out[12];
        ASSERT_EQ(ZRK8PRCL2LutInterpolate3D(out, pos[3], pos[c.count - 1], 0, dec, enc, table, c.count, c.inks,
                                            rebuiltCoord.data()),
                  0);
        const uint32_t *node = table + ((3 * c.count + c.count - 1) * c.count + 0) * words;
        for (int p = 0; p < c.inks; ++p) EXPECT_EQ(out[p], PackedInk(node, p));
    }
}

// A sample of the 4D nodes against the model, with and without a duty factor that pushes the
// rebuild positions past 255.
TEST_F(ZrkLutRebuildTest, Rebuild4DMatchesTheModel)
{
    struct Case {
        int grid, inks, duty;
    } cases[] = {{9, 4, 1280}, {5, 6, 1280}};
    int32_t pos[32];
    ASSERT_EQ(ZRKGetRebuildGridPos(pos, 32, 4), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "grid " << c.grid << ", " << c.inks << " inks, duty " << c.duty);
        RandomLut lut(c.grid, 4, c.inks, static_cast<unsigned>(c.grid + c.duty));
        // 1280 / 1024 scales the rebuild positions by 1.25, so level 255 becomes (1280 x 255 +
        // 512) >> 10 = 319.
        lut.src.duty_factor = c.duty;
        const DbgModel model(150, 100);
        const std::vector<int32_t> coord = CoordModel(lut.pos);
        uint32_t dec[256], enc[257];
        ASSERT_EQ(ZRKGetDbgDecTable(dec, 150, 100), 0);
        ASSERT_EQ(ZRKGetDbgEncTable(enc, 150, 100), 0);
        const uint32_t *table = ZRKRebuildLut(&lut.src, nullptr, dec, enc, coord.data(), 32, mgr_, nullptr);
        ASSERT_NE(table, nullptr);
        const int words = (c.inks + 3) / 4;
        std::mt19937 rng(5);
        // The full table has 32 x 32 x 32 x 32 = 1048576 nodes, so a fixed-seed sample is compared
        // instead.
        for (int sample = 0; sample < 4000; ++sample) {
            int idx[4];
            for (int &i : idx) i = static_cast<int>(rng() % 32);
            if (sample == 0)
                for (int &i : idx) i = 31; // the farthest overshoot
            uint32_t x[4], d = 0;
            bool extrapolating = false;
            int cell[4], frac[4];
            for (int a = 0; a < 4; ++a) {
                x[a] = c.duty == 1024 ? pos[idx[a]] : (c.duty * pos[idx[a]] + 512) >> 10;
                // A position past the source range is looked up at 255, and its squared overshoot
                // is added to d over the axes.
                if (x[a] > 255) {
                    d += (x[a] - 255) * (x[a] - 255);
                    x[a] = 255;
                    extrapolating = true;
                }
                CellModel(coord[x[a]], c.grid, cell[a], frac[a]);
            }
            // Integer square root of d by Newton steps from above; it stops when a step no longer
            // lowers r, and the test for r > 0 avoids dividing by zero. In sample 0 each axis
            // overshoots by 64, so d = 16384, r = 128 and e = 383.
            uint32_t r = d;
            while (r > 0 && (r + d / r) / 2 < r) r = (r + d / r) / 2;
            const uint32_t e = 255 + r;
            const std::vector<Corner> t = TetraModel(frac[0], frac[1], frac[2]);
            size_t at = 0;
            for (int a = 0; a < 4; ++a) at = at * 32 + idx[a];
            const uint32_t *node = table + at * words;
            for (int p = 0; p < c.inks; ++p) {
                uint32_t lo = 0, hi = 0;
                for (const Corner &k : t) {
                    // The tetrahedron spans the first three axes only. The fourth is a straight
                    // line between the sum at its lower grid point, lo, and the one at the next,
                    // hi.
                    int n0[4] = {cell[0] + k.step[0], cell[1] + k.step[1], cell[2] + k.step[2], cell[3]};
                    lo += k.w * model.dec[lut.Node(n0, p)];
                    n0[3] += 1;
                    hi += k.w * model.dec[lut.Node(n0, p)];
                }
                // Two sets of weights, each adding up to 128, make 16384, hence the shift by 14.
                // Decoded values here stay within 65280, so the product fits 32 bits.
                uint32_t v = model.Encode((frac[3] * hi + (128 - frac[3]) * lo) >> 14);
                // With 4 inks each one is scaled by e / 255; with 6 inks, inks 1 and 3 keep their
                // encoded value. With e = 383 a value of 100 becomes 150, and results above 255
                // are capped.
                if (extrapolating && (c.inks == 4 || p == 0 || p == 2 || p == 4 || p == 5))
                    v = std::min(255u, v * e / 255);
                ASSERT_EQ(PackedInk(node, p), v) << "sample " << sample << " ink " << p;
            }
        }
    }
}

TEST_F(ZrkLutRebuildTest, GrayDiagonalAndInk10Nodes)
{
    RandomLut lut(5, 3, 6, 3);
    lut.src.ink10_flag = 1;
    lut.src.ink10_plane = 5;
    std::vector<int32_t> grayValues = {0, 0, 0, 0, 0, 0, 40, 41, 42, 43, 44, 45, 200, 201, 202, 203, 204, 205};
    // Three gray points at levels 0, 100 and 255, six inks each. The record keeps pointing at
    // grayValues, which the end of this test relies on.
    ZRKLutGrayInfo gray = GrayInfo(grayValues, 6, {0, 100, 255});
    gray.ink10_flag = 1;
    gray.ink10_plane = 5;
    const std::vector<int32_t> coord = CoordModel(lut.pos);
    const DbgModel model(100, 100);
    uint32_t dec[256], enc[257];
    ASSERT_EQ(ZRKGetDbgDecTable(dec, 100, 100), 0);
    ASSERT_EQ(ZRKGetDbgEncTable(enc, 100, 100), 0);
    // Each of the 64 entries takes 8 bytes, two words for six inks. The filler 0xEE shows whether
    // the last two are touched.
    std::vector<uint8_t> grayOut(64 * 8, 0xEE);
    const uint32_t *table = ZRKRebuildLut(&lut.src, &gray, dec, enc, coord.data(), 64, mgr_, grayOut.data());
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < 64; ++i) {
        const int level = kGrid3D64[i];
        const uint32_t *node = table + ((i * 64 + i) * 64 + i) * 2;
        for (int k = 0; k < 6; ++k) {
            uint32_t want;
            // On a gray grid point the stored value is expected as it stands, without decoding and
            // encoding. Level 100 is itself a rebuild level, so the middle point is reached too.
            if (level == 0 || level == 100 || level == 255) {
                want = static_cast<uint32_t>(grayValues[(level == 0 ? 0 : level == 100 ? 1 : 2) * 6 + k]);
            } else {
                // c is the gray point above the level. Level 49, ink 0 lies between values 0 and
                // 40: (49 x 10240) / 100 is about 5017, which encodes to 20.
                const int c = level < 100 ? 1 : 2, P = gray.grid_pos[c], Q = gray.grid_pos[c - 1];
                const uint32_t sum = (level - Q) * model.dec[grayValues[c * 6 + k]] +
                                     (P - level) * model.dec[grayValues[(c - 1) * 6 + k]];
                want = model.Encode(((sum << 7) / (P - Q)) >> 7);
            }
            EXPECT_EQ(grayOut[i * 8 + k], want) << i << " ink " << k;
            // Gray replaces the cube's nodes along the diagonal. In the last node the ink-10
            // plane, 5, is cleared, while the separate gray entries keep its value of 205.
            EXPECT_EQ(PackedInk(node, k), i == 63 && k == 5 ? 0u : want) << i << " ink " << k;
        }
        EXPECT_EQ(grayOut[i * 8 + 6], 0xEE); // the padding is not written
    }
    // Gray values that would index past the decode table are refused.
    grayValues[7] = 256;
    EXPECT_EQ(ZRKRebuildLut(&lut.src, &gray, dec, enc, coord.data(), 64, mgr_, grayOut.data()), nullptr);
}

// The 3D node value of the model: the tetrahedron of the cell at rebuild indices idx.
uint8_t ModelNode3D(const RandomLut &lut, const DbgModel &model, const int32_t *coord, const int32_t *pos,
                    const int *idx, int p)
{
    // The model places the node through coord alone and does not look at the source positions, so
    // coord may be any table whose values stay within the source grid.
    int cell[3], frac[3];
    for (int a = 0; a < 3; ++a) CellModel(coord[pos[idx[a]]], lut.src.grid, cell[a], frac[a]);
    uint32_t sum = 0;
    for (const Corner &k : TetraModel(frac[0], frac[1], frac[2])) {
        const int at[3] = {cell[0] + k.step[0], cell[1] + k.step[1], cell[2] + k.step[2]};
        sum += k.w * model.dec[lut.Node(at, p)];
    }
    return static_cast<uint8_t>(model.Encode(sum >> 7));
}

// The vector and scalar forms of the 3D rebuild against the model, for every ink count, on
// coordinate tables that put rebuild positions inside cells, on source grid points (fraction 0),
// on the top of the last cell, and on random cells of a table that is not monotonic.
TEST_F(ZrkLutRebuildTest, Rebuild3DFormsMatchTheModel)
{
    enum Coords { FromPositions, OnRebuildPoints, RandomCells };
    struct Case {
        int grid, inks, count;
        Coords coords;
    };
    std::vector<Case> cases = {
        {2, 3, 64, FromPositions}, {17, 6, 32, OnRebuildPoints}, {32, 12, 32, RandomCells}, {9, 2, 64, RandomCells}};
    // Cycling by the ink count gives every count from 1 to 12 a case, spreads the coordinate kinds
    // evenly and varies the grid from 3 to 7 points.
    for (int inks = 1; inks <= 12; ++inks) cases.push_back({3 + inks % 5, inks, 32, static_cast<Coords>(inks % 3)});
    int32_t pos[2][64];
    ASSERT_EQ(ZRKGetRebuildGridPos(pos[0], 32, 3), 0);
    ASSERT_EQ(ZRKGetRebuildGridPos(pos[1], 64, 3), 0);
    const DbgModel model(220, 110);
    uint32_t dec[256], enc[257];
    ASSERT_EQ(ZRKGetDbgDecTable(dec, 220, 110), 0);
    ASSERT_EQ(ZRKGetDbgEncTable(enc, 220, 110), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "grid " << c.grid << ", " << c.inks << " inks, count " << c.count
                                        << ", coordinates " << c.coords);
        // The comparison serves as the index: row 0 holds the 32-point positions, row 1 the
        // 64-point ones.
        const int32_t *rebuildPos = pos[c.count == 64];
        RandomLut lut(c.grid, 3, c.inks, static_cast<unsigned>(c.grid * 13 + c.inks));
        std::mt19937 rng(static_cast<unsigned>(c.inks * 5 + c.grid));
        std::vector<int32_t> coord;
        if (c.coords == FromPositions) {
            coord = CoordModel(lut.pos);
        } else if (c.coords == OnRebuildPoints) {
            // Source points at every other rebuild position: half the nodes on grid points.
            std::vector<int32_t> p;
            for (int i = 0; i < c.grid - 1; ++i) p.push_back(rebuildPos[2 * i]);
            p.push_back(255);
            coord = CoordModel(p);
        } else {
            coord.resize(256);
            for (auto &v : coord) {
                const int32_t r = static_cast<int32_t>(rng() % 8);
                const int32_t cell = static_cast<int32_t>(rng() % static_cast<uint32_t>(c.grid));
                // One draw in eight gives the top coordinate and one in eight a fraction of 0. A
                // drawn cell of grid - 1 plus a fraction would pass the top, so the next line caps
                // it; a coordinate beyond the grid makes the rebuild fail.
                v = r == 0 ? (c.grid - 1) * 128 : cell * 128 + (r == 1 ? 0 : static_cast<int32_t>(rng() % 128));
                if (v > (c.grid - 1) * 128) v = (c.grid - 1) * 128;
            }
        }
        const int words = (c.inks + 3) / 4;
        const size_t nodes = static_cast<size_t>(c.count) * c.count * c.count;
        std::vector<uint32_t> forms[2];
        for (int f = 0; f < 2; ++f) {
            qr::SetCpuVectorLevelForTests(f == 0 ? qr::VectorLevel::Scalar : qr::VectorLevel::Avx2);
            uint32_t *table = ZRKRebuildLut(&lut.src, nullptr, dec, enc, coord.data(), c.count, mgr_, nullptr);
            // The override is dropped before the assertion, because a failed ASSERT leaves the
            // test at once and would carry the forced level into later tests.
            qr::ResetCpuVectorLevelForTests();
            ASSERT_NE(table, nullptr);
            forms[f].assign(table, table + nodes * words);
            ZRKFreeMem(mgr_, table);
        }
        // Whole rows of the last axis (the vector form's lanes), on a spread of the other two.
        for (int i1 = 0; i1 < c.count; ++i1)
            for (int i2 = 0; i2 < c.count; ++i2) {
                // Checks about one row in seven, plus the rows where either index is the last,
                // which lie on the top of the grid. The other rows are covered only by comparing
                // the two forms below.
                if ((i1 + 2 * i2) % 7 != 0 && i1 != c.count - 1 && i2 != c.count - 1) continue;
                for (int i3 = 0; i3 < c.count; ++i3) {
                    const int idx[3] = {i1, i2, i3};
                    const size_t at = ((static_cast<size_t>(i1) * c.count + i2) * c.count + i3) * words;
                    for (int p = 0; p < c.inks; ++p) {
                        const uint8_t want = ModelNode3D(lut, model, coord.data(), rebuildPos, idx, p);
                        ASSERT_EQ(PackedInk(&forms[0][at], p), want) << "scalar " << i1 << "," << i2 << "," << i3;
                        ASSERT_EQ(PackedInk(&forms[1][at], p), want) << "vector " << i1 << "," << i2 << "," << i3;
                    }
                    // Unused bytes of the last word must be zero. The scalar form is held to the
                    // same by the whole-table comparison.
                    for (int p = c.inks; p < words * 4; ++p) ASSERT_EQ(PackedInk(&forms[1][at], p), 0);
                }
            }
        EXPECT_EQ(forms[0], forms[1]);
    }
}

// Decoded values beyond the vector form's 16-bit sums leave the rebuild to the scalar form.
TEST_F(ZrkLutRebuildTest, Rebuild3DWideDecodedValuesTakeTheScalarForm)
{
    RandomLut lut(5, 3, 7, 11);
    const std::vector<int32_t> coord = CoordModel(lut.pos);
    uint32_t dec[256], enc[257];
    ASSERT_EQ(ZRKGetDbgDecTable(dec, 180, 100), 0);
    ASSERT_EQ(ZRKGetDbgEncTable(enc, 180, 100), 0);
    // A vector form truncating these to 16 bits would differ from the scalar form.
    for (int k = 128; k < 256; ++k) dec[k] = 60000 + 100 * static_cast<uint32_t>(k);
    qr::SetCpuVectorLevelForTests(qr::VectorLevel::Scalar);
    uint32_t *scalar = ZRKRebuildLut(&lut.src, nullptr, dec, enc, coord.data(), 32, mgr_, nullptr);
    qr::ResetCpuVectorLevelForTests();
    ASSERT_NE(scalar, nullptr);
    // This call runs at the level the processor selects by itself, so on a machine with the vector
    // form it is the call that must step back to the scalar one.
    uint32_t *table = ZRKRebuildLut(&lut.src, nullptr, dec, enc, coord.data(), 32, mgr_, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(std::equal(table, table + 32 * 32 * 32 * 2, scalar));
    ZRKFreeMem(mgr_, table);
    ZRKFreeMem(mgr_, scalar);
}

TEST_F(ZrkLutRebuildTest, RefusedInputs)
{
    RandomLut lut(5, 3, 4, 1);
    const std::vector<int32_t> coord = CoordModel(lut.pos);
    uint32_t dec[256], enc[257];
    ASSERT_EQ(ZRKGetDbgDecTable(dec, 100, 100), 0);
    ASSERT_EQ(ZRKGetDbgEncTable(enc, 100, 100), 0);
    EXPECT_EQ(ZRKRebuildLut(nullptr, nullptr, dec, enc, coord.data(), 64, mgr_, nullptr), nullptr);
    EXPECT_EQ(ZRKRebuildLut(&lut.src, nullptr, nullptr, enc, coord.data(), 64, mgr_, nullptr), nullptr);
    EXPECT_EQ(ZRKRebuildLut(&lut.src, nullptr, dec, enc, coord.data(), 48, mgr_, nullptr), nullptr);
    // The copy shares the source nodes and differs only in its grid count.
    ZRKLutSrcInfo one = lut.src;
    one.grid = 1; // one point cannot be interpolated
    EXPECT_EQ(ZRKRebuildLut(&one, nullptr, dec, enc, coord.data(), 64, mgr_, nullptr), nullptr);
    // A coordinate table of a larger grid would index past the source nodes.
    std::vector<int32_t> wide = coord;
    // On a grid of 5 the highest valid coordinate is 4 x 128 = 512, and this one is 1152.
    wide[255] = 9 * 128;
    EXPECT_EQ(ZRKRebuildLut(&lut.src, nullptr, dec, enc, wide.data(), 64, mgr_, nullptr), nullptr);
    uint8_t out[4];
    EXPECT_EQ(ZRK8PRCL2LutInterpolate3D(out, 0, 0, 256, dec, enc, nullptr, 64, 4, coord.data()), 1);
    const uint32_t *table = ZRKRebuildLut(&lut.src, nullptr, dec, enc, coord.data(), 32, mgr_, nullptr);
    ASSERT_NE(table, nullptr);
    // The table is valid this time, so level 256 is what gets the query refused: the coordinate
    // table ends at 255.
    EXPECT_EQ(ZRK8PRCL2LutInterpolate3D(out, 0, 0, 256, dec, enc, table, 32, 4, coord.data()), 1);
    // A table taken as 4 points per axis allows coordinates up to 384, and level 255 maps to 1152
    // here.
    EXPECT_EQ(ZRK8PRCL2LutInterpolate3D(out, 0, 0, 255, dec, enc, table, 4, 4, wide.data()), 1);
    EXPECT_EQ(ZRK8PRCL2LutInterpolate4D(out, -1, 0, 0, 0, dec, enc, table, 5, 4, coord.data()), 1);
}

} // namespace
