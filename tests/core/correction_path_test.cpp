// The correction path of a raster job: a calibration generator that returns raster calibration
// makes the job start the ink-weight correction engine on its first page, hand its get-correction
// entry to the halftone library, run its page steps and end it with the job; a start the engine
// answers with its "no correction" code drops the correction without failing the job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/brs_dll.h"
#include "core/calib_request.h"
#include "core/cdg_dll.h"
#include "core/tolvi.h"
#include "core/zrk_dll.h"
#include "qre_resource.h"
#include "support/fake_spool.h"
#include "support/printer_calibration_files.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"

namespace {

using R = qrtest::SampleResource;

// Calibration generator: one instance; kind 1 gives the raster calibration below.
struct Generator {
    std::vector<std::string> calls;
    std::vector<uint8_t> input; // the raster-calibration input of the kind-1 request
    int32_t half_v_res = 0;
    std::vector<uint8_t> data{'R', 'C', 'A', 'L', 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xEE, 0x11};
    int token = 0;
};
Generator *g_cdg = nullptr;

int32_t CdgCreate(void **instance, const _CDG_CALLBACK_FUNC *)
{
    g_cdg->calls.push_back("CreateInstance");
    *instance = &g_cdg->token;
    return 0;
}
void CdgDelete(void *)
{
    g_cdg->calls.push_back("DeleteInstance");
}
int32_t CdgGenerate(void *, int32_t mode, int32_t kind, void *parameters)
{
    g_cdg->calls.push_back("GenerateData " + std::to_string(mode) + " " + std::to_string(kind));
    if (kind != CDG_DATA_RASTER_CALIB) return 1;
    const auto *p = static_cast<const _CDG_RASTER_CALIB_PARAM *>(parameters);
    const auto *bytes = static_cast<const uint8_t *>(p->data);
    g_cdg->input.assign(bytes, bytes + p->size);
    g_cdg->half_v_res = p->half_v_res;
    return 0;
}
int32_t CdgGetData(void *, void **data, int32_t *size)
{
    g_cdg->calls.push_back("GetData");
    *data = g_cdg->data.data();
    *size = static_cast<int32_t>(g_cdg->data.size());
    return 0;
}
void CdgRelease(void *)
{
    g_cdg->calls.push_back("ReleaseData");
}
int32_t CdgOption(void *, int32_t, int32_t, void *, void *)
{
    return 0;
}
const CdgEntryPoints kGenerator{CdgCreate, CdgDelete, CdgGenerate, CdgGetData, CdgRelease, CdgOption};

// Correction engine: records its records and calls, answers the start with a chosen code.
struct Engine {
    std::vector<std::string> calls;
    int32_t start_result = 0;
    int token = 0;
    std::vector<uint8_t> correction; // the correction data it was started with (first bytes)
    int32_t media_index = -1;
    int32_t page_length = -1;
    bool irac_words = false;
    std::vector<int32_t> reset_lengths;
    std::vector<void *> instances;
};
Engine *g_brs = nullptr;
size_t g_correction_bytes = 0;

int32_t BrsStart(void **instance, BRSCORES_CORRECTION_KIND_INFO_tag *kind, BRSCORES_INIT_INFO_tag *init,
                 BRSCORES_MODE_SELECTION_INFO_tag *mode, const QRF_COMMON *)
{
    g_brs->calls.push_back("Start");
    const auto *bytes = static_cast<const uint8_t *>(kind->correction_data);
    if (bytes != nullptr) g_brs->correction.assign(bytes, bytes + g_correction_bytes);
    g_brs->media_index = kind->media_index;
    g_brs->page_length = init->page_length;
    g_brs->irac_words = mode->irac != nullptr && mode->irac->irac_handle != nullptr && mode->irac->irac_get_value;
    *instance = &g_brs->token;
    return g_brs->start_result;
}
void BrsEnd(void *instance)
{
    g_brs->calls.push_back("End");
    g_brs->instances.push_back(instance);
}
int32_t BrsGetCorrection(void *, void *)
{
    return 0;
}
int32_t BrsGetCorrectionEx(void *, void *, int32_t)
{
    return 0;
}
int32_t BrsPageInit(void *instance)
{
    g_brs->calls.push_back("PageInit");
    g_brs->instances.push_back(instance);
    return 0;
}
int32_t BrsReset(void *instance, BRSCORES_INIT_INFO_tag *init)
{
    g_brs->calls.push_back("ResetPageInfo");
    g_brs->instances.push_back(instance);
    g_brs->reset_lengths.push_back(init->page_length);
    return 0;
}
const BrsEntryPoints kEngine{BrsStart, BrsEnd, BrsGetCorrection, BrsGetCorrectionEx, BrsPageInit, BrsReset};

// The halftone library itself, with its correction hand-over recorded.
struct Handed {
    ZRK_BRS_FUNC record;
    int32_t result;
};
std::vector<Handed> g_handed;
int32_t RecordingSetBRS(ZRKInstance *handle, const ZRK_BRS_FUNC *brs)
{
    const int32_t r = ZrkEntryPoints::Library().SetBRSFunc(handle, brs);
    g_handed.push_back({brs != nullptr ? *brs : ZRK_BRS_FUNC{}, r});
    return r;
}

class CorrectionPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, qre_resLoadFile(file_.c_str()));
        g_cdg = &generator_;
        g_brs = &engine_;
        g_handed.clear();
        g_correction_bytes = generator_.data.size();
        CCDGDLL::SetEntryPointsForTests(&kGenerator);
        CBRSDLL::SetEntryPointsForTests(&kEngine);
        zrk_table_ = ZrkEntryPoints::Library();
        zrk_table_.SetBRSFunc = &RecordingSetBRS;
        CZRKDLL::SetEntryPointsForTests(&zrk_table_);

        // The raster-calibration file of the printer the last calibration request named.
        calibration_files_.write(".BZ1", bz1_);
    }
    void TearDown() override
    {
        CCDGDLL::SetEntryPointsForTests(nullptr);
        CBRSDLL::SetEntryPointsForTests(nullptr);
        CZRKDLL::SetEntryPointsForTests(nullptr);
        qre_resUnLoadFile();
    }

    // The colour sample mode at 600 x 600 on a small page, with the correction switched on
    // (mw_type 0x100) when asked.
    tagPRTSTRUCT3_12 Print(bool correction)
    {
        tagPRTSTRUCT3_12 ps = qrtest::sample_print_struct(R::kModes[0], R::kResolutions[0], true, &media_);
        ps.src_format = 7;
        ps.src_paper_size = {200, 120};
        ps.src_print_area = {160, kLines};
        ps.src_print_area_ex = {160, kLines};
        ps.src_margin = {0, 0};
        if (correction) ps.mw_type |= 0x100;
        return ps;
    }

    // One page: blank rows at the top, then grey rows.
    int Page(CTolvi &job)
    {
        tagHTSTRUCT3_5 ht{};
        ht.version = 5;
        ht.color_correction = 2;
        ht.halftone_type = 3;
        ht.gamma = -1;
        int r = job.InitPage(&ht);
        if (r != 0) return r;
        std::vector<uint8_t> bits(160 * 4 * 2);
        tagBANDBMP bmp{160 * 4, bits.data()};
        for (int top = 0; top < kLines; top += 2) {
            for (size_t i = 0; i < bits.size(); ++i) bits[i] = i % 4 == 3 ? 0 : top < kBlank ? 255 : 0x10;
            const tagRECT rect{0, top, 160, top + 2};
            const tagRECT clip{0, 0, 160, 2}; // the band's own rows
            r = job.BandOut(&clip, &bmp, nullptr, &rect, nullptr);
            if (r != 0) return r;
        }
        return job.TerminatePage();
    }

    static constexpr int kLines = 80;
    static constexpr int kBlank = 10;
    qrtest::TempFile file_{qrtest::sample_model_resource()};
    tagMEDIAOPT_8 media_ = [] {
        tagMEDIAOPT_8 m{};
        m.version = 8;
        return m;
    }();
    qrtest::FakeSpool spool_;
    char rsc_[16] = "sample.res", ht_[4] = "ht", mw_[4] = "mw";
    char *files_[1] = {rsc_};
    tagOPTION opt_{ht_, mw_, files_, 1, &qrtest::FakeSpool::spool, spool_.param()};
    Generator generator_;
    Engine engine_;
    ZrkEntryPoints zrk_table_{};
    const std::vector<uint8_t> bz1_{'B', 'Z', '1', 0, 1, 2, 3, 4, 5, 6, 7, 0xFF};
    qrtest::PrinterCalibrationFiles calibration_files_{"qr_correction"};
};

