// The halftone library and the raster pass engine decode the same resource coding with two
// decoders written apart from each other. One coder feeds both, in the two framings: a misreading
// of the coding by either decoder's hand shows up as a failed round trip on one side only, and
// the two framings must carry the same code bits.
//
// The library's stream starts with a LE32 count of bytes to produce; the engine's container
// carries the count in its header, and its payload must begin with AB B0 A0.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "htlib/zrk_decompress.h"
#include "passengine/rdm_decoder.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/zrk_compressor.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;

constexpr uint8_t kMagic[] = {0xAB, 0xB0, 0xA0};

// Engine container around a coded (method 1) or plain (method 0) payload of `length` bytes.
Bytes EngineContainer(uint8_t method, uint32_t length, const Bytes &body)
{
    qrtest::ByteWriter w;
    w.i16le(2).i16le(1).u8(method).u32le(0).bytes(body);
    Bytes c = w.take();
    qrtest::patch_container_length(c, length);
    return c;
}

// A library stream (LE32 count, then bits) framed as an engine container.
Bytes LibraryStreamAsContainer(const Bytes &stream)
{
    const uint32_t count = static_cast<uint32_t>(stream[0]) | static_cast<uint32_t>(stream[1]) << 8 |
                           static_cast<uint32_t>(stream[2]) << 16 | static_cast<uint32_t>(stream[3]) << 24;
    return EngineContainer(1, count, Bytes(stream.begin() + 4, stream.end()));
}

bool StartsWithMagic(const Bytes &b)
{
    return b.size() >= 3 && std::memcmp(b.data(), kMagic, 3) == 0;
}

class ZrkCrossCodingTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        ASSERT_EQ(ZRKDeCompNew(&state_, mgr_), 0);
    }
    void TearDown() override
    {
        ZRKDeCompDelete(state_, mgr_);
        ZrkFixture::TearDown();
    }

    // Library decoder over an exact-size input and an output of exactly `capacity` bytes.
    uint32_t LibraryDecode(const Bytes &stream, uint32_t capacity, Bytes &out)
    {
        std::unique_ptr<uint8_t[]> in(new uint8_t[stream.size()]);
        std::memcpy(in.get(), stream.data(), stream.size());
        std::unique_ptr<uint8_t[]> buf(new uint8_t[capacity + 1]);
        const uint32_t got = ZRKDecompress(in.get(), static_cast<uint32_t>(stream.size()), buf.get(), capacity, state_);
        out.assign(buf.get(), buf.get() + std::min(got, capacity));
        return got;
    }

    // Engine decoder, called the way the host calls it: size first, then a block of that size.
    static int32_t EngineDecode(const Bytes &container, Bytes &out)
    {
        qrtest::QrfStub stub;
        uint32_t size = 0;
        const int32_t st = IRAC_GetResourceDataSize(container.data(), static_cast<uint32_t>(container.size()), &size);
        if (st != 0) return st;
        out.assign(size, 0);
        const int32_t rc = IRAC_DecompressResource(container.data(), static_cast<uint32_t>(container.size()),
                                                   out.data(), size, nullptr, &stub.common());
        EXPECT_EQ(stub.live_blocks(), 0u);
        return rc;
    }

    // Both directions for one payload. The engine refuses what it must refuse: a payload below
    // 3 bytes (503, or 521 when nothing follows the header) and one that does not begin with the magic (507, decoded in full before the
    // check); the library returns the input length for an empty payload.
    void CrossRoundTrip(const Bytes &payload, bool use_matches = true)
    {
        const uint32_t n = static_cast<uint32_t>(payload.size());
        qrtest::ZrkCompressOptions options;
        options.use_matches = use_matches;
        const Bytes stream = qrtest::ZrkCompressStream(payload, options);
        const Bytes container = qrtest::ZrkCompressEngineContainer(EngineContainer(0, n, payload), options);
        ASSERT_EQ(container, LibraryStreamAsContainer(stream)) << "the framings differ beyond the count";

        Bytes out;
        if (n == 0) {
            EXPECT_EQ(LibraryDecode(stream, 0, out), stream.size());
        } else {
            EXPECT_EQ(LibraryDecode(stream, n, out), n);
            EXPECT_EQ(out, payload) << "library decoder";
        }

        const int32_t rc = EngineDecode(container, out);
        if (n < 3) {
            // An empty payload leaves a bare header, which is refused as too short.
            EXPECT_EQ(rc, container.size() <= 9 ? irac::RDM_ERR_SHORT_SOURCE : irac::RDM_ERR_LENGTH);
            return;
        }
        EXPECT_EQ(rc, StartsWithMagic(payload) ? 0 : irac::RDM_ERR_MAGIC) << "engine decoder";
        ASSERT_EQ(out.size(), n + 9u);
        EXPECT_TRUE(std::equal(container.begin(), container.begin() + 4, out.begin()));
        EXPECT_EQ(out[4], StartsWithMagic(payload) ? 0 : 1);
        EXPECT_EQ(Bytes(out.begin() + 9, out.end()), payload) << "engine decoder";
    }

    ZRKDecompState *state_ = nullptr;
};

