// Input pixel formats on the sample model's page-language modes. The RHV2 sender takes CMYK with
// colour as four channels, grey as one byte a pixel on both modes, and CMYK without colour as one
// byte a pixel (the black ink's grey level); the JPEG senders take grey as composite black and no
// CMYK. Each page that prints is decoded by the independent page-language decoder and held against
// the host's pixels (RHV2 exactly, JPEG within the quantiser's error); each band is an exact-size
// heap block, so a read past it fails under the sanitizer. Formats a sender cannot take are refused
// at the page start as other unsupported formats are. The ink amounts of a 16-bit CMYK page count
// the ink amounts the page carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"

namespace {

using R = qrtest::SampleResource;
using qrtest::SampleBackEnd;

constexpr int kColour = 0, kBlack = 1;

// Bytes of one pixel of a band in a print structure's source format.
int PixelBytes(int src_format)
{
    switch (src_format) {
    case 0: return 1;
    case 2: return 3;
    case 132: return 8;
    default: return 4;
    }
}

int Channels(int src_format)
{
    return src_format == 0 ? 1 : src_format == 2 ? 3 : 4;
}

// The host's page: every channel sample of every pixel, 16 bits (8-bit formats take the high byte).
struct Page {
    int width = 0, height = 0, channels = 0;
    std::vector<uint16_t> samples;
    uint16_t at(int x, int y, int k) const
    {
        return samples[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * channels + k];
    }
};

// Smooth ramps that differ per channel and per row (JPEG codes them closely, a shifted, mirrored
// or mixed-up strip or channel shows), with an uneven low byte for the 16-bit reduction.
Page Ramps(int width, int height, int channels)
{
    Page p{width, height, channels, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k) {
                const int t = (x * 6 + y * 4 + k * 70) % 510;
                const int high = t < 256 ? t : 509 - t;
                p.samples.push_back(static_cast<uint16_t>(high << 8 | ((x * 37 + y * 11 + k * 5) & 0xFF)));
            }
    return p;
}

struct PageRun {
    int32_t job = 0, page = 0, band = 0, page_end = 0, ink_call = -1, job_end = 0;
    unsigned ink[16] = {};
    qrtest::Bytes stream;
};

// One page through the engine API, in bands of `band_rows` rows, each band its own exact-size block;
// the band at row `left_out` is not sent.
PageRun PrintPage(const Page &page, int src_format, int mode, SampleBackEnd back_end, int band_rows = 8,
                  int left_out = -1)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    PageRun run;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[mode], R::kResolutions[0], back_end, &media);
    ps.src_format = src_format;
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {page.width, page.height};
    qrtest::FakeSpool spool;
    HTOLVI3 job = nullptr;
    run.job = qrtest::init_sample_job(&job, &ps, file.path(), spool);
    if (run.job == 0) {
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        run.page = InitPage(job, &ht);
        const int pixel = PixelBytes(src_format);
        for (int top = 0; run.page == 0 && run.band == 0 && top < page.height; top += band_rows) {
            const int rows = std::min(band_rows, page.height - top);
            if (top == left_out) continue;
            const size_t row_bytes = static_cast<size_t>(page.width) * pixel;
            const auto bits = std::make_unique<uint8_t[]>(row_bytes * rows);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < page.width; ++x)
                    for (int k = 0; k < page.channels; ++k) {
                        const uint16_t v = page.at(x, top + y, k);
                        uint8_t *s = bits.get() + y * row_bytes + static_cast<size_t>(x) * pixel;
                        if (src_format == 132) {
                            s[2 * k] = static_cast<uint8_t>(v & 0xFF); // little-endian samples
                            s[2 * k + 1] = static_cast<uint8_t>(v >> 8);
                        } else {
                            s[k] = static_cast<uint8_t>(v >> 8);
                        }
                    }
            tagBANDBMP bmp{static_cast<int32_t>(row_bytes), bits.get()};
            tagRECT clip{0, 0, page.width, rows};
            tagRECT rect{0, top, page.width, top + rows};
            run.band = BandOut(job, &clip, &bmp, nullptr, &rect, nullptr);
        }
        if (run.page == 0) {
            run.page_end = TerminatePage(job);
            run.ink_call = GetInkAmount(job, run.ink);
        }
        run.job_end = DestroyJob(job);
    }
    qre_resUnLoadFile();
    run.stream = spool.bytes();
    return run;
}

