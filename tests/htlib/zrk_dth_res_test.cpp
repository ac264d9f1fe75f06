/*
 * Exercises the parsers of three kinds of dither resource: switch tables that give a matrix id per
 * area and ink, threshold matrices in plain or block-code form, and offset tables. Writers or hex
 * strings supply the bytes, the Switch, Matrix and Offset helpers parse them, and the getters are
 * checked inside and just past their ranges. The refusal tables change one valid resource per case
 * and expect a null parser with a particular code in the error slot. Calls share that slot, so the
 * case loops clear it before each parse.
 */
#include "htlib/zrk_dth_res.h"

#include <gtest/gtest.h>

#include "support/zrk_dither_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;

class ZrkDthResTest : public ZrkFixture {
protected:
    ZRKDthSwcResParser *Switch(const Bytes &b)
    {
        // The length passed is that of the bytes really written, which is how a header stating
        // more than the resource holds can be refused.
        return ZRKCreateDthSwcResParser(Exact(b), b.size(), host_.callbacks().strncmp, mgr_);
    }
    ZRKDthResParser *Matrix(const Bytes &b)
    {
        return ZRKCreateDthResParser(Exact(b), b.size(), host_.callbacks().strncmp, mgr_);
    }
    ZRKDthOffResParser *Offset(const Bytes &b)
    {
        return ZRKCreateDthOffResParser(Exact(b), b.size(), host_.callbacks().strncmp, mgr_);
    }
    static qrtest::ZrkPlainMatrix Plain()
    {
        // A valid 8 x 4 matrix in row order; its largest value, 3100, fits in 12 bits. The refusal
        // cases need it to be accepted unchanged, so that the one field they alter is what causes
        // the refusal.
        qrtest::ZrkPlainMatrix m;
        m.width = 8;
        m.height = 4;
        for (int i = 0; i < 32; ++i) m.values.push_back(static_cast<uint16_t>(100 * i));
        return m;
    }
    static qrtest::ZrkUbecMatrix Ubec()
    {
        // Four blocks of eight entries. Thresholds must not fall within a block and orders must
        // stay below 8, so they run from 1000b to 1000b + 7 and from 7 down to 0. The descending
        // orders make an entry's order differ from its index.
        qrtest::ZrkUbecMatrix m;
        for (int b = 0; b < 4; ++b) {
            std::vector<std::pair<uint16_t, uint8_t>> block;
            for (int e = 0; e < 8; ++e)
                block.push_back({static_cast<uint16_t>(1000 * b + e), static_cast<uint8_t>(7 - e)});
            m.blocks.push_back(block);
        }
        return m;
    }
};

TEST_F(ZrkDthResTest, SwitchTables)
{
    qrtest::ZrkDitherSwitch one;
    one.areas = {{5, 6, 7}};
    ZRKDthSwcResParser *p = Switch(qrtest::WriteZrkDitherSwitch(one));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetDthSwcResAreaNum(p), 1);
    EXPECT_EQ(ZRKGetDthResNo(p, 0, 2), 7);
    EXPECT_EQ(ZRKGetDthResNo(p, 0, 3), -1);
    EXPECT_EQ(Slot(), kZRKDthSwcBadInk);
    // Cleared so that the next check sees only the code set by the bad area.
    ZRKSetErrorInfo(0);
    EXPECT_EQ(ZRKGetDthResNo(p, 1, 0), -1);
    EXPECT_EQ(Slot(), kZRKDthSwcBadArea);

    qrtest::ZrkDitherSwitch two;
    two.type = 2;
    // 65535 is the largest 16-bit id. It has to come back as a positive number, because -1 means a
    // failed lookup.
    two.areas = {{1, 2}, {3, 65535}, {5, 6}};
    p = Switch(qrtest::WriteZrkDitherSwitch(two));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetDthSwcResAreaNum(p), 3);
    EXPECT_EQ(ZRKGetDthResNo(p, 1, 1), 65535);
    EXPECT_EQ(ZRKGetDthResNo(p, 2, 0), 5);
    EXPECT_EQ(ZRKDeleteDthSwcResParser(p, mgr_), 0);
    EXPECT_EQ(ZRKDeleteDthSwcResParser(nullptr, mgr_), kZRKDthSwcNullParser);
    EXPECT_EQ(ZRKGetDthSwcResAreaNum(nullptr), -1);
}

