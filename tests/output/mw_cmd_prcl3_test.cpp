// Page-language and page-printer sequences, on the example page of the raster tests.
#include "output/mw_cmd_prcl3.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/mw_cmd_link.h"
#include "output/encode_buffer.h"
#include "output/mw_cmd_pgcl.h"
#include "output/mw_cmd_prcl2.h"
#include "output/prcl3v1.h"
#include "support/cmd_job.h"
#include "support/thrown_text.h"

namespace {

using qrtest::CmdJob;
using qrtest::example_page;
using qrtest::marked_wire;
const std::string &SR = qrtest::kEnterRemote;
const std::string &ER = qrtest::kLeaveRemote;

// ESC @, the printer reset. The blanks at both ends keep the bytes apart when pieces are joined
// with +, because marked_wire() gets a single text made of hex bytes, quoted characters and <n>
// section marks.
const std::string RESET = " 1B 40 ";
// The length 03 00, low byte first, counts all that follows it: one zero byte and the two letters.
const std::string ENTER_L3 = " 1B 28 52 03 00 00 \"L3\" ";
// Expected ahead of the first reset: from CMWCmd_PRCL3 when kD4Off is set, from CMWCmd_PRCL3_1
// without that flag.
const std::string D4OFF = " 00 00 00 1B 01 \"@QJL 1284.4\" 0A \"@QJL\" 20 20 20 20 20 0A ";
const std::string LD = " \"LD\" 00 00 ";
// Incomplete by itself. The length 00 03, here high byte first, counts "E:" and one more byte that
// the expected strings append: 01 where the sheet is ejected, 00 where the paper stays.
const std::string ENDP = " 1B 70 00 03 \"endp\" \"E:\" ";
const std::string TERM = " 1B 70 00 03 \"term\" \"E:\" 00 ";
// The whole output of an aborted page end, which has no endp group. It is joined from the strings
// above and must stay below them, since namespace-scope objects of one file are initialised in the
// order they are written.
const std::string ABORTED = "<3>" + TERM + RESET + SR + "\"AC\" 02 00 00 41" + ER + "0C <4>";

// A page-language job: the example page, a first-generation builder and a grey RHV2 sender.
template <class Gen>
struct Prcl3Job {
    // The member order matters. encoder and gen are handed raw pointers to the spooler, the
    // builder and parts of job, and members are destroyed in reverse order, so the users go before
    // the objects they point to.
    CmdJob job;
    std::unique_ptr<CPRCL3V1_1> builder;
    std::unique_ptr<CEncodeRhv2Buffer> encoder;
    std::unique_ptr<Gen> gen;

