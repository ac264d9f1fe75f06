/* Halftone library: request records and the host service block shared by the library and its host.
 * Every field is a 32-bit word on the i386 target (pointers included), in the documented order. */
#ifndef QRELL_ZRK_H
#define QRELL_ZRK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The input the library is fed with. */
typedef struct _ZRK_IMAGE_INFO {
    int32_t input_kind;      /* 3: three components (3D LUT), 4: four components (4D LUT), 100 + n: n ink planes */
    int32_t bytes_per_value; /* 1 or 2 */
    int32_t pixel_step;      /* values (of bytes_per_value bytes) from one pixel to the next */
    int32_t attribute_step;  /* byte step of the attribute plane; 0 = none */
    int32_t max_width;       /* maximum pixels per line */
} ZRK_IMAGE_INFO;

/* The print-mode request; the first eight words are the keys of the print-mode index table. */
typedef struct _ZRK_HALFTONE_INFO {
    int32_t color_set_id; /* key of the ink-set tables; 0 = monochrome */
    int32_t media;
    int32_t doc_type; /* colour-correction code; 7 = monochrome photo */
    int32_t sub_type;
    int32_t halftone_type; /* 3 ordered dither, 5 and 6 hybrid error diffusion */
    int32_t h_res;
    int32_t v_res;
    int32_t out_bit; /* 1, 2, 0x22 (two bits with the special dot-size table) */
    int32_t print_mode;
    int32_t scale_code; /* numerator low 16 bits, denominator high 16 bits; below 0x10000 a plain factor */
    int32_t extra;
} ZRK_HALFTONE_INFO;

/* Optional adjustments; ZRK_GetDefaultValue gives the defaults. */
typedef struct _ZRK_OPTION_INFO {
    int32_t gamma; /* gamma x 100; -1 = the LUT's own */
    int32_t brightness;
    int32_t contrast;
    int32_t saturation;
    int32_t red;
    int32_t green;
    int32_t blue;
    int32_t circle_x;
    int32_t circle_y;
    int32_t mono_gamma;
    int32_t mono_brightness;
    int32_t mono_contrast;
    int32_t shadow_tonality;
    int32_t highlight_tonality;
    int32_t max_od;
    int32_t highlight_point;
    void *correction_ids;    /* correction-ID list blob or null */
    void *calibration_table; /* calibration table blob or null */
    int32_t duty_factor[12]; /* per ink in 1/1024, or a DUTY_FACTOR_MODE block */
    void *user_lut;          /* user LUT blob or null */
    int32_t ink10_lut_mode0;
    int32_t second_doc_type; /* -1 = one intent only */
    int32_t ink10_lut_mode1;
} ZRK_OPTION_INFO;

/* Runtime ink-weight correction handed to the halftone controller. */
typedef struct _ZRK_BRS_FUNC {
    int32_t (*function)(void *context, void *request);
    void *context;
} ZRK_BRS_FUNC;

/* Host services: the library's only source of memory, resources and string routines. */
typedef struct _ZRK_CALLBACK_FUNC {
    void *(*alloc)(size_t count, size_t size); /* zero-filled, like calloc */
    void (*free)(void *p);
    void *(*get_resource)(void *context, uint32_t *size, int32_t id, int32_t kind);
    void (*free_resource)(void *context, void *bytes);
    void *context;
    void *(*memcpy)(void *dst, const void *src, size_t n);
    void *(*memset)(void *dst, int c, size_t n);
    int (*memcmp)(const void *a, const void *b, size_t n);
    char *(*strcpy)(char *dst, const char *src);
    int (*strcmp)(const char *a, const char *b);
    int (*strncmp)(const char *a, const char *b, size_t n);
    size_t (*strlen)(const char *s);
    int (*atoi)(const char *s);
} ZRK_CALLBACK_FUNC;

/* Output kinds given at instance creation. */
#define ZRK_OUTPUT_HALFTONE_DATA 0x1 /* per-job data set for halftoning */
#define ZRK_OUTPUT_SLUT 0x2          /* tone-table upload stream */
#define ZRK_OUTPUT_RH_DATA 0x4       /* RH data record */

/* Entry points. Every one returns 0 on success or a code of its own block: x01 a null handle or
 * argument, x02 an inner failure, x03 the job not started; creation, set-value and job start use the
 * 20xxx blocks. Arrays that the library fills without being told their length must hold
 * ZRK_MAX_INKS entries (one per output ink) or ZRK_DOT_COUNT_ENTRIES entries (three dot sizes per
 * output ink); exactly that many are written, the entries past the inks in use as 0. */
