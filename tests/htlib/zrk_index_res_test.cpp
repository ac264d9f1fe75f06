/*
 * Builds small halftone index tables as text, parses them and checks the rows, lookups and
 * refusals that come back. A test starts from one shared two-row table, changes the part it is
 * about and has it written to bytes and parsed, all through the fixture's memory manager and the
 * fake host's string callbacks. Lookups then select a row by the print mode's numbers plus a count
 * of matches that starts at 1. A refused text shows as a null parser, and for the size limits also
 * as a code in the global error slot, which keeps its first error until it is cleared.
 */
#include "htlib/zrk_index_res.h"

#include <gtest/gtest.h>

#include <string>

#include "htlib/zrk_error.h"
#include "htlib/zrk_mem_mgr.h"
#include "support/zrk_fake_host.h"
#include "support/zrk_index_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;
using qrtest::ZrkIndexTable;

// Supplies the sample table and the parse helpers; the memory manager and the cleared error slot
// come from the base fixture. Tests change cells by column position, so the column order matters:
// cell 0 is "CMM-ID", 5 "bSMB-ID", 8 "ink_set", 9 "Micro" and 11 "media".
class ZrkIndexResTest : public ZrkFixture {
protected:
    // Returns a fresh table on each call, so a test may change its copy freely. The expected
    // numbers in the tests follow from the order of the names here, so inserting or moving a name
    // shifts them.
    static ZrkIndexTable Table()
    {
        ZrkIndexTable t;
        t.columns = qrtest::ZrkIndexAllColumns();
        t.halftone_names = {"HT0", "HT1", "HT2", "Dither", "HT4", "HybridED", "HybridED2"};
        // The leading 1 is the number of the first name, which makes Plain 1, Photo 2 and Matte 3.
        t.media_lines = {"1 Plain Photo Matte"};
        // "Graphics" stands at position 2 in both DocType lists, so the first row answers colour
        // and monochrome requests alike. "MonoPhoto" is only in the monochrome list, at 7, which
        // ties the second row to monochrome requests.
        t.doc_color = {"C0", "C1", "Graphics", "Photo"};
        t.doc_mono = {"M0", "M1", "Graphics", "M3", "M4", "M5", "M6", "MonoPhoto"};
        t.row({{"CMM-ID", "10"},  {"INK-ID", "20"}, {"cSMB-ID", "30"},       {"mSMB-ID", "31"},
               {"SMB-ID", "0"},   {"bSMB-ID", "0"}, {"ubec_dither", "40"},   {"ubec_vinfo", "50"},
               {"ink_set", "12"}, {"Micro", "MW"},  {"Halftone", "Dither"},  {"media", "Photo"},
               {"H-RES", "720"},  {"V-RES", "360"}, {"DocType", "Graphics"}, {"subType", "0"},
               {"OUT_BIT", "2"},  {"cDbG0", "100"}, {"cDbG255", "200"},      {"mDbg0", "110"},
               {"mDbg255", "210"}});
        // Leaves several columns unset, among them "INK-ID", whose field then parses to -1. Its
        // nonzero "SMB-ID" and "bSMB-ID" contrast with the zeros in the first row.
        t.row({{"CMM-ID", "11"},
               {"SMB-ID", "33"},
               {"bSMB-ID", "34"},
               {"ink_set", "9"},
               {"Halftone", "HybridED"},
               {"media", "Matte"},
               {"H-RES", "1440"},
               {"V-RES", "720"},
               {"DocType", "MonoPhoto"},
               {"subType", "1"},
               {"OUT_BIT", "34"}});
        return t;
    }

    // Parses a copy that is exactly as long as the text, so a read past its end can show under
    // ASan. The copy lives until the test ends, which lets the parser keep pointing into it.
    ZRKIndexResParser *Parse(const Bytes &b)
    {
        return ZRKCreateIndexResParser(Exact(b), b.size(), mgr_, host_.callbacks().strcmp, host_.callbacks().strcpy,
                                       host_.callbacks().atoi, host_.callbacks().strlen);
    }
    ZRKIndexResParser *Parse(const ZrkIndexTable &t) { return Parse(qrtest::WriteZrkIndexTable(t)); }
};