    explicit Prcl3Job(const std::function<void(CmdJob &)> &setup = {}, unsigned page_unit = 1024)
    {
        // The example page comes first so that setup can override it. Both come before
        // media.Init() and the constructors below, so a case's settings are in place when these
        // objects are built.
        example_page(job);
        if (setup) setup(job);
        job.media.Init(&job.media_record);
        job.spooler = std::make_unique<CTolviSpooler>(1, &qrtest::FakeSpool::spool, job.fake.param());
        builder = std::make_unique<CPRCL3V1_1>(tagPOINT{360, 360}, tagPOINT{720, 720}, tagPOINT{2800, 4000},
                                               tagPOINT{2700, 3800}, tagPOINT{0, 0});
        encoder = std::make_unique<CEncodeRhv2Buffer>(job.spooler.get(), builder.get(), page_unit);
        // A constructor cannot use the ASSERT macros, which return from the function. A failed
        // initialisation therefore marks the test as failed but lets the construction go on.
        EXPECT_TRUE(encoder->bInitEncodeBuffa(360, 0, 0, tagPOINT{}));
        gen = std::make_unique<Gen>(&job.prt, &job.info, job.spooler.get(), &job.media, nullptr, nullptr, nullptr,
                                    builder.get(), encoder.get());
        // A fixed clock makes any time stamp in the output the same on each run.
        gen->SetClock(&CmdJob::FixedClock);
    }
    // Hands `rows` grey rows (16 pixels) at page line `dvp` to the sender.
    void band(int dvp, int rows)
    {
        // One byte per pixel, 16 per row. The vector dies when band() returns, so rows that are
        // still pending then can only be sent later from storage the sender holds itself.
        std::vector<uint8_t> px(static_cast<size_t>(rows) * 16, 0x40);
        PRCL3_tagBitmapParam src{px.data(), rows * 16, 0, 0, 16, rows};
        PRCL3_tagTargetPositionForBitmap target{0, dvp, 16, rows, dvp, rows};
        // On failure this returns from band() only; the calling test fails but continues.
        ASSERT_TRUE(encoder->bWriteENCODEBuff(&src, 16, &target, true));
    }
};

TEST(MWCmdPRCL3, DocumentStartEntersThePageLanguage)
{
    using namespace mwflag;
    struct D {
        const char *name;
        std::function<void(CmdJob &)> setup;
        std::string expected;
    };
    // kNoRemote gives output short enough to compare in full: three resets in a row, then the
    // language switch.
    const D cases[] = {
        {"no remote block", [](CmdJob &j) { j.info.cmd_flags_a = kNoRemote; },
         "<9>" + RESET + RESET + RESET + ENTER_L3 + "<10>"},
        {"packet mode left first",
         [](CmdJob &j) {
             j.info.cmd_flags_a = kNoRemote;
             j.info.cmd_flags_b = kD4Off;
         },
         "<9>" + D4OFF + RESET + RESET + RESET + ENTER_L3 + "<10>"},
    };
    for (const D &c : cases) {
        SCOPED_TRACE(c.name);
        Prcl3Job<CMWCmd_PRCL3> p(c.setup);
        p.gen->SendStartDocCmd(0);
        EXPECT_EQ(marked_wire(c.expected), p.job.sent());
    }
    // The remote block sits between the resets and the last reset.
    Prcl3Job<CMWCmd_PRCL3> p;
    p.gen->SendStartDocCmd(1);
    // sent() hands over what was written since the previous call, so the text is taken once and
    // then checked at both ends. The contents of the remote block are not compared here.
    const std::string sent = p.job.sent();
    const std::string head = marked_wire("<9>" + RESET + RESET + SR);
    const std::string tail = marked_wire(ER + RESET + ENTER_L3 + "<10>");
    EXPECT_EQ(sent.substr(0, head.size()), head);
    // Without this guard the unsigned subtraction below would wrap on a short output and substr()
    // would throw.
    ASSERT_GE(sent.size(), tail.size());
    EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail);
}

TEST(MWCmdPRCL3, DocumentStartFillsTheBuilder)
{
    // A height of 0 means that the start must leave the builder's sheet height as it was.
    struct B {
        const char *name;
        std::function<void(CmdJob &)> setup;
        unsigned char direction, vorlane, dot_size;
        unsigned height;
    };
    const B cases[] = {
        {"bidirectional", [](CmdJob &) {}, 1, 0x22, 0x33, 0},
        {"HS prints one way",
         [](CmdJob &j) {
             j.info.mw_type_bit[2] = 1;
             j.info.rsc_11028 = 0x155;
         },
         0, 0x55, 0x33, 0},
        {"banner job is of open length", [](CmdJob &j) { j.ex(exo::BR); }, 1, 0x22, 0x33, 0xFFFFFFFFu},
    };
    for (const B &c : cases) {
        SCOPED_TRACE(c.name);
        // The common values are set before the case's own, so "HS" can replace rsc_11028. Only low
        // bytes reach the builder: 0x133 is read back as 0x33 and 0x155 as 0x55.
        Prcl3Job<CMWCmd_PRCL3> p([&](CmdJob &j) {
            j.info.cmd_flags_a = mwflag::kNoRemote;
            j.info.rsc_11028 = 0x22;
            j.info.rsc_11000 = 0x133;
            c.setup(j);
        });
        // Read before the document start, because the start may write a new height into the
        // builder.
        const unsigned sheet = p.builder->ulGetmakeSheetHeight();
        p.gen->SendStartDocCmd(0);
        EXPECT_EQ(p.builder->ucGetqltyPrintingDirectionControl(), c.direction);
        EXPECT_EQ(p.builder->ucGetqltyVorlane(), c.vorlane);
        EXPECT_EQ(p.builder->ucGetqltyDotSize(), c.dot_size);
        EXPECT_EQ(p.builder->ulGetmakeSheetHeight(), c.height != 0 ? c.height : sheet);
        EXPECT_EQ(p.builder->ulGetmakePrintAreaHeight() == 0xFFFFFFFFu, c.height != 0);
    }
}

