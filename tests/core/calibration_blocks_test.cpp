// The printer's IMS calibration file and the calibration-data generator in jobs of the exported
// engine API. The file of the printer the last calibration request named is copied when a job
// starts; on the raster back end the generator turns it into the halftone library's calibration
// table, told which heads the raster engine's print mode uses; on the page-language back end the
// generator's raster-calibration and IMS tone-table blocks go between the upload's header and the
// library's tone-table stream. This system's own generator makes nothing, so a generator that makes
// known blocks is put behind its entry points here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cdg_dll.h"
#include "core/zrk_dll.h"
#include "qrell.h"
#include "support/engine_chart.h"
#include "support/fake_irac.h"
#include "support/prcl3_decoder.h"
#include "support/printer_calibration_files.h"
#include "support/res_container_writer.h"
#include "support/sample_chart.h"
#include "support/sample_model.h"
#include "support/sample_model_prcl3.h"
#include "support/stream_decoder.h"
#include "support/zrk_sml_writer.h"

namespace {

using qrtest::Bytes;

// The generator: answers each kind with its block and records the requests.
struct Generator {
    struct Request {
        int32_t mode, kind;
        Bytes input; // kind 3: the IMS-calibration input
        int32_t head_count = 0;
        std::vector<uint8_t> heads; // kind 3: the eight head-use bytes
    };
    std::vector<Request> requests;
    Bytes blocks[5];
    int32_t last_kind = 0;
    int token = 0;
};
Generator *g_gen = nullptr;

int32_t GenCreate(void **instance, const _CDG_CALLBACK_FUNC *)
{
    *instance = &g_gen->token;
    return 0;
}
void GenDelete(void *) {}
int32_t GenGenerate(void *, int32_t mode, int32_t kind, void *parameters)
{
    Generator::Request r{mode, kind, {}, 0, {}};
    if (kind == CDG_DATA_IMS_CALIB) {
        const auto *p = static_cast<const _CDG_IMS_CALIB_PARAM *>(parameters);
        const auto *bytes = static_cast<const uint8_t *>(p->data);
        r.input.assign(bytes, bytes + p->size);
        r.head_count = p->head_count;
        r.heads.assign(p->head_used, p->head_used + 8);
    }
    g_gen->requests.push_back(r);
    g_gen->last_kind = kind;
    return 0;
}
int32_t GenGetData(void *, void **data, int32_t *size)
{
    Bytes &b = g_gen->blocks[g_gen->last_kind];
    *data = b.empty() ? nullptr : b.data();
    *size = static_cast<int32_t>(b.size());
    return 0;
}
void GenRelease(void *) {}
int32_t GenOption(void *, int32_t, int32_t, void *, void *)
{
    return 0;
}
const CdgEntryPoints kGenerator{GenCreate, GenDelete, GenGenerate, GenGetData, GenRelease, GenOption};

// The halftone library as it is, with the calibration table of each instance and the tone-table
// streams it hands out kept.
std::vector<Bytes> g_calibrations; // per instance: the table's bytes, empty without one
std::vector<Bytes> g_sluts;
int32_t RecordingCreate(ZRKInstance **slot, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                        const ZRK_OPTION_INFO *option, const void *callbacks, int32_t kinds)
{
    Bytes table;
    if (option != nullptr && option->calibration_table != nullptr) {
        const auto *blob = static_cast<const uint8_t *>(option->calibration_table);
        const uint32_t size =
            uint32_t(blob[0]) | uint32_t(blob[1]) << 8 | uint32_t(blob[2]) << 16 | uint32_t(blob[3]) << 24;
        table.assign(blob, blob + size);
    }
    g_calibrations.push_back(table);
    return ZrkEntryPoints::Library().CreateInstance(slot, image, halftone, option, callbacks, kinds);
}
int32_t RecordingSlut(ZRKInstance *handle, uint8_t **data, int32_t *size)
{
    const int32_t r = ZrkEntryPoints::Library().GetSlut(handle, data, size);
    if (r == 0 && *data != nullptr && *size > 0) g_sluts.emplace_back(*data, *data + *size);
    return r;
}

class CalibrationBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_gen = &gen_;
        g_calibrations.clear();
        g_sluts.clear();
        CCDGDLL::SetEntryPointsForTests(&kGenerator);
        zrk_ = ZrkEntryPoints::Library();
        zrk_.CreateInstance = &RecordingCreate;
        zrk_.GetSlut = &RecordingSlut;
        CZRKDLL::SetEntryPointsForTests(&zrk_);

