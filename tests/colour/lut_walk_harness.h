// What the LUT kernel walk tests share: random user-colour tables, input pixels of C channels
// laid out in memory as a kernel reads them, the model's image of the ink-quantity buffer, a
// buffer compared byte for byte with it, random call cases, the generator steps, and the check of
// the kernels a converter made from the real tables binds.
#ifndef QRELL_TESTS_COLOUR_LUT_WALK_HARNESS_H
#define QRELL_TESTS_COLOUR_LUT_WALK_HARNESS_H

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "colour/color_cvt_clr.h"
#include "colour/color_cvt_controller.h"
#include "colour/color_cvt_kernel.h"
#include "colour/intermediate_data.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_rand_num.h"
#include "support/colour_fixtures.h"

namespace lutwalk {

using qrtest::ColourMem;

// 256 user colours; every fifth one undefined (all inks 0).
inline std::vector<uint32_t> UserTable(int inks, uint32_t seed)
{
    std::mt19937 rng(seed);
    const int words = (inks + 3) / 4;
    std::vector<uint32_t> t(256 * words);
    for (int j = 0; j < 256; ++j)
        for (int w = 0; w < words; ++w) t[j * words + w] = j % 5 == 0 ? 0 : rng();
    return t;
}

template <int C>
struct PixelOf {
    int level[C];
    uint8_t attr;
};

// pixelStep: samples between pixels; elementSize: 1 or 2; attrStep 0: no attribute plane; tight:
// each line's buffers end with its last pixel's sample, so a read past it fails under the address
// sanitizer.
struct Layout {
    int pixelStep, elementSize, attrStep;
    bool tight = false;
};

template <int C>
struct InputOf {
    std::vector<PixelOf<C>> line[2];
};

// One buffer per line and channel, the pixel's sample every pixelStep samples (16-bit samples
// carry random low bytes), random bytes between.
template <int C>
class PlanesOf {
public:
    PlanesOf(const InputOf<C> &in, const Layout &lay, std::mt19937 &rng) : lay_(lay)
    {
        for (int l = 0; l < 2; ++l) {
            const size_t width = in.line[l].size();
            for (int c = 0; c < C; ++c) {
                std::vector<uint8_t> &b = bytes_[l][c];
                const size_t stride = static_cast<size_t>(lay.pixelStep) * lay.elementSize;
                b.resize(lay.tight && width > 0 ? (width - 1) * stride + lay.elementSize : width * stride + 2);
                for (uint8_t &v : b) v = static_cast<uint8_t>(rng());
                for (size_t x = 0; x < width; ++x) {
                    uint8_t *s = &b[x * lay.pixelStep * lay.elementSize];
                    if (lay.elementSize == 1) {
                        s[0] = static_cast<uint8_t>(in.line[l][x].level[c]);
                    } else {
                        const uint16_t v = static_cast<uint16_t>(in.line[l][x].level[c] << 8 | (rng() & 0xFF));
                        std::memcpy(s, &v, 2);
                    }
                }
                ptrs_[l * C + c] = b.data();
            }
            const size_t attrStride = lay.attrStep ? lay.attrStep : 1;
            attr_[l].assign(lay.tight && width > 0 ? (width - 1) * attrStride + 1 : width * attrStride + 1, 0);
            for (uint8_t &v : attr_[l]) v = static_cast<uint8_t>(rng());
            for (size_t x = 0; x < width; ++x) attr_[l][x * lay.attrStep] = in.line[l][x].attr;
            attrPtrs_[l] = lay.attrStep ? attr_[l].data() : &zero_;
        }
    }
    // Line 1 left out: a kernel that reads it fails under the address sanitizer.
    void DropLineOne()
    {
        for (int c = 0; c < C; ++c) ptrs_[C + c] = nullptr;
        attrPtrs_[1] = nullptr;
    }
    const uint8_t *const *lines() const { return ptrs_; }

