// The host services of the halftone library (and of the calibration-data generator): memory from
// the process heap, the standard string routines, and the library's resources read from the job's
// resource file.
#ifndef QRELL_CORE_ZRK_CALLBACKS_H
#define QRELL_CORE_ZRK_CALLBACKS_H

#include <cstddef>
#include <cstdint>

#include "zrk.h"

// Zero-filled memory; null when either argument is 0 or memory is exhausted.
void *ZrkFn_calloc(size_t count, size_t size);
// Frees p when it is not null.
void ZrkFn_free(void *p);
void *ZrkFn_memcpy(void *dst, const void *src, size_t n);
void *ZrkFn_memset(void *dst, int c, size_t n);
int ZrkFn_memcmp(const void *a, const void *b, size_t n);
char *ZrkFn_strcpy(char *dst, const char *src);
int ZrkFn_strcmp(const char *a, const char *b);
int ZrkFn_strncmp(const char *a, const char *b, size_t n);
size_t ZrkFn_strlen(const char *s);
int ZrkFn_atoi(const char *s);

// The library's resource id: entry id + 100 (a 16-bit entry id) of type 2000 of the loaded
// resource file, with its size written through size. Null when it cannot be read. The context
// and kind are not used.
void *ZrkFn_GetResource(void *context, uint32_t *size, int32_t id, int32_t kind);
// Releases a resource returned by ZrkFn_GetResource.
void ZrkFn_FreeResource(void *context, void *bytes);

// The halftone library's service block with these functions and a null context.
ZRK_CALLBACK_FUNC ZrkCallbackFunc();

#endif
