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

/* ---- host callbacks and the job calls ---------------------------------------------------------- */

/* The host's contract in short:
 * - One job at a time per process, driven from one thread at a time. The library's state is
 *   process-wide; of two threads calling qrcgStartJob at once one gets the job and the other
 *   QRCG_ERR_ARGUMENT. Every other call must come from the thread driving the job, or be ordered
 *   with it by the host.
 * - Every callback (stream, local time, allocate, release) runs on the thread that made the qrcg*
 *   call it runs in, before that call returns; the library's own worker threads never call one.
 * - No qrcg* call runs inside another: a call made while one is running (from inside one of its
 *   callbacks, or from another thread meanwhile) is refused with QRCG_ERR_ARGUMENT and changes
 *   nothing; the running call and its job go on as if it had not been made. A stream callback that
 *   wants to end the job on a write error returns its failure instead, and the host ends the job
 *   once the call has returned. Exempt are the reads of constant data, which may be called at any
 *   time: qrcgGetVersion, qrcgGetOptionList and qrcgGetChoiceList; and the heap helpers
 *   (qrcg_heap_set_extern_functions, qrcg_malloc, qrcg_free), which hold no job state.
 * - A job is not continued across fork(): its worker threads stay with the process that started
 *   it. In a process forked while a job was open, qrcgStartJob(Ext), qrcgStartPage, qrcgRasterOut,
 *   qrcgEndPage, qrcgEndJob and qrcgRelease return QRCG_ERR_ARGUMENT and leave the job alone (the
 *   parent goes on with it); a child that only exits needs no call at all.
 * - Diagnostics of the resource-file reader are written to standard error as lines beginning
 *   "RES MGR : ".
 *
 * Result codes of the qrcg* calls. */
#define QRCG_OK 0
#define QRCG_ERR_ENGINE                                                                                                \
    (-1000)                     /* the engine refused a step, the resource file was unusable, or
                                     the stream reported an error */
#define QRCG_ERR_MEMORY (-1001) /* out of memory (the host's allocate returned null) */
#define QRCG_ERR_ARGUMENT                                                                                              \
    (-1200)                       /* null or invalid argument, wrong resource kind, bad job name, no
                                     resource file or options that cannot be converted at job
                                     start, a job already open, not initialised, a call made while
                                     another is running, or a job of the process this one was
                                     forked from */
#define QRCG_ERR_CALLBACK (-1300) /* a host callback is missing */

/* Local time as the host fills it; the callback may write up to 10 bytes. */
typedef struct qrcgLocalTime {
    uint16_t year; /* host byte order */
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t reserved[3];
} qrcgLocalTime;

typedef void (*qrcgLocalTimeFn)(qrcgLocalTime *now);
typedef void *(*qrcgResOpenFn)(const char *path);
typedef int32_t (*qrcgResReadFn)(void *file, void *buffer, int32_t size);
typedef int32_t (*qrcgResSeekFn)(void *file, int32_t offset, int32_t whence);
typedef int32_t (*qrcgResCloseFn)(void *file);

/* The host's callbacks. Every member after the first must be set; the four resource callbacks are
 * required but never called (the library reads the resource file itself). allocate and release
 * serve the front end only (its record, the resource path, the band buffer, the line pipeline):
 * qrcgInitialize installs them as the pair of qrcg_heap_set_extern_functions, and the engine
 * allocates for itself. */
typedef struct qrcgCallbacks {
    void *reserved; /* not read */
    void *(*allocate)(size_t size);
    void (*release)(void *block);
    qrcgLocalTimeFn local_time; /* called once per job header */
    qrcgResOpenFn res_open;
    qrcgResReadFn res_read;
    qrcgResSeekFn res_seek;
    qrcgResCloseFn res_close;
} qrcgCallbacks;

/* The printer stream: takes data, returns the number of bytes it took (it is offered the rest
 * again), negative on failure; 0 (nothing taken) also counts as a failure. It is called only
 * inside qrcgStartJob(Ext), qrcgStartPage, qrcgRasterOut, qrcgEndPage, qrcgEndJob and
 * qrcgRelease, on the thread making that call; data is valid only during the call. */
typedef int32_t (*qrcgStreamFn)(const uint8_t *data, int32_t length);

/* Resource kind of qrcgSetResource. */
#define QRCG_RESOURCE_FILE 1

/* The model text is not read (one model per library; it may be null). A second initialisation
 * without qrcgRelease is refused (QRCG_ERR_ARGUMENT). When the host's allocate fails (on any of
 * the initialisation's allocations) the result is QRCG_ERR_MEMORY and nothing stays allocated. */
