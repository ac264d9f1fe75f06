// Raster sequences of the reduced command levels (variants 1 and 2). Same example page as the
// default generator's tests: 720 x 720 from 360 x 360, paper 2800 x 4000, print area 3800,
// margin 50, margin corrections 10 and 20.
#include "output/mw_cmd_prcl2_1.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "output/mw_cmd_prcl2_2.h"
#include "support/cmd_job.h"
#include "support/end_page_cases.h"

namespace {

using qrtest::CmdJob;
using qrtest::marked_wire;
using qrtest::RemoteCmdRecord;
// A reference rather than a copy: the shared string is first read inside a test body, so the order
// in which translation units initialize their globals does not matter.
const std::string &SR = qrtest::kEnterRemote;
const std::string &ER = qrtest::kLeaveRemote;
using qrtest::dim_text;
using qrtest::example_page;
using qrtest::make_raster;

// These three bytes must turn up unchanged at the end of the loaded block, as "XY" 01. No byte
// count is added to them, unlike the records before them.
const uint8_t kRaw[] = {'X', 'Y', 0x01};
// Lives at file scope because Loaded stores its address in the job, which uses it after Loaded has
// returned.
RemoteCmdRecord kRemote{kRaw, 3};

// Everything the reduced remote block can carry.
void Loaded(CmdJob &j)
{
    j.info.cmd_flags_a = mwflag::kMechSeq | mwflag::kNewLevel;
    j.info.cmd_flags_b = mwflag::kDryTime;
    j.info.mech_seq[0] = {0x33, 1};
    // The -1 ends the list after one entry, so exactly one SN record is expected. The dry time
    // list below ends the same way and gives one DR record.
    j.info.mech_seq[1].code = -1;
    j.info.dry_time[0] = {0x30, 2};
    j.info.dry_time[1].kind = -1;
    j.info.paper_thick_mode = 1;
    j.info.paper_thick_lo = 5;
    j.info.paper_path_value = 5;
    // Wider than a byte on purpose: only the low byte 02 reaches the wire, in the EX record with
    // 4D.
    j.info.image_type = 0x102;
    j.prt.lpRemoteCmd = &kRemote;
    // Against the block in RemoteBlockDefaults, these switches turn the EX values after 05 and 14
    // from 00 to 01, and the AC operands from 00 and 40 to 01 and 41.
    for (int bit : {exo::DP, exo::TJ, exo::BR, exo::CL, exo::AC, exo::SP}) j.ex(bit);
}

// Starts just behind the place of the DP record, so one text serves both variants. After each
// two-letter name comes a 16-bit count, low byte first, of the bytes that follow: "MI" 04 00 is
// followed by the four bytes 00 01 03 07.
const std::string kLoadedAfterDuplex =
    " \"MI\" 04 00 00 01 03 07 \"SN\" 03 00 00 33 01 \"EX\" 06 00 00 00 00 00 05 01 \"FP\" 03 00 00 FF FF"
    " \"DR\" 04 00 00 30 02 00 \"PH\" 02 00 00 05 \"EX\" 06 00 00 00 00 00 14 01 \"AC\" 02 00 00 01"
    " \"AC\" 02 00 00 41 \"PP\" 03 00 00 FF 05 \"EX\" 07 00 00 00 00 00 4D 02 FF \"XY\" 01";

TEST(MWCmdPRCL2_1, RemoteBlock)
{
    CmdJob job;
    Loaded(job);
    auto g = make_raster<CMWCmd_PRCL2_1>(job);
    g->SendStartDoc_RemoteCmd();
    EXPECT_EQ(marked_wire(SR + "\"JX\" 05 00 00 00 01 01 01 \"DP\" 02 00 00 01" + kLoadedAfterDuplex + ER), job.sent());
}

// The DP switch is on here too, so the record is absent because of the level and not because of
// the job's options. All other bytes must equal those of the first variant.
TEST(MWCmdPRCL2_1, SecondVariantLeavesOutTheDuplexCommand)
{
    CmdJob job;
    Loaded(job);
    auto g = make_raster<CMWCmd_PRCL2_2>(job);
    g->SendStartDoc_RemoteCmd();
    EXPECT_EQ(marked_wire(SR + "\"JX\" 05 00 00 00 01 01 01" + kLoadedAfterDuplex + ER), job.sent());
}

TEST(MWCmdPRCL2_1, RemoteBlockDefaults)
{
    // Nothing switched on: duplex off, banner 0, trim FF FF, cut commands off, image type 0.
    CmdJob job;
    auto g = make_raster<CMWCmd_PRCL2_1>(job);
    g->SendStartDoc_RemoteCmd();
    // Two kinds of record show here. SN, DR, PH and the raw record vanish when they have no data,
    // while DP, EX, FP, AC and PP are still sent with their off value.
    EXPECT_EQ(marked_wire(SR +
                          "\"JX\" 05 00 00 00 01 01 01 \"DP\" 02 00 00 00 \"MI\" 04 00 00 01 03 07"
                          " \"EX\" 06 00 00 00 00 00 05 00 \"FP\" 03 00 00 FF FF \"EX\" 06 00 00 00 00 00 14 00"
                          " \"AC\" 02 00 00 00 \"AC\" 02 00 00 40 \"PP\" 03 00 00 FF 00"
                          " \"EX\" 07 00 00 00 00 00 4D 00 FF" +
                          ER),
              job.sent());
}

// The job records of the reduced levels ignore the gates and carry neither ink set nor copies.
TEST(MWCmdPRCL2_1, UngatedJobRecords)
{
    // The job record holds plain pointers into these buffers, so they are static and stay
    // unmodified. The sizes set below leave out the terminating zero.
    static std::string doc = "Doc", host = "Host", media = "M";
    for (bool nj : {false, true}) {
        CmdJob job;
        job.with_job = true;
        job.job.version = 6;
        job.job.lpszDocName = doc.data();
        job.job.DocNameSize = 3;
        job.job.lpszHostName = host.data();
        job.job.HostNameSize = 4;
        job.job.HostNameType = 2;
        job.job.dwJobID = 9;
        job.job.lpszMediaInfo = media.data();
        job.job.MediaInfoSize = 1;
        job.job.DisablePrinterErrorCheck = 1;
        job.ex(exo::CP);
        job.ex(exo::NJ, nj);
        auto g = make_raster<CMWCmd_PRCL2_1>(job);
        g->SendJXStartCmd();
        // The count grows with the fields. Without NJ it is 2 + 3 + 5 + 11 + 6 + 3 + 3 = 33 =
        // 0x21. Field 20 has length 9: one byte of name type, four bytes of job ID with the low
        // byte first, and the four letters of the host. With NJ only 2 + 3 + 3 = 8 bytes remain.
        EXPECT_EQ(marked_wire(nj ? "\"JX\" 08 00 00 00 19 01 \"M\" 2B 01 01"
                                 : "\"JX\" 21 00 00 00 01 01 01 08 03 \"Doc\" 20 09 02 09 00 00 00 \"Host\""
                                   " 0D 04 \"Host\" 19 01 \"M\" 2B 01 01"),
                  job.sent())
            << "NJ " << nj;
    }
}

TEST(MWCmdPRCL2_1, DocumentStart)
{
    // The unit bytes are 1440 / 720 = 2 three times and the base 0x05A0 = 1440. The page length
    // 0x1F40 is 4000 x 2 = 8000, and it is sent here without the plength_gate setting that the
    // default generator wants.
    const std::string format_part = " 1B 28 55 05 00 02 02 02 A0 05 1B 55 01 1B 28 43 04 00 40 1F 00 00";
    struct D {
        const char *name;
        std::function<void(CmdJob &)> setup;
        int continuing;
        std::string expected;
    };
    const D cases[] = {
        // top: the larger of 50 x 2 and 84, less 10; bottom 20 + (3800 + 50) x 2
        {"continuing job, no multiplier even when doubled", [](CmdJob &j) { j.info.hres_double = 1; }, 1,
         "<9>" + format_part + " 1B 28 63 08 00 5A 00 00 00 28 1E 00 00 <10>"},
        {"margin below the fixed top",
         [](CmdJob &j) {
             // 30 x 2 = 60 is below 84, so the top becomes 84 - 10 = 74 = 0x4A. The bottom moves
             // with the margin: 20 + (3800 + 30) x 2 = 7680 = 0x1E00.
             j.prt.src_margin.y = 30;
             j.info.mono_mode = 0x0003;
         },
         1, "<9>" + format_part + " 1B 28 63 08 00 4A 00 00 00 00 1E 00 00 1B 28 4B 02 00 00 03 <10>"},
        {"QR with trim info and TB",
         [](CmdJob &j) {
             // The bottom 0x1D60 = 7520 is 20 + (3700 + 50) x 2, so the trim area counts as 3700
             // long.
             j.ex(exo::QR);
             j.ex(exo::TB);
             j.with_trim = true;
         },
         1, "<9>" + format_part + " 1B 28 63 08 00 5A 00 00 00 60 1D 00 00 <10>"},
        {"QR with trim info and T4 alone takes the extended area",
         [](CmdJob &j) {
             // The bottom 0x1EF0 = 7920 is 20 + (3900 + 50) x 2. The default generator lets T4
             // select the trim area just as TB does; here TB alone does so.
             j.ex(exo::QR);
             j.ex(exo::T4);
             j.with_trim = true;
         },
         1, "<9>" + format_part + " 1B 28 63 08 00 5A 00 00 00 F0 1E 00 00 <10>"},
        {"HS prints both ways", [](CmdJob &j) { j.info.mw_type_bit[2] = 1; }, 1,
         "<9> 1B 28 55 05 00 02 02 02 A0 05 1B 55 00 1B 28 43 04 00 40 1F 00 00"
         " 1B 28 63 08 00 5A 00 00 00 28 1E 00 00 <10>"},
        {"new job: packet mode exit, resets and remote block always", [](CmdJob &) {}, 0,
         "<9> 00 00 00 1B 01 \"@QJL 1284.4\" 0A \"@QJL\" 20 20 20 20 20 0A 1B 40 1B 40" + SR +
             "\"JX\" 05 00 00 00 01 01 01 \"DP\" 02 00 00 00 \"MI\" 04 00 00 01 03 07"
             " \"EX\" 06 00 00 00 00 00 05 00 \"FP\" 03 00 00 FF FF \"EX\" 06 00 00 00 00 00 14 00"
             " \"AC\" 02 00 00 00 \"AC\" 02 00 00 40 \"PP\" 03 00 00 FF 00 \"EX\" 07 00 00 00 00 00 4D 00 FF" +
             ER + "1B 28 47 01 00 01" + format_part + " 1B 28 63 08 00 5A 00 00 00 28 1E 00 00 <10>"},
    };
    for (const D &c : cases) {
        SCOPED_TRACE(c.name);
        // Both variants run against one expected text, each on a fresh job so that neither
        // settings nor sent bytes carry over.
        for (int variant = 1; variant <= 2; ++variant) {
            CmdJob job;
            example_page(job);
            c.setup(job);
            // Holding either object through this pointer relies on CMWCmd_PRCL2_2 being derived
            // from CMWCmd_PRCL2_1.
            std::unique_ptr<CMWCmd_PRCL2_1> g =
                variant == 1 ? make_raster<CMWCmd_PRCL2_1>(job) : make_raster<CMWCmd_PRCL2_2>(job);
            g->SendStartDocCmd(c.continuing);
            std::string expected = c.expected;
            if (variant == 2) {
                // The text ends in a blank so that erasing it leaves a single separator between
                // the JX and MI records. Continuing jobs have no remote block, so find returns
                // npos and nothing is erased.
                const std::string dp = "\"DP\" 02 00 00 00 ";
                if (size_t at = expected.find(dp); at != std::string::npos) expected.erase(at, dp.size());
            }
            EXPECT_EQ(marked_wire(expected), job.sent()) << "variant " << variant;
        }
    }
}

TEST(MWCmdPRCL2_1, PageStartSendsThePaperDimensionAlone)
{
    CmdJob job;
    example_page(job);
    // NP and BS together make the default generator send a next page count (1B 28 6A). Here they
    // must add nothing, and the paper dimension goes out without kPaperDim or a gate.
    job.ex(exo::NP);
    job.ex(exo::BS);
    auto g = make_raster<CMWCmd_PRCL2_1>(job);
    g->SendStartPageCmd(3);
    EXPECT_EQ(marked_wire(dim_text(5600, 8000)), job.sent());
}

TEST(MWCmdPRCL2_1, PageEnd)
{
    // The numbers in a row are the abort flag, the page count, the first and last raster, an
    // amount added to the last raster, and page mode. The number after the expected text is the
    // count of blank pages left pending. An aborted page gives (2000 + 100 - 500) x 10 / 20 + 4000
    // - 3800 = 1000, sent as 1000 x 2 = 2000.
    qrtest::run_end_page_cases<CMWCmd_PRCL2_1>({
        {"sheet page", [](CmdJob &) {}, 0, 1, 0, 7600, 0, 0, "<3>" + dim_text(5600, 8000) + "0C <4>", 0},
        {"aborted page measures what was printed", [](CmdJob &) {}, 1, 1, 500, 2000, 100, 0,
         "<3>" + dim_text(5600, 2000) + "0C <4>", 0},
        {"aborted trimmed page",
         [](CmdJob &j) {
             // Trimming leaves out the 4000 - 3800 of border: 1600 x 10 / 20 = 800, sent as 1600.
             j.ex(exo::TB);
             j.with_trim = true;
         },
         1, 1, 500, 2000, 100, 0, "<3>" + dim_text(5600, 1600) + "0C <4>", 0},
        {"aborted page from bin 7", [](CmdJob &j) { j.prt.bin_ID = 7; }, 1, 1, 500, 2000, 100, 0,
         "<3>" + dim_text(5600, 8000) + "0C <4>", 0},
        {"blank SP page is counted", [](CmdJob &j) { j.ex(exo::SP); }, 0, 1, 0, 0, 0, 0, "<3> <4>", 1},
        {"blank page with top margin off",
         [](CmdJob &j) {
             // A blank page that is really ejected gets a line feed ahead of the form feed and
             // leaves nothing pending, whereas the blank SP page above sends nothing and is
             // counted.
             j.ex(exo::BS);
             j.info.top_margin_enable = 0;
         },
         0, 1, 0, 0, 0, 0, "<3> 0A" + dim_text(5600, 8000) + "0C <4>", 0},
        {"banner of BS pages feeds nothing more",
         [](CmdJob &j) {
             // The three pages are covered by one length, 3 x 4000 x 2 = 24000, so no further form
             // feeds follow and no page is pending.
             j.ex(exo::BR);
             j.ex(exo::BS);
         },
         0, 3, 0, 100, 0, 0, "<3>" + dim_text(5600, 24000) + "0C <4>", 0},
        {"banner without BS counts the pages not reached", [](CmdJob &j) { j.ex(exo::BR); }, 0, 3, 0, 100, 0, 0,
         "<3>" + dim_text(5600, 8000) + "0C <4>", 2},
        {"banner in page mode counts nothing", [](CmdJob &j) { j.ex(exo::BR); }, 0, 3, 0, 100, 0, 1,
         "<3>" + dim_text(5600, 8000) + "0C <4>", 0},
        // E = 100: e = (3 x 3800 + 100) x 20 / 10 - 100 = 22900, e / 7600 = 3, D = 4000 x (3 - 3) = 0,
        // length (0 + 100) x 20 / 10; n = 22900 / 7600 = 3 = N, so i = 0 is skipped.
        {"banner whose blank-page count equals the page count",
         [](CmdJob &j) {
             j.ex(exo::BR);
             j.info.page_length_extra = 100;
         },
         0, 3, 0, 100, 0, 0, "<3>" + dim_text(5600, 200) + "0C <4>", 2},
    });
}

TEST(MWCmdPRCL2_1, DocumentEnd)
{
    struct D {
        const char *name;
        std::function<void(CmdJob &)> setup;
        int32_t abort;
        std::string expected;
    };
    const std::string LD = " \"LD\" 00 00 ";
    const D cases[] = {
        {"plain", [](CmdJob &) {}, 0, "<1> 1B 40" + SR + LD + ER + "<2>"},
        {"a DP job that goes on keeps the settings", [](CmdJob &j) { j.ex(exo::DP); }, 0,
         "<1> 1B 40" + SR + ER + "<2>"},
        {"a DP job that ends",
         [](CmdJob &j) {
             // BJ is what ends a DP job. With DP alone the remote block is still entered and left,
             // but empty, because LD would drop settings the job still needs.
             j.ex(exo::DP);
             j.ex(exo::BJ);
         },
         0, "<1> 1B 40" + SR + LD + ER + "<2>"},
        {"an aborted DP job", [](CmdJob &j) { j.ex(exo::DP); }, 1, "<1> 1B 40" + SR + LD + ER + "<2>"},
        {"JX end record", [](CmdJob &j) { j.info.jx_gate_01 = 1; }, 0,
         "<1> 1B 40" + SR + LD + "\"JX\" 05 00 00 00 01 01 02" + ER + "<2>"},
        {"NJ drops the JX end record",
         [](CmdJob &j) {
             j.info.jx_gate_01 = 1;
             j.ex(exo::NJ);
         },
         0, "<1> 1B 40" + SR + LD + ER + "<2>"},
    };
    for (const D &c : cases) {
        SCOPED_TRACE(c.name);
        CmdJob job;
        c.setup(job);
        auto g = make_raster<CMWCmd_PRCL2_2>(job);
        // The abort flag belongs to the generator and not to the job, so it can be set only once
        // the generator exists.
        g->abort_flag = c.abort;
        g->SendEndDocCmd();
        // Zero here means the end sequence has already handed its bytes on and needs no flush from
        // the caller.
        EXPECT_EQ(0u, job.spooler->FillCount());
        EXPECT_EQ(marked_wire(c.expected), job.sent());
    }
}

// The reduced levels end a job with the load-default and JX end records alone: the JX flag and
// the ink-rest, job-end, duplex and trailing-zero flags of the default generator change nothing,
// and the blank pages stay pending because no prediction record is sent.
TEST(MWCmdPRCL2_1, DocumentEndIgnoresTheDefaultGeneratorsFlags)
{
    for (int variant = 1; variant <= 2; ++variant) {
        SCOPED_TRACE(variant);
        CmdJob job;
        job.info.cmd_flags_c = mwflag::kJX;
        job.info.cmd_flags_b = mwflag::kInkRest | mwflag::kJobEnd | mwflag::kDuplex | mwflag::kTrailZeros;
        job.info.duplex_mode = 1;
        job.ex(exo::AD);
        job.info.jx_gate_pages = 1;
        job.info.jx_gate_length = 1;
        job.info.jx_gate_01 = 1;
        // The level number picks the class: 0 is the default generator, 1 and 2 are the reduced
        // variants.
        auto g = qrtest::make_raster_level(job, variant);
        g->page_count = 4;
        g->pending_blank_pages = 2;
        g->printed_length = 300;
        g->SendEndDocCmd();
        EXPECT_EQ(marked_wire("<1> 1B 40" + SR + "\"LD\" 00 00 \"JX\" 05 00 00 00 01 01 02" + ER + "<2>"), job.sent());
        EXPECT_EQ(2, g->pending_blank_pages);
    }
}

TEST(MWCmdPRCL2_1, VerticalMoveUsesTheShortForm)
{
    CmdJob first, second;
    auto one = make_raster<CMWCmd_PRCL2_1>(first);
    auto two = make_raster<CMWCmd_PRCL2_2>(second);
    // 74565 is 0x12345, sent low byte first as 45 23 01 00. The count is 04, while the default
    // generator sends 05 and a further byte 01.
    one->SendVPosCmd(74565);
    two->SendVPosCmd(74565);
    EXPECT_EQ(marked_wire("1B 28 76 04 00 45 23 01 00"), first.sent());
    EXPECT_EQ(marked_wire("1B 28 76 04 00 45 23 01 00"), second.sent());
}

} // namespace
