// IRAC: the engine's exported entry points.  They check every argument, the
// identifier version and the services record before anything is created, and
// dispatch to the engine kind named by the handle's first byte.
#ifndef QRELL_PASSENGINE_IRAC_ENTRY_H
#define QRELL_PASSENGINE_IRAC_ENTRY_H

#include "irac.h"

namespace irac {

enum : int32_t {
    IRAC_ERR_START_PAGE_NULL = 1,
    IRAC_ERR_END_PAGE_NULL = 2,
    IRAC_ERR_DRAW_DATA_NULL = 3,
    IRAC_ERR_SETTING = 20,
    IRAC_ERR_VALUE = 22,
    IRAC_ERR_ARGUMENT = 801,
    IRAC_ERR_VERSION = 807,
};

enum : uint8_t { IRAC_KIND_NORMAL = 0, IRAC_KIND_STREAM = 1 };

} // namespace irac

#endif
