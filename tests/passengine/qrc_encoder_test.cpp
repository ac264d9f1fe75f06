/*
 * Tests the raster encoder through the exact printer bytes it sends, the statuses it returns and
 * the blocks it leaves allocated. A stub records the bytes and can make a chosen allocation or
 * send fail. Run-length coding is checked against hand-worked records, then by decoding lines back
 * to their input. Raster commands depend on order: a block is coded first, its head then states
 * the coded length, and the data call sends what that head described. Later tests break this chain
 * and expect the matching status and no further bytes.
 */
#include "passengine/qrc_encoder.h"

#include <gtest/gtest.h>

#include <random>

#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/stream_decoder.h"

using namespace irac;
using qrtest::Bytes;
using qrtest::hex;

namespace {

// The fixture owns the encoders that make() hands out and frees them in TearDown. An encoder a
// test constructs itself must also be destroyed by it, or the final block count fails.
class QrcTest : public ::testing::Test {
protected:
    // An encoder with its own ESC record; buffers for rasters of `bytes` bytes.
    QrcEncoder *make(int8_t compression, int32_t bytes = 64, int32_t rasters = 4)
    {
        QrcEncoder *e = nullptr;
        EXPECT_EQ(QRC_Constructor_for_STM(&e, services, compression), 0);
        EXPECT_EQ(QRC_StartPage_for_STM(e, bytes, rasters), 0);
        e->esc->bits_per_dot = 2;
        e->esc->base_resolution = 1440; // ESC ( D: 360 dots and nozzle rows per inch
        e->esc->horizontal_divisor = e->esc->vertical_divisor = 360;
        encoders.push_back(e);
        return e;
    }
    void TearDown() override
    {
        // The encoders go first: their records and buffers count as live blocks until they are
        // freed, so the count of zero holds only after this loop.
        for (QrcEncoder *e : encoders) QRC_Destructor_for_STM(e);
        EXPECT_EQ(stub.live_blocks(), 0u);
    }
    Bytes sent() const { return stub.bytes(); }

    // The stub is declared before the services because members are initialised in declaration
    // order and services is built from stub.common().
    qrtest::QrfStub stub;
    IracServices services = make_services(stub.common());
    std::vector<QrcEncoder *> encoders;
};

// Codes a line with the coder for positive minimum runs into a worst-case buffer, then trims the
// buffer to the returned length so that comparisons and the decoder see just the records.
Bytes plus(const IracServices &s, const Bytes &in, int8_t m)
{
    Bytes out(QRC_WorstCaseSize(static_cast<uint32_t>(in.size()), m));
    out.resize(
        static_cast<size_t>(QRC_RunLengthEncoding_Plus(s, in.data(), out.data(), static_cast<int32_t>(in.size()), m)));
    return out;
}

Bytes minus(const IracServices &s, const Bytes &in, int8_t m)
{
    Bytes out(QRC_WorstCaseSize(static_cast<uint32_t>(in.size()), m));
    out.resize(
        static_cast<size_t>(QRC_RunLengthEncoding_Minus(s, in.data(), out.data(), static_cast<int32_t>(in.size()), m)));
    return out;
}

Bytes repeat(uint8_t v, size_t n)
{
    return Bytes(n, v);
}
Bytes concat(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// Bytes climb by 7 modulo 256, so the step survives the wrap: index 36 gives 253 and index 37
// gives 260 - 256 = 4. With no run to find, the coder must use literals.
Bytes ramp(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1); // no two neighbours equal
    return b;
}

} // namespace

// A record starts with a count byte c. Below 0x80 it is a literal of c + 1 bytes; above 0x80 the
// one byte after it is repeated 257 - c times, so FE gives 3, FA gives 7 and 81 gives 128.
TEST_F(QrcTest, RunLengthExamples)
{
    struct Case {
        const char *name;
        Bytes in;
        int8_t compression;
        Bytes expected;
    };
    // The same input shows how the two coders differ. With 41 and nine 42s, the positive one fills
    // a literal of three bytes before it starts a run, leaving 257 - 0xFA = 7 copies; the negative
    // one ends the literal where the run begins and codes 257 - 0xF8 = 9.
    const Case cases[] = {
        {"plus, literal covers the short run", hex("41 42 43 43 43 44"), 3, hex("05 41 42 43 43 43 44")},
        {"minus, run of three", hex("41 42 43 43 43 44"), -3, hex("01 41 42 FE 43 00 44")},
        {"plus, run after the minimum literal", concat(hex("41"), repeat(0x42, 9)), 3, hex("02 41 42 42 FA 42")},
        {"minus, run after one byte", concat(hex("41"), repeat(0x42, 9)), -3, hex("00 41 F8 42")},
        {"run of 1 with minimum 1", hex("41"), 1, hex("00 41")},
        {"run of 2", repeat(0x42, 2), 2, hex("FF 42")},
        {"run of 128", repeat(0x42, 128), 2, hex("81 42")},
        {"run of 129", repeat(0x42, 129), 2, hex("81 42 00 42")},
        {"shorter than the minimum run", hex("41 41"), 3, hex("01 41 41")},
        {"literal of 127", ramp(127), 3, concat(hex("7E"), ramp(127))},
    };
    for (const Case &c : cases) {
        const Bytes got =
            c.compression > 0 ? plus(services, c.in, c.compression) : minus(services, c.in, c.compression);
        EXPECT_EQ(qrtest::to_hex(got), qrtest::to_hex(c.expected)) << c.name;
    }
}

