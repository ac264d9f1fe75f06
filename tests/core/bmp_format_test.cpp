#include "core/bmp_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <typeinfo>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// 8-bit rows through each converter; the expected rows are whole (bytes past the pad byte keep
// the input), so a write beyond the pad byte shows.
TEST(BMPFormat, ConvertersRewriteRowsAsTheTableSays)
{
    struct Case {
        const char *name;
        std::unique_ptr<CBMPFormat> converter;
        int32_t count;
        Bytes in;
        Bytes out;
        Bytes attr; // empty: no attribute byte written
    };
    Case cases[] = {
        {"BGR to RGB", std::make_unique<CBGRtoRGB>(0), 2, {1, 2, 3, 4, 5, 6, 0xEE}, {3, 2, 1, 6, 5, 4, 0xEE}, {}},
        // Grey of R 255 G 255 B 254 is 254; of B 1 alone 0 by the formula; of 100 150 200 it is 140.
        {"BGR to grey",
         std::make_unique<CBGRto8BITGRAY>(0),
         3,
         {254, 255, 255, 1, 0, 0, 200, 150, 100},
         {254, 0, 140, 255, 0, 0, 200, 150, 100},
         {}},
        {"RGBX to grey",
         std::make_unique<CRGBXto8BITGRAY>(0),
         3,
         {255, 255, 254, 7, 0, 0, 1, 8, 255, 255, 255, 9},
         {254, 0, 255, 255, 0, 0, 1, 8, 255, 255, 255, 9},
         {7, 8, 9}},
        {"BGRX to grey",
         std::make_unique<CBGRXto8BITGRAY>(0),
         2,
         {254, 255, 255, 7, 200, 150, 100, 8},
         {254, 140, 255, 7, 200, 150, 100, 8},
         {7, 8}},
        {"RGBX to XRGB", std::make_unique<CRGBXtoXRGB>(0), 2, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 1, 2, 3, 8, 5, 6, 7}, {}},
        {"BGRX to XRGB", std::make_unique<CBGRXtoXRGB>(0), 2, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 3, 2, 1, 8, 7, 6, 5}, {}},
        {"CMYK to grey",
         std::make_unique<CCMYKto8BITGRAY>(0),
         2,
         {10, 20, 30, 40, 1, 2, 3, 250},
         {40, 250, 0, 40, 1, 2, 3, 250},
         {}},
        {"base, 8-bit", std::make_unique<CBMPFormat>(3, 0), 1, {9, 8, 7}, {9, 8, 7}, {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes row = c.in;
        Bytes attr(c.out.size(), 0xCC);
        c.converter->Convert(row.data(), c.count, attr.data());
        EXPECT_EQ(row, c.out);
        Bytes want_attr(c.out.size(), 0xCC);
        std::copy(c.attr.begin(), c.attr.end(), want_attr.begin());
        EXPECT_EQ(attr, want_attr);
        // Without an attribute output the row comes out the same.
        row = c.in;
        c.converter->Convert(row.data(), c.count, nullptr);
        EXPECT_EQ(row, c.out);
    }
}

TEST(BMPFormat, SamplesPerPixelOfEachConverter)
{
    EXPECT_EQ(CBGRtoRGB(0).SamplesPerPixel(), 3);
    EXPECT_EQ(CBGRto8BITGRAY(0).SamplesPerPixel(), 3);
    EXPECT_EQ(CRGBXto8BITGRAY(0).SamplesPerPixel(), 4);
    EXPECT_EQ(CBGRXto8BITGRAY(0).SamplesPerPixel(), 4);
    EXPECT_EQ(CRGBXtoXRGB(0).SamplesPerPixel(), 4);
    EXPECT_EQ(CBGRXtoXRGB(0).SamplesPerPixel(), 4);
    EXPECT_EQ(CCMYKto8BITGRAY(0).SamplesPerPixel(), 4);
}

// The running generator from state 0: r is the state's top byte, and the state steps by
// x 48828125 + 1 after every pixel. A sample of 32768 reduces to 127 + (r >= 128).
TEST(Nch16to8, GeneratorSequenceFromStateZero)
{
    struct Step {
        uint32_t state; // before the pixel
        uint8_t out;    // of a sample 32768
    };
    const Step steps[] = {
        {0x00000000, 127}, {0x00000001, 127}, {0x02E90EDE, 127}, {0x860FF9A7, 128}, {0x2270A72C, 127},
        {0x6370B8FD, 127}, {0x5AB2886A, 127}, {0x0C0F8F83, 127}, {0xE7830E18, 128},
    };
    const int n = static_cast<int>(std::size(steps));
    std::vector<uint16_t> src(n, 32768);
    Bytes dst(n);
    uint32_t state = 0;
    Nch16to8(src.data(), dst.data(), n, 1, 1, &state);
    for (int i = 0; i < n; ++i) EXPECT_EQ(dst[i], steps[i].out) << "pixel " << i;
    EXPECT_EQ(state, 0x0AC07AB9u);

    // Pixel by pixel, the state runs through the table.
    state = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(state, steps[i].state) << "pixel " << i;
        uint8_t one;
        Nch16to8(&src[0], &one, 1, 1, 1, &state);
    }
}

