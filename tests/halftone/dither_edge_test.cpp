// The ordered-dither edge fix-up: after a kernel has written whole bytes, the pixels of the first
// byte before the segment get back what they held before the kernel ran, the pixels of the last
// byte after it are cleared, and the dots the kernel put on either are taken back from the counts.
// The fix-up functions are checked against a reference written from that description on seeded
// random bytes; two segments that share a byte keep each other's dots.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dither_matrix_fixture.h"
#include "halftone/ordered_dither.h"
#include "support/colour_fixtures.h"

namespace {

// Reference fix-up of one line: `out` as the kernel left it, `saved` its first byte before.
void ReferenceFixUp(std::vector<uint8_t> &out, int32_t *dots, uint8_t saved, int32_t x0, int32_t count, int bits)
{
    const int32_t per = 8 / bits;
    const uint32_t mask = (1u << bits) - 1;
    auto pixel = [&](int32_t b, int32_t p) { return (out[b] >> (8 - bits * (p + 1))) & mask; };
    auto set = [&](int32_t b, int32_t p, uint32_t v) {
        const int shift = 8 - bits * (p + 1);
        out[b] = static_cast<uint8_t>((out[b] & ~(mask << shift)) | (v << shift));
    };
    if (x0 % per != 0) {
        const int32_t b = x0 / per;
        for (int32_t p = 0; p < x0 % per; ++p) {
            const uint32_t c = pixel(b, p);
            if (c != 0) --dots[bits == 1 ? 1 : c];
            set(b, p, (saved >> (8 - bits * (p + 1))) & mask);
        }
    }
    const int32_t end = x0 + count;
    if (end % per != 0) {
        const int32_t b = end / per;
        for (int32_t p = end % per; p < per; ++p) {
            const uint32_t c = pixel(b, p);
            if (c != 0) --dots[bits == 1 ? 1 : c];
            set(b, p, 0);
        }
    }
}

TEST(DitherEdge, FixUpRestoresTheLeadingPixelsAndClearsTheTrailingOnes)
{
    std::mt19937 rng(4908);
    for (int trial = 0; trial < 400; ++trial) {
        const int bits = 1 + trial % 2;
        const int32_t x0 = int32_t(rng() % 24), count = int32_t(rng() % 24);
        std::vector<uint8_t> out(16);
        for (uint8_t &b : out) b = static_cast<uint8_t>(rng());
        const uint8_t saved = static_cast<uint8_t>(rng());
        int32_t dots[7], want_dots[7];
        for (int k = 0; k < 7; ++k) dots[k] = want_dots[k] = 100 + k;
        std::vector<uint8_t> want = out;
        ReferenceFixUp(want, want_dots, saved, x0, count, bits);
        if (bits == 1)
            ZRKBinarizeFraction1Bit(out.data(), dots, saved, x0, count);
        else
            ZRKBinarizeFraction2Bit(out.data(), dots, saved, x0, count);
        SCOPED_TRACE(testing::Message() << "bits " << bits << " x0 " << x0 << " count " << count);
        ASSERT_EQ(out, want);
        for (int k = 0; k < 7; ++k) ASSERT_EQ(dots[k], want_dots[k]) << k;
    }
}

// Two segments of one line that meet inside a byte: the second keeps the first one's dots.
TEST(DitherEdge, SegmentsSharingAByteKeepEachOthersDots)
{
    qrtest::ColourMem mem;
    DitherMatrixFixture m{4, 1, 0, 0, {0, 1000, 2000, 3000}};
    const int32_t off[2] = {0, 0};
    const std::vector<uint8_t> ink(32, 255);
    for (int bits : {1, 2}) {
        std::vector<int32_t> table(256 * size_t(bits == 1 ? 1 : 3), 4080);
        ZRKSmlColorData record{256, bits == 1 ? 1 : 3, {}, table.data()};
        ZRKSmlColorData *pair[2] = {&record, &record};
        ZRKBnrzDither *bd = ZRKCreateBinarizeDither(1, 1, bits, mem);
        ASSERT_NE(bd, nullptr);
        for (int32_t split : {1, 3, 5, 6, 7, 9}) {
            SCOPED_TRACE(testing::Message() << "bits " << bits << " split " << split);
            std::vector<uint8_t> out(4, 0);
            int32_t dots[7] = {};
            ASSERT_EQ(ZRKBinarizeDither(bd, out.data(), dots, ink.data(), nullptr, 0, split, &m.info, off, pair, 0), 0);
            ASSERT_EQ(
                ZRKBinarizeDither(bd, out.data(), dots, ink.data(), nullptr, split, 16 - split, &m.info, off, pair, 0),
                0);
            // Every pixel of the 16 has its dot (code 3 for two bits), and each is counted once.
            const size_t bytes = size_t(16 * bits / 8);
            for (size_t b = 0; b < bytes; ++b) EXPECT_EQ(out[b], 0xFF) << b;
            for (size_t b = bytes; b < out.size(); ++b) EXPECT_EQ(out[b], 0) << b;
            EXPECT_EQ(dots[bits == 1 ? 1 : 3], 16);
        }
    }
}

} // namespace
