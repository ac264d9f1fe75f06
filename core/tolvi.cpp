#include "core/tolvi.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "core/brs_adapter.h"
#include "core/brs_dll.h"
#include "core/calib_request.h"
#include "core/cdg_adapter.h"
#include "core/cdg_dll.h"
#include "core/debug_callback.h"
#include "core/encode_buffer_link.h"
#include "core/engine_errors.h"
#include "core/engine_services.h"
#include "core/irac_dll.h"
#include "core/isv_tool.h"
#include "core/link_rsc_dll.h"
#include "core/mw_cmd_link.h"
#include "core/mw_output.h"
#include "core/prcl3v1_link.h"
#include "core/prt_mode.h"
#include "core/rgb_to_rgbx.h"
#include "core/tolvi_buffer.h"
#include "core/tolvi_spooler.h"
#include "core/zrk_dll.h"

namespace {

constexpr uint32_t kMwTypePageLanguage = 0x800;
constexpr uint32_t kMwTypePagePrinter = 0x4000;
constexpr int kMwTypeBitBRS = 8;
constexpr uint32_t kFcDotCounts = 1u << 27;
constexpr int kNoEngineKey = -400;
constexpr int kBadSelection = -10;
constexpr int kMaxPlanes = 16;

// The head information of the print structure.
struct HeadInfo {
    uint16_t count;
    const uint8_t *bytes;
};

// A copy of a caller's text, or null.
char *CopyText(const char *text)
{
    if (text == nullptr) return nullptr;
    const size_t n = std::strlen(text);
    char *copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

} // namespace

uint32_t CTolvi::PackedEngineKey(int16_t key0, int16_t key1, int16_t key2, int16_t key3)
{
    const auto byte = [](int16_t key, bool absent_is_zero) {
        return absent_is_zero && key == -1 ? 0u : static_cast<uint32_t>(key & 0xFF);
    };
    return byte(key0, false) | byte(key1, true) << 8 | byte(key2, true) << 16 | byte(key3, true) << 24;
}

CTolvi::CTolvi(int sixteen_bit_input) : owner_process_(getpid()), sixteen_bit_(sixteen_bit_input) {}

CTolvi::~CTolvi()
{
    FreeInstance();
}

int32_t CTolvi::PageWidth() const
{
    const tagPRTSTRUCT3_12 &ps = prt_mode_->prt_struct();
    return prt_mode_->prt_info().ex_option_bit[tolvi_exo::QR] ? ps.src_print_area_ex.x : ps.src_print_area.x;
}

int32_t CTolvi::PageLength(int32_t extra) const
{
    const tagPRTSTRUCT3_12 &ps = prt_mode_->prt_struct();
    const int32_t y = prt_mode_->prt_info().ex_option_bit[tolvi_exo::QR] ? ps.src_print_area_ex.y : ps.src_print_area.y;
    return static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(extra) -
                                static_cast<uint32_t>(unprintable_rows_));
}

