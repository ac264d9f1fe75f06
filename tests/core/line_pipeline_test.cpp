// The front-end line pipeline on small hand-worked lines: padding and cutting, leading lines, the
// offset and disc-label stages, and hostile sizes and offsets (run under ASan).
#include "core/line_pipeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/byte_writer.h"
#include "support/fail_counter.h"

namespace {

using qrtest::Bytes;
using qrtest::hex;
using qrtest::to_hex;

// Collects what comes out of the pipeline. The bytes are copied out of the callback's pointer, so
// checks can run long after the call. Index i in lines and in widths is the same line, and a
// nonzero fail_with is returned before anything is stored.
struct Recorder {
    std::vector<Bytes> lines;
    std::vector<int32_t> widths;
    int32_t fail_with = 0;

    static int32_t sink(void *user, const uint8_t *line, int32_t length, int32_t width)
    {
        auto *self = static_cast<Recorder *>(user);
        if (self->fail_with != 0) return self->fail_with;
        self->lines.emplace_back(line, line + length);
        self->widths.push_back(width);
        return 0;
    }
};

qrcgRasterInfo info_of(int32_t bpp, int32_t width, int32_t length)
{
    qrcgRasterInfo info{};
    info.size = QRCG_RASTERINFO_SIZE;
    info.resolution_x = info.resolution_y = 300;
    info.bytes_per_pixel = bpp;
    info.line_width = width;
    info.page_length = length;
    return info;
}

// A pipeline with its feeder feeding a Recorder; everything is freed at the end.
class Page {
public:
    // The sink holds the address of rec, so a Page has to stay where it was built. When no
    // pipeline comes back, feeder_ stays null and init_result keeps -99, which still fails a check
    // for 0.
    explicit Page(const qrcgRasterInfo &info)
    {
        pipeline_ = raster_helper_create_pipeline(&info);
        if (pipeline_ == nullptr) return;
        const qrcgLineSink sink{&rec, Recorder::sink};
        init_result = qrcg_raster_init(&feeder_, &sink, pipeline_);
    }
    ~Page()
    {
        qrcg_raster_free(feeder_);
        raster_helper_destroy_pipeline(pipeline_);
    }
    int32_t print(const Bytes &line, int32_t *done = nullptr)
    {
        return qrcg_raster_print(feeder_, line.data(), static_cast<int32_t>(line.size()), 0, done);
    }
    int32_t print_raw(const uint8_t *line, int32_t length)
    {
        return qrcg_raster_print(feeder_, line, length, 0, nullptr);
    }
    // A null line of length 0 means the page end. Length 0 with a real pointer is different: it
    // gives a white line.
    int32_t end() { return qrcg_raster_print(feeder_, nullptr, 0, 0, nullptr); }
    qrcgPipeline *pipeline() { return pipeline_; }

    Recorder rec;
    int32_t init_result = -99;

private:
    qrcgPipeline *pipeline_ = nullptr;
    qrcgLineFeeder *feeder_ = nullptr;
};

class LinePipeline : public testing::Test {
protected:
    // Both settings outlive a test: EveryAllocationFailure leaves its failing allocator installed,
    // and the count of leading lines is process-wide. Without this reset the outcome would depend
    // on the test order.
    void SetUp() override
    {
        qrcg_heap_set_extern_functions(std::malloc, std::free);
        qr::reset_pipeline_counters();
    }
};

// Resolution 2 gives a disc of radius 4 on 8-pixel gray lines.
qrcgRasterInfo small_disc(int32_t outline_mode)
{
    qrcgRasterInfo info = info_of(1, 8, 20);
    info.resolution_x = info.resolution_y = 2;
    info.cddvd_on = 1;
    info.outline_mode = outline_mode;
    return info;
}

Bytes counting(size_t n, uint8_t first = 1)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
    return b;
}

