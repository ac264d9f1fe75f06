/*
 * Builds the bytes of single printer commands in a caller's span and returns the length written,
 * or 0 for a command that could not be built. Most builders copy a fixed template through a put
 * helper, which checks the room first, and patch further parameter bytes only after a non-zero
 * length. Records of variable length have a helper of their own, and the text commands are
 * formatted by WritePGCL. No state is kept between calls: the sender is responsible for the order,
 * such as StartRemote before the two-letter records and EndRemote after them.
 */
#include "output/pcommand_conv.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/byte_order.h"

namespace {

using Out = CPCommandConv::Out;

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t GS = 0x1D;

// Templates: fixed bytes with zeroed parameter fields.
constexpr uint8_t ResetPrinterCom[] = {ESC, 0x40};
constexpr uint8_t SelectUnidirCom[] = {ESC, 0x55, 0};
constexpr uint8_t SelectBinCom[] = {ESC, 0x19, 0};
constexpr uint8_t SelectColorCom[] = {ESC, 0x72, 0};
constexpr uint8_t SetLineAdvanceAmountCom[] = {ESC, 0x2B, 0};
constexpr uint8_t SetAbsHPosCom[] = {ESC, 0x24, 0, 0};
constexpr uint8_t SetRelHPosCom[] = {ESC, 0x5C, 0, 0};
constexpr uint8_t ForcePrintCom[] = {ESC, 0x06};
constexpr uint8_t PrintRasterGraphicsCom[] = {ESC, 0x2E, 0, 0, 0, 0, 0, 0};
constexpr uint8_t CarriageReturnCom[] = {0x0D};
constexpr uint8_t LineFeedCom[] = {0x0A};
constexpr uint8_t FormFeedCom[] = {0x0C};
constexpr uint8_t SendESCCom[] = {ESC};

// ESC ( commands hold their payload size as a little-endian 16-bit value at offsets 3 and 4, so
// the payload starts at offset 5. The size is typed by hand: SetUnitExCom declares 5 and has five
// bytes behind its header, and a template that grows must change both.
constexpr uint8_t SetUnitCom[] = {ESC, '(', 'U', 1, 0, 0};
constexpr uint8_t SetUnitExCom[] = {ESC, '(', 'U', 5, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SetDataProcSettingCom[] = {ESC, '(', 'A', 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SelectPrinterMWCom[] = {ESC, '(', 'i', 1, 0, 0};
constexpr uint8_t SelectPrinterMWExCom[] = {ESC, '(', 'i', 3, 0, 0, 0, 0};
constexpr uint8_t SelectDotsizeCom[] = {ESC, '(', 'e', 2, 0, 0, 0};
// The same bytes as SelectESCKParamCom below. The builders differ at offset 5: SelectMonoMode
// leaves it 0, while the two users of the other template put a selector of 1 or 2 there.
constexpr uint8_t SelectMonoModeCom[] = {ESC, '(', 'K', 2, 0, 0, 0};
constexpr uint8_t SelectESCKParamCom[] = {ESC, '(', 'K', 2, 0, 0, 0};
constexpr uint8_t SetPageLengthCom[] = {ESC, '(', 'C', 2, 0, 0, 0};
constexpr uint8_t SetPageLengthExCom[] = {ESC, '(', 'C', 4, 0, 0, 0, 0, 0};
constexpr uint8_t SetPageFormatCom[] = {ESC, '(', 'c', 4, 0, 0, 0, 0, 0};
constexpr uint8_t SetPageFormatExCom[] = {ESC, '(', 'c', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SetPaperDimensionCom[] = {ESC, '(', 'S', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
// A0 05 reads as 1440 in little-endian order and is a fixed part of the command; the caller's
// value begins only at offset 7.
constexpr uint8_t SetRelFineHPosCom[] = {ESC, '(', '\\', 4, 0, 0xA0, 0x05, 0, 0};
constexpr uint8_t SetAbsVPosCom[] = {ESC, '(', 'V', 2, 0, 0, 0};
// The payload size tells the three relative moves apart: 2 for a 16-bit distance, 4 for a 32-bit
// one, and 5 for a 32-bit one followed by a fixed 1.
constexpr uint8_t SetRelVPosCom[] = {ESC, '(', 'v', 2, 0, 0, 0};
constexpr uint8_t SetRelVPosComV2[] = {ESC, '(', 'v', 4, 0, 0, 0, 0, 0};
constexpr uint8_t SetRelVPosComV3[] = {ESC, '(', 'v', 5, 0, 0, 0, 0, 0, 1};
constexpr uint8_t SetColorLtCom[] = {ESC, '(', 'r', 2, 0, 0, 0};
constexpr uint8_t SetGraphicsModeCom[] = {ESC, '(', 'G', 1, 0, 1};
constexpr uint8_t SelectPrintSpeedCom[] = {ESC, '(', 's', 1, 0, 0};
constexpr uint8_t SetImageResolutionCom[] = {ESC, '(', 'D', 4, 0, 0, 0, 0, 0};
constexpr uint8_t SetNextPageCom[] = {ESC, '(', 'j', 1, 0, 0};
constexpr uint8_t SetOverprintCom[] = {ESC, '(', 'E', 2, 0, 0, 0};

// The declared 8 covers one zero byte and the seven characters of REMOTE1. The two mode switches
// below count the same way: 3 for the zero and L3, 5 for the zero and PAGE.
constexpr uint8_t StartRemoteCom[] = {ESC, '(', 'R', 8, 0, 0, 'R', 'E', 'M', 'O', 'T', 'E', '1'};
constexpr uint8_t EndRemoteCom[] = {ESC, 0, 0, 0};
constexpr uint8_t D4OffCom[] = {0,   0,   0,    ESC, 1,   '@', 'Q', 'J', 'L', ' ', '1', '2', '8', '4',
                                '.', '4', 0x0A, '@', 'Q', 'J', 'L', ' ', ' ', ' ', ' ', ' ', 0x0A};
constexpr uint8_t StartPRCL3ModeCom[] = {ESC, '(', 'R', 3, 0, 0, 'L', '3'};
// The same two bytes as ResetPrinterCom, so leaving this mode and resetting the printer look alike
// on the wire.
constexpr uint8_t EndPRCL3ModeCom[] = {ESC, 0x40};
constexpr uint8_t StartPGCLModeCom[] = {ESC, '(', 'R', 5, 0, 0, 'P', 'A', 'G', 'E'};
constexpr uint8_t EndPGCLModeCom[] = {ESC, 0x01};

// Remote records are two letters, a little-endian 16-bit payload size at offset 2 and the payload
// from offset 4. Where the first payload byte is a fixed 0, the parameters begin at offset 5 or
// later.
constexpr uint8_t LoadDefaultCom[] = {'L', 'D', 0, 0};
// This record and the next two differ only at offset 5: fixed 0 here, fixed 1 for the gap, and
// chosen by the caller in SelectMechSeq.
constexpr uint8_t SetMechSeqCom[] = {'S', 'N', 3, 0, 0, 0, 0};
constexpr uint8_t SetGapSeqCom[] = {'S', 'N', 3, 0, 0, 1, 0};
constexpr uint8_t SelectMechSeqCom[] = {'S', 'N', 3, 0, 0, 0, 0};
// A size of 0 marks a header whose real size depends on the data; the builder must write it at
// offset 2 before the record is sent.
constexpr uint8_t SetSNxxHCom[] = {'S', 'N', 0, 0, 0, 0};
constexpr uint8_t SN01HCom[] = {'S', 'N', 1, 0, 0};
constexpr uint8_t SetAdjustFeedCom[] = {'A', 'F', 6, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SetAdjustFeedExCom[] = {'A', 'F', 7, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SelectPRCL2Com[] = {'P', 'M', 2, 0, 0, 0};
constexpr uint8_t SetCompKModeCom[] = {'C', 'B', 2, 0, 0, 0};
constexpr uint8_t SetFeedModeCom[] = {'P', 'I', 2, 0, 0, 0};
constexpr uint8_t SetNoSmearModeCom[] = {'N', 'S', 2, 0, 0, 0};
// The EX records share their letters and are told apart by the byte at offset 8, here 0x05. Their
// parameters therefore begin at offset 9.
constexpr uint8_t SetBannerModeCom[] = {'E', 'X', 6, 0, 0, 0, 0, 0, 0x05, 0};
constexpr uint8_t SetTrimBannerCom[] = {'F', 'P', 3, 0, 0, 0, 0};
constexpr uint8_t SetAutoTearOffCom[] = {'T', 'O', 2, 0, 0, 0};
constexpr uint8_t SetPaperChkModeCom[] = {'P', 'C', 2, 0, 0, 0};
constexpr uint8_t SetMediaCom[] = {'M', 'T', 3, 0, 0, 0, 0};
constexpr uint8_t SetPaperSizeCom[] = {'M', 'S', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SetPaperPathCom[] = {'P', 'P', 3, 0, 0, 0, 0};
constexpr uint8_t SetSimmCopyModeCom[] = {'C', 'S', 2, 0, 0, 0};
constexpr uint8_t EndSimmCopyModeCom[] = {'C', 'E', 1, 0, 0};
constexpr uint8_t SetCopyNumCom[] = {'C', 'G', 3, 0, 0, 0, 0};
constexpr uint8_t SetInkRestCom[] = {'I', 'R', 2, 0, 0, 0};
constexpr uint8_t SetJobStartCom[] = {'J', 'S', 0, 0, 0};
constexpr uint8_t SetJobUserNameCom[] = {'J', 'U', 0, 0, 0};
constexpr uint8_t SetJobHostNameCom[] = {'J', 'H', 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SetHDCom[] = {'H', 'D', 0, 0, 0, 0};
constexpr uint8_t JobEndCom[] = {'J', 'E', 1, 0, 0};
constexpr uint8_t SetJXxxHCom[] = {'J', 'X', 0, 0, 0, 0};
constexpr uint8_t SetParaInOutCom[] = {'P', 'N', 2, 0, 0, 0};
constexpr uint8_t SetDuplexCom[] = {'D', 'P', 2, 0, 0, 0};
constexpr uint8_t TimeStampCom[] = {'T', 'I', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SetDataNumCom[] = {'D', 'N', 5, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SetCutPosCom[] = {'C', 'O', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SetPrintingModeCustomCom[] = {'E', 'X', 0x0D, 0, 0, 0, 0, 0, 0x1A, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t SetOutTrayCom[] = {'E', 'X', 6, 0, 0, 0, 0, 0, 0x17, 0};
constexpr uint8_t SetMediaPaperIDCom[] = {'M', 'I', 4, 0, 0, 1, 0, 0};
constexpr uint8_t SetUserSettingCom[] = {'U', 'S', 3, 0, 0, 0, 0};
constexpr uint8_t SetNozzleChkCom[] = {'N', 'C', 2, 0, 0, 0};
constexpr uint8_t SetFineModeCom[] = {'F', 'M', 2, 0, 0, 0};
constexpr uint8_t SetIracRscCom[] = {'E', 'X', 0, 0, 0, 0, 0, 0, 0x37, 0};
constexpr uint8_t SetInkCom[] = {'I', 'K', 2, 0, 0, 0};
constexpr uint8_t SetCutLineCom[] = {'E', 'X', 6, 0, 0, 0, 0, 0, 0x14, 0};
constexpr uint8_t SetAutCutCom[] = {'A', 'C', 2, 0, 0, 0};
constexpr uint8_t SetPaperThickCom[] = {'P', 'H', 2, 0, 0, 0};
constexpr uint8_t SetPaperThick2Com[] = {'P', 'H', 3, 0, 0, 0, 0};
constexpr uint8_t SetDryTimeCom[] = {'D', 'R', 4, 0, 0, 0, 0, 0};
constexpr uint8_t SetUserMediaNumberCom[] = {'E', 'X', 7, 0, 0, 0, 0, 0, 0x1C, 0, 0};
constexpr uint8_t SetImageTypeCom[] = {'E', 'X', 7, 0, 0, 0, 0, 0, 0x4D, 0, 0};

// In these GS commands the digit behind GS gives the number of binary bytes after the E: 2 here, 1
// for direction and dot size, 4 for the duty. In the colour option the 7 counts the fixed 0x0A and
// the six values behind it.
constexpr uint8_t GS_MWCom[] = {GS, '2', 'm', 'w', '{', 'E', 0, 0};
constexpr uint8_t GS_PrintDirCom[] = {GS, '1', 'd', 'i', '{', 'E', 0};
constexpr uint8_t GS_DotSizeCom[] = {GS, '1', 'd', 's', '{', 'E', 0};
constexpr uint8_t GS_InkDutyCom[] = {GS, '4', 'i', 'n', 'k', 'd', '{', 'E', 0, 0, 0, 0};
constexpr uint8_t GS_ColorOptCom[] = {GS,  '7', ';', '0',  ';', '2', ';', '3', 'c', 'a',
                                      'm', '{', 'E', 0x0A, 0,   0,   0,   0,   0,   0};

constexpr uint8_t kPlaneToColor[] = {2, 1, 4, 0};
// The first four entries are those of kPlaneToColor moved to the high byte. SelectColorLt stores
// such a value low byte first, so 0x0201 goes out as 01 02.
constexpr unsigned short kPlaneToWColor[] = {0x0200, 0x0100, 0x0400, 0x0000, 0x0201, 0x0101};

// Copies a template to the front of out; 0 when it does not fit.
template <size_t N>
uint32_t put(Out out, const uint8_t (&tmpl)[N])
{
    // Tested before the copy, so a span that is too small stays untouched and the 0 tells the
    // callers to skip their patches.
    if (N > out.size()) return 0;
    std::memcpy(out.data(), tmpl, N);
    return N;
}

// Template with one byte parameter at `at`.
template <size_t N>
uint32_t put_u8(Out out, const uint8_t (&tmpl)[N], size_t at, uint8_t v)
{
    // The offset itself is not tested. It must lie inside the template, because only N bytes are
    // known to fit.
    uint32_t n = put(out, tmpl);
    if (n) out[at] = v;
    return n;
}

template <size_t N>
uint32_t put_u8x2(Out out, const uint8_t (&tmpl)[N], size_t at, uint8_t a, uint8_t b)
{
    uint32_t n = put(out, tmpl);
    if (n) {
        out[at] = a;
        out[at + 1] = b;
    }
    return n;
}

template <size_t N>
uint32_t put_le16(Out out, const uint8_t (&tmpl)[N], size_t at, uint32_t v)
{
    uint32_t n = put(out, tmpl);
    // The value takes offsets at and at + 1, so `at` may be N - 2 at most.
    if (n) qr::StoreLE16(&out[at], v);
    return n;
}

template <size_t N>
uint32_t put_le32(Out out, const uint8_t (&tmpl)[N], size_t at, uint32_t v)
{
    uint32_t n = put(out, tmpl);
    if (n) qr::StoreLE32(&out[at], v);
    return n;
}

template <size_t N>
uint32_t put_le32x2(Out out, const uint8_t (&tmpl)[N], size_t at, uint32_t a, uint32_t b)
{
    uint32_t n = put(out, tmpl);
    if (n) {
        // The two values lie back to back, so the template needs eight parameter bytes from `at`
        // on.
        qr::StoreLE32(&out[at], a);
        qr::StoreLE32(&out[at + 4], b);
    }
    return n;
}

// Variable-length remote command: header (with its LE16 length field at offset 2 set to
// `length_field`), then n bytes of d, then `tail` zero bytes.
template <size_t N>
uint32_t put_var(Out out, const uint8_t (&hdr)[N], uint32_t length_field, const unsigned char *d, size_t n, size_t tail)
{
    // The caller supplies the size field because it also counts the header bytes from offset 4 on,
    // which differ by record: a 6-byte header without a tail needs n + 2, and so does a 5-byte
    // header with one tail byte.
    const size_t total = N + n + tail;
    // Both refusals come before the first write, so a failed call leaves the span as it was. A
    // null d is accepted only together with n = 0.
    if (total > out.size() || (n > 0 && d == nullptr)) return 0;
    std::memcpy(out.data(), hdr, N);
    qr::StoreLE16(&out[2], length_field);
    if (n > 0) std::memcpy(&out[N], d, n);
    if (tail > 0) std::memset(&out[N + n], 0, tail);
    return static_cast<uint32_t>(total);
}

// Fixed-size template whose last `field` bytes take the first n bytes of d, the rest 00.
template <size_t N>
uint32_t put_prefix(Out out, const uint8_t (&tmpl)[N], size_t field, const unsigned char *d, int n)
{
    // Input beyond the field is dropped and a shorter one leaves the template's own bytes at the
    // end: for a field of 9, twelve bytes send the first nine, while four bytes leave five zeros.
    // The sign is tested first, as the cast below would turn a negative n into a huge one.
    if (n < 0 || (n > 0 && d == nullptr)) return 0;
    uint32_t len = put(out, tmpl);
    // d may be null when nothing is copied, and memcpy takes no null pointer even for 0 bytes.
    if (len && n > 0) std::memcpy(&out[N - field], d, static_cast<size_t>(n) < field ? n : field);
    return len;
}

// Base unit shared by the unit and image-resolution commands; 0 when a divisor is zero.
uint32_t base_unit(unsigned a, unsigned b)
{
    // The callers send whole quotients of this base. 360 by 720 gives 1440, hence 4 and 2; 600 by
    // 300 gives 600, the larger of the two, as they are multiples of 150; 2880 by 720 gives 2880,
    // because a alone exceeds 1440.
    if (a == 0 || b == 0) return 0;
    if (a % 150 == 0 || b % 150 == 0 || b > 1440) return a > b ? a : b;
    if (a > 1440) return a;
    return 1440;
}

} // namespace

uint32_t CPCommandConv::ResetPrinter(Out out)
{
    return put(out, ResetPrinterCom);
}
uint32_t CPCommandConv::SelectUnidir(Out out, unsigned char n)
{
    return put_u8(out, SelectUnidirCom, 2, n);
}
uint32_t CPCommandConv::SelectBin(Out out, unsigned char n)
{
    return put_u8(out, SelectBinCom, 2, n);
}
uint32_t CPCommandConv::SelectColor(Out out, unsigned char c)
{
    return put_u8(out, SelectColorCom, 2, c);
}
uint32_t CPCommandConv::SetLineAdvanceAmount(Out out, unsigned char n)
{
    return put_u8(out, SetLineAdvanceAmountCom, 2, n);
}
uint32_t CPCommandConv::SetAbsHPos(Out out, unsigned short h)
{
    return put_le16(out, SetAbsHPosCom, 2, h);
}
uint32_t CPCommandConv::SetRelHPos(Out out, unsigned short h)
{
    return put_le16(out, SetRelHPosCom, 2, h);
}
uint32_t CPCommandConv::ForcePrint(Out out)
{
    return put(out, ForcePrintCom);
}

uint32_t CPCommandConv::PrintRasterGraphics(Out out, unsigned char a, unsigned char b, unsigned char c, unsigned char d,
                                            unsigned short e)
{
    uint32_t n = put(out, PrintRasterGraphicsCom);
    // The five parameters fill offsets 2 to 7 without a gap, the 16-bit one last and low byte
    // first.
    if (n) {
        out[2] = a;
        out[3] = b;
        out[4] = c;
        out[5] = d;
        qr::StoreLE16(&out[6], e);
    }
    return n;
}

uint32_t CPCommandConv::CarriageReturn(Out out)
{
    return put(out, CarriageReturnCom);
}
uint32_t CPCommandConv::LineFeed(Out out)
{
    return put(out, LineFeedCom);
}
uint32_t CPCommandConv::FormFeed(Out out)
{
    return put(out, FormFeedCom);
}
uint32_t CPCommandConv::SendESC(Out out)
{
    return put(out, SendESCCom);
}

uint32_t CPCommandConv::SendBlank(Out out, int n)
{
    // The sign is tested before the cast, which would make a negative count huge. A count of 0 is
    // valid and also returns 0, the same value as a refusal.
    if (n < 0 || static_cast<size_t>(n) > out.size()) return 0;
    std::memset(out.data(), 0, static_cast<size_t>(n));
    return static_cast<uint32_t>(n);
}

uint32_t CPCommandConv::SetUnit(Out out, unsigned char u)
{
    return put_u8(out, SetUnitCom, 5, u);
}

uint32_t CPCommandConv::SetUnitEx(Out out, unsigned short a, unsigned short b)
{
    const uint32_t m = base_unit(a, b);
    // A base of 0 means that a or b is zero, so the divisions below run only with two non-zero
    // divisors.
    if (m == 0) return 0;
    uint32_t n = put(out, SetUnitExCom);
    if (n) {
        // The quotient for a is sent twice, then the one for b, then the base: 720 by 1440 gives
        // 02 02 01 A0 05.
        out[5] = static_cast<uint8_t>(m / a);
        out[6] = static_cast<uint8_t>(m / a);
        out[7] = static_cast<uint8_t>(m / b);
        qr::StoreLE16(&out[8], m);
    }
    return n;
}

uint32_t CPCommandConv::SetDataProcSetting(Out out, const unsigned char *d, int n)
{
    // The field of 9 is the whole payload, so data shorter than nine bytes is filled up with zeros
    // and the declared size still holds.
    return put_prefix(out, SetDataProcSettingCom, 9, d, n);
}

uint32_t CPCommandConv::SelectPrinterMW(Out out, unsigned char m)
{
    return put_u8(out, SelectPrinterMWCom, 5, m);
}

uint32_t CPCommandConv::SelectPrinterMWEx(Out out, unsigned char a, unsigned char b, unsigned char c)
{
    uint32_t n = put_u8x2(out, SelectPrinterMWExCom, 5, a, b);
    if (n) out[7] = c;
    return n;
}

uint32_t CPCommandConv::SelectDotsize(Out out, unsigned short d)
{
    // Only the low byte is sent, so 0x0110 goes out as 0x10; the payload byte at offset 5 stays 0.
    return put_u8(out, SelectDotsizeCom, 6, static_cast<uint8_t>(d));
}
uint32_t CPCommandConv::SelectDotsizeEx(Out out, unsigned short d)
{
    return SelectDotsize(out, d);
}
uint32_t CPCommandConv::SelectMonoMode(Out out, unsigned short v)
{
    return put_u8(out, SelectMonoModeCom, 6, static_cast<uint8_t>(v));
}
uint32_t CPCommandConv::SelectBlackPrintMode(Out out, unsigned char v)
{
    // The 1 is the selector at offset 5 and the value follows it. SelectDriverColorSetting sends
    // the same command with selector 2.
    return put_u8x2(out, SelectESCKParamCom, 5, 1, v);
}
uint32_t CPCommandConv::SelectDriverColorSetting(Out out, unsigned char v)
{
    return put_u8x2(out, SelectESCKParamCom, 5, 2, v);
}
uint32_t CPCommandConv::SetPageLength(Out out, unsigned short n)
{
    return put_le16(out, SetPageLengthCom, 5, n);
}
uint32_t CPCommandConv::SetPageLengthEx(Out out, unsigned int n)
{
    return put_le32(out, SetPageLengthExCom, 5, n);
}

uint32_t CPCommandConv::SetPageFormat(Out out, unsigned short top, unsigned short bottom)
{
    uint32_t n = put_le16(out, SetPageFormatCom, 5, top);
    // put_le16 has already found room for the whole template, so the second value at offset 7
    // needs no test of its own.
    if (n) qr::StoreLE16(&out[7], bottom);
    return n;
}
uint32_t CPCommandConv::SetPageFormatEx(Out out, unsigned int top, unsigned int bottom)
{
    // Both values are 32 bits wide, low byte first: a top of 84 goes out as 54 00 00 00, and the
    // bottom begins at offset 9.
    return put_le32x2(out, SetPageFormatExCom, 5, top, bottom);
}
uint32_t CPCommandConv::SetPaperDimension(Out out, unsigned int width, unsigned int length)
{
    return put_le32x2(out, SetPaperDimensionCom, 5, width, length);
}
uint32_t CPCommandConv::SetRelFineHPos(Out out, unsigned short h)
{
    return put_le16(out, SetRelFineHPosCom, 7, h);
}
uint32_t CPCommandConv::SetAbsVPos(Out out, unsigned short v)
{
    return put_le16(out, SetAbsVPosCom, 5, v);
}
uint32_t CPCommandConv::SetRelVPos(Out out, unsigned short v)
{
    return put_le16(out, SetRelVPosCom, 5, v);
}
uint32_t CPCommandConv::SetRelVPosV2(Out out, unsigned int v)
{
    return put_le32(out, SetRelVPosComV2, 5, v);
}
uint32_t CPCommandConv::SetRelVPosV3(Out out, unsigned int v)
{
    return put_le32(out, SetRelVPosComV3, 5, v);
}
uint32_t CPCommandConv::SelectColorLt(Out out, unsigned short c)
{
    return put_le16(out, SetColorLtCom, 5, c);
}
uint32_t CPCommandConv::SetGraphicsMode(Out out)
{
    return put(out, SetGraphicsModeCom);
}
uint32_t CPCommandConv::SelectPrintSpeed(Out out, unsigned char s)
{
    return put_u8(out, SelectPrintSpeedCom, 5, s);
}

uint32_t CPCommandConv::SetImageResolution(Out out, unsigned short a, unsigned short b)
{
    const uint32_t m = base_unit(a, b);
    if (m == 0) return 0;
    // The base comes first here and each quotient only once, unlike in SetUnitEx: 720 by 1440
    // gives A0 05 02 01.
    uint32_t n = put_le16(out, SetImageResolutionCom, 5, m);
    if (n) {
        out[7] = static_cast<uint8_t>(m / a);
        out[8] = static_cast<uint8_t>(m / b);
    }
    return n;
}

uint32_t CPCommandConv::SetNextPage(Out out, unsigned char n)
{
    return put_u8(out, SetNextPageCom, 5, n);
}
uint32_t CPCommandConv::SetOverprint(Out out, unsigned char n)
{
    return put_u8(out, SetOverprintCom, 6, n);
}

uint32_t CPCommandConv::StartRemote(Out out)
{
    return put(out, StartRemoteCom);
}
uint32_t CPCommandConv::EndRemote(Out out)
{
    return put(out, EndRemoteCom);
}
uint32_t CPCommandConv::SendD4OffMode(Out out)
{
    return put(out, D4OffCom);
}
uint32_t CPCommandConv::StartPRCL3Mode(Out out)
{
    return put(out, StartPRCL3ModeCom);
}
uint32_t CPCommandConv::EndPRCL3Mode(Out out)
{
    return put(out, EndPRCL3ModeCom);
}
uint32_t CPCommandConv::StartPGCLMode(Out out)
{
    return put(out, StartPGCLModeCom);
}
uint32_t CPCommandConv::EndPGCLMode(Out out)
{
    return put(out, EndPGCLModeCom);
}

uint32_t CPCommandConv::LoadDefault(Out out)
{
    return put(out, LoadDefaultCom);
}
uint32_t CPCommandConv::SetMechSeq(Out out, unsigned char m)
{
    return put_u8(out, SetMechSeqCom, 6, m);
}
uint32_t CPCommandConv::SetGapSeq(Out out, unsigned char g)
{
    return put_u8(out, SetGapSeqCom, 6, g);
}
uint32_t CPCommandConv::SelectMechSeq(Out out, unsigned char code, unsigned char v)
{
    return put_u8x2(out, SelectMechSeqCom, 5, code, v);
}

uint32_t CPCommandConv::SelectMechSeq_04H(Out out, unsigned char code, unsigned short n, const unsigned char *d)
{
    // n + 2 counts the zero byte and the code that precede the data: three data bytes give a size
    // of 5 and a record of 9 bytes. The code is patched in afterwards because put_var copies the
    // zeroed header.
    uint32_t len = put_var(out, SetSNxxHCom, n + 2u, d, n, 0);
    if (len) out[5] = code;
    return len;
}

uint32_t CPCommandConv::SelectMechSeq_04HVer3(Out out)
{
    return put(out, SN01HCom);
}

uint32_t CPCommandConv::SetAdjustFeed(Out out, unsigned char a, unsigned short x, unsigned short y, unsigned char b)
{
    // a and b share one byte as their sum, which wraps at 256: 0x10 and 0x02 send 0x12.
    uint32_t n = put_u8(out, SetAdjustFeedCom, 5, static_cast<uint8_t>(a + b));
    if (n) {
        qr::StoreLE16(&out[6], x);
        qr::StoreLE16(&out[8], y);
    }
    return n;
}

uint32_t CPCommandConv::SetAdjustFeedEx(Out out, unsigned char a, unsigned char b, unsigned short x, unsigned short y,
                                        unsigned char c, unsigned char d)
{
    // a is joined with c, and b with d, each sum cut to one byte. Two such bytes push x and y one
    // offset further back than in SetAdjustFeed.
    uint32_t n = put_u8x2(out, SetAdjustFeedExCom, 5, static_cast<uint8_t>(a + c), static_cast<uint8_t>(b + d));
    if (n) {
        qr::StoreLE16(&out[7], x);
        qr::StoreLE16(&out[9], y);
    }
    return n;
}

uint32_t CPCommandConv::SelectPRCL2(Out out)
{
    return put(out, SelectPRCL2Com);
}
uint32_t CPCommandConv::SetCompKMode(Out out, unsigned char k)
{
    return put_u8(out, SetCompKModeCom, 5, k);
}
uint32_t CPCommandConv::SetFeedMode(Out out, unsigned char v)
{
    return put_u8(out, SetFeedModeCom, 5, v);
}
uint32_t CPCommandConv::SetNoSmearMode(Out out, unsigned char v)
{
    return put_u8(out, SetNoSmearModeCom, 5, v);
}
uint32_t CPCommandConv::SetBannerMode(Out out, unsigned char m)
{
    return put_u8(out, SetBannerModeCom, 9, m);
}
uint32_t CPCommandConv::SetTrimBannerMode(Out out, unsigned char a, unsigned char b)
{
    return put_u8x2(out, SetTrimBannerCom, 5, a, b);
}
uint32_t CPCommandConv::SetAutoTearOffMode(Out out, unsigned char v)
{
    return put_u8(out, SetAutoTearOffCom, 5, v);
}
uint32_t CPCommandConv::SetPaperChkMode(Out out, unsigned char v)
{
    return put_u8(out, SetPaperChkModeCom, 5, v);
}
uint32_t CPCommandConv::SetMedia(Out out, unsigned char m)
{
    return put_u8(out, SetMediaCom, 6, m);
}

uint32_t CPCommandConv::SetPaperSize(Out out, unsigned char a, unsigned char b, unsigned short c, unsigned short d)
{
    // a and b go to offsets 6 and 7, which leaves the first two payload bytes at 0; c and d follow
    // low byte first.
    uint32_t n = put_u8x2(out, SetPaperSizeCom, 6, a, b);
    if (n) {
        qr::StoreLE16(&out[8], c);
        qr::StoreLE16(&out[10], d);
    }
    return n;
}

uint32_t CPCommandConv::SetPaperPathMode(Out out, unsigned char a, unsigned char b)
{
    return put_u8x2(out, SetPaperPathCom, 5, a, b);
}
uint32_t CPCommandConv::SetSimmCopyMode(Out out)
{
    return put(out, SetSimmCopyModeCom);
}
uint32_t CPCommandConv::EndSimmCopyMode(Out out)
{
    return put(out, EndSimmCopyModeCom);
}
uint32_t CPCommandConv::SetCopyNum(Out out, unsigned short n)
{
    return put_le16(out, SetCopyNumCom, 5, n);
}
uint32_t CPCommandConv::SetInkRest(Out out, unsigned char v)
{
    return put_u8(out, SetInkRestCom, 5, v);
}

uint32_t CPCommandConv::JobStart(Out out, const unsigned char *d, unsigned short n)
{
    // The single tail byte puts a zero behind the data, and the size counts it along with the
    // leading zero: four data bytes give a size of 6 and a record of 10 bytes.
    return put_var(out, SetJobStartCom, n + 2u, d, n, 1);
}

uint32_t CPCommandConv::JobUserName(Out out, const unsigned char *d, unsigned short n)
{
    // No zero is added behind the name, so the size counts just the leading zero and the n bytes;
    // the reader has to rely on it to find the end.
    return put_var(out, SetJobUserNameCom, n + 1u, d, n, 0);
}

uint32_t CPCommandConv::JobHostName(Out out, const unsigned char *d, unsigned short n, unsigned char type,
                                    unsigned int id)
{
    // n + 6 counts the zero byte, the type and the four bytes of the id that lie in the header
    // ahead of the name: a name of five bytes gives a size of 11.
    uint32_t len = put_var(out, SetJobHostNameCom, n + 6u, d, n, 0);
    if (len) {
        out[5] = type;
        qr::StoreLE32(&out[6], id);
    }
    return len;
}

uint32_t CPCommandConv::SetHDdata(Out out, const unsigned char *d, unsigned short n, unsigned char kind)
{
    // Laid out like SelectMechSeq_04H under other letters, with the kind where the code stands
    // there.
    uint32_t len = put_var(out, SetHDCom, n + 2u, d, n, 0);
    if (len) out[5] = kind;
    return len;
}

uint32_t CPCommandConv::JobEnd(Out out)
{
    return put(out, JobEndCom);
}

uint32_t CPCommandConv::SetJXCommand(Out out, unsigned short n, const unsigned char *d)
{
    // Offset 5 is not patched and stays 0, unlike in SetHDdata, but it is still one of the two
    // extra bytes in the size.
    return put_var(out, SetJXxxHCom, n + 2u, d, n, 0);
}

uint32_t CPCommandConv::SetParaInOut(Out out, unsigned char v)
{
    return put_u8(out, SetParaInOutCom, 5, v);
}
uint32_t CPCommandConv::SetDuplex(Out out, unsigned char v)
{
    return put_u8(out, SetDuplexCom, 5, v);
}

uint32_t CPCommandConv::SetTimeStamp(Out out, unsigned short year, unsigned char month, unsigned char day,
                                     unsigned char hour, unsigned char minute, unsigned char second)
{
    // The year goes high byte first, against the little-endian habit of the other records: 2024 is
    // sent as 07 E8. The date and time values are passed on without a range check.
    uint32_t n = put_u8x2(out, TimeStampCom, 5, static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(year));
    if (n) {
        out[7] = month;
        out[8] = day;
        out[9] = hour;
        out[10] = minute;
        out[11] = second;
    }
    return n;
}

uint32_t CPCommandConv::SetDataNum(Out out, unsigned short a, unsigned short b)
{
    uint32_t n = put_le16(out, SetDataNumCom, 5, a);
    if (n) qr::StoreLE16(&out[7], b);
    return n;
}

uint32_t CPCommandConv::SetCutPos(Out out, unsigned char a, unsigned char b, unsigned char c, unsigned int pos)
{
    // The position is placed first because put_le32 checks the room for the whole template; the
    // three bytes in front of it are then filled in.
    uint32_t n = put_le32(out, SetCutPosCom, 8, pos);
    if (n) {
        out[5] = a;
        out[6] = b;
        out[7] = c;
    }
    return n;
}

uint32_t CPCommandConv::SetPrintingModeCustom(Out out, int n, const unsigned char *d)
{
    // The last eight bytes take the data, so the record code at offset 8 is kept whatever the
    // length of d. Note that n comes before d here, the reverse of SetDataProcSetting.
    return put_prefix(out, SetPrintingModeCustomCom, 8, d, n);
}

uint32_t CPCommandConv::SetOutTray(Out out, unsigned char t)
{
    return put_u8(out, SetOutTrayCom, 9, t);
}
uint32_t CPCommandConv::SetMediaPaperID(Out out, unsigned char media, unsigned char paper)
{
    return put_u8x2(out, SetMediaPaperIDCom, 6, media, paper);
}
uint32_t CPCommandConv::SetUserSetting(Out out, unsigned char index, unsigned char v)
{
    return put_u8x2(out, SetUserSettingCom, 5, index, v);
}
uint32_t CPCommandConv::SetNozzleCheck(Out out, unsigned char v)
{
    return put_u8(out, SetNozzleChkCom, 5, v);
}
uint32_t CPCommandConv::SetFineMode(Out out, unsigned char v)
{
    return put_u8(out, SetFineModeCom, 5, v);
}

uint32_t CPCommandConv::SetIracRscComHeader(Out out, unsigned short n)
{
    // Only the header is written, but the span must also have room for the n data bytes that its
    // size announces. Without this test the header could be built where its data would not fit.
    if (sizeof SetIracRscCom + static_cast<size_t>(n) > out.size()) return 0;
    // The 6 counts the payload bytes already in the header: ten data bytes give a size of 16.
    return put_le16(out, SetIracRscCom, 2, n + 6u);
}

uint32_t CPCommandConv::SetInk(Out out, unsigned char v)
{
    return put_u8(out, SetInkCom, 5, v);
}
uint32_t CPCommandConv::SetCutLineMode(Out out, unsigned char v)
{
    return put_u8(out, SetCutLineCom, 9, v);
}
uint32_t CPCommandConv::SetAutCutMode(Out out, unsigned char v)
{
    return put_u8(out, SetAutCutCom, 5, v);
}
uint32_t CPCommandConv::SetPaperThick(Out out, unsigned char v)
{
    return put_u8(out, SetPaperThickCom, 5, v);
}
uint32_t CPCommandConv::SetPaperThick2(Out out, unsigned char a, unsigned char b)
{
    return put_u8x2(out, SetPaperThick2Com, 5, a, b);
}

uint32_t CPCommandConv::SetDryTime(Out out, unsigned char kind, unsigned short t)
{
    uint32_t n = put_u8(out, SetDryTimeCom, 5, kind);
    if (n) qr::StoreLE16(&out[6], t);
    return n;
}

uint32_t CPCommandConv::SetUserMediaNumber(Out out, unsigned char a, unsigned char b)
{
    return put_u8x2(out, SetUserMediaNumberCom, 9, a, b);
}
uint32_t CPCommandConv::SetImageType(Out out, unsigned char a, unsigned char b)
{
    return put_u8x2(out, SetImageTypeCom, 9, a, b);
}

uint32_t CPCommandConv::GS_SetMW(Out out, unsigned char a, unsigned char b)
{
    return put_u8x2(out, GS_MWCom, 6, a, b);
}
uint32_t CPCommandConv::GS_SetPrintDir(Out out, int dir)
{
    // The sense is turned round: a dir of 0 sends 1, and any other value sends 0.
    return put_u8(out, GS_PrintDirCom, 6, dir == 0 ? 1 : 0);
}
uint32_t CPCommandConv::GS_SetDotSize(Out out, unsigned char s)
{
    return put_u8(out, GS_DotSizeCom, 6, s);
}

uint32_t CPCommandConv::GS_SetInkDuty(Out out, int duty)
{
    uint32_t n = put(out, GS_InkDutyCom);
    // Stored high byte first, unlike the StoreLE fields of the other commands: a duty of 1000 goes
    // out as 00 00 03 E8.
    if (n) qr::StoreBE32(&out[8], static_cast<uint32_t>(duty));
    return n;
}

uint32_t CPCommandConv::GS_SetColorOption(Out out, int a, int b, int c, int d, int e, int f)
{
    uint32_t n = put(out, GS_ColorOptCom);
    if (n) {
        const int v[] = {a, b, c, d, e, f};
        // Offset 13 holds the fixed 0x0A, so the values begin at 14. Each int is cut to its low
        // byte, and -1 goes out as FF.
        for (size_t i = 0; i < 6; ++i) out[14 + i] = static_cast<uint8_t>(v[i]);
    }
    return n;
}

uint32_t CPCommandConv::WritePGCL(Out out, const char *format, ...)
{
    // Formatted into a scratch area first so a text that does not fit leaves `out` untouched.
    char text[512];
    va_list args;
    va_start(args, format);
    const int len = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would need without its closing zero, so 512 or
    // more means that the text was cut. Such a text is refused whole, and so is a failed or empty
    // one.
    if (len <= 0 || static_cast<size_t>(len) >= sizeof text || static_cast<size_t>(len) > out.size()) return 0;
    std::memcpy(out.data(), text, static_cast<size_t>(len));
    return static_cast<uint32_t>(len);
}

// The text forms keep their arithmetic in unsigned 32 bits, so an extreme area cannot overflow.
namespace {
int wrap_add(int a, int b)
{
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
} // namespace

uint32_t CPCommandConv::GS_SetGamma(Out out, int g)
{
    // Only these three gammas have a text. Any other value returns 0 and writes nothing, so a
    // caller has to expect that no command results.
    const char *v = g == 150 ? "1.5" : g == 180 ? "1.8" : g == 220 ? "2.2" : nullptr;
    if (v == nullptr) return 0;
    // The literal is split behind the escape because \x takes every hex digit that follows it:
    // written in one piece, the 0 would become part of the character code.
    return WritePGCL(out,
                     "\x1d"
                     "0;2;%scigE",
                     v);
}

uint32_t CPCommandConv::GS_SetLogBandMode(Out out)
{
    return WritePGCL(out, "\x1d"
                          "1lbmI");
}
uint32_t CPCommandConv::GS_SetLogBandPrnDir(Out out)
{
    return WritePGCL(out, "\x1d"
                          "0lbdI");
}
uint32_t CPCommandConv::GS_SetColor(Out out, int c)
{
    return c != 0 ? WritePGCL(out, "\x1d"
                                   "2pcsO")
                  : WritePGCL(out, "\x1d"
                                   "1;1pcsO");
}
uint32_t CPCommandConv::GS_SetPaperSize(Out out, int a, int b)
{
    return WritePGCL(out,
                     "\x1d"
                     "-1;%d;%dpsE",
                     a, b);
}
uint32_t CPCommandConv::GS_SetPrintAreaY(Out out, int a, int b)
{
    // The text carries a start and an end, not a start and a length: 100 and 500 are written as
    // 100;600.
    return WritePGCL(out,
                     "\x1d"
                     "%d;%dgsyE",
                     a, wrap_add(a, b));
}
uint32_t CPCommandConv::GS_SetPrintAreaX(Out out, int a, int b)
{
    return WritePGCL(out,
                     "\x1d"
                     "%d;%dgsxE",
                     a, wrap_add(a, b));
}
uint32_t CPCommandConv::GS_SetPrintRes(Out out, int a, int b)
{
    return WritePGCL(out,
                     "\x1d"
                     "%d;%dprE",
                     a, b);
}
uint32_t CPCommandConv::GS_SetRenderRes(Out out, int a, int b)
{
    return WritePGCL(out,
                     "\x1d"
                     "%d;%dreE",
                     a, b);
}

uint32_t CPCommandConv::GS_SetMinUnit(Out out, int u)
{
    // The texts equal 72 / u, so 720 gives .10, but only these three units are accepted; any other
    // returns 0 and writes nothing.
    const char *v = u == 360 ? ".20" : u == 720 ? ".10" : u == 1440 ? ".05" : nullptr;
    if (v == nullptr) return 0;
    return WritePGCL(out,
                     "\x1d"
                     "0;%smuE",
                     v);
}

uint32_t CPCommandConv::GS_SetMemoryMode(Out out)
{
    return WritePGCL(out, "\x1d"
                          "1;10;3mmE");
}
uint32_t CPCommandConv::GS_HardReset(Out out)
{
    return WritePGCL(out, "\x1d"
                          "rhE");
}
uint32_t CPCommandConv::GS_SetDriverPageMode(Out out)
{
    return WritePGCL(out, "\x1d"
                          "10pmE");
}

unsigned char CPCommandConv::PlaneToColor(unsigned char plane)
{
    // A plane beyond the table yields 0, which is also the entry of plane 3, so the result alone
    // does not tell the two apart.
    return plane < sizeof kPlaneToColor ? kPlaneToColor[plane] : 0;
}

unsigned short CPCommandConv::PlaneToWColor(unsigned char plane)
{
    // Dividing by the element size matters because the entries are two bytes wide: the bound is 6
    // planes, not 12 bytes.
    return plane < sizeof kPlaneToWColor / sizeof kPlaneToWColor[0] ? kPlaneToWColor[plane] : 0;
}

unsigned int CPCommandConv::EndianConvert_4byte(unsigned int v)
{
    // Reverses the byte order whatever the host's own order is: 0x12345678 becomes 0x78563412, and
    // a second call restores it.
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
