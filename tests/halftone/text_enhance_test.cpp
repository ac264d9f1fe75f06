#include "halftone/text_enhance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "halftone/ht_controller.h"
#include "htlib/zrk_clr_mgr.h"
#include "htlib/zrk_error.h"
#include "support/colour_fixtures.h"

namespace {

using qrtest::ColourMem;

TEST(TextEnhance, Permission)
{
    ColourMem mem;
    const struct {
        int32_t scale, outBit, set, allowed;
    } cases[] = {
        {0x20001, 2, 1, 1}, {0x20001, 0x42, 1, 1}, {0x20001, 2, 0, 1}, {0x20001, 2, 18, 1}, // 4, 1 and 5 inks
        {0x20001, 2, 3, 0}, {0x20001, 1, 1, 0},    {1, 2, 1, 0},       {2, 2, 1, 0},
    };
    for (const auto &c : cases) {
        ZRK_HALFTONE_INFO ht = qrtest::HalftoneInfo(0, c.scale);
        ht.out_bit = c.outBit;
        EXPECT_EQ(IsTextEdge07Condition(&ht, ZRKCreateClrMgr(c.set, 2, 0, mem)), c.allowed)
            << c.scale << " " << c.outBit << " " << c.set;
    }
    ZRK_HALFTONE_INFO ht = qrtest::HalftoneInfo(0, 0x20001);
    EXPECT_EQ(IsTextEdge07Condition(&ht, nullptr), 0);
    EXPECT_EQ(IsTextEdge07Condition(nullptr, ZRKCreateClrMgr(1, 2, 0, mem)), 0);
}

// A halved-path job of the four-ink colour set with text enhancement on, and one band line of
// input pixels given as RGB triples.
class TextEnhanceTest : public ::testing::Test {
protected:
    void Make(int32_t mode, int32_t sampleBytes = 1)
    {
        clr_ = ZRKCreateClrMgr(1, 2, 0, mem_);
        job_ = qrtest::DefaultJobValues();
        job_.text_enhance = mode;
        image_ = qrtest::ImageInfo(3, sampleBytes, 1, 0, 64);
        ht_ = qrtest::HalftoneInfo(0, 0x20001);
        hc_ = ZRKCreateHtController(&image_, &ht_, &opt_, &job_, clr_, mem_);
        ASSERT_NE(hc_, nullptr);
        black_ = ZRKGetOutputColorOrder(clr_, 0);
        if (black_ < 0) black_ = ZRKGetOutputColorOrder(clr_, 12);
        ASSERT_GE(black_, 0);
        for (auto &l : out_) l.assign(16, 0xFF); // every pixel a large dot
        for (int i = 0; i < 4; ++i) outPtrs_[i] = out_[i].data();
    }
    void Input(const std::vector<std::vector<uint32_t>> &pixels, int32_t sampleBytes = 1)
    {
        for (int c = 0; c < 3; ++c) {
            in_[c].assign(pixels.size() * size_t(sampleBytes), 0);
            for (size_t p = 0; p < pixels.size(); ++p) {
                if (sampleBytes == 1) {
                    in_[c][p] = static_cast<uint8_t>(pixels[p][size_t(c)]);
                } else {
                    const uint16_t v = static_cast<uint16_t>(pixels[p][size_t(c)]);
                    std::memcpy(&in_[c][2 * p], &v, 2);
                }
            }
            inPtrs_[c] = in_[c].data();
        }
    }
    uint32_t Code(int32_t colour, int32_t e) const { return (out_[colour][size_t(e / 4)] >> (6 - 2 * (e % 4))) & 3; }

