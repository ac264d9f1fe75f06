/* Engine API of libQrell_VX_K5200R: whole band bitmaps and versioned parameter records.
 *
 * Every entry point returns 0 on success or a negative engine code: -1 bad record version (or an
 * unsupported combination), -2 call out of order, -4 out of memory, -5 null or invalid handle,
 * -10 an internal failure; other negative codes come from the job itself.
 *
 * The engine's callbacks (the job's spool function, the debug callback of the print record) run in
 * the middle of an entry point, on the thread that runs them. Every entry point called from inside
 * one of them, on that thread, is refused with -2 and does nothing (InitJob leaves a null handle as
 * on any failure; GetCalibData starts no tool and keeps the names it kept); the call the callback
 * runs in goes on with its job unchanged.
 *
 * The debug callback belongs to the job: the records of a job go to the callback of the print
 * parameters it was opened with (lpCheckFunc with QR_EXO2_CHECKFUNC; none without), from every
 * thread the job uses, also while other jobs are open with callbacks of their own. ResetJob keeps
 * the job's callback; after DestroyJob the job sends nothing more.
 *
 * A job is not continued across fork(): its worker threads exist only in the process that made
 * it. In a process forked from that one, every entry point given the job's handle returns -5 and
 * leaves the job alone (DestroyJob frees nothing: the memory is the parent's copy). */
#ifndef QRELL_ENGINE_API_H
#define QRELL_ENGINE_API_H

#include <stdint.h>

#include "qrell_records.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QRELL_API __attribute__((visibility("default")))

/* Number of entries GetInkAmount may write: the caller's array must hold this many. */
#define QRELL_MAX_INKS 16

/* Opens a job; on any failure *handle is null. */
QRELL_API int32_t InitJob(HTOLVI3 *handle, tagPRTSTRUCT3_12 *print, tagOPTION *options);
/* Reuses the job of *handle with new print parameters (the handle is not replaced). */
QRELL_API int32_t ResetJob(HTOLVI3 *handle, tagPRTSTRUCT3_12 *print, tagOPTION *options);
QRELL_API int32_t InitPage(HTOLVI3 handle, tagHTSTRUCT3_5 *page);
/* The clip rectangle is clamped to the band (the caller's rectangles are not changed); the
 * attribute bitmap and the extras may be null. */
QRELL_API int32_t BandOut(HTOLVI3 handle, tagRECT *clip, tagBANDBMP *input, tagBANDBMP *attribute, tagRECT *band,
                          tagOSDEP3 *extras);
QRELL_API int32_t TerminatePage(HTOLVI3 handle);
/* The record is required: a null record is refused with -1. */
QRELL_API int32_t TerminatePageEx(HTOLVI3 handle, tagTPINFOSTRUCT *info);
/* Ends the job; the handle is invalid afterwards whatever the result. */
QRELL_API int32_t DestroyJob(HTOLVI3 handle);
/* Writes one amount per ink of the print mode, at most QRELL_MAX_INKS. */
QRELL_API int32_t GetInkAmount(HTOLVI3 handle, uint32_t *amounts);

/* Runs the calibration tool "isvtool_lan" (connection 1) or "isvtool_usb" from the request's tool
 * directory, which must be absolute; the printer name and the calibration directory must not begin
 * with '-' or hold a ".." path step. The library keeps its own copies of both texts for later jobs
 * (PrinterName and DirectoryPath point at them), so the caller may free its own. */
QRELL_API int32_t GetCalibData(tag_CalibDataReq_1 *request);

extern QRELL_API char *PrinterName;
extern QRELL_API char *DirectoryPath;

#ifdef __cplusplus
}
#endif

#endif
