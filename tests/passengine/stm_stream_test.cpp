/*
 * Tests the pass engine's stream mode through its exported calls and judges it by what it sends.
 * Whole random pages are run first, decoded again and compared dot by dot with the page that went
 * in. The tests after them use a job of two planes and units of 4 lines, small enough to work out
 * heads, feeds, states and error codes by hand. Their calls follow one order: start the job, set
 * the bits per dot, start a page, draw rasters, end the page, end the job. A stub supplies the
 * resources, collects the output and counts blocks and resources still held, so each test also
 * checks that its job gives everything back.
 */
#include "passengine/stm_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "passengine/icm_engine.h"
#include "passengine/irac_entry.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/qrf_stub.h"
#include "support/sample_model.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using qrtest::SampleModel;
using qrtest::SampleResource;

namespace {

// The colour plane's printer codes, from the sample's ink-change map.
uint8_t printer_code(int plane)
{
    return SampleResource::kInkChange[plane].printer_code;
}

// The ink code of each plane, handed to the engine. expect_exactly_once looks for plane p under
// entry p of kInkChange, so this order has to agree with that map.
const uint8_t kPageInks[4] = {1, 2, 3, 0};

// The seed alone fixes the page, so a failing case can be run again unchanged. One generator runs
// through all planes, which gives each its own dots. With 75 rasters the first blank rule empties
// rasters 32 to 47 on every plane, a whole unit of 16 lines, and the second empties single rasters
// inside the other units.
qrtest::DotPage random_page(int planes, int rasters, int dots, uint32_t seed)
{
    qrtest::DotPage pg(planes, rasters, dots);
    std::mt19937 rng(seed);
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < rasters; ++y) {
            // Some blank rasters and some blank units, so trimming and skipping both happen.
            if ((y / 16) % 3 == 2 || y % 7 == 3) continue;
            // from is at most dots - 1, so the second modulus is at least 1. Where to equals from,
            // the raster stays blank.
            const int from = static_cast<int>(rng() % dots), to = from + static_cast<int>(rng() % (dots - from));
            for (int x = from; x < to; ++x)
                if (rng() % 3 == 0) pg.at(p, y, x) = static_cast<uint8_t>(1 + rng() % 3);
        }
    return pg;
}

// Every dot of every plane once at its place (shifted by the left offset), and nothing else.
void expect_exactly_once(const qrtest::StreamDecoder &dec, const qrtest::DotPage &pg, int left)
{
    for (int p = 0; p < pg.planes; ++p) {
        uint64_t dots = 0;
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) dots += pg.get(p, y, x) != 0;
        // A plane without ink may be missing from the decoded stream altogether, so a missing
        // entry is an error only where the page has dots for it.
        auto it = dec.planes().find(printer_code(p));
        if (dots == 0) {
            EXPECT_TRUE(it == dec.planes().end() || it->second.dots == 0);
            continue;
        }
        ASSERT_NE(it, dec.planes().end()) << "plane " << p;
        const qrtest::DotPlane &plane = it->second;
        EXPECT_EQ(plane.collisions, 0u);
        // Equal totals and no wrong position in the loop below together rule out a dot outside the
        // page: it would raise the total without matching any place.
        EXPECT_EQ(plane.dots, dots) << "plane " << p;
        // Mismatches are counted and reported once a plane, as a shifted plane would otherwise
        // fail at thousands of dots.
        int wrong = 0;
        for (int y = 0; y < pg.rasters; ++y)
            for (int x = 0; x < pg.dots; ++x) wrong += plane.get(x + left, y) != pg.get(p, y, x);
        EXPECT_EQ(wrong, 0) << "plane " << p;
    }
}

// One run of the whole engine. long_form 1 asks for the 14-byte raster head and 0 for the 9-byte
// one; left is the page's left offset in dots, which the decoded dots must show as a shift to the
// right.
struct StreamCase {
    int8_t compression;
    int8_t long_form;
    int32_t left;
    int band;
};

