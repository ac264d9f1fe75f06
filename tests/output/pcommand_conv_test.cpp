// Every builder against the printer's command tables. Each expectation is written the way the
// tables write it: hex pairs and "quoted ASCII".
#include "output/pcommand_conv.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/stream_decoder.h"
#include "tests/support/wire_text.h"

namespace {

using C = CPCommandConv;
using qrtest::Bytes;
using qrtest::wire;
using Out = CPCommandConv::Out;

// The same build call runs three times per row against buffers of different sizes, so it must give
// the same bytes each time and keep no state between calls.
struct Case {
    const char *name;
    // Returns the number of bytes written, or 0 for a refused command. Each lambda fixes the
    // builder's own arguments and leaves just the output buffer open.
    std::function<uint32_t(Out)> build;
    // Its decoded size is also the count the builder must return, and it sets the sizes of the
    // second and third buffers. A row may not be empty, because size() - 1 would wrap around to a
    // huge value.
    const char *expected;
};

// Nine different values, none of them zero, so a dropped or swapped byte changes the result and
// copied bytes stand apart from zero padding. Nine is the full body of SetDataProcSetting; other
// rows take a shorter prefix.
const unsigned char kNine[9] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99};
// Holds no terminating zero, so a builder has to go by the length it is given. JobStart with
// length 3 adds the closing 00 itself, and its count field reads 05 00: one leading 00, three
// letters, one closing 00.
const unsigned char kText[] = {'D', 'o', 'c'};