TEST_F(ZrkIndexResTest, ParsesRowsAndTurnsNamesIntoNumbers)
{
    ZRKIndexResParser *p = Parse(Table());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->row_count, 2);
    const ZRKIndexRow &r = p->rows[0];
    EXPECT_EQ(r.lut_id, 10);
    EXPECT_EQ(r.rate_id, 20);
    EXPECT_EQ(r.csml_id, 30);
    EXPECT_EQ(r.msml_id, 31);
    EXPECT_EQ(r.sml_id, 0);
    EXPECT_EQ(r.dth_switch_id, 40);
    EXPECT_EQ(r.dth_offset_id, 50);
    EXPECT_STREQ(r.ink_set, "12");
    EXPECT_STREQ(r.micro, "MW");
    EXPECT_EQ(r.halftone, 3); // positions count from 0: "Dither" stands where type 3 is asked for
    EXPECT_EQ(r.media, 2);
    EXPECT_EQ(r.h_res, 720);
    EXPECT_EQ(r.v_res, 360);
    EXPECT_EQ(r.doc_type_color, 2);
    EXPECT_EQ(r.doc_type_mono, 2);
    EXPECT_EQ(r.out_bit, 2);
    EXPECT_EQ(r.c_dbl_gamma255, 200);
    EXPECT_EQ(r.m_dbl_gamma0, 110);
    const ZRKIndexRow &s = p->rows[1];
    EXPECT_EQ(s.rate_id, -1); // "-" is not a number
    EXPECT_EQ(s.halftone, 5);
    EXPECT_EQ(s.media, 3);
    EXPECT_EQ(s.doc_type_color, -1);
    EXPECT_EQ(s.doc_type_mono, 7);
    EXPECT_EQ(s.out_bit, 34);
    EXPECT_EQ(ZRKDeleteIndexResParser(p, mgr_), 0);
    EXPECT_EQ(ZRKDeleteIndexResParser(nullptr, mgr_), kZRKIndexNullParser);
}

TEST_F(ZrkIndexResTest, IndexInfoPicksTheSmlIdByRequest)
{
    ZRKIndexResParser *p = Parse(Table());
    ASSERT_NE(p, nullptr);
    // The values are, in order, colour set, media, DocType, sub-type, halftone, horizontal and
    // vertical resolution and output bits; they select the first row.
    ZRK_HALFTONE_INFO colour{1, 2, 2, 0, 3, 720, 360, 2, 0, 1, 0};
    ASSERT_EQ(ZRKGetMatchedPrintMode(p, &colour), 1);
    ZRKIndexInfo *info = ZRKCreateIndexInfo(p, &colour, 1, mgr_, host_.callbacks().strcpy, host_.callbacks().atoi);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->lut_id, 10);
    EXPECT_EQ(info->sml_id, 30);  // "SMB-ID" 0 and a colour request: "cSMB-ID"
    EXPECT_EQ(info->sml2_id, -1); // "bSMB-ID" 0
    EXPECT_EQ(info->black_ink_code, 12);
    EXPECT_STREQ(info->micro, "MW");
    EXPECT_EQ(info->dbl_gamma0, 100);
    EXPECT_EQ(info->dbl_gamma255, 200);
    // The third argument picks the n-th matching row. Only one row fits this request, so asking
    // for the second gives null.
    EXPECT_EQ(ZRKCreateIndexInfo(p, &colour, 2, mgr_, host_.callbacks().strcpy, host_.callbacks().atoi), nullptr);

    ZRK_HALFTONE_INFO mono = colour;
    mono.color_set_id = 0;
    // Still the first row, but colour set 0 switches to the monochrome columns: 31 from "mSMB-ID"
    // and 110 from "mDbg0".
    ZRKIndexInfo *m = ZRKCreateIndexInfo(p, &mono, 1, mgr_, host_.callbacks().strcpy, host_.callbacks().atoi);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sml_id, 31);
    EXPECT_EQ(m->dbl_gamma0, 110);

    // Selects the second row, whose "SMB-ID" of 33 is nonzero and is therefore used directly
    // instead of a colour or monochrome id.
    ZRK_HALFTONE_INFO photo{0, 3, 7, 1, 5, 1440, 720, 34, 0, 1, 0};
    ZRKIndexInfo *q = ZRKCreateIndexInfo(p, &photo, 1, mgr_, host_.callbacks().strcpy, host_.callbacks().atoi);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->sml_id, 33);
    EXPECT_EQ(q->sml2_id, 34);
    EXPECT_EQ(q->rate_id, -1);
    EXPECT_EQ(q->black_ink_code, 9);
    photo.color_set_id = 1; // the colour DocType names do not hold "MonoPhoto"
    EXPECT_EQ(ZRKGetMatchedPrintMode(p, &photo), 0);
    EXPECT_EQ(ZRKDeleteIndexInfo(q, mgr_), 0);
    EXPECT_EQ(ZRKDeleteIndexInfo(nullptr, mgr_), kZRKIndexNullInfo);
}