// The 16-bit reduction written from its rule: one random value per pixel from a running state
// (its top 8 bits), the page's pixels in the order they are sent (rows from `skip` to `skip_end`
// are not sent).
std::vector<uint8_t> Reduced(const Page &page, int skip, int skip_end)
{
    std::vector<uint8_t> out;
    uint32_t state = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            if (y >= skip && y < skip_end) {
                for (int k = 0; k < page.channels; ++k) out.push_back(0);
                continue;
            }
            const uint32_t r = state >> 24;
            for (int k = 0; k < page.channels; ++k) {
                const uint32_t v = page.at(x, y, k);
                out.push_back(static_cast<uint8_t>((v - (v >> 8) + r) >> 8));
            }
            state = state * 48828125u + 1u;
        }
    return out;
}

struct PrintCase {
    const char *name;
    int src_format, mode;
    SampleBackEnd back_end;
};

// What the printer must show, channel by channel: the page's own channels (colour CMYK, grey), or
// for CMYK on the black mode one grey level, 255 - K.
std::vector<uint8_t> Expected(const Page &page, int src_format, int mode, int skip, int skip_end, unsigned *channels)
{
    std::vector<uint8_t> eight;
    if (src_format == 132) {
        eight = Reduced(page, skip, skip_end);
    } else {
        for (const uint16_t v : page.samples) eight.push_back(static_cast<uint8_t>(v >> 8));
    }
    if (Channels(src_format) == 4 && mode == kBlack) {
        std::vector<uint8_t> grey;
        for (size_t i = 3; i < eight.size(); i += 4) grey.push_back(static_cast<uint8_t>(255 - eight[i]));
        *channels = 1;
        return grey;
    }
    *channels = static_cast<unsigned>(page.channels);
    return eight;
}

class PageLanguageFormat : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PageLanguageFormat, PrintsTheHostsPixels)
{
    const PrintCase &c = GetParam();
    constexpr int kWidth = 37, kHeight = 21; // the last band and strip are short
    // The band at rows 3 to 5 is left out: the first strip holds those rows as blank paper (no ink
    // in CMYK, white grey), which is what the page shows there.
    constexpr int kBandRows = 3, kLeftOut = 3;
    Page page = Ramps(kWidth, kHeight, Channels(c.src_format));
    const uint16_t paper = Channels(c.src_format) == 4 ? 0 : 0xFFFF;
    std::fill(page.samples.begin() + kLeftOut * kWidth * page.channels,
              page.samples.begin() + (kLeftOut + kBandRows) * kWidth * page.channels, paper);
    const PageRun run = PrintPage(page, c.src_format, c.mode, c.back_end, kBandRows, kLeftOut);
    ASSERT_EQ(run.job, 0);
    ASSERT_EQ(run.page, 0);
    ASSERT_EQ(run.band, 0);
    EXPECT_EQ(run.page_end, 0);
    EXPECT_EQ(run.job_end, 0);

    qrtest::Prcl3Options options;
    options.jpeg8 = &qrtest::DecodeJpeg8;
    qrtest::Prcl3Decoder decoder(options);
    ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
    ASSERT_EQ(decoder.pages().size(), 1u);
    const qrtest::Prcl3Page &got = decoder.pages()[0];
    ASSERT_EQ(got.width, static_cast<uint32_t>(kWidth));
    ASSERT_EQ(got.height, static_cast<uint32_t>(kHeight));
    if (!got.complete) GTEST_SKIP() << "no JPEG decoder in this build: " << got.objects[0].note;

    unsigned channels = 0;
    const std::vector<uint8_t> want = Expected(page, c.src_format, c.mode, kLeftOut, kLeftOut + kBandRows, &channels);
    const auto wanted = [&](uint32_t x, uint32_t y, unsigned k) {
        return want[(static_cast<size_t>(y) * kWidth + x) * channels + k];
    };
    if (c.back_end == SampleBackEnd::page_language_rhv2) {
        ASSERT_EQ(got.channels, channels);
        for (uint32_t y = 0; y < got.height; ++y)
            for (uint32_t x = 0; x < got.width; ++x)
                for (unsigned k = 0; k < channels; ++k)
                    ASSERT_EQ(got.at(x, y, k), wanted(x, y, k)) << x << "," << y << " channel " << k;
        return;
    }
    // JPEG: grey arrives as composite black, three equal channels.
    ASSERT_EQ(channels, 1u);
    ASSERT_EQ(got.channels, 3u);
    uint64_t sum = 0;
    int worst = 0;
    for (uint32_t y = 0; y < got.height; ++y)
        for (uint32_t x = 0; x < got.width; ++x)
            for (unsigned k = 0; k < 3; ++k) {
                const int d = std::abs(int(got.at(x, y, k)) - int(wanted(x, y, 0)));
                sum += static_cast<uint64_t>(d);
                worst = std::max(worst, d);
            }
    EXPECT_LT(double(sum) / (double(kWidth) * kHeight * 3), 2.0);
    EXPECT_LE(worst, 16);
}