    int32_t Call(ZRKColorConvertKernel kernel, const ZRKPRCL2LutColorData *const *luts, const void *user,
                 ZRKIntermediateData *buf, uint32_t seed, int32_t scale, int32_t startX, int32_t endX)
    {
        const uint8_t *copy[2 * C];
        std::memcpy(copy, ptrs_, sizeof copy);
        const uint8_t **holder = copy;
        const uint8_t *attrs[2] = {attrPtrs_[0], attrPtrs_[1]};
        return kernel(luts, user, buf, seed, lay_.pixelStep, lay_.elementSize, scale, &holder, attrs, lay_.attrStep,
                      startX, endX);
    }

private:
    Layout lay_;
    std::vector<uint8_t> bytes_[2][C], attr_[2];
    const uint8_t *ptrs_[2 * C] = {};
    const uint8_t *attrPtrs_[2] = {};
    const uint8_t zero_ = 0;
};

// The model: the buffer's lines as plain arrays, filled with 0xEE like the buffer.
constexpr uint8_t kUntouched = 0xEE;

struct Model {
    Model(int inks, int width, bool intent)
    {
        for (int k = 0; k < inks; ++k)
            for (int l = 0; l < 2; ++l) ink[k][l].assign(width, kUntouched);
        if (intent)
            for (int l = 0; l < 2; ++l) intentLine[l].assign(width, kUntouched);
    }
    bool HasIntent() const { return !intentLine[0].empty(); }
    std::vector<int> ink[12][2];
    std::vector<int> intentLine[2];
    int areaStart = -1, areaEnd = -1;
};

inline bool Near(int a, int b, int bound)
{
    return a - b <= bound && b - a <= bound;
}

inline uint32_t Step(uint32_t s)
{
    return s * 69069u + 62003u;
}

inline uint32_t Offset(bool fresh, uint32_t state, uint32_t &remembered)
{
    if (fresh) remembered = (state >> 24) & 0xFE;
    return fresh ? remembered : remembered ^ 0x80;
}

class Buffer {
public:
    // clearPos: the ink the under-white kernels clear, -1 none.
    Buffer(int inks, int width, bool intent, int32_t clearPos = -1) : inks_(inks)
    {
        const int32_t off[12] = {};
        buf_ = ZRKCreateIntermediateData(inks, width, 1, intent ? 1 : 0, off, clearPos, mem_);
        std::memset(buf_->data, kUntouched, static_cast<size_t>(buf_->lineWidth) * (2 * inks + (intent ? 2 : 0)));
    }
    ZRKIntermediateData *get() const { return buf_; }
    int lineWidth() const { return buf_->lineWidth; }