// One page end. next_raster is the line after the last printed row, abort and page_mode are copied
// into the generator's flags, and pending is the blank page count expected afterwards.
struct EndCase {
    const char *name;
    std::function<void(CmdJob &)> setup;
    int32_t abort, page_mode;
    int next_raster; // 0: no band
    std::string expected;
    int32_t pending;
};

// Runs the same table for either generator class, with a new job and generator for each case, so
// no flag or counter carries over.
template <class Gen>
void RunEndPage(const std::vector<EndCase> &cases)
{
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        Prcl3Job<Gen> p(c.setup, 1024);
        if (c.next_raster > 0) {
            p.band(c.next_raster - 8, 8);
            p.job.sent();
        }
        p.gen->abort_flag = c.abort;
        p.gen->page_mode_flag = c.page_mode;
        p.gen->SendEndPageCmd();
        EXPECT_EQ(marked_wire(c.expected), p.job.sent());
        EXPECT_EQ(p.gen->pending_blank_pages, c.pending);
    }
}

const std::vector<EndCase> &EndPageCases()
{
    // None of these pages is padded. The first roll page already ends at the page unit of 1024;
    // the page-mode one stops at 1000 and still gets no white object, unlike the roll page in
    // PageEndSendsPendingRowsThenTheBanner.
    static const std::vector<EndCase> cases = {
        {"sheet page ejects", [](CmdJob &) {}, 0, 0, 1024, "<3>" + ENDP + "01 <4>", 0},
        {"roll page keeps the paper", [](CmdJob &j) { j.ex(exo::BR); }, 0, 0, 1024, "<3>" + ENDP + "00 <4>", 0},
        {"roll page of a page-mode job", [](CmdJob &j) { j.ex(exo::BR); }, 0, 1, 1000, "<3>" + ENDP + "00 <4>", 0},
        {"SP page without raster is counted, not ended", [](CmdJob &j) { j.ex(exo::SP); }, 0, 0, 0, "<3> <4>", 1},
        {"SP page with raster keeps the paper", [](CmdJob &j) { j.ex(exo::SP); }, 0, 0, 16, "<3>" + ENDP + "00 <4>", 0},
        {"aborted page terminates", [](CmdJob &) {}, 1, 0, 16, ABORTED, 0},
        // Any non-zero abort flag is an abort, as at the document end.
        {"abort flag 2 terminates too", [](CmdJob &) {}, 2, 0, 16, ABORTED, 0},
    };
    return cases;
}

TEST(MWCmdPRCL3, PageEnd)
{
    RunEndPage<CMWCmd_PRCL3>(EndPageCases());
}

// The derived class must end pages byte for byte like its base, hence the shared table.
TEST(MWCmdPRCL3_1, PageEnd)
{
    RunEndPage<CMWCmd_PRCL3_1>(EndPageCases());
}

TEST(MWCmdPRCL3, PageEndSendsPendingRowsThenTheBanner)
{
    // 5 rows pending at line 992: flushed before the page end; the roll page is then padded from
    // 997 to the page unit 1024 with an 8-line white object at 1016.
    Prcl3Job<CMWCmd_PRCL3> p([](CmdJob &j) { j.ex(exo::BR); }, 1024);
    p.band(992, 5);
    // Unlike the 8-row bands of the page-end table, 5 rows are held back, so nothing is on the
    // wire yet.
    EXPECT_EQ(p.encoder->PendingLines(), 5);
    EXPECT_EQ(p.job.sent(), "");
    p.gen->SendEndPageCmd();
    const std::string sent = p.job.sent();
    const size_t marker = sent.find("<3>");
    const std::string mkim = marked_wire(" \"mkim\" ");
    const size_t first = sent.find(mkim);
    // The two image objects must lie on either side of the <3> mark: the flushed rows before it,
    // the white padding after it.
    const size_t second = sent.find(mkim, first + 1);
    const size_t endp = sent.find(marked_wire(ENDP + "00"));
    ASSERT_NE(marker, std::string::npos);
    EXPECT_LT(first, marker);
    EXPECT_LT(marker, second);
    EXPECT_LT(second, endp);
    // npos is the largest size_t, so a missing endp group would pass the comparison above; this
    // line catches it.
    EXPECT_NE(endp, std::string::npos);
    EXPECT_EQ(p.encoder->ulGetLastWritePos(), 1024u);
    EXPECT_EQ(p.encoder->PendingLines(), 0);
}

