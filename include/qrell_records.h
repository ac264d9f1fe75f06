/* Engine API records of libQrell_VX_K5200R.
 *
 * Every versioned record starts with its version; the engine accepts any version from 1 upward and
 * converts it to the current layout before use. Fields are declared in their wire order with
 * fixed-width types, so on i386 each record has exactly the size a caller of the engine API lays out
 * (checked below); the x86_64 build keeps the order with natural pointer sizes. */
#ifndef QRELL_RECORDS_H
#define QRELL_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define QR_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define QR_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Current versions of the converted records. */
#define QR_PRTSTRUCT3_VERSION 12
#define QR_HTSTRUCT3_VERSION 5
#define QR_MEDIAOPT_VERSION 8
#define QR_JOBDATA_VERSION 6

/* Opaque job handle returned by InitJob. */
typedef void *HTOLVI3;

/* Debug callback carried in the print parameters: (code, size, pointer) -> result. */
typedef int32_t (*QrCheckFunc)(int32_t code, int32_t size, void *pointer);

/* Spool function of the job options: (parameter, data, length) -> 0 for a failed write, which
 * fails the job; its stream is then not one to send to a printer (a write refused inside a raster
 * command leaves that command cut short, and the page and the document end inside it). */
typedef int32_t (*QrSpoolFunc)(void *hParam, const uint8_t *data, uint32_t length);

typedef struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} tagRECT;

typedef struct tagPOINT {
    int32_t x;
    int32_t y;
} tagPOINT;

typedef struct tagBANDBMP {
    int32_t WidthBytes; /* bytes per band row */
    uint8_t *Bits;      /* first row */
} tagBANDBMP;

typedef struct tagCUTCMD {
    uint16_t version;
    uint16_t cut_option; /* 1 one cut, 2 two cuts, 3 panorama */
    int32_t top;
    int32_t bottom;
} tagCUTCMD;

typedef struct tagTRIMINFO {
    uint16_t version;
    uint16_t reserved; /* not used by the library */
    tagPOINT src_t4base_parea;
    tagPOINT src_t4base_parea_ex;
    tagPOINT layout_offset;
} tagTRIMINFO;

/* Correction-engine data ("[BRSDATA]" in the log). The last two members exist from version 3. */
typedef struct tagBRSDATA {
    int32_t version;
    char *lpszBRS_File;
    char *lpszCalibFile;
    char *lpszCDG_File;
    void *lpRasterCalibData;
    int32_t nRasterCalibDataSize;
    void *lpIMSCalibData;
    int32_t nIMSCalibDataSize;
    char *lpszPrinterName;
    char *lpszDirectoryPath;
} tagBRSDATA;

/* Media options, current version 8. */
typedef struct tagMEDIAOPT_8 {
    uint16_t version;
    uint32_t field; /* which options are present (QR_MOF_* bits) */
    int32_t duty;
    int16_t feeding_offset;
    int16_t path_delay_time;
    uint16_t paper_thickness;
    uint16_t vacuum_intensity;
    int32_t cutting_adjustment;
    int16_t page_delay_time;
    /* version 2 */
    uint16_t platen_gap_mode;
    uint16_t feed_roller_type;
    int16_t auto_dp_delay_time;
    /* version 3 */
    uint16_t roll_tension_mode;
    /* version 4 */
    uint16_t num_overprint;
    /* version 5 */
    int32_t auto_dp_doc_type;
    /* version 6 */
    uint16_t reserved[3];
    /* version 7 */
    uint16_t page_margin;
    uint16_t top_margin;
    uint16_t eject_roller;
    /* version 8 */
    int32_t multi_duty[16]; /* per-ink duty factors in 1/1024 */
    int32_t user_media_number;
} tagMEDIAOPT_8;

