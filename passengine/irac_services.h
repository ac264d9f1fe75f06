// The engine's internal service table.  The engine reaches memory, output and
// resources only through these services.
#ifndef QRELL_PASSENGINE_IRAC_SERVICES_H
#define QRELL_PASSENGINE_IRAC_SERVICES_H

#include <cstddef>
#include <cstdint>

#include "core/resource_cursor.h"
#include "irac.h"

namespace irac {

// The 17 services in the order every engine module keeps them.
struct IracServices {
    QRF_AllocFn alloc;
    QRF_FreeFn free;
    QRF_CopyFn copy;
    QRF_FillFn fill;
    QRF_SearchFn memsearch;
    QRF_SearchFn memrsearch;
    QRF_ReallocFn realloc;
    QRF_MoveFn move;
    QRF_GetResourceFn get_resource;
    QRF_FreeResourceFn free_resource;
    void *model_resource_context;
    void *stream_resource_context;
    QRF_SendDataFn send_data;
    void *send_context;
    void *complement_output; // loss-nozzle services: never switched on
    void *loss_nozzle_query;
    QRF_DebugLogFn debug_log;
};

// Repacks the host's record; the two loss-nozzle services stay null.
IracServices make_services(const QRF_COMMON &common);

// Zero-filled allocation of count elements of size bytes.  Null for a count of
// 0, for a size that the 32-bit allocator cannot take, or on failure.
void *alloc_zeroed(const IracServices &s, uint64_t count, uint64_t size);

template <class T>
T *alloc_array(const IracServices &s, uint64_t count)
{
    return static_cast<T *>(alloc_zeroed(s, count, sizeof(T)));
}

// Releases a block (null does nothing) and clears the caller's pointer.
template <class T>
void release(const IracServices &s, T *&p)
{
    if (p) s.free(const_cast<void *>(static_cast<const void *>(p)));
    p = nullptr;
}

// The bounded reader every resource parser of the engine uses.
using qr::ResourceCursor;

} // namespace irac

#endif
