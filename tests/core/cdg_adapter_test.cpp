/*
 * Exercises CCDG, the adapter over a calibration generator, mostly against a fake generator whose
 * entry points record what they receive. The fixture installs the fake table and then builds the
 * CCDGDLL binding; its tests make their own CCDG on that binding, and the fake reports back
 * through g_cdg. The tests set a print mode before a request; the request then runs create (first
 * time only), generate, get data and release, and keeps the bytes in a cache for its kind. The
 * last test runs the library's own generator instead.
 */
#include "core/cdg_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cdg_dll.h"
#include "core/zrk_callbacks.h"
#include "support/thrown_text.h"

namespace {

using qrtest::thrown_text;

// A generator that records its calls and hands out a result chosen by the test.
struct FakeCdg {
    // Entry names in call order. Tests compare the whole list, so they clear it before a phase
    // that is to be judged alone.
    std::vector<std::string> calls;
    // The three result codes are returned as they stand by the matching fakes; 0 means success.
    int32_t create_result = 0;
    int32_t generate_result = 0;
    int32_t get_result = 0;
    // FakeGetData lends a pointer into this vector, which lets a test tell the adapter's copy from
    // the generator's own bytes by address.
    std::vector<uint8_t> result = {0x11, 0x22, 0x33};
    // Only the address matters: it serves as the instance handle that later calls must bring back.
    int instance_storage = 0;
    const _CDG_CALLBACK_FUNC *services = nullptr;
    std::vector<void *> instances;
    int32_t mode = 0, kind = 0;
    std::vector<int32_t> block; // the parameter block's 32-bit words (pointers excluded)
    // Written for the two calibration kinds only; a tone-table request leaves the earlier pointer
    // in place. The same holds for head_used, which only the IMS kind sets.
    const void *block_data = nullptr;
    const uint8_t *head_used = nullptr;
    int32_t option[2] = {};
};
// The generator entries are plain functions, so they find the current test's record through this
// global. The fixture sets it before any adapter can call them.
FakeCdg *g_cdg = nullptr;

// The instance is handed out even when create_result is a failure, so the return code alone tells
// the adapter that creation failed.
int32_t FakeCreate(void **instance, const _CDG_CALLBACK_FUNC *services)
{
    g_cdg->calls.push_back("Create");
    g_cdg->services = services;
    *instance = &g_cdg->instance_storage;
    return g_cdg->create_result;
}
void FakeDelete(void *instance)
{
    g_cdg->calls.push_back("Delete");
    g_cdg->instances.push_back(instance);
}
// Flattens the parameter block into words. Reading it first as _CDG_PRINT_MODE_INFO relies on the
// longer blocks starting with the same print mode fields. The word list is replaced on each call,
// so a test sees the latest request only.
int32_t FakeGenerate(void *instance, int32_t mode, int32_t kind, void *parameters)
{
    g_cdg->calls.push_back("Generate");
    g_cdg->instances.push_back(instance);
    g_cdg->mode = mode;
    g_cdg->kind = kind;
    const auto *pm = static_cast<const _CDG_PRINT_MODE_INFO *>(parameters);
    g_cdg->block = {pm->color_type, pm->media_index, pm->color_correction, pm->halftone_subtype, pm->halftone_type,
                    pm->h_res,      pm->v_res,       pm->bit_per_color,    pm->print_mode_key};
    // The remaining kinds, 2 and 4, carry the print mode alone and add no words.
    if (kind == CDG_DATA_RASTER_CALIB) {
        const auto *b = static_cast<const _CDG_RASTER_CALIB_PARAM *>(parameters);
        g_cdg->block.insert(g_cdg->block.end(), {b->one, b->half_v_res, b->size});
        g_cdg->block_data = b->data;
    } else if (kind == CDG_DATA_IMS_CALIB) {
        const auto *b = static_cast<const _CDG_IMS_CALIB_PARAM *>(parameters);
        g_cdg->block.insert(g_cdg->block.end(), {b->head_count, b->size});
        g_cdg->block_data = b->data;
        g_cdg->head_used = b->head_used;
    }
    return g_cdg->generate_result;
}
int32_t FakeGetData(void *instance, void **data, int32_t *size)
{
    g_cdg->calls.push_back("GetData");
    *data = g_cdg->result.data();
    *size = static_cast<int32_t>(g_cdg->result.size());
    return g_cdg->get_result;
}
void FakeRelease(void *)
{
    g_cdg->calls.push_back("Release");
}
// Returns 1 if either pointer is set, so a result of 0 also proves that the adapter passed null
// for both.
int32_t FakeOption(void *, int32_t option, int32_t value, void *input, void *output)
{
    g_cdg->calls.push_back("Option");
    g_cdg->option[0] = option;
    g_cdg->option[1] = value;
    return input == nullptr && output == nullptr ? 0 : 1;
}
// Initialised by position: the order must follow the members of CdgEntryPoints.
const CdgEntryPoints kFakeCdg = {FakeCreate, FakeDelete, FakeGenerate, FakeGetData, FakeRelease, FakeOption};

// The print mode of the examples: colour type 3, media 6, correction 2, sub-type 1, halftone 6,
// 720 x 1440 dpi, 2 bits, key 0x0401.
const _CDG_PRINT_MODE_INFO kMode = {3, 6, 2, 1, 6, 720, 1440, 2, 0x0401};
// The same nine values in the order FakeGenerate lists them; a change to kMode has to be repeated
// here.
const std::vector<int32_t> kModeWords = {3, 6, 2, 1, 6, 720, 1440, 2, 0x0401};

// Builds the expected block of a calibration request: the nine print mode words followed by the
// words of that kind. Words({1, 720, 4}) therefore has twelve entries.
std::vector<int32_t> Words(std::vector<int32_t> tail)
{
    std::vector<int32_t> w = kModeWords;
    w.insert(w.end(), tail.begin(), tail.end());
    return w;
}

// The table has to be in place before the binding is constructed, because the binding takes its
// entry points then. Adapters are locals of the tests, so they are gone before dll_ is destroyed.
class CdgAdapter : public ::testing::Test {
protected:
    CdgAdapter()
    {
        g_cdg = &fake_;
        CCDGDLL::SetEntryPointsForTests(&kFakeCdg);
        dll_ = std::make_unique<CCDGDLL>("cdg");
    }
    // Takes the fake table out again, so that bindings made by later tests get the library's own
    // entries.
    ~CdgAdapter() override { CCDGDLL::SetEntryPointsForTests(nullptr); }