void CTolvi::CutToPageFormat(int32_t length)
{
    // The page format puts a raster page's first raster at its top, never above 35/300 inch
    // whatever the top margin, and its bottom at the top margin plus the page: a page whose margin
    // is below 35/300 inch holds fewer rasters than the page has. Rasters count from the format's
    // top; those past its bottom are cut, down to the raster, also inside a row.
    const tagPRTSTRUCT3_12 &ps = prt_mode_->prt_struct();
    const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
    const int64_t src_y = ps.src_resolution.y;
    const int64_t prt_y = ps.prt_resolution.y;
    // A page of one row is cut too: its row's rasters past the bottom go like any other row's.
    if (src_y <= 0 || prt_y <= 0 || length <= 0) return;
    // The command generator's unit factor (its units per ten source lines), and its units an inch.
    const int64_t factor = prt_y == 540 ? (src_y + 57599) / src_y : int64_t{static_cast<uint16_t>(prt_y)} * 10 / src_y;
    const int64_t units = prt_y == 540 ? 5760 : prt_y;
    if (factor <= 0) return;
    const int64_t top = 35 * prt_y / 300;
    const int64_t bottom = (int64_t{length} + ps.src_margin.y) * factor / 10;
    // A page shorter than what its margin lacks keeps its first raster.
    const int64_t fit = std::max<int64_t>(1, (bottom - top) * prt_y / units);
    const int64_t divisor = buffer_->VConversionCode() < 0 ? buffer_->VDivisor() : 1;
    const int64_t multiplier = std::max(1, buffer_->VMultiplier());
    const int64_t rasters = divisor > 1 ? (int64_t{length} + divisor - 1) / divisor : int64_t{length} * multiplier;
    if (fit >= rasters) return;
    // In the top-skip mode the page's blank top is not fed: the page moves up by it and may then
    // fit whole. Only the output knows by how much, so it makes the cut. A page flipped upside
    // down prints each band from its last row up: the rasters past the bottom come from the start
    // of its last band, and a band shortened here would go out from another row. The page keeps
    // its length and the output cuts it as it prints.
    if (info.ex_option_bit[tolvi_exo::SP] || info.ex_option_bit[tolvi_exo::FV]) {
        format_rasters_ = static_cast<int32_t>(fit);
        return;
    }
    // At a dot scale above 1 the page prints its rows sampled band by band: from a share of its
    // rasters to all of them, as its bands fall. Rows cut from its length here would be rows that
    // fit; the output cuts the rasters past the bottom as they go out.
    if (info.dot_scale > 1) {
        format_rasters_ = static_cast<int32_t>(fit);
        return;
    }
    if (divisor > 1) {
        // Rows that share a raster go together: a raster that fits takes all of its rows.
        unprintable_rows_ = static_cast<int32_t>(length - fit * divisor);
        return;
    }
    const int64_t rows = (fit + multiplier - 1) / multiplier;
    unprintable_rows_ = static_cast<int32_t>(length - rows);
    // The last row fits only in part: the band driver sends it whole and the output cuts it.
    if (rows * multiplier != fit) format_rasters_ = static_cast<int32_t>(fit);
}

namespace {

// The engine's page is never shorter than its shortest: a length below it is refused so.
constexpr int32_t kBelowMinimumLength = 82;

} // namespace

int32_t CFormatCutOutput::SetLength(int32_t rasters)
{
    return dll_->IRAC_SetValue(GetIRAC()->Handle(), IRAC_SET_LENGTH, &rasters);
}

int CFormatCutOutput::SetEngineLength(int skip)
{
    length_set_ = true;
    CIRAC *irac = GetIRAC();
    const int64_t engine = int64_t{irac->WholePageLength()} - std::max(0, skip);
    const int64_t end = irac->FormatEnd(skip);
    if (end >= engine) return 0;
    const int32_t r = SetLength(static_cast<int32_t>(std::max<int64_t>(0, end)));
    // Below the engine's shortest page the page ends below the format's bottom with blank rasters,
    // none of the page's printing there.
    return r == kBelowMinimumLength ? 0 : CIRAC::ConvertIRACError(r);
}

int CFormatCutOutput::StartPage()
{
    CIRAC *irac = GetIRAC();
    if (irac->FormatRasters() < 0) return 0;
    // The page's top skip, which ends before its first raster goes out, sets the engine's length
    // anew: the first raster sets it again.
    length_set_ = false;
    const int64_t end = irac->FormatEnd(0);
    if (end >= irac->WholePageLength()) return 0;
    int32_t r = SetLength(static_cast<int32_t>(std::max<int64_t>(0, end)));
    // The page started at the cut; below the engine's shortest page it takes its whole length
    // again, and ends below the format's bottom with blank rasters.
    if (r == kBelowMinimumLength) r = SetLength(irac->WholePageLength());
    return r == kBelowMinimumLength ? 0 : CIRAC::ConvertIRACError(r);
}

