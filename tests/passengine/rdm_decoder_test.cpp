/*
 * Checks that a resource container with a 9-byte header and a coded payload decodes to the exact
 * bytes it was built from, and that bad input ends in a specific status. Most round trips build a
 * plain container, compress it, and pass it through a helper that asks for the size before
 * decoding into a buffer of that size. A stub supplies the allocator and counts blocks, so the
 * tests can also see whether the work area was released. The random generators have fixed seeds,
 * so a failure repeats with the same data.
 */
#include "passengine/rdm_decoder.h"

#include <gtest/gtest.h>

#include <random>

#include "support/zrk_compressor.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"

using qrtest::Bytes;

namespace {

// Builds a plain container: 9 header bytes with method byte 0 at index 4, then the magic AB B0 A0,
// then the given bytes. The length field counts everything after the header, magic included, so an
// empty argument gives L = 3 and 12 bytes in all. It can be patched only once the total size is
// known.
Bytes container_of(const Bytes &payload_after_magic)
{
    qrtest::ByteWriter w;
    w.i16le(1).i16le(4).u8(0).u32le(0).u8(0xAB).u8(0xB0).u8(0xA0).bytes(payload_after_magic);
    Bytes c = w.take();
    qrtest::patch_container_length(c, static_cast<uint32_t>(c.size() - 9));
    return c;
}

// Runs the two calls in the order a caller needs: the size query first, then decoding into exactly
// that many bytes. If the query fails, its status is returned and out keeps its old contents.
// Otherwise out is zeroed first, so any nonzero byte in it was written by the decoder.
int32_t decompress(qrtest::QrfStub &stub, const Bytes &coded, Bytes &out)
{
    uint32_t size = 0;
    const int32_t st = IRAC_GetResourceDataSize(coded.data(), static_cast<uint32_t>(coded.size()), &size);
    if (st != 0) return st;
    out.assign(size, 0);
    return IRAC_DecompressResource(coded.data(), static_cast<uint32_t>(coded.size()), out.data(), size, nullptr,
                                   &stub.common());
}

} // namespace

TEST(RdmDecoder, LengthFieldByteOrder)
{
    // Header bytes 5 to 8 reading 01 00 00 02: b6 = 00 (bits 0-7), b8 = 02
    // (bits 8-15), b5 = 01 (bits 16-23), b7 = 00: L = 66048.
    const Bytes header = qrtest::hex("0100 0400 01 01 00 00 02 AA");
    uint32_t size = 0;
    ASSERT_EQ(IRAC_GetResourceDataSize(header.data(), 10, &size), 0);
    EXPECT_EQ(size, 66048u + 9u);
    EXPECT_EQ(irac::RDM_PayloadLength(header.data()), 66048u);
}

TEST(RdmDecoder, HeaderChecks)
{
    qrtest::QrfStub stub;
    Bytes out(64);
    uint32_t size = 0;
    Bytes l3 = qrtest::hex("0100 0400 01 00 03 00 00 FF"); // b6 = 3: L = 3
    // L = 2 cannot hold the three magic bytes, so it is refused; L = 3 is the smallest length
    // accepted.
    Bytes l2 = qrtest::hex("0100 0400 01 00 02 00 00 FF");
    Bytes plain = l3;
    plain[4] = 0;
    // L is FFFFFFFF here, and a 32-bit L + 9 would wrap to 8, which would seem to fit the 64-byte
    // destination.
    Bytes huge = qrtest::hex("0100 0400 01 FF FF FF FF FF"); // L + 9 does not fit 32 bits
    auto dec = [&](const Bytes &src, uint32_t dst_len, void *reserved, const QRF_COMMON *s) {
        return IRAC_DecompressResource(src.data(), static_cast<uint32_t>(src.size()), out.data(), dst_len, reserved, s);
    };
    int reserved = 0;
    EXPECT_EQ(dec(l3, 64, &reserved, &stub.common()), irac::RDM_ERR_RESERVED);
    EXPECT_EQ(IRAC_DecompressResource(nullptr, 10, out.data(), 64, nullptr, &stub.common()), irac::RDM_ERR_NULL);
    EXPECT_EQ(IRAC_DecompressResource(l3.data(), 10, nullptr, 64, nullptr, &stub.common()), irac::RDM_ERR_NULL);
    EXPECT_EQ(dec(l3, 64, nullptr, nullptr), irac::RDM_ERR_NULL);
    // Nine bytes are a header with no coded data; at least a tenth byte is required.
    EXPECT_EQ(IRAC_DecompressResource(l3.data(), 9, out.data(), 64, nullptr, &stub.common()),
              irac::RDM_ERR_SHORT_SOURCE);
    EXPECT_EQ(dec(l2, 64, nullptr, &stub.common()), irac::RDM_ERR_LENGTH);
    // L = 3 needs 3 + 9 = 12 bytes of destination, so 11 is one too few.
    EXPECT_EQ(dec(l3, 11, nullptr, &stub.common()), irac::RDM_ERR_DESTINATION);
    EXPECT_EQ(dec(plain, 64, nullptr, &stub.common()), irac::RDM_ERR_METHOD);
    EXPECT_EQ(dec(huge, 64, nullptr, &stub.common()), irac::RDM_ERR_DESTINATION);

    EXPECT_EQ(IRAC_GetResourceDataSize(nullptr, 10, &size), irac::RDM_ERR_SIZE_NULL);
    EXPECT_EQ(IRAC_GetResourceDataSize(l3.data(), 9, &size), irac::RDM_ERR_SHORT_SOURCE);
    EXPECT_EQ(IRAC_GetResourceDataSize(plain.data(), 10, &size), irac::RDM_ERR_SIZE_METHOD);
    EXPECT_EQ(IRAC_GetResourceDataSize(huge.data(), 10, &size), irac::RDM_ERR_LENGTH);
    // Each refusal above comes before the work area is requested.
    EXPECT_EQ(stub.allocations(), 0);
}

