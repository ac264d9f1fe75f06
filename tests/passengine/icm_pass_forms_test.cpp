// The pass output's other forms end to end: the 14-byte raster head with raw lines, blocks coded
// whole behind one 14-byte head (both coders), and heads whose nozzle lines are two staggered rows
// (split tables of kind 1 and 2, with a row missing from each line). Each sample mode prints
// pages through the raster engine's entry points; the independent stream decoder places every
// line, and every dot of every plane must land once at its page column.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "passengine/icm_engine.h"
#include "passengine/qrc_encoder.h"
#include "support/engine_page.h"
#include "support/model_resource_writer.h"
#include "support/sample_model.h"
#include "support/sample_model_passforms.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;
using F = qrtest::SamplePassForms;

namespace {

using Page = qrtest::DotPage;

// Random dots (on every position when `dense`); `blank_from` to `blank_to`: rasters left blank
// (longer than a head, so whole passes print nothing); raster `solid` inked from end to end in
// every plane.
Page make_page(int rasters, int dots, uint32_t seed, int blank_from, int blank_to, int solid, bool dense = false)
{
    Page pg(R::kModes[0].planes, rasters, dots);
    std::mt19937 rng(seed);
    for (int p = 0; p < pg.planes; ++p)
        for (int y = 0; y < rasters; ++y)
            for (int x = 0; x < dots; ++x) {
                const uint32_t v = rng();
                if (y >= blank_from && y < blank_to) continue;
                if (y == solid)
                    pg.at(p, y, x) = 3;
                else if (dense || v % 3 == 0)
                    pg.at(p, y, x) = static_cast<uint8_t>(1 + v / 3 % 3);
            }
    return pg;
}

std::vector<uint8_t> plane_colours()
{
    return qrtest::sample_plane_codes(R::kModes[0]);
}

// One page of the colour mode's planes through the engine.
qrtest::EnginePageRun print(const Bytes &model, const qrtest::EngineJobSetup &job, const Page &pg)
{
    return qrtest::run_engine_page(model, job, pg, R::kModes[0].halftone_inks);
}

// The decoder's view of the head of a pass-form mode (null: the sample's one-raster spacing and
// no staggered rows), from where the page's head starts.
qrtest::DecoderOptions options_for(const F::Mode *m, const qrtest::EnginePageRun &run)
{
    qrtest::DecoderOptions opt;
    if (m) {
        opt.nozzle_pitch = F::pitch(*m);
        opt.interleaved = qrtest::pass_form_rows(*m);
    }
    opt.start_position = run.start;
    opt.record_lines = true;
    return opt;
}

uint8_t head_mode(const F::Mode &m, const qrtest::RasterHead &h)
{
    switch (m.form) {
    case F::Form::line14: return 4;
    case F::Form::coded: return 5;
    default: return h.mode; // the 9-byte head codes a block where coding pays
    }
}

} // namespace