/* Job information, current version 6. */
typedef struct tagJOBDATA_6 {
    uint16_t version;
    uint8_t *lpInkSetData;
    int32_t NumInkSetData;
    char *lpszOwnerName;
    int32_t OwnerNameSize;
    char *lpszDocName;
    int32_t DocNameSize;
    /* version 2 */
    char *lpszHostName;
    int32_t HostNameSize;
    int32_t HostNameType;
    uint32_t dwJobID;
    /* version 3 */
    char *lpszVenderInfo;
    int32_t VenderInfoSize;
    char *lpszOsVerInfo;
    int32_t OsVerInfoSize;
    /* version 4 */
    char *lpszMediaInfo;
    int32_t MediaInfoSize;
    /* version 5 */
    uint8_t *lpHDDOption;
    int32_t NumHDDOption;
    /* version 6 */
    int32_t DisablePrinterErrorCheck;
} tagJOBDATA_6;

/* Print parameters, current version 12. */
typedef struct tagPRTSTRUCT3_12 {
    uint16_t version;
    int32_t src_format; /* 0 GRAY, 1 RGB, 2 BGR, 3 XRGB, 4 CMYK, 7 RGBX, 10 ten samples; 132,
                           135 and 138 (4, 7 and 10 plus 128) ask for 16-bit samples */
    int32_t prt_format;
    tagPOINT src_resolution;
    tagPOINT prt_resolution;
    tagPOINT src_paper_size;
    tagPOINT src_print_area;
    tagPOINT src_print_area_ex;
    tagPOINT src_margin;
    int32_t media_type;
    int32_t bit_p_color;
    int32_t num_copy;
    uint32_t mw_type;   /* QR_MWT_* */
    uint32_t ex_option; /* QR_EXO_* */
    int32_t printer_ID;
    int32_t bin_ID;
    int32_t paper_ID;
    int32_t head_ID;
    /* version 2 */
    void *lpRemoteCmd;
    /* version 3 */
    int32_t lut_format;
    tagCUTCMD *lpCutCmdData;
    /* version 4 */
    int32_t trim_left_margin;
    char *lpSBString;
    tagMEDIAOPT_8 *lpMediaOpt; /* any version */
    tagJOBDATA_6 *lpJobData;   /* any version */
    /* version 5 */
    tagTRIMINFO *lpTrimInfo;
    /* version 6 */
    int32_t out_tray_ID;
    /* version 7 */
    void *lpHeadInfo;
    uint32_t ex_option2; /* QR_EXO2_* */
    /* version 8 */
    char *lpszHMM_File;
    /* version 9 */
    tagBRSDATA *lpBRSData;
    /* version 10 */
    void *lpInkInfo_Tbl;
    /* version 11 */
    QrCheckFunc lpCheckFunc; /* honoured only with QR_EXO2_CHECKFUNC */
    void *lpIsv;
    /* version 12 */
    int32_t quality_type;
} tagPRTSTRUCT3_12;

/* Monochrome-photo parameters; read as given, never converted. */
typedef struct MPHX_PARAMS {
    int32_t version;
    int32_t circle_x;
    int32_t circle_y;
    int32_t mono_gamma;
    int32_t mono_brightness;
    int32_t mono_contrast;
    int32_t shadow_tonality;
    int32_t highlight_tonality;
    int32_t max_od;
    int32_t highlight_point;
} MPHX_PARAMS;

/* Page colour and halftone parameters, current version 5. */
typedef struct tagHTSTRUCT3_5 {
    uint16_t version;
    int32_t color_correction;
    int32_t doRotation;
    int32_t halftone_type;
    int32_t brightness;
    int32_t contrast;
    int32_t saturation;
    int32_t r_strength;
    int32_t g_strength;
    int32_t b_strength;
    int32_t gamma;
    int32_t OsCMM;
    void *lpID_Tbl;
    void *lpCalibratePro;
    /* version 2 */
    void *lpIwf_Tbl;
    /* version 3 */
    void *lpSMBidx_Tbl;
    char *lpSMBCalibrate_Tbl; /* names the calibration file */
    MPHX_PARAMS *lpMPHX_params;
    /* version 4 */
    uint32_t page_option; /* QR_PGO_* */
    /* version 5 */
    int32_t remaining_pages;
} tagHTSTRUCT3_5;