// Runs are measured eight bytes at a time: a run ending at every place of a word, and at the
// 128-byte limit, is one run record followed by the byte after it.
TEST_F(QrcTest, RunsEndingAtEveryPlaceOfAWord)
{
    for (int len = 2; len <= 140; ++len) {
        const Bytes in = concat(repeat(0x42, size_t(len)), hex("43"));
        Bytes expected;
        // Builds the expected records by cutting the run into pieces of at most 128. A length of
        // 130 gives 81 42, then FF 42 for the two bytes left, then 00 43.
        for (int left = len; left > 0; left -= 128) {
            const int run = left < 128 ? left : 128;
            if (run >= 2) {
                // The count byte is 1 - run in two's complement: a run of 2 gives FF and a run of
                // 128 gives 81.
                expected.push_back(static_cast<uint8_t>(1 - run));
                expected.push_back(0x42);
            } else { // one byte left of the run: a literal with the byte after it
                expected = concat(expected, hex("01 42 43"));
            }
        }
        // At length 129 the last 42 has already taken the 43 into its literal, so no record of its
        // own follows.
        if (len % 128 != 1) expected = concat(expected, hex("00 43"));
        EXPECT_EQ(qrtest::to_hex(plus(services, in, 2)), qrtest::to_hex(expected)) << len;
    }
}

TEST_F(QrcTest, LongLiteralsSplitAt127)
{
    // Literal records carry at most 127 bytes: 128 bytes take 127 + 1, 255
    // bytes 127 + 127 + 1.
    for (size_t n : {128u, 255u}) {
        const Bytes in = ramp(n);
        Bytes expected;
        for (size_t at = 0; at < n; at += 127) {
            const size_t len = std::min<size_t>(127, n - at);
            expected.push_back(static_cast<uint8_t>(len - 1));
            expected.insert(expected.end(), in.begin() + static_cast<long>(at),
                            in.begin() + static_cast<long>(at + len));
        }
        EXPECT_EQ(qrtest::to_hex(plus(services, in, 3)), qrtest::to_hex(expected)) << n;
    }
}

TEST_F(QrcTest, NullRasterCoding)
{
    QrcEncoder *e = make(1, 300, 2);
    // 300 zero bytes split into runs of 128, 128 and 44, and 257 - 44 = 213 is D5; the return
    // value is the six coded bytes, not the raster's length.
    EXPECT_EQ(QRC_EncodeNullRastergraphics(e, 300), 6);
    EXPECT_EQ(qrtest::to_hex(e->coded, 6), "81 00 81 00 D5 00");
    QrcEncoder *m3 = make(3, 64, 1);
    EXPECT_EQ(QRC_EncodeNullRastergraphics(m3, 2), 3); // shorter than the minimum run
    EXPECT_EQ(qrtest::to_hex(m3->coded, 3), "01 00 00");
}

TEST_F(QrcTest, WorstCaseHoldsForIncompressibleAndAdversarialLines)
{
    // Incompressible lines of 255 and 6480 bytes and lines of alternating
    // short runs, coded into buffers of exactly the worst-case size under the
    // sanitizer, for every minimum run.
    std::mt19937 rng(3);
    for (int m : {1, 2, 3, 4, 127, -1, -2, -3, -128}) {
        for (size_t n : {1u, 2u, 3u, 127u, 128u, 255u, 6480u}) {
            std::vector<Bytes> lines = {ramp(n), Bytes(n)};
            Bytes pairs(n); // x y y x y y ...: every short literal followed by a short run
            // Indexes 0, 3, 6 and so on draw a byte and the two after each copy it. The first
            // index draws, so pairs[i - 1] is not read before the start of the line.
            for (size_t i = 0; i < n; ++i) pairs[i] = static_cast<uint8_t>(i % 3 == 0 ? rng() : pairs[i - 1]);
            lines.push_back(pairs);
            for (const Bytes &line : lines) {
                const uint32_t worst = QRC_WorstCaseSize(static_cast<uint32_t>(n), static_cast<int8_t>(m));
                std::vector<uint8_t> out(worst);
                const int32_t len = m > 0
                                        ? QRC_RunLengthEncoding_Plus(services, line.data(), out.data(),
                                                                     static_cast<int32_t>(n), static_cast<int8_t>(m))
                                        : QRC_RunLengthEncoding_Minus(services, line.data(), out.data(),
                                                                      static_cast<int32_t>(n), static_cast<int8_t>(m));
                // The cast also catches a negative length, which turns into a huge unsigned
                // number. It has to be an ASSERT, since the resize below would otherwise use that
                // length.
                ASSERT_LE(static_cast<uint32_t>(len), worst) << m << " " << n;
                out.resize(static_cast<size_t>(len));
                EXPECT_EQ(qrtest::decode_run_length(out, n), line) << m << " " << n;
            }
        }
    }
}

