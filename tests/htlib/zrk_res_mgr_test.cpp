/*
 * Tests how a resource travels from the host's callbacks through the cache to the caller, and how
 * packed containers are decoded on the way. Resource tests register bytes with the host and fetch
 * them by id and kind; container tests hand bytes straight to the decompressor held by the cache.
 * Both paths end in a pointer and a size, or in a code that tells why nothing came out. The later
 * tests cover LUTs packed as one plane per ink, which must come back interleaved by node.
 */
#include "htlib/zrk_res_mgr.h"

#include <gtest/gtest.h>

#include "core/byte_order.h"
#include "htlib/zrk_decompress.h"
#include "support/zrk_compressor.h"
#include "support/zrk_lut_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;

// Gives each test a fresh cache wired to the fixture host's callbacks, so the host can count
// requests and buffers not yet given back.
class ZrkResMgrTest : public ZrkFixture {
protected:
    void SetUp() override
    {
        ZrkFixture::SetUp();
        const ZRK_CALLBACK_FUNC &cb = host_.callbacks();
        cache_ = ZRKCreateResMgr(cb.get_resource, cb.free_resource, cb.context, cb.memcpy, mgr_);
        ASSERT_NE(cache_, nullptr);
    }
    // Unpacks a container given as exact-size bytes; the result as a vector, or the code.
    int32_t Unpack(const Bytes &container, Bytes *out)
    {
        const uint8_t *in = Exact(container);
        const uint8_t *data = nullptr;
        uint32_t size = 0;
        const int32_t rc = ZRKDeComp(cache_->decomp, in, static_cast<uint32_t>(container.size()), &data, &size, mgr_);
        // On failure the vector is left as it was, so callers must look at the code first.
        if (rc == 0) out->assign(data, data + size);
        return rc;
    }
    ZRKResMgr *cache_ = nullptr;
};

TEST_F(ZrkResMgrTest, PlainResourceIsCopiedWithZeroTail)
{
    const Bytes plain = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    host_.add_resource(5, plain);
    uint32_t size = 0;
    const uint8_t *data = ZRKGetResource(cache_, 5, kZRKResRate, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, plain.size());
    EXPECT_EQ(Bytes(data, data + size), plain);
    // The 24 bytes after the reported size are readable and zero; the size itself does not count
    // them.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(data[size + i], 0) << i;
    EXPECT_EQ(host_.outstanding_resources(), 0); // the host's buffer is never kept

    // Byte 7 = BB is no container.
    Bytes bb = qrtest::hex("7A CF 86 5C 7D 90 3C BB 04 00 00 00 01 00 00 00");
    host_.add_resource(6, bb);
    data = ZRKGetResource(cache_, 6, kZRKResLut, &size);
    ASSERT_NE(data, nullptr);
    // Seven matching signature bytes are not enough: the resource takes the plain path and all 16
    // bytes come back, signature included.
    EXPECT_EQ(Bytes(data, data + size), bb);
}

