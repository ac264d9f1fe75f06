// Pattern dither worked by hand on LUTs whose nodes tell their own coordinates (ink 0 is the node
// number of channel 0, ink 2 that of channel 2): the offsets of the second lookups of one call, and
// single blocks whose values are typed in from the description.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "colour/intermediate_data.h"
#include "colour/lut3d_kernels.h"
#include "colour/lut4d_kernels.h"
#include "colour/lut_pd_kernels.h"
#include "support/lut3d_fixture.h"
#include "support/lut4d_fixture.h"
#include "tests/colour/lut_walk_harness.h"

namespace {

using namespace qrtest;
using namespace lutwalk;

// A 4-ink coordinate LUT of C channels with every level on a node, fraction 0.
template <int C>
ZRKPRCL2LutColorData CoordinateLut()
{
    if constexpr (C == 3) {
        static Lut3DFixture lut(4, CoordinateInk, FlatPreTable);
        return *lut.record();
    } else {
        static Lut4DFixture lut(4, CoordinateInk4D, [](int level) { return static_cast<uint32_t>(level / 8) << 8; });
        return *lut.record();
    }
}

uint32_t Coordinate(int node, int fraction)
{
    return static_cast<uint32_t>(node << 8 | fraction);
}

template <int C>
PixelOf<C> Px(int level0, int level1, int level2, uint8_t attr = 0)
{
    PixelOf<C> p{};
    p.level[0] = level0;
    p.level[1] = level1;
    p.level[2] = level2;
    if (C == 4) p.level[3] = 104;
    p.attr = attr;
    return p;
}

// One call of a 4-ink kernel on identical lines, 8-bit planes, pixel step 1, at scale 1; user-colour
// kernels get an empty table (no pixel here is a user pixel).
template <int C>
std::unique_ptr<Buffer> Convert(ZRKColorConvertKernel kernel, const ZRKPRCL2LutColorData *lut0,
                                const ZRKPRCL2LutColorData *lut1, const std::vector<PixelOf<C>> &line, uint32_t seed)
{
    InputOf<C> in;
    in.line[0] = in.line[1] = line;
    std::mt19937 rng(1);
    PlanesOf<C> planes(in, {1, 1, 1}, rng);
    auto buf = std::make_unique<Buffer>(4, static_cast<int>(line.size()) + 1, false);
    const ZRKPRCL2LutColorData *pair[2] = {lut0, lut1};
    static const std::vector<uint32_t> kNoUserColours(256, 0);
    planes.Call(kernel, pair, kNoUserColours.data(), buf->get(), seed, 1, 0, static_cast<int32_t>(line.size()));
    return buf;
}

// Run n is two blocks of one colour whose channel-0 level lies on node 10 at fraction 256 - o_n, so
// ink 0 of the second lookup moves to node 11 exactly when its offset is at least o_n, and whose
// channel-2 level lies at fraction 255 - o_n, so ink 2 would move with o_n + 1. The second block
// of a run takes the first one's values and uses no offset.
template <int C>
void ExpectOffsets(ZRKColorConvertKernel kernel, const std::vector<uint32_t> &offsets)
{
    ZRKPRCL2LutColorData lut = CoordinateLut<C>();
    lut.pattern_dither_upper[0] = lut.pattern_dither_upper[2] = 255;
    std::vector<PixelOf<C>> line;
    for (size_t n = 0; n < offsets.size(); ++n) {
        const int o = static_cast<int>(offsets[n]);
        const int level0 = 10 + 2 * static_cast<int>(n), level2 = level0 + 1;
        lut.pre_table[level0] = Coordinate(10, o > 0 ? 256 - o : 0);
        lut.pre_table[level2] = Coordinate(10, 255 - o);
        line.insert(line.end(), 4, Px<C>(level0, 200, level2));
    }
    const auto buf = Convert<C>(kernel, &lut, &lut, line, 0x5EED1234);
    for (size_t n = 0; n < offsets.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "second lookup " << n << ", offset " << offsets[n]);
        for (int j = 4 * static_cast<int>(n); j < 4 * static_cast<int>(n) + 4; ++j) {
            EXPECT_EQ(buf->Line(0, 1)[j], offsets[n] > 0 ? 11 : 10) << j;
            EXPECT_EQ(buf->Line(2, 1)[j], 10) << j;
        }
    }
}

TEST(PdOffsets, ThreeDHalvesFrom0xC0)
{
    const std::vector<uint32_t> kOffsets = {96, 48, 24, 12, 6, 3, 1, 0, 0, 0};
    ExpectOffsets<3>(ZRKColorConvert3D4CPdNormal, kOffsets);
    ExpectOffsets<3>(ZRKColorConvert3D4CUserPdNormal, kOffsets);
}

