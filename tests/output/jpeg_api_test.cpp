/*
 * Checks the encoder from its header bytes down to single Huffman codes. The row-count test walks
 * the full call order of CJpegAPI: Open, then SetData and Compress until it returns 3 for each
 * band of up to eight rows, then Close. Other stream tests look at marker offsets, fixed header
 * bytes, refused arguments and the end of the stream. The lower tests drive COutputStream and
 * CJpegCoder directly, so a fault in bit packing, stuffing, spilling or code choice shows up by
 * itself. Bits and CodeLumaBlock both return scan bytes without the EOI, which makes a code
 * written as a bit string comparable with coder output.
 */
#include "output/jpeg_api.h"
#include "output/jpeg_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

using namespace jpegtest;

namespace {

std::vector<uint8_t> WhiteStream(bool twelveBit, int width, int height)
{
    const auto px = MakeImage(Pattern::White, width, height, width * 4, 4);
    return Encode(px, width, height, width * 4, SenderParams(twelveBit));
}

// Header layout of the two sender configurations.
TEST(JpegApiTest, HeaderPutsTheScanOnA16ByteBoundary)
{
    struct Case {
        bool twelveBit;
        // The filler takes up the difference between the two table sets: 716 + 6 and 708 + 14 both
        // give 722, and the 14-byte SOS then ends at 736 = 46 x 16.
        size_t dhtEnd, filler, scan;
    } cases[] = {{true, 716, 6, 736}, {false, 708, 14, 736}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.twelveBit);
        const auto s = WhiteStream(c.twelveBit, 7200, 8);
        const auto segs = Segments(s);
        // Fatal on purpose, since the fixed indices 3 to 11 used below rely on this exact segment
        // list.
        ASSERT_EQ(segs.size(), 12u); // SOI, 2 x APP14, SOF, 2 x DQT, 4 x DHT, filler, SOS
        const Segment &lastDht = segs[9], &filler = segs[10], &sos = segs[11];
        EXPECT_EQ(lastDht.marker, 0xC4);
        EXPECT_EQ(lastDht.at + lastDht.size, c.dhtEnd);
        EXPECT_EQ(filler.marker, 0xE1);
        EXPECT_EQ(filler.at, c.dhtEnd);
        EXPECT_EQ(filler.size, c.filler);
        // The first four bytes are the marker and the length; only the payload must be zero.
        for (size_t i = 4; i < filler.size; ++i) EXPECT_EQ(s[filler.at + i], 0);
        EXPECT_EQ(sos.at, c.scan - 14);
        EXPECT_EQ(sos.at + sos.size, c.scan);
        // Baseline SOF0 allows 8-bit samples only, so the 12-bit stream has to announce extended
        // sequential SOF1.
        EXPECT_EQ(segs[3].marker, c.twelveBit ? 0xC1 : 0xC0);
        EXPECT_EQ(s[segs[3].at + 4], c.twelveBit ? 12 : 8);
        // DQT: the DC entry as stored, the AC entries times the multiplier (luma entry 63 is 3).
        EXPECT_EQ(s[segs[4].at + 5], 1);
        // Entries start after marker, length and table id, so entry 63 is at 5 + 63 = 68. The
        // multiplier is 16 for 12 bits (3 x 16 = 48) and 1 for 8 bits.
        EXPECT_EQ(s[segs[4].at + 68], c.twelveBit ? 48 : 3);
    }
}

