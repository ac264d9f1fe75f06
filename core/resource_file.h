// Resource-file loader: the process-wide index of the loaded container and its lookups.
#ifndef QRELL_CORE_RESOURCE_FILE_H
#define QRELL_CORE_RESOURCE_FILE_H

#include <cstdint>
#include <vector>

#include "qre_resource.h"

namespace qr {

// One indexed entry, in file order.
struct ResIndexEntry {
    uint16_t name_id;
    uint16_t type_id;
    int64_t data_offset; // file position just after the entry's header
    uint32_t size;       // DataSize as written in the header
};

// The index of the loaded file (empty when none is loaded) and its stored path.
const std::vector<ResIndexEntry> &res_index();
const char *res_loaded_path();

// Writes one formatted message to standard error and flushes it.
void err_msg(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qr

#endif
