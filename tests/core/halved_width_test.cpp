// A source finer than the printer across the line: two source pixels make one dot, and the
// halftone library takes whole pairs only. A work area with an odd left edge or an odd width (a
// clip, or a page of an odd pixel count) still prints, its dots where its pixels fall, and does so
// on every path of the band driver (one thread, and the choices of 3, 4 and 8 usable cores).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/band_paths.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;
using qrtest::SampleBackEnd;

constexpr int32_t kSource = 1200;
constexpr int32_t kHeight = 8;

struct HalvedCase {
    int resolution;     // index into the model's resolutions (600 dots across)
    int32_t page_width; // source pixels
    int32_t clip_left;  // the band's clip: [clip_left, page_width)
};

struct Printed {
    int32_t band = 0, page_end = 0, job_end = 0;
    int64_t first_dot = INT64_MAX, last_dot = INT64_MIN;
    uint64_t dots = 0;
    std::string decode_error;
    qrtest::Bytes stream;
};

// One black page of one band on the raster back end, decoded: grey, or RGBX with a colour
// correction of its own (10 and 11 bring the attribute plane, which RGBX carries in its X byte).
Printed PrintBlackPage(const std::string &resource, const HalvedCase &c, int32_t format = 0,
                       int32_t colour_correction = 2)
{
    Printed out;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps =
        qrtest::sample_back_end_struct(R::kModes[1], R::kResolutions[c.resolution], SampleBackEnd::raster, &media);
    ps.src_resolution = {kSource, kSource};
    ps.src_paper_size = {c.page_width, kHeight};
    ps.src_print_area = {c.page_width, kHeight};
    ps.src_print_area_ex = {c.page_width, kHeight};
    ps.src_margin = {0, 0};
    ps.src_format = format;
    qrtest::FakeSpool spool;
    HTOLVI3 handle = nullptr;
    EXPECT_EQ(0, qrtest::init_sample_job(&handle, &ps, resource, spool));
    tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
    ht.color_correction = colour_correction;
    EXPECT_EQ(0, InitPage(handle, &ht));
    const int32_t pixel = format == 0 ? 1 : 4;
    std::vector<uint8_t> bits(static_cast<size_t>(c.page_width * pixel) * kHeight, 0x00); // grey 0, RGBX 0 0 0: black
    tagBANDBMP bmp{c.page_width * pixel, bits.data()};
    tagRECT clip{c.clip_left, 0, c.page_width, kHeight};
    tagRECT rect{0, 0, c.page_width, kHeight};
    out.band = BandOut(handle, &clip, &bmp, nullptr, &rect, nullptr);
    out.page_end = TerminatePage(handle);
    out.job_end = DestroyJob(handle);
    qre_resUnLoadFile();
    out.stream = spool.bytes();
    // The job start carries the clock, which moves on between the runs compared.
    qrtest::clear_time_stamp(out.stream);

    qrtest::DecoderOptions options;
    options.nozzle_pitch = options.dot_step = 0;
    options.start_position = R::kHeadTopPosition;
    qrtest::StreamDecoder decoder(options);
    if (!decoder.decode(spool.bytes())) {
        out.decode_error = decoder.error();
        return out;
    }
    for (const auto &[colour, plane] : decoder.planes())
        for (const auto &[y, row] : plane.rows)
            for (size_t x = 0; x < row.size(); ++x)
                if (row[x] != 0) {
                    out.first_dot = std::min(out.first_dot, static_cast<int64_t>(x));
                    out.last_dot = std::max(out.last_dot, static_cast<int64_t>(x));
                    ++out.dots;
                }
    return out;
}

// Source pixel x prints at dot x x 600 / 1200: the first dot is the clip's left edge halved, and
// the last is the one of the last whole pair of the page (an odd last pixel is half a dot, past the
// page's last whole dot). Every path prints the one-thread stream.
// A page every call took, that decodes and holds dots, in the one-thread path's stream on every path
// (`one_thread` keeps that stream: the one-thread path comes first).
void ExpectPrintedAsOneThread(const Printed &p, qrtest::BandPath path, qrtest::Bytes *one_thread)
{
    EXPECT_EQ(0, p.band);
    EXPECT_EQ(0, p.page_end);
    EXPECT_EQ(0, p.job_end);
    EXPECT_EQ("", p.decode_error);
    if (path == qrtest::BandPath::kOneThread)
        *one_thread = p.stream;
    else
        EXPECT_TRUE(p.stream == *one_thread) << "the stream differs from the one-thread stream";
    EXPECT_NE(0u, p.dots);
}

TEST(HalvedWidth, OddEdgesPrintTheirWholeDots)
{
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    const HalvedCase cases[] = {
        {0, 34, 0}, {0, 34, 3}, {0, 35, 0}, {0, 35, 3}, {1, 35, 3}, {1, 34, 5},
    };
    for (const HalvedCase &c : cases) {
        ASSERT_EQ(600, R::kResolutions[c.resolution].x);
        qrtest::Bytes one_thread;
        for (const qrtest::BandPath path : qrtest::kBandPaths) {
            SCOPED_TRACE(testing::Message() << "resolution " << c.resolution << " page " << c.page_width
                                            << " clip from " << c.clip_left << ", " << qrtest::band_path_name(path));
            const qrtest::BandPathSettings settings(path);
            const Printed p = PrintBlackPage(file.path(), c);
            ExpectPrintedAsOneThread(p, path, &one_thread);
            if (p.dots == 0) continue;
            EXPECT_EQ(c.clip_left * 600 / kSource, p.first_dot);
            EXPECT_EQ(c.page_width / 2 - 1, p.last_dot);
        }
    }
}

// At dot scale 2 a column is two source pixels, and it prints only when both lie inside the clip;
// where two columns make a dot the library takes whole pairs of columns, an odd first one with the
// column before it: a clip from source pixel a prints from column ceil(a / 2) made even, and the
// decoder sees one dot position for each pair (four source pixels: 8 positions across 32 pixels).
// The attribute plane of the second document types (colour corrections 10 and 11) changes none of
// that. Every path alike.
TEST(HalvedWidth, SecondDocumentTypeAtDotScale2PrintsNoColumnOutsideTheClip)
{
    const std::string &resource = qrtest::sample_model_file_at_dot_scale(2);
    constexpr int32_t kWidth = 32;
    for (const int32_t cc : {2, 10, 11})
        for (const int32_t clip_left : {0, 1, 2, 3, 5, 6, 7, 11}) {
            const int64_t first_column = ((clip_left + 1) / 2) & ~1;
            qrtest::Bytes one_thread;
            for (const qrtest::BandPath path : qrtest::kBandPaths) {
                SCOPED_TRACE(testing::Message() << "colour correction " << cc << ", clip from " << clip_left << ", "
                                                << qrtest::band_path_name(path));
                const qrtest::BandPathSettings settings(path);
                const Printed p = PrintBlackPage(resource, {0, kWidth, clip_left}, 7, cc);
                ExpectPrintedAsOneThread(p, path, &one_thread);
                EXPECT_EQ(first_column / 2, p.first_dot);
                EXPECT_EQ(kWidth / 4 - 1, p.last_dot);
            }
        }
}

} // namespace
