// The integer DCTs, the quantiser's working tables, the coder's default tables and the plain JFIF
// writer. The DCTs are checked against the T.81 DCT computed here in double precision; the JFIF
// files are decoded by libjpeg-turbo and compared with libjpeg-turbo's own coding of the same image.
#include "output/jpeg_api.h"
#include "output/jpeg_oracle.h"
#include "output/jpeg_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace jpegtest;

namespace {

// T.81 Tables K.1 and K.2, row by row.
constexpr short kK1[64] = {16, 11, 10, 16, 24,  40,  51,  61,  //
                           12, 12, 14, 19, 26,  58,  60,  55,  //
                           14, 13, 16, 24, 40,  57,  69,  56,  //
                           14, 17, 22, 29, 51,  87,  80,  62,  //
                           18, 22, 37, 56, 68,  109, 103, 77,  //
                           24, 35, 55, 64, 81,  104, 113, 92,  //
                           49, 64, 78, 87, 103, 121, 120, 101, //
                           72, 92, 95, 98, 112, 100, 103, 99};
constexpr short kK2[64] = {17, 18, 24, 47, 99, 99, 99, 99, //
                           18, 21, 26, 66, 99, 99, 99, 99, //
                           24, 26, 56, 99, 99, 99, 99, 99, //
                           47, 66, 99, 99, 99, 99, 99, 99, //
                           99, 99, 99, 99, 99, 99, 99, 99, //
                           99, 99, 99, 99, 99, 99, 99, 99, //
                           99, 99, 99, 99, 99, 99, 99, 99, //
                           99, 99, 99, 99, 99, 99, 99, 99};
// T.81 Figure A.6: the natural index of every zigzag position.
constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                             41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                             30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The flowgraph's scale factor of frequency k: 1 for k = 0, sqrt(2) cos(k pi / 16) otherwise.
double Scale(int k)
{
    return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * M_PI / 16);
}

// The T.81 forward DCT; index 8u + v with u the vertical frequency.
std::vector<double> ReferenceDct(const short *block)
{
    std::vector<double> f(64);
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            double sum = 0;
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x)
                    sum += block[8 * y + x] * std::cos((2 * y + 1) * u * M_PI / 16) *
                           std::cos((2 * x + 1) * v * M_PI / 16);
            }
            f[static_cast<size_t>(8 * u + v)] = 0.25 * (u == 0 ? M_SQRT1_2 : 1.0) * (v == 0 ? M_SQRT1_2 : 1.0) * sum;
        }
    }
    return f;
}

