// The page-language band driver on a fake halftone library and a recording encoder: what each band
// becomes on its way to the encoder (composite black, grey, quarter turn, flips), the white objects
// of empty-band mode, the commands the driver sends itself, and its failures.
#include "core/intent_x_prcl3.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/engine_errors.h"
#include "core/prcl3_band_rig.h"
#include "support/thrown_text.h"

namespace {

using prcl3rig::BandRigOptions;
using prcl3rig::Page;
using prcl3rig::RecordingEncoder;
using prcl3rig::Rig;

// Start may already drive the library, so the step count is taken after it and compared rather
// than expected to be zero. BandOut must report success although nothing reached the library or
// the encoder.
TEST(IntentXPrcl3, AllZeroClipSendsNothing)
{
    Rig rig(Page(16, 40));
    ASSERT_EQ(rig.Start(), 0);
    Rig::Band b = Rig::Make(0, 16, 8, 4, [](int, int, uint8_t *p) { p[0] = 10; });
    b.clip = {0, 0, 0, 0};
    const size_t library_steps = rig.band.fake.steps.size();
    EXPECT_EQ(rig.Out(b), 0);
    EXPECT_TRUE(rig.encoder.writes.empty());
    EXPECT_EQ(rig.band.fake.steps.size(), library_steps);
}

// The conversion is a weighted integer division that truncates: 200,100,50 gives 12450 / 100 =
// 124, not 125. White and black need no special handling in the expected values, because the
// weights add up to 100 and 255 stays 255.
TEST(IntentXPrcl3, MonochromeRgbxBecomesEqualRgbAndKeepsWhiteAndBlack)
{
    Rig rig(Page(4, 40, 7, 1), /*colour_type=*/0);
    ASSERT_EQ(rig.Start(), 0);
    // The fourth bytes differ (7, 9, 0, 5) so that a conversion which cleared or averaged them
    // would be noticed; they have to arrive unchanged.
    const uint8_t pixels[4][4] = {{255, 255, 255, 7}, {0, 0, 0, 9}, {200, 100, 50, 0}, {10, 20, 30, 5}};
    Rig::Band b = Rig::Make(0, 4, 2, 4, [&](int x, int, uint8_t *p) { std::memcpy(p, pixels[x], 4); });
    ASSERT_EQ(rig.Out(b), 0);
    ASSERT_EQ(rig.encoder.writes.size(), 1u);
    const std::vector<uint8_t> &sent = rig.encoder.writes[0].rows;
    // (30 R + 59 G + 11 B) / 100 by hand: 200,100,50 -> 124; 10,20,30 -> 18.
    const uint8_t expected[4][4] = {{255, 255, 255, 7}, {0, 0, 0, 9}, {124, 124, 124, 0}, {18, 18, 18, 5}};
    // Both rows hold the same four pixels, since the lambda ignores y. A row is 4 pixels of 4
    // bytes, hence the step of 16.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(sent[y * 16 + x * 4 + c], expected[x][c]) << x << " " << c;
}

// One grey band is sent to both kinds of encoder. Without rhv2 each grey byte g is widened to g,
// g, g, 0, so a row of 5 pixels takes 20 bytes; with rhv2 the row stays 5 bytes. CanInput8bitGray
// has to agree with the form that is sent.
TEST(IntentXPrcl3, GreyReachesAJpegEncoderAsCompositeBlackAndRhv2Unchanged)
{
    for (const bool rhv2 : {false, true}) {
        Rig rig(Page(5, 40, 0, 1), 0, rhv2);
        ASSERT_EQ(rig.Start(), 0);
        EXPECT_EQ(rig.driver->CanInput8bitGray(), rhv2);
        // Values run from 0 to 40 * 4 + 2 = 162, so none wraps, and all fifteen differ; a swapped
        // row or column cannot pass.
        Rig::Band b = Rig::Make(0, 5, 3, 1, [](int x, int y, uint8_t *p) { *p = static_cast<uint8_t>(40 * x + y); });
        ASSERT_EQ(rig.Out(b), 0);
        ASSERT_EQ(rig.encoder.writes.size(), 1u);
        const RecordingEncoder::Write &w = rig.encoder.writes[0];
        const int pixel = rhv2 ? 1 : 4;
        EXPECT_EQ(w.row_length, 5 * pixel);
        ASSERT_EQ(w.rows.size(), 3u * 5 * pixel);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const uint8_t g = static_cast<uint8_t>(40 * x + y);
                const uint8_t *p = &w.rows[static_cast<size_t>(y * 5 + x) * pixel];
                if (rhv2) {
                    EXPECT_EQ(p[0], g);
                } else {
                    EXPECT_EQ(p[0], g);
                    EXPECT_EQ(p[1], g);
                    EXPECT_EQ(p[2], g);
                    EXPECT_EQ(p[3], 0);
                }
            }
        }
    }
}