Bytes Random(std::mt19937 &rng, size_t n, bool with_magic = true)
{
    Bytes b(n);
    for (auto &x : b) x = static_cast<uint8_t>(rng());
    if (with_magic) std::copy(kMagic, kMagic + std::min<size_t>(3, n), b.begin());
    return b;
}

TEST_F(ZrkCrossCodingTest, RandomDataOfManySizes)
{
    std::mt19937 rng(11);
    for (size_t n : {0, 1, 2, 3, 4, 5, 8, 13, 64, 255, 256, 257, 1000, 1095, 1096, 1097, 4799, 4800, 4801, 9000}) {
        SCOPED_TRACE(n);
        CrossRoundTrip(Random(rng, n));
    }
    // Without the payload magic the engine decodes everything but refuses the result.
    for (size_t n : {1, 2, 3, 40, 2000}) {
        SCOPED_TRACE(n);
        Bytes b = Random(rng, n, false);
        b[0] = 0x00;
        CrossRoundTrip(b);
    }
}

TEST_F(ZrkCrossCodingTest, RepeatsAtEveryDistanceAndLength)
{
    std::mt19937 rng(12);
    // Distances at both ends of every distance class, each repeated with lengths across the
    // length classes (3 to 257 bytes, and longer runs split into several matches).
    for (uint32_t d : {1u,   2u,   3u,   4u,   5u,   7u,   8u,    15u,   16u,   31u,   32u,   63u,   64u,
                       127u, 128u, 255u, 256u, 511u, 512u, 1023u, 1024u, 2047u, 2048u, 4095u, 4096u, 8191u}) {
        SCOPED_TRACE(d);
        Bytes b = Random(rng, d + 3);
        for (uint32_t len : {3u, 4u, 5u, 6u, 9u, 10u, 17u, 18u, 33u, 34u, 65u, 66u, 129u, 130u, 257u, 258u, 600u}) {
            const size_t from = b.size() - d;
            for (uint32_t k = 0; k < len; ++k) b.push_back(b[from + k]);
            b.push_back(static_cast<uint8_t>(rng())); // breaks the repeat
        }
        CrossRoundTrip(b);
    }
}

TEST_F(ZrkCrossCodingTest, FarRepeatsUpToTheWindowEnd)
{
    std::mt19937 rng(13);
    Bytes b = Random(rng, 16500);
    for (uint32_t d : {8192u, 12000u, 16382u, 16383u}) {
        const size_t from = b.size() - d;
        for (uint32_t k = 0; k < 40; ++k) b.push_back(b[from + k]);
        b.push_back(static_cast<uint8_t>(rng()));
    }
    CrossRoundTrip(b);
}

