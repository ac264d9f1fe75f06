// The command generator base: unit factors, one-head feed, colour block, dot-count block and the
// job-end records, with the spooler in packet mode so section markers show as <n>.
#include "output/mw_cmd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/cmd_job.h"
#include "support/thrown_text.h"

namespace {

using qrtest::CmdJob;
using qrtest::marked_wire;

TEST(MWCmd, OneHeadFeed)
{
    struct Case {
        int32_t feed;
        const char *expected;
    };
    // ESC + n (1B 2B) sets the line spacing and 0A feeds by it. 600 is split into 255 + 255 + 90,
    // so FF is set once for two feeds and 5A for the rest; 510 leaves no rest. The closing 3C sets
    // a spacing of 60 again. A negative feed gives six plain line feeds and no spacing command.
    const Case cases[] = {
        {600, "1B 2B FF 0A 0A 1B 2B 5A 0A 1B 2B 3C"},
        {510, "1B 2B FF 0A 0A 1B 2B 3C"},
        {256, "1B 2B FF 0A 1B 2B 01 0A 1B 2B 3C"},
        {255, "1B 2B FF 0A 1B 2B 3C"},
        {0, "1B 2B 00 0A 1B 2B 3C"},
        {-1, "0A 0A 0A 0A 0A 0A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.feed);
        CmdJob job;
        // The feed has to be in the job before make() builds the generator from it.
        job.info.one_head_feed = c.feed;
        auto g = job.make<CMWCmd>();
        g->SendLFOfOneHead();
        EXPECT_EQ(marked_wire(c.expected), job.sent());
    }
}

TEST(MWCmd, UnitFactors)
{
    struct Case {
        int32_t prt_y, src_x, src_y, fx, fy;
    };
    // Both axes divide one number chosen by the vertical print resolution: 7200 for 720 and 57600
    // for 540. So 7200 / 300 = 24 and 7200 / 600 = 12, while 57600 / 7 = 8228.57 goes up to 8229.
    const Case cases[] = {
        {720, 360, 360, 20, 20},           {540, 300, 300, 192, 192}, // rounded up from 57600 / 300
        {540, 360, 7, 160, 8229},          {720, 300, 600, 24, 12},
        {0x10000 + 720, 360, 360, 20, 20}, // the print resolution counts as 16 bits
    };
    for (const Case &c : cases) {
        CmdJob job;
        job.prt.prt_resolution.y = c.prt_y;
        job.prt.src_resolution = {c.src_x, c.src_y};
        auto g = job.make<CMWCmd>();
        tagPOINT uf{};
        g->GetUSFact(&uf);
        EXPECT_EQ(c.fx, uf.x) << c.prt_y << " " << c.src_x;
        EXPECT_EQ(c.fy, uf.y) << c.prt_y << " " << c.src_y;
    }
}

TEST(MWCmd, ZeroSourceResolutionIsRefused)
{
    // Either axis at zero, or a negative value, must throw before anything is divided. Both print
    // resolutions are tried because they lead to different dividends.
    for (tagPOINT src : {tagPOINT{0, 360}, tagPOINT{360, 0}, tagPOINT{-360, 360}}) {
        for (int32_t prt_y : {720, 540}) {
            CmdJob job;
            job.prt.src_resolution = src;
            job.prt.prt_resolution.y = prt_y;
            auto g = job.make<CMWCmd>();
            tagPOINT uf{};
            EXPECT_EQ("Illegal Parameter Exception", qrtest::thrown_text([&] { g->GetUSFact(&uf); }))
                << src.x << "x" << src.y;
        }
    }
}

TEST(MWCmd, ColourAndMonochromeBlock)
{
    struct Case {
        const char *name;
        // Unsigned here so that 0x8000 can stand in the braces below without a narrowing error;
        // the cast in the loop turns it into the negative value the job holds.
        uint16_t mono_mode;
        int32_t prt_format;
        uint32_t fc;
        std::function<void(CmdJob &)> setup;
        const char *expected;
    };
    // Bit 15 of the mono mode means off, and then only the mono format sends 1B 72 00. Otherwise
    // the low byte goes out under selector 00, so 0x0102 gives 02. Flag 0x00080000 adds selector
    // 01, which is 1 if mw bit 12 or 13 is set. Flag 0x10000000 adds selector 02 with the mono
    // mode value, or 1 with CB, but bit 15 holds this one back.
    const Case cases[] = {
        {"mono format, mono mode off", 0x8000, 0, 0, nullptr, "1B 72 00"},
        {"colour format, mono mode off", 0x8000, 1, 0, nullptr, ""},
        {"mono mode value", 0x0102, 1, 0, nullptr, "1B 28 4B 02 00 00 02"},
        {"black print, mw bit 12", 0x8000, 1, 0x00080000, [](CmdJob &j) { j.info.mw_type_bit[12] = 1; },
         "1B 28 4B 02 00 01 01"},
        {"black print, mw bit 13", 0x8000, 1, 0x00080000, [](CmdJob &j) { j.info.mw_type_bit[13] = 1; },
         "1B 28 4B 02 00 01 01"},
        {"black print off", 0x8000, 1, 0x00080000, nullptr, "1B 28 4B 02 00 01 00"},
        {"driver colour from mono mode", 0x0005, 1, 0x10000000, nullptr, "1B 28 4B 02 00 00 05 1B 28 4B 02 00 02 05"},
        {"driver colour with CB", 0x0005, 1, 0x10000000, [](CmdJob &j) { j.ex(exo::CB); },
         "1B 28 4B 02 00 00 05 1B 28 4B 02 00 02 01"},
        {"no driver colour while mono mode bit 15", 0x8005, 1, 0x10000000, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CmdJob job;
        job.info.mono_mode = static_cast<int16_t>(c.mono_mode);
        job.prt.prt_format = c.prt_format;
        job.info.cmd_flags_c = c.fc;
        // Calling an empty std::function throws, and several cases pass nullptr.
        if (c.setup) c.setup(job);
        auto g = job.make<CMWCmd>();
        g->SendESCKCom();
        EXPECT_EQ(marked_wire(c.expected), job.sent());
    }
}

tagSMLDATA Counts(uint32_t s, uint32_t m, uint32_t l)
{
    return tagSMLDATA{s, m, l};
}

TEST(MWCmd, DotCountBlockLayout)
{
    CmdJob job;
    job.info.dot_colour_count = 2;
    // The colour indexes count from 1. Index 1 picks counts[0], and index 0 picks nothing and
    // leaves its 12 bytes at zero, so the 9s of counts[1] must not show up in the block.
    job.info.dot_colour_index[0] = 1;
    job.info.dot_colour_index[1] = 0;
    // With a scale of 2 each count is multiplied by 4: 1 becomes 4, 0x100 becomes 0x400 and
    // 0x01000000 becomes 0x04000000, all stored low byte first.
    job.info.dot_scale = 2;
    auto g = job.make<CMWCmd>();
    const tagSMLDATA counts[2] = {Counts(1, 0x100, 0x01000000), Counts(9, 9, 9)};
    g->SetDotCount(counts, 24, 2);
    ASSERT_EQ(24, g->DotCountSize());
    const qrtest::Bytes block(g->DotCountBlock(), g->DotCountBlock() + 24);
    EXPECT_EQ(qrtest::hex("04 00 00 00 00 04 00 00 00 00 00 04  00 00 00 00 00 00 00 00 00 00 00 00"), block);
}

// Indexes the resource gives beyond the counts handed in, or negative, are never read.
TEST(MWCmd, DotCountIndexesOutsideTheCountsGiveZeros)
{
    CmdJob job;
    job.info.dot_colour_count = 40; // more colours than the index table holds
    for (int i = 0; i < PRTINFO_DOT_COLOUR_ENTRIES; ++i) job.info.dot_colour_index[i] = 1;
    job.info.dot_colour_index[0] = 3; // one past the two counts
    job.info.dot_colour_index[1] = -1;
    job.info.dot_colour_index[2] = 2;
    auto g = job.make<CMWCmd>();
    std::vector<tagSMLDATA> counts = {Counts(1, 1, 1), Counts(2, 2, 2)};
    g->SetDotCount(counts.data(), 12 * 40, 2);
    // The caller asks for 40 records of 12 bytes, but the block ends where the index table does.
    ASSERT_EQ(12 * PRTINFO_DOT_COLOUR_ENTRIES, g->DotCountSize());
    const uint8_t *b = g->DotCountBlock();
    // The first two records belong to the indexes 3 and -1. They keep their place as zeros, so the
    // records after them do not move up.
    EXPECT_EQ(qrtest::Bytes(24, 0), qrtest::Bytes(b, b + 24));
    EXPECT_EQ(qrtest::hex("02 00 00 00 02 00 00 00 02 00 00 00"), qrtest::Bytes(b + 24, b + 36));
    // Offset 180 is the sixteenth record, 15 x 12; its index 1 gives the first count.
    EXPECT_EQ(qrtest::hex("01 00 00 00 01 00 00 00 01 00 00 00"), qrtest::Bytes(b + 180, b + 192));

    // Nothing at all for a null array or a size of 0.
    CmdJob other;
    auto h = other.make<CMWCmd>();
    h->SetDotCount(nullptr, 24, 2);
    h->SetDotCount(counts.data(), 0, 2);
    EXPECT_EQ(0, h->DotCountSize());
    EXPECT_EQ(nullptr, h->DotCountBlock());
}

TEST(MWCmd, PredictionRecordsCarryPagesDotsAndLength)
{
    CmdJob job;
    // The values 0, 1 and 2 all open a gate here. The gates a new CmdJob starts with are closed,
    // as the test of the gates below shows.
    job.info.jx_gate_pages = 0;
    job.info.jx_gate_dots = 1;
    job.info.jx_gate_length = 2;
    job.info.dot_colour_count = 1;
    job.info.dot_colour_index[0] = 1;
    auto g = job.make<CMWCmd>();
    const tagSMLDATA counts[1] = {Counts(1, 2, 3)};
    g->SetDotCount(counts, 12, 1);
    // Pending blank pages are taken off the page count: 5 - 2 = 3 goes into record 10.
    g->page_count = 5;
    g->pending_blank_pages = 2;
    g->printed_length = 0x1234;
    g->SendJXPredictionInfoCmd();
    // Each record is a number, a length and that many bytes. The block length 18 hex is 24: two
    // zero bytes plus records of 4, 14 and 4 bytes.
    EXPECT_EQ(marked_wire("\"JX\" 18 00 00 00  10 02 03 00  21 0C 01 00 00 00 02 00 00 00 03 00 00 00  29 02 34 12"),
              job.sent());
    // Sending uses up both the pending pages and the dot-count block.
    EXPECT_EQ(0, g->pending_blank_pages);
    EXPECT_EQ(nullptr, g->DotCountBlock());

    // A banner job counts one page; the block was released, so no dot record the second time.
    job.ex(exo::BR);
    // This generator was never given dot counts, so record 21 is absent although its gate is still
    // open. The block length is 2 + 4 + 4 = 10.
    auto banner = job.make<CMWCmd>();
    banner->page_count = 5;
    banner->SendJXPredictionInfoCmd();
    EXPECT_EQ(marked_wire("\"JX\" 0A 00 00 00  10 02 01 00  29 02 00 00"), job.sent());
}

TEST(MWCmd, PredictionAndEndRecordsFollowTheirGates)
{
    CmdJob job;
    auto g = job.make<CMWCmd>();
    g->page_count = 3;
    g->pending_blank_pages = 1;
    // With the gates closed nothing is sent, but the pending blank pages are cleared all the same,
    // so a caller cannot count on them after this call.
    g->SendJXPredictionInfoCmd();
    g->SendJXEndCmd();
    EXPECT_EQ("", job.sent());
    EXPECT_EQ(0, g->pending_blank_pages);

    job.info.jx_gate_01 = 0;
    auto open = job.make<CMWCmd>();
    // Record 01 carries 02 at the job end, where the start block carries 01.
    open->SendJXEndCmd();
    EXPECT_EQ(marked_wire("\"JX\" 05 00 00 00 01 01 02"), job.sent());
}

TEST(MWCmd, VerticalMoveAndDummyBlock)
{
    CmdJob job;
    auto g = job.make<CMWCmd>();
    // 74565 is 0x12345, so the four position bytes read 45 23 01 00, low byte first, followed by a
    // fixed 01.
    g->SendVPosCmd(74565);
    EXPECT_EQ(marked_wire("1B 28 76 05 00 45 23 01 00 01"), job.sent());

    g->SendDummyCom();
    // FF 7F is the length 0x7FFF; exactly 32767 zero bytes must follow the five header bytes.
    qrtest::Bytes expected = qrtest::hex("1B 28 64 FF 7F");
    expected.resize(5 + 32767, 0);
    EXPECT_EQ(qrtest::render({{-1, expected}}), job.sent());
}

// ---------------------------------------------------------------------------------------------
// Remote-mode start block.

const std::string &SR = qrtest::kEnterRemote;
const std::string &ER = qrtest::kLeaveRemote;
// Expected wherever a case leaves kNewLevel unset; cases that assign cmd_flags_a instead of adding
// to it drop that flag.
const std::string PM = " \"PM\" 02 00 00 00 ";

// Sends the remote block alone, from a new generator. The job must be complete beforehand, since
// make() is called first thing.
std::string Block(CmdJob &job)
{
    auto g = job.make<CMWCmd>();
    g->SendStartDoc_RemoteCmd();
    return job.sent();
}

struct BlockCase {
    const char *name;
    std::function<void(CmdJob &)> setup;
    // Empty when nothing may stand between the two sequences, which is how the cases show that a
    // command is held back.
    std::string expected; // between the enter-remote and leave-remote sequences
};

void RunBlockCases(const std::vector<BlockCase> &cases)
{
    for (const BlockCase &c : cases) {
        SCOPED_TRACE(c.name);
        CmdJob job;
        // Set before setup runs, so a case can keep the flag with |= or clear it with a plain
        // assignment.
        job.info.cmd_flags_a = mwflag::kNewLevel; // no "PM" unless a case clears it
        c.setup(job);
        EXPECT_EQ(marked_wire(SR + c.expected + ER), Block(job));
    }
}

TEST(MWCmdRemote, MinimalBlockWithTimeStampAndJobStartRecords)
{
    CmdJob job;
    // Without kNewLevel, so the block closes with the PM command after the job start records.
    job.info.cmd_flags_a = 0x0004;
    job.info.cmd_flags_c = 0x08000000;
    job.info.jx_gate_01 = 0;
    job.info.jx_gate_02 = 0;
    // The TI length 8 covers a zero byte and seven time bytes. The JX length 0F is 15: two zero
    // bytes, 3 bytes for record 01 and 10 for record 02, whose eight bytes are the default ink
    // set.
    EXPECT_EQ(marked_wire(SR +
                          "\"TI\" 08 00 00 07 EA 0C 0D 16 05 09"
                          " \"JX\" 0F 00 00 00 01 01 01 02 08 01 01 00 00 00 00 00 00" +
                          PM + ER),
              Block(job));
}

void Mech(CmdJob &j, std::initializer_list<tagPRTMECHSEQ> entries)
{
    // Added with |=, so a case that assigns cmd_flags_a must do so before calling Mech(). The list
    // may hold at most PRTINFO_MECH_SEQ_ENTRIES entries; a shorter one is closed with code -1, and
    // a full one has no end mark.
    j.info.cmd_flags_a |= mwflag::kMechSeq;
    size_t i = 0;
    for (const tagPRTMECHSEQ &e : entries) j.info.mech_seq[i++] = e;
    if (i < PRTINFO_MECH_SEQ_ENTRIES) j.info.mech_seq[i].code = -1;
}

void Media(CmdJob &j, uint32_t bit)
{
    // The bit marks a member of the media record as given; the value is set separately. A set bit
    // counts even if the value stays 0, as the feed offset case shows. Several bits can be passed
    // at once.
    j.media_record.field |= bit;
}

TEST(MWCmdRemote, MechanicalSequenceEntries)
{
    // Each SN command has length 3: a zero byte, the code and the low byte of the value, so 0x144
    // goes out as 44. For codes with a gate, 1 sends in any case, 2 sends only if the matching
    // media value or option is present, and other values send nothing. The entry's own value is
    // used when nothing replaces it.
    RunBlockCases({
        {"an entry of code -1 ends the list",
         [](CmdJob &j) {
             Mech(j, {{-1, 0}, {0x33, 1}});
         },
         ""},
        {"a code without gate goes out as it is",
         [](CmdJob &j) {
             Mech(j, {{0x33, 0x144}});
         },
         "\"SN\" 03 00 00 33 44"},
        {"codes 06, 07 and 09 are left to their own steps",
         [](CmdJob &j) {
             // These three are sent, if at all, by the SN 06, SN 07 and SN 09 steps tested in
             // BlockSteps, so listing them here must not send them twice.
             Mech(j, {{6, 1}, {7, 1}, {9, 1}});
         },
         ""},
        {"entries keep their order",
         [](CmdJob &j) {
             j.info.mech_gate_04 = 1;
             Mech(j, {{0x33, 1}, {4, 2}, {0x34, 3}});
         },
         "\"SN\" 03 00 00 33 01 \"SN\" 03 00 00 04 02 \"SN\" 03 00 00 34 03"},
        {"04 is never present: gate 2 holds it back",
         [](CmdJob &j) {
             j.info.mech_gate_04 = 2;
             Mech(j, {{4, 2}});
         },
         ""},
        {"a gate of another value never sends",
         [](CmdJob &j) {
             j.info.mech_gate_04 = 0;
             Mech(j, {{4, 2}});
         },
         ""},
        {"05 scales by the vacuum intensity, limited to 168",
         [](CmdJob &j) {
             j.info.mech_gate_05 = 1;
             Media(j, QR_MOF_VACUUM);
             // Above the limit of 168, so 168 is what scales the entry; 3 goes out as 4.
             j.media_record.vacuum_intensity = 200;
             Mech(j, {{5, 3}});
         },
         "\"SN\" 03 00 00 05 04"},
        {"05 without vacuum intensity sends the entry",
         [](CmdJob &j) {
             j.info.mech_gate_05 = 1;
             Mech(j, {{5, 3}});
         },
         "\"SN\" 03 00 00 05 03"},
        {"05 gate 2 without vacuum intensity",
         [](CmdJob &j) {
             j.info.mech_gate_05 = 2;
             Mech(j, {{5, 3}});
         },
         ""},
        {"82 offset -100 gives 1",
         [](CmdJob &j) {
             j.info.mech_gate_82 = 1;
             Media(j, QR_MOF_FEED_OFFSET);
             j.media_record.feeding_offset = -100;
             Mech(j, {{0x82, 10}});
         },
         "\"SN\" 03 00 00 82 01"},
        {"82 offset 100 gives 141",
         [](CmdJob &j) {
             j.info.mech_gate_82 = 2;
             Media(j, QR_MOF_FEED_OFFSET);
             j.media_record.feeding_offset = 100;
             Mech(j, {{0x82, 10}});
         },
         "\"SN\" 03 00 00 82 8D"},
        {"82 offset 0 adds 71",
         [](CmdJob &j) {
             // The offset stays 0 but its bit is set, so the entry is still changed: 10 + 71 = 81,
             // which is 51 hex.
             j.info.mech_gate_82 = 2;
             Media(j, QR_MOF_FEED_OFFSET);
             Mech(j, {{0x82, 10}});
         },
         "\"SN\" 03 00 00 82 51"},
        {"01 takes the platen gap",
         [](CmdJob &j) {
             j.info.mech_gate_01 = 2;
             Media(j, QR_MOF_PALATEN_GAP);
             j.media_record.platen_gap_mode = 3;
             Mech(j, {{1, 2}});
         },
         "\"SN\" 03 00 00 01 03"},
        {"01 platen gap above 6 keeps the entry",
         [](CmdJob &j) {
             j.info.mech_gate_01 = 2;
             Media(j, QR_MOF_PALATEN_GAP);
             // Gate 2 looks at the bit and not at the range. The value 7 is not used, yet the
             // option counts as present and the entry's 2 is sent.
             j.media_record.platen_gap_mode = 7;
             Mech(j, {{1, 2}});
         },
         "\"SN\" 03 00 00 01 02"},
        {"01 gate 2 without platen gap",
         [](CmdJob &j) {
             j.info.mech_gate_01 = 2;
             Mech(j, {{1, 2}});
         },
         ""},
        {"08 top margin at most 14 becomes 0",
         [](CmdJob &j) {
             j.info.mech_gate_08 = 2;
             Media(j, QR_MOF_TOP_MARGIN);
             j.media_record.top_margin = 10;
             Mech(j, {{8, 0x22}});
         },
         "\"SN\" 03 00 00 08 00"},
        {"08 top margin above 255 becomes 255",
         [](CmdJob &j) {
             j.info.mech_gate_08 = 2;
             Media(j, QR_MOF_TOP_MARGIN);
             j.media_record.top_margin = 300;
             Mech(j, {{8, 0x22}});
         },
         "\"SN\" 03 00 00 08 FF"},
        {"08 less the adjustment base",
         [](CmdJob &j) {
             j.info.mech_gate_08 = 1;
             j.info.top_margin_adjust = 1;
             // The base is in tenths: 250 stands for 25, so 100 - 25 = 75, which is 4B.
             j.info.top_margin_base = 250;
             Media(j, QR_MOF_TOP_MARGIN);
             j.media_record.top_margin = 100;
             Mech(j, {{8, 0x22}});
         },
         "\"SN\" 03 00 00 08 4B"},
        {"08 adjusted below the base gives 1",
         [](CmdJob &j) {
             j.info.mech_gate_08 = 1;
             j.info.top_margin_adjust = 1;
             j.info.top_margin_base = 250;
             Media(j, QR_MOF_TOP_MARGIN);
             // 20 - 25 is negative, and the result is held at 1 rather than 0.
             j.media_record.top_margin = 20;
             Mech(j, {{8, 0x22}});
         },
         "\"SN\" 03 00 00 08 01"},
        {"08 without top-margin enable is not present",
         [](CmdJob &j) {
             j.info.mech_gate_08 = 2;
             // With the enable off the media's top margin is disregarded even though its bit is
             // set, so gate 2 finds nothing. Under gate 1, in the next case, the entry's 22 goes
             // out.
             j.info.top_margin_enable = 0;
             Media(j, QR_MOF_TOP_MARGIN);
             j.media_record.top_margin = 100;
             Mech(j, {{8, 0x22}});
         },
         ""},
        {"08 without top-margin enable, gate 1",
         [](CmdJob &j) {
             j.info.mech_gate_08 = 1;
             j.info.top_margin_enable = 0;
             Mech(j, {{8, 0x22}});
         },
         "\"SN\" 03 00 00 08 22"},
        {"84 takes the cut option with AC",
         [](CmdJob &j) {
             j.info.mech_gate_84 = 2;
             j.ex(exo::AC);
             j.with_cut = true;
             // The first field is the record version, the second the cut option. Option 2 is sent
             // as 2 and option 3 as 0; the entry's own 9 is not used.
             j.cut = {1, 2, 0, 0};
             Mech(j, {{0x84, 9}});
         },
         "\"SN\" 03 00 00 84 02"},
        {"84 other cut options give 0",
         [](CmdJob &j) {
             j.info.mech_gate_84 = 2;
             j.ex(exo::AC);
             j.with_cut = true;
             j.cut = {1, 3, 0, 0};
             Mech(j, {{0x84, 9}});
         },
         "\"SN\" 03 00 00 84 00"},
        {"84 without AC gate 1 sends 0",
         [](CmdJob &j) {
             // Without AC the cut option 2 does not count, but gate 1 still sends the command,
             // with 0 and not with the entry's 9.
             j.info.mech_gate_84 = 1;
             j.with_cut = true;
             j.cut = {1, 2, 0, 0};
             Mech(j, {{0x84, 9}});
         },
         "\"SN\" 03 00 00 84 00"},
        {"84 cut record of version 2 is not present",
         [](CmdJob &j) {
             j.info.mech_gate_84 = 2;
             j.ex(exo::AC);
             j.with_cut = true;
             j.cut = {2, 2, 0, 0};
             Mech(j, {{0x84, 9}});
         },
         ""},
        {"85 takes the eject roller",
         [](CmdJob &j) {
             j.info.mech_gate_85 = 2;
             Media(j, QR_MOF_EJECT_ROLLER);
             j.media_record.eject_roller = 2;
             Mech(j, {{0x85, 1}});
         },
         "\"SN\" 03 00 00 85 02"},
        {"85 eject roller above 3 keeps the entry",
         [](CmdJob &j) {
             j.info.mech_gate_85 = 2;
             Media(j, QR_MOF_EJECT_ROLLER | QR_MOF_FEED_ROLLER);
             // An eject roller out of range leads back to the entry's 1 and not to the feed
             // roller's 3. The feed roller is used only when the eject roller bit is missing.
             j.media_record.eject_roller = 5;
             j.media_record.feed_roller_type = 3;
             Mech(j, {{0x85, 1}});
         },
         "\"SN\" 03 00 00 85 01"},
        {"85 falls back on the feed roller",
         [](CmdJob &j) {
             j.info.mech_gate_85 = 1;
             Media(j, QR_MOF_FEED_ROLLER);
             j.media_record.feed_roller_type = 3;
             Mech(j, {{0x85, 1}});
         },
         "\"SN\" 03 00 00 85 03"},
        {"85 is present only with the eject roller",
         [](CmdJob &j) {
             // The feed roller supplies a value but does not make the option present, so gate 2
             // stays silent where gate 1 sent 03.
             j.info.mech_gate_85 = 2;
             Media(j, QR_MOF_FEED_ROLLER);
             j.media_record.feed_roller_type = 3;
             Mech(j, {{0x85, 1}});
         },
         ""},
        {"89 takes the roll tension, 8F the page margin",
         [](CmdJob &j) {
             j.info.mech_gate_89 = 2;
             j.info.mech_gate_8f = 2;
             Media(j, QR_MOF_ROLL_TENSION | QR_MOF_PAGE_MARGIN);
             j.media_record.roll_tension_mode = 2;
             j.media_record.page_margin = 1;
             Mech(j, {{0x89, 9}, {0x8F, 9}});
         },
         "\"SN\" 03 00 00 89 02 \"SN\" 03 00 00 8F 01"},
        {"89 and 8F out of range keep the entries",
         [](CmdJob &j) {
             j.info.mech_gate_89 = 1;
             j.info.mech_gate_8f = 1;
             Media(j, QR_MOF_ROLL_TENSION | QR_MOF_PAGE_MARGIN);
             // Both values lie just beyond what is accepted, so the entries' own 9 and 8 are sent.
             j.media_record.roll_tension_mode = 4;
             j.media_record.page_margin = 3;
             Mech(j, {{0x89, 9}, {0x8F, 8}});
         },
         "\"SN\" 03 00 00 89 09 \"SN\" 03 00 00 8F 08"},
    });
}

void Dry(CmdJob &j, std::initializer_list<tagPRTDRYTIME> entries)
{
    // Counterpart of Mech() for the drying times, with its flag in cmd_flags_b. A list shorter
    // than the table is closed with kind -1.
    j.info.cmd_flags_b |= mwflag::kDryTime;
    size_t i = 0;
    for (const tagPRTDRYTIME &e : entries) j.info.dry_time[i++] = e;
    if (i < PRTINFO_DRY_TIME_ENTRIES) j.info.dry_time[i].kind = -1;
}

TEST(MWCmdRemote, DryTimeEntries)
{
    // Each DR command has length 4: a zero byte, the kind, and a 16-bit time, low byte first. Path
    // delay counts in hundreds and is added to the entry, so 3 x 100 + 5 = 305 is sent as 31 01.
    // Page delay and duplex delay are added as they are: 7 + 5 = 12 and 4 + 5 = 9.
    RunBlockCases({
        {"kind 0 at the older level adds the path delay",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             j.info.dry_gate_0 = 2;
             Media(j, QR_MOF_PATH_DELAY);
             j.media_record.path_delay_time = 3;
             Dry(j, {{0, 5}});
         },
         PM + "\"DR\" 04 00 00 00 31 01"},
        {"kind 0 gate 2 without path delay",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             j.info.dry_gate_0 = 2;
             Dry(j, {{0, 5}});
         },
         PM},
        {"kind 0 at the newer level is an ordinary kind",
         [](CmdJob &j) {
             Media(j, QR_MOF_PATH_DELAY);
             j.media_record.path_delay_time = 3;
             Dry(j, {{0, 5}});
         },
         "\"DR\" 04 00 00 00 05 00"},
        {"kind 64 at the newer level adds the path delay",
         [](CmdJob &j) {
             j.info.dry_gate_64 = 1;
             // The level decides which kind takes the path delay: 64 at the newer level, 0 at the
             // older. Here 1 x 100 + 5 = 105, or 69 hex.
             Media(j, QR_MOF_PATH_DELAY);
             j.media_record.path_delay_time = 1;
             Dry(j, {{64, 5}});
         },
         "\"DR\" 04 00 00 40 69 00"},
        {"kind 64 at the older level is an ordinary kind",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             Media(j, QR_MOF_PATH_DELAY);
             j.media_record.path_delay_time = 1;
             Dry(j, {{64, 5}});
         },
         PM + "\"DR\" 04 00 00 40 05 00"},
        {"kind 1 adds the page delay",
         [](CmdJob &j) {
             j.info.dry_gate_1 = 2;
             Media(j, QR_MOF_PAGE_DELAY);
             j.media_record.page_delay_time = 7;
             Dry(j, {{1, 5}});
         },
         "\"DR\" 04 00 00 01 0C 00"},
        {"kind 65 is never present",
         [](CmdJob &j) {
             j.info.dry_gate_65 = 2;
             Dry(j, {{65, 5}});
         },
         ""},
        {"kind 65 gate 1",
         [](CmdJob &j) {
             j.info.dry_gate_65 = 1;
             Dry(j, {{65, 5}});
         },
         "\"DR\" 04 00 00 41 05 00"},
        {"kind 66 adds the automatic duplex delay and is always sent",
         [](CmdJob &j) {
             Media(j, QR_MOF_AUTO_DP_DELAY);
             j.media_record.auto_dp_delay_time = 4;
             // Kind 67 shows the time's byte order, 0x102 as 02 01. Kind 68 stands behind the end
             // mark and must not appear.
             Dry(j, {{66, 5}, {67, 0x102}, {-1, 0}, {68, 1}});
         },
         "\"DR\" 04 00 00 42 09 00 \"DR\" 04 00 00 43 02 01"},
        {"no entries without the dry-time flag",
         [](CmdJob &j) {
             Dry(j, {{67, 1}});
             // Cleared after Dry(), which sets the flag itself.
             j.info.cmd_flags_b = 0;
         },
         ""},
        {"kinds are told apart by the low byte that is sent",
         [](CmdJob &j) {
             j.info.dry_gate_64 = 1;
             Media(j, QR_MOF_PATH_DELAY | QR_MOF_AUTO_DP_DELAY);
             j.media_record.path_delay_time = 1;
             j.media_record.auto_dp_delay_time = 4;
             // 64 with the path delay; 1 and 65 behind their closed gates; 66 with the duplex
             // delay; 0x00FF is an ordinary kind, not the end of the list.
             Dry(j, {{0x0140, 5}, {0x0101, 5}, {0x0141, 5}, {0x7F42, 5}, {0x00FF, 3}});
         },
         "\"DR\" 04 00 00 40 69 00 \"DR\" 04 00 00 42 09 00 \"DR\" 04 00 00 FF 03 00"},
        {"kind 0 by its low byte at the older level",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             // The low byte of 0x0100 is 0, so the closed gate of kind 0 applies and only PM is
             // left.
             Dry(j, {{0x0100, 5}});
         },
         PM},
    });
}

