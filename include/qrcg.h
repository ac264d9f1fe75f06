/* Host API of libQrell_VX_K5200R: the simple, exported face of the printing library. */
#ifndef QRELL_QRCG_H
#define QRELL_QRCG_H

#include <stddef.h>
#include <stdint.h>

#include "qrell_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QRCG_API __attribute__((visibility("default")))

QRCG_API void qrcgGetVersion(int32_t *major, int32_t *minor);

/* ---- heap hooks: every front-end allocation goes through this pair ---------------------------- */

typedef void *(*qrcgAllocFn)(size_t size);
typedef void (*qrcgFreeFn)(void *block);

QRCG_API void qrcg_heap_set_extern_functions(qrcgAllocFn allocate, qrcgFreeFn release);
/* Zero-filled block from the stored allocator; null when none is stored or it fails. */
QRCG_API void *qrcg_malloc(size_t size);
/* Frees through the stored free function; null is ignored. */
QRCG_API void qrcg_free(void *block);

/* ---- page record: what the option handler computed for the page (19 words) -------------------- */

typedef struct qrcgPageRecord {
    int32_t print_width; /* dots */
    int32_t print_height;
    int32_t page_width;     /* page attribute 0 */
    int32_t page_height;    /* page attribute 1 */
    int32_t leading_lines;  /* leading-line count of the line pipeline */
    int32_t release_job;    /* run an empty job at release */
    int32_t alternate_page; /* alternate-page start */
    int32_t page_counter;
    int32_t reserved8[2];
    int32_t fixed_page; /* fixed page flag */
    int32_t page_mode;  /* 1 sets attribute 3 */
    int32_t reserved12[6];
    int32_t custom_size; /* 1 when the page size is custom */
} qrcgPageRecord;

/* Attribute 0 page width, 1 page height, 2 and 3 page flags; 0, or -1 for another number. */
QRCG_API int32_t converter_get_page_attribute(int32_t attribute, int32_t *value, const qrcgPageRecord *page);

/* ---- front-end line pipeline ------------------------------------------------------------------ */

#define QRCG_RASTERINFO_SIZE 56

/* Raster-info record (14 words); zero it, set size to QRCG_RASTERINFO_SIZE, then fill it. */
typedef struct qrcgRasterInfo {
    int32_t size;
    int32_t resolution_x;
    int32_t resolution_y;
    int32_t bytes_per_pixel;
    int32_t line_width;  /* pixels */
    int32_t page_length; /* lines */
    int32_t leading_lines;
    int32_t offset_on;     /* offset stage */
    int32_t left_offset;   /* pixels */
    int32_t top_offset;    /* lines */
    int32_t cddvd_on;      /* disc-label stage */
    int32_t hole_diameter; /* millimetres */
    int32_t white_lines;   /* lines before the disc */
    int32_t outline_mode;  /* 1 draws outlines */
} qrcgRasterInfo;

typedef struct qrcgPipeline qrcgPipeline;
typedef struct qrcgPipe qrcgPipe;
typedef struct qrcgLineFeeder qrcgLineFeeder;

/* The sink at the end of the pipeline: (user value, line, length in bytes, width in pixels). */
typedef int32_t (*qrcgLineSinkFn)(void *user, const uint8_t *line, int32_t length, int32_t width);
typedef struct qrcgLineSink {
    void *user;
    qrcgLineSinkFn sink;
} qrcgLineSink;

/* One processing step: (state, line or null for the page end, length, width, out done). */
typedef int32_t (*qrcgPipeProcessFn)(void *state, const uint8_t *line, int32_t length, int32_t width, int32_t *done);

QRCG_API int32_t converter_set_rasterinfo_from_parameter_1(qrcgRasterInfo *info, const tagPRTSTRUCT3_12 *print,
                                                           const tagHTSTRUCT3_5 *page);
QRCG_API int32_t converter_set_rasterinfo_from_parameter_2(qrcgRasterInfo *info, const qrcgPageRecord *page);

QRCG_API qrcgPipeline *raster_helper_create_pipeline(const qrcgRasterInfo *info);
QRCG_API int32_t pipeline_append_pipe(qrcgPipeline *pipeline, qrcgPipe *pipe);
QRCG_API void raster_helper_destroy_pipeline(qrcgPipeline *pipeline);

QRCG_API int32_t qrcg_raster_init(qrcgLineFeeder **feeder, const qrcgLineSink *sink, qrcgPipeline *pipeline);
QRCG_API int32_t qrcg_raster_print(qrcgLineFeeder *feeder, const uint8_t *line, int32_t length, int32_t unused,
                                   int32_t *done);
QRCG_API int32_t output_to_printer(void *feeder, const uint8_t *line, int32_t length, int32_t unused, int32_t *done);
QRCG_API void qrcg_raster_free(qrcgLineFeeder *feeder);

/* Stages: start (state out, parameters), process, free. */
QRCG_API int32_t qrcg_init_offset(void **state, void *params);
QRCG_API int32_t qrcg_process_offset(void *state, const uint8_t *line, int32_t length, int32_t width, int32_t *done);
QRCG_API void qrcg_free_offset(void *state);
QRCG_API int32_t qrcg_init_cddvd(void **state, void *params);
QRCG_API int32_t qrcg_process_cddvd(void *state, const uint8_t *line, int32_t length, int32_t width, int32_t *done);
QRCG_API void qrcg_free_cddvd(void *state);

#ifdef __cplusplus
}
#endif

#endif