TEST_F(ZrkCrossCodingTest, LongRunsAndTextLikeData)
{
    std::mt19937 rng(14);
    Bytes runs(kMagic, kMagic + 3);
    for (int r = 0; r < 400; ++r) runs.insert(runs.end(), 1 + rng() % 700, static_cast<uint8_t>(rng() % 4));
    CrossRoundTrip(runs);

    Bytes zeros(kMagic, kMagic + 3);
    zeros.resize(70000, 0);
    CrossRoundTrip(zeros);

    // Short words from a small vocabulary: many matches, many literals, many rebuilds.
    static const char *const kWords[] = {"cyan ", "magenta ", "yellow ", "black ", "light ", "dot ", "pass ", "\n"};
    Bytes text(kMagic, kMagic + 3);
    while (text.size() < 60000) {
        const std::string w = kWords[rng() % 8];
        text.insert(text.end(), w.begin(), w.end());
        if (rng() % 5 == 0) text.push_back(static_cast<uint8_t>(rng()));
    }
    CrossRoundTrip(text);
}

// Literal counts of one code period that follow the Fibonacci numbers give a code tree 13
// levels deep, so the code built at the end of that period has to be cut to 12 bits.
Bytes SkewedLiterals(std::mt19937 &rng)
{
    Bytes period;
    uint32_t a = 1, b = 2;
    for (uint8_t sym = 0; sym < 15; ++sym) {
        period.insert(period.end(), sym == 14 ? a + (3704 - 2582) : a, static_cast<uint8_t>(0x10 + sym));
        const uint32_t c = a + b;
        a = b;
        b = c;
    }
    Bytes data(kMagic, kMagic + 3);
    data.resize(1096, 0x7F); // the first period, up to the first rebuild
    for (int p = 0; p < 3; ++p) {
        std::shuffle(period.begin(), period.end(), rng);
        data.insert(data.end(), period.begin(), period.end());
    }
    return data;
}

TEST_F(ZrkCrossCodingTest, SkewedLiteralsForceTheLengthLimit)
{
    std::mt19937 rng(15);
    const Bytes data = SkewedLiterals(rng);
    ASSERT_EQ(data.size(), 1096u + 3 * 3704u);
    CrossRoundTrip(data, false);
    CrossRoundTrip(data, true);
}

// Both code builders from the same frequencies, including trees far deeper than 12 levels.
TEST_F(ZrkCrossCodingTest, CodeBuildersAgree)
{
    std::mt19937 rng(16);
    std::vector<std::vector<uint16_t>> tables;
    tables.emplace_back(kZRKDecompSymbols, 1);
    {
        auto t = std::vector<uint16_t>(kZRKDecompSymbols, 1);
        t[391] = 3705; // one symbol takes the whole period
        tables.push_back(t);
    }
    for (int len : {15, 19}) { // Fibonacci counts: trees 13 and about 20 levels deep
        auto t = std::vector<uint16_t>(kZRKDecompSymbols, 1);
        uint32_t a = 1, b = 1;
        for (int i = 0; i < len; ++i) {
            t[static_cast<size_t>(200 + i * 7)] = static_cast<uint16_t>(a + 1);
            const uint32_t c = a + b;
            a = b;
            b = c;
        }
        tables.push_back(t);
    }
    for (int r = 0; r < 4; ++r) { // random periods, some with many ties
        auto t = std::vector<uint16_t>(kZRKDecompSymbols, 1);
        for (int k = 0; k < 3704; ++k) ++t[r % 2 ? rng() % 40 : rng() % kZRKDecompSymbols];
        tables.push_back(t);
    }
    for (size_t n = 0; n < tables.size(); ++n) {
        SCOPED_TRACE(n);
        for (int s = 0; s < kZRKDecompSymbols; ++s) state_->count[s] = tables[n][static_cast<size_t>(s)];
        makecode_r(state_);
        auto work = std::make_unique<irac::RdmWork>();
        std::memset(work.get(), 0, sizeof(irac::RdmWork));
        for (int s = 0; s < kZRKDecompSymbols; ++s) work->frequency[s] = tables[n][static_cast<size_t>(s)];
        irac::RDM_MakecodeReverse(work.get(), [](void *d, int32_t v, uint32_t k) { std::memset(d, v, k); });
        double kraft = 0;
        for (int s = 0; s < kZRKDecompSymbols; ++s) {
            ASSERT_EQ(state_->code_length[s], work->length[s]) << "symbol " << s;
            ASSERT_GE(work->length[s], 1);
            ASSERT_LE(work->length[s], 12);
            kraft += 1.0 / (1 << work->length[s]);
        }
        EXPECT_EQ(kraft, 1.0);
        for (int e = 0; e < 4096; ++e) ASSERT_EQ(state_->decode_table[e], work->table[e]) << "entry " << e;
    }
}

