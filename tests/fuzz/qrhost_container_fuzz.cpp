// qrhost's check that a resource file is a container of entries before it names the file to the
// library: 32-byte entry headers from offset 32, each followed by its data padded to 4 bytes. An
// accepted file has at least one entry, and every entry's data lies inside the file.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "qrhost_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Exactly the input's bytes, so that a read one past the end shows.
    const std::vector<uint8_t> file(data, data + size);
    std::vector<qrhost::Entry> entries;
    if (!qrhost::ReadEntries(file, &entries)) return 0;
    if (entries.empty()) qrfuzz::fail("a container without entries was accepted");
    uint64_t span = 32;
    for (const qrhost::Entry &e : entries) {
        span += 32 + static_cast<uint64_t>(e.size);
        if (span > size) qrfuzz::fail("the entries need more bytes than the file holds");
        span += (4 - e.size % 4) % 4;
    }
    return 0;
}