TEST_F(ZrkIndexResTest, SearchAndFieldAccessors)
{
    ZrkIndexTable t = Table();
    // The copy differs only in "CMM-ID", which is not a search key, so both rows match and 77
    // tells the second from the first.
    t.rows.push_back(t.rows[0]);
    t.rows.back()[0] = "77";
    ZRKIndexResParser *p = Parse(t);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKCountMatchedMode(p, 1, 2, 2, 0, 3, 720, 360, 2), 2);
    EXPECT_EQ(ZRKCountMatchedMode(nullptr, 1, 2, 2, 0, 3, 720, 360, 2), 0);
    ZRKIndexRowRef second = ZRKSearchPrintMode(p, 1, 2, 2, 0, 3, 720, 360, 2, 2);
    ASSERT_NE(second.row, nullptr);
    EXPECT_EQ(ZRKGetIndexData(second, host_.callbacks().atoi, kZRKIndexLutId), 77);
    // Asks for a third match where the table has at most two. The row is null, yet the requested
    // colour set 5 is still filled in; a match number of 0 or a null parser leaves it 0.
    ZRKIndexRowRef none = ZRKSearchPrintMode(p, 5, 2, 2, 0, 3, 720, 360, 2, 3);
    EXPECT_EQ(none.row, nullptr);
    EXPECT_EQ(none.color_set_id, 5);
    EXPECT_EQ(ZRKSearchPrintMode(p, 5, 2, 2, 0, 3, 720, 360, 2, 0).color_set_id, 0);
    EXPECT_EQ(ZRKSearchPrintMode(nullptr, 5, 2, 2, 0, 3, 720, 360, 2, 1).color_set_id, 0);
    EXPECT_EQ(ZRKGetIndexData(second, host_.callbacks().atoi, 8), -1);
    EXPECT_EQ(ZRKGetIndexData(none, host_.callbacks().atoi, 1), -1);
    char text[32] = "junk";
    ZRKGetIndexString(second, kZRKIndexInkSet, text, host_.callbacks().strcpy);
    EXPECT_STREQ(text, "12");
    // The buffer still holds "12" from the call before, so the empty result proves that a null row
    // overwrites the text.
    ZRKGetIndexString(none, kZRKIndexMicro, text, host_.callbacks().strcpy);
    EXPECT_STREQ(text, "");
}

