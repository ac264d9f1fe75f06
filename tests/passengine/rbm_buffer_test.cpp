#include "passengine/rbm_buffer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "core/cpu_vector.h"
#include "passengine/pmm_masks.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"

using namespace irac;
using qrtest::Bytes;

namespace {

class RbmTest : public ::testing::Test {
protected:
    // A parser whose mode has the given resolutions, bits per dot and overlap.
    RscParser *parser(int16_t hres, int16_t pass_hres, int16_t bpd, int16_t ol)
    {
        qrtest::ModelDesc m = qrtest::ModelDesc::minimal();
        m.modes[0].horizontal_resolution = hres;
        m.modes[0].bits_per_dot = bpd;
        m.modes[0].overlap_count = ol;
        m.commands[0].pass_horizontal_resolution = pass_hres;
        stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::write_model_resource(m));
        EngineIdentifier id{0, 1};
        RscParser *p = nullptr;
        EXPECT_EQ(RSC_Constructor(&p, &id, services, 0), 0);
        parsers.push_back(p);
        return p;
    }
    RbmBuffer *make(RscParser *p, int32_t line_bytes, int16_t planes = 1, int32_t depth = 4)
    {
        RbmBuffer *b = nullptr;
        int32_t sub = 0;
        EXPECT_EQ(RBM_Constructor(&b, line_bytes, planes, 1, depth, p, &sub, services), 0);
        if (b) buffers.push_back(b);
        return b;
    }
    void TearDown() override
    {
        for (RbmBuffer *b : buffers) RBM_Destructor(b);
        for (RscParser *p : parsers) RSC_Destructor(p);
        EXPECT_EQ(stub.live_blocks(), 0u);
        EXPECT_EQ(stub.double_frees(), 0);
    }
    // Stores one single-plane raster and returns sub-raster s from the start
    // of its line (n bytes).
    Bytes store_and_read(RbmBuffer *b, const Bytes &line, int32_t raster, int32_t s, size_t n)
    {
        uint8_t *row = const_cast<uint8_t *>(line.data());
        int32_t printed = -1;
        EXPECT_EQ(RBM_SetRasterdata(b, raster, static_cast<uint32_t>(line.size()), &row, 0, 0, &printed), 0);
        uint8_t *out = nullptr;
        if (!RBM_GetRasterdata(b, raster, 0, 0, s, &out)) return {};
        return Bytes(out, out + n);
    }

    qrtest::QrfStub stub;
    IracServices services = make_services(stub.common());
    std::vector<RscParser *> parsers;
    std::vector<RbmBuffer *> buffers;
};

} // namespace

TEST_F(RbmTest, LeftOffsetInsideAByteShiftsTheLine)
{
    RbmBuffer *b = make(parser(360, 360, 1, 1), 2);
    int32_t shift = -1;
    ASSERT_EQ(RBM_StartPage(b, 3, 0, 0, 0, 0, &shift), 0);
    EXPECT_EQ(shift, 3);
    EXPECT_EQ(RBM_GetLeftOffset(b), 0);
    EXPECT_EQ(b->offset_bytes, 0);
    EXPECT_EQ(b->partial_byte, 1);
    // FF 81 moved right by three dots; the bits that fall off start the next byte.
    EXPECT_EQ(qrtest::to_hex(store_and_read(b, qrtest::hex("FF 81"), 0, 0, 3)), "1F F0 20");
}