TEST_F(LinePipeline, LinesArePaddedWithWhiteOrCut)
{
    // 40 pixels of 3 bytes make a 120-byte line: 100 bytes in gain 20 bytes of FF, and 200 bytes
    // in lose their last 80.
    Page page(info_of(3, 40, 10));
    ASSERT_EQ(0, page.init_result);
    ASSERT_EQ(0, page.pipeline()->count);

    int32_t done = 0;
    ASSERT_EQ(0, page.print(counting(100), &done));
    EXPECT_EQ(1, done);
    ASSERT_EQ(1u, page.rec.lines.size());
    Bytes padded = counting(100);
    padded.resize(120, 0xFF);
    EXPECT_EQ(to_hex(padded), to_hex(page.rec.lines[0]));
    EXPECT_EQ(40, page.rec.widths[0]);

    ASSERT_EQ(0, page.print(counting(200)));
    EXPECT_EQ(to_hex(counting(120)), to_hex(page.rec.lines[1]));

    ASSERT_EQ(0, qrcg_raster_print(nullptr, nullptr, 0, 0, nullptr));
    const uint8_t one = 7;
    ASSERT_EQ(0, page.print_raw(&one, 0));
    ASSERT_EQ(0, page.print_raw(&one, -5));
    ASSERT_EQ(4u, page.rec.lines.size());
    EXPECT_EQ(Bytes(120, 0xFF), page.rec.lines[2]);
    EXPECT_EQ(Bytes(120, 0xFF), page.rec.lines[3]);

    ASSERT_EQ(0, page.end()); // no stages: the page end reaches no sink
    EXPECT_EQ(4u, page.rec.lines.size());
}

TEST_F(LinePipeline, LeadingLinesAreDroppedUntilTheCount)
{
    struct Case {
        int32_t leading, fed, reached;
    };
    // The count names the first line to get through, counted from 1, so 0 and 1 both drop nothing
    // and a larger n drops n - 1. With 6 and only four lines fed, the sink stays empty.
    for (const Case &c : {Case{0, 4, 4}, Case{1, 4, 4}, Case{2, 4, 3}, Case{3, 4, 2}, Case{6, 4, 0}}) {
        qrcgRasterInfo info = info_of(1, 2, 100);
        info.leading_lines = c.leading;
        Page page(info);
        for (int i = 0; i < c.fed; ++i) ASSERT_EQ(0, page.print(counting(2, static_cast<uint8_t>(16 * i))));
        ASSERT_EQ(static_cast<size_t>(c.reached), page.rec.lines.size()) << "leading " << c.leading;
        if (c.reached > 0) {
            // Each line starts at 16 times its index, so its first byte tells which input line it
            // was. For leading 3, 4 - 2 = 2 and the line must start with 32.
            EXPECT_EQ(counting(2, static_cast<uint8_t>(16 * (c.fed - c.reached))), page.rec.lines[0]);
        }
        page.end(); // resets the process-wide count for the next page
    }
}

// page_length is 2, yet five lines arrive: without a stage nothing counts lines against the page.
// The offset stage does, as the next tests show.
TEST_F(LinePipeline, WithoutStagesLinesPastThePageStillReachTheSink)
{
    Page page(info_of(1, 2, 2));
    for (int i = 0; i < 5; ++i) ASSERT_EQ(0, page.print(counting(2)));
    EXPECT_EQ(5u, page.rec.lines.size());
}

TEST_F(LinePipeline, SinkErrorsComeBackAndTheLineIsNotDone)
{
    Page page(info_of(1, 2, 4));
    page.rec.fail_with = -1000;
    int32_t done = 0;
    EXPECT_EQ(-1000, page.print(counting(2), &done));
    EXPECT_EQ(0, done);
}