TEST(MWCmdPRCL3, AbortDropsPendingRows)
{
    // The 5 rows held back for the next strip are the aborted page's: they are neither sent now
    // nor kept to open a later object.
    Prcl3Job<CMWCmd_PRCL3> p({}, 1024);
    p.band(992, 5);
    ASSERT_EQ(p.encoder->PendingLines(), 5);
    p.gen->abort_flag = 1;
    p.gen->SendEndPageCmd();
    EXPECT_EQ(marked_wire(ABORTED), p.job.sent());
    EXPECT_EQ(p.encoder->PendingLines(), 0);
    // The later flush succeeds and yet sends nothing, which shows that the rows are gone and not
    // merely missing from the count.
    EXPECT_TRUE(p.encoder->bFlushENCODEBuff());
    EXPECT_EQ(p.job.sent(), "");
}

// The page-language classes write not even section marks here, whereas the page printer frames
// each page start with <11> and <12>.
TEST(MWCmdPRCL3, PageStartSendsNothing)
{
    Prcl3Job<CMWCmd_PRCL3> p;
    p.gen->SendStartPageCmd(1);
    Prcl3Job<CMWCmd_PRCL3_1> p1;
    p1.gen->SendStartPageCmd(1);
    EXPECT_EQ(p.job.sent(), "");
    EXPECT_EQ(p1.job.sent(), "");
}

TEST(MWCmdPRCL3, DocumentEnd)
{
    using namespace mwflag;
    struct D {
        const char *name;
        std::function<void(CmdJob &)> setup;
        int32_t abort;
        std::string expected;
    };
    const std::string DP0 = "\"DP\" 02 00 00 00";
    // Builds a setup function. The inner lambda captures by value because it is called after this
    // one has returned.
    const auto duplex = [](int mode, std::vector<int> bits) {
        return [mode, bits](CmdJob &j) {
            j.info.cmd_flags_b = kDuplex;
            j.info.duplex_mode = static_cast<int16_t>(mode);
            for (int b : bits) j.ex(b);
        };
    };
    // The DP record with value 0 goes out in mode 1 when AD or DP is set and the job ended with BJ
    // or an abort. In mode 2, AD does not stand in for DP: DP and BJ are both set where it is
    // sent.
    const D cases[] = {
        {"plain", [](CmdJob &) {}, 0, "<1> 1B 40" + SR + LD + ER + "<2>"},
        {"automatic duplex, last page neither BJ nor aborted: no DP", duplex(1, {exo::AD}), 0,
         "<1> 1B 40" + SR + LD + ER + "<2>"},
        {"automatic duplex ended with BJ", duplex(1, {exo::AD, exo::BJ}), 0, "<1> 1B 40" + SR + DP0 + LD + ER + "<2>"},
        {"DP job aborted", duplex(1, {exo::DP}), 1, "<1> 1B 40" + SR + DP0 + LD + ER + "<2>"},
        {"DP job aborted with flag 2", duplex(1, {exo::DP}), 2, "<1> 1B 40" + SR + DP0 + LD + ER + "<2>"},
        {"mode 2 needs DP and BJ", duplex(2, {exo::AD, exo::BJ}), 0, "<1> 1B 40" + SR + LD + ER + "<2>"},
        {"mode 2 with DP and BJ", duplex(2, {exo::DP, exo::BJ}), 0, "<1> 1B 40" + SR + DP0 + LD + ER + "<2>"},
        {"job end", [](CmdJob &j) { j.info.cmd_flags_b = kJobEnd; }, 0,
         "<1> 1B 40" + SR + LD + "\"JE\" 01 00 00" + ER + "<2>"},
    };
    for (const D &c : cases) {
        SCOPED_TRACE(c.name);
        Prcl3Job<CMWCmd_PRCL3> p(c.setup);
        p.gen->abort_flag = c.abort;
        p.gen->SendEndDocCmd();
        EXPECT_EQ(marked_wire(c.expected), p.job.sent());
    }
}