int CFormatCutOutput::RasterOut(unsigned lines, unsigned vertical_position, unsigned char **planes,
                                unsigned bytes_per_line)
{
    if (GetIRAC()->FormatRasters() < 0) return CMWOutput::RasterOut(lines, vertical_position, planes, bytes_per_line);
    // Positions count from the top skip's end.
    const int skip = GetIRAC()->SkipLength();
    if (!length_set_) {
        const int r = SetEngineLength(skip);
        if (r != 0) return r;
    }
    const int64_t end = GetIRAC()->FormatEnd(skip);
    if (int64_t{vertical_position} >= end) return 0;
    const auto kept = static_cast<unsigned>(std::min<int64_t>(lines, end - vertical_position));
    return CMWOutput::RasterOut(kept, vertical_position, planes, bytes_per_line);
}

int CTolvi::InitJob(tagPRTSTRUCT3_12 *ps, tagOPTION *opt)
{
    if (job_open_) return kResultOutOfOrder;
    // Whatever a failed set-up left behind goes before a new one starts.
    FreeInstance();
    unprintable_rows_ = 0;
    format_rasters_ = -1;
    return Guard(-10, [&]() -> int {
        if (ps == nullptr || opt == nullptr) throw ENGINE_ILLEGAL_PARAMETER;
        page_language_ = (ps->mw_type & kMwTypePageLanguage) != 0;
        page_printer_ = !page_language_ && (ps->mw_type & kMwTypePagePrinter) != 0;

        if (zrk_dll_ == nullptr) zrk_dll_ = new CZRKDLL(opt->lpszHT_File);
        if (link_rsc_ == nullptr) link_rsc_ = new CLinkRscDLL(opt->lppszRsc_File, opt->NumRsc);

        // The job's own correction data: the host's lpBRSData is never read.
        char dummy[] = "dummy";
        qr::CalibNames names;
        tagBRSDATA brs{3, dummy, nullptr, dummy, nullptr, 0, nullptr, 0, names.Printer(), names.Directory()};

        if (rgb_to_rgbx_ == nullptr) rgb_to_rgbx_ = new CRGBtoRGBX();
        ps->src_format = rgb_to_rgbx_->GetSrcFormat(ps->src_format);

        prt_mode_ = new CPrtMode(ps, link_rsc_);
        const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
        const int *ex = info.ex_option_bit;
        // Every per-plane table of the job (ink weights, the host's ink-amount array) has 16 entries.
        if (info.num_planes <= 0 || info.num_planes > kMaxPlanes) throw ENGINE_ILLEGAL_PARAMETER;

        spooler_ = new CTolviSpooler(ex[tolvi_exo::PK], opt->lpfuncSpool, opt->hParam);

        if (info.cmd_flags_c & kFcDotCounts) {
            job_dots_ = new tagSMLDATA[info.num_planes]();
            page_dots_ = new (std::nothrow) tagSMLDATA[info.num_planes]();
            dot_array_size_ = page_dots_ != nullptr ? info.num_planes * static_cast<int>(sizeof(tagSMLDATA)) : 0;
        }

        const int bits = info.output_bits == -1 ? ps->bit_p_color : info.output_bits & 3;
        const unsigned margin = info.rsc_10103 ? 0u : static_cast<unsigned>(ps->src_margin.x);
        const unsigned width =
            static_cast<unsigned>(ex[tolvi_exo::QR] ? ps->src_print_area_ex.x : ps->src_print_area.x);
        buffer_ = new CTolviBuffer(info.num_planes, bits, margin, width, ps->src_resolution, ps->prt_resolution, 2, 1);

        top_margin_pending_ = info.top_margin_adjust;

        if (info.mw_type_bit[kMwTypeBitBRS] && brs_dll_ == nullptr) brs_dll_ = new CBRSDLL(brs.lpszBRS_File);
        if (brs.version > 2) {
            if (isv_tool_ == nullptr) isv_tool_ = new CISVTool();
            isv_tool_->CreateFilePathName(brs.lpszPrinterName, brs.lpszDirectoryPath);
        }
        if (cdg_dll_ == nullptr && brs.version > 1 && brs.lpszCDG_File != nullptr) {
            cdg_dll_ = new CCDGDLL(brs.lpszCDG_File);
            cdg_ = new CCDG(cdg_dll_, nullptr);
            if (brs_dll_ != nullptr && isv_tool_ != nullptr && isv_tool_->OpenRCFile()) {
                raster_calib_ = Mem_Alloc(isv_tool_->RCFile().GetSize());
                if (raster_calib_ != nullptr) {
                    std::memcpy(raster_calib_, isv_tool_->RCFile().GetData(), isv_tool_->RCFile().GetSize());
                    raster_calib_size_ = isv_tool_->RCFile().GetSize();
                }
            }
            if (isv_tool_ != nullptr && isv_tool_->OpenIMSFile()) {
                ims_calib_ = Mem_Alloc(isv_tool_->IMSFile().GetSize());
                if (ims_calib_ != nullptr) {
                    std::memcpy(ims_calib_, isv_tool_->IMSFile().GetData(), isv_tool_->IMSFile().GetSize());
                    ims_calib_size_ = isv_tool_->IMSFile().GetSize();
                }
            }
        }

        hmm_file_ = CopyText(ps->lpszHMM_File);
        rsc_file_ = CopyText(opt->lppszRsc_File != nullptr && opt->NumRsc > 0 ? opt->lppszRsc_File[0] : nullptr);

        if (ps->lpMediaOpt != nullptr) cache_media_ = *ps->lpMediaOpt;
        if (ps->lpJobData != nullptr && !bCachesJOBDATA(ps->lpJobData)) return result_;
        if (ps->lpTrimInfo != nullptr) cache_trim_ = *ps->lpTrimInfo;

        if (page_language_) return InitJob_PRCL3(ps, opt);
        if (page_printer_) return InitJob_PGCL(ps, opt);
        return InitJob_PRCL2(ps, opt);
    });
}

