// Image-object senders. Objects are read back from the wire with the reader of image_objects.h,
// RHV2 blocks are decoded by the independent test decoder and JPEG streams by libjpeg-turbo.
#include "output/encode_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/tolvi_spooler.h"
#include "output/jpeg_oracle.h"
#include "output/image_objects.h"
#include "output/jpeg_test_util.h"
#include "output/prcl3v1.h"
#include "output/rhv2_codec.h"
#include "support/fake_spool.h"
#include "support/rhv2_decoder.h"

// Allocation failures: while armed, the n-th operator new from then on throws. Off, plain malloc.
namespace {
long g_new_countdown = 0;
} // namespace

void *operator new(std::size_t n)
{
    if (g_new_countdown > 0 && --g_new_countdown == 0) throw std::bad_alloc();
    if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n)
{
    return operator new(n);
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    try {
        return operator new(n);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    return operator new(n, std::nothrow);
}
// Optimised builds inline these into the library's and the test framework's deletes and then take
// the free for a mismatch with an operator new they cannot see is the malloc above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using imageobj::Chunk;
using imageobj::Object;
using imageobj::ReadObjects;
using qrtest::Bytes;

// A band of random pixels: `rows` rows of `row_length` bytes.
struct Band {
    int width, rows, bpp, row_length;
    Bytes px;
    Band(int w, int r, int b, int seed, int pad = 0)
        : width(w),
          rows(r),
          bpp(b),
          row_length(w * b + pad),
          px(static_cast<size_t>(r) * row_length)
    {
        std::mt19937 rng(static_cast<unsigned>(seed));
        for (auto &v : px) v = static_cast<uint8_t>(rng());
    }
    const uint8_t *row(int y) const { return px.data() + static_cast<size_t>(y) * row_length; }
};

struct Rig {
    qrtest::FakeSpool fake;
    CTolviSpooler spooler{0, &qrtest::FakeSpool::spool, fake.param()};
    CPRCL3V1_1 builder{{360, 360}, {360, 360}, {-1, -1}, {-1, -1}, {0, 0}};

    template <class T>
    std::unique_ptr<T> make(int format, int colour, unsigned page_unit = 0)
    {
        auto e = std::make_unique<T>(&spooler, &builder, page_unit);
        EXPECT_TRUE(e->bInitEncodeBuffa(720, format, colour, tagPOINT{720, 720}));
        return e;
    }
    std::vector<Object> objects()
    {
        spooler.Flush();
        auto o = ReadObjects(fake.bytes());
        fake.clear();
        return o;
    }
};

// Hands the band's rows as page lines dvp .. dvp + rows - 1, the printing area equal to the data.
bool Write(CEncodeBuffer &e, const Band &b, int dvp, bool gather = true, int first_column = 0)
{
    PRCL3_tagBitmapParam src{
        const_cast<uint8_t *>(b.px.data()), b.rows * b.row_length, first_column, 0, b.width, b.rows};
    PRCL3_tagTargetPositionForBitmap target{
        static_cast<uint32_t>(first_column), dvp, static_cast<uint32_t>(b.width - first_column), b.rows, dvp, b.rows};
    return e.bWriteENCODEBuff(&src, b.row_length, &target, gather);
}

// The rows of an RHV2 object: its blocks decoded in turn, then the empty closing chunk.
std::vector<Bytes> DecodeRhv2Rows(const Object &o, unsigned channels)
{
    std::vector<Bytes> rows;
    EXPECT_FALSE(o.chunks.empty());
    if (o.chunks.empty()) return rows;
    EXPECT_EQ(o.chunks.back().status, 1);
    EXPECT_TRUE(o.chunks.back().data.empty());
    for (size_t i = 0; i + 1 < o.chunks.size(); ++i) {
        EXPECT_EQ(o.chunks[i].status, 0);
        auto img = qrtest::DecodeRhv2Object(o.chunks[i].data.data(), o.chunks[i].data.size(), std::max(o.w, 3u));
        EXPECT_TRUE(img.has_value());
        if (!img) return rows;
        EXPECT_EQ(img->channels, channels);
        EXPECT_LE(img->lines, 8u);
        for (uint32_t y = 0; y < img->lines; ++y) {
            const size_t bytes = size_t{img->width} * channels;
            const auto *p = img->pixels.data() + y * bytes;
            rows.emplace_back(p, p + size_t{o.w} * channels);
        }
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------

struct InitCase {
    const char *name;
    int sender; // 0 twelve-bit JPEG, 1 RHV2, 2 baseline JPEG
    int format, colour;
    bool ok;
    int bpp;
    int codec_or_order; // RHV2 codec type, or JPEG colour order
};

std::unique_ptr<CEncodeBuffer> MakeSender(Rig &rig, int sender)
{
    if (sender == 1) return std::make_unique<CEncodeRhv2Buffer>(&rig.spooler, &rig.builder, 0);
    if (sender == 2) return std::make_unique<CEncodeJpegBuffer>(&rig.spooler, &rig.builder, 0);
    return std::make_unique<CEncodeJpegPlusBuffer>(&rig.spooler, &rig.builder, 0);
}

TEST(EncodeBuffer, InitAcceptsEachSendersFormats)
{
    const InitCase cases[] = {
        {"jpeg12 grey", 0, 0, 0, true, 4, 0},
        {"jpeg12 rgbx", 0, 7, 1, true, 4, 0},
        {"jpeg12 bgrx", 0, 8, 1, true, 4, 1},
        {"jpeg12 cmyk refused", 0, 4, 1, false, 0, 0},
        {"jpeg12 unknown refused", 0, 5, 1, false, 0, 0},
        {"jpeg8 bgrx", 2, 8, 0, true, 4, 1},
        {"jpeg8 cmyk refused", 2, 4, 1, false, 0, 0},
        {"rhv2 cmyk colour: four channels", 1, 4, 1, true, 4, RHV2_TYPE_FOUR},
        {"rhv2 rgbx colour: three channels", 1, 7, 1, true, 4, RHV2_TYPE_THREE},
        {"rhv2 bgrx colour: three channels", 1, 8, 1, true, 4, RHV2_TYPE_THREE},
        {"rhv2 grey", 1, 0, 0, true, 1, RHV2_TYPE_GRAY},
        {"rhv2 cmyk mono", 1, 4, 0, true, 1, RHV2_TYPE_GRAY},
        // Monochrome RGBX/BGRX bands arrive as four-byte composite black and keep that size.
        {"rhv2 rgbx mono keeps four bytes", 1, 7, 0, true, 4, RHV2_TYPE_GRAY},
        {"rhv2 bgrx mono keeps four bytes", 1, 8, 0, true, 4, RHV2_TYPE_GRAY},
        {"rhv2 unknown refused", 1, 3, 1, false, 0, 0},
    };
    for (const InitCase &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto e = MakeSender(rig, c.sender);
        EXPECT_EQ(e->bInitEncodeBuffa(600, c.format, c.colour, tagPOINT{1, 1}), c.ok);
        EXPECT_EQ(e->PixelFormat(), c.format);
        if (!c.ok) continue;
        EXPECT_EQ(e->BytesPerPixel(), c.bpp);
        if (c.sender == 1) {
            EXPECT_TRUE(e->bCanInput8bitGray());
            EXPECT_EQ(static_cast<CEncodeRhv2Buffer &>(*e).CodecType(), static_cast<unsigned>(c.codec_or_order));
        } else {
            EXPECT_FALSE(e->bCanInput8bitGray());
            const SDataPattern want = jpegtest::SenderParams(c.sender == 0, c.codec_or_order);
            EXPECT_EQ(std::memcmp(&e->JpegParameters(), &want, sizeof want), 0);
        }
    }
}

TEST(EncodeBuffer, CompressionWordPicksTheSender)
{
    Rig rig;
    for (int word : {-1, 0, 1, 2, 3, -2}) {
        SCOPED_TRACE(word);
        CEncodeBuffer *e = EncodeBuffer_Create(word, &rig.spooler, &rig.builder, 100);
        if (word == 3 || word == -2) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(dynamic_cast<CEncodeRhv2Buffer *>(e) != nullptr, word == 1);
        EXPECT_EQ(dynamic_cast<CEncodeJpegBuffer *>(e) != nullptr, word == 2);
        EXPECT_EQ(dynamic_cast<CEncodeJpegPlusBuffer *>(e) != nullptr, word <= 0);
        EncodeBuffer_Delete(e);
    }
}

// ---------------------------------------------------------------------------------------------
// Gathering, checked on grey RHV2 objects: every object's place and height, and the page the
// objects paint equals the bands' rows with white in the gaps.

struct BandAt {
    int dvp, rows;
};
struct ObjectAt {
    uint32_t y, h;
};
struct GatherCase {
    const char *name;
    std::vector<BandAt> bands;
    std::vector<ObjectAt> objects; // after the bands and the page-end flush
    int pending_after_bands;
    bool bottom_up = false; // the page's bands arrive from its bottom up (a mirrored page)
};

TEST(EncodeBuffer, GathersRowsIntoStripsOfEight)
{
    const GatherCase cases[] = {
        {"20 rows, then 12: 16 out, 4 held; the next band completes the strip first",
         {{0, 20}, {20, 12}},
         {{0, 16}, {16, 8}, {24, 8}},
         0},
        {"3 lines below the pending rows: 3 white rows fill the gap",
         {{0, 20}, {23, 8}},
         {{0, 16}, {16, 8}, {24, 7}},
         7},
        {"8 or more below the strip top: the pending rows go out alone",
         {{0, 20}, {24, 8}},
         {{0, 16}, {16, 4}, {24, 8}},
         0},
        {"page end with 5 pending: one object of 5 rows", {{0, 5}}, {{0, 5}}, 5},
        {"a whole strip needs nothing held", {{0, 8}}, {{0, 8}}, 0},
        {"two short bands fill one strip", {{0, 3}, {3, 5}}, {{0, 8}}, 0},
        {"a band above the pending rows: they go out alone", {{10, 5}, {0, 5}}, {{10, 5}, {0, 5}}, 5},
        // Bottom-up: a band's first rows wait at the bottom of a strip for the band above.
        {"29 lines in bands of 5 from the bottom: strips end at the page's last line",
         {{24, 5}, {19, 5}, {14, 5}, {9, 5}, {4, 5}, {0, 4}},
         {{21, 8}, {13, 8}, {5, 8}, {0, 5}},
         5,
         true},
        {"20 rows from the bottom: 4 held, 16 out", {{40, 20}}, {{44, 16}, {40, 4}}, 4, true},
        {"3 lines above the pending rows: 3 white rows fill the gap",
         {{40, 20}, {29, 8}},
         {{44, 16}, {36, 8}, {29, 7}},
         7,
         true},
        {"ending 8 or more above the strip's bottom: the pending rows go out alone",
         {{40, 20}, {28, 8}},
         {{44, 16}, {40, 4}, {28, 8}},
         0,
         true},
        {"two short bands fill one strip from the bottom", {{5, 3}, {0, 5}}, {{0, 8}}, 0, true},
        {"a band below the pending rows: they go out alone", {{0, 5}, {10, 5}}, {{0, 5}, {10, 5}}, 5, true},
    };
    for (const GatherCase &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto e = rig.make<CEncodeRhv2Buffer>(0, 0);
        e->StartPageRows(c.bottom_up);
        const int width = 37;
        std::map<int, Bytes> page; // page line -> expected row
        int seed = 1;
        for (const BandAt &b : c.bands) {
            const Band band(width, b.rows, 1, seed++, 3);
            for (int y = 0; y < b.rows; ++y) page[b.dvp + y] = Bytes(band.row(y), band.row(y) + width);
            ASSERT_TRUE(Write(*e, band, b.dvp));
        }
        EXPECT_EQ(e->PendingLines(), c.pending_after_bands);
        ASSERT_TRUE(e->bFlushENCODEBuff());
        EXPECT_EQ(e->PendingLines(), 0);
        const auto objects = rig.objects();
        ASSERT_EQ(objects.size(), c.objects.size());
        for (size_t i = 0; i < objects.size(); ++i) {
            SCOPED_TRACE(i);
            const Object &o = objects[i];
            EXPECT_TRUE(o.proc);
            EXPECT_EQ(o.y, c.objects[i].y);
            EXPECT_EQ(o.j, c.objects[i].y);
            EXPECT_EQ(o.h, c.objects[i].h);
            EXPECT_EQ(o.x, 0u);
            EXPECT_EQ(o.w, static_cast<uint32_t>(width));
            const auto rows = DecodeRhv2Rows(o, 1);
            ASSERT_EQ(rows.size(), o.h);
            for (uint32_t y = 0; y < o.h; ++y) {
                auto it = page.find(static_cast<int>(o.j + y));
                const Bytes want = it != page.end() ? it->second : Bytes(width, 0xFF);
                EXPECT_EQ(rows[y], want) << "page line " << o.j + y;
            }
        }
        // The page's lowest line: the last band's and object's, or the lowest of a page sent
        // bottom-up.
        unsigned next = 0, last = 0;
        for (const BandAt &b : c.bands)
            next = c.bottom_up ? std::max(next, static_cast<unsigned>(b.dvp + b.rows)) : b.dvp + b.rows;
        for (const ObjectAt &o : c.objects) last = c.bottom_up ? std::max(last, o.y + o.h) : o.y + o.h;
        EXPECT_EQ(e->ulGetNextRaster(), next);
        EXPECT_EQ(e->ulGetLastWritePos(), last);
    }
}

TEST(EncodeBuffer, PendingRowsSurviveALongerRowLength)
{
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(0, 0);
    const Band first(20, 20, 1, 3);      // row length 20: 4 rows held
    const Band second(20, 4, 1, 4, 300); // row length 320: the strip buffer grows
    ASSERT_TRUE(Write(*e, first, 0));
    ASSERT_TRUE(Write(*e, second, 20));
    const auto objects = rig.objects();
    ASSERT_EQ(objects.size(), 2u);
    const auto rows = DecodeRhv2Rows(objects[1], 1);
    ASSERT_EQ(rows.size(), 8u);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(rows[y], Bytes(first.row(16 + y), first.row(16 + y) + 20)) << y;
    for (int y = 0; y < 4; ++y) EXPECT_EQ(rows[4 + y], Bytes(second.row(y), second.row(y) + 20)) << y;
}

TEST(EncodeBuffer, StripsMergeTheHorizontalExtent)
{
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(0, 0);
    const Band a(40, 4, 1, 5), b(60, 4, 1, 6);
    ASSERT_TRUE(Write(*e, a, 0, true, 10)); // columns 10..39
    ASSERT_TRUE(Write(*e, b, 4, true, 30)); // columns 30..59
    const auto objects = rig.objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].x, 10u);
    EXPECT_EQ(objects[0].w, 50u);
    const auto rows = DecodeRhv2Rows(objects[0], 1);
    ASSERT_EQ(rows.size(), 8u);
    // The first band's rows are 40 bytes long: the columns past them are white.
    Bytes first(a.row(0) + 10, a.row(0) + 40);
    first.resize(50, 0xFF);
    EXPECT_EQ(rows[0], first);
    // The second band's columns left of its own printing area stay white.
    Bytes second(20, 0xFF);
    second.insert(second.end(), b.row(0) + 30, b.row(0) + 60);
    EXPECT_EQ(rows[4], second);
}

// The white rows that fill a gap in a strip are blank paper in the page's layout: 0 in every
// channel of a CMYK page (where 255 is full ink), 255 elsewhere.
TEST(EncodeBuffer, GapRowsOfAStripAreBlankPaper)
{
    for (const int format : {4, 7}) {
        SCOPED_TRACE(format);
        Rig rig;
        auto e = rig.make<CEncodeRhv2Buffer>(format, 1);
        const Band a(8, 3, 4, 7), b(8, 3, 4, 8);
        ASSERT_TRUE(Write(*e, a, 0));
        ASSERT_TRUE(Write(*e, b, 5)); // lines 3 and 4 are the gap
        const auto objects = rig.objects();
        ASSERT_EQ(objects.size(), 1u);
        const unsigned channels = format == 4 ? 4 : 3;
        const auto rows = DecodeRhv2Rows(objects[0], channels);
        ASSERT_EQ(rows.size(), 8u);
        const Bytes paper(8 * channels, format == 4 ? 0x00 : 0xFF);
        EXPECT_EQ(rows[3], paper);
        EXPECT_EQ(rows[4], paper);
    }
}

// Hands the band's rows as page lines dvp .. dvp + rows - 1 with a printing area (a clip) of
// rows clip_top .. clip_top + clip_rows - 1 of the band.
bool WriteClipped(CEncodeBuffer &e, const Band &b, int dvp, int clip_top, int clip_rows)
{
    PRCL3_tagBitmapParam src{const_cast<uint8_t *>(b.px.data()), b.rows * b.row_length, 0, 0, b.width, b.rows};
    PRCL3_tagTargetPositionForBitmap target{0, dvp + clip_top, static_cast<uint32_t>(b.width), clip_rows, dvp, b.rows};
    return e.bWriteENCODEBuff(&src, b.row_length, &target, true);
}

// Rows gathered into a strip print with the strip's printing area: the rows a band's clip leaves
// out must reach the strip white, and a band's printing area never loses more rows than it has.
struct ClipCase {
    const char *name;
    int first_rows;                // a band of clip-less rows 0.. before (0: none)
    int rows, clip_top, clip_rows; // the clipped band, right below it
    int object_rows;               // rows of the one object sent (after the flush)
};

void PrintTo(const ClipCase &c, std::ostream *out)
{
    *out << c.name;
}

class EncodeBufferClips : public ::testing::TestWithParam<ClipCase> {};

TEST_P(EncodeBufferClips, RowsTheClipLeavesOutPrintWhite)
{
    const ClipCase &c = GetParam();
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(0, 0);
    const Band a(16, std::max(c.first_rows, 1), 1, 3), b(16, c.rows, 1, 4);
    if (c.first_rows > 0) {
        ASSERT_TRUE(Write(*e, a, 0));
    }
    ASSERT_TRUE(WriteClipped(*e, b, c.first_rows, c.clip_top, c.clip_rows));
    ASSERT_TRUE(e->bFlushENCODEBuff());
    const auto objects = rig.objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].y, 0u);
    EXPECT_EQ(objects[0].j, 0u);
    EXPECT_EQ(objects[0].h, static_cast<uint32_t>(c.object_rows));
    const auto rows = DecodeRhv2Rows(objects[0], 1);
    ASSERT_EQ(rows.size(), static_cast<size_t>(c.object_rows));
    for (int y = 0; y < c.object_rows; ++y) {
        const int r = y - c.first_rows;
        Bytes want(16, 0xFF);
        if (r < 0) want.assign(a.row(y), a.row(y) + 16);
        if (r >= c.clip_top && r < c.clip_top + c.clip_rows) want.assign(b.row(r), b.row(r) + 16);
        EXPECT_EQ(rows[static_cast<size_t>(y)], want) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Gather, EncodeBufferClips,
                         ::testing::Values(ClipCase{"HeldBandClippedBelowItsTop", 0, 5, 2, 3, 5},
                                           ClipCase{"HeldBandClippedToOneRow", 0, 3, 1, 1, 3},
                                           ClipCase{"StripCompletedByAClippedBand", 3, 5, 1, 2, 8},
                                           ClipCase{"StripPartlyFilledByAClippedBand", 2, 4, 0, 3, 6}),
                         [](const ::testing::TestParamInfo<ClipCase> &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// RHV2 objects

TEST(EncodeBuffer, Rhv2ObjectOfTwentyRowsIsThreeBlocksAndAnEmptyClose)
{
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(4, 1);
    const Band band(29, 20, 4, 7, 5);
    ASSERT_TRUE(Write(*e, band, 100, false));
    const auto objects = rig.objects();
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(objects[0].chunks.size(), 4u);
    const uint32_t lines[] = {8, 8, 4};
    for (int i = 0; i < 3; ++i) {
        auto img = qrtest::DecodeRhv2Object(objects[0].chunks[i].data.data(), objects[0].chunks[i].data.size(), 29);
        ASSERT_TRUE(img.has_value());
        EXPECT_EQ(img->lines, lines[i]);
    }
    const auto rows = DecodeRhv2Rows(objects[0], 4);
    ASSERT_EQ(rows.size(), 20u);
    for (int y = 0; y < 20; ++y) EXPECT_EQ(rows[y], Bytes(band.row(y), band.row(y) + 29 * 4)) << y;
}

TEST(EncodeBuffer, Rhv2RepacksIntoItsOwnBufferAndLeavesTheBandUntouched)
{
    // Format 8 with colour: B=1, G=2, R=3, pad=9 goes out as 3, 2, 1. The band's pixels are still
    // needed afterwards (the dot counts are taken from them), so they must not change.
    for (int format : {7, 8}) {
        SCOPED_TRACE(format);
        Rig rig;
        auto e = rig.make<CEncodeRhv2Buffer>(format, 1);
        Band band(11, 9, 4, 8, 4);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 11; ++x) std::memcpy(band.px.data() + y * band.row_length + x * 4, "\1\2\3\11", 4);
        const Bytes before = band.px;
        ASSERT_TRUE(Write(*e, band, 0));
        ASSERT_TRUE(e->bFlushENCODEBuff());
        EXPECT_EQ(band.px, before);
        const auto objects = rig.objects();
        Bytes want;
        for (int x = 0; x < 11; ++x) {
            const uint8_t px[3] = {static_cast<uint8_t>(format == 8 ? 3 : 1), 2,
                                   static_cast<uint8_t>(format == 8 ? 1 : 3)};
            want.insert(want.end(), px, px + 3);
        }
        int rows = 0;
        for (const Object &o : objects)
            for (const Bytes &r : DecodeRhv2Rows(o, 3)) {
                EXPECT_EQ(r, want);
                ++rows;
            }
        EXPECT_EQ(rows, 9);
    }
}

TEST(EncodeBuffer, MonochromeRgbxIsCodedAsOneChannelOfItsFourBytePixels)
{
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(7, 0);
    Band band(13, 8, 4, 9);
    for (size_t i = 0; i < band.px.size(); i += 4) {
        band.px[i] = band.px[i + 1] = band.px[i + 2]; // composite black: R = G = B
        band.px[i + 3] = 0;
    }
    ASSERT_TRUE(Write(*e, band, 0));
    const auto objects = rig.objects();
    ASSERT_EQ(objects.size(), 1u);
    const auto rows = DecodeRhv2Rows(objects[0], 1);
    ASSERT_EQ(rows.size(), 8u);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 13; ++x) EXPECT_EQ(rows[y][x], band.row(y)[x * 4]) << x << "," << y;
}

