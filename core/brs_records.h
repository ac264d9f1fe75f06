// The records the correction adapter hands to the ink-weight correction engine at its start are
// also sent through the debug callback (DEBUG_BRS_CORRECTION_KIND, DEBUG_BRS_INIT).
#ifndef QRELL_CORE_BRS_RECORDS_H
#define QRELL_CORE_BRS_RECORDS_H

#include "brscore.h"
#include "core/debug_callback.h"

#if defined(__i386__)
static_assert(sizeof(BRSCORES_CORRECTION_KIND_INFO_tag) == DEBUG_BRS_CORRECTION_KIND_SIZE);
#endif
static_assert(sizeof(BRSCORES_INIT_INFO_tag) == DEBUG_BRS_INIT_SIZE);

#endif