        qrtest::ZrkCalib calib;
        calib.tables.push_back({1, {}});
        for (int i = 0; i < 256; ++i) calib.tables[0].values[size_t(i)] = static_cast<int16_t>(i * 3 / 4);
        gen_.blocks[CDG_DATA_IMS_CALIB] = qrtest::WriteZrkCalib(calib);
        gen_.blocks[CDG_DATA_RASTER_CALIB_SLUT] = {'R', 'C', 'S', 1, 2, 3, 4, 5, 6, 7};
        gen_.blocks[CDG_DATA_IMS_CALIB_SLUT] = {'I', 'M', 'S', 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

        // The IMS calibration file of the printer the last calibration request named.
        files_.write(".CA1", ims_file_);
    }
    void TearDown() override
    {
        CCDGDLL::SetEntryPointsForTests(nullptr);
        CZRKDLL::SetEntryPointsForTests(nullptr);
    }

    qrtest::ChartRun Print(const std::string &resource, qrtest::SampleBackEnd back_end, int pages = 1)
    {
        qrtest::ChartJob job;
        job.resource = resource;
        job.back_end = back_end;
        job.pages = pages;
        job.margin = {0, 36}; // a raster page keeps every row from 35/300 inch on
        return qrtest::print_chart_through_engine(chart_, job);
    }

    std::vector<Generator::Request> Requests(int32_t kind) const
    {
        std::vector<Generator::Request> out;
        for (const Generator::Request &r : gen_.requests)
            if (r.kind == kind) out.push_back(r);
        return out;
    }

    Generator gen_;
    ZrkEntryPoints zrk_{};
    const qrtest::Chart chart_ = qrtest::sample_chart(64, 40, 3);
    const Bytes ims_file_{'C', 'A', '1', 0, 10, 20, 30, 40, 50, 0xFF, 0x80, 1};
    qrtest::PrinterCalibrationFiles files_{"qr_ims"};
};

// Raster back end: the file's bytes go to the generator as the IMS-calibration input, once for
// the job, with the heads the engine's print mode uses (the sample model's one head, used); what
// the generator makes is every page's calibration table in the halftone library.
TEST_F(CalibrationBlocks, RasterJobsHandTheImsCalibrationToTheHalftoneLibrary)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    const qrtest::ChartRun run = Print(file.path(), qrtest::SampleBackEnd::raster, 2);
    ASSERT_EQ(run.status, 0) << run.failed_in;
    const std::vector<Generator::Request> ims = Requests(CDG_DATA_IMS_CALIB);
    ASSERT_EQ(ims.size(), 1u);
    EXPECT_EQ(ims[0].mode, CDG_MODE_RASTER);
    EXPECT_EQ(ims[0].input, ims_file_);
    EXPECT_EQ(ims[0].head_count, 1);
    EXPECT_EQ(ims[0].heads, std::vector<uint8_t>(8, 1));
    EXPECT_TRUE(Requests(CDG_DATA_IMS_CALIB_SLUT).empty());
    ASSERT_FALSE(g_calibrations.empty());
    for (const Bytes &table : g_calibrations) EXPECT_EQ(table, gen_.blocks[CDG_DATA_IMS_CALIB]);
}

