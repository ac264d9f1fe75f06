#include "core/tolvi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/debug_callback.h"
#include "core/prt_mode.h"
#include "core/tolvi_buffer.h"
#include "core/tolvi_spooler.h"
#include "qre_resource.h"
#include "qrell.h"
#include "support/fake_band_driver.h"
#include "support/fake_irac.h"
#include "support/fake_spool.h"
#include "support/link_table_writer.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_links.h"

// Allocation failures for the release tests: while armed, the n-th operator new from then on
// throws. Off, it is plain malloc.
namespace {
long g_new_countdown = 0;
} // namespace

void *operator new(std::size_t n)
{
    if (g_new_countdown > 0 && --g_new_countdown == 0) throw std::bad_alloc();
    if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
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
#pragma GCC diagnostic pop

namespace {

using qrtest::FakeBandDriver;
using qrtest::FakeIrac;
using qrtest::FakeSpool;
using R = qrtest::SampleResource;

// The reset decisions sent through the debug callback.
std::vector<int32_t> g_debug_codes;
int32_t RecordDebug(int32_t code, int32_t, void *)
{
    if (code >= DEBUG_RESET_REFUSED && code <= DEBUG_RESET_REBUILT) g_debug_codes.push_back(code);
    return 0;
}

class Tolvi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, qre_resLoadFile(file_.c_str()));
        media_.version = 8;
        ps_ = page_struct(0);
        g_debug_codes.clear();
        _DEBUG_SET_FUNCTION(&RecordDebug);
        irac_.calls.reserve(4096);
        irac_.value_ids.reserve(4096);
        band_.calls.reserve(4096);
        band_.bands.reserve(64);
        band_bits_.reserve(2300 * 4 * 8);
    }
    void TearDown() override
    {
        _DEBUG_SET_FUNCTION(nullptr);
        qre_resUnLoadFile();
    }

    // The colour (0, RGBX input) or black (1) sample mode at 600 x 600 on a page of 2400 x 8000
    // source lines.
    tagPRTSTRUCT3_12 page_struct(int mode)
    {
        tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[mode], R::kResolutions[0], true, &media_);
        ps.src_paper_size = {2400, 8000};
        ps.src_print_area = {2300, 7800};
        ps.src_print_area_ex = {2350, 7900};
        ps.src_margin = {40, 50};
        // RGBX: 3-byte RGB would be widened and stored as RGBX, which makes every reset rebuild.
        if (ps.src_format == 1) ps.src_format = 7;
        return ps;
    }

    std::unique_ptr<CTolvi> open(tagPRTSTRUCT3_12 ps)
    {
        auto job = std::make_unique<CTolvi>(0);
        EXPECT_EQ(0, job->InitJob(&ps, &opt_));
        return job;
    }

    // A job with its first page started (the page record lives in the fixture).
    std::unique_ptr<CTolvi> open_page(tagPRTSTRUCT3_12 ps)
    {
        auto job = open(ps);
        ht_ = page();
        EXPECT_EQ(job->InitPage(&ht_), 0);
        return job;
    }

    tagHTSTRUCT3_5 page()
    {
        tagHTSTRUCT3_5 ht{};
        ht.version = 5;
        ht.color_correction = 2;
        ht.halftone_type = 1;
        return ht;
    }

    // One band of `rows` rows of the page width with 4-byte pixels.
    int band(CTolvi &job, int top, int rows = 8)
    {
        band_bits_.assign(static_cast<size_t>(2300 * 4 * rows), 0x80);
        tagBANDBMP bmp{2300 * 4, band_bits_.data()};
        const tagRECT r{0, top, 2300, top + rows};
        return job.BandOut(&r, &bmp, nullptr, &r, nullptr);
    }

    qrtest::TempFile file_{qrtest::sample_model_resource()};
    FakeIrac irac_;
    FakeBandDriver band_;
    FakeSpool spool_;
    tagMEDIAOPT_8 media_{};
    char rsc_name_[16] = "sample.res";
    char *rsc_files_[1] = {rsc_name_};
    char ht_name_[8] = "ht", mw_name_[8] = "mw";
    tagOPTION opt_{ht_name_, mw_name_, rsc_files_, 1, &FakeSpool::spool, spool_.param()};
    tagPRTSTRUCT3_12 ps_{};
    std::vector<uint8_t> band_bits_;
    tagHTSTRUCT3_5 ht_{};
};

TEST_F(Tolvi, RasterJobSetUp)
{
    ps_.src_format = 1; // 3-byte RGB is widened to RGBX before the band driver
    char hmm[] = "model.hmm";
    ps_.lpszHMM_File = hmm;
    tagPRTSTRUCT3_12 ps = ps_;
    CTolvi job(0);
    ASSERT_EQ(0, job.InitJob(&ps, &opt_));
    EXPECT_TRUE(job.JobOpen());
    EXPECT_FALSE(job.PageLanguage());
    EXPECT_EQ(ps.src_format, 7);
    EXPECT_EQ(job.PrtMode()->prt_struct().src_format, 7);
    EXPECT_STREQ(job.HMMFile(), "model.hmm");
    EXPECT_STREQ(job.ResourceFile(), "sample.res");
    EXPECT_NE(job.HMMFile(), hmm);
    // The sample colour mode keeps dot counts: one 12-byte entry per plane.
    EXPECT_EQ(job.DotArraySize(), 4 * 12);
    EXPECT_TRUE(job.Spooler()->PacketMode() == (job.PrtMode()->prt_info().ex_option_bit[1] != 0));
    // Resolution buffer: print width, two-bit dots of the linked tables, source margin.
    EXPECT_EQ(job.Buffer()->Width(), 2300u);
    EXPECT_EQ(job.Buffer()->Margin(), 40u);
    EXPECT_EQ(job.Buffer()->BitsPerPixel(), 2);
    // The raster engine's job: started once, with the packed key and the page length at 600 lines.
    EXPECT_EQ(irac_.count("StartJob"), 1);
    EXPECT_EQ(irac_.identifier.mode_key & 0xFF, uint32_t(qrtest::SampleModel::kEngineKeyColour));
    EXPECT_EQ(irac_.print_data.page_length, 7800 * 2);
    EXPECT_EQ(irac_.option.head_correction, 0);
    // The caller's copies are not kept by the print-mode model.
    EXPECT_EQ(job.PrtMode()->prt_struct().lpMediaOpt, nullptr);
    EXPECT_EQ(CTolvi(0).InitPage(nullptr), -2);
    EXPECT_EQ(job.InitJob(&ps, &opt_), -2);
}

