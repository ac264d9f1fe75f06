#include "htlib/zrk_decompress.h"

#include <gtest/gtest.h>

#include <random>

#include "support/zrk_compressor.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;
using qrtest::ZrkSymbol;

class ZrkDecompressTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        ASSERT_EQ(ZRKDeCompNew(&state_, mgr_), 0);
    }
    // Decodes with an output of exactly the stated size and an input of exactly the stream's size.
    uint32_t Decode(const Bytes &stream, Bytes &out, uint32_t capacity)
    {
        out.assign(capacity, 0xEE);
        const uint8_t *in = Exact(stream);
        return ZRKDecompress(in, static_cast<uint32_t>(stream.size()), capacity ? out.data() : nullptr, capacity,
                             state_);
    }
    void RoundTrip(const Bytes &data, const qrtest::ZrkCompressOptions &options = {})
    {
        const Bytes stream = qrtest::ZrkCompressStream(data, options);
        Bytes out;
        ASSERT_EQ(Decode(stream, out, static_cast<uint32_t>(data.size())), data.size());
        ASSERT_EQ(out, data);
    }
    ZRKDecompState *state_ = nullptr;
};

TEST_F(ZrkDecompressTest, HandMadeVectors)
{
    Bytes out;
    EXPECT_EQ(Decode(qrtest::hex("01 00 00 00 41"), out, 1), 1u);
    EXPECT_EQ(out, Bytes{'A'});
    // A literal, then the 9-bit code of symbol 257: the previous distance 1 and length 3.
    EXPECT_EQ(Decode(qrtest::hex("04 00 00 00 41 BC 80"), out, 4), 4u);
    EXPECT_EQ(out, (Bytes{'A', 'A', 'A', 'A'}));
    // The compressor writes the same bytes.
    EXPECT_EQ(qrtest::ZrkCompressStream(Bytes{'A'}), qrtest::hex("01 00 00 00 41"));
    EXPECT_EQ(qrtest::ZrkCompressStream(Bytes{'A', 'A', 'A', 'A'}), qrtest::hex("04 00 00 00 41 BC 80"));
}

TEST_F(ZrkDecompressTest, InitialCodeHasEightAndNineBitSymbols)
{
    for (int i = 0; i < kZRKDecompSymbols; ++i) state_->count[i] = 1;
    makecode_r(state_);
    for (int s = 0; s < kZRKDecompSymbols; ++s) ASSERT_EQ(state_->code_length[s], s < 120 ? 8 : 9) << s;
    EXPECT_EQ(state_->decode_table[0x41 << 4], 0x41);
    EXPECT_EQ(state_->decode_table[377 << 3], 257);
    EXPECT_EQ(state_->symbol_counter, 392);
    for (int i = 0; i < kZRKDecompSymbols; ++i) ASSERT_EQ(state_->count[i], 1);
}

TEST_F(ZrkDecompressTest, RoundTripsRandomDataOfManySizes)
{
    std::mt19937 rng(12345);
    for (size_t size : {1u, 2u, 3u, 4u, 5u, 17u, 255u, 256u, 257u, 1000u, 4095u, 4096u, 16384u, 16385u, 70000u}) {
        SCOPED_TRACE(size);
        Bytes random(size), text(size);
        for (auto &b : random) b = static_cast<uint8_t>(rng());
        // Few distinct bytes with repeats: skewed counts and many matches.
        for (size_t i = 0; i < size; ++i) text[i] = static_cast<uint8_t>("abcabcabd  \n"[rng() % 12]);
        RoundTrip(random);
        RoundTrip(text);
        RoundTrip(text, {false, 0}); // literals only
    }
}

TEST_F(ZrkDecompressTest, RepeatsAtEveryDistanceClassAndLength)
{
    std::mt19937 rng(7);
    std::vector<uint32_t> distances;
    for (int c = 1; c <= 14; ++c) {
        distances.push_back(1u << (c - 1));
        distances.push_back((1u << c) - 1);
    }
    distances.push_back(16383);
    for (uint32_t d : distances) {
        for (uint32_t len : {3u, 4u, 9u, 130u, 257u, 600u}) {
            Bytes data(d + len + 5);
            for (size_t i = 0; i < d; ++i) data[i] = static_cast<uint8_t>(rng());
            for (size_t i = d; i < data.size(); ++i) data[i] = data[i - d];
            RoundTrip(data);
        }
    }
    // Every distance from 1 to 600 in one stream.
    Bytes mixed;
    for (uint32_t d = 1; d <= 600; ++d) {
        for (uint32_t i = 0; i < d; ++i) mixed.push_back(static_cast<uint8_t>(rng()));
        for (uint32_t i = 0; i < 4; ++i) mixed.push_back(mixed[mixed.size() - d]);
    }
    RoundTrip(mixed);
}

