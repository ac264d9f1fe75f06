/*
 * Wraps the C library's memory, string and time calls so that null pointers and empty sizes are
 * tolerated, and counts the zero bytes at either end of a buffer. QRF_MemoryServices gathers the
 * memory functions, both searches and the silent debug log into one record of function pointers.
 * The searches go bytewise to a word boundary, then by 64-byte blocks where the processor allows
 * it, then by words and bytes, and give the same count with or without the block step.
 */
#include "core/engine_services.h"

#include "core/cpu_vector.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

void *Mem_Alloc(int32_t n)
{
    if (n <= 0) return nullptr;
    return std::calloc(1, static_cast<size_t>(n));
}

void *Mem_Realloc(void *p, uint32_t n)
{
    // What realloc does with size 0 varies between C libraries, and some free the block; returning
    // first leaves p with the caller. A failed realloc also returns null with p still allocated,
    // so a caller must keep its old pointer until it has checked the result.
    if (n == 0) return nullptr;
    return std::realloc(p, n);
}

int32_t Mem_Free(void *p)
{
    std::free(p);
    return 1;
}

void Mem_Copy(void *dst, const void *src, int32_t n)
{
    // The sign is tested before the cast, which would turn -1 into a huge count. The regions must
    // not overlap; Mem_Move is the one for that.
    if (n > 0 && dst != nullptr && src != nullptr) std::memcpy(dst, src, static_cast<size_t>(n));
}

void Mem_Copy2(void *dst, const void *src, int32_t n)
{
    Mem_Copy(dst, src, n);
}

void Mem_Move(void *dst, const void *src, uint32_t n)
{
    if (n > 0 && dst != nullptr && src != nullptr) std::memmove(dst, src, n);
}

void Mem_Set(void *dst, int32_t value, uint32_t n)
{
    if (n > 0 && dst != nullptr) std::memset(dst, value, n);
}

void Mem_Zero(void *dst, uint32_t n)
{
    Mem_Set(dst, 0, n);
}

void LocalTimeFromSeconds(int64_t seconds, QRF_LOCALTIME *record)
{
    if (record == nullptr) return;
    // Zeroing first gives the failure return below its all-zero record and sets the reserved word.
    std::memset(record, 0, sizeof *record);
    const time_t t = static_cast<time_t>(seconds);
    struct tm local;
    // localtime_r fills the caller's struct, so threads do not share a static result.
    if (localtime_r(&t, &local) == nullptr) return;
    // tm_year counts from 1900 and tm_mon from 0: March 2024 arrives as 124 and 2.
    record->year = static_cast<uint16_t>(local.tm_year + 1900);
    record->month = static_cast<uint16_t>(local.tm_mon + 1);
    record->day_of_week = static_cast<uint16_t>(local.tm_wday);
    record->day = static_cast<uint16_t>(local.tm_mday);
    record->hour = static_cast<uint16_t>(local.tm_hour);
    record->minute = static_cast<uint16_t>(local.tm_min);
    record->second = static_cast<uint16_t>(local.tm_sec);
}

void GetLocalTime(QRF_LOCALTIME *record)
{
    LocalTimeFromSeconds(static_cast<int64_t>(std::time(nullptr)), record);
}

int32_t String_Length(const char *s, uint32_t limit, uint32_t *len)
{
    if (s == nullptr || len == nullptr) return 0;
    *len = static_cast<uint32_t>(strnlen(s, limit));
    // With limit 4, "abc" gives length 3 and 1; "abcd" gives length 4 and 0, as its terminator was
    // not looked at.
    return *len < limit ? 1 : 0;
}

int32_t String_Copy(char *dst, uint32_t size, const char *src)
{
    if (dst == nullptr || src == nullptr) return 0;
    uint32_t len = 0;
    // With the buffer size as the limit, a terminator found means len + 1 <= size, so an 8-byte
    // buffer takes up to 7 characters.
    if (size == 0 || String_Length(src, size, &len) == 0) {
        if (size > 0) dst[0] = '\0';
        return 0;
    }
    std::memcpy(dst, src, static_cast<size_t>(len) + 1);
    return 1;
}