    FakeCdg fake_;
    std::unique_ptr<CCDGDLL> dll_;
    int context_ = 0;
};

TEST_F(CdgAdapter, ServiceBlockHoldsTheHostCallbacksAndTheContext)
{
    CCDG cdg(dll_.get(), &context_);
    const _CDG_CALLBACK_FUNC &s = cdg.Services();
    EXPECT_EQ(s.alloc, &ZrkFn_calloc);
    EXPECT_EQ(s.free, &ZrkFn_free);
    EXPECT_EQ(s.memcpy, &ZrkFn_memcpy);
    EXPECT_EQ(s.memset, &ZrkFn_memset);
    EXPECT_EQ(s.memcmp, &ZrkFn_memcmp);
    EXPECT_EQ(s.strcpy, &ZrkFn_strcpy);
    EXPECT_EQ(s.strcmp, &ZrkFn_strcmp);
    EXPECT_EQ(s.strncmp, &ZrkFn_strncmp);
    EXPECT_EQ(s.strlen, &ZrkFn_strlen);
    EXPECT_EQ(s.atoi, &ZrkFn_atoi);
    EXPECT_EQ(s.get_resource, &ZrkFn_GetResource);
    EXPECT_EQ(s.reserved, nullptr);
    EXPECT_EQ(s.free_resource, &ZrkFn_FreeResource);
    EXPECT_EQ(s.context, &context_);
    // An adapter without a binding is refused by an exception, not by an error code.
    EXPECT_EQ(thrown_text([this] { CCDG bad(nullptr, &context_); }), "Illegal Parameter Exception");
}

// Mode 1 admits the two calibrations and mode 2 their two tone tables; a request in the wrong mode
// gives -600. Modes 0 and 3 refuse all four. A new adapter for each mode keeps a cached result
// from answering in place of the mode check.
TEST_F(CdgAdapter, EachKindIsAllowedInOneModeOnly)
{
    uint8_t heads[8] = {1, 1};
    for (int32_t mode : {0, 1, 2, 3}) {
        CCDG cdg(dll_.get(), nullptr);
        cdg.SetPrintModeInfo(mode, &kMode);
        const int raster = mode == 1 ? 0 : -600;
        const int prcl = mode == 2 ? 0 : -600;
        EXPECT_EQ(cdg.GenerateRasterCalib(nullptr, 0), raster) << mode;
        EXPECT_EQ(cdg.GenerateIMSCalib(nullptr, 0, 2, heads), raster) << mode;
        EXPECT_EQ(cdg.GenerateRasterCalibSlut(), prcl) << mode;
        EXPECT_EQ(cdg.GenerateIMSCalibSlut(), prcl) << mode;
    }
}

TEST_F(CdgAdapter, ParameterBlocksCarryThePrintModeAndTheRequest)
{
    uint8_t input[4] = {};
    uint8_t heads[8] = {1, 0, 1};
    {
        CCDG cdg(dll_.get(), nullptr);
        cdg.SetPrintModeInfo(CDG_MODE_RASTER, &kMode);
        ASSERT_EQ(cdg.GenerateRasterCalib(input, 4), 0);
        EXPECT_EQ(fake_.mode, 1);
        EXPECT_EQ(fake_.kind, 1);
        // The tail is the constant 1, half of the vertical resolution (1440 / 2 = 720) and the
        // input size of 4.
        EXPECT_EQ(fake_.block, Words({1, 720, 4}));
        EXPECT_EQ(fake_.block_data, input);
        ASSERT_EQ(cdg.GenerateIMSCalib(input, 3, 3, heads), 0);
        EXPECT_EQ(fake_.kind, 3);
        EXPECT_EQ(fake_.block, Words({3, 3}));
        // Compares addresses: the generator gets the caller's own head flags, not a copy.
        EXPECT_EQ(fake_.head_used, heads);
    }
    CCDG cdg(dll_.get(), nullptr);
    cdg.SetPrintModeInfo(CDG_MODE_PRCL, &kMode);
    ASSERT_EQ(cdg.GenerateRasterCalibSlut(), 0);
    EXPECT_EQ(fake_.mode, 2);
    EXPECT_EQ(fake_.kind, 2);
    // A tone-table request adds nothing to the print mode.
    EXPECT_EQ(fake_.block, kModeWords);
    ASSERT_EQ(cdg.GenerateIMSCalibSlut(), 0);
    EXPECT_EQ(fake_.kind, 4);
    EXPECT_EQ(fake_.block, kModeWords);
}

// The generator's data are copied into the adapter's cache and its copy released; a second
// request for the same kind is answered from the cache.
TEST_F(CdgAdapter, ResultsAreCachedPerKind)
{
    CCDG cdg(dll_.get(), nullptr);
    cdg.SetPrintModeInfo(CDG_MODE_RASTER, &kMode);
    ASSERT_EQ(cdg.GenerateRasterCalib(nullptr, 0), 0);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"Create", "Generate", "GetData", "Release"}));
    const CCDG::Cache &cache = cdg.RasterCalib();
    ASSERT_NE(cache.data, nullptr);
    EXPECT_NE(cache.data, fake_.result.data());
    const auto *bytes = static_cast<const uint8_t *>(cache.data);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + cache.size), fake_.result);

    fake_.calls.clear();
    ASSERT_EQ(cdg.GenerateRasterCalib(nullptr, 0), 0);
    EXPECT_TRUE(fake_.calls.empty());
    // Another kind uses the instance made for the first.
    ASSERT_EQ(cdg.GenerateIMSCalib(nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"Generate", "GetData", "Release"}));
    EXPECT_EQ(cdg.IMSCalib().size, 3);
    // Both generate calls must have received the one handle; no Delete is recorded yet because the
    // adapter is still alive.
    for (void *instance : fake_.instances) EXPECT_EQ(instance, &fake_.instance_storage);
}