TEST(MWCmdRemote, PaperThickness)
{
    // lo and hi are the print mode's own values, with -1 for none. The functions returned capture
    // by value because they run after the call has ended.
    auto thick = [](int16_t mode, int16_t lo, int16_t hi) {
        return [=](CmdJob &j) {
            j.info.paper_thick_mode = mode;
            j.info.paper_thick_lo = lo;
            j.info.paper_thick_hi = hi;
        };
    };
    auto with_media = [](int16_t mode, uint16_t t) {
        return [=](CmdJob &j) {
            j.info.paper_thick_mode = mode;
            // A print-mode value that the media thickness has to override; 9 appears in no
            // expected string.
            j.info.paper_thick_lo = 9;
            Media(j, QR_MOF_THICK_001);
            j.media_record.paper_thickness = t;
        };
    };
    // Mode 1 sends one byte: the media thickness divided by 10 and limited to 15, so 120 gives 0C
    // and 200 gives 0F. Mode 2 sends two: the media thickness limited to 250, or the print-mode
    // value times 10, where 30 becomes 300 and goes out as 2C 01. In mode 1 a missing lo sends
    // nothing even if hi is given.
    RunBlockCases({
        {"mode 1, media thickness above 150", with_media(1, 200), "\"PH\" 02 00 00 0F"},
        {"mode 1, media thickness in tenths", with_media(1, 120), "\"PH\" 02 00 00 0C"},
        {"mode 1, print-mode value", thick(1, 5, -1), "\"PH\" 02 00 00 05"},
        {"mode 1, two print-mode bytes", thick(1, 0x34, 0x12), "\"PH\" 02 00 00 D2"},
        {"mode 1, no value", thick(1, -1, 7), ""},
        {"mode 2, media thickness limited to 250", with_media(2, 300), "\"PH\" 03 00 00 FA 00"},
        {"mode 2, print-mode value times 10", thick(2, 30, -1), "\"PH\" 03 00 00 2C 01"},
        {"mode 2, two print-mode values", thick(2, 5, 6), "\"PH\" 03 00 00 05 06"},
        {"mode 3 sends nothing", thick(3, 5, 6), ""},
        {"older level with the thickness flag",
         [&](CmdJob &j) {
             // The setup function is built and called at once. Unlike the newer level, the older
             // one needs kPaperThick as well, and PM comes before PH.
             thick(1, 5, -1)(j);
             j.info.cmd_flags_a = 0;
             j.info.cmd_flags_c = mwflag::kPaperThick;
         },
         PM + "\"PH\" 02 00 00 05"},
        {"older level without the thickness flag",
         [&](CmdJob &j) {
             thick(1, 5, -1)(j);
             j.info.cmd_flags_a = 0;
         },
         PM},
    });
}

