// The correction-mode configuration resource over any bytes: every record is searched for by its
// own keys and the first names of both name lists, and the offsets of its block are read for
// every ink and dot size of the sample colour set. Input: the resource.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/zrk_fuzz.h"
#include "htlib/zrk_cfg_res.h"
#include "htlib/zrk_clr_mgr.h"

namespace {

// The first name of a name list (count, then length, text, id per name).
std::string first_name(const uint8_t *list)
{
    if (list[0] == 0) return {};
    return std::string(reinterpret_cast<const char *>(list + 2), list[1]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const qrfuzz::Exact res(data, size);
    qrfuzz::ZrkHeap heap;
    ZRKCfgResParser *p = ZRKCreateCfgResParser(res.data(), res.size(), &std::strncmp, heap.mgr);
    if (p == nullptr) return 0;
    ZRKClrMgr *clr = ZRKCreateClrMgr(1, 2, 0, heap.mgr);
    const std::string name1 = first_name(p->names1), name2 = first_name(p->names2);
    const uint32_t records = p->records[0];
    for (uint32_t i = 0; i < records; ++i) {
        const uint8_t *r = p->records + 1 + 8 * i;
        const uint8_t *block = ZRKSearchCorrectMode(p, r[0], r[1], name1.c_str(), name2.c_str(), &std::strncmp);
        for (int32_t ink = 0; ink < 12; ++ink)
            for (int32_t dot = 0; dot < 4; ++dot) ZRKGetCorrectOffset(block, ink, dot, ZRKGetIdPosSize(p), clr);
    }
    ZRKSearchCorrectMode(p, 0, 0, nullptr, nullptr, &std::strncmp);
    ZRKDeleteClrMgr(clr, heap.mgr);
    ZRKDeleteCfgResParser(p, heap.mgr);
    return 0;
}