// Byte order differs between rows and has to be read off each one. SetPageLength sends 8000
// (0x1F40) low byte first as 40 1F, while SetTimeStamp sends the year 2026 (0x07EA) high byte
// first as 07 EA, and GS_SetInkDuty sends 1024 as 00 00 04 00. Some builders keep just the low
// byte of a wider argument: SelectDotsize turns 0x1234 into 34.
const std::vector<Case> &cases()
{
    // Several bodies are computed. SetUnitEx sends base / a twice, base / b once and then the
    // base: 720 x 360 has base 1440 (A0 05), giving 02 02 04, and 5760 x 720 has base 5760 (80
    // 16), giving 01 01 08. SetImageResolution puts the base first and each quotient once.
    // SetAdjustFeed adds its last argument to its first in one byte, so 1 + 2 gives 03 and 0xFF +
    // 2 wraps to 01. GS_SetPrintAreaY sends start and end, not start and size: -42 + 3800 gives
    // 3758.
    static const std::vector<Case> table = {
        // Plain escape sequences and control bytes.
        {"ResetPrinter", [](Out o) { return C::ResetPrinter(o); }, "1B 40"},
        {"SelectUnidir", [](Out o) { return C::SelectUnidir(o, 1); }, "1B 55 01"},
        {"SelectBin", [](Out o) { return C::SelectBin(o, 0x43); }, "1B 19 43"},
        {"SelectColor", [](Out o) { return C::SelectColor(o, 4); }, "1B 72 04"},
        {"SetLineAdvanceAmount", [](Out o) { return C::SetLineAdvanceAmount(o, 60); }, "1B 2B 3C"},
        {"SetAbsHPos", [](Out o) { return C::SetAbsHPos(o, 0x1234); }, "1B 24 34 12"},
        {"SetRelHPos", [](Out o) { return C::SetRelHPos(o, 0xABCD); }, "1B 5C CD AB"},
        {"ForcePrint", [](Out o) { return C::ForcePrint(o); }, "1B 06"},
        {"PrintRasterGraphics", [](Out o) { return C::PrintRasterGraphics(o, 1, 2, 3, 4, 0x0506); },
         "1B 2E 01 02 03 04 06 05"},
        {"CarriageReturn", [](Out o) { return C::CarriageReturn(o); }, "0D"},
        {"LineFeed", [](Out o) { return C::LineFeed(o); }, "0A"},
        {"FormFeed", [](Out o) { return C::FormFeed(o); }, "0C"},
        {"SendESC", [](Out o) { return C::SendESC(o); }, "1B"},
        {"SendBlank", [](Out o) { return C::SendBlank(o, 3); }, "00 00 00"},

        // Parenthesised commands.
        {"SetUnit", [](Out o) { return C::SetUnit(o, 10); }, "1B 28 55 01 00 0A"},
        {"SetUnitEx 720x360", [](Out o) { return C::SetUnitEx(o, 720, 360); }, "1B 28 55 05 00 02 02 04 A0 05"},
        {"SetUnitEx 1440x1440", [](Out o) { return C::SetUnitEx(o, 1440, 1440); }, "1B 28 55 05 00 01 01 01 A0 05"},
        {"SetUnitEx 5760x720", [](Out o) { return C::SetUnitEx(o, 5760, 720); }, "1B 28 55 05 00 01 01 08 80 16"},
        {"SetUnitEx 1200x1200", [](Out o) { return C::SetUnitEx(o, 1200, 1200); }, "1B 28 55 05 00 01 01 01 B0 04"},
        {"SetUnitEx 720x720", [](Out o) { return C::SetUnitEx(o, 720, 720); }, "1B 28 55 05 00 02 02 02 A0 05"},
        {"SetUnitEx 360x360", [](Out o) { return C::SetUnitEx(o, 360, 360); }, "1B 28 55 05 00 04 04 04 A0 05"},
        // b above 1440 takes the larger; a above 1440 alone takes a.
        {"SetUnitEx 720x2880", [](Out o) { return C::SetUnitEx(o, 720, 2880); }, "1B 28 55 05 00 04 04 01 40 0B"},
        {"SetUnitEx 2880x720", [](Out o) { return C::SetUnitEx(o, 2880, 720); }, "1B 28 55 05 00 01 01 04 40 0B"},
        {"SetDataProcSetting 9", [](Out o) { return C::SetDataProcSetting(o, kNine, 9); },
         "1B 28 41 09 00 11 22 33 44 55 66 77 88 99"},
        {"SetDataProcSetting 4", [](Out o) { return C::SetDataProcSetting(o, kNine, 4); },
         "1B 28 41 09 00 11 22 33 44 00 00 00 00 00"},
        // Nothing to copy: no pointer is needed (and none is touched).
        {"SetDataProcSetting none", [](Out o) { return C::SetDataProcSetting(o, nullptr, 0); },
         "1B 28 41 09 00 00 00 00 00 00 00 00 00 00"},
        {"SelectPrinterMW", [](Out o) { return C::SelectPrinterMW(o, 0x12); }, "1B 28 69 01 00 12"},
        {"SelectPrinterMWEx", [](Out o) { return C::SelectPrinterMWEx(o, 1, 2, 3); }, "1B 28 69 03 00 01 02 03"},
        {"SelectDotsize", [](Out o) { return C::SelectDotsize(o, 0x1234); }, "1B 28 65 02 00 00 34"},
        {"SelectDotsizeEx", [](Out o) { return C::SelectDotsizeEx(o, 0x1234); }, "1B 28 65 02 00 00 34"},
        {"SelectMonoMode", [](Out o) { return C::SelectMonoMode(o, 0x0102); }, "1B 28 4B 02 00 00 02"},
        {"SelectBlackPrintMode", [](Out o) { return C::SelectBlackPrintMode(o, 1); }, "1B 28 4B 02 00 01 01"},
        {"SelectDriverColorSetting", [](Out o) { return C::SelectDriverColorSetting(o, 7); }, "1B 28 4B 02 00 02 07"},
        {"SetPageLength", [](Out o) { return C::SetPageLength(o, 8000); }, "1B 28 43 02 00 40 1F"},
        {"SetPageLengthEx", [](Out o) { return C::SetPageLengthEx(o, 8000); }, "1B 28 43 04 00 40 1F 00 00"},
        {"SetPageFormat", [](Out o) { return C::SetPageFormat(o, 74, 7720); }, "1B 28 63 04 00 4A 00 28 1E"},
        {"SetPageFormatEx", [](Out o) { return C::SetPageFormatEx(o, 74, 7720); },
         "1B 28 63 08 00 4A 00 00 00 28 1E 00 00"},
        {"SetPaperDimension", [](Out o) { return C::SetPaperDimension(o, 0x01020304, 0x0A0B0C0D); },
         "1B 28 53 08 00 04 03 02 01 0D 0C 0B 0A"},
        {"SetRelFineHPos", [](Out o) { return C::SetRelFineHPos(o, 0x0102); }, "1B 28 5C 04 00 A0 05 02 01"},
        {"SetAbsVPos", [](Out o) { return C::SetAbsVPos(o, 0x0102); }, "1B 28 56 02 00 02 01"},
        {"SetRelVPos", [](Out o) { return C::SetRelVPos(o, 0x0102); }, "1B 28 76 02 00 02 01"},
        {"SetRelVPosV2", [](Out o) { return C::SetRelVPosV2(o, 74565); }, "1B 28 76 04 00 45 23 01 00"},
        {"SetRelVPosV3", [](Out o) { return C::SetRelVPosV3(o, 74565); }, "1B 28 76 05 00 45 23 01 00 01"},
        {"SelectColorLt", [](Out o) { return C::SelectColorLt(o, 0x0201); }, "1B 28 72 02 00 01 02"},
        {"SetGraphicsMode", [](Out o) { return C::SetGraphicsMode(o); }, "1B 28 47 01 00 01"},
        {"SelectPrintSpeed", [](Out o) { return C::SelectPrintSpeed(o, 2); }, "1B 28 73 01 00 02"},
        {"SetImageResolution 720x360", [](Out o) { return C::SetImageResolution(o, 720, 360); },
         "1B 28 44 04 00 A0 05 02 04"},
        {"SetImageResolution 1200x600", [](Out o) { return C::SetImageResolution(o, 1200, 600); },
         "1B 28 44 04 00 B0 04 01 02"},
        {"SetImageResolution 2880x720", [](Out o) { return C::SetImageResolution(o, 2880, 720); },
         "1B 28 44 04 00 40 0B 01 04"},
        {"SetImageResolution 300x600", [](Out o) { return C::SetImageResolution(o, 300, 600); },
         "1B 28 44 04 00 58 02 02 01"},
        {"SetImageResolution 360x2880", [](Out o) { return C::SetImageResolution(o, 360, 2880); },
         "1B 28 44 04 00 40 0B 08 01"},
        {"SetNextPage", [](Out o) { return C::SetNextPage(o, 0xFF); }, "1B 28 6A 01 00 FF"},
        {"SetOverprint", [](Out o) { return C::SetOverprint(o, 3); }, "1B 28 45 02 00 00 03"},

        // Mode switches.
        {"StartRemote", [](Out o) { return C::StartRemote(o); }, "1B 28 52 08 00 00 \"REMOTE1\""},
        {"EndRemote", [](Out o) { return C::EndRemote(o); }, "1B 00 00 00"},
        {"SendD4OffMode", [](Out o) { return C::SendD4OffMode(o); },
         "00 00 00 1B 01 \"@QJL 1284.4\" 0A \"@QJL\" 20 20 20 20 20 0A"},
        {"StartPRCL3Mode", [](Out o) { return C::StartPRCL3Mode(o); }, "1B 28 52 03 00 00 \"L3\""},
        {"EndPRCL3Mode", [](Out o) { return C::EndPRCL3Mode(o); }, "1B 40"},
        {"StartPGCLMode", [](Out o) { return C::StartPGCLMode(o); }, "1B 28 52 05 00 00 \"PAGE\""},
        {"EndPGCLMode", [](Out o) { return C::EndPGCLMode(o); }, "1B 01"},

        // Remote-mode commands.
        {"LoadDefault", [](Out o) { return C::LoadDefault(o); }, "\"LD\" 00 00"},
        {"SetMechSeq", [](Out o) { return C::SetMechSeq(o, 5); }, "\"SN\" 03 00 00 00 05"},
        {"SetGapSeq", [](Out o) { return C::SetGapSeq(o, 6); }, "\"SN\" 03 00 00 01 06"},
        {"SelectMechSeq", [](Out o) { return C::SelectMechSeq(o, 0x82, 0x8D); }, "\"SN\" 03 00 00 82 8D"},
        {"SelectMechSeq_04H", [](Out o) { return C::SelectMechSeq_04H(o, 4, 3, kNine); },
         "\"SN\" 05 00 00 04 11 22 33"},
        {"SelectMechSeq_04H empty", [](Out o) { return C::SelectMechSeq_04H(o, 4, 0, nullptr); }, "\"SN\" 02 00 00 04"},
        {"SelectMechSeq_04HVer3", [](Out o) { return C::SelectMechSeq_04HVer3(o); }, "\"SN\" 01 00 00"},
        {"SetAdjustFeed", [](Out o) { return C::SetAdjustFeed(o, 1, 0x0203, 0x0405, 2); },
         "\"AF\" 06 00 00 03 03 02 05 04"},
        {"SetAdjustFeed sum wraps", [](Out o) { return C::SetAdjustFeed(o, 0xFF, 0, 0, 2); },
         "\"AF\" 06 00 00 01 00 00 00 00"},
        {"SetAdjustFeedEx", [](Out o) { return C::SetAdjustFeedEx(o, 1, 2, 0x0304, 0x0506, 3, 4); },
         "\"AF\" 07 00 00 04 06 04 03 06 05"},
        {"SelectPRCL2", [](Out o) { return C::SelectPRCL2(o); }, "\"PM\" 02 00 00 00"},
        {"SetCompKMode", [](Out o) { return C::SetCompKMode(o, 1); }, "\"CB\" 02 00 00 01"},
        {"SetFeedMode", [](Out o) { return C::SetFeedMode(o, 2); }, "\"PI\" 02 00 00 02"},
        {"SetNoSmearMode", [](Out o) { return C::SetNoSmearMode(o, 3); }, "\"NS\" 02 00 00 03"},
        {"SetBannerMode", [](Out o) { return C::SetBannerMode(o, 2); }, "\"EX\" 06 00 00 00 00 00 05 02"},
        {"SetTrimBannerMode", [](Out o) { return C::SetTrimBannerMode(o, 176, 255); }, "\"FP\" 03 00 00 B0 FF"},
        {"SetAutoTearOffMode", [](Out o) { return C::SetAutoTearOffMode(o, 1); }, "\"TO\" 02 00 00 01"},
        {"SetPaperChkMode", [](Out o) { return C::SetPaperChkMode(o, 1); }, "\"PC\" 02 00 00 01"},
        {"SetMedia", [](Out o) { return C::SetMedia(o, 9); }, "\"MT\" 03 00 00 00 09"},
        {"SetPaperSize", [](Out o) { return C::SetPaperSize(o, 1, 2, 0x0304, 0x0506); },
         "\"MS\" 08 00 00 00 01 02 04 03 06 05"},
        {"SetPaperPathMode", [](Out o) { return C::SetPaperPathMode(o, 0xFF, 0xFF); }, "\"PP\" 03 00 00 FF FF"},
        {"SetSimmCopyMode", [](Out o) { return C::SetSimmCopyMode(o); }, "\"CS\" 02 00 00 00"},
        {"EndSimmCopyMode", [](Out o) { return C::EndSimmCopyMode(o); }, "\"CE\" 01 00 00"},
        {"SetCopyNum", [](Out o) { return C::SetCopyNum(o, 0x0102); }, "\"CG\" 03 00 00 02 01"},
        {"SetInkRest", [](Out o) { return C::SetInkRest(o, 3); }, "\"IR\" 02 00 00 03"},
        {"JobStart", [](Out o) { return C::JobStart(o, kText, 3); }, "\"JS\" 05 00 00 \"Doc\" 00"},
        {"JobStart empty", [](Out o) { return C::JobStart(o, nullptr, 0); }, "\"JS\" 02 00 00 00"},
        {"JobUserName", [](Out o) { return C::JobUserName(o, kText, 3); }, "\"JU\" 04 00 00 \"Doc\""},
        {"JobHostName", [](Out o) { return C::JobHostName(o, kText, 3, 1, 0x01020304); },
         "\"JH\" 09 00 00 01 04 03 02 01 \"Doc\""},
        {"SetHDdata", [](Out o) { return C::SetHDdata(o, kText, 3, 2); }, "\"HD\" 05 00 00 02 \"Doc\""},
        {"JobEnd", [](Out o) { return C::JobEnd(o); }, "\"JE\" 01 00 00"},
        {"SetJXCommand", [](Out o) { return C::SetJXCommand(o, 3, kNine); }, "\"JX\" 05 00 00 00 11 22 33"},
        {"SetJXCommand empty", [](Out o) { return C::SetJXCommand(o, 0, nullptr); }, "\"JX\" 02 00 00 00"},
        {"SetParaInOut", [](Out o) { return C::SetParaInOut(o, 1); }, "\"PN\" 02 00 00 01"},
        {"SetDuplex", [](Out o) { return C::SetDuplex(o, 2); }, "\"DP\" 02 00 00 02"},
        {"SetTimeStamp", [](Out o) { return C::SetTimeStamp(o, 2026, 12, 13, 22, 5, 9); },
         "\"TI\" 08 00 00 07 EA 0C 0D 16 05 09"},
        {"SetDataNum", [](Out o) { return C::SetDataNum(o, 0x0102, 0x0304); }, "\"DN\" 05 00 00 02 01 04 03"},
        {"SetCutPos", [](Out o) { return C::SetCutPos(o, 0, 1, 2, 0x01020304); },
         "\"CO\" 08 00 00 00 01 02 04 03 02 01"},
        {"SetPrintingModeCustom 8", [](Out o) { return C::SetPrintingModeCustom(o, 8, kNine); },
         "\"EX\" 0D 00 00 00 00 00 1A 11 22 33 44 55 66 77 88"},
        {"SetPrintingModeCustom 3", [](Out o) { return C::SetPrintingModeCustom(o, 3, kNine); },
         "\"EX\" 0D 00 00 00 00 00 1A 11 22 33 00 00 00 00 00"},
        {"SetPrintingModeCustom none", [](Out o) { return C::SetPrintingModeCustom(o, 0, nullptr); },
         "\"EX\" 0D 00 00 00 00 00 1A 00 00 00 00 00 00 00 00"},
        {"SetOutTray", [](Out o) { return C::SetOutTray(o, 4); }, "\"EX\" 06 00 00 00 00 00 17 04"},
        {"SetMediaPaperID", [](Out o) { return C::SetMediaPaperID(o, 252, 7); }, "\"MI\" 04 00 00 01 FC 07"},
        {"SetUserSetting", [](Out o) { return C::SetUserSetting(o, 2, 1); }, "\"US\" 03 00 00 02 01"},
        {"SetNozzleCheck", [](Out o) { return C::SetNozzleCheck(o, 1); }, "\"NC\" 02 00 00 01"},
        {"SetFineMode", [](Out o) { return C::SetFineMode(o, 1); }, "\"FM\" 02 00 00 01"},
        {"SetIracRscComHeader", [](Out o) { return C::SetIracRscComHeader(o, 0); }, "\"EX\" 06 00 00 00 00 00 37 00"},
        {"SetInk", [](Out o) { return C::SetInk(o, 5); }, "\"IK\" 02 00 00 05"},
        {"SetCutLineMode", [](Out o) { return C::SetCutLineMode(o, 1); }, "\"EX\" 06 00 00 00 00 00 14 01"},
        {"SetAutCutMode", [](Out o) { return C::SetAutCutMode(o, 0x41); }, "\"AC\" 02 00 00 41"},
        {"SetPaperThick", [](Out o) { return C::SetPaperThick(o, 15); }, "\"PH\" 02 00 00 0F"},
        {"SetPaperThick2", [](Out o) { return C::SetPaperThick2(o, 0xFA, 0); }, "\"PH\" 03 00 00 FA 00"},
        {"SetDryTime", [](Out o) { return C::SetDryTime(o, 64, 0x0102); }, "\"DR\" 04 00 00 40 02 01"},
        {"SetUserMediaNumber", [](Out o) { return C::SetUserMediaNumber(o, 3, 4); },
         "\"EX\" 07 00 00 00 00 00 1C 03 04"},
        {"SetImageType", [](Out o) { return C::SetImageType(o, 0, 0xFF); }, "\"EX\" 07 00 00 00 00 00 4D 00 FF"},

        // Page-printer commands with raw values.
        {"GS_SetMW", [](Out o) { return C::GS_SetMW(o, 1, 2); }, "1D \"2mw{E\" 01 02"},
        {"GS_SetPrintDir 0", [](Out o) { return C::GS_SetPrintDir(o, 0); }, "1D \"1di{E\" 01"},
        {"GS_SetPrintDir 5", [](Out o) { return C::GS_SetPrintDir(o, 5); }, "1D \"1di{E\" 00"},
        {"GS_SetDotSize", [](Out o) { return C::GS_SetDotSize(o, 3); }, "1D \"1ds{E\" 03"},
        {"GS_SetInkDuty", [](Out o) { return C::GS_SetInkDuty(o, 1024); }, "1D \"4inkd{E\" 00 00 04 00"},
        {"GS_SetColorOption", [](Out o) { return C::GS_SetColorOption(o, 1, 2, 3, 0x104, -1, 6); },
         "1D \"7;0;2;3cam{E\" 0A 01 02 03 04 FF 06"},

        // Page-printer commands in text form.
        {"GS_SetGamma 150", [](Out o) { return C::GS_SetGamma(o, 150); }, "1D \"0;2;1.5cigE\""},
        {"GS_SetGamma 180", [](Out o) { return C::GS_SetGamma(o, 180); }, "1D \"0;2;1.8cigE\""},
        {"GS_SetGamma 220", [](Out o) { return C::GS_SetGamma(o, 220); }, "1D \"0;2;2.2cigE\""},
        {"GS_SetLogBandMode", [](Out o) { return C::GS_SetLogBandMode(o); }, "1D \"1lbmI\""},
        {"GS_SetLogBandPrnDir", [](Out o) { return C::GS_SetLogBandPrnDir(o); }, "1D \"0lbdI\""},
        {"GS_SetColor 1", [](Out o) { return C::GS_SetColor(o, 1); }, "1D \"2pcsO\""},
        {"GS_SetColor 0", [](Out o) { return C::GS_SetColor(o, 0); }, "1D \"1;1pcsO\""},
        {"GS_SetPaperSize", [](Out o) { return C::GS_SetPaperSize(o, 4000, 5000); }, "1D \"-1;4000;5000psE\""},
        {"GS_SetPrintAreaY", [](Out o) { return C::GS_SetPrintAreaY(o, -42, 3800); }, "1D \"-42;3758gsyE\""},
        {"GS_SetPrintAreaX", [](Out o) { return C::GS_SetPrintAreaX(o, 92, 2800); }, "1D \"92;2892gsxE\""},
        {"GS_SetPrintRes", [](Out o) { return C::GS_SetPrintRes(o, 720, 720); }, "1D \"720;720prE\""},
        {"GS_SetRenderRes", [](Out o) { return C::GS_SetRenderRes(o, 360, 360); }, "1D \"360;360reE\""},
        {"GS_SetMinUnit 360", [](Out o) { return C::GS_SetMinUnit(o, 360); }, "1D \"0;.20muE\""},
        {"GS_SetMinUnit 720", [](Out o) { return C::GS_SetMinUnit(o, 720); }, "1D \"0;.10muE\""},
        {"GS_SetMinUnit 1440", [](Out o) { return C::GS_SetMinUnit(o, 1440); }, "1D \"0;.05muE\""},
        {"GS_SetMemoryMode", [](Out o) { return C::GS_SetMemoryMode(o); }, "1D \"1;10;3mmE\""},
        {"GS_HardReset", [](Out o) { return C::GS_HardReset(o); }, "1D \"rhE\""},
        {"GS_SetDriverPageMode", [](Out o) { return C::GS_SetDriverPageMode(o); }, "1D \"10pmE\""},
    };
    return table;
}

