// Binding of the printer-port calibration tool: its five entry points, stored at construction and
// called through forwarders of the same names.
#ifndef QRELL_CORE_ISVTOOL_DLL_H
#define QRELL_CORE_ISVTOOL_DLL_H

#include "core/cdll.h"
#include "isvtool.h"

struct IsvToolEntryPoints {
    decltype(&::ISVTool_OpenPort) OpenPort;
    decltype(&::ISVTool_ClosePort) ClosePort;
    decltype(&::ISVTool_GetCidData) GetCidData;
    decltype(&::ISVTool_GetImsData) GetImsData;
    decltype(&::ISVTool_GetHeadData) GetHeadData;

    static IsvToolEntryPoints Library();
    bool complete() const;
};

// Throws the integer -10000 when the entry points cannot be stored.
class CISVTOOLDLL : public CLibraryDLL<IsvToolEntryPoints, -10000> {
public:
    explicit CISVTOOLDLL(const char *file_name) : CLibraryDLL(file_name) {}

    int32_t ISVTool_OpenPort(void **port, const char *printer_name, int32_t connection);
    int32_t ISVTool_ClosePort(void *port);
    int32_t ISVTool_GetCidData(void *port, const char *target);
    int32_t ISVTool_GetImsData(void *port, const char *target);
    int32_t ISVTool_GetHeadData(void *port, const char *target);
};

#endif