TEST(MWCmdPRCL3_1, DocumentStartAndEnd)
{
    // kPreamble is set to show that this class ignores it. The packet-mode sequence is expected
    // although kD4Off is not set.
    Prcl3Job<CMWCmd_PRCL3_1> p([](CmdJob &j) { j.info.cmd_flags_c = mwflag::kPreamble; });
    p.gen->SendStartDocCmd(1);
    // No preamble; the fixed remote block always.
    EXPECT_EQ(marked_wire("<9>" + D4OFF + RESET + RESET + SR +
                          "\"JX\" 05 00 00 00 01 01 01 \"DP\" 02 00 00 00 \"MI\" 04 00 00 01 03 07"
                          " \"EX\" 06 00 00 00 00 00 05 00 \"FP\" 03 00 00 FF FF \"EX\" 06 00 00 00 00 00 14 00"
                          " \"AC\" 02 00 00 00 \"AC\" 02 00 00 40 \"PP\" 03 00 00 FF 00" +
                          ER + RESET + ENTER_L3 + "<10>"),
              p.job.sent());
    p.gen->SendEndDocCmd();
    EXPECT_EQ(marked_wire("<1> 1B 40" + SR + LD + ER + "<2>"), p.job.sent());
}

// ---------------------------------------------------------------------------------------------
// Page printer

std::unique_ptr<CMWCmd_PGCL> MakePgcl(CmdJob &job)
{
    return job.make<CMWCmd_PGCL>();
}

// Differs from the page language: no third reset follows the remote block, the language name is
// "PAGE" with length 5 (a zero byte and four letters), and the document ends with 1B 01 instead of
// 1B 40.
TEST(MWCmdPGCL, DocumentStartAndEnd)
{
    CmdJob job;
    example_page(job);
    auto g = MakePgcl(job);
    g->SendStartDocCmd(0);
    const std::string sent = job.sent();
    const std::string head = marked_wire("<9>" + RESET + RESET + SR);
    const std::string tail = marked_wire(ER + " 1B 28 52 05 00 00 \"PAGE\" <10>");
    EXPECT_EQ(sent.substr(0, head.size()), head);
    ASSERT_GE(sent.size(), tail.size());
    EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail);

    g->SetColorOption(1, 2, 3, 4, 5, 6, 180);
    EXPECT_TRUE(g->ColorOptionChanged());
    g->SendEndDocCmd();
    EXPECT_EQ(marked_wire("<1> 1B 01" + SR + LD + ER + "<2>"), job.sent());
    // The job end clears the options.
    EXPECT_FALSE(g->ColorOptionChanged());
    // After a job end all-zero options equal the cleared ones and are no change. On a new
    // generator the first call counts as a change even with zeros, as the next test relies on.
    g->SetColorOption(0, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(g->ColorOptionChanged());
}