TEST(MWCmdRemote, BlockSteps)
{
    // These records are static because the job stores pointers to them and the lambdas use them
    // without capturing.
    static const uint8_t raw[] = {'X', 'Y', 0x01};
    static qrtest::RemoteCmdRecord remote{raw, 3};
    // A length without data: the null pointer must win, and nothing may be read or sent.
    static qrtest::RemoteCmdRecord empty_remote{nullptr, 3};
    static const uint8_t sn04[3] = {0xAA, 0xBB, 0xCC};
    RunBlockCases({
        {"older level announces the raster language", [](CmdJob &j) { j.info.cmd_flags_a = 0; }, PM},
        {"time stamp", [](CmdJob &j) { j.info.cmd_flags_a |= 0x0004; }, "\"TI\" 08 00 00 07 EA 0C 0D 16 05 09"},
        {"media and paper id after the job records",
         [](CmdJob &j) {
             j.info.cmd_flags_c = 0x8000;
             j.info.media_id_gate = 1;
         },
         "\"MI\" 04 00 00 01 03 07"},
        {"media id gate other than 1",
         [](CmdJob &j) {
             j.info.cmd_flags_c = 0x8000;
             j.info.media_id_gate = 2;
         },
         ""},
        {"no early media id with a version-3 flag",
         [](CmdJob &j) {
             // 0x0800 next to 0x8000 is enough to hold the early MI command back, although its
             // gate is open. No version-3 section takes its place, as kMechSeq is not set.
             j.info.cmd_flags_c = 0x8800;
             j.info.media_id_gate = 1;
         },
         ""},
        {"a user media number makes the media id 252",
         [](CmdJob &j) {
             j.info.cmd_flags_c = 0x8000;
             j.info.media_id_gate = 1;
             j.info.user_media_gate = 1;
             // The sub number ends up as the last byte of the EX command, behind the media number
             // 5; FC in the MI command is 252.
             j.info.user_media_sub = 2;
             Media(j, QR_MOF_USER_MEDIA_NUMBER);
             j.media_record.user_media_number = 5;
         },
         "\"MI\" 04 00 00 01 FC 07 \"EX\" 07 00 00 00 00 00 1C 05 02"},
        {"duplex 1 with DP",
         [](CmdJob &j) {
             j.info.cmd_flags_b = mwflag::kDuplex;
             // In mode 1, DP sends 1 and AD sends 2. With neither set, the 0 that turns duplex off
             // is sent only together with a version-3 flag.
             j.info.duplex_mode = 1;
             j.ex(exo::DP);
         },
         "\"DP\" 02 00 00 01"},
        {"duplex 1 with AD",
         [](CmdJob &j) {
             j.info.cmd_flags_b = mwflag::kDuplex;
             j.info.duplex_mode = 1;
             j.ex(exo::AD);
         },
         "\"DP\" 02 00 00 02"},
        {"duplex 1 off only with a version-3 flag",
         [](CmdJob &j) {
             j.info.cmd_flags_b = mwflag::kDuplex;
             j.info.cmd_flags_c = mwflag::kMechV3;
             j.info.duplex_mode = 1;
         },
         "\"DP\" 02 00 00 00"},
        {"duplex 1 off without a version-3 flag",
         [](CmdJob &j) {
             j.info.cmd_flags_b = mwflag::kDuplex;
             j.info.duplex_mode = 1;
         },
         ""},
        {"duplex 2 with DP and TJ",
         [](CmdJob &j) {
             j.info.cmd_flags_b = mwflag::kDuplex;
             // Mode 2 needs TJ beside DP; with DP alone, in the next case, no command goes out at
             // all.
             j.info.duplex_mode = 2;
             j.ex(exo::DP);
             j.ex(exo::TJ);
         },
         "\"DP\" 02 00 00 01"},
        {"duplex 2 with DP alone",
         [](CmdJob &j) {
             j.info.cmd_flags_b = mwflag::kDuplex;
             j.info.duplex_mode = 2;
             j.ex(exo::DP);
         },
         ""},
        {"ink rest of a banner job",
         [](CmdJob &j) {
             j.info.cmd_flags_b = mwflag::kInkRest;
             j.ex(exo::BR);
         },
         "\"IR\" 02 00 00 01"},
        {"ink rest", [](CmdJob &j) { j.info.cmd_flags_b = mwflag::kInkRest; }, "\"IR\" 02 00 00 03"},
        {"version-3 section with the SN 04H block",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kMechSeq;
             // The flag bits choose the version-3 section and its variants, here the SN 04H block
             // and the short AF form. The order is fixed: paper path, the SN that opens the
             // section, SN 04H, AF, MI, the three US settings, and the paper path once more.
             j.info.cmd_flags_c = 0x1000 | 0x10000 | 0x0008;
             j.info.paper_path = 2;
             j.info.paper_path_value = 3;
             j.info.sn04_code = 4;
             j.info.sn04_length = 3;
             std::memcpy(j.info.sn04_data, sn04, 3);
             // The AF command reads 03, which is 1 + 2, and then the two 16-bit fields low byte
             // first: 03 02 and 05 04.
             j.info.adjust_feed = {1, 0x0203, 0x0405, 2};
             j.info.media_id_gate = 1;
             Media(j, QR_MOF_PALATEN_GAP);
             j.media_record.platen_gap_mode = 4;
             j.ex(exo::QR);
             j.ex(exo::PL);
         },
         "\"PP\" 03 00 00 02 03 \"SN\" 01 00 00 \"SN\" 05 00 00 04 AA BB CC \"AF\" 06 00 00 03 03 02 05 04"
         " \"MI\" 04 00 00 01 03 07 \"US\" 03 00 00 00 01 \"US\" 03 00 00 01 04 \"US\" 03 00 00 02 01"
         " \"PP\" 03 00 00 02 03"},
        {"version-3 section with the extended feed adjustment",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kMechSeq;
             j.info.cmd_flags_c = 0x1000 | 0x0040 | 0x0080;
             // No data length is given, so SN 04H shrinks to a length of 2, a zero byte and the
             // code.
             j.info.sn04_code = 4;
             // The extended form starts with two bytes, 1 + 3 = 4 and 2 + 4 = 6, ahead of the same
             // kind of 16-bit fields.
             j.info.adjust_feed_ex = {1, 2, 0x0304, 0x0506, 3, 4};
             // Keeps user setting 0 at 0 although QR is set below, which gave 1 in the case above.
             // Setting 2 is 1 here without PL and 0 in the next case with it, so PL alone does not
             // decide that setting.
             j.info.us0_suppress = 1;
             j.ex(exo::QR);
         },
         "\"SN\" 01 00 00 \"SN\" 02 00 00 04 \"AF\" 07 00 00 04 06 04 03 06 05"
         " \"US\" 03 00 00 00 00 \"US\" 03 00 00 01 00 \"US\" 03 00 00 02 01"},
        {"version-3 section without the SN 04H block",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kMechSeq;
             j.info.cmd_flags_c = 0x0800 | 0x0040 | 0x0100 | 0x10000;
             j.info.paper_path = 2;
             // Has no effect, as no SN 04H block is sent under these flags. T4 makes user setting
             // 0 a 2.
             j.info.sn04_length = 3;
             j.ex(exo::T4);
             j.ex(exo::PL);
         },
         "\"SN\" 01 00 00 \"US\" 03 00 00 00 02 \"US\" 03 00 00 01 00 \"US\" 03 00 00 02 00"
         " \"PP\" 03 00 00 02 00"},
        {"SN 06 by the horizontal resolution",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kMechSeq;
             j.info.cmd_flags_b = mwflag::kSN06;
             j.info.sn06_gate = 2;
             // 1440 dots make the option present, so gate 2 is enough. At the example page's 720,
             // in the next case, gate 1 sends the value 0.
             j.prt.prt_resolution.x = 1440;
         },
         "\"SN\" 03 00 00 06 01"},
        {"SN 06 at 720",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kMechSeq;
             j.info.cmd_flags_b = mwflag::kSN06;
             j.info.sn06_gate = 1;
         },
         "\"SN\" 03 00 00 06 00"},
        {"no SN 06 in the version-3 section",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kMechSeq;
             j.info.cmd_flags_b = mwflag::kSN06;
             j.info.cmd_flags_c = mwflag::kMechV3;
             // The gate is open, yet the version-3 section goes out without SN 06.
             j.info.sn06_gate = 1;
         },
         "\"SN\" 01 00 00 \"US\" 03 00 00 00 00 \"US\" 03 00 00 01 00 \"US\" 03 00 00 02 00"},
        {"SN 07 with DP and US",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kMechSeq;
             j.info.cmd_flags_b = mwflag::kDuplex;
             // Gate 2 sends the command because DP is set. The value is 2 with US and 1 without
             // it; with no duplex at all the 0 needs gate 1.
             j.info.sn07_gate = 2;
             j.ex(exo::DP);
             j.ex(exo::US);
         },
         "\"SN\" 03 00 00 07 02"},
        {"SN 07 with DP",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kMechSeq;
             j.info.cmd_flags_b = mwflag::kDuplex;
             j.info.sn07_gate = 1;
             j.ex(exo::DP);
         },
         "\"SN\" 03 00 00 07 01"},
        {"SN 07 off needs gate 1",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kMechSeq;
             j.info.cmd_flags_b = mwflag::kDuplex;
             j.info.sn07_gate = 2;
         },
         ""},
        {"user setting 0 in place of SN 09 at the newer level, then the trim banner",
         [](CmdJob &j) {
             // kNewLevel stays set, so kSN09 gives a user setting instead of an SN command. At the
             // older level, below, the SN 09 command itself is sent. FP follows in both.
             j.info.cmd_flags_a |= mwflag::kMechSeq;
             j.info.cmd_flags_b = mwflag::kSN09;
             j.ex(exo::QR);
         },
         "\"US\" 03 00 00 00 01 \"FP\" 03 00 00 00 00"},
        {"SN 09 with T4 at the older level",
         [](CmdJob &j) {
             // A plain assignment, which drops kNewLevel; hence the PM ahead of the SN command.
             j.info.cmd_flags_a = mwflag::kMechSeq;
             j.info.cmd_flags_b = mwflag::kSN09;
             j.info.sn09_gate = 2;
             j.ex(exo::T4);
         },
         PM + "\"SN\" 03 00 00 09 01 \"FP\" 03 00 00 B0 FF"},
        {"SN 09 off needs gate 1",
         [](CmdJob &j) {
             j.info.cmd_flags_a = mwflag::kMechSeq;
             j.info.cmd_flags_b = mwflag::kSN09;
             j.info.sn09_gate = 1;
         },
         PM + "\"SN\" 03 00 00 09 00 \"FP\" 03 00 00 00 00"},
        {"user settings up to the end mark",
         [](CmdJob &j) {
             j.info.user_settings[0] = {3, 0x105};
             j.info.user_settings[1] = {4, 6};
             // Ends the list, so the filled entry after it is not sent. Of the value 0x105 above
             // only the low byte 05 goes out.
             j.info.user_settings[2] = {-1, 0};
             j.info.user_settings[3] = {5, 5};
         },
         "\"US\" 03 00 00 03 05 \"US\" 03 00 00 04 06"},
        {"banner of a banner job with the cut commands",
         [](CmdJob &j) {
             // The banner value is 1 with BR, 2 with BL and 0 with neither. At the newer level the
             // cut line setting and two AC commands follow it.
             j.info.cmd_flags_a |= mwflag::kBanner;
             j.ex(exo::BR);
         },
         "\"EX\" 06 00 00 00 00 00 05 01 \"EX\" 06 00 00 00 00 00 14 00 \"AC\" 02 00 00 00 \"AC\" 02 00 00 40"},
        {"banner BL, cut line, automatic cut and page-end cut",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kBanner | mwflag::kTrimBanner;
             // Goes out high byte first, as 12 34, unlike the little-endian lengths around it.
             j.info.trim_banner = 0x1234;
             j.ex(exo::BL);
             j.ex(exo::CL);
             j.ex(exo::SP);
         },
         "\"EX\" 06 00 00 00 00 00 05 02 \"FP\" 03 00 00 12 34 \"EX\" 06 00 00 00 00 00 14 01"
         " \"AC\" 02 00 00 02 \"AC\" 02 00 00 41"},
        {"cut line off under TB, automatic cut with AC",
         [](CmdJob &j) {
             j.info.cmd_flags_a |= mwflag::kBanner;
             j.ex(exo::CL);
             // TB turns the cut line off although CL is set: the second EX command ends in 00,
             // where it ended in 01 above.
             j.ex(exo::TB);
             j.ex(exo::AC);
         },
         "\"EX\" 06 00 00 00 00 00 05 00 \"EX\" 06 00 00 00 00 00 14 00 \"AC\" 02 00 00 01 \"AC\" 02 00 00 40"},
        {"older level banner without cut commands",
         [](CmdJob &j) {
             j.info.cmd_flags_a = mwflag::kBanner;
             j.ex(exo::CL);
         },
         PM + "\"EX\" 06 00 00 00 00 00 05 00"},
        {"custom printing mode",
         [](CmdJob &j) {
             j.info.custom_mode_length = 3;
             // All eight bytes are filled, but only the 3 that the length covers may be sent. The
             // rest of the fixed 8-byte field must be zeros and not the leftover 04 to 08.
             const uint8_t d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
             std::memcpy(j.info.custom_mode, d, 8);
         },
         "\"EX\" 0D 00 00 00 00 00 1A 01 02 03 00 00 00 00 00"},
        {"custom printing mode longer than 8", [](CmdJob &j) { j.info.custom_mode_length = 9; }, ""},
        {"ink", [](CmdJob &j) { j.info.ink_value = 5; }, "\"IK\" 02 00 00 05"},
        {"ink goes with the job records instead",
         [](CmdJob &j) {
             j.info.ink_value = 5;
             // This moves the ink command to the job records. As kJobRecords is not set, it does
             // not appear at all; OlderJobRecords shows it in its other place.
             j.info.cmd_flags_c = mwflag::kInkWithJob;
         },
         ""},
        {"paper check",
         [](CmdJob &j) {
             j.info.cmd_flags_c = mwflag::kPaperCheck;
             j.ex(exo::PC);
         },
         "\"PC\" 02 00 00 01"},
        {"paper path at the older level",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             j.info.cmd_flags_c = mwflag::kPaperPath;
             j.info.paper_path = 1;
             j.info.paper_path_value = 2;
         },
         PM + "\"PP\" 03 00 00 01 02"},
        {"cut positions, one cut at 720",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             j.ex(exo::BR);
             j.ex(exo::AC);
             j.with_cut = true;
             // Version 1, cut option 1, positions 100 and 200 in source units. At 720 over 360
             // dots they double to 200 and 400, C8 and 190 hex. The byte before the position
             // stands for the resolution: 00 for 360, 01 for 720, 02 for 1440 and 03 for 2880.
             j.cut = {1, 1, 100, 200};
         },
         PM + "\"CO\" 08 00 00 00 01 01 C8 00 00 00 \"CO\" 08 00 00 00 00 01 90 01 00 00"},
        {"cut positions, panorama at 1440",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             j.prt.prt_resolution = {1440, 1440};
             j.ex(exo::BR);
             j.ex(exo::AC);
             j.with_cut = true;
             // Four print dots per source dot at 1440: the positions 1 and 2 become 4 and 8.
             j.cut = {1, 3, 1, 2};
         },
         PM + "\"CO\" 08 00 00 00 01 02 04 00 00 00 \"CO\" 08 00 00 00 02 02 08 00 00 00"},
        {"cut positions, panorama at 2880",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             j.prt.prt_resolution = {2880, 2880}; // unit factor 28800 / 360 = 80
             j.ex(exo::BR);
             j.ex(exo::AC);
             j.with_cut = true;
             // Eight print dots per source dot, a tenth of the unit factor 80: 10 becomes 80, or
             // 50 hex, and 25 becomes 200, or C8.
             j.cut = {1, 3, 10, 25};
         },
         PM + "\"CO\" 08 00 00 00 01 03 50 00 00 00 \"CO\" 08 00 00 00 02 03 C8 00 00 00"},
        {"cut positions, two cuts at 360",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             j.prt.prt_resolution = {360, 360};
             j.ex(exo::BR);
             j.ex(exo::AC);
             j.with_cut = true;
             j.cut = {1, 2, 7, 9};
         },
         PM + "\"CO\" 08 00 00 00 00 00 07 00 00 00 \"CO\" 08 00 00 00 00 00 09 00 00 00"},
        {"no cut positions at an unknown resolution",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             // There is no resolution byte for 1000, so both commands are left out rather than
             // sent with a wrong scale.
             j.prt.prt_resolution = {1000, 1000};
             j.ex(exo::BR);
             j.ex(exo::AC);
             j.with_cut = true;
             j.cut = {1, 1, 100, 200};
         },
         PM},
        {"no cut positions at the newer level",
         [](CmdJob &j) {
             j.ex(exo::BR);
             j.ex(exo::AC);
             j.with_cut = true;
             j.cut = {1, 1, 100, 200};
         },
         ""},
        {"the host's remote commands go out unchanged", [](CmdJob &j) { j.prt.lpRemoteCmd = &remote; }, "\"XY\" 01"},
        {"a remote-command record without bytes", [](CmdJob &j) { j.prt.lpRemoteCmd = &empty_remote; }, ""},
    });
}