TEST(EncodeBuffer, Rhv2ObjectWithNoRowsIsHeadAndClose)
{
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(0, 0);
    Band band(8, 1, 1, 1);
    PRCL3_tagBitmapParam src{band.px.data(), 8, 0, 0, 8, 0};
    PRCL3_tagTargetPositionForBitmap target{0, 5, 8, 3, 5, 0};
    ASSERT_TRUE(e->bWriteENCODEBuff(&src, 8, &target, false));
    const auto objects = rig.objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].h, 3u);
    ASSERT_EQ(objects[0].chunks.size(), 1u);
    EXPECT_EQ(objects[0].chunks[0].status, 1);
    EXPECT_TRUE(objects[0].chunks[0].data.empty());
}

// ---------------------------------------------------------------------------------------------
// JPEG objects

TEST(EncodeBuffer, JpegObjectIsOneStreamInChunks)
{
    for (bool twelve : {false, true}) {
        SCOPED_TRACE(twelve);
        Rig rig;
        std::unique_ptr<CEncodeBuffer> e;
        if (twelve)
            e = rig.make<CEncodeJpegPlusBuffer>(8, 1);
        else
            e = rig.make<CEncodeJpegBuffer>(8, 1);
        const int width = 300, rows = 20, stride = width * 4 + 12;
        auto px = jpegtest::MakeImage(jpegtest::Pattern::Ramp, width, rows, stride, 4, 3);
        PRCL3_tagBitmapParam src{px.data(), rows * stride, 0, 0, width, rows};
        PRCL3_tagTargetPositionForBitmap target{0, 0, width, rows, 0, rows};
        ASSERT_TRUE(e->bWriteENCODEBuff(&src, stride, &target, true));
        ASSERT_TRUE(e->bFlushENCODEBuff());
        const auto objects = rig.objects();
        ASSERT_EQ(objects.size(), 2u); // 16 rows, then the 4 held back
        const int heights[] = {16, 4};
        for (int i = 0; i < 2; ++i) {
            const Object &o = objects[i];
            EXPECT_EQ(o.h, static_cast<uint32_t>(heights[i]));
            for (size_t k = 0; k < o.chunks.size(); ++k) {
                EXPECT_EQ(o.chunks[k].status, k + 1 == o.chunks.size() ? 1 : 0);
                EXPECT_EQ(o.chunks[k].data.size() % 16, 0u);
            }
            const Bytes stream = imageobj::JoinedData(o);
            // The same rows through the encoder in one piece give the same stream.
            const std::vector<uint8_t> rect(px.begin() + static_cast<ptrdiff_t>(i * 16 * stride), px.end());
            EXPECT_EQ(stream, jpegtest::Encode(rect, width, heights[i], stride, jpegtest::SenderParams(twelve, 1)));
#ifdef QR_HAVE_JPEG_ORACLE
            if (!twelve) {
                const jpegtest::Decoded d = jpegtest::Decode(stream);
                ASSERT_TRUE(d.ok) << d.message;
                EXPECT_EQ(d.height, heights[i]);
                ASSERT_GE(d.width, width);
                EXPECT_GT(jpegtest::Psnr(rect, width, heights[i], stride, 4, 1, d.samples, d.width, 3, 1), 33.9);
            }
#endif
        }
    }
}

