#include "passengine/irac_entry.h"

#include <gtest/gtest.h>

#include <iterator>

#include "passengine/icm_engine.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"

using qrtest::ModelDesc;

namespace {

// Two print modes: key byte 0x21 at 360 dpi and the four-byte key 0x12345621
// at 720 dpi; the top margin of 180/720 inch then reports 90 or 180 rasters.
ModelDesc two_key_model()
{
    ModelDesc m = ModelDesc::minimal();
    m.margin_unit = 720;
    m.margin_top = 180;
    m.margin_bottom = 360;
    m.modes[0].key = 0x21;
    m.modes[0].vertical_resolution = 360;
    qrtest::ModeDesc wide = m.modes[0];
    wide.key = 0x12345621;
    wide.vertical_resolution = 720;
    m.modes.push_back(wide);
    m.commands[0].key = 0x21;
    qrtest::CommandDesc c = m.commands[0];
    c.key = 0x12345621;
    m.commands.push_back(c);
    m.modes[0].sources[0].mode_flags = 1u << 17; // shift settings
    m.modes[0].sss_resolution = 1440;
    m.modes[0].sss_shifts = {4, -4};
    return m;
}

class IracEntryTest : public ::testing::Test {
public:
    void SetUp() override
    {
        stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::write_model_resource(two_key_model()));
        id = IRACS_IDENTIFIER{};
        pd = IRACS_PRINTDATA_INFO{};
        opt = IRACS_OPTION{};
        for (int8_t &s : shifts) s = 0;
        id.mode_key_byte = 0x21;
        id.mode_key = 0x12345621;
        id.paper_source = 1;
        id.version = 1;
        id.sub_version = 4;
        pd.line_bytes = 100;
        pd.page_length = 1000;
        pd.plane_count = 4;
        opt.pixel_shift = shifts;
        opt.flags = IRAC_OPT_STREAM_LOAD_MODEL;
    }
    int32_t start() { return IRAC_StartJob(&handle, &id, &pd, &opt, &value, &stub.common()); }
    void TearDown() override
    {
        IRAC_EndJob(handle);
        EXPECT_EQ(stub.live_blocks(), 0u);
        EXPECT_EQ(stub.double_frees(), 0);
        EXPECT_EQ(stub.resources_out(), 0u);
    }

    qrtest::QrfStub stub;
    IRAC_INSTANCE_DEF *handle = nullptr;
    IRACS_IDENTIFIER id{};
    IRACS_PRINTDATA_INFO pd{};
    int8_t shifts[32] = {};
    IRACS_OPTION opt{};
    IRACS_VALUE value{};
};

} // namespace

TEST_F(IracEntryTest, KeySelectionFollowsVersionAndSubVersion)
{
    struct Case {
        uint16_t version, sub_version;
        int32_t status;
        int16_t off_top;
    };
    const Case cases[] = {
        {0, 9, 0, 90},  // version 0: key byte, sub-version not read
        {1, 3, 0, 90},  // key byte
        {1, 4, 0, 180}, // four-byte key
        {1, 6, 0, 180}, {1, 7, irac::IRAC_ERR_VERSION, 0}, {2, 0, irac::IRAC_ERR_VERSION, 0},
    };
    for (const Case &c : cases) {
        id.version = c.version;
        id.sub_version = c.sub_version;
        value = IRACS_VALUE{};
        handle = nullptr;
        EXPECT_EQ(start(), c.status) << c.version << "." << c.sub_version;
        EXPECT_EQ(value.off_area_top, c.off_top) << c.version << "." << c.sub_version;
        EXPECT_EQ(value.off_area_bottom, c.off_top * 2) << c.version << "." << c.sub_version;
        if (c.status != 0) {
            EXPECT_EQ(handle, nullptr);
        }
        IRAC_EndJob(handle);
        handle = nullptr;
    }
}