#define ZRK_API __attribute__((visibility("default")))
#define ZRK_MAX_INKS 12
#define ZRK_DOT_COUNT_ENTRIES 36

/* The handle of one library instance; its contents are private to the library. */
typedef struct ZRKInstance ZRKInstance;

/* Instance, values and job start. The callback block is a ZRK_CALLBACK_FUNC. */
ZRK_API int32_t ZRK_GetDefaultValue(ZRK_OPTION_INFO *option);
ZRK_API int32_t ZRK_SetDutyFactorValue(ZRK_OPTION_INFO *option, uint32_t factor);
ZRK_API int32_t ZRK_CreateInstanceEx(ZRKInstance **handle, const ZRK_IMAGE_INFO *image,
                                     const ZRK_HALFTONE_INFO *halftone, const ZRK_OPTION_INFO *option,
                                     const void *callbacks, int32_t output_kinds);
ZRK_API int32_t ZRK_CreateInstance(ZRKInstance **handle, const ZRK_IMAGE_INFO *image, const ZRK_HALFTONE_INFO *halftone,
                                   const ZRK_OPTION_INFO *option, const void *callbacks, int32_t output_kinds);
/* value: int32 words for most keys; key 1026 takes intptr_t words; keys 1280 and 1281 take
 * {int32 length, pointer to the bytes}. */
ZRK_API int32_t ZRK_SetValue(ZRKInstance *handle, uint32_t key, const void *value);
ZRK_API int32_t ZRK_StartJob(ZRKInstance *handle);
ZRK_API int32_t ZRK_EndJob(ZRKInstance *handle);
ZRK_API int32_t ZRK_DeleteInstance(ZRKInstance *handle);

/* Halftone controller settings. */
ZRK_API int32_t ZRK_SetBRSFunc(ZRKInstance *handle, const ZRK_BRS_FUNC *brs);
/* setting: two int32 words, or null. */
ZRK_API int32_t ZRK_SetDataShiftFunc(ZRKInstance *handle, const void *setting);
ZRK_API int32_t ZRK_SetABRFunc(ZRKInstance *handle, int32_t value);

/* Pages and bands. positions: {count, count positions}. */
ZRK_API int32_t ZRK_ResetSwitchingPos(ZRKInstance *handle, const int32_t *positions);
ZRK_API int32_t ZRK_StartPage(ZRKInstance *handle, const int32_t *positions);
ZRK_API int32_t ZRK_Halftone(ZRKInstance *handle, uint8_t **out_planes, int32_t *dot_flag, const void **in_planes,
                             const uint8_t **attribute_lines, int32_t width, int32_t first_pixel, int32_t lines,
                             int32_t line_number);
ZRK_API int32_t ZRK_ConvertColor(ZRKInstance *handle, uint8_t **ink_lines, int32_t *out_start, int32_t *out_length,
                                 const void **in_planes, const uint8_t **attribute_lines, int32_t width,
                                 int32_t first_pixel, int32_t lines, int32_t line_number);
ZRK_API int32_t ZRK_EndPage(ZRKInstance *handle);

/* Queries. codes: ZRK_MAX_INKS entries; the result is the number of output inks, 0 on failure. */
ZRK_API int32_t ZRK_GetOutputColorOrder(ZRKInstance *handle, int8_t *codes);
ZRK_API int32_t ZRK_GetOutputColorOrderRough(int32_t color_set_id, int8_t *codes, const void *callbacks);
/* sizes: ZRK_MAX_INKS entries. */
ZRK_API int32_t ZRK_GetOutputBufferSize(ZRKInstance *handle, int32_t *sizes);
ZRK_API int32_t ZRK_GetInkBufferSize(ZRKInstance *handle, int32_t *size);
/* counts: ZRK_DOT_COUNT_ENTRIES entries, small, medium and large per output ink; reading clears
 * the counters. */
ZRK_API int32_t ZRK_GetDotCount(ZRKInstance *handle, uint32_t *counts, uint32_t scale_exponent);
ZRK_API int32_t ZRK_GetDotCount64(ZRKInstance *handle, uint64_t *counts);
ZRK_API int32_t ZRK_GetSlut(ZRKInstance *handle, uint8_t **data, int32_t *size);
/* sml_gamma0, sml_gamma255: ZRK_MAX_INKS entries each. */
ZRK_API int32_t ZRK_GetDoubleGamma(ZRKInstance *handle, int32_t *lut_gamma0, int32_t *lut_gamma255, int32_t *sml_gamma0,
                                   int32_t *sml_gamma255);