TEST(EncodeBuffer, OneBytePixelsNeverReachAFourByteSender)
{
    // A grey band that was not turned into four-byte pixels is refused before anything is read
    // or sent.
    Rig rig;
    auto e = rig.make<CEncodeJpegBuffer>(0, 0);
    const Band grey(64, 8, 1, 2);
    EXPECT_FALSE(Write(*e, grey, 0));
    EXPECT_TRUE(rig.objects().empty());
    const Band composite(64, 8, 4, 2);
    EXPECT_TRUE(Write(*e, composite, 0));
    EXPECT_EQ(rig.objects().size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Joined pages and the banner

struct BannerCase {
    const char *name;
    int next_raster;
    unsigned unit;
    int joined_pages; // base = unit x this
    bool ok;
    bool sent;
    uint32_t y, h;
    unsigned page_width = 0; // the page's print area (0: not set)
    uint32_t w = 8;
};

TEST(EncodeBuffer, BannerPadsToThePageUnit)
{
    const BannerCase cases[] = {
        {"1000 of 1024: 8 lines at 1016", 1000, 1024, 0, true, true, 1016, 8},
        {"1000 of 1003: 3 lines at 1000", 1000, 1003, 0, true, true, 1000, 3},
        {"2048 of 1024: nothing", 2048, 1024, 0, true, false, 0, 0},
        {"second joined page adds the base", 1000, 1024, 1, true, true, 2040, 8},
        {"a page unit of 0 is refused", 1000, 0, 0, false, false, 0, 0},
        // A page narrower than the banner's 8 pixels gets a banner as wide as the page.
        {"a page 3 pixels wide", 1000, 1024, 0, true, true, 1016, 8, 3, 3},
        {"a page 12 pixels wide", 1000, 1024, 0, true, true, 1016, 8, 12, 8},
    };
    for (const BannerCase &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        auto e = rig.make<CEncodeRhv2Buffer>(0, 0, c.unit);
        if (c.page_width != 0) rig.builder.vSetmakePrintAreaWidth(c.page_width);
        for (int i = 0; i < c.joined_pages; ++i) e->vBaseVPositionIncriment();
        const Band band(16, 8, 1, 1);
        ASSERT_TRUE(Write(*e, band, c.next_raster - 8));
        rig.objects();
        EXPECT_EQ(e->bOutBunnerObject(), c.ok);
        const auto objects = rig.objects();
        ASSERT_EQ(objects.size(), c.sent ? 1u : 0u);
        if (!c.sent) continue;
        EXPECT_EQ(objects[0].x, 0u);
        EXPECT_EQ(objects[0].w, c.w);
        EXPECT_EQ(objects[0].y, c.y);
        EXPECT_EQ(objects[0].j, c.y);
        EXPECT_EQ(objects[0].h, c.h);
        const auto rows = DecodeRhv2Rows(objects[0], 1);
        ASSERT_EQ(rows.size(), c.h);
        for (const Bytes &r : rows) EXPECT_EQ(r, Bytes(c.w, 0xFF));
    }
}

// A band the band path hands on with no rows and no printing area (its clip wholly outside the
// page's rows) sends nothing, but the next raster moves to its data line plus its row count, as
// for any band: the banner pads from there. The strip gathered before it stays pending.
TEST(EncodeBuffer, BandWithNothingToPrintMovesTheNextRasterOnly)
{
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(0, 0, 100);
    const Band band(16, 5, 1, 1);
    ASSERT_TRUE(Write(*e, band, 0));
    EXPECT_TRUE(rig.objects().empty());
    ASSERT_EQ(e->PendingLines(), 5);
    PRCL3_tagBitmapParam none{const_cast<uint8_t *>(band.px.data()), 0, 0, 0, 0, 0};
    PRCL3_tagTargetPositionForBitmap reached{0, 10, 0, 0, 10, 30};
    ASSERT_TRUE(e->bWriteENCODEBuff(&none, band.row_length, &reached, true));
    EXPECT_TRUE(rig.objects().empty());
    EXPECT_EQ(e->PendingLines(), 5);
    EXPECT_EQ(e->ulGetNextRaster(), 40u);
    ASSERT_TRUE(e->bFlushENCODEBuff());
    auto objects = rig.objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].y, 0u);
    EXPECT_EQ(objects[0].h, 5u);
    // 40 lines into a unit of 100: the banner takes its last 8.
    ASSERT_TRUE(e->bOutBunnerObject());
    objects = rig.objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].y, 92u);
    EXPECT_EQ(objects[0].h, 8u);
}