TEST(RdmDecoder, RoundTripsLiteralsAndMatches)
{
    struct Case {
        const char *name;
        size_t size;
        bool matches;
        int alphabet;
    };
    // Long literal streams cross the first code rebuild (after 1096 symbols)
    // and the later ones (every 3704).
    const Case cases[] = {
        {"three bytes", 0, true, 256},
        {"text", 2000, true, 8},
        {"random literals", 9000, false, 256},
        {"runs", 3000, true, 2},
    };
    std::mt19937 rng(12);
    for (const Case &c : cases) {
        Bytes payload(c.size);
        for (auto &b : payload) b = static_cast<uint8_t>(rng() % c.alphabet);
        const Bytes decoded = container_of(payload);
        // With matches off every byte is one symbol, so the 9000-byte case codes 9003 symbols with
        // the magic and crosses the rebuilds at 1096, 4800 and 8504.
        const Bytes coded = qrtest::ZrkCompressEngineContainer(decoded, {c.matches});
        qrtest::QrfStub stub;
        Bytes out;
        ASSERT_EQ(decompress(stub, coded, out), 0) << c.name;
        Bytes expected = decoded;
        EXPECT_EQ(out, expected) << c.name; // header unchanged, method byte 0
        EXPECT_EQ(stub.live_blocks(), 0u) << c.name;
    }
}

TEST(RdmDecoder, OnlyTheMethodByteChanges)
{
    const Bytes decoded = qrtest::write_model_resource(qrtest::ModelDesc::minimal());
    const Bytes coded = qrtest::ZrkCompressEngineContainer(decoded);
    ASSERT_EQ(coded[4], 1);
    qrtest::QrfStub stub;
    Bytes out;
    ASSERT_EQ(decompress(stub, coded, out), 0);
    EXPECT_EQ(out, decoded);
    // Index 4 is left out because it is the method byte: 1 in the coded container, 0 in the
    // decoded one.
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_EQ(out[i], coded[i]);
}

