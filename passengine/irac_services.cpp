/*
 * Copies the host's callbacks by name, since the engine's table orders them differently, and
 * builds zero-filled allocation on alloc and fill.
 */
#include "passengine/irac_services.h"

namespace irac {

IracServices make_services(const QRF_COMMON &c)
{
    IracServices s{};
    s.alloc = c.alloc;
    s.free = c.free;
    s.copy = c.copy;
    s.fill = c.fill;
    s.memsearch = c.memsearch;
    s.memrsearch = c.memrsearch;
    s.realloc = c.realloc;
    s.move = c.move;
    s.get_resource = c.get_resource;
    s.free_resource = c.free_resource;
    s.model_resource_context = c.model_resource_context;
    s.stream_resource_context = c.stream_resource_context;
    s.send_data = c.send_data;
    s.send_context = c.send_context;
    s.complement_output = nullptr;
    s.loss_nozzle_query = nullptr;
    s.debug_log = c.debug_log;
    return s;
}

void *alloc_zeroed(const IracServices &s, uint64_t count, uint64_t size)
{
    // Also keeps a zero size out of the division below.
    if (count == 0 || size == 0) return nullptr;
    // Dividing avoids a product that could wrap. With size 4 the largest count accepted is
    // 536870911; one more gives null.
    if (count > static_cast<uint64_t>(INT32_MAX) / size) return nullptr;
    const uint64_t bytes = count * size;
    void *p = s.alloc(static_cast<int32_t>(bytes));
    // Blocks start zeroed whatever the host's allocator does.
    if (p) s.fill(p, 0, static_cast<uint32_t>(bytes));
    return p;
}

} // namespace irac
