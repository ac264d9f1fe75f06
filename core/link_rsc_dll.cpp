/*
 * Looks up values that depend on a set of keys in link tables of the resource file.
 * GetRscLinkTable walks a chain of entries, each adding either one typed value or the row that
 * multi_key matches, and where a value is itself a link, leaf() resolves it first. Tables are read
 * through TableBuffer and released when their lookup ends. Inside, a Status tells missing data
 * from bad data; outside callers get only a value, a null pointer or a result to free with
 * FreeRscLinkTable.
 */
#include "core/link_rsc_dll.h"

#include <new>
#include <vector>

#include "core/link_table.h"
#include "qre_resource.h"

namespace {

// One table read from the resource file, released when it goes. Read with its size (the base's
// GetResource gives the buffer only), so that every count can be checked against it.
class TableBuffer {
public:
    explicit TableBuffer(int16_t id) : data_(qre_GetResource(static_cast<uint16_t>(id), QRE_TYPE_LINK, &size_))
    {
        if (data_ == nullptr) size_ = 0;
    }
    ~TableBuffer() { qre_FreeResource(data_); }
    TableBuffer(const TableBuffer &) = delete;
    TableBuffer &operator=(const TableBuffer &) = delete;
    bool found() const { return data_ != nullptr; }
    const void *data() const { return data_; }
    size_t size() const { return size_; }

private:
    // Must stay declared before data_: members are initialised in this order, and the call that
    // fills data_ also writes the size here.
    uint32_t size_ = 0;
    void *data_;
};

// Without a key set the lookup uses a default-constructed one, shared by such calls.
const CLRKeySet &keys_or_reset(const CLRKeySet *keys)
{
    static const CLRKeySet reset;
    return keys != nullptr ? *keys : reset;
}

} // namespace

void CLinkRscDLL::FreeRscLinkTable(RscLinkResult *result)
{
    delete result;
}

CLinkRscDLL::Leaf CLinkRscDLL::leaf(int16_t id, const CLRKeySet &keys, int depth)
{
    // Ends the recursion when leaf tables link to each other in a circle.
    if (depth >= LINK_LEAF_DEPTH_LIMIT) return {Status::BAD, LINK_LEAF_MISSING};
    const TableBuffer table(id);
    if (!table.found()) return {Status::MISSING, LINK_LEAF_MISSING};
    qr::LinkLeafTable leaf_table;
    switch (leaf_table.parse(table.data(), table.size())) {
    // Status OK: the caller gets this marker as a value rather than as a failure.
    case qr::LinkLeafTable::BAD_DIMENSIONS: return {Status::OK, LINK_LEAF_BAD_DIMENSIONS};
    case qr::LinkLeafTable::TRUNCATED: return {Status::BAD, LINK_LEAF_MISSING};
    case qr::LinkLeafTable::OK: break;
    }
    unsigned index[qr::LinkLeafTable::MAX_DIMENSIONS] = {0, 0};
    for (unsigned d = 0; d < leaf_table.dimensions(); ++d) {
        const uint16_t key = static_cast<uint16_t>(keys.GetLRTargetKey(static_cast<int16_t>(leaf_table.key_id(d))));
        const unsigned choices = leaf_table.choice_count(d);
        unsigned i = 0;
        while (i < choices && leaf_table.choice(d, i) != key) ++i;
        if (i == choices) // not among the choices: the default word, taken as it stands
            return {Status::OK, static_cast<int16_t>(leaf_table.default_value())};
        index[d] = i;
    }
    const int16_t value = static_cast<int16_t>(leaf_table.value(index[0], index[1]));
    if (qr::is_link_value(value)) return leaf(value, keys, depth + 1);
    return {Status::OK, value};
}

// A missing and a bad table look the same here, since both come back as LINK_LEAF_MISSING.
int16_t CLinkRscDLL::GetLinkRscLeaf(int16_t id, const CLRKeySet *keys)
{
    return leaf(id, keys_or_reset(keys), 0).value;
}