TEST_F(CorrectionPath, RasterCalibrationStartsTheCorrectionForTheWholeJob)
{
    tagPRTSTRUCT3_12 ps = Print(true);
    CTolvi job(0);
    ASSERT_EQ(job.InitJob(&ps, &opt_), 0);
    ASSERT_EQ(Page(job), 0);
    ASSERT_EQ(Page(job), 0);
    ASSERT_EQ(job.DestroyJob(), 0);

    // The raster calibration is made once for the job from the printer's calibration file.
    EXPECT_EQ(generator_.calls, (std::vector<std::string>{"CreateInstance", "GenerateData 1 1", "GetData",
                                                          "ReleaseData", "DeleteInstance"}));
    EXPECT_EQ(generator_.input, bz1_);
    EXPECT_EQ(generator_.half_v_res, ps.prt_resolution.y / 2);

    // The engine starts once with the generated data and the page length in printer lines, runs a
    // page step on each page and ends with the job.
    ASSERT_FALSE(engine_.calls.empty());
    EXPECT_EQ(engine_.calls.front(), "Start");
    EXPECT_EQ(engine_.calls.back(), "End");
    EXPECT_EQ(std::count(engine_.calls.begin(), engine_.calls.end(), "Start"), 1);
    EXPECT_EQ(std::count(engine_.calls.begin(), engine_.calls.end(), "PageInit"), 2);
    EXPECT_EQ(std::count(engine_.calls.begin(), engine_.calls.end(), "End"), 1);
    EXPECT_EQ(engine_.correction, generator_.data);
    EXPECT_EQ(engine_.page_length, job.PageRecord().page_length * ps.prt_resolution.y / ps.src_resolution.y);
    EXPECT_TRUE(engine_.irac_words);
    for (void *instance : engine_.instances) EXPECT_EQ(instance, &engine_.token);
    // The blank rows at the top of each page are skipped; the engine hears the rest of the page.
    const int32_t skipped = kBlank * ps.prt_resolution.y / ps.src_resolution.y;
    EXPECT_EQ(engine_.reset_lengths, (std::vector<int32_t>(2, engine_.page_length - skipped)));

    // The library gets the engine's own get-correction entry with the engine's instance, once for
    // the band driver of the job; it refuses a correction it cannot apply, and the job goes on.
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].record.function, &BrsGetCorrection);
    EXPECT_EQ(g_handed[0].record.context, &engine_.token);
    EXPECT_NE(g_handed[0].result, 0);
}

