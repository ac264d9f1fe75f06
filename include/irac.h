/* Raster pass engine: exported entry points, the services record the host
 * fills, and the job records that cross the boundary.
 *
 * All records are declared in their documented field order with fixed-width
 * C types; on 32-bit x86 each has exactly its documented size.  Statuses are
 * 32-bit: 0 for success, otherwise a positive engine status code. */
#ifndef QRELL_IRAC_H
#define QRELL_IRAC_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define IRAC_API __attribute__((visibility("default")))

/* ---- services record, in the host's order (19 words) ------------------- */

typedef void *(*QRF_AllocFn)(int32_t size);
typedef void *(*QRF_ReallocFn)(void *block, uint32_t size);
typedef int32_t (*QRF_FreeFn)(void *block);
typedef void (*QRF_CopyFn)(void *dst, const void *src, int32_t count);
typedef void (*QRF_MoveFn)(void *dst, const void *src, uint32_t count);
typedef void (*QRF_FillFn)(void *dst, int32_t value, uint32_t count);
typedef int32_t (*QRF_SearchFn)(const void *bytes, int32_t count);
typedef int32_t (*QRF_SendDataFn)(void *context, const uint8_t *bytes, uint32_t length, int32_t unit_end);
typedef void *(*QRF_GetResourceFn)(void *context, int32_t id);
typedef int32_t (*QRF_FreeResourceFn)(void *context, void *resource);
typedef void (*QRF_DebugLogFn)(const char *format, ...);

typedef struct QRF_COMMON {
    QRF_AllocFn alloc;                /* 0: null result = failure */
    QRF_ReallocFn realloc;            /* 1 */
    QRF_FreeFn free;                  /* 2: result ignored */
    QRF_CopyFn copy;                  /* 3 */
    QRF_MoveFn move;                  /* 4: regions may overlap */
    QRF_FillFn fill;                  /* 5 */
    QRF_SearchFn memsearch;           /* 6: leading zero bytes among n */
    QRF_SearchFn memrsearch;          /* 7: trailing zero bytes among n */
    QRF_SendDataFn send_data;         /* 8: low byte non-zero = success */
    void *send_context;               /* 9 */
    QRF_GetResourceFn get_resource;   /* 10: ids 256 (model), 768 (stream mode) */
    void *model_resource_context;     /* 11 */
    QRF_FreeResourceFn free_resource; /* 12 */
    QRF_DebugLogFn debug_log;         /* 13: never called by the engine */
    void *reserved[4];                /* 14-17: not read */
    void *stream_resource_context;    /* 18 */
} QRF_COMMON;

/* Engine resource ids fetched through get_resource. */
#define IRAC_RESOURCE_MODEL 256
#define IRAC_RESOURCE_STREAM 768

/* ---- job records -------------------------------------------------------- */

/* Opaque job handle; its first byte is the engine kind (0 normal, 1 stream). */
typedef struct IRAC_INSTANCE_DEF IRAC_INSTANCE_DEF;

typedef struct IRACS_IDENTIFIER {
    uint8_t mode_key_byte;
    int32_t paper_source; /* 0 to 4 */
    uint16_t version;     /* 0 or 1 */
    uint16_t sub_version; /* read only with version 1; at most 6 */
    uint32_t mode_key;    /* used with version 1, sub-version 4 to 6 */
} IRACS_IDENTIFIER;

typedef struct IRACS_PRINTDATA_INFO {
    int32_t line_bytes;  /* bytes of one plane line, at least 1 */
    int32_t page_length; /* rasters, at least 1; 21543311 = no fixed end */
    int16_t plane_count; /* 1 to 32 */
} IRACS_PRINTDATA_INFO;

#define IRAC_PAGE_LENGTH_ENDLESS 21543311

typedef struct IRACS_OPTION {
    int16_t head_correction; /* micrometres, -128 to 127 */
    int8_t *pixel_shift;     /* one shift per plane, -16 to 16 */
    uint32_t flags;
} IRACS_OPTION;