CLinkRscDLL::Status CLinkRscDLL::multi_key(int16_t id, const CLRKeySet &keys, std::unique_ptr<RscLinkResult> *out)
{
    const TableBuffer buffer(id);
    if (!buffer.found()) return Status::MISSING;
    qr::LinkMultiKeyTable table;
    // A row longer than a result can hold is no table a model would write.
    if (!table.parse(buffer.data(), buffer.size()) || table.values() > INT16_MAX) return Status::BAD;
    const unsigned key_count = table.keys();
    std::vector<uint16_t> key_values(key_count);
    for (unsigned k = 0; k < key_count; ++k)
        key_values[k] = static_cast<uint16_t>(keys.GetLRTargetKey(static_cast<int16_t>(table.key_id(k))));
    unsigned row = 0;
    // The first row that matches wins, so a row of wildcards hides those after it. For key values
    // 3 and 5 a row of wildcard and 5 matches, while 3 and 4 fails at the second key.
    for (; row < table.rows(); ++row) {
        unsigned k = 0;
        while (k < key_count && (table.row_key(row, k) == qr::LINK_KEY_ANY || table.row_key(row, k) == key_values[k]))
            ++k;
        if (k == key_count) break;
    }
    if (row == table.rows()) return Status::MISSING;
    auto result = std::make_unique<RscLinkResult>(table.values());
    for (unsigned j = 0; j < table.values(); ++j) {
        int16_t value = static_cast<int16_t>(table.row_value(row, j));
        if (qr::is_link_value(value)) {
            const Leaf resolved = leaf(value, keys, 0);
            // One value that cannot be resolved discards the whole row; out is set only on full
            // success.
            if (resolved.status != Status::OK) return resolved.status;
            if (resolved.value == LINK_LEAF_MISSING) return Status::MISSING;
            value = resolved.value;
        }
        result->Append(static_cast<int16_t>(table.value_type(j)), value);
    }
    *out = std::move(result);
    return Status::OK;
}

RscLinkResult *CLinkRscDLL::GetLinkRscMultiKey(int16_t id, const CLRKeySet *keys)
{
    try {
        std::unique_ptr<RscLinkResult> result;
        if (multi_key(id, keys_or_reset(keys), &result) != Status::OK) return nullptr;
        return result.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

CLinkRscDLL::Status CLinkRscDLL::chain(int16_t link_id, const CLRKeySet &keys, RscLinkResult *result)
{
    int16_t id = link_id;
    // The limit ends chains whose next links run in a circle.
    for (int step = 0; step < LINK_CHAIN_STEP_LIMIT; ++step) {
        qr::LinkChainEntry entry;
        {
            // The inner scope releases this table before any further one is read.
            const TableBuffer buffer(id);
            if (!buffer.found() || !qr::parse_link_chain_entry(buffer.data(), buffer.size(), &entry))
                return Status::BAD;
        }
        // A type other than 0 marks a single value; with type 0 the value must be a link to a
        // multi-key table whose matching row is appended whole.
        if (entry.type != 0) {
            int16_t value = entry.value;
            if (qr::is_link_value(value)) {
                const Leaf resolved = leaf(value, keys, 0);
                if (resolved.status != Status::OK || resolved.value == LINK_LEAF_MISSING) return Status::BAD;
                value = resolved.value;
            }
            if (result->count() >= LINK_RESULT_MAX_ITEMS || !result->Append(entry.type, value)) return Status::BAD;
        } else {
            if (!qr::is_link_value(entry.value)) return Status::BAD;
            std::unique_ptr<RscLinkResult> row;
            const Status status = multi_key(entry.value, keys, &row);
            // Only bad data stops the chain. When the table is missing or no row matches, row
            // stays null, nothing is added and the walk goes on.
            if (status == Status::BAD) return Status::BAD;
            for (int i = 0; row && i < row->count(); ++i) {
                if (result->count() >= LINK_RESULT_MAX_ITEMS ||
                    !result->Append(row->GetIndexedType(i), row->GetIndexedValue(i)))
                    return Status::BAD;
            }
        }
        if (entry.next == qr::LINK_CHAIN_END) return Status::OK;
        id = entry.next;
    }
    return Status::BAD;
}

// All or nothing: a chain that fails halfway drops what it had gathered and returns null.
RscLinkResult *CLinkRscDLL::GetRscLinkTable(int16_t link_id, const CLRKeySet *keys)
{
    try {
        auto result = std::make_unique<RscLinkResult>(LINK_RESULT_CAPACITY);
        if (chain(link_id, keys_or_reset(keys), result.get()) != Status::OK) return nullptr;
        return result.release();
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