TEST_F(CorrectionPath, AnEngineWithoutCorrectionIsDroppedAndOtherCodesFailTheFirstPage)
{
    {
        engine_.start_result = 603; // -5603
        tagPRTSTRUCT3_12 ps = Print(true);
        CTolvi job(0);
        ASSERT_EQ(job.InitJob(&ps, &opt_), 0);
        ASSERT_EQ(Page(job), 0);
        ASSERT_EQ(job.DestroyJob(), 0);
        EXPECT_EQ(std::count(engine_.calls.begin(), engine_.calls.end(), "Start"), 1);
        EXPECT_EQ(std::count(engine_.calls.begin(), engine_.calls.end(), "PageInit"), 0);
        EXPECT_TRUE(g_handed.empty());
    }
    {
        engine_ = Engine{};
        engine_.start_result = 7;
        tagPRTSTRUCT3_12 ps = Print(true);
        CTolvi job(0);
        ASSERT_EQ(job.InitJob(&ps, &opt_), 0);
        EXPECT_EQ(Page(job), -5007);
        EXPECT_EQ(std::count(engine_.calls.begin(), engine_.calls.end(), "PageInit"), 0);
        EXPECT_TRUE(g_handed.empty());
    }
}

TEST_F(CorrectionPath, NoCorrectionWithoutTheSwitchOrWithoutCalibration)
{
    {
        tagPRTSTRUCT3_12 ps = Print(false);
        CTolvi job(0);
        ASSERT_EQ(job.InitJob(&ps, &opt_), 0);
        ASSERT_EQ(Page(job), 0);
        ASSERT_EQ(job.DestroyJob(), 0);
    }
    {
        // The switch on, but the generator makes nothing.
        generator_.data.clear();
        tagPRTSTRUCT3_12 ps = Print(true);
        CTolvi job(0);
        ASSERT_EQ(job.InitJob(&ps, &opt_), 0);
        ASSERT_EQ(Page(job), 0);
        ASSERT_EQ(job.DestroyJob(), 0);
    }
    EXPECT_TRUE(engine_.calls.empty());
    EXPECT_TRUE(g_handed.empty());
}

} // namespace