int CTolvi::InitJob_PRCL2(tagPRTSTRUCT3_12 *ps, tagOPTION *opt)
{
    return Guard(-10, [&]() -> int {
        if (irac_dll_ == nullptr) irac_dll_ = new CIRACDLL(opt->lpszMW_File);
        const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
        const int *ex = info.ex_option_bit;
        const int br = ex[tolvi_exo::BR], t4 = ex[tolvi_exo::T4];

        tagIRACINITSTRUCT init{};
        const tagTRIMINFO *trim = prt_mode_->trim_info();
        if (trim != nullptr && (t4 || ex[tolvi_exo::TB])) {
            init.width = trim->src_t4base_parea_ex.x;
            init.page_length = trim->src_t4base_parea_ex.y;
            trim_x_ = trim->layout_offset.x;
            trim_y_ = trim->layout_offset.y;
        } else {
            init.width = PageWidth();
            // A page of its own is cut to the page format; a continuous or roll page has no bottom.
            if (!br && !t4) CutToPageFormat(PageLength(info.page_length_extra));
            init.page_length = PageLength(info.page_length_extra);
            trim_x_ = 0;
            trim_y_ = 0;
        }
        init.spooler = spooler_;
        init.send_data = TVSpoolerSendDataIRAC;
        init.irac_dll = irac_dll_;
        init.resource_reader = link_rsc_;
        init.buffer = buffer_;
        init.head_byte = 0;
        if (ps->lpHeadInfo != nullptr) {
            const auto *head = static_cast<const HeadInfo *>(ps->lpHeadInfo);
            if (head->bytes != nullptr) {
                if (head->bytes[0] > 1) return result_ = kNoEngineKey;
                // The second byte is read only when the count says it is there.
                if (head->bytes[0] == 1) {
                    if (head->count < 2) return result_ = kNoEngineKey;
                    init.head_byte = static_cast<int8_t>(head->bytes[1]);
                }
            } else if (head->count == 1) {
                return result_ = kNoEngineKey;
            }
        }
        if (info.engine_key_0 == -1) return result_ = kNoEngineKey;
        init.pixel_shift = info.pixel_shift_enable == 1 ? ps->lpSBString : nullptr;
        init.trim_x = trim_x_;
        init.trim_y = trim_y_;
        init.t4 = t4;
        init.br = br;
        init.tray_279 = info.tray_279;
        init.banner = ex[tolvi_exo::QR] && !br && !t4 && !info.tray_279;
        init.bs = ex[tolvi_exo::BS];
        init.engine_key = PackedEngineKey(info.engine_key_0, info.engine_key_1, info.engine_key_2, info.engine_key_3);
        init.command_generator = nullptr;
        init.lpInkInfo_Tbl = ps->lpInkInfo_Tbl;
        init.bits_per_pixel = buffer_->BitsPerPixel();
        init.top_margin_enable = info.top_margin_enable;

        output_ = new CFormatCutOutput(&init, irac_dll_);
        output_->SetFormatCut(format_rasters_, ex[tolvi_exo::SP] != 0);
        const int r = output_->GetIRAC()->StartJob();
        if (r != 0) return result_ = r;
        job_open_ = 1;
        return 0;
    });
}

