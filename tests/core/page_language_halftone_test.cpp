// A page whose halftone type the page-language builder has no code for. On the sample model the
// host's "GIS" choice (colour correction 90) makes the page table pick hybrid error diffusion
// (type 6); the printer halftones page-language pages itself and its quality command has no code
// for hybrid error diffusion, so such a page is refused at its start with the engine's generic
// failure, before its quality command or any of the page is sent. The refusal leaves the job usable: its next page with the standard colour correction
// prints, and the raster back end prints the refused choice with hybrid error diffusion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qre_resource.h"
#include "qrell.h"
#include "support/engine_chart.h"
#include "support/fake_spool.h"
#include "support/prcl3_decoder.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_links.h"
#include "support/sample_model_prcl3.h"

namespace {

using R = qrtest::SampleResource;
using qrtest::SampleBackEnd;

constexpr int kWidth = 40, kRows = 16;
constexpr int kGis = 90; // the colour correction the sample page table diffuses
constexpr int kGeneric = -10;

struct JobRun {
    std::vector<int32_t> results; // InitPage of the refused page, then InitPage, BandOut, TerminatePage
    int32_t end = 0;              // DestroyJob
    qrtest::Bytes stream;
};

// Two pages of one job: the first with colour correction `first_cc` (left at its start when that
// fails), the second with colour correction 2 and one band of black pixels.
JobRun PrintJob(SampleBackEnd back_end, int mode, int first_cc)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    tagMEDIAOPT_8 media{};
    media.version = 8;
    tagPRTSTRUCT3_12 ps = qrtest::sample_back_end_struct(R::kModes[mode], R::kResolutions[0], back_end, &media);
    ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kWidth, kRows};
    qrtest::FakeSpool spool;
    HTOLVI3 job = nullptr;
    JobRun run;
    const int32_t started = qrtest::init_sample_job(&job, &ps, file.path(), spool);
    EXPECT_EQ(0, started);
    if (started != 0) {
        qre_resUnLoadFile();
        return run;
    }
    tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
    ht.color_correction = first_cc;
    const int32_t first = InitPage(job, &ht);
    run.results.push_back(first);
    if (first == 0) run.results.push_back(TerminatePage(job));
    ht = qrtest::sample_page_record();
    run.results.push_back(InitPage(job, &ht));
    const int channels = R::kModes[mode].colour ? 3 : 1;
    std::vector<uint8_t> bits(static_cast<size_t>(kWidth) * kRows * channels, 0);
    tagBANDBMP bmp{kWidth * channels, bits.data()};
    tagRECT clip{0, 0, kWidth, kRows}, rect{0, 0, kWidth, kRows};
    run.results.push_back(BandOut(job, &clip, &bmp, nullptr, &rect, nullptr));
    run.results.push_back(TerminatePage(job));
    run.end = DestroyJob(job);
    qre_resUnLoadFile();
    run.stream = spool.bytes();
    return run;
}

struct Case {
    const char *name;
    SampleBackEnd back_end;
    int mode; // 0 colour, 1 black
};

class PageLanguageHalftone : public ::testing::TestWithParam<Case> {};

TEST_P(PageLanguageHalftone, DiffusedPageIsRefusedAtItsStartAndTheJobGoesOn)
{
    const Case &c = GetParam();
    // The sample model's choice is what makes this page diffused.
    bool diffused = false;
    for (const qrtest::SampleModel::ModeHalftone &m : qrtest::SampleModel::kModeHalftones)
        diffused = diffused || (m.colour_correction == kGis && m.halftone_type == 6);
    ASSERT_TRUE(diffused);

    const JobRun run = PrintJob(c.back_end, c.mode, kGis);
    ASSERT_EQ(4u, run.results.size());
    EXPECT_EQ(kGeneric, run.results[0]);
    for (size_t i = 1; i < run.results.size(); ++i) EXPECT_EQ(0, run.results[i]) << "call " << i;
    EXPECT_EQ(0, run.end);

    qrtest::Prcl3Options options;
    options.jpeg8 = &qrtest::DecodeJpeg8;
    qrtest::Prcl3Decoder decoder(options);
    ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
    // One quality command and one page: those of the page that printed.
    EXPECT_EQ(1u, decoder.qualities().size());
    ASSERT_EQ(1u, decoder.pages().size());
    EXPECT_FALSE(decoder.pages()[0].objects.empty());
}

INSTANTIATE_TEST_SUITE_P(BackEnds, PageLanguageHalftone,
                         ::testing::Values(Case{"LosslessColour", SampleBackEnd::page_language_rhv2, 0},
                                           Case{"LosslessBlack", SampleBackEnd::page_language_rhv2, 1},
                                           Case{"JpegColour", SampleBackEnd::page_language_jpeg, 0},
                                           Case{"JpegBlack", SampleBackEnd::page_language_jpeg, 1}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(RasterHalftone, DiffusedPagePrints)
{
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        const JobRun run = PrintJob(SampleBackEnd::raster, mode, kGis);
        ASSERT_EQ(5u, run.results.size());
        for (int32_t r : run.results) EXPECT_EQ(0, r);
        EXPECT_EQ(0, run.end);
    }
}

} // namespace
