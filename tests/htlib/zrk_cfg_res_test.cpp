/*
 * Exercises the path from a configuration blob to its correction values. Cfg() gives a small valid
 * model, tests alter it, WriteZrkCfg turns it into bytes and Parse() builds the parser.
 * ZRKSearchCorrectMode then maps two names to ids and picks the record whose keys match, and
 * ZRKGetCorrectOffset reads one entry of that record's block with the help of a colour manager.
 * Refusals show as a null pointer or a zero count, with the reason left in the shared slot that
 * Slot() reads.
 */
#include "htlib/zrk_cfg_res.h"

#include <gtest/gtest.h>

#include "htlib/zrk_clr_mgr.h"
#include "support/zrk_sml_writer.h"
#include "zrk_fixture.h"

namespace {

using qrtest::Bytes;
using qrtest::ZrkCfg;

class ZrkCfgResTest : public ZrkFixture {
protected:
    ZRKCfgResParser *Parse(const Bytes &b)
    {
        return ZRKCreateCfgResParser(Exact(b), b.size(), host_.callbacks().strncmp, mgr_);
    }
    static ZrkCfg Cfg()
    {
        ZrkCfg c;
        c.names1 = {{"MW", 1}, {"MWX", 2}};
        c.names2 = {{"12", 5}};
        // A record holds two number keys, a names1 id, a names2 id and a block index. The 255 lets
        // the first record match a second name that names2 lacks, while the second record needs
        // ids 1 and 5.
        c.records = {{1, 2, 2, 255, 0}, {1, 2, 1, 5, 1}};
        // Each entry holds its own index between two 255 bytes, which are skipped as empty, so a
        // lookup returns the number of the entry it landed on.
        qrtest::ZrkCfgBlock a;
        a.values_per_entry = 3;
        // Colour set 1, two-bit output: dither-off order 1, 2, 3, 0 gives output inks
        // 1 (code 2), 2 (code 3), 3 (code 0), 0 (code 1) three dot sizes each.
        for (int e = 0; e < 12; ++e) a.entries.push_back({255, e, 255});
        qrtest::ZrkCfgBlock b;
        b.values_per_entry = 1;
        b.entries = {{9}};
        c.blocks = {a, b};
        return c;
    }
};

TEST_F(ZrkCfgResTest, SearchesModesByKeysAndNames)
{
    ZRKCfgResParser *p = Parse(qrtest::WriteZrkCfg(Cfg()));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetIdPosSize(p), 1);
    const ZRKStrncmpFunc cmp = host_.callbacks().strncmp;
    // "MW" comes first, so "MWX" finds the two-letter entry (id 1): the second record matches.
    const uint8_t *b1 = ZRKSearchCorrectMode(p, 1, 2, "MWX", "12", cmp);
    ASSERT_NE(b1, nullptr);
    EXPECT_EQ(b1[0], 1);
    // Byte 0 is the entry count and byte 1 the values per entry, so the first value sits at byte
    // 2.
    EXPECT_EQ(b1[2], 9);
    // Both records have 2 as their second key, so 3 finds nothing even though the names are known.
    EXPECT_EQ(ZRKSearchCorrectMode(p, 1, 3, "MW", "12", cmp), nullptr);
    EXPECT_EQ(ZRKSearchCorrectMode(p, 1, 2, "XX", "12", cmp), nullptr); // id -1 matches no record id
    EXPECT_EQ(ZRKSearchCorrectMode(nullptr, 1, 2, "MW", "12", cmp), nullptr);

    ZrkCfg swapped = Cfg();
    std::swap(swapped.names1[0], swapped.names1[1]);
    p = Parse(qrtest::WriteZrkCfg(swapped));
    ASSERT_NE(p, nullptr);
    const uint8_t *b0 = ZRKSearchCorrectMode(p, 1, 2, "MWX", "anything", cmp); // id 2, names2 id 255
    ASSERT_NE(b0, nullptr);
    EXPECT_EQ(b0[0], 12);
}

TEST_F(ZrkCfgResTest, CorrectOffsetsFollowTheDitherOffOrder)
{
    ZrkCfg cfg = Cfg();
    std::swap(cfg.names1[0], cfg.names1[1]); // "MWX" now finds id 2: the first record
    ZRKCfgResParser *p = Parse(qrtest::WriteZrkCfg(cfg));
    ASSERT_NE(p, nullptr);
    ZRKClrMgr *clr = ZRKCreateClrMgr(1, 2, 12, mgr_);
    ASSERT_NE(clr, nullptr);
    const uint8_t *block = ZRKSearchCorrectMode(p, 1, 2, "MWX", "", host_.callbacks().strncmp);
    ASSERT_NE(block, nullptr);
    // Dither-off positions: black (code 0) 0, code 1 1, code 2 2, code 3 3; entry = 3 x position + dot.
    const struct {
        int32_t code, dot, count, value;
    } cases[] = {{2, 0, 1, 6}, {2, 2, 1, 8}, {1, 1, 1, 4}, {0, 0, 1, 0}, {3, 2, 1, 11}, {2, 3, 0, 0}, {5, 0, 0, 0}};
    // For {3, 2} the entry is 3 x 3 + 2 = 11. Dot 3 is past the three dot sizes (0 to 2) and code
    // 5 has no position, so both give an empty result.
    for (const auto &c : cases) {
        const ZRKCorrectOffset o = ZRKGetCorrectOffset(block, c.code, c.dot, 1, clr);
        EXPECT_EQ(o.count, c.count) << c.code << "/" << c.dot;
        if (c.count > 0) {
            EXPECT_EQ(o.values[0], c.value) << c.code << "/" << c.dot;
        }
    }
    EXPECT_EQ(ZRKGetCorrectOffset(nullptr, 1, 0, 1, clr).count, 0);

    // The block of the other record has one entry: the second entry is refused.
    const uint8_t *small = ZRKSearchCorrectMode(p, 1, 2, "MW", "12", host_.callbacks().strncmp);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(ZRKGetCorrectOffset(small, 0, 0, 1, clr).values[0], 9);
    // The slot must read 0 here, so that the code seen after the next lookup can only come from
    // entry 0 x 3 + 1 = 1.
    EXPECT_EQ(Slot(), 0);
    EXPECT_EQ(ZRKGetCorrectOffset(small, 0, 1, 1, clr).count, 0);
    EXPECT_EQ(Slot(), kZRKCfgBadEntry);
}

