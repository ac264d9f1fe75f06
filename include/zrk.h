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
    int32_t pixel_step;      /* byte step between pixels */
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
