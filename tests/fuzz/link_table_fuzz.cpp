// The linked-table layouts over any buffer: a chain entry, a multi-key table and a leaf table, with
// every word the parsed counts let a lookup read. Input: the table.
#include <cstdint>

#include "core/link_table.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact table(data, size);
    unsigned sum = 0;

    qr::LinkChainEntry entry;
    if (qr::parse_link_chain_entry(table.data(), table.size(), &entry)) sum += entry.type + entry.next;

    qr::LinkMultiKeyTable multi;
    if (multi.parse(table.data(), table.size())) {
        for (unsigned k = 0; k < multi.keys(); ++k) sum += multi.key_id(k);
        for (unsigned j = 0; j < multi.values(); ++j) sum += multi.value_type(j);
        for (unsigned r = 0; r < multi.rows(); ++r) {
            for (unsigned k = 0; k < multi.keys(); ++k) sum += multi.row_key(r, k);
            for (unsigned j = 0; j < multi.values(); ++j) sum += multi.row_value(r, j);
        }
    }

    qr::LinkLeafTable leaf;
    if (leaf.parse(table.data(), table.size()) == qr::LinkLeafTable::OK) {
        sum += leaf.default_value();
        for (unsigned d = 0; d < leaf.dimensions(); ++d) {
            sum += leaf.key_id(d);
            for (unsigned i = 0; i < leaf.choice_count(d); ++i) sum += leaf.choice(d, i);
        }
        const unsigned m0 = leaf.choice_count(0);
        const unsigned m1 = leaf.dimensions() == 2 ? leaf.choice_count(1) : 1;
        for (unsigned i1 = 0; i1 < m1; ++i1)
            for (unsigned i0 = 0; i0 < m0; ++i0) sum += leaf.value(i0, i1);
    }
    return static_cast<int>(sum & 0);
}
