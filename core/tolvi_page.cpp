// The job object's pages, bands, ink amount and end of job.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/bmp_format.h"
#include "core/brs_adapter.h"
#include "core/cdg_adapter.h"
#include "core/encode_buffer_link.h"
#include "core/engine_errors.h"
#include "core/isv_tool.h"
#include "core/mw_cmd_link.h"
#include "core/mw_output.h"
#include "core/prt_mode.h"
#include "core/rgb_to_rgbx.h"
#include "core/tolvi.h"
#include "core/tolvi_buffer.h"
#include "core/tolvi_spooler.h"

namespace {

// These four index mw_type_bit, while kExo2Binarise indexes ex_option2_bit.
constexpr int kMwBitAttributeMain = 4, kMwBitAttributeA = 5, kMwBitAttributeB = 6, kMwBitMphxPattern = 9;
constexpr int kExo2Binarise = 3;
// Shares its value with kBandRefused; the call that returned it tells them apart, InitPage here
// and BandOut there.
constexpr int kGreyPlaneRefused = -1;
constexpr int kNoEngineKey = -400;
constexpr int kConverterFailed = -4;
constexpr int kCommandFailed = -15;
constexpr int kMissingBand = -203;
constexpr int kBandRefused = -1; // rows shorter than the band's width
constexpr int kHeadUseValues = 8;
constexpr uint32_t kFcRasterSlut = 1u << 30;

} // namespace

// Opens a page or, in continuous mode, extends the one already open. The state checks come before
// the null check, so a call out of order reports that even when ht is null.
int CTolvi::InitPage(tagHTSTRUCT3_5 *ht)
{
    if (!job_open_) return kResultOutOfOrder;
    // A page open outside continuous mode is refused before anything of the job changes.
    if (page_open_ && !continuous_) return kResultOutOfOrder;
    if (abandoned_) return kResultOutOfOrder;
    if (ht == nullptr) return -10;
    return Guard(-10, [&] { return InitPageSteps(ht); });
}