TEST_F(QrcTest, RandomLinesRoundTripAndNeverUse0x80)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const size_t n = 1 + rng() % 700;
        // Minimum runs from -4 to 4 are drawn; 0 selects no coder, so that trial is skipped.
        const int8_t m = static_cast<int8_t>(static_cast<int>(rng() % 9) - 4);
        if (m == 0) continue;
        Bytes line(n);
        const int alphabet = 1 + static_cast<int>(rng() % 4);
        for (auto &b : line) b = static_cast<uint8_t>(rng() % 3 ? line.empty() ? 0 : (rng() % alphabet) : rng());
        const Bytes coded = m > 0 ? plus(services, line, m) : minus(services, line, m);
        // Walk the records: no count byte is 0x80.
        for (size_t p = 0; p < coded.size();) {
            // A count of 0x80 would lie between the literals, which end at 7E, and the runs, which
            // start at 81; the step below has no meaning for it.
            ASSERT_NE(coded[p], 0x80);
            // A literal of count c occupies c + 2 bytes, its count byte and c + 1 data bytes; a
            // run occupies two. Count 05 therefore moves on by seven.
            p += coded[p] < 0x80 ? coded[p] + 2u : 2u;
        }
        EXPECT_EQ(qrtest::decode_run_length(coded, n), line) << trial;
        QrcEncoder *e = make(m, static_cast<int32_t>(n), 1);
        EXPECT_EQ(QRC_ClacRunLengthEncodingSize(e, line.data(), static_cast<int32_t>(n)),
                  static_cast<int32_t>(coded.size()));
    }
}

TEST_F(QrcTest, CommandBytes)
{
    QrcEncoder *e = make(1);
    EscResourceData &r = *e->esc;
    // ESC ( D carries the unit and then distances in that unit: 1440 is 05A0, sent low byte first,
    // 1440 / 180 = 8 and 1440 / 720 = 2.
    r.base_resolution = 1440;
    r.vertical_divisor = 180;   // nozzle rows per inch
    r.horizontal_divisor = 720; // dots per inch
    r.m_parameter = 0x11223344;
    r.dot_size = 0x10;
    r.f_length = 2;
    r.f_bytes[0] = 0xAA;
    r.f_bytes[1] = 0xBB;
    ASSERT_EQ(QRC_SendInitializeCommand(e, 0, 0), 0);
    EXPECT_EQ(qrtest::to_hex(sent()),
              "1B 28 44 04 00 A0 05 08 02 " // ESC ( D: unit 1440, rows 8 and dots 2 units apart
              "1B 28 6D 04 00 44 33 22 11 " // ESC ( m
              "1B 28 66 03 00 01 AA BB "    // ESC ( f: n + 1, then the bytes
              "1B 28 65 02 00 00 10");      // ESC ( e
    stub.clear_output();
    // Flag 0x8 shortens ESC ( m to one byte, the lowest of m_parameter (44), and an f_length of 0
    // leaves ESC ( f out altogether.
    r.command_flags = 0x8;
    r.f_length = 0;
    ASSERT_EQ(QRC_SendInitializeCommand(e, 100, 1), 0);
    EXPECT_EQ(qrtest::to_hex(sent()), "1B 28 44 04 00 A0 05 08 02 1B 28 6D 01 00 44 1B 28 65 02 00 00 10 "
                                      "1B 28 76 04 00 64 00 00 00 1B 28 64 01 00 00");
    EXPECT_EQ(stub.unit_ends(), std::vector<size_t>{sent().size()}); // ESC ( d ends a unit

    stub.clear_output();
    // Position 0 succeeds without sending anything and a negative one is refused, so the expected
    // bytes start with the move to 0x123.
    ASSERT_EQ(QRC_SendHPos(e, 0), 0);
    EXPECT_EQ(QRC_SendHPos(e, -1), QRC_ERR_NEGATIVE_HPOS);
    ASSERT_EQ(QRC_SendHPos(e, 0x123), 0);
    ASSERT_EQ(QRC_SendColorMonoSelection(e, 2), 0);
    ASSERT_EQ(QRC_SendDirection(e, 1), 0);
    ASSERT_EQ(QRC_SendVPosZero(e), 0);
    ASSERT_EQ(QRC_SendCR(e), 0);
    EXPECT_EQ(qrtest::to_hex(sent()),
              "1B 28 24 04 00 23 01 00 00 1B 28 4B 02 00 00 02 1B 55 01 1B 28 76 04 00 00 00 00 00 0D");
    EXPECT_EQ(stub.unit_ends().back(), sent().size());
}

