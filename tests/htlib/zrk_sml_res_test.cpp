/*
 * Checks that an SML resource is parsed into per-ink lookups and that damaged resources are
 * refused with the right code. A two-ink description is serialised by the test writer, optionally
 * altered before or after writing, and handed to ZRKCreateSmlResParser. Changes to the description
 * cover bad values, while changes to the written bytes break the signature, an entry size or the
 * indices linking the tables. The lookups take an ink code, not a position in the ink list.
 */
#include "htlib/zrk_sml_res.h"

#include <gtest/gtest.h>

#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;
using qrtest::ZrkSml;

class ZrkSmlResTest : public ZrkFixture {
protected:
    ZRKSmlResParser *Parse(const Bytes &b)
    {
        return ZRKCreateSmlResParser(Exact(b), b.size(), host_.callbacks().strncmp, mgr_);
    }
    static ZrkSml Sml()
    {
        ZrkSml s;
        s.grad = 4;
        qrtest::ZrkSmlInk cyan;
        cyan.code = 1;
        cyan.weights_x10 = {100, -25, 305};
        // The 4080 is exactly full scale and must be accepted; Refusals uses 4081 in the other ink
        // for the first value beyond it.
        cyan.rates = {{0, 10, 20, 4080}, {1, 11, 21, 31}, {2, 12, 22, 32}};
        cyan.dbl_gamma0 = 40;
        cyan.dbl_gamma255 = 8000;
        qrtest::ZrkSmlInk black;
        black.code = 12;
        // The second ink differs in entry width, so reading it with the first ink's two-byte step
        // would land on wrong rates.
        black.bytes_per_entry = 3;
        black.weights_x10 = {77};
        black.rates = {{5, 6, 7, 8}};
        s.inks = {cyan, black};
        return s;
    }
};