TEST_F(IracEntryTest, NullArgumentsAndMissingServicesAreRefusedBeforeAnyAllocation)
{
    EXPECT_EQ(IRAC_StartJob(nullptr, &id, &pd, &opt, &value, &stub.common()), 801);
    EXPECT_EQ(IRAC_StartJob(&handle, nullptr, &pd, &opt, &value, &stub.common()), 801);
    EXPECT_EQ(IRAC_StartJob(&handle, &id, nullptr, &opt, &value, &stub.common()), 801);
    EXPECT_EQ(IRAC_StartJob(&handle, &id, &pd, nullptr, &value, &stub.common()), 801);
    EXPECT_EQ(IRAC_StartJob(&handle, &id, &pd, &opt, nullptr, &stub.common()), 801);
    EXPECT_EQ(IRAC_StartJob(&handle, &id, &pd, &opt, &value, nullptr), 801);
    opt.flags |= IRAC_OPT_MUST_BE_CLEAR;
    EXPECT_EQ(start(), 801);
    opt.flags &= ~IRAC_OPT_MUST_BE_CLEAR;

    // Each required service word, cleared alone.
    using Clear = void (*)(QRF_COMMON &);
    const Clear required[] = {
        [](QRF_COMMON &c) { c.alloc = nullptr; },         [](QRF_COMMON &c) { c.realloc = nullptr; },
        [](QRF_COMMON &c) { c.free = nullptr; },          [](QRF_COMMON &c) { c.copy = nullptr; },
        [](QRF_COMMON &c) { c.move = nullptr; },          [](QRF_COMMON &c) { c.fill = nullptr; },
        [](QRF_COMMON &c) { c.memsearch = nullptr; },     [](QRF_COMMON &c) { c.memrsearch = nullptr; },
        [](QRF_COMMON &c) { c.send_data = nullptr; },     [](QRF_COMMON &c) { c.get_resource = nullptr; },
        [](QRF_COMMON &c) { c.free_resource = nullptr; },
    };
    for (Clear clear : required) {
        QRF_COMMON c = stub.common();
        clear(c);
        EXPECT_EQ(IRAC_StartJob(&handle, &id, &pd, &opt, &value, &c), 801);
    }
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(stub.allocations(), 0);
    EXPECT_EQ(stub.resource_requests(), 0);
}

TEST_F(IracEntryTest, OptionalServicesMayBeNull)
{
    // The allocator is global to the stub; the contexts of the resource
    // functions are only handed back to them, so point them at the stub
    // through the stream context the engine never uses for the model.
    QRF_COMMON c = stub.common();
    c.send_context = nullptr;
    c.debug_log = nullptr;
    c.stream_resource_context = nullptr;
    c.reserved[0] = c.reserved[3] = reinterpret_cast<void *>(1);
    EXPECT_EQ(IRAC_StartJob(&handle, &id, &pd, &opt, &value, &c), 0);
    EXPECT_NE(handle, nullptr);
}

TEST_F(IracEntryTest, JobArgumentsAreChecked)
{
    struct Case {
        const char *name;
        void (*edit)(IracEntryTest &);
        int32_t status;
    };
    const Case cases[] = {
        {"paper source 5", [](IracEntryTest &t) { t.id.paper_source = 5; }, irac::ICM_ERR_PRINT_DATA},
        {"paper source -1", [](IracEntryTest &t) { t.id.paper_source = -1; }, irac::ICM_ERR_PRINT_DATA},
        {"page length 0", [](IracEntryTest &t) { t.pd.page_length = 0; }, irac::ICM_ERR_PRINT_DATA},
        {"33 planes", [](IracEntryTest &t) { t.pd.plane_count = 33; }, irac::ICM_ERR_PRINT_DATA},
        {"no plane", [](IracEntryTest &t) { t.pd.plane_count = 0; }, irac::ICM_ERR_PRINT_DATA},
        {"line bytes 0", [](IracEntryTest &t) { t.pd.line_bytes = 0; }, irac::ICM_ERR_PRINT_DATA},
        {"head correction 128", [](IracEntryTest &t) { t.opt.head_correction = 128; }, irac::ICM_ERR_PRINT_DATA},
        {"pixel shift 17", [](IracEntryTest &t) { t.shifts[3] = 17; }, irac::ICM_ERR_PIXEL_SHIFT},
        {"shift past the planes", [](IracEntryTest &t) { t.shifts[4] = 17; }, 0},
        {"no shift table", [](IracEntryTest &t) { t.opt.pixel_shift = nullptr; }, irac::ICM_ERR_PIXEL_SHIFT},
        {"paper source not in the mode", [](IracEntryTest &t) { t.id.paper_source = 2; }, irac::RSC_ERR_PAPER_SOURCE},
        {"unknown print mode", [](IracEntryTest &t) { t.id.mode_key = 7; }, irac::RSC_ERR_MODE_KEY},
    };
    for (const Case &c : cases) {
        SetUp();
        c.edit(*this);
        handle = nullptr;
        EXPECT_EQ(start(), c.status) << c.name;
        IRAC_EndJob(handle);
        handle = nullptr;
        EXPECT_EQ(stub.live_blocks(), 0u) << c.name;
    }
}