TEST_F(QrcTest, VerticalMovesAreRelative)
{
    QrcEncoder *e = make(1);
    QRC_StartPage(e, 10);
    ASSERT_EQ(QRC_SendVPos(e, 10), 0); // no feed: nothing sent
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(QRC_SendVPos(e, 15), 0);
    QRC_Set_arc_vpos(e, 3);
    // The move goes out as 3, yet the encoder's position becomes 40, not 18: the next call to 38
    // therefore sends -2, FE FF FF FF.
    ASSERT_EQ(QRC_SendVPos(e, 40), 0); // the pending feed replaces 25 once
    ASSERT_EQ(QRC_SendVPos(e, 38), 0); // -2
    EXPECT_EQ(qrtest::to_hex(sent()),
              "1B 28 76 04 00 05 00 00 00 1B 28 76 04 00 03 00 00 00 1B 28 76 04 00 FE FF FF FF");
    stub.fail_sink(true);
    EXPECT_EQ(QRC_SendVPos(e, 50), QRC_ERR_SEND_V);
    EXPECT_EQ(e->vpos, 38); // a failed move does not advance
    // The sink still fails here, so this shows that setting the position sends nothing: it returns
    // the distance 50 - 38 = 12 and stores the new position.
    EXPECT_EQ(QRC_SetVPos(e, 50), 12);
    EXPECT_EQ(e->vpos, 50);
}

TEST_F(QrcTest, RasterHeadsAndColourRemap)
{
    QrcEncoder *e = make(1, 64, 2);
    ColourRemap remap{};
    int8_t in[] = {5, 5}, out[] = {7, 9};
    remap.count = 2;
    remap.input = in;
    remap.output = out;
    e->esc->colour_remap = &remap;
    e->esc->command_flags = 1;
    const Bytes data = hex("00 00 00 05");
    // The head codes the raster into the work buffer, and the data call with 1 sends it from
    // there: FE 00 for three zeros, 00 05 for the last byte. The head itself states the uncoded
    // length of 4.
    ASSERT_EQ(QRC_SendRasterImage_head(e, 5, 4, 1, 1, data.data()), 0);
    ASSERT_EQ(QRC_SendRasterImage_data(e, data.data(), 1), 0);
    // The later remap entry wins and the bits byte becomes 3.
    EXPECT_EQ(qrtest::to_hex(sent()), "1B 69 09 01 03 04 00 01 00 FE 00 00 05");
    stub.clear_output();
    ASSERT_EQ(QRC_SendRasterImage_head(e, 1, 4, 1, 0, data.data()), 0);
    // The data call again passes 1, but the head before it was raw, so the four bytes go out
    // uncoded. Colour 1 has no remap entry and keeps its code and its 2 bits.
    ASSERT_EQ(QRC_SendRasterImage_data(e, data.data(), 1), 0);
    EXPECT_EQ(qrtest::to_hex(sent()), "1B 69 01 00 02 04 00 01 00 00 00 00 05");
    // remap lives on this test's stack while the encoder lives until TearDown, so the pointer is
    // cleared before the record outlives it.
    e->esc->colour_remap = nullptr;

    // This head accepts at most 32767 for bytes and for rasters, while the block head below goes
    // up to 65535 bytes. A raw head reads no raster data, so null will do.
    EXPECT_EQ(QRC_SendRasterImage_head(e, 1, 32767, 1, 0, nullptr), 0);
    EXPECT_EQ(QRC_SendRasterImage_head(e, 1, 32768, 1, 0, nullptr), QRC_ERR_HEAD_SIZE);
    EXPECT_EQ(QRC_SendRasterImage_head(e, 1, 4, 32768, 0, nullptr), QRC_ERR_HEAD_SIZE);
    EXPECT_EQ(QRC_SendRasterImage_head_multi(e, 0, 1, 65535, 0, 1, 0), 0);
    EXPECT_EQ(QRC_SendRasterImage_head_multi(e, 0, 1, 65536, 0, 1, 0), QRC_ERR_MULTI_HEAD_SIZE);
    // Coding a head longer than the encoder's buffers is refused, not overrun.
    const Bytes big(100, 1);
    EXPECT_EQ(QRC_SendRasterImage_head(e, 1, 100, 1, 1, big.data()), QRC_ERR_BEYOND_BUFFER);

    stub.clear_output();
    // Coded rasters pile up in one block: FE 00 00 05 for the data and FD 00 for four zeros make
    // six bytes, the length the head below is given. The data call gets no pointer, as it sends
    // the encoder's own buffer, and then empties it for the next block.
    ASSERT_EQ(QRC_EncodeRastergraphics(e, data.data(), 4), 4);
    ASSERT_EQ(QRC_EncodeNullRastergraphics(e, 4), 2);
    ASSERT_EQ(QRC_SendRasterImage_head_multi(e, 3, 2, 4, 6, 2, 1), 0);
    ASSERT_EQ(QRC_SendRasterImage_data_multi(e, nullptr), 0);
    EXPECT_EQ(qrtest::to_hex(sent()), "1B 69 02 05 02 04 00 02 00 03 06 00 00 00 FE 00 00 05 FD 00");
    EXPECT_EQ(e->coded_fill, 0u);
}

TEST_F(QrcTest, CompressionZero)
{
    QrcEncoder *e = make(0);
    const Bytes data = hex("01 02 03 04");
    EXPECT_EQ(QRC_CheckCompress(e), 0);
    EXPECT_EQ(QRC_EncodeRastergraphics(e, data.data(), 4), -1);
    EXPECT_EQ(QRC_EncodeNullRastergraphics(e, 4), -1);
    EXPECT_EQ(QRC_ClacRunLengthEncodingSize(e, data.data(), 4), 2147483647);
    ASSERT_EQ(QRC_SendRasterImage_head(e, 1, 4, 1, 1, data.data()), 0);
    // Byte 3 of the head says whether the data is coded. It is 0 although the call asked for
    // coding, because the encoder has no coder.
    EXPECT_EQ(sent()[3], 0); // raw
}