ZRK_API int32_t ZRK_GetRHData(ZRKInstance *handle, void **data, int32_t *size);
ZRK_API int32_t ZRK_GetRHCommonData(ZRKInstance *handle, void **data, int32_t *size, int32_t selector);
ZRK_API int32_t ZRK_GetRHLutData(ZRKInstance *handle, void **data, int32_t *size, int32_t type);
ZRK_API int32_t ZRK_GetRHDitherData(ZRKInstance *handle, void **data, int32_t *size, int32_t selector);
ZRK_API int32_t ZRK_GetRHUBECData(ZRKInstance *handle, void **data, int32_t *size, int32_t selector);
/* The first error code the library recorded in this process, 0 when none. */
ZRK_API int32_t ZRK_GetErrorInfo(const char **message);
ZRK_API int32_t ZRK_GetColorConvertData(void);

/* The entry points the engine's library binding stores; each passes its arguments on unchanged. */
ZRK_API int32_t A_QrhtZRK_GetDefaultValue(ZRK_OPTION_INFO *option);
ZRK_API int32_t A_QrhtZRK_GetOutputColorOrderRough(int32_t color_set_id, int8_t *codes, const void *callbacks);
ZRK_API int32_t A_QrhtZRK_CreateInstance(ZRKInstance **handle, const ZRK_IMAGE_INFO *image,
                                         const ZRK_HALFTONE_INFO *halftone, const ZRK_OPTION_INFO *option,
                                         const void *callbacks, int32_t output_kinds);
ZRK_API int32_t A_QrhtZRK_DeleteInstance(ZRKInstance *handle);
ZRK_API int32_t A_QrhtZRK_SetBRSFunc(ZRKInstance *handle, const ZRK_BRS_FUNC *brs);
ZRK_API int32_t A_QrhtZRK_ResetSwitchingPos(ZRKInstance *handle, const int32_t *positions);
ZRK_API int32_t A_QrhtZRK_StartPage(ZRKInstance *handle, const int32_t *positions);
ZRK_API int32_t A_QrhtZRK_Halftone(ZRKInstance *handle, uint8_t **out_planes, int32_t *dot_flag, const void **in_planes,
                                   const uint8_t **attribute_lines, int32_t width, int32_t first_pixel, int32_t lines,
                                   int32_t line_number);
ZRK_API int32_t A_QrhtZRK_ConvertColor(ZRKInstance *handle, uint8_t **ink_lines, int32_t *out_start,
                                       int32_t *out_length, const void **in_planes, const uint8_t **attribute_lines,
                                       int32_t width, int32_t first_pixel, int32_t lines, int32_t line_number);
ZRK_API int32_t A_QrhtZRK_EndPage(ZRKInstance *handle);
ZRK_API int32_t A_QrhtZRK_GetOutputColorOrder(ZRKInstance *handle, int8_t *codes);
ZRK_API int32_t A_QrhtZRK_GetOutputBufferSize(ZRKInstance *handle, int32_t *sizes);
ZRK_API int32_t A_QrhtZRK_GetDotCount(ZRKInstance *handle, uint32_t *counts, uint32_t scale_exponent);
ZRK_API int32_t A_QrhtZRK_GetSlut(ZRKInstance *handle, uint8_t **data, int32_t *size);

#if defined(__i386__)
#ifdef __cplusplus
#define ZRK_STATIC_ASSERT static_assert
#else
#define ZRK_STATIC_ASSERT _Static_assert
#endif
ZRK_STATIC_ASSERT(sizeof(ZRK_IMAGE_INFO) == 20, "image info is 5 words");
ZRK_STATIC_ASSERT(sizeof(ZRK_HALFTONE_INFO) == 44, "halftone info is 11 words");
ZRK_STATIC_ASSERT(sizeof(ZRK_OPTION_INFO) == 136, "option info is 34 words");
ZRK_STATIC_ASSERT(sizeof(ZRK_BRS_FUNC) == 8, "BRS setting is 2 words");
ZRK_STATIC_ASSERT(sizeof(ZRK_CALLBACK_FUNC) == 52, "callback block is 13 slots");
#endif

#ifdef __cplusplus
}
#endif

#endif