TEST(IcmPassForms, EveryDotOfEveryFormIsPrintedOnceAtItsPlace)
{
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = plane_colours();
    struct Case {
        const char *name;
        int rasters, dots, left, band;
        int blank_from, blank_to, solid;
        bool dense;
    };
    const Case cases[] = {
        {"random", 300, 44, 0, 2, 0, 0, 200, false},
        // A blank stretch longer than a head: passes with no dot send nothing; an offset inside a
        // byte and an odd graphic width.
        // (Rasters, blank stretch and solid raster counted from the head's span: -1 is 60 more.)
        {"blank stretch, offset 15", -1, 27, 15, 1, 40, -1, -1, false},
        // Lines that do not code smaller, as wide as the raster buffer's lines allow: the coded
        // buffer holds a whole block of them.
        {"every dot inked, offset 13", 40, 33, 13, 2, 0, 0, -1, true},
    };
    uint32_t seed = 77;
    for (const F::Mode &m : F::kModes)
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << m.name << ", " << c.name);
            const int span = F::span(m);
            const int rasters = c.rasters < 0 ? span + 200 : c.rasters, solid = c.blank_to < 0 ? span + 150 : c.solid;
            const Page pg = make_page(rasters, c.dots, seed++, c.blank_from, c.blank_to < 0 ? span + 100 : c.blank_to,
                                      solid, c.dense);
            qrtest::EngineJobSetup j;
            j.key = F::key(m);
            j.left_offset = c.left;
            j.band = c.band;
            const qrtest::EnginePageRun run = print(model, j, pg);
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.leaked, 0u);
            qrtest::StreamDecoder d(options_for(&m, run));
            ASSERT_TRUE(d.decode(run.stream)) << d.error();
            EXPECT_EQ(qrtest::page_differences(d, pg, colours.data(), c.left), "");

            // Every block (or split sub-block) is one head of one line per nozzle (per row of
            // the line) in the mode's form, an even number of bytes wide.
            ASSERT_FALSE(d.heads().empty());
            for (const qrtest::RasterHead &h : d.heads()) {
                EXPECT_EQ(h.mode, head_mode(m, h));
                EXPECT_EQ(h.rasters, uint32_t(R::kHeadNozzles));
                EXPECT_EQ(h.bytes_per_raster % 2, 0u);
                EXPECT_NE(h.colour, F::kMissingRow);
                if (m.form != F::Form::line9) {
                    EXPECT_EQ(h.line, 1); // the first head
                }
            }
            // A missing row sends no ESC ( $, ESC i or CR; a pass with no dot sends nothing (no
            // feed that another feed follows); a position of 0 is never sent.
            int heads = 0, crs = 0;
            std::string previous;
            for (const qrtest::StreamCommand &cmd : d.commands()) {
                heads += cmd.name == "ESC i";
                crs += cmd.name == "CR";
                EXPECT_FALSE(cmd.name == "ESC ( v" && previous == "ESC ( v") << "a pass without a dot";
                EXPECT_NE(cmd.text, "horizontal position 0");
                if (cmd.name == "CR") {
                    EXPECT_EQ(previous, "ESC i");
                }
                previous = cmd.name;
            }
            EXPECT_EQ(crs, heads);
            // Without an overlap the raster inked from end to end is printed by one line of each
            // plane (of one of the rows of a split line).
            if (R::kWeaves[m.weave].overlap == 0 && solid >= 0)
                for (uint8_t colour : colours) {
                    size_t lines = 0;
                    for (const qrtest::PrintedLine &l : d.printed_lines())
                        lines += l.colour == colour && l.raster == solid;
                    EXPECT_EQ(lines, 1u) << "colour " << int(colour);
                }
        }
}

// The overlap of a split mode: the 2 x 4 nozzles at each end of the head share their rasters with
// the other end of the next or previous pass through the pattern-set mask, whose first-mask rows
// alternate between the even dots (set row 0xAA) and the odd dots (0x55). A nozzle's row is its
// place j in the overlap, or with a split table of kind 2 the place of its pair of rows, j / 2.
// Rasters 344 to 351 lie under the upper overlap of the pass at 344 (nozzle j) and the lower
// overlap of the pass at -8 (nozzle 352 + j); each has dot 0 in plane 0 and dot 1 in plane 1.
TEST(IcmPassForms, SplitKind2MasksByPairsOfRows)
{
    const Bytes model = qrtest::sample_engine_model();
    const std::vector<uint8_t> colours = plane_colours();
    for (const F::Mode &m : F::kModes) {
        if (!m.split_kind || R::kWeaves[m.weave].overlap == 0) continue;
        SCOPED_TRACE(m.name);
        const int overlap = R::kWeaves[m.weave].overlap * F::kSplitCount;
        const int nozzles = R::kHeadNozzles * F::kSplitCount;
        // The first pass lies the overlap above the page; the second one a feed further down.
        const int first = nozzles - 2 * overlap;
        Page pg(R::kModes[0].planes, 420, 8);
        for (int j = 0; j < overlap; ++j) {
            pg.at(0, first + j, 0) = 3;
            pg.at(1, first + j, 1) = 3;
        }
        qrtest::EngineJobSetup job;
        job.key = F::key(m);
        const qrtest::EnginePageRun run = print(model, job, pg);
        ASSERT_EQ(run.status, 0);
        qrtest::StreamDecoder d(options_for(&m, run));
        ASSERT_TRUE(d.decode(run.stream)) << d.error();
        ASSERT_EQ(qrtest::page_differences(d, pg, colours.data(), 0), "");
        for (int j = 0; j < overlap; ++j) {
            const int row = m.split_kind == 2 ? j / F::kSplitCount : j;
            const uint32_t upper = uint32_t(j), lower = uint32_t(nozzles - overlap + j);
            for (int plane : {0, 1}) {
                // Even rows keep dot 0 in the upper pass, odd rows dot 1.
                const bool in_upper = (row % 2 == 0) == (plane == 0);
                std::vector<uint32_t> by;
                for (const qrtest::PrintedLine &l : d.printed_lines())
                    if (l.raster == first + j && l.colour == colours[size_t(plane)]) by.push_back(l.nozzle);
                EXPECT_EQ(by, std::vector<uint32_t>{in_upper ? upper : lower}) << "place " << j << ", plane " << plane;
            }
        }
    }
}