TEST(MWCmdRemote, SN04LengthIsBoundedByItsArray)
{
    CmdJob job;
    job.info.cmd_flags_a = mwflag::kNewLevel | mwflag::kMechSeq;
    job.info.cmd_flags_c = mwflag::kMechV3SN04;
    job.info.sn04_code = 4;
    // More than sn04_data holds. The copy has to stop at PRTINFO_SN04_SIZE, and the length 302
    // expected below is a zero byte, the code and 300 data bytes.
    job.info.sn04_length = 400;
    for (int i = 0; i < PRTINFO_SN04_SIZE; ++i) job.info.sn04_data[i] = static_cast<uint8_t>(i);
    auto g = job.make<CMWCmd>();
    g->SendStartDoc_RemoteCmd();
    qrtest::ByteWriter sn;
    sn.text("SN").u16le(302).u8(0).u8(4).bytes(job.info.sn04_data, PRTINFO_SN04_SIZE);
    const std::string sent = job.sent();
    // The search includes the end of the opening SN command in front and the letters US behind, so
    // no stray byte can hide on either side of the block.
    EXPECT_NE(std::string::npos, sent.find("53 4E 01 00 00 " + qrtest::to_hex(sn.data()) + " 55 53"));

    // A negative length must act like 0, leaving the code alone with a length of 2, and must not
    // turn into a huge unsigned count.
    job.info.sn04_length = -5;
    auto h = job.make<CMWCmd>();
    h->SendStartDoc_RemoteCmd();
    EXPECT_NE(std::string::npos, job.sent().find("53 4E 01 00 00 53 4E 02 00 00 04 55 53"));
}