/* Job options of InitJob and ResetJob ("[TOLVIOPT]" in the log). */
typedef struct tagOPTION {
    char *lpszHT_File;
    char *lpszMW_File;
    char **lppszRsc_File; /* the first one is loaded */
    int32_t NumRsc;
    QrSpoolFunc lpfuncSpool;
    void *hParam;
} tagOPTION;

/* Page end. */
typedef struct tagTPINFOSTRUCT {
    uint16_t version;
    int32_t bAbort; /* non-zero abandons the page */
} tagTPINFOSTRUCT;

/* Band extras; the two extra origin offsets are read only when wCMD is 64. */
typedef struct tagOSDEP3 {
    uint16_t wBandNum;
    uint16_t wCMD;
    uint32_t dwSize;
    uint32_t ImageFrameSize;
    int32_t extra_offset_x;
    int32_t extra_offset_y;
} tagOSDEP3;

/* Calibration request of GetCalibData. */
typedef struct tag_CalibDataReq_1 {
    int32_t version; /* not read */
    char *lpszToolDirectory;
    int32_t nConnection; /* 1 network, anything else USB */
    char *lpszPrinterName;
    char *lpszCalibDirectory;
} tag_CalibDataReq_1;

/* mw_type bits. */
#define QR_MWT_MW 0x1u
#define QR_MWT_SP 0x2u
#define QR_MWT_HS 0x4u
#define QR_MWT_NK 0x8u
#define QR_MWT_CL 0x10u
#define QR_MWT_CLAT 0x20u
#define QR_MWT_CLFL 0x40u
#define QR_MWT_MPHX 0x80u
#define QR_MWT_BRS 0x100u
#define QR_MWT_MPHXHPAT 0x200u
#define QR_MWT_SP2 0x400u
#define QR_MWT_L3 0x800u /* page-language back end */
#define QR_MWT_BPM 0x1000u
#define QR_MWT_BSM 0x2000u
#define QR_MWT_QRC 0x4000u /* page-printer mode */
#define QR_MWT_PR12 0x8000u
#define QR_MWT_PR13 0x10000u
#define QR_MWT_CRDI 0x20000u
#define QR_MWT_MONO 0x40000u

/* ex_option bits. */
#define QR_EXO_BR 0x1u
#define QR_EXO_PK 0x2u
#define QR_EXO_CP 0x4u
#define QR_EXO_PC 0x8u
#define QR_EXO_QR 0x10u /* page-size rounding */
#define QR_EXO_AC 0x20u /* automatic cut */
#define QR_EXO_CL 0x40u
#define QR_EXO_FH 0x80u
#define QR_EXO_FV 0x100u
#define QR_EXO_BS 0x200u
#define QR_EXO_TB 0x400u /* raster-size adjustment */
#define QR_EXO_SP 0x800u
#define QR_EXO_DP 0x1000u
#define QR_EXO_US 0x2000u
#define QR_EXO_TJ 0x4000u
#define QR_EXO_BJ 0x8000u /* release job */
#define QR_EXO_T4 0x10000u
#define QR_EXO_ST 0x20000u
#define QR_EXO_CB 0x40000u /* black on colour */
#define QR_EXO_TO 0x80000u
#define QR_EXO_SL 0x100000u
#define QR_EXO_SI 0x200000u
#define QR_EXO_AD 0x400000u
#define QR_EXO_NJ 0x800000u /* set by the host API for every job */
#define QR_EXO_FA 0x1000000u
#define QR_EXO_PL 0x2000000u
#define QR_EXO_BL 0x4000000u
#define QR_EXO_NP 0x8000000u
#define QR_EXO_FD 0x10000000u
#define QR_EXO_NL 0x20000000u
#define QR_EXO_NC 0x40000000u
#define QR_EXO_DM 0x80000000u /* set by the media handler */

/* ex_option2 bits. */
#define QR_EXO2_BORM 0x1u
#define QR_EXO2_FMAT 0x2u
#define QR_EXO2_PHOF 0x4u
#define QR_EXO2_BINA 0x8u
#define QR_EXO2_CHECKFUNC 0x80000000u /* enables lpCheckFunc */