TEST_F(LinePipeline, OffsetStageShiftsRightAndDown)
{
    qrcgRasterInfo info = info_of(1, 4, 4);
    info.offset_on = 1;
    info.left_offset = 1;
    info.top_offset = 1;
    Page page(info);
    ASSERT_EQ(0, page.init_result);
    ASSERT_EQ(1, page.pipeline()->count);
    // Five lines go in, but page_length is 4 and the top offset uses one, so only three input
    // lines fit; the last two are accepted with 0 and dropped. The shift by one pixel pushes 04,
    // 14 and 24 off the end.
    for (uint8_t i = 0; i < 5; ++i) ASSERT_EQ(0, page.print(counting(4, static_cast<uint8_t>(0x10 * i + 1))));
    ASSERT_EQ(0, page.end());
    const char *expected[] = {"FF FF FF FF", "FF 01 02 03", "FF 11 12 13", "FF 21 22 23"};
    ASSERT_EQ(4u, page.rec.lines.size());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(to_hex(hex(expected[i])), to_hex(page.rec.lines[i])) << "line " << i;
        EXPECT_EQ(4, page.rec.widths[i]);
    }
}

// The stage called on its own (as its exported entry may be) with a line shorter than the page's:
// what the line does not reach is white, not what the line before it left there.
TEST_F(LinePipeline, OffsetStageWhitensWhatAShortLineDoesNotReach)
{
    qrcgRasterInfo info = info_of(1, 6, 4);
    info.offset_on = 1;
    info.left_offset = 2;
    Page page(info);
    ASSERT_EQ(0, page.init_result);
    qrcgPipe *stage = page.pipeline()->pipes[0];
    const Bytes line = counting(6);
    const struct {
        int32_t length;
        const char *expected;
    } lines[] = {{6, "FF FF 01 02 03 04"}, {2, "FF FF 01 02 FF FF"}, {0, "FF FF FF FF FF FF"}};
    // The order matters: the full line goes first, so 03 and 04 would show up at the end of the
    // second result if the stage kept its old buffer contents.
    for (const auto &l : lines) {
        int32_t done = 0;
        ASSERT_EQ(0, stage->process(stage->state, line.data(), l.length, 6, &done));
        EXPECT_EQ(1, done);
        ASSERT_FALSE(page.rec.lines.empty());
        EXPECT_EQ(to_hex(hex(l.expected)), to_hex(page.rec.lines.back())) << l.length;
    }
}

TEST_F(LinePipeline, HostileOffsetsAreClamped)
{
    struct Case {
        int32_t left, top;
        std::vector<const char *> lines;
    };
    // A negative offset counts as 0, and one beyond the page as the whole page. Top 1000 on a page
    // of 3 lines therefore gives three white lines, not a thousand, and left 1000 leaves no room
    // for pixels.
    const Case cases[] = {
        {-5, -3, {"01 02 03", "11 12 13", "21 22 23"}},
        {1000, 0, {"FF FF FF", "FF FF FF", "FF FF FF"}},
        {2, 1000, {"FF FF FF", "FF FF FF", "FF FF FF"}},
        {INT32_MAX, INT32_MIN, {"FF FF FF", "FF FF FF", "FF FF FF"}},
        {INT32_MIN, INT32_MAX, {"FF FF FF", "FF FF FF", "FF FF FF"}},
    };
    for (const Case &c : cases) {
        qrcgRasterInfo info = info_of(1, 3, 3);
        info.offset_on = 1;
        info.left_offset = c.left;
        info.top_offset = c.top;
        Page page(info);
        ASSERT_EQ(0, page.init_result);
        for (uint8_t i = 0; i < 3; ++i) ASSERT_EQ(0, page.print(counting(3, static_cast<uint8_t>(0x10 * i + 1))));
        ASSERT_EQ(c.lines.size(), page.rec.lines.size()) << c.left << " " << c.top;
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(to_hex(hex(c.lines[i])), to_hex(page.rec.lines[i])) << c.left << " " << c.top << " line " << i;
    }
}

