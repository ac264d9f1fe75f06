// CTolvi: the job object behind the engine API's handle. It opens a job on one of three back ends,
// owns every object the job needs, runs the pages and bands, reports the ink used and ends the
// document. Every method returns 0 or an engine code; -2 is a call out of order.
#ifndef QRELL_CORE_TOLVI_H
#define QRELL_CORE_TOLVI_H

#include <sys/types.h>

#include <algorithm>
#include <cstdint>

#include "core/band_driver.h"
#include "core/ht_init_struct.h"
#include "core/irac_adapter.h"
#include "core/mw_output.h"
#include "core/sml_data.h"
#include "qrell_records.h"

class CBRS;
class CBRSDLL;
class CCDG;
class CCDGDLL;
class CEncodeBuffer;
class CIRACDLL;
class CISVLog;
class CISVTool;
class CLinkRscDLL;
class CMWCmd;
class CPRCL3V1;
class CPrtMode;
class PrtJobDataCopy;
class CRGBtoRGBX;
class CTolviBuffer;
class CTolviSpooler;
class CZRKDLL;

// The raster engine's output of a job whose pages hold more rasters than their page format: the
// rasters past the format's bottom are not handed on, and the engine's page ends at the bottom.
class CFormatCutOutput : public CMWOutput {
public:
    CFormatCutOutput(const tagIRACINITSTRUCT *init, CIRACDLL *dll) : CMWOutput(init), dll_(dll) {}

    // `rasters` (negative: no cut) count from the format's top. A top skip that is not fed (the
    // top-skip mode) moves the page up by the rasters it passes over, so that they no longer count.
    // Before the engine's job starts.
    void SetFormatCut(int32_t rasters, bool skip_moves_page) { GetIRAC()->SetFormatCut(rasters, skip_moves_page); }
    // At every page start, after the engine's: the engine's page ends at the format's bottom.
    int StartPage();
    int RasterOut(unsigned lines, unsigned vertical_position, unsigned char **planes, unsigned bytes_per_line) override;

private:
    // Shortens the engine's page (which a top skip of `skip` has shortened by the skip) to the
    // format's bottom.
    int SetEngineLength(int skip);
    // The engine's own status.
    int32_t SetLength(int32_t rasters);

    CIRACDLL *dll_;
    bool length_set_ = false; // for the page's rasters after its top skip
};

// Bit numbers of the ex_option bits the job object reads.
namespace tolvi_exo {
constexpr int BR = 0, PK = 1, QR = 4, FH = 7, FV = 8, BS = 9, TB = 10, SP = 11, T4 = 16, CB = 18;
} // namespace tolvi_exo

class CTolvi {
public:
    static constexpr int kResultOutOfOrder = -2;

    explicit CTolvi(int sixteen_bit_input);
    virtual ~CTolvi();
    CTolvi(const CTolvi &) = delete;
    CTolvi &operator=(const CTolvi &) = delete;

    void SetCISVLog(CISVLog *log) { log_ = log; }
    CISVLog *GetCISVLog() const { return log_; }
    // The process that made the job: its worker threads exist only there, so a process forked from
    // it cannot go on with the job.
    pid_t OwnerProcess() const { return owner_process_; }
    // The debug callback of the print parameters the job was opened with (null: none); a reset
    // keeps it.
    void SetDebugFunction(QrCheckFunc function) { debug_function_ = function; }
    QrCheckFunc DebugFunction() const { return debug_function_; }

    int InitJob(tagPRTSTRUCT3_12 *ps, tagOPTION *opt);
    int InitJob_PRCL2(tagPRTSTRUCT3_12 *ps, tagOPTION *opt);
    int InitJob_PRCL3(tagPRTSTRUCT3_12 *ps, tagOPTION *opt);
    int InitJob_PGCL(tagPRTSTRUCT3_12 *ps, tagOPTION *opt);
    int CreateMWCmd();
    void SetCDG(int halftone_type, int colour_correction);
    int SetBRS();
    int SendStartDocCmd();

