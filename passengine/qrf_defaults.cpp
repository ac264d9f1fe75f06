/*
 * Forwards the memory services to the C library, with guards for zero and negative sizes, and
 * answers the other services with fixed or simple results, keeping no state.
 */
#include "passengine/qrf_defaults.h"

#include <cstdlib>
#include <cstring>

extern "C" {

void *QRF_malloc(int32_t size)
{
    // A negative size cast to size_t would become a huge request, so it stops here.
    if (size <= 0) return nullptr;
    return std::malloc(static_cast<size_t>(size));
}

void *QRF_realloc(void *block, uint32_t size)
{
    if (size == 0) return nullptr; // never frees behind the caller's back
    return std::realloc(block, size);
}

int32_t QRF_free(void *block)
{
    std::free(block);
    return 1;
}

void QRF_memcpy(void *dst, const void *src, int32_t count)
{
    if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count));
}

void QRF_memmove(void *dst, const void *src, uint32_t count)
{
    if (count > 0) std::memmove(dst, src, count);
}

void QRF_memset(void *dst, int32_t value, uint32_t count)
{
    if (count > 0) std::memset(dst, value, count);
}

int32_t QRF_SendData(void *, const uint8_t *, uint32_t, int32_t)
{
    return 1;
}

void *QRF_GetResource(void *context, int32_t)
{
    return context;
}

int32_t QRF_SendMWInfo(int32_t info)
{
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and gives 0.
    return static_cast<uint32_t>(info) <= 1 ? 1 : 0;
}

int32_t QRF_GetMWParam(void)
{
    return 0;
}

} // extern "C"