    // Every byte of every line and the written area equal the model's.
    void ExpectEquals(const Model &m) const
    {
        for (int k = 0; k < inks_; ++k)
            for (int l = 0; l < 2; ++l) {
                const uint8_t *line = ZRKGetInkQuantityBuf(buf_, k, l);
                for (int j = 0; j < lineWidth(); ++j)
                    ASSERT_EQ(line[j], m.ink[k][l][j]) << "ink " << k << " line " << l << " column " << j;
            }
        if (m.HasIntent())
            for (int l = 0; l < 2; ++l) {
                const uint8_t *line = ZRKGetIntentBuf(buf_, l);
                for (int j = 0; j < lineWidth(); ++j)
                    ASSERT_EQ(line[j], m.intentLine[l][j]) << "intent line " << l << " column " << j;
            }
        int32_t start, count;
        ZRKGetWrittenArea(buf_, &start, &count);
        EXPECT_EQ(start, m.areaStart);
        EXPECT_EQ(start + count, m.areaEnd);
    }
    std::vector<uint8_t> Line(int ink, int line) const
    {
        const uint8_t *p = ZRKGetInkQuantityBuf(buf_, ink, line);
        return {p, p + lineWidth()};
    }

private:
    ColourMem mem_;
    int inks_;
    ZRKIntermediateData *buf_;
};

struct Case {
    Layout layout;
    bool intent;
    int startX, endX;
    uint32_t seed;
};

inline std::vector<Case> RandomCases(std::mt19937 &rng, int count, int width, bool evenStarts)
{
    const Layout layouts[] = {{1, 1, 0}, {3, 1, 1}, {4, 2, 2}, {1, 2, 3}};
    std::vector<Case> cases;
    for (int n = 0; n < count; ++n) {
        Case c;
        c.layout = layouts[n % 4];
        c.intent = n % 3 != 2;
        c.startX = static_cast<int>(rng() % 9);
        c.endX = c.startX + static_cast<int>(rng() % (width - c.startX - 1)) + 1;
        if (n == count - 1) c.endX = c.startX; // an empty call
        if (evenStarts) {
            c.startX &= ~1;
            c.endX &= ~1;
        }
        c.seed = rng();
        cases.push_back(c);
    }
    return cases;
}

template <int N>
struct InkCount {
    static constexpr int kInks = N;
};

template <int C>
using RandomInputFn = InputOf<C> (*)(std::mt19937 &, int width, bool identical, const Layout &,
                                     std::vector<uint8_t> attrs);

// The converter of a 4-ink job of C channels, made from the real tables with the given job values,
// binds the kernels of a table row by the scale rule at every scale (differing lines / identical
// lines: Normal / Normal at scale 1, Normal / expansion at 2, 4 and 8, reduction / reduction at
// 0x20001; the user pair the user kernel twice, or the empty kernel at 0x20001), and one line
// converts through it as the bound identical-lines kernel called alone converts it.
template <int C>
void ExpectRealTablesBind(ZRKColorConvertKernel normal, ZRKColorConvertKernel expand, ZRKColorConvertKernel reduce,
                          ZRKColorConvertKernel user, const ZRKJobValues &jobValues, const ZRKPRCL2LutColorData *lut,
                          RandomInputFn<C> randomInput)
{
    const struct {
        int32_t scale;
        ZRKColorConvertKernel main0, main1, user0, user1;
    } cases[] = {
        {1, normal, normal, user, user},
        {2, normal, expand, user, user},
        {4, normal, expand, user, user},
        {8, normal, expand, user, user},
        {0x20001, reduce, reduce, &ZRKColorConvertDummy, &ZRKColorConvertDummy},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        ColourMem mem;
        ZRKJobValues jv = jobValues;
        ZRK_IMAGE_INFO image = qrtest::ImageInfo(C, 1, 1, 0, 16);
        ZRK_HALFTONE_INFO ht = qrtest::HalftoneInfo(0, c.scale);
        ZRKColorCvtController *ctrl = ZRKCreateColorCvtController(
            &image, &ht, &jv, ZRKCreateClrMgr(qrtest::ColourSetWithInks(4), 2, 0, mem), mem);
        ASSERT_NE(ctrl, nullptr);
        const auto *cvt = static_cast<const ZRKColorCvtClr *>(ctrl->converter);
        EXPECT_EQ(cvt->mainPair[0], c.main0);
        EXPECT_EQ(cvt->mainPair[1], c.main1);
        EXPECT_EQ(cvt->userPair[0], c.user0);
        EXPECT_EQ(cvt->userPair[1], c.user1);

        ZRKColorCvtLutSet luts{};
        (C == 3 ? luts.lut3D : luts.lut4D)[0] = lut;
        ASSERT_EQ(ZRKSetColorCvtData(ctrl, &luts), 0);
        std::mt19937 rng(c.scale);
        const Layout layout{1, 1, 0};
        const InputOf<C> in = randomInput(rng, 16, true, layout, {0});
        PlanesOf<C> planes(in, layout, rng);
        const int width = c.scale > 8 ? 8 : 16 * c.scale;
        Buffer viaConverter(4, width + 1, false), alone(4, width + 1, false);
        ZRKRandNum rnd{};
        ASSERT_EQ(ZRKColorConvert(ctrl, viaConverter.get(), &rnd, planes.lines(), nullptr, 16, 0, 1, 6), 0);
        ZRKSetVExpansion(alone.get(), 1);
        const ZRKPRCL2LutColorData *pair[2] = {lut, lut};
        planes.Call(c.main1, pair, nullptr, alone.get(), ZRKGetRandNum(&rnd, 3), c.scale, 0, 16);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(viaConverter.Line(k, 0), alone.Line(k, 0)) << k;
    }
}

} // namespace lutwalk

#endif