TEST_F(ZrkDthResTest, SwitchTableRefusals)
{
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer; a
    // case has to carry its values in its own body.
    const struct {
        const char *what;
        void (*change)(qrtest::ZrkDitherSwitch &);
        int32_t code;
    } cases[] = {
        {"13 inks", [](auto &s) { s.areas = {std::vector<uint16_t>(13, 1)}; }, kZRKDthSwcTooManyInks},
        {"type 3", [](auto &s) { s.type = 3; }, kZRKDthSwcBadType},
        {"7 areas",
         [](auto &s) {
             s.type = 2;
             s.areas.assign(7, {1, 2});
         },
         kZRKDthSwcTooManyAreas},
        {"list past the end", [](auto &s) { s.ink_count = 5; }, kZRKDthSwcBadSignature},
        {"area offsets past the end",
         [](auto &s) {
             // One area is written while the header states six, so the offsets run past the end.
             // Seven would be refused for the count instead, with kZRKDthSwcTooManyAreas.
             s.type = 2;
             s.area_count = 6;
         },
         kZRKDthSwcBadSignature},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        qrtest::ZrkDitherSwitch s;
        s.areas = {{1, 2}};
        c.change(s);
        EXPECT_EQ(Switch(qrtest::WriteZrkDitherSwitch(s)), nullptr) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
    // A matrix given to the switch parser must be refused, not misread: the resource manager tries
    // an id as a switch table first and falls back to a matrix on refusal.
    ZRKSetErrorInfo(0);
    EXPECT_EQ(Switch(qrtest::WriteZrkPlainMatrix(Plain())), nullptr);
    EXPECT_EQ(Slot(), kZRKDthSwcBadSignature);
}

TEST_F(ZrkDthResTest, PlainMatrices)
{
    ZRKDthResParser *p = Matrix(qrtest::WriteZrkPlainMatrix(Plain()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetDthResType(p), 0);
    EXPECT_EQ(ZRKGetDthSizeH(p), 8);
    EXPECT_EQ(ZRKGetDthSizeV(p), 4);
    // Column 3 of row 2 is index 3 + 8 x 2 = 19, hence 1900.
    EXPECT_EQ(ZRKGetDthThresh(p, 3, 2), 1900);
    qrtest::ZrkPlainMatrix top = Plain();
    top.values[31] = 4095; // the largest 12-bit value is a threshold like any other
    ASSERT_NE(Matrix(qrtest::WriteZrkPlainMatrix(top)), nullptr);
    // Each coordinate is checked on its own. By index alone (8, 0) would be entry 8 and give 800,
    // the threshold of (0, 1).
    EXPECT_EQ(ZRKGetDthThresh(p, 8, 0), -1);
    EXPECT_EQ(ZRKGetDthThresh(p, 0, -1), -1);
    // The block getters answer -1 for a plain matrix, as the coordinate getter does for a
    // block-code one.
    EXPECT_EQ(ZRKGetDthUBECThresh(p, 0, 0), -1);
    EXPECT_EQ(ZRKGetDthUBECBlockNum(p), -1);

    // 12-bit packed values: the bytes 21 43 65 hold 0x321 and 0x654.
    qrtest::ZrkPlainMatrix packed;
    packed.width = 4;
    packed.height = 1;
    packed.bits = 12;
    packed.values = {0x321, 0x654, 0xFFF, 0x007};
    const Bytes b = qrtest::WriteZrkPlainMatrix(packed);
    // The written bytes are compared first, so a packing mistake shared by writer and parser
    // cannot cancel out. The middle byte 43 gives its low nibble to the top of 0x321 and its high
    // nibble to the bottom of 0x654.
    EXPECT_EQ(Bytes(b.begin() + 28, b.begin() + 31), qrtest::hex("21 43 65"));
    p = Matrix(b);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetDthThresh(p, 0, 0), 0x321);
    EXPECT_EQ(ZRKGetDthThresh(p, 1, 0), 0x654);
    // The second pair puts all ones beside a small value, so a nibble taken from the wrong
    // neighbour would show in either result.
    EXPECT_EQ(ZRKGetDthThresh(p, 2, 0), 0xFFF);
    EXPECT_EQ(ZRKGetDthThresh(p, 3, 0), 0x007);

    // Direction 1 makes the single shift field horizontal, and the vertical shift then reads 0.
    // With direction 0 the same field is the vertical shift.
    qrtest::ZrkPlainMatrix shifted = Plain();
    shifted.shift = 2;
    shifted.direction = 1;
    p = Matrix(qrtest::WriteZrkPlainMatrix(shifted));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetDthShiftH(p), 2);
    EXPECT_EQ(ZRKGetDthShiftV(p), 0);
    EXPECT_EQ(ZRKDeleteDthResParser(nullptr, mgr_), kZRKDthNullParser);
}

