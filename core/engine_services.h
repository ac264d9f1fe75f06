// The engine core's own services: memory, zero-byte search, local time and strings, and the
// functions behind the raster engine's services record.
#ifndef QRELL_CORE_ENGINE_SERVICES_H
#define QRELL_CORE_ENGINE_SERVICES_H

#include <cstdint>

#include "irac.h"

// Local time as eight unsigned 16-bit values.
struct QRF_LOCALTIME {
    uint16_t year;
    uint16_t month;       // 1-12
    uint16_t day_of_week; // 0 = Sunday
    uint16_t day;         // of the month
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t reserved; // 0
};

#if defined(__i386__)
static_assert(sizeof(QRF_LOCALTIME) == 16, "QRF_LOCALTIME is eight 16-bit values");
#endif

// Zero-filled block of n bytes; null for n <= 0 or when memory is exhausted.
void *Mem_Alloc(int32_t n);
// Resizes p; n = 0 returns null and leaves p allocated.
void *Mem_Realloc(void *p, uint32_t n);
// Releases p (null is accepted); 1.
int32_t Mem_Free(void *p);
void Mem_Copy(void *dst, const void *src, int32_t n);
void Mem_Copy2(void *dst, const void *src, int32_t n);
void Mem_Move(void *dst, const void *src, uint32_t n);
void Mem_Set(void *dst, int32_t value, uint32_t n);
void Mem_Zero(void *dst, uint32_t n);

// Fills the record from the system clock in local time (all zeros when the clock cannot be read).
void GetLocalTime(QRF_LOCALTIME *record);
// The same for a given moment.
void LocalTimeFromSeconds(int64_t seconds, QRF_LOCALTIME *record);

// len = length of s, at most limit characters being looked at; 1 when a terminator was found
// within the limit, else 0 (len = limit). 0 for a null string or length pointer.
int32_t String_Length(const char *s, uint32_t limit, uint32_t *len);
// Copies s with its terminator into dst of size bytes; 1, or 0 (dst untouched, or emptied when
// it has room for the terminator) when s does not fit or an argument is null.
int32_t String_Copy(char *dst, uint32_t size, const char *src);

// A services record with only its memory, zero-search and debug-log words set: Mem_Alloc,
// Mem_Realloc, Mem_Free, Mem_Copy2, Mem_Move, Mem_Set, QRF_memsearch, QRF_memrsearch and
// QRF_DebugLog. Every record the engine hands out starts from it.
QRF_COMMON QRF_MemoryServices();

// Debug log of the raster engine: does nothing.
void QRF_DebugLog(const char *format, ...);
// Message box: does nothing in this library.
void _MessageBox(const char *caption, const char *text);

// QRF_memsearch and QRF_memrsearch are declared with the default services in irac.h.

#endif