TEST(EncodeBuffer, BaseVerticalPositionMovesEveryObject)
{
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(0, 0, 500);
    e->vBaseVPositionIncriment();
    e->vBaseVPositionIncriment();
    EXPECT_EQ(e->ulGetBaseVPosition(), 1000u);
    e->vBaseVPositionDecriment();
    EXPECT_EQ(e->ulGetBaseVPosition(), 500u);
    e->ResetPageHeight(300);
    e->vBaseVPositionIncriment();
    EXPECT_EQ(e->ulGetBaseVPosition(), 800u);
    const Band band(10, 8, 1, 1);
    ASSERT_TRUE(Write(*e, band, 4));
    auto objects = rig.objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].y, 804u);
    EXPECT_EQ(e->ulGetNextRaster(), 812u);
    EXPECT_EQ(e->ulGetLastWritePos(), 812u);
    e->vResetBaseVPosition();
    EXPECT_EQ(e->ulGetBaseVPosition(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Failures

TEST(EncodeBuffer, FailingSpoolerMakesTheSendFalse)
{
    for (int sender : {1, 2}) {
        for (long call : {1, 2}) {
            SCOPED_TRACE(std::to_string(sender) + " call " + std::to_string(call));
            Rig rig;
            std::unique_ptr<CEncodeBuffer> e = MakeSender(rig, sender);
            ASSERT_TRUE(e->bInitEncodeBuffa(360, 7, 1, tagPOINT{}));
            // Large enough that the spooler hands bytes on before the object ends.
            const int width = 2000;
            auto px = jpegtest::MakeImage(jpegtest::Pattern::Random, width, 16, width * 4, 4, 5);
            rig.fake.fail_call_at(call);
            PRCL3_tagBitmapParam src{px.data(), 16 * width * 4, 0, 0, width, 16};
            PRCL3_tagTargetPositionForBitmap target{0, 0, width, 16, 0, 16};
            EXPECT_FALSE(e->bWriteENCODEBuff(&src, width * 4, &target, false));
            // The sender stays usable.
            PRCL3_tagBitmapParam src2{px.data(), 16 * width * 4, 0, 0, 16, 8};
            PRCL3_tagTargetPositionForBitmap target2{0, 0, 16, 8, 0, 8};
            rig.fake.clear();
            EXPECT_TRUE(e->bWriteENCODEBuff(&src2, width * 4, &target2, false));
        }
    }
}

TEST(EncodeBuffer, FailingSpoolerAtThePageEndFlush)
{
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(0, 0);
    const Band band(16, 5, 1, 1);
    ASSERT_TRUE(Write(*e, band, 0));
    rig.fake.fail_call_at(1);
    EXPECT_FALSE(e->bFlushENCODEBuff());
    EXPECT_EQ(e->PendingLines(), 0);
}

TEST(EncodeBuffer, FailingAllocationsRefuseTheBand)
{
    // The first band allocates the output buffer, then the strip buffer; the banner its white rows.
    for (long n : {1, 2}) {
        SCOPED_TRACE(n);
        Rig rig;
        auto e = rig.make<CEncodeRhv2Buffer>(0, 0, 64);
        const Band band(16, 12, 1, 1);
        g_new_countdown = n;
        const bool ok = Write(*e, band, 0);
        g_new_countdown = 0;
        EXPECT_FALSE(ok);
        EXPECT_TRUE(rig.objects().empty());
        EXPECT_TRUE(Write(*e, band, 0));
    }
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(0, 0, 64);
    const Band band(16, 8, 1, 1);
    ASSERT_TRUE(Write(*e, band, 0));
    rig.objects();
    g_new_countdown = 1;
    const bool ok = e->bOutBunnerObject();
    g_new_countdown = 0;
    EXPECT_FALSE(ok);
    EXPECT_TRUE(rig.objects().empty());
}

TEST(EncodeBuffer, Rhv2CodecFailureEndsTheObject)
{
    // The codec refuses a rectangle without columns: no block goes out, the object is closed.
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(0, 0);
    const Band band(16, 8, 1, 1);
    PRCL3_tagBitmapParam src{const_cast<uint8_t *>(band.px.data()), 8 * 16, 4, 0, 4, 8};
    PRCL3_tagTargetPositionForBitmap target{4, 0, 0, 8, 0, 8};
    EXPECT_FALSE(e->bWriteENCODEBuff(&src, 16, &target, false));
    const auto objects = rig.objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_TRUE(objects[0].proc);
    ASSERT_EQ(objects[0].chunks.size(), 1u);
    EXPECT_EQ(objects[0].chunks[0].status, 1);
    EXPECT_TRUE(objects[0].chunks[0].data.empty());
}

TEST(EncodeBuffer, RectanglesOutsideTheirRowsAreRefused)
{
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(4, 1);
    Band band(10, 8, 4, 1);
    struct {
        const char *name;
        PRCL3_tagBitmapParam src;
    } cases[] = {
        {"columns past the row", {band.px.data(), 320, 0, 0, 11, 8}},
        {"rows past the buffer", {band.px.data(), 319, 0, 0, 10, 8}},
        {"negative first column", {band.px.data(), 320, -1, 0, 10, 8}},
        {"end before start", {band.px.data(), 320, 0, 5, 10, 4}},
        {"no data", {nullptr, 320, 0, 0, 10, 8}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRCL3_tagTargetPositionForBitmap target{0, 0, 10, 8, 0, 8};
        EXPECT_FALSE(e->bWriteENCODEBuff(&c.src, 40, &target, false));
        EXPECT_FALSE(e->bWriteENCODEBuff(&c.src, 40, &target, true));
    }
    EXPECT_TRUE(rig.objects().empty());
}

TEST(EncodeBuffer, NarrowRectangleOfAWideBandIsSizedByItsWidth)
{
    // An 8-pixel rectangle of a 4000-pixel band codes fine and its blocks decode to its columns.
    Rig rig;
    auto e = rig.make<CEncodeRhv2Buffer>(4, 1);
    const Band band(4000, 8, 4, 12);
    PRCL3_tagBitmapParam src{const_cast<uint8_t *>(band.px.data()), 8 * band.row_length, 100, 0, 108, 8};
    PRCL3_tagTargetPositionForBitmap target{100, 0, 8, 8, 0, 8};
    ASSERT_TRUE(e->bWriteENCODEBuff(&src, band.row_length, &target, false));
    EXPECT_EQ(e->ObjectBufferSize(), static_cast<unsigned>(Rhv2GetRhv2BufSize(0, RHV2_TYPE_FOUR, 8, 8, 32)));
    const auto objects = rig.objects();
    ASSERT_EQ(objects.size(), 1u);
    const auto rows = DecodeRhv2Rows(objects[0], 4);
    ASSERT_EQ(rows.size(), 8u);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(rows[y], Bytes(band.row(y) + 400, band.row(y) + 432));
}

} // namespace
