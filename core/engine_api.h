// Helpers of the engine API's entry layer that tests reach directly.
#ifndef QRELL_CORE_ENGINE_API_H
#define QRELL_CORE_ENGINE_API_H

#include "qrell_records.h"

// Clamps the clip rectangle against the band: its right to the band width, its bottom to the band
// height, a negative left or top to 0. 1 when anything changed (else nothing is written).
int OptimizeParamsBandOut(tagRECT *clip, const tagRECT *band);

namespace qr {

// The calibration tool was refused or could not be started (counted as exit status 127).
constexpr int kToolNotStarted = -10127;
// The tool ended without an exit status (killed by a signal).
constexpr int kToolSignalled = -10000;

// True when a path step of the text is "..".
bool HasDotDotStep(const char *text);
// Starts the tool without a shell, with only the standard descriptors, as
// `tool printer directory -c`, and waits: 0 with the exit status, or one of the codes above.
int RunCalibTool(const char *tool, const char *printer, const char *directory, int *status);

} // namespace qr

#endif
