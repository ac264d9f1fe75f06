// The pixel formats a band may come in against the colour path's layouts: a job whose converted
// band pixels are smaller than the pixels the halftone library walks is refused when its band
// driver is made (-204, as for a format the driver does not know), before any band is read; every
// other combination prints bands that end at their last byte without reading past them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/intent_x.h"
#include "qre_resource.h"
#include "qrell.h"
#include "support/band_rig.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/loaded_sample_model.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;

struct FormatCase {
    int format, layout, grey_plane;
    bool accepted;
};

// Hand-typed: the converter each combination gets and the pixel it leaves, against the library's
// pixel of the layout (1 sample for layout 0, 3 for 1 and 2, 4 for 3, 4 and 7) or, with the
// grey-plane buffers, one grey byte. A converted pixel smaller than the library's would have every
// row read past its end; a larger one is read in bounds (and keeps what the pipeline gives it).
// XRGB (3) and CMYK (4) pixels print only through a converter or on their own layout (3, 4).
const FormatCase kCases[] = {
    // Layout 0, grey: grey bytes as they come, colour made grey, or wider pixels in bounds.
    {0, 0, 0, true},
    {1, 0, 0, true},
    {2, 0, 0, true},
    {3, 0, 0, false}, // XRGB: no converter to grey, its X byte would print
    {4, 0, 0, true},
    {7, 0, 0, true},
    {8, 0, 0, true},
    // Layouts 1 and 2, three-byte pixels.
    {0, 1, 0, false}, // one-byte pixels read three bytes apart: past the row's end
    {1, 1, 0, true},
    {2, 1, 0, true},
    {3, 1, 0, false}, // XRGB and CMYK read as another layout's samples print another page
    {4, 1, 0, false},
    {7, 1, 0, true},
    {8, 1, 0, true},
    {0, 2, 0, false},
    {1, 2, 0, true},
    {2, 2, 0, true},
    {3, 2, 0, false},
    {4, 2, 0, false},
    {7, 2, 0, true},
    // Layouts 3, 4 and 7, four-byte pixels (the sample colour set has no CMYK table: layout 4 is
    // shown by what it refuses).
    {0, 3, 0, false},
    {1, 3, 0, false},
    {2, 3, 0, false},
    {3, 3, 0, true},
    {4, 3, 0, false},
    {7, 3, 0, true},
    {8, 3, 0, true},
    {0, 4, 0, false},
    {1, 4, 0, false},
    {2, 4, 0, false},
    {3, 4, 0, false},
    {0, 7, 0, false},
    {1, 7, 0, false},
    {2, 7, 0, false}, // the sample colour mode with BGR bands
    {3, 7, 0, false}, // the sample colour mode with XRGB or CMYK bands
    {4, 7, 0, false},
    {7, 7, 0, true},
    {8, 7, 0, true},
    // Grey-plane mode reads one byte a pixel of the converted row: every format fits.
    {0, 1, 1, true},
    {2, 1, 1, true},
    {7, 1, 1, true},
    {0, 2, 1, true},
    {2, 2, 1, true},
    {0, 3, 1, true},
    {7, 3, 1, true},
    {0, 7, 1, true},
    {2, 7, 1, true},
    {7, 7, 1, true},
    {8, 7, 1, true},
    // ... except XRGB and CMYK pixels, which no converter makes grey there.
    {3, 3, 1, false},
    {4, 3, 1, false},
    {3, 7, 1, false},
    {4, 7, 1, false},
};

int BandPixelBytes(int format)
{
    return format == 0 ? 1 : format <= 2 ? 3 : 4;
}

class BandPixelFormat : public qrtest::LoadedSampleModel, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(BandPixelFormat, IsRefusedBeforeAnyBandOrPrintsInsideTheBand)
{
    const FormatCase &c = GetParam();
    constexpr int kWidth = 40, kRows = 6;
    qrtest::SampleColourRecord record(kWidth, 24, qrtest::SampleModel::kHalftoneType);
    record.init.input_format = c.format;
    record.init.pixel_layout = static_cast<uint16_t>(c.layout);
    record.init.grey_plane_mode = c.grey_plane;
    int made = 0;
    std::unique_ptr<qrtest::TestIntentX> driver;
    try {
        driver = std::make_unique<qrtest::TestIntentX>(&record.init);
    } catch (int code) {
        made = code;
    }
    if (!c.accepted) {
        EXPECT_EQ(-204, made);
        return;
    }
    ASSERT_EQ(0, made);
    ASSERT_EQ(0, driver->StartPage());
    // Exactly the band's bytes; the clip reaches its last pixel.
    const int pixel = BandPixelBytes(c.format);
    std::vector<uint8_t> bits(static_cast<size_t>(kWidth) * kRows * pixel);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 37 % 251);
    tagBANDBMP band{kWidth * pixel, bits.data()};
    tagRECT rect{0, 0, kWidth, kRows};
    tagRECT clip{3, 0, kWidth, kRows};
    EXPECT_EQ(0, driver->BandOut(&clip, &band, nullptr, &rect, nullptr));
    EXPECT_EQ(0, driver->EndPage());
    // Something of the band was printed.
    bool inked = false;
    for (const qrtest::RecordingOutput::Line &line : record.out.lines)
        for (uint8_t b : line.bytes) inked = inked || b != 0;
    EXPECT_TRUE(inked);
}