// ---------------------------------------------------------------------------------------------
// Job information.

struct JobText {
    // Owns the characters that the job data points to. An object of this type has to outlive the
    // job that uses it and must not change meanwhile, which is why the tests keep theirs static.
    std::string doc, owner, host, vendor, os, media;
};

void SetJobData(CmdJob &j, JobText &t, uint16_t version = 6)
{
    j.with_job = true;
    // Wipes the whole record, so a case must make its own changes to j.job after this call.
    j.job = {};
    j.job.version = version;
    // An empty string becomes a null pointer with size 0. Sizes leave out the terminator, so "Doc"
    // gives 3.
    auto set = [](std::string &s, char *&ptr, int32_t &size) {
        ptr = s.empty() ? nullptr : s.data();
        size = static_cast<int32_t>(s.size());
    };
    set(t.doc, j.job.lpszDocName, j.job.DocNameSize);
    set(t.owner, j.job.lpszOwnerName, j.job.OwnerNameSize);
    set(t.host, j.job.lpszHostName, j.job.HostNameSize);
    set(t.vendor, j.job.lpszVenderInfo, j.job.VenderInfoSize);
    set(t.os, j.job.lpszOsVerInfo, j.job.OsVerInfoSize);
    set(t.media, j.job.lpszMediaInfo, j.job.MediaInfoSize);
    j.job.HostNameType = 1;
    // Four different bytes, so the expected 04 03 02 01 shows the byte order.
    j.job.dwJobID = 0x01020304;
}