// Trim information takes the place of the print area and the margin only with T4 or TB: the
// raster engine's page is the trimmed extended area (endless with T4), the engine's left offset
// takes the layout offset after the margin, and the page record carries the layout offsets.
TEST_F(Tolvi, TrimInformationWithT4OrTB)
{
    tagTRIMINFO trim{1, 0, {2100, 4900}, {2200, 5000}, {12, 30}};
    struct Case {
        const char *name;
        uint32_t ex_option;
        bool with_trim;
        int32_t page_length; // printer lines (600 per inch from 300)
        int32_t left_offset; // printer dots
        int32_t trim_x, trim_y;
    } cases[] = {
        {"TB with trim", QR_EXO_TB, true, 5000 * 2, (40 + 12) * 2, 12, 30},
        {"T4 with trim", QR_EXO_T4, true, IRAC_PAGE_LENGTH_ENDLESS, (40 + 12) * 2, 12, 30},
        {"trim without T4 or TB", 0, true, 7800 * 2, 40 * 2, 0, 0},
        {"TB without trim", QR_EXO_TB, false, 7800 * 2, 40 * 2, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        irac_.print_data = {};
        irac_.left_offset = -1;
        tagPRTSTRUCT3_12 ps = ps_;
        ps.ex_option |= c.ex_option;
        ps.lpTrimInfo = c.with_trim ? &trim : nullptr;
        auto job = open_page(ps);
        EXPECT_EQ(irac_.print_data.page_length, c.page_length);
        EXPECT_EQ(irac_.left_offset, c.left_offset);
        EXPECT_EQ(band_.record.trim_x, c.trim_x);
        EXPECT_EQ(band_.record.trim_y, c.trim_y);
        EXPECT_EQ(job->TerminatePage(), 0);
        EXPECT_EQ(job->DestroyJob(), 0);
    }
}

TEST_F(Tolvi, PackedEngineKeyTakesLowBytesAndZeroForAbsentKeys)
{
    EXPECT_EQ(CTolvi::PackedEngineKey(0x101, 2, 3, 4), 0x04030201u);
    EXPECT_EQ(CTolvi::PackedEngineKey(5, -1, -1, -1), 0x05u);
    EXPECT_EQ(CTolvi::PackedEngineKey(-1, 7, -1, 0x1FF), 0xFF0007FFu);
}

TEST_F(Tolvi, HeadInformation)
{
    struct HeadInfo {
        uint16_t count;
        const uint8_t *bytes;
    };
    struct Case {
        uint16_t count;
        std::vector<uint8_t> bytes;
        int result;
        int16_t head_column;
    } cases[] = {
        {2, {1, 0xFE}, 0, -2}, {2, {0, 9}, 0, 0}, {2, {2, 9}, -400, 0},
        {1, {}, -400, 0},      {0, {}, 0, 0},     {1, {1}, -400, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.bytes.size());
        irac_.option = {};
        HeadInfo head{c.count, c.bytes.empty() ? nullptr : c.bytes.data()};
        tagPRTSTRUCT3_12 ps = ps_;
        ps.lpHeadInfo = &head;
        CTolvi job(0);
        EXPECT_EQ(job.InitJob(&ps, &opt_), c.result);
        EXPECT_EQ(job.JobOpen(), c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(irac_.option.head_correction, c.head_column);
        }
    }
}

TEST_F(Tolvi, PageLanguageAndPagePrinterJobsOpenWithoutTheRasterEngine)
{
    for (uint32_t bit : {QR_MWT_L3, QR_MWT_QRC, QR_MWT_L3 | QR_MWT_QRC}) {
        tagPRTSTRUCT3_12 ps = ps_;
        ps.mw_type |= bit;
        CTolvi job(0);
        EXPECT_EQ(job.InitJob(&ps, &opt_), 0);
        EXPECT_TRUE(job.JobOpen());
        // The page-language bit wins when both are set.
        EXPECT_EQ(job.PageLanguage(), (bit & QR_MWT_L3) != 0);
        EXPECT_EQ(job.PagePrinter(), bit == QR_MWT_QRC);
        EXPECT_NE(job.CommandGenerator(), nullptr);
        EXPECT_EQ(job.Output(), nullptr);
        EXPECT_EQ(job.DestroyJob(), 0);
    }
    EXPECT_EQ(irac_.count("StartJob"), 0);
}

// The page-language back end's builder, coding and generator words of the print mode.
TEST_F(Tolvi, PageLanguageSelectionWords)
{
    struct Case {
        int compression, builder, generator, result;
    } cases[] = {
        {-1, -1, -1, 0}, {0, 0, 1, 0},    {1, 1, -1, 0}, {2, 2, -1, 0},
        {3, 0, -1, -10}, {0, 3, -1, -10}, {0, 0, 2, -1}, {0, 0, 0, -1},
    };
    using Set = qrtest::LinkTableSet;
    for (const Case &c : cases) {
        Set set = qrtest::sample_model_links();
        set.chain(29000, {Set::item(29000, c.compression), Set::item(29001, c.builder)});
        set.chain(28500, {Set::item(28500, -1), Set::item(28501, c.generator), Set::item(28502, -1)});
        qre_resUnLoadFile();
        qrtest::LoadedLinkTables tables(set);
        tagPRTSTRUCT3_12 ps = ps_;
        ps.mw_type |= QR_MWT_L3;
        CTolvi job(0);
        EXPECT_EQ(job.InitJob(&ps, &opt_), c.result) << c.compression << " " << c.builder << " " << c.generator;
        EXPECT_EQ(job.JobOpen(), c.result == 0);
        if (c.result == 0) {
            EXPECT_EQ(job.DestroyJob(), 0);
        }
    }
}

TEST_F(Tolvi, EngineStartFailureIsMappedAndLeavesTheJobClosed)
{
    irac_.start_job_result = 7;
    CTolvi job(0);
    tagPRTSTRUCT3_12 ps = ps_;
    EXPECT_EQ(job.InitJob(&ps, &opt_), -2007);
    EXPECT_FALSE(job.JobOpen());
    EXPECT_EQ(job.InitPage(nullptr), -2);
}

// Every method against every state of the job: out of order is -2 and changes nothing.
TEST_F(Tolvi, CallOrder)
{
    tagHTSTRUCT3_5 ht = page();
    unsigned ink[16];
    tagTPINFOSTRUCT end{1, 0};

    CTolvi fresh(0);
    EXPECT_EQ(fresh.InitPage(&ht), -2);
    EXPECT_EQ(band(fresh, 0), -2);
    EXPECT_EQ(fresh.TerminatePage(), -2);
    EXPECT_EQ(fresh.TerminatePageEx(&end), -2);
    EXPECT_EQ(fresh.GetInkAmount(ink), -2);
    EXPECT_EQ(fresh.DestroyJob(), -2);

    auto job = open(ps_);
    EXPECT_EQ(job->InitJob(&ps_, &opt_), -2);
    EXPECT_EQ(band(*job, 0), -2);
    EXPECT_EQ(job->TerminatePage(), -2);
    EXPECT_EQ(job->GetInkAmount(ink), -2); // before the first page

    ASSERT_EQ(job->InitPage(&ht), 0);
    EXPECT_EQ(job->PageCount(), 1);
    EXPECT_EQ(job->InitPage(&ht), -2); // a page is open outside continuous mode
    EXPECT_EQ(job->PageCount(), 1);
    EXPECT_EQ(band(*job, 0), 0);
    EXPECT_EQ(job->TerminatePage(), 0);
    EXPECT_EQ(job->TerminatePage(), -2);
    EXPECT_EQ(band(*job, 8), -2);
    EXPECT_EQ(job->GetInkAmount(ink), 0); // after a page
    ASSERT_EQ(job->DestroyJob(), 0);
    EXPECT_EQ(job->DestroyJob(), -2);
    EXPECT_EQ(job->InitPage(&ht), -2);
    EXPECT_EQ(job->GetInkAmount(ink), -2);
}

TEST_F(Tolvi, FirstPageStartsTheDocumentAndLaterPagesResetTheDriver)
{
    auto job = open(ps_);
    tagHTSTRUCT3_5 ht = page();
    EXPECT_EQ(job->CommandGenerator(), nullptr); // the raster back end makes it on the first page
    const size_t before = spool_.bytes().size();
    ASSERT_EQ(job->InitPage(&ht), 0);
    EXPECT_NE(job->CommandGenerator(), nullptr);
    EXPECT_TRUE(job->DocumentStarted());
    EXPECT_TRUE(job->PageOpen());
    EXPECT_EQ(band_.made, 1);
    EXPECT_EQ(irac_.count("StartPage"), 1);
    EXPECT_EQ(band_.calls, (std::vector<std::string>{"Create", "GetHalftoneColor", "StartPage"}));
    const tagHTINITSTRUCT &rec = job->PageRecord();
    EXPECT_EQ(rec.page, &ht);
    EXPECT_EQ(rec.page_width, 2300);
    EXPECT_EQ(rec.page_length, 7800);
    EXPECT_EQ(rec.buffer, job->Buffer());
    EXPECT_EQ(rec.zrk_dll, job->ZrkDll());
    EXPECT_NE(rec.output, nullptr);
    EXPECT_EQ(rec.spooler, job->Spooler());
    EXPECT_EQ(rec.command_generator, job->CommandGenerator());
    EXPECT_EQ(rec.resource_file, job->ResourceFile());
    EXPECT_EQ(rec.lines_per_call, 2);
    EXPECT_EQ(rec.raster_lines, 2);
    EXPECT_EQ(rec.engine_key & 0xFF, uint32_t(qrtest::SampleModel::kEngineKeyColour));
    for (int i = 4; i < HTINIT_DUTY_ENTRIES; ++i) EXPECT_EQ(rec.duty[i], 1024);
    EXPECT_EQ(rec.border_flags, 0); // the sample mode has no border margins
    ASSERT_EQ(job->TerminatePage(), 0);
    EXPECT_GT(spool_.bytes().size(), before);

    band_.calls.clear();
    ASSERT_EQ(job->InitPage(&ht), 0);
    EXPECT_EQ(band_.made, 1);
    EXPECT_EQ(band_.calls, (std::vector<std::string>{"ResetPage", "GetHalftoneColor", "StartPage"}));

    // A driver that answers 0 to the reset is replaced.
    ASSERT_EQ(job->TerminatePage(), 0);
    band_.reset_page_result = 0;
    ASSERT_EQ(job->InitPage(&ht), 0);
    EXPECT_EQ(band_.made, 2);
    EXPECT_EQ(band_.deleted, 1);
    ASSERT_EQ(job->TerminatePage(), 0);
    ASSERT_EQ(job->DestroyJob(), 0);
    EXPECT_EQ(band_.deleted, 2);
    EXPECT_EQ(irac_.count("EndJob"), 1);
}

TEST_F(Tolvi, BadRasterGeneratorWordFailsTheFirstPage)
{
    auto job = open(ps_);
    job->PrtMode()->prt_info().prcl2_class = 3;
    tagHTSTRUCT3_5 ht = page();
    EXPECT_EQ(job->InitPage(&ht), -1);
    EXPECT_FALSE(job->DocumentStarted());
    EXPECT_EQ(job->CommandGenerator(), nullptr);
    EXPECT_EQ(band_.made, 0);
}

// The blank end of a page in empty-band mode can fail like any band: its failure is the page
// end's result, and the page is closed all the same.
TEST_F(Tolvi, FailedBlankPageEndIsReturned)
{
    MPHX_PARAMS mphx{};
    mphx.highlight_point = 1;
    for (uint32_t back_end : {0u, QR_MWT_L3}) {
        tagPRTSTRUCT3_12 ps = ps_;
        ps.mw_type |= back_end;
        auto job = open(ps);
        tagHTSTRUCT3_5 ht = page();
        ht.lpMPHX_params = &mphx;
        ASSERT_EQ(job->InitPage(&ht), 0);
        ASSERT_EQ(job->EmptyBandMode(), 1);
        band_.empty_page_result = -203;
        EXPECT_EQ(job->TerminatePage(), -203);
        EXPECT_FALSE(job->PageOpen());
        EXPECT_EQ(band_.count("EndPage"), 1 + (back_end != 0 ? 1 : 0));
        band_.empty_page_result = 0;
        EXPECT_EQ(job->DestroyJob(), 0);
    }
}

TEST_F(Tolvi, PageOverridesAreWrittenBack)
{
    struct Case {
        int16_t ht_override, cc_override, page_cc, page_ht;
        int cc, ht;
    } cases[] = {
        {-1, -1, -1, -1, 2, 1},
        {3, -1, -1, -1, 2, 3},
        {-1, 5, 9, 4, 5, 1},
        {3, 6, -1, 4, 6, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ht_override << " " << c.cc_override);
        auto job = open(ps_);
        tagPRTINFOSTRUCT &info = job->PrtMode()->prt_info();
        info.halftone_type_override = c.ht_override;
        info.colour_correction_override = c.cc_override;
        info.page_colour_correction = c.page_cc;
        info.page_halftone_type = c.page_ht;
        tagHTSTRUCT3_5 ht = page();
        // The page values are read again from the tables at each page; the sample model has none.
        ASSERT_EQ(job->InitPage(&ht), 0);
        EXPECT_EQ(ht.color_correction, c.cc);
        EXPECT_EQ(ht.halftone_type, c.ht);
    }
}

TEST_F(Tolvi, GreyPlaneModeRefusesTheAttributeCorrections)
{
    for (int cc : {10, 11, 9}) {
        auto job = open(ps_);
        job->PrtMode()->prt_info().ex_option_bit[18] = 1; // black on colour: the grey plane
        tagHTSTRUCT3_5 ht = page();
        ht.color_correction = cc;
        EXPECT_EQ(job->InitPage(&ht), cc == 9 ? 0 : -1) << cc;
        EXPECT_EQ(job->PageRecord().grey_plane_mode, 1);
    }
}

TEST_F(Tolvi, BandDriverFailuresAtPageStart)
{
    struct Case {
        int code;
        bool text;
        int result;
    } cases[] = {{-205, false, -205}, {0, true, -10}};
    for (const Case &c : cases) {
        band_.throw_code = c.code != 0 ? c.code : 1;
        band_.throw_text = c.text;
        auto job = open(ps_);
        tagHTSTRUCT3_5 ht = page();
        EXPECT_EQ(job->InitPage(&ht), c.result);
        EXPECT_FALSE(job->PageOpen());
        EXPECT_EQ(job->BandDriver(), nullptr);
    }
    band_.throw_code = 0;
    band_.colour_result = -3005; // the engine's page start takes the driver's halftone colours
    auto job = open(ps_);
    tagHTSTRUCT3_5 ht = page();
    EXPECT_EQ(job->InitPage(&ht), -3005);
    EXPECT_FALSE(job->PageOpen());
}

TEST_F(Tolvi, EmptyClipIsIgnored)
{
    auto job = open_page(ps_);
    uint8_t bits[16] = {};
    tagBANDBMP bmp{16, bits};
    const tagRECT r{0, 0, 4, 4};
    for (tagRECT clip : {tagRECT{0, 0, 0, 0}, tagRECT{3, 0, 3, 4}, tagRECT{2, 5, 0, 0}}) {
        EXPECT_EQ(job->BandOut(&clip, &bmp, nullptr, &r, nullptr), 0);
    }
    EXPECT_EQ(band_.count("BandOut"), 0);
    band_.band_result = -203;
    EXPECT_EQ(band(*job, 0), -203);
    EXPECT_EQ(job->Result(), -203);
}

TEST_F(Tolvi, RgbBandsReachTheDriverAsRgbx)
{
    tagPRTSTRUCT3_12 ps = ps_;
    ps.src_format = 1;
    auto job = open_page(ps);
    uint8_t bits[2 * 9] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    tagBANDBMP bmp{9, bits};
    const tagRECT r{0, 0, 3, 2};
    ASSERT_EQ(job->BandOut(&r, &bmp, nullptr, &r, nullptr), 0);
    ASSERT_EQ(band_.bands.size(), 1u);
    EXPECT_EQ(band_.bands[0].width_bytes, 12);
    EXPECT_EQ(band_.bands[0].first_row, (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}));
}