TEST_F(QrcTest, CodedBufferIsNeverOverrun)
{
    QrcEncoder *e = make(1, 16, 2);
    const Bytes line = ramp(16);
    EXPECT_GT(QRC_EncodeRastergraphics(e, line.data(), 16), 0);
    EXPECT_GT(QRC_EncodeRastergraphics(e, line.data(), 16), 0);
    EXPECT_EQ(QRC_EncodeRastergraphics(e, line.data(), 16), -1); // capacity of two rasters
    e->block_size = e->coded_capacity + 1;
    e->compress = 1;
    EXPECT_EQ(QRC_SendRasterImage_data_multi(e, nullptr), QRC_ERR_BEYOND_BUFFER);
}

TEST_F(QrcTest, FailedSendsReportTheirCommand)
{
    QrcEncoder *e = make(1);
    stub.fail_sink(true);
    e->esc->f_length = 1;
    // Initialising sends several commands, and the status is that of the first one that fails, ESC
    // ( D.
    EXPECT_EQ(QRC_SendInitializeCommand(e, 0, 0), QRC_ERR_SEND_D);
    EXPECT_EQ(QRC_SendCR(e), QRC_ERR_SEND_CR);
    // The position must not be 0, which would send nothing and succeed.
    EXPECT_EQ(QRC_SendHPos(e, 5), QRC_ERR_SEND_HPOS);
    EXPECT_EQ(QRC_SendColorMonoSelection(e, 1), QRC_ERR_SEND_K);
    EXPECT_EQ(QRC_SendTCCommand(e, 0), QRC_ERR_SEND_TC);
}

TEST_F(QrcTest, ConstructorFromTheModelResource)
{
    qrtest::ModelDesc m = qrtest::ModelDesc::minimal();
    m.commands[0].compression = -2;
    m.commands[0].command_flags = 0x4; // no work buffer
    stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::write_model_resource(m));
    EngineIdentifier id{0, 1};
    RscParser *parser = nullptr;
    ASSERT_EQ(RSC_Constructor(&parser, &id, services, 0), 0);
    QrcEncoder *e = nullptr;
    // The parser has to exist first, since the constructor reads the minimum run, the flags and
    // the ESC values from the model; -2 selects the negative coder.
    ASSERT_EQ(QRC_Constructor(&e, services, parser, 1000, 3, 0), 0);
    EXPECT_EQ(e->coder, QrcCoder::Minus);
    EXPECT_EQ(e->work, nullptr);
    EXPECT_EQ(e->coded_capacity, 3 * QRC_WorstCaseSize(1000, -2));
    // The model's ESC ( D fields (unit 1440, 360 dots and nozzle rows per inch) reach the command.
    ASSERT_EQ(QRC_SendInitializeCommand(e, 0, 0), 0);
    EXPECT_EQ(qrtest::to_hex(sent()).substr(0, 26), "1B 28 44 04 00 A0 05 04 04");
    // This encoder is not in the fixture's list, so the test frees it, and the parser below,
    // itself; TearDown would otherwise find live blocks.
    QRC_Destructor(e);
    stub.fail_alloc_at(1);
    EXPECT_EQ(QRC_Constructor(&e, services, parser, 1000, 3, 0), QRC_ERR_RECORD);
    // Without a work buffer the second allocation is the coded buffer, so it fails after the
    // record exists, and the record has to be released again.
    stub.fail_alloc_at(2);
    EXPECT_EQ(QRC_Constructor(&e, services, parser, 1000, 3, 0), QRC_ERR_BUFFER);
    stub.fail_alloc_at(0);
    RSC_Destructor(parser);
}

TEST_F(QrcTest, StreamFormAllocationSteps)
{
    // Record and its own ESC data at construction, work and coded buffers at
    // the first page: every failure reports 301 and leaves nothing behind.
    for (long n = 1; n <= 4; ++n) {
        // The first two failures hit the constructor and the last two the first page. In the page
        // case the caller still destroys the encoder; after a failed constructor there is nothing
        // to destroy, which the block count confirms.
        stub.fail_alloc_at(n);
        QrcEncoder *e = nullptr;
        int32_t st = QRC_Constructor_for_STM(&e, services, 1);
        if (st == 0) {
            st = QRC_StartPage_for_STM(e, 64, 4);
            QRC_Destructor_for_STM(e);
        }
        EXPECT_EQ(st, 301) << n;
        EXPECT_EQ(stub.live_blocks(), 0u) << n;
    }
    stub.fail_alloc_at(0);
}