int RoundHalfAway(double v)
{
    return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Seeded blocks of level-shifted samples, with the extremes the flowgraphs must survive.
std::vector<std::vector<short>> TestBlocks(int count)
{
    std::mt19937 rng(2024);
    std::vector<std::vector<short>> blocks;
    blocks.push_back(std::vector<short>(64, 127));
    blocks.push_back(std::vector<short>(64, -128));
    for (int n = 0; n < count; ++n) {
        std::vector<short> b(64);
        for (int i = 0; i < 64; ++i) {
            switch (n % 4) {
            case 0: b[static_cast<size_t>(i)] = static_cast<short>(static_cast<int>(rng() % 256) - 128); break;
            case 1: b[static_cast<size_t>(i)] = (rng() & 1) != 0 ? 127 : -128; break;
            case 2: b[static_cast<size_t>(i)] = ((i / 8 + i % 8 + n / 4) & 1) != 0 ? 127 : -128; break;
            default: b[static_cast<size_t>(i)] = static_cast<short>(static_cast<int>(rng() % 9) - 4 + 60); break;
            }
        }
        blocks.push_back(b);
    }
    return blocks;
}

// Divisor triples that leave the flowgraph's outputs as they are.
std::vector<short> UnitTriples()
{
    std::vector<short> t(192, 0);
    for (int i = 0; i < 64; ++i) t[static_cast<size_t>(3 * i + 2)] = 1;
    return t;
}

// Error the integer AAN flowgraph allows, in units of its outputs (8 s(u) s(v) times the T.81
// coefficient). The row pass rounds five products of multipliers with 10 fraction bits; on samples
// of at most 128 in magnitude its outputs err by at most 1.8 (the odd outputs: two rounded products
// of 0.5 each, the shared product z5 once more, and the multipliers' relative errors of at most
// 1.8e-4 on sums below 1,024). The column pass adds its own rounding, at most 4.2 on its larger sums,
// and carries the row errors with the L1 gain of its output u, sqrt(2) s(u) sum |cos((2n+1)u pi/16)|
// (8 for u = 0).
double ChenBound(int u)
{
    double gain = 8.0;
    if (u > 0) {
        double sum = 0;
        for (int n = 0; n < 8; ++n) sum += std::fabs(std::cos((2 * n + 1) * u * M_PI / 16));
        gain = std::sqrt(2.0) * Scale(u) * sum;
    }
    return gain * 1.8 + 4.2;
}

TEST(JpegIntegerDctTest, ChenFlowgraphStaysWithinItsRoundingError)
{
    const auto unit = UnitTriples();
    std::vector<double> meanError(64, 0.0);
    const auto blocks = TestBlocks(400);
    for (const auto &b : blocks) {
        int out[64];
        DctAndQtiz_Chen(out, b.data(), unit.data(), JPEG_DC_ACCURACY_8BIT);
        const auto f = ReferenceDct(b.data());
        for (int i = 0; i < 64; ++i) {
            const double exact = 8 * Scale(i / 8) * Scale(i % 8) * f[static_cast<size_t>(i)];
            ASSERT_LE(std::fabs(out[i] - exact), ChenBound(i / 8)) << "coefficient " << i;
            meanError[static_cast<size_t>(i)] += (out[i] - exact) / static_cast<double>(blocks.size());
        }
    }
    // The products are rounded, not truncated: the errors have no bias.
    for (int i = 0; i < 64; ++i) EXPECT_LT(std::fabs(meanError[static_cast<size_t>(i)]), 0.5) << "coefficient " << i;
}

TEST(JpegIntegerDctTest, ChenQuantisesWithTheWorkingTables)
{
    CJpegCoder coder;
    coder.ConvTable(); // the example tables
    for (const auto &b : TestBlocks(200)) {
        const auto f = ReferenceDct(b.data());
        int sum = 0;
        for (short v : b) sum += v;
        for (int cls = 0; cls < 2; ++cls) {
            const short *t = coder.DivisorTriples(cls);
            int rounded[64], truncated[64], fine[64];
            DctAndQtiz_Chen(rounded, b.data(), t, JPEG_DC_ACCURACY_8BIT);
            DctAndQtiz_Chen_Quick(truncated, b.data(), t, JPEG_DC_ACCURACY_8BIT);
            DctAndQtiz_Chen(fine, b.data(), t, JPEG_DC_ACCURACY_12BIT);
            for (int i = 0; i < 64; ++i) {
                const double d = t[3 * i + 2];
                const double exact = 8 * Scale(i / 8) * Scale(i % 8) * f[static_cast<size_t>(i)] / d;
                const double slack = ChenBound(i / 8) / d;
                EXPECT_LE(std::fabs(rounded[i] - exact), 0.5 + slack) << "class " << cls << " coefficient " << i;
                EXPECT_LT(std::fabs(truncated[i] - exact), 1.0 + slack) << "class " << cls << " coefficient " << i;
                EXPECT_LE(std::abs(truncated[i]), std::fabs(exact) + slack);
            }
            // The DC output is the exact sum of the samples: no rounding error at all.
            EXPECT_EQ(rounded[0], RoundHalfAway(static_cast<double>(sum) / t[2]));
            EXPECT_EQ(truncated[0], sum / t[2]);
            EXPECT_EQ(fine[0], RoundHalfAway(16.0 * sum / t[2]));
        }
    }
}

TEST(JpegIntegerDctTest, UniformBlocksGiveTheWorkedDcValues)
{
    short ones[64];
    for (short &q : ones) q = 1;
    CJpegCoder coder;
    coder.SetJpegQuality(ones, ones);
    coder.ConvTable();
    const std::vector<short> white(64, 127), black(64, -128);
    struct Case {
        const std::vector<short> *block;
        JPEG_DC_ACCURACY accuracy;
        int dc;
    } cases[] = {{&white, JPEG_DC_ACCURACY_8BIT, 1016},
                 {&white, JPEG_DC_ACCURACY_12BIT, 16256},
                 {&black, JPEG_DC_ACCURACY_8BIT, -1024},
                 {&black, JPEG_DC_ACCURACY_12BIT, -16384}};
    for (const Case &c : cases) {
        for (JpegIntegerDct dct : {DctAndQtiz_Chen, DctAndQtiz_Chen_Quick}) {
            int out[64];
            dct(out, c.block->data(), coder.DivisorTriples(0), c.accuracy);
            EXPECT_EQ(out[0], c.dc);
            for (int i = 1; i < 64; ++i) EXPECT_EQ(out[i], 0);
        }
        std::vector<short> esd = *c.block;
        DctAndQtiz_ESD2(esd.data(), ones, c.accuracy);
        EXPECT_EQ(esd[0], c.dc);
        for (int i = 1; i < 64; ++i) EXPECT_EQ(esd[static_cast<size_t>(i)], 0);
    }
}

// ESD2 gives the T.81 coefficients themselves, with 15 fraction bits dropped by a shift (which
// rounds toward minus infinity) before the truncating division. Its 12-bit multipliers err by at
// most 1.2e-4 relative, on coefficients of at most 1,024: a quarter of a unit covers them.
TEST(JpegIntegerDctTest, Esd2GivesTheUnscaledCoefficients)
{
    constexpr double kSlack = 0.25;
    for (const auto &b : TestBlocks(400)) {
        const auto f = ReferenceDct(b.data());
        int sum = 0;
        for (short v : b) sum += v;
        for (const short *table : {kK1, kK2}) {
            std::vector<short> out = b, fine = b;
            DctAndQtiz_ESD2(out.data(), table, JPEG_DC_ACCURACY_8BIT);
            DctAndQtiz_ESD2(fine.data(), table, JPEG_DC_ACCURACY_12BIT);
            for (int i = 0; i < 64; ++i) {
                const double q = table[i], v = f[static_cast<size_t>(i)];
                const int low = static_cast<int>(std::trunc(std::floor(v - kSlack) / q));
                const int high = static_cast<int>(std::trunc(std::floor(v + kSlack) / q));
                EXPECT_GE(out[static_cast<size_t>(i)], low) << "coefficient " << i;
                EXPECT_LE(out[static_cast<size_t>(i)], high) << "coefficient " << i;
            }
            // The DC is a plain sum: exact, with 4 more bits when asked.
            EXPECT_EQ(out[0], static_cast<int>(std::floor(sum / 8.0) / table[0]));
            EXPECT_EQ(fine[0], 2 * sum / table[0]);
        }
        std::vector<short> unit = b;
        short ones[64];
        for (short &q : ones) q = 1;
        DctAndQtiz_ESD2(unit.data(), ones, JPEG_DC_ACCURACY_8BIT);
        for (int i = 0; i < 64; ++i) {
            EXPECT_GT(unit[static_cast<size_t>(i)], f[static_cast<size_t>(i)] - 1 - kSlack);
            EXPECT_LE(unit[static_cast<size_t>(i)], f[static_cast<size_t>(i)] + kSlack);
        }
    }
}

TEST(JpegCoderTest, DefaultTablesAreTheExampleTables)
{
    CJpegCoder coder;
    EXPECT_EQ(std::vector<short>(coder.QuantTable(0), coder.QuantTable(0) + 64), std::vector<short>(kK1, kK1 + 64));
    EXPECT_EQ(std::vector<short>(coder.QuantTable(1), coder.QuantTable(1) + 64), std::vector<short>(kK2, kK2 + 64));
    EXPECT_EQ(coder.IntegerDct(), &DctAndQtiz_Chen);
}

TEST(JpegCoderTest, IntegerDivisorTriples)
{
    // The first row of A = round(16384 s(r) s(c)).
    constexpr int kFirstRow[8] = {16384, 22725, 21407, 19266, 16384, 12873, 8867, 4520};
    CJpegCoder coder;
    coder.ConvTable();
    for (int cls = 0; cls < 2; ++cls) {
        const short *entries = cls == 0 ? kK1 : kK2;
        const short *t = coder.DivisorTriples(cls);
        for (int i = 0; i < 64; ++i) {
            const int a = i < 8 ? kFirstRow[i] : static_cast<int>(std::lround(16384 * Scale(i / 8) * Scale(i % 8)));
            const int d = (entries[i] * a + 1024) >> 11;
            EXPECT_EQ(t[3 * i], d / 2) << cls << " " << i;
            EXPECT_EQ(t[3 * i + 1], -(d / 2)) << cls << " " << i;
            EXPECT_EQ(t[3 * i + 2], d) << cls << " " << i;
        }
        // The plain tables stay for the headers.
        EXPECT_EQ(coder.QuantTable(cls)[0], entries[0]);
    }
    EXPECT_EQ(std::vector<short>(coder.DivisorTriples(0), coder.DivisorTriples(0) + 3),
              (std::vector<short>{64, -64, 128}));

    // Entry 1: (1 x 16384 + 1024) >> 11 = 8. An entry of 0 would divide by zero: it gets divisor 1.
    short table[64];
    for (short &q : table) q = 1;
    table[1] = 0;
    coder.SetJpegQuality(table, table);
    coder.ConvTable();
    EXPECT_EQ(std::vector<short>(coder.DivisorTriples(0), coder.DivisorTriples(0) + 6),
              (std::vector<short>{4, -4, 8, 0, 0, 1}));
    // Building the working tables twice gives the same tables.
    coder.ConvTable();
    EXPECT_EQ(coder.DivisorTriples(1)[2], 8);
}

TEST(JpegCoderTest, ConversionModeChoosesTheIntegerDct)
{
    struct Case {
        int mode;
        JpegIntegerDct dct;
    } cases[] = {{0, DctAndQtiz_Chen_Quick}, {1, DctAndQtiz_Chen}, {2, DctAndQtiz_Chen}};
    for (const Case &c : cases) {
        SelectableApi api;
        SDataPattern p = SenderParams(false);
        std::vector<uint8_t> buf(4096);
        int len = 0;
        api.Open(buf.data(), &len, 4096, 8, 8, &p, 32, nullptr, 0);
        api.SelectConverter(c.mode);
        EXPECT_EQ(api.IntegerDct(), c.dct) << c.mode;
    }
}

// ---- Plain JFIF writer ----

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> v;
    for (int b : values) v.push_back(static_cast<uint8_t>(b));
    return v;
}

