/* Host API of libQrell_VX_K5200R: the simple, exported face of the printing library. */
#ifndef QRELL_QRCG_H
#define QRELL_QRCG_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QRCG_API __attribute__((visibility("default")))

QRCG_API void qrcgGetVersion(int32_t *major, int32_t *minor);

#ifdef __cplusplus
}
#endif

#endif