TEST_F(ZrkDthResTest, PlainMatrixRefusals)
{
    using M = qrtest::ZrkPlainMatrix;
    // Each case changes Plain() and names the code expected for it. A case that changes the size
    // also adjusts the value list, so that a wrong amount of data is not a second fault.
    const struct {
        const char *what;
        void (*change)(M &);
        int32_t code;
    } cases[] = {
        {"form bytes", [](M &m) { m.form9 = 2; }, kZRKDthBadForm},
        {"maximum", [](M &m) { m.max = 4095; }, kZRKDthBadMax},
        {"height 0",
         [](M &m) {
             m.height = 0;
             m.values.clear();
         },
         kZRKDthBadSize},
        {"narrower than 4",
         [](M &m) {
             // Twelve values fill 3 x 4 exactly, which leaves the width as the only fault.
             m.width = 3;
             m.values.resize(12);
         },
         kZRKDthBadSize},
        {"direction 2", [](M &m) { m.direction = 2; }, kZRKDthBadDirection},
        {"vertical shift beyond", [](M &m) { m.shift = 5; }, kZRKDthBadDirection},
        {"horizontal shift beyond",
         [](M &m) {
             // The bound follows the direction: 9 exceeds the width of 8 here, while the case
             // above exceeds the height of 4 with 5.
             m.direction = 1;
             m.shift = 9;
         },
         kZRKDthBadDirection},
        {"layout",
         [](M &m) {
             m.bytes_per_value = 2;
             m.extra_bits = 4;
         },
         kZRKDthBadLayout},
        {"byte 27", [](M &m) { m.byte27 = 1; }, kZRKDthBadByte27},
        // 16-bit values hold 12-bit thresholds; 4096 would wrap the stored threshold.
        {"16-bit value 4096", [](M &m) { m.values[5] = 4096; }, kZRKDthBadLayout},
        {"16-bit value 0xFFFF", [](M &m) { m.values[31] = 0xFFFF; }, kZRKDthBadLayout},
        {"values past the end", [](M &m) { m.values.resize(31); }, kZRKDthBadSignature},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        M m = Plain();
        c.change(m);
        EXPECT_EQ(Matrix(qrtest::WriteZrkPlainMatrix(m)), nullptr) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
    ZRKSetErrorInfo(0);
    // Eight bytes are fewer than either header needs: plain values start at byte 28 and block-code
    // entries at byte 72.
    EXPECT_EQ(Matrix(qrtest::hex("00 00 00 00 01 02 03 04")), nullptr);
    EXPECT_EQ(Slot(), kZRKDthBadSignature);
}

TEST_F(ZrkDthResTest, BlockCodeMatrices)
{
    ZRKDthResParser *p = Matrix(qrtest::WriteZrkUbecMatrix(Ubec()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetDthResType(p), 1);
    // The counts follow from the sizes: 8 x 4 pixels in blocks of 4 x 2 make two blocks across and
    // two down, with 4 x 2 = 8 entries each.
    EXPECT_EQ(ZRKGetDthUBECBlockNum(p), 4);
    EXPECT_EQ(ZRKGetDthUBECBlockNumH(p), 2);
    EXPECT_EQ(ZRKGetDthUBECBlockNumV(p), 2);
    EXPECT_EQ(ZRKGetDthUBECBlockSize(p), 8);
    EXPECT_EQ(ZRKGetDthUBECBlockSizeH(p), 4);
    EXPECT_EQ(ZRKGetDthUBECBlockSizeV(p), 2);
    EXPECT_EQ(ZRKGetDthUBECThresh(p, 2, 5), 2005);
    // Entry 5 has order 7 - 5 = 2, so mixing up the index and the order would be noticed.
    EXPECT_EQ(ZRKGetDthUBECOrder(p, 2, 5), 2);
    // Block 4 and entry 8 are each one past the last.
    EXPECT_EQ(ZRKGetDthUBECThresh(p, 4, 0), -1);
    EXPECT_EQ(ZRKGetDthUBECThresh(p, 0, 8), -1);
    EXPECT_EQ(ZRKGetDthThresh(p, 0, 0), -1);
}

TEST_F(ZrkDthResTest, BlockCodeRefusals)
{
    using U = qrtest::ZrkUbecMatrix;
    // Cases for the same field use values that fail for different reasons. A horizontal shift of 2
    // is not a whole number of 4-pixel blocks, 12 is three blocks but wider than the matrix, and
    // -4 is negative.
    const struct {
        const char *what;
        void (*change)(U &);
        int32_t code;
    } cases[] = {
        {"version", [](U &m) { m.version = 1; }, kZRKDthBadForm},
        {"data offset", [](U &m) { m.data_offset_delta = 4; }, kZRKDthUbecBadOffset},
        {"maximum", [](U &m) { m.max = 255; }, kZRKDthUbecBadMax},
        {"width 0", [](U &m) { m.width = 0; }, kZRKDthUbecBadSize},
        {"16 entries in 4 x 2", [](U &m) { m.entries = 16; }, kZRKDthUbecBadBlockSize},
        {"block 8 x 1",
         [](U &m) {
             // 8 x 1 still makes eight entries, so this shows that the block's shape is checked
             // and not just its area.
             m.block_w = 8;
             m.block_h = 1;
         },
         kZRKDthUbecBadBlockSize},
        {"12 entries", [](U &m) { m.entries = 12; }, kZRKDthUbecBadEntries},
        {"width 10", [](U &m) { m.width = 10; }, kZRKDthUbecWidthNotMultiple},
        {"height 5", [](U &m) { m.height = 5; }, kZRKDthUbecHeightNotMultiple},
        {"block count", [](U &m) { m.block_count = 5; }, kZRKDthUbecBadBlockCount},
        {"both shifts",
         [](U &m) {
             // Each shift is one whole block, 4 across and 2 down; what is refused is having both.
             m.shift_h = 4;
             m.shift_v = 2;
         },
         kZRKDthUbecTwoShifts},
        {"shift h 2", [](U &m) { m.shift_h = 2; }, kZRKDthUbecBadShiftH},
        {"shift h beyond", [](U &m) { m.shift_h = 12; }, kZRKDthUbecBadShiftH},
        {"negative shift h", [](U &m) { m.shift_h = -4; }, kZRKDthUbecBadShiftH},
        {"shift v 1", [](U &m) { m.shift_v = 1; }, kZRKDthUbecBadShiftV},
        {"word 60", [](U &m) { m.word60 = 1; }, kZRKDthUbecBadWord60},
        {"blocks past the end",
         [](U &m) {
             // The count is stated as four although only three blocks are left, so the size check
             // has to catch the missing data.
             m.blocks.pop_back();
             m.block_count = 4;
         },
         kZRKDthUbecBadOffset},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        U m = Ubec();
        c.change(m);
        EXPECT_EQ(Matrix(qrtest::WriteZrkUbecMatrix(m)), nullptr) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
}

// Block-code matrices written out byte by byte: the 72-byte header, then each entry as an LE16
// whose high nibble is the order and whose low 12 bits the threshold.
// GCC 12 at -O1 for i386 takes the inlined joining of the case table's strings for a copy or read past
// the end of a std::string temporary and of the table (it is neither).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
TEST_F(ZrkDthResTest, BlockThresholdsAscendAndOrdersNameAnEntry)
{
    // 8 entries of 4 x 2, a 4 x 2 matrix of one block.
    const char *const one_block8 = "00 00 00 00 E7 CB 0D 1E 02 00 00 00 48 00 00 00 08 00 00 00 04 00 00 00 "
                                   "02 00 00 00 01 00 00 00 04 00 00 00 02 00 00 00 F0 0F 00 00 00 00 00 00 "
                                   "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    // The same blocks, an 8 x 2 matrix of two.
    const char *const two_blocks8 = "00 00 00 00 E7 CB 0D 1E 02 00 00 00 48 00 00 00 08 00 00 00 04 00 00 00 "
                                    "02 00 00 00 02 00 00 00 08 00 00 00 02 00 00 00 F0 0F 00 00 00 00 00 00 "
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    // 16 entries of 4 x 4, a 4 x 4 matrix of one block.
    const char *const one_block16 = "00 00 00 00 E7 CB 0D 1E 02 00 00 00 48 00 00 00 10 00 00 00 04 00 00 00 "
                                    "04 00 00 00 01 00 00 00 04 00 00 00 04 00 00 00 F0 0F 00 00 00 00 00 00 "
                                    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ";
    // The first entry, bytes 10 70, is the LE16 0x7010: order 7, threshold 0x010. The trailing
    // space keeps the last byte apart from a second block appended in the cases below.
    const char *const block8 = "10 70 20 60 30 50 40 40 50 30 60 20 70 10 80 00 "; // orders 7 to 0
    // Thresholds may repeat but not fall, and the rule starts afresh in each block: a second block
    // may begin at 0x001 after a first one that ended at 0x080. An order must be below the entry
    // count, so 8 is refused with eight entries while 15 is accepted with sixteen.
    const struct {
        const char *what;
        const char *header;
        std::string data;
        bool accepted;
    } cases[] = {
        {"ascending, orders 0 to 7", one_block8, block8, true},
        {"equal thresholds", one_block8, "10 70 10 60 30 50 30 40 50 30 60 20 70 10 70 00", true},
        {"order 8 in 8 entries", one_block8, "10 70 20 60 30 50 40 40 50 30 60 20 70 10 80 80", false},
        {"order 15 in 8 entries", one_block8, "10 F0 20 60 30 50 40 40 50 30 60 20 70 10 80 00", false},
        {"one step down", one_block8, "10 70 20 60 30 50 2F 40 50 30 60 20 70 10 80 00", false},
        {"down at the last entry", one_block8, "10 70 20 60 30 50 40 40 50 30 60 20 70 10 6F 00", false},
        {"second block starts lower", two_blocks8,
         std::string(block8) + "01 00 02 10 03 20 04 30 05 40 06 50 07 60 08 70", true},
        {"second block steps down", two_blocks8,
         std::string(block8) + "01 00 02 10 03 20 04 30 05 40 04 50 07 60 08 70", false},
        {"second block has order 9", two_blocks8,
         std::string(block8) + "01 00 02 10 03 20 04 30 05 40 06 50 07 60 08 90", false},
        {"orders up to 15 in 16 entries", one_block16,
         "01 F0 02 E0 03 D0 04 C0 05 B0 06 A0 07 90 08 80 09 70 0A 60 0B 50 0C 40 0D 30 0E 20 0F 10 F0 0F", true},
        {"16 entries, last steps down", one_block16,
         "01 F0 02 E0 03 D0 04 C0 05 B0 06 A0 07 90 08 80 09 70 0A 60 0B 50 0C 40 0D 30 0E 20 0F 10 0E 00", false},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        ZRKDthResParser *p = Matrix(qrtest::hex(std::string(c.header) + c.data));
        EXPECT_EQ(p != nullptr, c.accepted) << c.what;
        // A falling threshold and an order out of range share one code, and an accepted matrix
        // must leave the slot at 0.
        EXPECT_EQ(Slot(), c.accepted ? 0 : kZRKDthUbecBadOffset) << c.what;
        if (p != nullptr) {
            // Comparing pointers is enough, since the table stores these same header pointers. The
            // first entry has order 15 in the 16-entry data and 7 in the other accepted cases.
            EXPECT_EQ(ZRKGetDthUBECOrder(p, 0, 0), c.header == one_block16 ? 15 : 7) << c.what;
        }
    }
}
#pragma GCC diagnostic pop

TEST_F(ZrkDthResTest, Offsets)
{
    qrtest::ZrkDitherOffset o;
    // An entry is numerator, denominator and addend for the horizontal offset, then the same three
    // for the vertical. The second entry has zero denominators, which the parser accepts; the
    // error comes when the offset is asked for.
    o.entries = {{{3, 2, 1, 1, 4, 2}}, {{1, 0, 0, 0, 0, 0}}};
    ZRKDthOffResParser *p = Offset(qrtest::WriteZrkDitherOffset(o));
    ASSERT_NE(p, nullptr);
    // The fraction must not be rounded before it is scaled: 3 / 2 cut to 1 would give 17. The
    // result is also not reduced to the matrix size, as 25 exceeds 16.
    EXPECT_EQ(ZRKGetDthOffsetH(p, 0, 0, 16), 25); // 1 + 16 x 3 / 2
    EXPECT_EQ(ZRKGetDthOffsetV(p, 5, 0, 16), 6);  // every area shares the table: 2 + 16 x 1 / 4
    EXPECT_EQ(Slot(), 0);
    EXPECT_EQ(ZRKGetDthOffsetH(p, 0, 1, 16), -1);
    EXPECT_EQ(Slot(), kZRKDthOffZeroDenominator);
    ZRKSetErrorInfo(0);
    // The table has two entries, so position 2 is the first one outside it.
    EXPECT_EQ(ZRKGetDthOffsetH(p, 0, 2, 16), -1);
    EXPECT_EQ(Slot(), kZRKDthOffBadPosition);
    // Area 5 was accepted above although the table is shared; area 6 is refused.
    EXPECT_EQ(ZRKGetDthOffsetH(p, 6, 0, 16), -1);

    ZRKSetErrorInfo(0);
    o.version = 2;
    EXPECT_EQ(Offset(qrtest::WriteZrkDitherOffset(o)), nullptr);
    EXPECT_EQ(Slot(), kZRKDthOffBadVersion);
    ZRKSetErrorInfo(0);
    // The version goes back to the accepted one, so the byte removed below is the only fault.
    o.version = 1;
    Bytes b = qrtest::WriteZrkDitherOffset(o);
    b.pop_back();
    EXPECT_EQ(Offset(b), nullptr);
    EXPECT_EQ(Slot(), kZRKDthOffBadSignature);
    EXPECT_EQ(ZRKDeleteDthOffResParser(nullptr, mgr_), kZRKDthOffNullParser);
}

} // namespace
