// Pieces of the page-language band driver that the sample modes do not reach: BGRX input made
// composite black, where a band lands on the page with a band frame (left origin) and with the
// page's upper skip (top-skip mode), and the RGBX-to-grey packing that no path of the job calls.
// Expected values are worked by hand from the rules: grey = (30 R + 59 G + 11 B) / 100, white and
// black kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/prcl3_band_rig.h"

namespace {

using prcl3rig::BandRigOptions;
using prcl3rig::Page;
using prcl3rig::RecordingEncoder;
using prcl3rig::Rig;

// B G R X pixels and what the encoder must receive. As R G B the third pixel would give 96.
const uint8_t kBgrx[5][4] = {{255, 255, 255, 7}, {0, 0, 0, 9}, {50, 100, 200, 0}, {30, 20, 10, 5}, {1, 0, 0, 3}};
const uint8_t kComposite[5][4] = {{255, 255, 255, 7}, {0, 0, 0, 9}, {124, 124, 124, 0}, {18, 18, 18, 5}, {0, 0, 0, 3}};

TEST(IntentXPrcl3BandPieces, BgrxBecomesCompositeBlackOnMonochromeAndGreyPlanePages)
{
    struct Case {
        const char *name;
        int colour_type, grey_plane_mode;
        bool composite;
    } cases[] = {{"monochrome page", 0, 0, true}, {"grey-plane mode", 1, 1, true}, {"colour page", 1, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Page(5, 40, /*format=*/8, c.colour_type == 0 ? 1 : 4), c.colour_type);
        rig.band.init.grey_plane_mode = c.grey_plane_mode;
        ASSERT_EQ(rig.Start(), 0);
        Rig::Band b = Rig::Make(0, 5, 2, 4, [](int x, int, uint8_t *p) { std::memcpy(p, kBgrx[x], 4); });
        ASSERT_EQ(rig.Out(b), 0);
        ASSERT_EQ(rig.encoder.writes.size(), 1u);
        const std::vector<uint8_t> &sent = rig.encoder.writes[0].rows;
        ASSERT_EQ(sent.size(), 2u * 5 * 4);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 5; ++x)
                for (int k = 0; k < 4; ++k)
                    EXPECT_EQ(sent[static_cast<size_t>(y * 20 + x * 4 + k)],
                              c.composite ? kComposite[x][k] : kBgrx[x][k])
                        << x << " " << k;
    }
}

TEST(IntentXPrcl3BandPieces, AFormatWithoutCompositeBlackIsRefusedBeforeItsBands)
{
    // Four-byte XRGB input has no composite-black rule on a monochrome page, and no conversion to
    // the colour path's layout: the driver is not made, so no band of it is read (the engine API
    // answers the page start with -204).
    Rig rig(Page(4, 40, /*format=*/3, 1), /*colour_type=*/0);
    EXPECT_ANY_THROW(rig.Start());
}

void ExpectRectPos(const CIntentX_PRCL3::RectPos &p, const CIntentX_PRCL3::RectPos &want)
{
    EXPECT_EQ(p.first_dot, want.first_dot);
    EXPECT_EQ(p.end_dot, want.end_dot);
    EXPECT_EQ(p.first_row, want.first_row);
    EXPECT_EQ(p.end_row, want.end_row);
    EXPECT_EQ(p.height, want.height);
    EXPECT_EQ(p.data_row, want.data_row);
}

