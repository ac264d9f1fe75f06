/*
 * Checks how CBRS turns a set-up record into the records a correction engine receives, and how it
 * drives that engine through start, page and end calls. The fixture puts a table of fake entry
 * points behind CBRSDLL and fills a valid set-up record; a test alters that record or the fake's
 * answers, builds a CBRS from it and looks at return codes and the fake's log. The fakes are plain
 * functions, so they share one fake object through a global pointer, set before any engine call.
 * The last test runs without the fixture, on the library's own engine.
 */
#include "core/brs_adapter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/brs_dll.h"
#include "core/debug_callback.h"
#include "core/engine_services.h"
#include "support/res_container_writer.h"
#include "support/thrown_text.h"

namespace {

using qrtest::thrown_text;

// A correction engine that records what it is given and answers with codes chosen by the test.
struct FakeBrs {
    std::vector<std::string> calls;
    int32_t start_result = 0;
    int32_t page_result = 0;
    int32_t reset_result = 0;
    int instance_storage = 0;
    // Start hands out this non-null address, so later calls can be checked for carrying the same
    // instance back.
    void *instance_to_give = &instance_storage;
    BRSCORES_CORRECTION_KIND_INFO_tag *kind = nullptr;
    BRSCORES_INIT_INFO_tag *init = nullptr;
    BRSCORES_MODE_SELECTION_INFO_tag *mode = nullptr;
    const QRF_COMMON *services = nullptr;
    std::vector<void *> instances; // of every call after the start
    int32_t reset_length = 0;
};
FakeBrs *g_brs = nullptr;

int32_t FakeStart(void **instance, BRSCORES_CORRECTION_KIND_INFO_tag *kind, BRSCORES_INIT_INFO_tag *init,
                  BRSCORES_MODE_SELECTION_INFO_tag *mode, const QRF_COMMON *services)
{
    g_brs->calls.push_back("Start");
    g_brs->kind = kind;
    g_brs->init = init;
    g_brs->mode = mode;
    g_brs->services = services;
    *instance = g_brs->instance_to_give;
    return g_brs->start_result;
}
void FakeEnd(void *instance)
{
    g_brs->calls.push_back("End");
    g_brs->instances.push_back(instance);
}
int32_t FakeGetCorrection(void *, void *)
{
    return 0;
}
int32_t FakeGetCorrectionEx(void *, void *, int32_t)
{
    return 0;
}
int32_t FakePageInit(void *instance)
{
    g_brs->calls.push_back("PageInit");
    g_brs->instances.push_back(instance);
    return g_brs->page_result;
}
int32_t FakeResetPageInfo(void *instance, BRSCORES_INIT_INFO_tag *init)
{
    g_brs->calls.push_back("ResetPageInfo");
    g_brs->instances.push_back(instance);
    // The length is copied during the call, so a later change to the record cannot alter what the
    // test compares.
    g_brs->reset_length = init->page_length;
    return g_brs->reset_result;
}
// Filled by position, so the order must follow the members of BrsEntryPoints. The two correction
// calls log nothing and would not show up in the list of calls.
const BrsEntryPoints kFakeBrs = {FakeStart,           FakeEnd,      FakeGetCorrection,
                                 FakeGetCorrectionEx, FakePageInit, FakeResetPageInfo};

struct DebugRecord {
    int32_t code;
    std::vector<uint8_t> bytes;
};
std::vector<DebugRecord> g_debug;
int32_t Capture(int32_t code, int32_t size, void *data)
{
    auto *p = static_cast<const uint8_t *>(data);
    // Copies the bytes, because the record is inspected after the reporting call has returned.
    g_debug.push_back({code, std::vector<uint8_t>(p, p + size)});
    return 0;
}

int32_t FakeGetValue(IRAC_INSTANCE_DEF *, int32_t, void *)
{
    return 0;
}

class BrsAdapter : public ::testing::Test {
protected:
    BrsAdapter()
    {
        g_brs = &fake_;
        CBRSDLL::SetEntryPointsForTests(&kFakeBrs);
        dll_ = std::make_unique<CBRSDLL>("brs");
        init_.brs_dll = dll_.get();
        init_.media_index = 6;
        init_.page_length = 4000;
        init_.correction_data = &calibration_;
        // Only the address counts here; the fakes never read through it.
        init_.irac_handle = reinterpret_cast<IRAC_INSTANCE_DEF *>(&engine_job_);
        init_.irac_get_value = FakeGetValue;
        g_debug.clear();
    }
    // A CBRS local to a test body is gone before this runs, so its End call still reaches the
    // fake. dll_ is destroyed after this body, when the entry points have already been reset.
    ~BrsAdapter() override
    {
        CBRSDLL::SetEntryPointsForTests(nullptr);
        _DEBUG_SET_FUNCTION(nullptr);
    }