// A filler that occurs in none of the expected rows and is not zero, so a stray write, even of a
// 00 padding byte, shows up as a change.
constexpr uint8_t kFill = 0xA5;

// Each builder writes exactly its table bytes into the command buffer, touches nothing after them,
// still fits a buffer of exactly its size and refuses one byte less without writing anything.
TEST(PCommandConv, EveryBuilderMatchesItsWireTable)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const Bytes expected = wire(c.expected);
        // Far larger than needed here: the longest row, SendD4OffMode, comes to 27 bytes. The
        // spare room is what makes the byte after the command readable below.
        std::array<uint8_t, 512> buffer;
        buffer.fill(kFill);
        const uint32_t n = c.build(buffer);
        // Has to be ASSERT: the count is used below as a length and as an index into the buffer,
        // so a mismatch must stop the test before those reads. The remaining rows are then not
        // run.
        ASSERT_EQ(expected.size(), n);
        EXPECT_EQ(qrtest::to_hex(expected), qrtest::to_hex(buffer.data(), n));
        // A builder that adds a terminator or rounds its length up would change this byte, the
        // first one behind the command.
        EXPECT_EQ(kFill, buffer[n]);

        // The capacity now equals the command length, so a bounds check written as "less than"
        // instead of "less than or equal" would refuse here and return 0.
        std::vector<uint8_t> exact(expected.size(), kFill);
        EXPECT_EQ(n, c.build(exact));
        EXPECT_EQ(expected, exact);

        // For one-byte commands such as CarriageReturn this is an empty buffer, so the builder
        // also meets a capacity of 0 and must not write even its first byte.
        std::vector<uint8_t> short_by_one(expected.size() - 1, kFill);
        EXPECT_EQ(0u, c.build(short_by_one));
        // The builder has to compare the full length with the capacity before its first write.
        // Emitting the header and then finding no room for the body would return 0 as well, yet
        // fail here.
        EXPECT_EQ(std::vector<uint8_t>(expected.size() - 1, kFill), short_by_one);
    }
}