#define IRAC_OPT_ESCD_WITH_PAGE_START 0x1u
#define IRAC_OPT_NO_AUTO_BOTTOM 0x2u
#define IRAC_OPT_MUST_BE_CLEAR 0x4u
#define IRAC_OPT_STREAM_MODE 0x8u
#define IRAC_OPT_STREAM_LOAD_MODEL 0x10u

typedef struct IRACS_VALUE {
    int16_t off_area_top;
    int16_t off_area_bottom;
} IRACS_VALUE;

typedef struct IRACS_RASTERDATA {
    uint8_t **lines;      /* one pointer per raster (or per plane and layer) */
    uint32_t stride;      /* bytes between the planes of a raster */
    int16_t count;        /* 1 or 2 */
    int32_t first_raster; /* page raster of the band's first raster */
} IRACS_RASTERDATA;

typedef struct IRACS_USE_HEAD {
    int32_t count;
    int8_t *values; /* one use value per head of the print mode */
} IRACS_USE_HEAD;

typedef struct IRACS_BRS_STARTJOB {
    int32_t reserved0; /* not written */
    int32_t ignore_top;
    int32_t reserved1; /* not written */
    uint8_t upper;
    uint8_t lower;
    uint8_t auto_lower;
} IRACS_BRS_STARTJOB;

typedef struct IRACS_BRS_STARTPAGE {
    int32_t lower_position; /* INT32_MAX = none */
    int32_t reserved;       /* not written */
    int16_t *gap_table;
} IRACS_BRS_STARTPAGE;

typedef struct IRACS_SWITCHING_POSITION {
    int32_t count;      /* always 2 */
    int32_t *positions; /* start and end; INT32_MAX = none */
} IRACS_SWITCHING_POSITION;

typedef struct IRACS_SSS_INFO {
    uint8_t enable;
    int16_t resolution;
    int16_t shift_count;
    int16_t *shifts; /* caller's table of at least shift_count entries */
} IRACS_SSS_INFO;

typedef struct IRACS_LAYERS_INKCODE {
    int32_t layer_count; /* 1 to 4 */
    int32_t plane_count; /* 1 to 32 */
    uint8_t *ink_codes;  /* one input ink code per plane, 0 to 31 */
    int16_t total;       /* layer_count * plane_count, at most 32 */
    uint8_t *out_codes;
} IRACS_LAYERS_INKCODE;

/* IRAC_GetValue ids */
#define IRAC_VALUE_BRS_STARTJOB 0
#define IRAC_VALUE_BRS_STARTPAGE 1
#define IRAC_VALUE_MINIMUM_LENGTH 6
#define IRAC_VALUE_SWITCHING_POSITION 7
#define IRAC_VALUE_USE_HEAD 8
#define IRAC_VALUE_PREBUFF_RASTER 9
#define IRAC_VALUE_LAYERS_INKCODE 100
#define IRAC_VALUE_SSS_ENABLE 508
#define IRAC_VALUE_SSS_SHIFT 509

/* IRAC_SetValue ids */
#define IRAC_SET_UNITRASTER 0
#define IRAC_SET_LENGTH 1
#define IRAC_SET_BITLEN 2
#define IRAC_SET_ESCiFORM 100

/* ---- entry points ------------------------------------------------------- */

IRAC_API int32_t IRAC_StartJob(IRAC_INSTANCE_DEF **instance, const IRACS_IDENTIFIER *identifier,
                               const IRACS_PRINTDATA_INFO *print_data, const IRACS_OPTION *option, IRACS_VALUE *value,
                               const QRF_COMMON *services);