TEST(JpegApiTest, PrivateSegmentsCarryTheColourMatrixAndTheOptions)
{
    const auto s = WhiteStream(true, 64, 8);
    const uint8_t matrix[] = {0x00, 0x02, 0x00, 0x00, 0xCE, 0x02, 0x00, 0x04, 0x60, 0x01, 0xDA, 0x02, 0x00, 0x02, 0x8B,
                              0x03, 0x00, 0x00, 0x00, 0x66, 0x01, 0x00, 0x00, 0x1F, 0x02, 0x00, 0x80, 0xC4, 0x01, 0x00};
    // The length is given because the text ends in a NUL that belongs to the segment; the plain
    // constructor would stop before it.
    const std::string marker("QRELL K7TZ512 \0", 15);
    ASSERT_GE(s.size(), 119u);
    // Length 0x30 = 48 counts itself but not the marker, so the first segment covers bytes 2 to
    // 51. The second, of length 0x41 = 65, covers 52 to 118.
    EXPECT_EQ(std::string(s.begin() + 2, s.begin() + 6), std::string("\xFF\xEE\x00\x30", 4));
    EXPECT_EQ(std::string(s.begin() + 6, s.begin() + 21), marker);
    EXPECT_EQ(s[21], 0x00);
    EXPECT_EQ(std::vector<uint8_t>(s.begin() + 22, s.begin() + 52), std::vector<uint8_t>(matrix, matrix + 30));
    const std::string option = std::string("\xFF\xEE\x00\x41", 4) + marker +
                               std::string("\x01Ver3.06\0Q10/QUALTY1/Col01/", 27) + std::string(11, '\0') + "/" +
                               std::string(9, '\0');
    EXPECT_EQ(std::string(s.begin() + 52, s.begin() + 119), option);
}