    FakeBrs fake_;
    std::unique_ptr<CBRSDLL> dll_;
    tagBRSINITSTRUCT init_{};
    int calibration_ = 0;
    int engine_job_ = 0;
};

TEST_F(BrsAdapter, RecordsBuiltFromTheSetUpRecord)
{
    struct Case {
        int32_t mw_type_hs, top_margin, continuous;
        int32_t kind_flag, paper_source, page_length;
    };
    // A mw_type_hs of 0 gives kind_flag 1, and 1 gives 0. Only top_margin 1 selects paper source
    // 3; 0 and 2 both give 1. With continuous set, the fixed length 21543311 replaces the 4000 of
    // the set-up record.
    const Case cases[] = {
        {0, 0, 0, 1, 1, 4000},
        {1, 1, 0, 0, 3, 4000},
        {0, 2, 1, 1, 1, 21543311},
    };
    for (const auto &c : cases) {
        init_.mw_type_hs = c.mw_type_hs;
        init_.top_margin = c.top_margin;
        init_.continuous = c.continuous;
        CBRS brs(&init_);
        EXPECT_EQ(brs.CorrectionKind().correction_data, &calibration_);
        EXPECT_EQ(brs.CorrectionKind().media_index, 6);
        EXPECT_EQ(brs.CorrectionKind().kind_flag, c.kind_flag);
        EXPECT_EQ(brs.CorrectionKind().reserved, 0);
        EXPECT_EQ(brs.CorrectionKind().paper_source, c.paper_source);
        EXPECT_EQ(brs.InitInfo().page_length, c.page_length);
    }
    CBRS brs(&init_);
    EXPECT_EQ(brs.ModeSelection().mode, 1);
    // The mode record must point at the IRAC record of this same adapter, so the two have to live
    // equally long.
    EXPECT_EQ(brs.ModeSelection().irac, &brs.IracInfo());
    EXPECT_EQ(brs.ModeSelection().reserved1, 0);
    EXPECT_EQ(brs.ModeSelection().reserved2, 0);
    EXPECT_EQ(brs.IracInfo().irac_handle, init_.irac_handle);
    EXPECT_EQ(brs.IracInfo().irac_get_value, &FakeGetValue);
    const QRF_COMMON &s = brs.Services();
    EXPECT_EQ(s.alloc, &Mem_Alloc);
    EXPECT_EQ(s.realloc, nullptr);
    EXPECT_EQ(s.free, &Mem_Free);
    EXPECT_EQ(s.copy, &Mem_Copy2);
    EXPECT_EQ(s.move, &Mem_Move);
    EXPECT_EQ(s.fill, &Mem_Set);
    EXPECT_EQ(s.memsearch, &QRF_memsearch);
    EXPECT_EQ(s.memrsearch, &QRF_memrsearch);
    EXPECT_EQ(s.send_data, nullptr);
    EXPECT_EQ(s.get_resource, nullptr);
    EXPECT_EQ(s.free_resource, nullptr);
    EXPECT_EQ(s.debug_log, &QRF_DebugLog);
    EXPECT_EQ(brs.Instance(), nullptr);

    // Construction itself throws, both for a null set-up record and for one that lacks its
    // brs_dll.
    EXPECT_EQ(thrown_text([] { CBRS bad(nullptr); }), "Illegal Parameter Exception");
    init_.brs_dll = nullptr;
    EXPECT_EQ(thrown_text([&] { CBRS bad(&init_); }), "Illegal Parameter Exception");
}

TEST_F(BrsAdapter, StartReportsItsRecordsThenStartsTheEngine)
{
    _DEBUG_SET_FUNCTION(Capture);
    init_.continuous = 1;
    CBRS brs(&init_);
    ASSERT_EQ(brs.StartBRS(), 0);
    ASSERT_EQ(g_debug.size(), 2u);
    EXPECT_EQ(g_debug[0].code, 2300);
    // Code 2300 carries the whole correction-kind record, whereas 2301 carries just the four bytes
    // of the page length.
    EXPECT_EQ(g_debug[0].bytes.size(), sizeof(BRSCORES_CORRECTION_KIND_INFO_tag));
    EXPECT_EQ(g_debug[1].code, 2301);
    // 21543311 = 0x0148B98F, little-endian.
    EXPECT_EQ(g_debug[1].bytes, (std::vector<uint8_t>{0x8F, 0xB9, 0x48, 0x01}));
    EXPECT_EQ(fake_.calls, std::vector<std::string>{"Start"});
    EXPECT_EQ(fake_.kind, &brs.CorrectionKind());
    EXPECT_EQ(fake_.init, &brs.InitInfo());
    EXPECT_EQ(fake_.mode, &brs.ModeSelection());
    EXPECT_EQ(fake_.services, &brs.Services());
    EXPECT_EQ(brs.Instance(), fake_.instance_to_give);
}

TEST_F(BrsAdapter, StartNeedsBothRasterEngineWords)
{
    for (int missing = 0; missing < 2; ++missing) {
        // A fresh copy for each pass keeps exactly one of the two fields null. Either gap gives
        // -102 before the engine's Start is reached.
        tagBRSINITSTRUCT init = init_;
        if (missing == 0)
            init.irac_handle = nullptr;
        else
            init.irac_get_value = nullptr;
        CBRS brs(&init);
        EXPECT_EQ(brs.StartBRS(), -102);
    }
    EXPECT_TRUE(fake_.calls.empty());
}

TEST_F(BrsAdapter, EngineCodesAreMapped)
{
    fake_.start_result = 603;
    CBRS brs(&init_);
    EXPECT_EQ(brs.StartBRS(), -5603);
    struct Case {
        int in, out;
    };
    // Zero and negative codes pass through unchanged, while a positive code n becomes -5000 - n,
    // so 603 turns into -5603.
    for (const Case c : {Case{0, 0}, Case{-5, -5}, Case{1, -5001}, Case{603, -5603}}) {
        EXPECT_EQ(CBRS::ConvertBRSError(c.in), c.out) << c.in;
    }
}

// Without correction data the correction file is loaded and becomes the data.
TEST_F(BrsAdapter, CorrectionFileStandsInForMissingData)
{
    qrtest::TempFile file(qrtest::hex("C0 FF EE"));
    init_.correction_data = nullptr;
    init_.file_name = file.c_str();
    {
        CBRS brs(&init_);
        ASSERT_EQ(brs.StartBRS(), 0);
        // Read inside the block, while the adapter that loaded the file is still alive.
        const auto *data = static_cast<const uint8_t *>(brs.CorrectionKind().correction_data);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(qrtest::Bytes(data, data + 3), qrtest::hex("C0 FF EE"));
    }
    qrtest::TempFile empty(qrtest::Bytes{});
    // correction_data is still null here, so no name, a path that does not exist and an empty file
    // each make the start fail with -100.
    for (const char *name : {static_cast<const char *>(nullptr), "/no/such/correction.file", empty.c_str()}) {
        init_.file_name = name;
        CBRS brs(&init_);
        EXPECT_EQ(brs.StartBRS(), -100);
    }
}

TEST_F(BrsAdapter, PageStepsNeedAnInstanceAndAFailureEndsTheCorrection)
{
    CBRS brs(&init_);
    // Without an instance the page step answers -104 and the engine is not called.
    EXPECT_EQ(brs.StartPageBRS(), -104);
    EXPECT_TRUE(fake_.calls.empty());

    ASSERT_EQ(brs.StartBRS(), 0);
    EXPECT_EQ(brs.StartPageBRS(), 0);
    EXPECT_EQ(brs.ResetPageBRS(30), 0);
    // The reset takes its argument off the page length: 4000 - 30 = 3970.
    EXPECT_EQ(fake_.reset_length, 3970);
    fake_.page_result = 7;
    // The engine's 7 comes back as -5007. The failure also calls End and clears the instance, so a
    // new StartBRS is needed before further pages.
    EXPECT_EQ(brs.StartPageBRS(), -5007);
    EXPECT_EQ(brs.Instance(), nullptr);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"Start", "PageInit", "ResetPageInfo", "PageInit", "End"}));
    // Covers both PageInit calls, the reset and the End, which must all receive the instance that
    // Start gave.
    for (void *instance : fake_.instances) EXPECT_EQ(instance, fake_.instance_to_give);

    fake_.calls.clear();
    // The same adapter can start again after a failed page. This time the reset fails, and it ends
    // the correction in the same way.
    ASSERT_EQ(brs.StartBRS(), 0);
    fake_.reset_result = 2;
    EXPECT_EQ(brs.ResetPageBRS(10), -5002);
    EXPECT_EQ(brs.Instance(), nullptr);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"Start", "ResetPageInfo", "End"}));
}

