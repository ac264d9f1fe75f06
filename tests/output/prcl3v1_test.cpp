// The page-language command builders against the printer's command tables, written the way the
// tables write them: hex pairs and "quoted ASCII".
#include "output/prcl3v1.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "tests/support/wire_text.h"

namespace {

using qrtest::Bytes;
using qrtest::wire;

// Geometry that leaves every template value the constructor sets as the template has it, apart
// from the make and mkim denominators, which the constructor sets from the source resolution.
std::unique_ptr<CPRCL3V1> Make(int variant, tagPOINT dev = {360, 360}, tagPOINT prt = {360, 360},
                               tagPOINT sheet = {-1, -1}, tagPOINT area = {-1, -1}, tagPOINT margin = {0, 0})
{
    // Variant numbers are 1 and 2, and the setter table uses them as bits too. The -1 defaults
    // appear in the commands as FF FF FF FF, since the sizes are sent as 32-bit values.
    if (variant == 1) return std::make_unique<CPRCL3V1_1>(dev, prt, sheet, area, margin);
    return std::make_unique<CPRCL3V1_2>(dev, prt, sheet, area, margin);
}

// Copies the bytes out of the builder. Tests take a command, call a setter and take it again, so
// the first result must not follow later changes in the builder's own buffer.
Bytes Command(void *p, unsigned n)
{
    // The second generation has no "slut" command and returns null for it, which becomes an empty
    // vector.
    if (p == nullptr) return {};
    const auto *b = static_cast<const uint8_t *>(p);
    return Bytes(b, b + n);
}

// Taking the two member functions as template arguments turns each pointer and length pair into a
// plain function, so all commands share one type and can sit in the tables below. A pointer getter
// paired with another command's length would still compile.
template <void *(CPRCL3V1::*Get)(), unsigned int (CPRCL3V1::*Length)()>
Bytes Sent(CPRCL3V1 &c)
{
    // The order of these two calls is not fixed by the language, so neither may rely on the other
    // having run first.
    return Command((c.*Get)(), (c.*Length)());
}

// Each command as a sender takes it: pointer and length from the builder.
Bytes (*const Quality)(CPRCL3V1 &) =
    Sent<&CPRCL3V1::pvGet_SetPrintingQuality, &CPRCL3V1::uiGetLength_SetPrintingQuality>;
Bytes (*const Lut)(CPRCL3V1 &) = Sent<&CPRCL3V1::pvGet_SetUserDefinedLUT, &CPRCL3V1::uiGetLength_SetUserDefinedLUT>;
Bytes (*const MakePage)(CPRCL3V1 &) = Sent<&CPRCL3V1::pvGet_MakePage, &CPRCL3V1::uiGetLength_MakePage>;
Bytes (*const Proceed)(CPRCL3V1 &) = Sent<&CPRCL3V1::pvGet_Proceed, &CPRCL3V1::uiGetLength_Proceed>;
Bytes (*const EndPage)(CPRCL3V1 &) = Sent<&CPRCL3V1::pvGet_EndOfPage, &CPRCL3V1::uiGetLength_EndOfPage>;
Bytes (*const Terminate)(CPRCL3V1 &) = Sent<&CPRCL3V1::pvGet_TerminatePage, &CPRCL3V1::uiGetLength_TerminatePage>;
// Length depends on the variant: 46 bytes in the first generation, 49 in the second, which adds
// the three bytes of "F".
Bytes (*const MakeImage)(CPRCL3V1 &) = Sent<&CPRCL3V1::pvGet_MakeImageObject, &CPRCL3V1::uiGetLength_MakeImageObject>;
Bytes (*const SendData)(CPRCL3V1 &) = Sent<&CPRCL3V1::pvGet_SendData, &CPRCL3V1::uiGetLength_SendData>;

struct TemplateCase {
    int variant;
    const char *name;
    Bytes (*get)(CPRCL3V1 &);
    size_t length;
    const char *expected;
};

// Bytes 2 and 3 of a command count what follows its first eight bytes, high byte first. The
// 49-byte "qlty" has 49 - 8 = 41 = 00 29, and "proc", which is just those eight bytes, has 00 00.
// Adding a field therefore changes both the count and the length column. The resolution 360 from
// Make appears as 01 68.
const TemplateCase kTemplates[] = {
    {1, "qlty", Quality, 49,
     "1B 6D 00 29 \"qlty\" \"B:\" 00 \"W:\" 00 \"D:\" 00 \"Z:\" 00 \"H:\" 01 68 \"V:\" 01 68 \"F:\" 01 \"S:\" 00 "
     "\"L:\" 00 00 \"X:\" 01 68 \"E:\" 00 00 \"J:\" 01"},
    {1, "slut", Lut, 18, "1B 6D 00 0A \"slut\" \"I:\" 00 00 \"+:\" 00 00 00 00"},
    {1, "make", MakePage, 51,
     "1B 70 00 2B \"make\" \"D:\" 01 68 \"M:\" FF FF FF FF \"N:\" FF FF FF FF \"T:\" 00 00 00 00 "
     "\"L:\" 00 00 00 00 \"W:\" FF FF FF FF \"H:\" FF FF FF FF \"A:\" 02"},
    {1, "proc", Proceed, 8, "1B 70 00 00 \"proc\""},
    {1, "endp", EndPage, 11, "1B 70 00 03 \"endp\" \"E:\" 01"},
    {1, "term", Terminate, 11, "1B 70 00 03 \"term\" \"E:\" 01"},
    {1, "mkim", MakeImage, 46,
     "1B 6F 00 26 \"mkim\" \"#:\" 00 00 \"D:\" 01 68 \"X:\" 00 00 00 00 \"Y:\" 00 00 00 00 \"W:\" 00 00 00 00 "
     "\"H:\" 00 00 00 00 \"J:\" 00 00 00 00"},
    {1, "dsnd", SendData, 22, "1B 64 00 0E \"dsnd\" \"#:\" 00 00 \"S:\" 00 01 \"+:\" 00 00 00 00"},
    // The second generation sends 69 bytes of its 101-byte quality buffer until a photo block with
    // tone values is set; its tone values all start at 1024.
    {2, "qlty", Quality, 69,
     "1B 6D 00 3D \"qlty\" \"B:\" 00 \"W:\" 00 \"D:\" 00 \"Z:\" 00 \"H:\" 01 68 \"V:\" 01 68 \"F:\" 01 "
     "\"L:\" FF FF \"X:\" 01 68 \"I:\" 00 00 00 00 \"G:\" 00 00 00 00 \"U:\" 00 00 00 00 "
     "\"P:\" 00 64 00 00 00 00 00 00 00 00"},
    {2, "slut", Lut, 0, ""},
    {2, "make", MakePage, 51,
     "1B 70 00 2B \"make\" \"D:\" 01 68 \"M:\" FF FF FF FF \"N:\" FF FF FF FF \"T:\" 00 00 00 00 "
     "\"L:\" 00 00 00 00 \"W:\" FF FF FF FF \"H:\" FF FF FF FF \"A:\" 02"},
    {2, "proc", Proceed, 8, "1B 70 00 00 \"proc\""},
    {2, "endp", EndPage, 11, "1B 70 00 03 \"endp\" \"E:\" 01"},
    {2, "term", Terminate, 11, "1B 70 00 03 \"term\" \"E:\" 01"},
    {2, "mkim", MakeImage, 49,
     "1B 6F 00 29 \"mkim\" \"#:\" 00 00 \"D:\" 01 68 \"X:\" 00 00 00 00 \"Y:\" 00 00 00 00 \"W:\" 00 00 00 00 "
     "\"H:\" 00 00 00 00 \"J:\" 00 00 00 00 \"F:\" 01"},
    {2, "dsnd", SendData, 22, "1B 64 00 0E \"dsnd\" \"#:\" 00 00 \"S:\" 00 01 \"+:\" 00 00 00 00"},
};

TEST(Prcl3v1, EveryCommandMatchesItsTemplateAndLength)
{
    for (const TemplateCase &t : kTemplates) {
        SCOPED_TRACE(std::string("variant ") + std::to_string(t.variant) + " " + t.name);
        // A new builder per row, since the table describes the state right after construction.
        auto builder = Make(t.variant);
        const Bytes got = t.get(*builder);
        EXPECT_EQ(got.size(), t.length);
        EXPECT_EQ(got, wire(t.expected));
    }
}

// The values passed in are all different, so two members that change places would be noticed. The
// x of the margin ends up in "L" and its y in "T"; x and y of sheet and area fill "M", "N" and
// "W", "H".
TEST(Prcl3v1, ConstructorPlacesTheJobGeometry)
{
    for (int variant : {1, 2}) {
        SCOPED_TRACE(variant);
        auto b = Make(variant, {600, 1200}, {720, 1440}, {0x11223344, 0x55667788}, {0x01020304, 0x05060708},
                      {0x0A0B0C0D, 0x0E0F1011});
        const Bytes q = Quality(*b);
        // The first generation has a three-byte "S" field between "F" and "L" which the second
        // lacks, so "X" sits three bytes earlier there: 40 - 3 = 37.
        const unsigned x = variant == 1 ? 40 : 37; // "X" sits behind the variant's "L"
        // 720 is 0x02D0 and 1440 is 0x05A0: the second constructor argument, not the first, goes
        // into "H" and "V".
        EXPECT_EQ(Bytes(q.begin() + 22, q.begin() + 24), wire("02 D0"));
        EXPECT_EQ(Bytes(q.begin() + 26, q.begin() + 28), wire("05 A0"));
        // 1200 is 0x04B0, the y of the first constructor argument and not its x of 600. The same
        // 1200 is the denominator in "make" and "mkim".
        EXPECT_EQ(Bytes(q.begin() + x, q.begin() + x + 2), wire("04 B0"));
        EXPECT_EQ(MakePage(*b), wire("1B 70 00 2B \"make\" \"D:\" 04 B0 \"M:\" 11 22 33 44 \"N:\" 55 66 77 88 "
                                     "\"T:\" 0E 0F 10 11 \"L:\" 0A 0B 0C 0D \"W:\" 01 02 03 04 \"H:\" 05 06 07 08 "
                                     "\"A:\" 02"));
        const Bytes m = MakeImage(*b);
        EXPECT_EQ(Bytes(m.begin() + 14, m.begin() + 16), wire("04 B0"));
        // The getters give back ordinary numbers although the buffer holds them high byte first,
        // so each has to undo the swap.
        EXPECT_EQ(b->usGetqltyHorizontalResolution(), 720);
        EXPECT_EQ(b->usGetqltyVerticalResolution(), 1440);
        EXPECT_EQ(b->usGetqltyDevelopmentResolution(), 1200);
        EXPECT_EQ(b->usGetmakeDenominator(), 1200);
        EXPECT_EQ(b->usGetmkimDenominator(), 1200);
        EXPECT_EQ(b->ulGetmakeSheetWidth(), 0x11223344u);
        EXPECT_EQ(b->ulGetmakeTopMargin(), 0x0E0F1011u);
        EXPECT_FALSE(b->bGetOffsetSetted());
    }
}

// Each setter with a value wider than a byte in every position, the command it changes, the
// offset of the value and the bytes expected there; the getter must give the value back.
struct SetterCase {
    const char *name;
    int variants; // bit 0: first generation, bit 1: second
    std::function<void(CPRCL3V1 &)> set;
    std::function<uint32_t(CPRCL3V1 &)> get; // null when the variant has no getter
    // The number the getter returns once the test value has been cut to the field's width. Unused,
    // and 0, where there is no getter.
    uint32_t value;
    Bytes (*command)(CPRCL3V1 &);
    // Offset of the value itself, behind its two-character tag, in the first and second
    // generation. Where a variant lacks the field the offset is 0 and is not used, because the
    // mask skips that variant.
    unsigned offset1, offset2;
    const char *bytes;
};

// Four different bytes, cut to the width of the parameter: an unsigned char gets D4, an unsigned
// short C3D4, and an int all 32 bits as a negative number. A setter that mixes up the byte order
// or writes too few bytes cannot produce the expected field.
#define SETTER(name, T) [](CPRCL3V1 &c) { c.vSet##name(static_cast<T>(0xA1B2C3D4u)); }

// Offsets follow from the layout: eight bytes of prefix, then a two-byte tag before each value. In
// "qlty" the value of "B" is at 8 + 2 = 10, and the tag of "W" follows that one byte, which puts
// its value at 11 + 2 = 13. A field inserted in the middle moves the offsets of all fields behind
// it.
const std::vector<SetterCase> &setters()
{
    static const std::vector<SetterCase> t = {
        {"qlty B", 3, SETTER(qltyBlackAndWhitePrinting, unsigned char),
         [](CPRCL3V1 &c) { return c.ucGetqltyBlackAndWhitePrinting(); }, 0xD4, Quality, 10, 10, "D4"},
        {"qlty W", 3, SETTER(qltyVorlane, unsigned char), [](CPRCL3V1 &c) { return c.ucGetqltyVorlane(); }, 0xD4,
         Quality, 13, 13, "D4"},
        {"qlty D", 3, SETTER(qltyPrintingDirectionControl, unsigned char),
         [](CPRCL3V1 &c) { return c.ucGetqltyPrintingDirectionControl(); }, 0xD4, Quality, 16, 16, "D4"},
        {"qlty Z", 3, SETTER(qltyDotSize, unsigned char), [](CPRCL3V1 &c) { return c.ucGetqltyDotSize(); }, 0xD4,
         Quality, 19, 19, "D4"},
        {"qlty H", 3, SETTER(qltyHorizontalResolution, unsigned short),
         [](CPRCL3V1 &c) { return c.usGetqltyHorizontalResolution(); }, 0xC3D4, Quality, 22, 22, "C3 D4"},
        {"qlty V", 3, SETTER(qltyVerticalResolution, unsigned short),
         [](CPRCL3V1 &c) { return c.usGetqltyVerticalResolution(); }, 0xC3D4, Quality, 26, 26, "C3 D4"},
        {"qlty F", 3, SETTER(qltyHalftone, unsigned char), [](CPRCL3V1 &c) { return c.ucGetqltyHalftone(); }, 0xD4,
         Quality, 30, 30, "D4"},
        {"qlty S", 1, SETTER(qltyHtSubType, unsigned char), [](CPRCL3V1 &c) { return c.ucGetqltyHtSubType(); }, 0xD4,
         Quality, 33, 0, "D4"},
        {"qlty L", 3, SETTER(qltyIdOfUserDefinedLUT, unsigned short),
         [](CPRCL3V1 &c) { return c.usGetqltyIdOfUserDefinedLUT(); }, 0xC3D4, Quality, 36, 33, "C3 D4"},
        {"qlty X", 3, SETTER(qltyHorizontalDevelopmentResolution, unsigned short),
         [](CPRCL3V1 &c) { return c.usGetqltyDevelopmentResolution(); }, 0xC3D4, Quality, 40, 37, "C3 D4"},
        // The overprint count reads back in the byte order it was written in.
        {"qlty E", 1, SETTER(qltyOverprint, unsigned short), [](CPRCL3V1 &c) { return c.usGetqltyOverprint(); }, 0xC3D4,
         Quality, 44, 0, "C3 D4"},
        {"qlty J", 1, SETTER(qltyUpperSkip, unsigned char), [](CPRCL3V1 &c) { return c.ucGetqltyUpperSkip(); }, 0xD4,
         Quality, 48, 0, "D4"},
        {"qlty I", 2, SETTER(qltyIntent, int), nullptr, 0, Quality, 0, 41, "A1 B2 C3 D4"},
        {"qlty G", 2, SETTER(qltyUnitNumber, unsigned int), nullptr, 0, Quality, 0, 47, "A1 B2 C3 D4"},
        {"qlty U", 2, SETTER(qltyCmSubType, int), nullptr, 0, Quality, 0, 53, "A1 B2 C3 D4"},
        {"slut I", 1, SETTER(slutId, unsigned short), [](CPRCL3V1 &c) { return c.usGetslutId(); }, 0xC3D4, Lut, 10, 0,
         "C3 D4"},
        {"slut +", 1, SETTER(slutDataLength, unsigned int), [](CPRCL3V1 &c) { return c.ulGetslutDataLength(); },
         0xA1B2C3D4, Lut, 14, 0, "A1 B2 C3 D4"},
        {"make D", 3, SETTER(makeDenominator, unsigned short), [](CPRCL3V1 &c) { return c.usGetmakeDenominator(); },
         0xC3D4, MakePage, 10, 10, "C3 D4"},
        {"make M", 3, SETTER(makeSheetWidth, unsigned int), [](CPRCL3V1 &c) { return c.ulGetmakeSheetWidth(); },
         0xA1B2C3D4, MakePage, 14, 14, "A1 B2 C3 D4"},
        {"make N", 3, SETTER(makeSheetHeight, unsigned int), [](CPRCL3V1 &c) { return c.ulGetmakeSheetHeight(); },
         0xA1B2C3D4, MakePage, 20, 20, "A1 B2 C3 D4"},
        {"make T", 3, SETTER(makeTopMargin, unsigned int), [](CPRCL3V1 &c) { return c.ulGetmakeTopMargin(); },
         0xA1B2C3D4, MakePage, 26, 26, "A1 B2 C3 D4"},
        {"make L", 3, SETTER(makeLeftMargin, unsigned int), [](CPRCL3V1 &c) { return c.ulGetmakeLeftMargin(); },
         0xA1B2C3D4, MakePage, 32, 32, "A1 B2 C3 D4"},
        {"make W", 3, SETTER(makePrintAreaWidth, unsigned int), [](CPRCL3V1 &c) { return c.ulGetmakePrintAreaWidth(); },
         0xA1B2C3D4, MakePage, 38, 38, "A1 B2 C3 D4"},
        {"make H", 3, SETTER(makePrintAreaHeight, unsigned int),
         [](CPRCL3V1 &c) { return c.ulGetmakePrintAreaHeight(); }, 0xA1B2C3D4, MakePage, 44, 44, "A1 B2 C3 D4"},
        {"make A", 3, SETTER(makeArrangement, unsigned char), [](CPRCL3V1 &c) { return c.ucGetmakeArrangement(); },
         0xD4, MakePage, 50, 50, "D4"},
        {"endp E", 3, SETTER(endpEject, unsigned char), [](CPRCL3V1 &c) { return c.ucGetendpEject(); }, 0xD4, EndPage,
         10, 10, "D4"},
        {"term E", 3, SETTER(termEject, unsigned char), [](CPRCL3V1 &c) { return c.ucGettermEject(); }, 0xD4, Terminate,
         10, 10, "D4"},
        {"mkim #", 3, SETTER(mkimObjectNumber, unsigned short), [](CPRCL3V1 &c) { return c.usGetmkimObjectNumber(); },
         0xC3D4, MakeImage, 10, 10, "C3 D4"},
        {"mkim D", 3, SETTER(mkimDenominator, unsigned short), [](CPRCL3V1 &c) { return c.usGetmkimDenominator(); },
         0xC3D4, MakeImage, 14, 14, "C3 D4"},
        {"mkim X", 3, SETTER(mkimHorizontalPosition, unsigned int),
         [](CPRCL3V1 &c) { return c.ulGetmkimHorizontalPosition(); }, 0xA1B2C3D4, MakeImage, 18, 18, "A1 B2 C3 D4"},
        {"mkim Y", 3, SETTER(mkimVerticalPosition, unsigned int),
         [](CPRCL3V1 &c) { return c.ulGetmkimVerticalPosition(); }, 0xA1B2C3D4, MakeImage, 24, 24, "A1 B2 C3 D4"},
        {"mkim W", 3, SETTER(mkimPrintingAreaWidth, unsigned int),
         [](CPRCL3V1 &c) { return c.ulGetmkimPrintingAreaWidth(); }, 0xA1B2C3D4, MakeImage, 30, 30, "A1 B2 C3 D4"},
        {"mkim H", 3, SETTER(mkimPrintingAreaHeight, unsigned int),
         [](CPRCL3V1 &c) { return c.ulGetmkimPrintingAreaHeight(); }, 0xA1B2C3D4, MakeImage, 36, 36, "A1 B2 C3 D4"},
        {"mkim J", 3, SETTER(mkimVerticalJpegPosition, unsigned int),
         [](CPRCL3V1 &c) { return c.ulGetmkimVerticalJpegPosition(); }, 0xA1B2C3D4, MakeImage, 42, 42, "A1 B2 C3 D4"},
        {"mkim F", 2, SETTER(mkimFormat, unsigned char), nullptr, 0, MakeImage, 0, 48, "D4"},
        {"dsnd #", 3, SETTER(dsndObjectNumber, unsigned short), [](CPRCL3V1 &c) { return c.usGetdsndObjectNumber(); },
         0xC3D4, SendData, 10, 10, "C3 D4"},
        {"dsnd S", 3, SETTER(dsndStatus, unsigned short), [](CPRCL3V1 &c) { return c.usGetdsndStatus(); }, 0xC3D4,
         SendData, 14, 14, "C3 D4"},
        {"dsnd +", 3, SETTER(dsndDataLength, unsigned int), [](CPRCL3V1 &c) { return c.ulGetdsndDataLength(); },
         0xA1B2C3D4, SendData, 18, 18, "A1 B2 C3 D4"},
    };
    return t;
}

TEST(Prcl3v1, EverySetterWritesBigEndianAtItsFieldOnly)
{
    for (int variant : {1, 2}) {
        for (const SetterCase &s : setters()) {
            // Works because the variant numbers 1 and 2 equal the mask bits 1 and 2; a third
            // generation would need the number 4.
            if (!(s.variants & variant)) continue;
            SCOPED_TRACE(std::string(s.name) + " variant " + std::to_string(variant));
            auto b = Make(variant);
            // Taken before the setter runs, then patched below with the new field, which gives the
            // full command expected afterwards.
            Bytes expected = s.command(*b);
            const Bytes field = wire(s.bytes);
            const unsigned at = variant == 1 ? s.offset1 : s.offset2;
            // Keeps the copy below inside the vector if an offset in the table is too large.
            ASSERT_LE(at + field.size(), expected.size());
            std::copy(field.begin(), field.end(), expected.begin() + at);
            s.set(*b);
            // Compares the whole command, so a setter that spills into the next field or changes
            // the count in the header is caught.
            EXPECT_EQ(s.command(*b), expected);
            if (s.get) {
                EXPECT_EQ(s.get(*b), s.value);
            }
        }
    }
}

TEST(Prcl3v1, OperationsAVariantLacksChangeNothing)
{
    // First generation: no photo block, unit, intent, colour-management subtype or object format.
    auto first = Make(1);
    const Bytes q1 = Quality(*first), m1 = MakeImage(*first);
    int values[16] = {};
    // These calls exist on the common base, so code holding either generation can make them; here
    // they must leave both commands as they were.
    first->vSetqltyPhoto(200, 1, 2, 3, 4, 5, 6, 16, values);
    first->vSetqltyUnitNumber(7);
    first->vSetqltyIntent(7);
    first->vSetqltyCmSubType(7);
    first->vSetmkimFormat(7);
    EXPECT_EQ(Quality(*first), q1);
    EXPECT_EQ(MakeImage(*first), m1);

    // Second generation: no tone-table header, halftone subtype, overprint or upper skip.
    auto second = Make(2);
    const Bytes q2 = Quality(*second);
    second->vSetqltyHtSubType(7);
    second->vSetqltyOverprint(7);
    second->vSetqltyUpperSkip(7);
    second->vSetslutId(7);
    second->vSetslutDataLength(7);
    EXPECT_EQ(Quality(*second), q2);
    // The null pointer and the zero length go together: a sender that looks at either one sends
    // nothing.
    EXPECT_EQ(second->pvGet_SetUserDefinedLUT(), nullptr);
    EXPECT_EQ(second->uiGetLength_SetUserDefinedLUT(), 0u);
    // 0 and not the 7 passed above: the setter kept no copy that a getter could return.
    EXPECT_EQ(second->ucGetqltyHtSubType(), 0);
    EXPECT_EQ(second->usGetqltyOverprint(), 0);
    EXPECT_EQ(second->ucGetqltyUpperSkip(), 0);
    EXPECT_EQ(second->usGetslutId(), 0);
    EXPECT_EQ(second->ulGetslutDataLength(), 0u);
}

TEST(Prcl3v1, HeaderSizeAndOffsetFlag)
{
    for (int variant : {1, 2}) {
        auto b = Make(variant);
        // Overwrites the count in bytes 2 and 3 with the value given, even one that does not match
        // the command's size.
        b->vSetqltyCommandHeaderSize(0x1234);
        const Bytes q = Quality(*b);
        EXPECT_EQ(Bytes(q.begin() + 2, q.begin() + 4), wire("12 34"));
        EXPECT_EQ(b->ucGetqltyCommandHeaderSize(), 0x34); // cut to the getter's width
        b->vSetOffsetSetted(true);
        EXPECT_TRUE(b->bGetOffsetSetted());
    }
}

TEST(Prcl3v1, PhotoBlockIsLimitedAndKeepsLengthAndFieldInStep)
{
    struct Case {
        // Inputs are brought into range, as the cases below show: gamma 50 is sent as 100 and 301
        // as 300, brightness -80 as -50, count 20 as 16 and -4 as 0.
        int gamma, brightness, count;
        std::vector<int> values;
        const char *block; // from "P:" on
        // Bytes sent: 69 plus two for each tone value, so 73 for two of them and 101 for the full
        // sixteen.
        unsigned length;
    };
    // In the first case 5000 is cut to 4096 (10 00) and -3 raised to 0; brightness -50 is the byte
    // CE. The fourteen tone values not given stay at 1024 (04 00). In the last case, with count 0,
    // all sixteen do.
    const Case cases[] = {
        {50,
         -80,
         2,
         {5000, -3},
         "\"P:\" 00 64 CE 0A 00 00 00 00 00 02 10 00 00 00 04 00 04 00 04 00 04 00 04 00 04 00 04 00 04 00 "
         "04 00 04 00 04 00 04 00 04 00 04 00",
         73},
        {301, 50, 20, std::vector<int>(20, 7),
         "\"P:\" 01 2C 32 0A 00 00 00 00 00 10 00 07 00 07 00 07 00 07 00 07 00 07 00 07 00 07 00 07 00 07 00 07 "
         "00 07 00 07 00 07 00 07 00 07",
         101},
        {200,
         0,
         -4,
         {},
         "\"P:\" 00 C8 00 0A 00 00 00 00 00 00 04 00 04 00 04 00 04 00 04 00 04 00 04 00 04 00 04 00 04 00 04 00 "
         "04 00 04 00 04 00 04 00 04 00",
         69},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        auto b = Make(2);
        std::vector<int> values = c.values;
        // Padded to 20 because the second case passes a count of 20, so the pointer really covers
        // the count it is passed with. In the first case the added zeros lie beyond the count and
        // must not show up in the block.
        values.resize(20, 0);
        b->vSetqltyPhoto(c.gamma, c.brightness, 10, 0, 0, 0, 0, c.count, values.data());
        EXPECT_EQ(b->uiGetLength_SetPrintingQuality(), c.length);
        // Reads the full 101-byte buffer, not the length just checked, to see the tone values
        // stored behind the part that is sent.
        const Bytes all = Command(b->pvGet_SetPrintingQuality(), 101);
        // Offset 57 is where the "P:" tag begins, behind "U", whose four value bytes start at 53.
        EXPECT_EQ(Bytes(all.begin() + 57, all.end()), wire(c.block));
        // The header count must move with the tone values: 73 bytes give 65 and 101 give 93. If it
        // disagreed with the length sent, a reader of the stream would lose its place at the next
        // command.
        EXPECT_EQ(qr::LoadBE16(all.data() + 2), c.length - 8);
    }
}

TEST(Prcl3v1, HalftoneAndBlackAndWhiteSelection)
{
    struct Halftone {
        int variant, colour, type;
        bool ok;
        unsigned char code;
    };
    // The same input can give another result per generation: colour 4 with type 3 gives code 2 in
    // the first and 0 in the second, and type 1 is accepted by the first but refused by the
    // second.
    const Halftone halftones[] = {
        {1, 4, 1, true, 5},   {1, 2, 1, true, 4},   {1, 4, 3, true, 2}, {1, 0, 3, true, 0},
        {1, 4, 2, false, 99}, {2, 4, 1, false, 99}, {2, 4, 3, true, 0}, {2, 1, 0, false, 99},
    };
    for (const Halftone &h : halftones) {
        SCOPED_TRACE(testing::Message() << h.variant << " " << h.colour << " " << h.type);
        // Starts as 99, which is no code in the accepted rows, so the refused rows show that the
        // output was left alone.
        unsigned char out = 99;
        EXPECT_EQ(Make(h.variant)->bSelectHalftone(h.colour, h.type, &out), h.ok);
        EXPECT_EQ(out, h.code);
    }

    struct BlackWhite {
        int format, mono, grey;
        unsigned char first, second;
    };
    // With format 1 the generations agree: mono gives 1 even if grey is set too, grey alone gives
    // 2 and neither gives 0. With format 0 the first gives 1 in both rows, while the second gives
    // 2 with grey and 3 without.
    const BlackWhite cases[] = {
        {0, 0, 0, 1, 3}, {1, 1, 0, 1, 1}, {1, 1, 1, 1, 1}, {1, 0, 1, 2, 2}, {0, 0, 1, 1, 2}, {1, 0, 0, 0, 0},
    };
    for (const BlackWhite &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.mono << " " << c.grey);
        unsigned char out = 99;
        EXPECT_TRUE(Make(1)->bSelectBlackAndWhitePrinting(c.format, c.mono, c.grey, &out));
        EXPECT_EQ(out, c.first);
        EXPECT_TRUE(Make(2)->bSelectBlackAndWhitePrinting(c.format, c.mono, c.grey, &out));
        EXPECT_EQ(out, c.second);
    }
}

TEST(Prcl3v1, EndianConvertSwapsIntoWireOrder)
{
    // The cast selects the 16-bit form, as a bare literal would be an int.
    EXPECT_EQ(PRCL3V1_EndianConvert(static_cast<unsigned short>(0x1234)), 0x3412);
    EXPECT_EQ(PRCL3V1_EndianConvert(0x12345678u), 0x78563412u);
}

} // namespace