// Settles the colour settings, starts the document on the first page, then either lengthens the
// open page or builds a new one: start command, driver record, tone tables, band driver, and last
// the start calls of the output parts.
int CTolvi::InitPageSteps(tagHTSTRUCT3_5 *ht)
{
    // Must run before the settings are read, and takes the caller's colour correction as passed,
    // because ht is overwritten further down.
    prt_mode_->RefreshInitPage(ht->color_correction);
    const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
    const int *ex = info.ex_option_bit;

    // The page's own values count only while no colour correction override is set. With a halftone
    // override of 3 and a page halftone of 5, the result is 5; once a colour override is set as
    // well, it is 3.
    int halftone_type = info.halftone_type_override != -1 ? info.halftone_type_override : ht->halftone_type;
    int colour_correction = ht->color_correction;
    if (info.colour_correction_override != -1) {
        colour_correction = info.colour_correction_override;
    } else {
        if (info.page_colour_correction != -1) colour_correction = info.page_colour_correction;
        if (info.page_halftone_type != -1) halftone_type = info.page_halftone_type;
    }
    // Written back to the caller's record, because MWCmd_SetColorOption and the driver record,
    // which points to ht, read it from there.
    ht->color_correction = colour_correction;
    ht->halftone_type = halftone_type;

    if (!doc_started_) {
        SetCDG(halftone_type, colour_correction);
        if (!page_language_ && !page_printer_) {
            // A failure here or in CreateMWCmd leaves doc_started_ at 0, so the next InitPage runs
            // the document start again from SetCDG.
            int r = SetBRS();
            if (r != 0) return r;
            r = CreateMWCmd();
            if (r != 0) return r;
        }
        // The document starts once per job, even when the host refuses a write of its start: the
        // spooler keeps the refused bytes for the next write and the job's ends report the loss,
        // so a later page must neither send the start again nor make a second generator.
        const int r = SendStartDocCmd();
        doc_started_ = 1;
        // Set once per job, inside the doc_started_ branch. When a page end later clears
        // continuous_, a further page does not switch it back on.
        continuous_ = ex[tolvi_exo::BR];
        if (r != 0) return r;
    }

    // Counted before the page is opened, so a page that fails below still has its number. From
    // page 2 on, the BR option selects page_length_extra_next for the band shift.
    ++page_count_;

    if (page_open_) {
        // Continuous mode: the open page goes on with the next page's length.
        const int32_t length = PageLength(info.page_length_extra_next);
        if (band_driver_ != nullptr) band_driver_->ResetPageLength(length);
        if (encoder_ != nullptr) EncodeBuffer_ResetPageHeight(encoder_, static_cast<unsigned>(length));
        return 0;
    }

    const int r = Guard(kCommandFailed, [&] {
        if (page_printer_) MWCmd_SetColorOption(mw_cmd_, *ht);
        // With the remaining-pages option the caller's count is passed on; otherwise the masked
        // flag bit itself stands in, zero when no page follows.
        const int pages = (ht->page_option & QR_PGO_REMAINING_PAGES)
                              ? ht->remaining_pages
                              : static_cast<int>(ht->page_option & QR_PGO_NEXTPAGE);
        MWCmd_SendStartPage(mw_cmd_, pages);
        return 0;
    });
    if (r != 0) return r;

    // Clears the page's counts; the job's totals in job_dots_ run on.
    if (page_dots_ != nullptr) std::memset(page_dots_, 0, static_cast<size_t>(dot_array_size_));

    // Zeroes the whole record before filling it, so the tone tables below must be stored
    // afterwards or they would be lost.
    BuildHtInit(ht);

    if (cdg_ != nullptr) {
        cdg_->SetHalftoneInfo(halftone_type, colour_correction);
        if (page_language_) {
            // The generator's tone-table blocks travel ahead of the library's in the upload.
            if ((info.cmd_flags_c & kFcRasterSlut) != 0 && cdg_->GenerateRasterCalibSlut() == 0) {
                ht_init_.raster_slut = cdg_->RasterCalibSlut().data;
                ht_init_.raster_slut_size = cdg_->RasterCalibSlut().size;
            }
            // A generator that returns non-zero leaves its pointer and size at the zeros set by
            // BuildHtInit.
            if (cdg_->GenerateIMSCalibSlut() == 0) {
                ht_init_.ims_slut = cdg_->IMSCalibSlut().data;
                ht_init_.ims_slut_size = cdg_->IMSCalibSlut().size;
            }
        } else if (ims_calib_ != nullptr) {
            // Without a head record from the output, two entries are reported, both in use. A
            // record's count is held to the size of this array: 12 entries would give 8.
            uint8_t used[kHeadUseValues] = {1, 1, 1, 1, 1, 1, 1, 1};
            int32_t count = 2;
            IRACS_USE_HEAD *head = output_ != nullptr ? output_->GetIRAC()->UseHead() : nullptr;
            if (head != nullptr && head->values != nullptr && head->count > 0) {
                count = head->count < kHeadUseValues ? head->count : kHeadUseValues;
                for (int i = 0; i < count; ++i) used[i] = static_cast<uint8_t>(head->values[i]);
            }
            if (cdg_->GenerateIMSCalib(ims_calib_, ims_calib_size_, count, used) == 0)
                ht_init_.ims_calibration = cdg_->IMSCalib().data;
        }
    }

    if (ht_init_.grey_plane_mode == 1 && (colour_correction == 10 || colour_correction == 11))
        return result_ = kGreyPlaneRefused;
    if (info.engine_key_0 == -1) return result_ = kNoEngineKey;

    const int made = Guard(-10, [&] {
        // ResetPage answers the other way round from the start calls: 0 means the driver cannot
        // take this page, so it is deleted and a new one is made from the same record. Any other
        // answer keeps the driver.
        if (band_driver_ != nullptr && band_driver_->ResetPage(&ht_init_) == 0) {
            delete band_driver_;
            band_driver_ = nullptr;
        }
        if (band_driver_ == nullptr) {
            turned_bands_ = false;
            if (page_language_) {
                // Stays 0 if the media options do not fill it in.
                uint16_t overprints = 0;
                prt_mode_->media_opt().Get_num_overprint(&overprints);
                band_driver_ = CreatePageLanguageBandDriver(&ht_init_, ht->doRotation, overprints);
                turned_bands_ = ht->doRotation != 0;
            } else {
                band_driver_ = CreateBandDriver(&ht_init_);
            }
        }
        return 0;
    });
    if (made != 0) return made;

    if (output_ != nullptr) {
        // The start calls run from the output inwards and stop at the first failure; the IRAC is
        // given the band driver, which is why that has to exist by now.
        int s = output_->GetIRAC()->StartPage(band_driver_);
        if (s == 0) s = output_->StartPage();
        if (s != 0) return result_ = s;
    }
    if (brs_ != nullptr) {
        const int s = brs_->StartPageBRS();
        if (s != 0) return result_ = s;
    }
    const int s = band_driver_->StartPage();
    if (s != 0) return result_ = s;
    // Set last: after a failure above, page_open_ is still 0 for a new page, and BandOut and
    // TerminatePage answer kResultOutOfOrder.
    page_open_ = 1;
    return 0;
}