TEST(IntentXPrcl3, GapOfNineteenLinesInEmptyBandModeIsWhiteObjectsOfEightEightAndThree)
{
    BandRigOptions o = Page(16, 80);
    o.empty_band = 1;
    Rig rig(o);
    ASSERT_EQ(rig.Start(), 0);
    auto grey = [](int, int, uint8_t *p) { p[0] = p[1] = p[2] = 90; };
    Rig::Band first = Rig::Make(0, 16, 8, 4, grey);
    Rig::Band second = Rig::Make(27, 16, 8, 4, grey);
    ASSERT_EQ(rig.Out(first), 0);
    ASSERT_EQ(rig.Out(second), 0);
    const std::vector<RecordingEncoder::Write> &w = rig.encoder.writes;
    ASSERT_EQ(w.size(), 5u);
    const int tops[] = {8, 16, 24}, heights[] = {8, 8, 3};
    for (int i = 0; i < 3; ++i) {
        const RecordingEncoder::Write &white = w[1 + i];
        EXPECT_EQ(white.target.vertical_position, tops[i]);
        EXPECT_EQ(white.target.data_vertical_position, tops[i]);
        EXPECT_EQ(white.target.height, heights[i]);
        EXPECT_EQ(white.target.row_count, heights[i]);
        EXPECT_EQ(white.source.end_row - white.source.first_row, heights[i]);
        EXPECT_TRUE(white.gather);
        // ASSERT stops at the first byte that is not white instead of reporting every byte of the
        // object.
        for (uint8_t v : white.rows) ASSERT_EQ(v, 255);
    }
    EXPECT_EQ(w[4].target.data_vertical_position, 27);
}

// The turn is clockwise: the input's left column, read from bottom to top, becomes the first
// output row. Width and height change places, so a row is now 64 pixels or 256 bytes, and the band
// is 100 rows high.
TEST(IntentXPrcl3, QuarterTurnOf64RowsBy100ColumnsGives100RowsOf64)
{
    Rig rig(Page(100, 200), 1, false, /*rotation=*/1);
    ASSERT_EQ(rig.Start(), 0);
    // Each pixel carries its own column and row in its first two bytes. Both stay below 256 (at
    // most 99 and 63), so the position a pixel came from can be read back after the turn.
    auto pixel = [](int x, int y, uint8_t *p) {
        p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7, p[3] = 0;
    };
    Rig::Band b = Rig::Make(0, 100, 64, 4, pixel);
    ASSERT_EQ(rig.Out(b), 0);
    ASSERT_EQ(rig.encoder.writes.size(), 1u);
    const RecordingEncoder::Write &w = rig.encoder.writes[0];
    EXPECT_EQ(w.row_length, 64 * 4);
    EXPECT_EQ(w.source.end_row - w.source.first_row, 100);
    EXPECT_EQ(w.target.width, 64u);
    EXPECT_EQ(w.target.height, 100);
    ASSERT_EQ(w.rows.size(), 100u * 64 * 4);
    // Out row y, column k is the input pixel of column y on input row 63 - k.
    for (int y = 0; y < 100; ++y)
        for (int k = 0; k < 64; ++k) {
            const uint8_t *p = &w.rows[static_cast<size_t>(y * 64 + k) * 4];
            ASSERT_EQ(p[0], y);
            ASSERT_EQ(p[1], 63 - k);
        }
}