class StreamEndToEnd : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamEndToEnd, EveryDotIsPrintedOnceAtItsPlace)
{
    const StreamCase c = GetParam();
    qrtest::StreamResourceDesc d;
    d.unit_lines = SampleResource::kStreamUnitLines;
    d.compression = c.compression;
    for (const auto &k : SampleResource::kInkChange)
        d.inks.push_back({static_cast<int8_t>(k.halftone_ink), static_cast<int8_t>(k.printer_code)});
    qrtest::EngineJobSetup job;
    job.key = SampleResource::engine_key(SampleModel::kEngineKeyColour, 0, 0);
    // d is used only by the cases whose compression is not the sample's own; the others read the
    // sample model's resource as it is.
    job.stream_resource = c.compression == SampleResource::kStreamCompression ? qrtest::sample_stream_resource()
                                                                              : qrtest::write_stream_resource(d);
    job.left_offset = c.left;
    job.long_form = c.long_form;
    job.band = c.band;
    // 75 rasters: four full units and a partial one of 11 lines.
    const qrtest::DotPage pg = random_page(4, 75, 203, 40u + static_cast<uint32_t>(c.left));
    const qrtest::EnginePageRun run = qrtest::run_engine_page(qrtest::sample_engine_model(), job, pg, kPageInks);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.leaked, 0u);
    qrtest::StreamDecoder dec;
    ASSERT_TRUE(dec.decode(run.stream)) << dec.error();
    expect_exactly_once(dec, pg, c.left);
    for (const qrtest::RasterHead &h : dec.heads()) {
        EXPECT_EQ(h.bits, 2);
        // The mode byte tells both things: 4 and above is the long head, and within it 4 is raw
        // data and 5 coded data, as the test of the incompressible unit shows.
        EXPECT_EQ(h.mode >= 4, c.long_form == 1);
        // A bound and not an equality, because the page's last unit holds only 11 lines.
        EXPECT_LE(h.rasters, SampleResource::kStreamUnitLines);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamEndToEnd,
                         ::testing::Values(StreamCase{SampleResource::kStreamCompression, 1, 0, 2},
                                           StreamCase{SampleResource::kStreamCompression, 0, 13, 1},
                                           StreamCase{0, 1, 13, 2}, StreamCase{0, 0, 5, 2}, StreamCase{-3, 1, 21, 2},
                                           StreamCase{1, 0, 16, 1}),
                         [](const ::testing::TestParamInfo<StreamCase> &i) {
                             // A test name may hold letters, digits and underscores only, so a
                             // minus sign is spelled out: {-3, 1, 21, 2} becomes
                             // RleMinus3Head14Left21Band2.
                             const StreamCase &c = i.param;
                             return "Rle" + std::string(c.compression < 0 ? "Minus" : "") +
                                    std::to_string(c.compression < 0 ? -c.compression : c.compression) +
                                    (c.long_form ? "Head14" : "Head9") + "Left" + std::to_string(c.left) + "Band" +
                                    std::to_string(c.band);
                         });

// ---- direct tests on a small job ---------------------------------------------

