// Host API: the qrcg* entry points a printing host calls.
#include "qrcg.h"

extern "C" void qrcgGetVersion(int32_t *major, int32_t *minor)
{
    if (major != nullptr) *major = 1;
    if (minor != nullptr) *minor = 0;
}