// ESC ( D states the spacing of dots and rasters in its own unit; built from the same two
// resolutions as ESC ( U, it names one unit of ESC ( U each way, which the decoder checks.
TEST(PCommandConv, ImageResolutionStatesTheUnitsOfSetUnitEx)
{
    const std::pair<unsigned short, unsigned short> resolutions[] = {
        {720, 360}, {1440, 720}, {2880, 720}, {300, 600}, {1200, 1200}, {360, 2880}, {5760, 1440}, {360, 360}};
    for (const auto &[a, b] : resolutions) {
        SCOPED_TRACE(std::to_string(a) + " x " + std::to_string(b));
        std::array<uint8_t, 512> buffer;
        const uint32_t unit = C::SetUnitEx(buffer, a, b);
        // The second view begins right behind the first command and is shortened by the same
        // amount, so its capacity still ends at the end of the array.
        const uint32_t d = C::SetImageResolution(Out(buffer.data() + unit, buffer.size() - unit), a, b);
        // Five lead bytes, 1B 28 55 05 00, and the five body bytes that 05 00 announces. The next
        // command has the same lead length but a four-byte body, hence 9.
        ASSERT_EQ(10u, unit);
        ASSERT_EQ(9u, d);
        qrtest::DecoderOptions given;
        // Cleared so that the 1s expected after decoding cannot be values handed in through the
        // options.
        given.dot_step = given.nozzle_pitch = 0;
        qrtest::StreamDecoder decoder(given);
        // Both commands are decoded as one stream, the unit first. A failed decode stops the test,
        // because the two results below would then say nothing, and the decoder's own message is
        // printed.
        ASSERT_TRUE(decoder.decode(buffer.data(), unit + d)) << decoder.error();
        // For 720 x 360 SetUnitEx gives units of 2/1440 and 4/1440, and SetImageResolution gives
        // spacings of 2/1440 and 4/1440, so each spacing is exactly one unit. Swapping a and b in
        // one builder alone would give 2 one way and a half the other.
        EXPECT_EQ(1, decoder.nozzle_pitch());
        EXPECT_EQ(1, decoder.dot_step());
    }
}