// SetRectPos on a page 64 pixels wide and 40 lines long: band rectangles are page lines, the clip
// is band rows, L is the band frame.
TEST(IntentXPrcl3BandPieces, BandGeometryWithALeftOrigin)
{
    struct Case {
        const char *name;
        tagRECT rect, clip;
        int frame;
        CIntentX_PRCL3::RectPos want;
        int advance; // band rows skipped at the start
        int empty_band = 0;
    } cases[] = {
        // First band: rows lose the frame at the top, columns at both sides (end = w - 2L).
        {"first band, whole clip", {0, 0, 64, 16}, {0, 0, 64, 16}, 4, {0, 56, 0, 12, 12, 0}, 4},
        {"first band, inner clip", {0, 0, 64, 16}, {6, 2, 30, 16}, 4, {2, 26, 0, 12, 12, 0}, 4},
        // Later bands move up by the frame.
        {"later band", {0, 16, 64, 32}, {0, 0, 64, 16}, 4, {0, 56, 12, 28, 16, 12}, 0},
        // Past the page's end: the end row is cut to the page, the height to what is left of it.
        {"band over the page end", {0, 32, 64, 48}, {0, 0, 64, 16}, 4, {0, 56, 28, 40, 12, 28}, 0},
        // Past the page's end with content that stops before it: the height is the clip's bottom.
        {"short clip over the page end", {0, 32, 64, 48}, {0, 0, 64, 10}, 4, {0, 56, 28, 38, 10, 28}, 0},
        // No frame: the clip's rows on the page, the end dot limited to the page width.
        {"no frame", {0, 16, 100, 32}, {3, 2, 100, 10}, 0, {3, 64, 18, 26, 16, 16}, 0},
        // Empty-band mode takes the whole band, whatever the clip.
        {"empty-band mode", {0, 16, 64, 32}, {6, 2, 30, 10}, 0, {0, 64, 16, 32, 16, 16}, 0, 1},
        {"empty-band mode, framed first band", {0, 0, 64, 16}, {6, 2, 30, 10}, 4, {0, 56, 0, 12, 12, 0}, 4, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BandRigOptions o = Page(64, 40);
        o.empty_band = c.empty_band;
        Rig rig(o);
        ASSERT_EQ(rig.Start(), 0);
        std::vector<uint8_t> bits(100 * 4 * 16);
        tagBANDBMP band{100 * 4, bits.data()};
        tagRECT origin{c.frame, c.frame, 0, 0};
        CIntentX_PRCL3::RectPos p;
        rig.driver->SetRectPos(&c.clip, &c.rect, origin, &p, &band);
        ExpectRectPos(p, c.want);
        EXPECT_EQ(band.Bits - bits.data(), c.advance * 100 * 4);
    }
}

// Top-skip mode: the first content row of the page becomes its upper skip; that band starts at it,
// and every row of the page, this band's and later ones', is counted from it.
TEST(IntentXPrcl3BandPieces, BandGeometryWithTheUpperSkip)
{
    struct Band {
        tagRECT rect, clip;
        CIntentX_PRCL3::RectPos want;
        int advance, skip;
    };
    struct Case {
        const char *name;
        std::vector<Band> bands;
    } cases[] = {
        {"content in the first band",
         {{{0, 0, 64, 16}, {0, 5, 64, 16}, {0, 64, 0, 11, 11, 0}, 5, 5},
          {{0, 16, 64, 32}, {0, 0, 64, 16}, {0, 64, 11, 27, 16, 11}, 0, 5}}},
        {"a blank band first",
         {{{0, 0, 64, 16}, {0, 16, 64, 16}, {0, 64, 16, 16, 16, 0}, 0, -1},
          {{0, 16, 64, 32}, {0, 3, 64, 16}, {0, 64, 0, 13, 13, 0}, 3, 19}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BandRigOptions o = Page(64, 40);
        o.top_skip = 1;
        Rig rig(o);
        ASSERT_EQ(rig.Start(), 0);
        for (const Band &b : c.bands) {
            SCOPED_TRACE(b.rect.top);
            std::vector<uint8_t> bits(64 * 4 * 16);
            tagBANDBMP band{64 * 4, bits.data()};
            CIntentX_PRCL3::RectPos p;
            rig.driver->SetRectPos(&b.clip, &b.rect, tagRECT{}, &p, &band);
            ExpectRectPos(p, b.want);
            EXPECT_EQ(band.Bits - bits.data(), b.advance * 64 * 4);
            EXPECT_EQ(rig.driver->UpperSkip(), b.skip);
        }
    }
}

// The same geometry as the encoder sees it: a first band with a frame of 3 sends the rows and
// columns inside the frame, at the page's top left.
TEST(IntentXPrcl3BandPieces, FramedFirstBandReachesTheEncoderInsideItsFrame)
{
    Rig rig(Page(20, 40));
    ASSERT_EQ(rig.Start(), 0);
    Rig::Band b = Rig::Make(0, 20, 12, 4, [](int x, int y, uint8_t *p) {
        p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 77, p[3] = 0;
    });
    tagOSDEP3 extra{};
    extra.ImageFrameSize = 3;
    ASSERT_EQ(rig.driver->BandOut(&b.clip, &b.bmp, nullptr, &b.rect, &extra), 0);
    ASSERT_EQ(rig.encoder.writes.size(), 1u);
    const RecordingEncoder::Write &w = rig.encoder.writes[0];
    EXPECT_EQ(w.target.horizontal_position, 0u);
    EXPECT_EQ(w.target.vertical_position, 0);
    EXPECT_EQ(w.target.width, 14u); // 20 - 2 x 3
    EXPECT_EQ(w.target.height, 9);  // 12 - 3
    EXPECT_EQ(w.source.first_column, 3);
    EXPECT_EQ(w.source.end_column, 17);
    ASSERT_EQ(w.rows.size(), 9u * 20 * 4);
    // The first row handed over is band row 3.
    for (int y = 0; y < 9; ++y) EXPECT_EQ(w.rows[static_cast<size_t>(y * 80 + 3 * 4 + 1)], 3 + y);
    EXPECT_EQ(w.rows[3 * 4], 3);
}

// Each row becomes one grey byte per pixel, padded with 255 to a multiple of 8 bytes, and the band's
// row length becomes that width. A row too short to be packed in place (fewer than 8 bytes) is left
// as it is.
TEST(IntentXPrcl3BandPieces, RgbxToEightBitGreyPacksRowsToMultiplesOfEight)
{
    const uint8_t pixels[10][4] = {{200, 100, 50, 1}, {0, 0, 1, 2},    {255, 255, 254, 3}, {255, 255, 255, 4},
                                   {0, 0, 0, 5},      {10, 20, 30, 6}, {1, 1, 1, 7},       {128, 0, 0, 8},
                                   {0, 128, 0, 9},    {0, 0, 128, 10}};
    const uint8_t grey[10] = {124, 0, 254, 255, 0, 18, 1, 38, 75, 14};
    struct Case {
        int pixels, padded;
    } cases[] = {{10, 16}, {8, 8}, {3, 8}, {1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pixels);
        Rig rig(Page(16, 40));
        ASSERT_EQ(rig.Start(), 0);
        Rig::Band b = Rig::Make(0, c.pixels, 3, 4, [&](int x, int, uint8_t *p) { std::memcpy(p, pixels[x], 4); });
        const std::vector<uint8_t> before = b.bits;
        rig.driver->ConvertRGBXto8BITGRAY(&b.bmp, &b.rect);
        if (c.padded == 0) {
            EXPECT_EQ(b.bmp.WidthBytes, 4 * c.pixels);
            EXPECT_EQ(b.bits, before);
            continue;
        }
        ASSERT_EQ(b.bmp.WidthBytes, c.padded);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.padded; ++x)
                EXPECT_EQ(b.bits[static_cast<size_t>(y * c.padded + x)], x < c.pixels ? grey[x] : 255) << y << " " << x;
    }
}

} // namespace

// The last band of a framed page reaches past the page's end; its clip may lie partly or wholly
// in the rows past the end. Rows past the end are never printed, and a printing area is never
// negative nor outside the rows handed over.
TEST(IntentXPrcl3BandPieces, ClipOfAFramedBandPastThePageEndPrintsOnlyRowsOnThePage)
{
    const struct {
        int clip_top, clip_bottom; // band rows; the band holds page lines 37..44 of a 40-line page
        int printed;               // page lines printed
    } cases[] = {{5, 8, 0}, {3, 6, 0}, {1, 8, 2}, {0, 2, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "clip rows " << c.clip_top << ".." << c.clip_bottom);
        Rig rig(Page(20, 40));
        ASSERT_EQ(rig.Start(), 0);
        Rig::Band b = Rig::Make(40, 26, 8, 4, [](int, int, uint8_t *p) { p[0] = p[1] = p[2] = 9, p[3] = 0; });
        b.clip = {3, c.clip_top, 23, c.clip_bottom};
        tagOSDEP3 extra{};
        extra.ImageFrameSize = 3;
        ASSERT_EQ(rig.driver->BandOut(&b.clip, &b.bmp, nullptr, &b.rect, &extra), 0);
        int printed = 0;
        for (const RecordingEncoder::Write &w : rig.encoder.writes) {
            const PRCL3_tagTargetPositionForBitmap &t = w.target;
            EXPECT_GE(t.height, 0);
            EXPECT_GE(t.vertical_position, t.data_vertical_position);
            EXPECT_LE(int64_t{t.vertical_position} + t.height, 40);
            EXPECT_LE(int64_t{t.vertical_position} + t.height,
                      int64_t{t.data_vertical_position} + w.source.end_row - w.source.first_row);
            printed += std::max(t.height, 0);
        }
        EXPECT_EQ(printed, c.printed);
    }
}