// Fills ht_init_, the record the band driver is created or reset from, out of the print settings
// and this job's parts. It stores plain pointers to ht, buffer_, output_, encoder_ and others, not
// copies. buffer_ must exist, since its vertical ratio is read here.
void CTolvi::BuildHtInit(tagHTSTRUCT3_5 *ht)
{
    const tagPRTSTRUCT3_12 &ps = prt_mode_->prt_struct();
    const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
    const int *ex = info.ex_option_bit;
    const int *mw = info.mw_type_bit;
    tagHTINITSTRUCT &rec = ht_init_;
    std::memset(&rec, 0, sizeof rec);

    // The same replacement of 54 by 104 is made in HostPixelBytes; the two must agree, or the row
    // check would count other samples than the driver does.
    rec.input_format = ps.src_format == 54 ? 104 : ps.src_format;
    rec.colour_type = ps.prt_format == 101 ? info.colour_type_alt : ps.prt_format;
    rec.page_width = PageWidth();
    rec.page_length = PageLength(info.page_length_extra);
    rec.media_index = info.media_index;
    rec.mw_flag = mw[0];
    rec.sp_flag = mw[1];
    rec.flip_h = ex[tolvi_exo::FH];
    rec.flip_v = ex[tolvi_exo::FV];
    rec.halftone_subtype = info.halftone_subtype;
    rec.output_bits = info.output_bits;
    rec.pixel_layout = static_cast<uint16_t>(info.pixel_layout);
    rec.attribute_mode = static_cast<uint16_t>(info.attribute_mode);
    rec.attribute_flags = static_cast<uint16_t>(info.attribute_flags);
    rec.buffer = buffer_;
    rec.page = ht;
    rec.zrk_dll = zrk_dll_;
    rec.output = output_;
    if (ps.prt_format != 0)
        rec.grey_plane_mode = ex[tolvi_exo::CB];
    else
        rec.grey_plane_mode = rec.colour_type == 0 ? ex[tolvi_exo::CB] : 1;

    // Not initialised, so the loop reads just the first num_planes entries and gives the remaining
    // ones 1024.
    int32_t duty[16];
    rec.duty_present = prt_mode_->media_opt().Get_duty_multi(info.num_planes, duty);
    for (int i = 0; i < HTINIT_DUTY_ENTRIES; ++i) rec.duty[i] = i < info.num_planes ? duty[i] : 1024;

    if (isv_tool_ != nullptr && isv_tool_->OpenCidFile()) rec.cid_calibration = isv_tool_->CidFile().GetData();
    SetBorderInfo(&info.border_margin, &rec.border, &rec.border_flags);

    // Needs both the main bit and flag 0x2. Of the two selector bits A wins over B: both set gives
    // 1, B alone gives 2, and 2 also switches on the empty band mode below.
    const bool attribute_plane = mw[kMwBitAttributeMain] && (info.attribute_flags & 0x2) != 0;
    rec.attribute_select_a = attribute_plane ? 0 : 1;
    rec.attribute_select_b = attribute_plane ? (mw[kMwBitAttributeA] ? 1 : mw[kMwBitAttributeB] ? 2 : 0) : 0;
    // The version is tested before the pointer is read, so for a record below version 3 the field
    // is not looked at.
    const MPHX_PARAMS *mphx = ht->version >= 3 ? ht->lpMPHX_params : nullptr;
    rec.empty_band_mode =
        rec.attribute_select_b == 2 || (mphx != nullptr && mphx->highlight_point != 0 && !mw[kMwBitMphxPattern]);
    // Kept in a member as well, because SendBand and EndPageSteps choose their empty-band calls by
    // it.
    empty_band_mode_ = rec.empty_band_mode;
    rec.resource_file = rsc_file_;
    rec.trim_x = trim_x_;
    rec.trim_y = trim_y_;
    rec.correction = brs_;
    rec.library_context = nullptr;
    rec.rsc_11029 = info.rsc_11029;
    rec.rsc_11030 = info.rsc_11030;
    // Code -1 is a vertical reduction by 2, such as 720 to 360: four source lines then make the
    // two raster lines set next. Other ratios take two lines per call.
    rec.lines_per_call = buffer_->VConversionCode() == -1 ? 4 : 2;
    rec.raster_lines = 2;
    rec.spooler = spooler_;
    rec.builder = builder_;
    rec.encoder = encoder_;
    rec.src_resolution = ps.src_resolution;
    rec.prt_resolution = ps.prt_resolution;
    rec.grey_binarise = (rec.grey_plane_mode == 1 || ps.prt_format == 0) ? info.ex_option2_bit[kExo2Binarise] : 0;
    rec.top_skip_mode = ex[tolvi_exo::BR] ? 0 : ex[tolvi_exo::SP];
    rec.upper_skip = info.upper_skip != 0;
    rec.command_generator = mw_cmd_;
    rec.sub_step = info.dot_scale;
    rec.sixteen_bit = sixteen_bit_;
    rec.engine_key = PackedEngineKey(info.engine_key_0, info.engine_key_1, info.engine_key_2, info.engine_key_3);
}

// Entry point for the host's bands. The clip, the band and its rectangle are required, whereas
// attribute and extra may be null; SendBand does the checking of the rows.
int CTolvi::BandOut(const tagRECT *clip, tagBANDBMP *in, tagBANDBMP *attribute, const tagRECT *band, tagOSDEP3 *extra)
{
    if (!page_open_ || band_driver_ == nullptr) return kResultOutOfOrder;
    if (clip == nullptr || band == nullptr || in == nullptr) return result_ = kMissingBand;
    return SendBand(clip, in, attribute, band, extra, false);
}