TEST(JpegApiTest, NarrowImagesAreWidenedWithWhiteMcus)
{
    struct Case {
        // The frame grows by 8 pixels per padding MCU: 100 + 8 x 1428 = 11524. Both padded cases
        // reach 1441 MCUs, 13 + 1428 and 900 + 541. The last case has the width of the second but
        // 16 rows, and gets no padding.
        int width, height, padding, frameWidth;
    } cases[] = {{100, 8, 1428, 11524}, {7200, 8, 541, 11528}, {11520, 8, 0, 11520}, {7200, 16, 0, 7200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        CJpegAPI api;
        SDataPattern p = SenderParams(false);
        std::vector<uint8_t> buf(32768);
        int len = 0;
        api.Open(buf.data(), &len, 32768, c.width, c.height, &p, static_cast<unsigned>(c.width * 4), nullptr, 0);
        EXPECT_EQ(api.PaddingMcus(), c.padding);
        const auto sof = Segments(std::vector<uint8_t>(buf.begin(), buf.begin() + len))[3];
        EXPECT_EQ(buf[sof.at + 7] << 8 | buf[sof.at + 8], c.frameWidth);
        EXPECT_EQ(buf[sof.at + 5] << 8 | buf[sof.at + 6], c.height);
    }
}

TEST(JpegApiTest, OpenForcesTheQualityConversionMode)
{
    CJpegAPI api;
    SDataPattern p = SenderParams(false);
    p.conversion_mode = 0;
    std::vector<uint8_t> buf(4096);
    int len = 0;
    api.Open(buf.data(), &len, 4096, 8, 8, &p, 32, nullptr, 0);
    // Open writes the mode back through the pointer, so the caller's own pattern changes from 0 to
    // 2.
    EXPECT_EQ(p.conversion_mode, 2);
    EXPECT_EQ(std::string(buf.begin() + 52 + 4 + 15 + 1 + 8 + 4, buf.begin() + 52 + 4 + 15 + 1 + 8 + 10), "QUALTY");
}

TEST(JpegApiTest, OpenRefusesBadArguments)
{
    struct Case {
        const char *name;
        // A field of -1 leaves the pattern as SenderParams gives it; those cases vary the width or
        // the buffer size instead.
        int field, value, width, bufferSize;
    } cases[] = {{"quality 3", 3, 3, 8, 4096}, {"tone 0", 5, 0, 8, 4096},           {"tone 9", 5, 9, 8, 4096},
                 {"layout 3", 1, 3, 8, 4096},  {"order 3", 0, 3, 8, 4096},          {"sampling 4", 2, 4, 8, 4096},
                 {"width 0", -1, 0, 0, 4096},  {"width 65536", -1, 0, 65536, 4096}, {"buffer", -1, 0, 8, 3071}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CJpegAPI api;
        SDataPattern p = SenderParams(false);
        if (c.field >= 0) (&p.colour_order)[c.field] = c.value;
        std::vector<uint8_t> buf(4096);
        int len = 0;
        // EXPECT_THROW checks only the type, so the inner catch checks the value and throws again
        // for the outer check. If Open returns normally, the outer check fails.
        EXPECT_THROW(
            {
                try {
                    // The stride fits even 65536 pixels of 4 bytes, so no case can be refused for
                    // its stride instead of the value under test.
                    api.Open(buf.data(), &len, c.bufferSize, c.width, 8, &p, 65536u * 4, nullptr, 0);
                } catch (ERR e) {
                    EXPECT_EQ(e, ERR_INVALID_ARGUMENT);
                    throw;
                }
            },
            ERR);
    }
    CJpegAPI api;
    SDataPattern p = SenderParams(false);
    std::vector<uint8_t> buf(4096);
    int len = 0;
    EXPECT_THROW(api.Open(buf.data(), &len, 4096, 8, 8, &p, 31, nullptr, 0), ERR) << "row stride under 8 pixels";
}

TEST(JpegApiTest, CyclesAreCheckedAndCountedPerMcuRow)
{
    // 20 rows make three bands of 8, 8 and 4 rows, so exactly three cycles are right.
    const auto px = MakeImage(Pattern::Ramp, 16, 20, 64, 4);
    std::vector<uint8_t> buf(32768);
    int len = 0;
    // Two cycles leave rows 16..19 uncoded; a fourth has no rows left and must not read any.
    for (int cycles : {2, 3, 4}) {
        SCOPED_TRACE(cycles);
        CJpegAPI api;
        SDataPattern p = SenderParams(true);
        api.Open(buf.data(), &len, 32768, 16, 20, &p, 64, nullptr, 0);
        EXPECT_THROW(api.SetData(px.data(), 2047), ERR);
        for (int i = 0; i < cycles; ++i) {
            // Offsets are 0, 512 and 1024 in a 1280-byte image. The fourth cycle reuses 1024,
            // because 1536 would already point past the end.
            api.SetData(px.data() + std::min(i, 2) * 8 * 64, 32768);
            if (i == 0) {
                // A second SetData is refused while the band from the first has not been
                // compressed.
                EXPECT_THROW(api.SetData(px.data(), 32768), ERR);
            }
            EXPECT_EQ(api.Compress(buf.data(), &len), 1);
            // The first Compress delivers the band; the second returns 3 with a length of 0, which
            // tells the caller that it is finished and new data may be set.
            EXPECT_EQ(api.Compress(buf.data(), &len), 3);
            EXPECT_EQ(len, 0);
        }
        if (cycles != 3) {
            try {
                api.Close(buf.data(), &len, 32768);
                ADD_FAILURE() << "Close accepted a wrong row count";
            } catch (ERR e) {
                EXPECT_EQ(e, ERR_ROWS_MISSING);
            }
        } else {
            EXPECT_EQ(api.Close(buf.data(), &len, 32768), 0);
            EXPECT_EQ(len % 16, 0);
        }
    }
}

TEST(JpegApiTest, StreamEndsWithEoiAndZerosTo16Bytes)
{
    const auto s = WhiteStream(false, 64, 8);
    ASSERT_EQ(s.size() % 16, 0u);
    // Stripping zeros from the back stops at the EOI, since its last byte is 0xD9.
    size_t end = s.size();
    while (end > 0 && s[end - 1] == 0) --end;
    ASSERT_GE(end, 2u);
    EXPECT_EQ(s[end - 2], 0xFF);
    EXPECT_EQ(s[end - 1], 0xD9);
    EXPECT_LT(s.size() - end, 16u);
}

// Bytes never get lost or reordered between chunks, whatever the chunk size.
TEST(JpegApiTest, SmallBuffersGiveTheSameStream)
{
    for (bool twelve : {false, true}) {
        const auto px = MakeImage(Pattern::Random, 300, 24, 1200, 4, 7);
        const auto big = Encode(px, 300, 24, 1200, SenderParams(twelve));
        const auto small = Encode(px, 300, 24, 1200, SenderParams(twelve), 2048);
        // Without this the comparison could pass with a stream that never filled a 2048-byte
        // buffer; random pixels keep it above 6144 bytes.
        EXPECT_GT(big.size(), 3u * 2048);
        EXPECT_EQ(small, big);
    }
}

TEST(OutputStreamTest, LongCodesKeepEveryBitAndStuffFF)
{
    auto s = std::make_unique<COutputStream>();
    unsigned char buf[16] = {};
    s->InitStream(buf, 16);
    s->SetData(0x7F, 7);        // 7 pending bits
    s->SetData(0xFFFFFFFF, 32); // 39 bits: nothing may be lost
    s->SetData(0x0, 1);
    s->SetDataAll();
    // 1111 1111 x4 | 1111 1110 | then EOI; every FF of the scan is followed by 00
    const unsigned char want[] = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFE, 0xFF, 0xD9};
    // The 40 bits fill five bytes exactly, so no padding is added: four stuffed FFs, FE and the
    // EOI make 8 + 1 + 2 = 11.
    ASSERT_EQ(s->Count(), static_cast<int>(sizeof want));
    EXPECT_EQ(std::memcmp(buf, want, sizeof want), 0);
}