void OpenJXGates(CmdJob &j)
{
    // 0 opens a gate and the cases close one again with -1. The three gates of the prediction
    // records are not touched.
    for (int16_t *g : {&j.info.jx_gate_01, &j.info.jx_gate_02, &j.info.jx_gate_0f, &j.info.jx_gate_08,
                       &j.info.jx_gate_20, &j.info.jx_gate_0c, &j.info.jx_gate_0d, &j.info.jx_gate_18,
                       &j.info.jx_gate_17, &j.info.jx_gate_19, &j.info.jx_gate_2b})
        *g = 0;
}

TEST(MWCmdRemote, JXStartRecords)
{
    static JobText text{"Doc", "Own", "Host", "V", "OS", "M"};
    static uint8_t inks[3] = {5, 6, 7};
    auto full = [](CmdJob &j) {
        j.info.cmd_flags_c = mwflag::kJX;
        OpenJXGates(j);
        SetJobData(j, text);
        j.job.lpInkSetData = inks;
        j.job.NumInkSetData = 3;
        j.job.DisablePrinterErrorCheck = 1;
        j.ex(exo::CP);
        j.prt.num_copy = 2;
    };
    // The block length is 2 plus all the records. For "every record" these are 3, 10, 5, 11, 5, 6,
    // 4, 3, 4, 3 and 3 bytes, 57 in all, giving 59 or 3B hex. Record 20 holds the host type, the
    // four ID bytes and the name, 1 + 4 + 4 = 9. Records keep this order when others drop out.
    RunBlockCases({
        {"every record", full,
         "\"JX\" 3B 00 00 00 01 01 01 02 08 05 06 07 00 00 00 00 00 08 03 \"Doc\" 20 09 01 04 03 02 01 \"Host\""
         " 0C 03 \"Own\" 0D 04 \"Host\" 0F 02 02 00 18 01 \"V\" 17 02 \"OS\" 19 01 \"M\" 2B 01 01"},
        {"NJ keeps media information and error check",
         [&](CmdJob &j) {
             full(j);
             // NJ removes even record 01, which needs no job data; what is left is 2 + 3 + 3 = 8
             // bytes.
             j.ex(exo::NJ);
         },
         "\"JX\" 08 00 00 00 19 01 \"M\" 2B 01 01"},
        {"closed gates drop their records",
         [&](CmdJob &j) {
             full(j);
             j.info.jx_gate_02 = -1;
             j.info.jx_gate_20 = -1;
             j.info.jx_gate_0f = -1;
             j.info.jx_gate_2b = -1;
         },
         "\"JX\" 1F 00 00 00 01 01 01 08 03 \"Doc\" 0C 03 \"Own\" 0D 04 \"Host\" 18 01 \"V\" 17 02 \"OS\" 19 01 \"M\""},
        {"without job data: default ink set and one copy",
         [](CmdJob &j) {
             j.info.cmd_flags_c = mwflag::kJX;
             OpenJXGates(j);
         },
         "\"JX\" 13 00 00 00 01 01 01 02 08 01 01 00 00 00 00 00 00 0F 02 01 00"},
        {"job data of version 0 counts as none; nine inks are too many",
         [&](CmdJob &j) {
             full(j);
             j.job.version = 0;
             // With CP off the copy record says 1, although full() asked for two copies.
             j.ex(exo::CP, false);
         },
         "\"JX\" 13 00 00 00 01 01 01 02 08 01 01 00 00 00 00 00 00 0F 02 01 00"},
        {"a negative host type drops the 20 record only; negative sizes count as none",
         [&](CmdJob &j) {
             full(j);
             // The host name itself stays valid, so record 0D still carries it while record 20 is
             // gone.
             j.job.HostNameType = -1;
             j.job.DocNameSize = -5;
             // One more than the eight bytes of the ink record, so the default set is sent instead
             // of a cut list. The error check value 2 below likewise drops record 2B, which is
             // sent for 1.
             j.job.NumInkSetData = 9;
             j.job.DisablePrinterErrorCheck = 2;
         },
         "\"JX\" 28 00 00 00 01 01 01 02 08 01 01 00 00 00 00 00 00 0C 03 \"Own\" 0D 04 \"Host\" 0F 02 02 00"
         " 18 01 \"V\" 17 02 \"OS\" 19 01 \"M\""},
    });
}