// Every send of each form but the middle lines of a block fails in turn: the page or pass ends
// with the code of the failing command, typed from the encoder's table (ESC ( D 331, ESC ( m 332,
// ESC ( e 341, ESC ( v 335, ESC ( $ 336, 9-byte head 337, its data 338, CR 339, 14-byte head
// 344, block data 345), nothing is sent after it, and the job releases everything. A command is
// one send; the data of a raster command is one send per line, or one for a coded block.
TEST(IcmPassForms, EverySendFailureEndsThePassWithItsCommandsCode)
{
    const Bytes model = qrtest::sample_engine_model();
    for (const F::Mode &m : F::kModes) {
        SCOPED_TRACE(m.name);
        const Page pg = make_page(40, 16, 5, 0, 0, 20);
        qrtest::EngineJobSetup job;
        job.key = F::key(m);
        job.left_offset = 3;
        const qrtest::EnginePageRun full = print(model, job, pg);
        ASSERT_EQ(full.status, 0);
        qrtest::StreamDecoder d(options_for(&m, full));
        ASSERT_TRUE(d.decode(full.stream)) << d.error();
        struct Send {
            long n;
            size_t offset;
            int code;
        };
        std::vector<Send> sends;
        long n = 1;
        size_t head = 0;
        for (const qrtest::StreamCommand &c : d.commands()) {
            static const std::map<std::string, int> codes = {{"ESC ( D", 331}, {"ESC ( m", 332}, {"ESC ( e", 341},
                                                             {"ESC ( v", 335}, {"ESC ( $", 336}, {"CR", 339}};
            if (c.name != "ESC i") {
                ASSERT_EQ(codes.count(c.name), 1u) << c.name;
                sends.push_back({n++, c.offset, codes.at(c.name)});
                continue;
            }
            const qrtest::RasterHead &h = d.heads()[head++];
            const bool long_head = h.mode >= 4;
            const size_t head_bytes = long_head ? 14 : 9;
            sends.push_back({n, c.offset, long_head ? 344 : 337});
            // The first data send; the whole block when coded, else the first line.
            sends.push_back({n + 1, c.offset + head_bytes, long_head ? 345 : 338});
            n += 1 + (h.mode == 5 ? 1 : long(h.rasters));
        }
        ASSERT_EQ(n - 1, full.sends);
        std::map<int, int> seen;
        for (const Send &send : sends) {
            job.fail_send = send.n;
            const qrtest::EnginePageRun run = print(model, job, pg);
            EXPECT_EQ(run.status, send.code) << "send " << send.n;
            EXPECT_EQ(run.leaked, 0u) << send.n;
            EXPECT_EQ(run.sends, send.n) << "nothing is sent after the failure";
            ASSERT_EQ(run.stream.size(), send.offset) << send.n;
            EXPECT_TRUE(std::equal(run.stream.begin(), run.stream.end(), full.stream.begin())) << send.n;
            ++seen[run.status];
        }
        const bool long_form = m.form != F::Form::line9;
        for (int code : {339, long_form ? 344 : 337, long_form ? 345 : 338}) EXPECT_GT(seen[code], 0) << code;
    }
}