// The reduction as the text puts it, for comparison on random rows.
void ReferenceReduce(const std::vector<uint16_t> &src, Bytes &dst, int pixels, int rows, int samples, uint32_t &state)
{
    size_t k = 0;
    for (int p = 0; p < pixels * rows; ++p) {
        const uint32_t r = state >> 24;
        for (int s = 0; s < samples; ++s, ++k) {
            const uint32_t v = src[k];
            dst[k] = static_cast<uint8_t>((v - (v >> 8) + r) >> 8);
        }
        state = state * 48828125u + 1u;
    }
}

TEST(Nch16to8, MatchesTheReferenceInPlaceAndApart)
{
    std::mt19937 rng(1311);
    for (int samples : {1, 3, 4, 10}) {
        const int pixels = 37, rows = 3;
        const size_t n = static_cast<size_t>(pixels) * rows * samples;
        std::vector<uint16_t> src(n);
        for (auto &v : src) v = static_cast<uint16_t>(rng());
        const uint32_t start = rng();

        Bytes want(n);
        uint32_t want_state = start;
        ReferenceReduce(src, want, pixels, rows, samples, want_state);

        Bytes apart(n);
        uint32_t state = start;
        Nch16to8(src.data(), apart.data(), pixels, rows, samples, &state);
        EXPECT_EQ(apart, want) << samples;
        EXPECT_EQ(state, want_state);

        // In place, over memory that starts at an odd address as a host row may.
        Bytes memory(2 * n + 1);
        std::memcpy(memory.data() + 1, src.data(), 2 * n);
        state = start;
        Nch16to8(reinterpret_cast<const uint16_t *>(memory.data() + 1), memory.data() + 1, pixels, rows, samples,
                 &state);
        EXPECT_EQ(Bytes(memory.begin() + 1, memory.begin() + 1 + static_cast<std::ptrdiff_t>(n)), want) << samples;
    }
}

TEST(Nch16to8, FullScaleAndZeroStayExactForEveryRandomValue)
{
    std::mt19937 rng(7);
    for (int i = 0; i < 200; ++i) {
        uint16_t src[2] = {65535, 0};
        uint8_t dst[2];
        uint32_t state = rng();
        Nch16to8(src, dst, 1, 1, 2, &state);
        EXPECT_EQ(dst[0], 255);
        EXPECT_EQ(dst[1], 0);
    }
}

// 16-bit rows: each converter reduces first and then converts; consecutive rows continue one
// random sequence, and a new converter starts again from 0.
TEST(BMPFormat, SixteenBitRowsContinueOneSequence)
{
    std::mt19937 rng(99);
    const int pixels = 5;
    std::vector<uint16_t> rows(2 * pixels * 4);
    for (auto &v : rows) v = static_cast<uint16_t>(rng());
    Bytes want(rows.size());
    uint32_t state = 0;
    ReferenceReduce(rows, want, pixels, 2, 4, state);

    auto run = [&](CBMPFormat &converter, int row) {
        std::vector<uint16_t> mem(rows.begin() + row * pixels * 4, rows.begin() + (row + 1) * pixels * 4);
        Bytes out(2 * mem.size());
        std::memcpy(out.data(), mem.data(), out.size());
        converter.Convert(out.data(), pixels, nullptr);
        return out;
    };
    CRGBXtoXRGB xrgb(1);
    const Bytes first = run(xrgb, 0);
    const Bytes second = run(xrgb, 1);
    EXPECT_EQ(xrgb.RandomState(), state);
    for (int x = 0; x < pixels; ++x) {
        const uint8_t *a = &want[x * 4];
        const uint8_t *b = &want[(pixels + x) * 4];
        EXPECT_EQ(Bytes(first.begin() + x * 4, first.begin() + x * 4 + 4), (Bytes{a[3], a[0], a[1], a[2]}));
        EXPECT_EQ(Bytes(second.begin() + x * 4, second.begin() + x * 4 + 4), (Bytes{b[3], b[0], b[1], b[2]}));
    }
    CRGBXtoXRGB fresh(1);
    EXPECT_EQ(run(fresh, 0), first);

    // Grey of full-scale and zero 16-bit samples, with the X sample to the attribute output.
    CRGBXto8BITGRAY grey(1);
    std::vector<uint16_t> px = {65535, 65535, 65535, 0, 0, 0, 0, 65535};
    Bytes row(2 * px.size());
    std::memcpy(row.data(), px.data(), row.size());
    uint8_t attr[2] = {};
    grey.Convert(row.data(), 2, attr);
    EXPECT_EQ(Bytes(row.begin(), row.begin() + 3), (Bytes{255, 0, 255}));
    EXPECT_EQ(attr[0], 0);
    EXPECT_EQ(attr[1], 255);
}