TEST_F(ZrkIndexResTest, MediaNumbering)
{
    // A positive leading number gives the first name its number and is no name itself: with "3
    // Plain Photo", Plain is 3, Photo 4, and "3" is not found. Without one, counting starts at 0.
    // A leading 0 is taken as a name, so it gets 0 and Plain gets 1.
    const struct {
        std::vector<std::string> lines;
        std::string name;
        int32_t number;
    } cases[] = {
        {{"3 Plain Photo"}, "Plain", 3},
        {{"3 Plain Photo"}, "Photo", 4},
        {{"Plain Photo"}, "Plain", 0},
        {{"Plain Photo"}, "Photo", 1},
        {{"0 Plain"}, "Plain", 1},
        {{"0 Plain"}, "0", 0},
        {{"3 Plain Photo"}, "3", -1},
        {{"2 Plain Photo@", "Matte"}, "Matte", 4},  // continues as if on the same line
        {{"2 Plain Photo @", "Matte"}, "Matte", 5}, // the blank before "@" leaves an empty name
        {{"2 Plain@", "Photo@", "  Matte"}, "Matte", 4},
    };
    for (const auto &c : cases) {
        ZrkIndexTable t = Table();
        t.media_lines = c.lines;
        // Keeps only the row under test, then puts the name into its "media" cell.
        t.rows.resize(1);
        t.rows[0][11] = c.name;
        ZRKIndexResParser *p = Parse(t);
        ASSERT_NE(p, nullptr) << c.lines[0];
        EXPECT_EQ(p->rows[0].media, c.number) << c.lines[0] << " / " << c.name;
    }
}

TEST_F(ZrkIndexResTest, TextRulesAndColumnEdges)
{
    ZrkIndexTable t = Table();
    t.rows[0][8] = std::string(32, '7'); // an ink-set text of 32 characters is stored empty
    t.rows[0][9] = std::string(31, 'M');
    t.columns.erase(t.columns.begin() + 5); // no "bSMB-ID" column
    // Removes the matching cell from each row so that the later cells stay under their columns.
    // This must follow the edits to cells 8 and 9 above, which use the full column order.
    for (auto &r : t.rows) r.erase(r.begin() + 5);
    t.preamble = {"any text", "before the mark"};
    // Fifteen digits after the slashes are accepted. The longer mark below has the same value, 42,
    // so it is the digit count that gets it refused.
    t.mark = "//000000000000042";
    ZRKIndexResParser *p = Parse(t);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->rows[0].ink_set, "");
    EXPECT_EQ(std::string(p->rows[0].micro), std::string(31, 'M'));
    EXPECT_EQ(p->rows[0].bsml_id, -1);
    ZRK_HALFTONE_INFO colour{1, 2, 2, 0, 3, 720, 360, 2, 0, 1, 0};
    ZRKIndexInfo *info = ZRKCreateIndexInfo(p, &colour, 1, mgr_, host_.callbacks().strcpy, host_.callbacks().atoi);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->black_ink_code, 0); // host atoi of the empty text
    EXPECT_EQ(info->sml2_id, -1);

    t.mark = "//0000000000000042"; // a 16th digit
    EXPECT_EQ(Parse(t), nullptr);
}

TEST_F(ZrkIndexResTest, ZeroRowsParse)
{
    ZrkIndexTable t = Table();
    t.rows.clear();
    // A table without rows is valid: the parser exists, and searches in it match nothing.
    ZRKIndexResParser *p = Parse(t);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->row_count, 0);
    ZRK_HALFTONE_INFO colour{1, 2, 2, 0, 3, 720, 360, 2, 0, 1, 0};
    EXPECT_EQ(ZRKGetMatchedPrintMode(p, &colour), 0);
}

