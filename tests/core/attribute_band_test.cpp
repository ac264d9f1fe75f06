// The attribute band a host hands beside a band reaches the band driver with the band's rows: the
// second document types read one attribute byte a pixel from it and refuse every band without it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/prt_mode.h"
#include "core/tolvi.h"
#include "qre_resource.h"
#include "qrell.h"
#include "support/engine_chart.h"
#include "support/fake_band_driver.h"
#include "support/fake_spool.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"

namespace {

using R = qrtest::SampleResource;

class AttributeBand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, qre_resLoadFile(file_.c_str()));
        media_.version = 8;
    }
    void TearDown() override { qre_resUnLoadFile(); }

    // A job on the sample colour mode (RGBX bands of 10 pixels) with its first page started.
    std::unique_ptr<CTolvi> open_page(uint32_t ex_option)
    {
        tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[0], R::kResolutions[0], true, &media_);
        ps.src_paper_size = {2400, 8000};
        ps.src_print_area = {2300, 7800};
        ps.src_print_area_ex = {2350, 7900};
        ps.src_format = 7;
        ps.ex_option |= ex_option;
        auto job = std::make_unique<CTolvi>(0);
        EXPECT_EQ(0, job->InitJob(&ps, &opt_));
        ht_.version = 5;
        ht_.color_correction = 10;
        ht_.halftone_type = 1;
        EXPECT_EQ(job->InitPage(&ht_), 0);
        return job;
    }

    qrtest::TempFile file_{qrtest::sample_model_resource()};
    qrtest::FakeBandDriver band_;
    qrtest::FakeSpool spool_;
    tagMEDIAOPT_8 media_{};
    char rsc_name_[16] = "sample.res";
    char *rsc_files_[1] = {rsc_name_};
    char ht_name_[8] = "ht", mw_name_[8] = "mw";
    tagOPTION opt_{ht_name_, mw_name_, rsc_files_, 1, &qrtest::FakeSpool::spool, spool_.param()};
    tagHTSTRUCT3_5 ht_{};
};

struct Case {
    const char *name;
    int32_t top;         // the band's first row; above the page, the rows above it are cut off
    bool with_attribute; // the host hands an attribute band
    uint32_t ex_option;  // a horizontal flip mirrors the attribute band with the band
};

TEST_F(AttributeBand, TravelsWithTheBandRowsToTheDriver)
{
    const Case cases[] = {
        {"band on the page", 0, true, 0},
        {"band two rows above the page", -2, true, 0},
        {"no attribute band", 0, false, 0},
        {"horizontal flip", 0, true, QR_EXO_FH},
    };
    constexpr int kWidth = 10, kRows = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        band_.bands.clear();
        band_.calls.clear();
        auto job = open_page(c.ex_option);
        // Row y of the band: pixel bytes 10y + x, attribute bytes 100 + 10y + x.
        std::vector<uint8_t> bits(static_cast<size_t>(kWidth) * 4 * kRows), attr(static_cast<size_t>(kWidth) * kRows);
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i / (4 * kWidth) * 10 + i % kWidth);
        for (size_t i = 0; i < attr.size(); ++i) attr[i] = static_cast<uint8_t>(100 + i);
        tagBANDBMP bmp{kWidth * 4, bits.data()};
        tagBANDBMP at{kWidth, attr.data()};
        const tagRECT r{0, c.top, kWidth, c.top + kRows};
        const tagRECT clip{0, 0, kWidth, kRows};
        ASSERT_EQ(job->BandOut(&clip, &bmp, c.with_attribute ? &at : nullptr, &r, nullptr), 0);
        ASSERT_EQ(band_.bands.size(), 1u);
        const std::vector<uint8_t> &got = band_.bands[0].attribute_first_row;
        if (!c.with_attribute) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        // The first row the driver sees is the first row on the page, and so is its attribute row.
        const int first = c.top < 0 ? -c.top : 0;
        std::vector<uint8_t> want(attr.begin() + first * kWidth, attr.begin() + (first + 1) * kWidth);
        EXPECT_EQ(got, want);
        EXPECT_EQ(band_.count("GetFlipHBand(attribute)"), c.ex_option != 0 ? 1 : 0);
    }
}

// Whether the band driver takes a band's attribute plane does not hang on where the band lies: a
// second document type (colour correction 11) on a format without one-byte or four-byte
// attributes (direct inks, 101) refuses every band (-203), and one-byte attributes (BGR) every band
// handed without its attribute band; four-byte ones (RGBX) need none. So too a band whose rows the
// page format cuts: a top margin of 0 on a page of 60 rows at 300 dpi leaves 2 x 60 - 70 = 50 of
// its 600 dpi rasters, 25 rows, and a band of rows 40 to 47 lies past them. That band sends
// nothing where the combination prints (colour correction 2, or RGBX) and is refused where it
// does not, as it is on a page flipped upside down, which keeps its length.
TEST(AttributeBandPlace, EveryBandOfACombinationWithoutAttributesIsRefused)
{
    struct Case {
        const char *name;
        int32_t format, cc;
        int top;        // the band's rows [top, top + 8)
        bool attribute; // an attribute band beside it
        bool fv;
        int32_t want;
    };
    const Case cases[] = {
        {"direct inks, band on the page", 101, 11, 0, false, false, -203},
        {"direct inks, band past the cut", 101, 11, 40, false, false, -203},
        {"direct inks, band past the cut, FV", 101, 11, 40, false, true, -203},
        {"direct inks, band past the cut, attribute band handed", 101, 11, 40, true, false, -203},
        {"direct inks without a second document type", 101, 2, 40, false, false, 0},
        {"BGR without its attribute band, past the cut", 2, 11, 40, false, false, -203},
        {"BGR with its attribute band, past the cut", 2, 11, 40, true, false, 0},
        {"RGBX, past the cut", 7, 11, 40, false, false, 0},
    };
    constexpr int kWidth = 10, kRows = 60, kBand = 8;
    const qrtest::TempFile file{qrtest::sample_model_resource()};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tagMEDIAOPT_8 media{};
        media.version = 8;
        tagPRTSTRUCT3_12 ps =
            qrtest::sample_back_end_struct(R::kModes[1], R::kResolutions[0], qrtest::SampleBackEnd::raster, &media);
        ps.src_format = c.format;
        ps.src_resolution = {300, 300};
        ps.src_paper_size = ps.src_print_area = ps.src_print_area_ex = {kWidth, kRows};
        ps.src_margin = {0, 0};
        if (c.fv) ps.ex_option |= QR_EXO_FV;
        qrtest::FakeSpool spool;
        HTOLVI3 job = nullptr;
        ASSERT_EQ(0, qrtest::init_sample_job(&job, &ps, file.path(), spool));
        tagHTSTRUCT3_5 ht = qrtest::sample_page_record();
        ht.color_correction = c.cc;
        ASSERT_EQ(0, InitPage(job, &ht));
        const int pixel = c.format == 2 ? 3 : c.format == 7 ? 4 : 1;
        std::vector<uint8_t> bits(static_cast<size_t>(kWidth * pixel * kBand), 0), attr(kWidth * kBand, 0);
        tagBANDBMP bmp{kWidth * pixel, bits.data()}, at{kWidth, attr.data()};
        tagRECT clip{0, 0, kWidth, kBand}, rect{0, c.top, kWidth, c.top + kBand};
        EXPECT_EQ(c.want, BandOut(job, &clip, &bmp, c.attribute ? &at : nullptr, &rect, nullptr));
        TerminatePage(job);
        DestroyJob(job);
        qre_resUnLoadFile();
    }
}

} // namespace
