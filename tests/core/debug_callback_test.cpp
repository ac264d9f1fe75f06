/*
 * Covers the process-wide debug callback: setting it, exporting through it and clearing it.
 * _DEBUG_SET_FUNCTION stores one function, _DEBUG_EXPORT passes code, size and pointer to it, and
 * DebugExportRecord adds the size from the record's type. The recorder below keeps what arrives in
 * g_received for the tests to compare. The last test follows the callback from the print
 * parameters through GetPRTSTRUCT3.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/brs_records.h"
#include "core/debug_callback.h"
#include "core/engine_records.h"
#include "core/prtinfo.h"
#include "irac.h"

namespace {

// Keeps the pointer itself, not the data behind it, so tests can check that the caller's address
// arrives unchanged.
struct Received {
    int32_t code;
    int32_t size;
    void *data;
};

// Global because the callback has no argument for a test's own state.
std::vector<Received> g_received;

// Returns a value other than the 0 of an export without a function, so a test can see that the
// result comes from the callback.
int32_t recorder(int32_t code, int32_t size, void *data)
{
    g_received.push_back({code, size, data});
    return 1234;
}

// The stored function outlives a test, so it is cleared after each one; otherwise the next test
// would start with the recorder still installed.
class DebugCallback : public ::testing::Test {
protected:
    void SetUp() override { g_received.clear(); }
    void TearDown() override { _DEBUG_SET_FUNCTION(nullptr); }
};

} // namespace

TEST_F(DebugCallback, WithoutAFunctionExportReturnsZero)
{
    EXPECT_EQ(_DEBUG_SET_FUNCTION(nullptr), nullptr);
    int value = 5;
    EXPECT_EQ(_DEBUG_EXPORT(DEBUG_RESET_REUSED, 4, &value), 0);
}

TEST_F(DebugCallback, StoredFunctionReceivesCodeSizeAndPointerUntilCleared)
{
    // Setting returns the function now stored, not the previous one, which was null here.
    EXPECT_EQ(_DEBUG_SET_FUNCTION(recorder), recorder);
    int value = 5;
    EXPECT_EQ(_DEBUG_EXPORT(DEBUG_PAGE_RESET, 0, nullptr), 1234);
    EXPECT_EQ(_DEBUG_EXPORT(DEBUG_PRINT_MODE, DEBUG_PRINT_MODE_SIZE, &value), 1234);
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].code, 2103);
    EXPECT_EQ(g_received[0].size, 0);
    EXPECT_EQ(g_received[0].data, nullptr);
    EXPECT_EQ(g_received[1].code, 2001);
    EXPECT_EQ(g_received[1].size, 1340);
    EXPECT_EQ(g_received[1].data, &value);

    _DEBUG_SET_FUNCTION(nullptr);
    EXPECT_EQ(_DEBUG_EXPORT(DEBUG_PAGE_RESET, 0, nullptr), 0);
    // Still two: the export after clearing did not reach the recorder.
    EXPECT_EQ(g_received.size(), 2u);
}

// The caller gives no size; it follows from the type of the pointer passed, so each record has to
// be passed as its own type.
TEST_F(DebugCallback, RecordsTravelWithTheSizeOfTheirType)
{
    _DEBUG_SET_FUNCTION(recorder);
    IRACS_IDENTIFIER identifier{};
    IRACS_PRINTDATA_INFO print_data{};
    IRACS_OPTION option{};
    BRSCORES_CORRECTION_KIND_INFO_tag kind{};
    BRSCORES_INIT_INFO_tag init{};
    static tagPRTINFOSTRUCT mode{};
    DebugExportRecord(DEBUG_PRINT_MODE, &mode);
    DebugExportRecord(DEBUG_IRAC_IDENTIFIER, &identifier);
    DebugExportRecord(DEBUG_IRAC_PRINT_DATA, &print_data);
    DebugExportRecord(DEBUG_IRAC_OPTION, &option);
    DebugExportRecord(DEBUG_BRS_CORRECTION_KIND, &kind);
    DebugExportRecord(DEBUG_BRS_INIT, &init);
    ASSERT_EQ(g_received.size(), 6u);
    const int32_t codes[] = {2001, 2201, 2202, 2203, 2300, 2301};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(g_received[i].code, codes[i]);
#if defined(__i386__)
    // Several of these records hold pointers, so the full list of sizes applies only where
    // pointers have four bytes.
    const int32_t sizes[] = {1340, 16, 12, 12, 20, 4};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(g_received[i].size, sizes[i]) << codes[i];
#endif
    // Records without pointers keep their size on every platform.
    EXPECT_EQ(g_received[0].size, 1340);
    EXPECT_EQ(g_received[5].size, 4);
    EXPECT_EQ(g_received[0].data, &mode);
    EXPECT_EQ(g_received[4].data, &kind);
}

// The callback survives the copy only from version 11 on and only with the top bit of ex_option2
// set. 0x7FFFFFFF, with every other bit set, does not install it, nor does version 10 with the
// right bit.
TEST_F(DebugCallback, PrintParametersInstallTheCallbackOnlyWithItsFlag)
{
    struct Case {
        uint16_t version;
        uint32_t ex_option2;
        bool installed;
    };
    const Case cases[] = {
        {12, 0x80000000u, true}, {11, 0x80000000u, true},  {11, 0x7FFFFFFFu, false},
        {12, 0, false},          {10, 0x80000000u, false},
    };
    for (const Case &c : cases) {
        g_received.clear();
        tagPRTSTRUCT3_12 in{};
        in.version = c.version;
        in.ex_option2 = c.ex_option2;
        in.lpCheckFunc = recorder;
        tagPRTSTRUCT3_12 ps{};
        ASSERT_EQ(GetPRTSTRUCT3(&in, &ps), 1);
        // Done for every case: where the callback was not taken over, this also removes the
        // recorder left by the case before.
        _DEBUG_SET_FUNCTION(ps.lpCheckFunc);
        _DEBUG_EXPORT(DEBUG_RESET_REBUILT, 0, nullptr);
        if (c.installed) {
            ASSERT_EQ(g_received.size(), 1u) << c.version;
            EXPECT_EQ(g_received[0].code, 1004);
            EXPECT_EQ(g_received[0].size, 0);
        } else {
            EXPECT_TRUE(g_received.empty()) << c.version << " " << c.ex_option2;
        }
    }
}