TEST_F(BrsAdapter, DestructionEndsARunningCorrection)
{
    {
        CBRS brs(&init_);
        // Leaving the block destroys the adapter, which must call End exactly once. The second
        // block never starts, so its destructor must not call the engine at all.
        ASSERT_EQ(brs.StartBRS(), 0);
    }
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"Start", "End"}));
    fake_.calls.clear();
    {
        CBRS brs(&init_);
    }
    EXPECT_TRUE(fake_.calls.empty());
}

// The engine of this library starts without an instance, so its pages are refused.
TEST(BrsAdapterWithOwnEngine, StartsWithoutAnInstance)
{
    CBRSDLL dll("brs");
    int job = 0;
    tagBRSINITSTRUCT init{};
    init.brs_dll = &dll;
    // Any non-null address will do: with correction data present, the start does not depend on a
    // correction file.
    init.correction_data = &job;
    init.irac_handle = reinterpret_cast<IRAC_INSTANCE_DEF *>(&job);
    init.irac_get_value = FakeGetValue;
    CBRS brs(&init);
    EXPECT_EQ(brs.StartBRS(), 0);
    // A start result of 0 does not promise an instance, so page steps have to test the instance
    // and not the earlier result.
    EXPECT_EQ(brs.Instance(), nullptr);
    EXPECT_EQ(brs.StartPageBRS(), -104);
}

} // namespace