void Append(std::vector<uint8_t> &to, const std::vector<uint8_t> &bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> Dqt(int id, const short *table)
{
    auto s = Bytes({0xFF, 0xDB, 0x00, 0x43, id});
    for (int k = 0; k < 64; ++k) s.push_back(static_cast<uint8_t>(table[kZigzag[k]]));
    return s;
}

TEST(JfifWriterTest, HeaderLayout)
{
    auto coder = std::make_unique<CJpegCoder>();
    std::vector<uint8_t> buf(1024, 0xAA);
    int len = 0;
    ASSERT_EQ(coder->Open(buf.data(), &len, 300, 200), 1);
    EXPECT_EQ(coder->McusPerRow(), 19);
    EXPECT_EQ(coder->McuRows(), 13);

    std::vector<uint8_t> want = Bytes({0xFF, 0xD8});
    // APP0: length 16, "JFIF" 0, version 1.02, dots per inch, 72 x 72, no thumbnail.
    Append(want, Bytes({0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x02, 0x01, 0x00, 0x48, 0x00, 0x48,
                        0x00, 0x00}));
    // COM: length 17 + 3.
    Append(want, Bytes({0xFF, 0xFE, 0x00, 0x14}));
    for (char ch : std::string("this is test data")) want.push_back(static_cast<uint8_t>(ch));
    want.push_back(0x00);
    Append(want, Dqt(0, kK1));
    Append(want, Dqt(1, kK2));
    // DHT, T.81 Tables K.3 and K.4 in full.
    Append(want, Bytes({0xFF, 0xC4, 0x00, 0x1F, 0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0,  0, 0,
                        0,    0,    0,    0,    0,    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    Append(want, Bytes({0xFF, 0xC4, 0x00, 0x1F, 0x01, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1,  1, 0,
                        0,    0,    0,    0,    0,    1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    const size_t acLuma = want.size();
    ASSERT_GE(static_cast<size_t>(len), want.size());
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + static_cast<long>(want.size())), want);

    // DHT luma AC (Table K.5) and chroma AC (Table K.6): lengths, counts and their first symbols.
    const auto lumaAc =
        Bytes({0xFF, 0xC4, 0x00, 0xB5, 0x10, 0,    2,    1,    3,    3,    2,    4,    3,    5,    5,    4,   4,
               0,    0,    1,    0x7D, 0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06});
    const auto chromaAc =
        Bytes({0xFF, 0xC4, 0x00, 0xB5, 0x11, 0,    2,    1,    2,    4,    4,    3,    4,    7,    5,    4,   4,
               0,    1,    2,    0x77, 0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41});
    const size_t acChroma = acLuma + 183;
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + static_cast<long>(acLuma),
                                   buf.begin() + static_cast<long>(acLuma + lumaAc.size())),
              lumaAc);
    EXPECT_EQ(buf[acLuma + 182], 0xFA);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + static_cast<long>(acChroma),
                                   buf.begin() + static_cast<long>(acChroma + chromaAc.size())),
              chromaAc);
    EXPECT_EQ(buf[acChroma + 182], 0xFA);

    // SOF0: 8-bit, 200 lines of 300 samples, Y 2x2 with table 0, Cb and Cr 1x1 with table 1; SOS.
    std::vector<uint8_t> tail = Bytes({0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0xC8, 0x01, 0x2C, 0x03, 0x00, 0x22, 0x00,
                                       0x01, 0x11, 0x01, 0x02, 0x11, 0x01});
    Append(tail, Bytes({0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x00, 0x00, 0x01, 0x11, 0x02, 0x11, 0x00, 0x3F, 0x00}));
    const size_t sof = acChroma + 183;
    ASSERT_EQ(static_cast<size_t>(len), sof + tail.size());
    EXPECT_EQ(std::vector<uint8_t>(buf.begin() + static_cast<long>(sof), buf.begin() + len), tail);
    EXPECT_EQ(buf[static_cast<size_t>(len)], 0xAA) << "nothing written past the header";
}

TEST(JfifWriterTest, RefusesBadArguments)
{
    auto coder = std::make_unique<CJpegCoder>();
    std::vector<uint8_t> buf(4096);
    int len = 0;
    EXPECT_THROW(coder->Open(nullptr, &len, 16, 16), ERR);
    EXPECT_THROW(coder->Open(buf.data(), nullptr, 16, 16), ERR);
    EXPECT_THROW(coder->Open(buf.data(), &len, 0, 16), ERR);
    EXPECT_THROW(coder->Open(buf.data(), &len, 16, 65536), ERR);
    EXPECT_THROW(coder->Close(nullptr, &len), ERR);
    // A scan whose queued bytes would not fit the closing buffer is refused, not cut short.
    unsigned char none[1];
    coder->Stream().InitStream(none, 0);
    for (int i = 0; i < 4093; ++i) coder->Stream().SetByte(0);
    EXPECT_THROW(coder->Close(buf.data(), &len), ERR);
}

// A smooth colour image with some detail.
std::vector<uint8_t> JfifImage(int width, int height)
{
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &px[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x / 13.0) * std::cos(y / 17.0));
            p[1] = static_cast<uint8_t>((x + y) * 255 / (width + height));
            p[2] = static_cast<uint8_t>(128 + 80 * std::cos((x + 2 * y) / 11.0));
        }
    }
    return px;
}