TEST(IntentXPrcl3, FlipsMirrorTheBandAndItsClip)
{
    Rig rig(Page(8, 100));
    ASSERT_EQ(rig.Start(), 0);
    Rig::Band b = Rig::Make(0, 8, 4, 4, [](int x, int y, uint8_t *p) {
        p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 1, p[3] = 0;
    });
    // Only the record is copied; its pointer still leads to b.bits. The flip works in place, which
    // is why the checks below read b.bits.
    tagBANDBMP bmp = b.bmp;
    tagRECT rect{0, 10, 8, 14}, clip{1, 0, 3, 4};
    rig.driver->GetFlipHVBand(1, 1, &bmp, &rect, &clip);
    EXPECT_EQ(clip.left, 5);
    EXPECT_EQ(clip.right, 7);
    EXPECT_EQ(rect.top, 100 - 14);
    EXPECT_EQ(rect.bottom, 100 - 10);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(b.bits[(y * 8 + x) * 4], 7 - x);
            EXPECT_EQ(b.bits[(y * 8 + x) * 4 + 1], 3 - y);
        }
}

// A refused write has to surface as -203 from the BandOut that caused it, whether the refused
// object holds band pixels or is white filling made by the driver.
TEST(IntentXPrcl3, EncoderRefusalsFailTheBand)
{
    struct Case {
        const char *name;
        size_t refuse;
    };
    // The band itself, and a white object of the gap before it.
    for (const Case &c : {Case{"band", 1}, Case{"white object", 2}}) {
        BandRigOptions o = Page(16, 80);
        o.empty_band = 1;
        Rig rig(o);
        ASSERT_EQ(rig.Start(), 0);
        rig.encoder.refuse_write = c.refuse;
        Rig::Band first = Rig::Make(0, 16, 8, 4, [](int, int, uint8_t *p) { p[0] = 1; });
        Rig::Band later = Rig::Make(20, 16, 8, 4, [](int, int, uint8_t *p) { p[0] = 1; });
        const int r = rig.Out(first);
        // The later band is sent only if the first one succeeded; otherwise the first failure is
        // kept as the result.
        const int s = r == 0 ? rig.Out(later) : r;
        EXPECT_EQ(s, -203) << c.name;
    }
}

TEST(IntentXPrcl3, SixteenBitBandsAreReducedRowByRowAtTheirStride)
{
    BandRigOptions o = Page(3, 40);
    Rig rig(o);
    // Set before Start, because Start constructs the driver from this record.
    rig.band.init.sixteen_bit = 1;
    ASSERT_EQ(rig.Start(), 0);
    // Rows of 3 pixels of 8 bytes plus 8 bytes of padding that must not be read as pixels.
    const int stride = 3 * 8 + 8;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * 2, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c) {
                // Multiplying by 257 puts the same value in both bytes of the sample: 24, the
                // largest used here, becomes 6168, or 0x1818. The high byte is then the expected
                // result.
                const uint16_t v = static_cast<uint16_t>((10 * x + y + c) * 257);
                std::memcpy(&bits[static_cast<size_t>(y * stride + x * 8 + c * 2)], &v, 2);
            }
    tagBANDBMP bmp{stride, bits.data()};
    tagRECT rect{0, 0, 3, 2}, clip{0, 0, 3, 2};
    ASSERT_EQ(rig.driver->BandOut(&clip, &bmp, nullptr, &rect, nullptr), 0);
    ASSERT_EQ(rig.encoder.writes.size(), 1u);
    const RecordingEncoder::Write &w = rig.encoder.writes[0];
    // Padding is carried along at half size: 32 input bytes per row become 16, of which the first
    // 12 are pixels. The last 4 are not compared.
    EXPECT_EQ(w.row_length, stride / 2);
    // v * 257 reduced to eight bits is v again (the dither adds less than one step).
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(w.rows[static_cast<size_t>(y * (stride / 2) + x * 4 + c)], 10 * x + y + c);
}

// The order in the spool is fixed: 18 bytes of header, 8 bytes of table, then the quality command
// at offset 26.
TEST(IntentXPrcl3, ConstructionSendsTheToneTablesThenTheQualityCommand)
{
    Rig rig(Page(16, 40));
    ASSERT_EQ(rig.Start(), 0);
    const qrtest::Bytes &sent = rig.spool.bytes();
    // Built from iterators, so zero bytes inside the stream are kept. The expected literals are
    // given explicit lengths for the same reason; without them they would end at their first zero
    // byte.
    const std::string s(sent.begin(), sent.end());
    const std::string slut_header = std::string("\x1bm\x00\x0aslutI:\x00\x00+:\x00\x00\x00\x08", 18);
    ASSERT_EQ(s.substr(0, 18), slut_header);
    EXPECT_EQ(s.substr(18, 8), std::string("SLUT\x01\x02\x03\x04", 8));
    EXPECT_EQ(s.substr(26, 8), std::string("\x1bm\x00\x29qlty", 8));
    EXPECT_EQ(rig.encoder.init_format, 7);
    EXPECT_EQ(rig.encoder.init_colour, 1);
    EXPECT_EQ(rig.encoder.init_resolution, 360u);
    // The page command follows at the page start.
    rig.spooler.Flush();
    EXPECT_NE(std::string(rig.spool.bytes().begin(), rig.spool.bytes().end()).find("\x1bp\x00\x2bmake"),
              std::string::npos);
}

