// Host API internals that the engine and tests reach: the spool function the front end hands to
// InitJob.
#ifndef QRELL_CORE_HOST_API_H
#define QRELL_CORE_HOST_API_H

#include <cstdint>

// Hands a spooler buffer to the job's stream, offering the rest until every byte is taken; the
// buffer's length, or 0 when the stream reports a failure (or takes nothing).
int32_t print_spool(void *param, const uint8_t *data, uint32_t length);

// For tests only: clears the stream-error flag, which otherwise stays set until the library is
// unloaded.
void qrcg_reset_stream_error_for_tests();

// For tests only: sets the page record's release-job flag, which the option handler never sets, so
// that the next qrcgRelease runs the release job.
void qrcg_request_release_job_for_tests();

#endif