TEST(MWCmdRemote, JXTextsAreCutToTheirLimits)
{
    // Most of these texts are longer than their limit. The host name of 40 characters just fills
    // record 0D but is cut to 32 in record 20, whose length 25 hex is 1 + 4 + 32 = 37.
    static JobText text{std::string(200, 'd'), std::string(60, 'o'), std::string(40, 'h'),
                        std::string(50, 'v'),  std::string(20, 's'), std::string(20, 'm')};
    CmdJob job;
    job.info.cmd_flags_a = mwflag::kNewLevel;
    job.info.cmd_flags_c = mwflag::kJX;
    OpenJXGates(job);
    // Closes the records that carry no text, so the expected block holds nothing but the seven cut
    // strings.
    job.info.jx_gate_01 = job.info.jx_gate_02 = job.info.jx_gate_0f = job.info.jx_gate_2b = -1;
    SetJobData(job, text);
    qrtest::ByteWriter r;
    r.u8(0x08).u8(0x60).text(std::string(96, 'd'));
    r.u8(0x20).u8(0x25).u8(1).u32le(0x01020304).text(std::string(32, 'h'));
    r.u8(0x0C).u8(0x30).text(std::string(48, 'o'));
    r.u8(0x0D).u8(0x28).text(std::string(40, 'h'));
    r.u8(0x18).u8(0x28).text(std::string(40, 'v'));
    r.u8(0x17).u8(0x0A).text(std::string(10, 's'));
    r.u8(0x19).u8(0x0A).text(std::string(10, 'm'));
    qrtest::ByteWriter jx;
    // The added 2 is for the two zero bytes written between the length and the first record.
    jx.text("JX").u16le(static_cast<uint32_t>(r.size() + 2)).u16le(0).bytes(r.data());
    EXPECT_EQ(marked_wire(SR + qrtest::to_hex(jx.data()) + ER), Block(job));
}

