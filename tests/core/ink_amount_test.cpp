// The engine API's ink amount of a page, on the sample model with ink weights that make it more
// than 0 (support/sample_model_ink_weights.h), held against the dots of the decoded page: per ink,
// each dot size's count to the nearest thousand (halves up) times the ink's weight for that size,
// summed, times the dot scale squared, over 100,000, truncated.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/band_paths.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_ink_weights.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"

namespace {

using R = qrtest::SampleResource;
using W = qrtest::SampleInkWeights;
using qrtest::SampleBackEnd;

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 256;
constexpr int32_t kBand = 32;

struct InkCase {
    const char *name;
    int mode;     // 0 colour (RGB rows), 1 black (grey rows)
    int halftone; // 3 ordered dither, 6 hybrid error diffusion
    bool flat;    // one flat mid tone instead of the sample chart
};

struct InkRun {
    std::vector<int32_t> results;
    int32_t amount_result = -1;
    std::array<uint32_t, QRELL_MAX_INKS + 1> amounts{}; // one more than the most a call may write
    std::string decode_error;
    // Dots of each printer colour by size (index 1 small, 2 medium, 3 large).
    std::array<std::array<uint64_t, 4>, 256> dots{};
    qrtest::Bytes stream;
};

InkRun PrintPage(const std::string &resource, const InkCase &c)
{
    InkRun run;
    tagMEDIAOPT_8 media{};
    media.version = 8;
    const R::Resolution &res = R::kResolutions[0];
    tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[c.mode], res, SampleBackEnd::raster, &media);
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kWidth, kHeight};
    ps.src_margin = {0, 35};
    const int channels = R::kModes[c.mode].colour ? 3 : 1;
    qrtest::Chart chart = qrtest::sample_chart(kWidth, kHeight, channels);
    // A flat tone (not every ink need take part in it).
    static const uint8_t kFlat[3] = {0x70, 0x50, 0x30};
    if (c.flat)
        for (size_t i = 0; i < chart.pixels.size(); ++i) chart.pixels[i] = kFlat[i % channels];
    qrtest::FakeSpool spool;
    HTOLVI3 job = nullptr;
    run.results.push_back(qrtest::init_sample_job(&job, &ps, resource, spool));
    tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
    // The sample model's page table diffuses for colour correction 90.
    if (c.halftone == 6) ht.color_correction = 90;
    ht.halftone_type = c.halftone;
    run.results.push_back(InitPage(job, &ht));
    const size_t row_bytes = static_cast<size_t>(kWidth) * channels;
    for (int32_t top = 0; top < kHeight; top += kBand) {
        std::vector<uint8_t> bits(chart.pixels.begin() + static_cast<ptrdiff_t>(top * row_bytes),
                                  chart.pixels.begin() + static_cast<ptrdiff_t>((top + kBand) * row_bytes));
        tagBANDBMP bmp{static_cast<int32_t>(row_bytes), bits.data()};
        tagRECT clip{0, 0, kWidth, kBand};
        tagRECT rect{0, top, kWidth, top + kBand};
        run.results.push_back(BandOut(job, &clip, &bmp, nullptr, &rect, nullptr));
    }
    run.results.push_back(TerminatePage(job));
    run.amounts.fill(0xDEADBEEFu);
    run.amount_result = GetInkAmount(job, run.amounts.data());
    run.results.push_back(DestroyJob(job));
    qre_resUnLoadFile();
    run.stream = spool.bytes();

    qrtest::DecoderOptions options;
    options.nozzle_pitch = R::kWeaves[R::weave_of(0, (res.mw_type & QR_MWT_HS) != 0 ? 1 : 0)].passes;
    options.start_position = R::kHeadTopPosition;
    qrtest::StreamDecoder decoder(options);
    if (!decoder.decode(run.stream)) {
        run.decode_error = decoder.error();
        return run;
    }
    for (const auto &[colour, plane] : decoder.planes())
        for (const auto &[y, row] : plane.rows)
            for (const uint8_t dot : row) ++run.dots[colour][dot & 3];
    return run;
}

// The printer colour that plane `p` of a mode prints with.
uint8_t PlaneColour(int mode, int p)
{
    const uint8_t ink = R::kModes[mode].halftone_inks[p];
    for (const R::InkChange &change : R::kInkChange)
        if (change.halftone_ink == ink) return change.printer_code;
    return 0xFF;
}

// Each ink's amount from the decoded page's dots.
TEST(InkAmount, FollowsTheDotsOfThePage)
{
    const qrtest::TempFile file{qrtest::sample_model_ink_weights_resource()};
    const InkCase cases[] = {
        {"colour chart, dither", 0, 3, false}, {"colour chart, error diffusion", 0, 6, false},
        {"colour flat, dither", 0, 3, true},   {"black chart, dither", 1, 3, false},
        {"black flat, dither", 1, 3, true},
    };
    for (const InkCase &c : cases) {
        for (const qrtest::BandPath path : {qrtest::BandPath::kOneThread, qrtest::BandPath::kCores8}) {
            SCOPED_TRACE(std::string(c.name) + ", " + qrtest::band_path_name(path));
            const qrtest::BandPathSettings settings(path);
            const InkRun run = PrintPage(file.path(), c);
            for (const int32_t r : run.results) EXPECT_EQ(0, r);
            ASSERT_EQ(0, run.amount_result);
            ASSERT_EQ("", run.decode_error);
            const int planes = R::kModes[c.mode].planes;
            for (int p = 0; p < planes; ++p) {
                SCOPED_TRACE(testing::Message() << "plane " << p);
                const int16_t(&w)[3] = c.mode == 0 ? W::kColour[p] : W::kBlack;
                const std::array<uint64_t, 4> &d = run.dots[PlaneColour(c.mode, p)];
                const auto thousands = [](uint64_t n) { return (n + 500) / 1000; };
                const uint64_t scale = 1; // the sample model's dot scale
                const uint64_t expected =
                    scale * scale * (thousands(d[1]) * w[0] + thousands(d[2]) * w[1] + thousands(d[3]) * w[2]) / 100000;
                EXPECT_EQ(expected, run.amounts[p]) << "dots " << d[1] << ", " << d[2] << ", " << d[3];
                // The chart takes every ink of the mode.
                if (!c.flat) {
                    EXPECT_NE(0u, run.amounts[p]) << "a page whose amount says nothing";
                }
            }
            // One entry per plane of the mode.
            EXPECT_EQ(0xDEADBEEFu, run.amounts[planes]);
        }
    }
}

} // namespace
