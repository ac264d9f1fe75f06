// The halftone library's process-wide first-error slot, shared by every instance (also by the
// per-ink instances that run on worker threads).
#ifndef QRELL_HTLIB_ZRK_ERROR_H
#define QRELL_HTLIB_ZRK_ERROR_H

#include <cstdint>

// A non-zero code is kept only while the slot holds 0; code 0 clears the slot.
void ZRKSetErrorInfo(int32_t code);
// The slot's code; the message (always the empty string) goes to *message when it is not null.
int32_t ZRKGetErrorInfo(const char **message);
// How a parser refuses: records a non-zero code in the slot (0 records nothing) and returns it.
int32_t ZRKFail(int32_t code);

#endif
