/*
 * Adapts the C runtime and the job's resource reader to the signatures of the halftone library's
 * service block, which ZrkCallbackFunc fills.
 */
#include "core/zrk_callbacks.h"

#include <cstdlib>
#include <cstring>

#include "qre_resource.h"

namespace {

constexpr uint32_t kLibraryEntryOffset = 100;

} // namespace

void *ZrkFn_calloc(size_t count, size_t size)
{
    // calloc may return a non-null pointer for a zero size; this check makes the answer null on
    // every platform.
    if (count == 0 || size == 0) return nullptr;
    return std::calloc(count, size);
}

void ZrkFn_free(void *p)
{
    if (p != nullptr) std::free(p);
}

void *ZrkFn_memcpy(void *dst, const void *src, size_t n)
{
    return std::memcpy(dst, src, n);
}

void *ZrkFn_memset(void *dst, int c, size_t n)
{
    return std::memset(dst, c, n);
}

int ZrkFn_memcmp(const void *a, const void *b, size_t n)
{
    return std::memcmp(a, b, n);
}

char *ZrkFn_strcpy(char *dst, const char *src)
{
    return std::strcpy(dst, src);
}

int ZrkFn_strcmp(const char *a, const char *b)
{
    return std::strcmp(a, b);
}

int ZrkFn_strncmp(const char *a, const char *b, size_t n)
{
    return std::strncmp(a, b, n);
}

size_t ZrkFn_strlen(const char *s)
{
    return std::strlen(s);
}

int ZrkFn_atoi(const char *s)
{
    return std::atoi(s);
}

void *ZrkFn_GetResource(void *, uint32_t *size, int32_t id, int32_t)
{
    // Unsigned addition, then the low 16 bits: id 5 reads entry 105, -1 reads 99 and 65436 wraps
    // to 0.
    const auto entry = static_cast<uint16_t>(static_cast<uint32_t>(id) + kLibraryEntryOffset);
    return qre_GetResource(entry, QRE_TYPE_HTLIB, size);
}

void ZrkFn_FreeResource(void *, void *bytes)
{
    qre_FreeResource(bytes);
}

ZRK_CALLBACK_FUNC ZrkCallbackFunc()
{
    // Filled by position; the fifth slot is the context, which CZRKDLL sets before the calls that
    // take the block.
    return {ZrkFn_calloc, ZrkFn_free,   ZrkFn_GetResource, ZrkFn_FreeResource, nullptr,      ZrkFn_memcpy, ZrkFn_memset,
            ZrkFn_memcmp, ZrkFn_strcpy, ZrkFn_strcmp,      ZrkFn_strncmp,      ZrkFn_strlen, ZrkFn_atoi};
}
