/*
 * Checks the adapter that turns a job's set-up record into engine records and forwards job, page,
 * raster and value calls to the raster engine, together with the engine binding and the resource
 * fetches that pass through both. The fixture's tests adjust the shared record first and construct
 * the adapter afterwards, because the record is read during construction. Calls then end in a fake
 * engine that notes its arguments and returns whatever result the test has set. The tests without
 * the fixture use the default binding or an empty entry table. Resource files are loaded
 * process-wide, so each test that loads one also unloads it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/debug_callback.h"
#include "core/engine_services.h"
#include "core/irac_adapter.h"
#include "core/irac_dll.h"
#include "core/mw_output.h"
#include "core/rsc_dll.h"
#include "core/tolvi_buffer.h"
#include "core/tolvi_spooler.h"
#include "qre_resource.h"
#include "support/byte_writer.h"
#include "support/zrk_compressor.h"
#include "support/fake_irac.h"
#include "support/fake_spool.h"
#include "support/model_resource_writer.h"
#include "support/res_container_writer.h"
#include "support/thrown_text.h"

using qrtest::FakeIrac;
using qrtest::thrown_text;

namespace {

// Holds a copy of the bytes, so the checks do not depend on how long the sender keeps its buffer.
struct DebugRecord {
    int32_t code;
    int32_t size;
    std::vector<uint8_t> bytes;
};
// The debug callback has no context argument, so its records have to go to a global; the test that
// uses it clears it first.
std::vector<DebugRecord> g_records;

int32_t capture(int32_t code, int32_t size, void *data)
{
    auto *p = static_cast<const uint8_t *>(data);
    g_records.push_back({code, size, std::vector<uint8_t>(p, p + size)});
    return 0;
}

// A job's raster set-up: 4 planes of 2 bits, 360 dpi source to 720 x 720 printer dots,
// margin 13 and width 100 source pixels.
class IracAdapter : public ::testing::Test {
protected:
    IracAdapter()
        : spooler_(0, qrtest::FakeSpool::spool, spool_.param()),
          buffer_(4, 2, 13, 100, tagPOINT{360, 360}, tagPOINT{720, 720}, 2, 1),
          dll_("engine")
    {
        // Everything not assigned below stays zero, including the switches t4, bs and
        // top_margin_enable, which single tests turn on.
        std::memset(&init_, 0, sizeof init_);
        init_.width = 100;
        init_.page_length = 500;
        init_.spooler = &spooler_;
        init_.send_data = TVSpoolerSendDataIRAC;
        init_.irac_dll = &dll_;
        init_.resource_reader = nullptr;
        init_.buffer = &buffer_;
        init_.head_byte = -3;
        init_.trim_x = 7;
        init_.trim_y = 9;
        init_.engine_key = 0x04030201;
        init_.bits_per_pixel = 2;
        init_.lpInkInfo_Tbl = nullptr;
    }

    // Declaration order is construction order. The fake is never passed to dll_, so it has to
    // exist before dll_ binds its entry points; spooler_ needs spool_, and init_ points at the
    // members above it.
    FakeIrac fake_;
    qrtest::FakeSpool spool_;
    CTolviSpooler spooler_;
    CTolviBuffer buffer_;
    CIRACDLL dll_;
    tagIRACINITSTRUCT init_;
};

TEST_F(IracAdapter, RecordsBuiltFromTheSetUpRecord)
{
    // The first three characters are skipped, and the rest is read two at a time: 01, 02 and -1.
    init_.pixel_shift = "SB:0102-1";
    CIRAC irac(&init_);

    const IRACS_IDENTIFIER &id = irac.Identifier();
    // Equals the lowest byte of the engine key 0x04030201, whose four bytes all differ, so picking
    // the wrong one would show.
    EXPECT_EQ(id.mode_key_byte, 0x01);
    EXPECT_EQ(id.paper_source, 1);
    EXPECT_EQ(id.version, 1);
    EXPECT_EQ(id.sub_version, 4);
    EXPECT_EQ(id.mode_key, 0x04030201u);

    // 200 dots from a 2-dot margin offset: 404 bits, 51 bytes per plane line; 500 lines doubled.
    EXPECT_EQ(irac.PrintDataInfo().line_bytes, 51);
    EXPECT_EQ(irac.PrintDataInfo().page_length, 1000);
    EXPECT_EQ(irac.PrintDataInfo().plane_count, 4);

    EXPECT_EQ(irac.Option().head_correction, -3);
    EXPECT_EQ(irac.Option().flags, 0x10u);
    EXPECT_EQ(irac.Option().pixel_shift, irac.PixelShifts());
    // The remaining 29 entries are zero by initialisation, and all 32 are compared, so values left
    // over in the unused part would be found.
    const int8_t shifts[32] = {1, 2, -1};
    EXPECT_EQ(std::memcmp(irac.PixelShifts(), shifts, 32), 0);

    // (13 + 7) source pixels doubled.
    EXPECT_EQ(irac.LeftOffset(), 40);
    EXPECT_EQ(irac.GetPaperSource(), 1);
    EXPECT_EQ(irac.Handle(), nullptr);

    // The engine calls back through this table, so the addresses themselves are compared. The send
    // function and its context belong together: the spooler handed over is the one the send
    // function writes to.
    const QRF_COMMON &s = irac.Services();
    EXPECT_EQ(s.alloc, &Mem_Alloc);
    EXPECT_EQ(s.realloc, &Mem_Realloc);
    EXPECT_EQ(s.free, &Mem_Free);
    EXPECT_EQ(s.copy, &Mem_Copy2);
    EXPECT_EQ(s.move, &Mem_Move);
    EXPECT_EQ(s.fill, &Mem_Set);
    EXPECT_EQ(s.memsearch, &QRF_memsearch);
    EXPECT_EQ(s.memrsearch, &QRF_memrsearch);
    EXPECT_EQ(s.send_data, &TVSpoolerSendDataIRAC);
    EXPECT_EQ(s.send_context, &spooler_);
    EXPECT_EQ(s.get_resource, &IRAC_QRF_GetResource);
    EXPECT_EQ(s.free_resource, &IRAC_QRF_FreeResource);
    EXPECT_EQ(s.debug_log, &QRF_DebugLog);
    for (void *r : s.reserved) EXPECT_EQ(r, nullptr);
}

// Each row turns on at most one switch, so a change in the results can be traced to it. t4
// replaces the doubled page length by a fixed value, bs sets the lowest flag bit, and
// top_margin_enable changes the paper source from 1 to 3.
TEST_F(IracAdapter, SetUpSwitches)
{
    struct Case {
        int32_t t4, bs, top_margin_enable;
        int32_t page_length;
        uint32_t flags;
        int32_t paper_source;
    };
    const Case cases[] = {
        {0, 0, 0, 1000, 0x10, 1},
        {1, 0, 0, 21543311, 0x10, 1},
        {0, 1, 0, 1000, 0x11, 1},
        {0, 0, 1, 1000, 0x10, 3},
    };
    for (const auto &c : cases) {
        init_.t4 = c.t4;
        init_.bs = c.bs;
        init_.top_margin_enable = c.top_margin_enable;
        // A new adapter for each row, since the switches are evaluated during construction.
        CIRAC irac(&init_);
        EXPECT_EQ(irac.PrintDataInfo().page_length, c.page_length);
        EXPECT_EQ(irac.Option().flags, c.flags);
        EXPECT_EQ(irac.Identifier().paper_source, c.paper_source);
    }
}

TEST_F(IracAdapter, StartJobSendsTheDebugRecordsAndReadsTheUseHead)
{
    g_records.clear();
    // The hook is global and is reset right after StartJob, before the first ASSERT can leave the
    // test, so it does not stay active for later tests.
    _DEBUG_SET_FUNCTION(capture);
    CIRAC irac(&init_);
    EXPECT_EQ(irac.StartJob(), 0);
    _DEBUG_SET_FUNCTION(nullptr);

    ASSERT_EQ(g_records.size(), 3u);
    EXPECT_EQ(g_records[0].code, 2201);
    EXPECT_EQ(g_records[1].code, 2202);
    EXPECT_EQ(g_records[2].code, 2203);
    // Compared with sizeof because the record sizes can vary with the platform; the option record,
    // for one, contains a pointer. Fixed numbers are checked only on 32-bit x86.
    EXPECT_EQ(g_records[0].size, static_cast<int32_t>(sizeof(IRACS_IDENTIFIER)));
    EXPECT_EQ(g_records[1].size, static_cast<int32_t>(sizeof(IRACS_PRINTDATA_INFO)));
    EXPECT_EQ(g_records[2].size, static_cast<int32_t>(sizeof(IRACS_OPTION)));
#if defined(__i386__)
    EXPECT_EQ(g_records[0].size, 16);
    EXPECT_EQ(g_records[1].size, 12);
    EXPECT_EQ(g_records[2].size, 12);
    // The print-data record as the target lays it out: 51, 1000, 4 planes, padding.
    EXPECT_EQ(std::vector<uint8_t>(g_records[1].bytes.begin(), g_records[1].bytes.begin() + 10),
              qrtest::hex("33 00 00 00 E8 03 00 00 04 00"));
#endif
    EXPECT_EQ(std::memcmp(g_records[0].bytes.data(), &irac.Identifier(), sizeof(IRACS_IDENTIFIER)), 0);

    // The use-head query follows a successful StartJob at once, which is how UseHead and Value are
    // filled without a separate call.
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"StartJob", "GetValue"}));
    EXPECT_EQ(fake_.value_ids, std::vector<int32_t>{IRAC_VALUE_USE_HEAD});
    EXPECT_EQ(irac.Handle(), fake_.handle());
    EXPECT_EQ(irac.UseHead(), &fake_.use_head);
    EXPECT_EQ(irac.Value().off_area_top, -3);
    EXPECT_EQ(irac.Value().off_area_bottom, 7);
    // The fake reports what it received, which proves that the records built in the constructor
    // are the ones passed to the engine.
    EXPECT_EQ(fake_.identifier.mode_key, 0x04030201u);
    EXPECT_EQ(fake_.print_data.page_length, 1000);
    EXPECT_EQ(fake_.services.send_context, &spooler_);
}

// Positive engine codes n become -2000 - n, so 22 gives -2022. Zero and codes that are already
// negative pass through unchanged.
TEST_F(IracAdapter, EngineCodesAreMapped)
{
    struct Case {
        int engine, mapped;
    };
    const Case cases[] = {{0, 0}, {1, -2001}, {22, -2022}, {801, -2801}, {-5, -5}};
    for (const auto &c : cases) EXPECT_EQ(CIRAC::ConvertIRACError(c.engine), c.mapped) << c.engine;

    // A refused start must leave the handle null and skip the use-head query, which would have no
    // job to ask.
    fake_.start_job_result = 807;
    CIRAC irac(&init_);
    EXPECT_EQ(irac.StartJob(), -2807);
    EXPECT_EQ(irac.Handle(), nullptr);
    EXPECT_EQ(fake_.count("GetValue"), 0);
    // Without an engine job the engine answers with its null-handle codes.
    EXPECT_EQ(irac.StartPage(nullptr), -2001);
    // The calls below still go to the engine with the null handle. The codes are therefore the
    // engine's own answers 2, 3, 22 and 20 after mapping, not checks made by the adapter.
    EXPECT_EQ(irac.EndPage(0), -2002);
    unsigned char *lines[1] = {nullptr};
    EXPECT_EQ(irac.RasterOut(1, 0, lines, 51), -2003);
    int v = 0;
    EXPECT_EQ(irac.GetMinimumLength(&v), -2022);
    EXPECT_EQ(irac.SetSkipLength(0), -2020);
}

// Three characters are skipped, then complete pairs are read as signed numbers until the text ends
// or 32 are stored. The rest of the array is set to zero.
TEST_F(IracAdapter, PixelShiftText)
{
    struct Case {
        const char *text;
        std::vector<int8_t> shifts; // the rest are 0
    };
    // Forty pairs alternate between 12 and -3, eight more than fit, while the expected list stops
    // at 32. The text must be complete before the table below takes its c_str pointer.
    std::string long_text = "XYZ";
    std::vector<int8_t> long_shifts;
    for (int j = 0; j < 40; ++j) {
        long_text += j % 2 ? "-3" : "12";
        if (j < 32) long_shifts.push_back(j % 2 ? -3 : 12);
    }
    const Case cases[] = {
        {"abc0102-1", {1, 2, -1}},
        {"abc0102-", {1, 2}}, // an odd character at the end is not read
        {"abc", {}},
        {"abc5", {}}, // fewer than four characters: no shifts
        {"abc99", {99}},
        {"", {}},
        {long_text.c_str(), long_shifts}, // at most 32
    };
    for (const auto &c : cases) {
        int8_t shifts[32];
        // The 0x55 pattern makes an entry that SetPixelShift leaves untouched differ from the
        // expected zero.
        std::memset(shifts, 0x55, sizeof shifts);
        CIRAC::SetPixelShift(shifts, c.text);
        std::vector<int8_t> expected(c.shifts);
        expected.resize(32, 0);
        EXPECT_EQ(std::vector<int8_t>(shifts, shifts + 32), expected) << c.text;
    }
    int8_t shifts[32];
    // The array is deliberately not preset here: even for a null text all 32 entries have to be
    // written.
    CIRAC::SetPixelShift(shifts, nullptr);
    EXPECT_EQ(std::vector<int8_t>(shifts, shifts + 32), std::vector<int8_t>(32, 0));
}

// Stands in for the halftone side. It fills twelve recognisable values, 1 to 12, and returns a
// code the test can choose.
struct Colours : CHalftoneColorSource {
    int result = 0;
    int GetHalftoneColor(int8_t *colours) override
    {
        for (int i = 0; i < 12; ++i) colours[i] = static_cast<int8_t>(i + 1);
        return result;
    }
};

TEST_F(IracAdapter, PageAndRasterBookkeeping)
{
    CIRAC irac(&init_);
    ASSERT_EQ(irac.StartJob(), 0);
    Colours colours;
    colours.result = -3005;
    // The colour source is asked before the engine. Its error is returned as it is, without the
    // mapping used for engine codes, and the engine's page is not started.
    EXPECT_EQ(irac.StartPage(&colours), -3005);
    EXPECT_EQ(fake_.count("StartPage"), 0);
    colours.result = 0;
    ASSERT_EQ(irac.StartPage(&colours), 0);
    EXPECT_EQ(fake_.left_offset, 40);
    EXPECT_EQ(fake_.colours[0], 1);
    EXPECT_EQ(fake_.colours[11], 12);
    // The source filled only twelve values; the entry after them must reach the engine as zero.
    EXPECT_EQ(fake_.colours[12], 0);
    // With no raster drawn yet, the first line starts at the largest value so that any line number
    // is lower, and the end starts at 0.
    EXPECT_EQ(irac.FirstRaster(), UINT_MAX);
    EXPECT_EQ(irac.LastRasterEnd(), 0u);

    unsigned char a[408] = {}, b[408] = {};
    unsigned char *lines[2] = {a, b};
    ASSERT_EQ(irac.RasterOut(2, 100, lines, 51), 0);
    ASSERT_EQ(irac.RasterOut(2, 98, lines, 51), 0);
    EXPECT_EQ(irac.FirstRaster(), 98u);
    EXPECT_EQ(irac.LastRasterEnd(), 100u);
    ASSERT_EQ(fake_.draws.size(), 2u);
    EXPECT_EQ(fake_.draws[0].lines, (std::vector<uint8_t *>{a, b}));
    EXPECT_EQ(fake_.draws[0].stride, 51u);
    EXPECT_EQ(fake_.draws[0].count, 2);
    EXPECT_EQ(fake_.draws[1].first, 98);

    // A refused raster changes nothing.
    fake_.draw_result = 5;
    EXPECT_EQ(irac.RasterOut(1, 10, lines, 51), -2005);
    EXPECT_EQ(irac.FirstRaster(), 98u);
    EXPECT_EQ(irac.LastRasterEnd(), 100u);

    fake_.end_page_result = 4;
    EXPECT_EQ(irac.EndPage(0), -2004);

    // A new page starts its bookkeeping again.
    ASSERT_EQ(irac.StartPage(&colours), 0);
    EXPECT_EQ(irac.FirstRaster(), UINT_MAX);
    EXPECT_EQ(irac.LastRasterEnd(), 0u);
}

// A non-zero argument to EndPage aborts the job and clears the handle. EndJob and the destructor
// then find no handle and must not end the job a second time.
TEST_F(IracAdapter, AbortDropsTheEngineJob)
{
    {
        CIRAC irac(&init_);
        ASSERT_EQ(irac.StartJob(), 0);
        EXPECT_EQ(irac.EndPage(1), 0);
        EXPECT_EQ(irac.Handle(), nullptr);
        EXPECT_EQ(irac.EndJob(), 0);
    }
    // Counted after the scope closes, so a call made by the destructor would be included.
    EXPECT_EQ(fake_.count("AbortJob"), 1);
    EXPECT_EQ(fake_.count("EndJob"), 0);

    // Cleared so that the single EndJob counted below can only come from the second adapter.
    fake_.calls.clear();
    {
        CIRAC irac(&init_);
        ASSERT_EQ(irac.StartJob(), 0);
    } // the destructor ends the job
    EXPECT_EQ(fake_.count("EndJob"), 1);
}

TEST_F(IracAdapter, ValueQueries)
{
    CIRAC irac(&init_);
    ASSERT_EQ(irac.StartJob(), 0);

    int minimum = 0;
    EXPECT_EQ(irac.GetMinimumLength(&minimum), 0);
    EXPECT_EQ(minimum, 480);
    // An engine that reports no minimum is not an error: the call returns 0 and the value becomes
    // the largest int.
    fake_.report_minimum_length = false;
    EXPECT_EQ(irac.GetMinimumLength(&minimum), 0);
    EXPECT_EQ(minimum, 2147483647);

    int positions[3] = {-1, -1, -1};
    EXPECT_EQ(irac.GetSwitchingPosition(positions), 0);
    EXPECT_EQ(positions[0], -1); // no positions: untouched
    // The first element receives the number of positions and the positions follow it, so the
    // caller's array needs one element more than there are positions.
    fake_.switching_positions = {10, 20};
    EXPECT_EQ(irac.GetSwitchingPosition(positions), 0);
    EXPECT_EQ(std::vector<int>(positions, positions + 3), (std::vector<int>{2, 10, 20}));

    IRACS_USE_HEAD *head = nullptr;
    EXPECT_EQ(irac.GetUseHead(&head), 0);
    EXPECT_EQ(head, &fake_.use_head);

    // The engine is given the lines that remain, not the lines skipped: 1000 - 30 = 970.
    EXPECT_EQ(irac.SetSkipLength(30), 0);
    EXPECT_EQ(irac.SkipLength(), 30);
    fake_.set_value_result = 20;
    // The engine was asked with 1000 - 50 = 950 and refused, so the stored skip length stays at
    // the last accepted value, 30.
    EXPECT_EQ(irac.SetSkipLength(50), -2020);
    EXPECT_EQ(irac.SkipLength(), 30);
    EXPECT_EQ(fake_.set_values, (std::vector<std::pair<int32_t, int32_t>>{{1, 970}, {1, 950}}));

    // Source pixels are doubled from 360 to 720 dpi: 250 gives 500, and (5 + 3) gives 16.
    EXPECT_EQ(irac.GetPageLength(250), 500);
    EXPECT_EQ(irac.GetLeftOffset(5, 3), 16);
}

// When decompression is asked for, the size query decides what happens. If the engine does not
// recognise the data, the stored bytes are copied as they are; if it does, a block of the reported
// size is decoded, and a decoding error gives null with length 0.
TEST_F(IracAdapter, EngineResources)
{
    CIRAC irac(&init_);
    const std::vector<uint8_t> stored = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case {
        const char *what;
        int decompress;
        int32_t size_result, decompress_result;
        bool expect_block;
        unsigned expect_len;
        bool decoded;
    };
    const Case cases[] = {
        {"copy asked", 0, 0, 0, true, 10, false},
        {"not a container", 1, 532, 0, true, 10, false},
        {"decoded", 1, 0, 0, true, 64, true},
        {"decoding failed", 1, 0, 505, false, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        fake_.size_result = c.size_result;
        fake_.decoded_size = 64;
        fake_.decompress_result = c.decompress_result;
        // Preset to a value no case expects, so a length that was not written is noticed, also in
        // the failing case.
        unsigned len = 12345;
        auto *block = static_cast<uint8_t *>(irac.GetIracResource(stored.data(), 10, &len, c.decompress));
        EXPECT_EQ(block != nullptr, c.expect_block);
        EXPECT_EQ(len, c.expect_len);
        if (block == nullptr) continue;
        if (c.decoded) {
            // The fake fills its output with 0xA5; checking the first and the last byte shows that
            // the block really has 64 bytes.
            EXPECT_EQ(block[0], 0xA5);
            EXPECT_EQ(block[63], 0xA5);
            EXPECT_EQ(fake_.decompress_services, &irac.Services());
            EXPECT_EQ(fake_.decompress_reserved, nullptr);
        } else {
            EXPECT_EQ(std::vector<uint8_t>(block, block + 10), stored);
        }
        EXPECT_EQ(irac.FreeIracResource(block), 1);
    }
    unsigned len = 1;
    EXPECT_EQ(irac.GetIracResource(nullptr, 10, &len, 1), nullptr);
    // The length is cleared on refused input too, so a caller cannot go on with the old value.
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(irac.GetIracResource(stored.data(), 0, &len, 0), nullptr);
}

TEST_F(IracAdapter, MissingSetUpPiecesAreRefused)
{
    EXPECT_EQ(thrown_text([] { CIRAC irac(nullptr); }), "Illegal Parameter Exception");
    init_.buffer = nullptr;
    EXPECT_EQ(thrown_text([&] { CIRAC irac(&init_); }), "Illegal Parameter Exception");
    // Restored so that the missing engine binding is the only reason left for the next refusal.
    init_.buffer = &buffer_;
    init_.irac_dll = nullptr;
    EXPECT_EQ(thrown_text([&] { CIRAC irac(&init_); }), "Illegal Parameter Exception");
}

TEST_F(IracAdapter, OutputModuleForwardsToTheAdapter)
{
    {
        CMWOutput out(&init_);
        ASSERT_NE(out.GetIRAC(), nullptr);
        ASSERT_EQ(out.GetIRAC()->StartJob(), 0);
        unsigned char a[408] = {};
        unsigned char *lines[1] = {a};
        EXPECT_EQ(out.RasterOut(1, 7, lines, 51), 0);
        ASSERT_EQ(fake_.draws.size(), 1u);
        EXPECT_EQ(fake_.draws[0].first, 7);
        EXPECT_EQ(fake_.draws[0].count, 1);
        EXPECT_EQ(fake_.draws[0].stride, 51u);
        // Empty lines are accepted without being passed on: the result is 0 and the number of
        // draws stays at 1.
        EXPECT_EQ(out.EmptyRasterOut(2, 8), 0);
        EXPECT_EQ(fake_.draws.size(), 1u);
    }
    // Nothing ended the job explicitly; it ends when the output module goes out of scope.
    EXPECT_EQ(fake_.count("EndJob"), 1);
    init_.irac_dll = nullptr;
    // The adapter is created inside the output module's constructor, and its exception has to pass
    // through unchanged.
    EXPECT_EQ(thrown_text([&] { CMWOutput out(&init_); }), "Illegal Parameter Exception");
}

TEST(IracDll, MissingEntryPointThrowsMinus401)
{
    // Value-initialised, so each entry point is null and binding has to fail during construction.
    IracEntryPoints table{};
    CIRACDLL::SetEntryPointsForTests(&table);
    int thrown = 0;
    try {
        CIRACDLL dll("engine");
    } catch (int code) {
        thrown = code;
    }
    // The setter is static and the table is local, so the default binding is restored before the
    // check; later tests would otherwise keep a dangling pointer.
    CIRACDLL::SetEntryPointsForTests(nullptr);
    EXPECT_EQ(thrown, -401);
}

TEST(IracDll, DefaultBindingReachesTheEngine)
{
    CIRACDLL dll("engine");
    // The stored length lives in bytes 5 to 8: byte 6 lowest, then 8, 5, 7.
    const auto data = qrtest::hex("00 00 00 00 01 01 00 00 02 00");
    uint32_t size = 0;
    EXPECT_EQ(dll.IRAC_GetResourceDataSize(data.data(), static_cast<uint32_t>(data.size()), &size), 0);
    // The low byte is 0, then 2 * 256 + 1 * 65536 = 66048, plus 9 header bytes. Only ten bytes
    // were passed in, so the size comes from the header alone.
    EXPECT_EQ(size, 9u + 66048u);
    EXPECT_EQ(dll.IRAC_GetResourceDataSize(nullptr, 10, &size), 531);
    EXPECT_EQ(dll.IRAC_StartPage(nullptr, 0, nullptr), 1);
}

// An engine resource container (method byte 0) around a payload.
qrtest::Bytes engine_container(const qrtest::Bytes &payload)
{
    // Nine zero bytes form the header, which leaves the method byte at 0; the payload length is
    // patched in afterwards.
    qrtest::Bytes c = qrtest::ByteWriter().zeros(9).bytes(payload).take();
    qrtest::patch_container_length(c, static_cast<uint32_t>(payload.size()));
    return c;
}

TEST(IracResourceServices, FetchFromTheResourceFile)
{
    // The engine's resources start with its magic bytes.
    qrtest::Bytes payload = qrtest::hex("AB B0 A0");
    // Zeros at every seventh position mix literals and repeats for the compressor, and the cast
    // wraps values from 256 on.
    for (int i = 3; i < 300; ++i) payload.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0 : i));
    const qrtest::Bytes decoded = engine_container(payload);
    qrtest::Bytes packed = qrtest::ZrkCompressEngineContainer(decoded);
    // Packed well, but without the magic bytes the engine's decoder insists on.
    qrtest::Bytes broken_payload(payload);
    // Damaged before packing, so the compressed data itself is intact and only the check of the
    // decoded content can reject it.
    broken_payload[0] = 0;
    qrtest::Bytes broken = qrtest::ZrkCompressEngineContainer(engine_container(broken_payload));
    const qrtest::Bytes plain = qrtest::hex("50 4C 41 49 4E");
    qrtest::TempFile file(qrtest::ResContainerWriter()
                              .add(4000, 256, packed)
                              .add(4000, 16384, plain)
                              .add(4000, 300, broken)
                              .add(2000, 5, plain)
                              .build());
    ASSERT_EQ(qre_resLoadFile(file.c_str()), 0);
    const char *names[] = {file.c_str()};
    CRscDLL rsc(names, 1);
    void *reader = &rsc;

    // A packed container comes back decoded.
    auto *model = static_cast<uint8_t *>(IRAC_QRF_GetResource(reader, 256));
    ASSERT_NE(model, nullptr);
    // The decoded block keeps its container header, so the payload begins at offset 9.
    EXPECT_EQ(qrtest::Bytes(model + 9, model + 9 + payload.size()), payload);
    EXPECT_EQ(IRAC_QRF_FreeResource(reader, model), 1);

    // Id 0 names entry 16384; stored bytes that are not a container come back unchanged.
    auto *p = static_cast<uint8_t *>(IRAC_QRF_GetResource(reader, 0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(qrtest::Bytes(p, p + plain.size()), plain);
    EXPECT_EQ(IRAC_QRF_FreeResource(reader, p), 1);

    // A container that does not decode is a failed fetch, not a block of zeros.
    EXPECT_EQ(IRAC_QRF_GetResource(reader, 300), nullptr);
    // Missing entries (another type, another id) and a null reader.
    EXPECT_EQ(IRAC_QRF_GetResource(reader, 5), nullptr);
    // Id 5 exists in the file, but under type 2000, and the service looks only under type 4000; id
    // 257 exists under neither.
    EXPECT_EQ(IRAC_QRF_GetResource(reader, 257), nullptr);
    EXPECT_EQ(IRAC_QRF_GetResource(nullptr, 256), nullptr);
    void *block = Mem_Alloc(4);
    // Without a reader nothing is released and 0 is returned, so the block is still valid for the
    // calls below.
    EXPECT_EQ(IRAC_QRF_FreeResource(nullptr, block), 0);
    // The exported default release takes a host's context, never this library's reader: it
    // releases nothing, whatever the context (the block stays the caller's, and ASan sees it freed
    // once, below).
    int host_context = 0;
    EXPECT_EQ(QRF_FreeResource(&host_context, block), 0);
    EXPECT_EQ(QRF_FreeResource(QRF_GetResource(&host_context, 256), block), 0);
    EXPECT_EQ(QRF_FreeResource(nullptr, nullptr), 0);
    Mem_Free(block);
    qre_resUnLoadFile();
}

// The engine sizes the model resource by its container header alone: a stored model entry that is
// shorter than its header (or than a header) is a failed fetch, so the parser never reads past it.
TEST(IracResourceServices, ShortModelContainerIsRefused)
{
    // Header: versions 0/0, plain (method 0), payload length 4 (b6 = 4), then only 3 payload bytes.
    const qrtest::Bytes short_payload = qrtest::hex("00 00 00 00 00 00 04 00 00 AB B0 A0");
    const qrtest::Bytes whole = qrtest::hex("00 00 00 00 00 00 03 00 00 AB B0 A0");
    const qrtest::Bytes too_short = qrtest::hex("00 00 00 00 00");
    // The first entry needs 9 + 4 = 13 bytes but has 12; the second has 5 bytes and does not even
    // hold a full header.
    for (const qrtest::Bytes *entry : {&short_payload, &too_short}) {
        qrtest::TempFile file(qrtest::ResContainerWriter().add(4000, 256, *entry).build());
        ASSERT_EQ(qre_resLoadFile(file.c_str()), 0);
        const char *names[] = {file.c_str()};
        CRscDLL rsc(names, 1);
        EXPECT_EQ(IRAC_QRF_GetResource(&rsc, 256), nullptr) << qrtest::to_hex(*entry);
        qre_resUnLoadFile();
    }
    // The counterpart differs from the short entry only in its length byte. With 9 + 3 = 12 the
    // sizes agree and the entry is returned, so the refusals above come from the length alone.
    qrtest::TempFile file(qrtest::ResContainerWriter().add(4000, 256, whole).build());
    ASSERT_EQ(qre_resLoadFile(file.c_str()), 0);
    const char *names[] = {file.c_str()};
    CRscDLL rsc(names, 1);
    auto *model = static_cast<uint8_t *>(IRAC_QRF_GetResource(&rsc, 256));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(qrtest::Bytes(model, model + whole.size()), whole);
    EXPECT_EQ(IRAC_QRF_FreeResource(&rsc, model), 1);
    qre_resUnLoadFile();
}

// The reader's engine-resource fetch and the engine's resource service are one path: a missing
// entry never reaches the adapter, and a found one is handed to it with the asked decompress flag.
TEST_F(IracAdapter, ReaderFetchesGoThroughTheAdapter)
{
    const qrtest::Bytes stored = qrtest::hex("01 02 03 04 05");
    qrtest::TempFile file(qrtest::ResContainerWriter().add(4000, 768, stored).build());
    ASSERT_EQ(qre_resLoadFile(file.c_str()), 0);
    const char *names[] = {file.c_str()};
    CRscDLL rsc(names, 1);
    // Set before the adapter is constructed, because the constructor registers the adapter with
    // this reader.
    init_.resource_reader = &rsc;
    CIRAC irac(&init_);
    fake_.decoded_size = 16;

    unsigned size = 99;
    // The failed lookup writes its message to stderr. It is captured to check the exact text,
    // including the type and id that were asked for.
    testing::internal::CaptureStderr();
    EXPECT_EQ(rsc.GetIracResource(769, 4000, &size, 1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RES MGR : Failed to locate [4000, 769]\n");
    EXPECT_EQ(size, 0u);
    // No size query was made, so the missing entry was refused by the reader itself.
    EXPECT_EQ(fake_.count("GetResourceDataSize"), 0);

    // Without decompression the adapter copies; ids travel as 16-bit values.
    auto *copy = static_cast<uint8_t *>(rsc.GetIracResource(768 + 65536, 4000, &size, 0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(qrtest::Bytes(copy, copy + size), stored);
    EXPECT_EQ(fake_.count("GetResourceDataSize"), 0);
    EXPECT_EQ(rsc.FreeIracResource(copy), 1);

    auto *decoded = static_cast<uint8_t *>(rsc.GetIracResource(768, 4000, &size, 1));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(decoded[15], 0xA5);
    EXPECT_EQ(fake_.count("DecompressResource"), 1);
    // The block came from the reader's own fetch but is released through the engine's service,
    // which shows that both use the same allocation.
    EXPECT_EQ(IRAC_QRF_FreeResource(&rsc, decoded), 1);
    qre_resUnLoadFile();
}

// With an adapter registered, the reader's fetches decode through the adapter's engine binding.
TEST_F(IracAdapter, RegistersWithTheResourceReader)
{
    qrtest::TempFile file(
        qrtest::ResContainerWriter().add(4000, 256, qrtest::hex("00 00 00 00 01 00 00 00 00 11 22")).build());
    ASSERT_EQ(qre_resLoadFile(file.c_str()), 0);
    const char *names[] = {file.c_str()};
    CRscDLL rsc(names, 1);
    init_.resource_reader = &rsc;
    fake_.decoded_size = 16;
    {
        // Construction registers the adapter with the reader and destruction removes it. The inner
        // scope makes the second half visible: afterwards the reader must not hold a pointer to a
        // destroyed adapter.
        CIRAC irac(&init_);
        EXPECT_EQ(rsc.GetIRAC(), &irac);
        EXPECT_EQ(irac.Services().model_resource_context, &rsc);
        EXPECT_EQ(irac.Services().stream_resource_context, &rsc);

        // Called through the service table, the way the engine does it. The reader passed as
        // context leads back to this adapter, whose services are then handed to the decoder.
        auto *p = static_cast<uint8_t *>(irac.Services().get_resource(&rsc, 256));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(fake_.count("DecompressResource"), 1);
        EXPECT_EQ(fake_.decompress_services, &irac.Services());
        EXPECT_EQ(p[15], 0xA5);
        EXPECT_EQ(irac.Services().free_resource(&rsc, p), 1);

        fake_.decompress_result = 505;
        // A decoder error has to reach the engine as null, not as the undecoded container.
        EXPECT_EQ(irac.Services().get_resource(&rsc, 256), nullptr);
    }
    EXPECT_EQ(rsc.GetIRAC(), nullptr);
    qre_resUnLoadFile();
}

} // namespace
