/* Ink-weight correction engine: the records its host hands over at start and its entry points.
 * The engine of this library does nothing: every entry point succeeds without producing an
 * instance. A real engine can be put behind the same names. */
#ifndef QRELL_BRSCORE_H
#define QRELL_BRSCORE_H

#include <stdint.h>

#include "irac.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BRSCORE_API __attribute__((visibility("default")))

typedef struct BRSCORES_CORRECTION_KIND_INFO_tag {
    void *correction_data; /* the raster calibration, or the loaded correction file */
    int32_t media_index;
    int32_t kind_flag;    /* 1 when mw_type bit 2 is clear, else 0 */
    int32_t reserved;     /* always 0 */
    int32_t paper_source; /* 3 with the top-margin switch on, else 1 */
} BRSCORES_CORRECTION_KIND_INFO_tag;

typedef struct BRSCORES_INIT_INFO_tag {
    int32_t page_length; /* printer lines; 21543311 for a continuous job */
} BRSCORES_INIT_INFO_tag;

/* The raster pass engine the correction works with. */
typedef struct BRSCORES_IRAC_INFO_tag {
    IRAC_INSTANCE_DEF *irac_handle; /* the engine's job */
    int32_t (*irac_get_value)(IRAC_INSTANCE_DEF *instance, int32_t id, void *record);
} BRSCORES_IRAC_INFO_tag;

typedef struct BRSCORES_MODE_SELECTION_INFO_tag {
    int32_t mode; /* 1 */
    BRSCORES_IRAC_INFO_tag *irac;
    int32_t reserved1; /* 0 */
    int32_t reserved2; /* 0 */
} BRSCORES_MODE_SELECTION_INFO_tag;

/* The get-correction request (BRSCORES_GET_CORRECTION_INFO_tag) is laid out by the engine; its
 * host and the halftone library only pass it on, so it travels as an untyped pointer. That also
 * gives BRSCore_GetCorrection the type of the halftone library's correction function. */
BRSCORE_API int32_t BRSCore_Start(void **instance, BRSCORES_CORRECTION_KIND_INFO_tag *kind,
                                  BRSCORES_INIT_INFO_tag *init, BRSCORES_MODE_SELECTION_INFO_tag *mode,
                                  const QRF_COMMON *services);
BRSCORE_API void BRSCore_End(void *instance);
BRSCORE_API int32_t BRSCore_GetCorrection(void *instance, void *request);
BRSCORE_API int32_t BRSCore_GetCorrectionEx(void *instance, void *request, int32_t value);
BRSCORE_API int32_t BRSCore_PageInit(void *instance);
BRSCORE_API int32_t BRSCore_ResetPageInfo(void *instance, BRSCORES_INIT_INFO_tag *init);
BRSCORE_API int32_t BRSCore_TblExpansion(void);
BRSCORE_API int32_t BRSCore_GetMemorySize(void);

#if defined(__i386__) && defined(__cplusplus)
static_assert(sizeof(BRSCORES_CORRECTION_KIND_INFO_tag) == 20, "correction kind is 5 words");
static_assert(sizeof(BRSCORES_INIT_INFO_tag) == 4, "init info is 1 word");
static_assert(sizeof(BRSCORES_IRAC_INFO_tag) == 8, "raster engine words are 2 words");
static_assert(sizeof(BRSCORES_MODE_SELECTION_INFO_tag) == 16, "mode selection is 4 words");
#endif

#ifdef __cplusplus
}
#endif

#endif