// Bytes of one pixel as the host delivers it, before any widening: 3 while the RGB conversion is
// active, otherwise samples times sample size. Format 8 at sixteen bits gives 4 x 2 = 8. A result
// of 0 switches off the width check in SendBand.
int CTolvi::HostPixelBytes() const
{
    if (rgb_to_rgbx_ != nullptr && rgb_to_rgbx_->IsActive()) return 3;
    const int32_t format = prt_mode_->prt_struct().src_format;
    const int32_t samples = format == 8 ? 4 : LayoutSamples(format == 54 ? 104 : format);
    return samples * (sixteen_bit_ ? 2 : 1);
}

// Cuts the band to the page's rows by moving rectangle, clip and data pointers together, and
// returns false when no row is left. It changes its arguments, so SendBand passes its own copies.
// The clip counts from the band's first row, not from the page.
bool CTolvi::CutBandToPage(tagRECT *rect, tagRECT *clip, tagBANDBMP *bits, tagBANDBMP *attribute,
                           const tagOSDEP3 *extra) const
{
    // Band rows count from the top of the band frame, the page's rows from the frame's top edge on.
    int64_t frame = 0;
    if (extra != nullptr)
        frame = int64_t{static_cast<int32_t>(extra->ImageFrameSize)} + (extra->wCMD == 64 ? extra->extra_offset_y : 0);
    const int64_t above = -int64_t{rect->top};
    // For a band from -3 to 5 with clip rows 0 to 8, the data moves on 3 rows, the rectangle
    // becomes 0 to 5 and the clip 0 to 5. A band from -3 to 0 has nothing left.
    if (above > 0) {
        if (above >= int64_t{rect->bottom} - rect->top) return false;
        bits->Bits += static_cast<ptrdiff_t>(above) * bits->WidthBytes;
        // The attribute rows belong to the band rows beside them and are cut with them.
        if (attribute != nullptr) attribute->Bits += static_cast<ptrdiff_t>(above) * attribute->WidthBytes;
        rect->top = 0;
        clip->top = static_cast<int32_t>(std::max<int64_t>(0, clip->top - above));
        clip->bottom = static_cast<int32_t>(std::max<int64_t>(clip->top, clip->bottom - above));
    }
    // A continuous page grows with the next one and a trimmed roll page has no end here: only a page
    // of its own has its last row.
    // A turned band's rows are the page's columns, not its rows: the band driver cuts the band to
    // the page once it has turned it.
    if (turned_bands_) return true;
    const int *ex = prt_mode_->prt_info().ex_option_bit;
    if (continuous_ || ex[tolvi_exo::T4] || (ex[tolvi_exo::TB] && prt_mode_->trim_info() != nullptr)) return true;
    const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
    const int32_t extra_rows =
        ex[tolvi_exo::BR] && page_count_ > 1 ? info.page_length_extra_next : info.page_length_extra;
    // While the top margin is pending, SendBand moves the rectangle down by these rows after the
    // cut, so the limit has to be lower by the same amount here. A page length of 1000, extra rows
    // of 20 and a frame of 5 give an end of 985.
    const int64_t shift = top_margin_pending_ ? extra_rows : 0;
    const int64_t end = int64_t{PageLength(extra_rows)} - shift + frame;
    if (rect->top >= end) return false;
    if (rect->bottom > end) {
        // Cutting at the end leaves the data pointers alone; the surplus rows are simply not
        // counted any more.
        rect->bottom = static_cast<int32_t>(end);
        const int32_t rows = rect->bottom - rect->top;
        clip->bottom = std::min(clip->bottom, rows);
        clip->top = std::min(clip->top, clip->bottom);
    }
    return true;
}