// The command generators send the returned count; a refused command must send nothing.
TEST(PCommandConv, RefusedParametersWriteNothing)
{
    // A resolution of 0 cannot be divided by, a negative count or one past the 512-byte buffer
    // cannot be written, and a null pointer with a non-zero length has nothing to copy. Gamma 100
    // and unit 600 are refused, while 150, 180, 220 and 360, 720, 1440 are accepted in the main
    // table. Null with length 0 is a different case and is accepted there too, as in "JobStart
    // empty".
    const std::vector<std::pair<const char *, std::function<uint32_t(Out)>>> refused = {
        {"SetUnitEx a 0", [](Out o) { return C::SetUnitEx(o, 0, 720); }},
        {"SetUnitEx b 0", [](Out o) { return C::SetUnitEx(o, 720, 0); }},
        {"SetImageResolution a 0", [](Out o) { return C::SetImageResolution(o, 0, 720); }},
        {"SetImageResolution b 0", [](Out o) { return C::SetImageResolution(o, 720, 0); }},
        {"SendBlank negative", [](Out o) { return C::SendBlank(o, -1); }},
        {"SendBlank past buffer", [](Out o) { return C::SendBlank(o, 513); }},
        {"SetDataProcSetting negative", [](Out o) { return C::SetDataProcSetting(o, kNine, -1); }},
        {"SetDataProcSetting null", [](Out o) { return C::SetDataProcSetting(o, nullptr, 2); }},
        {"SetPrintingModeCustom null", [](Out o) { return C::SetPrintingModeCustom(o, 2, nullptr); }},
        {"JobStart null", [](Out o) { return C::JobStart(o, nullptr, 2); }},
        {"JobUserName null", [](Out o) { return C::JobUserName(o, nullptr, 2); }},
        {"JobHostName null", [](Out o) { return C::JobHostName(o, nullptr, 2, 0, 0); }},
        {"SetHDdata null", [](Out o) { return C::SetHDdata(o, nullptr, 2, 1); }},
        {"SetJXCommand null", [](Out o) { return C::SetJXCommand(o, 2, nullptr); }},
        {"SelectMechSeq_04H null", [](Out o) { return C::SelectMechSeq_04H(o, 4, 2, nullptr); }},
        {"GS_SetGamma 100", [](Out o) { return C::GS_SetGamma(o, 100); }},
        {"GS_SetMinUnit 600", [](Out o) { return C::GS_SetMinUnit(o, 600); }},
    };
    for (const auto &[name, build] : refused) {
        SCOPED_TRACE(name);
        // The size matters: SendBlank with 513 is one more than this buffer holds, so a larger
        // array would let that row succeed.
        std::array<uint8_t, 512> buffer;
        buffer.fill(kFill);
        EXPECT_EQ(0u, build(buffer));
        // The whole buffer is scanned, since a builder might write its header before it notices a
        // bad argument. ASSERT stops at the first changed byte instead of reporting up to 512 of
        // them.
        for (uint8_t b : buffer) ASSERT_EQ(kFill, b);
    }
}