// The raster engine's head-use record, when it reports one, replaces the default of two heads all
// used; without one the default holds.
TEST_F(CalibrationBlocks, HeadUseComesFromTheRasterEngine)
{
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    struct Case {
        std::vector<int8_t> reported;
        int32_t count;
        std::vector<uint8_t> heads;
    } cases[] = {
        {{1, 0, 1}, 3, {1, 0, 1, 1, 1, 1, 1, 1}},
        {{}, 2, std::vector<uint8_t>(8, 1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        gen_.requests.clear();
        qrtest::FakeIrac irac;
        irac.use_values = c.reported;
        Print(file.path(), qrtest::SampleBackEnd::raster);
        const std::vector<Generator::Request> ims = Requests(CDG_DATA_IMS_CALIB);
        ASSERT_EQ(ims.size(), 1u);
        EXPECT_EQ(ims[0].head_count, c.count);
        EXPECT_EQ(ims[0].heads, c.heads);
    }
}

// Without the printer's file there is nothing to calibrate: the generator is not asked and the
// library gets no table. With it, the table changes the dots the page prints.
TEST_F(CalibrationBlocks, NoImsFileNoCalibration)
{
    files_.remove(".CA1");
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    qrtest::ChartRun plain = Print(file.path(), qrtest::SampleBackEnd::raster);
    ASSERT_EQ(plain.status, 0) << plain.failed_in;
    EXPECT_TRUE(Requests(CDG_DATA_IMS_CALIB).empty());
    ASSERT_FALSE(g_calibrations.empty());
    for (const Bytes &table : g_calibrations) EXPECT_TRUE(table.empty());

    files_.write(".CA1", ims_file_);
    qrtest::ChartRun calibrated = Print(file.path(), qrtest::SampleBackEnd::raster);
    ASSERT_EQ(calibrated.status, 0) << calibrated.failed_in;
    EXPECT_EQ(Requests(CDG_DATA_IMS_CALIB).size(), 1u);
    qrtest::clear_time_stamp(plain.stream);
    qrtest::clear_time_stamp(calibrated.stream);
    EXPECT_FALSE(plain.stream == calibrated.stream);
}

// This system's own generator makes nothing from the file: a job with the printer's IMS file
// prints what a job without it prints, on both back ends, and the library gets no table.
TEST_F(CalibrationBlocks, OwnGeneratorMakesNothingOfTheFile)
{
    CCDGDLL::SetEntryPointsForTests(nullptr);
    static const qrtest::TempFile file(qrtest::sample_model_resource());
    for (qrtest::SampleBackEnd back_end : {qrtest::SampleBackEnd::raster, qrtest::SampleBackEnd::page_language_rhv2}) {
        SCOPED_TRACE(static_cast<int>(back_end));
        files_.write(".CA1", ims_file_);
        g_calibrations.clear();
        qrtest::ChartRun with_file = Print(file.path(), back_end);
        ASSERT_EQ(with_file.status, 0) << with_file.failed_in;
        ASSERT_FALSE(g_calibrations.empty());
        for (const Bytes &table : g_calibrations) EXPECT_TRUE(table.empty());
        files_.remove(".CA1");
        qrtest::ChartRun without = Print(file.path(), back_end);
        ASSERT_EQ(without.status, 0) << without.failed_in;
        qrtest::clear_time_stamp(with_file.stream);
        qrtest::clear_time_stamp(without.stream);
        EXPECT_TRUE(with_file.stream == without.stream);
    }
    EXPECT_TRUE(gen_.requests.empty());
}

// Page-language back end: the upload's header states the whole length, and the raster-calibration
// block (only when the print mode's cmd_flags_c bit 30 asks for it), the IMS block and the
// library's stream follow in this order; the page still decodes to the chart.
TEST_F(CalibrationBlocks, PageLanguageUploadCarriesTheGeneratorsBlocksAheadOfTheStream)
{
    qrtest::SampleLinkVariant raster_slut;
    raster_slut.flags_c_added = 0x40000000u;
    static const qrtest::TempFile plain(qrtest::sample_model_resource());
    static const qrtest::TempFile with_bit(qrtest::sample_model_resource(qrtest::sample_model_links(raster_slut)));
    struct Case {
        const char *name;
        std::string resource;
        bool raster_block;
    } cases[] = {{"bit 30 clear", plain.path(), false}, {"bit 30 set", with_bit.path(), true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        gen_.requests.clear();
        g_sluts.clear();
        const qrtest::ChartRun run = Print(c.resource, qrtest::SampleBackEnd::page_language_rhv2);
        ASSERT_EQ(run.status, 0) << run.failed_in;
        EXPECT_EQ(Requests(CDG_DATA_RASTER_CALIB_SLUT).size(), c.raster_block ? 1u : 0u);
        ASSERT_EQ(Requests(CDG_DATA_IMS_CALIB_SLUT).size(), 1u);
        EXPECT_EQ(Requests(CDG_DATA_IMS_CALIB_SLUT)[0].mode, CDG_MODE_PRCL);
        EXPECT_TRUE(Requests(CDG_DATA_IMS_CALIB).empty());

        qrtest::Prcl3Decoder decoder;
        ASSERT_TRUE(decoder.decode(run.stream)) << decoder.error();
        ASSERT_EQ(g_sluts.size(), 1u);
        Bytes want;
        if (c.raster_block) want = gen_.blocks[CDG_DATA_RASTER_CALIB_SLUT];
        const Bytes &ims = gen_.blocks[CDG_DATA_IMS_CALIB_SLUT];
        want.insert(want.end(), ims.begin(), ims.end());
        want.insert(want.end(), g_sluts[0].begin(), g_sluts[0].end());
        ASSERT_EQ(decoder.tone_tables().size(), 1u);
        EXPECT_EQ(decoder.tone_tables()[0], want);

        ASSERT_EQ(decoder.pages().size(), 1u);
        ASSERT_TRUE(decoder.pages()[0].complete);
        EXPECT_EQ(qrtest::chart_page_differences(decoder.pages()[0], chart_), "");
    }
}

} // namespace