TEST_F(ZrkResMgrTest, HostIsAskedOncePerId)
{
    host_.add_resource(7, qrtest::ZrkCompressContainer(Bytes(500, 'q')));
    uint32_t size = 0;
    const uint8_t *first = ZRKGetResource(cache_, 7, kZRKResSml, &size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(size, 500u);
    EXPECT_EQ(first[499], 'q');
    EXPECT_EQ(first[500], 0);
    EXPECT_EQ(ZRKGetResource(cache_, 7, kZRKResDitherMatrix, &size), first); // any kind: the id is the key
    EXPECT_EQ(host_.get_calls(7), 1);
    // The log keeps the kind of the first request only, since the second was answered without the
    // host.
    EXPECT_EQ(host_.requests().at(0), std::make_pair(7, static_cast<int32_t>(kZRKResSml)));

    int32_t failure = 0;
    EXPECT_EQ(ZRKGetResourceEx(cache_, 8, kZRKResConfig, &size, &failure), nullptr);
    // Id 8 was never given to the host, which is reported differently from a resource that is
    // there but cannot be decoded.
    EXPECT_EQ(failure, kZRKResAbsent);
    EXPECT_EQ(ZRKDeleteResMgr(cache_), 0);
    EXPECT_EQ(ZRKDeleteResMgr(nullptr), kZRKResMgrNull);
}

TEST_F(ZrkResMgrTest, BadContainersAreRefusedAndGivenBack)
{
    const Bytes good = qrtest::ZrkCompressContainer(Bytes(100, 'z'));
    struct Case {
        const char *what;
        Bytes container;
        int32_t code;
    };
    // Bytes 8 to 11 hold the coded length, little-endian, counted from byte 12. Here it is 4,
    // which covers just the decoded length at bytes 12 to 15, and that is 0.
    Bytes zero_length = qrtest::hex("7A CF 86 5C 7D 90 3C B9 04 00 00 00 00 00 00 00");
    Bytes long_k = good;
    long_k[8] += 1; // the coded length runs past the resource
    Bytes too_big = good;
    // Byte 15 is the top byte of the decoded length, so 100 (0x64) becomes 0xFF000064.
    too_big[15] = 0xFF; // beyond what one memory block can hold
    const Case cases[] = {
        {"decoded length 0", zero_length, kZRKDeCompBadStream},
        {"coded length past the end", long_k, kZRKDeCompBadStream},
        {"header only", Bytes(good.begin(), good.begin() + 12), kZRKDeCompBadStream},
        {"decoded length too large", too_big, kZRKDeCompNoMemory},
    };
    for (const Case &c : cases) {
        Bytes out;
        EXPECT_EQ(Unpack(c.container, &out), c.code) << c.what;
    }
    // The same container through the cache: the host does deliver it, so the failure is "unusable"
    // and the host's buffer still has to be given back.
    host_.add_resource(9, zero_length);
    int32_t failure = 0;
    uint32_t size = 0;
    EXPECT_EQ(ZRKGetResourceEx(cache_, 9, kZRKResLut, &size, &failure), nullptr);
    EXPECT_EQ(failure, kZRKResUnusable);
    EXPECT_EQ(host_.outstanding_resources(), 0);

    // Makes the next allocation fail. The container is well formed, so the code comes from the
    // lack of memory alone.
    host_.fail_alloc_at(1);
    Bytes out;
    EXPECT_EQ(Unpack(good, &out), kZRKDeCompNoMemory);
    const uint8_t *p = nullptr;
    // The decompressor and the size output are null and 10 bytes are fewer than the 12 before the
    // stream, so this call does not show which check answers first.
    EXPECT_EQ(ZRKDeComp(nullptr, good.data(), 10, &p, nullptr, mgr_), kZRKDeCompBadStream);
}

// Code bits left out at the end of the stream read as zeros, so neither a coded length that
// stops early nor a decoded length beyond what the bits describe is an error; the result is the
// decode of the same stream with the zero bytes written out.
TEST_F(ZrkResMgrTest, MissingCodeBitsReadAsZeros)
{
    const Bytes good = qrtest::ZrkCompressContainer(Bytes(100, 'z'));
    Bytes short_stream = good;
    short_stream.resize(good.size() - 1);
    // The coded length must shrink with the data; otherwise it would run past the end and be
    // refused as in the test above.
    short_stream[8] -= 1;
    Bytes longer = good;
    longer[12] = 0x88;
    longer[13] = 0x13; // 5000 bytes
    for (const Bytes *c : {&short_stream, &longer}) {
        const uint32_t n = qr::LoadLE32(c->data() + 12);
        // The decompressor takes the stream from its decoded length on, so the 12 bytes before it
        // are dropped.
        Bytes padded(c->begin() + 12, c->end());
        // Adds 32 zero bits for each output byte, for example 20000 bytes for a decoded length of
        // 5000, so that the reference decode has real zeros to read.
        padded.resize(padded.size() + 4 * n, 0);
        Bytes expected(n);
        ASSERT_EQ(
            ZRKDecompress(padded.data(), static_cast<uint32_t>(padded.size()), expected.data(), n, cache_->decomp), n);
        Bytes out;
        ASSERT_EQ(Unpack(*c, &out), 0);
        EXPECT_EQ(out, expected);
    }
    Bytes out;
    ASSERT_EQ(Unpack(longer, &out), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 100), Bytes(100, 'z')); // the whole stream, then the zeros' symbols
}