TEST_F(Tolvi, HorizontalFlipMirrorsTheClipBeforeTheDriver)
{
    tagPRTSTRUCT3_12 ps = ps_;
    ps.ex_option |= QR_EXO_FH;
    auto job = open_page(ps);
    uint8_t bits[40] = {};
    tagBANDBMP bmp{40, bits};
    const tagRECT r{0, 0, 10, 1};
    const tagRECT clip{2, 0, 5, 1};
    ASSERT_EQ(job->BandOut(&clip, &bmp, nullptr, &r, nullptr), 0);
    ASSERT_EQ(band_.bands.size(), 1u);
    EXPECT_EQ(band_.bands[0].clip.left, 5);
    EXPECT_EQ(band_.bands[0].clip.right, 8);
}

// Three pages of paper length 8000 lines feed 24000 lines; 1000 lines at 600 lines per inch are
// 42 mm of document.
TEST_F(Tolvi, FedAndDocumentLength)
{
    auto job = open(ps_);
    tagHTSTRUCT3_5 ht = page();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(job->InitPage(&ht), 0);
        ASSERT_EQ(job->TerminatePage(), 0);
    }
    EXPECT_EQ(job->FedLength(), 24000u);
    EXPECT_EQ(job->DocumentLength(), 24000 * 254 / 3000);

    tagPRTSTRUCT3_12 ps = ps_;
    ps.src_resolution = {600, 600};
    ps.src_paper_size.y = 1000;
    auto short_job = open(ps);
    ASSERT_EQ(short_job->InitPage(&ht), 0);
    ASSERT_EQ(short_job->TerminatePage(), 0);
    EXPECT_EQ(short_job->FedLength(), 1000u);
    EXPECT_EQ(short_job->DocumentLength(), 42);
    ASSERT_EQ(short_job->DestroyJob(), 0);
}

