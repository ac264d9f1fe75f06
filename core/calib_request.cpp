#include "core/calib_request.h"

extern "C" {
char *PrinterName = nullptr;
char *DirectoryPath = nullptr;
}