IRAC_API int32_t IRAC_StartPage(IRAC_INSTANCE_DEF *instance, int32_t left_offset, const int8_t *ink_codes);
IRAC_API int32_t IRAC_DrawData(IRAC_INSTANCE_DEF *instance, const IRACS_RASTERDATA *band);
IRAC_API int32_t IRAC_EndPage(IRAC_INSTANCE_DEF *instance);
IRAC_API void IRAC_EndJob(IRAC_INSTANCE_DEF *instance);
IRAC_API void IRAC_AbortJob(IRAC_INSTANCE_DEF *instance);
IRAC_API int32_t IRAC_GetValue(IRAC_INSTANCE_DEF *instance, int32_t id, void *record);
IRAC_API int32_t IRAC_SetValue(IRAC_INSTANCE_DEF *instance, int32_t id, const void *value);

/* Decoding of the engine's coded resource containers (for the host). */
IRAC_API int32_t IRAC_GetResourceDataSize(const uint8_t *source, uint32_t source_length, uint32_t *size);
IRAC_API int32_t IRAC_DecompressResource(const uint8_t *source, uint32_t source_length, uint8_t *destination,
                                         uint32_t destination_length, void *reserved, const QRF_COMMON *services);

/* ---- default services ----------------------------------------------------
 * Simple implementations a host may install; the engine itself uses only
 * what the caller passes. */
IRAC_API void *QRF_malloc(int32_t size);
IRAC_API void *QRF_realloc(void *block, uint32_t size);
IRAC_API int32_t QRF_free(void *block);
IRAC_API void QRF_memcpy(void *dst, const void *src, int32_t count);
IRAC_API void QRF_memmove(void *dst, const void *src, uint32_t count);
IRAC_API void QRF_memset(void *dst, int32_t value, uint32_t count);
IRAC_API int32_t QRF_SendData(void *context, const uint8_t *bytes, uint32_t length, int32_t unit_end);
/* Leading / trailing zero bytes among the first n bytes: n when all are zero,
 * 0 for a null buffer or n <= 0. */
IRAC_API int32_t QRF_memsearch(const void *bytes, int32_t count);
IRAC_API int32_t QRF_memrsearch(const void *bytes, int32_t count);
/* Returns its context as the resource. */
IRAC_API void *QRF_GetResource(void *context, int32_t id);
/* Releases nothing (the resource of QRF_GetResource is the caller's own); 0. */
IRAC_API int32_t QRF_FreeResource(void *context, void *resource);
IRAC_API int32_t QRF_SendMWInfo(int32_t info);
IRAC_API int32_t QRF_GetMWParam(void);

#undef IRAC_API

#ifdef __cplusplus
}

#if defined(__i386__)
static_assert(sizeof(QRF_COMMON) == 76, "QRF_COMMON is 19 words");
static_assert(offsetof(QRF_COMMON, stream_resource_context) == 72, "word 18");
static_assert(sizeof(IRACS_IDENTIFIER) == 16, "IRACS_IDENTIFIER");
static_assert(sizeof(IRACS_PRINTDATA_INFO) == 12, "IRACS_PRINTDATA_INFO");
static_assert(sizeof(IRACS_OPTION) == 12, "IRACS_OPTION");
static_assert(sizeof(IRACS_VALUE) == 4, "IRACS_VALUE");
static_assert(sizeof(IRACS_RASTERDATA) == 16, "IRACS_RASTERDATA");
static_assert(sizeof(IRACS_USE_HEAD) == 8, "IRACS_USE_HEAD");
static_assert(sizeof(IRACS_BRS_STARTJOB) == 16, "IRACS_BRS_STARTJOB");
static_assert(sizeof(IRACS_BRS_STARTPAGE) == 12, "IRACS_BRS_STARTPAGE");
static_assert(sizeof(IRACS_SWITCHING_POSITION) == 8, "IRACS_SWITCHING_POSITION");
static_assert(sizeof(IRACS_SSS_INFO) == 12, "IRACS_SSS_INFO");
static_assert(sizeof(IRACS_LAYERS_INKCODE) == 20, "IRACS_LAYERS_INKCODE");
#endif
#endif

#endif