// Code bits left out at the end read as zeros on both sides: a stream cut anywhere in its code
// bits decodes to the same bytes in both decoders (or is refused by both), and a stream whose cut
// bytes were zeros still gives its payload.
TEST_F(ZrkCrossCodingTest, CutStreamsDecodeAlikeOnBothSides)
{
    std::mt19937 rng(18);
    struct Case {
        const char *name;
        Bytes payload;
        bool use_matches;
    };
    std::vector<Case> cases;
    cases.push_back({"random", Random(rng, 700), true});
    Bytes runs(kMagic, kMagic + 3);
    for (int r = 0; r < 60; ++r) runs.insert(runs.end(), 1 + rng() % 90, static_cast<uint8_t>(rng() % 4));
    cases.push_back({"runs", runs, true});
    // Before the first rebuild every symbol is equally likely and literal 0 has the all-zero
    // code, so a tail of zero literals is a tail of zero bytes.
    Bytes zero_tail = Random(rng, 200);
    zero_tail.resize(240, 0);
    cases.push_back({"zero literals at the end", zero_tail, false});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = static_cast<uint32_t>(c.payload.size());
        qrtest::ZrkCompressOptions options;
        options.use_matches = c.use_matches;
        const Bytes stream = qrtest::ZrkCompressStream(c.payload, options);
        size_t zero_bytes = 0;
        while (stream[stream.size() - 1 - zero_bytes] == 0) ++zero_bytes;
        if (!c.use_matches) {
            ASSERT_GE(zero_bytes, 35u);
        }

        // At least one code byte stays: the engine refuses a container with nothing after its header.
        for (size_t keep = stream.size(); keep > 4; --keep) {
            SCOPED_TRACE(keep);
            const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(keep));
            Bytes lib, engine;
            const bool lib_ok = LibraryDecode(cut, n, lib) == n;
            const int32_t rc = EngineDecode(LibraryStreamAsContainer(cut), engine);
            // The engine decodes in full before it checks the payload's first bytes.
            ASSERT_EQ(lib_ok, rc == 0 || rc == irac::RDM_ERR_MAGIC) << rc;
            if (!lib_ok) continue;
            ASSERT_EQ(Bytes(engine.begin() + 9, engine.end()), lib);
            if (stream.size() - keep <= zero_bytes) {
                ASSERT_EQ(rc, 0);
                ASSERT_EQ(lib, c.payload);
            }
        }
    }
}

// Hand-made symbol streams in both framings: a match with given classes
// and extra bits, or a literal.
struct Op {
    int symbol; // 0-255 literal, 257-391 match
    uint32_t distance_extra = 0;
    uint32_t length_extra = 0;
};