TEST_F(LinePipeline, DiscGeometry)
{
    struct Case {
        int32_t dpi, hole_mm, outer, hole, diameter;
    };
    // The radii scale with the resolution: 411 at 180, 822 at 360, 1644 at 720. The hole is given
    // as a diameter in millimetres: 15 * 360 / 25.4 / 2 = 106.3 is cut to 106, and 212.6 at 720 is
    // cut to 212.
    const Case cases[] = {
        {360, 15, 822, 106, 1644},
        {720, 15, 1644, 212, 3288},
        {180, 0, 411, 0, 822},
        {300, 0, 685, 0, 1370},
    };
    for (const Case &c : cases) {
        qr::DiscGeometry g{};
        ASSERT_TRUE(qr::disc_geometry(c.dpi, c.hole_mm, &g)) << c.dpi;
        EXPECT_EQ(c.outer, g.outer_radius) << c.dpi;
        EXPECT_EQ(c.hole, g.hole_radius) << c.dpi;
        EXPECT_EQ(c.diameter, g.diameter) << c.dpi;
    }
    qr::DiscGeometry g{};
    // Zero and negative resolutions have no disc. For INT32_MAX the radius, about 2.28 times the
    // resolution, would not fit in int32_t.
    EXPECT_FALSE(qr::disc_geometry(0, 15, &g));
    EXPECT_FALSE(qr::disc_geometry(-360, 15, &g));
    EXPECT_FALSE(qr::disc_geometry(INT32_MAX, 15, &g));
}

TEST_F(LinePipeline, DiscStageMakesDiameterLinesAt360)
{
    qrcgRasterInfo info = info_of(3, 1644, 2000);
    info.resolution_x = info.resolution_y = 360;
    info.cddvd_on = 1;
    info.hole_diameter = 15;
    info.white_lines = 2;
    Page page(info);
    ASSERT_EQ(0, page.init_result);
    ASSERT_EQ(0, page.print(Bytes(1644 * 3, 0x40)));
    ASSERT_EQ(3u, page.rec.lines.size()); // two white lines, then the first disc line
    for (const Bytes &l : page.rec.lines) EXPECT_EQ(1644u * 3, l.size());
    EXPECT_EQ(Bytes(1644 * 3, 0xFF), page.rec.lines[0]);
    EXPECT_EQ(1644, page.rec.widths[0]);
}

// Resolution 2 gives a disc of radius 4 (8 pixels): half-chords 0, 3, 3, 4, 4, 4, 4, 3, 3, 0 from
// the top line down, the lines below the disc white.
TEST_F(LinePipeline, DiscStageMasksSmallHandWorkedLines)
{
    Page page(small_disc(0));
    ASSERT_EQ(0, page.init_result);
    for (int i = 0; i < 11; ++i) ASSERT_EQ(0, page.print(counting(8)));
    // Half-chord h keeps the pixels from 4 - h up to, but not including, 4 + h. For h 3 those are
    // positions 1 to 6, the bytes 02 to 07; h 4 keeps the full line and h 0 nothing.
    const char *expected[] = {
        "FF FF FF FF FF FF FF FF", "FF 02 03 04 05 06 07 FF", "FF 02 03 04 05 06 07 FF", "01 02 03 04 05 06 07 08",
        "01 02 03 04 05 06 07 08", "01 02 03 04 05 06 07 08", "01 02 03 04 05 06 07 08", "FF 02 03 04 05 06 07 FF",
        "FF 02 03 04 05 06 07 FF", "FF FF FF FF FF FF FF FF", "FF FF FF FF FF FF FF FF",
    };
    ASSERT_EQ(11u, page.rec.lines.size());
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(to_hex(hex(expected[i])), to_hex(page.rec.lines[i])) << "line " << i;
}