TEST_F(Tolvi, InkAmountFormula)
{
    struct Case {
        int16_t dot_scale;
        tagSMLDATA dots;
        int32_t weights[3];
        unsigned expected;
    } cases[] = {
        {2, {10, 0, 0}, {5000, 0, 0}, 2},
        {1, {100, 200, 300}, {1000, 2000, 3000}, 14},
        {1, {99999, 0, 0}, {1, 0, 0}, 0},
        {3, {0, 7, 0}, {0, 100000, 0}, 63},
        {1, {0, 0, 4000000000u}, {0, 0, 2000000}, 80000000000ull % 4294967296ull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.expected);
        auto job = open(ps_);
        tagPRTINFOSTRUCT &info = job->PrtMode()->prt_info();
        info.dot_scale = c.dot_scale;
        for (int p = 0; p < 4; ++p) std::memcpy(info.ink_weight[p], c.weights, sizeof c.weights);
        band_.dots.assign(4, c.dots);
        tagHTSTRUCT3_5 ht = page();
        ASSERT_EQ(job->InitPage(&ht), 0);
        unsigned out[17];
        std::fill(std::begin(out), std::end(out), 0xDEADBEEFu);
        ASSERT_EQ(job->GetInkAmount(out), 0);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(out[p], c.expected);
        EXPECT_EQ(out[4], 0xDEADBEEFu); // exactly one entry per plane
    }
}

