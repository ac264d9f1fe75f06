// The pass output's other forms end to end: the 14-byte raster head with raw lines, blocks coded
// whole behind one 14-byte head (both coders), and heads whose nozzle lines are two staggered rows
// (split tables of kind 1 and 2, with a row missing from each line). Each sample mode prints
// pages through the raster engine's entry points; the independent stream decoder places every
// line, and every dot of every plane must land once at its page column.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/engine_page.h"
#include "support/sample_model.h"
#include "support/sample_model_passforms.h"
#include "support/stream_decoder.h"

using qrtest::Bytes;
using R = qrtest::SampleResource;
using F = qrtest::SamplePassForms;

namespace {

using Page = qrtest::DotPage;

// Random dots; `blank_from` to `blank_to`: rasters left blank (longer than a head, so whole
// passes print nothing); raster `solid` inked from end to end in every plane.
Page make_page(int rasters, int dots, uint32_t seed, int blank_from, int blank_to, int solid)
{
    Page pg(R::kModes[0].planes, rasters, dots);
    std::mt19937 rng(seed);
    for (int p = 0; p < pg.planes; ++p)
        for (int y = 0; y < rasters; ++y)
            for (int x = 0; x < dots; ++x) {
                const uint32_t v = rng();
                if (y >= blank_from && y < blank_to) continue;
                pg.at(p, y, x) = y == solid ? 3 : v % 3 == 0 ? static_cast<uint8_t>(1 + v / 3 % 3) : 0;
            }
    return pg;
}

std::vector<uint8_t> plane_colours()
{
    const R::Mode &colour = R::kModes[0];
    std::vector<uint8_t> out(size_t(colour.planes));
    for (int p = 0; p < colour.planes; ++p)
        for (const R::InkChange &ic : R::kInkChange)
            if (ic.halftone_ink == colour.halftone_inks[p]) out[size_t(p)] = ic.printer_code;
    return out;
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
    };
    const Case cases[] = {
        {"random", 420, 44, 0, 2, 0, 0, 200},
        // A blank stretch longer than a head: passes with no dot send nothing; an offset inside a
        // byte and an odd graphic width.
        {"blank stretch, offset 15", 1100, 27, 15, 1, 40, 700, 900},
    };
    uint32_t seed = 77;
    for (const F::Mode &m : F::kModes)
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << m.name << ", " << c.name);
            const Page pg = make_page(c.rasters, c.dots, seed++, c.blank_from, c.blank_to, c.solid);
            qrtest::EngineJobSetup j;
            j.key = F::key(m);
            j.left_offset = c.left;
            j.band = c.band;
            const qrtest::EnginePageRun run = qrtest::run_engine_page(model, j, pg, R::kModes[0].halftone_inks);
            ASSERT_EQ(run.status, 0);
            EXPECT_EQ(run.leaked, 0u);
            qrtest::DecoderOptions opt;
            opt.nozzle_pitch = F::pitch(m);
            opt.start_position = run.start;
            opt.interleaved = qrtest::pass_form_rows(m);
            opt.record_lines = true;
            qrtest::StreamDecoder d(opt);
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
            if (R::kWeaves[m.weave].overlap == 0)
                for (uint8_t colour : colours) {
                    size_t lines = 0;
                    for (const qrtest::PrintedLine &l : d.printed_lines())
                        lines += l.colour == colour && l.raster == c.solid;
                    EXPECT_EQ(lines, 1u) << "colour " << int(colour);
                }
        }
}