// The 9-byte head asks for coding when the block's lines, each coded on its own, take no more
// than the raw block: a head of 4 nozzles, graphics 10 bytes wide (budget 40 bytes), the plus
// coder with runs of 2 or more. Coded sizes by hand: 10 zero bytes F7 00 (2); ten different
// bytes one literal (11); seven different bytes and a run of three 08 (8 + 2 = 10).
TEST(IcmPassForms, NineByteHeadCodesWhereTheBlockCodesNoLarger)
{
    qrtest::ModelDesc model = qrtest::sample_engine_model_desc();
    const uint32_t key = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 1);
    model.head_nozzles = {4};
    for (qrtest::UnitDesc &u : model.units)
        if (u.key1 == R::weave_unit_key(0))
            for (qrtest::LayerDesc &l : u.layers) {
                l.feeds = {4};
                l.ranges = {{0, 4}};
            }
    for (qrtest::CommandDesc &c : model.commands)
        if (c.key == key) {
            c.compression = 2;
            c.head_height.assign(c.head_height.size(), 4);
        }
    const Bytes resource = qrtest::write_model_resource(model);
    const Bytes zero(10, 0), distinct = qrtest::hex("01 02 03 04 05 06 07 08 09 0A"),
                             ten = qrtest::hex("01 02 03 04 05 06 07 08 08 08");
    struct Case {
        const char *name;
        Bytes lines[4];
        uint8_t mode;
    };
    const Case cases[] = {
        {"one line of 11, three null lines of 2: 17", {distinct, zero, zero, zero}, 1},
        {"null lines first: 17", {zero, zero, zero, distinct}, 1},
        {"four lines of 11: 44", {distinct, distinct, distinct, distinct}, 0},
        {"four lines of 10: 40, the budget", {ten, ten, ten, ten}, 1},
        {"three lines of 10 and one of 11: 41", {ten, ten, distinct, ten}, 0},
    };
    const std::vector<uint8_t> colours = plane_colours();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Page pg(R::kModes[0].planes, 4, 40);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 40; ++x) pg.at(0, y, x) = (c.lines[y][size_t(x / 4)] >> (6 - 2 * (x % 4))) & 3;
        qrtest::EngineJobSetup job;
        job.key = key;
        const qrtest::EnginePageRun run = print(resource, job, pg);
        ASSERT_EQ(run.status, 0);
        qrtest::StreamDecoder d(options_for(nullptr, run));
        ASSERT_TRUE(d.decode(run.stream)) << d.error();
        EXPECT_EQ(qrtest::page_differences(d, pg, colours.data(), 0), "");
        ASSERT_EQ(d.heads().size(), 1u);
        EXPECT_EQ(d.heads()[0].bytes_per_raster, 10u);
        EXPECT_EQ(d.heads()[0].rasters, 4u);
        EXPECT_EQ(d.heads()[0].mode, c.mode);
    }
}