// Each block uses a fresh rig, so a fault set in one cannot reach the next. The halftone failure
// is thrown as text, while the other two are thrown as integer codes.
TEST(IntentXPrcl3, ConstructionFailures)
{
    {
        Rig rig(Page(16, 40));
        rig.band.page.halftone_type = 2; // the first printer generation has no code for it
        EXPECT_EQ(qrtest::thrown_text([&] { rig.Start(); }), ENGINE_HT);
    }
    {
        // A format the encoder cannot send is refused as other unsupported formats are.
        Rig rig(Page(16, 40));
        rig.encoder.accept_init = false;
        // Zero is not one of the expected codes, so a Start that does not throw fails the
        // comparison as well.
        int code = 0;
        try {
            rig.Start();
        } catch (int thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, -204);
    }
    {
        Rig rig(Page(16, 40));
        rig.band.fake.slut_result = 5100; // the library refuses its tone tables
        int code = 0;
        try {
            rig.Start();
        } catch (int thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, -3002);
        // The tone tables are the first thing construction sends, so a library failure there must
        // leave the spool without a single byte.
        EXPECT_TRUE(rig.spool.bytes().empty());
    }
}

TEST(IntentXPrcl3, PageCommandThatCannotBeSentFailsTheStartWithoutStartingLibraryPages)
{
    Rig rig(Page(16, 40));
    // The driver is constructed directly instead of through Start, so that StartPage can be called
    // on its own after the spool has been made to fail.
    rig.driver = std::make_unique<CIntentX_PRCL3>(&rig.band.init, 0, 3);
    // Fill the spooler so that the page command makes it write.
    const std::vector<char> filler(CTolviSpooler::kBufferSize - 4, 'x');
    // Four free bytes are too few for the page command. The order matters: the filler goes in
    // while the spool still works, and only then are failures switched on, so the error belongs to
    // StartPage.
    rig.spooler.SendData(filler.data(), static_cast<unsigned>(filler.size()));
    rig.spool.fail_always();
    // Construction also calls the library; clearing the list leaves only the calls made by
    // StartPage.
    rig.band.fake.calls.clear();
    EXPECT_EQ(rig.driver->StartPage(), -15);
    for (const std::string &call : rig.band.fake.calls) EXPECT_NE(call, "StartPage");
}

// EmptyPageEndOut only notes the page end, so the write count stays at 1. The flush then sends the
// remaining 40 - 8 = 32 lines in pieces of 8.
TEST(IntentXPrcl3, EmptyPageEndInEmptyBandModeIsSentAtTheFlush)
{
    BandRigOptions o = Page(16, 40);
    o.empty_band = 1;
    Rig rig(o);
    ASSERT_EQ(rig.Start(), 0);
    Rig::Band b = Rig::Make(0, 16, 8, 4, [](int, int, uint8_t *p) { p[0] = 1; });
    ASSERT_EQ(rig.Out(b), 0);
    // Changed only after the band was sent, so the new base shows up in the white objects alone:
    // their tops are 108, 116, 124 and 132.
    rig.encoder.base = 100;
    ASSERT_EQ(rig.driver->EmptyPageEndOut(0), 0);
    EXPECT_EQ(rig.encoder.writes.size(), 1u);
    ASSERT_EQ(rig.driver->EmptyPageEndFlush(0), 0);
    // 32 lines from the end-of-page position (8 + base 100): 8, 8, 8, 8.
    ASSERT_EQ(rig.encoder.writes.size(), 5u);
    EXPECT_EQ(rig.encoder.resets, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.encoder.writes[1 + i].target.vertical_position, 108 + 8 * i);
    EXPECT_EQ(rig.driver->UpperSkip(), -1);
}

} // namespace
