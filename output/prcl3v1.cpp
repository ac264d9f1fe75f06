/*
 * Builds printer commands by patching fixed byte templates. A variant's constructor copies its
 * templates into heap buffers, sets the two quality offsets that differ between the generations,
 * then pushes the job geometry through the ordinary setters. From then on a setter overwrites one
 * fixed-width field in place, so the pointer handed out for a command stays the same while its
 * contents change. Wider fields mostly go through Keep, which also stores a host-order copy for
 * the getter; one-byte fields are read back from the buffer. Only the second quality command
 * changes length, and vSetqltyPhoto keeps its count, length field and reported size in step.
 */
#include "output/prcl3v1.h"

#include <algorithm>
#include <cstring>

#include "core/byte_order.h"
#include "core/engine_services.h"

using qr::LoadBE16;
using qr::LoadBE32;
using qr::StoreBE16;
using qr::StoreBE32;

namespace {

constexpr uint8_t ESC = 0x1B;

// Every command: ESC, class letter, big-endian length of the parameters, four-letter name, then
// parameters of a letter, ":" and a fixed-width big-endian value.
// clang-format off
constexpr uint8_t PRCL3_SetPrintingQuality_Data_1[] = {
    ESC, 'm', 0x00, 0x29, 'q', 'l', 't', 'y',
    'B', ':', 0x00, 'W', ':', 0x00, 'D', ':', 0x00, 'Z', ':', 0x00,
    'H', ':', 0x01, 0x68, 'V', ':', 0x01, 0x68, 'F', ':', 0x01, 'S', ':', 0x00,
    'L', ':', 0x00, 0x00, 'X', ':', 0x01, 0x68, 'E', ':', 0x00, 0x00, 'J', ':', 0x01};
// The length 0x3D (61) stops after the tone count, which is 0 here. The sixteen tone values of
// 0x0400 (1024) lie beyond it as reserved room, so the array has 101 bytes while the command
// starts out as 69.
constexpr uint8_t PRCL3_SetPrintingQuality_Data_2[] = {
    ESC, 'm', 0x00, 0x3D, 'q', 'l', 't', 'y',
    'B', ':', 0x00, 'W', ':', 0x00, 'D', ':', 0x00, 'Z', ':', 0x00,
    'H', ':', 0x01, 0x68, 'V', ':', 0x01, 0x68, 'F', ':', 0x01,
    'L', ':', 0xFF, 0xFF, 'X', ':', 0x01, 0x68,
    'I', ':', 0x00, 0x00, 0x00, 0x00, 'G', ':', 0x00, 0x00, 0x00, 0x00, 'U', ':', 0x00, 0x00, 0x00, 0x00,
    'P', ':', 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00,
    0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00};
constexpr uint8_t PRCL3_SetUserDefinedLUT_Data_1[] = {
    ESC, 'm', 0x00, 0x0A, 's', 'l', 'u', 't', 'I', ':', 0x00, 0x00, '+', ':', 0x00, 0x00, 0x00, 0x00};
// SetGeometry replaces every value here except A, which stays 2 until vSetmakeArrangement is
// called.
constexpr uint8_t PRCL3_MakePage_Data[] = {
    ESC, 'p', 0x00, 0x2B, 'm', 'a', 'k', 'e',
    'D', ':', 0x00, 0x01, 'M', ':', 0xFF, 0xFF, 0xFF, 0xFF, 'N', ':', 0xFF, 0xFF, 0xFF, 0xFF,
    'T', ':', 0x00, 0x00, 0x00, 0x00, 'L', ':', 0x00, 0x00, 0x00, 0x00,
    'W', ':', 0xFF, 0xFF, 0xFF, 0xFF, 'H', ':', 0xFF, 0xFF, 0xFF, 0xFF, 'A', ':', 0x02};
// No parameters, so the length is 0 and the command is just the eight-byte prefix.
constexpr uint8_t PRCL3_Proceed_Data[] = {ESC, 'p', 0x00, 0x00, 'p', 'r', 'o', 'c'};
constexpr uint8_t PRCL3_EndOfPage_Data[] = {ESC, 'p', 0x00, 0x03, 'e', 'n', 'd', 'p', 'E', ':', 0x01};
constexpr uint8_t PRCL3_TerminatePage_Data[] = {ESC, 'p', 0x00, 0x03, 't', 'e', 'r', 'm', 'E', ':', 0x01};
constexpr uint8_t PRCL3_MakeImageObject_Data_1[] = {
    ESC, 'o', 0x00, 0x26, 'm', 'k', 'i', 'm',
    '#', ':', 0x00, 0x00, 'D', ':', 0x00, 0x01, 'X', ':', 0x00, 0x00, 0x00, 0x00,
    'Y', ':', 0x00, 0x00, 0x00, 0x00, 'W', ':', 0x00, 0x00, 0x00, 0x00,
    'H', ':', 0x00, 0x00, 0x00, 0x00, 'J', ':', 0x00, 0x00, 0x00, 0x00};
// Same layout as the first template with F appended, which raises the length from 0x26 to 0x29.
// Since F comes last, the mkim offsets before it serve both generations.
constexpr uint8_t PRCL3_MakeImageObject_Data_2[] = {
    ESC, 'o', 0x00, 0x29, 'm', 'k', 'i', 'm',
    '#', ':', 0x00, 0x00, 'D', ':', 0x00, 0x01, 'X', ':', 0x00, 0x00, 0x00, 0x00,
    'Y', ':', 0x00, 0x00, 0x00, 0x00, 'W', ':', 0x00, 0x00, 0x00, 0x00,
    'H', ':', 0x00, 0x00, 0x00, 0x00, 'J', ':', 0x00, 0x00, 0x00, 0x00, 'F', ':', 0x01};
constexpr uint8_t PRCL3_SendData_Data[] = {
    ESC, 'd', 0x00, 0x0E, 'd', 's', 'n', 'd', '#', ':', 0x00, 0x00, 'S', ':', 0x00, 0x01, '+', ':', 0x00, 0x00, 0x00, 0x00};
// clang-format on

// Offsets of the parameter values.
namespace qlty {
// Offsets count from the ESC byte. The prefix takes 8 bytes and a letter with its colon 2, so the
// first value is at 10; B is one byte wide, so W follows at 10 + 1 + 2 = 13. H is two bytes wide,
// so V is at 22 + 2 + 2 = 26.
constexpr unsigned kLength = 2, B = 10, W = 13, D = 16, Z = 19, H = 22, V = 26, F = 30;
// First generation
constexpr unsigned S1 = 33, L1 = 36, X1 = 40, E1 = 44, J1 = 48;
// Second generation: the photo block is gamma, six signed adjustments, count, 16 tone values.
constexpr unsigned L2 = 33, X2 = 37, I2 = 41, G2 = 47, U2 = 53, Gamma2 = 59, Adjust2 = 61, Count2 = 67, Tones2 = 69;
// Bounded by the room in the template: 16 values of 2 bytes fill offsets 69 to 100.
constexpr unsigned kMaxTones = 16;
// Tones2 less the eight-byte prefix: 69 - 8 = 61.
constexpr unsigned kFixed2 = 61; // parameter bytes of the second quality command without tone values
} // namespace qlty
namespace slut {
constexpr unsigned I = 10, Length = 14;
}
namespace make {
constexpr unsigned D = 10, M = 14, N = 20, T = 26, L = 32, W = 38, H = 44, A = 50;
}
namespace mkim {
constexpr unsigned Number = 10, D = 14, X = 18, Y = 24, W = 30, H = 36, J = 42, F = 48;
}
namespace dsnd {
constexpr unsigned Number = 10, Status = 14, Length = 18;
}
// Shared by endp and term, whose single parameter sits at the same place.
constexpr unsigned kEject = 10;

// Takes the array by reference, so passing a pointer fails to compile instead of yielding the size
// of the pointer.
template <size_t N>
constexpr unsigned Size(const uint8_t (&)[N])
{
    return static_cast<unsigned>(N);
}

// These checks tie the templates to the offsets above: the last value's offset plus its width must
// equal the size. Here J1 is at 48 and one byte wide, giving 49. A byte added or lost in a
// template stops the build.
static_assert(Size(PRCL3_SetPrintingQuality_Data_1) == 49);
// Tones2 plus the full tone list: 69 + 2 * 16 = 101.
static_assert(Size(PRCL3_SetPrintingQuality_Data_2) == 101);
static_assert(Size(PRCL3_SetUserDefinedLUT_Data_1) == 18);
static_assert(Size(PRCL3_MakePage_Data) == 51);
static_assert(Size(PRCL3_MakeImageObject_Data_1) == 46 && Size(PRCL3_MakeImageObject_Data_2) == 49);
static_assert(Size(PRCL3_SendData_Data) == 22);

// One resolution for both axes: (360, 720) gives 720. The result is cut to 16 bits, the width of
// the fields it goes into.
uint16_t Larger(tagPOINT p)
{
    return static_cast<uint16_t>(std::max(p.x, p.y));
}

// A parameter with a native copy: keep the copy and write the field.
void Keep(uint16_t &copy, uint8_t *field, uint16_t v)
{
    // The copy stays in host order for the getter, while the buffer gets the big-endian bytes: 720
    // is kept as 720 and stored as 02 D0.
    copy = v;
    StoreBE16(field, v);
}
void Keep(uint32_t &copy, uint8_t *field, uint32_t v)
{
    copy = v;
    StoreBE32(field, v);
}

// Expects lo <= hi; both bounds are themselves allowed results.
int Clamp(int v, int lo, int hi)
{
    return std::min(std::max(v, lo), hi);
}

} // namespace

