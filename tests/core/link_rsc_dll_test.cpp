/*
 * Builds small link tables in memory and checks what CLinkRscDLL answers for a given set of keys.
 * A lookup starts at one chain entry and follows the ids of the next ones; an entry adds a single
 * item or branches to a multi-key table, whose first matching row can add several. Values in the
 * link range are replaced by what a leaf table picks for the keys. The keys belong to the fixture
 * and have to be set before the lookup that reads them. The failure cases separate what ends a
 * whole lookup from what only drops a row or gives -1.
 */
#include "core/link_rsc_dll.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "support/link_table_writer.h"

namespace {

using qrtest::LinkLeaf;
using qrtest::LinkMultiKey;
using qrtest::LinkTableSet;
using Items = std::vector<std::pair<int, int>>;

struct ResultDeleter {
    void operator()(RscLinkResult *r) const { CLinkRscDLL::FreeRscLinkTable(r); }
};
using Result = std::unique_ptr<RscLinkResult, ResultDeleter>;

Items items_of(const RscLinkResult &r)
{
    Items items;
    for (int i = 0; i < r.count(); ++i) items.emplace_back(r.GetIndexedType(i), r.GetIndexedValue(i));
    return items;
}

class LinkRscDLLTest : public ::testing::Test {
protected:
    // The result is built before loaded goes out of scope, and callers read it afterwards, so it
    // must not point into the loaded tables.
    Result lookup(const LinkTableSet &set, int16_t link_id)
    {
        const qrtest::LoadedLinkTables loaded(set);
        return Result(dll.GetRscLinkTable(link_id, &keys));
    }
    int16_t leaf(const LinkTableSet &set, uint16_t id)
    {
        const qrtest::LoadedLinkTables loaded(set);
        return dll.GetLinkRscLeaf(static_cast<int16_t>(id), &keys);
    }