// Codes the scan of a JFIF stream through the coder's integer DCT: 16 x 16 MCUs of four luma
// blocks and 2 x 2 averaged chroma, edges repeated.
std::vector<uint8_t> WriteJfif(const std::vector<uint8_t> &px, int width, int height)
{
    auto coder = std::make_unique<CJpegCoder>();
    std::vector<uint8_t> out(1024), scan(1 << 20);
    int len = 0;
    EXPECT_EQ(coder->Open(out.data(), &len, width, height), 1);
    out.resize(static_cast<size_t>(len));
    coder->Stream().InitStream(scan.data(), static_cast<int>(scan.size()));
    auto sample = [&](int x, int y, int c) {
        x = std::min(x, width - 1);
        y = std::min(y, height - 1);
        return px[(static_cast<size_t>(y) * width + x) * 3 + static_cast<size_t>(c)];
    };
    auto ycc = [&](int x, int y, int k) {
        const double r = sample(x, y, 0), g = sample(x, y, 1), b = sample(x, y, 2);
        if (k == 0) return 0.299 * r + 0.587 * g + 0.114 * b - 128;
        if (k == 1) return -0.168736 * r - 0.331264 * g + 0.5 * b;
        return 0.5 * r - 0.418688 * g - 0.081312 * b;
    };
    for (int my = 0; my < coder->McuRows(); ++my) {
        for (int mx = 0; mx < coder->McusPerRow(); ++mx) {
            short block[64];
            for (int b = 0; b < 4; ++b) {
                for (int i = 0; i < 64; ++i)
                    block[i] = static_cast<short>(
                        RoundHalfAway(ycc(16 * mx + 8 * (b % 2) + i % 8, 16 * my + 8 * (b / 2) + i / 8, 0)));
                coder->CodeBlock16(block, 0, 0);
            }
            for (int k = 1; k < 3; ++k) {
                for (int i = 0; i < 64; ++i) {
                    const int x = 16 * mx + 2 * (i % 8), y = 16 * my + 2 * (i / 8);
                    const double avg = (ycc(x, y, k) + ycc(x + 1, y, k) + ycc(x, y + 1, k) + ycc(x + 1, y + 1, k)) / 4;
                    block[i] = static_cast<short>(RoundHalfAway(avg));
                }
                coder->CodeBlock16(block, 1, k);
            }
        }
    }
    out.insert(out.end(), scan.begin(), scan.begin() + coder->Stream().Count());
    std::vector<uint8_t> end(4096);
    EXPECT_EQ(coder->Close(end.data(), &len), 0);
    out.insert(out.end(), end.begin(), end.begin() + len);
    return out;
}

