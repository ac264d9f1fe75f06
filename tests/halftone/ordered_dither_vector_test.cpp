// The ordered-dither kernels' vector forms and scalar form (each forced in turn) against a
// reference written here from the kernel's rules: every kernel and rate-table size, segments of
// every width around the vector step at odd and even starts, zero groups, and rates off the 12-bit
// scale (the decision is bit 12 of threshold minus rate, whatever the rate).
#include "halftone/ordered_dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/cpu_vector.h"
#include "dither_matrix_fixture.h"
#include "support/colour_fixtures.h"

namespace {

using qrtest::ColourMem;

struct Case {
    int32_t mode;    // conversion mode: 4 and 6 are monochrome photo (no zero-group skip for 8-bit values)
    int32_t element; // bytes per ink value
    int32_t bits;
    int32_t levels; // rate-table levels
};

struct Job {
    const Case &k;
    const DitherMatrixFixture &m;
    const int32_t *offsets;
    int32_t nozzle;
    const std::vector<int32_t> &rates;
    const std::vector<uint16_t> &ink; // 16-bit values, or 8-bit ones in the low byte
};

// The rate-table index of an ink value: 8-bit values index a 256-level table directly and the
// 16-bit level scale at 256 v; 16-bit values index a 256-level table by their high byte, and the
// 16-bit scale by themselves up to its last filled level 255 x 256.
uint32_t Level(const Case &k, uint32_t v)
{
    if (k.element == 1) return k.levels == 0xFFFF ? v * 256 : v;
    return k.levels == 0xFFFF ? std::min(v, 255u * 256u) : v / 256;
}

uint32_t Bit12(uint32_t threshold, int32_t rate)
{
    return (threshold - uint32_t(rate)) / 4096 % 2;
}

// One segment the way the rules tell it: whole output bytes from the matrix walk in groups of
// four, then the edge bytes repaired.
void Reference(const Job &j, std::vector<uint8_t> &out, int32_t *dots, int32_t x0, int32_t count)
{
    const int32_t P = 8 / j.k.bits, n = j.k.bits == 1 ? 1 : 3;
    const int32_t b0 = x0 / P, b1 = (x0 + count + P - 1) / P;
    const uint8_t saved = out[size_t(b0)];
    const ZRKDthSingleInfo &m = j.m.info;
    const uint16_t *th = reinterpret_cast<const uint16_t *>(m.thresholds);
    const bool skip = !((j.k.mode == 4 || j.k.mode == 6) && j.k.element == 1);
    if (b0 < b1) {
        const int32_t xa = b0 * P, xo = j.offsets[0], yo = j.offsets[1];
        int32_t c = (xo + m.shift_h * ((j.nozzle + yo) / m.height) + xa) % m.width;
        int32_t s = m.stride * ((j.nozzle + yo + m.shift_v * ((xo + xa) / m.width)) % m.height);
        for (int32_t b = b0; b < b1; ++b) out[size_t(b)] = 0;
        for (int32_t x = xa; x < b1 * P; x += 4) {
            const bool zero = j.ink[size_t(x)] == 0 && j.ink[size_t(x) + 1] == 0 && j.ink[size_t(x) + 2] == 0 &&
                              j.ink[size_t(x) + 3] == 0;
            for (int32_t k = 0; k < 4 && !(skip && zero); ++k) {
                const int32_t *r = &j.rates[size_t(Level(j.k, j.ink[size_t(x + k)])) * size_t(n)];
                uint32_t code = 0;
                for (int32_t d = 0; d < n; ++d) code += Bit12(th[s + c + k], r[d]);
                ++dots[code];
                const int32_t p = (x + k) % P;
                out[size_t((x + k) / P)] = uint8_t(out[size_t((x + k) / P)] | code << (8 - j.k.bits * (p + 1)));
            }
            c += 4;
            if (c >= m.width) {
                c -= m.width;
                s += m.shift_v * m.stride;
                if (s >= m.height * m.stride) s -= m.height * m.stride;
            }
        }
    }
    const uint32_t mask = (1u << j.k.bits) - 1;
    auto code_at = [&](int32_t byte, int32_t p) { return out[size_t(byte)] >> (8 - j.k.bits * (p + 1)) & mask; };
    auto put = [&](int32_t byte, int32_t p, uint32_t code) {
        const int32_t shift = 8 - j.k.bits * (p + 1);
        out[size_t(byte)] = uint8_t((out[size_t(byte)] & ~(mask << shift)) | code << shift);
    };
    for (int32_t p = 0; p < x0 % P; ++p) {
        if (code_at(b0, p) != 0) --dots[code_at(b0, p)];
        put(b0, p, saved >> (8 - j.k.bits * (p + 1)) & mask);
    }
    const int32_t end = x0 + count;
    for (int32_t p = end % P; p != 0 && p < P; ++p) {
        if (code_at(end / P, p) != 0) --dots[code_at(end / P, p)];
        put(end / P, p, 0);
    }
}

// The library's kernel at the given vector level.
void Library(const ZRKBnrzDither *bd, const Job &j, qr::VectorLevel level, std::vector<uint8_t> &out, int32_t *dots,
             int32_t x0, int32_t count, const std::vector<uint8_t> &ink8)
{
    qr::SetCpuVectorLevelForTests(level);
    ZRKSmlColorData record{j.k.levels, j.k.bits == 1 ? 1 : 3, {}, const_cast<int32_t *>(j.rates.data())};
    ZRKSmlColorData *pair[2] = {&record, &record};
    const int32_t rc = j.k.element == 1 ? ZRKBinarizeDither(bd, out.data(), dots, ink8.data(), nullptr, x0, count,
                                                            &j.m.info, j.offsets, pair, j.nozzle)
                                        : ZRKBinarizeDither16bit(bd, out.data(), dots, j.ink.data(), nullptr, x0, count,
                                                                 &j.m.info, j.offsets, pair, j.nozzle);
    EXPECT_EQ(rc, 0);
}

TEST(OrderedDitherVector, VectorAndScalarFormsMatchTheReference)
{
    ColourMem mem;
    std::mt19937 rng(5011);
    auto uni = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    const Case cases[] = {
        {1, 1, 1, 256},    {1, 1, 2, 256},    {4, 1, 1, 256},    {4, 1, 2, 256}, {6, 1, 1, 0xFFFF},
        {6, 1, 2, 0xFFFF}, {1, 1, 2, 0xFFFF}, {5, 2, 1, 256},    {5, 2, 2, 256}, {5, 2, 1, 0xFFFF},
        {6, 2, 2, 0xFFFF}, {1, 2, 2, 1024},   {1, 1, 1, 0xFFFF},
    };
    // Segment starts: on and off byte and group edges; widths: every one up to four vector steps
    // (eight pixels each) past the start, then a few long ones.
    const int32_t starts[] = {0, 1, 4, 5, 11};
    std::vector<int32_t> counts;
    for (int32_t c = 0; c <= 33; ++c) counts.push_back(c);
    for (int32_t c : {64, 65, 129, 200}) counts.push_back(c);
    constexpr int32_t kPixels = 240;
    // Every form this processor can run, the scalar one first.
    std::vector<qr::VectorLevel> levels;
    for (qr::VectorLevel level : {qr::VectorLevel::Scalar, qr::VectorLevel::Ssse3, qr::VectorLevel::Avx2})
        if (level <= qr::CpuVectorLevelDetected()) levels.push_back(level);
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << k.mode << " element " << k.element << " bits " << k.bits
                                        << " levels " << k.levels);
        const ZRKBnrzDither *bd = ZRKCreateBinarizeDither(k.mode, k.element, k.bits, mem);
        ASSERT_NE(bd, nullptr);
        // A wide matrix with few wraps in a line and a narrow one with many; shift H or shift V;
        // lines with and without a long blank run.
        for (int32_t shape = 0; shape < 4; ++shape) {
            const int32_t w = shape % 2 == 0 ? int32_t(uni(33, 70)) : int32_t(uni(4, 11)), h = int32_t(uni(1, 9));
            const bool by_v = uni(0, 1) == 1;
            std::vector<int32_t> vals(size_t(w) * size_t(h));
            for (int32_t &v : vals) v = int32_t(uni(0, 4095));
            const DitherMatrixFixture m{w, h, by_v ? 0 : int32_t(uni(0, 2 * w)), by_v ? int32_t(uni(0, h)) : 0, vals};
            const int32_t offsets[2] = {int32_t(uni(0, 90)), int32_t(uni(0, 90))};
            const int32_t n = k.bits == 1 ? 1 : 3;
            std::vector<int32_t> rates(size_t(k.levels) * size_t(n));
            // Some rates off the 12-bit scale.
            for (int32_t &r : rates) {
                const uint32_t bitsOf = rng();
                r = bitsOf % 16 == 0 ? int32_t(bitsOf >> 8) - (1 << 23) : int32_t(bitsOf >> 4 & 0xFFF) % 4081;
            }
            // A third of the groups all zero; single zeros and values near the top often.
            const int64_t top = k.element == 1 ? 255 : 65535;
            std::vector<uint16_t> ink(kPixels);
            for (size_t g = 0; g < ink.size(); g += 4) {
                const bool zero_group = uni(0, 2) == 0;
                for (size_t i = g; i < g + 4; ++i) {
                    const int64_t pick = uni(0, 7);
                    ink[i] = zero_group || pick == 0 ? 0 : uint16_t(pick == 1 ? top - uni(0, top / 64) : uni(0, top));
                }
            }
            if (shape >= 2) std::fill_n(ink.begin() + 36, uni(64, 160), 0);
            std::vector<uint8_t> ink8(ink.begin(), ink.end());
            const Job job{k, m, offsets, int32_t(uni(0, 500)), rates, ink};
            for (int32_t x0 : starts)
                for (int32_t count : counts) {
                    if (x0 + count + 8 > kPixels) continue;
                    SCOPED_TRACE(testing::Message() << "w " << w << " h " << h << " x0 " << x0 << " count " << count);
                    std::vector<uint8_t> before(kPixels / 4);
                    for (uint8_t &b : before) b = uint8_t(uni(0, 255));
                    std::vector<uint8_t> want = before;
                    int32_t dw[7] = {};
                    Reference(job, want, dw, x0, count);
                    for (qr::VectorLevel level : levels) {
                        std::vector<uint8_t> got = before;
                        int32_t dots[7] = {};
                        Library(bd, job, level, got, dots, x0, count, ink8);
                        ASSERT_EQ(got, want) << "vector level " << int(level);
                        for (int c = 0; c < 7; ++c)
                            ASSERT_EQ(dots[c], dw[c]) << "vector level " << int(level) << ", dot word " << c;
                    }
                }
        }
    }
    qr::ResetCpuVectorLevelForTests();
}

} // namespace