TEST_F(ZrkSmlResTest, ReadsInksRatesWeightsAndGammas)
{
    ZRKSmlResParser *p = Parse(qrtest::WriteZrkSml(Sml()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->ink_count, 2);
    EXPECT_EQ(p->codes[1], 12);
    // The code list ends with -1 after the last ink, here at index 2.
    EXPECT_EQ(p->codes[2], -1);
    EXPECT_EQ(ZRKGetSmlGradNum(p, 1), 4);
    EXPECT_EQ(ZRKGetSmlMaxValue(p, 12), 4080);
    EXPECT_EQ(ZRKGetSmlDotNum(p, 1), 3);
    EXPECT_EQ(ZRKGetSmlDotWeight(p, 1, 0), 10);
    EXPECT_EQ(ZRKGetSmlDotWeight(p, 1, 1), -2); // -25 / 10 truncates toward zero
    EXPECT_EQ(ZRKGetSmlDotWeight(p, 1, 2), 30);
    // Size 3 lies past this ink's three sizes and size 6 is further out still; both read as weight
    // 0 and not as an error.
    EXPECT_EQ(ZRKGetSmlDotWeight(p, 1, 3), 0);
    EXPECT_EQ(ZRKGetSmlDotWeight(p, 1, 6), 0);
    EXPECT_EQ(ZRKGetSmlGenerateRate(p, 1, 0, 3), 4080);
    EXPECT_EQ(ZRKGetSmlGenerateRate(p, 1, 2, 1), 12);
    EXPECT_EQ(ZRKGetSmlGenerateRate(p, 12, 0, 2), 7); // three-byte entries
    // Ink 12 has one dot size, so size 1 does not exist. The two lines below probe a level equal
    // to the level count and an ink that is absent, and each gives -1, which cannot be confused
    // with a real rate of 0.
    EXPECT_EQ(ZRKGetSmlGenerateRate(p, 12, 1, 0), -1);
    EXPECT_EQ(ZRKGetSmlGenerateRate(p, 1, 0, 4), -1);
    EXPECT_EQ(ZRKGetSmlGenerateRate(p, 2, 0, 0), -1);
    EXPECT_EQ(ZRKGetSmlDoubleGamma0(p, 1), 40);
    EXPECT_EQ(ZRKGetSmlDoubleGamma255(p, 1), 8000);
    EXPECT_EQ(ZRKGetSmlDoubleGamma0(p, 3), -1);
    // An unknown ink has 0 levels, whereas its rate and gamma lookups answer -1.
    EXPECT_EQ(ZRKGetSmlGradNum(p, 3), 0);
    EXPECT_EQ(ZRKGetSmlGradNum(nullptr, 1), 0);
    EXPECT_EQ(ZRKDeleteSmlResParser(p, mgr_), 0);
    EXPECT_EQ(ZRKDeleteSmlResParser(nullptr, mgr_), kZRKSmlNullParser);
}

TEST_F(ZrkSmlResTest, Refusals)
{
    const struct {
        const char *what;
        void (*change)(ZrkSml &);
        // Expected error slot; 0 marks inputs that are refused without storing a code.
        int32_t code;
    } cases[] = {
        {"ink record byte 1", [](ZrkSml &s) { s.inks[0].ink_byte1 = 0; }, kZRKSmlBadInkRecord},
        {"seven dot sizes",
         [](ZrkSml &s) {
             s.inks[0].rates.assign(7, {1, 2, 3, 4});
             s.inks[0].weights_x10.assign(7, 10);
         },
         kZRKSmlBadDotNum},
        {"weight record says 3, dot info 4",
         [](ZrkSml &s) {
             s.inks[0].rates.push_back({1, 2, 3, 4});
             // The sizes now number four while the weight record still claims three, so the two
             // counts disagree.
             s.inks[0].weight_dot_count = 3;
         },
         kZRKSmlBadDotNum},
        {"version", [](ZrkSml &s) { s.version = 4; }, kZRKSmlBadVersion},
        {"no inks", [](ZrkSml &s) { s.inks.clear(); }, 0},
        {"thirteen inks", [](ZrkSml &s) { s.inks.resize(13, s.inks[1]); }, 0},
        {"rate above full scale", [](ZrkSml &s) { s.inks[1].rates[0][2] = 4081; }, 0},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        ZrkSml s = Sml();
        c.change(s);
        EXPECT_EQ(Parse(qrtest::WriteZrkSml(s)), nullptr) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
    // A rate entry of one byte cannot hold the two-byte rate: the first ink's weight record
    // (table 1's first entry, at 48) gets 1 byte per entry.
    Bytes one_byte = qrtest::WriteZrkSml(Sml());
    const size_t weight_record = one_byte[48] | (one_byte[49] << 8);
    // Confirms that the offset really leads to the weight record, whose first byte is the entry
    // width, before that byte is overwritten.
    ASSERT_EQ(one_byte[weight_record], 2);
    one_byte[weight_record] = 1;
    ZRKSetErrorInfo(0);
    EXPECT_EQ(Parse(one_byte), nullptr);
    EXPECT_EQ(Slot(), 0);
    Bytes bad_sig = qrtest::WriteZrkSml(Sml());
    bad_sig[5] = 0;
    EXPECT_EQ(Parse(bad_sig), nullptr);
    EXPECT_EQ(Slot(), kZRKSmlBadSignature);
}

TEST_F(ZrkSmlResTest, MissingTableEntries)
{
    // Break the index of each link of the chain in turn: the table entry it names is missing.
    const Bytes good = qrtest::WriteZrkSml(Sml());
    // Offsets are stored low byte first. The ink record's first byte is the dot info index, which
    // makes it the first link to break.
    const size_t ink_record = good[20 + 1 + 3 + 1] | (good[20 + 1 + 3 + 2] << 8);
    const uint8_t *dot_table = &good[20 + 1 + 3 + 10 + 3]; // table 3 follows the ink table
    const size_t dot_record = dot_table[0] | (dot_table[1] << 8);
    const struct {
        const char *what;
        size_t at;
        int32_t code;
    } cases[] = {
        {"dot info", ink_record, kZRKSmlNoDotInfo},
        {"weight", dot_record + 2, kZRKSmlNoWeight},
        {"double gamma", dot_record + 4, kZRKSmlNoDblGamma},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        Bytes b = good;
        // Index 9 names no entry in the table concerned. Only this byte changes in a fresh copy,
        // so the links before it still resolve and the code shows which one failed.
        b[c.at] = 9;
        EXPECT_EQ(Parse(b), nullptr) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
}

TEST_F(ZrkSmlResTest, EveryTruncationStaysInBounds)
{
    const Bytes full = qrtest::WriteZrkSml(Sml());
    // Each prefix, from the empty one to the one lacking just the last byte, must be refused; the
    // full length is left out because it parses.
    for (size_t n = 0; n < full.size(); ++n)
        EXPECT_EQ(Parse(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n))), nullptr) << n;
}

} // namespace