#ifdef QR_HAVE_JPEG_ORACLE
// libjpeg-turbo's own coding of the image at quality 50, whose tables are K.1 and K.2 unscaled,
// with the same 2 x 2 chroma sampling.
std::vector<uint8_t> LibjpegJfif(const std::vector<uint8_t> &px, int width, int height)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &mem, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 50, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const size_t at = static_cast<size_t>(cinfo.next_scanline) * width * 3;
        for (size_t i = 0; i < row.size(); ++i) row[i] = px[at + i];
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&cinfo, &rp, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&cinfo);
    free(mem);
    return out;
}
#endif

// The JFIF stream decodes to the image: as close to it as libjpeg-turbo's own coding with the same
// tables and sampling (within 0.5 dB, for the integer DCT's rounding) and at least 30 dB.
TEST(JfifWriterTest, FilesDecodeWithLibjpeg)
{
#ifndef QR_HAVE_JPEG_ORACLE
    GTEST_SKIP() << "no libjpeg-turbo decoder for this target";
#else
    struct Case {
        int width, height;
    } cases[] = {{64, 48}, {301, 203}, {17, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const auto px = JfifImage(c.width, c.height);
        const Decoded ours = Decode(WriteJfif(px, c.width, c.height));
        ASSERT_TRUE(ours.ok) << ours.message;
        ASSERT_EQ(ours.width, c.width);
        ASSERT_EQ(ours.height, c.height);
        ASSERT_EQ(ours.components, 3);
        EXPECT_EQ(ours.precision, 8);
        const Decoded ref = Decode(LibjpegJfif(px, c.width, c.height));
        ASSERT_TRUE(ref.ok) << ref.message;
        const double psnr = Psnr(px, c.width, c.height, c.width * 3, 3, 0, ours.samples, ours.width, 3, 1);
        const double refPsnr = Psnr(px, c.width, c.height, c.width * 3, 3, 0, ref.samples, ref.width, 3, 1);
        EXPECT_GT(psnr, refPsnr - 0.5);
        EXPECT_GT(psnr, 30.0);
    }
#endif
}

} // namespace