TEST(MWCmdPGCL, SetUpGroupOnlyWhenTheOptionsChange)
{
    CmdJob job;
    example_page(job);
    // The low byte of 0x102 and the value 3 become the 02 03 after "2mw{E"; 0x11 becomes the byte
    // after "1ds{E".
    job.info.rsc_11027 = 0x102;
    job.info.rsc_11028 = 0x3;
    job.info.rsc_11000 = 0x11;
    auto g = MakePgcl(job);
    // All-zero options on the first page still carry the group.
    g->SetColorOption(0, 0, 0, 0, 0, 0, 0);
    g->SendStartPageCmd(1);
    const std::string first = job.sent();
    // The five commands with raw values, 8, 7, 7, 12 and 20 bytes, in this order.
    const std::string raw = marked_wire(" 1D \"2mw{E\" 02 03 ") + " " + marked_wire(" 1D \"1di{E\" 01 ") + " " +
                            marked_wire(" 1D \"1ds{E\" 11 ");
    // The number before the command letters counts the raw bytes that follow: 4 here, and 7 in the
    // line below, where it heads a parameter list.
    const std::string duty = marked_wire(" 1D \"4inkd{E\" 00 00 04 00 ");
    const std::string colour = marked_wire(" 1D \"7;0;2;3cam{E\" 0A 00 00 00 00 00 00 ");
    EXPECT_EQ(first.substr(0, 4), "<11>");
    EXPECT_EQ(first.substr(first.size() - 4), "<12>");
    // Searched one by one because other commands may stand between the three groups; the order is
    // checked below.
    const size_t at_raw = first.find(raw), at_duty = first.find(duty), at_colour = first.find(colour);
    ASSERT_NE(at_raw, std::string::npos) << first;
    ASSERT_NE(at_duty, std::string::npos) << first;
    ASSERT_NE(at_colour, std::string::npos) << first;
    EXPECT_LT(at_raw, at_duty);
    EXPECT_LT(at_duty, at_colour);

    g->SetColorOption(0, 0, 0, 0, 0, 0, 0);
    g->SendStartPageCmd(2);
    EXPECT_EQ(marked_wire("<11> <12>"), job.sent());
    // Changing the last option alone is enough to send the group again, here with the same bytes
    // as on the first page.
    g->SetColorOption(0, 0, 0, 0, 0, 0, 1);
    g->SendStartPageCmd(3);
    EXPECT_EQ(job.sent(), first);
}

TEST(MWCmdPGCL, PrintAreaFollowsTheTrimAndMargins)
{
    // b = 360 x 42 / 360 = 42.
    struct A {
        const char *name;
        std::function<void(CmdJob &)> setup;
        std::string x, y;
    };
    // Static because the cases store its address in the job, and because a lambda may then use it
    // without a capture.
    static tagTRIMINFO trim{1, 0, {0, 0}, {2600, 3700}, {100, 200}};
    // Each pair is start and end. With the trim record, x starts at 100 - 42 = 58 and ends at 58 +
    // 2600 = 2658; y starts at 200 - 42 = 158, or at 0 under TB. T4 without a record starts at -42
    // and spans 2750 by 3900, as the extended area does.
    const A cases[] = {
        {"margins", [](CmdJob &) {}, "82;2782gsxE", "50;3850gsyE"},
        {"margins, extended area", [](CmdJob &j) { j.ex(exo::QR); }, "82;2832gsxE", "50;3950gsyE"},
        {"T4 with the trim record",
         [](CmdJob &j) {
             j.ex(exo::T4);
             j.prt.lpTrimInfo = &trim;
         },
         "58;2658gsxE", "158;3858gsyE"},
        {"TB with the trim record",
         [](CmdJob &j) {
             j.ex(exo::TB);
             j.prt.lpTrimInfo = &trim;
         },
         "58;2658gsxE", "0;3700gsyE"},
        {"T4 without a record", [](CmdJob &j) { j.ex(exo::T4); }, "-42;2708gsxE", "-42;3858gsyE"},
    };
    for (const A &c : cases) {
        SCOPED_TRACE(c.name);
        CmdJob job;
        example_page(job);
        c.setup(job);
        auto g = MakePgcl(job);
        g->SetColorOption(0, 0, 0, 0, 0, 0, 0);
        g->SendStartPageCmd(1);
        const std::string sent = job.sent();
        EXPECT_NE(sent.find(marked_wire(" 1D \"" + c.x + "\" ") + " " + marked_wire(" 1D \"" + c.y + "\" ")),
                  std::string::npos)
            << sent;
    }
}