TEST_F(LinePipeline, DiscStageOutlines)
{
    // The outline is as wide as the change of half-chord since the line before, plus 1: 4 when it
    // goes from 0 to 3, 2 from 3 to 4, and 1 when it stays the same. This closes the edge where
    // the chord jumps, and it means the stage has to see the lines in order.
    Page page(small_disc(1));
    ASSERT_EQ(0, page.init_result);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(0, page.print(counting(8)));
    const char *expected[] = {
        "FF FF FF 00 00 FF FF FF", // h 0: outline of width 1 each side, 3 white
        "FF 00 00 00 00 00 00 00", // h 3 after 0: outline 4 wide, clipped at the line end
        "00 02 03 04 05 06 07 00", // h 3 after 3: outline 1 outside the chord
        "00 00 03 04 05 06 00 00", // h 4 after 3: outline 2 inside the chord
    };
    ASSERT_EQ(4u, page.rec.lines.size());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(to_hex(hex(expected[i])), to_hex(page.rec.lines[i])) << "line " << i;
}

TEST_F(LinePipeline, DiscStageTakesShortAndLyingLines)
{
    Page page(small_disc(0));
    // The feeder pads to 8 bytes; straight calls into the stage with a short line and a width that
    // claims more than the bytes given must stay inside the line.
    ASSERT_EQ(0, page.print(counting(3)));
    EXPECT_EQ(to_hex(hex("FF FF FF FF FF FF FF FF")), to_hex(page.rec.lines[0]));
    qrcgPipe *stage = page.pipeline()->pipes[0];
    const Bytes short_line = counting(3);
    int32_t done = 0;
    // The print above used up the first disc line, so this is the second, with half-chord 3 and
    // positions 1 to 6 inside the disc. Only three bytes were given: 02 and 03 survive and the
    // rest is white, although the width claims 1000.
    ASSERT_EQ(0, qrcg_process_cddvd(stage->state, short_line.data(), 3, 1000, &done));
    EXPECT_EQ(1, done);
    EXPECT_EQ(to_hex(hex("FF 02 03 FF FF FF FF FF")), to_hex(page.rec.lines[1]));
    EXPECT_EQ(-1000, qrcg_process_cddvd(nullptr, short_line.data(), 3, 3, &done));
}

TEST_F(LinePipeline, BadRasterInfoMakesNoPipeline)
{
    // One bad field per entry: bytes per pixel 0 and 5, width 0 and -4, length -1, and last a
    // width whose byte count, 4 * INT32_MAX, does not fit in 32 bits.
    const qrcgRasterInfo bad[] = {
        info_of(0, 10, 10), info_of(3, 0, 10),  info_of(3, -4, 10),
        info_of(5, 10, 10), info_of(3, 10, -1), info_of(4, INT32_MAX, 10),
    };
    for (const qrcgRasterInfo &info : bad) EXPECT_EQ(nullptr, raster_helper_create_pipeline(&info));
    EXPECT_EQ(nullptr, raster_helper_create_pipeline(nullptr));

    qrcgRasterInfo disc = info_of(1, 8, 10);
    disc.cddvd_on = 1;
    disc.resolution_x = 0; // the stage cannot start
    Page page(disc);
    EXPECT_NE(0, page.init_result);
    EXPECT_EQ(-1000, page.print(counting(8)));
    EXPECT_EQ(0u, page.rec.lines.size());

    EXPECT_EQ(1, qrcg_raster_init(nullptr, nullptr, nullptr));
    // Any non-null address will do, since the failed init has to overwrite it with null. A caller
    // can then free the handle without touching something it does not own.
    qrcgLineFeeder *feeder = reinterpret_cast<qrcgLineFeeder *>(&disc);
    EXPECT_EQ(1, qrcg_raster_init(&feeder, nullptr, page.pipeline()));
    EXPECT_EQ(nullptr, feeder);
    EXPECT_EQ(-1, pipeline_append_pipe(nullptr, nullptr));
}