// What the coding makes of the ops, with a window that starts as zeros.
Bytes Expand(const std::vector<Op> &ops, uint32_t count)
{
    Bytes out;
    uint32_t distance = 1, value = 1;
    for (const Op &op : ops) {
        if (out.size() >= count) break;
        if (op.symbol < 256) {
            out.push_back(static_cast<uint8_t>(op.symbol));
            continue;
        }
        const int d = (op.symbol - 257) / 9, v = (op.symbol - 257) % 9;
        if (d >= 1) distance = (1u << (d - 1)) + op.distance_extra;
        if (v >= 1) value = (1u << (v - 1)) + op.length_extra;
        for (uint32_t k = 0; k < value + 2 && out.size() < count; ++k) {
            const int64_t from = static_cast<int64_t>(out.size()) - distance;
            out.push_back(from < 0 ? 0 : out[static_cast<size_t>(from)]);
        }
    }
    return out;
}

Op Match(int d, uint32_t d_extra, int v, uint32_t v_extra)
{
    return {257 + d * 9 + v, d_extra, v_extra};
}

TEST_F(ZrkCrossCodingTest, HandMadeSymbolStreams)
{
    std::mt19937 rng(17);
    struct Case {
        const char *name;
        std::vector<Op> ops;
        uint32_t cut; // bytes short of the full expansion
    };
    std::vector<Case> cases;
    const std::vector<Op> magic = {{0xAB}, {0xB0}, {0xA0}};

    // Class 0 before any other match: distance 1 and length value 1 (three bytes).
    cases.push_back({"first match repeats the initial distance and length", magic, 0});
    cases.back().ops.push_back(Match(0, 0, 0, 0));
    cases.back().ops.push_back({0x55});
    cases.back().ops.push_back(Match(0, 0, 3, 1)); // distance still 1, value 5
    cases.back().ops.push_back(Match(2, 1, 0, 0)); // distance 3, value still 5

    // A distance that reaches before the first byte copies zeros.
    cases.push_back({"match before the start copies zeros", magic, 0});
    cases.back().ops.push_back(Match(4, 2, 4, 7)); // distance 10, value 15

    // The last match is cut to the stated count.
    cases.push_back({"last match cut to the count", magic, 0});
    cases.back().ops.push_back(Match(0, 0, 8, 127)); // 257 bytes, of which 200 are kept
    cases.back().cut = 57;

    // Every distance class at both ends and every length class at both ends, over a history
    // of 16400 literals (which also passes several code rebuilds).
    cases.push_back({"every class at both ends", magic, 0});
    for (int i = 0; i < 16400; ++i) cases.back().ops.push_back({static_cast<int>(rng() % 256)});
    for (int d = 1; d <= 14; ++d) {
        for (int v = 0; v <= 8; ++v) {
            const uint32_t d_max = d >= 2 ? (1u << (d - 1)) - 1 : 0;
            const uint32_t v_max = v >= 2 ? (1u << (v - 1)) - 1 : 0;
            cases.back().ops.push_back(Match(d, 0, v, 0));
            cases.back().ops.push_back(Match(d, d_max, v, v_max));
            cases.back().ops.push_back(Match(0, 0, v, v_max / 2));
            cases.back().ops.push_back({static_cast<int>(rng() % 256)});
        }
    }

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes full = Expand(c.ops, UINT32_MAX);
        const uint32_t count = static_cast<uint32_t>(full.size()) - c.cut;
        const Bytes expected(full.begin(), full.begin() + count);

        std::vector<qrtest::ZrkSymbol> symbols;
        for (const Op &op : c.ops) symbols.push_back({op.symbol, op.distance_extra, op.length_extra});
        const Bytes stream = qrtest::ZrkEncodeSymbols(count, symbols);
        Bytes out;
        EXPECT_EQ(LibraryDecode(stream, count, out), count);
        EXPECT_EQ(out, expected);

        EXPECT_EQ(EngineDecode(EngineContainer(1, count, qrtest::ZrkEncodeSymbolBits(symbols)), out), 0);
        EXPECT_EQ(Bytes(out.begin() + 9, out.end()), expected);
    }
}

} // namespace