int CTolvi::InitJob_PRCL3(tagPRTSTRUCT3_12 *, tagOPTION *)
{
    return Guard(-10, [&]() -> int {
        const tagPRTSTRUCT3_12 &ps = prt_mode_->prt_struct();
        const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
        const int *ex = info.ex_option_bit;
        tagPOINT margin = ps.src_margin;
        const tagTRIMINFO *trim = prt_mode_->trim_info();
        if (trim != nullptr && (ex[tolvi_exo::T4] || ex[tolvi_exo::TB])) {
            trim_x_ = trim->layout_offset.x;
            trim_y_ = trim->layout_offset.y;
            margin.x += trim_x_;
            margin.y += trim_y_;
        }
        const auto extended = [&](int32_t y) {
            return static_cast<int32_t>(static_cast<uint32_t>(y) + static_cast<uint32_t>(info.page_length_extra));
        };
        const int32_t paper_length = extended(ps.src_paper_size.y);
        const int32_t area_length = extended(ps.src_print_area_ex.y);
        builder_ = PRCL3V1_Create(info.builder_variant, ps.src_resolution, ps.prt_resolution,
                                  {ps.src_paper_size.x, paper_length}, {ps.src_print_area_ex.x, area_length}, margin);
        if (builder_ == nullptr) return result_ = kBadSelection;
        encoder_ = EncodeBuffer_Create(info.compression, spooler_, builder_, static_cast<unsigned>(area_length));
        if (encoder_ == nullptr) return result_ = kBadSelection;
        const int r = CreateMWCmd();
        if (r != 0) return r;
        job_open_ = 1;
        return 0;
    });
}

int CTolvi::InitJob_PGCL(tagPRTSTRUCT3_12 *, tagOPTION *)
{
    return Guard(-10, [&]() -> int {
        const int r = CreateMWCmd();
        if (r != 0) return r;
        job_open_ = 1;
        return 0;
    });
}

int CTolvi::CreateMWCmd()
{
    // One generator per job: a second would orphan the first.
    if (mw_cmd_ != nullptr) return 0;
    const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
    MWCmdBackEnd back_end = MWCMD_RASTER;
    int word = info.prcl2_class;
    if (page_language_) {
        back_end = MWCMD_PAGE_LANGUAGE;
        word = info.prcl3_class;
    } else if (page_printer_) {
        back_end = MWCMD_PAGE_PRINTER;
        word = info.pgcl_class;
    }
    MWCmdParts parts{&prt_mode_->prt_struct(),
                     &info,
                     spooler_,
                     &prt_mode_->media_opt(),
                     prt_mode_->cut_cmd(),
                     prt_mode_->trim_info(),
                     prt_mode_->job_data()};
    parts.builder = builder_;
    parts.encoder = encoder_;
    mw_cmd_ = MWCmd_Create(back_end, word, parts);
    if (mw_cmd_ == nullptr) return result_ = -1;
    if (back_end == MWCMD_RASTER && output_ != nullptr) {
        const IRACS_VALUE &v = output_->GetIRAC()->Value();
        MWCmd_SetMarginValue(mw_cmd_, static_cast<uint16_t>(v.off_area_top), static_cast<uint16_t>(v.off_area_bottom));
    }
    return 0;
}