TEST_F(ZrkIndexResTest, RefusedTexts)
{
    auto text_of = [](ZrkIndexTable t) { return qrtest::WriteZrkIndexTable(t); };
    ZrkIndexTable lf = Table();
    lf.line_end = "\n";
    EXPECT_EQ(Parse(lf), nullptr);

    Bytes lone_cr = text_of(Table());
    lone_cr.insert(lone_cr.begin() + 5, '\r');
    EXPECT_EQ(Parse(lone_cr), nullptr);

    // Cuts the last two bytes, the line end after the final line.
    Bytes no_final_crlf = text_of(Table());
    no_final_crlf.erase(no_final_crlf.end() - 2, no_final_crlf.end());
    EXPECT_EQ(Parse(no_final_crlf), nullptr);

    ZrkIndexTable no_close = Table();
    no_close.close_mark = "end";
    EXPECT_EQ(Parse(no_close), nullptr);

    ZrkIndexTable no_mark = Table();
    no_mark.mark = "/1";
    no_mark.close_mark = "x";
    EXPECT_EQ(Parse(no_mark), nullptr);

    ZrkIndexTable long_row = Table();
    // The single cell of 1100 characters makes the row's line too long, although its number of
    // fields is unchanged.
    long_row.rows[0][9] = std::string(1100, 'x');
    EXPECT_EQ(Parse(long_row), nullptr);

    EXPECT_EQ(ZRKCreateIndexResParser(nullptr, 10, mgr_, host_.callbacks().strcmp, host_.callbacks().strcpy,
                                      host_.callbacks().atoi, host_.callbacks().strlen),
              nullptr);
}

TEST_F(ZrkIndexResTest, LimitsRecordTheirCodes)
{
    const struct {
        const char *what;
        void (*change)(ZrkIndexTable &);
        int32_t code;
    } cases[] = {
        {"lines", [](ZrkIndexTable &t) { t.preamble.assign(2049, "x"); }, kZRKIndexTooManyLines},
        {"header", [](ZrkIndexTable &t) { t.columns.resize(64, "extra"); }, kZRKIndexTooManyFields},
        {"halftone", [](ZrkIndexTable &t) { t.halftone_names.resize(64, "h"); }, kZRKIndexTooManyFields},
        {"row", [](ZrkIndexTable &t) { t.rows[0].resize(64, "1"); }, kZRKIndexTooManyFields},
        {"media",
         [](ZrkIndexTable &t) {
             t.media_lines = {std::string(), std::string()};
             // 128 names on each of two lines joined by "@" make 256, and the blank before "@"
             // adds an empty name, as in the media numbering cases.
             for (int i = 0; i < 128; ++i) t.media_lines[0] += "m ";
             t.media_lines[0] += "@";
             for (int i = 0; i < 128; ++i) t.media_lines[1] += "n ";
         },
         kZRKIndexTooManyMedia},
        {"doctype", [](ZrkIndexTable &t) { t.doc_mono.resize(36, "d"); }, kZRKIndexTooManyDocTypes},
    };
    for (const auto &c : cases) {
        // Needed in each round: the slot keeps the first error, so without this later cases would
        // read the code of the first one.
        ZRKSetErrorInfo(0);
        ZrkIndexTable t = Table();
        c.change(t);
        EXPECT_EQ(Parse(t), nullptr) << c.what;
        EXPECT_EQ(ZRKGetErrorInfo(nullptr), c.code) << c.what;
    }
    // One below each limit still parses.
    ZrkIndexTable ok = Table();
    ok.columns.resize(63, "extra");
    ok.doc_mono.resize(35, "d");
    // 2034 preamble lines, leaving room for the table's own lines under the line limit.
    ok.preamble.assign(2049 - 15, "x");
    ZRKSetErrorInfo(0);
    EXPECT_NE(Parse(ok), nullptr);
    EXPECT_EQ(ZRKGetErrorInfo(nullptr), 0);
}

TEST_F(ZrkIndexResTest, EveryTruncationIsRefusedOrParsedWithinBounds)
{
    const Bytes full = qrtest::WriteZrkIndexTable(Table());
    // Tries each shorter length from 0 up. Either outcome is accepted, since the point is that
    // parsing and deleting stay inside the exact-size copy.
    for (size_t n = 0; n < full.size(); ++n) {
        const Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        ZRKIndexResParser *p = Parse(cut);
        if (p != nullptr) ZRKDeleteIndexResParser(p, mgr_);
    }
    Bytes with_nul = full;
    with_nul[with_nul.size() / 2] = 0; // the text ends at a zero byte
    EXPECT_EQ(Parse(with_nul), nullptr);
}

} // namespace