// A calibration request leaves the printer's name and calibration directory for later jobs, which
// name the printer's files with them ("<directory>/<name>.HC1" holds its correction ids). The host
// may reuse or free its texts once the request has returned.
class CalibNames : public Tolvi {
protected:
    void SetUp() override
    {
        Tolvi::SetUp();
        char pattern[] = "/tmp/qr_names_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        std::filesystem::create_directory(dir_ / "calib");
        std::ofstream(dir_ / "isvtool_usb") << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(dir_ / "isvtool_usb", std::filesystem::perms::owner_all);
        std::ofstream(dir_ / "calib" / "PRN7.HC1", std::ios::binary)
            .write(reinterpret_cast<const char *>(ids_.data()), static_cast<std::streamsize>(ids_.size()));
    }
    // The names stay those of the request (a directory that is gone): they belong to the library.
    void TearDown() override
    {
        std::filesystem::remove_all(dir_);
        Tolvi::TearDown();
    }

    // The request, with the names in blocks of the host's own.
    void Request(char **printer, char **directory)
    {
        *printer = strdup("PRN7");
        *directory = strdup((dir_ / "calib").c_str());
        std::string tools = dir_.string();
        tag_CalibDataReq_1 request{1, tools.data(), 0, *printer, *directory};
        ASSERT_EQ(0, GetCalibData(&request));
    }

    // Two jobs after the request each read the printer's correction ids.
    void ExpectJobsReadTheIds()
    {
        for (int j = 0; j < 2; ++j) {
            SCOPED_TRACE(testing::Message() << "job " << j);
            auto job = open_page(ps_);
            const auto *ids = static_cast<const uint8_t *>(job->PageRecord().cid_calibration);
            ASSERT_NE(nullptr, ids);
            EXPECT_EQ(0, std::memcmp(ids, ids_.data(), ids_.size()));
            ASSERT_EQ(0, job->TerminatePage());
            ASSERT_EQ(0, job->DestroyJob());
        }
    }

    std::filesystem::path dir_;
    const std::vector<uint8_t> ids_{0x43, 0x49, 0x44, 0x07, 0x00, 0x01, 0x02, 0x03};
};

TEST_F(CalibNames, KeptWhenTheHostOverwritesItsTexts)
{
    char *printer = nullptr, *directory = nullptr;
    Request(&printer, &directory);
    // Names of the same lengths that name no file.
    std::memset(printer, 'Q', std::strlen(printer));
    std::memset(directory + 1, 'Q', std::strlen(directory) - 1);
    ExpectJobsReadTheIds();
    std::free(printer);
    std::free(directory);
}

TEST_F(CalibNames, KeptWhenTheHostFreesItsTexts)
{
    char *printer = nullptr, *directory = nullptr;
    Request(&printer, &directory);
    std::free(printer);
    std::free(directory);
    ExpectJobsReadTheIds();
}

TEST_F(Tolvi, DotCountsAccumulatePerPageAndJob)
{
    auto job = open(ps_);
    band_.dots.assign(4, tagSMLDATA{10, 20, 30});
    tagHTSTRUCT3_5 ht = page();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(job->InitPage(&ht), 0);
        ASSERT_EQ(job->TerminatePage(), 0);
    }
    EXPECT_EQ(job->JobDots()[3].large, 60u);
    EXPECT_EQ(job->PageDots()[3].large, 30u); // zeroed at each page start
}

TEST_F(Tolvi, AbortedPageAbandonsTheEngineJob)
{
    auto job = open(ps_);
    tagHTSTRUCT3_5 ht = page();
    ASSERT_EQ(job->InitPage(&ht), 0);
    tagTPINFOSTRUCT end{1, 1};
    EXPECT_EQ(job->TerminatePageEx(&end), 0);
    EXPECT_EQ(irac_.count("AbortJob"), 1);
    EXPECT_EQ(irac_.count("EndPage"), 0);
    // Later pages of the job meet the engine without a job.
    EXPECT_NE(job->InitPage(&ht), 0);
}

TEST_F(Tolvi, ContinuousPagesShareOnePageAndTheClosingBandEndsIt)
{
    tagPRTSTRUCT3_12 ps = ps_;
    ps.ex_option |= QR_EXO_BR;
    auto job = open(ps);
    tagPRTINFOSTRUCT &info = job->PrtMode()->prt_info();
    ASSERT_TRUE(info.ex_option_bit[0]);
    tagHTSTRUCT3_5 ht = page();
    ASSERT_EQ(job->InitPage(&ht), 0);
    EXPECT_TRUE(job->Continuous());
    EXPECT_EQ(job->TerminatePage(), 0);
    EXPECT_TRUE(job->PageOpen());
    EXPECT_EQ(band_.count("EmptyPageEndOut(1)"), 1);
    info.page_length_extra_next = 100;
    ASSERT_EQ(job->InitPage(&ht), 0);
    EXPECT_EQ(band_.made, 1);
    EXPECT_EQ(band_.page_lengths, (std::vector<int>{7900}));
    EXPECT_EQ(job->PageCount(), 2);

    ASSERT_EQ(job->DestroyJob(), 0);
    EXPECT_EQ(band_.count("EndPage"), 1); // the continuous page ends with the job
    EXPECT_EQ(irac_.count("EndPage"), 1);
}