void CTolvi::SetCDG(int halftone_type, int colour_correction)
{
    if (cdg_ == nullptr) return;
    const tagPRTSTRUCT3_12 &ps = prt_mode_->prt_struct();
    const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
    _CDG_PRINT_MODE_INFO mode{};
    mode.color_type = ps.prt_format == 101 ? info.colour_type_alt : ps.prt_format;
    mode.media_index = info.media_index;
    mode.color_correction = colour_correction;
    mode.halftone_subtype = info.halftone_subtype;
    mode.halftone_type = halftone_type;
    mode.h_res = ps.prt_resolution.x;
    mode.v_res = ps.prt_resolution.y;
    mode.bit_per_color = ps.bit_p_color;
    mode.print_mode_key = info.engine_key_0 == -1
                              ? 0
                              : static_cast<int32_t>(PackedEngineKey(info.engine_key_0, info.engine_key_1,
                                                                     info.engine_key_2, info.engine_key_3));
    cdg_->SetPrintModeInfo(page_language_ ? 2 : 1, &mode);
}

int CTolvi::SetBRS()
{
    if (brs_dll_ == nullptr || brs_ != nullptr) return 0;
    const tagPRTINFOSTRUCT &info = prt_mode_->prt_info();
    const int *ex = info.ex_option_bit;
    void *correction = nullptr;
    if (cdg_ != nullptr && raster_calib_ != nullptr &&
        cdg_->GenerateRasterCalib(raster_calib_, raster_calib_size_) == 0)
        correction = cdg_->RasterCalib().data;
    // Without a correction file, correction data is the only source.
    if (correction == nullptr) return 0;

    CIRAC *irac = output_ != nullptr ? output_->GetIRAC() : nullptr;
    const tagTRIMINFO *trim = prt_mode_->trim_info();
    const int32_t length = trim != nullptr && (ex[tolvi_exo::T4] || ex[tolvi_exo::TB])
                               ? trim->src_t4base_parea_ex.y
                               : PageLength(info.page_length_extra);
    tagBRSINITSTRUCT init{};
    init.brs_dll = brs_dll_;
    init.media_index = info.media_index;
    init.mw_type_hs = info.mw_type_bit[2];
    init.continuous = ex[tolvi_exo::BR];
    init.ex_option_t4 = ex[tolvi_exo::T4];
    init.tray_279 = info.tray_279;
    init.banner = ex[tolvi_exo::QR] && !ex[tolvi_exo::BR] && !ex[tolvi_exo::T4] && !info.tray_279;
    init.top_margin = info.top_margin_enable;
    init.file_name = nullptr;
    init.correction_data = correction;
    init.page_length = static_cast<int32_t>(buffer_->GetVRatioValue(static_cast<unsigned>(length)));
    init.irac_handle = irac != nullptr ? irac->Handle() : nullptr;
    init.irac_get_value = irac_dll_ != nullptr ? irac_dll_->Entries().GetValue : nullptr;
    brs_ = new CBRS(&init);
    const int r = brs_->StartBRS();
    if (r == 0) return 0;
    delete brs_;
    brs_ = nullptr;
    if (r == -5603) return 0;
    return result_ = r;
}

int CTolvi::SendStartDocCmd()
{
    return Guard(-15, [&]() -> int {
        // The generator keeps the reader's address as a word no sequence reads.
        const auto job_word = static_cast<int32_t>(reinterpret_cast<intptr_t>(static_cast<CRscDLL *>(link_rsc_)));
        MWCmd_SendStartDoc(mw_cmd_, job_word, continuing_);
        return 0;
    });
}

