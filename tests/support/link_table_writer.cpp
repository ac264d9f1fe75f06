/*
 * Serialises link tables into little-endian 16-bit words and collects them by id for a resource
 * container. The free functions each build the bytes of one table; LinkTableSet stores tables
 * under ids it picks itself or the caller gives, and passes them to a container writer in
 * ascending id order. A multi-key or leaf table is added before the chain that uses it, because
 * the chain item carries the returned id. LoadedLinkTables writes a set to a file and keeps it
 * loaded until destruction.
 */
#include "support/link_table_writer.h"

#include <stdexcept>

#include "qre_resource.h"

namespace qrtest {

Bytes link_chain_entry(int type, int value, int next)
{
    ByteWriter w;
    w.u16le(static_cast<uint32_t>(type)).u16le(static_cast<uint32_t>(value)).u16le(static_cast<uint32_t>(next));
    return w.take();
}

Bytes link_multi_key_table(const LinkMultiKey &table)
{
    ByteWriter w;
    w.u16le(0).u16le(0);
    // A declared count changes just this header word; the data below is still written in full, so
    // the two can disagree.
    w.u16le(table.declared_rows.value_or(static_cast<uint16_t>(table.rows.size())));
    w.u16le(table.declared_keys.value_or(static_cast<uint16_t>(table.key_ids.size())));
    w.u16le(table.declared_values.value_or(static_cast<uint16_t>(table.value_types.size())));
    for (uint16_t id : table.key_ids) w.u16le(id);
    for (int type : table.value_types) w.u16le(static_cast<uint32_t>(type));
    for (const LinkMultiKey::Row &row : table.rows) {
        // Rows are checked against the real columns, not the declared counts.
        if (row.keys.size() != table.key_ids.size() || row.values.size() != table.value_types.size())
            throw std::invalid_argument("multi-key row does not match its columns");
        for (uint16_t k : row.keys) w.u16le(k);
        for (int v : row.values) w.u16le(static_cast<uint32_t>(v));
    }
    return w.take();
}

Bytes link_leaf_table(const LinkLeaf &table)
{
    // Dimensions with 2 and 1 choices need 2 values. With no dimensions the product stays 1, hence
    // the separate empty check.
    size_t expected = 1;
    for (const LinkLeaf::Dimension &d : table.dimensions) expected *= d.choices.size();
    if (table.dimensions.empty() || expected != table.values.size())
        throw std::invalid_argument("leaf values do not match its dimensions");
    ByteWriter w;
    w.u16le(static_cast<uint32_t>(table.default_value));
    w.u16le(table.declared_dimensions.value_or(static_cast<uint16_t>(table.dimensions.size())));
    for (const LinkLeaf::Dimension &d : table.dimensions) {
        w.u16le(d.key_id).u16le(static_cast<uint32_t>(d.choices.size()));
        for (int c : d.choices) w.u16le(static_cast<uint32_t>(c));
    }
    for (int v : table.values) w.u16le(static_cast<uint32_t>(v));
    return w.take();
}

Bytes with_word(Bytes table, size_t word, uint16_t value)
{
    // Word 1 covers bytes 2 and 3, so it needs a table of at least 4 bytes.
    if (2 * word + 2 > table.size()) throw std::invalid_argument("word past the table");
    table[2 * word] = static_cast<uint8_t>(value);
    table[2 * word + 1] = static_cast<uint8_t>(value >> 8);
    return table;
}

Bytes cut_to(Bytes table, size_t size)
{
    if (size < table.size()) table.resize(size);
    return table;
}

// Skips ids already in the set. The value 65535, which as a 16-bit word equals kLinkChainEnd, is
// never returned.
uint16_t LinkTableSet::next_helper_id()
{
    while (next_helper_ <= 65534 && tables_.count(static_cast<uint16_t>(next_helper_)) != 0) ++next_helper_;
    if (next_helper_ > 65534) throw std::length_error("no helper ids left");
    return static_cast<uint16_t>(next_helper_++);
}

LinkTableSet &LinkTableSet::chain(uint16_t link_id, const std::vector<ChainItem> &items)
{
    if (items.empty()) throw std::invalid_argument("a chain needs at least one entry");
    uint16_t id = link_id;
    for (size_t i = 0; i < items.size(); ++i) {
        const bool last = i + 1 == items.size();
        // The following id is taken first because this entry stores it; the last entry takes none.
        const uint16_t next = last ? 0 : next_helper_id();
        tables_[id] = link_chain_entry(items[i].type, items[i].value, last ? kLinkChainEnd : next);
        id = next;
    }
    return *this;
}

uint16_t LinkTableSet::multi_key(const LinkMultiKey &table)
{
    const uint16_t id = next_helper_id();
    tables_[id] = link_multi_key_table(table);
    return id;
}

uint16_t LinkTableSet::leaf(const LinkLeaf &table)
{
    const uint16_t id = next_helper_id();
    tables_[id] = link_leaf_table(table);
    return id;
}

LinkTableSet &LinkTableSet::raw(uint16_t id, Bytes table)
{
    tables_[id] = std::move(table);
    return *this;
}

void LinkTableSet::add_to(ResContainerWriter &writer) const
{
    for (const auto &[id, bytes] : tables_) writer.add(kLinkTableType, id, bytes);
}

Bytes LinkTableSet::container() const
{
    ResContainerWriter writer;
    add_to(writer);
    return writer.build();
}

LoadedLinkTables::LoadedLinkTables(const LinkTableSet &set) : file_(set.container())
{
    // If this throws, the destructor does not run, so nothing is unloaded, but file_ is still
    // destroyed.
    if (qre_resLoadFile(file_.c_str()) != 0) throw std::runtime_error("cannot load the linked tables");
}

LoadedLinkTables::~LoadedLinkTables()
{
    qre_resUnLoadFile();
}

} // namespace qrtest