TEST(PdOffsets, FourDQuartersFrom0x40)
{
    const std::vector<uint32_t> kOffsets = {16, 4, 1, 0, 0, 0};
    ExpectOffsets<4>(ZRKColorConvert4D4CPdNormal, kOffsets);
    ExpectOffsets<4>(ZRKColorConvert4D4CUserPdNormal, kOffsets);
}

// One block of four equal pixels, seed 0: random offset 0 and no rounding. 3D: every channel at
// fraction 200, so the random pair (offsets 0 and 128) averages node n and n + 1 down to n and the
// second lookup (96 and 224) gives n + 1. 4D: fraction 245, the random quad (0, 64, 128, 192) gives
// (4n + 3) >> 2 = n and the second quad (16, 80, 144, 208) n + 1. Channel 0 on node 10 (level
// 100) or 0 (level 103), channel 1 on node 5, channel 2 on node 20.
struct WorkedBlock {
    const char *what;
    int level0;
    uint8_t attr;
    int32_t upper0[2], upper1[2]; // inks 0 and 2 of LUT 0 and of LUT 1
    int ink0, ink1, ink2;
};

const WorkedBlock kWorked[] = {
    {"values at their upper values pass", 100, 0, {10, 20}, {0, 0}, 11, 5, 21},
    {"ink 0 one above its upper value", 100, 0, {9, 20}, {0, 0}, 10, 5, 21},
    {"ink 2 one above its upper value", 100, 0, {10, 19}, {0, 0}, 11, 5, 20},
    {"upper values 0 switch it off", 100, 0, {0, 0}, {255, 255}, 10, 5, 20},
    {"a negative upper value compares unsigned", 100, 0, {-1, 0}, {0, 0}, 11, 5, 20},
    {"an ink value of 0 never passes", 103, 0, {255, 255}, {0, 0}, 0, 5, 21},
    {"class 1 takes LUT 1's upper values", 100, 1, {255, 255}, {0, 0}, 10, 5, 20},
    {"class 1 with LUT 1 open", 100, 1, {0, 0}, {255, 255}, 11, 5, 21},
    {"attribute 3 is class 0", 100, 3, {0, 0}, {255, 255}, 10, 5, 20},
};

template <int C>
void ExpectWorkedBlocks(ZRKColorConvertKernel pd, ZRKColorConvertKernel base, int fraction)
{
    for (const WorkedBlock &w : kWorked) {
        SCOPED_TRACE(w.what);
        ZRKPRCL2LutColorData lut[2] = {CoordinateLut<C>(), CoordinateLut<C>()};
        for (ZRKPRCL2LutColorData &l : lut) {
            l.pre_table[100] = Coordinate(10, fraction);
            l.pre_table[101] = Coordinate(5, fraction);
            l.pre_table[102] = Coordinate(20, fraction);
            l.pre_table[103] = Coordinate(0, fraction);
            l.pre_table[104] = Coordinate(7, fraction);
        }
        for (int i = 0; i < 2; ++i) {
            lut[0].pattern_dither_upper[2 * i] = w.upper0[i];
            lut[1].pattern_dither_upper[2 * i] = w.upper1[i];
        }
        const std::vector<PixelOf<C>> block(2, Px<C>(w.level0, 101, 102, w.attr));
        const auto out = Convert<C>(pd, &lut[0], &lut[1], block, 0);
        const auto plain = Convert<C>(base, &lut[0], &lut[1], block, 0);
        for (int l = 0; l < 2; ++l)
            for (int j = 0; j < 2; ++j) {
                EXPECT_EQ(out->Line(0, l)[j], w.ink0);
                EXPECT_EQ(out->Line(1, l)[j], w.ink1);
                EXPECT_EQ(out->Line(2, l)[j], w.ink2);
                EXPECT_EQ(out->Line(3, l)[j], plain->Line(3, l)[j]); // ink 3 keeps the random value
            }
    }
}

TEST(PdWorkedBlocks, ThreeD)
{
    ExpectWorkedBlocks<3>(ZRKColorConvert3D4CPdNormal, ZRKColorConvert3D4CNormal, 200);
}

TEST(PdWorkedBlocks, FourD)
{
    ExpectWorkedBlocks<4>(ZRKColorConvert4D4CPdNormal, ZRKColorConvert4D4CNormal, 245);
}

} // namespace
