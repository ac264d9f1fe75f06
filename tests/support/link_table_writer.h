// Writers of the linked tables (resource type 3000) from a readable description: chain entries,
// multi-key tables with wildcard keys and leaf tables of one or two dimensions, and a set that lays
// a model's chains out with automatically numbered helper tables and puts them in a container.
#ifndef QRELL_TEST_SUPPORT_LINK_TABLE_WRITER_H
#define QRELL_TEST_SUPPORT_LINK_TABLE_WRITER_H

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "support/byte_writer.h"
#include "support/res_container_writer.h"

namespace qrtest {

constexpr uint16_t kLinkAnyKey = 0xFFFF; // multi-key row word matching every key value
constexpr int kLinkChainEnd = -1;
constexpr uint16_t kLinkTableType = 3000;

// One chain entry: type 0 branches into the multi-key table `value` names.
Bytes link_chain_entry(int type, int value, int next);

struct LinkMultiKey {
    struct Row {
        std::vector<uint16_t> keys; // kLinkAnyKey matches anything
        std::vector<int> values;    // a value from 20001 to 65534 names a leaf table
    };
    std::vector<uint16_t> key_ids;
    std::vector<int> value_types;
    std::vector<Row> rows;
    // Counts to write instead of the real ones (for broken tables).
    std::optional<uint16_t> declared_rows = std::nullopt, declared_keys = std::nullopt, declared_values = std::nullopt;
};
Bytes link_multi_key_table(const LinkMultiKey &table);

struct LinkLeaf {
    struct Dimension {
        uint16_t key_id;
        std::vector<int> choices;
    };
    int default_value = 0;
    std::vector<Dimension> dimensions;
    // M0 values for one dimension; for two, M0 x M1 with dimension 0 varying fastest.
    std::vector<int> values;
    std::optional<uint16_t> declared_dimensions = std::nullopt;
};
Bytes link_leaf_table(const LinkLeaf &table);

// Broken variants: one word replaced, or the table cut to `size` bytes.
Bytes with_word(Bytes table, size_t word, uint16_t value);
Bytes cut_to(Bytes table, size_t size);

// A model's linked tables. Chains start at their link id; their further entries, the multi-key
// and the leaf tables get ids counted up from kFirstHelperId, which are link values.
class LinkTableSet {
public:
    static constexpr uint16_t kFirstHelperId = 40000;

    struct ChainItem {
        int type;  // 0: branch into the multi-key table `value`
        int value; // a leaf id (from leaf()) is resolved through the leaf
    };
    static ChainItem item(int type, int value) { return {type, value}; }
    static ChainItem branch(uint16_t multi_key_id) { return {0, multi_key_id}; }

    // Lays out a chain whose entries deliver the items in order.
    LinkTableSet &chain(uint16_t link_id, const std::vector<ChainItem> &items);
    // Adds a table under a new helper id and returns that id.
    uint16_t multi_key(const LinkMultiKey &table);
    uint16_t leaf(const LinkLeaf &table);
    // Adds or replaces a table under a chosen id.
    LinkTableSet &raw(uint16_t id, Bytes table);

    const std::map<uint16_t, Bytes> &tables() const { return tables_; }
    void add_to(ResContainerWriter &writer) const;
    Bytes container() const;

private:
    uint16_t next_helper_id();
    std::map<uint16_t, Bytes> tables_;
    uint32_t next_helper_ = kFirstHelperId;
};

// Writes the set to a temporary container and loads it as the process's resource file for the
// object's lifetime (lookups reopen the file, so it stays until the object goes).
class LoadedLinkTables {
public:
    explicit LoadedLinkTables(const LinkTableSet &set);
    ~LoadedLinkTables();
    LoadedLinkTables(const LoadedLinkTables &) = delete;
    LoadedLinkTables &operator=(const LoadedLinkTables &) = delete;
    const char *path() const { return file_.c_str(); }

private:
    TempFile file_;
};

} // namespace qrtest

#endif