// Variable-length commands carry at most what the 512-byte buffer holds: header plus body.
TEST(PCommandConv, VariableCommandsStopAtTheBufferEnd)
{
    // Must stay longer than the largest body that may be read. That is 507 bytes, for JobUserName
    // with its 5-byte header, and 508 is also tried. The lambdas below refer to this vector and do
    // not copy it.
    std::vector<unsigned char> body(600, 'x');
    struct Limit {
        const char *name;
        // Includes what surrounds the body, not just what precedes it. JobStart has 6: two
        // letters, a two-byte count, a leading 00 and the closing 00 behind the text. JobHostName
        // has 10: two letters, the count, 00, one byte and a four-byte value.
        size_t header; // bytes besides the body
        std::function<uint32_t(Out, unsigned short)> build;
    };
    // SetIracRscComHeader gets a length but no body pointer, so its lambda takes the result as
    // accepted or refused and adds up header and body itself. The builder must still refuse when
    // the body to come would not fit behind the header: 10 + 503 is 513.
    const Limit limits[] = {
        {"JobStart", 6, [&](Out o, unsigned short n) { return C::JobStart(o, body.data(), n); }},
        {"JobUserName", 5, [&](Out o, unsigned short n) { return C::JobUserName(o, body.data(), n); }},
        {"JobHostName", 10, [&](Out o, unsigned short n) { return C::JobHostName(o, body.data(), n, 1, 2); }},
        {"SetHDdata", 6, [&](Out o, unsigned short n) { return C::SetHDdata(o, body.data(), n, 1); }},
        {"SetJXCommand", 6, [&](Out o, unsigned short n) { return C::SetJXCommand(o, n, body.data()); }},
        {"SelectMechSeq_04H", 6, [&](Out o, unsigned short n) { return C::SelectMechSeq_04H(o, 4, n, body.data()); }},
        {"SetIracRscComHeader", 10, [&](Out o, unsigned short n) { return C::SetIracRscComHeader(o, n) ? 10 + n : 0; }},
    };
    for (const Limit &l : limits) {
        SCOPED_TRACE(l.name);
        std::array<uint8_t, 512> buffer;
        const unsigned short fits = static_cast<unsigned short>(512 - l.header);
        EXPECT_EQ(512u, l.build(buffer, fits));
        // One body byte more, 513 in total; the builder must refuse the command, not cut the text
        // short.
        EXPECT_EQ(0u, l.build(buffer, fits + 1));
        // Far longer than the body vector, so the length has to be checked before anything is read
        // from it. It also catches a sum kept in 16 bits: 0xFFFF + 6 would become 5 and seem to
        // fit.
        EXPECT_EQ(0u, l.build(buffer, 0xFFFF));
    }
}

