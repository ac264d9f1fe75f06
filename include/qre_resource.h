/* Resource-file loader of libQrell_VX_K5200R: indexes one resource container and reads its
 * entries by type and id. Failures are reported on standard error as "RES MGR : " lines. */
#ifndef QRELL_QRE_RESOURCE_H
#define QRELL_QRE_RESOURCE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QRE_API __attribute__((visibility("default")))

/* Resource types of the container. */
#define QRE_TYPE_HTLIB 2000 /* halftone-library resources, id = library id + 100 */
#define QRE_TYPE_LINK 3000  /* linked-resource tables */
#define QRE_TYPE_IRAC 4000  /* raster pass engine resources */

/* 0 indexed; -1 the file cannot be opened (or the path is too long); -2 out of memory. */
QRE_API int32_t qre_resLoadFile(const char *path);
QRE_API int32_t qre_resUnLoadFile(void);
/* A new zero-filled buffer with the entry's data (free it with qre_FreeResource), or null. */
QRE_API void *qre_FindResource(int32_t id, int32_t type);
QRE_API void *qre_GetResource(int32_t id, int32_t type, uint32_t *size);
QRE_API int32_t qre_FreeResource(void *buffer);
QRE_API void *qre_LoadResource(void *handle, void *value);
QRE_API void *qre_LockResource(void *buffer);

#ifdef __cplusplus
}
#endif

#endif