TEST(OutputStreamTest, OverflowIsQueuedInOrderAndBoundedByTheSpillArray)
{
    auto s = std::make_unique<COutputStream>();
    unsigned char a[4] = {}, b[8] = {};
    s->InitStream(a, 4);
    for (int i = 0; i < 10; ++i) s->SetByte(static_cast<unsigned char>(i));
    // Bytes 0 to 3 are in the buffer and 4 to 9 in the queue. Taking back two puts 2 and 3 ahead
    // of the 4, leaving 2 in the buffer and 8 queued.
    s->TakeBack(2);
    EXPECT_EQ(s->Count(), 2);
    EXPECT_EQ(s->SpillCount(), 8);
    // Starting a new buffer first moves the queued bytes into it, oldest first.
    s->InitStream(b, 8);
    const unsigned char want[] = {2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(std::memcmp(b, want, 8), 0);
    // The queue was emptied into b, and with no room in the buffer each byte is queued. Exactly
    // kSpillSize bytes fit; the next one throws.
    s->InitStream(a, 0);
    for (int i = 0; i < COutputStream::kSpillSize; ++i) s->SetByte(0);
    EXPECT_THROW(s->SetByte(0), ERR);
    // Padding bits of 1 that complete an FF byte get their stuffed 00 too.
    auto t = std::make_unique<COutputStream>();
    unsigned char c[8] = {};
    t->InitStream(c, 8);
    t->SetData(0xF, 4);
    t->SetDataAll();
    const unsigned char end[] = {0xFF, 0x00, 0xFF, 0xD9};
    ASSERT_EQ(t->Count(), 4);
    EXPECT_EQ(std::memcmp(c, end, 4), 0);
}

// Packs a string of '0'/'1' as the stream would, with 1-bit padding and stuffing.
std::vector<uint8_t> Bits(const std::string &bits)
{
    auto s = std::make_unique<COutputStream>();
    std::vector<uint8_t> buf(64);
    s->InitStream(buf.data(), 64);
    for (char ch : bits) s->SetData(ch == '1' ? 1 : 0, 1);
    s->SetDataAll();
    // Drops the EOI that SetDataAll appends. For example, "001010" is padded to 00101011 and gives
    // the single byte 0x2B.
    buf.resize(static_cast<size_t>(s->Count()) - 2);
    return buf;
}

// Places the values straight into the coefficient array, so neither the DCT nor the quantiser
// takes part. The new coder in each call keeps an earlier block's DC from affecting the difference
// coded here.
std::vector<uint8_t> CodeLumaBlock(const std::vector<std::pair<int, int>> &zigzagValues)
{
    auto coder = std::make_unique<CJpegCoder>();
    std::vector<uint8_t> buf(64);
    coder->Stream().InitStream(buf.data(), 64);
    int *coef = coder->Coefficients();
    for (int i = 0; i < 64; ++i) coef[i] = 0;
    // The pairs use zigzag positions while the array is in natural order, hence the lookup.
    for (auto [k, v] : zigzagValues) coef[JpegNaturalOrder()[k]] = v;
    coder->SetClass(0);
    coder->FirstCodeHuffman(0);
    coder->Stream().SetDataAll();
    buf.resize(static_cast<size_t>(coder->Stream().Count()) - 2);
    return buf;
}

TEST(JpegCoderTest, AcRunsSizesAndEndOfBlock)
{
    // Luma codes: DC category 0 "00", EOB "1010", ZRL "11111111001", 0/1 "00", 4/1 "111011",
    // 0/9 "1111111110000010".
    struct Case {
        const char *name;
        std::vector<std::pair<int, int>> values;
        // Code, then value bits. A 1 at position 21 follows 20 zeros: one ZRL for 16, then run 4.
        // Negative values use the ones' complement: -300 in 9 bits is 511 - 300 = 211, or
        // 011010011. In "last", 61 zeros are three ZRLs and run 13, and no EOB follows because
        // position 63 is coded.
        std::string bits;
    } cases[] = {
        {"DC only",
         {},
         "00"
         "1010"},
        {"20 zeros",
         {{21, 1}},
         "00"
         "11111111001"
         "111011"
         "1"
         "1010"},
        {"16 zeros",
         {{17, -1}},
         "00"
         "11111111001"
         "00"
         "0"
         "1010"},
        {"300",
         {{1, 300}},
         "00"
         "1111111110000010"
         "100101100"
         "1010"},
        {"-300",
         {{1, -300}},
         "00"
         "1111111110000010"
         "011010011"
         "1010"},
        {"-256",
         {{1, -256}},
         "00"
         "1111111110000010"
         "011111111"
         "1010"},
        {"last",
         {{1, 1}, {63, 1}},
         "00"
         "00"
         "1"
         "11111111001"
         "11111111001"
         "11111111001"
         "11111111000"
         "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodeLumaBlock(c.values), Bits(c.bits));
    }
}

TEST(JpegCoderTest, DcCategory12NeedsThe12BitTables)
{
    for (int dc12 : {0, 1}) {
        auto coder = std::make_unique<CJpegCoder>();
        std::vector<uint8_t> buf(64);
        coder->Stream().InitStream(buf.data(), 64);
        coder->SetPrecisionFlags(dc12, 0);
        int *coef = coder->Coefficients();
        for (int i = 0; i < 64; ++i) coef[i] = 0;
        // 2048 needs 12 bits, one category above the 11 at which the 8-bit DC tables end.
        coef[0] = 2048;
        if (dc12 == 0) {
            EXPECT_THROW(coder->FirstCodeHuffman(0), COMP_ERR);
        } else {
            EXPECT_NO_THROW(coder->FirstCodeHuffman(0));
        }
    }
}

TEST(JpegCoderTest, DcReciprocalFollowsThe12BitFlag)
{
    short ones[64];
    for (short &q : ones) q = 1;
    for (int dc12 : {0, 1}) {
        CJpegCoder coder;
        coder.SetJpegQuality(ones, ones);
        coder.SetPrecisionFlags(dc12, 0);
        coder.ConvTable();
        // With a quantiser of 1 the 8-bit DC is the sample sum over 8, hence 0.125. The 12-bit
        // flag adds four bits: 16 x 0.125 = 2.
        EXPECT_FLOAT_EQ(coder.DcReciprocal(0), dc12 ? 2.0f : 0.125f);
    }
}

} // namespace
