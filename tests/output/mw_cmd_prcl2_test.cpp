// Raster back-end sequences of the default generator. The page used throughout: print resolution
// 720 x 720, source 360 x 360 (unit factors 20), paper 2800 x 4000, print area length 3800,
// margin 50, margin corrections 10 and 20.
#include "output/mw_cmd_prcl2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/cmd_job.h"
#include "support/end_page_cases.h"
#include "support/thrown_text.h"

namespace {

using qrtest::CmdJob;
using qrtest::marked_wire;
using qrtest::RemoteCmdRecord;
const std::string &SR = qrtest::kEnterRemote;
const std::string &ER = qrtest::kLeaveRemote;
using qrtest::dim_text;
using qrtest::example_page;
using qrtest::format_text;
using qrtest::length_text;
using qrtest::make_raster;

// The fragments have blanks at both ends so that hex pairs cannot run together when they are
// joined; doubled blanks do no harm.
const std::string RESETS = " 1B 40 1B 40 ";
const std::string GRAPHICS = " 1B 28 47 01 00 01 ";
// Three factors of 1440 / 720 = 2, followed by the base 0x05A0 = 1440.
const std::string UNIT = " 1B 28 55 05 00 02 02 02 A0 05 ";
const std::string D4OFF = " 00 00 00 1B 01 \"@QJL 1284.4\" 0A \"@QJL\" 20 20 20 20 20 0A ";

struct Case {
    const char *name;
    std::function<void(CmdJob &)> setup;
    std::string expected;
};

TEST(MWCmdPRCL2, DocumentStart)
{
    // The top is the fixed 35 x 720 / 300 = 84 less 10; unlike the reduced levels, the default
    // generator does not compare it with the margin. The bottom is (3800 + 50) x 2 + 20 = 7720. No
    // page length is included, since it is sent only when plength_gate is set.
    const std::string tail = " 1B 55 01" + format_text(74, 7720) + " <10>";
    // The horizontal settings act on the third unit factor. Doubling makes 1440 / 1440 = 1 of it.
    // A multiplier of 4 raises the base to 0x0B40 = 2880, which gives 2880 / 720 = 4 for the first
    // two factors and 2880 / 2880 = 1 for the third.
    const std::vector<Case> cases = {
        {"page length, unit and format of the example page", [](CmdJob &j) { j.info.plength_gate = 1; },
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + length_text(8000) + format_text(74, 7720) + " <10>"},
        {"doubled horizontal resolution", [](CmdJob &j) { j.info.hres_double = 1; },
         "<9>" + RESETS + GRAPHICS + " 1B 28 55 05 00 02 02 01 A0 05" + tail},
        {"horizontal multiplier", [](CmdJob &j) { j.info.hres_multiplier = 4; },
         "<9>" + RESETS + GRAPHICS + " 1B 28 55 05 00 04 04 01 40 0B" + tail},
        {"remote block unless suppressed", [](CmdJob &j) { j.info.cmd_flags_a = 0; },
         "<9>" + RESETS + SR + "\"PM\" 02 00 00 00" + ER + GRAPHICS + UNIT + tail},
        {"data processing setting",
         [](CmdJob &j) {
             // The nine bytes go out as they stand behind the count 09, between the resets and the
             // switch to graphics. No other row expects this command, so it is the filled array
             // that brings it.
             const uint8_t d[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
             std::memcpy(j.info.data_proc, d, 9);
         },
         "<9>" + RESETS + " 1B 28 41 09 00 01 02 03 04 05 06 07 08 09" + GRAPHICS + UNIT + tail},
        {"packet mode left first", [](CmdJob &j) { j.info.cmd_flags_b = mwflag::kD4Off; },
         "<9>" + D4OFF + RESETS + GRAPHICS + UNIT + tail},
        {"print resolution 540 counts as 5760", [](CmdJob &j) { j.prt.prt_resolution.y = 540; },
         // unit factors 160: bottom (3800 + 50) x 16 + 20, top 35 x 540 / 300 - 10
         "<9>" + RESETS + GRAPHICS + " 1B 28 55 05 00 01 01 08 80 16 1B 55 01" + format_text(53, 61620) + " <10>"},
        {"page length extra",
         [](CmdJob &j) {
             // The extra length enters both commands: (4000 + 10) x 2 = 8020 for the page and
             // (3800 + 10 + 50) x 2 + 20 = 7740 for the bottom.
             j.info.plength_gate = 1;
             j.info.page_length_extra = 10;
         },
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + length_text(8020) + format_text(74, 7740) + " <10>"},
        // Page lengths times the unit factor wrap in 32 bits and divide unsigned; the page format
        // divides signed.
        {"negative page length",
         [](CmdJob &j) {
             j.info.plength_gate = 1;
             j.info.page_length_extra = -4100;
         },
         // (4000 - 4100) x 20 = -2000 = 4294965296 unsigned; bottom (3800 - 4100 + 50) x 20 / 10 + 20
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + length_text(429496529) +
             format_text(74, static_cast<uint32_t>(-480)) + " <10>"},
        {"page length product above 2^31",
         [](CmdJob &j) {
             // Only the paper size grows here. The page format is built from the print area and so
             // keeps 74 and 7720, in this row and the next.
             j.info.plength_gate = 1;
             j.prt.src_paper_size.y = 200000000; // x 20 = 4000000000
         },
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + length_text(400000000) + format_text(74, 7720) + " <10>"},
        {"page length product above 2^32",
         [](CmdJob &j) {
             j.info.plength_gate = 1;
             j.prt.src_paper_size.y = 300000000; // x 20 = 6000000000, 1705032704 in 32 bits
         },
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + length_text(170503270) + format_text(74, 7720) + " <10>"},
        {"QR takes the extended area", [](CmdJob &j) { j.ex(exo::QR); },
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + format_text(74, 7920) + " <10>"},
        {"QR with trim info and T4 takes the trim area",
         [](CmdJob &j) {
             // The bottom 7520 is (3700 + 50) x 2 + 20, from the trim area. The extended area of
             // the row above gives (3900 + 50) x 2 + 20 = 7920.
             j.ex(exo::QR);
             j.ex(exo::T4);
             j.with_trim = true;
         },
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + format_text(74, 7520) + " <10>"},
        {"QR with trim info but neither T4 nor TB",
         [](CmdJob &j) {
             // Trim info by itself does not select the trim area; without T4 or TB the extended
             // area still applies.
             j.ex(exo::QR);
             j.with_trim = true;
         },
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + format_text(74, 7920) + " <10>"},
        {"paper dimension at the start",
         [](CmdJob &j) {
             // Added with |= because the loop has already put kNoRemote in this field, and a plain
             // assignment would bring the remote block back. Gate value 1 places the dimension at
             // document start; value 2, used in PageStart, places it on the pages.
             j.info.cmd_flags_a |= mwflag::kPaperDim;
             j.info.psize_gate_start = 1;
         },
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + format_text(74, 7720) + dim_text(5600, 8000) + " <10>"},
        {"colour block at the start", [](CmdJob &j) { j.info.mono_mode = 0x0102; },
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + format_text(74, 7720) + " 1B 28 4B 02 00 00 02 <10>"},
        {"colour block moved to the pages",
         [](CmdJob &j) {
             // Same mode as in the row above, whose low byte 02 is the operand. With the per-page
             // flag the start must contain no colour block at all; PageStart checks the other half
             // of the rule.
             j.info.mono_mode = 0x0102;
             j.info.cmd_flags_c = mwflag::kESCKPerPage;
         },
         "<9>" + RESETS + GRAPHICS + UNIT + tail},
        {"overprint at the newer level",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kNewLevel;
             // The field bit marks num_overprint as valid, so the value and its bit have to be set
             // together.
             j.media_record.field |= QR_MOF_OVERPRINT;
             j.media_record.num_overprint = 3;
         },
         "<9>" + RESETS + GRAPHICS + UNIT + " 1B 55 01" + format_text(74, 7720) + " 1B 28 45 02 00 00 03 <10>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CmdJob job;
        example_page(job);
        // Set before the row's own setup, so that a row can clear it, as the remote block row
        // does, or add to it.
        job.info.cmd_flags_a = mwflag::kNoRemote;
        c.setup(job);
        auto g = make_raster<CMWCmd_PRCL2>(job);
        g->SendStartDocCmd(0);
        EXPECT_EQ(marked_wire(c.expected), job.sent());
    }
}

TEST(MWCmdPRCL2, ContinuingJobSendsOnlyTheFormat)
{
    CmdJob job;
    example_page(job);
    // The packet mode exit is requested and the remote block is not suppressed, yet neither
    // appears: a continuing job also skips the resets and the graphics switch, because the printer
    // is already set up.
    job.info.cmd_flags_b = mwflag::kD4Off;
    auto g = make_raster<CMWCmd_PRCL2>(job);
    g->SendStartDocCmd(1);
    EXPECT_EQ(marked_wire("<9>" + UNIT + " 1B 55 01" + format_text(74, 7720) + " <10>"), job.sent());
}

TEST(MWCmdPRCL2, PreambleOf16384BytesPrecedesThePacketModeExit)
{
    for (bool nj : {false, true}) {
        CmdJob job;
        example_page(job);
        job.info.cmd_flags_a = mwflag::kNewLevel | mwflag::kNoRemote;
        job.info.cmd_flags_b = mwflag::kD4Off;
        job.info.cmd_flags_c = mwflag::kPreamble;
        job.ex(exo::NJ, nj);
        auto g = make_raster<CMWCmd_PRCL2>(job);
        g->SendStartDocCmd(0);
        std::string preamble;
        // The preamble is 16384 bytes of 0x11. NJ removes all of it but leaves the packet mode
        // exit and everything after it in place.
        for (int i = 0; i < (nj ? 0 : 16384); ++i) preamble += " 11";
        EXPECT_EQ(marked_wire("<9>" + preamble + D4OFF + RESETS + GRAPHICS + UNIT + " 1B 55 01" +
                              format_text(74, 7720) + " <10>"),
                  job.sent())
            << "NJ " << nj;
    }
}

TEST(MWCmdPRCL2, UnidirectionalPrinting)
{
    // The rows fix an order of precedence: the two explicit flags come first, then a nonzero
    // platen gap below the newer level, and last HS, which gives 0 when on and 1 when off.
    struct U {
        const char *name;
        uint16_t fa;
        uint32_t fc;
        bool hs;
        int gap; // -1: no platen gap option
        uint8_t expected;
    };
    const U cases[] = {
        {"ESC U 1 flag wins over HS", 0, mwflag::kUnidirOn, true, -1, 1},
        {"ESC U 0 flag", 0, mwflag::kUnidirOff, false, -1, 0},
        {"a platen gap makes it unidirectional", 0, 0, true, 2, 1},
        {"a platen gap of 0 leaves it to HS", 0, 0, true, 0, 0},
        {"no platen gap rule at the newer level", mwflag::kNewLevel, 0, true, 2, 0},
        {"without HS", 0, 0, false, -1, 1},
    };
    for (const U &c : cases) {
        SCOPED_TRACE(c.name);
        CmdJob job;
        example_page(job);
        // The remote block flag is merged in so that a row's level flag survives. The cast is
        // needed because | on 16-bit operands yields an int.
        job.info.cmd_flags_a = static_cast<uint16_t>(c.fa | mwflag::kNoRemote);
        job.info.cmd_flags_c = c.fc;
        job.info.mw_type_bit[2] = c.hs ? 1 : 0;
        // A gap of -1 leaves the field bit clear, so the option is absent. A gap of 0 sets the bit
        // with the value 0, which is a different input although both end with HS deciding.
        if (c.gap >= 0) {
            job.media_record.field |= QR_MOF_PALATEN_GAP;
            job.media_record.platen_gap_mode = static_cast<uint16_t>(c.gap);
        }
        auto g = make_raster<CMWCmd_PRCL2>(job);
        g->SendStartDocCmd(1);
        EXPECT_EQ(
            marked_wire("<9>" + UNIT + (c.expected ? " 1B 55 01" : " 1B 55 00") + format_text(74, 7720) + " <10>"),
            job.sent());
    }
}

TEST(MWCmdPRCL2, ZeroResolutionsAreRefusedBeforeAnythingIsSent)
{
    const std::vector<std::function<void(CmdJob &)>> broken = {
        [](CmdJob &j) { j.prt.src_resolution.y = 0; }, [](CmdJob &j) { j.prt.src_resolution.x = 0; },
        [](CmdJob &j) { j.prt.prt_resolution.x = 0; },
        [](CmdJob &j) { j.prt.prt_resolution.y = 0x10000; }, // 0 as a 16-bit unit
    };
    for (size_t i = 0; i < broken.size(); ++i) {
        CmdJob job;
        example_page(job);
        broken[i](job);
        auto g = make_raster<CMWCmd_PRCL2>(job);
        EXPECT_EQ("Illegal Parameter Exception", qrtest::thrown_text([&] { g->SendStartDocCmd(0); })) << "case " << i;
        // Not even the opening marker <9> may be out, so the check has to come before the first
        // output of the start sequence.
        EXPECT_EQ("", job.sent()) << "case " << i;
    }
}

// The page ends divide by the unit factor and by the length of a banner page; a job whose values
// make one of them 0 is refused at document start, before the first marker, by every raster
// generator that would reach that division.
TEST(MWCmdPRCL2, DivisorsOfThePageEndAreCheckedAtDocumentStart)
{
    using namespace mwflag;
    struct D {
        const char *name;
        std::function<void(CmdJob &)> setup;
        // Two results are needed because the reduced variants ignore the level flags and divide by
        // the banner page length in cases where the default generator takes another path.
        bool refused_default, refused_reduced; // CMWCmd_PRCL2; CMWCmd_PRCL2_1 and _2
    };
    // Builds the older banner: banner and trim banner flags without the newer level, plus BR and
    // BS. A row that changes something calls this first, since it assigns the flag field afresh.
    auto older_banner = [](CmdJob &j) {
        j.info.cmd_flags_a = kBanner | kTrimBanner;
        j.ex(exo::BR);
        j.ex(exo::BS);
    };
    const D cases[] = {
        {"print resolution 30 from 360: unit factor 300 / 360 = 0", [](CmdJob &j) { j.prt.prt_resolution.y = 30; },
         true, true},
        {"print resolution 36 from 360: unit factor 1", [](CmdJob &j) { j.prt.prt_resolution.y = 36; }, false, false},
        {"banner at the newer level whose next-page extra cancels the print area",
         [](CmdJob &j) {
             // The banner page length is the print area plus the next page's extra: 100 - 100 = 0.
             j.info.cmd_flags_a = kNewLevel;
             j.ex(exo::BR);
             j.prt.src_print_area.y = 100;
             j.info.page_length_extra_next = -100;
         },
         true, true},
        {"banner page under one page unit: 5 x 1 / 10 = 0",
         [](CmdJob &j) {
             j.info.cmd_flags_a = kNewLevel;
             j.ex(exo::BR);
             j.prt.prt_resolution.y = 36;
             j.prt.src_print_area.y = 5;
         },
         true, true},
        {"banner page of one page unit: 10 x 1 / 10 = 1",
         [](CmdJob &j) {
             j.info.cmd_flags_a = kNewLevel;
             j.ex(exo::BR);
             j.prt.prt_resolution.y = 36;
             j.prt.src_print_area.y = 10;
         },
         false, false},
        {"no banner: the banner page length is never divided by",
         [](CmdJob &j) {
             // A zero print area is accepted without BR, as the divisor is checked only on a path
             // that would use it.
             j.info.cmd_flags_a = kNewLevel;
             j.prt.src_print_area.y = 0;
         },
         false, false},
        {"older banner feeding pages divides by print area plus extra",
         [&](CmdJob &j) {
             // With no extra set, the divisor is 0 + 0 in all three generators, so all of them
             // refuse.
             older_banner(j);
             j.prt.src_print_area.y = 0;
         },
         true, true},
        {"older banner takes the page's own extra, not the next page's",
         [&](CmdJob &j) {
             // The default generator adds the page's own extra, 0, and keeps 3800. The reduced
             // variants add the next page's extra and reach 3800 - 3800 = 0, so only they refuse.
             older_banner(j);
             j.info.page_length_extra_next = -3800;
         },
         false, true},
        {"older banner with SP feeds one head and divides by nothing",
         [&](CmdJob &j) {
             older_banner(j);
             // With SP the default generator takes the one-head feed and needs no page length. The
             // reduced variants look at the next page's extra, still 0, and so divide by a nonzero
             // length.
             j.ex(exo::SP);
             j.info.page_length_extra = -3800;
         },
         false, false},
    };
    for (const D &c : cases) {
        SCOPED_TRACE(c.name);
        for (int variant = 0; variant <= 2; ++variant) {
            CmdJob job;
            example_page(job);
            c.setup(job);
            auto g = qrtest::make_raster_level(job, variant);
            const bool refused = variant == 0 ? c.refused_default : c.refused_reduced;
            // An empty text stands for "nothing was thrown".
            EXPECT_EQ(refused ? "Illegal Parameter Exception" : "", qrtest::thrown_text([&] { g->SendStartDocCmd(0); }))
                << "variant " << variant;
            const std::string sent = job.sent();
            if (refused)
                EXPECT_EQ("", sent) << "variant " << variant;
            else
                EXPECT_NE(std::string::npos, sent.find("<10>")) << "variant " << variant;
        }
    }
}

TEST(MWCmdPRCL2, PageStart)
{
    struct P {
        const char *name;
        std::function<void(CmdJob &)> setup;
        int pages;
        std::string expected;
    };
    // The count needs NP together with either BS or the newer level. It is one byte, so 300 pages
    // are sent as FF, and for 0 pages neither the command nor its markers appear.
    auto np_bs = [](CmdJob &j) {
        j.ex(exo::NP);
        j.ex(exo::BS);
    };
    const P cases[] = {
        {"next page count limited to 255", np_bs, 300, "<13> 1B 28 6A 01 00 FF <14>"},
        {"next page count", np_bs, 7, "<13> 1B 28 6A 01 00 07 <14>"},
        {"no pages follow", np_bs, 0, ""},
        {"packet mode always says 1",
         [&](CmdJob &j) {
             np_bs(j);
             // PK overrides the number of pages: even 0, which otherwise sends nothing, is
             // announced as 01.
             j.ex(exo::PK);
         },
         0, "<13> 1B 28 6A 01 00 01 <14>"},
        {"newer level instead of BS",
         [](CmdJob &j) {
             j.ex(exo::NP);
             j.info.cmd_flags_a = mwflag::kNewLevel;
         },
         2, "<13> 1B 28 6A 01 00 02 <14>"},
        {"NP alone", [](CmdJob &j) { j.ex(exo::NP); }, 2, ""},
        {"paper dimension on each page",
         [](CmdJob &j) {
             j.info.cmd_flags_a = mwflag::kPaperDim;
             // Gate value 2 puts the dimension on each page: 2800 x 2 = 5600 by 4000 x 2 = 8000.
             j.info.psize_gate_start = 2;
         },
         2, dim_text(5600, 8000)},
        {"negative width divides signed, negative length unsigned",
         [](CmdJob &j) {
             j.info.cmd_flags_a = mwflag::kPaperDim;
             j.info.psize_gate_start = 2;
             // Width and length follow different rules when negative, so both are made negative in
             // one row to show that neither conversion spreads to the other.
             j.prt.src_paper_size.x = -100;
             j.info.page_length_extra = -4100;
         },
         // -100 x 20 / 10 = -200; (4000 - 4100) x 20 = 4294965296 unsigned, / 10
         2, dim_text(static_cast<uint32_t>(-200), 429496529)},
        {"colour block on each page",
         [](CmdJob &j) {
             // The counterpart of the moved colour block in DocumentStart. It is sent here without
             // page start markers around it.
             j.info.cmd_flags_c = mwflag::kESCKPerPage;
             j.info.mono_mode = 0x0001;
         },
         2, "1B 28 4B 02 00 00 01"},
    };
    for (const P &c : cases) {
        SCOPED_TRACE(c.name);
        CmdJob job;
        example_page(job);
        c.setup(job);
        auto g = make_raster<CMWCmd_PRCL2>(job);
        g->SendStartPageCmd(c.pages);
        EXPECT_EQ(marked_wire(c.expected), job.sent());
    }
}

void Flags(CmdJob &j, uint16_t fa, std::initializer_list<int> bits)
{
    // Replaces the whole flag field, so a row must add further bits only after this call. The
    // other flag fields are left as they were.
    j.info.cmd_flags_a = fa;
    for (int b : bits) j.ex(b);
}

TEST(MWCmdPRCL2, PageEnd)
{
    using namespace mwflag;
    const uint16_t banner_trim = kBanner | kTrimBanner;
    // The rows fall into two groups. Without kNewLevel a page ends in plain feeds, shaped by the
    // banner flags. With it, the paper dimension appears if psize_gate_page is set, and pages not
    // reached are fed out or counted as pending.
    qrtest::run_end_page_cases<CMWCmd_PRCL2>({
        {"aborted at the newer level with banner: remote cut", [](CmdJob &j) { Flags(j, kNewLevel | kBanner, {}); }, 1,
         1, 0, 100, 0, 0, "<3> 1B 40" + SR + "\"AC\" 02 00 00 41" + ER + "0C <4>", 0},
        {"aborted at the newer level with banner: zeroed page commands",
         [](CmdJob &j) {
             Flags(j, kNewLevel | kBanner, {});
             // The flag swaps the reset and remote cut of the row above for page commands whose
             // values are all 0. The page length among them also needs plength_gate_end, as the
             // next row shows by leaving it out.
             j.info.cmd_flags_c = kAbortZeroed;
             j.info.plength_gate_end = 1;
         },
         1, 1, 0, 100, 0, 0, "<3>" + dim_text(0, 0) + length_text(0) + format_text(0, 0) + "0C <4>", 0},
        {"zeroed page commands without page length",
         [](CmdJob &j) {
             Flags(j, kNewLevel | kBanner, {});
             j.info.cmd_flags_c = kAbortZeroed;
         },
         1, 1, 0, 100, 0, 0, "<3>" + dim_text(0, 0) + format_text(0, 0) + "0C <4>", 0},
        {"aborted at the newer level", [](CmdJob &j) { Flags(j, kNewLevel, {exo::BR}); }, 1, 1, 0, 100, 0, 0,
         "<3> 0C <4>", 0},
        {"aborted banner job with trim banner feeds one head",
         [](CmdJob &j) {
             Flags(j, banner_trim, {exo::BR});
             // The value becomes the operand of 1B 2B, a single 0A does the feed, and 1B 2B 3C
             // sets the spacing afterwards. Rows that leave the field alone show 00 in its place.
             j.info.one_head_feed = 10;
         },
         1, 1, 0, 100, 0, 0, "<3> 1B 2B 0A 0A 1B 2B 3C <4>", 0},
        {"older level, blank page with BS", [](CmdJob &j) { Flags(j, 0, {exo::BS}); }, 0, 1, 0, 0, 0, 0,
         "<3> 0A 0C <4>", 0},
        {"older level, printed page", [](CmdJob &j) { Flags(j, 0, {exo::BS}); }, 0, 1, 0, 5, 0, 0, "<3> 0C <4>", 0},
        {"aborted page at the older level", [](CmdJob &j) { Flags(j, 0, {}); }, 1, 1, 0, 5, 0, 0, "<3> 0C <4>", 0},
        {"older banner with SP feeds one head",
         [](CmdJob &j) {
             Flags(j, banner_trim, {exo::BR, exo::SP});
         },
         0, 1, 0, 5, 0, 0, "<3> 1B 2B 00 0A 1B 2B 3C <4>", 0},
        {"older banner feeds out the pages not reached",
         [](CmdJob &j) {
             // Pages not reached: (3 x 7600 - 7600) / 7600 = 2. The first 0C ends the printed
             // page, then each missing page takes a line feed and a form feed.
             Flags(j, banner_trim, {exo::BR, exo::BS});
         },
         0, 3, 0, 7600, 0, 0, "<3> 0C 0A 0C 0A 0C <4>", 0},
        {"older banner with nothing printed skips the first blank page",
         [](CmdJob &j) {
             // With nothing printed the quotient is 22800 / 7600 = 3, equal to the page count, so
             // the first is skipped and two feeds follow the opening 0C. AC and TO add the bin
             // selection 1B 19 43 at the very end.
             Flags(j, banner_trim, {exo::BR, exo::BS, exo::AC, exo::TO});
         },
         0, 3, 0, 0, 0, 0, "<3> 0C 0A 0C 0A 0C 1B 19 43 <4>", 0},
        {"older banner with SP: no bin selection after the one-head feed",
         [](CmdJob &j) {
             Flags(j, banner_trim, {exo::BR, exo::SP, exo::AC, exo::TO});
         },
         0, 1, 0, 5, 0, 0, "<3> 1B 2B 00 0A 1B 2B 3C <4>", 0},
        {"older banner in page mode",
         [](CmdJob &j) {
             // Page mode ends with this page's form feed alone; the other two pages are not fed
             // out.
             Flags(j, banner_trim, {exo::BR, exo::BS});
         },
         0, 3, 0, 0, 0, 1, "<3> 0C <4>", 0},
        {"older banner without trim banner",
         [](CmdJob &j) {
             // Without the trim banner flag the older banner sends nothing between the markers,
             // not even a form feed.
             Flags(j, kBanner, {exo::BR, exo::BS});
         },
         0, 3, 0, 0, 0, 0, "<3> <4>", 0},
        {"newer level, blank SP page is counted", [](CmdJob &j) { Flags(j, kNewLevel, {exo::SP}); }, 0, 1, 0, 0, 0, 0,
         "<3> <4>", 1},
        {"newer level, blank page from bin 7",
         [](CmdJob &j) {
             Flags(j, kNewLevel, {exo::BS, exo::SP});
             // Bin 7 overrides SP: the blank page is ejected with 0A 0C and is not left pending.
             j.prt.bin_ID = 7;
         },
         0, 1, 0, 0, 0, 0, "<3> 0A 0C <4>", 0},
        {"newer level, sheet page",
         [](CmdJob &j) {
             Flags(j, kNewLevel, {});
             j.info.psize_gate_page = 1;
         },
         0, 1, 0, 7600, 0, 0, "<3>" + dim_text(5600, 8000) + "0C <4>", 0},
        {"newer level, roll page of a banner job with SP",
         [](CmdJob &j) {
             Flags(j, kNewLevel, {exo::SP, exo::BR});
             j.info.psize_gate_page = 1;
         },
         // D = (100 + 2000) x 10 / 20 + 4000 - 3800
         0, 1, 0, 2000, 100, 0, "<3>" + dim_text(5600, 2500) + "0C <4>", 0},
        {"trimmed roll page of a banner job with SP",
         [](CmdJob &j) {
             // Without the border of 4000 - 3800, the length is (100 + 2000) x 10 / 20 = 1050,
             // sent as 2100.
             Flags(j, kNewLevel, {exo::SP, exo::BR, exo::T4});
             j.info.psize_gate_page = 1;
             j.with_trim = true;
         },
         0, 1, 0, 2000, 100, 0, "<3>" + dim_text(5600, 2100) + "0C <4>", 0},
        {"roll page with SP counts from the first printed raster",
         [](CmdJob &j) {
             // The blank lead-in is taken off: (2000 + 100 - 500) x 10 / 20 + 200 = 1000, sent as
             // 2000.
             Flags(j, kNewLevel, {exo::SP});
             j.info.psize_gate_page = 1;
         },
         0, 1, 500, 2000, 100, 0, "<3>" + dim_text(5600, 2000) + "0C <4>", 0},
        {"banner of BS pages measures whole pages",
         [](CmdJob &j) {
             // The last raster 15200 is the end of the second page, so nothing is left to feed,
             // and one length covers both: 2 x 4000 x 2 = 16000.
             Flags(j, kNewLevel, {exo::BR, exo::BS});
             j.info.psize_gate_page = 1;
         },
         0, 2, 0, 15200, 0, 0, "<3>" + dim_text(5600, 16000) + "0C <4>", 0},
        {"banner without BS leaves out the pages not reached",
         [](CmdJob &j) {
             // One page is not reached, (15200 - 7600) / 7600 = 1. It is taken out of the length,
             // 4000 x (2 - 1) x 2 = 8000, and left pending instead.
             Flags(j, kNewLevel, {exo::BR});
             j.info.psize_gate_page = 1;
         },
         0, 2, 0, 7600, 0, 0, "<3>" + dim_text(5600, 8000) + "0C <4>", 1},
        {"banner with BS feeds out the pages not reached",
         [](CmdJob &j) {
             Flags(j, kNewLevel, {exo::BR, exo::BS});
         },
         0, 3, 0, 100, 0, 0, "<3> 0C 0A 0C 0A 0C <4>", 0},
        {"banner of SP pages counts the pages not reached",
         [](CmdJob &j) {
             // SP wins over BS: the (22800 - 100) / 7600 = 2 missing pages are counted, where the
             // row above feeds them out.
             Flags(j, kNewLevel, {exo::BR, exo::BS, exo::SP});
         },
         0, 3, 0, 100, 0, 0, "<3> 0C <4>", 2},
        {"banner in page mode adds nothing",
         [](CmdJob &j) {
             Flags(j, kNewLevel, {exo::BR, exo::BS, exo::SP});
         },
         0, 3, 0, 100, 0, 1, "<3> 0C <4>", 0},
        // With E = 100: n = ((3 x 3800 + 100) x 20 / 10 - 100) / 7600 = 3 = N, so i = 0 is skipped.
        {"banner with BS: n equal to the page count feeds one page less",
         [](CmdJob &j) {
             Flags(j, kNewLevel, {exo::BR, exo::BS});
             j.info.page_length_extra = 100;
         },
         0, 3, 0, 100, 0, 0, "<3> 0C 0A 0C 0A 0C <4>", 0},
        {"banner without BS: n equal to the page count counts one page less",
         [](CmdJob &j) {
             // The quotient rises from 2 to 3 through the extra, but skipping the first leaves 2
             // pending, the same as without the extra.
             Flags(j, kNewLevel, {exo::BR});
             j.info.page_length_extra = 100;
         },
         0, 3, 0, 100, 0, 0, "<3> 0C <4>", 2},
        {"blank SP banner page: n equal to the page count",
         [](CmdJob &j) {
             // The blank page itself counts as one. The quotient 22800 / 7600 = 3 equals the page
             // count, so one is skipped and two more are added, giving 3.
             Flags(j, kNewLevel, {exo::BR, exo::SP});
         },
         0, 3, 0, 0, 0, 0, "<3> <4>", 3},
        {"a last raster past the page total counts no blank page",
         [](CmdJob &j) {
             // 7600 - 9000 is negative, so the loop over missing pages must not run.
             Flags(j, kNewLevel, {exo::BR, exo::BS});
         },
         0, 1, 0, 9000, 0, 0, "<3> 0C <4>", 0},
    });
}

TEST(MWCmdPRCL2, ZeroPrintAreaIsRefusedAtPageEnd)
{
    CmdJob job;
    example_page(job);
    job.prt.src_print_area.y = 0;
    // BR and BS at the newer level lead to the division by the banner page length, here 0.
    Flags(job, mwflag::kNewLevel, {exo::BR, exo::BS});
    auto g = make_raster<CMWCmd_PRCL2>(job);
    g->page_count = 2;
    g->last_raster = 10;
    // Document start is never called here, so its check cannot help; the page end has to refuse
    // the zero divisor by itself.
    EXPECT_EQ("Illegal Parameter Exception", qrtest::thrown_text([&] { g->SendEndPageCmd(); }));
}

TEST(MWCmdPRCL2, DocumentEnd)
{
    using namespace mwflag;
    struct D {
        const char *name;
        std::function<void(CmdJob &)> setup;
        int32_t abort;
        std::string expected;
    };
    const std::string LD = " \"LD\" 00 00 ";
    const D cases[] = {
        {"plain", [](CmdJob &) {}, 0, "<1> 1B 40" + SR + LD + ER + "<2>"},
        {"ink rest", [](CmdJob &j) { j.info.cmd_flags_b = kInkRest; }, 0,
         "<1> 1B 40" + SR + "\"IR\" 02 00 00 02" + LD + ER + "<2>"},
        {"ink rest of a banner job",
         [](CmdJob &j) {
             j.info.cmd_flags_b = kInkRest;
             // A banner job changes the IR operand from 02 to 00 and leaves the record in place.
             j.ex(exo::BR);
         },
         0, "<1> 1B 40" + SR + "\"IR\" 02 00 00 00" + LD + ER + "<2>"},
        {"JX records",
         [](CmdJob &j) {
             // Two separate records come from this flag. The first, ahead of LD, carries the page
             // count set in the loop as 02 00; the second, after LD, marks the end of the job.
             j.info.cmd_flags_c = kJX;
             j.info.jx_gate_pages = 0;
             j.info.jx_gate_01 = 0;
         },
         0, "<1> 1B 40" + SR + "\"JX\" 06 00 00 00 10 02 02 00" + LD + "\"JX\" 05 00 00 00 01 01 02" + ER + "<2>"},
        {"duplex off after an automatic duplex job",
         [](CmdJob &j) {
             j.info.cmd_flags_b = kDuplex;
             j.info.duplex_mode = 1;
             // In duplex mode 1 an automatic duplex job switches duplex off ahead of LD.
             j.ex(exo::AD);
         },
         0, "<1> 1B 40" + SR + "\"DP\" 02 00 00 00" + LD + ER + "<2>"},
        {"duplex off after an aborted DP job",
         [](CmdJob &j) {
             j.info.cmd_flags_b = kDuplex;
             j.info.duplex_mode = 1;
             // The abort makes the difference: a DP job in mode 1 that is cut short must not leave
             // duplex on.
             j.ex(exo::DP);
         },
         1, "<1> 1B 40" + SR + "\"DP\" 02 00 00 00" + LD + ER + "<2>"},
        {"DP job that neither ended nor aborted keeps duplex",
         [](CmdJob &j) {
             j.info.cmd_flags_b = kDuplex;
             j.info.duplex_mode = 1;
             // Duplex stays on because more of the job is to come. LD is sent all the same,
             // whereas the reduced levels leave it out for such a job.
             j.ex(exo::DP);
         },
         0, "<1> 1B 40" + SR + LD + ER + "<2>"},
        {"duplex mode 2 needs DP and BJ",
         [](CmdJob &j) {
             j.info.cmd_flags_b = kDuplex;
             j.info.duplex_mode = 2;
             j.ex(exo::DP);
             // BJ shows that the DP job is complete, which is the one condition under which mode 2
             // switches duplex off in these rows.
             j.ex(exo::BJ);
         },
         0, "<1> 1B 40" + SR + "\"DP\" 02 00 00 00" + LD + ER + "<2>"},
        {"duplex mode 2 with an aborted DP job",
         [](CmdJob &j) {
             j.info.cmd_flags_b = kDuplex;
             j.info.duplex_mode = 2;
             // An abort does not stand in for BJ in mode 2, so no DP record is sent even though
             // mode 1 sends one here.
             j.ex(exo::DP);
         },
         1, "<1> 1B 40" + SR + LD + ER + "<2>"},
        {"NL keeps the printer's settings", [](CmdJob &j) { j.ex(exo::NL); }, 0, "<1> 1B 40" + SR + ER + "<2>"},
        {"job end", [](CmdJob &j) { j.info.cmd_flags_b = kJobEnd; }, 0,
         "<1> 1B 40" + SR + LD + "\"JE\" 01 00 00" + ER + "<2>"},
        {"NJ drops the job end",
         [](CmdJob &j) {
             j.info.cmd_flags_b = kJobEnd;
             // The remote block itself and its LD record remain; NJ removes only the JE record.
             j.ex(exo::NJ);
         },
         0, "<1> 1B 40" + SR + LD + ER + "<2>"},
        {"three zero bytes after the job", [](CmdJob &j) { j.info.cmd_flags_b = kTrailZeros; }, 0,
         "<1> 1B 40" + SR + LD + ER + "00 00 00 <2>"},
    };
    for (const D &c : cases) {
        SCOPED_TRACE(c.name);
        CmdJob job;
        example_page(job);
        c.setup(job);
        auto g = make_raster<CMWCmd_PRCL2>(job);
        g->abort_flag = c.abort;
        // Read by the JX records row, where it appears as 02 00. The other rows must not depend on
        // it.
        g->page_count = 2;
        g->SendEndDocCmd();
        // The sequence flushes by itself.
        EXPECT_EQ(0u, job.spooler->FillCount());
        EXPECT_EQ(marked_wire(c.expected), job.sent());
    }
}

TEST(MWCmdPRCL2, SpoolerFailureAtDocumentEndPassesThrough)
{
    CmdJob job;
    example_page(job);
    auto g = make_raster<CMWCmd_PRCL2>(job);
    // Switched on only after the generator is built, so that the failure falls within the end
    // sequence.
    job.fake.fail_always();
    EXPECT_EQ("Spooler Exception", qrtest::thrown_text([&] { g->SendEndDocCmd(); }));
}

TEST(MWCmdPRCL2, VerticalMoveKeepsTheLongForm)
{
    CmdJob job;
    auto g = make_raster<CMWCmd_PRCL2>(job);
    g->SendVPosCmd(74565);
    // The count 05 covers the four position bytes and a trailing 01, which the reduced levels
    // leave out.
    EXPECT_EQ(marked_wire("1B 28 76 05 00 45 23 01 00 01"), job.sent());
}

} // namespace