// A failing step ends the sequence, so the later entries are not called. A positive generator code
// n becomes -10000 - n, as 4 becomes -10004, while zero and negative codes such as -3 pass
// unchanged.
TEST_F(CdgAdapter, AFailedStepLeavesTheCacheEmptyWithItsCode)
{
    struct Case {
        int32_t create, generate, get;
        int expect;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {4, 0, 0, -10004, {"Create"}},
        {0, 9, 0, -10009, {"Create", "Generate"}},
        {0, 0, 12, -10012, {"Create", "Generate", "GetData"}},
        {0, -3, 0, -3, {"Create", "Generate"}},
    };
    for (const auto &c : cases) {
        // The fake is shared by all cases, and the adapter of the case before may have added its
        // Delete after that case was checked.
        fake_.calls.clear();
        fake_.create_result = c.create;
        fake_.generate_result = c.generate;
        fake_.get_result = c.get;
        CCDG cdg(dll_.get(), nullptr);
        cdg.SetPrintModeInfo(CDG_MODE_RASTER, &kMode);
        EXPECT_EQ(cdg.GenerateRasterCalib(nullptr, 0), c.expect);
        EXPECT_EQ(cdg.RasterCalib().data, nullptr);
        EXPECT_EQ(cdg.RasterCalib().size, 0);
        fake_.calls.resize(c.calls.size()); // the destructor's Delete is not part of the case
        EXPECT_EQ(fake_.calls, c.calls);
    }
    for (int code : {0, -7}) EXPECT_EQ(CCDG::ConvertCDGError(code), code);
    EXPECT_EQ(CCDG::ConvertCDGError(1), -10001);
}