// Empty-band mode (a page with a monochrome-photo highlight point) on a continuous job: every
// band first flushes the blank rows held back from the page before (as a page that goes on), a
// page end holds its blank rest back, and the job's end, which ends the last page, flushes it as
// an ended page when BS is clear, as a continuing one when BS is set; with SP the job's end leaves
// it.
TEST_F(Tolvi, ContinuousEmptyBandModeFlushesBeforeEveryBandAndAtTheEnd)
{
    struct Case {
        const char *name;
        uint32_t cleared, added;
        std::vector<std::string> end_calls; // from DestroyJob on
    } cases[] = {
        {"BS set", 0, 0, {"EmptyPageEndFlush(0)", "EndPage"}},
        {"BS clear", QR_EXO_BS, 0, {"EmptyPageEndFlush(1)", "EndPage"}},
        {"SP set", 0, QR_EXO_SP, {"EndPage"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        band_.calls.clear();
        tagPRTSTRUCT3_12 ps = ps_;
        ps.ex_option = (ps.ex_option & ~c.cleared) | c.added | QR_EXO_BR;
        auto job = open(ps);
        MPHX_PARAMS mphx{1, 0, 0, 0, 0, 0, 0, 0, 0, 200};
        tagHTSTRUCT3_5 ht = page();
        ht.lpMPHX_params = &mphx;
        ASSERT_EQ(job->InitPage(&ht), 0);
        EXPECT_EQ(band_.record.empty_band_mode, 1);
        ASSERT_EQ(band(*job, 0), 0);
        ASSERT_EQ(job->TerminatePage(), 0);
        ASSERT_EQ(job->InitPage(&ht), 0);
        ASSERT_EQ(band(*job, 8), 0);
        const size_t ended_at = band_.calls.size();
        ASSERT_EQ(job->DestroyJob(), 0);
        std::vector<std::string> pages(band_.calls.begin(), band_.calls.begin() + static_cast<ptrdiff_t>(ended_at));
        std::erase_if(pages, [](const std::string &k) { return k.rfind("Empty", 0) != 0 && k != "BandOut"; });
        EXPECT_EQ(pages, (std::vector<std::string>{"EmptyPageEndFlush(0)", "BandOut", "EmptyPageEndOut(1)",
                                                   "EmptyPageEndFlush(0)", "BandOut"}));
        std::vector<std::string> end(band_.calls.begin() + static_cast<ptrdiff_t>(ended_at), band_.calls.end());
        std::erase_if(end, [](const std::string &k) { return k.rfind("Empty", 0) != 0 && k != "EndPage"; });
        EXPECT_EQ(end, c.end_calls);
    }
}

// The closing band: 8 rows of w + 2c pixels, blank but for a mark at pixel c (and c + 1 at 600 dpi
// and above), sent past the RGB widening because it is built in the widened layout.
TEST_F(Tolvi, ClosingBand)
{
    struct Case {
        int src_format;
        int resolution_x;
        std::vector<int> marked; // pixels whose component 2 is 0
    } cases[] = {{1, 300, {16}}, {7, 600, {16, 17}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.src_format);
        band_.bands.clear();
        tagPRTSTRUCT3_12 ps = ps_;
        ps.ex_option |= QR_EXO_BR;
        ps.src_format = c.src_format;
        ps.src_resolution.x = c.resolution_x;
        auto job = open(ps);
        tagPRTINFOSTRUCT &info = job->PrtMode()->prt_info();
        info.closing_band = 1;
        info.page_length_extra = 30;
        job->SetTopMarginPendingForTests(1);
        tagHTSTRUCT3_5 ht = page();
        ASSERT_EQ(job->InitPage(&ht), 0);
        std::vector<uint8_t> bits(2300 * 4 * 8, 0x80);
        tagBANDBMP bmp{2300 * 4, bits.data()};
        const tagRECT r{0, 0, 2300, 8};
        tagOSDEP3 extra{};
        extra.ImageFrameSize = 16;
        ASSERT_EQ(job->BandOut(&r, &bmp, nullptr, &r, &extra), 0);
        ASSERT_EQ(band_.bands.size(), 1u);
        EXPECT_EQ(band_.bands[0].rect.top, 30); // moved down by the page's extra length
        ASSERT_EQ(job->DestroyJob(), 0);

        ASSERT_EQ(band_.bands.size(), 2u);
        const FakeBandDriver::Band &b = band_.bands[1];
        const int w = 2300, pixels = w + 32;
        EXPECT_EQ(b.width_bytes, pixels * 4);
        EXPECT_EQ(b.clip.left, 16);
        EXPECT_EQ(b.clip.top, 0);
        EXPECT_EQ(b.clip.right, w + 16);
        EXPECT_EQ(b.clip.bottom, 8);
        EXPECT_EQ(b.rect.left, 0);
        EXPECT_EQ(b.rect.top, 16);
        EXPECT_EQ(b.rect.right, pixels);
        EXPECT_EQ(b.rect.bottom, 24);
        EXPECT_TRUE(b.with_extra);
        EXPECT_EQ(b.frame, 16u);
        std::vector<uint8_t> expected(static_cast<size_t>(pixels * 4), 0xFF);
        for (int p : c.marked) expected[static_cast<size_t>(p * 4 + 2)] = 0;
        EXPECT_EQ(b.first_row, expected);
    }
}

// A frame offset from the caller that no band record can hold is refused, never wrapped.
TEST_F(Tolvi, ClosingBandOfAHugeFrameIsRefused)
{
    tagPRTSTRUCT3_12 ps = ps_;
    ps.ex_option |= QR_EXO_BR;
    auto job = open(ps);
    job->PrtMode()->prt_info().closing_band = 1;
    job->SetTopMarginPendingForTests(1);
    tagHTSTRUCT3_5 ht = page();
    ASSERT_EQ(job->InitPage(&ht), 0);
    uint8_t bits[4] = {};
    tagBANDBMP bmp{4, bits};
    const tagRECT r{0, 0, 1, 1};
    tagOSDEP3 extra{};
    extra.ImageFrameSize = 0x7FFFFFF0u;
    ASSERT_EQ(job->BandOut(&r, &bmp, nullptr, &r, &extra), 0);
    EXPECT_EQ(job->DestroyJob(), -10);
    EXPECT_EQ(band_.bands.size(), 1u);
}

// Source 300 dpi to printer 600 dpi doubles both ways; the extended print area is 50 dots narrower
// than the paper, so the horizontal margins move by -25 before the conversion.
TEST_F(Tolvi, BorderInfo)
{
    tagTRIMINFO trim{1, 0, {2300, 7800}, {2350, 7950}, {0, 0}};
    struct Case {
        bool t4, tb, with_trim;
        tagRECT in, out;
        int flags;
    } cases[] = {
        {false, false, false, {100, 10, 200, 20}, {-1, -1, -1, -1}, 0},
        {true, true, false, {0, 0, 0, 0}, {-1, -1, -1, -1}, 0},
        {false, true, false, {100, 10, 200, 20}, {150, -1, 350, -1}, 3},
        // d = 35 at 300 lines: top 2 x (10 + 35), bottom 2 x (20 + 7900 - 8000 - 35)
        {true, false, false, {100, 10, 200, 20}, {150, 90, 350, -230}, 15},
        // with trim information its extended area stands for the print area: 2 x (20 + 7950 - 8000 - 35)
        {true, false, true, {100, 10, 200, 20}, {150, 90, 350, -130}, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.t4 << c.tb << c.with_trim);
        tagPRTSTRUCT3_12 ps = ps_;
        if (c.with_trim) ps.lpTrimInfo = &trim;
        auto job = open(ps);
        tagPRTINFOSTRUCT &info = job->PrtMode()->prt_info();
        info.ex_option_bit[16] = c.t4;
        info.ex_option_bit[10] = c.tb;
        tagRECT out{};
        int flags = -7;
        job->SetBorderInfo(&c.in, &out, &flags);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(out.left, c.out.left);
        EXPECT_EQ(out.top, c.out.top);
        EXPECT_EQ(out.right, c.out.right);
        EXPECT_EQ(out.bottom, c.out.bottom);
    }
}

TEST_F(Tolvi, ResetJobReusesAnEqualJob)
{
    auto job = open(ps_);
    tagHTSTRUCT3_5 ht = page();
    ASSERT_EQ(job->InitPage(&ht), 0);
    ASSERT_EQ(job->TerminatePage(), 0);
    const size_t sent = spool_.bytes().size();
    CTolviSpooler *spooler = job->Spooler();
    tagPRTSTRUCT3_12 same = ps_;
    EXPECT_EQ(job->ResetJob(&same, &opt_), 0);
    EXPECT_EQ(g_debug_codes, (std::vector<int32_t>{DEBUG_RESET_REUSED}));
    EXPECT_EQ(job->Spooler(), spooler);
    EXPECT_EQ(spool_.bytes().size(), sent);
    EXPECT_EQ(irac_.count("StartJob"), 1);
    EXPECT_EQ(job->PageCount(), 1);

    // quality_type alone rebuilds: the document ends and a new job starts on the same object.
    g_debug_codes.clear();
    tagPRTSTRUCT3_12 other = ps_;
    other.quality_type = 1;
    EXPECT_EQ(job->ResetJob(&other, &opt_), 0);
    EXPECT_EQ(g_debug_codes, (std::vector<int32_t>{DEBUG_RESET_REBUILT}));
    EXPECT_EQ(irac_.count("EndJob"), 1);
    EXPECT_EQ(irac_.count("StartJob"), 2);
    EXPECT_TRUE(job->JobOpen());
    EXPECT_FALSE(job->DocumentStarted());
    EXPECT_EQ(job->PageCount(), 0);
    EXPECT_GT(spool_.bytes().size(), sent); // the document end of the first job
}

// A job whose stream refused a write keeps the failure: its page ends report it, and a reset with
// an equal record does not carry the job on but ends it with the failure.
TEST_F(Tolvi, AJobWithARefusedWriteReportsItAtItsEndsAndIsNotReused)
{
    auto job = open(ps_);
    tagHTSTRUCT3_5 ht = page();
    ASSERT_EQ(job->InitPage(&ht), 0);
    spool_.fail_call_at(1);
    EXPECT_NE(job->TerminatePage(), 0);
    ASSERT_EQ(job->InitPage(&ht), 0);
    EXPECT_EQ(job->TerminatePage(), -15); // the page itself went out whole
    tagPRTSTRUCT3_12 same = ps_;
    EXPECT_EQ(job->ResetJob(&same, &opt_), -15);
    EXPECT_FALSE(job->JobOpen());
}

// Each field of the compare list rebuilds the job when it changes; names, job id and the HDD
// options of the job information do not.
TEST_F(Tolvi, ResetJobCompareList)
{
    tagTRIMINFO trim{1, 0, {100, 200}, {110, 210}, {5, 6}};
    tagJOBDATA_6 jobdata{};
    jobdata.version = 6;
    uint8_t inks[3] = {1, 2, 3};
    jobdata.lpInkSetData = inks;
    jobdata.NumInkSetData = 3;
    char owner[] = "owner", media_info[] = "glossy";
    jobdata.lpszOwnerName = owner;
    jobdata.OwnerNameSize = 5;
    jobdata.lpszMediaInfo = media_info;
    jobdata.MediaInfoSize = 6;
    tagCUTCMD cut{1, 1, 0, 0};
    int remote = 0;

    struct Case {
        const char *name;
        void (*change)(tagPRTSTRUCT3_12 &, tagMEDIAOPT_8 &, tagJOBDATA_6 &);
        bool rebuilt;
    } cases[] = {
        {"nothing", [](tagPRTSTRUCT3_12 &, tagMEDIAOPT_8 &, tagJOBDATA_6 &) {}, false},
        {"paper size", [](tagPRTSTRUCT3_12 &p, tagMEDIAOPT_8 &, tagJOBDATA_6 &) { p.src_paper_size.y++; }, true},
        {"print area ex", [](tagPRTSTRUCT3_12 &p, tagMEDIAOPT_8 &, tagJOBDATA_6 &) { p.src_print_area_ex.x++; }, true},
        {"margin", [](tagPRTSTRUCT3_12 &p, tagMEDIAOPT_8 &, tagJOBDATA_6 &) { p.src_margin.y++; }, true},
        {"copies", [](tagPRTSTRUCT3_12 &p, tagMEDIAOPT_8 &, tagJOBDATA_6 &) { p.num_copy++; }, true},
        {"out tray", [](tagPRTSTRUCT3_12 &p, tagMEDIAOPT_8 &, tagJOBDATA_6 &) { p.out_tray_ID++; }, true},
        {"trim", [](tagPRTSTRUCT3_12 &p, tagMEDIAOPT_8 &, tagJOBDATA_6 &) { p.lpTrimInfo->layout_offset.y++; }, true},
        {"no trim", [](tagPRTSTRUCT3_12 &p, tagMEDIAOPT_8 &, tagJOBDATA_6 &) { p.lpTrimInfo = nullptr; }, true},
        {"media duty", [](tagPRTSTRUCT3_12 &, tagMEDIAOPT_8 &m, tagJOBDATA_6 &) { m.multi_duty[15] = 9; }, true},
        {"media reserved", [](tagPRTSTRUCT3_12 &, tagMEDIAOPT_8 &m, tagJOBDATA_6 &) { m.reserved[1] = 9; }, false},
        {"ink set", [](tagPRTSTRUCT3_12 &, tagMEDIAOPT_8 &, tagJOBDATA_6 &j) { j.NumInkSetData = 2; }, true},
        {"media info",
         [](tagPRTSTRUCT3_12 &, tagMEDIAOPT_8 &, tagJOBDATA_6 &j) {
             static char matte[] = "matte!";
             j.lpszMediaInfo = matte;
         },
         true},
        {"error check", [](tagPRTSTRUCT3_12 &, tagMEDIAOPT_8 &, tagJOBDATA_6 &j) { j.DisablePrinterErrorCheck = 1; },
         true},
        {"owner",
         [](tagPRTSTRUCT3_12 &, tagMEDIAOPT_8 &, tagJOBDATA_6 &j) {
             static char other[] = "other";
             j.lpszOwnerName = other;
             j.dwJobID = 77;
         },
         false},
        {"quality", [](tagPRTSTRUCT3_12 &p, tagMEDIAOPT_8 &, tagJOBDATA_6 &) { p.quality_type = 3; }, true},
    };
    // A print structure with its own copies of the three records.
    struct Records {
        tagPRTSTRUCT3_12 ps;
        tagMEDIAOPT_8 media;
        tagJOBDATA_6 jd;
        tagTRIMINFO tr;
        Records(const tagPRTSTRUCT3_12 &p, const tagMEDIAOPT_8 &m, const tagJOBDATA_6 &j, const tagTRIMINFO &t)
            : ps(p),
              media(m),
              jd(j),
              tr(t)
        {
            ps.lpMediaOpt = &media;
            ps.lpJobData = &jd;
            ps.lpTrimInfo = &tr;
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Records first(ps_, media_, jobdata, trim);
        auto job = open(first.ps);
        Records second(first.ps, first.media, first.jd, first.tr);
        tagPRTSTRUCT3_12 &next = second.ps;
        c.change(next, second.media, second.jd);
        EXPECT_EQ(job->IsEnableInstanceCache(&next), c.rebuilt ? 1 : 2);
    }

    // Remote commands or a cut record on either side always rebuild.
    for (int side = 0; side < 4; ++side) {
        tagPRTSTRUCT3_12 ps = ps_;
        if (side == 0) ps.lpCutCmdData = &cut;
        if (side == 1) ps.lpRemoteCmd = &remote;
        auto job = open(ps);
        tagPRTSTRUCT3_12 next = ps_;
        if (side == 2) next.lpCutCmdData = &cut;
        if (side == 3) next.lpRemoteCmd = &remote;
        EXPECT_EQ(job->IsEnableInstanceCache(&next), 1) << side;
    }
}

// With 3-byte RGB input the stored source format is the widened one, so the same host structure
// always rebuilds.
TEST_F(Tolvi, ResetJobWithRgbInputAlwaysRebuilds)
{
    tagPRTSTRUCT3_12 ps = ps_;
    ps.src_format = 1;
    auto job = open(ps);
    tagPRTSTRUCT3_12 same = ps_;
    same.src_format = 1;
    EXPECT_EQ(job->IsEnableInstanceCache(&same), 1);
}

TEST_F(Tolvi, JobInformationIsCopiedNoFurtherThanItsStatedSize)
{
    tagJOBDATA_6 jd{};
    jd.version = 6;
    char owner[4] = {'a', 'b', 'c', 'd'}; // not terminated: the size is the only bound
    jd.lpszOwnerName = owner;
    jd.OwnerNameSize = 3;
    char doc[] = "report";
    jd.lpszDocName = doc;
    jd.DocNameSize = 40;
    uint8_t hdd[2] = {7, 8};
    jd.lpHDDOption = hdd;
    jd.NumHDDOption = 2;
    jd.lpInkSetData = hdd;
    jd.NumInkSetData = 0;
    tagPRTSTRUCT3_12 ps = ps_;
    ps.lpJobData = &jd;
    auto job = open(ps);
    const tagJOBDATA_6 &c = job->CachedJobData();
    EXPECT_STREQ(c.lpszOwnerName, "abc");
    EXPECT_STREQ(c.lpszDocName, "report");
    EXPECT_NE(c.lpszDocName, doc);
    ASSERT_NE(c.lpHDDOption, nullptr);
    EXPECT_EQ(c.lpHDDOption[1], 8);
    EXPECT_EQ(c.lpInkSetData, nullptr);
    ASSERT_EQ(job->DestroyJob(), 0);
    EXPECT_EQ(job->CachedJobData().version, 0);
}

// A spool function that answers 1 for success receives each byte exactly once.
TEST_F(Tolvi, SpoolFunctionAnsweringOneGetsEveryByteOnce)
{
    FakeSpool counted;
    tagOPTION counted_opt = opt_;
    counted_opt.hParam = counted.param();
    spool_.report_value(1);
    for (tagOPTION *o : {&opt_, &counted_opt}) {
        tagPRTSTRUCT3_12 ps = ps_;
        CTolvi job(0);
        ASSERT_EQ(job.InitJob(&ps, o), 0);
        tagHTSTRUCT3_5 ht = page();
        ASSERT_EQ(job.InitPage(&ht), 0);
        ASSERT_EQ(job.TerminatePage(), 0);
        ASSERT_EQ(job.DestroyJob(), 0);
    }
    // The document start carries the clock's time, so the two jobs agree in every length, not
    // necessarily in every byte; a re-offered remainder would lengthen the answering host's stream.
    ASSERT_FALSE(counted.bytes().empty());
    EXPECT_EQ(spool_.offered(), counted.offered());
    EXPECT_EQ(spool_.bytes().size(), counted.bytes().size());
}

// Every allocation of a whole job, failed in turn: each step answers 0 or its documented code, and
// deleting the job object afterwards releases everything (the leak checker watches).
TEST_F(Tolvi, ReleaseAfterAFailedAllocationAtEveryStep)
{
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        band_.calls.clear();
        band_.bands.clear();
        irac_.calls.clear();
        irac_.value_ids.clear();
        spool_.clear();
        tagPRTSTRUCT3_12 ps = ps_;
        tagHTSTRUCT3_5 ht = page();
        std::vector<int> results;
        results.reserve(8);
        auto job = std::make_unique<CTolvi>(0);
        g_new_countdown = n;
        results.push_back(job->InitJob(&ps, &opt_));
        if (results.back() == 0) {
            results.push_back(job->InitPage(&ht));
            results.push_back(band(*job, 0));
            results.push_back(job->TerminatePage());
            results.push_back(job->DestroyJob());
        }
        const bool failed = g_new_countdown == 0;
        g_new_countdown = 0;
        job.reset();
        for (int r : results) EXPECT_TRUE(r == 0 || r == -10 || r == -15 || r == -2) << r;
        if (!failed) break;
        ASSERT_LT(n, 2000);
    }
}

} // namespace