TEST(RdmDecoder, StreamErrors)
{
    qrtest::QrfStub stub;
    // Puts a hand-made symbol stream behind a header whose L is chosen freely, so the declared
    // decoded length can disagree with what the stream holds.
    auto with_stream = [](const Bytes &stream, uint32_t payload) {
        Bytes c = qrtest::hex("0100 0400 01 00 00 00 00");
        qrtest::patch_container_length(c, payload);
        c[4] = 1;
        c.insert(c.end(), stream.begin(), stream.end());
        return c;
    };
    Bytes out;
    // The end code.
    EXPECT_EQ(decompress(stub, with_stream(qrtest::ZrkEncodeSymbolBits({{0xAB}, {256}}), 5), out),
              irac::RDM_ERR_END_CODE);
    // Wrong magic.
    EXPECT_EQ(decompress(stub, with_stream(qrtest::ZrkEncodeSymbolBits({{1}, {2}, {3}}), 3), out), irac::RDM_ERR_MAGIC);
    // A stream that ends early still decodes: the missing input reads as
    // zero bytes, and the magic check decides.
    EXPECT_EQ(decompress(stub, with_stream(qrtest::ZrkEncodeSymbolBits({{0xAB}, {0xB0}, {0xA0}}), 40), out), 0);
    // Decoded data starts at index 9, right after the header, so these are the first and last
    // magic bytes.
    EXPECT_EQ(out[9], 0xAB);
    EXPECT_EQ(out[11], 0xA0);
    // A match copies from the zero-filled window before any byte was written.
    EXPECT_EQ(decompress(stub, with_stream(qrtest::ZrkEncodeSymbolBits({{257}}), 3), out), irac::RDM_ERR_MAGIC);
    EXPECT_EQ(out[9], 0);
    // The stub is shared by all the decodings above, so this also covers the ones that ended in an
    // error.
    EXPECT_EQ(stub.live_blocks(), 0u);
}

TEST(RdmDecoder, WorkAreaAllocationFailure)
{
    qrtest::QrfStub stub;
    // Allocations are counted from 1, so this fails the decoder's first request.
    stub.fail_alloc_at(1);
    const Bytes coded = qrtest::ZrkCompressEngineContainer(container_of({1, 2, 3}));
    Bytes out;
    EXPECT_EQ(decompress(stub, coded, out), irac::RDM_ERR_WORK_AREA);
    EXPECT_EQ(out[4], 1); // the copied header keeps method byte 1
    EXPECT_EQ(stub.live_blocks(), 0u);
}

TEST(RdmDecoder, AgreesWithTheHalftoneLibraryCoding)
{
    // The halftone library's compressor was written separately from this
    // decoder; its stream (less the 4-byte length prefix) behind a container
    // header must decode to the same bytes, across several code rebuilds.
    std::mt19937 rng(21);
    for (bool matches : {false, true}) {
        for (size_t n : {100u, 5000u, 20000u}) {
            Bytes payload(n);
            for (auto &b : payload) b = static_cast<uint8_t>(matches ? rng() % 6 : rng());
            const Bytes decoded = container_of(payload);
            // Only the part after the header is compressed; the header, with its L, is copied to
            // the coded container unchanged except for the method byte.
            const Bytes plain(decoded.begin() + 9, decoded.end());
            qrtest::ZrkCompressOptions opt;
            opt.use_matches = matches;
            const Bytes stream = qrtest::ZrkCompressStream(plain, opt);
            Bytes coded(decoded.begin(), decoded.begin() + 9);
            coded[4] = 1;
            coded.insert(coded.end(), stream.begin() + 4, stream.end());
            qrtest::QrfStub stub;
            Bytes out;
            ASSERT_EQ(decompress(stub, coded, out), 0) << n << " " << matches;
            EXPECT_EQ(out, decoded) << n << " " << matches;
        }
    }
}

TEST(RdmDecoder, RandomStreamsEndWithAStatus)
{
    // Arbitrary coded bytes: every decoding ends with a status, never writes
    // past L, and frees its work area.
    std::mt19937 rng(4);
    qrtest::QrfStub stub;
    for (int trial = 0; trial < 300; ++trial) {
        Bytes c = qrtest::hex("0100 0400 01 00 00 00 00");
        // L runs from 3 to 3002 and the coded part below from 1 to 400 bytes, so each container
        // passes the header checks and reaches the stream decoder.
        const uint32_t payload = 3 + rng() % 3000;
        qrtest::patch_container_length(c, payload);
        const size_t n = 1 + rng() % 400;
        for (size_t i = 0; i < n; ++i) c.push_back(static_cast<uint8_t>(rng()));
        // The buffer is exactly L + 9 bytes, leaving no slack to hide a write past L.
        Bytes out(payload + 9);
        const int32_t st = IRAC_DecompressResource(c.data(), static_cast<uint32_t>(c.size()), out.data(), payload + 9,
                                                   nullptr, &stub.common());
        // Status 0 is allowed because random bits may happen to decode to the magic.
        EXPECT_TRUE(st == 0 || st == irac::RDM_ERR_END_CODE || st == irac::RDM_ERR_MAGIC) << st;
        ASSERT_EQ(stub.live_blocks(), 0u);
    }
}