// Fills all four caches first, which takes both modes; switching from raster to PRCL keeps the
// calibrations made before. The tone tables must then outlive each halftone change.
TEST_F(CdgAdapter, ANewHalftoneDropsTheCalibrationsButNotTheirToneTables)
{
    CCDG cdg(dll_.get(), nullptr);
    cdg.SetPrintModeInfo(CDG_MODE_RASTER, &kMode);
    ASSERT_EQ(cdg.GenerateRasterCalib(nullptr, 0), 0);
    ASSERT_EQ(cdg.GenerateIMSCalib(nullptr, 0, 0, nullptr), 0);
    cdg.SetPrintModeInfo(CDG_MODE_PRCL, &kMode);
    ASSERT_EQ(cdg.GenerateRasterCalibSlut(), 0);
    ASSERT_EQ(cdg.GenerateIMSCalibSlut(), 0);

    // Setting the values already in force is no change, so nothing is dropped.
    cdg.SetHalftoneInfo(kMode.halftone_type, kMode.color_correction);
    EXPECT_NE(cdg.RasterCalib().data, nullptr);
    EXPECT_NE(cdg.IMSCalib().data, nullptr);

    struct Change {
        int32_t halftone, correction;
    };
    // The first change moves only the halftone, from 6 to 3; the second keeps 3 and moves only the
    // correction, from 2 to 5.
    for (const Change c : {Change{3, 2}, Change{3, 5}}) {
        ASSERT_EQ(cdg.GenerateRasterCalib(nullptr, 0), -600); // mode 2 now: nothing regenerated
        cdg.SetHalftoneInfo(c.halftone, c.correction);
        EXPECT_EQ(cdg.PrintModeInfo().halftone_type, c.halftone);
        EXPECT_EQ(cdg.PrintModeInfo().color_correction, c.correction);
        EXPECT_EQ(cdg.RasterCalib().data, nullptr);
        EXPECT_EQ(cdg.RasterCalib().size, 0);
        EXPECT_EQ(cdg.IMSCalib().data, nullptr);
        EXPECT_NE(cdg.RasterCalibSlut().data, nullptr);
        EXPECT_NE(cdg.IMSCalibSlut().data, nullptr);
    }
}

TEST_F(CdgAdapter, OptionAndDeletion)
{
    {
        CCDG cdg(dll_.get(), nullptr);
        EXPECT_EQ(cdg.Option(), 0);
        EXPECT_EQ(fake_.option[0], 0);
        EXPECT_EQ(fake_.option[1], 1);
        cdg.SetPrintModeInfo(CDG_MODE_RASTER, &kMode);
        ASSERT_EQ(cdg.GenerateRasterCalib(nullptr, 0), 0);
        cdg.DeleteRasterCalib();
        EXPECT_EQ(cdg.RasterCalib().data, nullptr);
        EXPECT_EQ(cdg.RasterCalib().size, 0);
        // Cleared as the last step of the scope, so that what follows in the list comes from the
        // destructor alone.
        fake_.calls.clear();
    }
    // The destructor deletes the instance it made.
    EXPECT_EQ(fake_.calls, std::vector<std::string>{"Delete"});
    EXPECT_EQ(fake_.instances.back(), &fake_.instance_storage);
}

// The generator of this library produces nothing: every request succeeds and every cache stays
// empty.
TEST(CdgAdapterWithOwnGenerator, ProducesNoData)
{
    // Made without the fixture, hence with no test table installed: the binding takes the
    // library's own generator.
    CCDGDLL dll("cdg");
    CCDG cdg(&dll, nullptr);
    cdg.SetPrintModeInfo(CDG_MODE_RASTER, &kMode);
    uint8_t input[2] = {1, 2};
    EXPECT_EQ(cdg.GenerateRasterCalib(input, 2), 0);
    EXPECT_EQ(cdg.GenerateIMSCalib(input, 2, 0, nullptr), 0);
    cdg.SetPrintModeInfo(CDG_MODE_PRCL, &kMode);
    EXPECT_EQ(cdg.GenerateRasterCalibSlut(), 0);
    EXPECT_EQ(cdg.GenerateIMSCalibSlut(), 0);
    for (const CCDG::Cache *c : {&cdg.RasterCalib(), &cdg.IMSCalib(), &cdg.RasterCalibSlut(), &cdg.IMSCalibSlut()}) {
        EXPECT_EQ(c->data, nullptr);
        EXPECT_EQ(c->size, 0);
    }
    // Creation reports success but yields a null instance, and the adapter does not take that for
    // a failure: the four requests above still returned 0.
    EXPECT_EQ(cdg.Instance(), nullptr);
}

} // namespace
