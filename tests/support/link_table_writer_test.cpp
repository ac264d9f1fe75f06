/*
 * Pins the byte layouts of chain entries, multi-key tables and leaf tables against hand-written
 * hex, then checks how a set numbers the tables it is given.
 */
#include <gtest/gtest.h>

#include "support/link_table_writer.h"

namespace {

using qrtest::hex;
using qrtest::to_hex;

TEST(LinkTableWriter, ChainEntryIsTypeValueNext)
{
    // 10000 is 0x2710, stored low byte first as 10 27, and -1 becomes FF FF.
    EXPECT_EQ(to_hex(hex("10 27 03 00 FF FF")), to_hex(qrtest::link_chain_entry(10000, 3, -1)));
}

TEST(LinkTableWriter, MultiKeyLayout)
{
    qrtest::LinkMultiKey t;
    t.key_ids = {1, 10};
    t.value_types = {11001};
    t.rows = {{{0xFFFF, 5}, {7}}, {{2, 0xFFFF}, {40000}}};
    // Two unused words, R=2, K=2, V=1, key ids 1 and 10, value type 11001 (0x2AF9), then the rows.
    EXPECT_EQ(to_hex(hex("0000 0000 0200 0200 0100 0100 0A00 F92A"
                         "FFFF 0500 0700"
                         "0200 FFFF 409C")),
              to_hex(qrtest::link_multi_key_table(t)));
    t.declared_rows = 9;
    // Byte 4 is the low byte of the row count, which follows the two unused words.
    EXPECT_EQ(0x09, qrtest::link_multi_key_table(t)[4]);
}

TEST(LinkTableWriter, LeafLayoutAndBrokenForms)
{
    qrtest::LinkLeaf t;
    t.default_value = 0x1234;
    t.dimensions = {{1, {4, 5}}, {2, {6}}};
    t.values = {8, 9};
    // Default, N=2, per dimension key id, M and the choices, then M0 x M1 values.
    const auto bytes = qrtest::link_leaf_table(t);
    EXPECT_EQ(to_hex(hex("3412 0200 0100 0200 0400 0500 0200 0100 0600 0800 0900")), to_hex(bytes));
    // Word 1 is the dimension count; the cut then keeps just the first two words.
    EXPECT_EQ(to_hex(hex("3412 0300")), to_hex(qrtest::cut_to(qrtest::with_word(bytes, 1, 3), 4)));
    // The dimensions still call for 2 x 1 values, so a single one must throw.
    t.values = {1};
    EXPECT_THROW(qrtest::link_leaf_table(t), std::invalid_argument);
}

TEST(LinkTableWriter, ChainsGetHelperIdsAndEndWithMinusOne)
{
    qrtest::LinkTableSet set;
    // Added first, this table takes 40000, which leaves 40001 (0x9C41) for the chain's second
    // entry.
    const uint16_t mk = set.multi_key({{1}, {5}, {{{0xFFFF}, {6}}}});
    set.chain(20000, {set.item(10000, 3), set.branch(mk)});
    ASSERT_EQ(40000, mk);
    ASSERT_EQ(3u, set.tables().size());
    EXPECT_EQ(to_hex(hex("10 27 03 00 41 9C")), to_hex(set.tables().at(20000))); // next: 40001
    EXPECT_EQ(to_hex(hex("00 00 40 9C FF FF")), to_hex(set.tables().at(40001)));
}

} // namespace
