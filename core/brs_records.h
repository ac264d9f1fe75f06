// Records the correction adapter hands to the ink-weight correction engine at its start; both are
// also sent through the debug callback (DEBUG_BRS_CORRECTION_KIND, DEBUG_BRS_INIT).
#ifndef QRELL_CORE_BRS_RECORDS_H
#define QRELL_CORE_BRS_RECORDS_H

#include <stdint.h>

#include "core/debug_callback.h"

struct BRSCORES_CORRECTION_KIND_INFO_tag {
    void *correction_data; // the raster calibration, or the loaded correction file
    int32_t media_index;
    int32_t kind_flag;    // 1 when mw_type bit 2 is clear, else 0
    int32_t reserved;     // always 0
    int32_t paper_source; // 3 with the top-margin switch on, else 1
};

struct BRSCORES_INIT_INFO_tag {
    int32_t page_length; // printer lines; 21543311 for a continuous job
};

#if defined(__i386__)
static_assert(sizeof(BRSCORES_CORRECTION_KIND_INFO_tag) == DEBUG_BRS_CORRECTION_KIND_SIZE);
#endif
static_assert(sizeof(BRSCORES_INIT_INFO_tag) == DEBUG_BRS_INIT_SIZE);

#endif