// Common path for host bands and the closing band: check, cut, shift by the top margin, widen,
// flip, hand over. Rectangle, clip and band records are copied first, so the cut and the shift do
// not reach the caller's. With converted set, the row checks, the cut and the widening are
// skipped.
int CTolvi::SendBand(const tagRECT *clip, tagBANDBMP *in, const tagBANDBMP *attribute, const tagRECT *band,
                     tagOSDEP3 *extra, bool converted)
{
    // An empty clip counts as success and leaves result_ and the pending top margin as they were.
    if ((clip->right == 0 && clip->bottom == 0) || clip->right == clip->left) return 0;
    tagRECT rect = *band;
    tagRECT work_clip = *clip;
    tagBANDBMP bits = *in;
    // The band driver needs the attribute band where its colour path reads one-byte attributes (the
    // second document types on one-byte pixel formats); without it every such band is refused.
    tagBANDBMP attribute_bits{};
    if (attribute != nullptr && attribute->Bits != nullptr) attribute_bits = *attribute;
    tagBANDBMP *attr = attribute_bits.Bits != nullptr ? &attribute_bits : nullptr;
    if (!converted) {
        // The widening and the band drivers read width x pixel bytes of every row.
        const int64_t width = int64_t{band->right} - band->left;
        const int pixel = HostPixelBytes();
        // Formed in 64 bits so that a wide band cannot wrap past the check. A band 100 pixels wide
        // at 3 bytes needs rows of at least 300 bytes.
        if (pixel != 0 &&
            (width < 0 || band->bottom < band->top || bits.WidthBytes < 0 || width * pixel > int64_t{bits.WidthBytes}))
            return kBandRefused;
        if (bits.Bits == nullptr) return result_ = kMissingBand;
        // A band wholly outside the page (or the rows the page format keeps) sends nothing; the
        // band driver still refuses it where it refuses every band of the page, whatever its rows.
        if (!CutBandToPage(&rect, &work_clip, &bits, attr, extra)) {
            const int refused = band_driver_->AttributesRefused(attr);
            return refused != 0 ? result_ = refused : 0;
        }
    }
    return Guard(-10, [&] {
        const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
        const int *ex = info.ex_option_bit;
        // A continuous page end calls EmptyPageEndOut without a flush; the flush is made here,
        // once a further band shows that the roll goes on.
        if (continuous_ && empty_band_mode_) {
            const int r = band_driver_->EmptyPageEndFlush(0);
            if (r != 0) return result_ = r;
        }

        const int32_t rows = rect.bottom - rect.top;
        const int32_t pixels = rect.right - rect.left;
        if (top_margin_pending_) {
            // Remembered for SendClosingBand, which builds its band around the same frame.
            if (extra != nullptr) band_origin_ = extra->ImageFrameSize;
            const int32_t shift =
                ex[tolvi_exo::BR] && page_count_ > 1 ? info.page_length_extra_next : info.page_length_extra;
            // Just the rectangle moves: the clip is relative to the band and stays right.
            rect.top += shift;
            rect.bottom += shift;
        }

        tagBANDBMP out = bits;
        // Here 0 means failure. The flip comes after the conversion, since it works on the
        // converted band in out.
        if (!converted && rgb_to_rgbx_->Convert(rows, pixels, &bits, &out) == 0) return result_ = kConverterFailed;
        if (ex[tolvi_exo::FH]) band_driver_->GetFlipHBand(&out, attr, &rect, &work_clip);
        return result_ = band_driver_->BandOut(&work_clip, &out, attr, &rect, extra);
    });
}

// Records the host's version and abort flag, then ends the page. With a null record the flag from
// an earlier call stays in force, also for the page end made by DestroyJob.
int CTolvi::TerminatePageEx(const tagTPINFOSTRUCT *info)
{
    if (info != nullptr) {
        page_end_version_ = info->version;
        abort_ = info->bAbort;
    }
    return TerminatePage();
}

// A failure of the page itself keeps precedence: just a result of 0 is replaced by kCommandFailed
// when the spooler has a refused write on record.
int CTolvi::WithKeptSpoolFailure(int result)
{
    if (result != 0 || spooler_ == nullptr || !spooler_->Failed()) return result;
    return result_ = kCommandFailed;
}

int CTolvi::TerminatePage()
{
    if (!page_open_ || band_driver_ == nullptr) return kResultOutOfOrder;
    // A write the host refused left a hole in the stream: every later page end and the job end
    // report it, whatever went out since.
    return WithKeptSpoolFailure(EndPageSteps());
}

