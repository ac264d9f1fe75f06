// The printer-port tool of this library: it opens no port and writes no file. The port out
// parameter is cleared so that a host sees "no port" rather than whatever its variable held.
#include "isvtool.h"

extern "C" int32_t ISVTool_OpenPort(void **port, const char *, int32_t)
{
    if (port != nullptr) *port = nullptr;
    return 0;
}

extern "C" int32_t ISVTool_ClosePort(void *)
{
    return 0;
}

extern "C" int32_t ISVTool_GetCidData(void *, const char *)
{
    return 0;
}

extern "C" int32_t ISVTool_GetImsData(void *, const char *)
{
    return 0;
}

extern "C" int32_t ISVTool_GetHeadData(void *, const char *)
{
    return 0;
}