TEST_F(ZrkResMgrTest, PlanarLutComesOutInNodeOrder)
{
    // Ink count 3, grid 2 x 2 x 2: stored as RRRRRRRR GGGGGGGG BBBBBBBB.
    qrtest::ZrkClut clut;
    clut.dim = 3;
    clut.unit = 3;
    clut.inks = {1, 2, 3};
    clut.grid_pos = {{0, 255}};
    // Ink k of a node gets 16 x (k + 1) + node: node 5 holds 15 25 35 in hex. The high digit names
    // the plane and the low digit the node, so a misplaced byte shows where it came from.
    for (int node = 0; node < 8; ++node)
        for (int k = 0; k < 3; ++k) clut.nodes.push_back(static_cast<uint8_t>(16 * (k + 1) + node));
    qrtest::ZrkLutResource lut;
    lut.add(qrtest::ZrkGamaBlock(220)).add(qrtest::ZrkClutBlock(clut));
    const Bytes plain = qrtest::WriteZrkLutResource(lut);
    // Block 1 is the CLUT, added after the gamma block; its first node byte lies 19 bytes in. The
    // table is 8 nodes x 3 inks = 24 bytes.
    const size_t table = qrtest::ZrkLutBlockOffset(lut, 1) + 10 + 3 + 6;
    const Bytes packed = qrtest::ZrkCompressPlanarLut(plain, table, 24, 3);
    Bytes out;
    ASSERT_EQ(Unpack(packed, &out), 0);
    EXPECT_EQ(out, plain);
    // The packed stream itself holds the planes.
    const Bytes expected_planes =
        qrtest::hex("10 11 12 13 14 15 16 17 20 21 22 23 24 25 26 27 30 31 32 33 34 35 36 37");
    Bytes unpacked_planar;
    Bytes planar_only = packed;
    planar_only[7] = 0xB9; // the same stream read without the reordering
    ASSERT_EQ(Unpack(planar_only, &unpacked_planar), 0);
    EXPECT_EQ(Bytes(unpacked_planar.begin() + table, unpacked_planar.begin() + table + 24), expected_planes);
}

TEST_F(ZrkResMgrTest, PlanarLutOfTheOlderLayout)
{
    Bytes lut(76 + 6 + 2 * 3 * 4, 0);
    lut[0] = 'Q';
    lut[1] = 'R';
    lut[14] = '2';
    lut[15] = '1';
    // Bytes 72 to 74 are the points of the three axes and byte 75 the ink count: 2 x 2 x 2 x 4 =
    // 32 table bytes.
    lut[72] = 2;
    lut[73] = 2;
    lut[74] = 2;
    lut[75] = 4; // 8 nodes of 4 inks: a 32-byte table at 82
    // The buffer grows from 106 to 114 bytes, so the table ends exactly where the resource does.
    lut.resize(82 + 32);
    for (int i = 0; i < 32; ++i) lut[82 + i] = static_cast<uint8_t>(i);
    Bytes out;
    ASSERT_EQ(Unpack(qrtest::ZrkCompressPlanarLut(lut, 82, 32, 4), &out), 0);
    EXPECT_EQ(out, lut);
}

TEST_F(ZrkResMgrTest, BadPlanarLutsAreRefused)
{
    qrtest::ZrkLutResource lut;
    lut.add(qrtest::ZrkClutBlock(qrtest::ZrkSampleClut(3, 2, {1, 2, 3}, 0)));
    const Bytes plain = qrtest::WriteZrkLutResource(lut);
    struct Case {
        const char *what;
        size_t at;
        uint8_t value;
    };
    const size_t block = qrtest::ZrkLutBlockOffset(lut, 0);
    const Case cases[] = {
        {"no QR", 0, 'X'},
        {"layout bytes", 15, '4'},
        {"no clut tag", 24, 'x'},
        {"block offset past the end", 28, 0xF0},
        {"dimension 2", block + 4, 2},
        {"ink count 0", block + 5, 0},
        {"table past the end", block + 7, 200},
    };
    // Each case spoils one byte of a good LUT. The container is marked 0xBA without its table
    // being turned into planes, which does not matter because the layout is refused.
    for (const Case &c : cases) {
        Bytes broken = plain;
        broken[c.at] = c.value;
        Bytes out;
        EXPECT_EQ(Unpack(qrtest::ZrkCompressContainer(broken, 0xBA), &out), kZRKDeCompBadPlanarLut) << c.what;
    }
    // Bytes 72 to 75, which hold the axis sizes and the ink count in the test above, stay zero
    // here.
    Bytes older(80, 0);
    older[0] = 'Q';
    older[1] = 'R';
    older[14] = ' ';
    older[15] = '4';
    Bytes out;
    EXPECT_EQ(Unpack(qrtest::ZrkCompressContainer(older, 0xBA), &out), kZRKDeCompBadPlanarLut);
}

} // namespace