// Page end shared by TerminatePage and DestroyJob; the callers see to it that a page is open. In
// continuous mode without an abort it returns early and the page stays open. Otherwise it finishes
// the driver, collects counts and raster range, works out the fed length, sends the end-page
// command and closes the page.
int CTolvi::EndPageSteps()
{
    return Guard(-10, [&] {
        const tagPRTSTRUCT3_12 &ps = prt_mode_->prt_struct();
        const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
        const int *ex = info.ex_option_bit;
        const bool br = ex[tolvi_exo::BR], sp = ex[tolvi_exo::SP], bs = ex[tolvi_exo::BS];

        if (continuous_) {
            if (!abort_) {
                const int r = band_driver_->EmptyPageEndOut(1);
                // Moves the encoder's base on for the next page, even if the call above failed;
                // DestroyJob takes the last of these steps back.
                if (encoder_ != nullptr) EncodeBuffer_BaseVPositionIncrement(encoder_);
                return r != 0 ? (result_ = r) : 0;
            }
            // An abort ends the roll's one open page now, as it ends a sheet: what the earlier
            // pages put on the roll stays, the aborted page keeps only what went out, and the job
            // takes no further page (the job end would otherwise end the roll as aborted, losing
            // the last page's held-back rows, after printing pages the host had given up).
            continuous_ = 0;
        }
        // The page is ended whatever fails on the way; the first failure is returned.
        int status = 0;
        if (empty_band_mode_ && !abort_) {
            if (!br) {
                // Without the BR option both calls run even if the first fails, and the earlier
                // failure is kept. With BR alone there is just the flush, with the flag inverted,
                // and with BR and SP together neither call is made.
                status = band_driver_->EmptyPageEndOut(bs);
                const int r = band_driver_->EmptyPageEndFlush(0);
                if (status == 0) status = r;
            } else if (!sp) {
                status = band_driver_->EmptyPageEndFlush(!bs);
            }
        }

        if (!empty_band_mode_ && !abort_ && output_ != nullptr) {
            const int r = band_driver_->SkipPageRest();
            if (status == 0) status = r;
        }
        const int ended = band_driver_->EndPage();
        if (status == 0) status = ended;
        if (job_dots_ != nullptr && page_dots_ != nullptr) {
            const int r = band_driver_->GetDotCount(job_dots_, page_dots_, dot_array_size_, info.num_planes);
            if (status == 0) status = r;
        }

        // Starts zeroed, so a job with neither an output nor a page printer sends a raster range
        // of 0 to 0.
        MWCmdPageEnd end{};
        end.abort = abort_;
        end.page_count = page_count_;
        end.page_mode_flag = empty_band_mode_;
        uint64_t fed_rasters = 0;
        if (output_ != nullptr) {
            CIRAC *irac = output_->GetIRAC();
            const int r = irac->EndPage(abort_);
            if (status == 0) status = r;
            end.first_raster = static_cast<int32_t>(irac->FirstRaster());
            end.last_raster = static_cast<int32_t>(irac->LastRasterEnd());
            // The blank top the upper skip passed over with one move is fed all the same.
            fed_rasters = uint64_t{irac->LastRasterEnd()} + static_cast<uint32_t>(std::max(0, irac->SkipLength()));
            end.with_skip = !sp;
            end.skipped_amount = irac->SkipLength();
        } else if (page_printer_) {
            end.first_raster = band_driver_->FirstOutputLine();
            end.last_raster = band_driver_->LastOutputLine();
        }

        const uint64_t src_y = static_cast<uint32_t>(ps.src_resolution.y);
        const uint64_t prt_y = static_cast<uint32_t>(ps.prt_resolution.y);
        const uint64_t paper = static_cast<uint32_t>(ps.src_paper_size.y);
        // Three rules for the fed length: SP replaces it by the measured position, BR replaces it
        // by whole paper lengths, and plain sheets add one paper length per page.
        if (sp) {
            // Printer rasters turned into source rows: 5200 rasters at 720 with a source of 360
            // give 2600. If an encoder exists too, its position replaces this value.
            if (output_ != nullptr && prt_y != 0) fed_length_ = static_cast<uint32_t>(fed_rasters * src_y / prt_y);
            if (encoder_ != nullptr) fed_length_ = EncodeBuffer_GetLastWritePos(encoder_);
        } else if (br) {
            uint64_t a = 0;
            if (output_ != nullptr && prt_y != 0)
                a = src_y * static_cast<uint32_t>(band_driver_->LastOutputLine()) / prt_y;
            else if (encoder_ != nullptr)
                a = static_cast<uint64_t>(EncodeBuffer_GetBaseVPosition(encoder_)) + paper;
            // Rounds up to whole papers: 2300 rows on paper of 1000 count as 3000. A paper length
            // of 0 would divide by zero, so the value is then taken as it is.
            fed_length_ = static_cast<uint32_t>(paper != 0 ? (a + paper - 1) / paper * paper : a);
        } else {
            fed_length_ += static_cast<uint32_t>(paper);
        }

        // Sent even after a failure above. Its own failure is returned only when status is still
        // 0.
        const int sent = Guard(kCommandFailed, [&] {
            MWCmd_SendEndPage(mw_cmd_, end);
            return 0;
        });
        page_open_ = 0;
        // InitPage refuses further pages once this is set.
        if (abort_ && page_language_) abandoned_ = 1;
        if (status != 0) return result_ = status;
        return sent;
    });
}

// Works out the ink per plane from the dot counts and the weights. It needs the band driver but no
// open page, so it also answers after TerminatePage, until DestroyJob deletes the driver.
int CTolvi::GetInkAmount(unsigned *per_plane)
{
    if (band_driver_ == nullptr || prt_mode_ == nullptr || page_dots_ == nullptr) return kResultOutOfOrder;
    if (per_plane == nullptr) return -10;
    const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
    const int r = band_driver_->GetDotCount(page_dots_, job_dots_, dot_array_size_, info.num_planes);
    if (r != 0) return result_ = r;
    const int64_t scale = static_cast<int64_t>(info.dot_scale) * info.dot_scale;
    for (int i = 0; i < info.num_planes; ++i) {
        const tagSMLDATA &d = page_dots_[i];
        const int32_t *w = info.ink_weight[i];
        // Products wrap in 64 bits rather than overflow.
        const uint64_t sum = static_cast<uint64_t>(d.small) * static_cast<uint64_t>(static_cast<int64_t>(w[0])) +
                             static_cast<uint64_t>(d.medium) * static_cast<uint64_t>(static_cast<int64_t>(w[1])) +
                             static_cast<uint64_t>(d.large) * static_cast<uint64_t>(static_cast<int64_t>(w[2]));
        // The division comes last, so small amounts are not rounded away early. Counts 1000, 500
        // and 100 with weights 2, 5 and 10 sum to 5500; a dot scale of 10 makes 550000, and the
        // result is 5.
        const auto total = static_cast<int64_t>(sum * static_cast<uint64_t>(scale));
        per_plane[i] = static_cast<unsigned>(total / 100000);
    }
    return 0;
}