int CTolvi::IsEnableInstanceCache(const tagPRTSTRUCT3_12 *ps)
{
    // A job whose stream lost a write is not carried on: its end reports the failure.
    if (!job_open_ || prt_mode_ == nullptr || ps == nullptr || (spooler_ != nullptr && spooler_->Failed())) return 1;
    const tagPRTSTRUCT3_12 &old = prt_mode_->prt_struct();
    const int *ex = prt_mode_->prt_info().ex_option_bit;
    if (ex[tolvi_exo::BR] && ex[5]) return 1;
    const auto same = [](const tagPOINT &a, const tagPOINT &b) { return a.x == b.x && a.y == b.y; };
    const bool equal = same(old.src_paper_size, ps->src_paper_size) && same(old.src_print_area, ps->src_print_area) &&
                       same(old.src_print_area_ex, ps->src_print_area_ex) && same(old.src_margin, ps->src_margin) &&
                       old.paper_ID == ps->paper_ID && old.trim_left_margin == ps->trim_left_margin &&
                       bCompareTRIMINFO(ps->lpTrimInfo) && old.media_type == ps->media_type &&
                       old.num_copy == ps->num_copy && old.ex_option == ps->ex_option && old.bin_ID == ps->bin_ID &&
                       old.ex_option2 == ps->ex_option2 && old.out_tray_ID == ps->out_tray_ID &&
                       old.src_format == ps->src_format && same(old.src_resolution, ps->src_resolution) &&
                       old.prt_format == ps->prt_format && same(old.prt_resolution, ps->prt_resolution) &&
                       old.bit_p_color == ps->bit_p_color && old.mw_type == ps->mw_type &&
                       old.lut_format == ps->lut_format && bCompareMEDIAOPT(ps->lpMediaOpt) &&
                       bCompareJOBDATA(ps->lpJobData);
    if (!equal) return 1;
    // The kept structure no longer holds the caller's cut record: the model's copy tells.
    if (old.lpRemoteCmd != nullptr || ps->lpRemoteCmd != nullptr || prt_mode_->cut_cmd() != nullptr ||
        ps->lpCutCmdData != nullptr)
        return 1;
    return old.quality_type == ps->quality_type ? 2 : 1;
}

bool CTolvi::bCompareTRIMINFO(const tagTRIMINFO *t) const
{
    if (t == nullptr) return cache_trim_.version == 0;
    if (cache_trim_.version == 0) return false;
    const tagTRIMINFO &c = cache_trim_;
    return c.src_t4base_parea.x == t->src_t4base_parea.x && c.src_t4base_parea.y == t->src_t4base_parea.y &&
           c.src_t4base_parea_ex.x == t->src_t4base_parea_ex.x && c.src_t4base_parea_ex.y == t->src_t4base_parea_ex.y &&
           c.layout_offset.x == t->layout_offset.x && c.layout_offset.y == t->layout_offset.y;
}

bool CTolvi::bCompareMEDIAOPT(const tagMEDIAOPT_8 *m) const
{
    if (m == nullptr) return cache_media_.version == 0;
    if (cache_media_.version == 0) return false;
    const tagMEDIAOPT_8 &c = cache_media_;
    return c.version == m->version && c.field == m->field && c.duty == m->duty &&
           c.feeding_offset == m->feeding_offset && c.path_delay_time == m->path_delay_time &&
           c.paper_thickness == m->paper_thickness && c.vacuum_intensity == m->vacuum_intensity &&
           c.cutting_adjustment == m->cutting_adjustment && c.page_delay_time == m->page_delay_time &&
           c.platen_gap_mode == m->platen_gap_mode && c.feed_roller_type == m->feed_roller_type &&
           c.auto_dp_delay_time == m->auto_dp_delay_time && c.roll_tension_mode == m->roll_tension_mode &&
           c.num_overprint == m->num_overprint && c.auto_dp_doc_type == m->auto_dp_doc_type &&
           c.page_margin == m->page_margin && c.top_margin == m->top_margin && c.eject_roller == m->eject_roller &&
           std::memcmp(c.multi_duty, m->multi_duty, sizeof c.multi_duty) == 0 &&
           c.user_media_number == m->user_media_number;
}

