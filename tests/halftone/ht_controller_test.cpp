/*
 * Drives the halftone controller from creation through page start, colour conversion, binarisation
 * and dot counting, and compares the results with values worked out here from the job's own
 * tables. A started controller takes bands of at most two lines: RGB planes go in, ink lines are
 * left in its buffer, and packed two-bit dot codes come out. The end-to-end test reads that ink
 * buffer back after each band, so it must do so before the next band is halftoned. The remaining
 * tests cover return codes, buffer sizes, table needs, option handling and failed allocations.
 */
#include "halftone/ht_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "colour/intermediate_data.h"
#include "ht_job_fixture.h"
#include "htlib/zrk_lut_slice.h"
#include "htlib/zrk_prcl2_data.h"
#include "htlib/zrk_sml_data.h"

namespace {

// One band's input: three planes per line, every pixel the same colour.
struct FlatBand {
    // Planes 0 to 2 belong to the band's first line and 3 to 5 to its second. The pointers refer
    // to this object's own vectors, so a copy would still point into the original.
    std::vector<uint8_t> planes[6];
    const uint8_t *ptrs[6];
    FlatBand(int32_t width, uint8_t r, uint8_t g, uint8_t b)
    {
        const uint8_t rgb[3] = {r, g, b};
        for (int i = 0; i < 6; ++i) {
            planes[i].assign(size_t(width), rgb[i % 3]);
            ptrs[i] = planes[i].data();
        }
    }
};

// The output planes of one band: line-major, one zeroed line per band line and halftone colour.
struct OutPlanes {
    std::vector<std::vector<uint8_t>> lines;
    std::vector<uint8_t *> ptrs;
    OutPlanes(int32_t count, int32_t bytes) : lines(size_t(count), std::vector<uint8_t>(size_t(bytes), 0))
    {
        for (auto &l : lines) ptrs.push_back(l.data());
    }
    // Reads one two-bit dot code. Four pixels share a byte with the leftmost in the top bits: x =
    // 5 is in byte 1, shifted down by 4. The index is line times colour count plus colour.
    uint32_t Code(int32_t index, int32_t x) const
    {
        return (lines[size_t(index)][size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3;
    }
};

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class HtControllerTest : public HtJobFixture {};

// The matrix value the job's matrix gives pixel x of line y, read from its stored thresholds by
// the matrix walk (the column runs on with x; the row steps by shift V at each wrap).
int32_t MatrixValue(const ZRKDthSingleInfo *m, const int32_t *off, int64_t x, int64_t y)
{
    // With width 4, off[0] = 3 and no shift H, pixel 2 has running column 5: column 1 after one
    // wrap, so the row has moved down by shift V once. Shift H instead moves the column each time
    // the line number passes a whole matrix height.
    const int64_t ny = y + off[1];
    const int64_t col = (off[0] + int64_t(m->shift_h) * (ny / m->height) + x) % m->width;
    const int64_t row = (ny + int64_t(m->shift_v) * ((off[0] + x) / m->width)) % m->height;
    // The thresholds are 16-bit values packed in wider words, so the value is copied out by byte
    // position instead of being read through a pointer of another type. The stride, not the width,
    // separates rows because they are padded.
    uint16_t t;
    std::memcpy(&t, reinterpret_cast<const uint8_t *>(m->thresholds) + 2 * (row * m->stride + col), 2);
    return int32_t(t) - 8192;
}

// One band of the sample colour mode end to end: white gives no dot; black gives, at every pixel,
// as many dot steps as the cumulative SML rates of its ink value lie above the matrix value; the
// dot counter agrees with the planes.
TEST_F(HtControllerTest, SampleModeBandEndToEnd)
{
    ZRKHtController *hc = Start();
    ASSERT_NE(hc, nullptr) << Slot();
    ASSERT_EQ(ZRKStartPage(hc, nullptr, mgr_), 0);
    const int32_t h = ZRKGetHtCtrlHalftoneColorNum(hc);
    ASSERT_EQ(h, 4);
    const int32_t bytes = ZRKGetWriteOutBufSize(hc, 0);
    ASSERT_EQ(bytes, kWidth / 4);

    FlatBand white(kWidth, 255, 255, 255);
    OutPlanes outWhite(2 * h, bytes);
    // Starts at -1 so that the 0 expected below shows the call really wrote the flag.
    int32_t any = -1;
    ASSERT_EQ(ZRKHalftone(hc, outWhite.ptrs.data(), &any, white.ptrs, nullptr, kWidth, 0, 2, 0), 0);
    EXPECT_EQ(any, 0);
    for (const auto &l : outWhite.lines)
        for (uint8_t b : l) ASSERT_EQ(b, 0);

    FlatBand black(kWidth, 0, 0, 0);
    // Indexed by colour and dot code, and summed over both black bands, because the controller's
    // counter also runs on across bands until it is read. The white band before them set no dot
    // and so adds nothing.
    int64_t counted[4][4] = {};
    // The second band starts on an odd line and does not follow on from the first, so the matrix
    // row has to come from the line number passed in, not from a count of bands.
    for (int32_t y0 : {2, 7}) {
        OutPlanes out(2 * h, bytes);
        ASSERT_EQ(ZRKHalftone(hc, out.ptrs.data(), &any, black.ptrs, nullptr, kWidth, 0, 2, y0), 0);
        EXPECT_EQ(any, 1);
        const ZRKPRCL2DthDataMgr *dth = ZRKGetDthDataMgr(data_, 0);
        const ZRKPRCL2SmlData *sml = ZRKGetSmlDataMgr(data_, 0, 0)->base;
        int32_t dots = 0;
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < h; ++j) {
                const int32_t code = ZRKGetHalftoneColorCode(clr_, j);
                // One ink code leads to two different indexes: the output order selects matrix,
                // offsets and SML record, while the LUT order selects the ink line. Mixing them up
                // would compare one colour's ink with another's tables.
                const int32_t o = ZRKGetOutputColorOrder(clr_, code);
                const uint8_t *ink = ZRKGetInkQuantityBuf(hc->buffer, ZRKGetLutColorOrder(clr_, code), i);
                const ZRKDthSingleInfo *m = ZRKGetPRCL2DthDataMgrDthSingleInfo(dth, 0, o);
                const int32_t *off = ZRKGetPRCL2DthDataMgrDthOffSingleInfo(dth, 0, o);
                const ZRKSmlColorData &rec = sml->color[o];
                ASSERT_TRUE(ink && m && off && rec.dot_num == 3);
                for (int32_t x = 0; x < kWidth; ++x) {
                    const int32_t *r = rec.rates + 3 * ink[x];
                    // Turns the separate rates into nested ones. Rates 100, 50 and 25 become 175,
                    // 75 and 25; a matrix value of 60 lies below the first two, so the expected
                    // dot code is 2.
                    const int32_t cum[3] = {r[0] + r[1] + r[2], r[1] + r[2], r[2]};
                    const int32_t t = MatrixValue(m, off, x, y0 + i);
                    const uint32_t want = (t < cum[0]) + (t < cum[1]) + (t < cum[2]);
                    const uint32_t got = out.Code(i * h + j, x);
                    ASSERT_EQ(got, want) << "line " << i << " colour " << j << " x " << x;
                    ++counted[j][got];
                    dots += got != 0;
                }
            }
        EXPECT_GT(dots, 0);
    }
    ZRKDotCount64 counts[12][3];
    // The return value is the number of entries: four colours times three dot codes. Code 0 is not
    // counted, so code c is found at index c - 1.
    ASSERT_EQ(ZRKGetHtCtrlDotCounter(hc, &counts[0][0]), 4 * 3);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t c = 1; c <= 3; ++c) {
            EXPECT_EQ(counts[j][c - 1].low, uint32_t(counted[j][c])) << j << " " << c;
            EXPECT_EQ(counts[j][c - 1].high, 0u);
        }
    // Reading clears them.
    ASSERT_EQ(ZRKGetHtCtrlDotCounter(hc, &counts[0][0]), 12);
    for (int32_t j = 0; j < h; ++j)
        for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(counts[j][c].low, 0u);
}

TEST_F(HtControllerTest, BandAndPageCodes)
{
    ZRKHtController *hc = Start();
    ASSERT_NE(hc, nullptr);
    FlatBand band(kWidth, 0, 0, 0);
    OutPlanes out(8, ZRKGetWriteOutBufSize(hc, 0));
    uint8_t *const *o = out.ptrs.data();
    int32_t start = 0, length = 0;
    std::vector<uint8_t> inkLines[8];
    uint8_t *ink[8];
    for (int i = 0; i < 8; ++i) inkLines[i].assign(kWidth, 0xEE), ink[i] = inkLines[i].data();
    const ZRK_BRS_FUNC brs{[](void *, void *) { return 0; }, nullptr};
    const int32_t refused[2] = {3, 5}, empty[2] = {0, 5};
    // The first element is the number of positions that follow. The page below is started with
    // two, which is why a later reset with one is refused and a reset with two is accepted.
    const int32_t two_positions[] = {2, 10, 20};
    const int32_t one_position[] = {1, 10};
    // The calls run while this table is being initialised, from top to bottom and on one
    // controller, so earlier entries set the state for later ones. Moving an entry can change the
    // result of those after it.
    const struct {
        const char *what;
        int32_t got, want;
    } cases[] = {
        {"halftone, no controller", ZRKHalftone(nullptr, o, nullptr, band.ptrs, nullptr, kWidth, 0, 2, 0), 8251},
        {"negative width", ZRKHalftone(hc, o, nullptr, band.ptrs, nullptr, -1, 0, 2, 0), 8252},
        {"negative x", ZRKHalftone(hc, o, nullptr, band.ptrs, nullptr, kWidth, -1, 2, 0), 8252},
        {"negative line", ZRKHalftone(hc, o, nullptr, band.ptrs, nullptr, kWidth, 0, 2, -1), 8252},
        {"three lines", ZRKHalftone(hc, o, nullptr, band.ptrs, nullptr, kWidth, 0, 3, 0), 8253},
        {"no output planes", ZRKHalftone(hc, nullptr, nullptr, band.ptrs, nullptr, kWidth, 0, 2, 0), 8254},
        {"one line", ZRKHalftone(hc, o, nullptr, band.ptrs, nullptr, kWidth, 0, 1, 0), 0},
        {"convert, no controller", ZRKConvertColor(nullptr, ink, &start, &length, band.ptrs, nullptr, kWidth, 0, 2, 0),
         8261},
        {"convert, negative", ZRKConvertColor(hc, ink, &start, &length, band.ptrs, nullptr, kWidth, 0, 2, -2), 8262},
        {"convert, three lines", ZRKConvertColor(hc, ink, &start, &length, band.ptrs, nullptr, kWidth, 0, 3, 0), 8264},
        {"convert, no planes", ZRKConvertColor(hc, nullptr, &start, &length, band.ptrs, nullptr, kWidth, 0, 2, 0),
         8265},
        {"page, no controller", ZRKStartPage(nullptr, nullptr, mgr_), 8241},
        {"page", ZRKStartPage(hc, two_positions, mgr_), 0}, // one print area takes any count
        {"reset, no controller", ZRKResetSwitchingPos(nullptr, nullptr, mgr_), 8231},
        {"reset, other count", ZRKResetSwitchingPos(hc, one_position, mgr_), 8232},
        {"reset", ZRKResetSwitchingPos(hc, two_positions, mgr_), 0},
        {"end page", ZRKEndPage(hc), 0},
        {"resources, no controller", ZRKSetResourceData(nullptr, data_, clr_, mgr_), 8221},
        {"hybrid, no halftone info", ZRKSetHybridED(hc, &image_, nullptr, &opt_, clr_, mgr_), 1},
        {"hybrid, no controller", ZRKSetHybridED(nullptr, &image_, &ht_, &opt_, clr_, mgr_), 8201},
        {"hybrid, ordered-dither job", ZRKSetHybridED(hc, &image_, &ht_, &opt_, clr_, mgr_), 8200},
        {"brs, no controller", ZRKSetBrs(nullptr, nullptr), 8201},
        {"brs with a function", ZRKSetBrs(hc, &brs), 8202},
        {"brs, empty", ZRKSetBrs(hc, nullptr), 0},
        {"data shift, no controller", ZRKSetDataShift(nullptr, nullptr, clr_), 8211},
        {"data shift {3, 5}", ZRKSetDataShift(hc, refused, clr_), 8212},
        {"data shift {0, 5}", ZRKSetDataShift(hc, empty, clr_), 0},
        {"data shift, null", ZRKSetDataShift(hc, nullptr, clr_), 0},
    };
    for (const auto &c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// The ink amounts alone: the written range of every ink line, copied to the same byte positions.
TEST_F(HtControllerTest, ConvertColorCopiesTheInkLines)
{
    ZRKHtController *hc = Start();
    ASSERT_NE(hc, nullptr);
    FlatBand band(kWidth, 10, 120, 240);
    std::vector<uint8_t> lines[8];
    uint8_t *ink[8];
    // Each line is longer than the segment and pre-filled with 0xEE, so a write before byte 4 or
    // from byte 60 onwards would show.
    for (int i = 0; i < 8; ++i) lines[i].assign(kWidth + 8, 0xEE), ink[i] = lines[i].data();
    ink[5] = nullptr; // a missing plane is skipped
    int32_t start = -1, length = -1;
    ASSERT_EQ(ZRKConvertColor(hc, ink, &start, &length, band.ptrs, nullptr, kWidth - 8, 4, 2, 6), 0);
    EXPECT_EQ(start, 4);
    EXPECT_EQ(length, kWidth - 8);
    for (int32_t i = 0; i < 2; ++i)
        for (int32_t j = 0; j < 4; ++j) {
            if (i * 4 + j == 5) continue;
            const uint8_t *src = ZRKGetInkQuantityBuf(hc->buffer, j, i);
            for (int32_t x = 0; x < kWidth + 8; ++x)
                ASSERT_EQ(lines[i * 4 + j][x], x >= start && x < start + length ? src[x] : 0xEE) << i << j << x;
        }
}

TEST_F(HtControllerTest, TableNeedsAreTheBuiltInBinarisersNeeds)
{
    // A lutType of 0 marks the kinds for which no LUT grid information is expected. Only the 3D
    // and 4D types are to be reported as such; the MPHX case has grid information but must still
    // answer 0 there.
    const struct {
        int32_t set, kind, doc_type, lutType, mono;
    } cases[] = {{1, 3, 0, kZRKLutSlcType3D, 0},
                 {1, 4, 0, kZRKLutSlcType4D, 0},
                 {1, 3, 7, kZRKLutSlcTypeMPHX, 1},
                 {1, 104, 0, 0, 0},
                 {3, 106, 7, 0, 1}};
    for (const auto &c : cases) {
        ZRKClrMgr *clr = ZRKCreateClrMgr(c.set, 2, 0, mgr_);
        ZRK_IMAGE_INFO image = qrtest::ImageInfo(c.kind);
        ZRK_HALFTONE_INFO ht = ht_;
        ht.color_set_id = c.set;
        ht.doc_type = c.doc_type;
        ZRKHtController *hc = ZRKCreateHtController(&image, &ht, &opt_, &job_, clr, mgr_);
        ASSERT_NE(hc, nullptr) << c.kind << " " << c.doc_type;
        ZRKHtTableNeeds got{};
        ASSERT_EQ(ZRKGetHtTableNeeds(hc, &got), 0);
        const ZRKHtTableNeeds want = ZRKBuiltInHtTableNeeds(c.lutType, c.mono);
        // Compares the whole record, so a field added to it later is covered without being named
        // here.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << c.kind << " " << c.doc_type;
        EXPECT_EQ(got.lut_grid_info_type, c.lutType != 0 ? 1 : 0) << c.kind << " " << c.doc_type;
        EXPECT_EQ(ZRKIfLutType3D4D(hc), c.lutType == 3 || c.lutType == 4 ? 1 : 0);
    }
    EXPECT_EQ(ZRKGetHtTableNeeds(nullptr, nullptr), 1);
    // The null controller's answers.
    EXPECT_EQ(ZRKGetColorConvertMode(nullptr), -1);
    EXPECT_EQ(ZRKGetHtCtrlOutputColorOrder(nullptr, 1), -1);
    EXPECT_EQ(ZRKGetDthThreshAddition(nullptr), 0);
    EXPECT_EQ(ZRKGetWriteOutBufSize(nullptr, 0), 0);
    EXPECT_EQ(ZRKGetWriteInkBufSize(nullptr), 0);
    EXPECT_EQ(ZRKResetHtCtrlErrorBuffer(nullptr), 1);
    EXPECT_EQ(ZRKGetHtCtrlDotCounter(nullptr, nullptr), 0);
}

// Scaled width, the binariser's pixel size and the output line size.
TEST_F(HtControllerTest, LineSizes)
{
    ZRKClrMgr *clr2 = ZRKCreateClrMgr(1, 2, 0, mgr_), *clr1 = ZRKCreateClrMgr(1, 1, 0, mgr_);
    // Pixel counts are rounded up to a multiple of 8 and then packed: 1001 becomes 1008, or 252
    // bytes at two bits. Scale 0x20001 halves the width, and 500 or 501 pixels both round up to
    // 504. At one bit, 1000 pixels need 125 bytes.
    const struct {
        int32_t scale, max, outBit, pixels, bytes, inkElements;
    } cases[] = {
        {1, 1000, 2, 1000, 250, 1000},     {1, 1000, 1, 1000, 125, 1000},  {1, 1001, 2, 1008, 252, 1008},
        {0x20001, 1001, 2, 504, 126, 504}, {8, 1000, 2, 8000, 2000, 8000},
    };
    for (const auto &c : cases) {
        ZRK_IMAGE_INFO image = qrtest::ImageInfo(3, 1, 1, 0, c.max);
        ZRK_HALFTONE_INFO ht = ht_;
        ht.scale_code = c.scale;
        ht.out_bit = c.outBit;
        ZRKHtController *hc = ZRKCreateHtController(&image, &ht, &opt_, &job_, c.outBit == 1 ? clr1 : clr2, mgr_);
        ASSERT_NE(hc, nullptr) << c.scale;
        EXPECT_EQ(ZRKGetBnrzPixelSize(hc->bnrz), c.pixels) << c.scale << " " << c.max;
        EXPECT_EQ(ZRKGetWriteOutBufSize(hc, 3), c.bytes) << c.scale << " " << c.max;
        // Only a lower bound: the ink buffer may be larger than one line's pixels require.
        EXPECT_GE(ZRKGetWriteInkBufSize(hc), c.inkElements);
    }
}

// Option word 31: the ink-off flags the buffer's direct copy uses.
TEST_F(HtControllerTest, InkOffPattern)
{
    ZRKClrMgr *clr = ZRKCreateClrMgr(1, 2, 0, mgr_); // four LUT planes, none of ink code 10
    ASSERT_LT(ZRKGetLutColorOrder(clr, 10), 0);
    // The words 1, 3 and 5 make creation fail for kind 104 with this colour manager, which has no
    // plane for ink code 10. Words 1 and 5 are accepted for kinds 3 and 4, and only word 4 with
    // kind 104 raises the flags.
    const struct {
        int32_t word, kind;
        bool made;
        int32_t flag;
    } cases[] = {{7, 104, true, 0},  {-1, 104, true, 0}, {0, 104, true, 0},  {2, 104, true, 0}, {4, 104, true, 1},
                 {1, 104, false, 0}, {3, 104, false, 0}, {5, 104, false, 0}, {1, 3, true, 0},   {5, 4, true, 0}};
    for (const auto &c : cases) {
        ZRK_IMAGE_INFO image = qrtest::ImageInfo(c.kind);
        ZRK_OPTION_INFO opt = opt_;
        opt.ink10_lut_mode0 = c.word;
        ZRKHtController *hc = ZRKCreateHtController(&image, &ht_, &opt, &job_, clr, mgr_);
        ASSERT_EQ(hc != nullptr, c.made) << c.word << " " << c.kind;
        if (hc == nullptr) continue;
        // The flag is expected on the four LUT planes alone; the other eight entries must stay 0.
        for (int32_t i = 0; i < 12; ++i)
            EXPECT_EQ(hc->buffer->directInkOff[i], i < 4 ? c.flag : 0) << c.word << " " << i;
    }
}

// Every allocation of the creation failing in turn: creation reports null and nothing crashes;
// the blocks stay with the memory manager.
TEST_F(HtControllerTest, CreationSurvivesEveryAllocationFailure)
{
    ZRKClrMgr *clr = ZRKCreateClrMgr(1, 2, 0, mgr_);
    // Counted after the colour manager exists, so that the difference covers only the controller's
    // own allocations and gives the sweep its upper limit.
    const long before = host_.allocations();
    ASSERT_NE(ZRKCreateHtController(&image_, &ht_, &opt_, &job_, clr, mgr_), nullptr);
    const long needed = host_.allocations() - before;
    ASSERT_GT(needed, 4);
    for (long n = 1; n <= needed; ++n) {
        host_.fail_alloc_at(n);
        EXPECT_EQ(ZRKCreateHtController(&image_, &ht_, &opt_, &job_, clr, mgr_), nullptr) << n;
        // Switches the failure off again before the next round arms it for a later allocation.
        host_.fail_alloc_at(0);
    }
}

} // namespace