TEST_F(QrcTest, RandomLinesRoundTripThroughTheStreamDecoder)
{
    // Raster commands for random lines of many widths, raw and coded, 9- and
    // 14-byte forms; the decoder must find every dot at its place.
    std::mt19937 rng(11);
    for (int8_t compression : {int8_t(1), int8_t(2), int8_t(-2), int8_t(3), int8_t(0)}) {
        QrcEncoder *e = make(compression, 700, 2);
        e->esc->bits_per_dot = 1;
        stub.clear_output();
        std::vector<Bytes> lines;
        for (int i = 0; i < 24; ++i) {
            const size_t n = 1 + rng() % 700;
            Bytes line(n);
            for (auto &b : line) b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : (rng() % 2 ? 0 : 0xFF));
            lines.push_back(line);
            const int32_t y = i * 3;
            ASSERT_EQ(QRC_SendVPos(e, y), 0);
            ASSERT_EQ(QRC_SendHPos(e, i), 0);
            if (i % 2 == 0) {
                ASSERT_EQ(QRC_SendRasterImage_head(e, 1, static_cast<int32_t>(n), 1, 1, line.data()), 0);
                // With a coder, the last argument is 1 for every fourth line, which sends the
                // bytes the head left in the work buffer; for the other even lines it is 0 and the
                // data call codes the line again.
                ASSERT_EQ(QRC_SendRasterImage_data(e, line.data(), static_cast<uint8_t>(i % 4 == 0)), 0);
            } else if (QRC_CheckCompress(e)) {
                const int32_t len = QRC_EncodeRastergraphics(e, line.data(), static_cast<int32_t>(n));
                ASSERT_GT(len, 0);
                ASSERT_EQ(QRC_SendRasterImage_head_multi(e, 0, 1, static_cast<int32_t>(n), len, 1, 1), 0);
                ASSERT_EQ(QRC_SendRasterImage_data_multi(e, nullptr), 0);
            } else {
                ASSERT_EQ(
                    QRC_SendRasterImage_head_multi(e, 0, 1, static_cast<int32_t>(n), static_cast<int32_t>(n), 1, 0), 0);
                ASSERT_EQ(QRC_SendRasterImage_data_multi(e, line.data()), 0);
            }
            ASSERT_EQ(QRC_SendCR(e), 0);
        }
        qrtest::StreamDecoder d;
        ASSERT_TRUE(d.decode(sent())) << d.error();
        const qrtest::DotPlane &plane = d.planes().at(1);
        uint64_t dots = 0;
        for (size_t i = 0; i < lines.size(); ++i) {
            for (size_t k = 0; k < lines[i].size() * 8; ++k) {
                const int bit = (lines[i][k / 8] >> (7 - k % 8)) & 1;
                dots += static_cast<uint64_t>(bit);
                ASSERT_EQ(plane.get(static_cast<int64_t>(i + k), static_cast<int64_t>(i * 3)), bit)
                    << int(compression) << " line " << i << " dot " << k;
            }
        }
        // Equal totals rule out dots outside the lines, which the loop above does not look at.
        EXPECT_EQ(plane.dots, dots);
        EXPECT_EQ(plane.collisions, 0u);
    }
}

TEST_F(QrcTest, CodedBlockHoldsItsRastersAtWorstCase)
{
    // A block of q incompressible rasters fills the coded buffer at most to
    // its capacity, for every kind of minimum run, and decodes back.
    for (int8_t compression : {int8_t(1), int8_t(2), int8_t(-2), int8_t(3), int8_t(-128)}) {
        for (int32_t a : {255, 6480}) {
            QrcEncoder *e = make(compression, a, 3);
            Bytes worst_line(static_cast<size_t>(a));
            // For a minimum of 2 or -2 the bytes run 1, 2, 2, 16, 17, 17. In the negative coder a
            // single byte between pairs costs four coded bytes for three, as one literal and one
            // run of two.
            for (int32_t i = 0; i < a; ++i) // x y y x y y ... for short minimum runs, a ramp otherwise
                worst_line[static_cast<size_t>(i)] = static_cast<uint8_t>(
                    compression == 2 || compression == -2 ? (i % 3 == 0 ? i * 5 + 1 : (i - i % 3) * 5 + 2) : i * 7 + 1);
            Bytes expected;
            // The rasters are coded back to back into one buffer with no head between them, so the
            // fill grows by each raster's coded length and the whole decodes as one stream.
            for (int r = 0; r < 3; ++r) {
                ASSERT_GT(QRC_EncodeRastergraphics(e, worst_line.data(), a), 0) << int(compression) << " " << a;
                expected.insert(expected.end(), worst_line.begin(), worst_line.end());
            }
            EXPECT_LE(e->coded_fill, e->coded_capacity);
            EXPECT_EQ(qrtest::decode_run_length(Bytes(e->coded, e->coded + e->coded_fill), expected.size()), expected);
            // A fourth raster is refused rather than written past the buffer.
            EXPECT_EQ(QRC_EncodeRastergraphics(e, worst_line.data(), a), -1);
        }
    }
}

