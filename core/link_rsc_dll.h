// Lookups in the model's linked tables (resource type 3000): a chain of entries, possibly branching
// into multi-key tables that pick a row by the job's key values, with every link value resolved
// through leaf tables. The tables are outside input: a table that does not fit its entry, a chain
// that does not end and a leaf that links back to itself all end the lookup with "no table".
#ifndef QRELL_CORE_LINK_RSC_DLL_H
#define QRELL_CORE_LINK_RSC_DLL_H

#include <cstdint>
#include <memory>

#include "core/lr_key_set.h"
#include "core/rsc_dll.h"
#include "core/rsc_link_result.h"

// Items a chain lookup may deliver; appending one more fails the lookup.
constexpr int LINK_RESULT_CAPACITY = 100;
constexpr int LINK_RESULT_MAX_ITEMS = LINK_RESULT_CAPACITY - 1;
// A chain never visits more entries than this (a real model's chains are a few entries long).
constexpr int LINK_CHAIN_STEP_LIMIT = 1024;
// Leaf values that are links again are followed at most this deep.
constexpr int LINK_LEAF_DEPTH_LIMIT = 64;

// Leaf answers that are not values.
constexpr int16_t LINK_LEAF_BAD_DIMENSIONS = -1;
constexpr int16_t LINK_LEAF_MISSING = -2;

class CLinkRscDLL : public CRscDLL {
public:
    // The job's resource-file list, as the job options give it; the first file is the one the
    // engine API has loaded.
    CLinkRscDLL(const char *const *file_names, int32_t count) : CRscDLL(file_names, count) {}

    // The whole lookup from a chain's first entry; null when it does not resolve. Release the
    // result with FreeRscLinkTable.
    RscLinkResult *GetRscLinkTable(int16_t link_id, const CLRKeySet *keys);
    // The row of a multi-key table that the keys select; null when the table is missing or
    // malformed, no row matches or a link in the row does not resolve.
    RscLinkResult *GetLinkRscMultiKey(int16_t id, const CLRKeySet *keys);
    // The leaf value the keys select; LINK_LEAF_BAD_DIMENSIONS for a dimension count other than
    // 1 or 2, LINK_LEAF_MISSING when the table (or a table it links to) is missing or malformed.
    int16_t GetLinkRscLeaf(int16_t id, const CLRKeySet *keys);
    static void FreeRscLinkTable(RscLinkResult *result);

private:
    enum class Status { OK, MISSING, BAD };
    struct Leaf {
        Status status;
        int16_t value;
    };
    Leaf leaf(int16_t id, const CLRKeySet &keys, int depth);
    Status multi_key(int16_t id, const CLRKeySet &keys, std::unique_ptr<RscLinkResult> *out);
    Status chain(int16_t link_id, const CLRKeySet &keys, RscLinkResult *result);
};

#endif