class StreamJob : public ::testing::Test {
public:
    // Sets every record afresh instead of relying on the member initialisers, because
    // ConstructorRefusals calls it again before each case to undo the last one's change. It does
    // not touch handle.
    void SetUp() override
    {
        stub.set_resource(IRAC_RESOURCE_MODEL, qrtest::sample_engine_model());
        desc = qrtest::StreamResourceDesc{};
        id = IRACS_IDENTIFIER{};
        pd = IRACS_PRINTDATA_INFO{};
        opt = IRACS_OPTION{};
        for (int8_t &v : shifts) v = 0;
        desc.unit_lines = 4;
        desc.compression = 0;
        // Ink code, then printer code. page_start gives plane 0 code 1 and plane 1 code 2, so
        // their dots are decoded under 11 and 12.
        desc.inks = {{1, 11}, {2, 12}};
        id.version = 1;
        id.sub_version = 4;
        id.mode_key = SampleResource::engine_key(SampleModel::kEngineKeyColour, 0, 0);
        pd.line_bytes = 6;
        pd.page_length = 100;
        pd.plane_count = 2;
        // The option record points at the fixture's own array, so a test that writes to shifts
        // changes what the engine sees.
        opt.pixel_shift = shifts;
        // This flag picks the stream engine; the same start call with flags 0 starts the normal
        // engine, which ModelQueriesWithOptionBitFour uses as its reference.
        opt.flags = IRAC_OPT_STREAM_MODE;
    }
    void TearDown() override
    {
        // A test that has ended its job must set handle to null, or the job would be ended a
        // second time here. After such a test this call gets a null handle.
        IRAC_EndJob(handle);
        EXPECT_EQ(stub.live_blocks(), 0u);
        EXPECT_EQ(stub.double_frees(), 0);
        EXPECT_EQ(stub.resources_out(), 0u);
    }
    // Starts the job and sets the bits per dot, returning the first status that is not 0. With
    // bits 0 the bit length stays unset. The stream resource is written from desc on every call,
    // so changes to desc count if made before it, and a test with a resource of its own has to
    // call IRAC_StartJob itself.
    int32_t start(int32_t bits = 2)
    {
        stub.set_resource(IRAC_RESOURCE_STREAM, qrtest::write_stream_resource(desc));
        int32_t st = IRAC_StartJob(&handle, &id, &pd, &opt, &value, &stub.common());
        if (st == 0 && bits) st = IRAC_SetValue(handle, IRAC_SET_BITLEN, &bits);
        return st;
    }
    // Looks behind the opaque handle at the engine's state. It holds only for a running stream
    // job, not for a null handle or one of the normal engine.
    irac::StmInstance *inst() { return reinterpret_cast<irac::StmInstance *>(handle); }
    // One raster of both planes; plane p's line is `lines[p]`.
    int32_t raster(int32_t y, const std::vector<Bytes> &lines)
    {
        // The planes lie one after the other, line_bytes apart. Planes not given and bytes past
        // the end of a short line stay 0, so {} is a blank raster and {{0xFF}} inks four dots of
        // plane 0. A line must not be longer than line_bytes, or it would run into the next plane.
        Bytes row(size_t(pd.line_bytes) * pd.plane_count, 0);
        for (size_t p = 0; p < lines.size(); ++p)
            std::copy(lines[p].begin(), lines[p].end(), row.begin() + p * size_t(pd.line_bytes));
        uint8_t *ptr = row.data();
        IRACS_RASTERDATA band{};
        band.lines = &ptr;
        band.stride = static_cast<uint32_t>(pd.line_bytes);
        band.count = 1;
        band.first_raster = y;
        return IRAC_DrawData(handle, &band);
    }
    int32_t page_start(int32_t left = 0)
    {
        const int8_t codes[2] = {1, 2};
        return IRAC_StartPage(handle, left, codes);
    }

    qrtest::QrfStub stub;
    qrtest::StreamResourceDesc desc;
    IRAC_INSTANCE_DEF *handle = nullptr;
    IRACS_IDENTIFIER id{};
    IRACS_PRINTDATA_INFO pd{};
    int8_t shifts[32] = {};
    IRACS_OPTION opt{};
    IRACS_VALUE value{};
};

} // namespace

// The base position, sub-byte offset and bit shift of a left offset.
TEST_F(StreamJob, LeftOffsetSplitsIntoBaseSubByteAndShift)
{
    // With b bits a dot, base is left rounded down to a multiple of 8b dots, and the rest, in
    // bits, splits into whole bytes and a shift. For b = 2 and left = 31: base 16, 15 dots left
    // over, 30 bits, so 3 bytes and 6 bits.
    struct Case {
        int32_t bits, left, base, sub, shift;
    };
    const Case cases[] = {
        {2, 13, 0, 3, 2},  {1, 13, 8, 0, 5}, {2, 0, 0, 0, 0},   {2, 16, 16, 0, 0},
        {2, 35, 32, 0, 6}, {1, 7, 0, 0, 7},  {1, 24, 24, 0, 0}, {2, 31, 16, 3, 6},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(start(c.bits), 0);
        ASSERT_EQ(page_start(c.left), 0);
        // 8b dots of b bits each fill exactly b x b bytes: 16 dots in 4 bytes at two bits.
        EXPECT_EQ(inst()->unit_bytes, c.bits * c.bits);
        EXPECT_EQ(inst()->unit_dots, 8 * c.bits);
        // A line needs room for its own bytes moved right by up to one unit, and one byte more: 6
        // + 4 + 1 = 11 at two bits.
        EXPECT_EQ(inst()->line_length, pd.line_bytes + c.bits * c.bits + 1);
        EXPECT_EQ(inst()->base_position, c.base) << c.bits << " " << c.left;
        EXPECT_EQ(inst()->sub_byte, c.sub) << c.bits << " " << c.left;
        EXPECT_EQ(inst()->bit_shift, c.shift) << c.bits << " " << c.left;
        IRAC_EndJob(handle);
        handle = nullptr;
    }
}