TEST(MWCmdPGCL, PageEnd)
{
    struct E {
        const char *name;
        std::function<void(CmdJob &)> setup;
        int32_t last;
        std::string expected;
        int32_t pending;
    };
    const auto newer = [](std::vector<int> bits) {
        return [bits](CmdJob &j) {
            j.info.cmd_flags_a = mwflag::kNewLevel;
            j.info.top_margin_enable = 0;
            for (int b : bits) j.ex(b);
        };
    };
    // A last_raster of 0 means an unprinted page. BS then adds a line feed before the form feed,
    // SP sends neither and counts the page as pending, and without both the form feed goes out
    // alone.
    const E cases[] = {
        {"no raster, BS: line feed and form feed", newer({exo::BS}), 0, "<3> 0A 0C <4>", 0},
        {"printed page", newer({exo::BS}), 100, "<3> 0C <4>", 0},
        {"no raster, SP: counted", newer({exo::SP}), 0, "<3> <4>", 1},
        {"no raster, neither", newer({}), 0, "<3> 0C <4>", 0},
        {"older level, BS", [](CmdJob &j) { j.ex(exo::BS); }, 0, "<3> 0A 0C <4>", 0},
        {"older level, BS, printed", [](CmdJob &j) { j.ex(exo::BS); }, 5, "<3> 0C <4>", 0},
    };
    for (const E &c : cases) {
        SCOPED_TRACE(c.name);
        CmdJob job;
        example_page(job);
        c.setup(job);
        auto g = MakePgcl(job);
        g->last_raster = c.last;
        g->SendEndPageCmd();
        EXPECT_EQ(marked_wire(c.expected), job.sent());
        EXPECT_EQ(g->pending_blank_pages, c.pending);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(MWCmdSelection, BackEndAndClassWordPickTheGenerator)
{
    Prcl3Job<CMWCmd_PRCL3> p;
    MWCmdParts parts{&p.job.prt, &p.job.info, p.job.spooler.get(), &p.job.media, nullptr, nullptr, nullptr};
    struct S {
        MWCmdBackEnd back_end;
        int word;
        bool with_parts;
        int kind; // 0 none, 1 PRCL3, 2 PRCL3_1, 3 PGCL, 4 raster
    };
    // Word -1 picks the base class of a back end and 1 the derived page-language class. The page
    // language needs builder and encoder; the page printer and the raster back end are created
    // without them.
    const S cases[] = {
        {MWCMD_PAGE_LANGUAGE, -1, true, 1},  {MWCMD_PAGE_LANGUAGE, 1, true, 2},  {MWCMD_PAGE_LANGUAGE, 2, true, 0},
        {MWCMD_PAGE_LANGUAGE, -1, false, 0}, {MWCMD_PAGE_PRINTER, -1, false, 3}, {MWCMD_PAGE_PRINTER, 1, false, 0},
        {MWCMD_RASTER, -1, false, 4},
    };
    for (const S &c : cases) {
        SCOPED_TRACE(std::to_string(c.back_end) + " " + std::to_string(c.word));
        parts.builder = c.with_parts ? p.builder.get() : nullptr;
        parts.encoder = c.with_parts ? p.encoder.get() : nullptr;
        CMWCmd *g = MWCmd_Create(c.back_end, c.word, parts);
        EXPECT_EQ(g == nullptr, c.kind == 0);
        EXPECT_EQ(dynamic_cast<CMWCmd_PRCL3_1 *>(g) != nullptr, c.kind == 2);
        // The derived class passes this cast too, so kind 2 is told from kind 1 by the line above.
        // For kind 0 the pointer is null and each cast gives null.
        EXPECT_EQ(dynamic_cast<CMWCmd_PRCL3 *>(g) != nullptr, c.kind == 1 || c.kind == 2);
        EXPECT_EQ(dynamic_cast<CMWCmd_PGCL *>(g) != nullptr, c.kind == 3);
        EXPECT_EQ(dynamic_cast<CMWCmd_PRCL2 *>(g) != nullptr, c.kind == 4);
        // Also reached with the null pointer of the kind 0 cases, so the function has to accept
        // one.
        MWCmd_Delete(g);
    }
}

TEST(MWCmdSelection, PagePrinterColourOptionsGoThroughTheLink)
{
    CmdJob job;
    example_page(job);
    auto g = MakePgcl(job);
    tagHTSTRUCT3_5 page{};
    MWCmd_SetColorOption(g.get(), page);
    EXPECT_TRUE(g->ColorOptionChanged());
    MWCmd_SetColorOption(g.get(), page);
    EXPECT_FALSE(g->ColorOptionChanged());
}

} // namespace