TEST_F(ZrkDecompressTest, CodeRebuildsFollowTheCounts)
{
    // Long streams whose symbol statistics change between periods force many rebuilds with
    // different codes (including lengths clipped to 12 bits by a very skewed period).
    std::mt19937 rng(99);
    Bytes data;
    for (int period = 0; period < 40; ++period) {
        const int alphabet = 1 + (period * 37) % 256;
        for (int i = 0; i < 5000; ++i) {
            const bool skew = period % 3 == 0;
            data.push_back(static_cast<uint8_t>(skew ? (rng() % 100 == 0 ? rng() % 256 : 7) : rng() % alphabet));
        }
    }
    RoundTrip(data);
    RoundTrip(data, {false, 0});
}

TEST_F(ZrkDecompressTest, EdgesOfTheStream)
{
    Bytes out;
    EXPECT_EQ(Decode(qrtest::hex("01 00 00"), out, 1), 0u);          // fewer than 4 bytes
    EXPECT_EQ(Decode(qrtest::hex("00 00 00 00 55 66"), out, 8), 6u); // length 0: the input length
    EXPECT_EQ(out[0], 0xEE);                                         // and nothing written

    // Symbol 256 is refused.
    EXPECT_EQ(Decode(qrtest::ZrkEncodeSymbols(3, {{'A'}, {256}}), out, 3), 0u);

    // A match longer than what remains is cut to the decoded length.
    const Bytes cut = qrtest::ZrkEncodeSymbols(5, {{'A'}, {257 + 0 * 9 + 8, 0, 127}}); // V = 128 + 127
    EXPECT_EQ(Decode(cut, out, 5), 5u);
    EXPECT_EQ(out, (Bytes{'A', 'A', 'A', 'A', 'A'}));

    // A distance reaching before the first byte copies the window's zeros.
    const Bytes early = qrtest::ZrkEncodeSymbols(4, {{'A'}, {257 + 2 * 9 + 0, 1, 0}}); // D = 3
    EXPECT_EQ(Decode(early, out, 4), 4u);
    EXPECT_EQ(out, (Bytes{'A', 0, 0, 'A'}));

    // The output never grows beyond its capacity.
    const Bytes long_stream = qrtest::ZrkCompressStream(Bytes(1000, 'x'));
    EXPECT_EQ(Decode(long_stream, out, 999), 0u);
    const Bytes lits = qrtest::ZrkCompressStream(Bytes{'a', 'b', 'c'}, {false, 0});
    EXPECT_EQ(Decode(lits, out, 2), 0u);
    EXPECT_EQ(ZRKDecompress(lits.data(), 2, nullptr, 0, nullptr), 0u);
}

// 3000 bytes that repeat their own earlier parts: literals and matches of many classes.
Bytes SelfSimilar(unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 7 == 0 ? rng() : data[i / 2]);
    return data;
}

// Code bits missing at the end of a stream read as zeros: a cut stream decodes exactly as the
// same stream with zero bytes in place of what was cut.
TEST_F(ZrkDecompressTest, CutStreamsDecodeAsIfPaddedWithZeros)
{
    const Bytes data = SelfSimilar(3);
    const Bytes stream = qrtest::ZrkCompressStream(data);
    Bytes out, expected;
    size_t decoded = 0;
    for (size_t n = 4; n < stream.size(); ++n) {
        const Bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
        Bytes padded = cut;
        padded.resize(n + 4 * data.size(), 0);
        const uint32_t got = Decode(padded, expected, 3000);
        ASSERT_EQ(Decode(cut, out, 3000), got) << n;
        ASSERT_EQ(out, expected) << n;
        decoded += got == 3000;
    }
    // Bits cut at a code boundary can still form the end symbol, but most cuts decode.
    EXPECT_GT(decoded, (stream.size() - 4) / 2);

    // A stated length beyond what the bits describe goes on with the zeros' symbols up to it.
    Bytes longer = stream;
    longer[2] = 0x10;
    ASSERT_EQ(Decode(longer, out, 0x100000 + 3000), 0x100000u + 3000);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 3000), data);
    // ... but never past the output.
    EXPECT_EQ(Decode(longer, out, 0x100000), 0u);
}

TEST_F(ZrkDecompressTest, CorruptedStreamsStayWithinBounds)
{
    std::mt19937 rng(4);
    const Bytes data = SelfSimilar(4);
    const Bytes stream = qrtest::ZrkCompressStream(data);
    Bytes out;
    for (int trial = 0; trial < 300; ++trial) {
        Bytes bad = stream;
        bad[4 + rng() % (bad.size() - 4)] ^= static_cast<uint8_t>(1 + rng() % 255);
        const uint32_t got = Decode(bad, out, 3000);
        EXPECT_TRUE(got == 0 || got == 3000);
    }
}

TEST_F(ZrkDecompressTest, StateLifecycle)
{
    ZRKDecompState *s = nullptr;
    EXPECT_EQ(ZRKDeCompNew(nullptr, mgr_), kZRKDeCompNullArgument);
    EXPECT_EQ(ZRKDeCompNew(&s, nullptr), kZRKDeCompNullArgument);
    host_.fail_alloc_at(1);
    EXPECT_EQ(ZRKDeCompNew(&s, mgr_), kZRKDeCompNoMemory);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(ZRKDeCompDelete(state_, nullptr), kZRKDeCompNullArgument);
    EXPECT_EQ(ZRKDeCompDelete(state_, mgr_), 0);
}

} // namespace