const PrintCase kPrints[] = {
    {"Cmyk8ColourRhv2", 4, kColour, SampleBackEnd::page_language_rhv2},
    {"Cmyk16ColourRhv2", 132, kColour, SampleBackEnd::page_language_rhv2},
    {"Grey8ColourRhv2", 0, kColour, SampleBackEnd::page_language_rhv2},
    {"Grey8ColourJpeg", 0, kColour, SampleBackEnd::page_language_jpeg},
    {"Cmyk8BlackRhv2", 4, kBlack, SampleBackEnd::page_language_rhv2},
    {"Cmyk16BlackRhv2", 132, kBlack, SampleBackEnd::page_language_rhv2},
};
INSTANTIATE_TEST_SUITE_P(Formats, PageLanguageFormat, ::testing::ValuesIn(kPrints),
                         [](const ::testing::TestParamInfo<PrintCase> &i) { return std::string(i.param.name); });

// Formats no sender of the mode takes: the JPEG senders take no CMYK, and neither sender BGR
// (which only the raster colour paths convert). The page is refused at its start with the code of
// every other unsupported format, and no image is sent.
TEST(PageLanguageFormatRefused, FormatsTheSenderCannotTakeAreRefusedAtThePageStart)
{
    const PrintCase refused[] = {
        {"Cmyk8ColourJpeg", 4, kColour, SampleBackEnd::page_language_jpeg},
        {"Cmyk16ColourJpeg", 132, kColour, SampleBackEnd::page_language_jpeg},
        {"Cmyk8BlackJpeg", 4, kBlack, SampleBackEnd::page_language_jpeg},
        {"BgrBlackRhv2", 2, kBlack, SampleBackEnd::page_language_rhv2},
        {"BgrBlackJpeg", 2, kBlack, SampleBackEnd::page_language_jpeg},
        {"BgrColourRhv2", 2, kColour, SampleBackEnd::page_language_rhv2},
    };
    for (const PrintCase &c : refused) {
        SCOPED_TRACE(c.name);
        const Page page = Ramps(9, 4, Channels(c.src_format));
        const PageRun run = PrintPage(page, c.src_format, c.mode, c.back_end);
        EXPECT_EQ(run.job, 0);
        EXPECT_EQ(run.page, -204);
        qrtest::Prcl3Decoder decoder;
        ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
        for (const qrtest::Prcl3Page &p : decoder.pages()) EXPECT_TRUE(p.objects.empty());
    }
}

// A quarter-turned CMYK page in empty-band mode, one band whose clip leaves a margin on every side:
// the whole turned band goes out, and what the clip leaves out is blank paper (no ink in a CMYK
// page; white, 255 - K of no ink, on the black mode's grey page), not full ink. The host's band is
// the page turned: its column c is the page's row c, its row r the page's column W - 1 - r.
TEST(PageLanguageFormatTurned, WhatTheClipLeavesOutOfATurnedCmykBandIsBlankPaper)
{
    constexpr int kW = 13, kH = 9; // the page; the band is kH columns by kW rows
    const tagRECT clip{2, 3, kH - 1, kW - 2};
    struct Case {
        const char *name;
        int mode;
        unsigned channels;
    };
    const Case cases[] = {{"colour", kColour, 4}, {"black", kBlack, 1}};
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tagMEDIAOPT_8 media{};
        media.version = 8;
        tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[c.mode], R::kResolutions[0],
                                                             SampleBackEnd::page_language_rhv2, &media);
        ps.src_format = 4;
        ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kW, kH};
        qrtest::FakeSpool spool;
        HTOLVI3 job = nullptr;
        ASSERT_EQ(qrtest::init_sample_job(&job, &ps, file.path(), spool), 0);
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        ht.doRotation = 1;
        MPHX_PARAMS mphx{};
        mphx.version = 1;
        mphx.highlight_point = 1;
        ht.lpMPHX_params = &mphx; // empty-band mode
        ASSERT_EQ(InitPage(job, &ht), 0);
        // Every pixel carries ink: C, M and Y from its place, K 40.
        const auto pixel = [](int col, int row, int k) {
            return static_cast<uint8_t>(k == 3 ? 40 : 20 + 9 * col + 5 * row + 60 * k);
        };
        const size_t stride = static_cast<size_t>(kH) * 4;
        const auto bits = std::make_unique<uint8_t[]>(stride * kW);
        for (int r = 0; r < kW; ++r)
            for (int col = 0; col < kH; ++col)
                for (int k = 0; k < 4; ++k) bits[r * stride + col * 4 + k] = pixel(col, r, k);
        tagBANDBMP bmp{static_cast<int32_t>(stride), bits.get()};
        tagRECT band_clip = clip, rect{0, 0, kH, kW};
        ASSERT_EQ(BandOut(job, &band_clip, &bmp, nullptr, &rect, nullptr), 0);
        EXPECT_EQ(TerminatePage(job), 0);
        EXPECT_EQ(DestroyJob(job), 0);
        qre_resUnLoadFile();

        qrtest::Prcl3Decoder decoder;
        ASSERT_TRUE(decoder.decode(spool.bytes())) << decoder.error();
        ASSERT_EQ(decoder.pages().size(), 1u);
        const qrtest::Prcl3Page &got = decoder.pages()[0];
        ASSERT_EQ(got.channels, c.channels);
        ASSERT_EQ(got.height, static_cast<uint32_t>(kH));
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int col = y, row = kW - 1 - x;
                const bool inside = col >= clip.left && col < clip.right && row >= clip.top && row < clip.bottom;
                for (unsigned k = 0; k < c.channels; ++k) {
                    int want = inside ? pixel(col, row, static_cast<int>(k)) : 0;
                    if (c.channels == 1) want = 255 - (inside ? pixel(col, row, 3) : 0);
                    const int at = got.at(static_cast<uint32_t>(x), static_cast<uint32_t>(y), k);
                    if (at != want && ++wrong <= 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": " << at << ", want "
                                      << want;
                }
            }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace

