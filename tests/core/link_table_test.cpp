/*
 * Checks which 16-bit values count as links, and runs the parsers of chain entries, multi-key
 * tables and leaf tables on bytes built by the writer helpers. Each parser test first reads a
 * well-formed input back, then cuts it short or, for the two tables, also overwrites a single
 * 16-bit word, and looks at the parser's answer. The leaf parser must also tell a short buffer
 * from a bad dimension count.
 */
#include "core/link_table.h"

#include <gtest/gtest.h>

#include "support/link_table_writer.h"

namespace {

using qrtest::Bytes;

TEST(LinkTable, LinkValueRange)
{
    // The range is meant for the unsigned reading, although the argument is signed: 40000 arrives
    // as -25536 and must still be a link, while 65535 arrives as -1 and must not.
    const struct {
        uint16_t value;
        bool link;
    } cases[] = {{0, false}, {20000, false}, {20001, true}, {40000, true}, {65534, true}, {65535, false}};
    for (const auto &c : cases) EXPECT_EQ(c.link, qr::is_link_value(static_cast<int16_t>(c.value))) << c.value;
}

TEST(LinkTable, ShortChainEntryRefused)
{
    const Bytes entry = qrtest::link_chain_entry(5, 6, -1);
    qr::LinkChainEntry e;
    ASSERT_TRUE(qr::parse_link_chain_entry(entry.data(), entry.size(), &e));
    EXPECT_EQ(5, e.type);
    EXPECT_EQ(6, e.value);
    EXPECT_EQ(-1, e.next);
    const Bytes cut = qrtest::cut_to(entry, 5);
    EXPECT_FALSE(qr::parse_link_chain_entry(cut.data(), cut.size(), &e));
}

// Every announced count is checked against the buffer: the parsers are run on heap copies of
// exactly the table's size, so a read past the end shows under ASan.
TEST(LinkTable, MultiKeyCountsMustFit)
{
    qrtest::LinkMultiKey t;
    t.key_ids = {1, 2};
    t.value_types = {7, 8, 9};
    t.rows = {{{1, 2}, {1, 2, 3}}, {{3, 4}, {4, 5, 6}}};
    const Bytes good = qrtest::link_multi_key_table(t);
    qr::LinkMultiKeyTable parsed;
    ASSERT_TRUE(parsed.parse(good.data(), good.size()));
    EXPECT_EQ(2, parsed.rows());
    EXPECT_EQ(6, parsed.row_value(1, 2));
    EXPECT_EQ(4, parsed.row_key(1, 1));
    EXPECT_EQ(9, parsed.value_type(2));

    // Words 2, 3 and 4 hold the row, key and value counts, so a cut at 9 bytes splits the last of
    // them. 0xFFFF is 65535 unsigned and -1 signed, and neither reading may pass. "rows 3" is the
    // smallest overshoot, one row more than the table holds.
    const struct {
        const char *name;
        Bytes table;
    } broken[] = {
        {"header cut", qrtest::cut_to(good, 9)},
        {"last row cut", qrtest::cut_to(good, good.size() - 2)},
        {"odd byte cut", qrtest::cut_to(good, good.size() - 1)},
        {"rows 0xFFFF", qrtest::with_word(good, 2, 0xFFFF)},
        {"keys 0xFFFF", qrtest::with_word(good, 3, 0xFFFF)},
        {"values 0xFFFF", qrtest::with_word(good, 4, 0xFFFF)},
        {"rows 3", qrtest::with_word(good, 2, 3)},
    };
    for (const auto &b : broken) {
        const std::vector<uint8_t> exact(b.table);
        EXPECT_FALSE(parsed.parse(exact.data(), exact.size())) << b.name;
    }
}

TEST(LinkTable, LeafCountsMustFit)
{
    qrtest::LinkLeaf t;
    t.dimensions = {{1, {4, 5, 6}}, {2, {7, 8}}};
    t.values = {1, 2, 3, 4, 5, 6};
    const Bytes good = qrtest::link_leaf_table(t);
    qr::LinkLeafTable parsed;
    ASSERT_EQ(qr::LinkLeafTable::OK, parsed.parse(good.data(), good.size()));
    // Choice 2 of three and choice 1 of two are the last in their dimensions, so they reach the
    // last of the 3 x 2 values.
    EXPECT_EQ(6, parsed.value(2, 1));

    // Words: 0 default, 1 N, 2 key0, 3 M0, 4-6 choices, 7 key1, 8 M1, 9-10 choices, 11-16 values.
    const struct {
        const char *name;
        Bytes table;
        qr::LinkLeafTable::Parse expected;
    } cases[] = {
        {"one word", qrtest::cut_to(good, 2), qr::LinkLeafTable::TRUNCATED},
        {"N 0", qrtest::with_word(good, 1, 0), qr::LinkLeafTable::BAD_DIMENSIONS},
        {"N 3", qrtest::with_word(good, 1, 3), qr::LinkLeafTable::BAD_DIMENSIONS},
        {"N 0xFFFF", qrtest::with_word(good, 1, 0xFFFF), qr::LinkLeafTable::BAD_DIMENSIONS},
        {"M0 0xFFFF", qrtest::with_word(good, 3, 0xFFFF), qr::LinkLeafTable::TRUNCATED},
        {"M1 0xFFFF", qrtest::with_word(good, 8, 0xFFFF), qr::LinkLeafTable::TRUNCATED},
        {"last value cut", qrtest::cut_to(good, good.size() - 2), qr::LinkLeafTable::TRUNCATED},
        {"second dimension cut", qrtest::cut_to(good, 16), qr::LinkLeafTable::TRUNCATED},
        {"M1 0: no values", qrtest::cut_to(qrtest::with_word(good, 8, 0), 18), qr::LinkLeafTable::OK},
    };
    // N is judged before the lengths that depend on it, so N 0xFFFF is a bad dimension count and
    // not a truncation. The 16-byte cut ends after word 7, just before M1. With M1 0 the table
    // needs 3 x 0 values, so 18 bytes, words 0 to 8, are complete.
    for (const auto &c : cases) {
        const std::vector<uint8_t> exact(c.table);
        EXPECT_EQ(c.expected, parsed.parse(exact.data(), exact.size())) << c.name;
    }
}

} // namespace