bool CTolvi::bCompareJOBDATA(const tagJOBDATA_6 *j) const
{
    const tagJOBDATA_6 &c = CachedJobData();
    if (j == nullptr) return c.version == 0;
    if (c.version == 0) return false;
    if (c.NumInkSetData != j->NumInkSetData) return false;
    if (c.lpInkSetData != nullptr && j->lpInkSetData != nullptr && c.NumInkSetData > 0 &&
        std::memcmp(c.lpInkSetData, j->lpInkSetData, static_cast<size_t>(c.NumInkSetData)) != 0)
        return false;
    if (c.MediaInfoSize != j->MediaInfoSize) return false;
    if (c.MediaInfoSize > 0 && c.lpszMediaInfo != nullptr && j->lpszMediaInfo != nullptr) {
        // The cached text holds at most the stated size; the new one is read no further.
        const size_t n = strnlen(j->lpszMediaInfo, static_cast<size_t>(j->MediaInfoSize));
        if (std::strlen(c.lpszMediaInfo) != n || std::memcmp(c.lpszMediaInfo, j->lpszMediaInfo, n) != 0) return false;
    }
    return c.DisablePrinterErrorCheck == j->DisablePrinterErrorCheck;
}

bool CTolvi::bCachesJOBDATA(const tagJOBDATA_6 *job)
{
    delete job_cache_;
    job_cache_ = nullptr;
    try {
        if (job != nullptr) job_cache_ = new PrtJobDataCopy(*job);
    } catch (...) {
        result_ = -4;
        return false;
    }
    return true;
}

const tagJOBDATA_6 &CTolvi::CachedJobData() const
{
    static const tagJOBDATA_6 kNone{};
    return job_cache_ != nullptr ? *job_cache_->get() : kNone;
}

void CTolvi::FreeCache()
{
    delete job_cache_;
    job_cache_ = nullptr;
    std::memset(&cache_trim_, 0, sizeof cache_trim_);
    std::memset(&cache_media_, 0, sizeof cache_media_);
}

int CTolvi::ResetJob(tagPRTSTRUCT3_12 *ps, tagOPTION *opt)
{
    if (IsEnableInstanceCache(ps) == 2) {
        _DEBUG_EXPORT(DEBUG_RESET_REUSED, 0, nullptr);
        return 0;
    }
    _DEBUG_EXPORT(DEBUG_RESET_REBUILT, 0, nullptr);
    const int r = DestroyJob();
    if (r != 0) return r;
    job_open_ = 0;
    // The job an aborted page ended is over: the next one takes pages, and a page it ends with
    // TerminatePage is not aborted.
    abandoned_ = 0;
    abort_ = 0;
    page_count_ = 0;
    trim_x_ = 0;
    trim_y_ = 0;
    return InitJob(ps, opt);
}

void CTolvi::FreeInstance()
{
    delete band_driver_;
    band_driver_ = nullptr;
    delete output_;
    output_ = nullptr;
    delete buffer_;
    buffer_ = nullptr;
    PRCL3V1_Delete(builder_);
    builder_ = nullptr;
    EncodeBuffer_Delete(encoder_);
    encoder_ = nullptr;
    MWCmd_Delete(mw_cmd_);
    mw_cmd_ = nullptr;
    delete spooler_;
    spooler_ = nullptr;
    delete link_rsc_;
    link_rsc_ = nullptr;
    delete irac_dll_;
    irac_dll_ = nullptr;
    delete brs_;
    brs_ = nullptr;
    delete brs_dll_;
    brs_dll_ = nullptr;
    delete cdg_;
    cdg_ = nullptr;
    delete cdg_dll_;
    cdg_dll_ = nullptr;
    delete isv_tool_;
    isv_tool_ = nullptr;
    delete zrk_dll_;
    zrk_dll_ = nullptr;
    Mem_Free(raster_calib_);
    raster_calib_ = nullptr;
    raster_calib_size_ = 0;
    Mem_Free(ims_calib_);
    ims_calib_ = nullptr;
    ims_calib_size_ = 0;
    delete prt_mode_;
    prt_mode_ = nullptr;
    delete[] hmm_file_;
    hmm_file_ = nullptr;
    delete[] rsc_file_;
    rsc_file_ = nullptr;
    delete[] job_dots_;
    job_dots_ = nullptr;
    delete[] page_dots_;
    page_dots_ = nullptr;
    dot_array_size_ = 0;
    delete[] static_cast<char *>(reserved_);
    reserved_ = nullptr;
    FreeCache();
    delete rgb_to_rgbx_;
    rgb_to_rgbx_ = nullptr;
}
