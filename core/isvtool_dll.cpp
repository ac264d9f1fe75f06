/*
 * Each forwarder fetches the stored entry points through Entries() and calls the one of its own
 * name with the arguments unchanged, returning that function's result.
 */
#include "core/isvtool_dll.h"

IsvToolEntryPoints IsvToolEntryPoints::Library()
{
    // Filled by position: the three Get functions share one type, so a swapped pair would still
    // compile.
    return {::ISVTool_OpenPort, ::ISVTool_ClosePort, ::ISVTool_GetCidData, ::ISVTool_GetImsData, ::ISVTool_GetHeadData};
}

bool IsvToolEntryPoints::complete() const
{
    return OpenPort && ClosePort && GetCidData && GetImsData && GetHeadData;
}

int32_t CISVTOOLDLL::ISVTool_OpenPort(void **port, const char *printer_name, int32_t connection)
{
    return Entries().OpenPort(port, printer_name, connection);
}

int32_t CISVTOOLDLL::ISVTool_ClosePort(void *port)
{
    return Entries().ClosePort(port);
}

int32_t CISVTOOLDLL::ISVTool_GetCidData(void *port, const char *target)
{
    return Entries().GetCidData(port, target);
}

int32_t CISVTOOLDLL::ISVTool_GetImsData(void *port, const char *target)
{
    return Entries().GetImsData(port, target);
}

int32_t CISVTOOLDLL::ISVTool_GetHeadData(void *port, const char *target)
{
    return Entries().GetHeadData(port, target);
}