TEST_F(RbmTest, RepeatTwoSplitsEvenAndOddDots)
{
    RbmBuffer *b = make(parser(720, 360, 2, 2), 2);
    ASSERT_EQ(RBM_StartPage(b, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(RBM_GetRepeatNum(b), 2);
    // C8 6C holds the 2-bit dots 3 0 2 0 | 1 2 3 0: sub-raster 0 gets dots
    // 0, 2, 4, 6 (3 2 1 3 = E7), sub-raster 1 dots 1, 3, 5, 7 (0 0 2 0 = 08).
    EXPECT_EQ(qrtest::to_hex(store_and_read(b, qrtest::hex("C8 6C"), 0, 0, 1)), "E7");
    EXPECT_EQ(qrtest::to_hex(store_and_read(b, qrtest::hex("C8 6C"), 0, 1, 1)), "08");
}

TEST_F(RbmTest, OddWholeByteOffsetStartsWithALoneByte)
{
    RbmBuffer *b = make(parser(720, 360, 1, 2), 4);
    ASSERT_EQ(RBM_StartPage(b, 8, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(b->offset_phase, 1);
    EXPECT_EQ(b->offset_step, 0);
    // The first input byte is the second half of a group: its even dots fill
    // the low half of sub-raster 0's first byte, its odd dots sub-raster 1's.
    EXPECT_EQ(qrtest::to_hex(store_and_read(b, qrtest::hex("FF 00 00 00"), 0, 0, 3)), "0F 00 00");
    EXPECT_EQ(qrtest::to_hex(store_and_read(b, qrtest::hex("FF 00 00 00"), 0, 1, 3)), "0F 00 00");
}

TEST_F(RbmTest, RingSlotsMapsAndSpaceSizes)
{
    RbmBuffer *b = make(parser(360, 360, 1, 1), 8, 2, 4);
    ASSERT_EQ(RBM_StartPage(b, 0, 0, 0, 0, 0, nullptr), 0);
    Bytes raster(16, 0);  // two planes of 8 bytes
    raster[8 + 2] = 0x40; // plane 1, byte 2
    uint8_t *row = raster.data();
    int32_t printed = -1;
    ASSERT_EQ(RBM_SetRasterdata(b, 5, 8, &row, 0, 0, &printed), 0);
    EXPECT_EQ(printed, 1);
    uint8_t *out = nullptr;
    EXPECT_EQ(RBM_GetRasterdata(b, 5, 0, 0, 0, &out), 0); // plane 0 blank
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(RBM_GetRasterdata(b, 5, 1, 0, 0, &out), 1);
    EXPECT_EQ(out[2], 0x40);
    int32_t first = -1, trailing = -1;
    EXPECT_EQ(RBM_GetSpacesize(b, 5, 1, 0, 0, &first, &trailing), 1);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(trailing, b->sub_line_bytes - 3);
    // Raster 9 shares slot 1 with raster 5; blank, it hides what the slot held.
    RBM_SetBlankRasterdata(b, 9);
    EXPECT_EQ(RBM_GetRasterdata(b, 9, 1, 0, 0, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(RBM_GetSpacesize(b, 9, 1, 0, 0, &first, &trailing), 0);
    // Arguments outside the buffer answer "no data".
    EXPECT_EQ(RBM_GetRasterdata(b, 5, 2, 0, 0, &out), 0);
    EXPECT_EQ(RBM_GetRasterdata(b, 5, 1, 1, 0, &out), 0);
    EXPECT_EQ(RBM_GetRasterdata(b, 5, 1, 0, 1, &out), 0);
    EXPECT_EQ(RBM_GetRasterdata(b, -1, 1, 0, 0, &out), 0);
    // A blank band row prints nothing; a negative raster does nothing.
    Bytes blank(16, 0);
    row = blank.data();
    ASSERT_EQ(RBM_SetRasterdata(b, 6, 8, &row, 0, 0, &printed), 0);
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(RBM_SetRasterdata(b, -3, 8, &row, 0, 0, &printed), 0);
}

TEST_F(RbmTest, GraphicsWidthNeverPassesTheSubRaster)
{
    RbmBuffer *b = make(parser(360, 360, 1, 1), 8);
    ASSERT_EQ(RBM_StartPage(b, 3, 0, 0, 0, 0, nullptr), 0); // partial byte
    int32_t start = -1, width = -1;
    ASSERT_EQ(RBM_CalcRasterGraphicsWidth(b, 0, 0, &start, &width), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(width, b->sub_line_bytes); // not sub_line_bytes + 1
    ASSERT_EQ(RBM_CalcRasterGraphicsWidth(b, 2, 3, &start, &width), 0);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(width, b->sub_line_bytes + 1 - 2 - 3);
    EXPECT_EQ(RBM_CalcRasterTop(b, 13), 13);
}

TEST_F(RbmTest, UnsupportedPairsAndQueriesThatFindNothing)
{
    struct Case {
        int16_t hres, pass, ol;
        int32_t status;
    };
    for (Case c : {Case{1080, 360, 3, RBM_ERR_SPLIT_PAIR}, Case{720, 360, 1, RBM_ERR_SPLIT_PAIR}, Case{720, 360, 2, 0},
                   Case{5760, 360, 16, 0}}) {
        RscParser *p = parser(c.hres, c.pass, 1, c.ol);
        RbmBuffer *b = nullptr;
        int32_t sub = 0;
        EXPECT_EQ(RBM_Constructor(&b, 10, 1, 1, 4, p, &sub, services), c.status) << c.hres << "/" << c.ol;
        if (b)
            buffers.push_back(b);
        else
            EXPECT_EQ(b, nullptr);
    }
    RbmBuffer *b = buffers.back();
    EXPECT_EQ(RBM_SearchNextRaster(b, 0, 100), -1);
    EXPECT_EQ(RBM_SearchNextColorRaster(b, 0, 100), -1);
    EXPECT_EQ(RBM_SearchNextMonoRaster(b, 0, 100), -1);
    EXPECT_EQ(RBM_CountBlankRaster(b, 0, 100, 0), 0);
}

TEST_F(RbmTest, AllocationFailuresReleaseEverything)
{
    // Three plane lines of one layer: the record, the split tables, the
    // three line pointer arrays, per line its buffer and two offset tables,
    // then the raster maps.
    const int32_t expected[] = {
        401,           // record
        405,           // split tables
        402, 402, 402, // line buffer, first-offset and trailing-zero pointer arrays
        402, 404, 404, // line 0: buffer, two offset tables
        402, 404, 404, // line 1
        402, 404, 404, // line 2
        403,           // raster maps
    };
    RscParser *p = parser(720, 360, 2, 4);
    const long before = stub.allocations();
    RbmBuffer *b = make(p, 50, 3, 8);
    ASSERT_EQ(stub.allocations() - before, static_cast<long>(std::size(expected)));
    RBM_Destructor(b);
    buffers.clear();
    for (size_t n = 1; n <= std::size(expected); ++n) {
        stub.fail_alloc_at(static_cast<long>(n));
        RbmBuffer *f = nullptr;
        int32_t sub = 0;
        EXPECT_EQ(RBM_Constructor(&f, 50, 3, 1, 8, p, &sub, services), expected[n - 1]) << n;
        EXPECT_EQ(f, nullptr);
    }
    stub.fail_alloc_at(0);
}

TEST_F(RbmTest, EverySplitPairKeepsEveryDotOnce)
{
    // For every supported pair, with and without a left offset, the dots of
    // all sub-rasters together are the dots of the line: the OR of the dot
    // counts equals the line's.
    struct Pair {
        int16_t r, ol;
    };
    for (Pair pr : {Pair{1, 1}, Pair{1, 2}, Pair{1, 4}, Pair{2, 2}, Pair{2, 4}, Pair{2, 8}, Pair{4, 4}, Pair{8, 8},
                    Pair{16, 16}}) {
        for (int16_t bpd : {1, 2}) {
            RscParser *p = parser(static_cast<int16_t>(360 * pr.r), 360, bpd, pr.ol);
            RbmBuffer *b = make(p, 32);
            ASSERT_NE(b, nullptr);
            ASSERT_EQ(RBM_StartPage(b, 0, 0, 0, 0, 0, nullptr), 0);
            Bytes line(32);
            for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(i * 37 + 11);
            auto dots = [bpd](const uint8_t *d, size_t n) {
                int count = 0;
                for (size_t i = 0; i < n; ++i)
                    for (int t = 0; t < 8 / bpd; ++t) count += ((d[i] >> (8 - bpd * (t + 1))) & ((1 << bpd) - 1)) != 0;
                return count;
            };
            int total = 0;
            uint8_t *row = line.data();
            int32_t printed = 0;
            RBM_SetRasterdata(b, 0, 32, &row, 0, 0, &printed);
            for (int s = 0; s < pr.ol; ++s) {
                uint8_t *out = nullptr;
                ASSERT_EQ(RBM_GetRasterdata(b, 0, 0, 0, s, &out), 1);
                total += dots(out, static_cast<size_t>(b->sub_line_bytes));
            }
            EXPECT_EQ(total, dots(line.data(), line.size())) << pr.r << "/" << pr.ol << " bpd " << bpd;
        }
    }
}

namespace {

// Sub-raster s of a line stored at page left offset x, from what the
// sub-rasters mean: input dot d lies on page column x + d; sub-raster s is
// printed from column L + s (L the left offset brought down to a multiple of
// 8 x bpd x R dots), one dot every R columns, and every page column c has its
// dot in the one sub-raster that prints it: s = (c - L) mod ol, at dot
// (c - L - s) / R of the sub-raster line.
Bytes split_reference(const Bytes &line, int R, int ol, int bpd, int32_t x, int s, size_t sub_bytes)
{
    const int dots_per_byte = 8 / bpd;
    const int32_t u = 8 * bpd * R;
    const int32_t left = x / u * u;
    Bytes out(sub_bytes, 0);
    for (size_t d = 0; d < line.size() * dots_per_byte; ++d) {
        const int t = static_cast<int>(d % dots_per_byte);
        const int value = (line[d / dots_per_byte] >> (8 - bpd * (t + 1))) & ((1 << bpd) - 1);
        const int64_t column = x + int64_t(d);
        if (value == 0 || (column - left) % ol != s) continue;
        EXPECT_EQ((column - left - s) % R, 0);
        const size_t bit = size_t((column - left - s) / R) * size_t(bpd);
        EXPECT_LE(bit + bpd, sub_bytes * 8) << "dot " << d << " falls off the sub-raster";
        if (bit + bpd > sub_bytes * 8) continue;
        for (int b = 0; b < bpd; ++b)
            if ((value >> (bpd - 1 - b)) & 1) out[(bit + b) / 8] |= static_cast<uint8_t>(0x80 >> ((bit + b) % 8));
    }
    return out;
}

} // namespace

TEST_F(RbmTest, ShiftedSplitsPutEveryDotInPlace)
{
    // Worked by hand.  R 2, ol 2: sub-raster 0 holds the even page dots and
    // sub-raster 1 the odd ones, each at half resolution counted from the
    // sub-raster's own first dot.  R 1, ol 2: the same split at full
    // resolution, every other dot of a sub-raster line empty; sub-raster 1 is
    // printed one column to the right of sub-raster 0.
    struct Case {
        int16_t hres, bpd;
        int32_t x;
        const char *line, *sub0, *sub1;
    };
    const Case cases[] = {
        // Offset 3: shift 3, dot 0 goes to sub-raster 1 at bit 1, dot 15 to
        // sub-raster 0 at bit 9.
        {720, 1, 3, "80 01", "00 40 00 00", "40 00 00 00"},
        // Offset 11: one whole byte (a lone byte of phase 1) and shift 3.
        {720, 1, 11, "FF", "03 C0 00", "07 80 00"},
        // Two-bit dots 3 2 1 0 | 0 1 2 3 at offset 1.
        {720, 2, 1, "E4 1B", "21 C0 00 00 00 00 00", "D2 00 00 00 00 00 00"},
        // R 1, offset 3: input dots 1, 3, 5, 7 lie on page columns 4, 6, 8
        // and 10, even columns: sub-raster 0, dots 4, 6, 8 and 10.
        {360, 1, 3, "55", "0A A0 00", "00 00 00"},
        // R 1, offset 11 (left offset 8): dot 0 on column 11, the fourth
        // column of the sub-rasters: sub-raster 1, its dot 2.
        {360, 1, 11, "80", "00 00 00", "20 00 00"},
        // R 1, two-bit dots 3 2 1 0 at offset 1: columns 1 and 3 in
        // sub-raster 1 (dots 0 and 2), column 2 in sub-raster 0 (dot 2).
        {360, 2, 1, "E4", "08 00 00 00 00 00", "C4 00 00 00 00 00"},
    };
    for (const Case &c : cases) {
        const Bytes line = qrtest::hex(c.line);
        RbmBuffer *b = make(parser(c.hres, 360, c.bpd, 2), static_cast<int32_t>(line.size()));
        ASSERT_EQ(RBM_StartPage(b, c.x, 0, 0, 0, 0, nullptr), 0);
        const size_t n = static_cast<size_t>(b->sub_line_bytes);
        EXPECT_EQ(qrtest::to_hex(store_and_read(b, line, 0, 0, n)), c.sub0) << c.hres << " " << c.x;
        EXPECT_EQ(qrtest::to_hex(store_and_read(b, line, 0, 1, n)), c.sub1) << c.hres << " " << c.x;
    }

    // Every supported pair, both dot sizes, left offsets with and without a
    // dot remainder and a whole-byte part: every sub-raster equals the dot by
    // dot placement, and its offset tables describe its bytes.
    struct Pair {
        int16_t r, ol;
    };
    std::mt19937 rng(19);
    for (Pair pr : {Pair{1, 1}, Pair{1, 2}, Pair{1, 4}, Pair{2, 2}, Pair{2, 4}, Pair{2, 8}, Pair{4, 4}, Pair{8, 8},
                    Pair{16, 16}}) {
        for (int16_t bpd : {1, 2}) {
            RscParser *p = parser(static_cast<int16_t>(360 * pr.r), 360, bpd, pr.ol);
            const int32_t u = 8 * bpd * pr.r;
            for (int32_t x : {1, 3, 5, 7, 8, 11, 13, 8 * bpd + 1, u - 1, u + 3, 3 * u + 2 * (8 / bpd) + 1,
                              static_cast<int32_t>(rng() % 4000)}) {
                const int32_t line_bytes = 13;
                RbmBuffer *b = make(p, line_bytes);
                int32_t shift = -1;
                ASSERT_EQ(RBM_StartPage(b, x, 0, 0, 0, 0, &shift), 0);
                EXPECT_EQ(RBM_GetLeftOffset(b), x / u * u);
                EXPECT_EQ(shift, (x % u) % (8 / bpd));
                // Two rasters in neighbouring slots, random dots with blank stretches.
                Bytes lines[2];
                for (int r = 0; r < 2; ++r) {
                    lines[r].resize(line_bytes);
                    for (uint8_t &v : lines[r]) v = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng());
                    lines[r][0] = 0;
                    uint8_t *row = lines[r].data();
                    int32_t printed = -1;
                    ASSERT_EQ(RBM_SetRasterdata(b, 5 + r, line_bytes, &row, 0, 0, &printed), 0);
                }
                const size_t n = static_cast<size_t>(b->sub_line_bytes);
                for (int r = 0; r < 2; ++r) {
                    for (int s = 0; s < pr.ol; ++s) {
                        uint8_t *out = nullptr;
                        ASSERT_EQ(RBM_GetRasterdata(b, 5 + r, 0, 0, s, &out), 1);
                        const Bytes got(out, out + n);
                        const Bytes want = split_reference(lines[r], pr.r, pr.ol, bpd, x, s, n);
                        ASSERT_EQ(qrtest::to_hex(got), qrtest::to_hex(want))
                            << "R " << pr.r << " ol " << pr.ol << " bpd " << bpd << " x " << x << " sub " << s;
                        size_t first = 0, trailing = 0;
                        while (first < n && want[first] == 0) ++first;
                        while (trailing < n && want[n - 1 - trailing] == 0) ++trailing;
                        int32_t f = -1, t = -1;
                        EXPECT_EQ(RBM_GetSpacesize(b, 5 + r, 0, 0, s, &f, &t), first < n ? 1 : 0);
                        EXPECT_EQ(f, static_cast<int32_t>(first)) << x << " sub " << s;
                        EXPECT_EQ(t, static_cast<int32_t>(trailing)) << x << " sub " << s;
                    }
                }
            }
        }
    }
}

// A word-pattern mask masks every sub-raster through its own word, which the
// page start turns by the dot remainder of the left offset.  The mask belongs
// to the dots, not to the sub-rasters: a dot meets the same mask bits whether
// the page starts `shift` dots to the right or not (the same whole-byte
// offset, a dot remainder of 0, and unturned words), although it then lies in
// another sub-raster and on another dot of it.  Sub-raster and dot of a dot
// come from their meaning (see split_reference).
TEST_F(RbmTest, WordMasksTurnWithTheDotsTheyMask)
{
    struct Pair {
        int16_t r, ol;
    };
    std::mt19937 rng(46);
    for (Pair pr : {Pair{1, 2}, Pair{1, 4}, Pair{2, 2}, Pair{2, 4}, Pair{2, 8}, Pair{4, 4}, Pair{8, 8}, Pair{16, 16}}) {
        for (int16_t bpd : {1, 2}) {
            RscParser *p = parser(static_cast<int16_t>(360 * pr.r), 360, bpd, pr.ol);
            const int32_t u = 8 * bpd * pr.r, dots_per_byte = 8 / bpd;
            int16_t level = static_cast<int16_t>(rng() % 256);
            MaskDef def{};
            def.mask_kind = 0x20;
            def.value_count = 1;
            def.values = &level;
            for (int32_t x = 1; x < 2 * u; ++x) {
                const int32_t shift = (x % u) % dots_per_byte;
                if (shift == 0) continue;
                SCOPED_TRACE(testing::Message()
                             << "R " << pr.r << " ol " << pr.ol << " bpd " << bpd << " x " << x << " level " << level);
                const int32_t line_bytes = 6;
                const Bytes line(line_bytes, 0xFF);
                // Bit j of input dot d as it leaves the masking, at offset `at`.
                auto masked = [&](int32_t at, int32_t start_shift) {
                    RbmBuffer *b = make(p, line_bytes);
                    MaskSet set{};
                    EXPECT_EQ(PMM_Alloc_POLMaskWork(&set, 1, &def, pr.ol, services), 0);
                    int32_t got_shift = -1;
                    EXPECT_EQ(RBM_StartPage(b, at, 0, 0, 0, 0, &got_shift), 0);
                    EXPECT_EQ(got_shift, start_shift);
                    if (got_shift != 0) PMM_ShiftPOLMaskPattern(&set, pr.ol, bpd, pr.r, got_shift);
                    const int32_t n = b->sub_line_bytes;
                    std::vector<Bytes> subs;
                    for (int s = 0; s < pr.ol; ++s) {
                        Bytes out(size_t(n), 0);
                        const Bytes raw = store_and_read(b, line, 0, s, size_t(n));
                        set.mask_slot[0] = {reinterpret_cast<const uint8_t *>(set.pol_words + s), 4, 0};
                        PMM_Masking_RasterData_pol(raw.data(), n, &set, out.data());
                        subs.push_back(out);
                    }
                    PMM_Free(&set, services);
                    const int32_t left = at / u * u;
                    std::vector<int> bits;
                    for (int32_t d = 0; d < line_bytes * dots_per_byte; ++d) {
                        const int32_t c = at + d, s = (c - left) % pr.ol;
                        const int32_t m = (c - left - s) / pr.r;
                        for (int j = 0; j < bpd; ++j) {
                            const int32_t bit = m * bpd + j;
                            bits.push_back((subs[size_t(s)][size_t(bit / 8)] >> (7 - bit % 8)) & 1);
                        }
                    }
                    return bits;
                };
                const std::vector<int> turned = masked(x, shift);
                const std::vector<int> plain = masked(x - shift, 0);
                ASSERT_EQ(turned, plain);
            }
        }
    }
}

// The repeat-1 split in its scalar and byte-shuffle forms: today's tables are sums of their nibbles'
// entries, and both forms put every dot where the dot-by-dot placement does, on lines longer than
// a few vector steps.
TEST_F(RbmTest, RepeatOneSplitFormsAgreeWithThePlacement)
{
    std::mt19937 rng(51);
    for (int16_t ol : {1, 2, 4}) {
        for (int16_t bpd : {1, 2}) {
            RscParser *p = parser(360, 360, bpd, ol);
            for (int32_t x : {0, 1, 3, 8 * bpd + 5, static_cast<int32_t>(rng() % 4000)}) {
                const int32_t line_bytes = 53;
                RbmBuffer *b = make(p, line_bytes);
                ASSERT_EQ(RBM_StartPage(b, x, 0, 0, 0, 0, nullptr), 0);
                EXPECT_EQ(b->split_by_nibbles, 1) << "ol " << ol << " bpd " << bpd << " x " << x;
                Bytes line(line_bytes);
                for (uint8_t &v : line) v = rng() % 4 == 0 ? 0 : static_cast<uint8_t>(rng());
                for (qr::VectorLevel level : {qr::VectorLevel::Scalar, qr::CpuVectorLevelDetected()}) {
                    qr::SetCpuVectorLevelForTests(level);
                    for (int s = 0; s < ol; ++s) {
                        const size_t n = static_cast<size_t>(b->sub_line_bytes);
                        EXPECT_EQ(store_and_read(b, line, 0, s, n), split_reference(line, 1, ol, bpd, x, s, n))
                            << "ol " << ol << " bpd " << bpd << " x " << x << " s " << s << " level "
                            << static_cast<int>(level);
                    }
                }
                qr::ResetCpuVectorLevelForTests();
            }
        }
    }
}

// Both forms on seeded tables that are sums of their nibbles' entries, every length around the vector step and every room
// up to past the line: the same bytes, and nothing written past the room.
TEST(RbmSplitForms, ShuffleFormEqualsTheTableWalk)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 8; ++round) {
        uint16_t lo[16], hi[16], table[256];
        for (int i = 0; i < 16; ++i) {
            lo[i] = static_cast<uint16_t>(rng());
            hi[i] = static_cast<uint16_t>(rng());
        }
        lo[0] = hi[0] = 0; // a byte of no dots sets nothing, as in the real tables
        for (int j = 0; j < 256; ++j) table[j] = static_cast<uint16_t>(lo[j & 15] | hi[j >> 4]);
        for (int32_t n : {0, 1, 2, 15, 16, 17, 31, 32, 33, 70}) {
            Bytes line(size_t(n) + 1);
            for (uint8_t &v : line) v = static_cast<uint8_t>(rng());
            for (uint32_t room : {0u, 1u, 2u, 16u, 17u, uint32_t(n), uint32_t(n) + 1, uint32_t(n) + 2, 200u}) {
                Bytes a(210, 0xA5), c(210, 0xA5);
                RBM_SplitRepeat1Scalar(table, line.data(), n, room, a.data());
                RBM_SplitRepeat1Nibbles(table, line.data(), n, room, c.data());
                EXPECT_EQ(a, c) << "round " << round << " n " << n << " room " << room;
            }
        }
    }
}