// Swaps regardless of the host's byte order: 0x1234 becomes 0x3412. The shift works on a promoted
// int, and the cast drops the bits above 16.
unsigned short PRCL3V1_EndianConvert(unsigned short v)
{
    return static_cast<unsigned short>((v >> 8) | (v << 8));
}

// Reverses all four bytes, 0x12345678 to 0x78563412; a second call restores the value.
unsigned int PRCL3V1_EndianConvert(unsigned int v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

CPRCL3V1::~CPRCL3V1()
{
    FreeBuffers();
}

void CPRCL3V1::FreeBuffers()
{
    // Nulling each pointer makes a repeated call harmless to the buffers. That happens when
    // AllocateBuffers fails: it frees here and throws, and the base destructor then runs during
    // unwinding and comes here again.
    for (uint8_t **b : {&qlty_, &slut_, &make_, &proc_, &endp_, &term_, &mkim_, &dsnd_}) {
        Mem_Free(*b);
        *b = nullptr;
    }
}

void CPRCL3V1::AllocateBuffers(const Templates &t)
{
    struct Slot {
        uint8_t **buffer;
        const uint8_t *data;
        unsigned size;
    };
    const Slot slots[] = {{&qlty_, t.qlty, t.qlty_size}, {&slut_, t.slut, t.slut_size}, {&make_, t.make, t.make_size},
                          {&proc_, t.proc, t.proc_size}, {&endp_, t.endp, t.endp_size}, {&term_, t.term, t.term_size},
                          {&mkim_, t.mkim, t.mkim_size}, {&dsnd_, t.dsnd, t.dsnd_size}};
    for (const Slot &s : slots) {
        // A null template means the variant lacks this command; its buffer pointer stays null.
        if (s.data == nullptr) continue;
        *s.buffer = static_cast<uint8_t *>(Mem_Alloc(static_cast<int32_t>(s.size)));
        // Buffers made in earlier rounds are released before the throw, so a failed constructor
        // leaves nothing allocated. The thrown value is the enum itself, to be caught as
        // PRCL3_ERR_CODE.
        if (*s.buffer == nullptr) {
            FreeBuffers();
            throw PRCL3_ERR_MEMORY;
        }
        std::memcpy(*s.buffer, s.data, s.size);
    }
}

void CPRCL3V1::SetGeometry(tagPOINT dev_res, tagPOINT prt_res, tagPOINT sheet, tagPOINT area, const tagPOINT &margin)
{
    // Through the variant's setters, so the native copies and the buffers agree from the start.
    vSetqltyHorizontalResolution(static_cast<uint16_t>(prt_res.x));
    // The two print resolutions keep separate fields, unlike the development resolution, which is
    // reduced to its larger axis below.
    vSetqltyVerticalResolution(static_cast<uint16_t>(prt_res.y));
    // Writes at qlty_x_at_, so the derived constructor must have set that offset before calling
    // SetGeometry. With the initial 0 it would overwrite the start of the command.
    vSetqltyHorizontalDevelopmentResolution(Larger(dev_res));
    vSetmakeDenominator(Larger(dev_res));
    vSetmakeSheetWidth(static_cast<uint32_t>(sheet.x));
    vSetmakeSheetHeight(static_cast<uint32_t>(sheet.y));
    vSetmakePrintAreaWidth(static_cast<uint32_t>(area.x));
    vSetmakePrintAreaHeight(static_cast<uint32_t>(area.y));
    vSetmakeLeftMargin(static_cast<uint32_t>(margin.x));
    vSetmakeTopMargin(static_cast<uint32_t>(margin.y));
    // Reads back the value set above, so it has to come after that setter. With a development
    // resolution of (360, 720), the quality X field and both denominators become 720.
    vSetmkimDenominator(usGetqltyDevelopmentResolution());
    vSetOffsetSetted(false);
}

// ---- operations both variants share

unsigned int CPRCL3V1_Common::uiGetLength_MakePage()
{
    // The template's size is enough, because the setters of this command change values in place
    // and never its length.
    return Size(PRCL3_MakePage_Data);
}
unsigned int CPRCL3V1_Common::uiGetLength_Proceed()
{
    return Size(PRCL3_Proceed_Data);
}
unsigned int CPRCL3V1_Common::uiGetLength_EndOfPage()
{
    return Size(PRCL3_EndOfPage_Data);
}
unsigned int CPRCL3V1_Common::uiGetLength_TerminatePage()
{
    return Size(PRCL3_TerminatePage_Data);
}
unsigned int CPRCL3V1_Common::uiGetLength_SendData()
{
    return Size(PRCL3_SendData_Data);
}

void CPRCL3V1_Common::vSetqltyCommandHeaderSize(unsigned short n)
{
    // Changes only the length field in the buffer. uiGetLength_SetPrintingQuality does not read
    // it, so a value set directly here does not alter the reported size.
    StoreBE16(qlty_ + qlty::kLength, n);
}
unsigned char CPRCL3V1_Common::ucGetqltyCommandHeaderSize()
{
    // Returns the low byte only. The lengths produced in this code fit: 41 for the first
    // generation and 61 to 93 for the second.
    return static_cast<unsigned char>(LoadBE16(qlty_ + qlty::kLength));
}

void CPRCL3V1_Common::vSetqltyBlackAndWhitePrinting(unsigned char v)
{
    qlty_[qlty::B] = v;
}
unsigned char CPRCL3V1_Common::ucGetqltyBlackAndWhitePrinting()
{
    return qlty_[qlty::B];
}
void CPRCL3V1_Common::vSetqltyVorlane(unsigned char v)
{
    qlty_[qlty::W] = v;
}
unsigned char CPRCL3V1_Common::ucGetqltyVorlane()
{
    return qlty_[qlty::W];
}
void CPRCL3V1_Common::vSetqltyPrintingDirectionControl(unsigned char v)
{
    qlty_[qlty::D] = v;
}
unsigned char CPRCL3V1_Common::ucGetqltyPrintingDirectionControl()
{
    return qlty_[qlty::D];
}
void CPRCL3V1_Common::vSetqltyDotSize(unsigned char v)
{
    qlty_[qlty::Z] = v;
}
unsigned char CPRCL3V1_Common::ucGetqltyDotSize()
{
    return qlty_[qlty::Z];
}
void CPRCL3V1_Common::vSetqltyHorizontalResolution(unsigned short v)
{
    Keep(qlty_h_, qlty_ + qlty::H, v);
}
void CPRCL3V1_Common::vSetqltyVerticalResolution(unsigned short v)
{
    Keep(qlty_v_, qlty_ + qlty::V, v);
}
void CPRCL3V1_Common::vSetqltyHalftone(unsigned char v)
{
    qlty_[qlty::F] = v;
}
unsigned char CPRCL3V1_Common::ucGetqltyHalftone()
{
    return qlty_[qlty::F];
}
void CPRCL3V1_Common::vSetqltyIdOfUserDefinedLUT(unsigned short v)
{
    // The offset is per variant, 36 in the first generation and 33 in the second, where no S field
    // comes before L.
    Keep(qlty_l_, qlty_ + qlty_l_at_, v);
}
void CPRCL3V1_Common::vSetqltyHorizontalDevelopmentResolution(unsigned short v)
{
    Keep(qlty_x_, qlty_ + qlty_x_at_, v);
}

void CPRCL3V1_Common::vSetmakeDenominator(unsigned short v)
{
    Keep(make_d_, make_ + make::D, v);
}
void CPRCL3V1_Common::vSetmakeSheetWidth(unsigned int v)
{
    Keep(make_m_, make_ + make::M, v);
}
void CPRCL3V1_Common::vSetmakeSheetHeight(unsigned int v)
{
    Keep(make_n_, make_ + make::N, v);
}
void CPRCL3V1_Common::vSetmakeTopMargin(unsigned int v)
{
    Keep(make_t_, make_ + make::T, v);
}
void CPRCL3V1_Common::vSetmakeLeftMargin(unsigned int v)
{
    Keep(make_l_, make_ + make::L, v);
}
void CPRCL3V1_Common::vSetmakePrintAreaWidth(unsigned int v)
{
    Keep(make_w_, make_ + make::W, v);
}
void CPRCL3V1_Common::vSetmakePrintAreaHeight(unsigned int v)
{
    Keep(make_h_, make_ + make::H, v);
}
void CPRCL3V1_Common::vSetmakeArrangement(unsigned char v)
{
    make_[make::A] = v;
}
unsigned char CPRCL3V1_Common::ucGetmakeArrangement()
{
    return make_[make::A];
}

void CPRCL3V1_Common::vSetendpEject(unsigned char v)
{
    endp_[kEject] = v;
}
unsigned char CPRCL3V1_Common::ucGetendpEject()
{
    return endp_[kEject];
}
void CPRCL3V1_Common::vSettermEject(unsigned char v)
{
    term_[kEject] = v;
}
unsigned char CPRCL3V1_Common::ucGettermEject()
{
    return term_[kEject];
}

void CPRCL3V1_Common::vSetmkimObjectNumber(unsigned short v)
{
    Keep(mkim_number_, mkim_ + mkim::Number, v);
}
void CPRCL3V1_Common::vSetmkimDenominator(unsigned short v)
{
    Keep(mkim_d_, mkim_ + mkim::D, v);
}
void CPRCL3V1_Common::vSetmkimHorizontalPosition(unsigned int v)
{
    Keep(mkim_x_, mkim_ + mkim::X, v);
}
void CPRCL3V1_Common::vSetmkimVerticalPosition(unsigned int v)
{
    Keep(mkim_y_, mkim_ + mkim::Y, v);
}
void CPRCL3V1_Common::vSetmkimPrintingAreaWidth(unsigned int v)
{
    Keep(mkim_w_, mkim_ + mkim::W, v);
}
void CPRCL3V1_Common::vSetmkimPrintingAreaHeight(unsigned int v)
{
    Keep(mkim_h_, mkim_ + mkim::H, v);
}
void CPRCL3V1_Common::vSetmkimVerticalJpegPosition(unsigned int v)
{
    Keep(mkim_j_, mkim_ + mkim::J, v);
}

void CPRCL3V1_Common::vSetdsndObjectNumber(unsigned short v)
{
    Keep(dsnd_number_, dsnd_ + dsnd::Number, v);
}
void CPRCL3V1_Common::vSetdsndStatus(unsigned short v)
{
    Keep(dsnd_status_, dsnd_ + dsnd::Status, v);
}
void CPRCL3V1_Common::vSetdsndDataLength(unsigned int v)
{
    // Stored as a four-byte field: 1000 becomes 00 00 03 E8 at offsets 18 to 21.
    Keep(dsnd_length_, dsnd_ + dsnd::Length, v);
}

// ---- first generation

CPRCL3V1_1::CPRCL3V1_1(tagPOINT dev_res, tagPOINT prt_res, tagPOINT sheet, tagPOINT area, const tagPOINT &margin)
{
    AllocateBuffers({PRCL3_SetPrintingQuality_Data_1, PRCL3_SetUserDefinedLUT_Data_1, PRCL3_MakePage_Data,
                     PRCL3_Proceed_Data, PRCL3_EndOfPage_Data, PRCL3_TerminatePage_Data, PRCL3_MakeImageObject_Data_1,
                     PRCL3_SendData_Data, Size(PRCL3_SetPrintingQuality_Data_1), Size(PRCL3_SetUserDefinedLUT_Data_1),
                     Size(PRCL3_MakePage_Data), Size(PRCL3_Proceed_Data), Size(PRCL3_EndOfPage_Data),
                     Size(PRCL3_TerminatePage_Data), Size(PRCL3_MakeImageObject_Data_1), Size(PRCL3_SendData_Data)});
    // Both offsets must be in place before SetGeometry, whose setters already use qlty_x_at_.
    qlty_l_at_ = qlty::L1;
    qlty_x_at_ = qlty::X1;
    SetGeometry(dev_res, prt_res, sheet, area, margin);
}

unsigned int CPRCL3V1_1::uiGetLength_SetPrintingQuality()
{
    return Size(PRCL3_SetPrintingQuality_Data_1);
}
unsigned int CPRCL3V1_1::uiGetLength_SetUserDefinedLUT()
{
    return Size(PRCL3_SetUserDefinedLUT_Data_1);
}
unsigned int CPRCL3V1_1::uiGetLength_MakeImageObject()
{
    return Size(PRCL3_MakeImageObject_Data_1);
}

void CPRCL3V1_1::vSetqltyHtSubType(unsigned char v)
{
    qlty_[qlty::S1] = v;
}
unsigned char CPRCL3V1_1::ucGetqltyHtSubType()
{
    return qlty_[qlty::S1];
}
void CPRCL3V1_1::vSetqltyOverprint(unsigned short v)
{
    // No native copy is kept for this field; the getter decodes it from the buffer.
    StoreBE16(qlty_ + qlty::E1, v);
}
// Read in the same byte order the setter wrote, so the getter returns what was set.
unsigned short CPRCL3V1_1::usGetqltyOverprint()
{
    return LoadBE16(qlty_ + qlty::E1);
}
void CPRCL3V1_1::vSetqltyUpperSkip(unsigned char v)
{
    qlty_[qlty::J1] = v;
}
unsigned char CPRCL3V1_1::ucGetqltyUpperSkip()
{
    return qlty_[qlty::J1];
}
void CPRCL3V1_1::vSetslutId(unsigned short v)
{
    Keep(slut_i_, slut_ + slut::I, v);
}
void CPRCL3V1_1::vSetslutDataLength(unsigned int v)
{
    Keep(slut_length_, slut_ + slut::Length, v);
}

bool CPRCL3V1_1::bSelectHalftone(int colour_type, int halftone_type, unsigned char *out)
{
    // Gives 5 for colour type 4 and 4 for the others.
    if (halftone_type == 1) { // diffusion
        *out = colour_type == 4 ? 5 : 4;
        return true;
    }
    if (halftone_type == 3) { // dispersed
        *out = colour_type == 4 ? 2 : 0;
        return true;
    }
    // Other halftone types have no code here, and out keeps the caller's value.
    return false;
}

bool CPRCL3V1_1::bSelectBlackAndWhitePrinting(int format, int mono, int grey, unsigned char *out)
{
    // Format 0 forces 1 even when grey is set, and only a mono of exactly 1 counts. For example,
    // format 0 with grey gives 1, while format 1 with grey gives 2.
    if (mono == 1 || format == 0) {
        *out = 1;
    } else {
        *out = grey ? 2 : 0;
    }
    return true;
}

// ---- second generation

CPRCL3V1_2::CPRCL3V1_2(tagPOINT dev_res, tagPOINT prt_res, tagPOINT sheet, tagPOINT area, const tagPOINT &margin)
{
    // The null slut template with size 0 leaves slut_ null. This class does not override the slut
    // operations, so the base's empty ones apply.
    AllocateBuffers({PRCL3_SetPrintingQuality_Data_2, nullptr, PRCL3_MakePage_Data, PRCL3_Proceed_Data,
                     PRCL3_EndOfPage_Data, PRCL3_TerminatePage_Data, PRCL3_MakeImageObject_Data_2, PRCL3_SendData_Data,
                     Size(PRCL3_SetPrintingQuality_Data_2), 0, Size(PRCL3_MakePage_Data), Size(PRCL3_Proceed_Data),
                     Size(PRCL3_EndOfPage_Data), Size(PRCL3_TerminatePage_Data), Size(PRCL3_MakeImageObject_Data_2),
                     Size(PRCL3_SendData_Data)});
    qlty_l_at_ = qlty::L2;
    qlty_x_at_ = qlty::X2;
    SetGeometry(dev_res, prt_res, sheet, area, margin);
    photo_count_ = 0;
}

unsigned int CPRCL3V1_2::uiGetLength_SetPrintingQuality()
{
    // Prefix, fixed parameters and the counted tones: 69 bytes with no tones, 8 + 61 + 32 = 101
    // with sixteen. Ask for it after vSetqltyPhoto, since that call can change it.
    return 8 + qlty::kFixed2 + 2u * photo_count_;
}
unsigned int CPRCL3V1_2::uiGetLength_MakeImageObject()
{
    return Size(PRCL3_MakeImageObject_Data_2);
}

bool CPRCL3V1_2::bSelectHalftone(int colour_type, int halftone_type, unsigned char *out)
{
    // Only type 3 has a code, and it is 0 whatever the colour type.
    if (halftone_type != 3) return false;
    *out = 0;
    return true;
}

bool CPRCL3V1_2::bSelectBlackAndWhitePrinting(int format, int mono, int grey, unsigned char *out)
{
    // Grey is tested before the format here, so format 0 with grey gives 2, and format 0 without
    // grey gives 3 rather than the first generation's 1.
    if (mono == 1) {
        *out = 1;
    } else if (grey) {
        *out = 2;
    } else {
        *out = format == 0 ? 3 : 0;
    }
    return true;
}

// Fills the whole photo block and resizes the command to match. A count of 20 is cut to 16, giving
// a length field of 61 + 32 = 93 and a total of 101 bytes. When values is not null it must hold at
// least the clamped count of entries.
void CPRCL3V1_2::vSetqltyPhoto(int gamma, int brightness, int contrast, int saturation, int red, int green, int blue,
                               int count, int *values)
{
    StoreBE16(qlty_ + qlty::Gamma2, static_cast<uint16_t>(Clamp(gamma, 100, 300)));
    const int adjust[] = {brightness, contrast, saturation, red, green, blue};
    for (unsigned i = 0; i < 6; ++i) {
        // One signed byte each in two's complement, so -50 is stored as 0xCE.
        qlty_[qlty::Adjust2 + i] = static_cast<uint8_t>(static_cast<int8_t>(Clamp(adjust[i], -50, 50)));
    }
    // Set before the loop and the length update, which both depend on it. A negative count becomes
    // 0.
    photo_count_ = static_cast<uint16_t>(Clamp(count, 0, qlty::kMaxTones));
    StoreBE16(qlty_ + qlty::Count2, photo_count_);
    // Runs over all sixteen places, not just the counted ones, so values from an earlier, longer
    // list do not remain in the buffer.
    for (unsigned i = 0; i < qlty::kMaxTones; ++i) {
        // Without a value list the counted tones keep the neutral value.
        const int v = i < photo_count_ && values != nullptr ? Clamp(values[i], 0, 4096) : 1024;
        StoreBE16(qlty_ + qlty::Tones2 + 2 * i, static_cast<uint16_t>(v));
    }
    // Without this the length field would still describe the previous tone count.
    vSetqltyCommandHeaderSize(static_cast<uint16_t>(qlty::kFixed2 + 2 * photo_count_));
}

void CPRCL3V1_2::vSetqltyUnitNumber(unsigned int v)
{
    StoreBE32(qlty_ + qlty::G2, v);
}
void CPRCL3V1_2::vSetqltyIntent(int v)
{
    // A negative value goes out as its 32-bit two's complement pattern, so -1 becomes FF FF FF FF.
    StoreBE32(qlty_ + qlty::I2, static_cast<uint32_t>(v));
}
void CPRCL3V1_2::vSetmkimFormat(unsigned char v)
{
    mkim_[mkim::F] = v;
}
void CPRCL3V1_2::vSetqltyCmSubType(int v)
{
    StoreBE32(qlty_ + qlty::U2, static_cast<uint32_t>(v));
}