// Trimming, typed from the flush rules: with b = 2 the left trim is a multiple
// of 4 bytes, the horizontal position counts dots from it, and the width
// drops the trailing blanks common to the unit's lines.
TEST_F(StreamJob, UnitIsTrimmedToItsInkedColumns)
{
    // The expected bytes end in a 14-byte head: printer code 0B, mode 04 (raw, long form), 2 bits,
    // then width, lines and data size, low byte first. In the first case a width of 2 on 4 lines
    // makes 8 bytes.
    struct Case {
        int32_t left;
        Bytes a, b; // plane 0 lines 0 and 1 (6 bytes each)
        std::string expected;
    };
    const Case cases[] = {
        // First ink at byte 5 and 4: d = 4, f = 4 -> ESC ( $ 16; Λ = 11, t = 5 -> r = 2.
        {0,
         {0, 0, 0, 0, 0, 0xC0},
         {0, 0, 0, 0, 0x30, 0},
         "1B 28 24 04 00 10 00 00 00 1B 69 0B 04 02 02 00 04 00 00 08 00 00 00"},
        // Offset 13 moves everything by 3 bytes and 2 bits: first ink at byte 1 + 3 = 4, f = 4.
        {13,
         {0, 0x80, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0},
         "1B 28 24 04 00 10 00 00 00 1B 69 0B 04 02 01 00 04 00 00 04 00 00 00"},
        // Ink at byte 0: no trim, no ESC ( $; the width reaches the last inked byte.
        {0, {0x40, 0, 0, 0, 0, 0x01}, {0, 0, 0, 0, 0, 0}, "1B 69 0B 04 02 06 00 04 00 00 18 00 00 00"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(start(), 0);
        ASSERT_EQ(page_start(c.left), 0);
        ASSERT_EQ(raster(0, {c.a}), 0);
        ASSERT_EQ(raster(1, {c.b}), 0);
        // From here on only the unit's own flush is collected. Raster 2 is never drawn: raster 3
        // makes it as an empty line and then fills the unit.
        stub.clear_output();
        ASSERT_EQ(raster(3, {}), 0); // completes the unit of 4 lines
        const Bytes &out = stub.bytes();
        const Bytes want = qrtest::hex(c.expected);
        // Only the position and head are compared; the raster data behind them is left to the
        // decoder.
        ASSERT_GE(out.size(), want.size());
        EXPECT_EQ(qrtest::to_hex(Bytes(out.begin(), out.begin() + static_cast<long>(want.size()))),
                  qrtest::to_hex(want));
        qrtest::StreamDecoder dec;
        ASSERT_TRUE(dec.decode(out)) << dec.error();
        EXPECT_EQ(dec.commands().back().name, "CR");
        IRAC_EndJob(handle);
        handle = nullptr;
    }
}

// The resource typed from its byte table: format 1, three bytes not read,
// 4 rasters a unit, no compression, two codes 1 -> 0x0B and 2 -> 0x0C.
TEST_F(StreamJob, ResourceTypedByteByByte)
{
    stub.set_resource(IRAC_RESOURCE_STREAM, qrtest::hex("0100 AA BB 00 04000000 00 0200 01 02 0B 0C"));
    // Called directly, as start() would replace the typed resource with one written from desc.
    ASSERT_EQ(IRAC_StartJob(&handle, &id, &pd, &opt, &value, &stub.common()), 0);
    EXPECT_EQ(inst()->unit_lines, 4u);
    EXPECT_EQ(irac::STR_GetRle(inst()->str), 0);
    const irac::StrInkInfo &k = *irac::STR_GetZRKInkInfo(inst()->str);
    ASSERT_EQ(k.count, 2);
    // The table holds all ink codes first and then all printer codes, not pairs, so the second
    // code's output is the last byte.
    EXPECT_EQ(k.output[1], 0x0C);
    EXPECT_EQ(irac::STR_CheckZRKInkCodeExist(inst()->str, 2), 0);
    EXPECT_EQ(irac::STR_CheckZRKInkCodeExist(inst()->str, 3), irac::STR_ERR_INK_CODE);
    // Nothing is out although the job is running: the start call has already given the resource
    // back.
    EXPECT_EQ(stub.resources_out(), 0u);
    int32_t bits = 1;
    ASSERT_EQ(IRAC_SetValue(handle, IRAC_SET_BITLEN, &bits), 0);
    // The codes are in the reverse of the table's order, which shows that a plane's colour follows
    // its ink code and not its position.
    const int8_t codes[2] = {2, 1};
    ASSERT_EQ(IRAC_StartPage(handle, 0, codes), 0);
    EXPECT_EQ(inst()->colour_codes[0], 0x0C);
    EXPECT_EQ(inst()->colour_codes[1], 0x0B);
    // A resource of no codes holds none of the page's.
    IRAC_EndJob(handle);
    stub.set_resource(IRAC_RESOURCE_STREAM, qrtest::hex("0100 000000 04000000 00 0000"));
    ASSERT_EQ(IRAC_StartJob(&handle, &id, &pd, &opt, &value, &stub.common()), 0);
    EXPECT_EQ(irac::STR_CheckZRKInkCodeExist(inst()->str, 1), irac::STR_ERR_INK_CODE);
}

// The states these tests see: 1 after a page that ended well, 3 after a failed band, and 4 after a
// failed page start or after the end of a page with a failed band. In state 4 a page end is
// refused here, as no page was opened.
TEST_F(StreamJob, PageStartBeforeBitlenFailsAndLeavesStateFour)
{
    ASSERT_EQ(start(0), 0);
    EXPECT_EQ(page_start(), irac::STM_ERR_PAGE_START);
    EXPECT_EQ(inst()->state, 4);
    EXPECT_EQ(IRAC_EndPage(handle), irac::STM_ERR_PAGE_END_ORDER);
}

// A band 5 rasters after the last one makes 5 empty lines first (flushing the
// units they complete); a unit without ink sends nothing, and the next unit's
// single feed covers the gap.
TEST_F(StreamJob, GapsMakeEmptyLinesAndBlankUnitsSendNothing)
{
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(page_start(), 0);
    ASSERT_EQ(raster(0, {{0xFF, 0, 0, 0, 0, 0}}), 0);
    EXPECT_EQ(inst()->counter, 1);
    ASSERT_EQ(raster(6, {{}, {0, 0, 0x0F, 0, 0, 0}}), 0); // rasters 1 to 5 empty: unit 0 flushed
    // Rasters 0 to 6 make seven lines. The fourth one completed unit 0, so the open unit now
    // starts at raster 4.
    EXPECT_EQ(inst()->counter, 7);
    EXPECT_EQ(inst()->unit_start, 4);
    ASSERT_EQ(raster(13, {{0, 0x11, 0, 0, 0, 0}}), 0); // unit 1 (rasters 4..7) flushed; unit 2 blank
    ASSERT_EQ(IRAC_EndPage(handle), 0);
    qrtest::StreamDecoder dec;
    ASSERT_TRUE(dec.decode(stub.bytes())) << dec.error();
    std::vector<std::string> feeds;
    for (const auto &c : dec.commands())
        if (c.name == "ESC ( v") feeds.push_back(c.text);
    // Unit 0 at raster 0 needs no feed; unit 1 at 4; unit 2 (8..11) is blank; the partial unit at 12.
    EXPECT_EQ(feeds, (std::vector<std::string>{"feed 4 to 4", "feed 8 to 12"}));
    // A byte holds four dots, the first in its top bits. 0x0F in byte 2 makes dots 8 to 11 the
    // values 0, 0, 3, 3, and 0x11 in byte 1 makes dots 4 to 7 the values 0, 1, 0, 1.
    EXPECT_EQ(dec.planes().at(11).get(0, 0), 3);
    EXPECT_EQ(dec.planes().at(12).get(9, 6), 0);
    EXPECT_EQ(dec.planes().at(12).get(11, 6), 3);
    EXPECT_EQ(dec.planes().at(11).get(7, 13), 1);
    // The partial unit at page end holds rasters 12 and 13.
    EXPECT_EQ(dec.heads().back().rasters, 2u);
}

// When the coded estimate exceeds the raw size the unit goes out raw, with
// its odd width not raised.
TEST_F(StreamJob, IncompressibleUnitGoesOutRawWithItsOddWidth)
{
    desc.compression = 3;
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(page_start(), 0);
    for (int32_t y = 0; y < 4; ++y) ASSERT_EQ(raster(y, {{0x12, 0x34, 0x56, 0x78, 0x9A, 0}}), 0);
    qrtest::StreamDecoder dec;
    ASSERT_TRUE(dec.decode(stub.bytes())) << dec.error();
    ASSERT_EQ(dec.heads().size(), 1u);
    EXPECT_EQ(dec.heads()[0].mode, 4); // raw, 14-byte form
    // Λ = 11, t = 6 (the sixth byte, the shift byte, the guard and three pad bytes): r = 5, not raised.
    EXPECT_EQ(dec.heads()[0].bytes_per_raster, 5u);
    // Raw data is the width times the lines: 5 x 4 = 20.
    EXPECT_EQ(dec.heads()[0].data_size, 20u);
    // Runs pay: the same widths coded, raised to an even width of 6.
    stub.clear_output();
    for (int32_t y = 4; y < 8; ++y) ASSERT_EQ(raster(y, {{0x55, 0x55, 0x55, 0x55, 0x55, 0}}), 0);
    // A second decoder, since the output was cleared and now holds the second unit alone.
    qrtest::StreamDecoder coded;
    ASSERT_TRUE(coded.decode(stub.bytes())) << coded.error();
    ASSERT_EQ(coded.heads().size(), 1u);
    EXPECT_EQ(coded.heads()[0].mode, 5);
    EXPECT_EQ(coded.heads()[0].bytes_per_raster, 6u);
}

TEST_F(StreamJob, JobEndOrAbortWithAPageOpenSendsNothingOfThePendingUnit)
{
    // The first round ends the job and the second aborts it. One raster of a unit of 4 is pending
    // each time, and neither call may send it.
    for (int abort = 0; abort < 2; ++abort) {
        ASSERT_EQ(start(), 0);
        ASSERT_EQ(page_start(), 0);
        ASSERT_EQ(raster(0, {{0xFF}}), 0);
        if (abort)
            IRAC_AbortJob(handle);
        else
            IRAC_EndJob(handle);
        handle = nullptr;
        EXPECT_TRUE(stub.bytes().empty());
        EXPECT_EQ(stub.live_blocks(), 0u);
    }
    // State 3 (a failed band) and state 4 alike.
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(page_start(), 0);
    EXPECT_EQ(IRAC_DrawData(handle, nullptr), 801);
    // A band of zeros names no lines and no rasters. It fails the page (state 3), and the page end
    // then returns 0 but leaves state 4 instead of 1.
    IRACS_RASTERDATA bad{};
    EXPECT_EQ(IRAC_DrawData(handle, &bad), irac::STM_ERR_BAND);
    EXPECT_EQ(inst()->state, 3);
    EXPECT_EQ(IRAC_EndPage(handle), 0);
    EXPECT_EQ(inst()->state, 4);
}

TEST_F(StreamJob, ConstructorRefusals)
{
    struct Case {
        const char *what;
        // A lambda without captures, so it gets the fixture as its argument. It reaches the
        // members through StreamJob, not through the test's own class, which is why they are
        // public.
        void (*change)(StreamJob &);
        int32_t status;
    };
    const Case cases[] = {
        {"head correction", [](StreamJob &t) { t.opt.head_correction = 1; }, 603},
        {"pixel shift", [](StreamJob &t) { t.shifts[1] = 1; }, 603},
        {"null shifts", [](StreamJob &t) { t.opt.pixel_shift = nullptr; }, 602},
        {"paper source without the model", [](StreamJob &t) { t.id.paper_source = 1; }, 603},
        {"paper source 5 with the model",
         [](StreamJob &t) {
             t.opt.flags |= IRAC_OPT_STREAM_LOAD_MODEL;
             t.id.paper_source = 5;
         },
         603},
        {"planes", [](StreamJob &t) { t.pd.plane_count = 33; }, 603},
        {"line bytes", [](StreamJob &t) { t.pd.line_bytes = 0; }, 603},
        {"format", [](StreamJob &t) { t.desc.format = 2; }, 703},
        // A unit of no lines would never be flushed (and the line tables go by the counter modulo the unit).
        {"unit lines 0", [](StreamJob &t) { t.desc.unit_lines = 0; }, 703},
        {"negative count", [](StreamJob &t) { t.desc.count = -1; }, 703},
        {"missing", [](StreamJob &t) { t.stub.remove_resource(IRAC_RESOURCE_STREAM); }, 704},
    };
    for (const Case &c : cases) {
        // Puts back what the case before changed. No job needs ending between cases, as every
        // start is expected to be refused.
        SetUp();
        c.change(*this);
        // start() would write the stream resource back, so the case without one calls the engine
        // directly.
        if (std::string(c.what) == "missing") {
            EXPECT_EQ(IRAC_StartJob(&handle, &id, &pd, &opt, &value, &stub.common()), c.status) << c.what;
        } else {
            EXPECT_EQ(start(0), c.status) << c.what;
        }
        // A refused start must leave no handle, since the host would have nothing valid to end.
        EXPECT_EQ(handle, nullptr) << c.what;
        EXPECT_EQ(stub.live_blocks(), 0u) << c.what;
    }
}

TEST_F(StreamJob, AllocationFailureAtEveryStepFreesWhatWasMade)
{
    // A first run without failures counts the allocations of a job. Each one is then made to fail
    // in turn, with a stub of its own so that counts and leaks do not mix. No bit length is set,
    // which keeps the count to what the start and end calls allocate.
    ASSERT_EQ(start(0), 0);
    IRAC_EndJob(handle);
    handle = nullptr;
    const long n = stub.allocations();
    // Keeps the test from passing on an empty loop if the count were wrong.
    ASSERT_GT(n, 4);
    for (long k = 1; k <= n; ++k) {
        qrtest::QrfStub local;
        local.set_resource(IRAC_RESOURCE_STREAM, qrtest::write_stream_resource(desc));
        local.fail_alloc_at(k);
        IRAC_INSTANCE_DEF *h = nullptr;
        const int32_t st = IRAC_StartJob(&h, &id, &pd, &opt, &value, &local.common());
        // The status depends on which allocation failed, so a set is accepted. 0 is not in it: a
        // failure that goes unreported fails the test.
        EXPECT_TRUE((st >= 601 && st <= 606) || st == 701 || st == 301) << k << " " << st;
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(local.live_blocks(), 0u) << k;
        EXPECT_EQ(local.resources_out(), 0u) << k;
    }
}

TEST_F(StreamJob, PageStartNeedsEveryInkCodeInTheResource)
{
    ASSERT_EQ(start(), 0);
    const int8_t unknown[2] = {1, 5};
    EXPECT_EQ(IRAC_StartPage(handle, 0, unknown), irac::STM_ERR_INK_CODE);
    EXPECT_EQ(inst()->state, 4);
    IRAC_EndJob(handle);
    desc.inks = {{1, 11}};
    ASSERT_EQ(start(), 0);
    EXPECT_EQ(page_start(), irac::STM_ERR_INK_CODE); // fewer codes than planes
}

TEST_F(StreamJob, SettingsAndQueriesFollowTheirStateRules)
{
    ASSERT_EQ(start(0), 0);
    int32_t v = 3;
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_BITLEN, &v), irac::STM_ERR_BITLEN);
    int8_t form = 2;
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_ESCiFORM, &form), irac::STM_ERR_ESCI_FORM);
    form = 0;
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_ESCiFORM, &form), 0);
    EXPECT_EQ(inst()->long_form, 0);
    v = 0;
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_UNITRASTER, &v), irac::ICM_ERR_UNIT_RASTER);
    v = 2;
    ASSERT_EQ(IRAC_SetValue(handle, IRAC_SET_BITLEN, &v), 0);
    // Before a page is open a known query is refused for its order, while a value this engine does
    // not answer gets an error of its own.
    int32_t length = 0;
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_MINIMUM_LENGTH, &length), irac::ICM_ERR_QUERY_ORDER);
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_PREBUFF_RASTER, &length), irac::IRAC_ERR_VALUE);
    // With a page open the order is right, and the same query now fails only because this job was
    // started without the model.
    ASSERT_EQ(page_start(), 0);
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_MINIMUM_LENGTH, &length), irac::STM_ERR_NEEDS_MODEL);
    IRACS_USE_HEAD *use = nullptr;
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_USE_HEAD, &use), irac::STM_ERR_USE_HEAD);
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_BITLEN, &v), irac::ICM_ERR_SETTING_ORDER);
    // The length may still change while the page is open, but only until its first unit goes out,
    // which the four rasters below bring about.
    v = 50;
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_LENGTH, &v), 0);
    for (int32_t y = 0; y < 4; ++y) ASSERT_EQ(raster(y, {{0xFF}}), 0);
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_LENGTH, &v), irac::ICM_ERR_SETTING_ORDER); // a unit went out
    ASSERT_EQ(IRAC_EndPage(handle), 0);
    // The plane buffers are sized for the first page's bits per dot.
    v = 1;
    EXPECT_EQ(IRAC_SetValue(handle, IRAC_SET_BITLEN, &v), irac::STM_ERR_BITLEN);
}

