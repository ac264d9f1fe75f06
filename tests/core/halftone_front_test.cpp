// The halftone library's binding and the halftone front: the stored entry points and the service
// block, the library records the front fills, instance creation with its document-type retries,
// the code mapping, the calibration file, dot counts; and one band of the sample model halftoned
// by the real library reached only through the binding.
#include "core/halftone_front.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/intent_x.h"
#include "core/zrk_callbacks.h"
#include "core/zrk_dll.h"
#include "support/band_rig.h"
#include "support/loaded_sample_model.h"
#include "support/res_container_writer.h"
#include "support/sample_model.h"

namespace {

using qrtest::BandRig;
using qrtest::BandRigOptions;
using qrtest::FakeZrk;

TEST(ZrkBinding, StoresTheLibrarysForwardersAndItsServiceBlock)
{
    CZRKDLL zrk("zrk");
    EXPECT_EQ(zrk.Entries().CreateInstance, &::A_QrhtZRK_CreateInstance);
    EXPECT_EQ(zrk.Entries().Halftone, &::A_QrhtZRK_Halftone);
    EXPECT_EQ(zrk.Entries().ResetSwitchingPos, &::A_QrhtZRK_ResetSwitchingPos);
    EXPECT_EQ(zrk.Services().alloc, &ZrkFn_calloc);
    EXPECT_EQ(zrk.Services().get_resource, &ZrkFn_GetResource);
    EXPECT_EQ(zrk.Services().context, nullptr);
    // Start from a full copy of the library's table so that GetSlut is the one null entry and the
    // constructor's refusal can only come from it. The table is installed by address, so it has to
    // stay alive until the override is cleared.
    ZrkEntryPoints table = ZrkEntryPoints::Library();
    table.GetSlut = nullptr;
    CZRKDLL::SetEntryPointsForTests(&table);
    EXPECT_THROW(CZRKDLL("zrk"), int);
    // EXPECT_THROW checks only the type of what is thrown, so a second construction catches the
    // value. Should this one not throw, nothing fails here; the expectation above covers that
    // case.
    try {
        CZRKDLL broken("zrk");
    } catch (int code) {
        EXPECT_EQ(code, -206);
    }
    // Clears the override before the local table goes out of scope, so that no later binding is
    // pointed at it.
    CZRKDLL::SetEntryPointsForTests(nullptr);
}

TEST(ZrkBinding, CreationHandsTheContextInTheBlocksContextWord)
{
    FakeZrk fake;
    CZRKDLL zrk("zrk");
    ZRK_IMAGE_INFO image{3, 1, 4, 0, 8};
    ZRK_HALFTONE_INFO halftone{};
    ZRK_OPTION_INFO option{};
    ZRKInstance *h = nullptr;
    int context = 0;
    ASSERT_EQ(zrk.ZRK_CreateInstance(&h, &image, &halftone, &option, &context, 1), 0);
    ASSERT_EQ(fake.creates.size(), 1u);
    // Compared by address: the library is handed the binding's own service block, not a copy of
    // it. The context travels as a separate argument of the call and arrives inside that block.
    EXPECT_EQ(fake.creates[0].callbacks, &zrk.Services());
    EXPECT_EQ(fake.creates[0].context, &context);
    // The queries without an order array still answer.
    EXPECT_EQ(zrk.ZRK_GetOutputColorOrder(h, nullptr), 4);
    EXPECT_EQ(zrk.ZRK_GetOutputColorOrderRough(1, nullptr, nullptr), 4);
    EXPECT_EQ(zrk.ZRK_DeleteInstance(h), 0);
}

TEST(HalftoneFront, LibraryCodesMapToEngineCodes)
{
    // The pairs sit on the edges of the ranges: 1 to 4999 gives -3001, 5000 to 5999 gives -3002,
    // 6000 to 7999 gives -3003, and 8000 upwards gives -3004. Zero and negative codes pass through
    // unchanged.
    const std::pair<int, int> cases[] = {{0, 0},        {-7, -7},      {1, -3001},    {4999, -3001}, {5000, -3002},
                                         {5999, -3002}, {6000, -3003}, {7999, -3003}, {8000, -3004}, {20001, -3004}};
    for (auto [code, want] : cases) EXPECT_EQ(CHalftone::ConvertZRKError(code), want) << code;
}

TEST(HalftoneFront, ColourCorrectionCodesGiveDocumentTypes)
{
    // Most codes listed either keep their own number or fall to type 0. The exception is 90, which
    // gives 11, while the code 11 itself gives 0.
    const std::pair<int, int> cases[] = {{1, 0},  {2, 2},   {3, 0},   {4, 4},  {8, 0},  {9, 9},  {12, 12}, {14, 14},
                                         {15, 0}, {18, 18}, {90, 11}, {91, 0}, {-1, 0}, {10, 0}, {11, 0}};
    for (auto [cc, want] : cases) EXPECT_EQ(CHalftone::GetDocType(cc), want) << cc;
}

TEST(HalftoneFront, CreationRetriesTheDocumentTypesInOrderAndStopsAtTheFirstSuccess)
{
    BandRigOptions o;
    BandRig rig(o);
    rig.page.color_correction = 2;
    // The page's correction 2 gives type 2 as the first attempt; with 2, 5 and 0 refused, the
    // fourth attempt, type 6, is the one that succeeds and ends the search.
    rig.fake.refused_doc_types = {2, 5, 0};
    ASSERT_EQ(rig.Start(), 0);
    std::vector<int> tried;
    for (const auto &c : rig.fake.creates) tried.push_back(c.halftone.doc_type);
    EXPECT_EQ(tried, (std::vector<int>{2, 5, 0, 6}));

    // A creation whose job start failed leaves its instance behind; the retry deletes it.
    BandRig started(o);
    started.page.color_correction = 2;
    started.fake.start_failing_doc_types = {2};
    ASSERT_EQ(started.Start(), 0);
    // Two instances were created, one for type 2 whose start failed and one for the next
    // candidate. One deletion leaves exactly the working instance live.
    EXPECT_EQ(started.fake.creates.size(), 2u);
    EXPECT_EQ(started.fake.deleted, 1);
    EXPECT_EQ(started.fake.live(), 1);

    // Every candidate refused: the last library code, mapped, fails the construction.
    BandRig refused(o);
    refused.fake.refused_doc_types = {2, 5, 0, 6, 12, 13, 14, 4};
    EXPECT_EQ(refused.fake.live(), 0);
    try {
        refused.Start();
        ADD_FAILURE() << "no throw";
    } catch (int code) {
        // By the code mapping, -3004 stands for a library code of 8000 or more, so the
        // construction throws the mapped code and not the raw one.
        EXPECT_EQ(code, -3004);
    }
    // Nine attempts over eight refused types: a type outside the set would have succeeded, so at
    // least one type is tried twice before the front gives up.
    EXPECT_EQ(refused.fake.creates.size(), 9u);
}

TEST(HalftoneFront, RecordsFilledFromThePage)
{
    BandRigOptions o;
    o.ht_type = 6;
    o.f = 2;
    BandRig rig(o);
    rig.page.gamma = 180;
    rig.page.brightness = -3;
    rig.page.b_strength = 9;
    // Ten different values, so a field copied from the wrong place shows up: circle_x must come
    // out as the second value, 2, and highlight_point as the last, 10. The page keeps only a
    // pointer, so the record has to outlive Start.
    MPHX_PARAMS mphx{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    rig.page.lpMPHX_params = &mphx;
    rig.init.duty_present = 1;
    rig.init.duty[3] = 700;
    rig.init.media_index = 5;
    ASSERT_EQ(rig.Start(), 0);
    ASSERT_EQ(rig.fake.creates.size(), 1u + 4u); // main and one per ink
    const auto &main = rig.fake.creates[0];
    EXPECT_EQ(main.image.input_kind, 3);
    EXPECT_EQ(main.image.pixel_step, 4);
    EXPECT_EQ(main.image.max_width, o.width);
    EXPECT_EQ(main.halftone.media, 5);
    EXPECT_EQ(main.halftone.halftone_type, 6);
    EXPECT_EQ(main.halftone.v_res, 720);
    EXPECT_EQ(main.halftone.out_bit, 8); // the resolution buffer's bits per dot
    EXPECT_EQ(main.halftone.scale_code, 1);
    EXPECT_EQ(main.halftone.extra, 1);
    EXPECT_EQ(main.option.gamma, 180);
    EXPECT_EQ(main.option.brightness, -3);
    EXPECT_EQ(main.option.blue, 9);
    EXPECT_EQ(main.option.circle_x, 2);
    EXPECT_EQ(main.option.highlight_point, 10);
    EXPECT_EQ(main.option.duty_factor[3], 700);
    EXPECT_EQ(main.kinds, ZRK_OUTPUT_HALFTONE_DATA);
    // Index 0 is the main instance and 1 to 4 are the inks', so this is one of the inks. It steps
    // one byte per pixel where the main instance steps four, and has an input kind of its own.
    const auto &ink = rig.fake.creates[2];
    EXPECT_EQ(ink.image.input_kind, 104);
    EXPECT_EQ(ink.image.pixel_step, 1);
    EXPECT_EQ(ink.halftone.scale_code, 1);
}

TEST(HalftoneFront, ConstructionRefusesHostColourManagementAndUnknownLayouts)
{
    BandRigOptions o;
    BandRig cmm(o);
    cmm.page.OsCMM = 1;
    EXPECT_THROW(cmm.Start(), int);
    o.format = 7;
    o.layout = 9;
    BandRig layout(o);
    try {
        layout.Start();
        ADD_FAILURE() << "no throw";
    } catch (int code) {
        EXPECT_EQ(code, -204);
    }
    // The refusal must not leave a library instance behind, since no driver exists to delete it.
    EXPECT_EQ(layout.fake.live(), 0);
}

// The calibration table named by the page is handed over only when its own size word fits the file.
TEST(HalftoneFront, CalibrationFileIsHandedOverOnlyWhenItsSizeWordFits)
{
    // Builds a file whose first four bytes hold the stated size, lowest byte first (64 is 40 00 00
    // 00 in hex), and whose other bytes are 0x11. The stated size and the real length are set
    // apart from each other on purpose.
    auto table = [](uint32_t stated, size_t length) {
        qrtest::Bytes b(length, 0x11);
        for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(stated >> (8 * i));
        return b;
    };
    struct Case {
        uint32_t stated;
        size_t length;
        bool handed;
    } cases[] = {{64, 64, true}, {48, 64, true}, {65, 64, false}, {16, 64, false}, {32, 20, false}};
    // A stated size equal to the file or smaller (48 of 64) is accepted, and one byte too many (65
    // of 64) is not. 16 of 64 fits yet is refused, so there is a lower bound too. A refused table
    // is not an error: Start still answers 0 and the record's pointer stays null.
    for (const Case &c : cases) {
        qrtest::TempFile file(table(c.stated, c.length));
        BandRig rig(BandRigOptions{});
        rig.page.lpSMBCalibrate_Tbl = const_cast<char *>(file.c_str());
        ASSERT_EQ(rig.Start(), 0);
        const void *handed = rig.fake.creates[0].option.calibration_table;
        EXPECT_EQ(handed != nullptr, c.handed) << c.stated << " " << c.length;
        if (handed != nullptr) {
            // Byte 4 is the first after the size word, so this shows that the file's contents were
            // handed over.
            EXPECT_EQ(static_cast<const uint8_t *>(handed)[4], 0x11);
        }
    }
}

TEST(HalftoneFront, DotCountsAddToBothArraysForTheInksAsked)
{
    BandRig rig(BandRigOptions{});
    ASSERT_EQ(rig.Start(), 0);
    // The job's first ink starts at 1 and the page at 0, which tells adding from overwriting. With
    // 1, 2, 3 reported for the first ink and 4, 5, 6 for the second, job[0].small becomes 1 + 1 =
    // 2 and job[1].large 0 + 6 = 6.
    tagSMLDATA job[2] = {{1, 1, 1}, {0, 0, 0}}, page[2] = {};
    ASSERT_EQ(rig.driver->GetDotCount(job, page, sizeof job, 2), 0);
    EXPECT_EQ(job[0].small, 2u); // the fake reports 1, 2, 3, 4, ...
    EXPECT_EQ(job[1].large, 6u);
    EXPECT_EQ(page[1].medium, 5u);
    rig.fake.dot_count_result = 30; // the library has no counter: nothing added, no failure
    EXPECT_EQ(rig.driver->GetDotCount(job, page, sizeof job, 2), -3001);
    // The code mapping would pass -30 through unchanged, so the 0 answered here is a special case
    // of GetDotCount. The count still at 2 afterwards shows that neither of the last two calls
    // added anything.
    rig.fake.dot_count_result = -30;
    EXPECT_EQ(rig.driver->GetDotCount(job, page, sizeof job, 2), 0);
    EXPECT_EQ(job[0].small, 2u);
    int8_t order[32] = {};
    EXPECT_EQ(rig.driver->GetHalftoneColor(order), 0);
    EXPECT_EQ(order[3], 4);
}

// The sample model's colour mode, halftoned by the library itself through the binding's stored
// addresses: the front's planes equal the library's own answer for the same rows, line numbers and
// records, and the per-ink path gives the one-instance path's dots.
class RealLibrary : public qrtest::LoadedSampleModel {};

struct RealRun {
    int result = 0;
    std::vector<qrtest::RecordingOutput::Line> lines;
    std::vector<std::vector<uint8_t>> reference; // each line's planes from the library called directly
};

// Prints a synthetic page through the driver in bands of eight rows and returns the lines it put
// out. In sequential mode it then feeds the same rows to a second instance, created directly with
// the driver's own records, and keeps those planes as the reference. A thrown code becomes the
// result.
RealRun RunSamplePage(int halftone_type, bool sequential, unsigned delay_us, int length = 24)
{
    using R = qrtest::SampleResource;
    const R::Mode &mode = R::kModes[0];
    const int width = 40;
    qrtest::SampleColourRecord record(width, length, halftone_type);
    CTolviBuffer &buffer = record.buffer;
    qrtest::RecordingOutput &out = record.out;
    RealRun run;
    try {
        qrtest::TestIntentX driver(&record.init);
        driver.sequential = sequential;
        driver.SetWorkerDelayForTests(delay_us);
        run.result = driver.StartPage();
        std::vector<uint8_t> bits(static_cast<size_t>(width) * 4 * length);
        for (int y = 0; y < length; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t *p = &bits[(static_cast<size_t>(y) * width + x) * 4];
                // Rows 3, 10 and 17 are wholly white, so blank rows occur between the gradients.
                const bool white = y % 7 == 3;
                p[0] = white ? 255 : static_cast<uint8_t>(x * 6 + y);
                p[1] = white ? 255 : static_cast<uint8_t>(255 - x * 5);
                p[2] = white ? 255 : static_cast<uint8_t>(y * 9);
                p[3] = 0;
            }
        // The band pointer starts at the band's first row, so the clip counts rows from there
        // while the rectangle counts them on the page: for top 8 the clip is rows 0 to 8 and the
        // rectangle rows 8 to 16. The first failing call stops the loop and skips EndPage.
        for (int top = 0; run.result == 0 && top < length; top += 8) {
            tagBANDBMP band{width * 4, bits.data() + static_cast<size_t>(top) * width * 4};
            tagRECT rect{0, top, width, std::min(top + 8, length)};
            tagRECT clip{0, 0, width, rect.bottom - top};
            run.result = driver.BandOut(&clip, &band, nullptr, &rect, nullptr);
        }
        if (run.result == 0) run.result = driver.EndPage();
        if (sequential) {
            // The same rows, records and line numbers handed to an instance of the library's own.
            ZRK_CALLBACK_FUNC services = ZrkCallbackFunc();
            ZRK_IMAGE_INFO image = driver.ImageInfo();
            ZRK_HALFTONE_INFO halftone = driver.HalftoneInfo();
            ZRK_OPTION_INFO option = driver.OptionInfo();
            ZRKInstance *h = nullptr;
            const int32_t positions[1] = {0};
            if (ZRK_CreateInstance(&h, &image, &halftone, &option, &services, 1) != 0 ||
                ZRK_StartPage(h, positions) != 0)
                return run;
            const size_t b = buffer.BytesPerPlaneLine();
            // Two rows go in per call, so the length must be even; an odd one would read a row
            // past the end of the bits.
            for (int y = 0; y < length; y += 2) {
                std::vector<std::vector<uint8_t>> planes(static_cast<size_t>(2 * mode.planes), std::vector<uint8_t>(b));
                std::vector<uint8_t *> outp;
                for (auto &p : planes) outp.push_back(p.data());
                std::vector<const void *> in;
                // Three pointers per row, each at one colour byte of the row's first pixel; the
                // fourth byte of a pixel is not handed over.
                for (int l = 0; l < 2; ++l)
                    for (int k = 0; k < 3; ++k) in.push_back(&bits[static_cast<size_t>(y + l) * width * 4 + k]);
                int32_t flag = 0;
                EXPECT_EQ(ZRK_Halftone(h, outp.data(), &flag, in.data(), nullptr, width, 0, 2, y), 0);
                // Output planes are ordered by row and then by ink. Joining one row's planes in
                // ink order gives the layout that the recorded lines are compared in.
                for (int l = 0; l < 2; ++l) {
                    std::vector<uint8_t> line;
                    for (int c = 0; c < mode.planes; ++c)
                        line.insert(line.end(), planes[static_cast<size_t>(l * mode.planes + c)].begin(),
                                    planes[static_cast<size_t>(l * mode.planes + c)].end());
                    run.reference.push_back(line);
                }
            }
            ZRK_EndPage(h);
            ZRK_DeleteInstance(h);
        }
    } catch (int code) {
        run.result = code;
    }
    run.lines = out.lines;
    return run;
}

TEST_F(RealLibrary, OneBandThroughTheBindingGivesTheLibrarysOwnDots)
{
    for (int type : {3, 5}) {
        const RealRun run = RunSamplePage(type, true, 0, 8);
        ASSERT_EQ(run.result, 0) << type;
        // When the reference instance cannot be created or started, RunSamplePage returns early
        // with result 0 and no lines, so it is these size checks that catch it.
        ASSERT_EQ(run.lines.size(), 8u);
        ASSERT_EQ(run.reference.size(), 8u);
        // Counts non-zero bytes, so that two equally blank outputs cannot pass as a match.
        size_t dots = 0;
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(run.lines[i].bytes, run.reference[i]) << "type " << type << " line " << i;
            for (uint8_t b : run.lines[i].bytes) dots += b != 0;
        }
        EXPECT_GT(dots, 0u) << type;
    }
}

TEST_F(RealLibrary, PerInkPathGivesTheDotsOfTheOneInstancePath)
{
    const RealRun sequential = RunSamplePage(6, true, 0);
    ASSERT_EQ(sequential.result, 0);
    // The worker delay shifts the timing of the per-ink path, and the dots must not depend on it.
    // The default length of 24 rows makes three bands, so the comparison also crosses band
    // borders.
    for (unsigned delay : {0u, 200u}) {
        const RealRun parallel = RunSamplePage(6, false, delay);
        ASSERT_EQ(parallel.result, 0);
        ASSERT_EQ(parallel.lines.size(), sequential.lines.size());
        for (size_t i = 0; i < sequential.lines.size(); ++i)
            EXPECT_EQ(parallel.lines[i].bytes, sequential.lines[i].bytes) << "line " << i << " delay " << delay;
    }
}

} // namespace