TEST(PCommandConv, PlaneTablesAndByteSwap)
{
    // In the wide table the high byte is the colour code and the low byte is 0 for planes 0 to 3
    // and 1 for planes 4 and 5. Plane 4 gives 0x0201, which SelectColorLt sends low byte first as
    // 01 02.
    const unsigned char colour[] = {2, 1, 4, 0};
    const unsigned short wcolour[] = {0x0200, 0x0100, 0x0400, 0x0000, 0x0201, 0x0101};
    for (unsigned char p = 0; p < 4; ++p) EXPECT_EQ(colour[p], C::PlaneToColor(p));
    for (unsigned char p = 0; p < 6; ++p) EXPECT_EQ(wcolour[p], C::PlaneToWColor(p));
    // Planes past the table give 0 instead of reading beyond it. Plane 3 also gives 0, so a caller
    // cannot tell the two apart from the result.
    EXPECT_EQ(0, C::PlaneToColor(4));
    EXPECT_EQ(0, C::PlaneToColor(255));
    EXPECT_EQ(0, C::PlaneToWColor(6));
    EXPECT_EQ(0x78563412u, C::EndianConvert_4byte(0x12345678u));
    // With the top bit set, the shifted byte must not drag copies of the sign along; done in
    // signed arithmetic the result could be 0xFFFFFFFF.
    EXPECT_EQ(0x000000FFu, C::EndianConvert_4byte(0xFF000000u));
}

} // namespace
