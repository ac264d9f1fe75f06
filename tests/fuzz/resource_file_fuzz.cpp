// The resource-file loader over any file: index it, then read every entry it indexed, and one it
// did not. Input: the file.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/resource_file.h"
#include "fuzz/fuzz_support.h"
#include "qre_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static qrfuzz::InputFile file;
    file.write(data, size);
    if (qre_resLoadFile(file.path()) != 0) return 0;
    const std::vector<qr::ResIndexEntry> &index = qr::res_index();
    for (const qr::ResIndexEntry &e : index) {
        uint32_t got = 0;
        void *buffer = qre_GetResource(e.name_id, e.type_id, &got);
        // A repeated type and id reads the first entry that has them.
        const auto first = std::find_if(index.begin(), index.end(), [&e](const qr::ResIndexEntry &f) {
            return f.name_id == e.name_id && f.type_id == e.type_id;
        });
        if (buffer != nullptr && got != first->size) qrfuzz::fail("an entry read with another size than indexed");
        qre_FreeResource(buffer);
    }
    qre_FreeResource(qre_FindResource(0x7FFF, 0x7FFF));
    qre_resUnLoadFile();
    return 0;
}
