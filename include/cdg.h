/* Calibration-data generator: its service block, its request records and its entry points. The
 * generator of this library does nothing: every entry point succeeds and produces no data. A real
 * generator can be put behind the same names. */
#ifndef QRELL_CDG_H
#define QRELL_CDG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CDG_API __attribute__((visibility("default")))

/* CDG_MODE: the back end the data are made for. */
#define CDG_MODE_RASTER 1
#define CDG_MODE_PRCL 2

/* Data kinds of CDG_GenerateData. */
#define CDG_DATA_RASTER_CALIB 1
#define CDG_DATA_RASTER_CALIB_SLUT 2
#define CDG_DATA_IMS_CALIB 3
#define CDG_DATA_IMS_CALIB_SLUT 4

/* Host services (14 words). */
typedef struct _CDG_CALLBACK_FUNC {
    void *(*alloc)(size_t count, size_t size); /* zero-filled, like calloc */
    void (*free)(void *p);
    void *(*memcpy)(void *dst, const void *src, size_t n);
    void *(*memset)(void *dst, int c, size_t n);
    int (*memcmp)(const void *a, const void *b, size_t n);
    char *(*strcpy)(char *dst, const char *src);
    int (*strcmp)(const char *a, const char *b);
    int (*strncmp)(const char *a, const char *b, size_t n);
    size_t (*strlen)(const char *s);
    int (*atoi)(const char *s);
    void *(*get_resource)(void *context, uint32_t *size, int32_t id, int32_t kind);
    void *reserved; /* empty */
    void (*free_resource)(void *context, void *bytes);
    void *context; /* for get_resource and free_resource */
} _CDG_CALLBACK_FUNC;

/* The print mode the data are made for (9 words). */
typedef struct _CDG_PRINT_MODE_INFO {
    int32_t color_type;
    int32_t media_index;
    int32_t color_correction;
    int32_t halftone_subtype;
    int32_t halftone_type;
    int32_t h_res;
    int32_t v_res;
    int32_t bit_per_color;
    int32_t print_mode_key; /* packed */
} _CDG_PRINT_MODE_INFO;

/* Parameter block of kind 1. */
typedef struct _CDG_RASTER_CALIB_PARAM {
    _CDG_PRINT_MODE_INFO mode;
    int32_t one;        /* 1 */
    int32_t half_v_res; /* half the vertical resolution */
    void *data;         /* the raster-calibration input */
    int32_t size;
} _CDG_RASTER_CALIB_PARAM;

/* Parameter block of kind 3. */
typedef struct _CDG_IMS_CALIB_PARAM {
    _CDG_PRINT_MODE_INFO mode;
    int32_t head_count;
    uint8_t *head_used; /* one byte per head: 1 used, 0 not; at most 8 heads */
    void *data;         /* the IMS-calibration input */
    int32_t size;
} _CDG_IMS_CALIB_PARAM;

/* Parameter block of kinds 2 and 4. */
typedef struct _CDG_SLUT_PARAM {
    _CDG_PRINT_MODE_INFO mode;
} _CDG_SLUT_PARAM;

CDG_API int32_t CDG_CreateInstance(void **instance, const _CDG_CALLBACK_FUNC *services);
CDG_API void CDG_DeleteInstance(void *instance);
CDG_API int32_t CDG_GenerateData(void *instance, int32_t mode, int32_t kind, void *parameters);
CDG_API int32_t CDG_GetData(void *instance, void **data, int32_t *size);
CDG_API void CDG_ReleaseData(void *instance);
CDG_API int32_t CDG_Option(void *instance, int32_t option, int32_t value, void *input, void *output);

#if defined(__i386__) && defined(__cplusplus)
static_assert(sizeof(_CDG_CALLBACK_FUNC) == 56, "service block is 14 words");
static_assert(sizeof(_CDG_PRINT_MODE_INFO) == 36, "print-mode information is 9 words");
static_assert(sizeof(_CDG_RASTER_CALIB_PARAM) == 52, "raster-calibration block is 13 words");
static_assert(sizeof(_CDG_IMS_CALIB_PARAM) == 52, "IMS-calibration block is 13 words");
static_assert(sizeof(_CDG_SLUT_PARAM) == 36, "SLUT block is 9 words");
#endif

#ifdef __cplusplus
}
#endif

#endif