    ColourMem mem_;
    ZRKClrMgr *clr_ = nullptr;
    ZRKJobValues job_{};
    ZRK_IMAGE_INFO image_{};
    ZRK_HALFTONE_INFO ht_{};
    ZRK_OPTION_INFO opt_{};
    ZRKHtController *hc_ = nullptr;
    int32_t black_ = -1;
    std::vector<uint8_t> in_[3], out_[4];
    const uint8_t *inPtrs_[3] = {};
    uint8_t *outPtrs_[4] = {};
};

TEST_F(TextEnhanceTest, BlackNextToWhiteBecomesAMediumBlackDot)
{
    Make(3);
    Input({{0, 0, 0},
           {255, 255, 255}, // edge
           {0, 0, 0},
           {255, 255, 254}, // no edge
           {0, 0, 1},
           {255, 255, 255}, // no edge
           {255, 255, 255},
           {0, 0, 0}, // edge
           {0, 0, 0},
           {0, 0, 0}, // two blacks
           {255, 255, 255},
           {255, 255, 255}}); // two whites
    ASSERT_EQ(ZRKTextEnhance(hc_, inPtrs_, outPtrs_, 12, 0, 1), 0);
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t e = 0; e < 6; ++e) {
            const bool edge = e == 0 || e == 3;
            EXPECT_EQ(Code(j, e), edge ? (j == black_ ? 2u : 0u) : 3u) << j << " " << e;
        }
}

TEST_F(TextEnhanceTest, OffsetAndWholePairsOnly)
{
    Make(3);
    std::vector<std::vector<uint32_t>> px(9, {128, 128, 128});
    px[8] = {0, 0, 0}; // the last, odd pixel: its pair would lie past the input
    px[7] = {255, 255, 255};
    px[6] = {0, 0, 0}; // pair 0 of the offset-6 band: pixels 6 and 7
    Input(px);
    // An x offset of 6 maps pair k to output pixel 3 + k; width 3 has one whole pair.
    ASSERT_EQ(ZRKTextEnhance(hc_, inPtrs_, outPtrs_, 3, 6, 1), 0);
    for (int32_t j = 0; j < 4; ++j) {
        EXPECT_EQ(Code(j, 3), j == black_ ? 2u : 0u);
        EXPECT_EQ(Code(j, 4), 3u);
        EXPECT_EQ(Code(j, 2), 3u);
    }
}

// 16-bit samples are read at their own positions, by their high byte as colour conversion reads
// them.
TEST_F(TextEnhanceTest, SixteenBitSamples)
{
    Make(3, 2);
    Input({{0, 0, 0}, {0xFF00, 0xFF80, 0xFFFF}, {0, 0, 0}, {0x00FF, 0x00FF, 0x00FF}}, 2);
    ASSERT_EQ(ZRKTextEnhance(hc_, inPtrs_, outPtrs_, 4, 0, 1), 0);
    EXPECT_EQ(Code(black_, 0), 2u);
    EXPECT_EQ(Code(black_, 1), 3u); // 0x00FF is level 0: two blacks
}

TEST_F(TextEnhanceTest, OffOrRefused)
{
    Make(0);
    Input({{0, 0, 0}, {255, 255, 255}});
    ASSERT_EQ(ZRKTextEnhance(hc_, inPtrs_, outPtrs_, 2, 0, 1), 0);
    EXPECT_EQ(out_[black_][0], 0xFF); // the binariser's output stays
    EXPECT_EQ(ZRKTextEnhance(nullptr, inPtrs_, outPtrs_, 2, 0, 1), 1);
    EXPECT_EQ(ZRKTextEnhance(hc_, nullptr, outPtrs_, 2, 0, 1), 1);
    EXPECT_EQ(ZRKTextEnhance(hc_, inPtrs_, nullptr, 2, 0, 1), 1);
    // Any mode other than 3 fails at the first edge.
    EXPECT_EQ(ZRKTextEnhanceColor(2, hc_, inPtrs_, outPtrs_, 2, 0, 1, 4, black_), 1);
    Input({{0, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(ZRKTextEnhanceColor(2, hc_, inPtrs_, outPtrs_, 2, 0, 1, 4, black_), 0);
}

} // namespace