TEST_F(ZrkCfgResTest, TwoByteValuesSkipEmptyOnes)
{
    ZrkCfg c = Cfg();
    // Version 3 widens values to two bytes, so the empty marker becomes 0xFFFF and lookups pass 2
    // as the value size.
    c.version = 3;
    c.blocks[1].values_per_entry = 4;
    c.blocks[1].entries = {{0xFFFF, 700, 0xFFFF, 3}};
    ZRKCfgResParser *p = Parse(qrtest::WriteZrkCfg(c));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZRKGetIdPosSize(p), 2);
    ZRKClrMgr *clr = ZRKCreateClrMgr(1, 1, 12, mgr_);
    const uint8_t *block = ZRKSearchCorrectMode(p, 1, 2, "MW", "12", host_.callbacks().strncmp);
    const ZRKCorrectOffset o = ZRKGetCorrectOffset(block, 0, 0, 2, clr);
    // Empty values are dropped and the rest close up: 700 moves from place 1 to 0, and 3 from
    // place 3 to 1.
    ASSERT_EQ(o.count, 2);
    EXPECT_EQ(o.values[0], 700);
    EXPECT_EQ(o.values[1], 3);
}

TEST_F(ZrkCfgResTest, Refusals)
{
    const struct {
        const char *what;
        void (*change)(ZrkCfg &);
        // Zero means that the changed blob must still parse.
        int32_t code;
    } cases[] = {
        {"magic", [](ZrkCfg &c) { c.magic = "HL<d"; }, kZRKCfgBadSignature},
        {"version", [](ZrkCfg &c) { c.version = 4; }, kZRKCfgBadVersion},
        {"names 1",
         [](ZrkCfg &c) {
             c.names1.push_back({"MW", 7});
         },
         kZRKCfgDuplicateName1},
        {"names 2",
         [](ZrkCfg &c) {
             c.names2.push_back({"12", 7});
         },
         kZRKCfgDuplicateName2},
        {"records",
         [](ZrkCfg &c) {
             // Only the block index differs from the first record, so the four keys alone decide
             // what counts as a duplicate.
             c.records.push_back({1, 2, 2, 255, 1});
         },
         kZRKCfgDuplicateRecord},
        {"two-letter and three-letter names",
         [](ZrkCfg &c) {
             // A search for "ABC" would stop at "AB", yet the parser must not treat the shared
             // prefix as a duplicate name.
             c.names1 = {{"AB", 1}, {"ABC", 2}};
         },
         0},
    };
    for (const auto &c : cases) {
        ZRKSetErrorInfo(0);
        ZrkCfg cfg = Cfg();
        c.change(cfg);
        EXPECT_EQ(Parse(qrtest::WriteZrkCfg(cfg)) == nullptr, c.code != 0) << c.what;
        EXPECT_EQ(Slot(), c.code) << c.what;
    }
    ZRKSetErrorInfo(0);
    Bytes b = qrtest::WriteZrkCfg(Cfg());
    b[2] = 0; // the third byte of the magic (the host compares with strncmp)
    EXPECT_EQ(Parse(b), nullptr);
    const Bytes full = qrtest::WriteZrkCfg(Cfg());
    // Each shorter prefix, from the empty blob to one byte missing, must be refused.
    for (size_t n = 0; n < full.size(); ++n)
        EXPECT_EQ(Parse(Bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n))), nullptr) << n;
    ZRKCfgResParser *p = Parse(full);
    ASSERT_NE(p, nullptr);
    ZRKClrMgr *clr = ZRKCreateClrMgr(1, 2, 12, mgr_);
    // One entry with five values, all present, so the count of five itself is the fault. Code 1
    // would also need entry 3 of a one-entry block, yet the slot must name the value count.
    Bytes bad_v = qrtest::hex("01 05 00 00 00 00 00");
    ZRKSetErrorInfo(0);
    EXPECT_EQ(ZRKGetCorrectOffset(bad_v.data(), 1, 0, 1, clr).count, 0);
    EXPECT_EQ(Slot(), kZRKCfgBadValueCount);
}

} // namespace