/* tagHTSTRUCT3_5 page_option bits. */
#define QR_PGO_NEXTPAGE 0x1u
#define QR_PGO_REMAINING_PAGES 0x2u

/* tagMEDIAOPT_8 field bits. */
#define QR_MOF_DUTY 0x1u
#define QR_MOF_FEED_OFFSET 0x2u
#define QR_MOF_PATH_DELAY 0x4u
#define QR_MOF_THICK_01 0x8u
#define QR_MOF_VACUUM 0x10u
#define QR_MOF_CUT_ADJUST 0x20u
#define QR_MOF_PAGE_DELAY 0x40u
#define QR_MOF_PALATEN_GAP 0x80u
#define QR_MOF_FEED_ROLLER 0x100u
#define QR_MOF_AUTO_DP_DELAY 0x200u
#define QR_MOF_ROLL_TENSION 0x400u
#define QR_MOF_OVERPRINT 0x800u
#define QR_MOF_AUTO_DP_DOC 0x1000u
#define QR_MOF_PAGE_MARGIN 0x10000u
#define QR_MOF_TOP_MARGIN 0x20000u
#define QR_MOF_EJECT_ROLLER 0x40000u
#define QR_MOF_THICK_001 0x80000u
#define QR_MOF_DUTY_MULTI 0x100000u

#if defined(__i386__)
QR_STATIC_ASSERT(sizeof(tagPRTSTRUCT3_12) == 41 * 4, "tagPRTSTRUCT3_12 is 41 words");
QR_STATIC_ASSERT(offsetof(tagPRTSTRUCT3_12, lpRemoteCmd) == 24 * 4, "tagPRTSTRUCT3_12 word 24");
QR_STATIC_ASSERT(offsetof(tagPRTSTRUCT3_12, lpBRSData) == 36 * 4, "tagPRTSTRUCT3_12 word 36");
QR_STATIC_ASSERT(sizeof(tagHTSTRUCT3_5) == 20 * 4, "tagHTSTRUCT3_5 is 20 words");
QR_STATIC_ASSERT(offsetof(tagHTSTRUCT3_5, lpMPHX_params) == 17 * 4, "tagHTSTRUCT3_5 word 17");
QR_STATIC_ASSERT(sizeof(tagJOBDATA_6) == 20 * 4, "tagJOBDATA_6 is 20 words");
QR_STATIC_ASSERT(sizeof(tagMEDIAOPT_8) == 120, "tagMEDIAOPT_8 is 120 bytes");
QR_STATIC_ASSERT(offsetof(tagMEDIAOPT_8, platen_gap_mode) == 26, "tagMEDIAOPT_8 version-1 prefix");
QR_STATIC_ASSERT(offsetof(tagMEDIAOPT_8, multi_duty) == 52, "tagMEDIAOPT_8 version-7 prefix");
QR_STATIC_ASSERT(sizeof(MPHX_PARAMS) == 40, "MPHX_PARAMS is ten words");
QR_STATIC_ASSERT(sizeof(tagCUTCMD) == 12, "tagCUTCMD");
QR_STATIC_ASSERT(sizeof(tagTRIMINFO) == 28, "tagTRIMINFO");
QR_STATIC_ASSERT(sizeof(tagBRSDATA) == 40, "BRS data is ten words");
QR_STATIC_ASSERT(sizeof(tagOPTION) == 24, "tagOPTION is six words");
QR_STATIC_ASSERT(sizeof(tagTPINFOSTRUCT) == 8, "tagTPINFOSTRUCT");
QR_STATIC_ASSERT(sizeof(tagOSDEP3) == 20, "tagOSDEP3");
QR_STATIC_ASSERT(sizeof(tagRECT) == 16, "tagRECT");
QR_STATIC_ASSERT(sizeof(tagPOINT) == 8, "tagPOINT");
QR_STATIC_ASSERT(sizeof(tagBANDBMP) == 8, "tagBANDBMP");
QR_STATIC_ASSERT(sizeof(tag_CalibDataReq_1) == 20, "tag_CalibDataReq_1 is five words");
#endif

#ifdef __cplusplus
}
#endif

#endif
