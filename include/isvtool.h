/* Printer-port calibration tool: opens a port to the printer and writes its calibration files.
 * The tool of this library does nothing: every entry point succeeds, opens nothing and writes
 * nothing. A real tool can be put behind the same names. */
#ifndef QRELL_ISVTOOL_H
#define QRELL_ISVTOOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ISVTOOL_API __attribute__((visibility("default")))

/* Codes 0, 8 and 14 mean success; anything else is a failure of the tool. */
ISVTOOL_API int32_t ISVTool_OpenPort(void **port, const char *printer_name, int32_t connection);
ISVTOOL_API int32_t ISVTool_ClosePort(void *port);
/* Each writes one calibration file, the target, from the printer behind the port. */
ISVTOOL_API int32_t ISVTool_GetCidData(void *port, const char *target);
ISVTOOL_API int32_t ISVTool_GetImsData(void *port, const char *target);
ISVTOOL_API int32_t ISVTool_GetHeadData(void *port, const char *target);

#ifdef __cplusplus
}
#endif

#endif
