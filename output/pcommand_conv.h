// CPCommandConv: byte builders of the printer's control language.
//
// Each builder writes one complete command at the start of `out` (the command generator's
// 512-byte buffer) and returns its byte count; it never sends. A command that does not fit `out`,
// a zero resolution that would be divided by, a negative count or a missing source block for a
// non-zero count is refused: the builder returns 0 and writes nothing, so the caller's SendCom
// sends nothing. Callers that carry host text (job names, vendor strings) cut it to fit before
// they call. A parameter wider than its field is truncated to the field.
#ifndef QRELL_OUTPUT_PCOMMAND_CONV_H
#define QRELL_OUTPUT_PCOMMAND_CONV_H

#include <cstddef>
#include <cstdint>
#include <span>

class CPCommandConv {
public:
    using Out = std::span<uint8_t>;

    // Plain escape sequences and control bytes.
    static uint32_t ResetPrinter(Out out);
    static uint32_t SelectUnidir(Out out, unsigned char n);
    static uint32_t SelectBin(Out out, unsigned char n);
    static uint32_t SelectColor(Out out, unsigned char c);
    static uint32_t SetLineAdvanceAmount(Out out, unsigned char n);
    static uint32_t SetAbsHPos(Out out, unsigned short h);
    static uint32_t SetRelHPos(Out out, unsigned short h);
    static uint32_t ForcePrint(Out out);
    static uint32_t PrintRasterGraphics(Out out, unsigned char a, unsigned char b, unsigned char c, unsigned char d,
                                        unsigned short e);
    static uint32_t CarriageReturn(Out out);
    static uint32_t LineFeed(Out out);
    static uint32_t FormFeed(Out out);
    static uint32_t SendESC(Out out);
    static uint32_t SendBlank(Out out, int n);

    // Parenthesised commands: ESC "(" class, LE16 length, parameters.
    static uint32_t SetUnit(Out out, unsigned char u);
    static uint32_t SetUnitEx(Out out, unsigned short a, unsigned short b);
    static uint32_t SetDataProcSetting(Out out, const unsigned char *d, int n);
    static uint32_t SelectPrinterMW(Out out, unsigned char m);
    static uint32_t SelectPrinterMWEx(Out out, unsigned char a, unsigned char b, unsigned char c);
    static uint32_t SelectDotsize(Out out, unsigned short d);
    static uint32_t SelectDotsizeEx(Out out, unsigned short d);
    static uint32_t SelectMonoMode(Out out, unsigned short v);
    static uint32_t SelectBlackPrintMode(Out out, unsigned char v);
    static uint32_t SelectDriverColorSetting(Out out, unsigned char v);
    static uint32_t SetPageLength(Out out, unsigned short n);
    static uint32_t SetPageLengthEx(Out out, unsigned int n);
    static uint32_t SetPageFormat(Out out, unsigned short top, unsigned short bottom);
    static uint32_t SetPageFormatEx(Out out, unsigned int top, unsigned int bottom);
    static uint32_t SetPaperDimension(Out out, unsigned int width, unsigned int length);
    static uint32_t SetRelFineHPos(Out out, unsigned short h);
    static uint32_t SetAbsVPos(Out out, unsigned short v);
    static uint32_t SetRelVPos(Out out, unsigned short v);
    static uint32_t SetRelVPosV2(Out out, unsigned int v);
    static uint32_t SetRelVPosV3(Out out, unsigned int v);
    static uint32_t SelectColorLt(Out out, unsigned short c);
    static uint32_t SetGraphicsMode(Out out);
    static uint32_t SelectPrintSpeed(Out out, unsigned char s);
    static uint32_t SetImageResolution(Out out, unsigned short a, unsigned short b);
    static uint32_t SetNextPage(Out out, unsigned char n);
    static uint32_t SetOverprint(Out out, unsigned char n);

    // Mode switches.
    static uint32_t StartRemote(Out out);
    static uint32_t EndRemote(Out out);
    static uint32_t SendD4OffMode(Out out);
    static uint32_t StartPRCL3Mode(Out out);
    static uint32_t EndPRCL3Mode(Out out);
    static uint32_t StartPGCLMode(Out out);
    static uint32_t EndPGCLMode(Out out);