// Turns the border margins into printer positions. No margins, or four zeros, leave flags 0 and
// the four edges at -1. TB without T4 sets flags 3 and just left and right; T4 sets flags 15 and
// the four edges.
void CTolvi::SetBorderInfo(const tagRECT *in, tagRECT *out, int *flags) const
{
    const tagRECT none{-1, -1, -1, -1};
    *out = none;
    *flags = 0;
    if (in == nullptr || (in->left == 0 && in->top == 0 && in->right == 0 && in->bottom == 0)) return;
    const tagPRTSTRUCT3_12 &ps = prt_mode_->prt_struct();
    const int *ex = prt_mode_->prt_info().ex_option_bit;
    const auto v_ratio = [&](int64_t y) {
        return static_cast<int32_t>(buffer_->GetVRatioValue(static_cast<unsigned>(y)));
    };
    if (!ex[tolvi_exo::T4]) {
        if (!ex[tolvi_exo::TB]) return;
        *flags = 3;
    } else {
        // Grows in step with the vertical source resolution, 42 at 360 and 84 at 720. A resolution
        // not listed leaves it at 0.
        int32_t d = 0;
        switch (ps.src_resolution.y) {
        case 120: d = 14; break;
        case 180: d = 21; break;
        case 300: d = 35; break;
        case 360: d = 42; break;
        case 600: d = 70; break;
        case 720: d = 84; break;
        case 1200: d = 140; break;
        case 1440: d = 168; break;
        default: break;
        }
        // With trim information the trimmed extended area takes the place of the print area.
        const tagTRIMINFO *trim = prt_mode_->trim_info();
        const int64_t area = trim != nullptr ? trim->src_t4base_parea_ex.y : ps.src_print_area_ex.y;
        // What the area has beyond the paper is split, d above and the rest below. Area 4000,
        // paper 3900 and d 42 give b 58: a top of 10 becomes 52 and a bottom of 3890 becomes 3948,
        // before the vertical ratio.
        const int64_t b = area - ps.src_paper_size.y - d;
        out->top = v_ratio(static_cast<int64_t>(in->top) + d);
        out->bottom = v_ratio(in->bottom + b);
        *flags = 15;
    }
    // Half of the extra width shifts both side edges: 100 extra columns move them by 50.
    const int32_t e = (ps.src_print_area_ex.x - ps.src_paper_size.x) / 2;
    out->left = static_cast<int32_t>(buffer_->GetHConversionValue(static_cast<unsigned>(in->left + e), 0));
    out->right = static_cast<int32_t>(buffer_->GetHConversionValue(static_cast<unsigned>(in->right + e), 0));
}

// Sends one blank band of eight rows with a small mark, so that a roll whose top margin is still
// pending gets a band before its end. The result of SendBand is not passed on; an impossible size
// throws out to the caller.
void CTolvi::SendClosingBand()
{
    const tagPRTSTRUCT3_12 &ps = prt_mode_->prt_struct();
    const int64_t w = PageWidth();
    const int64_t c = band_origin_;
    // The frame lies on both sides: width 100 and frame 5 give 110 pixels, of which the clip keeps
    // 5 to 105.
    const int64_t pixels = w + 2 * c;
    const bool grey = ps.src_format == 0 && !sixteen_bit_;
    const int64_t pixel_bytes = sixteen_bit_ ? 8 : grey ? 1 : 4;
    constexpr int64_t kRows = 8;
    // The band's size comes from the caller's frame offset: refuse what a band record cannot hold.
    if (w <= 0 || pixels <= 0 || pixels * pixel_bytes * kRows > INT32_MAX || w + c > INT32_MAX)
        throw ENGINE_ILLEGAL_PARAMETER;
    const size_t row = static_cast<size_t>(pixels * pixel_bytes);

    std::vector<uint8_t> bits;
    try {
        // The background is 0x00 for format 4 and 0xFF otherwise; the mark below writes the
        // opposite value.
        bits.assign(row * kRows, ps.src_format == 4 ? 0x00 : 0xFF);
    } catch (...) {
        return; // an allocation failure only loses the closing band
    }
    const int component = sixteen_bit_ ? 2 : 1;
    const auto mark = [&](int64_t pixel) {
        // The offset has no row part, so the mark lands in the first of the eight rows.
        uint8_t *p = bits.data() + static_cast<size_t>(pixel * pixel_bytes);
        if (grey) {
            p[0] = 0;
        } else if (ps.src_format == 4) {
            std::memset(p + 2 * component, 0xFF, static_cast<size_t>(component));
        } else {
            // Clears the third component, at byte 2, or byte 4 with sixteen bits. For print format
            // 0 the two before it are cleared too, so the first three components are zero.
            std::memset(p + 2 * component, 0x00, static_cast<size_t>(component));
            if (ps.prt_format == 0) std::memset(p, 0x00, static_cast<size_t>(2 * component));
        }
    };
    mark(c);
    // From 600 upwards the mark is two pixels wide, provided the second one lies within the row.
    if (ps.src_resolution.x >= 600 && c + 1 < pixels) mark(c + 1);

    const tagRECT clip{static_cast<int32_t>(c), 0, static_cast<int32_t>(w + c), static_cast<int32_t>(kRows)};
    const tagRECT band{0, static_cast<int32_t>(c), static_cast<int32_t>(pixels), static_cast<int32_t>(c + kRows)};
    tagOSDEP3 extra{};
    extra.ImageFrameSize = static_cast<uint32_t>(c);
    tagBANDBMP bmp{static_cast<int32_t>(row), bits.data()};
    // The rows are built in the converted layout already: widening them again would move the mark.
    SendBand(&clip, &bmp, nullptr, &band, &extra, true);
}