namespace {

// The dot counts the job reports at its end (the job-information record 0x21: per dot colour the
// small, medium and large counts, LE32 each, after the page count record); empty when absent.
std::vector<uint32_t> JobEndDotCounts(const qrtest::Bytes &stream, int colours)
{
    const uint8_t head[] = {0x10, 0x02, 0x01, 0x00, 0x21, static_cast<uint8_t>(colours * 12)};
    const auto at = std::search(stream.begin(), stream.end(), std::begin(head), std::end(head));
    std::vector<uint32_t> counts;
    if (stream.end() - at < static_cast<ptrdiff_t>(sizeof head) + colours * 12) return counts;
    for (auto p = at + sizeof head; counts.size() < static_cast<size_t>(colours) * 3; p += 4)
        counts.push_back(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
    return counts;
}

// The ink amounts of a 16-bit CMYK page count the inks the page carries: the library's dot count
// reads each pixel as the RGB its inks leave on white paper (each colour ink takes its own colour's
// light, black takes all: R = 255 - min(255, C + K), and so on), so the job reports what the same
// page sent as that RGB reports, and a page without ink reports none.
TEST(PageLanguageFormatInk, SixteenBitCmykReportsTheInkItsPixelsCarry)
{
    constexpr int kWidth = 240, kHeight = 160;
    const int colours = R::kModes[kColour].planes;
    const Page cmyk = Ramps(kWidth, kHeight, 4);
    // The reference page: the reduced samples the printer gets, as RGBX by the rule above.
    const std::vector<uint8_t> eight = Reduced(cmyk, 0, 0);
    Page rgbx{kWidth, kHeight, 4, {}};
    for (size_t i = 0; i < eight.size(); i += 4) {
        for (int k = 0; k < 3; ++k)
            rgbx.samples.push_back(static_cast<uint16_t>((255 - std::min(255, eight[i + k] + eight[i + 3])) << 8));
        rgbx.samples.push_back(0);
    }
    const PageRun got = PrintPage(cmyk, 132, kColour, SampleBackEnd::page_language_rhv2, 16);
    const PageRun want = PrintPage(rgbx, 7, kColour, SampleBackEnd::page_language_rhv2, 16);
    ASSERT_EQ(got.page, 0);
    ASSERT_EQ(got.band, 0);
    const std::vector<uint32_t> got_counts = JobEndDotCounts(got.stream, colours);
    const std::vector<uint32_t> want_counts = JobEndDotCounts(want.stream, colours);
    ASSERT_EQ(want_counts.size(), static_cast<size_t>(colours) * 3);
    EXPECT_EQ(got_counts, want_counts);
    uint64_t dots = 0;
    for (const uint32_t n : want_counts) dots += n;
    EXPECT_GT(dots, 0u);

    // No ink anywhere: nothing is reported (read as RGB, 0 0 0 0 would be black).
    Page blank = Ramps(kWidth, kHeight / 2, 4);
    std::fill(blank.samples.begin(), blank.samples.end(), 0);
    const PageRun none = PrintPage(blank, 132, kColour, SampleBackEnd::page_language_rhv2, 16);
    EXPECT_EQ(JobEndDotCounts(none.stream, colours), std::vector<uint32_t>(static_cast<size_t>(colours) * 3, 0));
}

} // namespace