    // Remote-mode commands: two letters, LE16 length, parameters.
    static uint32_t LoadDefault(Out out);
    static uint32_t SetMechSeq(Out out, unsigned char m);
    static uint32_t SetGapSeq(Out out, unsigned char g);
    static uint32_t SelectMechSeq(Out out, unsigned char code, unsigned char v);
    static uint32_t SelectMechSeq_04H(Out out, unsigned char code, unsigned short n, const unsigned char *d);
    static uint32_t SelectMechSeq_04HVer3(Out out);
    static uint32_t SetAdjustFeed(Out out, unsigned char a, unsigned short x, unsigned short y, unsigned char b);
    static uint32_t SetAdjustFeedEx(Out out, unsigned char a, unsigned char b, unsigned short x, unsigned short y,
                                    unsigned char c, unsigned char d);
    static uint32_t SelectPRCL2(Out out);
    static uint32_t SetCompKMode(Out out, unsigned char k);
    static uint32_t SetFeedMode(Out out, unsigned char v);
    static uint32_t SetNoSmearMode(Out out, unsigned char v);
    static uint32_t SetBannerMode(Out out, unsigned char m);
    static uint32_t SetTrimBannerMode(Out out, unsigned char a, unsigned char b);
    static uint32_t SetAutoTearOffMode(Out out, unsigned char v);
    static uint32_t SetPaperChkMode(Out out, unsigned char v);
    static uint32_t SetMedia(Out out, unsigned char m);
    static uint32_t SetPaperSize(Out out, unsigned char a, unsigned char b, unsigned short c, unsigned short d);
    static uint32_t SetPaperPathMode(Out out, unsigned char a, unsigned char b);
    static uint32_t SetSimmCopyMode(Out out);
    static uint32_t EndSimmCopyMode(Out out);
    static uint32_t SetCopyNum(Out out, unsigned short n);
    static uint32_t SetInkRest(Out out, unsigned char v);
    static uint32_t JobStart(Out out, const unsigned char *d, unsigned short n);
    static uint32_t JobUserName(Out out, const unsigned char *d, unsigned short n);
    static uint32_t JobHostName(Out out, const unsigned char *d, unsigned short n, unsigned char type, unsigned int id);
    static uint32_t SetHDdata(Out out, const unsigned char *d, unsigned short n, unsigned char kind);
    static uint32_t JobEnd(Out out);
    static uint32_t SetJXCommand(Out out, unsigned short n, const unsigned char *d);
    static uint32_t SetParaInOut(Out out, unsigned char v);
    static uint32_t SetDuplex(Out out, unsigned char v);
    static uint32_t SetTimeStamp(Out out, unsigned short year, unsigned char month, unsigned char day,
                                 unsigned char hour, unsigned char minute, unsigned char second);
    static uint32_t SetDataNum(Out out, unsigned short a, unsigned short b);
    static uint32_t SetCutPos(Out out, unsigned char a, unsigned char b, unsigned char c, unsigned int pos);
    static uint32_t SetPrintingModeCustom(Out out, int n, const unsigned char *d);
    static uint32_t SetOutTray(Out out, unsigned char t);
    static uint32_t SetMediaPaperID(Out out, unsigned char media, unsigned char paper);
    static uint32_t SetUserSetting(Out out, unsigned char index, unsigned char v);
    static uint32_t SetNozzleCheck(Out out, unsigned char v);
    static uint32_t SetFineMode(Out out, unsigned char v);
    // Header only; the caller appends the n bytes. Refused when header and body would not fit.
    static uint32_t SetIracRscComHeader(Out out, unsigned short n);
    static uint32_t SetInk(Out out, unsigned char v);
    static uint32_t SetCutLineMode(Out out, unsigned char v);
    static uint32_t SetAutCutMode(Out out, unsigned char v);
    static uint32_t SetPaperThick(Out out, unsigned char v);
    static uint32_t SetPaperThick2(Out out, unsigned char a, unsigned char b);
    static uint32_t SetDryTime(Out out, unsigned char kind, unsigned short t);
    static uint32_t SetUserMediaNumber(Out out, unsigned char a, unsigned char b);
    static uint32_t SetImageType(Out out, unsigned char a, unsigned char b);

    // Page-printer (GS) commands with raw values.
    static uint32_t GS_SetMW(Out out, unsigned char a, unsigned char b);
    static uint32_t GS_SetPrintDir(Out out, int dir);
    static uint32_t GS_SetDotSize(Out out, unsigned char s);
    static uint32_t GS_SetInkDuty(Out out, int duty);
    static uint32_t GS_SetColorOption(Out out, int a, int b, int c, int d, int e, int f);

    // Page-printer commands in text form, written through WritePGCL.
    static uint32_t GS_SetGamma(Out out, int g);
    static uint32_t GS_SetLogBandMode(Out out);
    static uint32_t GS_SetLogBandPrnDir(Out out);
    static uint32_t GS_SetColor(Out out, int c);
    static uint32_t GS_SetPaperSize(Out out, int a, int b);
    static uint32_t GS_SetPrintAreaY(Out out, int a, int b);
    static uint32_t GS_SetPrintAreaX(Out out, int a, int b);
    static uint32_t GS_SetPrintRes(Out out, int a, int b);
    static uint32_t GS_SetRenderRes(Out out, int a, int b);
    static uint32_t GS_SetMinUnit(Out out, int u);
    static uint32_t GS_SetMemoryMode(Out out);
    static uint32_t GS_HardReset(Out out);
    static uint32_t GS_SetDriverPageMode(Out out);

    // Formats printf-style text into `out` without a terminator and returns its length; text that
    // does not fit is refused (0, nothing written).
    static uint32_t WritePGCL(Out out, const char *format, ...) __attribute__((format(printf, 2, 3)));

    // Colour codes of the ESC r command per ink plane; a plane outside the table gives 0.
    static unsigned char PlaneToColor(unsigned char plane);
    static unsigned short PlaneToWColor(unsigned char plane);
    static unsigned int EndianConvert_4byte(unsigned int v);
};

#endif
