// Seeded comparison of the Normal 3D LUT kernels and of the direct copy with plain models of the
// two conversions. The models work on the logical pixels (levels, attribute bytes, ink values) and
// on a byte image of the ink-quantity buffer, one ink at a time and without lane arithmetic, so
// they share no code with the kernels. Every case compares the whole buffer block, so a write to a
// column, line or ink that the call does not own shows up as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "colour/color_cvt_controller.h"
#include "colour/intermediate_data.h"
#include "colour/lut3d_kernels.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"

namespace {

using namespace qrtest;

// The C++ standard fixes the mt19937 sequence, and reducing it with % instead of a library
// distribution keeps the cases the same across standard libraries.
class Rng {
public:
    explicit Rng(uint32_t seed) : gen_(seed) {}
    uint32_t Word() { return static_cast<uint32_t>(gen_()); }
    // n must be positive. The result runs from 0 to n - 1, whereas Between includes both its ends.
    int Below(int n) { return static_cast<int>(Word() % static_cast<uint32_t>(n)); }
    int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T, size_t K>
    T Pick(const T (&from)[K])
    {
        return from[Below(static_cast<int>(K))];
    }

private:
    std::mt19937 gen_;
};

int Clamp(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
int Abs(int v)
{
    return v < 0 ? -v : v;
}

// The byte image of an ink-quantity buffer: ink k line l at element (2k + l) x lineWidth, the two
// attribute lines after the ink lines; under vertical expansion line 1 is line 0.
struct BufferImage {
    // lineWidth counts elements, so ink offsets are multiplied by elementSize to get bytes.
    int inks = 0, lineWidth = 0, elementSize = 1;
    bool intent = false, vExpansion = false;
    std::vector<uint8_t> bytes;

    uint8_t *InkElement(int k, int line, int col)
    {
        const int l = vExpansion ? 0 : line;
        return &bytes[(static_cast<size_t>(2 * k + l) * lineWidth + col) * elementSize];
    }
    // Attribute lines use one byte per column whatever the ink element size. With 4 inks, 16
    // columns and 2-byte elements they start at bytes 2 x 4 x 16 x 2 = 256 and 256 + 16 = 272.
    uint8_t *IntentByte(int line, int col)
    {
        const int l = vExpansion ? 0 : line;
        return &bytes[static_cast<size_t>(2 * inks) * lineWidth * elementSize + static_cast<size_t>(l) * lineWidth +
                      col];
    }
};

// Room for the attribute lines is reserved at the full element size although they use one byte per
// column. For 4 inks, 16 columns and 2-byte elements the block has 16 x 2 x 5 x 2 = 320 bytes, of
// which the last 32 must keep their fill.
size_t BlockBytes(int inks, int lineWidth, int elementSize, bool intent)
{
    return static_cast<size_t>(lineWidth) * elementSize * (inks + (intent ? 1 : 0)) * 2;
}

// ---------------------------------------------------------------------------------------------
// Normal 3D LUT conversion

// A LUT record with random nodes (unused packing bytes 0) and a random pre-table whose fractions
// are mostly not 0: sorted grid coordinates, level 255 on node 63 with fraction 0.
struct RandomLut {
    // The record's node_table points into this vector, so it must not be resized once the record
    // is set up.
    std::vector<uint32_t> nodes;
    ZRKPRCL2LutColorData record{};
};

std::unique_ptr<RandomLut> MakeRandomLut(int inks, Rng &rng)
{
    auto lut = std::make_unique<RandomLut>();
    // Four inks share a 32-bit word: 5 inks need 2 words per node and 12 need 3.
    const int words = (inks + 3) / 4;
    uint32_t mask[3];
    for (int w = 0; w < words; ++w) {
        const int inWord = inks - 4 * w < 4 ? inks - 4 * w : 4;
        // Inks fill a word in the byte order 0, 2, 1, 3, so a word with two inks keeps 0x00FF00FF.
        // For 6 inks word 0 is full and word 1 has that mask.
        constexpr uint32_t kByMask[5] = {0, 0x000000FF, 0x00FF00FF, 0x00FFFFFF, 0xFFFFFFFF};
        mask[w] = kByMask[inWord];
    }
    lut->nodes.resize(static_cast<size_t>(64 * 64 * 64) * words);
    for (size_t i = 0; i < lut->nodes.size(); ++i) lut->nodes[i] = rng.Word() & mask[i % words];
    lut->record.node_table = lut->nodes.data();
    std::vector<uint32_t> pre(256);
    // Entries stop at 63 x 256 = 16128. With 255, the largest amount the lookups add, the sum
    // 16383 still shifts down to node 63.
    for (uint32_t &p : pre) p = rng.Word() % (63 * 256 + 1);
    std::sort(pre.begin(), pre.end());
    pre[255] = 63u << 8;
    for (int y = 0; y < 256; ++y) lut->record.pre_table[y] = pre[y];
    return lut;
}

// Ink k of a node: byte of word k / 4 at shift 0, 16, 8 or 24 for k % 4 = 0, 1, 2, 3.
int NodeInk(const ZRKPRCL2LutColorData &lut, int inks, const int q[3], int k)
{
    // The third coordinate runs fastest. Node (25, 10, 50) is number 25 x 4096 + 10 x 64 + 50 =
    // 103090; with 6 inks, ink 5 of it is in word 103090 x 2 + 1 at shift 16.
    const size_t number = static_cast<size_t>(q[0]) * 4096 + static_cast<size_t>(q[1]) * 64 + q[2];
    const uint32_t word = lut.node_table[number * ((inks + 3) / 4) + k / 4];
    constexpr int kShift[4] = {0, 16, 8, 24};
    return static_cast<int>((word >> kShift[k % 4]) & 0xFF);
}

struct Pixel {
    int level[3];
    int attr;
};

// One call of a Normal kernel: the logical pixels, and the memory laid out the way the call sees it.
struct NormalCall {
    // pixelStep counts samples and attrStep bytes, with attrStep 0 for no attribute plane. startX
    // and endX are source pixels, end exclusive.
    int scale = 1, elementSize = 1, pixelStep = 1, attrStep = 0, startX = 0, endX = 0;
    bool identical = false, intent = false;
    uint32_t seed = 0;
    std::vector<Pixel> line[2]; // source pixels 0 .. endX - 1

    std::vector<uint8_t> planeBytes[2][3];
    std::vector<uint8_t> attrBytes[2];
};

// What the model counts, so the test can tell that the random inputs reached every path.
struct Paths {
    int perPixel = 0, averaged = 0, smoothed = 0, classBreak = 0, lutOneAveraged = 0, flippedOffset = 0, lastSingle = 0;
};

// Only the low two bits count: 5 and 0xFD are class 1, 3 and 0x80 are class 0. The class is the
// index into the LUT pair.
int Class(int attr)
{
    return (attr & 3) == 1 ? 1 : 0;
}

// The Normal conversion of one call into the byte image; returns the kernel's result.
uint32_t ModelNormal(int inks, const ZRKPRCL2LutColorData *const luts[2], const NormalCall &call, BufferImage &img,
                     int &areaStart, int &areaEnd, Paths &paths)
{
    const int s = call.scale;
    const uint32_t *pre = luts[0]->pre_table;
    areaStart = s * call.startX;
    areaEnd = s * call.endX;
    // An empty area returns before the generator is touched; the fixed result depends only on the
    // scale.
    if (areaStart >= areaEnd) return s == 1 ? 2 : 1;

    uint32_t state = call.seed;
    // An area can begin on a column with bit 1 set, where no earlier block has supplied an offset,
    // so the seed's own offset is remembered from the start.
    int remembered = static_cast<int>((call.seed >> 24) & 0xFE);
    bool prevAveraged = false;
    int prevClass = 0, prevLevel[3] = {}, prevInk[12] = {};
    const bool intentLines = call.intent;

    for (int i = areaStart; i < areaEnd; i += 2) {
        int e;
        // Offsets come in pairs. A column with bit 1 clear takes the top byte of the state without
        // its low bit, and the following block takes the same value with the top bit flipped, so
        // 232 is followed by 104. The absolute column decides, not the position within the area.
        if ((i & 2) == 0) {
            e = static_cast<int>((state >> 24) & 0xFE);
            remembered = e;
        } else {
            e = remembered ^ 0x80;
            if (i == areaStart) ++paths.flippedOffset;
        }
        const int p = i / s;
        // Above scale 1 the area bounds are even and both columns of a block fall in one source
        // pixel: at scale 4 column 6 gives 6 / 4 = 7 / 4 = 1. At scale 1 they are two pixels,
        // except for a last column without a partner, where the pixel is repeated instead of
        // reading past endX.
        const bool onePixel = (i + 1) / s == p || i == areaEnd - 1;
        if (i == areaEnd - 1) ++paths.lastSingle;
        const int q = onePixel ? p : p + 1;
        const Pixel px[4] = {call.line[0][p], call.line[0][q], call.line[1][p], call.line[1][q]};
        int cls[4];
        for (int j = 0; j < 4; ++j) cls[j] = Class(px[j].attr);

        bool uniform = true;
        if (onePixel) {
            for (int c = 0; c < 3; ++c) uniform = uniform && Abs(px[0].level[c] - px[2].level[c]) <= 25;
            uniform = uniform && cls[0] == cls[2];
        } else {
            // The two left pixels are not compared with each other, so in a uniform block they may
            // differ by up to 50, 25 on each side of the top right pixel.
            for (int c = 0; c < 3; ++c) {
                const int a = px[0].level[c], b = px[1].level[c], cc = px[2].level[c], d = px[3].level[c];
                uniform = uniform && Abs(a - d) <= 25 && Abs(b - a) <= 25 && Abs(b - cc) <= 25;
            }
            uniform = uniform && cls[0] == cls[1] && cls[0] == cls[2] && cls[0] == cls[3];
        }

        int value[4][12];
        if (!uniform) {
            ++paths.perPixel;
            for (int j = 0; j < 4; ++j) {
                int qc[3];
                // Fraction plus offset decides whether a level moves up a node: entry 18 x 256 +
                // 144 stays on node 18 with offset 104, a sum of 248, and moves to 19 with offset
                // 128, a sum of 272.
                for (int c = 0; c < 3; ++c) qc[c] = static_cast<int>((pre[px[j].level[c]] + e) >> 8);
                for (int k = 0; k < inks; ++k) value[j][k] = NodeInk(*luts[cls[j]], inks, qc, k);
            }
            // The next averaged block starts a new run and is not smoothed.
            prevAveraged = false;
        } else {
            ++paths.averaged;
            if (cls[0] == 1) ++paths.lutOneAveraged;
            // The rounding terms come from the same state: bits 23 and 24 for the mean, 22 for the
            // two-node average and 20 for smoothing. Bit 24 is the one that the mask 0xFE drops,
            // so none of them shares a bit with the offset.
            const int r = static_cast<int>((state >> 23) & 3);
            const int t = static_cast<int>((state >> 22) & 1);
            const int h = static_cast<int>((state >> 20) & 1);
            int qv[3], qw[3];
            for (int c = 0; c < 3; ++c) {
                // At most (4 x 255 + 3) >> 2 = 255, so the mean stays within the pre-table.
                const int mean = (px[0].level[c] + px[1].level[c] + px[2].level[c] + px[3].level[c] + r) >> 2;
                // The two lookups are half a node apart, and even 127 + 128 = 255 adds less than a
                // whole node. An entry with fraction 144 and offset 104 gives 144 + 52 = 196 and
                // 324, so the node and its upper neighbour are averaged.
                qv[c] = static_cast<int>((pre[mean] + e / 2) >> 8);
                qw[c] = static_cast<int>((pre[mean] + e / 2 + 128) >> 8);
            }
            int ink[12];
            for (int k = 0; k < inks; ++k)
                ink[k] = (NodeInk(*luts[cls[0]], inks, qv, k) + NodeInk(*luts[cls[0]], inks, qw, k) + t) >> 1;
            // The top left source pixels of the two blocks are compared, not their means. Before
            // the first averaged block prevLevel holds zeros, which prevAveraged keeps from being
            // used.
            const bool near = Abs(px[0].level[0] - prevLevel[0]) <= 8 && Abs(px[0].level[1] - prevLevel[1]) <= 8 &&
                              Abs(px[0].level[2] - prevLevel[2]) <= 20;
            if (prevAveraged && near && cls[0] == prevClass) {
                ++paths.smoothed;
                // The smoothed value is what the next block sees as previous, so a run carries its
                // history: inks 25, 27, 27 with h = 0 come out as 25, 26, 26.
                for (int k = 0; k < inks; ++k) ink[k] = (prevInk[k] + ink[k] + h) >> 1;
            } else if (prevAveraged && near) {
                // Counts the blocks that only a change of class kept from being smoothed.
                ++paths.classBreak;
            }
            for (int k = 0; k < inks; ++k) prevInk[k] = ink[k];
            for (int c = 0; c < 3; ++c) prevLevel[c] = px[0].level[c];
            prevClass = cls[0];
            prevAveraged = true;
            for (int j = 0; j < 4; ++j)
                for (int k = 0; k < inks; ++k) value[j][k] = ink[k];
        }

        for (int k = 0; k < inks; ++k) {
            *img.InkElement(k, 0, i) = static_cast<uint8_t>(value[0][k]);
            *img.InkElement(k, 0, i + 1) = static_cast<uint8_t>(value[1][k]);
            *img.InkElement(k, 1, i) = static_cast<uint8_t>(value[2][k]);
            *img.InkElement(k, 1, i + 1) = static_cast<uint8_t>(value[3][k]);
        }
        if (intentLines) {
            *img.IntentByte(0, i) = static_cast<uint8_t>(px[0].attr);
            *img.IntentByte(0, i + 1) = static_cast<uint8_t>(px[1].attr);
            *img.IntentByte(1, i) = static_cast<uint8_t>(px[2].attr);
            *img.IntentByte(1, i + 1) = static_cast<uint8_t>(px[3].attr);
        }
        // One step per block, whether or not its rounding bits were used, so 5 columns take 3
        // steps.
        state = state * 69069u + 62003u;
    }
    return state;
}

// Several values have higher bits set, so a kernel that tested the whole byte instead of the low
// two bits would pick the wrong LUT.
constexpr int kClass0Attr[] = {0, 2, 3, 4, 6, 7, 0x80, 0xFF};
constexpr int kClass1Attr[] = {1, 5, 9, 0x0D, 0x41, 0xFD};

// Lines that wander slowly with jumps, a second line near the first (sometimes 25 or 26 apart,
// sometimes unrelated), and runs of one attribute class, so that blocks are uniform, smoothed,
// broken and per pixel in turn.
void FillPixels(NormalCall &call, Rng &rng)
{
    const bool attrPlane = call.attrStep != 0;
    // Braced initialisers are evaluated left to right, so the three draws have a fixed order and
    // do not depend on the compiler.
    Pixel cur{{rng.Below(256), rng.Below(256), rng.Below(256)}, 0};
    int cls = 0;
    for (int l = 0; l < 2; ++l) call.line[l].assign(static_cast<size_t>(call.endX), Pixel{});
    for (int x = 0; x < call.endX; ++x) {
        // Drawn once per pixel: of 100 pixels about 15 repeat, 45 drift by up to 3, 28 move
        // further and 12 jump. The further moves reach just past the smoothing limits, 10 against
        // 8 for the first two channels and 22 against 20 for the third.
        const int move = rng.Below(100);
        for (int c = 0; c < 3; ++c) {
            if (move < 15) continue; // the same pixel again
            if (move < 60)
                cur.level[c] = Clamp(cur.level[c] + rng.Between(-3, 3));
            else if (move < 88)
                cur.level[c] = Clamp(cur.level[c] + (c == 2 ? rng.Between(-22, 22) : rng.Between(-10, 10)));
            else
                cur.level[c] = rng.Below(256);
        }
        if (rng.Chance(12)) cls ^= 1;
        cur.attr = attrPlane ? (cls ? rng.Pick(kClass1Attr) : rng.Pick(kClass0Attr)) : 0;
        call.line[0][static_cast<size_t>(x)] = cur;

        Pixel other = cur;
        // About 60 in 100 stay close, 25 land up to 27 away, on either side of the uniformity
        // bound of 25, and the rest are unrelated.
        const int kind = rng.Below(100);
        for (int c = 0; c < 3; ++c) {
            if (kind < 60)
                other.level[c] = Clamp(cur.level[c] + rng.Between(-3, 3));
            else if (kind < 85)
                other.level[c] = Clamp(cur.level[c] + rng.Between(-27, 27));
            else
                other.level[c] = rng.Below(256);
        }
        if (attrPlane) {
            const int otherCls = rng.Chance(85) ? cls : cls ^ 1;
            other.attr = otherCls ? rng.Pick(kClass1Attr) : rng.Pick(kClass0Attr);
        }
        call.line[1][static_cast<size_t>(x)] = call.identical ? cur : other;
    }
}

// Lays the pixels out as the call sees them: every plane pixelStep samples apart, 16-bit samples
// with a random low byte, attribute bytes attrStep apart; the gaps hold random bytes.
void LayOut(NormalCall &call, Rng &rng)
{
    // One pixel past endX is allocated and filled with random bytes, so a kernel that uses it is
    // likely to show a wrong ink. It also keeps the planes non-empty when endX is 0.
    const size_t planeSize = static_cast<size_t>(call.endX + 1) * call.pixelStep * call.elementSize;
    const size_t attrSize = static_cast<size_t>(call.endX + 1) * (call.attrStep ? call.attrStep : 1);
    for (int l = 0; l < 2; ++l) {
        for (int c = 0; c < 3; ++c) {
            std::vector<uint8_t> &bytes = call.planeBytes[l][c];
            bytes.resize(planeSize);
            for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng.Word());
            for (int x = 0; x < call.endX; ++x) {
                const size_t at = static_cast<size_t>(x) * call.pixelStep * call.elementSize;
                const int level = call.line[l][static_cast<size_t>(x)].level[c];
                if (call.elementSize == 1) {
                    bytes[at] = static_cast<uint8_t>(level);
                } else {
                    const uint16_t sample = static_cast<uint16_t>(level << 8 | rng.Below(256));
                    // memcpy stores the sample in machine byte order without treating the byte
                    // vector as 16-bit data.
                    std::memcpy(&bytes[at], &sample, sizeof sample);
                }
            }
        }
        call.attrBytes[l].resize(attrSize);
        for (uint8_t &b : call.attrBytes[l]) b = static_cast<uint8_t>(rng.Word());
        if (call.attrStep)
            for (int x = 0; x < call.endX; ++x)
                call.attrBytes[l][static_cast<size_t>(x) * call.attrStep] =
                    static_cast<uint8_t>(call.line[l][static_cast<size_t>(x)].attr);
    }
}

struct NormalKernel {
    int inks;
    ZRKColorConvertKernel kernel;
};

const NormalKernel kNormalKernels[] = {
    {1, ZRKColorConvert3D1CNormal}, {4, ZRKColorConvert3D4CNormal},   {5, ZRKColorConvert3D5CNormal},
    {6, ZRKColorConvert3D6CNormal}, {7, ZRKColorConvert3D7CNormal},   {8, ZRKColorConvert3D8CNormal},
    {9, ZRKColorConvert3D9CNormal}, {10, ZRKColorConvert3D10CNormal}, {12, ZRKColorConvert3D12CNormal},
};

// GoogleTest finds this overload through the argument's namespace and prints the ink count rather
// than the bytes of the struct.
void PrintTo(const NormalKernel &k, std::ostream *os)
{
    *os << k.inks << " inks";
}

class Lut3DNormalReference : public ::testing::TestWithParam<NormalKernel> {};

TEST_P(Lut3DNormalReference, MatchesTheModelOverRandomCalls)
{
    const int inks = GetParam().inks;
    const ZRKColorConvertKernel kernel = GetParam().kernel;
    // Each ink count has its own seed, so a failing case repeats even when its instance runs
    // alone.
    Rng rng(0x5EED0000u + static_cast<uint32_t>(inks));
    const std::unique_ptr<RandomLut> lut0 = MakeRandomLut(inks, rng), lut1 = MakeRandomLut(inks, rng);
    const ZRKPRCL2LutColorData *const pair[2] = {&lut0->record, &lut1->record};
    // Most entries must have a fraction, or the offset would rarely change a node and its handling
    // would go unchecked.
    int fractions = 0;
    for (uint32_t p : lut0->record.pre_table) fractions += (p & 0xFF) != 0;
    ASSERT_GT(fractions, 200);

    constexpr int kScales[] = {1, 2, 4, 8};
    constexpr int kPixelSteps[] = {1, 2, 3, 4, 5};
    constexpr int kAttrSteps[] = {0, 1, 2, 3, 4};
    Paths paths;
    for (int n = 0; n < 96; ++n) {
        NormalCall call;
        // The scale changes with each case and the element size every four, so the 96 cases hold
        // each of the 8 combinations 12 times.
        call.scale = kScales[n % 4];
        call.elementSize = 1 + (n / 4) % 2;
        call.pixelStep = rng.Pick(kPixelSteps);
        call.attrStep = rng.Pick(kAttrSteps);
        call.intent = call.attrStep != 0 ? rng.Chance(80) : rng.Chance(30);
        // Identical lines reach a Normal kernel at scale 1 only, under the buffer's expansion flag.
        call.identical = call.scale == 1 && rng.Chance(25);
        // Odd starts are favoured. At scale 2 startX 1 begins the area on column 2, whose bit 1 is
        // set, and so reaches the flipped offset of a first block.
        call.startX = rng.Chance(60) ? 2 * rng.Below(10) + 1 : 2 * rng.Below(10);
        call.endX = call.startX + (rng.Chance(4) ? 0 : rng.Between(1, 40));
        call.seed = rng.Word();
        FillPixels(call, rng);
        LayOut(call, rng);
        const std::string where = "case " + std::to_string(n) + " scale " + std::to_string(call.scale) + " element " +
                                  std::to_string(call.elementSize) + " pixelStep " + std::to_string(call.pixelStep) +
                                  " attrStep " + std::to_string(call.attrStep) + " start " +
                                  std::to_string(call.startX) + " end " + std::to_string(call.endX) +
                                  (call.identical ? " identical" : "");

        ColourMem mem;
        const int32_t off[12] = {};
        // Creation refuses width 0, which an empty call at startX 0 would ask for.
        const int width = call.endX * call.scale > 0 ? call.endX * call.scale : 1;
        ZRKIntermediateData *buf = ZRKCreateIntermediateData(inks, width, 1, call.intent ? 1 : 0, off, -1, mem);
        ASSERT_NE(buf, nullptr);
        BufferImage img;
        img.inks = inks;
        // The buffer's rounding worked out again, so that the image has the same layout: width 8
        // gives (8 + 8) / 8 * 8 = 16.
        img.lineWidth = (width + 8) / 8 * 8;
        img.intent = call.intent;
        img.vExpansion = call.identical;
        ASSERT_EQ(buf->lineWidth, img.lineWidth);
        img.bytes.resize(BlockBytes(inks, img.lineWidth, 1, call.intent));
        // Buffer and image start with the same random bytes, so a byte that the model does not
        // write must keep its value in the buffer too.
        for (uint8_t &b : img.bytes) b = static_cast<uint8_t>(rng.Word());
        std::memcpy(buf->data, img.bytes.data(), img.bytes.size());
        // A leftover area, which the kernel must replace even when the call is empty.
        ZRKSetWritingArea(buf, 0, 1);
        ZRKSetVExpansion(buf, call.identical ? 1 : 0);

        const uint8_t *planes[6];
        for (int l = 0; l < 2; ++l)
            for (int c = 0; c < 3; ++c) planes[3 * l + c] = call.planeBytes[call.identical ? 0 : l][c].data();
        const uint8_t zero = 0;
        const uint8_t *attrs[2] = {&zero, &zero};
        if (call.attrStep) {
            attrs[0] = call.attrBytes[0].data();
            attrs[1] = call.attrBytes[call.identical ? 0 : 1].data();
        }
        const uint8_t **holder = planes;
        const int32_t result = kernel(pair, nullptr, buf, call.seed, call.pixelStep, call.elementSize, call.scale,
                                      &holder, attrs, call.attrStep, call.startX, call.endX);

        int areaStart = 0, areaEnd = 0;
        const uint32_t expected = ModelNormal(inks, pair, call, img, areaStart, areaEnd, paths);
        EXPECT_EQ(static_cast<uint32_t>(result), expected) << where;
        int32_t start = -1, count = -1;
        ZRKGetWrittenArea(buf, &start, &count);
        EXPECT_EQ(start, areaStart) << where;
        EXPECT_EQ(count, areaEnd - areaStart) << where;
        const std::vector<uint8_t> got(buf->data, buf->data + img.bytes.size());
        // A mismatch ends this ink count at once, since later cases would add little but output.
        ASSERT_EQ(got, img.bytes) << where;
    }
    // The random calls reached every path of the conversion.
    EXPECT_GT(paths.perPixel, 0);
    EXPECT_GT(paths.averaged, 0);
    EXPECT_GT(paths.smoothed, 0);
    EXPECT_GT(paths.classBreak, 0);
    EXPECT_GT(paths.lutOneAveraged, 0);
    EXPECT_GT(paths.flippedOffset, 0);
    EXPECT_GT(paths.lastSingle, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryInkCount, Lut3DNormalReference, ::testing::ValuesIn(kNormalKernels),
                         [](const ::testing::TestParamInfo<NormalKernel> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the count follows without a space.
                             return "Inks" + std::to_string(info.param.inks);
                         });

// ---------------------------------------------------------------------------------------------
// Direct copy

struct DirectCall {
    int inks = 1, docType = 0, scale = 1, elementSize = 1, pixelStep = 1, attrStep = 0, maxWidth = 0;
    int startX = 0, width = 0, lineCount = 2, lineNumber = 0;
    int32_t off[12] = {};
    // Per given line: the ink planes (null: not given) and the attribute line.
    std::vector<uint8_t> planeBytes[2][12];
    std::vector<uint8_t> attrBytes[2];
    const uint8_t *planes[24] = {};
    const uint8_t *attr[2] = {};
};

// Sample x of a plane: a byte, or a 16-bit value in machine byte order.
uint16_t Sample(const uint8_t *plane, int x, int pixelStep, int elementSize)
{
    const size_t at = static_cast<size_t>(x) * pixelStep * elementSize;
    if (elementSize == 1) return plane[at];
    uint16_t v;
    std::memcpy(&v, plane + at, sizeof v);
    return v;
}

// The direct conversion of one call into the byte image, with the valid flags it leaves.
void ModelDirect(const DirectCall &call, BufferImage &img, int32_t valid[24])
{
    const int n = call.inks;
    const uint8_t *perCall[24];
    // A call with one line uses it for both lines, and the attribute line below likewise.
    for (int l = 0; l < 2; ++l)
        for (int i = 0; i < n; ++i) perCall[l * n + i] = call.planes[(l < call.lineCount ? l : 0) * n + i];
    const uint8_t *attr[2] = {nullptr, nullptr};
    if (call.attrStep) {
        attr[0] = call.attr[0];
        attr[1] = call.lineCount == 2 ? call.attr[1] : call.attr[0];
    }
    // Lines are identical when their pointers are, whatever the bytes hold, and two missing planes
    // count as equal. A one-line call is therefore identical by construction and turns vertical
    // expansion on.
    bool identical = true;
    for (int i = 0; i < n; ++i) identical = identical && perCall[n + i] == perCall[i];
    if (call.attrStep) identical = identical && attr[0] == attr[1];
    img.vExpansion = identical;
    for (int i = 0; i < 12; ++i) valid[2 * i] = valid[2 * i + 1] = 0;
    for (int l = 0; l < call.lineCount; ++l)
        for (int i = 0; i < n; ++i) valid[2 * i + l] = perCall[l * n + i] != nullptr;

    const int s = call.scale, endX = call.startX + call.width;
    const int lines = identical ? 1 : 2;
    for (int l = 0; l < lines; ++l)
        for (int i = 0; i < n; ++i) {
            // An ink without a plane keeps the old buffer bytes. An ink that is switched off is
            // overwritten with 0, but only if its plane was given.
            if (!valid[2 * i + (identical ? 0 : l)]) continue;
            for (int x = call.startX; x < endX; ++x) {
                const uint16_t v = call.off[i] ? 0 : Sample(perCall[l * n + i], x, call.pixelStep, call.elementSize);
                // Source pixel 3 at scale 4 fills columns 12 to 15. Unlike the Normal conversion,
                // the copy writes nothing past the end of the area.
                for (int j = 0; j < s; ++j) {
                    uint8_t *at = img.InkElement(i, l, x * s + j);
                    if (call.elementSize == 1)
                        *at = static_cast<uint8_t>(v);
                    else
                        std::memcpy(at, &v, sizeof v);
                }
            }
        }
    // The loop below reads the attribute lines, so img.intent may be set only together with a
    // non-zero attrStep.
    if (!img.intent) return;
    for (int l = 0; l < lines; ++l)
        for (int x = call.startX; x < endX; ++x)
            for (int j = 0; j < s; ++j) *img.IntentByte(l, x * s + j) = attr[l][static_cast<size_t>(x) * call.attrStep];
}

TEST(DirectReference, MatchesTheModelOverRandomCalls)
{
    constexpr int kInks[] = {1, 4, 5, 6, 7, 8, 9, 10, 12};
    constexpr int kScales[] = {1, 2, 4, 8};
    constexpr int kPixelSteps[] = {1, 2, 3, 4, 5};
    constexpr int kAttrSteps[] = {0, 1, 2, 3, 4};
    Rng rng(0xD1EC7u);
    int identicalCalls = 0, oneLineCalls = 0, missingPlanes = 0, offInks = 0, docSeven = 0;
    // The ink count changes with each case and the scale every nine, so 36 cases go through the
    // combinations once and 160 cover each at least four times.
    for (int n = 0; n < 160; ++n) {
        DirectCall call;
        call.inks = kInks[n % 9];
        // Document type 7 is drawn only for 6, 7, 8, 10 and 12 inks.
        const bool monoTable = call.inks >= 6 && call.inks != 9;
        call.docType = monoTable && rng.Chance(30) ? 7 : 0;
        call.scale = kScales[(n / 9) % 4];
        call.elementSize = rng.Chance(50) ? 2 : 1;
        call.pixelStep = rng.Pick(kPixelSteps);
        call.attrStep = rng.Pick(kAttrSteps);
        call.maxWidth = 40;
        call.startX = rng.Chance(60) ? 2 * rng.Below(10) + 1 : 2 * rng.Below(10);
        // startX is at most 19, so the range of widths is not empty, and startX + width stays
        // within the 40 pixels that the controller and buffer are set up for.
        call.width = rng.Chance(4) ? 0 : rng.Between(1, call.maxWidth - call.startX);
        call.lineCount = rng.Chance(25) ? 1 : 2;
        call.lineNumber = rng.Below(1000);
        const bool sameLines = call.lineCount == 2 && rng.Chance(30);
        for (int i = 0; i < call.inks; ++i) call.off[i] = rng.Chance(20) ? 1 : 0;

        const int ni = call.inks;
        const size_t planeSize = static_cast<size_t>(call.maxWidth + 1) * call.pixelStep * call.elementSize;
        for (int l = 0; l < call.lineCount; ++l) {
            for (int i = 0; i < ni; ++i) {
                if (sameLines && l == 1) {
                    // Sharing the pointers, not copying the bytes, is what makes the two lines
                    // identical to the converter.
                    call.planes[ni + i] = call.planes[i];
                    continue;
                }
                std::vector<uint8_t> &bytes = call.planeBytes[l][i];
                bytes.resize(planeSize);
                for (uint8_t &b : bytes) b = static_cast<uint8_t>(rng.Word());
                // Planes are withheld independently on each line, so an ink can be valid on one
                // line only.
                call.planes[l * ni + i] = rng.Chance(15) ? nullptr : bytes.data();
            }
            call.attrBytes[l].resize(static_cast<size_t>(call.maxWidth + 1) * (call.attrStep ? call.attrStep : 1));
            for (uint8_t &b : call.attrBytes[l]) b = static_cast<uint8_t>(rng.Word());
            call.attr[l] = sameLines && l == 1 ? call.attr[0] : call.attrBytes[l].data();
        }
        const std::string where = "case " + std::to_string(n) + " inks " + std::to_string(ni) + " scale " +
                                  std::to_string(call.scale) + " element " + std::to_string(call.elementSize) +
                                  " pixelStep " + std::to_string(call.pixelStep) + " attrStep " +
                                  std::to_string(call.attrStep) + " start " + std::to_string(call.startX) + " width " +
                                  std::to_string(call.width) + " lines " + std::to_string(call.lineCount);

        ColourMem mem;
        ZRKJobValues jv = DefaultJobValues();
        ZRK_IMAGE_INFO image = ImageInfo(100 + ni, call.elementSize, call.pixelStep, call.attrStep, call.maxWidth);
        ZRK_HALFTONE_INFO ht = HalftoneInfo(call.docType, call.scale);
        // The direct copy runs without LUT data, so ZRKSetColorCvtData is not called before the
        // conversion.
        ZRKColorCvtController *ctrl =
            ZRKCreateColorCvtController(&image, &ht, &jv, ZRKCreateClrMgr(ColourSetWithInks(ni), 2, 0, mem), mem);
        ASSERT_NE(ctrl, nullptr) << where;
        const bool intent = call.attrStep != 0;
        // The buffer takes the element size of the input, because the copy passes 16-bit samples
        // through whole instead of reducing them to bytes.
        ZRKIntermediateData *buf = ZRKCreateIntermediateData(ni, call.maxWidth * call.scale, call.elementSize,
                                                             intent ? 1 : 0, call.off, -1, mem);
        ASSERT_NE(buf, nullptr);
        BufferImage img;
        img.inks = ni;
        img.lineWidth = (call.maxWidth * call.scale + 8) / 8 * 8;
        img.elementSize = call.elementSize;
        img.intent = intent;
        ASSERT_EQ(buf->lineWidth, img.lineWidth);
        img.bytes.resize(BlockBytes(ni, img.lineWidth, call.elementSize, intent));
        for (uint8_t &b : img.bytes) b = static_cast<uint8_t>(rng.Word());
        std::memcpy(buf->data, img.bytes.data(), img.bytes.size());
        ZRKSetWritingArea(buf, 0, 1);

        ZRKRandNum rnd{};
        ASSERT_EQ(ZRKColorConvert(ctrl, buf, &rnd, call.planes, call.attr, call.width, call.startX, call.lineCount,
                                  call.lineNumber),
                  0)
            << where;

        int32_t valid[24];
        ModelDirect(call, img, valid);
        EXPECT_EQ(buf->vExpansion, img.vExpansion ? 1 : 0) << where;
        // The comparison covers 12 inks, so the flags beyond the ink count must read 0.
        for (int f = 0; f < 24; ++f) EXPECT_EQ(buf->valid[f], valid[f]) << where << " flag " << f;
        int32_t start = -1, count = -1;
        ZRKGetWrittenArea(buf, &start, &count);
        EXPECT_EQ(start, call.startX * call.scale) << where;
        EXPECT_EQ(count, call.width * call.scale) << where;
        const std::vector<uint8_t> got(buf->data, buf->data + img.bytes.size());
        ASSERT_EQ(got, img.bytes) << where;

        // One-line calls turn expansion on as well. They are left out so that the count shows
        // two-line calls with shared pointers doing the same.
        identicalCalls += img.vExpansion && call.lineCount == 2;
        oneLineCalls += call.lineCount == 1;
        docSeven += call.docType == 7;
        for (int i = 0; i < ni; ++i) {
            missingPlanes += call.planes[i] == nullptr;
            offInks += call.off[i] != 0;
        }
    }
    EXPECT_GT(identicalCalls, 0);
    EXPECT_GT(oneLineCalls, 0);
    EXPECT_GT(missingPlanes, 0);
    EXPECT_GT(offInks, 0);
    EXPECT_GT(docSeven, 0);
}

} // namespace