QRCG_API int32_t qrcgInitialize(const char *model, const qrcgCallbacks *callbacks);
QRCG_API int32_t qrcgRelease(void);
/* Stores a copy of the path; the file is opened and checked only at job start (a missing or
 * unusable file fails qrcgStartJob with QRCG_ERR_ENGINE). */
QRCG_API int32_t qrcgSetResource(int32_t kind, const char *path);
/* With a null list *count receives the number of entries; with a list, *count is its capacity:
 * the first *count names are written (all when it is at least the number) and *count is left as
 * given. The names are the library's constant texts: never free them; they stay valid while the
 * library is loaded, also after qrcgRelease. Available once a qrcgInitialize of the process has
 * run. */
QRCG_API int32_t qrcgGetOptionList(int32_t *count, const char **list);
QRCG_API int32_t qrcgGetChoiceList(const char *keyword, int32_t *count, const char **list);
QRCG_API int32_t qrcgSetPrintOption(const char *keyword, const char *choice);
/* Attribute 0 is the page width and 1 the page height in source pixels (lines), 2 and 3 page flags
 * no print option sets (0). They are 0 before the first job start of an initialisation, and
 * afterwards the values of the last job start: an option set later counts from the next start. */
QRCG_API int32_t qrcgGetPageAttribute(int32_t attribute, int32_t *value);
/* The job name ends within its first 96 bytes; its first 63 characters are kept. A job may not
 * start while another is open (also from another thread: QRCG_ERR_ARGUMENT), nor before a
 * resource file was named. A start that fails leaves no job open.
 * Once a job header or trailer write has failed, every later header and trailer of the process
 * sends nothing and reports QRCG_ERR_ENGINE: the failure is kept until the library is unloaded.
 * A failed write inside a job is kept by the job: every later qrcgEndPage and the qrcgEndJob of
 * the job report QRCG_ERR_ENGINE, and that qrcgEndJob writes no trailer. Such a stream is not one to
 * send to a printer: a write refused inside a raster command leaves that command cut short, and the
 * page and the document end inside it.
 * qrcgEndJob with a page still open abandons it first as qrcgEndPage(1) does (its pending lines are
 * dropped, the engine ends the page), so the stream stays whole; the page end's
 * failure is reported as the job end's. qrcgRelease ends a job still open as qrcgEndJob does and returns
 * that end's failure (QRCG_ERR_ENGINE); it frees its state either way. */
QRCG_API int32_t qrcgStartJob(qrcgStreamFn stream, const char *job_name);
/* As qrcgStartJob; extra is not read and may be null. */
QRCG_API int32_t qrcgStartJobExt(qrcgStreamFn stream, const char *job_name, const char *extra);
/* A page start that fails (QRCG_ERR_ENGINE) opens no page: every line sent until the next
 * qrcgEndPage or qrcgEndJob is refused with QRCG_ERR_ENGINE and dropped, and that qrcgEndPage
 * reports QRCG_ERR_ENGINE too. */
QRCG_API int32_t qrcgStartPage(void);
/* One line of the page: length bytes of RGB (grey for black printing) pixels. A shorter line is
 * padded with white, a longer one cut to the page width, an empty one (length 0) is a white line.
 * A null line or a negative length is refused (QRCG_ERR_ARGUMENT) and not counted. A line refused
 * with QRCG_ERR_MEMORY (the band buffer could not be allocated) is not counted either: the page is
 * one line short unless the host sends that line again. Lines outside a page (before
 * qrcgStartPage, after qrcgEndPage) and lines past the page height are taken (0) and dropped; the
 * lines of a page whose start failed are refused (see qrcgStartPage). The line is copied before
 * the call returns: the buffer may be reused at once. */
QRCG_API int32_t qrcgRasterOut(const uint8_t *line, int32_t length, int32_t unused);
QRCG_API int32_t qrcgEndPage(int32_t abort);
QRCG_API int32_t qrcgEndJob(void);

/* ---- heap hooks: every front-end allocation goes through this pair ---------------------------- */
/* qrcgInitialize sets the pair to its callbacks. A host that sets another pair while the library
 * is initialised must keep it able to free the blocks the first pair made. */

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

#if defined(__i386__)
QR_STATIC_ASSERT(sizeof(qrcgCallbacks) == 32, "eight words");
#endif

#ifdef __cplusplus
}
#endif

#endif
