// The resource-file loader over any file: index it, then read every entry it indexed, and one it
// did not. Input: the file.
#include <cstdint>

#include "core/resource_file.h"
#include "fuzz/fuzz_support.h"
#include "qre_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static qrfuzz::InputFile file;
    file.write(data, size);
    if (qre_resLoadFile(file.path()) != 0) return 0;
    for (const qr::ResIndexEntry &e : qr::res_index()) {
        uint32_t got = 0;
        void *buffer = qre_GetResource(e.name_id, e.type_id, &got);
        if (buffer != nullptr && got != e.size) qrfuzz::fail("an entry read with another size than indexed");
        qre_FreeResource(buffer);
    }
    qre_FreeResource(qre_FindResource(0x7FFF, 0x7FFF));
    qre_resUnLoadFile();
    return 0;
}