INSTANTIATE_TEST_SUITE_P(FormatsAndLayouts, BandPixelFormat, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase> &info) {
                             return "Format" + std::to_string(info.param.format) + "Layout" +
                                    std::to_string(info.param.layout) + (info.param.grey_plane ? "GreyPlane" : "");
                         });

struct JobRun {
    int32_t job = 0, page = 0, band = 0, page_end = 0, job_end = 0;
    qrtest::Bytes stream;
};

// One page of the sample colour (or black) mode through the engine API, its band in `src_format`
// pixels.
JobRun PrintColourJob(int src_format, int mode = 0)
{
    constexpr int kWidth = 50, kRows = 8;
    JobRun run;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[mode], R::kResolutions[0], true, &media);
    ps.src_format = src_format;
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kWidth, 240};
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    qrtest::FakeSpool spool;
    HTOLVI3 job = nullptr;
    run.job = qrtest::init_sample_job(&job, &ps, file.path(), spool);
    if (run.job == 0) {
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        run.page = InitPage(job, &ht);
        const int pixel = src_format == 132 ? 8 : src_format == 7 || src_format == 3 ? 4 : 3;
        // Exactly the band's bytes: dark pixels that print.
        std::vector<uint8_t> bits(static_cast<size_t>(kWidth) * kRows * pixel, 0x30);
        tagBANDBMP bmp{kWidth * pixel, bits.data()};
        tagRECT clip{0, 0, kWidth, kRows};
        tagRECT rect{0, 0, kWidth, kRows};
        run.band = BandOut(job, &clip, &bmp, nullptr, &rect, nullptr);
        run.page_end = TerminatePage(job);
        run.job_end = DestroyJob(job);
    }
    qre_resUnLoadFile();
    run.stream = spool.bytes();
    qrtest::clear_time_stamp(run.stream);
    return run;
}

uint64_t Dots(const qrtest::Bytes &stream)
{
    qrtest::DecoderOptions from_stream;
    from_stream.nozzle_pitch = from_stream.dot_step = 0;
    qrtest::StreamDecoder decoder(from_stream);
    EXPECT_TRUE(decoder.decode(stream)) << decoder.error();
    uint64_t n = 0;
    for (const auto &[colour, plane] : decoder.planes()) n += plane.dots;
    return n;
}

// BGR bands on the sample model's colour mode (RGBX layout): the page is refused at its start and
// the band is never read; the same page in RGB, which the job widens to RGBX, prints.
TEST(BandPixelFormatJob, BgrBandsOnTheColourModeAreRefusedBeforeTheyAreRead)
{
    const JobRun bgr = PrintColourJob(2);
    EXPECT_EQ(0, bgr.job);
    EXPECT_EQ(-204, bgr.page);
    EXPECT_NE(0, bgr.band);
    EXPECT_EQ(0, Dots(bgr.stream));
    // Refused the same way every time.
    EXPECT_TRUE(bgr.stream == PrintColourJob(2).stream);

    const JobRun rgb = PrintColourJob(1);
    EXPECT_EQ(0, rgb.job);
    EXPECT_EQ(0, rgb.page);
    EXPECT_EQ(0, rgb.band);
    EXPECT_EQ(0, rgb.page_end);
    EXPECT_EQ(0, rgb.job_end);
    EXPECT_GT(Dots(rgb.stream), 0u);
}

// XRGB and 16-bit CMYK bands on the sample colour mode (RGBX layout, no converter for either):
// refused at the page start, the band never read. On the black mode XRGB has no converter either;
// CMYK is made grey from its black ink and prints.
TEST(BandPixelFormatJob, XrgbAndCmykBandsWithoutAConversionAreRefusedBeforeTheyAreRead)
{
    struct Case {
        int src_format, mode;
        bool refused;
    };
    for (const Case c : {Case{3, 0, true}, Case{132, 0, true}, Case{3, 1, true}, Case{132, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "src_format " << c.src_format << " mode " << c.mode);
        const JobRun run = PrintColourJob(c.src_format, c.mode);
        EXPECT_EQ(0, run.job);
        if (c.refused) {
            EXPECT_EQ(-204, run.page);
            EXPECT_NE(0, run.band);
            EXPECT_EQ(0, Dots(run.stream));
        } else {
            EXPECT_EQ(0, run.page);
            EXPECT_EQ(0, run.band);
            EXPECT_GT(Dots(run.stream), 0u);
        }
    }
}

} // namespace