TEST_F(StreamJob, LayeredInkCodesCarryTheLayerBits)
{
    // Codes are signed bytes, hence the casts: 0x81 and 0x82 are codes 1 and 2 with the top bit
    // set, the form the second layer asks for.
    desc.inks = {{1, 11}, {2, 12}, {static_cast<int8_t>(0x81), 21}, {static_cast<int8_t>(0x82), 22}};
    ASSERT_EQ(start(), 0);
    uint8_t in[2] = {1, 2}, out[32] = {};
    // Layers, planes a layer, their codes, the total of planes and the output. The total has to be
    // the product, here 2 x 2 = 4; the cases below include a total of 3, which is refused.
    IRACS_LAYERS_INKCODE rec{2, 2, in, 4, out};
    ASSERT_EQ(IRAC_GetValue(handle, IRAC_VALUE_LAYERS_INKCODE, &rec), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 0x81);
    EXPECT_EQ(out[3], 0x82);
    struct Case {
        IRACS_LAYERS_INKCODE rec;
        int32_t status;
    };
    const Case cases[] = {
        {{3, 2, in, 6, out}, irac::STR_ERR_INK_CODE}, // layer 2 codes (0x41) absent
        {{5, 2, in, 10, out}, irac::STM_ERR_LAYERS},      {{2, 2, in, 3, out}, irac::STM_ERR_LAYER_PLANES},
        {{2, 0, in, 0, out}, irac::STM_ERR_LAYER_PLANES}, {{2, 2, nullptr, 4, out}, irac::STM_ERR_LAYER_POINTERS},
    };
    for (const Case &c : cases) {
        IRACS_LAYERS_INKCODE r = c.rec;
        EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_LAYERS_INKCODE, &r), c.status);
    }
    // rec still points at this array, so the changed code reaches the query below.
    in[1] = 32;
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_LAYERS_INKCODE, &rec), irac::STM_ERR_LAYER_CODE);
}