// A weave that prints with the nozzles 3 to 7 of a 10-nozzle head: every block still has one line
// per nozzle, null lines above and below the printing ones, in each form.
TEST(IcmPassForms, NozzlesOutsideTheRowsRangeGetNullLines)
{
    const uint32_t key = R::engine_key(R::kModes[0].engine_key_0, R::kResolutions[0].engine_key_1, 1);
    struct Case {
        const char *name;
        uint16_t flags;
        int8_t compression;
        uint8_t mode;
    };
    const Case cases[] = {
        {"9-byte head", 0, 1, 0xFF},
        {"14-byte head", 4, 0, 4},
        {"coded block", 4, 1, 5},
    };
    const std::vector<uint8_t> colours = plane_colours();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qrtest::ModelDesc model = qrtest::sample_engine_model_desc();
        model.head_nozzles = {10};
        for (qrtest::UnitDesc &u : model.units)
            if (u.key1 == R::weave_unit_key(0)) {
                u.top_offset = 3; // nozzle 3 of the first pass on raster 0
                for (qrtest::LayerDesc &l : u.layers) {
                    l.feeds = {5};
                    l.ranges = {{3, 8}};
                }
            }
        for (qrtest::CommandDesc &cmd : model.commands)
            if (cmd.key == key) {
                cmd.compression = c.compression;
                cmd.command_flags = c.flags;
                cmd.head_height.assign(cmd.head_height.size(), 10);
            }
        const Page pg = make_page(23, 20, 9, 0, 0, -1, true);
        qrtest::EngineJobSetup job;
        job.key = key;
        const qrtest::EnginePageRun run = print(qrtest::write_model_resource(model), job, pg);
        ASSERT_EQ(run.status, 0);
        qrtest::StreamDecoder d(options_for(nullptr, run));
        ASSERT_TRUE(d.decode(run.stream)) << d.error();
        EXPECT_EQ(qrtest::page_differences(d, pg, colours.data(), 0), "");
        ASSERT_FALSE(d.heads().empty());
        for (const qrtest::RasterHead &h : d.heads()) {
            EXPECT_EQ(h.rasters, 10u);
            if (c.mode != 0xFF) {
                EXPECT_EQ(h.mode, c.mode);
            }
        }
        for (const qrtest::PrintedLine &l : d.printed_lines()) {
            EXPECT_GE(l.nozzle, 3u);
            EXPECT_LT(l.nozzle, 8u);
        }
    }
}

// A line of a coded block that does not fit the coded buffer (here a buffer cut down after the
// page start, as any failing line coding would) ends the pass with the coder's code: no head goes
// out for that block and nothing is sent after the blocks that went before, whether it is the
// first block of the page or a later one.
TEST(IcmPassForms, ACodedBlockWhoseLinesDoNotFitSendsNothing)
{
    const Bytes model = qrtest::sample_engine_model();
    const F::Mode &m = F::kModes[1];
    ASSERT_EQ(m.form, F::Form::coded);
    // One dot a raster in the first plane, every dot in the others: the first block of a pass
    // codes small, the next ones do not.
    Page pg = make_page(60, 40, 3, 0, 0, -1, true);
    for (int y = 0; y < pg.rasters; ++y)
        for (int x = 0; x < pg.dots; ++x) pg.at(0, y, x) = x == y % pg.dots ? 3 : 0;
    qrtest::EngineJobSetup job;
    job.key = F::key(m);
    const qrtest::EnginePageRun full = print(model, job, pg);
    ASSERT_EQ(full.status, 0);
    const qrtest::DecoderOptions opt = options_for(&m, full);
    qrtest::StreamDecoder all(opt);
    ASSERT_TRUE(all.decode(full.stream)) << all.error();
    // Room for the first block and the worst case of one more line: a larger block fails.
    const qrtest::RasterHead &first = all.heads().front();
    const uint32_t fits_first = first.data_size + first.bytes_per_raster + first.bytes_per_raster / 128 + 1;
    ASSERT_TRUE(std::any_of(all.heads().begin(), all.heads().end(),
                            [&](const qrtest::RasterHead &h) { return h.data_size > fits_first; }));
    for (uint32_t capacity : {fits_first, 0u, 40u}) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        job.after_start_page = [&](void *h) {
            static_cast<irac::IcmInstance *>(h)->encoder->coded_capacity = capacity;
            return 0;
        };
        const qrtest::EnginePageRun run = print(model, job, pg);
        EXPECT_EQ(run.status, 320);
        EXPECT_EQ(run.leaked, 0u);
        ASSERT_LE(run.stream.size(), full.stream.size());
        EXPECT_TRUE(std::equal(run.stream.begin(), run.stream.end(), full.stream.begin()));
        qrtest::StreamDecoder d(opt);
        EXPECT_TRUE(d.decode(run.stream)) << d.error();
        // Whole blocks only, the first one at most when it fits.
        EXPECT_EQ(d.heads().empty(), capacity < fits_first);
        if (!d.commands().empty()) {
            EXPECT_NE(d.commands().back().name, "ESC i");
        }
    }
}