// Length fed so far in whole millimetres, an inch being 25.4: 3600 rows at 360 give 254. With the
// top margin adjustment on a BR job, the margin base and the extra rows of the pages after the
// first are taken off. A resolution of 0 or less yields 0 instead of a division by zero.
int32_t CTolvi::DocumentLength() const
{
    const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
    const int64_t src_y = prt_mode_->prt_struct().src_resolution.y;
    if (src_y <= 0) return 0;
    int64_t length = static_cast<int64_t>(fed_length_) * 254 / (10 * src_y);
    if (info.top_margin_adjust && info.ex_option_bit[tolvi_exo::BR]) {
        length -= info.top_margin_base / 10;
        length -= static_cast<int64_t>(info.page_length_extra_next) * 254 * (page_count_ - 1) / (10 * src_y);
    }
    return static_cast<int32_t>(length);
}

// Ends the job in a fixed order: a roll page still open, the end-of-document command, the band
// driver, the correction and output parts, then the instance and the counters. A failure on the
// way returns at once with job_open_ still set.
int CTolvi::DestroyJob()
{
    if (!job_open_) return kResultOutOfOrder;
    return Guard(-10, [&] {
        const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
        if (continuous_ && page_open_) {
            if (top_margin_pending_ && info.closing_band) {
                // Cleared first, or SendBand would shift the closing band down by the extra rows.
                // continuous_ is still set at this point, so the flush ahead of a band takes place
                // as well.
                top_margin_pending_ = 0;
                SendClosingBand();
            }
            // Takes back one step of the base: after three continuous page ends it stands two
            // steps on, and the BR branch of EndPageSteps adds the last paper length itself.
            if (encoder_ != nullptr) EncodeBuffer_BaseVPositionDecrement(encoder_);
            // Lets EndPageSteps go past its early return and really end the page. If that fails, a
            // second DestroyJob skips this block and goes on with the rest.
            continuous_ = 0;
            const int r = EndPageSteps();
            if (r != 0) return r;
        }
        // A job marked as continuing sends no end-of-document command.
        if (!continuing_ && mw_cmd_ != nullptr) {
            const int r = Guard(kCommandFailed, [&] {
                if (job_dots_ != nullptr) {
                    for (int i = 0; i < info.num_planes; ++i) {
                        // The command gets the counts in tens, cut off: 1239 dots are sent as 123.
                        job_dots_[i].small /= 10;
                        job_dots_[i].medium /= 10;
                        job_dots_[i].large /= 10;
                    }
                }
                MWCmd_SendEndDoc(mw_cmd_, job_dots_, info.dot_colour_count * 12, info.num_planes,
                                 static_cast<uint32_t>(DocumentLength()));
                return 0;
            });
            if (r != 0) return r;
        }
        // Deleted before the parts below are ended, because its record was filled with pointers to
        // them.
        delete band_driver_;
        band_driver_ = nullptr;
        if (brs_ != nullptr) brs_->EndBRS();
        if (output_ != nullptr) {
            const int r = output_->GetIRAC()->EndJob();
            if (r != 0) return result_ = r;
        }
        rgb_to_rgbx_->End();
        // Read before FreeInstance, after which spooler_ is no longer used here.
        const bool spool_failed = spooler_ != nullptr && spooler_->Failed();
        FreeInstance();
        job_open_ = 0;
        doc_started_ = 0;
        page_open_ = 0;
        continuous_ = 0;
        // Back to zero, so that a following job counts from page 1 and sheet lengths are not added
        // to the old total.
        page_count_ = 0;
        fed_length_ = 0;
        return spool_failed ? (result_ = kCommandFailed) : 0;
    });
}