// A failure of any one allocation, or of every allocation from some point on, leaves a state that
// frees cleanly and prints without crashing.
TEST_F(LinePipeline, EveryAllocationFailure)
{
    // Static because a lambda must have no captures to become a plain function pointer, and
    // because the hook stays installed after the test body ends.
    static qrtest::FailCounter heap;
    qrcg_heap_set_extern_functions([](size_t n) -> void * { return heap.next() ? nullptr : std::malloc(n); },
                                   std::free);
    // Both stages are switched on so that their allocations are covered too, and the 3-byte line
    // takes the padding path. Return codes are ignored, since an error is a valid outcome here.
    auto run = [] {
        qrcgRasterInfo info = info_of(1, 8, 20);
        info.resolution_x = 2;
        info.offset_on = 1;
        info.cddvd_on = 1;
        Page page(info);
        page.print(counting(3));
        page.print(counting(8));
        page.end();
    };
    // No failure is armed yet, so heap.calls() afterwards gives the allocations of a complete run.
    // The loops then put the failure at each of them in turn.
    run();
    const long total = heap.calls();
    ASSERT_GT(total, 0);
    for (bool from_then_on : {false, true}) {
        for (long n = 1; n <= total; ++n) {
            SCOPED_TRACE(testing::Message() << from_then_on << " " << n);
            if (from_then_on) {
                heap.fail_from(n);
            } else {
                heap.fail_at(n);
            }
            run();
        }
    }
}

TEST(RasterInfo, FromTheEngineRecords)
{
    struct Case {
        uint32_t ex_option;
        int32_t src_format, bin, paper;
        int32_t bpp, width, length;
    };
    // Without QR_EXO_TB the source print area, 2410 by 3438, passes through; with it some pairs of
    // bin and paper get their own size. Bin 264 with paper 9 shows both: 2438 by 3498 with the
    // option, the plain area without it. Format 0 gives 1 byte per pixel, format 1 gives 3.
    const Case cases[] = {
        {0, 1, 530, 9, 3, 2410, 3438},           {0, 0, 530, 9, 1, 2410, 3438},
        {QR_EXO_TB, 1, 530, 9, 3, 2410, 3438},   {QR_EXO_TB, 1, 257, 652, 3, 2386, 3496},
        {QR_EXO_TB, 1, 531, 604, 3, 2438, 3588}, {QR_EXO_TB, 1, 539, 9, 3, 2438, 3564},
        {QR_EXO_TB, 1, 264, 652, 3, 2410, 3438}, {QR_EXO_TB, 1, 264, 604, 3, 2410, 3501},
        {QR_EXO_TB, 1, 264, 9, 3, 2438, 3498},   {0, 1, 264, 9, 3, 2410, 3438},
    };
    for (const Case &c : cases) {
        tagPRTSTRUCT3_12 print{};
        print.ex_option = c.ex_option;
        print.src_format = c.src_format;
        print.bin_ID = c.bin;
        print.paper_ID = c.paper;
        print.src_resolution = {300, 600};
        print.src_print_area_ex = {2410, 3438};
        qrcgRasterInfo info{};
        ASSERT_EQ(0, converter_set_rasterinfo_from_parameter_1(&info, &print, nullptr));
        EXPECT_EQ(300, info.resolution_x);
        EXPECT_EQ(600, info.resolution_y);
        EXPECT_EQ(c.bpp, info.bytes_per_pixel);
        EXPECT_EQ(c.width, info.line_width) << c.bin << " " << c.paper;
        EXPECT_EQ(c.length, info.page_length) << c.bin << " " << c.paper;
    }
    qrcgPageRecord page{};
    page.leading_lines = 5;
    qrcgRasterInfo info{};
    ASSERT_EQ(0, converter_set_rasterinfo_from_parameter_2(&info, &page));
    EXPECT_EQ(5, info.leading_lines);
    EXPECT_EQ(-1, converter_set_rasterinfo_from_parameter_2(nullptr, &page));
    EXPECT_EQ(-1, converter_set_rasterinfo_from_parameter_1(&info, nullptr, nullptr));
}

} // namespace