// With option bit 4 the scheduler answers the page queries as it does for the
// normal engine; the output stays the stream's own.
TEST_F(StreamJob, ModelQueriesWithOptionBitFour)
{
    // A paper source is refused in stream mode unless the model is loaded, which the first start
    // below confirms.
    id.paper_source = 1;
    desc.inks = {{1, 1}, {2, 2}}; // the scheduler knows the head's line codes
    const int8_t codes[2] = {1, 2};
    int32_t normal_length = -1, normal_status = 0, normal_switch = 0;
    IRACS_SWITCHING_POSITION normal_sw{};
    {
        ASSERT_EQ(IRAC_StartJob(&handle, &id, &pd, &opt, &value, &stub.common()), irac::STM_ERR_PRINT_DATA);
        IRACS_OPTION normal_opt = opt;
        normal_opt.flags = 0;
        ASSERT_EQ(IRAC_StartJob(&handle, &id, &pd, &normal_opt, &value, &stub.common()), 0);
        ASSERT_EQ(IRAC_StartPage(handle, 0, codes), 0);
        // The status is kept as well as the value: if the normal engine refuses a query, the
        // stream engine has to refuse it with the same code.
        normal_status = IRAC_GetValue(handle, IRAC_VALUE_MINIMUM_LENGTH, &normal_length);
        normal_switch = IRAC_GetValue(handle, IRAC_VALUE_SWITCHING_POSITION, &normal_sw);
        IRAC_AbortJob(handle);
        handle = nullptr;
    }
    opt.flags |= IRAC_OPT_STREAM_LOAD_MODEL;
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(page_start(), 0);
    int32_t length = -1;
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_MINIMUM_LENGTH, &length), normal_status);
    EXPECT_EQ(length, normal_length);
    IRACS_SWITCHING_POSITION sw{};
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_SWITCHING_POSITION, &sw), normal_switch);
    // The positions mean something only where the query succeeded.
    if (normal_switch == 0) {
        EXPECT_EQ(sw.positions[1], normal_sw.positions[1]);
    }
    IRACS_USE_HEAD *use = nullptr;
    // The answer depends on the sample model, so the expected status is taken from the head
    // records the job has loaded.
    EXPECT_EQ(IRAC_GetValue(handle, IRAC_VALUE_USE_HEAD, &use),
              inst()->icm_resource->use_head.count ? 0 : irac::STM_ERR_USE_HEAD);
    ASSERT_EQ(raster(0, {{0xFF}}), 0);
    ASSERT_EQ(IRAC_EndPage(handle), 0);
    EXPECT_EQ(inst()->state, 1);
    qrtest::StreamDecoder dec;
    ASSERT_TRUE(dec.decode(stub.bytes())) << dec.error();
    // One byte of 0xFF is four dots at two bits. They lie under 1 and not 11, because this test
    // maps each ink code to itself.
    EXPECT_EQ(dec.planes().at(1).dots, 4u);
}