TEST_F(QrcTest, EverySendPointReportsItsOwnStatus)
{
    // Each case makes the n-th send of one call fail: the call reports that
    // command's status and tries no further send.
    struct Case {
        const char *name;
        void (*setup)(QrcEncoder *);
        int32_t (*call)(QrcEncoder *);
        long failing_send;
        int32_t status;
    };
    // Static, so that lambdas without captures can use it; a capturing lambda would not convert to
    // the function pointers in Case.
    static const Bytes line = hex("00 00 00 05");
    auto no_setup = [](QrcEncoder *) {};
    auto with_f = [](QrcEncoder *e) {
        e->esc->f_length = 2;
        e->esc->f_bytes[0] = 0xAA;
        e->esc->f_bytes[1] = 0xBB;
    };
    auto init = [](QrcEncoder *e) { return QRC_SendInitializeCommand(e, 0, 0); };
    auto init_with_d = [](QrcEncoder *e) { return QRC_SendInitializeCommand(e, 12, 1); };
    auto raw_head = [](QrcEncoder *e) { return QRC_SendRasterImage_head(e, 1, 4, 1, 0, line.data()); };
    auto multi_head = [](QrcEncoder *e) { return QRC_SendRasterImage_head_multi(e, 0, 1, 4, 4, 1, 0); };
    // failing_send counts from the start of the call. Initialising sends D, m and e as 1, 2 and 3;
    // ESC ( f takes two sends, head and bytes, and moves e from 3 to 5, while the page start adds
    // v and d as 4 and 5.
    const Case cases[] = {
        {"ESC ( D", no_setup, init, 1, 331},
        {"ESC ( m, four bytes", no_setup, init, 2, 332},
        {"ESC ( m, one byte", [](QrcEncoder *e) { e->esc->command_flags = 0x8; }, init, 2, 332},
        {"ESC ( f head", with_f, init, 3, 333},
        {"ESC ( f bytes", with_f, init, 4, 334},
        {"ESC ( e without ESC ( f", no_setup, init, 3, 341},
        {"ESC ( e after ESC ( f", with_f, init, 5, 341},
        {"ESC ( v of the page start", no_setup, init_with_d, 4, 335},
        {"ESC ( d of the page start", no_setup, init_with_d, 5, 342},
        {"ESC ( v of the TC command", no_setup, [](QrcEncoder *e) { return QRC_SendTCCommand(e, 7); }, 1, 335},
        {"ESC ( d of the TC command", no_setup, [](QrcEncoder *e) { return QRC_SendTCCommand(e, 7); }, 2, 342},
        {"ESC ( d without a feed", no_setup, [](QrcEncoder *e) { return QRC_SendTCCommand(e, 0); }, 1, 342},
        {"ESC ( v", no_setup, [](QrcEncoder *e) { return QRC_SendVPos(e, 3); }, 1, 335},
        {"ESC ( v, zero feed", no_setup, [](QrcEncoder *e) { return QRC_SendVPosZero(e); }, 1, 346},
        {"ESC ( $", no_setup, [](QrcEncoder *e) { return QRC_SendHPos(e, 9); }, 1, 336},
        {"ESC ( K", no_setup, [](QrcEncoder *e) { return QRC_SendColorMonoSelection(e, 1); }, 1, 343},
        {"ESC U", no_setup, [](QrcEncoder *e) { return QRC_SendDirection(e, 1); }, 1, 340},
        {"CR", no_setup, [](QrcEncoder *e) { return QRC_SendCR(e); }, 1, 339},
        {"9-byte head", no_setup, raw_head, 1, 337},
        {"raw data", no_setup,
         [](QrcEncoder *e) {
             if (int32_t st = QRC_SendRasterImage_head(e, 1, 4, 1, 0, line.data())) return st;
             return QRC_SendRasterImage_data(e, line.data(), 0);
         },
         2, 338},
        {"coded data from the work buffer", no_setup,
         [](QrcEncoder *e) {
             if (int32_t st = QRC_SendRasterImage_head(e, 1, 4, 1, 1, line.data())) return st;
             return QRC_SendRasterImage_data(e, line.data(), 1);
         },
         2, 338},
        {"coded data coded at the data call", no_setup,
         [](QrcEncoder *e) {
             if (int32_t st = QRC_SendRasterImage_head(e, 1, 4, 1, 1, line.data())) return st;
             return QRC_SendRasterImage_data(e, line.data(), 0);
         },
         2, 338},
        {"14-byte head", no_setup, multi_head, 1, 344},
        {"stream head, 9 bytes", no_setup,
         [](QrcEncoder *e) { return QRC_SendRasterImage_head_stm(e, 0, 1, 4, 4, 1, 0, 1, 0); }, 1, 344},
        {"stream head, 14 bytes", no_setup,
         [](QrcEncoder *e) { return QRC_SendRasterImage_head_stm(e, 0, 1, 4, 4, 1, 0, 1, 1); }, 1, 344},
        {"raw block", no_setup,
         [](QrcEncoder *e) {
             if (int32_t st = QRC_SendRasterImage_head_multi(e, 0, 1, 4, 4, 1, 0)) return st;
             return QRC_SendRasterImage_data_multi(e, line.data());
         },
         2, 345},
        {"coded block", no_setup,
         [](QrcEncoder *e) {
             const int32_t len = QRC_EncodeRastergraphics(e, line.data(), 4);
             if (int32_t st = QRC_SendRasterImage_head_multi(e, 0, 1, 4, len, 1, 1)) return st;
             return QRC_SendRasterImage_data_multi(e, nullptr);
         },
         2, 345},
    };
    for (const Case &c : cases) {
        QrcEncoder *e = make(1);
        c.setup(e);
        const long before = stub.sends();
        stub.fail_send_at(c.failing_send);
        EXPECT_EQ(c.call(e), c.status) << c.name;
        // The failed send is counted too, so a difference equal to failing_send means the call
        // stopped there.
        EXPECT_EQ(stub.sends() - before, c.failing_send) << c.name << ": a send after the failed one";
        stub.fail_send_at(0);
    }
}