TEST_F(IracEntryTest, NullHandles)
{
    IRAC_EndJob(nullptr);
    IRAC_AbortJob(nullptr);
    const int8_t codes[4] = {1, 2, 3, 4};
    IRACS_RASTERDATA band{};
    EXPECT_EQ(IRAC_StartPage(nullptr, 0, codes), 1);
    EXPECT_EQ(IRAC_EndPage(nullptr), 2);
    EXPECT_EQ(IRAC_DrawData(nullptr, &band), 3);
    int32_t v = 1;
    EXPECT_EQ(IRAC_GetValue(nullptr, IRAC_VALUE_USE_HEAD, &v), 22);
    EXPECT_EQ(IRAC_SetValue(nullptr, IRAC_SET_UNITRASTER, &v), 20);
}

TEST_F(IracEntryTest, ValueAndSettingIdsOfTheNormalEngine)
{
    ASSERT_EQ(start(), 0);
    int32_t v = 1;
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_LAYERS_INKCODE, &v), 22);
    EXPECT_EQ(IRAC_GetValue(handle, 12345, &v), 22);
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_USE_HEAD, nullptr), 22);
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_BITLEN, &v), 20);
    const int8_t byte = 1; // id 100 reads one byte; refused before reading it
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_ESCiFORM, &byte), 20);
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_UNITRASTER, nullptr), 20);
    v = 0;
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_UNITRASTER, &v), irac::ICM_ERR_UNIT_RASTER);
    v = 2;
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_UNITRASTER, &v), 0);

    IRACS_USE_HEAD *use = nullptr;
    ASSERT_EQ(IRAC_GetValue(handle, IRAC_VALUE_USE_HEAD, &use), 0);
    ASSERT_NE(use, nullptr);
    EXPECT_EQ(use->count, 1);
    EXPECT_EQ(use->values[0], 1);
}

// The job-level value queries answer from the scheduler: the mode's
// pre-buffering position (0) and, for a mode without band-correction data,
// 61; the page-level minimum length still needs a page.
TEST_F(IracEntryTest, JobValueQueriesAnswerFromTheScheduler)
{
    ASSERT_EQ(start(), 0);
    int32_t v = 77;
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_PREBUFF_RASTER, &v), 0);
    EXPECT_EQ(v, 0);
    IRACS_BRS_STARTJOB brs{};
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_BRS_STARTJOB, &brs), irac::ICM_ERR_NO_BRS);
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_MINIMUM_LENGTH, &v), irac::ICM_ERR_QUERY_ORDER);
}

TEST_F(IracEntryTest, ShiftQueriesCopyAtMostTheReportedCount)
{
    id.sub_version = 3; // the mode with shift settings
    ASSERT_EQ(start(), 0);
    IRACS_SSS_INFO info{};
    ASSERT_EQ(IRAC_GetValue(handle, IRAC_VALUE_SSS_ENABLE, &info), 0);
    EXPECT_EQ(info.enable, 1);
    EXPECT_EQ(info.shift_count, 2);

    // The count the caller set is replaced by the engine's before copying.
    int16_t table[3] = {99, 99, 99};
    info = IRACS_SSS_INFO{};
    info.shift_count = 0;
    info.shifts = table;
    ASSERT_EQ(IRAC_GetValue(handle, IRAC_VALUE_SSS_SHIFT, &info), 0);
    EXPECT_EQ(info.resolution, 1440);
    EXPECT_EQ(info.shift_count, 2);
    EXPECT_EQ(table[0], 4);
    EXPECT_EQ(table[1], -4);
    EXPECT_EQ(table[2], 99);
}

