/*
 * Compares the text that the Dump functions build from print job records with literal strings, so
 * labels, blanks, tabs and line order are all part of what is checked. Records are filled by hand:
 * pointers that are only to be printed get made-up values, while texts and lists that are to be
 * read point at real arrays. The last test turns to the Log functions and takes its expected text
 * from the Dump functions, so it relies on the earlier tests for the format and itself checks only
 * titles, order and the file's contents.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "core/isv_log.h"
#include "core/record_dump.h"
#include "support/temp_log_dir.h"

using namespace qr;

namespace {

// Makes a pointer with a chosen value that belongs to no object. It may be given only to fields
// that a dump prints as a number; code that followed it would most likely crash the test, which is
// how an unwanted read shows up.
template <typename T>
T *fake(uintptr_t address)
{
    return reinterpret_cast<T *>(address);
}

// An address of a real object, as the log shows pointers.
std::string hexp(const void *p)
{
    char text[32];
    // The 0x is written out because the text of %p differs between C libraries, and %#jx would
    // print a null pointer as a bare 0. The cast to uintmax_t is what the j modifier requires.
    std::snprintf(text, sizeof text, "0x%jx", static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// Kept at namespace scope because fixed_print_record returns a record that still points here, and
// because the expected text needs the same address.
char sb_text[] = "SB text";

// Gives a record whose fields can be told apart in the dump. What is not assigned stays zero from
// the empty braces and yields the 0x0 and (null) lines, for example lpJobData and lpszHMM_File.
tagPRTSTRUCT3_12 fixed_print_record()
{
    tagPRTSTRUCT3_12 ps{};
    ps.version = 12;
    ps.src_format = 1;
    ps.prt_format = 9;
    ps.src_resolution = {360, 360};
    ps.prt_resolution = {720, 1440};
    ps.src_paper_size = {4320, 6120};
    ps.src_print_area = {4200, 6000};
    ps.src_print_area_ex = {4210, 6010};
    ps.src_margin = {60, -3};
    ps.media_type = 3;
    ps.bit_p_color = 2;
    ps.num_copy = 1;
    // The bits add up to c0901. Five are set but four labels are expected: MONO for 0x40000, L3
    // for 0x800, BRS for 0x100 and MW for 0x1. The slots run from the high bit down, and the first
    // one stays blank with 0x80000 set, so that bit shows only in the hex value.
    ps.mw_type = 0x1 | 0x100 | 0x800 | 0x40000 | 0x80000;
    // Adds up to 80800021. With 32 slots running from bit 31 down, these bits light DM, NJ, AC and
    // BR.
    ps.ex_option = 0x80000000u | 0x800000 | 0x20 | 0x1;
    ps.printer_ID = 7;
    ps.bin_ID = 530;
    ps.paper_ID = 256;
    ps.head_ID = 2;
    ps.lpRemoteCmd = fake<void>(0x1000);
    ps.lut_format = 9;
    ps.trim_left_margin = 5;
    // A real string, unlike the neighbouring pointers, because the dump shows this field twice: as
    // an address and as the text it points to.
    ps.lpSBString = sb_text;
    ps.lpMediaOpt = fake<tagMEDIAOPT_8>(0x2000);
    ps.out_tray_ID = 1;
    // Slots of this word cannot be counted as bits: 0x4 and 0x8 light PHOF and BINA, the first and
    // last of the final four, and leave the two between them blank. The top bit lights nothing and
    // is seen only in 8000000c.
    ps.ex_option2 = 0x80000000u | 0x4 | 0x8;
    ps.lpInkInfo_Tbl = fake<void>(0xabc0);
    ps.quality_type = 0x1f;
    return ps;
}

} // namespace

TEST(RecordDump, PrintParameters)
{
    // The line break inside the prt_format legend belongs to the output, while the places where
    // the literals are split do not. Addresses of real objects are spliced in through hexp since
    // they change from run to run.
    const std::string expected =
        "[PRTSTRUCT3]\n"
        "version(input) = 9\n"
        "version(Tolvi) = 12\n"
        "src_format (0:GRAY, 1:RGB, 2:BGR, 3:XRGB, 7:RGBX) = 1\n"
        "prt_format (0:MONO 1:CMYK 3:CMYKcm 4:CMYKcmDY 6:CMYKcmLk 7:CMYKRVCl 8:CMYKRV 9:CMYKcmLkLLk 10:CMYmkRVClpk \n"
        "             11:CMYKC2M2 12:CMYKROrCl 13:CMYKROr 14:CMYmkROrClpk 15:CMYKcmOrGr 16:CMYKcmLkLLkOrGr)        = "
        "9\n"
        "src_resolution = (360, 360)\n"
        "prt_resolution = (720, 1440)\n"
        "src_paper_size = (4320, 6120)\n"
        "src_print_area = (4200, 6000)\n"
        "src_print_area_ex = (4210, 6010)\n"
        "src_margin = (60, -3)\n"
        "media_type (QRDM_MEDIA) = 3\n"
        "bit_p_color = 2\n"
        "num_copy = 1\n"
        "mw_type ((__:MONO:____:____ ____:___:___:___  L3:___:________:BRS   ____:____:____:__  __:__:__:MW) = c0901\n"
        "ex_option (DM:__:__:__: __:__:__:__: NJ:__:__:__: __:__:__:__ __:__:__:__: __:__:__:__: __:__:AC:__: "
        "__:__:__:BR) = 80800021\n"
        "printer_ID = 7\n"
        "bin_ID = 530\n"
        "paper_ID = 256\n"
        "head_ID = 2, lpRemoteCmd = 0x1000, lut_format = 9, lpCutCmdData = 0x0\n"
        "trim_left_margin = 5\n"
        "lpSBString = " +
        hexp(sb_text) +
        ", lpSBString(string) = SB text\n"
        "lpMediaOpt = 0x2000\n"
        "lpJobData = 0x0\n"
        "lpTrimInfo = 0x0\n"
        "out_tray_ID = 1\n"
        "lpHeadInfo = 0x0\n"
        "ex_option2 (__:__:__:__: __:__:__:__: __:__:__:__: __:__:__:__ __:__:__:__: __:__:__:__: __:__:__:__: "
        "PHOF:____:____:BINA) = 8000000c\n"
        "lpszHMM_File = (null)\n"
        "lpBRSData = 0x0\n"
        "lpInkInfo_Tbl = 0xabc0\n"
        "lpCheckFunc  = 0x0\n"
        "lpIsv = 0x0\n"
        "quality_type = 0x1f\n"
        "\n";
    // The caller's version, 9, differs from the record's own, 12, so that exchanging the two
    // version lines would fail.
    EXPECT_EQ(DumpPRTSTRUCT3(9, fixed_print_record()), expected);
}

TEST(RecordDump, FlagSlotsOfEmptyAndFullWords)
{
    // Starts from the full record and changes only the three flag words. Searching for single
    // lines is enough here, as the rest of the text is compared in PrintParameters. Each searched
    // piece ends in a newline, so extra digits after the value would be noticed.
    tagPRTSTRUCT3_12 ps = fixed_print_record();
    ps.mw_type = 0;
    ps.ex_option = 0xFFFFFFFFu;
    ps.ex_option2 = 0x7FFFFFFFu; // every labelled bit; the unlabelled ones never show
    const std::string text = DumpPRTSTRUCT3(12, ps);
    // The hex value has a minimum width of four, hence three blanks of padding before the 0. A
    // longer value such as c0901 is printed whole.
    EXPECT_NE(text.find("mw_type ((__:____:____:____ ____:___:___:___  __:___:________:____  ____:____:____:__  "
                        "__:__:__:__) =    0\n"),
              std::string::npos);
    EXPECT_NE(text.find("ex_option (DM:NC:NL:FD: NP:BL:PL:FA: NJ:AD:SI:SL: TO:CB:ST:T4 BJ:TJ:US:DP: SP:TB:BS:FV: "
                        "FH:CL:AC:QR: PC:CP:PK:BR) = ffffffff\n"),
              std::string::npos);
    EXPECT_NE(text.find("ex_option2 (__:__:__:__: __:__:__:__: __:__:__:__: __:__:__:__ __:__:__:__: __:__:__:__: "
                        "__:__:__:__: PHOF:FMAT:BORM:BINA) = 7fffffff\n"),
              std::string::npos);
}

TEST(RecordDump, JobOptionsWithAndWithoutResourceList)
{
    char ht[] = "ht.dat";
    char rsc[] = "model.rsc";
    // Has to be a real array, because the dump reads element 0 and prints its text as well as the
    // address of the list.
    char *list[] = {rsc};
    tagOPTION opt{};
    opt.lpszHT_File = ht;
    opt.lppszRsc_File = list;
    opt.NumRsc = 1;
    opt.hParam = fake<void>(0x77);
    EXPECT_EQ(DumpTOLVIOPT(opt), "[TOLVIOPT]\n"
                                 "lpszHT_File = ht.dat\n"
                                 "lpszMW_File = (null)\n"
                                 "lppszRsc_File[0] = model.rsc\n"
                                 "lppszRsc_File = " +
                                     hexp(list) +
                                     "\n"
                                     "NumRsc = 1\n"
                                     "lpfuncSpool = 0x0\n"
                                     "hParam = 0x77\n");
    // A list that is empty by its count is not read; a null list prints as null.
    opt.NumRsc = 0;
    // The list still holds model.rsc at this point, so (null) can only come from the count having
    // been looked at before the element.
    EXPECT_NE(DumpTOLVIOPT(opt).find("lppszRsc_File[0] = (null)\n"), std::string::npos);
    opt.NumRsc = 1;
    // The opposite case: the count promises one entry but there is no list. Count and pointer
    // therefore both have to be tested before element 0 is read.
    opt.lppszRsc_File = nullptr;
    EXPECT_NE(DumpTOLVIOPT(opt).find("lppszRsc_File[0] = (null)\nlppszRsc_File = 0x0\n"), std::string::npos);
}

TEST(RecordDump, CutCommandNamesItsOption)
{
    struct Case {
        uint16_t option;
        const char *shown;
    };
    // Options 1 to 3 have names; 0 and 4 lie just outside on either side and must give empty
    // brackets, without the inner blanks that surround a name.
    const Case cases[] = {{1, "1( ONECUT )"}, {2, "2( TWOCUT )"}, {3, "3( PANORAMA )"}, {0, "0()"}, {4, "4()"}};
    for (const Case &c : cases) {
        tagCUTCMD cut{1, c.option, 12, -4};
        // The std::string has to come first in the sum, since two plain character pointers cannot
        // be added.
        EXPECT_EQ(DumpCUTCMD(cut),
                  std::string("[CUTCMD]\n version\t= 1\n cut_option\t= ") + c.shown + "\n top\t= 12\n bottom\t= -4\n");
    }
}

TEST(RecordDump, MediaOptions)
{
    tagMEDIAOPT_8 m{};
    m.version = 8;
    // Equals 1 + 16 + 1048576 = 1048593, and this field is printed in decimal. Its slots start
    // with the lowest bit, unlike mw_type and ex_option. DUTY is 0x1, VACUUM is 0x10 and
    // DUTY_MULTI is 0x100000, which is bit 20 although the list has fewer than 21 slots, so here
    // too a slot's place does not give its bit.
    m.field = 0x1 | 0x10 | 0x100000;
    m.duty = 90;
    m.feeding_offset = -2;
    m.path_delay_time = 3;
    m.paper_thickness = 4;
    m.vacuum_intensity = 5;
    m.cutting_adjustment = -6;
    m.page_delay_time = 7;
    m.platen_gap_mode = 8;
    m.feed_roller_type = 9;
    m.auto_dp_delay_time = 10;
    m.roll_tension_mode = 11;
    m.num_overprint = 12;
    m.auto_dp_doc_type = 13;
    m.page_margin = 14;
    m.top_margin = 15;
    m.eject_roller = 16;
    // Rising values make a skipped, repeated or reversed element visible, and starting at 1024
    // would also expose a value cut down to eight bits.
    for (int i = 0; i < 16; ++i) m.multi_duty[i] = 1024 + i;
    m.user_media_number = 17;
    EXPECT_EQ(DumpMEDIAOPT(2, m),
              "[MEDIAOPT]\n"
              " version(input)\t= 2\n"
              " version(Tolvi)\t= 8\n"
              " field\t= 1048593 (DUTY:_:_:_:VACUUM:_:_:_:_:_:_:_:_:_:_:_:_:DUTY_MULTI)\n"
              " duty\t= 90\n"
              " feeding_offset\t= -2\n"
              " path_delay_time\t= 3\n"
              " paper_thickness\t= 4\n"
              " vacuum_intensity\t= 5\n"
              " cutting_adjustment\t= -6\n"
              " page_delay_time\t= 7\n"
              " platen_gap_mode\t= 8\n"
              " feed_roller_type\t= 9\n"
              " auto_dp_delay_time\t= 10\n"
              " roll_tension_mode\t= 11\n"
              " num_overprint\t= 12\n"
              " auto_dp_doc_type\t= 13\n"
              " page_margin\t= 14\n"
              " top_margin\t= 15\n"
              " eject_roller\t= 16\n"
              " multi_duty[16]\t= {1024,1025,1026,1027,1028,1029,1030,1031,1032,1033,1034,1035,1036,1037,1038,1039}\n"
              " user_media_number\t= 17\n");
}

TEST(RecordDump, JobDataReadsTextsAndListsOnlyWithinTheirSizes)
{
    // Three bytes are given but the dump shows the first two. One-digit values are padded with a
    // blank, so 0x0a appears as "0x a".
    uint8_t inks[] = {0x0a, 0xbc, 0xff};
    // The dump always has eight places, but only three bytes are declared valid. The 9s behind
    // them are bait: the places past the count must show 0h, not 9h.
    uint8_t hdd[] = {1, 0x2f, 3, 9, 9, 9, 9, 9, 9};
    char owner[] = {'a', 'l', 'i', 'c', 'e', '-', 'x'}; // no terminator: the size bounds it
    char host[] = "host";
    char vender[] = "v";
    tagJOBDATA_6 j{};
    j.version = 6;
    j.lpInkSetData = inks;
    j.NumInkSetData = 3;
    j.lpszOwnerName = owner;
    j.OwnerNameSize = 5;
    j.lpszHostName = host;
    // A size of 0 with a real pointer gives an empty text. It must be neither "host" nor (null),
    // which is kept for a null pointer such as lpszDocName.
    j.HostNameSize = 0;
    j.HostNameType = -1;
    j.dwJobID = 0x1234;
    j.lpszVenderInfo = vender;
    // Larger than the two-byte array behind it, so the text has to end at the terminator. Together
    // with the owner name, which is cut to "alice" by its size of 5, this fixes the rule that a
    // text ends at its size or its terminator, whichever comes first. The size itself is printed
    // as given.
    j.VenderInfoSize = 40;
    j.lpHDDOption = hdd;
    j.NumHDDOption = 3;
    j.DisablePrinterErrorCheck = 1;
    EXPECT_EQ(DumpJOBDATA(4, j), "[JOBDATA]\n"
                                 " version(input)\t= 4\n"
                                 " version(Tolvi)\t= 6\n"
                                 " lpInkSetData\t= " +
                                     hexp(inks) +
                                     "\n"
                                     " NumInkSetData = 3\n"
                                     " InkSetData[0],InkSetData[1] = (0x a, 0xbc)\n"
                                     " lpszOwnerName\t= alice\n"
                                     " OwnerNameSize\t= 5\n"
                                     " lpszDocName\t= (null)\n"
                                     " DocNameSize\t= 0\n"
                                     " lpszHostName  = \n"
                                     " HostNameSize\t= 0\n"
                                     " HostNameType\t= -1\n"
                                     " dwJobID     \t= 0x00001234\n"
                                     " lpszVenderInfo= v\n"
                                     " VenderInfoSize= 40\n"
                                     " lpszOsVerInfo = (null)\n"
                                     " OsVerInfoSize = 0\n"
                                     " lpszMediaInfo = (null)\n"
                                     " MediaInfoSize = 0\n"
                                     " lpHDDOption = " +
                                     hexp(hdd) +
                                     "\n"
                                     " NumHDDOption = 3\n"
                                     " lpHDDOption[0]-[7] = ( 1h,2fh, 3h, 0h, 0h, 0h, 0h, 0h)\n"
                                     " DisablePrinterErrorCheck = 1\n");

    // One ink byte given; null option list: zeros.
    j.NumInkSetData = 1;
    // The ink array still has 0xbc in second place, so the zero expected there shows that the
    // count is obeyed. For the option list the count of 8 set next must not lead to a read through
    // the null pointer, yet it is still printed unchanged.
    j.lpHDDOption = nullptr;
    j.NumHDDOption = 8;
    const std::string text = DumpJOBDATA(6, j);
    EXPECT_NE(text.find(" InkSetData[0],InkSetData[1] = (0x a, 0x 0)\n"), std::string::npos);
    EXPECT_NE(
        text.find(" lpHDDOption = 0x0\n NumHDDOption = 8\n lpHDDOption[0]-[7] = ( 0h, 0h, 0h, 0h, 0h, 0h, 0h, 0h)\n"),
        std::string::npos);
}

TEST(RecordDump, TrimBrsAndMonochromePhotoRecords)
{
    // The second initializer, 0, has no line in the dump. The three pairs that follow are printed
    // in the order given, and the last one shows that negative offsets keep their sign.
    tagTRIMINFO trim{1, 0, {10, 20}, {30, 40}, {-5, 6}};
    EXPECT_EQ(DumpTRIMINFO(trim), "[TRIMINFO]\n version\t= 1\n src_t4base_parea = (10, 20)\n"
                                  " src_t4base_parea_ex = (30, 40)\n layout_offset = (-5, 6)\n");

    char brs_file[] = "brs.dat";
    char printer[] = "PRN";
    char directory[] = "/var/calib";
    tagBRSDATA brs{3, brs_file, nullptr, nullptr, fake<void>(0x4000), 128, nullptr, 0, printer, directory};
    EXPECT_EQ(DumpBRSDATA(brs), "[BRSDATA]\n version\t= 3\n lpszBRS_File = brs.dat\n lpszCalibFile = (null)\n"
                                " lpszCDG_File = (null)\n lpRasterCalibData = 0x4000\n nRasterCalibDataSize = 128\n"
                                " lpIMSCalibData = 0x0\n nIMSCalibDataSize = 0\n lpszPrinterName = PRN\n"
                                " lpszDirectoryPath = /var/calib\n");
    // Before version 3 the record ends before the name and directory: never read.
    brs.version = 2;
    // These addresses would most likely crash a dump that read them. The expected result is an
    // empty text, which sets a field that the record's version lacks apart from a null pointer,
    // shown as (null).
    brs.lpszPrinterName = fake<char>(0x10);
    brs.lpszDirectoryPath = fake<char>(0x20);
    EXPECT_NE(DumpBRSDATA(brs).find(" lpszPrinterName = \n lpszDirectoryPath = \n"), std::string::npos);

    MPHX_PARAMS mphx{1, 2, 3, 220, 4, 5, -6, 7, 8, 1};
    EXPECT_EQ(DumpMPHX_PARAMS(mphx), "[MPHX_PARAMS]\nversion\t= 1\ncircle_x, circle_y = ( 2 , 3 )\n"
                                     "mono_gamma\t= 220\nmono_brightness = 4\nmono_contrast = 5\n"
                                     "shadow_tonality = -6\nhighlight_tonality = 7\nmax_od = 8\n"
                                     "highlight_point = 1\n");
}

TEST(RecordDump, PageParameters)
{
    tagHTSTRUCT3_5 h{};
    h.version = 5;
    h.color_correction = 6;
    h.doRotation = 0;
    h.halftone_type = 2;
    h.brightness = -1;
    h.contrast = 2;
    h.saturation = 3;
    h.r_strength = 4;
    h.g_strength = 5;
    h.b_strength = 6;
    h.gamma = 220;
    h.OsCMM = 0;
    // Pointers in this record are shown as numbers and not followed. That includes lpMPHX_params,
    // whose target type has a dump of its own.
    h.lpCalibratePro = fake<void>(0x30);
    h.lpMPHX_params = fake<MPHX_PARAMS>(0x40);
    h.page_option = 0x2;
    h.remaining_pages = 3;
    EXPECT_EQ(DumpHTSTRUCT3(3, h), "[HTSTRUCT3]\nversion(input) = 3\nversion(Tolvi) = 5\n"
                                   "color_correction (0:P, 2:G, 4:NONE, 5:Q_P, 6:QRGB, 7:MPHX, 10:AT, 11:AT2) = 6\n"
                                   "doRotation = 0\n"
                                   "halftone_type (0:NONE, 1:DIFF, 2:CLUST, 3:DISPERS) = 2\n"
                                   "brightness = -1\ncontrast = 2\nsaturation = 3\n"
                                   "r_strength = 4\ng_strength = 5\nb_strength = 6\ngamma = 220\nOsCMM = 0\n"
                                   "lpID_Tbl = 0x0\nlpCalibratePro = 0x30\nlpIwf_Tbl = 0x0\n"
                                   "lpSMBidx_Tbl = 0x0\nlpSMBCalibrate_Tbl = 0x0\nlpMPHX_params= 0x40\n"
                                   "page_option (__:__:REMAINING_PAGES:________) =    2\n"
                                   "remaining_pages = 3\n");
    // Only one of the two labels is lit at a time. A blank slot has as many underscores as its
    // label has letters, 15 for REMAINING_PAGES and 8 for NEXTPAGE, so the line keeps its width
    // whichever bit is set.
    h.page_option = 0x1;
    EXPECT_NE(DumpHTSTRUCT3(5, h).find("page_option (__:__:_______________:NEXTPAGE) =    1\n"), std::string::npos);
}

TEST(RecordDump, BandWithAndWithoutExtras)
{
    tagRECT clip{-4, 0, 9000, 2};
    tagRECT band{0, 10, 4800, 12};
    tagBANDBMP in{14400, fake<uint8_t>(0x5000)};
    // Only the address of this structure is expected in the text. Its Bits value, 0x6000, appears
    // nowhere, in contrast to the input bitmap, whose fields are printed.
    tagBANDBMP at{4800, fake<uint8_t>(0x6000)};
    EXPECT_EQ(DumpBandOut(&clip, &in, &at, &band, nullptr),
              "lpClipRect (left, top), (right, bottom) = (-4, 0), (9000, 2)\n"
              "inBMP.WidthBytes = 14400\n"
              "inBMP.Bits = 0x5000\n"
              "atBMP\t\t= " +
                  hexp(&at) +
                  "\n"
                  "lpBandRect (left, top), (right, bottom) = (0, 10), (4800, 12)\n"
                  "lpOsDep = 0x0\n");

    // The first four values are printed and the last two are not. The atBMP line is missing
    // altogether in this call, while the call with all arguments null prints it as 0x0, so a null
    // atBMP alone does not remove the line.
    tagOSDEP3 osdep{3, 64, 20, 1024, 0, 0};
    EXPECT_EQ(DumpBandOut(&clip, &in, nullptr, &band, &osdep),
              "lpClipRect (left, top), (right, bottom) = (-4, 0), (9000, 2)\n"
              "inBMP.WidthBytes = 14400\n"
              "inBMP.Bits = 0x5000\n"
              "lpBandRect (left, top), (right, bottom) = (0, 10), (4800, 12)\n"
              "lpOsDep = " +
                  hexp(&osdep) +
                  "\n"
                  "lpOsdep->wBandNum = 3  not use \n"
                  "lpOsdep->wCMD = 64 not use \n"
                  "lpOsdep->dwSize = 20 not use \n"
                  "lpOsdep->ImageFrameSize = 1024\n");

    // Missing rectangles and bitmap are shown, not read.
    EXPECT_EQ(DumpBandOut(nullptr, nullptr, nullptr, nullptr, nullptr),
              "lpClipRect (left, top), (right, bottom) = (null)\n"
              "inBMP.WidthBytes = (null)\n"
              "inBMP.Bits = (null)\n"
              "atBMP\t\t= 0x0\n"
              "lpBandRect (left, top), (right, bottom) = (null)\n"
              "lpOsDep = 0x0\n");
}

TEST(RecordDump, PageEnd)
{
    tagTPINFOSTRUCT tp{1, 1};
    EXPECT_EQ(DumpTPINFO(tp), "[TPINFOSTRUCT]\nversion(structure version) = 1\nbAbort = 1\n");
}

TEST(RecordDump, EachDumpIsOneMessageUnderItsTitle)
{
    // Declared before the inner block so that the log is closed and destroyed before the directory
    // object goes away.
    qrtest::TempLogDir tmp;
    const tagPRTSTRUCT3_12 ps = fixed_print_record();
    tagOPTION opt{};
    tagCUTCMD cut{1, 2, 0, 0};
    tagMEDIAOPT_8 media{};
    tagJOBDATA_6 job{};
    tagTRIMINFO trim{};
    tagBRSDATA brs{};
    tagHTSTRUCT3_5 hs{};
    MPHX_PARAMS mphx{};
    tagRECT rect{};
    tagBANDBMP bmp{};
    tagTPINFOSTRUCT tp{1, 0};

    std::string path;
    std::string expected;
    {
        CISVLog log;
        path = log.Path();
        // Takes whatever the new log already contains as the starting text, so the test does not
        // depend on the lines written when a log is opened.
        expected = qrtest::read_file(path);
        struct Entry {
            const char *title;
            std::function<void()> log_it;
            std::string text;
        };
        // The expected texts are built here, before anything is logged, while the lambdas run
        // later in the loop. They capture by reference, which works because the records live in
        // the enclosing scope.
        const Entry entries[] = {
            {"ZEPHAPI2::PRTSTRUCT3", [&] { LogPRTSTRUCT3(log, 11, &ps); }, DumpPRTSTRUCT3(11, ps)},
            {"ZEPHAPI2::TOLVIOPT", [&] { LogTOLVIOPT(log, &opt); }, DumpTOLVIOPT(opt)},
            {"ZEPHAPI2::CUTCMD", [&] { LogCUTCMD(log, &cut); }, DumpCUTCMD(cut)},
            {"ZEPHAPI2::MEDIAOPT", [&] { LogMEDIAOPT(log, 8, &media); }, DumpMEDIAOPT(8, media)},
            {"ZEPHAPI2::JOBDATA", [&] { LogJOBDATA(log, 6, &job); }, DumpJOBDATA(6, job)},
            {"ZEPHAPI2::TRIMINFO", [&] { LogTRIMINFO(log, &trim); }, DumpTRIMINFO(trim)},
            {"ZEPHAPI2::BRSDATA", [&] { LogBRSDATA(log, &brs); }, DumpBRSDATA(brs)},
            {"ZEPHAPI2::HTSTRUCT3", [&] { LogHTSTRUCT3(log, 5, &hs); }, DumpHTSTRUCT3(5, hs)},
            {"ZEPHAPI2::MPHX_PARAMS", [&] { LogMPHX_PARAMS(log, &mphx); }, DumpMPHX_PARAMS(mphx)},
            {"ZEPHAPI2::BandOut()", [&] { LogBandOut(log, &rect, &bmp, nullptr, &rect, nullptr); },
             DumpBandOut(&rect, &bmp, nullptr, &rect, nullptr)},
            {"ZEPHAPI2::TerminatePageEx()", [&] { LogTPINFO(log, &tp); }, DumpTPINFO(tp)},
        };
        for (const Entry &e : entries) {
            e.log_it();
            // The expected text grows with each entry and the whole file is compared every time.
            // This demands that a message is readable in the file as soon as the call returns,
            // that earlier messages stay untouched, and that nothing stands between header and
            // text or after it.
            expected += qrtest::log_header(e.title) + e.text;
            EXPECT_EQ(qrtest::read_file(path), expected) << e.title;
        }
        // A null record writes nothing.
        LogPRTSTRUCT3(log, 1, nullptr);
        LogJOBDATA(log, 1, nullptr);
        // Nothing was added to the expected text, so even a header without a body would fail here.
        EXPECT_EQ(qrtest::read_file(path), expected);
    }
}