    CLinkRscDLL dll{nullptr, 0};
    CLRKeySet keys;
};

TEST_F(LinkRscDLLTest, ChainDeliversPlainLeafAndRowItemsInOrder)
{
    keys.Set(1, 3); // key id 1: media type
    LinkTableSet set;
    const uint16_t media_leaf = set.leaf({0, {{1, {2, 3}}}, {50, 60}});
    const uint16_t row_leaf = set.leaf({0, {{1, {3}}}, {70}});
    // Media type 3 is the second choice of media_leaf, which gives 60, and it matches the second
    // row here. That row's values go to types 11000 and 11001 in turn: row_leaf resolves to 70 and
    // 4 stays plain. Both land at the branch's place in the chain.
    const uint16_t rows = set.multi_key({{1}, {11000, 11001}, {{{2}, {1, 2}}, {{3}, {row_leaf, 4}}}});
    set.chain(20000, {set.item(10000, 9), set.item(10002, media_leaf), set.branch(rows), set.item(10003, -1)});
    const Result r = lookup(set, 20000);
    ASSERT_TRUE(r);
    EXPECT_EQ((Items{{10000, 9}, {10002, 60}, {11000, 70}, {11001, 4}, {10003, -1}}), items_of(*r));
}

TEST_F(LinkRscDLLTest, TwoDimensionalLeafIndexesDimensionOneTimesM0PlusDimensionZero)
{
    LinkTableSet set;
    // The values equal their own index, so an answer shows the index used. Keys 11 and 22 are
    // choices 1 and 2: 2 * 3 + 1 = 7. Keys 12 and 21 give 1 * 3 + 2 = 5.
    const uint16_t id = set.leaf({999, {{1, {10, 11, 12}}, {2, {20, 21, 22}}}, {0, 1, 2, 3, 4, 5, 6, 7, 8}});
    // (key value of dimension 0, of dimension 1) -> value; a value among no choices gives word 0.
    const struct {
        int32_t k0, k1;
        int16_t value;
    } cases[] = {{11, 22, 7}, {10, 20, 0}, {12, 21, 5}, {13, 22, 999}, {11, 23, 999}, {-1, -1, 999}};
    for (const auto &c : cases) {
        keys.Set(1, c.k0);
        keys.Set(2, c.k1);
        EXPECT_EQ(c.value, leaf(set, id)) << c.k0 << "," << c.k1;
    }
}

TEST_F(LinkRscDLLTest, LinkRangeOfValues)
{
    LinkTableSet set;
    set.raw(20001, qrtest::link_leaf_table({0, {{2, {0xFFFF}}}, {5}}));
    set.raw(65534, qrtest::link_leaf_table({0, {{2, {0xFFFF}}}, {6}}));
    // Leaf values resolve again when they are links; the default word never does.
    set.raw(30000, qrtest::link_leaf_table({20001, {{1, {7}}}, {65534}}));
    // Links run from 20001 to 65534; 20000 and 65535 lie just outside and stay plain, the latter
    // read as -1. For item 5, key value -1 is not among the choices, so the default 20001 comes
    // back as it is, although a leaf has that id. With key value 7 the leaf gives 65534, which
    // resolves to 6.
    set.chain(20000,
              {set.item(1, 20000), set.item(2, 20001), set.item(3, 65534), set.item(4, 65535), set.item(5, 30000)});
    keys.Set(1, -1);
    Result r = lookup(set, 20000);
    ASSERT_TRUE(r);
    EXPECT_EQ((Items{{1, 20000}, {2, 5}, {3, 6}, {4, -1}, {5, 20001}}), items_of(*r));
    keys.Set(1, 7);
    r = lookup(set, 20000);
    ASSERT_TRUE(r);
    EXPECT_EQ(6, r->GetKeyedValue(5));
}

TEST_F(LinkRscDLLTest, AtMost99Items)
{
    // (plain entries, values of one multi-key row) -> resolves
    const struct {
        int plain, row_values;
        bool resolves;
    } cases[] = {{99, 0, true}, {100, 0, false}, {0, 99, true}, {0, 100, false}, {1, 98, true}, {1, 99, false}};
    // Chain items and row values count against one limit: 1 + 98 fits, 1 + 99 does not. Going over
    // it fails the whole lookup; the list is not cut to 99.
    for (const auto &c : cases) {
        LinkTableSet set;
        std::vector<LinkTableSet::ChainItem> chain;
        for (int i = 0; i < c.plain; ++i) chain.push_back(set.item(100 + i, i));
        if (c.row_values > 0) {
            LinkMultiKey t;
            t.value_types.assign(static_cast<size_t>(c.row_values), 7);
            t.rows = {{{}, std::vector<int>(static_cast<size_t>(c.row_values), 1)}};
            chain.push_back(set.branch(set.multi_key(t)));
        }
        set.chain(20000, chain);
        const Result r = lookup(set, 20000);
        EXPECT_EQ(c.resolves, r != nullptr) << c.plain << "+" << c.row_values;
        if (r) {
            EXPECT_EQ(99, r->count());
        }
    }
}

TEST_F(LinkRscDLLTest, MultiKeyRows)
{
    keys.Set(1, 4);  // key id 1
    // Set takes a position that need not equal the key id: here 12 stands for id 11, which is what
    // the table's key list uses.
    keys.Set(12, 2); // key id 11: lut_format
    LinkTableSet set;
    const uint16_t rows = set.multi_key({{1, 11},
                                         {300},
                                         {{{4, 3}, {10}},      // second key differs
                                          {{0xFFFF, 2}, {11}}, // wildcard: first match
                                          {{4, 2}, {12}}}});   // matches too, later
    const uint16_t none = set.multi_key({{1}, {301}, {{{5}, {13}}}});
    // The missing leaf for 303 drops the row as a whole: 302 is not added either, though its value
    // 1 is plain.
    const uint16_t no_leaf = set.multi_key({{1}, {302, 303}, {{{4}, {1, 50000}}}}); // leaf 50000 absent
    set.chain(20000, {set.branch(none), set.item(9, 9), set.branch(rows), set.branch(no_leaf)});
    const Result r = lookup(set, 20000);
    ASSERT_TRUE(r);
    // The row without a match and the row whose leaf is missing add nothing.
    EXPECT_EQ((Items{{9, 9}, {300, 11}}), items_of(*r));

    const qrtest::LoadedLinkTables loaded(set);
    EXPECT_EQ(nullptr, dll.GetLinkRscMultiKey(static_cast<int16_t>(none), &keys));
    EXPECT_EQ(nullptr, dll.GetLinkRscMultiKey(static_cast<int16_t>(no_leaf), &keys));
    const Result direct(dll.GetLinkRscMultiKey(static_cast<int16_t>(rows), &keys));
    ASSERT_TRUE(direct);
    EXPECT_EQ(1, direct->capacity()); // capacity V
}

TEST_F(LinkRscDLLTest, LookupFailures)
{
    const auto base = [] {
        LinkTableSet set;
        set.raw(30000, qrtest::link_leaf_table({0, {{1, {0xFFFF}}}, {5}}));
        return set;
    };
    struct Case {
        const char *name;
        std::vector<LinkTableSet::ChainItem> chain;
    };
    // A missing leaf behind a chain item ends the whole lookup, unlike one in a multi-key row. A
    // branch target has to lie in the link range, so 5 and 20000 cannot name a table.
    const Case failing[] = {
        {"branch to a plain value", {LinkTableSet::branch(5)}},
        {"branch to a value of 20000", {LinkTableSet::branch(20000)}},
        {"leaf missing", {LinkTableSet::item(1, 30001)}},
    };
    for (const Case &c : failing) {
        LinkTableSet set = base();
        set.chain(20000, c.chain);
        EXPECT_EQ(nullptr, lookup(set, 20000)) << c.name;
    }
    LinkTableSet set = base();
    EXPECT_EQ(nullptr, lookup(set, 20000)) << "first entry missing";
    set.raw(20000, qrtest::link_chain_entry(1, 1, 25000));
    EXPECT_EQ(nullptr, lookup(set, 20000)) << "next entry missing";
    set.raw(25000, qrtest::link_chain_entry(2, 30000, -1));
    EXPECT_TRUE(lookup(set, 20000)) << "complete";
}

TEST_F(LinkRscDLLTest, BadDimensionCountGivesMinusOneAndDoesNotFail)
{
    LinkTableSet set;
    LinkLeaf three{0, {{1, {0xFFFF}}}, {5}};
    // The table has one dimension but claims 3. The item keeps its place with the value -1, where
    // a missing leaf would have failed the lookup.
    three.declared_dimensions = 3;
    const uint16_t id = set.leaf(three);
    set.chain(20000, {set.item(4, id)});
    const Result r = lookup(set, 20000);
    ASSERT_TRUE(r);
    EXPECT_EQ((Items{{4, -1}}), items_of(*r));
}

TEST_F(LinkRscDLLTest, CyclesEndWithoutAnswer)
{
    LinkTableSet set;
    const uint16_t none = set.multi_key({{1}, {301}, {{{5}, {13}}}});
    // Nothing is added on the way round, so the limit of 99 items would never stop these loops;
    // the walk needs a bound of its own.
    set.raw(21000, qrtest::link_chain_entry(0, none, 21000)); // next is itself, adds nothing
    set.raw(22000, qrtest::link_chain_entry(0, none, 22001)); // two-entry loop
    set.raw(22001, qrtest::link_chain_entry(0, none, 22000));
    set.raw(30000, qrtest::link_leaf_table({0, {{1, {0xFFFF}}}, {30000}})); // leaf to itself
    set.raw(30001, qrtest::link_leaf_table({0, {{1, {0xFFFF}}}, {30002}})); // leaf loop
    set.raw(30002, qrtest::link_leaf_table({0, {{1, {0xFFFF}}}, {30001}}));
    set.chain(23000, {set.item(1, 30000)});
    const uint16_t row_to_loop = set.multi_key({{}, {1}, {{{}, {30001}}}});
    // A good item comes first, yet the leaf loop behind the row still fails the whole lookup,
    // where a missing leaf would only drop the row.
    set.chain(24000, {set.item(1, 1), set.branch(row_to_loop)});
    for (int16_t id : {21000, 22000, 23000, 24000}) EXPECT_EQ(nullptr, lookup(set, id)) << id;
    EXPECT_EQ(LINK_LEAF_MISSING, leaf(set, 30000));
    EXPECT_EQ(LINK_LEAF_MISSING, leaf(set, 30001));
}

TEST_F(LinkRscDLLTest, DeepLeafChainsBelowTheLimitResolve)
{
    LinkTableSet set;
    const int depth = LINK_LEAF_DEPTH_LIMIT; // tables in the resolution
    for (int i = 0; i < depth; ++i)
        set.raw(static_cast<uint16_t>(30000 + i),
                qrtest::link_leaf_table({0, {{1, {0xFFFF}}}, {i + 1 < depth ? 30000 + i + 1 : 42}}));
    EXPECT_EQ(42, leaf(set, 30000));
    // The last table now points one further, which makes depth + 1 tables. No table is missing and
    // there is no loop, but the limit alone turns the answer into LINK_LEAF_MISSING.
    set.raw(static_cast<uint16_t>(30000 + depth - 1), qrtest::link_leaf_table({0, {{1, {0xFFFF}}}, {30000 + depth}}));
    set.raw(static_cast<uint16_t>(30000 + depth), qrtest::link_leaf_table({0, {{1, {0xFFFF}}}, {42}}));
    EXPECT_EQ(LINK_LEAF_MISSING, leaf(set, 30000)); // one level too deep
}

TEST_F(LinkRscDLLTest, TruncatedTablesAreRefused)
{
    const qrtest::Bytes leaf_table = qrtest::link_leaf_table({0, {{1, {0xFFFF}}}, {5}});
    LinkMultiKey t{{1}, {300}, {{{0xFFFF}, {1}}}};
    const qrtest::Bytes multi_table = qrtest::link_multi_key_table(t);
    t.declared_rows = 200;
    const struct {
        const char *name;
        uint16_t id;
        qrtest::Bytes table;
    } cases[] = {
        {"chain entry of two words", 20000, qrtest::cut_to(qrtest::link_chain_entry(1, 1, -1), 4)},
        {"leaf without its value", 30000, qrtest::cut_to(leaf_table, leaf_table.size() - 2)},
        {"multi-key row cut", 30001, qrtest::cut_to(multi_table, multi_table.size() - 1)},
        {"multi-key row count too high", 30001, qrtest::link_multi_key_table(t)},
    };
    for (const auto &c : cases) {
        LinkTableSet set;
        set.raw(30000, leaf_table);
        set.raw(30001, multi_table);
        set.chain(20000, {set.item(1, 30000), set.branch(30001)});
        // Replaces one good table under its own id, so the damage is the only difference from a
        // set that resolves.
        set.raw(c.id, c.table);
        EXPECT_EQ(nullptr, lookup(set, 20000)) << c.name;
    }
    LinkTableSet set;
    set.raw(30000, qrtest::cut_to(leaf_table, 3));
    EXPECT_EQ(LINK_LEAF_MISSING, leaf(set, 30000));
}

TEST_F(LinkRscDLLTest, MissingLeafAndNullKeySet)
{
    LinkTableSet set;
    // The default is 8, so getting 5 without a key set shows that the choice 0xFFFF accepted the
    // reset value -1.
    set.raw(30000, qrtest::link_leaf_table({8, {{1, {0xFFFF}}}, {5}}));
    EXPECT_EQ(LINK_LEAF_MISSING, leaf(set, 30001));
    const qrtest::LoadedLinkTables loaded(set);
    // Without a key set every key reads its reset value (-1 for key id 1).
    EXPECT_EQ(5, dll.GetLinkRscLeaf(30000, nullptr));
    CLinkRscDLL::FreeRscLinkTable(nullptr);
}

} // namespace