TEST(MWCmdRemote, OlderJobRecords)
{
    static JobText text{"Doc", "Own", "Host", "Ven", "Lx", "Md"};
    auto with_data = [](CmdJob &j) {
        j.info.cmd_flags_c = mwflag::kJobRecords | mwflag::kHostName | mwflag::kHD;
        SetJobData(j, text);
    };
    // HD texts are padded with blanks to a fixed width: 40 for record 01 and 10 for 02 and 04.
    // With a zero byte and the record number that makes lengths of 42 and 12, 2A and 0C hex.
    const std::string hd = " \"HD\" 2A 00 00 01 \"Ven\" 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"
                           " 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20 20"
                           " \"HD\" 0C 00 00 02 \"Lx\" 20 20 20 20 20 20 20 20";
    const std::string hd4 = " \"HD\" 0C 00 00 04 \"Md\" 20 20 20 20 20 20 20 20";
    RunBlockCases({
        {"without job data", [](CmdJob &j) { j.info.cmd_flags_c = mwflag::kJobRecords; },
         "\"JS\" 04 00 00 00 00 00 \"JU\" 03 00 00 00 00"},
        {"without job data at the older level",
         [](CmdJob &j) {
             j.info.cmd_flags_a = 0;
             j.info.cmd_flags_c = mwflag::kJobRecords;
         },
         "\"JS\" 04 00 00 00 00 00" + PM},
        {"every record", with_data,
         "\"JS\" 07 00 00 00 00 \"Doc\" 00 \"JH\" 0A 00 00 01 04 03 02 01 \"Host\" \"JU\" 06 00 00 00 00 \"Own\"" + hd +
             hd4},
        {"sizes of -2 leave out JS and JU; a missing name sends the prefix alone",
         [&](CmdJob &j) {
             with_data(j);
             // A document name size of -2 drops JS altogether. The owner name keeps its size 3 but
             // has no pointer, so JU goes out with its three zero bytes alone. The negative host
             // type drops JH, and the missing vendor text drops the first HD.
             j.job.DocNameSize = -2;
             j.job.lpszOwnerName = nullptr;
             j.job.lpszVenderInfo = nullptr;
             j.job.HostNameType = -1;
         },
         "\"JU\" 03 00 00 00 00 \"HD\" 0C 00 00 02 \"Lx\" 20 20 20 20 20 20 20 20" + hd4},
        {"the media record needs only its own flag",
         [&](CmdJob &j) {
             with_data(j);
             // Replaces the flags set by with_data(), leaving kHD as the only one.
             j.info.cmd_flags_c = mwflag::kHD;
         },
         hd4},
        {"NJ keeps the media record only",
         [&](CmdJob &j) {
             with_data(j);
             j.ex(exo::NJ);
         },
         hd4},
        {"job data of version 3 carries no media record",
         [&](CmdJob &j) {
             with_data(j);
             j.job.version = 3;
             // One over the 40-byte field: the vendor record is left out and not cut. The missing
             // media record, on the other hand, comes from the version.
             j.job.VenderInfoSize = 41;
         },
         "\"JS\" 07 00 00 00 00 \"Doc\" 00 \"JH\" 0A 00 00 01 04 03 02 01 \"Host\" \"JU\" 06 00 00 00 00 \"Own\""
         " \"HD\" 0C 00 00 02 \"Lx\" 20 20 20 20 20 20 20 20"},
        {"job data of version 0 sends the media record rule only",
         [&](CmdJob &j) {
             with_data(j);
             // Not the same as having no job data, where JS and JU still go out with empty names:
             // here the job record is present, and none of the job records is sent.
             j.job.version = 0;
         },
         ""},
        {"ink and nozzle check come first",
         [](CmdJob &j) {
             j.info.cmd_flags_c = mwflag::kJobRecords | mwflag::kInkWithJob | mwflag::kNozzleCheck;
             j.info.ink_value = 5;
             j.ex(exo::NC);
         },
         "\"IK\" 02 00 00 05 \"NC\" 02 00 00 01 \"JS\" 04 00 00 00 00 00 \"JU\" 03 00 00 00 00"},
    });
}

// Host names of any size are cut to what one command in the 512-byte buffer holds.
TEST(MWCmdRemote, LongNamesFillTheCommandBufferAndNoMore)
{
    static JobText text{std::string(600, 'd'), std::string(600, 'o'), std::string(600, 'h'), "", "", ""};
    CmdJob job;
    job.info.cmd_flags_a = mwflag::kNewLevel;
    job.info.cmd_flags_c = mwflag::kJobRecords | mwflag::kHostName;
    SetJobData(job, text);
    // Each command fills the buffer exactly, 4 bytes of name and length plus 508. The text gets
    // what the fixed bytes leave: 504 in JS, which has three bytes in front and a closing zero,
    // 502 in JH after the type and the four ID bytes, and 505 in JU, which has no closing zero.
    qrtest::ByteWriter expected;
    expected.text("JS").u16le(508).u8(0).u16le(0).text(std::string(504, 'd')).u8(0);
    expected.text("JH").u16le(508).u8(0).u8(1).u32le(0x01020304).text(std::string(502, 'h'));
    expected.text("JU").u16le(508).u8(0).u16le(0).text(std::string(505, 'o'));
    EXPECT_EQ(marked_wire(SR + qrtest::to_hex(expected.data()) + ER), Block(job));
}

} // namespace