TEST(BMPFormat, CreateCBMPFormatPicksByLayoutInputAndGreyPlaneMode)
{
    struct Case {
        int32_t input, layout, grey;
        const std::type_info *type;
        int32_t samples;
    };
    const Case cases[] = {
        {7, 0, 0, &typeid(CRGBXto8BITGRAY), 4}, {8, 0, 0, &typeid(CBGRXto8BITGRAY), 4},
        {4, 0, 0, &typeid(CCMYKto8BITGRAY), 4}, {2, 0, 0, &typeid(CBGRto8BITGRAY), 3},
        {1, 0, 0, &typeid(CBMPFormat), 1},      {2, 1, 0, &typeid(CBGRtoRGB), 3},
        {1, 1, 0, &typeid(CBMPFormat), 3},      {2, 2, 1, &typeid(CBGRto8BITGRAY), 3},
        {2, 2, 0, &typeid(CBMPFormat), 3},      {7, 3, 0, &typeid(CRGBXtoXRGB), 4},
        {8, 3, 1, &typeid(CBGRXtoXRGB), 4},     {4, 4, 1, &typeid(CCMYKto8BITGRAY), 4},
        {4, 4, 0, &typeid(CBMPFormat), 4},      {7, 7, 1, &typeid(CRGBXto8BITGRAY), 4},
        {8, 7, 1, &typeid(CBGRXto8BITGRAY), 4}, {7, 7, 0, &typeid(CBMPFormat), 4},
        {10, 10, 0, &typeid(CBMPFormat), 10},   {106, 106, 0, &typeid(CBMPFormat), 6},
        {112, 112, 0, &typeid(CBMPFormat), 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << " layout " << c.layout << " grey " << c.grey);
        std::unique_ptr<CBMPFormat> converter(CreateCBMPFormat(c.input, c.layout, c.grey, 0));
        ASSERT_NE(converter, nullptr);
        EXPECT_EQ(typeid(*converter), *c.type);
        EXPECT_EQ(converter->SamplesPerPixel(), c.samples);
    }
    for (int32_t layout : {5, 6, 8, 102, 103, 111, 113}) EXPECT_EQ(CreateCBMPFormat(1, layout, 0, 0), nullptr);
}

// The grey layout's bytes are levels (255 white); CMYK samples are inks (0: none). The job's CMYK
// converter for the grey layout prints the black ink's level: white (no ink) stays white. Rows of
// 16-bit samples that hold each value in both bytes reduce to exactly that value.
TEST(BMPFormat, CmykOnTheGreyLayoutPrintsTheBlackInksLevel)
{
    std::mt19937 random(20261215);
    for (int32_t sixteen : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "16-bit " << sixteen);
        std::unique_ptr<CBMPFormat> converter(CreateCBMPFormat(4, 0, 0, sixteen));
        ASSERT_NE(converter, nullptr);
        constexpr int32_t kPixels = 9;
        Bytes inks(kPixels * 4, 0); // pixel 0: white, pixel 1: full black, the rest random
        inks[7] = 255;
        for (size_t i = 8; i < inks.size(); ++i) inks[i] = static_cast<uint8_t>(random());
        const size_t width = sixteen != 0 ? 2 : 1;
        Bytes row(inks.size() * width + 1, 0xEE);
        for (size_t i = 0; i < inks.size(); ++i)
            for (size_t b = 0; b < width; ++b) row[i * width + b] = inks[i];
        converter->Convert(row.data(), kPixels, nullptr);
        for (int32_t x = 0; x < kPixels; ++x) EXPECT_EQ(row[x], 255 - inks[x * 4 + 3]) << "pixel " << x;
        EXPECT_EQ(row[kPixels], 255); // the pad pixel is white
    }
}

} // namespace