TEST_F(QrcTest, DataAfterARefusedHeadSendsNothing)
{
    // A head that is refused or not sent forgets the byte count of the head
    // before it; the data call then has nothing to send.
    struct Case {
        const char *name;
        bool multi;                     // 14-byte or stream head: the block data call follows
        int32_t (*head)(QrcEncoder *e); // the refused head
        int32_t status;
    };
    static const Bytes big(100, 1);
    // The limits differ by form: the 9-byte head and the stream head refuse 32768 bytes, while the
    // 14-byte block head is refused from 65536 on.
    const Case cases[] = {
        {"9-byte head, 32768 bytes", false,
         [](QrcEncoder *e) { return QRC_SendRasterImage_head(e, 1, 32768, 1, 0, nullptr); }, 318},
        {"9-byte head, 32768 rasters", false,
         [](QrcEncoder *e) { return QRC_SendRasterImage_head(e, 1, 4, 32768, 0, nullptr); }, 318},
        {"9-byte head, negative bytes", false,
         [](QrcEncoder *e) { return QRC_SendRasterImage_head(e, 1, -1, 1, 0, nullptr); }, 318},
        {"9-byte head coded beyond the work buffer", false,
         [](QrcEncoder *e) { return QRC_SendRasterImage_head(e, 1, 100, 1, 1, big.data()); }, QRC_ERR_BEYOND_BUFFER},
        {"14-byte head, 65536 bytes", true,
         [](QrcEncoder *e) { return QRC_SendRasterImage_head_multi(e, 0, 1, 65536, 4, 1, 0); }, 319},
        {"14-byte head, 65536 rasters", true,
         [](QrcEncoder *e) { return QRC_SendRasterImage_head_multi(e, 0, 1, 4, 4, 65536, 1); }, 319},
        {"stream head, 32768 bytes", true,
         [](QrcEncoder *e) { return QRC_SendRasterImage_head_stm(e, 0, 1, 32768, 4, 1, 0, 1, 1); }, 319},
    };
    const Bytes line = hex("11 22 33 44");
    for (const Case &c : cases) {
        for (uint8_t coded_before : {uint8_t(0), uint8_t(1)}) {
            QrcEncoder *e = make(1, 64, 2);
            // A head of 4 bytes with its data goes out first.
            if (c.multi) {
                const int32_t len = coded_before ? QRC_EncodeRastergraphics(e, line.data(), 4) : 4;
                ASSERT_EQ(QRC_SendRasterImage_head_multi(e, 0, 1, 4, len, 1, coded_before), 0);
                ASSERT_EQ(QRC_SendRasterImage_data_multi(e, line.data()), 0);
            } else {
                ASSERT_EQ(QRC_SendRasterImage_head(e, 1, 4, 1, coded_before, line.data()), 0);
                ASSERT_EQ(QRC_SendRasterImage_data(e, line.data(), coded_before), 0);
            }
            const Bytes before = sent();
            const long sends = stub.sends();
            EXPECT_EQ(c.head(e), c.status) << c.name;
            for (uint8_t use_work : {uint8_t(0), uint8_t(1)}) {
                const int32_t st = c.multi ? QRC_SendRasterImage_data_multi(e, line.data())
                                           : QRC_SendRasterImage_data(e, line.data(), use_work);
                EXPECT_EQ(st, 0) << c.name;
            }
            EXPECT_EQ(stub.sends(), sends) << c.name << ", coded before " << int(coded_before);
            EXPECT_EQ(sent(), before) << c.name << ", coded before " << int(coded_before);
        }
    }
    // A head whose send failed leaves nothing either.
    for (bool multi : {false, true}) {
        QrcEncoder *e = make(1, 64, 2);
        // This head succeeds and its four bytes are still due when the second head fails. If the
        // failure kept that count, the data call would send the line under no head.
        ASSERT_EQ(multi ? QRC_SendRasterImage_head_multi(e, 0, 1, 4, 4, 1, 0)
                        : QRC_SendRasterImage_head(e, 1, 4, 1, 0, line.data()),
                  0);
        stub.fail_send_at(1);
        EXPECT_EQ(multi ? QRC_SendRasterImage_head_multi(e, 0, 1, 4, 4, 1, 0)
                        : QRC_SendRasterImage_head(e, 1, 4, 1, 0, line.data()),
                  multi ? 344 : 337);
        const long sends = stub.sends();
        EXPECT_EQ(multi ? QRC_SendRasterImage_data_multi(e, line.data()) : QRC_SendRasterImage_data(e, line.data(), 0),
                  0);
        EXPECT_EQ(stub.sends(), sends) << multi;
    }
}