    int ResetJob(tagPRTSTRUCT3_12 *ps, tagOPTION *opt);
    int IsEnableInstanceCache(const tagPRTSTRUCT3_12 *ps);
    bool bCompareTRIMINFO(const tagTRIMINFO *trim) const;
    bool bCompareJOBDATA(const tagJOBDATA_6 *job) const;
    bool bCompareMEDIAOPT(const tagMEDIAOPT_8 *media) const;
    bool bCachesJOBDATA(const tagJOBDATA_6 *job);
    void FreeCache();
    void FreeInstance();

    int InitPage(tagHTSTRUCT3_5 *ht);
    int BandOut(const tagRECT *clip, tagBANDBMP *in, tagBANDBMP *attribute, const tagRECT *band, tagOSDEP3 *extra);
    int TerminatePage();
    int TerminatePageEx(const tagTPINFOSTRUCT *info);
    // Writes one entry per plane of the print mode (at most 16).
    int GetInkAmount(unsigned *per_plane);
    void SetBorderInfo(const tagRECT *border_in, tagRECT *border_out, int *flags) const;
    int DestroyJob();

    // Read by tests and the engine API.
    int Result() const { return result_; }
    bool JobOpen() const { return job_open_ != 0; }
    bool PageOpen() const { return page_open_ != 0; }
    bool DocumentStarted() const { return doc_started_ != 0; }
    bool Continuous() const { return continuous_ != 0; }
    bool PageLanguage() const { return page_language_ != 0; }
    bool PagePrinter() const { return page_printer_ != 0; }
    int PageCount() const { return page_count_; }
    uint32_t FedLength() const { return fed_length_; }
    int32_t TrimX() const { return trim_x_; }
    int32_t TrimY() const { return trim_y_; }
    int EmptyBandMode() const { return empty_band_mode_; }
    const tagSMLDATA *JobDots() const { return job_dots_; }
    const tagSMLDATA *PageDots() const { return page_dots_; }
    int DotArraySize() const { return dot_array_size_; }
    // A zero record when no job information is cached.
    const tagJOBDATA_6 &CachedJobData() const;
    const tagTRIMINFO &CachedTrimInfo() const { return cache_trim_; }
    const tagMEDIAOPT_8 &CachedMediaOpt() const { return cache_media_; }
    const tagHTINITSTRUCT &PageRecord() const { return ht_init_; }
    const char *HMMFile() const { return hmm_file_; }
    const char *ResourceFile() const { return rsc_file_; }
    CPrtMode *PrtMode() const { return prt_mode_; }
    CTolviSpooler *Spooler() const { return spooler_; }
    CTolviBuffer *Buffer() const { return buffer_; }
    CFormatCutOutput *Output() const { return output_; }
    CMWCmd *CommandGenerator() const { return mw_cmd_; }
    CBandDriver *BandDriver() const { return band_driver_; }
    CZRKDLL *ZrkDll() const { return zrk_dll_; }
    CLinkRscDLL *LinkRsc() const { return link_rsc_; }
    CRGBtoRGBX *PixelConverter() const { return rgb_to_rgbx_; }
    CCDG *CalibrationGenerator() const { return cdg_; }

    // Document length in millimetres from the fed length, as the document end reports it.
    int32_t DocumentLength() const;
    // Tests switch the pending top-margin adjustment that the print mode sets at job start.
    void SetTopMarginPendingForTests(int pending) { top_margin_pending_ = pending; }