TEST_F(IracEntryTest, ShiftQueryWithNoShiftsWritesNoEntry)
{
    ASSERT_EQ(start(), 0); // the four-byte mode has no shift settings
    int16_t table[1] = {99};
    IRACS_SSS_INFO info{};
    info.resolution = 77;
    info.shift_count = 5;
    info.shifts = table;
    ASSERT_EQ(IRAC_GetValue(handle, IRAC_VALUE_SSS_SHIFT, &info), 0);
    EXPECT_EQ(info.resolution, 0);
    EXPECT_EQ(info.shift_count, 0);
    EXPECT_EQ(table[0], 99);
}

// A page start without colour codes leaves the page unusable: every further
// page call is out of order and nothing is sent; the job can still be released.
TEST_F(IracEntryTest, FailedPageStartLeavesOnlyTheRelease)
{
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(IRAC_StartPage(handle, 0, nullptr), irac::ICM_ERR_PAGE_START);
    const int8_t codes[4] = {1, 1, 1, 1};
    EXPECT_EQ(IRAC_StartPage(handle, 0, codes), irac::ICM_ERR_PAGE_START_ORDER);
    IRACS_RASTERDATA band{};
    EXPECT_EQ(IRAC_DrawData(handle, &band), irac::ICM_ERR_BAND_ORDER);
    EXPECT_EQ(IRAC_DrawData(handle, nullptr), 801);
    EXPECT_EQ(IRAC_EndPage(handle), irac::ICM_ERR_PAGE_END_ORDER);
    EXPECT_TRUE(stub.bytes().empty());
    IRAC_AbortJob(handle);
    handle = nullptr;
}

TEST_F(IracEntryTest, AllocationFailureAtEveryStepOfTheJobStart)
{
    // The instance, then the parser's allocations for the selected mode (the
    // four-byte key's mode, without shift settings), then the scheduler's, each with its code.
    const int32_t expected[] = {
        31,                      // instance
        930, 931, 945, 950, 960, // compensation controller and its four modules
        101,                     // parser record
        102, 102, 102, 102,      // ICM, MLE, ESC and RBM records
        106, 106, 106, 106, 106, // LHT, SSS, YDS, NLM and RLS records
        971, 977,                // YDS head columns and colour codes
        981, 984,                // NLM head kinds and colour codes
        991, 995,                // RLS head kinds and colour codes
        116, 112,                // head_nozzles, line_column
        118,                     // lnc_block
        122, 122,                // ink-change input and output codes
        136, 136,                // nozzle_line_codes, pol_colours
        137,                     // nozzle_offset
        159,                     // use_head
        30,  29,  29,  28,       // plane codes, slot planes and sources, head codes
        201, 201,                // scheduler record and its page planes
        204, 205,                // scheduler head_pass_entries and head_first_nozzle
        401, 405,                // raster buffer record and split tables
        402, 402, 402,           // its arrays of lines and offset tables
        402, 404, 404,           // per plane: line buffer and both offset tables
        402, 404, 404,           //
        402, 404, 404,           //
        402, 404, 404,           //
        403,                     // raster maps
        32,  35,                 // line work and repeat work
        301, 302, 302,           // encoder record, work and coded buffers
        302, 302,                // the line form's store of coded lines and its line records
    };
    ASSERT_EQ(start(), 0);
    IRAC_EndJob(handle);
    handle = nullptr;
    ASSERT_EQ(stub.allocations(), static_cast<long>(std::size(expected)));
    for (size_t n = 1; n <= std::size(expected); ++n) {
        qrtest::QrfStub local;
        local.set_resource(IRAC_RESOURCE_MODEL, qrtest::write_model_resource(two_key_model()));
        local.fail_alloc_at(static_cast<long>(n));
        IRAC_INSTANCE_DEF *h = nullptr;
        EXPECT_EQ(IRAC_StartJob(&h, &id, &pd, &opt, &value, &local.common()), expected[n - 1]) << n;
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(local.live_blocks(), 0u) << n;
        EXPECT_EQ(local.resources_out(), 0u) << n;
    }
}