void QRF_DebugLog(const char *, ...) {}

QRF_COMMON QRF_MemoryServices()
{
    QRF_COMMON services{};
    services.alloc = Mem_Alloc;
    services.realloc = Mem_Realloc;
    services.free = Mem_Free;
    services.copy = Mem_Copy2;
    services.move = Mem_Move;
    services.fill = Mem_Set;
    services.memsearch = QRF_memsearch;
    services.memrsearch = QRF_memrsearch;
    services.debug_log = QRF_DebugLog;
    return services;
}

void _MessageBox(const char *, const char *) {}

namespace {

// Word loads go through memcpy: the address is aligned, but the buffer's type is not a word.
inline uint32_t LoadWord(const uint8_t *p)
{
    uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline bool Aligned(const uint8_t *p)
{
    return (reinterpret_cast<uintptr_t>(p) & 3u) == 0;
}

#if QR_X86_VECTOR
// The raster buffer asks for the blank lead and tail of every line, and most of a line is often
// blank: whole 64-byte blocks are tested with four 16-byte compares, the rest as before.
__attribute__((target("sse2"))) int32_t ZeroBlocksForward(const uint8_t *p, int32_t i, int32_t n)
{
    const __m128i zero = _mm_setzero_si128();
    // The four loads are ORed, so one compare covers 64 bytes: the mask is 0xFFFF when all are
    // zero. A block with a set byte leaves i at its start for the finer loops to search.
    for (; n - i >= 64; i += 64) {
        const auto *q = reinterpret_cast<const __m128i *>(p + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                         _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) != 0xFFFF) break;
    }
    return i;
}

__attribute__((target("sse2"))) int32_t ZeroBlocksBackward(const uint8_t *p, int32_t e)
{
    const __m128i zero = _mm_setzero_si128();
    // e is an exclusive end, so the block tested is the one just below it.
    for (; e >= 64; e -= 64) {
        const auto *q = reinterpret_cast<const __m128i *>(p + e - 64);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                         _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) != 0xFFFF) break;
    }
    return e;
}
#endif

// Every processor with the project's lowest vector level has SSE2.
inline bool BlockCompares()
{
#if QR_X86_VECTOR
    return qr::CpuVectorLevel() != qr::VectorLevel::Scalar;
#else
    return false;
#endif
}

} // namespace

// Returns the number of leading zero bytes, which is also the index of the first non-zero one: 00
// 00 05 00 gives 2, and an all-zero buffer gives n.
extern "C" int32_t QRF_memsearch(const void *buf, int32_t n)
{
    if (buf == nullptr || n <= 0) return 0;
    const auto *p = static_cast<const uint8_t *>(buf);
    int32_t i = 0;
    while (i < n && !Aligned(p + i)) {
        if (p[i] != 0) return i;
        ++i;
    }
#if QR_X86_VECTOR
    if (BlockCompares()) i = ZeroBlocksForward(p, i, n);
#endif
    while (n - i >= 4 && LoadWord(p + i) == 0) i += 4;
    while (i < n && p[i] == 0) ++i;
    return i;
}

// Returns the number of trailing zero bytes: 00 05 00 00 gives 2, and an all-zero buffer gives n.
extern "C" int32_t QRF_memrsearch(const void *buf, int32_t n)
{
    if (buf == nullptr || n <= 0) return 0;
    const auto *p = static_cast<const uint8_t *>(buf);
    int32_t e = n; // bytes from e to n are zero
    // Here the end address is brought to a word boundary, since the word loads below step down
    // from it.
    while (e > 0 && !Aligned(p + e)) {
        if (p[e - 1] != 0) return n - e;
        --e;
    }
#if QR_X86_VECTOR
    if (BlockCompares()) e = ZeroBlocksBackward(p, e);
#endif
    while (e >= 4 && LoadWord(p + e - 4) == 0) e -= 4;
    while (e > 0 && p[e - 1] == 0) --e;
    return n - e;
}