    // The packed print-mode key of the raster engine's set-up record.
    static uint32_t PackedEngineKey(int16_t key0, int16_t key1, int16_t key2, int16_t key3);

private:
    const pid_t owner_process_;
    // Runs a step that may throw: a thrown integer is stored and returned, a text (or anything
    // else) gives `text_code`.
    template <typename Step>
    int Guard(int text_code, Step step)
    {
        try {
            return step();
        } catch (int code) {
            result_ = code;
            return code;
        } catch (...) {
            return text_code;
        }
    }
    // The page length in source lines with the print mode's extra (word 2 of the raster set-up).
    int32_t PageWidth() const;
    int32_t PageLength(int32_t extra) const;
    // Cuts a raster page of `length` rows to what its page format holds: sets the rows left out
    // (unprintable_rows_) and, where the output has to cut (a row that fits in part, a page that
    // the top skip moves up), the rasters that fit (format_rasters_).
    void CutToPageFormat(int32_t length);
    int InitPageSteps(tagHTSTRUCT3_5 *ht);
    void BuildHtInit(tagHTSTRUCT3_5 *ht);
    // A band already in the driver's pixel layout when `converted`.
    int SendBand(const tagRECT *clip, tagBANDBMP *in, const tagBANDBMP *attribute, const tagRECT *band,
                 tagOSDEP3 *extra, bool converted);
    // Bytes of one pixel of a host's band (before the RGB widening); 0 for a format no driver reads.
    int HostPixelBytes() const;
    // Cuts a host's band to the rows of the page; false when none of its rows is on the page.
    bool CutBandToPage(tagRECT *rect, tagRECT *clip, tagBANDBMP *bits, tagBANDBMP *attribute,
                       const tagOSDEP3 *extra) const;
    void SendClosingBand();
    // The page end without the report of an earlier failed write (the job end reports that itself).
    int EndPageSteps();
    // The kept failure of a write the host refused earlier in the job (-15), or `result`.
    int WithKeptSpoolFailure(int result);

    int32_t result_ = 0;
    CZRKDLL *zrk_dll_ = nullptr;
    CLinkRscDLL *link_rsc_ = nullptr;
    CTolviSpooler *spooler_ = nullptr;
    CMWCmd *mw_cmd_ = nullptr;
    CTolviBuffer *buffer_ = nullptr;
    CFormatCutOutput *output_ = nullptr;
    CBandDriver *band_driver_ = nullptr;
    CPrtMode *prt_mode_ = nullptr;
    char *hmm_file_ = nullptr;
    char *rsc_file_ = nullptr;
    void *reserved_ = nullptr;
    CIRACDLL *irac_dll_ = nullptr;
    CBRSDLL *brs_dll_ = nullptr;
    CBRS *brs_ = nullptr;
    void *raster_calib_ = nullptr;
    int32_t raster_calib_size_ = 0;
    void *ims_calib_ = nullptr;
    int32_t ims_calib_size_ = 0;
    CCDGDLL *cdg_dll_ = nullptr;
    CCDG *cdg_ = nullptr;
    CISVTool *isv_tool_ = nullptr;
    int32_t job_open_ = 0;
    int32_t page_open_ = 0;
    int32_t doc_started_ = 0;
    int32_t continuous_ = 0;
    uint16_t page_end_version_ = 1;
    // Set by TerminatePageEx and read by every later page end of the job; the job a ResetJob
    // rebuilds starts without it.
    int32_t abort_ = 0;
    // A page-language page ended by an abort leaves the printer reset, outside the page language,
    // with no tone tables: the job takes no further page, as a raster job after an abort.
    int32_t abandoned_ = 0;
    int32_t page_count_ = 0;
    uint32_t fed_length_ = 0;
    int32_t top_margin_pending_ = 0;
    int32_t unprintable_rows_ = 0; // cut from the end of every page of a raster job
    int32_t format_rasters_ = -1;  // the rasters its format holds, where the output cuts
    uint32_t band_origin_ = 0;
    int32_t trim_x_ = 0;
    int32_t trim_y_ = 0;
    int32_t empty_band_mode_ = 0;
    int32_t page_language_ = 0;
    // The page-language band driver turns every band a quarter (the page record's doRotation of
    // the page that made it): a band's rows are then the page's columns.
    bool turned_bands_ = false;
    int32_t page_printer_ = 0;
    tagSMLDATA *job_dots_ = nullptr;
    tagSMLDATA *page_dots_ = nullptr;
    int32_t dot_array_size_ = 0;
    int32_t continuing_ = 0;
    PrtJobDataCopy *job_cache_ = nullptr;
    tagTRIMINFO cache_trim_{};
    tagMEDIAOPT_8 cache_media_{};
    CRGBtoRGBX *rgb_to_rgbx_ = nullptr;
    CPRCL3V1 *builder_ = nullptr;      // made by the page-language back end
    CEncodeBuffer *encoder_ = nullptr; // made by the page-language back end
    int32_t sixteen_bit_;
    CISVLog *log_ = nullptr;
    QrCheckFunc debug_function_ = nullptr;
    tagHTINITSTRUCT ht_init_{};
};

#endif
